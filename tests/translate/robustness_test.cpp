// Bounded random input: deep nesting, many markers, unbalanced braces,
// quotes and parentheses. Every statement must come back (no crash, no
// unbounded time) with a marker count that matches the markers numbered.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "translate_oracle.h"
#include "translate.h"

namespace {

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

std::string RandomText(std::mt19937 &rng, size_t pieces) {
  std::uniform_int_distribution<size_t> pick(0, std::size(PIECES) - 1);
  std::string s;
  for (size_t k = 0; k < pieces; ++k) s += PIECES[pick(rng)];
  return s;
}

int CountNumberedMarkers(const std::string &text) {
  int n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == ':' && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        (i == 0 || text[i - 1] != ':'))
      ++n;
  return n;
}

TEST(TranslateRobustness, RandomStatementsAlwaysComeBack) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<size_t> length(0, 120);
  auto lookup = [](std::string_view, std::string &replacement) {
    replacement = "rowid = 'x'";
    return QEL_CURSOR_REPLACED;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string text = RandomText(rng, length(rng));
    bool noScan = round % 7 == 0;
    QelScanResult r = QelScanStatement(QelOracleDialect, text, noScan, lookup);
    EXPECT_GE(r.markers, 0);
    EXPECT_LE(CountNumberedMarkers(r.text), r.markers) << text;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(TranslateRobustness, PathologicalShapesStayBounded) {
  const std::string shapes[] = {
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
  };
  for (const std::string &text : shapes) {
    QelScanResult r = QelScanStatement(QelOracleDialect, text, false, nullptr);
    EXPECT_FALSE(r.text.empty());
  }
}

} // namespace
