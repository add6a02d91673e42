// The Informix agent end to end for statements: preparation, execution
// with parameter sets, row blocks, long values, more results, native SQL
// and positioned updates, as a client drives them (root only: the agent
// logs in the fixture's account).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "admin.h"
#include "esql5.h"
#include "ifx_fixture.h"
#include "other_user.h"

namespace {

// The all-zero triple is what every successful answer in this file is expected to carry; each
// check compares an answer's triple() against it.
const QclTriple kClear{0, 0, 0};

// Each test gets a fresh agent through the fixture, and Session fixes statement 1 on it. Tests
// that need a second statement allocate it and get 2.
class StatementRunTest : public ifxtest::IfxAgentTest {
protected:
  // Starts the agent with the given options, logs the fixture's user into the "stores" database
  // and allocates the first statement. The checks use EXPECT rather than ASSERT, so a failed login
  // still returns the client and the test goes on to fail at its own steps.
  QelClient &Session(const ifxtest::IfxAgentOptions &options = {}) {
    StartAgent(options);
    QelClient &c = Client();
    EXPECT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(), kClear);
    // Later steps address this statement by the number 1, so the allocation is checked to have
    // handed out exactly that number.
    EXPECT_EQ(c.AllocStmt(7).statement, 1);
    return c;
  }
  // Runs text on statement 1 and expects no error.
  void Run(QelClient &c, const std::string &text) {
    // Runs through statement 1 whatever it held before, so a prepared statement on 1 is replaced
    // by this text.
    QclAnswer a = c.ExecDirect(1, text);
    // The streamed text is added to the failure message so a failing setup statement can be found
    // among many Run calls.
    EXPECT_EQ(a.code, 2024) << text;
    EXPECT_EQ(a.triple(), kClear) << text;
  }
  // Every row of a query as printable texts.
  std::vector<std::vector<std::string>> Rows(QelClient &c, int s, const std::string &query) {
    std::vector<std::vector<std::string>> out;
    // The query runs on the given statement, so a cursor the caller keeps open on another
    // statement is left alone.
    QclAnswer p = c.ExecDirect(s, query);
    EXPECT_EQ(p.triple(), kClear) << query;
    // A failed execution yields no rows, not a fetch on a statement without results.
    if (p.triple() != kClear) return out;
    // The guard caps the loop at 1000 fetches, so an answer that never reports the end can't hang
    // the test; each pass appends every row of one block.
    for (int guard = 0; guard < 1000; guard++) {
      QclAnswer f = c.FetchLine(s);
      EXPECT_TRUE(f.ok);
      for (const QclRow &row : f.rows) {
        std::vector<std::string> texts;
        // Text() gives each value's printable form, the one the tests compare against, such as
        // "NULL" for a null value.
        for (const QclValue &v : row) texts.push_back(v.Text());
        out.push_back(texts);
      }
      // An end state of 0 marks the last block. A failed fetch stops too, keeping the rows read so
      // far.
      if (f.endState == 0 || !f.ok) break;
    }
    return out;
  }
};

TEST_F(StatementRunTest, PrepareDescribesEveryEngineType) {
  QelClient &c = Session();
  Run(c, "create table kinds (c char(10), s smallint, i integer, f float, r smallfloat, "
         "d decimal(10,2), n serial, t date, m money(8,2), dt datetime year to fraction(5), "
         "hs datetime hour to second, b byte, x text, v varchar(20), iv interval day to day)");
  // The table's fifteen columns come back as fifteen formats in column order. The prepare answer
  // itself carries them, before any describe request.
  QclAnswer p = c.Prepare(1, "select * from kinds");
  ASSERT_EQ(p.triple(), kClear);
  EXPECT_EQ(p.resultSet, 1);
  const std::vector<QclColumnFormat> expected = {
      {15, 1, 10, 0},         {2, 5, 5, 0},    {3, 4, 10, 0}, {5, 8, 15, 0},
      {4, 7, 7, 0},           {15, 2, 10, 2},  {3, 4, 10, 0}, {7, 9, 10, 0},
      {15, 2, 8, 2},          {8, 11, 26, 6},  {6, 10, 8, 0}, {10, -4, 2147483647, 0},
      {9, -1, 2147483647, 0}, {15, 12, 20, 0}, {7, 9, 10, 0}};
  EXPECT_EQ(p.columns, expected);
  QclAnswer d = c.DescribeCol(1);
  // The describe answer has one entry per column, so its size must match the formats above before
  // single entries are indexed.
  ASSERT_EQ(d.describe.size(), expected.size());
  EXPECT_EQ(d.describe[0].name, "c");
  EXPECT_EQ(d.describe[5].displaySize, 12); // DECIMAL(10,2): p + 2

  // Dates, datetimes and intervals in their wire forms; an interval's own
  // fields in their places.
  Run(c, "insert into kinds (t, dt, hs, iv, d) values ('01/01/2000', "
         "'1999-12-31 23:59:59.12345', '23:59:58', '5', -0.5)");
  // Only the five columns just inserted are selected, so the other columns' NULLs play no part in
  // the checks.
  ASSERT_EQ(c.ExecDirect(1, "select t, dt, hs, iv, d from kinds").triple(), kClear);
  QclAnswer f = c.FetchLine(1);
  ASSERT_EQ(f.rows.size(), 1u);
  const QclRow &row = f.rows[0];
  EXPECT_EQ(row[0].Text(), "2000-01-01");
  EXPECT_EQ(row[1].Text(), "1999-12-31 23:59:59.123450");
  EXPECT_EQ(row[2].Text(), "23:59:58");
  EXPECT_EQ(row[3].Text(), "0000-00-05");
  EXPECT_EQ(row[4].Text(), "-0.50"); // a negative fraction whole
}

TEST_F(StatementRunTest, InsertSelectUpdateDeleteWithParameters) {
  QelClient &c = Session();
  Run(c, "create table t (i integer, s smallint, f float, d decimal(10,2), c char(8), "
         "v varchar(20), dt date, ts datetime year to fraction(5), tm datetime hour to second)");
  // Nine markers are expected, one per column of t, because the insert names no column list.
  ASSERT_EQ(c.Prepare(1, "insert into t values (?, ?, ?, ?, ?, ?, ?, ?, ?)").markers, 9);

  // Builds the nine values of one parameter set. The integer i drives each column, so set 2 holds
  // 2, -2, 2.5, "-2.25", a date of day 2 and a time of second 2. Rows can then be found by i and
  // checked field by field.
  auto row = [](int set, int i, const std::string &text) {
    std::vector<QclParam> p;
    p.push_back(QclInt(1, i, 4, set));
    QclParam s;
    s.set = set, s.parameter = 2, s.sqlType = 5, s.value.wireType = 2, s.value.integer = -i;
    p.push_back(s);
    QclParam f;
    f.set = set, f.parameter = 3, f.sqlType = 8, f.value.wireType = 5, f.value.real = i + 0.5;
    p.push_back(f);
    p.push_back(QclText(4, "-" + std::to_string(i) + ".25", 3, set));
    p.push_back(QclText(5, text, 1, set));
    p.push_back(QclText(6, text + "v", 12, set));
    QclParam d;
    d.set = set, d.parameter = 7, d.sqlType = 9, d.value.wireType = 7;
    d.value.year = 2000, d.value.month = 1, d.value.day = static_cast<short>(i);
    p.push_back(d);
    p.push_back(QclText(8, "1999-12-31 23:59:59.12345", 11, set));
    QclParam t;
    t.set = set, t.parameter = 9, t.sqlType = 10, t.value.wireType = 6;
    t.value.hour = 12, t.value.minute = 34, t.value.second = static_cast<short>(i);
    p.push_back(t);
    return p;
  };
  std::vector<QclParam> values;
  // Three sets are laid end to end in one vector, each value tagged with its set number, and bound
  // with one request.
  for (int set = 1; set <= 3; set++) {
    std::vector<QclParam> r = row(set, set, "abc" + std::to_string(set));
    values.insert(values.end(), r.begin(), r.end());
  }
  // The second argument, 3, is the number of sets in the bound vector.
  ASSERT_EQ(c.BindParam(1, 3, values).triple(), kClear);
  QclAnswer e = c.Execute(1);
  EXPECT_EQ(e.triple(), kClear);
  // The set field is checked as one more than the number of sets run: 4 here after 3 sets, and 3
  // in the two-set update below.
  EXPECT_EQ(e.set, 4);
  EXPECT_EQ(e.rowCounts, (std::vector<int>{1, 1, 1}));

  // Executed again without new values: all three sets once more.
  e = c.Execute(1);
  EXPECT_EQ(e.set, 4);
  EXPECT_EQ(e.rowCounts, (std::vector<int>{1, 1, 1}));

  auto rows = Rows(c, 2 - 1, "select i, s, f, d, c, v, dt, ts, tm from t where i = 2 and s = -2");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"2", "-2", "2.5", "-2.25", "abc2", "abc2v", "2000-01-02",
                                      "1999-12-31 23:59:59.123450", "12:34:02"}));

  // UPDATE of 2 sets, the second failing: one row count, the error.
  ASSERT_EQ(c.Prepare(1, "update t set s = ? / 0 where i = ?").triple(), kClear);
  QclAnswer u;
  {
    // Set 1 matches i = 1, which holds two rows after the two executions above. Set 2 asks for i =
    // 99, which none has, so the counts come back {2, 0}.
    std::vector<QclParam> p = {QclInt(1, 1, 4, 1), QclInt(2, 1, 4, 1), QclInt(1, 1, 4, 2),
                               QclInt(2, 99, 4, 2)};
    ASSERT_EQ(c.Prepare(1, "update t set s = ? where i = ?").triple(), kClear);
    ASSERT_EQ(c.BindParam(1, 2, p).triple(), kClear);
    u = c.Execute(1);
  }
  // The answer's set is 3 for these two sets, with the warning triple carried by the whole
  // execution.
  EXPECT_EQ(u.set, 3);
  EXPECT_EQ(u.rowCounts, (std::vector<int>{2, 0}));
  EXPECT_EQ(u.triple(), (QclTriple{-3, 8, 0})); // 01S03: the second set changed no row

  ASSERT_EQ(c.Prepare(1, "delete from t where i = ?").triple(), kClear);
  // Deleting i = 3 removes the two copies stored by the two executions, so the single set reports
  // a count of 2.
  ASSERT_EQ(c.BindParam(1, 1, {QclInt(1, 3)}).triple(), kClear);
  QclAnswer del = c.Execute(1);
  EXPECT_EQ(del.rowCounts, (std::vector<int>{2}));
  EXPECT_EQ(del.triple(), (QclTriple{-3, 9, 0})); // 01S04: more than one row

  // A marker left unbound.
  ASSERT_EQ(c.Prepare(1, "insert into t (i, s) values (?, ?)").triple(), kClear);
  // Only parameter 1 of the two markers gets a value, and the execution is refused with the triple
  // below.
  ASSERT_EQ(c.BindParam(1, 1, {QclInt(1, 3)}).triple(), kClear);
  EXPECT_EQ(c.Execute(1).triple(), (QclTriple{3, 10, 0}));
}

// An execution runs the values bound last, whichever requests bound them:
// set 1 as request 1013 bound it, again without new values, with one value
// of it bound anew, and after a run of several sets.
TEST_F(StatementRunTest, ExecutionsRunTheValuesBoundLast) {
  // Each execution below adds rows, and the final query lists them all. What each one stored
  // therefore shows which values it ran.
  QelClient &c = Session();
  Run(c, "create table w (a integer, b varchar(10))");
  ASSERT_EQ(c.Prepare(1, "insert into w (a, b) values (?, ?)").triple(), kClear);
  // Set 1 gets a = 1, b = "one". The two executions that follow store that row twice, with no new
  // bind between them.
  ASSERT_EQ(c.BindParam(1, 1, {QclInt(1, 1), QclText(2, "one", 12)}).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  // Only parameter 2 is bound anew. Parameter 1 keeps its earlier 1, so this execution stores {1,
  // "two"}.
  ASSERT_EQ(c.BindParam(1, 1, {QclText(2, "two", 12)}).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  // Two sets replace the single one. Each of the next two executions stores both, giving two
  // copies each of {3, "x"} and {4, "y"}.
  ASSERT_EQ(c.BindParam(1, 2,
                        {QclInt(1, 3, 4, 1), QclText(2, "x", 12, 1), QclInt(1, 4, 4, 2),
                         QclText(2, "y", 12, 2)})
                .triple(),
            kClear);
  EXPECT_EQ(c.Execute(1).rowCounts, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.Execute(1).rowCounts, (std::vector<int>{1, 1}));
  // A one-set bind of parameter 1 only. Parameter 2 keeps set 1's "x" from the two-set bind, so
  // the row stored is {5, "x"}, the last row the query expects.
  ASSERT_EQ(c.BindParam(1, 1, {QclInt(1, 5)}).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  EXPECT_EQ(Rows(c, 1, "select a, b from w order by a, b"),
            (std::vector<std::vector<std::string>>{{"1", "one"},
                                                   {"1", "one"},
                                                   {"1", "two"},
                                                   {"3", "x"},
                                                   {"3", "x"},
                                                   {"4", "y"},
                                                   {"4", "y"},
                                                   {"5", "x"}}));
}

TEST_F(StatementRunTest, ExecutionErrorsAndMoreResults) {
  QelClient &c = Session();
  Run(c, "create table u (a integer, b integer)");
  // Rows a = 1..4 with b = a % 2: b = 1 for a = 1 and 3, and b = 0 for a = 2 and 4. The two-set
  // query below relies on this split.
  for (int i = 1; i <= 4; i++)
    Run(c, "insert into u values (" + std::to_string(i) + ", " + std::to_string(i % 2) + ")");

  struct Case {
    std::string text;
    QclTriple prepare;
  } cases[] = {
      {"select nosuch from u", {4, 54, 0}},      // -217? the map's or S1000
      {"select * from nosuchtable", {4, 50, 0}}, // -206
      {"selec * from u", {4, 31, 0}},            // -201
  };
  // Each bad text fails at prepare. No result set is announced, and the triple's component is 4
  // whatever its other fields hold.
  for (const Case &k : cases) {
    QclAnswer a = c.Prepare(1, k.text);
    EXPECT_EQ(a.resultSet, 0) << k.text;
    EXPECT_EQ(a.triple().component, 4) << k.text;
  }
  EXPECT_EQ(c.Prepare(1, "select * from nosuchtable").triple(), (QclTriple{4, 50, 0}));

  // A query with 2 sets: set 1 at execute, set 2 at more results.
  ASSERT_EQ(c.Prepare(1, "select a from u where b = ? order by a").triple(), kClear);
  // Set 1 asks for b = 1 (rows 1 and 3), set 2 for b = 0 (rows 2 and 4). Only set 1's rows are
  // served at first.
  ASSERT_EQ(c.BindParam(1, 2, {QclInt(1, 1, 4, 1), QclInt(1, 0, 4, 2)}).triple(), kClear);
  QclAnswer e = c.Execute(1);
  EXPECT_EQ(e.set, 1);
  EXPECT_TRUE(e.rowCounts.empty());
  // A second Execute while set 1's rows are still pending is answered with the triple (3, 56,
  // 3003) rather than a new run.
  EXPECT_EQ(c.Execute(1).triple(), (QclTriple{3, 56, 3003}));
  // Both of set 1's rows come in one block, ordered by a, so the second row holds 3 and the end
  // state is 0.
  QclAnswer f = c.FetchLine(1);
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[1][0].integer, 3);
  EXPECT_EQ(f.endState, 0);
  // A fetch past the end of set 1 gets the same triple as the early Execute. The rows of set 2
  // need MoreResults first.
  EXPECT_EQ(c.FetchLine(1).triple(), (QclTriple{3, 56, 3003}));
  // Flag 1 announces set 2's result. Its rows are 2 and 4, and the second MoreResults, with no set
  // left, gives flag 0.
  QclAnswer m = c.MoreResults(1);
  EXPECT_EQ(m.flag, 1);
  f = c.FetchLine(1);
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0][0].integer, 2);
  EXPECT_EQ(c.MoreResults(1).flag, 0);

  // More results of a statement without columns.
  ASSERT_EQ(c.Prepare(1, "delete from u where a = 99").triple(), kClear);
  // A statement without columns still answers MoreResults with flag 1, together with the same
  // triple as above.
  QclAnswer none = c.MoreResults(1);
  EXPECT_EQ(none.flag, 1);
  EXPECT_EQ(none.triple(), (QclTriple{3, 56, 3003}));

  // Execute-direct with too few values.
  QclAnswer few = c.ExecDirect(1, "select a from u where a = ? and b = ?", 1, {QclInt(1, 1)});
  EXPECT_EQ(few.triple(), (QclTriple{3, 10, 0}));
  EXPECT_EQ(few.resultSet, 1);

  // Division by zero at fetch.
  // Division by zero in the middle of a block: the rows before it, then
  // the error.
  Run(c, "create table z (k integer, a integer)");
  // Only k = 4 gets a = 0, so 1 / a fails on the fourth row. The three rows before it come back in
  // the same answer as the error.
  for (int k = 1; k <= 4; k++)
    Run(c, "insert into z values (" + std::to_string(k) + ", " + (k == 4 ? "0" : "1") + ")");
  ASSERT_EQ(c.ExecDirect(1, "select k, 1 / a from z").triple(), kClear);
  QclAnswer z = c.FetchLine(1);
  EXPECT_EQ(z.triple(), (QclTriple{4, 24, 0}));
  EXPECT_EQ(z.rows.size(), 3u);
  EXPECT_EQ(z.endState, 0);
}

TEST_F(StatementRunTest, SelectByAddsOrderColumns) {
  // The agent is started with -selectby, under which an ORDER BY column left out of the select
  // list must not show in formats, descriptions or rows.
  ifxtest::IfxAgentOptions options;
  options.args = {"-selectby"};
  QelClient &c = Session(options);
  Run(c, "create table t1 (a integer, b integer)");
  Run(c, "create table t2 (d integer, c integer)");
  Run(c, "insert into t1 values (1, 2)");
  Run(c, "insert into t1 values (2, 1)");
  Run(c, "insert into t2 values (5, 6)");

  // Ordering by b, which is not selected: the prepare still reports one column.
  QclAnswer p = c.Prepare(1, "select a from t1 order by b");
  ASSERT_EQ(p.triple(), kClear);
  EXPECT_EQ(p.columns.size(), 1u);
  EXPECT_EQ(c.DescribeCol(1).describe.size(), 1u);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  QclAnswer f = c.FetchLine(1);
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0].size(), 1u);
  // Rows (1, 2) and (2, 1) sorted by b put a = 2 first, which proves the order was applied though
  // b is not returned.
  EXPECT_EQ(f.rows[0][0].integer, 2);

  // The order list here names a column of another table and a column not selected. Prepare must
  // succeed with one column.
  QclAnswer q = c.Prepare(1, "select a from t1, t2 order by t2.c, b");
  EXPECT_EQ(q.triple(), kClear);
  EXPECT_EQ(q.columns.size(), 1u);

  // NativeSql returns the client's text unchanged, even with the -selectby option on.
  QclAnswer native = c.NativeSql("select a from t1 order by b");
  EXPECT_EQ(native.triple(), kClear);
  EXPECT_EQ(native.text, "select a from t1 order by b");
}

TEST_F(StatementRunTest, RowBlocksByModeAndEarlyEnds) {
  QelClient &c = Session();
  Run(c, "create table w (n integer, pad char(95))");
  Run(c, "create table ten (n integer)");
  for (int i = 1; i <= 10; i++) Run(c, "insert into ten values (" + std::to_string(i) + ")");
  // 480 rows of about 100 bytes.
  const std::string pad = "'" + std::string(95, 'x') + "'";
  // The ten rows of table ten give 10 rows, and five doublings make 10 * 32 = 320. Adding again
  // the rows with n <= 5, half of them, gives 160 more: 480 in all.
  Run(c, "insert into w select n, " + pad + " from ten");
  for (int k = 0; k < 5; k++) Run(c, "insert into w select n, pad from w");
  Run(c, "insert into w select n, pad from w where n <= 5");

  // In the default mode the first answer holds many packets. Checks on the first two codes, the
  // count of more than 10 and the more than 300 rows show that one answer filled a large block.
  ASSERT_EQ(c.ExecDirect(1, "select n, pad from w").triple(), kClear);
  QclAnswer f = c.FetchLine(1);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.endState, 1);
  ASSERT_GT(f.packetCodes.size(), 10u);
  EXPECT_EQ(f.packetCodes[0], 2010);
  EXPECT_EQ(f.packetCodes[1], 2025);
  EXPECT_GT(f.rows.size(), 300u);
  const size_t first = f.rows.size();
  // The second fetch must bring the rest, so the two answers together hold exactly the 480 rows
  // and end with state 0.
  QclAnswer g = c.FetchLine(1);
  EXPECT_EQ(first + g.rows.size(), 480u);
  EXPECT_EQ(g.endState, 0);

  // Row mode: 10 rows per answer.
  ASSERT_EQ(c.SetConnectOption(1002, 10).triple(), kClear);
  // The new statement is numbered 2 and is used for the mode checks below, after the connect
  // option that limits answers to 10 rows.
  ASSERT_EQ(c.AllocStmt(8).statement, 2);
  ASSERT_EQ(c.ExecDirect(2, "select n from ten order by n").triple(), kClear);
  QclAnswer r = c.FetchLine(2);
  EXPECT_EQ(r.rows.size(), 10u);
  EXPECT_EQ(r.endState, 1);
  // The ten rows fill one answer exactly, yet its end state is 1. A further fetch, with no rows
  // left, reports the end.
  EXPECT_EQ(c.FetchLine(2).endState, 0);

  // maxResultSize 5.
  ASSERT_EQ(c.SetStmtOption(2, 1, 5).triple(), kClear);
  // With option 1 at 5 the ten-row table yields only 5 rows, marked as the end. A further fetch
  // gets the (3, 56, 3003) triple.
  ASSERT_EQ(c.ExecDirect(2, "select n from ten").triple(), kClear);
  QclAnswer five = c.FetchLine(2);
  EXPECT_EQ(five.rows.size(), 5u);
  EXPECT_EQ(five.endState, 0);
  EXPECT_EQ(c.FetchLine(2).triple(), (QclTriple{3, 56, 3003}));

  // FOR UPDATE: one row per answer.
  ASSERT_EQ(c.SetStmtOption(2, 1, 0).triple(), kClear);
  ASSERT_EQ(c.ExecDirect(2, "select n from ten for update").triple(), kClear);
  // Only one row comes back though ten exist, and state 1 says more follow.
  QclAnswer one = c.FetchLine(2);
  EXPECT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.endState, 1);
}

TEST_F(StatementRunTest, LongValuesInlineAndInPieces) {
  QelClient &c = Session();
  Run(c, "create table l (k integer, x text, b byte, c char(3000))");
  ASSERT_EQ(c.Prepare(1, "insert into l values (?, ?, ?, ?)").triple(), kClear);
  std::string big(5000, 'y');
  std::string exact(4000, 'z');
  // Four texts test the long-value path: 100 bytes (sent whole), 5000 bytes (over a block), 4000
  // bytes (exactly two pieces of 2000) and an empty text.
  struct Row {
    int k;
    std::string text;
  } rows[] = {{1, std::string(100, 'a')}, {2, big}, {3, exact}, {4, ""}};
  for (const Row &r : rows) {
    // The same four hexadecimal digits are bound to the BYTE column in every row. The fetch below
    // expects the two bytes they spell.
    QclParam b = QclText(3, "0aFf", -4);
    ASSERT_EQ(c.BindParam(1, 1,
                          {QclInt(1, r.k), QclText(2, r.text, -1), b,
                           QclText(4, "chars" + std::to_string(r.k), 1)})
                  .triple(),
              kClear);
    ASSERT_EQ(c.Execute(1).triple(), kClear);
  }
  ASSERT_EQ(c.ExecDirect(1, "select k, x, b from l order by k").triple(), kClear);
  // Row 1's 100-byte text travels in the block, and row 2's long text is held back with indicator
  // 2. That ends the block after two rows, with state 1.
  QclAnswer a = c.FetchLine(1);
  ASSERT_EQ(a.rows.size(), 2u); // the 5000-byte text ends the block
  EXPECT_EQ(a.rows[0][1].bytes, std::string(100, 'a'));
  EXPECT_EQ(a.rows[0][2].bytes, std::string("\x0a\xff", 2));
  EXPECT_EQ(a.rows[1][1].indicator, 2);
  EXPECT_EQ(a.endState, 1);
  struct Piece {
    int state;
    size_t bytes;
  } pieces[] = {{3000, 2000}, {1000, 2000}, {-2, 1000}};
  std::string got;
  for (const Piece &p : pieces) {
    // Column 2 is the TEXT column x of the current row, read 2000 bytes at a time.
    QclAnswer k = c.FetchCol(1, 2, 2000);
    EXPECT_EQ(k.pieceState, p.state);
    EXPECT_EQ(k.piece.size(), p.bytes);
    got += k.piece;
  }
  EXPECT_EQ(got, big);
  // Once the value is used up, a further piece request fails with (4, 56, 100).
  EXPECT_EQ(c.FetchCol(1, 2, 2000).triple(), (QclTriple{4, 56, 100}));
  // The exact multiple: its last full piece says 0 bytes remain.
  a = c.FetchLine(1);
  ASSERT_EQ(a.rows.size(), 1u);
  // For 4000 bytes the states are 2000 and then 0. A value ending exactly on a piece boundary
  // never shows -2.
  EXPECT_EQ(c.FetchCol(1, 2, 2000).pieceState, 2000);
  EXPECT_EQ(c.FetchCol(1, 2, 2000).pieceState, 0);
  EXPECT_EQ(c.FetchCol(1, 2, 2000).triple(), (QclTriple{4, 56, 100}));
  a = c.FetchLine(1);
  ASSERT_EQ(a.rows.size(), 1u);
  // The empty text arrives in the block with indicator 1 and no bytes, and the end state 0 closes
  // the result.
  EXPECT_EQ(a.rows[0][1].indicator, 1);
  EXPECT_EQ(a.rows[0][1].bytes, "");
  EXPECT_EQ(a.endState, 0);

  // CHAR(3000): cut by maxColSize 10, else held back whole.
  ASSERT_EQ(c.SetStmtOption(1, 3, 10).triple(), kClear);
  ASSERT_EQ(c.ExecDirect(1, "select c from l where k = 1").triple(), kClear);
  QclAnswer cut = c.FetchLine(1);
  ASSERT_EQ(cut.rows.size(), 1u);
  EXPECT_EQ(cut.rows[0][0].bytes, "chars1"); // as fetched: without trailing blanks
  ASSERT_EQ(c.SetStmtOption(1, 3, 0).triple(), kClear);
  ASSERT_EQ(c.ExecDirect(1, "select c from l where k = 1").triple(), kClear);
  QclAnswer held = c.FetchLine(1);
  ASSERT_EQ(held.rows.size(), 1u);
  // With option 3 at 0 the 3000-byte CHAR is held back like the long text, with indicator 2.
  EXPECT_EQ(held.rows[0][0].indicator, 2);
  // A 5000-byte request covers the whole 3000-byte CHAR: "chars1" plus 2994 blanks, in one piece
  // with state -2.
  QclAnswer whole = c.FetchCol(1, 1, 5000);
  EXPECT_EQ(whole.pieceState, -2);
  EXPECT_EQ(whole.piece, "chars1" + std::string(2994, ' '));
}

TEST_F(StatementRunTest, NativeSqlAndCurrentOf) {
  QelClient &c = Session();
  Run(c, "create table p (a integer)");
  Run(c, "insert into p values (1)");
  Run(c, "insert into p values (2)");
  ASSERT_EQ(c.SetConnectOption(102, 0).triple(), kClear);
  // Statement 1's cursor is named c1 so statement 2 can update its current row by that name.
  ASSERT_EQ(c.SetCursorName(1, "c1").triple(), kClear);
  ASSERT_EQ(c.ExecDirect(1, "select a from p order by a for update").triple(), kClear);
  // FOR UPDATE answers one row per fetch, so the cursor stands on the first row in a order, a = 1.
  ASSERT_EQ(c.FetchLine(1).rows.size(), 1u);

  QclAnswer n = c.NativeSql("update p set a = 10 where current of c1");
  EXPECT_EQ(n.triple(), kClear);
  EXPECT_EQ(n.text, "update p set a = 10 where current of c1");
  // A text naming an unknown table is refused at NativeSql with component 4, while the positioned
  // update above came back unchanged.
  EXPECT_EQ(c.NativeSql("update nosuch set").triple().component, 4);

  ASSERT_EQ(c.AllocStmt(8).statement, 2);
  // The update on statement 2 goes through c1 and changes only the row the cursor stands on, the
  // former 1, so the count is 1.
  QclAnswer u = c.ExecDirect(2, "update p set a = 10 where current of c1");
  EXPECT_EQ(u.triple(), kClear);
  EXPECT_EQ(u.rowCounts, (std::vector<int>{1}));
  // Statement 1's cursor is freed and the work committed before the rows are read, so the query
  // sees 2 and 10.
  ASSERT_EQ(c.FreeStmt(1, 0).triple(), kClear);
  ASSERT_EQ(c.Transact(0).triple(), kClear);
  auto rows = Rows(c, 2, "select a from p order by a");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "2");
  EXPECT_EQ(rows[1][0], "10");
}

// One value of each converter's cases, bound into a column and read back
// ("*": not read back; "-": refused).
struct ConvertCase {
  const char *what;
  const char *column;
  QclParam param;
  QclTriple triple;
  std::string stored;
};

// Builds a value for the converter cases: wire type and target SQL type. Both the integer and the
// real field are filled, so a case sets one and leaves the other 0. The parameter number and set
// stay at their defaults for the loop to set.
QclParam Fixed(short wire, short sqlType, int64_t integer, double real = 0) {
  QclParam p;
  p.sqlType = sqlType;
  p.value.wireType = wire;
  p.value.integer = integer;
  p.value.real = real;
  return p;
}

// Builds a date, time or timestamp value from its fields. The unused ones default to 0, such as
// the date fields of a time.
QclParam DateParam(short wire, short sqlType, short y, short mo, short d, short h = 0, short mi = 0,
                   short s = 0, int fraction = 0) {
  QclParam p;
  p.sqlType = sqlType;
  p.value.wireType = wire;
  p.value.year = y, p.value.month = mo, p.value.day = d;
  p.value.hour = h, p.value.minute = mi, p.value.second = s, p.value.fraction = fraction;
  return p;
}

TEST_F(StatementRunTest, ConvertersByWireTypeAndTarget) {
  QelClient &c = Session();
  Run(c, "create table cv (i integer, s smallint, f float, d decimal(16,4), c char(12), "
         "v varchar(40), dt date, ts datetime year to fraction(5), tm datetime hour to second, "
         "x text, b byte)");
  // These five triples name the outcomes the cases below expect. The warning has component -3, and
  // the refusals share component 3 with different indexes.
  const QclTriple warn{-3, 3, 0}, range{3, 21, 0}, form{3, 22, 0}, day{3, 23, 0}, type{3, 11, 0};
  const ConvertCase cases[] = {
      // Character texts.
      {"plus sign", "i", QclText(1, "+12", 4), kClear, "12"},
      {"plus after a digit", "i", QclText(1, "1+2", 4), form, "-"},
      {"fraction to integer", "i", QclText(1, "12.5", 4), warn, "*"},
      {"exponent", "i", QclText(1, "1e5", 4), form, "-"},
      {"zero fraction to smallint", "s", QclText(1, "12.0", 5), kClear, "12"},
      {"40000 to smallint", "s", QclText(1, "40000", 5), range, "-"},
      {"currency prefix", "d", QclText(1, "$12.50", 3), kClear, "12.5000"},
      {"hexadecimal", "b", QclText(1, "0aFf", -2), kClear, "0AFF"},
      {"odd hexadecimal", "b", QclText(1, "0aF", -2), form, "-"},
      {"leap day", "dt", QclText(1, "1996-02-29", 9), kClear, "1996-02-29"},
      {"no leap day", "dt", QclText(1, "1995-02-29", 9), day, "-"},
      {"month 13", "dt", QclText(1, "1996-13-01", 9), day, "-"},
      {"six fraction digits", "ts", QclText(1, "1999-12-31 23:59:59.123456", 11), warn,
       "1999-12-31 23:59:59.123450"},
      {"timestamp text to date", "dt", QclText(1, "1999-12-31 23:59:59", 9), warn, "1999-12-31"},
      {"time text to date", "dt", QclText(1, "12:30:00", 9), day, "-"},
      {"time text to timestamp", "ts", QclText(1, "12:30:00", 11), warn, "*"},
      {"time text to time", "tm", QclText(1, "12:30:00", 10), kClear, "12:30:00"},
      {"date escape", "dt", QclText(1, " {d '2001-02-03'}", 9), kClear, "2001-02-03"},
      {"vendor escape", "dt",
       QclText(1, "--(* VENDOR ( Microsoft ) , Product(ODBC) d '2001-02-03' *)--", 9), kClear,
       "2001-02-03"},
      {"other vendor", "dt", QclText(1, "--(*vendor(other),product(odbc) d '2001-02-03' *)--", 9),
       day, "-"},
      {"text to long text", "x", QclText(1, "long text", -1), kClear, "long text"},
      {"text to varchar", "v", QclText(1, "plain", 12), kClear, "plain"},
      // Integers.
      {"signed byte", "i", Fixed(QEL_W_INT1, 4, -1), kClear, "-1"},
      {"unsigned byte to tinyint", "s", Fixed(QEL_W_UINT1, -6, 255), range, "-"},
      {"byte 2 to bit", "s", Fixed(QEL_W_INT1, -7, 2), range, "-"},
      {"bit value 2", "s", Fixed(QEL_W_BIT, 5, 2), day, "-"},
      {"unsigned 40000 to smallint", "s", Fixed(QEL_W_UINT4, 5, 40000), range, "-"},
      {"unsigned 32768 to smallint", "s", Fixed(QEL_W_UINT4, 5, 32768), range, "-"},
      {"unsigned int2 to integer", "i", Fixed(QEL_W_UINT2, 4, 40000), kClear, "40000"},
      {"unsigned int4 to decimal", "d", Fixed(QEL_W_UINT4, 3, 3000000000LL), kClear,
       "3000000000.0000"},
      {"integer to long text", "x", Fixed(QEL_W_INT4, -1, 42), kClear, "42"},
      {"integer to date", "dt", Fixed(QEL_W_INT4, 9, 42), type, "-"},
      {"null integer", "i", QclNull(1, QEL_W_INT4, 4), kClear, "NULL"},
      // Reals.
      {"double 0 to float", "f", Fixed(QEL_W_DOUBLE, 6, 0, 0.0), kClear, "0"},
      {"negative double to float", "f", Fixed(QEL_W_DOUBLE, 6, 0, -1.5), kClear, "-1.5"},
      {"double above float", "f", Fixed(QEL_W_DOUBLE, 6, 0, 1e39), range, "-"},
      {"double 3e9 to integer", "i", Fixed(QEL_W_DOUBLE, 4, 0, 3e9), range, "-"},
      {"float 3e9 to integer", "i", Fixed(QEL_W_FLOAT, 4, 0, 3e9), range, "-"},
      {"float fraction to integer", "i", Fixed(QEL_W_FLOAT, 4, 0, 2.5), warn, "*"},
      {"double to binary", "b", Fixed(QEL_W_DOUBLE, -2, 0, 1), type, "-"},
      // Dates, times, timestamps.
      {"date", "dt", DateParam(QEL_W_DATE, 9, 2000, 1, 1), kClear, "2000-01-01"},
      {"date to char", "c", DateParam(QEL_W_DATE, 1, 2000, 1, 2), kClear, "2000-01-02"},
      {"date to timestamp", "ts", DateParam(QEL_W_DATE, 11, 2000, 1, 3), kClear,
       "2000-01-03 00:00:00.0"},
      {"date day 30 of february", "dt", DateParam(QEL_W_DATE, 9, 2000, 2, 30), day, "-"},
      {"time", "tm", DateParam(QEL_W_TIME, 10, 0, 0, 0, 12, 34, 56), kClear, "12:34:56"},
      {"time to date", "dt", DateParam(QEL_W_TIME, 9, 0, 0, 0, 12, 34, 56), type, "-"},
      {"hour 24", "tm", DateParam(QEL_W_TIME, 10, 0, 0, 0, 24, 0, 0), day, "-"},
      {"timestamp", "ts", DateParam(QEL_W_TIMESTAMP, 11, 1999, 12, 31, 23, 59, 59, 123450), kClear,
       "1999-12-31 23:59:59.123450"},
      {"timestamp to date", "dt", DateParam(QEL_W_TIMESTAMP, 9, 1999, 12, 31, 23, 0, 0), warn,
       "1999-12-31"},
      {"timestamp to time", "tm", DateParam(QEL_W_TIMESTAMP, 10, 1999, 12, 31, 23, 1, 2), warn,
       "23:01:02"},
      {"timestamp to varchar", "v", DateParam(QEL_W_TIMESTAMP, 12, 1999, 12, 31, 23, 1, 2, 5),
       kClear, "1999-12-31 23:01:02.00000"},
  };
  // Each case prepares an insert into its one column and binds its value. A refused case ends
  // after the bind check, since nothing can be stored.
  for (const ConvertCase &k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(c.Prepare(1, std::string("insert into cv (") + k.column + ") values (?)").triple(),
              kClear);
    QclParam p = k.param;
    // Every case binds the only marker, so the parameter number is set here instead of in each
    // case.
    p.parameter = 1;
    QclAnswer b = c.BindParam(1, 1, {p});
    EXPECT_EQ(b.triple(), k.triple);
    if (k.stored == "-") continue;
    // The execution binds the values again: a warning comes again.
    ASSERT_EQ(c.Execute(1).triple(), k.triple);
    // The table is emptied after each stored case, so this query finds exactly that case's row.
    auto rows = Rows(c, 1, std::string("select ") + k.column + " from cv");
    ASSERT_EQ(rows.size(), 1u);
    if (k.stored != "*") {
      EXPECT_EQ(rows[0][0], k.stored);
    }
    Run(c, "delete from cv");
  }
  // A text sent in two pieces.
  ASSERT_EQ(c.Prepare(1, "insert into cv (v) values (?)").triple(), kClear);
  // A second value for parameter 1 with dataFlag 2 is expected to extend the first. "abc" then
  // "def" store "abcdef".
  QclParam piece = QclText(1, "def", 12);
  piece.dataFlag = 2;
  ASSERT_EQ(c.BindParam(1, 1, {QclText(1, "abc", 12), piece}).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  EXPECT_EQ(Rows(c, 1, "select v from cv")[0][0], "abcdef");
}

// The sets of one array bind, position by position, values of other sizes
// and wire types than the set before them (a text longer, then shorter,
// then empty; an integer of 4 bytes, then 2, then a double, then NULL): each
// row holds its own set's values, nothing of the one before.
TEST_F(StatementRunTest, EachSetOfAnArrayStoresItsOwnValues) {
  QelClient &c = Session();
  Run(c, "create table sets (k integer, n float, v varchar(20), t datetime year to second)");
  ASSERT_EQ(c.Prepare(1, "insert into sets (k, n, v, t) values (?, ?, ?, ?)").triple(), kClear);
  // Position by position, parameter 2 takes a 4-byte integer, a 2-byte integer, a double, a NULL
  // and a 1-byte integer across the five sets.
  const QclParam numbers[] = {Fixed(QEL_W_INT4, 8, 123456789), Fixed(QEL_W_INT2, 8, 7),
                              Fixed(QEL_W_DOUBLE, 8, 0, 2.5), QclNull(2, QEL_W_INT4, 8),
                              Fixed(QEL_W_INT1, 8, -3)};
  const char *const texts[] = {"a long text value", "ab", "", "mid", "z"};
  std::vector<QclParam> values;
  for (int set = 1; set <= 5; set++) {
    QclParam n = numbers[set - 1];
    n.parameter = 2, n.set = set;
    // Set n gets year 1999 + n and second n, so each row's timestamp tells which set stored it,
    // from 2000-12-31 23:59:01 to 2004-12-31 23:59:05.
    QclParam t = DateParam(QEL_W_TIMESTAMP, 11, static_cast<short>(1999 + set), 12, 31, 23, 59,
                           static_cast<short>(set));
    t.parameter = 4, t.set = set;
    values.insert(values.end(),
                  {QclInt(1, set, 4, set), n, QclText(3, texts[set - 1], 12, set), t});
  }
  ASSERT_EQ(c.BindParam(1, 5, values).triple(), kClear);
  EXPECT_EQ(c.Execute(1).rowCounts, (std::vector<int>{1, 1, 1, 1, 1}));
  // Bound again over the kept values: set 2's shorter, of another type, NULL.
  QclParam first = numbers[0], shorter = Fixed(QEL_W_INT2, 8, 9);
  first.parameter = 2, first.set = 1;
  shorter.parameter = 2, shorter.set = 2;
  ASSERT_EQ(
      c.BindParam(1, 2,
                  {QclInt(1, 6, 4, 1), first, QclText(3, "x", 12, 1), values[3], QclInt(1, 7, 4, 2),
                   shorter, QclNull(3, QEL_W_CHAR, 12, 2), QclNull(4, QEL_W_TIMESTAMP, 11, 2)})
          .triple(),
      kClear);
  EXPECT_EQ(c.Execute(1).rowCounts, (std::vector<int>{1, 1}));
  // Rows 6 and 7 show set 1 carrying the earlier timestamp again. Set 2 keeps nothing of it: its
  // text and timestamp read "NULL".
  EXPECT_EQ(Rows(c, 1, "select k, n, v, t from sets where k > 5 order by k"),
            (std::vector<std::vector<std::string>>{{"6", "123456789", "x", "2000-12-31 23:59:01.0"},
                                                   {"7", "9", "NULL", "NULL"}}));
  EXPECT_EQ(Rows(c, 1, "select k, n, v, t from sets where k <= 5 order by k"),
            (std::vector<std::vector<std::string>>{
                {"1", "123456789", "a long text value", "2000-12-31 23:59:01.0"},
                {"2", "7", "ab", "2001-12-31 23:59:02.0"},
                {"3", "2.5", "", "2002-12-31 23:59:03.0"},
                {"4", "NULL", "mid", "2003-12-31 23:59:04.0"},
                {"5", "-3", "z", "2004-12-31 23:59:05.0"}}));
}

TEST_F(StatementRunTest, ProceduresAnswerReturnColumns) {
  QelClient &c = Session();
  Run(c, "create table log (a integer)");
  Run(c, "create procedure twice(n integer) returning integer, integer; "
         "return n, n * 2; end procedure");
  Run(c, "create procedure note(n integer) insert into log values (n); end procedure");

  // The procedure returns two values, so prepare reports a result set and one marker, and
  // describes two columns with engine-made names.
  QclAnswer p = c.Prepare(1, "execute procedure twice(?)");
  ASSERT_EQ(p.triple(), kClear);
  EXPECT_EQ(p.resultSet, 1);
  EXPECT_EQ(p.markers, 1);
  QclAnswer d = c.DescribeCol(1);
  ASSERT_EQ(d.describe.size(), 2u);
  EXPECT_EQ(d.describe[0].name, "return_1");
  EXPECT_EQ(d.describe[1].name, "return_2");
  ASSERT_EQ(c.BindParam(1, 1, {QclInt(1, 21)}).triple(), kClear);
  ASSERT_EQ(c.Execute(1).triple(), kClear);
  QclAnswer f = c.FetchLine(1);
  ASSERT_EQ(f.rows.size(), 1u);
  // twice(21) returns 21 and 42. The second column of the single row holds 42.
  EXPECT_EQ(f.rows[0][1].integer, 42);

  // A procedure without return values ends with no result columns.
  QclAnswer q = c.Prepare(1, "execute procedure note(7)");
  ASSERT_EQ(q.triple(), kClear);
  EXPECT_EQ(q.resultSet, 0);
  EXPECT_EQ(q.columns.size(), 0u);
  EXPECT_EQ(c.Execute(1).triple(), kClear);
  EXPECT_EQ(Rows(c, 1, "select a from log"), (std::vector<std::vector<std::string>>{{"7"}}));
}

// A call with a result selects the procedure's value from the one-row
// catalog table, as the client's text says; a procedure of several values
// is refused there, and a call without a result runs any procedure.
TEST_F(StatementRunTest, CallsWithAResultSelectTheValue) {
  QelClient &c = Session();
  Run(c, "create procedure twice(n integer) returning integer, integer; "
         "return n, n * 2; end procedure");
  Run(c, "create procedure plus(n integer) returning integer; return n + 1; end procedure");
  Run(c, "create table t (x integer)");
  Run(c, "insert into t values (4)");
  const struct {
    std::string text;
    std::vector<QclParam> params;
    std::vector<std::string> row;
  } cases[] = {
      {"{?=call plus(41)}", {}, {"42"}},
      {"{?=call plus(?)}", {QclInt(1, 41)}, {"42"}},
      {"SELECT plus(?) FROM INFORMIX.SYSTABLES WHERE TABID = 1", {QclInt(1, 41)}, {"42"}},
      {"select plus(x), plus(plus(x)) from t", {}, {"5", "6"}},
      {"{call twice(21)}", {}, {"21", "42"}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    // The set count passed is 1 only when the case has values, and 0 for the texts that carry
    // their arguments inline.
    QclAnswer a = c.ExecDirect(1, k.text, k.params.empty() ? 0 : 1, k.params);
    ASSERT_EQ(a.triple(), kClear);
    QclAnswer f = c.FetchLine(1);
    ASSERT_EQ(f.rows.size(), 1u);
    std::vector<std::string> row;
    for (const QclValue &v : f.rows[0]) row.push_back(v.Text());
    EXPECT_EQ(row, k.row);
  }
  // NativeSql shows the text a call with a result becomes. It is the same select the third case
  // sends directly, which gives the same 42.
  EXPECT_EQ(c.NativeSql("{?=call plus(?)}").text,
            "SELECT plus(?) FROM INFORMIX.SYSTABLES WHERE TABID = 1");
  QclAnswer d = c.Prepare(1, "{?=call plus(1)}");
  ASSERT_EQ(d.triple(), kClear);
  QclAnswer col = c.DescribeCol(1);
  ASSERT_EQ(col.describe.size(), 1u);
  // The call's value is described as an expression column, as the select it turns into would be.
  EXPECT_EQ(col.describe[0].name, "(expression)");
  // twice returns two values, so putting it in the one-value select form is refused by the engine
  // with native -684.
  EXPECT_EQ(c.ExecDirect(1, "{?=call twice(21)}").triple(), (QclTriple{4, 56, -684}));
}

// Character values compare blank-padded, VARCHAR as CHAR, and intervals
// of other qualifiers by their values.
TEST_F(StatementRunTest, ComparisonsAreTheEngines) {
  QelClient &c = Session();
  Run(c, "create table vt (v varchar(10), c char(4), iv interval hour to minute)");
  Run(c, "insert into vt values ('ab', 'ab', '1:30')");
  using Table = std::vector<std::vector<std::string>>;
  // v holds 'ab' and c holds 'ab' padded to 4. Both compare equal to 'ab   ' and to each other, so
  // the count is 1.
  EXPECT_EQ(Rows(c, 1, "select count(*) from vt where v = 'ab   ' and c = v"), (Table{{"1"}}));
  // 1:30 hour to minute equals 90 minutes, and 2 days is greater than 47 hours. Each count of 1
  // shows intervals compared by value across qualifiers.
  EXPECT_EQ(Rows(c, 1, "select count(*) from vt where iv = interval(90) minute(3) to minute"),
            (Table{{"1"}}));
  EXPECT_EQ(Rows(c, 1,
                 "select count(*) from vt where interval(2) day to day > interval(47) hour(2) "
                 "to hour"),
            (Table{{"1"}}));
}

// What the engine gives, through the agent: a column holds values of its
// type, dates and intervals format and compute as the engine's, what it
// refuses is refused.
TEST_F(StatementRunTest, EngineRulesHoldThroughTheAgent) {
  QelClient &c = Session();
  Run(c, "create table ti (k integer, i integer)");
  // '1.5' bound as INTEGER: the fraction goes, as the engine converts.
  ASSERT_EQ(c.Prepare(1, "insert into ti values (1, ?)").triple(), kClear);
  // The bind must not be refused with component 3, unlike the agent's own conversion in the
  // converter test. The engine then stores 1.
  ASSERT_NE(c.BindParam(1, 1, {QclText(1, "1.5", 4)}).triple().component, 3);
  EXPECT_EQ(c.Execute(1).rowCounts, (std::vector<int>{1}));
  EXPECT_EQ(Rows(c, 1, "select k from ti where i = 1"),
            (std::vector<std::vector<std::string>>{{"1"}}));
  // A non-numeric literal into an integer column is refused by the engine with native -1213,
  // passed through to the client.
  QclAnswer bad = c.ExecDirect(1, "insert into ti values (2, 'zz')");
  EXPECT_EQ(bad.triple().native, -1213);
  // Dates formatted by the engine's directives; an interval scaled.
  EXPECT_EQ(Rows(c, 1,
                 "select to_char(mdy(2, 20, 1981), '%A %d %B %Y'), "
                 "to_char(interval(1-6) year to month * 2) from ti"),
            (std::vector<std::vector<std::string>>{{"Friday 20 February 1981", "3-00"}}));
  // A sub-query of the table a DELETE changes.
  EXPECT_EQ(c.ExecDirect(1, "delete from ti where i < (select max(i) from ti)").triple().native,
            -360);
}

// A DATETIME column takes a text only as a literal of its fields, and no
// number: the engine's codes reach the client and nothing is stored.
TEST_F(StatementRunTest, ADatetimeTakesOnlyItsLiterals) {
  QelClient &c = Session();
  Run(c, "create table td (k integer, d datetime year to day)");
  // '2024' is a literal of the year field alone, which the column takes and stores as 2024-01-01.
  // The two inserts that follow are refused.
  Run(c, "insert into td (k, d) values (1, '2024')");
  EXPECT_EQ(c.ExecDirect(1, "insert into td (k, d) values (2, 45000)").triple().native, -1260);
  EXPECT_EQ(c.ExecDirect(1, "insert into td (k, d) values (3, '2024-01-02 10')").triple().native,
            -1264);
  // A character parameter is read the same way.
  ASSERT_EQ(c.Prepare(1, "insert into td values (4, ?)").triple(), kClear);
  // Bound as character data, "2024-13" passes the bind and is refused by the engine at execution
  // with -1263.
  ASSERT_NE(c.BindParam(1, 1, {QclText(1, "2024-13", 1)}).triple().component, 3);
  EXPECT_EQ(c.Execute(1).triple().native, -1263);
  // Only row 1 remains, so the refused inserts of rows 2 to 4 left nothing behind.
  EXPECT_EQ(Rows(c, 1, "select k, d from td"),
            (std::vector<std::vector<std::string>>{{"1", "2024-01-01 00:00:00.0"}}));
}

// A database of a group: another member of the group holds it open (its
// journals made) while the fixture's user, a member too, connects to it
// through the agent and uses it.
TEST_F(StatementRunTest, MembersOfAGroupShareItsDatabase) {
  StartAgent();
  // INFORMIXDIR points the in-process esql calls at the fixture's data directory. It is removed at
  // the end of the test.
  setenv("INFORMIXDIR", dataDir_.c_str(), 1);
  // An empty string from createDatabase means success. The database is made with its journals,
  // then closed so the other user can open it.
  ASSERT_EQ(esql::createDatabase("team", true, false), "");
  esql::database("team");
  esql::execute_immediate("create table t (k integer)");
  ASSERT_EQ(sqlca.sqlcode, 0);
  esql::close_database();
  const std::string dir = dataDir_ + "/dbs/team";
  const gid_t group = Users().extraGroup;
  // The database directory and its two files pass to root and the extra group. Access now depends
  // on group membership, held by both the other user and the fixture's user.
  for (const std::string &f : {dir, dir + "/data.db", dir + "/flags"})
    ASSERT_EQ(chown(f.c_str(), 0, group), 0) << f;
  const ifxtest::RootAccount &member = Users().mixed;
  // The child runs with the member's uid and groups, inserts row 1 and keeps the database open
  // until Resume. It returns 1 if the insert fails or the wait ends otherwise.
  OtherUser other(member.uid, member.gid, {member.gid, group}, [](int *sqlcode) {
    esql::database("team");
    esql::execute_immediate("insert into t values (1)");
    *sqlcode = sqlca.sqlcode;
    if (*sqlcode != 0 || !OtherUser::Wait()) return 1;
    esql::close_database();
    return 0;
  });
  // The client connects only once the other user holds the database open, so the two sessions
  // overlap.
  ASSERT_TRUE(other.Ready());
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "team", Users().user.name, Users().user.password).triple(), kClear);
  ASSERT_EQ(c.AllocStmt(7).statement, 1);
  Run(c, "insert into t values (2)");
  // The count of 2 holds the other member's row 1 and the client's row 2, both in the shared
  // database.
  EXPECT_EQ(Rows(c, 1, "select count(*) from t"), (std::vector<std::vector<std::string>>{{"2"}}));
  other.Resume();
  int code = 0;
  // The child's result is 0 when its insert and close both ran. Its sqlcode is printed on failure.
  EXPECT_EQ(other.Result(&code), 0) << code;
  unsetenv("INFORMIXDIR");
}

// A sub-query where one value stands, with more than one row: -284 and
// no row, as the engine refuses it.
TEST_F(StatementRunTest, ASingleRowSubqueryWithSeveralRowsFails) {
  QelClient &c = Session();
  Run(c, "create table sub1 (k integer)");
  Run(c, "insert into sub1 values (1)");
  Run(c, "insert into sub1 values (2)");
  QclAnswer a = c.ExecDirect(1, "select (select k from sub1) from sub1");
  QclTriple failed = a.triple();
  // The error may come at execution or only at the first fetch, so the fetch's triple is taken
  // when the execution succeeded.
  if (failed == kClear) failed = c.FetchLine(1).triple();
  ASSERT_EQ(failed.native, -284);
  // The error is read back by its component, index and native code to check the message text the
  // client is given.
  EXPECT_EQ(c.Error(1, failed.component, failed.odbcIndex, failed.native).text,
            "A subquery has returned not exactly one row.");
  // Statement 1 is freed before Rows reuses it for the next query.
  c.FreeStmt(1, 0);
  // Here the sub-query yields only k = 2, and the outer query only the row k = 1, so a single
  // value 2 comes back.
  EXPECT_EQ(Rows(c, 1, "select (select k from sub1 where k = 2) from sub1 where k = 1"),
            (std::vector<std::vector<std::string>>{{"2"}}));
}

} // namespace
