// What the write benchmarks of the three agents share: the options, the
// benchmark table under a name of each road, the rows as parameter sets of
// the agents' protocol, as texts and as plain INSERT statements, the roads
// through an agent and through PostgreSQL (libpq), the check of a table
// read back, the timing of a road, and the table of results.
//
// Every road inserts rows 1..N of the generator (bench_table.h) into a
// table of its own, with a commit every 1,000 rows where it has
// transactions, and is checked afterwards by reading back a row count and
// sums over a few columns.
#pragma once

#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_agent.h"
#include "bench_cpu.h"
#include "bench_pg.h"
#include "bench_table.h"
#include "bench_usage.h"
#include "harness.h"
#include "qelclient.h"
#include "qelproto.h"

namespace zorbench {

// Rows between two commits on every road that has transactions.
constexpr int64_t kCommitEvery = 1000;
// Parameter sets per request (agents) and rows per statement (PostgreSQL)
// of the array shape.
constexpr int kArraySets = 100;
// The bulk load's target, rows per second.
constexpr double kBulkTarget = 20000;

struct WriteOptions {
  int64_t rows = 100000;
  // Rows of the bulk load (c); 0 for rows.
  int64_t bulkRows = 0;
  bool pg = true;
  // The roads to run: a (agent, prepared), r (a's arrays alone), p (agent,
  // prepared, BindParam and Execute pipelined), x (agent, execute-direct),
  // b (layer), c (admin tool), d (PostgreSQL), s (SQLite alone).
  std::string roads = "apxbcds";
  bool Runs(char road) const { return roads.find(road) != std::string::npos; }
};

// The options of argv. name and roads (the agent, the layer and the tool
// it writes through) make the benchmark's usage, shown for --help and
// after an argument it does not take.
inline WriteOptions ParseWriteOptions(int argc, char **argv, const char *name, const char *roads) {
  const std::string usage =
      std::string("usage: ") + name +
      " [-rows=N] [-bulkrows=N] [-roads=arpxbcds] [-nopg]\n"
      "Rows per second of parameterised INSERTs and a bulk load through the\n" +
      roads +
      ",\n"
      "PostgreSQL (libpq) and SQLite alone, each road checked.\n"
      "  -rows=N       rows of each road (100000)\n"
      "  -bulkrows=N   rows of the tool's script and SQLite's commit per row (-rows)\n"
      "  -roads=ROADS  only these roads: a agent, r its arrays alone, p pipelined,\n"
      "                x execute-direct, b layer, c tool, d PostgreSQL, s SQLite (apxbcds)\n"
      "  -nopg         leave PostgreSQL out\n";
  WriteOptions o;
  HelpIfAsked(argc, argv, usage.c_str());
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a.rfind("-rows=", 0) == 0 && atoll(argv[i] + 6) > 0) {
      o.rows = atoll(argv[i] + 6);
    } else if (a.rfind("-bulkrows=", 0) == 0 && atoll(argv[i] + 10) > 0) {
      o.bulkRows = atoll(argv[i] + 10);
    } else if (a.rfind("-roads=", 0) == 0) {
      o.roads = a.substr(7);
    } else if (a == "-nopg") {
      o.pg = false;
    } else {
      UnknownArgument(argv[i], usage.c_str());
    }
  }
  if (o.bulkRows == 0) o.bulkRows = o.rows;
  if (!o.pg) o.roads.erase(std::remove(o.roads.begin(), o.roads.end(), 'd'), o.roads.end());
  return o;
}

// A dialect's CREATE TABLE of the benchmark table under another name.
inline std::string TableDdl(const char *ddl, const std::string &name) {
  std::string text = ddl;
  const size_t at = text.find(" wide (");
  if (at != std::string::npos) text.replace(at + 1, 4, name);
  return text;
}

// The INSERT of one row into table with markers ?, :n or $n.
inline std::string InsertText(const std::string &table, char marker, int rowsPerStatement = 1) {
  std::string text = "insert into " + table + " (" + kColumns + ") values ";
  int n = 0;
  for (int r = 0; r < rowsPerStatement; r++) {
    text += r ? ", (" : "(";
    for (int k = 0; k < 16; k++) {
      text += k ? ", " : "";
      text += marker;
      if (marker != '?') text += std::to_string(++n);
    }
    text += ")";
  }
  return text;
}

// The values of a row as texts, in column order; null[k] for a NULL.
struct RowTexts {
  std::string text[16];
  bool null[16] = {};

  void Make(const RowSource &src) {
    const TypedRow &t = src.typed;
    for (int k = 0; k < 5; k++) text[k] = std::to_string(t.ints[k]);
    for (int k = 0; k < 3; k++) text[5 + k] = src.a[k];
    text[8] = src.c1;
    text[9] = src.c2;
    text[10] = DateText(t.dates[0]);
    text[11] = DateText(t.dates[1]);
    for (int k = 0; k < 4; k++) {
      text[12 + k] = src.v[k];
      null[12 + k] = t.textNull[k];
    }
  }
};

// A plain INSERT of a row with its values as literals; dateForm is the
// printf form of a date literal around its text ("'%s'", or a dialect's
// conversion function).
inline std::string LiteralInsert(const std::string &table, const RowTexts &r,
                                 const char *dateForm) {
  std::string sql = "insert into " + table + " (" + kColumns + ") values (";
  for (int k = 0; k < 16; k++) {
    if (k) sql += ", ";
    if (r.null[k]) {
      sql += "NULL";
    } else if (k < 8) {
      sql += r.text[k];
    } else if (k == 10 || k == 11) {
      char b[96];
      snprintf(b, sizeof b, dateForm, r.text[k].c_str());
      sql += b;
    } else {
      sql += "'" + r.text[k] + "'";
    }
  }
  return sql + ")";
}

// Writes a script of rows 1..rows as plain INSERTs, each followed by
// `after` ("\n", ";\n"), with `batchEnd` after every kCommitEvery rows and
// at the end when not empty ("go\n").
inline bool WriteInsertScript(const std::string &path, const std::string &table, int64_t rows,
                              const char *dateForm, const char *after, const char *batchEnd) {
  std::ofstream out(path);
  RowSource src;
  RowTexts r;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    r.Make(src);
    out << LiteralInsert(table, r, dateForm) << after;
    if (*batchEnd && (key % kCommitEvery == 0 || key == rows)) out << batchEnd;
  }
  return static_cast<bool>(out);
}

// The row as parameter set `set` of requests 1013 and 1024, in the types
// an ODBC driver sends for these columns: integers as Int4 (Int2 for the
// smallints), amounts as text for NUMERIC(15,2), CHAR and VARCHAR as text,
// dates as timestamps.
inline void AppendAgentSet(const RowSource &src, int set, std::vector<QclParam> &out) {
  const TypedRow &t = src.typed;
  auto add = [&](short sqlType, short wireType, int precision, short scale) -> QclParam & {
    QclParam &p = out.emplace_back();
    p.set = set;
    p.parameter = static_cast<short>(out.size() - (static_cast<size_t>(set) - 1) * 16);
    p.sqlType = sqlType;
    p.precision = precision;
    p.scale = scale;
    p.value.wireType = wireType;
    return p;
  };
  const bool isShort[5] = {false, false, true, true, false};
  for (int k = 0; k < 5; k++)
    add(isShort[k] ? QEL_SQL_SMALLINT : QEL_SQL_INTEGER, isShort[k] ? QEL_W_INT2 : QEL_W_INT4,
        isShort[k] ? 5 : 10, 0)
        .value.integer = t.ints[k];
  for (int k = 0; k < 3; k++) add(QEL_SQL_NUMERIC, QEL_W_CHAR, 15, 2).value.bytes = src.a[k];
  add(QEL_SQL_CHAR, QEL_W_CHAR, 8, 0).value.bytes = src.c1;
  add(QEL_SQL_CHAR, QEL_W_CHAR, 12, 0).value.bytes = src.c2;
  for (int k = 0; k < 2; k++) {
    QclValue &v = add(QEL_SQL_TIMESTAMP, QEL_W_TIMESTAMP, 19, 0).value;
    const DateTime &d = t.dates[k];
    v.year = static_cast<short>(d.y), v.month = static_cast<short>(d.mo);
    v.day = static_cast<short>(d.d), v.hour = static_cast<short>(d.h);
    v.minute = static_cast<short>(d.mi), v.second = static_cast<short>(d.s);
  }
  for (int k = 0; k < 4; k++) {
    QclParam &p = add(QEL_SQL_VARCHAR, QEL_W_CHAR, 44, 0);
    if (t.textNull[k])
      p.dataFlag = 0;
    else
      p.value.bytes = src.v[k];
  }
}

inline bool Failed(const QclAnswer &a) {
  return !a.ok || a.triple().component == QEL_AGENT_ERROR || a.triple().component == QEL_DBMS_ERROR;
}

inline std::string Why(const char *step, const QclAnswer &a) {
  return std::string(step) + " failed (" + std::to_string(a.triple().component) + ", " +
         std::to_string(a.triple().odbcIndex) + ", " + std::to_string(a.triple().native) + ")";
}

// How road a sends an execution's values.
enum class AgentRoad {
  Prepared,  // a BindParam request, its answer, an Execute request, its answer
  Pipelined, // BindParam and Execute sent together, then both answers
  Direct,    // one execute-direct request with the text and the values
};

// Road a: the INSERT prepared once on the agent, executed with `sets`
// parameter sets per execution, or sent with its values in one
// execute-direct request each time; autocommit off, a commit every
// kCommitEvery rows.
inline bool AgentInsert(QelClient &c, const std::string &table, int64_t rows, int sets,
                        AgentRoad how, std::string &why) {
  const bool direct = how == AgentRoad::Direct;
  QclAnswer a = c.SetConnectOption(102, 0);
  if (Failed(a)) return why = Why("autocommit off", a), false;
  const int s = c.AllocStmt(901).statement;
  const std::string text = InsertText(table, '?');
  if (!direct) a = c.Prepare(s, text);
  if (Failed(a)) return why = Why("prepare", a), false;
  RowSource src;
  std::vector<QclParam> values;
  values.reserve(static_cast<size_t>(sets) * 16);
  std::vector<std::string> requests(2);
  std::vector<QclAnswer> answers;
  for (int64_t key = 1; key <= rows;) {
    const int n = static_cast<int>(
        std::min<int64_t>({sets, rows - key + 1, kCommitEvery - (key - 1) % kCommitEvery}));
    values.clear();
    for (int k = 0; k < n; k++) {
      src.Make(key + k);
      AppendAgentSet(src, k + 1, values);
    }
    if (direct) {
      a = c.ExecDirect(s, text, n, values);
    } else if (how == AgentRoad::Pipelined) {
      requests[0] = QclBindParamRequest(s, n, values);
      requests[1] = QclExecuteRequest(s);
      c.Pipeline(requests, answers);
      if (Failed(answers[0])) return why = Why("bind", answers[0]), false;
      a = answers[1];
    } else {
      a = c.BindParam(s, n, values);
      if (Failed(a)) return why = Why("bind", a), false;
      a = c.Execute(s);
    }
    if (Failed(a) || a.rowCounts.size() != static_cast<size_t>(n))
      return why = Why("execute", a) + " at row " + std::to_string(key), false;
    key += n;
    if ((key - 1) % kCommitEvery == 0 || key > rows) {
      a = c.Transact(0);
      if (Failed(a)) return why = Why("commit", a), false;
    }
  }
  c.FreeStmt(s, QEL_DROP);
  a = c.SetConnectOption(102, 1);
  if (Failed(a)) return why = Why("autocommit on", a), false;
  return true;
}

// Microseconds of one request's round trip through the agent (a
// connection option read, answered by the agent alone), the median of n.
inline double AgentRoundTripUs(QelClient &c, int n = 2000) {
  std::vector<double> us;
  for (int i = 0; i < n; i++) {
    const auto t0 = Clock::now();
    if (Failed(c.GetConnectOption(102))) return 0;
    us.push_back(Seconds(t0) * 1e6);
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// Road d: rows into PostgreSQL by a prepared INSERT of `perStatement`
// rows, values as text, in transactions of kCommitEvery rows.
inline bool PgInsert(PGconn *c, const std::string &table, int64_t rows, int perStatement,
                     std::string &why) {
  auto command = [&](PGresult *r) {
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) why = PQerrorMessage(c);
    PQclear(r);
    return ok;
  };
  const std::string one = table + "_1", many = table + "_n";
  if (!command(PQprepare(c, one.c_str(), InsertText(table, '$').c_str(), 16, nullptr)) ||
      (perStatement > 1 &&
       !command(PQprepare(c, many.c_str(), InsertText(table, '$', perStatement).c_str(),
                          16 * perStatement, nullptr))) ||
      !command(PQexec(c, "BEGIN")))
    return false;
  RowSource src;
  std::vector<RowTexts> texts(static_cast<size_t>(perStatement));
  std::vector<const char *> values(16 * static_cast<size_t>(perStatement));
  for (int64_t key = 1; key <= rows;) {
    const int n =
        key - 1 + perStatement <= rows && (key - 1) % kCommitEvery + perStatement <= kCommitEvery
            ? perStatement
            : 1;
    for (int r = 0; r < n; r++) {
      src.Make(key + r);
      texts[r].Make(src);
      for (int k = 0; k < 16; k++)
        values[16 * r + k] = texts[r].null[k] ? nullptr : texts[r].text[k].c_str();
    }
    if (!command(PQexecPrepared(c, n == 1 ? one.c_str() : many.c_str(), 16 * n, values.data(),
                                nullptr, nullptr, 0)))
      return false;
    key += n;
    if ((key - 1) % kCommitEvery == 0 || key > rows) {
      if (!command(PQexec(c, "COMMIT")) || (key <= rows && !command(PQexec(c, "BEGIN"))))
        return false;
    }
  }
  return true;
}

// Road s: SQLite alone, the floor under every layer: the table's columns
// (PostgreSQL's DDL, which SQLite takes) in a database file opened in WAL
// mode as the layers open theirs, a prepared INSERT per row, a commit every
// commitEvery rows.
inline bool SqliteInsert(sqlite3 *db, const std::string &table, int64_t rows, int64_t commitEvery,
                         std::string &why) {
  sqlite3_stmt *st = nullptr;
  auto fail = [&](const char *step) {
    why = std::string(step) + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return false;
  };
  if (sqlite3_exec(db, TableDdl(kPgTable, table).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("create");
  if (sqlite3_prepare_v2(db, InsertText(table, '?').c_str(), -1, &st, nullptr) != SQLITE_OK)
    return fail("prepare");
  RowSource src;
  RowTexts r;
  for (int64_t key = 1; key <= rows; key++) {
    if ((key - 1) % commitEvery == 0 &&
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail("begin");
    src.Make(key);
    r.Make(src);
    for (int k = 0; k < 16; k++) {
      if (k < 5)
        sqlite3_bind_int64(st, k + 1, src.typed.ints[k]);
      else if (r.null[k])
        sqlite3_bind_null(st, k + 1);
      else
        sqlite3_bind_text(st, k + 1, r.text[k].data(), static_cast<int>(r.text[k].size()),
                          SQLITE_STATIC);
    }
    if (sqlite3_step(st) != SQLITE_DONE) return fail("insert");
    sqlite3_reset(st);
    if ((key % commitEvery == 0 || key == rows) &&
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail("commit");
  }
  sqlite3_finalize(st);
  return true;
}

// What a table holds, read back: count(*), min(id), max(id), sum(n2),
// sum(n3), sum(a1) (in hundredths), count(v4), and max(c2) trimmed.
struct TableCheck {
  int64_t numbers[7] = {};
  std::string maxC2;
  bool operator==(const TableCheck &) const = default;

  std::string Text() const {
    std::string s;
    for (int64_t v : numbers) s += std::to_string(v) + " ";
    return s + maxC2;
  }
};

inline std::string CheckQuery(const std::string &table) {
  return "select count(*), min(id), max(id), sum(n2), sum(n3), sum(a1), count(v4), max(c2) from " +
         table;
}

// The check of rows 1..rows of the generator.
inline TableCheck ExpectedTableCheck(int64_t rows) {
  TableCheck t;
  RowSource src;
  t.numbers[1] = rows > 0 ? 1 : 0;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    t.numbers[0]++;
    t.numbers[2] = key;
    t.numbers[3] += src.typed.ints[2];
    t.numbers[4] += src.typed.ints[3];
    t.numbers[5] += src.typed.cents[0];
    t.numbers[6] += src.typed.textNull[3] ? 0 : 1;
    if (src.c2 > t.maxC2) t.maxC2 = src.c2;
  }
  return t;
}

// The check from its 8 values as texts; false when one is not a number.
// The sum of amounts is rounded to hundredths: a layer that stores them
// as binary floating point sums them with a rounding error.
inline bool CheckFromTexts(const std::vector<std::string> &texts, TableCheck &t) {
  if (texts.size() != 8) return false;
  for (int k = 0; k < 7; k++) {
    const std::string text(TrimBlanks(texts[k]));
    char *end = nullptr;
    const long double v = strtold(text.c_str(), &end);
    if (text.empty() || *end != '\0') return false;
    t.numbers[k] = llroundl(k == 5 ? v * 100 : v);
  }
  t.maxC2 = TrimBlanks(texts[7]);
  return true;
}

inline bool AgentTableCheck(QelClient &c, const std::string &table, TableCheck &t,
                            std::string &why) {
  const int s = c.AllocStmt(902).statement;
  QclAnswer a = c.ExecDirect(s, CheckQuery(table));
  QclAnswer row = Failed(a) ? a : c.FetchLine(s);
  c.FreeStmt(s, QEL_DROP);
  if (Failed(a) || Failed(row) || row.rows.size() != 1)
    return why = Why("the check's query", Failed(a) ? a : row), false;
  std::vector<std::string> texts;
  for (const QclValue &v : row.rows[0]) texts.push_back(v.Text());
  if (!CheckFromTexts(texts, t)) {
    why = "the check's values are not numbers:";
    for (const std::string &x : texts) why += " " + x;
    return false;
  }
  return true;
}

inline bool SqliteTableCheck(sqlite3 *db, const std::string &table, TableCheck &t,
                             std::string &why) {
  sqlite3_stmt *st = nullptr;
  std::vector<std::string> texts;
  if (sqlite3_prepare_v2(db, CheckQuery(table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    for (int k = 0; k < sqlite3_column_count(st); k++) {
      const unsigned char *v = sqlite3_column_text(st, k);
      texts.push_back(v ? reinterpret_cast<const char *>(v) : "NULL");
    }
  sqlite3_finalize(st);
  if (!CheckFromTexts(texts, t)) return why = sqlite3_errmsg(db), false;
  return true;
}

inline bool PgTableCheck(PGconn *c, const std::string &table, TableCheck &t, std::string &why) {
  PGresult *r = PQexec(c, CheckQuery(table).c_str());
  std::vector<std::string> texts;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
    for (int k = 0; k < PQnfields(r); k++) texts.push_back(PQgetvalue(r, 0, k));
  PQclear(r);
  if (!CheckFromTexts(texts, t)) return why = PQerrorMessage(c), false;
  return true;
}

// A road's figures: rows per second (0 when it failed or was not run),
// processor microseconds per row of this process (or of the children it
// waited for: the admin tool) and of the agent.
struct RoadResult {
  double rate = 0;
  double ownUs = 0, agentUs = 0;
  bool ran = false;
};

inline double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs a road that writes rows, then its check; the figures, or a zero
// rate with the reason on standard error.
inline RoadResult Measure(const char *name, int64_t rows,
                          const std::function<bool(std::string &)> &road,
                          const std::function<bool(TableCheck &, std::string &)> &check,
                          pid_t agent = 0, bool children = false) {
  RoadResult r;
  r.ran = true;
  std::string why;
  const double own0 = children ? ChildrenCpuSeconds() : OwnCpuSeconds();
  const double agent0 = agent > 0 ? CpuSecondsOf(agent) : 0;
  const auto t0 = Clock::now();
  const bool ok = road(why);
  const double s = Seconds(t0);
  const double own1 = children ? ChildrenCpuSeconds() : OwnCpuSeconds();
  const double agent1 = agent > 0 ? CpuSecondsOf(agent) : 0;
  if (!ok) {
    fprintf(stderr, "%s: %s\n", name, why.c_str());
    return r;
  }
  TableCheck got;
  static TableCheck expected;
  static int64_t expectedRows = -1;
  if (expectedRows != rows) expected = ExpectedTableCheck(rows), expectedRows = rows;
  if (!check(got, why)) {
    fprintf(stderr, "%s: no check: %s\n", name, why.c_str());
    return r;
  }
  if (!(got == expected)) {
    fprintf(stderr, "%s: the table read back differs: %s, expected %s\n", name, got.Text().c_str(),
            expected.Text().c_str());
    return r;
  }
  r.rate = static_cast<double>(rows) / s;
  r.ownUs = (own1 - own0) * 1e6 / static_cast<double>(rows);
  r.agentUs = (agent1 - agent0) * 1e6 / static_cast<double>(rows);
  printf("  %-62s %10.0f rows/s  (%lld rows in %.1f s)\n", name, r.rate,
         static_cast<long long>(rows), s);
  fflush(stdout);
  return r;
}

// The figures of one back end's run.
struct WriteFigures {
  RoadResult agent1, agentArray; // a: one set per execution, kArraySets sets
  RoadResult agentPipelined;     // a: one set per execution, pipelined
  RoadResult agentDirect;        // a': one set per execute-direct request
  double roundTripUs = 0;        // a request answered by the agent alone
  RoadResult layer1;             // b: the layer's own calls, one row per call
  const char *layer1Name = "";
  const char *layerArrayNote = ""; // why the layer has no array shape
  RoadResult layerOther;           // b': another road of the layer, if any
  const char *layerOtherName = nullptr;
  RoadResult bulk; // c: the admin tool
  const char *bulkName = "";
  RoadResult pg1, pgArray;            // d: libpq, each commit synced to disk
  RoadResult pgLazy1, pgLazyArray;    // d': libpq, commits not waited for
  RoadResult sqliteBatch, sqliteEach; // s: a commit every kCommitEvery rows, every row
};

inline void PrintWriteFigures(const char *agentName, const WriteFigures &f) {
  auto line = [](const std::string &name, const RoadResult &r) {
    if (!r.ran) return;
    if (r.rate > 0)
      printf("%-64s %10.0f %9.2f %9.2f\n", name.c_str(), r.rate, r.ownUs, r.agentUs);
    else
      printf("%-64s %10s\n", name.c_str(), "failed");
  };
  printf("\n%-64s %10s %9s %9s\n", "road", "rows/s", "own us", "agent us");
  line(std::string("a ") + agentName + ", prepared, 1 set per execution", f.agent1);
  line(std::string("a ") + agentName + ", prepared, " + std::to_string(kArraySets) +
           " sets per execution",
       f.agentArray);
  line(std::string("a ") + agentName + ", prepared, 1 set, BindParam+Execute pipelined",
       f.agentPipelined);
  line(std::string("a' ") + agentName + ", execute-direct, 1 set per request", f.agentDirect);
  line(std::string("b ") + f.layer1Name, f.layer1);
  if (f.layer1.ran) printf("b   arrays: %s\n", f.layerArrayNote);
  if (f.layerOtherName) line(std::string("b' ") + f.layerOtherName, f.layerOther);
  line(std::string("c ") + f.bulkName, f.bulk);
  line("d PostgreSQL, prepared INSERT, 1 row per statement", f.pg1);
  line("d PostgreSQL, " + std::to_string(kArraySets) + "-row multi-value INSERT", f.pgArray);
  line("d' PostgreSQL, prepared INSERT, 1 row per statement, lazy commits", f.pgLazy1);
  line("d' PostgreSQL, " + std::to_string(kArraySets) + "-row multi-value INSERT, lazy commits",
       f.pgLazyArray);
  line("s SQLite alone, prepared INSERT, a commit every " + std::to_string(kCommitEvery) + " rows",
       f.sqliteBatch);
  line("s SQLite alone, prepared INSERT, a commit per row (c's autocommit)", f.sqliteEach);
  printf("(own us: processor time per row of this process, for c of the tool's; agent us: the"
         " agent's)\n");
  if (f.roundTripUs > 0)
    printf("one request's round trip through the agent (answered by the agent alone): %.1f us;"
           " a prepared execution takes two requests (BindParam, Execute)\n",
           f.roundTripUs);
  auto ratio = [](const char *what, const RoadResult &x, const RoadResult &y) {
    if (x.rate > 0 && y.rate > 0)
      printf("ratio %-26s %6.2f  (target >= 1.0)\n", what, x.rate / y.rate);
  };
  ratio("a/d, 1 set per execution", f.agent1, f.pg1);
  ratio("a/d, 1 set, pipelined", f.agentPipelined, f.pg1);
  ratio("a'/d, execute-direct", f.agentDirect, f.pg1);
  ratio("a/d, arrays", f.agentArray, f.pgArray);
  ratio("b/d, 1 row per call", f.layer1, f.pg1);
  ratio("b'/d, 1 row per call", f.layerOther, f.pg1);
  ratio("a/d', 1 set per execution", f.agent1, f.pgLazy1);
  ratio("a/d', 1 set, pipelined", f.agentPipelined, f.pgLazy1);
  ratio("a'/d', execute-direct", f.agentDirect, f.pgLazy1);
  ratio("a/d', arrays", f.agentArray, f.pgLazyArray);
  if (f.bulk.rate > 0)
    printf("c against %.0f rows/s: %.2f\n", kBulkTarget, f.bulk.rate / kBulkTarget);
}

// One back end's part in the run: its table's DDL, statements and the
// check run through its layer in this process, the layer's roads, the
// admin tool's bulk load and the agent's session.
struct WriteBackEnd {
  const char *agentName = "";
  const char *ddl = "";
  // A statement through the layer in this process, committed.
  std::function<bool(const std::string &sql, std::string &why)> run;
  // The check of a table read back through the layer in this process.
  std::function<bool(const std::string &table, TableCheck &, std::string &why)> check;
  // b: rows 1..rows into table through the layer's calls.
  const char *layer1Name = "";
  std::function<bool(const std::string &table, int64_t rows, std::string &why)> layer1;
  const char *layerArrayNote = "";
  const char *layerOtherName = nullptr;
  std::function<bool(const std::string &table, int64_t rows, std::string &why)> layerOther;
  // c: the script (WriteInsertScript's forms) made in bulkDir (not timed),
  // then the tool's command line with the script's path after it run
  // (timed), with the password in the variable passwordVariable, if any.
  const char *bulkName = "";
  std::string bulkDir;
  const char *dateForm = "'%s'", *after = "\n", *batchEnd = "";
  std::string bulkCommand;
  const char *passwordVariable = nullptr;
  std::string password;
  // a: the agent as inetd starts it, and the connect's names.
  zortest::AgentSpec agent;
  std::string database, user;
  // Called before the agent starts.
  std::function<void()> beforeAgent;
};

// Runs the bulk load's command on script, its output into a file beside
// it; false with the reason.
inline bool RunBulk(const WriteBackEnd &be, const std::string &script, std::string &why) {
  const std::string output = script + ".out";
  if (be.passwordVariable) setenv(be.passwordVariable, be.password.c_str(), 1);
  const int status = system((be.bulkCommand + " " + script + " >" + output + " 2>&1").c_str());
  if (be.passwordVariable) unsetenv(be.passwordVariable);
  if (status != 0) why = "the tool failed; see " + output;
  return status == 0;
}

// Starts the agent into inetd and opens a connected session; null on
// failure, else pid is the agent's process id.
inline std::unique_ptr<QelClient>
OpenAgent(const WriteBackEnd &be, std::unique_ptr<zortest::InetdStandIn> &inetd, pid_t &pid) {
  if (be.beforeAgent) be.beforeAgent();
  inetd = std::make_unique<zortest::InetdStandIn>(be.agent);
  auto c = std::make_unique<QelClient>();
  if (!c->Open("127.0.0.1", inetd->port(), 60) ||
      Failed(c->Connect(200, be.database, be.user, be.password)))
    return nullptr;
  pid = inetd->Agent(1);
  return c;
}

// Keeps the memory this process frees for its next use.  Every execution
// of a road builds its request and reads its answer into buffers it drops
// after (about 160 KB for an array of 100 sets); with the allocator's
// default thresholds, whether each execution hands the top of the heap
// back to the system and faults it in again (a few microseconds of the
// process's time a row) depends only on what else happens to lie in the
// heap, which differs between the back ends, their layers in this process
// and the roads run before.
inline void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Runs the roads the options name on one back end, then prints the table.
inline int RunWriteBench(const WriteOptions &o, WriteBackEnd &be) {
  KeepFreedMemory();
  WriteFigures f;
  f.layer1Name = be.layer1Name;
  f.layerArrayNote = be.layerArrayNote;
  f.layerOtherName = be.layerOtherName;
  f.bulkName = be.bulkName;
  printf("rows: %lld per road, 16 columns, a commit every %lld rows\n",
         static_cast<long long>(o.rows), static_cast<long long>(kCommitEvery));
  std::string why;
  auto table = [&](const std::string &name) {
    if (!be.run(TableDdl(be.ddl, name), why)) {
      fprintf(stderr, "cannot make the table %s: %s\n", name.c_str(), why.c_str());
      return false;
    }
    return true;
  };
  auto layerCheck = [&](const std::string &name) {
    return [&be, name](TableCheck &t, std::string &w) { return be.check(name, t, w); };
  };
  auto road = [&](const std::string &name, const auto &fill) {
    return [name, &fill](std::string &w) { return fill(name, w); };
  };
  if (o.Runs('b')) {
    if (table("w_layer")) {
      auto fill = [&](const std::string &t, std::string &w) { return be.layer1(t, o.rows, w); };
      f.layer1 = Measure(be.layer1Name, o.rows, road("w_layer", fill), layerCheck("w_layer"));
    }
    if (be.layerOther && table("w_layer2")) {
      auto fill = [&](const std::string &t, std::string &w) { return be.layerOther(t, o.rows, w); };
      f.layerOther =
          Measure(be.layerOtherName, o.rows, road("w_layer2", fill), layerCheck("w_layer2"));
    }
  }
  if (o.Runs('c') && table("w_bulk")) {
    const std::string script = be.bulkDir + "/bulk.sql";
    if (!WriteInsertScript(script, "w_bulk", o.bulkRows, be.dateForm, be.after, be.batchEnd)) {
      fprintf(stderr, "cannot write the script %s\n", script.c_str());
    } else {
      auto run = [&](std::string &w) { return RunBulk(be, script, w); };
      f.bulk = Measure(be.bulkName, o.bulkRows, run, layerCheck("w_bulk"), 0, true);
    }
  }
  if ((o.Runs('a') || o.Runs('r') || o.Runs('p') || o.Runs('x')) && table("w_agent1") &&
      table("w_agent100") && table("w_agentp") && table("w_agentd")) {
    pid_t pid = 0;
    std::unique_ptr<zortest::InetdStandIn> inetd;
    std::unique_ptr<QelClient> c = OpenAgent(be, inetd, pid);
    if (!c) {
      fprintf(stderr, "no session with %s\n", be.agentName);
    } else {
      auto insert = [&](int sets, AgentRoad how) {
        return [&, sets, how](const std::string &t, std::string &w) {
          return AgentInsert(*c, t, o.rows, sets, how, w);
        };
      };
      const auto one = insert(1, AgentRoad::Prepared),
                 many = insert(kArraySets, AgentRoad::Prepared),
                 pipelined = insert(1, AgentRoad::Pipelined), direct = insert(1, AgentRoad::Direct);
      if (o.Runs('a'))
        f.agent1 = Measure("agent, 1 set per execution", o.rows, road("w_agent1", one),
                           layerCheck("w_agent1"), pid);
      if (o.Runs('a') || o.Runs('r'))
        f.agentArray = Measure("agent, arrays", o.rows, road("w_agent100", many),
                               layerCheck("w_agent100"), pid);
      if (o.Runs('p'))
        f.agentPipelined = Measure("agent, 1 set per execution, pipelined", o.rows,
                                   road("w_agentp", pipelined), layerCheck("w_agentp"), pid);
      if (o.Runs('x'))
        f.agentDirect = Measure("agent, execute-direct", o.rows, road("w_agentd", direct),
                                layerCheck("w_agentd"), pid);
      f.roundTripUs = AgentRoundTripUs(*c);
      c->Close();
    }
  }
  if (o.Runs('s')) {
    const std::string path = be.bulkDir + "/sqlite-alone.db";
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      fprintf(stderr, "SQLite alone left out: %s\n", sqlite3_errmsg(db));
    } else {
      auto check = [db](const std::string &name) {
        return
            [db, name](TableCheck &t, std::string &w) { return SqliteTableCheck(db, name, t, w); };
      };
      auto batch = [&](const std::string &t, std::string &w) {
        return SqliteInsert(db, t, o.rows, kCommitEvery, w);
      };
      auto each = [&](const std::string &t, std::string &w) {
        return SqliteInsert(db, t, o.bulkRows, 1, w);
      };
      f.sqliteBatch = Measure("SQLite alone, a commit every 1,000", o.rows,
                              road("w_sqlite1000", batch), check("w_sqlite1000"));
      f.sqliteEach = Measure("SQLite alone, a commit per row", o.bulkRows, road("w_sqlite1", each),
                             check("w_sqlite1"));
    }
    sqlite3_close(db);
  }
  std::unique_ptr<PgServer> server;
  if (o.Runs('d')) {
    server = std::make_unique<PgServer>();
    PGconn *pg = server->Start(true) ? server->Connect() : nullptr;
    if (pg == nullptr) {
      fprintf(stderr, "PostgreSQL left out: %s\n", server->error().c_str());
    } else {
      for (const char *name : {"w_pg1", "w_pg100", "w_pgl1", "w_pgl100"}) {
        PGresult *r = PQexec(pg, TableDdl(kPgTable, name).c_str());
        PQclear(r);
      }
      auto pgCheck = [pg](const std::string &name) {
        return [pg, name](TableCheck &t, std::string &w) { return PgTableCheck(pg, name, t, w); };
      };
      auto one = [&](const std::string &t, std::string &w) {
        return PgInsert(pg, t, o.rows, 1, w);
      };
      auto many = [&](const std::string &t, std::string &w) {
        return PgInsert(pg, t, o.rows, kArraySets, w);
      };
      f.pg1 =
          Measure("PostgreSQL, 1 row per statement", o.rows, road("w_pg1", one), pgCheck("w_pg1"));
      f.pgArray =
          Measure("PostgreSQL, multi-value", o.rows, road("w_pg100", many), pgCheck("w_pg100"));
      PGresult *lazy = PQexec(pg, "SET synchronous_commit = off");
      const bool lazyOn = PQresultStatus(lazy) == PGRES_COMMAND_OK;
      PQclear(lazy);
      if (lazyOn) {
        f.pgLazy1 = Measure("PostgreSQL, 1 row per statement, lazy commits", o.rows,
                            road("w_pgl1", one), pgCheck("w_pgl1"));
        f.pgLazyArray = Measure("PostgreSQL, multi-value, lazy commits", o.rows,
                                road("w_pgl100", many), pgCheck("w_pgl100"));
      }
      PQfinish(pg);
    }
  }
  PrintWriteFigures(be.agentName, f);
  if (f.pg1.ran || f.pgArray.ran)
    printf("PostgreSQL with its default durability (d): each commit synced to disk before it is"
           " answered, as the layers' commits are; d': synchronous_commit off, commits answered"
           " before they are on disk\n");
  for (const RoadResult *r :
       {&f.agent1, &f.agentArray, &f.agentPipelined, &f.agentDirect, &f.layer1, &f.layerOther,
        &f.bulk, &f.pg1, &f.pgArray, &f.pgLazy1, &f.pgLazyArray, &f.sqliteBatch, &f.sqliteEach})
    if (r->ran && r->rate <= 0) return 1;
  return 0;
}

} // namespace zorbench
