// Appending one byte to a send transaction.
#include "csint.h"

int CSSendByte(CSHandle transac, int value) {
  CSIfTracePrintTrace("CSSendByte");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockByte_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}
