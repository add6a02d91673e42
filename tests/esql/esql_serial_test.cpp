// SERIAL numbers: never given twice, an explicit larger number raises the
// high mark, sqlerrd[1] tells an INSERT's number, and the marks are the
// layer's own.
#include "dialect_test.h"

namespace {

class SerialTest : public DialectTest {
protected:
  // Runs an INSERT and gives the SERIAL number it reported.
  int insert(const char *sql) {
    esql::execute_immediate(sql);
    EXPECT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
    return sqlca.sqlerrd[1];
  }
};

TEST_F(SerialTest, NumbersAreNeverReusedAndExplicitOnesRaiseTheMark) {
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "not ANSI");
    use(ansi ? "ansidb" : "plaindb", true, ansi);
    run("CREATE TABLE s (n serial, v char(4))");
    EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'a')"), 1);
    EXPECT_EQ(insert("INSERT INTO s (v) VALUES ('b')"), 2);
    // Deleting the highest row does not give its number again.
    run("DELETE FROM s WHERE n = 2");
    EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'c')"), 3);
    // An explicit larger number is the new high mark; a smaller one
    // leaves it alone.
    EXPECT_EQ(insert("INSERT INTO s VALUES (50, 'd')"), 50);
    EXPECT_EQ(insert("INSERT INTO s VALUES (10, 'e')"), 10);
    run("DELETE FROM s WHERE n >= 10");
    EXPECT_EQ(insert("INSERT INTO s VALUES (NULL, 'f')"), 51);
    // A statement that fails takes its number back.
    run("CREATE UNIQUE INDEX sv ON s (v)");
    esql::execute_immediate("INSERT INTO s VALUES (0, 'f')");
    EXPECT_LT(sqlca.sqlcode, 0);
    EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'g')"), 52);
    // An INSERT into a table without SERIAL reports none.
    run("CREATE TABLE plain (k integer)");
    EXPECT_EQ(insert("INSERT INTO plain VALUES (7)"), 0);
    EXPECT_EQ(rows("SELECT n, v FROM s ORDER BY n"),
              (std::vector<std::string>{"1|a", "3|c", "51|f", "52|g"}));
    // A table made again under the name starts afresh, at its start.
    run("DROP TABLE s");
    run("CREATE TABLE s (n serial(100), v char(4))");
    EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'a')"), 100);
    if (ansi) run("COMMIT WORK");
    esql::close_database();
  }
}

TEST_F(SerialTest, TheMarksBelongToTheLayer) {
  use("stores");
  run("CREATE TABLE s (n serial, v char(4))");
  EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'a')"), 1);
  EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'b')"), 2);
  // Client SQL neither writes the marks nor calls the trigger's function.
  for (const char *sql :
       {"UPDATE esql_serial SET high = 0", "DELETE FROM esql_serial",
        "INSERT INTO esql_serial VALUES ('t', 1)", "DROP TABLE esql_serial",
        "CREATE INDEX ex ON esql_serial (high)", "SELECT esql_serial_value(5) FROM s",
        // A view named like the SERIAL triggers lends its statements none
        // of their rights.
        "CREATE VIEW esql_sernum_s_n (n) AS SELECT esql_serial_value(5) FROM s",
        "SELECT * FROM esql_sernum_s_n",
        "CREATE VIEW esql_sernum_v (q) AS SELECT sqlite_version() FROM s",
        "SELECT * FROM esql_sernum_v"}) {
    esql::execute_immediate(sql);
    EXPECT_LT(sqlca.sqlcode, 0) << sql;
  }
  EXPECT_EQ(insert("INSERT INTO s VALUES (0, 'd')"), 3);
  // The marks stay out of the catalog.
  EXPECT_EQ(one("SELECT count(*) FROM systables WHERE tabname LIKE 'esql%'"), "0");
}

} // namespace
