// The steps the agents' fetch benchmarks share: timing, the generator's
// check, a row of an agent's answer in the table's typed form, the made-up
// account's password, and the PostgreSQL road's server with the table
// loaded.
#pragma once

#include <libpq-fe.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "../../tests/common/home.h"
#include "../oracle/bench_pg.h"
#include "../oracle/bench_sources.h"
#include "bench_table.h"
#include "qelclient.h"

namespace zorbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The password of the account a benchmark makes for the agent's sessions
// (ZOR_BENCH_PASSWORD, with a default).
inline std::string AgentPassword() {
  const char *p = getenv("ZOR_BENCH_PASSWORD");
  return p && *p ? p : "bench-user-password";
}

// The names of a benchmark's home: database and user "bench" with the
// agent's password, the administrator's password made from it behind
// adminPrefix, the Sybase server "BENCH".
inline zortest::HomeSpec BenchNames(const std::string &adminPrefix) {
  zortest::HomeSpec names;
  names.server = "BENCH";
  names.database = names.user = "bench";
  names.password = AgentPassword();
  names.adminPassword = adminPrefix + AgentPassword();
  return names;
}

// The generator's check over rows 1..rows.
inline uint64_t ExpectedCheck(int64_t rows) {
  RowSource src;
  uint64_t check = 0;
  for (int64_t k = 1; k <= rows; k++) {
    src.Make(k);
    check += RowCheck(src.typed);
  }
  return check;
}

// A row of an agent's answer in the table's typed form; false when it is
// not one.
inline bool DecodeAgentRow(const QclRow &row, TypedRow &t) {
  if (row.size() != 16) return false;
  for (int k = 0; k < 5; k++) t.ints[k] = row[k].integer;
  for (int k = 0; k < 3; k++)
    if (!CentsFromText(row[5 + k].bytes, t.cents[k])) return false;
  for (int k = 0; k < 2; k++) t.chars[k] = TrimBlanks(row[8 + k].bytes);
  for (int k = 0; k < 2; k++) {
    const QclValue &v = row[10 + k];
    t.dates[k] = DateTime{v.year, v.month, v.day, v.hour, v.minute, v.second};
  }
  for (int k = 0; k < 4; k++) {
    t.textNull[k] = row[12 + k].indicator == 0;
    t.texts[k] = t.textNull[k] ? std::string_view() : std::string_view(row[12 + k].bytes);
  }
  return true;
}

// Starts a private PostgreSQL server into pg and loads rows 1..rows of the
// table: a connection to it, or null with the reason on standard error and
// pg reset.
inline PGconn *LoadedPg(std::unique_ptr<PgServer> &pg, int64_t rows) {
  pg = std::make_unique<PgServer>();
  PGconn *c = nullptr;
  std::string error;
  auto t0 = Clock::now();
  if (!pg->Start() || !(c = pg->Connect()) || !LoadPg(c, rows, error)) {
    fprintf(stderr, "PostgreSQL left out: %s%s\n", pg->error().c_str(), error.c_str());
    if (c) PQfinish(c);
    pg.reset();
    return nullptr;
  }
  printf("loaded into PostgreSQL in %.1f s\n", Seconds(t0));
  return c;
}

} // namespace zorbench
