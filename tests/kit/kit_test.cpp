// The relink kit installed into a temporary prefix: what it holds, the
// relink script's refusals, and the agent it links serving a session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../common/home_oracle.h"
#include "harness.h"
#include "oci7.h"
#include "qelclient.h"

namespace {

namespace fs = std::filesystem;
using zortest::AgentSpec;
using zortest::Input;
using zortest::RunProgram;
using zortest::RunResult;
using zortest::TempDir;

// The kit's relocatable objects as delivered, and the two modules the agent
// links besides them.
const char *const kKitObjects[] = {
    "sqlgate",    "hostloop",   "gatekeep",  "reqswitch", "test",      "packfmt",
    "linkbook",   "wireio",     "bufpool",   "errtable",  "sendopen",  "sendoctet",
    "sendpair",   "sendquad",   "sendchars", "sendlump",  "sendreal",  "sendflush",
    "sendabort",  "senddirect", "recvopen",  "recvmore",  "recvoctet", "recvpair",
    "recvquad",   "recvchars",  "recvlump",  "recvreal",  "recvclose", "recvabort",
    "recvdirect", "recvready",  "linkopen",  "linkclose", "sendclose", "registry"};
// The kit's three client libraries, all found in one directory that the relink script takes as its
// last argument; `HoldsTheDeliveredPiecesAndNothingElse` expects exactly these.
const char *const kClientLibraries[] = {"libzor_oci.a", "libzor_oradict.a", "libzor_dbcore.a"};

const char kKitDir[] = "lib/zorodbc/kit";
const char kClientDir[] = "lib/zorodbc/oracle";
const char kScript[] = "bin/zorodbc-relink";

std::string Describe(const RunResult &r) {
  return zortest::DescribeStatus(r.status) + "\n" + r.out + r.err;
}

// Each test gets a fresh prefix in its own temporary directory with the kit component installed,
// so a test that moves files about cannot disturb another.
class Kit : public ::testing::Test {
protected:
  void SetUp() override {
    prefix_ = dir_.File("prefix");
    // Installed with a umask that would leave everything writable by all.
    mode_t saved = umask(0);
    AgentSpec spec;
    spec.path = KIT_CMAKE;
    spec.argv = {spec.path, "--install", KIT_BUILD_DIR, "--component", "kit", "--prefix", prefix_};
    spec.env = {"PATH=/usr/bin:/bin"};
    RunResult r = RunProgram(spec, Input::Null, 120000);
    umask(saved);
    // A fatal failure here stops the test body from running against a half-installed kit.
    ASSERT_TRUE(r.ended && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
  }

  std::string In(const std::string &relative) const { return prefix_ + "/" + relative; }

  // Runs the installed script; the agent it links is output.
  RunResult Relink(const std::string &output, const std::string &clientDir) {
    AgentSpec spec;
    spec.path = In(kScript);
    spec.argv = {spec.path, "-o", output, clientDir};
    spec.env = {"PATH=/usr/bin:/bin", std::string("CXX=") + KIT_CXX,
                std::string("LDFLAGS=") + KIT_LDFLAGS};
    return RunProgram(spec, Input::Null, 240000);
  }

  TempDir dir_;
  std::string prefix_;
};

TEST_F(Kit, HoldsTheDeliveredPiecesAndNothingElse) {
  std::set<std::string> expected;
  for (const char *name : kKitObjects) expected.insert(std::string(kKitDir) + "/" + name + ".o");
  for (const char *name : kClientLibraries) expected.insert(std::string(kClientDir) + "/" + name);
  expected.insert(kScript);
  expected.insert("share/doc/zorodbc/README.kit");

  std::set<std::string> found;
  // `symlink_status` reads a link's own permissions rather than its target's; directories are
  // checked for permissions but left out of `found`.
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(prefix_)) {
    fs::perms p = e.symlink_status().permissions();
    EXPECT_EQ(p & (fs::perms::group_write | fs::perms::others_write), fs::perms::none)
        << e.path() << " is writable by others";
    // Paths are made relative to the prefix, so any extra file, or any missing one, makes the sets
    // differ.
    if (!e.is_directory()) found.insert(fs::relative(e.path(), prefix_).string());
  }
  EXPECT_EQ(found, expected);
  // The script must be runnable by any user, not only its owner.
  EXPECT_NE(fs::status(In(kScript)).permissions() & fs::perms::others_exec, fs::perms::none);
}

TEST_F(Kit, TheScriptRefusesAMissingPiece) {
  struct Case {
    std::string remove;  // taken away for the case
    std::string message; // on standard error
  } cases[] = {
      {std::string(kKitDir) + "/test.o", "kit object " + In(kKitDir) + "/test.o is missing"},
      {std::string(kKitDir) + "/sendclose.o",
       "kit object " + In(kKitDir) + "/sendclose.o is missing"},
      {std::string(kKitDir) + "/sqlgate.o", "kit object " + In(kKitDir) + "/sqlgate.o is missing"},
      {std::string(kClientDir) + "/libzor_oci.a",
       "client library " + In(kClientDir) + "/libzor_oci.a is missing"},
  };
  std::string output = dir_.File("zorodbc-oracle");
  // Each case hides one piece by renaming it, and puts it back before any assertion, so a fatal
  // failure still leaves the kit whole for the next case.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.remove);
    fs::rename(In(c.remove), In(c.remove) + ".away");
    RunResult r = Relink(output, In(kClientDir));
    fs::rename(In(c.remove) + ".away", In(c.remove));
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << Describe(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing linked"), std::string::npos) << r.err;
    // Every refusal must fail before linking, so no agent file may be left at `output`.
    EXPECT_FALSE(fs::exists(output));
  }
  // Needs no renaming: the client library directory argument points at a path that was never
  // created.
  RunResult r = Relink(output, dir_.File("no-such-directory"));
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << Describe(r);
  EXPECT_NE(r.err.find("client library directory " + dir_.File("no-such-directory") + " not found"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(output));
}

// Runs statements as user through the Oracle client layer, committed: 0 or
// the Oracle error of the first that fails.
int RunSql(const std::string &user, const std::string &password,
           const std::vector<std::string> &statements) {
  // `lda` and `hda` are zero-initialised before logon; on a failed logon the error comes from
  // `lda.rc`.
  OraLda lda{};
  uint8_t hda[256]{};
  if (orlon(&lda, hda, user.c_str(), -1, password.c_str(), -1, 0) != 0) return lda.rc;
  int rc = 0;
  for (const std::string &sql : statements) {
    OraCda cursor{};
    // Each statement gets its own cursor. The cursor's code is preferred, and `lda.rc` is used
    // only when the cursor reports 0, e.g. when `oopen` itself failed.
    if (oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1) != 0 ||
        oparse(&cursor, sql.c_str(), -1, 0, 2) != 0 || oexec(&cursor) != 0)
      rc = cursor.rc != 0 ? cursor.rc : lda.rc;
    // The cursor is closed whether or not the statement failed, and only then does the loop stop.
    oclose(&cursor);
    if (rc != 0) break;
  }
  // The commit happens only when every statement succeeded; an empty list commits nothing and
  // returns 0. The logoff always happens.
  if (rc == 0) ocom(&lda);
  ologof(&lda);
  return rc;
}

TEST_F(Kit, TheRelinkedAgentServesASession) {
  std::string agent = dir_.File("zorodbc-oracle");
  RunResult linked = Relink(agent, In(kClientDir));
  ASSERT_TRUE(linked.ended && WIFEXITED(linked.status) && WEXITSTATUS(linked.status) == 0)
      << Describe(linked);
  ASSERT_TRUE(fs::exists(agent));

  std::string home = dir_.File("home");
  ASSERT_TRUE(fs::create_directory(home));
  const std::string password = "kit-session-pw";
  zortest::HomeSpec names;
  names.in = home;
  names.database = "prod";
  names.adminPassword = "kit-system-pw";
  names.password = password;
  zortest::OracleHome oracle(names);
  ASSERT_EQ(oracle.error(), "");
  // Seeds three rows as SCOTT, with the password the home was built with, so the agent's query
  // below has known data.
  ASSERT_EQ(
      RunSql("SCOTT", password,
             {"CREATE TABLE kit_rows (k NUMBER(5), name VARCHAR2(10))",
              "INSERT INTO kit_rows VALUES (1, 'one')", "INSERT INTO kit_rows VALUES (2, 'two')",
              "INSERT INTO kit_rows VALUES (3, 'three')"}),
      0);

  AgentSpec spec;
  spec.path = agent;
  // Argument zero is a unique name, so this agent's trace and title are not shared with another
  // test's.
  spec.argv = {zortest::UniqueName("zorodbc-oracle"), "-output=" + dir_.File("trace")};
  spec.env = {"ORACLE_HOME=" + home, "PATH=/usr/bin:/bin"};
  zortest::InetdStandIn inetd(spec);
  ASSERT_GT(inetd.port(), 0);
  QelClient client;
  ASSERT_TRUE(client.Open("127.0.0.1", inetd.port(), 30)) << "cserrno " << cserrno;

  // Each request must succeed with its own fixed answer code and a triple equal to a default
  // `QclTriple`.
  QclAnswer connect = client.Connect(200, "PROD", "SCOTT", password);
  ASSERT_TRUE(connect.ok);
  ASSERT_EQ(connect.code, 2004);
  ASSERT_EQ(connect.triple(), QclTriple{});

  QclAnswer alloc = client.AllocStmt(41);
  ASSERT_TRUE(alloc.ok);
  ASSERT_NE(alloc.statement, 0);
  int s = alloc.statement;
  QclAnswer prepare = client.Prepare(s, "SELECT k, name FROM kit_rows ORDER BY k");
  ASSERT_TRUE(prepare.ok);
  ASSERT_EQ(prepare.code, 2014);
  ASSERT_EQ(prepare.triple(), QclTriple{});
  QclAnswer execute = client.Execute(s);
  ASSERT_TRUE(execute.ok);
  ASSERT_EQ(execute.code, 2008);
  ASSERT_EQ(execute.triple(), QclTriple{});
  QclAnswer fetch = client.FetchLine(s);
  ASSERT_TRUE(fetch.ok);
  ASSERT_EQ(fetch.code, 2010);
  std::vector<std::string> rows;
  for (const QclRow &row : fetch.rows) {
    std::string line;
    // The values of a row are joined with '|'; the first value gets no separator because `line` is
    // still empty. For example, 1 and "one" give "1|one".
    for (const QclValue &v : row) line += (line.empty() ? "" : "|") + v.Text();
    rows.push_back(line);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1|one", "2|two", "3|three"}));

  QclAnswer disconnect = client.Disconnect();
  ASSERT_TRUE(disconnect.ok);
  EXPECT_EQ(disconnect.code, 2006);
  EXPECT_EQ(disconnect.triple(), QclTriple{});
  // The session is disconnected through the protocol first, and only then is the connection
  // closed.
  client.Close();
}

} // namespace
