// Single-row sub-queries: which sub-queries of a text are held to one row,
// and what such a sub-query gives over none, one and several rows.
#include "dbsinglerow.h"

#include "dbcore.h"

#include <gtest/gtest.h>

namespace {

// The registered function fails with this message, so rows() returns exactly this one string
// whenever a held sub-query meets more than one row.
constexpr const char *Many = "one row at most";

// e has two rows with d = 20 and none with d = 30, while dd holds 10, 20 and 30; this gives each
// value sub-query below zero, one or several rows to meet.
struct SingleRow : ::testing::Test {
  sqlite3 *db = nullptr;
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The name "one" must match the name later passed to singleRowChecked, because the rewritten
    // text calls the function registered under that name.
    ASSERT_EQ(dbc::registerSingleRow(db, "one", Many), SQLITE_OK);
    ASSERT_TRUE(dbc::exec(db, "CREATE TABLE e(n TEXT, d INT); CREATE TABLE dd(d INT);"
                              "INSERT INTO e VALUES ('a', 10), ('b', 20), ('c', 20);"
                              "INSERT INTO dd VALUES (10), (20), (30)")
                    .ok());
  }
  void TearDown() override { sqlite3_close(db); }
  // The rows of sql as checked, each row's columns joined by '|'; the
  // error's message when it fails.
  std::vector<std::string> rows(const std::string &sql) {
    std::vector<std::string> out;
    // The text is rewritten before it runs, and each result row is joined with '|' in column
    // order.
    dbc::Error e = dbc::query(db, dbc::singleRowChecked(sql, "one"), {}, [&](dbc::Statement &st) {
      std::string r;
      for (int i = 0; i < st.columnCount(); ++i)
        r += (i ? "|" : "") + (st.type(i) == SQLITE_NULL ? "NULL" : std::string(st.text(i)));
      out.push_back(r);
    });
    // On failure only the message is returned, and any rows collected before the error are
    // discarded.
    if (!e.ok()) return {e.message};
    return out;
  }
};

TEST_F(SingleRow, OnlyAValueSubqueryIsHeldToOneRow) {
  // The test counts held sub-queries by how often this prefix occurs in the rewritten text; it has
  // "one" in it, the same name passed at 317.
  const std::string one = "(WITH \"dbc$one\"(\"v\") AS (";
  struct Case {
    const char *sql;
    int held; // how many sub-queries the text holds to one row
  } cases[] = {
      {"SELECT (SELECT n FROM e)", 1},
      {"SELECT n FROM e WHERE d = (SELECT d FROM dd WHERE d > 10)", 1},
      {"UPDATE e SET d = (SELECT max(d) FROM dd) WHERE n = (SELECT 'a')", 2},
      {"INSERT INTO dd VALUES ((SELECT d FROM e))", 1},
      {"DELETE FROM e WHERE d > (SELECT d FROM dd WHERE d = e.d)", 1},
      {"SELECT coalesce((SELECT n FROM e), 'x'), ((SELECT 1))", 2},
      {"SELECT (SELECT (SELECT n FROM e) FROM dd)", 2},
      {"WITH w AS (SELECT d FROM dd) SELECT n FROM e WHERE d = (SELECT d FROM w)", 1},
      // Rows, not a value.
      {"SELECT n FROM e WHERE d IN (SELECT d FROM dd)", 0},
      {"SELECT n FROM e WHERE d NOT IN (SELECT d FROM dd)", 0},
      {"SELECT n FROM e WHERE EXISTS (SELECT 1 FROM dd)", 0},
      {"SELECT * FROM (SELECT n FROM e) AS x, (SELECT d FROM dd) y", 0},
      {"SELECT * FROM e JOIN (SELECT d FROM dd) z ON z.d = e.d", 0},
      {"WITH w(d) AS MATERIALIZED (SELECT d FROM dd) SELECT d FROM w", 0},
      {"SELECT n FROM e WHERE (n, d) = (SELECT n, d FROM e)", 0},
      {"SELECT n FROM e WHERE d IS DISTINCT FROM (SELECT d FROM dd)", 1},
      // Texts of other statements and texts with one SELECT stay.
      {"CREATE VIEW v AS SELECT (SELECT n FROM e) FROM dd", 0},
      {"SELECT n FROM e WHERE n = '(SELECT x)'", 0},
  };
  for (const Case &k : cases) {
    const std::string out = dbc::singleRowChecked(k.sql, "one");
    int held = 0;
    // The search restarts one character past each match, so a nested sub-query, which opens its
    // own prefix later in the text, is counted too: the doubly nested case gives 2.
    for (size_t at = out.find(one); at != std::string::npos; at = out.find(one, at + 1)) ++held;
    EXPECT_EQ(held, k.held) << k.sql << "\n" << out;
    // When nothing is held, the text must come back exactly as given, which covers IN, EXISTS,
    // FROM-list and row-value sub-queries, CREATE VIEW and a sub-query that sits inside a string.
    if (!k.held) {
      EXPECT_EQ(out, k.sql);
    }
  }
}

// No row gives NULL and one row gives its value; more than one row fails the whole statement, even
// when it is correlated and only the outer row with d = 20 meets two rows; UNION removes the
// duplicate 10, so it yields one row, while UNION ALL keeps two and fails.
TEST_F(SingleRow, NoRowIsNullOneIsItsValueMoreFail) {
  struct Case {
    const char *sql;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT (SELECT n FROM e WHERE d = 10)", {"a"}},
      {"SELECT (SELECT n FROM e WHERE d = 30)", {"NULL"}},
      {"SELECT (SELECT n FROM e WHERE d = 20)", {Many}},
      {"SELECT n FROM e WHERE d = (SELECT d FROM dd WHERE d > 10)", {Many}},
      {"SELECT d, (SELECT count(*) FROM e WHERE e.d = dd.d) FROM dd ORDER BY d",
       {"10|1", "20|2", "30|0"}},
      {"SELECT d, (SELECT n FROM e WHERE e.d = dd.d) FROM dd WHERE d <> 20 ORDER BY d",
       {"10|a", "30|NULL"}},
      {"SELECT d, (SELECT n FROM e WHERE e.d = dd.d) FROM dd ORDER BY d", {Many}},
      {"SELECT (SELECT d FROM dd GROUP BY d HAVING d < 20)", {"10"}},
      {"SELECT (SELECT d FROM dd WHERE d = 10 UNION SELECT 10)", {"10"}},
      {"SELECT (SELECT d FROM dd WHERE d = 10 UNION ALL SELECT 10)", {Many}},
  };
  for (const Case &k : cases) EXPECT_EQ(rows(k.sql), k.rows) << k.sql;
}

} // namespace
