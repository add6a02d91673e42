// Reading a 2-byte integer of a reception.
#include "csint.h"

int CSReceiveInt2(CSHandle transac, short *value) {
  CSIfTracePrintTrace("CSReceiveInt2");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  if (t->count < 2) {
    SetError(CSENOMOREDATA);
    return -1;
  }
  _CSExtractINT2_(&t->cursor, value);
  t->count -= 2;
  return 0;
}
