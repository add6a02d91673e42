// Results a Transact-SQL user expects of the layer under the server's
// defaults (dateformat mdy, ansinull off, string_rtruncation off, arithabort
// on): identity columns, convert() styles, date input forms, the server's
// answers to failing statements, and the syntax every script uses. Each
// group runs its cases in order on one session, in database test.
#include "command_helpers.h"
#include "ctint.h"
#include "dbattach.h"
#include "dialect/dialect.h"
#include "fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace ctfix;

namespace {

using Rows = std::vector<std::string>;

// A statement (a batch) and what it gives: its rows, or the number of the
// server message that fails it.
struct Case {
  const char *sql;
  Rows rows;
  int error = 0;
};

class CtlibServerResults : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use test");
  }

  // A statement, the rows its writes wrote again (see countWritesAgain)
  // and the message number it fails with (0: none).
  struct WriteCase {
    const char *sql;
    int again;
    int error;
  };
  // Counts in table counter the rows an UPDATE of table writes (past the
  // layer: an AFTER UPDATE trigger).
  void countWritesAgain(const std::string &table, const std::string &counter) {
    for (const std::string &sql :
         {"create table " + counter + " (n int)", "insert into " + counter + " values (0)",
          "create trigger " + counter + "_t after update on " + table + " begin update " + counter +
              " set n = n + 1; end"})
      ASSERT_TRUE(ct::internalExec(s.con(), sql.c_str()).ok()) << sql;
  }
  // Runs each case, checking its failure and the rows written again.
  void checkWrites(const std::string &counter, const std::vector<WriteCase> &cases) {
    for (const WriteCase &c : cases) {
      SCOPED_TRACE(c.sql);
      Rows before = cmdtest::query(s.con(), "select n from " + counter);
      check({{c.sql, {}, c.error}});
      Rows after = cmdtest::query(s.con(), "select n from " + counter);
      ASSERT_EQ(before.size(), 1u);
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(std::stoi(after[0]) - std::stoi(before[0]), c.again);
    }
  }

  // Runs sql on the database file itself, past the layer (as an earlier
  // layer left the file).
  void rawExec(const char *sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dbc::databasePath(s.con()->dir, "test").c_str(), &db), SQLITE_OK);
    char *err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  void check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.sql);
      Messages().clear();
      Rows rows;
      std::vector<CS_INT> types = s.run(c.sql, &rows);
      auto failure = std::find_if(Messages().begin(), Messages().end(),
                                  [](const Message &m) { return m.server && m.severity > 10; });
      if (c.error) {
        ASSERT_NE(failure, Messages().end());
        EXPECT_EQ(failure->number, c.error) << failure->text;
        continue;
      }
      EXPECT_EQ(failure, Messages().end()) << failure->text;
      EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), 0);
      EXPECT_EQ(rows, c.rows);
    }
  }

  Session s;
};

TEST_F(CtlibServerResults, IdentityColumns) {
  check({
      {"create table ident_texts (id int identity, v varchar(5) null)", {}},
      {"create table ident_numeric (n numeric(6,0) identity, v int null)", {}},
      // Values in order, with or without a column list, from INSERT SELECT.
      {"insert into ident_texts (v) values ('a')\ninsert ident_texts values ('b')\n"
       "insert into ident_texts select 'c'\nselect id, v from ident_texts order by id",
       {"1|a", "2|b", "3|c"}},
      {"select @@identity", {"3"}},
      {"insert ident_numeric (v) values (7)\ninsert ident_numeric (v) values (8)\nselect n, v from "
       "ident_numeric",
       {"1|7", "2|8"}},
      {"select @@identity", {"2"}},
      // An explicit value needs identity_insert on for the table.
      {"insert ident_texts (id, v) values (10, 'x')", {}, 584},
      {"set identity_insert ident_texts on\ninsert ident_texts (id, v) values (10, 'x')\n"
       "set identity_insert ident_texts off\ninsert ident_texts values ('y')\n"
       "select id, v from ident_texts where id >= 10 order by id",
       {"10|x", "11|y"}},
      {"insert ident_texts (id, v) values (20, 'z')", {}, 584},
      {"set identity_insert no_such_table on", {}, 208},
      // Not null, marked in syscolumns; one per table, whole numbers only.
      {"insert ident_texts (id, v) values (null, 'n')", {}, 584},
      {"select name, status & 0x80 from syscolumns where id = object_id('ident_texts') order by "
       "colid",
       {"id|128", "v|0"}},
      {"create table two_identities (a int identity, b numeric(5,0) identity)", {}, 3621},
      {"create table scaled_identity (a numeric(5,2) identity)", {}, 3621},
  });
}

// Each identity table counts on its own: a statement prepared once (a
// dynamic INSERT, a batch loop's INSERT) and run again after another
// table's INSERT still fills its own table.
TEST_F(CtlibServerResults, IdentityCountersBelongToTheirTables) {
  check({
      {"create table counter_int (id int identity, v int)\n"
       "create table counter_numeric (id numeric(8,0) identity, v int)\n"
       "insert counter_numeric values (0)\ninsert counter_numeric values (0)\ninsert "
       "counter_numeric values (0)",
       {}},
      // A batch loop: its INSERTs are compiled once and run on each turn.
      {"declare @i int\nselect @i = 1\nwhile @i <= 2\nbegin\n"
       "insert counter_int values (@i)\ninsert counter_numeric (v) values (@i)\nselect @i = @i + "
       "1\nend\n"
       "select id, v from counter_int where v > 0 order by id",
       {"1|1", "2|2"}},
      {"select id, v from counter_numeric where v > 0 order by id", {"4|1", "5|2"}},
      {"select @@identity", {"5"}},
  });
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ASSERT_EQ(
      cmdtest::dynamic(cmd, CS_PREPARE, "INSERT_COUNTER", "insert counter_int (v) values (?)"),
      CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd);
  // Between two runs of the prepared INSERT: what is done to either table.
  struct Step {
    const char *between;
    int value;
    Rows identity; // @@identity after the prepared INSERT's run
  };
  const Step steps[] = {
      {"insert counter_numeric values (0)", 10, {"3"}},
      {"insert counter_numeric values (0)\ninsert counter_numeric values (0)", 11, {"4"}},
      {"set identity_insert counter_int on\ninsert counter_int (id, v) values (20, 0)\n"
       "set identity_insert counter_int off",
       12,
       {"21"}},
      {"select 1", 13, {"22"}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.between);
    s.run(step.between);
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "INSERT_COUNTER"), CS_SUCCEED);
    cmdtest::intParam(cmd, nullptr, step.value);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd);
    EXPECT_EQ(cmdtest::query(s.con(), "select @@identity"), step.identity);
  }
  ct_cmd_drop(cmd);
  // A table made before the default named its table keeps working. Client
  // text may not name the layer's function: the table is made as the layer
  // made it then.
  ASSERT_TRUE(ct::internalExec(
                  s.con(),
                  "create table counter_old_default (id int not null default (tsql_identity()), "
                  "v int)")
                  .ok());
  ASSERT_TRUE(ct::syncSchemas(s.con()));
  check({
      {"select id, v from counter_int where v >= 10 order by id",
       {"3|10", "4|11", "21|12", "22|13"}},
      {"select max(id), count(*), count(distinct id) from counter_numeric", {"8|8|8"}},
      {"insert counter_old_default values (1)\ninsert counter_old_default values (2)\nselect id, v "
       "from counter_old_default order by id",
       {"1|1", "2|2"}},
      {"select name, status & 0x80 from syscolumns where id = object_id('counter_old_default') "
       "order by colid",
       {"id|128", "v|0"}},
  });
}

TEST_F(CtlibServerResults, Money) {
  check({
      {"create table money_one (s money null)", {}},
      {"insert money_one values ($10.5)\nselect s from money_one", {"10.5000"}},
      {"select $10 + 1, -$2.25", {"11.0000|-2.2500"}},
      // Arithmetic keeps the type, four decimals, rounded half away.
      {"create table money_pay (ename varchar(10), sal money null, sm smallmoney null)", {}},
      {"insert money_pay values ('a', 800, 12.5)\ninsert money_pay values ('b', 1250.5, 0.0001)\n"
       "insert money_pay values ('c', 2975, null)",
       {}},
      {"select sal / 3, sal * 2, sal - 1, sal + $0.0001, sm * 3 from money_pay where ename = 'a'",
       {"266.6667|1600.0000|799.0000|800.0001|37.5000"}},
      {"select -sal / 3, sal / 7.0 from money_pay where ename = 'a'", {"-266.6667|114.2857143"}},
      {"select sal / sm from money_pay where ename = 'b'", {"12505000.0000"}},
      {"select sum(sal), avg(sal), min(sal), max(sal), sum(sm) from money_pay",
       {"5025.5000|1675.1667|800.0000|2975.0000|12.5001"}},
      {"select ename from money_pay where sal / 3 > 266.6666 order by sal desc", {"c", "b", "a"}},
      // Money's extreme values and long numeric literals keep every digit
      // through literals, convert(), negation and arithmetic.
      {"select $922337203685477.5807, -$922337203685477.5808, $922337203685477.5807 - $0.0001",
       {"922337203685477.5807|-922337203685477.5808|922337203685477.5806"}},
      {"select convert(money, '-922337203685477.5808'), -convert(money, '922337203685477.5807')",
       {"-922337203685477.5808|-922337203685477.5807"}},
      {"select 12345678901234567.89 + 0.01, -(12345678901234567.89 * 10)",
       {"12345678901234567.90|-123456789012345678.90"}},
      {"select ename from money_pay where -sal < -1000 order by ename", {"b", "c"}},
      // Out of money's range: the server's arithmetic overflow.
      {"select $922337203685477.5807 + $0.0001", {}, 3606},
      {"select convert(money, 922337203685477) * 100", {}, 3606},
      // Stored values keep to the types' ranges.
      {"insert money_pay values ('d', 922337203685478, null)", {}, 247},
      {"insert money_pay values ('d', null, 214748.3648)", {}, 247},
      {"insert money_pay values ('d', -922337203685477, -214748.3648)\n"
       "select sal, sm from money_pay where ename = 'd'",
       {"-922337203685477.0000|-214748.3648"}},
  });
}

// Stored money keeps every digit: its extremes read back, compare, order,
// group and join exactly, through an index too.
TEST_F(CtlibServerResults, MoneyStoredExactly) {
  check({
      {"create table money_extremes (k int, m money null, sm smallmoney null)\n"
       "create index money_extremes_m on money_extremes (m)",
       {}},
      {"insert money_extremes values (1, -922337203685477.5808, -214748.3648)\n"
       "insert money_extremes values (2, 922337203685477.5807, 214748.3647)\n"
       "insert money_extremes values (3, 922337203685477.5806, 0.0001)\n"
       "insert money_extremes values (4, 0.1, 0.1)\ninsert money_extremes values (5, 100, 100)\n"
       "insert money_extremes values (6, $922337203685477.5807, null)",
       {}},
      {"select k, m, sm from money_extremes order by k",
       {"1|-922337203685477.5808|-214748.3648", "2|922337203685477.5807|214748.3647",
        "3|922337203685477.5806|0.0001", "4|0.1000|0.1000", "5|100.0000|100.0000",
        "6|922337203685477.5807|NULL"}},
      // Compared with literals of any form, as the index looks them up.
      {"select k from money_extremes where m = 922337203685477.5807 order by k", {"2", "6"}},
      {"select k from money_extremes where m > 922337203685477.5806 order by k", {"2", "6"}},
      {"select k from money_extremes where m >= -922337203685477.5808 and m < 100 order by k",
       {"1", "4"}},
      {"select k from money_extremes where m between 0.1 and 100.0 order by k", {"4", "5"}},
      {"select k from money_extremes where m in (100, -922337203685477.5808, 1e-1) order by k",
       {"1", "4", "5"}},
      {"select k from money_extremes where sm <> 100 and sm > 0 order by k", {"2", "3", "4"}},
      // Ordered, grouped, distinct, smallest and largest.
      {"select k from money_extremes order by m desc, k", {"2", "6", "3", "5", "4", "1"}},
      {"select m, count(*) from money_extremes group by m order by m",
       {"-922337203685477.5808|1", "0.1000|1", "100.0000|1", "922337203685477.5806|1",
        "922337203685477.5807|2"}},
      {"select count(distinct m) from money_extremes", {"5"}},
      {"select min(m), max(m), max(sm) from money_extremes",
       {"-922337203685477.5808|922337203685477.5807|214748.3647"}},
      {"select k from money_extremes group by k having max(m) > 100 order by k", {"2", "3", "6"}},
      {"select k from money_extremes where isnull(sm, 0) > 50 order by isnull(sm, 0), k",
       {"5", "2"}},
      {"select min(case when k < 3 then m else $0 end), max(coalesce(sm, m)) from money_extremes",
       {"-922337203685477.5808|922337203685477.5807"}},
      // Arithmetic on stored values, sums.
      {"select m - $0.0001, m / 2, -m from money_extremes where k = 2",
       {"922337203685477.5806|461168601842738.7904|-922337203685477.5807"}},
      {"select m + 1 from money_extremes where k = 2", {}, 3606},
      {"select sum(m), avg(sm) from money_extremes where k in (1, 2)", {"-0.0001|-0.0001"}},
      {"update money_extremes set m = m - $0.0001 where k = 6\nselect m from money_extremes where "
       "k = 6",
       {"922337203685477.5806"}},
      // Joined with another money column and with an int column.
      {"create table money_joined (j int, m2 money null)\n"
       "insert money_joined values (100, 922337203685477.5807)\ninsert money_joined values (5, "
       "100)",
       {}},
      {"select k, j from money_extremes, money_joined where m = m2 order by k, j",
       {"2|100", "5|5"}},
      {"select k from money_extremes, money_joined where m = j order by k", {"5"}},
      // Into another table, through a variable, by INSERT ... SELECT.
      {"select k, m into money_extremes_copy from money_extremes where k <= 2", {}},
      {"select m from money_extremes_copy order by m desc",
       {"922337203685477.5807", "-922337203685477.5808"}},
      {"declare @v money\nselect @v = m from money_extremes where k = 2\n"
       "select k from money_extremes where m = @v order by k",
       {"2"}},
      {"insert money_joined select k, m from money_extremes where k = 1\n"
       "select m2 from money_joined where j = 1",
       {"-922337203685477.5808"}},
      // A column added later.
      {"alter table money_joined add m3 money null\n"
       "update money_joined set m3 = -922337203685477.5808 where j = 100\n"
       "select j from money_joined where m3 < -922337203685477.5807",
       {"100"}},
  });
  // A dynamic statement's money parameters: stored and compared exactly.
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "INSERT_MONEY",
                             "insert money_joined (j, m2) values (?, ?)"),
            CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd);
  for (int64_t units : {INT64_MAX, INT64_MIN}) {
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "INSERT_MONEY"), CS_SUCCEED);
    cmdtest::intParam(cmd, nullptr, units < 0 ? -7 : 7);
    cmdtest::param(cmd, nullptr, CS_MONEY_TYPE, &units, 8);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd);
  }
  ct_cmd_drop(cmd);
  EXPECT_EQ(
      cmdtest::query(s.con(), "select j, m2 from money_joined where j in (7, -7) order by m2"),
      Rows({"-7|-922337203685477.5808", "7|922337203685477.5807"}));
  EXPECT_EQ(
      cmdtest::query(s.con(),
                     "select count(*) from money_joined, money_extremes where m2 = m and j = 7"),
      Rows({"1"}));
}

// Money columns compare their stored texts as the numbers they name.
TEST(CtlibMoneyCollation, ComparesDecimalTextsAsNumbers) {
  struct Order {
    const char *a, *b;
    int sign; // of a against b
  };
  const Order cases[] = {
      {"1.5", "1.5000", 0},
      {"100", "100.0000", 0},
      {"-0.0000", "0", 0},
      {"0.05", "0.5", -1},
      {"100", "99.9999", 1},
      {"-100", "-99.9999", -1},
      {"-0.0001", "0", -1},
      {"922337203685477.5807", "922337203685477.5806", 1},
      {"-922337203685477.5808", "-922337203685477.5807", -1},
      {"-922337203685477.5808", "922337203685477.5807", -1},
      {"1.0e+20", "100000000000000000000", 0}, // a real SQLite wrote as text
      {" 12", "12.0", 0},
      {"0012.50", "12.5", 0},
      {"abc", "922337203685477.5807", 1}, // no number: after the numbers
      {"abc", "abd", -1},
  };
  for (const Order &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " : " + c.b);
    auto cmp = [](const char *x, const char *y) {
      int r = ct::moneyCollation(nullptr, static_cast<int>(std::strlen(x)), x,
                                 static_cast<int>(std::strlen(y)), y);
      return r < 0 ? -1 : r > 0 ? 1 : 0;
    };
    EXPECT_EQ(cmp(c.a, c.b), c.sign);
    EXPECT_EQ(cmp(c.b, c.a), -c.sign);
  }
}

// A database made before money was stored exactly: its money columns take
// the exact form when a session first enters it, keeping their values.
TEST_F(CtlibServerResults, MoneyOfAnOlderDatabase) {
  rawExec("CREATE TABLE money_older (k int NULL, m money NULL, sm smallmoney NULL);"
          "INSERT INTO money_older VALUES (1, 800, 12.5);"
          "INSERT INTO money_older VALUES (2, 1250.25, 0.0001);"
          "INSERT INTO money_older VALUES (3, -100000000000.5, NULL);"
          "CREATE INDEX money_older_m ON money_older (m)");
  Session later;
  ASSERT_EQ(later.connect("sa", SaPassword), CS_SUCCEED);
  later.run("use test");
  check({
      {"create table money_older_entered (x int)", {}},
      {"select k, m, sm from money_older order by k",
       {"1|800.0000|12.5000", "2|1250.2500|0.0001", "3|-100000000000.5000|NULL"}},
      {"insert money_older values (4, 922337203685477.5807, 1.5)\n"
       "select k, m, sm from money_older where m > 1250.25",
       {"4|922337203685477.5807|1.5000"}},
      {"select k from money_older order by m", {"3", "1", "2", "4"}},
      {"select k from money_older where m = 800", {"1"}},
      {"select sum(m) from money_older where k < 4", {"-99999997950.2500"}},
  });
}

// Sums and averages of money and numeric values are exact: no binary
// fraction of a floating sum shows, and a money sum past money's range is
// the server's arithmetic overflow.
TEST_F(CtlibServerResults, ExactSums) {
  check({
      {"create table sums_large (k int, m money null, n numeric(20,4) null, f float null)\n"
       "declare @i int\nselect @i = 0\nwhile @i < 10\nbegin\n"
       "insert sums_large values (1, 100000000000.0001, 100000000000.0001, 100000000000.0001)\n"
       "select @i = @i + 1\nend\n"
       "select @i = 0\nwhile @i < 1000\nbegin\n"
       "insert sums_large values (2, 0.1, 0.1, 0.1)\nselect @i = @i + 1\nend",
       {}},
      {"select sum(m), avg(m), sum(n), avg(n) from sums_large where k = 1",
       {"1000000000000.0010|100000000000.0001|1000000000000.0010|100000000000.000100"}},
      {"select k, sum(m), sum(n), count(*) from sums_large group by k order by k",
       {"1|1000000000000.0010|1000000000000.0010|10", "2|100.0000|100.0000|1000"}},
      {"select sum(distinct m), avg(distinct n), sum(m) / 10 from sums_large where k = 1",
       {"100000000000.0001|100000000000.000100|100000000000.0001"}},
      {"select k from sums_large group by k having sum(m) > 100.0000 order by k", {"1"}},
      // Beside a column outside the GROUP BY list: per row, the group's sum.
      {"select k, m, sum(m), avg(n) from sums_large where k = 1 group by k",
       Rows(10, "1|100000000000.0001|1000000000000.0010|100000000000.000100")},
      // An average rounds half away from zero at its scale.
      {"create table sums_small (m money, n numeric(6,2))\n"
       "insert sums_small values (0.0001, 0.01)\ninsert sums_small values (0.0002, 0.02)\n"
       "insert sums_small values (-0.0001, -0.01)\ninsert sums_small values (-0.0004, 0.02)",
       {}},
      {"select avg(m), avg(n), sum(n) from sums_small where m > 0", {"0.0002|0.015000|0.03"}},
      {"select avg(m) from sums_small where m < 0", {"-0.0003"}},
      {"select sum(m), avg(n) from sums_small where 1 = 0", {"NULL|NULL"}},
      // Past money's range.
      {"insert sums_large values (3, 900000000000000, 900000000000000, 0)\n"
       "insert sums_large values (3, 900000000000000, 900000000000000, 0)",
       {}},
      {"select sum(m) from sums_large where k = 3", {}, 3606},
      {"select avg(m), sum(n) from sums_large where k = 3",
       {"900000000000000.0000|1800000000000000.0000"}},
  });
}

TEST_F(CtlibServerResults, ExactNumerics) {
  check({
      // A literal with a point is numeric of its digits; the result's
      // precision and scale follow the server's rules, with no binary tail.
      {"select 10.0 / 3, convert(numeric(10,2), 1) / 3, 2.5 * 1.5",
       {"3.333333333333|0.3333333333333|3.75"}},
      {"select 0.1 + 0.2, 1.5 + 2, 1.25 - 3, 2 * 0.5, 7 / 2", {"0.3|3.5|-1.75|1.0|3"}},
      {"create table numerics (a numeric(10,2) null, b numeric(5,0) null, f float null)", {}},
      {"insert numerics values (1.25, 3, 0.5)", {}},
      {"select a * b, a / b, a + b, a - b from numerics", {"3.75|0.41666667|4.25|-1.75"}},
      {"select count(*) from numerics where a * b = 3.75", {"1"}},
      {"select count(*) from numerics where a / 3 > 0.4 and a / 3 < 0.42 and -a < -1.2", {"1"}},
      {"select sum(a), avg(b), min(a), max(b) from numerics", {"1.25|3.000000|1.25|3"}},
      // A float operand keeps the result a float.
      {"select f * 3, a * f from numerics", {"1.5|0.625"}},
      // Integers stay int and overflow as the server does.
      {"select 2147483646 + 1, -2147483647 - 1, 46340 * 46340",
       {"2147483647|-2147483648|2147395600"}},
      {"select 2147483647 + 1", {}, 3606},
      {"select -2147483647 - 2", {}, 3606},
      {"select 65536 * 65536", {}, 3606},
      {"select 99999999999999999999999999999999999999 * 10", {}, 3606},
  });
}

// Money and numeric values keep every digit: stored exactly, refused past
// their precision, summed, compared (with floats too), converted and
// indexed by their value.
TEST_F(CtlibServerResults, ExactValuesKeepEveryDigit) {
  check({
      {"create table exact_values (k int, a numeric(38,0) null, b numeric(17,2) null, c "
       "numeric(16,0) "
       "null, n numeric(15,2) null, m money null, f float null)",
       {}},
      {"insert exact_values (k, a, b, c) values (1, 12345678901234567890123456789012345678, "
       "123456789012345.67, 9999999999999999)",
       {}},
      {"select a, b, b + 0.01, c, convert(varchar(30), b) from exact_values where k = 1",
       {"12345678901234567890123456789012345678|123456789012345.67|123456789012345.68|"
        "9999999999999999|123456789012345.67"}},
      {"select count(*) from exact_values where a = 12345678901234567890123456789012345678 and b = "
       "123456789012345.67",
       {"1"}},
      {"insert exact_values (k, c) values (2, 99999999999999999)", {}, 247},
      {"insert exact_values (k, b) values (2, 1234567890123456.78)", {}, 247},
      {"insert exact_values (k, n) values (2, 12.345)", {}, 241},
      // Digits lost after the scale are a scale error, digits past the
      // precision an overflow.
      {"insert exact_values (k, b) values (2, -123456789012345.678)", {}, 241},
      {"insert exact_values (k, n) values (2, 9999999999999.999)", {}, 241},
      {"insert exact_values (k, n) values (2, 99999999999999.99)", {}, 247},
      {"declare @i int\nselect @i = 0\nwhile @i < 64\nbegin\n"
       "insert exact_values (k, n, m, f) values (3, 0.10, 0.1, 0.1)\nselect @i = @i + 1\nend",
       {}},
      {"select sum(n), avg(n), sum(m), avg(m), sum(n) / 3 from exact_values where k = 3",
       {"6.40|0.100000|6.4000|0.1000|2.133333"}},
      {"select count(*) from exact_values where k = 3 and n = f and n = 0.1 and m = 0.1", {"64"}},
      {"select count(*) from exact_values where n > f or n < 0.1 or m between 0.11 and 1", {"0"}},
      {"select count(*) from exact_values where n in (0.1, 0.2) and k in (3, 4)", {"64"}},
      {"select str(n, 6, 3), convert(varchar(10), m), n * f, abs(-n), floor(n), ceiling(n) from "
       "exact_values where k = 3 and f = 0.1 group by n, m, f",
       {" 0.100|0.1000|0.010000000000000002|0.10|0|1"}},
      {"update exact_values set n = n + 0.01 where k = 3", {}},
      {"select distinct n from exact_values where k = 3", {"0.11"}},
      // What isnull() or CASE chooses among is of one kind: it compares and
      // sorts as numbers.
      {"select min(isnull(n, -1)), max(case when k = 3 then n else 5 end) from exact_values",
       {"-1.00|5.00"}},
      {"select count(*) from exact_values where isnull(n, 0) > 0.05", {"64"}},
      // A key of the exact type: equal values are one value.
      {"create table exact_keys (id numeric(15,2) not null primary key, v int null)", {}},
      {"insert exact_keys values (1.10, 1)\ninsert exact_keys values (-2.5, 2)\ninsert exact_keys "
       "values (10, 3)",
       {}},
      {"insert exact_keys values (1.1, 4)", {}, 2627},
      {"select v from exact_keys where id = 1.1", {"1"}},
      {"select id from exact_keys order by id", {"-2.50", "1.10", "10.00"}},
      {"select count(*) from exact_keys, exact_values where exact_keys.id = exact_values.n", {"0"}},
  });
}

// A database made before money and numeric values had the exact stored
// form: its numbers read as before and take the form at the first entry.
TEST_F(CtlibServerResults, NumbersOfAnOlderDatabaseTakeTheExactForm) {
  check({{"create table numeric_older (k int null, n numeric(15,2) null, m money null)", {}}});
  // The values as that layer stored them: reals, and money's texts (its
  // triggers, which the next entry makes again, out of the way).
  rawExec("DROP TRIGGER \"numeric_older$fit\"; DROP TRIGGER \"numeric_older$fitu\";"
          "INSERT INTO numeric_older VALUES (1, 0.1, '12.5000');"
          "INSERT INTO numeric_older VALUES (2, 12345678901.23, '-0.0001');"
          "INSERT INTO numeric_older VALUES (3, 7, NULL);"
          "CREATE INDEX numeric_older_n ON numeric_older (n);"
          "PRAGMA user_version = 0");
  Session later;
  ASSERT_EQ(later.connect("sa", SaPassword), CS_SUCCEED);
  later.run("use test");
  check({
      {"select k, n, m from numeric_older order by n",
       {"1|0.10|12.5000", "3|7.00|NULL", "2|12345678901.23|-0.0001"}},
      {"select k from numeric_older where n = 0.1 and m = 12.5", {"1"}},
      {"select sum(n), sum(m) from numeric_older", {"12345678908.33|12.4999"}},
  });
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(dbc::databasePath(s.con()->dir, "test").c_str(), &db), SQLITE_OK);
  sqlite3_stmt *st = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db,
                         "SELECT count(*) FROM numeric_older WHERE typeof(n) = 'blob' AND (m IS "
                         "NULL OR typeof(m) = 'blob')",
                         -1, &st, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 3);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(CtlibServerResults, ConvertStyles) {
  check({
      {"create table styled_dates (d datetime null)", {}},
      {"insert styled_dates values ('2000-02-01 13:05:09.123')", {}},
      {"select convert(char(8), d, 108) from styled_dates", {"13:05:09"}},
      {"select convert(varchar(30), d) from styled_dates", {"Feb  1 2000  1:05PM"}},
      {"select convert(varchar(30), d, 0), convert(varchar(30), d, 100) from styled_dates",
       {"Feb  1 2000  1:05PM|Feb  1 2000  1:05PM"}},
      {"select convert(varchar(10), d, 1), convert(varchar(10), d, 101) from styled_dates",
       {"02/01/00|02/01/2000"}},
      {"select convert(varchar(10), d, 3), convert(varchar(10), d, 103) from styled_dates",
       {"01/02/00|01/02/2000"}},
      {"select convert(varchar(30), d, 9), convert(varchar(30), d, 109) from styled_dates",
       {"Feb  1 2000  1:05:09:123PM|Feb  1 2000  1:05:09:123PM"}},
      {"select convert(varchar(10), d, 12), convert(varchar(10), d, 112) from styled_dates",
       {"000201|20000201"}},
      {"select convert(varchar(10), d, 2), convert(varchar(10), d, 104), "
       "convert(varchar(10), d, 5), convert(varchar(12), d, 106), convert(varchar(12), d, 107), "
       "convert(varchar(10), d, 110), convert(varchar(10), d, 111) from styled_dates",
       {"00.02.01|01.02.2000|01-02-00|01 Feb 2000|Feb 01, 2000|02-01-2000|2000/02/01"}},
      {"select convert(char(5), d, 8) from styled_dates", {"13:05"}},
      // Datetimes are kept to 1/300 second.
      {"create table rounded_dates (k int, d datetime null)\n"
       "insert rounded_dates values (1, '2000-02-01 13:05:09.001')\n"
       "insert rounded_dates values (2, '2000-02-01 13:05:09.002')\n"
       "insert rounded_dates values (3, '2000-02-01 13:05:09.005')\n"
       "insert rounded_dates values (4, '2000-02-01 13:05:09.009')\n"
       "insert rounded_dates values (5, '2000-02-01 23:59:59.999')\n"
       "update rounded_dates set d = dateadd(ms, 2, d) where k = 1\n"
       "select k, convert(varchar(30), d, 109) from rounded_dates order by k",
       {"1|Feb  1 2000  1:05:09:003PM", "2|Feb  1 2000  1:05:09:003PM",
        "3|Feb  1 2000  1:05:09:007PM", "4|Feb  1 2000  1:05:09:010PM",
        "5|Feb  2 2000 12:00:00:000AM"}},
      {"select count(*) from rounded_dates where d = '2000-02-01 13:05:09.003'", {"2"}},
      // Binary literals stay bytes.
      {"create table styled_binary (b varbinary(8) null)", {}},
      {"insert styled_binary values (0x0102)\ninsert styled_binary values (0xabc)\n"
       "select datalength(b), convert(varchar(10), b) from styled_binary order by b",
       {"2|0102", "2|0abc"}},
  });
}

TEST_F(CtlibServerResults, DateInputForms) {
  check({
      {"create table input_dates (k int, d datetime null, s smalldatetime null)", {}},
      {"insert input_dates values (1, '19810402', '01/23/82')\n"
       "insert input_dates values (2, '12.03.1981', '1981/12/03')\n"
       "insert input_dates values (3, '17 November 1981', 'Apr 15 49 10:30')\n"
       "insert input_dates values (4, '810402', '2079-06-06 23:59')\n"
       "select k, convert(varchar(10), d, 111), convert(varchar(10), s, 111) from input_dates "
       "order by k",
       {"1|1981/04/02|1982/01/23", "2|1981/12/03|1981/12/03", "3|1981/11/17|2049/04/15",
        "4|1981/04/02|2079/06/06"}},
      {"select convert(varchar(30), s, 109) from input_dates where k = 3",
       {"Apr 15 2049 10:30:00:000AM"}},
      // A smalldatetime holds minutes up to Jun 6 2079.
      {"insert input_dates values (5, null, 'Jun 7 2079')", {}, 247},
      {"insert input_dates values (5, null, '1899-12-31')", {}, 247},
      {"insert input_dates values (5, 'not a date', null)", {}, 249},
      {"insert input_dates values (5, '13/01/1981', null)", {}, 249},
  });
}

TEST_F(CtlibServerResults, NullAndBlanks) {
  check({
      {"create table nulls_blanks (k int, a int null, c char(5) not null, v varchar(5) null)", {}},
      {"insert nulls_blanks values (1, 1, 'ab', 'ab   ')\ninsert nulls_blanks values (2, null, '', "
       "'')",
       {}},
      // Trailing blanks do not count between literals, variables and
      // function results either.
      {"select case when 'ab' = 'ab   ' then 'eq' else 'ne' end, "
       "case when 'ab' <> 'ab ' then 'ne' else 'eq' end, "
       "case when 'ab ' < 'ab' then 'lt' else 'ge' end, "
       "case when 'ab' >= 'ab  ' then 'ge' else 'lt' end",
       {"eq|eq|ge|ge"}},
      {"select case when 'ab' in ('x', 'ab  ') then 1 else 0 end, "
       "case when 'ab ' not in ('ab') then 1 else 0 end, "
       "case when 'b ' between 'a' and 'b' then 1 else 0 end",
       {"1|0|1"}},
      {"declare @a varchar(10), @b varchar(10)\nselect @a = 'ab', @b = 'ab  '\n"
       "select case when @a = @b then 1 else 0 end, case when upper(@a) = 'AB   ' then 1 else 0 "
       "end\nif @b = @a select 'same' else select 'differ'",
       {"1|1", "same"}},
      {"select k from nulls_blanks where upper(v) = 'AB  ' and 'ab ' = c", {"1"}},
      // Columns keep their own rules: dates compare as dates.
      {"create table compared_dates (d datetime)\ninsert compared_dates values ('2000-02-01')\n"
       "select count(*) from compared_dates where 'Jan 15 2000' < d and "
       "d between 'Jan 1 2000' and 'Mar 1 2000' and d in ('Feb 1 2000') and d = 'Feb 1 2000'",
       {"1"}},
      // ansinull off: a NULL variable compares as NULL does.
      {"declare @n int\nselect k from nulls_blanks where a = @n", {"2"}},
      {"declare @n int\nselect k from nulls_blanks where @n = a", {"2"}},
      {"declare @n int\nselect k from nulls_blanks where a <> @n", {"1"}},
      {"declare @n int\nselect k from nulls_blanks where @n != a", {"1"}},
      {"declare @one int\nselect @one = 1\nselect k from nulls_blanks where a = @one", {"1"}},
      {"declare @one int\nselect @one = 1\nselect k from nulls_blanks where a <> @one", {}},
      {"declare @n int, @m int\nif @n = @m select 'same' else select 'differ'", {"same"}},
      {"set ansinull on\ndeclare @n int\nselect count(*) from nulls_blanks where a = @n\n"
       "set ansinull off",
       {"0"}},
      // ansinull off: = NULL matches NULLs, <> NULL the others.
      {"select k from nulls_blanks where a = null", {"2"}},
      {"select k from nulls_blanks where null = a", {"2"}},
      {"select k from nulls_blanks where a <> null", {"1"}},
      {"select k, case when a = null then 'none' else 'some' end from nulls_blanks order by k",
       {"1|some", "2|none"}},
      {"update nulls_blanks set a = null where k = 1\nselect count(*) from nulls_blanks where a = "
       "null",
       {"2"}},
      {"set ansinull on\nselect count(*) from nulls_blanks where a = null", {"0"}},
      {"set ansinull off", {}},
      // A NULL joins as an empty string; NULL + NULL stays NULL.
      {"select 'a' + null, null + 'b', 'x' + 'y' + 'z'", {"a|b|xyz"}},
      {"select v + null + '|' from nulls_blanks order by k", {"ab|", " |"}},
      // char NOT NULL padded; varchar without trailing blanks, '' as one blank.
      {"select c + '|', datalength(c), v + '|', datalength(v) from nulls_blanks order by k",
       {"ab   ||5|ab||2", "     ||5| ||1"}},
      // An assignment of NULL stays one.
      {"update nulls_blanks set a = case when k = 2 then 7 end, v = null where a = null\n"
       "select k, a, v from nulls_blanks order by k",
       {"1|NULL|NULL", "2|7|NULL"}},
  });
}

TEST_F(CtlibServerResults, GroupByWithAColumnOutsideTheList) {
  check({
      {"create table grouped_emp (deptno int, ename varchar(10), sal int)", {}},
      {"insert grouped_emp values (10, 'a', 100)\ninsert grouped_emp values (10, 'b', 300)\n"
       "insert grouped_emp values (20, 'c', 50)",
       {}},
      // One row per qualifying row, the group's aggregate beside it.
      {"select deptno, ename, max(sal) from grouped_emp where deptno = 10 group by deptno "
       "order by ename",
       {"10|a|300", "10|b|300"}},
      {"select e.deptno, e.ename, count(*) n, sum(e.sal) from grouped_emp e group by e.deptno "
       "order by e.ename",
       {"10|a|2|400", "10|b|2|400", "20|c|1|50"}},
      // Items all in the list or aggregated: one row per group.
      {"select deptno, max(sal) from grouped_emp group by deptno order by deptno",
       {"10|300", "20|50"}},
      {"select deptno d, count(*) from grouped_emp group by deptno having count(*) > 1", {"10|2"}},
      {"select ename, (select max(sal) from grouped_emp), min(sal) from grouped_emp group by "
       "deptno "
       "order by ename",
       {"a|300|100", "b|300|100", "c|300|50"}},
  });
}

TEST_F(CtlibServerResults, ServerAnswersToFailingStatements) {
  check({
      {"create table truncated_texts (v varchar(3) null, c char(3) null, b varbinary(2) null)", {}},
      // Over-long values are cut, unless string_rtruncation is on.
      {"insert truncated_texts values ('abcdef', 'wxyz', 0x010203)\n"
       "select v, c, datalength(b) from truncated_texts",
       {"abc|wxy|2"}},
      {"update truncated_texts set v = 'klmnop'\nselect v from truncated_texts", {"klm"}},
      {"set string_rtruncation on\ninsert truncated_texts values ('abcdef', null, null)", {}, 8152},
      {"update truncated_texts set c = 'long'", {}, 8152},
      {"insert truncated_texts values ('ab   ', null, null)\nset string_rtruncation off", {}},
      // Duplicate keys: a constraint's, or a unique index's.
      {"create table unique_keys (a int primary key, b int null, c int null unique)\n"
       "create unique index unique_keys_b on unique_keys(b)\ninsert unique_keys values (1, 1, 1)",
       {}},
      {"insert unique_keys values (1, 2, 2)", {}, 2627},
      {"insert unique_keys values (2, 2, 1)", {}, 2627},
      {"insert unique_keys values (2, 1, 2)", {}, 2601},
      {"update unique_keys set b = 1 where a = 1\ninsert unique_keys values (3, 3, 3)\n"
       "update unique_keys set b = 1 where a = 3",
       {},
       2601},
  });
  // raiserror substitutes its arguments.
  Messages().clear();
  s.run("declare @v int\nselect @v = 5\n"
        "raiserror 20001 'value %1! of %2! (%1!)', @v, 'x'");
  auto m = std::find_if(Messages().begin(), Messages().end(),
                        [](const Message &x) { return x.number == 20001; });
  ASSERT_NE(m, Messages().end());
  EXPECT_EQ(m->text, "value 5 of x (5)");
}

TEST_F(CtlibServerResults, SyntaxEveryScriptUses) {
  check({
      {"create table joined_a (k int, a int null)\ncreate table joined_b (k int, b int null)", {}},
      // INSERT without INTO, DELETE without FROM.
      {"insert joined_a values (1, 0)\ninsert joined_a values (2, 0)\ninsert joined_a values (3, "
       "0)\n"
       "insert joined_b values (1, 5)\ninsert joined_b values (2, 6)\n"
       "delete joined_a where k = 3\nselect k, a from joined_a order by k",
       {"1|0", "2|0"}},
      // UPDATE with a join, the target in its FROM list or not.
      {"update joined_a set joined_a.a = joined_b.b from joined_a, joined_b where joined_a.k = "
       "joined_b.k and "
       "joined_b.b = 5\nselect k, a from joined_a order by k",
       {"1|5", "2|0"}},
      {"update joined_a set a = b + 1 from joined_b where joined_a.k = joined_b.k\n"
       "select k, a from joined_a order by k",
       {"1|6", "2|7"}},
      // SET ROWCOUNT bounds each result; 0 ends it.
      {"set rowcount 1\nselect k from joined_a order by k", {"1"}},
      {"set rowcount 0\nselect k from joined_a order by k", {"1", "2"}},
      // #tables: the session's own.
      {"select k, a into #selected_into from joined_a\ninsert #selected_into values (9, 9)\n"
       "select k, a from #selected_into order by k",
       {"1|6", "2|7", "9|9"}},
      {"create table #temp_texts (c varchar(10) null)\ninsert into #temp_texts values ('abc')\n"
       "select c from #temp_texts",
       {"abc"}},
      {"select count(*) from sysobjects where name like '#l3%'", {"0"}},
      {"drop table #temp_texts\nselect count(*) from #selected_into", {"3"}},
      // The functions.
      {"select char_length('abc'), char_length(''), reverse('abc'), reverse(null)",
       {"3|0|cba|NULL"}},
      {"select col_name(object_id('joined_a'), 1), col_name(object_id('joined_a'), 2), "
       "col_name(object_id('joined_a'), 3)",
       {"k|a|NULL"}},
  });
  // The session's tables are not another session's.
  Session other;
  ASSERT_EQ(other.connect("sa", SaPassword), CS_SUCCEED);
  other.run("use test");
  Messages().clear();
  std::vector<CS_INT> types = other.run("select count(*) from #selected_into");
  EXPECT_NE(std::find(types.begin(), types.end(), CS_CMD_FAIL), types.end());
}

} // namespace

// Money variables and procedure parameters hold money exactly, compute as
// money and compare as money columns do.
TEST_F(CtlibServerResults, MoneyVariablesAndParameters) {
  check({
      {"create table money_variable (m money null)\ninsert money_variable values (1500.5)", {}},
      {"declare @m money\nselect @m = m from money_variable\n"
       "if @m > 100 select 1 else select 2\nif @m < 100 select 1 else select 2",
       {"1", "2"}},
      {"declare @m money\nselect @m = m from money_variable\nselect @m * 3, @m + 1, @m / 7, @m",
       {"4501.5000|1501.5000|214.3571|1500.5000"}},
      {"declare @m money\nselect @m = m from money_variable\nselect count(*) from money_variable "
       "where m = @m",
       {"1"}},
      {"declare @m money\nselect @m = -$922337203685477.5808\n"
       "if @m < 100 select 1 else select 2\nselect @m, @m + $0.0001",
       {"1", "-922337203685477.5808|-922337203685477.5807"}},
      {"create procedure money_param_proc @m money as select @m, @m + $0.0000, @m / 3", {}},
      {"exec money_param_proc 922337203685477.5807",
       {"922337203685477.5807|922337203685477.5807|307445734561825.8602"}},
      {"exec money_param_proc @m = -922337203685477.5808",
       {"-922337203685477.5808|-922337203685477.5808|-307445734561825.8603"}},
      {"exec money_param_proc 1500.5", {"1500.5000|1500.5000|500.1667"}},
  });
}

// A typed column keeps only values of its type: every write (VALUES,
// INSERT ... SELECT, UPDATE, a variable, a bound parameter) stores the
// value as the server converts it or fails with the server's message,
// changing nothing. A quoted text is never a number.
TEST_F(CtlibServerResults, TypedColumnsHoldTheirType) {
  check({
      {"create table typed_columns (k int null, f float null, r real null, ti tinyint null,"
       " si smallint null, i int null, b bit null)",
       {}},
      {"insert into typed_columns (f, r) values ('x', 'y')", {}, 257},
      {"insert into typed_columns (i) values ('abc')", {}, 257},
      // Fractions into integer types: refused (the default arithabort
      // numeric_truncation), whole values kept.
      {"insert into typed_columns (ti, si, i) values (1.7, 2.9, 1.5)", {}, 241},
      {"insert into typed_columns (i) select 2.5", {}, 241},
      {"insert into typed_columns (k, ti, si, i) values (1, 2.0, -3.0, 4.0)", {}},
      // Out of range: the integer types, real and float.
      {"insert into typed_columns (r) values (1e300)", {}, 247},
      {"insert into typed_columns (f) values (1e309)", {}, 247},
      {"insert into typed_columns (i) values (1e10)", {}, 247},
      {"insert into typed_columns (ti) values (256)", {}, 247},
      {"insert into typed_columns (k, f, r) values (2, 1e300, 3.5e38)", {}, 247},
      {"insert into typed_columns (k, f, r) values (2, 1e300, 3.4e38)", {}},
      // A bit is 1 for every number but 0.
      {"insert into typed_columns (k, b) values (3, 5)\ninsert into typed_columns (k, b) values "
       "(4, -1)\n"
       "insert into typed_columns (k, b) values (5, 0)",
       {}},
      {"update typed_columns set i = 1.5 where k = 1", {}, 241},
      {"update typed_columns set f = 'x' where k = 1", {}, 257},
      {"declare @v varchar(5)\nselect @v = 'abc'\ninsert into typed_columns (k, i) values (6, @v)",
       {},
       257},
      {"select k, f, r, ti, si, i, b from typed_columns order by k",
       {"1|NULL|NULL|2|-3|4|NULL", "2|1e+300|3.4e+38|NULL|NULL|NULL|NULL",
        "3|NULL|NULL|NULL|NULL|NULL|1", "4|NULL|NULL|NULL|NULL|NULL|1",
        "5|NULL|NULL|NULL|NULL|NULL|0"}},
      // Comparisons and arithmetic of a number with a quoted text.
      {"select k from typed_columns where k = '1'", {}, 257},
      {"select k from typed_columns where '1' < k", {}, 257},
      {"select 'abc' + 1", {}, 257},
      {"select k * '2' from typed_columns", {}, 257},
      {"select convert(int, '12.5')", {}, 249},
      {"select convert(int, ' 12 '), convert(int, 12.5), 'a' + 'b'", {"12|12|ab"}},
  });
  // A bound character parameter that is no number, into an int column.
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "INSERT_TYPED",
                             "insert typed_columns (k, i) values (7, ?)"),
            CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd);
  Messages().clear();
  ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "INSERT_TYPED"), CS_SUCCEED);
  cmdtest::textParam(cmd, nullptr, "seven");
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd);
  EXPECT_TRUE(cmdtest::hasServerMessage(257));
  ct_cmd_drop(cmd);
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from typed_columns where k = 7"), Rows{"0"});
}

// A table made under the earlier rule (its triggers fitted no float or real
// column, and texts were stored there) takes the rule when a session opens
// its database; the values stored before read as before.
TEST_F(CtlibServerResults, TypedColumnsOfTablesMadeBefore) {
  check({{"create table typed_older (f float null, i int null)", {}}});
  for (const char *sql : {
           "drop trigger \"typed_older$fit\"",
           "drop trigger \"typed_older$fitu\"",
           "create trigger \"typed_older$fit\" after insert on typed_older begin update "
           "typed_older set i = "
           "tsql_fit(i, 'int') where rowid = new.rowid; end",
           "create trigger \"typed_older$fitu\" after update on typed_older begin update "
           "typed_older set i = "
           "tsql_fit(i, 'int') where rowid = new.rowid; end",
           "insert into typed_older (f, i) values ('old', 1)",
       })
    ASSERT_TRUE(ct::internalExec(s.con(), sql).ok()) << sql;
  Session later;
  ASSERT_EQ(later.connect("sa", SaPassword), CS_SUCCEED);
  later.run("use test");
  Messages().clear();
  later.run("insert into typed_older (f, i) values ('new', 2)");
  EXPECT_TRUE(cmdtest::hasServerMessage(257));
  EXPECT_EQ(cmdtest::query(later.con(), "select f, i from typed_older"), Rows{"old|1"});
}

// Each write's values take their columns' forms, and the row is written
// again only when some value does not stand in its form: a row whose
// values all fit is written once, an UPDATE of fitting values once (an
// AFTER UPDATE trigger counts the writes again; a failing statement
// writes nothing). Of two values that fail, the first column's is told.
TEST_F(CtlibServerResults, RowsWrittenAgainOnlyForValuesThatDoNotFit) {
  check({{"create table fitted_writes (k int not null, d datetime null, v varchar(5) null,"
          " n numeric(6,2) null, c char(4) not null)",
          {}}});
  countWritesAgain("fitted_writes", "fitted_writes_count");
  checkWrites(
      "fitted_writes_count",
      {
          {"insert fitted_writes values (1, '2024-03-05 06:07:08.000', 'ab', 1.25, 'abcd')", 0, 0},
          {"insert fitted_writes values (2, 'Mar 5 2024 6:07AM', 'ab  ', 7, 'ab')", 1, 0},
          {"insert fitted_writes values (3, null, null, null, 'wxyz')", 0, 0},
          {"update fitted_writes set v = 'xy', n = 2.5 where k = 1", 1, 0},
          {"update fitted_writes set v = 'xy   ' where k = 1", 2, 0},
          {"update fitted_writes set d = '2024-03-05' where k = 3", 2, 0},
          {"insert fitted_writes values (4, 'bad', 'ab', 12345.678, 'x')", 0, 249},
          {"insert fitted_writes values (4, '2024-03-05', 'ab', 12345.678, 'x')", 0, 247},
          {"update fitted_writes set n = 0.001, d = 'bad' where k = 2", 0, 249},
      });
  check({{"select k, convert(varchar(30), d), datepart(second, d), v, n, c from fitted_writes "
          "order by k",
          {"1|Mar  5 2024  6:07AM|8|xy|2.50|abcd", "2|Mar  5 2024  6:07AM|0|ab|7.00|ab  ",
           "3|Mar  5 2024 12:00AM|0|NULL|NULL|wxyz"}}});
}

// A date text that an INSERT gives a date column takes its stored form as
// the row is written, so that the row is written once (an AFTER UPDATE
// trigger counts the writes again); a text SQLite reads as a number, and
// one that does not fit, are left to the fitting trigger, which stores or
// refuses them as before.
TEST_F(CtlibServerResults, InsertedDateTextsTakeTheirStoredForm) {
  check({{"create table inserted_dates (k int not null, d datetime null, s smalldatetime null)",
          {}}});
  countWritesAgain("inserted_dates", "inserted_dates_count");
  checkWrites(
      "inserted_dates_count",
      {
          {"insert inserted_dates values (1, 'Mar 5 2024 6:07AM', '2024-03-05 10:20:29')", 0, 0},
          {"insert inserted_dates values (2, '2024-03-06 06:07:08.5', '2024-03-06 10:20:31')", 0,
           0},
          {"insert inserted_dates (s, k) values ('2024-03-07', 3)", 0, 0},
          {"insert inserted_dates values (4, '20240308', null)", 1, 0},
          {"insert inserted_dates values (5, 'bad', null)", 0, 249},
          {"insert inserted_dates values (5, '2024-03-09', '2080-01-01')", 0, 247},
      });
  check({{"select k, convert(varchar(30), d), datepart(millisecond, d), convert(varchar(30), s) "
          "from inserted_dates order by k",
          {"1|Mar  5 2024  6:07AM|0|Mar  5 2024 10:20AM",
           "2|Mar  6 2024  6:07AM|500|Mar  6 2024 10:21AM", "3|NULL|NULL|Mar  7 2024 12:00AM",
           "4|Mar  8 2024 12:00AM|0|NULL"}}});
}

// A table whose fitting triggers wrote every row again (the form earlier
// releases made) takes the new form when a session opens its database.
TEST_F(CtlibServerResults, FitTriggersOfEarlierFormAreRenewed) {
  check({{"create table fitted_older (k int not null, v varchar(5) null)", {}}});
  for (const char *sql : {
           "drop trigger \"fitted_older$fit\"",
           "drop trigger \"fitted_older$fitu\"",
           "create trigger \"fitted_older$fit\" after insert on \"fitted_older\" begin update "
           "\"fitted_older\" set "
           "\"k\" = tsql_fit(\"k\", 'int', 1), \"v\" = tsql_fit(\"v\", 'varchar(5)') where rowid "
           "= new.rowid; end",
           "create trigger \"fitted_older$fitu\" after update on \"fitted_older\" begin update "
           "\"fitted_older\" set "
           "\"k\" = tsql_fit(\"k\", 'int', 1), \"v\" = tsql_fit(\"v\", 'varchar(5)') where rowid "
           "= new.rowid; end",
           "create table fitted_older_count (n int)",
           "insert into fitted_older_count values (0)",
           "create trigger fitted_older_counter after update on fitted_older begin update "
           "fitted_older_count set n = "
           "n + 1; end",
       })
    ASSERT_TRUE(ct::internalExec(s.con(), sql).ok()) << sql;
  check(
      {{"insert fitted_older values (1, 'ab')", {}}, {"select n from fitted_older_count", {"2"}}});
  Session later;
  ASSERT_EQ(later.connect("sa", SaPassword), CS_SUCCEED);
  later.run("use test");
  later.run("insert fitted_older values (2, 'ab')");
  later.run("insert fitted_older values (3, 'ab  ')");
  EXPECT_EQ(cmdtest::query(later.con(), "select n from fitted_older_count"), Rows{"3"});
  EXPECT_EQ(cmdtest::query(later.con(), "select k, v from fitted_older order by k"),
            (Rows{"1|ab", "2|ab", "3|ab"}));
}

// Foreign keys hold: a row without its parent is refused (546), a parent
// row with dependent rows may not go or change its key (547), the
// statement changing nothing; a referential action is no Transact-SQL.
TEST_F(CtlibServerResults, ForeignKeysHold) {
  check({
      {"create table fk_dept (deptno int not null primary key, dname varchar(10) null)\n"
       "create table fk_emp (empno int not null, deptno int null references fk_dept(deptno))\n"
       "create table fk_emp_named (empno int not null, deptno int not null,"
       " foreign key (deptno) references fk_dept(deptno))\n"
       "insert fk_dept values (10, 'a')\ninsert fk_dept values (20, 'b')\n"
       "insert fk_dept values (30, 'c')",
       {}},
      {"insert fk_emp values (1, 10)\ninsert fk_emp values (2, null)\n"
       "insert fk_emp_named values (1, 20)",
       {}},
      {"insert fk_emp values (3, 99)", {}, 546},
      {"insert fk_emp_named values (3, 99)", {}, 546},
      {"insert fk_emp select empno + 10, deptno + 5 from fk_emp", {}, 546},
      {"update fk_emp set deptno = 99 where empno = 1", {}, 546},
      {"delete fk_dept where deptno = 10", {}, 547},
      {"delete from fk_dept where deptno >= 20", {}, 547},
      {"update fk_dept set deptno = 11 where deptno = 10", {}, 547},
      {"drop table fk_dept", {}, 547},
      {"delete fk_dept where deptno = 30\nupdate fk_emp set deptno = 20 where empno = 2", {}},
      {"select empno, deptno from fk_emp order by empno", {"1|10", "2|20"}},
      {"select deptno from fk_dept order by deptno", {"10", "20"}},
      {"create table fk_cascade (a int null references fk_dept(deptno) on delete cascade)",
       {},
       156},
      {"create table fk_cascade (a int null, foreign key (a) references fk_dept(deptno)"
       " on update set null)",
       {},
       156},
      {"select count(*) from sysobjects where name = 'fk_cascade'", {"0"}},
  });
}

// A view or foreign key over what is not there is refused when it is made,
// and nothing is made: a missing table or view anywhere in a view's text
// (208), a foreign key to a missing table (208) or to columns that are not
// its primary key or a unique index, or not as many (1776, then 1750). Keys
// that hold are made, and rows through them are checked as before.
TEST_F(CtlibServerResults, ObjectsOverWhatIsNotThereAreRefusedAtCreate) {
  check({{"create table mo_p (k int not null primary key, u int not null, n int null)\n"
          "create unique index mo_p_u on mo_p(u)\n"
          "create table mo_p2 (a int not null, b int not null, primary key (a, b))\n"
          "create view mo_pv as select k from mo_p",
          {}}});
  struct Refusal {
    const char *sql;
    int number;
    const char *text;
  };
  const char *noKey = "There are no primary or candidate keys in the referenced table ";
  const std::string texts[] = {
      std::string(noKey) +
          "'mo_p' that match the referencing column list in the foreign key 'mo_c'.",
      std::string(noKey) +
          "'mo_p' that match the referencing column list in the foreign key 'mo_fk'.",
      std::string(noKey) +
          "'mo_p2' that match the referencing column list in the foreign key 'mo_c'.",
      std::string(noKey) +
          "'mo_pv' that match the referencing column list in the foreign key 'mo_c'.",
      std::string(noKey) +
          "'mo_p' that match the referencing column list in the foreign key 'mo_p'.",
  };
  const Refusal refusals[] = {
      {"create view mo_v as select * from mo_none", 208, "mo_none not found."},
      {"create view mo_v (a) as select k from mo_p where k in (select x from mo_none)", 208,
       "mo_none not found."},
      {"create view mo_v as select mo_p.k from mo_p join mo_none on 1 = 1", 208,
       "mo_none not found."},
      {"create view mo_v as select k from mo_p union select x from mo_none", 208,
       "mo_none not found."},
      {"create table mo_c (x int null references mo_none(k))", 208, "mo_none not found."},
      {"create table mo_c (x int null, foreign key (x) references mo_none)", 208,
       "mo_none not found."},
      {"alter table mo_p add z int null references mo_none(k)", 208, "mo_none not found."},
      // A column that is no key, a key of another width, a view.
      {"create table mo_c (x int null references mo_p(n))", 1776, texts[0].c_str()},
      {"create table mo_c (x int null constraint mo_fk references mo_p(n))", 1776,
       texts[1].c_str()},
      {"create table mo_c (x int null, constraint mo_fk foreign key (x) references mo_p(n))", 1776,
       texts[1].c_str()},
      {"create table mo_c (x int null constraint mo_ck check (x > 0) references mo_p(n))", 1776,
       texts[0].c_str()},
      {"create table mo_c (x int null references mo_p(nosuch))", 1776, texts[0].c_str()},
      {"create table mo_c (x int null, foreign key (x) references mo_p2(a, b))", 1776,
       texts[2].c_str()},
      {"create table mo_c (x int null, foreign key (x) references mo_p2)", 1776, texts[2].c_str()},
      {"create table mo_c (x int null, foreign key (x) references mo_p2(a))", 1776,
       texts[2].c_str()},
      {"create table mo_c (x int null references mo_pv(k))", 1776, texts[3].c_str()},
      {"create table mo_c (id int not null, up int null references mo_c)", 1776, nullptr},
      {"create table mo_c (id int not null primary key, up int null references mo_c(up))", 1776,
       nullptr},
      {"alter table mo_p add z int null references mo_p(n)", 1776, texts[4].c_str()},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.sql);
    Messages().clear();
    s.run(r.sql);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0].number, r.number);
    if (r.text) {
      EXPECT_EQ(Messages()[0].text, r.text);
    }
    if (r.number == 1776) {
      ASSERT_EQ(Messages().size(), 2u);
      EXPECT_EQ(Messages()[1].number, 1750);
      EXPECT_EQ(Messages()[1].text, "Could not create constraint. See previous errors.");
    }
  }
  check({
      {"select count(*) from sysobjects where name in ('mo_v', 'mo_c')", {"0"}},
      {"select count(*) from syscolumns where id = object_id('mo_p') and name = 'z'", {"0"}},
      // Keys that hold: the primary key (named or implied, in any order), a
      // unique index, the table's own key.
      {"create view mo_v as select k from mo_pv\n"
       "create table mo_c (x int null references mo_p, y int null references mo_p(u),"
       " a int null, b int null, foreign key (b, a) references mo_p2(b, a))\n"
       "create table mo_self (id int not null primary key, up int null references mo_self(id))\n"
       "alter table mo_p add z int null references mo_p(k)\n"
       "insert mo_p values (1, 10, null, null)\ninsert mo_p2 values (1, 2)\n"
       "insert mo_c values (1, 10, 1, 2)\ninsert mo_self values (1, null)\n"
       "insert mo_self values (2, 1)",
       {}},
      {"insert mo_c values (2, null, null, null)", {}, 546},
      {"insert mo_c values (null, 11, null, null)", {}, 546},
      {"insert mo_c values (null, null, 2, 1)", {}, 546},
      {"insert mo_self values (3, 9)", {}, 546},
      {"select count(*) from mo_v", {"1"}},
  });
}

// The GROUP BY extension (every qualifying row, its group's aggregates
// beside it) holds only for a select item naming a column outside the
// list; items of grouping columns, constants and functions of them give
// one row per group.
TEST_F(CtlibServerResults, GroupedItemsOfGroupingColumnsGiveOneRowPerGroup) {
  check({
      {"create table grouped_items (col1 int null, comm int null, ename varchar(10) null)\n"
       "insert grouped_items values (1, null, 'a')\ninsert grouped_items values (1, 5, 'b')\n"
       "insert grouped_items values (2, 5, 'c')\ninsert grouped_items values (2, null, 'd')\n"
       "insert grouped_items values (2, 7, 'e')",
       {}},
      {"select -col1 from grouped_items group by col1 order by 1", {"-2", "-1"}},
      {"select 0 x from grouped_items group by col1", {"0", "0"}},
      {"select 'k' as k, count(*) from grouped_items group by col1 order by 2", {"k|2", "k|3"}},
      {"select isnull(convert(varchar(5), comm), 'null'), count(*) from grouped_items group by "
       "comm "
       "order by 2, 1",
       {"7|1", "5|2", "null|2"}},
      {"select col1 * 10 + 1 tens, max(comm) from grouped_items group by col1 order by 1",
       {"11|5", "21|7"}},
      {"select convert(int, grouped_items.col1), cast(col1 as varchar(3)) from grouped_items group "
       "by col1 "
       "order by 1",
       {"1|1", "2|2"}},
      {"select (select count(*) from grouped_items), col1 from grouped_items group by col1 order "
       "by 2",
       {"5|1", "5|2"}},
      // A column outside the list, alone or in an expression: the extension.
      {"select col1, upper(ename), count(*) from grouped_items where col1 = 1 group by col1 "
       "order by 2",
       {"1|A|2", "1|B|2"}},
      {"select ename x, count(*) from grouped_items where col1 = 1 group by col1 order by 1",
       {"a|2", "b|2"}},
  });
}

// String functions give NULL where their result would be empty; datalength
// of a number or date is the bytes the server stores it in; avg of
// integers is an integer.
TEST_F(CtlibServerResults, FunctionsGiveTheServersValues) {
  check({
      {"select substring('abc', 4, 1), substring('abc', 2, 5), substring('abc', 0, 2),"
       " substring('abc', 2, 0)",
       {"NULL|bc|a|NULL"}},
      {"select rtrim('   '), ltrim('  '), rtrim(' a '), ltrim(' a ') + '|'", {"NULL|NULL| a|a |"}},
      {"select replicate('x', 0), space(0), right('abc', 0), left('abc', 0), replicate('ab', 2)",
       {"NULL|NULL|NULL|NULL|abab"}},
      {"select stuff('abc', 1, 3, ''), replace('aa', 'a', ''), reverse('ab')", {"NULL|NULL|ba"}},
      {"create table datalength_types (ti tinyint null, si smallint null, i int null, f float null,"
       " r real null, m money null, sm smallmoney null, d datetime null,"
       " sd smalldatetime null, b bit not null, n numeric(10,2) null, v varchar(10) null)\n"
       "insert datalength_types values (1, 2, 3, 4.5, 5.5, $6, $7, '2001-01-01', '2001-01-01', 1, "
       "1.5,"
       " 'abc')\n"
       "insert datalength_types (b) values (0)",
       {}},
      {"select datalength(ti), datalength(si), datalength(datalength_types.i), datalength(f), "
       "datalength(r),"
       " datalength(m), datalength(sm), datalength(d), datalength(sd), datalength(b),"
       " datalength(n), datalength(v) from datalength_types where b = 1",
       {"1|2|4|8|4|8|4|8|4|1|6|3"}},
      {"select datalength(i), datalength(v), datalength(1), datalength(2.5e0) from "
       "datalength_types "
       "where b = 0",
       {"NULL|NULL|4|8"}},
      {"create table averaged_ints (g int, n int null)\ninsert averaged_ints values (1, 1)\n"
       "insert averaged_ints values (1, 2)\ninsert averaged_ints values (1, 2)\ninsert "
       "averaged_ints values (2, -5)\n"
       "insert averaged_ints values (2, -2)",
       {}},
      {"select avg(n), avg(-n), avg(distinct n) from averaged_ints where g = 1", {"1|-1|1"}},
      {"select g, avg(n) from averaged_ints group by g order by g", {"1|1", "2|-3"}},
      {"select avg(n * 1.0) from averaged_ints where g = 1", {"1.666667"}},
  });
}

// Failures reach the client in the server's words: a NULL into a NOT NULL
// column (233), an unknown table (208) or column (207), the end of the
// busy wait; no message the layer can raise holds SQLite's wording.
TEST_F(CtlibServerResults, FailuresInTheServersWords) {
  struct Failure {
    const char *sql;
    int number;
    const char *text;
  };
  const Failure failures[] = {
      {"create table not_null_k (k int not null, v varchar(5) null)", 0, ""},
      {"insert not_null_k (k, v) values (null, 'a')", 233,
       "The column k in table not_null_k does not allow null values."},
      {"select v from missing_table", 208, "missing_table not found."},
      {"select nosuch from not_null_k", 207, "Invalid column name 'nosuch'."},
      {"select not_null_k.nosuch from not_null_k", 207, "Invalid column name 'nosuch'."},
      {"create table not_null_k (k int)", 2714,
       "There is already an object named 'not_null_k' in the database."},
      {"select nosuchfn(1)", 14216, "Function 'nosuchfn' not found."},
  };
  for (const Failure &f : failures) {
    SCOPED_TRACE(f.sql);
    Messages().clear();
    s.run(f.sql);
    if (!f.number) continue;
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().number, f.number);
    EXPECT_EQ(Messages().back().text, f.text);
  }
  // SQLite's phrases, none of which a client may see.
  const char *const sqliteWords[] = {"constraint failed",
                                     "no such table",
                                     "no such column",
                                     "no such function",
                                     "syntax error",
                                     "database is locked",
                                     "SQLite",
                                     "sqlite",
                                     "SQL logic",
                                     "already exists",
                                     "unrecognized token",
                                     "not authorized",
                                     "too big",
                                     "malformed",
                                     "readonly",
                                     "disk I/O"};
  auto clean = [&](const std::string &text) {
    for (const char *w : sqliteWords)
      if (text.find(w) != std::string::npos) return false;
    return true;
  };
  // Every message of the layer's table, with arguments.
  for (ct::ServerMsg id : ct::serverMessageIds())
    EXPECT_TRUE(clean(ct::messageText(id, {"a", "b", "c"}))) << id;
  // Each of SQLite's failures as the layer raises it.
  const dbc::Error sqliteFailures[] = {
      {SQLITE_BUSY, "database is locked"},
      {SQLITE_LOCKED, "database table is locked"},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.c"},
      {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: c1"},
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
      {SQLITE_CONSTRAINT_TRIGGER, "constraint failed"},
      {SQLITE_ERROR, "near \"selec\": syntax error"},
      {SQLITE_ERROR, "unrecognized token: \"'\""},
      {SQLITE_ERROR, "incomplete input"},
      {SQLITE_ERROR, "no such table: main.t"},
      {SQLITE_ERROR, "no such view: v"},
      {SQLITE_ERROR, "no such index: i"},
      {SQLITE_ERROR, "no such column: t.c"},
      {SQLITE_ERROR, "table t already exists"},
      {SQLITE_ERROR, "index \"i\" already exists"},
      {SQLITE_ERROR, "no such function: f"},
      {SQLITE_ERROR, "wrong number of arguments to function f()"},
      {SQLITE_ERROR, "SQL logic error"},
      {SQLITE_ERROR, "foreign key mismatch - \"c\" referencing \"p\""},
      {SQLITE_AUTH, "not authorized"},
      {SQLITE_TOOBIG, "string or blob too big"},
      {SQLITE_RANGE, "column index out of range"},
      {SQLITE_READONLY, "attempt to write a readonly database"},
      {SQLITE_IOERR, "disk I/O error"},
      {SQLITE_CORRUPT, "database disk image is malformed"},
      {SQLITE_FULL, "database or disk is full"},
      {SQLITE_MISUSE, "bad parameter or other API misuse"},
  };
  for (const dbc::Error &e : sqliteFailures) {
    SCOPED_TRACE(e.message);
    Messages().clear();
    ct::sqliteMessage(s.con(), e);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].server);
    EXPECT_TRUE(clean(Messages()[0].text)) << Messages()[0].text;
    if ((e.code & 0xff) == SQLITE_BUSY) {
      EXPECT_EQ(Messages()[0].number, 12205);
    }
  }
}

// A DBA's first commands: sp_help (the objects; with a name, the object,
// its columns, indexes and keys), sp_helpdb, select @@version.
TEST_F(CtlibServerResults, HelpProceduresAndVersion) {
  check({
      {"create table help_parent (k int not null primary key, v varchar(5) null)\n"
       "create table help_child (k int not null references help_parent(k))",
       {}},
      {"select @@version", {ct::ServerVersion}},
  });
  Rows rows;
  s.run("sp_help", &rows);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "help_parent|dbo|user table"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "sysobjects|dbo|system table"), rows.end());
  rows.clear();
  Messages().clear();
  s.run("exec sp_help help_parent", &rows);
  ASSERT_GE(rows.size(), 5u) << (Messages().empty() ? "" : Messages().back().text);
  EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')), "help_parent|dbo|user table");
  EXPECT_EQ(rows[1], "k|int|4|NULL|NULL|0|0");
  EXPECT_EQ(rows[2], "v|varchar|5|NULL|NULL|1|0");
  EXPECT_EQ(rows[3], "help_parent_pk|unique, clustered|k");
  EXPECT_EQ(rows[4], "foreign|help_child|help_parent|1");
  Messages().clear();
  s.run("sp_help help_missing");
  EXPECT_TRUE(cmdtest::hasServerMessage(17461));
  rows.clear();
  s.run("sp_helpdb", &rows);
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const std::string &r) { return r.rfind("test|sa|", 0) == 0; }),
            rows.end());
  rows.clear();
  s.run("sp_helpdb sales", &rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 8), "sales|sa");
  Messages().clear();
  s.run("sp_helpdb nosuchdb");
  EXPECT_TRUE(cmdtest::hasServerMessage(15010));
}
