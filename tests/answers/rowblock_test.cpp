// The shared row-block builder and column pieces (rowblock.h): the limits
// and piece states of the policies, and row blocks as a client receives
// them from an agent built on them (rowblock_agent.cpp), under the Oracle
// and the Sybase policies; the copy of a value's bytes they write with.
#include "rowblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent_test.h"
#include "qelproto.h"

// The error globals live with a dispatcher; this program links none.
short QELComponentError = 0;
short QELODBCError = 0;
int QELNativeError = 0;

namespace {

const RowBlockPolicy Sybase = {2043, 1024, true, nullptr, nullptr, true, 1000};
const RowBlockPolicy Oracle = {2915, 1460, false, nullptr, nullptr, false, 0};

TEST(RowBlockLimits, ByModeAndRowWidth) {
  struct Case {
    const char *what;
    const RowBlockPolicy &policy;
    int maxRowBlock, maxDataSize, maxBlckSize, rowWidth;
    bool kilobyteMode;
    int64_t budget;
    int limit;
  } cases[] = {
      {"kilobyte mode as set", Sybase, 0, 32768, 2043, 100, true, 32768, 2043},
      {"a row wider than the packet", Sybase, 0, 32768, 2043, 2100, true, 32768, 3067},
      {"a row wider than the budget", Oracle, 0, 8192, 2043, 9000, true, 9216, 9211},
      {"row mode, Oracle", Oracle, 10, 0, 0, 100, false, 0, 2915},
      {"row mode, the others", Sybase, 10, 0, 0, 100, false, 0, 2043},
      {"row mode, a wide row, Oracle", Oracle, 10, 0, 0, 3000, false, 0, 4375},
      {"row mode, a wide row, the others", Sybase, 10, 0, 0, 3000, false, 0, 3067},
  };
  for (const Case &k : cases) {
    RowBlockLimits l;
    ASSERT_TRUE(
        AswRowBlockLimits(k.policy, k.maxRowBlock, k.maxDataSize, k.maxBlckSize, k.rowWidth, l))
        << k.what;
    EXPECT_EQ(l.kilobyteMode, k.kilobyteMode) << k.what;
    EXPECT_EQ(l.budget, k.budget) << k.what;
    EXPECT_EQ(l.limit, k.limit) << k.what;
    EXPECT_EQ(l.reserve, k.limit + k.rowWidth) << k.what;
  }
  RowBlockLimits l;
  EXPECT_FALSE(AswRowBlockLimits(Oracle, 0, 32768, 2043, 0x40000000, l));
}

TEST(ColumnPieces, StateByPolicy) {
  EXPECT_EQ(AswPieceState(Oracle, true, 0), ASW_PIECE_LAST);
  EXPECT_EQ(AswPieceState(Oracle, false, 3000), ASW_PIECE_MORE);
  EXPECT_EQ(AswPieceState(Sybase, true, 0), ASW_PIECE_LAST);
  EXPECT_EQ(AswPieceState(Sybase, false, 3000), 3000);
  EXPECT_EQ(AswPieceState(Sybase, false, 0), 0);
  EXPECT_EQ(AswWireFraction(Sybase, 123), 123000);
  EXPECT_EQ(AswWireFraction(Oracle, 0), 0);
}

TEST(RowValues, SizeOfEveryWireType) {
  struct Case {
    int wireType;
    uint32_t n;
    int64_t size;
  } cases[] = {{QEL_W_INT1, 0, 2},        {QEL_W_BIT, 0, 2},
               {QEL_W_INT2, 0, 3},        {QEL_W_INT4, 0, 5},
               {QEL_W_FLOAT, 0, 5},       {QEL_W_DOUBLE, 0, 9},
               {QEL_W_DATE, 0, 7},        {QEL_W_TIME, 0, 7},
               {QEL_W_TIMESTAMP, 0, 17},  {QEL_W_CHAR, 3, 8},
               {QEL_W_BINARY, 0, 5},      {QEL_W_SHORTCHAR, 3, 6},
               {QEL_W_SHORTBINARY, 0, 3}, {0, 0, 1}};
  for (const Case &k : cases) EXPECT_EQ(AswValueSize(k.wireType, k.n), k.size) << k.wireType;
}

// A value's bytes as the row writers copy them (CopyValueBytes, every
// length up to past the longest inline copy, from and to every alignment):
// exactly the n bytes, nothing around them changes.
TEST(RowValues, CopiedBytesAreExactlyTheValue) {
  std::vector<char> from(200), to(200);
  for (size_t i = 0; i < from.size(); i++) from[i] = static_cast<char>('a' + i % 26);
  for (size_t n = 0; n <= 130; n++) {
    for (size_t at : {size_t{0}, size_t{1}, size_t{7}, size_t{13}}) {
      std::fill(to.begin(), to.end(), '#');
      CopyValueBytes(to.data() + at, from.data() + 3, n);
      const std::string want = std::string(at, '#') + std::string(from.data() + 3, n) +
                               std::string(to.size() - at - n, '#');
      ASSERT_EQ(std::string(to.data(), to.size()), want) << "n " << n << ", at " << at;
    }
  }
  // The counted form: its length, then the bytes.
  char packet[80] = {};
  char *p = packet;
  AswPutCounted(p, QEL_W_SHORTCHAR, from.data(), 40);
  EXPECT_EQ(p - packet, 42);
  EXPECT_EQ(std::string(packet, 42), std::string("\0(", 2) + std::string(from.data(), 40));
}

class RowBlockAgent : public zortest::AgentTest {
protected:
  void SetUp() override {
    zortest::AgentTest::SetUp();
    StartAgentProgram(
        {ROWBLOCK_AGENT, "rowblock-agent", {}, {"PATH=/usr/bin:/bin"}, ROWBLOCK_CONSOLE});
  }
  QclAnswer Fetch(int s) {
    return Client().FetchLine(s, {QclColumnFormat{QEL_W_INT4, QEL_SQL_INTEGER, 10, 0}});
  }
  static std::vector<int> Values(const QclAnswer &a) {
    std::vector<int> out;
    for (const QclRow &row : a.rows) out.push_back(static_cast<int>(row.at(0).integer));
    return out;
  }
};

TEST_F(RowBlockAgent, ErrorsInTheirOwn2025) {
  QclAnswer a = Fetch(1);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.code, 2010);
  EXPECT_EQ(a.packetCodes, (std::vector<short>{2010, 2025}));
  EXPECT_EQ(a.packetValues, (std::vector<int>{3, 0}));
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.endState, 0);
  EXPECT_EQ(a.errors, (std::vector<QclTriple>{{4, 56, 102}, {4, 31, 0}}));
}

// The client decodes an answer's head and formats in place: every field
// read whole, an answer that ends inside one or goes on after the last is
// not taken.
TEST_F(RowBlockAgent, AnswerHeadReadWholeOrNotAtAll) {
  const struct Case {
    int s;
    bool ok;
  } cases[] = {{90, true}, {91, false}, {92, false}, {93, false}, {94, false}};
  for (const Case &k : cases) {
    QclAnswer a = Fetch(k.s);
    EXPECT_EQ(a.ok, k.ok) << k.s;
    EXPECT_EQ(a.code, 2024) << k.s;
    if (!k.ok) continue;
    EXPECT_EQ(a.handle, 90);
    EXPECT_EQ(a.errors, (std::vector<QclTriple>{{4, 56, 942}}));
    EXPECT_EQ(a.resultSet, 1);
    EXPECT_EQ(a.set, 1);
    EXPECT_EQ(a.rowCounts, (std::vector<int>{7}));
    ASSERT_EQ(a.columns.size(), 2u);
    EXPECT_EQ(a.columns[1].wireType, QEL_W_SHORTCHAR);
    EXPECT_EQ(a.columns[1].sqlType, QEL_SQL_VARCHAR);
    EXPECT_EQ(a.columns[1].precision, 20);
    EXPECT_EQ(a.columns[1].scale, 0);
  }
  // The session goes on after answers that were not taken.
  EXPECT_TRUE(Fetch(90).ok);
}

TEST_F(RowBlockAgent, BlockOfOnlyTheShort2025) {
  QclAnswer a = Fetch(2);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.code, 2025);
  EXPECT_EQ(a.packetCodes, (std::vector<short>{2025}));
  EXPECT_TRUE(a.rows.empty());
  EXPECT_EQ(a.endState, 0);
  EXPECT_EQ(a.errors, (std::vector<QclTriple>{{4, 56, 102}, {4, 31, 0}}));
}

TEST_F(RowBlockAgent, ErrorInTheLastPacket) {
  QclAnswer a = Fetch(3);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.packetCodes, (std::vector<short>{2010}));
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.errors, (std::vector<QclTriple>{{4, 56, 102}}));
}

TEST_F(RowBlockAgent, PacketsOfEachPolicysLimit) {
  struct Case {
    int s;
    size_t packets;
    int perPacket; // rows of 5 bytes before a packet of 27 head bytes reaches the limit
    int endState;
  } cases[] = {{4, 3, 403, 0}, {5, 2, 577, 1}};
  for (const Case &k : cases) {
    QclAnswer a = Fetch(k.s);
    ASSERT_TRUE(a.ok) << k.s;
    std::vector<int> expected;
    for (int v = 1; v <= 1000; v++) expected.push_back(v);
    EXPECT_EQ(Values(a), expected) << k.s;
    ASSERT_EQ(a.packetCodes.size(), k.packets) << k.s;
    EXPECT_EQ(a.packetCodes[1], 2025) << k.s;
    EXPECT_EQ(a.packetValues[0], k.perPacket) << k.s;
    EXPECT_EQ(a.endState, k.endState) << k.s;
    EXPECT_EQ(a.triple(), QclTriple{}) << k.s;
  }
}

} // namespace
