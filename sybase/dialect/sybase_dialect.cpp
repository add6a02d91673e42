// The Sybase dialect policy of the translation engine: marker room, the
// procedure-call form, the scalar-function table with its interval and type
// words, and the "*=" / "=*" outer-join form. Date clauses are in
// sybase_date.cpp.
#include <string>
#include <vector>

#include "sybase_dialect.h"
#include "sybase_dialect_int.h"
#include "translate_dialect.h"

namespace {

enum { SPECIAL_TIMESTAMPADD = -1, SPECIAL_CONVERT = -2, SPECIAL_TIMESTAMPDIFF = -3 };

// Scalar functions, searched in this order. Templates of calls without
// arguments end with "(": every call is closed. Map: arguments taken, then
// the argument for each "%s".
const FunctionTemplate QelFun[] = {
    {"ASCII", "Ascii(%s", 0, "\1\1"},
    {"CHAR", "Char(%s", 0, "\1\1"},
    {"CONCAT", "(%s+%s", 0, "\2\1\2"},
    {"DIFFERENCE", "Difference(%s,%s", 0, "\2\1\2"},
    {"INSERT", "Stuff(%s,%s,%s,%s", 0, "\4\1\2\3\4"},
    {"LCASE", "Lower(%s", 0, "\1\1"},
    {"LEFT", "Substring(%s,1,%s", 0, "\2\1\2"},
    {"LENGTH", "datalength(%s", 0, "\1\1"},
    {"LOCATE", "CharIndex(%s,%s", 0, "\2\1\2"},
    {"LTRIM", "Ltrim(%s", 0, "\1\1"},
    {"REPEAT", "Replicate(%s,%s", 0, "\2\1\2"},
    {"RIGHT", "Right(%s,%s", 0, "\2\1\2"},
    {"RTRIM", "Rtrim(%s", 0, "\1\1"},
    {"SOUNDEX", "Soundex(%s", 0, "\1\1"},
    {"SPACE", "Space( %s", 0, "\1\1"},
    {"SUBSTRING", "Substring(%s,%s,%s", 0, "\3\1\2\3"},
    {"UCASE", "Upper(%s", 0, "\1\1"},
    {"ABS", "Abs(%s", 0, "\1\1"},
    {"ACOS", "Acos(%s", 0, "\1\1"},
    {"ASIN", "Asin(%s", 0, "\1\1"},
    {"ATAN", "Atan(%s", 0, "\1\1"},
    {"ATAN2", "Atn2(%s,%s", 0, "\2\1\2"},
    {"CEILING", "Ceiling(%s", 0, "\1\1"},
    {"COS", "Cos(%s", 0, "\1\1"},
    {"COT", "Cot(%s", 0, "\1\1"},
    {"DEGREES", "Degrees(%s", 0, "\1\1"},
    {"EXP", "Exp(%s", 0, "\1\1"},
    {"FLOOR", "Floor(%s", 0, "\1\1"},
    {"LOG", "Log(%s", 0, "\1\1"},
    {"LOG10", "Log10(%s", 0, "\1\1"},
    {"MOD", "(%s-Round(%s/%s,0)*%s", 0, "\2\1\1\2\2"},
    {"PI", "Pi(", 0, ""},
    {"POWER", "Power(%s,%s", 0, "\2\1\2"},
    {"RADIANS", "Radians(%s", 0, "\1\1"},
    {"RAND", "Rand(%s", 0, "\1\1"},
    {"ROUND", "Round(%s,%s", 0, "\2\1\2"},
    {"SIGN", "Sign(%s", 0, "\1\1"},
    {"SIN", "Sin(%s", 0, "\1\1"},
    {"SQRT", "Sqrt(%s", 0, "\1\1"},
    {"TAN", "Tan(%s", 0, "\1\1"},
    {"DAYNAME", "Datename(dw, %s", 0, "\1\1"},
    {"DAYOFMONTH", "Datepart(dd, %s", 0, "\1\1"},
    {"DAYOFWEEK", "Datepart(dw, %s", 0, "\1\1"},
    {"DAYOFYEAR", "Datepart(dy, %s", 0, "\1\1"},
    {"HOUR", "Datepart(hh, %s", 0, "\1\1"},
    {"MINUTE", "Datepart(mi, %s", 0, "\1\1"},
    {"MONTH", "Datepart(mm, %s", 0, "\1\1"},
    {"MONTHNAME", "Datename(mm, %s", 0, "\1\1"},
    {"NOW", "Getdate(", 0, ""},
    {"QUARTER", "Datepart(qq, %s", 0, "\1\1"},
    {"SECOND", "Datepart(ss, %s", 0, "\1\1"},
    {"TIMESTAMPADD", nullptr, SPECIAL_TIMESTAMPADD, "\3\1\2\3"},
    {"TIMESTAMPDIFF", nullptr, SPECIAL_TIMESTAMPDIFF, "\3\1\2\3"},
    {"WEEK", "Datepart(wk, %s", 0, "\1\1"},
    {"YEAR", "Datepart(yy, %s", 0, "\1\1"},
    {"DATABASE", "Db_name(", 0, ""},
    {"IFNULL", "IsNull(%s,%s", 0, "\2\1\2"},
    {"USER", "User_name(", 0, ""},
    {"CONVERT", nullptr, SPECIAL_CONVERT, ""},
    {nullptr, nullptr, 0, nullptr},
};

// The conversion table: the interval and type words of TIMESTAMPADD,
// TIMESTAMPDIFF and CONVERT, each ODBC name between single quotes, then
// bare; compared exactly (case matters). The template field holds the
// Transact-SQL word.
#define SYB_WORDS(Q)                                                                               \
  {Q "SQL_TSI_FRAC_SECOND" Q, "ms", 0, ""}, {Q "SQL_TSI_SECOND" Q, "ss", 0, ""},                   \
      {Q "SQL_TSI_MINUTE" Q, "mi", 0, ""}, {Q "SQL_TSI_HOUR" Q, "hh", 0, ""},                      \
      {Q "SQL_TSI_DAY" Q, "dd", 0, ""}, {Q "SQL_TSI_WEEK" Q, "wk", 0, ""},                         \
      {Q "SQL_TSI_MONTH" Q, "mm", 0, ""}, {Q "SQL_TSI_QUARTER" Q, "qq", 0, ""},                    \
      {Q "SQL_TSI_YEAR" Q, "yy", 0, ""}, {Q "SQL_BINARY" Q, "binary", 0, ""},                      \
      {Q "SQL_BIT" Q, "bit", 0, ""}, {Q "SQL_CHAR" Q, "char", 0, ""},                              \
      {Q "SQL_DECIMAL" Q, "decimal", 0, ""}, {Q "SQL_DOUBLE" Q, "float", 0, ""},                   \
      {Q "SQL_FLOAT" Q, "float", 0, ""}, {Q "SQL_INTEGER" Q, "int", 0, ""},                        \
      {Q "SQL_LONGVARBINARY" Q, "image", 0, ""}, {Q "SQL_LONGVARCHAR" Q, "text", 0, ""},           \
      {Q "SQL_REAL" Q, "real", 0, ""}, {Q "SQL_SMALLINT" Q, "smallint", 0, ""},                    \
      {Q "SQL_TIMESTAMP" Q, "datetime", 0, ""}, {Q "SQL_TINYINT" Q, "tinyint", 0, ""},             \
      {Q "SQL_VARBINARY" Q, "varbinary", 0, ""}, {                                                 \
    Q "SQL_VARCHAR" Q, "varchar", 0, ""                                                            \
  }

const FunctionTemplate QelConv[] = {
    SYB_WORDS("'"),
    SYB_WORDS(""),
    {nullptr, nullptr, 0, nullptr},
};

#undef SYB_WORDS

void SybMarker(std::string &out, int) { out += "?    "; }

// A call that opens the statement becomes "EXECUTE" and the procedure text;
// elsewhere the procedure text alone. Markers stay a single "?" (the
// procedure path takes its parameters apart itself); ";" and group numbers
// stay. Blanks before the end mark are dropped unless they follow ")".
int SybProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark, bool, bool atStart) {
  size_t start = out.size();
  if (atStart) out += "EXECUTE ";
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
  if (out[last - 1] != ')') out.resize(last);
  pos = p;
  return 1;
}

// The Transact-SQL word of an interval or type name, or null.
const char *SybWord(const QelDialect &dialect, const std::string &name) {
  for (const FunctionTemplate *row = dialect.conversions; row->name != nullptr; ++row)
    if (name == row->name) return row->templ;
  return nullptr;
}

int SybSpecial(const QelDialect &dialect, int code, std::vector<std::string> &args,
               QelFunctionChoice &choice) {
  choice = QelFunctionChoice();
  switch (code) {
  case SPECIAL_TIMESTAMPADD:
  case SPECIAL_TIMESTAMPDIFF: {
    if (args.size() < 3) return 0;
    bool add = code == SPECIAL_TIMESTAMPADD;
    choice.templ = add ? "Dateadd( %s, %s, %s" : "Datediff( %s, %s, %s";
    choice.fills = {1, 2, 3};
    choice.takes = 3;
    // An interval outside the table is passed on as a date part of the
    // server's own.
    const char *word = SybWord(dialect, args[0]);
    if (word == nullptr) return 1;
    args[0] = word;
    if (args[0] == "ms") {
      if (add)
        choice.templ = "Dateadd( %s, %s / 1000, %s";
      else
        choice.suffix = "* 1000";
    }
    return 1;
  }
  case SPECIAL_CONVERT: {
    if (args.size() < 2) return 0;
    // A target outside the table is written as the client wrote it.
    if (const char *word = SybWord(dialect, args[1])) args[1] = word;
    choice.templ = "Convert( %s, %s";
    choice.fills = {2, 1};
    choice.takes = 2;
    return 1;
  }
  default: return 0;
  }
}

// The first equals sign of a join condition carries the outer-join
// operator: "=*" when a name of the optional table stood before it, else
// " =" whose blank becomes "*" once such a name follows.
struct StarState {
  bool seen = false;
  bool done = false;
  size_t blankAt = std::string::npos;
};

void StarMatch(std::string &out, bool, void *state) {
  StarState &s = *static_cast<StarState *>(state);
  s.seen = true;
  if (s.blankAt != std::string::npos) out[s.blankAt] = '*';
  s.blankAt = std::string::npos;
}

bool StarEquals(std::string &out, void *state) {
  StarState &s = *static_cast<StarState *>(state);
  if (s.done) return false;
  s.done = true;
  if (s.seen) {
    out += "=*";
  } else {
    s.blankAt = out.size();
    out += " =";
  }
  return true;
}

// The rewritten ON condition. The condition comes without its trailing
// blanks: a marker that ended it gets back the four blanks that the
// preparation writes its number over.
std::string SybJoinCondition(std::string_view condition, const TableRef &optional) {
  std::string text(condition);
  bool single = false, dbl = false;
  for (char c : text) {
    if (c == '\'' && !dbl)
      single = !single;
    else if (c == '"' && !single)
      dbl = !dbl;
  }
  if (!text.empty() && text.back() == '?' && !single && !dbl) text += "    ";
  StarState state;
  return QelJoinExpr(text, optional, QelJoinMarks{StarMatch, StarEquals, &state});
}

// Tables of a join chain, each join's optional table before its preserved
// one.
std::string SybJoinTables(const std::vector<JoinTriple> &triples, int) {
  return QelJoinTableList(triples, true);
}

} // namespace

int SybStrCmp(const char *left, const char *right) {
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  for (; *left && *right; ++left, ++right) {
    char l = *left;
    if (l == '\t' || l == '\n' || l == '\r') l = ' ';
    int diff = int(static_cast<signed char>(up(l))) - int(static_cast<signed char>(up(*right)));
    if (diff != 0) return diff;
  }
  return 0;
}

const QelDialect QelSybaseDialect = {
    .name = "Sybase",
    .writeMarker = SybMarker,
    .dateClause = SybDateClause,
    .procedureCall = SybProcedure,
    .functions = QelFun,
    .conversions = QelConv,
    .specialFunction = SybSpecial,
    .unknownFunction = "UNKNOWN_ODBC_FUNCTION(",
    .alwaysClose = true,
    .selectWord = "SELECT ",
    .joinCondition = SybJoinCondition,
    .joinTables = SybJoinTables,
    .joinFilterKnown = true,
    .joinSingleEscape = false,
    .trace = nullptr,
    .scanHook = nullptr,
};
