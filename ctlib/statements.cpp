// Statements the layer runs itself: named transactions with a nesting
// count, savepoints, checkpoint, database options, the isolation level,
// GRANT and REVOKE of object and statement permissions (kept in
// sysprotects), and the session's @@ values.
//
// Names: each user owns a name space. Before SQLite sees a statement, a
// table or view name (t, owner.t, db..t, db.owner.t) becomes the name SQLite
// holds for that owner's object (the session user's own, then dbo's, for an
// unqualified name), with the client's name as alias where the object was
// kept under another name, so that t.column still reads.
//
// A transaction spans every database the session enters while it is open:
// each database's connection begins when it first runs a statement inside
// it, and all commit or roll back together at the outermost end.
#include "ctint.h"
#include "catalog/catalog.h"
#include "dialect/batch.h"
#include "dialect/dialect.h"
#include "dialect/rewrite.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ct {

namespace {

std::vector<std::string_view> words(std::string_view piece, std::vector<dbc::Token> &toks) {
  toks = dbc::tokenize(piece, tsql::tokenOptions());
  std::vector<std::string_view> out;
  for (const dbc::Token &t : toks)
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) out.push_back(t.text(piece));
  return out;
}

bool eq(std::string_view a, const char *b) {
  return strncasecmp(a.data(), b, a.size()) == 0 && b[a.size()] == '\0';
}

bool tranWord(std::string_view w) { return eq(w, "tran") || eq(w, "transaction"); }

CS_INT fail(CS_CONNECTION *con, ServerMsg id, std::initializer_list<std::string_view> args) {
  serverMessage(con, id, args);
  return CS_CMD_FAIL;
}

// Names of savepoints and transactions: identifiers only.
bool identifier(std::string_view w) {
  return !w.empty() && w.size() <= 30 && dbc::validName(w, 30, "_$#@") &&
         !std::isdigit(static_cast<unsigned char>(w[0]));
}

// How a name is read at its place in a statement: a table that may take an
// alias (FROM, JOIN, UPDATE, DELETE), one that may not (INTO, TABLE, VIEW,
// REFERENCES, CREATE INDEX ... ON), or the name of a new object.
enum class Place { Other, Alias, Plain, New };

// Words that may follow a table of a FROM list, UPDATE or DELETE without
// being its alias.
bool clauseWord(std::string_view w) {
  for (const char *k :
       {"where",   "group", "order", "having",  "union",    "except",     "intersect", "join",
        "inner",   "left",  "right", "full",    "outer",    "cross",      "natural",   "on",
        "using",   "set",   "limit", "for",     "holdlock", "noholdlock", "shared",    "at",
        "compute", "with",  "plan",  "values",  "select",   "default",    "returning", "indexed",
        "not",     "into",  "from",  "readpast"})
    if (eq(w, k)) return true;
  return false;
}

// Words that close a FROM list at its depth.
bool endsFrom(std::string_view w) {
  for (const char *k : {"where", "group", "order", "having", "union", "except", "intersect", "for",
                        "compute", "limit", "returning", "set", "into", "values"})
    if (eq(w, k)) return true;
  return false;
}

// A name without its brackets.
std::string_view bare(std::string_view w) {
  return w.size() >= 2 && w.front() == '[' && w.back() == ']' ? w.substr(1, w.size() - 2) : w;
}

// The owners' name spaces of a database (the current one, or another
// attached as a statement names it), read as one statement needs them;
// every look-up passes the authorizer.
class Owners {
public:
  explicit Owners(CS_CONNECTION *con, std::string_view database = {})
      : con_(con), database_(database) {}
  // The stored name of owner's (or, for "", the session user's, then dbo's)
  // table or view.
  bool existing(std::string_view owner, std::string_view name, std::string &stored) {
    InternalScope in(con_);
    return !schema().empty() && tsql::storedName(db(), schema(), owner, name, uid(), stored);
  }
  // The stored name of a new object name of the session user.
  std::string fresh(std::string_view name) {
    InternalScope in(con_);
    return schema().empty() ? std::string(name) : tsql::newStoredName(db(), schema(), name, uid());
  }
  // True when some object of the database is stored as "owner.name".
  bool anyStored() {
    if (anyRead_) return any_;
    anyRead_ = true;
    InternalScope in(con_);
    dbc::Statement st;
    if (!schema().empty() &&
        st.prepare(db(), "SELECT 1 FROM " + dbc::quoteIdentifier(schema()) +
                             ".sysobjects WHERE id & " + std::to_string(tsql::OwnerStored) +
                             " <> 0 LIMIT 1")
            .ok())
      any_ = st.step() == SQLITE_ROW;
    return any_;
  }
  bool isSessionUser(std::string_view owner) {
    InternalScope in(con_);
    return !schema().empty() && owner == tsql::userName(db(), schema(), uid());
  }
  int uid() {
    if (uid_ < 0) {
      InternalScope in(con_);
      uid_ = schema().empty() ? 0 : tsql::userId(db(), schema(), con_->user);
    }
    return uid_;
  }
  sqlite3 *db() { return con_->db().handle(); }
  // The database's schema on the current connection ("" when it is no
  // database of the server).
  const std::string &schema() {
    if (schemaRead_) return schema_;
    schemaRead_ = true;
    if (database_.empty()) return schema_ = sqlite3_db_name(db(), 0);
    for (int i = 0; sqlite3_db_name(db(), i); i++)
      if (strcasecmp(sqlite3_db_name(db(), i), database_.c_str()) == 0)
        return schema_ = sqlite3_db_name(db(), i);
    if (attachNamed(con_, con_->db(), database_).ok()) schema_ = database_;
    return schema_;
  }

private:
  CS_CONNECTION *con_;
  std::string database_;
  std::string schema_;
  bool schemaRead_ = false;
  int uid_ = -1;
  bool anyRead_ = false, any_ = false;
};

// GRANT and REVOKE of object permissions, kept in sysprotects: one row per
// object, user (0: public), action and kind (1 granted, 2 revoked while
// public holds the permission). SELECT, UPDATE and REFERENCES carry a
// column map: bit 0 for every column, else bit n for column n.
enum Action {
  ActReferences = 151,
  ActSelect = 193,
  ActInsert = 195,
  ActDelete = 196,
  ActUpdate = 197,
  ActExecute = 224
};
constexpr int ProtectGrant = 1, ProtectRevoke = 2;

bool columnAction(int a) { return a == ActSelect || a == ActUpdate || a == ActReferences; }

// A column map: empty for none, bit 0 alone for every column.
using ColumnMap = std::vector<bool>;
constexpr size_t MapBits = 256;

ColumnMap readMap(dbc::Statement &st, int col) {
  ColumnMap m(MapBits, false);
  std::string_view b = st.text(col);
  for (size_t i = 0; i < b.size() * 8 && i < MapBits; i++)
    m[i] = (static_cast<unsigned char>(b[i / 8]) >> (i % 8)) & 1;
  return m;
}

bool emptyMap(const ColumnMap &m) { return std::find(m.begin(), m.end(), true) == m.end(); }

std::string mapBytes(const ColumnMap &m) {
  size_t top = 0;
  for (size_t i = 0; i < m.size(); i++)
    if (m[i]) top = i;
  std::string out(top / 8 + 1, '\0');
  for (size_t i = 0; i <= top; i++)
    if (m[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
  return out;
}

struct Protect {
  int64_t id;
  int action;
  int uid;
  int grantor;
};

// The row of kind for p: false when there is none.
bool readProtect(sqlite3 *db, const Protect &p, int kind, ColumnMap &map) {
  dbc::Statement st;
  if (!st.prepare(db, "SELECT columns FROM sysprotects WHERE id = ?1 AND uid = ?2 AND action = ?3"
                      " AND protecttype = ?4")
           .ok())
    return false;
  st.bindInt(1, p.id);
  st.bindInt(2, p.uid);
  st.bindInt(3, p.action);
  st.bindInt(4, kind);
  if (st.step() != SQLITE_ROW) return false;
  map = readMap(st, 0);
  return true;
}

// Writes the row of kind for p with map; without present, or with an empty
// map of an action on columns, the row goes.
dbc::Error writeProtect(sqlite3 *db, const Protect &p, int kind, const ColumnMap &map,
                        bool present) {
  dbc::Statement st;
  dbc::Error e = st.prepare(db, "DELETE FROM sysprotects WHERE id = ?1 AND uid = ?2 AND "
                                "action = ?3 AND protecttype = ?4");
  if (!e.ok()) return e;
  st.bindInt(1, p.id);
  st.bindInt(2, p.uid);
  st.bindInt(3, p.action);
  st.bindInt(4, kind);
  if (st.step() != SQLITE_DONE) return errorOf(db);
  if (!present || (columnAction(p.action) && emptyMap(map))) return {};
  e = st.prepare(db, "INSERT INTO sysprotects VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  if (!e.ok()) return e;
  st.bindInt(1, p.id);
  st.bindInt(2, p.uid);
  st.bindInt(3, p.action);
  st.bindInt(4, kind);
  if (columnAction(p.action)) st.bindBlob(5, mapBytes(map));
  st.bindInt(6, p.grantor);
  if (st.step() != SQLITE_DONE) return errorOf(db);
  return {};
}

// The map of every column of table id, one bit per column.
ColumnMap allColumns(sqlite3 *db, int64_t id) {
  ColumnMap m(MapBits, false);
  dbc::Statement st;
  if (st.prepare(db, "SELECT colid FROM syscolumns WHERE id = ?1 AND number = 0").ok()) {
    st.bindInt(1, id);
    while (st.step() == SQLITE_ROW)
      if (st.integer(0) > 0 && static_cast<size_t>(st.integer(0)) < MapBits)
        m[static_cast<size_t>(st.integer(0))] = true;
  }
  return m;
}

// map with the columns of cols (every column when cols[0]) added or taken out.
void applyMap(sqlite3 *db, int64_t id, ColumnMap &map, const ColumnMap &cols, bool add) {
  if (cols[0]) {
    map.assign(MapBits, false);
    map[0] = add;
    return;
  }
  if (!add && map[0]) map = allColumns(db, id);
  for (size_t i = 1; i < MapBits; i++)
    if (cols[i]) map[i] = add;
  if (add && map[0]) map.assign(MapBits, false), map[0] = true;
}

dbc::Error grantOne(sqlite3 *db, const Protect &p, const ColumnMap &cols) {
  ColumnMap map(MapBits, false);
  bool columns = columnAction(p.action);
  if (readProtect(db, p, ProtectRevoke, map)) {
    applyMap(db, p.id, map, cols, false);
    dbc::Error e = writeProtect(db, p, ProtectRevoke, map, columns);
    if (!e.ok()) return e;
  }
  map.assign(MapBits, false);
  readProtect(db, p, ProtectGrant, map);
  applyMap(db, p.id, map, cols, true);
  return writeProtect(db, p, ProtectGrant, map, true);
}

dbc::Error revokeOne(sqlite3 *db, const Protect &p, const ColumnMap &cols) {
  ColumnMap map(MapBits, false);
  bool columns = columnAction(p.action);
  if (readProtect(db, p, ProtectGrant, map)) {
    applyMap(db, p.id, map, cols, false);
    dbc::Error e = writeProtect(db, p, ProtectGrant, map, columns);
    if (!e.ok()) return e;
  }
  // A user keeps what public holds unless a revoke row says otherwise.
  Protect pub = p;
  pub.uid = 0;
  ColumnMap publicMap(MapBits, false);
  if (p.uid == 0 || !readProtect(db, pub, ProtectGrant, publicMap)) return {};
  map.assign(MapBits, false);
  readProtect(db, p, ProtectRevoke, map);
  applyMap(db, p.id, map, cols, true);
  return writeProtect(db, p, ProtectRevoke, map, true);
}

// GRANT {ALL [PRIVILEGES] | action[, ...]} ON object [(column[, ...])]
// TO {user | public}[, ...], and REVOKE ... FROM ...: only the object's
// owner and dbo may give or take permissions. GRANT {ALL | CREATE kind[,
// ...]} TO ... gives the statement permissions (kind TABLE, VIEW,
// PROCEDURE, DEFAULT or RULE; ALL, every one), rows of object 0, which
// only dbo gives or takes.
CS_INT grantStatement(CS_CONNECTION *con, const std::vector<std::string_view> &w, bool grant) {
  auto syntax = [&](size_t k) {
    std::string near = k < w.size() ? std::string(w[k]) : std::string(w.back());
    return fail(con, ServerSyntax, {near});
  };
  const char *to = grant ? "to" : "from";
  size_t k = 1;
  std::vector<int> actions;
  bool all = false, statements = false;
  if (k < w.size() && eq(w[k], "all")) {
    all = true;
    statements = k + 1 < w.size() && eq(w[k + 1], to);
    if (++k < w.size() && eq(w[k], "privileges")) k++;
    if (statements)
      actions = {ActCreateTable, ActCreateView, ActCreateProcedure, ActCreateDefault,
                 ActCreateRule};
  } else {
    for (;;) {
      if (k >= w.size()) return syntax(k);
      static const std::pair<const char *, int> Names[] = {
          {"select", ActSelect}, {"insert", ActInsert},         {"update", ActUpdate},
          {"delete", ActDelete}, {"references", ActReferences}, {"execute", ActExecute},
          {"exec", ActExecute}};
      static const std::pair<const char *, int> Creates[] = {
          {"table", ActCreateTable},         {"view", ActCreateView},
          {"procedure", ActCreateProcedure}, {"proc", ActCreateProcedure},
          {"default", ActCreateDefault},     {"rule", ActCreateRule}};
      bool create = eq(w[k], "create");
      if (!actions.empty() && create != statements) return syntax(k);
      statements = create;
      if (create && ++k >= w.size()) return syntax(k);
      auto n = create ? std::find_if(std::begin(Creates), std::end(Creates),
                                     [&](const auto &x) { return eq(w[k], x.first); })
                      : std::find_if(std::begin(Names), std::end(Names),
                                     [&](const auto &x) { return eq(w[k], x.first); });
      if (n == (create ? std::end(Creates) : std::end(Names))) return syntax(k);
      if (std::find(actions.begin(), actions.end(), n->second) == actions.end())
        actions.push_back(n->second);
      if (++k < w.size() && w[k] == ",") {
        k++;
        continue;
      }
      break;
    }
  }
  std::string owner, name;
  std::vector<std::string> columns;
  if (!statements) {
    if (k >= w.size() || !eq(w[k], "on") || ++k >= w.size()) return syntax(k);
    name = std::string(bare(w[k]));
    if (k + 2 < w.size() && w[k + 1] == ".") {
      owner = name;
      name = std::string(bare(w[k + 2]));
      k += 2;
    }
    k++;
    if (k < w.size() && w[k] == "(") {
      for (k++; k < w.size() && w[k] != ")"; k++)
        if (w[k] != ",") columns.emplace_back(bare(w[k]));
      if (k++ >= w.size() || columns.empty()) return syntax(k);
    }
  }
  if (k >= w.size() || !eq(w[k], to) || ++k >= w.size()) return syntax(k);
  std::vector<std::string> grantees;
  for (; k < w.size(); k++) {
    if (w[k] == ",") continue;
    if (k > 0 && w[k - 1] != "," && !eq(w[k - 1], to)) return syntax(k);
    grantees.emplace_back(bare(w[k]));
  }
  Owners owners(con);
  sqlite3 *db = owners.db();
  int me = owners.uid();
  bool saved = con->internal;
  con->internal = true;
  struct Restore {
    CS_CONNECTION *con;
    bool saved;
    ~Restore() { con->internal = saved; }
  } restore{con, saved};
  // The object (none for statement permissions): the session user's own,
  // then dbo's, or the owner's named.
  int64_t id = 0;
  ColumnMap cols(MapBits, false);
  if (statements) {
    if (me != 1)
      return fail(con, ServerStatementPermission, {grant ? "GRANT" : "REVOKE", con->current});
    cols[0] = true;
  } else {
    int objectUid = 0;
    std::string type;
    {
      dbc::Statement st;
      if (!st.prepare(db, "SELECT o.id, o.uid, rtrim(o.type) FROM sysobjects o LEFT JOIN sysusers u"
                          " ON u.uid = o.uid WHERE o.name = ?1 AND o.type IN ('U', 'V', 'P') AND"
                          " ((?2 = '' AND o.uid IN (?3, 1)) OR u.name = ?2) ORDER BY o.uid <> ?3"
                          " LIMIT 1")
               .ok())
        return fail(con, ServerPermissionsUnread, {});
      st.bindText(1, name);
      st.bindText(2, owner);
      st.bindInt(3, me);
      if (st.step() == SQLITE_ROW) {
        id = st.integer(0);
        objectUid = static_cast<int>(st.integer(1));
        type = std::string(st.text(2));
      }
    }
    std::string shown = owner.empty() ? name : owner + "." + name;
    if (id == 0) return fail(con, ServerNoObject, {shown});
    if (me != 1 && me != objectUid)
      return fail(con, ServerNoPermission, {grant ? "GRANT" : "REVOKE", shown});
    bool procedure = type == "P";
    if (all)
      actions = procedure ? std::vector<int>{ActExecute}
                : type == "V"
                    ? std::vector<int>{ActSelect, ActInsert, ActUpdate, ActDelete}
                    : std::vector<int>{ActSelect, ActInsert, ActUpdate, ActDelete, ActReferences};
    for (int a : actions)
      if ((a == ActExecute) != procedure || (!columns.empty() && !columnAction(a)))
        return fail(con, columns.empty() ? ServerPermissionMisfit : ServerPermissionMisfitColumns,
                    {shown});
    if (columns.empty()) cols[0] = true;
    for (const std::string &c : columns) {
      dbc::Statement st;
      int64_t colid = 0;
      if (st.prepare(db, "SELECT colid FROM syscolumns WHERE id = ?1 AND number = 0 AND name = ?2")
              .ok()) {
        st.bindInt(1, id);
        st.bindText(2, c);
        if (st.step() == SQLITE_ROW) colid = st.integer(0);
      }
      if (colid <= 0 || static_cast<size_t>(colid) >= MapBits)
        return fail(con, ServerNoColumn, {c});
      cols[static_cast<size_t>(colid)] = true;
    }
  }
  std::vector<int> uids;
  for (const std::string &g : grantees) {
    if (eq(g, "public")) {
      uids.push_back(0);
      continue;
    }
    dbc::Statement st;
    int uid = -1;
    if (st.prepare(db, "SELECT uid FROM sysusers WHERE name = ?1").ok()) {
      st.bindText(1, g);
      if (st.step() == SQLITE_ROW) uid = static_cast<int>(st.integer(0));
    }
    if (uid < 0) return fail(con, ServerNoSuchUser, {g, con->current});
    uids.push_back(uid);
  }
  joinTransaction(con);
  // All rows of the statement or none.
  dbc::Savepoint sp(db);
  dbc::Error e = sp.error();
  for (int uid : uids)
    for (int a : actions) {
      if (!e.ok()) break;
      Protect p{id, a, uid, me};
      e = grant ? grantOne(db, p, cols) : revokeOne(db, p, cols);
    }
  if (!e.ok()) return fail(con, ServerPermissionsUnrecorded, {});
  sp.keep();
  return CS_CMD_SUCCEED;
}

} // namespace

bool joinTransaction(CS_CONNECTION *con) {
  if (con->tranCount > 0 && !con->db().inTransaction()) return internalExec(con, "BEGIN").ok();
  return true;
}

void endTransaction(CS_CONNECTION *con, bool commit) {
  bool saved = con->internal;
  con->internal = true;
  for (auto &[name, b] : con->bases)
    if (b->db.inTransaction()) b->db.exec(commit ? "COMMIT" : "ROLLBACK");
  con->internal = saved;
  con->tranCount = 0;
}

bool layerStatement(CS_CONNECTION *con, std::string_view piece, CS_INT &result) {
  std::vector<dbc::Token> toks;
  std::vector<std::string_view> w = words(piece, toks);
  if (w.empty()) return false;
  result = CS_CMD_SUCCEED;
  if (eq(w[0], "checkpoint") && w.size() == 1) return true;
  if (eq(w[0], "grant") || eq(w[0], "revoke"))
    return result = grantStatement(con, w, eq(w[0], "grant")), true;
  if ((eq(w[0], "begin") && (w.size() == 1 || tranWord(w[1])) && w.size() <= 3)) {
    if (w.size() == 3 && !identifier(w[2]))
      return result = fail(con, ServerSyntax, {"begin"}), true;
    if (con->tranCount == 0 && !internalExec(con, "BEGIN").ok())
      return result = fail(con, ServerTransactionNotBegun, {}), true;
    con->tranCount++;
    return true;
  }
  if ((eq(w[0], "commit") || eq(w[0], "rollback")) && w.size() <= 3 &&
      (w.size() == 1 || tranWord(w[1]) || eq(w[1], "work"))) {
    bool commit = eq(w[0], "commit");
    if (w.size() == 3 && !identifier(w[2]))
      return result = fail(con, ServerSyntaxTransactionName, {}), true;
    // ROLLBACK TRAN name where name is a savepoint undoes to it.
    if (!commit && w.size() == 3 && con->tranCount > 0) {
      if (internalSavepoint(con, dbc::SavepointStep::RollBackTo, w[2]).ok()) return true;
    }
    if (con->tranCount == 0)
      return result = fail(con, commit ? ServerUnmatchedEnd : ServerUnmatchedRollback, {}), true;
    if (commit && --con->tranCount > 0) return true;
    endTransaction(con, commit);
    return true;
  }
  if (eq(w[0], "save") && w.size() == 3 && tranWord(w[1])) {
    if (!identifier(w[2]) || con->tranCount == 0)
      return result = fail(con, ServerNoTransaction, {}), true;
    joinTransaction(con);
    if (!internalSavepoint(con, dbc::SavepointStep::Open, w[2]).ok())
      result = fail(con, ServerSavepointNotMade, {});
    return true;
  }
  if (eq(w[0], "set") && w.size() == 5 && eq(w[1], "transaction") && eq(w[2], "isolation") &&
      eq(w[3], "level")) {
    int level = w[4].size() == 1 && w[4][0] >= '0' && w[4][0] <= '3' ? w[4][0] - '0' : -1;
    if (level < 0) return result = fail(con, ServerSyntax, {"level"}), true;
    con->isolation = level;
    return true;
  }
  if (eq(w[0], "set") && w.size() == 3 && eq(w[1], "rowcount")) {
    // SET ROWCOUNT n: at most n rows of each result; 0 ends the limit.
    std::string n(w[2]);
    if (n.empty() || n.size() > 10 ||
        !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return result = fail(con, ServerSyntax, {"rowcount"}), true;
    long long v = std::atoll(n.c_str());
    con->rowLimit = v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
    return true;
  }
  if (eq(w[0], "set") && w.size() >= 3) {
    // SET option {ON | OFF}; SET IDENTITY_INSERT table {ON | OFF}.
    std::string_view value = w.back();
    bool on = eq(value, "on");
    if (on || eq(value, "off")) {
      if (eq(w[1], "identity_insert") && w.size() >= 4) {
        std::string owner, name(bare(w[2]));
        if (w.size() == 6 && w[3] == ".") {
          owner = name;
          name = std::string(bare(w[4]));
        } else if (w.size() != 4) {
          return result = fail(con, ServerSyntax, {"identity_insert"}), true;
        }
        Owners owners(con);
        std::string stored;
        if (!owners.existing(owner, name, stored))
          return result = fail(con, ServerNoObject, {name}), true;
        std::string key = rw::identityKey("", stored);
        if (on)
          con->identityInsert.insert(key);
        else
          con->identityInsert.erase(key);
        return true;
      }
      if (w.size() == 3 && eq(w[1], "string_rtruncation")) return con->stringTruncation = on, true;
      if (w.size() == 3 && eq(w[1], "ansinull")) return con->ansiNull = on, true;
    }
  }
  // CREATE DEFAULT and CREATE RULE: refused as the server refuses them to
  // a user without the permission (the layer keeps no defaults or rules).
  if (eq(w[0], "create") && w.size() > 1 && (eq(w[1], "default") || eq(w[1], "rule")) &&
      !mayCreate(con, con->current, eq(w[1], "rule") ? ActCreateRule : ActCreateDefault))
    return result = CS_CMD_FAIL, true;
  if (eq(w[0], "sp_dboption")) {
    // sp_dboption db, "option", true|false
    std::vector<std::string_view> args;
    for (size_t i = 1; i < w.size(); i++)
      if (w[i] != ",") args.push_back(w[i]);
    if (args.size() != 3) return result = fail(con, ServerSyntaxDboptionUsage, {}), true;
    std::string db(args[0]), opt(args[1]);
    if (db.size() >= 2 && (db.front() == '"' || db.front() == '\''))
      db = db.substr(1, db.size() - 2);
    if (opt.size() >= 2 && (opt.front() == '"' || opt.front() == '\''))
      opt = opt.substr(1, opt.size() - 2);
    std::string value(args[2]);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
      value = value.substr(1, value.size() - 2);
    bool on = strcasecmp(value.c_str(), "true") == 0;
    if (!on && strcasecmp(value.c_str(), "false") != 0)
      return result = fail(con, ServerSyntaxDboptionUsage, {}), true;
    if (!dbc::databaseExists(con->dir, db))
      return result = fail(con, ServerNoDatabaseForOption, {}), true;
    dbc::Database master;
    dbc::Error e = master.open(dbc::databasePath(con->dir, "master"), false);
    dbc::Statement st;
    if (e.ok())
      e = st.prepare(master.handle(),
                     "INSERT INTO sysoptions VALUES(?1, lower(?2), ?3)"
                     " ON CONFLICT(dbname, name) DO UPDATE SET value = excluded.value");
    if (e.ok()) {
      st.bindText(1, db);
      st.bindText(2, opt);
      st.bindInt(3, on);
      if (st.step() != SQLITE_DONE) e = master.lastError();
    }
    if (!e.ok()) result = fail(con, ServerOptionNotSet, {});
    return true;
  }
  return false;
}

std::string withSessionValues(CS_CONNECTION *con, std::string_view piece) {
  joinTransaction(con);
  std::vector<dbc::Token> all = dbc::tokenize(piece, tsql::tokenOptions());
  // Significant tokens, with the text between them kept.
  std::vector<const dbc::Token *> t;
  for (const dbc::Token &x : all)
    if (x.kind != dbc::Token::Blank && x.kind != dbc::Token::Comment) t.push_back(&x);
  auto text = [&](size_t i) { return t[i]->text(piece); };
  auto isDot = [&](size_t i) {
    return i < t.size() && t[i]->kind == dbc::Token::Punct && text(i) == ".";
  };
  auto isIdent = [&](size_t i) {
    return i < t.size() && (t[i]->kind == dbc::Token::Word || t[i]->kind == dbc::Token::Name);
  };
  auto isWord = [&](size_t i, const char *w) {
    return i < t.size() && t[i]->kind == dbc::Token::Word && eq(text(i), w);
  };
  std::vector<bool> drop(t.size(), false);
  std::vector<std::string> replace(t.size());
  Owners owners(con);
  // What the statement is, for the places its names stand in.
  std::string first = t.empty() ? "" : AsciiLower(text(0));
  bool createIndex = false;
  for (size_t k = 1; k < t.size() && k < 5 && first == "create"; k++)
    createIndex = createIndex || isWord(k, "index");
  // Paren depths at which a FROM list is open.
  std::vector<int> fromAt;
  int depth = 0;
  // A resolved name: the stored name in brackets, with the client's name as
  // alias where a table may take one and the client gave none.
  auto storedText = [&](const std::string &stored, Place place, std::string_view name,
                        size_t next) {
    std::string out = "[" + stored + "]";
    if (place == Place::Alias &&
        !(isWord(next, "as") ||
          (isIdent(next) && !(t[next]->kind == dbc::Token::Word && clauseWord(text(next))))))
      out += " AS " + std::string(name);
    return out;
  };
  for (size_t i = 0; i < t.size(); i++) {
    bool afterDot = i > 0 && isDot(i - 1);
    std::string_view x = text(i);
    Place place = Place::Other;
    if (i > 0) {
      if (isWord(i - 1, "from") || isWord(i - 1, "join") || isWord(i - 1, "update") ||
          isWord(i - 1, "delete"))
        place = Place::Alias;
      else if (isWord(i - 1, "into"))
        place = first == "select" ? Place::New : Place::Plain;
      else if (isWord(i - 1, "table") || isWord(i - 1, "view"))
        place = first == "create" ? Place::New : Place::Plain;
      else if (isWord(i - 1, "references") || (createIndex && isWord(i - 1, "on")))
        place = Place::Plain;
      else if (first == "alter" && isWord(i - 1, "to") && i > 1 && isWord(i - 2, "rename"))
        place = Place::New;
      else if (text(i - 1) == "," && t[i - 1]->kind == dbc::Token::Punct && !fromAt.empty() &&
               fromAt.back() == depth)
        place = Place::Alias;
    }
    if (t[i]->kind == dbc::Token::Punct && x == "(") {
      depth++;
    } else if (t[i]->kind == dbc::Token::Punct && x == ")") {
      depth--;
      while (!fromAt.empty() && fromAt.back() > depth) fromAt.pop_back();
    } else if (isWord(i, "from")) {
      if (fromAt.empty() || fromAt.back() != depth) fromAt.push_back(depth);
    } else if (t[i]->kind == dbc::Token::Word && endsFrom(x) && !fromAt.empty() &&
               fromAt.back() == depth) {
      fromAt.pop_back();
    }
    if (t[i]->kind == dbc::Token::Variable && x.size() > 2 && x[1] == '@') {
      std::string_view name = x.substr(2);
      if (eq(name, "rowcount"))
        replace[i] = std::to_string(con->lastRowCount);
      else if (eq(name, "error"))
        replace[i] = std::to_string(con->lastError);
      else if (eq(name, "trancount"))
        replace[i] = std::to_string(con->tranCount);
      else if (eq(name, "isolation"))
        replace[i] = std::to_string(con->isolation);
      else if (eq(name, "identity"))
        replace[i] = std::to_string(con->lastIdentity);
      else if (eq(name, "version"))
        replace[i] = dbc::quoteLiteral(ServerVersion);
      continue;
    }
    if (t[i]->kind == dbc::Token::String && x.size() >= 2 && x[0] == '"') {
      std::string text;
      for (size_t k = 1; k + 1 < x.size(); k++) {
        if (x[k] == '"' && x[k + 1] == '"' && k + 2 < x.size()) k++;
        text += x[k];
      }
      // Where a new object's name stands, it is that name, held as any
      // new name is (SQLite would take it as the name itself); elsewhere
      // a double-quoted string is a string, never a column.
      replace[i] = dbc::quoteLiteral(
          place == Place::New && !afterDot && !isDot(i + 1) ? owners.fresh(text) : text);
      continue;
    }
    if (!isIdent(i) || afterDot) continue;
    if (x.size() > 1 && x[0] == '#') continue; // a session's temporary table
    if (t[i]->kind == dbc::Token::Word && eq(x, "isnull") && i + 1 < t.size() &&
        text(i + 1) == "(") {
      replace[i] = "ifnull";
      continue;
    }
    bool currentDb = strcasecmp(std::string(bare(x)).c_str(), con->current.c_str()) == 0;
    std::string stored;
    // CREATE INDEX i ON t: a second owner's table keeps its indexes under
    // "owner.t.i". DROP INDEX t.i names the index of t.
    if (createIndex && i > 0 && isWord(i - 1, "index") && !isDot(i + 1) && isWord(i + 1, "on") &&
        isIdent(i + 2)) {
      bool found = isDot(i + 3) && isIdent(i + 4) && !isDot(i + 5)
                       ? owners.existing(bare(text(i + 2)), bare(text(i + 4)), stored)
                       : !isDot(i + 3) && owners.existing("", bare(text(i + 2)), stored);
      if (found && stored.find('.') != std::string::npos)
        replace[i] = "[" + stored + "." + std::string(bare(x)) + "]";
      continue;
    }
    if (first == "drop" && i > 0 && isWord(i - 1, "index") && isDot(i + 1) && isIdent(i + 2)) {
      bool three = isDot(i + 3) && isIdent(i + 4) && !isDot(i + 5);
      bool found = three ? owners.existing(bare(x), bare(text(i + 2)), stored)
                         : !isDot(i + 3) && owners.existing("", bare(x), stored);
      if (found) {
        size_t index = three ? i + 4 : i + 2;
        for (size_t k = i; k < index; k++) drop[k] = true;
        if (stored.find('.') != std::string::npos)
          replace[index] = "[" + stored + "." + std::string(bare(text(index))) + "]";
      }
      continue;
    }
    // db..t and db.owner.t name t of database db, resolved there as an
    // unqualified or owner.t name.
    if (isDot(i + 1) && isDot(i + 2) && isIdent(i + 3)) {
      drop[i + 2] = true;
      if (place != Place::Other && !isDot(i + 4)) {
        Owners there(con, currentDb ? std::string_view() : bare(x));
        std::string_view name = bare(text(i + 3));
        if (place == Place::New) {
          stored = there.fresh(name);
          if (stored != name) replace[i + 3] = "[" + stored + "]";
        } else if (there.anyStored() && there.existing("", name, stored) && stored != name) {
          replace[i + 3] = storedText(stored, place, text(i + 3), i + 4);
        }
      }
    } else if (isDot(i + 1) && isIdent(i + 2) && isDot(i + 3) && isIdent(i + 4) && !isDot(i + 5) &&
               dbc::databaseExists(con->dir, x)) {
      drop[i + 2] = drop[i + 3] = true;
      if (place != Place::Other) {
        Owners there(con, currentDb ? std::string_view() : bare(x));
        std::string_view owner = bare(text(i + 2)), name = bare(text(i + 4));
        if (place == Place::New) {
          stored = there.isSessionUser(owner) ? there.fresh(name) : std::string(name);
          if (stored != name) replace[i + 4] = "[" + stored + "]";
        } else if (there.existing(owner, name, stored) && stored != name) {
          replace[i + 4] = storedText(stored, place, text(i + 4), i + 5);
        }
      }
    } else if (isDot(i + 1) && isIdent(i + 2) && isDot(i + 3) && isIdent(i + 4) && !isDot(i + 5)) {
      // owner.t.column: the column of t, which its name (or alias) gives.
      if (owners.existing(bare(x), bare(text(i + 2)), stored)) drop[i] = drop[i + 1] = true;
    } else if (isDot(i + 1) && isIdent(i + 2) && !isDot(i + 3)) {
      // owner.t names t of that owner (a system table of any owner); dbo.t
      // the database owner's t.
      std::string_view name = bare(text(i + 2));
      if (place == Place::New) {
        if (owners.isSessionUser(bare(x))) {
          drop[i] = drop[i + 1] = true;
          stored = owners.fresh(name);
          if (stored != name) replace[i + 2] = "[" + stored + "]";
        } else if (eq(x, "dbo")) {
          drop[i] = drop[i + 1] = true;
        }
      } else if (owners.existing(bare(x), name, stored)) {
        drop[i] = drop[i + 1] = true;
        if (stored != name) replace[i + 2] = storedText(stored, place, text(i + 2), i + 3);
      } else if (eq(x, "dbo")) {
        drop[i] = drop[i + 1] = true;
      }
    } else if (!isDot(i + 1) && place == Place::New) {
      stored = owners.fresh(bare(x));
      if (stored != bare(x)) replace[i] = "[" + stored + "]";
    } else if (!isDot(i + 1) && place != Place::Other && owners.anyStored() &&
               owners.existing("", bare(x), stored) && stored != bare(x)) {
      replace[i] = storedText(stored, place, x, i + 1);
    }
  }
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (!drop[i] && replace[i].empty()) continue;
    out.append(piece.substr(at, t[i]->pos - at));
    if (!drop[i]) out += replace[i];
    at = t[i]->pos + t[i]->len;
  }
  out.append(piece.substr(at));
  return rewriteTsql(con, out);
}

} // namespace ct
