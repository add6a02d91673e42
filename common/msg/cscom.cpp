// Packets on the client connection, trace output and the death handlers.
//
// A unit is one type byte and a body fixed by the type; data packets
// (CSPACKET) carry a 4-byte big-endian length and the payload.  This file
// holds the readers of that framing (CSReadUnitHead on a descriptor, for
// the watchdog's pipe; CSTakeUnitHead and the receive calls through a
// connection's buffer, for the server and the client) and the session's
// end (CSEndSession).  Every read and write loop here retries interrupted
// calls and stops as soon as CSabort is set: a death handler that runs
// during a blocking call (a direct call after a failed read or write, or
// SIGPIPE where a write can still raise it) ends the loop.  Handlers are
// installed one-shot through SysVSignal so that system calls are not
// restarted behind the loop's back.
#include <assert.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "csint.h"
#include "sysvsig.h"

int CSTrace = 0;
const char *CSname = "";
FILE *stdtrace = stderr;
FILE *stdnerr = stderr;
FILE *stdsout = stderr;

int CSabort = 0;
short CSTimer = 60;
short CSRedo = 60;

// Whether the session has connected to its DBMS (the request limit).
static int SessionConnected = 0;

void CSSetSessionConnected(int connected) { SessionConnected = connected != 0; }

int CSMaxPacketLength(void) {
  return SessionConnected ? CSMAXPACKETAFTERCONNECT : CSMAXPACKETBEFORECONNECT;
}

/* ---- Output streams and trace lines ---- */

// The local time's offset from UTC as the last ordinary trace line saw it,
// so that a death handler can stamp its line without calling localtime.
static long traceOffset = 0;

void CSSetTrace(int on) {
  CSTrace = on;
  if (on) {
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) traceOffset = local.tm_gmtoff;
  }
}

void CSPrintError(const char *text) {
  if (stdnerr == nullptr) return;
  fputs(text, stdnerr);
  fflush(stdnerr);
}

void CSPrintTrace(const char *format, ...) {
  if (stdtrace == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(stdtrace, format, args);
  va_end(args);
  fflush(stdtrace);
}

void(CSIfTracePrintTrace)(const char *format, ...) {
  if (CSTrace == 0 || stdtrace == nullptr) return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  traceOffset = local.tm_gmtoff;
  fprintf(stdtrace, "%s(%02d-%02d/%02d:%02d:%02d):", CSname, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec);
  va_list args;
  va_start(args, format);
  vfprintf(stdtrace, format, args);
  va_end(args);
  fputc('\n', stdtrace);
  fflush(stdtrace);
}

/* ---- Death handlers ---- */

namespace {

// Appends the decimal digits of v, at least two, to out.
char *PutTwo(char *out, unsigned v) {
  if (v >= 100) out = PutTwo(out, v / 100);
  *out++ = static_cast<char>('0' + (v / 10) % 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

// The trace line of a death handler.  The handlers run as SIGPIPE handlers,
// so the line is built by hand and written with one write(2): no stdio, no
// localtime, no allocation.
void TraceDeath(const char *name) {
  if (CSTrace == 0 || stdtrace == nullptr) return;
  char line[256];
  char *out = line;
  char *const end = line + sizeof line - 2;
  for (const char *p = CSname; *p != '\0' && out < end - 40; ++p) *out++ = *p;
  long long t = static_cast<long long>(time(nullptr)) + traceOffset;
  long long days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a day count (days since 1970-01-01).
  long long z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  *out++ = '(';
  out = PutTwo(out, month);
  *out++ = '-';
  out = PutTwo(out, day);
  *out++ = '/';
  out = PutTwo(out, static_cast<unsigned>(rest / 3600));
  *out++ = ':';
  out = PutTwo(out, static_cast<unsigned>(rest / 60 % 60));
  *out++ = ':';
  out = PutTwo(out, static_cast<unsigned>(rest % 60));
  *out++ = ')';
  *out++ = ':';
  for (const char *p = name; *p != '\0' && out < end; ++p) *out++ = *p;
  *out++ = '\n';
  ssize_t ignored = write(fileno(stdtrace), line, static_cast<size_t>(out - line));
  (void)ignored;
}

void Death(const char *name) {
  alarm(0);
  TraceDeath(name);
  CSEndSession(CSENDBROKEN);
}

// Moves the iovecs past the n bytes written; count becomes the entries
// left.
void Advance(struct iovec *&iov, int &count, size_t n) {
  while (count > 0 && n >= iov->iov_len) {
    n -= iov->iov_len;
    ++iov;
    --count;
  }
  if (count > 0) {
    iov->iov_base = static_cast<char *>(iov->iov_base) + n;
    iov->iov_len -= n;
  }
}

// Writes the iovecs whole; 0, or -1 once CSabort is set.
int WriteAll(int descriptor, struct iovec *iov, int count) {
  while (count > 0) {
    ssize_t n = writev(descriptor, iov, count);
    if (n < 0) {
      if (errno != EINTR) ClientDeath(SIGPIPE);
      if (CSabort) return -1;
      continue;
    }
    Advance(iov, count, static_cast<size_t>(n));
  }
  return 0;
}

// As WriteAll, without raising SIGPIPE: a write to a partner that is gone
// fails with EPIPE and runs ClientDeath directly, so no disposition is
// installed for it.  A descriptor that is not a socket gets the one-shot
// handler and a plain write.
int WriteAllNoSignal(int descriptor, struct iovec *iov, int count) {
  while (count > 0) {
    struct msghdr message = {};
    message.msg_iov = iov;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(descriptor, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      SysVSignal(SIGPIPE, ClientDeath);
      return WriteAll(descriptor, iov, count);
    }
    if (n < 0) {
      if (errno != EINTR) ClientDeath(SIGPIPE);
      if (CSabort) return -1;
      continue;
    }
    Advance(iov, count, static_cast<size_t>(n));
  }
  return 0;
}

// How long the agent's send may wait for a client that reads nothing: as
// long as the watchdog would take to declare that client dead (its pings
// with their waits), counted with the default period while pings are off.
long long SendLimitMs() {
  long long period = CSTimer > 0 ? CSTimer : 60;
  return (static_cast<long long>(CSRedo) + 1) * (period + 5) * 1000;
}

long long MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The agent's send to its client: as WriteAll, but a client that takes
// nothing for longer than the keep-alive allows, or a watchdog that ends
// (end of file on its pipe) while the send waits, ends the session
// (ClientDeath, BBDeath): a blocked send never holds the agent, and with it
// the transaction and locks of its session, past its client's life.
int ServerWriteAll(const CSConnect *connect, struct iovec *iov, int count) {
  int fd = connect->clientWrite;
  long long deadline = -1;
  while (count > 0) {
    struct msghdr message = {};
    message.msg_iov = iov;
    message.msg_iovlen = static_cast<size_t>(count);
    // No SIGPIPE: a write to a client that is gone fails with EPIPE and
    // ends the session below, through the same handler.
    ssize_t n = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      SysVSignal(SIGPIPE, ClientDeath);
      return WriteAll(fd, iov, count);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      long long now = MonotonicMs();
      if (deadline < 0) deadline = now + SendLimitMs();
      if (now >= deadline) {
        ClientDeath(SIGPIPE);
        return -1;
      }
      struct pollfd fds[2] = {{fd, POLLOUT, 0}, {connect->watchdogRead, POLLIN, 0}};
      int waitMs = static_cast<int>(deadline - now < 1000 ? deadline - now : 1000);
      if (poll(fds, connect->watchdogRead >= 0 ? 2 : 1, waitMs) > 0 && fds[1].revents != 0) {
        // The watchdog writes nothing: its pipe is readable at its end, or
        // with the code that ends the session.
        char code = 0;
        if (read(connect->watchdogRead, &code, 1) <= 0 || code == CSSTOP) {
          BBDeath(SIGPIPE);
          return -1;
        }
      }
      if (CSabort) return -1;
      continue;
    }
    if (n < 0) {
      if (errno != EINTR) ClientDeath(SIGPIPE);
      if (CSabort) return -1;
      continue;
    }
    deadline = -1; // the client takes bytes: the wait starts anew
    Advance(iov, count, static_cast<size_t>(n));
  }
  return 0;
}

void PutLength(char *p, int length) {
  uint32_t v = static_cast<uint32_t>(length);
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

// The signed big-endian integer of n (2 or 4) bytes.
int GetInt(const unsigned char *p, int n) {
  assert(n == 2 || n == 4);
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return n == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

// Waits up to timeoutMs (-1: no limit) until the connection's read
// descriptor has a byte to read.  A client connection answers the agent's
// keep-alive pings on its second connection meanwhile: every byte that
// arrives there is answered with one zero byte.  1 when the descriptor is
// readable (or the wait cannot be made: the read that follows then reports
// the failure), 0 when the time has passed, -1 once CSabort is set.  A
// readable descriptor is marked on the connection, so that the read that
// follows does not wait again.
int AwaitClient(CSConnect *connect, int timeoutMs) {
  const bool pings = connect->client && connect->watchdogRead >= 0;
  const long long deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    int waitMs = -1;
    if (deadline >= 0) {
      long long left = deadline - MonotonicMs();
      waitMs = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd fds[2] = {{connect->clientRead, POLLIN, 0}, {connect->watchdogRead, POLLIN, 0}};
    int n = poll(fds, pings ? 2 : 1, waitMs);
    if (n < 0) {
      if (errno != EINTR) return 1;
      if (CSabort) return -1;
      continue;
    }
    if (n == 0) return 0;
    if (pings && fds[1].revents != 0) {
      char asked[64];
      ssize_t got = read(connect->watchdogRead, asked, sizeof asked);
      if (got <= 0 && !(got < 0 && errno == EINTR))
        return 1; // the agent is gone; the main read tells
      if (got > 0) {
        memset(asked, 0, static_cast<size_t>(got));
        struct iovec iov = {asked, static_cast<size_t>(got)};
        if (WriteAllNoSignal(connect->watchdogWrite, &iov, 1) != 0) return -1;
      }
      if (CSabort) return -1;
    }
    if (fds[0].revents != 0) {
      connect->readable = true;
      return 1;
    }
  }
}

} // namespace

void BBDeath(int) { Death("BBDeath()"); }
void ServerDeath(int) { Death("ServerDeath()"); }
void ClientDeath(int) { Death("ClientDeath()"); }

void CSEndSession(int reason) {
  assert(reason == CSENDBROKEN || reason == CSENDPROTOCOL || reason == CSENDSTOPPED);
  if (reason != CSENDSTOPPED) cserrno = CSENETWORK;
  CSabort = 1;
}

/* ---- Units ---- */

namespace {

// Moves n bytes whole through io (read or write), with the rules of
// CSReadExactly.
template <typename Byte, typename Io>
int Exactly(int fd, Byte *p, size_t n, void (*death)(int), Io io) {
  while (n > 0) {
    ssize_t done = io(fd, p, n);
    if (done > 0) {
      p += done;
      n -= static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR && !CSabort) continue;
    if (!CSabort) death(SIGPIPE);
    return -1;
  }
  return CSabort ? -1 : 0;
}

} // namespace

int CSReadExactly(int fd, void *bytes, size_t n, void (*death)(int)) {
  return Exactly(fd, static_cast<char *>(bytes), n, death, read);
}

int CSWriteExactly(int fd, const void *bytes, size_t n, void (*death)(int)) {
  return Exactly(fd, static_cast<const char *>(bytes), n, death, write);
}

int CSReadUnitHead(int fd, CSUnit *unit, int otherIsPacket, void (*death)(int)) {
  unsigned char bytes[4];
  unit->value = 0;
  if (CSReadExactly(fd, bytes, 1, death) != 0) return -1;
  unit->type = bytes[0];
  int size;
  switch (unit->type) {
  case CSSETTIMER:
  case CSSETRETRY: size = 2; break;
  case CSSTOP: return 0;
  case CSPACKET: size = 4; break;
  default:
    if (!otherIsPacket) return 0;
    size = 4;
    break;
  }
  if (CSReadExactly(fd, bytes, static_cast<size_t>(size), death) != 0) return -1;
  unit->value = GetInt(bytes, size);
  return 0;
}

int CSWriteUnitHead(int fd, int type, int value, void (*death)(int)) {
  assert(type == CSSETTIMER || type == CSSETRETRY || type == CSSTOP);
  unsigned char bytes[3] = {static_cast<unsigned char>(type),
                            static_cast<unsigned char>(static_cast<uint16_t>(value) >> 8),
                            static_cast<unsigned char>(value)};
  return CSWriteExactly(fd, bytes, type == CSSTOP ? 1 : 3, death);
}

short CSHoldTimer(long seconds, int zeroKeeps) {
  if (seconds == 0 && zeroKeeps) return 0;
  if (seconds < 10) return 10;
  if (seconds > 60) return 60;
  return static_cast<short>(seconds);
}

short CSHoldRetry(long count) {
  if (count < 2) return 2;
  return static_cast<short>(count > 32767 ? 32767 : count);
}

/* ---- Packets ---- */

namespace {

// The held packets of an answer leave in one write once they reach either
// bound (IOV_MAX is 1024 on the systems served).
constexpr size_t kHeldBytes = 256 * 1024;
constexpr size_t kHeldPackets = 128;

// The received bytes a client connection buffers.
constexpr size_t kInBytes = 256 * 1024;

bool IsAgent(const CSConnect *connect) { return connect != nullptr && !connect->client; }

// Whether a whole data packet waits in the agent's buffer: the client has
// sent its next request without waiting for this answer.
bool RequestWaits(const CSConnect *c) {
  const size_t have = c->inEnd - c->inStart;
  if (have < CSHEADERSIZE || c->in[c->inStart] != CSPACKET) return false;
  const int length =
      GetInt(reinterpret_cast<const unsigned char *>(c->in.data() + c->inStart + 1), 4);
  return length >= 0 && have - CSHEADERSIZE >= static_cast<size_t>(length);
}

// Writes the held packets and then iov (count entries, may be 0) in one
// write loop; the held blocks become spare.
void WriteHeldAnd(CSConnect *connect, const struct iovec *iov, int count) {
  std::vector<struct iovec> &all = connect->held;
  all.insert(all.end(), iov, iov + count);
  ServerWriteAll(connect, all.data(), static_cast<int>(all.size()));
  all.clear();
  connect->heldBytes = 0;
  for (char *copy : connect->copies) free(copy);
  connect->copies.clear();
  for (char *block : connect->heldBlocks) {
    if (connect->spare.size() < kHeldPackets)
      connect->spare.push_back(block);
    else
      XFree(block);
  }
  connect->heldBlocks.clear();
}

} // namespace

void SendHeld(CSConnect *connect) {
  if (connect != nullptr && !connect->held.empty() && !RequestWaits(connect))
    WriteHeldAnd(connect, nullptr, 0);
}

void WriteHeld(CSHandle connection) {
  CSConnect *connect = FindConnect(connection);
  // Also once the session is ending: every answer made leaves before it
  // ends (a write to a client that has gone fails at once).
  if (IsAgent(connect) && !connect->held.empty()) WriteHeldAnd(connect, nullptr, 0);
}

void FreeHeld(CSConnect *connect) {
  for (char *copy : connect->copies) free(copy);
  connect->copies.clear();
  for (char *block : connect->heldBlocks) XFree(block);
  for (char *block : connect->spare) XFree(block);
  connect->held.clear();
  connect->heldBlocks.clear();
  connect->spare.clear();
  connect->heldBytes = 0;
}

void HoldPacket(CSTransac *t) {
  CSConnect *connect = FindConnect(t->connection);
  char *fresh = nullptr;
  if (IsAgent(connect)) {
    if (!connect->spare.empty()) {
      fresh = connect->spare.back();
      connect->spare.pop_back();
    } else {
      fresh = XAlloc(nullptr, 0, CSHEADERSIZE);
    }
  }
  if (fresh == nullptr) { // not the agent, or no memory: the packet leaves now
    SendPacket(t->id, t->buffer, t->count);
    if (cserrno == 0 && !RenewTransac(t->id)) SetError(CSEBADHANDLE);
    return;
  }
  CSIfTracePrintTrace("SendPacket");
  t->buffer[0] = CSPACKET;
  PutLength(t->buffer + 1, t->count - CSHEADERSIZE);
  // A block handed back keeps at least the capacity its count implies
  // (the smallest block), so the growth rule holds for it.
  connect->held.push_back({t->buffer, static_cast<size_t>(t->count)});
  connect->heldBlocks.push_back(t->buffer);
  connect->heldBytes += static_cast<size_t>(t->count);
  t->buffer = fresh;
  t->count = CSHEADERSIZE;
  t->cursor = fresh + CSHEADERSIZE;
  if (connect->heldBytes >= kHeldBytes || connect->held.size() >= kHeldPackets)
    WriteHeldAnd(connect, nullptr, 0);
}

namespace {

// The packets of one write of SendPackets (two entries each, within
// IOV_MAX).
constexpr int kPacketsPerWrite = 256;

// An answer of at most this many bytes waits for the next answer when the
// next request has already arrived whole.  Small: such an answer (a status,
// a row or two) costs the client little to read, so little is lost while
// it waits, against a write and a wake-up saved; a client that reads rows
// ahead keeps decoding a block while the agent makes the next.
constexpr size_t kShortAnswerBytes = 1024;

// Keeps a copy of iov (count entries, bytes in all) behind the held
// packets, to leave with the next write.
void HoldCopy(CSConnect *connect, const struct iovec *iov, int count, size_t bytes) {
  char *copy = static_cast<char *>(malloc(bytes));
  if (copy == nullptr) return WriteHeldAnd(connect, iov, count);
  size_t at = 0;
  for (int i = 0; i < count; i++) {
    memcpy(copy + at, iov[i].iov_base, iov[i].iov_len);
    at += iov[i].iov_len;
  }
  connect->held.push_back({copy, bytes});
  connect->copies.push_back(copy);
  connect->heldBytes += bytes;
}

// Writes iov (count entries) on the client write descriptor of handle's
// connection.  Neither side's writes raise SIGPIPE: a partner that is gone
// ends the session through ClientDeath all the same.  The agent writes the
// packets held before it first; a short answer to a client that has
// already sent its next request is held too, so that both answers leave in
// one write (the loop writes what is held before it waits for the client).
void WritePackets(CSHandle handle, struct iovec *iov, int count) {
  int clientRead, clientWrite, watchdogRead, watchdogWrite;
  if (!GetSockets(handle, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite)) {
    SetError(CSEBADHANDLE);
    return;
  }
  CSConnect *connect = ConnectOf(handle);
  if (!IsAgent(connect)) return (void)WriteAllNoSignal(clientWrite, iov, count);
  size_t bytes = 0;
  for (int i = 0; i < count; i++) bytes += iov[i].iov_len;
  if (bytes <= kShortAnswerBytes && connect->heldBytes + bytes < kHeldBytes &&
      connect->held.size() + static_cast<size_t>(count) < kHeldPackets && RequestWaits(connect))
    HoldCopy(connect, iov, count, bytes);
  else
    WriteHeldAnd(connect, iov, count);
}

} // namespace

void SendPacket(CSHandle handle, char *buffer, int length) {
  CSIfTracePrintTrace("SendPacket");
  if (handle & CSTRANSACBIT) {
    // A send buffer: the head goes into its 5 reserved bytes, and the
    // packet leaves in one write loop without copying.
    buffer[0] = CSPACKET;
    PutLength(buffer + 1, length - CSHEADERSIZE);
    struct iovec iov = {buffer, static_cast<size_t>(length)};
    WritePackets(handle, &iov, 1);
  } else {
    char head[CSHEADERSIZE];
    head[0] = CSPACKET;
    PutLength(head + 1, length);
    struct iovec iov[2] = {{head, sizeof head},
                           {buffer, static_cast<size_t>(length > 0 ? length : 0)}};
    WritePackets(handle, iov, 2);
  }
}

void SendPackets(CSHandle handle, char *const *buffers, const int *lengths, int count) {
  CSIfTracePrintTrace("SendPackets");
  for (int first = 0; first < count && cserrno != CSENETWORK && !CSabort;
       first += kPacketsPerWrite) {
    const int n = std::min(count - first, kPacketsPerWrite);
    char heads[kPacketsPerWrite][CSHEADERSIZE];
    struct iovec iov[2 * kPacketsPerWrite];
    for (int i = 0; i < n; i++) {
      const int length = lengths[first + i];
      heads[i][0] = CSPACKET;
      PutLength(heads[i] + 1, length);
      iov[2 * i] = {heads[i], CSHEADERSIZE};
      iov[2 * i + 1] = {buffers[first + i], static_cast<size_t>(length > 0 ? length : 0)};
    }
    WritePackets(handle, iov, 2 * n);
  }
}

namespace {

// Both sides read the partner's stream through the connection's buffer:
// one read takes whatever has arrived, and units and packets are cut from
// it, so a request or an answer that arrives whole costs one read.

// Makes at least n bytes (n <= kInBytes) ready in the connection's buffer.
// A client connection waits for them answering pings; the agent's reads
// block (its loop has waited for the first byte).  0, or -1 once the
// session ends (a read that fails or meets the end calls ClientDeath).
int Fill(CSConnect *c, size_t n) {
  std::vector<char> &b = c->in;
  if (b.size() < kInBytes) b.resize(kInBytes);
  while (c->inEnd - c->inStart < n) {
    if (c->inStart == c->inEnd) {
      c->inStart = c->inEnd = 0;
    } else if (b.size() - c->inStart < n) {
      memmove(b.data(), b.data() + c->inStart, c->inEnd - c->inStart);
      c->inEnd -= c->inStart;
      c->inStart = 0;
    }
    if (c->client && c->watchdogRead >= 0 && !c->readable && AwaitClient(c, -1) < 0) return -1;
    // (The agent's answers held for this request's arrival leave before
    // the read waits for its rest.)
    if (IsAgent(c) && !c->held.empty()) {
      WriteHeldAnd(c, nullptr, 0);
      if (CSabort) return -1;
    }
    c->readable = false;
    ssize_t got = read(c->clientRead, b.data() + c->inEnd, b.size() - c->inEnd);
    if (got > 0) {
      c->inEnd += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR && !CSabort) continue;
    if (!CSabort) ClientDeath(SIGPIPE);
    return -1;
  }
  return CSabort ? -1 : 0;
}

// Takes n bytes of the stream, into target (null: dropped).  A rest larger
// than the buffer is read in place.  0 or -1 as Fill.
int Take(CSConnect *c, char *target, size_t n) {
  while (n > 0) {
    if (c->inEnd == c->inStart) {
      if (target != nullptr && n >= kInBytes) {
        c->readable = false;
        return CSReadExactly(c->clientRead, target, n, ClientDeath);
      }
      if (Fill(c, 1) != 0) return -1;
    }
    size_t k = c->inEnd - c->inStart < n ? c->inEnd - c->inStart : n;
    if (target != nullptr) {
      memcpy(target, c->in.data() + c->inStart, k);
      target += k;
    }
    c->inStart += k;
    n -= k;
  }
  return 0;
}

// The next unit head from the buffer, as CSReadUnitHead reads it.
int TakeUnitHead(CSConnect *c, CSUnit *unit, bool otherIsPacket) {
  unit->value = 0;
  if (Fill(c, 1) != 0) return -1;
  unit->type = static_cast<unsigned char>(c->in[c->inStart]);
  size_t size;
  switch (unit->type) {
  case CSSETTIMER:
  case CSSETRETRY: size = 2; break;
  case CSSTOP: size = 0; break;
  case CSPACKET: size = 4; break;
  default: size = otherIsPacket ? 4 : 0; break;
  }
  if (Fill(c, 1 + size) != 0) return -1;
  if (size > 0)
    unit->value = GetInt(reinterpret_cast<const unsigned char *>(c->in.data() + c->inStart + 1),
                         static_cast<int>(size));
  c->inStart += 1 + size;
  return 0;
}

} // namespace

int CSTakeUnitHead(CSHandle connection, CSUnit *unit, int otherIsPacket) {
  CSConnect *c = ConnectOf(connection);
  if (c == nullptr) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return TakeUnitHead(c, unit, otherIsPacket != 0);
}

int CSTakeBytes(CSHandle connection, void *bytes, size_t n) {
  CSConnect *c = ConnectOf(connection);
  if (c == nullptr) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return Take(c, static_cast<char *>(bytes), n);
}

void ReceivePacket(CSHandle handle, char **buffer, int *length) {
  CSIfTracePrintTrace("ReceivePacket");
  int clientRead, clientWrite, watchdogRead, watchdogWrite;
  if (!GetSockets(handle, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite)) {
    SetError(CSEBADHANDLE);
    return;
  }
  CSConnect *connect = ConnectOf(handle);
  CSUnit unit;
  for (;;) {
    // The agent sends data packets only; any type but a keep-alive
    // period is read as one.
    if (TakeUnitHead(connect, &unit, true) != 0) return;
    if (unit.type != CSSETTIMER) break;
    alarm(static_cast<unsigned>(CSHoldTimer(unit.value, 0)));
  }
  int size = unit.value;
  if (size < 0 || size > CSMAXPACKETAFTERCONNECT) {
    // No length can be read, or it claims more than any packet of the
    // protocol holds: the stream is out of step or hostile, and nothing is
    // allocated for it.
    ClientDeath(SIGPIPE);
    return;
  }
  char *target;
  char *fresh = nullptr;
  if (*buffer != nullptr && size <= *length) {
    target = *buffer;
  } else {
    fresh = static_cast<char *>(CSOpaqueAlloc(size));
    if (fresh == nullptr) {
      // Drop the packet so that the stream stays in step.
      if (cserrno != CSENETWORK) cserrno = CSENOMEMORY;
      Take(connect, nullptr, static_cast<size_t>(size));
      return;
    }
    target = fresh;
  }
  if (Take(connect, target, static_cast<size_t>(size)) != 0) {
    CSOpaqueFree(fresh);
    return;
  }
  if (*buffer == nullptr) {
    *buffer = fresh;
    *length = size;
  } else if (fresh == nullptr) {
    *length = size;
  } else {
    memcpy(*buffer, fresh, static_cast<size_t>(*length > 0 ? *length : 0));
    CSOpaqueFree(fresh);
    if (cserrno != CSENETWORK) cserrno = CSETOOSMALL;
  }
}

int BufferedBytes(CSHandle handle) {
  const CSConnect *connect = ConnectOf(handle);
  return connect != nullptr ? static_cast<int>(connect->inEnd - connect->inStart) : 0;
}

const char *BufferedData(CSHandle handle, int *count) {
  const CSConnect *connect = ConnectOf(handle);
  *count = connect != nullptr ? static_cast<int>(connect->inEnd - connect->inStart) : 0;
  return *count > 0 ? connect->in.data() + connect->inStart : nullptr;
}

int AwaitReadable(CSHandle handle, int timeoutMs) {
  CSConnect *connect = ConnectOf(handle);
  if (connect == nullptr) return -1;
  if (connect->inEnd > connect->inStart || connect->readable) return 1;
  return AwaitClient(connect, timeoutMs);
}

int IsReadableSocket(int descriptor) {
  struct pollfd fd = {descriptor, POLLIN, 0};
  int n = poll(&fd, 1, 0);
  return CSabort == 0 && n != 0 ? 1 : 0;
}

int ReceiveInto(CSHandle connection, CSHandle transac) {
  char *block = nullptr;
  int length = 0;
  ReceivePacket(connection, &block, &length);
  if (cserrno != 0) {
    CSOpaqueFree(block);
    DelTransac(transac);
    return -1;
  }
  if (!SetData(transac, block, length)) {
    CSOpaqueFree(block);
    SetError(CSEBADHANDLE);
    DelTransac(transac);
    return -1;
  }
  return 0;
}
