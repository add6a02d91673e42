// Stand-in for the Oracle interactive test until the Oracle back end,
// which defines the real QelTest, is linked: the root check and the
// installation check only.  Weak, so the back end's definition wins.
#include "instcheck.h"
#include "oraopts.h"

extern "C" __attribute__((weak)) void QelTest(const char *path) {
  QelTestPrologue(path, 1);
}
