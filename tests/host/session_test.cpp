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

// The server reads what has arrived and cuts the units from it: requests
// that arrive in one segment are answered one by one, in order, and a
// request cut anywhere is read whole.
TEST(Session, RequestsSplitOrJoinedInSegments) {
  Session s;
  ASSERT_TRUE(s.Start({}));
  const int first = s.handshake.first;
  const std::string one = zortest::DataUnit("one"), two = zortest::DataUnit("second");
  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(first, one + two + zortest::TimerUnit(20) + one));
  for (const char *expected : {"one", "second", "one"}) {
    ASSERT_TRUE(zortest::ReadDataUnit(first, answer, 10000)) << expected;
    EXPECT_EQ(answer, expected);
  }
  for (size_t cut = 1; cut < two.size(); ++cut) {
    ASSERT_TRUE(zortest::WriteAll(first, two.substr(0, cut)));
    ASSERT_TRUE(zortest::WriteAll(first, two.substr(cut)));
    ASSERT_TRUE(zortest::ReadDataUnit(first, answer, 10000)) << cut;
    EXPECT_EQ(answer, "second") << cut;
  }
  ASSERT_TRUE(zortest::WriteAll(first, zortest::StopUnit()));
  int server, watchdog;
  s.WaitBoth(10000, server, watchdog);
  EXPECT_EQ(ExitCode(server), 1);
  EXPECT_EQ(ExitCode(watchdog), 1);
}

// Units that arrive in the segment of a request are read with it; the
// interruption check of a running request still sees them (the test
// agent answers a 1003 request with what the check gives).
TEST(Session, UnitsReadWithARequestStillInterruptIt) {
  const std::string running("\x03\xeb\x00\x00\x00\x07", 6);
  struct Case {
    const char *what;
    std::string behind;
    int seen; // 0 nothing, 1 a cancel of the running statement, 2 the stop
  };
  const Case cases[] = {
      {"nothing", "", 0},
      {"the client's stop", zortest::StopUnit(), 2},
      {"a cancel of its statement", zortest::DataUnit(std::string("\x03\xea\x00\x00\x00\x07", 6)),
       1},
      {"a cancel of another statement",
       zortest::DataUnit(std::string("\x03\xea\x00\x00\x00\x08", 6)), 0},
      {"a keep-alive period, then the stop", zortest::TimerUnit(30) + zortest::StopUnit(), 2},
  };
  for (const Case &c : cases) {
    Session s;
    ASSERT_TRUE(s.Start({})) << c.what;
    ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit(running) + c.behind));
    std::string answer;
    ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000)) << c.what;
    EXPECT_EQ(answer, std::string(1, static_cast<char>(c.seen))) << c.what;
    zortest::WriteAll(s.handshake.first, zortest::StopUnit());
    int server, watchdog;
    s.WaitBoth(10000, server, watchdog);
    EXPECT_EQ(ExitCode(server), 1) << c.what;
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
