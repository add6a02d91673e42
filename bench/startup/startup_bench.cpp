// New sessions per second: starts agent sessions one after another, as
// inetd starts them, and times them from the client's side.
//
//   startup_bench [-n=SESSIONS] [-slice=SESSIONS] [-inetd]
//                 [-request=capability|connect|none] [-database=NAME]
//                 [-user=NAME] AGENT [AGENT ARGUMENT...]
//   startup_bench [-n=SESSIONS] [-slice=SESSIONS] -pg
//
// Each session: the client's handshake through the message layer
// (CSOpenConnection), one request and its answer (the capability request
// 1035 by default; with -request=connect a connect request 1004 for
// -database= and -user=, the password taken from the environment variable
// ZOR_BENCH_PASSWORD), then the end unit; the client waits until the agent
// has closed both connections before it closes its own, so the agent's
// side is the one that keeps the closed connections in TIME_WAIT.
//
// The agent runs under a stand-in that accepts on a loopback port and
// starts the agent with the connection on descriptors 0 and 1 (what the
// test harness's inetd stand-in does), or, with -inetd and as root, under
// the system's inetd with a private configuration on a loopback port.
//
// With -pg (built when the fetch benchmark's PostgreSQL setup and libpq
// are there) it times new password-authenticated connections to a private
// PostgreSQL server on the loopback instead, for comparison: the start is
// the connection, the session the connection and its end.
//
// Prints the rate over the whole run and over each slice of -slice=
// sessions (so that a rate that falls as the run goes on shows), with the
// median and 99th percentile of the start latency (connect to keep-alive
// period received) and of the whole session, and the median and highest
// second port the agents gave.  Under the stand-in it also prints the CPU
// time and the page faults of the agent processes (servers and watchdogs)
// per session, which depend less on the machine's other load than the wall
// times.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_usage.h"
#include "cslayer.h"
#ifdef ZOR_BENCH_PG
#include "bench_pg.h"
#endif

namespace {

const char kInetd[] = "/usr/sbin/inetd";
const int kWaitMs = 10000;

double NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const std::string &text) {
  fprintf(stderr, "startup_bench: %s\n", text.c_str());
  exit(2);
}

struct Options {
  long sessions = 1000;
  long slice = 1000;
  bool inetd = false;
  bool pg = false;
  std::string request = "capability";
  std::string database;
  std::string user;
  std::vector<std::string> agent; // program, then its arguments
};

constexpr const char *Usage =
    "usage: startup_bench [-n=SESSIONS] [-slice=SESSIONS] [-inetd]\n"
    "                     [-request=capability|connect|none] [-database=NAME] [-user=NAME]\n"
    "                     AGENT [AGENT ARGUMENT...]\n"
    "       startup_bench [-n=SESSIONS] [-slice=SESSIONS] -pg\n"
    "New sessions per second of an agent started per connection as inetd starts it\n"
    "(or of a private PostgreSQL server with -pg), timed from the client's side.\n"
    "  -n=N         sessions (1000)\n"
    "  -slice=N     sessions of each slice whose rate is printed (1000)\n"
    "  -inetd       under the system's inetd with a private configuration (root)\n"
    "  -request=R   the request of each session (capability)\n"
    "  -database=D  -user=U  the connect request's; the password is $ZOR_BENCH_PASSWORD\n";

Options ParseOptions(int argc, char **argv) {
  Options o;
  zorbench::HelpIfAsked(argc, argv, Usage);
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string a = argv[i];
    auto value = [&](const char *name) -> const char * {
      size_t n = strlen(name);
      return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
    };
    if (const char *v = value("-n="))
      o.sessions = atol(v);
    else if (const char *v = value("-slice="))
      o.slice = atol(v);
    else if (a == "-inetd")
      o.inetd = true;
    else if (a == "-pg")
      o.pg = true;
    else if (const char *v = value("-request="))
      o.request = v;
    else if (const char *v = value("-database="))
      o.database = v;
    else if (const char *v = value("-user="))
      o.user = v;
    else
      zorbench::UnknownArgument(argv[i], Usage);
  }
  for (; i < argc; ++i) o.agent.push_back(argv[i]);
  if (o.pg) {
#ifndef ZOR_BENCH_PG
    Fail("built without PostgreSQL");
#endif
    return o;
  }
  if (o.agent.empty() || o.sessions < 1 || o.slice < 1 ||
      (o.request != "capability" && o.request != "connect" && o.request != "none"))
    Fail(std::string("no agent, or a value out of range\n") + Usage);
  if (o.agent[0].find('/') == std::string::npos) Fail("the agent must be given by its path");
  return o;
}

/* ---- Where the agents are started ---------------------------------------- */

// A process that listens on 127.0.0.1 and starts the agent for every
// connection; it reaps its agents (and, as a subreaper, their orphaned
// watchdogs) and, told to stop, ends the servers still running and waits
// for them.
struct StandIn {
  pid_t pid = 0;
  int port = 0;
  int control = -1; // closing it tells the stand-in to stop
};

[[noreturn]] void RunStandIn(const std::vector<std::string> &agent, int listener, int control) {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  std::vector<char *> argv;
  std::string name = agent[0].substr(agent[0].rfind('/') + 1);
  argv.push_back(name.data());
  for (size_t i = 1; i < agent.size(); ++i) argv.push_back(const_cast<char *>(agent[i].c_str()));
  argv.push_back(nullptr);
  std::vector<pid_t> servers; // started and not yet reaped
  long started = 0;
  double cpuMs = 0; // of the agent processes reaped
  long faults = 0;  // their minor page faults
  auto reap = [&](int flags) {
    int status;
    struct rusage usage;
    pid_t got;
    while ((got = wait4(-1, &status, flags, &usage)) > 0) {
      servers.erase(std::remove(servers.begin(), servers.end(), got), servers.end());
      cpuMs += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
      faults += usage.ru_minflt;
    }
    return got;
  };
  for (;;) {
    struct pollfd p[2] = {{listener, POLLIN, 0}, {control, POLLIN, 0}};
    int ready = poll(p, 2, 20);
    reap(WNOHANG);
    if (ready <= 0) continue;
    if (p[1].revents != 0) break;
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    pid_t child = fork();
    if (child == 0) {
      dup2(connection, 0);
      dup2(connection, 1);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      close_range(3, ~0u, 0);
      signal(SIGPIPE, SIG_DFL);
      execv(agent[0].c_str(), argv.data());
      _exit(127);
    }
    close(connection);
    if (child > 0) {
      servers.push_back(child);
      ++started;
    }
  }
  // Servers still running are ours and unreaped, so their ids are theirs.
  for (pid_t server : servers) kill(server, SIGKILL);
  double deadline = NowMs() + kWaitMs;
  while (NowMs() < deadline) {
    if (reap(WNOHANG) < 0 && errno == ECHILD) break;
    usleep(10000);
  }
  if (started > 0)
    dprintf(1,
            "agent processes   %.3f ms CPU time and %.1f page faults per session (%ld sessions)\n",
            cpuMs / static_cast<double>(started),
            static_cast<double>(faults) / static_cast<double>(started), started);
  _exit(0);
}

StandIn StartStandIn(const std::vector<std::string> &agent) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 ||
      bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
    Fail("cannot listen on the loopback");
  int control[2];
  if (pipe2(control, O_CLOEXEC) != 0) Fail("pipe");
  StandIn s;
  s.port = ntohs(address.sin_port);
  s.pid = fork();
  if (s.pid == 0) {
    close(control[1]);
    RunStandIn(agent, listener, control[0]);
  }
  if (s.pid < 0) Fail("fork");
  close(listener);
  close(control[0]);
  s.control = control[1];
  return s;
}

void StopStandIn(StandIn &s) {
  close(s.control);
  double deadline = NowMs() + 2 * kWaitMs;
  while (NowMs() < deadline && waitpid(s.pid, nullptr, WNOHANG) == 0) usleep(10000);
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// The system's inetd in the foreground with a private configuration that
// starts the agent on a loopback port, without its per-minute limit.
struct Inetd {
  pid_t pid = 0;
  int port = 0;
  std::string dir;
};

Inetd StartInetd(const std::vector<std::string> &agent) {
  if (geteuid() != 0) Fail("-inetd needs root");
  if (access(kInetd, X_OK) != 0) Fail(std::string("no ") + kInetd);
  char pattern[] = "/tmp/startup_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp");
  Inetd d;
  d.dir = pattern;
  d.port = FreeLoopbackPort();
  std::string line = "127.0.0.1:" + std::to_string(d.port) + " stream tcp nowait.1000000 root " +
                     agent[0] + " " + agent[0].substr(agent[0].rfind('/') + 1);
  for (size_t i = 1; i < agent.size(); ++i) line += " " + agent[i];
  std::string conf = d.dir + "/inetd.conf";
  FILE *f = fopen(conf.c_str(), "w");
  if (f == nullptr) Fail("cannot write " + conf);
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
  std::string log = d.dir + "/inetd.log";
  d.pid = fork();
  if (d.pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(kInetd, "inetd", "-d", "-R", "1000000", conf.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (d.pid < 0) Fail("fork");
  return d;
}

void StopInetd(Inetd &d) {
  kill(d.pid, SIGTERM);
  double deadline = NowMs() + kWaitMs;
  while (NowMs() < deadline && waitpid(d.pid, nullptr, WNOHANG) == 0) usleep(10000);
  unlink((d.dir + "/inetd.conf").c_str());
  unlink((d.dir + "/inetd.log").c_str());
  rmdir(d.dir.c_str());
}

/* ---- One session ----------------------------------------------------------- */

bool WaitReadable(int fd, int timeoutMs) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// Reads until the peer's end of file, within timeoutMs.
bool WaitEnd(int fd, int timeoutMs) {
  double deadline = NowMs() + timeoutMs;
  char drop[256];
  for (;;) {
    int left = static_cast<int>(deadline - NowMs());
    if (left <= 0 || !WaitReadable(fd, left)) return false;
    ssize_t got = read(fd, drop, sizeof drop);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

// Sends the request and checks the answer's code (and, for a connect, that
// the first error triple is empty).
bool Request(CSHandle c, const Options &o, std::string &why) {
  CSHandle t = CSBeginSend(c);
  if (t == -1) return why = "begin send", false;
  short expected;
  if (o.request == "connect") {
    static const char *password = getenv("ZOR_BENCH_PASSWORD");
    expected = 2004;
    if (CSSendInt2(t, 1004) != 0 || CSSendInt2(t, 200) != 0 ||
        CSSendNTS(t, o.database.c_str()) != 0 || CSSendNTS(t, o.user.c_str()) != 0 ||
        CSSendNTS(t, password != nullptr ? password : "") != 0 || CSSendNTS(t, "") != 0 ||
        CSSendNTS(t, "startup_bench") != 0)
      return why = "send", false;
  } else {
    expected = 2035;
    if (CSSendInt2(t, 1035) != 0) return why = "send", false;
  }
  if (CSEndSend(t) != 0) return why = "end send", false;
  int first = -1, unused = -1, second = -1;
  GetSockets(c, &first, &unused, &second, &unused);
  if (!WaitReadable(first, kWaitMs)) return why = "no answer", false;
  char *block = nullptr;
  int length = 0;
  if (CSDirectReceive(c, &block, &length) == nullptr) return why = "receive", false;
  bool ok = length >= 2;
  short code = ok ? static_cast<short>((static_cast<unsigned char>(block[0]) << 8) |
                                       static_cast<unsigned char>(block[1]))
                  : 0;
  ok = ok && code == expected;
  if (ok && expected == 2004)
    ok = length >= 6 && block[4] == 0 && block[5] == 0; // component of the first triple
  CSOpaqueFree(block);
  if (!ok) why = "answer " + std::to_string(code);
  return ok;
}

struct Timing {
  double start;   // connect to the keep-alive period received
  double session; // the whole session, to both connections closed
  int port;       // the agent's second port
};

bool Session(int port, const Options &o, Timing &timing, std::string &why) {
  std::string service = std::to_string(port);
  double t0 = NowMs();
  CSHandle c = CSOpenConnection("127.0.0.1", service.c_str(), kWaitMs / 1000, nullptr, 0);
  double t1 = NowMs();
  if (c == -1) return why = "handshake, error " + std::to_string(cserrno), false;
  bool ok = o.request == "none" || Request(c, o, why);
  int first = -1, unused = -1, second = -1;
  GetSockets(c, &first, &unused, &second, &unused);
  struct sockaddr_in peer = {};
  socklen_t length = sizeof peer;
  getpeername(second, reinterpret_cast<struct sockaddr *>(&peer), &length);
  int secondPort = ntohs(peer.sin_port);
  const char stop = CSSTOP;
  if (ok && send(first, &stop, 1, MSG_NOSIGNAL) != 1) ok = false, why = "end unit";
  if (ok && !(WaitEnd(first, kWaitMs) && WaitEnd(second, kWaitMs)))
    ok = false, why = "the agent did not end";
  close(first);
  close(second);
  DelConnect(c);
  timing = {t1 - t0, NowMs() - t0, secondPort};
  return ok;
}

#ifdef ZOR_BENCH_PG
bool PgSession(const zorbench::PgServer &server, Timing &timing, std::string &why) {
  double t0 = NowMs();
  PGconn *c = server.Connect();
  double t1 = NowMs();
  if (c == nullptr) return why = "connection refused", false;
  PQfinish(c);
  timing = {t1 - t0, NowMs() - t0, 0};
  return true;
}
#endif

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void Report(const char *what, const std::vector<Timing> &t, size_t from, size_t to, double ms) {
  std::vector<double> start, session, port;
  for (size_t i = from; i < to; ++i) {
    start.push_back(t[i].start);
    session.push_back(t[i].session);
    port.push_back(t[i].port);
  }
  printf("%-10s %7.1f sessions/s  start median %7.3f ms p99 %7.3f ms  session median %7.3f ms "
         "p99 %7.3f ms  port median %.0f max %.0f\n",
         what, static_cast<double>(to - from) * 1e3 / ms, Percentile(start, 0.5),
         Percentile(start, 0.99), Percentile(session, 0.5), Percentile(session, 0.99),
         Percentile(port, 0.5), Percentile(port, 1.0));
}

// Orphaned watchdogs of the system's inetd come to this process.
void ReapOrphans(pid_t keep) {
  int status;
  pid_t got;
  while ((got = waitpid(-1, &status, WNOHANG)) > 0)
    if (got == keep) Fail("inetd ended");
}

} // namespace

int main(int argc, char **argv) {
  Options o = ParseOptions(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  StandIn standIn;
  Inetd inetd;
  int port = 0;
#ifdef ZOR_BENCH_PG
  zorbench::PgServer pg;
  if (o.pg && !pg.Start()) Fail("PostgreSQL: " + pg.error());
#endif
  if (o.pg) {
  } else if (o.inetd) {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    inetd = StartInetd(o.agent);
    port = inetd.port;
    // inetd needs a moment before it listens.
    Timing ignored;
    std::string why;
    double deadline = NowMs() + kWaitMs;
    while (!Session(port, o, ignored, why)) {
      if (NowMs() > deadline) Fail("inetd does not start the agent: " + why);
      usleep(50000);
    }
  } else {
    standIn = StartStandIn(o.agent);
    port = standIn.port;
  }

  if (o.pg)
    printf("%ld new connections to PostgreSQL\n", o.sessions);
  else
    printf("%ld sessions of %s through %s, request %s\n", o.sessions, o.agent[0].c_str(),
           o.inetd ? "inetd" : "the stand-in", o.request.c_str());
  fflush(stdout); // the stand-in writes on the same output
  std::vector<Timing> timings;
  std::vector<double> sliceEnds;
  long failures = 0;
  std::string lastWhy;
  double begin = NowMs(), sliceBegin = begin;
  for (long i = 0; i < o.sessions; ++i) {
    Timing t;
    std::string why;
    bool ok;
#ifdef ZOR_BENCH_PG
    if (o.pg)
      ok = PgSession(pg, t, why);
    else
#endif
      ok = Session(port, o, t, why);
    if (ok) {
      timings.push_back(t);
    } else {
      ++failures;
      lastWhy = why;
    }
    if (o.inetd) ReapOrphans(inetd.pid);
    if ((i + 1) % o.slice == 0 && !timings.empty()) {
      double now = NowMs();
      size_t from = timings.size() >= static_cast<size_t>(o.slice) ? timings.size() - o.slice : 0;
      char what[32];
      snprintf(what, sizeof what, "to %ld", i + 1);
      Report(what, timings, from, timings.size(), now - sliceBegin);
      fflush(stdout);
      sliceBegin = now;
    }
  }
  double total = NowMs() - begin;
  if (!timings.empty()) Report("whole run", timings, 0, timings.size(), total);
  if (failures > 0) printf("%ld sessions failed, the last: %s\n", failures, lastWhy.c_str());
  fflush(stdout);

  if (o.pg) {
  } else if (o.inetd) {
    StopInetd(inetd);
    double deadline = NowMs() + kWaitMs;
    while (NowMs() < deadline && waitpid(-1, nullptr, WNOHANG) >= 0) usleep(10000);
  } else {
    StopStandIn(standIn);
  }
  return failures == 0 ? 0 : 1;
}
