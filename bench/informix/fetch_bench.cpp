// Fetch speed of the Informix agent (run by hand, as root): the 16-column
// benchmark table (bench_table.h), made by the Informix layer's own
// administration calls (those of ifxadmin) and loaded through its prepared
// INSERT, read in one run
//   (1) by SQLite's own step-and-read of the database file,
//   (2) by the layer's own loop: DECLARE, OPEN, one FETCH USING DESCRIPTOR
//       per row into the host types the agent uses,
//   (3) through zorodbc over loopback, as inetd starts it, by a client that
//       decodes every value,
//   (4) from a private PostgreSQL server with libpq,
// each the best of a few runs, every road checked against the generator.
// Prints rows per second and the ratios (3)/(2) and (3)/(4).
//
//   informix_fetch_bench [-rows=N] [-runs=N] [-nopg]
#include <libpq-fe.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_usage.h"
#include "../../tests/common/home_informix.h"
#include "bench_agent.h"
#include "bench_cpu.h"
#include "bench_pg.h"
#include "bench_sources.h"
#include "bench_table.h"
#include "esql5.h"
#include "harness.h"
#include "ifx_fixture.h"
#include "qelclient.h"

namespace zorbench {
namespace {

// The run's settings: rows of the table, runs of each road, and whether the PostgreSQL road is
// run; any option not given keeps the default shown here.
struct Options {
  int64_t rows = 1000000;
  int runs = 3;
  bool pg = true;
};

constexpr const char *Usage =
    "usage: informix_fetch_bench [-rows=N] [-runs=N] [-nopg]\n"
    "Fetch speed of the Informix agent zorodbc over loopback (run as root) against the\n"
    "layer's own loop, SQLite's own scan and a private PostgreSQL server, in one run.\n"
    "  -rows=N  rows of the table (1000000)\n"
    "  -runs=N  runs of each road, the best counting (3)\n"
    "  -nopg    leave PostgreSQL out\n";

// Help is handled first, so "-h" anywhere among the leading options ends the process before any
// other argument is judged. Every later argument must be one of the three options, or
// UnknownArgument ends the process with status 2.
Options Parse(int argc, char **argv) {
  Options o;
  HelpIfAsked(argc, argv, Usage);
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "-rows=", 6) == 0)
      o.rows = atoll(argv[i] + 6);
    else if (strncmp(argv[i], "-runs=", 6) == 0)
      o.runs = atoi(argv[i] + 6);
    else if (strcmp(argv[i], "-nopg") == 0)
      o.pg = false;
    else
      UnknownArgument(argv[i], Usage);
  }
  return o;
}

// Rows 1..rows through the layer's prepared INSERT, every value as text.
bool Load(int64_t rows) {
  // The table, the prepared INSERT and every row go in one transaction, committed only after the
  // last row. Any nonzero sqlcode stops the load, and Main then reports that code.
  esql::execute_immediate(kInformixTable);
  if (sqlca.sqlcode != 0) return false;
  esql::begin_work();
  esql::prepare("ins", std::string("insert into wide (") + kColumns +
                           ") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (sqlca.sqlcode != 0) return false;
  RowSource src;
  std::string text[16];
  sqlvar_struct v[16] = {};
  int16_t nullInd = -1;
  sqlda d{16, v};
  for (int64_t k = 1; k <= rows; k++) {
    src.Make(k);
    const TypedRow &t = src.typed;
    // Every value is sent as text; text[] and src keep the strings alive until execute has used
    // this row's pointers, because the next Make overwrites them.
    for (int i = 0; i < 5; i++) text[i] = std::to_string(t.ints[i]);
    for (int i = 0; i < 3; i++) text[5 + i] = src.a[i];
    text[8] = src.c1, text[9] = src.c2;
    text[10] = DateText(t.dates[0]), text[11] = DateText(t.dates[1]);
    for (int i = 0; i < 4; i++) text[12 + i] = src.v[i];
    for (int i = 0; i < 16; i++) {
      v[i].sqltype = CSTRINGTYPE;
      // The length counts the terminating nul: the value "K12" gives 4.
      v[i].sqllen = static_cast<int16_t>(text[i].size() + 1);
      v[i].sqldata = text[i].data();
      // Only v4 can be null: the generator leaves it null for keys divisible by 10, such as 20.
      // Indicator -1 marks that, and the data pointer is cleared.
      v[i].sqlind = i == 15 && t.textNull[3] ? &nullInd : nullptr;
      if (v[i].sqlind) v[i].sqldata = nullptr;
    }
    esql::execute("ins", &d);
    if (sqlca.sqlcode != 0) return false;
  }
  esql::commit_work();
  return sqlca.sqlcode == 0;
}

// (2): the layer's loop with the agent's host types.
int64_t ScanLayer(uint64_t &check) {
  esql::prepare("q", std::string("select ") + kColumns + " from wide");
  sqlda *d = nullptr;
  esql::describe("q", &d);
  if (sqlca.sqlcode != 0 || d == nullptr || d->sqld != 16) return -1;
  int32_t ints[5];
  int16_t shorts[5];
  char cents[3][20], chars[2][16], texts[4][48];
  dtime_t dates[2];
  int16_t ind[16];
  // n2 and n3 are the smallint columns of kInformixTable; they go into 2-byte hosts and the other
  // integers into 4-byte hosts.
  const bool isShort[5] = {false, false, true, true, false};
  esql::declare("c", "q");
  esql::open("c");
  int64_t rows = 0;
  TypedRow t;
  for (;;) {
    // Every entry is bound again before each FETCH, as the agent does, so this loop costs the same
    // as the agent's own reads.
    for (int i = 0; i < 16; i++) {
      sqlvar_struct &v = d->sqlvar[i];
      v.sqlind = &ind[i];
      if (i < 5) {
        v.sqltype = isShort[i] ? CSHORTTYPE : CLONGTYPE;
        v.sqllen = isShort[i] ? 2 : 4;
        v.sqldata =
            isShort[i] ? reinterpret_cast<char *>(&shorts[i]) : reinterpret_cast<char *>(&ints[i]);
      } else if (i < 8) {
        v.sqltype = CSTRINGTYPE, v.sqllen = 20, v.sqldata = cents[i - 5];
      } else if (i < 10) {
        v.sqltype = CSTRINGTYPE, v.sqllen = 16, v.sqldata = chars[i - 8];
      } else if (i < 12) {
        // The DATETIME host gets a qualifier from year to TU_F5; IfxDatetimeFields below takes the
        // year-to-second fields from it.
        v.sqltype = CDTIMETYPE, v.sqllen = TU_DTENCODE(19, TU_YEAR, TU_F5);
        v.sqldata = reinterpret_cast<char *>(&dates[i - 10]);
      } else {
        v.sqltype = CSTRINGTYPE, v.sqllen = 48, v.sqldata = texts[i - 12];
      }
    }
    esql::fetch_using("c", d);
    if (sqlca.sqlcode != 0) break;
    for (int k = 0; k < 5; k++) t.ints[k] = isShort[k] ? shorts[k] : ints[k];
    for (int k = 0; k < 3; k++)
      if (!CentsFromText(cents[k], t.cents[k])) return -1;
    for (int k = 0; k < 2; k++) t.chars[k] = TrimBlanks(chars[k]);
    for (int k = 0; k < 2; k++) {
      const IfxFields f = IfxDatetimeFields(dates[k]);
      t.dates[k] = DateTime{f.year, f.month, f.day, f.hour, f.minute, f.second};
    }
    for (int k = 0; k < 4; k++) {
      // The layer marks null with indicator -1, whereas an agent row marks it with indicator 0
      // (DecodeAgentRow).
      t.textNull[k] = ind[12 + k] == -1;
      t.texts[k] = t.textNull[k] ? std::string_view() : std::string_view(texts[k]);
    }
    check += RowCheck(t);
    rows++;
  }
  if (sqlca.sqlcode != 100) return -1;
  esql::close("c");
  return rows;
}

// (3): through the agent; every value decoded.
int64_t ScanAgent(QelClient &c, uint64_t &check) {
  // Uses statement 1, which Main allocated. A triple whose component is 3 or 4, on the open or on
  // any block, fails the whole scan.
  QclAnswer opened = c.ExecDirect(1, std::string("select ") + kColumns + " from wide");
  if (!opened.ok || opened.triple().component == 3 || opened.triple().component == 4) return -1;
  int64_t rows = 0;
  TypedRow t;
  QclAnswer block;
  for (;;) {
    if (!c.FetchLineInto(1, block) || block.triple().component == 3 ||
        block.triple().component == 4)
      return -1;
    for (const QclRow &row : block.rows) {
      if (!DecodeAgentRow(row, t)) return -1;
      check += RowCheck(t);
      rows++;
    }
    // The rows of the final block are counted before the loop stops; endState 0 marks that block.
    if (block.endState == 0) break;
  }
  return rows;
}

// Processor microseconds per row of a road's best run: this process's and
// the agent's (agent: its process id, or 0).
struct CpuPerRow {
  // own is this process's processor time per row, agent the agent process's. Example: 0.8 s of
  // processor time over 1 000 000 rows gives 0.8 us.
  double own = 0, agent = 0;
};

// Runs scan `runs` times and returns the highest rows per second. A run with the wrong row count
// or check prints its reason and returns 0, even after good runs. perRow keeps the run whose own
// plus agent time is lowest; the first run seeds it.
template <class Scan>
double Best(int runs, int64_t rows, uint64_t expected, const char *name, Scan scan,
            pid_t agentPid = 0, CpuPerRow *perRow = nullptr) {
  double best = 0;
  for (int i = 0; i < runs; i++) {
    uint64_t check = 0;
    // Without an agent pid, both agent readings are 0, so the agent share stays 0.
    const double own0 = OwnCpuSeconds(), agent0 = agentPid > 0 ? CpuSecondsOf(agentPid) : 0;
    const auto t0 = Clock::now();
    const int64_t got = scan(check);
    const double s = Seconds(t0);
    const double own1 = OwnCpuSeconds(), agent1 = agentPid > 0 ? CpuSecondsOf(agentPid) : 0;
    if (perRow != nullptr) {
      const CpuPerRow run{(own1 - own0) * 1e6 / static_cast<double>(rows),
                          (agent1 - agent0) * 1e6 / static_cast<double>(rows)};
      if (i == 0 || run.own + run.agent < perRow->own + perRow->agent) *perRow = run;
    }
    if (got != rows || check != expected) {
      fprintf(stderr, "%s: %lld rows read, check %s\n", name, static_cast<long long>(got),
              check == expected ? "equal" : "differs");
      return 0;
    }
    best = std::max(best, rows / s);
  }
  return best;
}

int Main(const Options &o) {
  std::string why;
  const ifxtest::RootAccounts *accounts = ifxtest::Accounts(&why);
  if (accounts == nullptr) {
    fprintf(stderr, "informix_fetch_bench: the fixture accounts are needed: %s\n", why.c_str());
    return 1;
  }
  zortest::HomeSpec names;
  names.database = "bench";
  zortest::InformixHome informix(names);
  if (!informix.ok()) {
    fprintf(stderr, "informix_fetch_bench: cannot make the database: %s\n",
            informix.error().c_str());
    return 1;
  }
  const std::string &dataDir = informix.path();
  esql::database("bench");
  auto t0 = Clock::now();
  if (sqlca.sqlcode != 0 || !Load(o.rows)) {
    fprintf(stderr, "informix_fetch_bench: load failed: %d %s\n", sqlca.sqlcode, sqlca.sqlerrm);
    return 1;
  }
  printf("loaded %lld rows in %.1f s\n", static_cast<long long>(o.rows), Seconds(t0));
  // ExpectedCheck builds every row again from the generator, so each road is checked against the
  // generator and not against the other roads.
  const uint64_t expected = ExpectedCheck(o.rows);

  // The SQLite and layer roads run while the layer's database is open; it is closed before the
  // agent's session starts.
  const double sqlite = Best(o.runs, o.rows, expected, "sqlite", [&](uint64_t &check) {
    return ScanSqlite(dataDir + "/dbs/bench/data.db", "wide", check);
  });
  CpuPerRow layerCpu, agentCpu;
  const double layer = Best(o.runs, o.rows, expected, "layer", ScanLayer, 0, &layerCpu);
  esql::close_database();

  // The agent runs as the fixture's account: the data is its to use.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dataDir))
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  // The recursive iterator does not list the directory it starts from, so that directory gets its
  // own chmod.
  chmod(dataDir.c_str(), 0777);
  // Opening the console for appending creates the file when it is missing; it is closed at once.
  FILE *console = fopen(INFORMIX_TEST_CONSOLE, "a");
  if (console) fclose(console);
  zortest::AgentSpec spec;
  spec.path = INFORMIX_TEST_AGENT;
  spec.argv = {"zorodbc"};
  spec.env = {"INFORMIXDIR=" + dataDir, "PATH=/usr/bin:/bin"};
  zortest::InetdStandIn inetd(spec);
  QelClient client;
  double agent = 0;
  // All three steps must succeed: the socket opens, Connect answers with an empty triple, and
  // AllocStmt gives statement 1, the one ScanAgent uses.
  if (client.Open("127.0.0.1", inetd.port(), 60) &&
      client.Connect(200, "bench", accounts->user.name, accounts->user.password).triple() ==
          QclTriple{} &&
      client.AllocStmt(1).statement == 1)
    agent = Best(
        o.runs, o.rows, expected, "agent",
        [&](uint64_t &check) { return ScanAgent(client, check); }, inetd.Agent(1), &agentCpu);
  else
    fprintf(stderr, "agent: no session\n");
  client.Close();

  double pg = 0;
  std::unique_ptr<PgServer> server;
  if (o.pg) {
    // A null connection means PostgreSQL was left out; pg stays 0, and its row prints 0 while its
    // ratio is skipped.
    if (PGconn *c = LoadedPg(server, o.rows)) {
      pg = Best(o.runs, o.rows, expected, "postgresql",
                [&](uint64_t &check) { return ScanPg(c, check); });
      PQfinish(c);
    }
  }

  printf("%-40s %12s\n", "road", "rows/s");
  printf("%-40s %12.0f\n", "(1) SQLite step-and-read", sqlite);
  printf("%-40s %12.0f\n", "(2) the layer's FETCH loop", layer);
  printf("%-40s %12.0f\n", "(3) zorodbc over loopback, decoded", agent);
  if (o.pg) printf("%-40s %12.0f\n", "(4) PostgreSQL with libpq", pg);
  // Each ratio is printed only when its divisor road read rows; for example, 900 000 rows/s
  // against 1 000 000 gives 0.90.
  if (layer > 0) printf("(3) / (2) = %.2f   (target >= 0.9)\n", agent / layer);
  if (pg > 0) printf("(3) / (4) = %.2f   (target >= 1)\n", agent / pg);
  if (sqlite > 0) printf("(2) / (1) = %.2f\n", layer / sqlite);
  printf("processor time per row (best run): the layer's loop %.3f us; the agent %.3f us, its"
         " client %.3f us\n",
         layerCpu.own, agentCpu.agent, agentCpu.own);
  // The status is 0 only when both the agent and the layer roads passed their checks; SQLite and
  // PostgreSQL do not affect it.
  return agent > 0 && layer > 0 ? 0 : 1;
}

} // namespace
} // namespace zorbench

int main(int argc, char **argv) { return zorbench::Main(zorbench::Parse(argc, argv)); }
