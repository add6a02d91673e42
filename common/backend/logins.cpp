// Failed logins of one session: see qellogins.h.
#include "qellogins.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include "cslayer.h"

namespace {

// Counts this session's failed logins, held at QEL_LOGIN_FAILURES_MAX; nothing here resets it.
int Failures = 0;

long long NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits ms milliseconds, or less once the session has ended.
void Wait(int ms) {
  const long long deadline = NowMs() + ms;
  // The time left is worked out again from the monotonic deadline after each poll, so a poll cut
  // short by EINTR resumes for the remainder; the loop stops early once CSabort is set.
  for (long long left = ms; left > 0 && !CSabort; left = deadline - NowMs())
    if (poll(nullptr, 0, static_cast<int>(left)) < 0 && errno != EINTR) break;
}

} // namespace

int QelLoginDelayMs(int failures) {
  if (failures < 1) return 0;
  long long ms = QEL_LOGIN_DELAY_FIRST_MS;
  // The delay doubles from the first one: 3 failures give FIRST x 4, and the result is capped at
  // the maximum.
  for (int n = 1; n < failures && ms < QEL_LOGIN_DELAY_MAX_MS; n++) ms *= 2;
  return static_cast<int>(ms < QEL_LOGIN_DELAY_MAX_MS ? ms : QEL_LOGIN_DELAY_MAX_MS);
}

void QelLoginFailed() {
  if (Failures < QEL_LOGIN_FAILURES_MAX) Failures++;
  // Reaching the maximum ends the session instead of waiting.
  if (Failures >= QEL_LOGIN_FAILURES_MAX) {
    CSIfTracePrintTrace("too many failed logins: the session ends\n");
    CSEndSession(CSENDSTOPPED);
    return;
  }
  Wait(QelLoginDelayMs(Failures));
}
