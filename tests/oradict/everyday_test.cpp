// What an Oracle user reaches for first: the month functions and
// TRANSLATE, ANY/SOME/ALL comparisons, the dictionary views and sequences,
// each as Oracle 7 gives them.
#include "fixture.h"

namespace {

using V = std::vector<std::string>;

TEST_F(OraDict, MonthFunctionsTranslateAndQuantifiedComparisons) {
  struct Case {
    const char *sql;
    V want;       // the first column of each row
    int code = 0; // or the error
  };
  const Case cases[] = {
      // ADD_MONTHS: the last day of a month stays the last day.
      {"SELECT TO_CHAR(ADD_MONTHS(TO_DATE('1995-01-31', 'YYYY-MM-DD'), 1), 'YYYY-MM-DD') FROM dual",
       {"1995-02-28"}},
      {"SELECT TO_CHAR(ADD_MONTHS(TO_DATE('1995-02-28', 'YYYY-MM-DD'), 1), 'YYYY-MM-DD') FROM dual",
       {"1995-03-31"}},
      {"SELECT TO_CHAR(ADD_MONTHS('29-FEB-96', 12), 'YYYY-MM-DD') FROM dual", {"1997-02-28"}},
      {"SELECT TO_CHAR(ADD_MONTHS('15-JAN-95', -2.7), 'YYYY-MM-DD') FROM dual", {"1994-11-15"}},
      {"SELECT TO_CHAR(ADD_MONTHS(TO_DATE('1995-01-15 10:30:00', 'YYYY-MM-DD HH24:MI:SS'), 1), "
       "'YYYY-MM-DD HH24:MI:SS') FROM dual",
       {"1995-02-15 10:30:00"}},
      {"SELECT TO_CHAR(ADD_MONTHS(hiredate, 3), 'YYYY-MM-DD') FROM emp WHERE ename = 'KING'",
       {"1982-02-17"}},
      {"SELECT ADD_MONTHS(NULL, 1) FROM dual", {"<null>"}},
      {"SELECT ADD_MONTHS(TO_DATE('9999-12-01', 'YYYY-MM-DD'), 1) FROM dual", {}, 1841},
      // MONTHS_BETWEEN: whole months for the same day or two last days,
      // else the rest in months of 31 days.
      {"SELECT MONTHS_BETWEEN(TO_DATE('02-02-1995', 'MM-DD-YYYY'), "
       "TO_DATE('01-01-1995', 'MM-DD-YYYY')) FROM dual",
       {"1.03225806451613"}},
      {"SELECT MONTHS_BETWEEN('31-MAR-95', '28-FEB-95') FROM dual", {"1"}},
      {"SELECT MONTHS_BETWEEN('15-JAN-95', '15-MAR-95') FROM dual", {"-2"}},
      {"SELECT MONTHS_BETWEEN(TO_DATE('1995-01-02 12:00:00', 'YYYY-MM-DD HH24:MI:SS'), "
       "TO_DATE('1995-01-01', 'YYYY-MM-DD')) * 62 FROM dual",
       {"3"}},
      // LAST_DAY and NEXT_DAY keep the time of day.
      {"SELECT TO_CHAR(LAST_DAY('15-FEB-96'), 'YYYY-MM-DD') FROM dual", {"1996-02-29"}},
      {"SELECT TO_CHAR(LAST_DAY(TO_DATE('1995-12-03 08:09:10', 'YYYY-MM-DD HH24:MI:SS')), "
       "'YYYY-MM-DD HH24:MI:SS') FROM dual",
       {"1995-12-31 08:09:10"}},
      {"SELECT TO_CHAR(NEXT_DAY('15-MAR-92', 'TUESDAY'), 'YYYY-MM-DD') FROM dual", {"1992-03-17"}},
      {"SELECT TO_CHAR(NEXT_DAY('17-MAR-92', 'tue'), 'YYYY-MM-DD') FROM dual", {"1992-03-24"}},
      {"SELECT NEXT_DAY('17-MAR-92', 'FUNDAY') FROM dual", {}, 1846},
      {"SELECT LAST_DAY('31-FOO-95') FROM dual", {}, 1843},
      // TRANSLATE: a character of the second list without a partner goes.
      {"SELECT TRANSLATE('SQL*Plus User''s Guide', ' */''', '___') FROM dual",
       {"SQL_Plus_Users_Guide"}},
      {"SELECT TRANSLATE('2KRW229', '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
       "'9999999999XXXXXXXXXXXXXXXXXXXXXXXXXX') FROM dual",
       {"9XXX999"}},
      {"SELECT TRANSLATE('abc', 'b', '') FROM dual", {"<null>"}},
      // ANY, SOME and ALL, with a list and with a query.
      {"SELECT ename FROM emp WHERE sal > ANY (SELECT sal FROM emp WHERE deptno = 30) "
       "ORDER BY ename",
       {"JONES", "KING"}},
      {"SELECT ename FROM emp WHERE sal >= ALL (SELECT sal x FROM emp)", {"KING"}},
      {"SELECT ename FROM emp WHERE sal = ANY (2975, 1600) ORDER BY ename", {"ALLEN", "JONES"}},
      {"SELECT ename FROM emp WHERE sal = SOME (SELECT sal FROM emp WHERE deptno <> 10) "
       "ORDER BY 1",
       {"ALLEN", "JONES"}},
      {"SELECT ename FROM emp WHERE sal <> ALL (2975, 1600)", {"KING"}},
      {"SELECT ename FROM emp WHERE sal != ALL (SELECT sal FROM emp WHERE deptno = 10) "
       "ORDER BY 1",
       {"ALLEN", "JONES"}},
      {"SELECT COUNT(*) FROM emp WHERE sal < ALL (SELECT sal FROM emp WHERE deptno = 99)", {"3"}},
      {"SELECT COUNT(*) FROM emp WHERE sal > ANY (SELECT sal FROM emp WHERE deptno = 99)", {"0"}},
      // A NULL among the rows leaves ALL open: NOT of it is no row either.
      {"SELECT COUNT(*) FROM emp WHERE sal > ALL (SELECT comm FROM emp)", {"0"}},
      {"SELECT COUNT(*) FROM emp WHERE NOT (sal > ALL (SELECT comm FROM emp))", {"0"}},
      {"SELECT COUNT(*) FROM emp WHERE NOT (sal < ANY (SELECT comm FROM emp))", {"0"}},
      {"SELECT COUNT(*) FROM emp WHERE sal > ANY (SELECT comm FROM emp)", {"3"}},
      {"SELECT ename FROM emp e WHERE sal >= ALL (SELECT sal FROM emp WHERE deptno = e.deptno) "
       "ORDER BY 1",
       {"ALLEN", "JONES", "KING"}},
      {"SELECT ename FROM emp WHERE hiredate < ANY ('01-JAN-82', '01-JAN-80')", {"KING"}},
      {"SELECT CASE WHEN 3 > ALL (1, 2) THEN 'yes' ELSE 'no' END FROM dual", {"yes"}},
      {"SELECT ename FROM emp WHERE sal > ALL (SELECT sal, empno FROM emp)", {}, 913},
  };
  for (const Case &k : cases) {
    Rows r;
    std::string m;
    ASSERT_EQ(c->Run(k.sql, &r, &m), k.code) << k.sql << "\n" << m << "\n" << c->last.sql;
    if (k.code) continue;
    V got;
    for (const auto &row : r) got.push_back(row[0]);
    EXPECT_EQ(got, k.want) << k.sql << "\n" << c->last.sql;
  }
  // The month functions describe as Oracle's do.
  c->Query("SELECT ADD_MONTHS(hiredate, 1), LAST_DAY(hiredate), NEXT_DAY(hiredate, 'MON'), "
           "MONTHS_BETWEEN(hiredate, hiredate), TRANSLATE(ename, 'A', 'B') FROM emp");
  ASSERT_EQ(c->descs.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->descs[i].type, ORA_DATE) << i;
  EXPECT_EQ(c->descs[3].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[4].type, ORA_VARCHAR2);
}

} // namespace
