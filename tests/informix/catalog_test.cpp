// The catalog requests run in the test process on the layer's catalog
// fixture (catalog_fixture.h), OnLine and SE, MODE ANSI and not: each
// request's answer and the rows the client then fetches, decoded by the
// statement's wire types.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_fixture.h"
#include "esql5.h"
#include "harness.h"
#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

using V = std::vector<std::string>;
// A clear answer's triple; each catalog request that finds nothing must still answer with it.
const QclTriple kClear{0, 0, 0};
// The triple a request is refused with, as SE refuses any named qualifier and OnLine refuses
// another database in some requests.
const QclTriple kRefused{3, 88, 0};

// The login of the test process, or its numeric uid as text when there is no passwd entry.
std::string Login() {
  passwd *pw = getpwuid(getuid());
  return pw ? pw->pw_name : std::to_string(getuid());
}

// Replaces every occurrence, resuming past the inserted text so it is never matched again.
// Replace("a.a", "a", "aa") finds 0, giving "aa.a". It then resumes at 2, finds 3, gives "aa.aa",
// and stops.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// One decoded value of a row block, as text.
std::string Value(ifxtest::Fields &f, int wire) {
  // Each value starts with an indicator byte. The value's bytes are read even when the indicator
  // is 0 (NULL), so the reader stays aligned for the next value.
  const int indicator = f.Byte();
  std::string text;
  switch (wire) {
  case QEL_W_INT2: text = std::to_string(f.Int2()); break;
  case QEL_W_INT4: text = std::to_string(f.Int4()); break;
  default: {
    // CHAR and BINARY values carry a four-byte length and other non-integer types a two-byte one.
    // INT2 and INT4 have fixed sizes, and a negative length reads no bytes.
    const int n = wire == QEL_W_CHAR || wire == QEL_W_BINARY ? f.Int4() : f.Int2();
    text = f.Raw(static_cast<size_t>(n < 0 ? 0 : n));
    break;
  }
  }
  return indicator == 0 ? "NULL" : text;
}

// columns stays 0 and rows stays empty when the answer fails, carries a triple, or describes no
// columns.
struct Result {
  int code = 0;
  QclTriple triple;
  int columns = 0;
  V rows;
};

class CatalogRequestTest : public ifxtest::IfxBackendTest {
protected:
  // The fixture's database "stores" on a new engine, connected, with
  // statement 1 allocated.
  void Stores(bool online = true, bool ansi = false, const V &more = {}) {
    // A fresh engine for each test: OnLine when online, SE otherwise. "stores" gets CatalogScript
    // plus the test's extra statements, and "other" holds only loose, so cross-database requests
    // have a second database to name.
    Engine(online);
    MakeDatabase("stores", true, ansi);
    MakeDatabase("other");
    V script(std::begin(CatalogScript), std::end(CatalogScript));
    script.insert(script.end(), more.begin(), more.end());
    RunIn("stores", script);
    RunIn("other", {"CREATE TABLE loose (a INTEGER)"});
    // The connection must be clear and the allocation must answer 2000 before any request runs on
    // statement 1.
    ASSERT_EQ(Connect("stores").triple, kClear);
    QelReqAllocStmt(c_, 7);
    ASSERT_EQ(Next().code, 2000);
    me_ = Login();
  }

  // Runs a request on statement 1: its answer, then every row the client
  // fetches, values joined by '|', $USER standing for the login.
  Result Run(const std::function<void()> &request) {
    Result r;
    request();
    ifxtest::IfxAnswer a = Next();
    r.code = a.code;
    r.triple = a.triple;
    // The agent's state lives in this process, so the description is read straight from
    // IfxStmt[0], the slot of statement 1.
    if (!a.ok || a.triple != kClear || IfxStmt[0].Columns.empty()) return r;
    std::vector<int> wires;
    // Wire types are taken for the first NbCols columns only; Value needs them to know each
    // value's length layout.
    for (int i = 0; i < IfxStmt[0].NbCols; i++) wires.push_back(IfxStmt[0].Columns[i].WireType);
    r.columns = static_cast<int>(wires.size());
    // Up to 100 fetch requests, each answered by one or more data units. Units are read until the
    // more byte is not 1, and fetching stops when a unit's end byte is 0.
    for (int block = 0; block < 100; block++) {
      QelReqFetchLine(c_, 1);
      int end = 0;
      for (;;) {
        std::string payload;
        // A missing unit fails the test and returns the rows gathered so far rather than blocking.
        if (!zortest::ReadDataUnit(pair_.client(), payload, 5000)) {
          ADD_FAILURE() << "no row block";
          return r;
        }
        // Unit layout as read: a code of 2010 or 2025, a skipped four-byte field, a triple count
        // followed by that many triples (all of which must be clear), the more byte, the end byte,
        // then the value count.
        ifxtest::Fields f{payload};
        const int code = f.Int2();
        EXPECT_TRUE(code == 2010 || code == 2025) << code;
        f.Int4();
        for (int t = f.Int2(); t > 0; t--) {
          QclTriple triple{static_cast<short>(f.Int2()), static_cast<short>(f.Int2()), f.Int4()};
          EXPECT_EQ(triple, kClear);
        }
        const int more = f.Byte();
        end = f.Byte();
        const int values = f.Int4();
        // Values are grouped into rows of r.columns each; for example, 10 values with 5 columns
        // give two rows.
        for (int v = 0; v < values; v += r.columns) {
          std::string row;
          for (int j = 0; j < r.columns; j++)
            row += (j ? "|" : "") + Value(f, wires[static_cast<size_t>(j)]);
          r.rows.push_back(Replace(row, me_, "$USER"));
        }
        // The whole unit must be consumed, so a layout change that adds or drops bytes fails here.
        EXPECT_TRUE(f.ok && f.AtEnd());
        if (more != 1) break;
      }
      if (end == 0) break;
    }
    return r;
  }

  // The wrappers take their arguments by value so that each request receives a char* into the
  // test's own copy.
  Result Tables(std::string q, std::string o, std::string t, std::string types) {
    return Run([&] { QelReqTables(c_, 1, q.data(), o.data(), t.data(), types.data()); });
  }
  Result Columns(std::string q, std::string o, std::string t, std::string col) {
    return Run([&] { QelReqColumns(c_, 1, q.data(), o.data(), t.data(), col.data()); });
  }
  Result TypeInfo(short type) {
    return Run([&] { QelReqGetTypeInfo(c_, 1, type); });
  }
  Result Special(short kind, std::string q, std::string o, std::string t, short nullable) {
    return Run(
        [&] { QelReqSpecialColumns(c_, 1, kind, q.data(), o.data(), t.data(), 0, nullable); });
  }
  Result Statistics(std::string q, std::string o, std::string t, short unique, short accuracy) {
    return Run([&] { QelReqStatistic(c_, 1, q.data(), o.data(), t.data(), unique, accuracy); });
  }
  Result PrimaryKeys(std::string q, std::string o, std::string t) {
    return Run([&] { QelReqPrimaryKeys(c_, 1, q.data(), o.data(), t.data()); });
  }
  Result ForeignKeys(std::string pq, std::string po, std::string pt, std::string fq, std::string fo,
                     std::string ft) {
    return Run([&] {
      QelReqForeignKeys(c_, 1, pq.data(), po.data(), pt.data(), fq.data(), fo.data(), ft.data());
    });
  }

  Result Procedures(std::string q, std::string o, std::string p) {
    return Run([&] { QelReqProcedures(c_, 1, q.data(), o.data(), p.data()); });
  }
  Result ProcedureColumns(std::string q, std::string o, std::string p, std::string col) {
    return Run([&] { QelReqProcedureColumns(c_, 1, q.data(), o.data(), p.data(), col.data()); });
  }

  std::string me_;
};

// ---------------------------------------------------------------------------
// The description of the catalog columns: the shared names in lower case,
// each column's display size, fetched type and nullable value by its kind,
// and the few the agent describes otherwise.

TEST_F(CatalogRequestTest, CatalogColumnsAreDescribedByTheSharedTable) {
  Stores();
  struct Column {
    int at;
    const char *name;
    int display;  // 0: not checked
    int type;     // -1: not checked
    int nullable; // -1: not checked
  };
  // Each case runs a request, checks its column count, then checks the chosen columns by index
  // against the description the request left in IfxStmt[0].
  const struct {
    const char *what;
    std::function<Result()> run;
    int count;
    std::vector<Column> columns;
  } cases[] = {
      {"tables",
       [&] { return Tables("", "", "%", ""); },
       5,
       {{0, "table_qualifier", 128, -1, -1}, {4, "remarks", 254, SQLCHAR, 1}}},
      {"columns",
       [&] { return Columns("", "", "customer", ""); },
       12,
       {{3, "column_name", 128, -1, 0},
        {4, "data_type", 0, -1, 0},
        {6, "precision", 0, SQLINT, -1},
        {10, "nullable", 0, -1, 0},
        {11, "remarks", 254, SQLCHAR, -1}}},
      {"type information",
       [&] { return TypeInfo(0); },
       15,
       {{1, "data_type", 0, SQLSMINT, 0}, {12, "local_type_name", 128, -1, -1}}},
      {"statistics",
       [&] { return Statistics("", "", "customer", 1, 0); },
       13,
       {{2, "table_name", 0, -1, 0},
        {9, "collation", 1, -1, -1},
        {10, "cardinality", 0, SQLINT, -1}}},
      {"procedures",
       [&] { return Procedures("", "", "%"); },
       8,
       {{5, "num_result_sets", 0, SQLSMINT, -1}, {6, "remarks", 254, -1, -1}}},
      {"procedure columns",
       [&] { return ProcedureColumns("", "", "%", "%"); },
       13,
       {{4, "column_type", 0, SQLSMINT, 0}, {12, "remarks", 128, -1, -1}}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const Result r = k.run();
    ASSERT_EQ(r.triple, kClear);
    ASSERT_EQ(r.columns, k.count);
    for (const Column &col : k.columns) {
      SCOPED_TRACE(col.name);
      // The description is still in the slot after Run's fetches, so it can be checked here.
      const IfxColumn &c = IfxStmt[0].Columns[static_cast<size_t>(col.at)];
      EXPECT_STREQ(c.Name, col.name);
      if (col.display > 0) {
        EXPECT_EQ(c.DisplaySize, col.display);
      }
      if (col.type >= 0) {
        EXPECT_EQ(c.DbType, col.type);
      }
      if (col.nullable >= 0) {
        EXPECT_EQ(c.Nullable, col.nullable);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Tables.

TEST(IfxTableTypes, ItemsAndConditions) {
  // TABLE means a T row with TABID above 99, SYSTEM TABLE means one below 99, and TABID 99 itself
  // matches neither. Unrecognised items expect the O condition.
  const std::string V = "TABTYPE = \"V\"", T = "(TABTYPE = \"T\" AND TABID > 99)",
                    S = "TABTYPE = \"S\"", ST = "(TABTYPE = \"T\" AND TABID < 99)",
                    O = "TABTYPE = \"O\"";
  // Builds " WHERE ( a OR b"; the expected text has no closing parenthesis.
  auto group = [](std::vector<std::string> items) {
    std::string g;
    for (const std::string &i : items) g += (g.empty() ? " WHERE ( " : " OR ") + i;
    return g;
  };
  // Worked mappings: blanks only give no condition, and an empty string gives all four kinds.
  // Items may be quoted and blanks around commas are ignored. "SYSTEM TABLE" with one blank is the
  // system condition, while two blanks give O then T. An empty item between commas gives O, and a
  // lone leading quote still yields V.
  const struct {
    const char *types;
    std::string want;
  } cases[] = {
      {"", " WHERE ( TABTYPE = \"V\" OR TABTYPE = \"T\" OR TABTYPE = \"S\" OR TABTYPE = \"O\""},
      {"   \t", ""},
      {"'TABLE','VIEW'", group({T, V})},
      {"TABLE , VIEW", group({T, V})},
      {"TABLE,VIEW", group({T, V})},
      {"SYSTEM TABLE", group({ST})},
      {"'SYSTEM TABLE',SYNONYM", group({ST, S})},
      {"SYS TABLE", group({O})},
      {"SYSTEM  TABLE", group({O, T})},
      {"XYZ,TABLES", group({O, O})},
      {"TABLE,,VIEW", group({T, O, V})},
      {"'VIEW", group({V})},
      {"%", group({O})},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.types);
    EXPECT_EQ(IfxTableTypeConditions(k.types), k.want);
  }
}

TEST_F(CatalogRequestTest, TableListsOnLine) {
  Stores();
  // Fields are qualifier, owner, table and types. % as the qualifier or owner, with the others
  // empty, lists databases or owners; % as the types lists the kinds whatever the table pattern.
  const struct {
    const char *q, *o, *t, *types;
    V rows;
  } cases[] = {
      // The qualifier list: every database of the engine.
      {"%", "", "", "", {"other|NULL|NULL|NULL|NULL", "stores|NULL|NULL|NULL|NULL"}},
      // The owner list (SYSTABLES's own row and the user tables).
      {"",
       "%",
       "",
       "",
       {"NULL|'Mixed'|NULL|NULL|NULL", "NULL|informix|NULL|NULL|NULL",
        "NULL|$USER|NULL|NULL|NULL"}},
      // The type list, whatever the table pattern.
      {"",
       "",
       "cust%",
       "%",
       {"NULL|NULL|NULL|SYNONYM|NULL", "NULL|NULL|NULL|SYSTEM TABLE|NULL",
        "NULL|NULL|NULL|TABLE|NULL", "NULL|NULL|NULL|VIEW|NULL"}},
      {"",
       "",
       "cust%",
       "",
       {"stores|$USER|cust|SYNONYM|NULL", "stores|$USER|cust2|SYNONYM|NULL",
        "stores|$USER|customer|TABLE|NULL", "stores|$USER|custorders|VIEW|NULL"}},
      {"", "", "cust%", "'table'", {"stores|$USER|customer|TABLE|NULL"}},
      {"", "'Mixed'", "", "TABLE", {"stores|'Mixed'|orders|TABLE|NULL"}},
      {"", "Mix%", "", "", {"stores|'Mixed'|orders|TABLE|NULL"}},
      {"",
       "",
       "sysc%",
       "SYSTEM TABLE",
       {"stores|informix|syscolumns|SYSTEM TABLE|NULL",
        "stores|informix|sysconstraints|SYSTEM TABLE|NULL"}},
      {"stores", "", "loose", " ", {"stores|$USER|loose|TABLE|NULL"}},
      {"", "", "cust\\_", "", {}},
      {"", "", "loose", "XYZ", {}},
      // A quote in an argument is part of the value.
      {"", "", "loose' OR 'a'='a", "", {}},
      {"", "x' OR '1'='1", "", "", {}},
      {"", "", "", "VIEW') OR ('1'='1", {}},
      // A qualifier that is not a database name: no row.
      {"stores:x", "", "loose", "", {}},
      {"%", "", "loose", "", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.q) + "/" + k.o + "/" + k.t + "/" + k.types);
    // Every case answers 2024 with five columns and a clear triple, even those that match nothing;
    // an empty result is no rows, not a refusal.
    Result r = Tables(k.q, k.o, k.t, k.types);
    EXPECT_EQ(r.code, 2024);
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 5);
    EXPECT_EQ(r.rows, k.rows);
  }
}

TEST_F(CatalogRequestTest, TableListsOnSE) {
  Stores(false);
  // On SE the qualifier list is empty and the qualifier column is NULL, while naming a qualifier,
  // even "stores", is refused.
  Result r = Tables("%", "", "", "");
  EXPECT_EQ(r.triple, kClear);
  EXPECT_EQ(r.columns, 5);
  EXPECT_EQ(r.rows, V{});
  EXPECT_EQ(Tables("", "", "loose", "").rows, V{"NULL|$USER|loose|TABLE|NULL"});
  r = Tables("stores", "", "loose", "");
  EXPECT_EQ(r.code, 2024);
  EXPECT_EQ(r.triple, kRefused);
  // The owner list has the same three owners as on OnLine.
  EXPECT_EQ(Tables("", "%", "", "").rows.size(), 3u);
}

// ---------------------------------------------------------------------------
// Columns.

TEST_F(CatalogRequestTest, ColumnLists) {
  Stores();
  // Field 4 is data_type, field 6 precision, field 10 nullable and field 11 remarks, as the
  // description test names them. orders.customer_num has nullable 1, while the key columns have 0.
  const struct {
    const char *q, *o, *t, *col;
    V rows;
  } cases[] = {
      {"",
       "",
       "orders",
       "",
       {"stores|'Mixed'|orders|order_num|4|integer|10|4|0|10|0|NULL",
        "stores|'Mixed'|orders|line_no|5|smallint|5|2|0|10|0|NULL",
        "stores|'Mixed'|orders|customer_num|4|integer|10|4|0|10|1|NULL"}},
      // Through a synonym: the synonym's name with the table's columns.
      {"stores", "", "cust", "l%", {"stores|$USER|cust|lname|1|char|15|15|NULL|NULL|0|NULL"}},
      {"",
       "'Mixed'",
       "ord%",
       "line\\_no",
       {"stores|'Mixed'|orders|line_no|5|smallint|5|2|0|10|0|NULL"}},
      {"", "", "orders", "x' OR '1'='1", {}},
      {"bad name", "", "orders", "", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.q) + "/" + k.o + "/" + k.t + "/" + k.col);
    Result r = Columns(k.q, k.o, k.t, k.col);
    // Even the bad qualifier and the quoted column pattern answer clear with twelve columns and no
    // rows.
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 12);
    EXPECT_EQ(r.rows, k.rows);
  }
}

TEST_F(CatalogRequestTest, ColumnListsOnSE) {
  Stores(false);
  // SE refuses the named qualifier, but without one it lists loose's columns with a NULL
  // qualifier.
  EXPECT_EQ(Columns("stores", "", "orders", "").triple, kRefused);
  EXPECT_EQ(Columns("", "", "loose", "").rows,
            (V{"NULL|$USER|loose|a|4|integer|10|4|0|10|1|NULL",
               "NULL|$USER|loose|b|8|float|15|8|NULL|2|1|NULL"}));
}

// ---------------------------------------------------------------------------
// Type information.

TEST_F(CatalogRequestTest, TypeInformation) {
  Stores();
  Result all = TypeInfo(0);
  EXPECT_EQ(all.columns, 15);
  // On OnLine, 14 rows, with byte first and varchar last; the money row carries $ as its prefix.
  ASSERT_EQ(all.rows.size(), 14u);
  EXPECT_EQ(all.rows[0], "byte|-4|2147483647|\"|\"|NULL|1|0|3|NULL|0|NULL|byte|NULL|NULL");
  EXPECT_EQ(all.rows[2], "char|1|32767|\"|\"|max length|1|1|3|NULL|0|NULL|char|NULL|NULL");
  EXPECT_EQ(all.rows[4], "money|2|32|$|NULL|precision,scale|1|0|3|0|1|0|money|0|32");
  EXPECT_EQ(all.rows[13], "varchar|12|255|\"|\"|max length|1|1|3|NULL|0|NULL|varchar|NULL|NULL");
  const struct {
    short type;
    V names;
  } cases[] = {{2, {"decimal", "money"}}, {4, {"integer", "serial"}}, {3, {}}, {99, {}}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.type);
    Result r = TypeInfo(k.type);
    EXPECT_EQ(r.columns, 15);
    V names;
    for (const std::string &row : r.rows) names.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(names, k.names);
  }
  // The currency prefix goes in as a literal, whatever it holds.
  prefixmoney = "a'\"b";
  EXPECT_EQ(TypeInfo(2).rows.at(1), "money|2|32|a'\"b|NULL|precision,scale|1|0|3|0|1|0|money|0|32");
  prefixmoney = "";
  EXPECT_EQ(TypeInfo(2).rows.at(1), "money|2|32|NULL|NULL|precision,scale|1|0|3|0|1|0|money|0|32");
}

TEST_F(CatalogRequestTest, TypeInformationOnSE) {
  Stores(false);
  Result all = TypeInfo(0);
  // SE has 11 types, char's maximum is 32511 instead of 32767, and there is no varchar: type 12
  // gives no row but still 15 columns.
  ASSERT_EQ(all.rows.size(), 11u);
  EXPECT_EQ(all.rows[0], "char|1|32511|\"|\"|max length|1|1|3|NULL|0|NULL|char|NULL|NULL");
  EXPECT_EQ(TypeInfo(12).rows, V{});
  EXPECT_EQ(TypeInfo(12).columns, 15);
}

// ---------------------------------------------------------------------------
// Special columns and statistics.

TEST_F(CatalogRequestTest, SpecialColumns) {
  Stores(true, false,
         {"CREATE TABLE twokeys (a INTEGER NOT NULL, b CHAR(4) NOT NULL, c INTEGER, "
          "PRIMARY KEY (a, b))",
          "CREATE TABLE uniq (a INTEGER, b INTEGER NOT NULL, c INTEGER)",
          "CREATE UNIQUE INDEX u_a ON uniq (a)", "CREATE UNIQUE INDEX u_b ON uniq (b, c)",
          "CREATE TABLE nulls (a INTEGER, b INTEGER)", "CREATE UNIQUE INDEX n_a ON nulls (a)",
          "CREATE UNIQUE INDEX n_b ON nulls (b)", "CREATE TABLE serials (s SERIAL, t INTEGER)",
          "CREATE TABLE descs (a INTEGER NOT NULL, b INTEGER NOT NULL)",
          "CREATE UNIQUE INDEX d_ab ON descs (a DESC, b)",
          "CREATE VIEW pairs AS SELECT l.a, n.b FROM loose l, nulls n"});
  // The rowid row kind 1 falls back to; its last field is 2, where key columns carry 1.
  const std::string rowid = "2|rowid|4|integer|10|4|0|2";
  // Worked choices: twokeys gives both key columns in key order. Only with nullable 1 do serials
  // and nulls give s or b, otherwise rowid. uniq gives b and c from u_b, not a from u_a. pairs, a
  // view over a join, gets nothing, not even rowid. Kind 2 gives nothing.
  const struct {
    short kind;
    const char *owner, *table;
    short nullable;
    V rows;
  } cases[] = {
      // The primary key, every column of it.
      {1, "", "customer", 1, {"2|customer_num|4|serial|10|4|0|1"}},
      {1, "", "twokeys", 0, {"2|a|4|integer|10|4|0|1", "2|b|1|char|4|4|NULL|1"}},
      {1,
       "'Mixed'",
       "orders",
       0,
       {"2|order_num|4|integer|10|4|0|1", "2|line_no|5|smallint|5|2|0|1"}},
      // Through a synonym chain.
      {1, "", "cust2", 1, {"2|customer_num|4|serial|10|4|0|1"}},
      // SERIAL columns: a nullable one only when nullable columns may do.
      {1, "", "serials", 1, {"2|s|4|serial|10|4|0|1"}},
      {1, "", "serials", 0, {rowid}},
      // A unique index whose first column is NOT NULL wins.
      {1, "", "uniq", 1, {"2|b|4|integer|10|4|0|1", "2|c|4|integer|10|4|0|1"}},
      {1, "", "nulls", 1, {"2|b|4|integer|10|4|0|1"}},
      {1, "", "nulls", 0, {rowid}},
      {1, "", "descs", 0, {"2|a|4|integer|10|4|0|1", "2|b|4|integer|10|4|0|1"}},
      {1, "", "loose", 1, {rowid}},
      // A view over a join has no rowid.
      {1, "", "pairs", 1, {}},
      {1, "", "nosuch", 1, {}},
      {2, "", "customer", 1, {}},
      {1, "", "loose' OR 'a'='a", 1, {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.kind) + " " + k.owner + "." + k.table + " " +
                 std::to_string(k.nullable));
    Result r = Special(k.kind, "", k.owner, k.table, k.nullable);
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 8);
    EXPECT_EQ(r.rows, k.rows);
  }
  // A qualifier naming the connected database is accepted on OnLine.
  EXPECT_EQ(Special(1, "stores", "", "loose", 1).rows, V{rowid});
}

// A chain of synonyms is followed for 16 steps, no further.
TEST_F(CatalogRequestTest, SynonymChains) {
  // s1 names loose and each s(i) names s(i-1), so s16 is 16 synonym steps from loose and s17 is
  // 17.
  V chain = {"CREATE SYNONYM s1 FOR loose"};
  for (int i = 2; i <= 17; i++)
    chain.push_back("CREATE SYNONYM s" + std::to_string(i) + " FOR s" + std::to_string(i - 1));
  Stores(true, false, chain);
  char type = 'x';
  // s16 resolves to 103, loose's tabid as the next check shows, with type T. s17 is one step too
  // far: it gives -1 and clears the type to NUL. A null type pointer is accepted, and an unknown
  // database gives -1.
  EXPECT_EQ(QelGetTabID("s16", "", "", &type), 103);
  EXPECT_EQ(type, 'T');
  EXPECT_EQ(QelGetTabID("s17", "", "", &type), -1);
  EXPECT_EQ(type, '\0');
  EXPECT_EQ(QelGetTabID("loose", "stores", "", nullptr), 103);
  EXPECT_EQ(QelGetTabID("loose", "no such", "", nullptr), -1);
  EXPECT_EQ(Special(1, "", "", "s17", 1).rows, V{});
  EXPECT_EQ(Special(1, "", "", "s16", 1).rows, V{"2|rowid|4|integer|10|4|0|2"});
}

TEST_F(CatalogRequestTest, SpecialColumnsOnSE) {
  Stores(false);
  // SE refuses the named qualifier but gives the rowid row without one.
  EXPECT_EQ(Special(1, "stores", "", "loose", 1).triple, kRefused);
  EXPECT_EQ(Special(1, "", "", "loose", 1).rows, V{"2|rowid|4|integer|10|4|0|2"});
}

TEST_F(CatalogRequestTest, Statistics) {
  // loose gets two rows so the count in field 10 can change from 0 to 2 once accuracy 1 updates
  // it.
  Stores(true, false, {"INSERT INTO loose VALUES (1, 1)", "INSERT INTO loose VALUES (2, 2)"});
  // Each answer starts with the table's own row: NULL index fields, 0 in field 6, and the
  // cardinality in field 10.
  const std::string table = "stores|$USER|items|NULL|NULL|NULL|0|NULL|NULL|NULL|";
  // With the fourth argument 1, every index is listed, one row per column in index order. With 0,
  // only unique ones are listed, and items has none. Field 3 is 1 on every items index and 0 on
  // orders' key.
  Result all = Statistics("", "", "items", 1, 0);
  EXPECT_EQ(all.triple, kClear);
  EXPECT_EQ(all.columns, 13);
  EXPECT_EQ(all.rows, (V{table + "0|NULL|NULL",
                         "stores|$USER|items|1|$USER| 102_1|3|1|order_num|A|NULL|NULL|NULL",
                         "stores|$USER|items|1|$USER| 102_1|3|2|line_no|A|NULL|NULL|NULL",
                         "stores|$USER|items|1|$USER|ix_cl|1|1|line_no|A|NULL|NULL|NULL",
                         "stores|$USER|items|1|$USER|ix_desc|3|1|item_num|D|NULL|NULL|NULL",
                         "stores|$USER|items|1|$USER|ix_desc|3|2|order_num|A|NULL|NULL|NULL"}));
  // Unique indexes only: none.
  EXPECT_EQ(Statistics("", "", "items", 0, 0).rows, V{table + "0|NULL|NULL"});
  // The index owner in field 4 reads Mixed without the quotes the owner column keeps.
  EXPECT_EQ(Statistics("", "'Mixed'", "orders", 0, 0).rows,
            (V{"stores|'Mixed'|orders|NULL|NULL|NULL|0|NULL|NULL|NULL|0|NULL|NULL",
               "stores|'Mixed'|orders|0|Mixed| 101_1|3|1|order_num|A|NULL|NULL|NULL",
               "stores|'Mixed'|orders|0|Mixed| 101_1|3|2|line_no|A|NULL|NULL|NULL"}));
  // Accuracy 1 brings the row count up to date first.
  EXPECT_EQ(Statistics("", "", "loose", 1, 0).rows.at(0),
            "stores|$USER|loose|NULL|NULL|NULL|0|NULL|NULL|NULL|0|NULL|NULL");
  EXPECT_EQ(Statistics("stores", "", "loose", 1, 1).rows.at(0),
            "stores|$USER|loose|NULL|NULL|NULL|0|NULL|NULL|NULL|2|NULL|NULL");
  // Another database with accuracy 1: refused; a table not found: empty.
  EXPECT_EQ(Statistics("other", "", "loose", 1, 1).triple, kRefused);
  // other holds only loose, so items is not found there and the answer is clear rather than
  // refused.
  EXPECT_EQ(Statistics("other", "", "items", 1, 1).triple, kClear);
  Result none = Statistics("", "", "nosuch", 1, 1);
  EXPECT_EQ(none.triple, kClear);
  EXPECT_EQ(none.columns, 13);
  EXPECT_EQ(none.rows, V{});
  EXPECT_EQ(Statistics("", "", "loose' OR 'a'='a", 1, 1).rows, V{});
}

TEST_F(CatalogRequestTest, StatisticsOnSE) {
  Stores(false, false,
         {"CREATE TABLE wide (c1 INTEGER, c2 INTEGER, c3 INTEGER, c4 INTEGER, c5 "
          "INTEGER, c6 INTEGER, c7 INTEGER, c8 INTEGER, c9 INTEGER)",
          "CREATE INDEX w9 ON wide (c1, c2, c3, c4, c5, c6, c7, c8)"});
  EXPECT_EQ(Statistics("stores", "", "loose", 1, 0).triple, kRefused);
  // wide's eight-column index gives eight rows after the table row, nine in all; the last row is
  // column 8, c8.
  Result r = Statistics("", "", "wide", 1, 0);
  EXPECT_EQ(r.rows.size(), 9u);
  EXPECT_EQ(r.rows.at(8), "stores|$USER|wide|1|$USER|w9|3|8|c8|A|NULL|NULL|NULL");
}

// ---------------------------------------------------------------------------
// Primary and foreign keys.

TEST_F(CatalogRequestTest, PrimaryKeys) {
  Stores();
  // Rows are qualifier, owner, table, column, position in the key and constraint name. A loose
  // table without a key, an unknown table, a quoted injection and a qualifier with a blank all
  // give no row.
  const struct {
    const char *q, *o, *t;
    V rows;
  } cases[] = {
      {"", "", "customer", {"stores|$USER|customer|customer_num|1| 100_1"}},
      {"stores",
       "",
       "orders",
       {"stores|'Mixed'|orders|order_num|1| 101_1", "stores|'Mixed'|orders|line_no|2| 101_1"}},
      {"",
       "'Mixed'",
       "orders",
       {"stores|'Mixed'|orders|order_num|1| 101_1", "stores|'Mixed'|orders|line_no|2| 101_1"}},
      {"", "", "loose", {}},
      {"", "", "nosuch", {}},
      {"", "", "customer' OR 'a'='a", {}},
      {"st ores", "", "customer", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.q) + "/" + k.o + "/" + k.t);
    Result r = PrimaryKeys(k.q, k.o, k.t);
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 6);
    EXPECT_EQ(r.rows, k.rows);
  }
}

TEST_F(CatalogRequestTest, PrimaryKeysOnSE) {
  Stores(false);
  EXPECT_EQ(PrimaryKeys("stores", "", "orders").triple, kRefused);
  EXPECT_EQ(PrimaryKeys("", "", "orders").rows,
            (V{"NULL|'Mixed'|orders|order_num|1| 101_1", "NULL|'Mixed'|orders|line_no|2| 101_1"}));
}

TEST_F(CatalogRequestTest, ForeignKeys) {
  Stores();
  // Each row has the primary side's qualifier, owner, table and column, then the foreign side's,
  // then the column's position in the key, two further numbers, and the two constraint names.
  const std::string ordersOfItems1 =
      "stores|'Mixed'|orders|order_num|stores|$USER|items|order_num|1|1|0| 102_1| 101_1";
  const std::string ordersOfItems2 =
      "stores|'Mixed'|orders|line_no|stores|$USER|items|line_no|2|1|0| 102_1| 101_1";
  const std::string customerOfOrders =
      "stores|$USER|customer|customer_num|stores|'Mixed'|orders|customer_num|1|1|1| 101_2| "
      "100_1";
  // Either table may be left empty. With only the primary table, every key referring to it is
  // listed; with only the foreign one, every key it holds; with neither, no row.
  const struct {
    const char *pq, *po, *pt, *fq, *fo, *ft;
    V rows;
  } cases[] = {
      // Both tables: the foreign table's constraints on the primary one.
      {"", "'Mixed'", "orders", "", "", "items", {ordersOfItems1, ordersOfItems2}},
      {"", "", "customer", "", "", "items", {}},
      // The foreign table only.
      {"", "", "", "", "'Mixed'", "orders", {customerOfOrders}},
      // The primary table only.
      {"", "", "customer", "", "", "", {customerOfOrders}},
      {"stores", "", "orders", "", "", "", {ordersOfItems1, ordersOfItems2}},
      {"", "", "orders", "stores", "", "", {ordersOfItems1, ordersOfItems2}},
      {"", "", "loose", "", "", "", {}},
      {"", "", "", "", "", "", {}},
      {"", "", "nosuch", "", "", "items", {}},
      {"", "", "orders' OR 'a'='a", "", "", "", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.pq) + "/" + k.po + "/" + k.pt + " " + k.fq + "/" + k.fo + "/" +
                 k.ft);
    Result r = ForeignKeys(k.pq, k.po, k.pt, k.fq, k.fo, k.ft);
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 13);
    EXPECT_EQ(r.rows, k.rows);
  }
  // On OnLine, a foreign qualifier naming a database other than the connected one is refused.
  EXPECT_EQ(ForeignKeys("stores", "", "orders", "other", "", "").triple, kRefused);
}

TEST_F(CatalogRequestTest, ForeignKeysOnSE) {
  Stores(false);
  // SE refuses any named qualifier, even the connected one, on either side.
  EXPECT_EQ(ForeignKeys("", "", "orders", "stores", "", "").triple, kRefused);
  EXPECT_EQ(ForeignKeys("", "", "customer", "", "", "").rows,
            V{"NULL|$USER|customer|customer_num|NULL|'Mixed'|orders|customer_num|1|1|1| "
              "101_2| 100_1"});
}

// In a MODE ANSI database owner names of lower case are the quoted ones.
TEST_F(CatalogRequestTest, AnsiOwners) {
  Stores(true, true);
  // In MODE ANSI the login's owner comes back quoted, and a quoted owner must be passed quoted to
  // match.
  EXPECT_EQ(Tables("", "", "loose", "").rows, V{"stores|'$USER'|loose|TABLE|NULL"});
  EXPECT_EQ(Tables("", "'Mixed'", "", "").rows, V{"stores|'Mixed'|orders|TABLE|NULL"});
  EXPECT_EQ(PrimaryKeys("", "'" + me_ + "'", "customer").rows,
            V{"stores|'$USER'|customer|customer_num|1| 100_1"});
}

// ---------------------------------------------------------------------------
// Procedures.

TEST(IfxStrMeta, Patterns) {
  // LIKE-style matching: % is any run and _ is one character, and both must cover the whole text.
  // A backslash makes the next character literal. Matching is case sensitive, and a lone trailing
  // backslash never matches. return_2 matches itself but not return_12, which is one character
  // longer.
  const struct {
    const char *text, *pattern;
    int want;
  } cases[] = {
      {"abc", "a%", 1},
      {"abc", "a_c", 1},
      {"abc", "a_", 0},
      {"", "%", 1},
      {"", "", 1},
      {"a_b", "a\\_b", 1},
      {"axb", "a\\_b", 0},
      {"xyz", "%z", 1},
      {"zaz", "%z", 1},
      {"abc", "%_c", 1},
      {"p_q_r", "%\\_r", 1},
      {"abc", "ABC", 0},
      {"abc", "%", 1},
      {"abc", "ab\\", 0},
      {"abc", "%_", 1},
      {"abc", "%b%", 1},
      {"abc", "%x%", 0},
      {"return_2", "return_2", 1},
      {"return_12", "return_2", 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.text) + " / " + k.pattern);
    EXPECT_EQ(QelStrMeta(k.text, k.pattern), k.want);
  }
}

// The fixture's procedures and: a head with a return list, one of every
// reference and datetime kind, and one whose head crosses the first
// 256-character piece of its source at a blank.
std::string LongHead() {
  // The head is 26 characters, then five blanks, then "p01 INTEGER" and ", pNN INTEGER" repeated.
  // p17 ends at 250, so characters 0 to 255 end with the blank after p18, and the next piece
  // starts with INTEGER.
  std::string text = "CREATE PROCEDURE longhead(     ";
  for (int i = 1; i <= 30; i++) {
    char name[8];
    snprintf(name, sizeof name, "p%02d", i);
    // "p%02d" gives p01 to p30, which fit the 8-byte buffer with their terminator.
    text += std::string(i > 1 ? ", " : "") + name + " INTEGER";
  }
  return text + ") RETURNING INTEGER; RETURN 1; END PROCEDURE";
}

const V kProcedures = {
    "CREATE PROCEDURE p(a INT, b CHAR(10)) RETURNING INT, DECIMAL(8,2); RETURN 1, 2.5; END "
    "PROCEDURE",
    "CREATE PROCEDURE kinds(t REFERENCES TEXT, y REFERENCES BYTE, d DATETIME YEAR TO FRACTION(5), "
    "h DATETIME HOUR TO SECOND, f DOUBLE PRECISION, n LIKE customer.fname, v LIKE "
    "customer.notes) RETURNING SMALLINT; RETURN 1; END PROCEDURE",
    LongHead(),
};

TEST_F(CatalogRequestTest, Procedures) {
  Stores(true, false, kProcedures);
  // Rows come sorted by name, with field 3 equal to the parameter count: kinds 7, longhead 30, p
  // 2, proc_doc 1, proc_ref 2.
  Result all = Procedures("", "", "");
  EXPECT_EQ(all.triple, kClear);
  EXPECT_EQ(all.columns, 8);
  EXPECT_EQ(all.rows,
            (V{"stores|$USER|kinds|7|NULL|NULL|NULL|0", "stores|$USER|longhead|30|NULL|NULL|NULL|0",
               "stores|$USER|p|2|NULL|NULL|NULL|0", "stores|$USER|proc_doc|1|NULL|NULL|Adds one|0",
               "stores|$USER|proc_ref|2|NULL|NULL|NULL|0"}));
  // The escaped underscore leaves only proc_doc and proc_ref.
  EXPECT_EQ(Procedures("stores", "", "proc\\_%").rows.size(), 2u);
  EXPECT_EQ(Procedures("", "Mixed", "").rows, V{});
  EXPECT_EQ(Procedures("", "", "p' OR '1'='1").rows, V{});
  EXPECT_EQ(Procedures("no db", "", "").rows, V{});
}

TEST_F(CatalogRequestTest, ProcedureColumns) {
  Stores(true, false, kProcedures);
  const std::string head = "stores|$USER|";
  // Adds the two fields every expected procedure-column row ends with.
  auto row = [&](const std::string &proc, const std::string &rest) {
    return head + proc + "|" + rest + "|2|NULL";
  };
  // Returned values follow the parameters, named return_1, return_2 and so on, with column type 3.
  // The DECIMAL(8,2) return shows 8, 18, scale 2 and 10.
  const struct {
    const char *owner, *procedure, *column;
    V rows;
  } cases[] = {
      {"",
       "p",
       "",
       {row("p", "a|1|4|integer|15|4|NULL|NULL"), row("p", "b|1|1|char|10|10|NULL|NULL"),
        row("p", "return_1|3|4|integer|15|4|NULL|NULL"),
        row("p", "return_2|3|2|decimal|8|18|2|10")}},
      {"", "p", "a%", {row("p", "a|1|4|integer|15|4|NULL|NULL")}},
      {"", "p", "return_2", {row("p", "return_2|3|2|decimal|8|18|2|10")}},
      {"",
       "kinds",
       "",
       {row("kinds", "t|2|-1|text|2147483647|2147483647|NULL|NULL"),
        row("kinds", "y|2|-4|byte|2147483647|2147483647|NULL|NULL"),
        row("kinds", "d|1|11|datetime year to fraction(5)|26|26|6|NULL"),
        row("kinds", "h|1|10|datetime hour to second|8|6|NULL|NULL"),
        row("kinds", "f|1|8|float|15|8|NULL|2"), row("kinds", "n|1|1|char|15|15|NULL|NULL"),
        row("kinds", "v|2|12|varchar|2760|2760|NULL|NULL"),
        row("kinds", "return_1|3|5|smallint|5|2|NULL|NULL")}},
      {"",
       "proc_ref",
       "",
       {row("proc_ref", "t|2|-1|text|2147483647|2147483647|NULL|NULL"),
        row("proc_ref", "n|1|1|char|15|15|NULL|NULL")}},
      {"$USER",
       "proc_doc",
       "",
       {row("proc_doc", "n|1|4|integer|15|4|NULL|NULL"),
        row("proc_doc", "return_1|3|4|integer|15|4|NULL|NULL")}},
      {"Mixed", "", "", {}},
      {"", "nosuch", "", {}},
      {"", "p' OR '1'='1", "", {}},
      {"", "p", "x' OR '1'='1", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.owner) + "/" + k.procedure + "/" + k.column);
    // The owner $USER becomes the real login before the request, while the expected rows keep
    // $USER through Run's replacement.
    Result r = ProcedureColumns("", Replace(k.owner, "$USER", me_), k.procedure, k.column);
    EXPECT_EQ(r.triple, kClear);
    EXPECT_EQ(r.columns, 13);
    EXPECT_EQ(r.rows, k.rows);
  }
  // The head across the piece boundary: every parameter.
  Result r = ProcedureColumns("stores", "", "longhead", "");
  // 30 parameters plus one return value. p18 and p19, on either side of the piece boundary, come
  // out whole and in order.
  ASSERT_EQ(r.rows.size(), 31u);
  EXPECT_EQ(r.rows[17], row("longhead", "p18|1|4|integer|15|4|NULL|NULL"));
  EXPECT_EQ(r.rows[18], row("longhead", "p19|1|4|integer|15|4|NULL|NULL"));
}

TEST_F(CatalogRequestTest, ProceduresOnSE) {
  Stores(false);
  // SE refuses both procedure requests when a qualifier is named, but lists proc_doc with a NULL
  // qualifier without one.
  EXPECT_EQ(Procedures("stores", "", "").triple, kRefused);
  EXPECT_EQ(ProcedureColumns("stores", "", "", "").triple, kRefused);
  EXPECT_EQ(Procedures("", "", "proc_doc").rows, V{"NULL|$USER|proc_doc|1|NULL|NULL|Adds one|0"});
  EXPECT_EQ(ProcedureColumns("", "", "proc_doc", "n").rows,
            V{"NULL|$USER|proc_doc|n|1|4|integer|15|4|NULL|NULL|2|NULL"});
}

} // namespace
