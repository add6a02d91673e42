// The Sybase back end's own answers: the column formats of 2014, 2008 and
// 2024 from a statement's entries, the stored-procedure flag of 2024 and its
// empty formats when the answer carries an error, and the extended 2032.
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "backend.h"
#include "harness.h"

namespace {

using zortest::HexOf;

class SybaseAnswers : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    QelTakeErrors();
    stmt_.NbCols = 2;
    stmt_.CurSet = 2;
    stmt_.ColDescs.resize(2);
    stmt_.ColDescs[0].WireType = 3;
    stmt_.ColDescs[0].SqlType = QEL_SQL_INTEGER;
    stmt_.ColDescs[0].PrecisionSent = 10;
    stmt_.ColDescs[1].WireType = 15;
    stmt_.ColDescs[1].SqlType = QEL_SQL_NUMERIC;
    stmt_.ColDescs[1].PrecisionSent = 10;
    stmt_.ColDescs[1].ScaleSent = 2;
  }
  std::string Packet() {
    std::string payload;
    if (!zortest::ReadDataUnit(pair_.client(), payload, 2000)) return "<none>";
    return HexOf(payload);
  }
  zortest::PairConnection pair_;
  SybStmtSlot stmt_;
};

const std::string Head = " 00 00 00 09 00 01 00 00 00 00 00 00 00 00";
const std::string Formats = " 00 02 00 03 00 04 00 00 00 0A 00 00 00 0F 00 02 00 00 00 0A 00 02";

TEST_F(SybaseAnswers, ColumnFormatsFromTheEntries) {
  QelAswPrepare(pair_.handle, 9, 1, 3, stmt_);
  EXPECT_EQ(Packet(), "07 DE" + Head + " 00 01 00 03" + Formats);
  QelAswExecute(pair_.handle, 9, 1, 0, nullptr, stmt_, true);
  EXPECT_EQ(Packet(), "07 D8" + Head + " 00 00 00 01 00 00 00 00" + Formats);
  QelAswExecute(pair_.handle, 9, 1, 0, nullptr, stmt_, false);
  EXPECT_EQ(Packet(), "07 D8" + Head + " 00 00 00 01 00 00 00 00 00 00");
  const int32_t counts[] = {4};
  QelAswExecDirect(pair_.handle, 9, 2, 1, 1, counts, stmt_);
  EXPECT_EQ(Packet(), "07 E8" + Head + " 00 02 00 00 00 01 00 00 00 01 00 00 00 04" + Formats);
  // With an error the formats are left out.
  QelSetError(4, 56, 208);
  QelAswExecDirect(pair_.handle, 9, 0, 1, 0, nullptr, stmt_);
  EXPECT_EQ(Packet(), "07 E8 00 00 00 09 00 01 00 04 00 38 00 00 00 D0 00 00 00 00 00 01 00 00 "
                      "00 00 00 00");
}

TEST_F(SybaseAnswers, ExtendedMoreResults) {
  QelAswMoreResultsExtended(pair_.handle, 9, 1, stmt_);
  EXPECT_EQ(Packet(), "07 F0" + Head + " 00 03 00 00 00 02 00 00 00 00" + Formats);
  QelAswMoreResultsExtended(pair_.handle, 9, 0, stmt_);
  EXPECT_EQ(Packet(), "07 F0" + Head + " 00 00");
}

TEST_F(SybaseAnswers, CountsNeverPromiseMoreFormatsThanEntries) {
  stmt_.NbCols = 5;
  QelAswPrepare(pair_.handle, 9, 1, 0, stmt_);
  EXPECT_EQ(Packet(), "07 DE" + Head + " 00 01 00 00" + Formats);
}

// The flags of a 2005 entry tell a nullable column (0x0001) and an identity
// column (0x0008) apart from the rest of an int column's (0x0142).
TEST_F(SybaseAnswers, DescribeFlagsOfNullableAndIdentityColumns) {
  const struct {
    int16_t nullable;
    bool identity;
    const char *flags;
  } cases[] = {
      {0, false, " 01 42"},
      {1, false, " 01 43"},
      {0, true, " 01 4A"},
      {1, true, " 01 4B"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.nullable) + (k.identity ? " identity" : ""));
    SybColDesc &col = stmt_.ColDescs[0];
    snprintf(col.Name, sizeof col.Name, "c");
    col.DbType = CS_INT_TYPE;
    col.BufSize = 4;
    col.Nullable = k.nullable;
    col.Identity = k.identity;
    QelAswDescribeCol(pair_.handle, 9, 1, stmt_);
    EXPECT_EQ(Packet(),
              "07 D5" + Head + " 00 01 63 00 63 00 00 00 00 00 00 00 04 69 6E 74 00" + k.flags);
  }
}

} // namespace
