// Failed logins of one session, the same in every agent: guessing
// passwords through one connection is slowed and bounded.
//
// A connect handler calls QelLoginFailed once it has answered a login that
// its DBMS refused for its user or password.  After the n-th such failure
// the session waits QelLoginDelayMs(n) before it reads the client's next
// request, so the next answer comes that much later; the
// QEL_LOGIN_FAILURES_MAX-th failure ends the session instead.  A login that
// succeeds in between does not reset the count: the bound is the session's.
#ifndef ZOR_QELLOGINS_H
#define ZOR_QELLOGINS_H

// Failed logins that end a session.
constexpr int QEL_LOGIN_FAILURES_MAX = 3;
// The first wait, doubled at every further failure up to the last one.
constexpr int QEL_LOGIN_DELAY_FIRST_MS = 250;
constexpr int QEL_LOGIN_DELAY_MAX_MS = 2000;

// The wait after the n-th failure (n from 1): 250 ms, 500 ms, ..., at most
// 2 s; 0 for n below 1.
int QelLoginDelayMs(int failures);

// Counts a refused login after its answer was sent, then waits or ends the
// session (CSEndSession) as above.  The wait ends early when the session
// ends meanwhile.
void QelLoginFailed();

#endif
