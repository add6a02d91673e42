// Reading a NUL-terminated text of a reception.  The NUL is looked for only
// within the unread bytes of the packet: a text without one is not read.
#include <string.h>

#include "csint.h"

char *CSReceiveNTS(CSHandle transac, char *buffer, int size) {
  CSIfTracePrintTrace("CSReceiveNTS");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return nullptr;
  if (t->count < 1 || memchr(t->cursor, '\0', static_cast<size_t>(t->count)) == nullptr) {
    SetError(CSENOMOREDATA);
    return nullptr;
  }
  int length = static_cast<int>(strlen(t->cursor));
  if (buffer == nullptr) {
    char *copy = static_cast<char *>(CSOpaqueAlloc(length + 1));
    if (copy == nullptr) { // nothing consumed: the reader stays in step
      SetError(CSENOMEMORY);
      return nullptr;
    }
    _CSExtractNTS_(&t->cursor, &copy);
    t->count -= length + 1;
    return copy;
  }
  if (length >= size) {
    if (size >= 1) {
      memcpy(buffer, t->cursor, static_cast<size_t>(size - 1));
      buffer[size - 1] = '\0';
    }
    t->cursor += length + 1;
    t->count -= length + 1;
    SetError(CSETOOSMALL);
    return nullptr;
  }
  _CSExtractNTS_(&t->cursor, &buffer);
  t->count -= length + 1;
  return buffer;
}
