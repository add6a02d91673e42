// DROP TABLE takes the views and synonyms over the table with it, and
// their catalog rows.
#include "dialect_test.h"

namespace {

// Dependants go through chains: ab2 over the view ab and sa2 over the synonym sa; what is over b
// stays.
TEST_F(DialectTest, DropTableDropsItsViewsAndSynonyms) {
  tables();
  run("CREATE VIEW ab (k, v) AS SELECT a.k, b.v FROM a, b WHERE a.k = b.k");
  run("CREATE VIEW ab2 AS SELECT k FROM ab");
  run("CREATE SYNONYM sa FOR a");
  run("CREATE SYNONYM sa2 FOR sa");
  run("CREATE VIEW bonly AS SELECT k FROM b");
  run("CREATE SYNONYM sb FOR b");
  run("DROP TABLE a");
  for (const char *gone : {"ab", "ab2", "sa", "sa2"}) {
    EXPECT_EQ(code(std::string("SELECT * FROM ") + gone), -206) << gone;
    EXPECT_EQ(one(std::string("SELECT count(*) FROM systables WHERE tabname = '") + gone + "'"),
              "0")
        << gone;
  }
  // Catalog ids of 100 and above hold only the user's objects.
  EXPECT_EQ(rows("SELECT tabname, tabtype FROM systables WHERE tabid >= 100 ORDER BY 1"),
            (std::vector<std::string>{"b|T", "bonly|V", "sb|S"}));
  // The single synonym row left is sb's.
  EXPECT_EQ(one("SELECT count(*) FROM syssyntable"), "1");
  EXPECT_EQ(one("SELECT count(*) FROM sb"), "1");
  // The names are free again.
  run("CREATE TABLE a (k integer)");
  run("CREATE VIEW ab AS SELECT k FROM a");
  run("CREATE SYNONYM sa FOR a");
  EXPECT_EQ(one("SELECT count(*) FROM sa"), "0");
}

// After the rollback the table is back with its three rows, and the view works again with its
// catalog row.
TEST_F(DialectTest, DropTableInATransactionRollsBackWithItsViews) {
  tables();
  run("CREATE VIEW av AS SELECT k FROM a");
  run("BEGIN WORK");
  run("DROP TABLE a");
  EXPECT_EQ(code("SELECT * FROM av"), -206);
  run("ROLLBACK WORK");
  EXPECT_EQ(one("SELECT count(*) FROM av"), "3");
  EXPECT_EQ(one("SELECT tabtype FROM systables WHERE tabname = 'av'"), "V");
}

} // namespace
