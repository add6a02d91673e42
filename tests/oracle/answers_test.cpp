// The Oracle back end's answers, byte for byte: each sender writes its
// layout with the error triple as it stands; the three answering handlers;
// and, through the real agent, the answers a client sees for them.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "../common/sender_test.h"
#include "agent_fixture.h"
#include "backend.h"
#include "harness.h"
#include "qelhandlers.h"

namespace {

using zortest::FromHex;
using zortest::HexCells;

using SenderTest = zortest::SenderTest;

// A statement with two result columns.
OraStmtSlot TwoColumns() {
  // Ten descriptor slots with only the first two filled, so any column past NbCols reads as all
  // zeros; the "more columns than described" case relies on this to show where the list stops.
  OraStmtSlot stmt;
  stmt.NbCols = 2;
  stmt.ColDescs.resize(10);
  // Each descriptor's wire type, SQL type, precision and scale are the four fields of one column
  // entry in the prepare and exec-direct answers (see cols below).
  stmt.ColDescs[0].WireType = 9;
  stmt.ColDescs[0].SqlType = 12;
  stmt.ColDescs[0].PrecisionSent = 14;
  stmt.ColDescs[1].WireType = 3;
  stmt.ColDescs[1].SqlType = 4;
  stmt.ColDescs[1].PrecisionSent = 10;
  stmt.ColDescs[1].ScaleSent = 0;
  return stmt;
}

// The error triple with nothing to report: component (2 bytes), ODBC index (2 bytes) and native
// error (4 bytes), all zero.
const char *const Zero = "0000 0000 00000000";

// Besides the shared senders' cases: those of this back end's senders and
// statements.
TEST_F(SenderTest, EachSenderWritesItsLayout) {
  // Written as 00000005 FFFFFFFF, so a negative count travels as its 32-bit two's complement.
  static const int32_t counts[] = {5, -1};
  static const int32_t one[] = {3};
  const OraStmtSlot two = TwoColumns();
  // The triple as it stands when a case's error number is 4; the cases set to 3 and -4 spell
  // theirs out as 0003 or FFFC, then 001F and 00000384 (31 and 900).
  const std::string t = zortest::kSenderTriple;
  // TwoColumns() as entries of 10 bytes each: wire type, SQL type, precision as 4 bytes, scale,
  // e.g. 0009 000C 0000000E 0000 for 9, 12, 14 and 0.
  const std::string cols = "0009 000C 0000000E 0000  0003 0004 0000000A 0000";
  std::vector<zortest::SenderCase> cases = zortest::SharedSenderCases();
  // Each case is a name, the component error set before the call, the call, and the expected hex.
  // For 2024, an error (3 or 4) sends a column count of 0 and no entries, while a warning (-4)
  // still describes both columns. For 2011, text goes out as 0000 and a NUL-ended string, a null
  // text as 0003 and the value. Asking for 12 columns gives a count of 000A: the two filled
  // entries, then eight zero entries of 20 hex digits each.
  cases.insert(
      cases.end(),
      {
          {"2000 none", 4, [](CSHandle c) { QelAswAllocStmt(c, -2, 0); },
           "07D0 FFFFFFFE 0001" + t + "00000000"},
          {"2007 no text", 4, [](CSHandle c) { QelAswError(c, 0, nullptr); },
           "07D7 00000000 0001" + t + "00"},
          {"2008", 4, [](CSHandle c) { QelAswExecute(c, 9, 2, 2, counts); },
           "07D8 00000009 0001" + t + "00000002 00000002 00000005 FFFFFFFF 0000"},
          {"2011 text", 4, [](CSHandle c) { QelAswGetInfo(c, "Y", 0, 0); },
           "07DB 0001" + t + "0000 5900"},
          {"2011 -1 value", 4, [](CSHandle c) { QelAswGetInfo(c, nullptr, -1, -1); },
           "07DB 0001" + t + "0003 FFFFFFFF"},
          {"2014", 4, [&two](CSHandle c) { QelAswPrepare(c, 9, 1, 2, 2, two); },
           "07DE 00000009 0001" + t + "0001 0002 0002" + cols},
          {"2014 more columns than described", 4,
           [&two](CSHandle c) { QelAswPrepare(c, 9, 1, 0, 12, two); },
           "07DE 00000009 0001" + t + "0001 0000 000A" + cols + std::string(8 * 20, '0')},
          {"2024 error 4: m = 0", 4,
           [&two](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, two); },
           "07E8 00000009 0001" + t + "0001 00000001 00000001 00000003 0000"},
          {"2024 error 3: m = 0", 3,
           [&two](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, two); },
           "07E8 00000009 0001 0003 001F 00000384 0001 00000001 00000001 00000003 0000"},
          {"2024 warning: columns", -4,
           [&two](CSHandle c) { QelAswExecDirect(c, 9, 1, 1, 1, one, two); },
           "07E8 00000009 0001 FFFC 001F 00000384 0001 00000001 00000001 00000003 0002" + cols},
      });
  // Runs every case, the shared ones included, and compares each packet with its hex.
  ExpectLayouts(cases);
}

TEST_F(SenderTest, NothingToReportIsOneZeroTriple) {
  // With no triple set, the 2019 (07E3) answer is 0001 followed by one zero triple.
  QelAswTransact(c_);
  EXPECT_EQ(HexCells(Packet()), HexCells(FromHex(std::string("07E3 0001") + Zero)));
  // A count of 0 with a null array writes no count entries, so the null pointer is never read;
  // only the trailing 0000 follows.
  QelAswExecute(c_, 1, 1, 0, nullptr);
  EXPECT_EQ(HexCells(Packet()),
            HexCells(FromHex(std::string("07D8 00000001 0001") + Zero + "00000001 00000000 0000")));
}

// One column described: display size, type name and flags come from the
// descriptor's SQL type, Oracle type, scale and nullability.
struct DescribeCase {
  // Inputs copied into one column descriptor, followed by the expected display size, type name and
  // flags.
  short dbType, sqlType, scale, nullable;
  int bufSize, precisionSent;
  int display;
  const char *typeName;
  short flags;
};

TEST_F(SenderTest, DescribeColEntries) {
  // Worked rows: display is normally BufSize, but where BufSize is 0 (the LONG types) it is
  // PrecisionSent, and for SQL type -3 it is the precision (10, not 20). Scale decides NUMBER (2)
  // against NUMERIC (0) for SQL type 3. Flag 0x01 appears exactly where nullable is 1. Types 23
  // and 24 carry 0x100 instead of 0x80, while type 99 takes its name from SQL type -4.
  const DescribeCase cases[] = {
      {1, 12, 0, 1, 15, 14, 14, "VARCHAR2", 0x40 | 0x01 | 0x10 | 0x80},
      {96, 1, 0, 0, 11, 10, 11, "CHAR", 0x40 | 0x10 | 0x80},
      {2, 3, 2, 1, 40, 10, 40, "NUMBER", 0x40 | 0x01 | 0x02 | 0x80},
      {2, 2, 0, 0, 40, 10, 40, "NUMERIC", 0x40 | 0x02 | 0x80},
      {2, 3, 0, 0, 40, 10, 40, "NUMERIC", 0x42 | 0x80},
      {2, 4, 0, 0, 4, 10, 4, "NUMBER(10)", 0x42 | 0x80},
      {2, 5, 0, 0, 2, 5, 2, "NUMBER(5)", 0x42 | 0x80},
      {2, 8, 0, 0, 8, 15, 8, "FLOAT(49)", 0x42 | 0x80},
      {2, 6, 0, 0, 8, 15, 8, "FLOAT(49)", 0x42 | 0x80},
      {2, 7, 0, 0, 4, 7, 4, "FLOAT(23)", 0x42 | 0x80},
      {2, -7, 0, 0, 1, 1, 1, "NUMBER(1)", 0x42 | 0x80},
      {2, -6, 0, 0, 1, 3, 1, "NUMBER(3)", 0x42 | 0x80},
      {2, -5, 0, 0, 40, 19, 40, "INTEGER", 0x42 | 0x80},
      {8, -1, 0, 1, 0, 65535, 65535, "LONG VARCHAR", 0x40 | 0x01 | 0x10 | 0x80},
      {11, 1, 0, 0, 18, 18, 18, "ROWID", 0x40 | 0x08 | 0x80},
      {12, 11, 0, 1, 16, 19, 16, "DATE", 0x40 | 0x01 | 0x80},
      {12, 9, 0, 0, 6, 10, 6, "DATE", 0x40 | 0x80},
      {12, 10, 0, 0, 6, 8, 6, "DATE", 0x40 | 0x80},
      {23, -2, 0, 0, 20, 10, 20, "RAW", 0x40 | 0x100},
      {23, -3, 0, 0, 20, 10, 10, "RAW", 0x40 | 0x100},
      {24, -4, 0, 1, 0, 70000, 70000, "LONG RAW", 0x40 | 0x01 | 0x100},
      {106, 12, 0, 0, 255, 255, 255, "MLSLABEL", 0x40 | 0x80},
      {99, -4, 0, 0, 0, 100, 100, "LONG RAW", 0x40 | 0x80},
  };
  for (const DescribeCase &k : cases) {
    // Labels a failing case by its Oracle and SQL types, e.g. "2/3".
    SCOPED_TRACE(std::to_string(k.dbType) + "/" + std::to_string(k.sqlType));
    OraStmtSlot stmt;
    stmt.ColDescs.resize(1);
    OraColDesc &col = stmt.ColDescs[0];
    std::strcpy(col.Name, "C1");
    col.DbType = k.dbType;
    col.SqlType = k.sqlType;
    col.Scale = k.scale;
    col.Nullable = k.nullable;
    col.BufSize = k.bufSize;
    col.PrecisionSent = k.precisionSent;
    // Statement 5, one column asked; the answer is compared with the shared layout for a column
    // named C1.
    QelAswDescribeCol(c_, 5, 1, stmt);
    EXPECT_EQ(HexCells(Packet()),
              HexCells(zortest::DescribeColAnswer("C1", k.display, k.typeName, k.flags)));
  }
}

TEST_F(SenderTest, DescribeColNameFillingItsWholeField) {
  OraStmtSlot stmt;
  stmt.ColDescs.resize(2);
  // The name fills its whole field with no terminating NUL.
  std::memset(stmt.ColDescs[0].Name, 'N', sizeof stmt.ColDescs[0].Name); // no NUL
  std::strcpy(stmt.ColDescs[1].Name, "SECOND");
  // Three columns are asked for but only two slots exist, so the count field must say 2.
  QelAswDescribeCol(c_, 5, 3, stmt); // three asked, two described
  std::string p = Packet();
  ASSERT_GT(p.size(), 18u);
  // Bytes 16 and 17 of the packet hold the column count.
  EXPECT_EQ(HexCells(p.substr(16, 2)), "00 02 ");
  // Each entry carries its name twice, each copy followed by a NUL, even when the field itself
  // holds none.
  EXPECT_NE(p.find(std::string(80, 'N') + '\0' + std::string(80, 'N') + '\0'), std::string::npos);
  EXPECT_NE(p.find(std::string("SECOND\0SECOND\0", 14)), std::string::npos);
}

TEST_F(SenderTest, CapabilityIs102Bytes) {
  // A nonzero triple is set first, so the test can show that the capability answer neither sends
  // it nor clears it.
  SetTriple(4, 31, 900);
  QelReqCapability(c_);
  std::string p = Packet();
  // Two code bytes (2035, 07F3) followed by one byte per request number 0 to 99.
  ASSERT_EQ(p.size(), 102u);
  EXPECT_EQ(HexCells(p.substr(0, 2)), "07 F3 ");
  std::string served;
  // Every byte must be 0 or 1; the numbers flagged 1 are collected in order.
  for (int i = 0; i < 100; i++)
    if (p[2 + i] == 1)
      served += std::to_string(i) + " ";
    else
      EXPECT_EQ(p[2 + i], 0) << "byte " << i;
  // The served numbers: 1 to 23, 40 to 55, 57, 60 to 67, 71 and 72.
  std::string expected;
  for (int i = 1; i <= 23; i++) expected += std::to_string(i) + " ";
  for (int i = 40; i <= 55; i++) expected += std::to_string(i) + " ";
  expected += "57 ";
  for (int i = 60; i <= 67; i++) expected += std::to_string(i) + " ";
  expected += "71 72 ";
  EXPECT_EQ(served, expected);
  // The triple is left alone.
  EXPECT_EQ(QELComponentError, 4);
  EXPECT_EQ(QELNativeError, 900);
}

TEST_F(SenderTest, UnknownCodeIsFourteenZeroBytes) {
  // As with the capability answer, the triple must survive the call untouched.
  SetTriple(4, 31, 900);
  QelUnknownCode(c_);
  // No code and no triple, only zeros.
  EXPECT_EQ(Packet(), std::string(14, '\0'));
  EXPECT_EQ(QELComponentError, 4);
}

TEST_F(SenderTest, BindColOfNoStatementIsRefused) {
  // Zero, negative, a small number with no statement allocated, and one far out of range: each is
  // refused the same way.
  for (int s : {0, -1, 1, 100000}) {
    SCOPED_TRACE(s);
    // Cleared first so the triple in the answer is the refusal's own: component 3, index 56
    // (0x38), native 0.
    SetTriple(0, 0, 0);
    QelReqBindCol(c_, s, 1, nullptr, 0);
    EXPECT_EQ(HexCells(Packet()), HexCells(FromHex("07D1 00000000 0001 0003 0038 00000000")));
  }
}

// Through the real agent.
class AnswersAgentTest : public OracleAgentTest {};

TEST_F(AnswersAgentTest, HandlersThatOnlyAnswer) {
  StartAgent();
  QelClient &c = Client();
  // The same map the sender writes: 0 is off, 1 and 72 are on, 73 is off.
  QclAnswer cap = c.Capability();
  ASSERT_TRUE(cap.ok);
  EXPECT_EQ(cap.code, 2035);
  ASSERT_EQ(cap.map.size(), 100u);
  EXPECT_EQ(cap.map[0], 0);
  EXPECT_EQ(cap.map[1], 1);
  EXPECT_EQ(cap.map[72], 1);
  EXPECT_EQ(cap.map[73], 0);

  // Codes with no handler, including 0 and a negative one, each followed by bytes the agent must
  // skip.
  for (int code : {1025, 1026, 999, 1036, -1, 0}) {
    SCOPED_TRACE(code);
    QclAnswer unknown = c.Raw(QclInt2(code) + "trailing");
    ASSERT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.code, 0);
    // The 14 zero bytes of QelUnknownCode, less the two the client reads as the code.
    EXPECT_EQ(unknown.piece, std::string(12, '\0'));
  }
  std::string trace = Trace();
  EXPECT_NE(trace.find("QelUnknownCode()"), std::string::npos);
  // The capability request is answered but writes no trace line of its own.
  EXPECT_EQ(trace.find("QelReqCapability"), std::string::npos);
}

TEST_F(AnswersAgentTest, BindColCarriesThePreviousTriple) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  // 0x5151 is the client's handle, echoed back in later answers for this statement.
  QclAnswer alloc = c.AllocStmt(0x5151);
  ASSERT_TRUE(alloc.ok);
  ASSERT_GT(alloc.statement, 0);
  int s = alloc.statement;

  // After a success, a zero triple.
  QclAnswer bind = c.BindCol(s, 1);
  ASSERT_TRUE(bind.ok);
  EXPECT_EQ(bind.code, 2001);
  EXPECT_EQ(bind.handle, 0x5151);
  EXPECT_EQ(bind.triple(), QclTriple{});

  // After a failure, that failure's triple.
  QclAnswer failed = c.SetConnectOption(101, 1); // access mode read-only: not supported
  ASSERT_TRUE(failed.ok);
  ASSERT_EQ(failed.triple().component, 3);
  bind = c.BindCol(s, 2);
  ASSERT_TRUE(bind.ok);
  EXPECT_EQ(bind.triple(), failed.triple());
  EXPECT_EQ(bind.handle, 0x5151);
  EXPECT_NE(Trace().find("QelReqBindCol()"), std::string::npos);
}

// A long result comes as row blocks of several packets (2010, then 2025s);
// the client reassembles them, every row whole, and asks again while the
// end state says more rows may follow.
TEST_F(AnswersAgentTest, RowBlocksSpanPackets) {
  // The setup runs through the Oracle client layer in this process, before the agent starts.
  ASSERT_EQ(RunSql("CREATE TABLE digits (n NUMBER(2), word VARCHAR2(20))"), 0);
  for (int i = 0; i < 10; i++)
    ASSERT_EQ(RunSql("INSERT INTO digits VALUES (" + std::to_string(i) + ", 'digit number " +
                     std::to_string(i) + "')"),
              0);
  // No debug trace, so the long fetch loop below writes no trace output.
  StartQuietSession();
  QelClient &c = Client();
  QclAnswer alloc = c.AllocStmt(77);
  ASSERT_TRUE(alloc.ok);
  int s = alloc.statement;
  // A three-way cross join of the ten rows gives 10 × 10 × 10 = 1000 rows of four values each.
  QclAnswer prepared =
      c.Prepare(s, "SELECT a.n, b.n, c.n, a.word FROM digits a, digits b, digits c");
  ASSERT_TRUE(prepared.ok);
  ASSERT_EQ(prepared.triple(), QclTriple{});
  ASSERT_EQ(prepared.columns.size(), 4u);
  ASSERT_EQ(c.Execute(s).triple(), QclTriple{});

  // Every distinct triple of digits seen; all 1000 must appear once the loop ends.
  std::set<std::string> seen;
  size_t longest = 0;
  int answers = 0;
  for (;;) {
    QclAnswer block = c.FetchLine(s);
    ASSERT_TRUE(block.ok);
    ASSERT_EQ(block.triple(), QclTriple{});
    ASSERT_EQ(block.code, 2010);
    EXPECT_EQ(block.handle, 77);
    ASSERT_FALSE(block.packetCodes.empty());
    // The first packet carries 2010, and every continuation packet carries 2025.
    for (size_t i = 1; i < block.packetCodes.size(); i++) EXPECT_EQ(block.packetCodes[i], 2025);
    int values = 0;
    // The values counted per packet must add up to four per row, so no row is split or dropped
    // across packets.
    for (int v : block.packetValues) values += v;
    EXPECT_EQ(values, static_cast<int>(block.rows.size() * 4));
    longest = std::max(longest, block.packetCodes.size());
    for (const QclRow &row : block.rows) {
      ASSERT_EQ(row.size(), 4u);
      // The fourth value comes from the same row as the first, so a reassembled row that mixed
      // values would fail here.
      EXPECT_EQ(row[3].Text(), "digit number " + row[0].Text());
      seen.insert(row[0].Text() + row[1].Text() + row[2].Text());
    }
    ++answers;
    // An end state of 0 means no more rows; any other value asks again.
    if (block.endState == 0) break;
    ASSERT_LT(answers, 1000) << "the rows never end";
  }
  EXPECT_EQ(seen.size(), 1000u);
  // Without an answer of two or more packets, the reassembly would never have been exercised.
  EXPECT_GT(longest, 1u) << "no answer spanned two packets";
}

} // namespace
