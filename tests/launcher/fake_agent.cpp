// A stand-in for an agent: writes the argument vector and the environment it
// was started with on its standard output, one item a line, so that a test
// can see exactly what the launcher handed over.
//   arg <text>   one line per argument, argument zero first
//   env <text>   one line per environment string

#include <cstdio>

extern char **environ;

int main(int argc, char **argv) {
  for (int i = 0; i < argc; ++i) std::printf("arg %s\n", argv[i]);
  for (char **e = environ; *e != nullptr; ++e) std::printf("env %s\n", *e);
  return 7; // a status of its own, so a test can tell it ran
}
