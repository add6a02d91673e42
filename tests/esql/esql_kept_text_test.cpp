// A name prepared again with the text it holds: a plain data change keeps
// its compiled statement and runs as the text compiled anew would; any
// other statement, another text, or a schema changed since (by the
// session, rolled back or not) compiles the text again. A query or data
// change kept by its text serves the next PREPARE of that text under
// another name, as the text compiled anew would.
#include "esqlfixture.h"
#include "esqlint.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class KeptTextTest : public EsqlTest {
protected:
  // The compiled statement the name holds (watched, not held), empty when
  // none.
  std::weak_ptr<esql::Prepared> held(const char *name) {
    auto it = esql::Current.stmts.find(name);
    return it == esql::Current.stmts.end() ? std::weak_ptr<esql::Prepared>() : it->second;
  }
  // Whether the name still holds the statement watched.
  bool holds(const char *name, const std::weak_ptr<esql::Prepared> &watched) {
    auto it = esql::Current.stmts.find(name);
    return it != esql::Current.stmts.end() && !watched.expired() && watched.lock() == it->second;
  }
  // PREPARE of name from text, then EXECUTE with (k, text) as a C long and
  // a string: the sqlcode and the rows it changed.
  std::pair<int, int> prepareRun(const char *name, const char *text, int32_t k, const char *value) {
    esql::prepare(name, text);
    if (sqlca.sqlcode != 0) return {sqlca.sqlcode, 0};
    char buffer[32] = {};
    std::strncpy(buffer, value, sizeof buffer - 1);
    sqlvar_struct vars[2] = {
        {CLONGTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr},
        {CSTRINGTYPE, static_cast<int16_t>(sizeof buffer), buffer, nullptr, nullptr}};
    sqlda in{2, vars};
    esql::execute(name, &in);
    return {sqlca.sqlcode, sqlca.sqlerrd[2]};
  }
  // Every row of table t by k, each value as SQLite holds it (quote()).
  std::vector<std::string> stored(const char *t) {
    std::vector<std::string> out;
    esql::InternalScope internal;
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(esql::Current.db.handle(), "SELECT quote(k) || '|' || quote(a) FROM " +
                                                          std::string(t) + " ORDER BY k, rowid")
                    .ok());
    while (st.isPrepared() && st.step() == SQLITE_ROW) out.emplace_back(st.text(0));
    return out;
  }
};

TEST_F(KeptTextTest, OnlyPlainDataChangesKeepTheirStatement) {
  use("keeps", true);
  run("CREATE TABLE t (k integer, a decimal(8,2))");
  run("CREATE TABLE u (k integer, a decimal(8,2))");
  struct Case {
    const char *text;
    bool kept;
  } cases[] = {
      {"INSERT INTO %s VALUES (?, ?)", true},
      {"insert into %s (a, k) values (?, ?)", true},
      {"UPDATE %s SET a = ? WHERE k = ?", true},
      {"DELETE FROM %s WHERE k = ? OR a = ?", true},
      {"INSERT INTO %s SELECT ?, ? FROM systables WHERE tabid = 1", true},
      {"SELECT k, a FROM %s WHERE k = ? OR a = ?", false},
      {"CREATE INDEX %s_i ON %s (k)", false},
      {"UPDATE STATISTICS FOR TABLE %s", false},
  };
  for (const Case &c : cases) {
    char text[200], other[200];
    std::snprintf(text, sizeof text, c.text, "t", "t");
    std::snprintf(other, sizeof other, c.text, "u", "u");
    SCOPED_TRACE(text);
    esql::prepare("p", text);
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    const std::weak_ptr<esql::Prepared> first = held("p");
    esql::prepare("p", text);
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    EXPECT_EQ(holds("p", first), c.kept);
    // Another text under the name, then the first one: compiled again.
    esql::prepare("p", other);
    ASSERT_EQ(sqlca.sqlcode, 0);
    esql::prepare("p", text);
    EXPECT_FALSE(holds("p", first));
  }
  // The kept statement stores and answers as the text compiled anew.
  const char *texts[] = {"INSERT INTO %s VALUES (?, ?)", "UPDATE %s SET a = a + 1 WHERE k = ? "
                                                         "AND a < ?"};
  const char *values[] = {"1.005", "-2.5", "x", "99999999", "3"};
  for (const char *form : texts) {
    for (int k = 0; k < 5; k++) {
      char onT[100], onU[100];
      std::snprintf(onT, sizeof onT, form, "t");
      std::snprintf(onU, sizeof onU, form, "u");
      SCOPED_TRACE(std::string(onT) + " with " + values[k]);
      const std::pair<int, int> kept = prepareRun("p", onT, k, values[k]);
      esql::free("q");
      const std::pair<int, int> anew = prepareRun("q", onU, k, values[k]);
      EXPECT_EQ(kept, anew);
    }
  }
  EXPECT_EQ(stored("t"), stored("u"));
  EXPECT_GE(stored("t").size(), 3u);
}

// The schema the statement was compiled against changes: a DATE column
// made a CHAR one takes the text as it is, a dropped table is an error, as
// for the text compiled anew; a change rolled back gives the earlier
// schema version back, and the text is compiled again all the same.
TEST_F(KeptTextTest, ASchemaChangeCompilesTheTextAgain) {
  use("again", true);
  const char *insert = "INSERT INTO t VALUES (?, ?)";
  run("CREATE TABLE t (k integer, a date)");
  ASSERT_EQ(prepareRun("p", insert, 1, "01/02/2024"), std::make_pair(0, 1));
  run("DROP TABLE t");
  ASSERT_EQ(prepareRun("p", insert, 2, "01/02/2024").first, -206);
  run("CREATE TABLE t (k integer, a char(10))");
  ASSERT_EQ(prepareRun("p", insert, 3, "01/02/2024"), std::make_pair(0, 1));
  EXPECT_EQ(stored("t"), (std::vector<std::string>{"3|'01/02/2024'"}));

  // Compiled in a transaction against a DATE column, rolled back: the
  // CHAR column made again after the rollback brings the schema version
  // the statement was compiled under round again.
  run("BEGIN WORK");
  run("DROP TABLE t");
  run("CREATE TABLE t (k integer, a date)");
  ASSERT_EQ(prepareRun("p", insert, 4, "01/02/2024"), std::make_pair(0, 1));
  run("ROLLBACK WORK");
  run("DROP TABLE t");
  run("CREATE TABLE t (k integer, a char(10))");
  ASSERT_EQ(prepareRun("p", insert, 5, "01/02/2024"), std::make_pair(0, 1));
  EXPECT_EQ(stored("t"), (std::vector<std::string>{"5|'01/02/2024'"}));

  // A TEMP table of the name hides the table from then on.
  run("CREATE TEMP TABLE t (k integer, a date)");
  ASSERT_EQ(prepareRun("p", insert, 8, "01/02/2024"), std::make_pair(0, 1));
  EXPECT_EQ(rows("SELECT k, a FROM t"), (std::vector<std::string>{"8|01/02/2024"}));
  run("DROP TABLE t");
  ASSERT_EQ(prepareRun("p", insert, 9, "01/02/2024"), std::make_pair(0, 1));
  EXPECT_EQ(stored("t"), (std::vector<std::string>{"5|'01/02/2024'", "9|'01/02/2024'"}));
}

// A cursor declared on the name holds the statement: the name prepared
// again gets a statement of its own, and the cursor keeps its own.
TEST_F(KeptTextTest, AStatementACursorHoldsIsNotKept) {
  use("held", true);
  run("CREATE TABLE t (k integer, a char(10))");
  const char *insert = "INSERT INTO t VALUES (?, ?)";
  ASSERT_EQ(prepareRun("p", insert, 1, "a"), std::make_pair(0, 1));
  const std::weak_ptr<esql::Prepared> first = held("p");
  esql::declare("c", "p");
  ASSERT_EQ(sqlca.sqlcode, 0);
  ASSERT_EQ(prepareRun("p", insert, 2, "b"), std::make_pair(0, 1));
  EXPECT_FALSE(holds("p", first));
  EXPECT_EQ(stored("t"), (std::vector<std::string>{"1|'a'", "2|'b'"}));

  // So also after the statements kept by their text were let go of, as
  // when many other texts were kept since.
  const std::weak_ptr<esql::Prepared> second = held("p");
  esql::declare("c", "p");
  ASSERT_EQ(sqlca.sqlcode, 0);
  for (int k = 0; k < 70; k++) {
    const std::string other = "DELETE FROM t WHERE k = ? AND a = ? AND k < " + std::to_string(k);
    ASSERT_EQ(prepareRun("x", other.c_str(), 9, "z"), std::make_pair(0, 0));
  }
  ASSERT_EQ(prepareRun("p", insert, 3, "c"), std::make_pair(0, 1));
  EXPECT_FALSE(holds("p", second));
  EXPECT_EQ(stored("t"), (std::vector<std::string>{"1|'a'", "2|'b'", "3|'c'"}));
}

// A query kept by its text: another name prepared with the text gets the
// compiled statement, described as the text compiled anew; a schema that
// another connection changed, or that a rolled-back transaction of the
// session's own took to the version the other change then reaches, gives
// the text's new description.
TEST_F(KeptTextTest, AQueryKeptByItsTextFollowsTheSchema) {
  use("bytext", true);
  run("CREATE TABLE t (k integer, a date)");
  const char *query = "SELECT * FROM t";
  auto described = [&](const char *name) {
    esql::prepare(name, query);
    EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    sqlda *da = nullptr;
    esql::describe(name, &da);
    return da ? static_cast<int>(da->sqld) : -1;
  };
  ASSERT_EQ(described("p"), 2);
  sqlite3_stmt *compiled = esql::Current.stmts.at("p")->st.handle();
  esql::free("p");
  ASSERT_EQ(described("q"), 2);
  EXPECT_EQ(esql::Current.stmts.at("q")->st.handle(), compiled);
  esql::free("q");

  dbc::Database other;
  ASSERT_TRUE(other.open(esql::databasePath("bytext"), false).ok());
  auto version = [](sqlite3 *db) {
    esql::InternalScope internal;
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(db, "PRAGMA main.schema_version").ok());
    return st.step() == SQLITE_ROW ? st.integer(0) : -1;
  };
  ASSERT_TRUE(other.exec("DROP TABLE t").ok());
  ASSERT_TRUE(other.exec("CREATE TABLE t (k integer, a date, b integer)").ok());
  EXPECT_EQ(described("q"), 3);
  esql::free("q");

  run("BEGIN WORK");
  run("DROP TABLE t");
  run("CREATE TABLE t (k integer)");
  EXPECT_EQ(described("q"), 1);
  esql::free("q");
  const int64_t inside = version(esql::Current.db.handle());
  run("ROLLBACK WORK");
  ASSERT_TRUE(other.exec("DROP TABLE t").ok());
  ASSERT_TRUE(other.exec("CREATE TABLE t (k integer, a date, b integer, c integer)").ok());
  for (int i = 0; i < 32 && version(other.handle()) < inside; i++)
    ASSERT_TRUE(other.exec(("CREATE VIEW v" + std::to_string(i) + " AS SELECT 1 x").c_str()).ok());
  ASSERT_EQ(version(other.handle()), inside);
  EXPECT_EQ(described("q"), 4);
}

// A text with a quoted literal is compiled anew each time: a DATE's text
// is read as DBDATE says when the text is prepared.
TEST_F(KeptTextTest, ATextWithALiteralReadsDbdateAnew) {
  use("dbdate", true);
  run("CREATE TABLE t (k integer, a date)");
  run("INSERT INTO t VALUES (1, mdy(2, 1, 2024))");
  const char *was = std::getenv("DBDATE");
  const std::string saved = was ? was : "";
  const char *query = "SELECT k FROM t WHERE a = '01/02/2024'";
  ASSERT_EQ(setenv("DBDATE", "DMY4/", 1), 0);
  EXPECT_EQ(rows(query), (std::vector<std::string>{"1"}));
  ASSERT_EQ(setenv("DBDATE", "MDY4/", 1), 0);
  EXPECT_EQ(rows(query), (std::vector<std::string>{}));
  if (was)
    setenv("DBDATE", saved.c_str(), 1);
  else
    unsetenv("DBDATE");
}

// A text calling a procedure is compiled anew each time: the procedure is
// read from the catalog's rows, which another connection may change
// without changing the schema.
TEST_F(KeptTextTest, ATextCallingAProcedureReadsItAnew) {
  use("procs", true);
  run("CREATE TABLE t (k integer)");
  run("INSERT INTO t VALUES (1)");
  run("CREATE PROCEDURE plus(n integer) RETURNING integer; RETURN n + 1; END PROCEDURE");
  const char *query = "SELECT plus(k) FROM t";
  EXPECT_EQ(rows(query), (std::vector<std::string>{"2"}));
  EXPECT_EQ(rows(query), (std::vector<std::string>{"2"}));
  dbc::Database other;
  ASSERT_TRUE(other.open(esql::databasePath("procs"), false).ok());
  ASSERT_TRUE(other.exec("DELETE FROM sysprocbody").ok());
  ASSERT_TRUE(other.exec("DELETE FROM sysprocedures").ok());
  esql::prepare("p", query);
  EXPECT_LT(sqlca.sqlcode, 0);
}

} // namespace
