// Fetch speed of the Oracle layer against SQLite's own step-and-read.
//
// A table of 1 000 000 rows (NUMBER(10), VARCHAR2(30), DATE, NUMBER(10,2))
// is read through ofen with 300-row arrays, as the agent does, and through
// SQLite's API directly in the same process; each way runs a few times and
// the best run counts. Prints rows per second of both and their ratio.
#include "../../tests/common/home_oracle.h"
#include "oci7.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int Rows = 1000000;
constexpr int Batch = 300;
const char *Query = "SELECT id, name, d, amt FROM mixed";
// The same query as SQLite sees the table (schema objects are stored as
// OWNER.NAME).
const char *DirectQuery = "SELECT id, name, d, amt FROM \"BENCH.MIXED\"";

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int run(OraLda &lda, const char *sql) {
  OraCda c{};
  int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
  if (!rc) rc = oparse(&c, sql, -1, 0, 2);
  if (!rc) rc = oexec(&c);
  oclose(&c);
  return rc;
}

// Returns the rows read, or -1.
long viaLayer(OraLda &lda, long &check) {
  static int32_t id[Batch];
  static char name[Batch][30], amt[Batch][12];
  static uint8_t d[Batch][7];
  static int16_t ind[4][Batch];
  static uint16_t len[4][Batch];
  OraCda c{};
  if (oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) || oparse(&c, Query, -1, 1, 2)) return -1;
  odefin(&c, 1, reinterpret_cast<uint8_t *>(id), 4, ORA_EXT_INTEGER, -1, ind[0], nullptr, -1, -1,
         len[0], nullptr);
  odefin(&c, 2, reinterpret_cast<uint8_t *>(&name[0][0]), 30, ORA_EXT_VARCHAR2, -1, ind[1], nullptr,
         -1, -1, len[1], nullptr);
  odefin(&c, 3, &d[0][0], 7, ORA_EXT_DATE, -1, ind[2], nullptr, -1, -1, len[2], nullptr);
  odefin(&c, 4, reinterpret_cast<uint8_t *>(&amt[0][0]), 12, ORA_EXT_VARCHAR2, -1, ind[3], nullptr,
         -1, -1, len[3], nullptr);
  if (oexec(&c)) return -1;
  uint32_t before = 0;
  for (;;) {
    int rc = ofen(&c, Batch);
    uint32_t got = c.rpc - before;
    before = c.rpc;
    for (uint32_t r = 0; r < got; r++) check += id[r] + len[1][r] + d[r][3] + len[3][r];
    if (rc == ora::ErrNoData) break;
    if (rc) return -1;
  }
  long rows = c.rpc;
  oclose(&c);
  return rows;
}

long viaSqlite(dbc::Database &db, long &check) {
  dbc::Statement st;
  if (!st.prepare(db.handle(), DirectQuery).ok()) return -1;
  long rows = 0;
  while (st.step() == SQLITE_ROW) {
    check += st.integer(0) + static_cast<long>(st.text(1).size()) + st.text(2)[9] +
             static_cast<long>(st.real(3));
    rows++;
  }
  return rows;
}

// Fills the table straight through SQLite: a million rows in one statement.
bool fill(const std::string &path) {
  dbc::Database db;
  return db.open(path, false).ok() &&
         db.exec("INSERT INTO \"BENCH.MIXED\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                 " SELECT i + 1 FROM n WHERE i < 1000000) SELECT i, 'customer name ' || i,"
                 " date('2000-01-01', '+' || (i % 9000) || ' days') || ' 12:34:56',"
                 " (i % 100000) / 100.0 FROM n")
             .ok();
}

} // namespace

int main() {
  zortest::HomeSpec names;
  names.database = names.user = "bench";
  names.password = "bench-user";
  names.adminPassword = "bench-system";
  zortest::OracleHome oracle(names);
  const std::string &home = oracle.path();
  int status = 1;
  OraLda lda{};
  uint8_t hda[256] = {};
  if (!oracle.ok() || orlon(&lda, hda, "bench", -1, "bench-user", -1, 0)) {
    std::fprintf(stderr, "cannot set up the database\n");
  } else if (ocon(&lda) ||
             run(lda, "CREATE TABLE mixed(id NUMBER(10), name VARCHAR2(30), d DATE,"
                      " amt NUMBER(10,2))") ||
             !fill(home + "/dbs/bench/data.db")) {
    std::fprintf(stderr, "cannot fill the table\n");
  } else {
    // Both ways read through a connection that stays open, as a session's does.
    dbc::Database direct;
    direct.open(home + "/dbs/bench/data.db", false, true);
    double best[2] = {1e9, 1e9};
    long rows[2] = {0, 0}, check[2] = {0, 0};
    for (int round = 0; round < 5; round++) {
      auto t0 = std::chrono::steady_clock::now();
      rows[0] = viaLayer(lda, check[0]);
      best[0] = std::min(best[0], seconds(t0));
      t0 = std::chrono::steady_clock::now();
      rows[1] = viaSqlite(direct, check[1]);
      best[1] = std::min(best[1], seconds(t0));
    }
    if (rows[0] == Rows && rows[1] == Rows) {
      std::printf("layer (ofen, 300-row arrays): %.0f rows/s\n", Rows / best[0]);
      std::printf("SQLite step-and-read:         %.0f rows/s\n", Rows / best[1]);
      std::printf("ratio (layer time / SQLite time): %.2f\n", best[0] / best[1]);
      status = 0;
    } else {
      std::fprintf(stderr, "rows read: %ld and %ld\n", rows[0], rows[1]);
    }
  }
  ologof(&lda);
  return status;
}
