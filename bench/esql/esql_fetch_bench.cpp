// Fetch speed of the embedded-SQL layer against SQLite's own step-and-read.
//
// A table of 1 000 000 rows (INTEGER, CHAR(30), DATE, DECIMAL(10,2)) is
// read through DECLARE, OPEN and one FETCH USING DESCRIPTOR per row into
// hosts 103, 109, 103 and 109, as the agent does, and through SQLite's own
// step-and-read in the same process (each value read and copied in its
// stored form, the DECIMAL's an exact form of bytes); each way runs a few times and the best run
// counts. Prints rows per second of both and their ratio.
//   esql_fetch_bench [-rows=N] [-runs=N]
// (fewer rows and runs for a run under callgrind or perf record; each way
// is a function of its own, kept out of line, for --toggle-collect).
#include "bench_usage.h"
#include "../../tests/common/home_informix.h"
#include "esql5.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Rows = 1000000;
int Runs = 3;
const char *Query = "select id, name, d, amt from mixed";

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool fill() {
  esql::execute_immediate(
      "create table mixed (id integer, name char(30), d date, amt decimal(10,2))");
  if (sqlca.sqlcode != 0) return false;
  esql::begin_work();
  esql::prepare("ins", "insert into mixed values (?, ?, ?, ?)");
  int32_t id = 0, day = 0;
  char name[31], amt[16];
  sqlvar_struct v[4] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&id), nullptr, nullptr},
                        {CSTRINGTYPE, 31, name, nullptr, nullptr},
                        {CDATETYPE, 4, reinterpret_cast<char *>(&day), nullptr, nullptr},
                        {CSTRINGTYPE, 16, amt, nullptr, nullptr}};
  sqlda d{4, v};
  for (int i = 0; i < Rows; i++) {
    id = i;
    day = 36525 + i % 3650;
    std::snprintf(name, sizeof name, "name %d", i);
    std::snprintf(amt, sizeof amt, "%d.%02d", i % 100000, i % 100);
    esql::execute("ins", &d);
    if (sqlca.sqlcode != 0) return false;
  }
  esql::commit_work();
  return sqlca.sqlcode == 0;
}

[[gnu::noinline]] long viaLayer(long &check) {
  int32_t id, day;
  char name[31], amt[13];
  int16_t ind[4];
  esql::prepare("q", Query);
  sqlda *d = nullptr;
  esql::describe("q", &d);
  if (sqlca.sqlcode != 0 || !d || d->sqld != 4) return -1;
  char *data[4] = {reinterpret_cast<char *>(&id), name, reinterpret_cast<char *>(&day), amt};
  const int16_t host[4] = {CLONGTYPE, CSTRINGTYPE, CLONGTYPE, CSTRINGTYPE};
  const int16_t len[4] = {4, 31, 4, 13};
  esql::declare("c", "q");
  esql::open("c");
  long rows = 0;
  check = 0;
  for (;;) {
    // The agent binds every entry again before each FETCH.
    for (int i = 0; i < 4; i++) {
      d->sqlvar[i].sqltype = host[i];
      d->sqlvar[i].sqllen = len[i];
      d->sqlvar[i].sqldata = data[i];
      d->sqlvar[i].sqlind = &ind[i];
    }
    esql::fetch_using("c", d);
    if (sqlca.sqlcode != 0) break;
    rows++;
    check += id + day + name[5] + (amt[0] == '-' ? '-' : amt[0] == '0' ? '0' : '1');
  }
  if (sqlca.sqlcode != 100) return -1;
  esql::close("c");
  return rows;
}

[[gnu::noinline]] long direct(const std::string &path, long &check) {
  sqlite3 *db = nullptr;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(db, Query, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  int32_t id, day;
  char name[31];
  unsigned char amt[40];
  long rows = 0;
  check = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    id = sqlite3_column_int(st, 0);
    const char *n = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
    size_t nl = std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(st, 1)), 30);
    std::memcpy(name, n, nl);
    name[nl] = '\0';
    day = sqlite3_column_int(st, 2);
    // A DECIMAL's stored form: its sign in the first byte, then for a
    // positive value its exponent (above 128: at least 1).
    const void *a = sqlite3_column_blob(st, 3);
    size_t al = std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(st, 3)), sizeof amt);
    if (al > 0) std::memcpy(amt, a, al);
    rows++;
    check += id + day + name[5] +
             (al == 0 || amt[0] == 1         ? '-'
              : amt[0] == 2 || amt[1] <= 128 ? '0'
                                             : '1');
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

} // namespace

constexpr const char *Usage =
    "usage: esql_fetch_bench [-rows=N] [-runs=N]\n"
    "Fetch speed of the Informix embedded-SQL layer (one FETCH USING DESCRIPTOR per row,\n"
    "into the agent's host types) against SQLite's own step-and-read, in one process.\n"
    "  -rows=N  rows of the table (1000000)\n"
    "  -runs=N  runs of each way, the best counting (3)\n";

int main(int argc, char **argv) {
  zorbench::HelpIfAsked(argc, argv, Usage);
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "-rows=", 6) == 0)
      Rows = std::max(1, std::atoi(argv[i] + 6));
    else if (std::strncmp(argv[i], "-runs=", 6) == 0)
      Runs = std::max(1, std::atoi(argv[i] + 6));
    else
      zorbench::UnknownArgument(argv[i], Usage);
  }
  zortest::HomeSpec names;
  names.database = "bench";
  zortest::InformixHome informix(names);
  const std::string &home = informix.path();
  int rc = 1;
  if (informix.ok()) {
    esql::database("bench");
    if (sqlca.sqlcode == 0 && fill()) {
      double bestLayer = 1e9, bestDirect = 1e9;
      long checkLayer = 0, checkDirect = 0, rows = 0;
      for (int r = 0; r < Runs; r++) {
        auto t0 = std::chrono::steady_clock::now();
        long n = direct(home + "/dbs/bench/data.db", checkDirect);
        bestDirect = std::min(bestDirect, seconds(t0));
        t0 = std::chrono::steady_clock::now();
        rows = viaLayer(checkLayer);
        bestLayer = std::min(bestLayer, seconds(t0));
        if (rows != Rows || n != Rows) break;
      }
      if (rows == Rows) {
        std::printf("rows:          %d\n", Rows);
        std::printf("esql layer:    %.0f rows/s\n", Rows / bestLayer);
        std::printf("sqlite direct: %.0f rows/s\n", Rows / bestDirect);
        std::printf("ratio:         %.2f (layer time / SQLite time)\n", bestLayer / bestDirect);
        if (checkLayer != checkDirect) std::printf("warning: the two reads differ\n");
        rc = 0;
      } else {
        std::fprintf(stderr, "esql_fetch_bench: the read failed (%d)\n", sqlca.sqlcode);
      }
    } else {
      std::fprintf(stderr, "esql_fetch_bench: set-up failed (%d: %s)\n", sqlca.sqlcode,
                   sqlca.sqlerrm);
    }
    esql::close_database();
  }
  return rc;
}
