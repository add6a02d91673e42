// The Oracle agent's interactive test, run as "agent -inter" on a
// pseudo-terminal with a scripted dialogue.  The agent built for these
// tests reads the services and inetd files of the directory it starts in;
// each test writes them there, its inetd line pointing the agent at a
// small database of its own through -DORACLE_HOME= and -DORACLE_SID=.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "harness.h"
#include "oci7.h"

namespace {

using zortest::AgentSpec;
using zortest::DialogueResult;
using zortest::DialogueStep;
using zortest::Input;
using zortest::RunDialogue;
using zortest::RunProgram;
using zortest::RunResult;
using zortest::TempDir;
using zortest::WriteFile;

const char kAgent[] = ORACLE_INTER_AGENT;
const char kSid[] = "ZTEST";
const char kUser[] = "SCOTT";
const char kPassword[] = "Quux-never-shown-77";
const char kSystemPassword[] = "Sys-fixture-pw-1";
const char kLongName[] = "A_TABLE_NAME_OF_THIRTY_LETTERS";
const char kPause[] = "Press enter to continue or q to quit: ";
// Tables made besides the long-named one, so that the listing pauses
// more than once.
const int kExtraTables = 15;

std::string ServiceName() {
  std::string path = kAgent;
  return path.substr(path.rfind('/') + 1);
}

// Runs the database tool; its standard output.
std::string Oradmin(const std::string &home, const std::string &password,
                    std::vector<std::string> args) {
  AgentSpec spec;
  spec.path = ORACLE_INTER_ORADMIN;
  spec.argv = {spec.path, "-H", home, "-s", kSid};
  spec.env = {"ORADMIN_PASSWORD=" + password};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  RunResult r = RunProgram(spec, Input::Null, 60000);
  EXPECT_TRUE(r.ended && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
      << "oradmin " << args[0] << ": " << r.out << r.err;
  return r.out;
}

struct DictObject {
  std::string name;
  int number;
};

// The working directory for the agent, given back when the test ends.
class InDirectory {
public:
  explicit InDirectory(const std::string &dir) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) saved_ = here;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDirectory() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << saved_;
  }

private:
  std::string saved_;
};

class Interactive : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the interactive test runs only for root";
    home_ = dir_.File("home");
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    Oradmin(home_, kSystemPassword, {"create"});
    Oradmin(home_, kPassword, {"adduser", kUser});
    std::vector<std::string> sql = {"sql", kUser,
                                    std::string("CREATE TABLE ") + kLongName + " (x NUMBER)"};
    for (int i = 0; i < kExtraTables; i++)
      sql.push_back("CREATE TABLE T" + std::to_string(i) + " (x NUMBER)");
    Oradmin(home_, kPassword, sql);
    WriteFile(dir_.File("services"), "# fixture\n" + ServiceName() + "\t7777/tcp\n");
    SetInetdFields("-DORACLE_HOME=" + home_ + " -DORACLE_SID=" + kSid);
  }

  void SetInetdFields(const std::string &fields, const std::string &socket = "stream") {
    WriteFile(dir_.File("inetd.conf"), ServiceName() + " " + socket + " tcp nowait root " + kAgent +
                                           " " + ServiceName() + " " + fields + "\n");
  }

  // The dictionary's objects in the order the agent's query gives them.
  std::vector<DictObject> Dictionary() {
    std::string out = Oradmin(home_, kPassword, {"sql", kUser, "SELECT name, obj# FROM sys.obj$"});
    std::vector<DictObject> objects;
    size_t at = out.find('\n'); // the heading
    while (at != std::string::npos && at + 1 < out.size()) {
      size_t end = out.find('\n', at + 1);
      std::string line = out.substr(at + 1, end - at - 1);
      at = end;
      size_t bar = line.find(" | "); // the row count's line has none
      if (bar == std::string::npos) continue;
      objects.push_back({line.substr(0, bar), std::stoi(line.substr(bar + 3))});
    }
    return objects;
  }

  DialogueResult Run(const std::vector<DialogueStep> &steps,
                     std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LOGNAME=root"}) {
    AgentSpec spec;
    spec.path = kAgent;
    spec.argv = {kAgent, "-inter"};
    spec.env = std::move(env);
    // Sanitizer builds: the environment array that the process title's
    // set-up copies is dropped when the check's defines replace it.
    zortest::WriteFile(dir_.File("lsan.supp"), "leak:CSInitApplicationName\n");
    spec.env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + dir_.File("lsan.supp"));
    InDirectory in(dir_.path());
    return RunDialogue(spec, steps, 60000);
  }

  // What the agent prints up to the listing, with the check's lines for
  // the fixture's inetd line.
  std::string Opening() {
    return "Searching \"" + ServiceName() + "\" in /etc/services\n" + "Found: 7777/tcp\n" +
           " \nSearching \"" + ServiceName() + "\" in /etc/inetd.conf\n" +
           "Define ORACLE_HOME=" + home_ + "\n" + "Define ORACLE_SID=" + kSid + "\n" + "\"" +
           kAgent + "\" found\n" + "\n" + "Database name: " + kSid + "\n" +
           "Input user name: Input password: \n\n";
  }

  static std::string Listed(const DictObject &o) {
    return "\"" + o.name + "\", " + std::to_string(o.number) + "\n";
  }

  static void ExpectExit(const DialogueResult &r, int code) {
    ASSERT_TRUE(r.run.ended) << "the agent did not end; output:\n" << r.run.out;
    EXPECT_TRUE(WIFEXITED(r.run.status) && WEXITSTATUS(r.run.status) == code)
        << zortest::DescribeStatus(r.run.status);
    // Standard error holds the banner and nothing else.
    EXPECT_EQ(r.run.err,
              std::string("Oracle Server for Halvern ODBC Interface. Built by the zorodbc "
                          "project.\n") +
                  kAgent + " version 2.00\n");
  }

  static void ExpectNoPassword(const DialogueResult &r) {
    for (const std::string *text : {&r.run.out, &r.run.err, &r.echo})
      EXPECT_EQ(text->find(kPassword), std::string::npos) << "the password was shown:\n" << *text;
  }

  static std::string OracleText(int code) {
    OraLda lda = {};
    char text[1024] = "";
    oerhms(&lda, int16_t(code), text, sizeof text);
    return text;
  }

  TempDir dir_;
  std::string home_;
};

const std::vector<DialogueStep> kLogon = {{"Input user name: ", kUser},
                                          {"Input password: ", kPassword, true}};

TEST_F(Interactive, RefusesWhenTheLoginNamesAnotherUser) {
  struct Case {
    std::vector<std::string> env;
    bool refused;
  } cases[] = {
      {{"LOGNAME=nobody"}, true},
      {{"LOGIN=nobody", "LOGNAME=root"}, true},
      {{"LOGIN=root", "LOGNAME=nobody"}, false},
      {{}, false},
  };
  for (const Case &c : cases) {
    std::string label = c.env.empty() ? "no login name" : c.env[0];
    DialogueResult r = Run({{"Input user name: ", kUser}, {"Input password: ", "x", true}}, c.env);
    ExpectExit(r, 1);
    if (c.refused) {
      EXPECT_EQ(r.run.out, "Must be root to do this\n") << label;
    } else {
      // Not refused: the check runs, then the logon.
      EXPECT_EQ(r.run.out.rfind("Searching \"" + ServiceName() + "\" in /etc/services\n", 0), 0u)
          << label << ":\n"
          << r.run.out;
    }
  }
}

TEST_F(Interactive, AFailingCheckEndsTheTest) {
  SetInetdFields("-DORACLE_HOME=" + home_, "dgram");
  DialogueResult r = Run(kLogon);
  ExpectExit(r, 1);
  EXPECT_EQ(r.answered, 0u);
  std::string tail = "\n\"dgram\" should be \"stream\" in /etc/inetd.conf\n";
  ASSERT_GE(r.run.out.size(), tail.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail) << r.run.out;
}

TEST_F(Interactive, WithoutOracleSidTheNameIsAskedAndTheLogonFindsNoDatabase) {
  SetInetdFields("-DORACLE_HOME=" + home_);
  DialogueResult r = Run({{"Input database name: ", "typedname"},
                          {"Input user name: ", kUser},
                          {"Input password: ", kPassword, true}});
  ExpectExit(r, 1);
  EXPECT_EQ(r.answered, 3u);
  std::string expected = "\nWarning environment variable ORACLE_SID not set\n"
                         "Input database name: Input user name: Input password: \n\n"
                         "Cannot connect to \"typedname\"\nError 1034\n" +
                         OracleText(1034) + "\n";
  ASSERT_GE(r.run.out.size(), expected.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - expected.size()), expected) << r.run.out;
  ExpectNoPassword(r);
}

TEST_F(Interactive, AWrongPasswordIsRefusedWithItsText) {
  DialogueResult r =
      Run({{"Input user name: ", kUser}, {"Input password: ", "wrong-password", true}});
  ExpectExit(r, 1);
  EXPECT_EQ(r.run.out, Opening() + "Cannot connect to \"" + kSid + "\"\nError 1017\n" +
                           OracleText(1017) + "\n");
  EXPECT_EQ(r.echo.find("wrong-password"), std::string::npos) << r.echo;
}

TEST_F(Interactive, ListsEveryObjectPageByPage) {
  std::vector<DictObject> objects = Dictionary();
  // The check printed 6 lines on a page that starts at 4: the first pause
  // comes after 12 objects, the next ones every 22.
  ASSERT_GT(objects.size(), 12u + 22u);
  std::vector<DialogueStep> steps = kLogon;
  std::string expected = Opening();
  int onPage = 10;
  for (const DictObject &o : objects) {
    if (onPage >= 22) {
      expected += kPause;
      steps.push_back({kPause, ""});
      onPage = 0;
    }
    expected += Listed(o);
    onPage++;
  }
  expected += "Disconnected\n";
  DialogueResult r = Run(steps);
  ExpectExit(r, 1);
  EXPECT_EQ(r.answered, steps.size());
  EXPECT_EQ(r.run.out, expected);
  EXPECT_NE(r.run.out.find(std::string("\"") + kLongName + "\", "), std::string::npos);
  ExpectNoPassword(r);
  // What was typed at the prompts and echoed: the user name only.
  EXPECT_NE(r.echo.find(kUser), std::string::npos) << r.echo;
}

TEST_F(Interactive, QAtAPauseEndsWithoutDisconnected) {
  std::vector<DictObject> objects = Dictionary();
  ASSERT_GT(objects.size(), 12u);
  std::vector<DialogueStep> steps = kLogon;
  steps.push_back({kPause, "quit"});
  DialogueResult r = Run(steps);
  ExpectExit(r, 1);
  std::string expected = Opening();
  for (size_t i = 0; i < 12; i++) expected += Listed(objects[i]);
  expected += kPause;
  EXPECT_EQ(r.run.out, expected);
}

TEST_F(Interactive, ManyDefinesPauseBeforeTheFirstObject) {
  // 4 + 3 search lines + 16 defines + 1 found line: past 22 already.
  std::string fields = "-DORACLE_HOME=" + home_ + " -DORACLE_SID=" + kSid;
  for (int i = 0; i < 14; i++) fields += " -DZOR_PAD" + std::to_string(i) + "=x";
  SetInetdFields(fields);
  std::vector<DialogueStep> steps = kLogon;
  steps.push_back({kPause, "q"});
  DialogueResult r = Run(steps);
  ExpectExit(r, 1);
  std::string tail = std::string("Input user name: Input password: \n\n") + kPause;
  ASSERT_GE(r.run.out.size(), tail.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail) << r.run.out;
}

} // namespace
