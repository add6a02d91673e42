// Database core shared by the replaced client layers.
//
// Each client layer (Oracle calls, and later the Sybase and Informix
// libraries) keeps its data in SQLite files below a data directory and
// reaches them only through this module: opening a database by name,
// checking logins against salted password hashes, running prepared
// statements, reading typed column values, parsing declared column types
// and turning SQLite failures into the layer's own error numbers.
//
// Contracts:
// - Every database is opened in WAL mode with a wait for locks (waitForLocks),
//   so that many agent processes can share one file; opening never creates a
//   file unless the caller asks for it.
// - The layers' transactions follow one rule (beginWrite): reads before a
//   transaction's first write see the latest committed data, and the first
//   write waits for the database's write lock, after which the transaction
//   is its writer until it ends.
// - Passwords are kept only as crypt(3) hashes with a random salt; they are
//   never stored, traced or logged in the clear.
// - Names from outside reach SQL only as bound parameters.
// - Every connection carries the run-time limits below, and cannot load
//   extensions or register FTS3 tokenizers; SQL from outside calls only
//   the functions its layer allows (see FunctionAllowList).
#ifndef ZOR_DBCORE_H
#define ZOR_DBCORE_H

#include "asciicase.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <list>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dbc {

// Milliseconds a statement waits for another process's lock.
constexpr int BusyTimeoutMs = 10000;
// Longest sleep between two tries for a lock: the interrupt check is asked
// between them, so that a cancel or the session's end stops the wait.
constexpr int BusyStepMs = 20;
// The bytes of each database file read through a memory map (the rest, if
// any, is read by calls).
constexpr long long MmapBytes = 1LL << 30;

// Limits of every connection. A statement that passes one fails (SQLITE_TOOBIG
// or SQLITE_NOMEM) and the connection goes on.
// Bytes of one text or blob value, and of one stored row: room for the long
// values the agents move in pieces.
constexpr int MaxValueLength = 64 * 1024 * 1024;
// Bytes of one statement text as SQLite compiles it (after any rewriting).
constexpr int MaxSqlLength = 1024 * 1024;
// Bytes SQLite may hold at once in one process, over all its connections;
// set by the first open of the process.
constexpr int64_t HeapLimit = 512LL * 1024 * 1024;

// A function a layer registers on its connections. A layer keeps its
// functions in tables of these: registering a table and allowing its names
// to client SQL (FunctionAllowList) both read the same rows.
using SqlFunctionBody = void (*)(sqlite3_context *, int, sqlite3_value **);
struct SqlFunction {
  // Who calls it: client SQL (Client); client SQL and the schema's views,
  // triggers and defaults (Schema: registered SQLITE_INNOCUOUS); only the
  // layer's own triggers (Layer: innocuous, never in the allow-list).
  enum Reach { Client, Schema, Layer };
  const char *name;
  int nargs; // -1: any number
  SqlFunctionBody fn;
  bool deterministic;
  Reach reach = Client;
};
using SqlFunctions = std::span<const SqlFunction>;

// Registers every function of fns on db (UTF-8), each with data as its
// user data: SQLITE_OK or the first failure.
int registerFunctions(sqlite3 *db, SqlFunctions fns, void *data);

// The state of an aggregate function's call: made (a T of its own, on the
// heap) at its first step when make, else null until then. The call owns
// it: its final step deletes it.
template <class T> T *aggregateState(sqlite3_context *ctx, bool make) {
  auto **slot =
      static_cast<T **>(sqlite3_aggregate_context(ctx, make ? static_cast<int>(sizeof(T *)) : 0));
  if (!slot) return nullptr;
  if (!*slot && make) *slot = new (std::nothrow) T;
  return *slot;
}

// The functions that SQL from outside may call on a layer's connections:
// the layer's own registered functions (those of its tables that are not
// Layer) and the SQLite functions its dialect names alike or produces.
// Names match case-blind. Anything else (extension loading, FTS
// tokenizers, SQLite's introspection, random blobs, file access) stays out
// of the list, so a layer cannot allow it by accident.
class FunctionAllowList {
public:
  FunctionAllowList(std::initializer_list<std::string_view> names);
  FunctionAllowList(std::initializer_list<SqlFunctions> registered,
                    std::initializer_list<std::string_view> sqliteNames);
  bool allows(std::string_view name) const;
  size_t size() const { return names_.size(); }

private:
  void add(std::string_view name);
  void seal();
  std::vector<std::string> names_; // lower case, sorted, unique
};

// The function check of a layer's authorizer, for statements from outside:
// SQLITE_DENY for a function call (action SQLITE_FUNCTION, name its fourth
// argument) that list does not allow, SQLITE_OK for every other action. The
// denial fails the compile with SQLITE_AUTH and a message beginning
// "not authorized to use function". Never answer SQLITE_IGNORE for a
// function: SQLite would turn the call into NULL.
int authorizeFunction(const FunctionAllowList &list, int action, const char *name);

// Interruption of running statements from outside the caller's flow (the
// processes are single-threaded). A program may register one check for the
// whole process: every connection calls it while a statement runs, at most
// every InterruptPollMs, and a result other than NoInterrupt ends that
// statement with SQLITE_INTERRUPT, which each layer reports as its DBMS's
// cancel error. The check must be cheap and must not run SQL.
constexpr int InterruptPollMs = 100;
enum Interrupt {
  NoInterrupt = 0,
  CancelInterrupt = 1, // the client cancelled the running statement
  EndInterrupt = 2,    // the session is ending (its client or keeper has gone)
};
using InterruptCheck = int (*)();
// Registers check (null: none); returns the one it replaces.
InterruptCheck setInterruptCheck(InterruptCheck check);

// The read check of a layer's authorizer, for statements from outside
// compiled with Statement::prepare; the layer passes it the actions
// SQLITE_SELECT and SQLITE_READ (table and column: the authorizer's third
// and fourth arguments, view its sixth). SQLITE_DENY for a read of SQLite's
// table-valued functions (json_each, json_tree, dbstat, the pragma_ tables,
// ...) and, within a query, of SQLite's own tables (every "sqlite_" name,
// sqlite_master among them), unless a view or trigger of the schema reads
// them; SQLITE_OK for everything else (SQLite's own statements of a CREATE
// or DROP read the schema table). A layer skips it while SQLite compiles
// its own statements of an ALTER TABLE.
int authorizeRead(int action, const char *table, const char *column, const char *view);

// What SQLite's own statements of an ALTER TABLE need while it compiles:
// they read and rewrite the schema table and call printf, substr, length,
// LIKE, GLOB and SQLite's internal rename and drop functions. True for those reads and
// calls (actions SQLITE_SELECT, SQLITE_READ, and SQLITE_FUNCTION of one of
// those names); a layer's authorizer answers SQLITE_OK for them, before its
// own read and function checks, from the moment it allowed the ALTER TABLE
// until that statement is compiled.
bool alterTableNeeds(int action, const char *name);

// Outcome of a SQLite call: the extended result code and its message.
struct Error {
  int code = SQLITE_OK;
  std::string message;
  bool ok() const { return code == SQLITE_OK; }
};

// Space: each database file, and each connection's temporary tables (the
// temp schema), grow to a bound at most; a statement that would pass it
// fails with SQLITE_FULL and is rolled back. The bounds, in megabytes, are
// read from the environment when a connection opens or attaches:
// ZOR_DB_MAX_MB for a database file, ZOR_TEMP_MAX_MB for the temporary
// tables; the defaults below when unset or not a positive number.
constexpr int64_t DatabaseMaxMb = 16384;
constexpr int64_t TempMaxMb = 2048;
// Applies the bound of schema ("temp": the temporary tables' one) to db.
// A file already larger keeps its size and cannot grow.  The temporary
// tables' bound also becomes the process's bound of temporary files.
Error limitSpace(sqlite3 *db, const std::string &schema);

// Temporary files: SQLite's own (the temporary tables' file and its
// journal, statement journals, sorter runs, materialised views and
// sub-queries) of every connection Database opens count together, for the
// process (one session), against the temporary-space bound: a write that
// would take them past it fails with SQLITE_FULL, so that the statement
// fails and is rolled back as at the temporary tables' bound, and its
// files go with it (tempfiles.cpp).
//
// The name of the VFS that counts them (registered at the first call),
// null when SQLite has no VFS to build it on.
const char *tempCountingVfs();
// Sets the bound in bytes (limitSpace sets it from ZOR_TEMP_MAX_MB).
void setTempFileBound(int64_t bytes);
// The bytes the open temporary files hold now.
int64_t tempFileBytes();

// An open SQLite connection; closed when the object goes.
class Database {
public:
  Database() = default;
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;
  Database(Database &&other) noexcept;
  Database &operator=(Database &&other) noexcept;

  // Opens the file at path. With create false a missing file fails with
  // SQLITE_CANTOPEN and nothing is made. Sets WAL mode (when creating),
  // the busy timeout, defensive mode, no trusted schema, the limits above,
  // and switches off extension loading and FTS3 tokenizer registration.
  Error open(const std::string &path, bool create, bool readOnly = false);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3 *handle() const { return db_; }

  // Runs one or more statements without results.
  Error exec(const char *sql);
  // The last error of this connection.
  Error lastError() const;
  bool inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

private:
  sqlite3 *db_ = nullptr;
};

// The functions that the DEFAULT clauses of sql (a statement from outside,
// as SQLite will compile it) call. SQLite evaluates a DEFAULT later without
// asking the authorizer, so a CREATE TABLE or ALTER TABLE whose DEFAULT
// calls a function list does not allow is refused before it compiles:
// SQLITE_AUTH with "not authorized to use function NAME", as the
// authorizer's refusal reads. quotedStrings: a double-quoted token is a
// string (Transact-SQL), not a name.
Error checkDefaults(std::string_view sql, const FunctionAllowList &list,
                    bool quotedStrings = false);

// Runs one or more statements without results on a connection the caller
// holds (a layer handed a bare handle).
Error exec(sqlite3 *db, const char *sql);
// The last error of a connection.
Error lastError(sqlite3 *db);

// Makes db wait for other connections' locks: up to BusyTimeoutMs, in steps
// of at most BusyStepMs, asking the interrupt check at the wait's start and
// after every step. A wait that the check ends fails its statement, and the
// connection's errors read SQLITE_INTERRUPT ("interrupted"), as a statement
// the check stopped. Database::open does this for every connection.
void waitForLocks(sqlite3 *db);

// Opens db's write transaction (BEGIN IMMEDIATE, waiting for the lock as
// above) unless a transaction is open. A client's transaction runs its
// reads before its first write without a transaction of SQLite's: they see
// the latest committed data, and no read leaves a snapshot that the write
// would have to upgrade (an upgrade never waits: it fails at once when
// another connection holds the lock or has committed since).
Error beginWrite(sqlite3 *db);
// True while beginWrite runs its BEGIN: an authorizer that refuses the
// transaction statements of client SQL lets this one through.
bool beginningWrite();
// Marks whether db's client has a transaction open: set when it begins
// (BEGIN TRAN, BEGIN WORK, a manual-commit mode), cleared when it ends,
// after its COMMIT or ROLLBACK. While it is open and SQLite has none, its
// reads run without one; the first statement that writes (stepped through
// Statement, or run by exec) opens SQLite's transaction right before it
// runs, and takes the write locks of the databases it writes, waiting for
// them; a savepoint opened through this module first takes the write lock
// (beginWrite). A failure to open the transaction is that statement's.
void clientTransaction(sqlite3 *db, bool open);
bool inClientTransaction(sqlite3 *db);

// name as an SQL identifier in double quotes, inner quotes doubled.
std::string quoteIdentifier(std::string_view name);
// text as an SQL string literal in single quotes, inner quotes doubled: no
// text can end the literal early, whatever it holds.
std::string quoteLiteral(std::string_view text);
// The SQL terms (at least one) joined by the operator op (" AND ", " + ")
// as a balanced tree of parenthesised pairs: evaluated from the first
// term on, and within SQLite's depth of expressions however many there
// are (a left-deep chain of a wide table's columns is not).
std::string joinBalanced(const std::vector<std::string> &terms, std::string_view op);

// The case-sensitive LIKE of the dialects: '%' matches any run, '_' one
// unit; the escape character before a character takes it literally, and
// is an ordinary pattern character at the end of the pattern.
struct LikeOptions {
  int escape = -1;         // the escape character (0-255), or -1 for none
  bool sets = false;       // '[abc]', '[a-z]' and '[^...]' match one byte of a set
  bool characters = false; // a unit is one UTF-8 character, else one byte
};
bool likeMatch(std::string_view pattern, std::string_view value, const LikeOptions &opt);

// One step of a named savepoint, for a layer whose savepoint outlives one
// call (a client's SAVE TRANSACTION, a scope its authorizer must see as the
// layer's own). The name is quoted here; the caller checks it is a name.
enum class SavepointStep { Open, RollBackTo, Release };
Error savepoint(sqlite3 *db, SavepointStep step, std::string_view name);

// A savepoint on db: opened by the constructor; when the object goes, what
// was done since is rolled back unless keep() was called, and the savepoint
// is released either way. Savepoints nest.
class Savepoint {
public:
  explicit Savepoint(sqlite3 *db);
  ~Savepoint();
  Savepoint(const Savepoint &) = delete;
  Savepoint &operator=(const Savepoint &) = delete;
  // Whether the savepoint could be opened, and why not.
  bool ok() const { return error_.ok(); }
  const Error &error() const { return error_; }
  void keep() { keep_ = true; }

private:
  sqlite3 *db_;
  Error error_;
  bool keep_ = false;
};

namespace detail {
// The connection whose last lock wait the interrupt check ended, until its
// next statement starts.
extern sqlite3 *WaitInterrupted;
// Connections marked by clientTransaction.
extern int ClientTransactions;
// Before st's first step on a marked connection: beginWrite when st
// writes. SQLITE_OK or the failure.
int beforeFirstStep(sqlite3_stmt *st);
} // namespace detail

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// A prepared statement; finalized when the object goes.
class Statement {
public:
  Statement() = default;
  // Prepares sql on db; a failure leaves the statement unprepared, and
  // then every step fails with SQLITE_MISUSE.
  Statement(sqlite3 *db, std::string_view sql) { prepare(db, sql); }
  ~Statement() { finalize(); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  Statement(Statement &&other) noexcept : st_(other.st_) { other.st_ = nullptr; }
  Statement &operator=(Statement &&other) noexcept;

  // Compiles the first statement of sql (SQLITE_TOOBIG beyond
  // MaxSqlLength). tail receives the offset of the
  // text after it (when not null).
  Error prepare(sqlite3 *db, std::string_view sql, size_t *tail = nullptr);
  void finalize();
  bool isPrepared() const { return st_ != nullptr; }
  sqlite3_stmt *handle() const { return st_; }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    detail::WaitInterrupted = nullptr;
    if (detail::ClientTransactions > 0 && !sqlite3_stmt_busy(st_))
      if (int rc = detail::beforeFirstStep(st_)) return rc;
    return sqlite3_step(st_);
  }
  // Steps once: true while there is a row.
  bool next() { return step() == SQLITE_ROW; }
  // Runs the statement once (its first row, if any, is not read) and
  // resets it for the next run with new bindings: SQLITE_OK or the error.
  int run() {
    int rc = step();
    sqlite3_reset(st_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }
  void reset() { sqlite3_reset(st_); }
  void clearBindings() { sqlite3_clear_bindings(st_); }

  // SQLITE_OK, or the reason the value was not bound (SQLITE_TOOBIG beyond
  // MaxValueLength, SQLITE_NOMEM); the parameter is then NULL.
  int bindNull(int i) { return sqlite3_bind_null(st_, i); }
  int bindInt(int i, int64_t v) { return sqlite3_bind_int64(st_, i, v); }
  int bindReal(int i, double v) { return sqlite3_bind_double(st_, i, v); }
  int bindText(int i, std::string_view v) {
    return v.size() > static_cast<size_t>(MaxValueLength)
               ? SQLITE_TOOBIG
               : sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  int bindBlob(int i, std::string_view v) {
    return v.size() > static_cast<size_t>(MaxValueLength)
               ? SQLITE_TOOBIG
               : sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }

  // Binds values to parameters 1, 2, ... in order: integers, texts
  // (std::string, std::string_view, const char *), nullptr for NULL,
  // std::optional of either (empty for NULL). SQLITE_OK or the first
  // failure.
  template <typename... Values> int bindAll(const Values &...values) {
    int i = 0, rc = SQLITE_OK;
    ((rc = rc != SQLITE_OK ? rc : bindValue(++i, values)), ...);
    return rc;
  }
  template <typename T> int bindValue(int i, const T &v) {
    if constexpr (std::is_same_v<T, std::nullptr_t>)
      return bindNull(i);
    else if constexpr (std::is_same_v<T, bool>)
      return bindInt(i, v ? 1 : 0);
    else if constexpr (std::is_integral_v<T>)
      return bindInt(i, static_cast<int64_t>(v));
    else if constexpr (IsOptional<T>::value)
      return v ? bindValue(i, *v) : bindNull(i);
    else
      return bindText(i, std::string_view(v));
  }

  int columnCount() const { return sqlite3_column_count(st_); }
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int type(int i) const { return sqlite3_column_type(st_, i); }
  int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
  double real(int i) const { return sqlite3_column_double(st_, i); }
  std::string_view text(int i) const {
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st_, i));
    return p ? std::string_view(p, sqlite3_column_bytes(st_, i)) : std::string_view();
  }
  std::string_view blob(int i) const {
    const void *p = sqlite3_column_blob(st_, i);
    return p ? std::string_view(static_cast<const char *>(p), sqlite3_column_bytes(st_, i))
             : std::string_view();
  }
  // Declared type of a result column that is a plain column reference,
  // empty otherwise.
  std::string_view declType(int i) const {
    const char *p = sqlite3_column_decltype(st_, i);
    return p ? std::string_view(p) : std::string_view();
  }

private:
  sqlite3_stmt *st_ = nullptr;
};

// Compiled statements of one connection kept for reuse, by the text they
// were made from, so that a repeated text is neither translated nor
// compiled again. At most capacity are kept; past it the least recently
// used goes. A user takes its statement out (take) and gives it back when
// done (put), so a statement is never handed to two users at once; it is
// reset and its bindings cleared on the way back. Info is what the owner
// keeps beside the statement (its translation, its description).
//
// clear() empties the cache when what the texts were translated against
// changes (the schema, the dictionary); a statement taken out before a
// clear is not kept when given back, so its user passes the generation it
// took it in.
// SQLite's reading of a number literal's text, as its parser reads it (so
// that the value bound for the literal is stored as the literal would be),
// through reader: a statement the caller keeps, prepared on db at its first
// use. False when the value cannot be had.
bool readLiteralReal(Statement &reader, sqlite3 *db, std::string_view text, double &out);

template <typename Info> class StatementCache {
public:
  struct Entry {
    Statement stmt;
    Info info;
  };
  explicit StatementCache(size_t capacity = 32) : capacity_(capacity) {}

  // The entry kept for key, out of the cache; nullopt when none is kept.
  std::optional<Entry> take(std::string_view key) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if (it->key != key) continue;
      std::optional<Entry> e(std::move(it->entry));
      // (The node and its key wait for the next put: a statement taken
      // and put back costs no allocation.)
      spare_.splice(spare_.begin(), slots_, it);
      if (spare_.size() > 1) spare_.pop_back();
      return e;
    }
    return std::nullopt;
  }
  // Keeps stmt for key as the most recently used, in place of another
  // kept for the same key; dropped when the cache was cleared since
  // generation (the value of generation() when the statement was made or
  // taken).
  void put(std::string_view key, Statement stmt, Info info, uint64_t generation) {
    if (generation != generation_ || !stmt.isPrepared() || capacity_ == 0) return;
    stmt.reset();
    stmt.clearBindings();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->key == key) {
        slots_.erase(it);
        break;
      }
    if (slots_.size() >= capacity_) slots_.pop_back();
    if (spare_.empty()) {
      slots_.push_front(Slot{std::string(key), Entry{std::move(stmt), std::move(info)}});
      return;
    }
    Slot &s = spare_.front();
    s.key.assign(key.data(), key.size());
    s.entry.stmt = std::move(stmt);
    s.entry.info = std::move(info);
    slots_.splice(slots_.begin(), spare_, spare_.begin());
  }
  void clear() {
    slots_.clear();
    spare_.clear();
    generation_++;
  }
  uint64_t generation() const { return generation_; }
  size_t size() const { return slots_.size(); }
  size_t capacity() const { return capacity_; }

private:
  struct Slot {
    std::string key;
    Entry entry;
  };
  std::list<Slot> slots_; // the most recently used first
  std::list<Slot> spare_; // the node of the entry taken last, kept for its put
  size_t capacity_;
  uint64_t generation_ = 0;
};

// An argument of query and exec: an integer or a text. A text is viewed,
// not copied: it lives to the end of the call's full expression.
struct Arg {
  bool isInt;
  int64_t i = 0;
  std::string_view s;
  Arg(int64_t v) : isInt(true), i(v) {}
  Arg(int v) : isInt(true), i(v) {}
  Arg(std::string_view v) : isInt(false), s(v) {}
  Arg(const std::string &v) : isInt(false), s(v) {}
  Arg(const char *v) : isInt(false), s(v) {}
};

// Runs sql on db with args bound to its parameters 1, 2, ... in order and
// calls row(statement) for each row: SQLITE_OK, or the failure (the
// connection's extended code and message).
template <typename Row>
Error query(sqlite3 *db, std::string_view sql, std::initializer_list<Arg> args, Row row) {
  Statement st;
  Error e = st.prepare(db, sql);
  if (!e.ok()) return e;
  int n = 1;
  for (const Arg &a : args) a.isInt ? st.bindInt(n++, a.i) : st.bindText(n++, a.s);
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) row(st);
  if (rc != SQLITE_DONE) return lastError(db);
  return {};
}
// query without reading rows.
inline Error exec(sqlite3 *db, std::string_view sql, std::initializer_list<Arg> args) {
  return query(db, sql, args, [](Statement &) {});
}

// A declared column type such as "NUMBER(10, 2)", "LONG RAW" or "DATE":
// the name upper-cased with single blanks, and up to two integer arguments.
struct DeclType {
  std::string name;
  int nargs = 0;
  long arg1 = 0;
  long arg2 = 0;
};
// Parses text; a text that is not of that shape gives the name only (its
// upper-cased words) and no arguments. An asterisk as the first argument
// ("NUMBER(*, 2)": the largest the type allows) reads as -1.
DeclType parseDeclType(std::string_view text);

// The table and columns (as written) of SQLite's message for a broken
// uniqueness ("UNIQUE constraint failed: t.a, t.b"); false when it names no
// column of a table, or columns of several tables.
bool uniqueFailure(std::string_view message, std::string &table, std::vector<std::string> &columns);

// Accepts a database or user name: 1 to maxLen characters, each an ASCII
// letter, digit or one of extra.
bool validName(std::string_view name, size_t maxLen, std::string_view extra);

// The place of the database called name in a data directory:
// dataDir/name/file. Fails (false) when dataDir is empty or name is not a
// valid name (see validName), so that a name from outside never reaches
// another directory.
bool databaseFile(const std::string &dataDir, std::string_view name, size_t maxLen,
                  std::string_view extra, std::string_view file, std::string &out);

// Error mapping: rules tried in order; a rule matches when its code equals
// the extended code, or its primary code when the rule gives a primary code,
// and its text (when not null) occurs in the message. Returns the first
// matching rule's number, else fallback.
struct ErrorRule {
  int code;
  const char *text;
  int native;
};
int mapError(const ErrorRule *rules, size_t count, const Error &err, int fallback);

// Salted password hashes (crypt(3), a fresh random salt each time).
// Returns an empty string when no hash could be made.
std::string hashPassword(std::string_view password);
// The scheme of the hashes hashPassword makes from now on in this process:
// yescrypt (memory-hard, the default; SHA-512 crypt where the library lacks
// it) or SHA-512 crypt, several times cheaper to check at the same cost,
// for sites that want logins fast. A hash carries its
// scheme and cost, so that every stored hash keeps verifying whatever the
// setting.
enum class HashScheme { Yescrypt, Sha512 };
constexpr HashScheme DefaultHashScheme = HashScheme::Yescrypt;
void setHashScheme(HashScheme scheme);
// The same from a command-line text ("yescrypt" or "sha512"); false,
// changing nothing, otherwise. HashSchemeMistake says why, for a tool's -m
// option.
bool setHashScheme(const char *name);
extern const char *const HashSchemeMistake;
HashScheme hashScheme();
// The cost of the hashes hashPassword makes from now on in this process,
// 1 to 11, each step about doubling the time a check takes: yescrypt's own
// cost, or SHA-512's rounds, 5000 at cost 1; false, the cost unchanged,
// when out of range. The defaults' check costs about ten milliseconds.
constexpr int MinHashCost = 1, MaxHashCost = 11, DefaultHashCost = 1;
bool setHashCost(int cost);
// The same from a command-line text; false, changing nothing, unless it
// is a whole number in range.  HashCostMistake says why, for a tool's
// -c option.
bool setHashCost(const char *text);
extern const char *const HashCostMistake;
int hashCost();
// True when password matches hash; constant time in the hash length.
bool checkPassword(std::string_view password, const std::string &hash);

// The store of logins: a table of names and hashes in its own file, never
// attached to a session's connection, so that no client SQL can read it.
// Creates the table in db (a freshly created file).
Error createLoginStore(Database &db);
// Adds a login; fails with SQLITE_CONSTRAINT when the name exists.
Error addLogin(Database &db, std::string_view name, std::string_view password);
// Gives name this password, adding the login when there is none.
Error setLogin(Database &db, std::string_view name, std::string_view password);
// Removes the login of name (none is no error).
Error removeLogin(Database &db, std::string_view name);
// True when name exists and password matches its hash. A missing name costs
// as much time as a wrong password of the newest login's scheme and cost
// (the setting the store's logins are made with now).
bool verifyLogin(Database &db, std::string_view name, std::string_view password);
// The crypt(3) setting an unknown name's password is hashed with in db: the
// newest login's scheme and cost under a salt that no random one gives.
std::string unknownNameSetting(Database &db);

// The administration tools' password sources beside their environment
// variable. readPasswordFile: the first line of the file at path (its line
// end removed) into out; "" or why it was not taken: a file that group or
// others may read or write is refused, as ssh and libpq refuse theirs.
// wipeArgument: overwrites a command-line argument in place, so that the
// process list stops showing it (a password given on the command line,
// which the tools refuse).
std::string readPasswordFile(const std::string &path, std::string &out);
void wipeArgument(char *arg);
// Why this process cannot use the database folder dir and the files in it:
// "PATH: the system's reason" for the first path in the way (a folder above
// that it cannot pass through, the folder itself, which it must read and
// write, or a file of it that it cannot read and write), or "" when nothing
// is. Hidden entries and other than regular files are not looked at.
std::string accessProblem(const std::string &dir);

// What a tool tells its user of a failure: e's message, except that
// SQLite's own texts ("unable to open database file", "UNIQUE constraint
// failed: ...") become the reason in the tool's words.
std::string reasonOf(const Error &e);

// Logins used on another's behalf (a database link): the password given for
// name of db's store is kept only as a hash of the hash that name's stored
// one would be for that password, made without telling whether it is right.
// A text that no current login matches (a wrong password, an unknown name)
// is still made. Empty when no hash could be made.
std::string delegatedSecret(Database &db, std::string_view name, std::string_view password);
// True when secret stands for name's current hash in db: false once the
// password was wrong, has changed, or the login is gone.
bool verifyDelegated(Database &db, std::string_view name, const std::string &secret);

} // namespace dbc

#endif
