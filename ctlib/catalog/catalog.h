// The system tables of a Transact-SQL database, kept by the layer.
//
// Every database file holds sysobjects, syscolumns, sysindexes, sysusers,
// sysprotects, systypes, sysprocedures and sysreferences, declared with
// Transact-SQL type names; sybsystemprocs also holds spt_datatype_info and
// spt_datatype_info_ext. Only the layer writes them: after each statement
// that changes a database's schema, syncCatalog brings the rows of tables,
// views, their columns, indexes and foreign keys in line with SQLite's own
// schema. Object ids are the database id in the top byte and a sequence
// number below it: never 0, unique over the server, and kept for as long as
// the object lives. Column type codes are the server's storage codes (all
// above 22) and its user-type numbers; the status bit 0x08 marks a column
// that takes NULL. Procedures are not in SQLite's schema: their rows are
// added and removed through the calls below and syncCatalog leaves them.
#ifndef ZOR_TSQL_CATALOG_H
#define ZOR_TSQL_CATALOG_H

#include "dbcore.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tsql {

// Makes the system tables in the main schema of a fresh database file
// (with the rows of systypes, and the type information tables when
// procs is true) and lists them in sysobjects under dbid.
dbc::Error createSystemTables(sqlite3 *db, int dbid, bool procs);

// Brings sysobjects (types 'U ', 'V ', 'S '), syscolumns, sysindexes and
// sysreferences of schema in line with its tables, views and indexes; an
// object that is new gets the owner uid. Runs on the caller's connection
// (and transaction); the caller lets its statements past any authorizer.
dbc::Error syncCatalog(sqlite3 *db, const std::string &schema, int dbid, int uid);

// The fitting triggers of the tables of db's main schema made by an earlier
// rule (syncCatalog makes them) made again, in one transaction; nothing
// when every table's are current.
dbc::Error upgradeFitTriggers(sqlite3 *db);

// Whether name (any case) is one of the layer's own objects' names of its
// kind: that of a table's fitting trigger ("table$fit", "table$fitu") for
// a trigger or view, that of a system table for a table or view. No client
// statement may make such an object.
bool isFitTriggerName(std::string_view name);
bool isSystemName(std::string_view name);

// Every user has a name space of objects. SQLite holds the first table or
// view of a name under the name itself, and one of a second owner under
// "owner.name"; the ids of those carry OwnerStored. The system tables show
// the name and owner only.
constexpr int64_t OwnerStored = int64_t{1} << 23;

// Statements of the look-ups below kept compiled on one connection, by
// their text, for a caller that asks often (each look-up takes a null one
// as compiling its statement afresh).
using LookupStatements = std::map<std::string, dbc::Statement, std::less<>>;

// The name SQLite holds for the table or view name of owner in schema; an
// empty owner stands for the user uid's own object, then dbo's. False when
// there is none (a system table belongs to every user).
bool storedName(sqlite3 *db, const std::string &schema, std::string_view owner,
                std::string_view name, int uid, std::string &stored,
                LookupStatements *kept = nullptr);
// The name SQLite is to hold for a new object name of user uid: the name
// itself while no object of SQLite's has it, else "owner.name"; the name
// of the user's own object of that name when there is one.
std::string newStoredName(sqlite3 *db, const std::string &schema, std::string_view name, int uid,
                          LookupStatements *kept = nullptr);
// A query of the stored name of the table whose id is bound to ?1.
std::string storedNameQuery(const std::string &schema);
// The name of user uid in schema's sysusers ("" when not listed).
std::string userName(sqlite3 *db, const std::string &schema, int uid,
                     LookupStatements *kept = nullptr);

// The uid of user name in schema's sysusers ("sa" is dbo, 1); guest's uid
// when the name is not listed, 1 when neither is.
int userId(sqlite3 *db, const std::string &schema, std::string_view name,
           LookupStatements *kept = nullptr);

// Procedures. addObject lists a new object (type "P " for a procedure) owned
// by uid and gives its id; removeObject deletes an object with its
// syscolumns and sysprocedures rows.
dbc::Error addObject(sqlite3 *db, const std::string &schema, int dbid, std::string_view name,
                     std::string_view type, int uid, int &id);
dbc::Error removeObject(sqlite3 *db, const std::string &schema, int id);
// One sysprocedures row (sequence 0) for procedure id, group number.
dbc::Error addProcedureRow(sqlite3 *db, const std::string &schema, int id, int number);
// A parameter of procedure id, group number: a syscolumns row at position
// colid, its type from a Transact-SQL type text ("varchar(30)", "int").
dbc::Error addParameter(sqlite3 *db, const std::string &schema, int id, int number, int colid,
                        std::string_view name, std::string_view type);

// The storage code, user type, length, precision and scale (-1: NULL) of a
// declared Transact-SQL type; false for a name the dialect does not know.
struct ColumnType {
  int type = 0;
  int usertype = 0;
  int length = 0;
  int prec = -1;
  int scale = -1;
};
bool columnType(std::string_view decl, bool nullable, ColumnType &out);

} // namespace tsql

#endif
