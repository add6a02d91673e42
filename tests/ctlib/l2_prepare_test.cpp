// The agent's prepare-and-describe sequence run against the layer: the
// dynamic prepare, the output probe, the input description, the trial
// execution under a row limit of one and the deallocation, with the
// prepare hook standing in for the server's text-or-image refusal; the
// call log shows the calls in order.
#include "cttest.h"
#include "l2_agent_prepare.h"

using namespace ctfix;

namespace {

using l2::doPrepare;
using l2::Outcome;
using l2::TextOrImage;

struct Row {
  const char *text;
  int faultNumber; // a server message the prepare draws instead of compiling, 0 none
  int result;
  int columns;
  bool deallocated;
};

TEST(L2Prepare, TheAgentsSequenceOnEveryRoad) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2prep(a int, t text)\ninsert into l2prep values(1, 'x')");
  const Row rows[] = {
      {"select a, t from l2prep where a = ?    ", 0, 1, 2, true},
      {"SELECT a FROM l2prep WHERE a = ?     AND t LIKE ?    ", 0, 1, 1, true},
      {"INSERT INTO l2prep VALUES(?    , ?    )", 0, 1, 0, true}, // no columns: never run
      {"delete from l2prep", 0, 1, 0, true},
      {"selec a from l2prep", 0, 0, 0, false}, // refused at the prepare
      {"INSERT INTO l2prep VALUES(?    , ?    )", TextOrImage, 1, 0, false},
      {"SELECT a, t FROM l2prep", TextOrImage, 1, 2, false}, // the language road
      {"DELETE FROM l2prep WHERE t = ?    ", TextOrImage, 0, 0, false},
      {"select a from l2prep", 6, 0, 0, false}, // any other refusal
      {"select abs(-9223372036854775807 - a) from l2prep where t <> ?    ", 0, 0, 1,
       true}, // the trial fails
  };
  int n = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    if (r.faultNumber) ct::armPrepareFault(r.faultNumber, 16, "The statement cannot be prepared.");
    Outcome o = doPrepare(s.con(), r.text, "Zor" + std::to_string(n++));
    EXPECT_EQ(o.result, r.result);
    EXPECT_EQ(o.columns, r.columns);
    EXPECT_EQ(o.deallocated, r.deallocated);
    CS_INT limit = -1;
    ct_options(s.con(), CS_GET, CS_OPT_ROWCOUNT, &limit, CS_UNUSED, nullptr);
    EXPECT_EQ(limit, 0);
    // Nothing ran: the table is as it was.
    EXPECT_EQ(l2::query(s.con(), "select count(*) from l2prep"), std::vector<std::string>{"1"});
  }
  // The language road describes the result set it ran.
  ct::armPrepareFault(TextOrImage, 16, "TEXT and IMAGE datatypes are invalid here.");
  Outcome o = doPrepare(s.con(), "SELECT a, t FROM l2prep", "Zor99");
  EXPECT_EQ(o.types, (std::vector<CS_INT>{CS_INT_TYPE, CS_TEXT_TYPE}));
}

TEST(L2Prepare, TheCallLogShowsTheSequence) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  ct::startCallLog();
  Outcome o = doPrepare(s.con(), "select id, name from customers where id = ?    ", "Zor7");
  std::vector<std::string> log = ct::stopCallLog();
  EXPECT_EQ(o.result, 1);
  // The calls of the sequence, in order (results and describes between them).
  const std::vector<std::string> expected = {
      "ct_cmd_alloc()",
      "ct_dynamic(717, Zor7, select id, name from customers where id = ?    )",
      "ct_send()",
      "ct_dynamic(721, Zor7, )",
      "ct_send()",
      "ct_res_info(803)",
      "ct_dynamic(720, Zor7, )",
      "ct_send()",
      "ct_describe(1)",
      "ct_options(34, 5005, 1)",
      "ct_dynamic(718, Zor7, )",
      "ct_param(, 0, 2, 0)",
      "ct_send()",
      "ct_res_info(803)",
      "ct_describe(2)",
      "ct_cancel(6000)",
      "ct_options(34, 5005, 0)",
      "ct_cancel(6001)",
      "ct_dynamic(711, Zor7, )",
      "ct_send()",
      "ct_cmd_drop()",
  };
  size_t at = 0;
  for (const std::string &line : log)
    if (at < expected.size() && line == expected[at]) at++;
  EXPECT_EQ(at, expected.size()) << "missing: " << (at < expected.size() ? expected[at] : "")
                                 << "\n"
                                 << ::testing::PrintToString(log);
  // Nothing is logged once the log is off.
  s.run("select 1");
  EXPECT_TRUE(ct::stopCallLog().empty());
}

} // namespace
