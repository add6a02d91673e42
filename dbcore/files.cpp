// Whether this process may use the files of a database folder, and if not,
// which path stops it and why, in the system's words.
//
// SQLite makes a database's journal files (-wal, -shm) beside it and writes
// them even to read, so a folder the process cannot write, or a file of it
// that another account made, would fail only at some later statement, with
// a message that names neither. The layers and tools ask first.
#include "dbcore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace dbc {

namespace {

// "" when the process (its effective ids) may use path as mode asks, else
// "path: reason".
std::string denied(const std::string &path, int mode) {
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return {};
  return path + ": " + std::strerror(errno);
}

} // namespace

std::string accessProblem(const std::string &dir) {
  // A folder above that cannot be passed through is named itself, not the
  // database folder behind it.
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    std::string why = denied(dir.substr(0, slash), X_OK);
    if (!why.empty()) return why;
  }
  std::string why = denied(dir, R_OK | W_OK | X_OK);
  if (!why.empty()) return why;
  DIR *d = opendir(dir.c_str());
  if (!d) return dir + ": " + std::strerror(errno);
  std::vector<std::string> files;
  while (const dirent *e = readdir(d)) {
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (e->d_name[0] == '.' || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(std::move(path));
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  for (const std::string &file : files)
    if (why = denied(file, R_OK | W_OK); !why.empty()) return why;
  return {};
}

} // namespace dbc
