// Informix column types of result columns: from a column's declared type,
// or inferred from an expression's text.
#include "esqlint.h"

#include <cctype>
#include <cstring>

namespace esql {

namespace {

// Uppercases byte by byte; the cast to unsigned char keeps bytes above 127 valid for std::toupper.
std::string upper(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Reads a unit name at p (FRACTION with an optional "(n)", and for an
// interval's first unit an optional precision); -1 when none.
int readUnit(const std::string &s, size_t &p, int *fracDigits) {
  // FRACTION maps to TU_F1 only as a marker; parseQualifier turns it into TU_SECOND plus the digit
  // count.
  static const struct {
    const char *name;
    int unit;
  } Units[] = {{"YEAR", TU_YEAR},     {"MONTH", TU_MONTH},   {"DAY", TU_DAY},    {"HOUR", TU_HOUR},
               {"MINUTE", TU_MINUTE}, {"SECOND", TU_SECOND}, {"FRACTION", TU_F1}};
  while (p < s.size() && s[p] == ' ') p++;
  for (const auto &u : Units) {
    size_t n = std::strlen(u.name);
    // Matches a prefix only, so text left after a unit name fails later at the TO check or at
    // parseQualifier's end-of-text check.
    if (s.compare(p, n, u.name) != 0) continue;
    p += n;
    *fracDigits = 0;
    while (p < s.size() && s[p] == ' ') p++;
    if (p < s.size() && s[p] == '(') {
      size_t close = s.find(')', p);
      // Allows one or two digits between the parentheses: "(3)" gives close - p = 2 and "(12)"
      // gives 3.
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
  // Adds 4 digits for YEAR and 2 for each other unit the loop visits up to SECOND. A fraction then
  // adds last - TU_SECOND digits, so FRACTION(3) adds 3.
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) digits += u == TU_YEAR ? 4 : 2;
  if (last > TU_SECOND) digits += last - TU_SECOND;
  return digits;
}

// Whether u is one call of fn ("NAME(") whose closing parenthesis ends it.
bool wholeCall(const std::string &u, const char *fn) {
  // fn carries its own "(", so the depth starts at 1. Parentheses inside quoted literals are
  // skipped. "DAY(X)+1" is false because the matching ")" is not the last character.
  size_t n = std::strlen(fn);
  if (u.compare(0, n, fn) != 0) return false;
  int depth = 1;
  char quote = 0;
  for (size_t i = n; i < u.size(); i++) {
    char c = u[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      depth++;
    } else if (c == ')' && --depth == 0) {
      return i + 1 == u.size();
    }
  }
  return false;
}

} // namespace

// Returns -1 for any text that is not "unit TO unit" with nothing after it. On success it returns
// the packed TU_DTENCODE value.
int parseQualifier(std::string_view text, bool interval) {
  std::string s = upper(text);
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
  // A leading FRACTION(2) becomes TU_SECOND + 2. Its precision is cleared so it is not read as an
  // interval's first-field width.
  if (first == TU_F1) {
    first = TU_SECOND + firstPrec;
    firstPrec = 0;
  }
  if (last == TU_F1) {
    // A closing FRACTION needs 1 to 5 digits; readUnit's default makes a bare FRACTION TU_SECOND +
    // 3.
    if (lastPrec < 1 || lastPrec > 5) return -1;
    last = TU_SECOND + lastPrec;
  }
  // Rejects reversed ranges, odd unit codes below SECOND, and a first unit past TU_F5.
  if (first > last || (first & 1 && first < TU_SECOND) || first > TU_F5) return -1;
  int digits = qualifierDigits(first, last);
  // An interval's first field may be longer than the usual width.
  if (interval && firstPrec > 0 && first <= TU_SECOND) {
    int width = first == TU_YEAR ? 4 : 2;
    if (firstPrec > 9) return -1;
    // For INTERVAL DAY(5) TO HOUR, DAY's usual 2 digits grow by 5 - 2 = 3.
    digits += firstPrec - width;
  } else if (!interval && firstPrec > 0) {
    // A DATETIME accepts no precision on its first unit.
    return -1;
  }
  return TU_DTENCODE(digits, first, last);
}

IfxType typeOfDecl(std::string_view decl) {
  std::string u = upper(decl);
  IfxType t;
  // Both prefixes are 9 characters long, space included. If the qualifier fails to parse, the
  // declaration falls through to parseDeclType.
  if (u.rfind("DATETIME ", 0) == 0 || u.rfind("INTERVAL ", 0) == 0) {
    bool interval = u[0] == 'I';
    int q = parseQualifier(std::string_view(u).substr(9), interval);
    if (q >= 0) return {interval ? SQLINTERVAL : SQLDTIME, static_cast<int16_t>(q)};
  }
  dbc::DeclType d = dbc::parseDeclType(decl);
  const std::string &n = d.name;
  auto arg = [&](int k, long dflt) { return d.nargs >= k ? (k == 1 ? d.arg1 : d.arg2) : dflt; };
  // Keeps lengths within 1 to 32767 so that they fit in int16_t.
  auto clampLen = [](long v) { return static_cast<int16_t>(v < 1 ? 1 : v > 32767 ? 32767 : v); };
  if (n == "CHAR" || n == "CHARACTER" || n == "NCHAR") return {SQLCHAR, clampLen(arg(1, 1))};
  if (n == "VARCHAR" || n == "NVARCHAR" || n == "CHARACTER VARYING")
    return {SQLVCHAR, clampLen(std::min(arg(1, 1), 255L))};
  if (n == "SMALLINT") return {SQLSMINT, 2};
  if (n == "INTEGER" || n == "INT") return {SQLINT, 4};
  if (n == "SERIAL") return {SQLSERIAL, 4};
  if (n == "FLOAT" || n == "DOUBLE PRECISION" || n == "DOUBLE") return {SQLFLOAT, 8};
  if (n == "SMALLFLOAT" || n == "REAL") return {SQLSMFLOAT, 4};
  if (n == "DECIMAL" || n == "DEC" || n == "NUMERIC" || n == "MONEY") {
    bool money = n == "MONEY";
    // Default scales are 2 for MONEY, 0 for NUMERIC(p), and 255 otherwise, which marks a floating
    // scale.
    long p = arg(1, 16), s = arg(2, money ? 2 : (n == "NUMERIC" && d.nargs == 1 ? 0 : 255));
    if (p < 1 || p > 32) p = 16;
    if (s != 255 && (s < 0 || s > p)) s = 0;
    // Packs precision * 256 + scale; DECIMAL(10,2) gives 2562 and a bare MONEY gives 16 * 256 + 2
    // = 4098.
    return {money ? SQLMONEY : SQLDECIMAL, static_cast<int16_t>(p * 256 + s)};
  }
  if (n == "DATE") return {SQLDATE, 4};
  if (n == "BYTE") return {SQLBYTES, 56};
  if (n == "TEXT") return {SQLTEXT, 56};
  // Other names by SQLite's affinity rules.
  if (n.find("INT") != std::string::npos) return {SQLINT, 4};
  if (n.find("CHAR") != std::string::npos || n.find("CLOB") != std::string::npos)
    return {SQLVCHAR, 255};
  if (n.find("REAL") != std::string::npos || n.find("FLOA") != std::string::npos ||
      n.find("DOUB") != std::string::npos)
    return {SQLFLOAT, 8};
  // Any other name is a floating DECIMAL(32): 32 * 256 + 255 = 8447.
  return {SQLDECIMAL, static_cast<int16_t>(32 * 256 + 255)};
}

IfxType typeOfExpression(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Counts a doubled quote as one character, so 'it''s' is CHAR(4). The empty literal '' still
  // gets length 1.
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    size_t n = 0;
    for (size_t i = 1; i + 1 < s.size(); i++, n++)
      if (s[i] == '\'') i++; // a doubled quote is one character
    return {SQLCHAR, static_cast<int16_t>(std::min<size_t>(std::max<size_t>(n, 1), 32767))};
  }
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (!digits.empty()) {
    size_t point = digits.find('.');
    bool numeric = true;
    for (size_t i = 0; i < digits.size(); i++)
      if (i != point && !std::isdigit(static_cast<unsigned char>(digits[i]))) numeric = false;
    if (numeric && point == std::string_view::npos) {
      // Equal-length digit strings compare like numbers, so "2147483648" becomes DECIMAL with
      // precision 10 (2560).
      if (digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647")) return {SQLINT, 4};
      return {SQLDECIMAL, static_cast<int16_t>(std::min<size_t>(digits.size(), 32) * 256)};
    }
    // The size check skips a lone "."; any second point fails the digit test. "12.345" gives p = 5
    // and sc = 3, which is 1283.
    if (numeric && digits.size() > 1) {
      size_t p = std::min<size_t>(digits.size() - 1, 32),
             sc = std::min(digits.size() - point - 1, p);
      return {SQLDECIMAL, static_cast<int16_t>(p * 256 + sc)};
    }
  }
  std::string u = upper(s);
  // Only the prefix is tested, so any expression starting with COUNT( counts as INT.
  if (u.rfind("COUNT(", 0) == 0 || u.rfind("COUNT (", 0) == 0) return {SQLINT, 4};
  // The dialect's date and time forms, as the adapter writes them, when
  // one call is the whole expression: a DATETIME or INTERVAL call ends
  // in its qualifier's text.
  if (wholeCall(u, "MDY(") || wholeCall(u, "ESQL_TODAY(")) return {SQLDATE, 4};
  for (const char *fn : {"DAY(", "MONTH(", "YEAR(", "WEEKDAY("})
    if (wholeCall(u, fn)) return {SQLSMINT, 2};
  for (const char *fn : {"ESQL_CURRENT(", "ESQL_EXTEND(", "ESQL_DATETIME(", "ESQL_INTERVAL("}) {
    // The qualifier is the last quoted literal, closed just before the call's final parenthesis.
    // The close == 0 test keeps close - 1 from wrapping.
    size_t close = u.rfind("')");
    size_t open =
        close == std::string::npos || close == 0 ? std::string::npos : u.rfind('\'', close - 1);
    if (!wholeCall(u, fn) || open == std::string::npos || close + 2 != u.size()) continue;
    // fn[5] is 'I' only for "ESQL_INTERVAL(".
    bool interval = fn[5] == 'I';
    // If the qualifier does not parse, the next function name is tried; in the end the expression
    // falls back to VARCHAR(255).
    int q = parseQualifier(std::string_view(u).substr(open + 1, close - open - 1), interval);
    if (q >= 0)
      return {static_cast<int16_t>(interval ? SQLINTERVAL : SQLDTIME), static_cast<int16_t>(q)};
  }
  // Any other expression: a text long enough for every number.
  return {SQLVCHAR, 255};
}

} // namespace esql
