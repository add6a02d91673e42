// What every agent's end-to-end tests share: a temporary home directory,
// the agent program started under the inetd stand-in as inetd would start
// it (its trace in a file of the home, its console file made first), and
// clients of the request protocol connected to it.  A back end's fixture
// derives from AgentTest, makes its database in Home() and starts its
// program:
//
//   class SybaseAgentTest : public zortest::AgentTest {
//    protected:
//     void StartAgent() {
//       StartAgentProgram({SYBASE_TEST_AGENT, "zorodbc-sybase", {"-debug"},
//                          {"SYBASE=" + Home(), "PATH=/usr/bin:/bin"}, SYBASE_TEST_CONSOLE});
//     }
//   };
//
// Every wait is bounded; the agent processes are killed when the test ends.
#ifndef ZOR_TESTS_AGENT_TEST_H
#define ZOR_TESTS_AGENT_TEST_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "qelclient.h"

namespace zortest {

// How to start an agent program under the stand-in.
struct AgentProgram {
  std::string path;              // the program
  std::string name;              // argument zero's stem (made unique per start)
  std::vector<std::string> args; // after -output=<trace>
  std::vector<std::string> env;  // the whole environment, NAME=value
  std::string console;           // the test host's console file, made first; empty: none
  bool traceFile = true;         // -output=<trace> first; false: none (the trace is the console)
};

class AgentTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const std::string &Home() const { return home_->path(); }

  // Starts the program under the inetd stand-in with -output=<trace> first;
  // a later call replaces it.
  void StartAgentProgram(const AgentProgram &program);
  // The stand-in's port on 127.0.0.1, for programs that connect themselves.
  int Port() const;
  // A client connected to the agent (one session); the same one each call.
  QelClient &Client();
  // Another client: another agent process, another session.
  std::unique_ptr<QelClient> NewClient();

  // The id of the n-th agent process the stand-in started (from 1; its
  // server after the fork), 0 when none came in time.
  pid_t AgentPid(size_t n, int timeoutMs = 5000);

  // Failed logins as a client meets them, login(client, good) logging in
  // with good or wrong credentials: a good login after a failed one works,
  // and failures refused logins in a row end the session (no later request
  // is answered).
  void ExpectLoginFailuresBounded(const std::function<QclAnswer(QelClient &, bool)> &login,
                                  int failures);

  // The trace that the agent processes wrote so far (-output=), and its file.
  std::string Trace() const;
  const std::string &TracePath() const { return tracePath_; }
  // Writes an access and base configuration file into the home; its path.
  std::string WriteAccessFile(const std::string &text);
  // A password made up for this test run (never built in).
  static std::string MadeUpPassword(const char *stem);

private:
  std::unique_ptr<TempDir> home_;
  std::unique_ptr<InetdStandIn> inetd_;
  std::unique_ptr<QelClient> client_;
  std::string tracePath_;
  int files_ = 0;
};

// The statement bound of one session as a client meets it: bound
// statements are allocated, the next one is refused with statement 0 and
// the triple refused, and one freed makes room for one more.  The session
// stays usable throughout.
void ExpectStatementBound(QelClient &client, int bound, const QclTriple &refused);

// The memory an agent holds for its statements follows the rows fetched,
// not the rows a block may hold: over a one-row table of twenty columns of
// the type `varchar` (the dialect's varchar(255)), made here, twelve
// statements, each prepared as a query of every column, executed and
// fetched with 32767 rows per block, raise the peak resident memory of the
// agent process (its server) by less than the 168 MB that buffers for a
// whole block would take for one statement (a few hundred kilobytes
// without sanitizers).
void ExpectStatementMemoryFollowsTheRows(QelClient &client, pid_t agent,
                                         const std::string &varchar);

// Every row of query run through execute-direct on statement s, its values
// as texts joined by "|"; an error triple of the query ends the list as
// "error c,i,n".
std::vector<std::string> QueryRows(QelClient &client, int s, const std::string &query);

// Values sent in pieces (data flag 2) as a client may send them: many pieces
// in one request, pieces in three requests, pieces of a later set.
// Statement s is prepared as an insert of (key integer, long text) with the
// two markers; select is a query on statement t of the key and the text in
// key order.
void ExpectPiecesMakeOneValue(QelClient &client, int s, int t, const std::string &select);

// A client that sends BindParam and Execute together and then reads both
// answers (QelClient::Pipeline) gets what one request after the other
// gets: statements s and p are prepared as an insert of (key integer, text
// varchar(8)) with the two markers into two tables of those columns, the
// key unique; a table of cases (good sets, arrays, values of a wrong type
// or size, a key stored already) is bound and executed on s one request at
// a time and on p pipelined.  Every answer of p is the one of s, some
// BindParam fails, and the queries select[0] and select[1] of the two
// tables' rows (run on statement q) give the same rows.
void ExpectPipelinedAsOneByOne(QelClient &client, int s, int p, int q,
                               const std::string (&select)[2]);

} // namespace zortest

#endif
