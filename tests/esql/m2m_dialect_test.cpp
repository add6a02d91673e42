// Dialect details: LIKE's default escape character, the types DESCRIBE
// gives the dialect's functions, and DATE, DATETIME and INTERVAL host
// values in arithmetic and comparisons.
#include "dialect_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Joins a result's rows with commas, so {"1","2"} gives "1,2" and no rows gives "", which lets
// each case state its matching keys as one string.
std::string joined(const std::vector<std::string> &r) {
  std::string out;
  for (const std::string &s : r) out += (out.empty() ? "" : ",") + s;
  return out;
}

} // namespace

TEST_F(DialectTest, LikeTakesTheBackslashAsEscapeUnlessAnotherIsNamed) {
  use("stores");
  run("CREATE TABLE l (k integer, s varchar(20))");
  // The keys are given in this order, so 'a_c' is 1, 'abc' 2, '50%' 3, the one with a backslash 4
  // and 'ABC' 5; the expected keys below refer to these.
  const char *values[] = {"'a_c'", "'abc'", "'50%'", R"('back\slash')", "'ABC'"};
  for (int i = 0; i < 5; i++)
    run(("INSERT INTO l VALUES (" + std::to_string(i + 1) + ", " + values[i] + ")").c_str());
  // where is a condition on s, and keys are the matching k's in ascending order, with "" meaning
  // no row matches; 'a\bc' expecting 2 shows that an escaped plain letter stands for itself.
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
  // Each case runs through rows() with ORDER BY k, so the joined keys come out in a fixed order
  // that can be compared as text.
  for (const auto &c : cases)
    EXPECT_EQ(joined(rows(std::string("SELECT k FROM l WHERE ") + c.where + " ORDER BY k")), c.keys)
        << c.where;
  // A pattern from a host variable follows the same rule.
  char pattern[] = R"(a\_c)";
  // sizeof pattern is 5 (four characters and the terminating NUL), and that is the length the
  // bound input value gets.
  int32_t k = 0;
  sqlvar_struct in{CSTRINGTYPE, static_cast<int16_t>(sizeof pattern), pattern, nullptr, nullptr};
  // One input value, bound to the statement's single '?' when the cursor opens.
  sqlda using_{1, &in};
  esql::prepare("lq", "SELECT k FROM l WHERE s LIKE ?");
  esql::declare("lc", "lq");
  esql::open("lc", &using_);
  sqlvar_struct out{CINTTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr};
  // The first fetch must give row 1 only; the second must end with sqlcode 100 (no more rows),
  // which proves that 'abc' did not match.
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
  // len is the sqllen DESCRIBE must report. For decimals, precision*256+scale, so Nvl(n, 0) is
  // 8*256+2, precision 8 and scale 2, which matches its value "12.50".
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
      {"(name||'xy')", SQLVCHAR, 12, "abcxy"},
      {"Day(d)", SQLSMINT, 2, "15"},
      {"WeekDay(d)", SQLSMINT, 2, "1"},
      {"To_Number('12.5')", Dec, 32 * 256 + 255, "12.5"},
      {"To_Date('01/15/1996','MM/DD/YYYY')", SQLDATE, 4, "01/15/1996"},
      {"To_Date('1996-01-15 10:20:30','YYYY-MM-DD HH24:MI:SS')", SQLDTIME, 0xe0a,
       "1996-01-15 10:20:30"},
      {"max(d)", SQLDATE, 4, "01/15/1996"},
      {"count(*)", SQLINT, 4, "1"},
  };
  // Every case reuses the statement name "ft". ASSERT ends the test at a failed prepare or at a
  // describe that does not give exactly one column.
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
  esql::free("ft");
}
