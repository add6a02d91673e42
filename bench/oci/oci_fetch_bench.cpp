// Fetch speed of the Oracle layer against SQLite's own step-and-read.
//
// Two tables of 1 000 000 rows are read through ofen with 300-row arrays,
// as the agent does, and through SQLite's API directly in the same process;
// each way runs a few times and the best run counts. "mixed" has four
// columns (NUMBER(10), VARCHAR2(30), DATE, NUMBER(10,2)); "wide" has the 16
// columns of the agent's fetch benchmark, defined with the external types
// and sizes the Oracle agent gives them. Prints rows per second of both
// ways, their ratio, and the layer's time per row.
#include "bench_usage.h"
#include "../../tests/common/home_oracle.h"
#include "oci7.h"
#include "oradict.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rows = 1000000;
constexpr int Batch = 300;

// One column as the layer's caller defines it.
struct Column {
  int ftype;
  int size;
};

struct Table {
  const char *name;
  const char *create;
  const char *fill; // straight into SQLite's table, a million rows
  const char *query;
  const char *direct; // the same query as SQLite sees the table
  std::vector<Column> columns;
};

const Table Tables[] = {
    {"mixed",
     "CREATE TABLE mixed(id NUMBER(10), name VARCHAR2(30), d DATE, amt NUMBER(10,2))",
     "INSERT INTO \"BENCH.MIXED\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
     " SELECT i + 1 FROM n WHERE i < 1000000) SELECT i, 'customer name ' || i,"
     " date('2000-01-01', '+' || (i % 9000) || ' days') || ' 12:34:56',"
     " (i % 100000) / 100.0 FROM n",
     "SELECT id, name, d, amt FROM mixed",
     // Schema objects are stored as OWNER.NAME.
     "SELECT id, name, d, amt FROM \"BENCH.MIXED\"",
     {{ORA_EXT_INTEGER, 4}, {ORA_EXT_VARCHAR2, 30}, {ORA_EXT_DATE, 7}, {ORA_EXT_VARCHAR2, 12}}},
    {"wide",
     "CREATE TABLE wide (id NUMBER(10) PRIMARY KEY, n1 NUMBER(10), n2 NUMBER(5),"
     " n3 NUMBER(3), n4 NUMBER(10), a1 NUMBER(15,2), a2 NUMBER(15,2), a3 NUMBER(15,2),"
     " c1 CHAR(8), c2 CHAR(12), d1 DATE, d2 DATE, v1 VARCHAR2(44), v2 VARCHAR2(44),"
     " v3 VARCHAR2(44), v4 VARCHAR2(44))",
     "INSERT INTO \"BENCH.WIDE\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
     " SELECT i + 1 FROM n WHERE i < 1000000) SELECT i, (i * 7919) % 1000003,"
     " i % 30000 - 15000, i % 200 - 100, i * 2003 - 1000000000, (i % 100000) / 100.0,"
     " -((i * 13) % 10000000) / 100.0, i * 101 / 100.0, 'C' || (i % 1000), 'K' || i,"
     " date('2000-01-01', '+' || (i % 9000) || ' days') || ' 12:34:56',"
     " date('1990-06-15', '+' || (i % 5000) || ' days') || ' ' || time(i % 86400, 'unixepoch'),"
     " 'customer name ' || i, 'street ' || (i % 977) || ' avenue',"
     " substr('abcdefghijklmnopqrstuvwxyz0123456789ABCDabcdefghijklmnopqrstuvwxyz0123456789ABCD',"
     " i % 40 + 1, 40), CASE WHEN i % 10 = 0 THEN NULL ELSE 'note ' || i END FROM n",
     "SELECT id, n1, n2, n3, n4, a1, a2, a3, c1, c2, d1, d2, v1, v2, v3, v4 FROM wide",
     "SELECT id, n1, n2, n3, n4, a1, a2, a3, c1, c2, d1, d2, v1, v2, v3, v4 FROM \"BENCH.WIDE\"",
     // What the agent defines for NUMBER(10), (5), (3), (15,2), CHAR(n),
     // DATE and VARCHAR2(n).
     {{ORA_EXT_INTEGER, 4},
      {ORA_EXT_INTEGER, 4},
      {ORA_EXT_INTEGER, 2},
      {ORA_EXT_INTEGER, 1},
      {ORA_EXT_INTEGER, 4},
      {ORA_EXT_VARCHAR2, 17},
      {ORA_EXT_VARCHAR2, 17},
      {ORA_EXT_VARCHAR2, 17},
      {ORA_EXT_CHAR, 8},
      {ORA_EXT_CHAR, 12},
      {ORA_EXT_DATE, 7},
      {ORA_EXT_DATE, 7},
      {ORA_EXT_VARCHAR2, 44},
      {ORA_EXT_VARCHAR2, 44},
      {ORA_EXT_VARCHAR2, 44},
      {ORA_EXT_VARCHAR2, 44}}},
};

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

// Returns the rows read, or -1. Every column has indicators, lengths and
// return codes, as the agent's defines have.
long viaLayer(OraLda &lda, const Table &t, long &check) {
  struct Buffers {
    std::vector<uint8_t> values;
    int16_t ind[Batch];
    uint16_t len[Batch], code[Batch];
  };
  std::vector<Buffers> cols(t.columns.size());
  OraCda c{};
  if (oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) || oparse(&c, t.query, -1, 1, 2)) return -1;
  for (size_t i = 0; i < cols.size(); i++) {
    const Column &col = t.columns[i];
    Buffers &b = cols[i];
    b.values.resize(static_cast<size_t>(col.size) * Batch);
    if (odefin(&c, static_cast<int>(i + 1), b.values.data(), col.size, col.ftype, -1, b.ind,
               nullptr, -1, -1, b.len, b.code))
      return -1;
  }
  if (oexec(&c)) return -1;
  uint32_t before = 0;
  for (;;) {
    int rc = ofen(&c, Batch);
    uint32_t got = c.rpc - before;
    before = c.rpc;
    for (const Buffers &b : cols)
      for (uint32_t r = 0; r < got; r++)
        check += b.ind[r] + b.len[r] + b.values[r * b.values.size() / Batch];
    if (rc == ora::ErrNoData) break;
    if (rc) return -1;
  }
  long rows = c.rpc;
  oclose(&c);
  return rows;
}

long viaSqlite(dbc::Database &db, const Table &t, long &check) {
  dbc::Statement st;
  if (!st.prepare(db.handle(), t.direct).ok()) return -1;
  long rows = 0;
  int n = static_cast<int>(t.columns.size());
  while (st.step() == SQLITE_ROW) {
    for (int i = 0; i < n; i++) {
      sqlite3_value *v = sqlite3_column_value(st.handle(), i);
      switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER: check += sqlite3_value_int64(v); break;
      case SQLITE_FLOAT: check += static_cast<long>(sqlite3_value_double(v)); break;
      case SQLITE_NULL: break;
      default: check += *sqlite3_value_text(v) + sqlite3_value_bytes(v);
      }
    }
    rows++;
  }
  return rows;
}

} // namespace

constexpr const char *Usage =
    "usage: oci_fetch_bench\n"
    "Fetch speed of the Oracle layer (ofen with 300-row arrays, as the agent fetches)\n"
    "against SQLite's own step-and-read, on a 4-column and a 16-column table of\n"
    "1000000 rows, in one process. It takes no options.\n";

int main(int argc, char **argv) {
  zorbench::HelpIfAsked(argc, argv, Usage);
  if (argc > 1) zorbench::UnknownArgument(argv[1], Usage);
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
  } else if (ocon(&lda)) {
    std::fprintf(stderr, "cannot connect\n");
  } else {
    status = 0;
    for (const Table &t : Tables) {
      dbc::Database fillDb;
      // The layer's triggers (CHAR values padded, NUMBER values in their
      // column's form) call the dialect's functions.
      OraSession fillSession;
      if (run(lda, t.create) || !fillDb.open(home + "/dbs/bench/data.db", false).ok() ||
          dbc::registerFunctions(fillDb.handle(), OraFunctions(), &fillSession) != SQLITE_OK ||
          dbc::registerFunctions(fillDb.handle(), OraNumberFunctions(), &fillSession) !=
              SQLITE_OK ||
          !fillDb.exec(t.fill).ok()) {
        std::fprintf(stderr, "cannot fill the table %s\n", t.name);
        status = 1;
        break;
      }
      // Both ways read through a connection that stays open, as a
      // session's does.
      dbc::Database direct;
      direct.open(home + "/dbs/bench/data.db", false, true);
      double best[2] = {1e9, 1e9};
      long rows[2] = {0, 0}, check[2] = {0, 0};
      for (int round = 0; round < 5; round++) {
        auto t0 = std::chrono::steady_clock::now();
        rows[0] = viaLayer(lda, t, check[0]);
        best[0] = std::min(best[0], seconds(t0));
        t0 = std::chrono::steady_clock::now();
        rows[1] = viaSqlite(direct, t, check[1]);
        best[1] = std::min(best[1], seconds(t0));
      }
      if (rows[0] != Rows || rows[1] != Rows) {
        std::fprintf(stderr, "%s: rows read: %ld and %ld\n", t.name, rows[0], rows[1]);
        status = 1;
        break;
      }
      std::printf("%s, %zu columns:\n", t.name, t.columns.size());
      std::printf("  layer (ofen, 300-row arrays): %.0f rows/s, %.3f us/row\n", Rows / best[0],
                  best[0] * 1e6 / Rows);
      std::printf("  SQLite step-and-read:         %.0f rows/s, %.3f us/row\n", Rows / best[1],
                  best[1] * 1e6 / Rows);
      std::printf("  ratio (layer time / SQLite time): %.2f\n", best[0] / best[1]);
    }
  }
  ologof(&lda);
  return status;
}
