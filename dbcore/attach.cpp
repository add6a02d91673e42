// Databases attached by name on demand.
#include "dbattach.h"

#include <sys/stat.h>

#include <cctype>

namespace dbc {

bool validDatabaseName(const DatabaseDir &d, std::string_view name) {
  if (!validName(name, d.maxLen, d.extra)) return false;
  if (d.firstLetter && (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '$'))
    return false;
  return true;
}

std::string databasePath(const DatabaseDir &d, std::string_view name) {
  if (d.dir.empty() || !validDatabaseName(d, name)) return {};
  return d.dir + "/" + std::string(name) + d.suffix;
}

bool databaseExists(const DatabaseDir &d, std::string_view name) {
  std::string p = databasePath(d, name);
  struct stat sb;
  return !p.empty() && stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool isAttached(Database &db, std::string_view name) {
  Statement st;
  if (!st.prepare(db.handle(), "SELECT 1 FROM pragma_database_list WHERE name = ?1 COLLATE NOCASE")
           .ok())
    return false;
  st.bindText(1, name);
  return st.step() == SQLITE_ROW;
}

Error attachDatabase(Database &db, const DatabaseDir &d, std::string_view name) {
  if (!databaseExists(d, name)) return {SQLITE_CANTOPEN, "no database " + std::string(name)};
  if (isAttached(db, name)) return {};
  Statement st;
  Error e = st.prepare(db.handle(), "ATTACH DATABASE ?1 AS ?2");
  if (!e.ok()) return e;
  st.bindText(1, databasePath(d, name));
  st.bindText(2, name);
  if (st.step() != SQLITE_DONE) return db.lastError();
  return {};
}

Error detachDatabase(Database &db, std::string_view name) {
  if (!isAttached(db, name)) return {};
  Statement st;
  Error e = st.prepare(db.handle(), "DETACH DATABASE ?1");
  if (!e.ok()) return e;
  st.bindText(1, name);
  if (st.step() != SQLITE_DONE) return db.lastError();
  return {};
}

} // namespace dbc
