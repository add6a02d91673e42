// SQLite's heap, kept in free lists by size.
//
// A statement executed once per row allocates and frees the same few
// blocks every time (the registers' texts, the record it builds, a
// trigger's frame of registers), some of them too large for the C
// library's per-thread cache. Blocks up to MaxPooled bytes are taken from
// and given back to a free list of their size class instead; larger ones
// go to the C library each time. Each thread has lists of its own, which
// keep at most MaxKept bytes of free blocks in all; beyond that a freed
// block goes back to the C library.
//
// The heap counts the bytes it has given out and refuses a block past the
// process's limit (heapLimit), as SQLite's own count does when its memory
// statistics are on; with this heap they are off, so that SQLite takes no
// lock for each block. A thread counts its blocks against a credit it takes
// from the shared count 64 KiB at a time, so that most blocks touch nothing
// shared either.
#include "dbmemory.h"

#include <sqlite3.h>

#include <atomic>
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

// A thread's free lists and its credit: bytes counted as in use in Used
// that the thread has not given out yet, so that most blocks are counted
// without touching the shared count. Plain data, so that reaching it takes
// no call; ListsEnd gives it all back when the thread ends (a block freed
// after that goes back to the C library at once).
struct Lists {
  FreeBlock *head[Classes];
  int64_t kept;
  int64_t credit;
  bool registered, ended;
};

thread_local Lists Mine;

// Bytes counted as in use (blocks' usable sizes and the threads' credits),
// and the most allowed (0: none).
std::atomic<int64_t> Used{0};
std::atomic<int64_t> Limit{0};

// The credit a thread takes at a time, and keeps at most twice.
constexpr int64_t Credit = 64 * 1024;

struct ListsEnd {
  void touch() {}
  ~ListsEnd() {
    Lists &l = Mine;
    for (FreeBlock *&f : l.head)
      while (f) {
        FreeBlock *next = f->next;
        std::free(f);
        f = next;
      }
    l.kept = 0;
    Used.fetch_sub(l.credit, std::memory_order_relaxed);
    l.credit = 0;
    l.ended = true;
  }
};

thread_local ListsEnd MineEnd;

int64_t &usable(void *block) { return *reinterpret_cast<int64_t *>(block); }

// Counts size bytes more in use; false, counting nothing, past the limit.
bool take(Lists &l, int64_t size) {
  if (l.credit >= size) {
    l.credit -= size;
    return true;
  }
  if (!l.registered) {
    l.registered = true;
    MineEnd.touch();
  }
  const int64_t limit = Limit.load(std::memory_order_relaxed);
  // With a credit for later, or near the limit just what this block lacks.
  for (int64_t want : {size - l.credit + Credit, size - l.credit}) {
    const int64_t now = Used.fetch_add(want, std::memory_order_relaxed) + want;
    if (limit <= 0 || now <= limit) {
      l.credit += want - size;
      return true;
    }
    Used.fetch_sub(want, std::memory_order_relaxed);
  }
  return false;
}

void give(Lists &l, int64_t size) {
  l.credit += size;
  if (l.credit > 2 * Credit) {
    Used.fetch_sub(l.credit - Credit, std::memory_order_relaxed);
    l.credit = Credit;
  }
}

void *poolMalloc(int n) {
  if (n <= 0) n = 1;
  const bool pooled = n <= MaxPooled;
  const int c = pooled ? classOf(n) : 0;
  const int size = pooled ? sizeOfClass(c) : n;
  Lists &l = Mine;
  if (!take(l, size)) return nullptr;
  void *b = nullptr;
  if (pooled && l.head[c]) {
    FreeBlock *f = l.head[c];
    l.head[c] = f->next;
    l.kept -= size;
    b = f;
  } else if (!(b = std::malloc(static_cast<size_t>(size) + Header))) {
    give(l, size);
    return nullptr;
  }
  usable(b) = size;
  return static_cast<char *>(b) + Header;
}

void poolFree(void *p) {
  if (!p) return;
  void *b = static_cast<char *>(p) - Header;
  const int64_t size = usable(b);
  Lists &l = Mine;
  give(l, size);
  if (size > MaxPooled || l.ended || l.kept + size > MaxKept) return std::free(b);
  const int c = classOf(static_cast<int>(size));
  FreeBlock *f = static_cast<FreeBlock *>(b);
  f->next = l.head[c];
  l.head[c] = f;
  l.kept += size;
}

int poolSize(void *p) { return p ? static_cast<int>(usable(static_cast<char *>(p) - Header)) : 0; }

int poolRoundup(int n) {
  if (n <= 0) return 16;
  if (n > MaxPooled) return (n + 7) & ~7;
  return sizeOfClass(classOf(n));
}

// (Under AddressSanitizer the pool is not installed: these go unused.)
[[maybe_unused]] void *poolRealloc(void *p, int n) {
  if (!p) return poolMalloc(n);
  const int had = poolSize(p);
  if (n <= had && (had <= MaxPooled ? poolRoundup(n) == had : n > MaxPooled)) return p;
  void *q = poolMalloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, static_cast<size_t>(had < n ? had : n));
  poolFree(p);
  return q;
}

[[maybe_unused]] int poolInit(void *) { return SQLITE_OK; }
[[maybe_unused]] void poolShutdown(void *) {}

bool Pooled = false;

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
    static const sqlite3_mem_methods methods = {poolMalloc,  poolFree, poolRealloc,  poolSize,
                                                poolRoundup, poolInit, poolShutdown, nullptr};
    // Both are refused once SQLite has started; then its own heap stays.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) return false;
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Pooled = true;
    return true;
  }();
  return used;
#endif
}

int64_t heapLimit(int64_t bytes) {
  if (!Pooled) return sqlite3_hard_heap_limit64(bytes);
  return bytes < 0 ? Limit.load() : Limit.exchange(bytes);
}

int64_t heapUsed() { return Pooled ? Used.load() - Mine.credit : sqlite3_memory_used(); }

} // namespace dbc
