// Cursors across transactions, FOR UPDATE and WHERE CURRENT OF, MODE ANSI
// transactions and row counts, and the engine codes of failing statements.
#include "dbcore.h"
#include "esqlfixture.h"

#include <string>
#include <vector>

namespace {

// Fetches every remaining row's first column (an integer) from cursor c;
// the sqlcode that ended the loop is left in sqlca.
std::vector<int> drain(const char *c, int limit = 100) {
  std::vector<int> got;
  int32_t a = 0;
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&a), nullptr, nullptr};
  for (int i = 0; i < limit; i++) {
    esql::fetch_into(c, &v, 1);
    if (sqlca.sqlcode != 0) break;
    got.push_back(a);
  }
  return got;
}

int fetchOne(const char *c) {
  int32_t a = -1;
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&a), nullptr, nullptr};
  esql::fetch_into(c, &v, 1);
  return sqlca.sqlcode == 0 ? a : -1;
}

class EsqlCursorTest : public EsqlTest {
protected:
  // Tables t (1..4) and u (10, 20) in a logging database.
  void tables() {
    use("sales");
    run("create table t (a integer, b char(4))");
    for (int i = 1; i <= 4; i++)
      run(("insert into t values (" + std::to_string(i) + ", 'x')").c_str());
    run("create table u (a integer)");
    run("insert into u values (10)");
    run("insert into u values (20)");
  }
  void cursor(const char *name, const char *text, bool hold) {
    std::string stmt = std::string("s_") + name;
    esql::prepare(stmt, text);
    ASSERT_EQ(sqlca.sqlcode, 0) << text << ": " << sqlca.sqlerrm;
    esql::declare(name, stmt, hold);
    ASSERT_EQ(sqlca.sqlcode, 0);
  }
};

TEST_F(EsqlCursorTest, HoldCursorsGoOnAfterCommitAndRollback) {
  tables();
  cursor("held", "select a from t order by a", true);
  cursor("plain", "select a from u order by a", false);
  run("begin work");
  esql::open("held");
  esql::open("plain");
  EXPECT_EQ(fetchOne("held"), 1);
  EXPECT_EQ(fetchOne("plain"), 10);
  run("insert into u values (30)");
  run("commit work");
  EXPECT_EQ(fetchOne("plain"), -1);
  EXPECT_EQ(sqlca.sqlcode, -400);
  EXPECT_EQ(fetchOne("held"), 2);
  // A rollback of work on another table leaves the held cursor going.
  run("begin work");
  run("delete from u");
  run("rollback work");
  EXPECT_EQ(drain("held"), (std::vector<int>{3, 4}));
  EXPECT_EQ(sqlca.sqlcode, 100);
  esql::prepare("cnt", "select count(*) from u");
  esql::declare("cc", "cnt");
  esql::open("cc");
  EXPECT_EQ(fetchOne("cc"), 3);
}

TEST_F(EsqlCursorTest, HeldCursorOverRolledBackRowsFailsInsteadOfReadingThem) {
  tables();
  cursor("held", "select a from t order by a", true);
  cursor("other", "select a from u order by a", true);
  run("begin work");
  run("insert into t values (5, 'x')");
  esql::open("held");
  esql::open("other");
  EXPECT_EQ(fetchOne("held"), 1);
  EXPECT_EQ(fetchOne("other"), 10);
  run("rollback work");
  // Row 5 is gone: the cursor that might have read it fails.
  EXPECT_EQ(fetchOne("held"), -1);
  EXPECT_EQ(sqlca.sqlcode, -400);
  EXPECT_EQ(fetchOne("other"), 20);
  // Dropped or changed tables in the rolled-back work end every held
  // cursor over them.
  esql::open("held");
  EXPECT_EQ(fetchOne("held"), 1);
  run("begin work");
  run("create table w (a integer)");
  run("rollback work");
  EXPECT_EQ(fetchOne("held"), -1);
  EXPECT_EQ(sqlca.sqlcode, -400);
  // Opened again it reads what was committed.
  esql::open("held");
  EXPECT_EQ(drain("held"), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EsqlCursorTest, CurrentOfActsOnTheCursorsRow) {
  tables();
  cursor("c", "select a, b from t where a > 1 order by a for update", false);
  run("begin work");
  esql::open("c");
  ASSERT_EQ(sqlca.sqlcode, 0);
  // The hidden rowid column is not described.
  sqlda *da = nullptr;
  esql::describe("s_c", &da);
  ASSERT_NE(da, nullptr);
  EXPECT_EQ(da->sqld, 2);
  // Not on a row yet.
  run("create table log (x integer)");
  esql::execute_immediate("update t set b = 'y' where current of c");
  EXPECT_EQ(sqlca.sqlcode, -508);
  EXPECT_EQ(fetchOne("c"), 2);
  run("update t set b = 'y' where current of c");
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  EXPECT_EQ(fetchOne("c"), 3);
  esql::prepare("del", "delete from t where current of c");
  esql::execute("del");
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  // With parameters before the cursor's row.
  EXPECT_EQ(fetchOne("c"), 4);
  esql::prepare("upd", "update t set b = ? where current of c");
  char val[] = "z";
  sqlvar_struct in = {CSTRINGTYPE, 2, val, nullptr, nullptr};
  sqlda d{1, &in};
  esql::execute("upd", &d);
  EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  EXPECT_EQ(fetchOne("c"), -1);
  EXPECT_EQ(sqlca.sqlcode, 100);
  // After the last row there is no current row.
  esql::execute("upd", &d);
  EXPECT_EQ(sqlca.sqlcode, -508);
  esql::execute_immediate("delete from t where current of nosuch");
  EXPECT_EQ(sqlca.sqlcode, -507);
  EXPECT_STREQ(sqlca.sqlerrm, "nosuch");
  // Another table than the cursor's is refused.
  esql::open("c");
  fetchOne("c");
  esql::execute_immediate("delete from u where current of c");
  EXPECT_EQ(sqlca.sqlcode, -508);
  run("commit work");

  esql::prepare("all", "select a, b from t order by a");
  esql::declare("r", "all");
  esql::open("r");
  std::vector<std::string> rows;
  for (;;) {
    int32_t a = 0;
    char b[5] = "";
    sqlvar_struct v[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&a), nullptr, nullptr},
                          {CSTRINGTYPE, 5, b, nullptr, nullptr}};
    esql::fetch_into("r", v, 2);
    if (sqlca.sqlcode != 0) break;
    rows.push_back(std::to_string(a) + b);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1x", "2y", "4z"}));
}

TEST_F(EsqlCursorTest, ForUpdateOverAViewOrAJoinRunsWithoutARow) {
  tables();
  run("create view v as select a from t");
  cursor("cv", "select a from v for update", false);
  cursor("cj", "select t.a from t, u where t.a = 1 for update of a", false);
  esql::open("cj");
  EXPECT_EQ(drain("cj"), (std::vector<int>{1, 1}));
  esql::open("cv");
  EXPECT_EQ(fetchOne("cv"), 1);
  esql::execute_immediate("delete from t where current of cv");
  EXPECT_EQ(sqlca.sqlcode, -508);
}

TEST_F(EsqlTest, AnsiStatementsBeginTransactionsAndCountMissedRows) {
  use("books", true, true);
  // The first statement begins a transaction, so BEGIN WORK is refused
  // afterwards, and a rollback undoes the table.
  run("create table t (a integer)");
  esql::begin_work();
  EXPECT_EQ(sqlca.sqlcode, -535);
  esql::rollback_work();
  ASSERT_EQ(sqlca.sqlcode, 0);
  esql::execute_immediate("select a from t");
  EXPECT_EQ(sqlca.sqlcode, -206);
  esql::rollback_work();
  run("create table t (a integer)");
  run("insert into t values (1)");
  esql::commit_work();
  ASSERT_EQ(sqlca.sqlcode, 0);
  run("create table s (a integer)");
  struct Case {
    const char *sql;
    int code;
    int rows;
  } cases[] = {
      {"update t set a = 2 where a = 5", 100, 0},
      {"delete from t where a = 5", 100, 0},
      {"insert into s select a from t where a = 5", 100, 0},
      {"insert into s select a from t", 0, 1},
      {"update t set a = 3", 0, 1},
      {"delete from s", 0, 1},
      {"insert into s values (7)", 0, 1},
      {"select a from t where a = 5 into temp t9", 100, 0},
      {"select a from t into temp t8", 0, 1},
  };
  for (const Case &c : cases) {
    esql::execute_immediate(c.sql);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql;
    EXPECT_EQ(sqlca.sqlerrd[2], c.rows) << c.sql;
  }
  esql::commit_work();
  EXPECT_EQ(sqlca.sqlcode, 0);
}

TEST_F(EsqlTest, ChangesThatFindNoRowSucceedOutsideAnsi) {
  use("sales");
  run("create table t (a integer)");
  esql::execute_immediate("update t set a = 1");
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(sqlca.sqlerrd[2], 0);
  // No transaction was begun behind the caller.
  esql::commit_work();
  EXPECT_EQ(sqlca.sqlcode, -255);
}

TEST_F(EsqlTest, FailingStatementsGiveTheirEngineCodes) {
  use("sales");
  run("create table t (a integer not null, b char(4), c integer)");
  run("create index ti on t (a)");
  run("insert into t values (1, 'x', 0)");
  run("create view v (a) as select a from t");
  struct Case {
    const char *sql;
    int code;
    const char *insertion; // nullptr: not checked
  } cases[] = {
      {"selec a from t", -201, nullptr},
      {"select a from nosuch", -206, "nosuch"},
      {"drop view nosuch", -206, "nosuch"},
      {"insert into t values (1, 'x')", -236, nullptr},
      {"insert into t (a, b) values (1)", -236, nullptr},
      {"select b from t order by a", -309, "a"},
      {"select b from t order by t.a desc", -309, "a"},
      {"select t.b from t order by T.C, 1", -309, "C"},
      {"create table t (x integer)", -310, "t"},
      {"create index ti on t (b)", -316, "ti"},
      {"drop index nosuch", -319, "nosuch"},
      {"alter table t add b integer", -328, "b"},
      {"select nosuch from t", -217, "nosuch"},
      {"create index tx on t (nosuch)", -352, "nosuch"},
      {"create view w (a, b) as select a from t", -382, nullptr},
      {"insert into t values (null, 'x', 0)", -391, nullptr},
      {"update t set b = 'y' where current of nosuch", -507, "nosuch"},
      {"select a / c from t", -1202, nullptr},
      {"select 1 / (c - c) + 2 from t", -1202, nullptr},
      {"update t set a = a / 0", -1202, nullptr},
      {"insert into t values (7 / 0, 'x', 0)", -1202, nullptr},
      {"select mdy(1, 1, 0) from t", -1204, nullptr},
      {"select mdy(13, 1, 1999) from t", -1205, nullptr},
      {"select mdy(2, 30, 2000) from t", -1206, nullptr},
  };
  for (const Case &c : cases) {
    esql::prepare("q", c.sql);
    if (sqlca.sqlcode == 0) {
      esql::prepare("probe", c.sql);
      sqlda *da = nullptr;
      esql::describe("probe", &da);
      if (da && da->sqld > 0) {
        esql::declare("qc", "q");
        esql::open("qc");
        if (sqlca.sqlcode == 0) {
          int32_t x = 0;
          sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&x), nullptr, nullptr};
          esql::fetch_into("qc", &v, 1);
        }
      } else {
        esql::execute("q");
      }
    }
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql << ": " << sqlca.sqlerrm;
    if (c.insertion) {
      EXPECT_STREQ(sqlca.sqlerrm, c.insertion) << c.sql;
    }
    esql::free("qc");
  }
}

TEST_F(EsqlTest, DivisionKeepsItsValueAndPrecedence) {
  use("sales");
  run("create table t (a integer, c float)");
  run("insert into t values (7, 2.0)");
  struct Case {
    const char *sql;
    double want;
  } cases[] = {
      {"select a / 2 from t", 3.5},           {"select a / c from t", 3.5},
      {"select 1 + a / 2 * 4 from t", 15},    {"select a * 4 / 2 - 1 from t", 13},
      {"select -a / 2 from t", -3.5},         {"select abs(a - 10) / (c + 1) from t", 1},
      {"select a / 7 / 2 from t", 0.5},       {"select (a + 1) / c from t", 4},
      {"select count(*) / 1 from t", 1},      {"select '8' / 2 from t", 4},
      {"select a from t where a / 7 = 1", 7},
  };
  for (const Case &c : cases) {
    esql::prepare("q", c.sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << c.sql << ": " << sqlca.sqlerrm;
    esql::declare("qc", "q");
    esql::open("qc");
    double x = 0;
    sqlvar_struct v = {CDOUBLETYPE, 8, reinterpret_cast<char *>(&x), nullptr, nullptr};
    esql::fetch_into("qc", &v, 1);
    EXPECT_EQ(sqlca.sqlcode, 0) << c.sql << ": " << sqlca.sqlerrm;
    EXPECT_DOUBLE_EQ(x, c.want) << c.sql;
    esql::free("qc");
  }
  // A division by zero inside a quoted text is not one.
  esql::prepare("q", "select 'a/0' from t");
  EXPECT_EQ(sqlca.sqlcode, 0);
  // NULL stays NULL.
  esql::prepare("q", "select null / 0 from t");
  esql::declare("qc", "q");
  esql::open("qc");
  double x = 0;
  int16_t ind = 0;
  sqlvar_struct v = {CDOUBLETYPE, 8, reinterpret_cast<char *>(&x), &ind, nullptr};
  esql::fetch_into("qc", &v, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(ind, -1);
}

} // namespace

namespace {

// The core has no row locks: a FOR UPDATE cursor holds the database's write
// lock, so another writer (here a connection of its own) fails as locked
// until the cursor's transaction ends, and no update is lost.
TEST_F(EsqlCursorTest, ForUpdateHoldsTheWriteLockUntilTheTransactionEnds) {
  tables();
  dbc::Database other;
  ASSERT_TRUE(other.open(home_ + "/dbs/sales/data.db", false).ok());
  sqlite3_busy_timeout(other.handle(), 50);
  auto otherWrites = [&] { return other.exec("UPDATE systables SET tabid = tabid WHERE 0").code; };
  for (bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "cursor's own");
    cursor("c", "select a from t where a = 1 for update", false);
    if (inTransaction) run("begin work");
    esql::open("c");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    EXPECT_EQ(fetchOne("c"), 1);
    EXPECT_EQ(otherWrites(), SQLITE_BUSY);
    run("update t set a = a + 10 where current of c");
    if (inTransaction) {
      esql::close("c");
      EXPECT_EQ(otherWrites(), SQLITE_BUSY); // until the transaction ends
      run("commit work");
    } else {
      esql::close("c");
    }
    EXPECT_EQ(otherWrites(), SQLITE_OK);
    esql::free("c");
    esql::free("s_c");
    run("update t set a = a - 10 where a = 11");
  }
  // A cursor's own transaction becomes the caller's at BEGIN WORK.
  cursor("c", "select a from t where a = 1 for update", false);
  esql::open("c");
  run("begin work");
  esql::close("c");
  EXPECT_EQ(otherWrites(), SQLITE_BUSY);
  run("rollback work");
  EXPECT_EQ(otherWrites(), SQLITE_OK);
}

} // namespace

// A FETCH finds its cursor as the name stands now: after FREE (no cursor),
// after the name is declared again for another statement, after the
// database is closed and another one opened.
TEST_F(EsqlCursorTest, FetchFindsTheCursorTheNameNamesNow) {
  tables();
  cursor("c", "select a from t order by a", false);
  esql::open("c");
  EXPECT_EQ(fetchOne("c"), 1);
  EXPECT_EQ(fetchOne("c"), 2);
  esql::free("c");
  EXPECT_EQ(fetchOne("c"), -1);
  EXPECT_EQ(sqlca.sqlcode, -404);
  cursor("c", "select a from u order by a", false);
  esql::open("c");
  EXPECT_EQ(fetchOne("c"), 10);
  // Declared again while it is closed: the new statement's rows.
  esql::close("c");
  cursor("c", "select a from t order by a desc", false);
  esql::open("c");
  EXPECT_EQ(fetchOne("c"), 4);
  esql::close("c");
  esql::close_database();
  EXPECT_EQ(fetchOne("c"), -1);
  EXPECT_EQ(sqlca.sqlcode, -404);
  use("stores");
  run("create table t (a integer)");
  run("insert into t values (7)");
  EXPECT_EQ(fetchOne("c"), -1);
  EXPECT_EQ(sqlca.sqlcode, -404);
  cursor("c", "select a from t", false);
  esql::open("c");
  EXPECT_EQ(fetchOne("c"), 7);
}
