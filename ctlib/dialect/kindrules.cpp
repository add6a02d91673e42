// What the text of a statement tells of its expressions' kinds before the
// typing (exprkinds.cpp) reads it: the kinds of declared types, number
// literals and functions' results, the words that name neither a column
// nor a function, and pass 3's cheap looks at the text, which spare most
// statements the typing.
#include "catalog.h"
#include "rewrite.h"
#include "sybtypes.h"

#include "dbdecimal.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace ct {

namespace rw {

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

// Pass 3's looks.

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
    if (rw::holds(sql, name)) return true;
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

// The names of the money and numeric columns of the current database,
// read again after a change of its schema.
const std::set<std::string> &exactNames(CS_CONNECTION *con) {
  CS_CONNECTION::Base &b = *con->cur;
  sqlite3 *db = b.db.handle();
  InternalScope internal(con);
  // (A version that cannot be read reads the names every time.)
  const int64_t version = b.pragmas.schemaVersion(db, "main");
  if (version < 0 || version != b.exactAt) {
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
  auto holds = [sql](std::string_view w) { return rw::holds(sql, w); };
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

} // namespace rw

} // namespace ct
