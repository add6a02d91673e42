// A program whose title the tests read back: it retitles itself with the
// text given on its standard input, reports its environment variable ZOR,
// replaces ZOR and waits for its input to close (at most 20 seconds).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cslayer.h"

extern char **environ;

int main(int argc, char **argv) {
  alarm(20);
  CSInitApplicationName(argc, argv, environ);
  char title[4096];
  if (fgets(title, sizeof title, stdin) == nullptr) return 1;
  title[strcspn(title, "\n")] = '\0';
  CSSetApplicationName(title);
  const char *zor = getenv("ZOR");
  printf("%s|%s\n", zor ? zor : "(none)", argv[1] == nullptr ? "one" : "more");
  fflush(stdout);
  // A variable replaced as an agent's options replace them: the string it
  // held must stay owned (a leak check at exit would fail the helper).
  setenv("ZOR", "replaced", 1);
  char rest[16];
  while (fgets(rest, sizeof rest, stdin) != nullptr) {
  }
  return 0;
}
