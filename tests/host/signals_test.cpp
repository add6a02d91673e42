// The host's signal handlers: SIGTERM only reports the session on the
// console; after HookSignals a signal is logged under /tmp and passed on to
// what handled it before.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "host_test.h"

using hosttest::ExitCode;
using hosttest::Session;

namespace {

std::string LogPath(const std::string &name) { return "/tmp/" + name + ".log"; }

// Waits up to timeoutMs for count lines with needle in the file.
bool WaitLines(const std::string &path, const std::string &needle, size_t count, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (zortest::LinesWith(path, needle).size() >= count) return true;
    usleep(10000);
  }
  return false;
}

// The client as the agent names it: the loopback's host name, or its
// address when the name is unknown.
bool ByLoopback(const std::string &line) {
  for (const char *by : {" by localhost", " by [127.000.000.001]"})
    if (line.size() >= strlen(by) && line.compare(line.size() - strlen(by), strlen(by), by) == 0)
      return true;
  return false;
}

void Hook(Session &s) {
  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("hook")));
  ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000));
  ASSERT_EQ(answer, "hook");
}

TEST(Signals, TermIsReportedOnTheConsoleAndTheSessionGoesOn) {
  std::string console = hosttest::ConsolePath();
  Session s;
  ASSERT_TRUE(s.Start({}));
  usleep(200000); // the watchdog has taken its name
  const std::string watchdogLine = "Process Big Brother connected at ";
  for (int round = 1; round <= 2; ++round) { // the handler stays installed
    ASSERT_TRUE(zortest::WaitCatching(s.server, SIGTERM, 5000));
    ASSERT_EQ(kill(s.server, SIGTERM), 0);
    ASSERT_TRUE(WaitLines(console, "Process " + s.name + " connected at ", round, 5000));
    size_t before = zortest::LinesWith(console, watchdogLine).size();
    ASSERT_TRUE(zortest::WaitCatching(s.watchdog, SIGTERM, 5000));
    ASSERT_EQ(kill(s.watchdog, SIGTERM), 0);
    ASSERT_TRUE(WaitLines(console, watchdogLine, before + 1, 5000));
  }
  EXPECT_EQ(zortest::LinesWith(console, "Process " + s.name + " connected at ").size(), 2u);
  std::string line = zortest::LinesWith(console, "Process " + s.name + " connected at ")[0];
  EXPECT_TRUE(ByLoopback(line)) << line;
  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("still")));
  ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000));
  EXPECT_EQ(answer, "still");
  EXPECT_TRUE(zortest::Alive(s.watchdog));
}

// An alarm sent to the watchdog only brings the next ping forward.
TEST(Signals, AlarmToTheWatchdogSendsAPingNow) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=60"}));
  ASSERT_TRUE(zortest::WaitCatching(s.watchdog, SIGALRM, 5000));
  ASSERT_EQ(kill(s.watchdog, SIGALRM), 0);
  EXPECT_EQ(zortest::ReadByte(s.handshake.second, 5000), 0);
  ASSERT_TRUE(zortest::WriteAll(s.handshake.second, std::string(1, 'a')));
  usleep(200000);
  EXPECT_TRUE(zortest::Alive(s.watchdog));
  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("after")));
  ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000));
  EXPECT_EQ(answer, "after");
}

// Alarms in quick succession, some arriving while the watchdog is still in
// its handler for the one before, only ask for pings: the watchdog stays,
// and with it the session.
TEST(Signals, AlarmsInQuickSuccessionOnlyAskForPings) {
  Session s;
  ASSERT_TRUE(s.Start({"-timer=60"}));
  ASSERT_TRUE(zortest::WaitCatching(s.watchdog, SIGALRM, 5000));
  std::atomic<bool> done{false};
  std::thread client([&] { // answers every ping
    char bytes[256];
    while (!done) {
      struct pollfd p = {s.handshake.second, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(s.handshake.second, bytes, sizeof bytes);
      if (n <= 0 ||
          !zortest::WriteAll(s.handshake.second, std::string(static_cast<size_t>(n), 'a')))
        break;
    }
  });
  for (int i = 0; i < 20000 && (i % 100 != 0 || zortest::Alive(s.watchdog)); i++)
    kill(s.watchdog, SIGALRM);
  usleep(200000);
  EXPECT_TRUE(zortest::Alive(s.watchdog));
  done = true;
  client.join();
  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("after")));
  ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000));
  EXPECT_EQ(answer, "after");
}

TEST(Signals, HookedSignalsAreLoggedThenPassedOn) {
  struct Case {
    int sig;
    const char *text;
    bool ends; // the signal had the default disposition
  };
  // SIGINT starts ignored, as inetd may hand it on.
  const Case cases[] = {
      {SIGHUP, "Signal 1 received (floating point exception)", true},
      {SIGTERM, "Signal 15 received (Software termination signal from kill)", false},
      {SIGUSR1, "Signal 10 received (bus error)", true},
      {SIGINT, "Signal 2 received (Interrupt)", false},
  };
  std::string console = hosttest::ConsolePath();
  for (const Case &c : cases) {
    Session s;
    s.ignored = {SIGINT};
    ASSERT_TRUE(s.Start({}));
    std::string log = LogPath(s.name);
    unlink(log.c_str());
    Hook(s);
    Hook(s);                              // a second logon must not chain the handler to itself
    const size_t rounds = c.ends ? 1 : 2; // the handler stays for the next one
    for (size_t round = 1; round <= rounds; ++round) {
      ASSERT_TRUE(zortest::WaitCatching(s.server, c.sig, 5000)) << c.text;
      ASSERT_EQ(kill(s.server, c.sig), 0);
      ASSERT_TRUE(WaitLines(log, c.text, round, 5000)) << c.text;
    }
    std::vector<std::string> head = zortest::LinesWith(log, "Process " + s.name + " connect at ");
    ASSERT_EQ(head.size(), rounds) << c.text;
    EXPECT_EQ(zortest::LinesWith(log, "Signal ").size(), rounds) << c.text;
    EXPECT_TRUE(ByLoopback(head[0])) << head[0];
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (c.ends) {
      int server, watchdog;
      s.WaitBoth(10000, server, watchdog);
      EXPECT_EQ(ExitCode(server), 0) << c.text;
      EXPECT_EQ(ExitCode(watchdog), 1) << c.text;
    } else {
      if (c.sig == SIGTERM) {
        EXPECT_TRUE(WaitLines(console, "Process " + s.name + " connected at ", rounds, 5000));
      }
      std::string answer;
      ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("on")));
      ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000)) << c.text;
    }
    unlink(log.c_str());
  }
}

// Between requests SIGPIPE is the dead client's: the server ends as at a
// lost client (status 1), also after a logon hooked the signals during the
// request before, and logs nothing.
TEST(Signals, PipeBetweenRequestsEndsTheSessionAsALostClient) {
  for (bool hooked : {false, true}) {
    Session s;
    ASSERT_TRUE(s.Start({}));
    std::string log = LogPath(s.name);
    unlink(log.c_str());
    if (hooked) Hook(s);
    std::string answer;
    ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::DataUnit("on")));
    ASSERT_TRUE(zortest::ReadDataUnit(s.handshake.first, answer, 10000)) << hooked;
    ASSERT_TRUE(zortest::WaitCatching(s.server, SIGPIPE, 5000)) << hooked;
    ASSERT_EQ(kill(s.server, SIGPIPE), 0);
    int server, watchdog;
    s.WaitBoth(10000, server, watchdog);
    EXPECT_EQ(ExitCode(server), 1) << hooked;
    EXPECT_EQ(ExitCode(watchdog), 1) << hooked;
    EXPECT_TRUE(zortest::LinesWith(log, "Signal ").empty()) << hooked;
    unlink(log.c_str());
  }
}

// Argument zero names the log as it stands, directories included: "/tmp/",
// the name, ".log".  Where such a directory is missing nothing is logged,
// and the signal still ends the process.
TEST(Signals, LogNameKeepsTheDirectoriesOfArgumentZero) {
  zortest::TempDir dir; // a directory under /tmp
  const std::string under = dir.path().substr(strlen("/tmp/"));
  struct Case {
    std::string name;
    bool logged;
  };
  const Case cases[] = {{under + "/srv", true}, {under + "/missing/srv", false}};
  for (const Case &c : cases) {
    Session s;
    s.name = c.name;
    ASSERT_TRUE(s.Start({})) << c.name;
    Hook(s);
    ASSERT_EQ(kill(s.server, SIGHUP), 0);
    int server, watchdog;
    s.WaitBoth(10000, server, watchdog);
    EXPECT_EQ(ExitCode(server), 0) << c.name;
    std::string log = LogPath(c.name);
    EXPECT_EQ(zortest::LinesWith(log, "Signal 1 received (floating point exception)").size(),
              c.logged ? 1u : 0u)
        << log;
    EXPECT_EQ(zortest::LinesWith(log, "Process " + c.name + " connect at ").size(),
              c.logged ? 1u : 0u);
  }
}

// The log is skipped when its name does not lead to a regular file of the
// process's user; the signal still takes its course.
TEST(Signals, LogNeverFollowsALink) {
  zortest::TempDir dir;
  std::string target = dir.File("target");
  zortest::WriteFile(target, "untouched\n");
  Session s;
  ASSERT_TRUE(s.Start({}));
  std::string log = LogPath(s.name);
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  Hook(s);
  ASSERT_EQ(kill(s.server, SIGHUP), 0);
  int server, watchdog;
  s.WaitBoth(10000, server, watchdog);
  EXPECT_EQ(ExitCode(server), 0);
  EXPECT_EQ(zortest::ReadFile(target), "untouched\n");
  unlink(log.c_str());
}

} // namespace
