// The shared answer layouts: heads with any number of triples, the
// row-block and column-piece heads, and the zeros that stand for a NULL or
// left-out value of each wire type.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "answers.h"
#include "harness.h"
#include "qelproto.h"
#include "rowblock.h"

// The error globals live in the dispatcher, which this test does not link.
extern "C" {
// AswBeginOne takes its single triple from these three globals as they stand, so each test that
// relies on them sets them itself.
short QELComponentError = 0;
short QELODBCError = 0;
int QELNativeError = 0;
}

namespace {

using zortest::HexOf;

// Answers written to the server handle c_ are read back, as hex, from the client end of the same
// pair.
class AnswerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    c_ = pair_.handle;
  }
  std::string Packet() {
    std::string payload;
    if (!zortest::ReadDataUnit(pair_.client(), payload, 2000)) return "<none>";
    return HexOf(payload);
  }
  CSHandle c_ = 0;
  zortest::PairConnection pair_;
};

// Code 2014 is 07 DE; the true flag adds the handle 11 22 33 44; then the count 00 02 and each
// triple as Int2, Int2, Int4 (5701 is 16 45). With the flag false the handle is left out: 2019
// with no triples is just 07 E3 00 00.
TEST_F(AnswerTest, HeadCarriesEveryTripleGiven) {
  const ErrorTriple errors[] = {{4, 1, 5701}, {-4, 1, 0}};
  AswEnd(AswBegin(c_, 2014, true, 0x11223344, errors, 2));
  EXPECT_EQ(Packet(), "07 DE 11 22 33 44 00 02 00 04 00 01 00 00 16 45 FF FC 00 01 00 00 00 00");
  AswEnd(AswBegin(c_, 2019, false, 0, nullptr, 0));
  EXPECT_EQ(Packet(), "07 E3 00 00");
}

// The globals -3, 7 and 3006 become the one triple FF FD 00 07 00 00 0B BE.
TEST_F(AnswerTest, HeadOfTheGlobalsAsTheyStand) {
  QELComponentError = -3;
  QELODBCError = 7;
  QELNativeError = 3006;
  AswEnd(AswBeginOne(c_, 2021, false, 0));
  EXPECT_EQ(Packet(), "07 E5 00 01 FF FD 00 07 00 00 0B BE");
}

TEST_F(AnswerTest, ValueKinds) {
  struct Case {
    const char *name;
    void (*write)(CSHandle);
    const char *body;
  } cases[] = {
      {"info text", [](CSHandle t) { AswInfoValue(t, "", 0, 0); }, "00 00 00"},
      {"info Int2", [](CSHandle t) { AswInfoValue(t, nullptr, 9, -2); }, "00 02 FF FE"},
      {"info Int4", [](CSHandle t) { AswInfoValue(t, nullptr, 65536, -1); }, "00 03 00 01 00 00"},
      {"option Int4", [](CSHandle t) { AswOptionValue(t, 3, -1, "x"); }, "00 03 FF FF FF FF"},
      {"option text", [](CSHandle t) { AswOptionValue(t, 0, 5, "ab"); }, "00 00 61 62 00"},
      {"option no text", [](CSHandle t) { AswOptionValue(t, 0, 5, nullptr); }, "00 00 00"},
      {"counted", [](CSHandle t) { AswCountedText(t, "abc", 2); }, "00 00 00 02 61 62"},
      {"counted negative", [](CSHandle t) { AswCountedText(t, "abc", -1); }, "00 00 00 00"},
      {"no rows", [](CSHandle t) { AswEmptyRows(t); }, "00 00 00 00 00 00"},
      {"piece failure", [](CSHandle t) { AswPieceFailure(t); }, "FF FF FF FE 00 00 00 00"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Code 0 with no handle and no triples writes the head 00 00 00 00, so each case is checked by
    // its body alone.
    CSHandle t = AswBegin(c_, 0, false, 0, nullptr, 0);
    k.write(t);
    AswEnd(t);
    EXPECT_EQ(Packet(), std::string("00 00 00 00 ") + k.body);
  }
}

TEST_F(AnswerTest, RowBlockHeadAndZeroValues) {
  char block[128];
  int position = 0;
  // 2025 is 07 E9, the 7 goes out as four bytes, then one triple (1406 is 05 7E), the more flag 01
  // and the value count 00 00 00 0C.
  AswWriteRowBlockHead(block, &position, 2025, 7, ErrorTriple{-4, 3, 1406}, 1, 0, 12);
  ASSERT_EQ(position, ASW_ROWBLOCK_HEAD_SIZE);
  EXPECT_EQ(HexOf(std::string(block, position)),
            "07 E9 00 00 00 07 00 01 FF FC 00 03 00 00 05 7E 01 00 00 00 00 0C");
  EXPECT_EQ(static_cast<unsigned char>(block[ASW_RB_MORE]), 1);
  // The count is four bytes, so its last byte holds 12.
  EXPECT_EQ(block[ASW_RB_VALUE_COUNT + 3], 12);

  // The shape of each wire type's empty value beside its indicator; an
  // unknown type takes nothing.
  const int sizes[] = {0, 1, 2, 4, 4, 8, 6, 6, 16, 4, 4, 1, 2, 4, 1, 2, 2, 0};
  for (short type = 0; type <= 17; type++)
    EXPECT_EQ(AswValueSize(type, 0) - 1, sizes[type]) << type;
}

TEST_F(AnswerTest, ColumnPieceHead) {
  char block[32];
  int position = 0;
  AswWriteColumnPieceHead(block, &position, 0x0A0B0C0D, ASW_PIECE_MORE, 300);
  ASSERT_EQ(position, ASW_COLPIECE_HEAD_SIZE);
  EXPECT_EQ(HexOf(std::string(block, position)),
            "07 D9 0A 0B 0C 0D 00 01 00 00 00 00 00 00 00 00 FF FF FF FF 00 00 01 2C");
}

TEST_F(AnswerTest, FailedSendLeavesNothing) {
  cserrno = CSENETWORK; // the network is broken: nothing is sent
  // Both sends report -1 while cserrno holds the network error, and the client end then receives
  // no byte at all.
  EXPECT_EQ(AswEnd(AswBeginOne(c_, 2019, false, 0)), -1);
  EXPECT_EQ(AswSendUnknown(c_), -1);
  cserrno = 0;
  EXPECT_EQ(zortest::ReadByte(pair_.client(), 50), -1);
}

} // namespace
