// The constraint a failed statement broke, for the name Oracle's constraint
// errors carry ("integrity constraint (SCOTT.FK_DEPTNO) violated"): read
// from the SYS tables, since SQLite's own message names no constraint, or
// names it in SQLite's terms.
#include "catalog_int.h"
#include "oradict_int.h"
#include "oraerror.h"

#include <map>
#include <set>

namespace {

using oradict::ColumnText;

// The one name among candidates, or "" when there is none or several.
std::string Only(const std::set<std::string> &names) {
  return names.size() == 1 ? *names.begin() : std::string();
}

// The columns of a SQLite UNIQUE message ("UNIQUE constraint failed:
// T.a, T.b"), upper-cased, without their table.
std::set<std::string> UniqueColumns(std::string_view message) {
  std::string table;
  std::vector<std::string> columns;
  std::set<std::string> cols;
  if (dbc::uniqueFailure(message, table, columns))
    for (const std::string &c : columns) cols.insert(AsciiUpper(c));
  return cols;
}

} // namespace

std::string OraConstraintName(sqlite3 *db, int code, std::string_view table,
                              std::string_view message) {
  const std::string stored(table);
  const size_t dot = stored.find('.');
  if (dot == std::string::npos) return "";
  const std::string owner = oradict::DecodeName(stored.substr(0, dot));
  const std::string name = oradict::DecodeName(stored.substr(dot + 1));
  long long obj = -1;
  {
    dbc::Statement q(db,
                     "SELECT o.\"obj#\" FROM \"SYS.OBJ$\" o, \"SYS.USER$\" u WHERE "
                     "u.\"user#\" = o.\"owner#\" AND u.name = ?1 AND o.name = ?2 AND o.type = 2");
    if (q.bindAll(owner, name) != SQLITE_OK || !q.next()) return "";
    obj = q.integer(0);
  }
  const std::string named =
      "SELECT u.name || '.' || c.name, d.type, d.\"con#\" FROM \"SYS.CDEF$\" d, "
      "\"SYS.CON$\" c, \"SYS.USER$\" u WHERE c.\"con#\" = d.\"con#\" AND "
      "u.\"user#\" = c.\"owner#\" AND ";
  std::set<std::string> names;
  if (code == ora::ErrParentMissing || code == ora::ErrChildFound) {
    dbc::Statement q(db, named + (code == ora::ErrParentMissing ? "d.\"obj#\"" : "d.\"robj#\"") +
                             " = ?1 AND d.type = 4");
    q.bindAll(obj);
    while (q.next()) names.insert(ColumnText(q, 0));
    return Only(names);
  }
  if (code == ora::ErrCheck) {
    // "CHECK constraint failed: NAME" names a named check.
    const size_t at = message.find(": ");
    if (at == std::string_view::npos) return "";
    const std::string check = AsciiUpper(std::string(message.substr(at + 2)));
    dbc::Statement q(db, named + "d.\"obj#\" = ?1 AND d.type = 1 AND upper(c.name) = ?2");
    q.bindAll(obj, check);
    while (q.next()) names.insert(ColumnText(q, 0));
    return Only(names);
  }
  if (code != ora::ErrUnique) return "";
  // Keys and unique indexes of the table, by their columns.
  const std::set<std::string> want = UniqueColumns(message);
  std::map<std::string, std::set<std::string>> keys;
  {
    dbc::Statement q(db, named + "d.\"obj#\" = ?1 AND d.type IN (2, 3)");
    q.bindAll(obj);
    std::vector<std::pair<std::string, long long>> cons;
    while (q.next()) cons.emplace_back(ColumnText(q, 0), q.integer(2));
    for (const auto &[cname, con] : cons) {
      dbc::Statement cq(db, "SELECT upper(col.name) FROM \"SYS.CCOL$\" cc, \"SYS.COL$\" col WHERE "
                            "cc.\"con#\" = ?1 AND col.\"obj#\" = cc.\"obj#\" AND "
                            "col.\"col#\" = cc.\"col#\"");
      cq.bindAll(con);
      while (cq.next()) keys[cname].insert(ColumnText(cq, 0));
    }
  }
  {
    dbc::Statement q(db, "SELECT u.name || '.' || o.name, upper(col.name) FROM \"SYS.IND$\" i, "
                         "\"SYS.OBJ$\" o, \"SYS.USER$\" u, \"SYS.ICOL$\" ic, \"SYS.COL$\" col "
                         "WHERE i.\"bo#\" = ?1 AND i.\"unique$\" = 1 AND o.\"obj#\" = i.\"obj#\" "
                         "AND u.\"user#\" = o.\"owner#\" AND ic.\"obj#\" = i.\"obj#\" AND "
                         "col.\"obj#\" = i.\"bo#\" AND col.\"col#\" = ic.\"col#\"");
    q.bindAll(obj);
    while (q.next()) keys[ColumnText(q, 0)].insert(ColumnText(q, 1));
  }
  for (const auto &[kname, cols] : keys)
    if (cols == want) names.insert(kname);
  // A key's own index carries the key's name: one name either way.
  return Only(names);
}
