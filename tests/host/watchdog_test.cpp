// The watchdog's keep-alive as the client sees it, and the handshake's time
// limit.  These tests wait for real periods (10 seconds and more).
#include <gtest/gtest.h>
#include <time.h>

#include <thread>
#include <vector>

#include "host_test.h"

using hosttest::ExitCode;
using hosttest::Session;

namespace {

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The pings a silent client gets on the second connection, as times from
// startMs, until the connection closes (closedMs) or timeoutMs passes.
struct PingLog {
  std::vector<long long> pings;
  long long closedMs = -1;
};

PingLog CollectPings(int fd, long long startMs, int timeoutMs) {
  PingLog log;
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return log;
    int byte = zortest::ReadByte(fd, static_cast<int>(left));
    if (byte == -1) return log;
    if (byte == -2) {
      log.closedMs = NowMs() - startMs;
      return log;
    }
    log.pings.push_back(NowMs() - startMs);
  }
}

// A silent client: the first ping CSTimer seconds after the watchdog
// starts, each later one CSTimer seconds after the end of the previous
// ping's 5-second wait; the watchdog ends after CSRedo + 1 unanswered
// pings (-redo= below 0 counts as 0), and the server with it.  The cases
// run side by side.
TEST(Watchdog, SilentClientIsDeclaredDead) {
  struct Case {
    const char *redo;
    size_t pings;
  };
  const Case cases[] = {{"-redo=-5", 1}, {"-redo=1", 2}};
  const size_t n = sizeof cases / sizeof cases[0];
  Session sessions[n];
  long long starts[n];
  PingLog logs[n];
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(sessions[i].Start({"-timer=10", cases[i].redo})) << cases[i].redo;
    starts[i] = NowMs();
  }
  std::vector<std::thread> readers;
  for (size_t i = 0; i < n; ++i)
    readers.emplace_back(
        [&, i] { logs[i] = CollectPings(sessions[i].handshake.second, starts[i], 45000); });
  for (std::thread &reader : readers) reader.join();
  for (size_t i = 0; i < n; ++i) {
    const PingLog &log = logs[i];
    const char *what = cases[i].redo;
    ASSERT_EQ(log.pings.size(), cases[i].pings) << what;
    EXPECT_GE(log.pings[0], 9000) << what;
    EXPECT_LT(log.pings[0], 13000) << what;
    for (size_t k = 1; k < log.pings.size(); ++k) {
      EXPECT_GE(log.pings[k] - log.pings[k - 1], 14000) << what; // 10 s after the wait
      EXPECT_LT(log.pings[k] - log.pings[k - 1], 18000) << what;
    }
    ASSERT_GE(log.closedMs, 0) << what;
    EXPECT_GE(log.closedMs - log.pings.back(), 4000) << what; // the last ping's wait
    int server, watchdog;
    sessions[i].WaitBoth(10000, server, watchdog);
    EXPECT_EQ(ExitCode(watchdog), 1) << what;
    EXPECT_EQ(ExitCode(server), 1) << what;
    EXPECT_TRUE(zortest::WaitClosed(sessions[i].handshake.first, 1000)) << what;
  }
}

// An answered ping keeps the session, and so does a byte sent between
// pings, read when the next ping goes out; a period of 0 switches the
// pings off.
TEST(Watchdog, AnsweredPingsAndPingsSwitchedOff) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=10", "-redo=0"}));
  ASSERT_EQ(zortest::ReadByte(s.handshake.second, 13000), 0);
  ASSERT_TRUE(zortest::WriteAll(s.handshake.second, std::string(1, 'a')));
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 6500), -1); // past the ping's wait
  ASSERT_TRUE(zortest::Alive(s.watchdog));
  ASSERT_TRUE(zortest::WriteAll(s.handshake.second, std::string(1, 'b'))); // between pings
  ASSERT_EQ(zortest::ReadByte(s.handshake.second, 6000), 0);
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 6500), -1); // past that ping's wait
  ASSERT_TRUE(zortest::Alive(s.watchdog));
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::TimerUnit(0)));
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 12000), -1); // no ping any more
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
  EXPECT_EQ(
      zortest::LinesWith(console, name + ": Sorry cannot continue, maybe client is dead").size(),
      1u);
  close(first);
}

} // namespace
