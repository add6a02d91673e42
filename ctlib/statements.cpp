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
#include "dialect/translations.h"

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
// every look-up passes the authorizer. What a look-up reads goes into the
// translation's reads: another database (it may be attached on the way)
// and a new object's name keep the translation from being kept, catalog
// rows stamp it with the database's data version.
class Owners {
public:
  explicit Owners(CS_CONNECTION *con, std::string_view database = {})
      : con_(con), database_(database) {
    if (!database_.empty()) con_->translationReads.unkept = true;
  }
  // The stored name of owner's (or, for "", the session user's, then dbo's)
  // table or view.
  bool existing(std::string_view owner, std::string_view name, std::string &stored) {
    InternalScope in(con_);
    con_->translationReads.catalog = true;
    return !schema().empty() &&
           tsql::storedName(db(), schema(), owner, name, uid(), stored, lookups());
  }
  // The stored name of a new object name of the session user.
  std::string fresh(std::string_view name) {
    InternalScope in(con_);
    con_->translationReads.unkept = true;
    return schema().empty() ? std::string(name)
                            : tsql::newStoredName(db(), schema(), name, uid(), lookups());
  }
  // True when some object of the database is stored as "owner.name".
  //
  // Such an object's row is added to sysobjects only for a table or view
  // that SQLite holds under a name with a dot, after the statement that
  // made it (in a transaction of its own under autocommit). So where no
  // row has the mark and no table or view has a dot in its name, the
  // answer holds while the schema version does; otherwise the catalog's
  // rows are read (a row whose object is gone may still be there).
  bool anyStored() {
    if (anyRead_) return any_;
    anyRead_ = true;
    InternalScope in(con_);
    if (schema().empty()) return any_;
    // Nearly every statement asks: the query stays compiled on the
    // connection.
    dbc::Statement &st = con_->cur->ownerStored[schema()];
    const std::string s = dbc::quoteIdentifier(schema());
    bool dotted = true;
    if (st.isPrepared() ||
        st.prepare(db(), "SELECT EXISTS (SELECT 1 FROM " + s + ".sysobjects WHERE id & " +
                             std::to_string(tsql::OwnerStored) + " <> 0), EXISTS (SELECT 1 FROM " +
                             s +
                             ".sqlite_schema WHERE type IN ('table', 'view') AND "
                             "instr(name, '.') > 0)")
            .ok()) {
      if (st.step() == SQLITE_ROW) {
        any_ = st.integer(0) != 0;
        dotted = st.integer(1) != 0;
      }
      st.reset();
    }
    if (any_ || dotted) con_->translationReads.catalog = true;
    return any_;
  }
  bool isSessionUser(std::string_view owner) {
    InternalScope in(con_);
    con_->translationReads.catalog = true;
    return !schema().empty() && owner == tsql::userName(db(), schema(), uid(), lookups());
  }
  int uid() {
    if (uid_ < 0) {
      InternalScope in(con_);
      con_->translationReads.catalog = true;
      uid_ = schema().empty() ? 0 : tsql::userId(db(), schema(), con_->user, lookups());
    }
    return uid_;
  }
  sqlite3 *db() { return con_->db().handle(); }
  tsql::LookupStatements *lookups() { return &con_->cur->lookups; }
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

// False when piece plainly begins with a word that starts none of the
// statements the layer runs itself (sp_dboption is no plain word), which
// spares nearly every statement its tokenising here.
bool mayBeLayerStatement(std::string_view piece) {
  const std::string_view first = tsql::plainFirstWord(piece);
  if (first.empty()) return true;
  for (const char *w :
       {"checkpoint", "grant", "revoke", "begin", "commit", "rollback", "save", "set", "create"})
    if (eq(first, w)) return true;
  return false;
}

} // namespace

void joinTransaction(CS_CONNECTION *con) {
  if (con->tranCount > 0) dbc::clientTransaction(con->db().handle(), true);
}

dbc::Error holdLocks(CS_CONNECTION *con, std::string_view text) {
  if (con->tranCount == 0) return {};
  if (con->isolation < 3) {
    // (A quick look first: nearly every statement lacks the word.)
    if (!rw::holds(text, "holdlock")) return {};
    std::vector<dbc::Token> toks;
    std::vector<std::string_view> w = words(text, toks);
    if (std::none_of(w.begin(), w.end(), [](std::string_view x) { return eq(x, "holdlock"); }))
      return {};
  }
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = dbc::beginWrite(con->db().handle());
  con->internal = saved;
  return e;
}

void endTransaction(CS_CONNECTION *con, bool commit) {
  bool saved = con->internal;
  con->internal = true;
  for (auto &[name, b] : con->bases) {
    if (b->db.inTransaction()) b->db.exec(commit ? "COMMIT" : "ROLLBACK");
    dbc::clientTransaction(b->db.handle(), false);
  }
  con->internal = saved;
  con->tranCount = 0;
}

bool layerStatement(CS_CONNECTION *con, std::string_view piece, CS_INT &result) {
  if (!mayBeLayerStatement(piece)) return false;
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
    con->tranCount++;
    joinTransaction(con);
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

namespace {

// A statement's significant tokens (the blanks and comments between them
// stay in its text), read by index: past the last, a token is no dot, name
// or word.
struct StatementTokens {
  explicit StatementTokens(std::string_view sql)
      : piece(sql), all(dbc::tokenize(sql, tsql::tokenOptions())) {
    for (const dbc::Token &x : all)
      if (x.kind != dbc::Token::Blank && x.kind != dbc::Token::Comment) t.push_back(&x);
  }
  StatementTokens(const StatementTokens &) = delete;
  StatementTokens &operator=(const StatementTokens &) = delete;

  size_t size() const { return t.size(); }
  std::string_view text(size_t i) const { return t[i]->text(piece); }
  bool isDot(size_t i) const {
    return i < t.size() && t[i]->kind == dbc::Token::Punct && text(i) == ".";
  }
  bool isIdent(size_t i) const {
    return i < t.size() && (t[i]->kind == dbc::Token::Word || t[i]->kind == dbc::Token::Name);
  }
  bool isWord(size_t i, const char *w) const {
    return i < t.size() && t[i]->kind == dbc::Token::Word && eq(text(i), w);
  }

  std::string_view piece;
  std::vector<dbc::Token> all;
  std::vector<const dbc::Token *> t; // into all
};

// What becomes of each significant token: dropped, or replaced by a text
// (empty: it stays).
struct TokenEdits {
  explicit TokenEdits(size_t n) : drop(n, false), replace(n) {}
  std::vector<bool> drop;
  std::vector<std::string> replace;
};

// What the statement is, for the places its names stand in: its first
// word (lower case), and whether it is a CREATE INDEX.
struct StatementShape {
  std::string first;
  bool createIndex = false;
};

StatementShape shapeOf(const StatementTokens &s) {
  StatementShape shape;
  shape.first = s.size() == 0 ? "" : AsciiLower(s.text(0));
  for (size_t k = 1; k < s.size() && k < 5 && shape.first == "create"; k++)
    shape.createIndex = shape.createIndex || s.isWord(k, "index");
  return shape;
}

// The parenthesis depth at token i, and the depths at which a FROM list is
// open there.
struct FromLists {
  std::vector<int> fromAt;
  int depth = 0;
};

// The place of the name at token i, from the token before it.
Place placeOf(const StatementTokens &s, size_t i, const StatementShape &shape,
              const FromLists &from) {
  if (i == 0) return Place::Other;
  if (s.isWord(i - 1, "from") || s.isWord(i - 1, "join") || s.isWord(i - 1, "update") ||
      s.isWord(i - 1, "delete"))
    return Place::Alias;
  if (s.isWord(i - 1, "into")) return shape.first == "select" ? Place::New : Place::Plain;
  if (s.isWord(i - 1, "table") || s.isWord(i - 1, "view"))
    return shape.first == "create" ? Place::New : Place::Plain;
  if (s.isWord(i - 1, "references") || (shape.createIndex && s.isWord(i - 1, "on")))
    return Place::Plain;
  if (shape.first == "alter" && s.isWord(i - 1, "to") && i > 1 && s.isWord(i - 2, "rename"))
    return Place::New;
  if (s.text(i - 1) == "," && s.t[i - 1]->kind == dbc::Token::Punct && !from.fromAt.empty() &&
      from.fromAt.back() == from.depth)
    return Place::Alias;
  return Place::Other;
}

// Follows the parentheses and the FROM lists past token i.
void followFromLists(const StatementTokens &s, size_t i, FromLists &from) {
  std::string_view x = s.text(i);
  if (s.t[i]->kind == dbc::Token::Punct && x == "(") {
    from.depth++;
  } else if (s.t[i]->kind == dbc::Token::Punct && x == ")") {
    from.depth--;
    while (!from.fromAt.empty() && from.fromAt.back() > from.depth) from.fromAt.pop_back();
  } else if (s.isWord(i, "from")) {
    if (from.fromAt.empty() || from.fromAt.back() != from.depth) from.fromAt.push_back(from.depth);
  } else if (s.t[i]->kind == dbc::Token::Word && endsFrom(x) && !from.fromAt.empty() &&
             from.fromAt.back() == from.depth) {
    from.fromAt.pop_back();
  }
}

// The session's @@ value the variable name names (without its @@), as a
// literal; empty for another name.
std::string sessionValue(CS_CONNECTION *con, std::string_view name) {
  if (eq(name, "rowcount")) return std::to_string(con->lastRowCount);
  if (eq(name, "error")) return std::to_string(con->lastError);
  if (eq(name, "trancount")) return std::to_string(con->tranCount);
  if (eq(name, "isolation")) return std::to_string(con->isolation);
  if (eq(name, "identity")) return std::to_string(con->lastIdentity);
  if (eq(name, "version")) return dbc::quoteLiteral(ServerVersion);
  return {};
}

// A double-quoted string x: where a new object's name stands (newName), it
// is that name, held as any new name is (SQLite would take it as the name
// itself); elsewhere it is a string, never a column.
std::string doubleQuoted(std::string_view x, bool newName, Owners &owners) {
  std::string text;
  for (size_t k = 1; k + 1 < x.size(); k++) {
    if (x[k] == '"' && x[k + 1] == '"' && k + 2 < x.size()) k++;
    text += x[k];
  }
  return dbc::quoteLiteral(newName ? owners.fresh(text) : text);
}

// A resolved name: the stored name in brackets, with the client's name as
// alias where a table may take one and the client gave none (the token
// after the name is next).
std::string storedText(const StatementTokens &s, const std::string &stored, Place place,
                       std::string_view name, size_t next) {
  std::string out = "[" + stored + "]";
  if (place == Place::Alias &&
      !(s.isWord(next, "as") ||
        (s.isIdent(next) && !(s.t[next]->kind == dbc::Token::Word && clauseWord(s.text(next))))))
    out += " AS " + std::string(name);
  return out;
}

// The index name at token i of CREATE INDEX i ON t, where a second owner's
// table keeps its indexes under "owner.t.i", or the table name at token i
// of DROP INDEX t.i, which names the index of t: true when token i is one.
bool indexName(const StatementTokens &s, size_t i, const StatementShape &shape, Owners &owners,
               TokenEdits &e) {
  std::string_view x = s.text(i);
  std::string stored;
  if (shape.createIndex && i > 0 && s.isWord(i - 1, "index") && !s.isDot(i + 1) &&
      s.isWord(i + 1, "on") && s.isIdent(i + 2)) {
    bool found = s.isDot(i + 3) && s.isIdent(i + 4) && !s.isDot(i + 5)
                     ? owners.existing(bare(s.text(i + 2)), bare(s.text(i + 4)), stored)
                     : !s.isDot(i + 3) && owners.existing("", bare(s.text(i + 2)), stored);
    if (found && stored.find('.') != std::string::npos)
      e.replace[i] = "[" + stored + "." + std::string(bare(x)) + "]";
    return true;
  }
  if (shape.first == "drop" && i > 0 && s.isWord(i - 1, "index") && s.isDot(i + 1) &&
      s.isIdent(i + 2)) {
    bool three = s.isDot(i + 3) && s.isIdent(i + 4) && !s.isDot(i + 5);
    bool found = three ? owners.existing(bare(x), bare(s.text(i + 2)), stored)
                       : !s.isDot(i + 3) && owners.existing("", bare(x), stored);
    if (found) {
      size_t index = three ? i + 4 : i + 2;
      for (size_t k = i; k < index; k++) e.drop[k] = true;
      if (stored.find('.') != std::string::npos)
        e.replace[index] = "[" + stored + "." + std::string(bare(s.text(index))) + "]";
    }
    return true;
  }
  return false;
}

// The table or view name that begins at token i (t, owner.t, db..t,
// db.owner.t, or owner.t.column) as its owner's name space holds it.
void resolveName(CS_CONNECTION *con, const StatementTokens &s, size_t i, Place place,
                 Owners &owners, TokenEdits &e) {
  std::string_view x = s.text(i);
  bool currentDb = strcasecmp(std::string(bare(x)).c_str(), con->current.c_str()) == 0;
  std::string stored;
  // db..t and db.owner.t name t of database db, resolved there as an
  // unqualified or owner.t name.
  if (s.isDot(i + 1) && s.isDot(i + 2) && s.isIdent(i + 3)) {
    e.drop[i + 2] = true;
    if (place != Place::Other && !s.isDot(i + 4)) {
      Owners there(con, currentDb ? std::string_view() : bare(x));
      std::string_view name = bare(s.text(i + 3));
      if (place == Place::New) {
        stored = there.fresh(name);
        if (stored != name) e.replace[i + 3] = "[" + stored + "]";
      } else if (there.anyStored() && there.existing("", name, stored) && stored != name) {
        e.replace[i + 3] = storedText(s, stored, place, s.text(i + 3), i + 4);
      }
    }
  } else if (s.isDot(i + 1) && s.isIdent(i + 2) && s.isDot(i + 3) && s.isIdent(i + 4) &&
             !s.isDot(i + 5)) {
    // Whether x names a database is read from the server's files, which
    // no stamp of a kept translation covers.
    con->translationReads.unkept = true;
    if (dbc::databaseExists(con->dir, x)) {
      e.drop[i + 2] = e.drop[i + 3] = true;
      if (place != Place::Other) {
        Owners there(con, currentDb ? std::string_view() : bare(x));
        std::string_view owner = bare(s.text(i + 2)), name = bare(s.text(i + 4));
        if (place == Place::New) {
          stored = there.isSessionUser(owner) ? there.fresh(name) : std::string(name);
          if (stored != name) e.replace[i + 4] = "[" + stored + "]";
        } else if (there.existing(owner, name, stored) && stored != name) {
          e.replace[i + 4] = storedText(s, stored, place, s.text(i + 4), i + 5);
        }
      }
    } else if (owners.existing(bare(x), bare(s.text(i + 2)), stored)) {
      // owner.t.column: the column of t, which its name (or alias) gives.
      e.drop[i] = e.drop[i + 1] = true;
    }
  } else if (s.isDot(i + 1) && s.isIdent(i + 2) && !s.isDot(i + 3)) {
    // owner.t names t of that owner (a system table of any owner); dbo.t
    // the database owner's t.
    std::string_view name = bare(s.text(i + 2));
    if (place == Place::New) {
      if (owners.isSessionUser(bare(x))) {
        e.drop[i] = e.drop[i + 1] = true;
        stored = owners.fresh(name);
        if (stored != name) e.replace[i + 2] = "[" + stored + "]";
      } else if (eq(x, "dbo")) {
        e.drop[i] = e.drop[i + 1] = true;
      }
    } else if (owners.existing(bare(x), name, stored)) {
      e.drop[i] = e.drop[i + 1] = true;
      if (stored != name) e.replace[i + 2] = storedText(s, stored, place, s.text(i + 2), i + 3);
    } else if (eq(x, "dbo")) {
      e.drop[i] = e.drop[i + 1] = true;
    }
  } else if (!s.isDot(i + 1) && place == Place::New) {
    stored = owners.fresh(bare(x));
    if (stored != bare(x)) e.replace[i] = "[" + stored + "]";
  } else if (!s.isDot(i + 1) && place != Place::Other && owners.anyStored() &&
             owners.existing("", bare(x), stored) && stored != bare(x)) {
    e.replace[i] = storedText(s, stored, place, x, i + 1);
  }
}

// The statement's text with the edits made.
std::string edited(const StatementTokens &s, const TokenEdits &e) {
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (!e.drop[i] && e.replace[i].empty()) continue;
    out.append(s.piece.substr(at, s.t[i]->pos - at));
    if (!e.drop[i]) out += e.replace[i];
    at = s.t[i]->pos + s.t[i]->len;
  }
  out.append(s.piece.substr(at));
  return out;
}

} // namespace

std::string withSessionValues(CS_CONNECTION *con, std::string_view piece) {
  joinTransaction(con);
  KeptTranslation kept(con, piece);
  if (const std::string *out = kept.found()) return *out;
  const StatementTokens s(piece);
  const StatementShape shape = shapeOf(s);
  TokenEdits e(s.size());
  Owners owners(con);
  FromLists from;
  for (size_t i = 0; i < s.size(); i++) {
    const bool afterDot = i > 0 && s.isDot(i - 1);
    const std::string_view x = s.text(i);
    const Place place = placeOf(s, i, shape, from);
    followFromLists(s, i, from);
    if (s.t[i]->kind == dbc::Token::Variable && x.size() > 2 && x[1] == '@') {
      e.replace[i] = sessionValue(con, x.substr(2));
    } else if (s.t[i]->kind == dbc::Token::String && x.size() >= 2 && x[0] == '"') {
      e.replace[i] = doubleQuoted(x, place == Place::New && !afterDot && !s.isDot(i + 1), owners);
    } else if (!s.isIdent(i) || afterDot || (x.size() > 1 && x[0] == '#')) {
      // Not a name, a name's later part, or a session's temporary table.
    } else if (s.t[i]->kind == dbc::Token::Word && eq(x, "isnull") && i + 1 < s.size() &&
               s.text(i + 1) == "(") {
      e.replace[i] = "ifnull";
    } else if (!indexName(s, i, shape, owners, e)) {
      resolveName(con, s, i, place, owners, e);
    }
  }
  std::string out = rewriteTsql(con, edited(s, e));
  kept.keep(out);
  return out;
}

} // namespace ct
