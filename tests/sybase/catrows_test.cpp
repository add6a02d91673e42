// The rewriting of catalog rows on statements built here (columns as the
// description makes them for each catalog request), and the pieces of the
// catalog texts against the texts the layer's tests run on the fixture
// server (tests/ctlib/catalog_texts.h).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backend.h"
#include "sybtest.h"
#include "catalog_texts.h"
#include "qelproto.h"

namespace {

// A statement of a catalog request with room for rows row slots, each
// column sized as the description sizes its kind.
SybStmtSlot CatalogStatement(int origin, int rows = 2) {
  // The origin selects which catalog request SybCatalogDescribe describes.
  // OtherOriginsAreNotTouched expects SybRewriteRow to leave some origins' rows unchanged.
  SybStmtSlot st;
  st.Origin = static_cast<int16_t>(origin);
  int count = 0;
  // SybCatalogDescribe is asked for columns 0, 1, 2… until it returns false, so count ends as the
  // number of columns described.
  for (SybColDesc described; SybCatalogDescribe(origin, count, described); count++) {
    SybColDesc col;
    switch (described.DbType) {
    case CS_SMALLINT_TYPE: col.BufSize = 2; break;
    case CS_INT_TYPE: col.BufSize = 4; break;
    // A smallint gets 2 bytes and an int gets 4. A text column gets 31 bytes, or 14 when its
    // described size is 13, which leaves room for the terminator after 13 characters.
    default: col.BufSize = described.DbSize == 13 ? 14 : 31; break; // type names: 14
    }
    // The row slots of a column lie back to back in one buffer. Row::At finds slot r at r *
    // BufSize, so an int column with two rows has 8 bytes and slot 1 starts at offset 4.
    col.Buffer.assign(static_cast<size_t>(col.BufSize * rows), 0);
    col.Lengths.assign(static_cast<size_t>(rows), 0);
    // Every slot starts with indicator -1, so Get reads it as NULL until a setter stores a value;
    // the tests rely on this for columns they leave unset.
    col.Indicators.assign(static_cast<size_t>(rows), -1);
    st.ColDescs.push_back(std::move(col));
  }
  st.NbCols = static_cast<int16_t>(count);
  return st;
}

// Values of one row slot by column position (from 1).
struct Row {
  // A reference to the statement, so a Row must not outlive the SybStmtSlot it was built on.
  SybStmtSlot &st;
  int r;
  SybColDesc &Col(int k) { return st.ColDescs[static_cast<size_t>(k - 1)]; }
  char *At(int k) { return Col(k).Buffer.data() + r * Col(k).BufSize; }
  // Copies the value's raw bytes in host order and marks the slot not NULL. Lengths is left
  // unchanged.
  void Small(int k, int16_t v) {
    std::memcpy(At(k), &v, 2);
    Col(k).Indicators[r] = 0;
  }
  void Int(int k, int32_t v) {
    std::memcpy(At(k), &v, 4);
    Col(k).Indicators[r] = 0;
  }
  void Text(int k, const std::string &v) {
    // snprintf keeps at most BufSize - 1 characters. The length is taken from v plus its
    // terminator, not from what fit: a 31-character name in a 31-byte slot keeps 30 characters but
    // records length 32.
    std::snprintf(At(k), static_cast<size_t>(Col(k).BufSize), "%s", v.c_str());
    Col(k).Lengths[r] = static_cast<CS_INT>(v.size() + 1);
    Col(k).Indicators[r] = 0;
  }
  // The value as text: "NULL", the number, or the text.
  std::string Get(int k, char form) {
    // Form 's' reads 2 bytes and 'i' reads 4. Any other form reads the slot as a terminated
    // string.
    if (Col(k).Indicators[r] == -1) return "NULL";
    if (form == 's') {
      int16_t v;
      std::memcpy(&v, At(k), 2);
      return std::to_string(v);
    }
    if (form == 'i') {
      int32_t v;
      std::memcpy(&v, At(k), 4);
      return std::to_string(v);
    }
    return At(k);
  }
};

// One columns-catalog row: the values written before the rewrite and the values expected after it.
struct TypeCase {
  const char *what;
  int usertype;
  int16_t delivered; // DATA_TYPE as the query gives it (syscolumns.type)
  int32_t length;
  int16_t scale; // -1: NULL
  int16_t status;
  // DATA_TYPE|TYPE_NAME|PRECISION|SCALE|RADIX|NULLABLE after, and the type
  // name's length
  std::string after;
  int nameLength;
};

const TypeCase kTypeCases[] = {
    {"char(10), nullable", 1, 47, 10, -1, 8, "1|char|10|NULL|NULL|1", 5},
    {"varchar(30), not null", 2, 39, 30, -1, 0, "12|varchar|30|NULL|NULL|0", 8},
    {"sysname", 18, 39, 30, -1, 0, "12|varchar|30|NULL|NULL|0", 8},
    {"nchar", 24, 47, 5, -1, 8, "1|char|5|NULL|NULL|1", 5},
    {"binary(4)", 3, 45, 4, -1, 8, "-2|binary|4|NULL|NULL|1", 7},
    {"varbinary(8)", 4, 37, 8, -1, 8, "-3|varbinary|8|NULL|NULL|1", 10},
    {"tinyint", 5, 48, 1, -1, 0, "-6|tinyint|3|0|10|0", 8},
    {"smallint", 6, 52, 2, -1, 0, "5|smallint|5|0|10|0", 9},
    {"int", 7, 56, 4, -1, 8, "4|int|10|0|10|1", 4},
    {"float", 8, 62, 8, -1, 0, "6|float|15|NULL|10|0", 6},
    {"numeric(10,2)", 10, 108, 6, 2, 8, "2|numeric|10|2|10|1", 8},
    {"money", 11, 60, 8, -1, 0, "3|money|19|4|10|0", 6},
    {"datetime", 12, 61, 8, -1, 0, "11|datetime|23|3|10|0", 9},
    {"bit", 16, 50, 1, -1, 0, "-7|bit|1|0|2|0", 4},
    {"text", 19, 35, 16, -1, 8, "-1|text|2147483647|NULL|NULL|1", 5},
    {"image", 20, 34, 16, -1, 8, "-4|image|2147483647|NULL|NULL|1", 6},
    {"smallmoney", 21, 122, 4, -1, 0, "3|money4|10|4|10|0", 7},
    {"smalldatetime", 22, 58, 4, -1, 0, "11|smalldatetime|16|0|10|0", 14},
    {"real", 23, 59, 4, -1, 0, "7|real|7|NULL|10|0", 5},
    {"decimal(8,3)", 26, 106, 5, 3, 0, "3|decimal|8|3|10|0", 8},
    {"timestamp (80): unknown", 80, 37, 8, -1, 0, "0|unknown|8|NULL|10|0", 8},
    {"a user type over int: unknown", 100, 56, 4, -1, 0, "0|unknown|8|NULL|10|0", 8},
    {"a user type of a datatype code", 101, 12, 8, -1, 0, "11|datetime|23|3|10|0", 9},
    {"a user type of the LONG code", 102, 20, 4, -1, 0, "0|unknown|8|NULL|10|0", 8},
};

TEST(CatalogRewrite, ColumnsTypes) {
  for (const TypeCase &c : kTypeCases) {
    SCOPED_TRACE(c.what);
    SybStmtSlot st = CatalogStatement(QEL_REQ_COLUMNS);
    Row row{st, 1};
    // Row slot 1 gets the data type, then the user type as text in the type-name column,
    // precision, length, scale (left NULL when -1), radix 10 and status.
    row.Small(5, c.delivered);
    row.Text(6, std::to_string(c.usertype));
    // Precision is 10 for user type 10 and 8 for every other case, 26 included; for example 7
    // gives 8.
    row.Int(7, c.usertype == 10 || c.usertype == 26 ? (c.usertype == 10 ? 10 : 8) : 8);
    row.Int(8, c.length);
    if (c.scale >= 0) row.Small(9, c.scale);
    row.Small(10, 10);
    row.Small(11, c.status);
    // The third argument is the flag KeySequence passes as the start of a new result set.
    SybRewriteRow(st, 1, false);
    // The length in column 8 is not compared; DATA_TYPE, TYPE_NAME, PRECISION, SCALE, RADIX and
    // NULLABLE are joined with '|'.
    const std::string after = row.Get(5, 's') + "|" + row.Get(6, 't') + "|" + row.Get(7, 'i') +
                              "|" + row.Get(9, 's') + "|" + row.Get(10, 's') + "|" +
                              row.Get(11, 's');
    EXPECT_EQ(after, c.after);
    // ColDescs[5] is column 6, whose new length counts the terminator: "char" gives 5.
    EXPECT_EQ(st.ColDescs[5].Lengths[1], c.nameLength);
    // The other slot is not touched.
    EXPECT_EQ(st.ColDescs[4].Indicators[0], -1);
  }
}

// The expected text shows the length 30 becoming the precision, a radix of 10 turning NULL and
// status 8 in column 12 becoming 1.
TEST(CatalogRewrite, ProcedureColumnsAndSpecialColumns) {
  SybStmtSlot pc = CatalogStatement(QEL_REQ_PROCEDURECOLUMNS);
  Row p{pc, 0};
  p.Small(6, 39);
  p.Text(7, "2");
  p.Int(8, 0);
  p.Int(9, 30);
  p.Small(11, 10);
  p.Small(12, 8);
  SybRewriteRow(pc, 0, true);
  EXPECT_EQ(p.Get(6, 's') + "|" + p.Get(7, 't') + "|" + p.Get(8, 'i') + "|" + p.Get(11, 's') + "|" +
                p.Get(12, 's'),
            "12|varchar|30|NULL|1");

  // No RADIX or NULLABLE here: the other columns alone.
  SybStmtSlot sc = CatalogStatement(QEL_REQ_SPECIALCOLUMNS);
  Row s{sc, 0};
  s.Small(1, 2);
  s.Small(3, 56);
  s.Text(4, "7");
  s.Int(5, 0);
  s.Int(6, 4);
  s.Small(8, 1);
  // Column 7 was never set, yet it is expected to read 0, so the rewrite fills it.
  SybRewriteRow(sc, 0, true);
  EXPECT_EQ(s.Get(1, 's') + "|" + s.Get(3, 's') + "|" + s.Get(4, 't') + "|" + s.Get(5, 'i') + "|" +
                s.Get(6, 'i') + "|" + s.Get(7, 's') + "|" + s.Get(8, 's'),
            "2|4|int|10|4|0|1");
}

// DATA_TYPE alone does not decide the scales: decimal and money share 3 but get different results.
// The 4464 expected for a precision of 70000 is 70000 - 65536, the value's low 16 bits.
TEST(CatalogRewrite, TypeInformationScales) {
  struct Case {
    const char *name;
    int16_t dataType;
    int32_t precision;
    std::string scales; // MINIMUM_SCALE|MAXIMUM_SCALE after
  } cases[] = {
      {"numeric", 2, 38, "0|38"},    {"decimal", 3, 38, "0|38"},
      {"money", 3, 19, "NULL|NULL"}, {"smallmoney", 3, 10, "NULL|NULL"},
      {"int", 4, 10, "NULL|NULL"},   {"mynum", 2, 70000, "0|4464"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SybStmtSlot st = CatalogStatement(QEL_REQ_GETTYPEINFO);
    Row row{st, 0};
    row.Text(1, c.name);
    row.Small(2, c.dataType);
    row.Int(3, c.precision);
    SybRewriteRow(st, 0, true);
    EXPECT_EQ(row.Get(14, 's') + "|" + row.Get(15, 's'), c.scales);
  }
}

TEST(CatalogRewrite, StatisticsUniquenessAndKinds) {
  struct Case {
    int16_t nonUnique; // -1: NULL (the table's row)
    int16_t type;
    std::string after; // NON_UNIQUE|TYPE|CARDINALITY|PAGES
  } cases[] = {
      {-1, 0, "NULL|0|5|1"},   {2, 1, "0|1|5|1"},       {0, 1, "1|1|5|1"},
      {0, 2, "1|3|NULL|NULL"}, {2, 5, "0|3|NULL|NULL"},
  };
  for (const Case &c : cases) {
    SybStmtSlot st = CatalogStatement(QEL_REQ_STATISTICS);
    Row row{st, 0};
    // A NULL NON_UNIQUE stays NULL, 2 becomes 0 and 0 becomes 1. TYPE 0 and 1 are kept, while 2
    // and 5 become 3 with CARDINALITY and PAGES set to NULL.
    if (c.nonUnique >= 0) row.Small(4, c.nonUnique);
    row.Small(7, c.type);
    row.Int(11, 5);
    row.Int(12, 1);
    SybRewriteRow(st, 0, true);
    EXPECT_EQ(row.Get(4, 's') + "|" + row.Get(7, 's') + "|" + row.Get(11, 'i') + "|" +
                  row.Get(12, 'i'),
              c.after);
  }
}

// KEY_SEQ over rows of one result set, fetched in one request or split.
TEST(CatalogRewrite, KeySequence) {
  struct Step {
    std::string table, column;
    bool first;
    int keySeq;
  };
  const std::vector<std::vector<Step>> runs = {
      {{"T", "a", true, 1}, {"T", "b", false, 2}, {"T", "a", false, 1}},
      // A key whose rows came in two fetch requests goes on counting.
      {{"T", "a", true, 1}, {"T", "b", false, 2}, {"T", "c", false, 3}, {"U", "a", false, 1}},
      // A new result set starts again whatever the last rows were.
      {{"U", "x", true, 1}, {"U", "y", false, 2}, {"U", "z", true, 1}},
      // Names are compared as the 30 characters kept of them.
      {{std::string(30, 'n') + "1", "a", true, 1}, {std::string(30, 'n') + "2", "b", false, 2}},
  };
  for (const std::vector<Step> &run : runs) {
    for (const Step &step : run) {
      // Each step builds a fresh statement, so the key count carried between steps lives in the
      // rewrite itself, and only the first flag resets it.
      SybStmtSlot st = CatalogStatement(QEL_REQ_FOREIGNKEYS);
      for (SybColDesc &col : st.ColDescs) {
        if (col.BufSize != 31) continue;
        // Widens only the 31-byte text columns, so a 31-character table name is stored whole; 80
        // bytes is two 40-byte slots.
        col.BufSize = 40; // room for a name longer than the kept copy
        col.Buffer.assign(80, 0);
      }
      Row row{st, 0};
      row.Text(3, step.table);
      row.Text(4, step.column);
      // 99 is seeded in KEY_SEQ so the test shows the rewrite overwriting it. In the first run,
      // T.a coming again restarts at 1, and in the second run, table U restarts at 1.
      row.Small(9, 99);
      SybRewriteRow(st, 0, step.first);
      EXPECT_EQ(row.Get(9, 's'), std::to_string(step.keySeq)) << step.table << "." << step.column;
    }
  }
}

TEST(CatalogRewrite, OtherOriginsAreNotTouched) {
  for (int origin : {QEL_REQ_TABLES, QEL_REQ_PRIMARYKEYS, QEL_REQ_PROCEDURES}) {
    SybStmtSlot st = CatalogStatement(origin);
    Row row{st, 0};
    // Each column, numeric ones included, is overwritten with the text "7" and must read back
    // unchanged as text.
    for (int k = 1; k <= st.NbCols; k++) row.Text(k, "7");
    SybRewriteRow(st, 0, true);
    for (int k = 1; k <= st.NbCols; k++) EXPECT_EQ(row.Get(k, 't'), "7");
  }
}

TEST(CatalogTexts, TableTypeConditions) {
  struct Case {
    const char *types;
    const char *condition;
  } cases[] = {
      {"TABLE,VIEW", "type in ( 'U ', 'V ' ) "},
      {"'TABLE' 'VIEW'", "type in ( 'U ', 'V ' ) "},
      {"'VIEW', TABLE, VIEW", "type in ( 'V ', 'U ' ) "},
      {"SYSTEM TABLE", "type in ( 'S ' ) "},
      {"'SYSTEM TABLE',TABLE", "type in ( 'S ', 'U ' ) "},
      {"FOO", "type in ( 'X ' ) "},
      {"FOO BAR TABLE", "type in ( 'X ', 'X ', 'U ' ) "},
      {"'VIEW' OR 'U '='U '", "type in ( 'V ', 'X ', 'X ', 'X ', 'X ' ) "},
      {" ,\t", "type in ( 'U ', 'S ', 'V ' ) "},
  };
  // TABLE, VIEW and SYSTEM TABLE map to 'U ', 'V ' and 'S ' in the order given, duplicates kept.
  // Other words, quoted ones included, each become 'X ', and a list with no words gives all three
  // kinds.
  for (const Case &c : cases) EXPECT_EQ(SybTableTypeCondition(c.types), c.condition) << c.types;
}

TEST(CatalogTexts, ProcedureNumbers) {
  struct Case {
    const char *argument;
    const char *name;
    int number;
  } cases[] = {
      {"pr;2", "pr", 2},  {"pr", "pr", 1}, {"pr%", "pr%", -1}, {"pr;%", "pr", -1},
      {"pr;_", "pr", -1}, {"", "", -1},    {"p;x", "p", 0},    {"p;99999999999", "p", 32767},
  };
  for (const Case &c : cases) {
    std::string name = c.argument;
    // The ";n" suffix is stripped from the name in place. No suffix gives 1; a '%' or '_' gives
    // -1, as does an empty name; a non-digit suffix gives 0; an oversized number comes back as
    // 32767.
    EXPECT_EQ(SybProcedureNumber(name), c.number) << c.argument;
    EXPECT_EQ(name, c.name);
  }
}

// The texts the agent builds are the ones the layer's tests run.
TEST(CatalogTexts, AsTheLayerRunsThem) {
  std::map<std::string, std::string> texts;
  // Texts are keyed by their origin label; a later text with the same label replaces an earlier
  // one.
  for (const cttexts::AgentText &t : cttexts::agentTexts()) texts[t.origin] = t.sql;
  // 71 and 72 are also the table ids given to ref and to SybReferencesText, so both sides name the
  // same tables.
  const std::map<std::string, std::string> ids = {{"R", "71"}, {"T", "72"}};
  SybReference ref;
  ref.pkTable = 71;
  ref.fkTable = 72;
  ref.pkDatabase = ref.fkDatabase = "sales";
  ref.keys = 2;
  // The comma operator sets both key columns of each pair in one statement.
  ref.pkColumns[0] = 1, ref.fkColumns[0] = 2;
  ref.pkColumns[1] = 2, ref.fkColumns[1] = 3;
  // The agent's text includes an ordering that SybForeignKeyRowText does not produce, so the
  // ordering is appended before comparing.
  EXPECT_EQ(SybForeignKeyRowText(ref) + " ORDER BY 5, 6, 7, 9",
            cttexts::substitute(texts.at("1027 key rows, by the primary table"), ids));
  EXPECT_EQ(SybReferencesText("sales", 71, "sales", 72),
            cttexts::substitute(texts.at("1027 references of both tables, qualified"), ids));
  // An empty database and id -1 leave out the foreign table, matching the text for the primary
  // table alone.
  EXPECT_EQ(SybReferencesText("sales", 71, "", -1),
            cttexts::substitute(texts.at("1027 references of the primary table"), ids));
  EXPECT_EQ(SybReferencesText("", 71, "", 72),
            cttexts::substitute(texts.at("1027 references of both tables"), ids));
  EXPECT_EQ(SybTypeInfoText(12), texts.at("1012 one type"));
  EXPECT_EQ(SybTypeInfoText(0), texts.at("1012 all types"));
}

} // namespace
