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
#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

const QclTriple kClear{0, 0, 0};

// One request of a sequence; its answer's packets are kept whole.
struct Step {
  enum Kind {
    kFetch,     // 1010
    kFetchAll,  // 1010 until the answer says no more rows (at most 300)
    kRowBlock,  // connection option 1002 = value
    kMaxResult, // statement option maximum result size = value
    kClose,     // 1020 close
    kExecute,   // 1008
    kFetchCol,  // 1009 of column value, up to 1000 bytes
    kError,     // 1007 of the last answer's triple
    kCommit,    // a transaction end: the cursor (not held) closes
    kOther,     // an INSERT of its own on another slot, run and dropped
  } kind;
  int value = 0;
};

struct Script {
  const char *name;
  const char *sql;
  int rowBlock; // connection option 1002 at the preparation (0: kilobyte mode, 32 KB)
  std::vector<Step> steps;
  bool manual = false; // autocommit off
};

class ReadAheadTest : public ifxtest::IfxBackendTest {
protected:
  void SetUp() override {
    IfxBackendTest::SetUp();
    IfxReadAheadOn = true;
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
    IfxReadAheadOn = true;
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

  // Runs the script on a new statement: every answer, in order, and the
  // most rows the statement held read ahead after a request.
  std::vector<std::string> Run(const Script &script, size_t *mostHeld) {
    MaxRowBlock = script.rowBlock;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    std::vector<std::string> out;
    *mostHeld = 0;
    if (script.manual) {
      QelSetAutocommit(c_, 0);
      EXPECT_EQ(Next().triple, kClear);
    }
    const int s = Open(script.sql);
    MaxRowBlock = 0;
    QclTriple last;
    for (const Step &step : script.steps) {
      bool ended = false;
      switch (step.kind) {
      case Step::kFetch:
        for (std::string &p : FetchRaw(s, &ended, &last)) out.push_back(std::move(p));
        break;
      case Step::kFetchAll:
        for (int i = 0; i < 300 && !ended; i++) {
          for (std::string &p : FetchRaw(s, &ended, &last)) out.push_back(std::move(p));
          *mostHeld = std::max(*mostHeld, QelSlot(s)->Ahead.Count);
        }
        break;
      case Step::kRowBlock:
        QelSetMaxRowBlock(c_, step.value);
        out.push_back(Next().body.bytes);
        break;
      case Step::kMaxResult:
        QelSetMaxResultSize(c_, s, step.value);
        out.push_back(Next().body.bytes);
        break;
      case Step::kClose:
        QelReqFreeStmt(c_, s, QEL_CLOSE);
        out.push_back(Next().body.bytes);
        EXPECT_EQ(QelSlot(s)->Ahead.Count, 0u);
        break;
      case Step::kExecute:
        QelReqExecute(c_, s, QEL_REQ_EXECUTE);
        out.push_back(Next().body.bytes);
        EXPECT_EQ(QelSlot(s)->Ahead.Count, 0u);
        break;
      case Step::kFetchCol:
        QelReqFetchCol(c_, s, static_cast<short>(step.value), 1000);
        out.push_back(Next().body.bytes);
        break;
      case Step::kError:
        QelReqError(c_, s, last.component, last.odbcIndex, last.native);
        out.push_back(Next().body.bytes);
        break;
      case Step::kCommit:
        QelCommit(c_);
        out.push_back(Next().body.bytes);
        EXPECT_EQ(QelSlot(s)->Ahead.Count, 0u);
        break;
      case Step::kOther: {
        QelReqAllocStmt(c_, 10);
        const int other = Next().body.Int4();
        std::string sql = "insert into o values (1)";
        QelReqExecDirect(c_, other, sql.data(), 0, 0, nullptr, 0, QEL_REQ_EXECDIRECT);
        out.push_back(Next().body.bytes);
        QelReqFreeStmt(c_, other, QEL_DROP);
        out.push_back(Next().body.bytes);
        break;
      }
      }
      *mostHeld = std::max(*mostHeld, QelSlot(s)->Ahead.Count);
      // The cursor is open exactly while the client may fetch from it.
      EXPECT_EQ(IfxSlotState(s - 1) == 3, QelSlot(s)->ResultsPending != 0);
    }
    QelReqFreeStmt(c_, s, QEL_DROP);
    out.push_back(Next().body.bytes);
    if (script.manual) {
      QelRollback(c_);
      out.push_back(Next().body.bytes);
      QelSetAutocommit(c_, 1);
      out.push_back(Next().body.bytes);
    }
    EXPECT_TRUE(NothingMore());
    return out;
  }

  // The script with reading ahead off and on: the same answers, and rows
  // were held ahead at some point when `holds`.
  std::vector<std::string> Compare(const Script &script, bool holds) {
    SCOPED_TRACE(script.name);
    size_t heldOff = 0, heldOn = 0;
    IfxReadAheadOn = false;
    const std::vector<std::string> off = Run(script, &heldOff);
    IfxReadAheadOn = true;
    const std::vector<std::string> on = Run(script, &heldOn);
    mostHeld_ = heldOn;
    EXPECT_EQ(heldOff, 0u);
    if (holds)
      EXPECT_GT(heldOn, 0u);
    else
      EXPECT_EQ(heldOn, 0u);
    EXPECT_EQ(on.size(), off.size());
    for (size_t i = 0; i < on.size() && i < off.size(); i++)
      EXPECT_TRUE(on[i] == off[i]) << "answer " << i;
    return on;
  }

  size_t mostHeld_ = 0; // of the last Compare, reading ahead on
};

using S = Step;

const char kAll[] = "select k, v, f, m, s, d, t, i from n order by k";

TEST_F(ReadAheadTest, EveryRequestSequenceAnswersTheSameBytes) {
  const Script scripts[] = {
      {"kilobyte answers to the end", kAll, 0, {{S::kFetchAll}}},
      {"8 KiB answers", kAll, 0, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"row mode, 300 rows an answer", kAll, 300, {{S::kRowBlock, 300}, {S::kFetchAll}}},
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
       {{S::kFetch}, {S::kOther}, {S::kCommit}, {S::kFetch}},
       true},
      {"another statement between answers",
       kAll,
       0,
       {{S::kFetch}, {S::kOther}, {S::kFetch}, {S::kOther}, {S::kFetchAll}}},
      {"maximum result size inside the rows read ahead",
       kAll,
       0,
       {{S::kRowBlock, -8}, {S::kMaxResult, 1000}, {S::kFetchAll}}},
      {"maximum lowered below the rows fetched",
       kAll,
       0,
       {{S::kFetch}, {S::kMaxResult, 10}, {S::kFetch}, {S::kFetch}}},
      {"maximum raised past the rows read ahead",
       kAll,
       0,
       {{S::kRowBlock, -8},
        {S::kMaxResult, 900},
        {S::kFetch},
        {S::kMaxResult, 2000},
        {S::kFetchAll}}},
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
  for (const Script &script : scripts) Compare(script, true);
}

TEST_F(ReadAheadTest, StatementsThatAreNotReadAhead) {
  const Script scripts[] = {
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
  for (const Script &script : scripts) Compare(script, false);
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
