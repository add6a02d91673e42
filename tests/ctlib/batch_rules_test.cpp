// A Transact-SQL user's scripts under the server's defaults (chained off,
// ansinull off, arithabort numeric_truncation on): a batch that goes on
// after a statement's error and stops where the server stops it, @@error
// and @@rowcount, variables that hold values of their type, datetime on
// the server's tick, storage sizes after convert, a CASE in a CASE's
// WHEN, unknown functions, a view whose table is dropped, and system and
// missing procedures. Each group runs its cases in order on one session,
// in database test.
#include "command_helpers.h"
#include "fixture.h"

using namespace ctfix;

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ServerFixture);

using Rows = std::vector<std::string>;
using Numbers = std::vector<int>;

// A batch, the rows of its row results, and the numbers of the error
// messages it raises, in order.
struct Case {
  const char *sql;
  Rows rows;
  Numbers errors = {};
};

class CtlibBatchRules : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use test");
  }

  static Numbers errors() {
    Numbers out;
    for (const Message &m : Messages())
      if (m.server && m.severity > 10) out.push_back(m.number);
    return out;
  }

  void check(Session &on, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.sql);
      Messages().clear();
      Rows rows;
      std::vector<CS_INT> types = on.run(c.sql, &rows);
      EXPECT_EQ(errors(), c.errors) << (Messages().empty() ? "" : Messages().back().text);
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(types.back(), CS_END_RESULTS);
    }
  }
  void check(const std::vector<Case> &cases) { check(s, cases); }

  Session s;
};

// Keys, constraints, permissions and most level-16 errors end their
// statement; syntax, unknown names and conversions end the batch; an
// arithmetic overflow or a division by zero ends the batch and rolls the
// transaction back; a loss of scale ends its statement only.
TEST_F(CtlibBatchRules, ABatchGoesOnUnlessTheErrorEndsIt) {
  check({
      {"create table b_u (id int primary key)\ncreate table b_tx (id int, v varchar(10))\n"
       "create table b_nn (k int not null)\ncreate table b_c (k int references b_u(id))\n"
       "create table b_i (i int null)\ninsert b_u values (1)",
       {}},
      {"insert b_u values (1)\ninsert b_tx values (1, 'after')\nselect v from b_tx where id = 1",
       {"after"},
       {2627}},
      {"insert b_u values (1)\nselect @@error\nselect @@error", {"2627", "0"}, {2627}},
      {"select @@error", {"0"}},
      {"insert b_nn values (null)\nselect 'went on', @@error", {"went on|233"}, {233}},
      {"insert b_c values (99)\nselect 'went on', @@error", {"went on|546"}, {546}},
      {"exec nosuchproc 1\nselect 'went on', @@error", {"went on|2812"}, {2812}},
      {"raiserror 50001 'mine'\nselect 'went on', @@error", {"went on|50001"}, {50001}},
      // The batch ends.
      {"select from where\nselect 'not run'", {}, {102}},
      {"select nosuch from b_tx\nselect 'not run'", {}, {207}},
      {"select * from nosuch\nselect 'not run'", {}, {208}},
      {"select total(1)\nselect 'not run'", {}, {14216}},
      {"insert b_i values ('x')\nselect 'not run'", {}, {257}},
      {"select convert(datetime, 'bad')\nselect 'not run'", {}, {249}},
      // ... with the transaction.
      {"begin tran\ninsert b_tx values (2, 'undone')\nselect 1 / 0\nselect 'not run'", {}, {3607}},
      {"select @@trancount, count(*) from b_tx where id = 2", {"0|0"}},
      {"begin tran\ninsert b_tx values (3, 'kept')\nselect convert(tinyint, 300)\ncommit tran",
       {},
       {247}},
      {"select @@trancount, count(*) from b_tx where id = 3", {"0|0"}},
      // (Also when the error is met while a statement's rows are read.)
      {"begin tran\ninsert b_tx values (5, 'undone')\ninsert b_tx values (6, 'x')\n"
       "select 10 / (id - 6) from b_tx where id >= 5\nselect 'not run'",
       {"-10"},
       {3607}},
      {"select @@trancount, count(*) from b_tx where id >= 5", {"0|0"}},
      // A loss of scale ends its statement only, inside a transaction too.
      {"begin tran\ninsert b_i values (1.5)\ninsert b_tx values (4, 'kept')\ncommit tran\n"
       "select @@trancount, v from b_tx where id = 4",
       {"0|kept"},
       {241}},
      // @@rowcount counts the rows an assignment reads; 0 after a failure.
      {"declare @x int\nselect @x = id from b_tx\nselect @@rowcount", {"2"}},
      {"insert b_u values (1)\nselect @@rowcount", {"0"}, {2627}},
  });
  // In a procedure, the same rules.
  check({
      {"create procedure b_p as\ninsert b_u values (1)\nselect @@error\nreturn 5", {}},
      {"exec b_p\nselect 'went on'", {"2627", "went on"}, {2627}},
  });
  // A permission refused ends its statement.
  ASSERT_EQ(s.run("use sales\ncreate table b_secret (k int)").back(), CS_END_RESULTS);
  Session u1;
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  check(u1, {{"select k from b_secret\nselect 'went on', @@error", {"went on|229"}, {229}}});
}

// Every assignment to a variable converts as an insert into a nullable
// column of its type does, with the same errors: a select, a procedure's
// parameters and their defaults, an OUTPUT parameter into the caller's
// variable, a call's status.
TEST_F(CtlibBatchRules, VariablesHoldValuesOfTheirType) {
  check({
      {"declare @d datetime\nselect @d = 'Mar 15 1996 14:30'\n"
       "select convert(char(8), @d, 112), datepart(hour, @d), @d",
       {"19960315|14|Mar 15 1996  2:30:00:000PM"}},
      {"declare @v varchar(3)\nselect @v = 'abcdef'\nselect @v, datalength(@v)", {"abc|3"}},
      {"declare @v varchar(8), @n int\nselect @v = 12, @n = '34'\nselect @v + 'x', @n + 1",
       {"12x|35"}},
      {"declare @r real, @s smallint, @t tinyint\nselect @r = 2, @s = 3, @t = 4\n"
       "select @r / 4, datalength(@s), datalength(@t)",
       {"0.5|2|1"}},
      {"declare @i int\nselect @i = 1.5", {}, {241}},
      {"declare @t tinyint\nselect @t = 256", {}, {247}},
      {"declare @i int\nselect @i = 'abc'", {}, {257}},
      {"declare @d datetime\nselect @d = 'bad'", {}, {249}},
      {"create procedure b_pv @v varchar(3), @d datetime = 'Mar 15 1996' as\n"
       "select @v, convert(char(8), @d, 112)",
       {}},
      {"exec b_pv 'abcdef'", {"abc|19960315"}},
      {"exec b_pv 'a', 'bad'", {}, {249}},
      {"create procedure b_po @o varchar(10) output as\nselect @o = 'abcdefghij'\nreturn 300", {}},
      {"declare @x varchar(4)\nexec b_po @x output\nselect @x", {"abcd"}},
      {"declare @x varchar(4), @st tinyint\nexec @st = b_po @x output", {}, {247}},
  });
  // A call's parameter from the client (ct_param).
  Rows rows;
  EXPECT_EQ(cmdtest::rpc(s.con(), "b_pv", &rows,
                         [](CS_COMMAND *c) { cmdtest::textParam(c, "@v", "wxyz"); }),
            (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_STATUS_RESULT, CS_CMD_DONE,
                                 CS_END_RESULTS}));
  EXPECT_EQ(rows, (Rows{"wxy|19960315", "status 0"}));
}

// A datetime is on the server's tick of 1/300 second (.999 is the next
// second), a smalldatetime on the minute: in conversions, date functions,
// comparisons, variables and columns.
TEST_F(CtlibBatchRules, DatetimeHasTheServersPrecision) {
  check({
      {"select convert(varchar(30), convert(datetime, '1996-03-15 10:00:00.999'), 109)",
       {"Mar 15 1996 10:00:01:000AM"}},
      {"select datepart(ms, '1996-03-15 10:00:00.002'), datepart(ms, '1996-03-15 10:00:00.001'),"
       " datepart(ms, '1996-03-15 10:00:00.005'), datepart(ms, '1996-03-15 10:00:00.997')",
       {"3|0|7|997"}},
      {"select convert(varchar(30), convert(smalldatetime, '1996-03-15 10:00:29.998'), 109),"
       " convert(varchar(30), convert(smalldatetime, '1996-03-15 10:00:30'), 109)",
       {"Mar 15 1996 10:00:00:000AM|Mar 15 1996 10:01:00:000AM"}},
      {"select datepart(ms, dateadd(ms, 2, '1996-03-15 10:00:00.000')),"
       " datediff(ms, '1996-03-15 10:00:00.000', '1996-03-15 10:00:00.002')",
       {"3|3"}},
      {"create table b_dt (d datetime)\ninsert b_dt values ('1996-03-15 10:00:00.002')", {}},
      {"select datepart(ms, d), count(*) from b_dt where d = '1996-03-15 10:00:00.002'"
       " group by d",
       {"3|1"}},
      {"select convert(datetime, '9999-12-31 23:59:59.999')", {}, {247}},
  });
}

// Storage sizes after convert, a CASE in a CASE's WHEN, and functions the
// server does not have.
TEST_F(CtlibBatchRules, SmallThingsAsTheServerHasThem) {
  check({
      {"select datalength(convert(smallint, 1)), datalength(convert(tinyint, 1)),"
       " datalength(convert(int, 1)), datalength(convert(bit, 1)), datalength(convert(real, 1)),"
       " datalength(convert(float, 1)), datalength(convert(money, 1)),"
       " datalength(convert(smallmoney, 1)), datalength(convert(datetime, getdate())),"
       " datalength(convert(smalldatetime, getdate())), datalength(cast(1 as smallint)),"
       " datalength(convert(char(5), 'a')), datalength(convert(varchar(5), 'a'))",
       {"2|1|4|1|4|8|8|4|8|4|2|5|1"}},
      {"select case 1 when (case 2 when 3 then 4 end) then 5 else 6 end", {"6"}},
      {"select case when 1 = (case 2 when 2 then 1 end) then 'y' else 'n' end,"
       " case (case 1 when 1 then 2 end) when 2 then 'two' end",
       {"y|two"}},
      {"select total(1)", {}, {14216}},
      {"select group_concat('a')", {}, {14216}},
      {"select nosuch(1)", {}, {14216}},
  });
}

// DROP TABLE of a table a view reads drops the table and leaves the view,
// which fails when used until the table is there again; the database's
// other statements go on meanwhile.
TEST_F(CtlibBatchRules, DroppingAViewsTableLeavesTheView) {
  check({
      {"create table b_t5 (a int)\ncreate view b_v5 as select a from b_t5", {}},
      {"drop table b_t5", {}},
      {"select a from b_v5", {}, {208}},
      {"select count(*) from sysobjects where name = 'b_v5'", {"1"}},
      {"select count(*) from syscolumns where id = object_id('b_v5')", {"1"}},
      {"create table b_other (x int)", {}},
      {"create table b_t5 (a int)\ninsert b_t5 values (7)\nselect a from b_v5", {"7"}},
  });
}

// The system procedures the layer gives are procedures of sybsystemprocs,
// listed as every procedure is; a missing procedure is Msg 2812; a dynamic
// PREPARE takes a procedure's CREATE and its calls (run later as
// language commands), checked but not run.
TEST_F(CtlibBatchRules, SystemAndMissingProcedures) {
  check({
      {"select o.name, c.name from sybsystemprocs..sysobjects o, sybsystemprocs..syscolumns c,"
       " sybsystemprocs..sysprocedures p where o.type = 'P' and c.id = o.id and p.id = o.id"
       " order by 1",
       {"sp_help|@objname", "sp_helpdb|@dbname"}},
      {"exec nosuchproc 1", {}, {2812}},
  });
  Rows rows;
  EXPECT_EQ(s.run("sp_helpdb test", &rows).back(), CS_END_RESULTS);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("test|sa|", 0), 0u) << rows[0];
  // Dynamic PREPARE: the statement's name and its body are checked.
  struct Prepared {
    const char *text;
    int error;       // of the PREPARE, 0 when it succeeds
    Rows afterwards; // of "exec b_dyn" after its EXECUTE
  };
  const std::vector<Prepared> cases = {
      {"create procedure b_dyn as select from", 102, {}},
      {"create procedure b_dyn as select nosuch from b_none", 208, {}},
      {"exec nosuchproc 1", 2812, {}},
      {"create procedure b_dyn @a int as select @a * 2", 0, {}},
      {"exec b_dyn 21", 0, {"42"}},
      {"sp_help b_dyn", 0, {}},
      {"drop procedure b_dyn", 0, {}},
  };
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  for (const Prepared &c : cases) {
    SCOPED_TRACE(c.text);
    Messages().clear();
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "B1", c.text), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    std::vector<CS_INT> got = cmdtest::results(cmd);
    if (c.error) {
      EXPECT_EQ(got.front(), CS_CMD_FAIL);
      EXPECT_EQ(errors(), Numbers{c.error});
      continue;
    }
    EXPECT_EQ(got.front(), CS_CMD_SUCCEED);
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_DESCRIBE_OUTPUT, "B1"), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    EXPECT_EQ(cmdtest::results(cmd).front(), CS_DESCRIBE_RESULT);
    CS_INT columns = -1;
    ct_res_info(cmd, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
    EXPECT_EQ(columns, 0);
    Rows rows;
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "B1"), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd, &rows);
    EXPECT_EQ(errors(), Numbers{});
    if (!c.afterwards.empty()) {
      EXPECT_EQ(rows, c.afterwards);
    }
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_DEALLOC, "B1"), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd);
  }
  ct_cmd_drop(cmd);
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from sysobjects where name = 'b_dyn'"),
            Rows{"0"});
}

} // namespace
