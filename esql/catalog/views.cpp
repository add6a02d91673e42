// What a dropped table leaves behind, taken away as the engine does: the
// views and synonyms (views to SQLite) over it, and those over them in
// turn (a view whose text names a table or view that no longer exists no
// longer compiles; such views are dropped until every view left
// compiles), and the referential constraints of other tables that name
// it (their REFERENCES clauses leave the tables' stored definitions; no
// row changes).
#include "catalog.h"
#include "dbtokens.h"
#include "esqlsession.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace esql {

namespace {

std::string lowerUnquoted(std::string_view name) {
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '`' || name.front() == '['))
    name = name.substr(1, name.size() - 2);
  return AsciiLower(name);
}

// sql (a CREATE TABLE text) without its first REFERENCES clause naming a
// table of missing (lower case): a table constraint goes whole, a column
// constraint from its CONSTRAINT name or REFERENCES through its ON
// DELETE/UPDATE actions. False when there is none.
bool stripReference(std::string &sql, const std::set<std::string> &missing) {
  std::vector<dbc::Token> t;
  for (const dbc::Token &k : dbc::tokenize(sql, dbc::TokenOptions{}))
    if (k.kind != dbc::Token::Blank && k.kind != dbc::Token::Comment) t.push_back(k);
  auto word = [&](size_t i, std::string_view w) {
    return i < t.size() && dbc::isWord(sql, t[i], w);
  };
  auto punct = [&](size_t i, char c) {
    return i < t.size() && t[i].kind == dbc::Token::Punct && t[i].len == 1 && sql[t[i].pos] == c;
  };
  int depth = 0;
  size_t segStart = 0, sepBefore = 0; // first token of the element, the comma before it (0: none)
  for (size_t i = 0; i < t.size(); i++) {
    if (punct(i, '(')) {
      if (++depth == 1) segStart = i + 1, sepBefore = 0;
      continue;
    }
    if (punct(i, ')')) {
      depth--;
      continue;
    }
    if (depth == 1 && punct(i, ',')) {
      segStart = i + 1, sepBefore = i;
      continue;
    }
    if (depth != 1 || !word(i, "REFERENCES") || i + 1 >= t.size() ||
        !missing.count(lowerUnquoted(t[i + 1].text(sql))))
      continue;
    size_t from, to; // byte range to cut
    bool tableConstraint = word(segStart, "FOREIGN") ||
                           (word(segStart, "CONSTRAINT") && word(segStart + 2, "FOREIGN"));
    if (tableConstraint && sepBefore > 0) {
      size_t end = i + 1;
      int d = 0;
      while (end < t.size() && !(d == 0 && (punct(end, ',') || punct(end, ')')))) {
        d += punct(end, '(') ? 1 : punct(end, ')') ? -1 : 0;
        end++;
      }
      from = t[sepBefore].pos;
      to = t[end - 1].pos + t[end - 1].len;
    } else {
      size_t start = i >= segStart + 2 && word(i - 2, "CONSTRAINT") ? i - 2 : i;
      size_t j = i + 2;
      if (punct(j, '(')) {
        while (j < t.size() && !punct(j, ')')) j++;
        j++;
      }
      while (word(j, "ON") && (word(j + 1, "DELETE") || word(j + 1, "UPDATE"))) {
        if (word(j + 2, "SET") || word(j + 2, "NO"))
          j += 4;
        else
          j += 3;
      }
      j = std::min(j, t.size());
      from = t[start].pos;
      to = t[j - 1].pos + t[j - 1].len;
    }
    sql.erase(from, to - from);
    return true;
  }
  return false;
}

} // namespace

dbc::Error dropDanglingReferences() {
  sqlite3 *db = Current.db.handle();
  InternalScope internal;
  std::set<std::string> tables, missing;
  std::vector<std::pair<std::string, std::string>> referencing; // name, sql
  {
    dbc::Statement st;
    dbc::Error e = st.prepare(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table'");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) {
      tables.insert(lowerUnquoted(st.text(0)));
      referencing.emplace_back(std::string(st.text(0)), std::string(st.text(1)));
    }
  }
  std::vector<std::pair<std::string, std::string>> changed;
  for (auto &[name, sql] : referencing) {
    std::set<std::string> gone;
    dbc::Statement fk;
    dbc::Error e = fk.prepare(db, "SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?1)");
    if (!e.ok()) return e;
    fk.bindText(1, name);
    while (fk.step() == SQLITE_ROW)
      if (!tables.count(lowerUnquoted(fk.text(0)))) gone.insert(lowerUnquoted(fk.text(0)));
    if (gone.empty()) continue;
    std::string text = sql;
    for (int guard = 0; guard < 1000 && stripReference(text, gone); guard++) {
    }
    changed.emplace_back(name, text);
  }
  if (changed.empty()) return {};
  // The definitions change in place (no stored row changes with them);
  // the schema version tells every connection to read them again.
  int64_t version = 0;
  {
    dbc::Statement st;
    if (dbc::Error e = st.prepare(db, "PRAGMA schema_version"); !e.ok()) return e;
    if (st.step() == SQLITE_ROW) version = st.integer(0);
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  dbc::Error e = Current.db.exec("PRAGMA writable_schema = ON");
  for (const auto &[name, text] : changed) {
    if (!e.ok()) break;
    dbc::Statement up;
    e = up.prepare(db, "UPDATE sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2");
    if (e.ok()) {
      up.bindText(1, text);
      up.bindText(2, name);
      if (up.step() != SQLITE_DONE) e = Current.db.lastError();
    }
  }
  if (e.ok())
    e = Current.db.exec(("PRAGMA schema_version = " + std::to_string(version + 1)).c_str());
  dbc::Error off = Current.db.exec("PRAGMA writable_schema = OFF");
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return e.ok() ? off : e;
}

dbc::Error dropOrphanViews() {
  sqlite3 *db = Current.db.handle();
  InternalScope internal;
  // Each pass drops at least one view or ends, so the loop is bounded
  // by the number of views.
  for (;;) {
    std::vector<std::pair<std::string, std::string>> views; // schema, name
    {
      dbc::Statement st;
      dbc::Error e =
          st.prepare(db, "SELECT 'main', name FROM sqlite_schema WHERE type = 'view' UNION ALL "
                         "SELECT 'temp', name FROM sqlite_temp_schema WHERE type = 'view'");
      if (!e.ok()) return e;
      while (st.step() == SQLITE_ROW)
        views.emplace_back(std::string(st.text(0)), std::string(st.text(1)));
    }
    std::vector<std::string> orphans;
    for (const auto &[schema, name] : views) {
      std::string target = schema + "." + dbc::quoteIdentifier(name);
      dbc::Statement probe;
      dbc::Error e = probe.prepare(db, ("SELECT * FROM " + target).c_str());
      if (!e.ok() && e.message.find("no such table") != std::string::npos)
        orphans.push_back(target);
    }
    if (orphans.empty()) return {};
    for (const std::string &v : orphans)
      if (dbc::Error e = Current.db.exec(("DROP VIEW IF EXISTS " + v).c_str()); !e.ok()) return e;
  }
}

} // namespace esql
