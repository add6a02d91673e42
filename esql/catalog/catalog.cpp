// The system catalog of each database: SYSTABLES, SYSCOLUMNS, SYSINDEXES,
// SYSCONSTRAINTS, SYSREFERENCES, SYSSYNTABLE, SYSPROCEDURES and
// SYSPROCBODY, owned by informix, kept in step with the schema.
//
// The catalog tables are ordinary tables of the database that only the
// layer writes. After every statement that changes the schema the rows
// of the user's tables, views and synonyms are rebuilt from SQLite's own
// schema: a table keeps its TABID, owner and NROWS for as long as it
// exists, new ones take the next TABID from 100, and the layer's own
// tables and triggers never appear. TABID 1 is SYSTABLES itself, the
// catalog tables sit below 99, and no table ever has 99.
//
// In a MODE ANSI database each owner has names of its own. SQLite has one
// name per schema, so another owner's object of a name in use is stored
// as "owner.name"; the catalog shows it as TABNAME name with its OWNER,
// and the layer's table esql_stored keeps the TABIDs stored so.
#include "catalog.h"
#include "dates.h"
#include "esqlsession.h"

#include "dbschema.h"
#include "dbtokens.h"
#include "dialect.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace esql {

namespace {

struct CatalogTable {
  const char *name;
  const char *columns;
};

// In TABID order from 1. Column names that the catalog texts use
// unqualified in joins are kept to one table each; names compare
// without trailing blanks.
const CatalogTable Tables[] = {
    {"systables", "tabname CHAR(18) COLLATE RTRIM, owner CHAR(8) COLLATE RTRIM, partnum INTEGER, "
                  "tabid INTEGER, rowsize SMALLINT, ncols SMALLINT, "
                  "nindexes SMALLINT, nrows INTEGER, created INTEGER, version INTEGER, tabtype "
                  "CHAR(1) COLLATE RTRIM, locklevel CHAR(1) COLLATE RTRIM, "
                  "npused INTEGER, fextsize INTEGER, nextsize INTEGER, flags SMALLINT, site "
                  "CHAR(18) COLLATE RTRIM, dbname CHAR(18) COLLATE RTRIM"},
    {"syscolumns", "colname CHAR(18) COLLATE RTRIM, tabid INTEGER, colno SMALLINT, coltype "
                   "SMALLINT, collength SMALLINT, colmin INTEGER, "
                   "colmax INTEGER"},
    {"sysindexes",
     "idxname CHAR(18) COLLATE RTRIM, owner CHAR(8) COLLATE RTRIM, tabid INTEGER, idxtype CHAR(1) "
     "COLLATE RTRIM, clustered CHAR(1) COLLATE RTRIM, part1 SMALLINT, "
     "part2 SMALLINT, part3 SMALLINT, part4 SMALLINT, part5 SMALLINT, part6 SMALLINT, part7 "
     "SMALLINT, "
     "part8 SMALLINT, part9 SMALLINT, part10 SMALLINT, part11 SMALLINT, part12 SMALLINT, part13 "
     "SMALLINT, "
     "part14 SMALLINT, part15 SMALLINT, part16 SMALLINT, levels SMALLINT, leaves INTEGER, nunique "
     "INTEGER, "
     "clust INTEGER"},
    {"sysconstraints",
     "constrid INTEGER, constrname CHAR(18) COLLATE RTRIM, owner CHAR(8) COLLATE RTRIM, tabid "
     "INTEGER, constrtype CHAR(1) COLLATE RTRIM, idxname CHAR(18) COLLATE RTRIM"},
    {"sysreferences", "constrid INTEGER, \"PRIMARY\" INTEGER, ptabid INTEGER, updrule CHAR(1) "
                      "COLLATE RTRIM, delrule CHAR(1) COLLATE RTRIM, "
                      "matchtype CHAR(1) COLLATE RTRIM, pendant CHAR(1) COLLATE RTRIM"},
    {"syssyntable", "tabid INTEGER, servername CHAR(18) COLLATE RTRIM, dbname CHAR(18) COLLATE "
                    "RTRIM, btabid INTEGER"},
    {"sysprocedures", "procname CHAR(18) COLLATE RTRIM, owner CHAR(8) COLLATE RTRIM, procid "
                      "INTEGER, mode CHAR(1) COLLATE RTRIM, retsize INTEGER, symsize INTEGER, "
                      "datasize INTEGER, codesize INTEGER, numargs SMALLINT"},
    {"sysprocbody",
     "procid INTEGER, datakey CHAR(1) COLLATE RTRIM, seqno INTEGER, data CHAR(256) COLLATE RTRIM"},
};
// The row of the engine's version (its owner), last before the user's
// objects.
constexpr int VersionTabid = 99;
constexpr int FirstUserTabid = 100;
// The layer's own table of the objects stored under "owner.name".
constexpr const char *StoredTable = "esql_stored";

struct Index {
  std::string name, owner;
  char type = 'D';      // U unique, D duplicates allowed
  char clustered = ' '; // C clustered
  std::vector<int> parts;
};
struct Constraint {
  int id = 0;
  char type = 'P';
  std::string name, idx;
  std::vector<int> parts;
  // R: the referenced table and columns (empty: its primary key), rules.
  std::string refTable;
  std::vector<std::string> refColumns;
  char updRule = 'R', delRule = 'R';
};
struct Object {
  std::string name, owner;
  std::string stored; // the name SQLite knows it by
  int tabid = 0;
  char type = 'T';
  int64_t nrows = 0, created = 0;
  std::vector<std::string> columns; // lower case, by COLNO - 1
  std::vector<Index> indexes;
  std::vector<Constraint> constraints;
};

// Owners named by CREATE statements, for the objects the next rebuild
// finds new (lower-case name → owner).
std::map<std::string, std::string> PendingOwners;
std::map<std::string, char> PendingClustered;
// CREATE SYNONYM: the synonyms' names (the names they stand for are
// read from the views that hold them).
std::set<std::string> PendingSynonyms;

int64_t today() {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return dayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

int colnoOf(const Object &o, std::string_view column) {
  std::string l = AsciiLower(column);
  for (size_t i = 0; i < o.columns.size(); i++)
    if (o.columns[i] == l) return static_cast<int>(i) + 1;
  return 0;
}

char ruleOf(std::string_view action) {
  return strncasecmp(action.data(), "CASCADE", action.size()) == 0 && action.size() == 7 ? 'C'
                                                                                         : 'R';
}

// Reads the columns, indexes and constraints of one table or view.
void readObject(Object &o) {
  // Constraint indexes get placeholder names first, named in key order
  // (primary, unique, foreign) at the end.
  int nextIndex = 1;
  sqlite3 *db = Current.db.handle();
  std::vector<dbc::SchemaColumn> cols;
  dbc::readColumns(db, "", o.stored, cols);
  for (const dbc::SchemaColumn &c : cols) o.columns.push_back(AsciiLower(c.name));
  if (o.type != 'T') return;
  std::vector<int> pkParts;
  for (int cid : dbc::primaryKey(cols)) pkParts.push_back(cid + 1);
  bool pkIndexed = false;
  std::vector<dbc::SchemaIndex> indexes;
  dbc::readIndexes(db, "", o.stored, indexes);
  for (const dbc::SchemaIndex &r : indexes) {
    Index ix;
    ix.name = r.name;
    ix.type = r.unique ? 'U' : 'D';
    const std::string &origin = r.origin;
    for (const dbc::SchemaIndex::Part &k : r.parts)
      ix.parts.push_back(k.desc ? -(k.cid + 1) : k.cid + 1);
    if (origin != "c") {
      // A constraint's index: named as the engine names them.
      ix.name = "\x01" + std::to_string(nextIndex++);
      Constraint c;
      c.type = origin == "pk" ? 'P' : 'U';
      c.idx = ix.name;
      c.parts = ix.parts;
      pkIndexed = pkIndexed || origin == "pk";
      o.constraints.push_back(c);
    }
    o.indexes.push_back(std::move(ix));
  }
  if (!pkParts.empty() && !pkIndexed) {
    // A rowid key has no index of its own in SQLite.
    Index ix;
    ix.name = "\x01" + std::to_string(nextIndex++);
    ix.type = 'U';
    ix.parts = pkParts;
    Constraint c;
    c.type = 'P';
    c.idx = ix.name;
    c.parts = pkParts;
    o.constraints.insert(o.constraints.begin(), c);
    o.indexes.push_back(std::move(ix));
  }
  std::vector<dbc::SchemaForeignKey> keys;
  dbc::readForeignKeys(db, "", o.stored, keys);
  for (const dbc::SchemaForeignKey &k : keys) {
    Constraint c;
    c.type = 'R';
    c.refTable = AsciiLower(k.table);
    c.updRule = ruleOf(k.onUpdate);
    c.delRule = ruleOf(k.onDelete);
    for (const dbc::SchemaForeignKey::Part &part : k.parts) {
      c.parts.push_back(colnoOf(o, part.from));
      if (part.to) c.refColumns.push_back(AsciiLower(*part.to));
    }
    o.constraints.push_back(c);
  }
  for (Constraint &c : o.constraints) {
    if (c.type != 'R') continue;
    // The index that holds the key's columns, or a new one.
    for (const Index &ix : o.indexes)
      if (ix.parts == c.parts) c.idx = ix.name;
    if (c.idx.empty()) {
      Index ix;
      ix.name = "\x01" + std::to_string(nextIndex++);
      ix.parts = c.parts;
      c.idx = ix.name;
      o.indexes.push_back(std::move(ix));
    }
  }
  std::stable_sort(o.constraints.begin(), o.constraints.end(),
                   [](const Constraint &a, const Constraint &b) {
                     auto rank = [](char t) { return t == 'P' ? 0 : t == 'U' ? 1 : 2; };
                     return rank(a.type) < rank(b.type);
                   });
  std::map<std::string, std::string> names;
  int n = 1;
  for (Constraint &c : o.constraints) {
    if (c.idx.empty() || c.idx[0] != '\x01') continue;
    auto it = names.find(c.idx);
    if (it == names.end())
      it = names.emplace(c.idx, " " + std::to_string(o.tabid) + "_" + std::to_string(n++)).first;
    c.idx = it->second;
  }
  for (Index &ix : o.indexes)
    if (auto it = names.find(ix.name); it != names.end()) ix.name = it->second;
}

std::string foldOwnerIn(std::string_view owner, bool ansi) {
  if (owner.size() >= 2 && (owner.front() == '"' || owner.front() == '\''))
    return std::string(owner.substr(1, owner.size() - 2));
  return ansi ? AsciiUpper(owner) : AsciiLower(owner);
}

// The name SQLite knows the object of the SYSTABLES row T by, in the
// schema prefix (quoted): "owner.tabname" when there is such an object,
// else TABNAME.
std::string storedNameOfRow(const std::string &prefix) {
  return "CASE WHEN EXISTS (SELECT 1 FROM " + prefix +
         ".sqlite_schema S WHERE S.name = T.owner || '.' || T.tabname) THEN T.owner || '.' || "
         "T.tabname ELSE T.tabname END";
}

// The significant tokens of sql, double-quoted names as names.
std::vector<std::string_view> sqlTokens(std::string_view sql) {
  std::vector<std::string_view> out;
  for (const dbc::Token &t : dbc::tokenize(sql, dbc::TokenOptions{}))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) out.push_back(t.text(sql));
  return out;
}

std::string unquotedName(std::string_view name) {
  if (name.size() < 2 || name.front() != '"') return std::string(name);
  std::string out;
  for (size_t i = 1; i + 1 < name.size(); i++) {
    out += name[i];
    if (name[i] == '"') i++;
  }
  return out;
}

// The stored name a synonym's view reads ("" for another database's).
std::string synonymTarget(const std::string &stored) {
  dbc::Statement st;
  if (!st.prepare(Current.db.handle(),
                  "SELECT sql FROM sqlite_schema WHERE type = 'view' AND name = ?1")
           .ok())
    return {};
  st.bindText(1, stored);
  if (st.step() != SQLITE_ROW) return {};
  std::string sql(st.text(0));
  std::vector<std::string_view> t = sqlTokens(sql);
  if (t.size() < 2 || t[t.size() - 2] == ".") return {};
  return unquotedName(t.back());
}

bool isCatalogName(std::string_view name) {
  for (const CatalogTable &t : Tables)
    if (strcasecmp(std::string(name).c_str(), t.name) == 0) return true;
  return false;
}

} // namespace

// Runs sql on the current database past the authorizer (see dbc::exec).
dbc::Error execArgs(std::string_view sql, std::initializer_list<dbc::Arg> args) {
  return dbc::exec(Current.db.handle(), sql, args);
}

// The catalog and the layer's table of stored names: only the layer
// writes them.
bool isCatalogTable(const char *name) {
  return name && (isCatalogName(name) || strcasecmp(name, StoredTable) == 0);
}

std::string sessionUser() {
  passwd pw{}, *found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
    return found->pw_name;
  return std::to_string(getuid());
}

std::string foldOwner(std::string_view owner) { return foldOwnerIn(owner, Current.ansi); }

bool storedTableName(std::string_view schema, bool ansi, std::string_view owner,
                     std::string_view table, bool creates, std::string &stored) {
  stored.assign(table);
  if (!Current.db.isOpen() || (owner.empty() && !ansi)) return true;
  if (creates && !ansi) return true;
  // The catalog's own tables, as every catalog text names them.
  if (!creates && isCatalogName(table) &&
      strcasecmp(foldOwnerIn(owner, false).c_str(), "informix") == 0)
    return true;
  std::string prefix = dbc::quoteIdentifier(schema.empty() ? "main" : schema);
  InternalScope internal;
  if (owner.empty() && schema.empty() && !creates) {
    // A temporary table comes first, as SQLite takes it.
    dbc::Statement st;
    if (st.prepare(Current.db.handle(),
                   "SELECT 1 FROM temp.sqlite_schema WHERE type = 'table' AND name = ?1 "
                   "COLLATE NOCASE")
            .ok()) {
      st.bindText(1, table);
      if (st.step() == SQLITE_ROW) return true;
    }
  }
  struct Row {
    std::string owner, stored;
    bool system;
  };
  std::vector<Row> rows;
  {
    dbc::Statement st;
    if (!st.prepare(Current.db.handle(), "SELECT T.owner, " + storedNameOfRow(prefix) +
                                             ", T.tabid FROM " + prefix +
                                             ".systables T WHERE T.tabname = ?1 COLLATE NOCASE")
             .ok())
      return true;
    st.bindText(1, table);
    while (st.step() == SQLITE_ROW)
      rows.push_back(
          {std::string(st.text(0)), std::string(st.text(1)), st.integer(2) < FirstUserTabid});
  }
  std::string want = owner.empty() ? sessionUser() : foldOwnerIn(owner, ansi);
  for (const Row &r : rows)
    // The catalog's owner answers to any case: the texts of every
    // client write it INFORMIX.
    if (r.owner == want || (r.system && strcasecmp(r.owner.c_str(), "informix") == 0 &&
                            strcasecmp(want.c_str(), "informix") == 0)) {
      stored = r.stored;
      return true;
    }
  if (creates) {
    // Another owner's object of a name in use gets a name of its own.
    dbc::Statement st;
    if (st.prepare(Current.db.handle(),
                   "SELECT 1 FROM " + prefix + ".sqlite_schema WHERE name = ?1 COLLATE NOCASE")
            .ok()) {
      st.bindText(1, table);
      if (st.step() == SQLITE_ROW) stored = want + "." + std::string(table);
    }
    return true;
  }
  if (rows.empty()) return true;
  if (!owner.empty()) return false;
  // Unqualified and not the user's: the one table of that name.
  if (rows.size() == 1) {
    stored = rows[0].stored;
    return true;
  }
  return false;
}

void noteCreate(std::string_view text) {
  // CREATE [UNIQUE|DISTINCT] [CLUSTER] TABLE|VIEW|INDEX|SYNONYM [owner.]name
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size() && words.size() < 8) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    size_t b = i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      size_t e = text.find(text[i], i + 1);
      i = e == std::string_view::npos ? text.size() : e + 1;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                                 text[i] == '_' || text[i] == '.' || text[i] == ':'))
        i++;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             text[i] != '(')
        i++;
    }
    if (i == b) break;
    words.push_back(text.substr(b, i - b));
  }
  if (words.empty() || strncasecmp(words[0].data(), "CREATE", 6) != 0 || words[0].size() != 6)
    return;
  bool clustered = false;
  for (size_t k = 1; k + 1 < words.size(); k++) {
    std::string w = AsciiLower(words[k]);
    if (w == "cluster") {
      clustered = true;
      continue;
    }
    if (w == "unique" || w == "distinct" || w == "temp") continue;
    if (w != "table" && w != "view" && w != "index" && w != "synonym") return;
    std::string_view name = words[k + 1];
    if (size_t colon = name.find(':'); colon != std::string_view::npos)
      name = name.substr(colon + 1);
    std::string owner = sessionUser();
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
      owner = foldOwner(name.substr(0, dot));
      name = name.substr(dot + 1);
    }
    std::string key = AsciiLower(name);
    if (key.size() >= 2 && key.front() == '"') key = key.substr(1, key.size() - 2);
    PendingOwners[key] = owner;
    if (w == "index") PendingClustered[key] = clustered ? 'C' : ' ';
    if (w == "synonym") PendingSynonyms.insert(key);
    return;
  }
}

bool rewriteSynonym(std::string_view sql, std::string &out) {
  // CREATE SYNONYM s FOR t, DROP SYNONYM s (names as the adapter left
  // them: stored names, an attached database's as schema.name).
  std::vector<std::string_view> words = sqlTokens(sql);
  while (!words.empty() && words.back() == ";") words.pop_back();
  auto is = [&](size_t k, const char *w) {
    return k < words.size() && words[k].size() == std::strlen(w) &&
           strncasecmp(words[k].data(), w, words[k].size()) == 0;
  };
  auto plainName = [](std::string_view n) {
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"') return true;
    for (char c : n)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return !n.empty();
  };
  // A name, or schema.name, from token k: its text and the token after.
  auto name = [&](size_t k, std::string &text) {
    if (k >= words.size() || !plainName(words[k])) return words.size() + 1;
    text = std::string(words[k]);
    if (k + 2 < words.size() && words[k + 1] == "." && plainName(words[k + 2])) {
      text += "." + std::string(words[k + 2]);
      return k + 3;
    }
    return k + 1;
  };
  std::string syn, target;
  if (is(0, "CREATE") && is(1, "SYNONYM")) {
    size_t k = name(2, syn);
    if (is(k, "FOR") && name(k + 1, target) == words.size()) {
      out = "CREATE VIEW " + syn + " AS SELECT * FROM " + target;
      return true;
    }
  }
  if (is(0, "DROP") && is(1, "SYNONYM") && name(2, syn) == words.size()) {
    out = "DROP VIEW " + syn;
    return true;
  }
  return false;
}

dbc::Error createCatalog(sqlite3 *db, const std::string &version) {
  dbc::Error e;
  for (const CatalogTable &t : Tables)
    if (e.ok())
      e = dbc::exec(
          db,
          ("CREATE TABLE IF NOT EXISTS " + std::string(t.name) + " (" + t.columns + ")").c_str());
  int tabid = 1;
  for (const CatalogTable &t : Tables) {
    // The catalog describes its own tables too.
    int colno = 1;
    std::vector<dbc::SchemaColumn> cols;
    if (e.ok()) dbc::readColumns(db, "", t.name, cols);
    for (const dbc::SchemaColumn &col : cols) {
      if (!e.ok()) break;
      int coltype = 0, collength = 0;
      std::string decl = col.type;
      if (size_t c = decl.find(" COLLATE"); c != std::string::npos) decl.resize(c);
      columnTypeOf(decl, coltype, collength);
      e = dbc::exec(
          db,
          "INSERT INTO syscolumns (colname, tabid, colno, coltype, collength) VALUES (?, ?, "
          "?, ?, ?)",
          {col.name, tabid, colno++, coltype, collength});
    }
    if (e.ok())
      e = dbc::exec(
          db,
          "INSERT INTO systables (tabname, owner, tabid, tabtype, nrows, created, version, ncols, "
          "nindexes, locklevel) VALUES (?, 'informix', ?, 'T', 0, ?, 0, ?, 0, 'P')",
          {t.name, tabid, today(), colno - 1});
    tabid++;
  }
  if (e.ok())
    e = dbc::exec(
        db,
        "INSERT INTO systables (tabname, owner, tabid, tabtype, nrows, created, version, ncols, "
        "nindexes, locklevel) VALUES (' VERSION', ?, ?, 'T', 0, ?, 0, 0, 0, 'P')",
        {version.substr(0, 8), VersionTabid, today()});
  return e;
}

dbc::Error ensureCatalog() {
  Current.internal = true;
  dbc::Error e;
  bool fresh = false;
  {
    dbc::Statement st;
    e = st.prepare(Current.db.handle(),
                   "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'systables'");
    fresh = e.ok() && st.step() != SQLITE_ROW;
  }
  if (e.ok() && fresh) {
    bool began = !Current.db.inTransaction();
    if (began) e = Current.db.exec("BEGIN");
    if (e.ok()) e = createCatalog(Current.db.handle(), readEngine().version);
    if (e.ok()) e = rebuildCatalog();
    if (began) Current.db.exec(e.ok() ? "COMMIT" : "ROLLBACK");
  } else if (e.ok()) {
    // A catalog of earlier releases numbered the version's row after the
    // catalog's tables (a read-only database keeps it so).
    dbc::Statement st;
    bool moved = st.prepare(Current.db.handle(),
                            "SELECT 1 FROM systables WHERE tabname = ' VERSION' AND tabid <> " +
                                std::to_string(VersionTabid))
                     .ok() &&
                 st.step() == SQLITE_ROW;
    st.finalize();
    if (moved)
      (void)Current.db.exec(("UPDATE systables SET tabid = " + std::to_string(VersionTabid) +
                             " WHERE tabname = ' VERSION'")
                                .c_str());
  }
  Current.internal = false;
  return e;
}

namespace {

// What the catalog already says of each user object, by its stored name
// (lower case); of each index (owner, clustered) and each synonym's table
// (by its TABID's text); and the TABID a new object takes.
struct KnownRows {
  std::map<std::string, Object> objects;
  std::map<std::string, std::pair<std::string, char>> indexInfo; // owner, clustered
  std::map<std::string, int> synonymOf;
  int nextTabid = FirstUserTabid;
};

dbc::Error readKnownRows(KnownRows &known) {
  {
    dbc::Statement st;
    // The TABIDs of objects stored as "owner.name" (a dropped one's
    // row is still there, under that name).
    dbc::Error e = Current.db.exec(
        ("CREATE TABLE IF NOT EXISTS " + std::string(StoredTable) + " (tabid INTEGER PRIMARY KEY)")
            .c_str());
    if (!e.ok()) return e;
    e = st.prepare(Current.db.handle(),
                   "SELECT tabname, owner, tabid, tabtype, nrows, created, CASE WHEN tabid IN "
                   "(SELECT tabid FROM " +
                       std::string(StoredTable) +
                       ") THEN owner || '.' || tabname ELSE tabname END FROM systables WHERE "
                       "tabid >= 100");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) {
      Object o;
      o.name = std::string(st.text(0));
      o.owner = std::string(st.text(1));
      o.tabid = static_cast<int>(st.integer(2));
      o.type = st.text(3).empty() ? 'T' : st.text(3)[0];
      o.nrows = st.integer(4);
      o.created = st.integer(5);
      o.stored = std::string(st.text(6));
      known.nextTabid = std::max(known.nextTabid, o.tabid + 1);
      known.objects[AsciiLower(o.stored)] = o;
    }
  }
  {
    dbc::Statement st;
    if (st.prepare(Current.db.handle(), "SELECT idxname, owner, clustered FROM sysindexes").ok())
      while (st.step() == SQLITE_ROW)
        known.indexInfo[AsciiLower(st.text(0))] = {std::string(st.text(1)),
                                                   st.text(2).empty() ? ' ' : st.text(2)[0]};
  }
  {
    dbc::Statement st;
    if (st.prepare(Current.db.handle(), "SELECT tabid, btabid FROM syssyntable").ok())
      while (st.step() == SQLITE_ROW)
        known.synonymOf[std::to_string(st.integer(0))] = static_cast<int>(st.integer(1));
  }
  return {};
}

// The user's tables and views as SQLite has them now, each with what the
// catalog knew of it; a new one takes the next TABID, and its owner from
// its stored name, its CREATE or the session's user.
dbc::Error readObjects(KnownRows &known, std::vector<Object> &objects) {
  dbc::Statement st;
  dbc::Error e = st.prepare(
      Current.db.handle(),
      "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'esql\\_%' ESCAPE '\\' "
      "ORDER BY rowid");
  if (!e.ok()) return e;
  while (st.step() == SQLITE_ROW) {
    std::string stored(st.text(0));
    if (isCatalogName(stored)) continue;
    // Another owner's object of a name in use: "owner.name".
    size_t dot = stored.rfind('.');
    std::string name = dot == std::string::npos ? stored : stored.substr(dot + 1);
    Object o;
    auto it = known.objects.find(AsciiLower(stored));
    if (it != known.objects.end()) {
      o = it->second;
      o.name = name;
      if (o.type != 'S') o.type = st.text(1) == "view" ? 'V' : 'T';
    } else {
      o.name = name;
      o.tabid = known.nextTabid++;
      o.type = st.text(1) == "view" ? 'V' : 'T';
      o.created = today();
      auto p = PendingOwners.find(AsciiLower(name));
      o.owner = dot != std::string::npos   ? stored.substr(0, dot)
                : p != PendingOwners.end() ? p->second
                                           : sessionUser();
    }
    o.stored = std::move(stored);
    objects.push_back(std::move(o));
  }
  return {};
}

// The views a CREATE SYNONYM made since the last rebuild become synonyms
// of the objects they select from.
void markNewSynonyms(std::vector<Object> &objects, KnownRows &known) {
  for (Object &o : objects) {
    if (!PendingSynonyms.count(AsciiLower(o.name)) || known.objects.count(AsciiLower(o.stored)))
      continue;
    o.type = 'S';
    std::string target = AsciiLower(synonymTarget(o.stored));
    int btabid = -1;
    for (const Object &b : objects)
      if (AsciiLower(b.stored) == target) btabid = b.tabid;
    known.synonymOf[std::to_string(o.tabid)] = btabid;
  }
}

// The catalog's rows of user objects go, and the objects stored as
// "owner.name" are noted again.
dbc::Error clearUserRows(const std::vector<Object> &objects) {
  dbc::Error e;
  for (const char *sql :
       {"DELETE FROM systables WHERE tabid >= 100", "DELETE FROM syscolumns WHERE tabid >= 100",
        "DELETE FROM sysindexes WHERE tabid >= 100", "DELETE FROM sysconstraints",
        "DELETE FROM sysreferences", "DELETE FROM syssyntable", "DELETE FROM esql_stored"})
    if (e.ok()) e = Current.db.exec(sql);
  for (const Object &o : objects)
    if (e.ok() && o.stored != o.name)
      e = execArgs("INSERT INTO " + std::string(StoredTable) + " (tabid) VALUES (?)", {o.tabid});
  return e;
}

// The constraints numbered in order over all objects, each named by its
// table's TABID and its number.
void numberConstraints(std::vector<Object> &objects) {
  int constrid = 1;
  for (Object &o : objects)
    for (Constraint &c : o.constraints) {
      c.id = constrid++;
      c.name = "c" + std::to_string(o.tabid) + "_" + std::to_string(c.id);
    }
}

// The SYSTABLES row of an object, a synonym's SYSSYNTABLE row, and the
// SYSCOLUMNS rows of its columns' types as declared (a synonym has no
// columns of its own).
dbc::Error writeTableRows(const Object &o, const KnownRows &known) {
  bool synonym = o.type == 'S';
  dbc::Error e = execArgs(
      "INSERT INTO systables (tabname, owner, tabid, rowsize, ncols, nindexes, nrows, created, "
      "version, tabtype, locklevel) VALUES (?, ?, ?, 0, ?, ?, ?, ?, 0, ?, 'P')",
      {o.name, o.owner, o.tabid, synonym ? 0 : static_cast<int>(o.columns.size()),
       static_cast<int>(o.indexes.size()), o.nrows, o.created, std::string(1, o.type)});
  if (o.type == 'S') {
    auto s = known.synonymOf.find(std::to_string(o.tabid));
    if (e.ok())
      e = execArgs("INSERT INTO syssyntable (tabid, btabid) VALUES (?, ?)",
                   {o.tabid, s == known.synonymOf.end() ? -1 : s->second});
  }
  std::vector<dbc::SchemaColumn> cols;
  if (e.ok() && !synonym) dbc::readColumns(Current.db.handle(), "", o.stored, cols);
  int colno = 1;
  for (const dbc::SchemaColumn &col : cols) {
    if (!e.ok()) break;
    int coltype = 0, collength = 0;
    columnTypeOf(col.type, coltype, collength);
    if (col.notNull) coltype += SQLNONULL;
    e = execArgs("INSERT INTO syscolumns (colname, tabid, colno, coltype, collength) VALUES "
                 "(?, ?, ?, ?, ?)",
                 {col.name, o.tabid, colno++, coltype, collength});
  }
  return e;
}

// The SYSINDEXES rows of an object's indexes: the owner and clustering a
// CREATE INDEX gave since the last rebuild, else those the catalog had.
dbc::Error writeIndexRows(const Object &o, const KnownRows &known) {
  dbc::Error e;
  for (const Index &ix : o.indexes) {
    if (!e.ok()) break;
    auto info = known.indexInfo.find(AsciiLower(ix.name));
    std::string owner = o.owner;
    char clustered = ' ';
    if (auto p = PendingOwners.find(AsciiLower(ix.name)); p != PendingOwners.end())
      owner = p->second;
    else if (info != known.indexInfo.end() && ix.name[0] != ' ')
      owner = info->second.first;
    if (auto p = PendingClustered.find(AsciiLower(ix.name)); p != PendingClustered.end())
      clustered = p->second;
    else if (info != known.indexInfo.end())
      clustered = info->second.second;
    std::string sql = "INSERT INTO sysindexes (idxname, owner, tabid, idxtype, clustered";
    std::string values = ") VALUES (?, ?, ?, ?, ?";
    for (size_t k = 0; k < 16; k++) {
      sql += ", part" + std::to_string(k + 1);
      values += ", " + std::to_string(k < ix.parts.size() ? ix.parts[k] : 0);
    }
    e = execArgs(sql + values + ")",
                 {ix.name, owner, o.tabid, std::string(1, ix.type), std::string(1, clustered)});
  }
  return e;
}

// The SYSCONSTRAINTS rows of an object's constraints, and a foreign key's
// SYSREFERENCES row; byName: the objects by stored name (lower case).
dbc::Error writeConstraintRows(const Object &o,
                               const std::map<std::string, const Object *> &byName) {
  dbc::Error e;
  for (const Constraint &c : o.constraints) {
    if (!e.ok()) break;
    e = execArgs(
        "INSERT INTO sysconstraints (constrid, constrname, owner, tabid, constrtype, idxname) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {c.id, c.name, o.owner, o.tabid, std::string(1, c.type), c.idx});
    if (c.type != 'R' || !e.ok()) continue;
    // The referenced key: the primary key, or the unique one on
    // the columns named.
    auto p = byName.find(c.refTable);
    int primary = -1, ptabid = -1;
    if (p != byName.end()) {
      const Object &r = *p->second;
      ptabid = r.tabid;
      std::vector<int> want;
      for (const std::string &col : c.refColumns) want.push_back(colnoOf(r, col));
      for (const Constraint &k : r.constraints)
        if ((k.type == 'P' && (want.empty() || k.parts == want)) ||
            (k.type == 'U' && !want.empty() && k.parts == want))
          if (primary < 0 || k.type == 'P') primary = k.id;
    }
    e = execArgs(
        "INSERT INTO sysreferences (constrid, \"PRIMARY\", ptabid, updrule, delrule, matchtype, "
        "pendant) VALUES (?, ?, ?, ?, ?, 'N', 'N')",
        {c.id, primary, ptabid, std::string(1, c.updRule), std::string(1, c.delRule)});
  }
  return e;
}

} // namespace

dbc::Error rebuildCatalog() {
  bool wasInternal = Current.internal;
  Current.internal = true;
  struct Restore {
    bool v;
    ~Restore() { Current.internal = v; }
  } restore{wasInternal};
  KnownRows known;
  if (dbc::Error e = readKnownRows(known); !e.ok()) return e;
  std::vector<Object> objects;
  if (dbc::Error e = readObjects(known, objects); !e.ok()) return e;
  for (Object &o : objects) readObject(o);
  markNewSynonyms(objects, known);
  // Write it all anew.
  dbc::Error e = clearUserRows(objects);
  std::map<std::string, const Object *> byName; // by stored name
  for (const Object &o : objects) byName[AsciiLower(o.stored)] = &o;
  numberConstraints(objects);
  for (const Object &o : objects) {
    if (e.ok()) e = writeTableRows(o, known);
    if (e.ok()) e = writeIndexRows(o, known);
    if (e.ok()) e = writeConstraintRows(o, byName);
  }
  PendingOwners.clear();
  PendingClustered.clear();
  PendingSynonyms.clear();
  return e;
}

bool CatalogColumns::find(const char *table, const char *column, IfxType &type, bool &notNull) {
  // (Run past the authorizer also when a schema change compiles it
  // again as it steps.)
  InternalScope internal;
  if (!st_.isPrepared()) {
    // A stored "owner.name" is that owner's; a plain name the table's
    // whose owner has no such object.
    (void)st_.prepare(Current.db.handle(),
                      "SELECT C.coltype, C.collength FROM main.syscolumns C, main.systables T "
                      "WHERE T.tabname = ?1 AND C.tabid = T.tabid AND C.colname = ?2 AND CASE "
                      "WHEN ?3 IS NULL THEN NOT EXISTS (SELECT 1 FROM main.sqlite_schema S "
                      "WHERE S.name = T.owner || '.' || T.tabname) ELSE T.owner = ?3 END");
  }
  if (!st_.isPrepared()) return false;
  st_.reset();
  st_.clearBindings();
  std::string_view stored(table);
  if (size_t dot = stored.rfind('.'); dot != std::string_view::npos) {
    st_.bindText(1, stored.substr(dot + 1));
    st_.bindText(3, stored.substr(0, dot));
  } else {
    st_.bindText(1, stored);
  }
  st_.bindText(2, column);
  const bool found = st_.step() == SQLITE_ROW;
  const int coltype = found ? static_cast<int>(st_.integer(0)) : 0,
            collength = found ? static_cast<int>(st_.integer(1)) : 0;
  st_.reset();
  if (!found) return false;
  type.type = static_cast<int16_t>(coltype & 0xff);
  notNull = (coltype & SQLNONULL) != 0;
  // VARCHAR's catalog length also holds its reserve; DESCRIBE gives the
  // maximum. Other lengths are the same in both.
  switch (type.type) {
  case SQLCHAR:
  case SQLDECIMAL:
  case SQLDTIME:
  case SQLINTERVAL: type.len = static_cast<int16_t>(collength); break;
  case SQLVCHAR: type.len = static_cast<int16_t>(collength & 255); break;
  default: break;
  }
  return true;
}

dbc::Error updateStatistics(std::string_view table) {
  Current.internal = true;
  dbc::Error e;
  std::vector<std::pair<std::string, int>> targets;
  {
    dbc::Statement st;
    e = st.prepare(Current.db.handle(), "SELECT " + storedNameOfRow("main") +
                                            ", tabid FROM systables T WHERE tabtype = 'T' AND "
                                            "tabid >= 100");
    while (e.ok() && st.step() == SQLITE_ROW) {
      std::string name(st.text(0));
      if (table.empty() || strcasecmp(name.c_str(), std::string(table).c_str()) == 0)
        targets.emplace_back(name, static_cast<int>(st.integer(1)));
    }
  }
  for (const auto &[name, tabid] : targets) {
    if (!e.ok()) break;
    dbc::Statement count;
    e = count.prepare(Current.db.handle(), "SELECT count(*) FROM " + dbc::quoteIdentifier(name));
    if (e.ok() && count.step() == SQLITE_ROW)
      e = execArgs("UPDATE systables SET nrows = ? WHERE tabid = ?", {count.integer(0), tabid});
  }
  Current.internal = false;
  return e;
}

} // namespace esql
