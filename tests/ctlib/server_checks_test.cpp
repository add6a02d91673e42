// Checks the server makes that SQLite alone would not: a single-row
// sub-query that gives several rows is Msg 512, and a unique key is checked
// when an update ends, in batches and procedures alike.
#include "fixture.h"

#include <algorithm>

using namespace ctfix;

namespace {

// One batch for expectCases, with the rows and the server message it must leave behind.
struct CheckCase {
  const char *batch;
  std::vector<std::string> rows; // of its row results, or of the check query
  int message;                   // the server message it raises, 0 for none
};

// Runs each case's batch (after reset), then check when given: the rows
// and the message it raised.
void expectCases(Session &s, const std::string &reset, const char *check,
                 const std::vector<CheckCase> &cases) {
  for (const CheckCase &k : cases) {
    SCOPED_TRACE(k.batch);
    // The reset runs before the message list is cleared, so its messages never count against the
    // case.
    if (!reset.empty()) s.run(reset);
    Messages().clear();
    std::vector<std::string> rows;
    // With a check query, the batch's own rows are discarded and rows is filled by the check
    // instead; without one, the batch's rows are compared.
    s.run(k.batch, check ? nullptr : &rows);
    int raised = 0;
    // Only server messages above severity 10 count as raised; when several arrive, the number of
    // the last one is kept.
    for (const Message &m : Messages())
      if (m.server && m.severity > 10) raised = m.number;
    // On a mismatch, the last message's text is printed to show what the server said.
    EXPECT_EQ(raised, k.message) << (Messages().empty() ? "" : Messages().back().text);
    if (check) s.run(check, &rows);
    EXPECT_EQ(rows, k.rows);
  }
}

TEST(CtlibServerChecks, ASingleRowSubqueryWithSeveralRowsIsMessage512) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  s.run("create table ck_emp (ename varchar(10), deptno int)\n"
        "insert ck_emp values ('a', 30)\ninsert ck_emp values ('b', 30)\n"
        "insert ck_emp values ('c', 10)");
  // With rows a/30, b/30 and c/10, deptno 30 matches two rows (512), 10 matches one and 20 none
  // (NULL); ename > 'a' picks b and c, whose deptnos 30 and 10 again make two rows. The final
  // count of 3 shows that the failing UPDATE and DELETE changed no row.
  expectCases(
      s, "", nullptr,
      {
          {"select (select ename from ck_emp where deptno = 30)", {}, 512},
          {"select (select ename from ck_emp where deptno = 10)", {"c"}, 0},
          {"select (select ename from ck_emp where deptno = 20)", {"NULL"}, 0},
          {"select ename from ck_emp where deptno = "
           "(select deptno from ck_emp where ename > 'a')",
           {},
           512},
          {"select ename from ck_emp e where deptno = "
           "(select max(deptno) from ck_emp where ename = e.ename) order by ename",
           {"a", "b", "c"},
           0},
          {"select count(*) from ck_emp where deptno in (select deptno from ck_emp)", {"3"}, 0},
          {"update ck_emp set deptno = (select deptno from ck_emp where deptno = 30)", {}, 512},
          {"delete ck_emp where deptno = (select deptno from ck_emp)", {}, 512},
          {"select count(*) from ck_emp", {"3"}, 0},
      });
  s.run("drop table ck_emp");
}

TEST(CtlibServerChecks, UniqueKeysAreCheckedWhenAnUpdateEnds) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  s.run("create table ck_u (id int primary key, v varchar(5))\n"
        "create table ck_ab (a int, b int)\ncreate unique index ck_ab_i on ck_ab (a, b)");
  s.run("create procedure ck_turn as update ck_u set id = 4 - id");
  const std::string reset =
      "delete ck_u\ninsert ck_u values (1, 'a')\ninsert ck_u values (2, 'b')\n"
      "insert ck_u values (3, 'c')";
  // Starting from ids 1, 2, 3, id + 1 passes through a moment where 2 repeats, and 4 - id swaps 1
  // and 3. Both pass because the key is checked only when the update ends. Setting every id to 2,
  // or raising 1 and 2 onto 2 and 3 while 3 stays, fails with 2627 and leaves the reset rows.
  expectCases(s, reset, "select id, v from ck_u order by id",
              {
                  {"update ck_u set id = id + 1", {"2|a", "3|b", "4|c"}, 0},
                  {"update ck_u set id = 4 - id", {"1|c", "2|b", "3|a"}, 0},
                  {"exec ck_turn", {"1|c", "2|b", "3|a"}, 0},
                  {"update ck_u set id = 2", {"1|a", "2|b", "3|c"}, 2627},
                  {"update ck_u set id = id + 1 where id < 3", {"1|a", "2|b", "3|c"}, 2627},
              });
  std::vector<std::string> count;
  // @@rowcount after the shifting update is 3: every row was updated, even though ids overlapped
  // along the way.
  s.run(reset + "\nupdate ck_u set id = id + 1\nselect @@rowcount", &count);
  EXPECT_EQ(count, std::vector<std::string>{"3"});
  // Swapping b within a = 1 gives back the same pairs and passes; a = 1 makes (1,1) twice, which
  // the unique index refuses with 2601 rather than the primary key's 2627.
  expectCases(s,
              "delete ck_ab\ninsert ck_ab values (1, 1)\ninsert ck_ab values (1, 2)\n"
              "insert ck_ab values (2, 1)",
              "select a, b from ck_ab order by a, b",
              {
                  {"update ck_ab set b = 3 - b where a = 1", {"1|1", "1|2", "2|1"}, 0},
                  {"update ck_ab set a = 1", {"1|1", "1|2", "2|1"}, 2601},
              });
  s.run("drop procedure ck_turn\ndrop table ck_u\ndrop table ck_ab");
}

} // namespace
