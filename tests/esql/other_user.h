// A process of another user for tests that run as root: its own uid,
// primary group and groups, without account files.
#ifndef ZOR_TESTS_OTHER_USER_H
#define ZOR_TESTS_OTHER_USER_H

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Runs body in a process of its own under uid, gid and groups; the
// parent reads its result (0 or a step's number, a value in *code)
// through a pipe. The process is killed when the object goes; every wait
// is bounded.
class OtherUser {
public:
  OtherUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, std::function<int(int *)> body) {
    int fds[2], sync[2];
    if (pipe(fds) != 0 || pipe(sync) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      ::close(sync[1]);
      resume_ = sync[0];
      result_ = fds[1];
      self_ = this;
      int out[2] = {-1, 0};
      if (setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0)
        out[0] = body(&out[1]);
      if (write(fds[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(2);
      _exit(0);
    }
    ::close(fds[1]);
    ::close(sync[0]);
    result_ = fds[0];
    resume_ = sync[1];
  }
  ~OtherUser() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ::close(result_);
    ::close(resume_);
  }
  // In the child: tells the parent it is ready (Ready), then waits (at
  // most 20 s) until the parent calls Resume.
  static bool Wait() {
    pollfd p{self_->resume_, POLLIN, 0};
    char c;
    return write(self_->result_, "r", 1) == 1 && poll(&p, 1, 20000) == 1 &&
           read(self_->resume_, &c, 1) == 1;
  }
  bool Ready() {
    pollfd p{result_, POLLIN, 0};
    char c;
    return poll(&p, 1, 20000) == 1 && read(result_, &c, 1) == 1 && c == 'r';
  }
  void Resume() { (void)!write(resume_, "x", 1); }
  // The child's result: -1 when it gave none within 20 s.
  int Result(int *code) {
    pollfd p{result_, POLLIN, 0};
    int out[2] = {-1, 0};
    if (poll(&p, 1, 20000) != 1 ||
        read(result_, out, sizeof out) != static_cast<ssize_t>(sizeof out))
      return -1;
    *code = out[1];
    return out[0];
  }

private:
  pid_t pid_ = -1;
  int result_ = -1, resume_ = -1;
  static inline OtherUser *self_ = nullptr;
};

#endif
