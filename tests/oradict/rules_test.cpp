// Rules of the Oracle server that a layer over SQLite would otherwise get
// wrong: ROWNUM numbering rows before ORDER BY and grouping, and tests no
// row passes, limits bound to the statement; blank-padded CHAR, in DECODE
// and CASE too; foreign keys only over a key; savepoints, writes through
// views, unique keys checked when a statement ends, single-row
// sub-queries, DATEs as text, the statements Oracle refuses.  Built into
// the client layer's tests as well (CATALOG_THROUGH_OCI), whose fixture
// runs every text through the calls; what needs the layer's calls and
// triggers runs there only.
#ifdef CATALOG_THROUGH_OCI
#include "ocidict_fixture.h"
#include "oraadmin.h"

#include <sys/stat.h>

#include <cstdio>
#else
#include "fixture.h"
#endif

namespace {

using V = std::vector<std::string>;

// Every row as its columns joined by '|'.
V Joined(const Rows &rows) {
  V r;
  for (const auto &row : rows) {
    std::string line;
    // The separator precedes every column but the first, so {"KING", "5000"} becomes "KING|5000"
    // and an empty row becomes "".
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
    r.push_back(line);
  }
  return r;
}

// want lists the joined rows in the order returned. An empty want asserts that the statement
// yields no rows.
struct Case {
  const char *sql;
  V want;
};

// A template lets both the plain fixture and the client-layer fixture use it; the connection needs
// Run(sql, Rows*, std::string*) and last.sql. The ASSERT returns from this helper only, so a
// failing statement skips the remaining cases of this call while the test goes on.
template <class Connection> void ExpectRows(Connection &c, const Case *b, const Case *e) {
  for (const Case *k = b; k != e; ++k) {
    Rows r;
    std::string m;
    ASSERT_EQ(c.Run(k->sql, &r, &m), 0) << k->sql << "\n" << m;
    EXPECT_EQ(Joined(r), k->want) << k->sql << "\n" << c.last.sql;
  }
}

// emp holds KING, JONES, ALLEN in that stored order.
TEST_F(OraDict, RownumNumbersRowsAsProducedBeforeSorting) {
  // KING and JONES are stored first, so ROWNUM <= 2 keeps those two before ORDER BY sorts them,
  // and ALLEN never appears. ROWNUM > 1 keeps nothing: the first candidate gets 1 and fails, so
  // the next candidate gets 1 again. In the UNION ALL each branch numbers its own rows, giving
  // KING from one branch and KING, JONES from the other.
  const Case cases[] = {
      {"SELECT ename FROM emp WHERE ROWNUM <= 2 ORDER BY ename", {"JONES", "KING"}},
      {"SELECT ename FROM emp WHERE ROWNUM < 3 ORDER BY ename DESC", {"KING", "JONES"}},
      {"SELECT ename FROM emp WHERE sal < 5000 AND ROWNUM = 1 ORDER BY ename", {"JONES"}},
      {"SELECT ename FROM emp WHERE ROWNUM <> 3 ORDER BY 1", {"JONES", "KING"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM <= 2", {"2"}},
      {"SELECT deptno, COUNT(*) FROM emp WHERE ROWNUM <= 2 GROUP BY deptno ORDER BY 1",
       {"10|1", "20|1"}},
      {"SELECT DISTINCT 1 FROM emp WHERE ROWNUM <= 2", {"1"}},
      // Joined rows are numbered, not the rows of one table.
      {"SELECT COUNT(*) FROM emp e, dept d WHERE e.deptno = d.deptno AND ROWNUM <= 2", {"2"}},
      {"SELECT COUNT(*) FROM emp, dept WHERE ROWNUM <= 4", {"4"}},
      {"SELECT COUNT(*) FROM emp, dept WHERE ROWNUM <= 4 AND emp.deptno > 0", {"4"}},
      // No row passes a test the first row fails.
      {"SELECT ename FROM emp WHERE ROWNUM > 1", {}},
      {"SELECT ename FROM emp WHERE ROWNUM = 2", {}},
      {"SELECT ename FROM emp WHERE ROWNUM >= 2 ORDER BY ename", {}},
      {"SELECT ename FROM emp WHERE 2 <= ROWNUM", {}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM > 1", {"0"}},
      // ... and every row passes one no row fails.
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM > 0", {"3"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM >= 1", {"3"}},
      // Top-N: the sub-query sorts, the outer block numbers its rows.
      {"SELECT * FROM (SELECT ename, sal FROM emp ORDER BY sal DESC) WHERE ROWNUM <= 2",
       {"KING|5000", "JONES|2975"}},
      {"SELECT ename FROM (SELECT ename FROM emp WHERE ROWNUM <= 2 ORDER BY ename) "
       "WHERE ename = 'ALLEN'",
       {}},
      {"SELECT ename FROM emp WHERE ROWNUM <= 1 UNION ALL SELECT ename FROM emp "
       "WHERE ROWNUM <= 2 ORDER BY 1",
       {"JONES", "KING", "KING"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

// A column's type as Oracle declares it, from its description.
std::string TypeText(const OraColumnDesc &d) {
  switch (d.type) {
  case ORA_VARCHAR2: return "VARCHAR2(" + std::to_string(d.size) + ")";
  case ORA_CHAR: return "CHAR(" + std::to_string(d.size) + ")";
  case ORA_DATE: return "DATE";
  // A precision of 0 means none was declared and prints bare NUMBER. Otherwise the scale is always
  // printed, so a NUMBER(4) column reads NUMBER(4,0).
  case ORA_NUMBER:
    return d.precision
               ? "NUMBER(" + std::to_string(d.precision) + "," + std::to_string(d.scale) + ")"
               : "NUMBER";
  // Any other type shows its numeric code, so an unexpected type still reads in the failure
  // output.
  default: return std::to_string(d.type);
  }
}

TEST_F(OraDict, CreateTableAsSelectCopiesColumnTypes) {
  // The setup statements run in order. The INSERT and the UPDATE exercise the copied DATE column,
  // adding a fourth row and moving KING's hire date on by one day.
  for (const char *sql :
       {"CREATE TABLE emp_copy AS SELECT * FROM emp",
        "CREATE TABLE emp_part AS SELECT ename, sal * 2 doubled, hiredate, job FROM emp "
        "WHERE deptno = 10",
        "CREATE TABLE emp_named (who, pay) AS SELECT ename, sal FROM emp",
        // The copied DATE column takes dates.
        "INSERT INTO emp_copy (empno, ename, hiredate, sal) VALUES (1, 'NEW', SYSDATE, 1.5)",
        "UPDATE emp_copy SET hiredate = hiredate + 1 WHERE empno = 7839"}) {
    std::string m;
    ASSERT_EQ(c->Run(sql, nullptr, &m), 0) << sql << "\n" << m;
  }
  struct TypeCase {
    const char *sql;
    V types;
    V nullable;
  };
  // Only empno comes back not nullable (nullok 0), carried over from emp by CREATE TABLE AS
  // SELECT. A renaming column list keeps the source types, while the expression sal * 2 describes
  // as NUMBER with no precision.
  const TypeCase cases[] = {
      {"SELECT empno, ename, job, hiredate, sal FROM emp_copy",
       {"NUMBER(4,0)", "VARCHAR2(10)", "CHAR(9)", "DATE", "NUMBER(7,2)"},
       {"0", "1", "1", "1", "1"}},
      {"SELECT ename, doubled, hiredate, job FROM emp_part",
       {"VARCHAR2(10)", "NUMBER", "DATE", "CHAR(9)"},
       {"1", "1", "1", "1"}},
      {"SELECT who, pay FROM emp_named", {"VARCHAR2(10)", "NUMBER(7,2)"}, {"1", "1"}},
  };
  for (const TypeCase &k : cases) {
    ASSERT_EQ(c->Run(k.sql), 0) << k.sql;
    V types, nullable;
    for (const OraColumnDesc &d : c->descs) {
      types.push_back(TypeText(d));
      // nullok becomes "0" or "1", so this vector compares the same way as the type texts.
      nullable.push_back(std::to_string(d.nullok));
    }
    EXPECT_EQ(types, k.types) << k.sql;
    EXPECT_EQ(nullable, k.nullable) << k.sql;
  }
  // A COUNT(*) of 4 is emp's three rows plus the inserted one. 1981-11-18 is KING's 1981-11-17
  // hire date after the UPDATE added a day.
  const Case rows[] = {
      {"SELECT COUNT(*), COUNT(hiredate) FROM emp_copy", {"4|3"}},
      {"SELECT sal FROM emp_copy WHERE empno = 1", {"1.5"}},
      {"SELECT TO_CHAR(hiredate, 'YYYY-MM-DD') FROM emp_copy WHERE empno = 7839", {"1981-11-18"}},
      {"SELECT ename, doubled FROM emp_part", {"KING|10000"}},
  };
  ExpectRows(*c, std::begin(rows), std::end(rows));
}

TEST_F(OraDict, CorrelatedUpdateReadsTheRowItSets) {
  // Each correlated sub-query reads the row being written, through its alias or, when there is
  // none, through the bare table name.
  for (const char *sql :
       {"CREATE TABLE emp2 AS SELECT * FROM emp",
        "UPDATE emp2 e SET comm = (SELECT COUNT(*) FROM emp WHERE mgr = e.empno) "
        "WHERE job = 'MANAGER'",
        "UPDATE emp2 x SET sal = (SELECT MAX(sal) FROM emp y WHERE y.deptno = x.deptno) + x.sal "
        "WHERE x.empno = 7499",
        "UPDATE emp2 SET mgr = (SELECT empno FROM emp WHERE emp.ename = emp2.ename) "
        "WHERE ename = 'KING'",
        "DELETE FROM emp2 d WHERE EXISTS (SELECT 1 FROM emp WHERE mgr = d.empno AND sal < 2000)"}) {
    std::string m;
    ASSERT_EQ(c->Run(sql, nullptr, &m), 0) << sql << "\n" << m;
  }
  // ALLEN's 3200 is the top salary of its own department added to its own sal, 1600 + 1600. KING's
  // mgr becomes its own empno. JONES is deleted because ALLEN, paid under 2000, has mgr 7566. KING
  // keeps a NULL comm, since the MANAGER update matched only JONES.
  const Case cases[] = {
      {"SELECT ename, comm, sal, mgr FROM emp2 ORDER BY ename",
       {"ALLEN|300|3200|7566", "KING|<null>|5000|7839"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

// Each expression selected from DUAL.
struct ValueCase {
  const char *expr;
  const char *want; // "<n>": Oracle error n
};

// Like ExpectRows, this is a template so both fixtures can run the same value tables. Unlike it, a
// failing statement does not stop the loop.
template <class Connection>
void ExpectValues(Connection &c, const ValueCase *b, const ValueCase *e) {
  for (const ValueCase *k = b; k != e; ++k) {
    Rows r;
    std::string m;
    const std::string sql = std::string("SELECT ") + k->expr + " FROM dual";
    const int rc = c.Run(sql, &r, &m);
    // An error reads as "<n>", a query with no rows as "", and anything else as the first column
    // of the first row. This lets one table mix values and expected errors.
    const std::string got = rc ? "<" + std::to_string(rc) + ">" : r.empty() ? "" : r[0][0];
    EXPECT_EQ(got, k->want) << sql << "\n" << m;
  }
}

TEST_F(OraDict, RoundAndTruncToPlacesAndDateUnits) {
  // 13:40:30 on the 17th is past noon and past mid-month, so rounding and truncating part ways at
  // the day, month and hour units.
  const std::string d = "TO_DATE('1981-11-17 13:40:30', 'YYYY-MM-DD HH24:MI:SS')";
  const std::string show = "'YYYY-MM-DD HH24:MI:SS'";
  // ROUND to the day gives the 18th, since 13:40 is past noon. The 17th rounds the month up, while
  // the 15th rounds it down. November rounds the year up and June 30 rounds it down. A date in the
  // October quarter rounds to the next January, and 40:30 rounds up to 41 minutes. DAY, IW and WW
  // start the week on different days: the 15th, 16th and 12th.
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"ROUND(" + d + ")", "1981-11-18 00:00:00"},
      {"TRUNC(" + d + ")", "1981-11-17 00:00:00"},
      {"TRUNC(" + d + ", 'MM')", "1981-11-01 00:00:00"},
      {"ROUND(" + d + ", 'MONTH')", "1981-12-01 00:00:00"},
      {"ROUND(TO_DATE('1981-11-15', 'YYYY-MM-DD'), 'MM')", "1981-11-01 00:00:00"},
      {"TRUNC(" + d + ", 'YYYY')", "1981-01-01 00:00:00"},
      {"ROUND(" + d + ", 'YEAR')", "1982-01-01 00:00:00"},
      {"ROUND(TO_DATE('1981-06-30', 'YYYY-MM-DD'), 'YYYY')", "1981-01-01 00:00:00"},
      {"TRUNC(" + d + ", 'Q')", "1981-10-01 00:00:00"},
      {"ROUND(" + d + ", 'Q')", "1982-01-01 00:00:00"},
      {"TRUNC(" + d + ", 'DD')", "1981-11-17 00:00:00"},
      {"TRUNC(" + d + ", 'HH24')", "1981-11-17 13:00:00"},
      {"ROUND(" + d + ", 'HH')", "1981-11-17 14:00:00"},
      {"TRUNC(" + d + ", 'MI')", "1981-11-17 13:40:00"},
      {"ROUND(" + d + ", 'MI')", "1981-11-17 13:41:00"},
      {"TRUNC(" + d + ", 'DAY')", "1981-11-15 00:00:00"},
      {"TRUNC(" + d + ", 'IW')", "1981-11-16 00:00:00"},
      {"TRUNC(" + d + ", 'WW')", "1981-11-12 00:00:00"},
      {"TRUNC(" + d + ", 'CC')", "1901-01-01 00:00:00"},
      {"ROUND(" + d + ", 'CC')", "2001-01-01 00:00:00"},
  };
  // Each date goes through TO_CHAR with the full format, so the time of day is compared too.
  for (const auto &[expr, want] : dates)
    EXPECT_EQ(c->One("SELECT TO_CHAR(" + expr + ", " + show + ") FROM dual"), want) << expr;
  // Negative places round left of the point: 1234.5678 gives 1200 at -2 and 0 at -5. Halves go
  // away from zero, so 1250 becomes 1300 and -1250 becomes -1300. A place count of 1.9 acts as 1,
  // giving 15.2 rather than 15.19. An unknown date unit is error 1899, and the impossible February
  // 30 in a date text is 1722.
  const ValueCase numbers[] = {
      {"ROUND(1234.5678, -2)", "1200"},
      {"TRUNC(1234.5678, -2)", "1200"},
      {"ROUND(1250, -2)", "1300"},
      {"ROUND(-1250, -2)", "-1300"},
      {"TRUNC(1299, -2)", "1200"},
      {"ROUND(1234.5678, -1)", "1230"},
      {"ROUND(1234.5678, 2)", "1234.57"},
      {"TRUNC(1234.5678, 2)", "1234.56"},
      {"ROUND(1234.5678)", "1235"},
      {"ROUND(-2.5)", "-3"},
      {"ROUND(1234.5678, -5)", "0"},
      {"ROUND(15.193, 1.9)", "15.2"},
      {"ROUND(2.675, 2)", "2.68"},
      {"ROUND(NULL, 1)", "<null>"},
      {"TRUNC(SYSDATE, 'XX')", "<1899>"},
      // Values already within the places asked for come back as they are.
      {"ROUND(1234, 2)", "1234"},
      {"TRUNC(-1234, 0)", "-1234"},
      {"ROUND(12.5, 1)", "12.5"},
      {"TRUNC(-0.13, 2)", "-0.13"},
      {"ROUND(0.125, 3)", "0.125"},
      {"ROUND(0.125, 2)", "0.13"},
      {"TRUNC(0.0, 2)", "0"},
      // A date text: the stored form, and the rarer spellings it also reads.
      {"ROUND('1981-11-17 13:40:30')", "1981-11-18 00:00:00"},
      {"TRUNC('1981-11-17')", "1981-11-17 00:00:00"},
      {"TRUNC('1981- 1-17 13:40:30')", "1981-01-17 00:00:00"},
      {"TRUNC('+981-01-17 13:40:30')", "0981-01-17 00:00:00"},
      {"TRUNC('1981-02-30 13:40:30')", "<1722>"},
  };
  ExpectValues(*c, std::begin(numbers), std::end(numbers));
}

TEST_F(OraDict, ToCharOfANumberByItsFormatModel) {
  // The output is one place wider than the model, for a leading sign: '999,999.99' has 10 places,
  // so 1234.5 prints in 11 with three blanks first. FM drops that padding, and a 0 forces digits
  // from its place onward, so '9099' gives 012. A value too wide fills the width with '#'. Zero
  // under '999' still shows one 0, while B blanks it.
  const ValueCase cases[] = {
      {"TO_CHAR(1234.5, '999,999.99')", "   1,234.50"},
      {"TO_CHAR(-1234.5, '999,999.99')", "  -1,234.50"},
      {"TO_CHAR(1234567, '9G999G999')", " 1,234,567"},
      {"TO_CHAR(12, '0000')", " 0012"},
      {"TO_CHAR(12, 'FM0000')", "0012"},
      {"TO_CHAR(12, '9099')", "  012"},
      {"TO_CHAR(1234.5, 'FM999,999.99')", "1,234.5"},
      {"TO_CHAR(1234.5, 'FM999,999.90')", "1,234.50"},
      {"TO_CHAR(1, 'FM999.99')", "1."},
      {"TO_CHAR(0.5, '99.99')", "   .50"},
      {"TO_CHAR(0.5, '90.99')", "  0.50"},
      {"TO_CHAR(0, '999')", "   0"},
      {"TO_CHAR(1234.5, '9999.99')", " 1234.50"},
      {"TO_CHAR(1234.567, '9999D9')", " 1234.6"},
      {"TO_CHAR(12345, '999')", "####"},
      {"TO_CHAR(-12, '999MI')", " 12-"},
      {"TO_CHAR(12, '999MI')", " 12 "},
      {"TO_CHAR(12, 'S999')", " +12"},
      {"TO_CHAR(-12, '999S')", " 12-"},
      {"TO_CHAR(-12, '99PR')", "<12>"},
      {"TO_CHAR(1234.5, '$9,999.99')", " $1,234.50"},
      {"TO_CHAR(-1234.5, 'FM$9,999.99')", "-$1,234.5"},
      {"TO_CHAR(1234, '9.99EEEE')", "  1.23E+03"},
      {"TO_CHAR(0, 'B999')", "    "},
      {"TO_CHAR(1, '99X')", "<1481>"},
  };
  ExpectValues(*c, std::begin(cases), std::end(cases));
}

#ifndef CATALOG_THROUGH_OCI
// One prepared statement is stepped twice. The second run must number its rows from 1 again and
// return the same two names.
TEST_F(OraDict, RownumCountsAgainInEachRun) {
  OraAdapted a;
  std::string m;
  ASSERT_EQ(
      OraAdapt(c->db, &c->ses, "SELECT ename FROM emp WHERE ROWNUM <= 2 ORDER BY ename", &a, &m), 0)
      << m;
  dbc::Statement st;
  ASSERT_TRUE(st.prepare(c->db, a.sql).ok());
  for (int run = 0; run < 2; ++run) {
    V got;
    while (st.step() == SQLITE_ROW) got.emplace_back(st.text(0));
    EXPECT_EQ(got, (V{"JONES", "KING"})) << run;
    // sqlite3_reset rewinds the statement for the next run without preparing it anew.
    sqlite3_reset(st.handle());
  }
}

// A limit bound to the statement is read at each run: one statement, run
// with each value, numbers its rows as the literal would.
TEST_F(OraDict, RownumAgainstABoundValueCountsInEachRun) {
  for (const char *sql : {"SELECT ename FROM emp WHERE ROWNUM <= :1",
                          "SELECT ename FROM emp WHERE ROWNUM <= :1 ORDER BY ename"}) {
    OraAdapted a;
    std::string m;
    ASSERT_EQ(OraAdapt(c->db, &c->ses, sql, &a, &m), 0) << m;
    dbc::Statement st;
    ASSERT_TRUE(st.prepare(c->db, a.sql).ok()) << a.sql;
    // emp holds three rows, so each value up to 3 must return exactly that many rows and 0 must
    // return none. The 2 that follows the 0 shows that the count set by one run does not carry
    // into the next.
    for (long long n : {2, 1, 3, 0, 2}) {
      st.bindAll(n);
      size_t got = 0;
      while (st.step() == SQLITE_ROW) ++got;
      EXPECT_EQ(got, static_cast<size_t>(n)) << sql << " with " << n << "\n" << a.sql;
      sqlite3_reset(st.handle());
    }
  }
}
#endif

#ifdef CATALOG_THROUGH_OCI
// ROWNUM compared with a bound value limits the rows as with the number
// written in its place.
TEST_F(OraDict, RownumAgainstABoundValueAsAgainstALiteral) {
  struct BoundCase {
    const char *sql; // :1 stands for value
    const char *value;
    V want;
  };
  // ROWNUM < 2.5 keeps rows 1 and 2, as the literal would. ROWNUM > 0 keeps all three rows, and
  // ROWNUM >= 2 keeps none, since the first row already fails it.
  const BoundCase cases[] = {
      {"SELECT ename FROM emp WHERE ROWNUM <= :1 ORDER BY ename", "2", {"JONES", "KING"}},
      {"SELECT ename FROM emp WHERE ROWNUM < :1", "3", {"KING", "JONES"}},
      {"SELECT ename FROM emp WHERE ROWNUM < :1", "2.5", {"KING", "JONES"}},
      {"SELECT ename FROM emp WHERE :1 >= ROWNUM", "1", {"KING"}},
      {"SELECT ename FROM emp WHERE ROWNUM = :1", "1", {"KING"}},
      {"SELECT ename FROM emp WHERE ROWNUM = :1", "2", {}},
      {"SELECT ename FROM emp WHERE ROWNUM <> :1", "3", {"KING", "JONES"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM > :1", "0", {"3"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM >= :1", "2", {"0"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM <= :1", "0", {"0"}},
      {"SELECT COUNT(*) FROM emp WHERE ROWNUM <= :1 AND sal > 1000", "2", {"2"}},
      {"SELECT deptno, COUNT(*) FROM emp WHERE ROWNUM <= :1 GROUP BY deptno ORDER BY 1",
       "2",
       {"10|1", "20|1"}},
      {"SELECT ename FROM emp WHERE ROWNUM <= :1 AND ROWNUM < 3 ORDER BY ename",
       "5",
       {"JONES", "KING"}},
      {"SELECT * FROM (SELECT ename, sal FROM emp ORDER BY sal DESC) WHERE ROWNUM <= :1",
       "2",
       {"KING|5000", "JONES|2975"}},
      {"SELECT ename FROM emp WHERE ROWNUM <= :1 UNION ALL SELECT ename FROM emp "
       "WHERE ROWNUM <= 2 ORDER BY 1",
       "1",
       {"JONES", "KING", "KING"}},
  };
  for (const BoundCase &k : cases) {
    Rows bound, literal;
    std::string m, sql = k.sql;
    // Each case runs twice, once with the value bound and once with it written in place of :1.
    // Both runs must give want.
    ASSERT_EQ(c->Run(sql, &bound, &m, {k.value}), 0) << sql << "\n" << m;
    EXPECT_EQ(Joined(bound), k.want) << sql << " with " << k.value;
    // Only the first :1 is replaced, and each statement here holds exactly one.
    sql.replace(sql.find(":1"), 2, k.value);
    ASSERT_EQ(c->Run(sql, &literal, &m), 0) << sql << "\n" << m;
    EXPECT_EQ(Joined(literal), k.want) << sql;
  }
  std::string m;
  // A bound text that is no number must be refused as an invalid number rather than compared as
  // text.
  EXPECT_EQ(c->Run("SELECT ename FROM emp WHERE ROWNUM <= :1", nullptr, &m, {"two"}),
            ora::ErrInvalidNumber)
      << m;
}
#endif

// A foreign key must reference the primary key or a unique key of a table
// that exists: Oracle refuses any other when it is made, and nothing is
// made.  (emp.ename has a unique index but no unique key.)
TEST_F(OraDict, ForeignKeysReferenceAKeyOrAreRefusedWhenMade) {
  for (const char *sql :
       {"CREATE TABLE nokey (k NUMBER)",
        "CREATE TABLE pair (a NUMBER, b NUMBER, CONSTRAINT pair_ab UNIQUE (a, b))"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  struct RefusedCase {
    const char *sql;
    int code;
  };
  // loc and dname belong to no key, and emp.ename has only a unique index. pair's key covers (a,
  // b), not a alone, and fk's own n is no key. nokey has no primary key for a bare REFERENCES to
  // take. Two referencing columns cannot match dept's key.
  const RefusedCase refused[] = {
      {"CREATE TABLE fk (d NUMBER REFERENCES dept (loc))", ora::ErrNoMatchingKey},
      {"CREATE TABLE fk (d NUMBER, CONSTRAINT fk_d FOREIGN KEY (d) REFERENCES dept (dname))",
       ora::ErrNoMatchingKey},
      {"CREATE TABLE fk (e VARCHAR2(10) REFERENCES emp (ename))", ora::ErrNoMatchingKey},
      {"CREATE TABLE fk (a NUMBER, b NUMBER, FOREIGN KEY (a) REFERENCES pair (a))",
       ora::ErrNoMatchingKey},
      {"CREATE TABLE fk (k NUMBER PRIMARY KEY, n NUMBER, p NUMBER REFERENCES fk (n))",
       ora::ErrNoMatchingKey},
      {"CREATE TABLE fk (d NUMBER REFERENCES nosuch)", ora::ErrNoTable},
      {"CREATE TABLE fk (d NUMBER, FOREIGN KEY (d) REFERENCES nosuch (d))", ora::ErrNoTable},
      {"CREATE TABLE fk (d NUMBER REFERENCES dept (nosuch))", ora::ErrInvalidColumn},
      {"CREATE TABLE fk (d NUMBER REFERENCES nokey)", ora::ErrNoPrimaryKey},
      {"CREATE TABLE fk (a NUMBER, b NUMBER, FOREIGN KEY (a, b) REFERENCES dept)",
       ora::ErrReferencingColumns},
      {"ALTER TABLE emp ADD (boss VARCHAR2(10) REFERENCES emp (ename))", ora::ErrNoMatchingKey},
      {"ALTER TABLE emp ADD CONSTRAINT fk_loc FOREIGN KEY (job) REFERENCES dept (loc)",
       ora::ErrNoMatchingKey},
  };
  for (const RefusedCase &k : refused) {
    std::string m;
    EXPECT_EQ(c->Run(k.sql, nullptr, &m), k.code) << k.sql << "\n" << m;
    // rfind with position 0 checks that the message starts with the error's standard text.
    EXPECT_EQ(m.rfind(ora::errorMessage(k.code), 0), 0u) << m;
  }
  // Nothing was made: fk does not exist, and the refused ALTER added no boss column.
  EXPECT_EQ(c->Run("SELECT * FROM fk"), ora::ErrNoTable);
  EXPECT_EQ(c->Run("SELECT boss FROM emp"), ora::ErrInvalidColumn);
  // Keys as Oracle takes them: the primary key named or not, a unique key
  // in any column order, the table's own keys.
  for (const char *sql :
       {"CREATE TABLE fk1 (d NUMBER(2) REFERENCES dept, e NUMBER(2) REFERENCES dept (deptno))",
        "CREATE TABLE fk2 (x NUMBER, y NUMBER, FOREIGN KEY (y, x) REFERENCES pair (b, a))",
        "CREATE TABLE fk3 (k NUMBER PRIMARY KEY, u NUMBER UNIQUE, p NUMBER REFERENCES fk3, "
        "q NUMBER REFERENCES fk3 (u))",
        "INSERT INTO fk1 VALUES (10, 20)", "INSERT INTO pair VALUES (1, 2)",
        "INSERT INTO fk2 VALUES (1, 2)", "INSERT INTO fk3 VALUES (1, 5, 1, 5)"}) {
    // A unique key matches in any column order, as fk2's (y, x) against (b, a) shows. REFERENCES
    // with no column list takes the primary key, including the table's own.
    std::string m;
    EXPECT_EQ(c->Run(sql, nullptr, &m), 0) << sql << "\n" << m;
  }
  // 99 matches no dept, while the NULL in e leaves that reference unchecked.
  EXPECT_EQ(c->Run("INSERT INTO fk1 VALUES (99, NULL)"), ora::ErrParentMissing);
  // p = 1 finds fk3's own key, but q = 7 matches no u; only 5 is stored.
  EXPECT_EQ(c->Run("INSERT INTO fk3 VALUES (2, 6, 1, 7)"), ora::ErrParentMissing);
}

#ifdef CATALOG_THROUGH_OCI
// dept.loc is CHAR(13), holding 'NEW YORK', 'DALLAS', 'CHICAGO'.
TEST_F(OraDict, CharIsBlankPaddedAndComparedSo) {
  // The rows end as ('ab','ab','ab') and ('x','y',NULL), then ('b','b','b') after the bind below.
  for (const char *sql :
       {"CREATE TABLE cc (c5 CHAR(5), c8 CHAR(8), v VARCHAR2(8))",
        "INSERT INTO cc VALUES ('ab', 'ab', 'ab')", "INSERT INTO cc (c5) VALUES ('x')",
        "UPDATE cc SET c8 = 'y' WHERE c5 = 'x'"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  ASSERT_EQ(c->Run("INSERT INTO cc VALUES (:1, :2, :3)", nullptr, nullptr, {"b", "b", "b"}), 0);
  // Copying a CHAR(5) value into CHAR(8) pads it to 8, as the expected 'b       ]' shows.
  ASSERT_EQ(c->Run("UPDATE cc SET c8 = c5 WHERE v = 'b'"), 0);
  // c5 = c8 counts 2, the 'ab' and 'b' rows, because the 'x' row holds 'y' in c8. Against VARCHAR2
  // the padding counts, so c5 = v and c5 = RTRIM(c5) match no row. DECODE(c5, v, 1, 'ab', 2, 0)
  // gives 2, because the VARCHAR2 search fails and the literal one matches.
  const Case cases[] = {
      // Stored and returned padded to the column's length.
      {"SELECT loc FROM dept WHERE deptno = 20", {"DALLAS       "}},
      {"SELECT loc || ']', LENGTH(loc) FROM dept WHERE deptno = 20", {"DALLAS       ]|13"}},
      {"SELECT c5 || ']', c8 || ']', v || ']' FROM cc WHERE v = 'ab'", {"ab   ]|ab      ]|ab]"}},
      {"SELECT c8 || ']' FROM cc WHERE v IS NULL", {"y       ]"}},
      {"SELECT c5 || ']', c8 || ']' FROM cc WHERE v = 'b'", {"b    ]|b       ]"}},
      // CHAR against a literal or CHAR: trailing blanks count for nothing.
      {"SELECT dname FROM dept WHERE loc = 'DALLAS'", {"RESEARCH"}},
      {"SELECT dname FROM dept WHERE 'DALLAS    ' = loc", {"RESEARCH"}},
      {"SELECT dname FROM dept WHERE loc IN ('BOSTON', 'DALLAS') ORDER BY 1", {"RESEARCH"}},
      {"SELECT dname FROM dept WHERE loc > 'CHICAGO' ORDER BY 1", {"ACCOUNTING", "RESEARCH"}},
      {"SELECT dname FROM dept WHERE loc BETWEEN 'D' AND 'DALLAS' ORDER BY 1", {"RESEARCH"}},
      {"SELECT dname FROM dept WHERE loc <> 'DALLAS' ORDER BY 1", {"ACCOUNTING", "SALES"}},
      {"SELECT ename FROM emp WHERE job = 'MANAGER'", {"JONES"}},
      {"SELECT COUNT(*) FROM cc WHERE c5 = c8", {"2"}},
      {"SELECT COUNT(*) FROM dual WHERE 'a' = 'a  '", {"1"}},
      // CHAR against VARCHAR2: compared as they are.
      {"SELECT COUNT(*) FROM cc WHERE c5 = v", {"0"}},
      {"SELECT COUNT(*) FROM cc WHERE c5 = RTRIM(c5)", {"0"}},
      // The same in the comparisons DECODE and CASE make, wherever they stand.
      {"SELECT DECODE(c5, 'ab', 1, 0), CASE c5 WHEN 'ab' THEN 1 END, "
       "CASE WHEN c5 = 'ab' THEN 1 END FROM cc WHERE v = 'ab'",
       {"1|1|1"}},
      {"SELECT DECODE(loc, 'BOSTON', 'B', 'DALLAS', 'D', '-'), "
       "CASE loc WHEN 'BOSTON' THEN 'B' WHEN 'DALLAS ' THEN 'D' END FROM dept WHERE deptno = 20",
       {"D|D"}},
      {"SELECT NVL(DECODE(c5, 'x', 'X', 'ab', 'AB'), '-') || CASE WHEN c5 IN ('ab') THEN '+' END "
       "FROM cc WHERE v = 'ab'",
       {"AB+"}},
      {"SELECT COUNT(*) FROM cc WHERE DECODE(c5, 'ab', 1, 0) = 1", {"1"}},
      {"SELECT COUNT(*) FROM cc WHERE CASE WHEN c5 = 'ab' THEN 1 END = 1", {"1"}},
      {"SELECT COUNT(*) FROM cc WHERE 1 = (SELECT MAX(CASE c5 WHEN 'ab' THEN 1 END) FROM cc)",
       {"3"}},
      {"SELECT DECODE(c5, 'ab', 'y', 'n'), COUNT(*) FROM cc GROUP BY DECODE(c5, 'ab', 'y', 'n') "
       "ORDER BY 1",
       {"n|2", "y|1"}},
      {"SELECT v FROM cc ORDER BY DECODE(c5, 'b', 0, 1), v", {"b", "ab", "<null>"}},
      // CHAR against CHAR of another length; against VARCHAR2 as they are.
      {"SELECT DECODE(c5, c8, 1, 0), CASE c8 WHEN c5 THEN 1 ELSE 0 END FROM cc WHERE v = 'ab'",
       {"1|1"}},
      {"SELECT DECODE(c5, v, 1, 0), DECODE(c5, v, 1, 'ab', 2, 0), CASE c5 WHEN v THEN 1 END "
       "FROM cc WHERE v = 'ab'",
       {"0|2|<null>"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

// Oracle's words for every failure the layer reports: no text of SQLite's,
// and the constraint named where Oracle names it.
TEST_F(OraDict, ErrorsSpeakOracleOnly) {
  ASSERT_EQ(c->Run("CREATE TABLE ck (x NUMBER CONSTRAINT ck_x CHECK (x > 0), y NUMBER NOT NULL)"),
            0);
  ASSERT_EQ(c->Run("INSERT INTO ck VALUES (1, 1)"), 0);
  struct ErrorCase {
    const char *sql;
    const char *message; // the whole message, or its start when it ends in '*'
  };
  // Cases ending in '*' fix only a prefix; the text after it is not compared.
  const ErrorCase cases[] = {
      {"INSERT INTO emp (empno, deptno) VALUES (1, 99)",
       "ORA-02291: integrity constraint (SCOTT.FK_DEPTNO) violated - parent key not found"},
      {"UPDATE emp SET deptno = 99 WHERE empno = 7839",
       "ORA-02291: integrity constraint (SCOTT.FK_DEPTNO) violated - parent key not found"},
      {"DELETE FROM dept WHERE deptno = 10",
       "ORA-02292: integrity constraint (SCOTT.FK_DEPTNO) violated - child record found"},
      {"INSERT INTO emp (empno) VALUES (7839)",
       "ORA-00001: unique constraint (SCOTT.PK_EMP) violated"},
      {"INSERT INTO emp (empno, ename) VALUES (1, 'KING')",
       "ORA-00001: unique constraint (SCOTT.EMP_ENAME) violated"},
      {"INSERT INTO ck VALUES (-1, 1)", "ORA-02290: check constraint (SCOTT.CK_X) violated"},
      {"INSERT INTO ck (x) VALUES (1)", "ORA-01400: *"},
      {"UPDATE ck SET y = NULL", "ORA-01407: *"},
      {"SELECT nosuchfn(1) FROM dual", "ORA-00904: invalid column name"},
      {"SELECT nosuchcol FROM dual", "ORA-00904: invalid column name"},
      {"SELECT * FROM nosuch", "ORA-00942: table or view does not exist"},
      {"SELECT deptno FROM emp, dept", "ORA-00918: *"},
      {"INSERT INTO ck VALUES (1, 2, 3)", "ORA-00913: *"},
      {"INSERT INTO ck VALUES (1)", "ORA-00947: *"},
      {"SELECT COUNT(COUNT(*)) FROM emp", "ORA-*"},
      {"SELECT SUM(sal) FROM emp WHERE SUM(sal) > 1", "ORA-*"},
      {"CREATE TABLE ck (z NUMBER)", "ORA-00955: *"},
      {"SELECT 1 FROM dual WHERE", "ORA-*"},
      {"SELECT ename FROM emp WHERE ROWNUM > empno", "ORA-*"},
      {"INSERT INTO emp (empno, ename) VALUES (2, 'ABCDEFGHIJKLMNOP')", "ORA-01401: *"},
      {"INSERT INTO emp (empno, sal) VALUES (3, 'x')", "ORA-01722: *"},
  };
  for (const ErrorCase &k : cases) {
    std::string m;
    // Any nonzero code passes, because the message is what is checked.
    EXPECT_NE(c->Run(k.sql, nullptr, &m), 0) << k.sql;
    if (!m.empty() && m.back() == '\n') m.pop_back(); // oerhms ends the line
    const std::string want = k.message;
    // A wanted text ending in '*' must start the message; any other must equal it whole.
    if (want.back() == '*')
      EXPECT_EQ(m.rfind(want.substr(0, want.size() - 1), 0), 0u) << k.sql << "\n" << m;
    else
      EXPECT_EQ(m, want) << k.sql;
    // These are phrases from SQLite's own messages, the dialect's internal names, and the quoted
    // "SCOTT. spelling of internal table names. None may appear, though constraints are named
    // SCOTT.X without quotes.
    for (const char *x : {"constraint failed",
                          "no such",
                          "syntax error",
                          "near \"",
                          "sqlite",
                          "SQLite",
                          "SQLITE",
                          "misuse",
                          "unrecognized token",
                          "incomplete input",
                          "values were supplied",
                          "has no column",
                          "ambiguous column name",
                          "datatype mismatch",
                          "wrong number of",
                          "FOREIGN KEY",
                          "UNIQUE constraint",
                          "NOT NULL constraint",
                          "already exists",
                          "ora_",
                          "row_number",
                          "\"SCOTT."})
      EXPECT_EQ(m.find(x), std::string::npos) << k.sql << "\n" << m;
  }
}

// Statements of a script run in order, each with the Oracle error it must
// give (0: none), and the rows a query gives after it; before each script
// the statement reset runs and is committed.
struct Step {
  const char *sql;
  // rc defaults to 0, so a step written as {"sql"} must succeed.
  int rc = 0;
};
struct ScriptCase {
  // The label reaches the failure output through SCOPED_TRACE.
  const char *what;
  std::vector<Step> steps;
  V rows;
};

template <class Connection>
void ExpectScripts(Connection &c, const std::vector<std::string> &reset, const std::string &query,
                   const ScriptCase *b, const ScriptCase *e) {
  // Each case runs the reset and commits it, runs its steps, reads the query, then rolls back, so
  // its uncommitted work is gone. Work a case commits is cleared by the next case's reset instead.
  for (const ScriptCase *k = b; k != e; ++k) {
    SCOPED_TRACE(k->what);
    for (const std::string &sql : reset) ASSERT_EQ(c.Run(sql), 0) << sql;
    ASSERT_EQ(c.Run("COMMIT"), 0);
    for (const Step &step : k->steps) {
      std::string m;
      // A step that misses its expectation does not stop the case; the later steps still run.
      EXPECT_EQ(c.Run(step.sql, nullptr, &m), step.rc) << step.sql << "\n" << m;
    }
    Rows r;
    ASSERT_EQ(c.Run(query, &r), 0);
    EXPECT_EQ(Joined(r), k->rows);
    ASSERT_EQ(c.Run("ROLLBACK"), 0);
  }
}

TEST_F(OraDict, SavepointsRollBackToTheirMark) {
  // keep_first rolls back to a mark it sets itself. undo_caller rolls back to before_call, a mark
  // that only its caller sets.
  for (const char *sql :
       {"CREATE TABLE sp (n NUMBER)",
        "CREATE PROCEDURE keep_first AS BEGIN INSERT INTO sp VALUES (10); SAVEPOINT p1; "
        "INSERT INTO sp VALUES (11); ROLLBACK TO p1; END;",
        "CREATE PROCEDURE undo_caller AS BEGIN INSERT INTO sp VALUES (21); "
        "ROLLBACK TO SAVEPOINT before_call; END;"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  // In the third case, a is set again after 3, so ROLLBACK TO b undoes 3 and 4 and drops a, whose
  // mark now lies later, leaving 1 and 2 to commit. A refused ROLLBACK FORCE or COMMIT WORK NOW
  // leaves the insert pending for the final ROLLBACK. undo_caller undoes both 22 and its own 21,
  // leaving 20.
  const ScriptCase cases[] = {
      {"what came before the mark stays",
       {{"INSERT INTO sp VALUES (2)"},
        {"INSERT INTO sp VALUES (3)"},
        {"SAVEPOINT s1"},
        {"INSERT INTO sp VALUES (4)"},
        {"ROLLBACK TO SAVEPOINT s1"},
        {"COMMIT"}},
       {"2", "3"}},
      {"an unknown mark changes nothing",
       {{"INSERT INTO sp VALUES (1)"},
        {"SAVEPOINT a"},
        {"INSERT INTO sp VALUES (2)"},
        {"ROLLBACK TO nosuch", ora::ErrNoSavepoint},
        {"ROLLBACK TO a"},
        {"COMMIT"}},
       {"1"}},
      {"a name set again moves its mark; a rollback drops the later marks",
       {{"INSERT INTO sp VALUES (1)"},
        {"SAVEPOINT a"},
        {"INSERT INTO sp VALUES (2)"},
        {"SAVEPOINT b"},
        {"INSERT INTO sp VALUES (3)"},
        {"SAVEPOINT a"},
        {"INSERT INTO sp VALUES (4)"},
        {"ROLLBACK TO b"},
        {"ROLLBACK TO a", ora::ErrNoSavepoint},
        {"COMMIT"}},
       {"1", "2"}},
      {"the transaction goes on after it",
       {{"INSERT INTO sp VALUES (1)"},
        {"SAVEPOINT a"},
        {"INSERT INTO sp VALUES (2)"},
        {"ROLLBACK WORK TO a"},
        {"INSERT INTO sp VALUES (3)"},
        {"ROLLBACK"}},
       {}},
      {"commit and rollback end the marks",
       {{"SAVEPOINT a"},
        {"INSERT INTO sp VALUES (1)"},
        {"COMMIT WORK"},
        {"ROLLBACK TO a", ora::ErrNoSavepoint},
        {"SAVEPOINT b"},
        {"ROLLBACK"},
        {"ROLLBACK TO b", ora::ErrNoSavepoint}},
       {"1"}},
      {"a statement the layer does not run leaves the transaction",
       {{"INSERT INTO sp VALUES (1)"},
        {"ROLLBACK FORCE 'tx1'", ora::ErrNotEnded},
        {"COMMIT WORK NOW", ora::ErrNotEnded},
        {"SAVEPOINT", ora::ErrInvalidSql},
        {"SET TRANSACTION READ ONLY", ora::ErrInvalidSql},
        {"LOCK TABLE sp IN EXCLUSIVE MODE"},
        {"ROLLBACK"}},
       {}},
      {"a procedure's own mark", {{"BEGIN keep_first; END;"}, {"COMMIT"}}, {"10"}},
      {"a procedure rolls back to its caller's mark",
       {{"INSERT INTO sp VALUES (20)"},
        {"SAVEPOINT before_call"},
        {"INSERT INTO sp VALUES (22)"},
        {"BEGIN undo_caller; END;"},
        {"COMMIT"}},
       {"20"}},
  };
  ExpectScripts(*c, {"DELETE FROM sp"}, "SELECT n FROM sp ORDER BY n", std::begin(cases),
                std::end(cases));
  std::string m;
  EXPECT_EQ(c->Run("ROLLBACK TO nosuch", nullptr, &m), ora::ErrNoSavepoint);
  // The name is shown upper-cased in quotes, and the message ends with a newline.
  EXPECT_EQ(m, "ORA-01086: savepoint 'NOSUCH' never established\n");
}

TEST_F(OraDict, DmlThroughAViewWritesItsTable) {
  // v20 renames columns and checks dept = 20, and v_of_v is stacked on v20. The views from v_join
  // to v_rownum are of kinds Oracle does not write through, and v_ro is read only.
  for (const char *sql : {
           "CREATE TABLE vt (id NUMBER(4) PRIMARY KEY, name VARCHAR2(10), dept NUMBER(2), "
           "hired DATE)",
           "CREATE VIEW v_all AS SELECT id, name FROM vt",
           "CREATE VIEW v20 (num, who, dept) AS SELECT id, name, dept FROM vt WHERE dept = 20 "
           "WITH CHECK OPTION",
           "CREATE VIEW v_expr AS SELECT id, name, id * 2 twice FROM vt",
           "CREATE VIEW v_of_v AS SELECT num, who FROM v20 WHERE num > 2",
           "CREATE VIEW v_star AS SELECT * FROM vt t WHERE t.hired IS NULL",
           "CREATE VIEW v_join AS SELECT vt.id, dept.dname FROM vt, dept WHERE vt.dept = "
           "dept.deptno",
           "CREATE VIEW v_dist AS SELECT DISTINCT dept FROM vt",
           "CREATE VIEW v_group AS SELECT dept, COUNT(*) n FROM vt GROUP BY dept",
           "CREATE VIEW v_union AS SELECT id FROM vt UNION SELECT deptno FROM dept",
           "CREATE VIEW v_rownum AS SELECT id, name FROM vt WHERE ROWNUM < 3",
           "CREATE VIEW v_ro AS SELECT id, name FROM vt WITH READ ONLY",
       })
    ASSERT_EQ(c->Run(sql), 0) << sql;
  // Each case starts from 1|A|10, 2|B|20 and 3|C|20. The aliased UPDATE turns C into C3. v20's
  // UPDATE touches only the dept 20 rows. v_of_v sees only row 3 (dept 20, num above 2), so that
  // row is renamed and then deleted. A read-only view is refused as a virtual column, not as a
  // view Oracle cannot write.
  const ScriptCase cases[] = {
      {"a view of one table writes it",
       {{"UPDATE v_all SET name = 'A2' WHERE id = 1"},
        {"UPDATE v_all a SET a.name = a.name || a.id WHERE a.id > 2"}},
       {"1|A2|10", "2|B|20", "3|C3|20"}},
      {"its columns by their own names, its rows by its condition",
       {{"UPDATE v20 SET who = 'X'"}, {"DELETE FROM v20 WHERE num = 3"}},
       {"1|A|10", "2|X|20"}},
      {"an INSERT fills the columns the view shows",
       {{"INSERT INTO v_all VALUES (4, 'D')"},
        {"INSERT INTO v20 (num, dept, who) SELECT id + 10, 20, name FROM vt WHERE id = 1"},
        {"INSERT INTO v_star (id, hired) VALUES (5, '1981-11-17')"}},
       {"1|A|10", "2|B|20", "3|C|20", "4|D|<null>", "5|<null>|<null>", "11|A|20"}},
      {"WITH CHECK OPTION refuses a row the view would not show",
       {{"UPDATE v20 SET dept = 10 WHERE num = 2", ora::ErrViewCheck},
        {"INSERT INTO v20 VALUES (5, 'E', 10)", ora::ErrViewCheck},
        {"INSERT INTO v20 VALUES (6, 'F', 20)"},
        {"UPDATE v20 SET dept = 20"}},
       {"1|A|10", "2|B|20", "3|C|20", "6|F|20"}},
      {"a column that is an expression is read-only",
       {{"UPDATE v_expr SET twice = 4", ora::ErrVirtualColumn},
        {"INSERT INTO v_expr VALUES (7, 'G', 14)", ora::ErrVirtualColumn},
        {"UPDATE v_expr SET name = 'Z' WHERE twice = 4"},
        {"DELETE FROM v_expr WHERE twice = 6"}},
       {"1|A|10", "2|Z|20"}},
      {"a view of such a view writes the table under both",
       {{"UPDATE v_of_v SET who = 'Y'"}, {"DELETE FROM v_of_v"}},
       {"1|A|10", "2|B|20"}},
      {"views Oracle does not write through",
       {{"UPDATE v_join SET dname = 'X'", ora::ErrViewDml},
        {"DELETE FROM v_dist", ora::ErrViewDml},
        {"UPDATE v_group SET dept = 1", ora::ErrViewDml},
        {"DELETE FROM v_union", ora::ErrViewDml},
        {"DELETE FROM v_rownum", ora::ErrViewDml},
        {"UPDATE v_ro SET name = 'X'", ora::ErrVirtualColumn}},
       {"1|A|10", "2|B|20", "3|C|20"}},
      {"the statement sees the view's columns only",
       {{"UPDATE v_all SET dept = 1", ora::ErrInvalidColumn},
        {"UPDATE v_all SET name = 'X' WHERE dept = 20", ora::ErrInvalidColumn},
        {"DELETE FROM v20 WHERE name = 'B'", ora::ErrInvalidColumn}},
       {"1|A|10", "2|B|20", "3|C|20"}},
  };
  // Every script starts from these three rows.
  ExpectScripts(*c,
                {"DELETE FROM vt", "INSERT INTO vt (id, name, dept) VALUES (1, 'A', 10)",
                 "INSERT INTO vt (id, name, dept) VALUES (2, 'B', 20)",
                 "INSERT INTO vt (id, name, dept) VALUES (3, 'C', 20)"},
                "SELECT id, name, dept FROM vt ORDER BY id", std::begin(cases), std::end(cases));
  // A DATE text written through a view is read as a date.
  ASSERT_EQ(c->Run("INSERT INTO v_star (id, hired) VALUES (5, '1981-11-17')"), 0);
  // The text written through v_star was stored as a date and reads back at midnight.
  EXPECT_EQ(c->One("SELECT TO_CHAR(hired, 'YYYY-MM-DD HH24:MI:SS') FROM vt WHERE id = 5"),
            "1981-11-17 00:00:00");
}

TEST_F(OraDict, UniqueKeysAreCheckedWhenTheStatementEnds) {
  for (const char *sql : {"CREATE TABLE t_u (id NUMBER(4) PRIMARY KEY, v VARCHAR2(5))",
                          "CREATE TABLE t_ab (a NUMBER, b NUMBER, CONSTRAINT u_ab UNIQUE (a, b))",
                          "CREATE VIEW t_uv AS SELECT id, v FROM t_u"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  // Checked row by row, id + 1 would hit the next row's key at once, but at the statement's end
  // {2, 3, 4} is unique. 4 - id swaps 1 and 3, and through the view 10 - id maps 1, 2, 3 to 9, 8,
  // 7. Setting every id to 2, or moving 1 and 2 onto 2 and 3 beside the untouched 3, leaves
  // duplicates, so the table stays unchanged.
  const ScriptCase cases[] = {
      {"a key moves to one its neighbour leaves",
       {{"UPDATE t_u SET id = id + 1"}},
       {"2|a", "3|b", "4|c"}},
      {"and the other way", {{"UPDATE t_u SET id = id - 1"}}, {"0|a", "1|b", "2|c"}},
      {"keys that change places", {{"UPDATE t_u SET id = 4 - id"}}, {"1|c", "2|b", "3|a"}},
      {"through a view", {{"UPDATE t_uv SET id = id + 10 - 2 * id"}}, {"7|c", "8|b", "9|a"}},
      {"a key duplicated when the statement ends",
       {{"UPDATE t_u SET id = 2", ora::ErrUnique},
        {"UPDATE t_u SET id = id + 1 WHERE id < 3", ora::ErrUnique},
        {"INSERT INTO t_u SELECT id + 1, v FROM t_u", ora::ErrUnique}},
       {"1|a", "2|b", "3|c"}},
      {"INSERT ... SELECT checks the rows it adds",
       {{"INSERT INTO t_u SELECT id + 3, v FROM t_u"}},
       {"1|a", "2|b", "3|c", "4|a", "5|b", "6|c"}},
  };
  ExpectScripts(*c,
                {"DELETE FROM t_u", "INSERT INTO t_u VALUES (1, 'a')",
                 "INSERT INTO t_u VALUES (2, 'b')", "INSERT INTO t_u VALUES (3, 'c')"},
                "SELECT id, v FROM t_u ORDER BY id", std::begin(cases), std::end(cases));
  // b = 3 - b swaps (1,1) and (1,2). With a NULL in the key, three (NULL, 1) rows all stand.
  const ScriptCase pairs[] = {
      {"a key of two columns", {{"UPDATE t_ab SET b = 3 - b WHERE a = 1"}}, {"1|1", "1|2", "2|1"}},
      {"NULL keys never collide",
       {{"UPDATE t_ab SET a = NULL"}, {"UPDATE t_ab SET b = 1"}},
       {"<null>|1", "<null>|1", "<null>|1"}},
  };
  ExpectScripts(*c,
                {"DELETE FROM t_ab", "INSERT INTO t_ab VALUES (1, 1)",
                 "INSERT INTO t_ab VALUES (1, 2)", "INSERT INTO t_ab VALUES (2, 1)"},
                "SELECT a, b FROM t_ab ORDER BY a, b", std::begin(pairs), std::end(pairs));
  // The constraint is named as for any broken key.
  std::string m;
  // From the reset rows, a = 1 turns (2,1) into a second (1,1).
  EXPECT_EQ(c->Run("UPDATE t_ab SET a = 1", nullptr, &m), ora::ErrUnique);
  EXPECT_EQ(m, "ORA-00001: unique constraint (SCOTT.U_AB) violated\n");
}

TEST_F(OraDict, ASingleRowSubqueryGivesOneRowOrFails) {
  struct Case {
    const char *sql;
    int rc;
    V rows;
  };
  // deptno > 10 matches two departments, so the comparison fails. A scalar sub-query with no row
  // gives NULL. IN, EXISTS and a sub-query in FROM take any number of rows.
  const Case cases[] = {
      {"SELECT ename FROM emp WHERE deptno = (SELECT deptno FROM dept WHERE deptno > 10)",
       ora::ErrSingleRowMany,
       {}},
      {"SELECT ename FROM emp WHERE deptno = (SELECT deptno FROM dept WHERE deptno = 20)",
       0,
       {"JONES"}},
      {"SELECT (SELECT ename FROM emp WHERE deptno = 30) FROM dual", 0, {"ALLEN"}},
      {"SELECT (SELECT ename FROM emp WHERE deptno = 40) FROM dual", 0, {"<null>"}},
      {"SELECT (SELECT ename FROM emp) FROM dual", ora::ErrSingleRowMany, {}},
      {"SELECT dname, (SELECT COUNT(*) FROM emp e WHERE e.deptno = d.deptno) FROM dept d "
       "ORDER BY 1",
       0,
       {"ACCOUNTING|1", "RESEARCH|1", "SALES|1"}},
      {"SELECT d.dname FROM dept d WHERE (SELECT e.ename FROM emp e WHERE e.deptno = d.deptno) "
       "LIKE 'J%'",
       0,
       {"RESEARCH"}},
      // Rows, not a value.
      {"SELECT ename FROM emp WHERE deptno IN (SELECT deptno FROM dept) ORDER BY 1",
       0,
       {"ALLEN", "JONES", "KING"}},
      {"SELECT COUNT(*) FROM emp WHERE EXISTS (SELECT deptno FROM dept)", 0, {"3"}},
      {"SELECT COUNT(*) FROM (SELECT deptno FROM dept)", 0, {"3"}},
      // Writes.
      {"UPDATE emp SET sal = (SELECT sal FROM emp WHERE deptno > 10)", ora::ErrSingleRowMany, {}},
      {"DELETE FROM emp WHERE deptno = (SELECT deptno FROM dept)", ora::ErrSingleRowMany, {}},
      {"INSERT INTO dept (deptno, dname) VALUES ((SELECT deptno FROM dept), 'X')",
       ora::ErrSingleRowMany,
       {}},
      {"INSERT INTO dept (deptno, dname) VALUES ((SELECT MAX(deptno) FROM dept) + 10, 'NEW')",
       0,
       {}},
  };
  for (const Case &k : cases) {
    Rows r;
    std::string m;
    EXPECT_EQ(c->Run(k.sql, &r, &m), k.rc) << k.sql << "\n" << m;
    if (k.rc) {
      // Every failure here gives the same error, checked with its full text and newline.
      EXPECT_EQ(m, "ORA-01427: single-row subquery returns more than one row\n") << k.sql;
    } else {
      EXPECT_EQ(Joined(r), k.rows) << k.sql;
    }
  }
}

TEST_F(OraDict, ADateBecomesTextInTheSessionFormat) {
  // KING was hired 1981-11-17.
  ASSERT_EQ(c->Run("CREATE TABLE dtx (k NUMBER, d DATE, v VARCHAR2(20), ch CHAR(12))"), 0);
  ASSERT_EQ(c->Run("INSERT INTO dtx (k, d) SELECT 1, hiredate FROM emp WHERE empno = 7839"), 0);
  // The session format shows 17-NOV-81, nine characters long, so SUBSTR(hiredate, 4, 3) ||
  // LENGTH(hiredate) gives NOV9.
  const ValueCase values[] = {
      {"(SELECT hiredate || '' FROM emp WHERE empno = 7839)", "17-NOV-81"},
      {"(SELECT CONCAT(hiredate, '!') FROM emp WHERE empno = 7839)", "17-NOV-81!"},
      {"(SELECT SUBSTR(hiredate, 4, 3) || LENGTH(hiredate) FROM emp WHERE empno = 7839)", "NOV9"},
      {"(SELECT LOWER(hiredate) FROM emp WHERE empno = 7839)", "17-nov-81"},
      {"(SELECT COUNT(*) FROM emp WHERE hiredate LIKE '%-NOV-81')", "1"},
      {"TO_DATE('1996-02-29', 'YYYY-MM-DD')", "29-FEB-96"},
      // A format given keeps its own form.
      {"(SELECT TO_CHAR(hiredate, 'YYYY-MM-DD') FROM emp WHERE empno = 7839)", "1981-11-17"},
  };
  ExpectValues(*c, std::begin(values), std::end(values));
  // DATE values go into VARCHAR2 and CHAR columns in three ways: by SET, by INSERT ... SELECT with
  // an alias, and from TO_DATE.
  for (const char *sql : {"UPDATE dtx SET v = d, ch = d WHERE k = 1",
                          "INSERT INTO dtx (k, v) SELECT 2, hiredate h FROM emp WHERE empno = 7839",
                          "INSERT INTO dtx (k, v) VALUES (3, TO_DATE('1981-11-17', 'YYYY-MM-DD'))"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  // A DATE bound into a text column.
  OraCda b{};
  ASSERT_EQ(oopen(&b, &c->lda, nullptr, -1, -1, nullptr, -1), 0);
  // The placeholder :1 appears twice, and row 4 expects the date in both v and ch.
  ASSERT_EQ(oparse(&b, "INSERT INTO dtx (k, v, ch) VALUES (4, :1, :1)", -1, 0, 2), 0);
  const uint8_t date[7] = {119, 181, 11, 17, 1, 1, 1}; // 1981-11-17
  ASSERT_EQ(obndrn(&b, 1, date, 7, ORA_EXT_DATE, -1, nullptr, nullptr, -1, -1), 0);
  ASSERT_EQ(oexec(&b), 0);
  oclose(&b);
  // CHAR(12) pads 17-NOV-81 with three blanks. Rows 2 and 3 never set ch, and NULL || ']' gives
  // ']'. Read as dates, all four v texts equal KING's hire date.
  const Case rows[] = {
      {"SELECT hiredate FROM emp WHERE empno = 7839", {"17-NOV-81"}},
      {"SELECT k, v, ch || ']' FROM dtx WHERE k > 0 ORDER BY k",
       {"1|17-NOV-81|17-NOV-81   ]", "2|17-NOV-81|]", "3|17-NOV-81|]",
        "4|17-NOV-81|17-NOV-81   ]"}},
      // Compared with a text column, the text is read as a DATE.
      {"SELECT COUNT(*) FROM dtx x, emp e WHERE e.hiredate = x.v AND e.empno = 7839", {"4"}},
  };
  ExpectRows(*c, std::begin(rows), std::end(rows));
}

TEST_F(OraDict, StatementsOracleRefusesAreRefused) {
  struct Case {
    const char *sql;
    int rc;
  };
  // A table may be outer joined to only one other, with or without parentheses. A (+) filter on e,
  // or two different tables each outer joined to e, is allowed. In compound queries a NULL column
  // agrees with any type.
  const Case cases[] = {
      // A table outer joined to two others.
      {"SELECT e.ename FROM emp e, dept d, emp m WHERE e.deptno(+) = d.deptno AND "
       "e.mgr(+) = m.empno",
       ora::ErrOuterJoinTwo},
      {"SELECT e.ename FROM emp e, dept d, emp m WHERE e.deptno(+) = d.deptno AND "
       "(e.mgr(+) = m.empno)",
       ora::ErrOuterJoinTwo},
      {"SELECT e.ename FROM emp e, dept d WHERE e.deptno(+) = d.deptno AND e.mgr(+) > 7000", 0},
      {"SELECT e.ename, m.ename FROM emp e, emp m, dept d WHERE e.mgr = m.empno(+) AND "
       "e.deptno = d.deptno(+)",
       0},
      // Compound queries whose columns do not agree in type.
      {"SELECT ename FROM emp UNION SELECT deptno FROM dept", ora::ErrCompoundTypes},
      {"SELECT hiredate FROM emp UNION ALL SELECT ename FROM emp", ora::ErrCompoundTypes},
      {"SELECT 'a' FROM dual INTERSECT SELECT 1 FROM dual", ora::ErrCompoundTypes},
      {"SELECT 1, 'a' FROM dual MINUS SELECT 1, sysdate FROM dual", ora::ErrCompoundTypes},
      {"SELECT ename, sal FROM emp UNION SELECT dname, deptno FROM dept", 0},
      {"SELECT loc FROM dept UNION SELECT dname FROM dept", 0},
      {"SELECT NULL FROM dual UNION SELECT 1 FROM dual UNION SELECT TO_NUMBER('2') FROM dual", 0},
      // What the layer cannot run is refused in Oracle's words, never as
      // its own fault (ORA-00600).
      {"SELECT ename FROM emp ORDER BY 5", ora::ErrOrderByItem},
      {"SELECT ename FROM emp WHERE empno = (SELECT empno, ename FROM emp)", ora::ErrTooManyValues},
  };
  for (const Case &k : cases) {
    std::string m;
    EXPECT_EQ(c->Run(k.sql, nullptr, &m), k.rc) << k.sql << "\n" << m;
    if (k.rc) {
      // A refusal gives exactly the standard message plus a newline.
      EXPECT_EQ(m, ora::errorMessage(k.rc) + "\n") << k.sql;
    }
  }
  // These two statements fail in some way, but never as an internal error.
  for (const char *sql :
       {"SELECT COUNT(*) FROM emp WHERE ROWNUM > empno", "SELECT ename FROM emp HAVING 1 = 1"}) {
    std::string m;
    EXPECT_NE(c->Run(sql, nullptr, &m), ora::ErrInternal) << sql;
    EXPECT_EQ(m.find("ORA-00600"), std::string::npos) << m;
  }
}

TEST_F(OraDict, ASequenceFileThatCannotBeWrittenIsNamed) {
  ora::DbPaths paths;
  ASSERT_TRUE(ora::locateDatabase(home.c_str(), "prod", paths));
  const std::string file = paths.data + "-seq";
  // The sequence file and its -wal and -shm files are removed first, so a directory can take the
  // file's name.
  for (const char *tail : {"", "-wal", "-shm"}) std::remove((file + tail).c_str());
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0); // no file can be made there
  ASSERT_EQ(c->Run("CREATE SEQUENCE sq"), 0);
  std::string m;
  // Creating the sequence succeeds; only fetching a value opens the file. The message names the
  // path and the system's reason.
  EXPECT_EQ(c->Run("SELECT sq.NEXTVAL FROM dual", nullptr, &m), ora::ErrFileOpen);
  EXPECT_EQ(m, "ORA-27041: unable to open file\n" + file + ": Is a directory\n");
  // rmdir frees the name again.
  rmdir(file.c_str());
}

// A data file whose CHAR values were stored unpadded (an earlier layer's)
// has them padded at the first logon, once.
TEST_F(OraDict, StoredUnpaddedCharValuesArePaddedAtLogon) {
  ASSERT_EQ(c->Logon("scott", "tiger"), 0); // commits, ends the session's use
  // Closing the connection releases the file so it can be altered directly.
  c.reset();
  ora::DbPaths paths;
  ASSERT_TRUE(ora::locateDatabase(home.c_str(), "prod", paths));
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(paths.data.c_str(), &db), SQLITE_OK);
  // This drops both padding triggers of SCOTT.DEPT, strips loc back to unpadded text and resets
  // user_version to 0.
  for (const char *sql :
       {"DROP TRIGGER \"ora$rni$SCOTT.DEPT\"", "DROP TRIGGER \"ora$rnu$SCOTT.DEPT\"",
        "UPDATE \"SCOTT.DEPT\" SET loc = rtrim(loc)", "PRAGMA user_version = 0"})
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The callback returns 1 at the first row, which aborts exec. SQLITE_ABORT thus proves that an
  // unpadded 'DALLAS' is now stored.
  EXPECT_EQ(sqlite3_exec(
                db, "SELECT 1 FROM \"SCOTT.DEPT\" WHERE loc = 'DALLAS'",
                [](void *, int, char **, char **) { return 1; }, nullptr, nullptr),
            SQLITE_ABORT);
  sqlite3_close(db);
  c = std::make_unique<OciConn>();
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  // After the new logon, loc is padded to 13 again and still found by 'DALLAS', and all three rows
  // have length 13.
  const Case cases[] = {
      {"SELECT loc || ']' FROM dept WHERE loc = 'DALLAS'", {"DALLAS       ]"}},
      {"SELECT COUNT(*) FROM dept WHERE LENGTH(loc) = 13", {"3"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

// A data file whose rounding and padding triggers fire for every row (an
// earlier layer's) has them renewed at the first logon, to fire only for a
// row that needs them; they still round and pad.
TEST_F(OraDict, TriggersOfAnEarlierFormAreRenewedAtLogon) {
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  c.reset();
  ora::DbPaths paths;
  ASSERT_TRUE(ora::locateDatabase(home.c_str(), "prod", paths));
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(paths.data.c_str(), &db), SQLITE_OK);
  // Returns the stored CREATE text of the named schema entry, or "" when there is none.
  auto triggerSql = [db](const std::string &name) {
    std::string sql;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE name = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
      sql = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return sql;
  };
  std::vector<std::string> renewed;
  for (const char *name : {"ora$rni$SCOTT.DEPT", "ora$rnu$SCOTT.DEPT"}) {
    const std::string now = triggerSql(name);
    // The current trigger has a WHEN clause before BEGIN. Cutting from " WHEN " up to " BEGIN "
    // yields the every-row form that replaces it.
    const size_t when = now.find(" WHEN "), begin = now.find(" BEGIN ");
    ASSERT_TRUE(when != std::string::npos && when < begin) << now;
    renewed.push_back(now);
    const std::string old = now.substr(0, when) + now.substr(begin);
    const std::string drop = std::string("DROP TRIGGER \"") + name + "\"";
    EXPECT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, old.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  // user_version is set to 1 before the logon that must renew the triggers.
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
  c = std::make_unique<OciConn>();
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  // The logon must recreate each trigger with exactly the text saved before it was cut.
  EXPECT_EQ(triggerSql("ora$rni$SCOTT.DEPT"), renewed[0]);
  EXPECT_EQ(triggerSql("ora$rnu$SCOTT.DEPT"), renewed[1]);
  sqlite3_close(db);
  // Both the inserted 'Y' and the 'Z' set by a sub-query must still reach the 13-character
  // padding.
  ASSERT_EQ(c->Run("INSERT INTO dept (deptno, dname, loc) VALUES (77, 'X', 'Y')"), 0);
  ASSERT_EQ(c->Run("UPDATE dept SET loc = (SELECT 'Z' FROM dual) WHERE deptno = 77"), 0);
  const Case cases[] = {
      {"SELECT loc || ']' FROM dept WHERE deptno = 77", {"Z            ]"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}
#endif

} // namespace
