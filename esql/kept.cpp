// INSERT statements kept compiled by their form.
//
// A script that loads a table prepares many INSERTs that differ only in
// their literals. Such a text, INSERT INTO table [(columns)] VALUES (items)
// with each item a number, a negative number, a single-quoted string or
// NULL, is adapted and compiled the whole way once with its literals
// turned into parameters, and the compiled statement is kept by its form:
// the text with each literal's place marked by its kind. The next text of
// that form runs the kept statement with its own literals bound, each as
// SQLite reads the literal.
//
// A form is kept only when the adapter left every literal as it was, or
// wrapped a number or string for an exact column (esql_deckey), which it
// does for every literal of that kind in that place; any other rewriting
// (a DATE's text read into its day number) leaves the form to the usual
// road. Kept statements last while the schema they were adapted against
// (and its TEMP tables') holds, and belong to the open database.
//
// A name prepared again with the very text it holds keeps its compiled
// statement in the same way, for a plain data change (INSERT, UPDATE,
// DELETE of the open database's tables) that no cursor holds, while the
// schema versions it was compiled under hold and the session has run no
// statement that changes the schema or the catalog since (such a change
// rolled back would give an earlier version back).
#include "dbtokens.h"
#include "esqlint.h"

#include <strings.h>

#include <cstdlib>
#include <map>

namespace esql {

namespace {

// An item of the VALUES list of the client's text.
struct Item {
  char kind;                // 'I' integer, 'R' number with a point, 'S' string, 'N' NULL;
                            // 'i', 'r' negative numbers
  std::string_view written; // the item's text, a sign included
  std::string value;        // the string's content, or the number as SQLite reads it
};

// The significant tokens of sql; false when it holds a comment.
bool significant(std::string_view sql, const dbc::TokenOptions &options,
                 std::vector<dbc::Token> &all, std::vector<const dbc::Token *> &t) {
  all = dbc::tokenize(sql, options);
  for (const dbc::Token &x : all) {
    if (x.kind == dbc::Token::Comment) return false;
    if (x.kind != dbc::Token::Blank) t.push_back(&x);
  }
  return true;
}

// The form of text and its items; false when it is no such INSERT.
bool formOf(std::string_view text, std::string &key, std::vector<Item> &items) {
  std::vector<dbc::Token> all;
  std::vector<const dbc::Token *> t;
  if (!significant(text, {true, false, false}, all, t)) return false;
  auto at = [&](size_t i) { return i < t.size() ? t[i] : nullptr; };
  auto name = [&](size_t i) {
    return at(i) && t[i]->kind == dbc::Token::Word && !dbc::isWordAt(text, t[i], "values") &&
           !dbc::isWordAt(text, t[i], "select");
  };
  if (!dbc::isWordAt(text, at(0), "insert") || !dbc::isWordAt(text, at(1), "into") || !name(2))
    return false;
  size_t k = 3;
  if (dbc::isPunctAt(text, at(k), '(')) {
    for (k++;; k += 2) {
      if (!name(k)) return false;
      if (dbc::isPunctAt(text, at(k + 1), ')')) break;
      if (!dbc::isPunctAt(text, at(k + 1), ',')) return false;
    }
    k += 2;
  }
  if (!dbc::isWordAt(text, at(k), "values") || !dbc::isPunctAt(text, at(k + 1), '(')) return false;
  for (size_t i = 0; i <= k + 1; i++) (key += ' ') += t[i]->text(text);
  for (k += 2;; k++) {
    const dbc::Token *x = at(k);
    bool negative = dbc::isPunctAt(text, x, '-');
    if (negative) x = at(++k);
    if (!x) return false;
    std::string_view s = x->text(text);
    size_t from = negative ? t[k - 1]->pos : x->pos;
    std::string_view written = text.substr(from, x->pos + x->len - from);
    if (x->kind == dbc::Token::Number) {
      // Numbers of at most 15 characters only.
      char kind = s.size() <= 15 ? dbc::literalNumberKind(s, false) : 0;
      if (!kind) return false;
      if (negative) kind = kind == 'I' ? 'i' : 'r';
      items.push_back({kind, written, std::string(s)});
    } else if (negative) {
      return false;
    } else if (x->kind == dbc::Token::String && s.size() >= 2 && s.front() == '\'' &&
               s.back() == '\'') {
      std::string v;
      for (size_t i = 1; i + 1 < s.size(); i++) {
        v += s[i];
        if (s[i] == '\'') i++;
      }
      items.push_back({'S', written, std::move(v)});
    } else if (dbc::isWordAt(text, x, "null")) {
      items.push_back({'N', written, {}});
    } else {
      return false;
    }
    key += items.back().kind == 'N' ? std::string(" ") += written
                                    : std::string(" \1") += items.back().kind;
    const dbc::Token *next = at(++k);
    if (dbc::isPunctAt(text, next, ')')) {
      key += " )";
      return k + 1 == t.size();
    }
    if (!dbc::isPunctAt(text, next, ',')) return false;
    key += " ,";
  }
}

// The adapted text of a form's first text with its literals as the
// parameters ?1, ?2, ...: false when the adapter did to a literal what it
// may not do alike to every literal of its kind in that place.
bool withParameters(std::string &sql, const std::vector<Item> &items,
                    std::vector<KeptLiteral> &literals) {
  std::vector<dbc::Token> all;
  std::vector<const dbc::Token *> t;
  if (!significant(sql, dbc::TokenOptions{}, all, t)) return false;
  size_t k = 0;
  int depth = 0;
  for (; k < t.size(); k++) {
    if (dbc::isPunctAt(sql, t[k], '(')) depth++;
    if (dbc::isPunctAt(sql, t[k], ')')) depth--;
    if (depth == 0 && dbc::isWordAt(sql, t[k], "values")) break;
  }
  if (k + 1 >= t.size() || !dbc::isPunctAt(sql, t[k + 1], '(')) return false;
  // The items of the adapted list: the spans of their tokens.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t first = k + 2, close = 0;
  depth = 0;
  for (size_t j = k + 2; j < t.size() && !close; j++) {
    bool comma = depth == 0 && dbc::isPunctAt(sql, t[j], ',');
    bool end = depth == 0 && dbc::isPunctAt(sql, t[j], ')');
    if (dbc::isPunctAt(sql, t[j], '(')) depth++;
    if (dbc::isPunctAt(sql, t[j], ')')) depth--;
    if (!comma && !end) continue;
    if (j == first) return false;
    spans.emplace_back(t[first]->pos, t[j - 1]->pos + t[j - 1]->len);
    first = j + 1;
    if (end) close = j;
  }
  // The adapter may add items (a SERIAL left out), never anything after.
  if (!close || close + 1 != t.size() || spans.size() < items.size()) return false;
  std::string out;
  size_t copied = 0;
  literals.clear();
  for (size_t i = 0; i < items.size(); i++) {
    const Item &item = items[i];
    std::string_view adapted =
        std::string_view(sql).substr(spans[i].first, spans[i].second - spans[i].first);
    std::string param = "?" + std::to_string(literals.size() + 1), replacement;
    char kind = item.kind;
    if (adapted == item.written) {
      if (kind == 'N') continue;
      replacement = param;
    } else if ((kind == 'I' || kind == 'R') &&
               adapted == "esql_deckey('" + std::string(item.written) + "')") {
      replacement = "esql_deckey(" + param + ")";
      kind = 'S';
    } else if (kind == 'S' && adapted == "esql_deckey(" + std::string(item.written) + ")") {
      replacement = "esql_deckey(" + param + ")";
    } else {
      return false;
    }
    out.append(sql, copied, spans[i].first - copied);
    out += replacement;
    copied = spans[i].second;
    literals.push_back({static_cast<int>(literals.size() + 1), kind, {}, 0, 0});
  }
  out.append(sql, copied);
  sql = std::move(out);
  return true;
}

} // namespace

struct KeptInserts {
  struct Form {
    std::shared_ptr<Prepared> stmt;
    // The item each literal's value comes from.
    std::vector<size_t> from;
  };
  std::map<std::string, Form, std::less<>> forms;
  std::set<std::string, std::less<>> refused;
  int64_t schemaVersion = -1;
  dbc::Statement versions[2], real;
};

namespace {

// The versions of the schemas a name may be found in (a TEMP table of
// the name hides the database's); -1 when they cannot be read.
int64_t schemaVersion(KeptInserts &c) {
  InternalScope internal;
  int64_t v[2] = {-1, -1};
  const char *const sql[2] = {"PRAGMA main.schema_version", "PRAGMA temp.schema_version"};
  for (int i = 0; i < 2; i++) {
    dbc::Statement &st = c.versions[i];
    if (!st.isPrepared() && !st.prepare(Current.db.handle(), sql[i]).ok()) return -1;
    v[i] = st.step() == SQLITE_ROW ? st.integer(0) : -1;
    st.reset();
    if (v[i] < 0 || v[i] >= (int64_t{1} << 31)) return -1;
  }
  return v[0] << 32 | v[1];
}

// SQLite's reading of a number with a point, as its parser reads the
// literal; false when it cannot be had.
bool readReal(KeptInserts &c, const std::string &digits, double &out) {
  InternalScope internal;
  return dbc::readLiteralReal(c.real, Current.db.handle(), digits, out);
}

// Sets the values of stmt's literals from items; false when one cannot be
// read.
bool setValues(KeptInserts &c, Prepared &p, const std::vector<size_t> &from,
               const std::vector<Item> &items) {
  for (size_t i = 0; i < p.literals.size(); i++) {
    KeptLiteral &l = p.literals[i];
    const Item &item = items[from[i]];
    switch (l.kind) {
    case 'S': l.text = item.value; break;
    case 'I':
    case 'i':
      l.integer = std::strtoll(item.value.c_str(), nullptr, 10);
      // The literal's minus is SQLite's negation of the number.
      if (l.kind == 'i') l.integer = -l.integer;
      break;
    default:
      if (!readReal(c, item.value, l.real)) return false;
      if (l.kind == 'r') l.real = -l.real;
      break;
    }
  }
  return true;
}

} // namespace

bool preparedAgain(const std::shared_ptr<Prepared> &p, std::string_view text) {
  if (p.use_count() > 1 || p->busy || p->sourceVersion < 0 || !p->st.isPrepared() ||
      p->sourceStatements != Current.schemaStatements || p->source != text ||
      !Current.db.isOpen() || !Current.kept)
    return false;
  return schemaVersion(*Current.kept) == p->sourceVersion;
}

void noteSource(Prepared &p, std::string_view text) {
  // Only a plain data change of the open database's tables: what else a
  // text may compile to reads more than the schema.
  if (p.kind != StmtKind::Sql ||
      !(p.verb == "INSERT" || p.verb == "UPDATE" || p.verb == "DELETE") || p.proc || p.createProc ||
      !p.dropProc.empty() || !p.currentOf.empty() || p.rowidColumn >= 0 || p.schema ||
      p.statistics || !p.databases.empty() || !p.literals.empty() || !Current.db.isOpen())
    return;
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  const int64_t version = schemaVersion(*Current.kept);
  if (version < 0) return;
  p.source.assign(text);
  p.sourceVersion = version;
  p.sourceStatements = Current.schemaStatements;
}

std::shared_ptr<Prepared> keptInsert(std::string_view text) {
  // (A NUL ends the text SQLite reads, and the forms mark literals with
  // \1: texts holding either take the usual road.)
  size_t b = text.find_first_not_of(" \t\r\n");
  if (!Current.db.isOpen() || b == std::string_view::npos || text.size() - b < 6 ||
      strncasecmp(text.data() + b, "insert", 6) != 0 ||
      text.find_first_of(std::string_view("\0\1", 2)) != std::string_view::npos)
    return nullptr;
  std::string key;
  std::vector<Item> items;
  if (!formOf(text, key, items)) return nullptr;
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  KeptInserts &c = *Current.kept;
  int64_t version = schemaVersion(c);
  if (version < 0) return nullptr;
  if (version != c.schemaVersion) {
    c.forms.clear();
    c.refused.clear();
    c.schemaVersion = version;
  }
  if (c.refused.count(key)) return nullptr;
  auto it = c.forms.find(key);
  if (it != c.forms.end()) {
    KeptInserts::Form &f = it->second;
    // A statement that a name or a cursor still holds is not lent twice.
    if (f.stmt.use_count() > 1 || f.stmt->busy) return nullptr;
    if (!setValues(c, *f.stmt, f.from, items)) return nullptr;
    return f.stmt;
  }
  // The form's first text: adapted and compiled with its literals as
  // parameters.
  auto p = std::make_shared<Prepared>();
  bool refused = false;
  std::vector<KeptLiteral> literals;
  auto parameters = [&](std::string &sql) {
    refused = !withParameters(sql, items, literals);
    return !refused;
  };
  bool compiled = compileKept(*p, text, parameters);
  if (!compiled) sqlcaReset();
  if (compiled &&
      (p->kind != StmtKind::Sql || p->verb != "INSERT" || p->proc || p->createProc ||
       !p->dropProc.empty() || !p->currentOf.empty() || p->rowidColumn >= 0 || p->schema ||
       p->statistics || !p->databases.empty() || !p->columns.empty() ||
       sqlite3_bind_parameter_count(p->st.handle()) != static_cast<int>(literals.size())))
    refused = true;
  if (refused) {
    if (c.refused.size() >= 64) c.refused.clear();
    c.refused.insert(key);
  }
  if (!compiled || refused) return nullptr;
  KeptInserts::Form f;
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].kind != 'N') f.from.push_back(i);
  if (f.from.size() != literals.size()) return nullptr;
  p->literals = std::move(literals);
  if (!setValues(c, *p, f.from, items)) return nullptr;
  if (c.forms.size() >= 16) c.forms.clear();
  f.stmt = p;
  c.forms.emplace(std::move(key), std::move(f));
  return p;
}

} // namespace esql
