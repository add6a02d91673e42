// Appending doubles to a send transaction.
#include "csint.h"

int CSSendDouble(CSHandle transac, double value) {
  CSIfTracePrintTrace("CSSendDouble");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockDouble_(&t->buffer, &t->count, value);
  // The append takes the buffer's address and may replace it, so the cursor is set again from the
  // buffer; a failed append shows only in cserrno, which CheckTransac set to 0.
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

int CSSendRefDouble(CSHandle transac, const double *value) {
  CSIfTracePrintTrace("CSSendRefDouble");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockRefDouble_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}
