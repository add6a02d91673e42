// Reading ahead: after an answer that leaves more rows, the agent fetches
// the next answer's rows while the client is busy.  Every request sequence
// must put the same bytes on the wire with reading ahead on and off; the
// rows held must be dropped by whatever ends the result, and data from the
// client must stop the reading.
#include "../common/past_layer.h"
#include "../common/reading_ahead.h"
#include "execute_fixture.h"
#include "oratest.h"

namespace exectest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One request of a sequence; its answer's packets are kept raw.
struct Step {
  enum Kind {
    kFetch,     // 1010
    kFetchAll,  // 1010 until the answer says no more rows (at most 200)
    kRowBlock,  // connection option 1002 = value
    kMaxResult, // statement option maximum result size = value
    kClose,     // 1020 close
    kCancel,    // 1020 cancel
    kExecute,   // 1008
    kFetchCol,  // 1009 of column value, up to 100 bytes
  } kind;
  int value = 0;
};

struct Script {
  const char *name;
  const char *sql;
  int rowBlock, dataSize; // options at prepare
  std::vector<Step> steps;
};

class ReadingAhead : public Agent {
protected:
  void SetUp() override {
    Agent::SetUp();
    OraReadAheadOn = true;
  }
  void TearDown() override {
    OraReadAheadOn = true;
    Agent::TearDown();
  }

  // Table n: k NUMBER(10), v NUMBER(10), s VARCHAR2(20); rows 1..count,
  // s of row `longRow` (when not 0) longer than its column, written into
  // the database file past the layer, which refuses such a value.
  void Fill(int count, int longRow = 0) {
    FillRows(count);
    if (longRow == 0) return;
    const std::string sql = "UPDATE \"SCOTT.N\" SET S = '" + std::string(60, 'x') +
                            "' WHERE K = " + std::to_string(longRow);
    EXPECT_EQ(zortest::ChangePastTheLayer(home + "/dbs/test/data.db", "SCOTT.N", sql), 1);
  }

  void FillRows(int count) {
    ASSERT_EQ(Sql("CREATE TABLE n (k NUMBER(10), v NUMBER(10), s VARCHAR2(20))"), 0);
    OraCda c{};
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, "INSERT INTO n VALUES (:1, :2, :3)", -1, 0, 2), 0);
    ocof(&lda);
    for (int k = 1; k <= count; k++) {
      const std::string v[3] = {std::to_string(k), std::to_string(k * 7 % 1000),
                                "s" + std::to_string(k)};
      for (int i = 0; i < 3; i++)
        ASSERT_EQ(obndrn(&c, i + 1, reinterpret_cast<const uint8_t *>(v[i].c_str()), -1,
                         ORA_EXT_STRING, -1, nullptr, nullptr, -1, -1),
                  0);
      ASSERT_EQ(oexec(&c), 0) << c.rc;
    }
    ocom(&lda);
    ocon(&lda);
    oclose(&c);
  }

  // The packets of one answer to request 1010, raw.
  std::vector<std::string> FetchRaw(int s, bool *ended) {
    QelReqFetchLine(conn, s);
    std::vector<std::string> packets;
    for (;;) {
      packets.push_back(NextPacket());
      const std::string &p = packets.back();
      if (p.size() < 18 || p[16] == 0) {
        *ended = p.size() < 18 || p[17] == 0;
        return packets;
      }
    }
  }

  // Runs the script on a new statement; every answer packet, in order, and
  // the most rows the statement held read ahead after a request.
  std::vector<std::string> Run(const Script &script, int64_t *mostHeld) {
    MaxRowBlock = 0;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    if (script.rowBlock != 0 || script.dataSize != 0) {
      MaxRowBlock = script.rowBlock;
      MaxDataSize = script.dataSize;
    }
    std::vector<std::string> out;
    *mostHeld = 0;
    const int s = Alloc();
    EXPECT_EQ(Prepare(s, script.sql), Triple{});
    Execute(s);
    MaxRowBlock = 0;
    MaxDataSize = 32768;
    for (const Step &step : script.steps) {
      bool ended = false;
      switch (step.kind) {
      case Step::kFetch:
        for (std::string &p : FetchRaw(s, &ended)) out.push_back(std::move(p));
        break;
      case Step::kFetchAll:
        for (int i = 0; i < 200 && !ended; i++) {
          for (std::string &p : FetchRaw(s, &ended)) out.push_back(std::move(p));
          *mostHeld = std::max(*mostHeld, QelSlot(s)->Ahead.Rows);
        }
        break;
      case Step::kRowBlock:
        QelSetMaxRowBlock(conn, step.value);
        out.push_back(NextPacket());
        break;
      case Step::kMaxResult:
        QelSetMaxResultSize(conn, s, step.value);
        out.push_back(NextPacket());
        break;
      case Step::kClose:
      case Step::kCancel:
        QelReqFreeStmt(conn, s, step.kind == Step::kClose ? QEL_CLOSE : QEL_CANCEL_STMT);
        out.push_back(NextPacket());
        EXPECT_EQ(QelSlot(s)->Ahead.Rows, 0);
        break;
      case Step::kExecute:
        QelReqExecute(conn, s, QEL_REQ_EXECUTE);
        out.push_back(NextPacket());
        EXPECT_EQ(QelSlot(s)->Ahead.Rows, 0);
        break;
      case Step::kFetchCol:
        QelReqFetchCol(conn, s, static_cast<short>(step.value), 100);
        out.push_back(NextPacket());
        break;
      }
      *mostHeld = std::max(*mostHeld, QelSlot(s)->Ahead.Rows);
    }
    QelReqFreeStmt(conn, s, QEL_DROP);
    out.push_back(NextPacket());
    EXPECT_EQ(Pending(), 0u);
    return out;
  }

  // The script with reading ahead off and on: the same answers, and rows
  // were held ahead at some point when `holds`.
  std::vector<std::string> Compare(const Script &script, bool holds) {
    SCOPED_TRACE(script.name);
    return zortest::CompareReadingAhead(
        [&](bool on, int64_t *mostHeld) {
          OraReadAheadOn = on;
          std::vector<std::string> answers = Run(script, mostHeld);
          OraReadAheadOn = true;
          return answers;
        },
        holds, &mostHeld_);
  }

  int64_t mostHeld_ = 0; // of the last Compare, reading ahead on
};

using S = Step;

TEST_F(ReadingAhead, EveryRequestSequenceAnswersTheSameBytes) {
  Fill(3000);
  const char *all = "SELECT k, v, s FROM n ORDER BY k";
  const Script scripts[] = {
      {"kilobyte answers to the end", all, 0, 32768, {{S::kFetchAll}}},
      {"8 KiB answers", all, 0, 0, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"row mode, 300 rows an answer", all, 300, 0, {{S::kRowBlock, 300}, {S::kFetchAll}}},
      {"row mode above one array", all, 1000, 0, {{S::kRowBlock, 1000}, {S::kFetchAll}}},
      {"row mode, 7 rows, array of 7", all, 7, 0, {{S::kRowBlock, 7}, {S::kFetch}, {S::kFetch}}},
      {"block sizes changed between fetches",
       all,
       0,
       32768,
       {{S::kFetch},
        {S::kFetch},
        {S::kRowBlock, 7},
        {S::kFetch},
        {S::kFetch},
        {S::kRowBlock, 500},
        {S::kFetch},
        {S::kRowBlock, -8},
        {S::kFetchAll}}},
      {"close mid-way, fetch, execute again",
       all,
       0,
       32768,
       {{S::kFetch},
        {S::kFetch},
        {S::kClose},
        {S::kFetch},
        {S::kExecute},
        {S::kFetch},
        {S::kFetchAll}}},
      {"cancel mid-way, execute again",
       all,
       0,
       32768,
       {{S::kFetch}, {S::kCancel}, {S::kExecute}, {S::kFetchAll}}},
      {"maximum result size inside the rows read ahead",
       all,
       0,
       32768,
       {{S::kRowBlock, -8}, {S::kMaxResult, 1000}, {S::kFetchAll}}},
      {"maximum lowered below the rows fetched",
       all,
       0,
       32768,
       {{S::kFetch}, {S::kMaxResult, 10}, {S::kFetch}, {S::kFetch}}},
      {"maximum raised past the rows read ahead",
       all,
       0,
       32768,
       {{S::kRowBlock, -8},
        {S::kMaxResult, 900},
        {S::kFetch},
        {S::kMaxResult, 2000},
        {S::kFetchAll}}},
      {"error at row 2000",
       "SELECT k, 10 / (k - 2000) FROM n",
       0,
       32768,
       {{S::kRowBlock, -8}, {S::kFetchAll}, {S::kFetch}}},
      {"error in the first row after an answer",
       "SELECT k, 10 / (k - 601) FROM n",
       300,
       0,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
      {"end exactly at an answer's end",
       "SELECT k FROM n WHERE k <= 600 ORDER BY k",
       300,
       0,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
      {"long-value read after a block", all, 0, 32768, {{S::kFetch}, {S::kFetchCol, 3}}},
  };
  for (const Script &script : scripts) Compare(script, true);
}

TEST_F(ReadingAhead, RowByRowStatementsAreNotReadAhead) {
  Fill(50);
  const Script scripts[] = {
      {"FOR UPDATE",
       "SELECT k, s FROM n ORDER BY k FOR UPDATE",
       0,
       32768,
       {{S::kFetch}, {S::kFetch}, {S::kFetchCol, 2}, {S::kFetch}}},
      {"one answer", "SELECT k FROM n ORDER BY k", 0, 32768, {{S::kFetchAll}}},
  };
  for (const Script &script : scripts) Compare(script, false);
}

TEST_F(ReadingAhead, ACutValueStopsTheReadingAndIsLeftForPieces) {
  // Row 700's text is longer than its column: a prepared statement's answer
  // ends on it and the client reads it with request 1009 on the cursor's
  // current row.
  Fill(1500, 700);
  const char *all = "SELECT k, v, s FROM n ORDER BY k";
  const Script scripts[] = {
      {"kilobyte answers", all, 0, 32768, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"pieces after the cut row",
       all,
       0,
       32768,
       {{S::kRowBlock, -8},
        {S::kFetch},
        {S::kFetch},
        {S::kFetchCol, 3},
        {S::kFetchCol, 3},
        {S::kFetchAll}}},
      {"row mode", all, 100, 0, {{S::kRowBlock, 100}, {S::kFetchAll}}},
  };
  for (const Script &script : scripts) Compare(script, true);
  // The pieces carried the whole value.
  const std::vector<std::string> packets = Compare(scripts[1], true);
  const std::string piece = BE(60, 4) + std::string(60, 'x');
  EXPECT_EQ(std::count_if(packets.begin(), packets.end(),
                          [&](const std::string &p) {
                            return p.size() > piece.size() && p.rfind(BE(2009, 2), 0) == 0 &&
                                   p.compare(p.size() - piece.size(), piece.size(), piece) == 0;
                          }),
            1);
}

TEST_F(ReadingAhead, WideRowsAreReadAheadUpToABound) {
  // 300 rows of a VARCHAR2(2000) take 600 KB of buffers: of a 1000-row
  // answer, two arrays are read ahead.
  ASSERT_EQ(Sql("CREATE TABLE w (k NUMBER(10), t VARCHAR2(2000))"), 0);
  ASSERT_EQ(Sql("INSERT INTO w (k) VALUES (1)"), 0);
  for (int i = 0; i < 11; i++)
    ASSERT_EQ(Sql("INSERT INTO w (k) SELECT k + (SELECT COUNT(*) FROM w) FROM w"), 0);
  const Script script = {"row mode, 1000 rows an answer",
                         "SELECT k, t FROM w ORDER BY k",
                         1000,
                         0,
                         {{S::kRowBlock, 1000}, {S::kFetchAll}}};
  Compare(script, true);
  EXPECT_EQ(mostHeld_, 600);
}

TEST_F(ReadingAhead, DataFromTheClientStopsTheReading) {
  Fill(3000);
  const int s = Alloc();
  ASSERT_EQ(Prepare(s, "SELECT k, v, s FROM n ORDER BY k"), Triple{});
  ASSERT_EQ(Execute(s).triple, Triple{});
  QelSetMaxRowBlock(conn, -8);
  NextPacket();
  // The client's next request is already waiting: nothing is read ahead.
  ASSERT_EQ(write(fd[1], "x", 1), 1);
  Block first = Fetch(s);
  EXPECT_EQ(first.last().end, 1);
  EXPECT_EQ(QelSlot(s)->Ahead.Rows, 0);
  char byte = 0;
  ASSERT_EQ(read(fd[0], &byte, 1), 1);
  // Once it is read, the next answer's rows are.
  Block second = Fetch(s);
  EXPECT_GT(QelSlot(s)->Ahead.Rows, 0);
  Rows rows = first.Rows();
  for (const auto &r : second.Rows()) rows.push_back(r);
  for (int i = 0; i < 20; i++) {
    Block b = Fetch(s);
    for (const auto &r : b.Rows()) rows.push_back(r);
    if (b.last().end == 0) break;
  }
  ASSERT_EQ(rows.size(), 3000u);
  for (size_t i = 0; i < rows.size(); i++) ASSERT_EQ(rows[i][0], std::to_string(i + 1));
}

} // namespace
} // namespace exectest
