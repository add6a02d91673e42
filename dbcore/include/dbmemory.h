// SQLite's heap kept in free lists by size (memory.cpp).
#pragma once

namespace dbc {

// Gives SQLite the pooled heap for the rest of the process when SQLite has
// not started yet; true when it did. Called before the first connection.
bool useSqliteHeapPool();

} // namespace dbc
