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
//   ignored for characters, date texts compared as dates) and, without
//   NULL or NOT NULL, the database's default nullability.
// - SELECT ... INTO t makes t with the columns' declared types, then
//   fills it.
#include "dialect.h"
#include "tsql/batch.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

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

// Kinds of expressions, from the statement's own text: the declared types
// of the columns of the tables its FROM clauses (and UPDATE and DELETE)
// name, literals, functions and operators. Unknown where the text does not
// tell (variables, derived tables, functions the layer does not know).

bool numericKind(ExprKind k) { return k == ExprKind::Int || k == ExprKind::Float; }

// The kind of a value of a declared type ("varchar(30)", "INT", ...).
ExprKind kindOfType(std::string_view type) {
  if (type.size() >= 2 && type.front() == '\'' && type.back() == '\'')
    type = type.substr(1, type.size() - 2);
  std::string n = dbc::parseDeclType(type).name;
  for (const char *c : {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "SYSNAME", "TEXT"})
    if (n == c) return ExprKind::Char;
  for (const char *c : {"INT", "INTEGER", "SMALLINT", "TINYINT", "BIT"})
    if (n == c) return ExprKind::Int;
  for (const char *c :
       {"FLOAT", "REAL", "DOUBLE PRECISION", "NUMERIC", "DECIMAL", "MONEY", "SMALLMONEY"})
    if (n == c) return ExprKind::Float;
  if (n == "DATETIME") return ExprKind::Date;
  if (n == "SMALLDATETIME") return ExprKind::Date4;
  for (const char *c : {"BINARY", "VARBINARY", "IMAGE", "TIMESTAMP"})
    if (n == c) return ExprKind::Binary;
  return ExprKind::Unknown;
}

bool inList(std::string_view w, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (eq(w, n)) return true;
  return false;
}

// Words that never name a column or a function.
bool keyword(std::string_view w) {
  return inList(
      w, {"select",     "from",        "where",   "and",        "or",      "not",    "on",
          "set",        "when",        "then",    "else",       "end",     "case",   "as",
          "between",    "like",        "in",      "is",         "order",   "group",  "by",
          "having",     "union",       "all",     "distinct",   "values",  "into",   "insert",
          "update",     "delete",      "join",    "inner",      "outer",   "cross",  "full",
          "natural",    "top",         "exists",  "escape",     "asc",     "desc",   "create",
          "table",      "index",       "view",    "procedure",  "drop",    "alter",  "holdlock",
          "noholdlock", "for",         "compute", "at",         "with",    "begin",  "commit",
          "rollback",   "transaction", "tran",    "return",     "declare", "if",     "while",
          "print",      "exec",        "execute", "using",      "left",    "right",  "null",
          "default",    "primary",     "key",     "references", "foreign", "unique", "check",
          "constraint", "identity",    "collate", "read",       "only",    "shared"});
}

// The kind a function's result has, from its name and its arguments'.
ExprKind functionKind(std::string_view name, const std::vector<ExprKind> &args,
                      std::string_view firstText) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : ExprKind::Unknown; };
  if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
  if (inList(name, {"ltrim",     "rtrim",    "trim",      "str",        "substring", "substr",
                    "upper",     "lower",    "char",      "right",      "left",      "replicate",
                    "space",     "stuff",    "user_name", "suser_name", "db_name",   "object_name",
                    "index_col", "col_name", "datename",  "soundex",    "replace",   "reverse",
                    "hex",       "quote",    "printf"}))
    return ExprKind::Char;
  if (inList(name, {"datepart", "datediff", "charindex", "datalength", "ascii", "unicode", "count",
                    "object_id", "user_id", "suser_id", "db_id", "rowcnt", "data_pgs", "difference",
                    "length", "instr", "patindex", "col_length", "tsql_mod"}))
    return ExprKind::Int;
  if (inList(name, {"rand", "pi",  "exp",     "log",     "log10", "ln",   "sqrt",
                    "sin",  "cos", "tan",     "asin",    "acos",  "atan", "atan2",
                    "atn2", "cot", "degrees", "radians", "power", "avg"}))
    return ExprKind::Float;
  if (inList(name, {"getdate", "dateadd", "tsql_date"})) return ExprKind::Date;
  if (inList(name, {"abs", "ceiling", "ceil", "floor", "round", "sign", "min", "max", "tsql_nz",
                    "nullif"}))
    return arg(0);
  if (eq(name, "sum"))
    return arg(0) == ExprKind::Int ? ExprKind::Int
           : numericKind(arg(0))   ? ExprKind::Float
                                   : ExprKind::Unknown;
  if (eq(name, "tsql_div"))
    return arg(0) == ExprKind::Int && arg(1) == ExprKind::Int ? ExprKind::Int : ExprKind::Float;
  if (inList(name, {"isnull", "ifnull", "coalesce"})) {
    bool null = !args.empty();
    for (ExprKind k : args) {
      if (k != ExprKind::Null && k != ExprKind::Unknown) return k;
      null = null && k == ExprKind::Null;
    }
    return null ? ExprKind::Null : ExprKind::Unknown;
  }
  if (eq(name, "convert")) return kindOfType(firstText);
  return ExprKind::Unknown;
}

class Typer {
public:
  // With attach, a database a FROM clause names is attached (by the
  // client's own road) when it is not yet.
  Typer(std::string_view sql, sqlite3 *db, CS_CONNECTION *con, bool attach)
      : sql_(sql), t_(significant(sql)), db_(db), con_(con), attach_(attach) {
    // Each parenthesis's partner, and the parenthesis each token stands in.
    match_.assign(t_.size(), t_.size());
    encl_.assign(t_.size(), t_.size());
    std::vector<size_t> open;
    for (size_t i = 0; i < t_.size(); i++) {
      encl_[i] = open.empty() ? t_.size() : open.back();
      if (punct(i, "(")) {
        open.push_back(i);
      } else if (punct(i, ")") && !open.empty()) {
        match_[open.back()] = i;
        match_[i] = open.back();
        open.pop_back();
        encl_[i] = open.empty() ? t_.size() : open.back();
      }
    }
    findBlocks();
  }

  const Toks &tokens() const { return t_; }

  // Walks tokens [b, e), recording the "+" that join strings.
  void walk(size_t b, size_t e) {
    for (size_t k = b; k < e;) {
      Typed r = expr(k, e);
      k = r.end > k ? r.end : k + 1;
    }
  }

  std::vector<Edit> edits;

  // The kinds of the statement's result columns (names: the result
  // columns' names, matched to the select items when a "*" stands among
  // them).
  std::vector<ExprKind> resultKinds(const std::vector<std::string> &names) {
    std::vector<ExprKind> out(names.size(), ExprKind::Unknown);
    bool first = true;
    for (const Block &b : blocks_) {
      if (!word(b.b, "select") || encl_[b.b] != t_.size()) continue;
      std::vector<std::pair<size_t, size_t>> items = selectItems(b.b);
      bool star = std::any_of(items.begin(), items.end(),
                              [&](const auto &it) { return punct(it.second - 1, "*"); });
      for (size_t c = 0; c < out.size(); c++) {
        if (out[c] != ExprKind::Unknown && out[c] != ExprKind::Null) continue;
        size_t at = c;
        if (star) {
          // Only the first branch's names are the result's.
          if (!first) continue;
          at = items.size();
          std::string name;
          for (size_t x = 0; x < items.size() && at == items.size(); x++)
            if (itemKind(items[x], &name) != ExprKind::Unknown && name == names[c]) at = x;
        }
        if (at >= items.size()) continue;
        ExprKind kind = itemKind(items[at]);
        if (kind != ExprKind::Unknown) out[c] = kind;
      }
      first = false;
    }
    return out;
  }

private:
  struct Typed {
    size_t end;
    ExprKind kind;
  };
  using Columns = std::vector<std::pair<std::string, ExprKind>>;
  struct Source {
    std::string qualifier; // alias, else the table's name
    std::string schema, table;
    const Columns *columns = nullptr; // read on first use
  };
  struct Block {
    size_t b, e; // tokens of a SELECT, or of an UPDATE or DELETE statement
    std::vector<Source> sources;
    size_t parent; // the block it stands in; SIZE_MAX for none
  };
  // Expressions nest at most this deep; deeper ones are of no known kind
  // (SQLite refuses them anyway), so that no text exhausts the stack.
  static constexpr int MaxDepth = 200;

  std::string_view sql_;
  Toks t_;
  sqlite3 *db_;
  CS_CONNECTION *con_;
  bool attach_;
  std::vector<size_t> match_, encl_; // t_.size() for none
  std::vector<Block> blocks_;        // in the order they begin
  std::map<std::string, Columns> tables_;
  std::map<std::pair<size_t, size_t>, Typed> items_;
  bool record_ = true;
  int depth_ = 0;

  std::string_view text(size_t i) const { return t_[i].text(sql_); }
  bool punct(size_t i, const char *p) const { return isPunct(sql_, t_, i, p); }
  bool word(size_t i, const char *w) const { return isWordAt(sql_, t_, i, w); }
  bool ident(size_t i) const {
    return i < t_.size() && (t_[i].kind == dbc::Token::Word || t_[i].kind == dbc::Token::Name);
  }
  std::string bare(size_t i) const {
    std::string_view x = text(i);
    if (t_[i].kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
    return std::string(x);
  }
  // The token after the one at i, past a parenthesized group.
  size_t next(size_t i) const {
    return punct(i, "(") && match_[i] < t_.size() ? match_[i] + 1 : i + 1;
  }
  // The end of the parenthesis level token k stands in.
  size_t levelEnd(size_t k) const { return encl_[k] < t_.size() ? match_[encl_[k]] : t_.size(); }
  bool clauseEnd(size_t i) const {
    for (const char *w : {"where", "group", "order", "having", "union", "for", "compute"})
      if (word(i, w)) return true;
    return false;
  }

  // Blocks and their sources.
  void findBlocks() {
    std::map<size_t, std::vector<size_t>> unions; // by the parenthesis they stand in
    for (size_t k = 0; k < t_.size(); k++)
      if (word(k, "union")) unions[encl_[k]].push_back(k);
    std::vector<size_t> open; // blocks holding the one being read
    for (size_t k = 0; k < t_.size(); k++) {
      bool dml = k == 0 && (word(0, "update") || word(0, "delete"));
      if (!dml && !word(k, "select")) continue;
      size_t e = levelEnd(k);
      auto u = unions.find(encl_[k]);
      if (!dml && u != unions.end()) {
        auto after = std::upper_bound(u->second.begin(), u->second.end(), k);
        if (after != u->second.end() && *after < e) e = *after;
      }
      while (!open.empty() && blocks_[open.back()].e <= k) open.pop_back();
      Block b{k, e, {}, open.empty() ? SIZE_MAX : open.back()};
      size_t from = k + 1;
      if (dml) {
        size_t p = word(1, "from") ? 2 : 1;
        source(p, e, b.sources);
        from = p + 1;
      }
      for (; from < e; from = next(from))
        if (word(from, "from")) {
          fromList(from + 1, e, b.sources);
          break;
        }
      open.push_back(blocks_.size());
      blocks_.push_back(std::move(b));
    }
  }

  // One item of a FROM list at p: a table (with its alias) or a derived
  // table; the token after it.
  size_t source(size_t p, size_t e, std::vector<Source> &out) {
    Source s;
    if (punct(p, "(")) {
      p = next(p);
    } else if (ident(p) && !keyword(text(p))) {
      std::vector<std::string> parts{bare(p++)};
      while (p + 1 < e && punct(p, ".")) {
        if (punct(p + 1, ".")) { // db..t
          p++;
          continue;
        }
        if (!ident(p + 1)) break;
        parts.push_back(bare(p + 1));
        p += 2;
      }
      s.table = parts.back();
      if (parts.size() >= 2) s.schema = parts.front();
      s.qualifier = s.table;
    } else {
      return p;
    }
    if (word(p, "as")) p++;
    if (p < e && ident(p) && !keyword(text(p))) s.qualifier = bare(p++);
    out.push_back(std::move(s));
    return p;
  }

  void fromList(size_t p, size_t e, std::vector<Source> &out) {
    while (p < e && !clauseEnd(p)) {
      size_t at = source(p, e, out);
      for (; at < e; at = next(at)) {
        if (punct(at, ")") || clauseEnd(at)) return;
        if (punct(at, ",") || word(at, "join")) {
          at++;
          break;
        }
      }
      if (at <= p) return;
      p = at;
    }
  }

  // The columns of a source and their kinds, read once per table.
  const Columns *columnsOf(const Source &s) {
    std::string key = s.schema + "." + s.table;
    for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto found = tables_.find(key);
    if (found != tables_.end()) return &found->second;
    Columns &cols = tables_[key];
    if (s.table.empty()) return &cols;
    std::string name = (s.schema.empty() ? "" : dbc::quoteIdentifier(s.schema) + ".") +
                       dbc::quoteIdentifier(s.table);
    if (attach_ && !s.schema.empty() && !sqlite3_db_filename(db_, s.schema.c_str())) {
      // A database named but not yet attached: the statement's own
      // compilation would attach it.
      dbc::Statement probe;
      (void)prepareClient(con_, probe, "SELECT * FROM " + name, nullptr);
    }
    dbc::Statement st;
    bool saved = con_ ? con_->internal : false;
    if (con_) con_->internal = true; // the layer reads the declaration only
    dbc::Error e = st.prepare(db_, "SELECT * FROM " + name);
    if (con_) con_->internal = saved;
    if (!e.ok()) return &cols;
    for (int i = 0; i < st.columnCount(); i++) {
      const char *n = sqlite3_column_name(st.handle(), i);
      cols.emplace_back(n ? n : "", kindOfType(st.declType(i)));
    }
    return &cols;
  }

  // The kind of the column a (qualified) name at token at names: looked
  // for in the innermost block holding it, then in the blocks around it.
  ExprKind columnKind(size_t at, const std::vector<std::string> &parts) {
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                  [](size_t x, const Block &b) { return x < b.b; });
    size_t bi = static_cast<size_t>(after - blocks_.begin());
    bi = bi == 0 ? SIZE_MAX : bi - 1;
    while (bi != SIZE_MAX && blocks_[bi].e <= at) bi = blocks_[bi].parent;
    const std::string &col = parts.back();
    for (; bi != SIZE_MAX; bi = blocks_[bi].parent) {
      for (Source &s : blocks_[bi].sources) {
        if (parts.size() >= 2 &&
            strcasecmp(parts[parts.size() - 2].c_str(), s.qualifier.c_str()) != 0)
          continue;
        if (!s.columns) s.columns = columnsOf(s);
        for (const auto &[n, k] : *s.columns)
          if (strcasecmp(n.c_str(), col.c_str()) == 0) return k;
        if (parts.size() >= 2) return ExprKind::Unknown;
      }
    }
    return ExprKind::Unknown;
  }

  // Expressions, by the server's precedence: unary signs, then * / %, then
  // + -, then the bitwise operators. Each returns the token after it (the
  // same token when none starts there).
  Typed expr(size_t i, size_t e) {
    Typed l = additive(i, e);
    while (l.end > i && l.end < e &&
           (punct(l.end, "&") || punct(l.end, "|") || punct(l.end, "^"))) {
      Typed r = additive(l.end + 1, e);
      if (r.end == l.end + 1) break;
      l = {r.end, ExprKind::Int};
    }
    return l;
  }

  // "+" joins strings when one side is a character value and the other
  // is not a number (T-SQL converts the character side to the number).
  static bool joins(ExprKind l, ExprKind r) {
    if (numericKind(l) || numericKind(r)) return false;
    return l == ExprKind::Char || r == ExprKind::Char;
  }

  static ExprKind arithmetic(ExprKind l, ExprKind r) {
    if (l == ExprKind::Float || r == ExprKind::Float) return ExprKind::Float;
    auto intish = [](ExprKind k) {
      return k == ExprKind::Int || k == ExprKind::Null || k == ExprKind::Char;
    };
    if ((l == ExprKind::Int || r == ExprKind::Int) && intish(l) && intish(r)) return ExprKind::Int;
    if (l == ExprKind::Null && r == ExprKind::Null) return ExprKind::Null;
    return ExprKind::Unknown;
  }

  Typed additive(size_t i, size_t e) {
    Typed l = term(i, e);
    if (l.end == i) return l;
    int prev = 0; // the previous operator: 1 joins, 2 adds or subtracts
    while (l.end < e && (punct(l.end, "+") || punct(l.end, "-") || punct(l.end, "||"))) {
      size_t op = l.end;
      Typed r = term(op + 1, e);
      if (r.end == op + 1) break;
      bool join = punct(op, "||") || (punct(op, "+") && joins(l.kind, r.kind));
      int now = join ? 1 : 2;
      if (record_ && prev && prev != now) {
        // SQLite binds || tighter than + and -: what stands left of a
        // change between them is put in parentheses.
        size_t end = t_[op - 1].pos + t_[op - 1].len;
        edits.push_back({t_[i].pos, t_[i].pos, "("});
        edits.push_back({end, end, ")"});
      }
      if (record_ && join && punct(op, "+")) edits.push_back({t_[op].pos, t_[op].pos + 1, "||"});
      prev = now;
      l = {r.end, join ? ExprKind::Char : arithmetic(l.kind, r.kind)};
    }
    return l;
  }

  Typed term(size_t i, size_t e) {
    Typed l = unary(i, e);
    if (l.end == i) return l;
    while (l.end < e && (punct(l.end, "*") || punct(l.end, "/") || punct(l.end, "%"))) {
      Typed r = unary(l.end + 1, e);
      if (r.end == l.end + 1) break;
      bool ints = l.kind == ExprKind::Int && r.kind == ExprKind::Int;
      l = {r.end, ints ? ExprKind::Int : ExprKind::Float};
    }
    return l;
  }

  Typed unary(size_t i, size_t e) {
    if (depth_ >= MaxDepth) return {i, ExprKind::Unknown};
    struct Nest {
      explicit Nest(int &d) : d(d) { d++; }
      ~Nest() { d--; }
      Nest(const Nest &) = delete;
      Nest &operator=(const Nest &) = delete;
      int &d;
    } nest(depth_);
    if (i < e && (punct(i, "-") || punct(i, "+") || punct(i, "~"))) {
      Typed r = unary(i + 1, e);
      if (r.end == i + 1) return {i, ExprKind::Unknown};
      return {r.end, r.kind == ExprKind::Int || punct(i, "~") ? ExprKind::Int : ExprKind::Float};
    }
    return primary(i, e);
  }

  Typed primary(size_t i, size_t e) {
    if (i >= e) return {i, ExprKind::Unknown};
    switch (t_[i].kind) {
    case dbc::Token::String:
      if (i + 1 < e && punct(i + 1, "(")) return call(i, e); // "right"(...)
      return {i + 1, ExprKind::Char};
    case dbc::Token::Number: {
      std::string_view x = text(i);
      bool whole = x.find_first_of(".eE") == std::string_view::npos;
      return {i + 1, whole ? ExprKind::Int : ExprKind::Float};
    }
    case dbc::Token::Variable:
      return {i + 1, text(i).substr(0, 2) == "@@" ? ExprKind::Char : ExprKind::Unknown};
    case dbc::Token::Punct: {
      if (!punct(i, "(")) return {i, ExprKind::Unknown};
      size_t c = match_[i];
      if (c >= e) return {i, ExprKind::Unknown};
      if (word(i + 1, "select")) {
        if (record_) walk(i + 1, c);
        std::vector<std::pair<size_t, size_t>> items = selectItems(i + 1);
        return {c + 1, items.empty() ? ExprKind::Unknown : itemKind(items.front())};
      }
      return {c + 1, whole(i + 1, c)};
    }
    case dbc::Token::Word:
    case dbc::Token::Name: break;
    default: return {i, ExprKind::Unknown};
    }
    if (word(i, "null")) return {i + 1, ExprKind::Null};
    if (word(i, "case")) return caseExpr(i, e);
    if (t_[i].kind == dbc::Token::Word && keyword(text(i))) return {i, ExprKind::Unknown};
    if (i + 1 < e && punct(i + 1, "(")) return call(i, e);
    std::vector<std::string> parts{bare(i)};
    size_t p = i + 1;
    while (p + 1 < e && punct(p, ".") && ident(p + 1)) {
      parts.push_back(bare(p + 1));
      p += 2;
    }
    return {p, columnKind(i, parts)};
  }

  // [b, e) as one expression: its kind; Unknown when it is not one (the
  // rest is walked all the same).
  ExprKind whole(size_t b, size_t e) {
    Typed r = expr(b, e);
    if (r.end > b && r.end == e) return r.kind;
    walk(r.end > b ? r.end : b, e);
    return ExprKind::Unknown;
  }

  Typed call(size_t i, size_t e) {
    size_t c = match_[i + 1];
    if (c >= e) return {i + 1, ExprKind::Unknown};
    std::vector<ExprKind> args;
    std::string_view firstText;
    size_t start = i + 2;
    for (size_t k = i + 2; k <= c; k = k == c ? k + 1 : next(k)) {
      if (k < c && !punct(k, ",")) continue;
      if (args.empty() && k == start + 1) firstText = text(start);
      if (k > start) args.push_back(whole(start, k));
      start = k + 1;
    }
    return {c + 1, functionKind(text(i), args, firstText)};
  }

  // CASE ... END: the kind its results share.
  Typed caseExpr(size_t i, size_t e) {
    size_t end = i + 1;
    for (int nest = 0; end < e && !punct(end, ")"); end = next(end)) {
      if (word(end, "case"))
        nest++;
      else if (word(end, "end") && nest-- == 0)
        break;
    }
    if (end >= e || !word(end, "end")) return {i + 1, ExprKind::Unknown};
    std::vector<ExprKind> results; // of the parts after THEN and ELSE
    bool result = false;
    size_t start = i + 1;
    int nest = 0;
    for (size_t k = i + 1; k <= end; k = k == end ? k + 1 : next(k)) {
      bool part =
          k == end || (nest == 0 && (word(k, "when") || word(k, "then") || word(k, "else")));
      if (word(k, "case"))
        nest++;
      else if (k < end && word(k, "end"))
        nest--;
      if (!part) continue;
      if (k > start) {
        ExprKind x = whole(start, k);
        if (result) results.push_back(x);
      }
      result = k < end && (word(k, "then") || word(k, "else"));
      start = k + 1;
    }
    return {end + 1, functionKind("coalesce", results, {})};
  }

  // The items of the select list of the SELECT at token s.
  std::vector<std::pair<size_t, size_t>> selectItems(size_t s) {
    std::vector<std::pair<size_t, size_t>> items;
    size_t p = s + 1;
    if (word(p, "all") || word(p, "distinct")) p++;
    if (word(p, "top") && p + 1 < t_.size()) p += 2;
    for (size_t start = p;; p = next(p)) {
      bool last =
          p >= t_.size() || punct(p, ")") || word(p, "from") || word(p, "into") || clauseEnd(p);
      if (!last && !punct(p, ",")) continue;
      if (p > start) items.emplace_back(start, p);
      start = p + 1;
      if (last) break;
    }
    return items;
  }

  // A select item: its expression's kind, and its name (its alias, else
  // its text, as SQLite names the result column).
  ExprKind itemKind(std::pair<size_t, size_t> it, std::string *name = nullptr) {
    auto [b, e] = it;
    auto memo = items_.find(it);
    if (memo == items_.end()) {
      bool saved = record_;
      record_ = false;
      memo = items_.emplace(it, expr(b, e)).first;
      record_ = saved;
    }
    Typed r = memo->second;
    size_t p = r.end;
    if (p > b && p < e && word(p, "as")) p++;
    bool alias = p > b && p + 1 == e && ident(p);
    if (name)
      *name = alias
                  ? bare(p)
                  : std::string(sql_.substr(t_[b].pos, t_[e - 1].pos + t_[e - 1].len - t_[b].pos));
    return r.end > b && (r.end == e || alias) ? r.kind : ExprKind::Unknown;
  }
};

// Pass 3: "+" joining strings.
std::string concatenation(CS_CONNECTION *con, std::string_view sql) {
  if (sql.find('+') == std::string_view::npos) return std::string(sql);
  Typer typer(sql, con->db().handle(), con, true);
  typer.walk(0, typer.tokens().size());
  return apply(sql, std::move(typer.edits));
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
      for (const char *agg : {"count", "sum", "avg", "min", "max"})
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

dbc::Error refusedSyntax(std::string_view sql) {
  // Cheap test first: most texts hold neither word.
  auto holds = [&](std::string_view w) {
    return std::search(sql.begin(), sql.end(), w.begin(), w.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != sql.end();
  };
  if (!holds("except") && !holds("intersect")) return {};
  Toks t = significant(sql);
  for (size_t i = 0; i < t.size(); i++)
    if (isWordAt(sql, t, i, "except") || isWordAt(sql, t, i, "intersect"))
      return {SQLITE_ERROR, "Incorrect syntax near '" + std::string(t[i].text(sql)) + "'."};
  return {};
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

std::string rewriteTsql(CS_CONNECTION *con, std::string_view sql) {
  std::string out = functionWords(sql);
  out = divisions(out);
  out = concatenation(con, out);
  out = outerJoins(out);
  out = viewWrites(con, out);
  return createTable(con, out);
}

bool runSelectInto(CS_CONNECTION *con, std::string &sql) { return selectInto(con, sql); }

std::vector<ExprKind> resultKinds(CS_CONNECTION *con, sqlite3_stmt *h) {
  int n = sqlite3_column_count(h);
  const char *sql = sqlite3_sql(h);
  if (!sql || n <= 0) return std::vector<ExprKind>(static_cast<size_t>(std::max(n, 0)));
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) {
    const char *x = sqlite3_column_name(h, i);
    names.emplace_back(x ? x : "");
  }
  Typer typer(sql, sqlite3_db_handle(h), con, false);
  return typer.resultKinds(names);
}

} // namespace ct
