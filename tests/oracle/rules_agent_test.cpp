// Rules of the Oracle server end to end, through the real agent over a
// socket: ROWNUM numbering rows before ORDER BY, blank-padded CHAR, copied
// column types, correlated UPDATE, ROUND and TRUNC to tens and hundreds,
// and error texts free of the engine's words.
#include "agent_fixture.h"

namespace {

class RulesAgentTest : public OracleAgentTest {};

TEST_F(RulesAgentTest, OracleRulesHoldThroughTheAgent) {
  for (const char *sql : {
           "CREATE TABLE emp2 (empno NUMBER(4), ename VARCHAR2(10), mgr NUMBER(4), hiredate DATE)",
           "INSERT INTO emp2 VALUES (7839, 'KING', NULL, SYSDATE)",
           "INSERT INTO emp2 VALUES (7566, 'JONES', 7839, SYSDATE)",
           "INSERT INTO emp2 VALUES (7499, 'ALLEN', 7566, SYSDATE)",
           "CREATE TABLE emp3 AS SELECT empno, ename, hiredate, mgr, 0 comm FROM emp2",
           "UPDATE emp3 e SET comm = (SELECT COUNT(*) FROM emp2 WHERE mgr = e.empno) "
           "WHERE ename <> 'ALLEN'",
           "CREATE TABLE codes (code CHAR(5), name VARCHAR2(5))",
           "INSERT INTO codes VALUES ('ab', 'ab')",
           "CREATE TABLE dated (id NUMBER(4) CONSTRAINT pk_dated PRIMARY KEY, day DATE)",
           "INSERT INTO dated VALUES (1, TO_DATE('1981-11-17', 'YYYY-MM-DD'))",
           "CREATE TABLE dated2 AS SELECT * FROM dated",
           "CREATE TABLE kids (id NUMBER, day_id NUMBER CONSTRAINT fk_day REFERENCES dated (id))",
           "INSERT INTO dated2 VALUES (2, TO_DATE('1982-01-23', 'YYYY-MM-DD'))",
       })
    ASSERT_EQ(RunSql(sql), 0) << sql;
  StartQuietSession();
  QelClient &c = Client();
  QclAnswer stmt = c.AllocStmt(1);
  ASSERT_NE(stmt.statement, 0);
  const int s = stmt.statement;
  struct Case {
    const char *sql;
    std::vector<std::vector<std::string>> rows;
  };
  const Case cases[] = {
      {"SELECT ename FROM emp2 WHERE ROWNUM <= 2 ORDER BY ename", {{"JONES"}, {"KING"}}},
      {"SELECT code || ']', LENGTH(code) FROM codes WHERE code = 'ab'", {{"ab   ]", "5"}}},
      {"SELECT COUNT(*) FROM codes WHERE code = name", {{"0"}}},
      {"SELECT ename, comm FROM emp3 ORDER BY ename",
       {{"ALLEN", "0"}, {"JONES", "1"}, {"KING", "1"}}},
      {"SELECT ROUND(1234.5678, -2), TRUNC(1234.5678, -2), TO_CHAR(1234.5, '999,999.99'), "
       "TO_CHAR(TRUNC(TO_DATE('1981-11-17', 'YYYY-MM-DD'), 'MM'), 'YYYY-MM-DD') FROM dual",
       {{"1200", "1200", "   1,234.50", "1981-11-01"}}},
      {"SELECT id, TO_CHAR(day, 'YYYY-MM-DD') FROM dated2 ORDER BY id",
       {{"1", "1981-11-17"}, {"2", "1982-01-23"}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.sql);
    ASSERT_EQ(c.ExecDirect(s, k.sql).triple(), QclTriple{});
    QclAnswer rows = c.FetchLine(s);
    ASSERT_TRUE(rows.ok);
    std::vector<std::vector<std::string>> got;
    for (const auto &row : rows.rows) {
      got.emplace_back();
      for (const QclValue &v : row) got.back().push_back(v.Text());
    }
    EXPECT_EQ(got, k.rows);
    ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  }
  // A broken key reads as Oracle words it, the constraint named.
  EXPECT_NE(c.ExecDirect(s, "INSERT INTO kids VALUES (1, 99)").triple(), QclTriple{});
  QclAnswer e = c.Error(s, 4, 56, 2291);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.text,
            "ORA-02291: integrity constraint (SCOTT.FK_DAY) violated - parent key not found");
}

} // namespace
