// Result sequences of language batches: the results each statement gives,
// unread rows, cancels, row counts, and several commands on one
// connection.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

struct BatchCase {
  const char *sql;
  std::vector<CS_INT> types;
};

// The batch that fails at its INSERT gives CS_CMD_FAIL and nothing more, so select 3 yields no
// result; the comment-only batch yields no result at all, only CS_END_RESULTS.
TEST(CtlibResults, BatchSequences) {
  const BatchCase cases[] = {
      {"select id from customers order by id", {CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"update customers set name = name where region = 1",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}},
      {"create table tmp_seq(a int)\ndrop table tmp_seq",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}},
      {"select 1\ninsert into nosuch values(1)\nselect 3",
       {CS_ROW_RESULT, CS_CMD_DONE, CS_CMD_FAIL, CS_END_RESULTS}},
      {"insert into customers select 1, 9, 'x' where 1 = 0\nselect 1 union all select 2",
       {CS_CMD_SUCCEED, CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"select id from customers; select name from customers",
       {CS_ROW_RESULT, CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}},
      {"  -- nothing but a comment\n", {CS_END_RESULTS}},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  // The cases name tables of the sales database, so it is entered first.
  s.run("use sales");
  for (const BatchCase &c : cases) {
    SCOPED_TRACE(c.sql);
    // Session::run returns every result type in order, including the code that ended the loop, so
    // it can be compared with c.types as a whole.
    EXPECT_EQ(s.run(c.sql), c.types);
  }
}

// Reads the results of cmd, fetching nothing: the types seen and the row
// counts at each CS_CMD_DONE.
std::vector<CS_INT> drain(CS_COMMAND *cmd, std::vector<CS_INT> *counts = nullptr) {
  std::vector<CS_INT> types;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    types.push_back(type);
    // Starts at -2 so that a count ct_res_info does not write shows up as -2 rather than as a
    // left-over value.
    CS_INT n = -2;
    // Asked after every result type, but only the value seen at CS_CMD_DONE is kept.
    ct_res_info(cmd, CS_ROW_COUNT, &n, CS_UNUSED, nullptr);
    if (counts && type == CS_CMD_DONE) counts->push_back(n);
  }
  // The code that stopped the loop is appended, so a normal end reads CS_END_RESULTS and any other
  // return code shows in its place.
  types.push_back(rc);
  return types;
}

TEST(CtlibResults, UnreadRowsCancelAndRowCounts) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  // Loads one language batch into cmd and sends it; each part of the test reuses the same command.
  auto send = [&](const char *sql) {
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  };
  // Rows left unread are skipped; DML counts its rows.
  send("select id from customers\nupdate customers set name = name");
  std::vector<CS_INT> counts;
  // No ct_fetch is made, yet ct_results moves past the select's rows to the update's results.
  EXPECT_EQ(drain(cmd, &counts), (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_CMD_SUCCEED,
                                                      CS_CMD_DONE, CS_END_RESULTS}));
  // The unread select reports 0 rows; the update reports 2.
  EXPECT_EQ(counts, (std::vector<CS_INT>{0, 2}));

  // CANCEL CURRENT drops the rest of the row result and goes on.
  send("select id from customers order by id\nselect 7");
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, CS_ROW_RESULT);
  CS_INT v = 0;
  CS_DATAFMT f{};
  f.datatype = CS_INT_TYPE;
  // 4 bytes, the size of the CS_INT that column 1 is bound into.
  f.maxlength = 4;
  ASSERT_EQ(ct_bind(cmd, 1, &f, &v, nullptr, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT), CS_SUCCEED);
  // After the cancel, the current row result has nothing left to fetch.
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
  counts.clear();
  EXPECT_EQ(drain(cmd, &counts),
            (std::vector<CS_INT>{CS_CMD_DONE, CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
  // The select's count is 1: only the row fetched before the cancel.
  EXPECT_EQ(counts.front(), 1);

  // CANCEL ALL ends every result; the command takes a new one at once.
  send("select id from customers\nselect 2");
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  // Issued while the first row result is pending and before any fetch, so both selects are
  // dropped.
  ASSERT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  // The command is not drained before the next send, so drain sees only the results of select 3.
  send("select 3");
  EXPECT_EQ(drain(cmd), (std::vector<CS_INT>{CS_ROW_RESULT, CS_CMD_DONE, CS_END_RESULTS}));
  ct_cmd_drop(cmd);
}

TEST(CtlibResults, SeveralCommandsOpenOnOneConnection) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *a, *b;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &a), CS_SUCCEED);
  ASSERT_EQ(ct_cmd_alloc(s.con(), &b), CS_SUCCEED);
  CS_INT va = 0, vb = 0, type;
  // One format serves both binds; each command writes through it into its own variable.
  CS_DATAFMT f{};
  f.datatype = CS_INT_TYPE;
  f.maxlength = 4;
  // v points at va for a and at vb for b; both commands run the same ordered select before either
  // one fetches.
  for (auto [cmd, v] : {std::pair{a, &va}, std::pair{b, &vb}}) {
    ct_command(cmd, CS_LANG_CMD, const_cast<char *>("select id from customers order by id"),
               CS_NULLTERM, CS_UNUSED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(ct_bind(cmd, 1, &f, v, nullptr, nullptr), CS_SUCCEED);
  }
  EXPECT_EQ(ct_fetch(a, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_fetch(b, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_fetch(a, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  // a was fetched twice and reached id 2, b once and holds id 1, so a fetch on one command never
  // moved the other's place.
  EXPECT_EQ(va, 2);
  EXPECT_EQ(vb, 1);
  ct_cmd_drop(a);
  ct_cmd_drop(b);
}

} // namespace
