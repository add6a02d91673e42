// Appending raw bytes, bare or after their 4-byte length, to a send
// transaction.
#include "csint.h"

int CSSendOpaque(CSHandle transac, const void *bytes, int length) {
  CSIfTracePrintTrace("CSSendOpaque");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockOpaque_(&t->buffer, &t->count, bytes, length);
  // The stock routine gets the buffer's address and may replace the buffer, so the cursor is
  // rebuilt from the current one; a failure shows only in cserrno.
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

// Differs from CSSendOpaque only in the stock routine it calls.
int CSSendSizeAndOpaque(CSHandle transac, const void *bytes, int length) {
  CSIfTracePrintTrace("CSSendSizeAndOpaque");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockSizeAndOpaque_(&t->buffer, &t->count, bytes, length);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}
