// Fuzz target: the message layer's receive side over a socketpair. The
// first bytes are a script of receive calls; the rest is what the partner
// writes on the wire before closing its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cslayer.h"

static constexpr size_t kScript = 8;
// A socketpair holds this much without a reader on every system we run on.
static constexpr size_t kMaxWire = 32000;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGALRM, SIG_IGN); // a timer unit arms the alarm
  return 0;
}

static void RunScript(CSHandle connection, const uint8_t *script) {
  CSHandle t = CSBeginReceive(connection);
  if (t <= 0) return;
  for (size_t i = 0; i < kScript; ++i) {
    const int op = script[i] & 7, arg = script[i] >> 3;
    short s;
    int n;
    char c;
    double d;
    char text[16];
    switch (op) {
    case 0: CSReceiveInt2(t, &s); break;
    case 1: CSReceiveInt4(t, &n); break;
    case 2: CSReceiveByte(t, &c); break;
    case 3: CSReceiveDouble(t, &d); break;
    case 4: CSReceiveNTS(t, text, 1 + arg % static_cast<int>(sizeof text)); break;
    case 5: CSOpaqueFree(CSReceiveNTS(t, nullptr, 0)); break;
    case 6: CSOpaqueFree(CSReceiveOpaque(t, nullptr, arg)); break;
    case 7: CSContinueReceive(t); break;
    }
  }
  CSEndReceive(t);
}

// The agent's server loop refuses a packet head that claims more than it
// takes before the layer allocates anything; inputs whose heads claim more
// than the wire holds are skipped here in the same way, so that a search is
// not spent on allocations of up to 2 GiB.
static bool HeadsFit(const uint8_t *wire, size_t size) {
  size_t at = 0;
  while (at < size) {
    if (wire[at] == CSSETTIMER) {
      at += 3;
      continue;
    }
    // Any other type byte is read as a packet head.
    if (size - at < 5) return true;
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(wire[at + 1]) << 24 |
                                     wire[at + 2] << 16 | wire[at + 3] << 8 | wire[at + 4]);
    if (n > static_cast<int32_t>(kMaxWire)) return false;
    if (n < 0) return true;
    at += 5 + static_cast<size_t>(n);
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kScript || size - kScript > kMaxWire) return 0;
  if (!HeadsFit(data + kScript, size - kScript)) return 0;
  int fd[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0) abort();
  size_t done = kScript;
  while (done < size) {
    ssize_t w = write(fd[1], data + done, size - done);
    if (w <= 0) abort();
    done += static_cast<size_t>(w);
  }
  shutdown(fd[1], SHUT_WR);
  cserrno = 0;
  CSabort = 0;
  CSHandle connection = NewConnect();
  if (connection == 0) abort();
  AssignConnection(connection, fd[0], fd[0], -1, -1);
  RunScript(connection, data);
  // Then a packet outside any transaction.
  char *block = nullptr;
  int length = 0;
  CSDirectReceive(connection, &block, &length);
  CSOpaqueFree(block);
  DelConnect(connection);
  alarm(0);
  close(fd[0]);
  close(fd[1]);
  cserrno = 0;
  CSabort = 0;
  return 0;
}
