// SQLite's heap kept in free lists by size (memory.cpp).
#pragma once

#include <cstdint>

namespace dbc {

// Gives SQLite the pooled heap for the rest of the process when SQLite has
// not started yet; true when it did. Called before the first connection.
bool useSqliteHeapPool();

// The most bytes SQLite may hold at once in this process (0: no limit), as
// sqlite3_hard_heap_limit64 sets it: bytes < 0 only reads it; gives the
// limit before. A block past it is refused (SQLITE_NOMEM).
int64_t heapLimit(int64_t bytes);

// The bytes SQLite holds now, as this thread sees them (another thread's
// count may run up to 128 KiB ahead of its blocks).
int64_t heapUsed();

} // namespace dbc
