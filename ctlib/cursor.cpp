// Cursors: ct_cursor, and positioned updates and deletes.
//
// A cursor is declared on a command under a name unique on the connection
// (the same command may declare it again once it is closed), with the
// formats of its "@pNNN" parameters; OPEN, the values and one ct_send give
// CS_CURSOR_RESULT and its rows. A "for update [of ...]", "for read only"
// or "for browse" tail is taken off before SQLite sees the text. CLOSE ends
// its rows (after the end of data or a cancel too); CS_DEALLOC with CLOSE,
// or DEALLOC, frees its name. "WHERE CURRENT OF name" in an UPDATE or
// DELETE names the row a cursor declared for update stands on: the cursor
// must read one table, which the statement must name.
#include "ctextra.h"
#include "dialect/batch.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace ct {

using tsql::significant;

namespace {

bool isWordTok(std::string_view sql, const dbc::Token &t, const char *w) {
  return t.kind == dbc::Token::Word && dbc::isWord(sql, t, w);
}

bool validCursorName(std::string_view n) {
  return !n.empty() && n.size() <= 255 && !std::isdigit(static_cast<unsigned char>(n[0])) &&
         dbc::validName(n, 255, "_#$@");
}

CS_RETCODE fail(CS_COMMAND *cmd, int number, const std::string &text) {
  clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, number, text);
  return CS_FAIL;
}

// The text without its FOR tail; forUpdate set for FOR UPDATE.
std::string forTailCut(const std::string &text, bool &forUpdate) {
  std::vector<dbc::Token> t = significant(text);
  forUpdate = false;
  int depth = 0;
  for (size_t i = 0; i < t.size(); i++) {
    std::string_view x = t[i].text(text);
    if (x == "(")
      depth++;
    else if (x == ")")
      depth--;
    if (depth != 0 || !isWordTok(text, t[i], "for") || i + 1 >= t.size()) continue;
    if (isWordTok(text, t[i + 1], "update")) {
      forUpdate = true;
    } else if (!isWordTok(text, t[i + 1], "browse") &&
               !(i + 2 < t.size() && isWordTok(text, t[i + 1], "read") &&
                 isWordTok(text, t[i + 2], "only"))) {
      continue;
    }
    return text.substr(0, t[i].pos);
  }
  return text;
}

} // namespace

std::string withoutForTail(const std::string &text, bool *forUpdate) {
  // A cursor's or a dynamic statement's text comes again with each
  // execution.
  thread_local RecentAnswers<std::pair<std::string, bool>> cuts;
  const std::pair<std::string, bool> *cut = cuts.find(text);
  if (!cut) {
    bool tailForUpdate = false;
    std::string out = forTailCut(text, tailForUpdate);
    cut = &cuts.keep(text, {std::move(out), tailForUpdate});
  }
  if (forUpdate) *forUpdate = cut->second;
  return cut->first;
}

std::string withRowid(const std::string &sql) {
  std::vector<dbc::Token> t = significant(sql);
  if (t.empty() || !isWordTok(sql, t[0], "select")) return "";
  if (t.size() > 1 && isWordTok(sql, t[1], "distinct")) return "";
  int depth = 0;
  size_t from = 0;
  for (size_t i = 1; i < t.size(); i++) {
    std::string_view x = t[i].text(sql);
    if (x == "(")
      depth++;
    else if (x == ")")
      depth--;
    else if (depth == 0 && isWordTok(sql, t[i], "from") && !from)
      from = i;
    else if (depth == 0 && from &&
             (isWordTok(sql, t[i], "where") || isWordTok(sql, t[i], "order") ||
              isWordTok(sql, t[i], "having") || isWordTok(sql, t[i], "limit")))
      break;
    else if (depth == 0 && from &&
             (isWordTok(sql, t[i], "union") || isWordTok(sql, t[i], "group") ||
              isWordTok(sql, t[i], "join") || x == ","))
      return "";
  }
  if (!from) return "";
  return sql.substr(0, t[from].pos) + ", rowid " + sql.substr(t[from].pos);
}

bool beforePrepare(CS_COMMAND *cmd, std::string &sql) {
  // (A text without the word CURRENT is no positioned statement.)
  if (std::search(sql.begin(), sql.end(), std::begin("current"), std::end("current") - 1,
                  [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                  }) == sql.end())
    return true;
  std::vector<dbc::Token> t = significant(sql);
  for (size_t i = 0; i + 3 < t.size(); i++) {
    if (!isWordTok(sql, t[i], "where") || !isWordTok(sql, t[i + 1], "current") ||
        !isWordTok(sql, t[i + 2], "of"))
      continue;
    CS_CONNECTION *con = cmd->con;
    std::string name(t[i + 3].text(sql));
    // The table the statement writes: UPDATE t, DELETE [FROM] t.
    std::string table;
    if (!t.empty() && isWordTok(sql, t[0], "update") && t.size() > 1)
      table = t[1].text(sql);
    else if (!t.empty() && isWordTok(sql, t[0], "delete") && t.size() > 1)
      table = isWordTok(sql, t[1], "from") && t.size() > 2 ? t[2].text(sql) : t[1].text(sql);
    ConExtra &cx = conExtra(con);
    auto it = cx.cursors.find(name);
    CS_COMMAND *c = it == cx.cursors.end() ? nullptr : it->second;
    if (!c || !c->x || !c->x->cursor.open || c->hiddenCols != 1 || c->phase != Phase::Rows ||
        !c->needStep || !c->x->cursorResult) {
      serverMessage(con, ServerCursorNotOnRow, {name});
      return false;
    }
    if (!c->x->cursor.forUpdate) {
      serverMessage(con, ServerCursorNotForUpdate, {name});
      return false;
    }
    sqlite3_stmt *h = c->st.handle();
    const char *ct = sqlite3_column_table_name(h, 0);
    // The target as written ([owner.t] for a second owner's object), or its
    // last part (owner.t, db..t).
    std::string whole = table;
    if (whole.size() >= 2 && ((whole.front() == '[' && whole.back() == ']') ||
                              (whole.front() == '"' && whole.back() == '"')))
      whole = whole.substr(1, whole.size() - 2);
    std::string bare = table;
    size_t dot = bare.rfind('.');
    if (dot != std::string::npos) bare = bare.substr(dot + 1);
    if (!ct || (strcasecmp(ct, whole.c_str()) != 0 && strcasecmp(ct, bare.c_str()) != 0)) {
      serverMessage(con, ServerCursorOtherTable, {table, name});
      return false;
    }
    int64_t rowid = c->st.integer(c->st.columnCount() - 1);
    size_t end = t[i + 3].pos + t[i + 3].len;
    sql = sql.substr(0, t[i + 1].pos) + "rowid = " + std::to_string(rowid) + sql.substr(end);
    return true;
  }
  return true;
}

} // namespace ct

using namespace ct;

extern "C" {

CS_RETCODE ct_cursor(CS_COMMAND *cmd, CS_INT type, CS_CHAR *name, CS_INT namelen, CS_CHAR *text,
                     CS_INT textlen, CS_INT option) {
  if (!cmd) return CS_FAIL;
  auto str = [](const char *p, CS_INT n) {
    if (!p) return std::string();
    return n == CS_NULLTERM ? std::string(p) : std::string(p, n > 0 ? static_cast<size_t>(n) : 0);
  };
  if (callLogOn())
    logCall("ct_cursor(" + std::to_string(type) + ", " + str(name, namelen) + ", " +
            str(text, textlen) + ", " + std::to_string(option) + ")");
  if (takeCallFault(cmd->con, "ct_cursor")) return CS_FAIL;
  if (!cmd->con->connected)
    return fail(cmd, ClientNotConnected, "ct_cursor(): the connection is not open");
  CmdExtra &x = cmdExtra(cmd);
  if (cmd->phase != Phase::Idle && type == CS_CURSOR_CLOSE && x.op == Op::Cursor) {
    // Closing drops what is left of the cursor's results.
    giveBack(cmd->st, cmd->kept);
    cmd->haveRow = cmd->needStep = false;
    cmd->binds.clear();
    cmd->cols.clear();
    cmd->hiddenCols = 0;
    x.cursorResult = false;
    x.pending.clear();
    cmd->phase = Phase::Idle;
    cmd->haveCommand = false;
  }
  if (cmd->phase != Phase::Idle)
    return fail(cmd, ClientWrongState, "ct_cursor(): the call does not fit the command's state");
  ConExtra &cx = conExtra(cmd->con);
  if (x.op != Op::Cursor || !cmd->haveCommand) {
    x.op = Op::Cursor;
    x.cursorOps = 0;
    x.params.clear();
    x.positional = false;
  }
  switch (type) {
  case CS_CURSOR_DECLARE: {
    std::string n = str(name, namelen);
    std::string body = str(text, textlen);
    if (!validCursorName(n) || body.empty())
      return fail(cmd, ClientBadArgument, "ct_cursor(): invalid cursor name or text");
    if (option != CS_FOR_UPDATE && option != CS_READ_ONLY && option != CS_UNUSED)
      return fail(cmd, ClientBadArgument, "ct_cursor(): invalid option");
    auto it = cx.cursors.find(n);
    if (it != cx.cursors.end() && (it->second != cmd || x.cursor.open))
      return fail(cmd, ClientWrongState,
                  "ct_cursor(): a cursor named '" + n + "' is already declared");
    if (x.haveCursor && x.cursor.name != n) {
      if (x.cursor.open)
        return fail(cmd, ClientWrongState, "ct_cursor(): the command's cursor is open");
      cx.cursors.erase(x.cursor.name);
    }
    Cursor c;
    c.name = n;
    c.text = body;
    bool tailForUpdate = false;
    c.sqlText = withoutForTail(body, &tailForUpdate);
    c.forUpdate = option == CS_FOR_UPDATE || (option == CS_UNUSED && tailForUpdate);
    x.cursor = c;
    x.haveCursor = true;
    cx.cursors[n] = cmd;
    x.cursorOps = 1;
    x.params.clear();
    break;
  }
  case CS_CURSOR_ROWS:
    if (!x.haveCursor) return fail(cmd, ClientWrongState, "ct_cursor(): no cursor is declared");
    if (option < 1) return fail(cmd, ClientBadArgument, "ct_cursor(): invalid row count");
    x.cursor.rows = option;
    x.cursorOps |= 2;
    break;
  case CS_CURSOR_OPEN:
    if (!x.haveCursor || x.cursor.open)
      return fail(cmd, ClientWrongState, "ct_cursor(): no closed cursor is declared");
    x.cursorOps |= 4;
    break;
  case CS_CURSOR_CLOSE:
    if (!x.haveCursor) return fail(cmd, ClientWrongState, "ct_cursor(): no cursor is declared");
    x.cursorOps |= option == CS_DEALLOC ? 8 | 16 : 8;
    break;
  case CS_CURSOR_DEALLOC:
    if (!x.haveCursor) return fail(cmd, ClientWrongState, "ct_cursor(): no cursor is declared");
    if (x.cursor.open && !(x.cursorOps & 8))
      return fail(cmd, ClientWrongState, "ct_cursor(): the cursor is open");
    x.cursorOps |= 16;
    break;
  default: return fail(cmd, ClientBadArgument, "ct_cursor(): invalid operation");
  }
  cmd->kind = type;
  cmd->haveCommand = true;
  return CS_SUCCEED;
}

} // extern "C"
