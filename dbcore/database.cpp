// Connections and prepared statements over SQLite, as RAII objects.
//
// Every connection gets the same settings: a busy timeout so that agent
// processes wait for each other's short write transactions, defensive mode
// (no writable schema, no raw page writes) and untrusted schema (no
// application functions reached from schema objects).
//
// Every connection also gets the limits of dbcore.h, and neither loads
// extensions nor lets SQL register an FTS3 tokenizer (whose second argument
// would be taken as a function pointer).
#include "dbcore.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace dbc {

namespace {

void applyLimits(sqlite3 *db) {
  // Process-wide; a lower limit set by the process before stays.
  static const bool heapSet = [] {
    sqlite3_int64 now = sqlite3_hard_heap_limit64(-1);
    if (now == 0 || now > HeapLimit) sqlite3_hard_heap_limit64(HeapLimit);
    return true;
  }();
  (void)heapSet;
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueLength);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, MaxSqlLength);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

std::string lowered(std::string_view name) {
  std::string s(name);
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

FunctionAllowList::FunctionAllowList(std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) names_.push_back(lowered(n));
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

bool FunctionAllowList::allows(std::string_view name) const {
  return std::binary_search(names_.begin(), names_.end(), lowered(name));
}

int authorizeFunction(const FunctionAllowList &list, int action, const char *name) {
  if (action != SQLITE_FUNCTION) return SQLITE_OK;
  return name && list.allows(name) ? SQLITE_OK : SQLITE_DENY;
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
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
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
  applyLimits(db_);
  Error e;
  if (create && !readOnly)
    e = exec("PRAGMA journal_mode=WAL");
  else
    e = exec("PRAGMA schema_version"); // fails at once on a file that is not a database
  if (!e.ok()) close();
  return e;
}

Error Database::exec(const char *sql) { return dbc::exec(db_, sql); }

Error exec(sqlite3 *db, const char *sql) {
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

Error Statement::prepare(sqlite3 *db, std::string_view sql, size_t *tail) {
  finalize();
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
