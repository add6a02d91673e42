// The engine operations (IFXSTMT) on the layer: each slot's engine names,
// the column outputs of operation 3 for every engine type, and the edges
// of the other operations (no description, offsets, parameter entries,
// states).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "qelhandlers.h"

namespace {

// Each test starts with a database stores whose table items holds the rows (1, 'one') and (2,
// 'two'), and with the layer connected to it; the tests then drive IFXSTMT on IfxStmt slots and
// check the slots' fields and states.
class EngineTest : public ifxtest::IfxBackendTest {
protected:
  void SetUp() override {
    IfxBackendTest::SetUp();
    MakeDatabase("stores");
    RunIn("stores", {"create table items (n integer, t char(10))",
                     "insert into items values (1, 'one')", "insert into items values (2, 'two')"});
    // RunIn closes the database after its statements, so Connect opens it again through the layer;
    // an empty triple means the connection reported no error.
    ASSERT_EQ(Connect("stores").triple, QclTriple{});
  }
  // Allocates statements until slot exists; its number (slot + 1).
  int Slot(int slot) {
    // Each round allocates one statement with handle 100 plus the current count and reads its
    // answer with Next before the next request; for slot 12 on an empty table this allocates 13
    // statements, handles 100 to 112.
    while (NbStmts() <= slot) {
      QelReqAllocStmt(c_, 100 + NbStmts());
      Next();
    }
    return slot + 1;
  }
  // Rows of a query through the layer, as "a|b" texts.
  int Count(const std::string &where) {
    // Runs through esql directly, not IFXSTMT, so counting does not touch any slot under test; n
    // starts at -1, a value no count can have.
    esql::prepare("countq", "select count(*) from items where " + where);
    esql::declare("countc", "countq");
    esql::open("countc");
    int32_t n = -1;
    // A single 4-byte CLONGTYPE host variable over n receives the one count column.
    sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
    esql::fetch_into("countc", &v, 1);
    esql::close("countc");
    return n;
  }
};

TEST_F(EngineTest, EachSlotHasItsOwnEngineNames) {
  // The expected names put the slot's decimal digits in reverse order: slot 10 gives query01 and
  // slot 12 query21, while slot 21 gives query12, so no two of these slots share a name.
  const struct {
    int slot;
    const char *query, *cursor;
  } cases[] = {{0, "query0", "cursor0"},
               {7, "query7", "cursor7"},
               {10, "query01", "cursor01"},
               {12, "query21", "cursor21"},
               {21, "query12", "cursor12"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(IfxQueryName(c.slot), c.query);
    EXPECT_EQ(IfxCursorName(c.slot), c.cursor);
  }
  // Slots 7, 10 and 12 are prepared and executed through IFXSTMT, then reached through esql by the
  // names above, which shows the layer really uses those names.
  for (int slot : {7, 10, 12}) {
    SCOPED_TRACE(slot);
    Slot(slot);
    IfxStmt[slot].NbCols = 1;
    ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select n from items order by n"), 0);
    // The layer holds the statement under the slot's own name.
    sqlda *d = nullptr;
    // A describe under the query name succeeds only if PREPARE stored the statement under that
    // name.
    esql::describe(IfxQueryName(slot), &d);
    EXPECT_EQ(sqlca.sqlcode, 0);
    ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
    int32_t n = 0;
    sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
    // EXECUTE opened the cursor under the slot's cursor name; order by n makes the first row 1.
    esql::fetch_into(IfxCursorName(slot), &v, 1);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(n, 1);
  }
}

// One expected row of IFX_DESCRIBE's outputs for a column; nullable is -1 for every column but the
// serial one, where it is 0.
struct DescribeCase {
  const char *column;
  int32_t length;
  int16_t engineType;
  int32_t displaySize;
  int16_t precision, scale, nullable;
};

TEST_F(EngineTest, DescribeGivesTheEnginesViewOfEachType) {
  esql::database("stores");
  esql::execute_immediate(
      "create table types (c char(10), s smallint, i integer, f float, sf smallfloat, "
      "d decimal(10,2), d16 decimal(16), d8 decimal(8), d20 decimal(20), ser serial, dt date, "
      "m money(16,2), dts datetime year to second, b byte, tx text, v varchar(30), "
      "nn integer not null, iv interval day to second)");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // Decimals without a scale follow their precision: decimal(8) is reported as a small float and
  // decimal(16) as a float, while decimal(20) stays a decimal; decimal and money display sizes are
  // the precision plus two, 10 to 12 for d and 16 to 18 for m.
  const DescribeCase cases[] = {
      {"c", 10, SQLCHAR, 10, 10, 0, -1},      {"s", 2, SQLSMINT, 5, 5, 0, -1},
      {"i", 4, SQLINT, 10, 10, 0, -1},        {"f", 8, SQLFLOAT, 22, 15, -127, -1},
      {"sf", 4, SQLSMFLOAT, 13, 7, -127, -1}, {"d", 6, SQLDECIMAL, 12, 10, 2, -1},
      {"d16", 8, SQLFLOAT, 22, 15, -127, -1}, {"d8", 4, SQLSMFLOAT, 13, 7, -127, -1},
      {"d20", 11, SQLDECIMAL, 22, 20, 0, -1}, {"ser", 4, SQLSERIAL, 4, 4, 0, 0},
      {"dt", 4, SQLDATE, 10, 10, 0, -1},      {"m", 9, SQLMONEY, 18, 16, 2, -1},
      {"dts", 7, SQLDTIME, 14, 0, 10, -1},    {"b", 0, SQLBYTES, 0, 0, 0, -1},
      {"tx", 0, SQLTEXT, 0, 0, 0, -1},        {"v", 30, SQLVCHAR, 30, 30, 0, -1},
      {"nn", 4, SQLINT, 10, 10, 0, -1}, // the NOT NULL flag is not looked at
      {"iv", 7, SQLINTERVAL, 8, 4, 10, -1},
  };
  // Slot(0) returns the slot number 1, so slot is index 0.
  const int slot = Slot(0) - 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select * from types"), 0);
  EXPECT_EQ(IfxSlotState(slot), 1);
  int index = 0;
  for (const DescribeCase &k : cases) {
    SCOPED_TRACE(k.column);
    char name[80];
    uint32_t nameLength = sizeof name;
    int32_t length = -9, displaySize = -9;
    int16_t engineType = -9, precision = -9, scale = -9, nullable = -9;
    // Every output starts at -9, so an output the call leaves unset fails its check; nameLength
    // goes in as the buffer size.
    IfxOpArgs a;
    a.length = &length;
    a.engineType = &engineType;
    a.name = name;
    a.nameLength = &nameLength;
    a.displaySize = &displaySize;
    a.precision = &precision;
    a.scale = &scale;
    a.nullable = &nullable;
    // The column index starts at 0 and goes up by one per case, so the order of cases must match
    // the columns of select *.
    ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, index++, a), 0);
    EXPECT_STREQ(name, k.column);
    EXPECT_EQ(nameLength, strlen(k.column));
    EXPECT_EQ(length, k.length);
    EXPECT_EQ(engineType, k.engineType);
    EXPECT_EQ(displaySize, k.displaySize);
    EXPECT_EQ(precision, k.precision);
    EXPECT_EQ(scale, k.scale);
    EXPECT_EQ(nullable, k.nullable);
    EXPECT_EQ(IfxSlotState(slot), 2); // described once, then reused
  }
  // Past the last of the 18 columns, index 18 and a negative index both fail and record LastCode
  // 100.
  EXPECT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, index), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  EXPECT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, -1), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
}

// An 85-character alias into an 80-byte buffer: the name is cut to 79 characters plus its
// terminator, and nameLength reports the 79 copied rather than 85.
TEST_F(EngineTest, DescribeCutsALongNameToTheBuffer) {
  const std::string alias(85, 'a');
  const int slot = Slot(0) - 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, ("select n " + alias + " from items").c_str()), 0);
  char name[80];
  // Filling with x makes std::string(name) depend on the terminator being written at offset 79.
  memset(name, 'x', sizeof name);
  uint32_t nameLength = sizeof name;
  IfxOpArgs a;
  a.name = name;
  a.nameLength = &nameLength;
  ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0, a), 0);
  EXPECT_EQ(nameLength, 79u);
  EXPECT_EQ(std::string(name), std::string(79, 'a'));
}

// A PREPARE the engine rejects still leaves the slot in state 1, with a negative LastCode and a
// message; the DESCRIBE after it fails with a code that is neither 0 nor 100 and does not move the
// state.
TEST_F(EngineTest, DescribeFailureKeepsTheStatePrepared) {
  const int slot = Slot(0) - 1;
  EXPECT_EQ(IFXSTMT(IFX_PREPARE, slot, "select nosuch from items"), -1);
  EXPECT_LT(IfxStmt[slot].LastCode, 0);
  EXPECT_FALSE(IfxStmt[slot].LastMessage.empty());
  EXPECT_EQ(IfxSlotState(slot), 1);
  EXPECT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), -1);
  EXPECT_NE(IfxStmt[slot].LastCode, 0);
  EXPECT_NE(IfxStmt[slot].LastCode, 100);
  EXPECT_EQ(IfxSlotState(slot), 1);
  // Every operation clears what the one before recorded.
  EXPECT_EQ(IFXSTMT(IFX_CLOSE, slot), 0);
  EXPECT_EQ(IfxStmt[slot].LastCode, 0);
  EXPECT_TRUE(IfxStmt[slot].LastMessage.empty());
}

// DESCRIBE of execute procedure reports the procedure's returned value, here an integer, and moves
// the slot to state 2.
TEST_F(EngineTest, ProcedureDescriptionCountsAsSuccess) {
  esql::execute_immediate("create procedure one() returning integer; return 1; end procedure");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  const int slot = Slot(0) - 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "execute procedure one()"), 0);
  int16_t type = -9;
  IfxOpArgs a;
  a.engineType = &type;
  EXPECT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0, a), 0);
  EXPECT_EQ(type, SQLINT);
  EXPECT_EQ(IfxSlotState(slot), 2);
}

// Slot 0 is allocated but never prepared, so none of the four operations finds an entry and each
// records 100.
TEST_F(EngineTest, WithoutADescriptionOperationsFailWithNoEntry) {
  const int slot = Slot(0) - 1;
  char buffer[64];
  int32_t count = -1;
  IfxOpArgs a;
  a.data = buffer;
  a.dataLength = sizeof buffer;
  a.hostType = CLONGTYPE;
  a.byteCount = &count;
  for (int op : {IFX_DESCRIBE, IFX_BIND, IFX_FETCH, IFX_LONG_PIECE}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(IFXSTMT(op, slot, nullptr, 0, a), -1);
    EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  }
  // count started at -1, so at least one of the failing calls wrote a byte count of 0.
  EXPECT_EQ(count, 0);
}

// Operation numbers outside the table (IFX_NONE, 0 and 14) and slot numbers outside 0 to NbStmts()
// - 1 are refused with -1, for IFX_GROW as for the others.
TEST_F(EngineTest, OperationsOutsideTheTableChangeNothing) {
  const int slot = Slot(0) - 1;
  EXPECT_EQ(IFXSTMT(IFX_NONE, slot), -1);
  EXPECT_EQ(IFXSTMT(0, slot), -1);
  EXPECT_EQ(IFXSTMT(14, slot), -1);
  EXPECT_EQ(IFXSTMT(IFX_CLOSE, -1), -1);
  EXPECT_EQ(IFXSTMT(IFX_CLOSE, NbStmts()), -1);
  EXPECT_EQ(IFXSTMT(IFX_GROW, NbStmts()), -1);
}

// Walks one slot through its states: 2 after DESCRIBE, 3 while its cursor is open, back to 2 at
// the end of the rows, on MARK_CLOSED or on CLOSE, and 0 after RELEASE.
TEST_F(EngineTest, CursorStatesThroughFetchCloseAndRelease) {
  const int slot = Slot(0) - 1;
  EXPECT_EQ(IFXSTMT(IFX_CLOSE, slot), 0); // never opened: nothing sent
  IfxStmt[slot].NbCols = 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select n from items order by n"), 0);
  ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), 0);
  int32_t n = 0;
  int16_t indicator = 0;
  IfxOpArgs bind;
  bind.data = reinterpret_cast<char *>(&n);
  bind.dataLength = 4;
  bind.hostType = CLONGTYPE;
  bind.nullable = &indicator;
  // Column 0 is bound to n with an indicator before EXECUTE; each FETCH then writes the next row
  // into n.
  ASSERT_EQ(IFXSTMT(IFX_BIND, slot, nullptr, 0, bind), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(IfxSlotState(slot), 3);
  ASSERT_EQ(IFXSTMT(IFX_FETCH, slot), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(IFXSTMT(IFX_FETCH, slot), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(IFXSTMT(IFX_FETCH, slot), -1); // the end: the cursor is closed
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  // The end of the rows returns the slot to state 2, so the next EXECUTE opens the cursor again
  // without a CLOSE.
  EXPECT_EQ(IfxSlotState(slot), 2);

  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0); // opened again
  EXPECT_EQ(IfxSlotState(slot), 3);
  EXPECT_EQ(IFXSTMT(IFX_MARK_CLOSED, slot), 0);
  EXPECT_EQ(IfxSlotState(slot), 2);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(IFXSTMT(IFX_CLOSE, slot), 0);
  EXPECT_EQ(IfxSlotState(slot), 2);
  EXPECT_EQ(IFXSTMT(IFX_RELEASE, slot), 0);
  EXPECT_EQ(IfxSlotState(slot), 0);
}

// Parameter entries come from IFX_PARAM_DESCRIPTOR's count and are filled by IFX_SET_PARAM before
// EXECUTE.
TEST_F(EngineTest, ParameterEntries) {
  const int slot = Slot(0) - 1;
  IfxOpArgs value;
  int32_t seven = 7;
  int16_t indicator = 0;
  value.data = reinterpret_cast<char *>(&seven);
  value.dataLength = 4;
  value.hostType = CLONGTYPE;
  value.nullable = &indicator;
  // Count 0: no descriptor, so no entry to set, and EXECUTE runs without one.
  ASSERT_EQ(IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, 0), 0);
  // With count 0, setting entry 0 fails with LastCode 100; the insert without markers still runs
  // and RowsProcessed is 1.
  EXPECT_EQ(IFXSTMT(IFX_SET_PARAM, slot, nullptr, 0, value), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "insert into items values (3, 'three')"), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(IfxStmt[slot].RowsProcessed, 1);

  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "insert into items (n) values (?)"), 0);
  // A descriptor of one entry: index 1 lies past its end and fails with 100, while index 0 binds
  // 7.
  ASSERT_EQ(IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, 1), 0);
  EXPECT_EQ(IFXSTMT(IFX_SET_PARAM, slot, nullptr, 1, value), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  ASSERT_EQ(IFXSTMT(IFX_SET_PARAM, slot, nullptr, 0, value), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(Count("n = 7"), 1);
  // An indicator of -1 binds NULL whatever the data.
  indicator = -1;
  ASSERT_EQ(IFXSTMT(IFX_SET_PARAM, slot, nullptr, 0, value), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(Count("n is null"), 1);
  // Still one row with 7: the second EXECUTE stored NULL although seven still held 7.
  EXPECT_EQ(Count("n = 7"), 1);
}

TEST_F(EngineTest, LongPiecesFromMemoryAndFromFiles) {
  const int slot = Slot(0) - 1;
  // Two columns described, then Columns resized by hand so entry 0 holds the in-memory value hello
  // of 5 bytes and entry 1 has none.
  IfxStmt[slot].NbCols = 2;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select n, t from items"), 0);
  ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), 0);
  IfxStmtSlot &stmt = IfxStmt[slot];
  stmt.Columns.resize(2);
  stmt.Columns[0].LongData = std::string("hello");
  stmt.Columns[0].LongLength = 5;

  struct Case {
    int index, offset, maximum, result, count;
    const char *bytes;
  } cases[] = {
      {0, 2, 10, 0, 3, "llo"}, {0, 0, 2, 0, 2, "he"},  {0, 4, 0, 0, 0, ""},
      {0, 5, 10, -1, 0, ""},   {0, -1, 10, -1, 0, ""}, {1, 0, 10, -1, 0, ""}, // no value
      {2, 0, 10, -1, 0, ""},                                                  // no such entry
  };
  // A piece copies min(maximum, length - offset) bytes from offset: offset 2 with room 10 gives
  // llo, room 2 gives he, room 0 gives nothing yet succeeds; offsets 5 and -1 fall outside the 5
  // bytes and fail, as do entry 1 with no value and entry 2 past the two entries.
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.index) + "@" + std::to_string(k.offset));
    char buffer[16] = {};
    int32_t count = -1;
    IfxOpArgs a;
    a.data = buffer;
    a.dataLength = k.maximum;
    a.offset = k.offset;
    a.byteCount = &count;
    EXPECT_EQ(IFXSTMT(IFX_LONG_PIECE, slot, nullptr, k.index, a), k.result);
    if (k.result != 0) {
      EXPECT_EQ(stmt.LastCode, 100);
    }
    EXPECT_EQ(count, k.count);
    // max(count, 0) keeps the length at zero should a call leave count at -1.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max(count, 0))), k.bytes);
  }

  // An entry bound to a file reads the value from there; a file that is
  // gone gives no bytes, without failing.
  std::string file = home_->File("long.bin");
  zortest::WriteFile(file, "0123456789");
  alignas(16) char locator[128];
  int16_t indicator = 0;
  IfxOpArgs bind;
  bind.data = locator;
  bind.fileName = file.c_str();
  bind.nullable = &indicator;
  // BIND with a fileName makes entry 1 file-bound, with locator as its storage.
  ASSERT_EQ(IFXSTMT(IFX_BIND, slot, nullptr, 1, bind), 0);
  // LongData then names the file, so 4 bytes at offset 6 of 0123456789 read 6789.
  stmt.Columns[1].LongData = file;
  stmt.Columns[1].LongLength = 10;
  char buffer[16] = {};
  int32_t count = -1;
  IfxOpArgs a;
  a.data = buffer;
  a.dataLength = 4;
  a.offset = 6;
  a.byteCount = &count;
  EXPECT_EQ(IFXSTMT(IFX_LONG_PIECE, slot, nullptr, 1, a), 0);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  stmt.Columns[1].LongData = home_->File("gone.bin");
  EXPECT_EQ(IFXSTMT(IFX_LONG_PIECE, slot, nullptr, 1, a), 0);
  EXPECT_EQ(count, 0);
}

// A logged MODE ANSI database; the delete matches no row, yet EXECUTE returns 0 with LastCode 0
// and RowsProcessed 0.
TEST_F(EngineTest, AnAnsiExecuteThatTouchedNoRowIsNoFailure) {
  MakeDatabase("strict", true, true);
  RunIn("strict", {"create table items (n integer)"});
  ASSERT_EQ(Connect("strict").triple, QclTriple{});
  const int slot = Slot(0) - 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "delete from items where n = 99"), 0);
  EXPECT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  EXPECT_EQ(IfxStmt[slot].LastCode, 0);
  EXPECT_EQ(IfxStmt[slot].RowsProcessed, 0);
}

// Connecting to another database resets the slot to state 0 and drops its description, so DESCRIBE
// and FETCH then fail with LastCode 100 as on a slot never prepared.
TEST_F(EngineTest, ADatabaseChangeForgetsTheDescriptions) {
  const int slot = Slot(0) - 1;
  IfxStmt[slot].NbCols = 1;
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, slot, "select n from items"), 0);
  ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), 0);
  ASSERT_EQ(IFXSTMT(IFX_EXECUTE, slot), 0);
  MakeDatabase("shop");
  ASSERT_EQ(Connect("shop").triple, QclTriple{}); // DATABASE drops the statements
  EXPECT_EQ(IfxSlotState(slot), 0);
  EXPECT_EQ(IFXSTMT(IFX_DESCRIBE, slot, nullptr, 0), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
  EXPECT_EQ(IFXSTMT(IFX_FETCH, slot), -1);
  EXPECT_EQ(IfxStmt[slot].LastCode, 100);
}

} // namespace
