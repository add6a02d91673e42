// The Sybase back end's shared state and the calls its modules make of each
// other: the session globals, the pending error list with the stored
// messages of the Client-Library callbacks, the agent's own SQL routines,
// the statement table (one record per client statement, each owning one
// Client-Library command on the session's connection) with its column
// entries, and the parameter conversions.  The request handlers are
// declared in qelhandlers.h, where the dispatcher finds them.
//
// The protocol rules the three back ends share (the error store in its
// appending mode, the plain answer senders, the statement table with cursor
// names and statement options, the block-size options, cancel, capability,
// unknown code) live in common/backend; this back end gives them its policy
// and its statement table (statements.cpp).
//
// Modules (one file each in sybase/):
//   errors.cpp      the message callbacks, stored messages, request 1007
//   routines.cpp    the agent's own SQL: QelExecute, QelUse, QelNoLog,
//                   QelIsGoodQualifier, QelGetDatabaseList
//   session.cpp     connect, disconnect, transactions, connection options
//   statements.cpp  the statement table, allocate, free, freedefreturn, release,
//                   result-set description (QelDescribeResultSet)
//   params.cpp      parameter value conversion (the Store family)
//   prepare.cpp     preparation (1014), native SQL, column description
//   execute.cpp     execution, execute direct, more results, long values
//   procedures.cpp  stored-procedure calls
//   answers.cpp     the senders whose bodies come from the statement
//   catalog.cpp     the catalog requests' texts
//   catrows.cpp     the rewriting of the catalog requests' rows
//   fetch.cpp       row blocks, long-value pieces
//   info.cpp        driver information (request 1011)
//   interactive.cpp the interactive test (-inter) and its message callbacks
//   options/        options module and banner
//   dialect/        the Transact-SQL translation (QelSybaseDialect)
//
// The pieces the modules keep to themselves but their tests check one by
// one are declared in sybtest.h.
//
// How a handler reports: it makes its Client-Library calls and tests
// QelErrorIsSet after them (the callbacks set it while a call runs and
// append their triples to the pending list), adds agent errors of its own
// with QelSetError, and sends one answer, whose error part is the whole
// pending list (QelSendError, one zero triple when it is empty).  A call
// counts as failed when it does not return CS_SUCCEED or leaves
// QelErrorIsSet set.
//
// Names: the pending list (QelErrors, NbErrors) is the shared store's list
// (qelerrors.h: QelPendingErrors, QelTakeErrors, QelRestoreErrors); NbStmts
// is SybStmt.size().  The statement record's fields carry the names the
// statement-table description gives them; the other description of the
// same record maps onto them as: inUse InUse, clientHandle ClientHandle,
// resultsPending ResultsPending, markerCount NbMarkers, setCount NbSets,
// currentSet CurSet, resultColumns NbCols, command Command, paramSlots and
// paramValues ... paramFlags Params (one QelParam per slot), setRowCounts
// SetRows, paramBoundTypes ParamOdbcTypes, columnEntries and
// columns ColDescs, maxColSize MaxColSize, maxResultSize MaxResultSize,
// rowsFetched RowsFetched, scanEscapes EscapeScan, originCode Origin,
// procQualifier ProcQualifier, procOwner ProcOwner, procName ProcName,
// procNumber ProcNumber, procParams ProcParams, procParamCount
// NbProcParams, sqlText SqlText, rowWidth RowWidth, cursorName CursorName,
// hasForClause CursorOption; and SybColumn is SybColDesc: spoolOffset
// LongRead, spoolLength LongSize, spoolFile SpoolFile, columnName Name,
// serverType DbType, status Nullable and Identity (its CS_CANBENULL and
// CS_IDENTITY bits), wireType WireType, sqlType SqlType,
// precision PrecisionSent, scale ScaleSent, buffer Buffer, rowSize BufSize,
// bindType BindType, lengths Lengths, indicators Indicators.
//
// Everything here is process-wide: an agent process is single-threaded and
// serves one client; the callbacks run inside the Client-Library calls of
// that thread.
#ifndef ZOR_SYBASE_BACKEND_H
#define ZOR_SYBASE_BACKEND_H

#include <stdint.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "cslayer.h"
#include "ctlib.h"
#include "qelahead.h"
#include "qelblocks.h"
#include "qelbuffers.h"
#include "qelerrors.h"
#include "qelparams.h"
#include "qelproto.h"
#include "qelsenders.h"
#include "qelstmt.h"
#include "rowblock.h"

// ---------------------------------------------------------------------------
// Session (session.cpp)
//
// At most one Client-Library context and connection per process.  The
// texts are held whole; AutoCommit, the block sizes (qelblocks.h) and the
// current-database texts keep their values across sessions of a process.

extern CS_CONTEXT *Context;        // made at connect, null without a session
extern CS_CONNECTION *Connection;  // the session's connection, or null
extern std::string CurQualif;      // the current database, as the client named it
extern std::string CurUser;        // the user name as sent to the server
extern std::string CurProduct;     // the client's product text, for later access checks
extern const char *CurDbmsName;    // the current database's base configuration, or null
extern const char *CurDbmsVersion; // the same base configuration's version, or null
extern int AutoCommit;             // 1; 0: the transaction maintrans is kept open

// Whether a session is open (Connection logged on).
bool SybConnected();

// A database or user name as a connect or a change of database may give
// it: an identifier (a letter, "_", "@" or "#" first, then letters,
// digits, "_", "$", "#", "@") or a double-quoted name (no double quote or
// control character between the quotes), at most 30 characters without
// the quotes.  The empty name is allowed when allowEmpty.
bool SybGoodName(std::string_view name, bool allowEmpty);
// The name as the server takes it: the quotes of a double-quoted name
// removed.
std::string SybServerName(std::string_view name);

// A database that a prepared "use" text names: it must be a good name
// (SybGoodName) that the access control lets the session's user use; else
// (3, 56, 3005) is recorded and false returned.
bool SybUseAllowed(const std::string &name);
// Whether the access control lets the session's user use database (as the
// server names it, or double-quoted); false without a session.  Nothing is
// recorded.
bool SybMayUse(const std::string &database);
// After a "use" text ran: CurQualif (and the base configuration) follow the
// server's current database.
void SybFollowUse();

// ---------------------------------------------------------------------------
// Errors (errors.cpp)

// A message a callback kept, so that request 1007 can give its text.
struct StoredMessage {
  int32_t severity = 0;
  int32_t number = 0;  // the low byte of Client-Library's number (an OS number whole)
  std::string text;    // at most SybMessageTextMax characters
  uint64_t serial = 0; // order of keeping, from 1
};

// The kept messages, newest first.  At most SybMessagesKept: a new message
// beyond them drops the oldest.  QelGetError takes messages out.
extern std::deque<StoredMessage> message;
constexpr size_t SybMessagesKept = 1000;
constexpr size_t SybMessageTextMax = 1023;

// 1 at start: the first server message numbered 69 (the change of database
// context at the first "use") is ignored; 0 afterwards.
extern int QelSkipContextMsg;

// Message 222 (text and image values in a prepared statement) during a
// dynamic prepare: the prepare sets 0 (INSERT, UPDATE) or -1 (other
// statements) before it prepares and QEL_TOI_IDLE when it is done; the
// server callback makes it 1 (the message is ignored) or 2 (the message is
// reported).  While it is QEL_TOI_IDLE message 222 is an ordinary message.
extern int QelTextOrImage;
enum { QEL_TOI_IDLE = -2 };

// The message callbacks the connect installs; both return CS_SUCCEED.
CS_RETCODE QelStoreErrorC(CS_CONTEXT *context, CS_CONNECTION *connection, CS_CLIENTMSG *msg);
CS_RETCODE QelStoreErrorS(CS_CONTEXT *context, CS_CONNECTION *connection, CS_SERVERMSG *msg);

// Empties list; with drop, first takes out of the message list, for every
// triple of component 4 or -4, the oldest message of its native number kept
// after the serial since (0: any).
void QelFreeError(std::vector<ErrorTriple> &list, bool drop, uint64_t since = 0);

// Takes the oldest message numbered number kept after the serial since out
// of the list: its text into *text ("Message not found" when there is
// none) when text is given, the record into *taken when given.  true when
// one was found.
bool QelGetError(int number, std::string *text, StoredMessage *taken = nullptr, uint64_t since = 0);

// Runs the agent's own statements against an empty pending list: the list
// is set aside with a mark of the messages kept so far (SybErrorsAside);
// afterwards SybDropErrors discards what was recorded meanwhile, with the
// messages it came from, clears QelErrorIsSet and puts the set-aside list
// back, or SybKeepErrors puts it back with what was recorded meanwhile
// behind it.
struct SybErrorMark {
  std::vector<ErrorTriple> saved;
  uint64_t since = 0;
};
SybErrorMark SybErrorsAside();
void SybDropErrors(SybErrorMark mark);
void SybKeepErrors(SybErrorMark mark);

// The outcome of a Client-Library call of a handler: true when it failed
// (rc is not CS_SUCCEED or QelErrorIsSet is set); a failure that recorded
// no error adds (4, 57, 0), so the answer never reports it as a success.
bool SybCallFailed(CS_RETCODE rc);

// ---------------------------------------------------------------------------
// The agent's own SQL (routines.cpp)
//
// Each routine allocates and drops a command of its own on Connection.

// Runs text as one language command.  The outputs that are given are
// cleared, then bound in the order int, short, text to the first row's
// columns (the text holds a name of 30 characters).  1 when every result was
// a row, status, done or succeed result and the results ended normally;
// otherwise 0, or the return code of the call that could not allocate,
// build or send the command.
int QelExecute(const std::string &text, int *intOut = nullptr, short *shortOut = nullptr,
               std::string *textOut = nullptr);
// Makes database name current on the server and probes dynamic SQL there.
// allowNulls first sets its "allow nulls by default" option (from master)
// and afterwards runs "checkpoint"; quiet keeps the errors of a failed use
// out of the pending list unless the second try fails too.  1 when the
// database is current and dynamic SQL works there; a refused probe leaves
// CurQualif current and records (4, 56, 6) with QelErrorIsSet; a failed
// use after allowNulls returns to CurQualif.  The name is the caller's to
// check (SybGoodName).
int QelUse(const std::string &name, bool allowNulls, bool quiet);
// Sets the current database's "select into" option on or off; reports
// nothing.
void QelNoLog(int on);
// 1 for an empty name, else the number of databases named name (0 or 1).
int QelIsGoodQualifier(const std::string &name);
// The server's databases but model, joined by commas; empty without a
// session or on failure.  The text lives until the next call.
const char *QelGetDatabaseList();
// The session's date order (CS_OPT_DATEFORMAT), 0 when it cannot be read:
// the dialect's date texts follow it (SybReadDateFormat).
int SybSessionDateFormat();

// ---------------------------------------------------------------------------
// Statement table (statements.cpp)

// One result column: the name and sizes the describe answer reports, the
// column format the prepare, execute and more-results answers send, and the
// buffers the fetch binds for one row (every row of a block goes through
// them, so they follow the rows fetched, not the rows a block may hold).
// Every field starts at zero.
struct SybColDesc : QelColumnCore {
  int32_t LongSize = 0;              // length of the spooled long value
  std::string SpoolFile;             // temporary file of a long value, empty for none
  int32_t CutSlot = -1;              // row slot of a value cut without spool file, -1 none
  int32_t DbSize = 0;                // maxlength, or the catalog kind's length
  int16_t Precision = 0;             // described precision, or the catalog kind's
  int16_t Scale = 0;                 // described scale, 0 for catalog columns
  bool Identity = false;             // CS_IDENTITY in the described status: an identity column
  QelBuffer<char> Buffer;            // BufSize bytes per row
  int32_t BindType = 0;              // the datatype the fetch binds the column as
  QelBuffer<CS_INT> Lengths;         // returned length per row
  QelBuffer<CS_SMALLINT> Indicators; // null indicator per row
};

// Row slot 0 as fetches left it, one record each: every column's
// indicator, length and buffer bytes (ValueBytes a record, each column's at
// its offset).
struct SybSlotRecords {
  QelAheadBuffer<CS_SMALLINT> Indicators; // Columns a record
  QelAheadBuffer<CS_INT> Lengths;         // Columns a record
  QelAheadBuffer<char> Values;            // ValueBytes a record
  size_t Columns = 0;
  size_t ValueBytes = 0;
};

// The fetches made ahead of the next request 1010 (fetch.cpp): each one's
// return code and its record (kept between readings); the fetch that ended
// the reading (no row, a failed row, a message) is the last, with what its
// messages recorded.
struct SybReadAhead {
  std::vector<CS_RETCODE> Rcs;
  SybSlotRecords Records;
  size_t Next = 0;                 // the next fetch to hand out
  std::vector<ErrorTriple> Errors; // recorded by the last fetch
  int ErrorIsSet = 0;              // QelErrorIsSet after it
};

// One client statement: the shared part (qelstmt.h, with the parameter
// entries) and what the Sybase agent adds.
struct SybStmtSlot : QelStmtCommon {
  CS_COMMAND *Command = nullptr;       // owned from allocation to drop or disconnect
  std::vector<int16_t> ParamOdbcTypes; // ODBC SQL type of every value, set 1 included
  std::vector<SybColDesc> ColDescs;    // the result columns
  int32_t BlockRows = 1;               // rows of a block in row mode: MaxRowBlock at describe
  unsigned char IsProcedure = 0;       // a stored-procedure call, run as an RPC
  std::string ProcQualifier;           // database part of the procedure's name
  std::string ProcOwner;               // owner part
  std::string ProcName;                // procedure name
  int32_t ProcNumber = -1;             // the number after ';', -1 for none
  std::vector<CS_DATAFMT> ProcParams;  // formats of the procedure's input parameters
  int32_t NbProcParams = 0;            // entries in ProcParams
  std::string SqlText;                 // the prepared text (a call's EXECUTE text)
  int32_t CursorOption = 0;            // 1: the SELECT holds FOR (a cursor for update)
  // A procedure call's argument texts, one per input parameter of the
  // procedure (QelParseProcedureArgs, SybPlaceCallArgs): "?" (the next
  // marker's value) or "?k" (the k-th marker's), a quoted literal, "null",
  // a number, or empty for a parameter without argument.
  std::vector<std::string> ProcArgs;
  // The first set's counted values as they arrived, so that a piece is
  // appended to the raw value and the whole is converted again.
  std::vector<std::vector<unsigned char>> ParamRaw;
  // The values of the set being executed, converted (SybBindSet): later
  // sets stay in Params as they arrived, so an execution may run again.
  std::vector<QelParam> CurValues;
  SybReadAhead Ahead; // rows fetched ahead of the next request 1010
  // Of the open result: the fetches handed to requests 1010, and whether
  // reading ahead stopped for good (the session wrote meanwhile).
  int64_t FetchesServed = 0;
  bool AheadOff = false;
};

// The statement table: record s - 1 for statement number s; grows by one
// record, never shrinks; a dropped record is free for the next allocation.
extern QelStmtTable<SybStmtSlot> SybStmt;

// The record of statement number s when 1 <= s <= SybStmt.size() and it is
// in use; null otherwise.
SybStmtSlot *QelSlot(int s);

// Releases column entries with their buffers, and removes their spool
// files.
void freedefreturn(std::vector<SybColDesc> &entries);

// Releases everything a record holds, as a drop does: cancels every result
// of its command and drops the command, releases its parameters, column
// entries and texts, and marks the record free.
void SybReleaseStmt(SybStmtSlot &slot);

// Describes the result set on which cmd stands (count columns) into
// statement s's column entries, by the request code origin: the catalog
// requests' codes give their columns the ODBC catalog names and types by
// position, every other code keeps the server's description.  The old
// entries are released only once the new ones are complete.  false, with
// (3, 57, 0) and the old entries kept, when the buffers cannot be had or
// would take the session's fetch buffers past their bound (qelbuffers.h).
bool QelDescribeResultSet(int s, CS_COMMAND *cmd, int origin, int count);

// The datatype a user type stands for (the reported one for other user
// types): the one table of user types, which the description of result
// columns reads (SybCatalogDatatype adds intn).
int SybUserTypeCorrection(int datatype, int usertype);

// ---------------------------------------------------------------------------
// Parameter value conversion (params.cpp)
//
// Each converts one value of statement s's parameter param in place into
// the form Client-Library takes for the SQL type: on success value and
// length are replaced (length never counts a terminator) and the SQL type
// may change (a long type to its short form); a value that needs no
// conversion is kept.  1 converted or kept; 0 refused with a triple in the
// pending list ((3, 11, 0) not convertible, (3, 21, 0) out of range), the
// value, its length and the SQL type as they were.  A lost fraction or a
// cut value adds the warning (-3, 3, 0).  Sources, in the binder's
// in-memory form:
//   StoreINT1       1 byte (WireTypes 1, 11, 14)
//   StoreINT2       int16_t (2, 12), isSigned 0 for the unsigned form
//   StoreINT4       int32_t (3, 13), isSigned likewise
//   StoreFLOAT      float (4); StoreDOUBLE double (5)
//   StoreVCar       the characters (9, 15); StoreVBin the bytes (10, 16)
//   StoreTIMESTAMP  the date text in the server's date order (6, 7, 8;
//                   QelConvertDate)
int StoreINT1(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale);
int StoreINT2(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale, int16_t dataFlag, int isSigned);
int StoreINT4(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale, int16_t dataFlag, int isSigned);
int StoreFLOAT(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
               int32_t &length, int32_t precision, int16_t scale);
int StoreDOUBLE(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
                int32_t &length, int32_t precision, int16_t scale);
int StoreVCar(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale);
int StoreVBin(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale);
int StoreTIMESTAMP(int s, int16_t &sqlType, int param, std::vector<unsigned char> &value,
                   int32_t &length, int32_t precision);

// StoreData: converts one value of statement s's parameter param by its
// WireType through the Store family (a NULL, data flag 0, is kept as it
// is); a bit byte other than 0 or 1 gives (3, 23, 0), a WireType the family
// has no member for (3, 10, 0).  1 converted, 0 refused.
int StoreData(int s, int wire, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale, int16_t dataFlag);

// The values of statement slot's current set (CurSet) into CurValues: the
// first set's as bound (converted then), a later set's converted with
// StoreData from copies, their SQL types recorded in ParamOdbcTypes.  false
// when a value is refused (its triple recorded).
bool SybBindSet(int s, SybStmtSlot &slot);

// ---------------------------------------------------------------------------
// Preparation (prepare.cpp)

// Prepares and describes text for statement s through dynamic SQL under a
// fresh id (origin the request on whose behalf, its code choosing catalog
// column names), or, with origin SYB_PROCEDURE_RESULT, describes the result
// set on which the caller's command stands (*columns given).  *columns:
// the result columns (0 for none).  1 the statement can be used; 0 it
// cannot, with the reasons in the pending list (at least one error).
// Every exit leaves the row limit at 0, QelTextOrImage at QEL_TOI_IDLE,
// and in normal mode the command dropped and the dynamic statement
// deallocated; a failure keeps the statement's previous description.
enum { SYB_PROCEDURE_RESULT = 32767 };
int QelDoPrepare(CSHandle c, int s, const char *text, int origin, int16_t *columns,
                 CS_COMMAND *command);

// The name of marker n (from 1) as the numbering writes it.
std::string SybMarkerName(int n);

// ---------------------------------------------------------------------------
// Stored procedures (procedures.cpp)

// Cuts "EXECUTE [q.][o.]name[;n]rest": 1 with the parts (at most 79
// characters each, not trimmed), the number (-1 for none) and the rest;
// 0 when the text is no EXECUTE of a name.
int QelCutProcedure(std::string_view text, std::string &qualifier, std::string &owner,
                    std::string &name, int32_t &number, std::string *remainder);
// 1 when the procedure the text calls exists in its database or in
// sybsystemprocs; 0 otherwise (also when a name part is no identifier).
int QelIsCorrectProcedure(std::string_view text);
// The input parameters of a procedure as formats (name, datatype by the
// user type, CS_INPUTVALUE), in the server's row order; *count their number.
std::vector<CS_DATAFMT> QelGetInputParamForProcedure(const std::string &qualifier,
                                                     const std::string &owner,
                                                     const std::string &name, int32_t number,
                                                     int32_t *count);
// A procedure call written as a language command: "exec" or "execute" (or
// nothing before a system procedure's name, "sp_..."), the
// procedure's name ([q.][o.]name[;n]) and arguments by position, then by
// name ("@param = value"), each value a marker, a quoted literal, NULL, a
// number or a word (the text it spells).  true with the call's name part as "EXECUTE name" and the
// arguments (values in the form of SybParseArgs, the k-th marker "?k");
// false for any other text (a status variable, an OUTPUT argument, more
// after the call), which stays a language command.
struct SybCallArg {
  std::string name; // "@param", or empty by position
  std::string value;
};
bool SybCutLanguageCall(std::string_view text, std::string &call, std::vector<SybCallArg> &args);
// The arguments of a language call placed by the procedure's parameters
// (asked of the server): false when one has no parameter (too many, a name
// it does not have, one given twice).
bool SybPlaceCallArgs(const std::string &qualifier, const std::string &owner,
                      const std::string &name, int32_t number, const std::vector<SybCallArg> &given,
                      std::vector<std::string> &args);
// The same for the procedure named by the parts, its parameter count asked
// of the server: 1 with args set, 0 after (3, 31, 0) or a server error.
int QelParseProcedureArgs(const std::string &qualifier, const std::string &owner,
                          const std::string &name, int32_t number, std::string_view text,
                          std::vector<std::string> &args);
// Runs statement s's procedure call (origin 1008, 1024 or 1032) and sends
// the one answer of the request.
void QelExecProcedure(CSHandle c, int s, int origin);

// ---------------------------------------------------------------------------
// Execution (execute.cpp)

// Closes statement slot's result: cancels the current result (or all),
// drains the rest, and unless it is a procedure call closes and
// deallocates its cursor.  ResultsPending becomes 0.
void SybCloseResults(SybStmtSlot &slot, CS_INT cancel);
// Declares the cursor of statement slot's open result again under name on
// its command and opens it with the values of the set being executed: true
// once its rows may be fetched; on failure nothing stays declared.
bool SybOpenCursorAgain(SybStmtSlot &slot, const std::string &name);

// Writes long values that went as marker texts into the rows of table that
// hold them: one entry per value, its bytes and its 0-based marker index.
// 1 when every value was written; 0 otherwise (the table name not of the
// forms t, o.t, d.o.t, d..t of identifiers included).
struct SybLongValue {
  const unsigned char *bytes;
  int32_t length;
  int marker;
};
int QelSendTextImageParams(const std::string &table, const std::vector<SybLongValue> &values);
// ---------------------------------------------------------------------------
// Fetching (fetch.cpp)

// The spool directory of this process (made private on first use) and the
// removal of every spool file left, at disconnect and exit.
void SybRemoveSpoolFiles();

// Reading ahead (qelahead.h): QelDropReadAhead is defined here.
// Before the session runs a statement that may write (any but a query's
// cursor, a rollback): every other statement whose rows read ahead are
// not the last of its result gives them back, so that they are read after
// the write.
void SybRereadHeldRows(int except);

// ---------------------------------------------------------------------------
// Catalog requests (catalog.cpp) and the rewriting of their rows
// (catrows.cpp)

// Rewrites row slot r of statement st, prepared by a catalog request, in
// place in its column buffers: server codes into ODBC values (type names
// and numbers, nullability, uniqueness, index kinds, key sequence).  first:
// the row is the first of its result set.  Other origins are not touched.
void SybRewriteRow(SybStmtSlot &st, int r, bool first);
// The Client-Library datatype a syscolumns user type stands for, or
// delivered for a user type the rewrite does not map: the user types of
// SybUserTypeCorrection, and intn (13) as SMALLINT.  The catalog rows and
// the procedure parameters read their types with it.
int SybCatalogDatatype(int usertype, int delivered);

// ---------------------------------------------------------------------------
// Driver information (info.cpp)

// The answer of info type 1001 for the server's databases (server, as
// QelGetDatabaseList gives them): the configured bases that are not among
// them, then the server's, each only when the session's user may use it;
// without a server list (no session) every configured base.
std::string SybDatabaseChoice(const std::string &server);

// ---------------------------------------------------------------------------
// Interactive test (interactive.cpp)

// Its message callbacks: each prints the message ("Client(n):text",
// "Server(n):text", a line end added unless the text has one) and counts
// its screen lines; a client message of an error sets QelErrorIsSet.
// Both return CS_SUCCEED.
CS_RETCODE MsgC(CS_CONTEXT *context, CS_CONNECTION *connection, CS_CLIENTMSG *msg);
CS_RETCODE MsgS(CS_CONTEXT *context, CS_CONNECTION *connection, CS_SERVERMSG *msg);

// ---------------------------------------------------------------------------
// Answer senders whose bodies come from the statement (answers.cpp): one
// answer each, the pending list as its error part.  The others are the
// shared ones (qelsenders.h).

// 2014: flag, markers and the statement's column formats.
void QelAswDescribeCol(CSHandle c, int handle, short columns, const SybStmtSlot &stmt);
void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, const SybStmtSlot &stmt);
// 2008: the set, the row counts and, for a stored-procedure call with a
// described result, its column formats (none for other statements, whose
// formats went out with 2014).
void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts,
                   const SybStmtSlot &stmt, bool withColumns);
// 2024: flag (0 no result set, 1 a cursor, 2 a stored-procedure call), the
// set, the row counts and the column formats (none when the answer carries
// an error, unless keepColumns).
void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const SybStmtSlot &stmt, bool keepColumns = false);
// 2032 in its extended form: flag 0 alone, or 3, the current set, 0 and the
// column formats.
void QelAswMoreResultsExtended(CSHandle c, int handle, short flag, const SybStmtSlot &stmt);

// How this agent's row blocks and column pieces are built (rowblock.h):
// packets of up to 2043 bytes in row mode, a zero triple in every packet
// and the errors in a short 2025 of their own, an early end when the client
// has sent data (looked for when a block's first packet is full, then at
// most every 100 µs), the bytes that remain as the state of a piece, and
// timestamp fractions in milliseconds.
extern const RowBlockPolicy SybRowBlock;

#endif
