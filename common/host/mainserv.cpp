// The agent's main program: the terminal mode (banner, interactive test,
// session list), and the service mode that inetd starts: options and option
// files, the handshake that opens the second connection, and the fork into
// the server and the watchdog.
//
// Built twice from this source: the host of the current agents, and with
// ZOR_HOST_EARLY the earlier host (no -who, no registry calls, no copy of
// the main arguments).
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <resolv.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "hostint.h"
#ifndef ZOR_HOST_EARLY
#include "hostreg.h"
#endif

int CLread = 0;
int CLwrite = 0;
int BBread = -1;
int BBwrite = -1;
int CSBBPID = 0;
const char *FileToOpen = nullptr;
char ConnectedAt[20] = "";
char ConnectedBy[161] = "";
int mainARGC = 0;
char **mainARGV = nullptr;
char **mainENVP = nullptr;

namespace {

const char kTtyRefusal[] = "This program cannot be run on a tty\nShould be used with inetd\nPlease "
                           "report to documentation\n";
const int kHandshakeSeconds = 60;
const int kFirstPort = 2001;
// Option files may name further option files; a longer chain is refused
// like an unreadable file (it also ends a file that names itself).
const int kMaxOptionFiles = 16;

// Every argument text the option scan hands out lives here for the whole
// process: the options module may keep it (putenv).
std::list<std::string> argumentStore;
std::string programName;

// The accepted second connection; the server keeps it open, unused, until
// it exits.
int secondConnection = -1;

// The trace and error streams are the service mode's own (the console, or
// -output files), not a terminal's standard streams.
bool ownStreams = false;

char *KeepArgument(std::string text) {
  argumentStore.push_back(std::move(text));
  return argumentStore.back().data();
}

// Copies text into a fixed-size record, cut to fit and NUL-terminated.
void CopyCut(char *record, size_t size, const char *text) {
  size_t n = strnlen(text, size - 1);
  memcpy(record, text, n);
  record[n] = '\0';
}

// True when arg is at least min characters long and a prefix of word.
bool IsPrefix(std::string_view arg, std::string_view word, size_t min) {
  return arg.size() >= min && arg.size() <= word.size() && word.substr(0, arg.size()) == arg;
}

// The stream of -inter and -all at a terminal: the earlier host writes
// them on standard output, where its interactive test prints too.
FILE *TerminalStream() {
#ifdef ZOR_HOST_EARLY
  return stdout;
#else
  return stderr;
#endif
}

[[noreturn]] void TerminalMode(int argc, char **argv) {
  programName = argv[0]; // the area of argv[0] may be overwritten by titles
  std::string_view arg = argc == 2 ? argv[1] : "";
  if (IsPrefix(arg, "-inter", 2)) {
    stdtrace = stdnerr = TerminalStream();
    TestServer(programName.c_str());
    exit(1);
  }
  if (IsPrefix(arg, "-all", 2)) {
    stdtrace = stdnerr = TerminalStream();
    ShowOptions(programName.c_str());
    exit(1);
  }
#ifndef ZOR_HOST_EARLY
  if (IsPrefix(arg, "-who", 2)) {
    stdtrace = stdout;
    stdnerr = stderr;
    ShowClient(programName.c_str());
    exit(1);
  }
#endif
  stdnerr = stderr;
  CSPrintError(kTtyRefusal);
  exit(0);
}

// Opens an -output or -output2 file under a one-second alarm, so that a
// file whose opening blocks (a FIFO without reader) cannot stop the start.
// The trace may hold what clients sent: a new file is the agent user's
// alone, and a symbolic link planted at the name is not followed.
FILE *OpenOutputFile(const char *name) {
  FileToOpen = name;
  PrepareCannotOpen(name, stdtrace != nullptr ? fileno(stdtrace) : -1);
  SysVSignal(SIGALRM, CannotOpen);
  alarm(1);
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE *file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (file == nullptr && fd >= 0) close(fd);
  alarm(0);
  if (file == nullptr) CSPrintTrace("file %s cannot be open\n", name);
  return file;
}

// Reads an option file into a new argument vector: entry 0 is the program,
// then one entry per option line.  A line loses its newline; empty lines
// and lines beginning with "#" are skipped.  False when it cannot be read.
bool ReadOptionFile(const char *path, std::vector<char *> &args) {
  FILE *file = fopen(path, "r");
  if (file == nullptr) return false;
  std::vector<char *> fresh;
  fresh.push_back(KeepArgument(programName));
  char *line = nullptr;
  size_t room = 0;
  ssize_t length;
  while ((length = getline(&line, &room, file)) > 0) {
    std::string option(line, static_cast<size_t>(length));
    if (option.back() == '\n') option.pop_back();
    if (option.empty() || option[0] == '#') continue;
    fresh.push_back(KeepArgument(std::move(option)));
  }
  bool ok = !ferror(file);
  free(line);
  fclose(file);
  if (ok) args = std::move(fresh);
  return ok;
}

long DecimalValue(const char *text) {
  long value = strtol(text, nullptr, 10);
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  return value;
}

// Takes the arguments in command-line order, each first as a host option,
// otherwise through the options module.  Ends the process (status 0) on an
// argument that nobody takes or an unreadable option file.
void ScanOptions(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) args.push_back(KeepArgument(argv[i]));
  int optionFiles = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    char *arg = args[i];
    if (CSTrace) CSPrintTrace("Option: \"%s\"\n", arg);
    std::string_view text(arg);
    if (IsPrefix(text, "-all", 2)) {
      ShowOptions(programName.c_str());
      continue;
    }
    if (IsPrefix(text, "-debug", 3)) {
      CSSetTrace(1);
      continue;
    }
    size_t n = text.find('=');
    if (n != std::string_view::npos) {
      std::string_view head = text.substr(0, n);
      const char *value = arg + n + 1;
      if (IsPrefix(head, "-output", 2)) {
        if (FILE *file = OpenOutputFile(value)) {
          if (stdtrace != nullptr) fclose(stdtrace);
          stdtrace = stdnerr = file;
        }
        continue;
      }
      if (n >= 3 && head.back() == '2' && IsPrefix(head.substr(0, n - 1), "-output", 2)) {
        if (FILE *file = OpenOutputFile(value)) {
          if (stdsout != nullptr) fclose(stdsout);
          stdsout = file;
        }
        continue;
      }
      if (IsPrefix(head, "-timer", 2)) {
        CSTimer = CSHoldTimer(DecimalValue(value), 0);
        continue;
      }
      if (IsPrefix(head, "-redo", 2)) {
        long redo = DecimalValue(value);
        CSRedo = static_cast<short>(redo < 0 ? 0 : redo);
        continue;
      }
      if (IsPrefix(head, "-file", 2)) {
        if (++optionFiles > kMaxOptionFiles || !ReadOptionFile(value, args)) {
          CSPrintTrace("Bad options file : %s\n", arg);
          exit(0);
        }
        i = 0; // the scan goes on with entry 1 of the new vector
        continue;
      }
    }
    if (SetOptionArg(programName.c_str(), arg) == 0) {
      CSPrintTrace("Bad option : %s\n", arg);
      exit(0);
    }
  }
}

// Answers are small and the client waits for each before it asks again:
// none may sit in the send queue until a delayed acknowledgment arrives.
// Nothing to do when the descriptor is not a TCP socket.
void SetNoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The client's name is only shown (title, trace), so a name server that
// does not answer must not hold the handshake: each lookup goes to one
// name server, once, with the shortest timeout the resolver takes.
void BoundNameLookups() {
  if (res_init() != 0) return;
  _res.retrans = 1;
  _res.retry = 1;
  if (_res.nscount > 1) _res.nscount = 1;
}

// Fills ConnectedBy from the peer of the first connection; gives the
// peer's IPv4 address in address (zero when unknown) and whether it is
// known.
bool IdentifyClient(unsigned char address[4]) {
  memset(address, 0, 4);
  struct sockaddr_storage peer;
  socklen_t length = sizeof peer;
  bool known = false;
  if (getpeername(CLread, reinterpret_cast<struct sockaddr *>(&peer), &length) == 0) {
    if (peer.ss_family == AF_INET) {
      memcpy(address, &reinterpret_cast<struct sockaddr_in *>(&peer)->sin_addr, 4);
      known = true;
    } else if (peer.ss_family == AF_INET6) {
      const struct in6_addr &v6 = reinterpret_cast<struct sockaddr_in6 *>(&peer)->sin6_addr;
      if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        memcpy(address, &v6.s6_addr[12], 4);
        known = true;
      }
    }
  }
  if (!known) {
    snprintf(ConnectedBy, sizeof ConnectedBy, "[Unknown]");
    return false;
  }
  struct sockaddr_in v4;
  memset(&v4, 0, sizeof v4);
  v4.sin_family = AF_INET;
  memcpy(&v4.sin_addr, address, 4);
  char host[NI_MAXHOST];
  BoundNameLookups();
  if (getnameinfo(reinterpret_cast<struct sockaddr *>(&v4), sizeof v4, host, sizeof host, nullptr,
                  0, NI_NAMEREQD) == 0) {
    CopyCut(ConnectedBy, sizeof ConnectedBy, host);
  } else {
    snprintf(ConnectedBy, sizeof ConnectedBy, "[%03d.%03d.%03d.%03d]", address[0], address[1],
             address[2], address[3]);
  }
  return true;
}

// SO_REUSEADDR on a socket; failures are ignored (the option only spares
// the bind loop ports that are taken by closed connections).
void SetReuseAddress(int fd, int on) {
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

// Every finished session leaves its second connection's port in TIME_WAIT
// for a minute on this side.  The listener binds with SO_REUSEADDR, so a
// port whose only users are such closed connections is taken again at
// once, and consecutive sessions keep to the first ports of the range.  A
// port with a listener is still refused.  The accepted connection inherits
// the option, which would let a later session bind its port while it is
// live: it is switched off for the session, and on again at its end (see
// EndSecondConnection), before the close that leaves the TIME_WAIT.
//
// Binds to the first free port from first upward; the port, or -1 with
// errno when a bind fails for another reason or the range runs out.
int BindSecondListener(int listener, int first) {
  SetReuseAddress(listener, 1);
  for (int port = first; port <= 65535; ++port) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0)
      return port;
    if (errno != EADDRINUSE) return -1;
  }
  return -1;
}

// The session is over: the closed connection may give its port to the
// next session as soon as only its TIME_WAIT is left.
void EndSecondConnection() { SetReuseAddress(secondConnection, 1); }

[[noreturn]] void FailStart(const char *text, int descriptor) {
  if (descriptor >= 0) close(descriptor);
  CSPrintTrace("%s", text);
  exit(0);
}

// Accepts the second connection.  When the first connection's peer is
// known, only a connection from the same address is taken; any other is
// closed and the wait goes on (the handshake's alarm bounds it).
int AcceptSecond(int listener, bool peerKnown, const unsigned char address[4]) {
  for (;;) {
    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    int accepted = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &length);
    if (accepted < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (!peerKnown || (peer.sin_family == AF_INET && memcmp(&peer.sin_addr, address, 4) == 0))
      return accepted;
    close(accepted);
  }
}

void WriteHandshake(const void *bytes, size_t n) {
  const char *p = static_cast<const char *>(bytes);
  while (n > 0) {
    ssize_t written = write(CLwrite, p, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return; // the client will miss the handshake
    p += written;
    n -= static_cast<size_t>(written);
  }
}

void SetTitle(const char *format, const char *a, const char *b, const char *c) {
  char title[512];
  snprintf(title, sizeof title, format, a, b, c);
  CSSetApplicationName(title);
}

// "Watch dog" title, written before the fork with the server's id and
// written again by the watchdog.
char watchDogTitle[512];

void SetWatchDogTitle() { CSSetApplicationName(watchDogTitle); }

// The session is over: a write to a peer that has left (the trace, or a
// report on standard error, which inetd joins to the client connection)
// fails from here on instead of ending the process by SIGPIPE, so that the
// process always ends through its exit.
void IgnoreLeftPeer() { SysVSignal(SIGPIPE, SIG_IGN); }

[[noreturn]] void RunServer(int toWatchdog[2], int fromWatchdog[2], const unsigned char address[4],
                            time_t connectedAt) {
#ifndef ZOR_HOST_EARLY
  ProcessIn(CSname, address, static_cast<int>(getpid()), CSBBPID, static_cast<long>(connectedAt));
#else
  (void)address;
  (void)connectedAt;
#endif
  SetTitle("%s: Client is %s (%s)", CSname, ConnectedBy, ConnectedAt);
  CSIfTracePrintTrace("Server is running");
  if (stdsout != nullptr) {
    fclose(stdsout);
    stdsout = nullptr;
  }
  close(toWatchdog[0]);
  close(fromWatchdog[1]);
  BBread = fromWatchdog[0];
  BBwrite = toWatchdog[1];
  CLread = 0;
  CLwrite = 1;
  CSIfTracePrintTrace("Call Server control");
  DoServer();
  IgnoreLeftPeer();
  close(BBread);
  close(BBwrite);
  DisconnectServer(CSabort);
#ifndef ZOR_HOST_EARLY
  ProcessOut(static_cast<int>(getpid()), CSBBPID);
#endif
  EndSecondConnection();
  close(CLread);
  if (CLwrite != CLread) close(CLwrite);
  if (stdtrace != nullptr) fclose(stdtrace);
  stdtrace = stdnerr = nullptr;
  exit(1);
}

[[noreturn]] void RunWatchdog(int toWatchdog[2], int fromWatchdog[2]) {
  SetWatchDogTitle();
  CSname = "Big Brother";
  PrepareSignalTexts();
  if (stdsout != nullptr) {
    if (stdtrace != nullptr) fclose(stdtrace);
    stdtrace = stdsout;
    stdsout = nullptr;
  }
  stdnerr = stdtrace;
  CSIfTracePrintTrace("Big Brother is watching");
  close(toWatchdog[1]);
  close(fromWatchdog[0]);
  BBread = toWatchdog[0];
  BBwrite = fromWatchdog[1];
  CLwrite = CLread;
  CSIfTracePrintTrace("Call Big Brother control");
  DoBigBrother();
  IgnoreLeftPeer();
  close(BBread);
  close(BBwrite);
  EndSecondConnection();
  close(CLread);
  if (CLwrite != CLread) close(CLwrite);
  if (stdtrace != nullptr) fclose(stdtrace);
  stdtrace = stdnerr = nullptr;
  exit(1);
}

[[noreturn]] void ServiceMode(int argc, char **argv) {
  programName = argv[0];
  CSname = programName.c_str();
  ownStreams = true;
  int console = HostOpenConsole();
  stdtrace = console >= 0 ? fdopen(console, "a") : nullptr;
  if (stdtrace == nullptr && console >= 0) close(console);
  stdnerr = stdtrace;
  stdsout = nullptr;
  ScanOptions(argc, argv);

  // The handshake, bounded as a whole.
  PrepareSignalTexts();
  SysVSignal(SIGALRM, CannotContinue);
  alarm(kHandshakeSeconds);
  CLread = CLwrite = 0;
  SetNoDelay(CLwrite);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char at[64];
  snprintf(at, sizeof at, "%02d-%02d/%02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  CopyCut(ConnectedAt, sizeof ConnectedAt, at);
  unsigned char address[4];
  bool peerKnown = IdentifyClient(address);
  SetTitle("%s: Try to connect by %s at %s", CSname, ConnectedBy, ConnectedAt);
  if (CSTrace) CSPrintTrace("%s: Connection by %s at %s\n", CSname, ConnectedBy, ConnectedAt);
  PrepareSignalTexts();
  SysVSignal(SIGTERM, ShowConnection);

  int toWatchdog[2], fromWatchdog[2];
  if (pipe(toWatchdog) != 0) FailStart("Unable to create first pipe\n", -1);
  if (pipe(fromWatchdog) != 0) {
    close(toWatchdog[0]);
    close(toWatchdog[1]);
    FailStart("Unable to create second pipe\n", -1);
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) FailStart("Unable to create socket for Big Brother", -1);
  CSIfTracePrintTrace("Bind");
  int port = kFirstPort - 1;
  for (;;) {
    port = BindSecondListener(listener, port + 1);
    if (port < 0) FailStart("Unable to bind second socket", listener);
    CSIfTracePrintTrace("port = %d", port);
    CSIfTracePrintTrace("listen");
    if (listen(listener, 1) == 0) break;
    if (errno != EADDRINUSE) FailStart("Unable to listen second socket", listener);
    // Another start bound the same port at the same moment (the option
    // allows it while neither listens) and listened first: go on with a
    // fresh socket from the next port.
    close(listener);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) FailStart("Unable to create socket for Big Brother", -1);
  }
  CSIfTracePrintTrace("send port number");
  unsigned char portBytes[2] = {static_cast<unsigned char>(port >> 8),
                                static_cast<unsigned char>(port)};
  WriteHandshake("ZorCSAcknowledgment", 19);
  WriteHandshake(portBytes, 2);
  CSIfTracePrintTrace("accept");
  int second = AcceptSecond(listener, peerKnown, address);
  if (second < 0) FailStart("Unable to accept", listener);
  close(listener);
  SetReuseAddress(second, 0);
  secondConnection = second;
  CLread = second;
  unsigned char timerBytes[2] = {static_cast<unsigned char>(static_cast<uint16_t>(CSTimer) >> 8),
                                 static_cast<unsigned char>(CSTimer)};
  WriteHandshake(timerBytes, 2);
  if (CSTrace && stdtrace != nullptr) fflush(stdtrace);
  alarm(0);
  snprintf(watchDogTitle, sizeof watchDogTitle, "%s: Watch dog (%d)", CSname,
           static_cast<int>(getpid()));
  SetWatchDogTitle();
  fflush(nullptr); // nothing buffered may be written twice after the fork

  // The watchdog takes SIGALRM as a request for a ping, but only once its
  // loop has installed that handler: until then the signal stays pending
  // instead of reaching the handshake's handler, inherited over the fork.
  sigset_t alarmOnly, previousMask;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarmOnly, &previousMask);
  pid_t child = fork();
  if (child != 0) sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  if (child < 0) {
    close(toWatchdog[0]);
    close(toWatchdog[1]);
    close(fromWatchdog[0]);
    close(fromWatchdog[1]);
    FailStart("Unable to fork\n", -1);
  }
  CSBBPID = static_cast<int>(child);
  if (child == 0) RunWatchdog(toWatchdog, fromWatchdog);
  RunServer(toWatchdog, fromWatchdog, address, now);
}

} // namespace

void HostCloseIdleTrace(void) {
  if (!ownStreams || CSTrace != 0 || stdtrace == nullptr) return;
  fclose(stdtrace);
  stdtrace = stdnerr = nullptr;
}

void CSSessionUserSwitching(void) { HostCloseIdleTrace(); }

#ifndef ZOR_HOST_EARLY
void ShowClient(const char *program) {
  const char *slash = strrchr(program, '/');
  char **lines = ProcessList(slash != nullptr ? slash + 1 : program);
  for (char **line = lines; line != nullptr && *line != nullptr; ++line) {
    CSPrintTrace("%s\n", *line);
    free(*line);
  }
}
#endif

int main(int argc, char **argv, char **envp) {
#ifndef ZOR_HOST_EARLY
  mainARGC = argc;
  mainARGV = argv;
  mainENVP = envp;
#endif
  if (argc < 1 || argv[0] == nullptr) return 0;
  CSInitApplicationName(argc, argv, envp);
  // --help alone prints the options on standard output, status 0, wherever
  // it is asked, but never on a client's connection.
  struct stat input;
  if (argc == 2 && strcmp(argv[1], "--help") == 0 &&
      !(fstat(0, &input) == 0 && S_ISSOCK(input.st_mode))) {
    programName = argv[0];
    stdtrace = stdnerr = stdout;
    ShowOptions(programName.c_str());
    exit(0);
  }
  if (isatty(0)) TerminalMode(argc, argv);
  ServiceMode(argc, argv);
}
