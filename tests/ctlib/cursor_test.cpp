// Cursors of the Sybase layer: declare, open, fetch, close and deallocate,
// several at once among other commands, and positioned updates.
#include "command_helpers.h"

using namespace ctfix;

namespace {

// A cursor on its own command, opened with one int value for @p001.
class Cur {
public:
  // Only the command is made here, and open declares the cursor. So the same Cur can declare its
  // name again after a close that deallocates it.
  Cur(CS_CONNECTION *con, const char *name, const std::string &text, CS_INT option) : name_(name) {
    EXPECT_EQ(ct_cmd_alloc(con, &cmd_), CS_SUCCEED);
    text_ = text;
    option_ = option;
  }
  ~Cur() { ct_cmd_drop(cmd_); }
  // DECLARE, formats, ROWS, OPEN, values, send; the first result type.
  CS_INT open(int from, bool withParam = true) {
    // If DECLARE is refused, nothing else is queued and CS_FAIL is returned; the duplicate-name
    // check relies on this.
    if (ct_cursor(cmd_, CS_CURSOR_DECLARE, const_cast<char *>(name_.c_str()), CS_NULLTERM,
                  const_cast<char *>(text_.c_str()), CS_NULLTERM, option_) != CS_SUCCEED)
      return CS_FAIL;
    // The format of @p001 goes with DECLARE and has no value. Its value is given only after OPEN,
    // so this order of calls is needed.
    if (withParam) cmdtest::param(cmd_, "@p001", CS_INT_TYPE, nullptr, CS_UNUSED, 0);
    // Asks for 5 rows per fetch from the cursor. The bind below has a count of 1, so each next
    // still gives one row.
    ct_cursor(cmd_, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, 5);
    ct_cursor(cmd_, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
    if (withParam) cmdtest::intParam(cmd_, "@p001", from);
    if (ct_send(cmd_) != CS_SUCCEED) return CS_FAIL;
    CS_INT type = 0;
    // Returns only the first result type, for example CS_CMD_FAIL when the server refuses the
    // text. Later results stay on the command for next or results.
    if (ct_results(cmd_, &type) != CS_SUCCEED) return CS_FAIL;
    if (type == CS_CURSOR_RESULT) {
      CS_DATAFMT f{};
      f.datatype = CS_CHAR_TYPE;
      f.format = CS_FMT_NULLTERM;
      f.maxlength = sizeof buf_;
      f.count = 1;
      // Only column 1 is bound, as null-terminated text in buf_, so next gives just the first
      // column even for "select id, v".
      ct_bind(cmd_, 1, &f, buf_, nullptr, &ind_);
    }
    return type;
  }
  // The next row's first column, or "END".
  std::string next() {
    CS_RETCODE rc = ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
    // Any other return code from ct_fetch becomes "FAIL", so tests can compare plain strings.
    return rc == CS_SUCCEED ? std::string(buf_) : rc == CS_END_DATA ? "END" : "FAIL";
  }
  // CLOSE with deallocation (or not), send: the result types.
  std::vector<CS_INT> close(bool dealloc = true) {
    // Without CS_DEALLOC the cursor stays declared and can be opened again under its name.
    ct_cursor(cmd_, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED,
              dealloc ? CS_DEALLOC : CS_UNUSED);
    ct_send(cmd_);
    return cmdtest::results(cmd_);
  }
  CS_COMMAND *cmd() { return cmd_; }

private:
  CS_COMMAND *cmd_ = nullptr;
  std::string name_, text_;
  CS_INT option_;
  char buf_[64] = {};
  CS_SMALLINT ind_ = 0;
};

// The result types of a close or deallocation that succeeded.
const std::vector<CS_INT> Closed{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS};

TEST(CtlibCursor, SeveralOpenAmongOtherCommandsClosedAfterEndOrCancel) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2cur(id int, v varchar(10))\n"
        "insert into l2cur values(1, 'a')\ninsert into l2cur values(2, 'b')\n"
        "insert into l2cur values(3, 'c')\ncreate table l2log(n int)");
  Cur a(s.con(), "ca", "select id from l2cur where id >= @p001 order by id", CS_READ_ONLY);
  Cur b(s.con(), "cb", "select v from l2cur where id >= @p001 order by id for read only",
        CS_READ_ONLY);
  Cur c(s.con(), "cc", "select id * 10 from l2cur where id >= @p001 order by id", CS_READ_ONLY);
  ASSERT_EQ(a.open(1), CS_CURSOR_RESULT);
  ASSERT_EQ(b.open(2), CS_CURSOR_RESULT);
  ASSERT_EQ(c.open(1), CS_CURSOR_RESULT);
  std::vector<std::string> got;
  // Four rounds for three rows. b starts at id 2, so it ends one round before a and c, and in the
  // last round all three give END.
  for (int round = 0; round < 4; round++) {
    got.push_back(a.next() + "," + b.next() + "," + c.next());
    // A language command and a dynamic prepare between the fetches.
    s.run("insert into l2log values(" + std::to_string(round) + ")");
    CS_COMMAND *d;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &d), CS_SUCCEED);
    cmdtest::dynamic(d, CS_PREPARE, "between", "select * from l2cur where id = ?");
    ct_send(d);
    EXPECT_EQ(cmdtest::results(d).front(), CS_CMD_SUCCEED);
    ct_cmd_drop(d);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1,b,10", "2,c,20", "3,END,30", "END,END,END"}));
  // All four inserts went through while the cursors stayed open.
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from l2log"), std::vector<std::string>{"4"});

  // After the end of data.
  EXPECT_EQ(cmdtest::results(a.cmd()), (std::vector<CS_INT>{CS_CMD_DONE, CS_END_RESULTS}));
  // Closing after the end of data also deallocates, which frees "ca" for the declaration just
  // below.
  EXPECT_EQ(a.close(), Closed);
  // The name is free again: declared anew on the same command.
  ASSERT_EQ(a.open(3), CS_CURSOR_RESULT);
  // The new declaration is opened at 3, so its first row is id 3.
  EXPECT_EQ(a.next(), "3");
  // After CANCEL CURRENT, and after CANCEL ALL: the cursor outlives both.
  EXPECT_EQ(ct_cancel(nullptr, a.cmd(), CS_CANCEL_CURRENT), CS_SUCCEED);
  // After the cancel the command still gives DONE and END_RESULTS, and close still succeeds.
  EXPECT_EQ(cmdtest::results(a.cmd()), (std::vector<CS_INT>{CS_CMD_DONE, CS_END_RESULTS}));
  EXPECT_EQ(a.close(), Closed);
  EXPECT_EQ(ct_cancel(nullptr, b.cmd(), CS_CANCEL_ALL), CS_SUCCEED);
  // Closed without deallocation, so b opens again as "cb" with no new name clash.
  EXPECT_EQ(b.close(false), Closed); // closed, still declared
  EXPECT_EQ(b.open(1), CS_CURSOR_RESULT);
  EXPECT_EQ(b.next(), "a");
  // Both kinds of cancel in turn still leave a cursor that can be closed and deallocated.
  EXPECT_EQ(ct_cancel(nullptr, b.cmd(), CS_CANCEL_CURRENT), CS_SUCCEED);
  EXPECT_EQ(ct_cancel(nullptr, b.cmd(), CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(b.close(), Closed);
  // c already reached END, and its remaining results are drained here before its name is tested.
  EXPECT_EQ(cmdtest::results(c.cmd()), (std::vector<CS_INT>{CS_CMD_DONE, CS_END_RESULTS}));
  // A name is unique on the connection while declared.
  Cur dup(s.con(), "cc", "select id from l2cur where id >= @p001", CS_READ_ONLY);
  Messages().clear();
  // "cc" is still declared by c, so the second declaration fails and leaves a message.
  EXPECT_EQ(dup.open(1), CS_FAIL);
  EXPECT_FALSE(Messages().empty());
  EXPECT_EQ(c.close(), Closed);
  // Once c is closed with deallocation, the same name is accepted.
  EXPECT_EQ(dup.open(1), CS_CURSOR_RESULT);
  // DEALLOC alone after a close.
  EXPECT_EQ(dup.close(false), Closed);
  // A DEALLOC on its own, after a close without deallocation, gives the same result types as the
  // combined close.
  ct_cursor(dup.cmd(), CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
  ct_send(dup.cmd());
  EXPECT_EQ(cmdtest::results(dup.cmd()), Closed);
}

TEST(CtlibCursor, PositionedUpdateAndDeleteOnTheCurrentRow) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2pos(id int, v varchar(10))\n"
        "insert into l2pos values(1, 'a')\ninsert into l2pos values(2, 'b')\n"
        "insert into l2pos values(3, 'c')");
  // CS_FOR_UPDATE and "for update of v" let positioned updates go through cu; cr is read only.
  Cur u(s.con(), "cu", "select id, v from l2pos where id >= @p001 for update of v", CS_FOR_UPDATE);
  Cur r(s.con(), "cr", "select id, v from l2pos where id >= @p001", CS_READ_ONLY);
  ASSERT_EQ(u.open(1), CS_CURSOR_RESULT);
  ASSERT_EQ(r.open(1), CS_CURSOR_RESULT);
  struct Case {
    const char *sql;
    bool ok;
  };
  auto run = [&](const char *sql) {
    Messages().clear();
    return s.run(sql).front() == CS_CMD_SUCCEED;
  };
  // With no current row yet, the positioned update fails.
  EXPECT_FALSE(run("update l2pos set v = 'X' where current of cu")); // no row fetched yet
  EXPECT_EQ(u.next(), "1");
  EXPECT_EQ(r.next(), "1");
  // Only the first text succeeds, and each failure must leave a message.
  const Case cases[] = {
      {"update l2pos set v = 'X' where current of cu", true},
      {"update l2pos set v = 'Y' where current of cr", false},        // read only
      {"update customers set name = 'Z' where current of cu", false}, // another table
      {"update l2pos set v = 'Y' where current of nosuch", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(run(c.sql), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(Messages().empty());
    }
  }
  EXPECT_EQ(u.next(), "2");
  // Deletes id 2, the current row after the second fetch.
  EXPECT_TRUE(run("delete from l2pos where current of cu"));
  // Row 1 got 'X' from the update, row 2 is gone, and row 3 is untouched.
  EXPECT_EQ(cmdtest::query(s.con(), "select id, v from l2pos order by id"),
            (std::vector<std::string>{"1|X", "3|c"}));
  // The refused update on customers through cu changed nothing there.
  EXPECT_EQ(cmdtest::query(s.con(), "select name from customers order by id"),
            (std::vector<std::string>{"Smith", "Jones"}));
  EXPECT_EQ(u.close(), Closed);
  // After the close with deallocation, cu names no cursor, so the update fails.
  EXPECT_FALSE(run("update l2pos set v = 'Y' where current of cu"));
  EXPECT_EQ(r.close(), Closed);
}

TEST(CtlibCursor, PositionedUpdateOnASecondOwnersTable) {
  // joe's l2own is kept apart from dbo's table of the same name.
  Session sa, joe;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(joe.connect("joe", JoePassword), CS_SUCCEED);
  sa.run("use sales\ncreate table l2own(id int, v varchar(10))\ninsert into l2own values(1, 'd')");
  joe.run("use sales\ncreate table l2own(id int, v varchar(10))\ninsert into l2own values(1, 'j')");
  {
    // Declared on joe's connection, so l2own resolves to joe's table.
    Cur u(joe.con(), "cj", "select id, v from l2own for update", CS_FOR_UPDATE);
    // With withParam false no @p001 is sent, and the 0 is not used.
    ASSERT_EQ(u.open(0, false), CS_CURSOR_RESULT);
    EXPECT_EQ(u.next(), "1");
    Messages().clear();
    EXPECT_EQ(joe.run("update l2own set v = 'X' where current of cj").front(), CS_CMD_SUCCEED)
        << (Messages().empty() ? "" : Messages().back().text);
    EXPECT_EQ(u.close(), Closed);
  }
  // Only joe's row changed, while dbo's row keeps 'd'.
  EXPECT_EQ(cmdtest::query(sa.con(), "select v from joe.l2own"), (std::vector<std::string>{"X"}));
  EXPECT_EQ(cmdtest::query(sa.con(), "select v from dbo.l2own"), (std::vector<std::string>{"d"}));
  joe.run("drop table l2own");
  sa.run("drop table l2own");
}

TEST(CtlibCursor, DroppingTheCommandReleasesItsCursor) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  {
    Cur a(s.con(), "cdrop", "select id from customers where id >= @p001", CS_FOR_UPDATE);
    ASSERT_EQ(a.open(1), CS_CURSOR_RESULT);
    EXPECT_EQ(a.next(), "1");
  } // dropped while open
  Messages().clear();
  // The dropped cursor no longer gives a current row to update.
  EXPECT_EQ(s.run("update customers set name = name where current of cdrop").front(), CS_CMD_FAIL);
  // The name is free again for a new declaration on another command.
  Cur b(s.con(), "cdrop", "select id from customers where id >= @p001", CS_READ_ONLY);
  EXPECT_EQ(b.open(2), CS_CURSOR_RESULT);
  EXPECT_EQ(b.next(), "2");
}

TEST(CtlibCursor, MarkersAndBadTextsAreRefused) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  Cur q(s.con(), "cq", "select id from customers where id = ?", CS_READ_ONLY);
  Messages().clear();
  // A '?' marker is refused in a cursor text. The server answers with message 102, and open
  // returns the CS_CMD_FAIL of the first result.
  EXPECT_EQ(q.open(0, false), CS_CMD_FAIL);
  EXPECT_TRUE(cmdtest::hasServerMessage(102));
  Cur w(s.con(), "cw", "delete from customers", CS_READ_ONLY);
  // A text that is not a select is refused and not run, so customers still holds 2 rows.
  EXPECT_EQ(w.open(0, false), CS_CMD_FAIL);
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from customers"),
            std::vector<std::string>{"2"});
}

// A cursor's parameter beside a money or numeric column compares with the
// column's stored form, on either side; beside other values as it is.
TEST(CtlibCursor, ParametersCompareWithExactColumns) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2exact(id int, m money, d numeric(6, 2))\n"
        "insert into l2exact values(1, 2, 2.5)\ninsert into l2exact values(2, 3.5, 3)");
  struct {
    const char *sql;
    int value;
    std::string first;
  } cases[] = {
      {"select id from l2exact where m = @p001", 2, "1"},
      {"select id from l2exact where @p001 = d", 3, "2"},
      {"select id from l2exact where m >= @p001 and id = 2", 3, "2"},
      {"select id from l2exact where id = @p001", 2, "2"},
      {"select id from l2exact where d between @p001 and 3", 1, "1"},
  };
  // Each case declares "cx" again. This works because close deallocates it at the end of the loop.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    Cur cur(s.con(), "cx", c.sql, CS_READ_ONLY);
    // For example, m = 2 holds only for row 1, and @p001 = d with 3 matches row 2, whose d is 3.
    ASSERT_EQ(cur.open(c.value), CS_CURSOR_RESULT);
    EXPECT_EQ(cur.next(), c.first);
    // Drains the cursor's remaining results before it is closed.
    cmdtest::results(cur.cmd());
    EXPECT_EQ(cur.close(), Closed);
  }
}

} // namespace
