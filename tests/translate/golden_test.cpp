// Golden cases of the statement scan, one data file per dialect.
//
// File format: cases separated by blank lines; "#" lines are comments. Keys:
//   name:    a label
//   flags:   noscan, and the dialect's own (below)
//   in:      |text|      the client's statement
//   out:     |text|      the translated statement
//   markers: N           (default 0)
//   joins:   N           outer-join escapes counted (default 0)
//   kind:    query|into|insert|update|delete|execute|none   (not checked when absent)
//   status:  ok|refused  (default ok)
//   unpositioned: |text| the text before a CURRENT OF rewrite (checked when given)
// Texts stand between the first and the last "|" of the line; <TAB>, <LF> and
// <CR> stand for those characters.
//
// Oracle (oracle.txt): flag sid=VALUE (ORACLE_SID set, else unset). The
// cursor lookup knows SQL_CURORA0 (its row is 0000002a.0003.0001) and
// refuses every other name.
// Sybase (sybase.txt): flag dateformat=N (the server's date order, else 1).
// Informix (informix.txt), through QelTranslateStatement: flags money=PREFIX
// (the currency prefix, else none) and db=NAME (the current database, else
// none); the cursor c1 is held by slot 3, c12 by slot 12, c10 by slot 10.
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

#include "informix_dialect.h"
#include "sybase_dialect.h"
#include "oracle_dialect.h"
#include "translate.h"

namespace {

struct GoldenCase {
  std::string name, flags, in, out, kind, unpositioned;
  bool checkUnpositioned = false;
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
    else if (key == "unpositioned") {
      cur.unpositioned = Delimited(value, where);
      cur.checkUnpositioned = true;
    } else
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
  if (r.isExecute) return "execute";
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

// How one dialect's cases run: its flags, the state they set, the scan.
struct DialectRun {
  bool (*flag)(const std::string &flag); // false for a flag it does not know
  void (*reset)();                       // back to no flags
  QelScanResult (*scan)(const std::string &input, bool noScan);
};

bool OracleFlag(const std::string &f) {
  if (f.rfind("sid=", 0) != 0) return false;
  setenv("ORACLE_SID", f.substr(4).c_str(), 1);
  return true;
}
void OracleReset() { unsetenv("ORACLE_SID"); }
QelScanResult OracleScan(const std::string &input, bool noScan) {
  return QelScanStatement(QelOracleDialect, input, noScan, Lookup);
}
const DialectRun Oracle = {OracleFlag, OracleReset, OracleScan};

bool SybaseFlag(const std::string &f) {
  if (f.rfind("dateformat=", 0) != 0) return false;
  DateFormat = std::stoi(f.substr(11));
  return true;
}
void SybaseReset() {
  DateFormat = 0;
  SybReadDateFormat = nullptr;
}
QelScanResult SybaseScan(const std::string &input, bool noScan) {
  return QelScanStatement(QelSybaseDialect, input, noScan, nullptr);
}
const DialectRun Sybase = {SybaseFlag, SybaseReset, SybaseScan};

// The Informix session the flags describe.
std::string ifxMoney, ifxDatabase;
bool ifxHasDatabase = false;
std::string_view IfxTestMoney() { return ifxMoney; }
const char *IfxTestDatabase() { return ifxHasDatabase ? ifxDatabase.c_str() : nullptr; }
int IfxTestSlot(std::string_view name) {
  if (name == "c1") return 3;
  if (name == "c12") return 12;
  if (name == "c10") return 10;
  return -1;
}
bool InformixFlag(const std::string &f) {
  if (f.rfind("money=", 0) == 0) {
    ifxMoney = f.substr(6);
  } else if (f.rfind("db=", 0) == 0) {
    ifxDatabase = f.substr(3);
    ifxHasDatabase = true;
  } else {
    return false;
  }
  return true;
}
void InformixReset() {
  ifxMoney.clear();
  ifxDatabase.clear();
  ifxHasDatabase = false;
  IfxMoneyPrefix = IfxTestMoney;
  IfxCurrentDatabase = IfxTestDatabase;
  IfxCursorSlot = IfxTestSlot;
}
QelScanResult InformixScan(const std::string &input, bool noScan) {
  return QelTranslateStatement(input, !noScan);
}
const DialectRun Informix = {InformixFlag, InformixReset, InformixScan};

void RunCase(const GoldenCase &c, const std::string &input, const char *form,
             const DialectRun &run) {
  SCOPED_TRACE(std::string(form) + " form of case at line " + std::to_string(c.line) + " (" +
               c.name + ")");
  bool noScan = false;
  run.reset();
  std::istringstream flags(c.flags);
  for (std::string f; flags >> f;) {
    if (f == "noscan")
      noScan = true;
    else if (!run.flag(f))
      ADD_FAILURE() << "unknown flag " << f;
  }

  QelScanResult r = run.scan(input, noScan);
  EXPECT_EQ(r.text, c.out);
  EXPECT_EQ(r.markers, c.markers);
  EXPECT_EQ(r.outerJoins, c.joins);
  EXPECT_EQ(r.status, c.refused ? QEL_SCAN_CURSOR_REFUSED : QEL_SCAN_OK);
  if (!c.kind.empty()) {
    EXPECT_EQ(KindOf(r), c.kind);
  }
  if (c.checkUnpositioned) {
    EXPECT_TRUE(r.positioned);
    EXPECT_EQ(r.unpositioned, c.unpositioned);
  }
}

// Runs every case of a file in the brace form and, where its escapes all
// translate, in the long form; returns the count of long-form runs.
int RunFile(const std::vector<GoldenCase> &cases, const DialectRun &run) {
  int longForms = 0;
  for (const GoldenCase &c : cases) {
    RunCase(c, c.in, "brace", run);
    bool allTranslated =
        c.in.find('{') != std::string::npos && c.out.find('{') == std::string::npos &&
        c.out.find('}') == std::string::npos && c.flags.find("noscan") == std::string::npos;
    if (allTranslated) {
      RunCase(c, ToLongForm(c.in), "long", run);
      ++longForms;
    }
  }
  run.reset();
  return longForms;
}

TEST(TranslateGolden, OracleCasesGiveTheirTextsAndCounts) {
  std::vector<GoldenCase> cases = LoadCases("oracle.txt");
  ASSERT_GT(cases.size(), 50u);
  int longForms = RunFile(cases, Oracle);
  EXPECT_GT(longForms, 30);
  unsetenv("ORACLE_SID");
}

TEST(TranslateGolden, SybaseCasesGiveTheirTextsAndCounts) {
  std::vector<GoldenCase> cases = LoadCases("sybase.txt");
  ASSERT_GT(cases.size(), 50u);
  EXPECT_GT(RunFile(cases, Sybase), 30);
}

TEST(TranslateGolden, InformixCasesGiveTheirTextsAndCounts) {
  std::vector<GoldenCase> cases = LoadCases("informix.txt");
  ASSERT_GT(cases.size(), 50u);
  EXPECT_GT(RunFile(cases, Informix), 30);
  IfxMoneyPrefix = nullptr;
  IfxCurrentDatabase = nullptr;
  IfxCursorSlot = nullptr;
}

} // namespace
