// What the dialect and the system tables know of a session: its
// connection's state, the server's messages they raise and the few calls of
// the session they make. The layer defines those calls (messages.cpp,
// session.cpp) and declares them here, so that no file of dialect/ or
// catalog/ includes a header of the layer's own folder (the build holds
// them to that: ctlib/CMakeLists.txt).
#ifndef ZOR_CTLIB_CONNECTION_H
#define ZOR_CTLIB_CONNECTION_H

#include "ctlib.h"
#include "dbattach.h"
#include "dbcore.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ct {
struct ConExtra;         // dynamic statements, cursors, fetched rows (ctextra.h)
struct Rights;           // what the permission checks know (permissions.cpp)
struct InsertCache;      // INSERT statements kept compiled (insertcache.cpp)
struct KeptStatements;   // client statements kept compiled (kept.cpp)
struct KeptTranslations; // translations kept by their text (dialect/translations.cpp)

// PRAGMA values of a database connection's schemas, each read through a
// statement kept compiled on the connection, so that the stamps of the
// kept translations and statements compile nothing; -1 when a value cannot
// be read (its statement is then compiled afresh next time). The caller
// reads past the authorizer.
class PragmaReads {
public:
  int64_t schemaVersion(sqlite3 *db, std::string_view schema) {
    for (auto &[name, st] : versions_)
      if (name == schema) return read(st, db, name, "schema_version");
    auto &[name, st] = versions_.emplace_back(std::string(schema), dbc::Statement());
    return read(st, db, name, "schema_version");
  }
  // main's data_version.
  int64_t dataVersion(sqlite3 *db) { return read(data_, db, "main", "data_version"); }

private:
  static int64_t read(dbc::Statement &st, sqlite3 *db, const std::string &schema,
                      const char *pragma) {
    if (!st.isPrepared()) st.prepare(db, "PRAGMA " + dbc::quoteIdentifier(schema) + "." + pragma);
    const int64_t v = st.isPrepared() && st.step() == SQLITE_ROW ? st.integer(0) : -1;
    if (v < 0)
      st.finalize();
    else
      st.reset();
    return v;
  }
  std::vector<std::pair<std::string, dbc::Statement>> versions_;
  dbc::Statement data_;
};
} // namespace ct

struct CS_CONNECTION {
  CS_CONTEXT *ctx = nullptr;
  std::string user;
  std::string password;
  bool connected = false;
  bool closed = false;
  std::string server;
  dbc::DatabaseDir dir;
  // One SQLite connection per database entered, its file as the main
  // schema under the database's own name, so that unqualified names
  // resolve in the current database; other databases are attached to it
  // by name when a statement names them.
  struct Base {
    std::string name;
    dbc::Database db;
    ct::PragmaReads pragmas;                            // goes before db closes
    std::shared_ptr<ct::InsertCache> inserts;           // made on first use; goes before db closes
    std::shared_ptr<ct::KeptStatements> kept;           // made on first use; goes before db closes
    std::shared_ptr<ct::KeptTranslations> translations; // likewise
    // By schema: whether an object is stored under its owner's name (the
    // query, compiled once; goes before db closes).
    std::map<std::string, dbc::Statement> ownerStored;
    // The name look-ups of the system tables, kept compiled by their text
    // (tsql::LookupStatements; goes before db closes).
    std::map<std::string, dbc::Statement, std::less<>> lookups;
    // Lower-case names of the money and numeric columns of the database's
    // tables, at schema version exactAt, read by the typing's first look
    // (dialect/kindrules.cpp) by main's schema version.
    std::set<std::string> exactNames;
    int64_t exactAt = -1;
  };
  std::map<std::string, std::unique_ptr<Base>> bases;
  Base *cur = nullptr;
  dbc::Database &db() { return cur->db; }
  std::string current; // the current database
  int dateFormat = CS_OPT_FMTMDY;
  int rowLimit = 0;      // CS_OPT_ROWCOUNT, 0 for none
  int textSize = 32768;  // CS_OPT_TEXTSIZE
  bool internal = false; // the layer's own statements pass the authorizer
  std::set<CS_COMMAND *> commands;
  int tranCount = 0;        // nesting of BEGIN TRANSACTION
  int isolation = 1;        // SET TRANSACTION ISOLATION LEVEL
  CS_INT lastRowCount = 0;  // @@rowcount
  int64_t lastIdentity = 0; // @@identity: the last identity value made
  // The identity column a statement about to run fills: its table (as
  // SQLite names it, lower case) and the next value.
  struct IdentityTarget {
    std::string table;
    int64_t next = 0;
  } identity;
  std::set<std::string> identityInsert; // tables under SET IDENTITY_INSERT ... ON
  bool stringTruncation = false;        // SET STRING_RTRUNCATION ON: 8152 on over-long values
  bool ansiNull = false;                // SET ANSINULL ON: "= NULL" matches nothing
  // What the translation under way read besides its text, the session's
  // settings and the schemas (dialect/translations.h): unkept when its
  // result may not be kept (it read what no stamp covers, or noted state
  // for the statement's run), catalog when it read catalog rows that may
  // change without a schema change.
  struct TranslationReads {
    bool unkept = false;
    bool catalog = false;
  } translationReads;
  // While a batch's or procedure's statement compiles: its variables of
  // type money or smallmoney (lower case), which its rewriting reads as
  // money values.
  std::set<std::string> moneyVariables;
  std::shared_ptr<ct::ConExtra> x; // made on first use
  // Object permissions: what the checks know of each database, the
  // procedure running (its database and owner's uid, for its ownership
  // chain), and a body compiled at CREATE PROCEDURE, which is checked when
  // it runs.
  std::shared_ptr<ct::Rights> rights;
  // What the last server message ends besides its statement (see
  // endsOf in messages.cpp): the batch, and the open transaction with it.
  bool endsBatch = false;
  bool endsTransaction = false;
  int lastError = 0;        // @@error: the number of the last error message, or 0
  bool errorRaised = false; // an error message since the last statement began
  // While a batch's or procedure's statement compiles: its variables'
  // declared types, by lower-case name.
  const std::vector<std::pair<std::string, std::string>> *variableTypes = nullptr;
  std::string chainDatabase;
  int chainOwner = -1;
  bool rightsUnchecked = false;
  ~CS_CONNECTION() { explicit_bzero(password.data(), password.size()); }
};

namespace ct {

// The layer's own statements on con while it lives (they pass the
// authorizer); the mark it found comes back after.
struct InternalScope {
  explicit InternalScope(CS_CONNECTION *c) : con(c), saved(c->internal) { c->internal = true; }
  ~InternalScope() { con->internal = saved; }
  InternalScope(const InternalScope &) = delete;
  InternalScope &operator=(const InternalScope &) = delete;
  CS_CONNECTION *con;
  bool saved;
};

// Server message numbers: the low byte gives the class the agent maps.
// Each number has one severity, in the message table (messages.cpp).
enum ServerMsg {
  ServerSyntax = 102,
  ServerDeclared = 134,   // a variable declared twice
  ServerUndeclared = 137, // a variable never declared
  ServerReservedWord = 156,
  ServerMissingParameter = 201,
  ServerNoColumn = 207,
  ServerNoObject = 208,
  ServerNestingLimit = 217,
  ServerNoPermission = 229,
  ServerStatementPermission = 262, // a CREATE (or a GRANT of one) refused
  ServerForeignKey = 546,          // a row whose parent is not there
  ServerDependentForeignKey = 547, // a parent row that has dependent rows
  ServerNoColumnPermission = 230,
  ServerIntegrity = 233,
  ServerSubqueryRows = 512,       // a single-row sub-query with several rows
  ServerScale = 241,              // a digit after the scale lost in an implicit conversion
  ServerCheck = 548,              // a CHECK constraint refused a row
  ServerImplicitConversion = 257, // a character value where a number is due
  ServerOverflow = 247,
  ServerConversion = 249,
  ServerCursorNotOnRow = 559,
  ServerNoTransaction = 628,
  ServerUnknownDatabase = 911,
  ServerObjectExists = 2714,
  ServerDynamicUnknown = 2762,
  ServerDynamicExists = 2782,
  ServerNoSpace = 1105,
  ServerConstraintNotMade = 1750, // follows the reason a constraint was refused
  ServerNoCandidateKey = 1776,    // a foreign key to columns that are no key
  ServerGeneral = 3621,
  ServerArithOverflow = 3606, // integer, money or numeric arithmetic out of range
  ServerDivideByZero = 3607,
  ServerCannotDrop = 3701,
  ServerNotOwner = 3704,
  ServerUnmatchedEnd = 3902, // COMMIT or ROLLBACK outside a transaction
  ServerLoginFailed = 4002,
  ServerNoSuchUser = 4604,
  ServerPermissionMisfit = 4611,
  ServerContextChange = 5701,
  ServerTextNoRow = 7123,
  ServerTextLength = 7124,
  ServerTextRowGone = 7125,
  ServerLoopLimit = 7220,
  ServerCursorNotForUpdate = 7711,
  ServerCursorOtherTable = 7712,
  ServerTooManyArguments = 8144,
  ServerNotAParameter = 8145,
  ServerTruncation = 8152,
  ServerNotAUser = 10351,
  ServerNoFunction = 14216,
  ServerDuplicateIndexKey = 2601,
  ServerDuplicateKey = 2627,
  ServerNoProcedure = 2812,
  ServerLockWait = 12205, // the busy wait ended without the lock
  // Other texts of the numbers above: the number is the low 16 bits.
  ServerSyntaxAtEnd = ServerSyntax + (1 << 16),
  ServerSyntaxTransactionName = ServerSyntax + (2 << 16),
  ServerSyntaxDboptionUsage = ServerSyntax + (3 << 16),
  ServerSyntaxCursorSelect = ServerSyntax + (4 << 16),
  ServerSyntaxNoStatements = ServerSyntax + (5 << 16),
  ServerSyntaxText = ServerSyntax + (6 << 16), // a parser's own text
  ServerNoPermissionOn = ServerNoPermission + (1 << 16),
  ServerOverflowParameter = ServerOverflow + (1 << 16),
  ServerNoTextDatabase = ServerUnknownDatabase + (1 << 16),
  ServerNoDatabaseForOption = ServerUnknownDatabase + (2 << 16),
  ServerPermissionMisfitColumns = ServerPermissionMisfit + (1 << 16),
  ServerReservedName = ServerObjectExists + (1 << 16),
  ServerUnmatchedRollback = ServerUnmatchedEnd + (1 << 16),
  ServerAborted = ServerGeneral + (1 << 16),
  ServerPermissionsUnread = ServerGeneral + (2 << 16),
  ServerPermissionsUnrecorded = ServerGeneral + (3 << 16),
  ServerTransactionNotBegun = ServerGeneral + (4 << 16),
  ServerSavepointNotMade = ServerGeneral + (5 << 16),
  ServerOptionNotSet = ServerGeneral + (6 << 16),
  ServerSendDataNoDescriptor = ServerGeneral + (7 << 16),
  ServerProcedureDamaged = ServerGeneral + (8 << 16),
  ServerReadOnly = ServerGeneral + (9 << 16),
  ServerFileFailure = ServerGeneral + (10 << 16),
  ServerCannotRun = ServerGeneral + (11 << 16),
  ServerWrongArguments = ServerNoFunction + (1 << 16),
  ServerIntegrityOther = ServerIntegrity + (1 << 16),
  ServerForeignKeyUnnamed = ServerForeignKey + (1 << 16),
};
// Raises server message id: its number, severity and text from the table
// in messages.cpp, the text's %1!, %2!, ... replaced by args in order.
void serverMessage(CS_CONNECTION *con, ServerMsg id, std::initializer_list<std::string_view> args);
// Every message of the table, for a caller that walks them.
std::vector<ServerMsg> serverMessageIds();
// The text of message id with its arguments.
std::string messageText(ServerMsg id, std::initializer_list<std::string_view> args);
// Raises server message number with its severity from the table and a text
// of the caller's (a failure's own).
void serverMessage(CS_CONNECTION *con, ServerMsg number, std::string_view text);
// Raises a message the table does not hold (RAISERROR, PRINT, a test's fault).
void serverMessage(CS_CONNECTION *con, int number, int severity, std::string_view text);
// Raises the server message of a SQLite failure.
void sqliteMessage(CS_CONNECTION *con, const dbc::Error &e);

// Sessions.
// The last error of a statement's connection.
dbc::Error errorOf(sqlite3 *db);
// Attaches database name to db (one of con's connections) for a statement
// that names it, when the login may enter it as by `use`; a no-op when it
// is attached. Fails with SQLITE_CANTOPEN when there is no such database and
// with SQLITE_AUTH and the text of message 10351 when the login may not.
dbc::Error attachNamed(CS_CONNECTION *con, dbc::Database &db, std::string_view name);
// Compiles the first statement of sql on the current database; a database
// of the server that the text names ("db.table") is attached first.
dbc::Error prepareClient(CS_CONNECTION *con, dbc::Statement &st, std::string_view sql,
                         size_t *tail);

} // namespace ct

#endif
