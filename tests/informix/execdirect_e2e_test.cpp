// The Informix agent end to end for a parameterised data change sent again
// and again: execute-direct of the same text runs the statement kept from
// the last time, and answers and stores exactly what the text run for the
// first time (on a statement of its own) does, also after this or another
// session changed the table (root only: the agent logs in the fixture's
// account).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ifx_fixture.h"

namespace {

const QclTriple kClear{0, 0, 0};

// What an answer of execute-direct tells a client.
struct Told {
  short code;
  QclTriple triple;
  short resultSet;
  int set;
  std::vector<int> rowCounts;
  bool operator==(const Told &) const = default;
};

Told TellOf(const QclAnswer &a) { return {a.code, a.triple(), a.resultSet, a.set, a.rowCounts}; }

void PrintTo(const Told &t, std::ostream *os) {
  *os << t.code << " (" << t.triple.component << ", " << t.triple.odbcIndex << ", "
      << t.triple.native << ") result " << t.resultSet << " set " << t.set << " counts";
  for (int n : t.rowCounts) *os << " " << n;
}

class ExecDirectTest : public ifxtest::IfxAgentTest {
protected:
  QelClient &Session() {
    StartAgent();
    QelClient &c = Client();
    EXPECT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(), kClear);
    return c;
  }
  void Run(QelClient &c, int s, const std::string &text) {
    QclAnswer a = c.ExecDirect(s, text);
    EXPECT_EQ(a.code, 2024) << text;
    EXPECT_EQ(a.triple(), kClear) << text;
  }
  // The insert of (k, text) on statement s.
  static Told Insert(QelClient &c, int s, int k, const std::string &text) {
    return TellOf(
        c.ExecDirect(s, "insert into t values (?, ?)", 1, {QclInt(1, k), QclText(2, text, 1)}));
  }
};

// Session one inserts on statement 1 (the kept road after its first time)
// and on a statement allocated anew each time (the first-time road), with
// the same values, between changes of the table by itself and by session
// two: every answer and every stored row is the same on both roads.
TEST_F(ExecDirectTest, TheKeptStatementAnswersAsTheFirstTime) {
  QelClient &c = Session();
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  std::unique_ptr<QelClient> other = NewClient();
  ASSERT_EQ(other->Connect(200, "stores", Users().user.name, Users().user.password).triple(),
            kClear);
  ASSERT_EQ(other->AllocStmt(1).statement, 1);
  int handle = 1;
  // (who changes the table, the statement; nullptr: nothing changes)
  struct Step {
    bool otherSession;
    const char *change;
    const char *value;
  } steps[] = {
      {false, "create table t (k integer, a date)", "01/02/2024"},
      {false, nullptr, "01/02/2024"},
      {false, nullptr, "13/45/2024"},
      // The table made again by the other session with another type.
      {true, "drop table t", "01/02/2024"},
      {true, "create table t (k integer, a char(10))", "01/02/2024"},
      {false, nullptr, "01/02/2024"},
      // ... and with a shorter one by this session.
      {false, "drop table t", "01/02/2024"},
      {false, "create table t (k integer, a char(4))", "01/02/2024"},
      {true, "drop table t", "1.005"},
      {true, "create table t (k integer, a decimal(6,2))", "1.005"},
      {false, nullptr, "12.5"},
      {true, "create unique index t_k on t (k)", "7"},
  };
  int k = 0;
  std::vector<std::string> expected;
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.change ? step.change : "(no change)") + ", then " + step.value);
    if (step.change != nullptr) Run(step.otherSession ? *other : c, 1, step.change);
    const Told kept = Insert(c, 1, ++k, step.value);
    // (Kept allocated: a slot used before would not be new.)
    const int fresh = c.AllocStmt(++handle).statement;
    ASSERT_EQ(fresh, handle);
    const Told first = Insert(c, fresh, ++k, step.value);
    EXPECT_EQ(kept, first);
    // The two rows stored alike: the same value for both keys.
    if (first.triple == kClear) {
      std::vector<std::string> rows =
          zortest::QueryRows(c, 1,
                             "select k, a from t where k in (" + std::to_string(k - 1) + ", " +
                                 std::to_string(k) + ") order by k");
      ASSERT_EQ(rows.size(), 2u) << (rows.empty() ? "" : rows[0]);
      for (std::string &row : rows) row.erase(0, row.find('|'));
      EXPECT_EQ(rows[0], rows[1]);
      expected.push_back(rows[0]);
    }
  }
  EXPECT_EQ(expected,
            (std::vector<std::string>{"|2024-01-02", "|2024-01-02", "|01/02/2024", "|01/02/2024",
                                      "|01/0", "|1.01", "|12.50", "|7.00"}));
}

// BindParam and Execute sent together answer and store as one request
// after the other.
TEST_F(ExecDirectTest, PipelinedBindAndExecuteAnswerAsOneByOne) {
  QelClient &c = Session();
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  for (const char *t : {"one", "two"}) {
    Run(c, 1, std::string("create table ") + t + " (k integer, c varchar(8))");
    Run(c, 1, std::string("create unique index ") + t + "_k on " + t + " (k)");
  }
  const int s = c.AllocStmt(2).statement, p = c.AllocStmt(3).statement;
  ASSERT_EQ(c.Prepare(s, "insert into one values (?, ?)").markers, 2);
  ASSERT_EQ(c.Prepare(p, "insert into two values (?, ?)").markers, 2);
  zortest::ExpectPipelinedAsOneByOne(
      c, s, p, 1, {"select * from one order by k", "select * from two order by k"});
}

} // namespace
