// Reading ahead: after an answer that leaves more rows, the agent fetches
// the next answer's rows while the client is busy.  Every request sequence
// must put the same bytes on the wire with reading ahead on and off; the
// rows held must be dropped by whatever ends the result, the cursor must
// stay open until the answer that meets its end, and data from the client
// must stop the reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../common/past_layer.h"
#include "../common/reading_ahead.h"
#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

const QclTriple kClear{0, 0, 0};

using zortest::AheadScript;
using zortest::Answers;
using S = zortest::AheadStep;

// The statement of the scripts' writes: an INSERT of its own on another
// slot, run and dropped.
const char kInsert[] = "insert into o values (1)";

class ReadAheadTest : public ifxtest::IfxBackendTest {
public:
  // The runner's calls (reading_ahead.h).
  static constexpr int kPieceBytes = 1000;
  CSHandle AheadConnection() const { return c_; }
  template <class Call> std::string Answer(Call call) {
    call();
    return Next().body.bytes;
  }
  // Autocommit off when the script asks, then its statement.
  int AheadOpen(const AheadScript &script, Answers &) {
    MaxRowBlock = script.rowBlock;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    if (script.manual) {
      QelSetAutocommit(c_, 0);
      EXPECT_EQ(Next().triple, kClear);
    }
    const int s = Open(script.sql);
    MaxRowBlock = 0;
    return s;
  }
  bool AheadFetch(int s, Answers &out) {
    bool ended = false;
    for (std::string &p : FetchRaw(s, &ended, &last_)) out.push_back(std::move(p));
    return ended;
  }
  // kWrite: the script's write on a statement of its own; kError: request
  // 1007 of the last answer's triple.
  void AheadRequest(int s, const AheadScript &script, const S &step, Answers &out) {
    if (step.kind == S::kError) {
      QelReqError(c_, s, last_.component, last_.odbcIndex, last_.native);
      out.push_back(Next().body.bytes);
      return;
    }
    ASSERT_EQ(step.kind, S::kWrite);
    QelReqAllocStmt(c_, 10);
    const int other = Next().body.Int4();
    std::string sql = script.write;
    QelReqExecDirect(c_, other, sql.data(), 0, 0, nullptr, 0, QEL_REQ_EXECDIRECT);
    out.push_back(Next().body.bytes);
    QelReqFreeStmt(c_, other, QEL_DROP);
    out.push_back(Next().body.bytes);
  }
  static int64_t AheadHeld(int s) { return static_cast<int64_t>(QelSlot(s)->Ahead.Count); }
  // The cursor is open exactly while the client may fetch from it.
  static void AheadCheck(int s) {
    EXPECT_EQ(IfxSlotState(s - 1) == 3, QelSlot(s)->ResultsPending != 0);
  }
  void AheadFinish(int s, const AheadScript &script, Answers &out) {
    QelReqFreeStmt(c_, s, QEL_DROP);
    out.push_back(Next().body.bytes);
    if (script.manual) {
      QelRollback(c_);
      out.push_back(Next().body.bytes);
      QelSetAutocommit(c_, 1);
      out.push_back(Next().body.bytes);
    }
    EXPECT_TRUE(NothingMore());
  }

protected:
  void SetUp() override {
    IfxBackendTest::SetUp();
    QelReadAheadOn = true;
    MakeDatabase("stores");
    // Rows 1..3000 of most types; row 17's i is NULL, every c of a row
    // divisible by 500 as long as its column (CHAR(3000): beyond the
    // buffer of 2000 bytes), x is k.
    std::vector<std::string> statements = {
        "create table n (k integer, v smallint, f float, m decimal(12,2), c char(3000),"
        " s varchar(20), d date, t datetime year to second, i interval day to second,"
        " x integer)",
        "create table o (x integer)", "begin work"};
    for (int k = 1; k <= 3000; k++) {
      const std::string c = k % 500 == 0 ? std::string(2990, 'x') + std::to_string(k) : "c";
      statements.push_back(
          "insert into n values (" + std::to_string(k) + ", " + std::to_string(k * 7 % 1000) +
          ", " + std::to_string(k) + ".25, " + std::to_string(k * 3) + ".5, '" + c + "', 's" +
          std::to_string(k) + "', '0" + std::to_string(k % 9 + 1) + "/1" + std::to_string(k % 10) +
          "/2001', '2001-02-03 04:05:" + std::to_string(10 + k % 50) + "', " +
          (k == 17 ? std::string("null") : "'" + std::to_string(k % 30) + " 01:02:03'") + ", " +
          std::to_string(k) + ")");
    }
    RunIn("stores", statements);
    // Row 2000's x becomes a text, past the layer, which refuses it: its
    // fetch fails with an engine error that names the column.
    EXPECT_EQ(zortest::ChangePastTheLayer(dataDir_ + "/dbs/stores/data.db", "n",
                                          "UPDATE n SET x = 'abc' WHERE k = 2000"),
              1);
    ASSERT_EQ(Connect("stores").triple, kClear);
  }
  void TearDown() override {
    QelReadAheadOn = true;
    IfxBackendTest::TearDown();
  }

  // A new statement (handle 9) with text prepared and executed: its number.
  int Open(const std::string &sql) {
    QelReqAllocStmt(c_, 9);
    const int s = Next().body.Int4();
    std::string text = sql;
    QelReqPrepare(c_, s, text.data(), QEL_REQ_PREPARE);
    EXPECT_EQ(Next().triple, kClear);
    QelReqExecute(c_, s, QEL_REQ_EXECUTE);
    EXPECT_EQ(Next().triple, kClear);
    return s;
  }

  // The packets of one answer to request 1010, whole; whether it said no
  // more rows, and its triple.
  std::vector<std::string> FetchRaw(int s, bool *ended, QclTriple *triple) {
    QelReqFetchLine(c_, s);
    std::vector<std::string> packets;
    for (;;) {
      ifxtest::IfxAnswer a = Next();
      packets.push_back(a.body.bytes);
      *triple = a.triple;
      const int more = a.body.Byte();
      const int end = a.body.Byte();
      if (!a.ok || more != 1) {
        *ended = !a.ok || end == 0;
        return packets;
      }
    }
  }

  Answers Compare(const AheadScript &script, bool holds) {
    return zortest::CompareReadingAhead(*this, script, holds, &mostHeld_);
  }

  int64_t mostHeld_ = 0; // of the last Compare, reading ahead on
  QclTriple last_;       // of the last answer to request 1010
};

const char kAll[] = "select k, v, f, m, s, d, t, i from n order by k";

TEST_F(ReadAheadTest, EveryRequestSequenceAnswersTheSameBytes) {
  const AheadScript scripts[] = {
      {"row mode, 7 rows", kAll, 7, {{S::kRowBlock, 7}, {S::kFetch}, {S::kFetch}}},
      {"block sizes changed between fetches",
       kAll,
       0,
       {{S::kFetch},
        {S::kFetch},
        {S::kRowBlock, 1},
        {S::kFetch},
        {S::kFetch},
        {S::kRowBlock, -64},
        {S::kFetch},
        {S::kRowBlock, -8},
        {S::kFetchAll}}},
      {"close mid-way, fetch, execute again",
       kAll,
       0,
       {{S::kFetch}, {S::kFetch}, {S::kClose}, {S::kFetch}, {S::kExecute}, {S::kFetchAll}}},
      {"a transaction end closes the cursor",
       kAll,
       0,
       {{S::kFetch}, {S::kWrite}, {S::kCommit}, {S::kFetch}},
       kInsert,
       true},
      {"another statement between answers",
       kAll,
       0,
       {{S::kFetch}, {S::kWrite}, {S::kFetch}, {S::kWrite}, {S::kFetchAll}},
       kInsert},
      {"error at row 2000 and its text",
       "select k, s, x from n order by k",
       0,
       {{S::kRowBlock, -8}, {S::kFetchAll}, {S::kError}, {S::kFetch}}},
      // (Without ORDER BY: a sort would meet the error at the first row.)
      {"division by zero at row 2000", "select k, s, 10 / (k - 2000) from n", 0, {{S::kFetchAll}}},
      {"error in the first row after an answer",
       "select k, 10 / (k - 601) from n",
       300,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kError}}},
      {"end exactly at an answer's end",
       "select k from n where k <= 600 order by k",
       300,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
  };
  for (const AheadScript &script : zortest::EveryAgentsScripts(kAll)) Compare(script, true);
  for (const AheadScript &script : scripts) Compare(script, true);
}

TEST_F(ReadAheadTest, StatementsThatAreNotReadAhead) {
  const AheadScript scripts[] = {
      {"FOR UPDATE", "select k, s from n where k < 50 for update", 0, {{S::kFetch}, {S::kFetch}}},
      {"one answer", "select k from n where k < 50", 0, {{S::kFetchAll}}},
      // Every CHAR(3000) value is beyond its buffer: each answer ends on its
      // first row, which leaves the value to pieces.
      {"CHAR values beyond the buffer, read in pieces",
       "select k, c, s from n where k >= 499 order by k",
       0,
       {{S::kFetch},
        {S::kFetchCol, 2},
        {S::kFetchCol, 2},
        {S::kFetchCol, 2},
        {S::kFetch},
        {S::kFetchCol, 2},
        {S::kFetch}}},
  };
  for (const AheadScript &script : scripts) Compare(script, false);
}

TEST_F(ReadAheadTest, TheCursorStaysOpenUntilItsEndIsAnswered) {
  // 600 rows in answers of 300: the second answer reads the end ahead.
  MaxRowBlock = 300;
  ASSERT_EQ(Open("select k from n where k <= 600"), 1);
  int answers = 0;
  for (bool ended = false; !ended; answers++) {
    QclTriple triple;
    FetchRaw(1, &ended, &triple);
    EXPECT_EQ(triple, kClear);
    if (answers == 1) {
      EXPECT_TRUE(QelSlot(1)->Ahead.Ended);
      EXPECT_EQ(QelSlot(1)->Ahead.Code, 100);
    }
    EXPECT_EQ(IfxSlotState(0), ended ? 2 : 3);
  }
  EXPECT_EQ(answers, 3);
  EXPECT_FALSE(QelSlot(1)->Ahead.Ended);
}

TEST_F(ReadAheadTest, DataFromTheClientStopsTheReading) {
  ASSERT_EQ(Open(kAll), 1);
  QelSetMaxRowBlock(c_, -8);
  Next();
  // The client's next request is already waiting: nothing is read ahead.
  ASSERT_EQ(write(pair_.client(), "x", 1), 1);
  bool ended = false;
  QclTriple triple;
  const size_t first = FetchRaw(1, &ended, &triple).size();
  EXPECT_EQ(first, 1u); // the data ended the answer at its first full packet
  EXPECT_FALSE(ended);
  EXPECT_EQ(QelSlot(1)->Ahead.Count, 0u);
  char byte = 0;
  ASSERT_EQ(read(pair_.fd[0], &byte, 1), 1);
  // Once it is read, the next answer's rows are.
  FetchRaw(1, &ended, &triple);
  EXPECT_GT(QelSlot(1)->Ahead.Count, 0u);
}

} // namespace
