// The administrator's tool: create a database, add a user, run statements.
#include <gtest/gtest.h>

#include "../common/tool_run.h"
#include "harness.h"

#include <filesystem>
#include <fstream>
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
      // The dictionary's own names are refused; an existing user is named.
      {"", at + "-p pw adduser SYS", 1, "SYS is a reserved name"},
      {"", at + "-p pw adduser public", 1, "PUBLIC is a reserved name"},
      {"", at + "-p pw adduser system", 1, "SYSTEM is a reserved name"},
      {"", at + "-p pw adduser ann", 1, "user ANN exists"},
      // The password from a file.
      {"", at + "-w " + home + "/tigerpw sql scott 'select user from dual'", 0, "SCOTT"},
      {"", at + "-w " + home + "/nosuch sql scott 'select 1 from dual'", 2, "password file"},
  };
  std::ofstream(home + "/tigerpw") << "tiger\n";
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

// A password given with -p leaves the process list at once: the tool wipes
// its argument before it does anything else (here it waits for a script on
// standard input).
TEST(Oradmin, APasswordArgumentIsWiped) {
  alarm(100);
  zortest::TempDir dir;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    execl(ORADMIN, "oradmin", "-H", dir.path().c_str(), "-s", "none", "-p", "Se3cretArg", "sql",
          "scott", "-f", "/dev/stdin", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(in[0]);
  std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  bool wiped = false;
  for (int waited = 0; waited < 5000 && !wiped; waited += 10) {
    std::ifstream f(path);
    std::string cmdline((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    wiped =
        cmdline.find("-p") != std::string::npos && cmdline.find("Se3cretArg") == std::string::npos;
    if (!wiped) usleep(10000);
  }
  EXPECT_TRUE(wiped);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  alarm(0);
}

} // namespace
