// Test support for running agents as inetd runs them, and for talking to
// them as a client does.
//
//   InetdStandIn   listens on 127.0.0.1 (port 0) and, for each accepted
//                  connection, starts an agent (posix_spawn, as cheap as a
//                  small inetd's fork) with the connection on descriptors
//                  0 and 1, a chosen argument vector (argv[0] included)
//                  and environment.
//   Handshake      the client's half of the handshake, byte by byte, on
//                  raw sockets (for tests of the bytes and the timing).
//   MsgClient      a client on the message layer (CSOpenConnection and
//                  the receive calls): send a request, receive the answer.
//   RunProgram     runs a program to its end, standard input not a
//                  terminal or a pseudo-terminal, outputs captured.
//   RunDialogue    the same on a pseudo-terminal, answering each prompt
//                  of a script as it appears.
//
// A test agent is the host built for tests plus an options module and a
// dispatcher: in CMake, zor_host_variant(<lib> CONSOLE <file>) (see
// common/host/CMakeLists.txt) gives a host library whose console is that
// file; link it into an executable with the module's and the dispatcher's
// sources (tests/host/test_agent.cpp is the smallest such agent,
// zor_host_test_agent).  The console file must exist before the agent runs.
//
// Every wait is bounded; processes are killed by their id only.  The test
// process becomes a child subreaper, so that a watchdog whose server has
// ended is reparented to it and can be reaped here.
#ifndef ZOR_TESTS_HARNESS_H
#define ZOR_TESTS_HARNESS_H

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cslayer.h"

namespace zortest {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &text);
// The lines of the file that contain needle.
std::vector<std::string> LinesWith(const std::string &path, const std::string &needle);
// A name no other test process uses at the same time (for argv[0], which
// names the signal log and marks the console lines of one agent).
std::string UniqueName(const std::string &stem);

/* ---- Processes ------------------------------------------------------------ */

// Makes this process a child subreaper (idempotent).
void BecomeSubreaper();
// Waits up to timeoutMs for pid to end and reaps it; a process that is not
// (yet) a child of this one is waited for until it is.  True with its wait
// status when it ended in time.
bool WaitExit(pid_t pid, int timeoutMs, int *status);
// SIGKILL by id, then a bounded reap.
void KillAndReap(pid_t pid);
// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);
// Waits up to timeoutMs for pid to have a child; 0 when none came.
pid_t WaitChild(pid_t pid, int timeoutMs);
bool Alive(pid_t pid);
// Waits up to timeoutMs until pid has a handler installed for sig (a
// one-shot handler is away while it runs).
bool WaitCatching(pid_t pid, int sig, int timeoutMs);
// "exit N" or "signal N", for messages.
std::string DescribeStatus(int status);
// The process's command line as a process listing shows it (NULs as blanks).
std::string CommandLine(pid_t pid);

// How to start an agent.
struct AgentSpec {
  std::string path;              // the program
  std::vector<std::string> argv; // argv[0] first
  std::vector<std::string> env;  // the whole environment, NAME=value
  std::string stderrPath;        // descriptor 2; empty: /dev/null
  std::vector<int> ignored;      // signals the agent starts with ignored
};

/* ---- inetd stand-in -------------------------------------------------------- */

class InetdStandIn {
public:
  explicit InetdStandIn(AgentSpec spec);
  // Stops accepting, kills every agent process still running (the servers
  // it started and their watchdogs) and reaps them.
  ~InetdStandIn();
  InetdStandIn(const InetdStandIn &) = delete;
  InetdStandIn &operator=(const InetdStandIn &) = delete;

  int port() const { return port_; }
  // The id of the n-th agent started (from 1), waiting up to timeoutMs; 0
  // when it was not started in time.
  pid_t Agent(size_t n, int timeoutMs = 5000);
  // Notes a process (a watchdog) for the clean-up.
  void Track(pid_t pid);
  // Waits up to timeoutMs for the agents started so far, their watchdogs
  // and any process they left to this one to end by themselves (a session
  // whose client is gone ends on its own; under LeakSanitizer its exit
  // takes a moment, and a process killed inside that check leaves a report
  // of its own).  False when some were still running.
  bool AwaitEnds(int timeoutMs);

private:
  void Serve();

  AgentSpec spec_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<pid_t> agents_;
  std::vector<pid_t> tracked_;
  std::thread thread_;
};

/* ---- Raw client ------------------------------------------------------------- */

// A TCP connection to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);
// Reads exactly n bytes within timeoutMs; false on time-out, failure or
// end of file.
bool ReadExactly(int fd, void *bytes, size_t n, int timeoutMs);
bool WriteAll(int fd, const void *bytes, size_t n);
bool WriteAll(int fd, const std::string &bytes);
// One byte within timeoutMs: the byte (0..255), -1 on time-out, -2 at end
// of file or on failure.
int ReadByte(int fd, int timeoutMs);
// True when the peer closed fd within timeoutMs (bytes before the end are
// read and dropped).
bool WaitClosed(int fd, int timeoutMs);

// Units of the first connection.
std::string DataUnit(const std::string &payload); // CSPACKET
std::string TimerUnit(short seconds);             // CSSETTIMER
std::string RetryUnit(short count);               // CSSETRETRY
std::string StopUnit();                           // CSSTOP
// Reads one CSPACKET within timeoutMs and gives its payload.
bool ReadDataUnit(int fd, std::string &payload, int timeoutMs);

// The client's half of the handshake on raw sockets.
struct Handshake {
  std::string acknowledgment; // the 19 bytes received
  int port = -1;              // the agent's second port
  int timer = -1;             // the keep-alive period received
  int first = -1;             // the first connection
  int second = -1;            // the second connection
  ~Handshake();
  // Connects to servicePort, reads the text and the port, connects the
  // second socket, reads the period.  False when a step fails in time.
  bool Run(int servicePort, int timeoutMs = 10000);
  void Close();
};

/* ---- Message-layer client ------------------------------------------------- */

class MsgClient {
public:
  ~MsgClient();
  // CSOpenConnection to 127.0.0.1 and port; false with cserrno on failure.
  bool Open(int port, short waitSeconds = 10);
  // Sends payload as one request packet and receives one answer packet
  // within timeoutMs.
  bool Request(const std::string &payload, std::string &answer, int timeoutMs = 10000);
  // CSCloseConnection.
  void Close();
  CSHandle handle() const { return handle_; }
  // The connection's first socket (requests and answers) and second
  // socket (keep-alive).
  int first() const;
  int second() const;

private:
  CSHandle handle_ = 0;
};

/* ---- Programs run to their end ---------------------------------------------- */

struct RunResult {
  bool ended = false; // false: killed after the time-out
  int status = 0;     // wait status
  std::string out;    // standard output
  std::string err;    // standard error
};

enum class Input { Null, Terminal };

// Runs the program with standard input on /dev/null or on a new
// pseudo-terminal (which also becomes its controlling terminal); standard
// output and error are captured.
RunResult RunProgram(const AgentSpec &spec, Input input, int timeoutMs = 10000);

/* ---- Scripted terminal dialogue -------------------------------------------- */

// One exchange of a dialogue: wait until prompt appears in the program's
// standard output (after the previous step's prompt), then type answer and
// a newline on the terminal.  hidden: type only once the terminal's echo is
// off (a password).
struct DialogueStep {
  std::string prompt;
  std::string answer;
  bool hidden = false;
};

struct DialogueResult {
  RunResult run;       // the program's end and its captured outputs
  size_t answered = 0; // steps whose prompt came and that were typed
  std::string echo;    // what the terminal showed back while typing
};

// Runs the program with standard input on a new pseudo-terminal (also its
// controlling terminal), standard output and error captured, and plays the
// steps in order.  A prompt that has not come when the program ends or the
// time-out passes ends the script; the program is killed after the
// time-out.
DialogueResult RunDialogue(const AgentSpec &spec, const std::vector<DialogueStep> &steps,
                           int timeoutMs = 20000);

} // namespace zortest

#endif
