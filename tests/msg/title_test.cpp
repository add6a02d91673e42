// The process title, read back from /proc/PID/cmdline of a helper program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "msgtest.h"

namespace {

class Title : public MsgTest {};

struct HelperRun {
  std::string cmdline; // as the process listing reads it
  std::string reply;
  int status = -1; // its wait status
};

HelperRun RunHelper(std::vector<std::string> args, std::vector<std::string> env,
                    const std::string &title) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char *> argv, envp;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  HelperRun run;
  EXPECT_EQ(posix_spawn(&pid, TITLE_HELPER, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  std::string line = title + "\n";
  EXPECT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  char reply[256];
  struct pollfd p = {out[0], POLLIN, 0};
  if (poll(&p, 1, 10000) == 1) {
    ssize_t n = read(out[0], reply, sizeof reply);
    if (n > 0) run.reply.assign(reply, static_cast<size_t>(n));
  }
  std::ifstream proc("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::stringstream text;
  text << proc.rdbuf();
  run.cmdline = text.str();
  close(in[1]);
  waitpid(pid, &run.status, 0);
  close(out[0]);
  return run;
}

TEST_F(Title, WrittenOverArgumentsAndEnvironment) {
  // The area runs from argument zero to the NUL of the last environment
  // string: "/x/helper" NUL "abcdefghij" NUL "ZOR=0123456789", 35 bytes
  // before that NUL; a title may take 33 of them.
  const std::vector<std::string> args = {"/x/helper", "abcdefghij"};
  const std::vector<std::string> env = {"ZOR=0123456789"};
  const int area = 9 + 1 + 10 + 1 + 14;
  struct Case {
    const char *name;
    std::string title;
    std::string shown; // the area's bytes before its final NUL
  } cases[] = {
      {"short title blank-padded", "srv: Watch dog (7)",
       "srv: Watch dog (7)" + std::string(area - 18, ' ')},
      {"title of area minus 2", std::string(area - 2, 't'), std::string(area - 2, 't') + "  "},
      {"long title cut", std::string(100, 'L'), std::string(area - 2, 'L') + "  "},
  };
  for (const auto &c : cases) {
    HelperRun run = RunHelper(args, env, c.title);
    EXPECT_EQ(run.reply, "0123456789|one\n") << c.name; // environment kept, one argument left
    std::string shown = run.cmdline.substr(0, run.cmdline.find('\0'));
    EXPECT_EQ(shown, c.shown) << c.name;
    // The moved environment stays owned when a variable is replaced.
    EXPECT_EQ(run.status, 0) << c.name;
  }
}

TEST_F(Title, EmptyEnvironmentEndsAtLastArgument) {
  HelperRun run = RunHelper({"/x/helper", "abc"}, {}, "a long title that does not fit");
  EXPECT_EQ(run.reply, "(none)|one\n");
  // Area "/x/helper\0abc" is 13 bytes: 11 characters of the title, 2 blanks.
  EXPECT_EQ(run.cmdline.substr(0, run.cmdline.find('\0')), "a long titl  ");
}

} // namespace
