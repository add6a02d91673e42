// One-shot handlers without system-call restart (see sysvsig.h).
#include "sysvsig.h"

#include <signal.h>
#include <string.h>

static volatile sig_atomic_t installs = 0;

unsigned SysVSignalInstalls(void) { return static_cast<unsigned>(installs); }

SysVHandler SysVSignal(int sig, SysVHandler handler) {
  installs = installs + 1;
  struct sigaction action;
  struct sigaction previous;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER; // no SA_RESTART: EINTR reaches the loops
  if (sigaction(sig, &action, &previous) != 0) return SIG_ERR;
  return previous.sa_handler;
}
