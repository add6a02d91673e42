// The options scan every agent shares (qelopts.h), under the other agents'
// policies: no -lowercase, user names folded to lower case, -DUSER= only a
// definition, options of the agent's own, and the banner and usage lines
// given.
#include "qelopts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <string>

#include "basectrl.h"
#include "cslayer.h"

// The options module's interactive test is no part of this program.
extern "C" void QelTest(const char *) {}

namespace {

// Set by OwnOption and reset to 0 in each SetUp, so a test sees only what its own arguments did.
int Hold = 0;

// The Informix agent's own: -h[old] (the whole text a prefix).
int OwnOption(const char *arg) {
  // The argument matches when it is a prefix of "-hold" at least two characters long: "-h"
  // compares its 2 characters against "-ho" and "-hold" matches whole; "-hold=1" (7 characters)
  // runs past "-hold", so compare is nonzero and 0 is returned.
  std::string option(arg);
  if (option.size() >= 2 && std::string("-hold").compare(0, option.size(), option) == 0) {
    Hold = 1;
    return 1;
  }
  return 0;
}

// Printed as they stand, in this order, after the "Usage:" line (see BannerAndUsage).
const char *const Usage[] = {"\t-a[ll]\t\tGive information\n", "\t-h[old]\t\tKeep cursor\n"};

// The banner and notice strings are printed joined on one line; OwnOption, the last member,
// handles the arguments this agent adds.
const QelOptionsPolicy Other = {"Other Server for Halvern ODBC Interface.",
                                " Notice.\n",
                                Usage,
                                std::size(Usage),
                                2,
                                nullptr,
                                false,
                                OwnOption};

class OtherOptions : public ::testing::Test {
protected:
  // stdnerr goes to a memory stream so warnings can be read back, and the globals the scan writes
  // are cleared so cases do not leak between tests.
  void SetUp() override {
    saved_ = stdnerr;
    stdnerr = open_memstream(&text_, &size_);
    Warning = 0;
    Hold = 0;
    DbmsName[0] = DbmsVersion[0] = '\0';
    allowedtrio.clear();
    deniedtrio.clear();
    unsetenv("USER");
  }
  void TearDown() override {
    fclose(stdnerr);
    free(text_);
    stdnerr = saved_;
  }
  std::string Printed() {
    // open_memstream brings text_ and size_ up to date only on a flush or close, so the flush must
    // come first.
    fflush(stdnerr);
    return std::string(text_, size_);
  }
  int Option(std::string arg) {
    // A deque never moves its earlier strings when one is added, so every c_str handed to the scan
    // stays valid for the whole test.
    args_.push_back(arg);
    return QelSetOptionArg(Other, args_.back().c_str());
  }
  FILE *saved_ = nullptr;
  char *text_ = nullptr;
  size_t size_ = 0;
  std::deque<std::string> args_;
};

TEST_F(OtherOptions, ResultsByPolicy) {
  struct Case {
    const char *arg;
    int result;
  } cases[] = {
      {"-lowercase", 0}, {"-l", 0},      {"-h", 1},      {"-hold", 1}, {"-hold=1", 0},
      {"-db=\"X\"", 1},  {"-v=5.0", 1},  {"-d=x", 0},    {"-u=", 1},   {"-uu=x", 0},
      {"-D", 1},         {"-DA_B=1", 1}, {"-config", 0}, {"-x", 0},    {"-nothing", 0},
  };
  for (const Case &k : cases) EXPECT_EQ(Option(k.arg), k.result) << k.arg;
  EXPECT_EQ(Hold, 1);
  EXPECT_STREQ(DbmsName, "X");
  EXPECT_STREQ(DbmsVersion, "5.0");
  EXPECT_STREQ(getenv("A_B"), "1");
  // Of all the cases only the bare "-D" gives a warning.
  EXPECT_EQ(Printed(), "Warning : A define is empty\n");
}

TEST_F(OtherOptions, DefineUserIsOnlyADefinition) {
  EXPECT_EQ(Option("-DUSER=root"), 1);
  ASSERT_NE(getenv("USER"), nullptr);
  EXPECT_STREQ(getenv("USER"), "root");
}

TEST_F(OtherOptions, UserListsFoldToLowerCase) {
  EXPECT_EQ(Option("-u=SCOTT"), 1);
  ASSERT_EQ(allowedtrio.size(), 1u);
  EXPECT_EQ(allowedtrio[0].user, "scott");
}

TEST_F(OtherOptions, BannerAndUsage) {
  QelShowOptions(Other, "/opt/bin/agent");
  EXPECT_EQ(Printed(), "Other Server for Halvern ODBC Interface. Notice.\n"
                       "/opt/bin/agent version 2.00\n"
                       "Usage:\t/opt/bin/agent [options]\n"
                       "\t-a[ll]\t\tGive information\n"
                       "\t-h[old]\t\tKeep cursor\n");
}

} // namespace
