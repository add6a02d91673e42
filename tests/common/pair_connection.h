// A message-layer connection over a socket pair, registered as an agent's
// server registers its client connection: the layer writes on end 0 and the
// test plays the client on end 1.  Opening one starts a fresh session:
// cserrno and CSabort are process-wide, and a session that an earlier test
// ended must not fail this one's calls.
#ifndef ZOR_TEST_PAIR_CONNECTION_H
#define ZOR_TEST_PAIR_CONNECTION_H

#include <sys/socket.h>
#include <unistd.h>

#include "cslayer.h"

namespace zortest {

struct PairConnection {
  int fd[2] = {-1, -1};
  CSHandle handle = 0;

  PairConnection() = default;
  PairConnection(const PairConnection &) = delete;
  PairConnection &operator=(const PairConnection &) = delete;
  ~PairConnection() {
    if (handle != 0) DelConnect(handle);
    for (int end : fd)
      if (end >= 0) close(end);
  }

  // Makes the pair and registers end 0; false when either fails.
  bool Open() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0) return false;
    cserrno = 0;
    CSabort = 0;
    handle = NewConnect();
    return handle != 0 && AssignConnection(handle, fd[0], fd[0], -1, -1) == 1;
  }
  // The client's end.
  int client() const { return fd[1]; }
};

} // namespace zortest

#endif
