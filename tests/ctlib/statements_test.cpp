// Statements the Sybase layer runs itself (databases, transactions,
// options, session values, use) and the dialect's names and functions, on
// the fixture server.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

// A database is one name whatever its case: a second spelling is not made,
// and entering or naming any spelling reaches the one file.
TEST(CtlibStatements, DatabaseNamesDifferingOnlyInCaseAreOneDatabase) {
  std::string dir = std::string(std::getenv("SYBASE")) + "/data/" + Server;
  EXPECT_FALSE(syb::createDatabase(dir, "Sales").ok());
  EXPECT_FALSE(syb::createDatabase(dir, "TEST").ok());
  EXPECT_FALSE(syb::createDatabase(dir, "LOGIN").ok());
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  std::vector<std::string> rows;
  EXPECT_EQ(s.run("use SALES").front(), CS_CMD_SUCCEED);
  s.run("select db_name(), count(*) from customers", &rows);
  s.run("select count(*) from Sales..customers", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"sales|2", "2"}));
  EXPECT_EQ(s.run("use Test").front(), CS_CMD_FAIL); // u1 is no user of test
}

struct StepCase {
  const char *sql;
  std::vector<std::string> rows; // rows of its row results
  bool fails;
};

// Runs each step as sa in database, one session for all.
template <size_t N> void runAsSa(const char *database, const StepCase (&steps)[N]) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run(std::string("use ") + database);
  for (const StepCase &c : steps) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    std::vector<CS_INT> types = s.run(c.sql, &rows);
    bool failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(CtlibStatements, TransactionsOptionsAndSessionValues) {
  const StepCase steps[] = {
      {"create table tx(a int)", {}, false},
      {"begin transaction outer_t", {}, false},
      {"insert into tx values(1)", {}, false},
      {"begin tran inner_t\nselect @@trancount", {"2"}, false},
      {"commit tran inner_t\nselect @@trancount", {"1"}, false},
      {"save tran sp1\ninsert into tx values(2)\nrollback tran sp1\nselect count(*) from tx",
       {"1"},
       false},
      {"rollback transaction outer_t\nselect @@trancount, count(*) from tx", {"0|0"}, false},
      {"commit tran", {}, true},
      {"begin tran\ninsert into tx values(3)\ninsert into tx values(4)\ncommit", {}, false},
      {"update tx set a = a\nselect @@rowcount", {"2"}, false},
      {"set transaction isolation level 3\nselect @@isolation", {"3"}, false},
      {"set transaction isolation level 9", {}, true},
      {"checkpoint", {}, false},
      {"sp_dboption sales, \"allow nulls by default\", true", {}, false},
      {"sp_dboption nosuchdb, \"allow nulls by default\", true", {}, true},
      {"select @@nosuch", {}, true},
      {"drop table tx", {}, false},
  };
  runAsSa("test", steps);
}

// One statement text under other settings, with variables of other types
// and in another database gives what each asks, its translation kept or
// not.
TEST(CtlibStatements, ATextFollowsTheSessionsSettings) {
  const StepCase steps[] = {
      {"create table l8n(v int NULL)\ninsert into l8n values(NULL)\ninsert into l8n values(1)",
       {},
       false},
      {"select count(*) from l8n where v = null", {"1"}, false},
      {"set ansinull on", {}, false},
      {"select count(*) from l8n where v = null", {"0"}, false},
      {"set ansinull off", {}, false},
      {"select count(*) from l8n where v = null", {"1"}, false},
      {"declare @a smallint\nselect @a = 1\nselect datalength(@a)", {"2"}, false},
      {"declare @a int\nselect @a = 1\nselect datalength(@a)", {"4"}, false},
      {"use sales\nselect count(*) from l8n where v = null", {}, true},
      {"use test\ndrop table l8n", {}, false},
      // A table made in a transaction rolled back, then made again
      // otherwise: the schema's version may come back to the same number.
      {"begin tran\ncreate table l8r(a int NULL)\ninsert into l8r values(1)\n"
       "select datalength(a) from l8r",
       {"4"},
       false},
      {"rollback tran", {}, false},
      {"create table l8r(a smallint NULL)\ninsert into l8r values(1)\n"
       "select datalength(a) from l8r",
       {"2"},
       false},
      {"drop table l8r", {}, false},
  };
  runAsSa("test", steps);
}

TEST(CtlibStatements, UseChecksTheLoginAndTakesQuotedNames) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  Messages().clear();
  EXPECT_EQ(s.run("use test").front(), CS_CMD_FAIL);          // u1 is no user of test, no guest
  EXPECT_EQ(s.run("use \"tempdb\"").front(), CS_CMD_SUCCEED); // guest
  EXPECT_EQ(s.run("use \"../sales\"").front(), CS_CMD_FAIL);
  EXPECT_EQ(s.run("use sales").front(), CS_CMD_SUCCEED);
  std::vector<std::string> rows;
  s.run("select count(*) from master.sysdatabases", &rows); // another database by name
  EXPECT_EQ(rows, std::vector<std::string>{"6"});
}

TEST(CtlibDialect, NamesAndFunctions) {
  const StepCase cases[] = {
      {"select count(*) from sales..customers", {"2"}, false},
      {"select count(*) from sales.dbo.customers", {"2"}, false},
      {"select count(*) from dbo.customers", {"2"}, false},
      {"select c.name from customers c where c.id = 1", {"Smith"}, false},
      {"select count(*) from master..sysdatabases where name = 'model'", {"1"}, false},
      {"select ISNULL(null, 'x'), IsNull(1, 2)", {"x|1"}, false},
      {"select db_name(), user_name()", {"sales|dbo"}, false},
      {"select length(getdate())", {"23"}, false},
      {"select 'dbo..x', '@@rowcount'", {"dbo..x|@@rowcount"}, false},
      {"select count(*) from nosuchdb..customers", {}, true},
      {"select count(*) from customers where name = \"name\"", {"0"}, false},
      {"select \"a\"\"b'c\"", {"a\"b'c"}, false},
  };
  runAsSa("sales", cases);
}

} // namespace
