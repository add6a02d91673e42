// The types DESCRIBE gives result expressions (aliased ones, arithmetic,
// aggregates, CASE, number literals) with the values fetched for them,
// and the order of INTERVAL values.
#include "dialect_test.h"
#include "esqlint.h"

#include <string>
#include <vector>

TEST_F(DialectTest, DescribeGivesExpressionsTheEnginesResultTypes) {
  tables();
  run("create table m (k integer, s smallint, f float, p money(8,2), q decimal(6,3), "
      "g decimal(20))");
  run("insert into m values (1, 3, 2.5, 10.25, 1.125, 7)");
  run("insert into m values (2, 4, 0.5, 1.5, 2, 8)");
  const int Dec = SQLDECIMAL, Money = SQLMONEY, Floating = 16 * 256 + 255;
  const struct {
    const char *expr;
    const char *from; // "a", "m1" (rows k = 1), "a m" (both) or "m" (every row)
    int type, len;
    const char *value; // first row; nullptr: not checked
  } cases[] = {
      // An alias, with or without AS, keeps the expression's type.
      {"k+1 AS x", "a", SQLINT, 4, "2"},
      {"k+1 x", "a", SQLINT, 4, "2"},
      {"count(*) AS n", "a", SQLINT, 4, "1"},
      {"Length(name) len", "a", SQLINT, 4, "3"},
      {"d AS day", "a", SQLDATE, 4, "01/15/1996"},
      // Whole numbers stay whole; a quotient keeps its fraction.
      {"k * 3 - x", "a", SQLINT, 4, "2"},
      {"s + s", "m1", SQLINT, 4, "6"},
      {"-k", "a", SQLINT, 4, "-1"},
      {"k-1", "a", SQLINT, 4, "0"},
      {"a.k+m.s", "a m", SQLINT, 4, "4"},
      {"7/2", "a", Dec, Floating, "3.5"},
      {"k/1", "a", Dec, Floating, "1"},
      {"(k + 6) / 2", "a", Dec, Floating, "3.5"},
      // DECIMAL and MONEY: the scale of the operands.
      {"n + 1", "a", Dec, 13 * 256 + 2, "13.50"},
      {"n * 2", "a", Dec, 18 * 256 + 2, "25.00"},
      {"n - q", "a m", Dec, 10 * 256 + 3, "11.375"},
      {"p + k", "m1", Money, 13 * 256 + 2, "11.25"},
      {"p * 2", "m1", Money, 18 * 256 + 2, "20.50"},
      {"n / 2", "a", Dec, 32 * 256 + 26, "6.25000000000000000000000000"},
      {"(n + 1) * 2", "a", Dec, 23 * 256 + 2, "27.00"},
      {"g + 1", "m1", Dec, 20 * 256 + 255, "8"},
      // FLOAT with anything is FLOAT.
      {"f * k", "m1", SQLFLOAT, 8, "2.5"},
      {"n + f", "a m", SQLFLOAT, 8, "15.0"},
      {"1.5e1", "a", SQLFLOAT, 8, "15.0"},
      // Literals by their form.
      {"12", "a", SQLINT, 4, "12"},
      {"12.50", "a", Dec, 4 * 256 + 2, "12.50"},
      // DATE arithmetic.
      {"d + 1", "a", SQLDATE, 4, "01/16/1996"},
      {"d - 15", "a", SQLDATE, 4, "12/31/1995"},
      {"d - mdy(1,1,1996)", "a", SQLINT, 4, "14"},
      // Aggregates.
      {"sum(k)", "m", Dec, 32 * 256, "3"},
      {"sum(p)", "m", Money, 32 * 256 + 2, "11.75"},
      {"sum(q) total", "m", Dec, 32 * 256 + 3, "3.125"},
      {"sum(f)", "m", SQLFLOAT, 8, "3.0"},
      {"avg(k)", "m", Dec, Floating, "1.5"},
      {"avg(p)", "m", Dec, 32 * 256 + 255, "5.875"},
      {"min(p)", "m", Money, 8 * 256 + 2, "1.50"},
      {"max(s)", "m", SQLSMINT, 2, "4"},
      {"count(f)", "m", SQLINT, 4, "2"},
      // CASE: its first branch that has a type.
      {"CASE WHEN k = 1 THEN n ELSE 0 END", "a", Dec, 8 * 256 + 2, "12.50"},
      {"CASE k WHEN 2 THEN 'two' ELSE 'other' END AS c", "a", SQLCHAR, 3, "other"},
      {"CASE WHEN k > 5 THEN NULL ELSE k + 1 END", "a", SQLINT, 4, "2"},
  };
  for (const auto &c : cases) {
    std::string f = c.from;
    std::string from = f == "a"    ? "a WHERE k = 1"
                       : f == "m1" ? "m WHERE k = 1"
                       : f == "m"  ? "m"
                                   : "a, m WHERE a.k = 1 AND m.k = 1";
    std::string sql = std::string("SELECT ") + c.expr + " FROM " + from;
    esql::prepare("et", sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
    sqlda *da = nullptr;
    esql::describe("et", &da);
    ASSERT_TRUE(da && da->sqld == 1) << sql;
    EXPECT_EQ(da->sqlvar[0].sqltype, c.type) << c.expr;
    EXPECT_EQ(da->sqlvar[0].sqllen, c.len) << c.expr;
    if (c.value) {
      EXPECT_EQ(one(sql), c.value) << c.expr;
    }
  }
  esql::free("et");
}

TEST_F(DialectTest, ExpressionsOfAListAreTypedOneByOne) {
  tables();
  // Several items, aliases among them: each keeps its own type; a star
  // leaves the expressions to their names.
  esql::prepare("et", "SELECT k AS key, n * 2 AS twice, name, 7/2 half, Upper(name) u FROM a");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("et", &da);
  ASSERT_TRUE(da && da->sqld == 5);
  const int types[] = {SQLINT, SQLDECIMAL, SQLCHAR, SQLDECIMAL, SQLCHAR};
  for (int i = 0; i < 5; i++) EXPECT_EQ(da->sqlvar[i].sqltype & 15, types[i]) << i;
  EXPECT_EQ(rows("SELECT k AS key, n * 2 AS twice, name, 7/2 half, Upper(name) u FROM a WHERE "
                 "k = 2")[0],
            "2|-6.50|ABC|3.5|ABC");
  esql::prepare("et", "SELECT *, k + 1 AS nxt FROM b");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  esql::describe("et", &da);
  ASSERT_TRUE(da && da->sqld == 3);
  EXPECT_EQ(da->sqlvar[0].sqltype & 15, SQLINT);
  EXPECT_EQ(da->sqlvar[1].sqltype & 15, SQLVCHAR);
  esql::free("et");
}
