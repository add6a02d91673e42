// Where the databases live, and their creation.
//
// A database is a directory $ORACLE_HOME/dbs/<SID>/ holding two SQLite
// files: data.db (the dictionary and the users' tables) and login.db (names
// and password hashes, never attached to a session, so no SQL can read it). The SID is checked
// before it becomes part of a path: letters, digits, '_', '$' and '#', at most 30.
#include "ociint.h"
#include "oralogon.h"

#include <sys/stat.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ora {

bool validSid(std::string_view sid) { return dbc::validName(sid, 30, "_$#"); }

bool locateDatabase(const char *home, std::string_view sid, DbPaths &out) {
  if (!home) return false;
  std::string dbs = std::string(home) + "/dbs";
  if (!*home || !dbc::databaseFile(dbs, sid, 30, "_$#", "data.db", out.data) ||
      !dbc::databaseFile(dbs, sid, 30, "_$#", "login.db", out.login))
    return false;
  out.dir = dbs + "/" + std::string(sid);
  return true;
}

namespace {

bool validUser(std::string_view user) { return dbc::validName(user, 30, "_$#"); }

dbc::Error makeFile(const std::string &path, dbc::Database &db) {
  struct stat sb;
  if (stat(path.c_str(), &sb) == 0) return {SQLITE_CANTOPEN, path + " exists"};
  return db.open(path, true);
}

} // namespace

dbc::Error createDatabase(const char *home, std::string_view sid, std::string_view systemPassword) {
  DbPaths p;
  if (!locateDatabase(home, sid, p)) return {SQLITE_MISUSE, "ORACLE_HOME not set or invalid SID"};
  if (systemPassword.empty()) return {SQLITE_MISUSE, "no password for SYSTEM"};
  // The home and its dbs are made where they are missing, as the other
  // layers' tools make theirs.
  std::string dbs = std::string(home) + "/dbs";
  for (const std::string &path : {std::string(home), dbs})
    if (mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
      return {SQLITE_CANTOPEN, "cannot create " + path + ": " + std::strerror(errno)};
  if (mkdir(p.dir.c_str(), 0770) != 0)
    return {SQLITE_CANTOPEN, errno == EEXIST
                                 ? "database " + std::string(sid) + " exists"
                                 : "cannot create " + p.dir + ": " + std::strerror(errno)};
  dbc::Database data, login;
  dbc::Error e = makeFile(p.data, data);
  if (e.ok()) e = dictCreateBase(data);
  if (e.ok()) e = dictAddUser(data, "SYSTEM");
  if (e.ok()) e = makeFile(p.login, login);
  if (e.ok()) e = dbc::createLoginStore(login);
  if (e.ok()) e = dbc::addLogin(login, "SYSTEM", systemPassword);
  if (!e.ok()) {
    // Half a database would block a second try: what was made goes.
    data.close();
    login.close();
    std::error_code ec;
    std::filesystem::remove_all(p.dir, ec);
  }
  return e;
}

dbc::Error addUser(const char *home, std::string_view sid, std::string_view user,
                   std::string_view password) {
  DbPaths p;
  if (!locateDatabase(home, sid, p)) return {SQLITE_MISUSE, "ORACLE_HOME not set or invalid SID"};
  std::string name = OraFoldName(user);
  if (!validUser(name)) return {SQLITE_MISUSE, "invalid user name"};
  // The dictionary's own users and roles are no one's to log on as.
  for (const char *reserved : {"SYS", "SYSTEM", "PUBLIC", "CONNECT", "RESOURCE", "DBA"})
    if (name == reserved) return {SQLITE_MISUSE, name + " is a reserved name"};
  if (password.empty()) return {SQLITE_MISUSE, "no password given"};
  dbc::Database login, data;
  dbc::Error e = login.open(p.login, false);
  if (e.ok()) e = data.open(p.data, false);
  if (e.ok()) e = dbc::addLogin(login, name, password);
  if ((e.code & 0xff) == SQLITE_CONSTRAINT) return {e.code, "user " + name + " exists"};
  if (e.ok()) e = dictAddUser(data, name);
  return e;
}

} // namespace ora

// orlon folds its user name with OraFoldName: OraLogonName must stay that rule.
std::string OraLogonName(const char *name) { return OraFoldName(name ? name : ""); }
