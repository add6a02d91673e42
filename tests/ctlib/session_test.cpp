// Sessions and logins of the Sybase layer, and the fixture server the
// layer's tests share (made once, by the environment registered here).
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"
#include "dbmemory.h"

#include <signal.h>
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

// A process that starts the layer before its first use of SQLite keeps
// SQLite's heap limit: its memory is counted (the limit reads the count),
// and a statement that would pass the limit fails alone.
TEST(CtlibLogin, LayerProcessKeepsSqlitesHeapLimit) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // (A new process's SQLite, not yet started.)
    sqlite3_shutdown();
    int bad = 0;
    {
      Session s;
      if (s.connect("sa", SaPassword) != CS_SUCCEED) _exit(2);
      std::vector<std::string> rows;
      s.run("select convert(varchar(10), 6 * 7)", &rows);
      bad += rows != std::vector<std::string>{"42"};
      bad += dbc::heapUsed() <= 0;
      // Past a lower limit: the statement fails, the session goes on.
      const int64_t before = dbc::heapLimit(8 * 1024 * 1024);
      s.con()->internal = true;
      sqlite3_stmt *st = nullptr;
      const int rc =
          sqlite3_prepare_v2(s.con()->db().handle(), "select length(randomblob(16 * 1024 * 1024))",
                             -1, &st, nullptr) == SQLITE_OK
              ? sqlite3_step(st)
              : SQLITE_ERROR;
      sqlite3_finalize(st);
      s.con()->internal = false;
      dbc::heapLimit(before);
      bad += rc != SQLITE_NOMEM;
      rows.clear();
      s.run("select convert(varchar(10), 6 * 7)", &rows);
      bad += rows != std::vector<std::string>{"42"};
    }
    _exit(bad ? 1 : 0);
  }
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 6000 && (done = waitpid(child, &status, WNOHANG)) == 0; waited++)
    usleep(10000);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
