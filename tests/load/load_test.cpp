// Concurrent sessions through the real Oracle agent. Each client is a child
// process (the message layer serves one session per process); it connects,
// runs transactions in manual-commit mode that read a counter by its key,
// add one to it and insert one row of its own, retrying a refused
// transaction a bounded number of times, then reads its rows back, fetches
// a result long enough for several packets, and disconnects. The parent
// checks that the counters' sum and the rows match the commits the clients
// saw succeed (nothing lost, nothing duplicated), that every session ended
// because its client asked (each client's disconnect was answered and
// every agent exited, none killed), and that no agent or watchdog is left.
// It prints sessions/s, statements/s, the p50 and p99 latency of one
// request and the busy retries.  The same run goes through openbsd-inetd
// when the test runs as root and the program is installed.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "agent_watch.h"

namespace {

constexpr int kTransactions = 5; // per session
constexpr int kCounters = 4;     // shared counters, so that sessions collide
constexpr int kRetries = 20;     // per transaction
constexpr int kLongRows = 512;   // the long result's rows (several packets); a power of 2
constexpr short kAutoCommit = 102;
constexpr short kCommit = 0, kRollback = 1;
constexpr short kClose = 0;
const char kInetd[] = "/usr/sbin/inetd";

int Sessions() {
  const char *n = std::getenv("ZOR_LOAD_SESSIONS");
  int v = n != nullptr ? std::atoi(n) : 200;
  return v > 0 ? v : 200;
}

// An answer without an error (warnings may come with it).
bool Good(const QclAnswer &a) {
  return a.ok && a.triple().component != 3 && a.triple().component != 4;
}

// What one client saw, written to a file of its own for the parent.
struct ClientStats {
  int commits = 0;
  int statements = 0;
  int retries = 0;
  bool failed = false;
  std::vector<double> latencies; // seconds per request after the connect
  double connect = 0;            // seconds of the handshake and the logon
};

class Timed {
public:
  explicit Timed(ClientStats &stats) : stats_(stats) {}
  template <typename F> auto operator()(F &&request) {
    auto start = std::chrono::steady_clock::now();
    auto answer = request();
    stats_.latencies.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return answer;
  }

private:
  ClientStats &stats_;
};

bool Fail(ClientStats &stats, int id, const char *step) {
  std::fprintf(stderr, "session %d: %s failed\n", id, step);
  stats.failed = true;
  return false;
}

// One client session, from connect to disconnect.
bool RunSession(QelClient &c, int id, const std::string &password, ClientStats &st,
                std::chrono::steady_clock::time_point begin) {
  Timed timed(st);
  QclAnswer a = c.Connect(200, "PROD", "SCOTT", password);
  st.connect = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!Good(a) || a.code != 2004) return Fail(st, id, "connect");
  if (!Good(timed([&] { return c.SetConnectOption(kAutoCommit, 0); })))
    return Fail(st, id, "autocommit off");
  if (!Good(timed([&] { return c.AllocStmt(1); }))) return Fail(st, id, "statement");
  auto exec = [&](const std::string &sql) {
    st.statements++;
    return timed([&] { return c.ExecDirect(1, sql); });
  };
  for (int t = 0; t < kTransactions; ++t) {
    for (int attempt = 0; attempt <= kRetries; ++attempt) {
      std::string counter = std::to_string((id + t) % kCounters);
      bool good = Good(exec("SELECT n FROM load_counters WHERE id = " + counter)) &&
                  timed([&] { return c.FetchLine(1); }).rows.size() == 1 &&
                  Good(timed([&] { return c.FreeStmt(1, kClose); }));
      good = good && Good(exec("UPDATE load_counters SET n = n + 1 WHERE id = " + counter));
      good = good && Good(exec("INSERT INTO load_rows VALUES (" + std::to_string(id) + ", " +
                               std::to_string(t) + ")"));
      if (good) {
        st.statements++;
        if (Good(timed([&] { return c.Transact(kCommit); }))) {
          ++st.commits;
          break;
        }
      }
      st.statements++;
      timed([&] { return c.Transact(kRollback); });
      ++st.retries;
      usleep(1000 * (1 + attempt));
    }
  }
  if (!Good(exec("SELECT seq FROM load_rows WHERE session_id = " + std::to_string(id))))
    return Fail(st, id, "read back");
  QclAnswer rows = timed([&] { return c.FetchLine(1); });
  if (!rows.ok || static_cast<int>(rows.rows.size()) != st.commits)
    return Fail(st, id, "rows read back");
  timed([&] { return c.FreeStmt(1, kClose); });
  if (!Good(exec("SELECT id, body FROM load_long ORDER BY id"))) return Fail(st, id, "long query");
  size_t fetched = 0;
  QclAnswer block;
  for (int n = 0; n < kLongRows; n++) {
    bool ok = timed([&] { return c.FetchLineInto(1, block); });
    if (!ok) return Fail(st, id, "long fetch");
    if (block.rows.empty()) break;
    fetched += block.rows.size();
  }
  if (fetched != static_cast<size_t>(kLongRows)) return Fail(st, id, "long result");
  timed([&] { return c.FreeStmt(1, 1); });
  // The session ends because the client asks: the disconnect is answered.
  if (!Good(timed([&] { return c.Disconnect(); }))) return Fail(st, id, "disconnect");
  c.Close();
  return true;
}

void WriteStats(const std::string &path, const ClientStats &st) {
  std::ofstream out(path);
  out << st.commits << ' ' << st.statements << ' ' << st.retries << ' ' << st.failed << ' '
      << st.connect;
  for (double l : st.latencies) out << ' ' << l;
  out << '\n';
}

bool ReadStats(const std::string &path, ClientStats &st) {
  std::ifstream in(path);
  if (!(in >> st.commits >> st.statements >> st.retries >> st.failed >> st.connect)) return false;
  for (double l; in >> l;) st.latencies.push_back(l);
  return true;
}

double Percentile(std::vector<double> &v, double p) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// The processes whose command line holds name (agents and watchdogs
// carry their service name in their titles).
std::vector<pid_t> Named(const std::string &name) {
  std::vector<pid_t> found;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent *e = readdir(proc)) {
    char *end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    if (!zortest::Alive(static_cast<pid_t>(pid))) continue;
    if (zortest::CommandLine(static_cast<pid_t>(pid)).find(name) != std::string::npos)
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

// A loopback port nobody listens on now.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// True when something holds the loopback port (without connecting, which
// would start an agent).
bool PortTaken(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool taken = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 &&
               errno == EADDRINUSE;
  if (fd >= 0) close(fd);
  return taken;
}

class LoadTest : public WatchedAgentTest {
protected:
  void SetUp() override {
    WatchedAgentTest::SetUp();
    ASSERT_EQ(RunSql("CREATE TABLE load_counters (id NUMBER PRIMARY KEY, n NUMBER)"), 0);
    ASSERT_EQ(RunSql("CREATE TABLE load_rows (session_id NUMBER, seq NUMBER, PRIMARY KEY "
                     "(session_id, seq))"),
              0);
    ASSERT_EQ(RunSql("CREATE TABLE load_long (id NUMBER PRIMARY KEY, body VARCHAR2(200))"), 0);
    for (int k = 0; k < kCounters; ++k)
      ASSERT_EQ(RunSql("INSERT INTO load_counters VALUES (" + std::to_string(k) + ", 0)"), 0);
    ASSERT_EQ(RunSql("INSERT INTO load_long VALUES (1, RPAD('x', 200, 'y'))"), 0);
    for (int rows = 1; rows < kLongRows; rows *= 2) // doubled each time
      ASSERT_EQ(RunSql("INSERT INTO load_long SELECT id + " + std::to_string(rows) +
                       ", body FROM load_long"),
                0);
    ASSERT_EQ(QueryValue("SELECT COUNT(*) FROM load_long"), std::to_string(kLongRows));
  }

  // Runs the sessions against port; checks what they left and prints the
  // figures under label.
  void RunLoad(int port, const std::string &label) {
    const int n = Sessions();
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int id = 0; id < n; ++id) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        alarm(240); // a child never outlives the test
        ClientStats st;
        QelClient c;
        auto begin = std::chrono::steady_clock::now();
        if (!c.Open("127.0.0.1", port, 60))
          Fail(st, id, "open");
        else
          RunSession(c, id, ScottPassword(), st, begin);
        WriteStats(Home() + "/stats." + std::to_string(id), st);
        _exit(st.failed ? 1 : 0);
      }
      children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ClientStats all;
    std::vector<double> connects;
    for (int id = 0; id < n; ++id) {
      ClientStats st;
      if (!ReadStats(Home() + "/stats." + std::to_string(id), st)) {
        ++failed;
        continue;
      }
      all.commits += st.commits;
      all.statements += st.statements;
      all.retries += st.retries;
      connects.push_back(st.connect);
      all.latencies.insert(all.latencies.end(), st.latencies.begin(), st.latencies.end());
    }
    double p50 = Percentile(all.latencies, 0.50), p99 = Percentile(all.latencies, 0.99);
    double c50 = Percentile(connects, 0.50), c99 = Percentile(connects, 0.99);
    std::printf("load (%s): %d sessions, %d commits, %d statements, %zu requests in %.2f s: "
                "%.1f sessions/s, %.1f statements/s, request latency p50 %.2f ms p99 %.2f ms, "
                "connect (handshake and logon) p50 %.0f ms p99 %.0f ms, %d busy retries\n",
                label.c_str(), n, all.commits, all.statements, all.latencies.size(), seconds,
                n / seconds, all.statements / seconds, p50 * 1000, p99 * 1000, c50 * 1000,
                c99 * 1000, all.retries);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(QueryValue("SELECT SUM(n) FROM load_counters"), std::to_string(all.commits));
    EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM load_rows"), std::to_string(all.commits));
    EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM (SELECT DISTINCT session_id, seq FROM load_rows)"),
              std::to_string(all.commits));
  }

  // No agent or watchdog of the run is left (bounded wait); when statuses
  // is set, every one of them that this process can reap ended with an
  // exit, none killed.
  void ExpectNothingLeft(const std::string &name, bool statuses, pid_t keep = 0) {
    std::vector<pid_t> left = Named(name);
    for (int waited = 0; !left.empty() && waited < 20000; waited += 50) {
      usleep(50000);
      left = Named(name);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " agent or watchdog processes left";
    if (!statuses) return;
    int killed = 0;
    std::string how;
    for (pid_t p : zortest::ChildrenOf(getpid())) {
      int status = 0;
      if (p == keep || waitpid(p, &status, WNOHANG) != p) continue;
      if (!WIFEXITED(status)) {
        ++killed;
        how = zortest::DescribeStatus(status);
      }
    }
    EXPECT_EQ(killed, 0) << "agents or watchdogs ended by a signal (" << how << ")";
  }
};

TEST_F(LoadTest, ConcurrentSessionsLoseNothing) {
  StartWatched();
  RunLoad(PortOf(), "inetd stand-in");
  ExpectNothingLeft(AgentName(), true);
}

// The same run with the system's inetd starting the agents.
TEST_F(LoadTest, ConcurrentSessionsUnderTheSystemInetd) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (access(kInetd, X_OK) != 0) GTEST_SKIP() << "no " << kInetd;
  int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string name = zortest::UniqueName("zorodbc-oracle");
  const std::string conf = Home() + "/inetd.conf";
  zortest::WriteFile(conf, "127.0.0.1:" + std::to_string(port) + " stream tcp nowait.10000 root " +
                               ORACLE_TEST_AGENT + " " + name + " -DORACLE_HOME=" + Home() + "\n");
  pid_t inetd = fork();
  ASSERT_GE(inetd, 0);
  if (inetd == 0) {
    int log = open((Home() + "/inetd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    execl(kInetd, "inetd", "-d", conf.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  bool up = false;
  for (int attempt = 0; attempt < 100 && !(up = PortTaken(port)); ++attempt) usleep(50000);
  ASSERT_TRUE(up) << zortest::ReadFile(Home() + "/inetd.log");
  RunLoad(port, "openbsd-inetd");
  // Checked while inetd still runs: its own end is not the sessions'.
  // inetd reaps the agents itself, and gives the watchdogs its descriptors
  // (standard error on the connection), so only what is left is checked.
  ExpectNothingLeft(name, false, inetd);
  kill(inetd, SIGTERM);
  if (!zortest::WaitExit(inetd, 5000, nullptr)) zortest::KillAndReap(inetd);
}

} // namespace
