// The dispatcher inside a running agent: requests sent over a real socket
// by a client reach the back end's handlers, unserved options get no
// answer, and a request cut short ends the session.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

std::string I2(int v) { return {char(v >> 8), char(v)}; }
std::string I4(int v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string T(const std::string &text) { return text + std::string(1, '\0'); }

zortest::AgentSpec Spec() {
  int fd = open(DISPATCH_TEST_CONSOLE, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) close(fd);
  zortest::AgentSpec spec;
  spec.path = DISPATCH_TEST_AGENT;
  spec.argv = {zortest::UniqueName("zordispatch"), "-lowercase", "-u=scott"};
  spec.env = {"PATH=/usr/bin:/bin"};
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char *value = getenv(name)) spec.env.push_back(std::string(name) + "=" + value);
  return spec;
}

// The recording back end answers Int2 its answer code, then the call's text.
TEST(DispatchAgent, RequestsReachTheHandlers) {
  zortest::InetdStandIn inetd(Spec());
  zortest::MsgClient client;
  ASSERT_TRUE(client.Open(inetd.port())) << cserrno;
  struct Step {
    std::string request;
    int code;
    std::string callStart; // the call text up to the connection handle
    std::string callEnd;   // after it
  } steps[] = {
      {I2(1004) + I2(200) + T("PROD") + T("scott") + T("tiger") + T("") + T("excel"), 2004,
       "QelReqConnect(", ",200,'PROD','scott','tiger','','excel')"},
      {I2(1000) + I4(42), 2000, "QelReqAllocStmt(", ",42)"},
      {I2(1014) + I4(1) + T("select * from emp"), 2014, "QelReqPrepare(",
       ",1,'select * from emp',1014)"},
      {I2(1021) + I2(109) + T("PROD"), 2021, "QelSetCurrentQualifier(", ",'PROD')"},
      {I2(1025), 0, "QelUnknownCode(", ")"},
  };
  for (const Step &s : steps) {
    std::string answer;
    ASSERT_TRUE(client.Request(s.request, answer)) << s.callStart;
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(answer.substr(0, 2), I2(s.code));
    std::string call = answer.substr(2);
    EXPECT_EQ(call.rfind(s.callStart, 0), 0u) << call;
    EXPECT_NE(call.find(s.callEnd + std::string(1, '\0')), std::string::npos) << call;
  }
  // An option that is not served is answered by nothing; the next request
  // is served as usual.
  std::string answer;
  EXPECT_FALSE(client.Request(I2(1015) + I4(1) + I2(4), answer, 300));
  ASSERT_TRUE(client.Request(I2(1035), answer));
  EXPECT_EQ(answer.substr(0, 2), I2(2035));

  pid_t server = inetd.Agent(1);
  client.Close();
  int status;
  ASSERT_TRUE(zortest::WaitExit(server, 10000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << zortest::DescribeStatus(status);
}

TEST(DispatchAgent, RequestCutShortEndsTheSession) {
  zortest::InetdStandIn inetd(Spec());
  zortest::MsgClient client;
  ASSERT_TRUE(client.Open(inetd.port())) << cserrno;
  std::string answer;
  ASSERT_TRUE(client.Request(I2(1002) + I4(3), answer));
  EXPECT_FALSE(client.Request(I2(1002) + I2(3), answer)); // two bytes short
  pid_t server = inetd.Agent(1);
  int status;
  ASSERT_TRUE(zortest::WaitExit(server, 10000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << zortest::DescribeStatus(status);
  client.Close();
}

} // namespace
