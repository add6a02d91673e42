// Informix column types of result columns: from a column's declared type,
// or inferred from an expression's text.
#include "catalog.h"
#include "dbtokens.h"
#include "dialect.h"
#include "esqlsession.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace esql {

namespace {

// Reads a unit name at p (FRACTION with an optional "(n)", and for an
// interval's first unit an optional precision); -1 when none.
int readUnit(const std::string &s, size_t &p, int *fracDigits) {
  static const struct {
    const char *name;
    int unit;
  } Units[] = {{"YEAR", TU_YEAR},     {"MONTH", TU_MONTH},   {"DAY", TU_DAY},    {"HOUR", TU_HOUR},
               {"MINUTE", TU_MINUTE}, {"SECOND", TU_SECOND}, {"FRACTION", TU_F1}};
  while (p < s.size() && s[p] == ' ') p++;
  for (const auto &u : Units) {
    size_t n = std::strlen(u.name);
    if (s.compare(p, n, u.name) != 0) continue;
    p += n;
    *fracDigits = 0;
    while (p < s.size() && s[p] == ' ') p++;
    if (p < s.size() && s[p] == '(') {
      size_t close = s.find(')', p);
      if (close == std::string::npos || close - p < 2 || close - p > 3) return -1;
      int v = 0;
      for (size_t i = p + 1; i < close; i++) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
        v = v * 10 + (s[i] - '0');
      }
      *fracDigits = v;
      p = close + 1;
    } else if (u.unit == TU_F1) {
      *fracDigits = 3;
    }
    return u.unit;
  }
  return -1;
}

// Digits of the fields from first to last unit.
int qualifierDigits(int first, int last) {
  int digits = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) digits += u == TU_YEAR ? 4 : 2;
  if (last > TU_SECOND) digits += last - TU_SECOND;
  return digits;
}

} // namespace

int parseQualifier(std::string_view text, bool interval) {
  std::string s = AsciiUpper(text);
  size_t p = 0;
  int firstPrec = 0, lastPrec = 0;
  int first = readUnit(s, p, &firstPrec);
  if (first < 0) return -1;
  while (p < s.size() && s[p] == ' ') p++;
  if (s.compare(p, 2, "TO") != 0) return -1;
  p += 2;
  int last = readUnit(s, p, &lastPrec);
  while (p < s.size() && s[p] == ' ') p++;
  if (last < 0 || p != s.size()) return -1;
  if (first == TU_F1) {
    first = TU_SECOND + firstPrec;
    firstPrec = 0;
  }
  if (last == TU_F1) {
    if (lastPrec < 1 || lastPrec > 5) return -1;
    last = TU_SECOND + lastPrec;
  }
  if (first > last || (first & 1 && first < TU_SECOND) || first > TU_F5) return -1;
  int digits = qualifierDigits(first, last);
  // An interval's first field may be longer than the usual width.
  if (interval && firstPrec > 0 && first <= TU_SECOND) {
    int width = first == TU_YEAR ? 4 : 2;
    if (firstPrec > 9) return -1;
    digits += firstPrec - width;
  } else if (!interval && firstPrec > 0) {
    return -1;
  }
  return TU_DTENCODE(digits, first, last);
}

std::string unitText(int unit) {
  static const char *const Units[] = {"YEAR", "", "MONTH",  "", "DAY",   "",
                                      "HOUR", "", "MINUTE", "", "SECOND"};
  return unit > TU_SECOND ? "FRACTION(" + std::to_string(unit - TU_SECOND) + ")" : Units[unit];
}

std::string qualifierText(int q, bool interval) {
  int first = (q >> 4) & 15, last = q & 15;
  std::string out = first > TU_SECOND ? "FRACTION" : unitText(first);
  if (interval && first <= TU_SECOND) {
    // The first field's own width, from the digits the others leave.
    int digits = (q >> 8) & 255, rest = 0;
    for (int u = first + 2; u <= std::min(last, int(TU_SECOND)); u += 2) rest += 2;
    if (last > TU_SECOND) rest += last - TU_SECOND;
    out += "(" + std::to_string(digits - rest) + ")";
  }
  return out + " TO " + unitText(last);
}

namespace {

// The layer's type names: the type each gives (with its length when that
// is fixed), and whether the catalog takes the name as a declared type
// (columnTypeOf); other names type by SQLite's affinity rules.
const struct {
  const char *name;
  int16_t type;
  int16_t len;
  bool declared;
} TypeNames[] = {
    {"CHAR", SQLCHAR, 0, true},      {"CHARACTER", SQLCHAR, 0, true},
    {"NCHAR", SQLCHAR, 0, true},     {"VARCHAR", SQLVCHAR, 0, true},
    {"NVARCHAR", SQLVCHAR, 0, true}, {"CHARACTER VARYING", SQLVCHAR, 0, false},
    {"SMALLINT", SQLSMINT, 2, true}, {"INTEGER", SQLINT, 4, true},
    {"INT", SQLINT, 4, true},        {"SERIAL", SQLSERIAL, 4, true},
    {"FLOAT", SQLFLOAT, 8, true},    {"DOUBLE PRECISION", SQLFLOAT, 8, true},
    {"DOUBLE", SQLFLOAT, 8, false},  {"SMALLFLOAT", SQLSMFLOAT, 4, true},
    {"REAL", SQLSMFLOAT, 4, true},   {"DECIMAL", SQLDECIMAL, 0, true},
    {"DEC", SQLDECIMAL, 0, true},    {"NUMERIC", SQLDECIMAL, 0, true},
    {"MONEY", SQLMONEY, 0, true},    {"DATE", SQLDATE, 4, true},
    {"BYTE", SQLBYTES, 56, true},    {"TEXT", SQLTEXT, 56, true},
};

} // namespace

bool declaredTypeName(std::string_view name) {
  for (const auto &t : TypeNames)
    if (name == t.name) return t.declared;
  return false;
}

IfxType typeOfDecl(std::string_view decl) {
  std::string u = AsciiUpper(decl);
  if (u.rfind("DATETIME ", 0) == 0 || u.rfind("INTERVAL ", 0) == 0) {
    bool interval = u[0] == 'I';
    int q = parseQualifier(std::string_view(u).substr(9), interval);
    if (q >= 0) return {interval ? SQLINTERVAL : SQLDTIME, static_cast<int16_t>(q)};
  }
  dbc::DeclType d = dbc::parseDeclType(decl);
  const std::string &n = d.name;
  auto arg = [&](int k, long dflt) { return d.nargs >= k ? (k == 1 ? d.arg1 : d.arg2) : dflt; };
  auto clampLen = [](long v) { return static_cast<int16_t>(v < 1 ? 1 : v > 32767 ? 32767 : v); };
  for (const auto &t : TypeNames) {
    if (n != t.name) continue;
    if (t.type == SQLCHAR) return {SQLCHAR, clampLen(arg(1, 1))};
    if (t.type == SQLVCHAR) return {SQLVCHAR, clampLen(std::min(arg(1, 1), 255L))};
    if (t.type == SQLDECIMAL || t.type == SQLMONEY) {
      bool money = t.type == SQLMONEY;
      long p = arg(1, 16), s = arg(2, money ? 2 : (n == "NUMERIC" && d.nargs == 1 ? 0 : 255));
      if (p < 1 || p > 32) p = 16;
      if (s != 255 && (s < 0 || s > p)) s = 0;
      return {t.type, static_cast<int16_t>(p * 256 + s)};
    }
    return {t.type, t.len};
  }
  // Other names by SQLite's affinity rules.
  if (n.find("INT") != std::string::npos) return {SQLINT, 4};
  if (n.find("CHAR") != std::string::npos || n.find("CLOB") != std::string::npos)
    return {SQLVCHAR, 255};
  if (n.find("REAL") != std::string::npos || n.find("FLOA") != std::string::npos ||
      n.find("DOUB") != std::string::npos)
    return {SQLFLOAT, 8};
  return {SQLDECIMAL, static_cast<int16_t>(32 * 256 + 255)};
}

namespace {

// A string or number literal's type; false for anything else.
bool literalType(std::string_view s, IfxType &t) {
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    size_t n = 0;
    for (size_t i = 1; i + 1 < s.size(); i++, n++)
      if (s[i] == '\'') i++; // a doubled quote is one character
    t = {SQLCHAR, static_cast<int16_t>(std::min<size_t>(std::max<size_t>(n, 1), 32767))};
    return true;
  }
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  // A number with an exponent is a FLOAT.
  if (size_t ex = digits.find_first_of("eE"); ex != std::string_view::npos && ex > 0) {
    std::string text(digits);
    char *end = nullptr;
    std::strtod(text.c_str(), &end);
    if (!std::isdigit(static_cast<unsigned char>(digits[0])) && digits[0] != '.') return false;
    if (!end || *end != '\0') return false;
    t = {SQLFLOAT, 8};
    return true;
  }
  size_t point = digits.find('.');
  for (size_t i = 0; i < digits.size(); i++)
    if (i != point && !std::isdigit(static_cast<unsigned char>(digits[i]))) return false;
  if (point == std::string_view::npos) {
    if (digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647"))
      t = {SQLINT, 4};
    else
      t = {SQLDECIMAL, static_cast<int16_t>(std::min<size_t>(digits.size(), 32) * 256)};
    return true;
  }
  if (digits.size() < 2) return false;
  size_t p = std::min<size_t>(digits.size() - 1, 32), sc = std::min(digits.size() - point - 1, p);
  t = {SQLDECIMAL, static_cast<int16_t>(p * 256 + sc)};
  return true;
}

constexpr IfxType Unknown = {-1, 0};

bool known(const IfxType &t) { return t.type >= 0 && (t.type & 15) != SQLNULL; }
bool isInteger(const IfxType &t) {
  int k = t.type & 15;
  return known(t) && (k == SQLSMINT || k == SQLINT || k == SQLSERIAL);
}
bool isCharacter(const IfxType &t) {
  int k = t.type & 15;
  return known(t) && (k == SQLCHAR || k == SQLVCHAR);
}
bool isFloating(const IfxType &t) {
  int k = t.type & 15;
  return known(t) && (k == SQLFLOAT || k == SQLSMFLOAT);
}
bool isDecimal(const IfxType &t) {
  int k = t.type & 15;
  return known(t) && (k == SQLDECIMAL || k == SQLMONEY);
}
// A value of t as a computation gives it (SERIAL numbers are integers).
IfxType computed(IfxType t) {
  if ((t.type & 15) == SQLSERIAL) t = {SQLINT, 4};
  t.type = static_cast<int16_t>(t.type & 15);
  return t;
}
IfxType decimal(int p, int s) {
  p = std::clamp(p, 1, 32);
  return {SQLDECIMAL, static_cast<int16_t>(p * 256 + (s == 255 ? 255 : std::clamp(s, 0, p)))};
}
// A computed value with a fraction of no fixed length: a floating
// DECIMAL whose digits are those of the real SQLite computes.
IfxType floatingDecimal() { return decimal(16, 255); }
// Precision and scale of a number type as a DECIMAL (integers whole).
void precisionOf(const IfxType &t, int &p, int &s) {
  int k = t.type & 15;
  if (k == SQLSMINT) {
    p = 5;
    s = 0;
  } else if (k == SQLINT || k == SQLSERIAL) {
    p = 10;
    s = 0;
  } else {
    p = (t.len >> 8) & 255;
    s = t.len & 255;
  }
}
bool isNumber(const IfxType &t) { return isInteger(t) || isDecimal(t) || isFloating(t); }

// The type of l op r for the arithmetic operators + - * /.
IfxType arithmetic(const IfxType &l, const IfxType &r, char op) {
  if (!known(l) || !known(r)) return Unknown;
  int kl = l.type & 15, kr = r.type & 15;
  // Dates are day numbers: DATE +/- days is a DATE, the days between two
  // DATEs an INTEGER.
  if (kl == SQLDATE || kr == SQLDATE) {
    if (kl == SQLDATE && kr == SQLDATE) return op == '-' ? IfxType{SQLINT, 4} : Unknown;
    if (!isNumber(kl == SQLDATE ? r : l)) return Unknown;
    if (op == '+' || (op == '-' && kl == SQLDATE)) return {SQLDATE, 4};
    return Unknown;
  }
  if (!isNumber(l) || !isNumber(r)) return Unknown;
  if (isFloating(l) || isFloating(r)) return {SQLFLOAT, 8};
  // Whole numbers stay whole, but a quotient keeps its fraction.
  if (isInteger(l) && isInteger(r)) return op == '/' ? floatingDecimal() : IfxType{SQLINT, 4};
  int pl, sl, pr, sr;
  precisionOf(l, pl, sl);
  precisionOf(r, pr, sr);
  bool money = kl == SQLMONEY || kr == SQLMONEY;
  if (op == '/' || sl == 255 || sr == 255) {
    int p = std::max(sl == 255 ? pl : 0, sr == 255 ? pr : 0);
    return p > 16 ? decimal(p, 255) : floatingDecimal();
  }
  int p, s;
  if (op == '*') {
    p = std::min(pl + pr, 32);
    s = std::min(sl + sr, p);
  } else {
    s = std::max(sl, sr);
    p = std::min(std::max(pl - sl, pr - sr) + 1 + s, 32);
  }
  IfxType t = decimal(p, s);
  if (money) t.type = SQLMONEY;
  return t;
}

} // namespace

IfxType exactArithmeticType(const IfxType &l, const IfxType &r, char op) {
  IfxType t = arithmetic(l, r, op);
  if (op != '/' || !isDecimal(t) || !isNumber(l) || !isNumber(r) || isFloating(l) || isFloating(r))
    return t;
  // A quotient has 32 digits, as many after the point as the operands'
  // leave.
  int pl, sl, pr, sr;
  precisionOf(l, pl, sl);
  precisionOf(r, pr, sr);
  if (sl == 255 || sr == 255) return decimal(32, 255);
  return decimal(32, std::max(0, 32 - pl + sl - sr));
}

namespace {

// An expression's tokens (neither blanks nor comments) and the tables
// of its statement, for the types of the columns it names.
struct Expression {
  std::string_view sql;
  std::vector<dbc::Token> t;
  const std::set<std::string> &tables;

  std::string_view text(size_t k) const { return t[k].text(sql); }
  bool punct(size_t k, char c) const {
    return k < t.size() && t[k].kind == dbc::Token::Punct && t[k].len == 1 && sql[t[k].pos] == c;
  }
  std::string_view span(size_t a, size_t b) const {
    return sql.substr(t[a].pos, t[b].pos + t[b].len - t[a].pos);
  }
  // The token closing the parenthesis at k, or t.size().
  size_t closing(size_t k) const {
    int depth = 0;
    for (size_t j = k; j < t.size(); j++) {
      depth += punct(j, '(') ? 1 : punct(j, ')') ? -1 : 0;
      if (depth == 0) return j;
    }
    return t.size();
  }
};

// The declared type of a view's column of the open database (one that
// shows a table's column keeps its type); false when there is none, or
// when name is a table's (SQLite's column metadata knows those).
bool viewColumn(const std::string &name, const std::string &column, IfxType &t) {
  if (sqlite3_table_column_metadata(Current.db.handle(), "main", name.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
    return false;
  dbc::Statement st;
  InternalScope internal;
  if (!st.prepare(Current.db.handle(),
                  "SELECT c.type, c.cid, m.sql FROM pragma_table_info(?1, 'main') AS c, "
                  "sqlite_schema AS m WHERE c.name = ?2 COLLATE NOCASE AND m.type = 'view' AND "
                  "m.name = ?1 COLLATE NOCASE")
           .ok())
    return false;
  st.bindText(1, name);
  st.bindText(2, column);
  if (st.step() != SQLITE_ROW) return false;
  if (!st.text(0).empty()) {
    t = typeOfDecl(st.text(0));
    return true;
  }
  // An expression's column: the type of its expression in the
  // definition's select list.
  std::string_view def = st.text(2);
  size_t select = AsciiUpper(def).find("SELECT");
  if (select == std::string::npos) return false;
  std::vector<std::string> items = selectExpressions(def.substr(select));
  auto cid = static_cast<size_t>(st.integer(1));
  if (cid >= items.size()) return false;
  t = typeOfExpression(items[cid], {});
  return (t.type & 15) != SQLVCHAR || t.len != 255;
}

// The declared type of a column of the statement's tables (of table
// when it is one of them, else of any that has it).
IfxType columnOf(const Expression &e, std::string_view table, std::string_view column) {
  std::string c(column);
  if (c.size() >= 2 && c.front() == '"') c = c.substr(1, c.size() - 2);
  bool named = false;
  for (const std::string &t : e.tables)
    named = named || strcasecmp(t.c_str(), std::string(table).c_str()) == 0;
  for (const std::string &t : e.tables) {
    if (named && strcasecmp(t.c_str(), std::string(table).c_str()) != 0) continue;
    const char *decl = nullptr;
    if (Current.db.isOpen() &&
        sqlite3_table_column_metadata(Current.db.handle(), nullptr, t.c_str(), c.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK &&
        decl)
      return typeOfDecl(decl);
    if (IfxType v; Current.db.isOpen() && viewColumn(t, c, v)) return v;
  }
  return Unknown;
}

IfxType typeOfTokens(const Expression &e, size_t a, size_t b, int level);

// The type of a call of fn whose arguments are the token ranges args.
IfxType typeOfCall(const Expression &e, std::string fn,
                   const std::vector<std::pair<size_t, size_t>> &args, int level) {
  fn = AsciiLower(fn);
  auto is = [&](std::initializer_list<const char *> names) {
    for (const char *n : names)
      if (fn == n) return true;
    return false;
  };
  auto arg = [&](size_t i) {
    return i < args.size() ? typeOfTokens(e, args[i].first, args[i].second, level + 1) : Unknown;
  };
  // A string literal argument's content; false for any other.
  auto stringArg = [&](size_t i, std::string &out) {
    if (i >= args.size() || args[i].first != args[i].second) return false;
    std::string_view s = e.text(args[i].first);
    if (s.size() < 2 || s.front() != '\'') return false;
    out.clear();
    for (size_t k = 1; k + 1 < s.size(); k++) {
      out += s[k];
      if (s[k] == '\'') k++;
    }
    return true;
  };
  // An integer literal argument (with its sign).
  auto integerArg = [&](size_t i, long &v) {
    if (i >= args.size()) return false;
    std::string s(e.span(args[i].first, args[i].second));
    char *end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0';
  };
  std::string q;
  long n = 0;
  if (is({"count"})) return {SQLINT, 4};
  // The exact forms: a result of the type and length the adapter gave;
  // a number read as one of its own type.
  if (is({"esql_darith"}) && args.size() == 5 && integerArg(3, n)) {
    long len = 0;
    if (integerArg(4, len)) return {static_cast<int16_t>(n), static_cast<int16_t>(len)};
  }
  if (is({"esql_deckey"}) && args.size() == 1) {
    IfxType t = arg(0);
    std::string text;
    if (stringArg(0, text) && literalType(text, t) && isDecimal(t)) return t;
    return isDecimal(t) ? computed(t) : decimal(32, 255);
  }
  if (is({"esql_dectext"}) && args.size() == 2) return arg(0);
  // CAST to an integer or floating type (castToNumber).
  if (is({"esql_integer"}) && integerArg(1, n))
    return n <= 32767 ? IfxType{SQLSMINT, 2} : IfxType{SQLINT, 4};
  if (is({"esql_float"}) && integerArg(1, n))
    return n ? IfxType{SQLSMFLOAT, 4} : IfxType{SQLFLOAT, 8};
  if (is({"esql_div"}) && args.size() == 2) return arithmetic(arg(0), arg(1), '/');
  // SUM and AVG of exact numbers are DECIMAL (MONEY of MONEY) of the
  // widest precision, of reals FLOAT.
  if (is({"esql_davg"})) return decimal(32, 255);
  if (is({"sum", "avg", "total", "esql_dsum"})) {
    IfxType t = arg(0);
    // sum(DISTINCT x): the type of x.
    if (!args.empty() && args[0].first < args[0].second &&
        e.t[args[0].first].kind == dbc::Token::Word &&
        (AsciiUpper(e.text(args[0].first)) == "DISTINCT" ||
         AsciiUpper(e.text(args[0].first)) == "ALL" ||
         AsciiUpper(e.text(args[0].first)) == "UNIQUE"))
      t = typeOfTokens(e, args[0].first + 1, args[0].second, level + 1);
    if (!isNumber(t)) return Unknown;
    if (isFloating(t)) return {SQLFLOAT, 8};
    int p, s;
    precisionOf(t, p, s);
    if (fn == "avg") return s == 255 && p > 16 ? decimal(p, 255) : floatingDecimal();
    IfxType out = decimal(32, s);
    if ((t.type & 15) == SQLMONEY) out.type = SQLMONEY;
    return out;
  }
  // A procedure called in an expression: its RETURNING type.
  if (is({"esql_proc"}) && stringArg(1, q)) return typeOfDecl(q);
  if (is({"mdy", "esql_today", "date"})) return {SQLDATE, 4};
  if (is({"day", "month", "year", "weekday"})) return {SQLSMINT, 2};
  if (is({"esql_current", "esql_extend", "esql_datetime", "esql_interval"}) &&
      stringArg(args.size() - 1, q)) {
    bool interval = fn == "esql_interval";
    int qual = parseQualifier(q, interval);
    if (qual >= 0)
      return {static_cast<int16_t>(interval ? SQLINTERVAL : SQLDTIME), static_cast<int16_t>(qual)};
    return Unknown;
  }
  // DATETIME and INTERVAL arithmetic: its result kind comes last.
  if (is({"esql_dtarith"}) && stringArg(args.size() - 1, q) && q == "A:") return {SQLDATE, 4};
  if (is({"esql_dtarith"}) && stringArg(args.size() - 1, q) && q.size() > 2) {
    bool interval = q[0] == 'I';
    int qual = parseQualifier(std::string_view(q).substr(2), interval);
    if (qual >= 0)
      return {static_cast<int16_t>(interval ? SQLINTERVAL : SQLDTIME), static_cast<int16_t>(qual)};
    return Unknown;
  }
  if (is({"sqrt", "exp", "logn", "log10", "sin", "cos", "tan", "asin", "acos", "atan", "atan2",
          "pow"}))
    return {SQLFLOAT, 8};
  if (is({"length", "esql_length", "instr", "ascii", "sign", "mod"})) return {SQLINT, 4};
  if (is({"abs", "min", "max"})) {
    IfxType t = arg(0);
    if (known(t)) return computed(t);
    return is({"abs"}) ? decimal(32, 255) : Unknown;
  }
  if (is({"round", "trunc", "esql_dround", "esql_dtrunc"})) {
    IfxType t = arg(0);
    long places = 0;
    if (args.size() > 1 && !integerArg(1, places)) places = 255;
    if (isFloating(t)) return {SQLFLOAT, 8};
    if (isInteger(t)) return computed(t);
    int p = isDecimal(t) ? (t.len >> 8) & 255 : 32, s = isDecimal(t) ? t.len & 255 : 255;
    if (places == 255) return decimal(p, s);
    places = std::max(places, 0L);
    return decimal(p, s == 255 ? static_cast<int>(places) : std::min(s, static_cast<int>(places)));
  }
  if (is({"ceil", "floor"})) {
    IfxType t = arg(0);
    if (isInteger(t) || isFloating(t)) return computed(t);
    return decimal(isDecimal(t) ? (t.len >> 8) & 255 : 32, 0);
  }
  if (is({"upper", "lower", "ltrim", "rtrim", "trim"})) {
    IfxType t = arg(0);
    return isCharacter(t) ? computed(t) : IfxType{SQLVCHAR, 255};
  }
  if (is({"substr"})) {
    IfxType t = arg(0);
    if (!isCharacter(t)) return {SQLVCHAR, 255};
    if (integerArg(2, n) && n >= 1 && n < t.len) t.len = static_cast<int16_t>(n);
    return computed(t);
  }
  if (is({"replace"})) return {SQLVCHAR, 255};
  if (is({"soundex"})) return {SQLCHAR, 4};
  if (is({"chr"})) return {SQLCHAR, 1};
  // Rpad gives exactly as many characters as asked.
  if (is({"rpad"}))
    return integerArg(1, n) && n >= 1 && n <= 32767 ? IfxType{SQLCHAR, static_cast<int16_t>(n)}
                                                    : IfxType{SQLVCHAR, 255};
  if (is({"nvl"})) {
    IfxType t = arg(0);
    return known(t) ? computed(t) : arg(1);
  }
  if (is({"to_char"})) {
    IfxType t = arg(0);
    int k = t.type & 15;
    bool temporal = known(t) && (k == SQLDATE || k == SQLDTIME);
    if (temporal && stringArg(1, q))
      return {SQLVCHAR, static_cast<int16_t>(std::clamp<size_t>(toCharWidth(q), 1, 255))};
    return {SQLVCHAR, 255};
  }
  if (is({"to_number"})) return decimal(32, 255);
  if (is({"to_date"})) {
    // A format of the engine's directives (or none): YEAR TO FRACTION(5);
    // of elements: a date unless it reads a time (or no date).
    std::string f;
    if (args.size() > 1 && !stringArg(1, f)) return Unknown;
    if (args.size() < 2 || f.find('%') != std::string::npos)
      return {SQLDTIME, static_cast<int16_t>(TU_DTENCODE(19, TU_YEAR, TU_F5))};
    std::string u = AsciiUpper(f);
    bool time = u.find("HH") != std::string::npos || u.find("MI") != std::string::npos ||
                u.find("SS") != std::string::npos;
    bool date = u.find("YY") != std::string::npos || u.find("MM") != std::string::npos ||
                u.find("MON") != std::string::npos || u.find("DD") != std::string::npos;
    if (time || !date) return {SQLDTIME, static_cast<int16_t>(TU_DTENCODE(14, TU_YEAR, TU_SECOND))};
    return {SQLDATE, 4};
  }
  if (is({"esql_user"}))
    return {SQLCHAR, static_cast<int16_t>(std::clamp<size_t>(sessionUser().size(), 8, 32))};
  return Unknown;
}

IfxType typeOfTokens(const Expression &e, size_t a, size_t b, int level) {
  if (a > b || b >= e.t.size() || level > 32) return Unknown;
  while (e.punct(a, '(') && e.closing(a) == b && a + 1 < b) {
    a++;
    b--;
  }
  // A collation does not change the type.
  if (b >= a + 2 && e.t[b - 1].kind == dbc::Token::Word && AsciiUpper(e.text(b - 1)) == "COLLATE")
    return typeOfTokens(e, a, b - 2, level);
  IfxType t;
  if (literalType(e.span(a, b), t)) return t;
  using dbc::Token;
  // A column (within a larger expression: a whole expression that is
  // one name is a column's alias).
  if (level > 0 && a == b && (e.t[a].kind == Token::Word || e.t[a].kind == Token::Name))
    return columnOf(e, {}, e.text(a));
  if (level > 0 && a + 2 == b && e.punct(a + 1, '.') && e.t[b].kind != Token::Punct)
    return columnOf(e, e.text(a), e.text(b));
  // One call.
  if (e.t[a].kind == Token::Word && e.punct(a + 1, '(') && e.closing(a + 1) == b) {
    std::vector<std::pair<size_t, size_t>> args;
    size_t first = a + 2;
    int depth = 0;
    for (size_t k = a + 2; k <= b; k++) {
      if (k == b || (depth == 0 && e.punct(k, ','))) {
        if (first < k) args.push_back({first, k - 1});
        first = k + 1;
        continue;
      }
      depth += e.punct(k, '(') ? 1 : e.punct(k, ')') ? -1 : 0;
    }
    return typeOfCall(e, std::string(e.text(a)), args, level);
  }
  // CASE: the type of its first branch that has one.
  if (e.t[a].kind == Token::Word && strcasecmp(std::string(e.text(a)).c_str(), "CASE") == 0) {
    int nest = 0;
    for (size_t k = a + 1; k < b; k++) {
      std::string w = e.t[k].kind == Token::Word ? AsciiUpper(e.text(k)) : std::string();
      nest += w == "CASE" ? 1 : w == "END" ? -1 : 0;
      if (nest != 0 || (w != "THEN" && w != "ELSE")) continue;
      // The branch runs to the next WHEN, ELSE or END of this CASE.
      size_t end = k + 1;
      for (int inner = 0, depth = 0; end < b; end++) {
        std::string x = e.t[end].kind == Token::Word ? AsciiUpper(e.text(end)) : std::string();
        depth += e.punct(end, '(') ? 1 : e.punct(end, ')') ? -1 : 0;
        inner += x == "CASE" ? 1 : x == "END" ? -1 : 0;
        if (inner == 0 && depth == 0 && (x == "WHEN" || x == "ELSE")) break;
      }
      IfxType branch = typeOfTokens(e, k + 1, end - 1, level + 1);
      if (known(branch)) return computed(branch);
    }
    return Unknown;
  }
  // Arithmetic: split at the last operator of the lowest precedence
  // outside parentheses; a sign after another operator is unary.
  for (const char *ops : {"+-", "*/"}) {
    size_t at = 0;
    int depth = 0;
    for (size_t k = a; k <= b; k++) {
      depth += e.punct(k, '(') ? 1 : e.punct(k, ')') ? -1 : 0;
      if (depth != 0 || k == a || e.t[k].kind != Token::Punct || e.t[k].len != 1 ||
          !std::strchr(ops, e.sql[e.t[k].pos]))
        continue;
      const Token &prev = e.t[k - 1];
      bool operand = prev.kind != Token::Punct || e.punct(k - 1, ')');
      if (operand && !(prev.kind == Token::Word &&
                       (AsciiUpper(e.text(k - 1)) == "AND" || AsciiUpper(e.text(k - 1)) == "OR" ||
                        AsciiUpper(e.text(k - 1)) == "NOT")))
        at = k;
    }
    if (at > a && at < b)
      return arithmetic(typeOfTokens(e, a, at - 1, level + 1),
                        typeOfTokens(e, at + 1, b, level + 1), e.sql[e.t[at].pos]);
  }
  if (a < b && (e.punct(a, '-') || e.punct(a, '+'))) {
    IfxType t = typeOfTokens(e, a + 1, b, level + 1);
    return isNumber(t) ? computed(t) : Unknown;
  }
  // A concatenation: as long as its parts together.
  size_t parts = 0, length = 0, first = a;
  int depth = 0;
  for (size_t k = a; k <= b + 1; k++) {
    bool bar = k + 1 <= b && depth == 0 && e.punct(k, '|') && e.punct(k + 1, '|');
    if (k <= b && !bar) {
      depth += e.punct(k, '(') ? 1 : e.punct(k, ')') ? -1 : 0;
      continue;
    }
    if (k > b && parts == 0) break;
    IfxType part = typeOfTokens(e, first, k - 1, level + 1);
    length += isCharacter(part) ? static_cast<size_t>(part.len) : 255;
    parts++;
    first = k + 2;
    k++;
  }
  if (parts > 1) return {SQLVCHAR, static_cast<int16_t>(std::min<size_t>(length, 255))};
  return Unknown;
}

} // namespace

std::vector<std::string> selectExpressions(std::string_view sql) {
  std::vector<dbc::Token> t;
  for (const dbc::Token &k : dbc::tokenize(sql, dbc::TokenOptions{}))
    if (k.kind != dbc::Token::Blank && k.kind != dbc::Token::Comment) t.push_back(k);
  auto word = [&](size_t k) {
    return k < t.size() && t[k].kind == dbc::Token::Word ? AsciiUpper(t[k].text(sql))
                                                         : std::string();
  };
  auto punct = [&](size_t k, char c) {
    return k < t.size() && t[k].kind == dbc::Token::Punct && t[k].len == 1 && sql[t[k].pos] == c;
  };
  size_t k = 0;
  while (punct(k, '(')) k++;
  if (word(k) != "SELECT") return {};
  k++;
  if (word(k) == "DISTINCT" || word(k) == "UNIQUE" || word(k) == "ALL") k++;
  // The items: up to the clause after the list.
  std::vector<std::pair<size_t, size_t>> items;
  size_t first = k;
  int depth = 0;
  static const char *const Ends[] = {"FROM", "UNION", "WHERE",  "ORDER",     "GROUP",
                                     "INTO", "LIMIT", "HAVING", "INTERSECT", "EXCEPT"};
  for (; k <= t.size(); k++) {
    bool end = k == t.size() || (depth == 0 && punct(k, ')'));
    for (const char *w : Ends) end = end || (depth == 0 && word(k) == w);
    if (end || (depth == 0 && punct(k, ','))) {
      if (first >= k) return {};
      items.push_back({first, k - 1});
      first = k + 1;
      if (end) break;
      continue;
    }
    depth += punct(k, '(') ? 1 : punct(k, ')') ? -1 : 0;
  }
  std::vector<std::string> out;
  for (auto [a, b] : items) {
    // A star stands for columns the list does not show.
    if (punct(b, '*') && (a == b || punct(b - 1, '.'))) return {};
    // An alias (with or without AS) is not part of the expression; a
    // collation's name is.
    bool named = (t[b].kind == dbc::Token::Word || t[b].kind == dbc::Token::Name) &&
                 !(b > a && word(b - 1) == "COLLATE");
    if (b > a && named && word(b - 1) == "AS") {
      b -= 2;
    } else if (b > a && named && word(b) != "END" && !punct(b - 1, '.') &&
               (t[b - 1].kind != dbc::Token::Punct || punct(b - 1, ')'))) {
      b -= 1;
    }
    if (b < a || b >= t.size()) return {};
    out.emplace_back(sql.substr(t[a].pos, t[b].pos + t[b].len - t[a].pos));
  }
  return out;
}

IfxType typeOfOperand(std::string_view text, const std::set<std::string> &tables) {
  Expression e{text, {}, tables};
  for (const dbc::Token &t : dbc::tokenize(text, dbc::TokenOptions{}))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) e.t.push_back(t);
  return e.t.empty() ? Unknown : typeOfTokens(e, 0, e.t.size() - 1, 1);
}

IfxType typeOfExpression(std::string_view text, const std::set<std::string> &tables) {
  Expression e{text, {}, tables};
  for (const dbc::Token &t : dbc::tokenize(text, dbc::TokenOptions{}))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) e.t.push_back(t);
  IfxType t = e.t.empty() ? Unknown : typeOfTokens(e, 0, e.t.size() - 1, 0);
  // Any other expression: a text long enough for every number.
  return known(t) ? t : IfxType{SQLVCHAR, 255};
}

} // namespace esql
