// The system catalog of the layer (catalog.cpp, views.cpp, procstore.cpp):
// its tables kept in step with the schema, owners and stored names of
// tables, stored procedures, and the views left over a dropped table.
#ifndef ZOR_ESQL_CATALOG_H
#define ZOR_ESQL_CATALOG_H

#include "dbcore.h"
#include "esqlsession.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace esql {

// The system catalog (catalog.cpp).
// Makes the catalog of the open database when it has none.
dbc::Error ensureCatalog();
// Makes the catalog tables and their own rows on a new database.
dbc::Error createCatalog(sqlite3 *db, const std::string &version);
// Brings the catalog's rows of user tables, views, synonyms, columns,
// indexes and constraints in step with the schema.
dbc::Error rebuildCatalog();
// NROWS of one table (or of all, table empty) brought up to date.
dbc::Error updateStatistics(std::string_view table);
// Notes the owner (and CLUSTER, or a synonym's table) a CREATE text
// gives its object, for the next rebuild.
void noteCreate(std::string_view text);
// CREATE SYNONYM and DROP SYNONYM as the view that stands for the table.
bool rewriteSynonym(std::string_view sql, std::string &out);
bool isCatalogTable(const char *name);
// The table of SERIAL high marks, one row per table (the layer's own:
// only its SERIAL triggers write it), and the prefix of those triggers.
inline constexpr const char *SerialTable = "esql_serial";
inline constexpr const char *SerialTriggerPrefix = "esql_sernum_";
// Column types as SYSCOLUMNS records them, for DESCRIBE: one lookup
// statement, kept on the open database.
class CatalogColumns {
public:
  // The type of table.column; false when the catalog does not know it.
  bool find(const char *table, const char *column, IfxType &type, bool &notNull);

private:
  dbc::Statement st_;
};
// Runs sql on the current database past the authorizer (see dbc::exec).
dbc::Error execArgs(std::string_view sql, std::initializer_list<dbc::Arg> args);
// The login of the process's user.
std::string sessionUser();
// An owner name as the database keeps it: a quoted one as written, else
// upper case in a MODE ANSI database and lower case in others.
std::string foldOwner(std::string_view owner);
// Table names and their owners. In a MODE ANSI database each owner has
// names of its own: the first object of a name is stored under the name
// itself, another owner's under "owner.name" (one identifier); elsewhere
// a name is the database's. storedTableName gives the name SQLite knows
// for [owner.]table as a statement names it in schema ("" the open
// database, else an attached one of MODE ANSI when ansi): a named owner
// must own it; an unqualified name is the user's own, else the only one
// of that name. creates: the name a new object of that owner gets. False
// when the table exists but not for that owner.
bool storedTableName(std::string_view schema, bool ansi, std::string_view owner,
                     std::string_view table, bool creates, std::string &stored);
// Catalog side of procedures (procstore.cpp): false with sqlca set.
bool storeProcedure(const ProcDef &def);
bool dropProcedure(const std::string &name);
bool loadProcedure(const std::string &name, ProcDef &def);
// After a DROP TABLE: drops every view (and synonym) left over a table or
// view that no longer exists, until none is left.
dbc::Error dropOrphanViews();
// After a DROP TABLE: takes the REFERENCES clauses naming a table that no
// longer exists out of the other tables' definitions.
dbc::Error dropDanglingReferences();

} // namespace esql

#endif
