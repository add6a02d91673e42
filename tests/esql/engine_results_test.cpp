// Results an Informix SQL user expects of the layer: DATE texts read as
// DBDATE says, integer ranges, SERIAL NOT NULL, duplicate keys, column
// headings, GROUP BY, CHAR values, exact DECIMAL and MONEY values and the
// syntax scripts use.
#include "dialect_test.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Fixture for the engine-result tests. It clears DBDATE and DBCENTURY around every test, so each
// test starts from the default reading of date texts, and it adds helpers that open a database's
// SQLite file directly with the sqlite3 library. Several tests close the database, edit that file,
// and reopen it through esql::database to see what opening does.
class EngineResults : public DialectTest {
protected:
  // The environment variables are cleared after the base SetUp and before any test body runs, so a
  // value inherited by the process cannot change how '02/20/1981' or '01/23/82' is read.
  void SetUp() override {
    DialectTest::SetUp();
    unsetenv("DBDATE");
    unsetenv("DBCENTURY");
  }
  // The variables are cleared before the base TearDown so that a DBDATE such as DMY4- set by one
  // test never reaches the next test run in the same process.
  void TearDown() override {
    unsetenv("DBDATE");
    unsetenv("DBCENTURY");
    DialectTest::TearDown();
  }
  // The SQLite file of database name.
  std::string databaseFile(const std::string &name) {
    // Walks the whole tree under home_ and takes the first file named data.db whose parent
    // directory carries the database name, e.g. .../old/data.db for "old".
    for (const auto &e : std::filesystem::recursive_directory_iterator(home_))
      if (e.path().filename() == "data.db" && e.path().parent_path().filename() == name)
        return e.path().string();
    // An empty string when no directory matches the name.
    return {};
  }
  // The rows of a query of the SQLite file, read past the layer, their
  // values as texts.
  std::vector<std::vector<std::string>> fileRows(const std::string &file, const char *query) {
    // Collects one vector of column texts per result row, e.g. {{"conv esql_conv_conv_i"}, ...}
    // for the trigger query below.
    std::vector<std::vector<std::string>> out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    // EXPECT rather than ASSERT, since this helper returns a value; a failed open or prepare is
    // reported and the test goes on with whatever rows were read.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The null check on st skips stepping when prepare failed and left no statement, so the result
    // is then simply empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      out.emplace_back();
      // The column count is read on each row, so the one helper serves queries of any width.
      for (int k = 0; k < sqlite3_column_count(st); k++)
        out.back().emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, k)));
    }
    // Finalize and close run on every path, also when prepare failed; sqlite3 accepts null handles
    // in both calls.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // The names of the triggers that run on INSERT, in the order made.
  std::vector<std::string> insertTriggers(const std::string &file) {
    // Each entry is the table name and the trigger name joined by one blank, e.g. "conv
    // esql_sernum_conv_k_i". Only triggers whose stored SQL contains " AFTER INSERT ON " are
    // listed; UPDATE triggers are left out.
    std::vector<std::string> names;
    for (const auto &r : fileRows(file, "SELECT tbl_name || ' ' || name FROM sqlite_schema WHERE "
                                        "type = 'trigger' AND sql LIKE '% AFTER INSERT ON %' "
                                        "ORDER BY rowid"))
      names.push_back(r[0]);
    return names;
  }
  // The sqlcode of a query's first failure (0: none).
  int failure(const std::string &sql) {
    // got starts at 0, which is what the helper returns when rows reports no failure.
    int got = 0;
    rows(sql, &got);
    return got;
  }
  // A table of every column kind a conversion on INSERT serves, a SERIAL
  // among them.
  void conversionTable() {
    // The column order matters: insertConversions writes positional VALUES lists in exactly this
    // order, with the SERIAL k second.
    run("create table conv (a smallint, k serial, i integer, f smallfloat, m money(8,2), "
        "fd decimal(4), dt date, ts datetime year to second, c char(4), v varchar(6))");
  }
  // INSERTs into conv whose values take their columns' forms, and whose
  // values fail: of two failing values the one told, and the SERIAL number
  // the failing INSERT tells.
  void insertConversions() {
    // Each case gives the values of one INSERT, the sqlcode it must end with, and the SERIAL
    // number it must leave in sqlerrd[1]. Passing rows show the conversions: '7' becomes SMALLINT
    // 7, 2.9 is cut to INTEGER 2, 1.005 rounds to MONEY 1.01, 'abcdef' is cut to CHAR(4) abcd, and
    // '3/5/24' reads as 03/05/2024. Failing rows expect the SERIAL 11 only where the SMALLINT a is
    // out of range (-1214); every other failure leaves sqlerrd[1] at 0.
    const struct {
      const char *values;
      int code;
      int serial;
    } cases[] = {
        {"1, 0, 2, 1.5, 3.25, 12, '03/05/2024', '2024-03-05 06:07:08', 'ab', 'xy'", 0, 1},
        {"'7', 0, 2.9, '2.5', 1.005, 12345.6, '3/5/24', '2024-03-05 06:07:08', 'abcdef', "
         "'abcdefgh'",
         0, 2},
        {"null, 0, null, null, null, null, null, null, null, null", 0, 3},
        {"-32767, 10, -2147483647, -1e30, -999999.99, -9999, '12/31/9999', "
         "'9999-12-31 23:59:59', '', ''",
         0, 10},
        {"99999, 0, 1, 1, 1, 1, null, null, null, null", -1214, 11},
        {"1, 0, 'x', 1, 1, 1, null, null, null, null", -1213, 0},
        {"1, 0, 1, 1, 1e10, 1, null, null, null, null", -1215, 0},
        {"1, 0, 1, 1e300, 1, 1, null, null, null, null", -1200, 0},
        {"1, 0, 1, 1, 1, 1, '02/30/2024', null, null, null", -1206, 0},
        {"1, 0, 1, 1, 1, 1, null, 'bad', null, null", -1262, 0},
        // Two failing values: the later column's is told (a DATE text's
        // before any), even after a value that takes its form.
        {"99999, 0, 'x', 1, 1, 1, null, null, null, null", -1213, 0},
        {"99999, 0, 1, 1, 1e10, 1, '02/30/2024', 'bad', null, null", -1206, 0},
        {"1, 0, 'x', 1e300, 1, 1, null, null, null, null", -1200, 0},
        {"99999, 0, 1, 1, 1, 1, null, null, 'abcdef', null", -1214, 11},
        {"1, 0, 1, 1, 1, 1, null, 'bad', 'abcdef', 'abcdefgh'", -1262, 0},
        {"99999, 0, 1, 1, 1, 1, '02/30/2024', null, 'abcdef', null", -1206, 0},
    };
    // The values are spliced into the INSERT text, so quoting and NULL spelling are exactly as
    // written in the case.
    for (const auto &c : cases) {
      std::string sql = std::string("insert into conv values (") + c.values + ")";
      // sqlerrd[1] is zeroed first, so a failing INSERT that assigns no SERIAL reads 0 here rather
      // than the number of the row inserted before it.
      sqlca.sqlerrd[1] = 0;
      esql::execute_immediate(sql);
      // sqlerrm is streamed on failure so that a wrong code shows the layer's message next to the
      // statement.
      EXPECT_EQ(sqlca.sqlcode, c.code) << sql << ": " << sqlca.sqlerrm;
      EXPECT_EQ(sqlca.sqlerrd[1], c.serial) << sql;
    }
    // Only the four passing INSERTs left rows. Ordered by k they come out as 1, 2, 3 and the
    // explicit 10; the failing INSERTs that took 11 stored nothing.
    EXPECT_EQ(
        rows("select * from conv order by k"),
        (std::vector<std::string>{
            "1|1|2|1.5|3.25|12|03/05/2024|2024-03-05 06:07:08|ab|xy",
            "7|2|2|2.5|1.01|12345.6|03/05/2024|2024-03-05 06:07:08|abcd|abcdef",
            "NULL|3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
            "-32767|10|-2147483647|-1.0e+30|-999999.99|-9999|12/31/9999|9999-12-31 23:59:59||"}));
  }
  // Fills hr.emp with four rows whose empno the SERIAL assigns in insertion order: ALLEN 1, WARD
  // 2, SMITH 3, KING 4. The salaries add up to 8650. Later tests rely on these numbers, e.g. empno
  // = 1 meaning ALLEN.
  void emp() {
    use("hr");
    run("create table emp (empno serial not null, ename char(10), job char(9), "
        "sal money(16,2), hiredate date, deptno smallint)");
    run("insert into emp (ename, job, sal, hiredate, deptno) values "
        "('ALLEN', 'SALESMAN', 1600, mdy(2,20,1981), 30)");
    run("insert into emp (ename, job, sal, hiredate, deptno) values "
        "('WARD', 'SALESMAN', 1250, mdy(2,22,1981), 30)");
    run("insert into emp (ename, job, sal, hiredate, deptno) values "
        "('SMITH', 'CLERK', 800, mdy(12,17,1980), 20)");
    run("insert into emp (ename, job, sal, hiredate, deptno) values "
        "('KING', 'PRESIDENT', 5000, mdy(11,17,1981), 10)");
  }
};

// With DBDATE unset, a quoted date text is read month first, with '/', '-', '.' or no separator at
// all, and then compared as a DATE. Worked example: the 1981 range holds ALLEN, WARD and KING (3),
// because SMITH was hired in 1980.
TEST_F(EngineResults, DateComparedWithQuotedTexts) {
  emp();
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"select count(*) from emp where hiredate = '02/20/1981'", "1"},
      {"select count(*) from emp where '02/20/1981' = hiredate", "1"},
      {"select count(*) from emp where hiredate between '01/01/1981' and '12/31/1981'", "3"},
      {"select count(*) from emp where hiredate > '06/01/1981'", "1"},
      {"select count(*) from emp where hiredate in ('02/20/1981', '02-22-1981')", "2"},
      {"select count(*) from emp where hiredate = \"2.20.1981\"", "1"},
      {"select count(*) from emp where hiredate = '02201981'", "1"},
      {"select count(*) from emp where hiredate < date('01/01/1981')", "1"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // Each text is well formed yet refused. February 30 expects -1206, month 13 expects -1205, a
  // word expects -1218, and the two-field '1/2' also expects -1218.
  const struct {
    const char *sql;
    int code;
  } bad[] = {
      {"select count(*) from emp where hiredate = '02/30/1981'", -1206},
      {"select count(*) from emp where hiredate = '13/01/1981'", -1205},
      {"select count(*) from emp where hiredate = 'tomorrow'", -1218},
      {"select count(*) from emp where hiredate = '1/2'", -1218},
  };
  // rows writes the first failing sqlcode into got; the expected code must appear as a query
  // error, not as zero rows.
  for (const auto &c : bad) {
    int got = 0;
    rows(c.sql, &got);
    EXPECT_EQ(got, c.code) << c.sql;
  }
  // DMY4- reads day first with '-' separators, so '20-02-1981' is ALLEN's date. Y4MD- then reads
  // year first. TearDown clears both settings.
  setenv("DBDATE", "DMY4-", 1);
  EXPECT_EQ(one("select count(*) from emp where hiredate = '20-02-1981'"), "1");
  setenv("DBDATE", "Y4MD-", 1);
  EXPECT_EQ(one("select count(*) from emp where hiredate = '1981-02-20'"), "1");
}

// A date text on either side of a minus with a DATE gives a day count. Worked example: ALLEN's
// 02/20/1981 minus '01/01/1981' is 31 + 19 = 50. KING's 11/17/1981 to '12/31/1981' is 13 + 31 =
// 44. In the count, ALLEN 50, WARD 52 and KING 320 exceed 40, while SMITH's 1980 date gives a
// negative count.
TEST_F(EngineResults, DateTextInArithmetic) {
  emp();
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"select hiredate - '01/01/1981' from emp where ename = 'ALLEN'", "50"},
      {"select '12/31/1981' - hiredate from emp where ename = 'KING'", "44"},
      {"select hiredate - \"1981-02-01\" from emp where ename = 'WARD'", "21"},
      {"select count(*) from emp where hiredate - '01/01/1981' > 40", "3"},
      {"select today - '01/01/1981' > 10000 from emp where ename = 'KING'", "1"},
      {"select mdy(1, 31, 1981) - '01.01.1981' from emp where ename = 'KING'", "30"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // Under DMY4/ the text '01/02/1981' is 1 February, so ALLEN gives 20 - 1 = 19.
  setenv("DBDATE", "DMY4/", 1);
  EXPECT_EQ(one("select hiredate - '01/02/1981' from emp where ename = 'ALLEN'"), "19");
  // DBDATE is cleared again in the middle of the test, so that below '13/01/1981' is read month
  // first and fails on month 13 (-1205).
  unsetenv("DBDATE");
  const struct {
    const char *sql;
    int code;
  } bad[] = {
      {"select hiredate - '02/30/1981' from emp", -1206},
      {"select hiredate - 'soon' from emp", -1218},
      {"select today - '13/01/1981' from emp", -1205},
  };
  // Arithmetic with a refused date text must fail with the same codes as comparisons do.
  for (const auto &c : bad) {
    int got = 0;
    rows(c.sql, &got);
    EXPECT_EQ(got, c.code) << c.sql;
  }
}

// DBCENTURY P makes '01/23/82' read as 1982, as TwoDigitYearsTakeTheirCenturyFromDbcentury shows.
TEST_F(EngineResults, DateInputIsStoredAsADayNumber) {
  emp();
  setenv("DBCENTURY", "P", 1);
  const struct {
    const char *value;
    // Each value is fetched as hiredate + 1, so it must have been stored as a date that arithmetic
    // works on. Worked example: '12311999' plus one day gives 01/01/2000, and the bare integer
    // 36525 plus one gives 01/02/2000.
    const char *stored; // the day after, as fetched
  } cases[] = {
      {"'04-02-1981'", "04/03/1981"}, {"'01/23/82'", "01/24/1982"}, {"'2001-02-28'", "03/01/2001"},
      {"'4.2.1981'", "04/03/1981"},   {"'12311999'", "01/01/2000"}, {"36525", "01/02/2000"},
  };
  // Explicit empno values from 100 on stay clear of the serial numbers 1 to 4 that emp() assigned.
  int k = 100;
  for (const auto &c : cases) {
    std::string ins = "insert into emp (empno, ename, hiredate) values (" + std::to_string(k) +
                      ", 'X', " + c.value + ")";
    run(ins.c_str());
    EXPECT_EQ(one("select hiredate + 1 from emp where empno = " + std::to_string(k)), c.stored)
        << c.value;
    k++;
  }
  // An UPDATE with a quoted text goes through the same reading as the INSERT.
  run("update emp set hiredate = '03/01/1981' where empno = 100");
  EXPECT_EQ(one("select hiredate from emp where empno = 100"), "03/01/1981");
  // Each refused value is tried both as an INSERT and as an UPDATE of row 100, and both must give
  // the same code. Year 0000 expects -1204, month 00 expects -1205.
  const struct {
    const char *value;
    int code;
  } bad[] = {
      {"'02/29/2001'", -1206}, {"'00/10/2001'", -1205}, {"'ab/cd/efgh'", -1218},
      {"'2001-02-30'", -1206}, {"'1/1/0000'", -1204},
  };
  for (const auto &c : bad) {
    std::string ins =
        std::string("insert into emp (ename, hiredate) values ('Y', ") + c.value + ")";
    EXPECT_EQ(code(ins), c.code) << c.value;
    std::string upd = std::string("update emp set hiredate = ") + c.value + " where empno = 100";
    EXPECT_EQ(code(upd), c.code) << c.value;
  }
  // The failed INSERTs added no row named 'Y'.
  EXPECT_EQ(one("select count(*) from emp where ename = 'Y'"), "0");
  // Compared with integers, the stored dates act as day numbers. All ten rows, the four from emp()
  // and the six inserted above, fall between 1 and 2958464, so none of them holds a text.
  EXPECT_EQ(one("select count(*) from emp where hiredate between 1 and 2958464"), "10");
  // A host variable's text is read as DBDATE says too.
  esql::prepare("ins", "insert into emp (empno, ename, hiredate) values (200, 'H', ?)");
  char text[] = "02201981";
  // The length 9 covers the eight digits and the terminating NUL.
  sqlvar_struct v = {CCHARTYPE, 9, text, nullptr, nullptr};
  // One sqlvar, in the layout {count, vars} used throughout this file.
  sqlda in{1, &v};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(one("select hiredate from emp where empno = 200"), "02/20/1981");
  esql::free("ins");
}

// Each case sets or clears DBCENTURY before a two-digit-year INSERT and reads back year(d). Unset,
// 82 is expected as 2082. P gives 1982 for 82, F gives 2105 for 05, and C gives 1982 for 82 but
// 2030 for 30.
TEST_F(EngineResults, TwoDigitYearsTakeTheirCenturyFromDbcentury) {
  use("hr");
  run("create table d (k integer, d date)");
  const struct {
    const char *century;
    const char *text;
    const char *year;
  } cases[] = {
      {nullptr, "01/23/82", "2082"}, {"R", "01/23/05", "2005"}, {"P", "01/23/82", "1982"},
      {"F", "01/23/05", "2105"},     {"C", "01/23/82", "1982"}, {"C", "01/23/30", "2030"},
  };
  // ++k gives each case its own row, so year(d) reads only the row just inserted.
  int k = 0;
  for (const auto &c : cases) {
    if (c.century)
      setenv("DBCENTURY", c.century, 1);
    else
      unsetenv("DBCENTURY");
    std::string ins =
        "insert into d values (" + std::to_string(++k) + ", '" + std::string(c.text) + "')";
    run(ins.c_str());
    EXPECT_EQ(one("select year(d) from d where k = " + std::to_string(k)), c.year)
        << (c.century ? c.century : "-") << " " << c.text;
  }
}

// The four rows emp() inserted without empno got 1 to 4, so all of them fall between 1 and 4.
TEST_F(EngineResults, IntegerRangesAndSerialNotNull) {
  emp();
  EXPECT_EQ(one("select count(*) from emp where empno between 1 and 4"), "4");
  run("create table r (k serial not null, s smallint, i integer)");
  // In a fresh table the first SERIAL is 1, and sqlerrd[1] reports it straight after the INSERT.
  run("insert into r (s, i) values (1, 1)");
  EXPECT_EQ(sqlca.sqlerrd[1], 1);
  run("insert into r (i) values (2)");
  EXPECT_EQ(one("select max(k) from r"), "2");
  // The accepted ranges are symmetric: SMALLINT takes ±32767 and INTEGER ±2147483647. -32768 and
  // -2147483648 are refused even though they fit in 16 and 32 bits. An explicit NULL into the
  // SERIAL NOT NULL column expects -391.
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"insert into r (s, i) values (32767, 2147483647)", 0},
      {"insert into r (s, i) values (-32767, -2147483647)", 0},
      {"insert into r (s, i) values (-32768, 0)", -1214},
      {"insert into r (s, i) values (32768, 0)", -1214},
      {"insert into r (s, i) values (0, -2147483648)", -1215},
      {"insert into r (s, i) values (0, 2147483648)", -1215},
      {"update r set s = -32768 where k = 1", -1214},
      {"update r set i = -2147483648 where k = 1", -1215},
      {"insert into r (k, s) values (null, 1)", -391},
  };
  // code() runs each statement once with execute_immediate and returns sqlcode.
  for (const auto &c : cases) EXPECT_EQ(code(c.sql), c.code) << c.sql;
}

// A column holds values of its type: a fraction written into an integer
// column is cut off toward zero, a text is read as a number or refused,
// and a value beyond the type's range is refused, whatever writes it.
TEST_F(EngineResults, ColumnsHoldValuesOfTheirType) {
  // src supplies a DECIMAL, a FLOAT and a CHAR as sources for INSERT ... SELECT. sr is a SERIAL
  // table for explicit and automatic numbers. pin writes a FLOAT parameter into INTEGER i, so
  // stored procedures are checked too.
  use("hr");
  run("create table ti (k integer, i integer, s smallint, f float, sf smallfloat)");
  run("create table src (k integer, d decimal(10,2), f float, t char(10))");
  run("insert into src values (1, 12.75, -3.9, '41.6')");
  run("create table sr (n serial, v integer)");
  run("create procedure pin(x float) insert into ti (k, i) values (30, x); end procedure");
  // Fractions are cut toward zero: -7.9 becomes -7, 2147483647.9 becomes 2147483647, and 32767.5
  // becomes 32767. Texts may carry blanks and exponents: ' 4.2 ' becomes 4 and '-1e2' becomes
  // -100. The SERIAL takes 5.7 as 5, and the next automatic number follows it as 6.
  const struct {
    const char *sql;
    int code;
    const char *query; // the values it left, when it worked
    const char *value;
  } cases[] = {
      {"insert into ti (k, i, s) values (1, 1.5, 2.7)", 0, "select i, s from ti where k = 1",
       "1|2"},
      {"insert into ti (k, i, s) values (2, '3.5', ' 4.2 ')", 0, "select i, s from ti where k = 2",
       "3|4"},
      {"insert into ti (k, i, s) values (3, -7.9, '-1e2')", 0, "select i, s from ti where k = 3",
       "-7|-100"},
      {"insert into ti (k, i) values (4, 2147483647.9)", 0, "select i from ti where k = 4",
       "2147483647"},
      {"insert into ti (k, s) values (5, 32767.5)", 0, "select s from ti where k = 5", "32767"},
      {"insert into ti (k, f, sf) values (6, '1.5', 2.5)", 0, "select f, sf from ti where k = 6",
       "1.5|2.5"},
      {"insert into ti (k, i, s, f) select 7, d, t, d from src", 0,
       "select i, s, f from ti where k = 7", "12|41|12.75"},
      {"insert into ti (k, i) select 8, f from src", 0, "select i from ti where k = 8", "-3"},
      {"update ti set i = 9.99, s = '-2.5' where k = 1", 0, "select i, s from ti where k = 1",
       "9|-2"},
      {"update ti set i = i / 2 where k = 2", 0, "select i from ti where k = 2", "1"},
      {"execute procedure pin(4.5)", 0, "select i from ti where k = 30", "4"},
      {"insert into sr values (5.7, 1)", 0, "select n from sr where v = 1", "5"},
      {"insert into sr (v) values (2)", 0, "select n from sr where v = 2", "6"},
      {"insert into ti (k, f) values (10, 'zz')", -1213, nullptr, nullptr},
      {"insert into ti (k, i) values (10, 'zz')", -1213, nullptr, nullptr},
      {"insert into ti (k, s) values (10, '12x')", -1213, nullptr, nullptr},
      {"insert into ti (k, sf) values (10, 'abc')", -1213, nullptr, nullptr},
      {"insert into ti (k, sf) values (10, 1e300)", -1200, nullptr, nullptr},
      {"insert into ti (k, sf) values (10, '-1e39')", -1200, nullptr, nullptr},
      {"insert into ti (k, f) values (10, 1e999)", -1200, nullptr, nullptr},
      {"insert into ti (k, i) values (10, 2147483648.5)", -1215, nullptr, nullptr},
      {"insert into ti (k, i) values (10, 1e300)", -1215, nullptr, nullptr},
      {"insert into ti (k, s) values (10, '40000')", -1214, nullptr, nullptr},
      {"insert into ti (k, s) values (10, -32768.2)", -1214, nullptr, nullptr},
      {"update ti set s = 'x' where k = 1", -1213, nullptr, nullptr},
      {"update ti set sf = 1e300 where k = 1", -1200, nullptr, nullptr},
      {"insert into sr values ('x', 3)", -1213, nullptr, nullptr},
  };
  // Every statement is checked for its code; the stored values are checked only for cases that
  // give a query.
  for (const auto &c : cases) {
    EXPECT_EQ(code(c.sql), c.code) << c.sql << ": " << sqlca.sqlerrm;
    if (c.query) {
      EXPECT_EQ(one(c.query), c.value) << c.sql;
    }
  }
  // What failed changed nothing.
  EXPECT_EQ(one("select count(*) from ti where k = 10"), "0");
  EXPECT_EQ(one("select i, s from ti where k = 1"), "9|-2");
  EXPECT_EQ(one("select count(*) from sr"), "2");
  // Host variables: a text bound to an integer column is converted.
  esql::prepare("ins", "insert into ti (k, i) values (20, ?)");
  // The buffer is 8 bytes and reused: "1.5" is cut to 1, then "one" is refused with -1213. The
  // sqlvar points at this buffer, so the second execute sees the new text without a new bind.
  char text[8] = "1.5";
  sqlvar_struct v = {CSTRINGTYPE, 8, text, nullptr, nullptr};
  sqlda in{1, &v};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(one("select count(*) from ti where k = 20 and i = 1"), "1");
  std::snprintf(text, sizeof text, "%s", "one");
  esql::execute("ins", &in);
  EXPECT_EQ(sqlca.sqlcode, -1213);
  esql::free("ins");
  // Conversions in expressions.
  const struct {
    const char *sql;
    const char *value;
  } values[] = {
      {"select cast('12' as integer) from ti where k = 1", "12"},
      {"select cast(7.9 as integer) + 1 from ti where k = 1", "8"},
      {"select cast(-7.9 as smallint) from ti where k = 1", "-7"},
      {"select cast(d as integer) from src", "12"},
      {"select count(*) from ti where k = 1 and cast('2.5' as float) = 2.5", "1"},
      {"select count(*) from ti where k = 1 and '12' = 12", "1"},
      {"select count(*) from ti where k = 1 and 12 = ' 12 '", "1"},
      {"select count(*) from ti where k = 1 and '1.5' > 1", "1"},
      {"select count(*) from ti where i = '9'", "1"},
      {"select count(*) from ti where '9' = ti.i", "1"},
      {"select mod(7, 3) from ti where k = 1", "1"},
      {"select mod(-7, 3) from ti where k = 1", "-1"},
      {"select mod(7.9, 2) from ti where k = 1", "1"},
      {"select mod(d, 5) from src", "2"},
  };
  for (const auto &c : values) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // Failing conversions inside expressions give the same codes as the column stores, and a zero
  // divisor in mod expects -1202.
  const struct {
    const char *sql;
    int code;
  } bad[] = {
      {"select cast('12x' as integer) from ti", -1213},
      {"select cast(40000 as smallint) from ti", -1214},
      {"select cast(3000000000 as integer) from ti", -1215},
      {"select cast('1e999' as float) from ti", -1200},
      {"select count(*) from ti where 'abc' = 12", -1213},
      {"select count(*) from ti where i = 'abc'", -1213},
      {"select mod(5, 0) from ti", -1202},
      {"select mod(k, 0) from ti", -1202},
      {"select mod('x', 2) from ti", -1213},
  };
  for (const auto &c : bad) EXPECT_EQ(failure(c.sql), c.code) << c.sql;
}

// Every error the layer gives carries the engine's number and a text of
// its own: none of SQLite's words reach the client.
TEST_F(EngineResults, ErrorsCarryNoSqliteWording) {
  // The table carries a NOT NULL column, a UNIQUE, a CHECK and typed columns, so that each kind of
  // constraint and conversion failure below can be provoked. v is there so a view with too many
  // names fails (-382).
  use("hr");
  run("create table t (a integer not null, b char(4), c smallint, f smallfloat, "
      "d date, m money(8,2), unique (b), check (c > 0))");
  run("create table p (k integer primary key)");
  run("insert into t values (1, 'x', 1, 1, '01/01/2000', 1)");
  run("create view v (a) as select a from t");
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"selec a from t", -201},
      {"select a from t where", -201},
      {"select 'abc from t", -201},
      {"select mdy(1) from t", -201},
      {"select a from nosuch", -206},
      {"select nosuch from t", -217},
      {"insert into t values (1, 'y')", -236},
      {"insert into t (a, b) values (1)", -236},
      {"insert into t values (2, 'x', 1, 1, null, 1)", -268},
      {"create view w (a, b) as select a from t", -382},
      {"insert into t (a) values (null)", -391},
      {"insert into t (a, c) values (2, -1)", -530},
      {"update t set c = 0", -530},
      {"insert into p values ('abc')", -1213},
      {"insert into t (a) values ('abc')", -1213},
      {"insert into t (a, f) values (2, 1e300)", -1200},
      {"insert into t (a, c) values (2, 99999)", -1214},
      {"insert into t (a) values (99999999999)", -1215},
      {"insert into t (a, m) values (2, 12345678.9)", -1215},
      {"select a / 0 from t", -1202},
      {"select mdy(2, 30, 2000) from t", -1206},
      {"insert into t (a, d) values (2, 'soon')", -1218},
      {"select nosuch(a) from t", -674},
      {"select a from t order by b", -309},
  };
  // Fragments of SQLite's own messages. Both "sqlite" and "SQLite" are listed because
  // std::string::find is case-sensitive.
  const char *const sqliteWords[] = {
      "constraint failed",
      "syntax error",
      "datatype mismatch",
      "no such",
      "near \"",
      "SQL logic",
      "values were supplied",
      "but got",
      "ORDER BY term",
      "wrong number",
      "unrecognized token",
      "incomplete input",
      "sqlite",
      "SQLite",
      "mismatch",
  };
  // Prepare runs first so that syntax and name errors are caught there. A statement that prepares
  // and describes columns is run as a query to reach errors raised while fetching. Any other
  // statement is executed directly. The statement is freed whichever way it went.
  for (const auto &c : cases) {
    esql::prepare("e", c.sql);
    int got = sqlca.sqlcode;
    sqlda *da = nullptr;
    if (got == 0) esql::describe("e", &da);
    if (got == 0 && da && da->sqld > 0)
      rows(c.sql, &got);
    else if (got == 0)
      got = code(c.sql);
    esql::free("e");
    EXPECT_EQ(got, c.code) << c.sql << ": " << sqlca.sqlerrm;
    // sqlerrm is copied after the last call that ran, so it holds the text that belongs to got.
    std::string text = sqlca.sqlerrm;
    for (const char *w : sqliteWords)
      EXPECT_EQ(text.find(w), std::string::npos) << c.sql << ": " << text;
    // The number has its message.
    char buf[256];
    // rgetmsg must find a message for each expected number; the code is narrowed to int16_t for
    // that call.
    EXPECT_EQ(rgetmsg(static_cast<int16_t>(got), buf, sizeof buf), 0) << c.sql;
  }
}

// To_Char writes and To_Date reads by the engine's format directives; an
// INTERVAL times or divided by a number stays an INTERVAL.
TEST_F(EngineResults, DatesFormatAndIntervalsScaleAsTheEngineDoes) {
  // iv gives a DAY TO HOUR and a YEAR TO MONTH column, so interval scaling is also checked on
  // stored values.
  emp();
  run("create table iv (k integer, i interval day to hour, m interval year to month)");
  run("insert into iv values (1, '2 10', '1-06')");
  const char *const dt = "datetime(1999-12-31 23:59:58.12345) year to fraction(5)";
  const struct {
    std::string sql;
    // 'YYYY %d' shows that only %-directives are replaced; other text is copied. Interval
    // examples: 18 months * 2 = 3-00, 18 months / 4 = 4.5 cut to 0-04, 36 hours * 1.5 = 2
    // 06:00:00, and 600 minutes / 3 = 3:20. For the stored values, i 2 10 * 2 = 4 20 and m 1-06 /
    // 2 * 3 = 2-03.
    const char *value;
  } cases[] = {
      {"to_char(hiredate, '%Y-%m-%d')", "1981-02-20"},
      {"to_char(hiredate, '%A %B %d %Y')", "Friday February 20 1981"},
      {"to_char(hiredate, '%a %b %e, %y')", "Fri Feb 20, 81"},
      {"to_char(hiredate, '%j|%w|%D|%C|%h')", "051|5|02/20/81|19|Feb"},
      {"to_char(hiredate, 'YYYY %d')", "YYYY 20"},
      {std::string("to_char(") + dt + ", '%H:%M:%S.%F3 %p %I')", "23:59:58.123 PM 11"},
      {std::string("to_char(") + dt + ", '%T %R %F %%')", "23:59:58 23:59 12 %"},
      {"to_char(datetime(08:05:00) hour to second, '%r')", "08:05:00 AM"},
      {"to_date('20/02/1981', '%d/%m/%Y')", "1981-02-20 00:00:00.00000"},
      {"to_date('1981-02-20 10:30:15', '%Y-%m-%d %H:%M:%S')", "1981-02-20 10:30:15.00000"},
      {"to_date('FEB 20 1981', '%b %d %Y')", "1981-02-20 00:00:00.00000"},
      {"to_date('Friday, February 20 1981', '%A, %B %d %Y')", "1981-02-20 00:00:00.00000"},
      {"to_date('07:45 PM 03/04/2001', '%I:%M %p %m/%d/%Y')", "2001-03-04 19:45:00.00000"},
      {"to_date('2001-03-04 05:06:07.25', '%Y-%m-%d %H:%M:%S.%F2')", "2001-03-04 05:06:07.25000"},
      {"to_date('2001-03-04 05:06:07')", "2001-03-04 05:06:07.00000"},
      {"to_char(to_date('04.03.2001', '%d.%m.%Y'), '%B')", "March"},
      {"interval(1-6) year to month * 2", "3-00"},
      {"interval(1-6) year to month / 4", "0-04"},
      {"2 * interval(3) day to day", "6"},
      {"interval(1 12:00:00) day to second * 1.5", "2 06:00:00"},
      {"interval(10:00) hour to minute / 3", "3:20"},
      {"interval(1-6) year to month * -1", "-1-06"},
      {"datetime(2000-01) year to month + interval(1-6) year to month * 2", "2003-01"},
      {"i * 2", "4 20"},
      {"m / 2 * 3", "2-03"},
      {"i * k + interval(1 00) day to hour", "3 10"},
  };
  // The join with iv's single row and empno = 1 leaves one row, ALLEN's with k = 1, so each
  // expression is checked against exactly one value.
  for (const auto &c : cases)
    EXPECT_EQ(one("select " + c.sql + " from emp, iv where empno = 1"), c.value) << c.sql;
  // date() narrows the DATETIME from to_date back to a DATE that can be compared with hiredate.
  EXPECT_EQ(one("select count(*) from emp where hiredate = "
                "date(to_date('20.02.1981', '%d.%m.%Y'))"),
            "1");
  // A DATETIME assigned to a DATE column keeps only the date.
  run("update emp set hiredate = to_date('1981-02-21', '%Y-%m-%d') where ename = 'WARD'");
  EXPECT_EQ(one("select hiredate from emp where ename = 'WARD'"), "02/21/1981");
  // Both intervals are scaled in place: i 2 10 / 2 = 1 05 and m 1-06 * 3 = 4-06.
  run("update iv set i = i / 2, m = m * 3");
  EXPECT_EQ(one("select i, m from iv"), "1 05|4-06");
  // The results are described as the engine types them.
  esql::prepare("d", "select interval(1-6) year to month * 2, to_date('1', '%d'), "
                     "to_char(hiredate, '%A') from emp");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("d", &da);
  ASSERT_NE(da, nullptr);
  ASSERT_EQ(da->sqld, 3);
  EXPECT_EQ(da->sqlvar[0].sqltype, SQLINTERVAL);
  EXPECT_EQ(da->sqlvar[1].sqltype, SQLDTIME);
  // The qualifier is compared encoded, with length 19 from YEAR to FRACTION(5), the form to_date
  // returns.
  EXPECT_EQ(da->sqlvar[1].sqllen, TU_DTENCODE(19, TU_YEAR, TU_F5));
  EXPECT_EQ(da->sqlvar[2].sqllen, 9);
  esql::free("d");
  // A text that does not fit its format, such as '1981/02/20' against '%Y-%m-%d' or 13 with %I,
  // expects -1277. A valid shape with an impossible day expects -1206.
  const struct {
    const char *sql;
    int code;
  } bad[] = {
      {"select interval(1) day to day / 0 from emp", -1202},
      {"select interval(1) day to day * 'x' from emp", -1213},
      {"select to_date('2001-02-30', '%Y-%m-%d') from emp", -1206},
      {"select to_date('abc', '%Y') from emp", -1277},
      {"select to_date('1981/02/20', '%Y-%m-%d') from emp", -1277},
      {"select to_date('13:00 PM', '%I:%M %p') from emp", -1277},
  };
  for (const auto &c : bad) EXPECT_EQ(failure(c.sql), c.code) << c.sql;
}

// A DELETE or UPDATE whose sub-query reads the table it changes is
// refused (-360) and changes nothing; sub-queries of other tables run.
TEST_F(EngineResults, SubqueriesOfTheChangedTableAreRefused) {
  // The emp made here under hr2 is never filled, because emp() calls use("hr") before making its
  // own. The last case's sub-query on hr2:emp therefore matches nothing and removes no row.
  use("hr2");
  run("create table emp (empno integer)");
  emp();
  run("create table dept (deptno smallint, dname char(10))");
  run("insert into dept values (10, 'ACCOUNTING')");
  run("insert into dept values (20, 'RESEARCH')");
  // The first six cases read emp somewhere in the sub-query, nested or through OUTER and a
  // different letter case ("EMP x"), and expect -360. The last four read only dept or another
  // database's emp and run.
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"delete from emp where sal < (select avg(sal) from emp)", -360},
      {"delete from emp where empno in (select e.empno from emp e where e.deptno = 30)", -360},
      {"delete from emp where exists (select 1 from dept, EMP x where x.deptno = dept.deptno)",
       -360},
      {"update emp set sal = (select max(sal) from emp) where empno = 1", -360},
      {"update emp set sal = sal + 1 where deptno in (select deptno from dept where deptno in "
       "(select deptno from emp))",
       -360},
      {"update emp set sal = 1 where empno = (select min(empno) from dept d, outer emp e "
       "where d.deptno = e.deptno)",
       -360},
      {"delete from emp where deptno in (select deptno from dept where dname = 'ACCOUNTING')", 0},
      {"update emp set sal = (select count(*) from dept) * 1000 where empno = 3", 0},
      {"update emp set job = 'X' where ename = 'WARD'", 0},
      {"delete from emp where empno in (select empno from hr2:emp)", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(code(c.sql), c.code) << c.sql << ": " << sqlca.sqlerrm;
    // For every refused case the message text is the table name in lower case, also where the
    // statement spelled it EMP.
    if (c.code == -360) {
      EXPECT_STREQ(sqlca.sqlerrm, "emp") << c.sql;
    }
  }
  // The remaining rows show what did run. KING, in department 10 'ACCOUNTING', was deleted. SMITH
  // got 2 dept rows * 1000 = 2000.00, and WARD's job became X. The refused statements changed
  // nothing, e.g. ALLEN keeps 1600.00.
  EXPECT_EQ(rows("select empno, ename, sal, job from emp order by empno"),
            (std::vector<std::string>{"1|ALLEN|1600.00|SALESMAN", "2|WARD|1250.00|X",
                                      "3|SMITH|2000.00|CLERK"}));
}

// The engine's version is the row of TABID 99 in systables, between the
// catalog's own tables and the user's; a catalog made by an earlier
// release has it moved there when the database opens.
TEST_F(EngineResults, TheVersionRowIsTabid99) {
  // The cases describe eight catalog tables below 99, ' VERSION' at 99, and the first user table t
  // at 100.
  use("old");
  run("create table t (k integer)");
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"select tabname from systables where tabid = 99", " VERSION"},
      {"select tabid from systables where tabname = ' VERSION'", "99"},
      {"select count(*) from systables where tabtype = 'T' and tabid < 99", "8"},
      {"select min(tabid) from systables where tabid > 99", "100"},
      {"select max(tabid) from systables where tabid < 100", "99"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // The database is closed before its file is changed with sqlite3, and reopened afterwards so
  // that the layer's opening steps run on the changed catalog.
  esql::close_database();
  std::string file = databaseFile("old");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Moves the version row to tabid 9 to give the catalog the layout of an earlier release.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE systables SET tabid = 9 WHERE tabname = ' VERSION'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  esql::database("old");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // The same cases must hold after reopening, so opening has moved the row back to 99 and left the
  // user table at 100.
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
}

TEST_F(EngineResults, DuplicateKeysTellConstraintFromIndex) {
  use("hr");
  // u has a PRIMARY KEY on k, a column UNIQUE on a, a named UNIQUE constraint u_bc on (b, c), and
  // a unique index ux on d that is no constraint.
  run("create table u (k integer primary key, a integer unique, b integer, c integer, "
      "d integer, unique (b, c) constraint u_bc)");
  run("create unique index ux on u (d)");
  run("create table v (k char(4), primary key (k) constraint pk_v)");
  run("insert into u values (1, 1, 1, 1, 1)");
  run("insert into v values ('a')");
  const struct {
    const char *sql;
    int code;
    const char *name;
  } cases[] = {
      {"insert into u values (1, 2, 2, 2, 2)", -268, nullptr},
      {"insert into u values (2, 1, 2, 2, 2)", -268, nullptr},
      {"insert into u values (2, 2, 1, 1, 2)", -268, nullptr},
      {"insert into u values (2, 2, 2, 2, 1)", -239, nullptr},
      {"insert into v values ('a')", -268, "P"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(code(c.sql), c.code) << c.sql;
    if (c.name) {
      // Named as the catalog names the constraint.
      std::string got = sqlca.sqlerrm;
      // The table's letter follows "insert into ", which is twelve characters long, e.g. 'v' in
      // "insert into v values ('a')".
      std::string table = std::string(c.sql).substr(12, 1);
      // The catalog's name for v's primary-key constraint must equal the name the error reported
      // in sqlerrm.
      EXPECT_EQ(one("select constrname from sysconstraints c, systables t where c.tabid = "
                    "t.tabid and t.tabname = '" +
                    table + "' and constrtype = '" + c.name + "'"),
                got)
          << c.sql;
    }
  }
}

// ename is CHAR(10), so 'ALLEN' comes back as ALLEN followed by five blanks, and concatenation
// keeps them. length() ignores trailing blanks: 'abc  ' gives 3. ename[2,4] counts from 1 and
// gives LLE.
TEST_F(EngineResults, CharValuesKeepTheirPadding) {
  emp();
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"select ename || '|' from emp where empno = 1", "ALLEN     |"},
      {"select '|' || e.job || ename from emp e where empno = 3", "|CLERK    SMITH"},
      {"select length('abc  ') from emp where empno = 1", "3"},
      {"select length(ename) from emp where empno = 1", "5"},
      {"select ename[2,4] from emp where empno = 1", "LLE"},
      {"select emp.ename[3] from emp where empno = 1", "L"},
      {"select '12' + 1 from emp where empno = 1", "13"},
      {"select count(*) from emp where ename || '' = 'ALLEN     '", "1"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // A non-numeric text in arithmetic is refused at prepare already; only the prepare is run, and
  // it must report -1213.
  for (const char *bad : {"select 'abc' + 1 from emp", "select 1 - 'x' from emp",
                          "update emp set sal = sal * 'two'"}) {
    int got = 0;
    esql::prepare("bad", bad);
    got = sqlca.sqlcode;
    EXPECT_EQ(got, -1213) << bad;
  }
}

// Queries are run through rows, so the check is made whether or not rows come back. Columns that
// are neither grouped nor aggregated expect -294. Worked example: "group by 1" groups only deptno,
// so job in the select list is refused. deptno + 1 and upper(job) pass because they are built from
// grouped columns.
TEST_F(EngineResults, GroupByNamesEverySelectedColumn) {
  emp();
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"select deptno, count(*) from emp group by deptno", 0},
      {"select deptno, sum(sal) total from emp group by 1 order by 1", 0},
      {"select e.deptno, max(e.sal) from emp e group by e.deptno", 0},
      {"select deptno + 1, count(*) from emp group by deptno", 0},
      {"select upper(job) j, count(*) from emp group by job", 0},
      {"select deptno, job, count(*) from emp group by deptno, job", 0},
      {"select ename, count(*) from emp group by deptno", -294},
      {"select deptno, job, count(*) from emp group by 1", -294},
      {"select job, count(*) from emp group by deptno having count(*) > 1", -294},
      {"select deptno, e.ename from emp e group by deptno", -294},
      {"select count(*), 'x', max(sal) + 1 from emp", 0},
      {"select deptno, (select max(sal) from emp) from emp", 0},
      {"select ename, count(*) from emp", -294},
      {"select count(*) + deptno from emp", -294},
      // HAVING: grouped columns and aggregates only.
      {"select deptno, count(*) from emp group by deptno having deptno > 10", 0},
      {"select deptno, count(*) from emp group by deptno having max(sal) > 1000 and "
       "count(*) > 0",
       0},
      {"select e.deptno from emp e group by e.deptno having e.deptno in (10, 20)", 0},
      {"select deptno from emp group by deptno having sum(sal) > (select min(sal) from emp)", 0},
      {"select deptno, count(*) from emp group by deptno having sal > 1000", -294},
      {"select deptno from emp group by deptno having count(*) > 1 or job = 'CLERK'", -294},
      {"select deptno from emp e group by deptno having e.ename = 'KING'", -294},
      {"select count(*) from emp having ename = 'KING'", -294},
      {"select count(*) from emp having count(*) > 1", 0},
  };
  for (const auto &c : cases) {
    int got = 0;
    rows(c.sql, &got);
    EXPECT_EQ(got, c.code) << c.sql;
  }
}

// Headings come from describe's sqlname: "(expression)" for computed values, "(constant)" for
// literals, "(count(*))" for count(*), the bare function name for other aggregates, and the column
// name without its qualifier, e.g. job for e.job.
TEST_F(EngineResults, ExpressionsAreHeadedAsTheEngineHeadsThem) {
  emp();
  const struct {
    const char *sql;
    const char *names;
  } cases[] = {
      {"select 7 / 2, today - today, ename from emp", "(expression)|(expression)|ename"},
      {"select count(*), count(ename), sum(sal), max(sal), min(sal), avg(sal) from emp",
       "(count(*))|(count)|(sum)|(max)|(min)|(avg)"},
      {"select 1, 'x', sal * 2 doubled, e.job from emp e", "(constant)|(constant)|doubled|job"},
      {"select ename[1,3], upper(job) from emp", "(expression)|(expression)"},
  };
  for (const auto &c : cases) {
    esql::prepare("h", c.sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << c.sql << ": " << sqlca.sqlerrm;
    sqlda *da = nullptr;
    esql::describe("h", &da);
    ASSERT_NE(da, nullptr);
    std::string names;
    for (int i = 0; i < da->sqld; i++) names += (i ? "|" : "") + std::string(da->sqlvar[i].sqlname);
    EXPECT_EQ(names, c.names) << c.sql;
    esql::free("h");
  }
}

TEST_F(EngineResults, DecimalAndMoneyAreExact) {
  emp();
  // d keeps 32 digits with 4 decimals, f is DECIMAL(20) without scale, m is MONEY(16,2) and r is a
  // FLOAT. This lets exact arithmetic be set against a real.
  run("create table big (k integer, d decimal(32,4), f decimal(20), m money(16,2), r float)");
  run("insert into big values (1, 1234567890123456789012345678.1234, "
      "12345678901234567890, 12345678901234.56, 0.5)");
  run("insert into big values (2, 1234567890123456789012345678.1233, 1.23456789012345678901234, "
      "99999999999999.99, 0.25)");
  run("insert into big values (3, -0.00005, -98765432109876543210, -0.01, 2)");
  run("insert into big values (4, 9.99, 10, 10, 1)");
  run("insert into big values (5, -1.5, -1.55, 1.005, 1)");
  // 12345678901234.56 + 0.01 must stay exact at .57, beyond the digits a double holds.
  run("update big set m = m + 0.01 where k = 1");
  // 9.99 * 2 = 19.98, kept at d's scale of 4 as 19.9800.
  run("update big set d = d * 2 where k = 4");
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      // Stored and fetched with every digit.
      {"select d from big where k = 1", "1234567890123456789012345678.1234"},
      {"select f from big where k = 1", "12345678901234567890"},
      {"select f from big where k = 2", "1.234567890123456789"},
      {"select m from big where k = 1", "12345678901234.57"},
      {"select m from big where k = 2", "99999999999999.99"},
      {"select d from big where k = 3", "-0.0001"},
      {"select m from big where k = 5", "1.01"},
      {"select d from big where k = 4", "19.9800"},
      // Arithmetic at the engine's precision and scale.
      {"select sal / 3 from emp where ename = 'ALLEN'", "533.333333333333333333"},
      {"select sal * 1.1 from emp where ename = 'ALLEN'", "1760.000"},
      {"select sal - 0.005 from emp where ename = 'ALLEN'", "1599.995"},
      {"select -sal from emp where ename = 'ALLEN'", "-1600.00"},
      {"select d + 1 from big where k = 1", "1234567890123456789012345679.1234"},
      {"select d - d from big where k = 1", "0.0000"},
      {"select m * 100 from big where k = 2", "9999999999999999.00"},
      {"select sal + r from emp, big where ename = 'ALLEN' and k = 1", "1600.5"},
      {"select round(sal / 3, 2) from emp where ename = 'ALLEN'", "533.33"},
      {"select round(d, 3) from big where k = 1", "1234567890123456789012345678.123"},
      {"select trunc(d, 1) from big where k = 1", "1234567890123456789012345678.1"},
      {"select round(d) from big where k = 1", "1234567890123456789012345678"},
      {"select round(sal, -2) from emp where ename = 'WARD'", "1300"},
      // To tens and hundreds, for floats and integers as for decimals.
      {"select round(r * 2468, -1) from big where k = 1", "1230.0"},
      {"select trunc(r * 2598, -2) from big where k = 1", "1200.0"},
      {"select round(k * 1250, -2), round(r) from big where k = 1", "1300|1.0"},
      {"select trunc(-sal / 3, 2) from emp where ename = 'ALLEN'", "-533.33"},
      {"select trunc(-sal / 3, 1) from emp where ename = 'ALLEN'", "-533.3"},
      {"select (sal + 1) / 2 from emp where ename = 'ALLEN'", "800.50000000000000000"},
      {"select trunc(sal / 7, 3) from emp where ename = 'WARD'", "178.571"},
      {"select sal || '|' from emp where ename = 'ALLEN'", "1600.00|"},
      // Sums and averages exact.
      {"select sum(sal) from emp", "8650.00"},
      {"select avg(sal) from emp", "2162.5"},
      {"select sum(d) from big where k < 3", "2469135780246913578024691356.2467"},
      {"select avg(m) from big where k < 3", "56172839450617.28"},
      {"select sum(distinct sal) from emp", "8650.00"},
      // Comparisons, past the digits of a real.
      {"select count(*) from big where d = 1234567890123456789012345678.1233", "1"},
      {"select count(*) from big where d > 1234567890123456789012345678.1233", "1"},
      {"select k from big where d between 1234567890123456789012345678.1234 and "
       "1234567890123456789012345679",
       "1"},
      {"select k from big where m in (99999999999999.99, 7)", "2"},
      {"select count(*) from big where m = '12345678901234.57'", "1"},
      {"select count(*) from big where m > k", "3"},
      {"select count(*) from emp where sal > 1000", "3"},
      {"select count(*) from emp where sal / 3 > 533.3333", "2"},
      {"select count(*) from emp where 1250 = sal", "1"},
      {"select max(d) from big", "1234567890123456789012345678.1234"},
      {"select min(d) from big", "-1.5000"},
      {"select count(distinct d) from big", "5"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // Order and groups by value.
  EXPECT_EQ(rows("select k, d from big order by d"),
            (std::vector<std::string>{"5|-1.5000", "3|-0.0001", "4|19.9800",
                                      "2|1234567890123456789012345678.1233",
                                      "1|1234567890123456789012345678.1234"}));
  EXPECT_EQ(rows("select k, f from big order by f desc"),
            (std::vector<std::string>{"1|12345678901234567890", "4|10", "2|1.234567890123456789",
                                      "5|-1.55", "3|-98765432109876543210"}));
  EXPECT_EQ(rows("select sal, count(*) from emp group by sal order by sal desc"),
            (std::vector<std::string>{"5000.00|1", "1600.00|1", "1250.00|1", "800.00|1"}));
  // Views, temporary tables and the functions of texts and reals.
  run("create view v1 as select ename, sal * 2 dbl, sal from emp");
  run("select sal from emp where sal > 1000 into temp t1");
  const struct {
    const char *sql;
    const char *value;
  } more[] = {
      {"select count(*) from v1 where dbl > 3000", "2"},
      {"select sum(sal) from v1 where sal < 2000", "3650.00"},
      {"select max(dbl) from v1", "10000.00"},
      {"select count(*) from t1 where sal > 1300", "2"},
      {"select count(*) from emp where sal like '1%'", "2"},
      {"select cast(sal as integer) + 1 from emp where ename = 'ALLEN'", "1601"},
      {"select nvl(sal, 0) + 1 from emp where ename = 'WARD'", "1251.00"},
      {"select length(sal) from emp where ename = 'SMITH'", "6"},
      {"select count(*) from emp where sal in (select sal from emp where deptno = 30)", "2"},
      {"select count(*) from (select sal from emp union select 7 from emp) where sal < 1000", "2"},
  };
  for (const auto &c : more) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // A unique index tells values apart past 15 digits.
  run("create unique index big_d on big (d)");
  EXPECT_EQ(code("insert into big (k, d) values (6, 1234567890123456789012345678.12330)"), -239);
  EXPECT_EQ(one("select k from big where d = 1234567890123456789012345678.1233"), "2");
  // Host variables: a text in, a text and a double out.
  char in[40] = "12345678901234.01";
  sqlvar_struct iv = {CSTRINGTYPE, 40, in, nullptr, nullptr};
  sqlda args{1, &iv};
  esql::prepare("ins", "insert into big (k, m) values (7, ?)");
  esql::execute("ins", &args);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  esql::prepare("upd", "update big set m = ? where k = 4");
  std::snprintf(in, sizeof in, "%s", "-99999999999999.99");
  esql::execute("upd", &args);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(one("select m from big where k = 7"), "12345678901234.01");
  EXPECT_EQ(one("select m from big where k = 4"), "-99999999999999.99");
  std::snprintf(in, sizeof in, "%s", "12345678901234.01");
  esql::prepare("sel", "select count(*) from big where m = ?");
  // The cursor is declared on the prepared count and opened with the text as its parameter; the
  // count lands in a 4-byte int32.
  esql::declare("sc", "sel");
  esql::open("sc", &args);
  int32_t n = 0;
  sqlvar_struct nv = {CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
  esql::fetch_into("sc", &nv, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(n, 1);
  esql::close("sc");
  esql::prepare("dbl", "select sal / 4, sal from emp where ename = 'ALLEN'");
  esql::declare("dc", "dbl");
  esql::open("dc");
  double quarter = 0;
  char text[8];
  // sal / 4 goes into a double as 400.0. sal goes into an 8-byte CHAR buffer, which holds
  // "1600.00" and its NUL, with an indicator attached.
  sqlvar_struct out[2] = {{CDOUBLETYPE, 8, reinterpret_cast<char *>(&quarter), nullptr, nullptr},
                          {CCHARTYPE, 8, text, nullptr, nullptr}};
  int16_t ind = 0;
  out[1].sqlind = &ind;
  esql::fetch_into("dc", out, 2);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(quarter, 400.0);
  EXPECT_STREQ(text, "1600.00");
  esql::close("dc");
  // Out of range and not a number.
  const struct {
    const char *sql;
    int code;
  } bad[] = {
      {"insert into big (k, m) values (8, 123456789012345.00)", -1215},
      {"insert into big (k, d) values (8, 12345678901234567890123456789.1)", -1215},
      {"update big set m = m * 100000 where k = 2", -1215},
      {"insert into big (k, m) values (8, 'abc')", -1213},
      {"select count(*) from big where m = 'abc'", -1213},
      {"select sal / 0 from emp", -1202},
  };
  for (const auto &c : bad) {
    int got = 0;
    esql::prepare("bad", c.sql);
    got = sqlca.sqlcode;
    if (got == 0) rows(c.sql, &got);
    if (got == 0) got = code(c.sql);
    EXPECT_EQ(got, c.code) << c.sql;
  }
}

TEST_F(EngineResults, DecimalsStoredAsRealsStillRead) {
  // The table is filled normally first, then taken back to the stored form of an earlier release.
  use("old");
  run("create table acct (k integer, bal money(16,2), fl decimal(10))");
  run("insert into acct values (1, 10.25, 3)");
  esql::close_database();
  // As an earlier release left it: reals under rounding triggers.
  std::string file = databaseFile("old");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Drops the current conversion triggers, adds a rounding trigger of the earlier name, and writes
  // plain reals straight into the table, e.g. 7.5 and 12.0.
  ASSERT_EQ(
      sqlite3_exec(db,
                   "DROP TRIGGER esql_conv_acct_i; DROP TRIGGER esql_exact_acct_bal_u; "
                   "DROP TRIGGER esql_exact_acct_fl_u; DROP TRIGGER esql_int_acct_k_u; "
                   "CREATE TRIGGER esql_round_acct_bal_i AFTER INSERT ON acct BEGIN SELECT 1; "
                   "END; UPDATE acct SET bal = 10.25, fl = 3; "
                   "INSERT INTO acct VALUES (2, 7.5, 12.0), (3, 1000, -2)",
                   nullptr, nullptr, nullptr),
      SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  esql::database("old");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // After reopening, the reals read as MONEY and DECIMAL (7.50 and 12) and order by value.
  EXPECT_EQ(rows("select k, bal, fl from acct order by bal"),
            (std::vector<std::string>{"2|7.50|12", "1|10.25|3", "3|1000.00|-2"}));
  EXPECT_EQ(one("select count(*) from acct where bal > 10"), "2");
  // 10.255 is rounded to 10.26 on INSERT, so conversion works on this database again. Worked
  // example: 10.25 + 7.50 + 1000.00 + 10.26 = 1028.01.
  run("insert into acct values (4, 10.255, 1)");
  EXPECT_EQ(rows("select k, bal from acct where bal between 10 and 11 order by bal"),
            (std::vector<std::string>{"1|10.25", "4|10.26"}));
  EXPECT_EQ(one("select sum(bal) from acct"), "1028.01");
}

// A name in a select list, a column list or a SET list is no table of the
// statement, even when a table of that name exists: its columns never give
// the statement's names their types.
TEST_F(EngineResults, ListedNamesAreNoTables) {
  use("lists");
  // dec_t is a table with DECIMAL columns named n and k, and also an INTEGER column of t. If the
  // name were taken for the table, n and dec_t would come back with decimals, e.g. 2.00, instead
  // of 2 and 0.
  run("create table dec_t (n decimal(5,2), k decimal(5,2))");
  run("create table t (n integer, k integer, dec_t integer)");
  run("insert into t (n, k, dec_t) values (2, 3, 0)");
  struct Case {
    const char *sql;
    std::vector<std::string> want;
  } cases[] = {
      {"select n, dec_t from t where n = 2", {"2|0"}},
      {"select k, dec_t, n from t where n = 2 and k = 3", {"3|0|2"}},
      {"select n, dec_t from t where n in (2, 4) order by n", {"2|0"}},
  };
  for (const Case &c : cases) EXPECT_EQ(rows(c.sql), c.want) << c.sql;
  // The same holds for a SET list and for an INSERT column list in another order.
  run("update t set k = 4, dec_t = 1 where n = 2");
  run("insert into t (k, dec_t, n) values (5, 1, 6)");
  EXPECT_EQ(rows("select n, k from t where dec_t = 1 and k > 3 order by n"),
            (std::vector<std::string>{"2|4", "6|5"}));
}

// The conversion triggers of an earlier release, which wrote every new
// row again, are made again when the database is opened; the values
// still take their columns' forms.
TEST_F(EngineResults, ConversionTriggersOfEarlierFormAreRenewed) {
  // The columns cover an exact MONEY, a DATETIME and a DATE, each of which has its own UPDATE
  // trigger.
  use("renew");
  run("create table acct (k integer, bal money(16,2), at datetime year to second, d date)");
  esql::close_database();
  std::string file = databaseFile("renew");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // As the earlier release made them: the row written again for every
  // value that is not NULL.
  std::string earlier;
  earlier += "DROP TRIGGER esql_conv_acct_i; ";
  for (const char *t : {"esql_exact_acct_bal", "esql_datetime_acct_at", "esql_date_acct_d"})
    earlier += std::string("DROP TRIGGER ") + t + "_u; ";
  // The trigger in the earlier form writes the row back with an UPDATE whenever bal is not NULL.
  earlier += "CREATE TRIGGER esql_exact_acct_bal_i AFTER INSERT ON acct FOR EACH ROW WHEN "
             "NEW.bal IS NOT NULL BEGIN UPDATE acct SET bal = esql_exact(NEW.bal, 16, 2) WHERE "
             "rowid = NEW.rowid; END";
  ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  esql::database("renew");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // On the reopened database, 10.255 still rounds and the UPDATE to 7.125 stores 7.13.
  run("insert into acct values (1, 10.255, '2024-03-05 06:07:08', '03/05/2024')");
  run("update acct set bal = 7.125 where k = 1");
  EXPECT_EQ(rows("select k, bal, at, d from acct"),
            (std::vector<std::string>{"1|7.13|2024-03-05 06:07:08|03/05/2024"}));
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::vector<std::string> whens;
  sqlite3_stmt *st = nullptr;
  // The renewed triggers' SQL contains " IS NOT NEW.", while the earlier trigger's WHEN reads "IS
  // NOT NULL" and cannot match. The four expected names are the one INSERT program and the three
  // per-column UPDATE triggers.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND sql "
                               "LIKE '% IS NOT NEW.%' ORDER BY name",
                               -1, &st, nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW)
    whens.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(whens, (std::vector<std::string>{"esql_conv_acct_i", "esql_date_acct_d_u",
                                             "esql_datetime_acct_at_u", "esql_exact_acct_bal_u"}));
}

// The conversions of a table's values on INSERT run in one trigger
// program per row (two around a SERIAL column's), and store and fail as
// the per-column ones of earlier releases did.
TEST_F(EngineResults, InsertConversionsRunAsOneProgram) {
  // plain has no SERIAL column, so it shows the one-trigger form next to conv's form around the
  // SERIAL.
  use("conv");
  conversionTable();
  run("create table plain (n integer, d decimal(8,2), v varchar(4))");
  // The values are stored and checked before the trigger list is read, so both the behaviour and
  // the layout are checked on the same table.
  insertConversions();
  esql::close_database();
  // (A trigger made later runs earlier.)
  EXPECT_EQ(insertTriggers(databaseFile("conv")),
            (std::vector<std::string>{"conv esql_conv_conv_i", "conv esql_sernum_conv_k_i",
                                      "conv esql_sernum_conv_k_x", "conv esql_conv_conv_i1",
                                      "plain esql_conv_plain_i"}));
}

// A database whose conversions on INSERT are per-column triggers, as
// earlier releases made them, gets the one program when it is opened;
// values still store and fail as before.
TEST_F(EngineResults, PerColumnInsertConversionsAreRenewed) {
  use("percol");
  conversionTable();
  esql::close_database();
  std::string file = databaseFile("percol");
  // The earlier form: each column's INSERT trigger the twin of its UPDATE
  // one, made in column order, the SERIAL column's own before its
  // conversion.
  std::vector<std::pair<std::string, std::string>> triggers;
  // The underscores are escaped with '!' because '_' matches any single character in LIKE. This
  // takes every conv trigger except the two conversion programs.
  for (const auto &r : fileRows(file, "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' "
                                      "AND tbl_name = 'conv' AND name NOT LIKE 'esql!_conv!_%' "
                                      "ESCAPE '!'"))
    triggers.emplace_back(r[0], r[1]);
  std::string earlier;
  // The names are double-quoted in the DROP; afterwards the two programs are dropped too, so that
  // only the per-column form remains.
  for (const auto &[name, sql] : triggers) earlier += "DROP TRIGGER \"" + name + "\"; ";
  earlier += "DROP TRIGGER esql_conv_conv_i; DROP TRIGGER esql_conv_conv_i1; ";
  // The columns are listed in the order of conversionTable, so the rebuilt triggers are made in
  // column order.
  for (const char *column : {"a", "k", "i", "f", "m", "fd", "dt", "ts", "c", "v"}) {
    // The SERIAL column k's own triggers, whose names start esql_sernum_conv_k_, are added before
    // its conversion.
    for (const auto &[name, sql] : triggers)
      if (name.rfind(std::string("esql_sernum_conv_") + column + "_", 0) == 0)
        earlier += sql + "; ";
    for (const auto &[name, sql] : triggers) {
      // Worked example: for column fd the suffix is "_conv_fd_u", which finds the UPDATE trigger
      // of fd and no other. The SERIAL triggers are skipped here because the step above has added
      // them already.
      std::string suffix = std::string("_conv_") + column + "_u";
      if (name.rfind("esql_sernum_", 0) == 0 || name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      std::string insert = sql;
      // This relies on the stored SQL giving the name in double quotes, so the first `_u"` ends
      // the name. Replacing it gives the INSERT twin its _i name.
      insert.replace(insert.find("_u\""), 3, "_i\"");
      size_t of = insert.find(" AFTER UPDATE OF ");
      // Everything from " AFTER UPDATE OF" up to " ON " is replaced with " AFTER INSERT", which
      // removes the column list and keeps the table and the body.
      insert.replace(of, insert.find(" ON ", of) - of, " AFTER INSERT");
      // The INSERT twin goes first and the original UPDATE trigger is recreated after it, so each
      // column's pair is made in that order.
      earlier += insert + "; " + sql + "; ";
    }
  }
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  esql::database("percol");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // Opening renews the triggers; the same cases must store and fail exactly as on a fresh table.
  insertConversions();
  // Only the one-program layout is left, so no per-column INSERT trigger survived opening.
  EXPECT_EQ(insertTriggers(file),
            (std::vector<std::string>{"conv esql_conv_conv_i", "conv esql_sernum_conv_k_i",
                                      "conv esql_sernum_conv_k_x", "conv esql_conv_conv_i1"}));
}

// A host variable's DATETIME takes its column's form as the INSERT writes
// the row, so that the row is written once (an AFTER UPDATE trigger counts
// the writes again); every value stores and fails as the column's
// conversion stores and fails it, a later column's failure told first.
TEST_F(EngineResults, HostDatetimesTakeTheirColumnsFormOnInsert) {
  use("dtform");
  run("create table dt (k integer, ts datetime year to second, hm datetime hour to minute, "
      "n smallint)");
  esql::close_database();
  std::string file = databaseFile("dtform");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // again counts every UPDATE of dt. Each case expects the count to stay the same, so the host
  // value was converted as the INSERT wrote the row, without writing it again.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE again (n INTEGER); INSERT INTO again VALUES (0); CREATE "
                         "TRIGGER dt_again AFTER UPDATE ON dt BEGIN UPDATE again SET n = n + 1; "
                         "END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  esql::database("dtform");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // The qualifier of a YEAR TO FRACTION(5) DATETIME, used both to read the host DATETIME and to
  // bind it.
  const int16_t fraction5 = TU_DTENCODE(19, TU_YEAR, TU_F5);
  const struct {
    const char *ts; // a YEAR TO FRACTION(5) host DATETIME when fraction, else a string
    bool fraction;
    const char *hm;
    int16_t n;
    int code, again;
  } cases[] = {
      {"2024-03-05 06:07:08.12345", true, "10:20", 1, 0, 0},
      // A text is a literal of the column's fields: one with more, or
      // with other fields first, is refused.
      {"2024-03-05 06:07:08", false, "10:20:30", 2, -1264, 0},
      {"2024-03-05 06:07", false, "10:20", 3, 0, 0},
      {"2024-03-05", false, "10:20", 4, 0, 0},
      {"2024-03-05 06:07:08.5", false, "2024-03-05 10:20", 5, -1261, 0},
      {"bad", false, "10:20", 6, -1262, 0},
      {"bad", false, "10:20", 32767, -1262, 0},
      {"2024-03-05 06:07:08", false, "10:20", -32768, -1214, 0},
      {"bad", false, "10:20", -32768, -1262, 0},
  };
  esql::prepare("ins", "insert into dt values (?, ?, ?, ?)");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // k counts every case, including the failing ones, so the rows that are stored are 1, 3 and 4.
  int32_t k = 0;
  for (const auto &c : cases) {
    k++;
    std::string hm = c.hm, ts = c.ts;
    // d is zeroed and given its qualifier before dtcvasc, which reads the text into the fields
    // that qualifier names.
    dtime_t d{};
    d.dt_qual = fraction5;
    if (c.fraction) {
      ASSERT_EQ(dtcvasc(c.ts, &d), 0);
    }
    int16_t n = c.n;
    // The second value is bound as a DATETIME when fraction is set and as a NUL-terminated string
    // otherwise. The length given for a string includes the NUL.
    sqlvar_struct v[4] = {
        {CINTTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr},
        c.fraction ? sqlvar_struct{CDTIMETYPE, static_cast<int16_t>(sizeof d),
                                   reinterpret_cast<char *>(&d), nullptr, nullptr}
                   : sqlvar_struct{CSTRINGTYPE, static_cast<int16_t>(ts.size() + 1), ts.data(),
                                   nullptr, nullptr},
        {CSTRINGTYPE, static_cast<int16_t>(hm.size() + 1), hm.data(), nullptr, nullptr},
        {CSHORTTYPE, 2, reinterpret_cast<char *>(&n), nullptr, nullptr},
    };
    sqlda da{4, v};
    // The count is read before executing, so the difference reflects only this INSERT.
    const std::string before = one("select n from again");
    esql::execute("ins", &da);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.ts << ": " << sqlca.sqlerrm;
    EXPECT_EQ(std::stoi(one("select n from again")) - std::stoi(before), c.again) << c.ts;
  }
  esql::free("ins");
  EXPECT_EQ(
      rows("select * from dt order by k"),
      (std::vector<std::string>{"1|2024-03-05 06:07:08|10:20|1", "3|2024-03-05 06:07:00|10:20|3",
                                "4|2024-03-05 00:00:00|10:20|4"}));
}

// MATCHES uses '*', '?' and bracket classes and is case-sensitive. Worked examples: [^A-K]* keeps
// SMITH and WARD (2), [a-z]* finds none of the upper-case names, and 'a\*b' (one backslash in SQL)
// matches only the literal 'a*b'. UNIQUE acts as DISTINCT over SALESMAN, CLERK and PRESIDENT (3).
TEST_F(EngineResults, SyntaxScriptsUse) {
  emp();
  run("create table m (k serial, s varchar(20))");
  run("insert into m (s) values ('a*b')");
  run("insert into m (s) values ('axb')");
  run("insert into m (s) values ('[x]')");
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"select count(*) from emp where ename matches 'A*'", "1"},
      {"select ename from emp where ename matches '?ING'", "KING"},
      {"select count(*) from emp where ename matches '[SW]*'", "2"},
      {"select count(*) from emp where ename matches '[^A-K]*'", "2"},
      {"select count(*) from emp where ename matches '[a-z]*'", "0"},
      {"select count(*) from emp where ename not matches '*N'", "3"},
      {"select count(*) from m where s matches 'a*b'", "2"},
      {"select count(*) from m where s matches 'a\\*b'", "1"},
      {"select count(*) from m where s matches 'a!*b' escape '!'", "1"},
      {"select count(*) from m where s matches '\\[x]'", "1"},
      {"select count(*) from (select unique job from emp)", "3"},
      {"select count(unique job) from emp", "3"},
      {"select first 2 ename from emp order by ename", "ALLEN"},
      {"select count(*) from (select first 2 ename from emp)", "2"},
      {"select substring(ename from 2 for 3) from emp where empno = 1", "LLE"},
      {"select substring(ename from 3) from emp where empno = 1", "LEN"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
  EXPECT_EQ(rows("select first 2 ename from emp order by ename"),
            (std::vector<std::string>{"ALLEN", "KING"}));
  // FIRST 1 of the names in descending order is WARD, which goes into the temp table.
  run("select first 1 ename from emp order by ename desc into temp t1 with no log");
  EXPECT_EQ(rows("select * from t1"), std::vector<std::string>{"WARD"});
  run("create table dept (deptno smallint, dname char(10), loc integer)");
  run("create table loc (id integer, city char(10))");
  run("insert into dept values (10, 'ACCOUNTING', 1)");
  run("insert into dept values (20, 'RESEARCH', 2)");
  run("insert into loc values (1, 'NEW YORK')");
  run("insert into loc values (2, 'DALLAS')");
  // The nested OUTER keeps every emp row. ALLEN and WARD, in department 30, have no dept row and
  // get NULL twice. KING's department 10 has loc 1 (NEW YORK), and SMITH's department 20 has loc 2
  // (DALLAS).
  EXPECT_EQ(rows("select e.ename, d.dname, l.city from emp e, outer (dept d, outer loc l) "
                 "where e.deptno = d.deptno and d.loc = l.id order by e.ename"),
            (std::vector<std::string>{"ALLEN|NULL|NULL", "KING|ACCOUNTING|NEW YORK",
                                      "SMITH|RESEARCH|DALLAS", "WARD|NULL|NULL"}));
  // With loc 2 renamed to 3, RESEARCH finds no city, so SMITH, the only salary below 1000, keeps
  // his department and gets a NULL city.
  run("update loc set id = 3 where id = 2");
  EXPECT_EQ(rows("select e.ename, d.dname, l.city from emp e, outer (dept d, outer loc l) "
                 "where e.deptno = d.deptno and d.loc = l.id and e.sal < 1000"),
            std::vector<std::string>{"SMITH|RESEARCH|NULL"});
  // emp's new row takes SERIAL 5, but m's INSERT follows it and takes 4, the fourth row of m.
  // dbinfo('sqlca.sqlerrd1') reports 4, the most recent INSERT's number.
  run("insert into emp (ename) values ('NEW')");
  run("insert into m (s) values ('x')");
  EXPECT_EQ(one("select dbinfo('sqlca.sqlerrd1') from emp where empno = 1"), "4");
  // empno 4 is KING, so KING's name is copied into m and WARD's is not; the k of 0 lets the SERIAL
  // assign the next number.
  run("insert into m (k, s) select 0, ename from emp where empno = dbinfo('sqlca.sqlerrd1')");
  EXPECT_EQ(one("select count(*) from m where s = 'WARD'"), "0");
  EXPECT_EQ(one("select count(*) from m where s = 'KING'"), "1");
}

} // namespace
