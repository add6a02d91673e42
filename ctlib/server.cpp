// Servers: directories of database files, the login store, system tables.
#include "sybserver.h"
#include "catalog/catalog.h"
#include "program.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace syb {

namespace {

// The master database's own tables: sysdatabases lists each database with its dbid, and sysoptions
// keeps one value per database and option name, that pair being its key.
const char *const MasterTables =
    "CREATE TABLE sysdatabases(name varchar(30) NOT NULL, dbid smallint NOT NULL,"
    " suid smallint NOT NULL, status smallint NOT NULL, crdate datetime);"
    "CREATE TABLE sysoptions(dbname varchar(30) NOT NULL, name varchar(40) NOT NULL,"
    " value int NOT NULL, PRIMARY KEY(dbname, name));";

// The login store's tables, run after dbc::createLoginStore: logindb gives a login its default
// database, and settings holds server-wide values, with dateformat starting at 1, which
// serverDateFormat reads back.
const char *const LoginTables = "CREATE TABLE logindb(name TEXT PRIMARY KEY, dbname TEXT NOT NULL);"
                                "CREATE TABLE settings(name TEXT PRIMARY KEY, value INTEGER);"
                                "INSERT INTO settings VALUES('dateformat', 1);";

dbc::Error run(dbc::Database &db, const char *sql) { return db.exec(sql); }

// Prepares sql, binds the values in order as ?1, ?2, ..., and runs a single step. A row or done
// counts as success, and any other result returns the database's last error, so only the first row
// is ever reached.
template <typename... Values>
dbc::Error step(dbc::Database &db, const char *sql, const Values &...values) {
  dbc::Statement st;
  dbc::Error e = st.prepare(db.handle(), sql);
  if (!e.ok()) return e;
  st.bindAll(values...);
  int rc = st.step();
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return db.lastError();
  return {};
}

// Makes the file of database name with its system tables; the database is
// listed first.
dbc::Error newDatabaseFile(const dbc::DatabaseDir &d, std::string_view name, dbc::Database &db) {
  std::string path = dbc::databasePath(d, name);
  // An empty path is how databasePath refuses a name, so this is checked before asking whether the
  // file exists.
  if (path.empty()) return {SQLITE_MISUSE, "invalid database name"};
  if (dbc::databaseExists(d, name))
    return {SQLITE_CONSTRAINT, "database " + std::string(name) + " exists"};
  dbc::Error e = db.open(path, true);
  // The system tables take the id master..sysdatabases already holds for name, so the database
  // must be listed before this runs; unlisted, databaseId returns 0. Only sybsystemprocs also
  // receives the stored system procedures, under that same id.
  if (e.ok())
    e = tsql::createSystemTables(db.handle(), databaseId(d.dir, name), name == "sybsystemprocs");
  if (e.ok() && name == "sybsystemprocs")
    e = ct::storeSystemProcedures(db.handle(), databaseId(d.dir, name));
  return e;
}

std::string loginStorePath(const std::string &dir) { return dir + "/" + LoginStoreName + ".db"; }

dbc::Error openLogins(const std::string &dir, dbc::Database &db) {
  return db.open(loginStorePath(dir), false);
}

// Adds name to master..sysdatabases with the next id.
dbc::Error listDatabase(const dbc::DatabaseDir &d, std::string_view name) {
  dbc::Database master;
  dbc::Error e = master.open(dbc::databasePath(d, "master"), false);
  // The new id is one more than the largest listed, worked out inside the same INSERT: in
  // createServer master gets 1, model 2, tempdb 3 and sybsystemprocs 4. suid is 1, status 0, and
  // crdate is now, with milliseconds.
  if (e.ok())
    e = step(master,
             "INSERT INTO sysdatabases SELECT ?1, ifnull(max(dbid), 0) + 1, 1, 0,"
             " strftime('%Y-%m-%d %H:%M:%f', 'now') FROM sysdatabases",
             name);
  return e;
}

} // namespace

bool validIdentifier(std::string_view name) {
  dbc::DatabaseDir d;
  // A name is valid when a DatabaseDir with no directory and no reserved names would accept it as
  // a database name, so logins and servers follow that same rule.
  return dbc::validDatabaseName(d, name);
}

bool serverDir(const std::string &sybase, std::string_view server, std::string &out) {
  // An unset root fails; otherwise out is root/data/server, e.g. root "/s" and server "A" give
  // "/s/data/A".
  if (sybase.empty() || !validIdentifier(server)) return false;
  out = sybase + "/data/" + std::string(server);
  return true;
}

dbc::DatabaseDir databasesOf(const std::string &dir) {
  dbc::DatabaseDir d;
  d.dir = dir;
  // login.db lies among the database files: "login" names none of them.
  d.reserved = {LoginStoreName};
  return d;
}

dbc::Error createServer(const std::string &sybase, std::string_view server,
                        std::string_view saPassword) {
  std::string dir;
  if (!serverDir(sybase, server, dir)) return {SQLITE_MISUSE, "invalid server name"};
  if (saPassword.empty()) return {SQLITE_MISUSE, "no password for sa"};
  // The root and its data folder may already exist, but EEXIST on the server's own folder fails,
  // so an existing server is never written over; each folder is made with mode 0700.
  for (const std::string &path : {sybase, sybase + "/data", dir})
    if (mkdir(path.c_str(), 0700) != 0 && (errno != EEXIST || path == dir))
      return {SQLITE_CANTOPEN, "cannot create " + path + ": " + std::strerror(errno)};
  dbc::Database logins;
  dbc::Error e = logins.open(loginStorePath(dir), true);
  if (e.ok()) e = dbc::createLoginStore(logins);
  if (e.ok()) e = run(logins, LoginTables);
  if (!e.ok()) return e;
  dbc::DatabaseDir d = databasesOf(dir);
  {
    // master lists itself first, so that its objects get its id.
    dbc::Database master;
    e = master.open(dbc::databasePath(d, "master"), true);
    if (e.ok()) e = run(master, MasterTables);
    if (!e.ok()) return e;
  }
  // Each listDatabase opens master on its own, which is why the block above closes its handle
  // first; this order fixes the ids 1 to 4.
  for (const char *name : {"master", "model", "tempdb", "sybsystemprocs"}) {
    e = listDatabase(d, name);
    if (!e.ok()) return e;
  }
  {
    dbc::Database master;
    e = master.open(dbc::databasePath(d, "master"), false);
    // master's system tables take id 1 directly, the id its own listing just gave it.
    if (e.ok()) e = tsql::createSystemTables(master.handle(), 1, false);
    if (!e.ok()) return e;
  }
  // The other three go through newDatabaseFile, which refuses an existing file and reads the id
  // listed above.
  for (const char *name : {"model", "tempdb", "sybsystemprocs"}) {
    dbc::Database db;
    e = newDatabaseFile(d, name, db);
    if (!e.ok()) return e;
  }
  // guest may enter tempdb and sybsystemprocs, as every login must reach them.
  for (const char *name : {"tempdb", "sybsystemprocs", "master"}) {
    dbc::Database db;
    e = db.open(dbc::databasePath(d, name), false);
    // The row has the same -1 first value addUser gives guest.
    if (e.ok()) e = run(db, "INSERT INTO sysusers VALUES(-1, 2, 0, 'guest')");
    if (!e.ok()) return e;
  }
  // The sa login comes last, with master as its default database.
  return addLogin(dir, "sa", saPassword, "master");
}

dbc::Error createDatabase(const std::string &dir, std::string_view name) {
  dbc::DatabaseDir d = databasesOf(dir);
  if (!dbc::validDatabaseName(d, name)) return {SQLITE_MISUSE, "invalid database name"};
  // Either a file or a sysdatabases row blocks the name; databaseId matches case-insensitively, so
  // a name differing only in case from a listed one is refused.
  if (dbc::databaseExists(d, name) || databaseId(dir, name) != 0)
    return {SQLITE_CONSTRAINT, "database " + std::string(name) + " exists"};
  // Listed first so that newDatabaseFile finds the database's id.
  dbc::Error e = listDatabase(d, name);
  dbc::Database db;
  if (e.ok()) e = newDatabaseFile(d, name, db);
  return e;
}

dbc::Error addLogin(const std::string &dir, std::string_view name, std::string_view password,
                    std::string_view defaultDb) {
  if (!validIdentifier(name)) return {SQLITE_MISUSE, "invalid login name"};
  // The names of the databases' own users are no login's.
  for (const char *reserved : {"dbo", "guest", "public"})
    if (strcasecmp(std::string(name).c_str(), reserved) == 0)
      return {SQLITE_MISUSE, std::string(name) + " is a reserved name"};
  if (!dbc::databaseExists(databasesOf(dir), defaultDb))
    return {SQLITE_CANTOPEN, "no database " + std::string(defaultDb)};
  dbc::Database logins;
  dbc::Error e = openLogins(dir, logins);
  if (e.ok()) e = dbc::addLogin(logins, name, password);
  // Only the low byte is compared, so extended constraint codes count as a duplicate login; the
  // code is kept and the message replaced. A success code never matches.
  if ((e.code & 0xff) == SQLITE_CONSTRAINT)
    return {e.code, "login " + std::string(name) + " exists"};
  // The default database is recorded only after the store has accepted the login.
  if (e.ok()) e = step(logins, "INSERT INTO logindb VALUES(?1, ?2)", name, defaultDb);
  return e;
}

dbc::Error addUser(const std::string &dir, std::string_view database, std::string_view login) {
  if (!validIdentifier(login)) return {SQLITE_MISUSE, "invalid login name"};
  dbc::DatabaseDir d = databasesOf(dir);
  if (!dbc::validDatabaseName(d, database) || !dbc::databaseExists(d, database))
    return {SQLITE_CANTOPEN, "no database " + std::string(database)};
  // guest is the one user that stands for no login: every other user is
  // some login's, and a row for a login that does not exist would let in
  // whoever later adds a login of that name.
  if (login != "guest") {
    dbc::Database logins;
    dbc::Error e = openLogins(dir, logins);
    dbc::Statement st;
    if (e.ok()) e = st.prepare(logins.handle(), "SELECT 1 FROM login WHERE name = ?1");
    if (!e.ok()) return {e.code, "cannot read the logins of the server"};
    st.bindText(1, login);
    // Any result other than a row, an error included, reports no such login.
    if (st.step() != SQLITE_ROW) return {SQLITE_NOTFOUND, "no login " + std::string(login)};
  }
  dbc::Database db;
  dbc::Error e = db.open(dbc::databasePath(d, database), false);
  if (!e.ok()) return {e.code, "cannot open database " + std::string(database)};
  dbc::Statement st;
  e = st.prepare(db.handle(), "SELECT 1 FROM sysusers WHERE name = ?1");
  // When the check cannot be prepared it is passed over and the insert still runs.
  if (e.ok()) {
    st.bindText(1, login);
    if (st.step() == SQLITE_ROW)
      return {SQLITE_CONSTRAINT,
              std::string(login) + " is already a user of " + std::string(database)};
  }
  // uid is one more than the largest present, e.g. 5 gives 6; guest gets -1 in the first column
  // and every other user 0.
  return step(db,
              "INSERT INTO sysusers SELECT CASE WHEN ?1 = 'guest' THEN -1 ELSE 0 END, max(uid) + 1,"
              " 0, ?1 FROM sysusers",
              login);
}

bool checkLogin(const std::string &dir, std::string_view name, std::string_view password,
                std::string &defaultDb) {
  dbc::Database logins;
  if (!openLogins(dir, logins).ok()) return false;
  // The password is checked before the default database is read; on any failure defaultDb is left
  // as it was.
  if (!dbc::verifyLogin(logins, name, password)) return false;
  dbc::Statement st;
  if (!st.prepare(logins.handle(), "SELECT dbname FROM logindb WHERE name = ?1").ok()) return false;
  st.bindText(1, name);
  // A login with no logindb row enters master.
  defaultDb = st.step() == SQLITE_ROW ? std::string(st.text(0)) : "master";
  return true;
}

int databaseId(const std::string &dir, std::string_view name) {
  dbc::Database master;
  // Any failure to open or prepare, and a name with no row, gives 0, which callers take as
  // unlisted.
  if (!master.open(dbc::databasePath(databasesOf(dir), "master"), false, true).ok()) return 0;
  dbc::Statement st;
  // COLLATE NOCASE lets "Master" find master.
  if (!st.prepare(master.handle(), "SELECT dbid FROM sysdatabases WHERE name = ?1 COLLATE NOCASE")
           .ok())
    return 0;
  st.bindText(1, name);
  return st.step() == SQLITE_ROW ? static_cast<int>(st.integer(0)) : 0;
}

int serverDateFormat(const std::string &dir) {
  dbc::Database logins;
  if (!openLogins(dir, logins).ok()) return 1;
  dbc::Statement st;
  if (!st.prepare(logins.handle(), "SELECT value FROM settings WHERE name = 'dateformat'").ok() ||
      st.step() != SQLITE_ROW)
    return 1;
  int v = static_cast<int>(st.integer(0));
  // Any failure to read, and any stored value outside 1 to 6, gives format 1: 7 gives 1, while 3
  // stays 3.
  return v >= 1 && v <= 6 ? v : 1;
}

} // namespace syb
