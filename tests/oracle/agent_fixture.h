// The Oracle agent end to end: a temporary ORACLE_HOME with the database
// "prod" (users SYSTEM and SCOTT), the real agent program started under the
// harness's inetd stand-in with chosen options, and clients of the request
// protocol connected to it (the shared part: zortest::AgentTest,
// tests/harness/agent_test.h).
//
//   class MyTest : public OracleAgentTest {};
//   TEST_F(MyTest, Works) {
//     StartAgent();                        // -output=<trace> -debug
//     QelClient &c = Client();
//     QclAnswer a = c.Connect(200, "PROD", "SCOTT", ScottPassword());
//     ...
//     EXPECT_NE(Trace().find("QelReqConnect()"), std::string::npos);
//   }
//
// Every wait is bounded; the agent processes are killed when the test ends.
#ifndef ZOR_TESTS_ORACLE_AGENT_FIXTURE_H
#define ZOR_TESTS_ORACLE_AGENT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../common/home.h"
#include "agent_test.h"
#include "harness.h"
#include "qelclient.h"

struct OracleAgentOptions {
  bool debug = true;              // -debug
  bool lowercase = false;         // -lowercase
  std::string config;             // -config=<path>, when not empty
  std::vector<std::string> extra; // further arguments, in order
  std::string oracleSid;          // ORACLE_SID in the agent's environment, when not empty
};

class OracleAgentTest : public zortest::AgentTest {
protected:
  // The database's name as the agent finds it under ORACLE_HOME.
  static constexpr const char *kDatabase = "prod";

  void SetUp() override;

  // The users' passwords (made up per test run, never built in).
  const std::string &SystemPassword() const { return systemPassword_; }
  const std::string &ScottPassword() const { return scottPassword_; }
  // For a fixture that puts another database in place of the one made.
  void SetPasswords(const std::string &system, const std::string &scott) {
    systemPassword_ = system;
    scottPassword_ = scott;
  }

  // Starts the agent under the inetd stand-in; a later call replaces it.
  void StartAgent(const OracleAgentOptions &options = {});
  // Connects the client as SCOTT to the database and expects success.
  void ConnectScott(QelClient &client);
  // Starts the agent without its debug trace and connects Client() as SCOTT.
  void StartQuietSession();

  // Runs one SQL statement as user with password, in this process through
  // the Oracle client layer (setup and checks): 0 or the Oracle error.
  int RunSql(const std::string &user, const std::string &password, const std::string &sql);
  int RunSql(const std::string &sql) { return RunSql("SCOTT", scottPassword_, sql); }
  // The first column of the first row of a query as text ("<null>" for
  // NULL, "<n>" for Oracle error n).
  std::string QueryValue(const std::string &sql);

private:
  std::string systemPassword_;
  std::string scottPassword_;
  std::unique_ptr<zortest::Home> database_; // made in Home()
};

#endif
