// Expressions end to end: the statements of the report that found the
// Oracle layer computing signs after "*" and "/" wrongly, run by the real
// agent over a socket, and a zero divisor answered as the agent answers
// ORA-01476.
#include "agent_fixture.h"

namespace {

class ExpressionsAgentTest : public OracleAgentTest {};

TEST_F(ExpressionsAgentTest, SignsProductsCaseAndCastComputeAsOracle) {
  ASSERT_EQ(RunSql("CREATE TABLE tab0 (col0 INTEGER, col1 INTEGER, col2 INTEGER)"), 0);
  ASSERT_EQ(RunSql("INSERT INTO tab0 VALUES (83, 0, 38)"), 0);
  ASSERT_EQ(RunSql("INSERT INTO tab0 VALUES (26, 1, 10)"), 0);
  StartQuietSession();
  QelClient &c = Client();
  QclAnswer stmt = c.AllocStmt(1);
  ASSERT_NE(stmt.statement, 0);
  int s = stmt.statement;
  struct Case {
    const char *sql;
    std::vector<std::string> row; // the first row
  };
  const Case cases[] = {
      {"SELECT 2 * -3 + 4, 2 * +3 + 4, 2 * -3 - 4, 17 * - 78 + + 4 + + 47 FROM DUAL",
       {"-2", "10", "-10", "-1275"}},
      {"SELECT CAST(80 AS INTEGER) * - - 61 - + 1, - COUNT(*) * - 68 + + 39 FROM DUAL",
       {"4879", "107"}},
      {"SELECT CAST(2.5 AS INTEGER) FROM DUAL", {"3"}},
      {"SELECT CASE 85 WHEN -19 + 33 THEN 38 WHEN COUNT(-13) - 38 THEN NULL ELSE 25 END FROM DUAL",
       {"25"}},
      {"SELECT 25 * COUNT(*) + - ( CASE CAST(38 AS REAL) WHEN 3 THEN NULL ELSE 14 END ) AS c1, - "
       "31 AS c0 FROM DUAL",
       {"11", "-31"}},
      {"SELECT - 42 / CAST( CASE 17 WHEN 58 THEN 1 ELSE - COUNT(*) * 16 END AS INTEGER) FROM DUAL",
       {"2.625"}},
      {"SELECT - col0 * - 95 - - + col0 * + 45 + - + col1 FROM tab0 WHERE col0 = 83", {"11620"}},
      {"SELECT COUNT(*) FROM tab0 WHERE NOT ( col1 ) + 35 IS NOT NULL", {"0"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.sql);
    QclAnswer opened = c.ExecDirect(s, k.sql);
    ASSERT_EQ(opened.triple(), QclTriple{});
    QclAnswer rows = c.FetchLine(s);
    ASSERT_TRUE(rows.ok);
    ASSERT_FALSE(rows.rows.empty());
    std::vector<std::string> got;
    for (const QclValue &v : rows.rows[0]) got.push_back(v.Text());
    EXPECT_EQ(got, k.row);
    ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  }
  // A zero divisor fails the fetch with the triple of ORA-01476.
  ASSERT_EQ(c.ExecDirect(s, "SELECT col0 / col1 FROM tab0 WHERE col0 = 83").triple(), QclTriple{});
  QclAnswer failed = c.FetchLine(s);
  EXPECT_EQ(failed.triple(), (QclTriple{4, 24, 0}));
}

// NUMBER values end to end: stored, summed, averaged, compared and read
// back exactly, 38 digits included.
TEST_F(ExpressionsAgentTest, ExactNumbersReachTheClientDigitForDigit) {
  ASSERT_EQ(RunSql("CREATE TABLE t_num (b NUMBER(15,2), d NUMBER(38))"), 0);
  ASSERT_EQ(RunSql("INSERT INTO t_num VALUES (0.1, 12345678901234567890123456789012345678)"), 0);
  ASSERT_EQ(RunSql("INSERT INTO t_num VALUES (0.2, NULL)"), 0);
  StartQuietSession();
  QelClient &c = Client();
  QclAnswer stmt = c.AllocStmt(1);
  ASSERT_NE(stmt.statement, 0);
  const int s = stmt.statement;
  ASSERT_EQ(c.ExecDirect(s, "SELECT SUM(b), AVG(b), 0.1 + 0.2, MAX(d), MAX(d) + 1 FROM t_num "
                            "WHERE b <= 0.2")
                .triple(),
            QclTriple{});
  QclAnswer rows = c.FetchLine(s);
  ASSERT_TRUE(rows.ok);
  ASSERT_EQ(rows.rows.size(), 1u);
  std::vector<std::string> got;
  for (const QclValue &v : rows.rows[0]) got.push_back(v.Text());
  EXPECT_EQ(
      got, (std::vector<std::string>{"0.3", "0.15", "0.3", "12345678901234567890123456789012345678",
                                     "12345678901234567890123456789012345679"}));
  ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
}

} // namespace
