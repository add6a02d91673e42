// The Sybase agent's limits on what one session may ask for, end to end
// through the real agent: parameter sets a request cannot hold, the
// statements a session holds and the memory they take, failed logins,
// values in pieces.
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "qellogins.h"
#include "qelstmt.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using Triples = std::vector<QclTriple>;
const Triples kClear = {{0, 0, 0}};

class LimitsTest : public SybaseAgentTest {
protected:
  void SetUp() override {
    StartAgent();
    ConnectSa(Client());
  }
};

TEST_F(LimitsTest, SetCountsBeyondWhatTheRequestHoldsAreRefusedAtOnce) {
  struct Case {
    const char *what;
    const char *text;
    int nsets;
    std::vector<QclParam> values;
    QclTriple triple;
  };
  const Case cases[] = {
      {"2^31-1 sets, no marker", "select id from customers", 0x7fffffff, {}, {3, 10, 0}},
      {"100 M sets, no marker", "select id from customers", 100000000, {}, {3, 10, 0}},
      {"32768 sets, no marker", "select id from customers", 32768, {}, {3, 10, 0}},
      {"3 sets of one marker, one value",
       "select name from customers where id = ?",
       3,
       {QclInt(1, 1)},
       {3, 10, 0}},
      {"2^31-1 sets of one marker",
       "select name from customers where id = ?",
       0x7fffffff,
       {QclInt(1, 1)},
       {3, 10, 0}},
      {"one set, no marker", "select id from customers", 1, {}, {0, 0, 0}},
      {"3 sets of one marker, three values",
       "select name from customers where id = ?",
       3,
       {QclInt(1, 1, 4, 1), QclInt(1, 2, 4, 2), QclInt(1, 3, 4, 3)},
       {0, 0, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    QclAnswer a = Client().AllocStmt(7);
    ASSERT_TRUE(a.ok);
    const int s = a.statement;
    ASSERT_EQ(Client().Prepare(s, k.text).errors, kClear);
    QclAnswer b = Client().BindParam(s, k.nsets, k.values);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.code, 2013);
    EXPECT_EQ(b.triple(), k.triple);
    // The session goes on: the statement still runs with what it had.
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.code, 2008);
    EXPECT_EQ(e.errors, kClear);
    EXPECT_TRUE(Client().FreeStmt(s, 1).ok);
  }
}

// No bound of the server's own: the agent's resource-limit error.
TEST_F(LimitsTest, ASessionHoldsABoundedNumberOfStatements) {
  zortest::ExpectStatementBound(Client(), QEL_STATEMENTS_MAX, {3, 57, 0});
}

TEST_F(LimitsTest, StatementMemoryFollowsTheRowsFetched) {
  zortest::ExpectStatementMemoryFollowsTheRows(Client(), AgentPid(1), "varchar(255) null");
}

TEST_F(LimitsTest, FailedLoginsAreSlowedAndEndTheSession) {
  ExpectLoginFailuresBounded(
      [](QelClient &c, bool good) {
        return c.Connect(200, "sales", "sa", good ? ctfix::SaPassword : "not-the-password");
      },
      QEL_LOGIN_FAILURES_MAX);
}

TEST_F(LimitsTest, ValuesInPiecesAreStoredWhole) {
  ASSERT_EQ(Client()
                .ExecDirect(Client().AllocStmt(1).statement, "create table pcs(k int, t text)")
                .triple(),
            (QclTriple{0, 0, 0}));
  const int s = Client().AllocStmt(2).statement, t = Client().AllocStmt(3).statement;
  ASSERT_EQ(Client().Prepare(s, "insert into pcs values(?, ?)").markers, 2);
  zortest::ExpectPiecesMakeOneValue(Client(), s, t, "select k, t from pcs order by k");
}

// BindParam and Execute sent together answer and store as one request
// after the other.
TEST_F(LimitsTest, PipelinedBindAndExecuteAnswerAsOneByOne) {
  QelClient &c = Client();
  const int q = c.AllocStmt(1).statement;
  for (const char *t : {"one", "two"}) {
    ASSERT_EQ(
        c.ExecDirect(q, std::string("create table ") + t + " (k int, c varchar(8) null)").errors,
        kClear);
    ASSERT_EQ(
        c.ExecDirect(q, std::string("create unique index ") + t + "_k on " + t + " (k)").errors,
        kClear);
  }
  const int s = c.AllocStmt(2).statement, p = c.AllocStmt(3).statement;
  ASSERT_EQ(c.Prepare(s, "insert into one values(?, ?)").markers, 2);
  ASSERT_EQ(c.Prepare(p, "insert into two values(?, ?)").markers, 2);
  zortest::ExpectPipelinedAsOneByOne(
      c, s, p, q, {"select k, c from one order by k", "select k, c from two order by k"});
}

} // namespace
