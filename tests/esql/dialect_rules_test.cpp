// What the dialect refuses, the databases a statement may reach, and the
// declared sizes and automatic values of the DDL types.
#include "dialect/dialect.h"
#include "dialect_test.h"

namespace {

// Each refused text is tried through esql::prepare, checked on sqlca.sqlcode, and then through the
// fixture's code(). SQLite-only statements, transaction words without WORK and any text holding
// two statements give -201. Calls to load_extension and readfile give -674.
TEST_F(DialectTest, SqliteOnlyAndSecondStatementsAreRefused) {
  tables();
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"ATTACH DATABASE 'x.db' AS x", -201},
      {"DETACH DATABASE x", -201},
      {"PRAGMA writable_schema = 1", -201},
      {"  pragma table_info(a)", -201},
      {"VACUUM", -201},
      {"SAVEPOINT s", -201},
      {"RELEASE s", -201},
      {"REINDEX a", -201},
      {"ANALYZE", -201},
      {"BEGIN", -201},
      {"COMMIT", -201},
      {"END", -201},
      {"REPLACE INTO a (k) VALUES (9)", -201},
      {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r", -201},
      {"VALUES (1)", -201},
      {"INSERT OR REPLACE INTO a (k) VALUES (9)", -201},
      {"CREATE VIRTUAL TABLE v USING fts4(x)", -201},
      {"CREATE TRIGGER tr AFTER INSERT ON a BEGIN DELETE FROM b; END", -201},
      {"DELETE FROM b; DROP TABLE a", -201},
      {"SELECT 1 FROM a; SELECT 2 FROM a", -201},
      {"SELECT load_extension('x') FROM a", -674},
      {"SELECT readfile('/etc/passwd') FROM a", -674},
  };
  for (const auto &c : cases) {
    esql::prepare("p", c.sql);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql;
    EXPECT_EQ(code(c.sql), c.code) << c.sql;
  }
  // Nothing ran: the second statement of a text included.
  EXPECT_EQ(one("SELECT count(*) FROM b"), "1");
  // A semicolon inside a literal, or ending the text, is no second one.
  run("INSERT INTO b VALUES (2, 'x; DROP TABLE a');");
  // a still holds its 3 rows and b still counts 1 before this insert. So neither half of "DELETE
  // FROM b; DROP TABLE a" ran, and the literal's semicolon and the trailing one did not split this
  // text.
  EXPECT_EQ(one("SELECT count(*) FROM a"), "3");
}

// DATABASE, CLOSE DATABASE, CREATE DATABASE and DROP DATABASE are each refused with -201 when
// prepared. The check on home_/dbs/third shows the refused CREATE made no database files.
TEST_F(DialectTest, DatabaseStatementsOnlyOutsidePreparedText) {
  use("stores");
  ASSERT_EQ(esql::createDatabase("other", true, false), "");
  for (const char *sql : {"DATABASE other", "database other", "CLOSE DATABASE",
                          "CREATE DATABASE third", "DROP DATABASE other"}) {
    esql::prepare("p", sql);
    EXPECT_EQ(sqlca.sqlcode, -201) << sql;
  }
  EXPECT_FALSE(std::filesystem::exists(home_ + "/dbs/third"));
  // The layer's own call still switches databases.
  run("DATABASE other");
  run("CLOSE DATABASE");
}

const char *Refused = nullptr;
// The database check hook: with Refused null every name passes; otherwise only the one name equal
// to Refused is turned away.
bool checkDatabase(const char *name) { return !Refused || std::string(name) != Refused; }

// A name the check refuses gives -387. An unknown or over-long name gives -329, as does an
// unquoted ../x. A quoted "../x" is refused earlier with -201.
TEST_F(DialectTest, OtherDatabasesAreAttachedByNameAfterTheCheck) {
  use("other");
  run("CREATE TABLE informix.far (k integer)");
  run("INSERT INTO far VALUES (42)");
  tables();
  esql::setDatabaseCheck(checkDatabase);
  Refused = "other";
  const struct {
    const char *sql;
    int code;
  } refused[] = {
      {"SELECT k FROM other:far", -387},    {"SELECT k FROM other:informix.far", -387},
      {"SELECT k FROM nosuch:far", -329},   {"SELECT k FROM a1234567890123456789:far", -329},
      {"SELECT k FROM \"../x\":far", -201}, {"SELECT k FROM ../x:far", -329},
  };
  for (const auto &c : refused) {
    int rc = 0;
    rows(c.sql, &rc);
    EXPECT_EQ(rc, c.code) << c.sql;
  }
  Refused = nullptr;
  // Reached inside a transaction too.
  run("BEGIN WORK");
  EXPECT_EQ(one("SELECT k FROM other:far"), "42");
  run("COMMIT WORK");
  EXPECT_EQ(one("SELECT f.k FROM other:informix.far f, a WHERE a.k = 1"), "42");
  esql::setDatabaseCheck(nullptr);

  // An engine that is not OnLine takes no database prefix at all.
  ASSERT_EQ(esql::initEngine(false, "5.00"), "");
  esql::database("stores");
  ASSERT_EQ(sqlca.sqlcode, 0);
  int rc = 0;
  rows("SELECT k FROM other:far", &rc);
  EXPECT_EQ(rc, -201);
  rows("SELECT k FROM stores:a", &rc);
  EXPECT_EQ(rc, -201);
}

// Traced in plain mode: 'abcdef' is cut to 'abcd' and 'uvwxyz' to 'uvwxy' (VARCHAR(5,1)). A serial
// value of 0 takes 100, then 101 and so on. An explicit 500 moves the next value to 501. In ANSI
// mode the first two inserts are refused, yet the first stored row still gets 100, so a refused
// insert uses no serial value. The -1215 insert leaves no gap in either mode.
TEST_F(DialectTest, DeclaredSizesHoldOnWrite) {
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "not ANSI");
    std::string db = ansi ? "ansidb" : "plaindb";
    use(db.c_str(), true, ansi);
    run("CREATE TABLE s (c char(4), v varchar(5,1), n decimal(4,1), sr serial(100) not null, "
        "b byte in table, tx text)");
    // In a MODE ANSI database a text longer than its column is refused;
    // otherwise it is cut to the column.
    int expect = ansi ? -1279 : 0;
    EXPECT_EQ(code("INSERT INTO s (c, v, n, sr) VALUES ('abcdef', 'xyz', 1, 0)"), expect);
    EXPECT_EQ(code("INSERT INTO s (c, v, n, sr) VALUES ('ab', 'uvwxyz', 1, 0)"), expect);
    // The UPDATE matches no row; only the ANSI database reports that as 100.
    EXPECT_EQ(code("UPDATE s SET c = 'toolong' WHERE 1 = 0"), ansi ? 100 : 0);
    // A number beyond its precision is refused in both.
    EXPECT_EQ(code("INSERT INTO s (c, n, sr) VALUES ('a', 1234.5, 0)"), -1215);
    run("INSERT INTO s (c, v, n, sr) VALUES ('abcd', 'vwxyz', 123.4, 0)");
    run("INSERT INTO s (c, v, n, sr) VALUES ('q', 'q', 0, 0)");
    run("INSERT INTO s (c, v, n, sr) VALUES ('r', 'r', 0, 500)");
    run("INSERT INTO s (c, v, n, sr) VALUES ('t', 't', 0, 0)");
    std::vector<std::string> want =
        ansi ? std::vector<std::string>{"abcd|vwxyz|100", "q|q|101", "r|r|500", "t|t|501"}
             : std::vector<std::string>{"abcd|xyz|100", "ab|uvwxy|101", "abcd|vwxyz|102",
                                        "q|q|103",      "r|r|500",      "t|t|501"};
    EXPECT_EQ(rows("SELECT c, v, sr FROM s ORDER BY sr"), want);
    // The ANSI database works inside a transaction, so it is committed before the database closes.
    if (ansi) run("COMMIT WORK");
    esql::close_database();
  }
}

TEST_F(DialectTest, ConstraintsNamedBehindThem) {
  use("stores");
  run("CREATE TABLE p (k serial NOT NULL CONSTRAINT nn_k, a char(4), b integer, "
      "PRIMARY KEY (k) CONSTRAINT pk_p, UNIQUE (a, b) CONSTRAINT u_ab)");
  run("CREATE TABLE f (k integer REFERENCES p (k) CONSTRAINT fk_k, x integer, "
      "FOREIGN KEY (x) REFERENCES p (k) ON DELETE CASCADE CONSTRAINT fk_x, CHECK (x > 0) "
      "CONSTRAINT ck_x)");
  run("INSERT INTO p (k, a, b) VALUES (0, 'a', 1)");
  // k=0 takes a fresh serial value, so this duplicate fails on u_ab over (a, b), not on the key.
  EXPECT_EQ(code("INSERT INTO p (k, a, b) VALUES (0, 'a', 1)"), -268);
  // CHECK (x > 0) refuses x = 0; the next insert passes because the first row of p got serial k =
  // 1.
  EXPECT_LT(code("INSERT INTO f (k, x) VALUES (1, 0)"), 0);
  run("INSERT INTO f (k, x) VALUES (1, 1)");
}

TEST_F(DialectTest, StorageClausesAndColumnChangesOfTheDdl) {
  use("stores");
  run("CREATE TABLE g (k integer, c char(4)) IN rootdbs EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
  run("CREATE TEMP TABLE tg (k integer) WITH NO LOG");
  run("ALTER TABLE g ADD (d date)");
  run("ALTER TABLE g ADD e integer BEFORE c");
  run("ALTER TABLE g DROP (e)");
  // A column with the layer's rules on it drops too, and the others keep theirs.
  run("ALTER TABLE g ADD f char(2)");
  run("ALTER TABLE g DROP f");
  // Two columns in one parenthesised ADD give -201, while a single column in parentheses is
  // accepted; c keeps its CHAR(4) cut.
  EXPECT_EQ(code("ALTER TABLE g ADD (x integer, y integer)"), -201);
  run("INSERT INTO g (k, c, d) VALUES (1, 'abcdef', '01/15/1996')");
  EXPECT_EQ(one("SELECT k, c, d FROM g"), "1|abcd|01/15/1996");
  EXPECT_LT(code("SELECT e FROM g"), 0);
}

TEST_F(DialectTest, DefaultsOfTheClockAndTheUser) {
  use("stores");
  run("CREATE TABLE log (k integer, day date DEFAULT TODAY, at datetime hour to second "
      "DEFAULT CURRENT HOUR TO SECOND, who char(32) DEFAULT USER)");
  run("INSERT INTO log (k) VALUES (1)");
  EXPECT_EQ(
      one("SELECT count(*) FROM log WHERE day >= Today - 1 AND length(at) = 8 AND who = User"),
      "1");
}

// DECIMAL(16) with no scale stores 255 as its scale: 16*256+255. MONEY without size counts as
// MONEY(16,2). The collength of -1 for INTERVAL marks a length the test does not compare.
TEST_F(DialectTest, DeclaredTypesForTheCatalog) {
  const struct {
    const char *decl;
    int coltype, collength;
  } cases[] = {
      {"CHAR(18)", 0, 18},
      {"SMALLINT", 1, 2},
      {"INTEGER", 2, 4},
      {"FLOAT", 3, 8},
      {"SMALLFLOAT", 4, 4},
      {"REAL", 4, 4},
      {"DECIMAL(16)", 5, 16 * 256 + 255},
      {"DECIMAL(8,2)", 5, 8 * 256 + 2},
      {"SERIAL", 6, 4},
      {"SERIAL(100)", 6, 4},
      {"DATE", 7, 4},
      {"MONEY(8,2)", 8, 8 * 256 + 2},
      {"MONEY", 8, 16 * 256 + 2},
      {"DATETIME HOUR TO SECOND", 10, 0x66a},
      {"DATETIME YEAR TO FRACTION(5)", 10, 0x130f},
      {"BYTE", 11, 56},
      {"TEXT", 12, 56},
      {"VARCHAR(200,10)", 13, 10 * 256 + 200},
      {"VARCHAR(64)", 13, 64},
      {"INTERVAL DAY(3) TO SECOND", 14, -1},
  };
  for (const auto &c : cases) {
    int t = -9, l = -9;
    EXPECT_TRUE(esql::columnTypeOf(c.decl, t, l)) << c.decl;
    EXPECT_EQ(t, c.coltype) << c.decl;
    if (c.collength >= 0) {
      EXPECT_EQ(l, c.collength) << c.decl;
    }
  }
  int t, l;
  // An unknown declared type returns false.
  EXPECT_FALSE(esql::columnTypeOf("BLOB", t, l));
}

// rowid works on a table and on a view over one table. A view over a join gives -217, with or
// without the database prefix.
TEST_F(DialectTest, RowidOnlyWhereOneTableGivesIt) {
  tables();
  run("CREATE VIEW v1 AS SELECT k, name FROM a WHERE k < 3");
  run("CREATE VIEW informix.vj AS SELECT a.k, b.v FROM a, b WHERE a.k = b.k");
  int rc = 0;
  rows("SELECT rowid FROM a", &rc);
  EXPECT_EQ(rc, 0);
  rows("SELECT rowid FROM v1", &rc);
  EXPECT_EQ(rc, 0);
  rows("SELECT rowid FROM vj", &rc);
  EXPECT_EQ(rc, -217);
  rows("SELECT rowid FROM stores:informix.vj", &rc);
  EXPECT_EQ(rc, -217);
}

} // namespace
