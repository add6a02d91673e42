// Expressions as the server computes them: the shared table of signs,
// products, sums, CASE, CAST and aggregates; DML through a view over one
// table; set operators the dialect does not have.
#include "../common/expression_cases.h"
#include "fixture.h"

#include <algorithm>

using namespace ctfix;

namespace {

using Rows = std::vector<std::string>;

// The server message a failed batch raised; nullptr when none.
const Message *serverFailure() {
  auto m =
      std::find_if(Messages().begin(), Messages().end(), [](const Message &x) { return x.server; });
  return m == Messages().end() ? nullptr : &*m;
}

TEST(CtlibExpressions, ValuesOfTheSharedTable) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const exprcases::Case &k : exprcases::kCases) {
    if (!k.sybase) continue;
    std::string sql = std::string("select ") + k.expr;
    SCOPED_TRACE(sql);
    Messages().clear();
    Rows rows;
    std::vector<CS_INT> types = s.run(sql, &rows);
    const Message *m = serverFailure();
    EXPECT_EQ(m, nullptr) << m->text;
    EXPECT_EQ(rows, Rows{k.sybase});
  }
}

TEST(CtlibExpressions, DeleteAndUpdateThroughAViewOfOneTable) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use test");
  auto ok = [&](const std::string &sql) {
    SCOPED_TRACE(sql);
    Messages().clear();
    std::vector<CS_INT> types = s.run(sql);
    const Message *m = serverFailure();
    EXPECT_EQ(m, nullptr) << m->text;
  };
  auto rows = [&](const std::string &sql) {
    Rows r;
    s.run(sql, &r);
    return r;
  };
  ok("create table vt(a int, b int, c varchar(10))");
  ok("insert into vt values(1, 2, 'one')\ninsert into vt values(2, 4, 'two')\n"
     "insert into vt values(3, 6, 'three')");
  ok("create view v1 as select a, b from vt where a > 1");
  ok("create view v2 (x, y) as select a, b * 2 from vt");
  ok("create view v3 as select a as k, c from vt v where v.a < 3");
  // The view's own condition bounds what a write reaches.
  ok("delete from v1 where b = 2");
  EXPECT_EQ(rows("select a from vt order by a"), (Rows{"1", "2", "3"}));
  ok("update v2 set x = x + 10 where y = 8");
  EXPECT_EQ(rows("select a from vt order by a"), (Rows{"1", "3", "12"}));
  // Names of the view, qualified or not; "+" joins the view's strings.
  ok("update v3 set v3.c = c + '!' where v3.k = 1");
  ok("update v3 set c = 'none' where k = 12");
  EXPECT_EQ(rows("select c from vt order by a"), (Rows{"one!", "three", "two"}));
  ok("delete v1 where a = 12");
  EXPECT_EQ(rows("select a from vt order by a"), (Rows{"1", "3"}));
  ok("delete from v1");
  EXPECT_EQ(rows("select a from vt order by a"), (Rows{"1"}));
  // A column the view computes is not written.
  Messages().clear();
  std::vector<CS_INT> types = s.run("update v2 set y = 1");
  EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
  EXPECT_EQ(rows("select b from vt"), (Rows{"2"}));
  // Malformed writes fail as written.
  for (const char *bad : {"update v1 set b = where a = 3", "update v1 set",
                          "update v1 set b =", "delete v1 from", "update v1 set nosuch = 1"}) {
    SCOPED_TRACE(bad);
    types = s.run(bad);
    EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
  }
  EXPECT_EQ(rows("select a, b from vt"), (Rows{"1|2"}));
}

TEST(CtlibExpressions, SetOperatorsTheServerLacksAreRefusedInItsWords) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  const std::pair<const char *, const char *> cases[] = {
      {"select id from customers EXCEPT select id from customers where id = 2",
       "Incorrect syntax near 'EXCEPT'."},
      {"select id from customers intersect select id from customers where id = 2",
       "Incorrect syntax near 'intersect'."},
      // SQLite's own parser texts read as the server's too.
      {"select 1 +", "Incorrect syntax near '+'."},
      {"select id from customers where", "Incorrect syntax near 'where'."},
      {"select id id2 id3 from customers", "Incorrect syntax near 'id3'."},
  };
  for (const auto &[sql, text] : cases) {
    SCOPED_TRACE(sql);
    Messages().clear();
    Rows rows;
    std::vector<CS_INT> types = s.run(sql, &rows);
    EXPECT_TRUE(rows.empty());
    const Message *m = serverFailure();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->number, 102);
    EXPECT_EQ(m->text, text);
  }
}

} // namespace
