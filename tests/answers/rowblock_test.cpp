// The shared row-block builder and column pieces (rowblock.h): the limits
// and piece states of the policies, and row blocks as a client receives
// them from an agent built on them (rowblock_agent.cpp), under the Oracle
// and the Sybase policies; the value encoder and the copy of a value's
// bytes it writes with.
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
}

// Every form of the value encoder from a layer's element: the indicator
// byte from the layer's indicator, then the value big-endian, or the
// form's zeros when there is no value to read.
TEST(RowValues, EncodedFromTheLayersElement) {
  const int16_t int2 = -2;
  const int32_t int4 = 0x01020304;
  const float real = 1.5f;
  const double dbl = -2.25;
  const unsigned char byte = 0xfe;
  const auto date = [](const unsigned char *) { return AswDateFields{2001, 2, 3, 4, 5, 6, 7}; };
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (const int c : b) s += static_cast<char>(c);
    return s;
  };
  const std::string abc = "abc";
  const struct Case {
    AswValueForm form;
    int16_t ind;
    bool value;
    const void *v;
    uint32_t n;
    std::string want;
  } cases[] = {
      {ASW_FORM_INT1, 0, true, &byte, 0, bytes({1, 0xfe})},
      {ASW_FORM_INT2, 0, true, &int2, 0, bytes({1, 0xff, 0xfe})},
      {ASW_FORM_INT4, 0, true, &int4, 0, bytes({1, 1, 2, 3, 4})},
      {ASW_FORM_FLOAT, 0, true, &real, 0, bytes({1, 0x3f, 0xc0, 0, 0})},
      {ASW_FORM_DOUBLE, 0, true, &dbl, 0, bytes({1, 0xc0, 2, 0, 0, 0, 0, 0, 0})},
      {ASW_FORM_TIME, 0, true, &int4, 0, bytes({1, 0, 4, 0, 5, 0, 6})},
      {ASW_FORM_DATE, 0, true, &int4, 0, bytes({1, 7, 0xd1, 0, 2, 0, 3})},
      {ASW_FORM_TIMESTAMP, 0, true, &int4, 0,
       bytes({1, 7, 0xd1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 7})},
      {ASW_FORM_COUNTED4, 0, true, abc.data(), 3, bytes({1, 0, 0, 0, 3, 'a', 'b', 'c'})},
      {ASW_FORM_COUNTED2, 0, true, abc.data(), 2, bytes({1, 0, 2, 'a', 'b'})},
      {ASW_FORM_NONE, 0, true, &int4, 0, bytes({1})},
      // NULL, left out (any indicator but -1 and 0) and an element that
      // cannot hold the value: the form's zeros.
      {ASW_FORM_INT4, -1, false, &int4, 0, bytes({0, 0, 0, 0, 0})},
      {ASW_FORM_INT2, 5, false, &int2, 0, bytes({2, 0, 0})},
      {ASW_FORM_INT1, -2, false, &byte, 0, bytes({2, 0})},
      {ASW_FORM_DOUBLE, 32767, false, &dbl, 0, bytes({2, 0, 0, 0, 0, 0, 0, 0, 0})},
      {ASW_FORM_TIMESTAMP, 0, false, &int4, 0,
       bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {ASW_FORM_COUNTED2, -1, false, abc.data(), 0, bytes({0, 0, 0})},
  };
  for (const Case &k : cases) {
    char packet[40] = {};
    char *p = packet;
    AswPutValue(p, k.form, k.ind, k.value, static_cast<const unsigned char *>(k.v), k.n, date);
    EXPECT_EQ(std::string(packet, static_cast<size_t>(p - packet)), k.want)
        << "form " << k.form << ", indicator " << k.ind;
  }
  // The forms of the wire types and the elements that hold their values.
  EXPECT_EQ(AswFormOf(QEL_W_SHORTBINARY), ASW_FORM_COUNTED2);
  EXPECT_EQ(AswFormOf(QEL_W_BIT), ASW_FORM_NONE);
  EXPECT_TRUE(AswElementHolds(ASW_FORM_DOUBLE, 8, 7));
  EXPECT_FALSE(AswElementHolds(ASW_FORM_DOUBLE, 4, 7));
  EXPECT_FALSE(AswElementHolds(ASW_FORM_TIMESTAMP, 4, 7));
  EXPECT_TRUE(AswElementHolds(ASW_FORM_COUNTED4, 0, 7));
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
