// The engine with other dialect policies: a small stand-in for a dialect that
// keeps "?" markers with room for numbering, closes every call, writes
// special functions with a suffix and marks outer joins with "*=" / "=*",
// and one that rewrites a single escape per FROM list into an OUTER list.
// Shows that those rules plug in without touching the shared skeleton.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle_dialect.h"
#include "translate_int.h"

namespace {

// Ignores the number and writes "?" plus four blanks. Markers stay unnumbered but are still
// counted.
void RoomMarker(std::string &out, int) { out += "?    "; }

// Refuses every date clause.
int NoDate(QelScope &, std::string &, std::string_view, size_t &, std::string_view, char) {
  return 0;
}

// Writes "EXECUTE " only at statement start. On a failed copy it cuts out back to its starting
// length, so a refused call adds no text.
int ExecuteCall(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                std::string_view mark, bool, bool atStart) {
  size_t start = out.size();
  if (atStart) out += "EXECUTE ";
  if (QelCopyProcedure(scope, out, in, pos, mark, false, false) != 1) {
    out.resize(start);
    return 0;
  }
  return 1;
}

// The templates are filled from the arguments as the policy cases show; for example, MOD(a, b)
// gives "(a-Round(a/b,0)*b)". TIMESTAMPDIFF has no template and code -3, which sends it to
// RoomSpecial.
const FunctionTemplate RoomFun[] = {
    {"CONCAT", "(%s+%s", 0, "\2\1\2"},
    {"LEFT", "Substring(%s,1,%s", 0, "\2\1\2"},
    {"MOD", "(%s-Round(%s/%s,0)*%s", 0, "\2\1\1\2\2"},
    {"PI", "Pi(", 0, ""},
    {"UCASE", "Upper(%s", 0, "\1\1"},
    {"TIMESTAMPDIFF", nullptr, -3, "\3\1\2\3"},
    {nullptr, nullptr, 0, nullptr},
};

// Handles only code -3 with at least three arguments. Returning 0 otherwise leaves "{fn
// TIMESTAMPDIFF(a, b)}" untranslated.
int RoomSpecial(const QelDialect &, int code, std::vector<std::string> &args,
                QelFunctionChoice &choice) {
  if (code != -3 || args.size() < 3) return 0;
  // Starts from an empty choice, so suffix stays empty unless the unit is SQL_TSI_FRAC_SECOND.
  choice = QelFunctionChoice();
  choice.templ = "Datediff( %s, %s, %s";
  choice.fills = {1, 2, 3};
  choice.takes = 3;
  if (args[0] == "SQL_TSI_FRAC_SECOND") {
    args[0] = "ms";
    // Written after the closing parenthesis, giving " Datediff( ms, d1, d2)* 1000 ".
    choice.suffix = "* 1000";
  }
  return 1;
}

// State shared by StarMatch and StarEquals during one QelJoinExpr call. seen records that a column
// of the optional table was met, blankAt records where " =" was written, and done limits marking
// to the first "=".
struct StarState {
  bool seen = false;
  bool done = false;
  size_t blankAt = std::string::npos;
};

// When the optional column comes after an "=" already written, that blank becomes "*". For
// example, with d optional, "e.x = d.x" turns into "e.x *= d.x".
void StarMatch(std::string &out, bool, void *state) {
  StarState &s = *static_cast<StarState *>(state);
  s.seen = true;
  if (s.blankAt != std::string::npos) out[s.blankAt] = '*';
  s.blankAt = std::string::npos;
}

// The first "=" is written as "=*" if the optional column came before it ("d.x =* e.x"). Otherwise
// it is written as " =", with its blank kept for StarMatch. Returning false for every later "="
// leaves "d.y = e.y" unchanged.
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

std::string StarCondition(std::string_view condition, const TableRef &optional) {
  // A fresh state for each condition, so one join's marks do not carry over to the next.
  StarState state;
  return QelJoinExpr(condition, optional, QelJoinMarks{StarMatch, StarEquals, &state});
}

// Lists the optional table before the preserved one for each triple, e.g. "dept d, emp e"; kind is
// not used.
std::string OptionalFirst(const std::vector<JoinTriple> &triples, int) {
  std::string list;
  for (const JoinTriple &t : triples) {
    if (!list.empty()) list += ", ";
    list += t.optional + ", " + t.preserved;
  }
  return list;
}

// Function, marker, call and join rules are all taken from the callbacks above. "SELECT " with its
// blank is the word that marks a query.
const QelDialect RoomDialect = {
    .name = "room",
    .writeMarker = RoomMarker,
    .dateClause = NoDate,
    .procedureCall = ExecuteCall,
    .functions = RoomFun,
    .conversions = nullptr,
    .specialFunction = RoomSpecial,
    .unknownFunction = "UNKNOWN_ODBC_FUNCTION(",
    .alwaysClose = true,
    .selectWord = "SELECT ",
    .joinCondition = StarCondition,
    .joinTables = OptionalFirst,
    .joinFilterKnown = true,
    .joinSingleEscape = false,
    .trace = nullptr,
    .scanHook = nullptr,
};

std::string Parenthesised(std::string_view condition, const TableRef &) {
  return "(" + std::string(condition) + ")";
}

// Uses only the first triple. Kind 2 (RIGHT in the cases) puts OUTER before the first table, as in
// "OUTER a, b"; any other kind gives "a, OUTER b".
std::string OuterList(const std::vector<JoinTriple> &triples, int kind) {
  const JoinTriple &t = triples.front();
  return kind == 2 ? "OUTER " + t.optional + ", " + t.preserved
                   : t.preserved + ", OUTER " + t.optional;
}

std::vector<std::string> traced;
void Remember(const char *name) { traced.emplace_back(name); }

// The Oracle dialect with its join policy swapped: conditions are only parenthesised, escapes
// become OUTER lists and only a single escape per FROM list is rewritten.
QelDialect OuterDialect() {
  QelDialect d = QelOracleDialect;
  d.name = "outer";
  d.joinCondition = Parenthesised;
  d.joinTables = OuterList;
  d.joinFilterKnown = false;
  d.joinSingleEscape = true;
  d.trace = Remember;
  return d;
}

// Cases show a missing argument leaving an empty slot ("Substring(s,1,)"), an unknown function
// taking unknownFunction as its head, and a call turned into EXECUTE with its quoted ";" kept.
TEST(TranslatePolicy, FunctionRulesComeFromTheDialect) {
  struct Case {
    const char *in, *out;
    int markers;
  } cases[] = {
      {"{fn PI()}", " Pi() ", 0},
      {"{fn PI(1)}", " Pi(1) ", 0},
      {"{fn CONCAT(a, b)}", " (a+b) ", 0},
      {"{fn MOD(a, b)}", " (a-Round(a/b,0)*b) ", 0},
      {"{fn UCASE(?)}", " Upper(?    ) ", 1},
      {"{fn LEFT(s)}", " Substring(s,1,) ", 0},
      {"{fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, d1, d2)}", " Datediff( ms, d1, d2)* 1000 ", 0},
      {"{fn TIMESTAMPDIFF(a, b)}", "{fn TIMESTAMPDIFF(a, b)}", 0},
      {"{fn FOO()}", " UNKNOWN_ODBC_FUNCTION() ", 0},
      {"{call p(?, 'x;1')}", "EXECUTE p(?, 'x;1')", 1},
      {"x = ?", "x = ?    ", 1},
  };
  for (const Case &c : cases) {
    QelScanResult r = QelScanStatement(RoomDialect, c.in, false, nullptr);
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.markers, c.markers) << c.in;
  }
  // "SELECTX" does not match "SELECT " with its blank, so the statement is not a query.
  QelScanResult r = QelScanStatement(RoomDialect, "SELECTX a FROM t", false, nullptr);
  EXPECT_FALSE(r.isQuery);
}

TEST(TranslatePolicy, JoinOperatorsAndTableOrderComeFromTheDialect) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"SELECT * FROM {oj emp e LEFT OUTER JOIN dept d ON e.deptno = d.deptno}",
       "SELECT *  FROM dept d, emp e WHERE (e.deptno *= d.deptno) "},
      {"SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x = b.x}",
       "SELECT *  FROM a, b WHERE (a.x =* b.x) "},
      {"SELECT * FROM {oj e LEFT OUTER JOIN d ON d.x = e.x AND d.y = e.y}",
       "SELECT *  FROM d, e WHERE (d.x =* e.x AND d.y = e.y) "},
      {"SELECT * FROM {oj e LEFT OUTER JOIN d ON e.x = d.x AND e.n = 'a=b'}",
       "SELECT *  FROM d, e WHERE (e.x *= d.x AND e.n = 'a=b') "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QelScanStatement(RoomDialect, c.in, false, nullptr).text, c.out) << c.in;
}

// Only an escape that is the whole FROM list is rewritten. With t1 before it or t2 after it, the
// escape stays in brace form.
TEST(TranslatePolicy, SingleEscapeDialectRewritesOnlyALeadingEscape) {
  QelDialect outer = OuterDialect();
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}",
       "SELECT *  FROM a, OUTER b WHERE (a.k = b.k) "},
      {"SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.k = b.k} WHERE a.x = 1 ORDER BY 1",
       "SELECT *  FROM OUTER a, b  WHERE ( a.x = 1 ) AND (a.k = b.k) ORDER BY 1"},
      {"SELECT * FROM t1, {oj a LEFT OUTER JOIN b ON a.k = b.k}",
       "SELECT *  FROM t1, {oj a LEFT OUTER JOIN b ON a.k = b.k} "},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}, t2",
       "SELECT *  FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}, t2 "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QelScanStatement(outer, c.in, false, nullptr).text, c.out) << c.in;
  // Cleared because the cases above already filled it. Having no fn clause, the trace starts at
  // QelParseOJ.
  traced.clear();
  QelScanStatement(outer, cases[0].in, false, nullptr);
  EXPECT_EQ(traced, (std::vector<std::string>{"QelParseOJ", "QelParseFrom", "QelParsePart",
                                              "QelParseOJ2", "QelParseTable"}));
}

} // namespace
