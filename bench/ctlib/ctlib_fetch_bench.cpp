// Fetch speed of the Sybase layer against SQLite's own step-and-read.
//
// A table of 1 000 000 rows (int, varchar(30), datetime, numeric(10,2)) is
// read by a language command, bound as the agent binds these columns (int,
// char NULLTERM 31, datetime 8 bytes, numeric as char NULLTERM 13), one
// ct_fetch per row, and through SQLite's API directly in the same process
// on the same file; each way runs five times, in turns, and the best run
// counts.
// SQLite's plain loop reads the values as SQLite holds them: a pointer to
// the name's and the date's text and to the amount's stored form (the
// exact decimal form of the database core). The layer gives
// the caller other values: the name copied into its buffer, the date as an
// 8-byte DATETIME, the amount as its text at scale 2. A third way reads
// through SQLite's API into those same host values, with the conversions a
// careful application would write (fixed positions of the date text, the
// amount's digits by the database core's reader, no printf), so that both
// figures show: the layer against SQLite's own loop,
// and against SQLite doing the same work.
// Prints rows per second of each way and the ratios of the layer's time and
// processor time to both SQLite ways.
//   ctlib_fetch_bench [-rows=N] [-runs=N]
// (fewer rows and runs for a run under callgrind or perf record; each way
// is a function of its own, kept out of line, for --toggle-collect).
#include "bench_usage.h"
#include "ctlib.h"
#include "dbdeckey.h"
#include "../../tests/common/home_sybase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

long Rows = 1000000;
int Runs = 5;
const char *Query = "select id, name, d, amt from mixed";

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this thread so far, in seconds: what a run costs on a
// machine shared with other work, where elapsed time also counts waits.
double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool runBatch(CS_CONNECTION *con, const char *sql) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return false;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql), CS_NULLTERM, CS_UNUSED);
  bool ok = ct_send(cmd) == CS_SUCCEED;
  CS_INT type;
  while (ok && ct_results(cmd, &type) == CS_SUCCEED) ok = type != CS_CMD_FAIL;
  ct_cmd_drop(cmd);
  return ok;
}

[[gnu::noinline]] long viaLayer(CS_CONNECTION *con, long &check) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return -1;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(Query), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type;
  long rows = 0;
  CS_INT id;
  char name[31], amt[13];
  unsigned char d[8];
  CS_INT len[4];
  CS_SMALLINT ind[4];
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    CS_DATAFMT f{};
    f.count = 1;
    f.datatype = CS_INT_TYPE;
    f.maxlength = 4;
    ct_bind(cmd, 1, &f, &id, &len[0], &ind[0]);
    f.datatype = CS_CHAR_TYPE;
    f.format = CS_FMT_NULLTERM;
    f.maxlength = sizeof name;
    ct_bind(cmd, 2, &f, name, &len[1], &ind[1]);
    f.datatype = CS_DATETIME_TYPE;
    f.format = CS_FMT_UNUSED;
    f.maxlength = 8;
    ct_bind(cmd, 3, &f, d, &len[2], &ind[2]);
    f.datatype = CS_CHAR_TYPE;
    f.format = CS_FMT_NULLTERM;
    f.maxlength = sizeof amt;
    ct_bind(cmd, 4, &f, amt, &len[3], &ind[3]);
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      rows++;
      check += id + len[1] + d[0] + amt[0];
    }
  }
  ct_cmd_drop(cmd);
  return rows;
}

// The table's database for reading, without SQLite's connection mutex, as
// the layer opens its databases; null when it does not open.
sqlite3 *openForReading(const std::string &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK)
    return db;
  sqlite3_close(db);
  return nullptr;
}

[[gnu::noinline]] long viaSqlite(const std::string &path, long &check) {
  sqlite3 *db = openForReading(path);
  if (!db) return -1;
  sqlite3_stmt *st;
  long rows = 0;
  if (sqlite3_prepare_v2(db, Query, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows++;
      int id = sqlite3_column_int(st, 0);
      const unsigned char *name = sqlite3_column_text(st, 1);
      const unsigned char *d = sqlite3_column_text(st, 2);
      const auto *amt = static_cast<const unsigned char *>(sqlite3_column_blob(st, 3));
      check += id + (name ? name[0] : 0) + (d ? d[0] : 0) + (amt ? amt[0] : 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// Days from 1900-01-01 and milliseconds from midnight of a text
// "yyyy-mm-dd hh:mm:ss.mmm"; false for any other text.
bool datetimeOf(const unsigned char *t, int n, unsigned char out[8]) {
  if (!t || n != 23 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
      t[19] != '.')
    return false;
  int f[7];
  const int at[7] = {0, 5, 8, 11, 14, 17, 20}, width[7] = {4, 2, 2, 2, 2, 2, 3};
  for (int k = 0; k < 7; k++) {
    f[k] = 0;
    for (int j = 0; j < width[k]; j++) {
      unsigned digit = static_cast<unsigned>(t[at[k] + j]) - '0';
      if (digit > 9) return false;
      f[k] = f[k] * 10 + static_cast<int>(digit);
    }
  }
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59)
    return false;
  // Days from 0000-03-01, the year counted from March.
  auto civil = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400, yoe = y - era * 400;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 +
           (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  };
  const int32_t days = civil(f[0], f[1], f[2]) - civil(1900, 1, 1);
  const int32_t ms = ((f[3] * 60 + f[4]) * 60 + f[5]) * 1000 + f[6];
  std::memcpy(out, &days, 4);
  std::memcpy(out + 4, &ms, 4);
  return true;
}

// SQLite's loop into the host values the layer gives.
[[gnu::noinline]] long viaSqliteSameValues(const std::string &path, long &check) {
  sqlite3 *db = openForReading(path);
  if (!db) return -1;
  sqlite3_stmt *st;
  long rows = 0;
  char name[31], amt[13];
  unsigned char d[8];
  if (sqlite3_prepare_v2(db, Query, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows++;
      int id = sqlite3_column_int(st, 0);
      const unsigned char *text = sqlite3_column_text(st, 1);
      size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 1));
      if (text && n < sizeof name) {
        std::memcpy(name, text, n);
        name[n] = '\0';
      }
      if (!datetimeOf(sqlite3_column_text(st, 2), sqlite3_column_bytes(st, 2), d)) d[0] = 0;
      const char *key = static_cast<const char *>(sqlite3_column_blob(st, 3));
      const size_t k = dbc::keyChars(
          std::string_view(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(st, 3))), 2,
          amt, sizeof amt - 1);
      amt[k] = '\0';
      check += id + static_cast<long>(n + 1) + d[0] + amt[0];
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

} // namespace

constexpr const char *Usage =
    "usage: ctlib_fetch_bench [-rows=N] [-runs=N]\n"
    "Fetch speed of the Sybase layer (one ct_fetch per row, bound as the agent binds)\n"
    "against SQLite's own step-and-read of the same table, in one process.\n"
    "  -rows=N  rows of the table (1000000)\n"
    "  -runs=N  runs of each way, the best counting (5)\n";

int main(int argc, char **argv) {
  zorbench::HelpIfAsked(argc, argv, Usage);
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "-rows=", 6) == 0)
      Rows = std::max(1L, std::atol(argv[i] + 6));
    else if (std::strncmp(argv[i], "-runs=", 6) == 0)
      Runs = std::max(1, std::atoi(argv[i] + 6));
    else
      zorbench::UnknownArgument(argv[i], Usage);
  }
  const char *password = "bench-only";
  zortest::HomeSpec names;
  names.server = "BENCH";
  names.database = names.user = "bench";
  names.password = names.adminPassword = password;
  zortest::SybaseHome sybase(names);
  if (!sybase.ok()) {
    std::fprintf(stderr, "cannot make the server: %s\n", sybase.error().c_str());
    return 1;
  }
  const std::string srv = sybase.ServerDir();
  CS_CONTEXT *ctx;
  CS_CONNECTION *con;
  cs_ctx_alloc(CS_VERSION_100, &ctx);
  ct_init(ctx, CS_VERSION_100);
  ct_con_alloc(ctx, &con);
  ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char *>("bench"), CS_NULLTERM, nullptr);
  ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char *>(password), CS_NULLTERM, nullptr);
  const std::string fill =
      "create table mixed(id int NOT NULL, name varchar(30), d datetime, amt numeric(10,2))\n"
      "begin tran\n"
      "insert into mixed with recursive n(i) as (select 1 union all select i + 1 from n"
      " where i < " +
      std::to_string(Rows) +
      ") select i, 'name number ' || i, '2001-02-03 04:05:06.789', (i % 100000) / 100.0 from n\n"
      "commit";
  if (ct_connect(con, const_cast<char *>("BENCH"), CS_NULLTERM) != CS_SUCCEED ||
      !runBatch(con, fill.c_str())) {
    std::fprintf(stderr, "cannot make the table\n");
    return 1;
  }
  // The layer, SQLite's plain loop, SQLite into the same host values.
  double best[3] = {1e9, 1e9, 1e9}, bestCpu[3] = {1e9, 1e9, 1e9};
  long check[3] = {0, 0, 0};
  for (int round = 0; round < Runs; round++) {
    for (int way = 0; way < 3; way++) {
      auto t0 = std::chrono::steady_clock::now();
      double c0 = cpuSeconds();
      long c = 0;
      long rows = way == 0   ? viaLayer(con, c)
                  : way == 1 ? viaSqlite(srv + "/bench.db", c)
                             : viaSqliteSameValues(srv + "/bench.db", c);
      if (rows != Rows) {
        std::fprintf(stderr, "%s read a wrong number of rows\n", way == 0 ? "layer" : "SQLite");
        return 1;
      }
      best[way] = std::min(best[way], seconds(t0));
      bestCpu[way] = std::min(bestCpu[way], cpuSeconds() - c0);
      check[way] = c;
    }
  }
  std::printf("ctlib  : %.0f rows/s\nsqlite : %.0f rows/s\n"
              "sqlite, same host values : %.0f rows/s\n"
              "ratio  : %.2f (layer time / SQLite time)\n",
              Rows / best[0], Rows / best[1], Rows / best[2], best[0] / best[1]);
  std::printf("ratio  : %.2f (layer processor time / SQLite processor time)\n",
              bestCpu[0] / bestCpu[1]);
  std::printf("ratio  : %.2f (layer time / SQLite time, same host values)\n", best[0] / best[2]);
  std::printf("ratio  : %.2f (layer processor time / SQLite processor time, same host values)\n",
              bestCpu[0] / bestCpu[2]);
  std::printf("(checks %ld %ld %ld)\n", check[0], check[1], check[2]);
  ct_close(con, CS_UNUSED);
  ct_con_drop(con);
  ct_exit(ctx, CS_UNUSED);
  cs_ctx_drop(ctx);
  return 0;
}
