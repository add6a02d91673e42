// Rules of the Oracle server that a layer over SQLite would otherwise get
// wrong: ROWNUM numbering rows before ORDER BY and grouping, and tests no
// row passes; blank-padded CHAR.  Built into the client layer's tests as
// well (CATALOG_THROUGH_OCI), whose fixture runs every text through the
// calls; what needs the layer's triggers runs there only.
#ifdef CATALOG_THROUGH_OCI
#include "ocidict_fixture.h"
#include "oraadmin.h"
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
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
    r.push_back(line);
  }
  return r;
}

struct Case {
  const char *sql;
  V want;
};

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
  case ORA_NUMBER:
    return d.precision
               ? "NUMBER(" + std::to_string(d.precision) + "," + std::to_string(d.scale) + ")"
               : "NUMBER";
  default: return std::to_string(d.type);
  }
}

TEST_F(OraDict, CreateTableAsSelectCopiesColumnTypes) {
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
      nullable.push_back(std::to_string(d.nullok));
    }
    EXPECT_EQ(types, k.types) << k.sql;
    EXPECT_EQ(nullable, k.nullable) << k.sql;
  }
  const Case rows[] = {
      {"SELECT COUNT(*), COUNT(hiredate) FROM emp_copy", {"4|3"}},
      {"SELECT sal FROM emp_copy WHERE empno = 1", {"1.5"}},
      {"SELECT TO_CHAR(hiredate, 'YYYY-MM-DD') FROM emp_copy WHERE empno = 7839", {"1981-11-18"}},
      {"SELECT ename, doubled FROM emp_part", {"KING|10000"}},
  };
  ExpectRows(*c, std::begin(rows), std::end(rows));
}

TEST_F(OraDict, CorrelatedUpdateReadsTheRowItSets) {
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
  const Case cases[] = {
      {"SELECT ename, comm, sal, mgr FROM emp2 ORDER BY ename",
       {"ALLEN|300|3200|7566", "KING|<null>|5000|7839"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

#ifndef CATALOG_THROUGH_OCI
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
    sqlite3_reset(st.handle());
  }
}
#endif

#ifdef CATALOG_THROUGH_OCI
// dept.loc is CHAR(13), holding 'NEW YORK', 'DALLAS', 'CHICAGO'.
TEST_F(OraDict, CharIsBlankPaddedAndComparedSo) {
  for (const char *sql :
       {"CREATE TABLE cc (c5 CHAR(5), c8 CHAR(8), v VARCHAR2(8))",
        "INSERT INTO cc VALUES ('ab', 'ab', 'ab')", "INSERT INTO cc (c5) VALUES ('x')",
        "UPDATE cc SET c8 = 'y' WHERE c5 = 'x'"})
    ASSERT_EQ(c->Run(sql), 0) << sql;
  ASSERT_EQ(c->Run("INSERT INTO cc VALUES (:1, :2, :3)", nullptr, nullptr, {"b", "b", "b"}), 0);
  ASSERT_EQ(c->Run("UPDATE cc SET c8 = c5 WHERE v = 'b'"), 0);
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
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}

// A data file whose CHAR values were stored unpadded (an earlier layer's)
// has them padded at the first logon, once.
TEST_F(OraDict, StoredUnpaddedCharValuesArePaddedAtLogon) {
  ASSERT_EQ(c->Logon("scott", "tiger"), 0); // commits, ends the session's use
  c.reset();
  ora::DbPaths paths;
  ASSERT_TRUE(ora::locateDatabase(home.c_str(), "prod", paths));
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(paths.data.c_str(), &db), SQLITE_OK);
  for (const char *sql :
       {"DROP TRIGGER \"ora$rni$SCOTT.DEPT\"", "DROP TRIGGER \"ora$rnu$SCOTT.DEPT\"",
        "UPDATE \"SCOTT.DEPT\" SET loc = rtrim(loc)", "PRAGMA user_version = 0"})
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_exec(
                db, "SELECT 1 FROM \"SCOTT.DEPT\" WHERE loc = 'DALLAS'",
                [](void *, int, char **, char **) { return 1; }, nullptr, nullptr),
            SQLITE_ABORT);
  sqlite3_close(db);
  c = std::make_unique<OciConn>();
  ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  const Case cases[] = {
      {"SELECT loc || ']' FROM dept WHERE loc = 'DALLAS'", {"DALLAS       ]"}},
      {"SELECT COUNT(*) FROM dept WHERE LENGTH(loc) = 13", {"3"}},
  };
  ExpectRows(*c, std::begin(cases), std::end(cases));
}
#endif

} // namespace
