// A session after the handshake: requests through the message layer's
// client, the ways a session ends and the exit statuses of both processes,
// the keep-alive settings passed on to the watchdog, and the trace streams.
#include <gtest/gtest.h>
#include <signal.h>

#include "host_test.h"

using hosttest::ExitCode;
using hosttest::Session;

namespace {

TEST(Session, RequestsAreAnsweredThroughTheMessageLayer) {
  hosttest::ConsolePath();
  zortest::InetdStandIn inetd(hosttest::Spec(zortest::UniqueName("zorhost"), {}));
  zortest::MsgClient client;
  ASSERT_TRUE(client.Open(inetd.port())) << cserrno;
  // "connect" first: requests over 64 KiB are taken only after it.
  const std::string requests[] = {"hello", "connect", "", std::string(70000, 'x'),
                                  std::string("\0\1\2", 3)};
  for (const std::string &request : requests) {
    std::string answer;
    ASSERT_TRUE(client.Request(request, answer)) << request.size();
    EXPECT_EQ(answer, request);
  }
  pid_t server = inetd.Agent(1);
  client.Close();
  int status;
  ASSERT_TRUE(zortest::WaitExit(server, 10000, &status));
  EXPECT_EQ(ExitCode(status), 1);
}

enum class End {
  Stop,
  CloseFirst,
  KillWatchdog,
  KillServer,
  UnknownUnit,
  NegativeLength,
  TruncatedPacket
};

TEST(Session, EndsAndExitStatuses) {
  struct Case {
    const char *what;
    End end;
  };
  const Case cases[] = {
      {"stop unit", End::Stop},
      {"client closes", End::CloseFirst},
      {"watchdog killed", End::KillWatchdog},
      {"server killed", End::KillServer},
      {"unknown unit", End::UnknownUnit},
      {"negative length", End::NegativeLength},
      {"packet cut short", End::TruncatedPacket},
  };
  for (const Case &c : cases) {
    Session s;
    ASSERT_TRUE(s.Start({})) << c.what;
    int first = s.handshake.first;
    switch (c.end) {
    case End::Stop: zortest::WriteAll(first, zortest::StopUnit()); break;
    case End::CloseFirst: s.handshake.Close(); break;
    case End::KillWatchdog: kill(s.watchdog, SIGKILL); break;
    case End::KillServer: kill(s.server, SIGKILL); break;
    case End::UnknownUnit: zortest::WriteAll(first, std::string("\x09\x00\x01", 3)); break;
    case End::NegativeLength:
      zortest::WriteAll(first, std::string("\x03\xff\xff\xff\xf0", 5));
      break;
    case End::TruncatedPacket:
      zortest::WriteAll(first, std::string("\x03\x00\x00\x00\x10"
                                           "abc",
                                           8));
      s.handshake.Close();
      break;
    }
    int server, watchdog;
    s.WaitBoth(10000, server, watchdog);
    if (c.end == End::KillServer)
      EXPECT_TRUE(WIFSIGNALED(server)) << c.what;
    else
      EXPECT_EQ(ExitCode(server), 1) << c.what << ": " << zortest::DescribeStatus(server);
    if (c.end == End::KillWatchdog)
      EXPECT_TRUE(WIFSIGNALED(watchdog)) << c.what;
    else
      EXPECT_EQ(ExitCode(watchdog), 1) << c.what << ": " << zortest::DescribeStatus(watchdog);
  }
}

// The server holds the client's period and retry count and passes them on;
// the watchdog applies them (both trace what they set).
TEST(Session, KeepAliveSettingsReachTheWatchdog) {
  struct Case {
    std::string unit;
    const char *line;
  };
  const Case cases[] = {
      {zortest::TimerUnit(5), "set timer to 10"}, {zortest::TimerUnit(90), "set timer to 60"},
      {zortest::TimerUnit(0), "set timer to 0"},  {zortest::TimerUnit(33), "set timer to 33"},
      {zortest::RetryUnit(0), "set redo to 2"},   {zortest::RetryUnit(1), "set redo to 2"},
      {zortest::RetryUnit(7), "set redo to 7"},
  };
  for (const Case &c : cases) {
    zortest::TempDir dir;
    std::string trace = dir.File("trace");
    Session s;
    ASSERT_TRUE(s.Start({"-output=" + trace, "-debug"}));
    zortest::WriteAll(s.handshake.first, c.unit + zortest::StopUnit());
    int server, watchdog;
    s.WaitBoth(10000, server, watchdog);
    EXPECT_EQ(ExitCode(server), 1);
    EXPECT_EQ(ExitCode(watchdog), 1);
    EXPECT_EQ(zortest::LinesWith(trace, s.name + "(").size() > 0, true);
    EXPECT_EQ(zortest::LinesWith(trace, c.line).size(), 2u) << c.line << "\n"
                                                            << zortest::ReadFile(trace);
    EXPECT_EQ(zortest::LinesWith(trace, "Big Brother(").empty(), false);
  }
}

TEST(Session, WatchdogTracesIntoItsOwnFile) {
  zortest::TempDir dir;
  std::string trace = dir.File("trace"), watch = dir.File("watch");
  Session s;
  ASSERT_TRUE(s.Start({"-o=" + trace, "-de", "-o2=" + watch}));
  zortest::WriteAll(s.handshake.first, zortest::StopUnit());
  int server, watchdog;
  s.WaitBoth(10000, server, watchdog);
  EXPECT_FALSE(zortest::LinesWith(trace, "Server is running").empty());
  EXPECT_TRUE(zortest::LinesWith(trace, "Big Brother").empty());
  EXPECT_FALSE(zortest::LinesWith(watch, "Big Brother(").empty());
  EXPECT_FALSE(zortest::LinesWith(watch, "DoBigBrother() function").empty());
}

} // namespace
