// The shared back-end modules (common/backend) under the policies of the
// three agents, on a stand-in back end: the error store and the answer
// head it writes, cursor names, the unknown-statement rule, statement and
// block-size options, the count and bound of the session's fetch buffers,
// the handlers every agent has, the catalog shapes and the catalog run,
// parameter records and value checks, the info-table engine.
#include <stdlib.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "fake_backend.h"
#include "harness.h"
#include "qelblocks.h"
#include "qelbuffers.h"
#include "qelcatalog.h"
#include "qelerrors.h"
#include "qelhandlers.h"
#include "qelinfo.h"
#include "qellogins.h"
#include "qelparams.h"
#include "qelsenders.h"

namespace {

using zortest::HexOf;

// Each test talks to the handlers over a connection pair: handlers write answers to c_, and Packet
// reads them back from the client end. SetUp gives every test the Oracle policy, an empty error
// store and the fake's table of three statements (fake::Reset(3)). Statement numbers start at 1,
// so statement s is fake::Table[s - 1]: QelStmtAt(2) is Table[1], and QelStmtAt(0) and
// QelStmtAt(4) name none.
class BackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here ends SetUp, so no handler is called on a connection that never opened.
    ASSERT_TRUE(pair_.Open());
    c_ = pair_.handle;
    Policy(fake::OraclePolicy());
    fake::Reset(3);
  }
  // QelPolicy is a global, so a test that switched to another policy would otherwise leave it for
  // the next test.
  void TearDown() override { Policy(fake::OraclePolicy()); }
  void Policy(const QelBackendPolicy &policy) {
    // Switching the policy also takes the append-mode list and clears the error, so no triple
    // recorded under one policy is answered under another.
    QelPolicy = policy;
    QelTakeErrors();
    QelClearError();
  }
  // The next answer's bytes, in hex.
  std::string Packet() {
    std::string payload;
    if (!zortest::ReadDataUnit(pair_.client(), payload, 2000)) return "<none>";
    // Bytes come back as space-separated upper-case hex, e.g. "07 E3 00 01"; the comments below
    // read answers as a 2-byte code, then fields such as a 4-byte handle, a 2-byte triple count
    // and 2+2+4-byte triples.
    return HexOf(payload);
  }
  CSHandle c_ = 0;
  zortest::PairConnection pair_;
};

// ---------------------------------------------------------------------------
// The error store.

TEST_F(BackendTest, ReplaceModeAnswersTheLastTriple) {
  // Under the Oracle policy each QelSetError replaces the one kept triple, so the answer carries
  // only the second: count 00 01, then 00 04, 00 38 (56) and 00 00 00 66 (102).
  QelSetError(-4, 1, 5701);
  QelSetError(4, 56, 102);
  EXPECT_TRUE(QelHasError());
  QelAswTransact(c_);
  EXPECT_EQ(Packet(), "07 E3 00 01 00 04 00 38 00 00 00 66");
  // The triple stays for the next answer.
  QelAswTransact(c_);
  EXPECT_EQ(Packet(), "07 E3 00 01 00 04 00 38 00 00 00 66");
  QelClearError();
  EXPECT_FALSE(QelHasError());
  QelAswBindCol(c_, 7);
  // Once the error is cleared the answer still holds a count of one, with an all-zero triple after
  // the handle 00 00 00 07.
  EXPECT_EQ(Packet(), "07 D1 00 00 00 07 00 01 00 00 00 00 00 00 00 00");
}

TEST_F(BackendTest, AppendModeAnswersEveryTripleOnce) {
  Policy(fake::SybasePolicy());
  // Under the Sybase policy the triple is kept in the list but, with its negative component, it
  // does not make QelHasError true; only the two later triples do.
  QelSetError(-4, 1, 69);
  EXPECT_FALSE(QelHasError());
  QelSetError(4, 56, 102);
  QelSetError(4, 31, 0);
  EXPECT_TRUE(QelHasError());
  // The list keeps all three in recording order; the answer writes them in that order, with -4 as
  // FF FC and 69 as 45.
  EXPECT_EQ(QelPendingErrors().size(), 3u);
  // The globals hold the triple recorded last.
  EXPECT_EQ(QELComponentError, 4);
  EXPECT_EQ(QELODBCError, 31);
  QelAswTransact(c_);
  EXPECT_EQ(Packet(), "07 E3 00 03 FF FC 00 01 00 00 00 45 00 04 00 38 00 00 00 66 00 04 00 1F "
                      "00 00 00 00");
  // Sent and emptied: the next answer carries one zero triple.
  QelAswTransact(c_);
  // An emptied list is still answered with a count of one and a zero triple, as in replace mode.
  EXPECT_EQ(Packet(), "07 E3 00 01 00 00 00 00 00 00 00 00");
}

TEST_F(BackendTest, AppendModeListCanBeSetAside) {
  Policy(fake::SybasePolicy());
  QelSetError(4, 56, 208);
  // QelTakeErrors hands back the list and leaves it empty. Restoring the saved copy after dropping
  // the second take means only 208 (D0) is answered, not the 1 recorded in between.
  std::vector<ErrorTriple> saved = QelTakeErrors();
  EXPECT_TRUE(QelPendingErrors().empty());
  QelSetError(4, 56, 1); // what an internal statement recorded
  QelTakeErrors();       // dropped
  QelRestoreErrors(saved);
  QelAswTransact(c_);
  EXPECT_EQ(Packet(), "07 E3 00 01 00 04 00 38 00 00 00 D0");
}

TEST_F(BackendTest, AppendModeKeepsTheListThroughASuccessfulRequest) {
  Policy(fake::SybasePolicy());
  // What a request that sent no answer recorded goes out with the next one,
  // also when that one succeeds; the answer clears the error flag.
  QelSetError(4, 56, 69);
  // QelErrorIsSet is set by hand to stand for an earlier request that failed without answering.
  QelErrorIsSet = 1;
  // Statement 1's fake slot answers with client handle 0x64 (100), and statement 2's with 0x65;
  // the pending (4, 56, 69) triple rides on this successful answer.
  QelSetMaxColSize(c_, 1, 300);
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 00 04 00 38 00 00 00 45");
  EXPECT_EQ(QelErrorIsSet, 0);
  QelSetMaxColSize(c_, 1, 300);
  // The list was emptied by the previous answer, so this one carries the zero triple.
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 00 00 00 00 00 00 00 00");
}

TEST_F(BackendTest, FailureAnswersInTheCallersCode) {
  // Each request origin answers a failure in its own code. The shared middle (handle 9, one triple
  // of 3, 56, 0) is spliced in where the '|' stands, and whatever follows the bar is the origin's
  // own trailing fields.
  struct Case {
    int origin;
    short flag;
    int set;
    const char *bytes; // after the code, the handle 9 and a (3, 56, 0) triple
  } cases[] = {
      {QEL_REQ_PREPARE, 1, 1, "07 DE|00 01 00 00 00 00"},
      {QEL_REQ_EXECUTE, 0, 2, "07 D8|00 00 00 02 00 00 00 00 00 00"},
      {QEL_REQ_EXECDIRECT, 0, 1, "07 E8|00 00 00 00 00 01 00 00 00 00 00 00"},
      {QEL_REQ_TABLES, 0, 1, "07 E8|00 00 00 00 00 01 00 00 00 00 00 00"},
      {QEL_REQ_MORERESULTS, 0, 1, "07 F0|00 00"},
      {QEL_REQ_BINDPARAM, 0, 1, "07 DD|"},
  };
  for (const Case &k : cases) {
    // QelUnknownStatement records the (3, 56, 0) triple that every expected answer carries.
    QelUnknownStatement();
    QelAnswerFailure(c_, k.origin, 9, k.flag, k.set);
    std::string expected(k.bytes);
    // An empty body, as for BINDPARAM, adds no trailing space, so the answer ends right after the
    // triple.
    size_t bar = expected.find('|');
    std::string body = expected.substr(bar + 1);
    expected = expected.substr(0, bar) + " 00 00 00 09 00 01 00 03 00 38 00 00 00 00" +
               (body.empty() ? "" : " " + body);
    EXPECT_EQ(Packet(), expected) << k.origin;
  }
  // Native SQL has no handle and no text.
  QelAnswerFailure(c_, QEL_REQ_NATIVESQL, 9, 0, 1);
  // The answer code 07 ED is followed directly by the count and triple; the 9 passed as handle is
  // not written.
  EXPECT_EQ(Packet(), "07 ED 00 01 00 03 00 38 00 00 00 00 00 00 00 00");
}

// ---------------------------------------------------------------------------
// The statement table and cursor names.

// The waits after failed logins grow and stay bounded; the count ends the
// session at its bound (the agents' tests show both through a client).
TEST(Logins, DelaysGrowAndStayBounded) {
  // Each pair is a failure count and its wait: 250 ms doubling per failure (250, 500, 1000) up to
  // a cap of 2000, and 0 for no failures or a negative count.
  const int want[][2] = {{0, 0},    {1, 250},  {2, 500},   {3, 1000},
                         {4, 2000}, {5, 2000}, {40, 2000}, {-1, 0}};
  for (const auto &[failures, ms] : want) EXPECT_EQ(QelLoginDelayMs(failures), ms) << failures;
  // The sum below covers failures 1 up to one short of the bound, the waits a session takes before
  // its last failure ends it.
  EXPECT_GE(QEL_LOGIN_FAILURES_MAX, 2);
  long long total = 0;
  for (int n = 1; n < QEL_LOGIN_FAILURES_MAX; n++) total += QelLoginDelayMs(n);
  EXPECT_LE(total, 5000); // what a session that reaches the bound waits in all
}

TEST_F(BackendTest, TableReusesTheLowestFreeSlot) {
  EXPECT_EQ(fake::Table[1].CursorName, "SQL_CURORA1");
  // Releasing Table[1] frees statement 2, so QelStmtAt(2) finds nothing until the slot is taken
  // again.
  fake::Table.Release(fake::Table[1]);
  EXPECT_EQ(QelStmtAt(2), nullptr);
  EXPECT_EQ(QelStmtAt(0), nullptr);
  EXPECT_EQ(QelStmtAt(4), nullptr);
  // Allocate returns the lowest free index but does not mark it used; QelStmtTakeSlot does,
  // storing the client handle and setting EscapeScan to 1.
  int index = fake::Table.Allocate();
  EXPECT_EQ(index, 1);
  EXPECT_EQ(fake::Table[index].InUse, 0); // free until taken
  QelStmtTakeSlot(fake::Table[index], index, 55);
  ASSERT_NE(QelStmtAt(2), nullptr);
  EXPECT_EQ(QelStmtAt(2)->ClientHandle, 55);
  EXPECT_EQ(QelStmtAt(2)->EscapeScan, 1);
  // With slots 0, 1 and 2 all in use, Allocate appends a fourth at index 3.
  EXPECT_EQ(fake::Table.Allocate(), 3); // none free: the table grows by one
}

TEST(StatementTable, HoldsAtMostTheBound) {
  // A fresh table starts empty, so each Allocate appends. InUse is set by hand because a slot left
  // at 0 counts as free and would be returned again.
  QelStmtTable<fake::Slot> table;
  for (int i = 0; i < QEL_STATEMENTS_MAX; i++) {
    EXPECT_FALSE(table.Full());
    const int index = table.Allocate();
    ASSERT_EQ(index, i);
    table[index].InUse = 1;
  }
  EXPECT_TRUE(table.Full());
  // At QEL_STATEMENTS_MAX slots Allocate refuses with -1 instead of growing, and releasing slot 7
  // makes it the lowest free index again.
  EXPECT_EQ(table.Allocate(), -1);
  EXPECT_EQ(table.size(), QEL_STATEMENTS_MAX); // nothing grew
  table.Release(table[7]);
  EXPECT_FALSE(table.Full());
  EXPECT_EQ(table.Allocate(), 7);
}

// A statement's default name is the policy's prefix followed by its slot index (statement 2 owns
// SQL_CURORA1). Another statement's default, a name held by another, a name past the policy's
// length (30 for Oracle, 18 for Informix), an empty name, a leading digit or a hyphen are refused
// with QEL_34000. Matching is exact, so a leading zero, another letter case or the bare prefix is
// a new name.
TEST_F(BackendTest, CursorNamesByPolicy) {
  struct Case {
    const char *what;
    QelBackendPolicy policy;
    int s;
    std::string name;
    short refused;
  } cases[] = {
      {"own default", fake::OraclePolicy(), 2, "SQL_CURORA1", 0},
      {"another's default", fake::OraclePolicy(), 1, "SQL_CURORA1", QEL_34000},
      {"a leading zero is a name", fake::OraclePolicy(), 1, "SQL_CURORA01", 0},
      {"another case is a name", fake::OraclePolicy(), 1, "sql_curora1", 0},
      {"30 characters", fake::OraclePolicy(), 1, std::string(30, 'a'), 0},
      {"31 characters", fake::OraclePolicy(), 1, std::string(31, 'a'), QEL_34000},
      {"empty", fake::OraclePolicy(), 1, "", QEL_34000},
      {"digit first", fake::OraclePolicy(), 1, "1abc", QEL_34000},
      {"hyphen", fake::OraclePolicy(), 1, "a-b", QEL_34000},
      {"held by another", fake::OraclePolicy(), 1, "SQL_CURORA2", QEL_34000},
      {"Sybase prefix", fake::SybasePolicy(), 3, "SQL_CURSYB2", 0},
      {"Sybase, another's", fake::SybasePolicy(), 1, "SQL_CURSYB2", QEL_34000},
      {"Informix 18 characters", fake::InformixPolicy(), 1, std::string(18, 'a'), 0},
      {"Informix 19 characters", fake::InformixPolicy(), 1, std::string(19, 'a'), QEL_34000},
      {"Informix, another's", fake::InformixPolicy(), 3, "SQL_CURIFX0", QEL_34000},
      {"Informix, the prefix alone", fake::InformixPolicy(), 3, "SQL_CURIFX", 0},
      {"leading underscore", fake::InformixPolicy(), 3, "_x", 0},
  };
  for (const Case &k : cases) {
    // Each case sets the policy and rebuilds the table directly, so names stored by one case never
    // reach the next.
    QelPolicy = k.policy;
    fake::Reset(3);
    EXPECT_EQ(QelCheckCursorName(k.s, k.name), k.refused) << k.what;
  }
  // A name another statement took by request is a duplicate.
  Policy(fake::OraclePolicy());
  fake::Reset(3);
  // Table[2] is statement 3, so "shared" is a duplicate (QEL_3C000) for statement 1 but its own
  // name for statement 3.
  fake::Table[2].CursorName = "shared";
  EXPECT_EQ(QelCheckCursorName(1, "shared"), QEL_3C000);
  EXPECT_EQ(QelCheckCursorName(3, "shared"), 0);
}

TEST_F(BackendTest, SetCursorNameAnswersAndKeeps) {
  // The name arrives NUL-terminated, as a request would carry it.
  std::vector<char> name = {'c', 'u', 'r', '\0'};
  QelReqSetCursorName(c_, 2, name.data());
  EXPECT_EQ(Packet(), "07 F1 00 00 00 65 00 01 00 00 00 00 00 00 00 00");
  EXPECT_EQ(fake::Table[1].CursorName, "cur");
  // Statement 1 asking for "cur", now held by statement 2, is refused with the triple (3, 32, 0)
  // and handle 0x64.
  QelReqSetCursorName(c_, 1, name.data());
  EXPECT_EQ(Packet(), "07 F1 00 00 00 64 00 01 00 03 00 20 00 00 00 00");
  // Get leaves the triple of the previous request.
  QelReqGetCursorName(c_, 2);
  // Get answers the stored name with its NUL (63 75 72 00) after the triple, and that triple is
  // still the refusal from the request before.
  EXPECT_EQ(Packet(), "07 F2 00 00 00 65 00 01 00 03 00 20 00 00 00 00 63 75 72 00");
}

TEST_F(BackendTest, NumbersThatNameNoStatement) {
  fake::Table.Release(fake::Table[1]);
  // Once slot 1 is released, 2 names no statement, like 0, -1, 4 and 1000. Each answer has handle
  // 0 and the triple (3, 56, 0); the error is cleared first so each answer shows only its own
  // request's triple.
  for (int s : {0, -1, 2, 4, 1000}) {
    QelClearError();
    QelReqBindCol(c_, s, 1, nullptr, 0);
    EXPECT_EQ(Packet(), "07 D1 00 00 00 00 00 01 00 03 00 38 00 00 00 00") << s;
    QelGetMaxColSize(c_, s);
    // The Get answer also ends with a value field: type tag 00 03 (a 4-byte value) and a zero
    // value.
    EXPECT_EQ(Packet(), "07 E6 00 00 00 00 00 01 00 03 00 38 00 00 00 00 00 03 00 00 00 00") << s;
  }
}

TEST_F(BackendTest, StatementOptions) {
  QelSetMaxResultSize(c_, 1, -5);
  // A negative result size is answered with the triple (-3, 7, 0) and stored as 0.
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 FF FD 00 07 00 00 00 00");
  EXPECT_EQ(fake::Table[0].MaxResultSize, 0);
  QelSetMaxColSize(c_, 1, 300);
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 00 00 00 00 00 00 00 00");
  QelGetMaxColSize(c_, 1);
  // 300 comes back as the 4-byte value 00 00 01 2C.
  EXPECT_EQ(Packet(), "07 E6 00 00 00 64 00 01 00 00 00 00 00 00 00 00 00 03 00 00 01 2C");
  QelSetNoScan(c_, 1, 1);
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 00 00 00 00 00 00 00 00");
  QelSetNoScan(c_, 1, 2);
  // NoScan 2 is refused with (3, 62, 0); the Get after it still answers 1, the value from the
  // accepted request.
  EXPECT_EQ(Packet(), "07 DF 00 00 00 64 00 01 00 03 00 3E 00 00 00 00");
  QelGetNoScan(c_, 1);
  EXPECT_EQ(Packet(), "07 E6 00 00 00 64 00 01 00 00 00 00 00 00 00 00 00 03 00 00 00 01");
}

TEST_F(BackendTest, BlockSizesByPolicy) {
  struct Case {
    QelBackendPolicy policy;
    int value;
    int stored;
    bool warned;
  } cases[] = {
      {fake::OraclePolicy(), 100, 2000, true},    {fake::OraclePolicy(), 4000, 4000, false},
      {fake::OraclePolicy(), 70000, 65535, true}, {fake::SybasePolicy(), 70000, 70000, false},
      {fake::InformixPolicy(), 1999, 2000, true},
  };
  // Column block sizes are clamped by policy, each clamp raising QEL_AGENT_WARNING: Oracle keeps
  // 2000 to 65535, Informix lifts 1999 to 2000, and Sybase stores 70000 as given.
  for (const Case &k : cases) {
    Policy(k.policy);
    QelSetMaxColBlock(c_, k.value);
    // Packet drains each answer so the next read sees the next request's answer.
    Packet();
    EXPECT_EQ(MaxColBlock, k.stored) << k.value;
    EXPECT_EQ(QELComponentError, k.warned ? QEL_AGENT_WARNING : 0) << k.value;
  }
  MaxColBlock = 2000;
  // A negative row block counts kilobytes: -100 would be 102400 bytes and is held at 65536, which
  // Get reports back as FF FF FF C0 (-64); -32 gives 32768 with MaxRowBlock 0.
  QelSetMaxRowBlock(c_, -100);
  Packet();
  EXPECT_EQ(MaxDataSize, 65536);
  EXPECT_EQ(MaxBlckSize, 2043);
  QelGetMaxRowBlock(c_);
  EXPECT_EQ(Packet(), "07 E7 00 01 00 00 00 00 00 00 00 00 00 03 FF FF FF C0");
  // A zero row block is stored as one row.
  QelSetMaxRowBlock(c_, 0);
  Packet();
  EXPECT_EQ(MaxRowBlock, 1);
  QelSetMaxRowBlock(c_, -32);
  Packet();
  EXPECT_EQ(MaxRowBlock, 0);
  EXPECT_EQ(MaxDataSize, 32768);
}

// Fetch buffers count their bytes for the session while they hold them;
// one that would take the count past the bound is refused, and rows read
// ahead get half of it at most.  What a buffer frees is room again.
TEST(FetchBuffers, CountedAndBoundedForTheSession) {
  // The session count must start at zero, i.e. no buffer from another test still held. The bound
  // is lowered to 1000 here and put back at the end.
  ASSERT_EQ(QelBufferBytes, 0);
  const int64_t limit = QelBufferLimit;
  QelBufferLimit = 1000;
  struct Step {
    const char *what;
    bool ahead;
    size_t bytes;
    bool given;
    int64_t held; // after the step
  };
  // Worked through: 400 held; read-ahead rows may bring the total only up to half the bound, so
  // 101 more (501) is refused and 100 (500) given; ordinary buffers may reach the full bound, so
  // 501 (1001) is refused and 500 (1000) given, after which even 1 byte is refused.
  const Step steps[] = {
      {"a buffer within the bound", false, 400, true, 400},
      {"rows ahead past half", true, 101, false, 400},
      {"rows ahead up to half", true, 100, true, 500},
      {"a buffer past the bound", false, 501, false, 500},
      {"a buffer up to the bound", false, 500, true, 1000},
      {"anything more", false, 1, false, 1000},
  };
  std::vector<QelBuffer<char>> buffers;
  std::vector<QelAheadBuffer<char>> ahead;
  for (const Step &k : steps) {
    SCOPED_TRACE(k.what);
    bool given = true;
    // A refusal is a std::bad_alloc from the buffer's constructor, so the vector gains no element
    // and the count does not change.
    try {
      if (k.ahead)
        ahead.emplace_back(k.bytes);
      else
        buffers.emplace_back(k.bytes);
    } catch (const std::bad_alloc &) {
      given = false;
    }
    EXPECT_EQ(given, k.given);
    EXPECT_EQ(QelBufferBytes, k.held);
  }
  // A refused growth leaves the buffer as it was.
  EXPECT_THROW(buffers[0].resize(2000), std::bad_alloc);
  EXPECT_EQ(buffers[0].size(), 400u);
  // Dropping the ordinary buffers frees their 900 bytes, leaving the 100 held by rows read ahead.
  buffers.clear();
  EXPECT_EQ(QelBufferBytes, 100);
  ahead.clear();
  EXPECT_EQ(QelBufferBytes, 0);
  QelBufferLimit = limit;
}

TEST_F(BackendTest, HandlersEveryAgentHas) {
  // Cancel goes through QelReqFreeStmt for the same statement with 32767, as the fake's call log
  // records.
  QelReqCancel(c_, 2);
  EXPECT_EQ(fake::Calls, (std::vector<std::string>{"QelReqFreeStmt 2 32767"}));
  QelSetError(4, 56, 1);
  QelUnknownCode(c_);
  // An unknown request code is answered with fourteen zero bytes, whatever triple is pending.
  EXPECT_EQ(Packet(), "00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(QELNativeError, 1); // left as it was
  QelReqCapability(c_);
  std::string map = Packet();
  EXPECT_EQ(map.substr(0, 5), "07 F3");
  // A hex string of n bytes has 3n - 1 characters, so the capability map answer is 102 bytes.
  EXPECT_EQ(map.size(), 102u * 3 - 1);
}

// ---------------------------------------------------------------------------
// Catalog shapes and the catalog run.

TEST_F(BackendTest, CatalogShapes) {
  struct Case {
    int origin;
    const char *name;
    int position;
  } cases[] = {
      {QEL_REQ_COLUMNS, "DATA_TYPE", 5},          {QEL_REQ_COLUMNS, "NULLABLE", 11},
      {QEL_REQ_COLUMNS, "REMARKS", 12},           {QEL_REQ_SPECIALCOLUMNS, "DATA_TYPE", 3},
      {QEL_REQ_SPECIALCOLUMNS, "RADIX", 0},       {QEL_REQ_PROCEDURECOLUMNS, "DATA_TYPE", 6},
      {QEL_REQ_PROCEDURECOLUMNS, "REMARKS", 13},  {QEL_REQ_TABLES, "TABLE_TYPE", 4},
      {QEL_REQ_GETTYPEINFO, "MAXIMUM_SCALE", 15}, {QEL_REQ_PREPARE, "DATA_TYPE", 0},
  };
  // QelCatalogPosition gives the named column's place in the origin's result shape, and 0 when the
  // shape has no such column (RADIX in special columns) or the origin is not a catalog one
  // (PREPARE).
  for (const Case &k : cases)
    EXPECT_EQ(QelCatalogPosition(k.origin, k.name), k.position) << k.origin << " " << k.name;
  EXPECT_TRUE(QelIsCatalogOrigin(QEL_REQ_FOREIGNKEYS));
  EXPECT_FALSE(QelIsCatalogOrigin(QEL_REQ_EXECDIRECT));
  const QelCatColumn *col = QelCatalogColumn(QEL_REQ_STATISTICS, 9);
  ASSERT_NE(col, nullptr);
  EXPECT_STREQ(col->name, "COLLATION");
  EXPECT_EQ(col->kind, QEL_CAT_CHAR2);
  EXPECT_TRUE(col->nullable);
  // Statistics rows have fewer than 13 columns, so 13 finds none.
  EXPECT_EQ(QelCatalogColumn(QEL_REQ_STATISTICS, 13), nullptr);

  // An agent's policy: its case, and the columns it names or marks otherwise.
  const QelCatChange changes[] = {{QEL_REQ_PROCEDURES, "NUM_RESULT_SETS", "Num_Sets", -1},
                                  {QEL_REQ_FOREIGNKEYS, "FK_NAME", nullptr, 0},
                                  {0, nullptr, nullptr, -1}};
  // The change list ends at its entry with a null name. A change's third field renames the column
  // (nullptr keeps the name) and its fourth sets nullability, 0 marking it not nullable and -1
  // leaving the shape's. The first policy also lowers names, renamed ones included.
  const QelCatPolicy lower{true, changes}, table{false, nullptr};
  QelCatDescribed d;
  ASSERT_TRUE(QelCatalogDescribe(lower, QEL_REQ_PROCEDURES, 5, d));
  EXPECT_EQ(d.name, "num_sets");
  EXPECT_TRUE(d.nullable);
  ASSERT_TRUE(QelCatalogDescribe(lower, QEL_REQ_FOREIGNKEYS, 11, d));
  EXPECT_EQ(d.name, "fk_name");
  EXPECT_FALSE(d.nullable);
  // The same column under a policy with no changes keeps its upper-case name and the shape's
  // nullable mark.
  ASSERT_TRUE(QelCatalogDescribe(table, QEL_REQ_FOREIGNKEYS, 11, d));
  EXPECT_EQ(d.name, "FK_NAME");
  EXPECT_TRUE(d.nullable);
  ASSERT_TRUE(QelCatalogDescribe(table, QEL_REQ_COLUMNS, 5, d));
  EXPECT_EQ(d.kind, QEL_CAT_TYPENAME);
  EXPECT_FALSE(QelCatalogDescribe(table, QEL_REQ_STATISTICS, 13, d));
  EXPECT_FALSE(QelCatalogDescribe(lower, QEL_REQ_PREPARE, 0, d));
}

TEST(DisplaySize, BySqlTypeWithWhatTheBackEndChooses) {
  // QelDisplaySize gets 30 and 20 as its second and third arguments. The policy's first field
  // switches VARCHAR from 20 to 30, its second is TINYINT's size, and an unknown SQL type gets 0
  // or 30 by policy.
  const QelDisplayPolicy byPrecision{false, 1, false}, byBuffer{true, 1, true},
      wideTiny{false, 2, false};
  struct Case {
    int sqlType;
    const QelDisplayPolicy &policy;
    int want;
  } cases[] = {
      {QEL_SQL_CHAR, byPrecision, 30},
      {QEL_SQL_VARCHAR, byPrecision, 20},
      {QEL_SQL_VARCHAR, byBuffer, 30},
      {QEL_SQL_LONGVARBINARY, byBuffer, 20},
      {QEL_SQL_TINYINT, byPrecision, 1},
      {QEL_SQL_TINYINT, wideTiny, 2},
      {QEL_SQL_TIMESTAMP, byPrecision, 16},
      {QEL_SQL_BIGINT, byBuffer, 40},
      {0, byPrecision, 0},
      {0, byBuffer, 30},
  };
  for (const Case &k : cases)
    EXPECT_EQ(QelDisplaySize(k.sqlType, 30, 20, k.policy), k.want) << k.sqlType;
}

TEST_F(BackendTest, CatalogRunPreparesThenExecutes) {
  // A catalog text is prepared and then executed on the same statement; the numbers in the fake's
  // log follow the origin, since the same calls for COLUMNS show 1003.
  QelRunCatalogText(c_, 1, "SELECT 1", QEL_REQ_TABLES);
  EXPECT_EQ(fake::Calls,
            (std::vector<std::string>{"QelReqPrepare 1 1018 SELECT 1", "QelReqExecute 1 1024"}));
  fake::Calls.clear();
  // With prepare reporting failure, the run stops there: no execute, since prepare sent the
  // failure answer itself.
  fake::PrepareResult = 0; // prepare answered its failure itself
  QelRunCatalogText(c_, 1, "SELECT 2", QEL_REQ_COLUMNS);
  EXPECT_EQ(fake::Calls, (std::vector<std::string>{"QelReqPrepare 1 1003 SELECT 2"}));
}

// ---------------------------------------------------------------------------
// Parameter records and value checks.

std::string Put2(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Put2 and Put4 write big-endian. Head builds the 20-byte parameter head in wire order: set,
// parameter, kind, wire type, SQL type, precision, scale and flag, with kind, precision and scale
// zero.
std::string Put4(int v) { return Put2(v >> 16) + Put2(v); }
std::string Head(int set, int param, int wire, int sqlType, int flag) {
  return Put4(set) + Put2(param) + Put2(0) + Put2(wire) + Put2(sqlType) + Put4(0) + Put2(0) +
         Put2(flag);
}

TEST(ParamRecords, ReadAndChecked) {
  struct Case {
    const char *what;
    std::string bytes;
    bool ok;
    int wire;
    int64_t integer;
    int32_t length;
  } cases[] = {
      {"Int4", Head(1, 1, QEL_W_INT4, 4, 1) + Put4(-7), true, QEL_W_INT4, -7, 0},
      {"unsigned Int2", Head(1, 2, QEL_W_UINT2, 5, 1) + Put2(-1), true, QEL_W_UINT2, 65535, 0},
      {"NULL Int4 keeps its bytes", Head(2, 1, QEL_W_INT4, 4, 0) + Put4(5), true, QEL_W_INT4, 5, 0},
      {"text", Head(1, 1, QEL_W_CHAR, 12, 1) + Put4(3) + "abc", true, QEL_W_CHAR, 0, 3},
      {"short text kept as 9", Head(1, 1, QEL_W_SHORTCHAR, 12, 1) + Put2(2) + "ab", true,
       QEL_W_CHAR, 0, 2},
      {"NULL text", Head(1, 1, QEL_W_CHAR, 12, 0) + Put4(9), true, QEL_W_CHAR, 0, 0},
      {"set 0", Head(0, 1, QEL_W_INT4, 4, 1) + Put4(1), false, 0, 0, 0},
      {"set beyond", Head(3, 1, QEL_W_INT4, 4, 1) + Put4(1), false, 0, 0, 0},
      {"parameter beyond", Head(1, 3, QEL_W_INT4, 4, 1) + Put4(1), false, 0, 0, 0},
      {"negative length", Head(1, 1, QEL_W_CHAR, 12, 1) + Put4(-1), false, 0, 0, 0},
      {"length beyond", Head(1, 1, QEL_W_CHAR, 12, 1) + Put4(4) + "abc", false, 0, 0, 0},
      {"flag 3", Head(1, 1, QEL_W_CHAR, 12, 3) + Put4(1) + "a", false, 0, 0, 0},
      {"cut in the head", Head(1, 1, QEL_W_INT4, 4, 1).substr(0, 10), false, 0, 0, 0},
      {"cut in the value", Head(1, 1, QEL_W_DOUBLE, 8, 1) + "1234", false, 0, 0, 0},
      {"unknown type reads nothing", Head(1, 1, 40, 4, 1), true, 40, 0, 0},
  };
  for (const Case &k : cases) {
    std::vector<char> block(k.bytes.begin(), k.bytes.end());
    CSCursor cur;
    CSCursorInit(&cur, block.data(), static_cast<int>(block.size()));
    QelParamRecord r;
    // The reader is given bounds of 2 and 2; the cases show a set or parameter number 0 or past 2
    // refused. Flag 1 carries a value, 0 is NULL and 3 is refused. A NULL Int4 still reads its
    // four bytes, while NULL text takes length 0 and reads no bytes.
    ASSERT_EQ(QelReadParamRecord(cur, 2, 2, r), k.ok) << k.what;
    if (!k.ok) continue;
    EXPECT_EQ(r.wire, k.wire) << k.what;
    EXPECT_EQ(r.integer, k.integer) << k.what;
    EXPECT_EQ(r.length, k.length) << k.what;
    // Every accepted record leaves the cursor at the end, so nothing of a record is left for the
    // next read.
    EXPECT_EQ(CSCursorLeft(&cur), 0) << k.what;
  }
}

// A head one byte short is refused; a whole one must give -70000 from four bytes and -2, -5 and -7
// from two bytes each, sign and all.
TEST(ParamRecords, HeadFieldsInTheirPlaces) {
  // Every field distinct and negative where it can be, so a field read from
  // another's place or with the wrong width shows.
  const std::string head = Put4(-70000) + Put2(-2) + Put2(3) + Put2(QEL_W_TIMESTAMP) + Put2(-5) +
                           Put4(123456) + Put2(-7) + Put2(2);
  for (size_t cut : {head.size(), head.size() - 1}) {
    std::vector<char> block(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(cut));
    CSCursor cur;
    CSCursorInit(&cur, block.data(), static_cast<int>(block.size()));
    QelParamHead h;
    ASSERT_EQ(QelReadParamHead(cur, h), cut == head.size()) << cut;
    if (cut != head.size()) continue;
    EXPECT_EQ(h.set, -70000);
    EXPECT_EQ(h.param, -2);
    EXPECT_EQ(h.kind, 3);
    EXPECT_EQ(h.wire, QEL_W_TIMESTAMP);
    EXPECT_EQ(h.sqlType, -5);
    EXPECT_EQ(h.precision, 123456);
    EXPECT_EQ(h.scale, -7);
    EXPECT_EQ(h.flag, 2);
    EXPECT_EQ(CSCursorLeft(&cur), 0);
  }
}

TEST(ParamRecords, EntriesGrowForSets) {
  fake::Slot slot;
  slot.NbMarkers = 2;
  // Params are sized to the markers per set and SetRows to one set.
  QelParamsForMarkers(slot, 2);
  EXPECT_EQ(slot.Params.size(), 2u);
  EXPECT_EQ(slot.SetRows.size(), 1u);
  slot.Params[0].Length = 5;
  // Three sets of two markers make six entries; the first set's entries keep their contents and
  // each set's row count starts at zero.
  QelParamsForSets(slot, 3);
  EXPECT_EQ(slot.Params.size(), 6u);
  EXPECT_EQ(slot.Params[0].Length, 5); // the first set's entries are kept
  EXPECT_EQ(slot.SetRows, (std::vector<int32_t>{0, 0, 0}));
  // Asking for fewer sets keeps the entries; only QelParamsClear empties them.
  QelParamsForSets(slot, 1);
  EXPECT_EQ(slot.Params.size(), 6u); // entries are never dropped here
  QelParamsClear(slot);
  EXPECT_TRUE(slot.Params.empty());
  EXPECT_TRUE(slot.SetRows.empty());
}

TEST(ParamRecords, SetCountsBoundByWhatTheRequestHolds) {
  struct Case {
    const char *what;
    int nsets, markers, nvalues, rest;
    bool fits;
  } cases[] = {
      {"one set, no value", 1, 3, 0, 0, true},
      {"one set, more markers than values", 1, 3000, 1, 24, true},
      {"three sets of two, six values", 3, 2, 6, 6 * 24, true},
      {"the most sets without markers", QEL_SETS_MAX, 0, 0, 0, true},
      {"the most sets of one marker", QEL_SETS_MAX, 1, QEL_SETS_MAX, QEL_SETS_MAX * 20, true},
      {"no set", 0, 1, 0, 0, false},
      {"negative sets", -1, 1, 0, 0, false},
      {"past the most sets, no markers", QEL_SETS_MAX + 1, 0, 0, 0, false},
      {"2^31-1 sets, no markers", 0x7fffffff, 0, 0, 0, false},
      {"2^31-1 sets of one marker", 0x7fffffff, 1, 1, 24, false},
      {"later sets past the bytes", 3, 2, 2, 48, false},
      {"more values than the bytes hold", 1, 1, 2, 39, false},
      {"negative values", 1, 1, -1, 0, false},
      {"negative length", 1, 1, 0, -1, false},
      {"negative markers", 1, -1, 0, 0, false},
  };
  // A value needs at least its 20-byte head, so 2 values do not fit in 39 bytes, while
  // QEL_SETS_MAX values fit in QEL_SETS_MAX * 20. Set counts of zero or below, or past
  // QEL_SETS_MAX, are refused, and so is any negative count or length.
  for (const Case &k : cases)
    EXPECT_EQ(QelSetsFit(k.nsets, k.markers, k.nvalues, k.rest), k.fits) << k.what;
}

TEST(ParamRecords, PiecesGoBehindInPlaceUpToTheLongTypesLimit) {
  struct Fit {
    size_t held;
    int32_t piece;
    bool fits;
  } fits[] = {{0, 0, true},
              {0, 0x7fffffff, true},
              {1, 0x7fffffff, false},
              {static_cast<size_t>(QEL_VALUE_MAX), 0, true},
              {static_cast<size_t>(QEL_VALUE_MAX), 1, false},
              {static_cast<size_t>(QEL_VALUE_MAX) + 1, 0, false},
              {0, -1, false}};
  // The value held plus the next piece may not pass QEL_VALUE_MAX, so 0 + 0x7fffffff fits and 1 +
  // 0x7fffffff does not; a negative piece never fits.
  for (const Fit &k : fits)
    EXPECT_EQ(QelPieceFits(k.held, k.piece), k.fits) << k.held << " + " << k.piece;

  // Ten thousand pieces move the value a few dozen times, not once each.
  std::vector<unsigned char> value;
  std::string want;
  int moves = 0;
  // Moves count every time the value's storage changed address. Thirty thousand bytes in 3-byte
  // pieces with at most 32 moves means the storage grows by more than one piece at a time.
  for (int i = 0; i < 10000; i++) {
    const std::string piece = std::to_string(i % 10) + "ab";
    const unsigned char *before = value.data();
    QelAppendPiece(value, piece.data(), static_cast<int32_t>(piece.size()));
    if (value.data() != before) moves++;
    want += piece;
  }
  EXPECT_EQ(std::string(value.begin(), value.end()), want);
  EXPECT_LE(moves, 32);
  // An empty piece adds nothing.
  QelAppendPiece(value, nullptr, 0);
  EXPECT_EQ(value.size(), want.size());

  // Whether the next record is a further piece of the same value.
  struct Next {
    const char *what;
    std::string bytes;
    bool more;
    bool follows;
  } nexts[] = {
      {"a piece", Head(1, 2, QEL_W_CHAR, 12, 2) + Put4(1) + "x", true, true},
      {"a short piece kept as 9", Head(1, 2, QEL_W_SHORTCHAR, 12, 2) + Put2(1) + "x", true, true},
      {"no record left to read", Head(1, 2, QEL_W_CHAR, 12, 2) + Put4(1) + "x", false, false},
      {"a new value", Head(1, 2, QEL_W_CHAR, 12, 1) + Put4(1) + "x", true, false},
      {"another parameter", Head(1, 1, QEL_W_CHAR, 12, 2) + Put4(1) + "x", true, false},
      {"another set", Head(2, 2, QEL_W_CHAR, 12, 2) + Put4(1) + "x", true, false},
      {"another kind", Head(1, 2, QEL_W_BINARY, -2, 2) + Put4(1) + "x", true, false},
      {"a head cut short", Head(1, 2, QEL_W_CHAR, 12, 2).substr(0, 12), true, false},
  };
  QelParamHead head;
  // The value being gathered is parameter 2 of set 1, read as text.
  head.set = 1, head.param = 2, head.flag = 1;
  for (const Next &k : nexts) {
    std::vector<char> block(k.bytes.begin(), k.bytes.end());
    CSCursor cur;
    CSCursorInit(&cur, block.data(), static_cast<int>(block.size()));
    // A further piece needs a record left to read (more), a whole head with the same set and
    // parameter, flag 2, and text of either width. The check only looks, so the cursor stays where
    // it was.
    EXPECT_EQ(QelPieceFollows(cur, k.more, head, QEL_W_CHAR), k.follows) << k.what;
    EXPECT_EQ(CSCursorLeft(&cur), static_cast<int>(block.size())) << k.what; // not moved
  }
}

TEST(ValueChecks, DateTexts) {
  struct Case {
    const char *text;
    bool ok, hasDate, hasTime, fraction;
  } cases[] = {
      {"1996-02-29", true, true, false, false},
      {"1996-02-30", false, true, false, false},
      {"1996-02-29 10:20:30", true, true, true, false},
      {"1996-02-29 10:20:30.000", true, true, true, false},
      {"1996-02-29 10:20:30.5", true, true, true, true},
      {"10:20:30", true, false, true, false},
      {"24:00:00", false, false, true, false},
      {"1996-13-01", false, true, false, false},
      {"1996-02-29x10:20:30", false, true, true, false},
      {"2:30", false, true, true, false},
  };
  for (const Case &k : cases) {
    // 1996 is a leap year, so February 29 is valid and the 30th is not. The fraction flag is set
    // only for a fraction that is not zero (".000" leaves it off), and hours stop at 23.
    QelDateText d = QelReadDateText(k.text);
    EXPECT_EQ(d.ok, k.ok) << k.text;
    if (!k.ok) continue;
    EXPECT_EQ(d.hasDate, k.hasDate) << k.text;
    EXPECT_EQ(d.hasTime, k.hasTime) << k.text;
    EXPECT_EQ(d.fraction, k.fraction) << k.text;
  }
  // The text ends at its first NUL, so bytes after it are not read.
  EXPECT_EQ(QelReadDateText(std::string("1996-02-29\0junk", 15)).ok, true);
}

TEST(ValueChecks, RangesBySqlType) {
  EXPECT_TRUE(QelIsNumericText("-12.5"));
  EXPECT_FALSE(QelIsNumericText("1.2.3"));
  EXPECT_FALSE(QelIsNumericText("1-2"));
  EXPECT_TRUE(QelIntegerOutOfRange(QEL_SQL_BIT, 1, false, 2, 2));
  EXPECT_FALSE(QelIntegerOutOfRange(QEL_SQL_BIT, 1, false, 1, 1));
  EXPECT_TRUE(QelIntegerOutOfRange(QEL_SQL_TINYINT, 2, true, 200, 200));
  EXPECT_TRUE(QelIntegerOutOfRange(QEL_SQL_SMALLINT, 4, true, 40000, 40000));
  // 3000000000 is too large for a 4-byte INTEGER.
  EXPECT_TRUE(QelIntegerOutOfRange(QEL_SQL_INTEGER, 4, false, 3000000000LL, -1));
  // The unsigned 4-byte bound of SMALLINT is the back end's.
  EXPECT_FALSE(QelIntegerOutOfRange(QEL_SQL_SMALLINT, 4, false, 65535, 65535));
  // A last argument of 32767 becomes the SMALLINT bound, so 32768 is out of range.
  EXPECT_TRUE(QelIntegerOutOfRange(QEL_SQL_SMALLINT, 4, false, 32768, 32768, 32767));
  EXPECT_FALSE(QelIntegerOutOfRange(QEL_SQL_SMALLINT, 4, false, 32767, 32767, 32767));
  bool fraction = false;
  // 40000.5 as SMALLINT is out of range and also has a fraction, which is reported through the
  // pointer.
  EXPECT_TRUE(QelRealOutOfRange(QEL_SQL_SMALLINT, false, 40000.5, 40000, 1e126, &fraction));
  EXPECT_TRUE(fraction);
  EXPECT_TRUE(QelRealOutOfRange(QEL_SQL_NUMERIC, true, 1e127, 1e127, 9.99e125, &fraction));
  EXPECT_FALSE(fraction);
  EXPECT_FALSE(QelRealOutOfRange(QEL_SQL_FLOAT, false, 1e38, 1e38, 9.99e125, &fraction));
  EXPECT_TRUE(QelIsBinaryTarget(QEL_SQL_TIMESTAMP));
  EXPECT_FALSE(QelIsKnownSqlType(0));
  EXPECT_TRUE(QelValidDay(2, 29));
  EXPECT_FALSE(QelValidDay(4, 31));
  EXPECT_TRUE(QelValidTime(23, 59, 59));
}

// ---------------------------------------------------------------------------
// The info-table engine.

void Special(CSHandle c, short type) { QelInfoInt2(c, type * 2); }

TEST_F(BackendTest, InfoTableAnswers) {
  // Each entry pairs an info type with its kind, a number and a text. A SPECIAL entry calls the
  // handler passed in, which here answers type * 2 as Int2.
  const QelInfoEntry table[] = {{1, QEL_INFO_INT2, 50, nullptr},
                                {14, QEL_INFO_TEXT, 0, "\\"},
                                {26, QEL_INFO_INT4, 16, nullptr},
                                {30, QEL_INFO_SPECIAL, 0, nullptr}};
  struct Case {
    short type;
    const char *bytes;
  } cases[] = {
      {1, "07 DB 00 01 00 00 00 00 00 00 00 00 00 02 00 32"},
      {14, "07 DB 00 01 00 00 00 00 00 00 00 00 00 00 5C 00"},
      {26, "07 DB 00 01 00 00 00 00 00 00 00 00 00 03 00 00 00 10"},
      {30, "07 DB 00 01 00 00 00 00 00 00 00 00 00 02 00 3C"},
      {2, "07 DB 00 01 00 03 00 58 00 00 00 00 00 03 FF FF FF FF"},
  };
  for (const Case &k : cases) {
    QelAnswerInfo(c_, k.type, table, std::size(table), Special);
    EXPECT_EQ(Packet(), k.bytes) << k.type;
  }
  // QelFirstSet skips a null or empty argument and returns the first one that is set.
  EXPECT_STREQ(QelFirstSet("", nullptr, "Oracle"), "Oracle");
  EXPECT_STREQ(QelFirstSet(nullptr, "x", "Oracle"), "x");
}

} // namespace
