// The Oracle agent's fetch benchmark (run by hand; see README notes below).
//
//   oracle_fetch_bench [-rows=N] [-keyed=N] [-sessions=N] [-hash=SCHEME] [-nopg]
//
// One table of N rows (1 000 000 by default) and 16 mixed columns
// (bench_table.h) is loaded into the Oracle layer's database and, unless
// -nopg, into a private PostgreSQL server started here.  Then, on the same
// machine in one run:
//   1. SQLite's own scan of the layer's database file, every value read;
//   2. the full road: the agent (started per session as inetd starts it,
//      over loopback) and a client on the client library, every value
//      decoded into the same typed row, in the default kilobyte mode and
//      with 64 KiB answers;
//   3. PostgreSQL read with libpq in single-row mode, binary results
//      decoded into the same typed row.
// Every road's rows are checked against the generator.  Then the one-row
// keyed query (execute-direct with the key as parameter, then fetch) against
// PostgreSQL's prepared SELECT, as median and 99th percentile latency; and
// new sessions per second (start, handshake, connect answered, stop unit)
// against PostgreSQL's new connections with password authentication.  The
// agent's account is made under the password hash scheme -hash names
// (sha512 by default: the cheap scheme a site that wants fast logins
// chooses, its check costing about what PostgreSQL's SCRAM costs; yescrypt
// is the admin tools' default).
//
// The passwords of the made-up accounts come from ZOR_BENCH_PASSWORD and
// ZOR_BENCH_PG_PASSWORD, with defaults.
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_usage.h"
#include "../../tests/common/home_oracle.h"
#include "bench_agent.h"
#include "bench_cpu.h"
#include "bench_pg.h"
#include "bench_sources.h"
#include "bench_table.h"
#include "dbcore.h"
#include "harness.h"
#include "oci7.h"
#include "qelclient.h"

namespace zorbench {
namespace {

struct Options {
  int64_t rows = 1000000;
  int keyed = 5000;
  int sessions = 300;
  const char *hash = "sha512";
  bool pg = true;
};

constexpr const char *Usage =
    "usage: oracle_fetch_bench [-rows=N] [-keyed=N] [-sessions=N] [-hash=yescrypt|sha512]"
    " [-nopg]\n"
    "The Oracle agent over loopback, as inetd starts it: rows per second of a full read,\n"
    "the latency of a one-row keyed query and new sessions per second, against SQLite's\n"
    "own scan and a private PostgreSQL server.\n"
    "  -rows=N      rows of the table (1000000)\n"
    "  -keyed=N     keyed queries (5000)\n"
    "  -sessions=N  sessions started (300)\n"
    "  -hash=S      the scheme of the account's password hash (sha512)\n"
    "  -nopg        leave PostgreSQL out\n";

Options Parse(int argc, char **argv) {
  Options o;
  HelpIfAsked(argc, argv, Usage);
  dbc::setHashScheme(o.hash);
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("-rows=", 0) == 0)
      o.rows = atoll(a.c_str() + 6);
    else if (a.rfind("-keyed=", 0) == 0)
      o.keyed = atoi(a.c_str() + 7);
    else if (a.rfind("-sessions=", 0) == 0)
      o.sessions = atoi(a.c_str() + 10);
    else if (a.rfind("-hash=", 0) == 0 && dbc::setHashScheme(argv[i] + 6))
      o.hash = argv[i] + 6;
    else if (a == "-nopg")
      o.pg = false;
    else
      UnknownArgument(argv[i], Usage);
  }
  return o;
}

class Agent {
public:
  explicit Agent(const std::string &home) {
    zortest::AgentSpec spec;
    spec.path = ZOR_ORACLE_AGENT;
    spec.argv = {"zorodbc-oracle", "-output=" + home + "/agent-trace.txt"};
    spec.env = {"ORACLE_HOME=" + home, "PATH=/usr/bin:/bin"};
    inetd_ = std::make_unique<zortest::InetdStandIn>(spec);
  }
  int port() const { return inetd_->port(); }
  // The process id of the n-th agent started (from 1); 0 when none came.
  pid_t Pid(size_t n) const { return inetd_->Agent(n); }
  // A connected session; null on failure.
  std::unique_ptr<QelClient> Session() const {
    auto c = std::make_unique<QelClient>();
    if (!c->Open("127.0.0.1", port(), 60)) return nullptr;
    QclAnswer a = c->Connect(200, "BENCH", "BENCH", AgentPassword());
    if (!a.ok || a.triple().component == 3 || a.triple().component == 4) return nullptr;
    return c;
  }

private:
  std::unique_ptr<zortest::InetdStandIn> inetd_;
};

// Reads the whole table through the agent; the rows decoded, -1 on failure.
int64_t ScanAgent(QelClient &c, int s, uint64_t &check) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM wide";
  QclAnswer opened = c.ExecDirect(s, sql);
  if (!opened.ok || opened.triple().component == 3 || opened.triple().component == 4) return -1;
  int64_t rows = 0;
  TypedRow t;
  QclAnswer block; // reused: the rows keep their storage from block to block
  for (;;) {
    if (!c.FetchLineInto(s, block) || block.triple().component == 3 ||
        block.triple().component == 4)
      return -1;
    for (const QclRow &row : block.rows) {
      if (!DecodeAgentRow(row, t)) return -1;
      check += RowCheck(t);
      rows++;
    }
    if (block.endState == 0) break;
  }
  c.FreeStmt(s, 0);
  return rows;
}

struct Latency {
  double median = 0, p99 = 0;
};

Latency Percentiles(std::vector<double> &us) {
  std::sort(us.begin(), us.end());
  Latency l;
  if (us.empty()) return l;
  l.median = us[us.size() / 2];
  l.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  return l;
}

// Keys spread over the table, the same for both sides.
std::vector<int> Keys(int n, int64_t rows) {
  std::mt19937 gen(42);
  std::uniform_int_distribution<int64_t> pick(1, rows);
  std::vector<int> keys(static_cast<size_t>(n));
  for (int &k : keys) k = static_cast<int>(pick(gen));
  return keys;
}

bool KeyedAgent(QelClient &c, int s, const std::vector<int> &keys, Latency &out, double &closeUs) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM wide WHERE id = ?";
  std::vector<double> us;
  double close = 0;
  TypedRow t;
  RowSource src;
  for (int key : keys) {
    auto t0 = Clock::now();
    QclAnswer opened = c.ExecDirect(s, sql, 1, {QclInt(1, key)});
    QclAnswer row = c.FetchLine(s);
    us.push_back(Seconds(t0) * 1e6);
    if (!opened.ok || !row.ok || row.rows.size() != 1 || !DecodeAgentRow(row.rows[0], t))
      return false;
    src.Make(key);
    if (RowCheck(t) != RowCheck(src.typed)) return false;
    auto t1 = Clock::now();
    c.FreeStmt(s, 0); // the client closes the cursor before the next execution
    close += Seconds(t1) * 1e6;
  }
  out = Percentiles(us);
  closeUs = close / static_cast<double>(keys.size());
  return true;
}

bool KeyedPg(PGconn *c, const std::vector<int> &keys, Latency &out) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM wide WHERE id = $1";
  PGresult *r = PQprepare(c, "keyed", sql.c_str(), 1, nullptr);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) return false;
  std::vector<double> us;
  TypedRow t;
  RowSource src;
  for (int key : keys) {
    uint32_t be = htonl(static_cast<uint32_t>(key));
    const char *values[1] = {reinterpret_cast<const char *>(&be)};
    int lengths[1] = {4}, formats[1] = {1};
    auto t0 = Clock::now();
    r = PQexecPrepared(c, "keyed", 1, values, lengths, formats, 1);
    bool good = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && DecodePgRow(r, 0, t);
    us.push_back(Seconds(t0) * 1e6);
    if (good) {
      src.Make(key);
      good = RowCheck(t) == RowCheck(src.typed);
    }
    PQclear(r);
    if (!good) return false;
  }
  out = Percentiles(us);
  return true;
}

// The medians of a new session's steps, in ms: the start (inetd's fork and
// exec of the agent, the handshake and its second connection), the connect
// (the password check, the database and its dictionary opened) and the stop.
struct SessionSteps {
  double start = 0, connect = 0, stop = 0;
};

double SessionsAgent(const Agent &agent, int n, SessionSteps &steps) {
  std::vector<double> start, connect, stop;
  auto t0 = Clock::now();
  for (int i = 0; i < n; i++) {
    auto c = std::make_unique<QelClient>();
    auto t = Clock::now();
    if (!c->Open("127.0.0.1", agent.port(), 60)) return -1;
    start.push_back(Seconds(t) * 1e3);
    t = Clock::now();
    QclAnswer a = c->Connect(200, "BENCH", "BENCH", AgentPassword());
    if (!a.ok || a.triple().component == 3 || a.triple().component == 4) return -1;
    connect.push_back(Seconds(t) * 1e3);
    t = Clock::now();
    c->Close();
    stop.push_back(Seconds(t) * 1e3);
  }
  double rate = n / Seconds(t0);
  auto median = [](std::vector<double> &v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  steps = {median(start), median(connect), median(stop)};
  return rate;
}

double SessionsPg(const PgServer &pg, int n) {
  auto t0 = Clock::now();
  for (int i = 0; i < n; i++) {
    PGconn *c = pg.Connect();
    if (!c) return -1;
    PQfinish(c);
  }
  return n / Seconds(t0);
}

// Processor microseconds per row of a road's least costly run: this
// process's (the client) and the agent's.
struct CpuPerRow {
  double own = 0, agent = 0;
};

// The best of `runs` scans of f (rows/s), its rows checked; with perRow,
// the processor time per row of each side (agentPid: the agent, or 0).
template <typename Scan>
double Best(int runs, int64_t rows, uint64_t expected, const char *name, Scan scan,
            pid_t agentPid = 0, CpuPerRow *perRow = nullptr) {
  double best = 0;
  for (int i = 0; i < runs; i++) {
    uint64_t check = 0;
    const double own0 = OwnCpuSeconds(), agent0 = agentPid > 0 ? CpuSecondsOf(agentPid) : 0;
    auto t0 = Clock::now();
    int64_t got = scan(check);
    double s = Seconds(t0);
    const double own1 = OwnCpuSeconds(), agent1 = agentPid > 0 ? CpuSecondsOf(agentPid) : 0;
    if (perRow != nullptr) {
      const CpuPerRow run{(own1 - own0) * 1e6 / static_cast<double>(rows),
                          (agent1 - agent0) * 1e6 / static_cast<double>(rows)};
      if (i == 0 || run.own + run.agent < perRow->own + perRow->agent) *perRow = run;
    }
    if (got != rows || check != expected) {
      fprintf(stderr, "%s: %lld rows read, check %s\n", name, static_cast<long long>(got),
              check == expected ? "equal" : "differs");
      return -1;
    }
    best = std::max(best, static_cast<double>(rows) / s);
  }
  return best;
}

int Main(const Options &o) {
  const zortest::HomeSpec names = BenchNames("bench-system-");
  zortest::OracleHome oracle(names);
  const std::string &home = oracle.path();

  printf("rows: %lld, 16 columns\n", static_cast<long long>(o.rows));
  auto t0 = Clock::now();
  OraLda lda{};
  uint8_t hda[256] = {};
  std::string error = oracle.error();
  if (!oracle.ok() || orlon(&lda, hda, "bench", -1, AgentPassword().c_str(), -1, 0) ||
      !LoadOracle(lda, o.rows, error)) {
    fprintf(stderr, "cannot load the layer's database: %s\n", error.c_str());
    return 1;
  }
  ologof(&lda);
  printf("loaded into the layer's database in %.1f s\n", Seconds(t0));
  const uint64_t expected = ExpectedCheck(o.rows);

  std::unique_ptr<PgServer> pg;
  PGconn *pgc = o.pg ? LoadedPg(pg, o.rows) : nullptr;

  const int runs = 3;
  const std::string file = home + "/dbs/bench/data.db";
  double sqlite = Best(runs, o.rows, expected, "SQLite",
                       [&](uint64_t &check) { return ScanSqlite(file, "BENCH.WIDE", check); });

  Agent agent(home);
  std::unique_ptr<QelClient> client = agent.Session();
  if (!client) {
    fprintf(stderr, "no session with the agent\n");
    return 1;
  }
  const pid_t agentPid = agent.Pid(1);
  CpuPerRow cpuDefault, cpu64;
  int s = client->AllocStmt(1).statement;
  double agentDefault = Best(
      runs, o.rows, expected, "agent (32 KiB answers)",
      [&](uint64_t &check) { return ScanAgent(*client, s, check); }, agentPid, &cpuDefault);
  client->SetConnectOption(1002, -64);
  int s64 = client->AllocStmt(2).statement;
  double agent64 = Best(
      runs, o.rows, expected, "agent (64 KiB answers)",
      [&](uint64_t &check) { return ScanAgent(*client, s64, check); }, agentPid, &cpu64);
  double pgScan = -1;
  if (pgc)
    pgScan = Best(runs, o.rows, expected, "PostgreSQL",
                  [&](uint64_t &check) { return ScanPg(pgc, check); });

  printf("\nfull scan, every value decoded (best of %d)     rows/s\n", runs);
  printf("  1. SQLite in-process scan                  %12.0f\n", sqlite);
  printf("  2. agent + client, default answers         %12.0f   %.2f x (1)", agentDefault,
         agentDefault / sqlite);
  if (pgScan > 0) printf("   %.2f x (3)", agentDefault / pgScan);
  printf("\n  2. agent + client, 64 KiB answers          %12.0f   %.2f x (1)", agent64,
         agent64 / sqlite);
  if (pgScan > 0) printf("   %.2f x (3)", agent64 / pgScan);
  printf("\n");
  if (pgScan > 0) printf("  3. PostgreSQL, libpq single-row, binary   %12.0f\n", pgScan);
  // Wall time per row against each side's processor time: where wall is
  // near the sum, the two sides take turns; near the larger, they overlap.
  auto sides = [](const char *what, const CpuPerRow &cpu, double rate) {
    printf("  %s: processor us/row agent %.3f, client %.3f (sum %.3f); wall us/row %.3f\n", what,
           cpu.agent, cpu.own, cpu.agent + cpu.own, rate > 0 ? 1e6 / rate : 0.0);
  };
  sides("2. default answers", cpuDefault, agentDefault);
  sides("2. 64 KiB answers ", cpu64, agent64);

  std::vector<int> keys = Keys(o.keyed, o.rows);
  Latency ka, kp;
  double closeUs = 0;
  client->SetConnectOption(1002, -32);
  int sk = client->AllocStmt(3).statement;
  bool keyedOk = KeyedAgent(*client, sk, keys, ka, closeUs);
  printf("\none-row keyed query, %d keys                  median us   p99 us\n", o.keyed);
  if (keyedOk)
    printf("  agent: execute-direct + fetch            %10.1f %8.1f   (then close: %.1f us)\n",
           ka.median, ka.p99, closeUs);
  else
    printf("  agent: failed\n");
  if (pgc && KeyedPg(pgc, keys, kp)) {
    printf("  PostgreSQL: prepared SELECT              %10.1f %8.1f\n", kp.median, kp.p99);
    if (keyedOk)
      printf("  ratio agent / PostgreSQL (median)        %10.2f\n", ka.median / kp.median);
  }
  client->Close();
  client.reset();

  SessionSteps steps;
  double sa = SessionsAgent(agent, o.sessions, steps);
  printf("\nnew sessions, %d each (agent's password hash: %s)    per second\n", o.sessions, o.hash);
  printf("  agent: start, handshake, connect, stop   %12.1f\n", sa);
  printf("    medians, ms: start %.1f, connect %.1f, stop %.1f\n", steps.start, steps.connect,
         steps.stop);
  if (pg) {
    double sp = SessionsPg(*pg, o.sessions);
    printf("  PostgreSQL: connect with password, end   %12.1f\n", sp);
    if (sa > 0 && sp > 0) printf("  ratio agent / PostgreSQL                 %12.2f\n", sa / sp);
  }
  if (pgc) PQfinish(pgc);
  return 0;
}

} // namespace
} // namespace zorbench

int main(int argc, char **argv) { return zorbench::Main(zorbench::Parse(argc, argv)); }
