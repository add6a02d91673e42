// The terminal mode: exactly one of -inter, -all or -who (the earlier host
// has no -who), everything else refused; the earlier host prints -inter
// and -all on standard output.
#include <gtest/gtest.h>

#include "host_test.h"

using hosttest::ExitCode;

namespace {

const char kRefusal[] = "This program cannot be run on a tty\nShould be used with inetd\nPlease "
                        "report to documentation\n";

TEST(Terminal, CommandLines) {
  struct Case {
    bool early;
    std::vector<std::string> args;
    int status;
    std::string out; // standard output, exactly
    std::string err; // standard error, exactly
  };
  const std::string banner = "Test agent for the host process.\nagent version 0\n";
  const std::string inter = "Interactive test of agent\n";
  const Case cases[] = {
      {false, {"-w"}, 1, "", ""},
      {false, {"-who"}, 1, "", ""},
      {false, {"-a"}, 1, "", banner},
      {false, {"-all"}, 1, "", banner},
      {false, {"-i"}, 1, "", inter},
      {false, {"-inter"}, 1, "", inter},
      {false, {}, 0, "", kRefusal},
      {false, {"-"}, 0, "", kRefusal},
      {false, {"-x"}, 0, "", kRefusal},
      {false, {"-interactive"}, 0, "", kRefusal},
      {false, {"-whom"}, 0, "", kRefusal},
      {false, {"-A"}, 0, "", kRefusal},
      {false, {"-inter", "-all"}, 0, "", kRefusal},
      {true, {"-w"}, 0, "", kRefusal},
      // The earlier host writes them on standard output.
      {true, {"-a"}, 1, banner, ""},
      {true, {"-in"}, 1, inter, ""},
  };
  for (const Case &c : cases) {
    std::string what =
        (c.early ? "early" : "host") + std::string(" ") + (c.args.empty() ? "(none)" : c.args[0]);
    zortest::RunResult result = zortest::RunProgram(
        hosttest::Spec("agent", c.args,
                       c.early ? hosttest::EarlyAgentPath() : hosttest::AgentPath()),
        zortest::Input::Terminal);
    ASSERT_TRUE(result.ended) << what;
    EXPECT_EQ(ExitCode(result.status), c.status) << what;
    EXPECT_EQ(result.out, c.out) << what;
    EXPECT_EQ(result.err, c.err) << what;
  }
}

} // namespace
