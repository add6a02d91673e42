// Tables of cases for the Informix back end's statement pieces run in the
// test process: the type table, both error maps, the -selectby rewrite and
// the FOR word, date, datetime and interval fields, catalog row rewriting
// and owner-name quoting, and parameter records refused whole when cut.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

// Feeds tables of inputs to the back end's statement helpers and compares each result field by
// field, with SCOPED_TRACE naming the row that failed. The helpers covered are IfxTypeOf, the two
// error-index maps, IfxAddOrderColumn, IfxHasForWord, the datetime and interval field splitters,
// IfxCatalogRow, QelNormal and QelUnNormal. The catalog and quoting tests set the global QelIsAnsi
// for each case and put it back to 0 afterwards, so later tests start from the non-ANSI setting.
// The two fixtures at the end run a real back end session: SetUp creates a database, connects,
// allocates statement 1 and prepares or runs a statement, and each test then sends requests on c_
// and reads the answers in order with Next(). kClear is the all-zero status triple expected from
// each request that succeeds.
const QclTriple kClear{0, 0, 0};

// ---------------------------------------------------------------------------
// The type table.

struct TypeCase {
  int engineType, display, precision, scale; // as operation 3 describes
  bool catalog;
  // Passed as IfxTypeOf's last argument; the rows show it capping rowSize for long columns: a
  // 3000-byte CHAR gets rowSize 2001 and extra 1000 (3000 - 2000), a 2000-byte one rowSize 2001
  // and extra 0, and a TEXT column with 500 gets rowSize 500.
  int maxColBlock;
  // The whole expected descriptor; all seven of its fields are checked.
  IfxColumnType want;
};

TEST(IfxTypeTable, EngineTypesAndQualifiers) {
  // Builds an expected descriptor with its fields in the order sqlType, wireType, precision,
  // scale, rowSize, extra, hostType, narrowing the 16-bit ones; the comma expressions only keep
  // paired assignments on one line.
  auto T = [](int sql, int wire, int precision, int scale, int rowSize, int extra, int host) {
    IfxColumnType t;
    t.sqlType = static_cast<int16_t>(sql), t.wireType = static_cast<int16_t>(wire);
    t.precision = precision, t.scale = static_cast<int16_t>(scale);
    t.rowSize = rowSize, t.extra = extra, t.hostType = host;
    return t;
  };
  // The catalog flag alone turns sqlType 1 into 12 in the first two rows. The FLOAT and SMALLFLOAT
  // inputs with scale -127 come out with scale 0. A SERIAL of display 4 comes out like an INT with
  // precision 10. For DATETIME and INTERVAL the precision and scale slots carry qualifier units,
  // and YEAR TO DAY gives the same result as YEAR TO FRACTION(5): precision 26, scale 6.
  const TypeCase cases[] = {
      {SQLCHAR, 10, 10, 0, false, 2000, T(1, 15, 10, 0, 11, 0, 109)},
      {SQLCHAR, 10, 10, 0, true, 2000, T(12, 15, 10, 0, 11, 0, 109)}, // the catalog mark
      {SQLCHAR, 3000, 3000, 0, false, 2000, T(1, 15, 3000, 0, 2001, 1000, 109)},
      {SQLCHAR, 2000, 2000, 0, false, 2000, T(1, 15, 2000, 0, 2001, 0, 109)},
      {SQLSMINT, 5, 5, 0, false, 2000, T(5, 2, 5, 0, 2, 0, 101)},
      {SQLINT, 10, 10, 0, false, 2000, T(4, 3, 10, 0, 4, 0, 103)},
      {SQLFLOAT, 22, 15, -127, false, 2000, T(8, 5, 15, 0, 8, 0, 105)},
      {SQLSMFLOAT, 13, 7, -127, false, 2000, T(7, 4, 7, 0, 4, 0, 104)},
      {SQLDECIMAL, 18, 16, 2, false, 2000, T(2, 15, 16, 2, 19, 0, 109)},
      {SQLSERIAL, 4, 4, 0, false, 2000, T(4, 3, 10, 0, 4, 0, 103)},
      {SQLDATE, 10, 10, 0, false, 2000, T(9, 7, 10, 0, 4, 0, 103)},
      {SQLMONEY, 10, 8, 2, false, 2000, T(2, 15, 8, 2, 11, 0, 109)},
      {SQLDTIME, 6, TU_HOUR, TU_SECOND, false, 2000, T(10, 6, 8, 0, 24, 0, 112)},
      {SQLDTIME, 19, TU_YEAR, TU_F5, false, 2000, T(11, 8, 26, 6, 24, 0, 112)},
      {SQLDTIME, 8, TU_YEAR, TU_DAY, false, 2000, T(11, 8, 26, 6, 24, 0, 112)},
      {SQLBYTES, 0, 0, 0, false, 2000, T(-4, 10, 2147483647, 0, 2000, 0, 109)},
      {SQLTEXT, 0, 0, 0, false, 500, T(-1, 9, 2147483647, 0, 500, 0, 109)},
      {SQLVCHAR, 20, 20, 0, false, 2000, T(12, 15, 20, 0, 21, 0, 109)},
      {SQLINTERVAL, 5, TU_YEAR, TU_MONTH, false, 2000, T(9, 7, 10, 0, 24, 0, 115)},
      {SQLINTERVAL, 5, TU_DAY, TU_DAY, false, 2000, T(9, 7, 10, 0, 24, 0, 115)},
      {SQLINTERVAL, 8, TU_HOUR, TU_SECOND, false, 2000, T(10, 6, 8, 0, 24, 0, 115)},
      {SQLINTERVAL, 12, TU_DAY, TU_SECOND, false, 2000, T(11, 8, 19, 0, 24, 0, 115)},
      {SQLINTERVAL, 15, TU_DAY, TU_F3, false, 2000, T(11, 8, 23, 3, 24, 0, 115)},
      {SQLINTERVAL, 12, TU_HOUR, TU_F5, false, 2000, T(11, 8, 25, 5, 24, 0, 115)},
  };
  for (const TypeCase &k : cases) {
    // Labels the row as "type display precision/scale", so a failing check names its input.
    SCOPED_TRACE(std::to_string(k.engineType) + " " + std::to_string(k.display) + " " +
                 std::to_string(k.precision) + "/" + std::to_string(k.scale));
    const IfxColumnType t =
        IfxTypeOf(k.engineType, k.display, k.precision, k.scale, k.catalog, k.maxColBlock);
    // Each field is checked separately, so a failure message names the field that differs.
    EXPECT_EQ(t.sqlType, k.want.sqlType);
    EXPECT_EQ(t.wireType, k.want.wireType);
    EXPECT_EQ(t.precision, k.want.precision);
    EXPECT_EQ(t.scale, k.want.scale);
    EXPECT_EQ(t.rowSize, k.want.rowSize);
    EXPECT_EQ(t.extra, k.want.extra);
    EXPECT_EQ(t.hostType, k.want.hostType);
  }
}

// ---------------------------------------------------------------------------
// The error maps.

TEST(IfxErrorMaps, PrepareAndExecute) {
  // code is the engine error number, and prepare and execute are what each map must return for it.
  // The maps agree except at -201 (31 against 34) and -283 (31 against 0). Codes outside both
  // tables, including 0 and -100, give 0 from each.
  struct Case {
    int code;
    short prepare, execute;
  } cases[] = {
      {-201, 31, 34},  {-206, 50, 50}, {-236, 18, 18},  {-283, 31, 0},   {-310, 49, 49},
      {-316, 51, 51},  {-319, 52, 52}, {-328, 53, 53},  {-352, 54, 54},  {-382, 19, 19},
      {-391, 26, 26},  {-507, 30, 30}, {-1202, 24, 24}, {-1204, 23, 23}, {-1205, 23, 23},
      {-1206, 23, 23}, {-309, 0, 0},   {-387, 0, 0},    {0, 0, 0},       {-100, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(IfxPrepareErrorIndex(k.code), k.prepare);
    EXPECT_EQ(IfxExecuteErrorIndex(k.code), k.execute);
  }
}

// ---------------------------------------------------------------------------
// -selectby and the FOR word.

TEST(IfxSelectBy, AddsTheNamedOrderColumn) {
  // text is the statement and message the column name asked for. added is the list of names
  // already added before the call; it is handed over as a fresh copy. ok is the expected result,
  // and after is the text expected when ok holds.
  struct Case {
    std::string text, message;
    std::vector<std::string> added; // before
    bool ok;
    std::string after;
  } cases[] = {
      {"SELECT a FROM t ORDER BY b", "b", {}, true, "SELECT a,b FROM t ORDER BY b"},
      {"select a from t1, t2 order by t2.b",
       "b",
       {},
       true,
       "select a,t2.b from t1, t2 order by t2.b"},
      {"select a from t order by b, c", "c", {"b"}, true, "select a,c from t order by b, c"},
      // The qualified name already added: the next occurrence.
      {"select a,t2.b from t1, t2 order by t2.b, t1.b",
       "b",
       {"t2.b"},
       true,
       "select a,t2.b,t1.b from t1, t2 order by t2.b, t1.b"},
      // The FROM of a sub-query before the list counts last.
      {"select a from t where a in (select x from u) order by b",
       "b",
       {},
       true,
       "select a from t where a in (select x,b from u) order by b"},
      {"select 'from order' from t", "b", {}, false, ""},
      {"select a from t", "b", {}, false, ""},
      {"select a from t order by c", "b", {}, false, ""},
      {"select a from t order by b", "", {}, false, ""},
      {"select a from t order by b",
       "b",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       false,
       ""},
      {"select a from t order by " + std::string(255, 'n'), std::string(255, 'n'), {}, false, ""},
  };
  // Each call gets its own copies of the text and the list, so no case sees another's edits.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    std::string text = k.text;
    std::vector<std::string> added = k.added;
    EXPECT_EQ(IfxAddOrderColumn(text, k.message, added), k.ok);
    // On success the text must equal after; on refusal it must be left exactly as it was.
    EXPECT_EQ(text, k.ok ? k.after : k.text);
  }
}

TEST(IfxSelectBy, TheWordFor) {
  // A case counts as found only for the whole word "for" in either case, outside quotes and with
  // something after it. For example, "before", "'for '" and a final "for" are not found, while ",
  // for x" and a column named for are.
  struct Case {
    const char *text;
    bool found;
  } cases[] = {
      {"select a from t for update", true},
      {"select a from t FOR UPDATE", true},
      {"select for from t", true}, // an alias named for counts
      {"select a from t where b = 'for '", false},
      {"select before from t", false},
      {"select a from t for", false},
      {"select a from t,for x", true},
  };
  for (const Case &k : cases) EXPECT_EQ(IfxHasForWord(k.text), k.found) << k.text;
}

// ---------------------------------------------------------------------------
// Date, datetime and interval fields.

TEST(IfxFieldsOf, DatetimeAndInterval) {
  // The qualifier is set before dtcvasc, because the conversion reads dt_qual to know which fields
  // the string holds.
  dtime_t d{};
  d.dt_qual = TU_DTENCODE(19, TU_YEAR, TU_F5);
  ASSERT_EQ(dtcvasc("1999-12-31 23:59:59.12345", &d), 0);
  IfxFields f = IfxDatetimeFields(d);
  EXPECT_EQ(f.year, 1999);
  EXPECT_EQ(f.month, 12);
  EXPECT_EQ(f.day, 31);
  EXPECT_EQ(f.hour, 23);
  EXPECT_EQ(f.minute, 59);
  EXPECT_EQ(f.second, 59);
  // The five fraction digits .12345 come back as 123450, scaled to six places.
  EXPECT_EQ(f.fraction, 123450);
  // Digits missing from the count are 0.
  d.dt_dec.dec_ndgts = 4;
  f = IfxDatetimeFields(d);
  EXPECT_EQ(f.hour, 0);
  EXPECT_EQ(f.fraction, 0);
  EXPECT_EQ(f.day, 31);

  struct Case {
    intrvl_t value;
    IfxFields want;
  };
  // Builds an intrvl_t by hand. in_qual packs the leading field's digit count from bit 8, the
  // first unit in bits 4 to 7 and the last unit in bits 0 to 3. dec_exp is the number of base-100
  // digit pairs before the point, and dec_pos is the sign, 1 positive and 0 negative.
  auto interval = [](int first, int last, int firstDigits, int exp, std::vector<int> digits,
                     int pos = 1) {
    intrvl_t v{};
    const int count = static_cast<int>(digits.size());
    v.in_qual = static_cast<int16_t>((firstDigits << 8) | (first << 4) | last);
    v.in_dec.dec_exp = static_cast<int16_t>(exp);
    v.in_dec.dec_pos = static_cast<int16_t>(pos);
    v.in_dec.dec_ndgts = static_cast<int16_t>(count);
    for (int i = 0; i < count; i++) v.in_dec.dec_dgts[i] = static_cast<char>(digits[i]);
    return v;
  };
  // Traced values: YEAR TO MONTH with digits 0, 12, 11 and exp 3 gives year 12 and month 11. DAY
  // TO DAY with three leading digits spread over the pairs 1 and 23 gives day 123. DAY TO
  // FRACTION(3) with 5, 1, 2, 3 . 45, 60 gives fraction .4560, that is 456000. With dec_pos 0
  // every field comes out negative: -1 hour and -30 minutes.
  const Case cases[] = {
      {interval(TU_YEAR, TU_MONTH, 6, 3, {0, 12, 11}), {12, 11, 0, 0, 0, 0, 0}},
      {interval(TU_DAY, TU_DAY, 3, 2, {1, 23}), {0, 0, 123, 0, 0, 0, 0}},
      {interval(TU_HOUR, TU_SECOND, 8, 3, {12, 34, 56}), {0, 0, 0, 12, 34, 56, 0}},
      {interval(TU_DAY, TU_F3, 11, 4, {5, 1, 2, 3, 45, 60}), {0, 0, 5, 1, 2, 3, 456000}},
      {interval(TU_HOUR, TU_MINUTE, 4, 2, {1, 30}, 0), {0, 0, 0, -1, -30, 0, 0}},
  };
  for (const Case &k : cases) {
    const IfxFields g = IfxIntervalFields(k.value);
    // Compared as vectors, so one failure prints all seven fields side by side.
    EXPECT_EQ(std::vector<int>({g.year, g.month, g.day, g.hour, g.minute, g.second, g.fraction}),
              std::vector<int>({k.want.year, k.want.month, k.want.day, k.want.hour, k.want.minute,
                                k.want.second, k.want.fraction}));
  }
}

// ---------------------------------------------------------------------------
// Catalog rows.

// A catalog statement of origin whose columns hold the given values in
// row slot 0: "text" columns (host 109, 129 bytes), 'S' smallint, 'I'
// integer; "~" stands for NULL.
struct CatRow {
  std::string kinds;               // per column: T, S or I
  std::vector<std::string> values; // per column
};

// Origin selects the rewrite that IfxCatalogRow applies. Each column gets a buffer sized for its
// kind and one indicator and one length slot, all for row slot 0.
IfxStmtSlot MakeRow(int origin, const CatRow &row) {
  IfxStmtSlot stmt;
  stmt.Origin = static_cast<int16_t>(origin);
  for (size_t i = 0; i < row.kinds.size(); i++) {
    IfxColumn col;
    const char k = row.kinds[i];
    col.CType = k == 'S' ? CSHORTTYPE : k == 'I' ? CLONGTYPE : CSTRINGTYPE;
    col.BufSize = k == 'S' ? 2 : k == 'I' ? 4 : 129;
    // The buffer is zero-filled first, so a text value shorter than 129 bytes reads back
    // NUL-terminated even though its terminator is not copied.
    col.Buffer.assign(static_cast<size_t>(col.BufSize), 0);
    col.Indicators.assign(1, 0);
    col.Lengths.assign(1, 0);
    const std::string &v = row.values[i];
    if (v == "~") {
      // A NULL column keeps its zeroed buffer; only the indicator marks it.
      col.Indicators[0] = -1;
    } else if (k == 'S') {
      const auto x = static_cast<int16_t>(std::stoi(v));
      // Numbers are stored in host byte order with memcpy, the same way ValuesOf reads them back.
      memcpy(col.Buffer.data(), &x, 2);
    } else if (k == 'I') {
      const auto x = static_cast<int32_t>(std::stol(v));
      memcpy(col.Buffer.data(), &x, 4);
    } else {
      memcpy(col.Buffer.data(), v.data(), v.size());
    }
    stmt.Columns.push_back(col);
  }
  stmt.NbCols = static_cast<int16_t>(stmt.Columns.size());
  return stmt;
}

// Turns a row back into strings in MakeRow's notation: an indicator of -1 gives "~", number
// columns are printed in decimal, and text is read up to its first NUL.
std::vector<std::string> ValuesOf(const IfxStmtSlot &stmt) {
  std::vector<std::string> out;
  for (const IfxColumn &col : stmt.Columns) {
    if (col.Indicators[0] == -1) {
      out.push_back("~");
    } else if (col.CType == CSHORTTYPE) {
      int16_t x;
      memcpy(&x, col.Buffer.data(), 2);
      out.push_back(std::to_string(x));
    } else if (col.CType == CLONGTYPE) {
      int32_t x;
      memcpy(&x, col.Buffer.data(), 4);
      out.push_back(std::to_string(x));
    } else {
      out.push_back(reinterpret_cast<const char *>(col.Buffer.data()));
    }
  }
  return out;
}

TEST(IfxCatalogRows, RewrittenByOrigin) {
  // In these cases the text "(null)" becomes NULL while "(NULL)" stays. A mixed-case owner gets
  // quoted, and a -1 in a number column becomes NULL. For origin 1018 the type letters T, V and S
  // become words while "TT" is kept, and the last column always ends NULL. For origin 1003 the
  // code and packed length are replaced by a SQL type, name, precision, length, scale, radix and
  // nullable flag, with code 261 giving nullable 0 and 5 giving nullable 1. For statistics, a
  // collation of "NO" becomes NULL and "AB" becomes "A".
  struct Case {
    const char *what;
    int origin;
    bool ansi;
    CatRow in;
    std::vector<std::string> out;
  } cases[] = {
      {"system table",
       1018,
       false,
       {"TTTTT", {"(null)", "informix", "systables", "T", "99"}},
       {"~", "informix", "systables", "SYSTEM TABLE", "~"}},
      {"table",
       1018,
       false,
       {"TTTTT", {"db", "Smith", "t", "T", "100"}},
       {"db", "'Smith'", "t", "TABLE", "~"}},
      {"view, synonym, two letters",
       1018,
       false,
       {"TTTTT", {"(NULL)", "a", "v", "V", "1"}},
       {"(NULL)", "a", "v", "VIEW", "~"}},
      {"synonym",
       1018,
       false,
       {"TTTTT", {"x", "a", "s", "S", "1"}},
       {"x", "a", "s", "SYNONYM", "~"}},
      {"two letters",
       1018,
       false,
       {"TTTTT", {"x", "a", "s", "TT", "1"}},
       {"x", "a", "s", "TT", "~"}},
      {"nullable floating decimal",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "5", "placeholder", std::to_string(16 * 256 + 255), "0", "0", "0",
         "0", "r"}},
       {"db", "o", "t", "c", "8", "float", "15", "8", "~", "2", "1", "~"}},
      {"decimal not null",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "261", "placeholder", std::to_string(16 * 256 + 255), "0", "0", "0",
         "0", "r"}},
       {"db", "o", "t", "c", "2", "decimal", "16", "18", "0", "10", "0", "~"}},
      {"money(8,2)",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "8", "x", std::to_string(8 * 256 + 2), "0", "0", "0", "0", "r"}},
       {"db", "o", "t", "c", "2", "money", "8", "10", "2", "10", "1", "~"}},
      {"datetime hour to second",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "10", "x", std::to_string(0x66a), "0", "0", "0", "0", "r"}},
       {"db", "o", "t", "c", "10", "datetime hour to second", "8", "6", "~", "~", "1", "~"}},
      {"datetime year to day",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "10", "x", std::to_string(0x804), "0", "0", "0", "0", "r"}},
       {"db", "o", "t", "c", "11", "datetime year to fraction(5)", "26", "16", "6", "~", "1", "~"}},
      {"varchar(200,10)",
       1003,
       false,
       {"TTTTSTIISSST",
        {"db", "o", "t", "c", "269", "x", std::to_string(10 * 256 + 200), "0", "0", "0", "0", "r"}},
       {"db", "o", "t", "c", "12", "varchar", "200", "200", "~", "~", "0", "~"}},
      {"char and owner quoted",
       1003,
       false,
       {"TTTTSTIISSST", {"(null)", "Smith", "t", "c", "0", "x", "30", "0", "0", "0", "0", "r"}},
       {"~", "'Smith'", "t", "c", "1", "char", "30", "30", "~", "~", "1", "~"}},
      {"special columns",
       1016,
       false,
       {"STSTIISS", {"2", "(null)", "2", "x", "4", "0", "0", "1"}},
       {"2", "~", "4", "integer", "10", "4", "0", "1"}},
      {"type information",
       1012,
       false,
       {"TSITTTSSSSSSTSS",
        {"char", "1", "-1", "'", "(null)", "(null)", "1", "-1", "3", "-1", "0", "-1", "(null)",
         "-1", "-1"}},
       {"char", "1", "~", "'", "~", "~", "1", "~", "3", "~", "0", "~", "~", "~", "~"}},
      {"statistics",
       1017,
       false,
       {"TTTSTTSSTTIIT",
        {"db", "o", "t", "-1", "(null)", "i", "3", "1", "c", "A", "-1", "7", "(null)"}},
       {"db", "o", "t", "~", "~", "i", "3", "1", "c", "A", "~", "7", "~"}},
      {"statistics collation N",
       1017,
       false,
       {"TTTSTTSSTTIIT", {"db", "o", "t", "0", "x", "i", "3", "1", "c", "NO", "5", "7", "f"}},
       {"db", "o", "t", "0", "x", "i", "3", "1", "c", "~", "5", "7", "f"}},
      {"statistics collation AB",
       1017,
       false,
       {"TTTSTTSSTTIIT", {"db", "o", "t", "0", "x", "i", "3", "1", "c", "AB", "5", "7", "f"}},
       {"db", "o", "t", "0", "x", "i", "3", "1", "c", "A", "5", "7", "f"}},
      {"primary keys ansi",
       1028,
       true,
       {"TTTTST", {"db", "SMITH", "t", "c", "-1", "(null)"}},
       {"db", "SMITH", "t", "c", "~", "~"}},
      {"primary keys ansi lower",
       1028,
       true,
       {"TTTTST", {"db", "Smith", "t", "c", "1", "pk"}},
       {"db", "'Smith'", "t", "c", "1", "pk"}},
      {"procedures",
       1030,
       false,
       {"TTTSSSTS", {"db", "o", "p", "-1", "0", "-1", "(null)", "1"}},
       {"db", "o", "p", "~", "0", "~", "~", "1"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Set before the rewrite of each case, since the owner quoting depends on it.
    QelIsAnsi = k.ansi ? 1 : 0;
    IfxStmtSlot stmt = MakeRow(k.origin, k.in);
    // Rewrites row slot 0 of the statement in place.
    IfxCatalogRow(stmt, 0);
    EXPECT_EQ(ValuesOf(stmt), k.out);
  }
  // Restored so tests that run later start from the non-ANSI setting.
  QelIsAnsi = 0;
}

TEST(IfxCatalogRows, OwnerNameQuoting) {
  // Traced rules: without ANSI, "Smith" is quoted while "smith" and an already quoted "'x'" stay
  // as they are. An indicator of -1 leaves the name untouched. With ANSI, "Smith" is quoted and
  // "SMITH" is not. "'Smith'" needs 7 bytes plus a NUL, so room 7 leaves the name bare and room 8
  // quotes it.
  struct Case {
    bool ansi;
    int16_t indicator;
    std::string name;
    size_t room;
    std::string normal;
  } normal[] = {
      {false, 0, "Smith", 40, "'Smith'"}, {false, 0, "smith", 40, "smith"},
      {false, 0, "'x'", 40, "'x'"},       {false, -1, "Smith", 40, "Smith"},
      {true, 0, "Smith", 40, "'Smith'"},  {true, 0, "SMITH", 40, "SMITH"},
      {false, 0, "Smith", 7, "Smith"}, // the quoted name would not fit
      {false, 0, "Smith", 8, "'Smith'"},
  };
  for (const Case &k : normal) {
    QelIsAnsi = k.ansi ? 1 : 0;
    // The buffer holds at least room bytes and the name with its NUL, zero-filled; QelNormal is
    // told room, not the vector's size.
    std::vector<char> buffer(std::max<size_t>(k.room, k.name.size() + 1), '\0');
    memcpy(buffer.data(), k.name.data(), k.name.size());
    QelNormal(k.indicator, buffer.data(), k.room);
    EXPECT_EQ(std::string(buffer.data()), k.normal) << k.name << " ansi " << k.ansi;
  }
  // The reverse step: quotes come off only where the inner name would be quoted again, so
  // "'Smith'" loses them without ANSI and "'smith'" loses them with ANSI. A lone quote, "''", and
  // an unquoted name come back unchanged.
  struct UnCase {
    bool ansi;
    std::string name, out;
  } un[] = {
      {false, "'Smith'", "Smith"}, {false, "'smith'", "'smith'"}, {false, "'", "'"},
      {false, "''", "''"},         {true, "'smith'", "smith"},    {true, "'SMITH'", "'SMITH'"},
      {false, "Smith", "Smith"},
  };
  for (const UnCase &k : un) {
    QelIsAnsi = k.ansi ? 1 : 0;
    std::string name = k.name;
    // Edits the string's own storage; the result is read up to its first NUL, so a shortened name
    // shows only its new length.
    QelUnNormal(name.data());
    EXPECT_EQ(std::string(name.c_str()), k.out) << k.name;
  }
  QelIsAnsi = 0;
}

// ---------------------------------------------------------------------------
// Parameter records cut short, in the test process.

class ParamRecordsTest : public ifxtest::IfxBackendTest {
protected:
  // Prepares statement 1 with two parameters on a table with an integer and a varchar column. Each
  // step's answer is taken with Next() before the next request, so the tests' own Next() calls see
  // only their own answers.
  void SetUp() override {
    IfxBackendTest::SetUp();
    MakeDatabase("stores");
    RunIn("stores", {"create table t (a integer, b varchar(20))"});
    ASSERT_EQ(Connect("stores").triple, kClear);
    QelReqAllocStmt(c_, 5);
    ASSERT_EQ(Next().triple, kClear);
    // A writable array that outlives SetUp, passed where the call takes a char pointer.
    static char text[] = "insert into t values (?, ?)";
    ASSERT_EQ(QelReqPrepare(c_, 1, text, QEL_REQ_PREPARE), 1);
    ASSERT_EQ(Next().triple, kClear);
  }
};

// One parameter record, big-endian: a 4-byte set number, 2-byte parameter number, 2-byte 1, 2-byte
// wire type, 2-byte SQL type, 4-byte 10, 2-byte 0 and 2-byte flag, which make a 20-byte header,
// followed by the raw value bytes.
std::string Record(int set, int param, int wire, int sqlType, int flag, const std::string &value) {
  std::string r;
  // High byte first: i2(7) appends 0x00 then 0x07, and i4 is two i2 calls, high half first.
  auto i2 = [&](int v) { r += static_cast<char>((v >> 8) & 255), r += static_cast<char>(v & 255); };
  auto i4 = [&](int v) {
    i2((v >> 16) & 0xffff);
    i2(v & 0xffff);
  };
  i4(set), i2(param), i2(1), i2(wire), i2(sqlType), i4(10), i2(0), i2(flag);
  r += value;
  return r;
}

TEST_F(ParamRecordsTest, CutAtEveryByteRefusedWhole) {
  // Two records for one set: 24 bytes for the integer 7 and 27 for the text "xyz" with its 4-byte
  // length, 51 bytes in all.
  const std::string body = Record(1, 1, QEL_W_INT4, 4, 1, std::string("\0\0\0\x07", 4)) +
                           Record(1, 2, QEL_W_CHAR, 12, 1, std::string("\0\0\0\x03xyz", 7));
  // Every prefix from 0 to 50 bytes must be refused as a whole, including the 24-byte cut that
  // ends exactly after the first record.
  for (size_t cut = 0; cut < body.size(); cut++) {
    SCOPED_TRACE(cut);
    std::string part = body.substr(0, cut);
    QelReqBindParam(c_, 1, 2, 1, part.data(), static_cast<int>(part.size()), QEL_REQ_BINDPARAM);
    ifxtest::IfxAnswer a = Next();
    EXPECT_EQ(a.code, 2013);
    EXPECT_EQ(a.triple, (QclTriple{3, 10, 0}));
  }
  // The full body, sent with the same arguments, must be taken and give a clear answer.
  std::string whole = body;
  EXPECT_EQ(
      QelReqBindParam(c_, 1, 2, 1, whole.data(), static_cast<int>(whole.size()), QEL_REQ_BINDPARAM),
      1);
  EXPECT_EQ(Next().triple, kClear);
}

TEST_F(ParamRecordsTest, RecordsOutOfBounds) {
  // Each record goes alone in a request and must be refused. The cases cover set 0 or past nsets,
  // parameter 0 or 3, a length of -1, a length of 9 with 2 bytes left, data flag 3, nsets of 0 or
  // 32768, and wire type 42 with no value.
  struct Case {
    const char *what;
    int nsets;
    std::string record;
  } cases[] = {
      {"set 0", 1, Record(0, 1, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"set beyond", 1, Record(2, 1, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"parameter 0", 1, Record(1, 0, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"parameter beyond", 1, Record(1, 3, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"negative length", 1, Record(1, 2, QEL_W_CHAR, 12, 1, std::string("\xff\xff\xff\xff", 4))},
      {"length past the end", 1, Record(1, 2, QEL_W_CHAR, 12, 1, std::string("\0\0\0\x09xy", 6))},
      {"data flag 3", 1, Record(1, 2, QEL_W_CHAR, 12, 3, std::string("\0\0\0\x01x", 5))},
      {"data flag 3 fixed", 1, Record(1, 1, QEL_W_INT4, 4, 3, std::string(4, '\0'))},
      {"sets 0", 0, Record(1, 1, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"sets 32768", 32768, Record(1, 1, QEL_W_INT4, 4, 1, std::string(4, '\0'))},
      {"unknown wire type", 1, Record(1, 1, 42, 4, 1, "")},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string r = k.record;
    // A refusal shows both as a 0 result here and as the {3, 10, 0} triple in the answer.
    EXPECT_EQ(
        QelReqBindParam(c_, 1, 1, k.nsets, r.data(), static_cast<int>(r.size()), QEL_REQ_BINDPARAM),
        0);
    ifxtest::IfxAnswer a = Next();
    EXPECT_EQ(a.triple, (QclTriple{3, 10, 0}));
  }
}

// ---------------------------------------------------------------------------
// A row block ends early when the client has sent data meanwhile.

class RowBlockTest : public ifxtest::IfxBackendTest {
protected:
  // Fills w with 100 rows, each an integer and 95 bytes of padding, about 100 bytes a row, and
  // runs the select directly so that statement 1 has rows to fetch.
  void SetUp() override {
    IfxBackendTest::SetUp();
    MakeDatabase("stores");
    std::vector<std::string> statements = {"create table w (n integer, pad char(95))"};
    for (int i = 0; i < 100; i++)
      statements.push_back("insert into w values (" + std::to_string(i) + ", '" +
                           std::string(95, 'p') + "')");
    RunIn("stores", statements);
    ASSERT_EQ(Connect("stores").triple, kClear);
    QelReqAllocStmt(c_, 5);
    ASSERT_EQ(Next().triple, kClear);
    static char text[] = "select n, pad from w";
    ASSERT_EQ(QelReqExecDirect(c_, 1, text, 0, 0, nullptr, 0, QEL_REQ_EXECDIRECT), 1);
    ASSERT_EQ(Next().triple, kClear);
  }
};

TEST_F(RowBlockTest, ClientDataEndsTheBlockAtTheFirstFullPacket) {
  // One byte is sent from the client end before the fetch, so the back end finds client data
  // waiting while it fills the block.
  ASSERT_EQ(write(pair_.client(), "x", 1), 1);
  QelReqFetchLine(c_, 1);
  ifxtest::IfxAnswer a = Next();
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.code, 2010);
  EXPECT_EQ(a.triple, kClear);
  EXPECT_EQ(a.body.Byte(), 0); // no packet follows
  EXPECT_EQ(a.body.Byte(), 1); // more rows may follow
  // The count is of values, two per row, so more than 2 means more than one row and fewer than 60
  // means fewer than 30 rows.
  const int values = a.body.Int4();
  EXPECT_GT(values, 2);
  EXPECT_LT(values, 2 * 30); // one packet of about 2 KB: fewer than 30 rows
  // No further answer may be waiting after the shortened block.
  EXPECT_TRUE(NothingMore());
}

TEST_F(RowBlockTest, WithoutClientDataTheBlockGoesOnInPackets) {
  // With no client data waiting, the first answer has code 2010 and each later one 2025. Each body
  // starts with a more-packets byte, then an end byte, then the value count, which is halved to
  // count rows. The loop stops at the first answer whose first byte is 0.
  QelReqFetchLine(c_, 1);
  int rows = 0;
  for (int packet = 0;; packet++) {
    ifxtest::IfxAnswer a = Next();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, packet == 0 ? 2010 : 2025);
    const int more = a.body.Byte();
    const int end = a.body.Byte();
    rows += a.body.Int4() / 2;
    if (more == 0) {
      EXPECT_EQ(end, 0); // 100 rows of about 100 bytes: all in one answer
      break;
    }
  }
  // All 100 rows must arrive across the packets.
  EXPECT_EQ(rows, 100);
}

} // namespace
