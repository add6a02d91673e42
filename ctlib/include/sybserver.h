// Servers of the Sybase layer: where they live, and their making.
//
// A server is $SYBASE/data/<server>/ with login.db (logins, their hashes
// and default databases, the server's date order) and one SQLite file
// <database>.db per database. Server, database and login names are
// identifiers: letters, digits and "_$#@", no digit or '$' first, at most 30
// characters; no other name reaches a path.
#ifndef ZOR_SYBSERVER_H
#define ZOR_SYBSERVER_H

#include "dbattach.h"
#include "dbcore.h"

#include <string>
#include <string_view>

namespace syb {

// The login store's file, beside the databases: <name>.db. Never a
// database name (databasesOf reserves it).
constexpr const char *LoginStoreName = "login";

// The server used when a connect names none.
constexpr const char *DefaultServer = "SYBASE";

bool validIdentifier(std::string_view name);
// The directory of server below sybase ($SYBASE); false for an invalid name
// or an empty sybase.
bool serverDir(const std::string &sybase, std::string_view server, std::string &out);
// The databases of a server directory.
dbc::DatabaseDir databasesOf(const std::string &dir);

// Makes a server with its system databases and the login "sa" (password
// saPassword, default database master, dbo everywhere).
dbc::Error createServer(const std::string &sybase, std::string_view server,
                        std::string_view saPassword);
// Makes a database of the server (a copy of model's system tables), listed
// in master..sysdatabases.
dbc::Error createDatabase(const std::string &dir, std::string_view name);
// Adds a login with a default database.
dbc::Error addLogin(const std::string &dir, std::string_view name, std::string_view password,
                    std::string_view defaultDb);
// Makes login a user of database (name given or the login's).
dbc::Error addUser(const std::string &dir, std::string_view database, std::string_view login);

// The login's default database when name/password are right; false (after
// the same work) otherwise.
bool checkLogin(const std::string &dir, std::string_view name, std::string_view password,
                std::string &defaultDb);
// The id of database name in master..sysdatabases, 0 when not listed.
int databaseId(const std::string &dir, std::string_view name);
// The server's date order (1-6), 1 when unset.
int serverDateFormat(const std::string &dir);

} // namespace syb

#endif
