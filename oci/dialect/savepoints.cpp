// Savepoints: SAVEPOINT name and ROLLBACK TO [SAVEPOINT] name, for the
// call layer and for the statements of procedures alike.
//
// Each mark is a SQLite savepoint of a name of the layer's own, so that a
// name set again moves its mark (the old SQLite savepoint stays, unnamed
// to Oracle) and a rollback to a mark drops the marks set after it, as
// Oracle drops them. SQLite's savepoints end with the transaction; the
// list is forgotten with it.
#include "oradict_int.h"
#include "oraerror.h"

#include "dbcore.h"

#include <algorithm>

namespace {

using Marks = std::vector<std::pair<std::string, std::string>>;

int failed(sqlite3 *db, const dbc::Error &e, std::string *message) {
  return OraErrorFromSqlite(db, e.code, message);
}

} // namespace

int OraSavepoint(sqlite3 *db, OraSession *session, const std::string &name, std::string *message) {
  OraSession::Savepoints &s = *session->savepoints;
  std::string mark = "ora$sp" + std::to_string(++s.made);
  dbc::Error e = dbc::savepoint(db, dbc::SavepointStep::Open, mark);
  if (!e.ok()) return failed(db, e, message);
  std::erase_if(s.marks, [&](const auto &m) { return m.first == name; });
  s.marks.emplace_back(name, mark);
  return 0;
}

int OraRollbackTo(sqlite3 *db, OraSession *session, const std::string &name, std::string *message) {
  Marks &marks = session->savepoints->marks;
  auto at =
      std::find_if(marks.begin(), marks.end(), [&](const auto &m) { return m.first == name; });
  // A transaction SQLite ended by itself (a full disk, say) took its
  // savepoints with it.
  if (sqlite3_get_autocommit(db)) marks.clear(), at = marks.end();
  if (at == marks.end()) {
    if (message) *message = "ORA-01086: savepoint '" + name + "' never established";
    return ora::ErrNoSavepoint;
  }
  dbc::Error e = dbc::savepoint(db, dbc::SavepointStep::RollBackTo, at->second);
  if (!e.ok()) return failed(db, e, message);
  marks.erase(at + 1, marks.end());
  return 0;
}

void OraForgetSavepoints(OraSession *session) { session->savepoints->marks.clear(); }
