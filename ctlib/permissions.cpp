// Object permissions: who may do what to whose table, view or procedure,
// and who may make objects.
//
// The owner of an object and the database owner (dbo; sa is dbo of every
// database) may do anything to it. Another user may SELECT, INSERT,
// UPDATE and DELETE a table or view, and EXECUTE a procedure, as far as a
// GRANT to that user or to public allows it (sysprotects, see GRANT in
// statements.cpp); DROP, ALTER TABLE, CREATE INDEX and CREATE TRIGGER are
// the owner's alone. The system tables (what sysobjects lists as such, not
// whatever a name begins with) are readable by everyone.
//
// Statement permissions: CREATE TABLE, VIEW, PROCEDURE, DEFAULT and RULE
// are dbo's, and another user's as far as a GRANT to it or to public
// allows (sysprotects rows of object 0); in tempdb every user creates. So
// in master and sybsystemprocs, whose dbo is sa, only sa creates unless sa
// grants it.
//
// Ownership chains: a view, a trigger and a running procedure act with
// their owner's rights on the objects of that same owner; an object of
// another owner is checked against the session user. The owner is read
// from the view or trigger itself: the layer's own triggers and system
// tables keep names no client statement may give an object, a user's view
// or trigger (sa's aside) may not take the name of a trigger or view of
// its database, and no client makes a view or trigger in SQLite's
// temporary schema (whose
// statements reach every database, where its name could stand for
// another). As the server does by default, an UPDATE or DELETE needs no
// SELECT permission on the columns it reads of its own target.
//
// The checks run in the connection's authorizer while a statement compiles.
// The authorizer may not run statements of its own, so prepareClient reads
// what the checks need of each database (the session user's uid and name,
// the objects of other owners, the views and triggers, the user's and
// public's sysprotects rows) before compiling, again only when the
// database or its schema changed since, and the views and triggers only
// when its schema did.
#include "ctint.h"
#include "catalog/catalog.h"

#include <strings.h>

#include <algorithm>

namespace ct {

namespace {

enum Action {
  ActSelect = 193,
  ActInsert = 195,
  ActDelete = 196,
  ActUpdate = 197,
  ActExecute = 224,
};
constexpr int ProtectGrant = 1, ProtectRevoke = 2;

struct Object {
  int64_t id = 0;
  int uid = 0;
  std::string name, owner, type;
  bool operator==(const Object &) const = default;
};

struct Protect {
  int64_t id;
  int uid; // 0: public
  int action;
  int kind;
  std::string columns; // the column map's bytes; empty for an action without columns
  bool operator==(const Protect &) const = default;
};

// What the checks know of one database.
struct Base {
  sqlite3 *db = nullptr;
  int64_t version = -1;       // PRAGMA data_version when read
  int64_t schemaVersion = -1; // PRAGMA schema_version when read
  // The schema version views and triggers were read at, or -1 when they
  // were read inside a write transaction (see readRights).
  int64_t shapeVersion = -1;
  int me = 1;                                  // the session user's uid
  std::string user;                            // and name
  std::map<std::string, Object> objects;       // of other owners, by stored name in lower case
  std::map<std::string, std::string> triggers; // trigger -> its table's stored name, lower case
  std::set<std::string> views;                 // every view's stored name, lower case
  std::vector<Protect> protects;               // the session user's and public's
  std::map<int64_t, std::map<std::string, int>> colids; // by lower-case column name
  // PRAGMA data_version and schema_version of the schema, kept compiled on
  // pragmaDb: every compilation asks them.
  sqlite3 *pragmaDb = nullptr;
  dbc::Statement dataVersion, schemaVersionOf;
  // readRows' and readShape's queries, kept compiled on pragmaDb too:
  // another session's commit has them run again.
  dbc::Statement rowsOf, colidsOf, schemaOf;
};

// Runs the text sql() gives through st (compiled on db at its first use)
// with args bound, calling row for each row, as dbc::query does.
template <typename Sql, typename Row>
void keptQuery(dbc::Statement &st, sqlite3 *db, Sql sql, std::initializer_list<dbc::Arg> args,
               Row row) {
  if (!st.isPrepared() && !st.prepare(db, sql()).ok()) {
    dbc::query(db, sql(), args, row);
    return;
  }
  int n = 1;
  for (const dbc::Arg &a : args) a.isInt ? st.bindInt(n++, a.i) : st.bindText(n++, a.s);
  while (st.step() == SQLITE_ROW) row(st);
  st.reset();
  st.clearBindings();
}

// Whether a and b know the same rows of their database (readRows').
bool sameRows(const Base &a, const Base &b) {
  return a.me == b.me && a.user == b.user && a.objects == b.objects && a.protects == b.protects &&
         a.colids == b.colids;
}

std::string lower(std::string_view s) { return AsciiLower(s); }

// Reads the views and triggers of schema of db into b through kept's
// statement.
void readShape(Base &kept, sqlite3 *db, const std::string &schema, Base &b) {
  b.triggers.clear();
  b.views.clear();
  keptQuery(
      kept.schemaOf, db,
      [&] {
        return "SELECT type, name, tbl_name FROM " + dbc::quoteIdentifier(schema) +
               ".sqlite_schema WHERE type IN ('trigger', 'view')";
      },
      {},
      [&](dbc::Statement &st) {
        if (st.text(0) == "view")
          b.views.insert(lower(st.text(1)));
        else
          b.triggers[lower(st.text(1))] = lower(st.text(2));
      });
}

// Reads what a plain commit may change of schema of db into b through
// kept's statement, in one statement (and so one read transaction): the
// uid of user (tsql::userId: the user's, else guest's, else dbo's) and its
// name, and unless that is dbo, the objects of other owners, the user's
// and public's sysprotects rows and the column ids those rows map. The
// rows of other owners and of grants are those of the uid b.me guesses;
// false when the uid read differs from it (b.me is then the uid read).
bool readRows(Base &kept, sqlite3 *db, const std::string &schema, const std::string &user,
              Base &b) {
  const int guess = b.me;
  b.objects.clear();
  b.protects.clear();
  b.protects.reserve(kept.protects.size());
  b.colids.clear();
  int uid = 0, guest = 0;
  std::vector<std::pair<int, std::string>> names;
  // (No IN list on a column of RTRIM collation: SQLite would build a
  // table of its values on every run.)
  keptQuery(
      kept.rowsOf, db,
      [&] {
        const std::string s = dbc::quoteIdentifier(schema);
        return "SELECT 0, uid, name, NULL, NULL, NULL FROM " + s +
               ".sysusers WHERE name = ?1 OR name = 'guest'"
               " UNION ALL SELECT 1, uid, name, NULL, NULL, NULL FROM " +
               s +
               ".sysusers WHERE uid = ?2"
               " UNION ALL SELECT 2, o.id, o.uid, o.name, u.name, rtrim(o.type) FROM " +
               s + ".sysobjects o LEFT JOIN " + s +
               ".sysusers u ON u.uid = o.uid"
               " WHERE (o.type = 'U' OR o.type = 'V' OR o.type = 'P') AND o.uid <> ?2"
               " UNION ALL SELECT 3, id, uid, action, protecttype, columns FROM " +
               s + ".sysprotects WHERE uid IN (?2, 0)";
      },
      {user, guess},
      [&](dbc::Statement &st) {
        switch (st.integer(0)) {
        case 0:
          (st.text(2) == "guest" && user != "guest" ? guest : uid) =
              static_cast<int>(st.integer(1));
          break;
        case 1: names.emplace_back(static_cast<int>(st.integer(1)), st.text(2)); break;
        case 2: {
          Object o{st.integer(1), static_cast<int>(st.integer(2)), std::string(st.text(3)),
                   std::string(st.text(4)), std::string(st.text(5))};
          std::string stored = o.id & tsql::OwnerStored ? o.owner + "." + o.name : o.name;
          b.objects[lower(o.type == "P" ? "P:" + o.name : stored)] = o;
          break;
        }
        case 3:
          b.protects.push_back({st.integer(1), static_cast<int>(st.integer(2)),
                                static_cast<int>(st.integer(3)), static_cast<int>(st.integer(4)),
                                std::string(st.text(5))});
          break;
        }
      });
  b.me = user == "sa" ? 1 : uid ? uid : guest ? guest : 1;
  if (b.me != guess) return false;
  b.user.clear();
  for (const auto &[id, name] : names) b.user = name;
  if (b.me == 1) {
    b.objects.clear();
    b.protects.clear();
    return true;
  }
  // Only a map that is not "every column" names columns.
  std::set<int64_t> mapped;
  for (const Protect &p : b.protects)
    if (!p.columns.empty() && !(p.columns[0] & 1)) mapped.insert(p.id);
  for (int64_t id : mapped)
    keptQuery(
        kept.colidsOf, db,
        [&] {
          return "SELECT name, colid FROM " + dbc::quoteIdentifier(schema) +
                 ".syscolumns WHERE id = ?1 AND number = 0";
        },
        {id},
        [&](dbc::Statement &st) {
          b.colids[id][lower(st.text(0))] = static_cast<int>(st.integer(1));
        });
  return true;
}

// Whether a sysprotects row's column map holds colid (0: any column).
bool covers(const Protect &p, int colid) {
  if (p.columns.empty() || (p.columns[0] & 1)) return true;
  if (colid == 0) return std::any_of(p.columns.begin(), p.columns.end(), [](char c) { return c; });
  size_t byte = static_cast<size_t>(colid) / 8;
  return byte < p.columns.size() && (p.columns[byte] >> (colid % 8)) & 1;
}

// Whether the session user holds action on object id (column colid, 0 for
// the object as a whole): granted to the user, or to public and not
// revoked from the user.
bool holds(const Base &b, int64_t id, int action, int colid) {
  bool user = false, pub = false, revoked = false;
  for (const Protect &p : b.protects) {
    if (p.id != id || p.action != action || !covers(p, colid)) continue;
    if (p.uid == 0 && p.kind == ProtectGrant) pub = true;
    if (p.uid != 0 && p.kind == ProtectGrant) user = true;
    if (p.uid != 0 && p.kind == ProtectRevoke) revoked = true;
  }
  return user || (pub && !revoked);
}

// Whether the user holds action on some column of object id.
bool holdsSome(const Base &b, int64_t id, int action) {
  return std::any_of(b.protects.begin(), b.protects.end(), [&](const Protect &p) {
    return p.id == id && p.action == action && p.kind == ProtectGrant;
  });
}

const char *actionName(int action) {
  switch (action) {
  case ActSelect: return "SELECT";
  case ActInsert: return "INSERT";
  case ActDelete: return "DELETE";
  case ActUpdate: return "UPDATE";
  case ActCreateTable: return "CREATE TABLE";
  case ActCreateView: return "CREATE VIEW";
  case ActCreateProcedure: return "CREATE PROCEDURE";
  case ActCreateDefault: return "CREATE DEFAULT";
  case ActCreateRule: return "CREATE RULE";
  default: return "EXECUTE";
  }
}

// Whether the session user may make objects of a CREATE action's kind in
// database.
bool mayCreateIn(const Base &b, std::string_view database, int action) {
  return b.me == 1 || strcasecmp(std::string(database).c_str(), "tempdb") == 0 ||
         holds(b, 0, action, 0);
}

} // namespace

// The session's view of the permissions of each database, and the state
// of the statement being compiled.
struct Rights {
  std::map<std::string, Base> bases; // by schema name in lower case
  bool compiling = false;            // inside prepareClient
  dbc::Error refusal;                // why the authorizer refused
  // Reads refused while compiling, kept until the statement shows whether
  // they are of its UPDATE or DELETE target.
  std::vector<std::pair<std::string, dbc::Error>> pending; // "schema\ntable"
  std::set<std::string> targets;                           // of UPDATE and DELETE
  std::set<std::string> viewed;                            // tables read through a view
  std::string dropping; // the table a DROP TABLE drops, whose triggers go with it
  // Moves on whenever what bases know changes (a base is added, reads
  // anew into something else, or its schema version changes): statements
  // compiled under one value were checked against what the checks know
  // now.
  uint64_t generation = 0;
};

namespace {

Rights &rightsOf(CS_CONNECTION *con) {
  if (!con->rights) con->rights = std::make_shared<Rights>();
  return *con->rights;
}

// The database of a name the authorizer gives without one: the first that
// holds such an object of another owner.
Base *baseOf(Rights &r, CS_CONNECTION *con, const char *schema, const std::string &table,
             std::string &name) {
  if (schema) {
    name = lower(schema);
    auto it = r.bases.find(name);
    return it == r.bases.end() ? nullptr : &it->second;
  }
  sqlite3 *db = con->db().handle();
  for (int i = 0; sqlite3_db_name(db, i); i++) {
    auto it = r.bases.find(lower(sqlite3_db_name(db, i)));
    if (it != r.bases.end() && it->second.objects.count(table)) {
      name = it->first;
      return &it->second;
    }
  }
  return nullptr;
}

// The owner uid of the view or trigger (its table's owner) that makes an
// access, read from that object: the session user's when it is none of
// another owner's, or when a view and a trigger share the name (made by
// sa, or before they were kept apart), as either may be making it.
int contextOwner(const Base &b, const char *context) {
  std::string c = lower(context);
  auto t = b.triggers.find(c);
  bool view = b.views.count(c) > 0;
  if ((t != b.triggers.end()) == view) return b.me;
  auto o = b.objects.find(view ? c : t->second);
  return o != b.objects.end() ? o->second.uid : b.me;
}

int refuse(Rights &r, ServerMsg id, std::initializer_list<std::string_view> args) {
  r.refusal = {SQLITE_AUTH, messageText(id, args)};
  return SQLITE_DENY;
}

// The names a client statement may not give an object, nor take from the
// layer's (see the head of the file): SQLITE_OK, or SQLITE_DENY with the
// refusal kept.
int checkNames(CS_CONNECTION *con, Rights &r, int action, const char *a, const char *b,
               const char *schema) {
  if (action == SQLITE_DROP_TABLE && a) r.dropping = a;
  // (SQLite's own, as a table's key's index, are no client's names.)
  if (!a || strncasecmp(a, "sqlite_", 7) == 0) return SQLITE_OK;
  // (A view made as "temp.name" is a temporary one too.)
  const bool temp = schema && strcmp(schema, "temp") == 0;
  if (action == SQLITE_CREATE_VIEW && temp) action = SQLITE_CREATE_TEMP_VIEW;
  switch (action) {
  case SQLITE_CREATE_TEMP_VIEW:
  case SQLITE_CREATE_TEMP_TRIGGER: return refuse(r, ServerSyntax, {"temp"});
  case SQLITE_DROP_TRIGGER:
  case SQLITE_DROP_TEMP_TRIGGER:
    // A table's fitting triggers go with it, and only with it.
    return tsql::isFitTriggerName(a) && !(b && strcasecmp(b, r.dropping.c_str()) == 0)
               ? refuse(r, ServerReservedName, {a})
               : SQLITE_OK;
  case SQLITE_CREATE_VIEW:
  case SQLITE_CREATE_TRIGGER: break;
  case SQLITE_CREATE_TABLE:
  case SQLITE_CREATE_INDEX:
    // (The session's own tables, "#name", and their indexes.)
    if (temp) return SQLITE_OK;
    break;
  default: return SQLITE_OK;
  }
  std::string where;
  Base *base = schema ? baseOf(r, con, schema, "", where) : nullptr;
  const bool sa = con->user == "sa";
  if (!sa && !base) return refuse(r, ServerPermissionsUnread, {});
  // "user.name" is the name the layer gives the user's own table or view
  // of a name taken, "table.name" that of an index of such a table; none
  // is another's.
  const std::string mine = (sa ? std::string("dbo") : base->user) + ".";
  std::string_view name = a;
  if (strncasecmp(a, mine.c_str(), mine.size()) == 0) name.remove_prefix(mine.size());
  if (std::strchr(a, '.') && action != SQLITE_CREATE_TRIGGER) {
    std::string owner = action == SQLITE_CREATE_INDEX ? std::string(b ? b : "") + "." : mine;
    if (strncasecmp(a, owner.c_str(), owner.size()) != 0) return refuse(r, ServerReservedName, {a});
  }
  if (action == SQLITE_CREATE_VIEW || action == SQLITE_CREATE_TRIGGER) {
    if (tsql::isFitTriggerName(a) || (action == SQLITE_CREATE_VIEW && tsql::isSystemName(name)))
      return refuse(r, ServerReservedName, {name});
    // A view and a trigger of one name could each pass for the other.
    if (!sa && (action == SQLITE_CREATE_VIEW ? base->triggers.count(lower(a))
                                             : base->views.count(lower(a))))
      return refuse(r, ServerObjectExists, {name});
  }
  return SQLITE_OK;
}

} // namespace

void readRights(CS_CONNECTION *con) {
  Rights &r = rightsOf(con);
  r.refusal = {};
  r.pending.clear();
  r.targets.clear();
  r.viewed.clear();
  r.dropping.clear();
  if (con->user == "sa") return;
  sqlite3 *db = con->db().handle();
  bool saved = con->internal;
  con->internal = true;
  for (int i = 0; sqlite3_db_name(db, i); i++) {
    std::string schema = sqlite3_db_name(db, i);
    if (schema == "temp") continue;
    auto [at, added] = r.bases.try_emplace(lower(schema));
    Base &b = at->second;
    if (added) r.generation++;
    // Only other sessions' commits and schema changes change what the
    // checks know: the session's own statements cannot change its rights
    // on objects of others (only their owner or dbo may).
    if (b.pragmaDb != db) {
      for (dbc::Statement *st :
           {&b.dataVersion, &b.schemaVersionOf, &b.rowsOf, &b.colidsOf, &b.schemaOf})
        st->finalize();
      b.pragmaDb = db;
    }
    // (Both are read in one read transaction: the second statement runs
    // while the first stands on its row. What is read again below is read
    // in it too, before they let go of it.)
    auto pragma = [&](dbc::Statement &st, const char *name) {
      if (!st.isPrepared()) st.prepare(db, "PRAGMA " + dbc::quoteIdentifier(schema) + "." + name);
      return st.isPrepared() && st.step() == SQLITE_ROW ? st.integer(0) : -1;
    };
    int64_t version = pragma(b.dataVersion, "data_version"),
            schemaVersion = pragma(b.schemaVersionOf, "schema_version");
    struct Release {
      Base &b;
      bool failed;
      ~Release() {
        for (dbc::Statement *st : {&b.dataVersion, &b.schemaVersionOf}) {
          if (st->isPrepared()) st->reset();
          // (A failure compiles it afresh next time.)
          if (failed) st->finalize();
        }
      }
    } release{b, version < 0 || schemaVersion < 0};
    if (b.db == db && b.version == version && b.schemaVersion == schemaVersion && version >= 0)
      continue;
    // (A schema read anew moves the generation too: it stands for the
    // schema version of every database but temp.)
    const bool sameDb = b.db == db;
    if (!sameDb || b.schemaVersion != schemaVersion || schemaVersion < 0) r.generation++;
    b.db = db;
    b.version = version;
    b.schemaVersion = schemaVersion;
    Base now;
    now.me = b.me;
    // (A guess of the uid that proves wrong is read again with the uid
    // read; one that keeps changing leaves the base to be read again.)
    for (int tries = 0; !readRows(b, db, schema, con->user, now); tries++)
      if (tries == 8) {
        b.version = -1;
        break;
      }
    // Views and triggers change only with the schema version. A version
    // read inside a write transaction may be the session's own schema
    // change, which a rollback undoes, after which another connection may
    // bring the same version round with another schema: only what was read
    // outside one is carried over. (dbo's checks know none.)
    const bool shapeKept =
        sameDb && b.me != 1 && now.me != 1 && b.shapeVersion == schemaVersion && schemaVersion >= 0;
    if (now.me != 1 && !shapeKept) readShape(b, db, schema, now);
    const bool sameShape = shapeKept || (now.views == b.views && now.triggers == b.triggers);
    b.shapeVersion = now.me != 1 && sqlite3_txn_state(db, schema.c_str()) != SQLITE_TXN_WRITE
                         ? schemaVersion
                         : -1;
    if (sameShape && sameRows(b, now)) continue;
    r.generation++;
    b.me = now.me;
    b.user = std::move(now.user);
    b.objects = std::move(now.objects);
    b.protects = std::move(now.protects);
    b.colids = std::move(now.colids);
    if (!shapeKept) {
      b.triggers = std::move(now.triggers);
      b.views = std::move(now.views);
    }
  }
  con->internal = saved;
}

void compilingRights(CS_CONNECTION *con, bool on) { rightsOf(con).compiling = on; }

uint64_t rightsGeneration(CS_CONNECTION *con) { return rightsOf(con).generation; }

int checkRights(CS_CONNECTION *con, int action, const char *a, const char *b, const char *schema,
                const char *context) {
  if (con->rightsUnchecked) return SQLITE_OK;
  Rights &r = rightsOf(con);
  if (checkNames(con, r, action, a, b, schema) != SQLITE_OK) return SQLITE_DENY;
  if (con->user == "sa") return SQLITE_OK;
  if ((action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_VIEW) && schema &&
      strcmp(schema, "temp") != 0) {
    std::string where;
    const Base *base = baseOf(r, con, schema, "", where);
    int create = action == SQLITE_CREATE_TABLE ? ActCreateTable : ActCreateView;
    return base && mayCreateIn(*base, schema, create)
               ? SQLITE_OK
               : refuse(r, ServerStatementPermission, {actionName(create), schema});
  }
  const char *table = nullptr;
  const char *column = nullptr;
  int need = 0;
  switch (action) {
  case SQLITE_READ: table = a, column = b, need = ActSelect; break;
  case SQLITE_INSERT: table = a, need = ActInsert; break;
  case SQLITE_UPDATE: table = a, column = b, need = ActUpdate; break;
  case SQLITE_DELETE: table = a, need = ActDelete; break;
  case SQLITE_DROP_TABLE:
  case SQLITE_DROP_VIEW: table = a; break;
  case SQLITE_ALTER_TABLE: table = b, schema = a; break;
  case SQLITE_CREATE_INDEX:
  case SQLITE_DROP_INDEX:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_DROP_TRIGGER: table = b; break;
  default: return SQLITE_OK;
  }
  if (!table || strncasecmp(table, "sqlite_", 7) == 0 || table[0] == '#' ||
      (schema && strcmp(schema, "temp") == 0))
    return SQLITE_OK;
  std::string key = lower(table), where;
  Base *base = baseOf(r, con, schema, key, where);
  if (!base || base->me == 1) return SQLITE_OK;
  auto found = base->objects.find(key);
  if (found == base->objects.end()) return SQLITE_OK; // the session user's own, or none
  const Object &o = found->second;
  const std::string &db = where;
  std::string_view dbName = schema ? std::string_view(schema) : std::string_view(db);
  if (need == 0) { // the owner's alone
    switch (action) {
    case SQLITE_DROP_TABLE: return refuse(r, ServerNotOwner, {"table", o.name});
    case SQLITE_DROP_VIEW: return refuse(r, ServerNotOwner, {"view", o.name});
    case SQLITE_DROP_INDEX: return refuse(r, ServerNotOwner, {"index", o.name + "." + a});
    case SQLITE_DROP_TRIGGER: return refuse(r, ServerNotOwner, {"trigger", a});
    case SQLITE_ALTER_TABLE:
      return refuse(r, ServerNoPermissionOn, {"ALTER TABLE", o.name, dbName, o.owner});
    case SQLITE_CREATE_INDEX:
      return refuse(r, ServerNoPermissionOn, {"CREATE INDEX", o.name, dbName, o.owner});
    default: return refuse(r, ServerNoPermissionOn, {"CREATE TRIGGER", o.name, dbName, o.owner});
    }
  }
  // An ownership chain: the view's, trigger's or running procedure's owner
  // is the object's.
  if (context) {
    if (contextOwner(*base, context) == o.uid) {
      if (action == SQLITE_READ) r.viewed.insert(db + "\n" + key);
      return SQLITE_OK;
    }
  } else if (!con->chainDatabase.empty() && con->chainOwner == o.uid &&
             strcasecmp(con->chainDatabase.c_str(), std::string(dbName).c_str()) == 0) {
    return SQLITE_OK;
  }
  std::string col = column ? lower(column) : "";
  int colid = 0;
  if (!col.empty() && col != "rowid") {
    auto ids = base->colids.find(o.id);
    if (ids != base->colids.end()) {
      auto c = ids->second.find(col);
      colid = c == ids->second.end() ? -1 : c->second;
    }
  }
  // A read of no column of a table a view read already (count(*) of a view).
  if (action == SQLITE_READ && col.empty() && r.viewed.count(db + "\n" + key)) return SQLITE_OK;
  bool allowed = colid >= 0 && holds(*base, o.id, need, colid);
  if (allowed) {
    if (action == SQLITE_READ && context) r.viewed.insert(db + "\n" + key);
    if ((action == SQLITE_UPDATE || action == SQLITE_DELETE) && !context)
      r.targets.insert(db + "\n" + key);
    return SQLITE_OK;
  }
  bool byColumn = !col.empty() && col != "rowid" && holdsSome(*base, o.id, need);
  dbc::Error why =
      byColumn ? dbc::Error{SQLITE_AUTH,
                            messageText(ServerNoColumnPermission,
                                        {actionName(need), column, o.name, dbName, o.owner})}
               : dbc::Error{SQLITE_AUTH, messageText(ServerNoPermissionOn,
                                                     {actionName(need), o.name, dbName, o.owner})};
  // A read of the statement's own UPDATE or DELETE target is decided when
  // the statement has compiled.
  if (action == SQLITE_READ && !context && r.compiling) {
    r.pending.emplace_back(db + "\n" + key, why);
    return SQLITE_OK;
  }
  r.refusal = why;
  return SQLITE_DENY;
}

dbc::Error rightsRefusal(CS_CONNECTION *con, const dbc::Error &e) {
  Rights &r = rightsOf(con);
  r.compiling = false;
  dbc::Error out = e;
  if ((e.code & 0xff) == SQLITE_AUTH && !r.refusal.message.empty()) {
    out = r.refusal;
  } else if (e.ok()) {
    for (const auto &[key, why] : r.pending)
      if (!r.targets.count(key)) {
        out = why;
        break;
      }
  }
  r.refusal = {};
  r.pending.clear();
  return out;
}

bool mayExecute(CS_CONNECTION *con, const std::string &database, const std::string &name,
                const std::string &callerDatabase, int callerOwner, int &owner) {
  owner = 1;
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  int64_t id = 0;
  std::string ownerName;
  dbc::query(db,
             "SELECT o.id, o.uid, u.name FROM " + dbc::quoteIdentifier(database) +
                 ".sysobjects o LEFT JOIN " + dbc::quoteIdentifier(database) +
                 ".sysusers u ON u.uid = o.uid WHERE o.name = ?1 AND rtrim(o.type) = 'P'",
             {name}, [&](dbc::Statement &st) {
               id = st.integer(0);
               owner = static_cast<int>(st.integer(1));
               ownerName = std::string(st.text(2));
             });
  int me = con->user == "sa" ? 1 : tsql::userId(db, database, con->user);
  bool allowed = me == 1 || me == owner || id == 0 ||
                 // The installation's own procedures are everyone's.
                 (owner == 1 && database == "sybsystemprocs") ||
                 (owner == callerOwner && database == callerDatabase);
  if (!allowed) {
    Base b;
    b.me = me;
    dbc::query(db,
               "SELECT uid, protecttype FROM " + dbc::quoteIdentifier(database) +
                   ".sysprotects WHERE id = ?1 AND action = ?2 AND uid IN (?3, 0)",
               {id, static_cast<int>(ActExecute), me}, [&](dbc::Statement &st) {
                 b.protects.push_back({id, static_cast<int>(st.integer(0)), ActExecute,
                                       static_cast<int>(st.integer(1)), ""});
               });
    allowed = holds(b, id, ActExecute, 0);
  }
  con->internal = saved;
  if (!allowed) serverMessage(con, ServerNoPermissionOn, {"EXECUTE", name, database, ownerName});
  return allowed;
}

bool mayCreate(CS_CONNECTION *con, const std::string &database, int action) {
  if (con->user == "sa") return true;
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  Base b;
  b.me = tsql::userId(db, database, con->user);
  dbc::query(db,
             "SELECT uid, protecttype FROM " + dbc::quoteIdentifier(database) +
                 ".sysprotects WHERE id = 0 AND action = ?1 AND uid IN (?2, 0)",
             {action, b.me}, [&](dbc::Statement &st) {
               b.protects.push_back({0, static_cast<int>(st.integer(0)), action,
                                     static_cast<int>(st.integer(1)), ""});
             });
  con->internal = saved;
  if (mayCreateIn(b, database, action)) return true;
  serverMessage(con, ServerStatementPermission, {actionName(action), database});
  return false;
}

bool mayDrop(CS_CONNECTION *con, int uid) {
  if (con->user == "sa") return true;
  bool saved = con->internal;
  con->internal = true;
  int me = tsql::userId(con->db().handle(), con->current, con->user);
  con->internal = saved;
  return me == 1 || me == uid;
}

} // namespace ct
