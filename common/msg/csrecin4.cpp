// Reading a 4-byte integer of a reception.
#include "csint.h"

int CSReceiveInt4(CSHandle transac, int *value) {
  CSIfTracePrintTrace("CSReceiveInt4");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  if (t->count < 4) {
    SetError(CSENOMOREDATA);
    return -1;
  }
  _CSExtractINT4_(&t->cursor, value);
  t->count -= 4;
  return 0;
}
