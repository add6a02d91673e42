// The SYS dictionary's tables and users: the base tables the Oracle
// catalog statements read, created in a new database, and the user$ rows
// behind the layer's logons.
//
// Objects SQLite knows (tables, views, indexes, constraints) are derived
// from the schema (catalog_sync.cpp); what SQLite lacks (users, synonyms,
// comments, links, procedures) lives only in the SYS tables
// (catalog_commands.cpp).
#include "catalog_int.h"
#include "oradict_int.h"
#include "oraerror.h"

#include <cassert>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

using namespace oradict;

namespace {

// Run in order on a new database. Each CREATE TABLE quotes its table name first, which OraDictOpen
// relies on to find tables missing from an older dictionary. The IDGEN$ counters start at 0 for
// OBJ# and CON#, so NextId hands out 1 first, and at 4 for USER#, so the first user made at logon
// gets 5, above SYS (0) and PUBLIC (1).
const char *kSchema[] = {
    "CREATE TABLE \"SYS.USER$\"(\"user#\" NUMBER NOT NULL, name VARCHAR2(30) NOT NULL, "
    "password VARCHAR2(128), ctime DATE)",
    "CREATE TABLE \"SYS.OBJ$\"(\"obj#\" NUMBER NOT NULL, \"owner#\" NUMBER NOT NULL, "
    "name VARCHAR2(30) NOT NULL, namespace NUMBER, type NUMBER NOT NULL, ctime DATE, mtime DATE, "
    "status NUMBER, linkname VARCHAR2(128))",
    "CREATE TABLE \"SYS.COL$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER NOT NULL, "
    "\"segcol#\" NUMBER, name VARCHAR2(30) NOT NULL, \"type#\" NUMBER NOT NULL, length NUMBER, "
    "precision NUMBER, scale NUMBER, \"null$\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.COM$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER, \"comment$\" "
    "VARCHAR2(2000))",
    "CREATE TABLE \"SYS.LINK$\"(\"owner#\" NUMBER NOT NULL, name VARCHAR2(128) NOT NULL, "
    "ctime DATE, host VARCHAR2(2000), userid VARCHAR2(30), password VARCHAR2(128))",
    "CREATE TABLE \"SYS.OBJAUTH$\"(\"obj#\" NUMBER NOT NULL, \"grantor#\" NUMBER NOT NULL, "
    "\"grantee#\" NUMBER NOT NULL, \"privilege#\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.SYN$\"(\"obj#\" NUMBER NOT NULL, node VARCHAR2(128), owner VARCHAR2(30), "
    "name VARCHAR2(30) NOT NULL)",
    "CREATE TABLE \"SYS.PROCEDURE$\"(\"obj#\" NUMBER NOT NULL, audit VARCHAR2(38), "
    "storagesize NUMBER, options NUMBER)",
    "CREATE TABLE \"SYS.ARGUMENT$\"(\"obj#\" NUMBER NOT NULL, \"procedure$\" VARCHAR2(30), "
    "\"overload#\" NUMBER NOT NULL, position NUMBER NOT NULL, \"sequence#\" NUMBER NOT NULL, "
    "\"level#\" NUMBER NOT NULL, argument VARCHAR2(30), type NUMBER NOT NULL, \"default#\" NUMBER, "
    "in_out NUMBER, length NUMBER, precision NUMBER, scale NUMBER, radix NUMBER, deflength NUMBER)",
    "CREATE TABLE \"SYS.SOURCE$\"(\"obj#\" NUMBER NOT NULL, line NUMBER NOT NULL, source "
    "VARCHAR2(4000))",
    "CREATE TABLE \"SYS.IND$\"(\"obj#\" NUMBER NOT NULL, \"bo#\" NUMBER NOT NULL, cols NUMBER NOT "
    "NULL, "
    "\"unique$\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.ICOL$\"(\"obj#\" NUMBER NOT NULL, \"bo#\" NUMBER NOT NULL, "
    "\"col#\" NUMBER NOT NULL, \"pos#\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.CON$\"(\"owner#\" NUMBER NOT NULL, name VARCHAR2(30) NOT NULL, "
    "\"con#\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.CDEF$\"(\"con#\" NUMBER NOT NULL, \"obj#\" NUMBER NOT NULL, cols NUMBER, "
    "type NUMBER NOT NULL, \"robj#\" NUMBER, \"rcon#\" NUMBER, refact NUMBER, enabled NUMBER)",
    "CREATE TABLE \"SYS.CCOL$\"(\"con#\" NUMBER NOT NULL, \"obj#\" NUMBER NOT NULL, "
    "\"col#\" NUMBER NOT NULL, \"pos#\" NUMBER)",
    "CREATE TABLE \"SYS.TAB$\"(\"obj#\" NUMBER NOT NULL, \"clu#\" NUMBER, rowcnt NUMBER, cols "
    "NUMBER)",
    "CREATE TABLE \"SYS.CLU$\"(\"obj#\" NUMBER NOT NULL, hashkeys NUMBER, cols NUMBER)",
    "CREATE TABLE \"SYS.TRIGGER$\"(\"obj#\" NUMBER NOT NULL, baseobject NUMBER, type NUMBER, "
    "\"update$\" NUMBER, \"insert$\" NUMBER, \"delete$\" NUMBER)",
    "CREATE TABLE \"SYS.TRIGGERCOL$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER NOT NULL, type "
    "NUMBER)",
    "CREATE TABLE \"SYS.IDGEN$\"(name VARCHAR2(30) NOT NULL, value NUMBER NOT NULL)",
    // Oracle types of computed view columns, which SQLite does not keep.
    "CREATE TABLE \"SYS.VIEWCOL$\"(view VARCHAR2(61) NOT NULL, \"col#\" NUMBER NOT NULL, "
    "decl VARCHAR2(40) NOT NULL)",
    // The text of each view as its CREATE VIEW wrote it.
    "CREATE TABLE \"SYS.VIEW$\"(\"obj#\" NUMBER NOT NULL, textlength NUMBER, text LONG)",
    "CREATE TABLE \"SYS.SEQ$\"(\"obj#\" NUMBER NOT NULL, \"increment$\" NUMBER NOT NULL, "
    "minvalue NUMBER, maxvalue NUMBER, cycle NUMBER, \"order$\" NUMBER, cache NUMBER, "
    "highwater NUMBER)",
    "CREATE TABLE \"SYS.DUAL\"(dummy VARCHAR2(1))",
    "INSERT INTO \"SYS.DUAL\" VALUES ('X')",
    "INSERT INTO \"SYS.USER$\" VALUES (0, 'SYS', NULL, datetime('now','localtime'))",
    "INSERT INTO \"SYS.USER$\" VALUES (1, 'PUBLIC', NULL, datetime('now','localtime'))",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('OBJ#', 0)",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('CON#', 0)",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('USER#', 4)",
};

// The names of the database's tables and views, read in one pass over the
// schema (a logon opens the dictionary, so this is on every session's way
// in).
std::set<std::string, std::less<>> TableNames(sqlite3 *db) {
  std::set<std::string, std::less<>> names;
  // The std::less<> comparator lets callers look names up by string_view without building a
  // std::string, as OraDictOpen does.
  dbc::Statement q(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
  while (q.next()) names.emplace(q.text(0));
  return names;
}

} // namespace

namespace oradict {

// Increments before reading, so the value returned is the one just taken. A counter name with no
// IDGEN$ row updates nothing and returns 0.
long long NextId(sqlite3 *db, const char *which) {
  dbc::Statement up(db, "UPDATE \"SYS.IDGEN$\" SET value = value + 1 WHERE name = ?1");
  up.bindAll(which);
  up.run();
  dbc::Statement q(db, "SELECT value FROM \"SYS.IDGEN$\" WHERE name = ?1");
  q.bindAll(which);
  return q.next() ? q.integer(0) : 0;
}

// Matches the name exactly, so callers pass the folded form, as OraDictUseUser does.
long long UserNumber(sqlite3 *db, const std::string &name) {
  dbc::Statement q(db, "SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = ?1");
  q.bindAll(name);
  return q.next() ? q.integer(0) : -1;
}

// Checks bytes, so the 30 limit counts bytes, and bytes of 128 and up pass.
bool ValidUserName(const std::string &u) {
  if (u.empty() || u.size() > 30) return false;
  for (char c : u)
    if (c == '.' || c == '"' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

} // namespace oradict

int OraDictOpen(sqlite3 *db, OraSession *session) {
  if (RegisterFunctions(db, session) != SQLITE_OK) return ora::ErrRecursive;
  dbc::exec(db, "PRAGMA foreign_keys = ON");
  dbc::exec(db, "PRAGMA case_sensitive_like = ON");
  const std::set<std::string, std::less<>> tables = TableNames(db);
  // The presence of SYS.OBJ$ alone decides that a dictionary already exists.
  if (tables.count("SYS.OBJ$")) {
    // A dictionary made before some of its tables existed gets them.
    std::vector<const char *> missing;
    for (const char *sql : kSchema) {
      // Takes the name between the first pair of quotes: "CREATE TABLE \"SYS.TAB$\"(..." gives
      // SYS.TAB$. The prefix test skips the INSERT rows, which must not run again on a dictionary
      // that already has them.
      const char *q = std::strchr(sql, '"');
      if (std::strncmp(sql, "CREATE TABLE", 12) != 0 || !q) continue;
      const char *end = std::strchr(q + 1, '"');
      assert(end);
      if (!tables.count(std::string_view(q + 1, static_cast<size_t>(end - q - 1))))
        missing.push_back(sql);
    }
    // The usual logon path: nothing is missing, so it returns without a savepoint, sync or writes.
    if (missing.empty() && !CatalogViewsMissing(tables)) return 0;
    dbc::Savepoint sp(db);
    if (!sp.ok()) return ora::ErrRecursive;
    for (const char *sql : missing)
      if (!dbc::exec(db, sql).ok()) return ora::ErrRecursive;
    // The sync runs after the new tables are made, so they get their derived rows in the same
    // savepoint.
    if (CatalogSync(db)) return ora::ErrRecursive;
    // Passes the names read before the tables were added, so only views absent from them are
    // installed.
    if (CatalogInstallViews(db, session, tables)) return ora::ErrRecursive;
    sp.keep();
    return 0;
  }
  dbc::Savepoint sp(db);
  if (!sp.ok()) return ora::ErrRecursive;
  for (const char *sql : kSchema)
    if (!dbc::exec(db, sql).ok()) return ora::ErrRecursive;
  // Syncing before the synonym and views are made gives the SYS tables just created their object
  // rows first.
  if (CatalogSync(db)) return ora::ErrRecursive;
  // DUAL for every user: a public synonym of SYS.DUAL.
  OraCommand dual{.kind = OraCommandKind::CreateSynonym,
                  .owner = "PUBLIC",
                  .name = "DUAL",
                  .target_owner = "SYS",
                  .target_name = "DUAL"};
  // No message is wanted, only the error number.
  if (CatalogCommand(db, session, dual, nullptr)) return ora::ErrRecursive;
  // An empty set of names means every view counts as missing.
  if (CatalogInstallViews(db, session, {})) return ora::ErrRecursive;
  sp.keep();
  return 0;
}

// On a first logon the folded name gets a user$ row. The session's user and uid change only once
// the name is valid and has a number, so a failure leaves the session as it was.
int OraDictUseUser(sqlite3 *db, OraSession *session, std::string_view user) {
  std::string name = OraFoldName(user);
  if (!ValidUserName(name)) return ora::ErrLogonDenied;
  long long no = UserNumber(db, name);
  if (no < 0) {
    dbc::Savepoint sp(db);
    if (!sp.ok()) return ora::ErrRecursive;
    // The counter is taken inside the same savepoint as the insert, so a failed insert also gives
    // back the number.
    no = NextId(db, "USER#");
    dbc::Statement ins(
        db, "INSERT INTO \"SYS.USER$\" VALUES (?1, ?2, NULL, datetime('now','localtime'))");
    ins.bindAll(no, name);
    if (ins.run() != SQLITE_OK) return ora::ErrRecursive;
    sp.keep();
  }
  session->user = name;
  session->uid = no;
  return 0;
}
