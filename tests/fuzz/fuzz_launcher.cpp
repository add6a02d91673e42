// Fuzz target: the launcher's parameter files. The input is a parameter
// file the launcher is pointed at; the agent it would start does not exist,
// so the launcher returns after its failed exec. Files it names in turn
// are read as well (the input may name itself).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "caller_paths.h"

int zorload_main(int argc, char **argv);

// The launcher's system log line (vsyslog renamed): kept out of the
// machine's log, which every input would otherwise reach.
extern "C" void zorload_vsyslog(int, const char *, va_list) {}

static std::string g_dir, g_path;
static std::vector<std::string> g_environment; // as the process started

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzzpaths::KeepCallerPaths(argc, argv);
  char dir[] = "/tmp/zorfuzz-launch-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  g_dir = dir;
  for (char **e = environ; *e != nullptr; ++e) g_environment.emplace_back(*e);
  g_path = g_dir + "/params";
  // The launcher refuses to run on a terminal.
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, 0) < 0) abort();
  close(null);
  if (chdir(dir) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The launcher runs once per process: it puts -D texts into the
  // environment and appends to LD_LIBRARY_PATH for each Sybase directory.
  // Every input starts from the environment a fresh launcher would see, so
  // that neither grows from input to input.
  clearenv();
  for (std::string &e : g_environment) putenv(e.data());
  FILE *f = fopen(g_path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  std::string agent = g_dir + "/no-such-agent";
  std::string file = "-file=" + g_path;
  std::string fi = "-fi=params";
  char *argv[] = {agent.data(), file.data(), fi.data(), nullptr};
  zorload_main(3, argv);
  return 0;
}
