// The layer's state for parameters, dynamic statements, cursors and text
// and image values, and the hooks through which the command module reaches
// it. Not for callers.
//
// A connection keeps its dynamic statements by id and its cursors by name
// (each unique on the connection, each owned by the command that made it:
// dropping the command releases them) and the text and image descriptors
// it handed out. A command keeps the parameters given with ct_param, its
// cursor and what its next ct_send is to do.
#ifndef ZOR_CTEXTRA_H
#define ZOR_CTEXTRA_H

#include "ctint.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ct {

// One ct_param: its format, and its value unless it is a format only.
struct Param {
  std::string name; // "@p001", or empty for a positional parameter
  CS_DATAFMT fmt{};
  bool hasValue = false;
  bool isNull = false;
  Value value;
};

struct DynamicStmt {
  CS_COMMAND *owner = nullptr;
  std::string text;
  bool layer = false; // a statement the layer runs itself (use, transactions)
  // The text as the prepare compiled it, for the describes that follow in
  // the same database, and the database it was compiled in.
  dbc::Statement compiled;
  KeptTicket kept; // compiled came from prepareKept
  const void *compiledIn = nullptr;
};

// A cursor: declared, then open while a result of its command stands on it.
struct Cursor {
  std::string name;
  std::string text;    // as declared
  std::string sqlText; // without its FOR UPDATE / FOR READ ONLY / FOR BROWSE tail
  bool forUpdate = false;
  bool open = false;
  CS_INT rows = 1;
  std::vector<Param> formats;
};

// A descriptor ct_data_info(CS_GET) handed out.
struct IoDesc {
  std::string database, schema, table, column; // database: the connection's base
  int64_t rowid = 0;
  CS_INT datatype = CS_TEXT_TYPE;
};

struct BatchPrograms; // the programs of recent short batches (runner.cpp)

// What a function of a text alone gave for the last few texts read (a
// client sends the same few texts again and again).
template <typename Answer, size_t N = 8> class RecentAnswers {
public:
  // The answer kept for text, null when none is.
  const Answer *find(std::string_view text) const {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (it->first == text) return &it->second;
    return nullptr;
  }
  const Answer &keep(std::string_view text, Answer a) {
    if (kept_.size() >= N) kept_.erase(kept_.begin());
    kept_.emplace_back(std::string(text), std::move(a));
    return kept_.back().second;
  }

private:
  std::vector<std::pair<std::string, Answer>> kept_; // the most recent last
};

struct ConExtra {
  std::map<std::string, DynamicStmt> dynamics; // by id
  std::shared_ptr<BatchPrograms> programs;     // made on first use
  std::map<std::string, CS_COMMAND *> cursors; // by name
  std::map<uint64_t, IoDesc> iodescs;          // by token
  uint64_t nextToken = 1;
  // The conversion of a value assigned to a variable (runner.cpp),
  // compiled on the database handle fitDb.
  dbc::Statement fit;
  sqlite3 *fitDb = nullptr;
  // Cursor texts and what withRowid gave for them.
  RecentAnswers<std::string> rowidTexts;
  // Dynamic PREPARE texts that are neither statements the layer runs
  // itself nor procedures', and the text each keeps.
  RecentAnswers<std::string> preparedTexts;
};

// What a command's next ct_send does.
enum class Op {
  Lang,     // a language batch (the command module's own road)
  Dynamic,  // a dynamic operation
  Cursor,   // cursor operations
  Rpc,      // a procedure call
  SendData, // a text or image write
};

// A result the command gives before it returns to its statements.
enum class Pending {
  Succeed,    // CS_CMD_SUCCEED then CS_CMD_DONE
  Fail,       // CS_CMD_FAIL then CS_CMD_DONE
  Describe,   // CS_DESCRIBE_RESULT (cols set) then CS_CMD_DONE
  CursorRows, // CS_CURSOR_RESULT: the open cursor's rows
};

struct ProcRun; // the program a command runs (runner.cpp)

struct CmdExtra {
  CS_COMMAND *cmd = nullptr;
  Op op = Op::Lang;
  CS_INT dynType = 0; // the ct_dynamic operation
  std::string dynId;
  std::vector<Param> params;
  bool positional = false; // "?" markers take the parameters in order
  bool inner = false;      // the command module's own road is running
  // Cursor operations of the next ct_send.
  CS_INT cursorOps = 0; // bits: 1 declare, 2 rows, 4 open, 8 close, 16 dealloc
  Cursor cursor;        // the command's cursor (name empty when none)
  bool haveCursor = false;
  bool cursorResult = false; // the current row result is the cursor's
  std::deque<Pending> pending;
  // A text or image write.
  bool haveIoDesc = false;
  CS_IODESC iodesc{};
  std::string sendBytes;
  bool sentData = false;
  // Pieces already read of a TEXT or IMAGE column of the current row (0:
  // none yet; ct_fetch sets it at every row).
  CS_INT getItem = 0;
  size_t getOffset = 0;
  // The batch or procedure call being run, with the calls it made.
  std::shared_ptr<ProcRun> proc;
  ~CmdExtra();
};

ConExtra &conExtra(CS_CONNECTION *con);
CmdExtra &cmdExtra(CS_COMMAND *cmd);

// Hooks of the command module. Each returns true when it handled the call
// (its result in rc) and false when the command module goes on.
bool extraCommand(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT buflen, CS_INT option,
                  CS_RETCODE &rc);
bool extraDynamic(CS_COMMAND *cmd, CS_INT type, CS_CHAR *id, CS_INT idlen, CS_CHAR *buf,
                  CS_INT buflen, CS_RETCODE &rc);
bool extraSend(CS_COMMAND *cmd, CS_RETCODE &rc);
bool extraResults(CS_COMMAND *cmd, CS_INT *resultType, CS_RETCODE &rc);
bool extraCancel(CS_COMMAND *cmd, CS_INT type, CS_RETCODE &rc);
// Before a language statement is compiled: positioned updates and deletes
// become updates of the cursor's row. False after a server message.
bool beforePrepare(CS_COMMAND *cmd, std::string &sql);
// After it is compiled: binds the command's parameters (refusing "?" where
// markers are not positional) and, for a row result with TEXT or IMAGE
// columns of one table, adds the row id as a hidden column. False after a
// server message.
bool afterPrepare(CS_COMMAND *cmd, const std::string &sql);
// Binds the command's parameters (the program's variables first) to st, a
// statement of the text afterPrepare bound: SQLITE_OK, or SQLITE_ERROR
// after a server message.
int bindCommandParams(CS_COMMAND *cmd, dbc::Statement &st);
// The prepare fault a test armed, raised now: true when there was one.
bool takePrepareFault(CS_CONNECTION *con);

// Which of a command's parameters binds each parameter of a statement, as
// bindParams found it for parameters of these names: kept beside a
// statement that runs again with parameters of the same names.
struct ParamMap {
  bool valid = false, positional = false;
  std::vector<std::string> names; // the parameters' names, in order
  std::vector<int> index;         // per statement parameter: the parameter's, -1 NULL
};

// Binds params to st: named ones by name, the rest in order; with map, by
// the map when it was made for the same names, else by name and the map
// made again. borrow: texts and bytes are bound where params hold them
// (params outlive the statement's run, and its bindings are cleared
// after it).
bool bindParams(CS_COMMAND *cmd, dbc::Statement &st, const std::vector<Param> &params,
                bool positional, ParamMap *map = nullptr, bool borrow = false);
// The canonical SQLite form of a parameter value.
int bindParamValue(dbc::Statement &st, int index, const Param &p, bool borrow = false);

// Cursor text helpers.
// The text without a trailing "for update [of ...]", "for read only" or
// "for browse".
std::string withoutForTail(const std::string &text, bool *forUpdate);
// Adds ", rowid" to the select list of a single-table SELECT; empty when it
// cannot.
std::string withRowid(const std::string &sql);

// ct_send of a text or image write: true when the value was written.
bool sendData(CS_COMMAND *cmd);
// ct_send of a procedure call: false when the command module is to run it.
bool sendRpc(CS_COMMAND *cmd);
// ct_send of a language batch: compiles cmd->text into the command's
// program (one that does not compile fails at its first result).
void startBatch(CS_COMMAND *cmd);
// The next result of the command's program (its phase set), 0 when its
// results are over. The program's statements that are neither control
// statements nor a procedure's own run through batchStatement.
CS_INT nextProgramResult(CS_COMMAND *cmd);
// True while the command's program has statements to run (after a
// failure: when the error ended only its statement).
bool programGoesOn(CS_COMMAND *cmd);
// Runs one statement of a batch (command module): its first result type,
// 0 when it gave none.
CS_INT batchStatement(CS_COMMAND *cmd, std::string_view piece);
// The variables of the program the command runs, null when none.
const std::vector<Param> *programVariables(CS_COMMAND *cmd);
// CREATE PROCEDURE and DROP PROCEDURE in a batch: true when piece is one,
// with its result type.
bool procedureStatement(CS_COMMAND *cmd, std::string_view piece, CS_INT &result);
// A dynamic PREPARE of CREATE PROCEDURE, DROP PROCEDURE or EXEC[UTE] (or
// a system procedure's bare name), which a language command runs: true
// when text is one, ok when it may run (the CREATE's body compiles, the
// procedure called exists), else false after a server message.
bool procedurePrepare(CS_CONNECTION *con, std::string_view text, bool &ok);

// Makes the statement under cmd->st (stepped once: haveRow when it stands
// on a row) the current row result, its columns described but for the
// hidden ones; CS_ROW_RESULT.
CS_INT beginRows(CS_COMMAND *cmd, bool haveRow);

// Releases the command's cursor and dynamic statements.
void releaseCommand(CS_COMMAND *cmd);

// The call log of the agent tests. (Whether it is on, and whether a fault
// is armed, are read in line: every call of the command road asks.)
extern bool CallLogOn, CallFaultArmed;
void logCall(const std::string &line);
inline bool callLogOn() { return CallLogOn; }
// True when a test armed a fault for this call and it is due now: its
// client message is raised and the call is to return CS_FAIL.
bool takeArmedCallFault(CS_CONNECTION *con, const char *call);
inline bool takeCallFault(CS_CONNECTION *con, const char *call) {
  return CallFaultArmed && takeArmedCallFault(con, call);
}

} // namespace ct

#endif
