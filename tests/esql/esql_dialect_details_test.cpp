// Dialect details: LIKE's default escape character, the types DESCRIBE
// gives the dialect's functions, and DATE, DATETIME and INTERVAL host
// values in arithmetic and comparisons.
#include "dialect_test.h"
#include "esqlint.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Joins the fetched rows with commas, in the order they come; no rows give the empty string, which
// is how a case that matches nothing is written.
std::string joined(const std::vector<std::string> &r) {
  std::string out;
  for (const std::string &s : r) out += (out.empty() ? "" : ",") + s;
  return out;
}

} // namespace

TEST_F(DialectTest, LikeTakesTheBackslashAsEscapeUnlessAnotherIsNamed) {
  use("stores");
  run("CREATE TABLE l (k integer, s varchar(20))");
  // The values get keys 1 to 5 in this order, so 1 is a_c, 2 abc, 3 50%, 4 the text holding a
  // backslash and 5 ABC; no case matches key 5, so LIKE keeps case.
  const char *values[] = {"'a_c'", "'abc'", "'50%'", R"('back\slash')", "'ABC'"};
  for (int i = 0; i < 5; i++)
    run(("INSERT INTO l VALUES (" + std::to_string(i + 1) + ", " + values[i] + ")").c_str());
  // The backslash escapes the next character, so '%\\%' finds the stored backslash of key 4, while
  // 'back\slash' stands for the plain letters backslash and finds nothing; with ESCAPE '!' the
  // backslash is an ordinary character again.
  const struct {
    const char *where;
    const char *keys;
  } cases[] = {
      {R"(s LIKE 'a\_c')", "1"},
      {R"(s LIKE 'a_c')", "1,2"},
      {R"(s NOT LIKE 'a\_c')", "2,3,4,5"},
      {R"(s LIKE '%\%')", "3"},
      {R"(s LIKE '%\\%')", "4"},
      {R"(s LIKE 'back\slash')", ""},
      {R"(s LIKE 'a\bc')", "2"},
      // Another escape character makes the backslash a plain one.
      {R"(s LIKE 'back\%' ESCAPE '!')", "4"},
      {R"(s LIKE 'a!_c' ESCAPE '!')", "1"},
      {R"(s LIKE 'a\_c' Escape "\")", "1"},
  };
  // Each case's keys are fetched in key order and joined, so the expected string must list them
  // ascending.
  for (const auto &c : cases)
    EXPECT_EQ(joined(rows(std::string("SELECT k FROM l WHERE ") + c.where + " ORDER BY k")), c.keys)
        << c.where;
  // A pattern from a host variable follows the same rule.
  char pattern[] = R"(a\_c)";
  int32_t k = 0;
  // The length given is the array's size, the terminating NUL included.
  sqlvar_struct in{CSTRINGTYPE, static_cast<int16_t>(sizeof pattern), pattern, nullptr, nullptr};
  sqlda using_{1, &in};
  esql::prepare("lq", "SELECT k FROM l WHERE s LIKE ?");
  esql::declare("lc", "lq");
  // The pattern is bound when the cursor opens; the first fetch must give key 1 and the second
  // code 100, so abc (key 2) is not matched and the backslash escaped the underscore here as well.
  esql::open("lc", &using_);
  sqlvar_struct out{CINTTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr};
  esql::fetch_into("lc", &out, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(k, 1);
  esql::fetch_into("lc", &out, 1);
  EXPECT_EQ(sqlca.sqlcode, 100);
  esql::close("lc");
}

TEST_F(DialectTest, DescribeGivesTheDialectsFunctionsTheirTypes) {
  tables();
  const int Dec = SQLDECIMAL;
  // The type and length are compared exactly; for DECIMAL the length is a number times 256 plus
  // the digits after the point, so Round(n, 1) is 8 * 256 + 1 and fetches 12.5.
  const struct {
    const char *expr;
    int type, len;
    const char *value; // row k = 1, nullptr: not checked
  } cases[] = {
      {"To_Char(d,'DAY')", SQLVCHAR, 9, "MONDAY"},
      {"To_Char(d,'MM/DD/YYYY')", SQLVCHAR, 10, "01/15/1996"},
      {"To_Char(k)", SQLVCHAR, 255, "1"},
      {"Nvl(name,'x')", SQLCHAR, 10, "abc"},
      {"Nvl(n, 0)", Dec, 8 * 256 + 2, "12.50"},
      {"Nvl(NULL, k)", SQLINT, 4, "1"},
      {"LogN(x)", SQLFLOAT, 8, "0.0"},
      {"Sqrt(x)", SQLFLOAT, 8, nullptr},
      {"acos(-1)", SQLFLOAT, 8, nullptr},
      {"Pow(x,2)", SQLFLOAT, 8, nullptr},
      {"Length(name)", SQLINT, 4, "3"},
      {"Instr(name,'b',1)", SQLINT, 4, "2"},
      {"Ascii(name)", SQLINT, 4, "97"},
      {"Mod(x,3)", SQLINT, 4, "1"},
      {"mdy(1,15,1996)", SQLDATE, 4, "01/15/1996"},
      {"Today", SQLDATE, 4, nullptr},
      {"Current HOUR to SECOND", SQLDTIME, 0x66a, nullptr},
      {"Extend(ts, YEAR to DAY)", SQLDTIME, 0x804, "1996-01-15"},
      {"Round(n, 1)", Dec, 8 * 256 + 1, "12.5"},
      {"Trunc(n)", Dec, 8 * 256, "12"},
      {"Round(x, 0)", SQLINT, 4, "1"},
      {"Round(1.25, 1)", Dec, 3 * 256 + 1, "1.3"},
      {"Ceil(n)", Dec, 8 * 256, "13"},
      {"Floor(x)", SQLINT, 4, "1"},
      {"Abs(n)", Dec, 8 * 256 + 2, "12.50"},
      {"Upper(name)", SQLCHAR, 10, "ABC"},
      {"Substr(name,1,2)", SQLCHAR, 2, "ab"},
      {"Rpad(' ',5,' ')", SQLCHAR, 5, nullptr},
      {"Chr(65)", SQLCHAR, 1, "A"},
      {"(name||'xy')", SQLVCHAR, 12, "abc       xy"},
      {"Day(d)", SQLSMINT, 2, "15"},
      {"WeekDay(d)", SQLSMINT, 2, "1"},
      {"To_Number('12.5')", Dec, 32 * 256 + 255, "12.5"},
      {"To_Date('01/15/1996','MM/DD/YYYY')", SQLDATE, 4, "01/15/1996"},
      {"To_Date('1996-01-15 10:20:30','YYYY-MM-DD HH24:MI:SS')", SQLDTIME, 0xe0a,
       "1996-01-15 10:20:30"},
      {"max(d)", SQLDATE, 4, "01/15/1996"},
      {"count(*)", SQLINT, 4, "1"},
  };
  // Each expression is prepared alone over row k = 1; DESCRIBE must give one column, and the
  // value, when one is given, is fetched by running the same text.
  for (const auto &c : cases) {
    std::string sql = std::string("SELECT ") + c.expr + " FROM a WHERE k = 1";
    esql::prepare("ft", sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
    sqlda *da = nullptr;
    esql::describe("ft", &da);
    ASSERT_TRUE(da && da->sqld == 1) << sql;
    EXPECT_EQ(da->sqlvar[0].sqltype, c.type) << c.expr;
    EXPECT_EQ(da->sqlvar[0].sqllen, c.len) << c.expr;
    if (c.value) {
      EXPECT_EQ(one(sql), c.value) << c.expr;
    }
  }
  // User: a character type that holds the login.
  esql::prepare("ft", "SELECT User FROM a WHERE k = 1");
  sqlda *da = nullptr;
  esql::describe("ft", &da);
  ASSERT_TRUE(da && da->sqld == 1);
  EXPECT_EQ(da->sqlvar[0].sqltype, SQLCHAR);
  EXPECT_GE(da->sqlvar[0].sqllen, 8);
  EXPECT_GE(static_cast<size_t>(da->sqlvar[0].sqllen),
            one("SELECT User FROM a WHERE k = 1").size());
  // Each prepare above reused the name ft, so one free releases it.
  esql::free("ft");
}

namespace {

// A host variable of a parameter.
struct Host {
  int16_t type;
  // The bytes a parameter's sqlvar points at; type says how the engine reads them.
  std::vector<char> data;
  // The indicator the sqlvar points at; -1 marks a NULL value.
  int16_t ind = 0;
};
// The qualifier is set before dtcvasc, which reads the text by its fields; a refused text fails
// the test but a host value is still returned.
Host dtHost(const char *text, int16_t qual) {
  dtime_t d{};
  d.dt_qual = qual;
  EXPECT_EQ(dtcvasc(text, &d), 0) << text;
  Host h{CDTIMETYPE, std::vector<char>(sizeof d)};
  std::memcpy(h.data.data(), &d, sizeof d);
  return h;
}
// Builds an INTERVAL of the given qualifier from the text; as with dtHost a refused text is only
// reported.
Host ivHost(const char *text, int16_t qual) {
  intrvl_t v{};
  EXPECT_TRUE(esql::invFromText(text, qual, &v)) << text;
  Host h{CINVTYPE, std::vector<char>(sizeof v)};
  std::memcpy(h.data.data(), &v, sizeof v);
  return h;
}
// With CDATETYPE the integer is taken as a day number, as rmdyjul gives it below.
Host intHost(int32_t v, int16_t type = CINTTYPE) {
  Host h{type, std::vector<char>(sizeof v)};
  std::memcpy(h.data.data(), &v, sizeof v);
  return h;
}
// The copy keeps the terminating NUL.
Host textHost(const char *s) { return {CSTRINGTYPE, std::vector<char>(s, s + std::strlen(s) + 1)}; }
// The zeroed bytes only give the sqlvar room; the indicator -1 makes the value NULL.
Host nullHost(int16_t type) { return {type, std::vector<char>(24), -1}; }

class HostValues : public DialectTest {
protected:
  // The rows of a statement run with host variables; its failure's code
  // in code (else a test failure).
  std::vector<std::string> query(const std::string &sql, std::vector<Host> params,
                                 int *code = nullptr) {
    // The sqlvars point into the Host copies held by params, which is not resized afterwards, so
    // the pointers stay valid through open.
    std::vector<sqlvar_struct> in;
    for (Host &h : params)
      in.push_back({h.type, static_cast<int16_t>(h.data.size()), h.data.data(), &h.ind, nullptr});
    sqlda using_{static_cast<int16_t>(in.size()), in.data()};
    std::vector<std::string> out;
    if (code) *code = 0;
    esql::prepare("hq", sql);
    esql::declare("hc", "hq");
    esql::open("hc", &using_);
    // Only the first column of each row is fetched, as text, into this buffer.
    char buf[64];
    int16_t ind = 0;
    sqlvar_struct var{CSTRINGTYPE, sizeof buf, buf, &ind, nullptr};
    // A non-zero code left by open stops the loop before any fetch; the guard caps a result at 100
    // rows.
    for (int guard = 0; sqlca.sqlcode == 0 && guard < 100; guard++) {
      esql::fetch_into("hc", &var, 1);
      if (sqlca.sqlcode == 0) out.push_back(ind < 0 ? "NULL" : buf);
    }
    // Code 100 after fetching is the normal end of rows and counts as success.
    int last = sqlca.sqlcode;
    if (code)
      *code = last == 100 ? 0 : last;
    else if (last != 100)
      ADD_FAILURE() << sql << ": " << last << " " << sqlca.sqlerrm;
    // The cursor and the statement are freed so the next call can use hc and hq again.
    esql::close("hc");
    esql::free("hc");
    esql::free("hq");
    return out;
  }
};

// The first argument counts the fields' digits, 4 for the year, 2 for each other field and 5 for
// F5: YEAR to SECOND is 14, YEAR to F5 is 19, YEAR to DAY is 8, HOUR to SECOND is 6.
constexpr int16_t YearToSecond = TU_DTENCODE(14, TU_YEAR, TU_SECOND);
constexpr int16_t YearToF5 = TU_DTENCODE(19, TU_YEAR, TU_F5);
constexpr int16_t YearToDay = TU_DTENCODE(8, TU_YEAR, TU_DAY);
constexpr int16_t HourToSecond = TU_DTENCODE(6, TU_HOUR, TU_SECOND);

} // namespace

TEST_F(HostValues, DatesAndTimesOfHostVariablesAsOfLiterals) {
  tables();
  int32_t dec31 = 0;
  int16_t mdy[3] = {12, 31, 1999};
  // rmdyjul turns month, day and year into the day number that CDATETYPE hosts carry.
  ASSERT_EQ(rmdyjul(mdy, &dec31), 0);
  int32_t jan5 = 0;
  int16_t mdy5[3] = {1, 5, 1996};
  ASSERT_EQ(rmdyjul(mdy5, &jan5), 0);
  const struct {
    const char *sql;
    // Bound in order, one to each ?.
    std::vector<Host> params;
    // Row 1's ts is 1996-01-15 10:20:30.12345, so an INTERVAL '1 02' DAY TO HOUR added gives
    // 1996-01-16 12:20:30.12345; a NULL host compared finds no row, written as "".
    const char *rows; // joined by ','
  } cases[] = {
      // Comparisons: the value in the column's own qualifier.
      {"SELECT k FROM a WHERE ts > ? ORDER BY k",
       {dtHost("1999-01-01 00:00:00", YearToSecond)},
       "2,3"},
      {"SELECT k FROM a WHERE t > ?", {dtHost("12:00:00", HourToSecond)}, "2"},
      {"SELECT k FROM a WHERE ? < a.t", {dtHost("2020-05-05 12:00:00.00000", YearToF5)}, "2"},
      {"SELECT x.k FROM a x WHERE x.t >= ? AND x.ts + ? > ts",
       {dtHost("23:59:59", HourToSecond), ivHost("1", TU_DTENCODE(2, TU_DAY, TU_DAY))},
       "2"},
      {"SELECT k FROM a WHERE ts BETWEEN ? AND ?",
       {dtHost("1996-01-01", YearToDay), dtHost("1999-12-31", YearToDay)},
       "1"},
      {"SELECT k FROM a WHERE ts > ?", {nullHost(CDTIMETYPE)}, ""},
      {"SELECT k FROM a WHERE ts < ? + INTERVAL(1) DAY TO DAY",
       {dtHost("1996-01-14 12:00:00", YearToSecond)},
       "1"},
      {"SELECT k FROM a WHERE d = ?", {intHost(dec31, CDATETYPE)}, "2"},
      {"SELECT k FROM a WHERE d = ?", {textHost("02/29/2000")}, "3"},
      {"SELECT k FROM a WHERE d = ?", {dtHost("1996-01-15 10:20:30", YearToSecond)}, "1"},
      // Arithmetic: an INTERVAL (or days) added to a DATETIME or DATE, a
      // DATETIME beside an INTERVAL or another DATETIME it is subtracted
      // from (or subtracts), a DATE or days from a DATE.
      {"SELECT ts + ? FROM a WHERE k = 1",
       {ivHost("1 02", TU_DTENCODE(4, TU_DAY, TU_HOUR))},
       "1996-01-16 12:20:30.12345"},
      {"SELECT ts + ? FROM a WHERE k = 1",
       {ivHost("-10:20", TU_DTENCODE(4, TU_HOUR, TU_MINUTE))},
       "1996-01-15 00:00:30.12345"},
      {"SELECT ts - ? FROM a WHERE k = 2",
       {dtHost("1999-12-31 23:00:00", YearToSecond)},
       "0 00:59:59.00000"},
      {"SELECT t + ? FROM a WHERE k = 1",
       {ivHost("10:20", TU_DTENCODE(4, TU_MINUTE, TU_SECOND))},
       "10:30:50"},
      {"SELECT ts + ? FROM a WHERE k = 1", {nullHost(CINVTYPE)}, "NULL"},
      {"SELECT ? - INTERVAL(1) DAY TO DAY FROM a WHERE k = 1",
       {dtHost("2000-03-01 10:00:00", YearToSecond)},
       "2000-02-29 10:00:00.00000"},
      {"SELECT INTERVAL(2) HOUR TO HOUR + ? FROM a WHERE k = 1",
       {dtHost("2000-03-01 23:00:00", YearToSecond)},
       "2000-03-02 01:00:00.00000"},
      {"SELECT ? - ts FROM a WHERE k = 2",
       {dtHost("2000-01-01 00:00:00", YearToSecond)},
       "0 00:00:01.00000"},
      {"SELECT d + ? FROM a WHERE k = 1", {intHost(10)}, "01/25/1996"},
      {"SELECT d + ? FROM a WHERE k = 1",
       {ivHost("1-02", TU_DTENCODE(4, TU_YEAR, TU_MONTH))},
       "03/15/1997"},
      {"SELECT d - ? FROM a WHERE k = 1", {intHost(jan5, CDATETYPE)}, "10"},
      // DATE(): of a DATETIME, a date text, a day number.
      {"SELECT DATE(?) FROM a WHERE k = 1",
       {dtHost("1996-02-29 10:00:00.00000", YearToF5)},
       "02/29/1996"},
      {"SELECT DATE(?) FROM a WHERE k = 1", {textHost("03/01/1996")}, "03/01/1996"},
      {"SELECT DATE(?) FROM a WHERE k = 1", {intHost(dec31, CDATETYPE)}, "12/31/1999"},
      {"SELECT DATE(ts) FROM a WHERE k = 2", {}, "12/31/1999"},
  };
  // No code pointer is passed, so any failure of a case fails the test.
  for (const auto &c : cases) {
    std::vector<std::string> r = query(c.sql, c.params);
    std::string got;
    for (const std::string &s : r) got += (got.empty() ? "" : ",") + s;
    EXPECT_EQ(got, c.rows) << c.sql;
  }
  // The types DESCRIBE gives them.
  const struct {
    const char *sql;
    int type, len;
  } types[] = {
      {"SELECT ts + ? FROM a", SQLDTIME, YearToF5},
      {"SELECT t + ? FROM a", SQLDTIME, HourToSecond},
      {"SELECT ts - ? FROM a", SQLINTERVAL, TU_DTENCODE(20, TU_DAY, TU_F5)},
      {"SELECT ? - INTERVAL(1) DAY TO DAY FROM a", SQLDTIME, YearToF5},
      {"SELECT d + ? FROM a", SQLDATE, 4},
      {"SELECT DATE(?) FROM a", SQLDATE, 4},
  };
  // DESCRIBE runs with no host value bound, yet a DATETIME sum takes the column's qualifier, e.g.
  // ts + ? gives YearToF5.
  for (const auto &c : types) {
    esql::prepare("ht", c.sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << c.sql;
    sqlda *da = nullptr;
    esql::describe("ht", &da);
    ASSERT_TRUE(da && da->sqld == 1) << c.sql;
    EXPECT_EQ(da->sqlvar[0].sqltype, c.type) << c.sql;
    EXPECT_EQ(da->sqlvar[0].sqllen, c.len) << c.sql;
  }
  esql::free("ht");
  // Written through a comparison-shaped SET, and refused when no date.
  query("UPDATE a SET t = ? WHERE k = 3", {dtHost("2001-02-03 04:05:06", YearToSecond)});
  EXPECT_EQ(one("SELECT t FROM a WHERE k = 3"), "04:05:06");
  int rc = 0;
  // With a code pointer, the refusal of month 13 comes back as -1205 instead of a test failure.
  query("SELECT k FROM a WHERE d = ?", {textHost("13/01/1996")}, &rc);
  EXPECT_EQ(rc, -1205);
}
