// Stand-in for the Informix interactive test, still to come: it stops
// after its prologue.  It leaves this file when its module comes.
#include "backend.h"
#include "instcheck.h"

void QelTest(const char *path) { QelTestPrologue(path, 0); }
