// Dynamic statements and the result sequences of the commands that are not
// language batches: dynamic operations, cursors and text or image writes.
//
// Dynamic ids are unique on the connection; PREPARE compiles its text and
// never runs it (the statements the layer runs itself, such as "use",
// transactions and procedures' CREATE, DROP and EXEC, are only recognised
// and checked, and describe no columns; a SELECT's FOR clause is taken off as
// a cursor's is, and a text calling the layer's own functions is refused
// as a language batch is), DESCRIBE_OUTPUT and DESCRIBE_INPUT
// answer CS_DESCRIBE_RESULT with the result columns or one CS_CHAR_TYPE
// item per "?" marker, EXECUTE runs the text as a language command whose
// markers take the positional parameters, DEALLOC frees the id. Every
// operation gives CS_CMD_SUCCEED or CS_CMD_FAIL (after its message), then
// CS_CMD_DONE and CS_END_RESULTS; an open cursor gives CS_CURSOR_RESULT and
// its rows instead.
#include "cttest.h"
#include "ctextra.h"
#include "dialect/batch.h"
#include "dialect/dialect.h"

#include <strings.h>

namespace ct {

namespace {

// A null pointer gives an empty string, CS_NULLTERM reads up to the terminator, and any other
// negative length also gives an empty string; ("abcdef", 3) gives "abc".
std::string argText(const char *p, CS_INT n) {
  if (!p) return std::string();
  return n == CS_NULLTERM ? std::string(p) : std::string(p, n > 0 ? static_cast<size_t>(n) : 0);
}

// The message is raised at API-failure severity, and CS_FAIL is returned so callers can assign the
// result straight to their return code.
CS_RETCODE wrongState(CS_COMMAND *cmd, const char *call) {
  clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientWrongState,
                std::string(call) + ": the call does not fit the command's state");
  return CS_FAIL;
}

// True when the text is one of the statements the layer runs itself.
bool layerText(std::string_view text) {
  // Only the first significant token decides: blanks and comments are skipped, a first token that
  // is not a word gives false, and the loop returns on the first word it reaches.
  for (const dbc::Token &t : dbc::tokenize(text, tsql::tokenOptions())) {
    if (t.kind == dbc::Token::Blank || t.kind == dbc::Token::Comment) continue;
    if (t.kind != dbc::Token::Word) return false;
    for (const char *w :
         {"use", "begin", "commit", "rollback", "save", "checkpoint", "sp_dboption"})
      if (dbc::isWord(text, t, w)) return true;
    // A leading "set" counts only when the whole text contains "isolation" in all lower or all
    // upper case, so a mixed-case spelling is not matched.
    if (dbc::isWord(text, t, "set"))
      return text.find("isolation") != std::string_view::npos ||
             text.find("ISOLATION") != std::string_view::npos;
    return false;
  }
  return false;
}

// Compiles a dynamic statement's text on cmd->st, never running it.
bool compile(CS_COMMAND *cmd, const std::string &text) {
  CS_CONNECTION *con = cmd->con;
  // Texts that call the layer's own functions are refused before anything is compiled, with the
  // error reported as a database message.
  if (dbc::Error e = internalFunctionCall(text); !e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  // Session values are substituted first, so the tail offset and any quoted syntax fragment refer
  // to t, not to the caller's text.
  std::string t = withSessionValues(con, text);
  size_t tail = 0;
  dbc::Error e = prepareKept(con, cmd->st, t, &tail, cmd->kept);
  if (!e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  // A successful prepare that yields no statement means the text held nothing to compile (for
  // example only blanks or comments), which is reported as a syntax error at the end.
  if (!cmd->st.isPrepared()) {
    serverMessage(con, ServerSyntaxAtEnd, {});
    return false;
  }
  // Anything after the first statement other than whitespace or semicolons is a second statement.
  // "select 1; select 2" stops at the 's' of the second select, quotes up to 30 characters from
  // there and gives the statement back.
  for (size_t i = tail; i < t.size(); i++)
    if (!std::isspace(static_cast<unsigned char>(t[i])) && t[i] != ';') {
      serverMessage(con, ServerSyntax, {t.substr(i, 30)});
      giveBack(cmd->st, cmd->kept);
      return false;
    }
  return true;
}

// Row state and the statement are released, but cmd->cols is kept, so described or cursor columns
// stay readable until endAll.
void endRows(CS_COMMAND *cmd) {
  giveBack(cmd->st, cmd->kept);
  cmd->haveRow = cmd->needStep = false;
  cmd->binds.clear();
  cmd->hiddenCols = 0;
  if (cmd->x) cmd->x->cursorResult = false;
}

void endAll(CS_COMMAND *cmd) {
  endRows(cmd);
  cmd->cols.clear();
  cmd->phase = Phase::Idle;
  cmd->haveCommand = false;
  if (cmd->x) {
    cmd->x->pending.clear();
    cmd->x->proc.reset();
  }
}

// An unknown id raises a server message and returns null, and every caller then queues a failure.
// The pointer stays valid only until the dynamics map is changed.
DynamicStmt *findDynamic(CS_COMMAND *cmd, const std::string &id) {
  ConExtra &cx = conExtra(cmd->con);
  auto it = cx.dynamics.find(id);
  if (it == cx.dynamics.end()) {
    serverMessage(cmd->con, ServerDynamicUnknown, {id});
    return nullptr;
  }
  return &it->second;
}

// ct_send of a dynamic operation. False when the command module is to run
// it as a language command (EXECUTE).
bool sendDynamic(CS_COMMAND *cmd, CmdExtra &x) {
  CS_CONNECTION *con = cmd->con;
  ConExtra &cx = conExtra(con);
  // Earlier described columns are cleared so a new operation never reports stale ones.
  cmd->cols.clear();
  switch (x.dynType) {
  case CS_PREPARE: {
    // An injected prepare fault fails the operation before any other check.
    if (takePrepareFault(con)) {
      x.pending.push_back(Pending::Fail);
      break;
    }
    // A duplicate id is refused and the existing statement is left untouched.
    if (cx.dynamics.count(x.dynId)) {
      serverMessage(con, ServerDynamicExists, {x.dynId});
      x.pending.push_back(Pending::Fail);
      break;
    }
    DynamicStmt d;
    d.owner = cmd;
    bool ok = true;
    // The cache maps an original text to its stripped form. Only non-layer texts are kept in it,
    // so a cache hit always goes on to compile.
    if (const std::string *known = cx.preparedTexts.find(cmd->text)) {
      d.text = *known;
    } else {
      // A SELECT's FOR clause is taken off as a cursor's is: describing and
      // executing read the query.
      std::vector<dbc::Token> t = tsql::significant(cmd->text);
      bool select = !t.empty() && dbc::isWord(cmd->text, t[0], "select");
      d.text = select ? withoutForTail(cmd->text, nullptr) : cmd->text;
      d.layer = layerText(d.text);
      // procedurePrepare can mark the text as layer-run and receives ok by reference, so it can
      // fail the prepare without anything being compiled.
      if (!d.layer && procedurePrepare(con, d.text, ok)) d.layer = true;
      if (!d.layer) cx.preparedTexts.keep(cmd->text, d.text);
    }
    // A compiled statement moves into the record together with its kept state and the current
    // database. The giveBack that follows leaves cmd->st empty whichever way the compile went.
    if (!d.layer) {
      ok = compile(cmd, d.text);
      if (ok) {
        d.compiled = std::move(cmd->st);
        d.kept = std::move(cmd->kept);
        d.compiledIn = con->cur;
      }
      giveBack(cmd->st, cmd->kept);
    }
    if (!ok) {
      x.pending.push_back(Pending::Fail);
      break;
    }
    // The id is stored only once every check has passed.
    cx.dynamics[x.dynId] = std::move(d);
    x.pending.push_back(Pending::Succeed);
    break;
  }
  case CS_DESCRIBE_OUTPUT:
  case CS_DESCRIBE_INPUT: {
    DynamicStmt *d = findDynamic(cmd, x.dynId);
    if (!d) {
      x.pending.push_back(Pending::Fail);
      break;
    }
    // Layer-run statements queue a describe result with no columns, because cmd->cols was cleared
    // above.
    if (!d->layer) {
      // What the prepare compiled serves while the database is the same.
      if (d->compiled.isPrepared() && d->compiledIn == con->cur) {
        // The command's own statement is freed before it takes the stored one. Otherwise the text
        // is recompiled, because the database changed or EXECUTE gave the statement up.
        giveBack(cmd->st, cmd->kept);
        cmd->st = std::move(d->compiled);
        cmd->kept = std::move(d->kept);
      } else if (!compile(cmd, d->text)) {
        x.pending.push_back(Pending::Fail);
        break;
      }
      // haveRow is cleared because a describe result carries columns but never a row.
      if (x.dynType == CS_DESCRIBE_OUTPUT) {
        cmd->haveRow = false;
        for (int i = 0; i < cmd->st.columnCount(); i++) cmd->cols.push_back(describeColumn(cmd, i));
      } else {
        // SQLite gives a null name for a bare "?" and a name beginning with '?' for "?NNN", so
        // both get an empty name. Named markers such as ":a" keep their names, and every item is a
        // nullable 255-byte CS_CHAR_TYPE input.
        int n = sqlite3_bind_parameter_count(cmd->st.handle());
        for (int i = 1; i <= n; i++) {
          Column c;
          const char *name = sqlite3_bind_parameter_name(cmd->st.handle(), i);
          c.name = name && name[0] != '?' ? name : "";
          c.datatype = CS_CHAR_TYPE;
          c.maxlength = 255;
          c.status = CS_CANBENULL | CS_INPUTVALUE;
          cmd->cols.push_back(c);
        }
      }
      // The statement goes back into the record along with the database it was compiled in, so the
      // next describe can reuse it without recompiling.
      giveBack(d->compiled, d->kept);
      d->compiled = std::move(cmd->st);
      d->kept = std::move(cmd->kept);
      d->compiledIn = con->cur;
    }
    x.pending.push_back(Pending::Describe);
    break;
  }
  case CS_EXECUTE: {
    DynamicStmt *d = findDynamic(cmd, x.dynId);
    if (!d) {
      x.pending.push_back(Pending::Fail);
      break;
    }
    // Its statement serves the language command (kept by its text).
    giveBack(d->compiled, d->kept);
    cmd->text = d->text;
    cmd->kind = CS_LANG_CMD;
    x.op = Op::Lang;
    x.positional = true;
    return false;
  }
  case CS_DEALLOC: {
    DynamicStmt *d = findDynamic(cmd, x.dynId);
    if (!d) {
      x.pending.push_back(Pending::Fail);
      break;
    }
    // The statement is given back before erase, because d points into the map entry that erase
    // destroys.
    giveBack(d->compiled, d->kept);
    cx.dynamics.erase(x.dynId);
    x.pending.push_back(Pending::Succeed);
    break;
  }
  // Any other type is queued as a failure without a message.
  default: x.pending.push_back(Pending::Fail); break;
  }
  return true;
}

void sendCursor(CS_COMMAND *cmd, CmdExtra &x) {
  CS_CONNECTION *con = cmd->con;
  Cursor &c = x.cursor;
  // Bit 8 closes, bit 16 deallocates and bit 4 opens. They are tested in that order, so a single
  // send can close a cursor and reopen it.
  int ops = x.cursorOps;
  if (ops & 8) { // close
    endRows(cmd);
    c.open = false;
  }
  if (ops & 16) { // deallocate
    conExtra(con).cursors.erase(c.name);
    x.haveCursor = false;
    x.cursor = Cursor{};
  }
  // Without the open bit, a close or deallocate on its own simply succeeds.
  if (!(ops & 4)) {
    x.pending.push_back(Pending::Succeed);
    return;
  }
  if (dbc::Error e = internalFunctionCall(c.sqlText); !e.ok()) {
    sqliteMessage(con, e);
    x.pending.push_back(Pending::Fail);
    return;
  }
  std::string t = withSessionValues(con, c.sqlText);
  std::string sql = t;
  // beforePrepare can rewrite sql in place or refuse it; a refusal fails the open.
  if (!beforePrepare(cmd, sql)) {
    x.pending.push_back(Pending::Fail);
    return;
  }
  // The row id rides along as a hidden last column, for positioned
  // updates and text writes, when the query reads one table: the text with
  // it is compiled first, the text alone only when that fails.
  cmd->hiddenCols = 0;
  ConExtra &cx = conExtra(con);
  const std::string *known = cx.rowidTexts.find(sql);
  // rowidTexts caches withRowid's result for each text. An empty result means the query has no
  // row-id form and only the plain text is compiled, and a failed compile of the row-id form is
  // dropped silently.
  const std::string with = known ? *known : cx.rowidTexts.keep(sql, withRowid(sql));
  if (!with.empty() && prepareKept(con, cmd->st, with, nullptr, cmd->kept).ok() &&
      cmd->st.isPrepared()) {
    sqlite3_stmt *h = cmd->st.handle();
    // Every column except the last (the row id) must report a table name that matches column 0's,
    // ignoring case. An expression column reports no table, so it forces the plain compile.
    const char *table = sqlite3_column_table_name(h, 0);
    bool oneTable = table != nullptr;
    for (int i = 0; oneTable && i + 1 < cmd->st.columnCount(); i++) {
      const char *ti = sqlite3_column_table_name(h, i);
      oneTable = ti && strcasecmp(ti, table) == 0;
    }
    if (oneTable)
      cmd->hiddenCols = 1;
    else
      giveBack(cmd->st, cmd->kept);
  }
  if (cmd->hiddenCols == 0) {
    size_t tail = 0;
    dbc::Error e = prepareKept(con, cmd->st, sql, &tail, cmd->kept);
    if (!e.ok() || !cmd->st.isPrepared()) {
      if (e.ok())
        serverMessage(con, ServerSyntaxAtEnd, {});
      else
        sqliteMessage(con, e);
      x.pending.push_back(Pending::Fail);
      return;
    }
    // A statement with no result columns cannot back a cursor, so it is refused after compiling.
    if (cmd->st.columnCount() == 0) {
      serverMessage(con, ServerSyntaxCursorSelect, {});
      giveBack(cmd->st, cmd->kept);
      x.pending.push_back(Pending::Fail);
      return;
    }
  }
  // On a bind failure the row-id flag is reset along with the statement, so later code never
  // counts a hidden column.
  if (!bindParams(cmd, cmd->st, x.params, false)) {
    giveBack(cmd->st, cmd->kept);
    cmd->hiddenCols = 0;
    x.pending.push_back(Pending::Fail);
    return;
  }
  // No row is stepped here; the first step happens when ct_results reaches the CursorRows entry.
  c.open = true;
  x.pending.push_back(Pending::CursorRows);
}

} // namespace

ConExtra &conExtra(CS_CONNECTION *con) {
  // The extra state is created on first use and shared through a shared_ptr.
  if (!con->x) con->x = std::make_shared<ConExtra>();
  return *con->x;
}

CmdExtra &cmdExtra(CS_COMMAND *cmd) {
  if (!cmd->x) {
    cmd->x = std::make_shared<CmdExtra>();
    // The back pointer lets the destructor release what this command owns.
    cmd->x->cmd = cmd;
  }
  return *cmd->x;
}

// Every cursor mapped to this command and every dynamic statement it prepared are dropped. Other
// commands can use those ids only until then.
void releaseCommand(CS_COMMAND *cmd) {
  CS_CONNECTION *con = cmd->con;
  if (!con || !con->x) return;
  ConExtra &cx = *con->x;
  for (auto it = cx.cursors.begin(); it != cx.cursors.end();)
    it = it->second == cmd ? cx.cursors.erase(it) : std::next(it);
  for (auto it = cx.dynamics.begin(); it != cx.dynamics.end();)
    it = it->second.owner == cmd ? cx.dynamics.erase(it) : std::next(it);
}

CmdExtra::~CmdExtra() {
  if (cmd) releaseCommand(cmd);
}

bool extraCommand(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT buflen, CS_INT option,
                  CS_RETCODE &rc) {
  // Only language and RPC calls log their text; other types log just whether a buffer was given.
  if (callLogOn())
    logCall("ct_command(" + std::to_string(type) + ", " +
            (type == CS_LANG_CMD || type == CS_RPC_CMD
                 ? argText(static_cast<const char *>(buf), buflen)
                 : std::string(buf ? "buf" : "null")) +
            ", " + std::to_string(option) + ")");
  if (cmd && takeCallFault(cmd->con, "ct_command")) {
    rc = CS_FAIL;
    return true;
  }
  // Any type other than language, send-data or RPC returns false, leaving the call to the command
  // module.
  if (!cmd || (type != CS_LANG_CMD && type != CS_SEND_DATA_CMD && type != CS_RPC_CMD)) {
    return false;
  }
  if (!cmd->con->connected || cmd->phase != Phase::Idle) return false; // the command module answers
  CmdExtra &x = cmdExtra(cmd);
  // A new command drops the previous one's parameters and queued results.
  x.params.clear();
  x.positional = false;
  x.pending.clear();
  // Marking a language command Lang makes extraSend, extraResults and extraCancel leave it to the
  // command module.
  if (type == CS_LANG_CMD) {
    x.op = Op::Lang;
    return false;
  }
  if (type == CS_SEND_DATA_CMD) {
    if (option != CS_COLUMN_DATA) {
      clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                    "ct_command(): send-data needs CS_COLUMN_DATA");
      rc = CS_FAIL;
      return true;
    }
    x.op = Op::SendData;
    x.haveIoDesc = false;
    x.sendBytes.clear();
    x.sentData = false;
    cmd->kind = type;
    cmd->haveCommand = true;
    rc = CS_SUCCEED;
    return true;
  }
  // An RPC needs a name buffer, and any negative length other than CS_NULLTERM is refused.
  if (!buf || (buflen < 0 && buflen != CS_NULLTERM)) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_command(): invalid argument");
    rc = CS_FAIL;
    return true;
  }
  x.op = Op::Rpc;
  cmd->text = argText(static_cast<const char *>(buf), buflen);
  cmd->kind = type;
  cmd->haveCommand = true;
  rc = CS_SUCCEED;
  return true;
}

bool extraDynamic(CS_COMMAND *cmd, CS_INT type, CS_CHAR *id, CS_INT idlen, CS_CHAR *buf,
                  CS_INT buflen, CS_RETCODE &rc) {
  if (!cmd) return false;
  if (callLogOn())
    logCall("ct_dynamic(" + std::to_string(type) + ", " + argText(id, idlen) + ", " +
            argText(buf, buflen) + ")");
  // rc is preset to CS_FAIL so every early refusal below reports failure.
  rc = CS_FAIL;
  if (takeCallFault(cmd->con, "ct_dynamic")) return true;
  if (!cmd->con->connected) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientNotConnected,
                  "ct_dynamic(): the connection is not open");
    return true;
  }
  if (cmd->phase != Phase::Idle) {
    rc = wrongState(cmd, "ct_dynamic()");
    return true;
  }
  bool known = type == CS_PREPARE || type == CS_DESCRIBE_INPUT || type == CS_DESCRIBE_OUTPUT ||
               type == CS_EXECUTE || type == CS_DEALLOC;
  std::string ident = argText(id, idlen);
  // The id must be 1 to 255 characters, and only PREPARE requires a text; the other operations
  // ignore buf.
  if (!known || ident.empty() || ident.size() > 255 || (type == CS_PREPARE && !buf)) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_dynamic(): invalid argument");
    return true;
  }
  CmdExtra &x = cmdExtra(cmd);
  x.op = Op::Dynamic;
  x.dynType = type;
  x.dynId = ident;
  x.params.clear();
  x.positional = type == CS_EXECUTE;
  x.pending.clear();
  cmd->dynamicId = ident;
  cmd->text = type == CS_PREPARE ? argText(buf, buflen) : std::string();
  cmd->kind = type;
  cmd->haveCommand = true;
  rc = CS_SUCCEED;
  return true;
}

bool extraSend(CS_COMMAND *cmd, CS_RETCODE &rc) {
  if (callLogOn()) logCall("ct_send()");
  if (cmd && takeCallFault(cmd->con, "ct_send")) {
    rc = CS_FAIL;
    return true;
  }
  // Language and inner commands are left to the command module.
  if (!cmd || !cmd->x || cmd->x->op == Op::Lang || cmd->x->inner) return false;
  CmdExtra &x = *cmd->x;
  rc = CS_FAIL;
  if (!cmd->con->connected) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientNotConnected,
                  "ct_send(): the connection is not open");
    return true;
  }
  if (!cmd->haveCommand || cmd->phase != Phase::Idle) {
    rc = wrongState(cmd, "ct_send()");
    return true;
  }
  // rowCount stays -1 until a row result ends and sets it from rowsRead.
  cmd->rowCount = -1;
  cmd->rowsRead = 0;
  x.pending.clear();
  switch (x.op) {
  case Op::Dynamic:
    if (!sendDynamic(cmd, x)) return false;
    break;
  case Op::Cursor:
    sendCursor(cmd, x);
    // The cursor bits are cleared so the next send does not repeat the close or open.
    x.cursorOps = 0;
    break;
  case Op::SendData: x.pending.push_back(sendData(cmd) ? Pending::Succeed : Pending::Fail); break;
  case Op::Rpc:
    if (!sendRpc(cmd)) return false;
    break;
  case Op::Lang: break;
  }
  // The send always succeeds once queued; each outcome is reported later from pending.
  cmd->phase = Phase::Next;
  rc = CS_SUCCEED;
  return true;
}

bool extraResults(CS_COMMAND *cmd, CS_INT *resultType, CS_RETCODE &rc) {
  if (callLogOn()) logCall("ct_results()");
  if (cmd && takeCallFault(cmd->con, "ct_results")) {
    rc = CS_FAIL;
    return true;
  }
  if (!cmd || !cmd->x || cmd->x->op == Op::Lang || cmd->x->inner) return false;
  CmdExtra &x = *cmd->x;
  rc = CS_SUCCEED;
  auto give = [&](CS_INT t) {
    *resultType = t;
    return true;
  };
  switch (cmd->phase) {
  case Phase::Idle: rc = wrongState(cmd, "ct_results()"); return true;
  // A finished or cancelled row result reports CS_CMD_DONE. The count is taken from rowsRead when
  // rows were live or came from a cursor.
  case Phase::Rows:
  case Phase::RowsEnded:
    if (cmd->phase == Phase::Rows || cmd->x->cursorResult) cmd->rowCount = cmd->rowsRead;
    endRows(cmd);
    cmd->phase = Phase::Next;
    return give(CS_CMD_DONE);
  case Phase::Succeeded: cmd->phase = Phase::Next; return give(CS_CMD_DONE);
  case Phase::Failed:
    // A procedure goes on after a statement's failure unless the error
    // ended it; any other failure ends the command's results.
    if (x.proc && programGoesOn(cmd)) {
      cmd->phase = Phase::Next;
      break;
    }
    // A failure that ends the command resets it to idle and answers CS_END_RESULTS with no result
    // type.
    endAll(cmd);
    rc = CS_END_RESULTS;
    return true;
  default: break;
  }
  // A procedure's results are drained before the queue; a zero from nextProgramResult means it has
  // none left.
  if (x.proc) {
    CS_INT t = nextProgramResult(cmd);
    if (t == CS_CMD_FAIL) {
      // If the procedure does not go on, it and the queue are dropped, so the next call ends the
      // results.
      if (!programGoesOn(cmd)) {
        x.proc.reset();
        x.pending.clear();
      }
      return give(CS_CMD_FAIL);
    }
    if (t != 0) return give(t);
    x.proc.reset();
  }
  // An empty queue ends the results and returns the command to idle. A PREPARE, for example, gives
  // CS_CMD_SUCCEED, then CS_CMD_DONE, then CS_END_RESULTS here.
  if (x.pending.empty()) {
    endAll(cmd);
    rc = CS_END_RESULTS;
    return true;
  }
  Pending p = x.pending.front();
  x.pending.pop_front();
  switch (p) {
  case Pending::Succeed: cmd->phase = Phase::Succeeded; return give(CS_CMD_SUCCEED);
  case Pending::Fail:
    cmd->phase = Phase::Failed;
    // A failure discards whatever else was queued.
    x.pending.clear();
    return give(CS_CMD_FAIL);
  case Pending::Describe:
    // RowsEnded makes the next call report CS_CMD_DONE, while the described columns stay in
    // cmd->cols.
    cmd->phase = Phase::RowsEnded;
    cmd->rowsRead = 0;
    return give(CS_DESCRIBE_RESULT);
  case Pending::CursorRows: {
    // The cursor's first step happens here. SQLITE_DONE still opens a cursor result that simply
    // has no rows.
    int rc2 = cmd->st.step();
    if (rc2 != SQLITE_ROW && rc2 != SQLITE_DONE) {
      sqliteMessage(cmd->con, errorOf(sqlite3_db_handle(cmd->st.handle())));
      endRows(cmd);
      cmd->phase = Phase::Failed;
      x.pending.clear();
      return give(CS_CMD_FAIL);
    }
    beginRows(cmd, rc2 == SQLITE_ROW);
    x.cursorResult = true;
    return give(CS_CURSOR_RESULT);
  }
  }
  // A queue entry not handled above is reported as a failure.
  return give(CS_CMD_FAIL);
}

bool extraCancel(CS_COMMAND *cmd, CS_INT type, CS_RETCODE &rc) {
  if (!cmd || !cmd->x) return false;
  if (callLogOn()) logCall("ct_cancel(" + std::to_string(type) + ")");
  if (cmd->x->op == Op::Lang || cmd->x->inner) return false;
  rc = CS_SUCCEED;
  // CS_CANCEL_ALL discards rows, columns, the queue and any procedure, and leaves the command
  // idle.
  if (type == CS_CANCEL_ALL) {
    endAll(cmd);
    return true;
  }
  if (type == CS_CANCEL_CURRENT) {
    if (cmd->phase == Phase::Rows) {
      cmd->rowCount = cmd->rowsRead;
      // The cursor flag is restored after endRows clears it, so the next ct_results still sets
      // rowCount. Outside the rows phase, a current cancel changes nothing.
      bool wasCursor = cmd->x->cursorResult;
      endRows(cmd);
      cmd->x->cursorResult = wasCursor;
      cmd->phase = Phase::RowsEnded;
    }
    return true;
  }
  // Other cancel types return false, leaving them to the command module.
  return false;
}

} // namespace ct
