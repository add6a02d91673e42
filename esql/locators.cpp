// The file side of kind-2 locators: each fetch leaves exactly the fetched
// value in the file the locator names.
//
// The file is opened without following a symbolic link, made with mode
// 0600 when it does not exist, and written only when it is a regular
// file; it is truncated before each value, so a shorter value never
// leaves the tail of a longer one behind.
#include "esqlint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace esql {

bool writeLocatorFile(const char *path, std::string_view value) {
  if (!path || !*path) return false;
  // O_NONBLOCK: opening a FIFO planted under the name must not wait.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat sb;
  bool ok = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && ftruncate(fd, 0) == 0;
  size_t done = 0;
  while (ok && done < value.size()) {
    ssize_t n = ::write(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  return ok;
}

} // namespace esql
