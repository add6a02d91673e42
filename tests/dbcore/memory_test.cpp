// SQLite's pooled heap: every size gets a block at least that large, no
// more than a quarter (or 16 bytes) over, aligned as malloc's; a block
// grown or shrunk keeps its bytes; the process's heap limit still holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "dbcore.h"
#include "dbmemory.h"

namespace {

unsigned char fillOf(int n, int i) { return static_cast<unsigned char>(n * 31 + i); }

TEST(SqliteHeap, BlocksFitTheirSizesAndKeepTheirBytes) {
  // Each test runs in a process of its own, so SQLite has not started yet
  // (sanitizer builds keep the C library's heap, which must pass too).
  const bool pooled = dbc::useSqliteHeapPool();
  ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
  std::vector<int> sizes;
  for (int n = 1; n <= 300; n++) sizes.push_back(n);
  for (int n = 256; n <= 200000; n = n * 9 / 8 + 1)
    for (int d : {-1, 0, 1}) sizes.push_back(n + d);
  for (int n : {65535, 65536, 65537}) sizes.push_back(n);
  for (int n : sizes) {
    SCOPED_TRACE(n);
    auto *p = static_cast<unsigned char *>(sqlite3_malloc(n));
    ASSERT_NE(p, nullptr);
    const int usable = sqlite3_msize(p);
    EXPECT_GE(usable, n);
    if (pooled) {
      EXPECT_LE(usable - n, std::max(16, n / 4 + 8));
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (pooled ? 16 : 8), 0u); // SQLite's own: 8
    for (int i = 0; i < n; i++) p[i] = fillOf(n, i);
    // Grown, shrunk, grown across the pooled limit: the bytes stay.
    int have = n;
    for (int m : {n + 1, n * 2 + 100, n / 2 + 1, 70000}) {
      const int kept = std::min(have, m);
      auto *q = static_cast<unsigned char *>(sqlite3_realloc(p, m));
      ASSERT_NE(q, nullptr);
      EXPECT_GE(sqlite3_msize(q), m);
      for (int i = 0; i < kept; i++)
        if (q[i] != fillOf(n, i)) {
          ADD_FAILURE() << "byte " << i << " lost growing to " << m;
          break;
        }
      p = q;
      have = kept;
    }
    sqlite3_free(p);
  }
  // A block freed is taken again for its size class.
  void *a = sqlite3_malloc(200);
  sqlite3_free(a);
  void *b = sqlite3_malloc(210);
  if (pooled) {
    EXPECT_EQ(a, b);
  }
  sqlite3_free(b);
}

TEST(SqliteHeap, TheHeapLimitStillHolds) {
  dbc::useSqliteHeapPool();
  ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
  const int64_t before = dbc::heapLimit(2 * 1024 * 1024);
  EXPECT_EQ(sqlite3_malloc(3 * 1024 * 1024), nullptr);
  std::vector<void *> blocks;
  for (int i = 0; i < 1000; i++) {
    void *p = sqlite3_malloc(40000);
    if (!p) break;
    blocks.push_back(p);
  }
  EXPECT_LT(blocks.size(), 1000u);
  for (void *p : blocks) sqlite3_free(p);
  void *again = sqlite3_malloc(40000);
  EXPECT_NE(again, nullptr) << "freed blocks count against the limit";
  sqlite3_free(again);
  dbc::heapLimit(before);
}

// Threads share the count: a block taken in one and freed in another is
// counted once each way, and SQLite in several threads at once ends where
// it began.
TEST(SqliteHeap, ThreadsShareTheCount) {
  dbc::useSqliteHeapPool();
  ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
  const int64_t start = dbc::heapUsed();
  std::vector<void *> blocks(2000);
  std::thread maker([&] {
    for (size_t i = 0; i < blocks.size(); i++)
      blocks[i] = sqlite3_malloc(static_cast<int>(i * 37 % 70000) + 1);
  });
  maker.join();
  EXPECT_GT(dbc::heapUsed(), start);
  for (void *p : blocks) sqlite3_free(p);
  EXPECT_EQ(dbc::heapUsed(), start);
  std::vector<std::thread> users;
  for (int t = 0; t < 4; t++)
    users.emplace_back([] {
      sqlite3 *db = nullptr;
      if (sqlite3_open(":memory:", &db) == SQLITE_OK)
        sqlite3_exec(
            db,
            "CREATE TABLE t(a, b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 5000) INSERT INTO t SELECT i, printf('%0*d', i % 300, i) FROM n;",
            nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
  for (std::thread &t : users) t.join();
  EXPECT_EQ(dbc::heapUsed(), start);
}

} // namespace
