// The programs installed into a temporary prefix as the README says: where
// each lands, that none is writable by group or others, and that they run
// from there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "harness.h"

namespace {

using zortest::AgentSpec;
using zortest::Input;
using zortest::RunProgram;
using zortest::RunResult;

std::string Describe(const RunResult &r) {
  return zortest::DescribeStatus(r.status) + "\n" + r.out + r.err;
}

bool Exited(const RunResult &r, int status) {
  return r.ended && WIFEXITED(r.status) && WEXITSTATUS(r.status) == status;
}

TEST(Install, PutsTheAgentsTheLauncherTheClientAndTheToolsInPlace) {
  zortest::TempDir dir;
  std::string prefix = dir.File("prefix");
  // Installed with a umask that would leave everything writable by all.
  mode_t saved = umask(0);
  AgentSpec install;
  install.path = INSTALL_CMAKE;
  install.argv = {install.path, "--install", INSTALL_BUILD_DIR, "--component", "programs",
                  "--prefix",   prefix};
  install.env = {"PATH=/usr/bin:/bin"};
  RunResult r = RunProgram(install, Input::Null, 120000);
  umask(saved);
  ASSERT_TRUE(Exited(r, 0)) << Describe(r);

  for (const char *program :
       {"libexec/zorodbc-oracle", "libexec/zorodbc-sybase", "libexec/zorodbc", "libexec/zorload",
        "bin/zorodbc-query", "bin/oradmin", "bin/sybadmin", "bin/ifxadmin"}) {
    struct stat st;
    ASSERT_EQ(stat((prefix + "/" + program).c_str(), &st), 0) << program;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << program;
  }
  // The client and the tools run from the prefix and tell how to use them;
  // so do the agents and the launcher (their option lists), and the inetd
  // stand-in of the demo.
  for (std::string tool :
       {"bin/zorodbc-query", "bin/oradmin", "bin/sybadmin", "bin/ifxadmin",
        "libexec/zorodbc-oracle", "libexec/zorodbc-sybase", "libexec/zorodbc", "libexec/zorload"}) {
    AgentSpec help;
    help.path = prefix + "/" + tool;
    help.argv = {help.path, "--help"};
    help.env = {"PATH=/usr/bin:/bin"};
    RunResult h = RunProgram(help, Input::Null, 30000);
    EXPECT_TRUE(Exited(h, 0)) << tool << ": " << Describe(h);
    if (tool.starts_with("bin/"))
      EXPECT_EQ(h.out.rfind("usage: ", 0), 0u) << tool << ": " << h.out;
    else
      EXPECT_NE(h.out.find("sage"), std::string::npos) << tool << ": " << h.out;
    EXPECT_EQ(h.err, "") << tool;
  }
  for (std::string script : {std::string(INSTALL_RELINK), std::string(INSTALL_STAND_IN)}) {
    AgentSpec help;
    help.path = script;
    help.argv = {script, "--help"};
    help.env = {"PATH=/usr/bin:/bin"};
    RunResult h = RunProgram(help, Input::Null, 30000);
    EXPECT_TRUE(Exited(h, 0)) << script << ": " << Describe(h);
    EXPECT_EQ(h.out.rfind("usage: ", 0), 0u) << script << ": " << h.out;
  }
}

} // namespace
