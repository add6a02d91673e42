// The embedded-SQL layer's session: the engine error numbers and sqlca,
// the column types, the statements, cursors and connection of the session
// (Current), and the databases of the data directory it reaches. Shared by
// the layer's calls and by its dialect and catalog (dialect/, catalog/),
// which are built below the calls and see this header, not the calls' own.
#ifndef ZOR_ESQLSESSION_H
#define ZOR_ESQLSESSION_H

#include "dbcore.h"
#include "esql5.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace esql {

// Engine error numbers the layer raises (every one has a text in the
// message table of errors.cpp).
enum : int {
  NoMoreRows = 100,
  ProcedureDescribed = 56,
  ErrSyntax = -201,
  ErrNoTable = -206,
  ErrInterrupted = -213,
  ErrNoColumn = -217,
  ErrValueCount = -236,
  ErrUniqueIndex = -239,
  ErrHostVariables = -254,
  ErrNotInTransaction = -255,
  ErrNoTransactions = -256,
  ErrOrderBy = -309,
  ErrTableExists = -310,
  ErrIndexExists = -316,
  ErrNoIndex = -319,
  ErrColumnExists = -328,
  ErrNoDatabase = -329,
  ErrNoDatabaseSelected = -349,
  ErrSubqueryTarget = -360,
  ErrColumnNotFound = -352,
  ErrColumnCount = -382,
  ErrNotNull = -391,
  ErrCursorNotOpen = -400,
  ErrCursorOpen = -401,
  ErrNoCursor = -404,
  ErrNoStatement = -410,
  ErrCursorNotFound = -507,
  ErrNoCurrentRow = -508,
  ErrInTransaction = -535,
  ErrLocked = -263,
  ErrCannotInsert = -271,
  ErrRoutineExists = -673,
  ErrMissingKey = -691,
  ErrStillReferenced = -692,
  ErrRoutine = -674,
  ErrTooManyValues = -684,
  ErrTooFewValues = -685,
  ErrCheck = -530,
  ErrNumberOverflow = -1200,
  ErrDivision = -1202,
  ErrBadYear = -1204,
  ErrBadMonth = -1205,
  ErrBadDay = -1206,
  ErrDateConversion = -1218,
  ErrSmallOverflow = -1214,
  ErrNotGrouped = -294,
  ErrSubqueryRows = -284, // a single-row sub-query with several rows
  ErrUniqueConstraint = -268,
  ErrNumber = -1213,
  ErrOverflow = -1215,
  ErrDateTimeConvert = -1260,
  ErrDateTimeFirstField = -1261,
  ErrDateTimeCharacter = -1262,
  ErrDateTimeField = -1263,
  ErrDateTimeExtra = -1264,
  ErrDateTimeOverflow = -1265,
  ErrQualifier = -1268,
  ErrInternal = -999,
  ErrNoPermission = -387,
  ErrStringLength = -1279,
  ErrFormatMismatch = -1277,
};

// Sets sqlca for the start of a call: code 0, no text, no rows, flags blank.
void sqlcaReset();
// Records a failure (or 100) with its insertion text, cut to fit sqlerrm.
void sqlcaSet(int code, std::string_view insertion = {});
// The engine number for a SQLite failure.
int engineCode(const dbc::Error &e);
// Records a SQLite failure.
void sqlcaFail(const dbc::Error &e);
// The engine number of a duplicate key (SQLite's message of a failed
// unique or primary key): ErrUniqueConstraint for a constraint of the
// table, with its name when the catalog has it, else ErrUniqueIndex.
int duplicateKeyCode(const std::string &message, bool primary, std::string &insertion);
// The failure text an SQL function raises for a date error of rmdyjul
// (ErrBadYear, ErrBadMonth, ErrBadDay), which maps back to that code.
const char *dateErrorText(int code);
// The same for a value a DATETIME column refuses (ErrDateTimeConvert,
// ErrDateTimeFirstField, ErrDateTimeCharacter, ErrDateTimeField,
// ErrDateTimeExtra).
const char *datetimeErrorText(int code);
// The message text of code as the engine writes it ("%s" where the
// insertion goes); null for a code it does not know.
const char *engineMessage(int code);

// Informix column type: engine type code and DESCRIBE length field.
struct IfxType {
  int16_t type = SQLCHAR;
  int16_t len = 0;
};

// The layer's own statements; everything else goes to SQLite.
enum class StmtKind { Sql, Database, CloseDatabase, Begin, Commit, Rollback, SetIsolation };
StmtKind kindOf(std::string_view text, std::string *argument);

// A stored procedure: parameters (lower case) and their types, the
// RETURNING types, the body's statements (adapted, parameters as
// ":esql_p_<name>"), the RETURN list, its source and DOCUMENT texts.
struct ProcDef {
  std::string name, owner;
  std::vector<std::string> params, paramTypes, returning, body, docs;
  std::string returnList, source;
};

struct Column {
  IfxType type;
  bool notNull = false;
  std::string name;
};

// A literal of a kept INSERT (kept.cpp), bound as its parameter after the
// host variables: kind 'I' or 'i' an integer, 'R' or 'r' a real, 'S' a
// text.
struct KeptLiteral {
  int param;
  char kind;
  std::string text;
  int64_t integer;
  double real;
};

struct Prepared {
  StmtKind kind = StmtKind::Sql;
  std::string argument;
  dbc::Statement st;
  std::vector<Column> columns;
  // The description handed out by describe, owned here.
  sqlda da{};
  std::vector<sqlvar_struct> vars;
  bool busy = false;     // a cursor has it open
  std::string verb;      // the text's first word, upper case
  int rowidColumn = -1;  // FOR UPDATE: the hidden column of the row's rowid
  std::string currentOf; // WHERE CURRENT OF: the cursor named
  // Tables read and written (lower case), and whether the schema changes.
  std::set<std::string> reads, writes;
  bool schema = false;
  std::string createdView;       // CREATE VIEW: the view's name
  bool dropsTable = false;       // DROP TABLE, VIEW, SYNONYM: the views and synonyms over it go too
  std::shared_ptr<ProcDef> proc; // EXECUTE PROCEDURE: the procedure
  dbc::Statement procArgs;       // … and the SELECT of its arguments
  std::shared_ptr<ProcDef> createProc;
  std::string dropProc;
  std::string original;    // CREATE: the client's text
  bool statistics = false; // UPDATE STATISTICS [FOR TABLE statsTable]
  std::string statsTable;
  // Other databases of the data directory it reads or writes, by the
  // names they are attached under.
  std::set<std::string> databases;
  std::vector<KeptLiteral> literals; // a kept INSERT's literals
  // The texts host values converted to for the run under way, bound where
  // they lie (bindValue's room), one a parameter.
  std::vector<std::string> hostTexts;
  // A data change compiled for PREPARE: the text as given and the schema
  // versions and own schema statements it was compiled under (kept.cpp);
  // sourceVersion -1 when it never serves the same text again.
  std::string source;
  int64_t sourceVersion = -1;
  uint64_t sourceStatements = 0;
  // The session's statements kept by their text hold it too (kept.cpp).
  bool keptByText = false;
};
// The statements kept compiled by their form or text (kept.cpp), one set
// a database.
struct KeptInserts;

struct Cursor {
  std::shared_ptr<Prepared> stmt;
  bool hold = false;
  bool open = false;
  bool done = false;  // the last row was fetched
  bool onRow = false; // rowid holds the current row's (FOR UPDATE)
  int64_t rowid = 0;
  bool ownsLock = false; // FOR UPDATE began the transaction that holds the write lock
};

struct Engine {
  bool online = true;
  std::string version;
};

struct Session {
  dbc::Database db;
  std::string dbname;
  bool logging = false;
  bool ansi = false;
  bool online = true;
  bool internal = false; // the layer's own statements pass the authorizer
  std::map<std::string, std::shared_ptr<Prepared>, std::less<>> stmts;
  std::map<std::string, Cursor, std::less<>> cursors;
  // The cursor findCursor found last, by name, so that a run of FETCHes
  // looks it up once; null again whenever a cursor is erased.
  Cursor *lastCursor = nullptr;
  std::string lastCursorName;
  // What the open transaction changed: tables (lower case), the schema.
  std::set<std::string> changed;
  bool schemaChanged = false;
  // SET ISOLATION TO REPEATABLE READ is in force.
  bool repeatableRead = false;
  // The statement being compiled: the authorizer records its tables.
  Prepared *compiling = nullptr;
  // The SERIAL number the running INSERT gave its last row (0: none).
  int64_t lastSerial = 0;
  // The SERIAL number the session's last INSERT that gave one gave
  // (dbinfo('sqlca.sqlerrd1')).
  int64_t insertedSerial = 0;
  // Other databases attached to the connection, least recently used
  // first, and those the statement being adapted has reached.
  std::vector<std::string> attached;
  std::set<std::string> reached;
  // The open database's statements kept compiled by their form or text.
  std::shared_ptr<KeptInserts> kept;
  // The session's statements run that change the schema or the catalog,
  // and whether the transaction of the last one may not have ended yet.
  uint64_t schemaStatements = 0;
  bool schemaUnsettled = false;
};
extern Session Current;
// The layer's own statements past the authorizer while it lives, the flag
// restored after.
struct InternalScope {
  bool was = Current.internal;
  InternalScope() { Current.internal = true; }
  ~InternalScope() { Current.internal = was; }
};

// Data directory ($INFORMIXDIR/dbs) and engine settings, read anew.
std::string dataDirectory();
Engine readEngine();
// The file of a database, or "" when name is not a valid database name.
// One pair of enclosing double quotes is removed first.
std::string databasePath(std::string_view name, std::string *canonical = nullptr);
// Reads a database's flags from its directory; false when it has none.
bool readDatabaseFlags(const std::string &dir, bool &logging, bool &ansi);

// Another database of the data directory reached by a statement: unless
// the name is a valid database's (-329), the session's database check is
// asked (-387 when it refuses), then the database is attached under its
// own name unless it is already. At SQLite's limit of attached databases
// the least recently used one that no open cursor, no open transaction
// and not the statement itself needs is detached first (-329 when every
// one is needed). 0 or an engine error code.
int attachOther(std::string_view name);
// Whether a transaction is open (BEGIN WORK, MODE ANSI, a FOR UPDATE
// cursor's lock). Its reads see the latest committed data until its first
// write, which waits for the write lock and keeps it until the transaction
// ends (dbc::clientTransaction); SQLite has a transaction only from then on.
bool inWork();

} // namespace esql

#endif
