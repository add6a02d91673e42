// The administrator's tool: create a database, add a user, run statements.
#include <gtest/gtest.h>

#include "../common/tool_run.h"
#include "harness.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
    const char *output; // a text the output must hold
  } steps[] = {
      {"", at + "create", 2, "no password"},
      {"ORADMIN_PASSWORD=manager", at + "create", 0, "Database demo created."},
      {"ORADMIN_PASSWORD=manager", at + "create", 1, "exists"},
      {"", "-H " + home + " -s ../x -p pw create", 1, "invalid SID"},
      {"", at + "-p tiger adduser scott", 0, "User SCOTT created."},
      {"", at + "-p tiger adduser scott", 1, "cannot add user"},
      {"ORADMIN_PASSWORD=tiger",
       at + "sql scott 'create table t(a number(5), b varchar2(5))'"
            " \"insert into t values(1, 'one')\" 'select a, b from t'",
       0, "A\tB\n1\tone\n1 row(s) selected."},
      {"ORADMIN_PASSWORD=wrong", at + "sql scott 'select 1 from dual'", 1, "ORA-01017"},
      {"", at + "-p manager sql system 'select count(*) from nosuch'", 1, "ORA-00942"},
      {"", at + "-p tiger sql scott -f " + home + "/script.sql", 0, "2\ttwo"},
      // Users made by SQL log on; a failed statement is shown without its password.
      {"", at + "-p manager sql system 'create user ann identified by secret9'", 0,
       "0 row(s) processed."},
      {"", at + "-p secret9 sql ann 'select user from dual'", 0, "ANN"},
      {"", at + "-p manager sql system 'create user ann identified by secret9'", 1, "ORA-01920"},
  };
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

} // namespace
