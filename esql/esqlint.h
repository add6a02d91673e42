// Internal state and helpers of the embedded-SQL layer, shared by its
// modules only.
#ifndef ZOR_ESQLINT_H
#define ZOR_ESQLINT_H

#include "dbcore.h"
#include "esql5.h"

#include <cassert>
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
// The message text of code as the engine writes it ("%s" where the
// insertion goes); null for a code it does not know.
const char *engineMessage(int code);

// Informix column type: engine type code and DESCRIBE length field.
struct IfxType {
  int16_t type = SQLCHAR;
  int16_t len = 0;
};
// The type of a declared column type ("CHAR(10)", "DECIMAL(8,2)",
// "DATETIME YEAR TO SECOND", ...).
IfxType typeOfDecl(std::string_view decl);
// Whether the catalog takes name (upper case) as a declared column type.
bool declaredTypeName(std::string_view name);
// The type of an expression that is not a column reference, from its
// text (a result column's name): literals, the dialect's functions and
// concatenations, whose arguments may name columns of tables.
IfxType typeOfExpression(std::string_view text, const std::set<std::string> &tables = {});
// The type of an operand within a larger expression (a lone name is a
// column, not an alias); {-1, 0} when unknown.
IfxType typeOfOperand(std::string_view text, const std::set<std::string> &tables);
// The type of l op r (+ - * /) computed exactly: a quotient of exact
// numbers has the engine's 32 digits of precision.
IfxType exactArithmeticType(const IfxType &l, const IfxType &r, char op);
// The expressions of a SELECT's result list, each without its alias;
// empty when the list cannot be read item by item (a star among them).
std::vector<std::string> selectExpressions(std::string_view sql);
// The heading the engine gives a result column of an expression without
// an alias: "(count(*))", "(sum)", ... for an aggregate, "(constant)" for
// a literal, else "(expression)".
std::string expressionHeading(std::string_view expression);
// DATETIME or INTERVAL qualifier text such as "YEAR TO FRACTION(3)"; -1
// when it is not one.
int parseQualifier(std::string_view text, bool interval);
// The text of an encoded qualifier (parseQualifier's inverse), an interval's
// first field with its width; the name of one unit ("FRACTION(3)" for
// fractions).
std::string qualifierText(int q, bool interval);
std::string unitText(int unit);

// One value of a statement's current row, read straight off SQLite's own
// value: one call into the statement per value fetched, whatever the
// conversions that follow. Valid until the statement steps again.
class Cell {
public:
  Cell(const dbc::Statement &st, int i) : v_(sqlite3_column_value(st.handle(), i)) {}
  int type() const { return sqlite3_value_type(v_); }
  int64_t integer() const { return sqlite3_value_int64(v_); }
  double real() const { return sqlite3_value_double(v_); }
  std::string_view text() const {
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v_));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v_)))
             : std::string_view();
  }
  std::string_view blob() const {
    const void *p = sqlite3_value_blob(v_);
    return p ? std::string_view(static_cast<const char *>(p),
                                static_cast<size_t>(sqlite3_value_bytes(v_)))
             : std::string_view();
  }

private:
  sqlite3_value *v_;
};

// Values of a result row: an entry of host type host with room len at
// data receives the value v, whose Informix type is t. Returns the
// indicator: -1 NULL, 0 whole, the value's full length when cut; or an
// engine error code (< -1) when the value cannot be converted.
int fetchValue(const Cell &v, const IfxType &t, int host, int len, char *data);
// Writes value as the whole content of a kind-2 locator's file (never
// through a symbolic link, only into a regular file, made with mode
// 0600); false when it cannot.
bool writeLocatorFile(const char *path, std::string_view value);
// Binds the value of a parameter entry to parameter i (1-based); 0 or an
// engine error code. steppedNow: the statement runs to its end before the
// entries may change (an EXECUTE, not an OPEN), so a text is bound where
// it lies, not copied; room, when given with it, holds the text a value
// converts to (a DATETIME's) for the run, bound there instead of copied.
int bindValue(dbc::Statement &st, int i, const sqlvar_struct &v, bool steppedNow = false,
              std::string *room = nullptr);
// A DATETIME or INTERVAL host value bound to a parameter the adapter
// named as an operand of date arithmetic or a comparison (TypedParameter
// and a number) keeps its qualifier with its text: "\x1f", kind D or I,
// the qualifier in decimal, "\x1f", the text. Any other value is bound
// as its text alone.
inline constexpr char HostTag = '\x1f';
inline constexpr const char *TypedParameter = ":esql_t_";
std::string hostTagged(char kind, int16_t qual, std::string_view text);
// False when v is not such a value.
bool readHostTag(std::string_view v, char &kind, int16_t &qual, std::string_view &text);
// Rounds the decimal text of a number to scale digits behind the point
// (half away from zero); false when the text is not a plain decimal.
bool roundDecimal(std::string_view text, int scale, std::string &out);
// The conversion functions of stored DECIMAL, MONEY and DATE values, on a
// new connection; the decimal one's failure text maps to ErrOverflow.
dbc::SqlFunctions decimalFunctions();
void registerDecimalFunction(sqlite3 *db);
// The functions of exact DECIMAL and MONEY values (decfunctions.cpp):
// esql_exact, esql_deckey, esql_darith and the aggregates esql_dsum and
// esql_davg; registerDecimalFunction registers them too.
dbc::SqlFunctions exactFunctions();
void registerExactFunctions(sqlite3 *db);
// A database whose DECIMAL and MONEY columns still hold REAL values under
// the rounding triggers of earlier releases gets the exact form: its
// columns' values rewritten and the triggers replaced; so do the range
// triggers of integer columns and the per-column INSERT triggers of
// earlier releases (run past the authorizer; a read-only database keeps
// its values and triggers).
dbc::Error upgradeDecimalColumns();
// Puts the conversion triggers on every DECIMAL and MONEY column (values
// into their exact stored form), every integer and floating column
// (values of the column's type) and every DATE column that lacks them:
// one per column on UPDATE, one per table on INSERT (two around a SERIAL
// column's); a trigger of an earlier form is made again (run past the
// authorizer).
dbc::Error addDecimalRounding();

// DATETIME fields; fraction in units of 10^-5 seconds.
struct DtFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};
// The field of a unit (a FRACTION unit: the fraction), and setting it.
int dtField(const DtFields &f, int unit);
void dtSetField(DtFields &f, int unit, int v);
// Fills d from the fields between the qualifier's units.
void dtEncode(const DtFields &f, int16_t qual, dtime_t *d);
// The fields f of qualifier own in qualifier q, as dtextend gives the value
// of their encoding in own; 0 or an engine code. checked: f passed the
// checks of own's fields already (dtParseText read them).
int dtExtendFields(const DtFields &f, int16_t own, int16_t q, dtime_t *out, bool checked = false);
// Reads the fields of d's own qualifier; false when d is malformed.
bool dtDecode(const dtime_t *d, DtFields &f);
// The text of d as dtDecode and dtFormatInto give it, written straight
// from its digits for a value encoded as dtEncode encodes valid fields (the
// fields' digits exactly): its length (DtTextRoom at most); 0 for any other
// value, which those two then read or refuse.
size_t dtEncodedText(const dtime_t *d, char *out);
// Reads a DATETIME's stored text ("YYYY-MM-DD HH:MM:SS.FFFFF" or a part of
// it from the qualifier's first unit to its last); fields outside stay 0.
bool dtParseText(std::string_view text, int first, int last, DtFields &f);
// The value of a DATETIME column of qualifier own stored in its own form
// (every field of own at its full width between its separators, the
// fraction's digits after a point) in qualifier q, as dtParseText and
// dtExtendFields give it; false for any other text or qualifiers, a field
// out of range among them: the general road then gives the value or the
// error.
bool dtStoredValue(std::string_view text, int16_t own, int16_t q, dtime_t *out);
// The stored text of fields between first and last.
std::string dtFormatText(const DtFields &f, int first, int last);
// The same into out (DtTextRoom bytes, no terminating zero); its length.
constexpr size_t DtTextRoom = 64;
size_t dtFormatInto(const DtFields &f, int first, int last, char *out);
// Whether the fields first to last are within their ranges (the day
// within its month).
bool dtFieldsValid(const DtFields &f, int first, int last);
// Whether text is the stored text of a valid value of the fields first to
// last (SECOND at most): what dtParseText reads and dtFormatText gives
// back unchanged.
bool dtIsStoredText(std::string_view text, int first, int last);
// Whether text is the fields first to last (SECOND at most) at their full
// width between their separators, valid or not, then a point and one to
// five digits.
bool dtIsTextWithFraction(std::string_view text, int first, int last);
// INTERVAL values: the stored text "[-]F<sep>F...[.fraction]" of the
// qualifier's fields (separators as in a DATETIME; the first field may
// be longer) into the value, and back. False for a malformed value.
bool invFromText(std::string_view text, int16_t qual, intrvl_t *out);
bool invToText(const intrvl_t *in, std::string &out);
// The day number of a date's text as DBDATE orders it (see dbdate.cpp):
// 0, or ErrBadYear, ErrBadMonth, ErrBadDay, ErrDateConversion.
int dateFromText(std::string_view text, int32_t &day);
// The same, or the day of a DATETIME's text that starts "yyyy-mm-dd".
int dateOfText(std::string_view text, int32_t &day);
// The same for a quoted literal as written in a statement; body gets the
// literal's text without its quotes (for the error message).
int dateOfLiteral(std::string_view literal, int32_t &day, std::string &body);
// A year of one or two digits in the century DBCENTURY names: P the
// past (or this) year, F the future (or this), C the closest, R (the
// default) the present century.
int expandYear(int y);
// Day numbers: day 0 is 31 December 1899.
int32_t dayNumber(int year, int month, int day);
void dateOfDayNumber(int32_t day, int &year, int &month, int &day_);

// The layer's own statements; everything else goes to SQLite.
enum class StmtKind { Sql, Database, CloseDatabase, Begin, Commit, Rollback, SetIsolation };
StmtKind kindOf(std::string_view text, std::string *argument);

// Runs a layer statement of the kind (argument: DATABASE's name).
void runLayerStatement(StmtKind k, std::string_view argument);

// The layer's own rewrites of texts (dialect/rewrite.cpp).
// The functions rewritten texts call, on a new connection.
dbc::SqlFunctions layerFunctions();
void registerLayerFunctions(sqlite3 *db);
// A SELECT … FOR UPDATE: plain is the text without the FOR UPDATE clause;
// out, for a cursor over one table, also selects rowid as a last column
// (else empty).
bool rewriteForUpdate(std::string_view sql, std::string &out, std::string &plain);
// UPDATE/DELETE … WHERE CURRENT OF c: out ends in "WHERE rowid = ?".
bool rewriteCurrentOf(std::string_view sql, std::string &out, std::string &cursor);
// Every division a / b as esql_div(a, b).
std::string guardDivision(std::string_view sql);
// An ORDER BY name that is not in the compiled select list, as written
// (without its table prefix).
bool orderByMissing(std::string_view sql, sqlite3_stmt *st, std::string &name);

// The system catalog (catalog/catalog.cpp).
// Makes the catalog of the open database when it has none.
dbc::Error ensureCatalog();
// Makes the catalog tables and their own rows on a new database.
dbc::Error createCatalog(sqlite3 *db, const std::string &version);
// Brings the catalog's rows of user tables, views, synonyms, columns,
// indexes and constraints in step with the schema.
dbc::Error rebuildCatalog();
// NROWS of one table (or of all, table empty) brought up to date.
dbc::Error updateStatistics(std::string_view table);
// Notes the owner (and CLUSTER, or a synonym's table) a CREATE text
// gives its object, for the next rebuild.
void noteCreate(std::string_view text);
// CREATE SYNONYM and DROP SYNONYM as the view that stands for the table.
bool rewriteSynonym(std::string_view sql, std::string &out);
bool isCatalogTable(const char *name);
// The table of SERIAL high marks, one row per table (the layer's own:
// only its SERIAL triggers write it), and the prefix of those triggers.
inline constexpr const char *SerialTable = "esql_serial";
inline constexpr const char *SerialTriggerPrefix = "esql_sernum_";
// Column types as SYSCOLUMNS records them, for DESCRIBE: one lookup
// statement for the columns of one compiled statement.
class CatalogColumns {
public:
  // The type of table.column; false when the catalog does not know it.
  bool find(const char *table, const char *column, IfxType &type, bool &notNull);

private:
  dbc::Statement st_;
  bool tried_ = false;
};
// Runs sql on the current database past the authorizer (see dbc::exec).
dbc::Error execArgs(std::string_view sql, std::initializer_list<dbc::Arg> args);
// The login of the process's user.
std::string sessionUser();
// An owner name as the database keeps it: a quoted one as written, else
// upper case in a MODE ANSI database and lower case in others.
std::string foldOwner(std::string_view owner);
// Table names and their owners. In a MODE ANSI database each owner has
// names of its own: the first object of a name is stored under the name
// itself, another owner's under "owner.name" (one identifier); elsewhere
// a name is the database's. storedTableName gives the name SQLite knows
// for [owner.]table as a statement names it in schema ("" the open
// database, else an attached one of MODE ANSI when ansi): a named owner
// must own it; an unqualified name is the user's own, else the only one
// of that name. creates: the name a new object of that owner gets. False
// when the table exists but not for that owner.
bool storedTableName(std::string_view schema, bool ansi, std::string_view owner,
                     std::string_view table, bool creates, std::string &stored);

// A stored procedure: parameters (lower case) and their types, the
// RETURNING types, the body's statements (adapted, parameters as
// ":esql_p_<name>"), the RETURN list, its source and DOCUMENT texts.
struct ProcDef {
  std::string name, owner;
  std::vector<std::string> params, paramTypes, returning, body, docs;
  std::string returnList, source;
};
// Reads a CREATE PROCEDURE text; false with sqlca set for any other body
// than SQL statements and a final RETURN.
bool parseProcedure(std::string_view text, ProcDef &out);
// EXECUTE PROCEDURE p(args): false when sql is not a call; else true with
// the procedure, the SELECT that gives its RETURN row and the SELECT of
// its arguments (empty without parameters), or with sqlca set.
bool procedureCall(std::string_view sql, ProcDef &def, std::string &select, std::string &args);
// Catalog side of procedures (catalog/procstore.cpp): false with sqlca set.
bool storeProcedure(const ProcDef &def);
bool dropProcedure(const std::string &name);
bool loadProcedure(const std::string &name, ProcDef &def);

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
};

// A prepared INSERT of a form kept compiled (kept.cpp) with text's
// literals set, or null: the text then takes the usual road.
std::shared_ptr<Prepared> keptInsert(std::string_view text);
// Compiles text as PREPARE does, with parameters given the SQL text
// before SQLite compiles it (false: not compiled, sqlca untouched).
bool compileKept(Prepared &p, std::string_view text,
                 const std::function<bool(std::string &)> &parameters);
struct KeptInserts;
// PREPARE of a name with the text its statement p was prepared from:
// true when p serves again as it is (nothing it was compiled against has
// changed since and no cursor holds it).
bool preparedAgain(const std::shared_ptr<Prepared> &p, std::string_view text);
// Notes what a statement just compiled for PREPARE from text was compiled
// against, when it is a data change that may serve the same text again.
void noteSource(Prepared &p, std::string_view text);

// Runs a called procedure's body statements with its arguments (bound
// as p's parameters); false with sqlca set.
bool runProcedureBody(Prepared &p);
// After e failed the compilation of sql: when e names a missing function
// that is a procedure, sql calls it through esql_proc (1); with sqlca set
// for a procedure that returns other than one value (-1); 0 otherwise.
int procedureInExpression(const dbc::Error &e, std::string &sql);

// Columns 0 to n-1 of p's current row into the first n entries of d
// (fetchValue for each entry's host type, and its indicator); false with
// sqlca set at the first that fails.
bool fetchEntries(const Prepared &p, sqlda &d, int n);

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
  // The open database's INSERTs kept compiled by their form.
  std::shared_ptr<KeptInserts> kept;
  // The session's statements run that change the schema or the catalog.
  uint64_t schemaStatements = 0;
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
// Before p runs: the other databases it was compiled against attached
// again where they were detached since. False with sqlca set.
bool attachStatementDatabases(const Prepared &p);
// Closes every cursor that does not survive a transaction end (all of
// them when all is set).
void closeCursors(bool all);
// Ends the open transaction (commit or rollback): cursors without hold
// close; after a rollback so does every held cursor over a table the
// transaction changed. False with sqlca set when SQLite refuses.
bool endTransaction(bool commit);
// In a MODE ANSI database a statement outside a transaction begins one;
// false with sqlca set when it cannot.
bool ansiBegin();
// Runs one of the layer's own SQL texts past the authorizer.
dbc::Error internalExec(const char *sql);
// The calls of sql's DEFAULT clauses against the functions client SQL may
// call (SQLite evaluates a DEFAULT without the authorizer).
dbc::Error checkDefaults(std::string_view sql);
dbc::Error internalSavepoint(dbc::SavepointStep step, std::string_view name);
// After a DROP TABLE: drops every view (and synonym) left over a table or
// view that no longer exists, until none is left.
dbc::Error dropOrphanViews();
// After a DROP TABLE: takes the REFERENCES clauses naming a table that no
// longer exists out of the other tables' definitions.
dbc::Error dropDanglingReferences();

} // namespace esql

#endif
