// Inner state of the Oracle call layer, shared by its modules.
//
// A session is one logon: its SQLite connection to the database's data file
// (which holds the dictionary too), the autocommit state, the user and the
// dictionary module's view of the session. A cursor is one statement area: the text as SQLite sees
// it, the compiled statement, the values bound by marker number, the defines and the position in
// the result set.
#ifndef ZOR_OCIINT_H
#define ZOR_OCIINT_H

#include "dbcore.h"
#include "numtext.h"
#include "oci7.h"
#include "oradict.h"
#include "oraadmin.h"
#include "oraerror.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ora {

// A statement text as the dialect adapted it for SQLite (its kind, text,
// hidden row id column, select items, command), and beside it why it
// cannot run.
struct Adapted : OraAdapted {
  int error = 0;       // the text cannot run: this Oracle error, reported
  std::string message; // at parse, or at describe or execute when deferred
};
struct Session;
// The one place where statement text is adapted before SQLite sees it
// (dialect, dictionary names, row ids); runs with the session's authority.
Adapted adaptStatement(Session &s, std::string_view text);

// The parts of a row id as the cursor area holds them; its text is
// "bbbbbbbb.rrrr.ffff" (block, row, file in hex).
void rowidSplit(int64_t rowid, uint32_t &block, uint16_t &row, uint16_t &file);

// A value copied at bind time.
struct BoundValue {
  // Date: a DATE, in s as stored (text where a DATE is due, and where text
  // is due the DATE as text).
  enum Type { Null, Int, Real, Text, Blob, Date } type = Null;
  int64_t i = 0;
  double r = 0;
  std::string s;
  void swap(BoundValue &o) noexcept {
    std::swap(type, o.type);
    std::swap(i, o.i);
    std::swap(r, o.r);
    s.swap(o.s);
  }
};
// Converts the caller's bound buffer into a value; 0 or an Oracle error.
int bindConvert(const uint8_t *buf, int len, int ftype, const int16_t *ind, BoundValue &out);

struct Define;
// Stores value v (a column of the current row, or of a copy of a row the
// statement has already left) into row r of the define; returns 0, or the
// Oracle error number that fails the row. cut is set when a value was cut
// with an indicator present (a warning). The connection runs without a
// mutex, so a column's value object is read directly.
using DefineStoreFn = int (*)(sqlite3_value *v, const Define &d, int r, bool &cut);

struct Define {
  uint8_t *buf = nullptr;
  int size = 0;
  int ftype = 0;
  int16_t *ind = nullptr;
  uint16_t *rlen = nullptr;
  uint16_t *rcode = nullptr;
  int scaleHint = 0; // the column's declared scale, for number texts
  // A BLOB in the exact stored form of a NUMBER reads as that number (a
  // column of any type but RAW and LONG RAW: a NUMBER, or an expression).
  bool numbers = false;
  DefineStoreFn store = nullptr; // defineStoreFor(ftype, size), set by the fetch
};
bool defineTypeValid(int ftype, int size);

// The store of every external type and size (a DefineStoreFn).
int defineStore(sqlite3_value *v, const Define &d, int r, bool &cut);
// The store for defines of this type and size: it writes what defineStore
// writes, with the checks of that type and size chosen once, not per value.
DefineStoreFn defineStoreFor(int ftype, int size);
// The store of a DATE column into a character define: the DATE as Oracle
// writes it where text is due (OraDateText); other values as defineStore.
int storeDateText(sqlite3_value *v, const Define &d, int r, bool &cut);
// Text form of a number as the call layer writes it into a buffer with
// room: with the zero before a fraction's point (see numtext.h).
// scaleHint: the column's declared scale when known (else 0).
inline size_t numberText(double v, char *out, size_t cap, int scaleHint = 0) {
  return numberText(v, out, cap, NumberForm{.leadingZero = true, .scaleHint = scaleHint});
}

// The functions SQL from a client may call on a session's connection.
extern const dbc::FunctionAllowList OracleFunctions;

struct Session;
// What a statement of this kind (and text) was doing, for the error mapping.
SqlContext sqlContextOf(OraKind kind, std::string_view sql);
// Maps e, remembers its detail on s and returns the Oracle number.
int sessionError(Session &s, const dbc::Error &e, SqlContext context);
// Remembers the SQLite message behind the session's last error.
void noteDetail(Session &s, int code, const std::string &detail);
// Oracle's message text for an error number ("ORA-nnnnn: ..."), no line
// end; when code is the last error of s, with the detail behind it.
std::string errorText(const Session *s, int code);

struct Column {
  std::string name;
  OraColumnDesc type;
  int16_t nullok = 1;
};

// What a cached statement keeps beside its compiled form: the text as
// adapted, the marker of each parameter and the described columns.
struct CachedText {
  Adapted text;
  std::vector<int> markerOfParam;
  std::vector<Column> cols;
};

struct Session {
  dbc::Database db;
  uint32_t id = 0;
  bool autoCommit = false;
  bool internal = false;     // the layer's own statements pass the authorizer
  std::string droppingTable; // the table a DROP TABLE being compiled drops
  bool altering = false;     // an ALTER TABLE is being compiled
  std::string user;
  OraSession ora;         // the dictionary's view of the session
  int lastCode = 0;       // the last error of a call on this session
  std::string lastDetail; // and the SQLite message behind it
  // Queries and DML by their text as given; emptied by DDL and when
  // another connection commits (its DDL or grants may change what a text
  // means), which data_version tells.
  dbc::StatementCache<CachedText> statements;
  // INSERTs of literals by their form (keptinsert.h), emptied with the
  // texts; forms whose adapted texts differed, until then.
  dbc::StatementCache<CachedText> forms;
  std::vector<std::string> refusedForms;
  dbc::Statement number;      // reads a number literal as SQLite does
  dbc::Statement dataVersion; // PRAGMA data_version
  int64_t seenDataVersion = -1;
};

struct Cursor {
  std::shared_ptr<Session> session;
  uint32_t id = 0;
  bool parsed = false;    // a text was given
  bool prepared = false;  // and compiled
  bool checkOnly = false; // compile only, never run
  Adapted text;
  dbc::Statement stmt;
  std::string cacheKey;           // the text as given, when stmt may be cached
  std::string formKey;            // or its form, when stmt is a kept INSERT's
  size_t literals = 0;            // markers 1..literals are the form's literals
  uint64_t cacheGeneration = 0;   // the session cache's generation at parse
  uint64_t grantsGeneration = 0;  // and when the text's grants were last seen standing
  std::vector<int> markerOfParam; // SQLite parameter index - 1 -> marker number
  std::vector<Column> cols;
  std::vector<Define> defines;
  std::vector<std::optional<BoundValue>> binds; // by marker number
  BoundValue bindSpare;                         // room for the next bind's conversion
  bool ddlDone = false;
  bool open = false; // a result set is open
  bool atEnd = false;
  bool onRow = false;     // the statement stands on the last row fetched
  bool lockTaken = false; // SELECT ... FOR UPDATE took the write lock (see releaseLock)
  std::vector<sqlite3_value *> rowCopy; // the last row, kept when a value was cut
  uint32_t rowsFetched = 0;
  bool retired = false; // a new logon replaced its session: only oclose works
  ~Cursor() { dropRowCopy(); }
  void dropRowCopy() {
    for (sqlite3_value *v : rowCopy) sqlite3_value_free(v);
    rowCopy.clear();
  }
};

// Live sessions and cursors, reached through the private bytes of an area.
std::shared_ptr<Session> sessionFor(const OraCda *area);
Cursor *cursorFor(const OraCda *area);
// Cursors one session may hold open at once: each holds a compiled
// statement and its buffers, so a client cannot grow the process without
// end (ORA-01000 past it).
constexpr size_t MaxOpenCursors = 2000;
// The cursors open on session s.
size_t cursorsOf(const Session &s);
void attachSession(OraCda *area, std::shared_ptr<Session> s);
void attachCursor(OraCda *area, std::unique_ptr<Cursor> c);
void dropCursor(OraCda *area);
// Ends the session of area: its cursors go first, then the connection.
void dropSession(OraCda *area);
// Ends the session of area for a new logon on it: its result sets end and
// its cursors are retired, to be closed by their owners.
void retireSession(OraCda *area);

// Every call starts by clearing the area's return code and warning flags.
inline void beginCall(OraCda *area) {
  area->rc = 0;
  area->wrn = 0;
}
// Records code in the area and returns it as the call's result.
inline int fail(OraCda *area, int code) {
  area->rc = static_cast<uint16_t>(code);
  return code;
}

// Transactions. A statement that writes runs inside a transaction that
// beginWrite opens when none is open; with autocommit on, endWrite commits
// it at once. Queries never open one, so each sees the latest commits.
int beginWrite(Session &s);
int endWrite(Session &s);
int commitSession(Session &s);
int rollbackSession(Session &s);
// Runs one of the layer's own statements past the authorizer.
dbc::Error internalExec(Session &s, const char *sql);

// Dictionary hooks.
// Creates the dictionary in a new data file.
dbc::Error dictCreateBase(dbc::Database &data);
// Makes the dictionary know user (no password: logins live in the login file).
dbc::Error dictAddUser(dbc::Database &data, std::string_view user);
// Brings the layer's own objects in line after a DDL statement ran in the
// session's open transaction: constraint triggers that enforce declared
// lengths and precisions (and, later, the dictionary rows).
dbc::Error dictAfterDdl(Session &s, const Adapted &statement);
// At logon (and before a link's database is first read): brings a data
// file made by an earlier layer up to what this one keeps (stored CHAR
// values padded, NUMBER values in their column's form), once per file, in
// a transaction of its own. Requires no transaction open on db and the
// dictionary's functions registered on it.
dbc::Error dictUpgrade(dbc::Database &db);

} // namespace ora

#endif
