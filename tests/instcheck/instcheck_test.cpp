// The installation check on temporary services and inetd files, and the
// first steps of the interactive tests.  Each case runs in a child process,
// since the check changes the process (environment, ids, directory).
#include "instcheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Replaces every $D by the case directory.
std::string Expand(std::string text, const std::string &dir) {
  // Each search starts again from the beginning, so every $D is replaced, adjacent ones included.
  for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

// Each test gets a fresh temporary directory holding bin/agent, bin/zorload and lib/zorload, and
// the check is pointed at services and inetd files written there instead of the system's.
class InstCheck : public ::testing::Test {
protected:
  void SetUp() override {
    // Checks that the temporary directory is one of the test's own before files are created
    // directly in it.
    ASSERT_NE(dir_, "/tmp");
    ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/lib").c_str(), 0755), 0);
    // Empty files, since the cases only need them to exist; lib has no agent, which the "no agent
    // beside the launcher" case relies on.
    for (const char *f : {"/bin/agent", "/bin/zorload", "/lib/zorload"})
      std::ofstream(dir_ + f) << "";
  }
  void Write(const std::string &name, const std::string &text) {
    // Only the text gets $D expanded, not the file name.
    std::ofstream(dir_ + "/" + name) << Expand(text, dir_);
  }
  // Runs body in a child with its standard output in a file and a time
  // limit; *printed gets the output, the result is the exit status.
  template <typename Body> int InChild(Body body, std::string *printed) {
    std::string out = dir_ + "/out";
    // Flushed before fork, so text already buffered is not written twice, once by each process.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      // A child that hangs, for example on terminal input, is killed after 20 seconds and reported
      // as 100 plus SIGALRM.
      alarm(20);
      if (!freopen(out.c_str(), "w", stdout)) _exit(99);
      int status = body();
      fflush(stdout);
      // _exit skips the exit handlers and the test framework's teardown in the child; only the
      // parent reports results.
      _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    *printed = text.str();
    // A normal exit gives its status, and a signal gives 100 plus its number, so a killed child
    // never looks like a result of 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

  zortest::TempDir tmp_;
  // Initialised from tmp_, which is declared first and so is constructed before this member.
  std::string dir_ = tmp_.path();
};

// One services entry and the lines the check prints on finding it; InetdSeen opens the inetd
// search with a blank line.
const char Services[] = "# services\nagent\t5000/tcp\n";
const char ServicesSeen[] = "Searching \"agent\" in /etc/services\nFound: 5000/tcp\n";
const char InetdSeen[] = " \nSearching \"agent\" in /etc/inetd.conf\n";

// Compared with Case.services and Case.inetd; the file is then left deleted rather than written.
const char NoFile[] = "<none>";

struct Case {
  const char *name;
  std::string services; // NoFile: no such file
  std::string inetd;
  // Passed as QelControlFiles' last argument: 0, 1, QEL_CHECK_LOG_AS or QEL_CHECK_AS_ROOT.
  int logAs;
  std::string printed; // after the services and inetd search lines
  // The check's return value, expected as the child's exit status: 1 where the binary is found, 0
  // otherwise.
  int result;
  // Expected value of the global count after the check.
  int count;
  std::vector<const char *> env; // NAME=value, or NAME alone: unset
};

TEST_F(InstCheck, Cases) {
  // Parameter files: params has one define per line, params2 two on one line, and loop names
  // itself. The expected output shows the loop file read 16 times before the check goes on.
  Write("params", "-DIC_A=1\n-DIC_B=2\n");
  Write("params2", "-DIC_A=3 -DIC_B=4\n");
  Write("loop", "-DIC_A=5 -file=$D/loop\n");
  std::string ok = std::string(ServicesSeen) + InetdSeen;
  std::string loopDefines;
  for (int i = 0; i < 16; i++) loopDefines += "Define IC_A=5\n";
  const char *direct = "agent stream tcp nowait root $D/bin/agent agent";
  const char *viaLauncher = "agent stream tcp nowait root $D/bin/zorload $D/bin/agent";
  std::string d = direct, l = viaLauncher;
  // Traced rules: in services a leading blank is allowed, while "agentx", "#agent" and a bare
  // "agent" without a port do not match. In inetd, "nowait.100" is accepted but "nowait.x" is not.
  // The prefixes -f=, -fi=, -fil= and -file= all name a parameter file. Defines after the file,
  // like IC_SKIPPED, are not made. Through zorload, argument zero must be the agent's full path,
  // and a lone -D is passed over.
  std::vector<Case> cases = {
      {"no services file",
       NoFile,
       "",
       0,
       "Searching \"agent\" in /etc/services\n\nCannot open /etc/services\n",
       0,
       1,
       {}},
      {"two services entries",
       "agent 5000/tcp\n  agent\t5001/tcp # x\n",
       NoFile,
       0,
       "Searching \"agent\" in /etc/services\nFound: 5000/tcp\nFound: 5001/tcp # x\n"
       "\nMore than one \"agent\" found in /etc/services\n",
       0,
       3,
       {}},
      {"only a longer name",
       "agentx 5000/tcp\n#agent 5000/tcp\nagent\n",
       NoFile,
       0,
       "Searching \"agent\" in /etc/services\n\n\"agent\" not found in /etc/services\n",
       0,
       1,
       {}},
      {"no inetd file", Services, NoFile, 0, ok + "\nCannot open /etc/inetd.conf\n", 0, 3, {}},
      {"no inetd line",
       Services,
       "other stream tcp nowait root /x other\n",
       0,
       ok + "\n\"agent\" not found in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"two inetd lines",
       Services,
       "agent stream\n agent stream\n",
       0,
       ok + "\nMore than one \"agent\" found in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"datagram",
       Services,
       "agent dgram tcp nowait root $D/bin/agent agent\n",
       0,
       ok + "\n\"dgram\" should be \"stream\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"short line",
       Services,
       "agent stream tcp\n",
       0,
       ok + "\n\"\" should be \"nowait\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"an unprivileged account",
       Services,
       "agent stream tcp nowait nobody $D/bin/agent agent\n",
       0,
       ok + "\"$D/bin/agent\" found\n",
       1,
       4,
       {}},
      {"nowait with inetd's limit of starts a minute",
       Services,
       "agent stream tcp nowait.100 nobody $D/bin/agent agent\n",
       0,
       ok + "\"$D/bin/agent\" found\n",
       1,
       4,
       {}},
      {"nowait with a limit that is no number",
       Services,
       "agent stream tcp nowait.x nobody $D/bin/agent agent\n",
       0,
       ok + "\n\"nowait.x\" should be \"nowait\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      // The agent would fail the switch and send its client nothing.
      {"a user switch the account cannot make",
       Services,
       "agent stream tcp nowait nobody $D/bin/agent agent -DIC_A=1 -DUSER=root\n",
       QEL_CHECK_LOG_AS,
       ok + "Define IC_A=1\n\n\"-DUSER=root\" cannot serve: inetd starts the agent as "
            "\"nobody\", which cannot become \"root\" (only root can)\n",
       0,
       4,
       {}},
      {"no such account",
       Services,
       "agent stream tcp nowait zz_no_such_user $D/bin/agent agent\n",
       0,
       ok + "\n\"zz_no_such_user\" in /etc/inetd.conf is no user of this system\n",
       0,
       3,
       {}},
      {"root for an agent that becomes its clients",
       Services,
       "agent stream tcp nowait nobody $D/bin/agent agent\n",
       QEL_CHECK_AS_ROOT,
       ok + "\n\"nobody\" should be \"root\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"root given to an agent that becomes its clients",
       Services,
       d + "\n",
       QEL_CHECK_AS_ROOT,
       ok + "\"$D/bin/agent\" found\n",
       1,
       4,
       {}},
      {"no binary",
       Services,
       "agent stream tcp nowait root $D/bin/none agent\n",
       0,
       ok + "\nBinary \"$D/bin/none\" not found\n",
       0,
       3,
       {}},
      {"wrong argument zero",
       Services,
       "agent stream tcp nowait root $D/bin/agent other\n",
       0,
       ok + "\n\"other\" should be \"agent\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"defines and a parameter file",
       Services,
       "agent\tstream tcp nowait\troot $D/bin/agent agent -DIC_SID=prod -f=$D/params "
       "-DIC_SKIPPED=1\n",
       0,
       ok + "Define IC_SID=prod\nDefine IC_A=1\nDefine IC_B=2\n\"$D/bin/agent\" found\n",
       1,
       7,
       {"IC_SID=prod", "IC_A=1", "IC_B=2", "IC_SKIPPED"}},
      {"through the launcher",
       Services,
       l + " -D -file=$D/params2\n",
       0,
       ok + "Define IC_A=3\nDefine IC_B=4\n\"$D/bin/agent\" found\n",
       1,
       6,
       {"IC_A=3", "IC_B=4"}},
      {"launcher with a plain argument zero",
       Services,
       "agent stream tcp nowait root $D/bin/zorload agent\n",
       0,
       ok + "\n\"agent\" should be \"$D/bin/agent\" in /etc/inetd.conf\n",
       0,
       3,
       {}},
      {"no agent beside the launcher",
       Services,
       "agent stream tcp nowait root $D/lib/zorload $D/lib/agent\n",
       0,
       ok + "\nBinary \"$D/lib/agent\" not found\n",
       0,
       3,
       {}},
      {"no parameter file",
       Services,
       d + " -DIC_A=7 -fil=$D/none\n",
       0,
       ok + "Define IC_A=7\nParameter file \"$D/none\" not found\n",
       0,
       4,
       {"IC_A=7"}},
      {"unknown user",
       Services,
       d + " -DUSER=zz_no_such_user\n",
       1,
       ok + "Define USER=zz_no_such_user\n\"$D/bin/agent\" found\n",
       1,
       5,
       {"USER=zz_no_such_user"}},
      {"user without the switch",
       Services,
       d + " -DUSER=root\n",
       0,
       ok + "Define USER=root\n\"$D/bin/agent\" found\n",
       1,
       5,
       {"USER=root"}},
      {"parameter file naming itself",
       Services,
       d + " -fi=$D/loop\n",
       0,
       ok + loopDefines + "\"$D/bin/agent\" found\n",
       1,
       20,
       {"IC_A=5"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string services = dir_ + "/services", inetd = dir_ + "/inetd.conf";
    unlink(services.c_str());
    unlink(inetd.c_str());
    if (c.services != NoFile) Write("services", c.services);
    if (c.inetd != NoFile) Write("inetd.conf", c.inetd);
    std::string printed;
    int status = InChild(
        [&] {
          // The child clears every variable the cases look at, so values inherited from the test
          // runner cannot show up. count is reset because the cases compare its value after the
          // check.
          for (const char *name : {"IC_A", "IC_B", "IC_SID", "IC_SKIPPED", "USER"}) unsetenv(name);
          count = 0;
          int result = QelControlFiles("agent", services.c_str(), inetd.c_str(), c.logAs);
          printf("count=%d\n", count);
          // Prints NAME=value for a set variable and NAME alone for an unset one, the same
          // notation as Case.env.
          for (const char *e : c.env) {
            std::string name(e, strcspn(e, "="));
            const char *value = getenv(name.c_str());
            printf("%s%s%s\n", name.c_str(), value ? "=" : "", value ? value : "");
          }
          return result;
        },
        &printed);
    // The env entries hold no $D, so they are appended verbatim after the count line.
    std::string expected = Expand(c.printed, dir_) + "count=" + std::to_string(c.count) + "\n";
    for (const char *e : c.env) expected += std::string(e) + "\n";
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(status, c.result);
  }
}

TEST_F(InstCheck, UserFieldSwitchesToTheAccount) {
  struct passwd *pw = getpwnam("nobody");
  if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and the nobody account";
  // Copied in the parent before fork; the child compares its ids against it after the check has
  // switched user.
  uid_t uid = pw->pw_uid;
  Write("services", Services);
  Write("inetd.conf", "agent stream tcp nowait root $D/bin/agent agent -DUSER=nobody -DIC_A=1\n");
  std::string services = dir_ + "/services", inetd = dir_ + "/inetd.conf", printed;
  int status = InChild(
      [&] {
        // inetd names root and -DUSER=nobody is given, so with logAs 1 the check becomes nobody
        // and sets LOGNAME; "Log as nobody" is printed before the defines.
        int result = QelControlFiles("agent", services.c_str(), inetd.c_str(), 1);
        const char *logname = getenv("LOGNAME");
        printf("%s %s\n", geteuid() == uid && getuid() == uid ? "switched" : "not switched",
               logname ? logname : "");
        return result;
      },
      &printed);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed, std::string(ServicesSeen) + InetdSeen + "Log as nobody\nDefine IC_A=1\n\"" +
                         dir_ + "/bin/agent\" found\nswitched nobody\n");
}

TEST_F(InstCheck, FailedUserSwitchFailsTheCheck) {
  struct passwd *pw = getpwnam("nobody");
  if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and two accounts";
  // Read before the next look-up overwrites the record.
  uid_t uid = pw->pw_uid;
  gid_t gid = pw->pw_gid;
  if (!getpwnam("daemon")) GTEST_SKIP() << "needs root and two accounts";
  Write("services", Services);
  Write("inetd.conf", "agent stream tcp nowait root $D/bin/agent agent -DUSER=daemon -DIC_A=1\n");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // readable after the child drops root
  std::string services = dir_ + "/services", inetd = dir_ + "/inetd.conf", printed;
  int status = InChild(
      [&] {
        // As an ordinary user, becoming another one must fail.
        if (setgid(gid) != 0 || setuid(uid) != 0) return 9;
        // inetd names root, but the child already runs as nobody and cannot become daemon.
        // initgroups then fails with EPERM, the reason is printed, and the check returns 0.
        return QelControlFiles("agent", services.c_str(), inetd.c_str(), 1);
      },
      &printed);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, std::string(ServicesSeen) + InetdSeen +
                         "Cannot log as daemon: initgroups failed: Operation not permitted\n");
}

// The switch itself: the ids all become the account's, the groups its
// own, the working directory its home (the root directory when the home
// cannot be entered); the environment only when asked for; nothing to do
// for a process that already runs as the account.
TEST_F(InstCheck, SwitchUserSetsEveryIdAndTheWorkingDirectory) {
  struct passwd *pw = getpwnam("nobody");
  if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and the nobody account";
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  const std::string home = pw->pw_dir;
  std::string printed;
  int status = InChild(
      [&] {
        setenv("HOME", "/before", 1);
        const char *step = "";
        // An unknown account gives 0 and leaves the process as root, so the next call can still
        // switch.
        if (QelSwitchUser("zz_no_such_user", 1, &step) != 0) return 1;
        // With its second argument 0, HOME is left as set above, which the later check against
        // "/before" confirms.
        if (QelSwitchUser("nobody", 0, &step) != 1) return 2;
        uid_t r, e, s;
        gid_t rg, eg, sg;
        if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) return 3;
        if (getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid) return 4;
        gid_t groups[64];
        int n = getgroups(64, groups);
        // None of the remaining groups may be 0, so root's groups must have been dropped.
        for (int i = 0; i < n; i++)
          if (groups[i] == 0) return 5;
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 6;
        // The expected directory is the home when nobody may search it, otherwise "/".
        if (std::string(cwd) != (access(home.c_str(), X_OK) == 0 ? home : "/")) return 7;
        if (std::string(getenv("HOME")) != "/before") return 8;
        // Already the account: nothing to switch, the environment set.
        if (QelSwitchUser("nobody", 1, &step) != 1) return 9;
        if (std::string(getenv("LOGNAME") ? getenv("LOGNAME") : "") != "nobody") return 10;
        if (std::string(getenv("HOME")) != home) return 11;
        return 0;
      },
      &printed);
  EXPECT_EQ(status, 0) << printed;
}

// The first steps of an interactive test, with a terminal on standard
// input when tty is set.
struct Prologue {
  // result is what QelTestPrologue must return. The child exits with result + 1 so that -1 fits an
  // exit status. printedStart is a prefix the output must begin with, and empty means there must
  // be no output at all.
  const char *name;
  bool tty;
  bool asNobody;
  const char *login, *logname; // null: unset
  int result;
  const char *printedStart;
};

TEST_F(InstCheck, InteractivePrologue) {
  // Terminal cases run only as root with a nobody account; elsewhere they are skipped.
  bool root = geteuid() == 0 && getpwnam("nobody");
  Prologue cases[] = {
      {"no terminal", false, false, nullptr, nullptr, -1, ""},
      {"other login name", true, false, nullptr, "scott", 0, "Must be root to do this\n"},
      {"LOGIN before LOGNAME", true, false, "scott", "root", 0, "Must be root to do this\n"},
      {"root goes on to the check", true, false, "root", "scott", 0,
       "Searching \"zz-no-such-agent\" in /etc/services\n"},
      {"not the effective root", true, true, nullptr, nullptr, 0, "Must be root to do this\n"},
  };
  for (const Prologue &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tty && !root) continue; // the outcome at a terminal depends on the user
    std::string printed;
    int status = InChild(
        [&] {
          int master, slave;
          if (c.tty) {
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 98;
            // The pty slave becomes standard input; without a terminal, /dev/null is used, and
            // then the prologue returns -1 and prints nothing.
            dup2(slave, 0);
          } else {
            dup2(open("/dev/null", O_RDONLY), 0);
          }
          unsetenv("LOGIN");
          unsetenv("LOGNAME");
          // Traced cases: LOGIN wins over LOGNAME. LOGIN scott with LOGNAME root is refused, while
          // LOGIN root with LOGNAME scott goes on. A nobody process with neither name set is still
          // refused.
          if (c.login) setenv("LOGIN", c.login, 1);
          if (c.logname) setenv("LOGNAME", c.logname, 1);
          if (c.asNobody) {
            struct passwd *pw = getpwnam("nobody");
            if (setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) return 97;
          }
          count = 0;
          // Once the prologue goes on it searches the real /etc/services for the path's last part,
          // so only the start of the output is compared.
          int result = QelTestPrologue("/opt/x/zz-no-such-agent", 1);
          // A prologue that goes on must have set SIGINT to be ignored; signal returns the handler
          // it replaces.
          if (result >= 0 && signal(SIGINT, SIG_DFL) != SIG_IGN) return 96;
          return result + 1;
        },
        &printed);
    EXPECT_EQ(status, c.result + 1);
    // rfind with position 0 returning 0 is a starts-with test.
    EXPECT_EQ(printed.rfind(c.printedStart, 0), 0u) << printed;
    if (!*c.printedStart) {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST_F(InstCheck, ReadingTerminalLines) {
  std::string printed;
  int status = InChild(
      [] {
        int fds[2];
        if (pipe(fds) != 0) return 98;
        // The last line has no newline, and the write end is closed so that the fourth read meets
        // end of input.
        const char input[] = "abc\nlonger line here\nlast";
        if (write(fds[1], input, sizeof input - 1) != ssize_t(sizeof input - 1)) return 97;
        close(fds[1]);
        dup2(fds[0], 0);
        // With 5 bytes, "abc" returns 3. "longer line here" comes back as "long" with 4, and the
        // rest of that line is dropped, since the next read gives "last" with 4. The end of input
        // then returns -1.
        char line[5];
        for (int i = 0; i < 4; i++) {
          int n = QelReadLine(line, sizeof line, 1);
          printf("%d:%s\n", n, n >= 0 ? line : "");
        }
        return 0;
      },
      &printed);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "3:abc\n4:long\n4:last\n-1:\n");
}

TEST_F(InstCheck, HiddenReadRestoresTheEcho) {
  std::string printed;
  int status = InChild(
      [] {
        int master, slave;
        // A real terminal is needed, because the echo setting exists only on a terminal.
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 98;
        dup2(slave, 0);
        // The line is written to the master before the read, so it is already waiting; the read
        // returns "secret", 6 bytes, without the newline.
        if (write(master, "secret\n", 7) != 7) return 97;
        char line[32];
        if (QelReadLine(line, sizeof line, 1) != 6 || strcmp(line, "secret") != 0) return 1;
        struct termios t;
        // After the read, ECHO must be set again in the terminal's local flags.
        if (tcgetattr(0, &t) != 0 || !(t.c_lflag & ECHO)) return 2;
        return 0;
      },
      &printed);
  EXPECT_EQ(status, 0);
}

} // namespace
