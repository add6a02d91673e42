// The Sybase agent's fetch benchmark (run by hand).
//
//   sybase_fetch_bench [-rows=N] [-nopg]
//
// The benchmarks' 16-column table (bench_table.h) in Sybase types, N rows
// (1 000 000 by default) loaded through the Sybase layer, then read in one
// run:
//   1. by SQLite's own scan of the layer's database file, every value read;
//   2. by the layer's own ct_fetch loop in this process, bound as the agent
//      binds these columns, every value decoded;
//   3. through zorodbc-sybase (started as inetd starts it, over loopback)
//      and a client on the client library decoding every value, in kilobyte
//      mode 64 and in row mode 300;
//   4. unless -nopg, from a private PostgreSQL server with libpq.
// Roads 2 to 4 are checked against the generator.  Prints rows per second
// of each and the ratios of road 3 to road 2 and to road 4.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_usage.h"
#include "../../tests/common/home_sybase.h"
#include "bench_agent.h"
#include "bench_cpu.h"
#include "bench_pg.h"
#include "bench_sources.h"
#include "bench_table.h"
#include "ctlib.h"
#include "harness.h"
#include "qelclient.h"

namespace zorbench {
namespace {

// Sends one language command and drains every result it produces; returns false if the command
// cannot be allocated or sent, or if any result is CS_CMD_FAIL.
bool Batch(CS_CONNECTION *con, const std::string &sql) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return false;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
  bool ok = ct_send(cmd) == CS_SUCCEED;
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED) ok = ok && type != CS_CMD_FAIL;
  ct_cmd_drop(cmd);
  return ok;
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// Creates the table with kSybaseTable, opens one transaction, and sends the rows as
// multi-statement INSERT batches, committing once at the end; a failed batch returns false without
// a commit.
bool Load(CS_CONNECTION *con, int64_t rows) {
  if (!Batch(con, kSybaseTable) || !Batch(con, "begin tran")) return false;
  RowSource src;
  std::string sql;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    const TypedRow &t = src.typed;
    sql += "insert into wide values(";
    // Column order follows the 16 columns: five integers, three `src.a` values unquoted, two
    // quoted character values, two dates as quoted text, then four texts, each NULL or quoted.
    for (int k = 0; k < 5; k++) sql += std::to_string(t.ints[k]) + ", ";
    for (int k = 0; k < 3; k++) sql += std::string(src.a[k]) + ", ";
    sql += Quoted(src.c1) + ", " + Quoted(src.c2) + ", ";
    sql += Quoted(DateText(t.dates[0])) + ", " + Quoted(DateText(t.dates[1]));
    for (int k = 0; k < 4; k++)
      sql += ", " + (t.textNull[k] ? std::string("NULL") : Quoted(src.v[k]));
    sql += ")\n";
    // A batch goes out every 2000 rows and once for the remainder. With rows = 4500, batches are
    // sent at keys 2000, 4000 and 4500.
    if (key % 2000 == 0 || key == rows) {
      if (!Batch(con, sql)) return false;
      sql.clear();
    }
  }
  return Batch(con, "commit tran");
}

// Road 1: every value of every row read through SQLite's API.
int64_t ScanFile(const std::string &path) {
  sqlite3 *db = nullptr;
  // sqlite3_close is called even when the open fails, because sqlite3_open_v2 can hand back a
  // handle in that case; closing a null handle does nothing.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt *st = nullptr;
  int64_t rows = 0;
  uint64_t sink = 0;
  if (sqlite3_prepare_v2(db, (std::string("SELECT ") + kColumns + " FROM wide").c_str(), -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int k = 0; k < 16; k++) {
        // Text values add their byte length and all other values add their integer reading, so
        // every column is read. A NULL adds 0 through sqlite3_column_int64.
        if (sqlite3_column_type(st, k) == SQLITE_TEXT)
          sink += static_cast<uint64_t>(sqlite3_column_bytes(st, k));
        else
          sink += static_cast<uint64_t>(sqlite3_column_int64(st, k));
      }
      rows++;
    }
  } else {
    rows = -1;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  // A zero sum is reported as -1, so an empty table counts as a failure, as does a failed prepare.
  return sink == 0 ? -1 : rows;
}

// Road 2: the layer's own fetch loop, bound as the agent binds.
int64_t ScanLayer(CS_CONTEXT *ctx, CS_CONNECTION *con, uint64_t &check) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return -1;
  std::string sql = std::string("select ") + kColumns + " from wide";
  ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type;
  int64_t rows = 0;
  CS_INT ints[5];
  CS_SMALLINT small[2];
  char cents[3][18], chars[2][13], texts[4][45];
  unsigned char dates[2][8];
  CS_INT len[16];
  CS_SMALLINT ind[16];
  // Binds result item `item` (1-based) with count 1, and points its length and indicator at
  // `len[item-1]` and `ind[item-1]`.
  auto bind = [&](int item, CS_INT datatype, CS_INT format, CS_INT maxlength, void *buf) {
    CS_DATAFMT f{};
    f.datatype = datatype;
    f.format = format;
    f.maxlength = maxlength;
    f.count = 1;
    ct_bind(cmd, item, &f, buf, &len[item - 1], &ind[item - 1]);
  };
  TypedRow t;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    // Only row results are bound; the binds are made again for each row result set.
    if (type != CS_ROW_RESULT) continue;
    bind(1, CS_INT_TYPE, 0, 4, &ints[0]);
    bind(2, CS_INT_TYPE, 0, 4, &ints[1]);
    // Columns 3 and 4 are smallints, widened into `t.ints[2]` and `t.ints[3]` after each fetch.
    bind(3, CS_SMALLINT_TYPE, 0, 2, &small[0]);
    bind(4, CS_SMALLINT_TYPE, 0, 2, &small[1]);
    bind(5, CS_INT_TYPE, 0, 4, &ints[4]);
    // The three cents columns arrive as NUL-terminated text of at most 18 bytes and are parsed by
    // CentsFromText; a parse failure ends the scan with -1.
    for (int k = 0; k < 3; k++) bind(6 + k, CS_CHAR_TYPE, CS_FMT_NULLTERM, 18, cents[k]);
    // Column 9 is bound with a maximum of 9 bytes, although its buffer holds 13.
    bind(9, CS_CHAR_TYPE, CS_FMT_NULLTERM, 9, chars[0]);
    bind(10, CS_CHAR_TYPE, CS_FMT_NULLTERM, 13, chars[1]);
    for (int k = 0; k < 2; k++) bind(11 + k, CS_DATETIME_TYPE, 0, 8, dates[k]);
    for (int k = 0; k < 4; k++) bind(13 + k, CS_CHAR_TYPE, CS_FMT_NULLTERM, 45, texts[k]);
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      t.ints[0] = ints[0], t.ints[1] = ints[1], t.ints[2] = small[0], t.ints[3] = small[1];
      t.ints[4] = ints[4];
      for (int k = 0; k < 3; k++)
        if (!CentsFromText(cents[k], t.cents[k])) return -1;
      for (int k = 0; k < 2; k++) t.chars[k] = TrimBlanks(chars[k]);
      for (int k = 0; k < 2; k++) {
        CS_DATEREC d{};
        // cs_dt_crack splits the 8-byte datetime into fields. datemonth counts from zero, hence
        // the +1: January gives 0, stored as 1.
        cs_dt_crack(ctx, CS_DATETIME_TYPE, dates[k], &d);
        t.dates[k] = DateTime{d.dateyear, d.datemonth + 1, d.datedmonth,
                              d.datehour, d.dateminute,    d.datesecond};
      }
      for (int k = 0; k < 4; k++) {
        // An indicator of -1 marks NULL. The text items 13 to 16 use indicators 12 to 15.
        t.textNull[k] = ind[12 + k] == -1;
        // The view points into `texts[k]`, which the next ct_fetch overwrites, so RowCheck must
        // use it before the loop continues.
        t.texts[k] = t.textNull[k] ? std::string_view() : std::string_view(texts[k]);
      }
      check += RowCheck(t);
      rows++;
    }
  }
  ct_cmd_drop(cmd);
  return rows;
}

// Sets connect option 1002 to `block` before each scan. Main passes -64 for its kilobyte-mode run
// and 300 for its row-mode run.
int64_t ScanAgent(QelClient &c, int block, uint64_t &check) {
  if (c.SetConnectOption(1002, block).triple().component == 3) return -1;
  QclAnswer alloc = c.AllocStmt(1);
  const int s = alloc.statement;
  QclAnswer opened = c.ExecDirect(s, std::string("SELECT ") + kColumns + " FROM wide");
  if (!opened.ok || opened.triple().component == 3 || opened.triple().component == 4) return -1;
  int64_t rows = 0;
  TypedRow t;
  QclAnswer answer;
  // Each FetchLineInto answer can carry many rows. Fetching continues until an answer reports
  // endState 0, and any failed fetch or component 3 or 4 ends the scan with -1.
  for (;;) {
    if (!c.FetchLineInto(s, answer) || answer.triple().component == 3 ||
        answer.triple().component == 4)
      return -1;
    for (const QclRow &row : answer.rows) {
      if (!DecodeAgentRow(row, t)) return -1;
      check += RowCheck(t);
      rows++;
    }
    if (answer.endState == 0) break;
  }
  // The statement is freed only when the scan completes.
  c.FreeStmt(s, 1);
  return rows;
}

// The processor time of a road: this process's and, for the agent's
// roads, the agent's.
struct Cpu {
  // With `agent` at 0 only this process is measured. Seconds returns this process's CPU seconds
  // and stores the agent's in `agentSeconds`.
  pid_t agent = 0;
  double Seconds(double &agentSeconds) const {
    agentSeconds = agent > 0 ? CpuSecondsOf(agent) : 0;
    return OwnCpuSeconds();
  }
};

// Processor microseconds per row of the best run: this process's and the
// agent's.
struct CpuPerRow {
  double own = 0, agent = 0;
};

// Runs `scan` `runs` times and returns the highest rows per second, or -1 at the first run whose
// row count or check differs. An `expected` of 0 skips the check comparison.
template <typename Scan>
double Best(int runs, int64_t rows, uint64_t expected, const char *name, Scan scan,
            const Cpu &cpu = Cpu{}, CpuPerRow *perRow = nullptr) {
  double best = 0;
  for (int i = 0; i < runs; i++) {
    uint64_t check = 0;
    double agent0 = 0, agent1 = 0;
    const double own0 = cpu.Seconds(agent0);
    auto t0 = Clock::now();
    const int64_t got = scan(check);
    const double s = Seconds(t0);
    const double own1 = cpu.Seconds(agent1);
    if (perRow != nullptr) {
      // Per-row CPU time is in microseconds. For example, 0.8 s of own CPU over 1,000,000 rows
      // gives 0.8.
      const double own = (own1 - own0) * 1e6 / static_cast<double>(rows),
                   agent = (agent1 - agent0) * 1e6 / static_cast<double>(rows);
      // The kept CPU figures come from the run with the least total processor time, which need not
      // be the fastest run by the clock. Run 0 seeds them.
      if (i == 0 || own + agent < perRow->own + perRow->agent) *perRow = CpuPerRow{own, agent};
    }
    if (got != rows || (expected != 0 && check != expected)) {
      fprintf(stderr, "%s: %lld rows read, check %s\n", name, static_cast<long long>(got),
              check == expected ? "equal" : "differs");
      return -1;
    }
    best = std::max(best, static_cast<double>(rows) / s);
  }
  return best;
}

int Main(int64_t rowCount, bool withPg) {
  const zortest::HomeSpec names = BenchNames("bench-sa-");
  zortest::SybaseHome sybase(names);
  if (!sybase.ok()) {
    fprintf(stderr, "cannot make the server: %s\n", sybase.error().c_str());
    return 1;
  }
  const std::string &home = sybase.path();
  const std::string srv = sybase.ServerDir();
  CS_CONTEXT *ctx;
  CS_CONNECTION *con;
  cs_ctx_alloc(CS_VERSION_100, &ctx);
  ct_init(ctx, CS_VERSION_100);
  ct_con_alloc(ctx, &con);
  const std::string password = AgentPassword();
  ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char *>("bench"), CS_NULLTERM, nullptr);
  ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char *>(password.c_str()), CS_NULLTERM,
               nullptr);
  printf("rows: %lld, 16 columns\n", static_cast<long long>(rowCount));
  auto t0 = Clock::now();
  // The printed load time covers the connect to server BENCH as well as Load.
  if (ct_connect(con, const_cast<char *>("BENCH"), CS_NULLTERM) != CS_SUCCEED ||
      !Load(con, rowCount)) {
    fprintf(stderr, "cannot load the table\n");
    return 1;
  }
  printf("loaded through the layer in %.1f s\n", Seconds(t0));
  const uint64_t expected = ExpectedCheck(rowCount);

  // SQLite reads the layer's file `bench.db` in the server directory directly. Its scan never adds
  // to `check`, hence the expected value of 0.
  const double sqlite =
      Best(3, rowCount, 0, "SQLite", [&](uint64_t &) { return ScanFile(srv + "/bench.db"); });
  CpuPerRow layerCpu, kb64Cpu, row300Cpu;
  const double layer = Best(
      3, rowCount, expected, "ct_fetch",
      [&](uint64_t &check) { return ScanLayer(ctx, con, check); }, Cpu{}, &layerCpu);

  zortest::AgentSpec spec;
  spec.path = ZOR_SYBASE_AGENT;
  spec.argv = {"zorodbc-sybase"};
  spec.env = {"SYBASE=" + home, "SYBSERVNAME=BENCH", "PATH=/usr/bin:/bin"};
  zortest::InetdStandIn inetd(spec);
  QelClient client;
  if (!client.Open("127.0.0.1", inetd.port(), 120)) {
    fprintf(stderr, "cannot reach the agent\n");
    return 1;
  }
  QclAnswer a = client.Connect(200, "bench", "bench", AgentPassword());
  if (!a.ok || a.triple().component == 3 || a.triple().component == 4) {
    fprintf(stderr, "the agent refused the connect (%d, %d, %d)\n", a.triple().component,
            a.triple().odbcIndex, a.triple().native);
    return 1;
  }
  // `inetd.Agent(1)` supplies the pid whose processor time is sampled around each agent run.
  const Cpu agentCpu{inetd.Agent(1)};
  const double kb64 = Best(
      3, rowCount, expected, "agent, 64 KiB",
      [&](uint64_t &check) { return ScanAgent(client, -64, check); }, agentCpu, &kb64Cpu);
  // Both agent modes run on the same client connection; only the option set at the start of
  // ScanAgent differs.
  const double row300 = Best(
      3, rowCount, expected, "agent, 300 rows",
      [&](uint64_t &check) { return ScanAgent(client, 300, check); }, agentCpu, &row300Cpu);
  client.Close();

  double pgRate = 0;
  std::unique_ptr<PgServer> pg;
  if (withPg) {
    // If LoadedPg gives no connection, `pgRate` stays 0: the PostgreSQL line still prints 0 and
    // the 3/4 ratio is skipped.
    if (PGconn *pgc = LoadedPg(pg, rowCount)) {
      pgRate = Best(3, rowCount, expected, "PostgreSQL",
                    [&](uint64_t &check) { return ScanPg(pgc, check); });
      PQfinish(pgc);
    }
  }

  printf("%-34s %12s\n", "road", "rows/s");
  printf("%-34s %12.0f\n", "1 SQLite's own scan", sqlite);
  printf("%-34s %12.0f\n", "2 the layer's ct_fetch loop", layer);
  printf("%-34s %12.0f\n", "3 zorodbc-sybase, kilobyte mode 64", kb64);
  printf("%-34s %12.0f\n", "3 zorodbc-sybase, row mode 300", row300);
  if (withPg) printf("%-34s %12.0f\n", "4 PostgreSQL, libpq", pgRate);
  // Ratios print only for a positive denominator, so a failed layer road (-1) or a missing
  // PostgreSQL figure leaves its ratio line out.
  if (layer > 0)
    printf("ratio 3/2: %.2f (64 KiB), %.2f (300 rows)\n", kb64 / layer, row300 / layer);
  if (pgRate > 0)
    printf("ratio 3/4: %.2f (64 KiB), %.2f (300 rows)\n", kb64 / pgRate, row300 / pgRate);
  // For the layer's road, `own` is this process's loop. For the agent's roads, `own` is the client
  // side and `agent` is the agent process.
  printf("processor time per row (best run): the layer's loop %.3f us; the agent %.3f us"
         " (64 KiB), %.3f us (300 rows); its client %.3f us, %.3f us\n",
         layerCpu.own, kb64Cpu.agent, row300Cpu.agent, kb64Cpu.own, row300Cpu.own);
  // The client library handles are released only on this path; the earlier error returns leave
  // them open.
  ct_close(con, CS_UNUSED);
  ct_con_drop(con);
  ct_exit(ctx, CS_UNUSED);
  cs_ctx_drop(ctx);
  return 0;
}

} // namespace
} // namespace zorbench

constexpr const char *Usage =
    "usage: sybase_fetch_bench [-rows=N] [-nopg]\n"
    "Fetch speed of the Sybase agent over loopback, as inetd starts it, against the\n"
    "layer's own ct_fetch loop, SQLite's own scan and a private PostgreSQL server.\n"
    "  -rows=N  rows of the table (1000000)\n"
    "  -nopg    leave PostgreSQL out\n";

int main(int argc, char **argv) {
  zorbench::HelpIfAsked(argc, argv, Usage);
  int64_t rows = 1000000;
  bool pg = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // `rfind` at position 0 is a prefix test: "-rows=5000" sets 5000 rows. Any other argument
    // except -nopg goes to UnknownArgument.
    if (a.rfind("-rows=", 0) == 0)
      rows = atoll(a.c_str() + 6);
    else if (a == "-nopg")
      pg = false;
    else
      zorbench::UnknownArgument(argv[i], Usage);
  }
  return zorbench::Main(rows, pg);
}
