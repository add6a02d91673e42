// Opening a connection from the client side.
//
// The client half of the handshake: connect to the agent's service, read
// the 19-byte acknowledgment and the 2-byte port of the agent's second
// listener, connect a second socket to that port on the same peer address,
// read the 2-byte keep-alive period, and switch off send delays on both
// sockets.  The first socket carries the packets; the second carries the
// agent's keep-alive pings, which the receive side answers while it waits
// (see ReceivePacket).
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "csint.h"

namespace {

// A socket that closes itself unless released.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  int Release() {
    int kept = fd;
    fd = -1;
    return kept;
  }
};

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Reads exactly n bytes before the deadline (deadline < 0: none).
bool ReadWithin(int fd, char *bytes, int n, long deadline) {
  while (n > 0) {
    int wait = -1;
    if (deadline >= 0) {
      long left = deadline - NowMs();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR && !CSabort) continue;
    if (ready <= 0) return false;
    ssize_t got = read(fd, bytes, static_cast<size_t>(n));
    if (got < 0 && errno == EINTR && !CSabort) continue;
    if (got <= 0) return false;
    bytes += got;
    n -= static_cast<int>(got);
  }
  return true;
}

// The port of a service given by number or by name.
bool ServicePort(const char *service, unsigned short *port) {
  if (service == nullptr || *service == '\0') return false;
  char *end;
  errno = 0;
  long n = strtol(service, &end, 10);
  if (*end == '\0' && errno == 0) {
    if (n < 1 || n > 65535) return false;
    *port = static_cast<unsigned short>(n);
    return true;
  }
  struct servent *entry = getservbyname(service, "tcp");
  if (entry == nullptr) return false;
  *port = ntohs(static_cast<unsigned short>(entry->s_port));
  return true;
}

void SetPort(struct sockaddr_storage *address, unsigned short port) {
  if (address->ss_family == AF_INET6)
    reinterpret_cast<struct sockaddr_in6 *>(address)->sin6_port = htons(port);
  else
    reinterpret_cast<struct sockaddr_in *>(address)->sin_port = htons(port);
}

} // namespace

int DoConnectionTo(CSHandle connection, const char *host, const char *service, short value) {
  CSIfTracePrintTrace("DoConnectionTo");
  long deadline = value > 0 ? NowMs() + value * 1000L : -1;
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *found = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
    return CSEHOST;
  unsigned short port;
  if (!ServicePort(service, &port)) {
    freeaddrinfo(found);
    return CSESERVICE;
  }

  Socket first;
  int failure = CSECREATE1;
  for (struct addrinfo *a = found; a != nullptr; a = a->ai_next) {
    struct sockaddr_storage address;
    memset(&address, 0, sizeof address);
    memcpy(&address, a->ai_addr, a->ai_addrlen);
    SetPort(&address, port);
    Socket s;
    s.fd = socket(a->ai_family, SOCK_STREAM, 0);
    if (s.fd < 0) continue;
    failure = CSECONNECT1;
    if (connect(s.fd, reinterpret_cast<struct sockaddr *>(&address), a->ai_addrlen) == 0) {
      first.fd = s.Release();
      break;
    }
  }
  freeaddrinfo(found);
  if (first.fd < 0) return failure;

  char acknowledgment[CSACKNOWLEDGMENTSIZE];
  unsigned char bytes[2];
  if (!ReadWithin(first.fd, acknowledgment, CSACKNOWLEDGMENTSIZE, deadline) ||
      memcmp(acknowledgment, CSACKNOWLEDGMENT, CSACKNOWLEDGMENTSIZE) != 0 ||
      !ReadWithin(first.fd, reinterpret_cast<char *>(bytes), 2, deadline))
    return CSERECVPORT;
  unsigned short second_port = static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);

  // The agent listens on the address the first connection reached.
  struct sockaddr_storage peer;
  socklen_t peer_length = sizeof peer;
  if (getpeername(first.fd, reinterpret_cast<struct sockaddr *>(&peer), &peer_length) != 0)
    return CSECONNECT2;
  SetPort(&peer, second_port);
  Socket second;
  second.fd = socket(peer.ss_family, SOCK_STREAM, 0);
  if (second.fd < 0) return CSECREATE2;
  if (connect(second.fd, reinterpret_cast<struct sockaddr *>(&peer), peer_length) != 0)
    return CSECONNECT2;
  if (!ReadWithin(first.fd, reinterpret_cast<char *>(bytes), 2, deadline)) return CSERECVTIMER;

  int on = 1;
  if (setsockopt(first.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return CSESOCKOPT1;
  if (setsockopt(second.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return CSESOCKOPT2;

  if (!AssignConnection(connection, first.fd, first.fd, second.fd, second.fd)) return CSECONNECT1;
  FindConnect(connection)->client = true;
  first.Release();
  second.Release();
  return 0;
}

CSHandle CSOpenConnection(const char *host, const char *service, short value, const void *payload,
                          int length) {
  CSIfTracePrintTrace("CSOpenConnection");
  // A new connection is the way out of a network error: start afresh.
  cserrno = 0;
  CSabort = 0;
  CSHandle connection = NewConnect();
  if (connection == 0) {
    SetError(CSENOMEMORY);
    return -1;
  }
  int failure = DoConnectionTo(connection, host, service, value);
  cserrno = failure;
  if (failure != 0) {
    DelConnect(connection);
    return -1;
  }
  if (payload != nullptr && CSDirectSend(connection, payload, length) != 0) {
    DoDisconnection(connection);
    DelConnect(connection);
    return -1;
  }
  return connection;
}
