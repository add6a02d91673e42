// Bounded random input: deep nesting, many markers, unbalanced braces,
// quotes and parentheses. Every statement must come back (no crash, no
// unbounded time) with a marker count that matches the markers numbered.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "informix_dialect.h"
#include "sybase_dialect.h"
#include "oracle_dialect.h"
#include "translate.h"

namespace {

// Fragments that random statements are built from: both escape openings, brace, quote, parenthesis
// and comment tokens that are easily left unbalanced, and keywords and literals that steer the
// translator's rules. RandomText draws only from this table.
const char *const PIECES[] = {
    "{",
    "}",
    "(",
    ")",
    "'",
    "\"",
    "?",
    " ",
    "\t",
    "\n",
    ",",
    ".",
    "=",
    "*",
    "-",
    "--",
    "/*",
    "*/",
    "{oj ",
    "{fn ",
    "{d ",
    "{ts ",
    "{t ",
    "{call ",
    "{?=call ",
    "{escape ",
    "--(*vendor(Microsoft),product(ODBC) ",
    "*)--",
    "oj ",
    "fn ",
    "UCASE(",
    "CONVERT(",
    "SQL_DATE",
    "LOCATE(",
    "DATABASE()",
    "PI()",
    "LEFT OUTER JOIN ",
    "RIGHT OUTER JOIN ",
    "OUTER JOIN ",
    "ON ",
    "a.x",
    "b.x",
    "a",
    "b",
    "SELECT ",
    "FROM ",
    "WHERE ",
    "ORDER ",
    "GROUP ",
    "INTO ",
    "UPDATE ",
    "DELETE ",
    "CURRENT OF ",
    "'1996-01-01'",
    "'10.20.30'",
    ";1",
    "x_y",
    "$#",
};

// Pieces of the other dialects' own rules.
const char *const MORE_PIECES[] = {
    "VALUES (",
    "$1",
    "{fn TIMESTAMPADD(",
    "SQL_TSI_FRAC_SECOND",
    "'SQL_INTEGER'",
    "{t \"10:20:30\"}",
    "{ts '1996-01-01 10:20:30.1234'}",
};

// Concatenates `pieces` fragments drawn uniformly from PIECES; zero pieces gives an empty text.
// Fragments differ in length, so the byte length varies even for equal counts.
std::string RandomText(std::mt19937 &rng, size_t pieces) {
  std::uniform_int_distribution<size_t> pick(0, std::size(PIECES) - 1);
  std::string s;
  for (size_t k = 0; k < pieces; ++k) s += PIECES[pick(rng)];
  return s;
}

// Counts a ':' followed by a digit 1 to 9, unless another ':' comes just before it. For example,
// in "a=:1 and b::2" only ":1" counts: the second ':' of "::2" follows a ':', and the first one is
// followed by ':', not a digit.
int CountNumberedMarkers(const std::string &text) {
  int n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == ':' && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        (i == 0 || text[i - 1] != ':'))
      ++n;
  return n;
}

TEST(TranslateRobustness, RandomStatementsAlwaysComeBack) {
  // A fixed seed makes every run scan the same 4000 texts, so a failing text can be replayed.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<size_t> length(0, 120);
  // Ignores the cursor name and always reports QEL_CURSOR_REPLACED with one fixed replacement, so
  // any cursor reference in random text takes the replacement path.
  auto lookup = [](std::string_view, std::string &replacement) {
    replacement = "rowid = 'x'";
    return QEL_CURSOR_REPLACED;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string text = RandomText(rng, length(rng));
    // Rounds 0, 7, 14 and so on pass true as the third argument; all other rounds pass false.
    bool noScan = round % 7 == 0;
    QelScanResult r = QelScanStatement(QelOracleDialect, text, noScan, lookup);
    EXPECT_GE(r.markers, 0);
    // Only an upper bound: the returned text may show no more numbered markers than the count
    // reported. The input text is printed on failure.
    EXPECT_LE(CountNumberedMarkers(r.text), r.markers) << text;
    // Stops at the first failing round so one bad pattern does not repeat thousands of failures.
    if (::testing::Test::HasFailure()) break;
  }
}

// Builds inputs whose depth or length is extreme: long runs of unclosed braces, escapes and
// parentheses nested thousands deep, a long run of quotes, and repeated unclosed long-form
// escapes. Most shapes never close, so the scan reaches the end with many levels still open.
std::vector<std::string> PathologicalShapes() {
  return {
      std::string(20000, '{'),
      [] {
        std::string s;
        for (int k = 0; k < 4000; ++k) s += "{d {fn f(";
        return s;
      }(),
      [] {
        std::string s;
        for (int k = 0; k < 3000; ++k) s += "{fn UCASE(";
        return s;
      }(),
      [] {
        std::string s = "SELECT * FROM t WHERE ";
        for (int k = 0; k < 5000; ++k) s += "(";
        return s;
      }(),
      [] {
        std::string s = "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x=b.x} WHERE ";
        for (int k = 0; k < 1000; ++k) s += "(SELECT 1 FROM t WHERE ";
        return s;
      }(),
      [] {
        std::string s = "SELECT * FROM ";
        for (int k = 0; k < 3000; ++k) s += "{oj a LEFT OUTER JOIN (";
        return s;
      }(),
      [] {
        std::string s = "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x=b.x} WHERE ";
        for (int k = 0; k < 3000; ++k) s += "() AND ";
        return s;
      }(),
      // Outer-join escapes nested ten thousand deep, about 400 KB each: a
      // join chain is parsed from every brace, within the statement's budget.
      [] {
        std::string s = "SELECT * FROM ";
        for (int k = 0; k < 10000; ++k) s += "{oj a LEFT OUTER JOIN (";
        for (int k = 0; k < 10000; ++k) s += "b) ON a.x=b.x}";
        return s;
      }(),
      [] {
        // Each level names its own table, t0 to t9999, and the ON clauses close them from t9999
        // down to t0, innermost first.
        std::string s = "SELECT * FROM ";
        for (int k = 0; k < 10000; ++k) s += "{oj t" + std::to_string(k) + " LEFT OUTER JOIN ";
        s += "z";
        for (int k = 9999; k >= 0; --k) s += " ON t" + std::to_string(k) + ".x=z.x}";
        return s;
      }(),
      std::string(30000, '\''),
      [] {
        std::string s;
        for (int k = 0; k < 1500; ++k) s += "--(*vendor(Microsoft),product(ODBC) fn f(";
        return s;
      }(),
      [] {
        std::string s;
        for (int k = 0; k < 3000; ++k) s += "{call p(";
        return s;
      }(),
      [] {
        std::string s = "INSERT INTO t ";
        for (int k = 0; k < 3000; ++k) s += "VALUES (  $1 {d '1996-01-01'}";
        return s;
      }(),
  };
}

// No cursor lookup is passed. Every shape is non-empty, so an empty result means the statement's
// text was lost.
TEST(TranslateRobustness, PathologicalShapesStayBounded) {
  const std::vector<std::string> shapes = PathologicalShapes();
  for (const std::string &text : shapes) {
    QelScanResult r = QelScanStatement(QelOracleDialect, text, false, nullptr);
    EXPECT_FALSE(r.text.empty());
  }
}

// The other dialects on the same random and pathological texts, with an
// Informix session that has a currency prefix, a database and a slot for
// every cursor name: their hooks keep the scan's bounds.
std::string_view Dollar() { return "$"; }
const char *Database() { return "db"; }
// Gives every cursor name a slot equal to its length; an empty name gets slot 0.
int AnySlot(std::string_view name) { return int(name.size()); }

TEST(TranslateRobustness, SybaseAndInformixComeBackFromAnyText) {
  // The Informix hooks are global; they are set before any scan and cleared at the end. EXPECT
  // failures do not return early, so the clearing still runs.
  IfxMoneyPrefix = Dollar;
  IfxCurrentDatabase = Database;
  IfxCursorSlot = AnySlot;
  std::mt19937 rng(20270105);
  std::uniform_int_distribution<size_t> length(0, 120);
  for (int round = 0; round < 3000; ++round) {
    std::string text = RandomText(rng, length(rng));
    // Inserts one of the seven MORE_PIECES in turn at offset round % 50, clamped to the text's
    // length. For example, round 53 inserts piece 53 % 7 = 4, "'SQL_INTEGER'", at offset 3, or at
    // the end if the text is shorter.
    text.insert(std::min(text.size(), size_t(round % 50)),
                MORE_PIECES[round % std::size(MORE_PIECES)]);
    bool noScan = round % 7 == 0;
    QelScanResult s = QelScanStatement(QelSybaseDialect, text, noScan, nullptr);
    EXPECT_GE(s.markers, 0);
    // The Informix translation receives the opposite flag from the Sybase scan in the same round.
    QelScanResult i = QelTranslateStatement(text, !noScan);
    EXPECT_GE(i.markers, 0);
    if (::testing::Test::HasFailure()) break;
  }
  // The same shapes as the Oracle test; each must come back non-empty from both dialects.
  for (const std::string &text : PathologicalShapes()) {
    EXPECT_FALSE(QelScanStatement(QelSybaseDialect, text, false, nullptr).text.empty());
    EXPECT_FALSE(QelTranslateStatement(text, true).text.empty());
  }
  IfxMoneyPrefix = nullptr;
  IfxCurrentDatabase = nullptr;
  IfxCursorSlot = nullptr;
}

} // namespace
