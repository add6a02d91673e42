// The Oracle agent end to end: see agent_fixture.h.
#include "agent_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>

#include "oraadmin.h"
#include "oci7.h"

namespace {

std::string MadeUpPassword(const char *stem) {
  std::random_device device;
  return std::string(stem) + std::to_string(device() % 1000000);
}

// A session of the Oracle client layer, logged off when it goes.
struct OciSession {
  OraLda lda{};
  uint8_t hda[256]{};
  int rc = -1;
  OciSession(const std::string &user, const std::string &password) {
    rc = orlon(&lda, hda, user.c_str(), -1, password.c_str(), -1, 0);
    if (rc != 0) rc = lda.rc != 0 ? lda.rc : rc;
  }
  ~OciSession() {
    if (rc == 0) ologof(&lda);
  }
};

} // namespace

void OracleAgentTest::SetUp() {
  home_ = std::make_unique<zortest::TempDir>();
  systemPassword_ = MadeUpPassword("sys");
  scottPassword_ = MadeUpPassword("tiger");
  ASSERT_TRUE(ora::createDatabase(home_->path().c_str(), kDatabase, systemPassword_).ok());
  ASSERT_TRUE(ora::addUser(home_->path().c_str(), kDatabase, "scott", scottPassword_).ok());
  tracePath_ = home_->File("trace.txt");
}

void OracleAgentTest::TearDown() {
  client_.reset();
  inetd_.reset();
  home_.reset();
}

void OracleAgentTest::StartAgent(const OracleAgentOptions &options) {
  client_.reset();
  inetd_.reset();
  // The test host's console must exist before an agent writes to it.
  int console = open(ORACLE_TEST_CONSOLE, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (console >= 0) close(console);

  zortest::AgentSpec spec;
  spec.path = ORACLE_TEST_AGENT;
  spec.argv = {zortest::UniqueName("zorodbc-oracle"), "-output=" + tracePath_};
  if (options.debug) spec.argv.push_back("-debug");
  if (options.lowercase) spec.argv.push_back("-lowercase");
  if (!options.config.empty()) spec.argv.push_back("-config=" + options.config);
  for (const std::string &arg : options.extra) spec.argv.push_back(arg);
  spec.env = {"ORACLE_HOME=" + home_->path(), "PATH=/usr/bin:/bin"};
  if (!options.oracleSid.empty()) spec.env.push_back("ORACLE_SID=" + options.oracleSid);
  inetd_ = std::make_unique<zortest::InetdStandIn>(spec);
  ASSERT_GT(inetd_->port(), 0);
}

QelClient &OracleAgentTest::Client() {
  if (!client_) {
    client_ = NewClient();
    EXPECT_NE(client_->handle(), 0) << "the agent did not accept the session";
  }
  return *client_;
}

std::unique_ptr<QelClient> OracleAgentTest::NewClient() {
  auto client = std::make_unique<QelClient>();
  if (inetd_ == nullptr) {
    ADD_FAILURE() << "StartAgent first";
    return client;
  }
  EXPECT_TRUE(client->Open("127.0.0.1", inetd_->port(), 30)) << "cserrno " << cserrno;
  return client;
}

void OracleAgentTest::ConnectScott(QelClient &client) {
  QclAnswer a = client.Connect(200, "PROD", "SCOTT", scottPassword_);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.code, 2004);
  ASSERT_TRUE(a.triple().component != 3 && a.triple().component != 4)
      << "connect failed: (" << a.triple().component << ", " << a.triple().odbcIndex << ", "
      << a.triple().native << ")";
}

std::string OracleAgentTest::Trace() const { return zortest::ReadFile(tracePath_); }

std::string OracleAgentTest::WriteAccessFile(const std::string &text) {
  std::string path = home_->File("access" + std::to_string(++files_) + ".conf");
  zortest::WriteFile(path, text);
  return path;
}

int OracleAgentTest::RunSql(const std::string &user, const std::string &password,
                            const std::string &sql) {
  setenv("ORACLE_HOME", home_->path().c_str(), 1);
  setenv("ORACLE_SID", kDatabase, 1);
  OciSession session(user, password);
  if (session.rc != 0) return session.rc;
  OraCda cursor{};
  int rc = oopen(&cursor, &session.lda, nullptr, -1, -1, nullptr, -1);
  if (rc == 0) rc = oparse(&cursor, sql.c_str(), -1, 0, 2);
  if (rc == 0) rc = oexec(&cursor);
  if (rc != 0) rc = cursor.rc != 0 ? cursor.rc : rc;
  oclose(&cursor);
  if (rc == 0) ocom(&session.lda);
  return rc;
}

std::string OracleAgentTest::QueryValue(const std::string &sql) {
  setenv("ORACLE_HOME", home_->path().c_str(), 1);
  setenv("ORACLE_SID", kDatabase, 1);
  OciSession session("SCOTT", scottPassword_);
  if (session.rc != 0) return "<" + std::to_string(session.rc) + ">";
  OraCda cursor{};
  char buffer[256] = {};
  int16_t indicator = 0;
  oopen(&cursor, &session.lda, nullptr, -1, -1, nullptr, -1);
  oparse(&cursor, sql.c_str(), -1, 1, 2);
  odefin(&cursor, 1, reinterpret_cast<uint8_t *>(buffer), sizeof buffer, ORA_EXT_STRING, -1,
         &indicator, nullptr, -1, -1, nullptr, nullptr);
  int rc = oexfet(&cursor, 1, 1, 0);
  if (rc != 0) rc = cursor.rc != 0 ? cursor.rc : rc;
  oclose(&cursor);
  if (rc != 0) return "<" + std::to_string(rc) + ">";
  return indicator == -1 ? "<null>" : buffer;
}
