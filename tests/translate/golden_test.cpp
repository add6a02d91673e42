// Golden cases of the statement scan, one data file per dialect.
//
// File format: cases separated by blank lines; "#" lines are comments. Keys:
//   name:    a label
//   flags:   noscan | sid=VALUE (ORACLE_SID set, else unset)
//   in:      |text|      the client's statement
//   out:     |text|      the translated statement
//   markers: N           (default 0)
//   joins:   N           outer-join escapes counted (default 0)
//   kind:    query|into|insert|update|delete|none   (not checked when absent)
//   status:  ok|refused  (default ok)
// Texts stand between the first and the last "|" of the line; <TAB>, <LF> and
// <CR> stand for those characters. The cursor lookup knows SQL_CURORA0 (its
// row is 0000002a.0003.0001) and refuses every other name.
//
// Every case whose escapes all translate is run a second time with each brace
// clause written in the long "--(*vendor(Microsoft),product(ODBC) ... *)--"
// form and must give the same result.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translate_oracle.h"
#include "translate.h"

namespace {

struct GoldenCase {
  std::string name, flags, in, out, kind;
  int markers = 0, joins = 0;
  bool refused = false;
  int line = 0;
};

std::string Unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 5, "<TAB>") == 0)
      out += '\t', i += 5;
    else if (s.compare(i, 4, "<LF>") == 0)
      out += '\n', i += 4;
    else if (s.compare(i, 4, "<CR>") == 0)
      out += '\r', i += 4;
    else
      out += s[i++];
  }
  return out;
}

std::string Delimited(const std::string &value, const std::string &where) {
  size_t a = value.find('|'), b = value.rfind('|');
  if (a == std::string::npos || b == a) ADD_FAILURE() << where << ": text not between | marks";
  if (a == std::string::npos || b == a) return std::string();
  return Unescape(value.substr(a + 1, b - a - 1));
}

std::vector<GoldenCase> LoadCases(const std::string &file) {
  std::ifstream in(std::string(TRANSLATE_GOLDEN_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << "cannot read " << file;
  std::vector<GoldenCase> cases;
  GoldenCase cur;
  bool open = false;
  std::string line;
  int number = 0;
  auto flush = [&]() {
    if (open) cases.push_back(cur);
    cur = GoldenCase();
    open = false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      ADD_FAILURE() << file << ":" << number << ": no key";
      continue;
    }
    std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    std::string where = file + ":" + std::to_string(number);
    if (!open) cur.line = number;
    open = true;
    if (key == "name")
      cur.name = value;
    else if (key == "flags")
      cur.flags = value;
    else if (key == "in")
      cur.in = Delimited(value, where);
    else if (key == "out")
      cur.out = Delimited(value, where);
    else if (key == "markers")
      cur.markers = std::stoi(value);
    else if (key == "joins")
      cur.joins = std::stoi(value);
    else if (key == "kind")
      cur.kind = value;
    else if (key == "status")
      cur.refused = value == "refused";
    else
      ADD_FAILURE() << where << ": unknown key " << key;
  }
  flush();
  return cases;
}

std::string KindOf(const QelScanResult &r) {
  if (r.isDelete) return "delete";
  if (r.isUpdate) return "update";
  // A SELECT ... INTO is executed like an INSERT, never fetched.
  if (r.selectInto) return r.isInsert && !r.isQuery ? "into" : "into with wrong flags";
  if (r.isQuery) return "query";
  if (r.isInsert) return "insert";
  return "none";
}

QelCursorAnswer Lookup(std::string_view name, std::string &replacement) {
  if (name != "SQL_CURORA0") return QEL_CURSOR_REFUSED;
  replacement = "rowid = '0000002a.0003.0001'";
  return QEL_CURSOR_REPLACED;
}

// Writes every brace clause outside quotes in the long form.
std::string ToLongForm(const std::string &text) {
  std::string out;
  bool single = false, dbl = false;
  int depth = 0;
  for (char c : text) {
    if (!single && !dbl && c == '{') {
      out += "--(*vendor(Microsoft),product(ODBC) ";
      ++depth;
      continue;
    }
    if (!single && !dbl && c == '}' && depth > 0) {
      out += "*)--";
      --depth;
      continue;
    }
    if (c == '\'' && !dbl)
      single = !single;
    else if (c == '"' && !single)
      dbl = !dbl;
    out += c;
  }
  return out;
}

void RunCase(const GoldenCase &c, const std::string &input, const char *form) {
  SCOPED_TRACE(std::string(form) + " form of case at line " + std::to_string(c.line) + " (" +
               c.name + ")");
  std::string sid;
  bool noScan = false;
  std::istringstream flags(c.flags);
  for (std::string f; flags >> f;) {
    if (f == "noscan")
      noScan = true;
    else if (f.rfind("sid=", 0) == 0)
      sid = f.substr(4);
    else
      ADD_FAILURE() << "unknown flag " << f;
  }
  if (sid.empty())
    unsetenv("ORACLE_SID");
  else
    setenv("ORACLE_SID", sid.c_str(), 1);

  QelScanResult r = QelScanStatement(QelOracleDialect, input, noScan, Lookup);
  EXPECT_EQ(r.text, c.out);
  EXPECT_EQ(r.markers, c.markers);
  EXPECT_EQ(r.outerJoins, c.joins);
  EXPECT_EQ(r.status, c.refused ? QEL_SCAN_CURSOR_REFUSED : QEL_SCAN_OK);
  if (!c.kind.empty()) {
    EXPECT_EQ(KindOf(r), c.kind);
  }
}

TEST(TranslateGolden, OracleCasesGiveTheirTextsAndCounts) {
  std::vector<GoldenCase> cases = LoadCases("oracle.txt");
  ASSERT_GT(cases.size(), 50u);
  int longForms = 0;
  for (const GoldenCase &c : cases) {
    RunCase(c, c.in, "brace");
    bool allTranslated =
        c.in.find('{') != std::string::npos && c.out.find('{') == std::string::npos &&
        c.out.find('}') == std::string::npos && c.flags.find("noscan") == std::string::npos;
    if (allTranslated) {
      RunCase(c, ToLongForm(c.in), "long");
      ++longForms;
    }
  }
  EXPECT_GT(longForms, 30);
  unsetenv("ORACLE_SID");
}

} // namespace
