// The administrator's tool: create a database, add a user, run statements.
#include <gtest/gtest.h>

#include "../common/tool_run.h"
#include "harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

namespace {

using Result = zortest::ToolResult;

// Runs the tool with args (a shell word list) and the given environment
// prefix.
Result oradmin(const std::string &env, const std::string &args) {
  return zortest::RunTool("env -u ORADMIN_PASSWORD " + env + " " ORADMIN " " + args);
}

TEST(Oradmin, CreateAddUserAndRunStatements) {
  alarm(100);
  zortest::TempDir dir;
  std::string home = dir.path();
  std::string at = "-H " + home + " -s demo ";
  struct Step {
    std::string env, args;
    int status;
    std::string output; // a text the output must hold
  } steps[] = {
      {"", at + "create", 2, "no password"},
      {"ORADMIN_PASSWORD=manager", at + "create", 0, "Database demo created."},
      {"ORADMIN_PASSWORD=manager", at + "create", 1, "exists"},
      {"ORADMIN_PASSWORD=pw", "-H " + home + " -s ../x create", 1, "invalid SID"},
      {"ORADMIN_PASSWORD=tiger", at + "adduser scott", 0, "User SCOTT created."},
      {"ORADMIN_PASSWORD=tiger", at + "adduser scott", 1, "cannot add user"},
      {"ORADMIN_PASSWORD=tiger",
       at + "sql scott 'create table t(a number(5), b varchar2(5))'"
            " \"insert into t values(1, 'one')\" 'select a, b from t'",
       0, "(0 rows processed)\n(1 row processed)\nA | B\n1 | one\n(1 row)\n"},
      {"ORADMIN_PASSWORD=wrong", at + "sql scott 'select 1 from dual'", 1, "ORA-01017"},
      {"ORADMIN_PASSWORD=manager", at + "sql system 'select count(*) from nosuch'", 1,
       "oradmin: select count(*) from nosuch: ORA-00942"},
      {"ORADMIN_PASSWORD=tiger", at + "sql scott -f " + home + "/script.sql", 0, "2 | two"},
      // Users made by SQL log on; a failed statement is shown without its password.
      {"ORADMIN_PASSWORD=manager", at + "sql system 'create user ann identified by secret9'", 0,
       "(0 rows processed)"},
      {"ORADMIN_PASSWORD=secret9", at + "sql ann 'select user from dual'", 0, "ANN"},
      {"ORADMIN_PASSWORD=manager", at + "sql system 'create user ann identified by secret9'", 1,
       "ORA-01920"},
      // The dictionary's own names are refused; an existing user is named.
      {"ORADMIN_PASSWORD=pw", at + "adduser SYS", 1, "SYS is a reserved name"},
      {"ORADMIN_PASSWORD=pw", at + "adduser public", 1, "PUBLIC is a reserved name"},
      {"ORADMIN_PASSWORD=pw", at + "adduser system", 1, "SYSTEM is a reserved name"},
      {"ORADMIN_PASSWORD=pw", at + "adduser ann", 1, "user ANN exists"},
      // The password from a file.
      {"", at + "-w " + home + "/tigerpw sql scott 'select user from dual'", 0, "SCOTT"},
      {"", at + "-w " + home + "/nosuch sql scott 'select 1 from dual'", 2, "password file"},
      // A password file open to group or others, and a password on the
      // command line, are refused.
      {"", at + "-w " + home + "/openpw sql scott 'select 1 from dual'", 2,
       "password file " + home + "/openpw: group or others may read it (chmod 600 it)"},
      {"", at + "-p tiger sql scott 'select 1 from dual'", 2,
       "oradmin: a password on the command line is refused"},
  };
  std::ofstream(home + "/tigerpw") << "tiger\n";
  std::filesystem::permissions(home + "/tigerpw", std::filesystem::perms::owner_read);
  std::ofstream(home + "/openpw") << "tiger\n";
  std::filesystem::permissions(home + "/openpw", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read);
  std::ofstream(home + "/script.sql") << "-- a script\ninsert into t values(2, 'two');\n"
                                         "select a, b from t where a = 2\n/\n";
  for (const Step &s : steps) {
    Result r = oradmin(s.env, s.args);
    EXPECT_EQ(r.status, s.status) << s.args << "\n" << r.out;
    EXPECT_NE(r.out.find(s.output), std::string::npos) << s.args << "\n" << r.out;
    for (const char *pw : {"tiger", "secret9"})
      EXPECT_EQ(r.out.find(pw), std::string::npos) << "a password in the output: " << r.out;
  }
  alarm(0);
}

// A database with the user scott, made by the tool.
class OradminDatabase : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(100);
    ASSERT_EQ(oradmin("create", "manager").status, 0);
    ASSERT_EQ(oradmin("adduser scott", "tiger").status, 0);
  }
  void TearDown() override { alarm(0); }
  // The tool under -H home -s demo, the password in its variable.
  zortest::ToolOutput oradmin(const std::string &args, const std::string &password = "",
                              const std::string &input = "") {
    std::string env = "env -u ORADMIN_PASSWORD -u ORACLE_HOME -u ORACLE_SID ";
    if (!password.empty()) env += "ORADMIN_PASSWORD='" + password + "' ";
    return zortest::RunToolApart(env + ORADMIN " -H " + dir_.path() + " -s demo " + args, input);
  }
  zortest::TempDir dir_;
};

// Without statements or a file, sql runs those of standard input; with none
// at all it fails, having run nothing.
TEST_F(OradminDatabase, SqlReadsStandardInput) {
  struct Case {
    const char *args, *input;
    int status;
    const char *out, *err;
  } cases[] = {
      {"sql scott", "select user from dual;\nselect 2 from dual\n/\n", 0,
       "USER\nSCOTT\n(1 row)\n2\n2\n(1 row)\n", ""},
      {"sql scott", "", 1, "", "oradmin: no statement to run\n"},
      {"sql scott", "-- only a comment\n;\n", 1, "", "oradmin: no statement to run\n"},
      {"sql scott ''", "select 1 from dual;", 1, "", "oradmin: no statement to run\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = oradmin(c.args, "tiger", c.input);
    EXPECT_EQ(r.status, c.status) << c.args << " < " << c.input;
    EXPECT_EQ(r.out, c.out) << c.args << " < " << c.input;
    EXPECT_EQ(r.err, c.err) << c.args << " < " << c.input;
  }
}

// An argument is one statement, so a PL/SQL unit given whole runs; in a
// script a unit ends at its "/" line, its own ';'s kept.
TEST_F(OradminDatabase, PlsqlUnitsAsArgumentsAndInScripts) {
  struct Case {
    const char *args, *input;
    int status;
    const char *out;
  } cases[] = {
      {"sql scott 'create table t (a number)' 'create procedure p is begin insert into t values "
       "(1); insert into t values (2); end;' 'begin p; end;' 'select count(*) from t;'",
       "", 0, "(0 rows processed)\n(0 rows processed)\n(1 row processed)\nCOUNT(*)\n2\n(1 row)\n"},
      {"sql scott",
       "create or replace procedure q is\nbegin\n  insert into t values (3);\n"
       "  insert into t values (4);\nend;\n/\nbegin\n  q;\nend;\n/\n"
       "select count(*) from t;\n",
       0, "(0 rows processed)\n(1 row processed)\nCOUNT(*)\n4\n(1 row)\n"},
      {"sql scott 'select 1 from dual; select 2 from dual'", "", 1, ""},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = oradmin(c.args, "tiger", c.input);
    EXPECT_EQ(r.status, c.status) << c.args << " < " << c.input << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args << " < " << c.input;
  }
}

// A script's statements stay done as under autocommit, also where runs of
// INSERTs are committed together: the statements before a failing one are
// kept and shown, the failing one is reported, none after it runs, and a
// ROLLBACK undoes nothing already run.
TEST_F(OradminDatabase, ScriptStatementsStayDoneUpToTheFirstFailure) {
  auto inserts = [](int from, int to) {
    std::string s;
    for (int k = from; k <= to; k++) s += "insert into w values(" + std::to_string(k) + ");\n";
    return s;
  };
  auto processed = [](int n) {
    std::string s;
    for (int k = 0; k < n; k++) s += "(1 row processed)\n";
    return s;
  };
  struct Case {
    std::string script;
    int status;
    std::string out, err;
    const char *count; // rows in w afterwards
  } cases[] = {
      {inserts(1, 3) + "select count(*) from w;\n", 0, processed(3) + "COUNT(*)\n3\n(1 row)\n", "",
       "3"},
      {inserts(1, 3) + "rollback;\n", 0, processed(3) + "(0 rows processed)\n", "", "3"},
      {inserts(1, 3) + "insert into w values(2);\n" + inserts(4, 5), 1, processed(3),
       "oradmin: insert into w values(2): ORA-00001", "3"},
      {inserts(1, 2) + "update w set k = k + 10 where k = 2;\ninsert into w values(12);\n", 1,
       processed(3), "oradmin: insert into w values(12): ORA-00001", "2"},
      {inserts(1, 1200) + "insert into w values(7);\n" + inserts(1201, 1202), 1, processed(1200),
       "oradmin: insert into w values(7): ORA-00001", "1200"},
      {"insert into nosuch values(1);\n" + inserts(1, 1), 1, "",
       "oradmin: insert into nosuch values(1): ORA-00942", "0"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(oradmin("sql scott 'create table w (k number(5) primary key)'", "tiger").status, 0);
    zortest::ToolOutput r = oradmin("sql scott", "tiger", c.script);
    EXPECT_EQ(r.status, c.status) << c.script.substr(0, 200) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.script.substr(0, 200);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    zortest::ToolOutput n = oradmin("sql scott 'select count(*) from w'", "tiger");
    EXPECT_EQ(n.out, "COUNT(*)\n" + std::string(c.count) + "\n(1 row)\n");
    ASSERT_EQ(oradmin("sql scott 'drop table w'", "tiger").status, 0);
  }
}

// A long script is split in pieces: its statements are those of the whole,
// quotes and comments holding ';', '/' and line ends, statements over
// several lines, and a PL/SQL unit after them included.
TEST_F(OradminDatabase, LongScriptsSplitAsAWhole) {
  ASSERT_EQ(oradmin("sql scott 'create table t (k number(6) primary key, s varchar2(40))'", "tiger")
                .status,
            0);
  std::string script;
  const char *forms[] = {"insert into t values (%d, 'a;\nb');\n",
                         "insert into t values (%d, 'x') ; -- done;\n",
                         "insert into t values\n  (%d, '/* no */');\n",
                         "/* c; */ insert into t values (%d, 'it''s');   \n"};
  for (int k = 1; k <= 4000; k++) {
    char line[96];
    std::snprintf(line, sizeof line, forms[k % 4], k);
    script += line;
  }
  script += "create or replace procedure p is\nbegin\n  insert into t values (-1, 'p;');\nend;\n/\n"
            "begin p; end;\n/\nselect count(*), sum(k), sum(length(s)) from t;\n";
  ASSERT_GT(script.size(), 150000u);
  zortest::ToolOutput r = oradmin("sql scott", "tiger", script);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string tail = "(0 rows processed)\n(1 row processed)\n"
                           "COUNT(*) | SUM(K) | SUM(LENGTH(S))\n4001 | 8001999 | 17002\n(1 row)\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.err, "");
}

// Users made under each hash scheme and cost log on, beside those made
// before; a wrong password does not.
TEST_F(OradminDatabase, HashSchemeAndCostAreSettingsOfTheUsersMade) {
  struct Case {
    const char *options, *name;
  } cases[] = {
      {"-m sha512", "fast"},
      {"-c 3 -m sha512", "fast3"},
      {"-m yescrypt -c 2", "slow2"},
      {"-c 1", "cheap"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(oradmin(std::string(c.options) + " adduser " + c.name, "its-pw").status, 0)
        << c.options;
    zortest::ToolOutput r = oradmin(std::string("sql ") + c.name, "its-pw", "select 1 from dual;");
    EXPECT_EQ(r.status, 0) << c.options << r.err;
    r = oradmin(std::string("sql ") + c.name, "its-pw2", "select 1 from dual;");
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_NE(r.err.find("ORA-01017"), std::string::npos) << r.err;
  }
  for (const char *who : {"scott tiger", "system manager"}) {
    std::string w = who;
    size_t sp = w.find(' ');
    EXPECT_EQ(oradmin("sql " + w.substr(0, sp), w.substr(sp + 1), "select 1 from dual;").status, 0)
        << who;
  }
  // A database made under the cheaper scheme: SYSTEM logs on.
  zortest::TempDir other;
  std::string at = "env -u ORADMIN_PASSWORD ORADMIN_PASSWORD=manager " ORADMIN " -H " +
                   other.path() + " -s fast -m sha512 ";
  ASSERT_EQ(zortest::RunToolApart(at + "create").status, 0);
  EXPECT_EQ(zortest::RunToolApart(at + "sql system", "select 1 from dual;").status, 0);
}

// A mistake says its reason first, then one line of help; asking for help
// is no mistake.
TEST_F(OradminDatabase, MistakesSayTheirReason) {
  struct Case {
    std::string args;
    int status;
    std::string err; // standard error's first line
  } cases[] = {
      {"frob", 2, "oradmin: unknown command frob"},
      {"", 2, "oradmin: no command given"},
      {"-x create", 2, "oradmin: unknown option -x"},
      {"-c 12 create", 2, "oradmin: the hash cost (-c) is a whole number from 1 to 11"},
      {"-c '' adduser scott", 2, "oradmin: the hash cost (-c) is a whole number from 1 to 11"},
      {"-m md5 adduser ann", 2, "oradmin: the hash scheme (-m) is yescrypt or sha512"},
      {"-m Yescrypt adduser ann", 2, "oradmin: the hash scheme (-m) is yescrypt or sha512"},
      {"-c 2 -m '' adduser ann", 2, "oradmin: the hash scheme (-m) is yescrypt or sha512"},
      {"-m", 2, "oradmin: option -m needs a value"},
      {"adduser", 2, "oradmin: wrong arguments for adduser"},
      {"-s other sql scott 'select 1 from dual'", 1,
       "oradmin: no database other under " + dir_.path()},
      {"create", 1, "oradmin: cannot create database demo: database demo exists"},
      {"adduser scott", 1, "oradmin: cannot add user scott: user SCOTT exists"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = oradmin(c.args, "pw");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.args;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
  for (const char *help : {"-h", "--help"}) {
    zortest::ToolOutput r = oradmin(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: oradmin", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  struct Unset {
    const char *env, *err;
  } unset[] = {
      {"env -u ORACLE_HOME ORACLE_SID=demo",
       "oradmin: ORACLE_HOME is not set\nSet $ORACLE_HOME or give the directory with -H.\n"},
      {"env -u ORACLE_SID ORACLE_HOME=/tmp",
       "oradmin: ORACLE_SID is not set\nSet $ORACLE_SID or give it with -s.\n"},
  };
  for (const Unset &u : unset) {
    zortest::ToolOutput r = zortest::RunToolApart(std::string(u.env) + " " ORADMIN " sql scott");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, u.err);
  }
}

// A password given with -p is refused, and leaves the process list at once:
// the tool wipes its argument before it says why.
TEST(Oradmin, APasswordArgumentIsRefused) {
  alarm(100);
  zortest::TempDir dir;
  ASSERT_EQ(oradmin("ORADMIN_PASSWORD=manager", "-H " + dir.path() + " -s none create").status, 0);
  zortest::ToolOutput r = zortest::RunToolApart("env -u ORADMIN_PASSWORD " ORADMIN " -H " +
                                                dir.path() + " -s none -p Se3cretArg sql scott");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "oradmin: a password on the command line is refused: the process list shows it\n"
                   "Put it in $ORADMIN_PASSWORD or in a file given by -w.\n");
  alarm(0);
}

} // namespace
