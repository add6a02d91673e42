// A dynamic prepare compiles only; the test hook fails the next prepare.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

// One command prepares under the fixed id TEST five times: a delete that only compiles, a syntax
// error, a valid select failed by the armed hook, and the same select again, which then succeeds.
TEST(CtlibDynamic, PrepareCompilesOnlyAndHookFailsTheNext) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  // Returns the result types seen for one CS_PREPARE; only when the first type is CS_CMD_SUCCEED
  // does it send CS_DEALLOC and drain those results, so the next call can reuse the same id.
  auto prepare = [&](const char *text) {
    ct_dynamic(cmd, CS_PREPARE, const_cast<char *>("TEST"), CS_NULLTERM, const_cast<char *>(text),
               CS_NULLTERM);
    ct_send(cmd);
    std::vector<CS_INT> types;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) types.push_back(type);
    if (!types.empty() && types[0] == CS_CMD_SUCCEED) {
      // Dynamic ids are unique on the connection: free it again.
      ct_dynamic(cmd, CS_DEALLOC, const_cast<char *>("TEST"), CS_NULLTERM, nullptr, CS_UNUSED);
      ct_send(cmd);
      while (ct_results(cmd, &type) == CS_SUCCEED) {
      }
    }
    return types;
  };
  Messages().clear();
  EXPECT_EQ(prepare("delete from customers"), (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE}));
  EXPECT_TRUE(Messages().empty());
  std::vector<std::string> rows;
  s.run("select count(*) from customers", &rows);
  EXPECT_EQ(rows, std::vector<std::string>{"2"}); // never run
  EXPECT_EQ(prepare("selec 5"), (std::vector<CS_INT>{CS_CMD_FAIL}));
  // Arms the hook with message 2812; the next valid prepare fails with exactly one message of that
  // number, and the same text prepared again succeeds.
  ct::armPrepareFault(2812, 16, "Stored procedure not found.");
  // Cleared after arming, so the count below holds only the failed prepare's messages.
  Messages().clear();
  EXPECT_EQ(prepare("select 5"), (std::vector<CS_INT>{CS_CMD_FAIL}));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].number, 2812);
  EXPECT_EQ(prepare("select 5"), (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE}));
  ct_cmd_drop(cmd);
}

} // namespace
