// The Informix agent's limits on what one session may ask for, end to end
// through the real agent (root only: the agent logs in the fixture's
// account): the statements a session holds, failed logins.
#include <gtest/gtest.h>

#include "ifx_fixture.h"
#include "qellogins.h"
#include "qelstmt.h"

namespace {

class LimitsRunTest : public ifxtest::IfxAgentTest {
protected:
  QelClient &Session() {
    StartAgent();
    QelClient &c = Client();
    EXPECT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(),
              (QclTriple{0, 0, 0}));
    return c;
  }
};

// No bound of the engine's own: the agent's resource-limit error.
TEST_F(LimitsRunTest, ASessionHoldsABoundedNumberOfStatements) {
  zortest::ExpectStatementBound(Session(), QEL_STATEMENTS_MAX, {3, 57, 0});
}

TEST_F(LimitsRunTest, FailedLoginsAreSlowedAndEndTheSession) {
  StartAgent();
  ExpectLoginFailuresBounded(
      [this](QelClient &c, bool good) {
        return c.Connect(200, "stores", Users().user.name,
                         good ? Users().user.password : "not-the-password");
      },
      QEL_LOGIN_FAILURES_MAX);
}

} // namespace
