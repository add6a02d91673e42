// The host's signal handlers and the signal log.
//
// Handlers run at any point of the main flow, so they call only
// async-signal-safe functions: open, write, close, fstat, _exit and
// sigaction (through SysVSignal).  Every text they write is formatted
// beforehand, in the normal flow, by PrepareSignalTexts and
// PrepareCannotOpen; the only number formatted inside a handler (the signal
// number of the log line) is written by hand.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostint.h"

namespace {

// Descriptions of signals 1 to 32, by position; the texts, their own
// numbering included, are the ones the log has always shown.
const char *const sigmsg[32] = {
    "floating point exception",
    "Interrupt",
    "quit",
    "Illegal instruction (not reset when caught)",
    "trace trap (not reset when caught)",
    "Process abort signal / IOT instruction",
    "EMT instruction",
    "Floating point exception",
    "kill (cannot be caught of ignored)",
    "bus error",
    "Segmentation violation",
    "bad argument to system call",
    "write on a pipe with no one to read it",
    "alarm clock",
    "Software termination signal from kill",
    "user defined signal",
    "user defined signal",
    "Child process terminated or stopped / death of a child",
    "power state indication",
    "virtual timer alarm",
    "profiling timer alarm",
    "asynchronous I/O / for HP-UX hpstreams signal",
    "window size change signal",
    "Stop signal (cannot be caught or ignored)",
    "Interactive stop signal",
    "Continue if stopped",
    "Read from control terminal attempted by a member of a background process group",
    "Write to control terminal attempted by a member of a background process group",
    "urgent condition on IO channel",
    "remote lock lost  (NFS)",
    "Save for future use",
    "DIL signal",
};

// Dispositions that ShowSignal replaced, by signal number - 1.
SysVHandler func[33] = {};

struct Text {
  char bytes[1024];
  size_t length;
};

Text continueText;   // CannotContinue
Text connectionText; // ShowConnection
Text logHead;        // first line of a signal log entry
char logPath[128];   // "/tmp/<name>.log", the name cut to 99 characters
Text cannotOpenText; // CannotOpen
int cannotOpenFd = -1;

void Format(Text &text, const char *format, const char *a, const char *b, const char *c) {
  int n = snprintf(text.bytes, sizeof text.bytes, format, a, b, c);
  if (n < 0) n = 0;
  text.length =
      static_cast<size_t>(n) < sizeof text.bytes ? static_cast<size_t>(n) : sizeof text.bytes - 1;
}

void WriteText(int fd, const char *bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

// Appends one entry to the signal log.  The log is never reached through
// a symbolic link, and only a regular file of this user is written: a log
// under /tmp cannot be turned against another file.
void AppendLog(int sig) {
  int saved = errno;
  int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      char line[256] = "Signal ";
      size_t n = strlen(line);
      char digits[12];
      size_t d = 0;
      unsigned value = sig < 0 ? 0u - static_cast<unsigned>(sig) : static_cast<unsigned>(sig);
      do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      if (sig < 0) line[n++] = '-';
      while (d > 0) line[n++] = digits[--d];
      const char *rest = " received";
      memcpy(line + n, rest, strlen(rest));
      n += strlen(rest);
      if (sig >= 1 && sig <= 32) {
        const char *text = sigmsg[sig - 1];
        line[n++] = ' ';
        line[n++] = '(';
        memcpy(line + n, text, strlen(text));
        n += strlen(text);
        line[n++] = ')';
      }
      line[n++] = '\n';
      WriteText(fd, logHead.bytes, logHead.length);
      WriteText(fd, line, n);
    }
    close(fd);
  }
  errno = saved;
}

} // namespace

int HostOpenConsole(void) { return open(ZOR_CONSOLE_PATH, O_WRONLY | O_APPEND | O_NOCTTY); }

void PrepareSignalTexts(void) {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous); // no handler sees a half-written text
  Format(continueText, "%s: Sorry cannot continue, maybe client is dead\n", CSname, "", "");
  Format(connectionText, "Process %s connected at %s by %s\n", CSname, ConnectedAt, ConnectedBy);
  Format(logHead, "Process %s connect at %s by %s\n", CSname, ConnectedAt, ConnectedBy);
  snprintf(logPath, sizeof logPath, "/tmp/%.99s.log", CSname);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void PrepareCannotOpen(const char *name, int fd) {
  Format(cannotOpenText, "Cannot open file: '%s'\n", name, "", "");
  cannotOpenFd = fd;
}

void CannotOpen(int) {
  int saved = errno;
  if (cannotOpenFd >= 0) WriteText(cannotOpenFd, cannotOpenText.bytes, cannotOpenText.length);
  errno = saved;
}

void CannotContinue(int) {
  int fd = HostOpenConsole();
  if (fd >= 0) {
    WriteText(fd, continueText.bytes, continueText.length);
    close(fd);
  }
  _exit(0);
}

void ShowConnection(int) {
  int saved = errno;
  SysVSignal(SIGTERM, SIG_IGN); // a SIGTERM meanwhile must not end the process
  int fd = HostOpenConsole();
  if (fd >= 0) {
    WriteText(fd, connectionText.bytes, connectionText.length);
    close(fd);
  }
  SysVSignal(SIGTERM, ShowConnection);
  errno = saved;
}

void ShowSignal(int sig) {
  AppendLog(sig);
  if (sig < 1 || sig > 32) _exit(0);
  SysVHandler kept = func[sig - 1];
  if (kept == SIG_IGN) {
    SysVSignal(sig, ShowSignal);
    return;
  }
  if (kept == SIG_DFL || kept == SIG_ERR || kept == nullptr) _exit(0);
  kept(sig);
  // The one-shot disposition tells whether the chained handler stays.
  SysVHandler now = SysVSignal(sig, ShowSignal);
  if (now == SIG_DFL) _exit(0);
  if (now == ShowSignal || now == kept) return;
  func[sig - 1] = now;
}

void HookSignals(void) {
  PrepareSignalTexts();
  for (int sig = 1; sig <= 15; ++sig) {
    SysVHandler previous = SysVSignal(sig, ShowSignal);
    if (previous != ShowSignal) func[sig - 1] = previous; // never chained to itself
  }
}
