// TEXT and IMAGE values of the Sybase layer: reading in pieces, and the
// long-value write of the agent's execution (marker value, LIKE search,
// descriptor, send-data) inside and outside a transaction.
#include "command_helpers.h"

#include <cstring>

using namespace ctfix;

namespace {

void runAll(Session &s, const std::string &sql) {
  std::vector<CS_INT> types = s.run(sql);
  for (CS_INT t : types) ASSERT_NE(t, CS_CMD_FAIL) << sql;
}

// Reads column item of the current row in pieces of n bytes: the bytes and
// the code of each call.
std::string readPieces(CS_COMMAND *cmd, CS_INT item, CS_INT n, std::vector<CS_RETCODE> &codes) {
  std::string out;
  std::vector<char> buf(static_cast<size_t>(n));
  for (;;) {
    CS_INT got = -1;
    CS_RETCODE rc = ct_get_data(cmd, item, buf.data(), n, &got);
    codes.push_back(rc);
    if (rc != CS_SUCCEED && rc != CS_END_ITEM && rc != CS_END_DATA) break;
    EXPECT_LE(got, n);
    out.append(buf.data(), static_cast<size_t>(got));
    if (rc != CS_SUCCEED) break;
  }
  return out;
}

TEST(CtlibTextImage, LongValuesReadInPiecesUpToTheTextSize) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  runAll(s, "use sales\ncreate table l2long(id int, t text, i image)");
  std::string text(70000, 'x');
  for (size_t k = 0; k < text.size(); k++) text[k] = static_cast<char>('a' + k % 26);
  std::string image = text;
  image[5] = '\0';
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  cmdtest::lang(cmd, "insert into l2long values(1, @p001, @p002)");
  cmdtest::textParam(cmd, "@p001", text);
  cmdtest::param(cmd, "@p002", CS_IMAGE_TYPE, image.data(), static_cast<CS_INT>(image.size()));
  ct_send(cmd);
  ASSERT_EQ(cmdtest::results(cmd).front(), CS_CMD_SUCCEED);
  CS_INT big = 2147483647;
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_TEXTSIZE, &big, CS_UNUSED, nullptr), CS_SUCCEED);
  for (CS_INT piece : {255, 2000, 100000}) {
    SCOPED_TRACE(piece);
    cmdtest::lang(cmd, "select id, t, i from l2long");
    ct_send(cmd);
    CS_INT type;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
    ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    for (CS_INT item : {2, 3}) {
      std::vector<CS_RETCODE> codes;
      std::string got = readPieces(cmd, item, piece, codes);
      EXPECT_EQ(got, item == 2 ? text : image);
      size_t calls = (70000 + static_cast<size_t>(piece) - 1) / static_cast<size_t>(piece);
      ASSERT_EQ(codes.size(), calls);
      for (size_t k = 0; k + 1 < codes.size(); k++) EXPECT_EQ(codes[k], CS_SUCCEED);
      EXPECT_EQ(codes.back(), item == 3 ? CS_END_DATA : CS_END_ITEM);
    }
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  }
  // The text size caps what a read gives.
  CS_INT small = 1000;
  ct_options(s.con(), CS_SET, CS_OPT_TEXTSIZE, &small, CS_UNUSED, nullptr);
  cmdtest::lang(cmd, "select t from l2long");
  ct_send(cmd);
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  std::vector<CS_RETCODE> codes;
  EXPECT_EQ(readPieces(cmd, 1, 255, codes), text.substr(0, 1000));
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
}

// Each new result of a command reads a value from its start, also when
// the last read stopped within it.
TEST(CtlibTextImage, EveryResultReadsAValueFromItsStart) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  runAll(s, "use sales\ncreate table l2again(t text)\ninsert into l2again values('short text')");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  for (int result = 1; result <= 2; result++) {
    SCOPED_TRACE(result);
    cmdtest::lang(cmd, "select t from l2again");
    ct_send(cmd);
    CS_INT type;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
    ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    char head[4] = {};
    CS_INT got = 0;
    EXPECT_EQ(ct_get_data(cmd, 1, head, 4, &got), CS_SUCCEED);
    EXPECT_EQ(std::string(head, static_cast<size_t>(got)), "shor");
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  }
  ct_cmd_drop(cmd);
}

// A NULL TEXT or IMAGE value has a descriptor without a text pointer; a
// value beside it has one.
TEST(CtlibTextImage, ANullValueHasNoTextPointer) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  runAll(s, "use sales\ncreate table l2nulls(k int, t text NULL, i image NULL)\n"
            "insert into l2nulls values(1, NULL, NULL)\ninsert into l2nulls values(2, 'x', 0x01)");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  cmdtest::lang(cmd, "select t, i from l2nulls order by k");
  ct_send(cmd);
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  for (CS_INT want : {0, CS_TP_SIZE}) {
    ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    for (CS_INT item : {1, 2}) {
      SCOPED_TRACE(item);
      CS_IODESC io{};
      ASSERT_EQ(ct_data_info(cmd, CS_GET, item, &io), CS_SUCCEED);
      EXPECT_EQ(io.textptrlen, want);
      EXPECT_EQ(io.datatype, item == 1 ? CS_TEXT_TYPE : CS_IMAGE_TYPE);
      EXPECT_EQ(io.total_txtlen, want == 0 ? 0 : 1);
    }
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
}

// The agent's long-value write: the row holds a marker; a LIKE search finds
// it, the first 255 bytes are read and compared, the descriptor taken and
// the value sent whole.
struct Writer {
  Session &s;
  // Returns the result types of the send-data command (empty when the
  // marker row was not found).
  std::vector<CS_INT> write(const char *table, const char *column, const char *marker,
                            const std::string &value, CS_IODESC *keep = nullptr) {
    CS_COMMAND *cmd;
    EXPECT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    cmdtest::lang(cmd, std::string("select ") + column + " from " + table + " where " + column +
                           " like '" + marker + "'");
    ct_send(cmd);
    CS_INT type;
    EXPECT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_ROW_RESULT);
    CS_DATAFMT f{};
    ct_describe(cmd, 1, &f);
    EXPECT_TRUE(f.usertype == 19 || f.usertype == 20);
    CS_IODESC io{};
    bool found = false;
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      char head[256] = {};
      CS_INT got = 0;
      ct_get_data(cmd, 1, head, 255, &got);
      if (got == static_cast<CS_INT>(std::strlen(marker)) && std::memcmp(head, marker, got) == 0 &&
          ct_data_info(cmd, CS_GET, 1, &io) == CS_SUCCEED)
        found = true;
    }
    cmdtest::results(cmd);
    std::vector<CS_INT> types;
    if (found) {
      if (keep) *keep = io;
      types = send(cmd, io, value);
    }
    ct_cmd_drop(cmd);
    return types;
  }
  std::vector<CS_INT> send(CS_COMMAND *cmd, CS_IODESC io, const std::string &value,
                           CS_INT total = -1) {
    EXPECT_EQ(ct_command(cmd, CS_SEND_DATA_CMD, nullptr, CS_UNUSED, CS_COLUMN_DATA), CS_SUCCEED);
    io.total_txtlen = total >= 0 ? total : static_cast<CS_INT>(value.size());
    io.log_on_update = 0;
    EXPECT_EQ(ct_data_info(cmd, CS_SET, CS_UNUSED, &io), CS_SUCCEED);
    ct_send_data(cmd, const_cast<char *>(value.data()), static_cast<CS_INT>(value.size()));
    ct_send(cmd);
    return cmdtest::results(cmd);
  }
};

TEST(CtlibTextImage, MarkerRowsGetTheirLongValueAndRollbackUndoesIt) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  runAll(s, "use sales\ncreate table l2send(id int, t text, i image)");
  const std::string value(300, 'v');
  const std::vector<CS_INT> written{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS};
  Writer w{s};
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    runAll(s, "delete from l2send");
    runAll(s, "begin transaction trans_0");
    // The markers: text in the TEXT column, bytes in the IMAGE column.
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    cmdtest::lang(cmd, "insert into l2send values(1, @p001, @p002)");
    cmdtest::textParam(cmd, "@p001", "ZORSQLBIND_0");
    cmdtest::param(cmd, "@p002", CS_BINARY_TYPE, "ZORSQLBIND_1", 12);
    ct_send(cmd);
    ASSERT_EQ(cmdtest::results(cmd).front(), CS_CMD_SUCCEED);
    ct_cmd_drop(cmd);
    EXPECT_EQ(w.write("l2send", "t", "ZORSQLBIND_0", value), written);
    EXPECT_EQ(w.write("l2send", "i", "ZORSQLBIND_1", value), written);
    runAll(s, commit ? "commit transaction trans_0" : "rollback transaction trans_0");
    EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from l2send"),
              std::vector<std::string>{commit ? "1" : "0"});
    if (commit) {
      EXPECT_EQ(
          cmdtest::query(s.con(), "select length(t), length(i), t = '" + value + "' from l2send"),
          std::vector<std::string>{"300|300|1"});
    }
  }
}

TEST(CtlibTextImage, SendDataRefusesForeignDescriptorsAndWrongLengths) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  runAll(
      s,
      "use sales\ncreate table l2bad(id int, t text)\ninsert into l2bad values(1, 'ZORSQLBIND_0')\n"
      "insert into l2bad values(2, 'other')");
  Writer w{s};
  CS_IODESC io{};
  ASSERT_EQ(w.write("l2bad", "t", "ZORSQLBIND_0", "first", &io),
            (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  const std::vector<CS_INT> refused{CS_CMD_FAIL, CS_END_RESULTS};
  // Fewer bytes than total_txtlen; more are refused at ct_send_data.
  Messages().clear();
  EXPECT_EQ(w.send(cmd, io, "abc", 10), refused);
  EXPECT_FALSE(Messages().empty());
  // Another row id under the same pointer, and a pointer never handed out.
  CS_IODESC forged = io;
  int64_t rowid = 2;
  std::memcpy(forged.textptr + 8, &rowid, 8);
  EXPECT_EQ(w.send(cmd, forged, "zzz"), refused);
  forged = io;
  forged.textptr[0] ^= 0x55;
  EXPECT_EQ(w.send(cmd, forged, "zzz"), refused);
  // A second connection cannot use this one's pointer.
  Session t;
  ASSERT_EQ(t.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *other;
  ASSERT_EQ(ct_cmd_alloc(t.con(), &other), CS_SUCCEED);
  EXPECT_EQ(w.send(other, io, "zzz"), refused);
  ct_cmd_drop(other);
  EXPECT_EQ(cmdtest::query(s.con(), "select id, t from l2bad order by id"),
            (std::vector<std::string>{"1|first", "2|other"}));
  // The pointer stays good for this connection.
  EXPECT_EQ(w.send(cmd, io, "second"),
            (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
  EXPECT_EQ(cmdtest::query(s.con(), "select t from l2bad where id = 1"),
            std::vector<std::string>{"second"});
  ct_cmd_drop(cmd);
}

} // namespace
