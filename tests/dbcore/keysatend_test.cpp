// Unique keys checked at the end of an UPDATE: statements that pass a key
// through a value another row still holds succeed, a key duplicated at the
// end fails with nothing written, and forms the module does not run again
// are left to the caller.
#include "dbkeysatend.h"

#include <gtest/gtest.h>

namespace {

struct KeysAtEnd : ::testing::Test {
  sqlite3 *db = nullptr;
  int own = 0; // the module's own statements running now
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  void TearDown() override { sqlite3_close(db); }

  // Runs sql as a layer does: once, and on a unique failure once more
  // through the module, with ?1 bound to one. "ok", "not run" or the
  // failure's message.
  std::string update(const std::string &sql, int one = 1) {
    dbc::Statement st;
    if (dbc::Error e = st.prepare(db, sql); !e.ok()) return e.message;
    st.bindInt(1, one);
    if (st.run() == SQLITE_OK) return "ok";
    const dbc::Error first = dbc::lastError(db);
    if (first.code != SQLITE_CONSTRAINT_UNIQUE && first.code != SQLITE_CONSTRAINT_PRIMARYKEY)
      return first.message;
    const dbc::KeysAtEnd again = dbc::updateKeysAtEnd(
        db, sql,
        [one](dbc::Statement &s) {
          return sqlite3_bind_parameter_count(s.handle()) ? s.bindInt(1, one) : SQLITE_OK;
        },
        [this](bool mine) { own += mine ? 1 : -1; });
    EXPECT_EQ(own, 0);
    if (!again.ran) return "not run";
    return again.error.ok() ? "ok " + std::to_string(again.changes) : again.error.message;
  }
  std::string rows(const std::string &sql) {
    std::string out;
    dbc::query(db, sql, {}, [&](dbc::Statement &st) {
      for (int i = 0; i < st.columnCount(); ++i)
        out += std::string(i             ? ","
                           : out.empty() ? ""
                                         : " ") +
               (st.type(i) == SQLITE_NULL ? "NULL" : std::string(st.text(i)));
    });
    return out;
  }
};

TEST_F(KeysAtEnd, KeysAreUniqueWhenTheStatementEnds) {
  struct Case {
    const char *setup;
    const char *sql;
    const char *outcome;
    const char *rows; // of SELECT * FROM t ORDER BY 1, 2
  } cases[] = {
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c')",
       "UPDATE t SET id = id + ?1", "ok 3", "2,a 3,b 4,c"},
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (3,'a'),(2,'b'),(1,'c')",
       "UPDATE t SET id = id - ?1", "ok 3", "0,c 1,b 2,a"},
      // Rows that take each other's keys, in a ring.
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c')",
       "UPDATE t SET id = 4 - id", "ok 3", "1,c 2,b 3,a"},
      {"CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b')",
       "UPDATE t SET id = 3 - id", "ok 2", "1,b 2,a"},
      {"CREATE TABLE t(a INT, b INT, UNIQUE(a, b)); INSERT INTO t VALUES (1,1),(1,2),(2,1)",
       "UPDATE t SET b = 3 - b WHERE a = ?1", "ok 2", "1,1 1,2 2,1"},
      // NULLs are never the same key.
      {"CREATE TABLE t(k INT UNIQUE, v INT); INSERT INTO t VALUES (1,1),(2,2),(NULL,3)",
       "UPDATE t SET k = CASE WHEN k = 1 THEN 2 WHEN k = 2 THEN NULL END", "ok 3",
       "NULL,2 NULL,3 2,1"},
      // A key still duplicated at the end: nothing stays.
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c')",
       "UPDATE t SET id = 2", "UNIQUE constraint failed: t.id", "1,a 2,b 3,c"},
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(5,'c')",
       "UPDATE t SET id = id + 1 WHERE id < 5", "ok 2", "2,a 3,b 5,c"},
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c')",
       "UPDATE t SET id = id + 1 WHERE id < 3", "UNIQUE constraint failed: t.id", "1,a 2,b 3,c"},
      // A ring through a key another table refers to is left to the caller.
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); CREATE TABLE c(p INT REFERENCES t(id));"
       "INSERT INTO t VALUES (1,'a'),(2,'b')",
       "UPDATE t SET id = 3 - id", "not run", "1,a 2,b"},
      // So are the forms it does not run again.
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b')",
       "UPDATE t SET id = id + 1 RETURNING id", "not run", "1,a 2,b"},
      {"CREATE TABLE t(id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1,'a'),(2,'b')",
       "UPDATE t SET (id, v) = (id + 1, v)", "not run", "1,a 2,b"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.sql);
    ASSERT_TRUE(dbc::exec(db, "DROP TABLE IF EXISTS c; DROP TABLE IF EXISTS t").ok());
    ASSERT_TRUE(dbc::exec(db, k.setup).ok());
    EXPECT_EQ(update(k.sql), k.outcome);
    EXPECT_EQ(rows("SELECT * FROM t ORDER BY 1, 2"), k.rows);
  }
}

TEST_F(KeysAtEnd, ValuesComeFromTheRowsBeforeTheStatement) {
  // Each new value reads the table as it was: a swap through a join on the
  // table itself, and an UPDATE ... FROM.
  ASSERT_TRUE(dbc::exec(db, "CREATE TABLE t(id INT PRIMARY KEY, v TEXT);"
                            "INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c');"
                            "CREATE TABLE m(old INT, new INT);"
                            "INSERT INTO m VALUES (1,2),(2,3),(3,1)")
                  .ok());
  EXPECT_EQ(update("UPDATE t SET id = m.new FROM m WHERE m.old = t.id"), "ok 3");
  EXPECT_EQ(rows("SELECT * FROM t ORDER BY 1"), "1,c 2,a 3,b");
  EXPECT_EQ(update("UPDATE t AS x SET id = (SELECT max(id) FROM t) + 1 - id, "
                   "v = (SELECT v FROM t WHERE id = 1) || x.v"),
            "ok 3");
  EXPECT_EQ(rows("SELECT * FROM t ORDER BY 1"), "1,cb 2,ca 3,cc");
}

} // namespace
