// The texts the agent's translation of client SQL produces run on the
// layer as written: escape clauses' date, time and function forms, outer
// joins as OUTER tables, VALUES lists, INTO TEMP, UPDATE STATISTICS.
#include "dialect_test.h"

namespace {

TEST_F(DialectTest, ScalarFunctionTemplatesRun) {
  tables();
  const struct {
    const char *expr; // as the translation writes it, on row k = 1
    const char *value;
  } cases[] = {
      {" Ascii(name) ", "97"},
      {" Chr(65) ", "A"},
      {" (name||'x') ", "abc       x"},
      {" Lower('AbC') ", "abc"},
      {" Upper(name) ", "ABC"},
      {" Substr(name,1,2) ", "ab"},
      {" Substr(name,1,) ", nullptr},
      {" Length(name) ", "3"},
      {" Instr(name,'c',1) ", "3"},
      {" Ltrim('  a') ", "a"},
      {" Replace(name,'b','B') ", "aBc"},
      {" Substr('hello',-3,3) ", "llo"},
      {" Rtrim('a  ') ", "a"},
      {" Soundex('Robert') ", "R163"},
      {" Rpad(' ',3,' ')||'|' ", "   |"},
      {" Substr('abcdef',2,3) ", "bcd"},
      {" UNKNOWN(,b) ", nullptr},
      {" Abs(-2) ", "2"},
      {" Acos(1) ", "0.0"},
      {" Asin(0) ", "0.0"},
      {" Atan(0) ", "0.0"},
      {" Atan2(0,1) ", "0.0"},
      {" Ceil(1.2) ", "2"},
      {" Cos(0) ", "1.0"},
      {" Round((x*180/acos(-1)),0) ", "57.0"}, // a FLOAT, as LogN
      {" Exp(0) ", "1.0"},
      {" Floor(1.7) ", "1"},
      {" Round(LogN(Exp(2)),6) ", "2.0"},
      {" Log10(100) ", "2.0"},
      {" Mod(7,3) ", "1"},
      {" Round(acos(-1),4) ", "3.1416"},
      {" Pow(2,10) ", "1024.0"},
      {" Round((180*acos(-1)/180),4) ", "3.1416"},
      {" Round(2.567,2) ", "2.57"},
      {" Sign(-4) ", "-1"},
      {" Sin(0) ", "0.0"},
      {" Sqrt(16) ", "4.0"},
      {" Tan(0) ", "0.0"},
      {" Trunc(2.567,1) ", "2.5"},
      {" Trunc(-2.567,2) ", "-2.56"},
      {" To_Char(d,'DAY') ", "MONDAY"},
      {" Day(d) ", "15"},
      {" WeekDay(d) ", "1"},
      {" To_Number(To_Char(d,'DDD')) ", "15"},
      {" Extend(t,HOUR to HOUR) ", "10"},
      {" Extend(ts,MINUTE to MINUTE) ", "20"},
      {" Month(d) ", "1"},
      {" To_Char(d,'MONTH') ", "JANUARY"},
      {" Ceil(To_Number( To_Char(d,'MM')/3)) ", "1"},
      {" Extend(t,SECOND to SECOND) ", "30"},
      {" To_Number(To_Char(d,'WW')) ", "3"},
      {" Year(d) ", "1996"},
      {" Nvl(NULL,'y') ", "y"},
      {" Nvl(k,2) ", "1"},
      {" 'stores' ", "stores"},
      {" 'N/A' ", "N/A"},
      {" To_Char(k) ", "1"},
      {" To_Char(To_Date('15-JAN-96','DD-MON-YY'),'YYYY-MM-DD') ", "1996-01-15"},
      {" To_Number('12.5') ", "12.5"},
      {" To_Date('10:20:30','HH24:MI:SS') = To_Date('10:20:30','HH24:MI:SS') ", "1"},
      {" To_Char(To_Date('15-JAN-96 10:20:30','DD-MON-YY HH24:MI:SS'),'HH24:MI') ", "10:20"},
  };
  for (const auto &c : cases) {
    std::string sql = std::string("SELECT") + c.expr + "FROM a WHERE k = 1";
    if (!c.value) {
      // Texts the engine refuses: an error, never a wrong value.
      int rc = 0;
      rows(sql, &rc);
      EXPECT_LT(rc, 0) << sql;
      continue;
    }
    EXPECT_EQ(one(sql), c.value) << sql;
  }
}

TEST_F(DialectTest, TimeFormsFollowTheClock) {
  tables();
  // Today, Current and User against SQLite's own clock and the login.
  std::string today = one("SELECT To_Char( Today ,'YYYY-MM-DD') FROM a WHERE k = 1");
  std::string now = one("SELECT Current YEAR to FRACTION(5) FROM a WHERE k = 1");
  EXPECT_EQ(today, now.substr(0, 10));
  EXPECT_EQ(now.size(), 25u) << now;
  std::string time = one("SELECT Current HOUR to SECOND FROM a WHERE k = 1");
  EXPECT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_FALSE(one("SELECT User FROM a WHERE k = 1").empty());
  EXPECT_EQ(one("SELECT count(*) FROM a WHERE d < Today"), "3");
  EXPECT_EQ(one("SELECT count(*) FROM a WHERE ts < Current"), "3");
}

TEST_F(DialectTest, DateAndTimeLiteralsOfBothPlacesRun) {
  tables();
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"SELECT k FROM a WHERE d =  mdy( 01,15,1996) ", "1"},
      {"SELECT k FROM a WHERE d >  mdy( 12,31,1999)  ORDER BY k", "3"},
      {"SELECT k FROM a WHERE t =  extend( '10:20:30', HOUR to SECOND ) ", "1"},
      {"SELECT k FROM a WHERE t =  extend( \"23:59:59\", HOUR to SECOND ) ", "2"},
      {"SELECT k FROM a WHERE ts =  extend( '1996-01-15 10:20:30.12345', YEAR to FRACTION(5) ) ",
       "1"},
      {"SELECT k FROM a WHERE ts =  extend( '2000-02-29 00:00:00.', YEAR to FRACTION(5) ) ", "3"},
      {"SELECT k FROM a WHERE ts < DATETIME(1997-01-01) YEAR TO DAY", "1"},
      {"SELECT k FROM a WHERE d + 1 =  mdy( 01,16,1996) ", "1"},
      {"SELECT k FROM a WHERE d - 1 =  mdy( 02,28,2000) ", "3"},
      {"SELECT mdy(2,29,2000) - mdy(12,31,1999) FROM a WHERE k = 1", "60"},
      {"SELECT extend(d, YEAR TO DAY) FROM a WHERE k = 1", "1996-01-15"},
      {"SELECT extend(ts, YEAR TO MINUTE) FROM a WHERE k = 1", "1996-01-15 10:20"},
      {"SELECT INTERVAL(3 10) DAY TO HOUR FROM a WHERE k = 1", "3 10"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;

  // Inside a VALUES list the literals come bare: a date in double quotes,
  // time and timestamp in their own quotes.
  run("INSERT INTO a values( 4, 0, 'v', \"01/15/1996\" , 0, '10:20:30' , '1996-01-15 10:20:30.' )");
  run("INSERT INTO a values( 5, 0, 'w', \"02/01/2001\" , 0, \"11:00:00\" , \"1996-01-15 "
      "10:20:30.5\" )");
  EXPECT_EQ(rows("SELECT k, d, t, ts FROM a WHERE k > 3 ORDER BY k"),
            (std::vector<std::string>{"4|01/15/1996|10:20:30|1996-01-15 10:20:30.00000",
                                      "5|02/01/2001|11:00:00|1996-01-15 10:20:30.50000"}));
}

TEST_F(DialectTest, DateTimeAndIntervalArithmetic) {
  tables();
  run("CREATE TABLE iv (k integer, span interval day(3) to second, ym interval year to month)");
  run("INSERT INTO iv VALUES (1, '1 02:00:00', '1-06')");
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      {"SELECT ts + INTERVAL(1 02:00:00) DAY TO SECOND FROM a WHERE k = 1",
       "1996-01-16 12:20:30.12345"},
      {"SELECT ts - INTERVAL(16) DAY TO DAY FROM a WHERE k = 1", "1995-12-30 10:20:30.12345"},
      {"SELECT t + INTERVAL(00:00:01) HOUR TO SECOND FROM a WHERE k = 2", "00:00:00"},
      {"SELECT ts + span FROM a, iv WHERE a.k = 1", "1996-01-16 12:20:30.12345"},
      {"SELECT a.ts + iv.ym FROM a, iv WHERE a.k = 3", "2001-08-29 00:00:00.00000"},
      {"SELECT DATETIME(1996-03-01) YEAR TO DAY - DATETIME(1996-02-01) YEAR TO DAY FROM a WHERE k "
       "= 1",
       "29"},
      {"SELECT ts - extend(d, YEAR TO SECOND) FROM a WHERE k = 2", "0 23:59:59.00000"},
      {"SELECT INTERVAL(1) DAY TO DAY + INTERVAL(12) DAY TO DAY FROM a WHERE k = 1", "13"},
      {"SELECT d + INTERVAL(2) DAY TO DAY FROM a WHERE k = 1", "1996-01-17"},
      {"SELECT count(*) FROM a WHERE ts > Current - INTERVAL(100) YEAR(3) TO YEAR", "3"},
      // DATE plus or minus days stays a date.
      {"SELECT d + 1 - d FROM a WHERE k = 1", "1"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.sql), c.value) << c.sql;
}

TEST_F(DialectTest, OuterTablesKeepUnmatchedRowsWithNulls) {
  tables();
  run("INSERT INTO b VALUES (5, 'five')");
  const struct {
    const char *sql;
    std::vector<std::string> rows;
  } cases[] = {
      // FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE a.x = 1 ...
      {"SELECT a.k, b.v  FROM  a, OUTER b WHERE ( a.x > 0 ) AND (a.k = b.k) ORDER BY 1",
       {"1|one", "2|NULL", "3|NULL"}},
      {"SELECT a.k, b.v  FROM  a, OUTER b WHERE (a.k = b.k) ", {"1|one", "2|NULL", "3|NULL"}},
      {"SELECT a.k, b.v  FROM  a, OUTER b WHERE ( a.x = 1 ) AND (a.k = b.k) ORDER BY 1", {"1|one"}},
      // A right join: the optional table first.
      {"SELECT a.k, b.v  FROM  OUTER a, b WHERE (a.k = b.k) ORDER BY 2", {"NULL|five", "1|one"}},
      // Nested joins list every table; each term joins the last table it names.
      {"SELECT a.k, b.v, c.v FROM  a, OUTER b, OUTER b c WHERE (a.k = b.k) AND (b.k = c.k) ORDER "
       "BY 1",
       {"1|one|one", "2|NULL|NULL", "3|NULL|NULL"}},
      // The optional table first, with its own filter among the terms.
      {"SELECT P.k, B.v FROM OUTER b B, a P WHERE P.x < 5 AND B.k =  P.k AND B.v = 'one'",
       {"1|one", "2|NULL"}},
      // A sub-select keeps its own outer join.
      {"SELECT k FROM a WHERE k IN ( SELECT a.k FROM a, OUTER b WHERE (a.k = b.k) AND a.k > 1 ) "
       "ORDER BY 1",
       {"2", "3"}},
      // Terms on the optional table join it, they filter no row away.
      {"SELECT a.k, b.v FROM a, OUTER b WHERE a.k = b.k AND b.v IS NULL ORDER BY 1",
       {"1|NULL", "2|NULL", "3|NULL"}},
      // BETWEEN's AND stays inside its term.
      {"SELECT a.k, b.v FROM a, OUTER b WHERE a.k BETWEEN 1 AND 2 AND a.k = b.k ORDER BY 1",
       {"1|one", "2|NULL"}},
      // Quotes and a column named like a keyword split nothing.
      {"SELECT a.k, b.v FROM a, OUTER b WHERE a.name <> 'x, OUTER y WHERE' AND a.k = b.k ORDER BY "
       "1 DESC",
       {"3|NULL", "2|NULL", "1|one"}},
  };
  for (const auto &c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(DialectTest, IntoTempAndStatisticsRun) {
  tables();
  run("SELECT k, name FROM a WHERE k > 1 INTO TEMP t9 WITH NO LOG");
  EXPECT_EQ(rows("SELECT k FROM t9 ORDER BY k"), (std::vector<std::string>{"2", "3"}));
  run("SELECT k INTO TEMP t8 FROM a");
  EXPECT_EQ(one("SELECT count(*) FROM t8"), "3");
  run("UPDATE STATISTICS FOR TABLE a");
  EXPECT_EQ(code("UPDATE STATISTICS FOR TABLE nosuch"), -206);
  run("UPDATE STATISTICS");
}

TEST_F(DialectTest, NamesAndLiteralsOfTheAgentsTexts) {
  tables();
  run("CREATE TABLE informix.o (k integer)");
  run("INSERT INTO o SELECT k FROM a WHERE k < 3");
  run("CREATE TABLE \"Owner\".q (k integer)");
  run("INSERT INTO q VALUES (3)");
  const struct {
    const char *sql;
    const char *value;
  } cases[] = {
      // Double-quoted texts are strings; a double quote in single quotes
      // stays a character.
      {"SELECT \"V\" || '\"' || \"it's\" FROM a WHERE k = 1", "V\"it's"},
      {"SELECT k FROM a WHERE name = \"abc\"", "1"},
      // Owners qualify table names, also in three-part column names.
      {"SELECT informix.o.k FROM informix.o WHERE k = 2", "2"},
      {"SELECT A.k FROM \"Owner\".q A WHERE A.k = 3", "3"},
      {"SELECT count(*) FROM stores:informix.o", "2"},
      {"SELECT count(*) FROM stores:a", "3"},
      // Case-sensitive LIKE, with an escape given either way.
      {"SELECT count(*) FROM a WHERE name LIKE 'a%'", "2"},
      {"SELECT k FROM a WHERE name LIKE 'a\\_%' ESCAPE \"\\\"", "3"},
      {"SELECT k FROM a WHERE name LIKE 'a\\_%'  Escape '\\' ", "3"},
      // MATCHES, case-sensitive.
      {"SELECT count(*) FROM a WHERE name MATCHES 'a*'", "2"},
      // CHAR values compare without their trailing blanks.
      {"SELECT k FROM a WHERE name = 'abc     '", "1"},
      {"SELECT k FROM a WHERE name = 'ABC'", "2"},
      // A currency prefix the translation blanked out.
      {"SELECT k FROM a WHERE n >  12.25", "1"},
  };
  for (const auto &c : cases) {
    if (!c.value) {
      int rc = 0;
      rows(c.sql, &rc);
      EXPECT_LT(rc, 0) << c.sql;
      continue;
    }
    EXPECT_EQ(one(c.sql), c.value) << c.sql;
  }
  // A column named PRIMARY, as the references catalog has one.
  run("CREATE TABLE refs (constrid integer, primary integer, ptabid integer, PRIMARY KEY "
      "(constrid))");
  run("INSERT INTO refs VALUES (1, 7, 100)");
  EXPECT_EQ(one("SELECT R.PRIMARY FROM refs R WHERE PRIMARY = 7"), "7");
}

} // namespace
