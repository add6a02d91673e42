// The interactive test as it stands: the terminal, root and installation
// checks only.
#include "backend.h"
#include "instcheck.h"
#include "sybopts.h"

void QelTest(const char *path) { QelTestPrologue(path, 0); }
