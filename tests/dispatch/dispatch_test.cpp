// The dispatcher: every request code decoded from its bytes into the
// handler call it makes, and every request cut short at each byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cslayer.h"
#include "mainserv.h"
#include "recording_backend.h"

namespace {

// 0x101 is 257, which is why every expected call below starts with 257.
constexpr CSHandle Conn = 0x101;

// Request bytes, written as the client writes them.
struct Req {
  std::vector<char> bytes;
  // The high byte goes first and only the low 16 bits are kept, so -3 is written as FF FD.
  Req &I2(int v) {
    bytes.push_back(char(v >> 8));
    bytes.push_back(char(v));
    return *this;
  }
  Req &I4(int v) {
    // The bytes go out high to low, so 3011 is written as 00 00 0B C3.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(v >> shift));
    return *this;
  }
  Req &T(const char *text) {
    // strlen + 1 also copies the terminating NUL, so each text is written followed by its NUL.
    bytes.insert(bytes.end(), text, text + strlen(text) + 1);
    return *this;
  }
  // Raw appends bytes exactly as given and is used for the trailing data that handlers receive as
  // a "rest".
  Req &Raw(std::initializer_list<int> raw) {
    for (int b : raw) bytes.push_back(char(b));
    return *this;
  }
};

Req Code(int code) { return Req().I2(code); }

struct Case {
  Req request;
  const char *call; // null: no handler is called
  // For example, BindCol with two trailing bytes has 2 + 4 + 2 = 8 field bytes; cutting inside the
  // tail only shortens the rest, so only the lengths below 8 must fail.
  size_t fields;    // bytes the dispatcher itself reads (0: all)
};

// Runs one request from a block of exactly its length, so that a read past
// the end is caught by the address checker.
int Perform(const std::vector<char> &bytes, size_t length) {
  // The block gets one byte when length is zero, so it is never an empty allocation; only length
  // bytes are copied and passed on.
  std::unique_ptr<char[]> block(new char[length ? length : 1]);
  memcpy(block.get(), bytes.data(), length);
  return PerformServer(Conn, block.get(), int(length));
}

// The cases use code 1025 with fields 2, so only its code is read; options 1015/4, 1021/103,
// 1022/0 and 1023/110 call no handler; transaction option 0 commits, 1 rolls back, and any other
// value goes to QelUnknownReqTransact; BindParam's 14 is 2 + 4 + 4 + 4, and ExecDirect's 16 is 2 +
// 4 + 2 ("y" and its NUL) + 4 + 4.
std::vector<Case> Cases() {
  return {
      {Code(1000).I4(77), "QelReqAllocStmt(257,77)", 0},
      {Code(1001).I4(3).I2(2), "QelReqBindCol(257,3,2,rest=0:)", 0},
      {Code(1001).I4(3).I2(2).Raw({0xAB, 0xCD}), "QelReqBindCol(257,3,2,rest=2:ABCD)", 8},
      {Code(1002).I4(4), "QelReqCancel(257,4)", 0},
      {Code(1003).I4(5).T("q").T("o").T("t").T("c"), "QelReqColumns(257,5,'q','o','t','c')", 0},
      {Code(1004).I2(200).T("db").T("").T("pw").T("").T("excel"),
       "QelReqConnect(257,200,'db','','pw','','excel')", 0},
      {Code(1005).I4(6), "QelReqDescribeCol(257,6)", 0},
      {Code(1006), "QelReqDisconnect(257)", 0},
      {Code(1007).I4(0).I2(-3).I2(56).I4(3011), "QelReqError(257,0,-3,56,3011)", 0},
      {Code(1008).I4(7), "QelReqExecute(257,7,1008)", 0},
      {Code(1009).I4(7).I2(3).I4(4096), "QelReqFetchCol(257,7,3,4096)", 0},
      {Code(1010).I4(8), "QelReqFetchLine(257,8)", 0},
      {Code(1011).I2(-1), "QelReqGetInfo(257,-1)", 0},
      {Code(1012).I4(9).I2(0), "QelReqGetTypeInfo(257,9,0)", 0},
      {Code(1013).I4(9).I4(2).I4(1).Raw({1, 2, 3}), "QelReqBindParam(257,9,2,1,rest=3:010203,1013)",
       14},
      {Code(1014).I4(10).T("select 1"), "QelReqPrepare(257,10,'select 1',1014)", 0},
      {Code(1015).I4(11).I2(1).I4(100), "QelSetMaxResultSize(257,11,100)", 0},
      {Code(1015).I4(11).I2(2).I4(1), "QelSetNoScan(257,11,1)", 0},
      {Code(1015).I4(11).I2(3).I4(-5), "QelSetMaxColSize(257,11,-5)", 0},
      {Code(1015).I4(11).I2(4), nullptr, 0},
      {Code(1016).I4(12).I2(1).T("q").T("o").T("t").I2(0).I2(1),
       "QelReqSpecialColumns(257,12,1,'q','o','t',0,1)", 0},
      {Code(1017).I4(13).T("q").T("o").T("t").I2(0).I2(1),
       "QelReqStatistic(257,13,'q','o','t',0,1)", 0},
      {Code(1018).I4(14).T("").T("%").T("EMP").T("'TABLE'"),
       "QelReqTables(257,14,'','%','EMP',''TABLE'')", 0},
      {Code(1019).I2(0), "QelCommit(257)", 0},
      {Code(1019).I2(1), "QelRollback(257)", 0},
      {Code(1019).I2(2), "QelUnknownReqTransact(257)", 0},
      {Code(1019).I2(-1), "QelUnknownReqTransact(257)", 0},
      {Code(1020).I4(15).I2(1), "QelReqFreeStmt(257,15,1)", 0},
      {Code(1021).I2(101).I4(1), "QelSetAccessMode(257,1)", 0},
      {Code(1021).I2(102).I4(0), "QelSetAutocommit(257,0)", 0},
      {Code(1021).I2(108).I4(2), "QelSetTxnIsolation(257,2)", 0},
      {Code(1021).I2(109).T("PROD"), "QelSetCurrentQualifier(257,'PROD')", 0},
      {Code(1021).I2(1001).I4(4000), "QelSetMaxColBlock(257,4000)", 0},
      {Code(1021).I2(1002).I4(-16), "QelSetMaxRowBlock(257,-16)", 0},
      {Code(1021).I2(103), nullptr, 0},
      {Code(1022).I4(16).I2(1), "QelGetMaxResultSize(257,16)", 0},
      {Code(1022).I4(16).I2(2), "QelGetNoScan(257,16)", 0},
      {Code(1022).I4(16).I2(3), "QelGetMaxColSize(257,16)", 0},
      {Code(1022).I4(16).I2(0), nullptr, 0},
      {Code(1023).I2(101), "QelGetAccessMode(257)", 0},
      {Code(1023).I2(102), "QelGetAutocommit(257)", 0},
      {Code(1023).I2(108), "QelGetTxnIsolation(257)", 0},
      {Code(1023).I2(109), "QelGetCurrentQualifier(257)", 0},
      {Code(1023).I2(1001), "QelGetMaxColBlock(257)", 0},
      {Code(1023).I2(1002), "QelGetMaxRowBlock(257)", 0},
      {Code(1023).I2(110), nullptr, 0},
      {Code(1024).I4(17).T("x").I4(0).I4(1), "QelReqExecDirect(257,17,'x',0,1,rest=0:,1024)", 0},
      {Code(1024).I4(17).T("y").I4(1).I4(1).Raw({0, 0, 0, 1}),
       "QelReqExecDirect(257,17,'y',1,1,rest=4:00000001,1024)", 16},
      {Code(1027).I4(18).T("a").T("b").T("c").T("d").T("e").T("f"),
       "QelReqForeignKeys(257,18,'a','b','c','d','e','f')", 0},
      {Code(1028).I4(19).T("q").T("o").T("t"), "QelReqPrimaryKeys(257,19,'q','o','t')", 0},
      {Code(1029).T("{fn x}"), "QelReqNativeSql(257,'{fn x}')", 0},
      {Code(1030).I4(20).T("q").T("o").T("p"), "QelReqProcedures(257,20,'q','o','p')", 0},
      {Code(1031).I4(21).T("q").T("o").T("p").T("c"),
       "QelReqProcedureColumns(257,21,'q','o','p','c')", 0},
      {Code(1032).I4(22), "QelReqMoreResults(257,22)", 0},
      {Code(1033).I4(23).T("CUR1"), "QelReqSetCursorName(257,23,'CUR1')", 0},
      {Code(1034).I4(24), "QelReqGetCursorName(257,24)", 0},
      {Code(1035), "QelReqCapability(257)", 0},
      {Code(1025).I4(1), "QelUnknownCode(257)", 2},
      {Code(1026), "QelUnknownCode(257)", 0},
      {Code(999), "QelUnknownCode(257)", 0},
      {Code(1036), "QelUnknownCode(257)", 0},
      {Code(-1000), "QelUnknownCode(257)", 0},
  };
}

class Dispatch : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // RecordedCalls, CSabort and cserrno are globals shared by the dispatcher and the back end, so
  // they are cleared both before and after each test to keep one test's state out of the next.
  static void Reset() {
    RecordedCalls.clear();
    CSabort = 0;
    cserrno = 0;
  }
};

// Each full request returns 0 and makes exactly the expected call, or no call at all; CSabort
// stays 0 even for options that are not served.
TEST_F(Dispatch, EveryCodeMakesItsCall) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.call ? c.call : "no call");
    RecordedCalls.clear();
    EXPECT_EQ(Perform(c.request.bytes, c.request.bytes.size()), 0);
    if (c.call) {
      ASSERT_EQ(RecordedCalls.size(), 1u);
      EXPECT_EQ(RecordedCalls[0], c.call);
    } else {
      EXPECT_TRUE(RecordedCalls.empty());
    }
    EXPECT_EQ(CSabort, 0);
  }
}

TEST_F(Dispatch, EveryRequestCutShortEndsTheSession) {
  for (const Case &c : Cases()) {
    // A fields value of 0 stands for the whole request, so every length from 0 up to one byte
    // short of the field bytes is tried.
    size_t fields = c.fields ? c.fields : c.request.bytes.size();
    for (size_t length = 0; length < fields; length++) {
      SCOPED_TRACE(std::string(c.call ? c.call : "no call") + " cut at " + std::to_string(length));
      Reset();
      // A request cut short returns -1, calls no handler and sets CSabort to 1 and cserrno to
      // CSENETWORK.
      EXPECT_EQ(Perform(c.request.bytes, length), -1);
      EXPECT_TRUE(RecordedCalls.empty());
      EXPECT_EQ(CSabort, 1);
      EXPECT_EQ(cserrno, CSENETWORK);
    }
  }
}

TEST_F(Dispatch, TextWithoutItsNulIsCutShort) {
  Req r = Code(1014).I4(1).T("select");
  // With the NUL removed, the text runs to the end of the block, and the request must fail as cut
  // short instead of reading past the block.
  r.bytes.pop_back();
  EXPECT_EQ(Perform(r.bytes, r.bytes.size()), -1);
  EXPECT_TRUE(RecordedCalls.empty());
}

TEST_F(Dispatch, EachRequestGetsItsOwnTexts) {
  // The prepare handler changes its text in place; the next request that
  // carries the same text still sees it as the client sent it.
  Req r = Code(1014).I4(1).T("select");
  std::vector<char> sent = r.bytes;
  EXPECT_EQ(Perform(r.bytes, r.bytes.size()), 0);
  EXPECT_EQ(Perform(r.bytes, r.bytes.size()), 0);
  EXPECT_EQ(r.bytes, sent);
  ASSERT_EQ(RecordedCalls.size(), 2u);
  // The prepare handler records its text before it overwrites the first character, so the second
  // record shows 'select', not '#elect'.
  EXPECT_EQ(RecordedCalls[1], "QelReqPrepare(257,1,'select',1014)");
}

} // namespace
