// What client SQL of the Sybase layer cannot reach: SQLite's own tables,
// the system tables, the login store, databases the login may not enter,
// and the functions the layer's rewriting calls.
#include "command_helpers.h"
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

// The rewriting's own functions ("tsql_...") are the layer's: a client's
// batch, dynamic statement or cursor that calls one is refused as one
// calling a function the server does not have, before anything of it runs.
TEST(CtlibGuard, ClientSqlCannotCallTheLayersOwnFunctions) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use test\ncreate table l1own (id int identity, v varchar(5) null)\n"
        "insert l1own (v) values ('a')");
  struct Refused {
    const char *sql;
    const char *name; // as the message gives it
  };
  const Refused refused[] = {
      {"select tsql_identity('l1own')", "tsql_identity"},
      {"select TSQL_Identity ('l1own')", "TSQL_Identity"},
      {"select tsql_identity /* a comment */ ('l1own')", "tsql_identity"},
      {"select [tsql_identity]('l1own')", "tsql_identity"},
      {"select dbo.tsql_identity('l1own')", "tsql_identity"},
      {"select test..tsql_identity('l1own')", "tsql_identity"},
      {"select v from l1own where tsql_nz(id) = 1", "tsql_nz"},
      {"select v from l1own a join l1own b on tsql_nz(a.id) = b.id", "tsql_nz"},
      {"select tsql_cat('a', 'b'), tsql_div(1, 1), tsql_mod(3, 2)", "tsql_cat"},
      {"select tsql_arith(1, 2, '+', 'I', 10, 0)", "tsql_arith"},
      {"select tsql_fit('abc', 2), tsql_date('2001-01-01')", "tsql_fit"},
      {"select tsql_raise('boom')", "tsql_raise"},
      {"select tsql_not_yet_written(1)", "tsql_not_yet_written"},
      {"select v from l1own where id in (select tsql_identity('l1own'))", "tsql_identity"},
  };
  // A batch: the message, and none of its statements ran.
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.sql);
    Messages().clear();
    std::vector<std::string> rows;
    std::vector<CS_INT> types =
        s.run(std::string("insert l1own (v) values ('x')\n") + r.sql, &rows);
    EXPECT_EQ(types, (std::vector<CS_INT>{CS_CMD_FAIL, CS_END_RESULTS}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].number, 14216);
    EXPECT_EQ(Messages()[0].text, "Function '" + std::string(r.name) + "' not found.");
  }
  // A dynamic statement is refused at its PREPARE, a cursor at its OPEN.
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.sql);
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    Messages().clear();
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "L1", r.sql), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    EXPECT_EQ(cmdtest::results(cmd), (std::vector<CS_INT>{CS_CMD_FAIL, CS_END_RESULTS}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].number, 14216);
    Messages().clear();
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_DECLARE, const_cast<char *>("l1c"), CS_NULLTERM,
                        const_cast<char *>(r.sql), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    std::vector<CS_INT> types = cmdtest::results(cmd);
    EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].number, 14216);
    ct_cmd_drop(cmd);
  }
  // Nor can a default, a procedure or a table made by SELECT INTO keep a
  // call for later.
  for (const char *sql : {
           "create table l1d (a int default (tsql_identity('l1own')) null)",
           "alter table l1own add w int default tsql_nz(1) null",
           "create procedure l1p as select tsql_identity('l1own')",
           "select tsql_identity('l1own') as n into l1into",
       }) {
    SCOPED_TRACE(sql);
    Messages().clear();
    EXPECT_EQ(s.run(sql).front(), CS_CMD_FAIL);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0].number, 14216);
  }
  std::vector<std::string> rows;
  s.run("select count(*) from sysobjects where name in ('l1d', 'l1p', 'l1into')\n"
        "select count(*) from syscolumns where id = object_id('l1own')\n"
        "select id, v from l1own",
        &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"0", "2", "1|a"}));
}

// The prefix alone refuses nothing: strings, comments, columns, tables and
// procedures named with it, and names that hold it further on, work; so do
// the identity columns, defaults and procedures the layer's functions serve.
TEST(CtlibGuard, NamesAndTextsHoldingTheLayersPrefixWork) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use test");
  struct Case {
    const char *sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"select 'tsql_identity(''t'')', \"tsql_nz(1)\" -- tsql_raise('x')\n",
       {"tsql_identity('t')|tsql_nz(1)"}},
      {"select 1 /* tsql_identity('t') */ as tsql_one", {"1"}},
      {"create table tsql_t (tsql_col int, my_tsql_nz int null, d varchar(5) default 'dv' null)\n"
       "insert into tsql_t (tsql_col, my_tsql_nz) values (1, 2)\n"
       "insert tsql_t (tsql_col) values (3)\n"
       "insert dbo.tsql_t (tsql_col) values (5)\n"
       "create index tsql_i on tsql_t (tsql_col)\n"
       "select tsql_col, my_tsql_nz, d from tsql_t order by tsql_col",
       {"1|2|dv", "3|NULL|dv", "5|NULL|dv"}},
      {"create table l1ids (id numeric(8,0) identity, v varchar(5) null)\n"
       "create procedure tsql_p @v varchar(5) as insert l1ids (v) values (@v)\n",
       {}},
      {"exec tsql_p 'a'\nexec tsql_p 'b'\nselect id, v from l1ids order by id\nselect @@identity",
       {"1|a", "2|b", "2"}},
      // Texts the rewriting turns into calls of its functions.
      {"select 'a' + null + 'b', 7 / 2, 7 % 3, 1 + 2", {"ab|3|1|3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    Messages().clear();
    std::vector<std::string> rows;
    std::vector<CS_INT> types = s.run(c.sql, &rows);
    EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), 0)
        << (Messages().empty() ? "" : Messages().back().text);
    EXPECT_EQ(rows, c.rows);
  }
}

} // namespace
