// What client SQL of the Sybase layer cannot reach: SQLite's own tables,
// the system tables, the login store, and databases the login may not
// enter.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

TEST(CtlibGuard, ClientSqlCannotReachSqliteOrSystemTables) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  const char *refused[] = {
      "attach database '/tmp/x.db' as x",
      "detach database sales",
      "pragma sales.table_info(customers)",
      "insert into sysusers values(9, 9, 0, 'intruder')",
      "delete from sysusers",
      "select load_extension('x')",
      "select sqlite_version()",
      // A DEFAULT calls only what a statement may call; SQLite's own
      // tables and table-valued functions are not read.
      "create table d1(a varchar(100) default (sqlite_source_id()))",
      "create table d2(a varbinary(8) default (randomblob(8)))",
      "create table d3(a image default (zeroblob(60000000)))",
      "alter table customers add extra int default (length(randomblob(9))) null",
      "select name from sqlite_master",
      "select * from json_each('[1]')",
      "select * from json_tree('[1]')",
      "select * from dbstat",
      "select * from pragma_table_info('customers')",
  };
  for (const char *sql : refused) {
    SCOPED_TRACE(sql);
    Messages().clear();
    std::vector<CS_INT> types = s.run(sql);
    ASSERT_GE(types.size(), 1u);
    EXPECT_EQ(types.front(), CS_CMD_FAIL);
    EXPECT_FALSE(Messages().empty());
  }
  std::vector<std::string> rows;
  s.run("select count(*) from sysusers where name = 'intruder'", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"0"});
}

// The login store lies beside the database files, yet no SQL text of any
// login names it: it is no database to read, write, enter or attach.
TEST(CtlibGuard, TheLoginStoreIsNoDatabase) {
  const char *refused[] = {
      "select name, hash from login..login",
      "select name, hash from LOGIN.dbo.login",
      ("update login..login set hash = (select hash from login..login where name = 'u1')"
       " where name = 'sa'"),
      "insert into login..login(name, hash) values('intruder', 'x')",
      "delete from login..logindb",
      "use login",
      "use Login",
  };
  for (const char *user : {"u1", "sa"}) {
    Session s;
    ASSERT_EQ(s.connect(user, std::string(user) == "sa" ? SaPassword : UserPassword), CS_SUCCEED);
    for (const char *sql : refused) {
      SCOPED_TRACE(std::string(user) + ": " + sql);
      Messages().clear();
      std::vector<CS_INT> types = s.run(sql);
      ASSERT_GE(types.size(), 1u);
      EXPECT_EQ(types.front(), CS_CMD_FAIL);
      EXPECT_FALSE(Messages().empty());
    }
    std::vector<std::string> rows;
    s.run("select isnull(object_id('login..login'), 0)", &rows);
    EXPECT_EQ(rows, std::vector<std::string>{"0"});
  }
  // The store is as it was: sa keeps its password, no login was added.
  Session sa;
  EXPECT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  Session intruder;
  EXPECT_EQ(intruder.connect("intruder", "x"), CS_FAIL);
}

// A statement that names another database passes the check of `use`: a
// login that may not enter test neither reads nor writes its tables.
TEST(CtlibGuard, AnotherDatabaseByNameNeedsTheRightToEnterIt) {
  Session sa;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  std::vector<CS_INT> made = sa.run("use test\ncreate table secret(a int NULL)\n"
                                    "insert into secret values(1)\n");
  ASSERT_EQ(std::count(made.begin(), made.end(), CS_CMD_FAIL), 0);
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  const char *refused[] = {
      "select a from test..secret",
      "select a from test.dbo.secret",
      "select a from TEST..secret",
      "insert into test..secret values(2)",
      "update test.dbo.secret set a = 3",
      "delete from test..secret",
      "select s.a from sales..customers c, test..secret s",
  };
  for (const char *sql : refused) {
    SCOPED_TRACE(sql);
    Messages().clear();
    std::vector<CS_INT> types = s.run(sql);
    ASSERT_GE(types.size(), 1u);
    EXPECT_EQ(types.front(), CS_CMD_FAIL);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().number, 10351);
  }
  std::vector<std::string> rows;
  s.run("select isnull(object_id('test..secret'), 0)", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"0"});
  // A database that admits guest stays open by name.
  rows.clear();
  EXPECT_EQ(s.run("select count(*) from tempdb..sysusers", &rows).front(), CS_ROW_RESULT);
  rows.clear();
  sa.run("select a from test..secret", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"1"});
}

} // namespace
