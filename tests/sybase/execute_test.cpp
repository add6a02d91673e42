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

// A SELECT with a FOR clause prepares, executes (on a cursor, for update
// when the clause is one) and fetches like any other, and so when executed
// directly.
TEST_F(StatementsTest, PrepareExecuteFetchOfASelectWithAForClause) {
  for (const char *clause : {"for update", "for update of name", "FOR READ ONLY", "for browse"}) {
    SCOPED_TRACE(clause);
    const int s = Alloc();
    QclAnswer p = Client().Prepare(
        s, std::string("select id, name from customers where region = ? order by id ") + clause);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.errors, kClear);
    EXPECT_EQ(p.resultSet, 1);
    EXPECT_EQ(p.markers, 1);
    EXPECT_EQ(p.columns.size(), 2u);
    EXPECT_EQ(Client().BindParam(s, 1, {QclInt(1, 1)}).errors, kClear);
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.code, 2008);
    EXPECT_EQ(e.errors, kClear);
    std::vector<std::string> names;
    for (int guard = 0; guard < 10; guard++) {
      QclAnswer f = Client().FetchLine(s);
      ASSERT_TRUE(f.ok);
      EXPECT_EQ(f.errors, kClear);
      for (const QclRow &row : f.rows) names.push_back(row[1].Text());
      if (f.endState == 0) break;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Smith", "Jones"}));
    Client().FreeStmt(s, 1);
    // Executed directly, the same.
    EXPECT_EQ(
        Rows(std::string("select name from customers where region = 1 order by id ") + clause),
        (std::vector<std::string>{"Smith", "Jones"}));
  }
}

// A parameter value of any wire type.
QclParam Value(short wire, short sqlType, int64_t integer = 0, double real = 0,
               const std::string &bytes = "") {
  QclParam p;
  p.sqlType = sqlType;
  p.precision = 10;
  p.value.wireType = wire;
  p.value.integer = integer;
  p.value.real = real;
  p.value.bytes = bytes;
  return p;
}

QclParam Dated(short wire, short sqlType, short y, short mo, short d, short h, short mi, short se,
               int fraction) {
  QclParam p = Value(wire, sqlType);
  p.value.year = y, p.value.month = mo, p.value.day = d;
  p.value.hour = h, p.value.minute = mi, p.value.second = se;
  p.value.fraction = fraction;
  return p;
}

struct WireCase {
  const char *what;
  const char *column; // the column's type
  QclParam param;
  const char *back; // the value selected back
};

TEST_F(StatementsTest, EveryWireTypeGoesInAndComesBack) {
  const std::vector<WireCase> cases = {
      {"signed byte", "tinyint", Value(1, -6, 100), "100"},
      {"Int2", "smallint", Value(2, 5, -300), "-300"},
      {"Int4", "int", Value(3, 4, 70000), "70000"},
      {"single real", "real", Value(4, 7, 0, 1.25), "1.25"},
      {"double real", "float", Value(5, 8, 0, 2.5), "2.5"},
      {"time", "datetime", Dated(6, 11, 0, 0, 0, 13, 30, 5, 0), "1900-01-01 13:30:05.0"},
      {"date", "datetime", Dated(7, 11, 1998, 7, 4, 0, 0, 0, 0), "1998-07-04 00:00:00.0"},
      {"timestamp", "datetime", Dated(8, 11, 1998, 7, 4, 0, 5, 9, 123000),
       "1998-07-04 00:05:09.123000"},
      {"text", "varchar(30)", Value(9, 12, 0, 0, "hello"), "hello"},
      {"binary", "varbinary(8)", Value(10, -3, 0, 0, std::string("\x0a\x0b", 2)), "0A0B"},
      {"unsigned byte", "tinyint", Value(11, -6, 77), "77"},
      {"unsigned Int2", "int", Value(12, 4, 65000), "65000"},
      {"unsigned Int4", "float", Value(13, 8, 3000000000LL), "3000000000"},
      {"bit", "bit", Value(14, -7, 1), "1"},
      {"short text", "varchar(30)", Value(15, 12, 0, 0, "short"), "short"},
      {"short binary", "varbinary(8)", Value(16, -3, 0, 0, std::string("\x01\x02\x03", 3)),
       "010203"},
  };
  int n = 0;
  for (const WireCase &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string table = "wt" + std::to_string(++n);
    Run("create table " + table + "(v " + k.column + " NULL)");
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, "insert into " + table + " values(?)").errors, kClear);
    QclParam p = k.param;
    p.parameter = 1;
    EXPECT_EQ(Client().BindParam(s, 1, {p}).errors, kClear);
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.errors, kClear);
    EXPECT_EQ(e.rowCounts, std::vector<int>{1});
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select v from " + table), std::vector<std::string>{k.back});
  }
}

TEST_F(StatementsTest, ParameterSetsOfAnInsertAnswerOnceWithTheirCounts) {
  Run("create table sets3(a int, b varchar(10))");
  const int s = Alloc();
  ASSERT_EQ(Client().Prepare(s, "insert into sets3 values(?, ?)").markers, 2);
  std::vector<QclParam> values;
  for (int set = 1; set <= 3; set++) {
    values.push_back(QclInt(1, set * 10, 4, set));
    values.push_back(QclText(2, "v" + std::to_string(set), 12, set));
  }
  EXPECT_EQ(Client().BindParam(s, 3, values).errors, kClear);
  QclAnswer e = Client().Execute(s);
  EXPECT_EQ(e.errors, kClear);
  EXPECT_EQ(e.set, 4);
  EXPECT_EQ(e.rowCounts, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Rows("select a, b from sets3 order by a"),
            (std::vector<std::string>{"10|v1", "20|v2", "30|v3"}));
}

TEST_F(StatementsTest, SelectSetsAreWalkedByMoreResults) {
  const int s = Alloc();
  QclAnswer a = Client().ExecDirect(s, "select name from customers where id = ?", 2,
                                    {QclInt(1, 1, 4, 1), QclInt(1, 2, 4, 2)});
  EXPECT_EQ(a.errors, kClear);
  EXPECT_EQ(a.resultSet, 1);
  ASSERT_EQ(a.columns.size(), 1u);
  QclAnswer f = Client().FetchLine(s);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].Text(), "Smith");
  QclAnswer m = Client().MoreResults(s);
  EXPECT_EQ(m.code, 2032);
  EXPECT_EQ(m.flag, 1);
  f = Client().FetchLine(s);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].Text(), "Jones");
  EXPECT_EQ(Client().MoreResults(s).flag, 0);
}

TEST_F(StatementsTest, PiecesMakeOneValue) {
  Run("create table pieces(t varchar(40))");
  const int s = Alloc();
  ASSERT_EQ(Client().Prepare(s, "insert into pieces values(?)").errors, kClear);
  QclParam first = QclText(1, "abc"), second = QclText(1, "def"), third = QclText(1, "gh");
  second.dataFlag = 2, third.dataFlag = 2;
  EXPECT_EQ(Client().BindParam(s, 1, {first, second, third}).errors, kClear);
  EXPECT_EQ(Client().Execute(s).errors, kClear);
  EXPECT_EQ(Rows("select t from pieces"), std::vector<std::string>{"abcdefgh"});
}

TEST_F(StatementsTest, DateEscapesInTextValuesFollowTheScanOption) {
  Run("create table escapes(t varchar(40))");
  struct Case {
    int noScan;
    const char *back;
  };
  for (const Case &k : {Case{0, "May 17 1998 12:00:00:000AM"}, Case{1, "{d '1998-05-17'}"}}) {
    SCOPED_TRACE(k.noScan);
    Run("delete from escapes");
    const int s = Alloc();
    EXPECT_EQ(Client().SetStmtOption(s, 2, k.noScan).errors, kClear);
    ASSERT_EQ(Client().Prepare(s, "insert into escapes values(?)").errors, kClear);
    EXPECT_EQ(Client().BindParam(s, 1, {QclText(1, "{d '1998-05-17'}")}).errors, kClear);
    EXPECT_EQ(Client().Execute(s).errors, kClear);
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select t from escapes"), std::vector<std::string>{k.back});
  }
}

TEST_F(StatementsTest, UpdatesWarnOfNoRowAndOfSeveral) {
  Run("create table upd(a int)");
  Run("insert into upd values(1)");
  Run("insert into upd values(1)");
  Run("insert into upd values(1)");
  struct Case {
    const char *text;
    std::vector<int> counts;
    Triples errors;
  };
  const std::vector<Case> cases = {
      {"update upd set a = 2 where a = 5", {0}, {{-3, 8, 0}}},
      {"update upd set a = 2 where a = 1", {3}, {{-3, 9, 0}}},
      {"delete from upd where a = 7", {0}, {{-3, 8, 0}}},
      {"insert into upd values(4)", {1}, kClear},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, k.text).errors, kClear);
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.rowCounts, k.counts);
    EXPECT_EQ(e.errors, k.errors);
    Client().FreeStmt(s, 1);
  }
}

TEST_F(StatementsTest, LongValuesAreWrittenAfterTheirRow) {
  Run("create table longs(k int, t text)");
  for (int size : {255, 300, 5000}) {
    SCOPED_TRACE(size);
    std::string value;
    for (int i = 0; i < size; i++) value += static_cast<char>('a' + i % 26);
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, "insert into longs values(?, ?)").errors, kClear);
    EXPECT_EQ(Client().BindParam(s, 1, {QclInt(1, size), QclText(2, value, -1)}).errors, kClear);
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.errors, kClear);
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select datalength(t) from longs where k = " + std::to_string(size)),
              std::vector<std::string>{std::to_string(size)});
  }
}

TEST_F(StatementsTest, ALongTextIsReadInPiecesFromItsSpoolFile) {
  Run("create table spool(t text)");
  std::string value;
  for (int i = 0; i < 5000; i++) value += static_cast<char>('A' + i % 26);
  Run("insert into spool values('" + value + "')");
  struct Case {
    int maxColSize;
    std::vector<int> states;
    std::vector<size_t> lengths;
  };
  const std::vector<Case> cases = {
      {0, {3000, 1000, -2}, {2000, 2000, 1000}},
      {3000, {1000, -2}, {2000, 1000}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.maxColSize);
    const int s = Alloc();
    if (k.maxColSize) {
      EXPECT_EQ(Client().SetStmtOption(s, 3, k.maxColSize).errors, kClear);
    }
    ASSERT_EQ(Client().Prepare(s, "select t from spool").errors, kClear);
    EXPECT_EQ(Client().Execute(s).errors, kClear);
    QclAnswer f = Client().FetchLine(s);
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.rows[0][0].indicator, 2);
    std::string got;
    for (size_t i = 0; i < k.states.size(); i++) {
      QclAnswer piece = Client().FetchCol(s, 1, 2000);
      EXPECT_EQ(piece.code, 2009);
      EXPECT_EQ(piece.pieceState, k.states[i]);
      EXPECT_EQ(piece.piece.size(), k.lengths[i]);
      got += piece.piece;
    }
    EXPECT_EQ(got, value.substr(0, got.size()));
    // The file is gone: nothing more comes.
    QclAnswer after = Client().FetchCol(s, 1, 2000);
    EXPECT_EQ(after.pieceState, -2);
    EXPECT_EQ(after.piece.size(), 0u);
    Client().FreeStmt(s, 1);
  }
}

TEST_F(StatementsTest, FreeStatementOptionsAndCancel) {
  const int s = Alloc(5);
  ASSERT_EQ(Client().ExecDirect(s, "select id from customers").resultSet, 1);
  struct Case {
    short option;
    int handle;
    Triples errors;
  };
  const std::vector<Case> cases = {
      {0, 5, kClear}, {0, 5, kClear}, {2, 5, kClear}, {3, 5, kClear}, {7, 5, kClear},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.option);
    QclAnswer a = Client().FreeStmt(s, k.option);
    EXPECT_EQ(a.code, 2020);
    EXPECT_EQ(a.handle, k.handle);
    EXPECT_EQ(a.errors, k.errors);
  }
  // Closed: nothing to fetch; executed again it opens again.
  EXPECT_EQ(Client().FetchLine(s).errors, (Triples{{3, 56, 3003}}));
  EXPECT_EQ(Client().Execute(s).errors, kClear);
  QclAnswer c = Client().Cancel(s);
  EXPECT_EQ(c.code, 2002);
  EXPECT_EQ(c.handle, 5);
  EXPECT_EQ(Client().FetchLine(s).errors, (Triples{{3, 56, 3003}}));
  QclAnswer drop = Client().FreeStmt(s, 1);
  EXPECT_EQ(drop.handle, 0);
  EXPECT_EQ(drop.errors, kClear);
  EXPECT_EQ(Client().FreeStmt(s, 0).errors, (Triples{{3, 56, 0}}));
}

TEST_F(StatementsTest, ExecDirectWithTooFewValues) {
  const int s = Alloc();
  QclAnswer a = Client().ExecDirect(s, "select name from customers where id = ?", 1, {});
  EXPECT_EQ(a.code, 2024);
  EXPECT_EQ(a.errors, (Triples{{3, 10, 0}}));
  EXPECT_EQ(a.resultSet, 1);
  EXPECT_EQ(a.columns.size(), 0u); // the answer carries an error
}

TEST_F(StatementsTest, NativeSqlTranslatesWithoutRunning) {
  Run("create table nat(a int)");
  QclAnswer a = Client().NativeSql("DROP TABLE nat");
  EXPECT_EQ(a.code, 2029);
  EXPECT_EQ(a.errors, kClear);
  EXPECT_EQ(a.text, "DROP TABLE nat");
  EXPECT_EQ(Rows("select count(*) from nat"), std::vector<std::string>{"0"});
  a = Client().NativeSql("select {fn ucase(name)} from customers where id = ?");
  EXPECT_EQ(a.errors, kClear);
  EXPECT_EQ(a.text, "select  Upper(name)  from customers where id = ?    ");
  QclAnswer refused = Client().NativeSql("selec nothing from nowhere");
  EXPECT_EQ(refused.text, "");
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_EQ(refused.errors.front().component, 4);
}

TEST_F(StatementsTest, AProcedureWalksItsResultsToTheEnd) {
  const int s = Alloc(4);
  QclAnswer p = Client().Prepare(s, "{call pr(?)}");
  ASSERT_EQ(p.errors, kClear);
  EXPECT_EQ(p.resultSet, 2);
  EXPECT_EQ(p.markers, 1);
  EXPECT_EQ(Client().BindParam(s, 1, {QclInt(1, 1)}).errors, kClear);
  QclAnswer e = Client().Execute(s);
  EXPECT_EQ(e.errors, kClear);
  ASSERT_EQ(e.columns.size(), 2u); // id, name
  QclAnswer f = Client().FetchLine(s, e.columns);
  EXPECT_EQ(f.rows.size(), 2u);
  QclAnswer m = Client().MoreResults(s); // ordno, amount
  EXPECT_EQ(m.flag, 3);
  ASSERT_EQ(m.columns.size(), 2u);
  f = Client().FetchLine(s, m.columns);
  EXPECT_EQ(f.rows.size(), 1u);
  m = Client().MoreResults(s); // the return status
  EXPECT_EQ(m.flag, 3);
  ASSERT_EQ(m.columns.size(), 1u);
  f = Client().FetchLine(s, m.columns);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].Text(), "3");
  m = Client().MoreResults(s);
  EXPECT_EQ(m.flag, 0);
  EXPECT_EQ(m.errors, kClear);
}

TEST_F(StatementsTest, CursorsOfThreeStatementsAreFetchedInTurn) {
  ASSERT_EQ(Client().SetConnectOption(1002, 1).errors, kClear);
  int s[3];
  for (int i = 0; i < 3; i++) {
    s[i] = Alloc(10 + i);
    ASSERT_EQ(Client().ExecDirect(s[i], "select id from customers order by id").resultSet, 1);
  }
  for (const char *want : {"1", "2"}) {
    for (int i = 0; i < 3; i++) {
      QclAnswer f = Client().FetchLine(s[i]);
      ASSERT_EQ(f.rows.size(), 1u);
      EXPECT_EQ(f.rows[0][0].Text(), want);
      EXPECT_EQ(f.endState, 1);
    }
  }
}

TEST_F(StatementsTest, DescribeColumns) {
  Run("create table descr(n int NULL, v varchar(30) NOT NULL)");
  const int s = Alloc();
  ASSERT_EQ(Client().Prepare(s, "select n, v from descr").errors, kClear);
  QclAnswer d = Client().DescribeCol(s);
  EXPECT_EQ(d.code, 2005);
  ASSERT_EQ(d.describe.size(), 2u);
  EXPECT_EQ(d.describe[0].name, "n");
  EXPECT_EQ(d.describe[0].displaySize, 4);
  EXPECT_EQ(d.describe[0].typeName, "int");
  EXPECT_EQ(d.describe[0].flags, 0x0143);
  EXPECT_EQ(d.describe[1].displaySize, 31);
  EXPECT_EQ(d.describe[1].typeName, "varchar");
  EXPECT_EQ(d.describe[1].flags, 0x0150);
}

TEST_F(StatementsTest, RowBlocksByRowsAndTheirValues) {
  Run("create table seven(k int, v varchar(10) NULL, d datetime NULL, c char(10) NULL)");
  for (int k = 1; k <= 7; k++)
    Run("insert into seven values(" + std::to_string(k) + ", 'abc', NULL, 'abcdefghij')");
  ASSERT_EQ(Client().SetConnectOption(1002, 3).errors, kClear);
  const int s = Alloc();
  ASSERT_EQ(Client().Prepare(s, "select k, v, d, c from seven order by k").errors, kClear);
  ASSERT_EQ(Client().Execute(s).errors, kClear);
  struct Block {
    size_t rows;
    int endState;
  };
  for (const Block &want : {Block{3, 1}, Block{3, 1}, Block{1, 0}}) {
    QclAnswer f = Client().FetchLine(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.rows.size(), want.rows);
    EXPECT_EQ(f.endState, want.endState);
    EXPECT_EQ(f.errors, kClear);
    if (f.rows.empty()) continue;
    EXPECT_EQ(f.rows[0][1].Text(), "abc");
    EXPECT_EQ(f.rows[0][2].indicator, 0); // a NULL datetime
    EXPECT_EQ(f.rows[0][3].Text(), "abcdefghij");
  }
  // With maxColSize 2 a character value goes cut.
  const int t = Alloc();
  ASSERT_EQ(Client().SetStmtOption(t, 3, 2).errors, kClear);
  ASSERT_EQ(Client().ExecDirect(t, "select c from seven where k = 1").resultSet, 1);
  QclAnswer f = Client().FetchLine(t);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].Text(), "ab");
}

// The packets of answers 2010 on a scripted table: rows of 103 bytes (an
// int, a varchar of 95 characters), 19 to a packet of 2043 bytes.  (A
// prepared SELECT with a FOR clause is refused by the layer's dynamic
// prepare, so the FOR clause's early end has no case here.)
TEST_F(StatementsTest, RowBlocksByTheirBudgetsAndTheirEarlyEnds) {
  Run("create table wide(k int, s varchar(95))");
  for (int k = 1; k <= 100; k++)
    Run("insert into wide values(" + std::to_string(k) + ", '" + std::string(95, 'a' + k % 26) +
        "')");
  struct Block {
    std::vector<int> values; // per packet
    int endState;
  };
  struct Case {
    const char *what;
    int rowBlock;       // option 1002: rows, or -kilobytes
    int maxResultSize;  // statement option 1, 0 for none
    const char *select; // over wide
    std::vector<Block> blocks;
  } cases[] = {
      // Kilobyte mode: the rows go on while the answer holds at most
      // 8192 bytes (packet heads of 27 included) before the next one.
      {"8 KiB",
       -8,
       0,
       "select k, s from wide order by k",
       {{{38, 38, 38, 38, 6}, 1}, {{38, 4}, 0}}},
      {"row mode, 50 rows",
       50,
       0,
       "select k, s from wide order by k",
       {{{38, 38, 24}, 1}, {{38, 38, 24}, 1}, {{0}, 0}}},
      // The maximum result size closes the result at its row.
      {"row mode, at most 5 rows", 3, 5, "select k, s from wide order by k", {{{6}, 1}, {{4}, 0}}},
      {"8 KiB, at most 30 rows", -8, 30, "select k, s from wide order by k", {{{38, 22}, 0}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(Client().SetConnectOption(1002, k.rowBlock).errors, kClear);
    const int s = Alloc();
    if (k.maxResultSize != 0) {
      ASSERT_EQ(Client().SetStmtOption(s, 1, k.maxResultSize).errors, kClear);
    }
    ASSERT_EQ(Client().Prepare(s, k.select).errors, kClear);
    ASSERT_EQ(Client().Execute(s).errors, kClear);
    int next = 1;
    for (const Block &want : k.blocks) {
      QclAnswer f = Client().FetchLine(s);
      ASSERT_TRUE(f.ok);
      EXPECT_EQ(f.errors, kClear);
      EXPECT_EQ(f.packetValues, want.values);
      EXPECT_EQ(f.endState, want.endState);
      for (const QclRow &row : f.rows) EXPECT_EQ(row[0].Text(), std::to_string(next++));
    }
    Client().FreeStmt(s, 1);
  }
  ASSERT_EQ(Client().SetConnectOption(1002, -32).errors, kClear);
}

TEST_F(StatementsTest, AFetchErrorEndsTheBlockInAShort2025) {
  Run("create table divs(k int)");
  Run("insert into divs values(1)");
  struct Case {
    const char *before; // run between the preparation and the execution
    size_t rows;
  };
  // The preparation's trial reads the first row only; the rows the
  // execution then meets divide by zero after two rows, or after one.
  for (const Case &k : {Case{"insert into divs values(2)\ninsert into divs values(3)", 2},
                        Case{"delete from divs where k = 1", 1}}) {
    SCOPED_TRACE(k.before);
    const int s = Alloc();
    QclAnswer p = Client().Prepare(s, "select 6 / (3 - k) from divs");
    ASSERT_EQ(p.resultSet, 1) << ::testing::PrintToString(p.errors);
    Run(k.before);
    ASSERT_EQ(Client().Execute(s).errors, kClear);
    QclAnswer f = Client().FetchLine(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.rows.size(), k.rows);
    ASSERT_FALSE(f.packetCodes.empty());
    EXPECT_EQ(f.packetCodes.back(), 2025);
    EXPECT_EQ(f.endState, 0);
    EXPECT_EQ(f.errors, (Triples{{4, 24, 0}}));
    Client().FreeStmt(s, 1);
  }
}

TEST_F(StatementsTest, AFailedPrepareLeavesNothingToExecute) {
  const int s = Alloc();
  ASSERT_EQ(Client().Prepare(s, "select id from customers").errors, kClear);
  QclAnswer p = Client().Prepare(s, "selec id from customers");
  EXPECT_EQ(p.resultSet, 0);
  ASSERT_FALSE(p.errors.empty());
  EXPECT_EQ(p.errors.back().component, 4);
  QclAnswer e = Client().Execute(s);
  EXPECT_EQ(e.code, 2008);
  EXPECT_EQ(e.errors, (Triples{{3, 56, 0}}));
}

TEST_F(StatementsTest, APreparedUseMovesTheCurrentDatabase) {
  const int s = Alloc();
  QclAnswer p = Client().Prepare(s, "use test");
  EXPECT_EQ(p.errors, kClear);
  EXPECT_EQ(p.resultSet, 0);
  EXPECT_EQ(Client().Execute(s).code, 2008);
  EXPECT_EQ(Client().GetConnectOption(109).text, "test");
  // A name that is no identifier is refused before anything runs.
  QclAnswer bad = Client().Prepare(s, "use te'st");
  EXPECT_EQ(bad.errors, (Triples{{3, 56, 3005}}));
  EXPECT_EQ(Client().GetConnectOption(109).text, "test");
}

} // namespace

namespace {

// Another user's table through the agent: joe may not change dbo's table
// until dbo grants it, and the server's refusal (229) reaches the client
// with its text; the table keeps its rows.
TEST_F(StatementsTest, AnotherUsersTableOnlyAsGranted) {
  Run("create table l1pe(k int NOT NULL, v int NULL)");
  Run("insert into l1pe values(1, 10)");
  std::unique_ptr<QelClient> joe = NewClient();
  ASSERT_TRUE(joe->Connect(200, "sales", "joe", ctfix::JoePassword).ok);
  const int s = joe->AllocStmt(5).statement;
  ASSERT_GT(s, 0);
  QclAnswer a = joe->ExecDirect(s, "update dbo.l1pe set v = 99");
  ASSERT_TRUE(a.ok);
  ASSERT_FALSE(a.errors.empty());
  EXPECT_EQ(a.errors.front().native, 229);
  EXPECT_EQ(joe->Error(s, a.errors.front().component, a.errors.front().odbcIndex, 229).text,
            "UPDATE permission denied on object l1pe, database sales, owner dbo.");
  EXPECT_EQ(Rows("select v from l1pe"), (std::vector<std::string>{"10"}));
  Run("grant update on l1pe to joe");
  a = joe->ExecDirect(s, "update dbo.l1pe set v = 99");
  EXPECT_EQ(a.errors, kClear);
  EXPECT_EQ(Rows("select v from l1pe"), (std::vector<std::string>{"99"}));
  Run("drop table l1pe");
}

} // namespace
