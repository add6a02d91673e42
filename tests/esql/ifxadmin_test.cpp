// The administrator's tool: engine settings, databases, statements.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/tool_run.h"

namespace {

using Result = zortest::ToolResult;

// Runs the tool with args (a shell word list) under INFORMIXDIR=home.
Result ifxadmin(const std::string &home, const std::string &args) {
  return zortest::RunTool("INFORMIXDIR='" + home + "' " IFXADMIN " " + args);
}

class Ifxadmin : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(100);
    char t[] = "/tmp/ifxadminXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    home_ = t;
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    alarm(0);
  }
  std::string home_;
};

TEST_F(Ifxadmin, InitCreateListAndRunStatements) {
  EXPECT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  EXPECT_NE(ifxadmin(home_, "init XX 7.31").status, 0);
  EXPECT_NE(ifxadmin(home_, "init SE 123456789").status, 0);
  EXPECT_EQ(ifxadmin(home_, "create sales --log").status, 0);
  EXPECT_EQ(ifxadmin(home_, "create plain").status, 0);
  EXPECT_NE(ifxadmin(home_, "create sales").status, 0);
  EXPECT_NE(ifxadmin(home_, "create ../out").status, 0);
  EXPECT_FALSE(std::filesystem::exists(home_ + "/out"));
  Result list = ifxadmin(home_, "list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "plain\nsales\n");

  Result r = ifxadmin(home_, "sql sales \"create table t (a integer, b char(5))\" "
                             "\"insert into t values (1, 'x')\" \"select a, b from t\"");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "(0 rows processed)\n(1 row processed)\na | b\n1 | x\n(1 row)\n");

  // A script stops at its first failure.
  // A ';' in a comment ends nothing.
  std::ofstream(home_ + "/s.sql") << "-- rows; the second fails\n"
                                     "insert into t values (2, 'y; z');\n"
                                     "insert into nosuch values (3);\n"
                                     "insert into t values (4, 'w');\n";
  r = ifxadmin(home_, "sql sales -f " + home_ + "/s.sql");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-206"), std::string::npos) << r.out;
  r = ifxadmin(home_, "sql sales \"select b from t order by b\"");
  EXPECT_EQ(r.out, "b\nx\ny; z\n(2 rows)\n");

  r = ifxadmin(home_, "sql ../sales \"select 1\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-329"), std::string::npos) << r.out;
  EXPECT_NE(ifxadmin(home_, "frobnicate").status, 0);
}

// The data directory is initialised before anything else, and its engine
// is changed under its databases only when asked explicitly.
TEST_F(Ifxadmin, InitOnceThenChangeOnlyWithForce) {
  std::string notInit = "ifxadmin: " + home_ +
                        " is not initialised\n"
                        "Run 'ifxadmin init OL|SE VERSION' first.\n";
  std::string refused = "ifxadmin: " + home_ +
                        " is initialised as OL 7.31 already\n"
                        "Its databases were made for OL 7.31; to change it to SE 7.31 all the "
                        "same, add --force.\n";
  auto set = [&](const char *engine) {
    return "Engine " + std::string(engine) + " set for " + home_ + ".\n";
  };
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  } cases[] = {
      {"create sales", 1, "", notInit},
      {"list", 1, "", notInit},
      {"sql sales 'select 1 from systables'", 1, "", notInit},
      {"init XX 7.31", 2, "", "ifxadmin: unknown engine kind XX (OL or SE)\n"},
      {"init OL 7.31", 0, set("OL 7.31"), ""},
      {"create sales", 0, "Database sales created.\n", ""},
      {"create sales", 1, "", "ifxadmin: database sales exists\n"},
      {"create bad-name", 1, "",
       "ifxadmin: not a valid database name: bad-name (a name holds 1 to 18 letters, digits and "
       "_)\n"},
      {"create logged --log", 0, "Database logged created (WITH LOG).\n", ""},
      {"init OL 7.31", 0, set("OL 7.31"), ""}, // the same settings again
      {"init SE 7.31", 1, "", refused},
      {"list", 0, "logged\nsales\n", ""},
      {"init SE 7.31 --force", 0,
       "Engine of " + home_ +
           " changed from OL 7.31 to SE 7.31.\n"
           "Its databases, made for OL 7.31, are kept as they are: logged sales\n",
       ""},
      {"init SE 7.31", 0, set("SE 7.31"), ""},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r =
        zortest::RunToolApart("INFORMIXDIR='" + home_ + "' " IFXADMIN " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// init makes the data directory and its dbs/ where they are missing.
TEST_F(Ifxadmin, InitMakesTheDataDirectory) {
  std::string fresh = home_ + "/new/ifx";
  ASSERT_EQ(mkdir((home_ + "/new").c_str(), 0755), 0);
  zortest::ToolOutput r =
      zortest::RunToolApart("INFORMIXDIR='" + fresh + "' " IFXADMIN " init SE 7.2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(fresh + "/dbs"));
  r = zortest::RunToolApart("INFORMIXDIR='" + fresh + "' " IFXADMIN " create x");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A mistake says its reason first, then one line of help; asking for help
// is no mistake.
TEST_F(Ifxadmin, MistakesSayTheirReason) {
  ASSERT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  struct Case {
    std::string args;
    int status;
    std::string err; // standard error's first line
  } cases[] = {
      {"frob", 2, "ifxadmin: unknown command frob"},
      {"", 2, "ifxadmin: no command given"},
      {"init", 2, "ifxadmin: wrong arguments for init"},
      {"create x --frob", 2, "ifxadmin: wrong arguments for create"},
      {"sql nosuch 'select 1 from systables'", 1,
       "ifxadmin: nosuch: -329: Database (nosuch) not found or no system permission."},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r =
        zortest::RunToolApart("INFORMIXDIR='" + home_ + "' " IFXADMIN " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.args;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
  for (const char *help : {"-h", "--help"}) {
    zortest::ToolOutput r = zortest::RunToolApart(IFXADMIN " " + std::string(help));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: ifxadmin", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  zortest::ToolOutput r = zortest::RunToolApart("env -u INFORMIXDIR " IFXADMIN " list");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "ifxadmin: INFORMIXDIR is not set\nSet $INFORMIXDIR or give the directory with -H.\n");
}

// Without statements or a file, sql runs those of standard input; with none
// at all it fails, having run nothing.
TEST_F(Ifxadmin, SqlReadsStandardInput) {
  ASSERT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  ASSERT_EQ(ifxadmin(home_, "create sales").status, 0);
  struct Case {
    const char *args, *input;
    int status;
    const char *out, *err;
  } cases[] = {
      {"sql sales", "create table t (a integer);\ninsert into t values (7);\nselect a from t;\n", 0,
       "(0 rows processed)\n(1 row processed)\na\n7\n(1 row)\n", ""},
      {"sql sales", "", 1, "", "ifxadmin: no statement to run\n"},
      {"sql sales", " ;\n", 1, "", "ifxadmin: no statement to run\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r =
        zortest::RunToolApart("INFORMIXDIR='" + home_ + "' " IFXADMIN " " + c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args << " < " << c.input;
    EXPECT_EQ(r.out, c.out) << c.args << " < " << c.input;
    EXPECT_EQ(r.err, c.err) << c.args << " < " << c.input;
  }
}

// A script's statements end at ';' outside a procedure's body: a CREATE
// PROCEDURE keeps its ';'s and ends at its END PROCEDURE (with what
// follows it up to the next ';'), from a file as from standard input.
TEST_F(Ifxadmin, ScriptsKeepProceduresWhole) {
  ASSERT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  ASSERT_EQ(ifxadmin(home_, "create sales").status, 0);
  const char *const script =
      "create table log (n integer);\n"
      "create procedure plus(n integer)\n  returning integer;\n"
      "  insert into log values (n);\n  return n + 1;\nend procedure;\n"
      "CREATE DBA PROCEDURE note(n integer);\n  insert into log values (n * 10);\n"
      "END PROCEDURE DOCUMENT 'notes; n' WITH LISTING IN '/dev/null';\n"
      "create procedure quiet() insert into log values (0); end procedure\n"
      "-- a comment; with a semicolon\n"
      "execute procedure note(3);\n"
      "select plus(4) from log where n = 30;\n"
      "select procname from informix.sysprocedures order by 1;\n";
  const char *const out = "(0 rows processed)\n(0 rows processed)\n(0 rows processed)\n"
                          "(0 rows processed)\n(0 rows processed)\n"
                          "(expression)\n5\n(1 row)\nprocname\nnote\nplus\nquiet\n(3 rows)\n";
  std::ofstream(home_ + "/p.sql") << script;
  Result f = ifxadmin(home_, "sql sales -f " + home_ + "/p.sql");
  EXPECT_EQ(f.status, 0) << f.out;
  EXPECT_EQ(f.out, out);
  ASSERT_EQ(ifxadmin(home_, "sql sales \"drop procedure plus\" \"drop procedure note\" "
                            "\"drop procedure quiet\" \"drop table log\"")
                .status,
            0);
  zortest::ToolOutput i =
      zortest::RunToolApart("INFORMIXDIR='" + home_ + "' " IFXADMIN " sql sales", script);
  EXPECT_EQ(i.status, 0) << i.out << i.err;
  EXPECT_EQ(i.out, out);
}

// A script's INSERTs are committed in batches, yet the script keeps what
// one by one gives: the statements before the first failure are kept and
// counted, none after it runs, and a transaction of the script's own is
// left to it.
TEST_F(Ifxadmin, ScriptOfInsertsKeepsWhatRanBeforeItsFailure) {
  ASSERT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  ASSERT_EQ(ifxadmin(home_, "create sales --log").status, 0);
  ASSERT_EQ(ifxadmin(home_, "sql sales \"create table t (a integer primary key, b decimal(5,2))\"")
                .status,
            0);
  struct Case {
    int rows, failAt;   // a duplicate key at row failAt (0: none)
    const char *around; // BEGIN WORK / COMMIT WORK around the INSERTs, or ""
    int kept;
  } cases[] = {
      {1500, 0, "", 1500},     {2100, 1203, "", 1202}, {3, 2, "", 1},
      {1200, 0, "work", 1200}, {1200, 700, "work", 0},
  };
  int table = 0;
  for (const Case &c : cases) {
    std::string name = "t" + std::to_string(++table);
    ASSERT_EQ(ifxadmin(home_, "sql sales \"create table " + name +
                                  " (a integer primary key, b decimal(5,2))\"")
                  .status,
              0);
    std::ofstream script(home_ + "/s.sql");
    if (*c.around) script << "begin work;\n";
    for (int k = 1; k <= c.rows; k++)
      script << "insert into " << name << " values (" << (k == c.failAt ? 1 : k) << ", " << k % 1000
             << ".5);\n";
    if (*c.around) script << "commit work;\n";
    script.close();
    Result r = ifxadmin(home_, "sql sales -f " + home_ + "/s.sql");
    std::string what = name + ": " + std::to_string(c.rows) + " rows";
    EXPECT_EQ(r.status, c.failAt ? 1 : 0) << what;
    size_t counted = 0;
    for (size_t at = r.out.find("(1 row processed)"); at != std::string::npos;
         at = r.out.find("(1 row processed)", at + 1))
      counted++;
    EXPECT_EQ(counted, static_cast<size_t>(c.failAt ? c.failAt - 1 : c.rows)) << what;
    if (c.failAt) {
      EXPECT_NE(r.out.find(": -268: "), std::string::npos) << what;
    }
    Result n = ifxadmin(home_, "sql sales \"select count(*), sum(a) from " + name + "\"");
    long sum = static_cast<long>(c.kept) * (c.kept + 1) / 2;
    EXPECT_EQ(n.out, "(count(*)) | (sum)\n" + std::to_string(c.kept) + " | " +
                         (c.kept ? std::to_string(sum) : "") + "\n(1 row)\n")
        << what;
  }
}

} // namespace

// A long script splits as a short one: ';'s inside quotes and comments
// end nothing wherever they stand in it, pieces of blanks and comments are
// no statements, and a comment longer than the reader's window is read
// whole.
TEST_F(Ifxadmin, LongScriptsSplitAtTheirSemicolonsOnly) {
  ASSERT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  ASSERT_EQ(ifxadmin(home_, "create sales --log").status, 0);
  ASSERT_EQ(ifxadmin(home_, "sql sales \"create table t (a integer, b varchar(40))\"").status, 0);
  std::ofstream script(home_ + "/s.sql");
  const int rows = 4000;
  for (int k = 1; k <= rows; k++) {
    script << "insert into t values (" << k << ", 'a;b''c" << std::string(k % 17, ';') << "')";
    if (k % 3 == 0) script << " -- x; y\n";
    if (k % 5 == 0) script << " /* ; */ ";
    if (k % 7 == 0) script << ";; \n-- only a comment;\n";
    if (k % 11 == 0) script << " /* " << std::string(70000 + k, ';') << " */";
    script << ";\n";
  }
  script.close();
  Result r = ifxadmin(home_, "sql sales -f " + home_ + "/s.sql");
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
  Result n = ifxadmin(home_, "sql sales \"select count(*), sum(a), sum(length(b)) from t\"");
  long chars = 0;
  for (int k = 1; k <= rows; k++) chars += 5 + k % 17;
  EXPECT_EQ(n.out, "(count(*)) | (sum) | (sum)\n" + std::to_string(rows) + " | " +
                       std::to_string(static_cast<long>(rows) * (rows + 1) / 2) + " | " +
                       std::to_string(chars) + "\n(1 row)\n");
}
