// The UNIX login of the connecting user: the check over an account
// interface that records its calls (their order, each failure, quoted
// names, the hash kept for later checks), the login environment and the
// switch; and, as root, real logins and switches over fixture accounts in a
// private copy of /etc, which an account file replaced by rename outside
// leaves in place.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "ifxopts.h"

namespace {

using ifxtest::Fake;
using ifxtest::FakeAccount;
using ifxtest::FakeHash;

class LoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    ifxtest::InstallFakeAccounts();
    Fake().passwd["bob"] = FakeAccount{FakeHash("pw"), 1002, 1002, "/home/bob"};
    Fake().shadow["bob"] = FakeHash("other");
    Fake().passwd["locked"] = FakeAccount{"x", 1003, 1003, "/home/locked"};
    Fake().shadow["locked"] = "!" + FakeHash("pw");
    Fake().passwd["starred"] = FakeAccount{"x", 1004, 1004, "/home/starred"};
    Fake().shadow["starred"] = "*";
    Fake().passwd["nofield"] = FakeAccount{"", 1005, 1005, "/home/nofield"};
    Fake().passwd["Mixed"] = FakeAccount{"x", 1006, 1006, "/home/mixed"};
    Fake().shadow["Mixed"] = FakeHash("m");
    Fake().passwd["\"\""] = FakeAccount{FakeHash("q"), 1007, 1007, "/home/q"};
  }
  void TearDown() override {
    IfxAccounts = IfxSystemAccounts;
    IfxLoginReset();
  }
};

struct CheckCase {
  const char *user;
  const char *password;
  int result;
  std::vector<std::string> calls;
};

TEST_F(LoginTest, CheckLooksUpThePasswordFileThenTheShadowFile) {
  const CheckCase cases[] = {
      {"alice", "secret", 1, {"passwd alice", "hash x", "shadow alice", "hash $t$secret"}},
      {"alice", "wrong", 0, {"passwd alice", "hash x", "shadow alice", "hash $t$secret"}},
      {"alice", "", 0, {"passwd alice", "hash x", "shadow alice", "hash $t$secret"}},
      // The password file's own hash is enough when it matches.
      {"bob", "pw", 1, {"passwd bob", "hash $t$pw"}},
      {"bob", "other", 1, {"passwd bob", "hash $t$pw", "shadow bob", "hash $t$other"}},
      {"", "x", 0, {}},
      {"nobody", "x", 0, {"passwd nobody"}},
      // Locked and empty fields are never hashed against.
      {"locked", "pw", 0, {"passwd locked", "hash x", "shadow locked"}},
      {"starred", "pw", 0, {"passwd starred", "hash x", "shadow starred"}},
      {"nofield", "", 0, {"passwd nofield", "shadow nofield"}},
      // A quoted name loses its quotes; two quotes alone stay as they are.
      {"\"Mixed\"", "m", 1, {"passwd Mixed", "hash x", "shadow Mixed", "hash $t$m"}},
      {"Mixed", "m", 1, {"passwd Mixed", "hash x", "shadow Mixed", "hash $t$m"}},
      {"\"\"", "q", 1, {"passwd \"\"", "hash $t$q"}},
      {"\"Mixed", "m", 0, {"passwd \"Mixed"}},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    Fake().calls.clear();
    EXPECT_EQ(QelChangeUser(c.user, c.password), c.result);
    EXPECT_EQ(Fake().calls, c.calls);
  }
}

TEST_F(LoginTest, TheCheckHasNoSideEffect) {
  ASSERT_EQ(QelChangeUser("alice", "secret"), 1);
  for (const std::string &call : Fake().calls)
    EXPECT_TRUE(call.rfind("become", 0) != 0 && call.rfind("env", 0) != 0) << call;
}

TEST_F(LoginTest, TheHashThatMatchedFirstServesWhenTheShadowFileIsOutOfReach) {
  ASSERT_EQ(QelChangeUser("alice", "secret"), 1);
  Fake().shadow.clear(); // the process no longer runs as root
  Fake().calls.clear();
  EXPECT_EQ(QelChangeUser("alice", "secret"), 1);
  EXPECT_EQ(Fake().calls,
            (std::vector<std::string>{"passwd alice", "hash x", "shadow alice", "hash $t$secret"}));
  EXPECT_EQ(QelChangeUser("alice", "wrong"), 0);
  // Another account never checked before cannot be checked now.
  Fake().passwd["carol"] = FakeAccount{"x", 1010, 1010, "/home/carol"};
  EXPECT_EQ(QelChangeUser("carol", "secret"), 0);
  // A readable shadow entry wins over the kept hash.
  Fake().shadow["alice"] = FakeHash("changed");
  EXPECT_EQ(QelChangeUser("alice", "secret"), 0);
  EXPECT_EQ(QelChangeUser("alice", "changed"), 1);
}

struct SwitchCase {
  const char *name;
  bool needsSwitch, isRoot;
  int becomeResult;
  int result;
  std::vector<std::string> calls;
};

TEST_F(LoginTest, SwitchOnlyToTheAcceptedAccount) {
  const SwitchCase cases[] = {
      {"switched as root", true, true, 1, 1, {"become alice"}},
      {"already that user", false, false, 1, 1, {"become alice"}},
      {"a switch needed, not root", true, false, 1, 0, {}},
      {"a step failed", true, true, -1, -1, {"become alice"}},
      {"the account went away", true, true, 0, 0, {"become alice"}},
  };
  for (const SwitchCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(QelChangeUser("alice", "secret"), 1);
    Fake().needsSwitch = c.needsSwitch;
    Fake().isRoot = c.isRoot;
    Fake().becomeResult = c.becomeResult;
    Fake().calls.clear();
    EXPECT_EQ(IfxLoginSwitch(), c.result);
    EXPECT_EQ(Fake().calls, c.calls);
  }
  // A failed check leaves nothing to switch to.
  Fake().becomeResult = 1;
  Fake().isRoot = true;
  ASSERT_EQ(QelChangeUser("alice", "wrong"), 0);
  Fake().calls.clear();
  EXPECT_EQ(IfxLoginSwitch(), 0);
  IfxLoginEnvironment();
  EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(LoginTest, EnvironmentNamesTheAccount) {
  ASSERT_EQ(QelChangeUser("\"Mixed\"", "m"), 1);
  Fake().calls.clear();
  IfxLoginEnvironment();
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"env HOME=/home/mixed", "env LOGNAME=Mixed"}));
}

// ---------------------------------------------------------------------------
// Real accounts, as root.

// Runs body in a child process (a switch cannot be undone) and gives its
// exit code: 0 for success, else the number of the check that failed.
int InChild(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || !zortest::WaitExit(pid, 20000, &status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class RootLoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    accounts_ = ifxtest::Accounts(&why);
    if (accounts_ == nullptr) GTEST_SKIP() << why;
    IfxAccounts = IfxSystemAccounts;
    IfxLoginReset();
  }
  void TearDown() override { IfxLoginReset(); }
  const ifxtest::RootAccounts *accounts_ = nullptr;
};

bool RunsAs(uid_t uid, gid_t gid) {
  uid_t r, e, s;
  gid_t rg, eg, sg;
  return getresuid(&r, &e, &s) == 0 && getresgid(&rg, &eg, &sg) == 0 && r == uid && e == uid &&
         s == uid && rg == gid && eg == gid && sg == gid;
}

bool InGroup(gid_t group) {
  gid_t groups[64];
  int n = getgroups(64, groups);
  return n > 0 && std::find(groups, groups + n, group) != groups + n;
}

TEST_F(RootLoginTest, CheckThenSwitchToTheAccount) {
  const ifxtest::RootAccount &u = accounts_->user;
  const gid_t extra = accounts_->extraGroup;
  int status = InChild([&] {
    setenv("HOME", "/root", 1);
    if (QelChangeUser(u.name.c_str(), "not it") != 0) return 1;
    if (QelChangeUser(u.name.c_str(), u.password.c_str()) != 1) return 2;
    if (geteuid() != 0) return 3; // the check switched nothing
    IfxLoginEnvironment();
    if (IfxLoginSwitch() != 1) return 4;
    if (!RunsAs(u.uid, u.gid)) return 5;
    if (!InGroup(extra) || InGroup(0)) return 6;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || u.home != cwd) return 7;
    if (!getenv("HOME") || u.home != getenv("HOME")) return 8;
    if (!getenv("LOGNAME") || u.name != getenv("LOGNAME")) return 9;
    if (setuid(0) == 0) return 10;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(RootLoginTest, RefusedAccountsAndNames) {
  const ifxtest::RootAccounts &a = *accounts_;
  struct Case {
    std::string user, password;
    int result;
  };
  const Case cases[] = {
      {a.user.name, a.other.password, 0},
      {a.locked.name, a.locked.password, 0},
      {a.other.name, a.other.password, 1},
      {"\"" + a.mixed.name + "\"", a.mixed.password, 1}, // its hash in the password file
      {a.mixed.name, a.mixed.password, 1},
      {"ifxmixed", a.mixed.password, 0}, // no account of that spelling
      {"zz_no_such_user", "x", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(QelChangeUser(c.user.c_str(), c.password.c_str()), c.result);
  }
  EXPECT_EQ(geteuid(), 0u);
}

// The shadow dates refuse as the system's login does; an account of uid 0
// is refused unless root logins are allowed, and its own name is that of
// the uid's first entry.
TEST_F(RootLoginTest, DatesAndUidZero) {
  const ifxtest::RootAccounts &a = *accounts_;
  struct Case {
    const ifxtest::RootAccount *account;
    int rootLogin, result;
    std::string accountName;
  };
  const Case cases[] = {
      {&a.expired, 0, 0, ""},   {&a.mustChange, 0, 0, ""},    {&a.aged, 0, 0, ""},
      {&a.due, 0, 0, ""},       {&a.bare, 0, 1, a.bare.name}, {&a.later, 0, 1, a.later.name},
      {&a.rootAlias, 0, 0, ""}, {&a.rootAlias, 1, 1, "root"}, {&a.user, 1, 1, a.user.name},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.account->name + (c.rootLogin ? " with root logins" : ""));
    RootLogin = c.rootLogin;
    EXPECT_EQ(QelChangeUser(c.account->name.c_str(), c.account->password.c_str()), c.result);
    EXPECT_EQ(IfxLoginAccountName(), c.accountName);
  }
  RootLogin = 0;
  EXPECT_EQ(geteuid(), 0u);
}

TEST_F(RootLoginTest, AfterTheSwitchOnlyThatAccountLogsInAgain) {
  const ifxtest::RootAccounts &a = *accounts_;
  int status = InChild([&] {
    if (QelChangeUser(a.user.name.c_str(), a.user.password.c_str()) != 1) return 1;
    if (IfxLoginSwitch() != 1) return 2;
    // The shadow file is out of reach now: the kept hash serves.
    if (QelChangeUser(a.user.name.c_str(), a.user.password.c_str()) != 1) return 3;
    if (QelChangeUser(a.user.name.c_str(), "not it") != 0) return 4;
    if (IfxLoginSwitch() != 0) return 5; // the failed check left nothing
    if (QelChangeUser(a.user.name.c_str(), a.user.password.c_str()) != 1) return 6;
    if (IfxLoginSwitch() != 1) return 7; // no switch needed
    // Another account: its shadow entry cannot be read.
    if (QelChangeUser(a.other.name.c_str(), a.other.password.c_str()) != 0) return 8;
    // Its hash in the password file checks, but the switch is refused.
    if (QelChangeUser(a.mixed.name.c_str(), a.mixed.password.c_str()) != 1) return 9;
    if (IfxLoginSwitch() != 0) return 10;
    if (!RunsAs(a.user.uid, a.user.gid)) return 11;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// The account files of a machine are replaced by rename (useradd, passwd):
// the fixture's logins see their own copy all the same.  Here the machine's
// /etc is a copy bound over /etc in a mount namespace of the test's own; the
// fixture is made from it in a namespace below that one, and the files of
// the outer copy are then replaced by rename from the outer namespace.
TEST_F(RootLoginTest, AccountFilesReplacedByRenameLeaveTheFixtureAsItWas) {
  const ifxtest::RootAccount &u = accounts_->user;
  zortest::TempDir machine, fixture;
  int status = InChild([&] {
    std::string why;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      return 1;
    const std::string etc = machine.File("etc");
    std::filesystem::create_directory(etc, "/etc");
    for (const char *name : {"passwd", "shadow", "group"})
      zortest::WriteFile(etc + "/" + name, zortest::ReadFile(std::string("/etc/") + name));
    if (mount(etc.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) return 2;
    int ready[2], go[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ready) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM, 0, go) != 0)
      return 3;
    pid_t inner = fork();
    if (inner == 0) {
      close(ready[0]);
      close(go[1]);
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          !ifxtest::AccountsInPrivateEtc(fixture.path(), &why))
        _exit(4);
      if (!zortest::WriteAll(ready[1], "r") || zortest::ReadByte(go[0], 10000) != 'g') _exit(5);
      IfxLoginReset();
      if (getpwnam("newcomer") != nullptr) _exit(6);
      _exit(QelChangeUser(u.name.c_str(), u.password.c_str()) == 1 ? 0 : 7);
    }
    close(ready[1]);
    close(go[0]);
    if (inner < 0 || zortest::ReadByte(ready[0], 10000) != 'r') return 8;
    // New account files without the fixture's accounts, renamed over the
    // outer copy's (a bind of each single file would be dropped now).
    for (const char *name : {"passwd", "shadow", "group"}) {
      const std::string path = std::string("/etc/") + name, fresh = path + ".new";
      zortest::WriteFile(fresh, "newcomer:x:12345:12345::/:/bin/sh\n");
      if (rename(fresh.c_str(), path.c_str()) != 0) return 9;
    }
    if (getpwnam("newcomer") == nullptr || getpwnam(u.name.c_str()) != nullptr) return 10;
    if (!zortest::WriteAll(go[1], "g")) return 11;
    int innerStatus = 0;
    if (!zortest::WaitExit(inner, 10000, &innerStatus)) return 12;
    return WIFEXITED(innerStatus) ? WEXITSTATUS(innerStatus) : 13;
  });
  EXPECT_EQ(status, 0);
}

} // namespace
