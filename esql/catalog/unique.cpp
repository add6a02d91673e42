// A duplicate key told apart by what made the unique index: a unique or
// primary-key constraint of the table (-268, named by the constraint) or
// CREATE UNIQUE INDEX (-239).
#include "esqlsession.h"

#include <algorithm>

namespace esql {

namespace {

// "UNIQUE constraint failed: t.a, t.b": the table and its columns, in
// lower case and in order.
bool failedColumns(std::string_view message, std::string &table,
                   std::vector<std::string> &columns) {
  if (!dbc::uniqueFailure(message, table, columns)) return false;
  for (std::string &c : columns) c = AsciiLower(c);
  std::sort(columns.begin(), columns.end());
  return true;
}

// The catalog's name of the table's constraint of the type on the
// columns (numbers from 1, comma-separated; any of the type when empty).
std::string constraintName(const std::string &table, char type, std::string_view colnos) {
  std::string parts;
  for (int k = 1; k <= 16; k++) parts += ", abs(i.part" + std::to_string(k) + ")";
  dbc::Statement st;
  if (!st.prepare(Current.db.handle(),
                  "SELECT c.constrname" + parts +
                      " FROM sysconstraints AS c, systables AS t, sysindexes AS i "
                      "WHERE c.tabid = t.tabid AND t.tabname = ?1 COLLATE NOCASE AND "
                      "c.constrtype = ?2 AND i.tabid = c.tabid AND i.idxname = c.idxname")
           .ok())
    return {};
  st.bindText(1, table);
  st.bindText(2, std::string(1, type));
  std::vector<std::string> want;
  for (size_t at = 0; !colnos.empty() && at <= colnos.size();) {
    size_t comma = std::min(colnos.find(',', at), colnos.size());
    want.emplace_back(colnos.substr(at, comma - at));
    at = comma + 1;
  }
  std::sort(want.begin(), want.end());
  while (st.step() == SQLITE_ROW) {
    std::vector<std::string> have;
    for (int k = 1; k <= 16; k++)
      if (st.integer(k) != 0) have.push_back(std::to_string(st.integer(k)));
    std::sort(have.begin(), have.end());
    if (want.empty() || have == want) {
      std::string name(st.text(0));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      return name;
    }
  }
  return {};
}

} // namespace

int duplicateKeyCode(const std::string &message, bool primary, std::string &insertion) {
  std::string table;
  std::vector<std::string> columns;
  if (!Current.db.isOpen() || !failedColumns(message, table, columns))
    return primary ? ErrUniqueConstraint : ErrUniqueIndex;
  InternalScope scope;
  dbc::Statement list;
  if (!list.prepare(Current.db.handle(),
                    "SELECT l.name, l.origin, group_concat(lower(i.name), ','), "
                    "group_concat(i.cid + 1, ',') FROM "
                    "pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                    "WHERE l.\"unique\" GROUP BY l.name, l.origin")
           .ok())
    return ErrUniqueIndex;
  list.bindText(1, table);
  while (list.step() == SQLITE_ROW) {
    std::vector<std::string> cols;
    std::string_view all = list.text(2);
    for (size_t at = 0; at <= all.size();) {
      size_t comma = std::min(all.find(',', at), all.size());
      cols.emplace_back(all.substr(at, comma - at));
      at = comma + 1;
    }
    std::sort(cols.begin(), cols.end());
    if (cols != columns) continue;
    if (list.text(1) == "c" && !primary) return ErrUniqueIndex;
    insertion = constraintName(table, primary || list.text(1) == "pk" ? 'P' : 'U', list.text(3));
    return ErrUniqueConstraint;
  }
  if (primary) {
    // A rowid alias (INTEGER PRIMARY KEY) has no index of its own.
    insertion = constraintName(table, 'P', {});
    return ErrUniqueConstraint;
  }
  return ErrUniqueIndex;
}

} // namespace esql
