// The Oracle agent end to end: see agent_fixture.h.
#include "agent_fixture.h"

#include <stdlib.h>

#include "../common/home_oracle.h"
#include "oci7.h"

namespace {

// A session of the Oracle client layer, logged off when it goes.
struct OciSession {
  OraLda lda{};
  uint8_t hda[256]{};
  int rc = -1;
  OciSession(const std::string &user, const std::string &password) {
    rc = orlon(&lda, hda, user.c_str(), -1, password.c_str(), -1, 0);
    // The error kept in the logon area is preferred to the return code when it is set.
    if (rc != 0) rc = lda.rc != 0 ? lda.rc : rc;
  }
  ~OciSession() {
    // Logs off only a session whose logon succeeded.
    if (rc == 0) ologof(&lda);
  }
};

} // namespace

void OracleAgentTest::SetUp() {
  zortest::AgentTest::SetUp();
  // Passwords are made up for each test and kept, so RunSql, QueryValue and ConnectScott can log
  // on with them.
  systemPassword_ = MadeUpPassword("sys");
  scottPassword_ = MadeUpPassword("tiger");
  zortest::HomeSpec spec;
  spec.in = Home();
  spec.database = kDatabase;
  spec.adminPassword = systemPassword_;
  spec.password = scottPassword_;
  database_ = std::make_unique<zortest::OracleHome>(spec);
  ASSERT_EQ(database_->error(), "");
}

void OracleAgentTest::StartAgent(const OracleAgentOptions &options) {
  zortest::AgentProgram program;
  program.path = ORACLE_TEST_AGENT;
  program.name = "zorodbc-oracle";
  if (options.debug) program.args.push_back("-debug");
  if (options.lowercase) program.args.push_back("-lowercase");
  if (!options.config.empty()) program.args.push_back("-config=" + options.config);
  for (const std::string &arg : options.extra) program.args.push_back(arg);
  // The agent gets only ORACLE_HOME and PATH; ORACLE_SID is added just when the options give one.
  program.env = {"ORACLE_HOME=" + Home(), "PATH=/usr/bin:/bin"};
  if (!options.oracleSid.empty()) program.env.push_back("ORACLE_SID=" + options.oracleSid);
  program.console = ORACLE_TEST_CONSOLE;
  StartAgentProgram(program);
}

void OracleAgentTest::StartQuietSession() {
  OracleAgentOptions quiet;
  quiet.debug = false;
  StartAgent(quiet);
  ConnectScott(Client());
}

void OracleAgentTest::ConnectScott(QelClient &client) {
  QclAnswer a = client.Connect(200, "PROD", "SCOTT", scottPassword_);
  ASSERT_TRUE(a.ok);
  // The connect must answer with code 2004, and a triple whose component is 3 or 4 counts as a
  // failed connect.
  ASSERT_EQ(a.code, 2004);
  ASSERT_TRUE(a.triple().component != 3 && a.triple().component != 4)
      << "connect failed: (" << a.triple().component << ", " << a.triple().odbcIndex << ", "
      << a.triple().native << ")";
}

int OracleAgentTest::RunSql(const std::string &user, const std::string &password,
                            const std::string &sql) {
  // Called before each logon in RunSql and QueryValue.
  database_->Point();
  OciSession session(user, password);
  if (session.rc != 0) return session.rc;
  OraCda cursor{};
  int rc = oopen(&cursor, &session.lda, nullptr, -1, -1, nullptr, -1);
  // An immediate parse (0), where QueryValue defers (1) so the parse is done together with its
  // define and fetch.
  if (rc == 0) rc = oparse(&cursor, sql.c_str(), -1, 0, 2);
  if (rc == 0) rc = oexec(&cursor);
  if (rc != 0) rc = cursor.rc != 0 ? cursor.rc : rc;
  oclose(&cursor);
  // Commits only when the statement succeeded.
  if (rc == 0) ocom(&session.lda);
  return rc;
}

std::string OracleAgentTest::QueryValue(const std::string &sql) {
  database_->Point();
  OciSession session("SCOTT", scottPassword_);
  if (session.rc != 0) return "<" + std::to_string(session.rc) + ">";
  OraCda cursor{};
  char buffer[256] = {};
  int16_t indicator = 0;
  oopen(&cursor, &session.lda, nullptr, -1, -1, nullptr, -1);
  oparse(&cursor, sql.c_str(), -1, 1, 2);
  odefin(&cursor, 1, reinterpret_cast<uint8_t *>(buffer), sizeof buffer, ORA_EXT_STRING, -1,
         &indicator, nullptr, -1, -1, nullptr, nullptr);
  // Executes and fetches a single row into buffer in one call.
  int rc = oexfet(&cursor, 1, 1, 0);
  if (rc != 0) rc = cursor.rc != 0 ? cursor.rc : rc;
  oclose(&cursor);
  // Errors come back as "<code>" and NULL as "<null>", so callers can tell them from a fetched
  // value.
  if (rc != 0) return "<" + std::to_string(rc) + ">";
  return indicator == -1 ? "<null>" : buffer;
}
