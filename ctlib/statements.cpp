// Statements the layer runs itself: named transactions with a nesting
// count, savepoints, checkpoint, database options, the isolation level and
// the session's @@ values.
//
// A transaction spans every database the session enters while it is open:
// each database's connection begins when it first runs a statement inside
// it, and all commit or roll back together at the outermost end.
#include "ctint.h"
#include "dialect.h"
#include "tsql/batch.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ct {

namespace {

std::vector<std::string_view> words(std::string_view piece, std::vector<dbc::Token> &toks) {
  toks = dbc::tokenize(piece, tsql::tokenOptions());
  std::vector<std::string_view> out;
  for (const dbc::Token &t : toks)
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) out.push_back(t.text(piece));
  return out;
}

bool eq(std::string_view a, const char *b) {
  return strncasecmp(a.data(), b, a.size()) == 0 && b[a.size()] == '\0';
}

bool tranWord(std::string_view w) { return eq(w, "tran") || eq(w, "transaction"); }

bool joinTransaction(CS_CONNECTION *con) {
  if (con->tranCount > 0 && !con->db().inTransaction()) return internalExec(con, "BEGIN").ok();
  return true;
}

CS_INT fail(CS_CONNECTION *con, int number, int severity, const std::string &text) {
  serverMessage(con, number, severity, text);
  return CS_CMD_FAIL;
}

// Names of savepoints and transactions: identifiers only.
bool identifier(std::string_view w) {
  return !w.empty() && w.size() <= 30 && dbc::validName(w, 30, "_$#@") &&
         !std::isdigit(static_cast<unsigned char>(w[0]));
}

} // namespace

void endTransaction(CS_CONNECTION *con, bool commit) {
  bool saved = con->internal;
  con->internal = true;
  for (auto &[name, b] : con->bases)
    if (b->db.inTransaction()) b->db.exec(commit ? "COMMIT" : "ROLLBACK");
  con->internal = saved;
  con->tranCount = 0;
}

bool layerStatement(CS_CONNECTION *con, std::string_view piece, CS_INT &result) {
  std::vector<dbc::Token> toks;
  std::vector<std::string_view> w = words(piece, toks);
  if (w.empty()) return false;
  result = CS_CMD_SUCCEED;
  if (eq(w[0], "checkpoint") && w.size() == 1) return true;
  if ((eq(w[0], "begin") && (w.size() == 1 || tranWord(w[1])) && w.size() <= 3)) {
    if (w.size() == 3 && !identifier(w[2]))
      return result = fail(con, ServerSyntax, 15, "Incorrect syntax near 'begin'."), true;
    if (con->tranCount == 0 && !internalExec(con, "BEGIN").ok())
      return result = fail(con, ServerGeneral, 16, "The transaction cannot begin."), true;
    con->tranCount++;
    return true;
  }
  if ((eq(w[0], "commit") || eq(w[0], "rollback")) && w.size() <= 3 &&
      (w.size() == 1 || tranWord(w[1]) || eq(w[1], "work"))) {
    bool commit = eq(w[0], "commit");
    if (w.size() == 3 && !identifier(w[2]))
      return result = fail(con, ServerSyntax, 15, "Incorrect syntax near the transaction name."),
             true;
    // ROLLBACK TRAN name where name is a savepoint undoes to it.
    if (!commit && w.size() == 3 && con->tranCount > 0) {
      if (internalSavepoint(con, dbc::SavepointStep::RollBackTo, w[2]).ok()) return true;
    }
    if (con->tranCount == 0)
      return result = fail(
                 con, 3902, 16,
                 commit
                     ? "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."
                     : "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
             true;
    if (commit && --con->tranCount > 0) return true;
    endTransaction(con, commit);
    return true;
  }
  if (eq(w[0], "save") && w.size() == 3 && tranWord(w[1])) {
    if (!identifier(w[2]) || con->tranCount == 0)
      return result = fail(con, 628, 16, "SAVE TRANSACTION needs an open transaction and a name."),
             true;
    joinTransaction(con);
    if (!internalSavepoint(con, dbc::SavepointStep::Open, w[2]).ok())
      result = fail(con, ServerGeneral, 16, "The savepoint cannot be made.");
    return true;
  }
  if (eq(w[0], "set") && w.size() == 5 && eq(w[1], "transaction") && eq(w[2], "isolation") &&
      eq(w[3], "level")) {
    int level = w[4].size() == 1 && w[4][0] >= '0' && w[4][0] <= '3' ? w[4][0] - '0' : -1;
    if (level < 0)
      return result = fail(con, ServerSyntax, 15, "Incorrect syntax near 'level'."), true;
    con->isolation = level;
    return true;
  }
  if (eq(w[0], "sp_dboption")) {
    // sp_dboption db, "option", true|false
    std::vector<std::string_view> args;
    for (size_t i = 1; i < w.size(); i++)
      if (w[i] != ",") args.push_back(w[i]);
    if (args.size() != 3)
      return result =
                 fail(con, ServerSyntax, 15, "Usage: sp_dboption dbname, optname, {true | false}"),
             true;
    std::string db(args[0]), opt(args[1]);
    if (db.size() >= 2 && (db.front() == '"' || db.front() == '\''))
      db = db.substr(1, db.size() - 2);
    if (opt.size() >= 2 && (opt.front() == '"' || opt.front() == '\''))
      opt = opt.substr(1, opt.size() - 2);
    std::string value(args[2]);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
      value = value.substr(1, value.size() - 2);
    bool on = strcasecmp(value.c_str(), "true") == 0;
    if (!on && strcasecmp(value.c_str(), "false") != 0)
      return result =
                 fail(con, ServerSyntax, 15, "Usage: sp_dboption dbname, optname, {true | false}"),
             true;
    if (!dbc::databaseExists(con->dir, db))
      return result = fail(con, ServerUnknownDatabase, 11,
                           "No such database -- run sp_helpdb to list databases."),
             true;
    dbc::Database master;
    dbc::Error e = master.open(dbc::databasePath(con->dir, "master"), false);
    dbc::Statement st;
    if (e.ok())
      e = st.prepare(master.handle(),
                     "INSERT INTO sysoptions VALUES(?1, lower(?2), ?3)"
                     " ON CONFLICT(dbname, name) DO UPDATE SET value = excluded.value");
    if (e.ok()) {
      st.bindText(1, db);
      st.bindText(2, opt);
      st.bindInt(3, on);
      if (st.step() != SQLITE_DONE) e = master.lastError();
    }
    if (!e.ok()) result = fail(con, ServerGeneral, 16, "The option cannot be set.");
    return true;
  }
  return false;
}

std::string withSessionValues(CS_CONNECTION *con, std::string_view piece) {
  joinTransaction(con);
  std::vector<dbc::Token> all = dbc::tokenize(piece, tsql::tokenOptions());
  // Significant tokens, with the text between them kept.
  std::vector<const dbc::Token *> t;
  for (const dbc::Token &x : all)
    if (x.kind != dbc::Token::Blank && x.kind != dbc::Token::Comment) t.push_back(&x);
  auto text = [&](size_t i) { return t[i]->text(piece); };
  auto isDot = [&](size_t i) {
    return i < t.size() && t[i]->kind == dbc::Token::Punct && text(i) == ".";
  };
  auto isIdent = [&](size_t i) {
    return i < t.size() && (t[i]->kind == dbc::Token::Word || t[i]->kind == dbc::Token::Name);
  };
  std::vector<bool> drop(t.size(), false);
  std::vector<std::string> replace(t.size());
  // The current database's users, read once when a dotted name needs them.
  std::vector<std::string> users;
  bool haveUsers = false;
  auto ownedBy = [&](std::string_view owner, std::string_view object) {
    sqlite3 *db = con->db().handle();
    bool saved = con->internal;
    con->internal = true;
    if (!haveUsers) {
      haveUsers = true;
      dbc::Statement st;
      if (st.prepare(db, "SELECT name FROM sysusers").ok())
        while (st.step() == SQLITE_ROW) users.emplace_back(st.text(0));
    }
    bool found = false;
    if (std::find(users.begin(), users.end(), owner) != users.end()) {
      dbc::Statement st;
      if (st.prepare(db, "SELECT 1 FROM sysobjects o, sysusers u WHERE o.name = ?2 AND"
                         " (o.type = 'S' OR (u.name = ?1 AND o.uid = u.uid))")
              .ok()) {
        st.bindText(1, owner);
        st.bindText(2, object);
        found = st.step() == SQLITE_ROW;
      }
    }
    con->internal = saved;
    return found;
  };
  for (size_t i = 0; i < t.size(); i++) {
    bool afterDot = i > 0 && isDot(i - 1);
    std::string_view x = text(i);
    if (t[i]->kind == dbc::Token::Variable && x.size() > 2 && x[1] == '@') {
      std::string_view name = x.substr(2);
      if (eq(name, "rowcount"))
        replace[i] = std::to_string(con->lastRowCount);
      else if (eq(name, "trancount"))
        replace[i] = std::to_string(con->tranCount);
      else if (eq(name, "isolation"))
        replace[i] = std::to_string(con->isolation);
      continue;
    }
    if (t[i]->kind == dbc::Token::String && x.size() >= 2 && x[0] == '"') {
      // A double-quoted string is a string, never a column.
      std::string q = "'";
      for (size_t k = 1; k + 1 < x.size(); k++) {
        if (x[k] == '"' && x[k + 1] == '"' && k + 2 < x.size()) k++;
        q += x[k];
        if (x[k] == '\'') q += '\'';
      }
      replace[i] = q + "'";
      continue;
    }
    if (!isIdent(i) || afterDot) continue;
    // db..t and db.owner.t name t of database db; dbo.t names the
    // database owner's t in the current database.
    if (isDot(i + 1) && isDot(i + 2) && isIdent(i + 3)) {
      drop[i + 2] = true;
    } else if (isDot(i + 1) && isIdent(i + 2) && isDot(i + 3) && isIdent(i + 4) && !isDot(i + 5) &&
               dbc::databaseExists(con->dir, x)) {
      drop[i + 2] = drop[i + 3] = true;
    } else if (eq(x, "dbo") && isDot(i + 1) && isIdent(i + 2)) {
      drop[i] = drop[i + 1] = true;
    } else if (isDot(i + 1) && isIdent(i + 2) && !isDot(i + 3) && ownedBy(x, text(i + 2))) {
      // owner.t names t of that owner (a system table of any owner).
      drop[i] = drop[i + 1] = true;
    } else if (t[i]->kind == dbc::Token::Word && eq(x, "isnull") && i + 1 < t.size() &&
               text(i + 1) == "(") {
      replace[i] = "ifnull";
    }
  }
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (!drop[i] && replace[i].empty()) continue;
    out.append(piece.substr(at, t[i]->pos - at));
    if (!drop[i]) out += replace[i];
    at = t[i]->pos + t[i]->len;
  }
  out.append(piece.substr(at));
  return rewriteTsql(con, out);
}

} // namespace ct
