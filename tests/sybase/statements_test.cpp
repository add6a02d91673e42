// The Sybase back end's statement table and result-set description: the
// type mapping and the user-type corrections, the catalog requests' column
// lists, the description of real result sets on the layer's fixture server
// (names, buffers, row arrays, catalog renaming, the size limit), statement
// allocation (a command the layer refuses included), the release of
// column entries, parameter records cut short at every byte, and the row
// blocks of a statement with a FOR clause and of a client that has sent
// data meanwhile, and the checks request 1009 makes before a piece.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "backend.h"
#include "sybtest.h"
#include "cttest.h"
#include "fixture.h"
#include "harness.h"
#include "qelhandlers.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

TEST(SybaseDescribe, TypeMapping) {
  struct Case {
    int dbType;
    int wire, sql, precision, scale, bufSize, bind;
  } cases[] = {
      {CS_CHAR_TYPE, 15, 1, 20, 0, 21, CS_CHAR_TYPE},
      {CS_BINARY_TYPE, 16, -2, 20, 0, 20, CS_BINARY_TYPE},
      {CS_LONGCHAR_TYPE, 9, -1, INT_MAX, 0, 2001, CS_LONGCHAR_TYPE},
      {CS_LONGBINARY_TYPE, 10, -4, INT_MAX, 0, 2000, CS_LONGBINARY_TYPE},
      {CS_TEXT_TYPE, 9, -1, INT_MAX, 0, 2001, CS_LONGCHAR_TYPE},
      {CS_IMAGE_TYPE, 10, -4, INT_MAX, 0, 2001, CS_LONGBINARY_TYPE},
      {CS_TINYINT_TYPE, 1, -6, 1, 0, 1, CS_TINYINT_TYPE},
      {CS_SMALLINT_TYPE, 2, 5, 5, 0, 2, CS_SMALLINT_TYPE},
      {CS_INT_TYPE, 3, 4, 10, 0, 4, CS_INT_TYPE},
      {CS_REAL_TYPE, 4, 7, 7, 0, 4, CS_REAL_TYPE},
      {CS_FLOAT_TYPE, 5, 6, 15, 0, 8, CS_FLOAT_TYPE},
      {CS_BIT_TYPE, 1, -7, 1, 0, 1, CS_BIT_TYPE},
      {CS_DATETIME_TYPE, 8, 11, 23, 3, 8, CS_DATETIME_TYPE},
      {CS_DATETIME4_TYPE, 8, 11, 16, 0, 4, CS_DATETIME4_TYPE},
      {CS_MONEY_TYPE, 15, 3, 19, 4, 22, CS_CHAR_TYPE},
      {CS_MONEY4_TYPE, 15, 3, 10, 4, 13, CS_CHAR_TYPE},
      {CS_NUMERIC_TYPE, 15, 2, 10, 2, 13, CS_CHAR_TYPE},
      {CS_DECIMAL_TYPE, 15, 3, 10, 2, 13, CS_CHAR_TYPE},
      {CS_VARCHAR_TYPE, 15, 12, 20, 0, 21, CS_CHAR_TYPE},
      {CS_VARBINARY_TYPE, 16, -3, 20, 0, 20, CS_BINARY_TYPE},
      {CS_SENSITIVITY_TYPE, 9, 1, 20, 0, 21, CS_CHAR_TYPE},
      {CS_BOUNDARY_TYPE, 9, 1, 20, 0, 21, CS_CHAR_TYPE},
      // Datatypes the mapping does not know travel as text.
      {CS_LONG_TYPE, 15, 1, 20, 0, 21, CS_CHAR_TYPE},
      {99, 15, 1, 20, 0, 21, CS_CHAR_TYPE},
  };
  ASSERT_EQ(MaxColBlock, 2000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dbType);
    SybColDesc col;
    col.DbType = static_cast<int16_t>(c.dbType);
    col.DbSize = 20;
    col.Precision = 10;
    col.Scale = 2;
    SybMapType(col);
    EXPECT_EQ(col.WireType, c.wire);
    EXPECT_EQ(col.SqlType, c.sql);
    EXPECT_EQ(col.PrecisionSent, c.precision);
    EXPECT_EQ(col.ScaleSent, c.scale);
    EXPECT_EQ(col.BufSize, c.bufSize);
    EXPECT_EQ(col.BindType, c.bind);
  }
  // The long buffers never overflow their int.
  MaxColBlock = INT_MAX;
  SybColDesc text;
  text.DbType = CS_TEXT_TYPE;
  SybMapType(text);
  EXPECT_EQ(text.BufSize, INT_MAX);
  MaxColBlock = 2000;
}

TEST(SybaseDescribe, UserTypesCorrectTheDatatype) {
  struct Case {
    int usertype, datatype;
  } cases[] = {
      {1, CS_CHAR_TYPE},      {2, CS_VARCHAR_TYPE},    {3, CS_BINARY_TYPE},
      {4, CS_VARBINARY_TYPE}, {5, CS_TINYINT_TYPE},    {6, CS_SMALLINT_TYPE},
      {7, CS_INT_TYPE},       {8, CS_FLOAT_TYPE},      {10, CS_NUMERIC_TYPE},
      {11, CS_MONEY_TYPE},    {12, CS_DATETIME_TYPE},  {16, CS_BIT_TYPE},
      {18, CS_VARCHAR_TYPE},  {19, CS_TEXT_TYPE},      {20, CS_IMAGE_TYPE},
      {21, CS_MONEY4_TYPE},   {22, CS_DATETIME4_TYPE}, {23, CS_REAL_TYPE},
      {24, CS_CHAR_TYPE},     {25, CS_VARCHAR_TYPE},   {26, CS_DECIMAL_TYPE},
      {9, CS_BOUNDARY_TYPE},  {0, CS_BOUNDARY_TYPE},   {100, CS_BOUNDARY_TYPE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SybUserTypeCorrection(CS_BOUNDARY_TYPE, c.usertype), c.datatype) << c.usertype;
  // The catalog rows and procedure parameters read the same table, and
  // intn (13) as SMALLINT, which a described column keeps as reported.
  for (const Case &c : cases)
    EXPECT_EQ(SybCatalogDatatype(c.usertype, CS_BOUNDARY_TYPE), c.datatype) << c.usertype;
  EXPECT_EQ(SybUserTypeCorrection(CS_INT_TYPE, 13), CS_INT_TYPE);
  EXPECT_EQ(SybCatalogDatatype(13, CS_INT_TYPE), CS_SMALLINT_TYPE);
}

TEST(SybaseDescribe, CatalogLists) {
  // What each kind of catalog column is described as.
  struct Kind {
    int dbType, dbSize, displaySize, precision;
  };
  const Kind Name{CS_VARCHAR_TYPE, 30, 30, 0}, TypeName{CS_VARCHAR_TYPE, 13, 13, 0},
      TableType{CS_VARCHAR_TYPE, 12, 12, 0}, Remark{CS_VARCHAR_TYPE, 254, 254, 0},
      LongText{CS_VARCHAR_TYPE, 128, 128, 0}, Flag{CS_VARCHAR_TYPE, 1, 1, 0},
      Small{CS_SMALLINT_TYPE, 2, 5, 5}, Integer{CS_INT_TYPE, 4, 10, 10};
  struct Case {
    int origin;
    int count;
    int at;
    const char *name;
    Kind kind;
    bool nullable;
  } cases[] = {
      {QEL_REQ_COLUMNS, 12, 4, "data_type", Small, false},
      {QEL_REQ_COLUMNS, 12, 2, "table_name", Name, false},
      {QEL_REQ_COLUMNS, 12, 5, "type_name", TypeName, true},
      {QEL_REQ_GETTYPEINFO, 15, 9, "unsigned_attribut", Small, true},
      {QEL_REQ_GETTYPEINFO, 15, 3, "literal_prefix", LongText, true},
      {QEL_REQ_SPECIALCOLUMNS, 8, 0, "scope", Small, true},
      {QEL_REQ_STATISTICS, 13, 10, "cardinality", Integer, true},
      {QEL_REQ_STATISTICS, 13, 11, "pages", Integer, true},
      {QEL_REQ_STATISTICS, 13, 9, "collation", Flag, true},
      {QEL_REQ_TABLES, 5, 2, "table_name", Name, true},
      {QEL_REQ_TABLES, 5, 3, "table_type", TableType, true},
      {QEL_REQ_TABLES, 5, 4, "remarks", Remark, true},
      {QEL_REQ_FOREIGNKEYS, 13, 11, "fk_name", Name, false},
      {QEL_REQ_FOREIGNKEYS, 13, 12, "pk_name", Name, false},
      {QEL_REQ_PRIMARYKEYS, 6, 5, "pk_name", Name, true},
      {QEL_REQ_PROCEDURES, 8, 5, "num_result_set", Small, true},
      {QEL_REQ_PROCEDURECOLUMNS, 13, 6, "type_name", TypeName, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.origin) + " " + c.name);
    SybColDesc col;
    ASSERT_TRUE(SybCatalogDescribe(c.origin, c.at, col));
    EXPECT_STREQ(col.Name, c.name);
    EXPECT_EQ(col.DbType, c.kind.dbType);
    EXPECT_EQ(col.DbSize, c.kind.dbSize);
    EXPECT_EQ(col.DisplaySize, c.kind.displaySize);
    EXPECT_EQ(col.Precision, c.kind.precision);
    EXPECT_EQ(col.Nullable, c.nullable ? 1 : 0);
    EXPECT_FALSE(col.Identity);
    SybColDesc last, beyond;
    EXPECT_TRUE(SybCatalogDescribe(c.origin, c.count - 1, last));
    EXPECT_FALSE(SybCatalogDescribe(c.origin, c.count, beyond));
  }
  for (int origin : {int{QEL_REQ_PREPARE}, int{QEL_REQ_EXECDIRECT}, 0x7fff}) {
    SybColDesc col;
    EXPECT_FALSE(SybCatalogDescribe(origin, 0, col));
  }
}

// A session as sa in sales and one statement, whose command is put on the
// rows of a query to describe them.
class SybaseStatements : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    std::string database = "sales", user = "sa", password = ctfix::SaPassword,
                server = ctfix::Server, product = "";
    QelReqConnect(pair_.handle, 200, database.data(), user.data(), password.data(), server.data(),
                  product.data());
    Answer();
    ASSERT_TRUE(SybConnected());
    QelReqAllocStmt(pair_.handle, 5);
    Answer();
    slot_ = QelSlot(1);
    ASSERT_NE(slot_, nullptr);
    QelTakeErrors();
  }
  void TearDown() override {
    MaxRowBlock = 0;
    MaxColBlock = 2000;
    QelReqDisconnect(pair_.handle);
    Answer();
    QelTakeErrors();
  }
  void Answer() {
    std::string payload;
    EXPECT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
  }
  // Runs sql on statement s's command up to its first row result and
  // describes it by origin; the command is cancelled afterwards.
  bool Describe(const std::string &sql, int origin = QEL_REQ_PREPARE, int s = 1) {
    CS_COMMAND *cmd = QelSlot(s)->Command;
    EXPECT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
    CS_INT type = 0;
    EXPECT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_ROW_RESULT);
    CS_INT count = 0;
    ct_res_info(cmd, CS_NUMDATA, &count, CS_UNUSED, nullptr);
    bool described = QelDescribeResultSet(s, cmd, origin, count);
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    return described;
  }
  zortest::PairConnection pair_;
  SybStmtSlot *slot_ = nullptr;
};

TEST_F(SybaseStatements, DescribesEveryServerType) {
  ASSERT_TRUE(Describe("select c_char, c_varchar, c_nchar, c_binary, c_varbinary, c_tinyint,"
                       " c_smallint, c_int, c_float, c_real, c_numeric, c_decimal, c_money,"
                       " c_smallmoney, c_datetime, c_smalldatetime, c_bit, c_text, c_image,"
                       " c_sysname from alltypes"));
  struct Want {
    const char *name;
    int wire, sql, precision, scale, bufSize;
  } want[] = {
      {"c_char", 15, 1, 10, 0, 11},
      {"c_varchar", 15, 12, 30, 0, 31},
      {"c_nchar", 15, 1, 5, 0, 6},
      {"c_binary", 16, -2, 4, 0, 4},
      {"c_varbinary", 16, -3, 8, 0, 8},
      {"c_tinyint", 1, -6, 1, 0, 1},
      {"c_smallint", 2, 5, 5, 0, 2},
      {"c_int", 3, 4, 10, 0, 4},
      {"c_float", 5, 6, 15, 0, 8},
      {"c_real", 4, 7, 7, 0, 4},
      {"c_numeric", 15, 2, 10, 2, 13},
      {"c_decimal", 15, 3, 8, 3, 11},
      {"c_money", 15, 3, 19, 4, 22},
      {"c_smallmoney", 15, 3, 10, 4, 13},
      {"c_datetime", 8, 11, 23, 3, 8},
      {"c_smalldatetime", 8, 11, 16, 0, 4},
      {"c_bit", 1, -7, 1, 0, 1},
      {"c_text", 9, -1, INT_MAX, 0, 2001},
      {"c_image", 10, -4, INT_MAX, 0, 2001},
      {"c_sysname", 15, 12, 30, 0, 31},
  };
  ASSERT_EQ(slot_->ColDescs.size(), std::size(want));
  int rowWidth = 0;
  for (size_t i = 0; i < std::size(want); i++) {
    const SybColDesc &col = slot_->ColDescs[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_STREQ(col.Name, want[i].name);
    EXPECT_EQ(col.WireType, want[i].wire);
    EXPECT_EQ(col.SqlType, want[i].sql);
    EXPECT_EQ(col.PrecisionSent, want[i].precision);
    EXPECT_EQ(col.ScaleSent, want[i].scale);
    EXPECT_EQ(col.BufSize, want[i].bufSize);
    // One row per buffer while MaxRowBlock is 0.
    EXPECT_EQ(col.Buffer.size(), static_cast<size_t>(want[i].bufSize));
    EXPECT_EQ(col.Lengths.size(), 1u);
    EXPECT_EQ(col.Indicators.size(), 1u);
    EXPECT_TRUE(col.SpoolFile.empty());
    rowWidth += want[i].bufSize + 1;
  }
  EXPECT_EQ(slot_->RowWidth, rowWidth);
  // c_bit was made NOT NULL, the others take NULL.
  EXPECT_EQ(slot_->ColDescs[16].Nullable, 0);
  EXPECT_EQ(slot_->ColDescs[0].Nullable, 1);
}

// The buffers hold one row whatever the rows a block may hold (the fetch
// takes a block's rows one at a time); the block keeps the rows asked for
// when the statement was described.
TEST_F(SybaseStatements, BuffersHoldOneRowWhateverTheBlock) {
  for (int rows : {0, 50, 32767}) {
    SCOPED_TRACE(rows);
    MaxRowBlock = rows;
    ASSERT_TRUE(Describe("select region, id from customers"));
    ASSERT_EQ(slot_->ColDescs.size(), 2u);
    for (const SybColDesc &col : slot_->ColDescs) {
      EXPECT_EQ(col.Buffer.size(), 4u);
      EXPECT_EQ(col.Lengths.size(), 1u);
      EXPECT_EQ(col.Indicators.size(), 1u);
    }
    EXPECT_EQ(slot_->RowWidth, 10);
    EXPECT_EQ(slot_->BlockRows, rows > 0 ? rows : 1);
  }
}

// The buffers of all the session's statements stay within their bound
// together: a describe that would pass it is refused with (3, 57, 0), the
// statement's entries kept; released entries give their room back.
TEST_F(SybaseStatements, TheSessionsBuffersStayWithinTheirBound) {
  MaxColBlock = 100000; // a text column's buffer: 100001 bytes
  QelReqAllocStmt(pair_.handle, 6);
  Answer();
  QelReqAllocStmt(pair_.handle, 7);
  Answer();
  const int64_t limit = QelBufferLimit;
  QelBufferLimit = QelBufferBytes + 250000;
  ASSERT_TRUE(Describe("select c_text from alltypes", QEL_REQ_PREPARE, 1));
  ASSERT_TRUE(Describe("select c_text from alltypes", QEL_REQ_PREPARE, 2));
  ASSERT_TRUE(Describe("select region from customers", QEL_REQ_PREPARE, 3));
  EXPECT_FALSE(Describe("select c_text from alltypes", QEL_REQ_PREPARE, 3));
  std::vector<ErrorTriple> errors = QelTakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].component, 3);
  EXPECT_EQ(errors[0].odbcIndex, 57);
  EXPECT_STREQ(QelSlot(3)->ColDescs.at(0).Name, "region");
  freedefreturn(QelSlot(1)->ColDescs);
  EXPECT_TRUE(Describe("select c_text from alltypes", QEL_REQ_PREPARE, 3));
  QelBufferLimit = limit;
}

TEST_F(SybaseStatements, NamesOfExpressionsAndLongNames) {
  const std::string alias(100, 'a');
  ASSERT_TRUE(Describe("select c_int + 1, c_int as " + alias + " from alltypes"));
  ASSERT_EQ(slot_->ColDescs.size(), 2u);
  EXPECT_STREQ(slot_->ColDescs[0].Name, "(expr)");
  EXPECT_EQ(std::string(slot_->ColDescs[1].Name), alias.substr(0, 79));
}

TEST_F(SybaseStatements, CatalogRequestsNameTheirColumns) {
  // A tables result: five columns from the list, a sixth from the server.
  ASSERT_TRUE(Describe("select 'q', 'o', name, 'TABLE', 'r', id from sysobjects", QEL_REQ_TABLES));
  ASSERT_EQ(slot_->ColDescs.size(), 6u);
  const SybColDesc &remarks = slot_->ColDescs[4];
  EXPECT_STREQ(remarks.Name, "remarks");
  EXPECT_EQ(remarks.SqlType, QEL_SQL_VARCHAR);
  EXPECT_EQ(remarks.PrecisionSent, 254);
  EXPECT_EQ(remarks.BufSize, 255);
  EXPECT_EQ(remarks.Nullable, 1);
  EXPECT_FALSE(remarks.Identity);
  EXPECT_STREQ(slot_->ColDescs[2].Name, "table_name");
  EXPECT_STREQ(slot_->ColDescs[5].Name, "id");
  EXPECT_EQ(slot_->ColDescs[5].SqlType, QEL_SQL_INTEGER);
  // A small column is bound as a smallint, whatever the server sends.
  ASSERT_TRUE(
      Describe("select 'q', 'o', 't', 'c', 'not a number' from sysobjects", QEL_REQ_COLUMNS));
  const SybColDesc &dataType = slot_->ColDescs[4];
  EXPECT_STREQ(dataType.Name, "data_type");
  EXPECT_EQ(dataType.BindType, CS_SMALLINT_TYPE);
  EXPECT_EQ(dataType.BufSize, 2);
  EXPECT_EQ(dataType.Nullable, 0);
  EXPECT_FALSE(dataType.Identity);
}

TEST_F(SybaseStatements, TooLargeBuffersAreRefusedAndTheOldEntriesKept) {
  ASSERT_TRUE(Describe("select region, id from customers"));
  MaxColBlock = INT_MAX - 1;
  MaxRowBlock = 1000;
  EXPECT_FALSE(Describe("select c_text from alltypes"));
  EXPECT_EQ(slot_->ColDescs.size(), 2u);
  EXPECT_STREQ(slot_->ColDescs[0].Name, "region");
  std::vector<ErrorTriple> errors = QelPendingErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].component, 3);
  EXPECT_EQ(errors[0].odbcIndex, 57);
  // No columns: no entries.
  EXPECT_TRUE(QelDescribeResultSet(1, slot_->Command, QEL_REQ_PREPARE, 0));
  EXPECT_EQ(slot_->ColDescs.size(), 0u);
  EXPECT_TRUE(slot_->ColDescs.empty());
}

TEST_F(SybaseStatements, AllocationAndRelease) {
  EXPECT_EQ(slot_->ClientHandle, 5);
  EXPECT_EQ(slot_->CursorName, "SQL_CURSYB0");
  EXPECT_NE(slot_->Command, nullptr);
  EXPECT_EQ(slot_->ProcNumber, -1);
  EXPECT_EQ(slot_->EscapeScan, 1);
  // A released record is reused with a command of its own.
  SybReleaseStmt(*slot_);
  EXPECT_EQ(QelSlot(1), nullptr);
  QelReqAllocStmt(pair_.handle, 6);
  Answer();
  SybStmtSlot *again = QelSlot(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ClientHandle, 6);
  EXPECT_NE(again->Command, nullptr);
  ASSERT_TRUE(Describe("select 1"));
}

TEST_F(SybaseStatements, AllocationRefusedByTheLayer) {
  const int records = SybStmt.size();
  ct::armCallFault("ct_cmd_alloc", 1, 77, "No command for you.");
  QelReqAllocStmt(pair_.handle, 8);
  std::string payload;
  ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
  // 2000, handle 8, the callback's triple (4, 56, 77), statement 0.
  EXPECT_EQ(payload, std::string("\x07\xd0\0\0\0\x08\0\x01\0\x04\0\x38\0\0\0\x4d\0\0\0\0", 20));
  EXPECT_EQ(QelErrorIsSet, 0);
  std::string text;
  EXPECT_TRUE(QelGetError(77, &text));
  EXPECT_EQ(text, "No command for you.");
  // The table keeps its size; the next allocation takes the next record.
  EXPECT_EQ(SybStmt.size(), records);
  QelReqAllocStmt(pair_.handle, 9);
  Answer();
  ASSERT_NE(QelSlot(2), nullptr);
  EXPECT_EQ(QelSlot(2)->ClientHandle, 9);
  EXPECT_EQ(QelSlot(2)->CursorName, "SQL_CURSYB1");
}

TEST_F(SybaseStatements, ReleasingEntriesRemovesTheirSpoolFiles) {
  zortest::TempDir dir;
  std::string spool = dir.File("spool");
  zortest::WriteFile(spool, "long value");
  std::vector<SybColDesc> entries(2);
  entries[1].SpoolFile = spool;
  freedefreturn(entries);
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(access(spool.c_str(), F_OK), 0);
}

// ---------------------------------------------------------------------------
// Parameter records cut short.

// One ParamValue record: its head, then the value's bytes.
std::string Record(int set, int param, int wire, int sqlType, const std::string &value) {
  std::string r;
  auto i2 = [&](int v) { r += static_cast<char>((v >> 8) & 255), r += static_cast<char>(v & 255); };
  auto i4 = [&](int v) {
    i2((v >> 16) & 0xffff);
    i2(v & 0xffff);
  };
  i4(set), i2(param), i2(1), i2(wire), i2(sqlType), i4(10), i2(0), i2(1);
  return r + value;
}

TEST_F(SybaseStatements, ParameterRecordsCutAtEveryByteAreRefused) {
  static char text[] = "insert into alltypes(c_int, c_varchar, c_float, c_datetime, c_bit)"
                       " values(?, ?, ?, ?, 0)";
  ASSERT_EQ(QelReqPrepare(pair_.handle, 1, text, QEL_REQ_PREPARE), 1);
  Answer();
  ASSERT_EQ(QelTakeErrors().size(), 0u);
  const std::string int4 = Record(1, 1, QEL_W_INT4, 4, std::string("\0\0\0\x07", 4));
  const std::string text4 = Record(1, 2, QEL_W_CHAR, 12, std::string("\0\0\0\x05hello", 9));
  const std::string text2 = Record(1, 2, QEL_W_SHORTCHAR, 12, std::string("\0\x02hi", 4));
  const std::string real8 = Record(1, 3, QEL_W_DOUBLE, 8, std::string("\x40\x04\0\0\0\0\0\0", 8));
  // 1998-07-04 10:20:30, fraction 0.
  const std::string stamp = Record(
      1, 4, QEL_W_TIMESTAMP, 11, std::string("\x07\xce\0\x07\0\x04\0\x0a\0\x14\0\x1e\0\0\0\0", 16));
  struct Case {
    const char *what;
    std::string body;
    int nvalues;
  } cases[] = {
      {"an integer", int4, 1},
      {"a counted text", text4, 1},
      {"a short text", text2, 1},
      {"a double", real8, 1},
      {"a timestamp", stamp, 1},
      {"two records", int4 + text4, 2},
      {"every kind", int4 + text2 + real8 + stamp, 4},
  };
  // (3, 10, 0) in a 2013 for handle 5: code, handle, one triple, flag, set.
  const std::string refused("\x07\xdd\0\0\0\x05\0\x01\0\x03\0\x0a\0\0\0\0", 16);
  for (const Case &k : cases) {
    for (size_t cut = 0; cut < k.body.size(); cut++) {
      SCOPED_TRACE(std::string(k.what) + ", cut at " + std::to_string(cut));
      // The bytes sit in a block of exactly their length, so a read past
      // them shows under the sanitizers.
      std::vector<char> block(k.body.begin(), k.body.begin() + static_cast<ptrdiff_t>(cut));
      EXPECT_EQ(QelReqBindParam(pair_.handle, 1, k.nvalues, 1, block.data(), static_cast<int>(cut),
                                QEL_REQ_BINDPARAM),
                0);
      std::string payload;
      ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
      EXPECT_EQ(payload.substr(0, refused.size()), refused);
    }
    SCOPED_TRACE(k.what);
    std::vector<char> whole(k.body.begin(), k.body.end());
    EXPECT_EQ(QelReqBindParam(pair_.handle, 1, k.nvalues, 1, whole.data(),
                              static_cast<int>(whole.size()), QEL_REQ_BINDPARAM),
              1);
    Answer();
    EXPECT_EQ(QelTakeErrors().size(), 0u);
  }
}

// ---------------------------------------------------------------------------
// A statement whose SELECT holds a FOR clause answers one row per block.
// (The layer refuses such a text at a dynamic prepare, so the statement is
// marked by hand after a plain one ran.)

TEST_F(SybaseStatements, AForClauseEndsEveryBlockAfterItsRow) {
  static char text[] = "select region, id, name from customers order by id";
  ASSERT_EQ(QelReqPrepare(pair_.handle, 1, text, QEL_REQ_PREPARE), 1);
  Answer();
  ASSERT_EQ(QelReqExecute(pair_.handle, 1, QEL_REQ_EXECUTE), 1);
  Answer();
  ASSERT_EQ(QelTakeErrors().size(), 0u);
  slot_->CursorOption = 1;
  // Each answer: one packet of 2010 (code, handle 5, a zero triple, more 0)
  // with its end state and value count; the last finds no row.
  struct Block {
    int endState, values;
  };
  for (const Block &want : {Block{1, 3}, Block{1, 3}, Block{0, 0}}) {
    QelReqFetchLine(pair_.handle, 1);
    std::string payload;
    ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
    ASSERT_GE(payload.size(), 22u);
    EXPECT_EQ(payload.substr(0, 16), std::string("\x07\xda\0\0\0\x05\0\x01\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(payload[16], 0); // no packet follows
    EXPECT_EQ(payload[17], want.endState);
    EXPECT_EQ(payload.substr(18, 4), std::string("\0\0\0", 3) + static_cast<char>(want.values));
  }
}

// Data the client sent while a block is built ends it after the row in
// hand when its first packet fills: rows of 103 bytes, 19 to a packet.
TEST_F(SybaseStatements, ClientDataEndsTheBlockAtItsFirstPacket) {
  CS_COMMAND *cmd = slot_->Command;
  auto run = [&](const std::string &sql) {
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED)
        << sql;
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED) << sql;
    CS_INT type = 0;
    CS_RETCODE rc;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    }
    EXPECT_EQ(rc, CS_END_RESULTS) << sql;
  };
  run("create table early(k int, s varchar(95))");
  for (int k = 1; k <= 40; k++)
    run("insert into early values(" + std::to_string(k) + ", '" + std::string(95, 'e') + "')");
  static char text[] = "select k, s from early order by k";
  ASSERT_EQ(QelReqPrepare(pair_.handle, 1, text, QEL_REQ_PREPARE), 1);
  Answer();
  ASSERT_EQ(QelReqExecute(pair_.handle, 1, QEL_REQ_EXECUTE), 1);
  Answer();
  ASSERT_EQ(QelTakeErrors().size(), 0u);
  ASSERT_EQ(write(pair_.client(), "x", 1), 1);
  QelReqFetchLine(pair_.handle, 1);
  std::string payload;
  ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
  ASSERT_GE(payload.size(), 22u);
  EXPECT_EQ(payload.substr(0, 2), "\x07\xda");
  EXPECT_EQ(payload[16], 0);                                      // the only packet
  EXPECT_EQ(payload[17], 1);                                      // more rows may follow
  EXPECT_EQ(payload.substr(18, 4), std::string("\0\0\0\x28", 4)); // 20 rows
  EXPECT_EQ(payload.size(), 22u + 20u * 103u);
}

// Request 1009 reads nothing when a check fails: 2009's failure form (the
// last state, no bytes) with the pending list, its own triple added; a
// value used up under the maximum column size adds none.
TEST_F(SybaseStatements, PieceRequestsAreCheckedBeforeAnyRead) {
  slot_->NbCols = 1;
  slot_->ColDescs.resize(2);
  slot_->MaxColSize = 5;
  slot_->ColDescs[0].LongRead = 5;
  const std::string before = " 00 04 00 38 00 00 00 D0"; // (4, S1000, 208)
  const std::string badColumn = " 00 02" + before + " 00 03 00 38 00 00 00 00";
  const struct {
    const char *name;
    int column, maxBytes;
    std::string errors;
  } cases[] = {
      {"no bytes asked", 1, 0, " 00 02" + before + " 00 03 00 39 00 00 00 00"},
      {"column 0", 0, 10, badColumn},
      {"past the result", 2, 10, badColumn},
      {"past the entries", 3, 10, badColumn},
      {"used up", 1, 10, " 00 01" + before},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, 208);
    QelReqFetchCol(pair_.handle, 1, static_cast<short>(k.column), k.maxBytes);
    std::string payload;
    ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
    EXPECT_EQ(zortest::HexOf(payload), "07 D9 00 00 00 05" + k.errors + " FF FF FF FE 00 00 00 00");
    EXPECT_EQ(slot_->ColDescs[0].LongRead, 5);
  }
}

// A value cut without spool file goes out from its buffer in as many
// pieces as the requests ask; only the piece that ends it says so.
TEST_F(SybaseStatements, ACutValueHeldInItsBufferGoesOutWhole) {
  slot_->NbCols = 1;
  slot_->ColDescs.resize(1);
  SybColDesc &col = slot_->ColDescs[0];
  col.WireType = QEL_W_BINARY;
  col.BufSize = 250;
  col.Buffer.resize(250);
  for (size_t i = 0; i < col.Buffer.size(); i++) col.Buffer[i] = static_cast<char>(i);
  col.Lengths.assign(1, 250);
  col.Indicators.assign(1, 0);
  col.CutSlot = 0;
  col.LongRead = 0;
  std::string got;
  const struct {
    int maxBytes;
    std::string state;
    size_t bytes;
  } pieces[] = {{100, " 00 00 00 96 00 00 00 64", 100},
                {100, " 00 00 00 32 00 00 00 64", 100},
                {100, " FF FF FF FE 00 00 00 32", 50}};
  for (const auto &k : pieces) {
    QelReqFetchCol(pair_.handle, 1, 1, k.maxBytes);
    std::string payload;
    ASSERT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
    ASSERT_EQ(payload.size(), 24 + k.bytes);
    // The head, then the piece's state (the bytes left after it, or the
    // last) and its length.
    EXPECT_EQ(zortest::HexOf(payload.substr(0, 24)),
              "07 D9 00 00 00 05 00 01 00 00 00 00 00 00 00 00" + k.state);
    got += payload.substr(24);
  }
  EXPECT_EQ(got, std::string(col.Buffer.begin(), col.Buffer.end()));
  EXPECT_EQ(col.CutSlot, -1);
}

} // namespace
