// The test agent under the system's inetd (openbsd-inetd in the
// foreground with a private configuration on a loopback port).  Needs
// root and /usr/sbin/inetd; skipped otherwise.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include "host_test.h"

namespace {

const char kInetd[] = "/usr/sbin/inetd";

// Binds to port 0 so the kernel picks a free loopback port, reads it back and closes the socket so
// that inetd can bind it; returns 0 when the bind or the lookup fails.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

TEST(Inetd, HandshakeThroughTheSystemInetd) {
  // Needs root because the configuration line runs the agent as root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (access(kInetd, X_OK) != 0) GTEST_SKIP() << "no " << kInetd;
  hosttest::ConsolePath();
  zortest::BecomeSubreaper();
  zortest::TempDir dir;
  int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  std::string name = zortest::UniqueName("zorhost");
  std::string conf = dir.File("inetd.conf");
  // One configuration line: the loopback port, a stream TCP service that forks per connection as
  // root, then the agent and its arguments, the unique name as argv[0] and -timer=20, which the
  // handshake check below expects.
  zortest::WriteFile(conf, "127.0.0.1:" + std::to_string(port) + " stream tcp nowait root " +
                               hosttest::AgentPath() + " " + name + " -timer=20\n");
  zortest::AgentSpec spec;
  spec.path = kInetd;
  spec.argv = {"inetd", "-d", conf};
  spec.env = hosttest::AgentEnvironment();
  spec.stderrPath = dir.File("inetd.log");
  // The child builds null-terminated argv and environment arrays from the spec's strings, sends
  // both stdout and stderr to the log file and executes inetd; 127 is its exit status when the
  // exec fails.
  pid_t inetd = fork();
  if (inetd == 0) {
    std::vector<char *> argv, env;
    for (auto &a : spec.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : spec.env) env.push_back(e.data());
    env.push_back(nullptr);
    int log = open(spec.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    execve(kInetd, argv.data(), env.data());
    _exit(127);
  }
  ASSERT_GT(inetd, 0);

  zortest::Handshake handshake;
  bool done = false;
  // Up to 100 attempts 50 ms apart, since inetd may not be listening yet; each failed handshake is
  // closed before the next attempt.
  for (int attempt = 0; attempt < 100 && !done; ++attempt) { // inetd needs a moment
    done = handshake.Run(port, 10000);
    if (!done) {
      handshake.Close();
      usleep(50000);
    }
  }
  // On failure the inetd log shows why.
  EXPECT_TRUE(done) << zortest::ReadFile(spec.stderrPath);
  EXPECT_EQ(handshake.acknowledgment, "ZorCSAcknowledgment");
  EXPECT_EQ(handshake.timer, 20);
  EXPECT_GE(handshake.port, 2001);
  std::string answer;
  // The agent sends a data unit back unchanged; the stop unit then closes both connections.
  EXPECT_TRUE(zortest::WriteAll(handshake.first, zortest::DataUnit("through inetd")));
  EXPECT_TRUE(zortest::ReadDataUnit(handshake.first, answer, 10000));
  EXPECT_EQ(answer, "through inetd");
  EXPECT_TRUE(zortest::WriteAll(handshake.first, zortest::StopUnit()));
  EXPECT_TRUE(zortest::WaitClosed(handshake.first, 10000));
  EXPECT_TRUE(zortest::WaitClosed(handshake.second, 10000));

  // SIGTERM first, then a forced kill if inetd has not ended within five seconds; any children of
  // this process still left, such as agents inetd started, are killed and reaped.
  kill(inetd, SIGTERM);
  if (!zortest::WaitExit(inetd, 5000, nullptr)) zortest::KillAndReap(inetd);
  for (pid_t orphan : zortest::ChildrenOf(getpid())) zortest::KillAndReap(orphan);
}

} // namespace
