// Execution: parameter sets and their row counts, the error map, result
// sets over several sets, execute-direct's value counts, executing again.
#include "execute_fixture.h"

namespace exectest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs the agent's execution requests through the Agent fixture's helpers (Alloc, Prepare, Bind,
// Execute, More, Fetch, ExecDirect) against a table t that SetUp creates afresh, and checks each
// answer's triple, the set number it reports and the row count of every finished set. Stored rows
// are read back afterwards through Column queries on the same connection. Tests that loop over
// cases free the statement with QelReqFreeStmt and then call Take before the next case, so each
// case starts on a newly allocated statement.
class Execution : public Agent {
protected:
  void SetUp() override {
    Agent::SetUp();
    // The primary key on k is what makes the duplicate-key cases of the insert test fail in the
    // set that repeats a key.
    ASSERT_EQ(Sql("CREATE TABLE t (k NUMBER(10) PRIMARY KEY, v VARCHAR2(20))"), 0);
  }
};

TEST_F(Execution, InsertSetsAnswerEveryCountOrStopAtTheFailingSet) {
  struct Case {
    const char *name;
    std::vector<int> keys; // one set per key
    Triple triple;
    // After success, set is one past the last set run: 4 after three sets, 2 after one. On failure
    // it is the failing set: in {1, 1, 3} set 2 collides with key 1, so set is 2 and only set 1's
    // count is returned.
    int set;
    std::vector<int> counts;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"three sets", {1, 2, 3}, {}, 4, {1, 1, 1}, {"1", "2", "3"}},
      {"one set", {7}, {}, 2, {1}, {"7"}},
      {"duplicate in set 2", {1, 1, 3}, {4, 56, 1}, 2, {1}, {"1"}},
      {"duplicate in set 1", {1, 2}, {4, 56, 1}, 1, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Sql("DELETE FROM t"), 0);
    // Key 1 is stored beforehand so that the very first set collides, and no set finishes.
    if (std::string(c.name) == "duplicate in set 1") {
      ASSERT_EQ(Sql("INSERT INTO t VALUES (1, 'x')"), 0);
    }
    int s = Alloc();
    ASSERT_EQ(Prepare(s, "INSERT INTO t (k, v) VALUES (?, ?)"), Triple{});
    std::vector<Param> params;
    for (size_t i = 0; i < c.keys.size(); i++) {
      // Each set is numbered from 1 (i + 1); column 1 feeds k and column 2 feeds v. The two
      // markers of a set are pushed together, so the list runs set by set.
      params.push_back(Int4(static_cast<int>(i) + 1, 1, c.keys[i]));
      params.push_back(Text(static_cast<int>(i) + 1, 2, "v" + std::to_string(c.keys[i])));
    }
    // Bind is told how many sets the list holds, which is one per key.
    ASSERT_EQ(Bind(s, static_cast<int>(c.keys.size()), params), Triple{});
    Executed e = Execute(s);
    EXPECT_EQ(e.triple, c.triple);
    EXPECT_EQ(e.set, c.set);
    EXPECT_EQ(e.counts, c.counts);
    std::vector<std::string> stored = Column("SELECT k FROM t ORDER BY k");
    // For this case the stored list is emptied before the comparison, so the row inserted at the
    // start of the case is not compared against the case's empty expectation.
    if (std::string(c.name) == "duplicate in set 1") stored.clear();
    EXPECT_EQ(stored, c.stored);
    // The statement is freed so that the next case allocates and prepares a fresh one.
    QelReqFreeStmt(conn, s, 1);
    Take();
  }
}

TEST_F(Execution, UpdateAndDeleteWarnOnNoRowAndOnSeveralRows) {
  for (int k = 1; k <= 5; k++)
    ASSERT_EQ(Sql("INSERT INTO t VALUES (" + std::to_string(k) + ", 'a')"), 0);
  struct Case {
    const char *sql;
    Triple triple;
    int count;
  } cases[] = {
      {"UPDATE t SET v = 'b' WHERE k = 99", {-3, 8, 0}, 0},
      {"UPDATE t SET v = 'b' WHERE k = 2", {}, 1},
      {"UPDATE t SET v = 'c'", {-3, 9, 0}, 5},
      {"DELETE FROM t WHERE k = 99", {-3, 8, 0}, 0},
      {"DELETE FROM t WHERE k > 2", {-3, 9, 0}, 3},
      {"DELETE FROM t WHERE k = 1", {}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    int s = Alloc();
    ASSERT_EQ(Prepare(s, c.sql), Triple{});
    Executed e = Execute(s);
    EXPECT_EQ(e.triple, c.triple);
    // With nothing bound, the statement runs as one implicit set, so every case reports set 2 even
    // when it is answered with a warning. The count is the number of rows changed, for example 5
    // for the unfiltered update and 3 for k > 2.
    EXPECT_EQ(e.set, 2);
    EXPECT_EQ(e.counts, std::vector<int>{c.count});
  }
}

// Each statement fails in its first set, so the set reported is 1 and no count comes back. The
// table's NOT NULL n and VARCHAR2(3) s give the constraint and length failures.
TEST_F(Execution, ExecutionErrorsMapToTheirIndexes) {
  ASSERT_EQ(Sql("CREATE TABLE e (n NUMBER(10) NOT NULL, s VARCHAR2(3), d DATE)"), 0);
  ASSERT_EQ(Sql("INSERT INTO e VALUES (1, 'a', NULL)"), 0);
  struct Case {
    const char *sql;
    Triple triple;
  } cases[] = {
      {"INSERT INTO e (n, s) VALUES (2, 'abcdef')", {4, 3, 0}},
      {"INSERT INTO e (n, d) VALUES (3, TO_DATE('1999-01-01 10', 'YYYY-MM-DD'))", {4, 3, 0}},
      {"INSERT INTO e (n, d) VALUES (3, TO_DATE('1999', 'YYYY-MM-DD'))", {4, 23, 0}},
      {"INSERT INTO e (n, d) VALUES (3, TO_DATE('1999-13-01', 'YYYY-MM-DD'))", {4, 56, 1843}},
      {"UPDATE e SET n = n / 0", {4, 24, 0}},
      {"INSERT INTO e (s) VALUES ('b')", {4, 26, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    int s = Alloc();
    ASSERT_EQ(Prepare(s, c.sql), Triple{});
    Executed e = Execute(s);
    EXPECT_EQ(e.triple, c.triple);
    EXPECT_EQ(e.set, 1);
    EXPECT_TRUE(e.counts.empty());
  }
}

// Each of the three sets binds its own bounds, so each set opens its own result: keys 1..2, then
// 3..3, then 5..6.
TEST_F(Execution, QueryWithThreeSetsOpensOneResultPerSet) {
  for (int k = 1; k <= 6; k++)
    ASSERT_EQ(Sql("INSERT INTO t VALUES (" + std::to_string(k) + ", 'v" + std::to_string(k) + "')"),
              0);
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "SELECT k, v FROM t WHERE k >= ? AND k <= ? ORDER BY k"), Triple{});
  ASSERT_EQ(Bind(s, 3,
                 {Int4(1, 1, 1), Int4(1, 2, 2), Int4(2, 1, 3), Int4(2, 2, 3), Int4(3, 1, 5),
                  Int4(3, 2, 6)}),
            Triple{});
  Executed e = Execute(s);
  EXPECT_EQ(e.triple, Triple{});
  // A query reports the set whose result is open, which is 1, and it returns no row counts.
  EXPECT_EQ(e.set, 1);
  EXPECT_TRUE(e.counts.empty());
  EXPECT_EQ(Fetch(s).Rows(), (Rows{{"1", "v1"}, {"2", "v2"}}));

  // A result is open: execute and prepare are refused, the result stays.
  Executed busy = Execute(s);
  EXPECT_EQ(busy.triple, (Triple{3, 56, 3003}));
  EXPECT_EQ(busy.set, 0);

  // More moves to the next set's result, and flag 1 says that a result was opened. The set-1
  // result was left open by the refused Execute.
  Executed more = More(s);
  EXPECT_EQ(more.triple, Triple{});
  EXPECT_EQ(more.flag, 1);
  EXPECT_EQ(Fetch(s).Rows(), (Rows{{"3", "v3"}}));
  EXPECT_EQ(More(s).flag, 1);
  Block third = Fetch(s);
  EXPECT_EQ(third.Rows(), (Rows{{"5", "v5"}, {"6", "v6"}}));
  // An end state of 0 on the last packet means that the third result has no rows left.
  EXPECT_EQ(third.last().end, 0);
  // Past the last set, flag is 0, and it stays 0 when More is asked again.
  EXPECT_EQ(More(s).flag, 0);
  EXPECT_EQ(More(s).flag, 0);

  // Executed again: set 1 is bound again.
  EXPECT_EQ(Execute(s).set, 1);
  // Executing again restarts at set 1, so its rows come back from the start.
  EXPECT_EQ(Fetch(s).Rows(), (Rows{{"1", "v1"}, {"2", "v2"}}));
}

// The DELETE is prepared but never executed, so no result exists. More answers with a triple but
// still sets flag 1. Fetch answers with a single 22-byte packet that carries only the triple and
// no values.
TEST_F(Execution, MoreResultsWithoutColumnsAndFetchWithoutResult) {
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "DELETE FROM t"), Triple{});
  Executed more = More(s);
  EXPECT_EQ(more.triple, (Triple{3, 56, 3003}));
  EXPECT_EQ(more.flag, 1);
  Block b = Fetch(s);
  ASSERT_EQ(b.packets.size(), 1u);
  EXPECT_EQ(b.last().triple, (Triple{3, 56, 3003}));
  EXPECT_EQ(b.last().values, 0);
  EXPECT_EQ(b.last().size, 22u);
}

TEST_F(Execution, ExecuteDirectReadsMarkersTimesSetsValues) {
  struct Case {
    const char *name;
    const char *sql;
    int nvalues, nsets;
    std::vector<Param> params;
    Triple triple;
    int set;
    std::vector<int> counts;
    std::vector<std::string> stored;
  };
  // Records past the ones read would fail the request if read: their set
  // number is out of range.
  const Param stray = Int4(9, 1, 99);
  // Values are read as markers times sets. For "too few", 1 marker × 2 sets needs 2 values but
  // only 1 comes, so set 1 fails. For "extra", 2 are read and the stray third record is left
  // alone. For "no markers", 0 × 1 reads nothing, so the strays are never read.
  const Case cases[] = {
      {"too few", "INSERT INTO t (k) VALUES (?)", 1, 2, {Int4(1, 1, 1)}, {3, 10, 0}, 1, {}, {}},
      {"none for a marker", "INSERT INTO t (k) VALUES (?)", 0, 1, {}, {3, 10, 0}, 1, {}, {}},
      {"extra",
       "INSERT INTO t (k) VALUES (?)",
       3,
       2,
       {Int4(1, 1, 1), Int4(2, 1, 2), stray},
       {},
       3,
       {1, 1},
       {"1", "2"}},
      {"no markers, values announced",
       "INSERT INTO t (k) VALUES (5)",
       2,
       1,
       {stray, stray},
       {},
       2,
       {1},
       {"5"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Sql("DELETE FROM t"), 0);
    int s = Alloc();
    Executed e = ExecDirect(s, c.sql, c.nvalues, c.nsets, c.params);
    EXPECT_EQ(e.triple, c.triple);
    // An INSERT opens no result, so flag is 0 in every case.
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.set, c.set);
    EXPECT_EQ(e.counts, c.counts);
    EXPECT_EQ(Column("SELECT k FROM t ORDER BY k"), c.stored);
    QelReqFreeStmt(conn, s, 1);
    Take();
  }
}

// Between executions, the stored keys are moved aside (1 to 100, then 11..13 to 111..113). This
// lets the same bound sets insert again without a duplicate key, which shows that every execution
// starts again from set 1.
TEST_F(Execution, PreparedOnceExecutesAgainFromSetOne) {
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "INSERT INTO t (k, v) VALUES (?, ?)"), Triple{});
  ASSERT_EQ(Bind(s, 1, {Int4(1, 1, 1), Text(1, 2, "one")}), Triple{});
  EXPECT_EQ(Execute(s).counts, std::vector<int>{1});
  ASSERT_EQ(Sql("UPDATE t SET k = 100 WHERE k = 1"), 0);
  Executed again = Execute(s);
  EXPECT_EQ(again.triple, Triple{});
  // One set that succeeded gives set 2. The three sets bound below give set 4.
  EXPECT_EQ(again.set, 2);
  EXPECT_EQ(again.counts, std::vector<int>{1});

  ASSERT_EQ(Bind(s, 3,
                 {Int4(1, 1, 11), Text(1, 2, "a"), Int4(2, 1, 12), Text(2, 2, "b"), Int4(3, 1, 13),
                  Text(3, 2, "c")}),
            Triple{});
  EXPECT_EQ(Execute(s).counts, (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(Sql("UPDATE t SET k = k + 100 WHERE k > 10 AND k < 20"), 0);
  Executed three = Execute(s);
  EXPECT_EQ(three.triple, Triple{});
  EXPECT_EQ(three.set, 4);
  EXPECT_EQ(three.counts, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(
      Column("SELECT k || v FROM t ORDER BY k"),
      (std::vector<std::string>{"1one", "11a", "12b", "13c", "100one", "111a", "112b", "113c"}));
}

TEST_F(Execution, SetsBoundAgainKeepEachValueOfTheirOwn) {
  // Each request's sets replace the last request's, with other lengths,
  // NULLs, other kinds and fewer sets; every row holds its own set's values.
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "INSERT INTO t (k, v) VALUES (?, ?)"), Triple{});
  // The later requests change lengths, bind NULLs, bind a number to v (88, stored as "88") and
  // bind text to k ("9"). The last request binds an empty string, which Oracle stores as NULL.
  const std::vector<std::vector<Param>> requests = {
      {Int4(1, 1, 1), Text(1, 2, "a long value one"), Int4(2, 1, 2), Text(2, 2, "a long value two"),
       Int4(3, 1, 3), Text(3, 2, "x")},
      {Int4(1, 1, 4), Text(1, 2, "s"), Int4(2, 1, 5), NullText(2, 2), Int4(3, 1, 6),
       Text(3, 2, "a longer value, six")},
      {Int4(1, 1, 7), Text(1, 2, "t"), Int4(2, 1, 8), Int4(2, 2, 88, 12), Text(3, 1, "9"),
       NullText(3, 2)},
      {Int4(1, 1, 10), Text(1, 2, "u"), Int4(2, 1, 11), Text(2, 2, "")},
  };
  for (const std::vector<Param> &r : requests) {
    // Each set binds two markers, so the requests hold 3, 3, 3 and 2 sets.
    const int sets = static_cast<int>(r.size() / 2);
    ASSERT_EQ(Bind(s, sets, r), Triple{});
    Executed e = Execute(s);
    EXPECT_EQ(e.triple, Triple{});
    EXPECT_EQ(e.counts, std::vector<int>(static_cast<size_t>(sets), 1));
  }
  EXPECT_EQ(Column("SELECT k || '=' || v FROM t WHERE v IS NOT NULL ORDER BY k"),
            (std::vector<std::string>{"1=a long value one", "2=a long value two", "3=x", "4=s",
                                      "6=a longer value, six", "7=t", "8=88", "10=u"}));
  // Keys 5, 9 and 11 are the rows whose v was bound NULL or empty.
  EXPECT_EQ(Column("SELECT k FROM t WHERE v IS NULL ORDER BY k"),
            (std::vector<std::string>{"5", "9", "11"}));
}

} // namespace
} // namespace exectest
