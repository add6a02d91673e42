// The Sybase agent's interactive test, run as "agent -inter" on a
// pseudo-terminal with a scripted dialogue, against the layer's fixture
// server.  The agent built for these tests reads the services and inetd
// files of the directory it starts in; each test writes them there, its
// inetd line pointing the agent at the fixture's server directory through
// -DSYBASE=.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend.h"
#include "fixture.h"
#include "instcheck.h"
#include "harness.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using zortest::AgentSpec;
using zortest::DialogueResult;
using zortest::DialogueStep;

// The agent's path, taken from a build-time define; Run starts this file and the inetd line
// written in SetUp names it as well.
const char kAgent[] = SYBASE_INTER_AGENT;
// The agent's page prompt, which the dialogue waits for and which the expected outputs contain
// word for word.
const char kPause[] = "Press enter to continue or q to quit: ";
// The listed database holds this many objects.
constexpr size_t kObjects = 50;

// Takes the part of the agent's path after its last slash as the service name. With no slash,
// rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept. For example,
// "/opt/bin/agent" gives "agent".
std::string ServiceName() {
  const std::string path = kAgent;
  return path.substr(path.rfind('/') + 1);
}

// The working directory for the agent, given back when the test ends.
class InDirectory {
public:
  // Saves the current directory and moves into dir. A failed chdir is only an EXPECT failure, so
  // the test goes on in the old directory.
  explicit InDirectory(const std::string &dir) {
    char here[PATH_MAX];
    // If getcwd fails, saved_ stays empty and the destructor moves nowhere.
    if (getcwd(here, sizeof here)) saved_ = here;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  // Runs when the object leaves scope, so the test process is back in its own directory even after
  // an early return from Run.
  ~InDirectory() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << saved_;
  }

private:
  std::string saved_;
};

// Each test gets a fresh temporary directory holding the agent's services and inetd.conf files. It
// also gets a test database topped up to exactly kObjects objects, and their expected listing
// lines are kept in listed_.
class Interactive : public ::testing::Test {
protected:
  void SetUp() override {
    // The agent refuses users other than root, as ANonRootLoginIsRefusedWithStatusZero shows, so
    // the test process itself must be root; otherwise every fixture test is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "the interactive test runs only for root";
    sybase_ = getenv("SYBASE");
    // Port 7778 must match the "Found: 7778/tcp" line that Opening expects.
    zortest::WriteFile(dir_.File("services"), "# fixture\n" + ServiceName() + "\t7778/tcp\n");
    zortest::WriteFile(dir_.File("inetd.conf"), ServiceName() + " stream tcp nowait root " +
                                                    kAgent + " " + ServiceName() +
                                                    " -DSYBASE=" + sybase_ + "\n");
    // The database test holds exactly kObjects objects.
    ctfix::Session sa;
    ASSERT_EQ(sa.connect("sa", ctfix::SaPassword), CS_SUCCEED);
    sa.run("use test");
    std::vector<std::string> rows;
    // Tables are created from t<count> up to t49 to bring the count to 50: with 47 objects already
    // present, t47, t48 and t49 are added. If there are already more than 50, none are made and
    // the ASSERT below fails.
    sa.run("select count(*) from sysobjects", &rows);
    ASSERT_EQ(rows.size(), 1u);
    for (int i = std::stoi(rows[0]); i < static_cast<int>(kObjects); i++)
      sa.run("create table t" + std::to_string(i) + " (x int)");
    rows.clear();
    // Each row comes back as "name|id" and is rewritten in the agent's listing form: the quoted
    // name, a comma and a space, then the id and a newline. The rows are kept in the order the
    // server returned them.
    sa.run("SELECT name, id FROM sysobjects", &rows);
    ASSERT_EQ(rows.size(), kObjects);
    for (const std::string &row : rows) {
      const size_t bar = row.find('|');
      listed_.push_back("\"" + row.substr(0, bar) + "\", " + row.substr(bar + 1) + "\n");
    }
  }

  // Starts the agent with -inter inside dir_, so it finds the files SetUp wrote, then plays the
  // steps. The env list defaults to LOGNAME=root, which the agent needs in order to go on.
  DialogueResult Run(const std::vector<DialogueStep> &steps,
                     std::vector<std::string> env = {"LOGNAME=root"}) {
    AgentSpec spec;
    spec.path = kAgent;
    spec.argv = {kAgent, "-inter"};
    spec.env = std::move(env);
    spec.env.push_back("PATH=/usr/bin:/bin");
    spec.env.push_back(std::string("SYBSERVNAME=") + ctfix::Server);
    // Sanitizer builds: the environment array that the process title's
    // set-up copies is dropped when the check's defines replace it.
    zortest::WriteFile(dir_.File("lsan.supp"), "leak:CSInitApplicationName\n");
    // The suppression file is rewritten on each run and named through LSAN_OPTIONS;
    // print_suppressions=0 stops LeakSanitizer from listing the suppressions it matched.
    spec.env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + dir_.File("lsan.supp"));
    // Held only for the RunDialogue call; the previous directory is restored as Run returns.
    InDirectory in(dir_.path());
    return zortest::RunDialogue(spec, steps, 60000);
  }

  // What the agent prints up to the log-on, for the fixture's inetd line.
  std::string Opening() const {
    // The typed answers do not appear between the three prompts, and the expected text ends with
    // two newlines after the password prompt.
    return "Searching \"" + ServiceName() +
           "\" in /etc/services\nFound: 7778/tcp\n \nSearching \"" + ServiceName() +
           "\" in /etc/inetd.conf\nDefine SYBASE=" + sybase_ + "\n\"" + kAgent +
           "\" found\n\nServer name: " + ctfix::Server +
           "\nInput database name: Input user name: Input password: \n\n";
  }

  // The third step carries an extra true flag that only the password step has.
  static std::vector<DialogueStep> Logon(const std::string &database, const std::string &user,
                                         const std::string &password) {
    return {{"Input database name: ", database},
            {"Input user name: ", user},
            {"Input password: ", password, true}};
  }

  // A failing ASSERT_TRUE leaves only this helper, so the calling test keeps running its own
  // checks afterwards.
  static void ExpectStatus(const DialogueResult &r, int code) {
    ASSERT_TRUE(r.run.ended) << "the agent did not end; output:\n" << r.run.out;
    EXPECT_TRUE(WIFEXITED(r.run.status) && WEXITSTATUS(r.run.status) == code)
        << zortest::DescribeStatus(r.run.status) << "\n"
        << r.run.out;
  }

  // Looks for the password in standard output, in standard error and in the echoed terminal text.
  static void ExpectNotShown(const DialogueResult &r, const std::string &password) {
    for (const std::string *text : {&r.run.out, &r.run.err, &r.echo})
      EXPECT_EQ(text->find(password), std::string::npos) << "the password was shown:\n" << *text;
  }

  zortest::TempDir dir_;
  std::string sybase_;
  std::vector<std::string> listed_;
};

// The pauses are answered alternately with an empty line and "go on". Six answers are offered, but
// only those the agent asks for are counted in r.answered. A run that lists everything still exits
// with status 1.
TEST_F(Interactive, ListsTheObjectsPageByPage) {
  std::vector<DialogueStep> steps = Logon("test", "sa", ctfix::SaPassword);
  for (int i = 0; i < 6; i++) steps.push_back({kPause, i % 2 == 0 ? "" : "go on"});
  const DialogueResult r = Run(steps);
  ExpectStatus(r, 1);
  const std::string opening = Opening();
  ASSERT_EQ(r.run.out.rfind(opening, 0), 0u) << r.run.out;
  // The messages of the change of database come before the listing; each
  // takes a line of the page, which began with the check's 5 lines at 4
  // and the dialogue's 6.
  const size_t listing =
      std::min(r.run.out.find(listed_[0], opening.size()), r.run.out.find(kPause, opening.size()));
  ASSERT_NE(listing, std::string::npos) << r.run.out;
  const std::string messages = r.run.out.substr(opening.size(), listing - opening.size());
  // Worked count: with one message line, onPage starts at 16, so the first pause comes before the
  // 7th object. The next page pauses before the 29th object. After the 50th no pause follows,
  // which gives 2 pauses and 5 answers.
  int onPage = 4 + 5 + 6;
  for (char ch : messages) onPage += ch == '\n' ? 1 : 0;

  std::string expected = opening + messages;
  size_t pauses = 0;
  for (const std::string &line : listed_) {
    // A pause prompt comes before an object line once 22 lines are on the page, and the page count
    // then starts again from zero.
    if (onPage >= 22) {
      expected += kPause;
      pauses++;
      onPage = 0;
    }
    expected += line;
    onPage++;
  }
  expected += "Disconnected\n";
  EXPECT_EQ(r.run.out, expected);
  // The three log-on answers plus one for each pause the agent printed.
  EXPECT_EQ(r.answered, 3 + pauses);
  EXPECT_GE(pauses, 2u);
  ExpectNotShown(r, ctfix::SaPassword);
}

TEST_F(Interactive, QAtAPauseCancelsAndDisconnects) {
  std::vector<DialogueStep> steps = Logon("test", "sa", ctfix::SaPassword);
  // The first pause is answered with "quit". The output must then end with that pause prompt
  // directly followed by Disconnected, and the last object must never be printed.
  steps.push_back({kPause, "quit"});
  const DialogueResult r = Run(steps);
  ExpectStatus(r, 1);
  EXPECT_EQ(r.answered, steps.size());
  const std::string tail = std::string(kPause) + "Disconnected\n";
  ASSERT_GE(r.run.out.size(), tail.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail) << r.run.out;
  EXPECT_EQ(r.run.out.find(listed_.back()), std::string::npos);
}

TEST_F(Interactive, ANonRootLoginIsRefusedWithStatusZero) {
  struct Case {
    std::vector<std::string> env;
  } cases[] = {{{"LOGIN=joe", "LOGNAME=root"}}, {{"LOGNAME=joe"}}};
  // The first case keeps LOGNAME=root but sets LOGIN to another user, and it is refused all the
  // same. Both cases end with status 0 before any prompt is answered.
  for (const Case &c : cases) {
    const DialogueResult r = Run(Logon("test", "sa", ctfix::SaPassword), c.env);
    ExpectStatus(r, 0);
    EXPECT_EQ(r.run.out, "Must be root to do this\n");
    EXPECT_EQ(r.answered, 0u);
  }
}

TEST_F(Interactive, AWrongPasswordPrintsTheServersMessage) {
  // A distinctive wrong password, so ExpectNotShown can find it if it appears in any output.
  const std::string wrong = "Not-the-password-42";
  const DialogueResult r = Run(Logon("test", "sa", wrong));
  ExpectStatus(r, 1);
  EXPECT_EQ(r.answered, 3u);
  EXPECT_EQ(r.run.out.rfind(Opening(), 0), 0u) << r.run.out;
  // The server's own message is printed in the Server(...) form before the agent's final Cannot
  // connect line.
  EXPECT_NE(r.run.out.find("Server("), std::string::npos) << r.run.out;
  EXPECT_NE(r.run.out.find("Login failed."), std::string::npos) << r.run.out;
  const std::string tail = "Cannot connect\n";
  ASSERT_GE(r.run.out.size(), tail.size());
  EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail) << r.run.out;
  ExpectNotShown(r, wrong);
}

TEST_F(Interactive, AnUnusableDatabaseIsNamed) {
  // One database name does not exist and one carries a second statement after a semicolon; each
  // must appear quoted in full in the agent's last line.
  for (const std::string database : {"nosuch", "test; drop table t1"}) {
    const DialogueResult r = Run(Logon(database, "sa", ctfix::SaPassword));
    ExpectStatus(r, 1);
    const std::string tail = "Cannot use \"" + database + "\"\n";
    ASSERT_GE(r.run.out.size(), tail.size());
    EXPECT_EQ(r.run.out.substr(r.run.out.size() - tail.size()), tail) << r.run.out;
  }
}

// The test's message callbacks: the text printed as data with the low
// byte of the number, the screen lines counted, and the error flag set by
// client messages of errors only.
TEST(InteractiveMessages, PrintedAsDataAndCounted) {
  // Each case gives the message number and text, the exact printed line, the screen lines added to
  // count and the expected QelErrorIsSet.
  struct Case {
    bool server;
    CS_INT number;
    std::string text;
    std::string printed;
    int lines;
    int errorSet;
  } cases[] = {
      {false, (2 << 8) | 33, "Failed", "Client(33):Failed\n", 1, 1},
      {false, (2 << 8) | 51, "Ignored kind", "Client(51):Ignored kind\n", 1, 0},
      {false, (2 << 8) | 132, "Also", "Client(132):Also\n", 1, 0},
      {false, 33, "Severity zero", "Client(33):Severity zero\n", 1, 0},
      {false, (5 << 8) | 7, "100%s %n done\n", "Client(7):100%s %n done\n", 1, 1},
      {true, 5701, "Changed database context to 'test'.",
       "Server(69):Changed database context to 'test'.\n", 1, 0},
      {true, 4002, "Login failed.\n", "Server(162):Login failed.\n", 1, 0},
      {true, 1, std::string(90, 'x'), "Server(1):" + std::string(90, 'x') + "\n", 2, 0},
      {true, 1, std::string(151, 'y'), "Server(1):" + std::string(151, 'y') + "\n", 3, 0},
  };
  // Both globals are reset before every case, so each case checks only what its own callback did.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    QelErrorIsSet = 0;
    count = 0;
    ::testing::internal::CaptureStdout();
    if (c.server) {
      CS_SERVERMSG m{};
      // Only the low byte of the number is printed: 5701 is 22 * 256 + 69, giving Server(69); 4002
      // gives 162; (2 << 8) | 33 gives 33.
      m.msgnumber = c.number;
      // The texts include printf directives and a trailing newline, and the expected lines show
      // them printed literally, with the newline not doubled.
      std::snprintf(m.text, sizeof m.text, "%s", c.text.c_str());
      m.textlen = static_cast<CS_INT>(c.text.size());
      EXPECT_EQ(MsgS(nullptr, nullptr, &m), CS_SUCCEED);
    } else {
      CS_CLIENTMSG m{};
      m.msgnumber = c.number;
      std::snprintf(m.msgstring, sizeof m.msgstring, "%s", c.text.c_str());
      m.msgstringlen = static_cast<CS_INT>(c.text.size());
      // In these cases the flag is set only for the client numbers (2 << 8) | 33 and (5 << 8) | 7.
      // The numbers 51 and 132 under the same high byte, and 33 with a high byte of 0, leave it at
      // 0.
      EXPECT_EQ(MsgC(nullptr, nullptr, &m), CS_SUCCEED);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    // Longer printed lines count as more screen lines: the 100-character line counts 2 and the
    // 161-character line counts 3.
    EXPECT_EQ(count, c.lines);
    EXPECT_EQ(QelErrorIsSet, c.errorSet);
  }
}

} // namespace
