// The schema reader: columns, indexes and foreign keys of a table as
// SQLite's lists give them, unqualified or in one attached schema.
#include "dbschema.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Each test starts from a fresh in-memory database with a second in-memory database attached as
// "other", so a table named p exists both unqualified and in "other" with different columns, and a
// test can check that the schema argument picks the right one.
struct SchemaReader : ::testing::Test {
  sqlite3 *db = nullptr;
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(dbc::exec(db, "ATTACH ':memory:' AS other").ok());
    // p declares its key as (b, a), against column order, so b holds key place 1 and a holds place
    // 2; r has a rowid key k, two foreign keys, a UNIQUE(y) constraint and the index r_xy; other.p
    // has no key, index or foreign key.
    ASSERT_TRUE(dbc::exec(db, "CREATE TABLE p(a INT, b VARCHAR(10), PRIMARY KEY(b, a));"
                              "CREATE TABLE r(k INTEGER PRIMARY KEY, x INT NOT NULL, y TEXT,"
                              " FOREIGN KEY(y, x) REFERENCES p ON DELETE CASCADE,"
                              " FOREIGN KEY(x) REFERENCES p(a), UNIQUE(y));"
                              "CREATE INDEX r_xy ON r(x DESC, y);"
                              "CREATE TABLE other.p(z REAL)")
                    .ok());
  }
  // Closing the handle drops both in-memory databases, so nothing carries over from one test to
  // the next.
  void TearDown() override { sqlite3_close(db); }
};

TEST_F(SchemaReader, ColumnsInOrderWithTheirKeyPlaces) {
  struct Case {
    const char *schema, *table;
    // Each tuple holds cid, name, declared type, notNull and the column's place in the primary
    // key, which is 0 outside the key and 1-based inside it.
    std::vector<std::tuple<int, std::string, std::string, bool, int>> columns;
  } cases[] = {
      {"", "p", {{0, "a", "INT", false, 2}, {1, "b", "VARCHAR(10)", false, 1}}},
      {"main",
       "r",
       {{0, "k", "INTEGER", false, 1}, {1, "x", "INT", true, 0}, {2, "y", "TEXT", false, 0}}},
      {"other", "p", {{0, "z", "REAL", false, 0}}},
      {"main", "none", {}},
  };
  // An empty schema reads the table unqualified, and the "none" case expects success with no
  // columns, so a missing table is not reported as an error.
  for (const Case &c : cases) {
    std::vector<dbc::SchemaColumn> cols;
    ASSERT_TRUE(dbc::readColumns(db, c.schema, c.table, cols).ok()) << c.table;
    std::vector<std::tuple<int, std::string, std::string, bool, int>> got;
    for (const dbc::SchemaColumn &k : cols)
      got.emplace_back(k.cid, k.name, k.type, k.notNull, k.pk);
    EXPECT_EQ(got, c.columns) << c.schema << "." << c.table;
  }
  std::vector<dbc::SchemaColumn> cols;
  ASSERT_TRUE(dbc::readColumns(db, "", "p", cols).ok());
  // primaryKey orders cids by key place: b (cid 1) has place 1 and a (cid 0) has place 2, which
  // gives {1, 0}.
  EXPECT_EQ(dbc::primaryKey(cols), (std::vector<int>{1, 0}));
  // cols still holds p's two columns here, so the empty result for other.p also shows that
  // readColumns replaces the vector's contents rather than appending to them.
  ASSERT_TRUE(dbc::readColumns(db, "other", "p", cols).ok());
  EXPECT_TRUE(dbc::primaryKey(cols).empty());
}

TEST_F(SchemaReader, IndexesInTheOrderMadeWithTheirKeys) {
  std::vector<dbc::SchemaIndex> idx;
  // k is an INTEGER PRIMARY KEY and gets no index of its own, so r lists only the UNIQUE(y) index
  // (origin "u") and r_xy (origin "c").
  ASSERT_TRUE(dbc::readIndexes(db, "main", "r", idx).ok());
  ASSERT_EQ(idx.size(), 2u);
  EXPECT_EQ(idx[0].origin, "u");
  EXPECT_TRUE(idx[0].unique);
  ASSERT_EQ(idx[0].parts.size(), 1u);
  EXPECT_EQ(idx[0].parts[0].cid, 2);
  EXPECT_EQ(idx[1].name, "r_xy");
  EXPECT_EQ(idx[1].origin, "c");
  EXPECT_FALSE(idx[1].unique);
  ASSERT_EQ(idx[1].parts.size(), 2u);
  EXPECT_EQ(idx[1].parts[0].cid, 1);
  EXPECT_TRUE(idx[1].parts[0].desc);
  EXPECT_EQ(idx[1].parts[1].cid, 2);
  EXPECT_FALSE(idx[1].parts[1].desc);
  // A composite primary key has its own index, in key order.
  ASSERT_TRUE(dbc::readIndexes(db, "", "p", idx).ok());
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].origin, "pk");
  ASSERT_EQ(idx[0].parts.size(), 2u);
  EXPECT_EQ(idx[0].parts[0].cid, 1);
  EXPECT_EQ(idx[0].parts[1].cid, 0);
  // other.p has no index, and idx comes back empty even though it held p's key index just before.
  ASSERT_TRUE(dbc::readIndexes(db, "other", "p", idx).ok());
  EXPECT_TRUE(idx.empty());
}

TEST_F(SchemaReader, ForeignKeysWithTheirColumnPairsAndActions) {
  std::vector<dbc::SchemaForeignKey> keys;
  ASSERT_TRUE(dbc::readForeignKeys(db, "main", "r", keys).ok());
  ASSERT_EQ(keys.size(), 2u);
  // SQLite lists the last declared key first.
  EXPECT_EQ(keys[0].table, "p");
  ASSERT_EQ(keys[0].parts.size(), 1u);
  EXPECT_EQ(keys[0].parts[0].from, "x");
  EXPECT_EQ(keys[0].parts[0].to, std::optional<std::string>("a"));
  EXPECT_EQ(keys[0].onDelete, "NO ACTION");
  ASSERT_EQ(keys[1].parts.size(), 2u);
  EXPECT_EQ(keys[1].parts[0].from, "y");
  EXPECT_EQ(keys[1].parts[1].from, "x");
  // FOREIGN KEY(y, x) REFERENCES p names no columns, so every part's target is empty and the key
  // points at p's primary key.
  EXPECT_FALSE(keys[1].parts[0].to.has_value()); // the referenced table's key
  EXPECT_EQ(keys[1].onDelete, "CASCADE");
  EXPECT_EQ(keys[1].onUpdate, "NO ACTION");
  // p declares no foreign keys, so keys comes back empty even though it held r's two keys just
  // before.
  ASSERT_TRUE(dbc::readForeignKeys(db, "", "p", keys).ok());
  EXPECT_TRUE(keys.empty());
}

} // namespace
