// Running a command-line tool from a test: its exit status and all that it
// prints.  Header only, so that a test of any folder can use it without
// linking anything.
#ifndef ZOR_TEST_TOOL_RUN_H
#define ZOR_TEST_TOOL_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

struct ToolOutput {
  int status;      // the exit status; -1 when the tool did not start or did not exit
  std::string out; // standard output
  std::string err; // standard error
};

// Runs command, a shell command line, with input on its standard input;
// keeps its standard output and standard error apart.
inline ToolOutput RunToolApart(const std::string &command, const std::string &input = "") {
  ToolOutput r{-1, "", ""};
  char in[] = "/tmp/toolinXXXXXX", err[] = "/tmp/toolerrXXXXXX";
  int fi = mkstemp(in), fe = mkstemp(err);
  if (fi >= 0 && write(fi, input.data(), input.size()) == static_cast<ssize_t>(input.size())) {
    FILE *p = popen(("(" + command + ") <" + in + " 2>" + err).c_str(), "r");
    if (p) {
      char buf[512];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
      int st = pclose(p);
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      std::ifstream e(err);
      r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    }
  }
  if (fi >= 0) close(fi), unlink(in);
  if (fe >= 0) close(fe), unlink(err);
  return r;
}

} // namespace zortest

#endif
