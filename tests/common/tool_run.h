// Running a command-line tool from a test: its exit status and all that it
// prints.  Header only, so that a test of any folder can use it without
// linking anything.
#ifndef ZOR_TEST_TOOL_RUN_H
#define ZOR_TEST_TOOL_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zortest {

struct ToolResult {
  int status;      // the exit status; -1 when the tool did not start or did not exit
  std::string out; // standard output and standard error, interleaved
};

// Runs command, a shell command line, with its standard error joined to
// its standard output.
inline ToolResult RunTool(const std::string &command) {
  ToolResult r{-1, ""};
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

} // namespace zortest

#endif
