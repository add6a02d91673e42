// The two loops of a session.  The server reads the client's units on the
// first connection, runs each request through the dispatcher and passes the
// client's keep-alive settings and its stop on to the watchdog.  The
// watchdog pings the client on the second connection every CSTimer seconds
// and declares it dead after more than CSRedo silent pings in a row.  Each
// learns of the other's end through the pipe between them.
//
// The watchdog keeps its keep-alive schedule as a deadline of its own wait
// rather than in an alarm handler, so that the work of a ping runs in the
// normal flow; the client sees the same timing: a ping CSTimer seconds
// after the end of the previous ping's wait, then a wait of up to 5
// seconds for any byte back.
//
// The watchdog runs with the server's ids: when the server becomes the
// session's user, it tells the watchdog, which becomes that user too.
#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "hostint.h"

namespace {

const int kAnswerWaitMs = 5000;

// The server's marks of what to forward to the watchdog after a pass.
struct Forward {
  bool timer = false;
  bool retry = false;
  bool stop = false;
};

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The watchdog's next ping, as a monotonic time in ms; -1 while the pings
// are off (a period of 0) or after an abort.
long long nextPing = -1;
// Pings in a row without a byte back; kept from one round to the next.
int silentPings = 0;

// Set by a SIGALRM sent to the watchdog: the next ping goes out at once,
// as when the alarm that drives the pings goes off.
volatile sig_atomic_t pingAsked = 0;

void AskPing(int) { pingAsked = 1; }

void ArmPing(long long fromMs) { nextPing = CSTimer > 0 ? fromMs + CSTimer * 1000LL : -1; }

// Milliseconds until deadline for poll (0 when passed, -1 without one).
int WaitFor(long long deadline) {
  if (deadline < 0) return -1;
  long long left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// poll with the signal mask mask in force during the wait only (ppoll),
// until deadline (a monotonic time in ms; -1: no limit).
int WaitUnblocking(struct pollfd *fd, long long deadline, const sigset_t *mask) {
  int ms = WaitFor(deadline);
  struct timespec limit = {ms / 1000, (ms % 1000) * 1000000L};
  return ppoll(fd, 1, ms < 0 ? nullptr : &limit, mask);
}

// Ends the server loop with the connection record released.
void BreakLoop(CSHandle connection) {
  CSIfTracePrintTrace("break loop");
  DelConnect(connection);
}

// Ends the session as a network error (a unit the server cannot take).
void NetworkError(CSHandle connection) {
  ClientDeath(SIGPIPE);
  BreakLoop(connection);
}

// The request being served, for ServerInterruption: its payload, and
// whether a cancel of its statement was already reported.
const char *servingBlock = nullptr;
int servingLength = 0;
bool cancelReported = false;

int Int4At(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                              static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
                              p[3]);
}

// The statement of the request being served: the Int4 that follows the
// code of every request that runs a statement's SQL; 0 for the others.
int ServingStatement() {
  if (servingBlock == nullptr || servingLength < 6) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(servingBlock);
  switch ((p[0] << 8) | p[1]) {
  case 1003:
  case 1008:
  case 1009:
  case 1010:
  case 1012:
  case 1014:
  case 1016:
  case 1017:
  case 1018:
  case 1024:
  case 1027:
  case 1028:
  case 1030:
  case 1031:
  case 1032: return Int4At(p + 2);
  default: return 0;
  }
}

// The server's connection while its loop runs (0 outside it).
CSHandle serving = 0;

// What the units waiting on the client connection ask, as far as they can
// be seen without taking them: the bytes the loop has read ahead, then
// those still on the socket.  1 a cancel request (1002) of statement, 2 the
// client's stop, 0 anything else or nothing yet, -1 the client has closed
// its connection.
int WaitingUnits(int statement) {
  unsigned char bytes[4096];
  int held = 0;
  const char *ahead = BufferedData(serving, &held);
  ssize_t n = held < static_cast<int>(sizeof bytes) ? held : static_cast<ssize_t>(sizeof bytes);
  if (n > 0) memcpy(bytes, ahead, static_cast<size_t>(n));
  if (n < static_cast<ssize_t>(sizeof bytes)) {
    ssize_t more =
        recv(CLread, bytes + n, sizeof bytes - static_cast<size_t>(n), MSG_PEEK | MSG_DONTWAIT);
    if (more == 0 && n == 0) return -1; // the client closed its connection
    if (more < 0 && n == 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTSOCK ? 0
                                                                                            : -1;
    if (more > 0) n += more;
  }
  for (ssize_t at = 0; at < n;) {
    switch (bytes[at]) {
    case CSSETTIMER:
    case CSSETRETRY: at += 3; break;
    case CSSTOP: return 2;
    case CSPACKET: {
      if (at + 5 > n) return 0;
      int length = Int4At(bytes + at + 1);
      const unsigned char *payload = bytes + at + 5;
      if (length == 6 && at + 11 <= n && ((payload[0] << 8) | payload[1]) == 1002 &&
          statement != 0 && Int4At(payload + 2) == statement)
        return 1;
      if (length < 0) return 0;
      at += 5 + length;
      break;
    }
    default: return 0;
    }
  }
  return 0;
}

// One unit from the client.  Returns false when the loop is to end.
bool ServeClient(CSHandle connection, Forward &forward) {
  CSIfTracePrintTrace("client is speaking");
  CSIfTracePrintTrace("read from client");
  CSUnit unit;
  if (CSTakeUnitHead(connection, &unit, 0) != 0) {
    BreakLoop(connection);
    return false;
  }
  switch (unit.type) {
  case CSSETTIMER:
    CSIfTracePrintTrace("CSSETTIMER received");
    CSTimer = CSHoldTimer(unit.value, 1);
    forward.timer = true;
    CSIfTracePrintTrace("set timer to %d", CSTimer);
    return true;
  case CSSETRETRY:
    CSIfTracePrintTrace("CSSETRETRY received");
    CSRedo = CSHoldRetry(unit.value);
    forward.retry = true;
    CSIfTracePrintTrace("set redo to %d", CSRedo);
    return true;
  case CSSTOP:
    CSIfTracePrintTrace("CSSTOP received");
    forward.stop = true;
    return true;
  case CSPACKET: {
    CSIfTracePrintTrace("CSPACKET received");
    int length = unit.value;
    CSIfTracePrintTrace("len_packet = %d", length);
    // A length the session may not send yet (or ever) is refused before
    // anything is allocated: the client cannot make the agent reserve
    // more than the current limit.
    if (length < 0 || length > CSMaxPacketLength()) {
      CSIfTracePrintTrace("packet length %d refused (at most %d)", length, CSMaxPacketLength());
      NetworkError(connection);
      return false;
    }
    char *block = static_cast<char *>(CSOpaqueAlloc(length));
    if (block == nullptr) { // the stream cannot be kept in step
      NetworkError(connection);
      return false;
    }
    if (CSTakeBytes(connection, block, static_cast<size_t>(length)) != 0) {
      CSOpaqueFree(block);
      BreakLoop(connection);
      return false;
    }
    servingBlock = block;
    servingLength = length;
    cancelReported = false;
    PerformServer(connection, block, length);
    servingBlock = nullptr;
    CSOpaqueFree(block);
    if (CSabort) { // the answer could not be sent
      BreakLoop(connection);
      return false;
    }
    return true;
  }
  default:
    // Its body, if any, is unknown: the stream cannot be kept in step.
    CSIfTracePrintTrace("An other message received");
    NetworkError(connection);
    return false;
  }
}

// Passes a unit on to the watchdog.
bool ForwardUnit(CSHandle connection, int type, int value) {
  SysVSignal(SIGPIPE, BBDeath);
  if (CSWriteUnitHead(BBwrite, type, value, BBDeath) != 0) {
    BreakLoop(connection);
    return false;
  }
  return true;
}

// The unit on the pipe that tells the watchdog the server's new user: the
// type byte, then the uid and the gid, 4 bytes each, big-endian.  Not a
// type of the client connection's units.
const int kUserSwitched = 0x75;

void PutInt4(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The watchdog becomes the user the server switched to: no supplementary
// group, that group and user id, every id checked.  False when the body
// cannot be read or a step fails (the session must end then).
bool FollowServerUser() {
  unsigned char body[8];
  if (CSReadExactly(BBread, body, sizeof body, ServerDeath) != 0) return false;
  const uid_t uid = static_cast<uid_t>(static_cast<uint32_t>(Int4At(body)));
  const gid_t gid = static_cast<gid_t>(static_cast<uint32_t>(Int4At(body + 4)));
  auto runsAs = [uid, gid] {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    return getresuid(&ruid, &euid, &suid) == 0 && getresgid(&rgid, &egid, &sgid) == 0 &&
           ruid == uid && euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid &&
           getgroups(0, nullptr) == 0;
  };
  if (runsAs()) return true; // told again: nothing to give up
  HostCloseIdleTrace();
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
      setresuid(uid, uid, uid) != 0 || !runsAs()) {
    CSIfTracePrintTrace("cannot become uid %u gid %u: %s", static_cast<unsigned>(uid),
                        static_cast<unsigned>(gid), strerror(errno));
    return false;
  }
  CSIfTracePrintTrace("now uid %u gid %u", static_cast<unsigned>(uid), static_cast<unsigned>(gid));
  return true;
}

// What the watchdog makes of a unit the server forwarded: a new period or
// retry count is taken (and traced), the server's new user followed; the
// unit's type is returned, CSSTOP when the user cannot be followed.
int TakeServerUnit(const CSUnit &unit) {
  switch (unit.type) {
  case kUserSwitched:
    CSIfTracePrintTrace("user switch received");
    return FollowServerUser() ? unit.type : static_cast<int>(CSSTOP);
  case CSSETTIMER:
    CSIfTracePrintTrace("CSSETTIMER received");
    CSTimer = CSHoldTimer(unit.value, 1);
    break;
  case CSSETRETRY:
    CSIfTracePrintTrace("CSSETRETRY received");
    CSRedo = CSHoldRetry(unit.value);
    break;
  case CSSTOP: CSIfTracePrintTrace("CSSTOP received"); break;
  default: break;
  }
  return unit.type;
}

// Reads the client's bytes that wait on the second connection and drops
// them.  0, or -1 once CSabort is set.
int DrainClient() {
  do {
    char byte;
    SysVSignal(SIGPIPE, ClientDeath);
    if (CSReadExactly(CLread, &byte, 1, ClientDeath) != 0) return -1;
  } while (IsReadableSocket(CLread));
  return CSabort ? -1 : 0;
}

void AbortTimer() {
  CSIfTracePrintTrace("abort DoBBTimer");
  nextPing = -1;
}

} // namespace

void CSSessionUserSwitched(void) {
  if (BBwrite < 0 || geteuid() == 0) return;
  unsigned char unit[9] = {static_cast<unsigned char>(kUserSwitched)};
  PutInt4(unit + 1, static_cast<uint32_t>(geteuid()));
  PutInt4(unit + 5, static_cast<uint32_t>(getegid()));
  // A watchdog that has gone is seen by the loop.
  SysVSignal(SIGPIPE, BBDeath);
  CSWriteExactly(BBwrite, unit, sizeof unit, BBDeath);
}

int ServerInterruption(void) {
  // An answer held for this request's arrival waits no longer than the
  // statement's first look for a cancel.
  WriteHeld(serving);
  if (CSabort) return 2;
  struct pollfd fds[2] = {{CLread, POLLIN | POLLRDHUP, 0}, {BBread, POLLIN, 0}};
  // Units read ahead with the request wait in the loop's buffer, where the
  // socket no longer shows them.
  const bool ahead = BufferedBytes(serving) > 0;
  if (poll(fds, 2, 0) <= 0 && !ahead) return 0;
  if (fds[1].revents != 0) {
    // The watchdog writes nothing: a readable pipe is its end, or the code
    // that ends the session.
    char code = 0;
    if (read(BBread, &code, 1) <= 0 || code == CSSTOP) {
      CSIfTracePrintTrace("Big Brother has ended");
      BBDeath(SIGPIPE);
      return 2;
    }
  }
  if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
    CSIfTracePrintTrace("client has closed its connection");
    ClientDeath(SIGPIPE);
    return 2;
  }
  if ((fds[0].revents & POLLIN) || ahead) {
    int asked = WaitingUnits(ServingStatement());
    if (asked < 0) {
      CSIfTracePrintTrace("client has closed its connection");
      ClientDeath(SIGPIPE);
      return 2;
    }
    if (asked == 2) return 2;
    // One cancel ends one statement: what the handler runs after it (a
    // rollback) is not ended by the same request.
    if (asked == 1 && !cancelReported) {
      cancelReported = true;
      CSIfTracePrintTrace("cancel request waiting");
      return 1;
    }
  }
  return 0;
}

void DoServer(void) {
  CSIfTracePrintTrace("DoServer() function");
  CSHandle connection = NewConnect();
  AssignConnection(connection, CLread, CLwrite, BBread, BBwrite);
  serving = connection;
  // SIGPIPE stays with ClientDeath between requests.  It is installed
  // again only after something installed a disposition (a forwarded unit,
  // the logon's HookSignals): a SIGPIPE that ran ClientDeath (one-shot) set
  // CSabort, which ends the loop.
  unsigned installed = 0;
  bool pipeHandled = false;
  auto keepPipeHandler = [&] {
    if (pipeHandled && installed == SysVSignalInstalls()) return;
    SysVSignal(SIGPIPE, ClientDeath);
    installed = SysVSignalInstalls();
    pipeHandled = true;
  };
  for (;;) {
    keepPipeHandler();
    CSIfTracePrintTrace("loop");
    CSIfTracePrintTrace("select upon Client|Server(read)");
    struct pollfd fds[2] = {{CLread, POLLIN, 0}, {BBread, POLLIN, 0}};
    // Units already read ahead are served without a wait; the watchdog's
    // pipe is looked at again once they are taken.  Answers held for a
    // request that had already arrived leave before the wait.
    if (BufferedBytes(connection) > 0) {
      fds[0].revents = POLLIN;
    } else {
      WriteHeld(connection);
      if (CSabort || poll(fds, 2, -1) < 0) {
        if (!CSabort && errno != EINTR) CSIfTracePrintTrace("select error number %d", errno);
        if (CSabort) {
          BreakLoop(connection);
          return;
        }
        continue;
      }
    }
    keepPipeHandler();
    Forward forward;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ServeClient(connection, forward))
      return;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      CSIfTracePrintTrace("Big Brother is speaking");
      char code;
      if (CSReadExactly(BBread, &code, 1, BBDeath) != 0) {
        CSIfTracePrintTrace("break loop");
        return;
      }
      if (code == CSSTOP) {
        CSIfTracePrintTrace("CSSTOP received");
        CSIfTracePrintTrace("break loop");
        return;
      }
    }
    if (forward.timer) {
      if (!ForwardUnit(connection, CSSETTIMER, CSTimer)) return;
    } else if (forward.retry) {
      if (!ForwardUnit(connection, CSSETRETRY, CSRedo)) return;
    } else if (forward.stop) {
      if (!ForwardUnit(connection, CSSTOP, 0)) return;
      return;
    }
  }
}

void DoBigBrother(void) {
  CSIfTracePrintTrace("DoBigBrother() function");
  silentPings = 0;
  // SIGALRM asks for a ping now.  It stays blocked except inside the wait
  // for the server, so it is seen only where that wait returns at once for
  // it: one arriving between the test of pingAsked and the wait would leave
  // the wait asleep until the next period.  The host blocks it across the
  // fork already, so one sent before the handler is in place waits too.
  sigset_t alarmOnly, waitMask;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarmOnly, &waitMask);
  sigdelset(&waitMask, SIGALRM);
  // The handler stays installed, and the signal blocked while it runs: with
  // a one-shot handler, an alarm arriving while the one before is handled
  // would meet the default action and end the watchdog.  No SA_RESTART: the
  // wait returns for it.
  struct sigaction ask;
  memset(&ask, 0, sizeof ask);
  ask.sa_handler = AskPing;
  sigemptyset(&ask.sa_mask);
  sigaction(SIGALRM, &ask, nullptr);
  ArmPing(NowMs());
  for (;;) {
    SysVSignal(SIGPIPE, ServerDeath);
    if (pingAsked) {
      pingAsked = 0;
      DoBBTimer(SIGALRM);
      if (CSabort) {
        CSIfTracePrintTrace("break loop");
        return;
      }
      continue;
    }
    CSIfTracePrintTrace("loop");
    CSIfTracePrintTrace("select upon Server(read)");
    struct pollfd server = {BBread, POLLIN, 0};
    int ready = WaitUnblocking(&server, nextPing, &waitMask);
    if (ready < 0) {
      if (errno != EINTR) CSIfTracePrintTrace("select error number %d", errno);
      if (CSabort) {
        CSIfTracePrintTrace("break loop");
        return;
      }
      continue;
    }
    if (ready == 0) { // the keep-alive period has passed
      DoBBTimer(SIGALRM);
      if (CSabort) {
        CSIfTracePrintTrace("break loop");
        return;
      }
      continue;
    }
    CSUnit unit;
    if (CSReadUnitHead(BBread, &unit, 0, ServerDeath) != 0) {
      CSIfTracePrintTrace("break loop");
      return;
    }
    switch (TakeServerUnit(unit)) {
    case CSSETTIMER:
      CSIfTracePrintTrace("set timer to %d", CSTimer);
      ArmPing(NowMs());
      break;
    case CSSETRETRY:
      CSIfTracePrintTrace("set redo to %d", CSRedo);
      ArmPing(NowMs());
      break;
    case CSSTOP: return;
    default: // the schedule goes on unchanged
      CSIfTracePrintTrace("An other message received");
      break;
    }
  }
}

void DoBBTimer(int) {
  CSIfTracePrintTrace("DoBBTimer()");
  bool answered = false;
  SysVSignal(SIGPIPE, ClientDeath);
  const char ping = 0;
  if (CSWriteExactly(CLwrite, &ping, 1, ClientDeath) != 0) {
    AbortTimer();
    return;
  }
  ++silentPings;
  for (;;) {
    // Wait for a sign of life from the client or a code from the server.
    CSIfTracePrintTrace("read from Client | Server");
    SysVSignal(SIGPIPE, ClientDeath);
    long long deadline = CSTimer != 0 ? NowMs() + kAnswerWaitMs : -1;
    struct pollfd fds[2] = {{CLread, POLLIN, 0}, {BBread, POLLIN, 0}};
    int ready;
    while ((ready = poll(fds, 2, WaitFor(deadline))) < 0 && errno == EINTR && !CSabort) {
    }
    if (CSabort) {
      AbortTimer();
      return;
    }
    if (ready < 0) {
      CSIfTracePrintTrace("select error number %d", errno);
      continue;
    }
    if (ready == 0) {
      if (silentPings > CSRedo) {
        ClientDeath(SIGPIPE);
        AbortTimer();
        return;
      }
      CSIfTracePrintTrace("%d input wait", silentPings);
      break;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      CSIfTracePrintTrace("read from client");
      if (DrainClient() != 0) {
        AbortTimer();
        return;
      }
      silentPings = 0;
      answered = true;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      CSIfTracePrintTrace("read from server");
      CSUnit unit;
      if (CSReadUnitHead(BBread, &unit, 0, ServerDeath) != 0) {
        AbortTimer();
        return;
      }
      int type = TakeServerUnit(unit);
      if (type == CSSETTIMER && CSTimer == 0) break; // the pings stop
      if (type == CSSTOP) {
        CSEndSession(CSENDSTOPPED);
        AbortTimer();
        return;
      }
      if (type == CSSETTIMER || type == CSSETRETRY) continue;
    }
    if (answered) break;
  }
  CSIfTracePrintTrace("end DoBBTimer()");
  ArmPing(NowMs());
}
