// The Informix back end's shared state and the calls its modules make of
// each other: the session globals, the statement table (one slot per client
// statement, each with the engine's prepared statement "query<r>" and
// cursor "cursor<r>" of the embedded-SQL layer), the column descriptors,
// the engine operations (IFXSTMT) and the answer senders.  The request
// handlers themselves are declared in qelhandlers.h, where the dispatcher
// finds them.
//
// The protocol rules the three back ends share (the error store, the plain
// answer senders, the statement table with cursor names and statement
// options, the block-size options, ...) live in common/backend; this back
// end gives them its policy and its statement table (statements.cpp).
//
// Modules (one file each in informix/):
//   answers.cpp     the senders whose bodies come from the statement records
//   errors.cpp      request 1007's texts
//   login.cpp       the UNIX login of the connecting user
//   session.cpp     connect, disconnect, engine kind and version,
//                   transactions, connection options
//   statements.cpp  the statement table, allocate, free, freedefreturn
//   engine.cpp      the engine operations on a slot (IFXSTMT)
//   prepare.cpp     preparation, native SQL, column description, the type
//                   table, the session's directory of BYTE and TEXT files
//   execute.cpp     execution, execute-direct, more results
//   params.cpp      parameter binding and value conversion (StoreData)
//   fetch.cpp       row blocks and pieces of long values
//   catrows.cpp     catalog row rewriting, owner-name quoting
//   catalog.cpp     the catalog requests on tables, columns, types, special
//                   columns and statistics, and what every catalog request
//                   shares (catalog.h)
//   catkeys.cpp     the catalog requests on primary and foreign keys
//   catprocs.cpp    the catalog requests on procedures and their columns
//   info.cpp        the information request
//   interactive.cpp the interactive test
//
// Everything here is process-wide: an agent process is single-threaded and
// serves one client.
#ifndef ZOR_INFORMIX_BACKEND_H
#define ZOR_INFORMIX_BACKEND_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cslayer.h"
#include "esql5.h"
#include "ifxopts.h"
#include "qelahead.h"
#include "qelblocks.h"
#include "qelbuffers.h"
#include "qelerrors.h"
#include "qelparams.h"
#include "qelproto.h"
#include "qelsenders.h"
#include "qelstmt.h"

// ---------------------------------------------------------------------------
// Session (session.cpp)

// Longest database and user name a connect takes (the texts of the
// session hold 40 bytes); longer ones are refused.  The product text is
// kept to 255 characters.
enum { IFX_NAME_MAX = 39, IFX_PRODUCT_MAX = 255 };

extern std::string CurQualif;      // current database as the client gave it (folded)
extern std::string CurUser;        // connected user as the client gave it (folded)
extern std::string CurProduct;     // the client's product text, for option 109
extern const char *CurDbmsName;    // base configuration's DBMS name, or null
extern const char *CurDbmsVersion; // base configuration's DBMS version, or null
extern int QelIsConnected;         // 1 after a successful connect
extern int QelIsOnLine;            // 1 OnLine, 0 SE, -1 unknown
extern int QelIsAnsi;              // 1: the current database is MODE ANSI
// The current database (folded like CurQualif); none before the first
// successful connect.  Read at each use ({fn DATABASE()}, catalog texts).
extern std::optional<std::string> QelDBName;
// The currency prefix of money texts (DBMONEY, else "$"), set at the first
// connect of the process, and its length (0 before).
extern std::string prefixmoney;
extern int lenmoney;

extern int AutoCommit; // 1: autocommit; 0: a transaction is always open
extern int QelTxn;     // isolation level last set (ODBC value, 1 at start)

// The engine version text for database (the current one): at most 8
// characters, "unknown" when not connected or not found.  A static buffer,
// overwritten by the next call.
const char *QelGetVersion(const char *database);

// Before a successful connect (and after a disconnect) a handler that is
// about to run an engine statement refuses with (3, 56, 0): false then,
// with the triple set.
bool IfxNeedsConnection();

// The engine's statement and cursor names of every slot are forgotten
// after a DATABASE or CLOSE DATABASE that succeeded: the layer has dropped
// them with the database they belonged to.
void IfxDatabaseChanged();

// ---------------------------------------------------------------------------
// Login (login.cpp)

// The check of a UNIX login: 1 when user (a name of at least 3 characters
// in double quotes looked up without them) is an account of the password
// file and password its password; 0 when the name is empty or unknown, the
// stored field is empty or locked ("!", "*"), the password does not match,
// the dates of the shadow entry it matched refuse it as the system's login
// does (expired account, forced change, password too old), or the account
// has uid 0 and RootLogin is off (the reason traced).  No side effect: nothing is switched and
// nothing is put into the environment; the password is neither traced nor kept.  The account
// accepted is remembered for IfxLoginEnvironment and IfxLoginSwitch, and
// the stored hash that matched first is kept for that account's later
// checks (once the process runs as the user the shadow file is out of
// reach).
int QelChangeUser(const char *user, const char *password);
// The first name of the uid of the account QelChangeUser accepted last (the
// account's own name when the login named an alias of it); "" when none.
std::string IfxLoginAccountName();
// HOME and LOGNAME of the account QelChangeUser accepted last (before the
// base configuration's DEFINEs, which may set them again).
void IfxLoginEnvironment();
// Makes the process the account QelChangeUser accepted last: 1 done (or
// the process already runs as that account); 0 refused: a switch is needed
// and the process does not run as root (nothing changed); -1 a step failed
// (traced; the process may be half switched and must not go on serving).
int IfxLoginSwitch();

// ---------------------------------------------------------------------------
// Statement table (statements.cpp)

// One result column.  Every field starts at zero.  Its fetch buffer holds
// one row: every row of a block goes through it, so that memory follows
// the rows fetched, not the rows a block may hold.
struct IfxColumn : QelColumnCore {
  std::optional<std::string> LongData; // the long value's bytes, or its file (BYTE, TEXT)
  int32_t LongLength = 0;              // total length of the current long value
  QelBuffer<unsigned char> Buffer;     // the fetch buffer: BufSize bytes per row
  int32_t CType = 0;                   // host type the column is fetched in
  QelBuffer<int16_t> Lengths;          // one per buffered row
  QelBuffer<int16_t> Indicators;       // one per buffered row
  std::string TempFile;                // BYTE, TEXT: the file the values go to
};

// Rows fetched from the open cursor ahead of the next request 1010
// (fetch.cpp): each row as the fetch left it in row slot 0, every column's
// fetched bytes and its indicator; and, when the fetch after them ended the
// rows or failed, that fetch's status.  The cursor stays open behind an end
// or a failure held here until the request delivering it closes it.
struct IfxReadAhead {
  QelAheadBuffer<unsigned char> Rows; // Count rows of Stride bytes from row First (kept)
  std::vector<uint32_t> Widths;       // per column: the bytes a fetch writes at its slot 0
  size_t Stride = 0;
  size_t First = 0;
  size_t Count = 0;
  std::vector<unsigned char> Last; // the row the client had last, in a held row's form
  bool Ended = false;              // the fetch after the rows held returned Code (100 at the end)
  int32_t Code = 0;                // its LastCode
  std::string Message;             // its LastMessage
};

// One client statement: the shared part (qelstmt.h, with the parameter
// entries and the set row counts) and what the Informix back end adds.
struct IfxStmtSlot : QelStmtCommon {
  int32_t LastCode = 0;           // engine status of the last engine operation (or 100)
  std::string LastMessage;        // its insertion text after a failure, else empty
  int32_t RowsProcessed = 0;      // rows of the last OPEN or EXECUTE
  int16_t AddedOrderColumns = 0;  // select-list columns the ORDER BY emulation added
  std::vector<IfxColumn> Columns; // the result columns, the first NbCols described
  int32_t ForUpdate = 0;          // the query holds the word FOR
  int32_t BlockRows = 1;          // rows of a block in row mode: MaxRowBlock at prepare
  // Per parameter position: the converted copy of the value bound there,
  // which the input descriptor points into until the position is bound
  // again.
  std::vector<std::vector<unsigned char>> Bound;
  // 1 while the input descriptor holds set 1's values for every marker,
  // bound by request 1013 without a warning, with EscapeScan as it was
  // then (BoundEscape): the execution needs not bind them again. 0 when
  // another set, or nothing known, is bound.
  int32_t BoundSet = 0;
  int16_t BoundEscape = 0;
  IfxReadAhead Ahead;    // rows read ahead of the next request 1010
  bool AheadOff = false; // reading ahead stopped for this result (the session wrote meanwhile)
};

// The statement table: slot s - 1 for statement number s.  Grows by one
// slot, never shrinks; a dropped slot is free for the next allocation.
extern QelStmtTable<IfxStmtSlot> IfxStmt;
// The number of slots.
int NbStmts();

// The slot of statement number s when 1 <= s <= NbStmts() and the slot is
// in use; null otherwise.
IfxStmtSlot *QelSlot(int s);

// The first slot in use whose cursor name is name (compared with case),
// or -1: the statement translation names a positioned statement's cursor
// by that slot's engine cursor.
int IfxSlotOfCursor(std::string_view name);

// Releases a column-descriptor array: the temporary file of each BYTE and
// TEXT column is removed, then the buffers and the array itself.
void freedefreturn(std::vector<IfxColumn> &columns);

// After COMMIT WORK or ROLLBACK WORK without held cursors: every slot with
// an open result is marked closed (the engine closed its cursor).
void QelDoCloseOpenStmt();

// ---------------------------------------------------------------------------
// Engine operations (engine.cpp)
//
// Every engine action on a client statement runs through IFXSTMT with the
// statement's 0-based slot.  Result 0, or -1 with the reason in the slot's
// LastCode (the engine's status, or 100 for an index outside a descriptor,
// a missing long value or result description) and, for engine failures,
// LastMessage.  On entry (slot in range) LastCode, RowsProcessed and
// LastMessage are cleared.
enum IfxOperation {
  IFX_GROW = 1,              // per-slot engine state for every slot of the table
  IFX_PREPARE = 2,           // PREPARE query<r> FROM text
  IFX_DESCRIBE = 3,          // column index of the description (DESCRIBE once per PREPARE)
  IFX_EXECUTE = 4,           // DECLARE and OPEN cursor<r>, or EXECUTE (no result columns)
  IFX_BIND = 5,              // points result entry index at a buffer (or a locator file)
  IFX_FETCH = 6,             // FETCH NEXT; at the end (100) or an error the cursor is closed
  IFX_CLOSE = 7,             // CLOSE cursor<r> when open
  IFX_LONG_PIECE = 8,        // bytes of column index's long value from offset
  IFX_NONE = 9,              // always -1
  IFX_RELEASE = 10,          // CLOSE when open; the slot's engine state back to nothing
  IFX_PARAM_DESCRIPTOR = 11, // a new parameter descriptor of index entries (0: none)
  IFX_SET_PARAM = 12,        // parameter entry index: host type, length, data or NULL
  IFX_MARK_CLOSED = 13       // an open cursor counts as closed (a transaction end closed it)
};

// The members each operation reads or writes (unused ones stay 0).
struct IfxOpArgs {
  int32_t *length = nullptr;      // 3: engine length out
  int16_t *engineType = nullptr;  // 3: engine type out (0..14)
  char *name = nullptr;           // 3: name buffer
  uint32_t *nameLength = nullptr; // 3: in the buffer's capacity, out the name's length
  int32_t *displaySize = nullptr; // 3
  int16_t *precision = nullptr;   // 3
  int16_t *scale = nullptr;       // 3
  int16_t *nullable = nullptr;    // 3: nullable out; 5, 12: the indicator
  char *data = nullptr;           // 5, 8, 12
  int32_t dataLength = 0;         // 5, 12: value length; 8: most bytes to copy
  int32_t hostType = 0;           // 5, 12
  int32_t *byteCount = nullptr;   // 8: bytes copied
  int32_t offset = 0;             // 8
  const char *fileName = nullptr; // 5: BYTE or TEXT values go to this file; it must
                                  //    stay valid while the cursor is fetched
  bool keepOpen = false;          // 6: the cursor stays open at the end (100) or on an
                                  //    error; the caller closes it (7) when it delivers that
};

int IFXSTMT(int operation, int slot, const char *text = nullptr, int index = 0,
            const IfxOpArgs &args = IfxOpArgs());

// The engine state of slot: 0 nothing prepared, 1 prepared, 2 described
// or cursor closed, 3 cursor open (-1 for a slot without engine state).
int IfxSlotState(int slot);

// The engine's names of a slot: "query<r>" and "cursor<r>".
std::string IfxQueryName(int slot);
std::string IfxCursorName(int slot);

// Opens slot's query again on a cursor of its own while the slot's stays
// open, with the values it was opened with, and fetches skip rows from it
// into the slot's buffers; when same() then holds, the first cursor goes
// and the new one takes its place (true).  Otherwise the new one goes and
// nothing changes (false); so too when the values were bound again since,
// and for a statement other than a SELECT.
// sqlca is as it was before.
bool IfxOpenAgainAt(int slot, int64_t skip, bool (*same)(int slot));

// ---------------------------------------------------------------------------
// Answer senders (answers.cpp) whose bodies come from the statement: one
// answer each, the error store as it stands.  The others are the shared
// ones (qelsenders.h).  columns counts the client's columns (without the
// added ORDER BY columns); no more entries are sent than the statement has
// descriptors for.

void QelAswDescribeCol(CSHandle c, int handle, short columns, const IfxStmtSlot &stmt);
void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts);
void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, short columns,
                   const IfxStmtSlot &stmt);
// 2024: NbCols - AddedOrderColumns column formats, none when the answer
// carries an error.
void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const IfxStmtSlot &stmt);

// The entry of a column in answer 2005 (display size by SQL type, type
// name by engine type, flags).
QelDescribeEntry IfxDescribeEntry(const IfxColumn &column);

// ---------------------------------------------------------------------------
// Preparation (prepare.cpp)

// What a described column becomes: its ODBC SQL type, wire type, precision
// and scale (answered to the client), the bytes of one row slot, the extra
// bytes behind the rows, and the host type it is fetched in.
struct IfxColumnType {
  int16_t sqlType = 0;
  int16_t wireType = 0;
  int32_t precision = 0;
  int16_t scale = 0;
  int32_t rowSize = 0;
  int32_t extra = 0;
  int32_t hostType = 0;
};
// The type table: an engine type as operation 3 describes it (display
// size, precision and scale; the first and last units for DATETIME and
// INTERVAL), catalogMark: a catalog column (CHAR becomes VARCHAR).
IfxColumnType IfxTypeOf(int engineType, int displaySize, int precision, int scale, bool catalogMark,
                        int maxColBlock);

// -selectby: adds the ORDER BY column that the engine's message names to
// the select list of text (", name" before the FROM that precedes the
// ORDER BY list, a name qualified in the list taken whole).  false, text
// unchanged: no ORDER BY list, no FROM, no such name, or a name already
// added, an eleventh name or one over 254 characters.
bool IfxAddOrderColumn(std::string &text, const std::string &message,
                       std::vector<std::string> &added);
// Whether text holds the word FOR outside quotes (a non-letter before it,
// a blank after it).
bool IfxHasForWord(std::string_view text);

// The error maps of preparation and execution: the ODBC index of an engine
// status, 0 when the map does not hold it; the Set forms set (4, index, 0)
// or (4, 56, status).
short IfxPrepareErrorIndex(int code);
short IfxExecuteErrorIndex(int code);
void IfxSetPrepareError(int code);
void IfxSetExecuteError(int code);

// The session's private directory (0700) of BYTE and TEXT files, made at
// the first use (after the login): "" when it cannot be made.  Removed
// with its files at the session's end.
const std::string &IfxTempDir();
void IfxRemoveTempDir();

// ---------------------------------------------------------------------------
// Execution and parameters (execute.cpp, params.cpp)

// The indicator passed for every value that is not NULL (0).
extern int16_t tonotnull;

// Binds the values of parameter set `set` (from 1) of statement s through
// StoreData: 0, or 1 with the triple set ((3, 10, 0) for a marker without
// a value).
int IfxBindSet(int s, IfxStmtSlot &stmt, int set);
// Binds one kept entry at parameter param (from 1): a character value
// that holds a date escape binds as that date when escape scanning is on.
int IfxBindEntry(int s, IfxStmtSlot &stmt, int param, const QelParam &entry);
// A date, time or timestamp escape ("{d '...'}", or the vendor form
// "--(*vendor(microsoft),product(odbc) d '...' *)--") behind blanks:
// true with its value and WireType (7, 6 or 8).
bool IfxDateEscape(std::string_view text, DateValue &date, int &wireType);

// One value into the statement's input descriptor at parameter param (from
// 1), converted by WireType for the target SQL type: 0, or non-zero with
// the triple set.  The value is read, never changed.
int StoreData(int s, int16_t wireType, int16_t sqlType, int16_t param, const void *value,
              int32_t length, int32_t precision, int16_t scale, int16_t dataFlag);

// ---------------------------------------------------------------------------
// Fetching and catalog rows (fetch.cpp, catrows.cpp)

// The fields of a date, time or timestamp value; fraction in millionths.
struct IfxFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};
// A DATETIME YEAR TO FRACTION(5) of the runtime: digits d0 to d9 (missing
// ones 0).
IfxFields IfxDatetimeFields(const dtime_t &value);
// An INTERVAL: its own fields in their places (negative ones negated).
IfxFields IfxIntervalFields(const intrvl_t &value);

// Reading ahead (qelahead.h): QelDropReadAhead, defined here, drops the
// rows read ahead of a statement and the end held after them (the cursor
// stays as it is).  Whatever ends or restarts the cursor calls it: the
// engine operations 2, 4, 7, 10 and 13 and a change of database.
// Before slot runs a statement that may write (all but a SELECT's cursor)
// or the session rolls back (slot -1): every other statement whose rows
// read ahead are not the last of its result gives them back, so that they
// are read after the write.
void IfxRereadHeldRows(int slot);

// Rewrites row slot r of a catalog statement's columns by its origin.
void IfxCatalogRow(IfxStmtSlot &stmt, int r);
// Quotes an owner name in place ('Name') when it holds a letter of the
// case the database does not fold to, the indicator is 0 and the quoted
// name fits room bytes (its NUL included).
void QelNormal(int16_t indicator, char *name, size_t room);
// Removes such quotes from an owner argument in place.
void QelUnNormal(char *name);

#endif
