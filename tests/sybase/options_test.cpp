// The Sybase agent's options module: its banner and usage text, its user
// lists in lower case, -D definitions that only reach the environment, and
// the options it does not have.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../common/options_test.h"
#include "basectrl.h"
#include "cslayer.h"
#include "harness.h"
#include "mainserv.h"
#include "sybopts.h"

namespace {

// Adds a per-test temporary directory that holds the config files named in the options.
class SybaseOptions : public zortest::OptionsTest {
protected:
  zortest::TempDir tmp_;
};

TEST_F(SybaseOptions, BannerAndUsage) {
  ShowOptions("zorodbc-sybase");
  const std::string text = Printed();
  EXPECT_EQ(text.rfind("Sybase Server for Halvern ODBC Interface. Built by the zorodbc project.\n"
                       "zorodbc-sybase version 2.00\n"
                       "Usage:\tzorodbc-sybase [options]\n",
                       0),
            0u);
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  // The text has three banner and usage lines plus thirteen option lines, and -l[owercase] is not
  // among them.
  EXPECT_EQ(lines, 3u + 13u);
  EXPECT_EQ(text.find("-l[owercase]"), std::string::npos);
  EXPECT_NE(text.find("\t-x=us1,us2\tList denied users\n"), std::string::npos);
  // -inter: the banner, then the test, which needs a terminal: standard
  // input is none here.
  int saved = dup(0);
  // With standard input on /dev/null, the -inter test has no terminal, so only the banner is
  // expected. File descriptor 0 is restored from the duplicate before both descriptors are closed.
  int none = open("/dev/null", O_RDONLY);
  ASSERT_GE(none, 0);
  dup2(none, 0);
  TestServer("zorodbc-sybase");
  dup2(saved, 0);
  close(saved);
  close(none);
  EXPECT_EQ(Printed(), "Sybase Server for Halvern ODBC Interface. Built by the zorodbc project.\n"
                       "zorodbc-sybase version 2.00\n");
  EXPECT_EQ(DisconnectServer(5), 5);
}

TEST_F(SybaseOptions, OptionsAndTheirEffects) {
  const std::string good = tmp_.File("good.cfg");
  std::ofstream(good) << "[ALLOWED]\n*,SCOTT,*\n";
  struct Case {
    std::string option;
    int result;
    const char *printed;
    int warning;
  } cases[] = {
      {"-config=" + good, 1, "", 0},
      {"-c=" + tmp_.File("none"), 1, "Warning : config file not found\n", -2},
      {"-lowercase", 0, "", 0},
      {"-l", 0, "", 0},
      {"-u=SCOTT", 1, "", 0},
      {"-x=Joe,\"Ann\"", 1, "", 0},
      {"-db=\"Sybase 11\"", 1, "", 0},
      {"-d=x", 0, "", 0},
      {"-v=11.0.3", 1, "", 0},
      {"-D", 1, "Warning : A define is empty\n", 0},
      {"-DZOR_SYB_OPTION=on", 1, "", 0},
      {"-unknown", 0, "", 0},
  };
  // Warning is reset for each case, but the allowed and denied lists fill up across the cases and
  // are checked after the loop.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    Warning = 0;
    EXPECT_EQ(Option(c.option), c.result);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(Warning, c.warning);
  }
  // User names in lower case, in the file and in the lists alike.
  ASSERT_EQ(allowedtrio.size(), 2u);
  // The two entries come from the config file line and from -u=SCOTT, and both are lower-cased.
  EXPECT_EQ(allowedtrio[0].user, "scott");
  EXPECT_EQ(allowedtrio[1].database, "*");
  EXPECT_EQ(allowedtrio[1].user, "scott");
  ASSERT_EQ(deniedtrio.size(), 2u);
  EXPECT_EQ(deniedtrio[0].user, "joe");
  // An unquoted name is lower-cased, while the quoted "Ann" keeps its quotes and its case.
  EXPECT_EQ(deniedtrio[1].user, "\"Ann\"");
  // The quotes around the -db value are dropped.
  EXPECT_STREQ(DbmsName, "Sybase 11");
  EXPECT_STREQ(DbmsVersion, "11.0.3");
  EXPECT_STREQ(getenv("ZOR_SYB_OPTION"), "on");
}

TEST_F(SybaseOptions, DefineOfUserOnlySetsTheEnvironment) {
  // Records the uid, HOME and the working directory, to show that -DUSER changes only the
  // environment variable.
  const uid_t uid = getuid();
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(Option("-DUSER=sybase"), 1);
  EXPECT_STREQ(getenv("USER"), "sybase");
  EXPECT_EQ(getuid(), uid);
  EXPECT_EQ(getenv("HOME") ? getenv("HOME") : "", home);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, cwd);
}

} // namespace
