// The Transact-SQL dialect on the fixture server: functions, outer joins,
// string concatenation, LIKE, character and date comparisons, SELECT INTO,
// column nullability, and values that do not fit their columns.
#include "ctint.h"
#include "dialect/rewrite.h"
#include "fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace ctfix;

namespace {

using Rows = std::vector<std::string>;

struct Case {
  const char *sql;
  Rows rows;   // rows of its row results
  int failure; // low byte of the failure's server message, 0 for none
};

void runCases(Session &s, const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.sql);
    Messages().clear();
    Rows rows;
    std::vector<CS_INT> types = s.run(c.sql, &rows);
    bool failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(failed, c.failure != 0);
    if (c.failure) {
      auto m = std::find_if(Messages().begin(), Messages().end(),
                            [](const Message &x) { return x.server; });
      ASSERT_NE(m, Messages().end());
      EXPECT_EQ(m->number & 0xFF, c.failure) << m->text;
    }
  }
}

TEST(CtlibDialect, FunctionsOperatorsAndComparisons) {
  const Case cases[] = {
      {"select Right('abcdef', 2), Left('abc', 2), right('x', 5)", {"ef|ab|x"}, 0},
      {"select Log(1), round(Log(exp(2)), 6), Log10(100)", {"0|2|2"}, 0},
      // To tens and hundreds with negative places, in the value's own type.
      {"select round(1250, -2), round(-1250, -2), round(1234.5678, -2), round(1234.5678e0, -1)",
       {"1300|-1300|1200.0000|1230"},
       0},
      {"select Convert(int, '12') + 1, Convert( varchar(3), 'abcdef'), CONVERT(int, 7.9)",
       {"13|abc|7"},
       0},
      {"select Datepart(yy, odate), Datepart(mm, odate), Datename(mm, odate), Datename(dw, odate),"
       " Datepart(dw, odate) from orders",
       {"2001|2|February|Saturday|7"},
       0},
      {"select Dateadd( dd, 1, odate), Datediff( dd, '2001-01-01', odate),"
       " Datediff( ms, odate, odate)* 1000 from orders",
       {"Feb  4 2001 12:00:00:000AM|33|0"}, // a date: bound as text in the date format
       0},
      {"select 'a' + 'b', name + ';' + ltrim(str(id, 5)), 1 + 2 from customers where id = 1",
       {"ab|Smith;1|3"},
       0},
      {"select 7 / 2, 7 % 3, 7.0 / 2", {"3|1|3.500000000000"}, 0},
      {"select 1 / 0", {}, 23},
      {"select 5 % (id - id) from customers", {}, 23},
      {"select amount / (ordno - 10) from orders", {}, 23},
      // LIKE is case-sensitive, with ESCAPE and character classes.
      {"select count(*) from customers where name like 'smith'", {"0"}, 0},
      {"select count(*) from customers where name like 'Sm%'", {"1"}, 0},
      {"select count(*) from customers where name like '[JS]%'", {"2"}, 0},
      {"select 'a_b' like 'a\\_b' escape '\\', 'axb' like 'a\\_b' escape '\\', 'ab' like 'a_'",
       {"1|0|1"},
       0},
      // Trailing blanks do not count in character comparisons; CHAR reads back padded.
      {"select count(*) from customers where name = 'Smith   '", {"1"}, 0},
      {"select c_char from alltypes where c_bit = 1", {"abc       "}, 0},
      // Date texts of the server's order or ISO meet datetime columns.
      {"select count(*) from orders where odate = 'Feb  3 2001 12:00:00:000AM'", {"1"}, 0},
      {"select count(*) from orders where odate =  'Feb  3 2001 12:00:00:000AM' ", {"1"}, 0},
      {"select count(*) from orders where odate = '2001-02-03'", {"1"}, 0},
      {"select count(*) from orders where odate < 'Mar  1 2001' and odate > 'Jan 31 2001'",
       {"1"},
       0},
      // The translated ODBC functions all run.
      {"select Pi() > 3, ('a'+'b'), (7-Round(7/2,0)*2), Upper('x'), Substring('abc',1,2),"
       " datalength('abc'), CharIndex('b','abc'), Replicate('ab',2), Space( 2) + '|',"
       " Stuff('abc',2,1,'x'), Soundex('Robert'), Difference('Robert','Rupert'), Ascii('A'),"
       " Char(65), Atn2(1,1) > 0.78, Cot(1) > 0.64, Rand(1) < 1, Db_name(), IsNull(null,1),"
       " User_name(), Getdate() > '2000-01-01', Lower('A'), Ltrim('  a'), Rtrim('a  ') + '|',"
       " Abs(-1), Ceiling(1.2), Floor(1.8), Sign(-3), Power(2,3), Round(2.567,1), Sqrt(4),"
       " Degrees(Pi()) > 179, Radians(180) > 3.14, Exp(0), Acos(1), Asin(0), Atan(0), Sin(0),"
       " Cos(0), Tan(0)",
       {"1|ab|1|X|ab|3|2|abab|  "
        "||axc|R163|4|65|A|1|1|1|sales|1|dbo|1|a|a|a||1|2|1|-1|8|2.600|2|1|1|1|0|0|0|0|1|0"},
       0},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  runCases(s, cases, std::size(cases));
}

TEST(CtlibDialect, OuterJoinsKeepUnmatchedRows) {
  const Case cases[] = {
      {"select c.name, o.ordno from customers c, orders o where c.region *= o.region and c.id *= "
       "o.cust"
       " order by c.name",
       {"Jones|NULL", "Smith|10"},
       0},
      {"select c.name, o.ordno from orders o, customers c where o.region =* c.region and o.cust =* "
       "c.id"
       " order by 1",
       {"Jones|NULL", "Smith|10"},
       0},
      // The other conditions on the optional table join it, so that they
      // do not drop the preserved rows.
      {"select c.name, o.ordno from orders o, customers c where (o.cust =* c.id AND o.amount > 100)"
       " order by 1",
       {"Jones|NULL", "Smith|NULL"},
       0},
      {"select c.name from customers c, orders o where c.id *= o.cust and c.region = 1 and c.name "
       "like 'J%'",
       {"Jones"},
       0},
      {"select count(*) from customers c, orders o where c.id *= o.cust union all"
       " select count(*) from orders o, customers c where o.cust =* c.id",
       {"2", "2"},
       0},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  runCases(s, cases, std::size(cases));
}

TEST(CtlibDialect, SelectIntoNullabilityAndValuesThatDoNotFit) {
  const Case cases[] = {
      {"select ordno, amount, odate into ord2 from orders", {}, 0},
      {"select c.name, c.usertype, c.prec, c.scale from syscolumns c where c.id = "
       "object_id('ord2') order by colid",
       {"ordno|7|NULL|NULL", "amount|10|10|2", "odate|12|NULL|NULL"},
       0},
      {"select ordno, amount, odate from ord2", {"10|99.95|Feb  3 2001 12:00:00:000AM"}, 0},
      {"create table fit(c char(5) NULL, v varchar(5) NULL, b varbinary(2) NULL, n numeric(6,2) "
       "NULL,"
       " m money NULL, t tinyint NULL, d datetime NULL, s varchar(30) NULL)",
       {},
       0},
      {"insert into fit(c, v, b) values('abc  ', 'abcde   ', x'0102000000')", {}, 0},
      {"select c + '|', v + '|', datalength(b) from fit", {"abc  ||abcde||2"}, 0},
      // Over-long values fail under string_rtruncation (cut silently by
      // default).
      {"set string_rtruncation on\ninsert into fit(c) values('abcdef')", {}, 216},
      {"insert into fit(b) values(x'010203')", {}, 216},
      {"set string_rtruncation off", {}, 0},
      {"insert into fit(n) values(12.345)", {}, 241},
      {"insert into fit(n) values(12345.6)", {}, 247},
      {"insert into fit(m) values(1.23456)", {}, 247},
      {"insert into fit(t) values(256)", {}, 247},
      {"insert into fit(d) values('not a date')", {}, 249},
      {"update fit set n = 1234.56, m = 1.2345, t = 255, d = 'Jul  4 1998  1:30PM', s = 'Jul  4 "
       "1998  1:30PM'",
       {},
       0},
      {"select n, m, t, d, s from fit",
       {"1234.56|1.2345|255|Jul  4 1998  1:30:00:000PM|Jul  4 1998  1:30PM"},
       0},
      {"select count(*) from fit where d = '1998-07-04 13:30'", {"1"}, 0},
      {"drop table fit", {}, 0},
      {"drop table ord2", {}, 0},
      // Without NULL or NOT NULL a column takes the database's default.
      {"use tempdb", {}, 0},
      {"create table n1(a int)", {}, 0},
      {"insert into n1 values(null)", {}, 233},
      {"sp_dboption tempdb, \"allow nulls by default\", true", {}, 0},
      {"create table n2(a int)", {}, 0},
      {"insert into n2 values(null)", {}, 0},
      {"select c.name, c.status & 8 from syscolumns c, sysobjects o where o.name in ('n1', 'n2') "
       "and c.id = o.id"
       " order by 1",
       {"a|0", "a|8"},
       0},
      {"sp_dboption tempdb, \"allow nulls by default\", false", {}, 0},
      {"drop table n1", {}, 0},
      {"drop table n2", {}, 0},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  runCases(s, cases, std::size(cases));
}

// What the fitting functions give a date text, read straight from SQLite
// (as the triggers and the kept INSERTs call them): each function's text,
// or "error" when it fails.
std::string fittingCall(CS_CONNECTION *con, const std::string &sql, const char *text) {
  sqlite3_stmt *st = nullptr;
  const bool saved = con->internal;
  con->internal = true;
  std::string out = "error";
  if (sqlite3_prepare_v2(con->db().handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char *t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char *>(t) : "NULL";
    }
  }
  sqlite3_finalize(st);
  con->internal = saved;
  return out;
}

struct DateFitCase {
  const char *type, *text;
  const char *fitted; // tsql_fit's value, or "error"
  const char *fits;   // tsql_fits's answer
};

// A date text in the form the layer stores stays as it is only while each
// field is in its range, the year from 1753 and the milliseconds on the
// tick of a DATETIME; every other text is read the whole way to its stored
// form or refused, and tsql_prefit gives a refused text unchanged.
TEST(CtlibDialect, DateTextsTakeTheirStoredForm) {
  const DateFitCase cases[] = {
      {"datetime", "2001-02-03 04:05:06.007", "2001-02-03 04:05:06.007", "1"},
      {"datetime", "2001-02-03 04:05:06.000", "2001-02-03 04:05:06.000", "1"},
      {"datetime", "2001-02-03 04:05:06.003", "2001-02-03 04:05:06.003", "1"},
      {"datetime", "2001-02-03 04:05:06.997", "2001-02-03 04:05:06.997", "1"},
      {"datetime", "2001-02-03 04:05:06.001", "2001-02-03 04:05:06.000", "0"},
      {"datetime", "2001-02-03 04:05:06.002", "2001-02-03 04:05:06.003", "0"},
      {"datetime", "2001-02-03 04:05:06.005", "2001-02-03 04:05:06.007", "0"},
      {"datetime", "2001-02-03 23:59:59.999", "2001-02-04 00:00:00.000", "0"},
      {"datetime", "1753-01-01 00:00:00.000", "1753-01-01 00:00:00.000", "1"},
      {"datetime", "1752-12-31 23:59:59.997", "error", "0"},
      {"datetime", "0999-02-03 04:05:06.000", "error", "0"},
      {"datetime", "9999-12-31 23:59:59.997", "9999-12-31 23:59:59.997", "1"},
      {"datetime", "9999-12-31 23:59:59.999", "error", "0"},
      {"datetime", "2000-02-29 12:00:00.000", "2000-02-29 12:00:00.000", "1"},
      {"datetime", "1999-02-29 12:00:00.000", "error", "0"},
      {"datetime", "2001-13-03 04:05:06.000", "error", "0"},
      {"datetime", "2001-02-03 24:00:00.000", "error", "0"},
      {"datetime", "2001-02-03 04:60:06.000", "error", "0"},
      {"datetime", "2001-02-03 04:05:60.000", "error", "0"},
      {"datetime", "2001-02-03T04:05:06.007", "2001-02-03 04:05:06.007", "0"},
      {"datetime", " 2001-02-03 04:05:06.007", "2001-02-03 04:05:06.007", "0"},
      {"datetime", "2001-02-03 04:05:06.007 ", "2001-02-03 04:05:06.007", "0"},
      {"datetime", "2001-02-03 04:05:06.1  ", "2001-02-03 04:05:06.100", "0"},
      {"datetime", "2001-2-03 04:05:06.0070", "2001-02-03 04:05:06.007", "0"},
      {"datetime", "2001-02-03 04:05:06.00:", "error", "0"},
      {"datetime", "2001-02-03 04:05:06.00/", "error", "0"},
      {"datetime", "Feb  3 2001  4:05:06:007AM", "2001-02-03 04:05:06.007", "0"},
      {"datetime", "2001-02-03", "2001-02-03 00:00:00.000", "0"},
      {"smalldatetime", "2001-02-03 04:05:00.000", "2001-02-03 04:05:00.000", "1"},
      {"smalldatetime", "2001-02-03 04:05:06.000", "2001-02-03 04:05:00.000", "0"},
      {"smalldatetime", "2001-02-03 04:05:30.000", "2001-02-03 04:06:00.000", "0"},
      {"smalldatetime", "1899-12-31 00:00:00.000", "error", "0"},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  for (const DateFitCase &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    const std::string type = std::string("'") + c.type + "'";
    EXPECT_EQ(fittingCall(s.con(), "select tsql_fit(?1, " + type + ")", c.text), c.fitted);
    EXPECT_EQ(fittingCall(s.con(), "select tsql_fits(?1, " + type + ")", c.text), c.fits);
    EXPECT_EQ(fittingCall(s.con(), "select tsql_prefit(?1, " + type + ")", c.text),
              std::string(c.fitted) == "error" ? c.text : c.fitted);
  }
}

// The fitting functions read each value by its own column's type whatever
// the order of the types they are called with: a trigger's order again and
// again, another order between, a type again at once, and more types than
// they keep.
TEST(CtlibDialect, EachValueFitsByItsOwnTypeInAnyOrderOfCalls) {
  struct Call {
    const char *type, *text, *fitted;
  };
  const std::vector<Call> rowA = {
      {"datetime", "2001-02-03 04:05:06.001", "2001-02-03 04:05:06.000"},
      {"varchar(3)", "ab ", "ab"},
      {"varchar(3)", "abcdef", "abc"},
      {"char(5)", "abcdefg", "abcde"},
      {"char(5)", "ab", "ab"},
      {"char(2)", "abc  ", "ab"},
      {"datetime", "2001-02-03 23:59:59.999", "2001-02-04 00:00:00.000"},
      {"varchar(3)", "", " "},
  };
  const std::vector<Call> rowB = {
      {"char(5)", "abcdefgh", "abcde"},
      {"varchar(3)", "x  ", "x"},
      {"smalldatetime", "2001-02-03 04:05:30.000", "2001-02-03 04:06:00.000"},
      {"char(5)", "xyz", "xyz"},
  };
  std::vector<Call> many;
  std::vector<std::string> types;
  for (int n = 1; n <= 70; n++) types.push_back("varchar(" + std::to_string(n) + ")");
  for (int n = 0; n < 70; n++)
    many.push_back({types[static_cast<size_t>(n)].c_str(),
                    "0123456789012345678901234567890123456789"
                    "012345678901234567890123456789abcdef",
                    nullptr});
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  auto run = [&](const std::vector<Call> &calls) {
    for (const Call &c : calls) {
      SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
      const std::string type = std::string("'") + c.type + "'";
      const std::string text = c.text;
      const std::string fitted =
          c.fitted
              ? c.fitted
              : text.substr(0, static_cast<size_t>(std::atoi(c.type + std::strlen("varchar("))));
      EXPECT_EQ(fittingCall(s.con(), "select tsql_fit(?1, " + type + ")", c.text), fitted);
      EXPECT_EQ(fittingCall(s.con(), "select tsql_fits(?1, " + type + ")", c.text),
                fitted == text ? "1" : "0");
    }
  };
  const std::vector<Call> &wide = many;
  for (const std::vector<Call> *calls :
       {&rowA, &rowA, &rowA, &rowB, &rowA, &rowB, &rowB, &wide, &rowA, &rowA, &rowB, &wide, &rowA})
    run(*calls);
}

} // namespace

// The looks the rewriting passes take before tokenising: a miss would leave
// a statement unrewritten.
TEST(CtlibDialect, WordLooksMatchInAnyCase) {
  struct Look {
    const char *sql, *word;
    bool holds, eq; // holds: anywhere in sql; eq: sql is the word
  } looks[] = {
      {"insert", "insert", true, true},
      {"INSERT", "insert", true, true},
      {"InSeRt", "insert", true, true},
      {"select 1 from t, u where t.a *= u.a", "*=", true, false},
      {"UPDATE t SET a = 1", "update", true, false},
      {"select x from t grouP", "group", true, false},
      {"select x from t grou", "group", false, false},
      {"iinsert", "insert", true, false},
      {"insert", "inserts", false, false},
      {"", "insert", false, false},
      {"0X0102", "0x", true, false},
  };
  for (const Look &l : looks) {
    SCOPED_TRACE(std::string(l.sql) + " / " + l.word);
    EXPECT_EQ(ct::rw::holds(l.sql, l.word), l.holds);
    EXPECT_EQ(ct::rw::eq(l.sql, l.word), l.eq);
  }
}
