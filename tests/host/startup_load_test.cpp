// Start-up under sustained load: many sessions in a row keep the second
// connection on the first ports of the range (the ports of finished
// sessions, left in TIME_WAIT on the agent's side, are taken again),
// simultaneous starts all succeed, a port with a live listener is still
// skipped, and the first connection sends without delay.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "host_test.h"

namespace {

const int kFirstPort = 2001;
// Ports above the first that a session may be given: room for the agents
// of other tests running at the same time.
const int kNear = 100;
// Sessions in a row, and per simultaneous client.  A walk shows once more
// than kNear sessions end within a minute.  Agents built with the
// sanitizers start about ten times slower, so their shorter runs check the
// start-up path for memory faults rather than the walk.
#ifdef ZOR_SANITIZED_AGENTS
const int kInARow = 200, kEachAtOnce = 20;
#else
const int kInARow = 2000, kEachAtOnce = 50;
#endif

// One session through the stand-in: the handshake, then the end unit, and
// the agent closes both connections before the client does, so the
// agent's side keeps them in TIME_WAIT.  The second port, or -1.
int EndedSession(zortest::InetdStandIn &inetd) {
  zortest::Handshake handshake;
  if (!handshake.Run(inetd.port())) return -1;
  if (!zortest::WriteAll(handshake.first, zortest::StopUnit())) return -1;
  if (!zortest::WaitClosed(handshake.first, 10000) || !zortest::WaitClosed(handshake.second, 10000))
    return -1;
  return handshake.port;
}

// A listener on 0.0.0.0:port (as the agent binds), or -1.
int ListenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Many sessions in a row: without taking back the ports of ended sessions,
// each start would walk past every port used in the last minute.
TEST(StartupLoad, SecondPortStaysNearTheStartOfTheRange) {
  hosttest::ConsolePath();
  const int kSessions = kInARow;
  const int kBatch = 100; // one stand-in per batch keeps its clean-up short
  std::string name = zortest::UniqueName("zorhost");
  int failed = 0, highest = 0;
  for (int done = 0; done < kSessions; done += kBatch) {
    zortest::InetdStandIn inetd(hosttest::Spec(name, {}));
    for (int i = 0; i < kBatch; ++i) {
      int port = EndedSession(inetd);
      if (port < 0) ++failed;
      highest = std::max(highest, port);
    }
  }
  EXPECT_EQ(failed, 0);
  EXPECT_GE(highest, kFirstPort);
  EXPECT_LT(highest, kFirstPort + kNear);
}

// Starts at the same moment may bind the same port (neither listens yet);
// the one that listens second goes on to another port instead of failing.
TEST(StartupLoad, SimultaneousStartsAllSucceed) {
  hosttest::ConsolePath();
  const int kClients = 4, kSessions = kEachAtOnce;
  std::atomic<int> failed{0};
  {
    zortest::InetdStandIn inetd(hosttest::Spec(zortest::UniqueName("zorhost"), {}));
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&] {
        for (int i = 0; i < kSessions; ++i)
          if (EndedSession(inetd) < 0) ++failed;
      });
    for (auto &t : clients) t.join();
  }
  EXPECT_EQ(failed, 0);
}

// The port of an ended session, left in TIME_WAIT, can be listened on
// again at once; while a live listener holds it, sessions are given other
// ports.
TEST(StartupLoad, PortWithALiveListenerIsSkipped) {
  hosttest::ConsolePath();
  zortest::InetdStandIn inetd(hosttest::Spec(zortest::UniqueName("zorhost"), {}));
  int held = -1, port = -1;
  // Another test's agent may take the port first: try a few sessions.
  for (int attempt = 0; attempt < 10 && held < 0; ++attempt) {
    port = EndedSession(inetd);
    ASSERT_GE(port, kFirstPort);
    held = ListenOn(port);
  }
  ASSERT_GE(held, 0) << "port " << port << ": " << strerror(errno);
  for (int i = 0; i < 5; ++i) {
    int given = EndedSession(inetd);
    EXPECT_GE(given, kFirstPort);
    EXPECT_NE(given, port);
  }
  close(held);
}

// The agent's end of the first connection sends without waiting for
// delayed acknowledgments.  Looked at through a copy of the server's
// descriptor 0 (needs the right to trace it).
TEST(StartupLoad, FirstConnectionSendsWithoutDelay) {
  hosttest::Session s;
  ASSERT_TRUE(s.Start({}));
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, s.server, 0));
  int copy = pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, 0, 0)) : -1;
  if (pidfd >= 0) close(pidfd);
  if (copy < 0) GTEST_SKIP() << "cannot copy the server's descriptor: " << strerror(errno);
  int on = 0;
  socklen_t length = sizeof on;
  ASSERT_EQ(getsockopt(copy, IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
  close(copy);
  EXPECT_NE(on, 0);
  ASSERT_TRUE(zortest::WriteAll(s.handshake.first, zortest::StopUnit()));
  int server, watchdog;
  s.WaitBoth(10000, server, watchdog);
  EXPECT_EQ(hosttest::ExitCode(server), 1);
}

} // namespace
