// Reading raw bytes of a reception into the caller's block or a new one.
#include "csint.h"

char *CSReceiveOpaque(CSHandle transac, char *block, int length) {
  CSIfTracePrintTrace("CSReceiveOpaque");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return nullptr;
  if (length < 0 || t->count < length) {
    SetError(CSENOMOREDATA);
    return nullptr;
  }
  if (block == nullptr) {
    block = static_cast<char *>(CSOpaqueAlloc(length));
    if (block == nullptr) { // nothing consumed: the reader stays in step
      SetError(CSENOMEMORY);
      return nullptr;
    }
  }
  _CSExtractOpaque_(&t->cursor, &block, length);
  t->count -= length;
  return block;
}
