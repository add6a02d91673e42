// Every exit of the agent's prepare-and-describe sequence driven through the
// layer: a call fault makes the chosen call fail (or raise its message
// while the caller goes on), the prepare hook stands in for the server's
// refusals, and each exit must leave the layer clean: the clean-up calls
// succeed, the dynamic id is free again, the row limit is back to 0,
// nothing ran, and the message that decided the exit is the one the
// caller holds.
#include "cttest.h"
#include "l2_agent_prepare.h"

using namespace ctfix;

namespace {

constexpr int FaultNumber = 77;

struct Exit {
  const char *what;
  const char *text;
  int prepareFault; // a server message the prepare draws instead of compiling, 0 none
  const char *call; // the call made to fail, null for none
  int nth;          // which call of that name, counting from the sequence's start
  int result;       // the sequence's verdict
  int columns;      // the column count it reports
  bool deallocated; // the exit deallocates the statement
  bool restored;    // the saved messages are put back
};

const char *const Select = "select id, name from customers where id = ?    ";
const char *const Insert = "INSERT INTO l2fail VALUES(?    , ?    )";

TEST(L2pFailures, EveryExitOfThePrepareSequenceLeavesTheLayerClean) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2fail(a int, t text)\ninsert into l2fail values(1, 'x')");
  const Exit exits[] = {
      {"command allocation fails", Select, 0, "ct_cmd_alloc", 1, 0, 0, false, false},
      {"prepare ct_dynamic fails", Select, 0, "ct_dynamic", 1, 0, 0, false, false},
      {"prepare ct_send fails", Select, 0, "ct_send", 1, 0, 0, false, false},
      {"text or image, INSERT", Insert, l2::TextOrImage, nullptr, 0, 1, 0, false, false},
      {"text or image, not a SELECT", "DELETE FROM l2fail WHERE t = ?    ", l2::TextOrImage,
       nullptr, 0, 0, 0, false, false},
      {"language road: ct_command fails", "SELECT a, t FROM l2fail", l2::TextOrImage, "ct_command",
       1, 0, 0, false, true},
      {"language road: ct_send fails", "SELECT a, t FROM l2fail", l2::TextOrImage, "ct_send", 2, 0,
       0, false, true},
      {"language road runs", "SELECT a, t FROM l2fail", l2::TextOrImage, nullptr, 0, 1, 2, false,
       false},
      {"error after the prepare", Select, 6, nullptr, 0, 0, 0, false, false},
      {"error in the prepare's results", Select, 0, "ct_results", 1, 0, 0, false, false},
      {"describe-output ct_dynamic fails", Select, 0, "ct_dynamic", 2, 0, 0, true, false},
      {"describe-output ct_send fails", Select, 0, "ct_send", 2, 0, 0, true, false},
      {"error in the output probe: ct_res_info", Select, 0, "ct_res_info", 1, 0, 0, true, false},
      {"error in the output probe: ct_results", Select, 0, "ct_results", 4, 0, 0, true, false},
      {"no output columns", Insert, 0, nullptr, 0, 1, 0, true, false},
      {"describe-input ct_dynamic fails", Select, 0, "ct_dynamic", 3, 0, 2, true, false},
      {"describe-input ct_send fails", Select, 0, "ct_send", 3, 0, 2, true, false},
      {"error in the input description: ct_describe", Select, 0, "ct_describe", 1, 0, 2, true,
       false},
      {"error in the input description: ct_res_info", Select, 0, "ct_res_info", 2, 0, 2, true,
       false},
      {"execute ct_dynamic fails", Select, 0, "ct_dynamic", 4, 0, 2, true, false},
      {"execute ct_param fails", Select, 0, "ct_param", 1, 0, 2, true, false},
      {"execute ct_send fails", Select, 0, "ct_send", 4, 0, 2, true, false},
      {"error in the trial's results: ct_describe", Select, 0, "ct_describe", 2, 0, 2, true, false},
      {"error in the trial's results: ct_results", Select, 0, "ct_results", 10, 0, 2, true, false},
      {"every step succeeds", Select, 0, nullptr, 0, 1, 2, true, false},
  };
  for (const Exit &e : exits) {
    SCOPED_TRACE(e.what);
    if (e.prepareFault)
      ct::armPrepareFault(e.prepareFault, 16, "The statement cannot be prepared.");
    if (e.call) ct::armCallFault(e.call, e.nth, FaultNumber, std::string(e.call) + " failed.");
    l2::Outcome o = l2::doPrepare(s.con(), e.text, "Zor1");
    std::vector<Message> held = Messages();
    ct::disarmCallFault();
    EXPECT_EQ(o.result, e.result);
    EXPECT_EQ(o.columns, e.columns);
    EXPECT_EQ(o.deallocated, e.deallocated);
    EXPECT_EQ(o.restored, e.restored);
    EXPECT_TRUE(o.cleanedUp);
    // The message that decided the exit is held; the restored list holds
    // the refused prepare's message instead of the language road's.
    bool faultHeld = false, prepareHeld = false;
    for (const Message &m : held) {
      faultHeld |= !m.server && (m.number & 0xff) == FaultNumber;
      prepareHeld |= m.server && m.number == e.prepareFault;
    }
    EXPECT_EQ(faultHeld, e.call != nullptr && !e.restored);
    if (e.restored) {
      EXPECT_TRUE(prepareHeld);
    }
    if (e.result == 0 && !e.restored) {
      EXPECT_TRUE(l2::errorSet());
    }
    // The layer is clean: the row limit is off, the id is free, nothing ran.
    CS_INT limit = -1;
    ct_options(s.con(), CS_GET, CS_OPT_ROWCOUNT, &limit, CS_UNUSED, nullptr);
    EXPECT_EQ(limit, 0);
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    l2::dynamic(cmd, CS_PREPARE, "Zor1", "select 1");
    ct_send(cmd);
    EXPECT_EQ(l2::results(cmd).front(), CS_CMD_SUCCEED);
    ct_cmd_drop(cmd);
    EXPECT_EQ(l2::query(s.con(), "select count(*) from l2fail"), std::vector<std::string>{"1"});
  }
}

TEST(L2pFailures, ACallFaultFailsOnlyTheCallItNames) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  Messages().clear();
  ct::armCallFault("ct_send", 2, FaultNumber, "second send");
  l2::lang(cmd, "select 1");
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED); // the first passes
  EXPECT_EQ(l2::results(cmd).back(), CS_END_RESULTS);
  EXPECT_TRUE(Messages().empty());
  l2::lang(cmd, "select 2");
  EXPECT_EQ(ct_send(cmd), CS_FAIL); // the second fails, once
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].number & 0xff, FaultNumber);
  EXPECT_EQ(Messages()[0].text, "second send");
  std::vector<std::string> rows;
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  l2::results(cmd, &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"2"});
  ct_cmd_drop(cmd);
}

} // namespace
