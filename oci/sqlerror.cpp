// The one mapping from a SQLite failure to an Oracle error number, for the
// call layer and the dictionary alike. Where Oracle's number depends on
// what the failing statement was doing, the caller says so in a SqlContext.
#include "oraerror.h"

#include <cstdio>
#include <cstdlib>

namespace ora {

namespace {

// Failures at compile time, by SQLite's message.
const dbc::ErrorRule CompileRules[] = {
    {SQLITE_ERROR, "no such table", ErrNoTable},
    {SQLITE_ERROR, "no such view", ErrNoTable},
    {SQLITE_ERROR, "no such column", ErrInvalidColumn},
    {SQLITE_ERROR, "no such function", ErrInvalidColumn},
    {SQLITE_ERROR, "no such index", ErrNoIndex},
    {SQLITE_ERROR, "already exists", ErrNameUsed},
    {SQLITE_ERROR, "duplicate column name", ErrDuplicateColumn},
    {SQLITE_ERROR, "wrong number of arguments", ErrArgCount},
    {SQLITE_ERROR, "ambiguous column name", ErrAmbiguous},
    {SQLITE_ERROR, "misuse of aggregate", ErrGroupFunction},
    {SQLITE_ERROR, "unrecognized token", ErrInvalidChar},
    {SQLITE_ERROR, "syntax error", ErrInvalidSql},
    {SQLITE_ERROR, "incomplete input", ErrInvalidSql},
    {SQLITE_ERROR, "too many attached databases", ErrTooManyLinks},
    {SQLITE_ERROR, "integer overflow", ErrNumericOverflow},
    {SQLITE_ERROR, "cannot modify", ErrViewDml},
    {SQLITE_ERROR, "sub-select returns", ErrTooManyValues},
    {SQLITE_ERROR, "row value misused", ErrTooManyValues},
    {SQLITE_ERROR, "ORDER BY term", ErrOrderByItem},
    {SQLITE_ERROR, "GROUP BY term", ErrNotGroupBy},
    {SQLITE_ERROR, "GROUP BY clause is required", ErrNotGroupBy},
    {SQLITE_ERROR, "aggregate functions are not allowed", ErrGroupFunction},
    {SQLITE_ERROR, "DISTINCT aggregates must have exactly one argument", ErrArgCount},
    {SQLITE_ERROR, "too many arguments on function", ErrTooManyArgs},
    {SQLITE_ERROR, "circular reference", ErrCircularView},
    {SQLITE_ERROR, "too many columns", ErrTooManyColumns},
    // A function the layer does not offer answers as one that does not
    // exist.
    {SQLITE_ERROR, "not authorized to use function", ErrInvalidColumn},
    {SQLITE_AUTH, nullptr, ErrPrivileges},
    {SQLITE_ERROR, "not authorized", ErrPrivileges},
};

// Failures at run time, by SQLite's result code.
const dbc::ErrorRule RunRules[] = {
    {SQLITE_CONSTRAINT_UNIQUE, nullptr, ErrUnique},
    {SQLITE_CONSTRAINT_PRIMARYKEY, nullptr, ErrUnique},
    {SQLITE_CONSTRAINT_CHECK, nullptr, ErrCheck},
    {SQLITE_BUSY, nullptr, ErrBusy},
    {SQLITE_LOCKED, nullptr, ErrBusy},
    {SQLITE_READONLY, nullptr, ErrPrivileges},
    {SQLITE_AUTH, nullptr, ErrPrivileges},
    {SQLITE_PERM, nullptr, ErrPrivileges},
    {SQLITE_FULL, nullptr, ErrCannotExtend},
    {SQLITE_IOERR, nullptr, ErrIoWrite},
    {SQLITE_CORRUPT, nullptr, ErrCorrupt},
    {SQLITE_NOTADB, nullptr, ErrCorrupt},
    {SQLITE_NOMEM, nullptr, ErrNoMemory},
    {SQLITE_TOOBIG, nullptr, ErrTooLong},
    {SQLITE_INTERRUPT, nullptr, ErrCancelled},
    {SQLITE_RANGE, nullptr, ErrBadVariable},
    {SQLITE_MISMATCH, nullptr, ErrInconsistentTypes},
    {SQLITE_CANTOPEN, nullptr, ErrNotAvailable},
    // A query whose rows a rollback took away.
    {SQLITE_ABORT, nullptr, ErrFetchSequence},
    {SQLITE_SCHEMA, nullptr, ErrNoStatement},
    {SQLITE_MISUSE, nullptr, ErrNoStatement},
    {SQLITE_CONSTRAINT, nullptr, ErrCheck},
};

} // namespace

int errorFromSqlite(const dbc::Error &e, SqlContext context) {
  const std::string &m = e.message;
  // Checks raised by the layer's triggers and functions carry their
  // Oracle number.
  size_t at = m.find("ORA-");
  if (at != std::string::npos && std::atoi(m.c_str() + at + 4) > 0)
    return std::atoi(m.c_str() + at + 4);
  if (e.code == SQLITE_CONSTRAINT_NOTNULL)
    return context.action == SqlAction::Update ? ErrCannotUpdateNull : ErrCannotInsertNull;
  if (e.code == SQLITE_CONSTRAINT_FOREIGNKEY)
    return context.action == SqlAction::Delete ? ErrChildFound : ErrParentMissing;
  if ((e.code & 0xff) == SQLITE_ERROR) {
    // "table t has 2 columns but 3 values were supplied", "3 values for 2 columns"
    long a = 0, b = 0;
    if (std::sscanf(m.c_str(), "table %*s has %ld columns but %ld values", &a, &b) == 2 ||
        std::sscanf(m.c_str(), "%ld values for %ld columns", &b, &a) == 2)
      return b > a ? ErrTooManyValues : ErrNotEnoughValues;
    if (context.action == SqlAction::AlterTable &&
        m.find("duplicate column name") != std::string::npos)
      return ErrColumnExists;
    if (m.find("SELECTs to the left and right") != std::string::npos) return ErrNotEnoughValues;
  }
  int n = dbc::mapError(CompileRules, std::size(CompileRules), e, 0);
  if (n == 0)
    // What the layer cannot compile or run is refused in Oracle's words: no
    // failure of a client's statement reads as Oracle's own fault.
    n = dbc::mapError(RunRules, std::size(RunRules), e,
                      context.recursive                 ? ErrRecursive
                      : (e.code & 0xff) == SQLITE_ERROR ? ErrInvalidSql
                                                        : ErrIoWrite);
  return n;
}

std::string errorWithDetail(int code, const std::string &detail) {
  std::string t = errorMessage(code);
  // A PL/SQL compilation error's message goes on with the PLS- lines that
  // say what failed.
  if (code == ErrPlsql && detail.rfind(t + "\n", 0) == 0) return detail;
  // A message that names what it is about (a savepoint, a file) is written
  // whole where that is known; a file that cannot be used is named, with
  // the system's reason.
  if ((code == ErrNoSavepoint || code == ErrFileOpen) && detail.rfind(t.substr(0, 11), 0) == 0)
    return detail;
  if (code == ErrFileOpen && !detail.empty()) return t + "\n" + detail;
  // A constraint's name stands where Oracle writes it.
  const bool named =
      code == ErrUnique || code == ErrCheck || code == ErrParentMissing || code == ErrChildFound;
  const size_t at = t.find("constraint violated");
  if (named && !detail.empty() && detail.rfind("ORA-", 0) != 0 && at != std::string::npos)
    t.insert(at + std::string_view("constraint").size(), " (" + detail + ")");
  return t;
}

} // namespace ora

namespace ora {

int dictionaryError(const dbc::Error &e, std::string *message) {
  SqlContext context;
  context.recursive = true;
  int code = errorFromSqlite(e, context);
  if (message) *message = e.message.rfind("ORA-", 0) == 0 ? e.message : errorMessage(code);
  return code;
}

} // namespace ora

int OraErrorFromSqlite(sqlite3 *db, int rc, std::string *message) {
  dbc::Error e = dbc::lastError(db);
  // A connection whose last error is another than rc's keeps rc.
  if ((e.code & 0xff) != (rc & 0xff) && rc != SQLITE_OK) e.code = rc;
  return ora::dictionaryError(e, message);
}
