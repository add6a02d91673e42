// Whole-field reads and writes on the host's channels (the client
// connections and the pipes between server and watchdog), and the holding
// of keep-alive periods.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "hostint.h"

int HostReadField(int fd, void *bytes, size_t n, SysVHandler death) {
  char *p = static_cast<char *>(bytes);
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got > 0) {
      p += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR && !CSabort) continue;
    if (!CSabort) death(SIGPIPE);
    return -1;
  }
  return CSabort ? -1 : 0;
}

int HostWriteField(int fd, const void *bytes, size_t n, SysVHandler death) {
  const char *p = static_cast<const char *>(bytes);
  while (n > 0) {
    ssize_t written = write(fd, p, n);
    if (written > 0) {
      p += written;
      n -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR && !CSabort) continue;
    if (!CSabort) death(SIGPIPE);
    return -1;
  }
  return CSabort ? -1 : 0;
}

short HostHoldTimer(long seconds, int zeroKeeps) {
  if (seconds == 0 && zeroKeeps) return 0;
  if (seconds < 10) return 10;
  if (seconds > 60) return 60;
  return static_cast<short>(seconds);
}
