// Rules of the Oracle server end to end, through the real agent over a
// socket: ROWNUM numbering rows before ORDER BY, blank-padded CHAR, copied
// column types, correlated UPDATE, ROUND and TRUNC to tens and hundreds,
// and error texts free of the engine's words; savepoints, a write through
// a view, keys checked when a statement ends, single-row sub-queries,
// DATEs as text, refused statements and an unwritable sequence file; a
// ROWNUM limit bound by the client and foreign keys checked when made.
#include "agent_fixture.h"
#include "oraadmin.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

class RulesAgentTest : public OracleAgentTest {};

// A fetched row as "a|b".
std::string Line(const QclRow &row) {
  std::string line;
  for (size_t v = 0; v < row.size(); ++v) line += (v ? "|" : "") + row[v].Text();
  return line;
}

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

TEST_F(RulesAgentTest, TransactionsViewsKeysSubqueriesDatesAndRefusals) {
  for (const char *sql : {
           "CREATE TABLE sp (n NUMBER)",
           "CREATE TABLE emp4 (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), deptno NUMBER(2), "
           "hiredate DATE)",
           "INSERT INTO emp4 VALUES (7499, 'ALLEN', 30, TO_DATE('1981-02-20', 'YYYY-MM-DD'))",
           "INSERT INTO emp4 VALUES (7521, 'WARD', 30, TO_DATE('1981-02-22', 'YYYY-MM-DD'))",
           "INSERT INTO emp4 VALUES (7839, 'KING', 10, TO_DATE('1981-11-17', 'YYYY-MM-DD'))",
           "CREATE VIEW vp AS SELECT empno, ename FROM emp4",
           "CREATE TABLE t_u (id NUMBER PRIMARY KEY)",
           "INSERT INTO t_u VALUES (1)",
           "INSERT INTO t_u VALUES (2)",
           "INSERT INTO t_u VALUES (3)",
           "CREATE SEQUENCE sq",
       })
    ASSERT_EQ(RunSql(sql), 0) << sql;
  StartQuietSession();
  QelClient &c = Client();
  const int s = c.AllocStmt(1).statement;
  ASSERT_NE(s, 0);
  // Runs sql: its rows as "a|b", or the native number of its failure as
  // "<n>" with the text the client reads for it in text; the rows a write
  // processed in written.
  std::string text;
  std::vector<int> written;
  auto failure = [](const QclAnswer &a) {
    return a.triple().component > 0 ? a.triple() : QclTriple{}; // not a row count's note
  };
  auto run = [&](const std::string &sql) {
    std::vector<std::string> out;
    QclAnswer a = c.ExecDirect(s, sql);
    QclTriple failed = failure(a);
    written = a.rowCounts;
    for (int pass = 0; failed == QclTriple{} && a.resultSet && pass < 10; ++pass) {
      QclAnswer f = c.FetchLine(s);
      failed = failure(f);
      for (const QclRow &row : f.rows) out.push_back(Line(row));
      if (!f.ok || f.endState != 1) break;
    }
    if (failed != QclTriple{}) {
      text = c.Error(s, failed.component, failed.odbcIndex, failed.native).text;
      out = {"<" + std::to_string(failed.native) + ">"};
    }
    c.FreeStmt(s, 0);
    return out;
  };
  using V = std::vector<std::string>;
  // Savepoints, with autocommit off.
  ASSERT_EQ(c.SetConnectOption(102, 0).triple(), QclTriple{});
  for (const char *sql : {"INSERT INTO sp VALUES (2)", "INSERT INTO sp VALUES (3)", "SAVEPOINT s1",
                          "INSERT INTO sp VALUES (4)", "ROLLBACK TO SAVEPOINT s1"})
    EXPECT_EQ(run(sql), V{}) << sql;
  EXPECT_EQ(run("ROLLBACK TO SAVEPOINT nosuch"), V{"<1086>"});
  EXPECT_EQ(text, "ORA-01086: savepoint 'NOSUCH' never established");
  ASSERT_TRUE(c.Transact(0).ok);
  EXPECT_EQ(run("SELECT n FROM sp ORDER BY n"), (V{"2", "3"}));
  ASSERT_EQ(c.SetConnectOption(102, 1).triple(), QclTriple{});
  // A write through a view; a key checked when the statement ends.
  EXPECT_EQ(run("UPDATE vp SET ename = 'ALLEN2' WHERE empno = 7499"), V{});
  EXPECT_EQ(run("SELECT ename FROM emp4 WHERE empno = 7499"), V{"ALLEN2"});
  EXPECT_EQ(run("UPDATE t_u SET id = id + 1"), V{});
  EXPECT_EQ(written, std::vector<int>{3});
  EXPECT_EQ(run("SELECT id FROM t_u ORDER BY id"), (V{"2", "3", "4"}));
  // A single-row sub-query with several rows.
  EXPECT_EQ(
      run("SELECT ename FROM emp4 WHERE deptno = (SELECT deptno FROM emp4 WHERE deptno > 10)"),
      V{"<1427>"});
  EXPECT_EQ(text, "ORA-01427: single-row subquery returns more than one row");
  // A DATE as text.
  EXPECT_EQ(run("SELECT hiredate || '' FROM emp4 WHERE empno = 7839"), V{"17-NOV-81"});
  // Statements Oracle 7 refuses.
  EXPECT_EQ(run("SELECT e.ename FROM emp4 e, emp4 d, emp4 m WHERE e.deptno(+) = d.deptno AND "
                "e.empno(+) = m.empno"),
            V{"<1417>"});
  EXPECT_EQ(run("SELECT ename FROM emp4 UNION SELECT deptno FROM emp4"), V{"<1790>"});
  // A sequence file that cannot be written is named.
  ora::DbPaths paths;
  ASSERT_TRUE(ora::locateDatabase(Home().c_str(), kDatabase, paths));
  const std::string file = paths.data + "-seq";
  std::remove(file.c_str());
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  EXPECT_EQ(run("SELECT sq.NEXTVAL FROM dual"), V{"<27041>"});
  EXPECT_EQ(text, "ORA-27041: unable to open file\n" + file + ": Is a directory");
  rmdir(file.c_str());
}

// DECODE and CASE over a CHAR column blank-padded, a ROWNUM limit bound
// by the client, and a foreign key to no key refused when made.
TEST_F(RulesAgentTest, CharInDecodeBoundRownumAndKeyChecks) {
  for (const char *sql : {
           "CREATE TABLE codes (code CHAR(5) PRIMARY KEY, name VARCHAR2(5))",
           "INSERT INTO codes VALUES ('ab', 'ab')",
           "INSERT INTO codes VALUES ('cd', 'cd')",
           "INSERT INTO codes VALUES ('ef', 'ef')",
       })
    ASSERT_EQ(RunSql(sql), 0) << sql;
  StartQuietSession();
  QelClient &c = Client();
  const int s = c.AllocStmt(1).statement;
  ASSERT_NE(s, 0);
  auto rows = [&](QclAnswer a) {
    std::vector<std::string> out;
    EXPECT_EQ(a.triple(), QclTriple{});
    QclAnswer f = c.FetchLine(s);
    for (const QclRow &row : f.rows) out.push_back(Line(row));
    c.FreeStmt(s, 0);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(rows(c.ExecDirect(s, "SELECT DECODE(code, 'ab', 1, 0), CASE code WHEN 'ab' THEN 1 "
                                 "END FROM codes WHERE name = 'ab'")),
            (V{"1|1"}));
  ASSERT_EQ(c.Prepare(s, "SELECT name FROM codes WHERE ROWNUM <= ? ORDER BY name").markers, 1);
  ASSERT_EQ(c.BindParam(s, 1, {QclInt(1, 2)}).triple(), QclTriple{});
  EXPECT_EQ(rows(c.Execute(s)), (V{"ab", "cd"}));
  QclAnswer made = c.ExecDirect(s, "CREATE TABLE bad (c CHAR(5) REFERENCES codes (name))");
  ASSERT_EQ(made.triple().native, 2270);
  EXPECT_EQ(c.Error(s, made.triple().component, made.triple().odbcIndex, 2270).text,
            "ORA-02270: no matching unique or primary key for this column-list");
  c.FreeStmt(s, 0);
  QclAnswer gone = c.ExecDirect(s, "SELECT * FROM bad");
  EXPECT_EQ(gone.triple().native, 942);
}

} // namespace
