// Sessions of the real Oracle agent whose processes a test watches: the
// agent the inetd stand-in started for a client and its watchdog, and how
// they ended.  The test process is made a subreaper, so that a watchdog
// left behind by its agent is still seen and reaped here.
#ifndef ZOR_TESTS_HOSTILE_AGENT_WATCH_H
#define ZOR_TESTS_HOSTILE_AGENT_WATCH_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "agent_fixture.h"
#include "harness.h"

namespace watch {

struct Session {
  std::unique_ptr<QelClient> client;
  pid_t agent = 0;
  pid_t watchdog = 0;
};

// How a process ended: "exit N", "signal N", or "running" when it had not
// ended within timeoutMs (then it is left to the fixture's clean-up).
inline std::string Ending(pid_t pid, int timeoutMs = 10000) {
  int status = 0;
  if (pid <= 0) return "no process";
  if (!zortest::WaitExit(pid, timeoutMs, &status)) return zortest::Alive(pid) ? "running" : "gone";
  return zortest::DescribeStatus(status);
}

// True when the status text is a clean end: the agent's own exits, 0 (a
// refusal before the session) or 1 (the end of a session, the watchdog's
// too).  A sanitizer report ends a process with an exit of its own
// (kReportExit, set for the agents the fixture starts).
inline bool Clean(const std::string &ending) { return ending == "exit 0" || ending == "exit 1"; }
inline constexpr int kReportExit = 86;

// The last bytes of a file, or "" when there is none.
inline std::string Tail(const std::string &path, size_t bytes = 3000) {
  std::string text = zortest::ReadFile(path);
  return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
}

} // namespace watch

// The end-to-end fixture with the processes of each session watched.  Its
// own inetd stand-in runs the test agent, so that a test may also speak to
// the agent's port on raw sockets.
class WatchedAgentTest : public OracleAgentTest {
protected:
  void SetUp() override {
    OracleAgentTest::SetUp();
    zortest::BecomeSubreaper();
  }
  void TearDown() override {
    // The test's clients are gone: their sessions end by themselves, and
    // whatever is left after a while is killed.
    if (inetd_) inetd_->AwaitEnds(5000);
    inetd_.reset();
    // No agent or watchdog of the test met a sanitizer error (a report
    // file per process, whose name ends in its id).
    EXPECT_EQ(SanitizerReports(), "");
    OracleAgentTest::TearDown();
  }

  // Starts the agent (no trace unless extra asks) with extra arguments; a
  // later call replaces it.  The agents' standard error and any sanitizer
  // report are kept in the home for the failure messages.
  void StartWatched(const std::vector<std::string> &extra = {}) {
    inetd_.reset();
    // The test host's console must exist before an agent writes to it.
    int console = open(ORACLE_TEST_CONSOLE, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (console >= 0) close(console);
    zortest::AgentSpec spec;
    spec.path = ORACLE_TEST_AGENT;
    name_ = zortest::UniqueName("zorodbc-oracle");
    spec.argv = {name_};
    spec.argv.insert(spec.argv.end(), extra.begin(), extra.end());
    spec.env = {"ORACLE_HOME=" + Home(), "PATH=/usr/bin:/bin",
                "ASAN_OPTIONS=detect_leaks=1:log_path=" + ReportPrefix() +
                    ":exitcode=" + std::to_string(watch::kReportExit),
                "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=" + ReportPrefix() +
                    ":exitcode=" + std::to_string(watch::kReportExit)};
    spec.stderrPath = StderrPath();
    inetd_ = std::make_unique<zortest::InetdStandIn>(spec);
    ASSERT_GT(inetd_->port(), 0);
  }
  int PortOf() const { return inetd_ ? inetd_->port() : -1; }
  // The agents' argument zero, in the titles of the agents and watchdogs.
  const std::string &AgentName() const { return name_; }

  // How many agents the stand-in has started so far.
  size_t AgentsStarted() {
    size_t n = 0;
    while (inetd_ && inetd_->Agent(n + 1, 0) != 0) ++n;
    return n;
  }

  // The first agent the stand-in started after the first `before`, and its
  // watchdog (the agent's child), each waited for up to timeoutMs.  Taken
  // from the stand-in's own record, not from this process's children: a
  // watchdog left by an earlier session becomes a child of this process
  // too, and while it exits under LeakSanitizer it has a child of its own
  // (the sanitizer's tracer).
  std::pair<pid_t, pid_t> NewAgent(size_t before, int timeoutMs = 10000) {
    pid_t agent = inetd_ ? inetd_->Agent(before + 1, timeoutMs) : 0;
    if (agent == 0) return {0, 0};
    return {agent, zortest::WaitChild(agent, timeoutMs)};
  }

  // A new client session with its agent and watchdog; connected as SCOTT
  // when connect is set.
  watch::Session Open(bool connect = true) {
    watch::Session s;
    size_t before = AgentsStarted();
    s.client = std::make_unique<QelClient>();
    EXPECT_TRUE(s.client->Open("127.0.0.1", PortOf(), 30)) << "cserrno " << cserrno;
    std::tie(s.agent, s.watchdog) = NewAgent(before);
    if (connect) ConnectScott(*s.client);
    return s;
  }

  // The session either still serves (it answers a capability request) or
  // its agent and watchdog ended cleanly, without a sanitizer report.
  // Returns what happened; LastEnding() tells how, for a failure message.
  std::string ServesOrEndedCleanly(watch::Session &s) {
    lastEnding_.clear();
    if (zortest::Alive(s.agent)) {
      QclAnswer a = s.client->Capability();
      if (a.ok && a.code == 2035) return "serves";
    }
    std::string agent = watch::Ending(s.agent);
    std::string dog = watch::Ending(s.watchdog);
    std::string reports = SanitizerReports();
    lastEnding_ = "agent " + agent + ", watchdog " + dog + "\n-- agents' standard error:\n" +
                  watch::Tail(StderrPath()) + "\n-- console:\n" + watch::Tail(ORACLE_TEST_CONSOLE) +
                  "\n-- trace (" + TracePath() + "):\n" + watch::Tail(TracePath()) +
                  "\n-- sanitizer reports:\n" + reports;
    if (watch::Clean(agent) && (s.watchdog <= 0 || watch::Clean(dog) || dog == "gone") &&
        reports.empty())
      return "ended";
    return "agent " + agent + ", watchdog " + dog;
  }
  // How the session of the last ServesOrEndedCleanly ended ("" when it
  // served): exits, the agents' standard error, the console, the trace and
  // sanitizer reports.
  const std::string &LastEnding() const { return lastEnding_; }

  // Where an agent started with TraceArguments() writes its trace (each
  // agent anew).
  std::string TracePath() const { return Home() + "/agent.trace"; }
  std::vector<std::string> TraceArguments() const { return {"-debug", "-output=" + TracePath()}; }

  // Every sanitizer report of the agents and watchdogs so far.
  std::string SanitizerReports() const {
    std::string all;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(Home(), error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("sanitizer.", 0) == 0)
        all += "== " + name + "\n" + zortest::ReadFile(entry.path().string());
    }
    return all;
  }

private:
  std::string StderrPath() const { return Home() + "/agents.stderr"; }
  std::string ReportPrefix() const { return Home() + "/sanitizer"; }

  std::unique_ptr<zortest::InetdStandIn> inetd_;
  std::string name_;
  std::string lastEnding_;
};

// Request fields, as the dispatcher reads them.
inline std::string I2(int v) {
  return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
inline std::string I4(int v) {
  return {static_cast<char>((v >> 24) & 0xff), static_cast<char>((v >> 16) & 0xff),
          static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
inline std::string NTS(const std::string &s) { return s + std::string(1, '\0'); }

#endif
