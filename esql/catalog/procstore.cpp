// The catalog side of stored procedures: their rows in sysprocedures and
// their text in sysprocbody.
#include "catalog.h"
#include "dialect.h"
#include "esqlsession.h"

namespace esql {

// Refuses a name already in sysprocedures, then writes one sysprocedures row and the 'D' and 'T'
// rows of sysprocbody; a failure at any step skips the later ones and is reported once through
// sqlcaFail.
bool storeProcedure(const ProcDef &def) {
  // The Restore guard clears the flag on every return path, the early ones included.
  Current.internal = true;
  struct Restore {
    ~Restore() { Current.internal = false; }
  } restore;
  dbc::Statement st;
  dbc::Error e =
      st.prepare(Current.db.handle(), "SELECT count(*) FROM sysprocedures WHERE procname = ?1");
  if (e.ok()) {
    st.bindText(1, def.name);
    if (st.step() == SQLITE_ROW && st.integer(0) > 0) {
      sqlcaSet(ErrRoutineExists, def.name);
      return false;
    }
  }
  // Stays 1 when the lookup fails; max + 1 also gives 1 on an empty table.
  int64_t procid = 1;
  dbc::Statement next;
  if (e.ok())
    e = next.prepare(Current.db.handle(), "SELECT coalesce(max(procid), 0) + 1 FROM sysprocedures");
  if (e.ok() && next.step() == SQLITE_ROW) procid = next.integer(0);
  // An unnamed owner is the session's login, a named one is folded as the database keeps it.
  std::string owner = def.owner.empty() ? sessionUser() : foldOwner(def.owner);
  if (e.ok())
    e = execArgs("INSERT INTO sysprocedures (procname, owner, procid, mode, retsize, symsize, "
                 "datasize, codesize, "
                 "numargs) VALUES (?, ?, ?, 'O', 0, 0, ?, 0, ?)",
                 {def.name, owner, procid, static_cast<int64_t>(def.source.size()),
                  static_cast<int>(def.params.size())});
  for (size_t i = 0; e.ok() && i < def.docs.size(); i++)
    e = execArgs("INSERT INTO sysprocbody (procid, datakey, seqno, data) VALUES (?, 'D', ?, ?)",
                 {procid, static_cast<int>(i) + 1, def.docs[i]});
  // The source goes in 256-byte pieces numbered from 1: a 600-byte text gives seqno 1 to 3 with
  // 256, 256 and 88 bytes.
  for (size_t at = 0, seq = 1; e.ok() && at < def.source.size(); at += 256, seq++)
    e = execArgs("INSERT INTO sysprocbody (procid, datakey, seqno, data) VALUES (?, 'T', ?, ?)",
                 {procid, static_cast<int64_t>(seq), def.source.substr(at, 256)});
  if (!e.ok()) {
    sqlcaFail(e);
    return false;
  }
  return true;
}

bool dropProcedure(const std::string &name) {
  Current.internal = true;
  struct Restore {
    ~Restore() { Current.internal = false; }
  } restore;
  dbc::Statement st;
  dbc::Error e =
      st.prepare(Current.db.handle(), "SELECT procid FROM sysprocedures WHERE procname = ?1");
  if (!e.ok()) {
    sqlcaFail(e);
    return false;
  }
  // The name is matched in lower case.
  st.bindText(1, AsciiLower(name));
  if (st.step() != SQLITE_ROW) {
    sqlcaSet(ErrRoutine, name);
    return false;
  }
  int64_t procid = st.integer(0);
  // Releases the read before the deletes run.
  st.reset();
  // The body rows go before the procedure row that names their procid.
  e = execArgs("DELETE FROM sysprocbody WHERE procid = ?", {procid});
  if (e.ok()) e = execArgs("DELETE FROM sysprocedures WHERE procid = ?", {procid});
  if (!e.ok()) {
    sqlcaFail(e);
    return false;
  }
  return true;
}

bool loadProcedure(const std::string &name, ProcDef &def) {
  std::string source;
  {
    // The flag is set only around the read; the parse runs with it cleared.
    Current.internal = true;
    dbc::Statement st;
    dbc::Error e =
        st.prepare(Current.db.handle(),
                   "SELECT B.data FROM sysprocbody B, sysprocedures P WHERE P.procname = ?1 AND "
                   "B.procid = P.procid AND B.datakey = 'T' ORDER BY B.seqno");
    if (e.ok()) {
      st.bindText(1, AsciiLower(name));
      while (st.step() == SQLITE_ROW) source += st.text(0);
    }
    Current.internal = false;
  }
  // No 'T' rows means no such procedure: false with sqlca left untouched.
  if (source.empty()) return false;
  int32_t saved = sqlca.sqlcode;
  bool ok = parseProcedure(source, def);
  // A failed parse leaves sqlcode as it was before the load.
  if (!ok) sqlca.sqlcode = saved;
  return ok;
}

} // namespace esql
