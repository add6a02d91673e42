// Appending and patching 2-byte integers in a send transaction.
#include <assert.h>

#include "csint.h"

int CSSendInt2(CSHandle transac, int value) {
  CSIfTracePrintTrace("CSSendInt2");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockINT2_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

int CSSendRefInt2(CSHandle transac, const short *value) {
  CSIfTracePrintTrace("CSSendRefInt2");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockRefINT2_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

int CSReplaceInt2(CSHandle transac, int position, int value) {
  CSIfTracePrintTrace("CSReplaceInt2");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  // The position comes from CSGetCurPos: it lies within the bytes used.
  assert(position >= CSHEADERSIZE && position + 2 <= t->count);
  char *where = t->buffer + position;
  _CSOverwriteINT2_(&where, value);
  return 0;
}
