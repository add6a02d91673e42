// The Informix agent end to end for the catalog requests, the information
// request and the list of served functions, as a client drives them (root
// only: the agent logs in the fixture's account), on the layer's catalog
// fixture in a database of its own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "esql5.h"
#include "ifx_fixture.h"

namespace {

using V = std::vector<std::string>;
// The all-zero triple a clear answer carries, compared against every answer.
const QclTriple kClear{0, 0, 0};

// Before each test, builds a "catalog" database from CatalogScript, starts the agent, connects to
// it and allocates statement 1, which Rows then fetches from.
class CatalogRunTest : public ifxtest::IfxAgentTest {
protected:
  void SetUp() override {
    IfxAgentTest::SetUp();
    // The base fixture may skip the test, for instance when not run as root. Returning here keeps
    // the database build and agent start from running.
    if (IsSkipped()) return;
    MakeData(true);
    // INFORMIXDIR points the esql calls at the fixture's data directory only while the database is
    // built. It is unset again before the agent starts.
    setenv("INFORMIXDIR", dataDir_.c_str(), 1);
    ASSERT_EQ(esql::createDatabase("catalog", true, false), "");
    esql::database("catalog");
    ASSERT_EQ(sqlca.sqlcode, 0);
    for (const char *sql : CatalogScript) {
      esql::execute_immediate(sql);
      ASSERT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
    }
    esql::commit_work();
    esql::close_database();
    unsetenv("INFORMIXDIR");
    // Every file and directory is opened to all users because the agent logs in with the fixture's
    // account, not the test's.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dataDir_))
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    passwd *pw = getpwuid(getuid());
    // Without a passwd entry the numeric uid is used, so Rows replaces whichever form appears in
    // owner names.
    me_ = pw ? pw->pw_name : std::to_string(getuid());
    StartAgent();
    QelClient &c = Client();
    ASSERT_EQ(c.Connect(200, "catalog", Users().user.name, Users().user.password).triple(), kClear);
    // The allocation must answer statement 1, because Rows fetches from statement 1.
    ASSERT_EQ(c.AllocStmt(7).statement, 1);
  }

  // The answer of a catalog request on statement 1 and every row the
  // client then fetches, values joined by '|'.
  V Rows(const std::function<QclAnswer(QelClient &)> &request, size_t columns) {
    QelClient &c = Client();
    // A catalog request must answer 2024 with a clear triple and the given column count. On any
    // other triple nothing is fetched and an empty list returns.
    QclAnswer a = request(c);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.triple(), kClear);
    EXPECT_EQ(a.columns.size(), columns);
    V out;
    if (a.triple() != kClear) return out;
    // At most 100 fetches, so an agent that never reports the end cannot hang the test. The loop
    // stops when endState is 0 or a fetch fails.
    for (int guard = 0; guard < 100; guard++) {
      QclAnswer f = c.FetchLine(1);
      EXPECT_TRUE(f.ok);
      for (const QclRow &row : f.rows) {
        std::string text;
        for (const QclValue &v : row) text += (text.empty() ? "" : "|") + v.Text();
        // Every occurrence of the login becomes $USER, so the expected rows do not depend on who
        // runs them. The next search starts 5 characters past the match, the length of "$USER", so
        // the inserted text is never rescanned.
        for (size_t at = text.find(me_); at != std::string::npos; at = text.find(me_, at + 5))
          text.replace(at, me_.size(), "$USER");
        out.push_back(text);
      }
      if (f.endState == 0 || !f.ok) break;
    }
    return out;
  }

  std::string me_;
};

// The engine's version row (TABID 99) is no system table.
TEST_F(CatalogRunTest, SystemTablesAreTheCatalogsOwn) {
  // With the type 'SYSTEM TABLE', the catalog's eight tables are listed and the engine's version
  // row is not.
  V tables = Rows([](QelClient &c) { return c.Tables(1, "", "", "%", "'SYSTEM TABLE'"); }, 5);
  EXPECT_EQ(tables.size(), 8u);
  for (const std::string &t : tables) EXPECT_EQ(t.find("VERSION"), std::string::npos) << t;
}

TEST_F(CatalogRunTest, EveryCatalogRequest) {
  EXPECT_EQ(Rows([](QelClient &c) { return c.Tables(1, "", "", "cust%", "'TABLE','VIEW'"); }, 5),
            (V{"catalog|$USER|customer|TABLE|NULL", "catalog|$USER|custorders|VIEW|NULL"}));
  EXPECT_EQ(Rows([](QelClient &c) { return c.Tables(1, "%", "", "", ""); }, 5),
            (V{"ansi|NULL|NULL|NULL|NULL", "catalog|NULL|NULL|NULL|NULL",
               "plain|NULL|NULL|NULL|NULL", "stores|NULL|NULL|NULL|NULL"}));
  EXPECT_EQ(Rows([](QelClient &c) { return c.Columns(1, "", "'Mixed'", "orders", "line%"); }, 12),
            V{"catalog|'Mixed'|orders|line_no|5|smallint|5|2|0|10|0|NULL"});
  // All 14 type rows come back, the same count as OnLine's in catalog_test.
  EXPECT_EQ(Rows([](QelClient &c) { return c.GetTypeInfo(1, 0); }, 15).size(), 14u);
  EXPECT_EQ(Rows([](QelClient &c) { return c.SpecialColumns(1, 1, "", "", "cust", 0, 1); }, 8),
            V{"2|customer_num|4|serial|10|4|0|1"});
  EXPECT_EQ(Rows([](QelClient &c) { return c.Statistics(1, "", "", "customer", 0, 1); }, 13),
            (V{"catalog|$USER|customer|NULL|NULL|NULL|0|NULL|NULL|NULL|0|NULL|NULL",
               "catalog|$USER|customer|0|$USER| 100_1|3|1|customer_num|A|NULL|NULL|NULL",
               "catalog|$USER|customer|0|$USER|ix_fname|3|1|fname|A|NULL|NULL|NULL",
               "catalog|$USER|customer|0|$USER|ix_lname|3|1|lname|A|NULL|NULL|NULL"}));
  EXPECT_EQ(
      Rows([](QelClient &c) { return c.PrimaryKeys(1, "", "", "orders"); }, 6),
      (V{"catalog|'Mixed'|orders|order_num|1| 101_1", "catalog|'Mixed'|orders|line_no|2| 101_1"}));
  EXPECT_EQ(Rows([](QelClient &c) { return c.ForeignKeys(1, "", "", "customer", "", "", ""); }, 13),
            V{"catalog|$USER|customer|customer_num|catalog|'Mixed'|orders|customer_num|1|1|1| "
              "101_2| 100_1"});
  EXPECT_EQ(Rows([](QelClient &c) { return c.Procedures(1, "", "", "proc%"); }, 8),
            (V{"catalog|$USER|proc_doc|1|NULL|NULL|Adds one|0",
               "catalog|$USER|proc_ref|2|NULL|NULL|NULL|0"}));
  EXPECT_EQ(Rows([](QelClient &c) { return c.ProcedureColumns(1, "", "", "proc_ref", ""); }, 13),
            (V{"catalog|$USER|proc_ref|t|2|-1|text|2147483647|2147483647|NULL|NULL|2|NULL",
               "catalog|$USER|proc_ref|n|1|1|char|15|15|NULL|NULL|2|NULL"}));
}

TEST_F(CatalogRunTest, InformationAndServedFunctions) {
  QelClient &c = Client();
  // Item 17 answers as text (kind 0), item 1001 as a comma-joined list of the engine's databases,
  // and item 72 as a number (kind 3). Item 111 is refused with 3, 88, 0 and the value -1.
  QclAnswer name = c.GetInfo(17);
  EXPECT_EQ(name.triple(), kClear);
  EXPECT_EQ(name.kind, 0);
  EXPECT_EQ(name.text, "Informix OnLine");
  QclAnswer dbs = c.GetInfo(1001);
  EXPECT_EQ(dbs.text, "ansi,catalog,plain,stores");
  QclAnswer levels = c.GetInfo(72);
  EXPECT_EQ(levels.kind, 3);
  EXPECT_EQ(levels.value, 7);
  QclAnswer unknown = c.GetInfo(111);
  EXPECT_EQ(unknown.triple(), (QclTriple{3, 88, 0}));
  EXPECT_EQ(unknown.value, -1);
  QclAnswer cap = c.Capability();
  ASSERT_TRUE(cap.ok);
  // The map has one byte per slot, 100 in all, so the byte sum counts the served slots: 50,
  // matching the list answers_test checks index by index.
  ASSERT_EQ(cap.map.size(), 100u);
  int served = 0;
  for (unsigned char b : cap.map) served += b;
  EXPECT_EQ(served, 50);
}

} // namespace
