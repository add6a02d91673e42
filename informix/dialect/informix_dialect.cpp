// The Informix dialect policy of the translation engine: date and time
// literals (expressions, or bare literals inside VALUES), procedure-call
// forms, the scalar-function and CONVERT tables, the DATABASE function, the
// OUTER table list, and the trace of the translation's steps.
#include <string>
#include <vector>

#include "cslayer.h"
#include "informix_dialect.h"
#include "translate_dialect.h"

std::string_view (*IfxMoneyPrefix)() = nullptr;
const char *(*IfxCurrentDatabase)() = nullptr;
int (*IfxCursorSlot)(std::string_view name) = nullptr;

namespace {

enum { SPECIAL_DATABASE = -1, SPECIAL_CONVERT = -2 };

// Scalar functions, searched in this order. Map: arguments taken, then the
// argument for each "%s".
const FunctionTemplate QelFun[] = {
    {"ASCII", "Ascii(%s", 0, "\1\1"},
    {"CHAR", "Chr(%s", 0, "\1\1"},
    {"CONCAT", "(%s||%s", 0, "\2\1\2"},
    {"LCASE", "Lower(%s", 0, "\1\1"},
    {"LEFT", "Substr(%s,1,%s", 0, "\2\1\2"},
    {"LENGTH", "Length(%s", 0, "\1\1"},
    {"LOCATE", "Instr(%s,%s,1", 0, "\2\2\1"},
    {"LTRIM", "Ltrim(%s", 0, "\1\1"},
    {"REPLACE", "Replace(%s,%s,%s", 0, "\3\1\2\3"},
    {"RIGHT", "Substr(%s,-%s,%s", 0, "\2\1\2\2"},
    {"RTRIM", "Rtrim(%s", 0, "\1\1"},
    {"SOUNDEX", "Soundex(%s", 0, "\1\1"},
    {"SPACE", "Rpad(' ',%s,' '", 0, "\1\1"},
    {"SUBSTRING", "Substr(%s,%s,%s", 0, "\3\1\2\3"},
    {"UCASE", "Upper(%s", 0, "\1\1"},
    {"ABS", "Abs(%s", 0, "\1\1"},
    {"ACOS", "Acos(%s", 0, "\1\1"},
    {"ASIN", "Asin(%s", 0, "\1\1"},
    {"ATAN", "Atan(%s", 0, "\1\1"},
    {"ATAN2", "Atan2(%s,%s", 0, "\2\1\2"},
    {"CEILING", "Ceil(%s", 0, "\1\1"},
    {"COS", "Cos(%s", 0, "\1\1"},
    {"DEGREES", "(%s*180/acos(-1)", 0, "\1\1"},
    {"EXP", "Exp(%s", 0, "\1\1"},
    {"FLOOR", "Floor(%s", 0, "\1\1"},
    {"LOG", "LogN(%s", 0, "\1\1"},
    {"LOG10", "Log10(%s", 0, "\1\1"},
    {"MOD", "Mod(%s,%s", 0, "\2\1\2"},
    {"PI", "acos(-1)", 0, ""},
    {"POWER", "Pow(%s,%s", 0, "\2\1\2"},
    {"RADIANS", "(%s*acos(-1)/180", 0, "\1\1"},
    {"ROUND", "Round(%s,%s", 0, "\2\1\2"},
    {"SIGN", "Sign(%s", 0, "\1\1"},
    {"SIN", "Sin(%s", 0, "\1\1"},
    {"SQRT", "Sqrt(%s", 0, "\1\1"},
    {"TAN", "Tan(%s", 0, "\1\1"},
    {"TRUNCATE", "Trunc(%s,%s", 0, "\2\1\2"},
    {"CURDATE", "Today", 0, ""},
    {"CURTIME", "Current HOUR to SECOND", 0, ""},
    {"DAYNAME", "To_Char(%s,'DAY'", 0, "\1\1"},
    {"DAYOFMONTH", "Day(%s", 0, "\1\1"},
    {"DAYOFWEEK", "WeekDay(%s", 0, "\1\1"},
    {"DAYOFYEAR", "To_Number(To_Char(%s,'DDD')", 0, "\1\1"},
    {"HOUR", "Extend(%s,HOUR to HOUR", 0, "\1\1"},
    {"MINUTE", "Extend(%s,MINUTE to MINUTE", 0, "\1\1"},
    {"MONTH", "Month(%s", 0, "\1\1"},
    {"MONTHNAME", "To_Char(%s,'MONTH'", 0, "\1\1"},
    {"NOW", "Current YEAR to FRACTION(5)", 0, ""},
    {"QUARTER", "Ceil(To_Number( To_Char(%s,'MM')/3)", 0, "\1\1"},
    {"SECOND", "Extend(%s,SECOND to SECOND", 0, "\1\1"},
    {"WEEK", "To_Number(To_Char(%s,'WW')", 0, "\1\1"},
    {"YEAR", "Year(%s", 0, "\1\1"},
    {"IFNULL", "Nvl(%s,%s", 0, "\2\1\2"},
    {"USER", "User", 0, ""},
    {"DATABASE", nullptr, SPECIAL_DATABASE, ""},
    {"AUTHOR", "\"zorodbc\"", 0, ""},
    {"CONVERT", nullptr, SPECIAL_CONVERT, ""},
    {nullptr, nullptr, 0, nullptr},
};

// CONVERT targets.
const FunctionTemplate QelConv[] = {
    {"SQL_VARCHAR", "To_Char(%s", 0, "\1\1"},
    {"SQL_DATE", "To_Date(%s,'DD-MON-YY'", 0, "\1\1"},
    {"SQL_DECIMAL", "To_Number(%s", 0, "\1\1"},
    {"SQL_NUMERIC", "To_Number(%s", 0, "\1\1"},
    {"SQL_TIME", "To_Date(%s,'HH24:MI:SS'", 0, "\1\1"},
    {"SQL_TIMESTAMP", "To_Date(%s,'DD-MON-YY HH24:MI:SS'", 0, "\1\1"},
    {nullptr, nullptr, 0, nullptr},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

void IfxMarker(std::string &out, int) { out += '?'; }

// Date, time and timestamp clauses. The literal stands between single or
// double quotes (both kept for times and timestamps). Outside a VALUES list
// a date becomes " mdy( mm,dd,yyyy)", a time "extend( 'hh:mm:ss', HOUR to
// SECOND )" and a timestamp "extend( '...', YEAR to FRACTION(5) )"; inside
// one a date becomes "mm/dd/yyyy" in double quotes and the others their
// bare literal. A timestamp always gets a point and at most five fraction
// digits; a time takes no fraction. One blank follows.
int IfxDate(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
            std::string_view mark, char kind) {
  size_t p = pos;
  if (p >= in.size() || !(QelIsBlank(in[p]) || IsQuote(in[p]))) return 0;
  QelSkipBlanks(in, p);
  if (p >= in.size() || !IsQuote(in[p])) return 0;
  char quote = in[p];
  std::string_view lit = in.substr(p + 1);
  auto at = [&](size_t i) { return i < lit.size() ? lit[i] : '\0'; };
  auto layout = [&](std::string_view form) {
    for (size_t i = 0; i < form.size(); ++i)
      if (form[i] == 'n' ? !IsDigit(at(i)) : at(i) != form[i]) return false;
    return true;
  };
  bool values = scope.valuesDepth > 0;
  std::string text;
  size_t behind = 0; // characters of lit consumed, closing quote included
  if (kind == 'd') {
    if (!layout("nnnn-nn-nn") || at(10) != quote) return 0;
    std::string_view year = lit.substr(0, 4), month = lit.substr(5, 2), day = lit.substr(8, 2);
    if (values) {
      text = "\"" + std::string(month) + "/" + std::string(day) + "/" + std::string(year) + "\"";
    } else {
      text = " mdy( " + std::string(month) + "," + std::string(day) + "," + std::string(year) + ")";
    }
    behind = 11;
  } else if (kind == 't') {
    if (!layout("nn:nn:nn") || at(8) != quote) return 0;
    std::string literal(in.substr(p, 10));
    text = values ? literal : "extend( " + literal + ", HOUR to SECOND )";
    behind = 9;
  } else {
    size_t i = 0;
    for (;; ++i) {
      char c = at(i);
      bool good;
      if (i == 4 || i == 7)
        good = c == '-';
      else if (i == 10)
        good = c == ' ';
      else if (i == 13 || i == 16)
        good = c == ':';
      else if (i == 19)
        good = c == '.' || c == quote;
      else if (i >= 20 && i <= 25)
        good = IsDigit(c) || c == quote;
      else if (i == 26)
        good = c == quote;
      else
        good = IsDigit(c);
      if (!good) return 0;
      if (c == quote) break;
    }
    behind = i + 1;
    if (i == 26) i = 25; // five fraction digits at most
    std::string literal(in.substr(p, i + 1));
    literal += i == 19 ? std::string(".") + quote : std::string(1, quote);
    text = values ? literal : "extend( " + literal + ", YEAR to FRACTION(5) )";
  }
  p += 1 + behind;
  QelSkipBlanks(in, p);
  if (!QelAtMark(in, p, mark)) return 0;
  out += text;
  out += ' ';
  pos = p + mark.size();
  return 1;
}

// A call that opens the statement becomes EXECUTE PROCEDURE, or a SELECT of
// its value from a one-row catalog table; elsewhere the call alone. Markers
// stay "?" and are counted. A call without an argument list gets "()";
// blanks before the end mark are dropped.
int IfxProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark, bool withResult, bool atStart) {
  size_t start = out.size();
  if (atStart) out += withResult ? "SELECT " : "EXECUTE PROCEDURE ";
  size_t p = pos;
  if (QelCopyProcedure(scope, out, in, p, mark, false, false) != 1) {
    out.resize(start);
    return 0;
  }
  size_t last = out.size();
  while (last > start && QelIsBlank(out[last - 1])) --last;
  if (last == start) {
    out.resize(start);
    return 0;
  }
  out.resize(last);
  if (out.back() != ')') out += "()";
  if (atStart && withResult) out += " FROM INFORMIX.SYSTABLES WHERE TABID = 1";
  pos = p;
  return 1;
}

int IfxSpecial(const QelDialect &dialect, int code, std::vector<std::string> &args,
               QelFunctionChoice &choice) {
  if (code == SPECIAL_DATABASE) {
    // The database current at each use.
    QelDatabaseLiteral(IfxCurrentDatabase != nullptr ? IfxCurrentDatabase() : nullptr, choice);
    return 1;
  }
  if (code == SPECIAL_CONVERT) return QelConvertTarget(dialect, args, choice);
  return 0;
}

// The ON condition goes into WHERE as it stands, in parentheses.
std::string IfxJoinCondition(std::string_view condition, const TableRef &) {
  return "(" + std::string(condition) + ")";
}

// The table list of a join chain: the optional table of each join marked
// OUTER, in the order of the outermost join's kind (RIGHT: optional table
// first); a table that a nested join names again is listed once.
std::string IfxJoinTables(const std::vector<JoinTriple> &triples, int kind) {
  std::string list;
  auto optional = [&](const std::string &table) {
    list += list.empty() ? "OUTER " : ", OUTER ";
    list += table;
  };
  auto preserved = [&](const std::string &table) {
    if (!list.empty()) list += ", ";
    list += table;
  };
  for (size_t k = 0; k < triples.size(); ++k) {
    const JoinTriple &t = triples[k];
    if (k == 0) {
      if (kind == 2) optional(t.optional);
      bool nestedNamesIt = triples.size() > 1 && (t.preserved == triples[1].optional ||
                                                  t.preserved == triples[1].preserved);
      if (!nestedNamesIt) preserved(t.preserved);
      if (kind == 1) optional(t.optional);
    } else {
      const std::string &before = triples[k - 1].optional;
      if (kind == 2 && t.optional != before) optional(t.optional);
      if (t.preserved != before) preserved(t.preserved);
      if (kind == 1 && t.optional != before) optional(t.optional);
    }
  }
  return list;
}

void IfxTrace(const char *name) { CSIfTracePrintTrace("%s", name); }

} // namespace

// Reached from the statement scan (informix_scan.cpp).
int IfxScanHook(QelScope &scope, std::string &out, std::string_view in, size_t &pos);

const QelDialect QelInformixDialect = {
    .name = "Informix",
    .writeMarker = IfxMarker,
    .dateClause = IfxDate,
    .procedureCall = IfxProcedure,
    .functions = QelFun,
    .conversions = QelConv,
    .specialFunction = IfxSpecial,
    .unknownFunction = "UNKNOWN(",
    .alwaysClose = false,
    .selectWord = "SELECT",
    .joinCondition = IfxJoinCondition,
    .joinTables = IfxJoinTables,
    .joinFilterKnown = false,
    .joinSingleEscape = true,
    .trace = IfxTrace,
    .scanHook = IfxScanHook,
};

int IfxToDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
              char &kind) {
  if (QelReadDateEscape(date, in, pos, mark, kind) != 1) return 0;
  if (kind != 's') date.fraction = 0;
  return 1;
}

unsigned ten(int n) {
  if (n < 0) return 0;
  unsigned value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}
