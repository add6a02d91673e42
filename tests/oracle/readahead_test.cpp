// Reading ahead: after an answer that leaves more rows, the agent fetches
// the next answer's rows while the client is busy.  Every request sequence
// must put the same bytes on the wire with reading ahead on and off; the
// rows held must be dropped by whatever ends the result, and data from the
// client must stop the reading.
#include "../common/past_layer.h"
#include "../common/reading_ahead.h"
#include "execute_fixture.h"

namespace exectest {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using zortest::AheadScript;
using zortest::Answers;

class ReadingAhead : public Agent {
public:
  // The runner's calls (reading_ahead.h).
  static constexpr int kPieceBytes = 100;
  CSHandle AheadConnection() const { return conn; }
  template <class Call> std::string Answer(Call call) {
    call();
    return NextPacket();
  }
  // Row mode at the preparation with no data size, else 32 KB answers.
  int AheadOpen(const AheadScript &script, Answers &) {
    MaxRowBlock = script.rowBlock;
    MaxDataSize = script.rowBlock != 0 ? 0 : 32768;
    MaxBlckSize = 2043;
    const int s = Alloc();
    EXPECT_EQ(Prepare(s, script.sql), Triple{});
    Execute(s);
    MaxRowBlock = 0;
    MaxDataSize = 32768;
    return s;
  }
  // The packets of one answer to request 1010, raw.
  bool AheadFetch(int s, Answers &out) {
    QelReqFetchLine(conn, s);
    for (;;) {
      out.push_back(NextPacket());
      const std::string &p = out.back();
      if (p.size() < 18 || p[16] == 0) return p.size() < 18 || p[17] == 0;
    }
  }
  int64_t AheadHeld(int s) { return QelSlot(s)->Ahead.Rows; }
  void AheadFinish(int s, const AheadScript &, Answers &out) {
    QelReqFreeStmt(conn, s, QEL_DROP);
    out.push_back(NextPacket());
    EXPECT_EQ(Pending(), 0u);
  }

protected:
  void SetUp() override {
    Agent::SetUp();
    QelReadAheadOn = true;
  }
  void TearDown() override {
    QelReadAheadOn = true;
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

  Answers Compare(const AheadScript &script, bool holds) {
    return zortest::CompareReadingAhead(*this, script, holds, &mostHeld_);
  }

  int64_t mostHeld_ = 0; // of the last Compare, reading ahead on
};

using S = zortest::AheadStep;

TEST_F(ReadingAhead, EveryRequestSequenceAnswersTheSameBytes) {
  Fill(3000);
  const char *all = "SELECT k, v, s FROM n ORDER BY k";
  const AheadScript scripts[] = {
      {"row mode above one array", all, 1000, {{S::kRowBlock, 1000}, {S::kFetchAll}}},
      {"row mode, 7 rows, array of 7", all, 7, {{S::kRowBlock, 7}, {S::kFetch}, {S::kFetch}}},
      {"block sizes changed between fetches",
       all,
       0,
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
       {{S::kFetch}, {S::kCancel}, {S::kExecute}, {S::kFetchAll}}},
      {"error at row 2000",
       "SELECT k, 10 / (k - 2000) FROM n",
       0,
       {{S::kRowBlock, -8}, {S::kFetchAll}, {S::kFetch}}},
      {"error in the first row after an answer",
       "SELECT k, 10 / (k - 601) FROM n",
       300,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
      {"end exactly at an answer's end",
       "SELECT k FROM n WHERE k <= 600 ORDER BY k",
       300,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
      {"long-value read after a block", all, 0, {{S::kFetch}, {S::kFetchCol, 3}}},
  };
  for (const AheadScript &script : zortest::EveryAgentsScripts(all)) Compare(script, true);
  for (const AheadScript &script : scripts) Compare(script, true);
}

TEST_F(ReadingAhead, RowByRowStatementsAreNotReadAhead) {
  Fill(50);
  const AheadScript scripts[] = {
      {"FOR UPDATE",
       "SELECT k, s FROM n ORDER BY k FOR UPDATE",
       0,
       {{S::kFetch}, {S::kFetch}, {S::kFetchCol, 2}, {S::kFetch}}},
      {"one answer", "SELECT k FROM n ORDER BY k", 0, {{S::kFetchAll}}},
  };
  for (const AheadScript &script : scripts) Compare(script, false);
}

TEST_F(ReadingAhead, ACutValueStopsTheReadingAndIsLeftForPieces) {
  // Row 700's text is longer than its column: a prepared statement's answer
  // ends on it and the client reads it with request 1009 on the cursor's
  // current row.
  Fill(1500, 700);
  const char *all = "SELECT k, v, s FROM n ORDER BY k";
  const AheadScript scripts[] = {
      {"kilobyte answers", all, 0, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"pieces after the cut row",
       all,
       0,
       {{S::kRowBlock, -8},
        {S::kFetch},
        {S::kFetch},
        {S::kFetchCol, 3},
        {S::kFetchCol, 3},
        {S::kFetchAll}}},
      {"row mode", all, 100, {{S::kRowBlock, 100}, {S::kFetchAll}}},
  };
  for (const AheadScript &script : scripts) Compare(script, true);
  // The pieces carried the whole value.
  const Answers packets = Compare(scripts[1], true);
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
  const AheadScript script = {"row mode, 1000 rows an answer",
                              "SELECT k, t FROM w ORDER BY k",
                              1000,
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
