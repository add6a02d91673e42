// Texts of the Informix dialect run on the Informix layer: the golden
// examples' date and time forms (in WHERE and in VALUES lists), functions,
// OUTER table lists, currency prefixes and positioned statements,
// translated through QelTranslateStatement and then prepared on the layer.
#include <string>
#include <vector>

#include "dialect_test.h"
#include "informix_dialect.h"

namespace {

// Session hooks for this fixture: the currency prefix "$", the database "stores", and only cursor
// c1, held by slot 3.
std::string_view Dollar() { return "$"; }
const char *Stores() { return "stores"; }
int Slot(std::string_view name) { return name == "c1" ? 3 : -1; }

// SetUp installs the hooks and TearDown sets them back to null, so tests that expect no session
// still find none.
class InformixLayer : public DialectTest {
protected:
  void SetUp() override {
    DialectTest::SetUp();
    IfxMoneyPrefix = Dollar;
    IfxCurrentDatabase = Stores;
    IfxCursorSlot = Slot;
  }
  void TearDown() override {
    IfxMoneyPrefix = nullptr;
    IfxCurrentDatabase = nullptr;
    IfxCursorSlot = nullptr;
    DialectTest::TearDown();
  }
  // Translates with the scan on, expects an OK status, and returns the text to be run on the
  // layer.
  std::string translate(const char *client) {
    QelScanResult r = QelTranslateStatement(client, true);
    EXPECT_EQ(r.status, QEL_SCAN_OK);
    return r.text;
  }
};

TEST_F(InformixLayer, DateAndTimeFormsRunInWhereAndInValues) {
  tables();
  const struct {
    const char *client;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT k FROM a WHERE d = {d '1996-01-15'}", {"1"}},
      {"SELECT k FROM a WHERE t = {t '10:20:30'}", {"1"}},
      {"SELECT k FROM a WHERE ts = {ts '1996-01-15 10:20:30.12345'}", {"1"}},
      {"SELECT k FROM a WHERE ts < {ts '1999-12-31 23:59:59'} ORDER BY k", {"1"}},
  };
  for (const auto &c : cases) {
    std::string text = translate(c.client);
    EXPECT_EQ(rows(text), c.rows) << text;
  }
  // A date becomes a double-quoted "02/03/2001" and "$1.50" loses its prefix because the money
  // hook returns "$". Time and timestamp values are single-quoted.
  std::string insert = translate("INSERT INTO a VALUES (4, 16, 'x', {d '2001-02-03'}, $1.50,"
                                 " {t '01:02:03'}, {ts '2001-02-03 01:02:03.5'})");
  EXPECT_EQ(insert, "INSERT INTO a values(4, 16, 'x', \"02/03/2001\" ,  1.50, '01:02:03' ,"
                    " '2001-02-03 01:02:03.5' )");
  run(insert.c_str());
  // The comparison with ".50000" still finds the row inserted with ".5".
  EXPECT_EQ(rows(translate("SELECT k, n FROM a WHERE d = {d '2001-02-03'} AND t = {t '01:02:03'}"
                           " AND ts = {ts '2001-02-03 01:02:03.50000'}")),
            std::vector<std::string>{"4|1.50"});
}

TEST_F(InformixLayer, FunctionsAndOuterTablesRun) {
  tables();
  // A CHAR value keeps its padding in a concatenation.
  EXPECT_EQ(rows(translate("SELECT {fn UCASE(name)}, {fn LEFT(name, 2)}, {fn CONCAT(name, 'x')},"
                           " {fn LENGTH(name)}, {fn DATABASE()} FROM a WHERE k = 1")),
            std::vector<std::string>{"ABC|ab|abc       x|3|stores"});
  // Rows 2 and 3 have no partner in b, so the OUTER list gives them NULL.
  EXPECT_EQ(
      rows(translate("SELECT a.k, b.v FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} ORDER BY 1")),
      (std::vector<std::string>{"1|one", "2|NULL", "3|NULL"}));
  // The user's WHERE condition and the moved join condition both apply, which leaves only rows 2
  // and 3.
  EXPECT_EQ(rows(translate("SELECT a.k, b.v FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}"
                           " WHERE a.x > 1 ORDER BY 1")),
            (std::vector<std::string>{"2|NULL", "3|NULL"}));
  // A RIGHT OUTER JOIN inside a subquery is also rewritten and runs.
  EXPECT_EQ(rows(translate("SELECT k FROM a WHERE k IN (SELECT a.k FROM {oj a RIGHT OUTER JOIN b"
                           " ON a.k = b.k}) ORDER BY 1")),
            std::vector<std::string>{"1"});
}

// cursor3 is opened and positioned on a row before the translation, because Slot maps c1 to slot 3
// and the text is rewritten to CURRENT OF cursor3.
TEST_F(InformixLayer, PositionedUpdateReachesTheSlotsCursor) {
  tables();
  esql::begin_work();
  esql::prepare("query3", "SELECT k FROM a ORDER BY k FOR UPDATE");
  esql::declare("cursor3", "query3");
  esql::open("cursor3");
  int32_t k = 0;
  // Fetch target: a 4-byte integer written into k.
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr};
  esql::fetch_into("cursor3", &v, 1);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  QelScanResult r = QelTranslateStatement("UPDATE a SET x = ? WHERE CURRENT OF c1", true);
  // The Informix text keeps "?" as its marker, while the count still records it.
  EXPECT_EQ(r.text, "UPDATE a SET x = ? WHERE CURRENT OF cursor3");
  EXPECT_EQ(r.markers, 1);
  esql::prepare("upd", r.text);
  char value[] = "77";
  // Length 3 covers "77" and its terminating null.
  sqlvar_struct in = {CSTRINGTYPE, 3, value, nullptr, nullptr};
  sqlda d{1, &in};
  esql::execute("upd", &d);
  EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // sqlerrd[2] holds the number of rows processed: exactly the fetched row.
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  esql::close("cursor3");
  esql::commit_work();
  EXPECT_EQ(rows("SELECT k FROM a WHERE x = 77"), std::vector<std::string>{"1"});
}

} // namespace
