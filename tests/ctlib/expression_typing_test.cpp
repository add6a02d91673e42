// Expression typing of the Transact-SQL dialect: "+" joins two character
// values and adds when a number stands on either side, whatever names the
// columns (aliases, qualified names, other databases), in select lists,
// WHERE and UPDATE ... SET; date expressions describe as DATETIME and bind
// and crack as dates.
#include "command_helpers.h"

#include <string>
#include <vector>

using namespace ctfix;

namespace {

// The tables of these tests, made by sa in test: p and q share the column
// names a and b with different types, so that only the qualifier tells
// which is meant.
constexpr const char *Tables =
    "use test\n"
    "create table l1x_p(id int, a varchar(3) NULL, b varchar(10) NULL, n int NULL,"
    " d datetime NULL, s sysname NULL, t text NULL, nc nchar(4) NULL, nv nvarchar(5) NULL,"
    " c char(4) NULL)\n"
    "insert into l1x_p values(1, '1', '2', 5, '2001-02-03 04:05:06.007', 'sy', 'tx', 'nc', 'nv',"
    " 'ch')\n"
    "insert into l1x_p values(2, 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
    "create table l1x_q(id int, a int NULL, b varchar(5) NULL)\n"
    "insert into l1x_q values(1, 7, 'y')\n";

struct Col {
  CS_INT datatype;
  CS_INT maxlength;
  std::string text; // of the first row, bound as text; "NULL" for null
  CS_INT precision = 0, scale = 0;
};

// The description of the first row result of sql and its first row.
std::vector<Col> firstRow(Session &s, const std::string &sql) {
  std::vector<Col> cols;
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(s.con(), &cmd) != CS_SUCCEED) return cols;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type = 0;
  while (ct_results(cmd, &type) == CS_SUCCEED && type != CS_ROW_RESULT) {
  }
  if (type == CS_ROW_RESULT) {
    CS_INT n = 0;
    ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    std::vector<std::vector<char>> bufs(static_cast<size_t>(n), std::vector<char>(256));
    std::vector<CS_SMALLINT> ind(static_cast<size_t>(n));
    for (CS_INT i = 0; i < n; i++) {
      CS_DATAFMT f{};
      ct_describe(cmd, i + 1, &f);
      cols.push_back({f.datatype, f.maxlength, "", f.precision, f.scale});
      CS_DATAFMT b{};
      b.datatype = CS_CHAR_TYPE;
      b.format = CS_FMT_NULLTERM;
      b.maxlength = 256;
      b.count = 1;
      ct_bind(cmd, i + 1, &b, bufs[static_cast<size_t>(i)].data(), nullptr,
              &ind[static_cast<size_t>(i)]);
    }
    if (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED)
      for (size_t i = 0; i < cols.size(); i++)
        cols[i].text = ind[i] == -1 ? "NULL" : bufs[i].data();
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  return cols;
}

// The first column of sql's first row bound as datatype and cracked:
// year, month (0-based), day, hour, minute, second, millisecond; empty for
// NULL or a failure.
std::vector<int> crackFirst(Session &s, const std::string &sql, CS_INT datatype) {
  std::vector<int> out;
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(s.con(), &cmd) != CS_SUCCEED) return out;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type = 0;
  while (ct_results(cmd, &type) == CS_SUCCEED && type != CS_ROW_RESULT) {
  }
  unsigned char buf[8] = {};
  CS_SMALLINT ind = 0;
  CS_DATAFMT f{};
  f.datatype = datatype;
  f.maxlength = datatype == CS_DATETIME_TYPE ? 8 : 4;
  f.count = 1;
  CS_DATEREC r{};
  if (type == CS_ROW_RESULT && ct_bind(cmd, 1, &f, buf, nullptr, &ind) == CS_SUCCEED &&
      ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED && ind == 0 &&
      cs_dt_crack(s.ctx(), datatype, buf, &r) == CS_SUCCEED)
    out = {r.dateyear,   r.datemonth,  r.datedmonth, r.datehour,
           r.dateminute, r.datesecond, r.datemsecond};
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  return out;
}

class CtlibTyping : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    // Each test starts from fresh tables (a failing drop ends only its batch).
    s.run("use test\ndrop table l1x_p");
    s.run("use test\ndrop table l1x_q");
    std::vector<CS_INT> types = s.run(Tables);
    for (CS_INT t : types)
      ASSERT_NE(t, CS_CMD_FAIL) << (Messages().empty() ? "" : Messages().back().text);
    // The statements run from sales, so that test's tables are named
    // through their database.
    s.run("use sales");
  }
  Session s;
};

struct Case {
  const char *sql;
  const char *text; // the first row's value, bound as text
  CS_INT datatype;  // as described
};

void check(Session &s, const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    SCOPED_TRACE(cases[i].sql);
    Messages().clear();
    std::vector<Col> cols = firstRow(s, cases[i].sql);
    ASSERT_FALSE(cols.empty()) << (Messages().empty() ? "" : Messages().back().text);
    EXPECT_EQ(cols[0].text, cases[i].text);
    EXPECT_EQ(cols[0].datatype, cases[i].datatype);
  }
}

TEST_F(CtlibTyping, PlusJoinsCharacterValuesAndAddsNumbers) {
  const Case cases[] = {
      // Two character columns, however they are named.
      {"select a + b from test..l1x_p where id = 1", "12", CS_CHAR_TYPE},
      {"select x.a + x.b from test..l1x_p x where id = 1", "12", CS_CHAR_TYPE},
      {"select x.b+x.a from test..l1x_p as x where id = 1", "21", CS_CHAR_TYPE},
      {"select l1x_p.a + l1x_p.b from test.dbo.l1x_p where id = 1", "12", CS_CHAR_TYPE},
      {"select s + nc + nv + t + c from test..l1x_p where id = 1", "syncnvtxch", CS_CHAR_TYPE},
      // The qualifier decides between columns of the same name.
      {"select p.a + q.b from test..l1x_p p, test..l1x_q q where p.id = q.id", "1y", CS_CHAR_TYPE},
      {"select p.a + q.a from test..l1x_p p, test..l1x_q q where p.id = q.id", "8", CS_INT_TYPE},
      {"select p.b + q.b from test..l1x_p p join test..l1x_q q on p.id = q.id", "2y", CS_CHAR_TYPE},
      // Chains, literals, parentheses, functions, Convert, CASE, sub-selects.
      {"select a + ' ' + b + '!' from test..l1x_p where id = 1", "1 2!", CS_CHAR_TYPE},
      {"select (a + b) + 'z', a + (b + 'z') from test..l1x_p where id = 1", "12z", CS_CHAR_TYPE},
      {"select upper(b) + a + ltrim(str(n, 3)) from test..l1x_p where id = 1", "215", CS_CHAR_TYPE},
      {"select Convert(varchar(5), n) + a, 0 from test..l1x_p where id = 1", "51", CS_CHAR_TYPE},
      {"select Convert(char(3), n) + a from test..l1x_p where id = 1", "5  1", CS_CHAR_TYPE},
      {"select case when n > 1 then a else b end + b from test..l1x_p where id = 1", "12",
       CS_CHAR_TYPE},
      {"select a + (select b from test..l1x_q) from test..l1x_p where id = 1", "1y", CS_CHAR_TYPE},
      {"select isnull(b, 'q') + a from test..l1x_p where id = 2", "qx", CS_CHAR_TYPE},
      // A number on either side adds (the character side converted).
      {"select a + n from test..l1x_p where id = 1", "6", CS_INT_TYPE},
      {"select n + a + b from test..l1x_p where id = 1", "8", CS_INT_TYPE},
      {"select a + b + n from test..l1x_p where id = 1", "17", CS_INT_TYPE},
      {"select a + b - 2 from test..l1x_p where id = 1", "10", CS_INT_TYPE},
      {"select '1' + '2' + 3", "15", CS_INT_TYPE},
      {"select b + (select a from test..l1x_q) from test..l1x_p where id = 1", "9", CS_INT_TYPE},
      // A NULL side joins as an empty string (ansinull off).
      {"select a + b from test..l1x_p where id = 2", "x", CS_CHAR_TYPE},
      {"select null + b from test..l1x_p where id = 1", "2", CS_CHAR_TYPE},
      // In WHERE.
      {"select count(*) from test..l1x_p where a + b = '12'", "1", CS_INT_TYPE},
      {"select id from test..l1x_p p where p.b + p.a in ('21', 'zz')", "1", CS_INT_TYPE},
  };
  check(s, cases, std::size(cases));
}

TEST_F(CtlibTyping, PlusJoinsInUpdateSet) {
  s.run("use test");
  std::vector<std::string> rows;
  std::vector<CS_INT> types =
      s.run("update l1x_p set b = a + b + 'z' where id = 1\n"
            "update l1x_p set b = l1x_p.b + q.b from l1x_q q where l1x_p.id = q.id\n"
            "select b from l1x_p where id = 1",
            &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"12zy"}))
      << (Messages().empty() ? "" : Messages().back().text);
  // An int column plus a quoted text is refused (no implicit conversion of
  // the text), the row kept.
  Messages().clear();
  s.run("update l1x_q set a = a + '3' where id = 1");
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().number, 257);
  rows.clear();
  s.run("select a from l1x_q", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"7"}));
}

TEST_F(CtlibTyping, DateExpressionsDescribeAsDatetime) {
  const Case cases[] = {
      {"select dateadd(dd, 1, d) from test..l1x_p where id = 1", "Feb  4 2001  4:05:06:007AM",
       CS_DATETIME_TYPE},
      {"select Dateadd( mi, 1, x.d) from test..l1x_p x where id = 1", "Feb  3 2001  4:06:06:007AM",
       CS_DATETIME_TYPE},
      {"select Convert(datetime, '2001-02-03') from test..l1x_p where id = 1",
       "Feb  3 2001 12:00:00:000AM", CS_DATETIME_TYPE},
      {"select isnull(d, getdate()) from test..l1x_p where id = 1", "Feb  3 2001  4:05:06:007AM",
       CS_DATETIME_TYPE},
      {"select max(d) from test..l1x_p", "Feb  3 2001  4:05:06:007AM", CS_DATETIME_TYPE},
      {"select case when id = 1 then d end from test..l1x_p where id = 1",
       "Feb  3 2001  4:05:06:007AM", CS_DATETIME_TYPE},
      {"select dateadd(dd, 1, d) from test..l1x_p where id = 2", "NULL", CS_DATETIME_TYPE},
      {"select null union all select getdate()", "NULL", CS_DATETIME_TYPE},
      {"select Convert(smalldatetime, '2001-02-03 10:20')", "Feb  3 2001 10:20:00:000AM",
       CS_DATETIME4_TYPE},
      // Whole numbers of the date functions describe as int even when the
      // first value is NULL; a date's text joined to a string stays text.
      {"select datepart(yy, d) from test..l1x_p where id = 2", "NULL", CS_INT_TYPE},
      {"select datediff(dd, d, getdate()) from test..l1x_p where id = 2", "NULL", CS_INT_TYPE},
      {"select charindex('a', b) from test..l1x_p where id = 2", "NULL", CS_INT_TYPE},
      {"select datename(mm, d) + '!' from test..l1x_p where id = 1", "February!", CS_CHAR_TYPE},
  };
  check(s, cases, std::size(cases));
  std::vector<Col> now = firstRow(s, "select getdate(), a + b from test..l1x_p where id = 1");
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].datatype, CS_DATETIME_TYPE);
  EXPECT_EQ(now[0].maxlength, 8);
  EXPECT_EQ(now[1].datatype, CS_CHAR_TYPE);
  // Bound as DATETIME and cracked.
  EXPECT_EQ(
      crackFirst(s, "select dateadd(dd, 1, d) from test..l1x_p where id = 1", CS_DATETIME_TYPE),
      (std::vector<int>{2001, 1, 4, 4, 5, 6, 7}));
  EXPECT_EQ(
      crackFirst(s, "select Convert(datetime, 'Jul  4 1998 12:05:09:123AM')", CS_DATETIME_TYPE),
      (std::vector<int>{1998, 6, 4, 0, 5, 9, 123}));
  std::vector<int> today = crackFirst(s, "select getdate()", CS_DATETIME_TYPE);
  ASSERT_EQ(today.size(), 7u);
  EXPECT_GE(today[0], 2024);
}

// Arithmetic on integers, money and numeric values: the server's result
// type, precision and scale, and the value at that scale.
TEST_F(CtlibTyping, ExactArithmeticDescribesTheServersPrecisionAndScale) {
  const struct {
    const char *sql, *text;
    CS_INT datatype, precision, scale;
  } cases[] = {
      {"select 10.0 / 3", "3.333333333333", CS_NUMERIC_TYPE, 14, 12},
      {"select 2.5 * 1.5", "3.75", CS_NUMERIC_TYPE, 5, 2},
      {"select 1.25 + 10", "11.25", CS_NUMERIC_TYPE, 13, 2},
      {"select 1.25 - 0.001", "1.249", CS_NUMERIC_TYPE, 5, 3},
      {"select n * 1.5 from test..l1x_p where id = 1", "7.5", CS_NUMERIC_TYPE, 13, 1},
      {"select -(n / 2.0) from test..l1x_p where id = 1", "-2.500000", CS_NUMERIC_TYPE, 17, 6},
      {"select convert(numeric(38,10), 1) * convert(numeric(38,10), 1)", "1.000000",
       CS_NUMERIC_TYPE, 38, 6},
      {"select ceiling(2.25), floor(-2.25)", "3", CS_NUMERIC_TYPE, 3, 0},
      {"select $2 * n from test..l1x_p where id = 1", "10.0000", CS_MONEY_TYPE, 19, 4},
      {"select sum($1.5) + $1", "2.5000", CS_MONEY_TYPE, 19, 4},
      {"select n + 1 from test..l1x_p where id = 1", "6", CS_INT_TYPE, 0, 0},
      {"select 1e0 * 1.5", "1.5", CS_FLOAT_TYPE, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    Messages().clear();
    std::vector<Col> cols = firstRow(s, c.sql);
    ASSERT_FALSE(cols.empty()) << (Messages().empty() ? "" : Messages().back().text);
    EXPECT_EQ(cols[0].text, c.text);
    EXPECT_EQ(cols[0].datatype, c.datatype);
    if (c.datatype == CS_NUMERIC_TYPE || c.datatype == CS_MONEY_TYPE) {
      EXPECT_EQ(cols[0].precision, c.precision);
      EXPECT_EQ(cols[0].scale, c.scale);
    }
  }
}

// A prepared statement is described before any row exists: its text
// alone gives the types.
TEST_F(CtlibTyping, DescribeOutputWithoutRowsUsesTheText) {
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "X1",
                             "select dateadd(dd, 1, d), datepart(yy, d), a + b, n + 1.5, getdate()"
                             " from test..l1x_p where id = ?"),
            CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd);
  ASSERT_EQ(cmdtest::dynamic(cmd, CS_DESCRIBE_OUTPUT, "X1"), CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  CS_INT type = 0, n = 0;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, CS_DESCRIBE_RESULT);
  ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
  std::vector<CS_INT> types;
  for (CS_INT i = 1; i <= n; i++) {
    CS_DATAFMT f{};
    ct_describe(cmd, i, &f);
    types.push_back(f.datatype);
  }
  EXPECT_EQ(types, (std::vector<CS_INT>{CS_DATETIME_TYPE, CS_INT_TYPE, CS_CHAR_TYPE,
                                        CS_NUMERIC_TYPE, CS_DATETIME_TYPE}));
  cmdtest::results(cmd);
  ct_cmd_drop(cmd);
}

// Texts far beyond what SQLite accepts are refused by it, not by a crash
// of the typing; long compound statements are typed branch by branch.
TEST_F(CtlibTyping, DeepAndLongTextsEndCleanly) {
  for (const std::string &sql :
       {"select " + std::string(20000, '(') + "a + b" + std::string(20000, ')') +
            " from test..l1x_p",
        "select " + std::string(20000, '-') + "a + b from test..l1x_p", "select case " + [] {
          std::string w;
          for (int i = 0; i < 3000; i++) w += "when case a + ";
          return w;
        }() + " from test..l1x_p"}) {
    std::vector<CS_INT> types = s.run(sql);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), CS_END_RESULTS);
  }
  std::string u = "select a + b from test..l1x_p where id = 1";
  for (int i = 0; i < 300; i++) u += " union all select p.b + p.a from test..l1x_p p where id = 1";
  std::vector<std::string> rows;
  s.run(u, &rows);
  ASSERT_EQ(rows.size(), 301u);
  EXPECT_EQ(rows.front(), "12");
  EXPECT_EQ(rows.back(), "21");
}

// Two owners' tables of one name: each name resolves to its owner's
// columns, character for joe's, numbers for dbo's.
TEST(CtlibTypingOwners, EachOwnersTableTypesItsOwnColumns) {
  Session sa, joe;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(joe.connect("joe", JoePassword), CS_SUCCEED);
  sa.run("use sales\ndrop table l1x_o");
  joe.run("use sales\ndrop table l1x_o");
  sa.run("create table l1x_o(a int NULL, b int NULL)\ninsert into l1x_o values(1, 2)\n"
         "grant all on l1x_o to public");
  joe.run("use sales\ncreate table l1x_o(a varchar(5) NULL, b varchar(5) NULL)\n"
          "insert into l1x_o values('x', 'y')");
  const struct {
    Session *s;
    const char *sql;
    std::vector<std::string> rows;
  } cases[] = {
      {&joe, "select a + b from l1x_o", {"xy"}},
      {&joe, "select o.b + o.a from joe.l1x_o o", {"yx"}},
      {&joe, "select a + b from dbo.l1x_o", {"3"}},
      {&sa, "select a + b from l1x_o", {"3"}},
      {&sa, "select l1x_o.a + l1x_o.b from joe.l1x_o", {"xy"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    Messages().clear();
    std::vector<std::string> rows;
    c.s->run(c.sql, &rows);
    EXPECT_EQ(rows, c.rows) << (Messages().empty() ? "" : Messages().back().text);
  }
  joe.run("drop table l1x_o");
  sa.run("drop table l1x_o");
}

} // namespace
