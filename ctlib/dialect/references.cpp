// What a new view or foreign key names must exist when it is made.
//
// SQLite takes CREATE VIEW over any names and a REFERENCES clause to any
// table and columns, and fails only when a row is read or written. The
// server refuses such an object at CREATE: a view whose text names a table
// or view that is not there (208), a foreign key to a table that is not
// there (208) or to columns that are not its primary key or a unique index,
// or not as many (1776). The check runs when the statement compiles, so a
// refused statement makes nothing.
#include "dialect.h"
#include "rewrite.h"

#include "dbschema.h"

#include <algorithm>

namespace ct {

namespace {

using namespace rw;

// SQLite's own refusal, when it compiles a foreign key, of two column
// lists of different lengths.
constexpr std::string_view CountMismatch = "number of columns in foreign key does not match";

// A key as a set of column names: lower case, in order.
using Key = std::vector<std::string>;

Key keyOf(std::vector<std::string> columns) {
  for (std::string &c : columns) c = AsciiLower(c);
  std::sort(columns.begin(), columns.end());
  return columns;
}

struct ForeignKey {
  std::string name;                 // the constraint's name, or empty
  std::vector<std::string> columns; // the referencing columns
  std::string table;                // the referenced table, as SQLite holds it
  std::vector<std::string> to;      // the referenced columns; none: the primary key
};

// What a CREATE TABLE or ALTER TABLE ... ADD declares: its foreign keys and,
// for a CREATE TABLE, the table's own keys (which a foreign key to the
// table itself references).
struct Declared {
  std::string schema = "main", table;
  bool creates = false;
  Key primary;
  std::vector<Key> unique;
  std::vector<ForeignKey> keys;
};

// The names of the parenthesised list opening at token i; next is the
// token after it.
std::vector<std::string> nameList(std::string_view sql, const Toks &t, size_t i, size_t &next) {
  std::vector<std::string> out;
  size_t close = closing(sql, t, i);
  for (size_t k = i + 1; k < close && k < t.size(); k++)
    if (ident(t, k)) out.push_back(bareName(sql, t[k]));
  next = close + 1;
  return out;
}

// REFERENCES at token r: the table and its columns.
void referenced(std::string_view sql, const Toks &t, size_t r, ForeignKey &fk) {
  if (ident(t, r + 1)) fk.table = bareName(sql, t[r + 1]);
  size_t next;
  if (isPunct(sql, t, r + 2, "(")) fk.to = nameList(sql, t, r + 2, next);
}

// The list after PRIMARY KEY or UNIQUE (past CLUSTERED or NONCLUSTERED)
// from token i, if there is one before token e.
bool keyList(std::string_view sql, const Toks &t, size_t i, size_t e, Key &key) {
  while (i < e && !isPunct(sql, t, i, "(")) i++;
  if (i >= e) return false;
  size_t next;
  key = keyOf(nameList(sql, t, i, next));
  return true;
}

// One element of a table's list, tokens [b, e): a column with its
// constraints, or a table constraint.
void element(std::string_view sql, const Toks &t, size_t b, size_t e, Declared &d) {
  if (isWordAt(sql, t, b, "column")) b++;
  std::string name;
  if (isWordAt(sql, t, b, "constraint") && b + 1 < e) {
    name = bareName(sql, t[b + 1]);
    b += 2;
  }
  if (b >= e) return;
  Key key;
  if (isWordAt(sql, t, b, "primary") && isWordAt(sql, t, b + 1, "key")) {
    if (keyList(sql, t, b + 2, e, key)) d.primary = key;
    return;
  }
  if (isWordAt(sql, t, b, "unique")) {
    if (keyList(sql, t, b + 1, e, key)) d.unique.push_back(key);
    return;
  }
  if (isWordAt(sql, t, b, "foreign") && isWordAt(sql, t, b + 1, "key") &&
      isPunct(sql, t, b + 2, "(")) {
    ForeignKey fk{name, {}, {}, {}};
    size_t r;
    fk.columns = nameList(sql, t, b + 2, r);
    if (!isWordAt(sql, t, r, "references")) return;
    referenced(sql, t, r, fk);
    d.keys.push_back(fk);
    return;
  }
  if (isWordAt(sql, t, b, "check") || !ident(t, b)) return;
  // A column: its own constraints follow its type.
  std::string column = bareName(sql, t[b]);
  int depth = 0;
  for (size_t k = b + 1; k < e; k++) {
    if (isPunct(sql, t, k, "(")) depth++;
    if (isPunct(sql, t, k, ")")) depth--;
    if (depth != 0) continue;
    if (isWordAt(sql, t, k, "constraint") && k + 1 < e) {
      name = bareName(sql, t[k + 1]);
    } else if (isWordAt(sql, t, k, "primary") && isWordAt(sql, t, k + 1, "key")) {
      d.primary = keyOf({column});
      name.clear();
    } else if (isWordAt(sql, t, k, "unique")) {
      d.unique.push_back(keyOf({column}));
      name.clear();
    } else if (isWordAt(sql, t, k, "check")) {
      name.clear();
    } else if (isWordAt(sql, t, k, "references")) {
      ForeignKey fk{name, {column}, {}, {}};
      referenced(sql, t, k, fk);
      d.keys.push_back(fk);
      name.clear();
    }
  }
}

// Reads CREATE TABLE t (...) or ALTER TABLE t ADD ...; false for another
// statement.
bool declared(std::string_view sql, Declared &d) {
  Toks t = significant(sql);
  d.creates = isWordAt(sql, t, 0, "create");
  if (!(d.creates || isWordAt(sql, t, 0, "alter")) || !isWordAt(sql, t, 1, "table") || !ident(t, 2))
    return false;
  size_t at = 3;
  d.table = bareName(sql, t[2]);
  if (isPunct(sql, t, 3, ".") && ident(t, 4)) {
    d.schema = d.table;
    d.table = bareName(sql, t[4]);
    at = 5;
  }
  size_t b, end;
  if (d.creates) {
    if (!isPunct(sql, t, at, "(")) return false;
    b = at + 1;
    end = closing(sql, t, at);
  } else {
    if (!isWordAt(sql, t, at, "add")) return false;
    b = at + 1;
    end = t.size();
  }
  int depth = 0;
  for (size_t k = b; k <= end && k <= t.size(); k++) {
    bool last = k == end || k == t.size();
    if (!last && isPunct(sql, t, k, "(")) depth++;
    if (!last && isPunct(sql, t, k, ")")) depth--;
    if (last || (depth == 0 && isPunct(sql, t, k, ","))) {
      element(sql, t, b, std::min(k, t.size()), d);
      b = k + 1;
    }
  }
  return true;
}

// The keys of table in schema: its primary key (empty: none) and the
// column sets of its unique indexes. False when there is no such table;
// a view has none.
bool tableKeys(sqlite3 *db, const std::string &schema, const std::string &table, Key &primary,
               std::vector<Key> &unique) {
  std::string type;
  (void)dbc::query(db,
                   "SELECT type FROM " + dbc::quoteIdentifier(schema) +
                       ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE "
                       "NOCASE",
                   {table}, [&](dbc::Statement &st) { type = std::string(st.text(0)); });
  if (type.empty()) return false;
  if (type != "table") return true;
  std::vector<dbc::SchemaColumn> columns;
  std::vector<dbc::SchemaIndex> indexes;
  (void)dbc::readColumns(db, schema, table, columns);
  (void)dbc::readIndexes(db, schema, table, indexes);
  std::vector<std::string> names;
  for (int cid : dbc::primaryKey(columns)) names.push_back(columns[static_cast<size_t>(cid)].name);
  primary = keyOf(names);
  for (const dbc::SchemaIndex &x : indexes) {
    if (!x.unique || x.partial) continue;
    names.clear();
    for (const dbc::SchemaIndex::Part &part : x.parts)
      if (part.cid >= 0 && static_cast<size_t>(part.cid) < columns.size())
        names.push_back(columns[static_cast<size_t>(part.cid)].name);
    // An index over an expression is no key a foreign key can reference.
    if (!names.empty() && names.size() == x.parts.size()) unique.push_back(keyOf(names));
  }
  return true;
}

// The server's refusal of foreign keys of the statement whose referenced
// table is missing or whose columns match none of its keys; ok when each
// holds.
dbc::Error foreignKeysRefused(CS_CONNECTION *con, std::string_view sql) {
  Declared d;
  // A session's #table keeps its references as before: SQLite looks for
  // the referenced table among the session's own.
  if (!declared(sql, d) || eq(d.schema, "temp")) return {};
  for (const ForeignKey &fk : d.keys) {
    Key primary;
    std::vector<Key> unique;
    if (d.creates && AsciiLower(fk.table) == AsciiLower(d.table)) {
      primary = d.primary;
      unique = d.unique;
    } else {
      InternalScope in(con);
      if (!tableKeys(con->db().handle(), d.schema, fk.table, primary, unique))
        return {SQLITE_ERROR, "no such table: " + fk.table};
    }
    Key to = fk.to.empty() ? primary : keyOf(fk.to);
    bool matches = !to.empty() && to.size() == fk.columns.size() &&
                   (to == primary || std::find(unique.begin(), unique.end(), to) != unique.end());
    if (!matches)
      return {SQLITE_ERROR, std::string(NoCandidateKeyText) + " '" + fk.table +
                                "' that match the referencing column list in the foreign key '" +
                                (fk.name.empty() ? d.table : fk.name) + "'."};
  }
  return {};
}

// The server's refusal of CREATE VIEW whose text names a table or view that
// is not there; ok otherwise, and for another statement.
dbc::Error viewRefused(CS_CONNECTION *con, std::string_view sql) {
  Toks t = significant(sql);
  if (!isWordAt(sql, t, 0, "create") || !isWordAt(sql, t, 1, "view")) return {};
  int depth = 0;
  size_t as = 2;
  for (; as < t.size() && !(depth == 0 && isWordAt(sql, t, as, "as")); as++) {
    if (isPunct(sql, t, as, "(")) depth++;
    if (isPunct(sql, t, as, ")")) depth--;
  }
  if (as + 1 >= t.size()) return {};
  InternalScope in(con);
  dbc::Statement st;
  dbc::Error e = st.prepare(con->db().handle(), sql.substr(t[as + 1].pos), nullptr);
  if (e.message.find("no such table") != std::string::npos ||
      e.message.find("no such view") != std::string::npos)
    return e;
  return {};
}

} // namespace

dbc::Error madeOverMissing(CS_CONNECTION *con, std::string_view sql, const dbc::Error &prepared) {
  size_t p = sql.find_first_not_of(" \t\r\n");
  if (p == std::string_view::npos) return prepared;
  bool creates = eq(sql.substr(p, 6), "create");
  if (!creates && !eq(sql.substr(p, 5), "alter")) return prepared;
  if (prepared.ok() && creates && holds(sql, "view")) {
    dbc::Error refused = viewRefused(con, sql);
    if (!refused.ok()) return refused;
  }
  bool mismatch = prepared.message.find(CountMismatch) != std::string::npos;
  if ((prepared.ok() || mismatch) && holds(sql, "references")) {
    dbc::Error refused = foreignKeysRefused(con, sql);
    if (!refused.ok()) return refused;
  }
  return prepared;
}

} // namespace ct
