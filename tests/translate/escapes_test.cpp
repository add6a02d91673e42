// Escape-clause and outer-join pieces seen through their own interfaces:
// date values, argument splitting, table references, join chains, the
// failure contract of QelConvert and the bounds on markers and escapes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle_dialect.h"
#include "translate_int.h"

namespace {

// Each case hands QelToDate the clause body just behind the "{". It must either read through the
// end mark and return 1, or return 0 and leave pos where it began.
TEST(TranslateEscape, ToDateReadsLiteralsAndRefusesMalformedOnes) {
  struct Case {
    const char *in;
    // 1 when the literal is read, 0 when it is refused.
    int want;
    // Expected clause letter after the call: 's' for a ts clause, and '?' only where the clause
    // word is unknown and kind keeps its seeded value.
    char kind;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"{d '1996-01-01'}", 1, 'd', 1996, 1, 1, 0, 0, 0},
      {"{ts '1996-01-01 10:20:30.123456'}", 1, 's', 1996, 1, 1, 10, 20, 30},
      {"{ts '1996-01-01 10:20:30'}", 1, 's', 1996, 1, 1, 10, 20, 30},
      {"{ts '1996-01-01 10:20:30.'}", 1, 's', 1996, 1, 1, 10, 20, 30},
      {"{t '10:20:30'}", 1, 't', 0, 0, 0, 10, 20, 30},
      {"{t '10:20:30.5' }", 1, 't', 0, 0, 0, 10, 20, 30},
      {"{ D  '2001-13-40'}", 1, 'd', 2001, 13, 40, 0, 0, 0}, // no range test
      {"{d '96-01-01'}", 0, 'd', 0, 0, 0, 0, 0, 0},
      {"{ts '1996-01-01 10:20:30.1234567'}", 0, 's', 0, 0, 0, 0, 0, 0},
      {"{d '1996-01-01'", 0, 'd', 0, 0, 0, 0, 0, 0},
      {"{d '1996-01-01' x}", 0, 'd', 0, 0, 0, 0, 0, 0},
      {"{d \"1996-01-01\"}", 0, 'd', 0, 0, 0, 0, 0, 0},
      {"{dx '1996-01-01'}", 0, 'd', 0, 0, 0, 0, 0, 0},
      {"{x '1996-01-01'}", 0, '?', 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    DateValue date;
    // Seeded with 77, so the check below proves that QelToDate writes a fraction of 0 even for
    // ".123456" or ".".
    date.fraction = 77;
    // The refused cases with 'd' show that kind is set from the clause word before the literal is
    // checked. Only "{x ...}" leaves this '?' untouched.
    char kind = '?';
    // Position 1 skips the opening "{" of the brace form.
    size_t pos = 1;
    EXPECT_EQ(QelToDate(date, c.in, pos, QEL_BRACE_END, kind), c.want);
    EXPECT_EQ(kind, c.kind);
    if (c.want == 1) {
      // On success pos lands at the end of the text, just past the "}". This includes a blank
      // before it, as in "{t '10:20:30.5' }".
      EXPECT_EQ(pos, std::string_view(c.in).size());
      EXPECT_EQ(date.year, c.year);
      EXPECT_EQ(date.month, c.month);
      EXPECT_EQ(date.day, c.day);
      EXPECT_EQ(date.hour, c.hour);
      EXPECT_EQ(date.minute, c.minute);
      EXPECT_EQ(date.second, c.second);
      EXPECT_EQ(date.fraction, 0);
    } else {
      // A refused literal leaves pos at its start, so the caller can copy the clause unchanged.
      EXPECT_EQ(pos, 1u);
    }
  }
  DateValue date;
  char kind = 0;
  std::string longForm = "--(*vendor(Microsoft),product(ODBC) ts '1999-12-31 23:59:58'*)--";
  // The position QelEscapeOpening returns plays the part that 1 plays for a brace clause: the
  // place where the clause word begins.
  size_t pos = QelEscapeOpening(longForm, 0, nullptr);
  // QEL_LONG_END makes the reader stop at "*)--" rather than at "}".
  EXPECT_EQ(QelToDate(date, longForm, pos, QEL_LONG_END, kind), 1);
  EXPECT_EQ(pos, longForm.size());
  EXPECT_EQ(date.year, 1999);
  EXPECT_EQ(date.second, 58);
}

// QelExtract starts just behind an opening "(" and returns the number of arguments, or -1 when no
// closing ")" is found. Commas inside quotes, parentheses, brace clauses and long-form clauses do
// not split an argument.
TEST(TranslateEscape, ExtractSplitsArgumentLists) {
  struct Case {
    const char *in; // text behind the "("
    // -1 marks a refused list.
    int count;
    std::vector<std::string> args;
    size_t rest; // characters left behind the ")"
  } cases[] = {
      {")", 0, {}, 0},
      {"  ) x", 0, {}, 2},
      {"a, b ,c)", 3, {"a", "b", "c"}, 0},
      {"',', s)", 2, {"','", "s"}, 0},
      {"Substr(a,1,2), s)", 2, {"Substr(a,1,2)", "s"}, 0},
      {"{fn f(a, b)}, c)", 2, {"{fn f(a, b)}", "c"}, 0},
      {"{fn f(a))} , b)", 2, {"{fn f(a))}", "b"}, 0}, // ")" inside a clause does not close
      {"\"a,b\", 'c)')", 2, {"\"a,b\"", "'c)'"}, 0},
      {"--(* x, y *)--, z)", 2, {"--(* x, y *)--", "z"}, 0},
      {"a,,b)", 3, {"a", "", "b"}, 0},
      {"a\t\n)", 1, {"a"}, 0},
      {"a, (b", -1, {}, 0},
      {"'a)", -1, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::string_view in(c.in);
    std::vector<std::string> args;
    size_t pos = 0;
    EXPECT_EQ(QelExtract(in, pos, args), c.count);
    EXPECT_EQ(args, c.args);
    // rest counts from pos, so pos stops right behind the closing ")". For example, "  ) x" leaves
    // " x", 2 characters.
    if (c.count >= 0)
      EXPECT_EQ(in.size() - pos, c.rest);
    else
      EXPECT_EQ(pos, 0u);
  }
}

// Each body fails part way through. Some, like "fn UCASE(?", fail after a marker has been met, yet
// out, pos and the marker count must all be as they were before the call.
TEST(TranslateEscape, FailedConversionLeavesNoTrace) {
  const char *failing[] = {"call}",      "xyz}", "oj a LEFT OUTER JOIN b ON a.x=b.x}",
                           "fn UCASE(?", "d ? ", "fn CONVERT(?)}",
                           "call p(?) x"};
  for (const char *body : failing) {
    SCOPED_TRACE(body);
    QelScope scope;
    scope.dialect = &QelOracleDialect;
    // Numbering continues from this count. In the success case below the two markers become :6 and
    // :7.
    scope.markers = 5;
    // Seeded text that a failed conversion must leave exactly as it is.
    std::string out = "keep";
    size_t pos = 0;
    EXPECT_EQ(QelConvert(scope, out, body, pos, QEL_BRACE_END, false), 0);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(scope.markers, 5);
  }
  QelScope scope;
  scope.dialect = &QelOracleDialect;
  scope.markers = 5;
  std::string out;
  size_t pos = 0;
  std::string_view body = "fn CONCAT(?, ?)} tail";
  // The Oracle dialect writes the function as Concat and the markers as ":N", framed by one blank
  // on each side. pos stops just past the "}", so " tail" remains, and the count rises from 5 to
  // 7.
  EXPECT_EQ(QelConvert(scope, out, body, pos, QEL_BRACE_END, false), 1);
  EXPECT_EQ(out, " Concat(:6,:7) ");
  EXPECT_EQ(body.substr(pos), " tail");
  EXPECT_EQ(scope.markers, 7);
}

// QelGetString copies a clause body up to its form's end mark. It passes over marks inside quotes,
// numbers markers outside quotes and turns tabs outside quotes into blanks. Without an end mark it
// returns 0, writes nothing and leaves pos at 0.
TEST(TranslateEscape, GetStringStopsAtTheEndMarkOfItsForm) {
  struct Case {
    const char *in;
    std::string_view mark;
    int want;
    const char *out;
    // Index of the end mark itself, not past it. For "'a}' b} c" it is 6, because the "}" at 2 is
    // inside quotes.
    size_t stop;
  } cases[] = {
      {"'a}' b} c", QEL_BRACE_END, 1, "'a}' b", 6},
      {"a *)-- b", QEL_LONG_END, 1, "a ", 2},
      {"a } *)--", QEL_LONG_END, 1, "a } ", 4},
      {"a * b}", QEL_BRACE_END, 1, "a * b", 5},
      {"a\tb}", QEL_BRACE_END, 1, "a b", 3},
      {"'a\tb'}", QEL_BRACE_END, 1, "'a\tb'", 5},
      {"? '?'}", QEL_BRACE_END, 1, ":1 '?'", 5},
      {"no end", QEL_BRACE_END, 0, "", 0},
      {"'}", QEL_BRACE_END, 0, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    QelScope scope;
    scope.dialect = &QelOracleDialect;
    std::string out;
    // The body starts at the beginning of the text, so a failure shows up as pos 0.
    size_t pos = 0;
    EXPECT_EQ(QelGetString(scope, out, c.in, pos, c.mark), c.want);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(pos, c.stop);
  }
}

// Unquoted names come back upper-cased, quoted names keep their case and blanks, and blanks around
// "." are allowed. The text is refused when a word follows the alias, a name starts with a digit,
// a quoted name is empty or unclosed, or nothing follows ".".
TEST(TranslateJoin, ParseTableReadsReferences) {
  struct Case {
    const char *in;
    bool ok;
    const char *owner, *table, *alias; // null: absent
  } cases[] = {
      {"dept", true, nullptr, "DEPT", nullptr},
      {"  scott.dept d", true, "SCOTT", "DEPT", "D"},
      {"scott . dept", true, "SCOTT", "DEPT", nullptr},
      {"\"Dept\" x", true, nullptr, "Dept", "X"},
      {"\"My Owner\".\"T\"", true, "My Owner", "T", nullptr},
      {"dept d extra", false, nullptr, nullptr, nullptr},
      {"1dept", false, nullptr, nullptr, nullptr},
      {"\"\"", false, nullptr, nullptr, nullptr},
      {"\"open", false, nullptr, nullptr, nullptr},
      {"", false, nullptr, nullptr, nullptr},
      {"a.", false, nullptr, nullptr, nullptr},
  };
  // A null expectation means the optional part must be absent; otherwise it must be present and
  // equal.
  auto same = [](const std::optional<std::string> &got, const char *want) {
    return want == nullptr ? !got.has_value() : (got.has_value() && *got == want);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<TableRef> ref = QelParseTable(c.in);
    // ASSERT stops the case before ref-> is used on an empty result.
    ASSERT_EQ(ref.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_TRUE(same(ref->owner, c.owner));
    EXPECT_EQ(ref->table, c.table);
    EXPECT_TRUE(same(ref->alias, c.alias));
  }
}

// In this chain the outer LEFT join yields the first triple and the parenthesised RIGHT join the
// second. kind reports 1, and end points just past the "}", leaving " rest".
TEST(TranslateJoin, ParsePartSplitsJoinChains) {
  std::vector<JoinTriple> t;
  size_t end = 0;
  int kind = 0;
  std::string_view text =
      "a LEFT OUTER JOIN (b RIGHT OUTER JOIN c ON b.x = c.x) ON a.y = b.y } rest";
  ASSERT_TRUE(QelParsePart(text, 0, QEL_BRACE_END, t, end, kind));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(t[0].optional, "b");
  EXPECT_EQ(t[0].preserved, "a");
  EXPECT_EQ(t[0].condition, "a.y = b.y");
  EXPECT_EQ(t[1].optional, "b");
  EXPECT_EQ(t[1].preserved, "c");
  EXPECT_EQ(text.substr(end), " rest");

  const char *refused[] = {
      "a LEFT JOIN b ON a.x = b.x}",           // no OUTER
      "a LEFT OUTER b ON a.x = b.x}",          // no JOIN
      "a LEFT OUTER JOIN b}",                  // no ON
      "a LEFT OUTER JOIN b ON a.x = b.x",      // no end mark
      "a LEFT OUTER JOIN (b ON a.x = b.x}",    // unmatched parenthesis
      "a LEFT OUTER JOIN ON a.x = b.x}",       // no second table
      "a, b} LEFT OUTER JOIN c ON a.x = c.x}", // keyword only behind the end mark
      "'LEFT ' b}",
  };
  // t, end and kind still hold the first parse; only the refusal itself is checked here.
  for (const char *r : refused) EXPECT_FALSE(QelParsePart(r, 0, QEL_BRACE_END, t, end, kind)) << r;
}

// The brace escape is skipped, and the plain references are stored upper-cased with "scott . emp
// e" closed up to "SCOTT.EMP E".
TEST(TranslateJoin, FindTablesCollectsAndFilters) {
  std::vector<std::string> known;
  std::string from = "scott . emp  e, {oj a LEFT OUTER JOIN b ON a.x = b.x}, dept";
  QelFindTables(from, known);
  EXPECT_EQ(known, (std::vector<std::string>{"SCOTT.EMP E", "DEPT"}));

  std::string list = "SCOTT.EMP e, x, dept, x";
  // known is appended to, not cleared. Entries already known (SCOTT.EMP e, dept) are cut from the
  // list, while the two "x" are both kept and both added.
  QelFindTables(list, known);
  EXPECT_EQ(list, "x, x");
  EXPECT_EQ(known, (std::vector<std::string>{"SCOTT.EMP E", "DEPT", "X", "X"}));

  std::vector<std::string> none;
  std::string empty = "{oj a LEFT OUTER JOIN b ON a.x = b.x}";
  // A list that holds only an escape still adds one entry, the empty string.
  QelFindTables(empty, none);
  EXPECT_EQ(none, std::vector<std::string>{""});
}

// Builds a FROM list of comma-separated outer-join escapes over tables ak and bk. For example, 2
// gives "SELECT * FROM {oj a0 LEFT OUTER JOIN b0 ON a0.x = b0.x}, {oj a1 ...}".
std::string OuterJoinStatement(int escapes) {
  std::string s = "SELECT * FROM ";
  for (int k = 0; k < escapes; ++k) {
    if (k) s += ", ";
    s += "{oj a" + std::to_string(k) + " LEFT OUTER JOIN b" + std::to_string(k) + " ON a" +
         std::to_string(k) + ".x = b" + std::to_string(k) + ".x}";
  }
  return s;
}

// With 21 escapes all 21 are counted, but only escapes 0 to 19 are rewritten with "(+)". The 21st,
// index 20, stays in its brace form. At 20 escapes no brace is left.
TEST(TranslateJoin, AFromListTakesTwentyEscapes) {
  QelScanResult r = QelScanStatement(QelOracleDialect, OuterJoinStatement(21), false, nullptr);
  EXPECT_EQ(r.outerJoins, 21);
  EXPECT_NE(r.text.find("b19.x(+)"), std::string::npos);
  EXPECT_EQ(r.text.find("b20.x(+)"), std::string::npos);
  EXPECT_NE(r.text.find("{oj a20 LEFT OUTER JOIN b20 ON a20.x = b20.x}"), std::string::npos);

  r = QelScanStatement(QelOracleDialect, OuterJoinStatement(20), false, nullptr);
  EXPECT_EQ(r.text.find('{'), std::string::npos);
}

TEST(TranslateJoin, ManyJoinsInOneEscapeAllRewritten) {
  // One escape with 60 joins nested in parentheses: the condition list
  // grows as needed.
  std::string inner = "t59 LEFT OUTER JOIN t60 ON t59.x = t60.x";
  // Wraps from the inside out. k = 58 gives "t58 LEFT OUTER JOIN (t59 ... t60.x) ON t58.x =
  // t59.x", and k = 0 finishes the chain t0 to t60.
  for (int k = 58; k >= 0; --k)
    inner = "t" + std::to_string(k) + " LEFT OUTER JOIN (" + inner + ") ON t" + std::to_string(k) +
            ".x = t" + std::to_string(k + 1) + ".x";
  std::string stmt = "SELECT * FROM {oj " + inner + "}";
  QelScanResult r = QelScanStatement(QelOracleDialect, stmt, false, nullptr);
  EXPECT_EQ(r.text.find('{'), std::string::npos) << r.text;
  // t60 is the optional side of the innermost join, so its column carries the "(+)".
  EXPECT_NE(r.text.find("t60.x(+)"), std::string::npos);
}

TEST(TranslateScan, MarkersAreNumberedWithoutLimitUpToTheCount) {
  std::string stmt = "INSERT INTO t VALUES (?";
  // k starts at 1 because the first "?" is already in the text, giving 1000 markers in all.
  for (int k = 1; k < 1000; ++k) stmt += ",?";
  stmt += ")";
  QelScanResult r = QelScanStatement(QelOracleDialect, stmt, false, nullptr);
  EXPECT_EQ(r.markers, 1000);
  EXPECT_EQ(r.status, QEL_SCAN_OK);
  EXPECT_NE(r.text.find(",:999,:1000)"), std::string::npos);

  // One more marker than the limit: the count still reaches it, and the status reports the
  // overflow instead of stopping the count.
  std::string many(QEL_MAX_MARKERS + 1, '?');
  r = QelScanStatement(QelOracleDialect, "SELECT " + many, false, nullptr);
  EXPECT_EQ(r.markers, QEL_MAX_MARKERS + 1);
  EXPECT_EQ(r.status, QEL_SCAN_TOO_MANY_MARKERS);
}

// 80 nested UCASE clauses. Exactly QEL_MAX_NESTING of them become Upper(, and the remaining ones
// are kept as "{fn UCASE(" text.
TEST(TranslateScan, DeepNestingIsLeftUntranslated) {
  std::string stmt;
  for (int k = 0; k < 80; ++k) stmt += "{fn UCASE(";
  stmt += "a";
  for (int k = 0; k < 80; ++k) stmt += ")}";
  QelScanResult r = QelScanStatement(QelOracleDialect, "SELECT " + stmt, false, nullptr);
  size_t uppers = 0;
  // The search restarts at p + 1, so each occurrence is counted once.
  for (size_t p = r.text.find("Upper("); p != std::string::npos; p = r.text.find("Upper(", p + 1))
    ++uppers;
  EXPECT_EQ(uppers, size_t(QEL_MAX_NESTING));
  EXPECT_NE(r.text.find("{fn UCASE("), std::string::npos);
}

TEST(TranslateScan, PositionedStatementKeepsItsUnresolvedText) {
  // Only c1 is replaced; any other name is answered with KEEP.
  auto lookup = [](std::string_view name, std::string &replacement) {
    if (name != "c1") return QEL_CURSOR_KEEP;
    replacement = "CURRENT OF cursor3";
    return QEL_CURSOR_REPLACED;
  };
  QelScanResult r =
      QelScanStatement(QelOracleDialect, "DELETE FROM t WHERE CURRENT OF c1", false, lookup);
  EXPECT_TRUE(r.positioned);
  EXPECT_EQ(r.text, "DELETE FROM t WHERE CURRENT OF cursor3");
  // unpositioned keeps the text as it stood before the CURRENT OF rewrite.
  EXPECT_EQ(r.unpositioned, "DELETE FROM t WHERE CURRENT OF c1");
  // A KEEP answer is not a refusal: status stays OK, the text is unchanged and the statement is
  // not positioned.
  r = QelScanStatement(QelOracleDialect, "DELETE FROM t WHERE CURRENT OF c2", false, lookup);
  EXPECT_FALSE(r.positioned);
  EXPECT_EQ(r.status, QEL_SCAN_OK);
  EXPECT_EQ(r.text, "DELETE FROM t WHERE CURRENT OF c2");
}

} // namespace
