// SQLite's heap, kept in free lists by size.
//
// A statement executed once per row allocates and frees the same few
// blocks every time (the registers' texts, the record it builds, a
// trigger's frame of registers), some of them too large for the C
// library's per-thread cache. Blocks up to MaxPooled bytes are taken from
// and given back to a free list of their size class instead; larger ones
// go to the C library each time. The lists keep at most MaxKept bytes of
// free blocks in all; beyond that a freed block goes back to the C library.
//
// SQLite calls these methods under its memory mutex (memory statistics
// stay on, as the process's heap limit needs them), so the lists need no
// lock of their own; a block's size is read from its own header.
#include "dbmemory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dbc {
namespace {

constexpr int MaxPooled = 64 * 1024;
constexpr int64_t MaxKept = 4 * 1024 * 1024;
// Each block starts with a header of this many bytes: its usable size.
// Sixteen keep the block as aligned as malloc's.
constexpr int Header = 16;

// Size classes: multiples of 16 up to 128, then four classes between two
// powers of two (160, 192, 224, 256, 320, ...).
constexpr int classOf(int n) {
  if (n <= 128) return n <= 16 ? 0 : (n - 1) / 16;
  // n - 1 lies in [128 << shift, 256 << shift): four classes of 32 << shift
  // bytes each above 128 << shift.
  int shift = 0;
  for (int v = (n - 1) >> 8; v > 0; v >>= 1) shift++;
  return 8 + shift * 4 + (n - 1 - (128 << shift)) / (32 << shift);
}

constexpr int sizeOfClass(int c) {
  if (c < 8) return (c + 1) * 16;
  const int shift = (c - 8) / 4;
  return (128 << shift) + ((c - 8) % 4 + 1) * (32 << shift);
}

constexpr int Classes = classOf(MaxPooled) + 1;
static_assert(sizeOfClass(classOf(MaxPooled)) == MaxPooled);

struct FreeBlock {
  FreeBlock *next;
};

FreeBlock *Lists[Classes];
int64_t Kept = 0;

int64_t &usable(void *block) { return *reinterpret_cast<int64_t *>(block); }

void *poolMalloc(int n) {
  if (n <= 0) n = 1;
  if (n > MaxPooled) {
    void *b = std::malloc(static_cast<size_t>(n) + Header);
    if (!b) return nullptr;
    usable(b) = n;
    return static_cast<char *>(b) + Header;
  }
  const int c = classOf(n);
  const int size = sizeOfClass(c);
  void *b;
  if (FreeBlock *f = Lists[c]) {
    Lists[c] = f->next;
    Kept -= size;
    b = f;
  } else {
    b = std::malloc(static_cast<size_t>(size) + Header);
    if (!b) return nullptr;
  }
  usable(b) = size;
  return static_cast<char *>(b) + Header;
}

void poolFree(void *p) {
  if (!p) return;
  void *b = static_cast<char *>(p) - Header;
  const int64_t size = usable(b);
  if (size > MaxPooled) return std::free(b);
  const int c = classOf(static_cast<int>(size));
  if (Kept + size > MaxKept) return std::free(b);
  FreeBlock *f = static_cast<FreeBlock *>(b);
  f->next = Lists[c];
  Lists[c] = f;
  Kept += size;
}

int poolSize(void *p) {
  return p ? static_cast<int>(usable(static_cast<char *>(p) - Header)) : 0;
}

int poolRoundup(int n) {
  if (n <= 0) return 16;
  if (n > MaxPooled) return (n + 7) & ~7;
  return sizeOfClass(classOf(n));
}

void *poolRealloc(void *p, int n) {
  if (!p) return poolMalloc(n);
  const int had = poolSize(p);
  if (n <= had && (had <= MaxPooled ? poolRoundup(n) == had : n > MaxPooled)) return p;
  void *q = poolMalloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, static_cast<size_t>(had < n ? had : n));
  poolFree(p);
  return q;
}

int poolInit(void *) { return SQLITE_OK; }
void poolShutdown(void *) {}

} // namespace

bool useSqliteHeapPool() {
#if defined(__SANITIZE_ADDRESS__)
#define ZOR_HEAP_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOR_HEAP_WATCHED 1
#endif
#endif
#ifdef ZOR_HEAP_WATCHED
  return false; // the sanitizer watches each of SQLite's blocks itself
#else
  static const bool used = [] {
    static const sqlite3_mem_methods methods = {poolMalloc, poolFree,    poolRealloc,  poolSize,
                                                poolRoundup, poolInit, poolShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  }();
  return used;
#endif
}

} // namespace dbc
