// sybadmin: a server, a database, a login and a user made, a script run as
// the login; no password built in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string &args, const std::string &password, const std::string &input = "") {
  std::string cmd = "env -u SYBADMIN_PASSWORD -u DSQUERY ";
  if (!password.empty()) cmd += "SYBADMIN_PASSWORD='" + password + "' ";
  cmd += std::string(SYBADMIN) + " " + args + " 2>&1";
  if (!input.empty()) cmd = "printf '" + input + "' | " + cmd; // input: printf escapes, no '%'
  Outcome o{-1, {}};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

TEST(Sybadmin, MakesAServerAndRunsAScriptAsALogin) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sybadmin-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string h = "-H " + dir.string() + " -S DEMO ";
  EXPECT_EQ(run(h + "create", "").status, 2); // no password, none built in
  ASSERT_EQ(run(h + "create", "sa-pw").status, 0);
  EXPECT_NE(run(h + "create", "sa-pw").status, 0); // exists
  ASSERT_EQ(run(h + "createdb sales", "").status, 0);
  EXPECT_NE(run(h + "createdb ../x", "").status, 0);
  ASSERT_EQ(run(h + "addlogin u1 sales", "u1-pw").status, 0);
  ASSERT_EQ(run(h + "adduser sales u1", "").status, 0);
  // Reserved and existing names get the tool's own message; a password
  // may come from a file.
  for (const char *name : {"guest", "DBO", "public"}) {
    Outcome r = run(h + "addlogin " + name, "x-pw");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.out.find("is a reserved name"), std::string::npos) << r.out;
  }
  Outcome again = run(h + "addlogin u1 sales", "u1-pw");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("login u1 exists"), std::string::npos) << again.out;
  std::ofstream(dir / "u2pw") << "u2-pw\n";
  ASSERT_EQ(run(h + "-w " + (dir / "u2pw").string() + " addlogin u2 sales", "").status, 0);
  ASSERT_EQ(run(h + "adduser sales u2", "").status, 0);
  EXPECT_EQ(run(h + "run u2", "u2-pw", "select 1\\ngo\\n").out, "1\n");
  Outcome o = run(h + "run u1", "u1-pw",
                  "create table t(a int, b varchar(10))\\ninsert into t values(1, \\047x\\047)\\n"
                  "go\\nselect a, b from t\\n  GO \\n");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "1\tx\n");
  o = run(h + "run u1", "u1-pw", "select 1\\ngo\\nselec 2\\ngo\\nselect 3\\ngo\\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("1\n"), std::string::npos);
  EXPECT_EQ(o.out.find("3\n"), std::string::npos); // stops at the failing batch
  o = run(h + "run u1", "wrong", "select 1\\ngo\\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.find("wrong"), std::string::npos);
  std::filesystem::remove_all(dir);
}

} // namespace
