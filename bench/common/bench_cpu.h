// Processor time of the benchmarks' roads: on a machine shared with other
// work, elapsed time also counts the waits for a processor, which a road
// of two processes handing packets to each other meets at every turn;
// processor time per row compares the work each road does.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zorbench {

// Processor seconds this process has used.
inline double OwnCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Processor seconds (user and system) process pid has used, from
// /proc/PID/stat; -1 when it cannot be read.
inline double CpuSecondsOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The fields after the command's closing parenthesis: state is field 3,
  // utime and stime fields 14 and 15.
  const std::string s(buf);
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(s.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                  &utime, &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace zorbench
