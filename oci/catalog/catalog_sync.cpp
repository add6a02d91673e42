// The SYS tables kept in step with the SQLite schema: objects, columns,
// indexes and constraints are derived from sqlite_master, the table
// pragmas and the stored CREATE TABLE texts after every DDL. Object and
// constraint numbers are kept for objects that survive a change and are
// never reused.
#include "catalog_int.h"
#include "oradict_int.h"
#include "oraerror.h"

#include "dbschema.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

using namespace oradict;

namespace {

// Constraint as written in a stored CREATE TABLE text.
struct ConsDef {
  char kind = 0; // 'P', 'U', 'R', 'C'
  std::string name;
  std::vector<std::string> cols;
  std::string rtable; // stored OWNER.NAME of a referenced table
  std::vector<std::string> rcols;
  bool cascade = false;
};

std::vector<std::string> NameList(const Seq &g) {
  std::vector<std::string> r;
  for (const Node &n : g)
    if (IsIdent(n)) r.push_back(AsciiUpper(IdentName(n)));
  return r;
}

std::string BareName(const Node &n) {
  if (n.tok.kind == TokKind::QIdent) return n.tok.text.substr(1, n.tok.text.size() - 2);
  return n.tok.text;
}

// Reads the constraints of a CREATE TABLE text (in the order written,
// which is the order of SQLite's automatic indexes).
std::vector<ConsDef> ParseConstraints(const std::string &sql) {
  std::vector<ConsDef> out;
  Seq s;
  if (Lex(sql, &s)) return out;
  const Node *defs = nullptr;
  for (const Node &n : s)
    if (n.group) {
      defs = &n;
      break;
    }
  if (!defs) return out;
  std::vector<Seq> items(1);
  for (const Node &n : defs->kids) {
    if (IsOp(n, ","))
      items.emplace_back();
    else
      items.back().push_back(n);
  }
  for (const Seq &d : items) {
    if (d.empty()) continue;
    bool table_level = IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
                       IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") || IsWord(d[0], "CHECK");
    std::string column = table_level ? "" : AsciiUpper(BareName(d[0]));
    std::string name;
    for (size_t i = table_level ? 0 : 1; i < d.size(); ++i) {
      ConsDef c;
      if (IsWord(d[i], "CONSTRAINT") && i + 1 < d.size()) {
        name = AsciiUpper(BareName(d[i + 1]));
        ++i;
        continue;
      }
      size_t next = i + 1;
      if (IsWord(d[i], "PRIMARY") || IsWord(d[i], "UNIQUE")) {
        c.kind = IsWord(d[i], "PRIMARY") ? 'P' : 'U';
        if (c.kind == 'P' && next < d.size() && IsWord(d[next], "KEY")) ++next;
        if (next < d.size() && d[next].group)
          c.cols = NameList(d[next].kids), ++next;
        else
          c.cols = {column};
      } else if (IsWord(d[i], "FOREIGN") || IsWord(d[i], "REFERENCES")) {
        c.kind = 'R';
        if (IsWord(d[i], "FOREIGN")) {
          if (next < d.size() && IsWord(d[next], "KEY")) ++next;
          if (next < d.size() && d[next].group) c.cols = NameList(d[next].kids), ++next;
          if (next < d.size() && IsWord(d[next], "REFERENCES")) ++next;
        } else {
          c.cols = {column};
        }
        if (next < d.size() && IsIdent(d[next])) c.rtable = BareName(d[next]), ++next;
        if (next < d.size() && d[next].group) c.rcols = NameList(d[next].kids), ++next;
        if (next + 2 < d.size() + 0 && IsWord(d[next], "ON") && IsWord(d[next + 1], "DELETE") &&
            IsWord(d[next + 2], "CASCADE"))
          c.cascade = true, next += 3;
      } else if (IsWord(d[i], "CHECK")) {
        c.kind = 'C';
        if (next < d.size() && d[next].group) ++next;
        if (!column.empty()) c.cols = {column};
      } else {
        continue;
      }
      c.name = name;
      name.clear();
      out.push_back(c);
      i = next - 1;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Synchronisation with the SQLite schema

// Owner and name of a stored OWNER.NAME (owner names hold no '.').
std::pair<std::string, std::string> SplitStored(const std::string &stored) {
  size_t d = stored.find('.');
  if (d == std::string::npos) return {"", DecodeName(stored)};
  return {DecodeName(stored.substr(0, d)), DecodeName(stored.substr(d + 1))};
}

// A table or view of the schema as the upkeep reads it.
struct Table {
  std::string stored, owner, name, sql;
  long long owner_no = 0;
  bool view = false;
  std::vector<dbc::SchemaColumn> cols;
  std::vector<ConsDef> cons; // tables only
};

// A unique key, for resolving the key a foreign key references.
struct KeyRef {
  long long con;
  std::vector<std::string> cols;
  char kind; // 'P' or 'U'
};

// A foreign key, written once every table's keys are known.
struct PendingKey {
  long long con, obj;
  ConsDef def;
};

// What one pass of the upkeep knows and writes.
struct Sync {
  explicit Sync(sqlite3 *handle) : db(handle) {}
  sqlite3 *db;
  std::map<std::string, long long> users;  // name -> user#
  std::map<std::string, long long> objnum; // "owner|type|name" -> obj#, kept across passes
  // Constraint numbers by "owner|name"; unnamed ones by "sig|table|kind|cols".
  std::map<std::string, long long> connum;
  std::vector<Table> tables;
  std::set<long long> alive;                  // obj# of objects that exist
  std::map<std::string, long long> table_obj; // stored name (upper) -> obj#
  std::map<long long, std::vector<KeyRef>> keys;
  std::vector<PendingKey> fks;
  // The rows written, one statement each.
  dbc::Statement col, ind, icol, con, cdef, ccol, tab, tabcols, viewtext;
};

std::string ObjectKey(long long owner, long long type, const std::string &name) {
  return std::to_string(owner) + "|" + std::to_string(type) + "|" + name;
}

// Users, the numbers objects and constraints have now, and the tables and
// views of the schema with their columns and constraints.
void LoadSchema(Sync &s) {
  sqlite3 *db = s.db;
  {
    dbc::Statement q(db, "SELECT name, \"user#\" FROM \"SYS.USER$\"");
    while (q.next()) s.users[ColumnText(q, 0)] = q.integer(1);
  }
  {
    dbc::Statement q(
        db, "SELECT \"owner#\", type, name, \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (1, 2, 4)");
    while (q.next())
      s.objnum[ObjectKey(q.integer(0), q.integer(1), ColumnText(q, 2))] = q.integer(3);
  }
  {
    dbc::Statement q(db, "SELECT c.\"owner#\", c.name, c.\"con#\" FROM \"SYS.CON$\" c");
    while (q.next()) s.connum[std::to_string(q.integer(0)) + "|" + ColumnText(q, 1)] = q.integer(2);
  }
  {
    dbc::Statement q(db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','view') "
                         "AND name LIKE '%.%' ORDER BY rowid");
    while (q.next()) {
      Table t;
      t.view = ColumnText(q, 0) == "view";
      t.stored = ColumnText(q, 1);
      t.sql = ColumnText(q, 2);
      auto on = SplitStored(t.stored);
      t.owner = on.first;
      t.name = on.second;
      auto u = s.users.find(t.owner);
      if (u == s.users.end()) continue;
      t.owner_no = u->second;
      s.tables.push_back(t);
    }
  }
  for (Table &t : s.tables) {
    dbc::readColumns(db, "", t.stored, t.cols);
    if (!t.view) {
      t.cons = ParseConstraints(t.sql);
      continue;
    }
    // SQLite keeps no type for a computed view column; the dictionary does.
    dbc::Statement q(db, "SELECT \"col#\", decl FROM \"SYS.VIEWCOL$\" WHERE view = ?1");
    q.bindAll(t.stored);
    while (q.next()) {
      size_t k = static_cast<size_t>(q.integer(0));
      if (k >= 1 && k <= t.cols.size() && t.cols[k - 1].type.empty())
        t.cols[k - 1].type = ColumnText(q, 1);
    }
  }
}

// The obj# of an object, a new one (with its obj$ row) when it has none.
long long ObjectNumber(Sync &s, long long owner, int type, const std::string &name) {
  std::string k = ObjectKey(owner, type, name);
  auto it = s.objnum.find(k);
  if (it != s.objnum.end()) return it->second;
  long long n = NextId(s.db, "OBJ#");
  s.objnum[k] = n;
  dbc::Statement ins(s.db,
                     "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, ctime, "
                     "mtime, status) VALUES (?1, ?2, ?3, 1, ?4, datetime('now','localtime'), "
                     "datetime('now','localtime'), 1)");
  ins.bindAll(n, owner, name, type);
  ins.run();
  return n;
}

// col$ rows of t; colno receives each column's number by upper-case name.
int WriteColumns(Sync &s, const Table &t, long long obj, std::map<std::string, int> &colno) {
  std::set<std::string> pkcols;
  for (const ConsDef &c : t.cons)
    if (c.kind == 'P') pkcols.insert(c.cols.begin(), c.cols.end());
  for (size_t k = 0; k < t.cols.size(); ++k) {
    const dbc::SchemaColumn &ci = t.cols[k];
    colno[AsciiUpper(ci.name)] = static_cast<int>(k + 1);
    OraColumnDesc d = OraTypeFromDecl(ci.type);
    std::optional<int> precision, scale;
    if (d.hasPrecision) precision = d.precision;
    if (d.hasScale) scale = d.scale;
    bool notnull = ci.notNull || ci.pk || pkcols.count(AsciiUpper(ci.name));
    s.col.bindAll(obj, k + 1, ci.name, d.type, d.size, precision, scale, notnull);
    if (s.col.run() != SQLITE_OK) return ora::ErrRecursive;
  }
  return 0;
}

// The number of constraint c of t: kept from the last pass by its name, or
// (unnamed) by its table, kind and columns; unnamed ones are named SYS_Cnnnnn.
long long ConstraintNumber(Sync &s, const Table &t, long long obj, const ConsDef &c,
                           std::string &cname) {
  cname = c.name;
  std::string sig = std::to_string(obj) + "|" + c.kind + "|";
  for (const std::string &x : c.cols) sig += x + ",";
  long long cno;
  if (!cname.empty()) {
    auto it = s.connum.find(std::to_string(t.owner_no) + "|" + cname);
    cno = it != s.connum.end() ? it->second : NextId(s.db, "CON#");
  } else {
    auto it = s.connum.find("sig|" + sig);
    cno = it != s.connum.end() ? it->second : NextId(s.db, "CON#");
    char b[32];
    std::snprintf(b, sizeof b, "SYS_C%05lld", cno);
    cname = b;
  }
  s.connum[std::to_string(t.owner_no) + "|" + cname] = cno;
  s.connum["sig|" + sig] = cno;
  return cno;
}

// con$, cdef$ and ccol$ rows of t's constraints, and the index row of each
// key, which carries the constraint's name. Foreign keys wait in s.fks.
void WriteConstraints(Sync &s, const Table &t, long long obj,
                      const std::map<std::string, int> &colno) {
  for (const ConsDef &c : t.cons) {
    assert(c.kind == 'P' || c.kind == 'U' || c.kind == 'R' || c.kind == 'C');
    std::string cname;
    long long cno = ConstraintNumber(s, t, obj, c, cname);
    s.con.bindAll(t.owner_no, cname, cno);
    s.con.run();
    int type = c.kind == 'P' ? 2 : c.kind == 'U' ? 3 : c.kind == 'R' ? 4 : 1;
    if (c.kind == 'R') {
      s.fks.push_back({cno, obj, c});
    } else {
      s.cdef.bindAll(cno, obj, c.cols.size(), type, nullptr, nullptr, nullptr);
      s.cdef.run();
    }
    for (size_t k = 0; k < c.cols.size(); ++k) {
      auto it = colno.find(c.cols[k]);
      if (it == colno.end()) continue;
      s.ccol.bindAll(cno, obj, it->second, k + 1);
      s.ccol.run();
    }
    if (c.kind != 'P' && c.kind != 'U') continue;
    s.keys[obj].push_back({cno, c.cols, c.kind});
    long long ino = ObjectNumber(s, t.owner_no, ORA_OBJ_INDEX, cname);
    s.alive.insert(ino);
    s.ind.bindAll(ino, obj, c.cols.size(), 1);
    s.ind.run();
    for (size_t k = 0; k < c.cols.size(); ++k) {
      auto it = colno.find(c.cols[k]);
      if (it == colno.end()) continue;
      s.icol.bindAll(ino, obj, it->second, k + 1);
      s.icol.run();
    }
  }
}

// ind$ and icol$ rows of the indexes CREATE INDEX made on t (the
// layer's own indexes, named OWNER.NAME).
void WriteIndexes(Sync &s, const Table &t, long long obj) {
  std::vector<dbc::SchemaIndex> indexes;
  dbc::readIndexes(s.db, "", t.stored, indexes);
  for (const dbc::SchemaIndex &x : indexes) {
    if (x.origin != "c" || x.name.find('.') == std::string::npos) continue;
    auto on = SplitStored(x.name);
    auto u = s.users.find(on.first);
    if (u == s.users.end()) continue;
    long long ino = ObjectNumber(s, u->second, ORA_OBJ_INDEX, on.second);
    s.alive.insert(ino);
    long long ncols = 0;
    for (size_t k = 0; k < x.parts.size(); ++k) {
      if (x.parts[k].cid < 0) continue; // an expression, no column
      ++ncols;
      s.icol.bindAll(ino, obj, x.parts[k].cid + 1, k + 1);
      s.icol.run();
    }
    s.ind.bindAll(ino, obj, ncols, x.unique);
    s.ind.run();
  }
}

// Foreign keys: the referenced table and its key (the primary key unless
// columns name a unique key).
void WriteForeignKeys(Sync &s) {
  for (const PendingKey &p : s.fks) {
    auto it = s.table_obj.find(AsciiUpper(p.def.rtable));
    long long robj = it != s.table_obj.end() ? it->second : 0;
    long long rcon = 0;
    for (const KeyRef &k : s.keys[robj]) {
      if (p.def.rcols.empty() ? k.kind == 'P' : k.cols == p.def.rcols) {
        rcon = k.con;
        break;
      }
    }
    // No referenced table, key or cascade: NULL.
    auto known = [](long long v) { return v ? std::optional<long long>(v) : std::nullopt; };
    s.cdef.bindAll(p.con, p.obj, p.def.cols.size(), 4, known(robj), known(rcon),
                   known(p.def.cascade ? 1 : 0));
    s.cdef.run();
  }
}

// Objects that no longer exist, and the rows that hang on them.
int DropVanished(Sync &s) {
  std::vector<long long> gone;
  {
    dbc::Statement q(s.db, "SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (1, 2, 4)");
    while (q.next())
      if (!s.alive.count(q.integer(0))) gone.push_back(q.integer(0));
  }
  dbc::Statement del(s.db, "DELETE FROM \"SYS.OBJ$\" WHERE \"obj#\" = ?1");
  for (long long g : gone) {
    del.bindAll(g);
    del.run();
  }
  static const char *orphans[] = {
      "DELETE FROM \"SYS.TAB$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.COL$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.VIEW$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      ("DELETE FROM \"SYS.VIEWCOL$\" WHERE view NOT IN "
       "(SELECT name FROM sqlite_master WHERE type = 'view')"),
  };
  for (const char *sql : orphans)
    if (!dbc::exec(s.db, sql).ok()) return ora::ErrRecursive;
  return 0;
}

} // namespace

namespace oradict {

int CatalogSync(sqlite3 *db) {
  Sync s(db);
  LoadSchema(s);
  for (const Table &t : s.tables) {
    long long n = ObjectNumber(s, t.owner_no, t.view ? ORA_OBJ_VIEW : ORA_OBJ_TABLE, t.name);
    s.alive.insert(n);
    s.table_obj[AsciiUpper(t.stored)] = n;
  }
  // The derived rows are written anew.
  static const char *clear[] = {("DELETE FROM \"SYS.COL$\" WHERE \"obj#\" IN "
                                 "(SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (2, 4))"),
                                "DELETE FROM \"SYS.IND$\"",
                                "DELETE FROM \"SYS.ICOL$\"",
                                "DELETE FROM \"SYS.CDEF$\"",
                                "DELETE FROM \"SYS.CCOL$\"",
                                "DELETE FROM \"SYS.CON$\""};
  for (const char *sql : clear)
    if (!dbc::exec(db, sql).ok()) return ora::ErrRecursive;
  s.col.prepare(db, "INSERT INTO \"SYS.COL$\" VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  s.ind.prepare(db, "INSERT INTO \"SYS.IND$\" VALUES (?1, ?2, ?3, ?4)");
  s.icol.prepare(db, "INSERT INTO \"SYS.ICOL$\" VALUES (?1, ?2, ?3, ?4)");
  s.con.prepare(db, "INSERT INTO \"SYS.CON$\" VALUES (?1, ?2, ?3)");
  s.cdef.prepare(db, "INSERT INTO \"SYS.CDEF$\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)");
  s.ccol.prepare(db, "INSERT INTO \"SYS.CCOL$\" VALUES (?1, ?2, ?3, ?4)");
  s.tab.prepare(db, "INSERT INTO \"SYS.TAB$\"(\"obj#\", cols) SELECT ?1, ?2 WHERE NOT EXISTS "
                    "(SELECT 1 FROM \"SYS.TAB$\" WHERE \"obj#\" = ?1)");
  s.tabcols.prepare(db, "UPDATE \"SYS.TAB$\" SET cols = ?2 WHERE \"obj#\" = ?1");
  // A view made before its text was kept shows the query SQLite keeps.
  s.viewtext.prepare(db, "INSERT INTO \"SYS.VIEW$\" SELECT ?1, length(?2), ?2 WHERE NOT EXISTS "
                         "(SELECT 1 FROM \"SYS.VIEW$\" WHERE \"obj#\" = ?1)");
  for (const dbc::Statement *st :
       {&s.col, &s.ind, &s.icol, &s.con, &s.cdef, &s.ccol, &s.tab, &s.viewtext})
    if (!st->isPrepared()) return ora::ErrRecursive;
  for (const Table &t : s.tables) {
    long long obj = s.table_obj[AsciiUpper(t.stored)];
    std::map<std::string, int> colno;
    if (int rc = WriteColumns(s, t, obj, colno)) return rc;
    if (t.view) {
      size_t as = t.sql.find(" AS ");
      s.viewtext.bindAll(obj, as == std::string::npos ? t.sql : t.sql.substr(as + 4));
      s.viewtext.run();
      continue;
    }
    s.tab.bindAll(obj, t.cols.size());
    s.tab.run();
    s.tabcols.bindAll(obj, t.cols.size());
    s.tabcols.run();
    WriteConstraints(s, t, obj, colno);
    WriteIndexes(s, t, obj);
  }
  WriteForeignKeys(s);
  return DropVanished(s);
}

} // namespace oradict

int OraDictSync(sqlite3 *db) {
  dbc::Savepoint sp(db);
  if (!sp.ok()) return ora::ErrRecursive;
  int rc = CatalogSync(db);
  if (rc == 0) sp.keep();
  return rc;
}
