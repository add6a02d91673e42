// Owners of tables: in a MODE ANSI database two owners each have their
// own table of one name, named qualified or (the user's own) unqualified,
// each with its catalog rows; in every database an owner named with a
// table must own it.
#include "catalog_fixture.h"
#include "esqlint.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class OwnerTest : public CatalogTest {
protected:
  // The user's table t and JOE's, two rows of JOE's.
  void twoOwners() {
    use("ansi", true, true);
    user_ = esql::sessionUser();
    run("CREATE TABLE t (a INTEGER, b CHAR(5))");
    run("CREATE TABLE joe.t (a INTEGER, c CHAR(5))");
    run("INSERT INTO t VALUES (1, 'mine')");
    run("INSERT INTO joe.t VALUES (2, 'joes')");
    run("INSERT INTO \"JOE\".t VALUES (3, 'j3')");
  }
  int code(const std::string &sql) {
    esql::execute_immediate(sql);
    return sqlca.sqlcode;
  }
  // Rows in any order.
  Rows sorted(const std::string &sql) {
    Rows r = rows(sql);
    std::sort(r.begin(), r.end());
    return r;
  }
  std::string tabid(const std::string &owner, const std::string &name) {
    Rows r = rows("SELECT tabid FROM systables WHERE tabname = '" + name + "' AND owner = '" +
                  owner + "'");
    return r.size() == 1 ? r[0] : "none";
  }
  std::string quotedUser() { return "\"" + user_ + "\""; }
  std::string user_;
};

TEST_F(OwnerTest, AnsiOwnersEachHaveTheirTable) {
  twoOwners();
  const struct {
    std::string sql;
    Rows rows;
    int code;
  } cases[] = {
      // Unqualified: the user's own; qualified: the owner's (unquoted
      // owners fold to upper case, quoted ones are kept).
      {"SELECT a, b FROM t", {"1|mine"}, 0},
      {"SELECT a FROM joe.t ORDER BY a", {"2", "3"}, 0},
      {"SELECT a FROM JOE.t WHERE c = 'joes'", {"2"}, 0},
      {"SELECT a FROM " + quotedUser() + ".t", {"1"}, 0},
      {"SELECT count(*) FROM ansi:joe.t", {"2"}, 0},
      // The table's name and the owner's qualify its columns.
      {"SELECT t.a FROM joe.t WHERE t.c = 'j3'", {"3"}, 0},
      {"SELECT joe.t.a FROM joe.t WHERE joe.t.a = 2", {"2"}, 0},
      {"SELECT x.a, t.b FROM joe.t x, t WHERE x.a = 2", {"2|mine"}, 0},
      {"SELECT t.a, j.c FROM t, OUTER joe.t j WHERE t.a = j.a", {"1|NULL"}, 0},
      {"SELECT a FROM t WHERE a IN (SELECT a - 1 FROM joe.t)", {"1"}, 0},
      // An owner who has no t.
      {"SELECT a FROM \"joe\".t", {}, -206},
      {"SELECT a FROM nobody.t", {}, -206},
      {"SELECT a FROM ansi:nobody.t", {}, -206},
      {"SELECT x.a FROM t x, nobody.t y", {}, -206},
      // The catalog is informix's, however the texts write it.
      {"SELECT count(*) FROM INFORMIX.SYSTABLES WHERE TABID = 1", {"1"}, 0},
      {"SELECT count(*) FROM informix.systables WHERE tabid = 1", {"1"}, 0},
      {"SELECT count(*) FROM joe.systables", {}, -206},
  };
  for (const auto &c : cases) {
    int rc = 0;
    EXPECT_EQ(rows(c.sql, &rc), c.rows) << c.sql;
    EXPECT_EQ(rc, c.code) << c.sql;
  }
  // The catalog names both t, each with its owner and columns.
  EXPECT_EQ(sorted("SELECT tabname, owner, ncols FROM systables WHERE tabname = 't'"),
            (Rows{"t|JOE|2", "t|" + user_ + "|2"}));
  EXPECT_EQ(sorted("SELECT T.owner, C.colname FROM syscolumns C, systables T WHERE "
                   "C.tabid = T.tabid AND T.tabname = 't' AND C.colno = 2"),
            (Rows{"JOE|c", user_ + "|b"}));
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname LIKE '%.%'"), (Rows{"0"}));
  // A second table of the same owner and name is refused.
  EXPECT_EQ(code("CREATE TABLE joe.t (z INTEGER)"), -310);
  EXPECT_EQ(code("CREATE TABLE t (z INTEGER)"), -310);
  // The user's own table of a catalog table's name leaves the catalog to
  // the texts that name its owner.
  EXPECT_EQ(code("CREATE TABLE informix.systables (z INTEGER)"), -310);
  run("CREATE TABLE systables (z INTEGER)");
  EXPECT_EQ(rows("SELECT count(*) FROM systables"), (Rows{"0"}));
  EXPECT_EQ(rows("SELECT count(*) FROM INFORMIX.SYSTABLES WHERE tabname = 'systables'"),
            (Rows{"2"}));
  esql::commit_work();
}

TEST_F(OwnerTest, AnsiChangesReachTheNamedOwnersTable) {
  twoOwners();
  run("UPDATE joe.t SET c = 'upd' WHERE a = 2");
  run("UPDATE joe.t SET a = t.a + 10 WHERE t.a = 3");
  run("DELETE FROM joe.t WHERE t.a = 13");
  run("UPDATE t SET b = 'own' WHERE a = 1");
  EXPECT_EQ(rows("SELECT a, c FROM joe.t"), (Rows{"2|upd"}));
  EXPECT_EQ(rows("SELECT a, b FROM t"), (Rows{"1|own"}));
  // SELECT ... INTO TEMP, and UPDATE STATISTICS of one owner's table.
  run("SELECT a FROM joe.t INTO TEMP tj");
  EXPECT_EQ(rows("SELECT a FROM tj"), (Rows{"2"}));
  run("INSERT INTO t VALUES (5, 'five')");
  run(("UPDATE STATISTICS FOR TABLE " + quotedUser() + ".t").c_str());
  EXPECT_EQ(sorted("SELECT owner, nrows FROM systables WHERE tabname = 't'"),
            (Rows{"JOE|0", user_ + "|2"}));
  run("UPDATE STATISTICS FOR TABLE joe.t");
  EXPECT_EQ(sorted("SELECT owner, nrows FROM systables WHERE tabname = 't'"),
            (Rows{"JOE|1", user_ + "|2"}));
  // CURRENT OF a cursor over JOE's t changes JOE's row only.
  esql::prepare("q", "SELECT a FROM joe.t WHERE a = 2 FOR UPDATE");
  esql::declare("cu", "q");
  esql::open("cu");
  int32_t a = 0;
  int16_t ind = 0;
  sqlvar_struct v{CINTTYPE, 4, reinterpret_cast<char *>(&a), &ind, nullptr};
  esql::fetch_into("cu", &v, 1);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(a, 2);
  run("UPDATE joe.t SET c = 'cur' WHERE CURRENT OF cu");
  EXPECT_EQ(code("UPDATE t SET b = 'cur' WHERE CURRENT OF cu"), -508);
  esql::close("cu");
  EXPECT_EQ(rows("SELECT c FROM joe.t"), (Rows{"cur"}));
  EXPECT_EQ(rows("SELECT b FROM t WHERE a = 1"), (Rows{"own"}));
  // SERIAL numbers of each owner's table.
  run("CREATE TABLE s (n SERIAL, v INTEGER)");
  run("CREATE TABLE joe.s (n SERIAL, v INTEGER)");
  run("INSERT INTO joe.s VALUES (0, 1)");
  run("INSERT INTO joe.s VALUES (0, 2)");
  EXPECT_EQ(sqlca.sqlerrd[1], 2);
  run("INSERT INTO s VALUES (0, 3)");
  EXPECT_EQ(sqlca.sqlerrd[1], 1);
  // DECIMAL rounding on JOE's table too.
  run("CREATE TABLE joe.m (n DECIMAL(8,2))");
  run("INSERT INTO joe.m VALUES (1.234)");
  EXPECT_EQ(rows("SELECT n FROM joe.m"), (Rows{"1.23"}));
  run("ALTER TABLE joe.s DROP (v)");
  run("INSERT INTO joe.s VALUES (0)");
  EXPECT_EQ(sqlca.sqlerrd[1], 3);
  EXPECT_EQ(sorted("SELECT owner, ncols FROM systables WHERE tabname = 's'"),
            (Rows{"JOE|1", user_ + "|2"}));
  esql::commit_work();
}

TEST_F(OwnerTest, AnsiObjectsOverEitherTable) {
  twoOwners();
  // Indexes, views, synonyms, keys and column changes of JOE's t.
  run("CREATE INDEX ix_j ON joe.t (c)");
  run("CREATE VIEW joe.v AS SELECT a FROM joe.t WHERE t.a > 2");
  run("CREATE VIEW v AS SELECT a FROM t");
  run("CREATE SYNONYM joe.js FOR joe.t");
  run("CREATE SYNONYM js FOR t");
  run("ALTER TABLE joe.t ADD (d INTEGER)");
  run("CREATE TABLE p (k INTEGER, PRIMARY KEY (k))");
  run("CREATE TABLE joe.p (k INTEGER, PRIMARY KEY (k))");
  run("CREATE TABLE joe.r (k INTEGER, FOREIGN KEY (k) REFERENCES joe.p (k))");
  run("INSERT INTO p VALUES (7)");
  EXPECT_EQ(code("INSERT INTO joe.r VALUES (7)"), -691);
  EXPECT_STREQ(sqlca.sqlerrm, "r");
  run("INSERT INTO joe.p VALUES (7)");
  run("INSERT INTO joe.r VALUES (7)");
  const std::string joeT = tabid("JOE", "t"), myT = tabid(user_, "t");
  EXPECT_NE(joeT, myT);
  EXPECT_EQ(rows("SELECT tabid FROM sysindexes WHERE idxname = 'ix_j'"), (Rows{joeT}));
  EXPECT_EQ(rows("SELECT a FROM joe.v"), (Rows{"3"}));
  EXPECT_EQ(rows("SELECT a FROM v"), (Rows{"1"}));
  EXPECT_EQ(sorted("SELECT a FROM joe.js"), (Rows{"2", "3"}));
  EXPECT_EQ(rows("SELECT count(*) FROM js"), (Rows{"1"}));
  EXPECT_EQ(sorted("SELECT T.owner, S.btabid FROM syssyntable S, systables T WHERE "
                   "T.tabid = S.tabid"),
            (Rows{"JOE|" + joeT, user_ + "|" + myT}));
  EXPECT_EQ(sorted("SELECT owner, ncols FROM systables WHERE tabname = 't'"),
            (Rows{"JOE|3", user_ + "|2"}));
  EXPECT_EQ(rows("SELECT R.ptabid FROM sysreferences R, sysconstraints C WHERE "
                 "C.constrid = R.constrid AND C.tabid = " +
                 tabid("JOE", "r")),
            (Rows{tabid("JOE", "p")}));
  esql::commit_work();

  run("DROP SYNONYM joe.js");
  EXPECT_EQ(rows("SELECT owner FROM systables WHERE tabname = 'js'"), (Rows{user_}));
  run("CREATE SYNONYM joe.js FOR joe.t");
  // DROP takes one owner's table (with its view and synonym), the other's
  // stays.
  run("DROP TABLE joe.t");
  EXPECT_EQ(sorted("SELECT tabname, owner FROM systables WHERE tabname IN ('t', 'v', 'js')"),
            (Rows{"js|" + user_, "t|" + user_, "v|" + user_}));
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{"1"}));
  EXPECT_EQ(code("SELECT a FROM joe.t"), -206);
  EXPECT_EQ(tabid(user_, "t"), myT);
  // The first table of a name dropped: the other owner's is the only t
  // left, which an unqualified name reaches; the name is free again.
  run("CREATE TABLE joe.t (a INTEGER)");
  run("INSERT INTO joe.t VALUES (9)");
  run(("DROP TABLE " + quotedUser() + ".t").c_str());
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{"9"}));
  EXPECT_EQ(rows("SELECT count(*) FROM joe.t WHERE a IN (SELECT a FROM t)"), (Rows{"1"}));
  run("UPDATE t SET a = a + 1");
  run("UPDATE t SET a = a - 1");
  run("CREATE TABLE t (a INTEGER)");
  run("INSERT INTO t VALUES (4)");
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{"4"}));
  EXPECT_EQ(rows("SELECT a FROM joe.t"), (Rows{"9"}));
  EXPECT_EQ(sorted("SELECT owner FROM systables WHERE tabname = 't'"), (Rows{"JOE", user_}));
  // Two owners' t other than the user's: unqualified, neither is meant.
  run("DROP TABLE t");
  run("CREATE TABLE ann.t (a INTEGER)");
  EXPECT_EQ(code("SELECT a FROM t"), -206);
  EXPECT_EQ(rows("SELECT count(*) FROM ann.t"), (Rows{"0"}));
  // A temporary table of the name comes first.
  run("SELECT a FROM joe.t INTO TEMP t");
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{"9"}));
  esql::commit_work();
}

TEST_F(OwnerTest, AnsiDialectRulesHoldForAnotherOwnersObjects) {
  twoOwners();
  // DATETIME arithmetic reads the column's qualifier from JOE's table.
  run("CREATE TABLE d (ts DATETIME YEAR TO SECOND)");
  run("CREATE TABLE joe.d (ts DATETIME YEAR TO SECOND)");
  run("INSERT INTO joe.d VALUES ('2000-01-01 10:00:00')");
  for (const char *sql : {"SELECT ts + INTERVAL(1) DAY TO DAY FROM joe.d",
                          "SELECT d.ts + INTERVAL(1) DAY TO DAY FROM joe.d"})
    EXPECT_EQ(rows(sql), (Rows{"2000-01-02 10:00:00"})) << sql;
  // rowid only where one table gives it, JOE's views included.
  run("CREATE VIEW vj AS SELECT t.a FROM t, joe.d");
  run("CREATE VIEW joe.vj AS SELECT t.a FROM t, joe.d");
  run("CREATE VIEW joe.v1 AS SELECT a FROM joe.t");
  for (const char *sql : {"SELECT rowid FROM vj", "SELECT rowid FROM joe.vj"}) {
    int rc = 0;
    rows(sql, &rc);
    EXPECT_EQ(rc, -217) << sql;
  }
  int rc = 0;
  rows("SELECT rowid FROM joe.v1", &rc);
  EXPECT_EQ(rc, 0);
  esql::commit_work();
}

TEST_F(OwnerTest, AnotherDatabaseFoldsOwnersByItsOwnMode) {
  twoOwners();
  esql::commit_work();
  use("plain");
  const struct {
    const char *sql;
    Rows rows;
    int code;
  } cases[] = {
      {"SELECT a FROM ansi:t", {"1"}, 0},
      {"SELECT a FROM ansi:joe.t WHERE a = 2", {"2"}, 0},
      {"SELECT t.c FROM ansi:joe.t WHERE t.a = 3", {"j3"}, 0},
      {"SELECT a FROM ansi:\"JOE\".t WHERE a = 3", {"3"}, 0},
      {"SELECT a FROM ansi:\"joe\".t", {}, -206},
      {"SELECT a FROM ansi:nobody.t", {}, -206},
  };
  for (const auto &c : cases) {
    int rc = 0;
    EXPECT_EQ(rows(c.sql, &rc), c.rows) << c.sql;
    EXPECT_EQ(rc, c.code) << c.sql;
  }
}

TEST_F(OwnerTest, OutsideAnsiNamesAreTheDatabasesAndOwnersAreChecked) {
  use("plain");
  user_ = esql::sessionUser();
  run("CREATE TABLE t (a INTEGER)");
  run("INSERT INTO t VALUES (1)");
  run("CREATE TABLE Joe.u (a INTEGER)");
  // A second owner's t: the name is taken.
  EXPECT_EQ(code("CREATE TABLE joe.t (a INTEGER)"), -310);
  const struct {
    std::string sql;
    int code;
  } cases[] = {
      {"SELECT a FROM " + quotedUser() + ".t", 0},
      {"SELECT a FROM t", 0},
      {"SELECT a FROM u", 0},
      {"SELECT a FROM joe.u", 0},
      {"SELECT a FROM JOE.u", 0},
      {"SELECT a FROM \"joe\".u", 0},
      {"SELECT a FROM \"Joe\".u", -206},
      {"SELECT a FROM joe.t", -206},
      {"SELECT a FROM plain:joe.t", -206},
      {"UPDATE joe.t SET a = 2", -206},
      {"DELETE FROM joe.t", -206},
      {"INSERT INTO joe.t VALUES (2)", -206},
      {"DROP TABLE joe.t", -206},
      {"CREATE INDEX i ON joe.t (a)", -206},
      {"CREATE VIEW w AS SELECT a FROM joe.t", -206},
      {"UPDATE STATISTICS FOR TABLE joe.t", -206},
      {"SELECT count(*) FROM informix.systables", 0},
      {"SELECT count(*) FROM INFORMIX.SYSTABLES", 0},
      {"SELECT count(*) FROM joe.systables", -206},
  };
  for (const auto &c : cases) {
    int rc = 0;
    rows(c.sql, &rc);
    if (c.sql.rfind("SELECT", 0) != 0) rc = code(c.sql);
    EXPECT_EQ(rc, c.code) << c.sql;
  }
  EXPECT_EQ(rows("SELECT a FROM t"), (Rows{"1"}));
  EXPECT_EQ(sorted("SELECT tabname, owner FROM systables WHERE tabid >= 100"),
            (Rows{"t|" + user_, "u|joe"}));
}

} // namespace
