// Execution and fetching through the real agent and the client library:
// a positioned UPDATE on a FOR UPDATE cursor, a long value read in one
// piece of a direct send, a keyed execute-direct fetched at once, the
// rows fetched before a failing row, and rows read ahead among the
// watchdog's pings.
#include <signal.h>

#include "agent_fixture.h"

namespace {

class FetchAgentTest : public OracleAgentTest {
protected:
  int Statement(QelClient &c, int handle) {
    QclAnswer a = c.AllocStmt(handle);
    EXPECT_TRUE(a.ok);
    EXPECT_NE(a.statement, 0);
    return a.statement;
  }
};

TEST_F(FetchAgentTest, PositionedUpdateChangesExactlyTheFetchedRow) {
  ASSERT_EQ(RunSql("CREATE TABLE acct (id NUMBER(10), bal NUMBER(10))"), 0);
  for (int i = 1; i <= 5; i++)
    ASSERT_EQ(RunSql("INSERT INTO acct VALUES (" + std::to_string(i) + ", 100)"), 0);
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  int cursor = Statement(c, 10);
  ASSERT_EQ(c.Prepare(cursor, "SELECT id FROM acct ORDER BY id FOR UPDATE").triple(), QclTriple{});
  ASSERT_EQ(c.Execute(cursor).triple(), QclTriple{});
  for (int id = 1; id <= 3; id++) {
    QclAnswer row = c.FetchLine(cursor);
    ASSERT_TRUE(row.ok);
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0].Text(), std::to_string(id));
    EXPECT_EQ(row.endState, 1);
  }
  QclAnswer name = c.GetCursorName(cursor);
  int update = Statement(c, 11);
  QclAnswer prepared =
      c.Prepare(update, "UPDATE acct SET bal = bal + 1 WHERE CURRENT OF " + name.text);
  ASSERT_EQ(prepared.triple(), QclTriple{});
  QclAnswer done = c.Execute(update);
  EXPECT_EQ(done.triple(), QclTriple{});
  EXPECT_EQ(done.set, 2);
  EXPECT_EQ(done.rowCounts, std::vector<int>{1});
  EXPECT_EQ(QueryValue("SELECT id FROM acct WHERE bal = 101"), "3");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM acct WHERE bal = 100"), "4");
  // The statement's text in the trace names the row by its row id:
  // block.row.file in hexadecimal digits.
  const std::string trace = Trace();
  const size_t at = trace.find("rowid = '");
  ASSERT_NE(at, std::string::npos) << "no row id text in the trace";
  const std::string id = trace.substr(at + 9, 19);
  ASSERT_EQ(id.size(), 19u);
  for (size_t i = 0; i < 18; i++)
    EXPECT_TRUE(i == 8 || i == 13 ? id[i] == '.' : isxdigit(static_cast<unsigned char>(id[i])))
        << id;
  EXPECT_EQ(id[18], '\'');
}

TEST_F(FetchAgentTest, LongValueComesInOnePieceAfterItsRow) {
  ASSERT_EQ(RunSql("CREATE TABLE doc (id NUMBER(10), body LONG)"), 0);
  std::string body(70000, 'x');
  for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
  StartQuietSession();
  QelClient &c = Client();
  int s = Statement(c, 20);
  QclParam text = QclText(1, body, -1);
  QclAnswer inserted = c.ExecDirect(s, "INSERT INTO doc VALUES (1, ?)", 1, {text});
  ASSERT_EQ(inserted.triple(), QclTriple{});
  ASSERT_EQ(inserted.rowCounts, std::vector<int>{1});

  ASSERT_EQ(c.ExecDirect(s, "SELECT id, body FROM doc").triple(), QclTriple{});
  QclAnswer row = c.FetchLine(s);
  ASSERT_TRUE(row.ok);
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][1].indicator, 2);
  EXPECT_EQ(row.endState, 1);
  QclAnswer piece = c.FetchCol(s, 2, 1 << 30);
  ASSERT_TRUE(piece.ok);
  EXPECT_EQ(piece.triple(), QclTriple{});
  EXPECT_EQ(piece.pieceState, -2);
  EXPECT_EQ(piece.piece, body);
  QclAnswer end = c.FetchLine(s);
  EXPECT_TRUE(end.rows.empty());
  EXPECT_EQ(end.endState, 0);
}

TEST_F(FetchAgentTest, KeyedExecuteDirectAnswersItsRow) {
  ASSERT_EQ(RunSql("CREATE TABLE k (id NUMBER(10) PRIMARY KEY, name VARCHAR2(20), d DATE)"), 0);
  for (int i : {1, 7, 50})
    ASSERT_EQ(RunSql("INSERT INTO k VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) +
                     "', TO_DATE('2001-02-03 04:05:06', 'YYYY-MM-DD HH24:MI:SS'))"),
              0);
  StartQuietSession();
  QelClient &c = Client();
  int s = Statement(c, 30);
  for (int key : {7, 50, 1}) {
    SCOPED_TRACE(key);
    QclAnswer opened =
        c.ExecDirect(s, "SELECT id, name, d FROM k WHERE id = ?", 1, {QclInt(1, key)});
    ASSERT_EQ(opened.triple(), QclTriple{});
    EXPECT_EQ(opened.resultSet, 1);
    QclAnswer row = c.FetchLine(s);
    ASSERT_TRUE(row.ok);
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0].integer, key);
    EXPECT_EQ(row.rows[0][1].bytes, "name " + std::to_string(key));
    const QclValue &d = row.rows[0][2];
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.fraction}),
              std::vector<int>({2001, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(row.endState, 0);
    ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  }
}

TEST_F(FetchAgentTest, RowsBeforeAFetchErrorReachTheClient) {
  ASSERT_EQ(RunSql("CREATE TABLE dz (id NUMBER(4), d NUMBER(4))"), 0);
  StartQuietSession();
  QelClient &c = Client();
  int s = Statement(c, 40);
  // Row 50 divides by zero.
  std::vector<QclParam> rows;
  for (int i = 1; i <= 60; i++) {
    rows.push_back(QclInt(1, i, 4, i));
    rows.push_back(QclInt(2, i == 50 ? 0 : 1, 4, i));
  }
  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO dz VALUES (?, ?)", 60, rows).triple(), QclTriple{});
  struct Case {
    const char *name;
    int rowBlock; // connection option 1002: 0 leaves the kilobyte mode
    size_t lastAnswerRows;
  };
  const Case cases[] = {{"kilobyte mode", 0, 49}, {"ten rows an answer", 10, 9}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.rowBlock != 0) {
      ASSERT_EQ(c.SetConnectOption(1002, k.rowBlock).triple(), QclTriple{});
    }
    // In the table's order: a sort would compute every row before the first.
    ASSERT_EQ(c.ExecDirect(s, "SELECT id, 100 / d FROM dz").triple(), QclTriple{});
    std::vector<int> ids;
    QclAnswer block;
    for (int answers = 0; answers < 20; answers++) {
      block = c.FetchLine(s);
      ASSERT_TRUE(block.ok);
      for (const QclRow &row : block.rows) ids.push_back(static_cast<int>(row[0].integer));
      if (block.triple() != QclTriple{} || block.endState == 0) break;
    }
    EXPECT_EQ(block.triple(), (QclTriple{4, 24, 0}));
    EXPECT_EQ(block.rows.size(), k.lastAnswerRows);
    std::vector<int> before(49);
    for (int i = 0; i < 49; i++) before[i] = i + 1;
    EXPECT_EQ(ids, before);
    // The result is over.
    EXPECT_EQ(c.FetchLine(s).triple(), (QclTriple{3, 56, 3003}));
    ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  }
}

} // namespace

// The agent reads the next answer's rows ahead while the client decodes;
// the watchdog's pings, asked for between the requests, reach the client
// among the answers and every row arrives once, in order.
TEST_F(FetchAgentTest, RowsReadAheadInterleaveWithThePings) {
  ASSERT_EQ(RunSql("CREATE TABLE big (id NUMBER(10), t VARCHAR2(20))"), 0);
  OracleAgentOptions watched;
  watched.debug = false;
  watched.extra = {"-timer=10", "-redo=0"}; // an unanswered ping ends the session
  StartAgent(watched);
  QelClient &c = Client();
  ConnectScott(c);
  const pid_t agent = AgentPid(1);
  ASSERT_NE(agent, 0);
  const pid_t dog = zortest::WaitChild(agent, 5000);
  ASSERT_NE(dog, 0);
  int s = Statement(c, 50);
  constexpr int kRows = 4000;
  std::vector<QclParam> rows;
  for (int i = 1; i <= kRows; i++) rows.push_back(QclInt(1, i, 4, i));
  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO big (id) VALUES (?)", kRows, rows).triple(), QclTriple{});
  // Answered with the warning that more than one row changed.
  ASSERT_EQ(c.ExecDirect(s, "UPDATE big SET t = 'twenty characters..'").triple(),
            (QclTriple{-3, 9, 0}));
  ASSERT_EQ(c.SetConnectOption(1002, -8).triple(), QclTriple{});
  ASSERT_EQ(c.ExecDirect(s, "SELECT id, t FROM big").triple(), QclTriple{});
  std::vector<int> ids;
  QclAnswer block;
  int answers = 0;
  for (; answers < 100; answers++) {
    // Every other request follows a ping asked for at once.
    if (answers % 2 == 0) {
      ASSERT_EQ(kill(dog, SIGALRM), 0);
    }
    ASSERT_TRUE(c.FetchLineInto(s, block));
    ASSERT_EQ(block.triple(), QclTriple{});
    for (const QclRow &row : block.rows) ids.push_back(static_cast<int>(row[0].integer));
    if (block.endState == 0) break;
  }
  EXPECT_GT(answers, 10);
  ASSERT_EQ(ids.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; i++) ASSERT_EQ(ids[i], i + 1);
  // The session goes on: the result closed, another one read.
  ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  ASSERT_EQ(c.ExecDirect(s, "SELECT COUNT(*) FROM big").triple(), QclTriple{});
  QclAnswer count = c.FetchLine(s);
  ASSERT_EQ(count.rows.size(), 1u);
  EXPECT_EQ(count.rows[0][0].Text(), std::to_string(kRows));
  EXPECT_TRUE(zortest::Alive(dog));
}
