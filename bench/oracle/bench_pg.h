// The PostgreSQL side of the fetch benchmark: a private server started in
// a temporary directory (as an unprivileged account when run as root),
// loaded with the benchmark table, and read with libpq.
#ifndef ZOR_BENCH_ORACLE_PG_H
#define ZOR_BENCH_ORACLE_PG_H

#include <libpq-fe.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zorbench {

class PgServer {
public:
  PgServer() = default;
  ~PgServer();
  PgServer(const PgServer &) = delete;
  PgServer &operator=(const PgServer &) = delete;

  // initdb with password authentication, then the server on a free
  // loopback port; false with a message in error(). Unless durable, the
  // server neither syncs its files nor waits for a commit to reach them.
  bool Start(bool durable = false);
  // A new connection on loopback with the password (null on failure).
  PGconn *Connect() const;
  const std::string &error() const { return error_; }
  int port() const { return port_; }

private:
  bool Run(const std::vector<std::string> &argv);
  std::string dir_;
  std::string bin_;
  pid_t server_ = 0;
  int port_ = 0;
  std::string error_;
};

} // namespace zorbench

#endif
