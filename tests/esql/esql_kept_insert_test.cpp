// INSERTs kept compiled by their form: texts that differ only in their
// literals run one kept statement with the literals bound, and store and
// refuse exactly what the same texts do on the usual road.
#include "esqlfixture.h"
#include "esqlint.h"

#include <cstdio>

namespace {

class KeptInsertTest : public EsqlTest {
protected:
  // PREPARE and EXECUTE of sql: the sqlcode.
  int prepareRun(const char *sql) {
    esql::prepare("ins", sql);
    if (sqlca.sqlcode == 0) esql::execute("ins");
    return sqlca.sqlcode;
  }
  // Every stored value of table t in SQLite's own terms (type and value).
  std::vector<std::string> stored(const char *t) {
    std::vector<std::string> out;
    esql::InternalScope internal;
    std::string q = "SELECT quote(i), quote(s), quote(f), quote(d), quote(m), quote(dt), "
                    "quote(tm), quote(c), quote(v), quote(n) FROM " +
                    std::string(t) + " ORDER BY rowid";
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(esql::Current.db.handle(), q.c_str(), -1, &st, nullptr),
              SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < 10; i++)
        row += (i ? "|" : "") +
               std::string(reinterpret_cast<const char *>(
                   sqlite3_column_text(st, i) ? sqlite3_column_text(st, i)
                                              : reinterpret_cast<const unsigned char *>("")));
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
};

TEST_F(KeptInsertTest, KeptAndUsualRoadsStoreAndRefuseAlike) {
  use("kept", false);
  for (const char *t : {"ka", "kb"}) {
    char ddl[400];
    std::snprintf(ddl, sizeof ddl,
                  "CREATE TABLE %s (i integer, s smallint, f float, d decimal(10,2), m money, "
                  "dt date, tm datetime year to second, c char(6), v varchar(10), "
                  "n decimal(20,4))",
                  t);
    run(ddl);
    std::snprintf(ddl, sizeof ddl, "CREATE UNIQUE INDEX %s_i ON %s (i)", t, t);
    run(ddl);
  }
  // %s: the table. kept: whether the text runs a kept statement.
  struct Case {
    const char *text;
    bool kept;
  } cases[] = {
      {"INSERT INTO %s VALUES (1, -2, 1.5, 12.34, 5, 45000, '2024-01-02 03:04:05', 'ab', "
       "'x''y', NULL)",
       true},
      {"INSERT INTO %s VALUES (2, 3, -0.5, -12.34, -5, -1, '1999-12-31 23:59:59', 'cd', '', "
       "1.25)",
       true},
      // Negative zero, integers and reals into every column.
      {"INSERT INTO %s VALUES (3, -0, -0.0, 7, 1.255, 0, '2000-02-29 00:00:00', 42, 3.5, -7)",
       true},
      {"INSERT INTO %s VALUES (4, 0, 0.0, 8, -1.255, 1, '2000-02-29 00:00:00', -42, -3.5, 7)",
       true},
      // Texts into numbers that read as numbers, and some that do not.
      {"INSERT INTO %s VALUES ('5', '12', '2.5', '3.25', '4', 2, '2001-01-01 01:01:01', 'e', "
       "'f', '9.5')",
       true},
      {"INSERT INTO %s VALUES ('6', 'abc', '2.5', '3.25', '4', 2, '2001-01-01 01:01:01', 'e', "
       "'f', '9.5')",
       true},
      {"INSERT INTO %s VALUES ('7', '1', '2.5', 'x3', '4', 2, '2001-01-01 01:01:01', 'e', 'f', "
       "'9.5')",
       true},
      {"INSERT INTO %s VALUES ('8', '1', '2.5', '3', '4', 2, '2001-13-01 01:01:01', 'e', 'f', "
       "'9.5')",
       true},
      // A duplicate key, a value too long for its column, a SMALLINT out of
      // range.
      {"INSERT INTO %s VALUES (1, 1, 1, 1, 1, 1, '2001-01-01 01:01:01', 'e', 'f', 1)", true},
      {"INSERT INTO %s VALUES (9, 1, 1, 1, 1, 1, '2001-01-01 01:01:01', 'toolongtext', "
       "'abcdefghijklmnop', 1)",
       true},
      {"INSERT INTO %s VALUES (10, 40000, 1, 1, 1, 1, '2001-01-01 01:01:01', 'e', 'f', 1)", true},
      // Dates as texts, read by the adapter: the usual road.
      {"INSERT INTO %s VALUES (11, 1, 1, 1, 1, '01/02/2024', '2001-01-01 01:01:01', 'e', 'f', "
       "1)",
       false},
      {"INSERT INTO %s VALUES (12, 1, 1, 1, 1, '13/45/2024', '2001-01-01 01:01:01', 'e', 'f', "
       "1)",
       false},
      // A column list, NULLs, strings with quotes and blanks.
      {"INSERT INTO %s (i, c, v) VALUES (13, ' a''b ', NULL)", true},
      {"INSERT INTO %s (i, c, v) VALUES (14, NULL, 'it''s')", true},
      {"insert   into %s (v, i) values ('last', 15)", true},
      // Long numbers, double-quoted strings, expressions: the usual road.
      {"INSERT INTO %s (i, n) VALUES (16, 1234567890123456.7891)", false},
      {"INSERT INTO %s (i, v) VALUES (17, \"dq\")", false},
      {"INSERT INTO %s (i, n) VALUES (18, 1 + 2)", false},
      // A DATETIME's short text, one out of range, a number.
      {"INSERT INTO %s (i, tm) VALUES (21, '2024-03')", true},
      {"INSERT INTO %s (i, tm) VALUES (22, '2024-13')", true},
      {"INSERT INTO %s (i, tm) VALUES (23, 45000)", false},
      // Too many values, an unknown column.
      {"INSERT INTO %s (i, v) VALUES (19, 'a', 'b')", true},
      {"INSERT INTO %s (i, nope) VALUES (20, 'a')", true},
  };
  for (const Case &k : cases) {
    char a[400], b[400];
    std::snprintf(a, sizeof a, k.text, "ka");
    std::snprintf(b, sizeof b, k.text, "kb");
    SCOPED_TRACE(a);
    // The usual road: EXECUTE IMMEDIATE keeps nothing.
    esql::execute_immediate(b);
    int usualCode = sqlca.sqlcode, usualRows = sqlca.sqlerrd[2];
    std::string usualText = sqlca.sqlerrm;
    // The kept road, twice in its form's life: the text that makes the form
    // and one after it.
    for (int round = 0; round < 2; round++) {
      esql::prepare("ins", a);
      if (sqlca.sqlcode == 0) {
        auto it = esql::Current.stmts.find("ins");
        ASSERT_NE(it, esql::Current.stmts.end());
        EXPECT_EQ(!it->second->literals.empty(), k.kept);
        esql::execute("ins");
      }
      EXPECT_EQ(sqlca.sqlcode, usualCode);
      // (The message names the table.)
      std::string text = sqlca.sqlerrm;
      if (size_t at = text.find("ka"); at != std::string::npos) text.replace(at, 2, "kb");
      EXPECT_EQ(text, usualText);
      if (sqlca.sqlcode == 0) {
        EXPECT_EQ(sqlca.sqlerrd[2], usualRows);
      }
      // The second round would fail on the key: the first one's row goes.
      if (sqlca.sqlcode == 0 && round == 0) {
        esql::InternalScope internal;
        ASSERT_EQ(sqlite3_exec(esql::Current.db.handle(),
                               "DELETE FROM ka WHERE rowid = (SELECT max(rowid) FROM ka)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
      }
    }
  }
  EXPECT_EQ(stored("ka"), stored("kb"));
  EXPECT_GT(stored("ka").size(), 10u);
  // At least the errors of texts into numbers are the same.
  EXPECT_EQ(prepareRun("INSERT INTO ka (i, s) VALUES (99, 'abc')"), -1213);
}

// A kept statement holds only while the schema it was adapted for does:
// after the table is made again, the next text's value is stored as the
// usual road stores it.
TEST_F(KeptInsertTest, ASchemaChangeLetsTheFormGo) {
  use("kept2", false);
  run("CREATE TABLE t (k integer, a char(10))");
  ASSERT_EQ(prepareRun("INSERT INTO t VALUES (1, '01/02/2024')"), 0);
  run("DROP TABLE t");
  // A DATE's text is read by the adapter.
  run("CREATE TABLE t (k integer, a date)");
  ASSERT_EQ(prepareRun("INSERT INTO t VALUES (2, '01/02/2024')"), 0);
  run("INSERT INTO t VALUES (3, '01/02/2024')");
  esql::InternalScope internal;
  dbc::Statement st;
  ASSERT_TRUE(
      st.prepare(esql::Current.db.handle(), "SELECT count(DISTINCT quote(a)), count(*) FROM t")
          .ok());
  ASSERT_EQ(st.step(), SQLITE_ROW);
  EXPECT_EQ(st.integer(0), 1);
  EXPECT_EQ(st.integer(1), 2);
}

// A TEMP table made under the name of the form's table takes the next
// text's row, as on the usual road.
TEST_F(KeptInsertTest, ATempTableOfTheNameTakesTheNextRow) {
  use("kept3", false);
  run("CREATE TABLE t (k integer)");
  ASSERT_EQ(prepareRun("INSERT INTO t VALUES (1)"), 0);
  run("CREATE TEMP TABLE t (k integer)");
  ASSERT_EQ(prepareRun("INSERT INTO t VALUES (2)"), 0);
  EXPECT_EQ(rows("SELECT k FROM t"), (std::vector<std::string>{"2"}));
  run("DROP TABLE t");
  EXPECT_EQ(rows("SELECT k FROM t"), (std::vector<std::string>{"1"}));
}

// A form kept while the session's transaction held a schema change serves
// no text after the rollback, when another connection has brought the
// schema version it was kept under round again with another table.
TEST_F(KeptInsertTest, ARolledBackSchemaChangeLetsTheFormGo) {
  use("kept4", true);
  run("CREATE TABLE t (k integer, a char(20))");
  auto version = [](sqlite3 *db) {
    esql::InternalScope internal;
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(db, "PRAGMA main.schema_version").ok());
    return st.step() == SQLITE_ROW ? st.integer(0) : -1;
  };
  run("BEGIN WORK");
  run("DROP TABLE t");
  run("CREATE TABLE t (k integer, a datetime year to day)");
  ASSERT_EQ(prepareRun("INSERT INTO t VALUES (1, '2024-01-02')"), 0);
  const int64_t inside = version(esql::Current.db.handle());
  run("ROLLBACK WORK");
  dbc::Database other;
  ASSERT_TRUE(other.open(esql::databasePath("kept4"), false).ok());
  ASSERT_TRUE(other.exec("DROP TABLE t").ok());
  ASSERT_TRUE(other.exec("CREATE TABLE t (k integer, a char(20))").ok());
  for (int i = 0; i < 32 && version(other.handle()) < inside; i++)
    ASSERT_TRUE(other.exec(("CREATE VIEW v" + std::to_string(i) + " AS SELECT 1 x").c_str()).ok());
  ASSERT_EQ(version(other.handle()), inside);
  EXPECT_EQ(prepareRun("INSERT INTO t VALUES (2, '2024-01-02 10:11')"), 0);
  run("INSERT INTO t VALUES (3, '2024-01-02 10:11')");
  EXPECT_EQ(rows("SELECT k, a FROM t ORDER BY k"),
            (std::vector<std::string>{"2|2024-01-02 10:11", "3|2024-01-02 10:11"}));
}

} // namespace
