// Databases attached by name on demand.
#include "dbattach.h"

#include <dirent.h>
#include <sys/stat.h>

#include <strings.h>

#include <cctype>
#include <cstring>

namespace dbc {

// Rejects a name that `validName` refuses, one starting with a digit or `$` when `firstLetter` is
// set, and one equal to a reserved name in full length, ignoring case.
bool validDatabaseName(const DatabaseDir &d, std::string_view name) {
  if (!validName(name, d.maxLen, d.extra)) return false;
  if (d.firstLetter && (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '$'))
    return false;
  for (const std::string &r : d.reserved)
    if (r.size() == name.size() && strncasecmp(r.data(), name.data(), name.size()) == 0)
      return false;
  return true;
}

// Finds the directory entry for a name. An exact `lstat` hit keeps the name as given; otherwise it
// returns the first entry that matches in length and ignoring case. The result is empty when
// nothing matches or the directory cannot be opened.
std::string entryOf(const std::string &dir, std::string_view name) {
  struct stat sb;
  std::string exact = dir + "/" + std::string(name);
  if (name.empty()) return {};
  if (lstat(exact.c_str(), &sb) == 0) return std::string(name);
  DIR *dp = opendir(dir.c_str());
  if (!dp) return {};
  std::string found;
  while (dirent *e = readdir(dp)) {
    if (std::strlen(e->d_name) == name.size() &&
        strncasecmp(e->d_name, name.data(), name.size()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(dp);
  return found;
}

std::string storedDatabaseName(const DatabaseDir &d, std::string_view name) {
  if (d.dir.empty() || !validDatabaseName(d, name)) return {};
  // The entry of the directory that holds the name: the file itself, or the
  // database's own directory when the suffix goes below it.
  std::string first = std::string(name) + d.suffix.substr(0, d.suffix.find('/'));
  std::string entry = entryOf(d.dir, first);
  if (entry.empty()) return {};
  // Strips the suffix part again to leave the stored spelling. Example: name `Sales` with suffix
  // `.db` looks for `Sales.db`; an entry `sales.DB` gives `substr(0, 8 - 3)`, which is `sales`.
  // With a suffix like `/main.db`, `first` is the bare name and the entry is a directory.
  return entry.substr(0, entry.size() - (first.size() - name.size()));
}

std::string databasePath(const DatabaseDir &d, std::string_view name) {
  if (d.dir.empty() || !validDatabaseName(d, name)) return {};
  std::string stored = storedDatabaseName(d, name);
  // Prefers the stored spelling, so a name in another case still reaches the existing file.
  return d.dir + "/" + (stored.empty() ? std::string(name) : stored) + d.suffix;
}

bool databaseExists(const DatabaseDir &d, std::string_view name) {
  if (storedDatabaseName(d, name).empty()) return false;
  std::string p = databasePath(d, name);
  struct stat sb;
  // `stat` follows links here and requires a regular file at the full path.
  return !p.empty() && stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool isAttached(Database &db, std::string_view name) {
  Statement st;
  if (!st.prepare(db.handle(), "SELECT 1 FROM pragma_database_list WHERE name = ?1 COLLATE NOCASE")
           .ok())
    return false;
  st.bindText(1, name);
  // A failed prepare counts as not attached.
  return st.step() == SQLITE_ROW;
}

Error attachDatabase(Database &db, const DatabaseDir &d, std::string_view name) {
  if (!databaseExists(d, name)) return {SQLITE_CANTOPEN, "no database " + std::string(name)};
  // Attaching an already attached name does nothing, ignoring case.
  if (isAttached(db, name)) return {};
  Statement st;
  Error e = st.prepare(db.handle(), "ATTACH DATABASE ?1 AS ?2");
  if (!e.ok()) return e;
  st.bindText(1, databasePath(d, name));
  st.bindText(2, name);
  if (st.step() != SQLITE_DONE) return db.lastError();
  // The new schema gets the same page limit as `main`.
  return limitSpace(db.handle(), std::string(name));
}

Error detachDatabase(Database &db, std::string_view name) {
  // Detaching a name that is not attached does nothing.
  if (!isAttached(db, name)) return {};
  Statement st;
  Error e = st.prepare(db.handle(), "DETACH DATABASE ?1");
  if (!e.ok()) return e;
  st.bindText(1, name);
  if (st.step() != SQLITE_DONE) return db.lastError();
  return {};
}

} // namespace dbc
