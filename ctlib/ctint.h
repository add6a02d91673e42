// The layer's inner state: contexts, connections and commands, and the
// helpers its modules share. Not for callers.
#ifndef ZOR_CTINT_H
#define ZOR_CTINT_H

#include "ctlib.h"
#include "dbattach.h"
#include "dbcore.h"
#include "dbdatetime.h"

#include <cstring>
#include <initializer_list>

#include <map>
#include <memory>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ct {
struct ConExtra;    // dynamic statements, cursors, fetched rows (ctextra.h)
struct CmdExtra;    // parameters, cursor, dynamic operation of a command
struct Rights;      // what the permission checks know (permissions.cpp)
struct InsertCache; // INSERT statements kept compiled (insertcache.cpp)
} // namespace ct

struct CS_CONTEXT {
  CS_CLIENTMSG_FUNC clientCb = nullptr;
  CS_SERVERMSG_FUNC serverCb = nullptr;
  bool initialised = false;
  std::set<CS_CONNECTION *> connections;
};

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
    std::shared_ptr<ct::InsertCache> inserts; // made on first use; goes before db closes
    // By schema: whether an object is stored under its owner's name (the
    // query, compiled once; goes before db closes).
    std::map<std::string, dbc::Statement> ownerStored;
    // Lower-case names of the money and numeric columns of the database's
    // tables, at schema version exactAt, read by the typing's first look
    // (dialect/exprkinds.cpp) through the kept PRAGMA schemaVersion.
    std::set<std::string> exactNames;
    int64_t exactAt = -1;
    dbc::Statement schemaVersion;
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

// A column of the current row result.
struct Column {
  std::string name; // empty for an unnamed expression
  CS_INT datatype = CS_CHAR_TYPE;
  CS_INT usertype = 0;
  CS_INT maxlength = 255;
  CS_INT precision = 0;
  CS_INT scale = 0;
  CS_INT status = 0;
};

struct Binding;
// Writes value v of column i of the current row as b asks: CS_SUCCEED, or
// CS_ROW_FAIL after a client message.
using StoreFn = CS_RETCODE (*)(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *v);

// What ct_bind gave for a column.
struct Binding {
  bool bound = false;
  CS_DATAFMT fmt{};
  void *buf = nullptr;
  CS_INT *copied = nullptr;
  CS_SMALLINT *indicator = nullptr;
  int plan = 0;            // how ct_fetch writes the column, chosen by ct_bind
  int scale = -1;          // the scale an exact column's numbers show (-1: not exact)
  StoreFn store = nullptr; // storeFor(plan, fmt), set by ct_bind
};

enum class Phase {
  Idle,      // no command sent, or its results ended
  Next,      // the next statement of the batch gives the next result
  Rows,      // a row result is current
  RowsEnded, // its rows are read; CS_CMD_DONE comes next
  Succeeded, // a statement without rows ran; CS_CMD_DONE comes next
  Failed,    // a statement failed; the batch ends
  Ended,     // CS_END_RESULTS comes next
};

} // namespace ct

struct CS_COMMAND {
  CS_CONNECTION *con = nullptr;
  CS_INT kind = 0;
  std::string text;
  bool haveCommand = false;
  size_t pos = 0; // offset in the statement being compiled
  ct::Phase phase = ct::Phase::Idle;
  dbc::Statement st;
  bool haveRow = false;  // the statement stands on an unread row
  bool needStep = false; // the row under it was read
  CS_INT rowsRead = 0;
  CS_INT rowCount = -1; // rows of the last statement, -1 when none
  std::vector<ct::Column> cols;
  std::vector<ct::Binding> binds;
  std::string dynamicId;           // the prepared dynamic statement, if any
  int hiddenCols = 0;              // trailing statement columns the caller does not see
  std::shared_ptr<ct::CmdExtra> x; // made on first use
};

namespace ct {

// Messages. Client numbers carry their severity in bits 8-15.
enum ClientMsg {
  ClientBadArgument = 1,   // a null handle or an argument out of range
  ClientWrongState = 16,   // the call does not fit the command's state
  ClientNoServer = 44,     // the server is unknown or cannot be reached
  ClientConversion = 36,   // a value does not convert to the bound type
  ClientOverflow = 37,     // a value does not fit the bound type
  ClientNotConnected = 50, // the connection is not open
};
void clientMessage(CS_CONTEXT *ctx, CS_CONNECTION *con, int severity, int number,
                   std::string_view text);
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
// Raises the server message of the failure of statement h: a foreign key
// refusal names the side the statement broke (546 for a row without its
// parent, 547 for a parent that has dependent rows).
void statementMessage(CS_CONNECTION *con, sqlite3_stmt *h);
// After a failed step of h (a client statement of con): an UPDATE that
// failed on a unique key runs again with its keys checked when it ends, as
// the server checks them (bind binds a statement of h's text as h was
// bound). True when it then ran, its rows in changes; false with the
// failure raised as statementMessage raises it.
bool rerunKeysAtEnd(CS_CONNECTION *con, sqlite3_stmt *h,
                    const std::function<int(dbc::Statement &)> &bind, int64_t &changes);

// Sessions.
// Switches con to database name (after checking that the login may enter it),
// raising the context-change message when announce is set; false with a
// message otherwise.
bool useDatabase(CS_CONNECTION *con, std::string_view name, bool announce = true);
// Runs one of the layer's own statements past the authorizer.
dbc::Error internalExec(CS_CONNECTION *con, const char *sql);
dbc::Error internalSavepoint(CS_CONNECTION *con, dbc::SavepointStep step, std::string_view name);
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

// Object permissions (permissions.cpp).
// Before a statement compiles on con's current connection: reads what the
// checks need of each database attached to it, where that changed.
void readRights(CS_CONNECTION *con);
// While a client statement compiles (prepareClient): reads of another
// owner's table wait for the end of the statement (see rightsRefusal).
void compilingRights(CS_CONNECTION *con, bool on);
// The authorizer's check of an access to another owner's object (action,
// its arguments, the database and the view or trigger that makes it):
// SQLITE_OK, or SQLITE_DENY with the server's refusal kept.
int checkRights(CS_CONNECTION *con, int action, const char *a, const char *b, const char *schema,
                const char *context);
// After a statement compiled with result e: the server's refusal when the
// checks refused (message 229, 230 or 3704), or a read waiting that the
// statement's own UPDATE or DELETE target does not cover; e otherwise.
dbc::Error rightsRefusal(CS_CONNECTION *con, const dbc::Error &e);
// Whether the session user may run procedure name of database, called by
// a procedure of callerOwner in callerDatabase (-1 and "" from a batch or
// a client): false after message 229. owner gets the procedure's owner.
bool mayExecute(CS_CONNECTION *con, const std::string &database, const std::string &name,
                const std::string &callerDatabase, int callerOwner, int &owner);
// Whether the session user may drop an object of user uid of the current
// database: its owner or dbo.
bool mayDrop(CS_CONNECTION *con, int uid);
// The statement permissions: the actions of sysprotects rows of object 0.
enum CreateAction {
  ActCreateTable = 198,
  ActCreateView = 207,
  ActCreateProcedure = 222,
  ActCreateDefault = 233,
  ActCreateRule = 236,
};
// Whether the session user may make objects of action's kind in database
// (a schema of the current connection): false after message 262.
bool mayCreate(CS_CONNECTION *con, const std::string &database, int action);

// Values.
// Writes the value of column i of st into a caller's buffer as b asks;
// CS_SUCCEED, or CS_ROW_FAIL after a client message.
CS_RETCODE bindValue(CS_COMMAND *cmd, int i, const Binding &b);
// The general road of every column and bound format (a StoreFn): every
// value read in the column's terms and converted; what the chosen stores
// must write.
CS_RETCODE storeGeneral(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *v);
// The description of column i of a fresh row result.
Column describeColumn(CS_COMMAND *cmd, int i);
// What an expression yields, as the statement's text tells: the declared
// types of the columns it names, its literals, functions and operators.
enum class ExprKind : char { Unknown, Null, Char, Int, Float, Date, Date4, Binary, Money, Numeric };
// A kind with the precision and scale of an exact number (Numeric; Money
// is 19,4).
struct ExprType {
  ExprKind kind = ExprKind::Unknown;
  int precision = 0, scale = 0;
};
// The type of each result column of the prepared statement h.
std::vector<ExprType> resultKinds(CS_CONNECTION *con, sqlite3_stmt *h);

// The layer's encodings of DATETIME (8 bytes) and DATETIME4 (4 bytes).
struct Datetime8 {
  int32_t days;  // from 1900-01-01
  int32_t msecs; // from midnight
};
struct Datetime4 {
  uint16_t days;
  uint16_t minutes;
};

// Statements the layer runs itself (transactions, checkpoint, options):
// true when piece is one, with its result type (CS_CMD_SUCCEED or
// CS_CMD_FAIL after a server message).
bool layerStatement(CS_CONNECTION *con, std::string_view piece, CS_INT &result);
// What select @@version gives.
inline constexpr const char *ServerVersion = "Transact-SQL Server/11.0/zorodbc Sybase layer/Linux";
// The text with the session's @@ values put in; the current database joins
// an open transaction first.
std::string withSessionValues(CS_CONNECTION *con, std::string_view piece);
// Ends the open transaction on every database (commit or rollback).
void endTransaction(CS_CONNECTION *con, bool commit);
// Inside BEGIN TRANSACTION: the current database joins the transaction.
// Its reads see the latest committed data until its first write, which
// waits for the database's write lock and keeps it until the transaction
// ends (dbc::clientTransaction).
void joinTransaction(CS_CONNECTION *con);
// Inside BEGIN TRANSACTION at isolation level 3, or for a statement text
// that reads with HOLDLOCK: the transaction takes the write lock before the
// statement runs, so that what it reads stays as read until it ends (other
// writers wait). The failure to take it, if any.
dbc::Error holdLocks(CS_CONNECTION *con, std::string_view text);
// Runs piece through a statement kept compiled when it is an INSERT of
// the form insertcache.cpp keeps: true with its result type (the command's
// phase set), false when the usual road is to run it.
bool keptInsert(CS_COMMAND *cmd, std::string_view piece, CS_INT &result);

// Values between SQLite, callers' buffers and cs_convert.

struct Value {
  enum Kind { Null, Int, Real, Text, Blob, Date } kind = Null;
  int64_t i = 0;
  double r = 0;
  std::string s; // Text and Blob bytes
  dbc::DateTime dt;
  int scale = -1; // a Real of an exact column: its scale

  // Every field as a new Value has it, the text's buffer kept for reuse.
  void reset() {
    kind = Null;
    i = 0;
    r = 0;
    s.clear();
    dt = dbc::DateTime{};
    scale = -1;
  }
};

enum class Conv { Ok, Cut, Overflow, Invalid };

// Writes v as fmt describes (datatype, format, maxlength, precision, scale)
// into dst; outlen gets the bytes written (with the NUL for NULLTERM) and,
// when the value was cut, full the length it needed.
Conv convertValue(const Value &v, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, CS_INT &full,
                  int dateFormat);
// Copies text, read as if blanks followed it up to padTo bytes, into a
// character target as fmt asks; putBinary copies bytes into a binary one.
Conv putText(std::string_view text, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, CS_INT &full,
             size_t padTo = 0);
Conv putBinary(std::string_view bytes, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen,
               CS_INT &full);
// The text a character target receives for a number of an exact column of
// that scale (-1 for other columns), written into buf; empty for a double
// that only the general conversion writes.
constexpr size_t ExactCharsSize = 48;
std::string_view exactChars(double r, int scale, char (&buf)[ExactCharsSize]);
std::string_view exactChars(int64_t i, int scale, char (&buf)[ExactCharsSize]);
// Reads the stored text of a datetime column (any ISO form).
bool storedDate(std::string_view text, dbc::DateTime &out);
// Reads text only in the stored form itself, "yyyy-mm-dd hh:mm:ss.mmm" with
// every field in its range: false for any other text.
bool storedDateForm(std::string_view text, dbc::DateTime &out);
// Writes d as DATETIME or DATETIME4 (datatype); Overflow when DATETIME4
// cannot hold it.
Conv putDateTime(const dbc::DateTime &d, CS_INT datatype, void *dst, CS_INT &outlen);
// Reads a caller's value of type fmt.datatype (len bytes at src).
Conv readValue(const CS_DATAFMT &fmt, const void *src, CS_INT len, Value &out, int dateFormat);
// Date texts of the six orders, ISO forms and the default conversion.
bool parseDateText(std::string_view text, int dateFormat, dbc::DateTime &out);
std::string defaultDateText(const dbc::DateTime &d);
// The text convert() gives a datetime in style (0-12, 100-112; 0 and 100:
// "Mon dd yyyy hh:miAM"); empty for another style.
std::string styledDateText(const dbc::DateTime &d, int style);

} // namespace ct

#endif
