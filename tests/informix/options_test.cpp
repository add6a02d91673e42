// The Informix agent's options: each option's result, printed text and
// settings in the module; which arguments the host takes and which reach
// the module, through the real program; the banner and usage text (-all)
// and the banner before the interactive test (-inter) at a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "../common/options_test.h"
#include "basectrl.h"
#include "cslayer.h"
#include "harness.h"
#include "ifxopts.h"
#include "mainserv.h"

namespace {

// The banner the agent prints first for -all and -inter at a terminal; both tests compare it byte
// for byte, so any change to the printed banner must be made here too.
const char Banner[] = "Informix Server for Halvern ODBC Interface. Built by the zorodbc project.\n";

// The usage table that follows the "Usage:" line in the -all output, one tab-separated line per
// option; the whole output is compared as one string, so order, tabs and spacing all matter.
const char Usage[] = "\t-a[ll]\t\tGive information\n"
                     "\t-c[onfig]=file\tGive name of config file\n"
                     "\t-db[ms]=name\tSet database name for server\n"
                     "\t-de[bug]\tTrace debug messages\n"
                     "\t-DName=Value\tSet the environment variable \"Name\" to Value\n"
                     "\t-f[ile]=file\tRead options from option file\n"
                     "\t-h[old]\t\tKeep cursor opened on end transaction\n"
                     "\t-i[nter]\tEnter in interactive session for tests\n"
                     "\t-o[utput]=file\tRedirect main trace output to a file\n"
                     "\t-o[utput]2=file\tRedirect other trace output to a file\n"
                     "\t-rootlogin\tAllow logins of accounts with uid 0\n"
                     "\t-s[electby]\tSupport order by columns not in the select statement\n"
                     "\t-t[imer]=XX\tSet timer to XX seconds\n"
                     "\t-u=us1,us2\tList allowed users\n"
                     "\t-v[ersion]=XX\tSet database version for server\n"
                     "\t-x=us1,us2\tList denied users\n";

// Resets the five flags the options module sets before each test, so every case starts from 0
// whatever an earlier test left behind.
class Options : public zortest::OptionsTest {
protected:
  void SetUp() override {
    OptionsTest::SetUp();
    Hold = OrderBy = ForceSE = ForceOL = RootLogin = 0;
  }

  // Holds the config files a test writes; ConfigFileWarningIsKept puts its access file here.
  zortest::TempDir tmp_;
};

// One row of the option table: the argument, what Option returns (1 accepted, 0 refused), the four
// flags, the text printed, and the database name and version afterwards.
struct OptionCase {
  const char *arg;
  int result;
  int hold, orderBy, forceSE, forceOL;
  const char *printed;
  const char *dbmsName, *dbmsVersion;
};

// The rows show the matching rules: any prefix of the word is accepted (-h, -hol, -hold), but
// anything after the whole word is refused (-holdx, -hold=1). -fo takes SE or OL in either
// all-upper or all-lower case; "Se" or an empty value is accepted but sets neither flag. Quotes
// are stripped only when they enclose the value: "My DB" loses them, abc" keeps its one.
TEST_F(Options, EachOptionsResultAndSettings) {
  const OptionCase cases[] = {
      {"-h", 1, 1, 0, 0, 0, "", "", ""},
      {"-hol", 1, 1, 0, 0, 0, "", "", ""},
      {"-hold", 1, 1, 0, 0, 0, "", "", ""},
      {"-hold=1", 0, 0, 0, 0, 0, "", "", ""},
      {"-holdx", 0, 0, 0, 0, 0, "", "", ""},
      {"-s", 1, 0, 1, 0, 0, "", "", ""},
      {"-selectby", 1, 0, 1, 0, 0, "", "", ""},
      {"-selectbyx", 0, 0, 0, 0, 0, "", "", ""},
      {"-fo=SE", 1, 0, 0, 1, 0, "", "", ""},
      {"-fo=se", 1, 0, 0, 1, 0, "", "", ""},
      {"-force=OL", 1, 0, 0, 0, 1, "", "", ""},
      {"-forc=ol", 1, 0, 0, 0, 1, "", "", ""},
      {"-fo=Se", 1, 0, 0, 0, 0, "", "", ""},
      {"-fo=", 1, 0, 0, 0, 0, "", "", ""},
      {"-forcex=SE", 0, 0, 0, 0, 0, "", "", ""},
      {"-fo", 0, 0, 0, 0, 0, "", "", ""},
      {"-c", 0, 0, 0, 0, 0, "", "", ""},
      {"-c=", 1, 0, 0, 0, 0, "Warning : config file name missing\n", "", ""},
      {"-config=/nonexistent/zor.conf", 1, 0, 0, 0, 0, "Warning : config file not found\n", "", ""},
      {"-u=", 1, 0, 0, 0, 0, "", "", ""},
      {"-uu=a", 0, 0, 0, 0, 0, "", "", ""},
      {"-db=\"My DB\"", 1, 0, 0, 0, 0, "", "My DB", ""},
      {"-dbms=\"", 1, 0, 0, 0, 0, "", "", ""},
      {"-db=abc\"", 1, 0, 0, 0, 0, "", "abc\"", ""},
      {"-d=x", 0, 0, 0, 0, 0, "", "", ""},
      {"-v=5.0", 1, 0, 0, 0, 0, "", "", "5.0"},
      {"-version=\"7.31\"", 1, 0, 0, 0, 0, "", "", "7.31"},
      {"-D", 1, 0, 0, 0, 0, "Warning : A define is empty\n", "", ""},
      {"-who", 0, 0, 0, 0, 0, "", "", ""},
      {"-l", 0, 0, 0, 0, 0, "", "", ""},
  };
  // One fixture instance runs the whole table, so each row calls SetUp and TearDown itself to
  // start from clean state.
  for (const OptionCase &c : cases) {
    SCOPED_TRACE(c.arg);
    SetUp();
    EXPECT_EQ(Option(c.arg), c.result);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(Hold, c.hold);
    EXPECT_EQ(OrderBy, c.orderBy);
    EXPECT_EQ(ForceSE, c.forceSE);
    EXPECT_EQ(ForceOL, c.forceOL);
    EXPECT_STREQ(DbmsName, c.dbmsName);
    EXPECT_STREQ(DbmsVersion, c.dbmsVersion);
    TearDown();
  }
  // This leaves the fixture set up again, so the TearDown that gtest runs after the body pairs
  // with it. Every SetUp is matched by one TearDown.
  SetUp();
  EXPECT_EQ(CheckPasswd, 1); // no option changes it
}

// Root logins are allowed by the whole word only.
TEST_F(Options, RootLoginsOnlyByTheWholeWord) {
  // Unlike the other options, only the exact word is accepted: a prefix, a longer word or an
  // appended value is refused.
  const std::pair<const char *, int> cases[] = {
      {"-rootlogin", 1}, {"-root", 0}, {"-r", 0}, {"-rootlogins", 0}, {"-rootlogin=1", 0}};
  for (const auto &[arg, allowed] : cases) {
    SCOPED_TRACE(arg);
    // The loop does not call SetUp, so the flag is cleared by hand before each case.
    RootLogin = 0;
    EXPECT_EQ(Option(arg), allowed);
    EXPECT_EQ(RootLogin, allowed);
  }
}

// The last -fo wins. An unknown value such as x is still accepted but clears both flags, so the
// sum is 0.
TEST_F(Options, ALaterForceReplacesTheEarlierOne) {
  ASSERT_EQ(Option("-fo=SE"), 1);
  ASSERT_EQ(Option("-fo=OL"), 1);
  EXPECT_EQ(ForceSE, 0);
  EXPECT_EQ(ForceOL, 1);
  ASSERT_EQ(Option("-fo=x"), 1);
  EXPECT_EQ(ForceSE + ForceOL, 0);
}

// -u and -x values are split at commas and folded to lower case. A quoted name keeps its quotes
// and its case, so "Bob" is stored as written.
TEST_F(Options, UserListsFoldToLowerCase) {
  ASSERT_EQ(Option("-u=Ann,\"Bob\""), 1);
  ASSERT_EQ(Option("-x=Carl"), 1);
  ASSERT_EQ(allowedtrio.size(), 2u);
  EXPECT_EQ(allowedtrio[0].user, "ann");
  EXPECT_EQ(allowedtrio[1].user, "\"Bob\"");
  ASSERT_EQ(deniedtrio.size(), 1u);
  EXPECT_EQ(deniedtrio[0].user, "carl");
}

// The file's [ALLOWED] line is read before the line without commas. The syntax error sets Warning
// to -5 and prints a warning, but Option still returns 1 and the entry already read is kept.
TEST_F(Options, ConfigFileWarningIsKept) {
  std::string path = tmp_.File("access.conf");
  zortest::WriteFile(path, "[ALLOWED]\nstores,Ann,*\nno commas here\n");
  EXPECT_EQ(Option("-c=" + path), 1);
  EXPECT_EQ(Printed(), "Warning : syntax error in allowed list\n");
  EXPECT_EQ(Warning, -5);
  ASSERT_FALSE(allowedtrio.empty());
  EXPECT_EQ(allowedtrio[0].user, "ann");
}

// The variable is removed first, so the check sees the option's value and not one inherited from
// the environment.
TEST_F(Options, DefinesOnlySetTheEnvironment) {
  unsetenv("ZOR_IFX_OPT");
  EXPECT_EQ(Option("-DZOR_IFX_OPT=1"), 1);
  EXPECT_STREQ(getenv("ZOR_IFX_OPT"), "1");
  // The effective uid is taken before -DUSER so the test can show that the define changes only the
  // environment.
  const uid_t uid = geteuid();
  EXPECT_EQ(Option("-DUSER=nobody"), 1);
  EXPECT_STREQ(getenv("USER"), "nobody");
  EXPECT_EQ(geteuid(), uid); // no switch: the user logs in at connect
  EXPECT_EQ(Printed(), "");
}

// ---------------------------------------------------------------------------
// Through the real program: the host takes its own options first.

struct SplitCase {
  // The arguments placed between -debug and the trailing -zzz.
  std::vector<const char *> args;
  // The trace line expected for the refused argument; when it is null, -zzz itself must be
  // refused.
  const char *refusal; // the line of the argument refused, or null
};

// Runs the built agent with -output pointing at a trace file, -debug, the case's arguments and
// -zzz. Each argument is traced as an Option line. The first refused argument ends the start, so
// -zzz is only refused when everything before it was accepted. -de and -t are taken by the host;
// -fo, -h and -s reach the module. -f=SE is read by the host as an options file. -inter is refused
// here, after other options.
TEST(OptionsProgram, TheHostTakesItsOwnOptionsFirst) {
  const SplitCase cases[] = {
      {{"-fo=SE"}, nullptr},
      {{"-force=ol"}, nullptr},
      {{"-h"}, nullptr},
      {{"-s"}, nullptr},
      {{"-de"}, nullptr},
      {{"-t=20"}, nullptr},
      {{"-f=SE"}, "Bad options file : -f=SE\n"},
      {{"-d=x"}, "Bad option : -d=x\n"},
      {{"-hold=1"}, "Bad option : -hold=1\n"},
      {{"-who"}, "Bad option : -who\n"},
      {{"-inter"}, "Bad option : -inter\n"},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Each case gets a fresh directory, so one case's trace file cannot hold another case's lines.
    zortest::TempDir dir;
    std::string trace = dir.File("trace.txt");
    zortest::AgentSpec spec;
    spec.path = INFORMIX_TEST_AGENT;
    spec.argv = {"zorodbc", "-output=" + trace, "-debug"};
    for (const char *arg : c.args) spec.argv.push_back(arg);
    spec.argv.push_back("-zzz"); // refused: the start ends here
    // A minimal environment, so inherited variables cannot change how the agent starts.
    spec.env = {"PATH=/usr/bin:/bin"};
    zortest::RunResult run = zortest::RunProgram(spec, zortest::Input::Null);
    ASSERT_TRUE(run.ended);
    // The agent exits with status 0 even when it refuses an argument.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << zortest::DescribeStatus(run.status);
    std::string text = zortest::ReadFile(trace);
    // Every argument is traced, including the refused one.
    for (const char *arg : c.args)
      EXPECT_NE(text.find(std::string("Option: \"") + arg + "\"\n"), std::string::npos) << text;
    if (c.refusal != nullptr) {
      EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
      // Once an argument is refused, -zzz is never examined.
      EXPECT_EQ(text.find("Bad option : -zzz"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("Bad option : -zzz\n"), std::string::npos) << text;
    }
  }
}

// With -all and a terminal on standard input, the agent prints the banner, a version line, the
// Usage line and the table, then exits with status 1.
TEST(OptionsProgram, AllPrintsTheBannerAndUsageAtATerminal) {
  zortest::AgentSpec spec;
  spec.path = INFORMIX_TEST_AGENT;
  spec.argv = {"zorodbc", "-all"};
  spec.env = {"PATH=/usr/bin:/bin"};
  zortest::RunResult run = zortest::RunProgram(spec, zortest::Input::Terminal);
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
  EXPECT_EQ(run.out,
            std::string(Banner) + "zorodbc version 2.00\nUsage:\tzorodbc [options]\n" + Usage);
}

// With -i alone, the banner and version line come first. The interactive test then stops with the
// root message and exit status 1.
TEST(OptionsProgram, InterPrintsTheBannerBeforeTheTest) {
  zortest::AgentSpec spec;
  spec.path = INFORMIX_TEST_AGENT;
  spec.argv = {"zorodbc", "-i"};
  spec.env = {"PATH=/usr/bin:/bin", "LOGIN=someone"};
  zortest::RunResult run = zortest::RunProgram(spec, zortest::Input::Terminal);
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
  // rfind with a start position of 0 can only match at the beginning, so this checks that the
  // output starts with the banner.
  EXPECT_EQ(run.out.rfind(std::string(Banner) + "zorodbc version 2.00\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Must be root to do this\n"), std::string::npos) << run.out;
}

} // namespace
