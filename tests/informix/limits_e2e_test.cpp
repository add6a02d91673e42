// The Informix agent's limits on what one session may ask for, end to end
// through the real agent (root only: the agent logs in the fixture's
// account): the statements a session holds and the memory they take,
// temporary space, failed logins, values in pieces.
#include <gtest/gtest.h>

#include "ifx_fixture.h"
#include "qellogins.h"
#include "qelstmt.h"

namespace {

class LimitsRunTest : public ifxtest::IfxAgentTest {
protected:
  QelClient &Session() {
    StartAgent();
    QelClient &c = Client();
    EXPECT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(),
              (QclTriple{0, 0, 0}));
    return c;
  }
};

// No bound of the engine's own: the agent's resource-limit error.
TEST_F(LimitsRunTest, ASessionHoldsABoundedNumberOfStatements) {
  zortest::ExpectStatementBound(Session(), QEL_STATEMENTS_MAX, {3, 57, 0});
}

TEST_F(LimitsRunTest, StatementMemoryFollowsTheRowsFetched) {
  QelClient &c = Session();
  zortest::ExpectStatementMemoryFollowsTheRows(c, AgentPid(1), "varchar(255)");
}

// SQLite's own temporary files count against the session's temporary
// bound (ZOR_TEMP_MAX_MB, 1 here) as temporary tables do: a sort past it
// fails with -271, and the session goes on.
TEST_F(LimitsRunTest, ASortPastTheTemporaryBoundFails) {
  ifxtest::IfxAgentOptions options;
  options.env = {"ZOR_TEMP_MAX_MB=1"};
  StartAgent(options);
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(),
            (QclTriple{0, 0, 0}));
  const int s = c.AllocStmt(1).statement;
  for (const std::string &sql : {std::string("create table srt (a char(255))"),
                                 "insert into srt values ('" + std::string(255, 'x') + "')"})
    ASSERT_EQ(c.ExecDirect(s, sql).triple(), (QclTriple{0, 0, 0})) << sql;
  for (int i = 0; i < 7; i++)
    ASSERT_EQ(c.ExecDirect(s, "insert into srt select a from srt").triple(), (QclTriple{0, 0, 0}));
  QclAnswer sorted = c.ExecDirect(s, "select x.a, y.a from srt x, srt y order by x.a, y.a");
  if (sorted.triple().native == 0) sorted = c.FetchLine(s);
  EXPECT_EQ(sorted.triple().native, -271);
  EXPECT_EQ(zortest::QueryRows(c, s, "select count(*) from srt"), std::vector<std::string>{"128"});
}

TEST_F(LimitsRunTest, FailedLoginsAreSlowedAndEndTheSession) {
  StartAgent();
  ExpectLoginFailuresBounded(
      [this](QelClient &c, bool good) {
        return c.Connect(200, "stores", Users().user.name,
                         good ? Users().user.password : "not-the-password");
      },
      QEL_LOGIN_FAILURES_MAX);
}

TEST_F(LimitsRunTest, ValuesInPiecesAreStoredWhole) {
  QelClient &c = Session();
  ASSERT_EQ(c.ExecDirect(c.AllocStmt(1).statement, "create table pcs (k integer, t text)").triple(),
            (QclTriple{0, 0, 0}));
  const int s = c.AllocStmt(2).statement, t = c.AllocStmt(3).statement;
  ASSERT_EQ(c.Prepare(s, "insert into pcs values (?, ?)").markers, 2);
  zortest::ExpectPiecesMakeOneValue(c, s, t, "select k, t from pcs order by k");
}

} // namespace
