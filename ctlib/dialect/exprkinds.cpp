// Kinds of Transact-SQL expressions from the statement's own text, the
// "+" pass that joins strings by them, and what describe reports of an
// expression column.
#include "dialect/dialect.h"
#include "dialect/rewrite.h"
#include "sybtypes.h"
#include "catalog/catalog.h"

#include "dbdecimal.h"
#include "dbdeckey.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace ct {

namespace rw {

namespace {

// Kinds of expressions, from the statement's own text: the declared types
// of the columns of the tables its FROM clauses (and UPDATE and DELETE)
// name, literals, functions and operators. Unknown where the text does not
// tell (variables, derived tables, functions the layer does not know).

bool numericKind(ExprKind k) { return k == ExprKind::Float || exactKind(k); }

// The type of a value of a declared type ("varchar(30)", "INT", ...).
ExprType typeOfDecl(std::string_view type) {
  if (type.size() >= 2 && type.front() == '\'' && type.back() == '\'')
    type = type.substr(1, type.size() - 2);
  dbc::DeclType d = sybDeclType(type);
  const std::string &n = d.name;
  for (const char *c : {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "SYSNAME", "TEXT"})
    if (n == c) return {ExprKind::Char};
  for (const char *c : {"INT", "INTEGER", "SMALLINT", "TINYINT", "BIT"})
    if (n == c) return {ExprKind::Int, 10, 0};
  if (n == "NUMERIC" || n == "DECIMAL")
    return {ExprKind::Numeric, d.nargs >= 1 ? static_cast<int>(d.arg1) : 18,
            d.nargs >= 2 ? static_cast<int>(d.arg2) : 0};
  if (n == "MONEY" || n == "SMALLMONEY") return {ExprKind::Money, 19, 4};
  for (const char *c : {"FLOAT", "REAL", "DOUBLE PRECISION"})
    if (n == c) return {ExprKind::Float};
  if (n == "DATETIME") return {ExprKind::Date};
  if (n == "SMALLDATETIME") return {ExprKind::Date4};
  for (const char *c : {"BINARY", "VARBINARY", "IMAGE", "TIMESTAMP"})
    if (n == c) return {ExprKind::Binary};
  return {};
}

// The bytes the server stores a value of a declared type in, for the
// types of a fixed size (numbers, money, dates); 0 for the others.
int storedSize(std::string_view type) {
  if (type.size() >= 2 && type.front() == '\'' && type.back() == '\'')
    type = type.substr(1, type.size() - 2);
  ExprKind k = typeOfDecl(type).kind;
  tsql::ColumnType stored;
  if (k == ExprKind::Char || k == ExprKind::Binary || k == ExprKind::Unknown ||
      !tsql::columnType(type, true, stored))
    return 0;
  return stored.length;
}

// The type of a number literal: a whole number is an int (numeric beyond
// int's range), one with a point numeric of its digits, one with an
// exponent a float.
ExprType literalType(std::string_view x) {
  if (x.find_first_of("eE") != std::string_view::npos) return {ExprKind::Float};
  std::optional<dbc::Decimal> d = dbc::Decimal::parse(x);
  if (!d) return {ExprKind::Float};
  if (x.find('.') == std::string_view::npos) {
    std::optional<int64_t> v = d->unscaled(0);
    if (v && *v <= INT32_MAX) return {ExprKind::Int, 10, 0};
    return {ExprKind::Numeric, std::min(d->precision(), 38), 0};
  }
  return {ExprKind::Numeric, std::min(d->precision(), 38), d->scale()};
}

bool inList(std::string_view w, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (eq(w, n)) return true;
  return false;
}
} // namespace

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

namespace {

// The functions computed in floating point.
bool floatFunction(std::string_view name) {
  return inList(name, {"exp", "log", "log10", "ln", "sqrt", "sin", "cos", "tan", "asin", "acos",
                       "atan", "atan2", "atn2", "cot", "degrees", "radians", "power"});
}

// The kind a function's result has, from its name and its arguments'.
ExprType functionKind(std::string_view name, const std::vector<ExprType> &args,
                      std::string_view firstText) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i].kind : ExprKind::Unknown; };
  if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
  if (inList(name, {"ltrim",     "rtrim",    "trim",      "str",        "substring", "substr",
                    "upper",     "lower",    "char",      "right",      "left",      "replicate",
                    "space",     "stuff",    "user_name", "suser_name", "db_name",   "object_name",
                    "index_col", "col_name", "datename",  "soundex",    "replace",   "reverse",
                    "hex",       "quote",    "printf",    "tsql_cat"}))
    return {ExprKind::Char};
  if (inList(name, {"datepart", "datediff", "charindex",  "datalength", "ascii",
                    "unicode",  "count",    "object_id",  "user_id",    "suser_id",
                    "db_id",    "rowcnt",   "data_pgs",   "difference", "length",
                    "instr",    "patindex", "col_length", "tsql_mod",   "char_length"}))
    return {ExprKind::Int, 10, 0};
  if (eq(name, "rand") || eq(name, "pi") || floatFunction(name)) return {ExprKind::Float};
  if (inList(name, {"getdate", "dateadd", "tsql_date"})) return {ExprKind::Date};
  if (eq(name, "tsql_money")) return {ExprKind::Money, 19, 4};
  // ceiling and floor of a numeric value are whole numeric values.
  if (inList(name, {"ceiling", "ceil", "floor"}) && arg(0) == ExprKind::Numeric)
    return {ExprKind::Numeric, args[0].precision, 0};
  if (inList(name, {"abs", "ceiling", "ceil", "floor", "round", "sign", "min", "max", "tsql_nz",
                    "nullif"}))
    return args.empty() ? ExprType{} : args[0];
  // Sums and averages of money stay money; of numeric values numeric, as
  // wide as the server makes them.
  if (inList(name, {"tsql_msum", "tsql_nsum"})) name = "sum";
  if (inList(name, {"tsql_mavg", "tsql_navg"})) name = "avg";
  if (eq(name, "sum") || eq(name, "avg")) {
    if (arg(0) == ExprKind::Money) return args[0];
    if (arg(0) == ExprKind::Numeric)
      return {ExprKind::Numeric, 38, eq(name, "avg") ? std::max(args[0].scale, 6) : args[0].scale};
    if (eq(name, "avg") && arg(0) != ExprKind::Int) return {ExprKind::Float};
    return arg(0) == ExprKind::Int ? ExprType{ExprKind::Int, 10, 0}
           : numericKind(arg(0))   ? ExprType{ExprKind::Float}
                                   : ExprType{};
  }
  if (eq(name, "tsql_div"))
    return arg(0) == ExprKind::Int && arg(1) == ExprKind::Int ? ExprType{ExprKind::Int, 10, 0}
                                                              : ExprType{ExprKind::Float};
  if (inList(name, {"isnull", "ifnull", "coalesce"})) {
    bool null = !args.empty();
    for (const ExprType &k : args) {
      if (k.kind != ExprKind::Null && k.kind != ExprKind::Unknown) return k;
      null = null && k.kind == ExprKind::Null;
    }
    return null ? ExprType{ExprKind::Null} : ExprType{};
  }
  if (eq(name, "convert")) return typeOfDecl(firstText);
  return {};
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

  // Walks tokens [b, e), recording the "+" that join strings, the
  // comparisons of a number with a quoted text, and the places where money
  // or numeric values meet other values (see meet).
  void walk(size_t b, size_t e) {
    for (size_t k = b; k < e;) {
      const size_t mark = edits.size();
      Typed r = expr(k, e);
      if (r.end == k) {
        k++;
        continue;
      }
      std::vector<Operand> ops{{k, r, mark}};
      size_t after = r.end;
      const size_t x = word(r.end, "not") ? r.end + 1 : r.end;
      // x IS y (the form "=" takes with ansinull off), IS NOT y.
      const size_t is = word(r.end, "is") ? (word(r.end + 1, "not") ? r.end + 2 : r.end + 1) : 0;
      if (is && is < e && !word(is, "null")) {
        const size_t at = edits.size();
        Typed right = expr(is, e);
        if (right.end > is) {
          ops.push_back({is, right, at});
          after = right.end;
        }
      } else if (r.end + 1 < e && comparison(r.end)) {
        const size_t at = edits.size();
        Typed right = expr(r.end + 1, e);
        if (right.end > r.end + 1) {
          mixed(r, right);
          ops.push_back({r.end + 1, right, at});
          after = right.end;
        }
      } else if (x + 1 < e && word(x, "between")) {
        const size_t at = edits.size();
        Typed low = expr(x + 1, e);
        if (low.end > x + 1 && low.end + 1 < e && word(low.end, "and")) {
          const size_t high = edits.size();
          Typed top = expr(low.end + 1, e);
          if (top.end > low.end + 1) {
            ops.push_back({x + 1, low, at});
            ops.push_back({low.end + 1, top, high});
            after = top.end;
          }
        }
      } else if (x + 1 < e && word(x, "in") && punct(x + 1, "(") && !word(x + 2, "select") &&
                 match_[x + 1] < e) {
        const size_t close = match_[x + 1];
        for (size_t from = x + 2, p = from; p <= close; p = p == close ? p + 1 : next(p)) {
          if (p < close && !punct(p, ",")) continue;
          const size_t at = edits.size();
          Typed item = expr(from, p);
          if (item.end != p) break;
          ops.push_back({from, item, at});
          from = p + 1;
        }
        after = close + 1;
      }
      if (ops.size() > 1 && !assignment(k))
        meet(ops);
      else if (ops.size() == 2 && record_ && columnAt(ops[0].b, ops[0].t.end) &&
               (ops[0].t.kind == ExprKind::Money || ops[0].t.kind == ExprKind::Numeric))
        keyLiteral(ops[1]); // SET n = 2.5: the value in its stored form already
      k = after;
    }
  }

  std::vector<Edit> edits;
  // The server's refusal of the statement: a quoted text where a number
  // is due (message 257); empty when there is none.
  std::string refusal;

  // Every edit, those of the aggregates last: at a place where an operator
  // also inserts text, the operator's comes first.
  std::vector<Edit> allEdits() {
    std::vector<Edit> all = std::move(edits);
    all.insert(all.end(), aggregateEdits_.begin(), aggregateEdits_.end());
    return all;
  }

  // The kinds of the statement's result columns (names: the result
  // columns' names, matched to the select items when a "*" stands among
  // them).
  std::vector<ExprType> resultKinds(const std::vector<std::string> &names) {
    std::vector<ExprType> out(names.size());
    bool first = true;
    for (const Block &b : blocks_) {
      if (!word(b.b, "select") || encl_[b.b] != t_.size()) continue;
      std::vector<std::pair<size_t, size_t>> items = selectItems(b.b);
      bool star = std::any_of(items.begin(), items.end(),
                              [&](const auto &it) { return punct(it.second - 1, "*"); });
      for (size_t c = 0; c < out.size(); c++) {
        if (out[c].kind != ExprKind::Unknown && out[c].kind != ExprKind::Null) continue;
        size_t at = c;
        if (star) {
          // Only the first branch's names are the result's.
          if (!first) continue;
          at = items.size();
          std::string name;
          for (size_t x = 0; x < items.size() && at == items.size(); x++)
            if (itemKind(items[x], &name).kind != ExprKind::Unknown && name == names[c]) at = x;
        }
        if (at >= items.size()) continue;
        ExprType kind = itemKind(items[at]);
        if (kind.kind != ExprKind::Unknown) out[c] = kind;
      }
      first = false;
    }
    return out;
  }

private:
  struct Typed {
    size_t end;
    ExprKind kind;
    int precision = 0, scale = 0; // of Numeric and Money
    bool quoted = false;          // a quoted text literal
    ExprType type() const { return {kind, precision, scale}; }
  };
  static Typed typed(size_t end, ExprType t) { return {end, t.kind, t.precision, t.scale}; }
  struct ColumnOf {
    std::string name;
    ExprType type;
    int size; // bytes of a number or date column's stored value, else 0
  };
  using Columns = std::vector<ColumnOf>;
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
  std::vector<Edit> aggregateEdits_;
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
    std::string key = AsciiLower(s.schema + "." + s.table);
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
      ExprType type = typeOfDecl(st.declType(i));
      tsql::ColumnType stored;
      bool sized = type.kind != ExprKind::Char && type.kind != ExprKind::Binary &&
                   type.kind != ExprKind::Unknown && tsql::columnType(st.declType(i), true, stored);
      cols.push_back({n ? n : "", type, sized ? stored.length : 0});
    }
    return &cols;
  }

  // The kind of the column a (qualified) name at token at names: looked
  // for in the innermost block holding it, then in the blocks around it.
  ExprType columnKind(size_t at, const std::vector<std::string> &parts, int *size = nullptr) {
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
        for (const ColumnOf &c : *s.columns)
          if (strcasecmp(c.name.c_str(), col.c_str()) == 0) {
            if (size) *size = c.size;
            return c.type;
          }
        if (parts.size() >= 2) return {};
      }
    }
    return {};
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

  bool comparison(size_t i) const {
    for (const char *op : {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"})
      if (punct(i, op)) return true;
    return false;
  }

  // An operand of a comparison, BETWEEN or IN list: from token b, its
  // typing, and where in edits the edits made inside it begin.
  struct Operand {
    size_t b;
    Typed t;
    size_t mark;
  };

  // A number literal, a sign before it allowed, at [b, e).
  bool literalAt(size_t b, size_t e) const {
    if (e == b + 2 && (punct(b, "-") || punct(b, "+"))) b++;
    return e == b + 1 && t_[b].kind == dbc::Token::Number;
  }
  // A column named by [b, e): a name, with its qualifiers.
  bool columnAt(size_t b, size_t e) const {
    if (!ident(b) || keyword(text(b))) return false;
    size_t p = b + 1;
    while (p + 1 < e && punct(p, ".") && ident(p + 1)) p += 2;
    return p == e && !punct(e, "(");
  }

  // Operands compared together: when a money or numeric value takes part
  // (not a literal alone), every other operand is read in the stored form
  // of such values (a literal written in it, anything else through
  // tsql_key); a column stays as it is, so that its index serves.
  void meet(std::vector<Operand> &ops) {
    if (!record_) return;
    auto exact = [](ExprKind k) { return k == ExprKind::Money || k == ExprKind::Numeric; };
    bool any = false;
    for (const Operand &o : ops) any = any || (exact(o.t.kind) && !literalAt(o.b, o.t.end));
    if (!any) return;
    // From the last operand back, so that each opening goes in before the
    // edits made inside its operand.
    for (size_t n = ops.size(); n-- > 0;) {
      const Operand &o = ops[n];
      const size_t from = t_[o.b].pos, to = t_[o.t.end - 1].pos + t_[o.t.end - 1].len;
      if (o.t.kind == ExprKind::Null || (exact(o.t.kind) && columnAt(o.b, o.t.end))) continue;
      if (keyLiteral(o)) continue;
      edits.insert(edits.begin() + static_cast<long>(o.mark), {from, from, "tsql_key("});
      edits.push_back({to, to, ")"});
    }
  }

  // A number literal operand (a sign before it allowed) written in the
  // stored form; false for any other operand.
  bool keyLiteral(const Operand &o) {
    if (!literalAt(o.b, o.t.end)) return false;
    const size_t from = t_[o.b].pos, to = t_[o.t.end - 1].pos + t_[o.t.end - 1].len;
    std::string number(sql_.substr(from, to - from)), key;
    number.erase(std::remove_if(number.begin(), number.end(),
                                [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                 number.end());
    if (dbc::textKey(number, key) != dbc::KeyRead::Key) return false;
    edits.push_back({from, to, dbc::keySqlLiteral(key)});
    return true;
  }

  // True when the expression at token k is the column an UPDATE's SET
  // item sets.
  bool assignment(size_t k) const {
    if (k == 0) return false;
    if (word(k - 1, "set")) return true;
    if (!punct(k - 1, ",")) return false;
    for (size_t p = k - 1; p-- > 0;) {
      if (encl_[p] != encl_[k]) continue;
      if (word(p, "set")) return true;
      for (const char *w : {"where", "select", "from", "values", "update"})
        if (word(p, w)) return false;
    }
    return false;
  }

  // A quoted text on one side and a number on the other of an operator or
  // comparison: the server does not convert the text implicitly.
  void mixed(const Typed &l, const Typed &r) {
    if (!record_ || !refusal.empty()) return;
    auto number = [](ExprKind k) {
      return k == ExprKind::Int || k == ExprKind::Float || k == ExprKind::Numeric;
    };
    const Typed *n = l.quoted && number(r.kind) ? &r : r.quoted && number(l.kind) ? &l : nullptr;
    if (!n) return;
    const char *to = n->kind == ExprKind::Int     ? "INT"
                     : n->kind == ExprKind::Float ? "FLOAT"
                                                  : "NUMERIC";
    refusal = messageText(ServerImplicitConversion, {"VARCHAR", to});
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
    while (l.end < e && (punct(l.end, "+") || punct(l.end, "-") || punct(l.end, "||"))) {
      size_t op = l.end;
      Typed r = term(op + 1, e);
      if (r.end == op + 1) break;
      bool join = punct(op, "||") || (punct(op, "+") && joins(l.kind, r.kind));
      if (record_ && join) {
        // l + r as tsql_cat(l, r): a NULL side joins as an empty string
        // (ansinull off), and the call keeps the chain's order whatever
        // SQLite's precedence of || is.
        size_t end = t_[r.end - 1].pos + t_[r.end - 1].len;
        edits.push_back({t_[i].pos, t_[i].pos, "tsql_cat("});
        edits.push_back({t_[op].pos, t_[op].pos + t_[op].len, ","});
        edits.push_back({end, end, ")"});
      }
      if (join) {
        l = {r.end, ExprKind::Char};
      } else if (!punct(op, "||")) {
        mixed(l, r);
        l = exactOperation(i, op, l, r, arithmetic(l.kind, r.kind));
      } else {
        l = {r.end, arithmetic(l.kind, r.kind)};
      }
    }
    return l;
  }

  // l op r (l from token i): under Transact-SQL's rules when both sides
  // are exact, recording tsql_arith around it; else of kind otherwise.
  Typed exactOperation(size_t i, size_t op, Typed l, Typed r, ExprKind otherwise) {
    char o = text(op).front();
    ExprType t = arithmeticType(o, l.type(), r.type());
    // Money or numeric with a float: in floating point, the exact side
    // read from its stored form.
    auto exact = [](ExprKind k) { return k == ExprKind::Money || k == ExprKind::Numeric; };
    if (t.kind == ExprKind::Unknown && otherwise == ExprKind::Float &&
        (exact(l.kind) || exact(r.kind)))
      t = {ExprKind::Float};
    if (t.kind == ExprKind::Unknown) return {r.end, otherwise};
    if (record_) {
      size_t end = t_[r.end - 1].pos + t_[r.end - 1].len;
      edits.push_back({t_[i].pos, t_[i].pos, "tsql_arith("});
      if (op == i + 1) exactOperand(i);
      edits.push_back({t_[op].pos, t_[op].pos + t_[op].len, ","});
      if (r.end == op + 2) exactOperand(op + 1);
      edits.push_back({end, end, arithmeticArguments(o, t)});
    }
    return typed(r.end, t);
  }

  // A number literal operand of tsql_arith at token k, with more digits
  // than a double holds, quoted so that it is read digit for digit.
  void exactOperand(size_t k) {
    if (t_[k].kind != dbc::Token::Number) return;
    std::string_view x = text(k);
    std::string exact = exactNumberLiteral(x);
    if (exact.size() != x.size()) edits.push_back({t_[k].pos, t_[k].pos + t_[k].len, exact});
  }

  // -x of money or numeric x (other than a number literal) through
  // tsql_arith, so that the value keeps every digit.
  void exactNegation(size_t i, size_t end, ExprType t) {
    if (!record_ || (end == i + 2 && t_[i + 1].kind == dbc::Token::Number)) return;
    size_t to = t_[end - 1].pos + t_[end - 1].len;
    edits.push_back({t_[i].pos, t_[i].pos + t_[i].len, "tsql_arith(0, "});
    edits.push_back({to, to, arithmeticArguments('-', t)});
  }

  Typed term(size_t i, size_t e) {
    Typed l = unary(i, e);
    if (l.end == i) return l;
    while (l.end < e && (punct(l.end, "*") || punct(l.end, "/") || punct(l.end, "%"))) {
      Typed r = unary(l.end + 1, e);
      if (r.end == l.end + 1) break;
      bool ints = l.kind == ExprKind::Int && r.kind == ExprKind::Int;
      size_t op = l.end;
      mixed(l, r);
      l = punct(op, "%") ? Typed{r.end, ints ? ExprKind::Int : ExprKind::Float}
                         : exactOperation(i, op, l, r, ints ? ExprKind::Int : ExprKind::Float);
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
      if (punct(i, "~")) return {r.end, ExprKind::Int};
      if (r.kind == ExprKind::Money || r.kind == ExprKind::Numeric) {
        if (punct(i, "-")) exactNegation(i, r.end, r.type());
        return r;
      }
      return {r.end, r.kind == ExprKind::Int ? ExprKind::Int : ExprKind::Float};
    }
    Typed r = primary(i, e);
    // x COLLATE name: x.
    if (r.end > i && r.end + 1 < e && word(r.end, "collate") && ident(r.end + 1)) r.end += 2;
    return r;
  }

  Typed primary(size_t i, size_t e) {
    if (i >= e) return {i, ExprKind::Unknown};
    switch (t_[i].kind) {
    case dbc::Token::String:
      if (i + 1 < e && punct(i + 1, "(")) return call(i, e); // "right"(...)
      return {i + 1, ExprKind::Char, 0, 0, true};
    case dbc::Token::Number: return typed(i + 1, literalType(text(i)));
    case dbc::Token::Variable: {
      if (text(i).substr(0, 2) == "@@") return {i + 1, ExprKind::Char};
      // A date variable holds a date's stored text: a date.
      ExprType v = typeOfDecl(variableDecl(text(i)));
      bool date = v.kind == ExprKind::Date || v.kind == ExprKind::Date4;
      return typed(i + 1, date ? v : ExprType{});
    }
    case dbc::Token::Punct: {
      if (!punct(i, "(")) return {i, ExprKind::Unknown};
      size_t c = match_[i];
      if (c >= e) return {i, ExprKind::Unknown};
      if (word(i + 1, "select")) {
        if (record_) walk(i + 1, c);
        std::vector<std::pair<size_t, size_t>> items = selectItems(i + 1);
        return typed(c + 1, items.empty() ? ExprType{} : itemKind(items.front()));
      }
      return typed(c + 1, whole(i + 1, c));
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
    return typed(p, columnKind(i, parts));
  }

  // [b, e) as one expression: its kind; Unknown when it is not one (the
  // rest is walked all the same).
  ExprType whole(size_t b, size_t e) {
    const size_t marks[2] = {edits.size(), aggregateEdits_.size()};
    Typed r = expr(b, e);
    if (r.end > b && r.end == e) return r.type();
    // Conditions (a comparison at r.end, ...): walked from their start
    // again, which makes the edits of their first operand anew.
    edits.resize(marks[0]);
    aggregateEdits_.resize(marks[1]);
    walk(b, e);
    return {};
  }

  Typed call(size_t i, size_t e) {
    size_t c = match_[i + 1];
    if (c >= e) return {i + 1, ExprKind::Unknown};
    std::vector<ExprType> args;
    std::vector<size_t> starts, ends, marks;
    std::string_view firstText;
    size_t start = i + 2;
    bool distinct = word(start, "distinct");
    if (distinct || word(start, "all")) start++; // of an aggregate
    for (size_t k = start; k <= c; k = k == c ? k + 1 : next(k)) {
      if (k < c && !punct(k, ",")) continue;
      if (args.empty() && k == start + 1) firstText = text(start);
      if (k > start) {
        marks.push_back(edits.size());
        args.push_back(whole(start, k));
        starts.push_back(start);
        ends.push_back(k);
      }
      start = k + 1;
    }
    // convert() of a money or numeric value to characters: the text of its
    // digits at its type's scale.
    if (record_ && eq(text(i), "convert") && args.size() >= 2 &&
        (args[1].kind == ExprKind::Money || args[1].kind == ExprKind::Numeric)) {
      const ExprKind to = typeOfDecl(firstText).kind;
      if (to == ExprKind::Char) {
        const size_t from = t_[starts[1]].pos, end = t_[ends[1] - 1].pos + t_[ends[1] - 1].len;
        edits.insert(edits.begin() + static_cast<long>(marks[1]), {from, from, "tsql_dectext("});
        edits.push_back({end, end, ", " + std::to_string(args[1].scale) + ")"});
      }
    }
    // A function computed in floating point reads a money or numeric
    // argument from its stored form through tsql_float.
    if (record_ && floatFunction(text(i)))
      for (size_t a = args.size(); a-- > 0;)
        if (args[a].kind == ExprKind::Money || args[a].kind == ExprKind::Numeric) {
          const size_t from = t_[starts[a]].pos, to = t_[ends[a] - 1].pos + t_[ends[a] - 1].len;
          edits.insert(edits.begin() + static_cast<long>(marks[a]), {from, from, "tsql_float("});
          edits.push_back({to, to, ")"});
        }
    // CAST(x AS type): of that type.
    if (eq(text(i), "cast"))
      for (size_t k = i + 2; k < c; k = next(k))
        if (word(k, "as") && k + 1 < c)
          return typed(c + 1, typeOfDecl(sql_.substr(t_[k + 1].pos, t_[c].pos - t_[k + 1].pos)));
    if (eq(text(i), "tsql_arith") && args.size() == 6) {
      // Written by the "+" pass: its type is in its arguments.
      std::string_view kind = text(starts[3]);
      int p = std::atoi(std::string(text(starts[4])).c_str());
      int s = std::atoi(std::string(text(starts[5])).c_str());
      if (kind == "'M'") return {c + 1, ExprKind::Money, 19, 4};
      if (kind == "'N'") return {c + 1, ExprKind::Numeric, p, s};
      if (kind == "'F'") return {c + 1, ExprKind::Float};
      return {c + 1, ExprKind::Int, 10, 0};
    }
    if (record_ && args.size() == 1 && (eq(text(i), "sum") || eq(text(i), "avg")) &&
        (args[0].kind == ExprKind::Money || args[0].kind == ExprKind::Numeric))
      exactAggregate(i, c, args[0], distinct);
    if (record_ && args.size() == 1 && eq(text(i), "avg") && args[0].kind == ExprKind::Int)
      integerAverage(i, c);
    if (record_ && args.size() == 1 && eq(text(i), "datalength"))
      storageLength(starts[0], c, args[0].kind);
    const ExprType kind = functionKind(text(i), args, firstText);
    if (inList(text(i), {"isnull", "ifnull", "coalesce"})) {
      std::vector<Operand> ops;
      for (size_t a = 0; a < args.size(); a++)
        ops.push_back({starts[a], typed(ends[a], args[a]), marks[a]});
      exactResults(kind, ops);
    }
    // An aggregate over a window (a GROUP BY that leaves columns out).
    size_t end = c + 1;
    if (word(end, "over") && punct(end + 1, "(") && match_[end + 1] < e) end = match_[end + 1] + 1;
    return typed(end, kind);
  }

  // The results a function or CASE of money or numeric kind chooses from
  // in the stored form, each one (a literal written in it, another value
  // of another kind through tsql_key), so that what it gives compares,
  // sorts and groups as one kind.
  void exactResults(const ExprType &kind, std::vector<Operand> &ops) {
    if (!record_ || (kind.kind != ExprKind::Money && kind.kind != ExprKind::Numeric)) return;
    for (size_t n = ops.size(); n-- > 0;) {
      const Operand &o = ops[n];
      const ExprKind k = o.t.kind;
      if (k == ExprKind::Money || k == ExprKind::Numeric || k == ExprKind::Null) {
        if (k != ExprKind::Null && literalAt(o.b, o.t.end)) keyLiteral(o);
        continue;
      }
      if (keyLiteral(o)) continue;
      const size_t from = t_[o.b].pos, to = t_[o.t.end - 1].pos + t_[o.t.end - 1].len;
      edits.insert(edits.begin() + static_cast<long>(o.mark), {from, from, "tsql_key("});
      edits.push_back({to, to, ")"});
    }
  }

  // avg(x) of integers at token i (its parenthesis closing at c): an
  // integer, the average cut toward zero as the server's integer division.
  void integerAverage(size_t i, size_t c) {
    if (word(c + 1, "over") && punct(c + 2, "(") && match_[c + 2] < t_.size()) c = match_[c + 2];
    edits.push_back({t_[i].pos, t_[i].pos + t_[i].len, "CAST(" + std::string(text(i))});
    size_t end = t_[c].pos + t_[c].len;
    edits.push_back({end, end, " AS INTEGER)"});
  }

  // The declared type of a variable of the running batch or procedure;
  // empty for another name.
  std::string_view variableDecl(std::string_view name) const {
    if (!con_ || !con_->variableTypes) return {};
    for (const auto &[n, type] : *con_->variableTypes)
      if (eq(n, std::string(name).c_str())) return type;
    return {};
  }

  // The type the expression [b, e) is declared as: a variable's, or the
  // target of convert(type, x) or cast(x as type); empty for any other.
  std::string_view declaredType(size_t b, size_t e) const {
    if (b + 1 == e && t_[b].kind == dbc::Token::Variable) return variableDecl(text(b));
    if (b + 3 >= e || !punct(b + 1, "(") || match_[b + 1] + 1 != e) return {};
    if (word(b, "convert") && (t_[b + 2].kind == dbc::Token::String || ident(b + 2)) &&
        punct(b + 3, ","))
      return text(b + 2);
    if (word(b, "cast"))
      for (size_t k = b + 2; k + 1 < e - 1; k = next(k))
        if (word(k, "as")) return sql_.substr(t_[k + 1].pos, t_[e - 1].pos - t_[k + 1].pos);
    return {};
  }

  // datalength(x), its argument from token b, its parenthesis closing at c:
  // of a number or date, the bytes the server stores it in (of a column,
  // a variable, convert() or cast(), as its declared type tells), passed
  // as a second argument.
  void storageLength(size_t b, size_t c, ExprKind k) {
    std::vector<std::string> parts{bare(b)};
    size_t p = b + 1;
    while (p + 1 < c && punct(p, ".") && ident(p + 1)) {
      parts.push_back(bare(p + 1));
      p += 2;
    }
    int size = 0;
    if (ident(b) && !keyword(text(b)) && p == c) {
      columnKind(b, parts, &size);
    } else if (std::string_view type = declaredType(b, c); !type.empty()) {
      size = storedSize(type);
    } else {
      size = k == ExprKind::Int || k == ExprKind::Date4                            ? 4
             : k == ExprKind::Float || k == ExprKind::Money || k == ExprKind::Date ? 8
                                                                                   : 0;
    }
    if (size > 0) edits.push_back({t_[c].pos, t_[c].pos, ", " + std::to_string(size)});
  }

  // sum(x) or avg(x) at token i (its parenthesis closing at c) of money
  // or numeric values as the layer's exact aggregate: tsql_msum(x) or
  // tsql_mavg(x) of money, tsql_nsum(x, s) or tsql_navg(x, s) of
  // numeric(p, s) (without s after DISTINCT, which takes one argument).
  void exactAggregate(size_t i, size_t c, ExprType arg, bool distinct) {
    bool money = arg.kind == ExprKind::Money;
    std::string name =
        std::string("tsql_") + (money ? "m" : "n") + (eq(text(i), "sum") ? "sum" : "avg");
    aggregateEdits_.push_back({t_[i].pos, t_[i].pos + t_[i].len, name});
    if (!money && !distinct)
      aggregateEdits_.push_back({t_[c].pos, t_[c].pos, ", " + std::to_string(arg.scale)});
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
    std::vector<ExprType> results; // of the parts after THEN and ELSE
    std::vector<Operand> parts;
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
        const size_t mark = edits.size();
        ExprType x = whole(start, k);
        if (result) {
          results.push_back(x);
          parts.push_back({start, typed(k, x), mark});
        }
      }
      result = k < end && (word(k, "then") || word(k, "else"));
      start = k + 1;
    }
    const ExprType kind = functionKind("coalesce", results, {});
    exactResults(kind, parts);
    return typed(end + 1, kind);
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
  ExprType itemKind(std::pair<size_t, size_t> it, std::string *name = nullptr) {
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
    return r.end > b && (r.end == e || alias) ? r.type() : ExprType{};
  }
};

} // namespace

// Pass 3: "+" joining strings.
namespace {

// Whether sql may hold an operator this pass rewrites: "+", "-", "/", a
// "*" that multiplies (not the one of "select *", "t.*" or "count(*)"), or
// a sum or average. Only a cheap look: a false yes costs a typing of the
// statement.
bool mayCompute(std::string_view sql) {
  if (sql.find_first_of("+-/") != std::string_view::npos) return true;
  // (A quoted text compared with a number is refused.)
  if (sql.find('\'') != std::string_view::npos &&
      sql.find_first_of("=<>") != std::string_view::npos)
    return true;
  for (std::string_view name : {"sum", "avg", "datalength"})
    if (std::search(sql.begin(), sql.end(), name.begin(), name.end(),
                    [](char a, char b) { return AsciiLower(a) == b; }) != sql.end())
      return true;
  for (size_t at = sql.find('*'); at != std::string_view::npos; at = sql.find('*', at + 1)) {
    size_t b = at, a = at + 1;
    while (b > 0 && std::isspace(static_cast<unsigned char>(sql[b - 1]))) b--;
    while (a < sql.size() && std::isspace(static_cast<unsigned char>(sql[a]))) a++;
    if (b == 0 || a == sql.size()) continue;
    char before = sql[b - 1], after = sql[a];
    bool operand =
        std::isalnum(static_cast<unsigned char>(before)) || std::strchr("_)]\"'", before);
    if (!operand || after == ',' || after == ')' || strncasecmp(sql.data() + a, "from", 4) == 0 ||
        strncasecmp(sql.data() + a, "into", 4) == 0)
      continue;
    return true;
  }
  return false;
}

} // namespace

// The names of the money and numeric columns of the current database,
// read again after a change of its schema.
const std::set<std::string> &exactNames(CS_CONNECTION *con) {
  CS_CONNECTION::Base &b = *con->cur;
  sqlite3 *db = b.db.handle();
  InternalScope internal(con);
  int64_t version = -2;
  if (b.schemaVersion.isPrepared() ||
      b.schemaVersion.prepare(db, "PRAGMA main.schema_version").ok()) {
    if (b.schemaVersion.step() == SQLITE_ROW) version = b.schemaVersion.integer(0);
    b.schemaVersion.reset();
  }
  if (version != b.exactAt) {
    b.exactNames.clear();
    dbc::query(db,
               "SELECT lower(p.name), p.type FROM main.sqlite_schema s, pragma_table_info(s.name) p"
               " WHERE s.type IN ('table', 'view')",
               {}, [&](dbc::Statement &st) {
                 const std::string n = sybDeclType(st.text(1)).name;
                 if (n == "NUMERIC" || n == "DECIMAL" || n == "MONEY" || n == "SMALLMONEY")
                   b.exactNames.emplace(st.text(0));
               });
    b.exactAt = version;
  }
  return b.exactNames;
}

// Whether a comparison, BETWEEN, IN or LIKE of sql may meet a money or
// numeric value: a name of such a column, a number with a point or an
// exponent, a variable or an expression in parentheses stands beside one.
// Only a look at the operators' neighbours: a false yes costs a typing.
bool mayMeetExact(CS_CONNECTION *con, std::string_view sql) {
  auto holds = [&](std::string_view w) {
    return std::search(sql.begin(), sql.end(), w.begin(), w.end(),
                       [](char a, char b) { return AsciiLower(a) == b; }) != sql.end();
  };
  if (sql.find_first_of("=<>") == std::string_view::npos && !holds("between") && !holds(" in") &&
      !holds(" is "))
    return false;
  Toks t = significant(sql);
  const std::set<std::string> *names = nullptr;
  // A variable has a kind only as a date or by its declaration in a batch
  // (never money or numeric): one of a cursor or a command is of none.
  // Where nothing else in the statement is typed (a call, a CASE, a
  // subquery, quoted text, a COLLATE between an operand and its
  // operator), beside a comparison it asks no typing.
  const bool variables = (con->variableTypes && !con->variableTypes->empty()) ||
                         sql.find_first_of("('\"") != std::string_view::npos || holds("case") ||
                         holds("collate");
  auto exactNeighbour = [&](size_t n) {
    if (n >= t.size()) return false;
    const dbc::Token &k = t[n];
    std::string_view x = k.text(sql);
    switch (k.kind) {
    case dbc::Token::Number: return x.find_first_of(".eE") != std::string_view::npos;
    case dbc::Token::Variable: return variables;
    case dbc::Token::Punct: return x == "(" || x == ")";
    case dbc::Token::Word:
    case dbc::Token::Name:
      if (k.kind == dbc::Token::Word && keyword(x)) return false;
      if (!names) names = &exactNames(con);
      if (k.kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
      return names->count(AsciiLower(x)) > 0;
    default: return false;
    }
  };
  for (size_t i = 0; i < t.size(); i++) {
    const std::string_view x = t[i].text(sql);
    const bool op =
        t[i].kind == dbc::Token::Punct && x.find_first_of("=<>") != std::string_view::npos;
    const bool word = isWordAt(sql, t, i, "between") || isWordAt(sql, t, i, "in") ||
                      isWordAt(sql, t, i, "like") || isWordAt(sql, t, i, "is");
    if (!op && !word) continue;
    size_t before = i > 0 && isWordAt(sql, t, i - 1, "not") ? i - 1 : i;
    if ((before > 0 && exactNeighbour(before - 1)) || exactNeighbour(i + 1)) return true;
  }
  return false;
}

std::string concatenation(CS_CONNECTION *con, std::string_view sql) {
  if (!mayCompute(sql) && !mayMeetExact(con, sql)) return std::string(sql);
  Typer typer(sql, con->db().handle(), con, true);
  typer.walk(0, typer.tokens().size());
  if (!typer.refusal.empty()) return failing(typer.refusal);
  return apply(sql, typer.allEdits());
}

} // namespace rw

using rw::Typer;

std::vector<ExprType> resultKinds(CS_CONNECTION *con, sqlite3_stmt *h) {
  int n = sqlite3_column_count(h);
  const char *sql = sqlite3_sql(h);
  if (!sql || n <= 0) return std::vector<ExprType>(static_cast<size_t>(std::max(n, 0)));
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) {
    const char *x = sqlite3_column_name(h, i);
    names.emplace_back(x ? x : "");
  }
  Typer typer(sql, sqlite3_db_handle(h), con, false);
  return typer.resultKinds(names);
}

} // namespace ct
