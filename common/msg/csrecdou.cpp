// Reading a double of a reception.
#include "csint.h"

int CSReceiveDouble(CSHandle transac, double *value) {
  CSIfTracePrintTrace("CSReceiveDouble");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  // A double needs eight unread bytes; with fewer, say count 5, nothing is read and count and
  // cursor stay unchanged.
  if (t->count < 8) {
    SetError(CSENOMOREDATA);
    return -1;
  }
  _CSExtractDouble_(&t->cursor, value);
  t->count -= 8;
  return 0;
}
