// Concurrent sessions of one agent as clients meet them, the same checks
// for every back end: parameterised writes of several sessions wait for
// each other's lock and all succeed; a transaction that reads, then
// writes, commits although another session wrote in between; a lock wait
// ends on a cancel (with the agent's cancel answer) and on the client's
// end, well before the busy timeout; an answer held for a request that
// follows it leaves before that request waits for a lock; the answers made
// before the login brake ends a session arrive; a cursor open mid-result
// either keeps its rows when its session writes (and the write waits for
// another session's lock) or shows the changes to every row not fetched
// yet, read ahead or not.
//
// A back end gives its tables' SQL and its answers in a SessionsCase, and
// runs every check in one test on a freshly started agent: the sessions
// are opened through the case (each one another agent process), counted
// in the case so that their processes can be found.
#ifndef ZOR_TESTS_SESSIONS_TEST_H
#define ZOR_TESTS_SESSIONS_TEST_H

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "qelclient.h"

namespace zortest {

struct SessionsCase {
  // A new session, connected, autocommit on.
  std::function<std::unique_ptr<QelClient>()> open;
  // A new session, opened but not connected, and a connect request (its
  // payload) that the agent refuses as a failed login.
  std::function<std::unique_ptr<QelClient>()> openUnconnected;
  std::string badConnect;
  // The agent process of the n-th session opened (from 1, as the test
  // opened them).
  std::function<pid_t(size_t)> agentPid;
  // The tables: log (sess, seq, v varchar(60), key (sess, seq)) and
  // counters (id key, n) with rows 1 and 2 at 0, in the back end's SQL.
  std::string createLog, createCounters;
  std::string fillCounters1, fillCounters2;
  // The agent's answer to a cancelled statement.
  QclTriple cancelled;
  // The table rows (id key, v varchar(20)) of the cursor checks.
  std::string createRows;
  // What an open cursor shows when its session writes: the rows as they
  // were at its execution (true: and the write waits for another
  // session's lock), or the changes to the rows not fetched yet.
  bool cursorKeepsRows = false;
  // Sessions opened so far (open and openUnconnected count them).
  size_t opened = 0;
};

// Makes the tables, then runs every check below.
void ExpectConcurrentSessions(SessionsCase &c);

void ExpectParameterisedWritesWait(SessionsCase &c, int sessions, int rowsEach);
void ExpectReadThenWriteCommits(SessionsCase &c);
void ExpectLockWaitEnds(SessionsCase &c);
void ExpectHeldAnswerLeavesBeforeLockWait(SessionsCase &c);
void ExpectAnswersBeforeBrakeArrive(SessionsCase &c);
void ExpectCursorAndOwnWrites(SessionsCase &c);

} // namespace zortest

#endif
