// The Sybase agent's statements end to end: prepare with its answers,
// parameter binding (sets, pieces, date escapes), execution (cursors,
// language commands with their row counts and warnings, long values),
// row blocks and long-value pieces, free statement and cancel, execute
// direct, more results, native SQL, stored procedures and the column
// description, through the real agent on the layer's fixture server.
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using Triples = std::vector<QclTriple>;
const Triples kClear = {{0, 0, 0}};

class StatementsTest : public SybaseAgentTest {
protected:
  void SetUp() override {
    StartAgent();
    ConnectSa(Client());
  }
  // A new statement with client handle h: its number.
  int Alloc(int h = 7) {
    QclAnswer a = Client().AllocStmt(h);
    EXPECT_TRUE(a.ok);
    EXPECT_GT(a.statement, 0);
    return a.statement;
  }
  // Runs text through execute-direct on a statement of its own and expects
  // success.
  void Run(const std::string &text) {
    const int s = Alloc(99);
    QclAnswer a = Client().ExecDirect(s, text);
    ASSERT_TRUE(a.ok) << text;
    for (const QclTriple &t : a.errors)
      ASSERT_TRUE(t.component != 3 && t.component != 4)
          << text << ": (" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
    Client().FreeStmt(s, 1);
  }
  // Every row of a query, as texts joined by "|".
  std::vector<std::string> Rows(const std::string &text) {
    const int s = Alloc(98);
    std::vector<std::string> out;
    QclAnswer a = Client().ExecDirect(s, text);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.resultSet, 1) << text;
    for (int guard = 0; guard < 100; guard++) {
      QclAnswer f = Client().FetchLine(s);
      EXPECT_TRUE(f.ok);
      for (const QclRow &row : f.rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); i++) line += (i ? "|" : "") + row[i].Text();
        out.push_back(line);
      }
      if (f.endState == 0) break;
    }
    Client().FreeStmt(s, 1);
    return out;
  }
};

TEST_F(StatementsTest, PrepareExecuteFetch) {
  const int s = Alloc();
  QclAnswer p = Client().Prepare(s, "select id, name from customers where region = ? order by id");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.code, 2014);
  EXPECT_EQ(p.errors, kClear);
  EXPECT_EQ(p.resultSet, 1);
  EXPECT_EQ(p.markers, 1);
  ASSERT_EQ(p.columns.size(), 2u);
  EXPECT_EQ(p.columns[0], (QclColumnFormat{3, 4, 10, 0}));
  QclAnswer b = Client().BindParam(s, 1, {QclInt(1, 1)});
  EXPECT_EQ(b.code, 2013);
  EXPECT_EQ(b.errors, kClear);
  QclAnswer e = Client().Execute(s);
  EXPECT_EQ(e.code, 2008);
  EXPECT_EQ(e.errors, kClear);
  QclAnswer f = Client().FetchLine(s);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.errors, kClear);
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0][1].Text(), "Smith");
  EXPECT_EQ(f.endState, 0);
  QclAnswer again = Client().FetchLine(s);
  EXPECT_EQ(again.errors, (Triples{{3, 56, 3003}}));
}

} // namespace
