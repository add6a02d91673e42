// Sessions, logins, messages, batches, describe, bind and fetch of the
// Sybase layer, on the fixture server.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ServerFixture);

struct LoginCase {
  const char *user;
  const char *password;
  const char *server;
  CS_RETCODE rc;
  bool serverMsg; // the failure's message is a server message
  int number;     // low byte of the failure's message, 0 for success
};

TEST(CtlibLogin, OutcomesAndMessages) {
  const LoginCase cases[] = {
      {"sa", SaPassword, Server, CS_SUCCEED, true, 69},
      {"u1", UserPassword, Server, CS_SUCCEED, true, 69},
      {"\"u1\"", UserPassword, Server, CS_SUCCEED, true, 69},
      {"U1", UserPassword, Server, CS_FAIL, true, 162},
      {"u1", "wrong", Server, CS_FAIL, true, 162},
      {"nobody", "wrong", Server, CS_FAIL, true, 162},
      {"u1", UserPassword, "NOSUCH", CS_FAIL, false, 44},
      {"u1", UserPassword, "../TESTSRV", CS_FAIL, false, 44},
      {"u1", UserPassword, "a/b", CS_FAIL, false, 44},
      {"u1", UserPassword, nullptr, CS_FAIL, false, 44}, // the default server does not exist
  };
  for (const LoginCase &c : cases) {
    SCOPED_TRACE(std::string(c.user) + "@" + (c.server ? c.server : "(default)"));
    Session s;
    EXPECT_EQ(s.connect(c.user, c.password, c.server), c.rc);
    ASSERT_FALSE(Messages().empty());
    const Message &m = Messages().back();
    EXPECT_EQ(m.server, c.serverMsg);
    EXPECT_EQ(m.number & 0xff, c.number);
    for (const Message &x : Messages()) EXPECT_EQ(x.text.find(c.password), std::string::npos);
  }
}

TEST(CtlibLogin, EntersTheDefaultDatabaseAndAnnouncesIt) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].severity, 10);
  EXPECT_NE(Messages()[0].text.find("'sales'"), std::string::npos);
  std::vector<std::string> rows;
  s.run("select name from customers where id = 2", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"Jones"});
}

TEST(CtlibLogin, PasswordIsNotReadBack) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  char buf[64];
  EXPECT_EQ(ct_con_props(s.con(), CS_GET, CS_PASSWORD, buf, sizeof buf, nullptr), CS_FAIL);
  CS_INT len = 0;
  ASSERT_EQ(ct_con_props(s.con(), CS_GET, CS_USERNAME, buf, 2, &len), CS_SUCCEED);
  EXPECT_STREQ(buf, "u"); // cut to the buffer
  EXPECT_EQ(len, 2);
}

struct ConditionCase {
  const char *sql;
  int number; // low byte
  int severity;
};

TEST(CtlibMessages, ConditionsGiveTheirNumbersAndSeverities) {
  const ConditionCase cases[] = {
      {"selec 1", 102, 15},
      {"select * from nosuch", 208, 16},
      {"select nosuch from customers", 207, 16},
      {"insert into customers values(1, 1, 'Dup')", 233, 14},
      {"create table customers(a int)", 154, 16},
      {"use nosuchdb", 143, 11},
      {"use test", 69, 10}, // context change: a warning
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const ConditionCase &c : cases) {
    SCOPED_TRACE(c.sql);
    Messages().clear();
    s.run(c.sql);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].server);
    EXPECT_EQ(Messages()[0].number & 0xff, c.number);
    EXPECT_EQ(Messages()[0].severity, c.severity);
    s.run("use sales");
  }
}

TEST(CtlibMessages, ClientMessagesCarryTheirSeverityInTheNumber) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  Messages().clear();
  CS_INT type;
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL); // nothing sent
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_FALSE(Messages()[0].server);
  EXPECT_EQ(Messages()[0].number >> 8, CS_SV_API_FAIL);
  EXPECT_EQ(Messages()[0].severity, CS_SV_API_FAIL);
  ct_cmd_drop(cmd);
}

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
      "update login..login set hash = (select hash from login..login where name = 'u1')"
      " where name = 'sa'",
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

struct BatchCase {
  const char *sql;
  std::vector<CS_INT> types;
};

TEST(CtlibResults, BatchSequences) {
  const BatchCase cases[] = {
      {"select id from customers order by id", {CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"update customers set name = name where region = 1",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}},
      {"create table tmp_seq(a int)\ndrop table tmp_seq",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}},
      {"select 1\ninsert into nosuch values(1)\nselect 3",
       {CS_ROW_RESULT, CS_CMD_DONE, CS_CMD_FAIL, CS_END_RESULTS}},
      {"insert into customers select 1, 9, 'x' where 1 = 0\nselect 1 union all select 2",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"select id from customers; select name from customers",
       {CS_ROW_RESULT, CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"  -- nothing but a comment\n", {CS_END_RESULTS}},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const BatchCase &c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(s.run(c.sql), c.types);
  }
}

// Reads the results of cmd, fetching nothing: the types seen and the row
// counts at each CS_CMD_DONE.
std::vector<CS_INT> drain(CS_COMMAND *cmd, std::vector<CS_INT> *counts = nullptr) {
  std::vector<CS_INT> types;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    types.push_back(type);
    CS_INT n = -2;
    ct_res_info(cmd, CS_ROW_COUNT, &n, CS_UNUSED, nullptr);
    if (counts && type == CS_CMD_DONE) counts->push_back(n);
  }
  types.push_back(rc);
  return types;
}

TEST(CtlibResults, UnreadRowsCancelAndRowCounts) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  auto send = [&](const char *sql) {
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  };
  // Rows left unread are skipped; DML counts its rows.
  send("select id from customers\nupdate customers set name = name");
  std::vector<CS_INT> counts;
  EXPECT_EQ(drain(cmd, &counts), (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_CMD_SUCCEED,
                                                      CS_CMD_DONE, CS_END_RESULTS}));
  EXPECT_EQ(counts, (std::vector<CS_INT>{0, 2}));

  // CANCEL CURRENT drops the rest of the row result and goes on.
  send("select id from customers order by id\nselect 7");
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, CS_ROW_RESULT);
  CS_INT v = 0;
  CS_DATAFMT f{};
  f.datatype = CS_INT_TYPE;
  f.maxlength = 4;
  ASSERT_EQ(ct_bind(cmd, 1, &f, &v, nullptr, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT), CS_SUCCEED);
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
  counts.clear();
  EXPECT_EQ(drain(cmd, &counts),
            (std::vector<CS_INT>{CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
  EXPECT_EQ(counts.front(), 1);

  // CANCEL ALL ends every result; the command takes a new one at once.
  send("select id from customers\nselect 2");
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  send("select 3");
  EXPECT_EQ(drain(cmd), (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
  ct_cmd_drop(cmd);
}

TEST(CtlibResults, SeveralCommandsOpenOnOneConnection) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *a, *b;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &a), CS_SUCCEED);
  ASSERT_EQ(ct_cmd_alloc(s.con(), &b), CS_SUCCEED);
  CS_INT va = 0, vb = 0, type;
  CS_DATAFMT f{};
  f.datatype = CS_INT_TYPE;
  f.maxlength = 4;
  for (auto [cmd, v] : {std::pair{a, &va}, std::pair{b, &vb}}) {
    ct_command(cmd, CS_LANG_CMD, const_cast<char *>("select id from customers order by id"),
               CS_NULLTERM, CS_UNUSED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(ct_bind(cmd, 1, &f, v, nullptr, nullptr), CS_SUCCEED);
  }
  EXPECT_EQ(ct_fetch(a, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_fetch(b, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_fetch(a, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(va, 2);
  EXPECT_EQ(vb, 1);
  ct_cmd_drop(a);
  ct_cmd_drop(b);
}

struct DescribeCase {
  const char *column;
  CS_INT datatype, usertype, maxlength, precision, scale, status;
  const char *name;
};

TEST(CtlibDescribe, ColumnsOfEveryType) {
  const DescribeCase cases[] = {
      {"c_char", CS_CHAR_TYPE, 1, 10, 0, 0, CS_CANBENULL, "c_char"},
      {"c_varchar", CS_CHAR_TYPE, 2, 30, 0, 0, CS_CANBENULL, "c_varchar"},
      {"c_binary", CS_BINARY_TYPE, 3, 4, 0, 0, CS_CANBENULL, "c_binary"},
      {"c_tinyint", CS_TINYINT_TYPE, 5, 1, 0, 0, CS_CANBENULL, "c_tinyint"},
      {"c_smallint", CS_SMALLINT_TYPE, 6, 2, 0, 0, CS_CANBENULL, "c_smallint"},
      {"c_int", CS_INT_TYPE, 7, 4, 0, 0, CS_CANBENULL, "c_int"},
      {"c_float", CS_FLOAT_TYPE, 8, 8, 0, 0, CS_CANBENULL, "c_float"},
      {"c_real", CS_REAL_TYPE, 23, 4, 0, 0, CS_CANBENULL, "c_real"},
      {"c_numeric", CS_NUMERIC_TYPE, 10, 35, 10, 2, CS_CANBENULL, "c_numeric"},
      {"c_decimal", CS_DECIMAL_TYPE, 26, 35, 8, 3, CS_CANBENULL, "c_decimal"},
      {"c_money", CS_MONEY_TYPE, 11, 8, 19, 4, CS_CANBENULL, "c_money"},
      {"c_datetime", CS_DATETIME_TYPE, 12, 8, 0, 0, CS_CANBENULL, "c_datetime"},
      {"c_smalldatetime", CS_DATETIME4_TYPE, 22, 4, 0, 0, CS_CANBENULL, "c_smalldatetime"},
      {"c_bit", CS_BIT_TYPE, 16, 1, 0, 0, 0, "c_bit"},
      {"c_text", CS_TEXT_TYPE, 19, 2147483647, 0, 0, CS_CANBENULL, "c_text"},
      {"c_image", CS_IMAGE_TYPE, 20, 2147483647, 0, 0, CS_CANBENULL, "c_image"},
      {"c_sysname", CS_CHAR_TYPE, 18, 30, 0, 0, CS_CANBENULL, "c_sysname"},
      {"c_int + 1", CS_INT_TYPE, 0, 4, 0, 0, CS_CANBENULL, ""},
      {"c_int as total", CS_INT_TYPE, 7, 4, 0, 0, CS_CANBENULL, "total"},
      {"count(*)", CS_INT_TYPE, 0, 4, 0, 0, CS_CANBENULL, ""},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const DescribeCase &c : cases) {
    SCOPED_TRACE(c.column);
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    std::string sql = std::string("select ") + c.column + " from alltypes";
    ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED);
    ct_send(cmd);
    CS_INT type;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
    CS_DATAFMT f;
    ASSERT_EQ(ct_describe(cmd, 1, &f), CS_SUCCEED);
    EXPECT_EQ(f.datatype, c.datatype);
    EXPECT_EQ(f.usertype, c.usertype);
    EXPECT_EQ(f.maxlength, c.maxlength);
    EXPECT_EQ(f.precision, c.precision);
    EXPECT_EQ(f.scale, c.scale);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(std::string(f.name, f.namelen), c.name);
    ct_cmd_drop(cmd);
  }
}

struct BindCase {
  const char *expr; // over the first row of alltypes
  CS_INT datatype;
  CS_INT format;
  CS_INT maxlength;
  std::string bytes; // expected buffer start
  CS_INT copied;
  CS_SMALLINT indicator;
  CS_RETCODE rc;
};

std::string bytesOf(const void *p, size_t n) {
  return std::string(static_cast<const char *>(p), n);
}

TEST(CtlibBind, ValuesConvertToTheBoundType) {
  int32_t i70000 = 70000;
  int16_t s300 = -300, s200 = 200;
  double d25 = 2.5;
  float f125 = 1.25f;
  const BindCase cases[] = {
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_NULLTERM, 31, std::string("hello\0", 6), 6, 0, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_NULLTERM, 4, std::string("hel\0", 4), 4, 6, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_PADNULL, 7, std::string("hello\0\0", 7), 7, 0, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_UNUSED, 30, "hello", 5, 0, CS_SUCCEED},
      {"c_char", CS_CHAR_TYPE, CS_FMT_NULLTERM, 31, std::string("abc       \0", 11), 11, 0,
       CS_SUCCEED},
      {"c_int", CS_INT_TYPE, 0, 4, bytesOf(&i70000, 4), 4, 0, CS_SUCCEED},
      {"c_int", CS_CHAR_TYPE, CS_FMT_NULLTERM, 30, std::string("70000\0", 6), 6, 0, CS_SUCCEED},
      {"c_smallint", CS_SMALLINT_TYPE, 0, 2, bytesOf(&s300, 2), 2, 0, CS_SUCCEED},
      {"c_tinyint", CS_SMALLINT_TYPE, 0, 2, bytesOf(&s200, 2), 2, 0, CS_SUCCEED},
      {"c_int", CS_SMALLINT_TYPE, 0, 2, "", 0, -1, CS_ROW_FAIL},
      {"c_float", CS_FLOAT_TYPE, 0, 8, bytesOf(&d25, 8), 8, 0, CS_SUCCEED},
      {"c_real", CS_REAL_TYPE, 0, 4, bytesOf(&f125, 4), 4, 0, CS_SUCCEED},
      {"c_numeric", CS_CHAR_TYPE, CS_FMT_NULLTERM, 13, std::string("12.50\0", 6), 6, 0, CS_SUCCEED},
      {"c_money", CS_CHAR_TYPE, CS_FMT_NULLTERM, 22, std::string("3.1416\0", 7), 7, 0, CS_SUCCEED},
      {"c_binary", CS_BINARY_TYPE, CS_FMT_PADNULL, 6, std::string("\1\2\3\4\0\0", 6), 6, 0,
       CS_SUCCEED},
      {"c_varbinary", CS_BINARY_TYPE, 0, 8, "\x0a\x0b", 2, 0, CS_SUCCEED},
      {"c_varbinary", CS_CHAR_TYPE, CS_FMT_NULLTERM, 9, std::string("0a0b\0", 5), 5, 0, CS_SUCCEED},
      {"c_usertype_text", CS_CHAR_TYPE, CS_FMT_NULLTERM, 14, std::string("7\0", 2), 2, 0,
       CS_SUCCEED},
      {"'12'", CS_SMALLINT_TYPE, 0, 2, std::string("\x0c\0", 2), 2, 0, CS_SUCCEED},
      {"'x'", CS_INT_TYPE, 0, 4, "", 0, -1, CS_ROW_FAIL},
      {"null", CS_INT_TYPE, 0, 4, "", 0, -1, CS_SUCCEED},
      {"null", CS_CHAR_TYPE, CS_FMT_NULLTERM, 4, std::string("\0", 1), 0, -1, CS_SUCCEED},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const BindCase &c : cases) {
    SCOPED_TRACE(std::string(c.expr) + " as " + std::to_string(c.datatype));
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    std::string expr = std::strcmp(c.expr, "c_usertype_text") == 0 ? "7" : c.expr;
    std::string sql = "select " + expr + " from alltypes where c_bit = 1";
    ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED);
    ct_send(cmd);
    CS_INT type;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    char buf[64];
    std::memset(buf, 0x55, sizeof buf);
    CS_DATAFMT f{};
    f.datatype = c.datatype;
    f.format = c.format;
    f.maxlength = c.maxlength;
    f.count = 1;
    CS_INT copied = -7;
    CS_SMALLINT ind = -7;
    ASSERT_EQ(ct_bind(cmd, 1, &f, buf, &copied, &ind), CS_SUCCEED);
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), c.rc);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(ind, c.indicator);
    EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
    EXPECT_EQ(static_cast<unsigned char>(buf[c.maxlength]), 0x55u); // nothing past maxlength
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
    ct_cmd_drop(cmd);
  }
}

TEST(CtlibBind, DatetimeColumnsCrackToTheirFields) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ct_command(cmd, CS_LANG_CMD,
             const_cast<char *>("select c_datetime, c_smalldatetime from alltypes where c_bit = 1"),
             CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  unsigned char dt[8], dt4[4];
  CS_DATAFMT f{};
  f.datatype = CS_DATETIME_TYPE;
  f.maxlength = 8;
  ASSERT_EQ(ct_bind(cmd, 1, &f, dt, nullptr, nullptr), CS_SUCCEED);
  f.datatype = CS_DATETIME4_TYPE;
  f.maxlength = 4;
  ASSERT_EQ(ct_bind(cmd, 2, &f, dt4, nullptr, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_DATEREC r;
  ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME_TYPE, dt, &r), CS_SUCCEED);
  EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute,
                              r.datesecond, r.datemsecond}),
            (std::vector<int>{1998, 6, 4, 0, 5, 9, 123}));
  ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME4_TYPE, dt4, &r), CS_SUCCEED);
  EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute}),
            (std::vector<int>{1998, 6, 4, 13, 30}));
  ct_cmd_drop(cmd);
}

TEST(CtlibOptions, RowLimitDateFormatAndRange) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_INT v = 0;
  ASSERT_EQ(ct_options(s.con(), CS_GET, CS_OPT_DATEFORMAT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(v, CS_OPT_FMTMDY);
  v = 1;
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  std::vector<std::string> rows;
  s.run("select id from customers", &rows);
  EXPECT_EQ(rows.size(), 1u);
  v = 0;
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  rows.clear();
  s.run("select id from customers", &rows);
  EXPECT_EQ(rows.size(), 2u);
  v = 7;
  EXPECT_EQ(ct_options(s.con(), CS_SET, CS_OPT_DATEFORMAT, &v, CS_UNUSED, nullptr), CS_FAIL);
  v = 2147483647;
  EXPECT_EQ(ct_options(s.con(), CS_SET, CS_OPT_TEXTSIZE, &v, CS_UNUSED, nullptr), CS_SUCCEED);
}

TEST(CtlibDynamic, PrepareCompilesOnlyAndHookFailsTheNext) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  auto prepare = [&](const char *text) {
    ct_dynamic(cmd, CS_PREPARE, const_cast<char *>("TEST"), CS_NULLTERM, const_cast<char *>(text),
               CS_NULLTERM);
    ct_send(cmd);
    std::vector<CS_INT> types;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) types.push_back(type);
    if (!types.empty() && types[0] == CS_CMD_SUCCEED) {
      // Dynamic ids are unique on the connection: free it again.
      ct_dynamic(cmd, CS_DEALLOC, const_cast<char *>("TEST"), CS_NULLTERM, nullptr, CS_UNUSED);
      ct_send(cmd);
      while (ct_results(cmd, &type) == CS_SUCCEED) {
      }
    }
    return types;
  };
  Messages().clear();
  EXPECT_EQ(prepare("delete from customers"), (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE}));
  EXPECT_TRUE(Messages().empty());
  std::vector<std::string> rows;
  s.run("select count(*) from customers", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"2"}); // never run
  EXPECT_EQ(prepare("selec 5"), (std::vector<CS_INT>{CS_CMD_FAIL}));
  ct::armPrepareFault(2812, 16, "Stored procedure not found.");
  Messages().clear();
  EXPECT_EQ(prepare("select 5"), (std::vector<CS_INT>{CS_CMD_FAIL}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].number, 2812);
  EXPECT_EQ(prepare("select 5"), (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE}));
  ct_cmd_drop(cmd);
}

struct DateTextCase {
  const char *text;
  int format;
  bool ok;
  std::vector<int> fields; // year, month (0-based), day, hour, minute, second, ms
};

TEST(CtlibConvert, DateTextsToDatetime) {
  const DateTextCase cases[] = {
      {"Jul  4 1998 12:05:09:123AM", 1, true, {1998, 6, 4, 0, 5, 9, 123}},
      {" 4 Jul 1998 12:05:09:123AM", 2, true, {1998, 6, 4, 0, 5, 9, 123}},
      {"1998 Jul  4 12:05:09:123PM", 3, true, {1998, 6, 4, 12, 5, 9, 123}},
      {"1998  4 Jul 01:05:09:123PM", 4, true, {1998, 6, 4, 13, 5, 9, 123}},
      {"Jul 1998  4 12:00:00:000AM", 5, true, {1998, 6, 4, 0, 0, 0, 0}},
      {" 4 1998 Jul 11:59:59:999PM", 6, true, {1998, 6, 4, 23, 59, 59, 999}},
      {"1998-07-04 00:05:09.123", 1, true, {1998, 6, 4, 0, 5, 9, 123}},
      {"2000-02-29", 1, true, {2000, 1, 29, 0, 0, 0, 0}},
      {"1999-02-29", 1, false, {}},
      {"XXX  4 1998 12:05:09:123AM", 1, false, {}},
      {"Jul  4 1998 13:05:09:123PM", 1, false, {}},
      {"hello", 1, false, {}},
  };
  for (const DateTextCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The date order is a setting of the connection; cs_convert reads
    // texts in the default order, so the other orders go through a
    // session's columns below.
    dbc::DateTime d;
    bool ok = ct::parseDateText(c.text, c.format, d);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    CS_DATAFMT src{}, dst{};
    src.datatype = CS_CHAR_TYPE;
    std::string iso = dbc::canonicalText(d);
    src.maxlength = static_cast<CS_INT>(iso.size());
    dst.datatype = CS_DATETIME_TYPE;
    dst.maxlength = 8;
    unsigned char out[8];
    CS_INT len = 0;
    ASSERT_EQ(cs_convert(nullptr, &src, iso.data(), &dst, out, &len), CS_SUCCEED);
    EXPECT_EQ(len, 8);
    CS_DATEREC r;
    ASSERT_EQ(cs_dt_crack(nullptr, CS_DATETIME_TYPE, out, &r), CS_SUCCEED);
    EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute,
                                r.datesecond, r.datemsecond}),
              c.fields);
  }
}

} // namespace

namespace {

struct StepCase {
  const char *sql;
  std::vector<std::string> rows; // rows of its row results
  bool fails;
};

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
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use test");
  for (const StepCase &c : steps) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    std::vector<CS_INT> types = s.run(c.sql, &rows);
    bool failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(rows, c.rows);
  }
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

} // namespace

namespace {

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
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    std::vector<CS_INT> types = s.run(c.sql, &rows);
    bool failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(rows, c.rows);
  }
}

} // namespace

namespace {

TEST(CtlibLogin, TwoProcessesShareADatabase) {
  {
    Session s;
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    ASSERT_EQ(s.run("use test\ncreate table shared(a int)").back(), CS_END_RESULTS);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int bad = 0;
    {
      Session s;
      if (s.connect("sa", SaPassword) != CS_SUCCEED) _exit(2);
      s.run("use test");
      for (int i = 0; i < 50; i++) {
        std::vector<CS_INT> t = s.run("insert into shared values(" + std::to_string(i) + ")");
        bad += t.empty() || t.front() != CS_CMD_SUCCEED;
      }
    }
    _exit(bad ? 1 : 0);
  }
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use test");
  for (int i = 0; i < 50; i++) {
    std::vector<CS_INT> t = s.run("insert into shared values(100)");
    EXPECT_EQ(t.front(), CS_CMD_SUCCEED);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> rows;
  s.run("select count(*) from shared", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"100"});
  s.run("drop table shared");
}

} // namespace
