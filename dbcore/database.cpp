// Connections and prepared statements over SQLite, as RAII objects.
//
// Every connection gets the same settings: a busy timeout so that agent
// processes wait for each other's short write transactions, defensive mode
// (no writable schema, no raw page writes), untrusted schema (no
// application functions reached from schema objects) and database files
// read through a memory map (MmapBytes), so that a scan neither copies
// nor allocates a page of its own for every page of the file it reads.
//
// Every connection also gets the limits of dbcore.h (its temporary files
// counted by the VFS of tempfiles.cpp), and neither loads extensions nor
// lets SQL register an FTS3 tokenizer (whose second argument would be taken
// as a function pointer).
#include "dbcore.h"
#include "dbmemory.h"
#include "dbtokens.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace dbc {

namespace {

InterruptCheck Check = nullptr;
long long LastPollMs = 0;

long long nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// SQLite's progress callback: every few hundred VM steps, the check at
// most every InterruptPollMs.
int progress(void *) {
  if (!Check) return 0;
  long long now = nowMs();
  if (now - LastPollMs < InterruptPollMs) return 0;
  LastPollMs = now;
  return Check() == NoInterrupt ? 0 : 1;
}

void applyLimits(sqlite3 *db) {
  // Process-wide; a lower limit set by the process before stays.
  static const bool heapSet = [] {
    const int64_t now = heapLimit(-1);
    if (now == 0 || now > HeapLimit) heapLimit(HeapLimit);
    return true;
  }();
  (void)heapSet;
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueLength);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, MaxSqlLength);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_progress_handler(db, 500, progress, nullptr);
}

// A bound in bytes from the environment's megabytes, else the default.
int64_t boundBytes(const char *name, int64_t defaultMb) {
  const char *v = std::getenv(name);
  char *end = nullptr;
  long long mb = v ? std::strtoll(v, &end, 10) : 0;
  if (!v || end == v || *end != '\0' || mb <= 0 || mb > (int64_t{1} << 32)) mb = defaultMb;
  return static_cast<int64_t>(mb) * 1024 * 1024;
}

} // namespace

Error limitSpace(sqlite3 *db, const std::string &schema) {
  int64_t bytes = schema == "temp" ? boundBytes("ZOR_TEMP_MAX_MB", TempMaxMb)
                                   : boundBytes("ZOR_DB_MAX_MB", DatabaseMaxMb);
  if (schema == "temp") setTempFileBound(bytes);
  const std::string s = quoteIdentifier(schema);
  int64_t pageSize = 0;
  Error e =
      query(db, "PRAGMA " + s + ".page_size", {}, [&](Statement &st) { pageSize = st.integer(0); });
  if (!e.ok() || pageSize <= 0) return e;
  return query(db, "PRAGMA " + s + ".max_page_count = " + std::to_string(bytes / pageSize), {},
               [](Statement &) {});
}

InterruptCheck setInterruptCheck(InterruptCheck check) {
  InterruptCheck old = Check;
  Check = check;
  LastPollMs = 0;
  return old;
}

int registerFunctions(sqlite3 *db, SqlFunctions fns, void *data) {
  for (const SqlFunction &f : fns) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0) |
                (f.reach != SqlFunction::Client ? SQLITE_INNOCUOUS : 0);
    int rc = sqlite3_create_function(db, f.name, f.nargs, flags, data, f.fn, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

FunctionAllowList::FunctionAllowList(std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) add(n);
  seal();
}

FunctionAllowList::FunctionAllowList(std::initializer_list<SqlFunctions> registered,
                                     std::initializer_list<std::string_view> sqliteNames) {
  for (SqlFunctions table : registered)
    for (const SqlFunction &f : table)
      if (f.reach != SqlFunction::Layer) add(f.name);
  for (std::string_view n : sqliteNames) add(n);
  seal();
}

void FunctionAllowList::add(std::string_view name) { names_.push_back(AsciiLower(name)); }

void FunctionAllowList::seal() {
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

bool FunctionAllowList::allows(std::string_view name) const {
  return std::binary_search(names_.begin(), names_.end(), AsciiLower(name));
}

int authorizeFunction(const FunctionAllowList &list, int action, const char *name) {
  if (action != SQLITE_FUNCTION) return SQLITE_OK;
  return name && list.allows(name) ? SQLITE_OK : SQLITE_DENY;
}

// Whether the statement being compiled has shown a SELECT yet: SQLite's own
// statements of a DDL (run nested in its compilation) read the schema table
// too, but never inside a SELECT, while every read of outside SQL is one.
bool SelectSeen = false;

int authorizeRead(int action, const char *table, const char *column, const char *view) {
  if (action == SQLITE_SELECT) SelectSeen = true;
  if (action != SQLITE_READ || !table || view) return SQLITE_OK;
  // The schema table's rows themselves: read (ROWID only) when a CREATE
  // ... AS SELECT or CREATE VIEW adds its row.
  if (strncasecmp(table, "sqlite_", 7) == 0)
    return SelectSeen && !(column && strcasecmp(column, "ROWID") == 0) ? SQLITE_DENY : SQLITE_OK;
  if (strncasecmp(table, "pragma_", 7) == 0) return SQLITE_DENY;
  static const char *const functions[] = {
      "json_each",       "json_tree", "dbstat",     "fts3tokenize", "fts5vocab",
      "generate_series", "carray",    "completion", "zipfile",      "fsdir"};
  for (const char *f : functions)
    if (strcasecmp(table, f) == 0) return SQLITE_DENY;
  return SQLITE_OK;
}

bool alterTableNeeds(int action, const char *name) {
  if (action == SQLITE_SELECT || action == SQLITE_READ) return true;
  if (action != SQLITE_FUNCTION || !name) return false;
  static const char *const functions[] = {"printf",
                                          "substr",
                                          "length",
                                          "like",
                                          "glob",
                                          "sqlite_rename_column",
                                          "sqlite_rename_table",
                                          "sqlite_rename_test",
                                          "sqlite_drop_column",
                                          "sqlite_rename_quotefix"};
  for (const char *f : functions)
    if (strcasecmp(name, f) == 0) return true;
  return false;
}

Error checkDefaults(std::string_view sql, const FunctionAllowList &list, bool quotedStrings) {
  static const std::string_view Default = "default";
  auto hasDefault = std::search(sql.begin(), sql.end(), Default.begin(), Default.end(),
                                [](char a, char b) { return AsciiLower(a) == b; });
  if (hasDefault == sql.end()) return {};
  TokenOptions opt;
  opt.doubleQuoteIsString = quotedStrings;
  std::vector<Token> all = tokenize(sql, opt);
  std::vector<Token> t;
  for (const Token &k : all)
    if (k.kind != Token::Blank && k.kind != Token::Comment) t.push_back(k);
  auto punct = [&](size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Punct && t[i].len == 1 && sql[t[i].pos] == c;
  };
  for (size_t i = 0; i < t.size(); i++) {
    if (!isWord(sql, t[i], "DEFAULT")) continue;
    // DEFAULT (expr), or a bare call that a dialect lets through.
    size_t end = i + 1;
    if (punct(i + 1, '(')) {
      int depth = 0;
      for (end = i + 1; end < t.size(); end++) {
        if (punct(end, '(')) depth++;
        if (punct(end, ')') && --depth == 0) break;
      }
    } else if (i + 1 < t.size() && t[i + 1].kind == Token::Word && punct(i + 2, '(')) {
      end = i + 2;
    }
    for (size_t k = i + 1; k < end && k < t.size(); k++) {
      if ((t[k].kind != Token::Word && t[k].kind != Token::Name) || !punct(k + 1, '(')) continue;
      std::string_view name = t[k].text(sql);
      if (t[k].kind == Token::Name && name.size() >= 2) name = name.substr(1, name.size() - 2);
      if (!list.allows(name))
        return {SQLITE_AUTH, "not authorized to use function " + std::string(name)};
    }
    i = end;
  }
  return {};
}

Database::~Database() { close(); }

Database::Database(Database &&other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Database &Database::operator=(Database &&other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void Database::close() {
  if (db_) {
    // close_v2 defers the close while statements remain, so a statement
    // object that outlives us never touches freed memory.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Error Database::lastError() const {
  Error e;
  if (!db_) {
    e.code = SQLITE_MISUSE;
    e.message = "no database";
    return e;
  }
  e.code = sqlite3_extended_errcode(db_);
  e.message = sqlite3_errmsg(db_);
  return e;
}

Error Database::open(const std::string &path, bool create, bool readOnly) {
  close();
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  useSqliteHeapPool();
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, tempCountingVfs());
  if (rc != SQLITE_OK) {
    Error e{rc, db ? sqlite3_errmsg(db) : "cannot open database"};
    sqlite3_close_v2(db);
    return e;
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, BusyTimeoutMs);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // The Bloom filter of a join's automatic index hashes a key's bytes
  // whatever the column's collation, and so drops the rows whose keys an
  // RTRIM or NOCASE column takes as equal but are written otherwise
  // ('ab' = 'ab  '): it stays off (the optimization's bit in SQLite).
  constexpr int BloomFilter = 0x00080000;
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db_, BloomFilter);
  applyLimits(db_);
  Error e = exec(("PRAGMA mmap_size = " + std::to_string(MmapBytes)).c_str());
  if (e.ok() && create && !readOnly)
    e = exec("PRAGMA journal_mode=WAL");
  else if (e.ok())
    e = exec("PRAGMA schema_version"); // fails at once on a file that is not a database
  if (e.ok() && !readOnly) e = limitSpace(db_, "main");
  if (e.ok() && !readOnly) e = limitSpace(db_, "temp");
  if (!e.ok()) close();
  return e;
}

Error Database::exec(const char *sql) { return dbc::exec(db_, sql); }

Error exec(sqlite3 *db, const char *sql) {
  SelectSeen = false;
  char *msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  Error e;
  if (rc != SQLITE_OK) {
    e.code = db ? sqlite3_extended_errcode(db) : rc;
    e.message = msg ? msg : sqlite3_errstr(rc);
  }
  sqlite3_free(msg);
  return e;
}

Error lastError(sqlite3 *db) {
  if (!db) return Error{SQLITE_MISUSE, "no database"};
  return Error{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

std::string quoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}

namespace {

std::string joinRange(const std::vector<std::string> &terms, std::string_view op, size_t from,
                      size_t to) {
  if (to - from == 1) return "(" + terms[from] + ")";
  const size_t mid = from + (to - from) / 2;
  return "(" + joinRange(terms, op, from, mid) + std::string(op) + joinRange(terms, op, mid, to) +
         ")";
}

} // namespace

std::string joinBalanced(const std::vector<std::string> &terms, std::string_view op) {
  assert(!terms.empty());
  return joinRange(terms, op, 0, terms.size());
}

std::string quoteLiteral(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '\'';
  for (char c : text) {
    q += c;
    if (c == '\'') q += '\'';
  }
  q += '\'';
  return q;
}

Error savepoint(sqlite3 *db, SavepointStep step, std::string_view name) {
  std::string quoted = quoteIdentifier(name);
  switch (step) {
  case SavepointStep::Open: return exec(db, ("SAVEPOINT " + quoted).c_str());
  case SavepointStep::RollBackTo: return exec(db, ("ROLLBACK TO " + quoted).c_str());
  case SavepointStep::Release: return exec(db, ("RELEASE " + quoted).c_str());
  }
  return Error{SQLITE_MISUSE, "unknown savepoint step"};
}

Savepoint::Savepoint(sqlite3 *db) : db_(db) {
  error_ = savepoint(db_, SavepointStep::Open, "dbcore");
}

Savepoint::~Savepoint() {
  if (!error_.ok()) return;
  if (!keep_) savepoint(db_, SavepointStep::RollBackTo, "dbcore");
  savepoint(db_, SavepointStep::Release, "dbcore");
}

Statement &Statement::operator=(Statement &&other) noexcept {
  if (this != &other) {
    finalize();
    st_ = std::exchange(other.st_, nullptr);
  }
  return *this;
}

void Statement::finalize() {
  if (st_) {
    sqlite3_finalize(st_);
    st_ = nullptr;
  }
}

bool readLiteralReal(Statement &reader, sqlite3 *db, std::string_view text, double &out) {
  if (!reader.isPrepared() && !reader.prepare(db, "SELECT CAST(?1 AS REAL)").ok()) return false;
  bool ok = reader.bindText(1, text) == SQLITE_OK && reader.step() == SQLITE_ROW;
  if (ok) out = sqlite3_column_double(reader.handle(), 0);
  reader.reset();
  return ok;
}

Error Statement::prepare(sqlite3 *db, std::string_view sql, size_t *tail) {
  finalize();
  SelectSeen = false;
  const char *end = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, &end);
  Error e;
  if (rc != SQLITE_OK) {
    e.code = sqlite3_extended_errcode(db);
    e.message = sqlite3_errmsg(db);
    finalize();
    return e;
  }
  if (tail) *tail = end ? static_cast<size_t>(end - sql.data()) : sql.size();
  return e;
}

} // namespace dbc
