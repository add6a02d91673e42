// Concurrent sessions of the Sybase agent (tests/harness/sessions_test.h):
// parameterised inserts of two sessions all succeed, a transaction that
// reads, then writes, commits, a lock wait ends on a cancel ("Command has
// been aborted") and on the client's end, a held answer leaves before a
// lock wait, the answers before the login brake arrive, and a cursor shows
// its session's changes to the rows it has not given, read ahead or not.
#include <gtest/gtest.h>

#include "agent_fixture.h"
#include "sessions_test.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

class SessionsTest : public SybaseAgentTest {};

TEST_F(SessionsTest, WritersWaitForTheLockAndAWaitEndsOnCancel) {
  SybaseAgentOptions options;
  options.debug = false;
  StartAgent(options);
  zortest::SessionsCase c;
  c.open = [&] {
    std::unique_ptr<QelClient> client = NewClient();
    ConnectSa(*client);
    return client;
  };
  c.openUnconnected = [&] { return NewClient(); };
  c.badConnect = QclInt2(1004) + QclInt2(200) + QclNts("sales") + QclNts("sa") +
                 QclNts("not the password") + QclNts(ctfix::Server) + QclNts("");
  c.agentPid = [&](size_t n) { return AgentPid(n); };
  c.createLog = "create table log (sess int, seq int, v varchar(60), primary key (sess, seq))";
  c.createCounters = "create table counters (id int primary key, n int)";
  c.fillCounters1 = "insert into counters values (1, 0)";
  c.fillCounters2 = "insert into counters values (2, 0)";
  c.cancelled = {4, 56, 37};
  c.createRows = "create table rows40 (id int primary key, v varchar(20))";
  zortest::ExpectConcurrentSessions(c);
}

} // namespace
