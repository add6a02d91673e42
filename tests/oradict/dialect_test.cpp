// Oracle statement texts adapted for SQLite: joins, limits, names, links,
// users and schemas, row ids, errors.
#include "fixture.h"

#include <cstdio>

namespace {

using V = std::vector<std::string>;

// Takes column i of each row, in row order; at() throws std::out_of_range when a row is too short
// instead of reading past its end.
V Col(const Rows &r, size_t i) {
  V v;
  for (const auto &row : r) v.push_back(row.at(i));
  return v;
}

} // namespace

TEST_F(OraDict, OuterJoinsKeepUnmatchedRows) {
  // Department 40 has no employees, so each outer join must still return it, with a null name. The
  // expected names follow ORDER BY dname, so OPERATIONS' null comes second.
  ASSERT_EQ(c->Run("INSERT INTO dept VALUES (40, 'OPERATIONS', 'BOSTON')"), 0);
  struct Case {
    const char *sql;
    V names;
  };
  const Case cases[] = {
      // Oracle's own spelling.
      {"SELECT d.dname, e.ename FROM emp e, dept d WHERE e.deptno(+) = d.deptno ORDER BY 1",
       {"KING", "<null>", "JONES", "ALLEN"}},
      // What the outer-join escape turns into, with and without a WHERE.
      {"SELECT d.dname, e.ename  FROM dept d, emp e  WHERE (d.deptno = e.deptno(+)) ORDER BY 1",
       {"KING", "<null>", "JONES", "ALLEN"}},
      {"SELECT d.dname, e.ename  FROM dept d, emp e  WHERE ( d.loc <> 'DALLAS' ) AND (d.deptno = "
       "e.deptno(+)) ORDER BY 1",
       {"KING", "<null>", "ALLEN"}},
      // RIGHT marks the left table.
      {"SELECT d.dname, e.ename  FROM emp e, dept d  WHERE (e.deptno(+) = d.deptno) ORDER BY 1",
       {"KING", "<null>", "JONES", "ALLEN"}},
      // Nested: every table listed, conditions in order; a condition on the optional table stays in
      // the join.
      {"SELECT d.dname, e.ename, m.ename  FROM dept d, emp e, emp m  WHERE (d.deptno = "
       "e.deptno(+)) AND (e.mgr = m.empno(+)) ORDER BY 1",
       {"KING", "<null>", "JONES", "ALLEN"}},
      {"SELECT d.dname, e.ename FROM dept d, emp e WHERE d.deptno = e.deptno(+) AND e.sal(+) > "
       "2000 ORDER BY 1",
       {"KING", "<null>", "JONES", "<null>"}},
      // A sub-select may be the optional side.
      {"SELECT d.dname, e.ename FROM dept d, (SELECT ename, deptno FROM emp WHERE sal > 2000) e "
       "WHERE d.deptno = e.deptno(+) ORDER BY 1",
       {"KING", "<null>", "JONES", "<null>"}},
      // An unqualified column belongs to the table that has it.
      {"SELECT d.dname, ename FROM dept d, emp e WHERE d.deptno = e.deptno(+) AND job(+) = "
       "'MANAGER' ORDER BY 1",
       {"<null>", "<null>", "JONES", "<null>"}},
      // A sub-select joins its own tables, apart from the query around it.
      {"SELECT deptno, dname FROM dept WHERE deptno IN (SELECT d.deptno FROM dept d, emp e WHERE "
       "d.deptno = e.deptno(+) "
       "AND e.ename IS NULL)",
       {"OPERATIONS"}},
      {"SELECT d.deptno, d.dname FROM dept d WHERE NOT EXISTS (SELECT 1 FROM emp e, dept x WHERE "
       "e.deptno = d.deptno "
       "AND e.deptno = x.deptno(+)) ORDER BY 1",
       {"OPERATIONS"}},
  };
  // On failure, the source text and c->last.sql, the text actually run after adaptation, are
  // printed together.
  for (const Case &k : cases) {
    Rows r = c->Query(k.sql);
    EXPECT_EQ(Col(r, 1), k.names) << k.sql << "\n" << c->last.sql;
  }
  // The nested case's third column is the manager: null for KING and for the empty department,
  // then KING for JONES and JONES for ALLEN.
  Rows nested = c->Query(cases[4].sql);
  EXPECT_EQ(Col(nested, 2), (V{"<null>", "<null>", "KING", "JONES"}));
  // Two optional tables in one condition is refused as Oracle refuses it.
  EXPECT_EQ(c->Run("SELECT 1 FROM emp e, dept d WHERE e.deptno(+) = d.deptno(+)"), 1468);
  // An outer-joined condition combined with OR is refused with 1719, and a text that stops after
  // LEFT JOIN is refused with 903.
  EXPECT_EQ(c->Run("SELECT 1 FROM emp e, dept d WHERE e.deptno(+) = d.deptno OR e.deptno IS NULL"),
            1719);
  EXPECT_EQ(c->Run("SELECT 1 FROM emp e LEFT JOIN"), 903);
}

TEST_F(OraDict, ValuesOfOracleExpressions) {
  struct Case {
    const char *expr;
    const char *want;
  };
  // Worked dates: 1996-02-03 is day 31 + 3 = 34 of its year, falls in week (34 - 1) / 7 + 1 = 5,
  // and is a Saturday, day 7 counting from Sunday. Taking 0.5 from 1996-03-01 gives noon on
  // February 29, since 1996 is a leap year. Mod(7,0) returns 7, and adding 1 to the largest 64-bit
  // integer must give the exact next number.
  const Case cases[] = {
      // Oracle's NULL and text rules.
      {"decode( null, null, 1, 0 )", "1"},
      {"DECODE( 2, 1, 'a', 2, 'b', 'c' )", "b"},
      {"decode( 3, 1, 'a' )", "<null>"},
      {"decode (5, 5, 'x', 'y')", "x"},
      {"NVL( '', 'empty' )", "empty"},
      {"concat( 'a', null )", "a"},
      {"'a' || null || 'b'", "ab"},
      {"'n' || 12 || 'x'", "n12x"},
      {"to_char(7)", "7"},
      {"to_char(0.5)", ".5"},
      {"to_char(1234.5, '9999.99')", " 1234.50"},
      {"to_number('12.5') * 2", "25"},
      {"length('')", "<null>"},
      // Decimal division.
      {"5/2", "2.5"},
      {"10/2", "5"},
      {"7*3/2", "10.5"},
      {"1 + 6/4", "2.5"},
      {"-9/3", "-3"},
      // The scalar-function translations.
      {"Ascii('A')", "65"},
      {"Chr(65)", "A"},
      {"Concat('a','b')", "ab"},
      {"Lower('AB')", "ab"},
      {"Substr('hello',1,2)", "he"},
      {"Length('hello')", "5"},
      {"Instr('hello','l',1)", "3"},
      {"Instr('hello','l',1,2)", "4"},
      {"Ltrim('  a')", "a"},
      {"Replace('abc','b','x')", "axc"},
      {"Substr('hello',-3,3)", "llo"},
      {"Rtrim('a  ')", "a"},
      {"Soundex('Robert')", "R163"},
      {"'[' || Rpad(' ',3,' ') || ']'", "[   ]"},
      {"Upper('ab')", "AB"},
      {"Abs(-2)", "2"},
      {"Ceil(1.2)", "2"},
      {"Cos(0)", "1"},
      {"Round((3.141592653589793116*180/3.141592653589793116), 6)", "180"},
      {"Exp(0)", "1"},
      {"Floor(1.8)", "1"},
      {"Ln(1)", "0"},
      {"Log(10,100)", "2"},
      {"Mod(7,3)", "1"},
      {"Mod(7,0)", "7"},
      {"Round(3.141592653589793116, 2)", "3.14"},
      {"Power(2,3)", "8"},
      {"Round((180*3.141592653589793116/180), 4)", "3.1416"},
      {"Round(2.567,2)", "2.57"},
      {"Sign(-3)", "-1"},
      {"Sin(0)", "0"},
      {"Sqrt(4)", "2"},
      {"Tan(0)", "0"},
      {"Trunc(2.567,1)", "2.5"},
      {"Trunc(2.567)", "2"},
      {"Nvl(null,1)", "1"},
      {" To_Char( To_Date( '1996-01-01', 'YYYY-MM-DD' ) ,'DAY')", "MONDAY   "},
      {"To_Char(To_Date('1996-03-01','YYYY-MM-DD'),'MONTH')", "MARCH    "},
      {"To_Number(To_Char(To_Date('1996-02-03 04:05:06','YYYY-MM-DD HH24:MI:SS'),'DD'))", "3"},
      {"To_Number(To_Char(To_Date('1996-02-03','YYYY-MM-DD'),'D'))", "7"},
      {"To_Number(To_Char(To_Date('1996-02-03','YYYY-MM-DD'),'DDD'))", "34"},
      {"To_Number(To_Char(To_Date('1996-02-03 04:05:06','YYYY-MM-DD HH24:MI:SS'),'HH24'))", "4"},
      {"To_Number(To_Char(To_Date('1996-02-03 04:05:06','YYYY-MM-DD HH24:MI:SS'),'MI'))", "5"},
      {"To_Number(To_Char(To_Date('1996-02-03','YYYY-MM-DD'),'MM'))", "2"},
      {"To_Number(To_Char(To_Date('1996-02-03 04:05:06','YYYY-MM-DD HH24:MI:SS'),'SS'))", "6"},
      {"To_Number(To_Char(To_Date('1996-02-03','YYYY-MM-DD'),'WW'))", "5"},
      {"To_Number(To_Char(To_Date('1996-02-03','YYYY-MM-DD'),'YYYY'))", "1996"},
      {"Ceil(To_Number( To_Char(To_Date('1996-05-03','YYYY-MM-DD'),'MM')/3))", "2"},
      {"To_Char(To_Date('1996-01-01 10:20:30', 'YYYY-MM-DD HH24:MI:SS'), 'YYYY-MM-DD HH24:MI:SS')",
       "1996-01-01 10:20:30"},
      {"To_Char(To_Date('17-NOV-81','DD-MON-YY'), 'DD-MON')", "17-NOV"},
      {"To_Char(To_Date('17-NOV-81 10:20:30','DD-MON-YY HH24:MI:SS'), 'HH24:MI:SS')", "10:20:30"},
      {"To_Char(To_Date('10:20:30','HH24:MI:SS'), 'HH24MISS')", "102030"},
      {"To_Char(12)", "12"},
      {"To_Number('12')", "12"},
      // Addition: numbers as numbers, DATEs plus or minus days.
      {"1 + 2 - 4", "-1"},
      {"- 1 + 2 * 3", "5"},
      {"'5' + 1", "6"},
      {"2.5 + 0.5", "3"},
      {"null + 1", "<null>"},
      {"9223372036854775807 + 1", "9223372036854775808"},
      {"To_Date('1996-02-28', 'YYYY-MM-DD') + 2", "1996-03-01 00:00:00"},
      {"1 + To_Date('1996-12-31', 'YYYY-MM-DD')", "1997-01-01 00:00:00"},
      {"To_Date('1996-03-01', 'YYYY-MM-DD') - 0.5", "1996-02-29 12:00:00"},
      {"To_Date('1996-03-01', 'YYYY-MM-DD') - To_Date('1996-02-01', 'YYYY-MM-DD')", "29"},
      {"CASE WHEN 1 = 1 THEN 2 + 3 ELSE 0 END", "5"},
      {"User", "SCOTT"},
      {"'N/A'", "N/A"},
  };
  for (const Case &k : cases) {
    std::string sql = std::string("SELECT ") + k.expr + " FROM dual";
    Rows r;
    std::string m;
    // Each expression is selected from dual and must give one row. ASSERT stops at the first
    // failing expression and prints its message and the adapted text.
    ASSERT_EQ(c->Run(sql, &r, &m), 0) << sql << "\n" << m << "\n" << c->last.sql;
    ASSERT_EQ(r.size(), 1u) << sql;
    EXPECT_EQ(r[0][0], k.want) << sql << "\n" << c->last.sql;
  }
  // The empty string counts as null here, as in Oracle.
  EXPECT_EQ(c->One("SELECT count(*) FROM SYS.DUAL WHERE '' IS NULL"), "1");
  // Only the width of the year is checked, since Sysdate moves.
  EXPECT_EQ(c->One("SELECT To_Char(Sysdate, 'YYYY') FROM dual").size(), 4u);
  // The range runs from 1981-11-01, thirty days earlier, to 1981-12-01, and exactly one hire date
  // falls inside it.
  EXPECT_EQ(c->One("SELECT count(*) FROM emp WHERE hiredate BETWEEN To_Date('1981-12-01', "
                   "'YYYY-MM-DD') - 30 AND "
                   "To_Date('1981-12-01', 'YYYY-MM-DD')"),
            "1");
  // Only the description is checked: a DATE plus a number stays a DATE, and the difference of two
  // DATEs is a NUMBER.
  c->Query("SELECT hiredate + 1, hiredate - hiredate FROM emp");
  EXPECT_EQ(c->descs[0].type, ORA_DATE);
  EXPECT_EQ(c->descs[1].type, ORA_NUMBER);
  // The session runs as SCOTT, so UID must equal SCOTT's user# in sys.user$.
  EXPECT_EQ(c->One("SELECT UID FROM dual"),
            c->One("SELECT user# FROM sys.user$ WHERE name = 'SCOTT'"));
}

TEST_F(OraDict, ErrorsCarryOracleNumbers) {
  struct Case {
    const char *sql;
    int code;
  };
  // Run must return the listed Oracle number. For example, a duplicate deptno gives 1, a null
  // empno gives 1400, the unknown parent department 99 gives 2291, and two values for three
  // columns give 947.
  const Case cases[] = {
      {"SELECT 1/0 FROM dual", 1476},
      {"SELECT sal / (empno - empno) FROM emp", 1476},
      {"SELECT Mod(1, 0) / 0 FROM dual", 1476},
      {"SELECT to_number('x') FROM dual", 1722},
      {"SELECT 'x' + 1 FROM dual", 1722},
      {"SELECT Sysdate + Sysdate FROM dual", 975},
      {"SELECT To_Date('1996-13-01', 'YYYY-MM-DD') FROM dual", 1843},
      {"SELECT * FROM nosuch", 942},
      // Names are exact: a quoted name in another case is another object.
      {"SELECT * FROM \"emp\"", 942},
      {"SELECT count(*) FROM scott.\"Dept\"", 942},
      {"INSERT INTO \"Dept\" VALUES (50, 'X', 'Y')", 942},
      {"SELECT nosuch FROM emp", 904},
      {"SELECT UNKNOWN_ODBC_FUNCTION(1) FROM dual", 904},
      {"SELEC 1 FROM dual", 900},
      {"SELECT 'abc FROM dual", 1756},
      {"SELECT (1 FROM dual", 907},
      {"INSERT INTO dept VALUES (10, 'DUP', 'X')", 1},
      {"INSERT INTO emp (empno) VALUES (NULL)", 1400},
      {"INSERT INTO emp (empno, deptno) VALUES (1, 99)", 2291},
      {"INSERT INTO dept VALUES (1, 'A')", 947},
      {"CREATE TABLE dept (a NUMBER)", 955},
      {"DROP INDEX nosuch", 1418},
      {"ALTER TABLE emp ADD (sal NUMBER)", 1430},
      {"BEGIN p(:1, :2); END;", 6550},
      {"SELECT ename FROM emp CONNECT BY PRIOR empno = mgr", 900},
      // Oracle 7 has no WITH clause.
      {"WITH r AS (SELECT 1 FROM dual) SELECT * FROM r", 900},
      {"INSERT INTO dept (deptno) WITH RECURSIVE r(x) AS (SELECT 1) SELECT x FROM r", 928},
      {"INSERT INTO dept WITH r AS (SELECT 1) SELECT * FROM r", 928},
      {"SELECT DECODE(1, 2) FROM dual", 938},
      {"SELECT To_Char(1, 'X9') FROM dual", 1481},
  };
  for (const Case &k : cases) {
    std::string m;
    // m receives the message text, which is printed with the adapted SQL when a code differs.
    EXPECT_EQ(c->Run(k.sql, nullptr, &m), k.code) << k.sql << "\n" << m << "\n" << c->last.sql;
  }
  const struct {
    const char *sql, *message;
  } texts[] = {
      {"SELECT 1/0 FROM dual", "ORA-01476: divisor is equal to zero"},
      {"SELECT DECODE(1, 2) FROM dual", "ORA-00938: not enough arguments for function"},
      {"SELECT To_Char(1, 'X9') FROM dual", "ORA-01481: invalid number format model"},
  };
  for (const auto &t : texts) {
    std::string m;
    c->Run(t.sql, nullptr, &m);
    // rfind from position 0 matches only at the start, so the message must begin with the full ORA
    // text.
    EXPECT_EQ(m.rfind(t.message, 0), 0u) << m;
  }
}

TEST_F(OraDict, RownumLimitsAndCompounds) {
  // ROWNUM below 2 or equal to 1 keeps one row; below or equal to 2, or written as 3 > rownum,
  // keeps two.
  EXPECT_EQ(c->Query("SELECT ename FROM emp WHERE rownum < 2").size(), 1u);
  EXPECT_EQ(c->Query("SELECT ename FROM emp WHERE rownum <= 2 AND sal > 0").size(), 2u);
  EXPECT_EQ(c->Query("SELECT ename FROM emp WHERE 3 > rownum").size(), 2u);
  EXPECT_EQ(c->Query("SELECT ename FROM emp WHERE rownum = 1").size(), 1u);
  // AND binds tighter than OR: a ROWNUM inside one branch is no row limit,
  // and is refused rather than run as one.
  EXPECT_NE(c->Run("SELECT ename FROM emp WHERE sal > 0 OR empno > 0 AND rownum < 2"), 0);
  // The limit binds only to the first branch: 1 row from it plus all 3 departments from the second
  // gives 4.
  EXPECT_EQ(
      c->Query("SELECT deptno FROM dept WHERE rownum < 2 UNION ALL SELECT deptno FROM dept").size(),
      4u);
  // Departments 10, 20 and 30, less the employee departments above 10, leaves only 10.
  EXPECT_EQ(
      Col(c->Query(
              "SELECT deptno FROM dept MINUS SELECT deptno FROM emp WHERE deptno > 10 ORDER BY 1"),
          0),
      (V{"10"}));
  // ROWNUM in the select list does not stop ORDER BY from sorting by name.
  EXPECT_EQ(Col(c->Query("SELECT rownum, ename FROM emp ORDER BY 2"), 1),
            (V{"ALLEN", "JONES", "KING"}));
  // A two-column IN against a sub-select cut to one row matches exactly one employee.
  EXPECT_EQ(
      c->One(
          "SELECT count(*) FROM emp WHERE (empno, deptno) IN (SELECT empno, deptno FROM emp WHERE "
          "rownum < 2)"),
      "1");
}

TEST_F(OraDict, NullsSortAsInOracle) {
  // Ascending order puts nulls last, and descending order puts them first.
  EXPECT_EQ(Col(c->Query("SELECT ename, comm FROM emp ORDER BY comm, ename"), 1),
            (V{"300", "<null>", "<null>"}));
  EXPECT_EQ(Col(c->Query("SELECT ename, mgr FROM emp ORDER BY mgr DESC"), 1),
            (V{"<null>", "7839", "7566"}));
  // The ORDER BY of a union also puts nulls last, after 1 and 300.
  EXPECT_EQ(Col(c->Query("SELECT comm FROM emp UNION ALL SELECT 1 FROM dual ORDER BY 1"), 0),
            (V{"1", "300", "<null>", "<null>"}));
}

TEST_F(OraDict, LikeIsCaseSensitiveWithEscape) {
  ASSERT_EQ(c->Run("CREATE TABLE names (n VARCHAR2(10))"), 0);
  for (const char *v : {"A_B", "AXB", "a_b"})
    ASSERT_EQ(c->Run(std::string("INSERT INTO names VALUES ('") + v + "')"), 0);
  // The escaped underscore matches only the literal A_B.
  EXPECT_EQ(c->One("SELECT count(*) FROM names WHERE n LIKE 'A\\_B' ESCAPE '\\'"), "1");
  // Unescaped, the underscore matches any one character: A_B and AXB, but not lower-case a_b.
  EXPECT_EQ(c->One("SELECT count(*) FROM names WHERE n LIKE 'A_B'"), "2");
  EXPECT_EQ(c->One("SELECT count(*) FROM names WHERE n LIKE 'a%'"), "1");
  // The ESCAPE keyword is accepted in mixed case and with a trailing blank.
  EXPECT_EQ(c->One("SELECT count(*) FROM names WHERE n LIKE 'a\\_b' Escape '\\' "), "1");
}

TEST_F(OraDict, NamesWithHashAndDollar) {
  // Unquoted names may contain # and $, and the quoted "Mixed" keeps its case.
  ASSERT_EQ(c->Run("CREATE TABLE t# (a# NUMBER(3), b$ VARCHAR2(5), \"Mixed\" CHAR(2))"), 0);
  ASSERT_EQ(c->Run("INSERT INTO t# (a#, b$, \"Mixed\") VALUES (1, 'x', 'ab')"), 0);
  // A self-join where the alias x and the bare table name t# each qualify columns.
  EXPECT_EQ(c->Query("SELECT x.a#, t#.b$, x.\"Mixed\" FROM t# x, t# WHERE x.a# = t#.a#"),
            (Rows{{"1", "x", "ab"}}));
  // The quoted column is stored in col$ as written, while the unquoted table is looked up as T#.
  EXPECT_EQ(c->One("SELECT name FROM sys.col$ WHERE obj# = (SELECT obj# FROM sys.obj$ WHERE name = "
                   "'T#') AND col# = 3"),
            "Mixed");
}

TEST_F(OraDict, SchemasSynonymsAndUsers) {
  // As SCOTT, emp is SCOTT's table with 3 rows; blake.emp is BLAKE's empty one; employees reaches
  // SCOTT's rows through a synonym.
  EXPECT_EQ(c->One("SELECT count(*) FROM emp"), "3");
  EXPECT_EQ(c->One("SELECT count(*) FROM blake.emp"), "0");
  EXPECT_EQ(c->One("SELECT count(*) FROM employees"), "3");
  EXPECT_EQ(c->One("SELECT scott.emp.ename FROM scott.emp WHERE empno = 7839"), "KING");
  EXPECT_EQ(c->One("SELECT b.amount FROM blake.bonus b"), "100");
  // Once logged on as BLAKE, unqualified names resolve in BLAKE's schema first.
  ASSERT_EQ(c->Logon("blake", "panther"), 0);
  EXPECT_EQ(c->One("SELECT count(*) FROM emp"), "0");
  EXPECT_EQ(c->One("SELECT count(*) FROM scott.emp"), "3");
  EXPECT_EQ(c->One("SELECT count(*) FROM scott.employees"), "3");
  // BLAKE may not create objects in SCOTT's schema, create users or write the dictionary; each
  // attempt gives 1031.
  EXPECT_EQ(c->Run("CREATE TABLE scott.x (a NUMBER)"), 1031);
  EXPECT_EQ(c->Run("CREATE INDEX mine ON scott.emp (sal)"), 1031);
  EXPECT_EQ(c->Run("CREATE USER eve IDENTIFIED BY pw"), 1031);
  EXPECT_EQ(c->Run("INSERT INTO sys.obj$ VALUES (1,1,'X',1,2,NULL,NULL,1,NULL)"), 1031);
  // A wrong password, an unknown user and sys with an empty password all give 1017.
  EXPECT_EQ(c->Logon("blake", "wrong"), 1017);
  EXPECT_EQ(c->Logon("nobody", "x"), 1017);
  EXPECT_EQ(c->Logon("sys", ""), 1017);
  // A user changes its own password, not another's.
  EXPECT_EQ(c->Run("ALTER USER blake IDENTIFIED BY \"Black Cat\""), 0);
  // The login store is keyed by the upper-case user name and keeps the password as written, blank
  // and case included.
  EXPECT_EQ(c->logins["BLAKE"], "Black Cat");
  EXPECT_EQ(c->Run("ALTER USER scott IDENTIFIED BY x"), 1031);
  // SYSTEM is an administrator, which the user creation and drops below need.
  ASSERT_EQ(c->Logon("system", "manager"), 0);
  // Passwords go to the login store as written; the dictionary keeps none.
  EXPECT_EQ(c->Run("CREATE USER Eve IDENTIFIED BY SeCret"), 0);
  EXPECT_EQ(c->logins["EVE"], "SeCret");
  // eve unquoted is the same user as Eve, so the second CREATE gives 1920 and leaves the stored
  // password alone.
  EXPECT_EQ(c->Run("CREATE USER eve IDENTIFIED BY other"), 1920);
  EXPECT_EQ(c->logins["EVE"], "SeCret");
  // Altering an unknown user gives 1918.
  EXPECT_EQ(c->Run("ALTER USER nobody IDENTIFIED BY x"), 1918);
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.user$ WHERE password IS NOT NULL"), "0");
  {
    // (SYS.OBJAUTH$ holds the object grants, no secret.)
    dbc::Statement st(c->db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%AUTH%' AND "
                             "name NOT LIKE '%OBJAUTH$%'");
    // The count must be 0: no SQLite table other than the object grant table has AUTH in its name.
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.integer(0), 0);
  }
  // A login store that refuses fails the statement and leaves no user.
  c->ses.set_password = [](const std::string &, const std::string &) { return 988; };
  // The hook's number becomes the statement's error, and no user$ row is kept for the refused
  // user.
  EXPECT_EQ(c->Run("CREATE USER mallory IDENTIFIED BY x"), 988);
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.user$ WHERE name = 'MALLORY'"), "0");
  c->ses.set_password = nullptr;
  // With no hook set, CREATE USER is refused with 1031; the hook is then put back, writing into
  // logins.
  EXPECT_EQ(c->Run("CREATE USER mallory IDENTIFIED BY x"), 1031);
  c->ses.set_password = [this](const std::string &u, const std::string &p) {
    c->logins[u] = p;
    return 0;
  };
  // A link that is not defined gives 2019.
  EXPECT_EQ(c->Run("SELECT * FROM dual@evil"), 2019);
  // A user name reaches SQL only as a bound value.
  EXPECT_EQ(c->Run("CREATE USER \"x'); DROP TABLE emp; --\" IDENTIFIED BY pw"), 0);
  // The quoted name with a quote and DROP inside it became a user, and emp still has its 3 rows.
  EXPECT_EQ(c->One("SELECT count(*) FROM scott.emp"), "3");
  // BLAKE still owns objects, so a plain DROP USER gives 1922. CASCADE then removes its login, its
  // user$ row and its BONUS table.
  EXPECT_EQ(c->Run("DROP USER blake"), 1922);
  EXPECT_EQ(c->Run("DROP USER blake CASCADE"), 0);
  EXPECT_EQ(c->logins.count("BLAKE"), 0u);
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.user$ WHERE name = 'BLAKE'"), "0");
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.obj$ WHERE name = 'BONUS'"), "0");
  // The user is gone, so a second drop gives 1918.
  EXPECT_EQ(c->Run("DROP USER blake"), 1918);
  // A public synonym made by SYSTEM resolves for SCOTT without a schema.
  ASSERT_EQ(c->Run("CREATE PUBLIC SYNONYM emps FOR scott.emp"), 0);
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  EXPECT_EQ(c->One("SELECT count(*) FROM emps"), "3");
  EXPECT_EQ(c->Run("DROP SYNONYM employees"), 0);
  // A second drop of the same synonym gives 1434, and afterwards the name resolves to nothing,
  // giving 942.
  EXPECT_EQ(c->Run("DROP SYNONYM employees"), 1434);
  EXPECT_EQ(c->Run("SELECT * FROM employees"), 942);
}

TEST_F(OraDict, DatabaseLinks) {
  // The link name matches in any case, with or without a schema and an alias, and the remote
  // dictionary tables answer too.
  EXPECT_EQ(c->One("SELECT count(*) FROM salgrade@remote"), "2");
  EXPECT_EQ(c->One("SELECT count(*) FROM scott.salgrade@REMOTE s"), "2");
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.obj$@remote ob WHERE ob.name = 'SALGRADE'"), "1");
  std::string m;
  EXPECT_EQ(c->Run("SELECT * FROM emp@nolink", nullptr, &m), 2019);
  // The message begins with the code padded to five digits.
  EXPECT_EQ(m.rfind("ORA-02019", 0), 0u);
  // A synonym may stand for an object behind a link.
  ASSERT_EQ(c->Run("CREATE SYNONYM grades FOR scott.salgrade@remote"), 0);
  EXPECT_EQ(c->One("SELECT count(*) FROM grades g WHERE g.grade > 0"), "2");
  // A link whose database name is a path reaches nothing.
  EXPECT_EQ(c->Run("SELECT * FROM dual@nowhere"), 2019);
  // Trying the link must leave no file named no in the fixture directory.
  EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
}

TEST_F(OraDict, RowIdsAndForUpdate) {
  Rows r = c->Query("SELECT rowid, deptno FROM dept ORDER BY deptno");
  ASSERT_EQ(r.size(), 3u);
  // A row id text is eight hex digits, a dot, four, a dot and four: 18 characters, with department
  // 10 first as 00000001.0000.0000.
  EXPECT_EQ(r[0][0], "00000001.0000.0000");
  EXPECT_EQ(r[1][0].size(), 18u);
  // The second row id is deptno 20's row; its loc reads back padded to the CHAR width.
  ASSERT_EQ(c->Run("UPDATE dept SET loc = 'BOSTON' WHERE rowid = '00000002.0000.0000'"), 0);
  EXPECT_EQ(c->One("SELECT loc FROM dept WHERE deptno = 20"), "BOSTON       "); // CHAR(13)
  EXPECT_EQ(c->One("SELECT d.rowid FROM dept d WHERE deptno = 30"), "00000003.0000.0000");
  // FOR UPDATE OF adds dept's row id as a second, hidden column at index 1, so the row carries "1"
  // and the description counts 2 columns.
  Rows f = c->Query("SELECT dname FROM dept WHERE deptno = 10 FOR UPDATE OF dname");
  EXPECT_TRUE(c->last.for_update);
  ASSERT_EQ(c->last.rowid_column, 1);
  EXPECT_EQ(f, (Rows{{"ACCOUNTING", "1"}}));
  EXPECT_EQ(c->descs.size(), 2u);
  // A view gives no row id column, so only KING comes back and rowid_column is -1.
  EXPECT_EQ(c->Query("SELECT ename FROM emp_v WHERE empno = 7839 FOR UPDATE"), (Rows{{"KING"}}));
  EXPECT_EQ(c->last.rowid_column, -1);
  // The text puts the low 32 bits first, then bits 32 to 47, then the top 16 bits:
  // 0x0002000123456789 becomes 23456789, 0001, 0002.
  EXPECT_EQ(OraRowidText(0x0002000123456789LL), "23456789.0001.0002");
  int64_t back = 0;
  // Parsing is the inverse and restores the same 64-bit value.
  EXPECT_TRUE(OraRowidParse("23456789.0001.0002", &back));
  EXPECT_EQ(back, 0x0002000123456789LL);
  // A non-hex digit makes the parse fail.
  EXPECT_FALSE(OraRowidParse("2345678g.0001.0002", &back));
  EXPECT_EQ(c->One("SELECT dname FROM dept d WHERE d.rowid = '00000001.0000.0000'"), "ACCOUNTING");
}

TEST_F(OraDict, DescribeFromDeclaredTypesAndExpressions) {
  c->Query("SELECT * FROM emp");
  struct Want {
    int type, size, precision, scale;
  };
  // One entry per emp column, in table order. Every NUMBER describes with size 22 and the DATE
  // with 7; the sixth column, for example, has precision 7 and scale 2.
  const Want want[] = {
      {ORA_NUMBER, 22, 4, 0},      {ORA_VARCHAR2, 10, 0, 0}, {ORA_CHAR, 9, 0, 0},
      {ORA_NUMBER, 22, 4, 0},      {ORA_DATE, 7, 0, 0},      {ORA_NUMBER, 22, 7, 2},
      {ORA_NUMBER, 22, 49, -127},  {ORA_NUMBER, 22, 2, 0},   {ORA_LONG, 0, 0, 0},
      {ORA_LONGRAW, 0, 0, 0},      {ORA_RAW, 8, 0, 0},       {ORA_ROWID, 18, 0, 0},
      {ORA_NUMBER, 22, 126, -127}, {ORA_MLSLABEL, 255, 0, 0}};
  ASSERT_EQ(c->descs.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(c->descs[i].type, want[i].type) << i;
    EXPECT_EQ(c->descs[i].size, want[i].size) << i;
    EXPECT_EQ(c->descs[i].precision, want[i].precision) << i;
    EXPECT_EQ(c->descs[i].scale, want[i].scale) << i;
  }
  EXPECT_EQ(c->descs[0].name, "EMPNO");
  // EMPNO is described as not nullable.
  EXPECT_EQ(c->descs[0].nullok, 0);
  // Expression columns are described by their value: the literal 'abc' is CHAR of size 3, a bare
  // null is VARCHAR2, the alias names the count TOTAL, and ename || job has size 10 + 9 = 19.
  c->Query("SELECT ename, 'abc' lit, 12 n, null, count(*) total, sysdate, sal * 2, ename || job "
           "FROM emp GROUP BY ename, job, sal");
  ASSERT_EQ(c->descs.size(), 8u);
  EXPECT_EQ(c->descs[0].name, "ENAME");
  EXPECT_EQ(c->descs[1].name, "LIT");
  EXPECT_EQ(c->descs[1].type, ORA_CHAR);
  EXPECT_EQ(c->descs[1].size, 3);
  EXPECT_EQ(c->descs[2].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[3].type, ORA_VARCHAR2);
  EXPECT_EQ(c->descs[4].name, "TOTAL");
  EXPECT_EQ(c->descs[4].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[5].type, ORA_DATE);
  EXPECT_EQ(c->descs[6].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[7].type, ORA_VARCHAR2);
  EXPECT_EQ(c->descs[7].size, 19);
  // A LONG keeps text as text.
  ASSERT_EQ(c->Run("UPDATE emp SET notes = '007' WHERE empno = 7839"), 0);
  EXPECT_EQ(c->One("SELECT notes FROM emp WHERE empno = 7839"), "007");
  // Computed view columns keep their Oracle types in the dictionary.
  ASSERT_EQ(c->Run("CREATE VIEW pay AS SELECT ename, sal * 12 yearly, hiredate + 1 start_day, 'X' "
                   "flag FROM emp"),
            0);
  EXPECT_EQ(c->Query("SELECT co.name, co.type#, co.length FROM sys.col$ co, sys.obj$ ob WHERE "
                     "ob.name = 'PAY' AND "
                     "co.obj# = ob.obj# ORDER BY co.col#"),
            (Rows{{"ENAME", "1", "10"},
                  {"YEARLY", "2", "22"},
                  {"START_DAY", "12", "7"},
                  {"FLAG", "96", "1"}}));
  // KING's yearly pay is 5000 × 12 = 60000.
  EXPECT_EQ(c->One("SELECT yearly FROM pay WHERE ename = 'KING'"), "60000");
  // Views get Oracle's column names.
  EXPECT_EQ(c->Query("SELECT name FROM sys.col$ WHERE obj# = (SELECT obj# FROM sys.obj$ WHERE name "
                     "= 'EMP_V') ORDER BY col#"),
            (Rows{{"EMPNO"}, {"ENAME"}}));
}

TEST_F(OraDict, DdlAndCommands) {
  // The statements run in order, and each relies on the ones before it. The INSERT of c 'y' takes
  // a's default 0, the UPDATE makes a 1 and c 'z', the DELETE of a = 5 finds nothing, and the
  // INSERT ... SELECT adds 11. t1_check copies both rows before the rename.
  const char *ok[] = {
      "CREATE TABLE t1 (a NUMBER(5) DEFAULT 0 NOT NULL, b DATE DEFAULT SYSDATE, c VARCHAR2(20) "
      "CHECK (c <> 'x')) "
      "TABLESPACE users",
      "CREATE OR REPLACE VIEW v1 AS SELECT a, b FROM t1 WITH CHECK OPTION",
      "CREATE OR REPLACE VIEW v1 (x) AS SELECT a FROM t1",
      "COMMENT ON COLUMN t1.a IS 'the a'",
      "INSERT INTO t1 (c) VALUES ('y')",
      "UPDATE t1 x SET x.a = x.a + 1, c = 'z' WHERE x.c = 'y'",
      "DELETE FROM t1 x WHERE x.a = 5",
      "INSERT INTO t1 (a, c) SELECT a + 10, c FROM t1",
      "CREATE TABLE t1_check AS SELECT a, c FROM t1",
      "GRANT SELECT ON t1 TO PUBLIC",
      "RENAME t1 TO t2",
      "TRUNCATE TABLE t2",
      "DROP VIEW v1",
      "DROP TABLE t2",
  };
  for (const char *s : ok) {
    std::string m;
    EXPECT_EQ(c->Run(s, nullptr, &m), 0) << s << "\n" << m << "\n" << c->last.sql;
  }
  EXPECT_EQ(c->Query("SELECT a, c FROM t1_check ORDER BY a"), (Rows{{"1", "z"}, {"11", "z"}}));
  // After RENAME and the drops, none of the three names is left in obj$, and the column comment
  // went with its table.
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.obj$ WHERE name IN ('T1', 'T2', 'V1')"), "0");
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.com$ WHERE comment$ = 'the a'"), "0");
}

// The kind decides row counts, transactions and dictionary upkeep in the
// call layer: it comes from the statement's first word, after any comments.
TEST_F(OraDict, StatementKindsFollowTheFirstWord) {
  // Both CREATE texts begin with the same word yet map to Ddl and Command, and the empty text
  // adapts without error to Empty.
  const struct {
    const char *text;
    OraKind kind;
  } cases[] = {
      {"SELECT ename FROM emp", OraKind::Query},
      {"/* a note */ INSERT INTO emp (empno) VALUES (99)", OraKind::Insert},
      {"-- a note\nDELETE FROM emp WHERE empno = 99", OraKind::Delete},
      {"update emp SET sal = sal WHERE empno = 99", OraKind::Update},
      {"CREATE TABLE kinds_t (a NUMBER)", OraKind::Ddl},
      {"CREATE SYNONYM kinds_s FOR emp", OraKind::Command},
      {"COMMIT", OraKind::Commit},
      {"ROLLBACK", OraKind::Rollback},
      {"", OraKind::Empty},
  };
  for (const auto &k : cases) {
    OraAdapted a;
    std::string m;
    // OraAdapt is called directly, so each text is only adapted into a, not run.
    ASSERT_EQ(OraAdapt(c->db, &c->ses, k.text, &a, &m), 0) << k.text << "\n" << m;
    EXPECT_EQ(a.kind, k.kind) << k.text;
  }
}

TEST_F(OraDict, MalformedTextsAreRefusedNotRun) {
  // 5000 opening parentheses followed by 1 tests deep nesting.
  const std::string deep(5000, '(');
  const std::string texts[] = {
      ";",
      "SELECT",
      "SELECT FROM",
      "SELECT * FROM",
      "SELECT a FROM emp WHERE",
      "(((",
      ")))",
      "SELECT 1 || FROM dual",
      "SELECT / 2 FROM dual",
      "SELECT 1 / FROM dual",
      "UPDATE",
      "DELETE",
      "INSERT INTO",
      "CREATE",
      "CREATE TABLE",
      "CREATE INDEX i ON",
      "DROP",
      "COMMENT ON",
      "SELECT a.(+) FROM emp",
      "SELECT * FROM emp@",
      "SELECT CASE WHEN 1 THEN FROM dual",
      "SELECT \"\" FROM dual",
      "CREATE USER",
      "ALTER USER x",
      "SELECT 1 FROM dual; DROP TABLE emp",
      "SELECT * FROM emp, WHERE 1 = 1",
      "SELECT a,, b FROM emp",
      "SELECT * FROM dual WHERE rownum <",
      "CREATE DATABASE LINK l",
      deep + "1",
  };
  // Each text fails: the adapter refuses it with an Oracle error and leaves
  // nothing to run, or what it passes on is refused by SQLite.
  for (const std::string &t : texts) {
    OraAdapted a;
    std::string m;
    // On refusal, rc is the Oracle error number.
    int rc = OraAdapt(c->db, &c->ses, t, &a, &m);
    if (rc != 0) {
      char head[16];
      // For example, rc 900 gives "ORA-00900", which must start the message.
      std::snprintf(head, sizeof head, "ORA-%05d", rc);
      EXPECT_EQ(m.rfind(head, 0), 0u) << t << "\n" << m;
      EXPECT_EQ(a.kind, OraKind::Empty) << t;
      EXPECT_TRUE(a.sql.empty() && a.items.empty()) << t << "\n" << a.sql;
      continue;
    }
    // A text that passes must not be of kind Command and must carry SQL that SQLite refuses to
    // prepare.
    EXPECT_NE(a.kind, OraKind::Command) << t;
    ASSERT_FALSE(a.sql.empty()) << t;
    dbc::Statement st;
    EXPECT_FALSE(st.prepare(c->db, a.sql).ok()) << t << "\n" << a.sql;
  }
  // No text, the one ending in DROP TABLE emp included, changed emp.
  EXPECT_EQ(c->One("SELECT count(*) FROM emp"), "3");
}

TEST_F(OraDict, LongConcatenationChainsRun) {
  std::string q = "SELECT 'a'";
  for (int i = 0; i < 300; ++i) q += " || 'a'";
  // One literal plus 300 concatenated ones gives 301 characters.
  EXPECT_EQ(c->One(q + " FROM dual").size(), 301u);
}

TEST_F(OraDict, NamesThatDifferOnlyInCaseAreDifferentObjects) {
  // Each quoted name differs from an unquoted one only by case, so each creates an object separate
  // from DEPT or EMP_V.
  static const char *ddl[] = {
      "CREATE TABLE \"Dept\" (a NUMBER)",        "CREATE TABLE \"dept\" (b VARCHAR2(5))",
      "CREATE TABLE \"a~b\" (c NUMBER)",         "CREATE VIEW \"emp_v\" AS SELECT ename FROM emp",
      "CREATE INDEX \"dept_i\" ON \"dept\" (b)", "INSERT INTO \"Dept\" VALUES (1)",
      "INSERT INTO \"dept\" VALUES ('low')",     "COMMENT ON TABLE \"dept\" IS 'lower case'",
  };
  for (const char *sql : ddl) {
    std::string m;
    ASSERT_EQ(c->Run(sql, nullptr, &m), 0) << sql << "\n" << m << "\n" << c->last.sql;
  }
  // Unquoted dept still means DEPT, with its 3 rows.
  EXPECT_EQ(c->One("SELECT count(*) FROM dept"), "3");
  EXPECT_EQ(c->One("SELECT a FROM \"Dept\""), "1");
  EXPECT_EQ(c->One("SELECT b FROM scott.\"dept\""), "low");
  EXPECT_EQ(c->One("SELECT count(*) FROM \"emp_v\""), "3");
  EXPECT_EQ(c->One("SELECT count(*) FROM \"a~b\""), "0");
  // Names sort by byte, upper case before lower case: DEPT, Dept, EMP_V, a~b, dept, dept_i, emp_v.
  EXPECT_EQ(
      Col(c->Query(
              "SELECT ob.name, ob.type FROM sys.obj$ ob, sys.user$ us WHERE us.name = 'SCOTT' AND "
              "ob.owner# = us.user# AND upper(ob.name) IN ('DEPT', 'EMP_V', 'DEPT_I', 'A~B') ORDER "
              "BY 1"),
          0),
      (V{"DEPT", "Dept", "EMP_V", "a~b", "dept", "dept_i", "emp_v"}));
  EXPECT_EQ(c->One("SELECT co.comment$ FROM sys.com$ co, sys.obj$ ob WHERE ob.name = 'dept' AND "
                   "co.obj# = ob.obj#"),
            "lower case");
  // Dropping "Dept" leaves the unquoted DEPT and its 3 rows untouched.
  EXPECT_EQ(c->Run("DROP TABLE \"Dept\""), 0);
  EXPECT_EQ(c->Run("SELECT * FROM \"Dept\""), 942);
  EXPECT_EQ(c->One("SELECT count(*) FROM dept"), "3");
  // Dropping the user drops its objects of every spelling.
  ASSERT_EQ(c->Logon("system", "manager"), 0);
  ASSERT_EQ(c->Run("DROP USER scott CASCADE"), 0);
  EXPECT_EQ(
      c->One(
          "SELECT count(*) FROM sys.obj$ WHERE upper(name) IN ('DEPT', 'EMP_V', 'DEPT_I', 'A~B')"),
      "0");
}

// Reading another user's table is open; writing it needs a grant of that
// privilege to the writer or to PUBLIC, which only the owner or an
// administrator gives or takes back. Administrators write anywhere.
TEST_F(OraDict, WritingAnotherUsersTableNeedsAGrant) {
  struct Step {
    const char *user;
    const char *sql;
    int rc;
  };
  // Steps run in order, each after a fresh logon as its user, so each grant or revoke affects the
  // steps that follow.
  const Step steps[] = {
      {"blake", "SELECT count(*) FROM scott.dept", 0},
      {"blake", "INSERT INTO scott.dept VALUES (50, 'X', 'Y')", 1031},
      {"blake", "UPDATE scott.dept SET loc = 'Z'", 1031},
      {"blake", "DELETE FROM scott.dept", 1031},
      {"blake", "CREATE SYNONYM d FOR scott.dept", 0},
      {"blake", "DELETE FROM d", 1031},
      {"blake", "GRANT INSERT ON scott.dept TO blake", 1031},
      {"scott", "GRANT INSERT, UPDATE ON dept TO blake", 0},
      {"scott", "GRANT SELECT ON dept TO blake", 0}, // accepted, reading is open anyway
      {"scott", "GRANT INSERT ON dept TO nosuch", 1918},
      {"blake", "INSERT INTO scott.dept VALUES (50, 'X', 'Y')", 0},
      {"blake", "UPDATE scott.dept SET loc = 'Z' WHERE deptno = 50", 0},
      {"blake", "DELETE FROM d WHERE deptno = 50", 1031},
      {"scott", "REVOKE INSERT ON dept FROM blake", 0},
      {"scott", "GRANT DELETE ON dept TO PUBLIC", 0},
      {"blake", "INSERT INTO scott.dept VALUES (60, 'X', 'Y')", 1031},
      {"blake", "DELETE FROM d WHERE deptno = 50", 0},
      {"system", "INSERT INTO scott.dept VALUES (70, 'S', 'Y')", 0},
      {"system", "REVOKE ALL ON scott.dept FROM PUBLIC", 0},
      {"blake", "DELETE FROM scott.dept WHERE deptno = 70", 1031},
  };
  const std::map<std::string, std::string> passwords = {
      {"blake", "panther"}, {"scott", "tiger"}, {"system", "manager"}};
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.user) + ": " + s.sql);
    ASSERT_EQ(c->Logon(s.user, passwords.at(s.user)), 0);
    EXPECT_EQ(c->Run(s.sql), s.rc);
  }
  // Only deptno 70 is left, giving 1. 50 was added and then deleted through the synonym once
  // PUBLIC held DELETE. 60 was refused once INSERT was revoked. 70 was added by SYSTEM, and
  // BLAKE's delete of it was refused after PUBLIC lost every grant.
  EXPECT_EQ(c->One("SELECT count(*) FROM scott.dept WHERE deptno >= 50"), "1");
}

// Opening a dictionary made before some of its tables existed adds them,
// and only them; opening a whole one changes nothing.
TEST(OraDictOpen, AddsTheTablesAnOlderDictionaryLacks) {
  zortest::TempDir tmp;
  std::string path = tmp.path() + "/old.db";
  auto tables = [](sqlite3 *db) {
    std::vector<std::string> names;
    dbc::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (q.next()) names.emplace_back(q.text(0));
    return names;
  };
  auto count = [](sqlite3 *db, const char *sql) {
    dbc::Statement q(db, sql);
    return q.next() ? q.integer(0) : -1;
  };
  std::vector<std::string> whole;
  {
    // Conn builds a whole dictionary plus one table, and its table list is recorded before two SYS
    // tables are dropped with plain SQLite.
    Conn made(tmp.path(), "old");
    ASSERT_EQ(made.Run("CREATE TABLE kept (a NUMBER)"), 0);
    whole = tables(made.db);
    ASSERT_TRUE(dbc::exec(made.db, "DROP TABLE \"SYS.VIEWCOL$\"").ok());
    ASSERT_TRUE(dbc::exec(made.db, "DROP TABLE \"SYS.TRIGGERCOL$\"").ok());
  }
  // The first open must put back the two dropped tables; the second must change nothing.
  for (int open = 0; open < 2; open++) {
    SCOPED_TRACE(open);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // schema_version is read before each open but compared only after the second, because the
    // first open recreates tables.
    const int64_t version = count(db, "PRAGMA schema_version");
    OraSession ses;
    EXPECT_EQ(OraDictOpen(db, &ses), 0);
    // The list must equal the recorded whole list, so only the two dropped tables were added.
    EXPECT_EQ(tables(db), whole);
    EXPECT_EQ(count(db, "SELECT count(*) FROM \"SYS.DUAL\""), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM \"SYS.USER$\""), 2); // SYS and PUBLIC
    if (open == 1) {
      EXPECT_EQ(count(db, "PRAGMA schema_version"), version);
    }
    sqlite3_close(db);
  }
}
