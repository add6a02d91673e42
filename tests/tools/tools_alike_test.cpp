// oradmin, sybadmin and ifxadmin in one shape where the DBMSs' own tools do
// not differ: the home given by -H, -m and -c where passwords are hashed, an
// sql command that runs what its arguments give, a statement without rows
// shown as the count of rows it changed, a hint that repeats the -H given,
// and a folder or file the account may not write named with the system's
// reason, by the tools and by the layers' connect.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../common/tool_run.h"
#include "harness.h"

namespace {

using zortest::RunTool;

// Runs a shell command line with the tools' password variables set to pw.
zortest::ToolResult Tool(const std::string &command, const std::string &pw = "a-password") {
  return RunTool("ORADMIN_PASSWORD=" + pw + " SYBADMIN_PASSWORD=" + pw +
                 "; export ORADMIN_PASSWORD SYBADMIN_PASSWORD; " + command);
}

bool Holds(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(ToolsAlike, UsageShowsTheSameOptionsAndCommands) {
  struct Case {
    const char *tool;
    bool hashes; // makes logins, so -m and -c
  } cases[] = {{ORADMIN, true}, {SYBADMIN, true}, {IFXADMIN, false}};
  for (const Case &c : cases) {
    zortest::ToolResult r = RunTool(std::string(c.tool) + " --help");
    EXPECT_EQ(r.status, 0) << c.tool;
    EXPECT_TRUE(Holds(r.out, "[-H ")) << r.out;
    EXPECT_TRUE(Holds(r.out, " sql ")) << r.out;
    EXPECT_EQ(Holds(r.out, "[-m scheme] [-c cost]"), c.hashes) << r.out;
    EXPECT_EQ(Holds(r.out, "no minimum length"), c.hashes) << r.out;
  }
}

TEST(ToolsAlike, SqlRunsItsArgumentsAndShowsWhatEachDid) {
  zortest::TempDir dir;
  const std::string ora = std::string(ORADMIN) + " -H " + dir.File("ora") + " -s demo ";
  const std::string syb = std::string(SYBADMIN) + " -H " + dir.File("syb") + " -S DEMO ";
  const std::string ifx = std::string(IFXADMIN) + " -H " + dir.File("ifx") + " ";
  ASSERT_EQ(Tool(ora + "create").status, 0);
  ASSERT_EQ(Tool(syb + "create").status, 0);
  ASSERT_EQ(mkdir(dir.File("ifx").c_str(), 0700), 0);
  ASSERT_EQ(Tool(ifx + "init OL 7.31").status, 0);
  ASSERT_EQ(Tool(ifx + "create demo").status, 0);
  struct Case {
    std::string command, out;
  } cases[] = {
      {ora + "sql system 'create procedure p1 as begin null; end;' 'select 1 a from dual'",
       "(0 rows processed)\nA\n1\n(1 row)\n"},
      {syb + "sql sa 'create procedure p1 as select 1' 'select 1 a'",
       "(0 rows processed)\na\n1\n(1 row)\n"},
      {ifx + "sql demo 'create procedure p1() returning int; return 1; end procedure'"
             " 'execute procedure p1()'",
       "(0 rows processed)\nreturn_1\n1\n(1 row)\n"},
      // The old name of sybadmin's sql, with a script on standard input.
      {"echo 'select 2 b' | " + syb + "run sa", "b\n2\n(1 row)\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolResult r = Tool(c.command);
    EXPECT_EQ(r.status, 0) << c.command << "\n" << r.out;
    EXPECT_EQ(r.out, c.out) << c.command;
  }
}

TEST(ToolsAlike, TheHintForAMissingDatabaseKeepsTheHomeGiven) {
  zortest::TempDir dir;
  const std::string home = dir.path();
  struct Case {
    std::string command, hint;
  } cases[] = {
      {std::string(ORADMIN) + " -H " + home + " -s nope sql system 'select 1 from dual'",
       "Make it with 'oradmin -H " + home + " -s nope create'."},
      {std::string(SYBADMIN) + " -H " + home + " -S NOPE sql sa 'select 1'",
       "Make it with 'sybadmin -H " + home + " -S NOPE create'."},
  };
  for (const Case &c : cases) {
    zortest::ToolResult r = Tool(c.command);
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_TRUE(Holds(r.out, c.hint)) << r.out;
  }
}

// What root made is used by an account that may not write it: nobody, when
// the test runs as root; else the test's own account, once the folders
// have lost their write right.
TEST(ToolsAlike, AFolderTheAccountMayNotWriteIsNamedWithTheReason) {
  const bool root = geteuid() == 0;
  if (root && RunTool("runuser -u nobody -- true").status != 0)
    GTEST_SKIP() << "runuser cannot run as nobody here";
  const std::string other = root ? "runuser -u nobody -- " : "";
  zortest::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  auto folder = [&](const std::string &name) {
    const std::string path = dir.File(name);
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    return path;
  };
  const std::string empty = folder("empty"), ora = folder("ora"), syb = folder("syb");
  ASSERT_EQ(Tool(std::string(ORADMIN) + " -H " + ora + " -s demo create").status, 0);
  ASSERT_EQ(Tool(std::string(SYBADMIN) + " -H " + syb + " -S DEMO create").status, 0);
  const std::string oraDb = ora + "/dbs/demo", sybServer = syb + "/data/DEMO";
  if (!root) {
    for (const std::string &path : {empty, oraDb, sybServer})
      ASSERT_EQ(chmod(path.c_str(), 0555), 0) << path;
  }
  // As root the database folders are root's alone: their own folder is
  // the first one in the way.
  const std::string sybInTheWay = root ? syb + "/data" : sybServer;
  struct Case {
    std::string command, said;
  } cases[] = {
      {std::string(ORADMIN) + " -H " + empty + " -s demo create",
       "oradmin: cannot create database demo: cannot create " + empty + "/dbs: Permission denied"},
      {std::string(SYBADMIN) + " -H " + empty + " -S DEMO create",
       "sybadmin: create: cannot create " + empty + "/data: Permission denied"},
      {std::string(ORADMIN) + " -H " + ora + " -s demo adduser scott",
       "oradmin: cannot add user scott: " + oraDb + ": Permission denied"},
      {std::string(SYBADMIN) + " -H " + syb + " -S DEMO createdb pubs",
       "sybadmin: createdb: " + sybInTheWay + ": Permission denied"},
      // The layers' connect names it too, never a busy database later.
      {std::string(ORADMIN) + " -H " + ora + " -s demo sql system 'select 1 from dual'",
       "oradmin: ORA-27041: unable to open file\n" + oraDb + ": Permission denied\n"},
      {std::string(SYBADMIN) + " -H " + syb + " -S DEMO sql sa 'select 1'",
       "ct_connect(): the server's files cannot be used: " + sybInTheWay + ": Permission denied\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolResult r = Tool(other + c.command);
    EXPECT_NE(r.status, 0) << c.command;
    EXPECT_TRUE(Holds(r.out, c.said)) << c.command << "\n" << r.out;
  }
}

} // namespace
