// The Oracle agent's limits on what one session may ask for, end to end
// through the real agent: the statements a session holds, failed logins,
// values in pieces.
#include "agent_fixture.h"
#include "qellogins.h"
#include "qelstmt.h"

namespace {

class LimitsAgent : public OracleAgentTest {};

// ORA-01000 (maximum open cursors exceeded) with the resource-limit index.
TEST_F(LimitsAgent, ASessionHoldsABoundedNumberOfStatements) {
  StartQuietSession();
  zortest::ExpectStatementBound(Client(), QEL_STATEMENTS_MAX, {4, 56, 1000});
  // Its text, as for the DBMS's other errors.
  EXPECT_NE(Client().Error(0, 4, 56, 1000).text.find("ORA-01000"), std::string::npos);
}

TEST_F(LimitsAgent, FailedLoginsAreSlowedAndEndTheSession) {
  StartAgent();
  ExpectLoginFailuresBounded(
      [this](QelClient &c, bool good) {
        return c.Connect(200, kDatabase, "SCOTT", good ? ScottPassword() : "not-the-password");
      },
      QEL_LOGIN_FAILURES_MAX);
}

TEST_F(LimitsAgent, ValuesInPiecesAreStoredWhole) {
  ASSERT_EQ(RunSql("CREATE TABLE pcs (k NUMBER(4), t LONG)"), 0);
  StartAgent();
  ConnectScott(Client());
  const int s = Client().AllocStmt(2).statement, t = Client().AllocStmt(3).statement;
  ASSERT_EQ(Client().Prepare(s, "INSERT INTO pcs VALUES (?, ?)").markers, 2);
  zortest::ExpectPiecesMakeOneValue(Client(), s, t, "SELECT k, t FROM pcs ORDER BY k");
}

// BindParam and Execute sent together answer and store as one request
// after the other.
TEST_F(LimitsAgent, PipelinedBindAndExecuteAnswerAsOneByOne) {
  for (const char *t : {"one", "two"})
    ASSERT_EQ(
        RunSql(std::string("CREATE TABLE ") + t + " (k NUMBER(10) PRIMARY KEY, c VARCHAR2(8))"), 0);
  StartAgent();
  ConnectScott(Client());
  QelClient &c = Client();
  const int s = c.AllocStmt(2).statement, p = c.AllocStmt(3).statement,
            q = c.AllocStmt(4).statement;
  ASSERT_EQ(c.Prepare(s, "INSERT INTO one VALUES (?, ?)").markers, 2);
  ASSERT_EQ(c.Prepare(p, "INSERT INTO two VALUES (?, ?)").markers, 2);
  zortest::ExpectPipelinedAsOneByOne(
      c, s, p, q, {"SELECT k, c FROM one ORDER BY k", "SELECT k, c FROM two ORDER BY k"});
}

} // namespace
