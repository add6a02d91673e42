// Copies of a value's bytes on the roads that copy one per column of every
// row: the layers' fetch into bound buffers, the agents' row writers.  Most
// values are short, and for them a call of memcpy costs more than the copy
// itself.  Shared by the database core's layers and everything above them.
#ifndef ZOR_BYTECOPY_H
#define ZOR_BYTECOPY_H

#include <stddef.h>
#include <string.h>

// Copies n bytes from source to to (which do not overlap).  Reads and
// writes stay within the n bytes: the short copies are two overlapping
// fixed-size pieces.
inline void CopyValueBytes(void *destination, const void *source, size_t n) {
  char *to = static_cast<char *>(destination);
  const char *from = static_cast<const char *>(source);
  if (n > 64) {
    memcpy(to, from, n);
  } else if (n >= 32) {
    memcpy(to, from, 32);
    memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    memcpy(to, from, 16);
    memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

#endif
