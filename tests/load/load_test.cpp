// Concurrent sessions through the real Oracle agent. Each client is a child
// process (the message layer serves one session per process); it connects,
// and runs transactions in manual-commit mode that add one to a shared
// counter and insert one row of its own, retrying a failed transaction a
// bounded number of times, then reads its rows back and disconnects. The
// parent checks that the counters' sum and the rows match the commits the
// clients saw succeed: nothing lost, nothing duplicated.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

constexpr int kTransactions = 5;   // per session
constexpr int kCounters = 4;       // shared counters, so that sessions collide
constexpr int kRetries = 20;       // per transaction
constexpr short kAutoCommit = 102;
constexpr short kCommit = 0, kRollback = 1;

int Sessions() {
  const char *n = std::getenv("ZOR_LOAD_SESSIONS");
  int v = n != nullptr ? std::atoi(n) : 200;
  return v > 0 ? v : 200;
}

// An answer without an error (warnings may come with it).
bool Good(const QclAnswer &a) {
  return a.ok && a.triple().component != 3 && a.triple().component != 4;
}

int Fail(int id, const char *step) {
  std::fprintf(stderr, "session %d: %s failed\n", id, step);
  return 255;
}

// One client session; its exit status is the number of commits it saw
// succeed, or 255 when the session itself failed.
int RunSession(QelClient &c, int id, int &retries) {
  if (!Good(c.SetConnectOption(kAutoCommit, 0))) return Fail(id, "autocommit off");
  if (!Good(c.AllocStmt(1))) return Fail(id, "statement");
  int commits = 0;
  for (int t = 0; t < kTransactions; ++t) {
    for (int attempt = 0; attempt <= kRetries; ++attempt) {
      std::string counter = std::to_string((id + t) % kCounters);
      QclAnswer u = c.ExecDirect(1, "UPDATE load_counters SET n = n + 1 WHERE id = " + counter);
      QclAnswer i = c.ExecDirect(1, "INSERT INTO load_rows VALUES (" + std::to_string(id) + ", " +
                                        std::to_string(t) + ")");
      bool good = Good(u) && Good(i);
      if (good) {
        QclAnswer k = c.Transact(kCommit);
        if (Good(k)) { ++commits; break; }
      }
      c.Transact(kRollback);
      ++retries;
      usleep(1000 * (1 + attempt));
    }
  }
  QclAnswer q = c.ExecDirect(1, "SELECT seq FROM load_rows WHERE session_id = " + std::to_string(id));
  if (!Good(q)) return Fail(id, "read back");
  QclAnswer rows = c.FetchLine(1);
  if (!rows.ok || static_cast<int>(rows.rows.size()) != commits) return Fail(id, "rows read back");
  c.FreeStmt(1, 1);
  c.Disconnect();
  c.Close();
  return commits;
}

class LoadTest : public OracleAgentTest {};

TEST_F(LoadTest, ConcurrentSessionsLoseNothing) {
  ASSERT_EQ(RunSql("CREATE TABLE load_counters (id NUMBER PRIMARY KEY, n NUMBER)"), 0);
  ASSERT_EQ(RunSql("CREATE TABLE load_rows (session_id NUMBER, seq NUMBER, PRIMARY KEY (session_id, seq))"), 0);
  for (int k = 0; k < kCounters; ++k)
    ASSERT_EQ(RunSql("INSERT INTO load_counters VALUES (" + std::to_string(k) + ", 0)"), 0);
  OracleAgentOptions options;
  options.debug = false;
  StartAgent(options);

  const int n = Sessions();
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int id = 0; id < n; ++id) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(240);  // a child never outlives the test
      int retries = 0;
      std::unique_ptr<QelClient> c = NewClient();
      QclAnswer a = c->Connect(200, "PROD", "SCOTT", ScottPassword());
      _exit(Good(a) && a.code == 2004 ? RunSession(*c, id, retries) : Fail(id, "connect"));
    }
    children.push_back(pid);
  }
  int commits = 0, failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > kTransactions) ++failed;
    else commits += WEXITSTATUS(status);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("load: %d sessions, %d commits in %.2f s: %.1f sessions/s\n", n, commits, seconds,
              n / seconds);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(QueryValue("SELECT SUM(n) FROM load_counters"), std::to_string(commits));
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM load_rows"), std::to_string(commits));
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM (SELECT DISTINCT session_id, seq FROM load_rows)"),
            std::to_string(commits));
}

}  // namespace
