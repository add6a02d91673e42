// Databases and transactions: DATABASE, CLOSE DATABASE, BEGIN, COMMIT and
// ROLLBACK WORK, SET ISOLATION, and the engine's list of databases (the
// session's state itself, the data directory and the databases a
// statement reaches: dialect/session.cpp).
//
// A database is the directory $INFORMIXDIR/dbs/<name>/ holding the SQLite
// file and the flags fixed at its creation. DATABASE never creates one,
// and neither DATABASE nor CLOSE DATABASE runs while a transaction is
// open: uncommitted work is never committed or dropped behind the caller.
#include "dbattach.h"
#include "dialect/dialect.h"
#include "esqlint.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace esql {

namespace {

// The functions client SQL may call: the dialect's and the layer's own,
// and the aggregates and scalar functions of SQLite that Informix names
// alike.
const dbc::FunctionAllowList InformixFunctions = {
    {dialectFunctions(), decimalFunctions(), layerFunctions(), exactFunctions()},
    {
        "count", "sum",   "avg",     "min",       "max",       "abs",         "length",
        "lower", "upper", "ltrim",   "rtrim",     "trim",      "substr",      "replace",
        "round", "sqrt",  "exp",     "cos",       "sin",       "tan",         "acos",
        "asin",  "atan",  "atan2",   "log10",     "pow",       "mod",         "floor",
        "ceil",  "sign",  "soundex", "esql_dsum", "esql_davg", "esql_single",
    }};

// Notes the tables a statement reads and writes, and whether it changes
// the schema, while it compiles.
void record(Prepared &p, int action, const char *table) {
  switch (action) {
  case SQLITE_READ:
  case SQLITE_INSERT:
  case SQLITE_UPDATE:
  case SQLITE_DELETE:
    if (table && std::strncmp(table, "sqlite_", 7) != 0)
      (action == SQLITE_READ ? p.reads : p.writes).insert(AsciiLower(table));
    return;
  case SQLITE_CREATE_VIEW:
    if (table) p.createdView = table;
    p.schema = true;
    return;
  case SQLITE_CREATE_INDEX:
  case SQLITE_CREATE_TABLE:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_DROP_TABLE:
    p.schema = true;
    p.dropsTable = true;
    return;
  case SQLITE_DROP_INDEX:
  case SQLITE_DROP_TRIGGER:
  case SQLITE_ALTER_TABLE: p.schema = true; return;
  // A dropped view or synonym (a view to SQLite) takes along what is
  // defined over it, as a dropped table does.
  case SQLITE_DROP_VIEW:
  case SQLITE_DROP_TEMP_VIEW:
  case SQLITE_DROP_TEMP_TABLE:
    p.schema = true;
    p.dropsTable = true;
    return;
  default: return;
  }
}

// Keeps client SQL away from other files, SQLite's settings and the
// transaction control that BEGIN, COMMIT and ROLLBACK WORK own.
// A SQLite authorizer's trigger argument names one of the layer's SERIAL
// triggers (client SQL makes no trigger, nor a view of the layer's names).
bool serialTrigger(const char *trigger) {
  return trigger &&
         strncasecmp(trigger, SerialTriggerPrefix, std::strlen(SerialTriggerPrefix)) == 0;
}

int authorize(void *, int action, const char *a, const char *b, const char *schema,
              const char *trigger) {
  if (Current.compiling) {
    record(*Current.compiling, action, a);
    // The other databases it needs attached whenever it runs: those its
    // rows come from or go to (the fifth argument names the schema).
    bool rows = action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE ||
                action == SQLITE_DELETE;
    if (rows && schema && strcasecmp(schema, "main") != 0 && strcasecmp(schema, "temp") != 0)
      Current.compiling->databases.insert(schema);
    Current.compiling->databases.insert(Current.reached.begin(), Current.reached.end());
  }
  if (Current.internal) return SQLITE_OK;
  // ALTER TABLE compiles SQLite's own statements on the schema.
  if (Current.compiling && Current.compiling->verb == "ALTER" && dbc::alterTableNeeds(action, b))
    return SQLITE_OK;
  switch (action) {
  case SQLITE_INSERT:
  case SQLITE_UPDATE:
  case SQLITE_DELETE:
  case SQLITE_DROP_TABLE:
    // Only the layer writes the catalog and its SERIAL high marks.
    if (a && strcasecmp(a, SerialTable) == 0)
      return serialTrigger(trigger) && action != SQLITE_DROP_TABLE ? SQLITE_OK : SQLITE_DENY;
    return isCatalogTable(a) ? SQLITE_DENY : SQLITE_OK;
  case SQLITE_ALTER_TABLE:
  case SQLITE_CREATE_INDEX:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_DROP_INDEX:
  case SQLITE_DROP_TRIGGER:
    return isCatalogTable(b) || (b && strcasecmp(b, SerialTable) == 0) ? SQLITE_DENY : SQLITE_OK;
  case SQLITE_CREATE_VIEW:
  case SQLITE_CREATE_TEMP_VIEW:
    // The names of the layer's own objects (its tables and triggers) are
    // no view's: a view named like a SERIAL trigger would act with its
    // rights.
    return a && strncasecmp(a, InternalPrefix.data(), InternalPrefix.size()) == 0 ? SQLITE_DENY
                                                                                  : SQLITE_OK;
  case SQLITE_FUNCTION:
    // The SERIAL triggers are the layer's own (client SQL makes no
    // trigger); only they note a SERIAL number.
    if (serialTrigger(trigger)) return SQLITE_OK;
    return dbc::authorizeFunction(InformixFunctions, action, b);
  case SQLITE_SELECT:
  case SQLITE_READ: return dbc::authorizeRead(action, a, b, trigger);
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_PRAGMA:
  case SQLITE_TRANSACTION: return dbc::beginningWrite() ? SQLITE_OK : SQLITE_DENY;
  case SQLITE_SAVEPOINT: return SQLITE_DENY;
  default: return SQLITE_OK;
  }
}

// The files of a database take its directory's group, so that every
// member of the group can use it at once: the directory (set-group-id
// since it is made so) gives the group to the files made in it. A group
// directory of earlier releases becomes one when its owner opens it, and
// the files this process made in it before (the journals the first
// session makes) get the directory's group.
void shareWithGroup(const std::string &path) {
  std::string dir = path.substr(0, path.rfind('/'));
  struct stat d;
  if (stat(dir.c_str(), &d) != 0 || !(d.st_mode & S_IRWXG)) return;
  if (d.st_uid == geteuid() && !(d.st_mode & S_ISGID))
    (void)chmod(dir.c_str(), (d.st_mode & 07777) | S_ISGID);
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
    std::string file = path + suffix;
    struct stat f;
    if (lstat(file.c_str(), &f) == 0 && S_ISREG(f.st_mode) && f.st_uid == geteuid() &&
        f.st_gid != d.st_gid && lchown(file.c_str(), static_cast<uid_t>(-1), d.st_gid) != 0) {
      // (A group the process is no member of: the file keeps its own.)
    }
  }
}

bool needDatabase() {
  if (Current.db.isOpen()) return true;
  sqlcaSet(ErrNoDatabaseSelected);
  return false;
}

// A database that keeps no log takes no transaction statements.
bool needLogging() {
  if (!needDatabase()) return false;
  if (Current.logging) return true;
  sqlcaSet(ErrNoTransactions, Current.dbname);
  return false;
}

} // namespace

dbc::Error checkDefaults(std::string_view sql) {
  return dbc::checkDefaults(sql, InformixFunctions);
}

dbc::Error internalExec(const char *sql) {
  Current.internal = true;
  dbc::Error e = Current.db.exec(sql);
  Current.internal = false;
  return e;
}

dbc::Error internalSavepoint(dbc::SavepointStep step, std::string_view name) {
  bool saved = Current.internal;
  Current.internal = true;
  dbc::Error e = dbc::savepoint(Current.db.handle(), step, name);
  Current.internal = saved;
  return e;
}

bool attachStatementDatabases(const Prepared &p) {
  if (p.databases.empty()) return true;
  // Each of them stays while the others are attached.
  Current.reached = p.databases;
  for (const std::string &n : p.databases) {
    if (int rc = attachOther(n); rc != 0) {
      Current.reached.clear();
      sqlcaSet(rc, n);
      return false;
    }
  }
  Current.reached.clear();
  return true;
}

void setInterruptCheck(int (*check)()) { dbc::setInterruptCheck(check); }

void closeCursors(bool all) {
  for (auto &[name, c] : Current.cursors) {
    if (c.open && (all || !c.hold)) {
      c.stmt->st.reset();
      c.stmt->busy = false;
      c.open = c.onRow = false;
    }
  }
}

void beginWork() {
  dbc::clientTransaction(Current.db.handle(), true);
  Current.changed.clear();
  Current.schemaChanged = false;
}

bool holdReads() {
  if (!Current.repeatableRead || !inWork()) return true;
  Current.internal = true;
  dbc::Error e = dbc::beginWrite(Current.db.handle());
  Current.internal = false;
  if (!e.ok()) sqlcaFail(e);
  return e.ok();
}

bool endTransaction(bool commit) {
  // Cursors without hold end with the transaction.
  closeCursors(false);
  // A transaction that never wrote has no transaction of SQLite's.
  dbc::Error e;
  if (Current.db.inTransaction()) e = internalExec(commit ? "COMMIT" : "ROLLBACK");
  if (!e.ok()) {
    sqlcaFail(e);
    return false;
  }
  dbc::clientTransaction(Current.db.handle(), false);
  if (!commit) {
    // A held cursor over rows the rollback took back cannot go on: it
    // is closed rather than left to read rows that no longer hold.
    for (auto &[name, c] : Current.cursors) {
      if (!c.open) continue;
      bool touched = Current.schemaChanged;
      for (const std::string &t : c.stmt->reads) touched = touched || Current.changed.count(t) > 0;
      if (touched) {
        c.stmt->st.reset();
        c.stmt->busy = false;
        c.open = c.onRow = false;
      }
    }
  }
  Current.changed.clear();
  Current.schemaChanged = false;
  return true;
}

bool ansiBegin() {
  if (!Current.ansi || !Current.db.isOpen() || inWork()) return true;
  beginWork();
  return true;
}

void runLayerStatement(StmtKind k, std::string_view argument) {
  switch (k) {
  case StmtKind::Database: {
    std::string name;
    if (inWork()) {
      sqlcaSet(ErrInTransaction, Current.dbname);
      return;
    }
    std::string path = databasePath(argument, &name);
    bool logging = false, ansi = false;
    dbc::Database db;
    // Referential constraints (restrict and cascade) are enforced.
    if (path.empty() || !readDatabaseFlags(path.substr(0, path.rfind('/')), logging, ansi) ||
        !db.open(path, false).ok() || !db.exec("PRAGMA foreign_keys = ON").ok()) {
      sqlcaSet(ErrNoDatabase, argument);
      return;
    }
    // The new database replaces the open one, with its statements.
    Current.cursors.clear();
    Current.lastCursor = nullptr;
    Current.stmts.clear();
    Current.kept.reset();
    Current.attached.clear();
    Current.db = std::move(db);
    sqlite3_set_authorizer(Current.db.handle(), authorize, nullptr);
    registerDecimalFunction(Current.db.handle());
    registerLayerFunctions(Current.db.handle());
    // A database without a catalog gets one (a failure leaves the
    // database usable without it).
    (void)ensureCatalog();
    (void)upgradeDecimalColumns();
    shareWithGroup(path);
    Current.changed.clear();
    Current.schemaChanged = false;
    Current.dbname = name;
    Current.logging = logging;
    Current.ansi = ansi;
    Current.online = readEngine().online;
    sqlca.sqlwarn.sqlwarn1 = logging ? 'W' : ' ';
    sqlca.sqlwarn.sqlwarn2 = ansi ? 'W' : ' ';
    sqlca.sqlwarn.sqlwarn3 = Current.online ? 'W' : ' ';
    sqlca.sqlwarn.sqlwarn0 = logging || ansi || Current.online ? 'W' : ' ';
    return;
  }
  case StmtKind::CloseDatabase:
    if (!needDatabase()) return;
    if (inWork()) {
      sqlcaSet(ErrInTransaction, Current.dbname);
      return;
    }
    Current.cursors.clear();
    Current.lastCursor = nullptr;
    Current.stmts.clear();
    Current.kept.reset();
    Current.attached.clear();
    Current.db.close();
    Current.dbname.clear();
    return;
  case StmtKind::Begin:
    if (!needLogging()) return;
    if (inWork()) {
      // The transaction a FOR UPDATE cursor began to hold its lock becomes
      // the caller's.
      bool adopted = false;
      for (auto &[name, c] : Current.cursors)
        if (c.ownsLock) c.ownsLock = false, adopted = true;
      if (adopted) dbc::clientTransaction(Current.db.handle(), true);
      if (!adopted) sqlcaSet(ErrInTransaction, Current.dbname);
      return;
    }
    beginWork();
    return;
  case StmtKind::Commit:
  case StmtKind::Rollback: {
    if (!needLogging()) return;
    if (!inWork()) {
      sqlcaSet(ErrNotInTransaction, Current.dbname);
      return;
    }
    endTransaction(k == StmtKind::Commit);
    return;
  }
  case StmtKind::SetIsolation:
    // Every level reads committed data at least. Repeatable read holds
    // what a transaction reads: it takes the write lock at its first
    // statement (holdReads), so other writers wait until it ends.
    if (needDatabase()) Current.repeatableRead = argument == "REPEATABLE READ";
    return;
  case StmtKind::Sql: break;
  }
  assert(false);
}

void database(std::string_view name) {
  sqlcaReset();
  runLayerStatement(StmtKind::Database, name);
}
void close_database() {
  sqlcaReset();
  runLayerStatement(StmtKind::CloseDatabase, {});
}
void begin_work() {
  sqlcaReset();
  runLayerStatement(StmtKind::Begin, {});
}
void commit_work() {
  sqlcaReset();
  runLayerStatement(StmtKind::Commit, {});
}
void rollback_work() {
  sqlcaReset();
  runLayerStatement(StmtKind::Rollback, {});
}

} // namespace esql

int sqgetdbs(int *count, char **names, int maxNames, char *area, int areaSize) {
  if (!count || !names || !area || maxNames < 0 || areaSize < 0) return -1;
  *count = 0;
  std::string dir = esql::dataDirectory();
  DIR *d = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!d) return -1;
  std::vector<std::string> found;
  while (dirent *e = readdir(d)) {
    std::string path = esql::databasePath(e->d_name);
    struct stat sb;
    if (!path.empty() && stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
      found.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  int used = 0;
  for (const std::string &n : found) {
    if (*count >= std::min(maxNames, 128) || used + static_cast<int>(n.size()) + 1 > areaSize)
      break;
    std::memcpy(area + used, n.c_str(), n.size() + 1);
    names[(*count)++] = area + used;
    used += static_cast<int>(n.size()) + 1;
  }
  return 0;
}
