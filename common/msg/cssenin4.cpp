// Appending and patching 4-byte integers in a send transaction.
#include <assert.h>

#include "csint.h"

int CSSendInt4(CSHandle transac, int value) {
  CSIfTracePrintTrace("CSSendInt4");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockINT4_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

int CSSendRefInt4(CSHandle transac, const int *value) {
  CSIfTracePrintTrace("CSSendRefInt4");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  _CSStockRefINT4_(&t->buffer, &t->count, value);
  t->cursor = t->buffer + CSHEADERSIZE;
  return cserrno != 0 ? -1 : 0;
}

int CSReplaceInt4(CSHandle transac, int position, int value) {
  CSIfTracePrintTrace("CSReplaceInt4");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  // The position comes from CSGetCurPos: it lies within the bytes used.
  assert(position >= CSHEADERSIZE && position + 4 <= t->count);
  char *where = t->buffer + position;
  _CSOverwriteINT4_(&where, value);
  return 0;
}
