// The layer's call fault: it fails only the call it names, once.  (The
// agent's prepare sequence is walked through every exit against the real
// agent code, in tests/sybase/doprepare_test.cpp.)
#include "cttest.h"
#include "command_helpers.h"

using namespace ctfix;

namespace {

constexpr int FaultNumber = 77;

TEST(CtlibCallFault, ACallFaultFailsOnlyTheCallItNames) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  Messages().clear();
  ct::armCallFault("ct_send", 2, FaultNumber, "second send");
  cmdtest::lang(cmd, "select 1");
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED); // the first passes
  EXPECT_EQ(cmdtest::results(cmd).back(), CS_END_RESULTS);
  EXPECT_TRUE(Messages().empty());
  cmdtest::lang(cmd, "select 2");
  EXPECT_EQ(ct_send(cmd), CS_FAIL); // the second fails, once
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].number & 0xff, FaultNumber);
  EXPECT_EQ(Messages()[0].text, "second send");
  std::vector<std::string> rows;
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  cmdtest::results(cmd, &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"2"});
  ct_cmd_drop(cmd);
}

// A fault disarmed before its call fails nothing, one armed again fails
// its call, and the call log holds the calls made while it is on only.
TEST(CtlibCallFault, DisarmedFaultsAndTheLogFollowTheirSwitches) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  Messages().clear();
  ct::armCallFault("ct_send", 1, FaultNumber, "disarmed");
  ct::disarmCallFault();
  cmdtest::lang(cmd, "select 1");
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(cmdtest::results(cmd).back(), CS_END_RESULTS);
  EXPECT_TRUE(Messages().empty());
  ct::armCallFault("ct_send", 1, FaultNumber, "armed again");
  ct::startCallLog();
  cmdtest::lang(cmd, "select 2");
  EXPECT_EQ(ct_send(cmd), CS_FAIL);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "armed again");
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(cmdtest::results(cmd).back(), CS_END_RESULTS);
  const std::vector<std::string> logged = ct::stopCallLog();
  cmdtest::lang(cmd, "select 3");
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(cmdtest::results(cmd).back(), CS_END_RESULTS);
  ASSERT_GE(logged.size(), 3u);
  EXPECT_EQ(logged[0].rfind("ct_command(", 0), 0u) << logged[0];
  EXPECT_EQ(logged[1], "ct_send()");
  EXPECT_EQ(logged[2], "fault ct_send");
  EXPECT_TRUE(ct::stopCallLog().empty());
  ct_cmd_drop(cmd);
}

} // namespace
