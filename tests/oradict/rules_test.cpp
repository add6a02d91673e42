// Rules of the Oracle server that a layer over SQLite would otherwise get
// wrong: ROWNUM numbering rows before ORDER BY and grouping, and tests no
// row passes.
#include "fixture.h"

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

void ExpectRows(Conn &c, const Case *b, const Case *e) {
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

TEST_F(OraDict, RownumCountsAgainInEachRun) {
  OraAdapted a;
  std::string m;
  ASSERT_EQ(OraAdapt(c->db, &c->ses, "SELECT ename FROM emp WHERE ROWNUM <= 2 ORDER BY ename", &a,
                     &m),
            0)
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

} // namespace
