// The Oracle agent's options: each option's result, printed text and
// effect; the banner and usage text; -DUSER= with a real account.
#include "oraopts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../common/options_test.h"
#include "basectrl.h"
#include "cslayer.h"
#include "harness.h"
#include "mainserv.h"

namespace {

// Each test starts with NoLower at 1, so a case that clears it shows up; the directory check
// ensures the option files go into the test's own directory and not into /tmp itself.
class Options : public zortest::OptionsTest {
protected:
  void SetUp() override {
    OptionsTest::SetUp();
    NoLower = 1;
    ASSERT_NE(dir_, "/tmp");
  }

  // tmp_ is declared before dir_ so that it is built first; dir_'s initializer reads tmp_.path().
  zortest::TempDir tmp_;
  std::string dir_ = tmp_.path();
};

// Option gives 1 for a known option and 0 for anything else. A name may be shortened ("-confi",
// "-co") but not lengthened ("-configx"), and "-c" without "=" is refused. A failing config file
// still counts as known; Warning tells why: -1 no name, -2 no file, -3 no section.
TEST_F(Options, ResultsAndWarnings) {
  std::string good = dir_ + "/good.cfg", bad = dir_ + "/bad.cfg";
  std::ofstream(good) << "[ALLOWED]\n*,scott,*\n";
  // Without the brackets the line is no section header, so the file has no ALLOWED section.
  std::ofstream(bad) << "ALLOWED\n";
  struct Case {
    std::string option;
    int result;
    const char *printed;
    int warning;
  } cases[] = {
      {"-c=" + good, 1, "", 0},
      {"-config=", 1, "Warning : config file name missing\n", -1},
      {"-co=" + dir_ + "/none", 1, "Warning : config file not found\n", -2},
      {"-config=" + bad, 1, "Warning : section not found\n", -3},
      {"-confi=" + good, 1, "", 0},
      {"-configx=" + good, 0, "", 0},
      {"-c", 0, "", 0},
      {"-d=x", 0, "", 0},
      {"-ux=scott", 0, "", 0},
      {"-lowercasex", 0, "", 0},
      {"-lo=1", 0, "", 0},
      {"-all", 0, "", 0},
      {"-x", 0, "", 0},
      {"-versions=1", 0, "", 0},
      {"-dbmsx=1", 0, "", 0},
      {"-D", 1, "Warning : A define is empty\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    // Reset on each case, so a case with warning 0 shows that the option itself set nothing.
    Warning = 0;
    EXPECT_EQ(Option(c.option), c.result);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(Warning, c.warning);
  }
  ASSERT_EQ(allowedtrio.size(), 2u); // the good file, read twice
  // The user read from the file is stored in upper case: "scott" becomes "SCOTT".
  EXPECT_EQ(allowedtrio[0].user, "SCOTT");
}

// -l clears NoLower. A value loses its quotes only when it both starts and ends with one:
// "\"Oracle 7\"" gives Oracle 7, Oracle7\" keeps its trailing quote, and a lone quote gives an
// empty name.
TEST_F(Options, Settings) {
  struct Case {
    const char *option;
    int noLower;
    const char *dbms, *version;
  } cases[] = {
      {"-l", 0, "", ""},
      {"-lowercase", 0, "", ""},
      {"-db=Oracle7", 1, "Oracle7", ""},
      {"-dbms=\"Oracle 7\"", 1, "Oracle 7", ""},
      {"-dbm=Oracle7\"", 1, "Oracle7\"", ""},
      {"-dbms=\"", 1, "", ""},
      {"-v=7.3", 1, "", "7.3"},
      {"-version=\"7.3.4\"", 1, "", "7.3.4"},
      {"-ve=", 1, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    // Each case starts from the same state, so the expected values belong to that option alone.
    NoLower = 1;
    DbmsName[0] = DbmsVersion[0] = '\0';
    EXPECT_EQ(Option(c.option), 1);
    EXPECT_EQ(NoLower, c.noLower);
    EXPECT_STREQ(DbmsName, c.dbms);
    EXPECT_STREQ(DbmsVersion, c.version);
  }
  EXPECT_EQ(Printed(), "");
}

// Texts are cut to ORA_OPTION_TEXT - 1 characters, with or without quotes; the 300 n's in quotes
// lose the quotes first and are then cut.
TEST_F(Options, LongTextsAreCut) {
  std::string longName(300, 'n');
  EXPECT_EQ(Option("-dbms=\"" + longName + "\""), 1);
  EXPECT_EQ(std::string(DbmsName), longName.substr(0, ORA_OPTION_TEXT - 1));
  EXPECT_EQ(Option("-version=" + longName), 1);
  EXPECT_EQ(strlen(DbmsVersion), size_t(ORA_OPTION_TEXT - 1));
}

// Lists add to what earlier options left. Names are upper-cased, an empty item (",alice") is
// skipped, and each name becomes a trio with "*" for database and product.
TEST_F(Options, UserLists) {
  EXPECT_EQ(Option("-u=scott,tiger"), 1);
  EXPECT_EQ(Option("-u=,alice"), 1);
  EXPECT_EQ(Option("-x=bob"), 1);
  std::string allowed, denied;
  for (const CtrlTrio &t : allowedtrio)
    allowed += t.database + "|" + t.user + "|" + t.product + ";";
  for (const CtrlTrio &t : deniedtrio) denied += t.database + "|" + t.user + "|" + t.product + ";";
  EXPECT_EQ(allowed, "*|SCOTT|*;*|TIGER|*;*|ALICE|*;");
  EXPECT_EQ(denied, "*|BOB|*;");
}

TEST_F(Options, Defines) {
  // Starts with the variable absent, whatever the test's environment holds.
  unsetenv("ORAOPTS_T");
  EXPECT_EQ(Option("-DORAOPTS_T=/u01"), 1);
  ASSERT_NE(getenv("ORAOPTS_T"), nullptr);
  EXPECT_STREQ(getenv("ORAOPTS_T"), "/u01");
  EXPECT_EQ(Option("-DORAOPTS_T"), 1); // no "=": the variable goes
  EXPECT_EQ(getenv("ORAOPTS_T"), nullptr);
  // For an account that does not exist, USER is still set and nothing is printed.
  EXPECT_EQ(Option("-DUSER=zz_no_such_user"), 1);
  ASSERT_NE(getenv("USER"), nullptr);
  EXPECT_STREQ(getenv("USER"), "zz_no_such_user");
  EXPECT_EQ(Printed(), "");
}

TEST_F(Options, UsageText) {
  ShowOptions("/opt/bin/agent");
  EXPECT_EQ(Printed(), "Oracle Server for Halvern ODBC Interface. Built by the zorodbc project.\n"
                       "/opt/bin/agent version 2.00\n"
                       "Usage:\t/opt/bin/agent [options]\n"
                       "\t-a[ll]\t\tGive information\n"
                       "\t-c[onfig]=file\tGive name of config file\n"
                       "\t-db[ms]=name\tSet database name for server\n"
                       "\t-de[bug]\tTrace debug messages\n"
                       "\t-DName=Value\tSet the environment variable \"Name\" to Value\n"
                       "\t-f[ile]=file\tRead options from option file\n"
                       "\t-i[nter]\tEnter in interactive session for tests\n"
                       "\t-l[owercase]\tObject names include lower case letters\n"
                       "\t-o[utput]=file\tRedirect main trace output to a file\n"
                       "\t-o[utput]2=file\tRedirect other trace output to a file\n"
                       "\t-t[imer]=XX\tSet timer to XX seconds\n"
                       "\t-u=us1,us2\tList allowed users\n"
                       "\t-v[ersion]=XX\tSet database version for server\n"
                       "\t-x=us1,us2\tList denied users\n");
  // DisconnectServer gives back the value it is given, for 0 and for 1.
  EXPECT_EQ(DisconnectServer(0), 0);
  EXPECT_EQ(DisconnectServer(1), 1);
}

// Runs body in a child process with a time limit; the child's exit status.
template <typename Body> int InChild(Body body) {
  // The child can change user, environment and standard input without touching the test process.
  pid_t pid = fork();
  if (pid == 0) {
    // A child that hangs is killed by SIGALRM after 20 seconds instead of blocking the test.
    alarm(20);
    // _exit leaves at once, without running the exit handlers and destructors the child copied
    // from the parent.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its code; a death by signal gives 100 plus the signal number, so the two
  // cannot be mixed up.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(Options, TestServerPrintsTheBannerFirst) {
  // Without a terminal the test itself does nothing.
  int status = InChild([this] {
    // Standard input is replaced by /dev/null, so TestServer finds no terminal and prints only the
    // banner and version line.
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    TestServer("agent");
    return Printed() == "Oracle Server for Halvern ODBC Interface. Built by the zorodbc project.\n"
                        "agent version 2.00\n"
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Options, DefineUserSwitchesToTheAccount) {
  struct passwd *pw = getpwnam("nobody");
  if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and the nobody account";
  // The values are copied before the fork; each child return code names the check that failed.
  uid_t uid = pw->pw_uid;
  std::string home = pw->pw_dir;
  int status = InChild([&] {
    if (Option("-DUSER=nobody") != 1) return 1;
    if (getuid() != uid || geteuid() != uid) return 2;
    if (!getenv("LOGNAME") || strcmp(getenv("LOGNAME"), "nobody") != 0) return 3;
    if (!getenv("HOME") || home != getenv("HOME")) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Options, FailedUserSwitchRefusesTheStart) {
  struct passwd *pw = getpwnam("nobody");
  if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and two accounts";
  // Read before the next look-up overwrites the record.
  uid_t uid = pw->pw_uid;
  gid_t gid = pw->pw_gid;
  if (!getpwnam("daemon")) GTEST_SKIP() << "needs root and two accounts";
  int status = InChild([&] {
    // As an ordinary user, becoming another one must fail.
    if (setgid(gid) != 0 || setuid(uid) != 0) return 9;
    if (Option("-DUSER=daemon") != 0) return 1;
    if (getuid() != uid) return 2;
    // rfind at position 0 tests the prefix; the text after it can vary.
    return Printed().rfind("Error : cannot log as daemon, initgroups failed: ", 0) == 0 ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}

} // namespace
