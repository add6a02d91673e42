// Transact-SQL texts rewritten for SQLite.
//
// Each pass works on the tokens of the text and copies everything it does
// not change as written:
// - Right( and Left( call the dialect's functions despite SQLite's
//   keywords; Convert(type, x) and the date functions take their type or
//   date-part word as a string.
// - The right operand of "/" and "%" is checked for zero, so that a
//   division by zero fails the statement as the server does.
// - "+" between two character values joins strings, as it does between a
//   character value and one of no known kind; a number on either side
//   adds. Kinds come from the declared types of the columns of the tables
//   the statement names (by alias, qualified or not), literals, functions
//   and Convert's type; the same reading tells describe what an
//   expression column yields (resultKinds).
// - "a *= b" and "a =* b" in a comma join become LEFT JOIN: the optional
//   table (the side without the star) joins after the others, and every
//   condition of the WHERE clause that names it goes into its ON clause.
// - CREATE TABLE columns get their comparison rules (trailing blanks
//   ignored for characters, date texts compared as dates, money texts as
//   numbers), money its exact stored form (MoneyStorageWord) and, without
//   NULL or NOT NULL, the database's default nullability.
// - SELECT ... INTO t makes t with the columns' declared types, then
//   fills it.
// - A number literal with more digits than a double holds is the exact
//   numeric value of its digits.
#include "dialect.h"
#include "batch.h"
#include "rewrite.h"
#include "sybtypes.h"

#include "dbdecimal.h"
#include "dbschema.h"
#include "dbsinglerow.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

namespace ct {

namespace rw {

bool eq(std::string_view a, const char *b) {
  // (Asked for nearly every token against lists of words: most differ at
  // the first character, where the walk stops.)
  size_t i = 0;
  for (; i < a.size(); i++)
    if (b[i] == '\0' || AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return b[i] == '\0';
}

bool holds(std::string_view sql, std::string_view lower) {
  if (lower.empty()) return true;
  // Only where the first character stands is the rest compared.
  const char first = lower[0], upper = AsciiUpper(first);
  for (size_t i = 0; i + lower.size() <= sql.size(); i++) {
    if (sql[i] != first && sql[i] != upper) continue;
    size_t k = 1;
    while (k < lower.size() && AsciiLower(sql[i + k]) == lower[k]) k++;
    if (k == lower.size()) return true;
  }
  return false;
}

// The significant tokens of sql.
bool ident(const Toks &t, size_t i) {
  return i < t.size() && (t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name);
}

std::string bareName(std::string_view sql, const dbc::Token &k) {
  std::string_view x = k.text(sql);
  if (k.kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
  return std::string(x);
}

Toks significant(std::string_view sql) { return tsql::significant(sql); }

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

std::string apply(std::string_view sql, std::vector<Edit> edits) {
  if (edits.empty()) return std::string(sql);
  // At one place, what is inserted before a token comes before the edit
  // that replaces the token.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
    return a.from < b.from || (a.from == b.from && a.from == a.to && b.from != b.to);
  });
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

} // namespace rw

namespace {

using namespace rw;

// Pass 1: function names and words.
std::string functionWords(std::string_view sql) {
  // Every rewrite below starts at "$", "0x" or one of the function names.
  if (sql.find('$') == std::string_view::npos && !holds(sql, "0x") && !holds(sql, "right") &&
      !holds(sql, "left") && !holds(sql, "convert") && !holds(sql, "date"))
    return std::string(sql);
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 0; i < t.size(); i++) {
    std::string_view x = t[i].text(sql);
    if (x.size() >= 2 && x[0] == '0' && (x[1] == 'x' || x[1] == 'X') &&
        (t[i].kind == dbc::Token::Number || t[i].kind == dbc::Token::Word)) {
      // 0x0102: binary bytes, not SQLite's hexadecimal integer; beside a
      // bitwise operator the bytes read as the integer they spell.
      std::string_view digits = x.substr(2);
      bool bitwise = false;
      for (const char *op : {"&", "|", "^", "~"})
        bitwise = bitwise || (i > 0 && isPunct(sql, t, i - 1, op)) || isPunct(sql, t, i + 1, op);
      if (!bitwise && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
          }))
        edits.push_back(
            {t[i].pos, t[i].pos + t[i].len,
             "x'" + std::string(digits.size() % 2 ? "0" : "") + std::string(digits) + "'"});
      continue;
    }
    if (x.size() >= 2 && x[0] == '$' && t[i].kind == dbc::Token::Word &&
        std::count(x.begin(), x.end(), '.') <= 1 && std::all_of(x.begin() + 1, x.end(), [](char c) {
          return (c >= '0' && c <= '9') || c == '.';
        })) {
      // $12.34: a money literal, a number of type money (the tokens may
      // part "$12" and ".34").
      size_t start = t[i].pos, end = start + t[i].len;
      std::string number(x.substr(1));
      if (i + 1 < t.size() && t[i + 1].pos == end && t[i + 1].kind == dbc::Token::Number &&
          x.find('.') == std::string_view::npos && t[i + 1].text(sql).substr(0, 1) == ".") {
        number += t[i + 1].text(sql);
        end += t[i + 1].len;
        i++;
      }
      edits.push_back({start, end, "convert('money', " + exactNumberLiteral(number) + ")"});
      continue;
    }
    if (i + 1 >= t.size()) break;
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
        edits.push_back({t[i + 2].pos, t[k - 1].pos + t[k - 1].len, dbc::quoteLiteral(type)});
      }
    } else if (eq(w, "datepart") || eq(w, "datename") || eq(w, "dateadd") || eq(w, "datediff")) {
      if (i + 3 < t.size() && t[i + 2].kind == dbc::Token::Word && isPunct(sql, t, i + 3, ","))
        edits.push_back(
            {t[i + 2].pos, t[i + 2].pos + t[i + 2].len, dbc::quoteLiteral(t[i + 2].text(sql))});
    }
  }
  return apply(sql, std::move(edits));
}

// The end (token index past it) of the operand starting at i: a unary sign,
// then a literal, a variable, a parenthesized expression, CASE ... END, or
// a (qualified) name with an optional argument list.
size_t operandEnd(std::string_view sql, const Toks &t, size_t i) {
  while (i < t.size() && (isPunct(sql, t, i, "-") || isPunct(sql, t, i, "+"))) i++;
  if (i >= t.size()) return i;
  if (isPunct(sql, t, i, "(")) return closing(sql, t, i) + 1;
  if (isWordAt(sql, t, i, "case")) {
    int depth = 0;
    for (size_t k = i; k < t.size(); k++) {
      if (isPunct(sql, t, k, "("))
        k = closing(sql, t, k);
      else if (isWordAt(sql, t, k, "case"))
        depth++;
      else if (isWordAt(sql, t, k, "end") && --depth == 0)
        return k + 1;
    }
    return i; // no END: not an operand
  }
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
  if (sql.find_first_of("/%") == std::string_view::npos) return std::string(sql);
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

// Pass 5: DELETE and UPDATE through a view that reads one table (no join,
// DISTINCT, GROUP BY, aggregate or UNION), which the server allows: the
// view's rows, each with its table row's rowid, become a common table
// expression, and the statement writes the table's rows among them.
//   DELETE v WHERE c  ->  WITH [zor$view] AS (SELECT ..., t.rowid AS [zor$rowid] FROM t ...)
//     DELETE FROM t WHERE rowid IN (SELECT [zor$rowid] FROM [zor$view] AS v WHERE c)
//   UPDATE v SET x = e WHERE c  ->  WITH ... UPDATE t AS [zor$base]
//     SET <x's column> = (SELECT e FROM [zor$view] AS v WHERE v.[zor$rowid] = [zor$base].rowid)
//     WHERE [zor$base].rowid IN (SELECT [zor$rowid] FROM [zor$view] AS v WHERE c)
// Anything else (an UPDATE of a view column that is not a column of the
// table, a second FROM list, a view over a view) is left as written.
class ViewWrite {
public:
  ViewWrite(CS_CONNECTION *con, std::string_view sql)
      : con_(con), sql_(sql), t_(significant(sql)) {}

  // The statement rewritten, or "" when it writes no such view.
  std::string rewrite() {
    bool del = word(t_, 0, "delete"), upd = word(t_, 0, "update");
    if (!del && !upd) return "";
    size_t p = del && word(t_, 1, "from") ? 2 : 1;
    size_t name = p;
    if (ident(t_, p) && punct(t_, p + 1, ".") && ident(t_, p + 2)) {
      schema_ = bare(sql_, t_[p]);
      name = p + 2;
    }
    if (!ident(t_, name) || punct(t_, name + 1, ".")) return "";
    size_t q = name + 1;
    std::string alias = bare(sql_, t_[name]);
    if (word(t_, q, "as") && ident(t_, q + 1)) {
      alias = bare(sql_, t_[q + 1]);
      q += 2;
    } else if (ident(t_, q) && !keyword(t_[q].text(sql_))) {
      alias = bare(sql_, t_[q]);
      q++;
    }
    if (!readView(bare(sql_, t_[name]))) return "";
    std::string view = "[zor$view]", base = "[zor$base]", rid = "[zor$rowid]";
    std::string as = " AS " + dbc::quoteIdentifier(alias);
    std::string out = "WITH " + view + cte_ + " ";
    size_t where = q;
    if (del) {
      if (q < t_.size() && !word(t_, q, "where")) return "";
      out += "DELETE FROM " + table_ + " AS " + base;
    } else {
      if (!word(t_, q, "set")) return "";
      out += "UPDATE " + table_ + " AS " + base + " SET ";
      // col = expr, ... up to WHERE.
      size_t start = q + 1;
      int depth = 0;
      for (size_t k = q + 1;; k++) {
        bool end = k >= t_.size() || (depth == 0 && word(t_, k, "where"));
        if (k < t_.size() && depth == 0 && word(t_, k, "from")) return "";
        if (!end && punct(t_, k, "("))
          depth++;
        else if (!end && punct(t_, k, ")"))
          depth--;
        if (!end && !(depth == 0 && punct(t_, k, ","))) continue;
        // t_[start, k): [qualifier .] column = expression
        size_t c = start;
        if (ident(t_, c) && punct(t_, c + 1, ".")) c += 2;
        if (c + 3 > k || !ident(t_, c) || !punct(t_, c + 1, "=")) return "";
        std::string column = columnOf(bare(sql_, t_[c]));
        if (column.empty()) return "";
        size_t from = t_[c + 2].pos, to = t_[k - 1].pos + t_[k - 1].len;
        if (start > q + 1) out += ", ";
        out += dbc::quoteIdentifier(column) + " = (SELECT " +
               std::string(sql_.substr(from, to - from)) + " FROM " + view + as + " WHERE " +
               dbc::quoteIdentifier(alias) + "." + rid + " = " + base + ".rowid)";
        start = k + 1;
        if (end) {
          where = k;
          break;
        }
      }
    }
    out += " WHERE " + base + ".rowid IN (SELECT " + rid + " FROM " + view + as;
    if (where < t_.size()) out += " " + std::string(sql_.substr(t_[where].pos));
    return out + ")";
  }

private:
  CS_CONNECTION *con_;
  std::string_view sql_;
  Toks t_;
  std::string schema_; // "" for the current database
  std::string table_;  // the view's table as the rewritten statement names it
  std::string cte_;    // "[(columns)] AS (SELECT ..., q.rowid AS [zor$rowid] FROM ...)"
  // Each column of the view: its name, and the table column it reads ("" for
  // an expression).
  std::vector<std::pair<std::string, std::string>> columns_;

  static bool ident(const Toks &t, size_t i) {
    return i < t.size() && (t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name);
  }
  // Tokens of the statement (t_) or of the view's text.
  std::string_view textOf(const Toks &t) const {
    return &t == &t_ ? sql_ : std::string_view(view_);
  }
  bool word(const Toks &t, size_t i, const char *w) const { return isWordAt(textOf(t), t, i, w); }
  bool punct(const Toks &t, size_t i, const char *p) const { return isPunct(textOf(t), t, i, p); }
  static std::string bare(std::string_view text, const dbc::Token &k) {
    std::string_view x = k.text(text);
    if (k.kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
    return std::string(x);
  }

  std::string view_; // the view's CREATE VIEW text

  // Reads the stored object's type and text; true when it is a view over
  // one table that the server lets a statement write through.
  bool readView(const std::string &name) {
    std::string schema = schema_.empty() ? std::string("main") : schema_;
    std::string type;
    if (!schemaRow(schema, name, type, view_) || type != "view") return false;
    Toks v = significant(view_);
    // CREATE VIEW name [(columns)] AS SELECT [ALL] items FROM table [alias] [WHERE ...]
    size_t k = 2;
    while (k < v.size() && !word(v, k, "as"))
      k = punct(v, k, "(") ? closing(view_, v, k) + 1 : k + 1;
    size_t listAt = 3;
    std::vector<std::string> names;
    if (punct(v, listAt, "(") && closing(view_, v, listAt) + 1 == k)
      for (size_t i = listAt + 1; i < k - 1; i++)
        if (ident(v, i)) names.push_back(bare(view_, v[i]));
    size_t select = k + 1;
    if (!word(v, select, "select")) return false;
    size_t items = select + 1;
    if (word(v, items, "all")) items++;
    if (word(v, items, "distinct") || word(v, items, "top")) return false;
    size_t from = items;
    int depth = 0;
    for (; from < v.size() && !(depth == 0 && word(v, from, "from")); from++) {
      if (punct(v, from, "("))
        depth++;
      else if (punct(v, from, ")"))
        depth--;
      for (const char *agg : {"count", "sum", "avg", "min", "max", "tsql_msum", "tsql_mavg",
                              "tsql_nsum", "tsql_navg"})
        if (word(v, from, agg) && punct(v, from + 1, "(")) return false;
    }
    if (from + 1 >= v.size() || !ident(v, from + 1)) return false;
    size_t src = from + 1, srcEnd = src + 1;
    std::string tableSchema = schema_, tableName = bare(view_, v[src]);
    if (punct(v, srcEnd, ".") && ident(v, srcEnd + 1)) {
      tableSchema = tableName;
      tableName = bare(view_, v[srcEnd + 1]);
      srcEnd += 2;
    }
    std::string qualifier(v[srcEnd - 1].text(view_));
    size_t rest = srcEnd;
    if (word(v, rest, "as")) rest++;
    if (ident(v, rest) && !keyword(v[rest].text(view_)))
      qualifier = std::string(v[rest++].text(view_));
    if (rest < v.size() && !word(v, rest, "where")) return false;
    for (size_t i = rest; i < v.size(); i++)
      for (const char *w : {"group", "having", "union", "except", "intersect", "join", "order"})
        if (word(v, i, w)) return false;
    std::string tableType, ignored;
    if (!schemaRow(tableSchema.empty() ? std::string("main") : tableSchema, tableName, tableType,
                   ignored) ||
        tableType != "table")
      return false;
    table_ = (tableSchema.empty() ? "" : dbc::quoteIdentifier(tableSchema) + ".") +
             dbc::quoteIdentifier(tableName);
    // The view's columns, by their items.
    std::vector<std::string> tableColumns = columnNames(table_);
    for (size_t b = items, e = items;;) {
      if (e > from) return false;
      if (e < from && !punct(v, e, ",")) {
        e = punct(v, e, "(") ? closing(view_, v, e) + 1 : e + 1;
        continue;
      }
      if (e == b) return false;
      item(v, b, e, tableColumns);
      if (e == from) break;
      b = e = e + 1;
    }
    if (!names.empty()) {
      if (names.size() != columns_.size()) return false;
      for (size_t i = 0; i < names.size(); i++) columns_[i].first = names[i];
    }
    // The view's own text, its table named from the statement's database,
    // with the rowid of each row.
    std::string body(view_.substr(v[select].pos, v[src].pos - v[select].pos));
    body.insert(v[from].pos - v[select].pos, ", " + qualifier + ".rowid AS [zor$rowid] ");
    body += table_ + std::string(view_.substr(v[srcEnd - 1].pos + v[srcEnd - 1].len));
    cte_.clear();
    if (!names.empty()) {
      cte_ = "(";
      for (const std::string &n : names) cte_ += dbc::quoteIdentifier(n) + ", ";
      cte_ += "[zor$rowid])";
    }
    cte_ += " AS (" + body + ")";
    return true;
  }

  // One select item v[b, e) of the view: its columns.
  void item(const Toks &v, size_t b, size_t e, const std::vector<std::string> &tableColumns) {
    if (punct(v, e - 1, "*")) {
      for (const std::string &c : tableColumns) columns_.emplace_back(c, c);
      return;
    }
    // name = expression
    if (e - b >= 3 && ident(v, b) && punct(v, b + 1, "=")) {
      columns_.emplace_back(bare(view_, v[b]), column(v, b + 2, e));
      return;
    }
    // expression [AS] name
    if (e - b >= 2 && ident(v, e - 1) && !punct(v, e - 2, ".")) {
      size_t x = word(v, e - 2, "as") ? e - 2 : e - 1;
      columns_.emplace_back(bare(view_, v[e - 1]), column(v, b, x));
      return;
    }
    std::string c = column(v, b, e);
    columns_.emplace_back(c.empty() ? std::string(v[e - 1].text(view_)) : c, c);
  }

  // The table column v[b, e) names ([qualifier .] column), or "".
  std::string column(const Toks &v, size_t b, size_t e) const {
    if (e == b + 3 && ident(v, b) && punct(v, b + 1, ".")) b += 2;
    return e == b + 1 && ident(v, b) ? bare(view_, v[b]) : std::string();
  }

  // The table column behind the view column name, or "".
  std::string columnOf(const std::string &name) const {
    for (const auto &[n, c] : columns_)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return c;
    return "";
  }

  bool schemaRow(const std::string &schema, const std::string &name, std::string &type,
                 std::string &text) {
    dbc::Statement st;
    bool saved = con_->internal;
    con_->internal = true;
    dbc::Error e =
        st.prepare(con_->db().handle(), "SELECT type, sql FROM " + dbc::quoteIdentifier(schema) +
                                            ".sqlite_schema WHERE name = ?1 COLLATE NOCASE");
    bool found = false;
    if (e.ok()) {
      st.bindText(1, name);
      if (st.step() == SQLITE_ROW) {
        type = std::string(st.text(0));
        text = std::string(st.text(1));
        found = true;
      }
    }
    con_->internal = saved;
    return found;
  }

  std::vector<std::string> columnNames(const std::string &table) {
    std::vector<std::string> out;
    dbc::Statement st;
    bool saved = con_->internal;
    con_->internal = true;
    if (st.prepare(con_->db().handle(), "SELECT * FROM " + table).ok())
      for (int i = 0; i < st.columnCount(); i++) {
        const char *n = sqlite3_column_name(st.handle(), i);
        out.emplace_back(n ? n : "");
      }
    con_->internal = saved;
    return out;
  }
};

std::string viewWrites(CS_CONNECTION *con, std::string_view sql) {
  if (!holds(sql, "delete") && !holds(sql, "update")) return std::string(sql);
  Toks t = significant(sql);
  if (t.empty() || !(isWordAt(sql, t, 0, "delete") || isWordAt(sql, t, 0, "update")))
    return std::string(sql);
  std::string out = ViewWrite(con, sql).rewrite();
  return out.empty() ? std::string(sql) : out;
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

// Pass 5a: CREATE TABLE columns. With moneyOnly (a table stored before
// money had its exact form), only the money columns' form and collation.
std::string createTable(CS_CONNECTION *con, std::string_view sql, bool moneyOnly = false) {
  if (!holds(sql, "table")) return std::string(sql);
  Toks t = significant(sql);
  if (t.size() < 4 || !isWordAt(sql, t, 0, "create") || !isWordAt(sql, t, 1, "table"))
    return std::string(sql);
  size_t open = 2;
  while (open < t.size() && !isPunct(sql, t, open, "(") && !isWordAt(sql, t, open, "as")) open++;
  if (open >= t.size() || !isPunct(sql, t, open, "(")) return std::string(sql);
  size_t close = closing(sql, t, open);
  if (close >= t.size()) return std::string(sql);
  bool nullsByDefault = moneyOnly || allowNullsByDefault(con);
  std::vector<Edit> edits;
  int identities = 0;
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
    dbc::DeclType d = sybDeclType(type);
    bool hasNull = false, hasCollate = false;
    if (moneyOnly && d.name != "MONEY" && d.name != "SMALLMONEY") continue;
    for (size_t x = te; x < e; x++) {
      hasNull = hasNull || isWordAt(sql, t, x, "null");
      hasCollate = hasCollate || isWordAt(sql, t, x, "collate");
      if (!isWordAt(sql, t, x, "identity")) continue;
      // An identity column: a whole number the server fills.
      bool whole = d.name == "INT" || d.name == "INTEGER" || d.name == "SMALLINT" ||
                   d.name == "TINYINT" ||
                   ((d.name == "NUMERIC" || d.name == "DECIMAL") && (d.nargs < 2 || d.arg2 == 0));
      if (!whole)
        return failing("The identity column '" + std::string(t[b].text(sql)) +
                       "' must be of type int, smallint, tinyint or numeric with a scale of 0.");
      if (++identities > 1) return failing("Only one identity column is allowed per table.");
      hasNull = true;
      edits.push_back({t[x].pos, t[x].pos + t[x].len,
                       "NOT NULL DEFAULT (" + identityDefault(bareName(sql, t[open - 1])) + ")"});
    }
    std::string add;
    if (!hasNull && !nullsByDefault) add += " NOT NULL";
    if (!hasCollate) {
      if (d.name == "CHAR" || d.name == "VARCHAR" || d.name == "NCHAR" || d.name == "NVARCHAR" ||
          d.name == "SYSNAME")
        add += " COLLATE RTRIM";
      else if (d.name == "DATETIME" || d.name == "SMALLDATETIME")
        add += " COLLATE sybdate";
      else if (d.name == "MONEY" || d.name == "SMALLMONEY")
        add += " COLLATE sybmoney";
    }
    // Money keeps its exact text (see MoneyStorageWord); a declaration
    // copied from such a column (SELECT ... INTO) has the word already.
    if ((d.name == "MONEY" || d.name == "SMALLMONEY") && te == b + 2 &&
        !isWordAt(sql, t, te, std::string(MoneyStorageWord).c_str())) {
      size_t at = t[b + 1].pos + t[b + 1].len;
      edits.push_back({at, at, " " + std::string(MoneyStorageWord)});
    }
    if (!add.empty()) {
      size_t at = t[e - 1].pos + t[e - 1].len;
      edits.push_back({at, at, add});
    }
  }
  return apply(sql, std::move(edits));
}

} // namespace

dbc::Error upgradeMoneyColumns(CS_CONNECTION *con, sqlite3 *db) {
  InternalScope internal(con);
  std::vector<std::pair<std::string, std::string>> tables; // name, new definition
  {
    dbc::Statement st;
    // (A table made since has every money column in the exact form, with
    // its collation.)
    dbc::Error e = st.prepare(db, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'table' "
                                  "AND sql LIKE '%money%' AND sql NOT LIKE '%sybmoney%'");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) {
      std::string sql(st.text(1));
      std::string changed = createTable(con, sql, true);
      if (changed != sql) tables.emplace_back(std::string(st.text(0)), changed);
    }
  }
  if (tables.empty()) return {};
  // Each table's money columns (read before the definitions change) to
  // their exact text.
  std::vector<std::string> updates;
  for (const auto &table : tables) {
    std::vector<dbc::SchemaColumn> cols;
    if (dbc::Error e = dbc::readColumns(db, "main", table.first, cols); !e.ok()) return e;
    std::string set, which;
    for (const dbc::SchemaColumn &c : cols) {
      std::string type = sybDeclType(c.type).name;
      if (type != "MONEY" && type != "SMALLMONEY") continue;
      std::string col = dbc::quoteIdentifier(c.name);
      set += (set.empty() ? "" : ", ") + col + " = tsql_fit(" + col + ", " +
             dbc::quoteLiteral(type) + ")";
      which +=
          (which.empty() ? "" : " OR ") + std::string("typeof(") + col + ") IN ('integer', 'real')";
    }
    updates.push_back(set.empty() ? std::string()
                                  : "UPDATE main." + dbc::quoteIdentifier(table.first) + " SET " +
                                        set + " WHERE " + which);
  }
  // Another session converting at the same time: this one reads the
  // tables as they are, and a later entry tries again.
  dbc::Error e = dbc::exec(db, "BEGIN IMMEDIATE", {});
  if (!e.ok()) return e;
  // The definitions change in place; the schema version tells every
  // connection to read them again. The stored numbers then become texts
  // (an index over them stays in order: numbers sort below every text).
  int64_t version = 0;
  e = dbc::query(db, "PRAGMA main.schema_version", {},
                 [&](dbc::Statement &st) { version = st.integer(0); });
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  if (e.ok()) e = dbc::exec(db, "PRAGMA writable_schema = ON", {});
  for (const auto &[name, sql] : tables)
    if (e.ok())
      e = dbc::exec(db, "UPDATE main.sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2",
                    {sql, name});
  if (e.ok()) e = dbc::exec(db, "PRAGMA main.schema_version = " + std::to_string(version + 1), {});
  // (RESET: this connection reads the definitions again too.)
  dbc::Error off = dbc::exec(db, "PRAGMA writable_schema = RESET", {});
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (e.ok()) e = off;
  for (size_t k = 0; k < tables.size() && e.ok(); k++) {
    if (!updates[k].empty()) e = dbc::exec(db, updates[k], {});
    if (e.ok()) e = dbc::exec(db, "REINDEX main." + dbc::quoteIdentifier(tables[k].first), {});
  }
  dbc::exec(db, e.ok() ? "COMMIT" : "ROLLBACK", {});
  return e;
}

dbc::Error upgradeExactValues(CS_CONNECTION *con, sqlite3 *db) {
  InternalScope internal(con);
  // The file's user_version: 1 once money and numeric values are in the
  // exact stored form.
  int64_t version = 0;
  dbc::Error e = dbc::query(db, "PRAGMA main.user_version", {},
                            [&](dbc::Statement &st) { version = st.integer(0); });
  if (!e.ok() || version >= 1) return e;
  std::vector<std::string> updates;
  std::vector<std::string> tables;
  e = dbc::readTables(db, tables);
  for (const std::string &table : tables) {
    std::vector<dbc::SchemaColumn> cols;
    if (e.ok()) e = dbc::readColumns(db, "main", table, cols);
    std::string set, which;
    for (const dbc::SchemaColumn &c : cols) {
      const dbc::DeclType d = sybDeclType(c.type);
      const bool money = d.name == "MONEY" || d.name == "SMALLMONEY";
      if (!money && d.name != "NUMERIC" && d.name != "DECIMAL") continue;
      // Each value as convert() makes it of its number: at its scale.
      const std::string col = dbc::quoteIdentifier(c.name);
      const std::string type = money ? "money"
                                     : "numeric(" + std::to_string(d.nargs >= 1 ? d.arg1 : 18) +
                                           "," + std::to_string(d.nargs >= 2 ? d.arg2 : 0) + ")";
      const std::string old = "typeof(" + col + ") IN ('integer', 'real', 'text')";
      set += (set.empty() ? "" : ", ") + col + " = CASE WHEN " + old + " THEN convert('" + type +
             "', " + col + ") ELSE " + col + " END";
      which += (which.empty() ? "" : " OR ") + old;
    }
    if (!set.empty())
      updates.push_back("UPDATE main." + dbc::quoteIdentifier(table) + " SET " + set + " WHERE " +
                        which);
  }
  if (!e.ok()) return e;
  // Another session converting at the same time: this one reads the
  // values as they are, and a later entry tries again.
  e = dbc::exec(db, "BEGIN IMMEDIATE", {});
  if (!e.ok()) return e;
  for (const std::string &sql : updates)
    if (e.ok()) e = dbc::exec(db, sql, {});
  if (e.ok()) e = dbc::exec(db, "PRAGMA main.user_version = 1", {});
  dbc::exec(db, e.ok() ? "COMMIT" : "ROLLBACK", {});
  return e;
}

namespace {

// Pass 5b: SELECT ... INTO t: t made from the SELECT's columns first.
bool selectInto(CS_CONNECTION *con, std::string &sql) {
  if (!holds(sql, "into")) return true;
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
  std::vector<ExprType> kinds;
  for (int i = 0; i < st.columnCount(); i++) {
    const char *n = sqlite3_column_name(st.handle(), i);
    std::string_view decl = st.declType(i);
    std::string type = decl.empty() ? "varchar(255)" : std::string(decl);
    // An expression of money (a sum, arithmetic) makes a money column.
    if (decl.empty() && kinds.empty()) kinds = resultKinds(con, st.handle());
    if (decl.empty() && static_cast<size_t>(i) < kinds.size() &&
        kinds[static_cast<size_t>(i)].kind == ExprKind::Money)
      type = "money";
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

namespace {

// Pass 1b: a money variable of the batch or procedure (bound as a number,
// a money value's stored form, or its exact text) read through
// tsql_money, as a value of money's stored form, which compares and
// computes as money: the typing below knows it as money. (The variable
// an assignment sets stays as it is.)
std::string moneyVariables(CS_CONNECTION *con, std::string_view sql) {
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 0; i < t.size(); i++) {
    const dbc::Token &k = t[i];
    if (k.kind != dbc::Token::Variable) continue;
    std::string name = AsciiLower(k.text(sql));
    if (!con->moneyVariables.count(name)) continue;
    if (isPunct(sql, t, i + 1, "=") && i > 0 &&
        (isWordAt(sql, t, i - 1, "select") || isPunct(sql, t, i - 1, ",") ||
         isWordAt(sql, t, i - 1, "set")))
      continue;
    edits.push_back({k.pos, k.pos + k.len, "tsql_money(" + std::string(k.text(sql)) + ")"});
  }
  return apply(sql, std::move(edits));
}

// Pass 5c: ALTER TABLE t ADD c money: the column in money's stored form,
// as CREATE TABLE makes it.
std::string alterTableMoney(std::string_view sql) {
  if (!holds(sql, "table")) return std::string(sql);
  Toks t = significant(sql);
  if (t.size() < 6 || !isWordAt(sql, t, 0, "alter") || !isWordAt(sql, t, 1, "table"))
    return std::string(sql);
  size_t add = 2;
  while (add < t.size() && !isWordAt(sql, t, add, "add")) add++;
  size_t name = add + (isWordAt(sql, t, add + 1, "column") ? 2 : 1);
  if (name + 1 >= t.size() ||
      !(isWordAt(sql, t, name + 1, "money") || isWordAt(sql, t, name + 1, "smallmoney")) ||
      isWordAt(sql, t, name + 2, std::string(MoneyStorageWord).c_str()))
    return std::string(sql);
  bool collate = false;
  for (size_t k = name + 2; k < t.size(); k++) collate = collate || isWordAt(sql, t, k, "collate");
  size_t last = t.size() - 1;
  if (isPunct(sql, t, last, ";")) last--;
  size_t at = t[name + 1].pos + t[name + 1].len, end = t[last].pos + t[last].len;
  std::vector<Edit> edits = {{at, at, " " + std::string(MoneyStorageWord)}};
  if (!collate) edits.push_back({end, end, " COLLATE sybmoney"});
  return apply(sql, std::move(edits));
}

// Pass 6: a number literal with more digits than a double holds (and its
// sign) as the exact numeric value of its digits, which a money column
// stores digit for digit and the exact functions read so (SQLite would
// read the literal into the nearest double first).
std::string exactLiterals(std::string_view sql) {
  // Cheap test first: such a literal is a run of at least 16 digits and
  // points.
  size_t run = 0, longest = 0;
  for (char c : sql) {
    run = (c >= '0' && c <= '9') || c == '.' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  if (longest < 16) return std::string(sql);
  Toks t = significant(sql);
  std::vector<Edit> edits;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i].kind != dbc::Token::Number) continue;
    std::string_view x = t[i].text(sql);
    if (exactNumberLiteral(x).size() == x.size()) continue;
    std::optional<dbc::Decimal> d = dbc::Decimal::parse(x);
    if (!d || d->precision() > 38) continue;
    size_t from = t[i].pos, before = i;
    std::string digits(x);
    // A sign of the literal: no operand before it.
    if (i > 0 && isPunct(sql, t, i - 1, "-")) {
      bool sign = i == 1 || (t[i - 2].kind == dbc::Token::Punct && !isPunct(sql, t, i - 2, ")")) ||
                  (t[i - 2].kind == dbc::Token::Word && keyword(t[i - 2].text(sql)) &&
                   !isWordAt(sql, t, i - 2, "end") && !isWordAt(sql, t, i - 2, "null"));
      if (sign) {
        from = t[i - 1].pos;
        before = i - 1;
        digits.insert(0, "-");
      }
    }
    // A column's DEFAULT takes a literal only (an expression needs
    // parentheses).
    if (before > 0 && isWordAt(sql, t, before - 1, "default")) continue;
    edits.push_back({from, t[i].pos + t[i].len,
                     "convert('numeric(" + std::to_string(d->precision()) + "," +
                         std::to_string(d->scale()) + ")', '" + digits + "')"});
  }
  return apply(sql, std::move(edits));
}

} // namespace

dbc::Error refusedSyntax(std::string_view sql) {
  // Cheap test first: most texts hold neither word.
  if (!holds(sql, "except") && !holds(sql, "intersect")) return {};
  Toks t = significant(sql);
  for (size_t i = 0; i < t.size(); i++)
    if (isWordAt(sql, t, i, "except") || isWordAt(sql, t, i, "intersect"))
      return {SQLITE_ERROR, "Incorrect syntax near '" + std::string(t[i].text(sql)) + "'."};
  return {};
}

dbc::Error internalFunctionCall(std::string_view sql) {
  std::string name = dbc::internalCall(sql, tsql::tokenOptions(), InternalPrefix);
  if (name.empty()) return {};
  return {SQLITE_ERROR, "no such function: " + name};
}

dbc::Error inServerWords(std::string_view sql, dbc::Error e) {
  const std::string &m = e.message;
  std::string near;
  if (m.rfind("near \"", 0) == 0 && m.size() > 21 &&
      m.compare(m.size() - 15, 15, "\": syntax error") == 0) {
    near = m.substr(6, m.size() - 21);
  } else if (m.rfind("unrecognized token: \"", 0) == 0 && m.size() > 22 && m.back() == '"') {
    near = m.substr(21, m.size() - 22);
  } else if (m == "incomplete input") {
    Toks t = significant(sql);
    if (t.empty()) return e;
    near = std::string(t.back().text(sql));
  } else {
    return e;
  }
  e.message = "Incorrect syntax near '" + near.substr(0, 30) + "'.";
  return e;
}

namespace {

// REFERENCES ... ON DELETE or ON UPDATE (a referential action) in CREATE
// TABLE or ALTER TABLE: no Transact-SQL, refused at the keyword ON.
std::string referentialActions(std::string_view sql) {
  if (!holds(sql, "table")) return std::string(sql);
  Toks t = significant(sql);
  if (!(isWordAt(sql, t, 0, "create") || isWordAt(sql, t, 0, "alter")) ||
      !isWordAt(sql, t, 1, "table"))
    return std::string(sql);
  bool references = false;
  for (size_t k = 2; k + 1 < t.size(); k++) {
    references = references || isWordAt(sql, t, k, "references");
    if (references && isWordAt(sql, t, k, "on") &&
        (isWordAt(sql, t, k + 1, "delete") || isWordAt(sql, t, k + 1, "update")))
      return failing("Incorrect syntax near the keyword 'on'.");
  }
  return std::string(sql);
}

} // namespace

std::string rewriteTsql(CS_CONNECTION *con, std::string_view sql) {
  std::string out = functionWords(scriptSyntax(sql));
  if (!con->ansiNull) out = ansiNullOff(out);
  if (!con->moneyVariables.empty()) out = moneyVariables(con, out);
  out = divisions(out);
  out = concatenation(con, out);
  out = blankComparisons(out);
  out = outerJoins(out);
  out = viewWrites(con, out);
  out = insertStatement(con, out);
  out = exactLiterals(alterTableMoney(createTable(con, referentialActions(out))));
  return dbc::singleRowChecked(out, SingleRowFunction);
}

bool runSelectInto(CS_CONNECTION *con, std::string &sql) { return selectInto(con, sql); }

} // namespace ct
