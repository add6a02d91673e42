// Small fixtures shared by the message layer's tests.
#ifndef ZOR_MSGTEST_H
#define ZOR_MSGTEST_H

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cslayer.h"

using Bytes = std::vector<unsigned char>;

// Resets the layer's process-wide state around every test.
class MsgTest : public ::testing::Test {
protected:
  void SetUp() override {
    cserrno = 0;
    CSabort = 0;
    CSTrace = 0;
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    alarm(0);
    cserrno = 0;
    CSabort = 0;
  }
};

// A registered connection over a socketpair: the layer uses end 0, the
// test plays the partner on end 1.
struct Pair {
  int fd[2] = {-1, -1};
  CSHandle connection = 0;
  Pair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
    connection = NewConnect();
    AssignConnection(connection, fd[0], fd[0], -1, -1);
  }
  ~Pair() {
    DelConnect(connection);
    close(fd[0]);
    close(fd[1]);
  }
  void Write(const Bytes &bytes) const {
    ASSERT_EQ(write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the partner can read within a short wait.
  Bytes Drain(int wait_ms = 200) const {
    Bytes out;
    unsigned char chunk[65536];
    for (;;) {
      struct pollfd p = {fd[1], POLLIN, 0};
      if (poll(&p, 1, out.empty() ? wait_ms : 20) <= 0) break;
      ssize_t n = read(fd[1], chunk, sizeof chunk);
      if (n <= 0) break;
      out.insert(out.end(), chunk, chunk + n);
    }
    return out;
  }
};

inline Bytes Of(const char *p, int n) {
  return Bytes(reinterpret_cast<const unsigned char *>(p),
               reinterpret_cast<const unsigned char *>(p) + n);
}

#endif
