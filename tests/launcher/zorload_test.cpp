// Behaviour of the launcher zorload, driven as inetd drives it: argument zero
// is the agent's full path (here a fake agent that reports what it received),
// standard input is not a terminal, and the environment is given explicitly.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFakeAgentStatus = 7;
constexpr int kTimedOut = -1;

// The harness's temporary directory, seen as a path.
struct TempDir {
  zortest::TempDir dir;
  fs::path path{dir.path()};
};

std::string Slurp(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path &file, const std::string &text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string Replace(std::string text, const std::string &dir) {
  for (std::size_t at; (at = text.find("@D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

struct RunResult {
  int status = kTimedOut; // exit status, or kTimedOut (also on a signal)
  std::string out, err;
};

// Puts the calling process (a child about to run zorload) into mount
// namespace of its own in which /dev is the folder dev, so that its system
// log socket, /dev/log, is one the test reads; a user namespace too when it
// is not root. False when the system allows neither.
bool SeeDevAs(const fs::path &dev) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const std::string uidMap = "0 " + std::to_string(uid) + " 1";
    const std::string gidMap = "0 " + std::to_string(gid) + " 1";
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", uidMap);
    WriteFile("/proc/self/gid_map", gidMap);
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dev.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
}

// Runs zorload with `argv` (argument zero included) and exactly `env` as its
// environment; standard input is `stdin_fd`, or /dev/null when it is -1; the
// working directory is `cwd`, or the test's own when it is empty. It sees
// the folder `dev` as /dev (SeeDevAs; status 125 when it cannot); without
// one, an empty folder where the system allows it, so that what it logs
// never reaches the machine's log.
// The run is killed after ten seconds so that a test can never hang.
RunResult RunLauncher(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      const fs::path &dir, int stdin_fd = -1, const fs::path &cwd = {},
                      const fs::path &dev = {}) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const fs::path quiet = dir / "quiet-dev";
  if (dev.empty()) fs::create_directories(quiet);
  std::vector<char *> args, envs;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  for (const std::string &e : env) envs.push_back(const_cast<char *>(e.c_str()));
  args.push_back(nullptr);
  envs.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (!SeeDevAs(dev.empty() ? quiet : dev) && !dev.empty()) _exit(125);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(ZORLOAD_PATH, args.data(), envs.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (done == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

// What the fake agent reported.
struct AgentView {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
};

AgentView ParseAgentOutput(const std::string &out) {
  AgentView view;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("arg ")) {
      view.args.push_back(line.substr(4));
    } else if (line.starts_with("env ")) {
      std::string entry = line.substr(4);
      std::size_t eq = entry.find('=');
      view.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
  }
  return view;
}

std::string AgentBaseName() { return fs::path(FAKE_AGENT_PATH).filename().string(); }

// "@D" in any text stands for the case's temporary directory.
struct Case {
  const char *name;
  std::vector<std::string> args;                          // after argument zero
  std::vector<std::string> env;                           // the launcher's whole environment
  std::vector<std::pair<std::string, std::string>> files; // name, content
  std::vector<std::pair<std::string, std::string>> want;  // variable, value
  std::vector<std::string> unset;                         // variables absent
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::string kLongValue(248, 'x');

const Case kCases[] = {
    {"sybase_without_library_path",
     {"-DSYBASE=/opt/sybase", "-DLANG=C"},
     {"KEEP=1"},
     {},
     {{"LD_LIBRARY_PATH", "/opt/sybase/lib"},
      {"SYBASE", "/opt/sybase"},
      {"LANG", "C"},
      {"KEEP", "1"}},
     {}},
    {"sybase_with_library_path",
     {"-DSYBASE=/opt/sybase"},
     {"LD_LIBRARY_PATH=/zt/usr/lib"},
     {},
     {{"LD_LIBRARY_PATH", "/zt/usr/lib:/opt/sybase/lib"}, {"SYBASE", "/opt/sybase"}},
     {}},
    {"sybase_with_empty_library_path",
     {"-DSYBASE=/opt/sybase"},
     {"LD_LIBRARY_PATH="},
     {},
     {{"LD_LIBRARY_PATH", "/opt/sybase/lib"}},
     {}},
    {"sybase_drops_empty_library_path_elements",
     {"-DSYBASE=/opt/sybase"},
     {"LD_LIBRARY_PATH=::/zt/a::/zt/b:"},
     {},
     {{"LD_LIBRARY_PATH", "/zt/a:/zt/b:/opt/sybase/lib"}},
     {}},
    {"sybase_twice_extends_twice",
     {"-DSYBASE=/a", "-DSYBASE=/b"},
     {},
     {},
     {{"LD_LIBRARY_PATH", "/a/lib:/b/lib"}, {"SYBASE", "/b"}},
     {}},
    {"definition_replaces_value", {"-DLANG=C", "-DLANG=fr"}, {"LANG=de"}, {}, {{"LANG", "fr"}}, {}},
    {"other_arguments_passed_over",
     {"-x=@D/p", "-file", "@D/p", "-filex=@D/p", "-=@D/p", "-output=/dev/null"},
     {},
     {{"p", "-DREAD=1\n"}},
     {},
     {"READ"}},
    {"file_like_command_line",
     {"-file=@D/p", "-timer=10"},
     {},
     {{"p", "# -DCOMMENT=1\n\n-DSYBASE=/opt/sybase\n-DLANG=C\n"}},
     {{"LD_LIBRARY_PATH", "/opt/sybase/lib"}, {"SYBASE", "/opt/sybase"}, {"LANG", "C"}},
     {"COMMENT"}},
    {"short_prefixes_read_file",
     {"-f=@D/p", "-fi=@D/q"},
     {},
     {{"p", "-DP=1\n"}, {"q", "-DQ=1\n"}},
     {{"P", "1"}},
     {"Q"}},
    {"fi_prefix_reads_file", {"-fi=@D/q"}, {}, {{"q", "-DQ=1\n"}}, {{"Q", "1"}}, {}},
    {"arguments_after_file_not_looked_at",
     {"-DBEFORE=1", "-file=@D/p", "-DAFTER=1"},
     {},
     {{"p", "-DINSIDE=1\n"}},
     {{"BEFORE", "1"}, {"INSIDE", "1"}},
     {"AFTER"}},
    {"file_names_another_file",
     {"-file=@D/p1"},
     {},
     {{"p1", "-DONE=1\n-fil=@D/p2\n-DSKIPPED=1\n"}, {"p2", "-DTWO=2\n"}},
     {{"ONE", "1"}, {"TWO", "2"}},
     {"SKIPPED"}},
    {"missing_file_ignored", {"-file=@D/missing", "-DNEXT=1"}, {}, {}, {{"NEXT", "1"}}, {}},
    {"last_line_without_newline_kept_whole",
     {"-file=@D/p"},
     {},
     {{"p", "-DFIRST=ab\n-DLAST=abc"}},
     {{"FIRST", "ab"}, {"LAST", "abc"}},
     {}},
    {"long_line_read_in_pieces",
     {"-file=@D/p"},
     {},
     {{"p", "-DLONG=" + kLongValue + "-DTAIL=t\n"}},
     {{"LONG", kLongValue}, {"TAIL", "t"}},
     {}},
    {"file_naming_itself_ends",
     {"-file=@D/p"},
     {},
     {{"p", "-DSELF=1\n-file=@D/p\n"}},
     {{"SELF", "1"}},
     {}},
};

class LauncherCase : public testing::TestWithParam<Case> {};

TEST_P(LauncherCase, AgentGetsArgumentsAndPreparedEnvironment) {
  const Case &c = GetParam();
  TempDir dir;
  const std::string d = dir.path.string();
  for (const auto &[name, content] : c.files) WriteFile(dir.path / name, Replace(content, d));

  std::vector<std::string> argv{FAKE_AGENT_PATH}, env;
  for (const std::string &a : c.args) argv.push_back(Replace(a, d));
  for (const std::string &e : c.env) env.push_back(Replace(e, d));

  RunResult run = RunLauncher(argv, env, dir.path);
  ASSERT_EQ(run.status, kFakeAgentStatus) << run.err;
  EXPECT_EQ(run.err, "");
  AgentView agent = ParseAgentOutput(run.out);

  std::vector<std::string> want_args = argv;
  want_args[0] = AgentBaseName();
  EXPECT_EQ(agent.args, want_args);
  for (const auto &[name, value] : c.want) {
    auto it = agent.env.find(name);
    ASSERT_NE(it, agent.env.end()) << name;
    EXPECT_EQ(it->second, Replace(value, d)) << name;
  }
  for (const std::string &name : c.unset) EXPECT_EQ(agent.env.count(name), 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherCase, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Launcher, ParameterFilesStopAfterSixteenLevels) {
  TempDir dir;
  for (int k = 1; k <= 17; ++k)
    WriteFile(dir.path / ("f" + std::to_string(k)),
              "-DL" + std::to_string(k) +
                  "=1\n-file=" + (dir.path / ("f" + std::to_string(k + 1))).string() + "\n");
  RunResult run =
      RunLauncher({FAKE_AGENT_PATH, "-file=" + (dir.path / "f1").string()}, {}, dir.path);
  ASSERT_EQ(run.status, kFakeAgentStatus);
  AgentView agent = ParseAgentOutput(run.out);
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(agent.env.count("L" + std::to_string(k)), 1u) << k;
  EXPECT_EQ(agent.env.count("L17"), 0u);
}

TEST(Launcher, FailedExecEndsQuietlyWithStatusZero) {
  TempDir dir;
  RunResult run = RunLauncher({(dir.path / "no-such-agent").string(), "-DX=1"}, {}, dir.path);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// An agent the launcher would start again, or one found through the
// working directory, is refused: the launcher ends quietly at once instead
// of starting itself for ever.
TEST(Launcher, RefusesItselfAndAgentsRelativeToTheWorkingDirectory) {
  TempDir dir;
  const fs::path launcherDir = fs::path(ZORLOAD_PATH).parent_path();
  ASSERT_NO_THROW(fs::create_symlink(ZORLOAD_PATH, dir.path / "zorodbc"));
  ASSERT_NO_THROW(fs::create_symlink(FAKE_AGENT_PATH, dir.path / "agent"));
  struct Refused {
    const char *what;
    std::string zero;
    fs::path cwd;
  };
  const Refused cases[] = {
      {"the launcher by its path", ZORLOAD_PATH, {}},
      {"the launcher through a link", (dir.path / "zorodbc").string(), {}},
      {"the launcher by its name in its directory", fs::path(ZORLOAD_PATH).filename().string(),
       launcherDir},
      {"an agent in the working directory", "agent", dir.path},
      {"an agent below the working directory", "./agent", dir.path},
  };
  for (const Refused &k : cases) {
    SCOPED_TRACE(k.what);
    RunResult run = RunLauncher({k.zero, "-DX=1"}, {}, dir.path, -1, k.cwd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ""); // no agent ran
    EXPECT_EQ(run.err, "");
  }
}

// What the launcher says in the system log when it does not start the
// agent, or passes a parameter file over; the client sees nothing of it.
TEST(Launcher, SaysInTheSystemLogWhyItStartedNoAgent) {
  TempDir dir;
  const fs::path dev = dir.path / "dev";
  fs::create_directory(dev);
  int log = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(log, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  const std::string socketPath = (dev / "log").string();
  ASSERT_LT(socketPath.size(), sizeof at.sun_path);
  std::strcpy(at.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(log, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  chmod(socketPath.c_str(), 0666);
  const std::string missing = (dir.path / "missing").string();
  struct Said {
    const char *what;
    std::vector<std::string> argv;
    std::string said;
  } cases[] = {
      {"a missing agent",
       {(dir.path / "no-such-agent").string()},
       "agent " + (dir.path / "no-such-agent").string() +
           " not started: No such file or directory"},
      {"a relative agent",
       {"no-such-agent"},
       "agent no-such-agent not started: not an absolute path"},
      {"the launcher itself", {ZORLOAD_PATH}, "not started: it is zorload itself"},
      {"a missing parameter file",
       {FAKE_AGENT_PATH, "-file=" + missing},
       "parameter file " + missing + " passed over: No such file or directory"},
  };
  for (const Said &c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = RunLauncher(c.argv, {}, dir.path, -1, {}, dev);
    if (run.status == 125) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_TRUE(run.status == 0 || run.status == kFakeAgentStatus) << run.status;
    EXPECT_EQ(run.err, "");
    std::string logged;
    char line[2048];
    for (ssize_t n; (n = recv(log, line, sizeof line, MSG_DONTWAIT)) > 0;)
      logged.append(line, static_cast<size_t>(n)) += '\n';
    EXPECT_NE(logged.find("zorload["), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.said), std::string::npos) << logged;
  }
  close(log);
}

TEST(Launcher, RefusesTerminal) {
  TempDir dir;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  RunResult run = RunLauncher({FAKE_AGENT_PATH, "-DX=1"}, {}, dir.path, slave);
  close(slave);
  close(master);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ""); // the agent never ran
  EXPECT_EQ(run.err.rfind("This program cannot be run on a tty\n"
                          "Should be used with inetd\n"
                          "Please report to documentation\n"
                          "usage (a line of /etc/inetd.conf):\n",
                          0),
            0u)
      << run.err;
}

// Asked for help at a terminal, the launcher prints its usage on standard
// output.
TEST(Launcher, PrintsItsUsageAtATerminal) {
  TempDir dir;
  for (const char *help : {"--help", "-h"}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    RunResult run = RunLauncher({FAKE_AGENT_PATH, help}, {}, dir.path, slave);
    close(slave);
    close(master);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage (a line of /etc/inetd.conf):\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

} // namespace
