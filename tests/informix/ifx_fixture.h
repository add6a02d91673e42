// What the Informix back end's tests share.
//
//   IfxAnswer, ReadAnswer  one answer as a client reads it, field by field
//   FakeAccounts           an account interface that records its calls, in
//                          place of the password and shadow files
//   IfxBackendTest         the back end's handlers run in the test process:
//                          a private data directory, a socket-pair
//                          connection, fake accounts, the session's state
//                          reset around each test
//   RootAccounts           fixture accounts in a private copy of /etc bound
//                          over it in a mount namespace of the test process
//                          (root only): real logins and switches
//   IfxAgentTest           the real agent under the harness, on a data
//                          directory the fixture's account may use
#ifndef ZOR_TESTS_IFX_FIXTURE_H
#define ZOR_TESTS_IFX_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/home.h"
#include "../common/pair_connection.h"
#include "agent_test.h"
#include "backend.h"
#include "ifxtest.h"
#include "harness.h"
#include "qelclient.h"

namespace ifxtest {

// A payload read field by field; reading past its end clears ok.
struct Fields {
  std::string bytes;
  size_t pos = 0;
  bool ok = true;
  int Int2();
  int Int4();
  int Byte();
  std::string NTS();
  std::string Raw(size_t n);
  bool AtEnd() const { return pos == bytes.size(); }
};

// One answer: its code, the statement handle of a statement answer, the
// triple, and the body left to read.
struct IfxAnswer {
  bool ok = false;
  int code = 0;
  int handle = 0;
  QclTriple triple;
  Fields body;
};

// Whether answer code carries a statement handle.
bool HasHandle(int code);
// The next answer on fd within a bounded wait (ok false when none came).
IfxAnswer ReadAnswer(int fd);

// ---------------------------------------------------------------------------
// Fake accounts.

struct FakeAccount {
  std::string stored; // the password file's field
  uint32_t uid = 1000, gid = 1000;
  std::string home = "/home/fake";
};

// The fake hash of password with a setting: "$t$" and the password when the
// setting begins with "$t$", else "*0" (crypt's failure token).
std::string FakeHash(const std::string &password);

struct FakeAccounts {
  std::map<std::string, FakeAccount> passwd;
  std::map<std::string, std::string> shadow; // readable entries
  bool needsSwitch = true;
  bool isRoot = true;
  int becomeResult = 1;  // what the switch answers
  bool applyEnv = false; // setEnv also sets the test process's environment
  std::vector<std::string> calls;
};
// The one instance the calls below record into; Install makes them the
// back end's account interface.
FakeAccounts &Fake();
void InstallFakeAccounts();

// ---------------------------------------------------------------------------
// The back end in the test process.

class IfxBackendTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new engine (OnLine or SE) in a fresh data directory.
  void Engine(bool online, const char *version = "7.31");
  // A database of the data directory (with a log unless told otherwise).
  void MakeDatabase(const char *name, bool logging = true, bool ansi = false);
  // Runs statements in database name through the layer, then closes it.
  void RunIn(const char *name, const std::vector<std::string> &statements);

  // Connect through the handler; account "alice" with password "secret"
  // exists unless a test changes the fake accounts.
  IfxAnswer Connect(const std::string &database, const std::string &user = "alice",
                    const std::string &password = "secret", short version = 200,
                    const std::string &server = "", const std::string &product = "prod");
  // The next answer the handlers sent, and whether nothing more is there.
  IfxAnswer Next();
  bool NothingMore();
  // The access and base configuration file, read as -config= reads it.
  void Config(const std::string &text);

  CSHandle c_ = 0;
  zortest::PairConnection pair_;
  std::unique_ptr<zortest::TempDir> home_;
  std::string dataDir_;
  std::unique_ptr<zortest::Home> engine_; // in dataDir_
};

// ---------------------------------------------------------------------------
// Real accounts (root only).

struct RootAccount {
  std::string name, password, home;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The fixture accounts: "ifxuser" (also in group "ifxextra"), "IfxMixed"
// (a name in mixed case, its hash in the password file), "ifxlocked" (its
// field locked with "!"), "ifxother"; by their shadow dates "ifxexpired"
// (expired on day 0, as chage -E 0 leaves it), "ifxchange" (last change on
// day 0: a change forced, as passwd -e leaves it), "ifxaged" (changed 100
// days ago, at most 30 days between changes, inactive 10 days after), "ifxdue"
// (the same with 365 inactive days: a change is due), "ifxbare" (no dates),
// "ifxlater" (expires in 1000 days); and "zstoor" with uid and gid 0.  Each
// password made up for this run.  Null, with the reason in *why, when the
// process does not run as root or the namespace cannot be made; made once
// per process, before any thread of a test.
struct RootAccounts {
  RootAccount user, mixed, locked, other;
  RootAccount expired, mustChange, aged, due, bare, later;
  RootAccount rootAlias;
  gid_t extraGroup = 0;
};
const RootAccounts *Accounts(std::string *why);
// Copies /etc as the calling process sees it into dir/etc, puts the fixture
// accounts into the copy's account files (in place of lines of the same
// names) and binds the copy over /etc.  Requires Accounts() made and the
// calling process in a mount namespace of its own with private mounts.
bool AccountsInPrivateEtc(const std::string &dir, std::string *why);

// ---------------------------------------------------------------------------
// The real agent.

struct IfxAgentOptions {
  bool online = true;
  std::vector<std::string> args; // after -output= and -debug
  std::vector<std::string> env;  // added to INFORMIXDIR and PATH
  bool debug = true;             // -debug
  bool traceFile = true;         // -output=<trace>; false: the trace is the console
};

class IfxAgentTest : public zortest::AgentTest {
protected:
  // Skips the test unless the fixture accounts are there.
  void SetUp() override;
  const RootAccounts &Users() const { return *accounts_; }
  // The data directory's engine and databases: "stores" (logged), "plain"
  // (no log), "ansi" (MODE ANSI), usable by the fixture's "ifxuser" and
  // "IfxMixed" only.
  void MakeData(bool online);
  void StartAgent(const IfxAgentOptions &options = {});

  std::string dataDir_;

private:
  const RootAccounts *accounts_ = nullptr;
};

} // namespace ifxtest

void PrintTo(const QclTriple &t, std::ostream *os);

#endif
