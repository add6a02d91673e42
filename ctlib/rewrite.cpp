// Transact-SQL texts rewritten for SQLite.
//
// Each pass works on the tokens of the text and copies everything it does
// not change as written:
// - Right( and Left( call the dialect's functions despite SQLite's
//   keywords; Convert(type, x) and the date functions take their type or
//   date-part word as a string.
// - The right operand of "/" and "%" is checked for zero, so that a
//   division by zero fails the statement as the server does.
// - "+" next to a string literal or a string function's result joins
//   strings.
// - "a *= b" and "a =* b" in a comma join become LEFT JOIN: the optional
//   table (the side without the star) joins after the others, and every
//   condition of the WHERE clause that names it goes into its ON clause.
// - CREATE TABLE columns get their comparison rules (trailing blanks
//   ignored for characters, date texts compared as dates) and, without
//   NULL or NOT NULL, the database's default nullability.
// - SELECT ... INTO t makes t with the columns' declared types, then
//   fills it.
#include "dialect.h"
#include "tsql/batch.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace ct {

namespace {

using Toks = std::vector<dbc::Token>;

bool eq(std::string_view a, const char *b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The significant tokens of sql.
Toks significant(std::string_view sql) {
  Toks out;
  for (const dbc::Token &t : dbc::tokenize(sql, tsql::tokenOptions()))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) out.push_back(t);
  return out;
}

bool isPunct(std::string_view sql, const Toks &t, size_t i, const char *p) {
  return i < t.size() && t[i].kind == dbc::Token::Punct && t[i].text(sql) == p;
}

bool isWordAt(std::string_view sql, const Toks &t, size_t i, const char *w) {
  return i < t.size() && t[i].kind == dbc::Token::Word && eq(t[i].text(sql), w);
}

// Index of the token closing the parenthesis opened at i.
size_t closing(std::string_view sql, const Toks &t, size_t i) {
  int depth = 0;
  for (size_t k = i; k < t.size(); k++) {
    if (isPunct(sql, t, k, "("))
      depth++;
    else if (isPunct(sql, t, k, ")") && --depth == 0)
      return k;
  }
  return t.size();
}

// Edits of a pass: [from, to) of the text replaced by text.
struct Edit {
  size_t from, to;
  std::string text;
};

std::string apply(std::string_view sql, std::vector<Edit> edits) {
  if (edits.empty()) return std::string(sql);
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit &a, const Edit &b) { return a.from < b.from; });
  std::string out;
  size_t at = 0;
  for (const Edit &e : edits) {
    if (e.from < at) continue; // overlapping edits: the first wins
    out.append(sql.substr(at, e.from - at));
    out += e.text;
    at = e.to;
  }
  out.append(sql.substr(at));
  return out;
}

std::string quoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Pass 1: function names and words.
std::string functionWords(std::string_view sql) {
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 0; i + 1 < t.size(); i++) {
    if (t[i].kind != dbc::Token::Word || !isPunct(sql, t, i + 1, "(")) continue;
    if (i > 0 && isPunct(sql, t, i - 1, ".")) continue;
    std::string_view w = t[i].text(sql);
    if (eq(w, "right") || eq(w, "left")) {
      edits.push_back({t[i].pos, t[i].pos + t[i].len, eq(w, "right") ? "\"right\"" : "\"left\""});
    } else if (eq(w, "convert")) {
      // The type: everything up to the first comma at this level.
      int depth = 0;
      size_t k = i + 2;
      for (; k < t.size(); k++) {
        if (isPunct(sql, t, k, "("))
          depth++;
        else if (isPunct(sql, t, k, ")") && depth-- == 0)
          break;
        else if (depth == 0 && isPunct(sql, t, k, ","))
          break;
      }
      if (k < t.size() && k > i + 2 && isPunct(sql, t, k, ",") &&
          t[i + 2].kind == dbc::Token::Word) {
        std::string_view type =
            sql.substr(t[i + 2].pos, t[k - 1].pos + t[k - 1].len - t[i + 2].pos);
        edits.push_back({t[i + 2].pos, t[k - 1].pos + t[k - 1].len, quoteString(type)});
      }
    } else if (eq(w, "datepart") || eq(w, "datename") || eq(w, "dateadd") || eq(w, "datediff")) {
      if (i + 3 < t.size() && t[i + 2].kind == dbc::Token::Word && isPunct(sql, t, i + 3, ","))
        edits.push_back(
            {t[i + 2].pos, t[i + 2].pos + t[i + 2].len, quoteString(t[i + 2].text(sql))});
    }
  }
  return apply(sql, std::move(edits));
}

// The end (token index past it) of the operand starting at i: a unary sign,
// then a literal, a variable, a parenthesized expression, or a (qualified)
// name with an optional argument list.
size_t operandEnd(std::string_view sql, const Toks &t, size_t i) {
  while (i < t.size() && (isPunct(sql, t, i, "-") || isPunct(sql, t, i, "+"))) i++;
  if (i >= t.size()) return i;
  if (isPunct(sql, t, i, "(")) return closing(sql, t, i) + 1;
  dbc::Token::Kind k = t[i].kind;
  if (k == dbc::Token::Number || k == dbc::Token::String || k == dbc::Token::Variable) return i + 1;
  if (k != dbc::Token::Word && k != dbc::Token::Name) return i;
  i++;
  while (isPunct(sql, t, i, ".") && i + 1 < t.size() &&
         (t[i + 1].kind == dbc::Token::Word || t[i + 1].kind == dbc::Token::Name))
    i += 2;
  if (isPunct(sql, t, i, "(")) return closing(sql, t, i) + 1;
  return i;
}

// Pass 2: divisors checked for zero (every level at once: the checks are
// insertions around each operand).
std::string divisions(std::string_view sql) {
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 0; i + 1 < t.size(); i++) {
    if (!isPunct(sql, t, i, "/") && !isPunct(sql, t, i, "%")) continue;
    size_t end = operandEnd(sql, t, i + 1);
    if (end <= i + 1 || end > t.size()) continue;
    size_t from = t[i + 1].pos, to = t[end - 1].pos + t[end - 1].len;
    edits.push_back({from, from, "tsql_nz("});
    edits.push_back({to, to, ")"});
  }
  return apply(sql, std::move(edits));
}

bool stringFunction(std::string_view w) {
  static const char *const names[] = {
      "ltrim",     "rtrim",    "str",         "substring", "upper",    "lower",
      "char",      "right",    "left",        "replicate", "space",    "stuff",
      "user_name", "db_name",  "object_name", "index_col", "datename", "convert",
      "\"right\"", "\"left\"", "isnull",      "ifnull"};
  for (const char *n : names)
    if (eq(w, n)) return true;
  return false;
}

// True when token i is Convert's quoted type word naming a character type.
bool charType(std::string_view sql, const Toks &t, size_t i) {
  if (i >= t.size() || t[i].kind != dbc::Token::String) return false;
  std::string_view w = t[i].text(sql).substr(1);
  for (const char *p : {"char", "varchar", "nchar", "nvarchar", "text", "sysname"}) {
    size_t n = std::strlen(p);
    if (w.size() > n && strncasecmp(w.data(), p, n) == 0 &&
        (w[n] == '\'' || w[n] == '(' || w[n] == ' '))
      return true;
  }
  return false;
}

// Pass 3: "+" joining strings.
std::string concatenation(std::string_view sql) {
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 1; i + 1 < t.size(); i++) {
    if (!isPunct(sql, t, i, "+")) continue;
    bool str = t[i - 1].kind == dbc::Token::String || t[i + 1].kind == dbc::Token::String;
    if (!str && isPunct(sql, t, i - 1, ")")) {
      int depth = 0;
      for (size_t k = i - 1; k > 0; k--) {
        if (isPunct(sql, t, k, ")"))
          depth++;
        else if (isPunct(sql, t, k, "(") && --depth == 0) {
          str = stringFunction(t[k - 1].text(sql)) &&
                (!eq(t[k - 1].text(sql), "convert") || charType(sql, t, k + 1));
          break;
        }
      }
    }
    if (!str && (t[i + 1].kind == dbc::Token::Word || t[i + 1].kind == dbc::Token::Name) &&
        isPunct(sql, t, i + 2, "("))
      str = stringFunction(t[i + 1].text(sql)) &&
            (!eq(t[i + 1].text(sql), "convert") || charType(sql, t, i + 3));
    if (str) edits.push_back({t[i].pos, t[i].pos + t[i].len, "||"});
  }
  return apply(sql, std::move(edits));
}

// Pass 4: outer joins, per SELECT of a compound statement.
struct FromItem {
  size_t from, to;       // text
  std::string qualifier; // alias, else the table's last name
};

// The qualifier of the first "q.column" in tokens [b, e).
std::string qualifierIn(std::string_view sql, const Toks &t, size_t b, size_t e) {
  for (size_t k = b; k + 2 < e + 1 && k + 1 < t.size(); k++)
    if ((t[k].kind == dbc::Token::Word || t[k].kind == dbc::Token::Name) &&
        isPunct(sql, t, k + 1, ".") && (k == 0 || !isPunct(sql, t, k - 1, ".")))
      return std::string(t[k].text(sql));
  return "";
}

// Every qualifier used in tokens [b, e).
std::vector<std::string> qualifiersIn(std::string_view sql, const Toks &t, size_t b, size_t e) {
  std::vector<std::string> out;
  for (size_t k = b; k + 1 < e; k++)
    if ((t[k].kind == dbc::Token::Word || t[k].kind == dbc::Token::Name) &&
        isPunct(sql, t, k + 1, ".") && (k == 0 || !isPunct(sql, t, k - 1, ".")))
      out.emplace_back(t[k].text(sql));
  return out;
}

bool clauseWord(std::string_view sql, const Toks &t, size_t i) {
  for (const char *w : {"group", "order", "having", "union", "for", "compute", "at"})
    if (isWordAt(sql, t, i, w)) return true;
  return false;
}

// One SELECT in tokens [b, e) of sql; edits for its outer joins.
void outerJoin(std::string_view sql, const Toks &t, size_t b, size_t e, std::vector<Edit> &edits) {
  size_t from = 0, where = 0, end = e;
  int depth = 0;
  for (size_t k = b; k < e; k++) {
    if (isPunct(sql, t, k, "("))
      depth++;
    else if (isPunct(sql, t, k, ")"))
      depth--;
    else if (depth == 0 && !from && isWordAt(sql, t, k, "from"))
      from = k;
    else if (depth == 0 && from && !where && isWordAt(sql, t, k, "where"))
      where = k;
    else if (depth == 0 && where && clauseWord(sql, t, k)) {
      end = k;
      break;
    }
  }
  if (!from || !where) return;
  // Conditions: the WHERE text split at AND outside parentheses; a
  // condition wholly in parentheses is opened when it holds no OR.
  std::vector<std::pair<size_t, size_t>> conds;
  std::vector<std::pair<size_t, size_t>> todo{{where + 1, end}};
  while (!todo.empty()) {
    auto [cb, ce] = todo.back();
    todo.pop_back();
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = cb;
    int d = 0;
    bool between = false, orSeen = false;
    for (size_t k = cb; k < ce; k++) {
      if (isPunct(sql, t, k, "("))
        d++;
      else if (isPunct(sql, t, k, ")"))
        d--;
      else if (d == 0 && isWordAt(sql, t, k, "between"))
        between = true;
      else if (d == 0 && isWordAt(sql, t, k, "or"))
        orSeen = true;
      else if (d == 0 && isWordAt(sql, t, k, "and")) {
        if (between) {
          between = false;
          continue;
        }
        parts.emplace_back(start, k);
        start = k + 1;
      }
    }
    parts.emplace_back(start, ce);
    if (orSeen && parts.size() > 1) return; // not a plain conjunction: left as written
    if (orSeen) {
      conds.emplace_back(cb, ce);
      continue;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      auto [pb, pe] = *it;
      if (pe > pb + 1 && isPunct(sql, t, pb, "(") && closing(sql, t, pb) == pe - 1)
        todo.emplace_back(pb + 1, pe - 1);
      else
        conds.emplace_back(pb, pe);
    }
  }
  std::sort(conds.begin(), conds.end());
  // The outer-join conditions and their optional tables.
  std::vector<std::string> optional;
  std::vector<int> opIndex(conds.size(), -1);
  for (size_t c = 0; c < conds.size(); c++) {
    auto [cb, ce] = conds[c];
    for (size_t k = cb; k < ce; k++) {
      bool left = isPunct(sql, t, k, "*="), right = isPunct(sql, t, k, "=*");
      if (!left && !right) continue;
      std::string q = left ? qualifierIn(sql, t, k + 1, ce) : qualifierIn(sql, t, cb, k);
      if (q.empty()) return;
      opIndex[c] = static_cast<int>(k);
      if (std::find_if(optional.begin(), optional.end(), [&](const std::string &o) {
            return strcasecmp(o.c_str(), q.c_str()) == 0;
          }) == optional.end())
        optional.push_back(q);
      break;
    }
  }
  if (optional.empty()) return;
  // The FROM list.
  std::vector<FromItem> items;
  size_t start = from + 1;
  depth = 0;
  for (size_t k = from + 1; k <= where; k++) {
    if (k < where && isPunct(sql, t, k, "("))
      depth++;
    else if (k < where && isPunct(sql, t, k, ")"))
      depth--;
    else if (k == where || (depth == 0 && isPunct(sql, t, k, ","))) {
      if (k == start) return;
      FromItem it{t[start].pos, t[k - 1].pos + t[k - 1].len, ""};
      if (isWordAt(sql, t, start, "join") || k - start > 1 + 2 * 3) return;
      it.qualifier = std::string(t[k - 1].text(sql));
      items.push_back(it);
      start = k + 1;
    }
  }
  auto qual = [](const FromItem &i, const std::string &q) {
    return strcasecmp(i.qualifier.c_str(), q.c_str()) == 0;
  };
  std::string out;
  for (const FromItem &i : items) {
    if (std::any_of(optional.begin(), optional.end(),
                    [&](const std::string &q) { return qual(i, q); }))
      continue;
    out += out.empty() ? "" : ", ";
    out.append(sql.substr(i.from, i.to - i.from));
  }
  if (out.empty()) return;
  std::vector<bool> used(conds.size(), false);
  auto condText = [&](size_t c) {
    auto [cb, ce] = conds[c];
    std::string s(sql.substr(t[cb].pos, t[ce - 1].pos + t[ce - 1].len - t[cb].pos));
    if (opIndex[c] >= 0) {
      size_t op = t[static_cast<size_t>(opIndex[c])].pos - t[cb].pos;
      s.replace(op, 2, " = ");
    }
    return "(" + s + ")";
  };
  for (const std::string &q : optional) {
    auto item =
        std::find_if(items.begin(), items.end(), [&](const FromItem &i) { return qual(i, q); });
    if (item == items.end()) return;
    std::string on;
    for (size_t c = 0; c < conds.size(); c++) {
      if (used[c]) continue;
      std::vector<std::string> qs = qualifiersIn(sql, t, conds[c].first, conds[c].second);
      if (std::none_of(qs.begin(), qs.end(),
                       [&](const std::string &x) { return strcasecmp(x.c_str(), q.c_str()) == 0; }))
        continue;
      used[c] = true;
      on += (on.empty() ? "" : " AND ") + condText(c);
    }
    out += " LEFT JOIN ";
    out.append(sql.substr(item->from, item->to - item->from));
    out += " ON " + (on.empty() ? std::string("1") : on);
  }
  std::string rest;
  for (size_t c = 0; c < conds.size(); c++)
    if (!used[c]) rest += (rest.empty() ? "" : " AND ") + condText(c);
  out += rest.empty() ? " " : " WHERE " + rest + " ";
  size_t to = end < t.size() ? t[end].pos : sql.size();
  edits.push_back({t[from + 1].pos, to, out});
}

std::string outerJoins(std::string_view sql) {
  Toks t = significant(sql);
  bool any = std::any_of(t.begin(), t.end(), [&](const dbc::Token &x) {
    return x.kind == dbc::Token::Punct && (x.text(sql) == "*=" || x.text(sql) == "=*");
  });
  if (!any) return std::string(sql);
  std::vector<Edit> edits;
  // Each SELECT at any depth: from its word to the end of its level.
  for (size_t i = 0; i < t.size(); i++) {
    if (!isWordAt(sql, t, i, "select")) continue;
    int depth = 0;
    size_t e = i + 1;
    for (; e < t.size(); e++) {
      if (isPunct(sql, t, e, "("))
        depth++;
      else if (isPunct(sql, t, e, ")") && depth-- == 0)
        break;
      else if (depth == 0 && isWordAt(sql, t, e, "union"))
        break;
    }
    outerJoin(sql, t, i, e, edits);
  }
  return apply(sql, std::move(edits));
}

bool allowNullsByDefault(CS_CONNECTION *con) {
  dbc::Database master;
  if (!master.open(dbc::databasePath(con->dir, "master"), false, true).ok()) return false;
  dbc::Statement st;
  if (!st.prepare(
             master.handle(),
             "SELECT value FROM sysoptions WHERE dbname = ?1 AND name = 'allow nulls by default'")
           .ok())
    return false;
  st.bindText(1, con->current);
  return st.step() == SQLITE_ROW && st.integer(0) != 0;
}

// Pass 5a: CREATE TABLE columns.
std::string createTable(CS_CONNECTION *con, std::string_view sql) {
  Toks t = significant(sql);
  if (t.size() < 4 || !isWordAt(sql, t, 0, "create") || !isWordAt(sql, t, 1, "table"))
    return std::string(sql);
  size_t open = 2;
  while (open < t.size() && !isPunct(sql, t, open, "(") && !isWordAt(sql, t, open, "as")) open++;
  if (open >= t.size() || !isPunct(sql, t, open, "(")) return std::string(sql);
  size_t close = closing(sql, t, open);
  if (close >= t.size()) return std::string(sql);
  bool nullsByDefault = allowNullsByDefault(con);
  std::vector<Edit> edits;
  size_t start = open + 1;
  int depth = 0;
  for (size_t k = open + 1; k <= close; k++) {
    if (k < close && isPunct(sql, t, k, "("))
      depth++;
    else if (k < close && isPunct(sql, t, k, ")"))
      depth--;
    if (!(k == close || (depth == 0 && isPunct(sql, t, k, ",")))) continue;
    size_t b = start, e = k;
    start = k + 1;
    if (e <= b + 1) continue;
    bool constraint = false;
    for (const char *w : {"primary", "foreign", "unique", "check", "constraint"})
      constraint = constraint || isWordAt(sql, t, b, w);
    if (constraint) continue;
    // The type: the word after the name, with its arguments.
    std::string type(t[b + 1].text(sql));
    size_t te = b + 2;
    if (isPunct(sql, t, te, "(")) {
      size_t c = closing(sql, t, te);
      if (c < e) {
        type = std::string(sql.substr(t[b + 1].pos, t[c].pos + 1 - t[b + 1].pos));
        te = c + 1;
      }
    }
    dbc::DeclType d = dbc::parseDeclType(type);
    bool hasNull = false, hasCollate = false;
    for (size_t x = te; x < e; x++) {
      hasNull = hasNull || isWordAt(sql, t, x, "null") || isWordAt(sql, t, x, "identity");
      hasCollate = hasCollate || isWordAt(sql, t, x, "collate");
    }
    std::string add;
    if (!hasNull && !nullsByDefault) add += " NOT NULL";
    if (!hasCollate) {
      if (d.name == "CHAR" || d.name == "VARCHAR" || d.name == "NCHAR" || d.name == "NVARCHAR" ||
          d.name == "SYSNAME")
        add += " COLLATE RTRIM";
      else if (d.name == "DATETIME" || d.name == "SMALLDATETIME")
        add += " COLLATE sybdate";
    }
    if (!add.empty()) {
      size_t at = t[e - 1].pos + t[e - 1].len;
      edits.push_back({at, at, add});
    }
  }
  return apply(sql, std::move(edits));
}

} // namespace

namespace {

// Pass 5b: SELECT ... INTO t: t made from the SELECT's columns first.
bool selectInto(CS_CONNECTION *con, std::string &sql) {
  Toks t = significant(sql);
  if (t.empty() || !isWordAt(sql, t, 0, "select")) return true;
  size_t into = 0, from = 0;
  int depth = 0;
  for (size_t k = 1; k < t.size(); k++) {
    if (isPunct(sql, t, k, "("))
      depth++;
    else if (isPunct(sql, t, k, ")"))
      depth--;
    else if (depth == 0 && isWordAt(sql, t, k, "into") && !into)
      into = k;
    else if (depth == 0 && isWordAt(sql, t, k, "from")) {
      from = k;
      break;
    }
  }
  if (!into || into + 1 >= t.size()) return true;
  size_t nameEnd = into + 2;
  while (isPunct(sql, t, nameEnd, ".") && nameEnd + 1 < t.size()) nameEnd += 2;
  if (from && nameEnd != from) return true;
  std::string name(
      sql.substr(t[into + 1].pos, t[nameEnd - 1].pos + t[nameEnd - 1].len - t[into + 1].pos));
  std::string select =
      sql.substr(0, t[into].pos) + sql.substr(t[nameEnd - 1].pos + t[nameEnd - 1].len);
  dbc::Statement st;
  dbc::Error e = prepareClient(con, st, select, nullptr);
  if (!e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  std::string create = "CREATE TABLE " + name + "(";
  for (int i = 0; i < st.columnCount(); i++) {
    const char *n = sqlite3_column_name(st.handle(), i);
    std::string_view decl = st.declType(i);
    std::string type = decl.empty() ? "varchar(255)" : std::string(decl);
    create += (i ? ", " : "") + std::string("\"") + (n ? n : "") + "\" " + type + " NULL";
  }
  create += ")";
  st.finalize();
  create = createTable(con, create);
  e = prepareClient(con, st, create, nullptr);
  if (e.ok() && st.step() != SQLITE_DONE) e = errorOf(con->db().handle());
  st.finalize();
  if (!e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  if (!syncSchemas(con)) return false;
  sql = "INSERT INTO " + name + " " + select;
  return true;
}

} // namespace

std::string rewriteTsql(CS_CONNECTION *con, std::string_view sql) {
  std::string out = functionWords(sql);
  out = divisions(out);
  out = concatenation(out);
  out = outerJoins(out);
  return createTable(con, out);
}

bool runSelectInto(CS_CONNECTION *con, std::string &sql) { return selectInto(con, sql); }

} // namespace ct
