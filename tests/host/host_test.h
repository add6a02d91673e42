// Shared pieces of the host process tests: the test agents and a session
// started through the inetd stand-in.
#ifndef ZOR_TESTS_HOST_TEST_H
#define ZOR_TESTS_HOST_TEST_H

#include <fcntl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace hosttest {

// The test agents and the file that stands for the system console in them,
// in the build tree (host_paths.cpp).
const char *AgentPath();
const char *EarlyAgentPath();
const char *ConsoleFile();

// The console file; it must exist (the host opens the console without
// creating it).
inline std::string ConsolePath() {
  int fd = open(ConsoleFile(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) close(fd);
  return ConsoleFile();
}

// A small environment for the agents; sanitizer settings pass through.
inline std::vector<std::string> AgentEnvironment() {
  // ZORTEST_ROOM gives the process titles room: they are written over the
  // argument and environment area.
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "ZORTEST_ROOM=" + std::string(160, '.')};
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char *value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

inline zortest::AgentSpec Spec(const std::string &name, std::vector<std::string> args,
                               const char *path = AgentPath()) {
  zortest::AgentSpec spec;
  spec.path = path;
  spec.argv.push_back(name);
  for (auto &a : args) spec.argv.push_back(std::move(a));
  spec.env = AgentEnvironment();
  return spec;
}

// One session: the stand-in, the handshake, the server and its watchdog.
struct Session {
  std::string name = zortest::UniqueName("zorhost");
  std::unique_ptr<zortest::InetdStandIn> inetd;
  zortest::Handshake handshake;
  pid_t server = 0;
  pid_t watchdog = 0;
  std::vector<int> ignored; // signals the agent starts with ignored

  // Starts the agent with args and completes the handshake.
  bool Start(std::vector<std::string> args, const char *path = AgentPath()) {
    ConsolePath();
    zortest::AgentSpec spec = Spec(name, std::move(args), path);
    spec.ignored = ignored;
    inetd = std::make_unique<zortest::InetdStandIn>(std::move(spec));
    if (!handshake.Run(inetd->port())) return false;
    server = inetd->Agent(1);
    watchdog = server != 0 ? zortest::WaitChild(server, 5000) : 0;
    if (watchdog != 0) inetd->Track(watchdog);
    return server != 0 && watchdog != 0;
  }

  // Waits for both processes to end; their wait statuses, -1 when one did
  // not end within timeoutMs.
  void WaitBoth(int timeoutMs, int &serverStatus, int &watchdogStatus) {
    serverStatus = watchdogStatus = -1;
    if (!zortest::WaitExit(server, timeoutMs, &serverStatus)) serverStatus = -1;
    if (!zortest::WaitExit(watchdog, timeoutMs, &watchdogStatus)) watchdogStatus = -1;
  }
};

inline int ExitCode(int status) {
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace hosttest

#endif
