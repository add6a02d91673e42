// A sub-query where one value stands gives that value, NULL for no row,
// and -284 for more than one row, as the engine does.
#include "dialect_test.h"

namespace {

TEST_F(DialectTest, ASingleRowSubqueryGivesOneRowOrFails) {
  tables();
  struct Case {
    const char *sql;
    int code;
    std::vector<std::string> rows;
  } cases[] = {
      {"select (select name from a where k > 1) from b", -284, {}},
      {"select k from a where x = (select k from a where k > 0)", -284, {}},
      {"select (select name from a where k = 2) from b", 0, {"ABC"}},
      {"select (select name from a where k = 7) from b", 0, {"NULL"}},
      {"select k, (select v from b where b.k = a.k) from a order by k",
       0,
       {"1|one", "2|NULL", "3|NULL"}},
      {"select k from a where k in (select k from a where k > 1) order by k", 0, {"2", "3"}},
      {"select count(*) from a where exists (select k from a)", 0, {"3"}},
      {"update b set v = (select name from a) where k = 1", -284, {}},
      {"delete from b where k = (select k from a)", -284, {}},
      {"select count(*) from b where v = 'one'", 0, {"1"}},
  };
  for (const Case &k : cases) {
    // A case is run as a query only when its text starts with lowercase "select". Others go
    // through code().
    const bool query = std::string(k.sql).rfind("select", 0) == 0;
    int got = 0;
    std::vector<std::string> r = query ? rows(k.sql, &got) : std::vector<std::string>{};
    if (!query) got = code(k.sql);
    EXPECT_EQ(got, k.code) << k.sql;
    // Rows are compared only for queries that succeed.
    if (query && !k.code) {
      EXPECT_EQ(r, k.rows) << k.sql;
    }
  }
  char text[200] = {};
  // rgetmsg gives the -284 text, which ends in a newline.
  ASSERT_EQ(rgetmsg(-284, text, sizeof text), 0);
  EXPECT_STREQ(text, "A subquery has returned not exactly one row.\n");
}

} // namespace
