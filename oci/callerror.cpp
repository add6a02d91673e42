// The call layer's side of errors: what a statement of each kind was doing
// when SQLite failed, and the detail behind a session's last error, which
// oerhms shows after the Oracle text.
#include "ociint.h"

namespace ora {

SqlContext sqlContextOf(OraKind kind, std::string_view sql) {
  SqlContext c;
  switch (kind) {
  case OraKind::Insert: c.action = SqlAction::Insert; break;
  case OraKind::Update: c.action = SqlAction::Update; break;
  case OraKind::Delete: c.action = SqlAction::Delete; break;
  default: {
    size_t first = sql.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (sql[first] == 'A' || sql[first] == 'a'))
      c.action = SqlAction::AlterTable;
    break;
  }
  }
  return c;
}

int sessionError(Session &s, const dbc::Error &e, SqlContext context) {
  int code = errorFromSqlite(e, context);
  noteDetail(s, code, e.message);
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
