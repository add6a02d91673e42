// Fetch speed of the Sybase layer against SQLite's own step-and-read.
//
// A table of 1 000 000 rows (int, varchar(30), datetime, numeric(10,2)) is
// read by a language command, bound as the agent binds these columns (int,
// char NULLTERM 31, datetime 8 bytes, numeric as char NULLTERM 13), one
// ct_fetch per row, and through SQLite's API directly in the same process
// on the same file; each way runs five times, in turns, and the best run
// counts.
// Prints rows per second of both and their ratio, and the ratio of their
// processor times.
#include "ctlib.h"
#include "../../tests/common/home_sybase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr int Rows = 1000000;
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

long viaLayer(CS_CONNECTION *con, long &check) {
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

long viaSqlite(const std::string &path, long &check) {
  sqlite3 *db;
  // Without SQLite's connection mutex, as the layer opens its databases.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    return -1;
  sqlite3_stmt *st;
  long rows = 0;
  if (sqlite3_prepare_v2(db, Query, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows++;
      int id = sqlite3_column_int(st, 0);
      const unsigned char *name = sqlite3_column_text(st, 1);
      const unsigned char *d = sqlite3_column_text(st, 2);
      double amt = sqlite3_column_double(st, 3);
      check += id + (name ? name[0] : 0) + (d ? d[0] : 0) + static_cast<long>(amt);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

} // namespace

int main() {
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
  if (ct_connect(con, const_cast<char *>("BENCH"), CS_NULLTERM) != CS_SUCCEED ||
      !runBatch(con,
                "create table mixed(id int NOT NULL, name varchar(30), d datetime,"
                " amt numeric(10,2))\n"
                "begin tran\n"
                "insert into mixed with recursive n(i) as (select 1 union all select i + 1 from n"
                " where i < 1000000) select i, 'name number ' || i,"
                " '2001-02-03 04:05:06.789',"
                " (i % 100000) / 100.0 from n\n"
                "commit")) {
    std::fprintf(stderr, "cannot make the table\n");
    return 1;
  }
  double best[2] = {1e9, 1e9}, bestCpu[2] = {1e9, 1e9};
  long check[2] = {0, 0};
  for (int round = 0; round < 5; round++) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds();
    long c = 0;
    if (viaLayer(con, c) != Rows) {
      std::fprintf(stderr, "layer read a wrong number of rows\n");
      return 1;
    }
    best[0] = std::min(best[0], seconds(t0));
    bestCpu[0] = std::min(bestCpu[0], cpuSeconds() - c0);
    check[0] = c;
    t0 = std::chrono::steady_clock::now();
    c0 = cpuSeconds();
    c = 0;
    if (viaSqlite(srv + "/bench.db", c) != Rows) {
      std::fprintf(stderr, "SQLite read a wrong number of rows\n");
      return 1;
    }
    best[1] = std::min(best[1], seconds(t0));
    bestCpu[1] = std::min(bestCpu[1], cpuSeconds() - c0);
    check[1] = c;
  }
  std::printf(
      "ctlib  : %.0f rows/s\nsqlite : %.0f rows/s\nratio  : %.2f (layer time / SQLite time)\n",
      Rows / best[0], Rows / best[1], best[0] / best[1]);
  std::printf("ratio  : %.2f (layer processor time / SQLite processor time)\n",
              bestCpu[0] / bestCpu[1]);
  std::printf("(checks %ld %ld)\n", check[0], check[1]);
  ct_close(con, CS_UNUSED);
  ct_con_drop(con);
  ct_exit(ctx, CS_UNUSED);
  cs_ctx_drop(ctx);
  return 0;
}
