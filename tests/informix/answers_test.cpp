// The Informix back end's answers, byte for byte: each sender writes its
// layout with the error triple as it stands; 2005's sizes, type names and
// flags; 2024's column count; the capability map and the answer to an
// unknown code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/hex.h"
#include "../common/sender_test.h"
#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

using zortest::FromHex;
using zortest::HexCells;

using SenderTest = zortest::SenderTest;

// A statement with three result columns, the last one added for ordering.
IfxStmtSlot ThreeColumns() {
  // Builds a slot whose NbCols of 3 includes the added ordering column, so a sender that leaves
  // out AddedOrderColumns describes two columns. Each column's WireType, SqlType and PrecisionSent
  // are the three values the expected layouts below spell out in hex.
  IfxStmtSlot stmt;
  stmt.NbCols = 3;
  stmt.AddedOrderColumns = 1;
  // Columns holds more entries than NbCols, so the expected layouts, which show two or three
  // column entries, prove the senders go by NbCols and AddedOrderColumns and not by
  // Columns.size().
  stmt.Columns.resize(10);
  stmt.Columns[0] = IfxColumn{};
  stmt.Columns[0].WireType = 9;
  stmt.Columns[0].SqlType = 12;
  stmt.Columns[0].PrecisionSent = 14;
  stmt.Columns[1].WireType = 3;
  stmt.Columns[1].SqlType = 4;
  stmt.Columns[1].PrecisionSent = 10;
  stmt.Columns[2].WireType = 2;
  stmt.Columns[2].SqlType = 5;
  stmt.Columns[2].PrecisionSent = 5;
  return stmt;
}

// An all-zero error triple in the hex notation: two 2-byte cells and one 4-byte cell.
const char *const Zero = "0000 0000 00000000";

// Besides the shared senders' cases: those of this back end's senders and
// statements.
TEST_F(SenderTest, EachSenderWritesItsLayout) {
  // Row counts for the 2008 case; the -1 appears unchanged in the layout as FFFFFFFF.
  static const int32_t counts[] = {5, -1};
  static const int32_t one[] = {3};
  const IfxStmtSlot three = ThreeColumns();
  // Cases whose second field is 4 expect kSenderTriple in their layout; the 2024 cases with 3, -3
  // and 0 spell their triple out in full.
  const std::string t = zortest::kSenderTriple;
  // The two client columns of ThreeColumns as they appear on the wire: WireType, SqlType,
  // PrecisionSent and a two-byte zero each. all appends the added third column.
  const std::string two = "0009 000C 0000000E 0000  0003 0004 0000000A 0000";
  const std::string all = two + " 0002 0005 00000005 0000";
  // The shared cases run first, and this back end's cases are appended to them.
  std::vector<zortest::SenderCase> cases = zortest::SharedSenderCases();
  // The 2024 cases fix the closing column count. It is 0000 when the second field is 3 or 4. It is
  // 0002, followed by the two client columns, when the field is -3. It is 0003, followed by all
  // three columns, once AddedOrderColumns is 0.
  cases.insert(
      cases.end(),
      {
          {"2000 none", 4, [](CSHandle c) { QelAswAllocStmt(c, 9, 0); },
           "07D0 00000009 0001" + t + "00000000"},
          {"2008: the Int2 0 of no columns", 4,
           [](CSHandle c) { QelAswExecute(c, 9, 2, 2, counts); },
           "07D8 00000009 0001" + t + "00000002 00000002 00000005 FFFFFFFF 0000"},
          {"2011 text", 4, [](CSHandle c) { QelAswGetInfo(c, "Y", 0, -1); },
           "07DB 0001" + t + "0000 5900"},
          {"2014", 4, [&three](CSHandle c) { QelAswPrepare(c, 9, 1, 2, 2, three); },
           "07DE 00000009 0001" + t + "0001 0002 0002" + two},
          {"2024 error 4: m = 0", 4,
           [&three](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, three); },
           "07E8 00000009 0001" + t + "0001 00000001 00000001 00000003 0000"},
          {"2024 error 3: m = 0", 3,
           [&three](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, three); },
           "07E8 00000009 0001 0003 001F 00000384 0001 00000001 00000001 00000003 0000"},
          {"2024 warning: the client's columns, not the added one", -3,
           [&three](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, three); },
           "07E8 00000009 0001 FFFD 001F 00000384 0001 00000001 00000001 00000003 0002" + two},
          {"2024 no error", 0,
           [&three](CSHandle c) {
             // With AddedOrderColumns at 0, all three columns count as the client's, so the layout
             // ends with 0003 and three column entries.
             IfxStmtSlot s = three;
             s.AddedOrderColumns = 0;
             // No row counts: a count of 0 and a null array, written as 00000000 with no entries
             // after it.
             QelAswExecDirect(c, 9, 1, 1, 0, nullptr, s);
           },
           "07E8 00000009 0001 0000 001F 00000384 0001 00000001 00000000 0003" + all},
      });
  ExpectLayouts(cases);
}

// With no error set, Transact writes only its code, a triple count of one and that one zero
// triple.
TEST_F(SenderTest, NothingToReportIsOneZeroTriple) {
  QelAswTransact(c_);
  EXPECT_EQ(HexCells(Packet()), HexCells(FromHex(std::string("07E3 0001") + Zero)));
}

// One column of answer 2005: the size by SQL type, the type name and
// flags by engine type.
struct DescribeCase {
  // The first five fields set the column before it is described; size, typeName and flags are what
  // answer 2005 must carry for it.
  short engineType, sqlType, nullable;
  int rowSize, precision;
  // The size follows the SQL type rather than copying rowSize or precision. The MONEY row shows
  // this: a row size of 19 and a precision of 16 give a size of 18.
  int size;
  const char *typeName;
  short flags;
};

TEST_F(SenderTest, DescribeColEntries) {
  // Worked cases: SQL type 1 gives the row size (11, and 5 for engine type 42), SQL type 12 gives
  // the precision (20), and SQL types 0 and 99 give a size of 0. An engine type outside the table
  // (42) or SQLNULL gives an empty type name. The same engine type SQLDTIME gives different names
  // for SQL types 10 and 11.
  const DescribeCase cases[] = {
      {SQLVCHAR, 12, 1, 21, 20, 20, "varchar", 0x0D1}, // the Part's nullable VARCHAR
      {SQLSERIAL, 4, 0, 4, 10, 4, "serial", 0x088},    // a SERIAL that is not nullable
      {SQLTEXT, -1, 1, 0, 2147483647, 2147483647, "text", 0x151},
      {SQLMONEY, 3, 1, 19, 16, 18, "money", 0x0C7}, // a buffer of p + 3, p + 2 told
      {SQLCHAR, 1, 1, 11, 10, 11, "char", 0x0D1},
      {SQLSMINT, 5, 1, 2, 5, 2, "smallint", 0x0C3},
      {SQLSMINT, -6, 0, 2, 3, 2, "smallint", 0x0C2}, // TINYINT is 2 bytes here
      {SQLINT, 4, 1, 4, 10, 4, "integer", 0x0C3},
      {SQLFLOAT, 8, 1, 8, 15, 8, "float", 0x0C3},
      {SQLFLOAT, 6, 1, 8, 15, 8, "float", 0x0C3},
      {SQLSMFLOAT, 7, 1, 4, 7, 4, "real", 0x0C1},
      {SQLDECIMAL, 2, 1, 19, 16, 18, "decimal", 0x0C3},
      {SQLDATE, 9, 1, 6, 10, 6, "date", 0x0C1},
      {SQLDTIME, 10, 1, 6, 8, 6, "datetime hour to second", 0x0C1},
      {SQLDTIME, 11, 1, 16, 26, 16, "datetime year to fraction(5)", 0x0C1},
      {SQLDTIME, 9, 1, 6, 10, 6, "datetime year to fraction(5)", 0x0C1},
      {SQLBYTES, -4, 1, 0, 2147483647, 2147483647, "byte", 0x141},
      {SQLINTERVAL, 1, 1, 30, 30, 30, "interval year to fraction(5)", 0x0C1},
      {SQLINT, -7, 0, 1, 1, 1, "integer", 0x0C2},
      {SQLCHAR, -5, 0, 20, 19, 40, "char", 0x0D0},
      {SQLCHAR, -2, 0, 9, 8, 9, "char", 0x0D0},
      {SQLCHAR, -3, 0, 9, 8, 8, "char", 0x0D0},
      // Outside the tables: a size of 0, an empty type name, the entry's shape.
      {SQLNULL, 0, 1, 5, 5, 0, "", 0x0C1},
      {SQLCHAR, 99, 0, 5, 5, 0, "char", 0x0D0},
      {42, 1, 0, 5, 5, 5, "", 0x0C0},
  };
  // Each case builds a fresh one-column slot named c1 and describes it on statement 5. The packet
  // must equal what DescribeColAnswer builds from the expected size, type name and flags.
  for (const DescribeCase &k : cases) {
    SCOPED_TRACE(std::to_string(k.engineType) + "/" + std::to_string(k.sqlType));
    IfxStmtSlot stmt;
    stmt.Columns.resize(1);
    IfxColumn &col = stmt.Columns[0];
    std::strcpy(col.Name, "c1");
    col.DbType = k.engineType;
    col.SqlType = k.sqlType;
    col.Nullable = k.nullable;
    col.BufSize = k.rowSize;
    col.PrecisionSent = k.precision;
    QelAswDescribeCol(c_, 5, 1, stmt);
    EXPECT_EQ(HexCells(Packet()),
              HexCells(zortest::DescribeColAnswer("c1", k.size, k.typeName, k.flags)));
  }
}

TEST_F(SenderTest, DescribeColSendsTheClientsColumnsItHas) {
  IfxStmtSlot stmt = ThreeColumns();
  // The slot keeps only two columns while NbCols is 3 and three are asked. The answer therefore
  // carries a count of 2, in bytes 16 and 17.
  stmt.Columns.resize(2);
  // The first name fills its whole array with no terminator. The packet must still hold a run of
  // 80 N's ended by a NUL, twice in a row, the same shape the find for "second" checks.
  std::memset(stmt.Columns[0].Name, 'N', sizeof stmt.Columns[0].Name); // no NUL
  std::strcpy(stmt.Columns[1].Name, "second");
  QelAswDescribeCol(c_, 5, 3, stmt); // three asked, two described
  std::string p = Packet();
  // Guarantees that substr(16, 2) reads two bytes that are really in the packet.
  ASSERT_GT(p.size(), 18u);
  EXPECT_EQ(HexCells(p.substr(16, 2)), "00 02 ");
  EXPECT_NE(p.find(std::string(80, 'N') + '\0' + std::string(80, 'N') + '\0'), std::string::npos);
  EXPECT_NE(p.find(std::string("second\0second\0", 14)), std::string::npos);
}

TEST_F(SenderTest, CapabilityIs102BytesWithoutTriple) {
  // A triple is set first to show that the capability answer leaves it out. The packet is only the
  // two-byte code plus one byte per slot, 102 bytes.
  SetTriple(4, 31, 900);
  QelReqCapability(c_);
  std::string p = Packet();
  ASSERT_EQ(p.size(), 102u);
  EXPECT_EQ(HexCells(p.substr(0, 2)), "07 F3 ");
  std::string served;
  // Each of the 100 bytes after the code is 1 for a served slot. The loop lists those indexes, so
  // a change to the served set shows in the string.
  for (int i = 0; i < 100; i++)
    if (p[2 + i] == 1) served += std::to_string(i) + " ";
  // 50 entries: 1 to 23, 40 to 55, 57, 60 to 67, 71 and 72. Slot 0 and the gaps between these runs
  // are not served.
  EXPECT_EQ(served, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 40 41 42 43 44 45 "
                    "46 47 48 49 50 51 52 53 54 55 57 60 61 62 63 64 65 66 67 71 72 ");
}

TEST_F(SenderTest, UnknownCodeIs14ZeroBytesWithoutTrace) {
  SetTriple(4, 31, 900);
  QelUnknownCode(c_);
  // An unknown code answers with 14 zero bytes: no answer code and no triple, although a triple
  // was set just before.
  EXPECT_EQ(Packet(), std::string(14, '\0'));
  EXPECT_EQ(QELNativeError, 900); // the triple is left as it is
  EXPECT_FALSE(QelPolicy.traceUnknownCode);
}

} // namespace
