// The Oracle dialect policy of the translation engine: marker spelling, date
// literals, procedure-call blocks, the scalar-function and CONVERT tables,
// the DATABASE function, and the "(+)" outer-join form.
#include <cstdlib>
#include <string>
#include <vector>

#include "translate_dialect.h"
#include "oracle_dialect.h"

namespace {

// PI_TEXT is the whole text that PI becomes, with an empty map, so no arguments are taken; DEGREES
// and RADIANS write the same digits inline in their templates rather than using this array.
const char PI_TEXT[] = "3.141592653589793116";

// Scalar functions, searched in this order. Map: arguments taken, then the
// argument for each "%s".
const FunctionTemplate QelFun[] = {
    {"ASCII", "Ascii(%s", 0, "\1\1"},
    {"CHAR", "Chr(%s", 0, "\1\1"},
    {"CONCAT", "Concat(%s,%s", 0, "\2\1\2"},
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
    {"CEILING", "Ceil(%s", 0, "\1\1"},
    {"COS", "Cos(%s", 0, "\1\1"},
    {"DEGREES", "(%s*180/3.141592653589793116", 0, "\1\1"},
    {"EXP", "Exp(%s", 0, "\1\1"},
    {"FLOOR", "Floor(%s", 0, "\1\1"},
    {"LOG", "Ln(%s", 0, "\1\1"},
    {"LOG10", "Log(10,%s", 0, "\1\1"},
    {"MOD", "Mod(%s,%s", 0, "\2\1\2"},
    {"PI", PI_TEXT, 0, ""},
    {"POWER", "Power(%s,%s", 0, "\2\1\2"},
    {"RADIANS", "(%s*3.141592653589793116/180", 0, "\1\1"},
    {"ROUND", "Round(%s,%s", 0, "\2\1\2"},
    {"SIGN", "Sign(%s", 0, "\1\1"},
    {"SIN", "Sin(%s", 0, "\1\1"},
    {"SQRT", "Sqrt(%s", 0, "\1\1"},
    {"TAN", "Tan(%s", 0, "\1\1"},
    {"TRUNCATE", "Trunc(%s,%s", 0, "\2\1\2"},
    {"CURDATE", "Sysdate", 0, ""},
    {"CURTIME", "Sysdate", 0, ""},
    {"DAYNAME", "To_Char(%s,'DAY'", 0, "\1\1"},
    {"DAYOFMONTH", "To_Number(To_Char(%s,'DD')", 0, "\1\1"},
    {"DAYOFWEEK", "To_Number(To_Char(%s,'D')", 0, "\1\1"},
    {"DAYOFYEAR", "To_Number(To_Char(%s,'DDD')", 0, "\1\1"},
    {"HOUR", "To_Number(To_Char(%s,'HH24')", 0, "\1\1"},
    {"MINUTE", "To_Number(To_Char(%s,'MI')", 0, "\1\1"},
    {"MONTH", "To_Number(To_Char(%s,'MM')", 0, "\1\1"},
    {"MONTHNAME", "To_Char(%s,'MONTH'", 0, "\1\1"},
    {"NOW", "Sysdate", 0, ""},
    {"QUARTER", "Ceil(To_Number( To_Char(%s,'MM')/3)", 0, "\1\1"},
    {"SECOND", "To_Number(To_Char(%s,'SS')", 0, "\1\1"},
    {"WEEK", "To_Number(To_Char(%s,'WW')", 0, "\1\1"},
    {"YEAR", "To_Number(To_Char(%s,'YYYY')", 0, "\1\1"},
    {"IFNULL", "Nvl(%s,%s", 0, "\2\1\2"},
    {"USER", "User", 0, ""},
    {"DATABASE", nullptr, -1, ""},
    {"CONVERT", nullptr, -2, ""},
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

// These values must match the -1 and -2 stored in the DATABASE and CONVERT rows of QelFun, which
// have no template and are handed to OraSpecial through specialFunction.
enum { SPECIAL_DATABASE = -1, SPECIAL_CONVERT = -2 };

// A marker is written as a colon and its decimal number, so marker 3 becomes ":3".
void OraMarker(std::string &out, int number) {
  out += ':';
  out += std::to_string(number);
}

// Builds a To_Date call around the quoted literal, with the format chosen by kind: 'd' gives a
// date, 's' a date and time, and any other kind a time alone.
int OraDate(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
            std::string_view mark, char kind) {
  // The scan works on the copy p, so pos moves only when the whole clause is accepted. The literal
  // must start with a blank or a quote.
  size_t p = pos;
  if (p >= in.size() || !(QelIsBlank(in[p]) || in[p] == '\'')) return 0;
  size_t start = out.size();
  out += " To_Date( ";
  QelSkipBlanks(in, p);
  // When the string is not read, out is cut back to its size on entry, so a rejected clause
  // appends nothing.
  if (QelGetString(scope, out, in, p, mark) != 1) {
    out.resize(start);
    return 0;
  }
  // Steps p past the text of mark, so that mark is consumed together with the literal.
  p += mark.size();
  if (kind == 'd')
    out += ", 'YYYY-MM-DD' )";
  else if (kind == 's')
    out += ", 'YYYY-MM-DD HH24:MI:SS' )";
  else
    out += ", 'HH24:MI:SS' )";
  pos = p;
  return 1;
}

// A call that opens the statement becomes a PL/SQL block, or a SELECT from
// SYS.DUAL when it returns a value; elsewhere only the call itself is left.
int OraProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark, bool withResult, bool atStart) {
  size_t start = out.size();
  if (atStart) out += withResult ? "SELECT " : "BEGIN ";
  size_t p = pos;
  if (QelCopyProcedure(scope, out, in, p, mark, true, true) != 1) {
    out.resize(start);
    return 0;
  }
  // Everything appended since start is scanned. If it is all blanks, the attempt is undone and 0
  // is returned, just as when the copy fails.
  bool empty = true;
  for (size_t k = start; k < out.size() && empty; ++k) empty = QelIsBlank(out[k]);
  if (empty) {
    out.resize(start);
    return 0;
  }
  // Only a call at the start gets the closing half of the wrapper: " FROM SYS.DUAL" after SELECT,
  // or "; END;" after BEGIN.
  if (atStart) out += withResult ? " FROM SYS.DUAL" : "; END;";
  pos = p;
  return 1;
}

// Handles the two negative codes from QelFun. Any other code returns 0.
int OraSpecial(const QelDialect &dialect, int code, std::vector<std::string> &args,
               QelFunctionChoice &choice) {
  if (code == SPECIAL_DATABASE) {
    // Read at each use: the connect sets ORACLE_SID from the database
    // that the client asked for.
    QelDatabaseLiteral(std::getenv("ORACLE_SID"), choice);
    return 1;
  }
  // CONVERT is resolved by QelConvertTarget, which receives this dialect and so can reach the
  // QelConv table.
  if (code == SPECIAL_CONVERT) return QelConvertTarget(dialect, args, choice);
  return 0;
}

// Used as the column mark of QelJoinMarks. It appends "(+)" only when column is true.
void MarkOuterColumn(std::string &out, bool column, void *) {
  if (column) out += "(+)";
}

// The condition is rewritten by QelJoinExpr for the optional table, with "(+)" as the only mark.
// The other two slots of marks are null.
std::string OraJoinCondition(std::string_view condition, const TableRef &optional) {
  QelJoinMarks marks{MarkOuterColumn, nullptr, nullptr};
  return QelJoinExpr(condition, optional, marks);
}

// Tables of a join chain in the order the statement wrote them.
std::string OraJoinTables(const std::vector<JoinTriple> &triples, int kind) {
  // Only kind 2 sets the flag passed to QelJoinTableList; every other kind passes false.
  return QelJoinTableList(triples, kind == 2);
}

} // namespace

// The engine reaches every Oracle rule in this file through this table. The function and
// conversion tables end at their entries whose name is null.
const QelDialect QelOracleDialect = {
    .name = "Oracle",
    .writeMarker = OraMarker,
    .dateClause = OraDate,
    .procedureCall = OraProcedure,
    .functions = QelFun,
    .conversions = QelConv,
    .specialFunction = OraSpecial,
    .unknownFunction = "UNKNOWN_ODBC_FUNCTION(",
    .alwaysClose = false,
    .selectWord = "SELECT",
    .joinCondition = OraJoinCondition,
    .joinTables = OraJoinTables,
    .joinFilterKnown = true,
    .joinSingleEscape = false,
    .trace = nullptr,
    .scanHook = nullptr,
};
