// zorload: the program that inetd can start in place of an agent.
//
// It prepares the agent's environment from -D definitions and parameter
// files (a Sybase directory also extends LD_LIBRARY_PATH), then replaces
// itself with the agent program named by its own argument zero (an absolute
// path, never the launcher itself). The agent receives the launcher's
// arguments unchanged, except that argument zero is cut to its base name;
// it reads them, and the same parameter files, as its own options. The launcher writes nothing on
// success, and any failure after the terminal check ends with status 0 and nothing on the
// connection: the client simply sees it close. Why it did not start the agent, and a parameter
// file it passed over, go to the system log (facility daemon, tag "zorload"), where an
// administrator of a program that inetd starts looks.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage =
    "usage (a line of /etc/inetd.conf):\n"
    "  SERVICE stream tcp nowait USER /PATH/zorload /PATH/AGENT [-DNAME=VALUE | -file=FILE]...\n"
    "zorload sets the -D variables and those of the parameter files, then starts AGENT.\n";

// A parameter-file line is read in pieces of at most this many characters,
// its newline included; a longer line becomes several arguments.
constexpr std::size_t kLinePieceMax = 255;

// A parameter file may name further parameter files. Past this depth none is
// read any more, so that a file naming itself (directly or round a ring)
// cannot keep the launcher from ever starting the agent.
constexpr int kMaxFileDepth = 16;

// One line in the system log: standard error is the client's connection
// under inetd, and the client must see nothing but the connection's end.
void Log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Log(int priority, const char *format, ...) {
  openlog("zorload", LOG_PID, LOG_DAEMON);
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
  closelog();
}

// putenv keeps the very string it is given, so every text put into the
// environment must outlive the execv. The store is deliberately never freed.
void PutEnvironment(std::string text) {
  static auto *store = new std::deque<std::string>;
  store->push_back(std::move(text)); // a deque never moves its elements
  putenv(store->back().data());
}

// A -D argument: the text after "-D" goes into the environment. A Sybase
// directory first appends its lib directory to LD_LIBRARY_PATH, so that the
// agent finds the Sybase shared libraries. The path written has no empty
// element: the loader would read one as the working directory.
void Define(std::string_view arg) {
  constexpr std::string_view kSybase = "-DSYBASE=";
  if (arg.starts_with(kSybase)) {
    std::string value;
    const char *path = std::getenv("LD_LIBRARY_PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view element = rest.substr(0, colon);
      if (!element.empty()) value.append(element).append(":");
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    value.append(arg.substr(kSybase.size())).append("/lib");
    PutEnvironment("LD_LIBRARY_PATH=" + value);
  }
  PutEnvironment(std::string(arg.substr(2)));
}

// Whether the agent path names the launcher's own program (through a link
// too): starting it would start the launcher again, for ever.
bool IsThisProgram(const char *agent) {
  struct stat self, other;
  return stat("/proc/self/exe", &self) == 0 && stat(agent, &other) == 0 &&
         self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

// The path of a parameter-file option: any prefix of "-file" of at least two
// characters, followed by "=" and the path. Anything else gives nothing.
std::optional<std::string> ParameterFilePath(std::string_view arg) {
  constexpr std::string_view kFile = "-file";
  std::size_t n = arg.find('=');
  if (n == std::string_view::npos || n < 2 || n > kFile.size() ||
      arg.substr(0, n) != kFile.substr(0, n))
    return std::nullopt;
  return std::string(arg.substr(n + 1));
}

// Adds one piece of a parameter-file line to `lines` unless it is blank (just
// the newline) or a "#" comment. The piece loses its newline; a piece without
// one (the rest of an unterminated last line, or the first part of a long
// line) keeps every character.
void KeepPiece(const std::string &piece, std::vector<std::string> &lines) {
  if (piece == "\n" || piece.front() == '#') return;
  if (piece.back() == '\n')
    lines.push_back(piece.substr(0, piece.size() - 1));
  else
    lines.push_back(piece);
}

// Appends the kept lines of the parameter file at `path` to `lines`.
// Returns false, and leaves `lines` alone, when the file cannot be opened.
bool ReadParameterFile(const std::string &path, std::vector<std::string> &lines) {
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::string piece;
  for (;;) {
    int c = std::getc(file);
    if (c != EOF) piece.push_back(static_cast<char>(c));
    if (!piece.empty() && (c == EOF || c == '\n' || piece.size() == kLinePieceMax)) {
      KeepPiece(piece, lines);
      piece.clear();
    }
    if (c == EOF) break;
  }
  std::fclose(file);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // --help alone prints the usage, status 0, wherever it is asked but on a
  // client's connection.
  struct stat input;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0 &&
      !(fstat(STDIN_FILENO, &input) == 0 && S_ISSOCK(input.st_mode))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // At a terminal someone reads: the reason and the usage. Under inetd
  // nothing is ever written on the connection.
  if (isatty(STDIN_FILENO)) {
    bool help = false;
    for (int i = 1; i < argc; ++i)
      help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    if (help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fputs("This program cannot be run on a tty\n"
               "Should be used with inetd\n"
               "Please report to documentation\n",
               stderr);
    std::fputs(kUsage, stderr);
    return 0;
  }
  // Without an argument zero there is no agent to start.
  if (argc < 1 || argv[0] == nullptr) {
    Log(LOG_ERR, "no agent to start: the inetd line gives no argument zero");
    return 0;
  }

  // The vector being looked at: the command line's at first, then the one
  // built from the last parameter file read (its own argument zero first).
  // The arguments that followed a -file= option are not looked at.
  std::vector<std::string> current(argv, argv + argc);
  int depth = 0;
  for (std::size_t i = 1; i < current.size(); ++i) {
    if (current[i].starts_with("-D")) {
      Define(current[i]);
      continue;
    }
    std::optional<std::string> path = ParameterFilePath(current[i]);
    if (!path) continue;
    if (depth == kMaxFileDepth) {
      Log(LOG_WARNING, "parameter file %s passed over: more than %d levels of parameter files",
          path->c_str(), kMaxFileDepth);
      continue;
    }
    std::vector<std::string> next{current[0]};
    if (!ReadParameterFile(*path, next)) {
      Log(LOG_WARNING, "parameter file %s passed over: %s", path->c_str(), std::strerror(errno));
      continue;
    }
    ++depth;
    current = std::move(next);
    i = 0; // the loop goes on with the file's first line
  }

  // The vectors built from parameter files are never passed on: the agent
  // gets the command line itself and reads its parameter files again.
  // Argument zero is taken relative to nothing (an inetd line names the
  // agent by its absolute path), and never names the launcher itself.
  char *agent = argv[0];
  if (agent[0] != '/') {
    Log(LOG_ERR,
        "agent %s not started: not an absolute path (the inetd line names the agent by "
        "its full path after zorload's)",
        agent);
    return 0;
  }
  if (IsThisProgram(agent)) {
    Log(LOG_ERR, "agent %s not started: it is zorload itself", agent);
    return 0;
  }
  char *slash = std::strrchr(agent, '/');
  argv[0] = slash != nullptr ? slash + 1 : agent;
  execv(agent, argv);
  Log(LOG_ERR, "agent %s not started: %s", agent, std::strerror(errno));
  return 0;
}
