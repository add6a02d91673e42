// Expressions as the engine computes them: the table of signs, products,
// sums, CASE, CAST and aggregates shared by the three layers, over a
// one-row table; NOT over arithmetic in a condition.
#include "../common/expression_cases.h"
#include "dialect_test.h"

namespace {

TEST_F(DialectTest, SharedExpressionTableGivesEngineValues) {
  use("stores");
  run("create table one (k integer)");
  run("insert into one values (1)");
  for (const exprcases::Case &k : exprcases::kCases) {
    if (!k.informix) continue;
    std::string sql = std::string("select ") + k.expr + " from one";
    int code = 0;
    std::vector<std::string> r = rows(sql, &code);
    EXPECT_EQ(code, 0) << sql;
    EXPECT_EQ(r, std::vector<std::string>{k.informix}) << sql;
  }
}

TEST_F(DialectTest, NotAppliesToTheConditionOverASum) {
  tables();
  EXPECT_EQ(one("select count(*) from a where not ( x ) + 35 is not null"), "0");
  EXPECT_EQ(one("select count(*) from a where not - x * 2 < - 4"), "1");
}

TEST_F(DialectTest, CaseAndNullAreOperandsOfADivision) {
  tables();
  EXPECT_EQ(one("select 94 / case k when 1 then 2 else null end * 49 from a where k = 1"), "2303");
  EXPECT_EQ(one("select case k when 1 then 10 end / - 4 from a where k = 1"), "-2.5");
  EXPECT_EQ(one("select x / null from a where k = 1"), "NULL");
  int code = 0;
  rows("select 1 / case k when 1 then 0 end from a where k = 1", &code);
  EXPECT_EQ(code, -1202); // division by zero
}

} // namespace
