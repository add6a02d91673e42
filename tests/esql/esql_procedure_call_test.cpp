// A stored procedure that returns one value may be called in an
// expression: its body runs with the arguments of each call, and its
// RETURN value is the call's; one that returns more or fewer values, or
// none that exists, is refused when the statement is prepared.
#include "dialect_test.h"

#include <string>

namespace {

TEST_F(DialectTest, ProceduresReturningOneValueServeInExpressions) {
  use("stores");
  run("create table one (k integer)");
  run("insert into one values (1)");
  run("create table t (x integer, s varchar(10))");
  run("insert into t values (1, 'a')");
  run("insert into t values (2, 'bb')");
  run("create table log (n integer)");
  run("create procedure plus(n integer) returning integer; return n + 1; end procedure");
  run("create procedure tag(s varchar(10), n integer) returning varchar(20); "
      "return s || '-' || n; end procedure");
  run("create procedure noted(n integer) returning integer; insert into log values (n); "
      "return n * 10; end procedure");
  run("create procedure seven() returning integer; return 7; end procedure");
  run("create procedure twice(n integer) returning integer, integer; return n, n * 2; "
      "end procedure");
  run("create procedure quiet(n integer) insert into log values (n); end procedure");
  // Procedures that call procedures, and one that calls itself without end.
  run("create procedure outer2(n integer) returning integer; insert into log values (plus(n)); "
      "return plus(n) * 2; end procedure");
  run("create procedure again(n integer) returning integer; return again(n) + 1; end procedure");
  const struct {
    const char *sql;
    int code;
    const char *rows; // joined by ','
  } cases[] = {
      {"select plus(x) from t order by 1", 0, "2,3"},
      {"select PLUS(x) * 2 + 1 from t order by 1", 0, "5,7"},
      {"select plus(plus(x)) from t where plus(x) = 3", 0, "4"},
      {"select tag(s, x), plus(x) from t order by 1", 0, "a-1|2,bb-2|3"},
      {"select seven() from informix.systables where tabid = 1", 0, "7"},
      {"select plus(seven()) from one", 0, "8"},
      {"select x from t where x < plus(2) and s in (select s from t where plus(x) > 2)", 0, "2"},
      {"select count(*) from t where tag(s, x) = 'bb-2'", 0, "1"},
      {"select plus(null) from one", 0, "NULL"},
      {"select noted(x) from t order by 1", 0, "10,20"},
      {"select outer2(x) from t where x = 1", 0, "4"},
      {"execute procedure outer2(2)", 0, "6"},
      {"select again(x) from t", -201, ""},
      {"select twice(x) from t", -684, ""},
      {"select quiet(x) from t", -685, ""},
      {"select nosuch(x) from t", -674, ""},
      {"select plus(x, 1) from t", -674, ""},
  };
  for (const auto &c : cases) {
    int code = 0;
    std::string got;
    for (const std::string &r : rows(c.sql, &code)) got += (got.empty() ? "" : ",") + r;
    EXPECT_EQ(code, c.code) << c.sql << ": " << sqlca.sqlerrm;
    EXPECT_EQ(got, c.rows) << c.sql;
  }
  // The body ran once for each call.
  EXPECT_EQ(one("select count(*), sum(n) from log"), "4|8");
  // The call is an expression of its RETURNING type.
  esql::prepare("h", "select tag(s, x), plus(x) from t");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("h", &da);
  ASSERT_NE(da, nullptr);
  ASSERT_EQ(da->sqld, 2);
  EXPECT_EQ(std::string(da->sqlvar[0].sqlname), "(expression)");
  EXPECT_EQ(da->sqlvar[0].sqltype & 0xff, SQLVCHAR);
  EXPECT_EQ(da->sqlvar[1].sqltype & 0xff, SQLINT);
  esql::free("h");
}

} // namespace
