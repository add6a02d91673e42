// Memory blocks that cross the layer's interface, and the growth rule of
// send buffers: up to 2048 bytes used live in a 2048-byte block, more in a
// block rounded up to a multiple of 32768 bytes.  The capacity is never
// stored; it follows from the count of bytes used.
#include <stdlib.h>

#include "csint.h"

namespace {

constexpr long kSmallBlock = 2048;
constexpr long kStep = 32768;

long RoundUp(long n) { return (n + kStep - 1) / kStep * kStep; }

} // namespace

void *CSOpaqueAlloc(int size) {
  if (size < 0) return nullptr;
  return malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

void *CSOpaqueReAlloc(void *block, int size) {
  if (size < 0) return nullptr;
  return realloc(block, size > 0 ? static_cast<size_t>(size) : 1);
}

void CSOpaqueFree(void *block) { free(block); }

void XFree(void *block) { free(block); }

char *XAlloc(char *block, int used, int add) {
  if (add == 0) return block;
  if (add < 0 || used < 0) return nullptr;
  long total = static_cast<long>(used) + add;
  if (total > 0x7fffffffL - kStep) return nullptr; // the count is an int
  if (used == 0) {
    long size = add <= kSmallBlock ? kSmallBlock : RoundUp(add);
    return static_cast<char *>(malloc(static_cast<size_t>(size)));
  }
  long size;
  if (used <= kSmallBlock) {
    if (total <= kSmallBlock) return block;
    size = RoundUp(total);
  } else {
    size = RoundUp(total);
    if (size <= RoundUp(used)) return block;
  }
  return static_cast<char *>(realloc(block, static_cast<size_t>(size)));
}
