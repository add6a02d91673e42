// The load benchmark of the write benchmarks' agents (-sessions=N): N
// sessions at once, each a client process of its own, run a mixed
// workload for a few seconds, every transaction in manual-commit mode:
//   insert   one row into a log table (prepared, bind and execute), commit;
//   update   read a counter (a keyed query, fetched and closed), then add
//            one to it, commit (every tenth: roll back);
//   read     a keyed query of the log and a block fetch of the counters,
//            commit.
// Reports committed transactions per second and the failures per kind
// (the triple the agent answered), then checks that every committed row
// and increment is there and no rolled-back one is.
#pragma once

#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "qelclient.h"

namespace zorbench {

// What one session did.
struct LoadTally {
  long committed[3] = {}; // insert, update, read
  long increments = 0;    // counter increments committed
  long rolledBack = 0;
  std::map<std::string, long> failures; // "kind (c, i, n)" -> count
};

constexpr const char *kLoadKinds[3] = {"insert", "update", "read"};
constexpr int kLoadCounters = 20;

inline bool LoadFailed(const QclAnswer &a) {
  if (!a.ok) return true;
  for (const QclTriple &t : a.errors)
    if (t.component == 3 || t.component == 4) return true;
  return false;
}

inline std::string LoadWhy(const char *kind, const QclAnswer &a) {
  if (!a.ok) return std::string(kind) + " (no answer)";
  const QclTriple t = a.triple();
  return std::string(kind) + " (" + std::to_string(t.component) + ", " +
         std::to_string(t.odbcIndex) + ", " + std::to_string(t.native) + ")";
}

// Runs a query on s to its end, then closes s: false with a failure.
inline bool LoadQuery(QelClient &c, int s, const std::string &text,
                      const std::vector<QclParam> &values, QclAnswer &why) {
  why = c.ExecDirect(s, text, values.empty() ? 0 : 1, values);
  if (LoadFailed(why)) return false;
  for (int guard = 0; guard < 1000; guard++) {
    QclAnswer block = c.FetchLine(s);
    if (LoadFailed(block)) return why = block, false;
    if (block.endState == 0) break;
  }
  c.FreeStmt(s, 0);
  return true;
}

// One session's run of seconds: its tally, or the reason it could not run.
inline LoadTally LoadSession(int port, const std::string &database, const std::string &user,
                             const std::string &password, int session, double seconds) {
  LoadTally t;
  QelClient c;
  if (!c.Open("127.0.0.1", port, 60) || LoadFailed(c.Connect(200, database, user, password)) ||
      LoadFailed(c.SetConnectOption(102, 0))) {
    t.failures["connect"]++;
    return t;
  }
  const int ins = c.AllocStmt(1).statement, q = c.AllocStmt(2).statement,
            u = c.AllocStmt(3).statement;
  if (LoadFailed(c.Prepare(ins, "insert into load_log (sess, seq, v) values (?, ?, ?)"))) {
    t.failures["prepare"]++;
    return t;
  }
  unsigned seed = static_cast<unsigned>(session) * 2654435761u;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  int seq = 0, updates = 0;
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) / 1e9 >= seconds) break;
    const int kind = next(10) < 4 ? 1 : next(2) == 0 ? 0 : 2;
    QclAnswer a;
    bool ok = true, rollback = false;
    if (kind == 0) {
      a = c.BindParam(
          ins, 1,
          {QclInt(1, session), QclInt(2, seq + 1),
           QclText(3, "session " + std::to_string(session) + " row " + std::to_string(seq + 1))});
      if (!LoadFailed(a)) a = c.Execute(ins);
      ok = !LoadFailed(a);
    } else if (kind == 1) {
      const int id = next(kLoadCounters) + 1;
      ok = LoadQuery(c, q, "select n from load_counters where id = ?", {QclInt(1, id)}, a);
      if (ok) {
        a = c.ExecDirect(u, "update load_counters set n = n + 1 where id = ?", 1, {QclInt(1, id)});
        ok = !LoadFailed(a);
      }
      rollback = ++updates % 10 == 0;
    } else {
      ok = LoadQuery(c, q, "select v from load_log where sess = ? and seq = ?",
                     {QclInt(1, session), QclInt(2, seq > 0 ? next(seq) + 1 : 1)}, a) &&
           LoadQuery(c, q, "select id, n from load_counters", {}, a);
    }
    if (!ok) {
      t.failures[LoadWhy(kLoadKinds[kind], a)]++;
      c.FreeStmt(q, 0);
      c.Transact(1);
      continue;
    }
    if (rollback) {
      c.Transact(1);
      t.rolledBack++;
      continue;
    }
    a = c.Transact(0);
    if (LoadFailed(a)) {
      t.failures[LoadWhy("commit", a)]++;
      continue;
    }
    t.committed[kind]++;
    if (kind == 0) seq++;
    if (kind == 1) t.increments++;
  }
  c.Disconnect();
  return t;
}

// The tally as text: a line per number, failures as "text\tcount".
inline std::string TallyText(const LoadTally &t) {
  std::string out;
  for (long n : t.committed) out += std::to_string(n) + "\n";
  out += std::to_string(t.increments) + "\n" + std::to_string(t.rolledBack) + "\n";
  for (const auto &[why, n] : t.failures) out += why + "\t" + std::to_string(n) + "\n";
  return out;
}

inline void AddTally(const std::string &text, LoadTally &sum) {
  size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(pos, end - pos);
    pos = end + 1;
    if (line < 3)
      sum.committed[line] += atol(l.c_str());
    else if (line == 3)
      sum.increments += atol(l.c_str());
    else if (line == 4)
      sum.rolledBack += atol(l.c_str());
    else if (size_t tab = l.find('\t'); tab != std::string::npos)
      sum.failures[l.substr(0, tab)] += atol(l.c_str() + tab + 1);
    line++;
  }
}

// Runs sessions clients against the agent listening on port for seconds,
// after making the tables with setup (a connected session); prints the
// figures and the check. 0 when every committed change is there.
inline int RunLoad(const char *agentName, int port, const std::string &database,
                   const std::string &user, const std::string &password, int sessions,
                   double seconds, const std::vector<std::string> &ddl) {
  {
    QelClient c;
    if (!c.Open("127.0.0.1", port, 60) || LoadFailed(c.Connect(200, database, user, password))) {
      fprintf(stderr, "load: cannot connect\n");
      return 1;
    }
    const int s = c.AllocStmt(1).statement;
    std::vector<std::string> setup = ddl;
    for (int id = 1; id <= kLoadCounters; id++)
      setup.push_back("insert into load_counters values (" + std::to_string(id) + ", 0)");
    for (const std::string &sql : setup)
      if (LoadFailed(c.ExecDirect(s, sql))) {
        fprintf(stderr, "load: %s failed\n", sql.c_str());
        return 1;
      }
    c.Disconnect();
  }
  // Each session's tally in a file of its own (the client's message layer
  // owns the process's descriptors while it runs).
  zortest::TempDir tallies;
  std::vector<pid_t> children;
  for (int k = 1; k <= sessions; k++) {
    const pid_t pid = fork();
    if (pid == 0) {
      const LoadTally t = LoadSession(port, database, user, password, k, seconds);
      zortest::WriteFile(tallies.File(std::to_string(k)), TallyText(t));
      _exit(0);
    }
    children.push_back(pid);
  }
  LoadTally sum;
  for (size_t k = 0; k < children.size(); k++) {
    int status = 0;
    waitpid(children[k], &status, 0);
    AddTally(zortest::ReadFile(tallies.File(std::to_string(k + 1))), sum);
  }
  const long committed = sum.committed[0] + sum.committed[1] + sum.committed[2];
  printf("%s, %d sessions, %.0f s: %ld committed transactions, %.0f per second "
         "(insert %ld, update %ld, read %ld; %ld rolled back as asked)\n",
         agentName, sessions, seconds, committed, committed / seconds, sum.committed[0],
         sum.committed[1], sum.committed[2], sum.rolledBack);
  long failed = 0;
  for (const auto &[why, n] : sum.failures) {
    printf("  failed: %-40s %ld\n", why.c_str(), n);
    failed += n;
  }
  if (failed == 0) printf("  failed: none\n");
  // The check: every committed insert and increment, nothing else.
  QelClient c;
  if (!c.Open("127.0.0.1", port, 60) || LoadFailed(c.Connect(200, database, user, password))) {
    fprintf(stderr, "load: cannot connect for the check\n");
    return 1;
  }
  const int s = c.AllocStmt(1).statement;
  auto one = [&](const std::string &query) {
    QclAnswer a = c.ExecDirect(s, query);
    QclAnswer block = c.FetchLine(s);
    c.FreeStmt(s, 0);
    return !LoadFailed(a) && block.rows.size() == 1 ? atol(block.rows[0][0].Text().c_str()) : -1;
  };
  const long rows = one("select count(*) from load_log");
  const long sumN = one("select sum(n) from load_counters");
  const bool good = rows == sum.committed[0] && sumN == sum.increments;
  printf("  check: %ld rows (%ld committed), counters %ld (%ld committed): %s\n", rows,
         sum.committed[0], sumN, sum.increments, good ? "ok" : "MISMATCH");
  c.Disconnect();
  return good ? 0 : 1;
}

} // namespace zorbench
