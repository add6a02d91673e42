// Dynamic statements and parameters of the Sybase layer, on the fixture
// server.
#include "command_helpers.h"
#include "ctint.h"

#include <cstring>

using namespace ctfix;

namespace {

// One row of the statement-kind table. The two counts are compared with CS_NUMDATA of the output
// and input describes. The row count is checked only when the statement has output columns.
struct KindCase {
  const char *text;
  CS_INT outputs;     // DESCRIBE_OUTPUT's column count
  CS_INT inputs;      // DESCRIBE_INPUT's marker count
  // At most 1, since EXECUTE runs with CS_OPT_ROWCOUNT set to 1. The a = 5 case expects 0 because
  // no l2kinds row has a = 5.
  int rowsUnderLimit; // rows EXECUTE gives with the row limit 1 (marker values 1, 'Smith')
};

// Every case is prepared under the same id K1 on one command, so each iteration has to end with
// the DEALLOC before the next PREPARE can take K1 again.
TEST(CtlibDynamicStatements, EveryStatementKindPreparesDescribesAndExecutes) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  // l2kinds gets two rows, which the checks after each PREPARE count. l2drop exists so the drop
  // case has a target, and l2new must not exist, so the sysobjects count stays 1 as long as
  // neither DDL case has run.
  s.run("use sales\ncreate table l2kinds(a int, b varchar(20))\n"
        "insert into l2kinds values(1, 'x')\ninsert into l2kinds values(1, 'y')\n"
        "create table l2drop(a int)");
  // Some texts carry blanks after a marker. The input counts expect those markers to be counted
  // like bare ones.
  const KindCase cases[] = {
      {"select region, id, name from customers where region = ?    ", 3, 1, 1},
      {"select count(*) from customers where name like ?", 1, 1, 1},
      {"select a, b from l2kinds where a = ? and b <> ?", 2, 2, 1},
      {"insert into l2kinds values(?    , ?    )", 0, 2, 0},
      {"update l2kinds set b = ? where a = ?", 0, 2, 0},
      {"delete from l2kinds where a = ? and b = ?", 0, 2, 0},
      {"drop table l2drop", 0, 0, 0},
      {"create table l2new(a int)", 0, 0, 0},
      {"use test", 0, 0, 0},
      {"begin transaction", 0, 0, 0},
      {"select * from l2kinds where a = 5", 2, 0, 0},
  };
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared per case, so the empty check at the end of the iteration sees only this case's
    // messages.
    Messages().clear();
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "K1", c.text), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    EXPECT_EQ(cmdtest::results(cmd),
              (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
    // Prepared, never run.
    EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from l2kinds"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(cmdtest::query(s.con(),
                             "select count(*) from sysobjects where name in ('l2drop', 'l2new')"),
              std::vector<std::string>{"1"});
    // Together with the two counts above, this catches any side effect of preparing. The use case
    // would change db_name(), begin transaction would raise @@trancount, and the insert, update,
    // delete, drop and create cases would change a count. The helper joins columns with '|'.
    EXPECT_EQ(cmdtest::query(s.con(), "select db_name(), @@trancount"),
              std::vector<std::string>{"sales|0"});

    // Each describe yields a single CS_DESCRIBE_RESULT followed by CS_CMD_DONE and CS_END_RESULTS.
    for (CS_INT what : {CS_DESCRIBE_OUTPUT, CS_DESCRIBE_INPUT}) {
      ASSERT_EQ(cmdtest::dynamic(cmd, what, "K1"), CS_SUCCEED);
      ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
      // n starts at -1 so that a ct_res_info which leaves it untouched still fails the comparison,
      // even for cases that expect 0.
      CS_INT type = 0, n = -1;
      ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
      EXPECT_EQ(type, CS_DESCRIBE_RESULT);
      ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
      EXPECT_EQ(n, what == CS_DESCRIBE_OUTPUT ? c.outputs : c.inputs);
      // ct_describe numbers items from 1.
      for (CS_INT i = 1; i <= n; i++) {
        CS_DATAFMT f{};
        ASSERT_EQ(ct_describe(cmd, i, &f), CS_SUCCEED);
        // Every input marker is expected to describe as character data, even where it stands
        // against an int column such as l2kinds.a.
        if (what == CS_DESCRIBE_INPUT) {
          EXPECT_EQ(f.datatype, CS_CHAR_TYPE);
        }
      }
      EXPECT_EQ(cmdtest::results(cmd), (std::vector<CS_INT>{CS_CMD_DONE, CS_END_RESULTS}));
    }
    // Only cases with output columns are executed. Running the insert, update, use or begin cases
    // would break the no-side-effect checks of every later case.
    if (c.outputs > 0) {
      CS_INT one = 1, zero = 0;
      // The row limit is set on the connection. It is set back to 0 right after the results are
      // drained, so later queries on the connection are not capped.
      ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &one, CS_UNUSED, nullptr);
      ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "K1"), CS_SUCCEED);
      // Values go by position (no name): int 1 to the first marker, then 'Smith' to the second.
      // For "a = 1 and b <> 'Smith'", both l2kinds rows match, and the limit leaves 1.
      if (c.inputs >= 1) cmdtest::intParam(cmd, nullptr, 1);
      if (c.inputs >= 2) cmdtest::textParam(cmd, nullptr, "Smith");
      ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
      std::vector<std::string> rows;
      std::vector<CS_INT> types = cmdtest::results(cmd, &rows);
      ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &zero, CS_UNUSED, nullptr);
      // CS_ROW_RESULT is expected first even when no row comes back, as in the a = 5 case.
      EXPECT_EQ(types.front(), CS_ROW_RESULT);
      EXPECT_EQ(static_cast<int>(rows.size()), c.rowsUnderLimit);
    }
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_DEALLOC, "K1"), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    EXPECT_EQ(cmdtest::results(cmd),
              (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
    // The streamed text is built only when the check fails, so front() is read only from a
    // non-empty list.
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
  }
  ct_cmd_drop(cmd);
}

// A SELECT's FOR clause (for update [of ...], for read only, for browse)
// is accepted by PREPARE, as by a cursor's declaration: the query is
// described and executed, and a cursor declared on the same text reads it.
TEST(CtlibDynamicStatements, SelectWithForClausePreparesDescribesAndExecutes) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  // The expected rows serve both the EXECUTE and the cursor read. Both use marker value 2: "id >=
  // 2 order by id" yields only Jones, and the sub-select's max(id) among ids up to 2 picks the
  // same row.
  struct ForCase {
    const char *text;
    CS_INT outputs;
    std::vector<std::string> rows; // with the marker's value 2
  };
  const ForCase cases[] = {
      {"select id, name from customers where id = ? for update", 2, {"2|Jones"}},
      {"select name from customers where id >= ? order by id FOR UPDATE OF name", 1, {"Jones"}},
      {"select name, region from customers where id = ? for update of name, region",
       2,
       {"Jones|1"}},
      {"select name from customers where id = ?\nfor read only", 1, {"Jones"}},
      {"select name from customers where id = ? for browse", 1, {"Jones"}},
      {"select name from customers where id = (select max(id) from customers where id <= ?) "
       "for update",
       1,
       {"Jones"}},
  };
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  for (const ForCase &c : cases) {
    SCOPED_TRACE(c.text);
    Messages().clear();
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_PREPARE, "F1", c.text), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    EXPECT_EQ(cmdtest::results(cmd),
              (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
    for (CS_INT what : {CS_DESCRIBE_OUTPUT, CS_DESCRIBE_INPUT}) {
      ASSERT_EQ(cmdtest::dynamic(cmd, what, "F1"), CS_SUCCEED);
      ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
      CS_INT type = 0, n = -1;
      ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
      EXPECT_EQ(type, CS_DESCRIBE_RESULT);
      ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
      // Every case has exactly one marker, hence an input count of 1.
      EXPECT_EQ(n, what == CS_DESCRIBE_OUTPUT ? c.outputs : 1);
      // Drains CS_CMD_DONE and CS_END_RESULTS without checking them.
      cmdtest::results(cmd);
    }
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_EXECUTE, "F1"), CS_SUCCEED);
    cmdtest::intParam(cmd, nullptr, 2);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    std::vector<std::string> rows;
    EXPECT_EQ(cmdtest::results(cmd, &rows),
              (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
    EXPECT_EQ(rows, c.rows);
    ASSERT_EQ(cmdtest::dynamic(cmd, CS_DEALLOC, "F1"), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd);
    // The same text as a cursor's.
    std::string text = c.text;
    // Each case has exactly one '?', which becomes the named parameter @p001 for the cursor form.
    text.replace(text.find('?'), 1, "@p001");
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_DECLARE, const_cast<char *>("f1c"), CS_NULLTERM, text.data(),
                        CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    // Declares @p001's type for the cursor. Its value is supplied with the OPEN below.
    cmdtest::param(cmd, "@p001", CS_INT_TYPE, nullptr, CS_UNUSED, 0);
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED),
              CS_SUCCEED);
    cmdtest::intParam(cmd, "@p001", 2);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    rows.clear();
    EXPECT_EQ(cmdtest::results(cmd, &rows),
              (std::vector<CS_INT>{CS_CURSOR_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
    EXPECT_EQ(rows, c.rows);
    // Closing with CS_DEALLOC releases f1c, so the next iteration can declare the same cursor
    // name.
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    cmdtest::results(cmd);
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
  }
  ct_cmd_drop(cmd);
}

TEST(CtlibDynamicStatements, ExecuteRunsWithPositionalValuesAndRowCounts) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2exec(a int, b varchar(20))");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  // The setup steps leave their return values unchecked. A failure shows up in the later checks.
  cmdtest::dynamic(cmd, CS_PREPARE, "INS", "insert into l2exec values(?    , ?    )");
  ct_send(cmd);
  cmdtest::results(cmd);
  for (int i = 1; i <= 3; i++) {
    cmdtest::dynamic(cmd, CS_EXECUTE, "INS");
    // Positional values i and "v" + i give the rows 1|v1, 2|v2 and 3|v3 read back below.
    cmdtest::intParam(cmd, nullptr, i);
    cmdtest::textParam(cmd, nullptr, "v" + std::to_string(i));
    ct_send(cmd);
    CS_INT type, count = -1;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_CMD_SUCCEED);
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_CMD_DONE);
    // The row count is read after CS_CMD_DONE, and each EXECUTE inserts exactly one row.
    ct_res_info(cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ct_results(cmd, &type), CS_END_RESULTS);
  }
  EXPECT_EQ(cmdtest::query(s.con(), "select a, b from l2exec order by a"),
            (std::vector<std::string>{"1|v1", "2|v2", "3|v3"}));
  ct_cmd_drop(cmd);
}

TEST(CtlibDynamicStatements, IdsAreUniquePerConnectionAndFreedByDeallocOrDrop) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *a, *b;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &a), CS_SUCCEED);
  ASSERT_EQ(ct_cmd_alloc(s.con(), &b), CS_SUCCEED);
  // Returns only the first result type of the PREPARE, CS_CMD_SUCCEED or CS_CMD_FAIL.
  auto prepare = [&](CS_COMMAND *cmd, const char *id) {
    cmdtest::dynamic(cmd, CS_PREPARE, id, "select 1");
    ct_send(cmd);
    return cmdtest::results(cmd).front();
  };
  EXPECT_EQ(prepare(a, "D1"), CS_CMD_SUCCEED);
  Messages().clear();
  // A second command on the same connection cannot take an id that is already held, and the
  // refusal produces exactly one message.
  EXPECT_EQ(prepare(b, "D1"), CS_CMD_FAIL);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(prepare(a, "D1"), CS_CMD_FAIL); // the same command too
  // DEALLOC frees the id; an unknown id fails.
  cmdtest::dynamic(b, CS_DEALLOC, "D1");
  ct_send(b);
  EXPECT_EQ(cmdtest::results(b).front(), CS_CMD_SUCCEED);
  cmdtest::dynamic(b, CS_DEALLOC, "D1");
  ct_send(b);
  EXPECT_EQ(cmdtest::results(b).front(), CS_CMD_FAIL);
  // b now holds D1 again, and only dropping b lets a prepare it below.
  EXPECT_EQ(prepare(b, "D1"), CS_CMD_SUCCEED);
  // Dropping the command releases what it prepared.
  ct_cmd_drop(b);
  EXPECT_EQ(prepare(a, "D1"), CS_CMD_SUCCEED);
  // A second connection has ids of its own.
  Session t;
  ASSERT_EQ(t.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *c;
  ASSERT_EQ(ct_cmd_alloc(t.con(), &c), CS_SUCCEED);
  EXPECT_EQ(prepare(c, "D1"), CS_CMD_SUCCEED);
  ct_cmd_drop(c);
  ct_cmd_drop(a);
}

TEST(CtlibParams, MarkersOutsideDynamicStatementsAreRefused) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const char *sql :
       {"select * from customers where id = ?", "delete from customers where id = ?    "}) {
    SCOPED_TRACE(sql);
    Messages().clear();
    std::vector<CS_INT> types = s.run(sql);
    EXPECT_EQ(types.front(), CS_CMD_FAIL);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().number, 102);
  }
  // Two customers remain, so the refused delete removed nothing.
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from customers"),
            std::vector<std::string>{"2"});
  // A named parameter without a value is refused, not taken as NULL.
  Messages().clear();
  // @p001 is named but no parameter was sent with the command.
  EXPECT_EQ(s.run("select * from customers where name = @p001").front(), CS_CMD_FAIL);
  EXPECT_TRUE(cmdtest::hasServerMessage(137));
}

// One value of each datatype and form, stored through a named parameter of a
// language command and read back as text.
struct TypeCase {
  // The column to insert into, and the form the parameter takes.
  const char *column;
  CS_INT datatype;
  std::string bytes;  // the value as the caller passes it
  // nullptr means the value is checked by length(column) instead of by text.
  const char *stored; // the column read back as text
};

// Copies exactly n bytes, zero bytes included, so binary and native values keep their full size.
std::string raw(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

TEST(CtlibParams, EveryDatatypeIsStoredInTheColumnsForm) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  int16_t sm = -300;
  int32_t in = 70000;
  float re = 1.25f;
  double fl = 2.5;
  uint8_t ti = 200, bit = 1;
  ct::Datetime8 dt{36000, (5 * 60 + 9) * 1000 + 123}; // 1998-07-26 00:05:09.123
  ct::Datetime4 dt4{36000, 13 * 60 + 30};
  int64_t money = 31416;  // 3.1416
  int32_t money4 = 25000; // 2.5
  CS_NUMERIC num{};
  num.precision = 10;
  num.scale = 2;
  num.array[15] = 0x04; // 1250 = 0x04e2 -> 12.50
  num.array[16] = 0xe2;
  // 3 + 252 = 255 bytes in. The column reads back as "abc" and seven blanks, ten characters.
  std::string padded = "abc" + std::string(252, ' ');
  // 4 + 251 = 255 bytes, the tail all zero bytes. It reads back as the hex of the first four bytes
  // only.
  std::string zeroPadded = std::string("\x01\x02\x03\x04", 4) + std::string(251, '\0');
  std::string longText(70000, 'q');
  const TypeCase cases[] = {
      {"c_char", CS_CHAR_TYPE, padded, "abc       "},
      {"c_varchar", CS_CHAR_TYPE, "hello", "hello"},
      {"c_binary", CS_BINARY_TYPE, zeroPadded, "01020304"},
      {"c_varbinary", CS_BINARY_TYPE, "\x0a\x0b", "0a0b"},
      {"c_tinyint", CS_TINYINT_TYPE, raw(&ti, 1), "200"},
      {"c_smallint", CS_SMALLINT_TYPE, raw(&sm, 2), "-300"},
      {"c_int", CS_INT_TYPE, raw(&in, 4), "70000"},
      {"c_float", CS_FLOAT_TYPE, raw(&fl, 8), "2.5"},
      {"c_real", CS_REAL_TYPE, raw(&re, 4), "1.25"},
      {"c_numeric", CS_NUMERIC_TYPE, raw(&num, sizeof num), "12.50"},
      {"c_money", CS_MONEY_TYPE, raw(&money, 8), "3.1416"},
      {"c_smallmoney", CS_MONEY4_TYPE, raw(&money4, 4), "2.5000"},
      {"c_datetime", CS_DATETIME_TYPE, raw(&dt, 8), "Jul 26 1998 12:05:09:123AM"},
      {"c_smalldatetime", CS_DATETIME4_TYPE, raw(&dt4, 4), "Jul 26 1998  1:30:00:000PM"},
      {"c_bit", CS_BIT_TYPE, raw(&bit, 1), "1"},
      {"c_text", CS_CHAR_TYPE, longText, nullptr},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.column);
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    Messages().clear();
    // c_bit is the column under test here, so only the parameter fills it. Every other case sets
    // c_bit to 0 next to its own column.
    if (std::strcmp(c.column, "c_bit") == 0)
      cmdtest::lang(cmd, "insert into alltypes(c_bit) values(@p001)");
    else
      cmdtest::lang(cmd,
                    std::string("insert into alltypes(c_bit, ") + c.column + ") values(0, @p001)");
    // The length is the string's size, so embedded zero bytes and all 70000 characters of the long
    // text are passed.
    ASSERT_EQ(cmdtest::param(cmd, "@p001", c.datatype, c.bytes.data(),
                             static_cast<CS_INT>(c.bytes.size())),
              CS_SUCCEED);
    ct_send(cmd);
    EXPECT_EQ(cmdtest::results(cmd).front(), CS_CMD_SUCCEED);
    ct_cmd_drop(cmd);
    EXPECT_TRUE(Messages().empty());
    // For the long text, length(c_text) is compared with the 70000 bytes passed.
    std::string what = c.stored ? c.column : std::string("length(") + c.column + ")";
    std::vector<std::string> rows = cmdtest::query(
        s.con(),
        "select " + what + " from alltypes where rowid = (select max(rowid) from alltypes)");
    EXPECT_EQ(rows, std::vector<std::string>{c.stored ? c.stored : std::to_string(c.bytes.size())});
    // Rows up to rowid 2 are kept and this case's row is removed. The final check below expects
    // the next insert to take rowid 3.
    s.run("delete from alltypes where rowid > 2");
  }
  // The long value arrives whole; NULL by indicator -1.
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  cmdtest::lang(cmd, "insert into alltypes(c_bit, c_text, c_varchar) values(0, @p001, @p002)");
  cmdtest::textParam(cmd, "@p001", longText);
  // No data and indicator -1 send @p002 as NULL, which the query below shows as "NULL".
  cmdtest::param(cmd, "@p002", CS_CHAR_TYPE, nullptr, CS_UNUSED, -1);
  ct_send(cmd);
  EXPECT_EQ(cmdtest::results(cmd).front(), CS_CMD_SUCCEED);
  ct_cmd_drop(cmd);
  EXPECT_EQ(
      cmdtest::query(s.con(), "select length(c_text), c_varchar from alltypes where rowid = 3"),
      std::vector<std::string>{"70000|NULL"});
}

} // namespace
