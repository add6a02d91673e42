// The Sybase agent's statements end to end: prepare with its answers,
// parameter binding (sets, pieces, date escapes), execution (cursors,
// language commands with their row counts and warnings, long values),
// row blocks and long-value pieces, free statement and cancel, execute
// direct, more results, native SQL, stored procedures and the column
// description, through the real agent on the layer's fixture server.
#include <algorithm>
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
  std::vector<std::string> Rows(const std::string &text) { return RowsOf(Alloc(98), text); }
  // What an execution of statement s (answered by e) gives: its row
  // counts ("counts 1 1") when it has no result set, or the rows of each
  // of its results in turn as texts joined by "|", more-results walking
  // them to the end.
  std::vector<std::string> Outcome(int s, short resultSet, const QclAnswer &e) {
    std::vector<std::string> out;
    if (resultSet == 0) {
      std::string counts = "counts";
      for (int n : e.rowCounts) counts += " " + std::to_string(n);
      out.push_back(counts);
      return out;
    }
    // A cursor's columns are the preparation's; a procedure's come with
    // each of its results.
    std::vector<QclColumnFormat> columns = resultSet == 2 ? e.columns : Client().ColumnsOf(s);
    for (int result = 0; result < 20; result++) {
      for (int guard = 0; guard < 100; guard++) {
        QclAnswer f = Client().FetchLine(s, columns);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.errors, kClear);
        for (const QclRow &row : f.rows) out.push_back(LineOf(row));
        if (f.endState == 0 || f.errors != kClear) break;
      }
      QclAnswer m = Client().MoreResults(s);
      EXPECT_EQ(m.errors, kClear);
      if (m.flag == 0 || m.errors != kClear) break;
      if (m.flag == 3) columns = m.columns;
    }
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

// A value of every wire type, for a column that keeps it.
std::vector<WireCase> WireCases() {
  return {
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
}

TEST_F(StatementsTest, EveryWireTypeGoesInAndComesBack) {
  const std::vector<WireCase> cases = WireCases();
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

// The values of the sets after the first, kept as they arrive and
// converted when their set runs, store what the first set's store, NULL or
// not in turn in the same slots over two binds; a later set's text value
// holding a date escape becomes its date as the first set's does.
TEST_F(StatementsTest, EveryWireTypeInALaterSetStoresAsInTheFirst) {
  std::vector<WireCase> cases = WireCases();
  cases.push_back(
      {"date escape", "datetime", Value(9, 12, 0, 0, "{d '1998-05-17'}"), "1998-05-17 00:00:00.0"});
  int n = 0;
  for (const WireCase &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string table = "wl" + std::to_string(++n);
    Run("create table " + table + "(k int, v " + k.column + " NULL)");
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, "insert into " + table + " values(?, ?)").errors, kClear);
    // Per bind, which of its three sets carry the value (the others NULL).
    const bool given[2][3] = {{false, true, true}, {true, false, true}};
    for (int bind = 0; bind < 2; bind++) {
      std::vector<QclParam> values;
      for (int set = 1; set <= 3; set++) {
        values.push_back(QclInt(1, bind * 3 + set, 4, set));
        QclParam v = k.param;
        if (!given[bind][set - 1]) v = QclNull(2, k.param.value.wireType, k.param.sqlType, set);
        v.parameter = 2;
        v.set = set;
        values.push_back(v);
      }
      EXPECT_EQ(Client().BindParam(s, 3, values).errors, kClear);
      QclAnswer e = Client().Execute(s);
      EXPECT_EQ(e.errors, kClear);
      EXPECT_EQ(e.rowCounts, (std::vector<int>{1, 1, 1}));
    }
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select v from " + table + " where v is not null order by k"),
              std::vector<std::string>(4, k.back));
    EXPECT_EQ(Rows("select k from " + table + " where v is null order by k"),
              (std::vector<std::string>{"1", "5"}));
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

// A prepared statement executed again without a new bind runs again, every
// set from the first, with the values of the last bind; a close between
// the executions changes nothing of that.
TEST_F(StatementsTest, AnExecutionAgainRunsWithTheLastBoundValues) {
  Run("create table again(a int, b varchar(10))");
  struct Case {
    const char *what;
    const char *text;
    int nsets;
    std::vector<QclParam> values;
    std::vector<std::string> once; // what one execution gives
    const char *stored;            // a count of the rows stored after two, or nullptr
    const char *count;
  };
  const std::vector<Case> cases = {
      {"an insert",
       "insert into again values(?, ?)",
       1,
       {QclInt(1, 1), QclText(2, "one")},
       {"counts 1"},
       "select count(*) from again where a = 1 and b = 'one'",
       "2"},
      {"an insert of three sets",
       "insert into again values(?, ?)",
       3,
       {QclInt(1, 10, 4, 1), QclText(2, "x", 12, 1), QclInt(1, 20, 4, 2), QclText(2, "y", 12, 2),
        QclInt(1, 30, 4, 3), QclText(2, "z", 12, 3)},
       {"counts 1 1 1"},
       "select count(*) from again where a >= 10",
       "6"},
      {"a select",
       "select name from customers where id = ?",
       1,
       {QclInt(1, 2)},
       {"Jones"},
       nullptr,
       nullptr},
      {"a select of two sets",
       "select name from customers where id = ?",
       2,
       {QclInt(1, 1, 4, 1), QclInt(1, 2, 4, 2)},
       {"Smith", "Jones"},
       nullptr,
       nullptr},
      {"a procedure",
       "{call pr(?)}",
       1,
       {QclInt(1, 1)},
       {"1|Smith", "2|Jones", "10|99.95", "3"},
       nullptr,
       nullptr},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const int s = Alloc();
    QclAnswer p = Client().Prepare(s, k.text);
    ASSERT_EQ(p.errors, kClear);
    ASSERT_EQ(Client().BindParam(s, k.nsets, k.values).errors, kClear);
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(run);
      QclAnswer e = Client().Execute(s);
      EXPECT_EQ(e.code, 2008);
      EXPECT_EQ(e.errors, kClear);
      EXPECT_EQ(Outcome(s, p.resultSet, e), k.once);
      EXPECT_EQ(Client().FreeStmt(s, 0).errors, kClear);
    }
    Client().FreeStmt(s, 1);
    if (k.stored != nullptr) {
      EXPECT_EQ(Rows(k.stored), std::vector<std::string>{k.count});
    }
  }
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

// Money and numeric values end to end: a numeric parameter stored digit
// for digit, sums and averages exact, 38 digits read back whole.
TEST_F(StatementsTest, ExactValuesReachTheClientDigitForDigit) {
  Run("create table dexact (a numeric(38,0) null, b numeric(17,2) null, m money null)");
  Run("insert dexact values (12345678901234567890123456789012345678, 0.1, 0.1)");
  const int s = Alloc();
  QclParam b = QclText(1, "123456789012345.67", 2);
  b.precision = 17;
  b.scale = 2;
  QclAnswer a = Client().ExecDirect(s, "insert dexact (b, m) values (?, 0.2)", 1, {b});
  EXPECT_EQ(a.errors, kClear);
  Client().FreeStmt(s, 1);
  EXPECT_EQ(Rows("select max(a), max(b), max(b) + 0.01, sum(m), avg(m) from dexact"),
            (std::vector<std::string>{"12345678901234567890123456789012345678|123456789012345.67|"
                                      "123456789012345.68|0.3000|0.1500"}));
  EXPECT_EQ(Rows("select count(*) from dexact where b = 123456789012345.67 or m = 0.1"),
            (std::vector<std::string>{"2"}));
}

// An empty string bound as CHAR is stored as the server stores an empty
// character value written in the statement, whatever its wire type.
TEST_F(StatementsTest, AnEmptyCharValueIsStoredAsTheServerStoresOne) {
  Run("create table empties(k int, c char(10) NULL, v varchar(10) NULL)");
  Run("insert into empties values(0, '', '')");
  const std::vector<std::string> literal =
      Rows("select c, datalength(c), v, datalength(v) from empties where k = 0");
  struct Case {
    const char *what;
    short wire;
    short sqlType;
  };
  const std::vector<Case> cases = {
      {"text as CHAR", 9, 1},
      {"short text as CHAR", 15, 1},
      {"text as VARCHAR", 9, 12},
      {"short text as VARCHAR", 15, 12},
  };
  int key = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, "insert into empties values(?, ?, ?)").errors, kClear);
    QclParam c = QclText(2, "", k.sqlType), v = QclText(3, "", k.sqlType);
    c.value.wireType = v.value.wireType = k.wire;
    QclAnswer b = Client().BindParam(s, 1, {QclInt(1, ++key), c, v});
    EXPECT_EQ(b.errors, kClear);
    QclAnswer e = Client().Execute(s);
    EXPECT_EQ(e.errors, kClear);
    EXPECT_EQ(e.rowCounts, std::vector<int>{1});
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select c, datalength(c), v, datalength(v) from empties where k = " +
                   std::to_string(key)),
              literal);
  }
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

// A piece (data flag 2).
QclParam Piece(QclParam p) {
  p.dataFlag = 2;
  return p;
}

// Execute-direct stores a value sent in pieces whole, as a bind does, in
// any set; values whose pieces leave fewer than markers x sets values are
// too few.
TEST_F(StatementsTest, PiecesThroughExecuteDirectMakeOneValue) {
  Run("create table dpieces(k int, t varchar(40), u varchar(40))");
  struct Case {
    const char *what;
    int nsets;
    std::vector<QclParam> values;
    Triples errors;
    std::vector<std::string> stored; // the rows of dpieces afterwards
  };
  const std::vector<Case> cases = {
      {"one value in three pieces",
       1,
       {QclInt(1, 1), QclText(2, "abc"), Piece(QclText(2, "def")), Piece(QclText(2, "gh")),
        QclText(3, "u")},
       kClear,
       {"1|abcdefgh|u"}},
      {"the last value in pieces",
       1,
       {QclInt(1, 2), QclText(2, "t"), QclText(3, "xy"), Piece(QclText(3, "z"))},
       kClear,
       {"1|abcdefgh|u", "2|t|xyz"}},
      {"pieces in the second set",
       2,
       {QclInt(1, 3, 4, 1), QclText(2, "a", 12, 1), QclText(3, "b", 12, 1), QclInt(1, 4, 4, 2),
        QclText(2, "c", 12, 2), Piece(QclText(2, "d", 12, 2)), QclText(3, "e", 12, 2)},
       kClear,
       {"1|abcdefgh|u", "2|t|xyz", "3|a|b", "4|cd|e"}},
      {"too few values once joined",
       1,
       {QclInt(1, 5), QclText(2, "a"), Piece(QclText(2, "b"))},
       {{3, 10, 0}},
       {"1|abcdefgh|u", "2|t|xyz", "3|a|b", "4|cd|e"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const int s = Alloc();
    QclAnswer a = Client().ExecDirect(s, "insert into dpieces values(?, ?, ?)", k.nsets, k.values);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.errors, k.errors);
    Client().FreeStmt(s, 1);
    EXPECT_EQ(Rows("select k, t, u from dpieces order by k"), k.stored);
  }
  // A query's value in pieces.
  const int s = Alloc();
  QclAnswer a = Client().ExecDirect(s, "select id from customers where name = ?", 1,
                                    {QclText(1, "Jo"), Piece(QclText(1, "nes"))});
  EXPECT_EQ(a.errors, kClear);
  QclAnswer f = Client().FetchLine(s);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].Text(), "2");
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

// The value of the first column of the next row of statement s: a value
// left out of the row (indicator 2) is read whole with request 1009.
std::string FirstValue(QelClient &client, int s) {
  QclAnswer f = client.FetchLine(s);
  EXPECT_EQ(f.errors, kClear);
  if (f.rows.size() != 1 || f.rows[0].empty()) {
    ADD_FAILURE() << "no row";
    return "";
  }
  const QclValue &v = f.rows[0][0];
  if (v.indicator != 2) return v.bytes;
  std::string whole;
  for (int guard = 0; guard < 100; guard++) {
    QclAnswer piece = client.FetchCol(s, 1, 2000);
    EXPECT_EQ(piece.code, 2009);
    whole += piece.piece;
    if (piece.pieceState == -2 || piece.piece.empty()) break;
  }
  return whole;
}

// Whether got is want, or its start when prefix: a failure names the
// lengths and the first byte that differs rather than printing the values.
::testing::AssertionResult SameBytes(const std::string &got, const std::string &want,
                                     bool prefix = false) {
  const std::string &whole =
      prefix && got.size() <= want.size() ? want.substr(0, got.size()) : want;
  if (got == whole) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < whole.size() && got[at] == whole[at]) at++;
  return ::testing::AssertionFailure()
         << got.size() << " bytes for " << whole.size() << ", first difference at " << at;
}

// Every new result reads each TEXT and IMAGE value from its start: a
// statement executed again, and the same text executed directly again on
// one statement, give the value the first reading gave.
TEST_F(StatementsTest, ALongValueReadAgainComesWholeAgain) {
  std::string text, image, hex;
  for (int i = 0; i < 5000; i++) text += static_cast<char>('a' + i % 26);
  for (int i = 0; i < 3000; i++) image += static_cast<char>(i % 251);
  for (unsigned char b : image) {
    const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4], hex += digits[b & 15];
  }
  Run("create table twice(k int, t text NULL, i image NULL)");
  Run("insert into twice values(1, 'short text', 0x0a0b0c)");
  Run("insert into twice values(2, '" + text + "', 0x" + hex + ")");
  struct Case {
    const char *what;
    const char *select;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"a short text", "select t from twice where k = 1", "short text"},
      {"a long text", "select t from twice where k = 2", text},
      {"a short image", "select i from twice where k = 1", "\x0a\x0b\x0c"},
      {"a long image", "select i from twice where k = 2", image},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Prepared, executed twice: the whole value each time.
    const int s = Alloc();
    ASSERT_EQ(Client().Prepare(s, k.select).errors, kClear);
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(run);
      ASSERT_EQ(Client().Execute(s).errors, kClear);
      EXPECT_TRUE(SameBytes(FirstValue(Client(), s), k.value));
      Client().FreeStmt(s, 0);
    }
    Client().FreeStmt(s, 1);
    // Executed directly twice on one statement: the bytes the row holds,
    // from the value's start each time.
    const int d = Alloc();
    for (int run = 1; run <= 2; run++) {
      SCOPED_TRACE(run);
      ASSERT_EQ(Client().ExecDirect(d, k.select).resultSet, 1);
      const std::string got = FirstValue(Client(), d);
      EXPECT_FALSE(got.empty());
      EXPECT_TRUE(SameBytes(got, k.value, true));
      Client().FreeStmt(d, 0);
    }
    Client().FreeStmt(d, 1);
  }
}

// A NULL TEXT or IMAGE value goes as NULL (indicator 0), prepared or
// executed directly; a value beside it stays a value.
TEST_F(StatementsTest, ANullLongValueGoesAsNull) {
  Run("create table nulls(k int, t text NULL, i image NULL)");
  Run("insert into nulls values(1, NULL, NULL)");
  Run("insert into nulls values(2, 'text', 0x0102)");
  struct Case {
    const char *what;
    const char *select;
    std::vector<int> indicators; // of the values of k = 1, then of k = 2
  };
  const std::vector<Case> cases = {
      {"a text", "select t from nulls order by k", {0, 1}},
      {"an image", "select i from nulls order by k", {0, 1}},
      {"both and a number", "select t, k, i from nulls order by k", {0, 1, 0, 1, 1, 1}},
      {"an expression", "select convert(text, NULL) from nulls where k = 1", {0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (bool prepared : {true, false}) {
      SCOPED_TRACE(prepared ? "prepared" : "executed directly");
      const int s = Alloc();
      if (prepared) {
        ASSERT_EQ(Client().Prepare(s, k.select).errors, kClear);
        ASSERT_EQ(Client().Execute(s).errors, kClear);
      } else {
        ASSERT_EQ(Client().ExecDirect(s, k.select).resultSet, 1);
      }
      QclAnswer f = Client().FetchLine(s);
      EXPECT_EQ(f.errors, kClear);
      std::vector<int> indicators;
      for (const QclRow &row : f.rows)
        for (const QclValue &v : row) indicators.push_back(v.indicator);
      EXPECT_EQ(indicators, k.indicators);
      Client().FreeStmt(s, 1);
    }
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

// Fewer values than markers x sets: (3, 10, 0), nothing run, and the
// answer lists the prepared statement's columns, as the preparation found
// them (the agent's own triple is no failure of the server's).
TEST_F(StatementsTest, ExecDirectWithTooFewValues) {
  Run("create table few(a int, b varchar(10))");
  struct Case {
    const char *what;
    const char *text;
    int nsets;
    std::vector<QclParam> values;
    short resultSet;
    std::vector<QclColumnFormat> columns;
  };
  const QclColumnFormat name{15, 12, 30, 0}, id{3, 4, 10, 0};
  const std::vector<Case> cases = {
      {"no value", "select name from customers where id = ?", 1, {}, 1, {name}},
      {"one set short",
       "select id, name from customers where id = ? and region = ?",
       1,
       {QclInt(1, 1)},
       1,
       {id, name}},
      {"two sets, one value",
       "select name from customers where id = ?",
       2,
       {QclInt(1, 1)},
       1,
       {name}},
      {"an insert", "insert into few values(?, ?)", 1, {QclInt(1, 1)}, 0, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const int s = Alloc();
    QclAnswer a = Client().ExecDirect(s, k.text, k.nsets, k.values);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.errors, (Triples{{3, 10, 0}}));
    EXPECT_EQ(a.resultSet, k.resultSet);
    EXPECT_EQ(a.set, 1);
    EXPECT_TRUE(a.rowCounts.empty());
    EXPECT_EQ(a.columns, k.columns);
    EXPECT_EQ(Client().FetchLine(s).errors, (Triples{{3, 56, 3003}}));
    Client().FreeStmt(s, 1);
  }
  EXPECT_EQ(Rows("select count(*) from few"), std::vector<std::string>{"0"});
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

// A procedure call written as a language command, its arguments by
// position or by name, delivers its results and its status last, as the
// call escape's call does; a text that is more than one call stays a
// language command.
TEST_F(StatementsTest, ALanguageCallDeliversTheProcedureResults) {
  Run("create procedure twosums @a int, @b int = 5 as\nselect @a + @b\nselect @a\nreturn 7\n");
  struct Case {
    const char *text;
    std::vector<QclParam> values;
    short resultSet;
    std::vector<std::string> results; // every row of every result, the status last
  };
  const std::vector<Case> cases = {
      {"{call twosums(1, 2)}", {}, 2, {"3", "1", "7"}},
      {"exec twosums 1, 2", {}, 2, {"3", "1", "7"}},
      {"EXEC twosums 1,2", {}, 2, {"3", "1", "7"}},
      {"execute twosums 1, 2", {}, 2, {"3", "1", "7"}},
      {"execute twosums @a = 1, @b = 2", {}, 2, {"3", "1", "7"}},
      {"execute twosums @a = 1", {}, 2, {"6", "1", "7"}},
      {"exec twosums @b = 10, @a = 2", {}, 2, {"12", "2", "7"}},
      {"exec twosums 4, @b = -1", {}, 2, {"3", "4", "7"}},
      {"exec sales..twosums 1", {}, 2, {"6", "1", "7"}},
      {"exec twosums ?, ?", {QclInt(1, 4), QclInt(2, 5)}, 2, {"9", "4", "7"}},
      {"exec twosums @b = ?, @a = ?", {QclInt(1, 1), QclInt(2, 3)}, 2, {"4", "3", "7"}},
      {"exec pr 1", {}, 2, {"1|Smith", "2|Jones", "10|99.95", "3"}},
      {"exec twosums 1 select 2", {}, 0, {"counts"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    const int s = Alloc();
    QclAnswer a = Client().ExecDirect(s, k.text, k.values.empty() ? 0 : 1, k.values);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.errors, kClear);
    EXPECT_EQ(a.resultSet, k.resultSet);
    EXPECT_EQ(Outcome(s, a.resultSet, a), k.results);
    Client().FreeStmt(s, 1);
  }
  // Prepared, it answers as a call and runs at each execution.
  const int s = Alloc();
  QclAnswer p = Client().Prepare(s, "exec twosums @a = ?");
  EXPECT_EQ(p.errors, kClear);
  EXPECT_EQ(p.resultSet, 2);
  EXPECT_EQ(p.markers, 1);
  EXPECT_EQ(Client().BindParam(s, 1, {QclInt(1, 2)}).errors, kClear);
  QclAnswer e = Client().Execute(s);
  EXPECT_EQ(e.errors, kClear);
  EXPECT_EQ(Outcome(s, 2, e), (std::vector<std::string>{"7", "2", "7"}));
}

// The server's system procedures run as user procedures do: their
// results fetched in turn, the return status last; a missing procedure is
// refused; CREATE PROCEDURE, which dynamic SQL cannot prepare, runs as a
// language command.
TEST_F(StatementsTest, SystemProceduresRunAsUserProceduresDo) {
  struct Case {
    const char *text;
    std::string line; // a row of the results
  };
  const std::vector<Case> cases = {
      {"exec sp_helpdb", "sales|sa|"},
      {"execute sp_helpdb 'sales'", "sales|sa|"},
      {"{call sp_helpdb('sales')}", "sales|sa|"},
      {"sp_helpdb", "sales|sa|"},
      {"exec sp_help 'customers'", "region|int|4|NULL|NULL|0|0"},
      {"sp_help customers", "region|int|4|NULL|NULL|0|0"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    for (bool prepared : {false, true}) {
      const int s = Alloc();
      QclAnswer a = prepared ? Client().Prepare(s, k.text) : Client().ExecDirect(s, k.text);
      EXPECT_EQ(a.errors, kClear);
      EXPECT_EQ(a.resultSet, 2);
      if (prepared) a = Client().Execute(s);
      std::vector<std::string> out = Outcome(s, 2, a);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), "0");
      EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string &l) {
        return l.rfind(k.line, 0) == 0;
      })) << testing::PrintToString(out);
      Client().FreeStmt(s, 1);
    }
  }
  // A missing procedure: the server's Msg 2812, which the agent reports by
  // its class (the low byte 252: syntax or access, 37000); the call
  // escape's own look-up finds no procedure (S0002).
  const std::vector<std::pair<const char *, Triples>> missing = {
      {"exec nosuchproc 1", {{4, 31, 0}}},
      {"{call nosuchproc(1)}", {{3, 50, 0}}},
  };
  for (const auto &[text, errors] : missing) {
    const int s = Alloc();
    EXPECT_EQ(Client().ExecDirect(s, text).errors, errors) << text;
    EXPECT_EQ(Client().Prepare(s, text).errors, errors) << text;
    Client().FreeStmt(s, 1);
  }
  const int s = Alloc();
  QclAnswer p = Client().Prepare(s, "create procedure byagent @a int as\nselect @a * 2\n");
  EXPECT_EQ(p.errors, kClear);
  EXPECT_EQ(p.resultSet, 0);
  EXPECT_EQ(Client().Execute(s).errors, kClear);
  const int t = Alloc();
  QclAnswer e = Client().ExecDirect(t, "exec byagent 21");
  EXPECT_EQ(Outcome(t, e.resultSet, e), (std::vector<std::string>{"42", "0"}));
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

// Through the agent, joe may not give a view the name of the layer's
// trigger on dbo's table (2714), make a table in master (262), nor read
// dbo's view whose name begins with "sys" without a grant (229); each
// refusal reaches the client with the server's text, and nothing is made.
TEST_F(StatementsTest, NamesAndCreationOnlyAsTheServerAllows) {
  Run("create table l7et(k int NOT NULL, secret varchar(10) NULL)");
  Run("insert into l7et values(1, 'dbo1')");
  Run("create view sysl7ev as select k, secret from l7et");
  std::unique_ptr<QelClient> joe = NewClient();
  ASSERT_TRUE(joe->Connect(200, "sales", "joe", ctfix::JoePassword).ok);
  const int s = joe->AllocStmt(5).statement;
  ASSERT_GT(s, 0);
  struct Case {
    const char *sql;
    int native;
    const char *text;
  } cases[] = {
      {"create view \"l7et$fit\" as select k, secret from dbo.l7et", 2714,
       "The name 'l7et$fit' is reserved for the server's own objects."},
      {"create table master..l7em(a int)", 262,
       "CREATE TABLE permission denied, database master, owner dbo."},
      {"select secret from sysl7ev", 229,
       "SELECT permission denied on object sysl7ev, database sales, owner dbo."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    QclAnswer a = joe->ExecDirect(s, c.sql);
    ASSERT_TRUE(a.ok);
    ASSERT_FALSE(a.errors.empty());
    // The agent gives a server message's number by its low byte.
    EXPECT_EQ(a.errors.front().native, c.native & 0xff);
    EXPECT_EQ(
        joe->Error(s, a.errors.front().component, a.errors.front().odbcIndex, c.native & 0xff).text,
        c.text);
  }
  EXPECT_EQ(Rows("select count(*) from sysobjects where name like 'l7e%'"),
            (std::vector<std::string>{"1"}));
  Run("drop view sysl7ev");
  Run("drop table l7et");
}

} // namespace
