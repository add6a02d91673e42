// The Informix agent's interactive test, run as "agent -inter" on a
// pseudo-terminal with a scripted dialogue (root only: it logs in the
// fixture's account).  The agent built for these tests reads the services
// and inetd files of the directory it starts in; each test writes them
// there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "esql5.h"
#include "harness.h"
#include "ifx_fixture.h"

namespace {

using zortest::AgentSpec;
using zortest::DialogueResult;
using zortest::DialogueStep;

// The agent's file name also serves as its service name in the files that SetUp writes.
const char kAgent[] = INFORMIX_INTER_AGENT;
// The paging prompt; the dialogue steps wait for this exact text before they answer.
const char kPause[] = "Press enter to continue or q to quit: ";

// Gives the last part of the path, e.g. "/opt/bin/agent" gives "agent"; a path without a slash
// stays whole, because rfind gives npos and npos + 1 wraps to 0.
std::string ServiceName() {
  std::string path = kAgent;
  return path.substr(path.rfind('/') + 1);
}

// The working directory for the agent, given back when the test ends.
class InDirectory {
public:
  // If getcwd fails, saved_ stays empty and the destructor does not change back.
  explicit InDirectory(const std::string &dir) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) saved_ = here;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  // A destructor cannot stop the test, so a failed return is only recorded as a failure.
  ~InDirectory() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << saved_;
  }

private:
  std::string saved_;
};

class Interactive : public ifxtest::IfxAgentTest {
protected:
  // The early return covers a skip by the base SetUp, which happens when there are no fixture
  // accounts. The two files map the service name to port 7778/tcp and give the inetd line that
  // runs the agent under that name.
  void SetUp() override {
    IfxAgentTest::SetUp();
    if (IsSkipped()) return;
    MakeData(true);
    zortest::WriteFile(Home() + "/services", "# fixture\n" + ServiceName() + "\t7778/tcp\n");
    zortest::WriteFile(Home() + "/inetd.conf", ServiceName() + " stream tcp nowait root " + kAgent +
                                                   " " + ServiceName() + "\n");
  }

  // Adds tables t1 ... tn to database name (made by root, used by the
  // fixture's account).
  void AddTables(const char *name, int n) {
    // Points the embedded SQL calls at the fixture's data directory only while the tables are
    // made; it is unset afterwards.
    setenv("INFORMIXDIR", dataDir_.c_str(), 1);
    esql::database(name);
    ASSERT_EQ(sqlca.sqlcode, 0);
    for (int i = 1; i <= n; i++) {
      esql::execute_immediate("create table t" + std::to_string(i) + " (n integer)");
      ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    }
    esql::commit_work();
    esql::close_database();
    unsetenv("INFORMIXDIR");
    // Root made these files; opening every file and directory to all users lets the fixture's
    // account, whose login the agent performs, use them.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dataDir_))
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }

  // env, with LOGNAME=root by default, is added after PATH and INFORMIXDIR; the agent starts in
  // Home(), where it reads the services files, and the dialogue has 60 seconds.
  DialogueResult Run(const std::vector<DialogueStep> &steps,
                     std::vector<std::string> env = {"LOGNAME=root"}) {
    AgentSpec spec;
    spec.path = kAgent;
    spec.argv = {kAgent, "-inter"};
    spec.env = {"PATH=/usr/bin:/bin", "INFORMIXDIR=" + dataDir_};
    spec.env.insert(spec.env.end(), env.begin(), env.end());
    // Leaks traced to CSInitApplicationName are suppressed, and print_suppressions=0 keeps
    // LeakSanitizer from listing the suppressions it applied.
    zortest::WriteFile(Home() + "/lsan.supp", "leak:CSInitApplicationName\n");
    spec.env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + Home() + "/lsan.supp");
    InDirectory in(Home());
    return zortest::RunDialogue(spec, steps, 60000);
  }

  std::vector<DialogueStep> Login(const std::string &database, const std::string &password) {
    // The three login prompts in order; the extra flag is set only on the password step.
    return {{"Input database name: ", database},
            {"Input user name: ", Users().user.name},
            {"Input password: ", password, true}};
  }

  // The output after the login's blank line.
  static std::string After(const DialogueResult &r) {
    // When the mark is missing, the whole output comes back behind "<no login>", so an equality
    // check fails and shows it.
    const std::string mark = "Input password: \n\n";
    const size_t at = r.run.out.find(mark);
    return at == std::string::npos ? "<no login>:\n" + r.run.out
                                   : r.run.out.substr(at + mark.size());
  }

  // Rows from..to: rows 1-8 are the system tables with TABID equal to the row, row 9 is VERSION
  // with TABID 99, and a row i past 9 is "t" i-9 with TABID i+90, e.g. row 10 gives "t1", 100.
  static std::string Listing(int from, int to) {
    const char *system[] = {"systables",      "syscolumns",    "sysindexes",
                            "sysconstraints", "sysreferences", "syssyntable",
                            "sysprocedures",  "sysprocbody",   " VERSION"};
    std::string out;
    for (int i = from; i <= to; i++)
      // (The engine's version is the row of TABID 99.)
      out += i <= 9 ? "\"" + std::string(system[i - 1]) + "\", " + std::to_string(i == 9 ? 99 : i) +
                          "\n"
                    : "\"t" + std::to_string(i - 9) + "\", " + std::to_string(i + 90) + "\n";
    return out;
  }

  void ExpectNoPassword(const DialogueResult &r) {
    // The password must not appear in standard output, in standard error or in the terminal's
    // echo.
    for (const std::string *text : {&r.run.out, &r.run.err, &r.echo})
      EXPECT_EQ(text->find(Users().user.password), std::string::npos) << *text;
  }
};

TEST_F(Interactive, StandardInputNotATerminal) {
  AgentSpec spec;
  spec.path = kAgent;
  spec.argv = {kAgent, "-inter"};
  spec.env = {"PATH=/usr/bin:/bin", "LOGNAME=root"};
  InDirectory in(Home());
  // Standard input comes from the null device, not a terminal: the agent must end within 20
  // seconds and print nothing.
  zortest::RunResult r = zortest::RunProgram(spec, zortest::Input::Null, 20000);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.out, "");
}

TEST_F(Interactive, OnlyRoot) {
  DialogueResult r = Run(Login("stores", Users().user.password), {"LOGNAME=guest"});
  ASSERT_TRUE(r.run.ended);
  // The banner, then the refusal alone.
  const std::string refusal = " version 2.00\nMust be root to do this\n";
  ASSERT_GE(r.run.out.size(), refusal.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - refusal.size()), refusal);
  // The refusal comes before the first prompt, so none of the three steps is answered.
  EXPECT_EQ(r.answered, 0u);
  // LOGIN wins over LOGNAME.
  r = Run(Login("stores", "wrong"), {"LOGIN=root", "LOGNAME=guest"});
  EXPECT_EQ(r.answered, 3u);
}

TEST_F(Interactive, WrongPassword) {
  DialogueResult r = Run(Login("stores", "not-the-password"));
  ASSERT_TRUE(r.run.ended);
  EXPECT_EQ(After(r), "Cannot log to \"" + Users().user.name + "\"\n");
  // After the refusal the agent asks for a database again.
  EXPECT_NE(r.run.out.find("\n\nInput database name: "), std::string::npos) << r.run.out;
}

TEST_F(Interactive, UnknownDatabase) {
  DialogueResult r = Run(Login("nosuch", Users().user.password));
  ASSERT_TRUE(r.run.ended);
  EXPECT_EQ(After(r), "Cannot connect to \"nosuch\"\nError -329\n"
                      "Database (nosuch) not found or no system permission.\n\n");
  ExpectNoPassword(r);
}

TEST_F(Interactive, ElevenTablesWithoutAPrompt) {
  AddTables("plain", 1);
  DialogueResult r = Run(Login("plain", Users().user.password));
  ASSERT_TRUE(r.run.ended) << r.run.out;
  // plain holds nine system rows, items and t1, 11 rows in all, which fit on the first page, so no
  // pause prompt comes before Disconnected.
  EXPECT_EQ(After(r), "Connect to OL-Informix database \"plain\" version 7.31\n\n" + Listing(1, 9) +
                          "\"items\", 100\n\"t1\", 101\n" + "Disconnected\n");
  ExpectNoPassword(r);
}

// 9 system rows + items + 40 tables make 50 rows: 11 on the first page, 22 after an empty answer,
// then q ends the listing; three login steps and two pauses make 5 answers.
TEST_F(Interactive, PagesAndQuit) {
  AddTables("stores", 40);
  std::vector<DialogueStep> steps = Login("stores", Users().user.password);
  steps.push_back({kPause, ""});
  steps.push_back({kPause, "q"});
  DialogueResult r = Run(steps);
  ASSERT_TRUE(r.run.ended);
  EXPECT_EQ(r.answered, 5u);
  // items is TABID 100, t1 ... t40 follow it.
  std::string listing = Listing(1, 9) + "\"items\", 100\n";
  for (int i = 1; i <= 40; i++)
    listing += "\"t" + std::to_string(i) + "\", " + std::to_string(100 + i) + "\n";
  // 11 rows, the prompt, 22 rows, the prompt, then nothing more.
  std::vector<std::string> lines;
  // Each line keeps its newline; the listing ends in one, so find never gives npos here.
  for (size_t at = 0; at < listing.size();) {
    const size_t end = listing.find('\n', at);
    lines.push_back(listing.substr(at, end - at + 1));
    at = end + 1;
  }
  std::string want = "Connect to OL-Informix database \"stores\" version 7.31\n\n";
  for (int i = 0; i < 11; i++) want += lines[static_cast<size_t>(i)];
  want += kPause;
  for (int i = 11; i < 33; i++) want += lines[static_cast<size_t>(i)];
  want += kPause;
  // After the q nothing more is printed, not even Disconnected.
  EXPECT_EQ(After(r), want);
}

} // namespace
