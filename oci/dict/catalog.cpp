// The SYS dictionary: base tables the Oracle catalog statements read, kept
// in step with the SQLite schema, Oracle users, and the dictionary commands
// (users, synonyms, comments, database links) SQLite has no statement for.
//
// Objects SQLite knows (tables, views, indexes, constraints) are derived
// from sqlite_master, the table pragmas and the stored CREATE TABLE texts;
// what SQLite lacks (users, synonyms, comments, links, procedures) lives
// only in the SYS tables.  Object and constraint numbers are kept for
// objects that survive a change and are never reused.
#include "coltype.h"
#include "oradict_int.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

using namespace oradict;

namespace {

// Statements run in order on a fresh database. Each table name is one quoted SQLite identifier
// such as SYS.OBJ$, in the same OWNER.NAME form as user objects. OraDictOpen's upgrade path takes
// each table's name from between the first two double quotes of its CREATE TABLE text, and it
// skips the INSERT lines. The IDGEN$ counters are raised before they are read, so the first object
// and constraint get number 1 and the first created user gets 5, after SYS (0) and PUBLIC (1).
const char *kSchema[] = {
    "CREATE TABLE \"SYS.USER$\"(\"user#\" NUMBER NOT NULL, name VARCHAR2(30) NOT NULL, "
    "password VARCHAR2(128), ctime DATE)",
    "CREATE TABLE \"SYS.OBJ$\"(\"obj#\" NUMBER NOT NULL, \"owner#\" NUMBER NOT NULL, "
    "name VARCHAR2(30) NOT NULL, namespace NUMBER, type NUMBER NOT NULL, ctime DATE, mtime DATE, "
    "status NUMBER, linkname VARCHAR2(128))",
    "CREATE TABLE \"SYS.COL$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER NOT NULL, "
    "\"segcol#\" NUMBER, name VARCHAR2(30) NOT NULL, \"type#\" NUMBER NOT NULL, length NUMBER, "
    "precision NUMBER, scale NUMBER, \"null$\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.COM$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER, \"comment$\" VARCHAR2(2000))",
    "CREATE TABLE \"SYS.LINK$\"(\"owner#\" NUMBER NOT NULL, name VARCHAR2(128) NOT NULL, "
    "ctime DATE, host VARCHAR2(2000), userid VARCHAR2(30), password VARCHAR2(30))",
    "CREATE TABLE \"SYS.SYN$\"(\"obj#\" NUMBER NOT NULL, node VARCHAR2(128), owner VARCHAR2(30), "
    "name VARCHAR2(30) NOT NULL)",
    "CREATE TABLE \"SYS.PROCEDURE$\"(\"obj#\" NUMBER NOT NULL, audit VARCHAR2(38), "
    "storagesize NUMBER, options NUMBER)",
    "CREATE TABLE \"SYS.ARGUMENT$\"(\"obj#\" NUMBER NOT NULL, \"procedure$\" VARCHAR2(30), "
    "\"overload#\" NUMBER NOT NULL, position NUMBER NOT NULL, \"sequence#\" NUMBER NOT NULL, "
    "\"level#\" NUMBER NOT NULL, argument VARCHAR2(30), type NUMBER NOT NULL, \"default#\" NUMBER, "
    "in_out NUMBER, length NUMBER, precision NUMBER, scale NUMBER, radix NUMBER, deflength NUMBER)",
    "CREATE TABLE \"SYS.IND$\"(\"obj#\" NUMBER NOT NULL, \"bo#\" NUMBER NOT NULL, cols NUMBER NOT NULL, "
    "\"unique$\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.ICOL$\"(\"obj#\" NUMBER NOT NULL, \"bo#\" NUMBER NOT NULL, "
    "\"col#\" NUMBER NOT NULL, \"pos#\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.CON$\"(\"owner#\" NUMBER NOT NULL, name VARCHAR2(30) NOT NULL, "
    "\"con#\" NUMBER NOT NULL)",
    "CREATE TABLE \"SYS.CDEF$\"(\"con#\" NUMBER NOT NULL, \"obj#\" NUMBER NOT NULL, cols NUMBER, "
    "type NUMBER NOT NULL, \"robj#\" NUMBER, \"rcon#\" NUMBER, refact NUMBER, enabled NUMBER)",
    "CREATE TABLE \"SYS.CCOL$\"(\"con#\" NUMBER NOT NULL, \"obj#\" NUMBER NOT NULL, "
    "\"col#\" NUMBER NOT NULL, \"pos#\" NUMBER)",
    "CREATE TABLE \"SYS.TAB$\"(\"obj#\" NUMBER NOT NULL, \"clu#\" NUMBER, rowcnt NUMBER, cols NUMBER)",
    "CREATE TABLE \"SYS.CLU$\"(\"obj#\" NUMBER NOT NULL, hashkeys NUMBER, cols NUMBER)",
    "CREATE TABLE \"SYS.TRIGGER$\"(\"obj#\" NUMBER NOT NULL, baseobject NUMBER, type NUMBER, "
    "\"update$\" NUMBER, \"insert$\" NUMBER, \"delete$\" NUMBER)",
    "CREATE TABLE \"SYS.TRIGGERCOL$\"(\"obj#\" NUMBER NOT NULL, \"col#\" NUMBER NOT NULL, type NUMBER)",
    "CREATE TABLE \"SYS.IDGEN$\"(name VARCHAR2(30) NOT NULL, value NUMBER NOT NULL)",
    // Oracle types of computed view columns, which SQLite does not keep.
    "CREATE TABLE \"SYS.VIEWCOL$\"(view VARCHAR2(61) NOT NULL, \"col#\" NUMBER NOT NULL, "
    "decl VARCHAR2(40) NOT NULL)",
    "CREATE TABLE \"SYS.DUAL\"(dummy VARCHAR2(1))",
    "INSERT INTO \"SYS.DUAL\" VALUES ('X')",
    "INSERT INTO \"SYS.USER$\" VALUES (0, 'SYS', NULL, datetime('now','localtime'))",
    "INSERT INTO \"SYS.USER$\" VALUES (1, 'PUBLIC', NULL, datetime('now','localtime'))",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('OBJ#', 0)",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('CON#', 0)",
    "INSERT INTO \"SYS.IDGEN$\" VALUES ('USER#', 4)",
};

// RAII savepoint: released on success, rolled back otherwise.
class Savepoint {
 public:
  // If SAVEPOINT fails, ok_ stays false and the destructor does nothing. Outside a transaction,
  // SQLite's SAVEPOINT opens one and RELEASE commits it, so a command run in autocommit mode is
  // committed as one unit.
  explicit Savepoint(sqlite3 *db) : db_(db) { ok_ = Exec(db_, "SAVEPOINT oradict") == SQLITE_OK; }
  ~Savepoint() {
    if (!ok_) return;
    // Without Commit, ROLLBACK TO undoes every change since the savepoint, and RELEASE then
    // removes the savepoint itself. A rollback alone would leave the savepoint open.
    if (!done_) Exec(db_, "ROLLBACK TO oradict");
    Exec(db_, "RELEASE oradict");
  }
  bool ok() const { return ok_; }
  void Commit() { done_ = true; }

 private:
  sqlite3 *db_;
  bool ok_ = false;
  bool done_ = false;
};

// A prepared statement with RAII finalisation and text/int binding.
class Stmt {
 public:
  // A failed prepare leaves st_ null. After that, Bind, Row and Run do nothing or report failure,
  // so callers check ok() only where they need to.
  Stmt(sqlite3 *db, const std::string &sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;
  bool ok() const { return st_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary std::string argument can be
  // destroyed after Bind returns.
  Stmt &Bind(int i, const std::string &v) {
    if (st_) sqlite3_bind_text(st_, i, v.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  Stmt &Bind(int i, long long v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt &BindNull(int i) {
    if (st_) sqlite3_bind_null(st_, i);
    return *this;
  }
  // Steps once and leaves the statement positioned on the row, so Text and Int read that row. A
  // query built with Stmt is meant to be stepped with Row, not Run.
  bool Row() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
  // Resets after stepping but keeps the bindings, so the same statement can be rerun at once.
  // SQLITE_ROW counts as success, which lets Run execute a statement that returns rows.
  int Run() {
    if (!st_) return SQLITE_ERROR;
    int rc = sqlite3_step(st_);
    sqlite3_reset(st_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }
  // Clears the bindings as well as resetting, so no value from the previous row can leak into the
  // next one, for example a bound precision where the next column needs NULL.
  void Reset() {
    if (st_) sqlite3_reset(st_), sqlite3_clear_bindings(st_);
  }
  std::string Text(int c) {
    const unsigned char *p = sqlite3_column_text(st_, c);
    // A NULL column reads as an empty string, so callers cannot tell NULL from ''.
    return p ? reinterpret_cast<const char *>(p) : "";
  }
  long long Int(int c) { return sqlite3_column_int64(st_, c); }

 private:
  sqlite3_stmt *st_ = nullptr;
};

// Raises the counter first, then reads it, so each call returns the new value. With OBJ# at 0, the
// first call returns 1. A counter name with no row gives 0. The caller's savepoint keeps the raise
// and its use together.
long long NextId(sqlite3 *db, const char *which) {
  Stmt up(db, "UPDATE \"SYS.IDGEN$\" SET value = value + 1 WHERE name = ?1");
  up.Bind(1, std::string(which)).Run();
  Stmt q(db, "SELECT value FROM \"SYS.IDGEN$\" WHERE name = ?1");
  q.Bind(1, std::string(which));
  return q.Row() ? q.Int(0) : 0;
}

// Returns -1 when no user has this exact name. The match is case-sensitive, so callers pass names
// already folded.
long long UserNumber(sqlite3 *db, const std::string &name) {
  Stmt q(db, "SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = ?1");
  q.Bind(1, name);
  return q.Row() ? q.Int(0) : -1;
}

// Constraint as written in a stored CREATE TABLE text.
struct ConsDef {
  char kind = 0;  // 'P', 'U', 'R', 'C'
  std::string name;
  std::vector<std::string> cols;
  std::string rtable;  // stored OWNER.NAME of a referenced table
  std::vector<std::string> rcols;
  bool cascade = false;
};

// Keeps only the identifier nodes of a parenthesised group, so the commas drop out. Each name is
// upper-cased, which lets the lists be compared with upper-cased column names later.
std::vector<std::string> NameList(const Seq &g) {
  std::vector<std::string> r;
  for (const Node &n : g)
    if (IsIdent(n)) r.push_back(Upper(IdentName(n)));
  return r;
}

std::string BareName(const Node &n) {
  // Strips only the two surrounding quote characters and keeps the case. Callers upper-case the
  // result where they need to.
  if (n.tok.kind == TokKind::QIdent) return n.tok.text.substr(1, n.tok.text.size() - 2);
  return n.tok.text;
}

// Reads the constraints of a CREATE TABLE text (in the order written,
// which is the order of SQLite's automatic indexes).
std::vector<ConsDef> ParseConstraints(const std::string &sql) {
  std::vector<ConsDef> out;
  Seq s;
  // A text that does not lex gives no constraints, not an error.
  if (Lex(sql, &s)) return out;
  const Node *defs = nullptr;
  // The first parenthesised group of CREATE TABLE is the column and constraint list.
  for (const Node &n : s)
    if (n.group) {
      defs = &n;
      break;
    }
  if (!defs) return out;
  // Splits the list at top-level commas. A comma inside a nested group stays in that group's kids,
  // so "PRIMARY KEY (a, b)" is one item.
  std::vector<Seq> items(1);
  for (const Node &n : defs->kids) {
    if (IsOp(n, ",")) items.emplace_back();
    else items.back().push_back(n);
  }
  for (const Seq &d : items) {
    if (d.empty()) continue;
    // An item that begins with a constraint keyword is a table constraint. Any other item is a
    // column definition, whose first token is the column name that column constraints apply to.
    bool table_level = IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
                       IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") || IsWord(d[0], "CHECK");
    std::string column = table_level ? "" : Upper(BareName(d[0]));
    std::string name;
    for (size_t i = table_level ? 0 : 1; i < d.size(); ++i) {
      ConsDef c;
      // A CONSTRAINT name is held until the next constraint keyword in the same item, and is
      // cleared once used. A name with no constraint after it is dropped when the item ends.
      if (IsWord(d[i], "CONSTRAINT") && i + 1 < d.size()) {
        name = Upper(BareName(d[i + 1]));
        ++i;
        continue;
      }
      size_t next = i + 1;
      if (IsWord(d[i], "PRIMARY") || IsWord(d[i], "UNIQUE")) {
        c.kind = IsWord(d[i], "PRIMARY") ? 'P' : 'U';
        if (c.kind == 'P' && next < d.size() && IsWord(d[next], "KEY")) ++next;
        // Without a column list, the constraint applies to the item's column. For example, "id
        // INTEGER PRIMARY KEY" gives kind P with cols {ID}. For a table-level constraint with no
        // list, column is empty and cols is {""}.
        if (next < d.size() && d[next].group) c.cols = NameList(d[next].kids), ++next;
        else c.cols = {column};
      } else if (IsWord(d[i], "FOREIGN") || IsWord(d[i], "REFERENCES")) {
        c.kind = 'R';
        if (IsWord(d[i], "FOREIGN")) {
          if (next < d.size() && IsWord(d[next], "KEY")) ++next;
          if (next < d.size() && d[next].group) c.cols = NameList(d[next].kids), ++next;
          if (next < d.size() && IsWord(d[next], "REFERENCES")) ++next;
        } else {
          c.cols = {column};
        }
        // For example, "FOREIGN KEY (a) REFERENCES \"U.T\"(b) ON DELETE CASCADE" gives cols {A},
        // rtable U.T, rcols {B} and cascade set. The stored table name keeps its case and is
        // upper-cased only when it is looked up.
        if (next < d.size() && IsIdent(d[next])) c.rtable = BareName(d[next]), ++next;
        if (next < d.size() && d[next].group) c.rcols = NameList(d[next].kids), ++next;
        if (next + 2 < d.size() + 0 && IsWord(d[next], "ON") && IsWord(d[next + 1], "DELETE") &&
            IsWord(d[next + 2], "CASCADE"))
          c.cascade = true, next += 3;
      } else if (IsWord(d[i], "CHECK")) {
        c.kind = 'C';
        // The CHECK condition itself is skipped. A table-level CHECK keeps empty cols, so no CCOL$
        // rows are written for it.
        if (next < d.size() && d[next].group) ++next;
        if (!column.empty()) c.cols = {column};
      } else {
        // Tokens that are not constraint keywords, such as type names, NOT NULL and DEFAULT
        // values, are passed over one at a time.
        continue;
      }
      c.name = name;
      name.clear();
      out.push_back(c);
      // The loop's ++i then lands on the first token after the constraint.
      i = next - 1;
    }
  }
  return out;
}

struct ColInfo {
  std::string name;
  std::string decl;
  bool notnull = false;
  int pk = 0;
};

std::vector<ColInfo> TableColumns(sqlite3 *db, const std::string &stored) {
  std::vector<ColInfo> r;
  Stmt q(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
  q.Bind(1, stored);
  while (q.Row()) {
    ColInfo c;
    c.name = q.Text(0);
    c.decl = q.Text(1);
    c.notnull = q.Int(2) != 0;
    c.pk = static_cast<int>(q.Int(3));
    r.push_back(c);
  }
  return r;
}

// ---------------------------------------------------------------------------
// Synchronisation with the SQLite schema

struct Want {
  long long owner;
  std::string name;
  int type;
  long long table_obj = 0;  // for indexes: the table's key, resolved later
  std::string key() const { return std::to_string(owner) + "|" + std::to_string(type) + "|" + name; }
};

// Owner and name of a stored OWNER.NAME (owner names hold no '.').
std::pair<std::string, std::string> SplitStored(const std::string &stored) {
  // Splits at the first '.'. Because user names may not hold '.', any further dots belong to the
  // object name. A name with no dot gives an empty owner.
  size_t d = stored.find('.');
  if (d == std::string::npos) return {"", DecodeName(stored)};
  return {DecodeName(stored.substr(0, d)), DecodeName(stored.substr(d + 1))};
}

// Recomputes the dictionary rows for SQLite's tables, views and indexes from sqlite_master.
// Returns 0 or 604. It makes partial changes before any failure, so callers run it inside a
// savepoint.
int SyncInner(sqlite3 *db) {
  std::map<std::string, long long> users;
  {
    Stmt q(db, "SELECT name, \"user#\" FROM \"SYS.USER$\"");
    while (q.Row()) users[q.Text(0)] = q.Int(1);
  }
  // Existing numbers.
  std::map<std::string, long long> objnum;
  {
    // Object numbers already handed out, keyed "owner|type|name". Objects that still exist take
    // their old number back through number_of.
    Stmt q(db, "SELECT \"owner#\", type, name, \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (1, 2, 4)");
    while (q.Row())
      objnum[std::to_string(q.Int(0)) + "|" + std::to_string(q.Int(1)) + "|" + q.Text(2)] = q.Int(3);
  }
  // Constraint numbers by owner and name; unnamed ones by table, kind and columns.
  std::map<std::string, long long> connum;
  {
    // Read before CON$ is cleared below, so a named constraint keeps its number across syncs.
    Stmt q(db, "SELECT c.\"owner#\", c.name, c.\"con#\" FROM \"SYS.CON$\" c");
    while (q.Row()) connum[std::to_string(q.Int(0)) + "|" + q.Text(1)] = q.Int(2);
  }
  struct Table {
    std::string stored, owner, name, sql;
    long long owner_no;
    bool view;
    std::vector<ColInfo> cols;
    std::vector<ConsDef> cons;
  };
  std::vector<Table> tables;
  {
    Stmt q(db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','view') "
               "AND name LIKE '%.%' ORDER BY rowid");
    while (q.Row()) {
      Table t;
      t.view = q.Text(0) == "view";
      t.stored = q.Text(1);
      t.sql = q.Text(2);
      auto on = SplitStored(t.stored);
      t.owner = on.first;
      t.name = on.second;
      auto u = users.find(t.owner);
      // An object whose owner is not in USER$ is skipped. It then never reaches alive, and its
      // OBJ$ row is removed at the end.
      if (u == users.end()) continue;
      t.owner_no = u->second;
      tables.push_back(t);
    }
  }
  for (Table &t : tables) {
    t.cols = TableColumns(db, t.stored);
    if (!t.view) {
      t.cons = ParseConstraints(t.sql);
      continue;
    }
    Stmt q(db, "SELECT \"col#\", decl FROM \"SYS.VIEWCOL$\" WHERE view = ?1");
    q.Bind(1, t.stored);
    while (q.Row()) {
      size_t k = static_cast<size_t>(q.Int(0));
      // SYS.VIEWCOL$ fills in only the types SQLite left empty. Numbers outside 1..column count
      // are ignored, and a column SQLite declared keeps SQLite's type.
      if (k >= 1 && k <= t.cols.size() && t.cols[k - 1].decl.empty()) t.cols[k - 1].decl = q.Text(1);
    }
  }
  // Returns the existing number, or takes a new OBJ# and inserts the OBJ$ row at once. Recording
  // the new key in objnum means a second request for the same object in this run returns the same
  // number.
  auto number_of = [&](long long owner, int type, const std::string &name) {
    std::string k = std::to_string(owner) + "|" + std::to_string(type) + "|" + name;
    auto it = objnum.find(k);
    if (it != objnum.end()) return it->second;
    long long n = NextId(db, "OBJ#");
    objnum[k] = n;
    Stmt ins(db, "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, ctime, "
                 "mtime, status) VALUES (?1, ?2, ?3, 1, ?4, datetime('now','localtime'), "
                 "datetime('now','localtime'), 1)");
    ins.Bind(1, n).Bind(2, owner).Bind(3, name).Bind(4, static_cast<long long>(type)).Run();
    return n;
  };
  // Every object number confirmed in this run. Numbers of types 1, 2 and 4 not in this set are
  // deleted afterwards.
  std::set<long long> alive;
  std::map<std::string, long long> table_obj;  // stored name (upper) -> obj#
  for (Table &t : tables) {
    long long n = number_of(t.owner_no, t.view ? ORA_OBJ_VIEW : ORA_OBJ_TABLE, t.name);
    alive.insert(n);
    table_obj[Upper(t.stored)] = n;
  }
  // Rebuild the derived rows.
  static const char *clear[] = {
      "DELETE FROM \"SYS.COL$\" WHERE \"obj#\" IN (SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (2, 4))",
      "DELETE FROM \"SYS.IND$\"", "DELETE FROM \"SYS.ICOL$\"", "DELETE FROM \"SYS.CDEF$\"",
      "DELETE FROM \"SYS.CCOL$\"", "DELETE FROM \"SYS.CON$\""};
  // COL$ rows are cleared only for types 2 and 4. Rows of other objects remain, and rows of
  // vanished objects go with the orphan pass.
  for (const char *sql : clear)
    if (Exec(db, sql) != SQLITE_OK) return 604;
  // col# is bound twice through ?2, so segcol# always equals col#.
  Stmt col(db, "INSERT INTO \"SYS.COL$\" VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  Stmt ind(db, "INSERT INTO \"SYS.IND$\" VALUES (?1, ?2, ?3, ?4)");
  Stmt icol(db, "INSERT INTO \"SYS.ICOL$\" VALUES (?1, ?2, ?3, ?4)");
  Stmt con(db, "INSERT INTO \"SYS.CON$\" VALUES (?1, ?2, ?3)");
  Stmt cdef(db, "INSERT INTO \"SYS.CDEF$\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)");
  Stmt ccol(db, "INSERT INTO \"SYS.CCOL$\" VALUES (?1, ?2, ?3, ?4)");
  Stmt tab(db, "INSERT INTO \"SYS.TAB$\"(\"obj#\", cols) SELECT ?1, ?2 WHERE NOT EXISTS "
               "(SELECT 1 FROM \"SYS.TAB$\" WHERE \"obj#\" = ?1)");
  Stmt tabcols(db, "UPDATE \"SYS.TAB$\" SET cols = ?2 WHERE \"obj#\" = ?1");
  // Any statement that failed to prepare aborts the sync with 604 before anything is inserted.
  if (!col.ok() || !ind.ok() || !icol.ok() || !con.ok() || !cdef.ok() || !ccol.ok() || !tab.ok())
    return 604;
  // Unique keys per table for resolving referenced constraints.
  struct KeyRef {
    long long con;
    std::vector<std::string> cols;
    char kind;
  };
  std::map<long long, std::vector<KeyRef>> keys;
  struct Pending {
    long long con, obj;
    ConsDef def;
  };
  std::vector<Pending> fks;
  for (Table &t : tables) {
    long long obj = table_obj[Upper(t.stored)];
    std::map<std::string, int> colno;
    std::set<std::string> pkcols;
    for (const ConsDef &c : t.cons)
      if (c.kind == 'P') pkcols.insert(c.cols.begin(), c.cols.end());
    for (size_t k = 0; k < t.cols.size(); ++k) {
      const ColInfo &ci = t.cols[k];
      colno[Upper(ci.name)] = static_cast<int>(k + 1);
      OraDeclaredType d = OraDeclaredTypeOf(ci.decl);
      col.Bind(1, obj).Bind(2, static_cast<long long>(k + 1)).Bind(3, ci.name);
      col.Bind(4, static_cast<long long>(d.desc.type)).Bind(5, static_cast<long long>(d.desc.size));
      if (d.hasPrecision) col.Bind(6, static_cast<long long>(d.desc.precision));
      else col.BindNull(6);
      if (d.hasScale) col.Bind(7, static_cast<long long>(d.desc.scale));
      else col.BindNull(7);
      // A column counts as NOT NULL if SQLite says so, if it is in SQLite's primary key, or if it
      // is named in a parsed PRIMARY KEY. Views have no parsed constraints, so only the first two
      // apply to them.
      bool notnull = ci.notnull || ci.pk || pkcols.count(Upper(ci.name));
      col.Bind(8, notnull ? 1LL : 0LL);
      if (col.Run() != SQLITE_OK) return 604;
      col.Reset();
    }
    if (t.view) continue;
    // The insert runs only for a table that has no TAB$ row, which keeps any other values already
    // there. The update that follows brings the column count up to date after ALTER TABLE.
    tab.Bind(1, obj).Bind(2, static_cast<long long>(t.cols.size())).Run();
    tab.Reset();
    tabcols.Bind(1, obj).Bind(2, static_cast<long long>(t.cols.size())).Run();
    tabcols.Reset();
    // Automatic indexes of PRIMARY KEY and UNIQUE constraints, by number.
    std::vector<std::string> autoidx;
    {
      Stmt q(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                 "AND sql IS NULL");
      q.Bind(1, t.stored);
      std::vector<std::pair<int, std::string>> v;
      while (q.Row()) {
        std::string nm = q.Text(0);
        // SQLite's automatic index names end in _N. Sorting on the number after the last
        // underscore restores the order of the constraints in the CREATE TABLE text.
        v.emplace_back(std::atoi(nm.c_str() + nm.rfind('_') + 1), nm);
      }
      std::sort(v.begin(), v.end());
      for (auto &x : v) autoidx.push_back(x.second);
    }
    size_t next_auto = 0;
    for (const ConsDef &c : t.cons) {
      std::string cname = c.name;
      // Signature of an unnamed constraint, for example "12|U|A,B,". It lets a second unnamed
      // constraint with the same table, kind and columns in this run get the same number.
      std::string sig = std::to_string(obj) + "|" + c.kind + "|";
      for (const std::string &x : c.cols) sig += x + ",";
      long long cno;
      if (!cname.empty()) {
        auto it = connum.find(std::to_string(t.owner_no) + "|" + cname);
        cno = it != connum.end() ? it->second : NextId(db, "CON#");
      } else {
        auto it = connum.find("sig|" + sig);
        cno = it != connum.end() ? it->second : NextId(db, "CON#");
        char b[32];
        // An unnamed constraint is named from its number with five digits, so number 7 becomes
        // SYS_C00007.
        std::snprintf(b, sizeof b, "SYS_C%05lld", cno);
        cname = b;
      }
      // Both keys are recorded, so a later constraint with the same owner and name, or the same
      // signature, reuses cno in this run.
      connum[std::to_string(t.owner_no) + "|" + cname] = cno;
      connum["sig|" + sig] = cno;
      con.Bind(1, t.owner_no).Bind(2, cname).Bind(3, cno).Run();
      con.Reset();
      // The CDEF$ type is P 2, U 3, R 4, and 1 for CHECK. Foreign keys are written later, once
      // every table's keys are known, because the referenced table may come later in rowid order.
      int type = c.kind == 'P' ? 2 : c.kind == 'U' ? 3 : c.kind == 'R' ? 4 : 1;
      if (c.kind == 'R') {
        fks.push_back({cno, obj, c});
      } else {
        cdef.Bind(1, cno).Bind(2, obj).Bind(3, static_cast<long long>(c.cols.size()));
        cdef.Bind(4, static_cast<long long>(type)).BindNull(5).BindNull(6).BindNull(7).Run();
        cdef.Reset();
      }
      for (size_t k = 0; k < c.cols.size(); ++k) {
        auto it = colno.find(c.cols[k]);
        // A column that the table does not have is left out of CCOL$, and the positions of the
        // others stay as written.
        if (it == colno.end()) continue;
        ccol.Bind(1, cno).Bind(2, obj).Bind(3, static_cast<long long>(it->second));
        ccol.Bind(4, static_cast<long long>(k + 1)).Run();
        ccol.Reset();
      }
      if (c.kind == 'P' || c.kind == 'U') {
        keys[obj].push_back({cno, c.cols, c.kind});
        // The index that enforces the key carries the constraint's name.
        bool rowid_alias = false;
        // A single INTEGER primary key column is SQLite's rowid alias and has no automatic index.
        if (c.kind == 'P' && c.cols.size() == 1) {
          for (const ColInfo &ci : t.cols)
            if (Upper(ci.name) == c.cols[0] && Upper(ci.decl) == "INTEGER") rowid_alias = true;
        }
        if (!rowid_alias && next_auto < autoidx.size()) ++next_auto;
        // Each key gets an index object named after its constraint and marked unique, whether or
        // not SQLite built a separate index for it.
        long long ino = number_of(t.owner_no, ORA_OBJ_INDEX, cname);
        alive.insert(ino);
        ind.Bind(1, ino).Bind(2, obj).Bind(3, static_cast<long long>(c.cols.size())).Bind(4, 1LL).Run();
        ind.Reset();
        for (size_t k = 0; k < c.cols.size(); ++k) {
          auto it = colno.find(c.cols[k]);
          if (it == colno.end()) continue;
          icol.Bind(1, ino).Bind(2, obj).Bind(3, static_cast<long long>(it->second));
          icol.Bind(4, static_cast<long long>(k + 1)).Run();
          icol.Reset();
        }
      }
    }
    // Indexes created by CREATE INDEX.
    {
      Stmt q(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                 "AND sql IS NOT NULL AND name LIKE '%.%'");
      q.Bind(1, t.stored);
      while (q.Row()) {
        std::string stored = q.Text(0);
        auto on = SplitStored(stored);
        auto u = users.find(on.first);
        if (u == users.end()) continue;
        long long ino = number_of(u->second, ORA_OBJ_INDEX, on.second);
        alive.insert(ino);
        bool unique = false;
        {
          Stmt l(db, "SELECT \"unique\" FROM pragma_index_list(?1) WHERE name = ?2");
          l.Bind(1, t.stored).Bind(2, stored);
          unique = l.Row() && l.Int(0) != 0;
        }
        Stmt ii(db, "SELECT seqno, cid FROM pragma_index_info(?1) ORDER BY seqno");
        ii.Bind(1, stored);
        long long ncols = 0;
        while (ii.Row()) {
          // A negative cid marks a rowid or expression key part. It is left out of ICOL$ and not
          // counted in cols.
          if (ii.Int(1) < 0) continue;
          ++ncols;
          icol.Bind(1, ino).Bind(2, obj).Bind(3, ii.Int(1) + 1).Bind(4, ii.Int(0) + 1).Run();
          icol.Reset();
        }
        ind.Bind(1, ino).Bind(2, obj).Bind(3, ncols).Bind(4, unique ? 1LL : 0LL).Run();
        ind.Reset();
      }
    }
  }
  // Foreign keys: the referenced table and its key (the primary key unless
  // columns name a unique key).
  for (const Pending &p : fks) {
    auto it = table_obj.find(Upper(p.def.rtable));
    // An unknown referenced table leaves robj 0. keys[0] is then empty, so both robj and rcon are
    // written as NULL.
    long long robj = it != table_obj.end() ? it->second : 0;
    long long rcon = 0;
    for (const KeyRef &k : keys[robj]) {
      // With no referenced columns, the primary key is chosen. Otherwise the first key whose
      // column list matches exactly, in order, is chosen. For example, REFERENCES T(B) matches a
      // UNIQUE (B) key but not UNIQUE (B, C).
      if (p.def.rcols.empty() ? k.kind == 'P' : k.cols == p.def.rcols) {
        rcon = k.con;
        break;
      }
    }
    cdef.Bind(1, p.con).Bind(2, p.obj).Bind(3, static_cast<long long>(p.def.cols.size())).Bind(4, 4LL);
    if (robj) cdef.Bind(5, robj);
    else cdef.BindNull(5);
    if (rcon) cdef.Bind(6, rcon);
    else cdef.BindNull(6);
    // refact is 1 only for ON DELETE CASCADE and NULL otherwise.
    if (p.def.cascade) cdef.Bind(7, 1LL);
    else cdef.BindNull(7);
    cdef.Run();
    cdef.Reset();
  }
  // Objects that no longer exist, and rows that hang on them.
  {
    std::vector<long long> gone;
    Stmt q(db, "SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE type IN (1, 2, 4)");
    // The ids are gathered before any row is deleted, so nothing is deleted from OBJ$ while this
    // query is reading it.
    while (q.Row())
      if (!alive.count(q.Int(0))) gone.push_back(q.Int(0));
    Stmt del(db, "DELETE FROM \"SYS.OBJ$\" WHERE \"obj#\" = ?1");
    for (long long g : gone) {
      del.Bind(1, g).Run();
      del.Reset();
    }
  }
  // Rows that hang on a removed object number, including COL$ rows of dropped views and synonyms
  // dropped with their owner. VIEWCOL$ is keyed by view name, so it is checked against
  // sqlite_master instead.
  static const char *orphans[] = {
      "DELETE FROM \"SYS.TAB$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.COL$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" NOT IN (SELECT \"obj#\" FROM \"SYS.OBJ$\")",
      "DELETE FROM \"SYS.VIEWCOL$\" WHERE view NOT IN (SELECT name FROM sqlite_master WHERE type = 'view')",
  };
  for (const char *sql : orphans)
    if (Exec(db, sql) != SQLITE_OK) return 604;
  return 0;
}

// Names are case-blind unless written in double quotes.
std::string FoldName(std::string_view s) {
  // For example, "\"Scott\"" gives Scott and scott gives SCOTT. A single quote character passes
  // through Upper unchanged.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return std::string(s.substr(1, s.size() - 2));
  return Upper(s);
}

// 1 to 30 bytes, with no '.', no '"' and no control characters. With no '.' in the owner,
// SplitStored can cut a stored name at its first dot.
bool ValidUserName(const std::string &u) {
  if (u.empty() || u.size() > 30) return false;
  for (char c : u)
    if (c == '.' || c == '"' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// Hands the password of user to the layer's login store.
int SetPassword(const OraSession *ses, const std::string &user, const std::string &password) {
  // The password is checked before the session, so an empty password gives 988 even when no login
  // store exists.
  if (password.empty()) return 988;
  if (!ses || !ses->set_password) return 1031;
  return ses->set_password(user, password);
}

// Every check runs before the USER$ insert. If the login store then fails, the nonzero result
// makes the caller's savepoint undo the inserted row.
int CreateUserInner(sqlite3 *db, const OraSession *ses, const std::string &user, const std::string &password) {
  if (!ValidUserName(user)) return 1935;
  if (password.empty()) return 988;
  if (!ses || !ses->set_password) return 1031;
  if (UserNumber(db, user) >= 0) return 1920;
  long long n = NextId(db, "USER#");
  Stmt ins(db, "INSERT INTO \"SYS.USER$\" VALUES (?1, ?2, NULL, datetime('now','localtime'))");
  if (ins.Bind(1, n).Bind(2, user).Run() != SQLITE_OK) return 604;
  return SetPassword(ses, user, password);
}

// types is pasted into the SQL as a list, such as "(2, 4)". Returns the first match or -1.
long long ObjectNumber(sqlite3 *db, long long owner, const std::string &name, const char *types) {
  Stmt q(db, std::string("SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1 AND name = ?2 "
                         "AND type IN ") + types);
  q.Bind(1, owner).Bind(2, name);
  return q.Row() ? q.Int(0) : -1;
}

// a[0] is the verb, and each branch reads the positions of its own verb without checking a's
// length. Returns 0 or an error number, usually through Fail with message.
int RunCommandInner(sqlite3 *db, OraSession *ses, const std::vector<std::string> &a,
                    std::string *message) {
  const std::string &verb = a[0];
  if (verb == "nothing") return 0;
  if (verb == "sqls") {
    for (size_t i = 1; i < a.size(); ++i) {
      int rc = Exec(db, a[i].c_str());
      if (rc != SQLITE_OK) return OraErrorFromSqlite(db, rc, message);
    }
    // Runs the SQLite statements of the command, then refreshes the derived dictionary rows.
    return SyncInner(db);
  }
  // a[1] "1" replaces an existing view, a[2] is the stored view name, a[3] the CREATE VIEW text,
  // and a[4] onward the declared types of columns 1, 2, and so on.
  if (verb == "create_view") {
    const std::string &view = a[2];
    if (a[1] == "1") {
      int rc = Exec(db, ("DROP VIEW IF EXISTS " + QuoteIdent(view)).c_str());
      if (rc != SQLITE_OK) return OraErrorFromSqlite(db, rc, message);
    }
    int rc = Exec(db, a[3].c_str());
    if (rc != SQLITE_OK) return OraErrorFromSqlite(db, rc, message);
    // SQLite matches a view's column list against its query only when the
    // view is used; a view whose list does not fit is refused here.
    {
      sqlite3_stmt *use = nullptr;
      int prc = sqlite3_prepare_v2(db, ("SELECT * FROM " + QuoteIdent(view)).c_str(), -1, &use,
                                   nullptr);
      std::string why = prc == SQLITE_OK ? "" : sqlite3_errmsg(db);
      sqlite3_finalize(use);
      // Only a column-count mismatch, whose SQLite message begins "expected " and holds " columns
      // for ", is turned into 1730. Other prepare errors are not reported here.
      if (why.rfind("expected ", 0) == 0 && why.find(" columns for ") != std::string::npos)
        return Fail(message, 1730, why);
    }
    Stmt del(db, "DELETE FROM \"SYS.VIEWCOL$\" WHERE view = ?1");
    if (del.Bind(1, view).Run() != SQLITE_OK) return Fail(message, 604);
    Stmt ins(db, "INSERT INTO \"SYS.VIEWCOL$\" VALUES (?1, ?2, ?3)");
    // a[i] is the type of column i-3, so a[4] belongs to column 1.
    for (size_t i = 4; i < a.size(); ++i) {
      if (ins.Bind(1, view).Bind(2, static_cast<long long>(i - 3)).Bind(3, a[i]).Run() != SQLITE_OK)
        return Fail(message, 604);
      ins.Reset();
    }
    return SyncInner(db);
  }
  if (verb == "create_user") {
    int rc = CreateUserInner(db, ses, a[1], a[2]);
    return rc ? Fail(message, rc) : 0;
  }
  if (verb == "alter_user") {
    if (UserNumber(db, a[1]) < 0) return Fail(message, 1918);
    int rc = SetPassword(ses, a[1], a[2]);
    return rc ? Fail(message, rc) : 0;
  }
  // a[1] is the user, a[2] "1" allows CASCADE, and a[3] is the session's user, who cannot drop
  // themselves. Numbers 0 and 1, SYS and PUBLIC, are refused with 1031.
  if (verb == "drop_user") {
    const std::string &user = a[1];
    long long no = UserNumber(db, user);
    if (no < 0) return Fail(message, 1918);
    if (no <= 1) return Fail(message, 1031);
    if (user == a[3]) return Fail(message, 1940);
    if (!ses || !ses->drop_login) return Fail(message, 1031);
    std::vector<std::pair<std::string, std::string>> objs;
    {
      Stmt q(db, "SELECT type, name FROM sqlite_master WHERE type IN ('table','view') AND "
                 "substr(name, 1, length(?1) + 1) = ?1 || '.' ORDER BY type = 'table'");
      q.Bind(1, EncodeName(user));
      while (q.Row()) objs.emplace_back(q.Text(0), q.Text(1));
    }
    long long owned = 0;
    {
      Stmt q(db, "SELECT count(*) FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1");
      q.Bind(1, no);
      if (q.Row()) owned = q.Int(0);
    }
    // Without CASCADE, a user who owns any SQLite object or any OBJ$ row, such as a synonym, is
    // refused with 1922.
    if ((!objs.empty() || owned) && a[2] != "1") return Fail(message, 1922);
    // Keys between the user's tables are checked when the transaction ends,
    // when both sides are gone: the order of the drops does not matter.
    if (Exec(db, "PRAGMA defer_foreign_keys = ON") != SQLITE_OK) return Fail(message, 604);
    for (auto &o : objs) {
      std::string sql = (o.first == "view" ? "DROP VIEW " : "DROP TABLE ") + QuoteIdent(o.second);
      int rc = Exec(db, sql.c_str());
      if (rc != SQLITE_OK) return OraErrorFromSqlite(db, rc, message);
    }
    // SYN$, ARGUMENT$ and PROCEDURE$ find their rows through OBJ$, so they must be cleared before
    // the user's OBJ$ rows are deleted.
    static const char *cleanup[] = {
        "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" IN (SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
        "DELETE FROM \"SYS.ARGUMENT$\" WHERE \"obj#\" IN (SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
        "DELETE FROM \"SYS.PROCEDURE$\" WHERE \"obj#\" IN (SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
        "DELETE FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1",
        "DELETE FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1",
        "DELETE FROM \"SYS.USER$\" WHERE \"user#\" = ?1"};
    for (const char *sql : cleanup) {
      Stmt d(db, sql);
      if (d.Bind(1, no).Run() != SQLITE_OK) return Fail(message, 604);
    }
    // Resyncing drops the OBJ$ and dependent rows of the dropped tables and views. It also clears
    // COM$ rows whose objects are gone.
    if (int rc = SyncInner(db)) return Fail(message, rc);
    // The login goes last: a failure before it leaves the user as it was.
    int rc = ses->drop_login(user);
    return rc ? Fail(message, rc) : 0;
  }
  if (verb == "create_synonym") {
    // a[1] "1" is OR REPLACE, a[2] the owner, a[3] the synonym, a[4] and a[5] the target owner and
    // name, and a[6] the link, where empty is stored as NULL.
    bool replace = a[1] == "1";
    long long owner = UserNumber(db, a[2]);
    if (owner < 0) return Fail(message, 1918);
    // A table or view of the same name blocks the synonym with 955, even with OR REPLACE.
    if (ObjectNumber(db, owner, a[3], "(2, 4)") >= 0) return Fail(message, 955);
    long long existing = ObjectNumber(db, owner, a[3], "(5)");
    if (existing >= 0 && !replace) return Fail(message, 955);
    // A replaced synonym keeps its object number, so comments on it still apply. Only its SYN$ row
    // is rewritten.
    long long n = existing;
    if (n < 0) {
      n = NextId(db, "OBJ#");
      Stmt ins(db, "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, ctime, "
                   "mtime, status) VALUES (?1, ?2, ?3, 1, 5, datetime('now','localtime'), "
                   "datetime('now','localtime'), 1)");
      if (ins.Bind(1, n).Bind(2, owner).Bind(3, a[3]).Run() != SQLITE_OK) return Fail(message, 604);
    }
    Stmt del(db, "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" = ?1");
    del.Bind(1, n).Run();
    Stmt ins(db, "INSERT INTO \"SYS.SYN$\" VALUES (?1, ?2, ?3, ?4)");
    ins.Bind(1, n);
    if (a[6].empty()) ins.BindNull(2);
    else ins.Bind(2, a[6]);
    return ins.Bind(3, a[4]).Bind(4, a[5]).Run() == SQLITE_OK ? 0 : Fail(message, 604);
  }
  if (verb == "drop_synonym") {
    long long owner = UserNumber(db, a[2]);
    long long n = owner < 0 ? -1 : ObjectNumber(db, owner, a[3], "(5)");
    // a[1] "1" marks a public synonym, which picks 1432 rather than 1434 when it is not found.
    if (n < 0) return Fail(message, a[1] == "1" ? 1432 : 1434);
    Stmt d1(db, "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" = ?1");
    Stmt d2(db, "DELETE FROM \"SYS.OBJ$\" WHERE \"obj#\" = ?1");
    Stmt d3(db, "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" = ?1");
    // Run returns 0 on success, so the chain stops at the first failing delete.
    if (d1.Bind(1, n).Run() || d2.Bind(1, n).Run() || d3.Bind(1, n).Run()) return Fail(message, 604);
    return 0;
  }
  if (verb == "comment_table" || verb == "comment_column") {
    // a[1] is the owner, a[2] the table or view, a[3] the column, and a[4] the text. An empty text
    // removes the comment and stores nothing.
    long long owner = UserNumber(db, a[1]);
    long long obj = owner < 0 ? -1 : ObjectNumber(db, owner, a[2], "(2, 4)");
    if (obj < 0) return Fail(message, 942);
    long long colno = -1;
    if (verb == "comment_column") {
      // Column names match regardless of case, and an unknown column gives 904.
      Stmt q(db, "SELECT \"col#\" FROM \"SYS.COL$\" WHERE \"obj#\" = ?1 AND upper(name) = upper(?2)");
      q.Bind(1, obj).Bind(2, a[3]);
      if (!q.Row()) return Fail(message, 904);
      colno = q.Int(0);
    }
    // "IS ?2" matches the NULL col# of a table comment, which "=" would not.
    Stmt del(db, "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" = ?1 AND \"col#\" IS ?2");
    del.Bind(1, obj);
    if (colno < 0) del.BindNull(2);
    else del.Bind(2, colno);
    if (del.Run() != SQLITE_OK) return Fail(message, 604);
    if (a[4].empty()) return 0;
    Stmt ins(db, "INSERT INTO \"SYS.COM$\" VALUES (?1, ?2, ?3)");
    ins.Bind(1, obj);
    if (colno < 0) ins.BindNull(2);
    else ins.Bind(2, colno);
    return ins.Bind(3, a[4]).Run() == SQLITE_OK ? 0 : Fail(message, 604);
  }
  if (verb == "create_link") {
    long long owner = UserNumber(db, a[1]);
    if (owner < 0) return Fail(message, 1918);
    Stmt q(db, "SELECT 1 FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
    // A link name already used by this owner gives 2011.
    if (q.Bind(1, owner).Bind(2, a[2]).Row()) return Fail(message, 2011);
    Stmt ins(db, "INSERT INTO \"SYS.LINK$\"(\"owner#\", name, ctime, host) VALUES "
                 "(?1, ?2, datetime('now','localtime'), ?3)");
    return ins.Bind(1, owner).Bind(2, a[2]).Bind(3, a[3]).Run() == SQLITE_OK ? 0 : Fail(message, 604);
  }
  if (verb == "drop_link") {
    long long owner = UserNumber(db, a[1]);
    // An unknown owner has number -1, which matches no link, so that case also ends in 2024.
    Stmt q(db, "SELECT 1 FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
    if (!q.Bind(1, owner).Bind(2, a[2]).Row()) return Fail(message, 2024);
    Stmt d(db, "DELETE FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
    return d.Bind(1, owner).Bind(2, a[2]).Run() == SQLITE_OK ? 0 : Fail(message, 604);
  }
  return Fail(message, 900);
}

}  // namespace

// Opens or creates the dictionary. Returns 0 or 604. Function registration comes first, so that
// even reopening an existing dictionary installs them.
int OraDictOpen(sqlite3 *db, OraSession *session) {
  if (RegisterFunctions(db, session) != SQLITE_OK) return 604;
  Exec(db, "PRAGMA foreign_keys = ON");
  // Makes LIKE case-sensitive, which the '%.%' name filters and any registered SQL rely on.
  Exec(db, "PRAGMA case_sensitive_like = ON");
  bool found = false;
  QueryText(db, "SELECT 1 FROM sqlite_master WHERE name = 'SYS.OBJ$'", {}, &found);
  if (found) {
    // A dictionary made by an earlier version gets the tables it lacks, and
    // loses the password table it no longer uses.
    QueryText(db, "SELECT 1 FROM sqlite_master WHERE name = 'SYS.AUTH$'", {}, &found);
    if (found && Exec(db, "DROP TABLE \"SYS.AUTH$\"") != SQLITE_OK) return 604;
    std::vector<std::string> missing;
    for (const char *sql : kSchema) {
      const char *q = std::strchr(sql, '"');
      if (std::strncmp(sql, "CREATE TABLE", 12) != 0 || !q) continue;
      // The table name between the first two double quotes, for example SYS.OBJ$. Lines that are
      // not CREATE TABLE, such as the seed INSERTs, never count as missing.
      std::string name(q + 1, std::strchr(q + 1, '"') - q - 1);
      QueryText(db, "SELECT 1 FROM sqlite_master WHERE name = ?1", {name}, &found);
      if (!found) missing.push_back(sql);
    }
    // A complete dictionary is opened without a sync.
    if (missing.empty()) return 0;
    Savepoint sp(db);
    if (!sp.ok()) return 604;
    for (const std::string &sql : missing)
      if (Exec(db, sql.c_str()) != SQLITE_OK) return 604;
    // Missing tables are created without their seed rows, and a sync refills the derived ones.
    if (SyncInner(db)) return 604;
    sp.Commit();
    return 0;
  }
  Savepoint sp(db);
  if (!sp.ok()) return 604;
  for (const char *sql : kSchema)
    if (Exec(db, sql) != SQLITE_OK) return 604;
  if (SyncInner(db)) return 604;
  // DUAL for every user: a public synonym of SYS.DUAL.
  if (RunCommandInner(db, session, {"create_synonym", "0", "PUBLIC", "DUAL", "SYS", "DUAL", ""},
                      nullptr))
    return 604;
  sp.Commit();
  return 0;
}

// The savepoint makes a failed sync leave the dictionary unchanged.
int OraDictSync(sqlite3 *db) {
  Savepoint sp(db);
  if (!sp.ok()) return 604;
  int rc = SyncInner(db);
  if (rc == 0) sp.Commit();
  return rc;
}

// Folds the login name as SQL would, so scott and SCOTT are the same user. An invalid name gives
// 1017. A user seen for the first time gets a USER$ row, with no password stored there, in its own
// savepoint.
int OraDictUseUser(sqlite3 *db, OraSession *session, std::string_view user) {
  std::string name = FoldName(user);
  if (!ValidUserName(name)) return 1017;
  long long no = UserNumber(db, name);
  if (no < 0) {
    Savepoint sp(db);
    if (!sp.ok()) return 604;
    no = NextId(db, "USER#");
    Stmt ins(db, "INSERT INTO \"SYS.USER$\" VALUES (?1, ?2, NULL, datetime('now','localtime'))");
    if (ins.Bind(1, no).Bind(2, name).Run() != SQLITE_OK) return 604;
    sp.Commit();
  }
  session->user = name;
  session->uid = no;
  return 0;
}

int OraRunCommand(sqlite3 *db, OraSession *session, const OraAdapted &a, std::string *message) {
  if (a.command.empty()) return Fail(message, 900);
  const std::string &verb = a.command[0];
  if (verb == "commit" || verb == "rollback") {
    // With autocommit on, no transaction is open, so COMMIT or ROLLBACK would fail. Both are then
    // treated as done.
    if (!sqlite3_get_autocommit(db)) {
      int rc = Exec(db, verb == "commit" ? "COMMIT" : "ROLLBACK");
      if (rc != SQLITE_OK) return OraErrorFromSqlite(db, rc, message);
    }
    return 0;
  }
  // Every other command runs inside a savepoint, so a failing command leaves nothing half done and
  // earlier work in the open transaction stays.
  Savepoint sp(db);
  if (!sp.ok()) return OraErrorFromSqlite(db, sqlite3_errcode(db), message);
  int rc = RunCommandInner(db, session, a.command, message);
  if (rc == 0) sp.Commit();
  return rc;
}

OraColumnDesc OraDescribe(sqlite3_stmt *stmt, const OraAdapted &a, int i) {
  // Descriptions already given for the item list take precedence. Later columns fall back to
  // SQLite's declared type.
  if (i >= 0 && static_cast<size_t>(i) < a.items.size()) return a.items[static_cast<size_t>(i)];
  const char *decl = sqlite3_column_decltype(stmt, i);
  OraColumnDesc d = TypeFromDecl(decl ? decl : "");
  const char *name = sqlite3_column_name(stmt, i);
  d.name = Upper(name ? name : "");
  // NOT NULL of a plain column reference.
  const char *dbn = sqlite3_column_database_name(stmt, i);
  const char *tab = sqlite3_column_table_name(stmt, i);
  const char *col = sqlite3_column_origin_name(stmt, i);
  int notnull = 0;
  // Nullability is cleared only when the result column comes straight from a table column declared
  // NOT NULL. Expressions have no origin table, so they keep the nullability that TypeFromDecl
  // gave.
  if (dbn && tab && col &&
      sqlite3_table_column_metadata(sqlite3_db_handle(stmt), dbn, tab, col, nullptr, nullptr, &notnull,
                                    nullptr, nullptr) == SQLITE_OK && notnull)
    d.nullok = 0;
  return d;
}
