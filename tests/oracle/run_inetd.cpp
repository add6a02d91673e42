// zorodbc-inetd: a small inetd for machines without one, from the test
// harness's stand-in: it listens on a free loopback port, writes the port
// number to a file, and starts the program for each connection with the
// connection on descriptors 0 and 1, as inetd does.  SIGTERM or SIGINT
// ends it and the agents it started.
//
//   zorodbc-inetd port-file program argument-zero [arguments...]
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "harness.h"

extern char **environ;

namespace {
volatile sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }
} // namespace

int main(int argc, char **argv) {
  const char *usage = "usage: zorodbc-inetd port-file program argument-zero [arguments...]\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    fputs(usage, stdout);
    return 0;
  }
  if (argc < 4) {
    fputs(usage, stderr);
    return 2;
  }
  zortest::AgentSpec spec;
  spec.path = argv[2];
  for (int i = 3; i < argc; i++) spec.argv.push_back(argv[i]);
  for (char **e = environ; *e != nullptr; e++) spec.env.push_back(*e);

  struct sigaction action = {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  zortest::InetdStandIn inetd(spec);
  if (inetd.port() <= 0) {
    fprintf(stderr, "zorodbc-inetd: cannot listen on the loopback address\n");
    return 1;
  }
  {
    FILE *out = fopen(argv[1], "w");
    if (out == nullptr) {
      fprintf(stderr, "zorodbc-inetd: cannot write %s\n", argv[1]);
      return 1;
    }
    fprintf(out, "%d\n", inetd.port());
    fclose(out);
  }
  // The handler may run on the stand-in's own thread: look every second.
  while (!stopping) sleep(1);
  return 0;
}
