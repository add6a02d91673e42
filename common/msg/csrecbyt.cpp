// Reading one byte of a reception.
#include "csint.h"

int CSReceiveByte(CSHandle transac, char *value) {
  CSIfTracePrintTrace("CSReceiveByte");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  // count holds the unread bytes of the packet; with none left, nothing is read and the cursor
  // stays put.
  if (t->count < 1) {
    SetError(CSENOMOREDATA);
    return -1;
  }
  _CSExtractByte_(&t->cursor, value);
  t->count -= 1;
  return 0;
}
