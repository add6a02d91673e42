// The Oracle agent's statement table through the real agent: allocation and
// reuse of slots, cursor names, free options and cancel, statement options,
// and statement numbers that name no statement.
#include <ostream>
#include <string>
#include <vector>

#include "agent_fixture.h"

void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

namespace {

const QclTriple kClear{0, 0, 0};
const QclTriple kNoStatement{3, 56, 0};

class StatementsTest : public OracleAgentTest {
protected:
  void SetUp() override {
    OracleAgentTest::SetUp();
    StartAgent();
    ConnectScott(Client());
  }
};

TEST_F(StatementsTest, AllocationNumbersAndReusesSlots) {
  QelClient &c = Client();
  for (int i = 0; i < 3; i++) {
    QclAnswer a = c.AllocStmt(100 + i);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2000);
    EXPECT_EQ(a.handle, 100 + i);
    EXPECT_EQ(a.statement, i + 1);
    EXPECT_EQ(a.triple(), kClear);
    EXPECT_EQ(c.GetCursorName(i + 1).text, "SQL_CURORA" + std::to_string(i));
  }
  ASSERT_EQ(c.SetCursorName(2, "MINE").triple(), kClear);
  ASSERT_EQ(c.SetStmtOption(2, 1, 50).triple(), kClear);
  QclAnswer drop = c.FreeStmt(2, 1);
  EXPECT_EQ(drop.code, 2020);
  EXPECT_EQ(drop.handle, 101);
  EXPECT_EQ(drop.triple(), kClear);

  // The free slot comes back first, named and set up afresh.
  QclAnswer again = c.AllocStmt(200);
  EXPECT_EQ(again.statement, 2);
  EXPECT_EQ(again.handle, 200);
  EXPECT_EQ(c.GetCursorName(2).text, "SQL_CURORA1");
  EXPECT_EQ(c.GetCursorName(2).handle, 200);
  EXPECT_EQ(c.GetStmtOption(2, 1).value, 0);
  EXPECT_EQ(c.AllocStmt(201).statement, 4);
}

TEST_F(StatementsTest, CursorNames) {
  QelClient &c = Client();
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  ASSERT_EQ(c.AllocStmt(2).statement, 2);
  const std::string thirty(30, 'C');
  struct Step {
    int s;
    std::string name;
    QclTriple triple;
  };
  const std::vector<Step> steps = {
      {2, "SQL_CURORA1", kClear},     // its own default name
      {1, "SQL_CURORA1", {3, 30, 0}}, // another statement's
      {1, "SQL_CURORA5", {3, 30, 0}}, // a default name of no statement yet
      {1, "SQL_CURORA01", kClear},    // leading zero: an ordinary name
      {2, "SQL_CURORA1X", kClear},
      {1, "sql_curora1", kClear},           // the prefix compares with case
      {1, "SQL_CURORA99999999999", kClear}, // no int prints so
      {1, thirty, kClear},
      {1, thirty + "C", {3, 30, 0}},
      {1, "", {3, 30, 0}},
      {1, "1ABC", {3, 30, 0}},
      {1, "A-B", {3, 30, 0}},
      {1, "A B", {3, 30, 0}},
      {1, "_a9", kClear},
      {1, "SHARED", kClear},
      {2, "SHARED", {3, 32, 0}},
      {1, "SHARED", kClear}, // the name it already has
      {2, "shared", kClear}, // names compare with case
  };
  std::string current[3] = {"", "SQL_CURORA0", "SQL_CURORA1"};
  for (const Step &step : steps) {
    SCOPED_TRACE(std::to_string(step.s) + " " + step.name);
    QclAnswer set = c.SetCursorName(step.s, step.name);
    ASSERT_TRUE(set.ok);
    EXPECT_EQ(set.code, 2033);
    EXPECT_EQ(set.handle, step.s);
    EXPECT_EQ(set.triple(), step.triple);
    if (step.triple == kClear) current[step.s] = step.name;
    // Getting the name carries the triple of the request before it.
    QclAnswer get = c.GetCursorName(step.s);
    EXPECT_EQ(get.code, 2034);
    EXPECT_EQ(get.text, current[step.s]);
    EXPECT_EQ(get.triple(), step.triple);
  }
}

TEST_F(StatementsTest, FreeOptionsAndCancel) {
  ASSERT_EQ(RunSql("CREATE TABLE t (n NUMBER(5))"), 0);
  ASSERT_EQ(RunSql("INSERT INTO t VALUES (1)"), 0);
  QelClient &c = Client();
  int s = c.AllocStmt(77).statement;
  ASSERT_EQ(s, 1);
  struct Case {
    short option;
    bool cancel; // request 1002 instead of 1020
    bool endsResults;
  } cases[] = {
      {0, false, true},  {0x7fff, true, true}, {2, false, false},
      {3, false, false}, {7, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE("option " + std::to_string(k.option));
    QclAnswer x = c.ExecDirect(s, "SELECT n FROM t");
    ASSERT_EQ(x.triple(), kClear);
    QclAnswer a = k.cancel ? c.Cancel(s) : c.FreeStmt(s, k.option);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, k.cancel ? 2002 : 2020);
    EXPECT_EQ(a.handle, 77);
    EXPECT_EQ(a.triple(), kClear);
    // Close and cancel end the result set; the other options leave it.
    QclAnswer f = c.FetchLine(s);
    ASSERT_TRUE(f.ok);
    if (k.endsResults) {
      EXPECT_EQ(f.triple(), (QclTriple{3, 56, 3003}));
    } else {
      EXPECT_EQ(f.triple(), kClear);
      EXPECT_EQ(f.rows.size(), 1u);
    }
    c.FreeStmt(s, 0);
  }
  // Close without a result set still answers with a clear triple.
  EXPECT_EQ(c.FreeStmt(s, 0).triple(), kClear);

  // Drop frees the statement; the slot answers as no statement.
  ASSERT_EQ(c.FreeStmt(s, 1).triple(), kClear);
  EXPECT_EQ(c.FreeStmt(s, 1).triple(), kNoStatement);
}

// Reset releases the parameter values: an execution after it has none.
TEST_F(StatementsTest, ResetParametersLeavesNoValues) {
  ASSERT_EQ(RunSql("CREATE TABLE t (n NUMBER(5))"), 0);
  QelClient &c = Client();
  int s = c.AllocStmt(5).statement;
  ASSERT_EQ(c.Prepare(s, "INSERT INTO t VALUES (?)").triple(), kClear);
  ASSERT_EQ(c.BindParam(s, 1, {QclInt(1, 7)}).triple(), kClear);
  ASSERT_EQ(c.Execute(s).triple(), kClear);
  ASSERT_EQ(c.FreeStmt(s, 3).triple(), kClear);
  QclTriple failed = c.Execute(s).triple();
  EXPECT_TRUE(failed.component == 3 || failed.component == 4)
      << failed.component << " " << failed.native;
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "1");
}

TEST_F(StatementsTest, StatementOptions) {
  QelClient &c = Client();
  int s = c.AllocStmt(9).statement;
  ASSERT_EQ(s, 1);
  struct Step {
    short option;
    bool set;
    int value;
    QclTriple triple;
    int after;
  };
  const std::vector<Step> steps = {
      {1, false, 0, kClear, 0},     {2, false, 0, kClear, 0},     {3, false, 0, kClear, 0},
      {1, true, 100, kClear, 100},  {1, true, -5, {-3, 7, 0}, 0}, {3, true, 4096, kClear, 4096},
      {3, true, -1, {-3, 7, 0}, 0}, {2, true, 1, kClear, 1},      {2, true, 2, {3, 62, 0}, 1},
      {2, true, -1, {3, 62, 0}, 1}, {2, true, 0, kClear, 0},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE("option " + std::to_string(step.option) + " value " + std::to_string(step.value));
    if (step.set) {
      QclAnswer a = c.SetStmtOption(s, step.option, step.value);
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.code, 2015);
      EXPECT_EQ(a.handle, 9);
      EXPECT_EQ(a.triple(), step.triple);
    }
    QclAnswer g = c.GetStmtOption(s, step.option);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.code, 2022);
    EXPECT_EQ(g.handle, 9);
    EXPECT_EQ(g.triple(), kClear);
    EXPECT_EQ(g.kind, 3);
    EXPECT_EQ(g.value, step.after);
  }
}

// A number outside 1 to the table's size, or one of a free slot, is
// answered in the request's own answer with handle 0 and (3, 56, 0).
TEST_F(StatementsTest, NumbersThatNameNoStatement) {
  QelClient &c = Client();
  ASSERT_EQ(c.AllocStmt(11).statement, 1);
  ASSERT_EQ(c.AllocStmt(12).statement, 2);
  ASSERT_EQ(c.FreeStmt(2, 1).triple(), kClear);
  ASSERT_EQ(c.SetCursorName(1, "KEPT").triple(), kClear);

  struct Request {
    const char *name;
    short code;
    QclAnswer (*send)(QelClient &, int);
  };
  const Request requests[] = {
      {"close", 2020, [](QelClient &q, int s) { return q.FreeStmt(s, 0); }},
      {"drop", 2020, [](QelClient &q, int s) { return q.FreeStmt(s, 1); }},
      {"unbind", 2020, [](QelClient &q, int s) { return q.FreeStmt(s, 2); }},
      {"reset", 2020, [](QelClient &q, int s) { return q.FreeStmt(s, 3); }},
      {"other option", 2020, [](QelClient &q, int s) { return q.FreeStmt(s, 7); }},
      {"cancel", 2002, [](QelClient &q, int s) { return q.Cancel(s); }},
      {"set name", 2033, [](QelClient &q, int s) { return q.SetCursorName(s, "KEPT"); }},
      {"get name", 2034, [](QelClient &q, int s) { return q.GetCursorName(s); }},
      {"set max rows", 2015, [](QelClient &q, int s) { return q.SetStmtOption(s, 1, 5); }},
      {"set no scan", 2015, [](QelClient &q, int s) { return q.SetStmtOption(s, 2, 1); }},
      {"set max length", 2015, [](QelClient &q, int s) { return q.SetStmtOption(s, 3, 5); }},
      {"get max rows", 2022, [](QelClient &q, int s) { return q.GetStmtOption(s, 1); }},
      {"get no scan", 2022, [](QelClient &q, int s) { return q.GetStmtOption(s, 2); }},
      {"get max length", 2022, [](QelClient &q, int s) { return q.GetStmtOption(s, 3); }},
  };
  for (const Request &r : requests) {
    for (int s : {0, -1, 2, 3, 1 << 30}) {
      SCOPED_TRACE(std::string(r.name) + " on statement " + std::to_string(s));
      QclAnswer a = r.send(c, s);
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.code, r.code);
      EXPECT_EQ(a.handle, 0);
      EXPECT_EQ(a.triple(), kNoStatement);
    }
  }
  // Nothing of that touched the statement in use.
  QclAnswer name = c.GetCursorName(1);
  EXPECT_EQ(name.text, "KEPT");
  EXPECT_EQ(name.handle, 11);
}

} // namespace
