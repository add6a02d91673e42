// The query client from the command line against the real agent: rows and
// a count on standard output, and the reasons of a refused connect in words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../common/tool_run.h"
#include "agent_fixture.h"
#include "harness.h"

namespace {

class ZorQueryTest : public OracleAgentTest {
protected:
  // The client as user, the password in $ZOR_PASSWORD when not empty.
  zortest::ToolOutput Query(const std::string &args, const std::string &password, int port = 0) {
    std::string env = "env -u ZOR_PASSWORD ";
    if (!password.empty()) env += "ZOR_PASSWORD='" + password + "' ";
    return zortest::RunToolApart(env + ZORODBC_QUERY " -h 127.0.0.1 -p " +
                                 std::to_string(port ? port : Port()) + " " + args);
  }
};

TEST_F(ZorQueryTest, RowsAndTheReasonsOfARefusedConnect) {
  alarm(200);
  ASSERT_EQ(RunSql("CREATE TABLE t (a NUMBER(3), b VARCHAR2(5))"), 0);
  ASSERT_EQ(RunSql("INSERT INTO t VALUES (1, 'one')"), 0);
  OracleAgentOptions options;
  options.config = WriteAccessFile("[DENIED]\n*,SYSTEM,*\n");
  StartAgent(options);
  struct Case {
    std::string args, password;
    int status;
    std::string out, err;
  } cases[] = {
      {"-d PROD -u SCOTT 'select a, b from t'", ScottPassword(), 0, "A | B\n1 | one\n(1 row)\n",
       ""},
      // The deployment check of the README: the dictionary's catalog.
      {"-d PROD -u SCOTT 'SELECT * FROM cat'", ScottPassword(), 0,
       "TABLE_NAME | TABLE_TYPE\nT | TABLE\n(1 row)\n", ""},
      {"-d PROD -u SCOTT 'select a from t'", "", 2, "",
       "zorodbc-query: no password for SCOTT\nPut it in $ZOR_PASSWORD or in a file given by -w.\n"},
      {"-d PROD -u SCOTT 'select a from t'", "wrong", 1, "",
       "zorodbc-query: connect failed: the database refused user SCOTT: wrong user name or "
       "password (error 4, 29, 0)\n"},
      {"-d PROD -u SYSTEM 'select 1 from dual'", SystemPassword(), 1, "",
       "zorodbc-query: connect failed: user SYSTEM may not connect to database PROD: the agent's "
       "access file refuses it (error 3, 56, 3005)\n"},
      {"-d NOSUCH -u SCOTT 'select 1 from dual'", ScottPassword(), 1, "",
       "zorodbc-query: connect failed: database NOSUCH is not available: no such database, or it "
       "cannot be opened (error 4, 56, 3022)\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = Query(c.args, c.password);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  alarm(0);
}

// A mistake on the command line says its reason first; asking for help is
// no mistake.
TEST_F(ZorQueryTest, MistakesSayTheirReason) {
  struct Case {
    const char *args;
    int status;
    const char *out, *err;
  } cases[] = {
      {"--help", 0, "usage: zorodbc-query", ""},
      {"-h", 0, "usage: zorodbc-query", ""},
      {"-p 1 -u a --help", 0, "usage: zorodbc-query", ""},
      {"-x", 2, "", "zorodbc-query: unknown option -x\nTry 'zorodbc-query --help'.\n"},
      {"-u a q", 2, "",
       "zorodbc-query: no port (-p) or not a port number\nTry 'zorodbc-query --help'.\n"},
      {"-p 5 q", 2, "", "zorodbc-query: no user (-u)\nTry 'zorodbc-query --help'.\n"},
      {"-p 5 -u a", 2, "", "zorodbc-query: no query\nTry 'zorodbc-query --help'.\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = zortest::RunToolApart(ZORODBC_QUERY " " + std::string(c.args));
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // A password file that others may read is refused before connecting.
  std::string file = Home() + "/openpw";
  zortest::WriteFile(file, "pw\n");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  zortest::ToolOutput r = zortest::RunToolApart(ZORODBC_QUERY " -p 1 -u a -w " + file + " q");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zorodbc-query: password file " + file +
                       ": group or others may read it (chmod 600 it)\n");
}

// Nothing listens on a port just closed: the system's reason and a hint.
TEST_F(ZorQueryTest, ARefusedConnectionSaysWhy) {
  alarm(100);
  int port = 0;
  {
    zortest::InetdStandIn closed(zortest::AgentSpec{"/bin/true", {"true"}, {}, "", {}});
    port = closed.port();
  }
  zortest::ToolOutput r = Query("-u SCOTT 'select 1 from dual'", "pw", port);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zorodbc-query: cannot connect to 127.0.0.1 port " + std::to_string(port) +
                       ": Connection refused\n"
                       "Is the agent's service on that port (/etc/services, /etc/inetd.conf)?\n");
  alarm(0);
}

} // namespace
