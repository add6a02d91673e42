// The statement slots: allocation and reuse, cursor names, the free
// options and cancel, the marking of cursors a transaction end closed, the
// release of column descriptors, statement numbers that name no statement,
// for every handler, and the checks request 1009 makes before a piece.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

const QclTriple kClear{0, 0, 0};
const QclTriple kNoStatement{3, 56, 0};

class StatementsTest : public ifxtest::IfxBackendTest {
protected:
  void SetUp() override {
    IfxBackendTest::SetUp();
    MakeDatabase("stores");
    RunIn("stores", {"create table items (n integer)", "insert into items values (1)",
                     "create table wide (c char(30000))"});
    ASSERT_EQ(Connect("stores").triple, kClear);
  }
  ifxtest::IfxAnswer Alloc(int handle) {
    QelReqAllocStmt(c_, handle);
    return Next();
  }
  ifxtest::IfxAnswer SetName(int s, std::string name) {
    QelReqSetCursorName(c_, s, name.data());
    return Next();
  }
  std::string GetName(int s) {
    QelReqGetCursorName(c_, s);
    ifxtest::IfxAnswer a = Next();
    return a.body.NTS();
  }
  ifxtest::IfxAnswer Free(int s, short option) {
    QelReqFreeStmt(c_, s, option);
    return Next();
  }
};

TEST_F(StatementsTest, AllocationNumbersAndReusesSlots) {
  for (int i = 0; i < 3; i++) {
    ifxtest::IfxAnswer a = Alloc(100 + i);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2000);
    EXPECT_EQ(a.handle, 100 + i);
    EXPECT_EQ(a.triple, kClear);
    EXPECT_EQ(a.body.Int4(), i + 1);
    EXPECT_EQ(GetName(i + 1), "SQL_CURIFX" + std::to_string(i));
    EXPECT_EQ(IfxSlotState(i), 0);
  }
  EXPECT_EQ(NbStmts(), 3);
  ASSERT_EQ(SetName(1, "MINE").triple, kClear);
  ifxtest::IfxAnswer drop = Free(1, QEL_DROP);
  EXPECT_EQ(drop.code, 2020);
  EXPECT_EQ(drop.handle, 100);
  EXPECT_EQ(drop.triple, kClear);
  // The free slot comes back first, named and set up afresh.
  ifxtest::IfxAnswer again = Alloc(200);
  EXPECT_EQ(again.body.Int4(), 1);
  EXPECT_EQ(GetName(1), "SQL_CURIFX0");
  EXPECT_EQ(IfxStmt[0].EscapeScan, 1);
  EXPECT_EQ(Alloc(201).body.Int4(), 4);
  EXPECT_EQ(NbStmts(), 4);
}

struct NameCase {
  int s;
  std::string name;
  QclTriple triple;
};

TEST_F(StatementsTest, CursorNames) {
  for (int i = 0; i < 4; i++) Alloc(i);
  ASSERT_EQ(SetName(4, "taken").triple, kClear);
  const NameCase cases[] = {
      {1, std::string(18, 'c'), kClear},
      {1, std::string(19, 'c'), {3, 30, 0}},
      {1, "", {3, 30, 0}},
      {1, "1abc", {3, 30, 0}},
      {1, "ab-c", {3, 30, 0}},
      {1, "-abc", {3, 30, 0}},
      {1, "_abc", kClear},
      {1, "a1", kClear},
      {3, "SQL_CURIFX2", kClear}, // its own default name
      {3, "SQL_CURIFX0", {3, 30, 0}},
      {3, "SQL_CURIFX02", kClear}, // not a canonical number: an ordinary name
      {3, "SQL_CURIFX", kClear},
      {3, "sql_curifx0", kClear}, // the prefix is compared with case
      {2, "taken", {3, 32, 0}},
      {2, "TAKEN", kClear},
      {4, "taken", kClear}, // the same name again on its own statement
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.s) + " " + c.name);
    const std::string before = GetName(c.s);
    ifxtest::IfxAnswer a = SetName(c.s, c.name);
    EXPECT_EQ(a.code, 2033);
    EXPECT_EQ(a.handle, c.s - 1);
    EXPECT_EQ(a.triple, c.triple);
    EXPECT_EQ(GetName(c.s), c.triple == kClear ? c.name : before);
  }
  // Only statements in use are compared.
  ASSERT_EQ(Free(4, QEL_DROP).triple, kClear);
  EXPECT_EQ(SetName(1, "taken").triple, kClear);
}

TEST_F(StatementsTest, GetCursorNameRepeatsTheLastTriple) {
  Alloc(7);
  ASSERT_EQ(SetName(1, "1bad").triple, (QclTriple{3, 30, 0}));
  QelReqGetCursorName(c_, 1);
  ifxtest::IfxAnswer a = Next();
  EXPECT_EQ(a.code, 2034);
  EXPECT_EQ(a.handle, 7);
  EXPECT_EQ(a.triple, (QclTriple{3, 30, 0}));
  EXPECT_EQ(a.body.NTS(), "SQL_CURIFX0");
}

TEST_F(StatementsTest, FreeOptions) {
  Alloc(5);
  IfxStmtSlot &stmt = IfxStmt[0];
  stmt.NbCols = 1;
  stmt.NbSets = 3;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, 0, "select n from items"), 0);
  ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, 0, nullptr, 0), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, 0), 0);
  stmt.ResultsPending = 1;

  struct Case {
    short option;
    int code;
    int state; // engine state after it
    int resultsPending;
  } cases[] = {
      {QEL_UNBIND, 2020, 3, 1},      {42, 2020, 3, 1}, // change nothing
      {QEL_CLOSE, 2020, 2, 0},       {QEL_CANCEL_STMT, 2002, 2, 0},
      {QEL_RESET_PARAM, 2020, 2, 0}, // keeps the statement and its columns
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.option);
    QELComponentError = 4; // cleared by each
    ifxtest::IfxAnswer a = Free(1, k.option);
    EXPECT_EQ(a.code, k.code);
    EXPECT_EQ(a.handle, 5);
    EXPECT_EQ(a.triple, kClear);
    EXPECT_EQ(IfxSlotState(0), k.state);
    EXPECT_EQ(stmt.ResultsPending, k.resultsPending);
    EXPECT_EQ(stmt.InUse, 1);
  }
  EXPECT_EQ(stmt.CurSet, 4); // close and cancel: no set left
  EXPECT_EQ(stmt.NbCols, 1);
  EXPECT_EQ(stmt.NbSets, 3);

  ifxtest::IfxAnswer drop = Free(1, QEL_DROP);
  EXPECT_EQ(drop.code, 2020);
  EXPECT_EQ(drop.handle, 5);
  EXPECT_EQ(stmt.InUse, 0);
  EXPECT_EQ(stmt.ClientHandle, 0);
  EXPECT_EQ(IfxSlotState(0), 0);
}

TEST_F(StatementsTest, CancelWithoutAnOpenCursor) {
  Alloc(5);
  IfxStmt[0].NbSets = 2;
  QelReqCancel(c_, 1);
  ifxtest::IfxAnswer a = Next();
  EXPECT_EQ(a.code, 2002);
  EXPECT_EQ(a.handle, 5);
  EXPECT_EQ(a.triple, kClear);
  EXPECT_EQ(IfxStmt[0].CurSet, 3);
}

TEST_F(StatementsTest, ResetParametersLeavesNoEntryOnReleasedValues) {
  Alloc(5);
  IfxStmtSlot &stmt = IfxStmt[0];
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, 0, "insert into items values (?)"), 0);
  stmt.NbMarkers = 1;
  QelParamsForMarkers(stmt, 1);
  stmt.Params[0].Value = {9, 0, 0, 0};
  ASSERT_EQ(IFXSTMT(IFX_PARAM_DESCRIPTOR, 0, nullptr, 1), 0);
  int16_t indicator = 0;
  IfxOpArgs value;
  value.data = reinterpret_cast<char *>(stmt.Params[0].Value.data());
  value.dataLength = 4;
  value.hostType = CLONGTYPE;
  value.nullable = &indicator;
  ASSERT_EQ(IFXSTMT(IFX_SET_PARAM, 0, nullptr, 0, value), 0);
  ASSERT_EQ(Free(1, QEL_RESET_PARAM).triple, kClear);
  EXPECT_TRUE(stmt.Params.empty());
  EXPECT_EQ(stmt.NbMarkers, 1);
  // The new descriptor's entry holds no value: the statement runs with NULL.
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, 0), 0);
  esql::prepare("q", "select count(*) from items where n is null");
  esql::declare("qc", "q");
  esql::open("qc");
  int32_t n = -1;
  sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
  esql::fetch_into("qc", &v, 1);
  esql::close("qc");
  EXPECT_EQ(n, 1);
}

TEST_F(StatementsTest, TransactionEndMarksOpenCursorsClosed) {
  for (int i = 0; i < 3; i++) Alloc(i);
  for (int slot : {0, 2}) {
    IfxStmt[slot].NbCols = 1;
    ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select n from items"), 0);
    ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), 0);
    ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
    IfxStmt[slot].ResultsPending = 1;
  }
  IfxStmt[2].InUse = 0; // a free slot is left alone
  QelDoCloseOpenStmt();
  EXPECT_EQ(IfxStmt[0].ResultsPending, 0);
  EXPECT_EQ(IfxSlotState(0), 2);
  EXPECT_EQ(IfxStmt[2].ResultsPending, 1);
  EXPECT_EQ(IfxSlotState(2), 3);
  IfxStmt[2].InUse = 1;
}

TEST_F(StatementsTest, FreedefreturnRemovesTheTemporaryFiles) {
  std::vector<IfxColumn> none;
  freedefreturn(none);
  EXPECT_TRUE(none.empty());
  std::string file = home_->File("byte.tmp");
  zortest::WriteFile(file, "x");
  std::vector<IfxColumn> columns(3);
  columns[1].DbType = SQLBYTES;
  columns[1].TempFile = file;
  columns[1].Buffer.resize(64);
  freedefreturn(columns);
  EXPECT_TRUE(columns.empty());
  EXPECT_NE(access(file.c_str(), F_OK), 0);
}

// A prepared statement's buffers hold one row whatever the rows a block
// may hold (the fetch takes a block's rows one at a time), and all the
// session's statements' buffers stay within their bound together: a
// prepare that would pass it is refused with (3, 57, 0); a dropped
// statement gives its room back.
TEST_F(StatementsTest, BuffersHoldOneRowWithinTheSessionsBound) {
  for (int rows : {0, 50, 32767}) {
    SCOPED_TRACE(rows);
    MaxRowBlock = rows;
    const int s = Alloc(100 + rows).body.Int4();
    char text[] = "select n from items";
    QelReqPrepare(c_, s, text, QEL_REQ_PREPARE);
    ASSERT_EQ(Next().triple, kClear);
    const IfxColumn &col = IfxStmt[s - 1].Columns.at(0);
    EXPECT_EQ(col.Buffer.size(), static_cast<size_t>(col.BufSize));
    EXPECT_EQ(col.Lengths.size(), 1u);
    EXPECT_EQ(col.Indicators.size(), 1u);
    EXPECT_EQ(IfxStmt[s - 1].BlockRows, rows > 0 ? rows : 1);
  }
  MaxRowBlock = 0;
  const int64_t limit = QelBufferLimit;
  QelBufferLimit = QelBufferBytes + 75000; // two columns of char(30000), not three
  auto prepareWide = [&](int s) {
    char text[] = "select c from wide";
    QelReqPrepare(c_, s, text, QEL_REQ_PREPARE);
    return Next().triple;
  };
  const int a = Alloc(10).body.Int4(), b = Alloc(11).body.Int4(), d = Alloc(12).body.Int4();
  EXPECT_EQ(prepareWide(a), kClear);
  EXPECT_EQ(prepareWide(b), kClear);
  EXPECT_EQ(prepareWide(d), (QclTriple{3, 57, 0}));
  ASSERT_EQ(Free(a, QEL_DROP).triple, kClear);
  EXPECT_EQ(prepareWide(d), kClear);
  QelBufferLimit = limit;
}

// Every handler that takes a statement number answers one that names no
// statement in its own answer, with handle 0 and (3, 56, 0).
struct UnknownCase {
  const char *name;
  int code;
  std::function<void(CSHandle, int)> call;
};

TEST_F(StatementsTest, StatementNumbersThatNameNoStatement) {
  Alloc(1);
  Alloc(2);
  ASSERT_EQ(Free(2, QEL_DROP).triple, kClear);
  static char text[] = "x";
  const std::vector<UnknownCase> cases = {
      {"free", 2020, [](CSHandle c, int s) { QelReqFreeStmt(c, s, QEL_CLOSE); }},
      {"drop", 2020, [](CSHandle c, int s) { QelReqFreeStmt(c, s, QEL_DROP); }},
      {"cancel", 2002, [](CSHandle c, int s) { QelReqCancel(c, s); }},
      {"set name", 2033, [](CSHandle c, int s) { QelReqSetCursorName(c, s, text); }},
      {"get name", 2034, [](CSHandle c, int s) { QelReqGetCursorName(c, s); }},
      {"bind column", 2001, [](CSHandle c, int s) { QelReqBindCol(c, s, 1, nullptr, 0); }},
      {"set option", 2015, [](CSHandle c, int s) { QelSetMaxResultSize(c, s, 5); }},
      {"get option", 2022, [](CSHandle c, int s) { QelGetNoScan(c, s); }},
      {"error", 2007, [](CSHandle c, int s) { QelReqError(c, s, 4, 56, -206); }},
      {"prepare", 2014, [](CSHandle c, int s) { QelReqPrepare(c, s, text, 1014); }},
      {"execute", 2008, [](CSHandle c, int s) { QelReqExecute(c, s, 1008); }},
      {"describe", 2005, [](CSHandle c, int s) { QelReqDescribeCol(c, s); }},
      {"fetch", 2010, [](CSHandle c, int s) { QelReqFetchLine(c, s); }},
      {"piece", 2009, [](CSHandle c, int s) { QelReqFetchCol(c, s, 1, 10); }},
      {"tables", 2024, [](CSHandle c, int s) { QelReqTables(c, s, text, text, text, text); }},
      {"more results", 2032, [](CSHandle c, int s) { QelReqMoreResults(c, s); }},
  };
  for (const UnknownCase &k : cases) {
    for (int s : {0, 2, 3, -1, 1 << 30}) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(s));
      k.call(c_, s);
      ifxtest::IfxAnswer a = Next();
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.code, k.code);
      EXPECT_EQ(a.handle, 0);
      EXPECT_EQ(a.triple, k.code == 2007 && s == 0 ? kClear : kNoStatement);
      EXPECT_TRUE(NothingMore());
    }
  }
  EXPECT_EQ(IfxStmt[0].InUse, 1); // nothing changed
}

// Request 1009 reads nothing when a check fails: 2009's failure form (the
// last state, no bytes) with its triple, replacing what was recorded
// before; a value used up under the maximum column size answers with no
// error at all.
TEST_F(StatementsTest, PieceRequestsAreCheckedBeforeAnyRead) {
  Alloc(7);
  IfxStmtSlot &st = IfxStmt[0];
  st.NbCols = 3;
  st.AddedOrderColumns = 1; // column 3 is the ORDER BY emulation's
  st.Columns.resize(3);
  st.Columns[0].LongData = "abc";
  st.Columns[2].LongData = "abc";
  st.MaxColSize = 5;
  st.Columns[0].LongRead = 5;
  const QclTriple noValue{4, 56, 100};
  const struct {
    const char *name;
    int column, maxBytes;
    QclTriple triple;
  } cases[] = {
      {"no bytes asked", 1, 0, {3, 57, 0}}, {"fewer than none", 1, -1, {3, 57, 0}},
      {"column 0", 0, 10, noValue},         {"no long value held", 2, 10, noValue},
      {"an added column", 3, 10, noValue},  {"past the entries", 4, 10, noValue},
      {"used up", 1, 10, kClear},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, -206);
    QelReqFetchCol(c_, 1, static_cast<short>(k.column), k.maxBytes);
    ifxtest::IfxAnswer a = Next();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2009);
    EXPECT_EQ(a.handle, 7);
    EXPECT_EQ(a.triple, k.triple);
    EXPECT_EQ(a.body.Int4(), -2);
    EXPECT_EQ(a.body.Int4(), 0);
    EXPECT_TRUE(a.body.AtEnd());
    EXPECT_TRUE(NothingMore());
    EXPECT_EQ(st.Columns[0].LongRead, 5);
  }
}

} // namespace
