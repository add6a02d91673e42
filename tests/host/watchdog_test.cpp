// The watchdog's keep-alive as the client sees it, and the handshake's time
// limit.  These tests wait for real periods (10 seconds and more).
#include <gtest/gtest.h>
#include <time.h>

#include "host_test.h"

using hosttest::ExitCode;
using hosttest::Session;

namespace {

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// -redo= below 0 counts as 0: the first unanswered ping ends the session,
// after the ping's 5-second wait.
TEST(Watchdog, SilentClientIsDeclaredDead) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=10", "-redo=-5"}));
  long long start = NowMs();
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 8000), -1);  // nothing before the period
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 5000), 0);   // the ping
  long long ping = NowMs() - start;
  EXPECT_GE(ping, 9000);
  int server, watchdog;
  s.WaitBoth(15000, server, watchdog);
  EXPECT_EQ(ExitCode(watchdog), 1);
  EXPECT_EQ(ExitCode(server), 1);
  EXPECT_GE(NowMs() - start, ping + 4000);  // the wait after the ping
  EXPECT_TRUE(zortest::WaitClosed(s.handshake.first, 1000));
}

// An answered ping keeps the session; a period of 0 switches the pings off.
TEST(Watchdog, AnsweredPingsAndPingsSwitchedOff) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=10", "-redo=0"}));
  ASSERT_EQ(zortest::ReadByte(s.handshake.second, 13000), 0);
  ASSERT_TRUE(zortest::WriteAll(s.handshake.second, std::string(1, 'a')));
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 6500), -1);  // past the ping's wait
  ASSERT_TRUE(zortest::Alive(s.watchdog));
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::TimerUnit(0)));
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 12000), -1);  // no ping any more
  EXPECT_TRUE(zortest::Alive(s.watchdog));
  EXPECT_TRUE(zortest::Alive(s.server));
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::StopUnit()));
  int server, watchdog;
  s.WaitBoth(10000, server, watchdog);
  EXPECT_EQ(ExitCode(server), 1);
  EXPECT_EQ(ExitCode(watchdog), 1);
}

// A closed second connection ends the session at the next ping.
TEST(Watchdog, ClosedSecondConnectionEndsAtTheNextPing) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=10"}));
  close(s.handshake.second);
  s.handshake.second = -1;
  int server, watchdog;
  s.WaitBoth(20000, server, watchdog);
  EXPECT_EQ(ExitCode(watchdog), 1);
  EXPECT_EQ(ExitCode(server), 1);
}

// A client that never opens the second connection: after 60 seconds the
// console says so and the agent ends with status 0.
TEST(Watchdog, HandshakeTimeLimit) {
  std::string console = hosttest::ConsolePath();
  std::string name = zortest::UniqueName("zorhost");
  zortest::InetdStandIn inetd(hosttest::Spec(name, {}));
  int first = zortest::ConnectLoopback(inetd.port());
  ASSERT_GE(first, 0);
  unsigned char head[21];
  ASSERT_TRUE(zortest::ReadExactly(first, head, sizeof head, 10000));
  pid_t agent = inetd.Agent(1);
  int status;
  ASSERT_TRUE(zortest::WaitExit(agent, 75000, &status));
  EXPECT_EQ(ExitCode(status), 0);
  EXPECT_EQ(zortest::LinesWith(console, name + ": Sorry cannot continue, maybe client is dead").size(), 1u);
  close(first);
}

}  // namespace
