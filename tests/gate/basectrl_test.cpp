// Access control and base configuration: reading the file, user lists,
// applying a base, the access decision and the list of bases.
#include "basectrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cslayer.h"
#include "harness.h"

namespace {

// Each test starts with empty allowed, denied and base lists, because every read and every user
// list appends to these shared globals instead of replacing them.
class Gate : public ::testing::Test {
protected:
  void SetUp() override {
    allowedtrio.clear();
    deniedtrio.clear();
    config_base.clear();
    // The files a test writes must go into a directory of their own, not straight into the shared
    // /tmp.
    ASSERT_NE(dir_, "/tmp");
  }
  // Each text goes to a new file named by how many came before (cfg0, then cfg1, ...), so a second
  // Read in one test never overwrites the first file.
  std::string File(const std::string &text) {
    std::string path = dir_ + "/cfg" + std::to_string(files_.size());
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    return path;
  }
  // Case mode 1 is the default; the expectations below show it turns unquoted user names upper
  // case.
  int Read(const std::string &text, int casemode = 1) {
    return CtrlReadFile(File(text).c_str(), casemode);
  }

  // tmp_ must stay declared before dir_: members are built in declaration order, and dir_ is taken
  // from tmp_.path().
  zortest::TempDir tmp_;
  std::string dir_ = tmp_.path();
  std::vector<std::string> files_;
};

// Folds a trio list into one string in list order, so a single comparison checks both order and
// content; an allowed line "*,scott,*" read in mode 1 shows as "(*|SCOTT|*)".
std::string Trios(const std::vector<CtrlTrio> &list) {
  std::string out;
  for (const CtrlTrio &t : list) out += "(" + t.database + "|" + t.user + "|" + t.product + ")";
  return out;
}

// Section names in the order read, with duplicates kept.
std::string Bases() {
  std::string out;
  for (const CtrlConfigBase &b : config_base) out += "[" + b.name + "]";
  return out;
}

// A null name and an empty name are both CTRL_NOFILENAME; only a name that opens nothing is
// CTRL_NOFILE.
TEST_F(Gate, FileNamesAndMissingFiles) {
  EXPECT_EQ(CtrlReadFile(nullptr, 1), CTRL_NOFILENAME);
  EXPECT_EQ(CtrlReadFile("", 1), CTRL_NOFILENAME);
  EXPECT_EQ(CtrlReadFile((dir_ + "/none").c_str(), 1), CTRL_NOFILE);
}

// Section names match in any case, but text after the closing bracket is not a section line. Only
// the user field is changed in case mode 1; database and product keep their case and their spaces,
// as in "(a | B | c )". A line with four fields is refused, yet its first three are still added.
TEST_F(Gate, SectionsAndLists) {
  struct Case {
    const char *text;
    int result;
    const char *allowed;
    const char *denied;
    const char *bases;
  } cases[] = {
      {"", 0, "", "", ""},
      {"ALLOWED\n*,scott,*\n", CTRL_NOSECTION, "", "", ""},
      {"# note\n\n  \t\n[allowed]  \n*,scott,*\n", 0, "(*|SCOTT|*)", "", ""},
      {"  [Allowed]\t\n  # indented comment\n*,a,*\n", 0, "(*|A|*)", "", ""},
      {"[ALLOWED] x\n*,a,*\n", CTRL_NOSECTION, "", "", ""},
      {"[Prod]\n", 0, "", "", "[Prod]"},
      {"[ALLOWED]\n*,\"Scott\",*\n", 0, "(*|\"Scott\"|*)", "", ""},
      {"[ALLOWED]\ndb,user\n", CTRL_BADALLOWED, "", "", ""},
      {"[ALLOWED]\ndb,user,prod,x\n", CTRL_BADALLOWED, "(db|USER|prod)", "", ""},
      {"[ALLOWED]\n,user,prod\ndb,,prod\ndb,user,\n", CTRL_BADALLOWED, "", "", ""},
      {"[ALLOWED]\na , b , c \n", 0, "(a | B | c )", "", ""},
      {"[DENIED]\n*,x,*\nbad\n", CTRL_BADDENIED, "", "(*|X|*)", ""},
      // The first failure is reported, also when a good section follows.
      {"[DENIED]\nbad\n[ALLOWED]\n*,a,*\n", CTRL_BADDENIED, "(*|A|*)", "", ""},
      {"[P]\nCOLOR = red\n[ALLOWED]\nbad\n", CTRL_BADKEYWORD, "", "", "[P]"},
      // Reading stops at a line outside any section.
      {"[ALLOWED]\n*,a,*\n[x] y\n*,b,*\n", CTRL_NOSECTION, "(*|A|*)", "", ""},
      {"[ALLOWED]\nbad\n[x] y\n", CTRL_BADALLOWED, "", "", ""},
      {"[a]b]\n[]\n", 0, "", "", "[a][]"},
      {"[ALLOWED]\n*,last,*", 0, "(*|LAST|*)", "", ""},
  };
  // Lists are cleared for every case because reading appends; the fixture clears them only once
  // per test.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    allowedtrio.clear();
    deniedtrio.clear();
    config_base.clear();
    EXPECT_EQ(Read(c.text), c.result);
    EXPECT_EQ(Trios(allowedtrio), c.allowed);
    EXPECT_EQ(Trios(deniedtrio), c.denied);
    EXPECT_EQ(Bases(), c.bases);
  }
}

// Mode 2 turns the user lower case and mode 0 keeps it; the second read appends after the first.
TEST_F(Gate, CaseModesOfTheFile) {
  EXPECT_EQ(Read("[ALLOWED]\n*,Scott,*\n", 2), 0);
  EXPECT_EQ(Read("[ALLOWED]\n*,Scott,*\n", 0), 0);
  EXPECT_EQ(Trios(allowedtrio), "(*|scott|*)(*|Scott|*)");
}

// Keywords and named modes match in any case, with spaces or tabs around '='. A mode of 7 or an
// unknown name leaves 0, and 65540 is expected as 4. A repeated DBMSNAME keeps the last value with
// its trailing space; an empty VERSION is present but empty. A DEFINE's first colon becomes '=',
// and a name alone stays bare. An unknown keyword is CTRL_BADKEYWORD, but the lines after it still
// apply.
TEST_F(Gate, BaseKeywords) {
  struct Case {
    const char *line;
    int result;
    short mode;
    long value, max;
    const char *dbms, *version, *defines;
  } cases[] = {
      {"ROWLIMITMODE = fixed\n", 0, 3, 0, 0, nullptr, nullptr, ""},
      {"rowlimitmode=NONE  \n", 0, 1, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITMODE = Extended", 0, 5, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITMODE = 7\n", 0, 0, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITMODE = 4\n", 0, 4, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITMODE = 65540\n", 0, 4, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITMODE = fixedx\n", 0, 0, 0, 0, nullptr, nullptr, ""},
      {"ROWLIMITVALUE = 100\n", 0, 0, 100, 0, nullptr, nullptr, ""},
      {"RowLimitMax\t=\t-5\n", 0, 0, 0, -5, nullptr, nullptr, ""},
      {"DBMSNAME = Oracle7", 0, 0, 0, 0, "Oracle7", nullptr, ""},
      {"DBMSNAME = a\nDBMSNAME = Oracle 7 \n", 0, 0, 0, 0, "Oracle 7 ", nullptr, ""},
      {"VERSION =\n", 0, 0, 0, 0, nullptr, "", ""},
      {"DEFINE = ORACLE_HOME:/u01/app\n", 0, 0, 0, 0, nullptr, nullptr, "ORACLE_HOME=/u01/app;"},
      {"DEFINE = X:\n", 0, 0, 0, 0, nullptr, nullptr, "X;"},
      {"DEFINE=PATH:/a:/b\nDEFINE = Y\n", 0, 0, 0, 0, nullptr, nullptr, "PATH=/a:/b;Y;"},
      {"DEFINEX = 1\nVERSION = 7.3\n", CTRL_BADKEYWORD, 0, 0, 0, nullptr, "7.3", ""},
      {"COLOR = red\n", CTRL_BADKEYWORD, 0, 0, 0, nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    config_base.clear();
    // The "[B]" header puts every keyword line into exactly one base.
    EXPECT_EQ(Read(std::string("[B]\n") + c.line), c.result);
    ASSERT_EQ(config_base.size(), 1u);
    const CtrlConfigBase &b = config_base[0];
    EXPECT_EQ(b.rowlimitmode, c.mode);
    EXPECT_EQ(b.rowlimitvalue, c.value);
    EXPECT_EQ(b.rowlimitmax, c.max);
    EXPECT_EQ(b.dbmsname.has_value(), c.dbms != nullptr);
    if (c.dbms && b.dbmsname) {
      EXPECT_EQ(*b.dbmsname, c.dbms);
    }
    EXPECT_EQ(b.version.has_value(), c.version != nullptr);
    if (c.version && b.version) {
      EXPECT_EQ(*b.version, c.version);
    }
    std::string defines;
    for (const std::string &d : b.defines) defines += d + ";";
    EXPECT_EQ(defines, c.defines);
  }
}

// A second file appends both its trios and its sections; "[P]" is listed twice.
TEST_F(Gate, SecondFileAppends) {
  EXPECT_EQ(Read("[ALLOWED]\n*,a,*\n[P]\n"), 0);
  EXPECT_EQ(Read("[ALLOWED]\n*,b,*\n[P]\n"), 0);
  EXPECT_EQ(Trios(allowedtrio), "(*|A|*)(*|B|*)");
  EXPECT_EQ(Bases(), "[P][P]");
}

// The return value is the very pointer passed in. Empty fields are skipped, spaces are kept, a
// quoted name keeps its quotes, and an empty list adds nothing.
TEST_F(Gate, UserLists) {
  const char *list = "scott,tiger";
  EXPECT_EQ(CtrlAllowedUsers(list, 1), list);
  CtrlAllowedUsers(",Scott,", 2);
  CtrlAllowedUsers(" x ,\"Quoted\"", 1);
  CtrlDeniedUsers("bob", 1);
  CtrlDeniedUsers("", 1);
  EXPECT_EQ(Trios(allowedtrio), "(*|SCOTT|*)(*|TIGER|*)(*|scott|*)(*| X |*)(*|\"Quoted\"|*)");
  EXPECT_EQ(Trios(deniedtrio), "(*|BOB|*)");
}

// Base names are compared exactly: "PROD" and "prod" are two sections, and "Prod" matches neither.
TEST_F(Gate, ApplyingABase) {
  ASSERT_EQ(
      Read("[PROD]\nDEFINE = GATE_TEST_HOME:/u01\nROWLIMITMODE = fixed\n"
           "ROWLIMITVALUE = 10\nROWLIMITMAX = 20\nDBMSNAME = Oracle7\n[prod]\nROWLIMITMODE=1\n"),
      0);
  // Unset first, so the later check proves that applying the base set this variable.
  unsetenv("GATE_TEST_HOME");
  short mode = -1;
  long value = -1, max = -1;
  const char *dbms = "x", *version = "x";
  EXPECT_EQ(CtrlSetBaseConfig("PROD", &mode, &value, &max, &dbms, &version), 1);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(max, 20);
  ASSERT_NE(dbms, nullptr);
  EXPECT_STREQ(dbms, "Oracle7");
  // dbms points into config_base, so it is valid only until the bases are cleared or changed.
  EXPECT_EQ(dbms, config_base[0].dbmsname->c_str()); // the section's own text
  EXPECT_EQ(version, nullptr);
  ASSERT_NE(getenv("GATE_TEST_HOME"), nullptr);
  EXPECT_STREQ(getenv("GATE_TEST_HOME"), "/u01");

  EXPECT_EQ(CtrlSetBaseConfig("prod", &mode, &value, &max, &dbms, &version), 1);
  EXPECT_EQ(mode, 1);
  // A name with no section returns 0 and resets every output to zero or null.
  EXPECT_EQ(CtrlSetBaseConfig("Prod", &mode, &value, &max, &dbms, &version), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(dbms, nullptr);
  EXPECT_EQ(version, nullptr);
  // Unset again so that the variable does not reach later tests.
  unsetenv("GATE_TEST_HOME");
}

// With no denied trio everything is allowed. A deny wins only when it is more specific than any
// matching allow; a tie allows. Database names compare exactly. In modes 0 to 2, quotes around a
// user are stripped pair by pair before comparing: "\"\"SCOTT\"\"" matches SCOTT in mode 1. In
// mode 3 they are not stripped. Stripping leaves the case as written, so "\"Scott\"" misses SCOTT
// in mode 1.
TEST_F(Gate, AccessDecisions) {
  struct Trio {
    const char *db, *user, *product;
  };
  struct Case {
    const char *name;
    std::vector<Trio> allowed, denied;
    const char *db;
    std::string user;
    const char *product;
    int mode;
    int expected;
  } cases[] = {
      {"no trios allow all", {}, {}, "PROD", "SCOTT", "excel", 1, 1},
      {"denied user", {}, {{"*", "SCOTT", "*"}}, "PROD", "SCOTT", "excel", 1, 0},
      {"other user passes", {}, {{"*", "SCOTT", "*"}}, "PROD", "ALICE", "excel", 1, 1},
      {"more specific allow (3 against 11)",
       {{"PROD", "SCOTT", "*"}},
       {{"*", "SCOTT", "*"}},
       "PROD",
       "SCOTT",
       "x",
       1,
       1},
      {"allow elsewhere does not match",
       {{"PROD", "SCOTT", "*"}},
       {{"*", "SCOTT", "*"}},
       "TEST",
       "SCOTT",
       "x",
       1,
       0},
      {"tie allows", {{"*", "SCOTT", "*"}}, {{"*", "SCOTT", "*"}}, "PROD", "SCOTT", "x", 1, 1},
      {"more specific deny", {{"*", "*", "*"}}, {{"PROD", "*", "*"}}, "PROD", "SCOTT", "x", 1, 0},
      {"general allow elsewhere",
       {{"*", "*", "*"}},
       {{"PROD", "*", "*"}},
       "TEST",
       "SCOTT",
       "x",
       1,
       1},
      {"fully specific allow wins",
       {{"PROD", "SCOTT", "excel"}},
       {{"PROD", "SCOTT", "*"}},
       "PROD",
       "SCOTT",
       "excel",
       1,
       1},
      {"product denied", {}, {{"*", "*", "excel"}}, "PROD", "SCOTT", "excel", 1, 0},
      {"product differs", {}, {{"*", "*", "excel"}}, "PROD", "SCOTT", "word", 1, 1},
      {"exact comparison", {}, {{"prod", "*", "*"}}, "PROD", "SCOTT", "x", 1, 1},
      {"quoted upper, mode 1", {}, {{"*", "SCOTT", "*"}}, "PROD", "\"SCOTT\"", "x", 1, 0},
      {"quoted mixed, mode 1", {}, {{"*", "SCOTT", "*"}}, "PROD", "\"Scott\"", "x", 1, 1},
      {"quoted mixed matches quoted",
       {},
       {{"*", "\"Scott\"", "*"}},
       "PROD",
       "\"Scott\"",
       "x",
       1,
       0},
      {"quoted lower, mode 2", {}, {{"*", "scott", "*"}}, "PROD", "\"scott\"", "x", 2, 0},
      {"quoted mixed, mode 2", {}, {{"*", "scott", "*"}}, "PROD", "\"Scott\"", "x", 2, 1},
      {"quoted, mode 0", {}, {{"*", "Scott", "*"}}, "PROD", "\"Scott\"", "x", 0, 0},
      {"quoted, other mode", {}, {{"*", "SCOTT", "*"}}, "PROD", "\"SCOTT\"", "x", 3, 1},
      {"two quotes only", {}, {{"*", "", "*"}}, "PROD", "\"\"", "x", 0, 1},
      {"quoted twice, mode 1", {}, {{"*", "SCOTT", "*"}}, "PROD", "\"\"SCOTT\"\"", "x", 1, 0},
      {"quoted twice, mixed", {}, {{"*", "\"Scott\"", "*"}}, "PROD", "\"\"Scott\"\"", "x", 1, 1},
      // A client's name of any depth is decided without running out of stack.
      {"deeply quoted, mode 1",
       {},
       {{"*", "\"", "*"}},
       "PROD",
       std::string(400001, '"'),
       "x",
       1,
       0},
      {"deeply quoted, mode 0",
       {},
       {{"*", "A", "*"}},
       "PROD",
       std::string(200000, '"') + "A" + std::string(200000, '"'),
       "x",
       0,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    allowedtrio.clear();
    deniedtrio.clear();
    for (const Trio &t : c.allowed) allowedtrio.push_back({t.db, t.user, t.product});
    for (const Trio &t : c.denied) deniedtrio.push_back({t.db, t.user, t.product});
    // 400001 quotes lose 200000 pairs and leave one quote, which matches the denied user "\"".
    EXPECT_EQ(CtrlIsAuthorized(c.db, c.user.c_str(), c.product, c.mode), c.expected);
  }
}

// The trace names the line that decided, so that an administrator sees
// why a connection was let in or refused: a user no [DENIED] line matches
// is let in, whatever [ALLOWED] lists.
TEST_F(Gate, TheTraceNamesTheLineThatDecided) {
  allowedtrio.push_back({"demo", "SCOTT", "*"});
  deniedtrio.push_back({"*", "*", "*"});
  deniedtrio.push_back({"*", "SYSTEM", "*"});
  struct Case {
    const char *user;
    const std::vector<CtrlTrio> *denied;
    int expected;
    std::string line;
  } cases[] = {
      {"SCOTT", &deniedtrio, 1,
       "database demo, user SCOTT, product odbc: allowed by [ALLOWED] demo,SCOTT,*, more "
       "specific than [DENIED] *,*,*"},
      {"SYSTEM", &deniedtrio, 0,
       "database demo, user SYSTEM, product odbc: refused by [DENIED] *,SYSTEM,*"},
      {"EVE\nX", &deniedtrio, 0,
       "database demo, user EVE?X, product odbc: refused by [DENIED] *,*,*"},
      {"EVE", nullptr, 1,
       "database demo, user EVE, product odbc: allowed: no [DENIED] line matches"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    // Saved so that a case with a null list can clear deniedtrio and the next case gets the full
    // list back.
    const std::vector<CtrlTrio> saved = deniedtrio;
    if (!c.denied) deniedtrio.clear();
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    // Trace output goes to a temporary file only for this one decision; tracing is turned off and
    // stdtrace put back before the file is closed, so later tests never write into it.
    FILE *was = stdtrace;
    stdtrace = out;
    CSSetTrace(1);
    EXPECT_EQ(CtrlIsAuthorized("demo", c.user, "odbc", 1), c.expected);
    CSSetTrace(0);
    stdtrace = was;
    deniedtrio = saved;
    rewind(out);
    std::string text;
    for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
    fclose(out);
    // The whole trace is searched, not compared, because other lines may come before the decision
    // line; a newline in the user shows as '?'.
    EXPECT_NE(text.find("CtrlIsAuthorized(): " + c.line + "\n"), std::string::npos) << text;
  }
}

// The list joins section names with commas in file order, duplicates included. Exclusion is exact
// and case-sensitive, and removes every section of that name. Null or empty excludes nothing;
// excluding all of them gives null.
TEST_F(Gate, ListOfBases) {
  ASSERT_EQ(Read("[A]\n[C]\n[B]\n[D]\n[C]\n"), 0);
  struct Case {
    const char *exclude;
    const char *expected; // null: no list
  } cases[] = {
      {"A,B", "C,D,C"},     {nullptr, "A,C,B,D,C"}, {"", "A,C,B,D,C"},
      {"A,B,C,D", nullptr}, {"a", "A,C,B,D,C"},     {"C", "A,B,D"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exclude ? c.exclude : "(null)");
    // The copy shows afterwards that the exclude text was not written into.
    std::string before = c.exclude ? c.exclude : "";
    char *list = CtrlGetConfigList(c.exclude);
    if (c.expected) {
      ASSERT_NE(list, nullptr);
      EXPECT_STREQ(list, c.expected);
    } else {
      EXPECT_EQ(list, nullptr);
    }
    free(list);
    if (c.exclude) {
      EXPECT_EQ(before, c.exclude);
    }
  }
  // With no bases at all, even an empty exclusion gives no list.
  config_base.clear();
  EXPECT_EQ(CtrlGetConfigList(nullptr), nullptr);
}

} // namespace
