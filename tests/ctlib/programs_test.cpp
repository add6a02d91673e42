// Programs of batches and procedure bodies: variables, IF/ELSE, WHILE with
// BREAK and CONTINUE, nested EXEC with OUTPUT parameters and status, the
// bounds on loops and nesting, EXEC in a batch into the batch's variables,
// procedures of another database run in that database, PRINT and
// RAISERROR.
#include "command_helpers.h"

using namespace ctfix;

namespace {

using cmdtest::rpc;

const CS_INT Row = CS_ROW_RESULT, Done = CS_CMD_DONE, End = CS_END_RESULTS, Param = CS_PARAM_RESULT,
             Status = CS_STATUS_RESULT;

// A batch's result types and rows.
std::vector<CS_INT> batch(CS_CONNECTION *con, const std::string &sql,
                          std::vector<std::string> *rows) {
  CS_COMMAND *cmd;
  EXPECT_EQ(ct_cmd_alloc(con, &cmd), CS_SUCCEED);
  cmdtest::lang(cmd, sql);
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  std::vector<CS_INT> types = cmdtest::allResults(cmd, rows);
  ct_cmd_drop(cmd);
  return types;
}

void create(Session &s, const std::string &sql) {
  Messages().clear();
  ASSERT_EQ(s.run(sql).front(), CS_CMD_SUCCEED)
      << (Messages().empty() ? "" : Messages().back().text) << "\n"
      << sql;
}

class CtlibPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use sales");
    static bool made = false;
    if (made) return;
    made = true;
    create(s, "create procedure l2p_loop @n int, @total int output as\n"
              "declare @i int, @label varchar(20)\n"
              "select @i = 0, @total = 0\n"
              "while 1 = 1\n"
              "begin\n"
              "  select @i = @i + 1\n"
              "  if @i > @n break\n"
              "  if @i % 2 = 0 continue\n"
              "  select @total = @total + @i\n"
              "end\n"
              "if @total > 10 select @label = 'big' else select @label = 'small'\n"
              "select @label, @total\n"
              "return @i\n");
    create(s, "create procedure l2p_inner @a int, @b int output as\n"
              "select @b = @a * 2\n"
              "select 'inner', @a\n"
              "return @a + 1\n");
    create(s, "create procedure l2p_outer @x int as\n"
              "declare @r int, @s int\n"
              "exec @s = l2p_inner @a = @x, @b = @r output\n"
              "select 'outer', @r, @s\n");
    create(s, "create procedure l2p_deep @n int as\n"
              "declare @m int\n"
              "if @n > 0\n"
              "begin\n"
              "  select @m = @n - 1\n"
              "  exec l2p_deep @m\n"
              "end\n"
              "else select 'bottom'\n");
    create(s, "create procedure l2p_forever as\n"
              "declare @i int\n"
              "select @i = 0\n"
              "while @i >= 0 select @i = @i + 1\n");
    create(s, "use test\ncreate procedure l2p_tinner as select 'tinner', db_name()");
    create(s, "use test\ncreate table l2p_here(a int)\ninsert into l2p_here values(7)\n"
              "create procedure l2p_where as\n"
              "select db_name(), count(*) from l2p_here\n"
              "exec l2p_tinner\n"
              "exec sales..l2p_inner 1, null\n"
              "select db_name()\n");
    s.run("use sales");
  }
  Session s;
};

TEST_F(CtlibPrograms, LoopsBranchesAndVariablesInABody) {
  struct Case {
    int n;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {7, {"big|16", "param 16", "status 8"}}, // 1 + 3 + 5 + 7
      {3, {"small|4", "param 4", "status 4"}}, // 1 + 3
      {0, {"small|0", "param 0", "status 1"}}, // the loop breaks at once
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<std::string> rows;
    Messages().clear();
    EXPECT_EQ(rpc(s.con(), "l2p_loop", &rows,
                  [&](CS_COMMAND *cmd) {
                    cmdtest::intParam(cmd, "@n", c.n);
                    cmdtest::param(cmd, "@total", CS_INT_TYPE, nullptr, CS_UNUSED, -1);
                  }),
              (std::vector<CS_INT>{Row, Done, Param, Done, Status, Done, End}));
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
  }
}

TEST_F(CtlibPrograms, NestedCallsGiveTheirRowsAndPassOutputAndStatusToTheCaller) {
  std::vector<std::string> rows;
  EXPECT_EQ(rpc(s.con(), "l2p_outer", &rows, [](CS_COMMAND *c) { cmdtest::intParam(c, "@x", 5); }),
            (std::vector<CS_INT>{Row, Done, Row, Done, Status, Done, End}));
  EXPECT_EQ(rows, (std::vector<std::string>{"inner|5", "outer|10|6", "status 0"}));
  // Calls nest to the bound, and no deeper.
  rows.clear();
  EXPECT_EQ(rpc(s.con(), "l2p_deep", &rows, [](CS_COMMAND *c) { cmdtest::intParam(c, "@n", 10); }),
            (std::vector<CS_INT>{Row, Done, Status, Done, End}));
  EXPECT_EQ(rows, (std::vector<std::string>{"bottom", "status 0"}));
  Messages().clear();
  rows.clear();
  EXPECT_EQ(rpc(s.con(), "l2p_deep", &rows, [](CS_COMMAND *c) { cmdtest::intParam(c, "@n", 40); }),
            (std::vector<CS_INT>{CS_CMD_FAIL, End}));
  EXPECT_TRUE(cmdtest::hasServerMessage(217));
}

TEST_F(CtlibPrograms, ARunawayLoopFailsWithAMessage) {
  std::vector<std::string> rows;
  Messages().clear();
  EXPECT_EQ(rpc(s.con(), "l2p_forever", &rows), (std::vector<CS_INT>{CS_CMD_FAIL, End}));
  EXPECT_TRUE(cmdtest::hasServerMessage(7220));
  Messages().clear();
  EXPECT_EQ(batch(s.con(), "declare @i int select @i = 0 while @i >= 0 select @i = @i + 1", &rows),
            (std::vector<CS_INT>{CS_CMD_FAIL, End}));
  EXPECT_TRUE(cmdtest::hasServerMessage(7220));
  // The session goes on.
  EXPECT_EQ(cmdtest::query(s.con(), "select 1"), std::vector<std::string>{"1"});
}

TEST_F(CtlibPrograms, ABatchHasVariablesControlFlowAndExecIntoItsVariables) {
  struct Case {
    const char *sql;
    std::vector<CS_INT> types;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"declare @x int\nexec l2p_inner @a = 4, @b = @x output\nselect @x",
       {Row, Done, Param, Done, Status, Done, Row, Done, End},
       {"inner|4", "param 8", "status 5", "8"}},
      {"declare @x int, @st int exec @st = l2p_inner 3, @x out select @x, @st",
       {Row, Done, Param, Done, Status, Done, Row, Done, End},
       {"inner|3", "param 6", "status 4", "6|4"}},
      {"declare @i int select @i = 0 while @i < 3 begin select @i = @i + 1 select @i end",
       {Row, Done, Row, Done, Row, Done, End},
       {"1", "2", "3"}},
      {"declare @s varchar(10) select @s = name from customers where id = 2\n"
       "if @s = 'Jones' select 'yes' else select 'no'",
       {Row, Done, End},
       {"yes"}},
      {"declare @n int select @n = count(*) from customers\n"
       "if @n > 5 begin select 'many' end else begin select 'few' select @n end",
       {Row, Done, Row, Done, End},
       {"few", "2"}},
      {"select case when id = 1 then 'one' else 'other' end from customers order by id",
       {Row, Done, End},
       {"one", "other"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    Messages().clear();
    EXPECT_EQ(batch(s.con(), c.sql, &rows), c.types);
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
  }
  // Variables are the batch's own; undeclared ones and bad programs fail.
  for (const char *sql :
       {"select @x", "declare @x int declare @x int", "declare @x int exec l2p_inner 1, @y output",
        "begin select 1", "break", "select 1 else select 2", "declare @x nosuchtype"}) {
    SCOPED_TRACE(sql);
    std::vector<std::string> rows;
    Messages().clear();
    EXPECT_EQ(batch(s.con(), sql, &rows).back(), End);
    EXPECT_FALSE(Messages().empty());
  }
}

TEST_F(CtlibPrograms, AProcedureOfAnotherDatabaseRunsThere) {
  for (const char *name : {"test.dbo.l2p_where", "test..l2p_where"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> rows;
    Messages().clear();
    EXPECT_EQ(rpc(s.con(), name, &rows).back(), End);
    // Its own statements and the procedure it calls unqualified (found in
    // test, not in sales) run in test, one it names runs in sales; the
    // session is back in sales afterwards.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"test|1", "tinner|test", "inner|1", "test", "status 0"}));
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
    EXPECT_EQ(cmdtest::query(s.con(), "select db_name()"), std::vector<std::string>{"sales"});
  }
  std::vector<std::string> rows;
  EXPECT_EQ(batch(s.con(), "exec test.dbo.l2p_where\nselect db_name()", &rows).back(), End);
  EXPECT_EQ(rows, (std::vector<std::string>{"test|1", "tinner|test", "inner|1", "test", "status 0",
                                            "sales"}));
  // Not found where it is named.
  Messages().clear();
  rows.clear();
  EXPECT_EQ(rpc(s.con(), "sales.dbo.l2p_where", &rows).front(), CS_CMD_FAIL);
  EXPECT_TRUE(cmdtest::hasServerMessage(2812));
  // A login that may not enter the database may not run its procedures.
  Session u1;
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  Messages().clear();
  rows.clear();
  EXPECT_EQ(rpc(u1.con(), "test.dbo.l2p_where", &rows).front(), CS_CMD_FAIL);
  EXPECT_FALSE(Messages().empty());
  EXPECT_EQ(cmdtest::query(u1.con(), "select db_name()"), std::vector<std::string>{"sales"});
}

TEST_F(CtlibPrograms, PrintAndRaiserrorGiveMessagesAndGoOn) {
  std::vector<std::string> rows;
  Messages().clear();
  EXPECT_EQ(batch(s.con(),
                  "declare @n int select @n = 2\nprint 'two: ' || @n\n"
                  "raiserror 20001 'custom failure'\nselect 'after'",
                  &rows),
            (std::vector<CS_INT>{Row, Done, End}));
  EXPECT_EQ(rows, std::vector<std::string>{"after"});
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, "two: 2");
  EXPECT_EQ(Messages()[0].severity, 0);
  EXPECT_EQ(Messages()[1].number, 20001);
  EXPECT_EQ(Messages()[1].text, "custom failure");
  EXPECT_EQ(Messages()[1].severity, 16);
}

} // namespace

namespace {

// A loop that doubles a table stops at the bound of its store (1 MB here):
// the statement that would pass it fails with message 1105 and leaves the
// table as it was; the session goes on.
// A batch sent again runs the program kept for its text; one still giving
// its results when other batches have taken its place among the kept ones
// runs to its end, and the same text sent after that runs alike.
TEST_F(CtlibPrograms, ABatchRunsToItsEndWhileOthersTakeItsKeptPlace) {
  const std::string text = "declare @n int\nselect @n = 1\nwhile @n <= 3\nbegin\n"
                           "select convert(varchar(5), @n)\nselect @n = @n + 1\nend";
  const std::vector<std::string> all = {"1", "2", "3"};
  std::vector<std::string> rows;
  batch(s.con(), text, &rows);
  EXPECT_EQ(rows, all);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  cmdtest::lang(cmd, text);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, Row);
  rows.clear();
  fetchRowTexts(cmd, &rows);
  // Sixteen other batches, each kept in its turn.
  for (int k = 0; k < 16; k++) {
    std::vector<std::string> other;
    batch(s.con(), "select convert(varchar(5), " + std::to_string(k) + ")", &other);
    EXPECT_EQ(other, std::vector<std::string>{std::to_string(k)});
  }
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED)
    if (type == Row) fetchRowTexts(cmd, &rows);
  EXPECT_EQ(rc, End);
  EXPECT_EQ(rows, all);
  ct_cmd_drop(cmd);
  rows.clear();
  batch(s.con(), text, &rows);
  EXPECT_EQ(rows, all);
}

// The space bounds, in megabytes, while the object lives: they hold for the
// databases a session opens while they are set.
struct Bounds {
  Bounds(const char *db, const char *temp) {
    setenv("ZOR_DB_MAX_MB", db, 1);
    setenv("ZOR_TEMP_MAX_MB", temp, 1);
  }
  ~Bounds() {
    unsetenv("ZOR_DB_MAX_MB");
    unsetenv("ZOR_TEMP_MAX_MB");
  }
};

TEST(CtlibSpace, ADoublingLoopStopsAtItsStoresBound) {
  Bounds bounds("2", "1");
  Session t;
  ASSERT_EQ(t.connect("sa", SaPassword), CS_SUCCEED);
  const std::string row(200, 'x');
  for (const char *table : {"#l2g", "l2p_big"}) {
    SCOPED_TRACE(table);
    const std::string name = table;
    create(t, "use test\ncreate table " + name + "(a varchar(255) NULL)");
    create(t, "insert into " + name + " values('" + row + "')");
    std::vector<std::string> rows;
    Messages().clear();
    std::vector<CS_INT> types =
        batch(t.con(), "while 1 = 1 insert into " + name + " select a from " + name, &rows);
    EXPECT_EQ(types.back(), End);
    EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
    EXPECT_TRUE(cmdtest::hasServerMessage(1105));
    std::vector<std::string> count = cmdtest::query(t.con(), "select count(*) from " + name);
    ASSERT_EQ(count.size(), 1u);
    long n = std::atol(count[0].c_str());
    EXPECT_GT(n, 1000);
    EXPECT_EQ(n & (n - 1), 0) << n; // the last doubling left nothing behind
    create(t, "drop table " + name);
  }
}

// A sort SQLite writes to its own temporary files counts against the
// temporary bound as # tables do: past it the statement fails with message
// 1105, and the session goes on.
TEST(CtlibSpace, ASortPastTheTemporaryBoundFails) {
  Bounds bounds("16384", "1");
  Session t;
  ASSERT_EQ(t.connect("sa", SaPassword), CS_SUCCEED);
  create(t, "use test\ncreate table l2s (a varchar(255) NULL)");
  create(t, "insert into l2s values('" + std::string(255, 'x') + "')");
  for (int i = 0; i < 7; i++) create(t, "insert into l2s select a from l2s");
  Messages().clear();
  std::vector<std::string> rows;
  std::vector<CS_INT> types =
      batch(t.con(), "select x.a, y.a from l2s x, l2s y order by x.a + y.a", &rows);
  EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
  EXPECT_TRUE(cmdtest::hasServerMessage(1105));
  EXPECT_EQ(cmdtest::query(t.con(), "select count(*) from l2s"), std::vector<std::string>{"128"});
  create(t, "drop table l2s");
}

} // namespace
