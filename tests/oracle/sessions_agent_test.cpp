// Concurrent sessions of the Oracle agent (tests/harness/sessions_test.h):
// parameterised inserts of two sessions all succeed, a transaction that
// reads, then writes, commits, a lock wait ends on a cancel (ORA-01013)
// and on the client's end, a held answer leaves before a lock wait, the
// answers before the login brake arrive, and a cursor keeps its rows when
// its session writes, which waits for another session's lock.
#include <gtest/gtest.h>

#include "agent_fixture.h"
#include "sessions_test.h"

namespace {

class SessionsTest : public OracleAgentTest {};

TEST_F(SessionsTest, WritersWaitForTheLockAndAWaitEndsOnCancel) {
  OracleAgentOptions options;
  options.debug = false;
  StartAgent(options);
  zortest::SessionsCase c;
  c.open = [&] {
    std::unique_ptr<QelClient> client = NewClient();
    ConnectScott(*client);
    return client;
  };
  c.openUnconnected = [&] { return NewClient(); };
  c.badConnect = QclInt2(1004) + QclInt2(200) + QclNts("PROD") + QclNts("SCOTT") +
                 QclNts("not the password") + QclNts("") + QclNts("");
  c.agentPid = [&](size_t n) { return AgentPid(n); };
  c.createLog = "create table log (sess number(5), seq number(5), v varchar2(60), "
                "primary key (sess, seq))";
  c.createCounters = "create table counters (id number(5) primary key, n number(10))";
  c.fillCounters1 = "insert into counters values (1, 0)";
  c.fillCounters2 = "insert into counters values (2, 0)";
  c.cancelled = {4, 56, 1013};
  c.createRows = "create table rows40 (id number(5) primary key, v varchar2(20))";
  c.cursorKeepsRows = true;
  zortest::ExpectConcurrentSessions(c);
}

} // namespace
