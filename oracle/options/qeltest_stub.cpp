// Stand-in for the Oracle interactive test in test programs that link the
// options module without the Oracle back end (a recording back end in its
// place): the root check and the installation check only.  The agent and
// the relink kit carry the real test (oracle/interactive.cpp).  Weak, so a
// program that links the real one gets it.
#include "instcheck.h"
#include "oraopts.h"

extern "C" __attribute__((weak)) void QelTest(const char *path) { QelTestPrologue(path, 1); }
