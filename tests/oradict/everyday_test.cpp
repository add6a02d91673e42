// What an Oracle user reaches for first: the month functions and
// TRANSLATE, ANY/SOME/ALL comparisons, the dictionary views and sequences,
// each as Oracle 7 gives them.
#include "fixture.h"

#include <span>

namespace {

using V = std::vector<std::string>;

// Each row as its columns joined by '|'.
V Joined(const Rows &rows) {
  // NULL columns reach this function as the text "<null>", as the expected rows in the cases below
  // show.
  V out;
  for (const auto &r : rows) {
    std::string line;
    // The separator goes before every column but the first. A one-column row is therefore its
    // value alone, and a row with no columns is an empty string.
    for (size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i];
    out.push_back(line);
  }
  return out;
}

// A statement and what it gives: its rows, columns joined by '|', or the
// Oracle error.
struct Case {
  const char *sql;
  V want;
  // Zero means the statement must succeed and its rows must equal want. Any other value is the
  // Oracle number Run must return, and want is then ignored.
  int code = 0;
};

// The cases run in order on one connection, so a later case sees what earlier ones created or
// advanced; the sequence cases depend on this.
void RunCases(Conn &c, std::span<const Case> cases) {
  for (const Case &k : cases) {
    Rows r;
    std::string m;
    // Run returns the Oracle number, or 0 on success, and fills the rows and the message. A wrong
    // number stops the test at that case, printing the message and c.last.sql.
    ASSERT_EQ(c.Run(k.sql, &r, &m), k.code) << k.sql << "\n" << m << "\n" << c.last.sql;
    if (!k.code) {
      EXPECT_EQ(Joined(r), k.want) << k.sql << "\n" << c.last.sql;
    }
  }
}

TEST_F(OraDict, MonthFunctionsTranslateAndQuantifiedComparisons) {
  // Worked values from these cases. 31 January plus one month clamps to 28 February, and 28
  // February, a last day, goes to 31 March. A month count of -2.7 acts as -2. MONTHS_BETWEEN of 2
  // February and 1 January is 1 + 1/31. 1.5 days is 1.5/31 months, so times 62 gives 3.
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
      // Format elements are read in any case; a word that is none fails.
      {"SELECT TO_CHAR(TO_DATE('1995-01-15 22:30:05', 'yyyy-Mm-dD hh24:mi:Ss'), "
       "'YYYY-MM-DD HH24:MI:SS') FROM dual",
       {"1995-01-15 22:30:05"}},
      {"SELECT TO_CHAR(TO_DATE('15-feb-1996', 'dd-mon-yyyy'), 'YYYY-MM-DD') FROM dual",
       {"1996-02-15"}},
      {"SELECT TO_DATE('1995-01-15', 'YYYY-MM-DX') FROM dual", {}, 1821},
      {"SELECT ADD_MONTHS(TO_DATE('9999-12-01', 'YYYY-MM-DD'), 1) FROM dual", {}, 1841},
      // MONTHS_BETWEEN: whole months for the same day or two last days,
      // else the rest in months of 31 days.
      {"SELECT MONTHS_BETWEEN(TO_DATE('02-02-1995', 'MM-DD-YYYY'), "
       "TO_DATE('01-01-1995', 'MM-DD-YYYY')) FROM dual",
       {"1.03225806451612903225806451612903225806"}},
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
  // An empty subquery makes ALL true for every row, giving 3, and ANY false, giving 0. A NULL comm
  // leaves ALL and NOT ANY unknown, so those cases count no rows.
  RunCases(*c, cases);
  // The month functions describe as Oracle's do.
  c->Query("SELECT ADD_MONTHS(hiredate, 1), LAST_DAY(hiredate), NEXT_DAY(hiredate, 'MON'), "
           "MONTHS_BETWEEN(hiredate, hiredate), TRANSLATE(ename, 'A', 'B') FROM emp");
  // descs holds the column descriptions of the last Query. The three date functions describe as
  // DATE, MONTHS_BETWEEN as NUMBER and TRANSLATE as VARCHAR2.
  ASSERT_EQ(c->descs.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->descs[i].type, ORA_DATE) << i;
  EXPECT_EQ(c->descs[3].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[4].type, ORA_VARCHAR2);
}

TEST_F(OraDict, DictionaryViewsShowTheUsersObjects) {
  // text_length 28 is the length of the stored view text "SELECT empno, ename FROM emp".
  const Case cases[] = {
      {"SELECT table_name, tablespace_name, num_rows FROM user_tables ORDER BY 1",
       {"DEPT|SYSTEM|<null>", "EMP|SYSTEM|<null>"}},
      {"SELECT column_name, data_type, data_length, data_precision, data_scale, nullable, "
       "column_id FROM user_tab_columns WHERE table_name = 'EMP' AND column_id <= 8 "
       "ORDER BY column_id",
       {"EMPNO|NUMBER|22|4|0|N|1", "ENAME|VARCHAR2|10|<null>|<null>|Y|2",
        "JOB|CHAR|9|<null>|<null>|Y|3", "MGR|NUMBER|22|4|0|Y|4",
        "HIREDATE|DATE|7|<null>|<null>|Y|5", "SAL|NUMBER|22|7|2|Y|6", "COMM|FLOAT|22|49|<null>|Y|7",
        "DEPTNO|NUMBER|22|2|0|Y|8"}},
      {"SELECT table_name, column_name FROM user_tab_columns WHERE table_name = 'EMP_V' "
       "ORDER BY column_id",
       {"EMP_V|EMPNO", "EMP_V|ENAME"}},
      {"SELECT object_name, object_type, status FROM user_objects ORDER BY 2, 1",
       {"EMP_ENAME|INDEX|VALID", "EMP_JOB|INDEX|VALID", "PK_DEPT|INDEX|VALID", "PK_EMP|INDEX|VALID",
        "PAYROLL|PACKAGE|VALID", "FIRE|PROCEDURE|VALID", "EMPLOYEES|SYNONYM|VALID",
        "DEPT|TABLE|VALID", "EMP|TABLE|VALID", "EMP_V|VIEW|VALID"}},
      {"SELECT COUNT(*) FROM user_objects WHERE object_type NOT IN ('PROCEDURE', 'PACKAGE') "
       "AND (created IS NULL OR last_ddl_time IS NULL)",
       {"0"}},
      {"SELECT view_name, text_length, text FROM user_views",
       {"EMP_V|28|SELECT empno, ename FROM emp"}},
      {"SELECT index_name, table_owner, table_name, table_type, uniqueness, tablespace_name, "
       "status FROM user_indexes ORDER BY 1",
       {"EMP_ENAME|SCOTT|EMP|TABLE|UNIQUE|SYSTEM|VALID",
        "EMP_JOB|SCOTT|EMP|TABLE|NONUNIQUE|SYSTEM|VALID",
        "PK_DEPT|SCOTT|DEPT|TABLE|UNIQUE|SYSTEM|VALID",
        "PK_EMP|SCOTT|EMP|TABLE|UNIQUE|SYSTEM|VALID"}},
      {"SELECT index_name, table_name, column_name, column_position, column_length "
       "FROM user_ind_columns WHERE index_name = 'EMP_JOB' ORDER BY column_position",
       {"EMP_JOB|EMP|JOB|1|9", "EMP_JOB|EMP|MGR|2|22"}},
      {"SELECT owner, constraint_name, constraint_type, table_name, r_owner, r_constraint_name, "
       "delete_rule, status FROM user_constraints ORDER BY 2",
       {"SCOTT|FK_DEPTNO|R|EMP|SCOTT|PK_DEPT|NO ACTION|ENABLED",
        "SCOTT|PK_DEPT|P|DEPT|<null>|<null>|<null>|ENABLED",
        "SCOTT|PK_EMP|P|EMP|<null>|<null>|<null>|ENABLED"}},
      {"SELECT owner, constraint_name, table_name, column_name, position FROM user_cons_columns "
       "ORDER BY 2",
       {"SCOTT|FK_DEPTNO|EMP|DEPTNO|1", "SCOTT|PK_DEPT|DEPT|DEPTNO|1", "SCOTT|PK_EMP|EMP|EMPNO|1"}},
      {"SELECT COUNT(*) FROM user_sequences", {"0"}},
      {"SELECT username, default_tablespace, temporary_tablespace FROM user_users",
       {"SCOTT|SYSTEM|SYSTEM"}},
      {"SELECT username FROM all_users ORDER BY 1", {"BLAKE", "SCOTT", "SYS", "SYSTEM"}},
      {"SELECT COUNT(*) FROM all_users a, user_users u WHERE a.user_id = u.user_id AND "
       "a.created = u.created",
       {"1"}},
      {"SELECT * FROM cat ORDER BY 1",
       {"DEPT|TABLE", "EMP|TABLE", "EMPLOYEES|SYNONYM", "EMP_V|VIEW"}},
      {"SELECT tname, tabtype, clusterid FROM tab ORDER BY 1",
       {"DEPT|TABLE|<null>", "EMP|TABLE|<null>", "EMPLOYEES|SYNONYM|<null>", "EMP_V|VIEW|<null>"}},
      // ALL_: the user's own, and what a grant shows; BLAKE granted nothing yet.
      {"SELECT owner, table_name FROM all_tables ORDER BY 1, 2", {"SCOTT|DEPT", "SCOTT|EMP"}},
      {"SELECT DISTINCT owner FROM all_tab_columns ORDER BY 1", {"SCOTT", "SYS"}},
      {"SELECT owner, object_type FROM all_objects WHERE object_name IN ('CAT', 'USER_TABLES') "
       "ORDER BY 1, 2",
       {"PUBLIC|SYNONYM", "PUBLIC|SYNONYM", "SYS|VIEW"}},
  };
  // The cases before this point run as the fixture's own user, scott.
  RunCases(*c, cases);
  // A grant shows another user's table in the ALL_ views, and only that one.
  ASSERT_EQ(c->Logon("blake", "panther"), 0);
  ASSERT_EQ(c->Run("GRANT SELECT ON bonus TO scott"), 0);
  EXPECT_EQ(Joined(c->Query("SELECT table_name FROM user_tables ORDER BY 1")), (V{"BONUS", "EMP"}));
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  // scott's ALL_ views gain blake's BONUS but not blake's EMP, since only the granted table shows.
  EXPECT_EQ(Joined(c->Query("SELECT owner, table_name FROM all_tables ORDER BY 1, 2")),
            (V{"BLAKE|BONUS", "SCOTT|DEPT", "SCOTT|EMP"}));
  EXPECT_EQ(Joined(c->Query("SELECT column_name, data_type, data_precision, data_scale FROM "
                            "all_tab_columns WHERE owner = 'BLAKE' ORDER BY column_id")),
            (V{"ENAME|VARCHAR2|<null>|<null>", "AMOUNT|NUMBER|6|2"}));
  // An administrator sees every table.
  ASSERT_EQ(c->Logon("system", "manager"), 0);
  // system sees both tables of each of the two users, hence 4.
  EXPECT_EQ(c->One("SELECT COUNT(*) FROM all_tables WHERE owner IN ('BLAKE', 'SCOTT')"), "4");
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  // The views describe as Oracle's: names and widths of their columns.
  c->Query("SELECT * FROM cat");
  ASSERT_EQ(c->descs.size(), 2u);
  EXPECT_EQ(c->descs[0].name, "TABLE_NAME");
  EXPECT_EQ(c->descs[0].size, 30);
  EXPECT_EQ(c->descs[1].name, "TABLE_TYPE");
  EXPECT_EQ(c->descs[1].size, 11);
  c->Query("SELECT data_type, data_length, nullable, column_id FROM user_tab_columns");
  ASSERT_EQ(c->descs.size(), 4u);
  EXPECT_EQ(c->descs[0].type, ORA_VARCHAR2);
  EXPECT_EQ(c->descs[0].size, 9);
  EXPECT_EQ(c->descs[1].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[2].size, 1);
  EXPECT_EQ(c->descs[3].type, ORA_NUMBER);
}

// A database made before the views existed gets them when it is opened.
TEST_F(OraDict, DictionaryViewsReachExistingDatabases) {
  // Removes the SYS. views and the three tables straight through SQLite, so the database looks as
  // if it had been made before they existed. Names are double-quoted because they contain a dot.
  std::vector<std::string> drop;
  {
    dbc::Statement q(c->db, "SELECT type, name FROM sqlite_master WHERE name IN ('SYS.CODE$', "
                            "'SYS.VIEW$', 'SYS.SEQ$') OR (type = 'view' AND name LIKE 'SYS.%')");
    while (q.next())
      drop.push_back(std::string("DROP ") + (q.text(0) == "view" ? "VIEW" : "TABLE") + " \"" +
                     std::string(q.text(1)) + "\"");
  }
  // More than ten objects must match, so the drops reach the views and not just the three tables.
  ASSERT_GT(drop.size(), 10u);
  for (const std::string &sql : drop) ASSERT_TRUE(dbc::exec(c->db, sql.c_str()).ok()) << sql;
  std::string m;
  // With the views gone, the current session reports 942 for user_tables.
  EXPECT_EQ(c->Run("SELECT * FROM user_tables", nullptr, &m), 942) << m;
  // A second connection on the same directory and name opens the database again, and that open
  // re-creates the views. It is given the fixture's logins before Logon.
  Conn again(dir, "prod");
  again.logins = c->logins;
  ASSERT_EQ(again.Logon("scott", "tiger"), 0);
  EXPECT_EQ(Joined(again.Query("SELECT * FROM cat ORDER BY 1")),
            (V{"DEPT|TABLE", "EMP|TABLE", "EMPLOYEES|SYNONYM", "EMP_V|VIEW"}));
  // The view kept before its text was: the query SQLite holds.
  EXPECT_EQ(again.One("SELECT COUNT(*) FROM user_views WHERE text LIKE 'SELECT%'"), "1");
}

TEST_F(OraDict, SequencesGiveEachNumberOnce) {
  // Trace of s1: NEXTVAL gives 1 and 2, and the "3/3/3" row takes one number for all its
  // references. The three dept rows take 4, 5 and 6, the insert takes 7, and the two inserted dept
  // rows take 8 and 9. The update takes 10 and stores 100. s2 stops after 20 with 8004, s3 cycles
  // from 3 back to its MINVALUE 1, and s4 counts down from -1.
  const Case cases[] = {
      {"CREATE SEQUENCE s1", {}},
      {"SELECT s1.CURRVAL FROM dual", {}, 8002},
      {"SELECT s1.NEXTVAL FROM dual", {"1"}},
      {"SELECT s1.nextval FROM dual", {"2"}},
      {"SELECT s1.CURRVAL, scott.s1.CURRVAL FROM dual", {"2|2"}},
      // One number per row, whatever the order and number of references.
      {"SELECT s1.CURRVAL || '/' || s1.NEXTVAL || '/' || scott.s1.NEXTVAL FROM dual", {"3/3/3"}},
      {"SELECT s1.NEXTVAL - s1.CURRVAL FROM dept", {"0", "0", "0"}},
      {"CREATE SEQUENCE s2 START WITH 10 INCREMENT BY 5 MAXVALUE 20 NOCYCLE CACHE 2", {}},
      {"SELECT s2.NEXTVAL FROM dual", {"10"}},
      {"SELECT s2.NEXTVAL FROM dual", {"15"}},
      {"SELECT s2.NEXTVAL FROM dual", {"20"}},
      {"SELECT s2.NEXTVAL FROM dual", {}, 8004},
      {"SELECT s2.CURRVAL FROM dual", {"20"}},
      {"CREATE SEQUENCE s3 START WITH 2 MINVALUE 1 MAXVALUE 3 CYCLE NOCACHE ORDER", {}},
      {"SELECT s3.NEXTVAL FROM dual", {"2"}},
      {"SELECT s3.NEXTVAL FROM dual", {"3"}},
      {"SELECT s3.NEXTVAL FROM dual", {"1"}},
      {"CREATE SEQUENCE s4 INCREMENT BY -2 NOMAXVALUE NOMINVALUE", {}},
      {"SELECT s4.NEXTVAL FROM dual", {"-1"}},
      {"SELECT s4.NEXTVAL FROM dual", {"-3"}},
      // In statements: rows numbered as they are written.
      {"CREATE TABLE t (id NUMBER, n VARCHAR2(5))", {}},
      {"INSERT INTO t VALUES (s1.NEXTVAL, 'a')", {}},
      {"INSERT INTO t SELECT s1.NEXTVAL, dname FROM dept WHERE deptno > 10", {}},
      {"UPDATE t SET id = s1.NEXTVAL * 10 WHERE n = 'a'", {}},
      {"SELECT id FROM t ORDER BY id", {"8", "9", "100"}},
      // Oracle's checks of the options, and its errors.
      {"CREATE SEQUENCE bad INCREMENT BY 0", {}, 4002},
      {"CREATE SEQUENCE bad MINVALUE 5 MAXVALUE 5", {}, 4004},
      {"CREATE SEQUENCE bad START WITH 0", {}, 4006},
      {"CREATE SEQUENCE bad START WITH 30 MAXVALUE 20", {}, 4008},
      {"CREATE SEQUENCE bad MAXVALUE 10 CYCLE CACHE 20", {}, 4013},
      {"CREATE SEQUENCE bad INCREMENT 2", {}, 922},
      {"CREATE SEQUENCE s1", {}, 955},
      {"CREATE SEQUENCE emp", {}, 955},
      {"SELECT nosuch.NEXTVAL FROM dual", {}, 2289},
      {"DROP SEQUENCE nosuch", {}, 2289},
      // The dictionary shows them.
      {"SELECT sequence_name || ' ' || min_value || ' ' || max_value || ' ' || increment_by || ' "
       "' || cycle_flag || order_flag || ' ' || cache_size || ' ' || last_number "
       "FROM user_sequences ORDER BY 1",
       {"S1 1 1e+27 1 NN 20 21", "S2 1 20 5 NN 2 30", "S3 1 3 1 YY 0 2",
        "S4 -1e+26 -1 -2 NN 20 -41"}},
      {"SELECT table_name FROM cat WHERE table_type = 'SEQUENCE' ORDER BY 1",
       {"S1", "S2", "S3", "S4"}},
      {"SELECT object_type FROM user_objects WHERE object_name = 'S1'", {"SEQUENCE"}},
      {"DROP SEQUENCE s4", {}},
      {"SELECT COUNT(*) FROM user_sequences", {"3"}},
      {"SELECT s4.CURRVAL FROM dual", {}, 2289},
  };
  RunCases(*c, cases);
  // s1 stood at 10 after the cases; this NEXTVAL takes 11, which the CURRVAL below repeats.
  c->Query("SELECT s1.NEXTVAL FROM dual");
  ASSERT_EQ(c->descs.size(), 1u);
  EXPECT_EQ(c->descs[0].type, ORA_NUMBER);
  EXPECT_EQ(c->One("SELECT s1.CURRVAL FROM dual"), "11");
  // A number taken inside a transaction stays taken when it rolls back;
  // the session's write lock on the data file does not stop NEXTVAL.
  ASSERT_TRUE(dbc::exec(c->db, "BEGIN IMMEDIATE").ok());
  ASSERT_EQ(c->Run("INSERT INTO t VALUES (s1.NEXTVAL, 'b')"), 0);
  ASSERT_TRUE(dbc::exec(c->db, "ROLLBACK").ok());
  EXPECT_EQ(c->One("SELECT COUNT(*) FROM t WHERE n = 'b'"), "0");
  EXPECT_EQ(c->One("SELECT s1.NEXTVAL FROM dual"), "13");
  // Another session takes the numbers after these, and has no CURRVAL of
  // its own yet.
  Conn other(dir, "prod");
  other.logins = c->logins;
  ASSERT_EQ(other.Logon("scott", "tiger"), 0);
  EXPECT_EQ(other.Run("SELECT s1.CURRVAL FROM dual"), 8002);
  EXPECT_EQ(other.One("SELECT s1.NEXTVAL FROM dual"), "14");
  EXPECT_EQ(c->One("SELECT s1.NEXTVAL FROM dual"), "15");
  EXPECT_EQ(other.One("SELECT s1.CURRVAL FROM dual"), "14");
  // Another user takes numbers once the owner grants SELECT.
  ASSERT_EQ(other.Logon("blake", "panther"), 0);
  EXPECT_EQ(other.Run("SELECT scott.s1.NEXTVAL FROM dual"), 2289);
  ASSERT_EQ(c->Run("GRANT SELECT ON s1 TO blake"), 0);
  EXPECT_EQ(other.One("SELECT scott.s1.NEXTVAL FROM dual"), "16");
}

} // namespace
