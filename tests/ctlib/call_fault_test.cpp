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

} // namespace
