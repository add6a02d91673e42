// The host's signal hook for test programs that run a back end's modules
// in their own process: a logon there must not take over the test
// process's signals.  The agent programs link the real hook.
#include "mainserv.h"

extern "C" void HookSignals(void) {}
// Nothing ends a request early in a test process.
extern "C" int ServerInterruption(void) { return 0; }
// The test process is not a session's server: it has no watchdog, and its
// streams stay its own.
extern "C" void CSSessionUserSwitching(void) {}
extern "C" void CSSessionUserSwitched(void) {}
