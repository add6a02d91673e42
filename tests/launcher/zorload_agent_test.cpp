// An agent started through the launcher by an inetd stand-in: the agent
// (the host process with an echo dispatcher) must receive the launcher's
// arguments and its parameter file, run under its base name, and serve a
// client as if inetd had started it directly.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

TEST(LauncherAgent, ServesClientUnderItsBaseName) {
  // The host opens its console without creating it.
  int console = open(ZOR_TEST_CONSOLE, O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(console, 0);
  close(console);

  zortest::TempDir dir;
  // A link with a name of its own, so that this agent's signal log and
  // console lines are not shared with another test's.
  const std::string name = zortest::UniqueName("zorload-agent");
  const std::string agent = dir.File(name);
  ASSERT_EQ(symlink(ZOR_TEST_AGENT, agent.c_str()), 0);
  // Read by the launcher and again by the agent as its option file.
  const std::string options = dir.File("options");
  zortest::WriteFile(options, "# keep-alive\n\n-timer=20\n-Tfrom-file");

  zortest::AgentSpec spec;
  spec.path = ZORLOAD_PATH;
  spec.argv = {agent, "-fi=" + options};
  // The process title is written over the argument and environment area.
  spec.env = {"PATH=/usr/bin:/bin", "ZORTEST_ROOM=" + std::string(160, '.')};
  for (const char *var : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char *value = std::getenv(var)) spec.env.push_back(std::string(var) + "=" + value);

  zortest::InetdStandIn inetd(spec);
  zortest::Handshake handshake;
  ASSERT_TRUE(handshake.Run(inetd.port()));
  EXPECT_EQ(handshake.acknowledgment, "ZorCSAcknowledgment");
  EXPECT_EQ(handshake.timer, 20); // from the parameter file
  pid_t server = inetd.Agent(1);
  ASSERT_NE(server, 0);
  pid_t watchdog = zortest::WaitChild(server, 5000);
  if (watchdog != 0) inetd.Track(watchdog);

  std::string answer;
  ASSERT_TRUE(zortest::WriteAll(handshake.first, zortest::DataUnit("through the launcher")));
  ASSERT_TRUE(zortest::ReadDataUnit(handshake.first, answer, 10000));
  EXPECT_EQ(answer, "through the launcher");

  std::string title;
  for (int i = 0; i < 200 && title.find(": Client is ") == std::string::npos; ++i) {
    title = zortest::CommandLine(server);
    usleep(10000);
  }
  EXPECT_EQ(title.rfind(name + ": Client is ", 0), 0u) << title;

  EXPECT_TRUE(zortest::WriteAll(handshake.first, zortest::StopUnit()));
  EXPECT_TRUE(zortest::WaitClosed(handshake.first, 10000));
}

} // namespace
