// DROP VIEW and DROP SYNONYM take along the views and synonyms defined
// over what they drop, with their catalog rows, as DROP TABLE does.
#include "dialect_test.h"

#include <string>
#include <vector>

TEST_F(DialectTest, DropViewAndSynonymTakeWhatIsDefinedOverThem) {
  tables();
  const char *script[] = {
      "CREATE VIEW v1 AS SELECT k, name FROM a",
      "CREATE VIEW v2 AS SELECT k FROM v1 WHERE k > 1",
      "CREATE SYNONYM s1 FOR v1",
      "CREATE VIEW v3 AS SELECT count(*) n FROM s1",
      "CREATE SYNONYM s2 FOR s1",
      "CREATE SYNONYM sb FOR b",
      "CREATE VIEW vb AS SELECT v FROM sb",
      "CREATE VIEW keep AS SELECT k FROM a",
  };
  for (const char *sql : script) run(sql);
  const struct {
    const char *drop;
    std::vector<std::string> gone; // with the dropped object itself
    std::vector<std::string> left; // TABNAME|TABTYPE of every user object after it
  } cases[] = {
      {"DROP SYNONYM sb",
       {"sb", "vb"},
       {"a|T", "b|T", "keep|V", "s1|S", "s2|S", "v1|V", "v2|V", "v3|V"}},
      {"DROP VIEW v1", {"v1", "v2", "s1", "v3", "s2"}, {"a|T", "b|T", "keep|V"}},
  };
  // Inside a transaction rolled back nothing goes.
  run("BEGIN WORK");
  run("DROP VIEW v1");
  EXPECT_EQ(code("SELECT * FROM v3"), -206);
  run("ROLLBACK WORK");
  EXPECT_EQ(one("SELECT n FROM v3"), "3");
  EXPECT_EQ(one("SELECT count(*) FROM s2"), "3");
  for (const auto &c : cases) {
    run(c.drop);
    for (const std::string &g : c.gone) {
      EXPECT_EQ(code("SELECT * FROM " + g), -206) << c.drop << ": " << g;
      EXPECT_EQ(one("SELECT count(*) FROM systables WHERE tabname = '" + g + "'"), "0")
          << c.drop << ": " << g;
    }
    EXPECT_EQ(rows("SELECT tabname, tabtype FROM systables WHERE tabid >= 100 ORDER BY 1"), c.left)
        << c.drop;
  }
  EXPECT_EQ(one("SELECT count(*) FROM syssyntable"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM keep"), "3");
  // The names are free again.
  run("CREATE VIEW v1 AS SELECT k FROM b");
  run("CREATE SYNONYM s1 FOR v1");
  EXPECT_EQ(one("SELECT count(*) FROM s1"), "1");
}
