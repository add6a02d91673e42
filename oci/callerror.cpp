// The call layer's side of errors: what a statement of each kind was doing
// when SQLite failed, and the detail behind a session's last error, which
// oerhms shows after the Oracle text.
#include "ociint.h"

#include "dbtokens.h"

#include <cctype>

namespace ora {

namespace {

// The stored name the adapted DML text writes: the quoted name after its
// INSERT INTO, UPDATE or DELETE FROM ("" for a link's table), behind the
// WITH clause of a write through a view.
std::string targetTable(std::string_view sql) {
  if (sql.rfind("WITH ", 0) == 0) {
    int depth = 0;
    for (const dbc::Token &t : dbc::tokenize(sql, dbc::TokenOptions{})) {
      if (t.kind == dbc::Token::Punct && sql[t.pos] == '(') depth++;
      if (t.kind == dbc::Token::Punct && sql[t.pos] == ')') depth--;
      if (depth == 0 && (dbc::isWord(sql, t, "INSERT") || dbc::isWord(sql, t, "UPDATE") ||
                         dbc::isWord(sql, t, "DELETE")))
        return targetTable(sql.substr(t.pos));
    }
    return "";
  }
  const size_t q = sql.find('"');
  if (q == std::string_view::npos) return "";
  for (size_t i = 0; i < q; ++i)
    if (!std::isalpha(static_cast<unsigned char>(sql[i])) && sql[i] != ' ') return "";
  std::string name;
  for (size_t i = q + 1; i < sql.size(); ++i) {
    if (sql[i] != '"') {
      name.push_back(sql[i]);
    } else if (i + 1 < sql.size() && sql[i + 1] == '"') {
      name.push_back('"');
      ++i;
    } else {
      return name;
    }
  }
  return "";
}

} // namespace

SqlContext sqlContextOf(OraKind kind, std::string_view sql) {
  SqlContext c;
  if (kind == OraKind::Insert || kind == OraKind::Update || kind == OraKind::Delete)
    c.table = targetTable(sql);
  switch (kind) {
  case OraKind::Insert: c.action = SqlAction::Insert; break;
  case OraKind::Update: c.action = SqlAction::Update; break;
  case OraKind::Delete: c.action = SqlAction::Delete; break;
  default: {
    const size_t first = sql.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (sql[first] == 'A' || sql[first] == 'a'))
      c.action = SqlAction::AlterTable;
    break;
  }
  }
  return c;
}

int sessionError(Session &s, const dbc::Error &e, SqlContext context) {
  int code = errorFromSqlite(e, context);
  // SQLite's message is never shown; a broken constraint is named.
  std::string name;
  if (!context.table.empty() && (code == ErrUnique || code == ErrCheck ||
                                 code == ErrParentMissing || code == ErrChildFound)) {
    const bool was = s.internal;
    s.internal = true; // the dictionary's own reading
    name = OraConstraintName(s.db.handle(), code, context.table, e.message);
    s.internal = was;
  }
  // The layer's own message of the code (a function's) may name what it
  // is about.
  if (name.empty() && e.message.rfind(errorMessage(code).substr(0, 11), 0) == 0) name = e.message;
  noteDetail(s, code, name);
  return code;
}

void noteDetail(Session &s, int code, const std::string &detail) {
  s.lastCode = code;
  s.lastDetail = detail;
}

std::string errorText(const Session *s, int code) {
  if (s && code == s->lastCode) return errorWithDetail(code, s->lastDetail);
  return errorMessage(code);
}

} // namespace ora
