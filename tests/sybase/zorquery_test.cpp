// The query client against the Sybase agent: every result of a procedure
// call printed in turn, and an error without a native number shown with
// the SQLSTATE of its index; the connect's warning on standard error, so
// that standard output holds the rows alone.
#include <string>

#include "../common/tool_run.h"
#include "agent_fixture.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

class SybaseQueryTest : public SybaseAgentTest {
protected:
  zortest::ToolOutput Query(const std::string &query, const std::string &options = "") {
    return zortest::RunToolApart(std::string("env ZOR_PASSWORD='") + ctfix::SaPassword +
                                 "' " ZORODBC_QUERY " -h 127.0.0.1 -p " + std::to_string(Port()) +
                                 " -d sales -u sa " + options + " '" + query + "'");
  }
};

TEST_F(SybaseQueryTest, EveryResultAndStatesOfErrorsWithoutANativeNumber) {
  StartAgent();
  {
    QelClient &c = Client();
    ConnectSa(c);
    QclAnswer s = c.AllocStmt(1);
    ASSERT_TRUE(s.ok);
    QclAnswer a = c.ExecDirect(s.statement, "create procedure zq_two as select 1 a "
                                            "select 'x' b, 2 c");
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.triple().component, 0);
  }
  struct Case {
    std::string query;
    int status;
    std::string out, err;
  } cases[] = {
      {"{call zq_two}", 0, "a\n1\n(1 row)\n\nb | c\nx | 2\n(1 row)\n\nreturn status\n0\n(1 row)\n",
       ""},
      {"exec zq_two", 0, "a\n1\n(1 row)\n\nb | c\nx | 2\n(1 row)\n\nreturn status\n0\n(1 row)\n",
       ""},
      {"select * from zq_nosuch", 1, "",
       "  error triple (component 4, ODBC index 50, native 0): S0002 Base table not found\n"},
      // A value holding the separator or a quote is quoted, so that a
      // line splits back into its values.
      {"select \"a|b\" v, \"say \"\"hi\"\"\" w, \"plain\" x", 0,
       "v | w | x\n\"a|b\" | \"say \"\"hi\"\"\" | plain\n(1 row)\n", ""},
  };
  const std::string connected = "connect: warning\n  error triple (component -4, ODBC index 1, "
                                "native 69): Changed database context to 'sales'.\n";
  for (const Case &c : cases) {
    zortest::ToolOutput r = Query(c.query);
    EXPECT_EQ(r.status, c.status) << c.query << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.query;
    EXPECT_EQ(r.err.substr(0, connected.size()), connected) << c.query;
    if (c.status == 0)
      EXPECT_EQ(r.err, connected) << c.query;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.query << "\n" << r.err;
  }
}

// -o names the options' values as ODBC does, not by their codes.
TEST_F(SybaseQueryTest, OptionsAreShownByName) {
  StartAgent();
  zortest::ToolOutput r = Query("", "-o");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "current database   sales\n"
                   "autocommit         on\n"
                   "access mode        read-write\n"
                   "isolation          read committed\n"
                   "rows per block     32 KB\n"
                   "long-column block  2000 bytes\n");
}

} // namespace
