// Appending a NUL-terminated text to a send transaction.
#include "csint.h"

int CSSendNTS(CSHandle transac, const char *text) {
  CSIfTracePrintTrace("CSSendNTS");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockNTS_(&t->buffer, &t->count, text);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}
