// Internals shared by the files of the SYS dictionary (catalog_schema.cpp,
// catalog_sync.cpp, catalog_commands.cpp). Every statement they run goes
// through the database core; each public entry point runs inside a
// savepoint, so a failure leaves the dictionary as it was.
#ifndef ZOR_CATALOG_INT_H
#define ZOR_CATALOG_INT_H

#include "dbcore.h"
#include "oradict.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace oradict {

// Column i of the current row as a string ("" for NULL).
inline std::string ColumnText(const dbc::Statement &q, int i) { return std::string(q.text(i)); }

// The next number of a counter of SYS.IDGEN$ ("OBJ#", "CON#", "USER#").
long long NextId(sqlite3 *db, const char *which);
// user$.user# of name, or -1.
long long UserNumber(sqlite3 *db, const std::string &name);
// A name a user may have: 1 to 30 characters, no '.', '"' or control.
bool ValidUserName(const std::string &user);

// Brings the SYS tables in step with the SQLite schema (the caller holds a
// savepoint). Returns 0 or an Oracle error number.
int CatalogSync(sqlite3 *db);

// Runs a dictionary command (the caller holds a savepoint). Returns 0 or an
// Oracle error number with *message (when not null).
int CatalogCommand(sqlite3 *db, OraSession *ses, const OraCommand &c, std::string *message);

// The dictionary views (catalog_views.cpp). names: the tables and views
// the database has. Missing: whether any view or its table of words is
// not among them; Install makes those, with their public synonyms and
// grants (the caller holds a savepoint). 0 or an Oracle error number.
bool CatalogViewsMissing(const std::set<std::string, std::less<>> &names);
int CatalogInstallViews(sqlite3 *db, OraSession *ses,
                        const std::set<std::string, std::less<>> &names);

} // namespace oradict

#endif
