// The session registry hooks.  They keep nothing: the -who listing is
// empty.  A registry with shared storage can replace this module behind
// the same interface.
#include <stddef.h>

#include "hostreg.h"

void ProcessIn(const char *, const unsigned char *, int, int, long) {}

void ProcessOut(int, int) {}

char **ProcessList(const char *) {
  static char *none[1] = {nullptr};
  return none;
}

void ProcessComment(const char *) {}

int ProcessIdent(void *, int *ident) {
  *ident = 0;
  return 0;
}
