// Commands: language batches, dynamic statements, results and cancels.
//
// A language command is a batch of statements run one at a time as
// ct_results asks for the next result (the program the procedure module
// compiles from it decides which statement runs next, and runs its control
// statements, variables and procedure calls): a statement with columns gives
// CS_ROW_RESULT (its rows read by ct_fetch, skipped when left unread) then
// CS_CMD_DONE; one without gives CS_CMD_SUCCEED then CS_CMD_DONE; a failing
// one raises its server message and gives CS_CMD_FAIL, after which the
// batch goes on unless the error ends it (see endsOf in messages.cpp);
// CS_END_RESULTS follows the last. Statements the layer runs itself
// ("use") take the same road. Several commands of one connection may be
// open at once; each keeps its own statement.
#include "ctint.h"
#include "ctextra.h"
#include "dialect/dialect.h"
#include "dialect/batch.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace ct {

namespace {

// A test may make the next dynamic prepare raise a given server message.
struct PrepareFault {
  // Set by armPrepareFault and cleared by the first reader, either ct_send's prepare branch or
  // takePrepareFault, so one arming affects exactly one prepare.
  bool armed = false;
  int number = 0;
  int severity = 0;
  std::string text;
} NextPrepareFault;

// The ';' counts as a blank, so statement separators are skipped like whitespace and also end an
// unquoted use name.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; }

// Skips blanks, statement separators and comments.
size_t skipFiller(const std::string &t, size_t pos) {
  for (;;) {
    while (pos < t.size() && isBlank(t[pos])) pos++;
    if (t.compare(pos, 2, "--") == 0) {
      size_t nl = t.find('\n', pos);
      pos = nl == std::string::npos ? t.size() : nl + 1;
    } else if (t.compare(pos, 2, "/*") == 0) {
      size_t end = t.find("*/", pos + 2);
      pos = end == std::string::npos ? t.size() : end + 2;
    } else {
      return pos;
    }
  }
}

// True when the word w (lower case) starts t at pos, followed by a non-word.
bool wordAt(const std::string &t, size_t pos, const char *w) {
  size_t n = std::strlen(w);
  // The comparison ignores case, and the check after it requires a non-word character or the end.
  // So "USE pubs" and a lone "use" match, while "user" and "use_x" do not.
  if (t.size() < pos + n || strncasecmp(t.c_str() + pos, w, n) != 0) return false;
  return pos + n == t.size() ||
         !(std::isalnum(static_cast<unsigned char>(t[pos + n])) || t[pos + n] == '_');
}

// "use name" or "use "name"": the name and the end of the statement.
bool parseUse(const std::string &t, size_t pos, std::string &name, size_t &end) {
  // Skipping three characters assumes the caller found "use" at pos with wordAt.
  pos = skipFiller(t, pos + 3);
  name.clear();
  // Either a double quote or a bracket opens the name, and an unclosed one fails. Example: "use
  // [my db]" gives "my db", with end just past the ']'.
  if (pos < t.size() && (t[pos] == '"' || t[pos] == '[')) {
    char close = t[pos] == '"' ? '"' : ']';
    size_t q = t.find(close, pos + 1);
    if (q == std::string::npos) return false;
    name = t.substr(pos + 1, q - pos - 1);
    pos = q + 1;
  } else {
    while (pos < t.size() && !isBlank(t[pos])) name += t[pos++];
  }
  // For an unquoted name, end is the first blank or ';' after it, so "use pubs;" gives "pubs".
  end = pos;
  // An empty name fails, as in a bare "use" or a pair of quotes with nothing inside.
  return !name.empty();
}

// Reports on the command's connection and returns CS_FAIL, so callers can return its result
// directly.
CS_RETCODE wrongState(CS_COMMAND *cmd, const char *call) {
  clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientWrongState,
                std::string(call) + ": the call does not fit the command's state");
  return CS_FAIL;
}

// A null command fails without a message since there is no connection to report on; a closed
// connection raises ClientNotConnected.
bool usable(CS_COMMAND *cmd, const char *call) {
  if (!cmd) return false;
  if (!cmd->con->connected) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientNotConnected,
                  std::string(call) + ": the connection is not open");
    return false;
  }
  return true;
}

// Hands the prepared statement back through giveBack together with its kept flag and clears row
// state and bindings. The column descriptions survive until endBatch or the next statement clears
// them.
void endStatement(CS_COMMAND *cmd) {
  giveBack(cmd->st, cmd->kept);
  cmd->haveRow = cmd->needStep = false;
  cmd->binds.clear();
}

// Besides the statement, drops the compiled program and the columns and clears haveCommand. The
// command returns to Idle, and a new ct_command or ct_dynamic is needed before ct_send.
void endBatch(CS_COMMAND *cmd) {
  endStatement(cmd);
  if (cmd->x) cmd->x->proc.reset();
  cmd->cols.clear();
  cmd->phase = Phase::Idle;
  cmd->haveCommand = false;
}

} // namespace

// Starts a statement of the batch: the result type it gives.
CS_INT batchStatement(CS_COMMAND *cmd, std::string_view piece) {
  // Handlers are tried in order: a kept insert, a procedure statement, a statement the layer runs
  // itself, and only then ordinary SQL. The first one that claims the piece supplies the result.
  CS_CONNECTION *con = cmd->con;
  // pos is the offset into the statement text t reached so far by preparation.
  cmd->pos = 0;
  if (CS_INT kept; keptInsert(cmd, piece, kept)) return kept;
  if (CS_INT procResult; procedureStatement(cmd, piece, procResult)) return procResult;
  CS_INT layerResult;
  if (layerStatement(con, piece, layerResult)) {
    // Statements the layer runs report no row count, hence -1.
    cmd->rowCount = -1;
    cmd->phase = layerResult == CS_CMD_FAIL ? Phase::Failed : Phase::Succeeded;
    return layerResult;
  }
  cmd->cols.clear();
  cmd->rowsRead = 0;
  // "use" reads its name as written; every other statement is rewritten.
  std::string t =
      wordAt(std::string(piece), 0, "use") ? std::string(piece) : withSessionValues(con, piece);
  // The select-into step can fail the statement before anything is prepared.
  if (!runSelectInto(con, t)) {
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  if (wordAt(t, cmd->pos, "use")) {
    std::string name;
    size_t end;
    if (!parseUse(t, cmd->pos, name, end)) {
      serverMessage(con, ServerSyntax, {"use"});
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    // Anything but blanks, separators or comments after the name is a syntax error naming the
    // database, so "use pubs select 1" fails.
    if (skipFiller(t, end) < t.size()) {
      serverMessage(con, ServerSyntax, {name});
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    cmd->rowCount = -1;
    if (!useDatabase(con, name)) {
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    cmd->phase = Phase::Succeeded;
    return CS_CMD_SUCCEED;
  }
  // tail receives how many characters of t the prepare consumed.
  size_t tail = 0;
  std::string positioned = t;
  // When beforePrepare rewrites the text, the rewritten whole is prepared with prepareClient and
  // all of t counts as consumed. Otherwise prepareKept prepares from pos and reports in tail how
  // far it read.
  if (!beforePrepare(cmd, positioned)) {
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  dbc::Error e = positioned != t ? prepareClient(con, cmd->st, positioned, nullptr)
                                 : prepareKept(con, cmd->st, std::string_view(t).substr(cmd->pos),
                                               &tail, cmd->kept);
  if (positioned != t) tail = t.size();
  if (!e.ok()) {
    sqliteMessage(con, e);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  cmd->pos += tail;
  // A piece holding only a comment prepares nothing. The phase becomes Next and 0 reports no
  // result of its own.
  if (!cmd->st.isPrepared()) { // only a comment was left
    cmd->phase = Phase::Next;
    return 0;
  }
  // afterPrepare sees the rewritten text when all of t was consumed, and otherwise only the
  // consumed prefix of t.
  if (!afterPrepare(cmd, cmd->pos == t.size() ? positioned : t.substr(0, cmd->pos))) {
    endStatement(cmd);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  // Text left after the prepared statement is a syntax error quoting up to 30 characters from
  // where that text begins.
  if (skipFiller(t, cmd->pos) < t.size()) {
    // More than one statement where the batch saw one.
    serverMessage(con, ServerSyntax, {t.substr(skipFiller(t, cmd->pos), 30)});
    endStatement(cmd);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  if (dbc::Error e = holdLocks(con, t); !e.ok()) {
    sqliteMessage(con, e);
    endStatement(cmd);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  sqlite3 *h = sqlite3_db_handle(cmd->st.handle());
  // The change total before stepping shows afterwards whether this statement wrote anything.
  int64_t changesBefore = sqlite3_total_changes64(h);
  int rc = cmd->st.step();
  // A step error gives rerunKeysAtEnd a chance to run the statement again, rebinding the command's
  // parameters. On success its change count becomes the row count; on failure rowCount keeps its
  // earlier value.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    int64_t changes = 0;
    const bool ran = rerunKeysAtEnd(
        con, cmd->st.handle(), [cmd](dbc::Statement &st) { return bindCommandParams(cmd, st); },
        changes);
    endStatement(cmd);
    cmd->rowCount = ran ? static_cast<CS_INT>(changes) : cmd->rowCount;
    cmd->phase = ran ? Phase::Succeeded : Phase::Failed;
    return ran ? CS_CMD_SUCCEED : CS_CMD_FAIL;
  }
  // A statement with columns becomes a row result, and whether the first step already produced a
  // row is kept in haveRow.
  if (cmd->st.columnCount() > 0) return beginRows(cmd, rc == SQLITE_ROW);
  while (rc == SQLITE_ROW) rc = cmd->st.step();
  if (rc != SQLITE_DONE) {
    statementMessage(con, cmd->st.handle());
    endStatement(cmd);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  // A schema-changing statement must be followed by a successful syncSchemas, or the statement
  // fails.
  if (changesSchema(sqlite3_sql(cmd->st.handle())) && !syncSchemas(con)) {
    endStatement(cmd);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  bool wrote = sqlite3_total_changes64(h) != changesBefore;
  // A read-only statement that wrote nothing reports -1; any writing statement reports
  // sqlite3_changes.
  cmd->rowCount = wrote || sqlite3_stmt_readonly(cmd->st.handle()) == 0
                      ? static_cast<CS_INT>(sqlite3_changes(h))
                      : -1;
  // sqlite3_changes keeps the count of the last insert, update or delete, so a CREATE that wrote
  // nothing reports -1 rather than an earlier statement's count.
  if (!wrote && sqlite3_stmt_readonly(cmd->st.handle()) == 0 &&
      strncasecmp(sqlite3_sql(cmd->st.handle()), "create", 6) == 0)
    cmd->rowCount = -1;
  endStatement(cmd);
  cmd->phase = Phase::Succeeded;
  return CS_CMD_SUCCEED;
}

CS_INT beginRows(CS_COMMAND *cmd, bool haveRow) {
  cmd->haveRow = haveRow;
  cmd->needStep = false;
  cmd->rowsRead = 0;
  cmd->cols.clear();
  // Hidden trailing columns are left out, so both descriptions and bindings cover only the columns
  // the client sees.
  int n = cmd->st.columnCount() - cmd->hiddenCols;
  for (int i = 0; i < n; i++) cmd->cols.push_back(describeColumn(cmd, i));
  cmd->binds.assign(cmd->cols.size(), Binding{});
  cmd->phase = Phase::Rows;
  return CS_ROW_RESULT;
}

// Arms the next dynamic prepare to fail with this server message instead of compiling.
void armPrepareFault(int number, int severity, std::string_view text) {
  NextPrepareFault = {true, number, severity, std::string(text)};
}

// Raises the armed message once and disarms; returns false and does nothing when nothing is armed.
bool takePrepareFault(CS_CONNECTION *con) {
  if (!NextPrepareFault.armed) return false;
  NextPrepareFault.armed = false;
  serverMessage(con, NextPrepareFault.number, NextPrepareFault.severity, NextPrepareFault.text);
  return true;
}

} // namespace ct

using namespace ct;

extern "C" {

CS_RETCODE ct_cmd_alloc(CS_CONNECTION *con, CS_COMMAND **cmd) {
  if (callLogOn()) logCall("ct_cmd_alloc()");
  // Once cmd is known to be non-null, *cmd is set to nullptr, so every later failure leaves the
  // caller a null command.
  if (!cmd) return CS_FAIL;
  *cmd = nullptr;
  // An injected call failure is checked before the connection state.
  if (con && takeCallFault(con, "ct_cmd_alloc")) return CS_FAIL;
  if (!con || !con->connected) {
    if (con)
      clientMessage(nullptr, con, CS_SV_API_FAIL, ClientNotConnected,
                    "ct_cmd_alloc(): the connection is not open");
    return CS_FAIL;
  }
  CS_COMMAND *c = new CS_COMMAND;
  c->con = con;
  // Registering the command in the connection's set lets several commands of one connection stay
  // open at once.
  con->commands.insert(c);
  *cmd = c;
  return CS_SUCCEED;
}

CS_RETCODE ct_cmd_drop(CS_COMMAND *cmd) {
  if (callLogOn()) logCall("ct_cmd_drop()");
  // Removes and deletes the command whatever its phase.
  if (!cmd) return CS_FAIL;
  cmd->con->commands.erase(cmd);
  delete cmd;
  return CS_SUCCEED;
}

CS_RETCODE ct_command(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT buflen, CS_INT option) {
  // extraCommand gets the first chance and may handle the call entirely.
  if (CS_RETCODE rc; extraCommand(cmd, type, buf, buflen, option, rc)) return rc;
  if (!usable(cmd, "ct_command()")) return CS_FAIL;
  if (cmd->phase != Phase::Idle) return wrongState(cmd, "ct_command()");
  // Only CS_LANG_CMD is accepted here. buflen must be CS_NULLTERM or non-negative.
  if (type != CS_LANG_CMD || !buf || (buflen < 0 && buflen != CS_NULLTERM)) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_command(): invalid argument");
    return CS_FAIL;
  }
  const char *p = static_cast<const char *>(buf);
  // The text is copied, so the caller's buffer may be reused once the call returns.
  cmd->text = buflen == CS_NULLTERM ? std::string(p) : std::string(p, static_cast<size_t>(buflen));
  cmd->kind = type;
  cmd->dynamicId.clear();
  cmd->haveCommand = true;
  return CS_SUCCEED;
}

CS_RETCODE ct_dynamic(CS_COMMAND *cmd, CS_INT type, CS_CHAR *id, CS_INT idlen, CS_CHAR *buf,
                      CS_INT buflen) {
  if (CS_RETCODE rc; extraDynamic(cmd, type, id, idlen, buf, buflen, rc)) return rc;
  if (!usable(cmd, "ct_dynamic()")) return CS_FAIL;
  if (cmd->phase != Phase::Idle) return wrongState(cmd, "ct_dynamic()");
  if ((type != CS_PREPARE && type != CS_DEALLOC) || !id || (type == CS_PREPARE && !buf)) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_dynamic(): invalid argument");
    return CS_FAIL;
  }
  // A negative length other than CS_NULLTERM is clamped to zero, which gives an empty id or text
  // rather than an error.
  cmd->dynamicId = idlen == CS_NULLTERM ? std::string(id)
                                        : std::string(id, static_cast<size_t>(std::max(idlen, 0)));
  if (type == CS_PREPARE)
    cmd->text = buflen == CS_NULLTERM ? std::string(buf)
                                      : std::string(buf, static_cast<size_t>(std::max(buflen, 0)));
  else
    cmd->text.clear();
  cmd->kind = type;
  cmd->haveCommand = true;
  return CS_SUCCEED;
}

// Requires a command set by ct_command or ct_dynamic and an Idle phase.
CS_RETCODE ct_send(CS_COMMAND *cmd) {
  if (CS_RETCODE rc; extraSend(cmd, rc)) return rc;
  if (!usable(cmd, "ct_send()")) return CS_FAIL;
  if (!cmd->haveCommand || cmd->phase != Phase::Idle) return wrongState(cmd, "ct_send()");
  cmd->pos = 0;
  cmd->rowCount = -1;
  if (cmd->kind == CS_PREPARE) {
    // Compiled only, never run: the text's statement is checked.
    if (NextPrepareFault.armed) {
      NextPrepareFault.armed = false;
      serverMessage(cmd->con, NextPrepareFault.number, NextPrepareFault.severity,
                    NextPrepareFault.text);
      cmd->phase = Phase::Failed;
      return CS_SUCCEED;
    }
    // A prepare only compiles into a local statement that is discarded on return. A failure still
    // returns CS_SUCCEED and surfaces at ct_results as CS_CMD_FAIL.
    dbc::Statement st;
    dbc::Error e = prepareClient(cmd->con, st, cmd->text, nullptr);
    if (!e.ok()) {
      sqliteMessage(cmd->con, e);
      cmd->phase = Phase::Failed;
      return CS_SUCCEED;
    }
    cmd->phase = Phase::Succeeded;
    return CS_SUCCEED;
  }
  // A deallocation has nothing to run and simply succeeds.
  if (cmd->kind == CS_DEALLOC) {
    cmd->phase = Phase::Succeeded;
    return CS_SUCCEED;
  }
  // Nothing runs yet: each statement of the batch runs only when ct_results asks for the next
  // result.
  startBatch(cmd);
  cmd->phase = Phase::Next;
  return CS_SUCCEED;
}

CS_RETCODE ct_results(CS_COMMAND *cmd, CS_INT *result_type) {
  if (CS_RETCODE rc; result_type && extraResults(cmd, result_type, rc)) return rc;
  if (!usable(cmd, "ct_results()") || !result_type) return CS_FAIL;
  // The loop repeats only when a failed language statement lets the batch go on; every other case
  // returns.
  for (;;) {
    switch (cmd->phase) {
    case Phase::Idle: return wrongState(cmd, "ct_results()");
    case Phase::Failed:
      // For a language batch, programGoesOn decides whether the batch continues after the failure.
      if (cmd->kind == CS_LANG_CMD) {
        // The batch goes on after a statement's failure unless the error
        // ended it.
        if (programGoesOn(cmd)) {
          cmd->phase = Phase::Next;
          continue;
        }
        endBatch(cmd);
        return CS_END_RESULTS;
      }
      // A dynamic operation failed at ct_send.
      cmd->phase = Phase::Ended;
      *result_type = CS_CMD_FAIL;
      return CS_SUCCEED;
    case Phase::Ended: endBatch(cmd); return CS_END_RESULTS;
    case Phase::Rows:
      // Rows left unread are skipped.
      endStatement(cmd);
      // The count of a row result is the number of rows actually fetched before the skip.
      cmd->rowCount = cmd->rowsRead;
      cmd->con->lastRowCount = cmd->rowCount;
      cmd->phase = Phase::Next;
      *result_type = CS_CMD_DONE;
      return CS_SUCCEED;
    case Phase::RowsEnded:
    case Phase::Succeeded:
      // A successful dynamic operation goes Succeeded to CS_CMD_SUCCEED, then RowsEnded to
      // CS_CMD_DONE, then Ended to CS_END_RESULTS.
      if (cmd->kind != CS_LANG_CMD && cmd->phase == Phase::Succeeded) {
        // A dynamic operation: its success, then its end.
        cmd->phase = Phase::RowsEnded;
        *result_type = CS_CMD_SUCCEED;
        return CS_SUCCEED;
      }
      if (cmd->phase == Phase::RowsEnded)
        cmd->rowCount = cmd->kind == CS_LANG_CMD ? cmd->rowsRead : cmd->rowCount;
      // The connection's last count records -1 as 0, and only language batches update it.
      if (cmd->kind == CS_LANG_CMD) cmd->con->lastRowCount = cmd->rowCount < 0 ? 0 : cmd->rowCount;
      endStatement(cmd);
      cmd->phase = cmd->kind == CS_LANG_CMD ? Phase::Next : Phase::Ended;
      *result_type = CS_CMD_DONE;
      return CS_SUCCEED;
    case Phase::Next: {
      // Without a compiled program there is nothing to run, and the batch ends.
      CS_INT type = cmd->x && cmd->x->proc ? nextProgramResult(cmd) : 0;
      if (type == 0) {
        endBatch(cmd);
        return CS_END_RESULTS;
      }
      // The phase is left as the program's statement set it, so the next call continues from
      // there.
      if (type == CS_CMD_FAIL) {
        *result_type = CS_CMD_FAIL;
        return CS_SUCCEED;
      }
      *result_type = type;
      return CS_SUCCEED;
    }
    }
  }
}

// buflen is ignored and a single CS_INT is written. CS_NUMDATA gives the visible column count
// while rows are current and 0 otherwise. CS_ROW_COUNT gives the rows read so far during rows and
// the statement's count otherwise.
CS_RETCODE ct_res_info(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT, CS_INT *outlen) {
  if (callLogOn()) logCall("ct_res_info(" + std::to_string(type) + ")");
  if (cmd && takeCallFault(cmd->con, "ct_res_info")) return CS_FAIL;
  if (!usable(cmd, "ct_res_info()") || !buf) return CS_FAIL;
  CS_INT v;
  if (type == CS_NUMDATA)
    v = cmd->phase == Phase::Rows || cmd->phase == Phase::RowsEnded
            ? static_cast<CS_INT>(cmd->cols.size())
            : 0;
  else if (type == CS_ROW_COUNT)
    v = cmd->phase == Phase::Rows || cmd->phase == Phase::RowsEnded ? cmd->rowsRead : cmd->rowCount;
  else {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_res_info(): invalid argument");
    return CS_FAIL;
  }
  *static_cast<CS_INT *>(buf) = v;
  if (outlen) *outlen = sizeof(CS_INT);
  return CS_SUCCEED;
}

// The connection argument is ignored. CS_CANCEL_ALL ends the whole batch and returns to Idle.
CS_RETCODE ct_cancel(CS_CONNECTION *, CS_COMMAND *cmd, CS_INT type) {
  if (CS_RETCODE rc; extraCancel(cmd, type, rc)) return rc;
  if (!cmd || (type != CS_CANCEL_CURRENT && type != CS_CANCEL_ALL)) return CS_FAIL;
  if (type == CS_CANCEL_ALL) {
    endBatch(cmd);
    return CS_SUCCEED;
  }
  // CS_CANCEL_CURRENT acts only while rows are current: the rest are discarded, and the next
  // ct_results reports CS_CMD_DONE with the rows read.
  if (cmd->phase == Phase::Rows) {
    endStatement(cmd);
    cmd->rowCount = cmd->rowsRead;
    cmd->phase = Phase::RowsEnded;
  }
  return CS_SUCCEED;
}

} // extern "C"
