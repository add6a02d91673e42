// The layer's inner state: contexts, connections (dialect/connection.h,
// where the dialect sees them too) and commands, and the helpers its
// modules share. Not for callers.
#ifndef ZOR_CTINT_H
#define ZOR_CTINT_H

#include "ctlib.h"
#include "dialect/connection.h"
#include "dialect/datetext.h"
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
struct CmdExtra; // parameters, cursor, dynamic operation of a command

// Where a statement that prepareKept handed out goes back when its user
// ends it (kept.cpp): the cache, the text it is kept by, the statement
// itself (a statement put in its place since is not the kept one), and the
// cache's generation when it was handed out.
struct KeptTicket {
  std::weak_ptr<KeptStatements> cache;
  std::string text;
  sqlite3_stmt *handle = nullptr;
  size_t tail = 0;
  uint64_t generation = 0;
};

// What a client statement's compilation on a connection reads besides its
// text (see readKeptStamp).
struct KeptStamp {
  uint64_t rights = 0;
  std::vector<std::pair<std::string, int64_t>> schemas; // name, PRAGMA schema_version
  bool operator==(const KeptStamp &) const = default;
};
} // namespace ct

struct CS_CONTEXT {
  CS_CLIENTMSG_FUNC clientCb = nullptr;
  CS_SERVERMSG_FUNC serverCb = nullptr;
  bool initialised = false;
  std::set<CS_CONNECTION *> connections;
};

namespace ct {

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
  ct::KeptTicket kept;             // st came from prepareKept
  std::shared_ptr<ct::CmdExtra> x; // made on first use
};

namespace ct {

// Messages. Client numbers carry their severity in bits 8-15. (The server's
// messages: dialect/connection.h.)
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

// Sessions (the calls the dialect makes as well: dialect/connection.h).
// Switches con to database name (after checking that the login may enter it),
// raising the context-change message when announce is set; false with a
// message otherwise.
bool useDatabase(CS_CONNECTION *con, std::string_view name, bool announce = true);
// Runs one of the layer's own statements past the authorizer.
dbc::Error internalExec(CS_CONNECTION *con, const char *sql);
dbc::Error internalSavepoint(CS_CONNECTION *con, dbc::SavepointStep step, std::string_view name);

// Object permissions (permissions.cpp).
// Before a statement compiles on con's current connection: reads what the
// checks need of each database attached to it, where that changed.
void readRights(CS_CONNECTION *con);
// A number that moves on whenever what the checks know of the databases
// of con changes (read by readRights): the checks of a statement compiled
// under one value decide alike while it stays. For a session user other
// than sa it moves with the schema version of every database but temp
// too (readRights reads nothing for sa).
uint64_t rightsGeneration(CS_CONNECTION *con);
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
// Compiles sql into st as prepareClient does, or hands out the statement
// kept from an earlier compilation of the same text while nothing that
// compilation read has changed (kept.cpp); ticket tells giveBack where it
// goes back.
dbc::Error prepareKept(CS_CONNECTION *con, dbc::Statement &st, std::string_view sql, size_t *tail,
                       KeptTicket &ticket);
// The stamp of con's current database now (readRights first): the checks'
// generation and the schema version of each database of the connection
// (for a user other than sa the generation stands for every one but
// temp's, which is then 0). Two equal stamps compile a text alike. False
// when a version could not be read: nothing is to be kept or served then.
bool readKeptStamp(CS_CONNECTION *con, KeptStamp &s);
// Ends st: kept for the next prepareKept of its text when ticket says it
// came from one, finalized otherwise. The ticket is emptied.
void giveBack(dbc::Statement &st, KeptTicket &ticket);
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
// Writes d as DATETIME or DATETIME4 (datatype); Overflow when DATETIME4
// cannot hold it.
Conv putDateTime(const dbc::DateTime &d, CS_INT datatype, void *dst, CS_INT &outlen);
// Reads a caller's value of type fmt.datatype (len bytes at src).
Conv readValue(const CS_DATAFMT &fmt, const void *src, CS_INT len, Value &out, int dateFormat);

} // namespace ct

#endif
