// Databases of a server attached by name to one connection, on demand.
//
// A layer whose sessions reach several databases of one server (each a
// SQLite file named after it) opens one connection and attaches each file
// under the database's own name when a statement first needs it, so that
// "name.table" reaches it, and may detach it again to make room for
// another. Names reach the path only after validName, and the ATTACH and
// the DETACH only as bound values.
#ifndef ZOR_DBATTACH_H
#define ZOR_DBATTACH_H

#include "dbcore.h"

#include <string>
#include <string_view>
#include <vector>

namespace dbc {

// How a server's database names look and where their files are:
// dir/<name><suffix>.
struct DatabaseDir {
  std::string dir;
  std::string suffix = ".db";
  size_t maxLen = 30;
  std::string extra = "_$#@"; // characters allowed besides letters and digits
  bool firstLetter = true;    // no digit or '$' first
  // Names that are no database, whatever their case: the server's own
  // files beside the databases (a login store "login" + suffix), which no
  // name from outside may open, attach or create.
  std::vector<std::string> reserved;
};

// The entry of directory dir called name, or else one whose name differs
// from it only in case (database names are one name whatever their case);
// "" when there is none.
std::string entryOf(const std::string &dir, std::string_view name);

// True when name may name a database of such a directory.
bool validDatabaseName(const DatabaseDir &d, std::string_view name);
// The file of name: the existing file of that name in any case, else the
// name as given; "" when the name is not valid.
std::string databasePath(const DatabaseDir &d, std::string_view name);
// True when a file of name exists, in any case.
bool databaseExists(const DatabaseDir &d, std::string_view name);
// True when schema name is attached to db (case-blind).
bool isAttached(Database &db, std::string_view name);
// The name of the existing database file of name, as it is spelled on disk;
// "" when there is none.
std::string storedDatabaseName(const DatabaseDir &d, std::string_view name);
// Attaches the existing file of name under the schema name; no-op when it
// is attached. SQLITE_CANTOPEN when the name is invalid or has no file.
Error attachDatabase(Database &db, const DatabaseDir &d, std::string_view name);
// Detaches schema name; no-op when it is not attached. Fails (SQLite's
// "database is locked") while a statement or a transaction holds it.
Error detachDatabase(Database &db, std::string_view name);

} // namespace dbc

#endif
