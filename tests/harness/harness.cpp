/*
 * Runs agents as inetd would and talks to them as clients do. InetdStandIn accepts on a loopback
 * port in a background thread and starts one agent per connection; its agent list, guarded by a
 * mutex, feeds Agent, AwaitEnds and the destructor's kill-and-reap. Waits are polling loops
 * against monotonic deadlines, and process facts (children, liveness, caught signals, command
 * lines) are read from /proc. The raw-socket helpers frame the connection's units and replay the
 * handshake, and MsgClient wraps the message layer's calls. RunProgram and RunDialogue fork a
 * program into a new session, capture its outputs in files of a temporary folder and, for
 * dialogues, type answers on a pseudo-terminal.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zortest {

namespace {

// Milliseconds on the monotonic clock, so a change of the wall clock never stretches or cuts a
// deadline.
long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Time left until deadline, clamped at 0 so a passed deadline makes poll return at once; poll with
// a negative timeout would block forever. Example: deadline 1000, now 1200, gives 0.
int Left(long long deadline) {
  long long left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// nanosleep writes the unslept rest back into t when a signal interrupts it, so the loop sleeps
// only the remainder. Example: 1500 ms becomes {1, 500000000}.
void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Argument and environment vectors built before a fork, so that the child
// only calls async-signal-safe functions before execve.
struct ExecVectors {
  // Pointers into spec's strings: valid only while spec lives and its strings stay unchanged.
  std::vector<char *> argv;
  std::vector<char *> env;
  explicit ExecVectors(const AgentSpec &spec) {
    for (const auto &a : spec.argv) argv.push_back(const_cast<char *>(a.c_str()));
    // execve and posix_spawn need both vectors ended by a null pointer.
    argv.push_back(nullptr);
    for (const auto &e : spec.env) env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
  }
};

// close_range closes every descriptor from first upward; when that call fails, descriptors up to
// 1023 are closed one by one.
void CloseFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0u, 0) != 0)
    for (int fd = first; fd < 1024; ++fd) close(fd);
}

// In a child: standard error as asked, every other descriptor closed, the
// signals to ignore ignored (as inetd may hand them on), then the program.
[[noreturn]] void ExecAgent(const AgentSpec &spec, ExecVectors &vectors, const char *errPath) {
  // Done before exec because an ignored disposition survives execve while installed handlers are
  // reset.
  for (int sig : spec.ignored) signal(sig, SIG_IGN);
  int err = open(errPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
  // When open returned 2 itself (standard error was closed), dup2 and close would close the new
  // standard error again, so that case is left alone.
  if (err >= 0 && err != 2) {
    dup2(err, 2);
    close(err);
  }
  // Also closes the connection's and the error file's original numbers, and every socket of the
  // test process.
  CloseFrom(3);
  execve(spec.path.c_str(), vectors.argv.data(), vectors.env.data());
  // Reached only when execve failed; _exit skips the atexit handlers and stdio buffers the child
  // copied from the test process.
  _exit(127);
}

// Starts the agent on connection as inetd does, without copying this
// process: posix_spawn's child shares this one's memory until it executes
// the program, where a fork copies the page tables of the whole test
// process (a benchmark's tables included).  The child gets what ExecAgent
// gives it: the connection on descriptors 0 and 1, standard error as
// asked, every other descriptor closed, this thread's signal mask, the
// dispositions the program would inherit (handlers reset, ignored
// signals ignored), this process's group, session and folder.  posix_spawn
// cannot make a signal ignored, so a spec that asks for ignored signals is
// forked.  The child's id, -1 on failure.
pid_t StartAgent(const AgentSpec &spec, ExecVectors &vectors, const char *errPath, int connection) {
  if (!spec.ignored.empty()) {
    pid_t child = fork();
    if (child == 0) {
      // The connection's original descriptor is closed by CloseFrom in ExecAgent; only 0 and 1
      // remain.
      dup2(connection, 0);
      dup2(connection, 1);
      ExecAgent(spec, vectors, errPath);
    }
    // In the parent: the child's id, or -1 when fork failed.
    return child;
  }
  // Opened here rather than by the child: an error file that cannot be
  // opened leaves standard error as it is, as in ExecAgent.
  int err = open(errPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, connection, 0);
  posix_spawn_file_actions_adddup2(&actions, connection, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  // A glibc extension: every descriptor from 3 up is closed in the child before the program runs.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  // posix_spawn reports failure by its return value, and child is not dependable then, so it is
  // set back to -1.
  if (posix_spawn(&child, spec.path.c_str(), &actions, nullptr, vectors.argv.data(),
                  vectors.env.data()) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy only; the child holds its own on descriptor 2.
  if (err >= 0) close(err);
  return child;
}

} // namespace

/* ---- Files ---------------------------------------------------------------- */

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/zortest.XXXXXX";
  char *made = mkdtemp(pattern);
  // When no folder could be made, /tmp itself is used, and the destructor refuses to remove it.
  path_ = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir() {
  if (path_ == "/tmp") return;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string: nothing is copied into text.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// An empty needle matches every line.
std::vector<std::string> LinesWith(const std::string &path, const std::string &needle) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  return lines;
}

// The process id separates concurrent test processes and the atomic counter separates calls within
// one, e.g. "agent-4242-3".
std::string UniqueName(const std::string &stem) {
  static std::atomic<int> counter{0};
  return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

/* ---- Processes ------------------------------------------------------------- */

void BecomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

// Polls waitpid without blocking every 10 ms until the deadline.
bool WaitExit(pid_t pid, int timeoutMs, int *status) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    int st = 0;
    pid_t got = waitpid(pid, &st, WNOHANG);
    if (got == pid) {
      if (status != nullptr) *status = st;
      return true;
    }
    // ECHILD: not (yet) ours, e.g. a watchdog whose server still runs; a
    // process that is gone altogether is not waited for.
    if (got < 0 && errno == ECHILD && kill(pid, 0) != 0 && errno == ESRCH) return false;
    if (NowMs() >= deadline) return false;
    SleepMs(10);
  }
}

void KillAndReap(pid_t pid) {
  // kill with 0 would signal this whole process group and -1 every process this one may signal, so
  // such ids are skipped.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  WaitExit(pid, 5000, nullptr);
}

// Scans the numeric entries of /proc and takes the parent id from each one's stat line.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (struct dirent *entry = readdir(proc)) {
    char *end;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
    size_t close = stat.rfind(')'); // the name may hold blanks
    if (close == std::string::npos) continue;
    // After the name's closing parenthesis the fields are the state letter, then the parent id.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

pid_t WaitChild(pid_t pid, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::vector<pid_t> children = ChildrenOf(pid);
    // The first child in /proc's listing order when there are several.
    if (!children.empty()) return children.front();
    if (NowMs() >= deadline) return 0;
    SleepMs(10);
  }
}

// The state letter sits two characters after the name's closing parenthesis; Z (zombie) and X
// (dead) count as ended, and an unreadable stat (process gone) gives false.
bool Alive(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// SigCgt is a hex mask of the caught signals with bit sig-1 for sig; e.g. SIGTERM (15) is bit 14,
// mask 0x4000. A missing status file has no such line, so the wait runs out.
bool WaitCatching(pid_t pid, int sig, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if (caught & (1ULL << (sig - 1))) return true;
    }
    if (NowMs() >= deadline) return false;
    SleepMs(5);
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// /proc cmdline separates arguments with NULs and ends with one, so the trailing blank is
// stripped.
std::string CommandLine(pid_t pid) {
  std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char &c : line)
    if (c == '\0') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

/* ---- inetd stand-in ------------------------------------------------------ */

InetdStandIn::InetdStandIn(AgentSpec spec) : spec_(std::move(spec)) {
  // Done before any agent starts, so that processes orphaned later are reparented to the test
  // process.
  BecomeSubreaper();
  // Binding port 0 lets the kernel choose a free port, which getsockname then reads; port_ stays 0
  // when a step fails.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ >= 0 &&
      bind(listener_, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0 &&
      listen(listener_, 16) == 0 &&
      getsockname(listener_, reinterpret_cast<struct sockaddr *>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  // Started last, once listener_ and spec_ are set, since Serve reads both.
  thread_ = std::thread([this] { Serve(); });
}

InetdStandIn::~InetdStandIn() {
  // Serve checks stop_ at least every 50 ms; the join comes before closing the listener so Serve
  // never polls a closed descriptor.
  stop_ = true;
  thread_.join();
  if (listener_ >= 0) close(listener_);
  std::vector<pid_t> agents, others;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    agents = agents_;
    others = tracked_;
  }
  // Watchdogs are children of the servers; processes already reparented are children of this one.
  for (pid_t agent : agents)
    for (pid_t child : ChildrenOf(agent)) others.push_back(child); // watchdogs
  for (pid_t pid : ChildrenOf(getpid())) others.push_back(pid);    // reparented ones
  for (pid_t pid : agents)
    if (Alive(pid)) kill(pid, SIGKILL);
  for (pid_t pid : others)
    if (Alive(pid)) kill(pid, SIGKILL);
  // The servers first: a watchdog becomes this process's child only once
  // its server is gone.
  for (pid_t pid : agents) WaitExit(pid, 2000, nullptr);
  for (pid_t pid : others) WaitExit(pid, 2000, nullptr);
}

// Counts as running every agent, tracked process, their children and this process's own children;
// true once none of them is alive.
bool InetdStandIn::AwaitEnds(int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::vector<pid_t> running;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running = agents_;
      running.insert(running.end(), tracked_.begin(), tracked_.end());
    }
    // n is fixed, so only the entries listed before the loop are searched for children, not the
    // children appended by it.
    for (size_t i = 0, n = running.size(); i < n; i++)
      for (pid_t child : ChildrenOf(running[i])) running.push_back(child); // watchdogs
    for (pid_t pid : ChildrenOf(getpid())) running.push_back(pid);         // reparented ones
    bool any = false;
    for (pid_t pid : running) any = any || Alive(pid);
    if (!any) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(10);
  }
}

// The vectors are built once on this thread and reused for every start, since spec_ does not
// change.
void InetdStandIn::Serve() {
  ExecVectors vectors(spec_);
  std::string errPath = spec_.stderrPath.empty() ? "/dev/null" : spec_.stderrPath;
  while (!stop_) {
    struct pollfd p = {listener_, POLLIN, 0};
    // The 50 ms poll bounds how long the destructor waits for this loop to see stop_.
    if (listener_ < 0 || poll(&p, 1, 50) <= 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    pid_t child = StartAgent(spec_, vectors, errPath.c_str(), connection);
    // The agent now holds the only copy, so the client sees end of file when the agent ends.
    close(connection);
    if (child > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      // In start order, which Agent's 1-based n indexes.
      agents_.push_back(child);
    }
  }
}

// Polls every 5 ms until at least n agents were started or the deadline passes.
pid_t InetdStandIn::Agent(size_t n, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (agents_.size() >= n) return agents_[n - 1];
    }
    if (NowMs() >= deadline) return 0;
    SleepMs(5);
  }
}

void InetdStandIn::Track(pid_t pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  tracked_.push_back(pid);
}

/* ---- Raw client -------------------------------------------------------------- */

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One deadline covers all the partial reads, so the whole read is bounded, not each piece.
bool ReadExactly(int fd, void *bytes, size_t n, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  char *p = static_cast<char *>(bytes);
  while (n > 0) {
    struct pollfd w = {fd, POLLIN, 0};
    int ready = poll(&w, 1, Left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// MSG_NOSIGNAL makes a closed peer an error return rather than a SIGPIPE that would end the test
// process. There is no time-out here.
bool WriteAll(int fd, const void *bytes, size_t n) {
  const char *p = static_cast<const char *>(bytes);
  while (n > 0) {
    ssize_t written = send(fd, p, n, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    p += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

bool WriteAll(int fd, const std::string &bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// A read of 0 bytes (end of file) and any read or poll error both give -2.
int ReadByte(int fd, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    struct pollfd w = {fd, POLLIN, 0};
    int ready = poll(&w, 1, Left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return -1;
    if (ready < 0) return -2;
    unsigned char byte;
    ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : -2;
  }
}

// Each ReadByte gets only the time left, and any byte that arrives is dropped before reading on.
bool WaitClosed(int fd, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    int byte = ReadByte(fd, Left(deadline));
    if (byte == -2) return true;
    if (byte == -1) return false;
  }
}

namespace {
// Two bytes, high byte first: 300 gives 0x01 0x2C, -1 gives 0xFF 0xFF.
std::string Int2(short value) {
  unsigned short u = static_cast<unsigned short>(value);
  return std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xff)};
}
} // namespace

// Tag byte 3, then the length in four bytes high first: "abc" gives 03 00 00 00 03 'a' 'b' 'c'.
std::string DataUnit(const std::string &payload) {
  uint32_t n = static_cast<uint32_t>(payload.size());
  std::string unit{'\x03', static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8), static_cast<char>(n)};
  return unit + payload;
}

std::string TimerUnit(short seconds) { return "\x01" + Int2(seconds); }
std::string RetryUnit(short count) { return "\x04" + Int2(count); }
std::string StopUnit() { return std::string(1, '\x02'); }

// The header read gets the whole timeoutMs; the payload read gets only what is left of it.
bool ReadDataUnit(int fd, std::string &payload, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  unsigned char head[5];
  if (!ReadExactly(fd, head, 5, timeoutMs) || head[0] != 3) return false;
  uint32_t n = (static_cast<uint32_t>(head[1]) << 24) | (head[2] << 16) | (head[3] << 8) | head[4];
  // Lengths above 1 << 24 (16 MiB) are refused before any allocation.
  if (n > (1u << 24)) return false;
  payload.assign(n, '\0');
  return n == 0 || ReadExactly(fd, payload.data(), n, Left(deadline));
}

Handshake::~Handshake() { Close(); }

// Reset to -1 so a second Close or the destructor never closes descriptors reused meanwhile.
void Handshake::Close() {
  if (first >= 0) close(first);
  if (second >= 0) close(second);
  first = second = -1;
}

// The order is fixed: 19 acknowledgment bytes, the second port in two bytes high first (0x1F 0x90
// is 8080), connecting the second socket, then the period. Descriptors of a failed run stay open
// until Close.
bool Handshake::Run(int servicePort, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  first = ConnectLoopback(servicePort);
  if (first < 0) return false;
  char ack[19];
  unsigned char bytes[2];
  if (!ReadExactly(first, ack, sizeof ack, Left(deadline))) return false;
  acknowledgment.assign(ack, sizeof ack);
  if (!ReadExactly(first, bytes, 2, Left(deadline))) return false;
  port = (bytes[0] << 8) | bytes[1];
  second = ConnectLoopback(port);
  if (second < 0) return false;
  if (!ReadExactly(first, bytes, 2, Left(deadline))) return false;
  // Read as a signed short, so 0xFFFF gives -1.
  timer = static_cast<short>((bytes[0] << 8) | bytes[1]);
  return true;
}

/* ---- Message-layer client -------------------------------------------------- */

MsgClient::~MsgClient() { Close(); }

bool MsgClient::Open(int port, short waitSeconds) {
  CSabort = 0; // a network error of an earlier session of this process
  std::string service = std::to_string(port);
  handle_ = CSOpenConnection("127.0.0.1", service.c_str(), waitSeconds, nullptr, 0);
  // -1 is folded into 0 so that 0 alone marks "no connection" for Request and Close.
  if (handle_ == -1) handle_ = 0;
  return handle_ != 0;
}

// GetSockets fills all four descriptors; first gives the client's read socket and second gives the
// watchdog's read socket.
int MsgClient::first() const {
  int clientRead = -1, clientWrite = -1, watchdogRead = -1, watchdogWrite = -1;
  GetSockets(handle_, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite);
  return clientRead;
}

int MsgClient::second() const {
  int clientRead = -1, clientWrite = -1, watchdogRead = -1, watchdogWrite = -1;
  GetSockets(handle_, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite);
  return watchdogRead;
}

bool MsgClient::Request(const std::string &payload, std::string &answer, int timeoutMs) {
  if (handle_ == 0) return false;
  CSHandle send = CSBeginSend(handle_);
  if (send == -1 || CSSendOpaque(send, payload.data(), static_cast<int>(payload.size())) != 0 ||
      CSEndSend(send) != 0)
    return false;
  // The answer must have begun to arrive before the blocking receive.
  struct pollfd w = {first(), POLLIN, 0};
  long long deadline = NowMs() + timeoutMs;
  int ready;
  while ((ready = poll(&w, 1, Left(deadline))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  char *block = nullptr;
  int length = 0;
  if (CSDirectReceive(handle_, &block, &length) == nullptr) return false;
  // The answer is copied before the layer's block is freed.
  answer.assign(block, static_cast<size_t>(length));
  CSOpaqueFree(block);
  return true;
}

void MsgClient::Close() {
  if (handle_ != 0) CSCloseConnection(handle_);
  handle_ = 0;
}

/* ---- Programs run to their end ----------------------------------------------- */

RunResult RunProgram(const AgentSpec &spec, Input input, int timeoutMs) {
  // The output files live in a temporary folder removed when this returns, after they were read.
  RunResult result;
  TempDir dir;
  std::string outPath = dir.File("out"), errPath = dir.File("err");
  int master = -1;
  std::string slave;
  if (input == Input::Terminal) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal;
    // grantpt and unlockpt must succeed before its slave can be opened.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
      if (master >= 0) close(master);
      return result;
    }
    slave = name;
  }
  // Built before the fork so the child does no allocation before exec.
  ExecVectors vectors(spec);
  const char *inPath = input == Input::Terminal ? slave.c_str() : "/dev/null";
  pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal, so opening the slave without O_NOCTTY makes it
    // the child's.
    setsid();
    int in = open(inPath, O_RDWR); // a terminal becomes the controlling one
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    ExecAgent(spec, vectors, errPath.c_str());
  }
  if (child < 0) {
    if (master >= 0) close(master);
    return result;
  }
  // On a time-out status stays 0 and the child is killed and reaped.
  result.ended = WaitExit(child, timeoutMs, &result.status);
  if (!result.ended) KillAndReap(child);
  // The master stays open until the child ended, so the child's terminal is not hung up early.
  if (master >= 0) close(master);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

/* ---- Scripted terminal dialogue -------------------------------------------- */

DialogueResult RunDialogue(const AgentSpec &spec, const std::vector<DialogueStep> &steps,
                           int timeoutMs) {
  DialogueResult result;
  TempDir dir;
  std::string outPath = dir.File("out"), errPath = dir.File("err");
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, slave, sizeof slave) != 0) {
    if (master >= 0) close(master);
    return result;
  }
  ExecVectors vectors(spec);
  // One deadline for the whole dialogue, prompts and the program's end together.
  long long deadline = NowMs() + timeoutMs;
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int in = open(slave, O_RDWR); // becomes the controlling terminal
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    ExecAgent(spec, vectors, errPath.c_str());
  }
  if (child < 0) {
    close(master);
    return result;
  }

  // Reads what the terminal shows back, waiting up to ms for it.
  auto drain = [&](int ms) {
    struct pollfd p = {master, POLLIN, 0};
    char bytes[512];
    while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, bytes, sizeof bytes);
      if (n <= 0) break;
      result.echo.append(bytes, static_cast<size_t>(n));
      ms = 0;
    }
  };
  size_t searchFrom = 0;
  for (;;) {
    int st = 0;
    if (waitpid(child, &st, WNOHANG) == child) {
      result.run.ended = true;
      result.run.status = st;
      break;
    }
    if (NowMs() >= deadline) break;
    drain(10);
    // With every step answered, the loop only waits for the end or the deadline.
    if (result.answered >= steps.size()) continue;
    const DialogueStep &step = steps[result.answered];
    std::string out = ReadFile(outPath);
    // Prompts are looked for in the output file from just past the previous step's prompt, so two
    // equal "Password:" prompts match one after the other.
    size_t at = out.find(step.prompt, searchFrom);
    if (at == std::string::npos) continue;
    if (step.hidden) {
      struct termios mode;
      // The mode read through the master; a hidden answer waits until echo is off.
      if (tcgetattr(master, &mode) != 0 || (mode.c_lflag & ECHO) != 0) continue;
    }
    std::string line = step.answer + "\n";
    // A short or failed write ends the script.
    if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    searchFrom = at + step.prompt.size();
    result.answered++;
  }
  if (!result.run.ended) KillAndReap(child);
  // Collects echo still pending after the end.
  drain(0);
  close(master);
  result.run.out = ReadFile(outPath);
  result.run.err = ReadFile(errPath);
  return result;
}

} // namespace zortest
