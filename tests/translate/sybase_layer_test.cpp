// Texts of the Sybase dialect run on the Sybase layer: the golden examples'
// date texts, functions and "*=" / "=*" outer joins, translated and then
// run on the fixture server. The dialect reads the session's date order
// through its back-end hook, as the agent does.
#include <string>
#include <vector>

#include "fixture.h"
#include "sybase_dialect.h"

using namespace ctfix;

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ServerFixture);

CS_CONNECTION *current = nullptr;

int ReadDateOrder() {
  CS_INT order = 0;
  if (ct_options(current, CS_GET, CS_OPT_DATEFORMAT, &order, CS_UNUSED, nullptr) != CS_SUCCEED)
    return 0;
  return order;
}

struct Case {
  const char *client; // what the client writes
  std::vector<std::string> rows;
};

class SybaseLayer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use sales");
    current = s.con();
    DateFormat = 0;
    SybReadDateFormat = ReadDateOrder;
  }
  void TearDown() override {
    DateFormat = 0;
    SybReadDateFormat = nullptr;
    current = nullptr;
  }
  void runCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      QelScanResult r = QelScanStatement(QelSybaseDialect, c.client, false, nullptr);
      SCOPED_TRACE(r.text);
      Messages().clear();
      std::vector<std::string> rows;
      std::vector<CS_INT> types = s.run(r.text, &rows);
      for (const Message &m : Messages()) ADD_FAILURE() << m.text;
      EXPECT_EQ(types.back(), CS_END_RESULTS);
      EXPECT_EQ(rows, c.rows);
    }
  }
  Session s;
};

TEST_F(SybaseLayer, DateTextsMeetDatetimeColumns) {
  runCases({
      {"select count(*) from orders where odate = {d '2001-02-03'}", {"1"}},
      // (A datetime is on the server's tick of 1/300 second: .001 is .000,
      // .003 a tick later.)
      {"select count(*) from orders where odate < {ts '2001-02-03 00:00:00.001'}", {"0"}},
      {"select count(*) from orders where odate < {ts '2001-02-03 00:00:00.003'}", {"1"}},
      {"select count(*) from orders where odate = --(*vendor(Microsoft),product(ODBC) ts "
       "'2001-02-03 00:00:00' *)--",
       {"1"}},
      {"select {fn TIMESTAMPADD(SQL_TSI_DAY, 1, odate)}, {fn TIMESTAMPDIFF(SQL_TSI_DAY, {d "
       "'2001-01-01'}, odate)} from orders",
       {"Feb  4 2001 12:00:00:000AM|33"}},
  });
}

TEST_F(SybaseLayer, DateTextsFollowTheOrderTheSessionReports) {
  CS_INT order = 3;
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_DATEFORMAT, &order, CS_UNUSED, nullptr), CS_SUCCEED);
  QelScanResult r = QelScanStatement(QelSybaseDialect,
                                     "select count(*) from orders where odate = {d '2001-02-03'}",
                                     false, nullptr);
  EXPECT_EQ(r.text, "select count(*) from orders where odate =  '2001 Feb  3 12:00:00:000AM' ");
  std::vector<std::string> rows;
  s.run(r.text, &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"1"});
}

TEST_F(SybaseLayer, FunctionsRun) {
  runCases({
      {"select {fn UCASE(name)}, {fn LEFT(name, 2)}, {fn CONCAT(name, 'x')}, {fn MOD(7, 3)},"
       " {fn LENGTH(name)}, {fn LOCATE('i', name)} from customers where id = 1",
       {"SMITH|Sm|Smithx|1|5|3"}},
      {"select {fn CONVERT('12', SQL_INTEGER)} + 1, {fn CONVERT(7.9, 'SQL_INTEGER')},"
       " {fn IFNULL(null, 'n')}",
       {"13|7|n"}},
      {"select count(*) from customers where name like 'S\\_%' {escape '\\'} or name like 'Sm%'",
       {"1"}},
  });
}

TEST_F(SybaseLayer, OuterJoinsKeepUnmatchedRows) {
  runCases({
      // Two columns: the operator on the first equals sign; the layer joins
      // the optional table on both conditions.
      {"select c.name, o.ordno from {oj customers c LEFT OUTER JOIN orders o ON c.region = "
       "o.region AND c.id = o.cust} order by c.name",
       {"Jones|NULL", "Smith|10"}},
      {"select c.name, o.ordno from {oj orders o RIGHT OUTER JOIN customers c ON o.cust = c.id}"
       " order by 1",
       {"Jones|NULL", "Smith|10"}},
      {"select c.name, o.ordno from {oj customers c LEFT OUTER JOIN orders o ON c.id = o.cust}"
       " where c.region = 1 order by c.name",
       {"Jones|NULL", "Smith|10"}},
  });
}

} // namespace
