// Concurrent sessions of the Informix agent (tests/harness/sessions_test.h)
// on a logged database: parameterised inserts of two sessions all succeed,
// a transaction that reads, then writes, commits, a lock wait ends on a
// cancel (-213) and on the client's end, a held answer leaves before a lock
// wait, the answers before the login brake arrive, and a cursor shows its
// session's changes to the rows it has not given, read ahead or not.
#include <gtest/gtest.h>

#include "ifx_fixture.h"
#include "sessions_test.h"

namespace {

class SessionsTest : public ifxtest::IfxAgentTest {};

TEST_F(SessionsTest, WritersWaitForTheLockAndAWaitEndsOnCancel) {
  StartAgent();
  zortest::SessionsCase c;
  c.open = [&] {
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, "stores", Users().user.name, Users().user.password);
    EXPECT_EQ(a.triple(), (QclTriple{0, 0, 0}));
    return client;
  };
  c.openUnconnected = [&] { return NewClient(); };
  c.badConnect = QclInt2(1004) + QclInt2(200) + QclNts("stores") + QclNts(Users().user.name) +
                 QclNts("not the password") + QclNts("") + QclNts("");
  c.agentPid = [&](size_t n) { return AgentPid(n); };
  c.createLog = "create table log (sess int, seq int, v varchar(60), primary key (sess, seq))";
  c.createCounters = "create table counters (id int primary key, n int)";
  c.fillCounters1 = "insert into counters values (1, 0)";
  c.fillCounters2 = "insert into counters values (2, 0)";
  c.cancelled = {4, 56, -213};
  c.createRows = "create table rows40 (id int primary key, v varchar(20))";
  zortest::ExpectConcurrentSessions(c);
}

} // namespace
