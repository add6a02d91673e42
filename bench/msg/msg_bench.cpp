// Throughput of data packets over a loopback TCP connection: send
// transactions into a receiver that uses receive transactions, against the
// same bytes moved with plain write and read.  Prints MB/s of both and the
// ratio for 2 KiB and 64 KiB packets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "bench_usage.h"
#include "cslayer.h"

namespace {

// Seconds on the monotonic clock as a double, so that changes to the wall clock cannot stretch or
// shrink a measured interval; for example, 3 s and 500000000 ns give 3.5.
double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A connected loopback pair: [0] the sender's end, [1] the receiver's.
void LoopbackPair(int fds[2]) {
  // The address is zeroed, so the port is 0 and the kernel picks a free loopback port; getsockname
  // then writes the chosen port back into address so that connect can reach it.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    perror("listen");
    exit(1);
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length);
  fds[0] = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fds[0], reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
    perror("connect");
    exit(1);
  }
  // connect returns before accept is called because the listen backlog of 1 holds the pending
  // connection, so one thread can build both ends; the listener is closed since no second
  // connection is wanted.
  fds[1] = accept(listener, nullptr, nullptr);
  close(listener);
  int on = 1;
  // Nagle is turned off on both ends so that the final one-byte answer and the tail of each packet
  // are sent at once instead of waiting for more data.
  setsockopt(fds[0], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fds[1], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// read may return fewer bytes than asked, so it loops; false on end of stream (0) or an error
// (-1), with part of the buffer possibly filled.
bool ReadAll(int fd, char *p, size_t n) {
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Receiver processes: read `count` packets of `size` bytes, then answer
// one byte so that the sender's clock covers the whole transfer.
void ReceiveWithLayer(int fd, int size, int count) {
  // The same socket is passed as the first two descriptors of the connection.
  CSHandle c = NewConnect();
  AssignConnection(c, fd, fd, -1, -1);
  std::vector<char> payload(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    CSHandle t = CSBeginReceive(c);
    // Any failed step ends the child with status 2, which Run turns into a negative result; every
    // payload lands in the same buffer, overwriting the previous one.
    if (t < 0 || CSReceiveOpaque(t, payload.data(), size) == nullptr || CSEndReceive(t) != 0)
      _exit(2);
  }
  (void)!write(fd, "", 1);
  // _exit is needed, not return: Run has no else after the child's call, so a returning child
  // would go on to run the sender's code, and exit would also flush stdio output inherited from
  // the parent a second time.
  _exit(0);
}

void ReceivePlain(int fd, int size, int count) {
  // Reads exactly the bytes the plain sender writes per packet, header included, without looking
  // at the header.
  std::vector<char> packet(static_cast<size_t>(size) + CSHEADERSIZE);
  for (int i = 0; i < count; ++i)
    if (!ReadAll(fd, packet.data(), packet.size())) _exit(2);
  (void)!write(fd, "", 1);
  _exit(0);
}

// Seconds to move count packets of size bytes, or a negative number on
// failure.
double Run(bool layer, int size, int count) {
  int fds[2];
  LoopbackPair(fds);
  // Each process closes the other's end, so that if one side dies the survivor's read sees end of
  // stream or its write fails instead of blocking forever.
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (layer)
      ReceiveWithLayer(fds[1], size, count);
    else
      ReceivePlain(fds[1], size, count);
  }
  close(fds[1]);
  std::vector<char> payload(static_cast<size_t>(size), 'p');
  // The plain packet imitates the layer's framing: byte 0 is CSPACKET and bytes 1 to 4 hold size
  // big-endian, so 2048 gives 0, 0, 8, 0; any header bytes after the fifth keep the fill 'p'.
  std::vector<char> packet(static_cast<size_t>(size) + CSHEADERSIZE, 'p');
  packet[0] = CSPACKET;
  packet[1] = static_cast<char>(size >> 24);
  packet[2] = static_cast<char>(size >> 16);
  packet[3] = static_cast<char>(size >> 8);
  packet[4] = static_cast<char>(size);
  CSHandle c = NewConnect();
  AssignConnection(c, fds[0], fds[0], -1, -1);
  // Timing starts after the connection and fork, so their cost is left out of both ways.
  double start = Now();
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    if (layer) {
      CSHandle t = CSBeginSend(c);
      ok = t > 0 && CSSendOpaque(t, payload.data(), size) == 0 && CSEndSend(t) == 0;
    } else {
      const char *p = packet.data();
      size_t left = packet.size();
      // write may accept only part of the packet, so it loops until the whole packet is sent or
      // write returns 0 or less.
      while (left > 0 && ok) {
        ssize_t n = write(fds[0], p, left);
        ok = n > 0;
        if (ok) {
          p += n;
          left -= static_cast<size_t>(n);
        }
      }
    }
  }
  char done;
  // The clock stops only after the receiver's one-byte answer, so it covers the receiver draining
  // every packet, not just the sender filling socket buffers.
  ok = ok && ReadAll(fds[0], &done, 1);
  double seconds = Now() - start;
  DelConnect(c);
  close(fds[0]);
  int status;
  waitpid(child, &status, 0);
  // A run counts only when the sender succeeded and the child exited normally with status 0.
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace

constexpr const char *Usage =
    "usage: msg_bench\n"
    "Throughput of data packets over a loopback TCP connection through the message\n"
    "layer's send and receive transactions, against the same bytes moved with plain\n"
    "write and read, for 2 KiB and 64 KiB packets. It takes no options.\n";

int main(int argc, char **argv) {
  zorbench::HelpIfAsked(argc, argv, Usage);
  if (argc > 1) zorbench::UnknownArgument(argv[1], Usage);
  // With SIGPIPE ignored, writing to a socket whose receiver has died returns an error and Run
  // reports failure instead of the process being killed.
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    int size;
    int count;
  } cases[] = {{2048, 200000}, {65536, 12000}};
  const int rounds = 5;
  printf("%-8s %12s %12s %8s\n", "packet", "layer MB/s", "plain MB/s", "ratio");
  for (const auto &c : cases) {
    // Index 0 holds the plain time and 1 the layer time; 1e9 s is larger than any real run, so the
    // first round replaces it, and the best of five rounds is kept.
    double best[2] = {1e9, 1e9};
    for (int r = 0; r < rounds; ++r) {
      for (int layer = 0; layer < 2; ++layer) {
        double s = Run(layer == 1, c.size, c.count);
        if (s < 0) {
          fprintf(stderr, "transfer failed\n");
          return 1;
        }
        if (s < best[layer]) best[layer] = s;
      }
    }
    // Decimal megabytes: 2048 × 200000 / 1e6 = 409.6, so a best plain time of 0.5 s prints 819.2
    // MB/s.
    double megabytes = static_cast<double>(c.size) * c.count / 1e6;
    double plain = megabytes / best[0], layer = megabytes / best[1];
    // The ratio is the layer's throughput as a percentage of the plain one.
    printf("%-8s %12.1f %12.1f %7.1f%%\n", c.size == 2048 ? "2 KiB" : "64 KiB", layer, plain,
           100.0 * layer / plain);
  }
  return 0;
}
