// The command line every benchmark shares: --help or -h prints what the
// benchmark measures and its options on standard output (status 0); an
// argument it does not take is named, with the usage, on standard error
// (status 2). Options come first: the words after the first that does not
// begin with "-" (an agent's command line) are not looked at.
#ifndef ZOR_BENCH_USAGE_H
#define ZOR_BENCH_USAGE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorbench {

// Ends the process with the usage when the options ask for help.
inline void HelpIfAsked(int argc, char **argv, const char *usage) {
  for (int i = 1; i < argc && argv[i][0] == '-'; i++)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      std::exit(0);
    }
}

// Ends the process: arg is no argument of the benchmark.
[[noreturn]] inline void UnknownArgument(const char *arg, const char *usage) {
  std::fprintf(stderr, "unknown argument %s\n%s", arg, usage);
  std::exit(2);
}

} // namespace zorbench

#endif
