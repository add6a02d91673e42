// A private PostgreSQL server for the fetch benchmark: data, socket and
// log in a temporary directory, password (SCRAM) authentication on
// loopback, stopped and removed at the end.  PostgreSQL refuses to run as
// root: the server then runs as the "postgres" account (or "nobody").
#include "bench_pg.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zorbench {

namespace {

// The role created by initdb -U and used by Connect.
const char kUser[] = "bench";

// The password of the server's only role; ZOR_BENCH_PG_PASSWORD replaces
// the default.
std::string Password() {
  // An empty variable counts as unset.
  const char *p = getenv("ZOR_BENCH_PG_PASSWORD");
  return p && *p ? p : "bench-pg-password";
}

// Binds loopback port 0, reads back the port the kernel chose and closes the socket; returns 0 if
// any step fails.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// The account the server runs as when this process is root.
bool Account(uid_t &uid, gid_t &gid) {
  // Tries "postgres" first, then "nobody"; false when neither account exists.
  for (const char *name : {"postgres", "nobody"}) {
    if (passwd *p = getpwnam(name)) {
      uid = p->pw_uid;
      gid = p->pw_gid;
      return true;
    }
  }
  return false;
}

pid_t Spawn(const std::vector<std::string> &argv, const std::string &log) {
  // The parent gets the child's pid, or -1 if fork failed; only the child goes on.
  pid_t pid = fork();
  if (pid != 0) return pid;
  // As root the child drops supplementary groups and sets the gid before the uid, since after
  // setuid it can no longer change groups; any failure exits with 126.
  if (geteuid() == 0) {
    uid_t uid;
    gid_t gid;
    if (!Account(uid, gid) || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(126);
  }
  // stdout and stderr are appended to the log, so initdb and the server share one file.
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // execv does no PATH search, so argv[0] must be a full path; 127 means the exec failed.
  execv(args[0], args.data());
  _exit(127);
}

} // namespace

bool PgServer::Run(const std::vector<std::string> &argv) {
  // Succeeds only if the command exits normally with status 0; otherwise error_ points at the log.
  pid_t pid = Spawn(argv, dir_ + "/log");
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error_ = argv[0] + " failed; see " + dir_ + "/log";
    return false;
  }
  return true;
}

bool PgServer::Start(bool durable) {
  glob_t g{};
  // When several server versions match, the last path in glob's sorted order is used; globfree
  // runs on the failure path too.
  if (glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &g) != 0 || g.gl_pathc == 0) {
    globfree(&g);
    error_ = "no PostgreSQL server installed (postgresql package)";
    return false;
  }
  bin_ = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path();
  globfree(&g);

  char t[] = "/tmp/zorpgXXXXXX";
  if (!mkdtemp(t)) {
    error_ = "no temporary directory";
    return false;
  }
  dir_ = t;
  uid_t uid = geteuid();
  gid_t gid = getegid();
  // The ids default to the current effective ones; as root they become the same account that Spawn
  // switches to, so the files below belong to the server's user.
  if (geteuid() == 0 && !Account(uid, gid)) {
    error_ = "running as root and no unprivileged account for the server";
    return false;
  }
  // initdb reads the role's password from this file; both it and the directory are handed to the
  // server's account so that it can read the password and create data.
  std::ofstream(dir_ + "/pw") << Password() << "\n";
  for (const char *f : {"", "/pw"}) {
    if (chown((dir_ + f).c_str(), uid, gid) != 0) {
      error_ = "cannot hand the directory to the server's account";
      return false;
    }
  }
  chmod(dir_.c_str(), 0700);
  if (!Run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", kUser, "--auth=scram-sha-256",
            "--pwfile=" + dir_ + "/pw", "--no-sync", "-E", "UTF8", "--locale=C"}))
    return false;
  port_ = FreePort();
  std::vector<std::string> argv = {bin_ + "/postgres",
                                   "-D",
                                   dir_ + "/data",
                                   "-p",
                                   std::to_string(port_),
                                   "-k",
                                   dir_,
                                   "-c",
                                   "listen_addresses=127.0.0.1",
                                   "-c",
                                   "shared_buffers=256MB",
                                   "-c",
                                   "max_connections=50"};
  // Without durability, the server neither fsyncs nor waits for commits to reach disk.
  if (!durable) argv.insert(argv.end(), {"-c", "fsync=off", "-c", "synchronous_commit=off"});
  server_ = Spawn(argv, dir_ + "/log");
  // Polls up to 300 times at 100 ms, about 30 s; PQping checks that the server accepts connections
  // without logging in.
  for (int i = 0; i < 300; i++) {
    std::string info = "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres";
    if (PQping(info.c_str()) == PQPING_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "the server did not start; see " + dir_ + "/log";
  return false;
}

PGconn *PgServer::Connect() const {
  std::string info = "host=127.0.0.1 port=" + std::to_string(port_) +
                     " dbname=postgres user=" + kUser + " password=" + Password();
  // PQconnectdb returns an object even when the connection fails, and it must be freed with
  // PQfinish.
  PGconn *c = PQconnectdb(info.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    PQfinish(c);
    return nullptr;
  }
  return c;
}

PgServer::~PgServer() {
  if (server_ > 0) {
    // Waits up to 200 × 50 ms = 10 s for the shutdown, then kills the server and reaps it.
    kill(server_, SIGINT); // fast shutdown
    for (int i = 0; i < 200; i++) {
      if (waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(dir_, ec);
  }
}

} // namespace zorbench
