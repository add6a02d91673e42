// The Sybase agent end to end: the real agent program started under the
// harness's inetd stand-in with chosen options, on the Sybase layer's
// fixture server (tests/ctlib/fixture.h: the server TESTSRV in the
// directory $SYBASE, logins sa, u1 and joe, databases sales and test), and
// clients of the request protocol connected to it (the shared part:
// zortest::AgentTest, tests/harness/agent_test.h).
//
// A program of these tests makes the server once with
//   ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);
//
//   class MyTest : public SybaseAgentTest {};
//   TEST_F(MyTest, Works) {
//     StartAgent();                        // -output=<trace> -debug
//     QclAnswer a = Client().Connect(200, "sales", "sa", ctfix::SaPassword);
//     ...
//   }
//
// Every wait is bounded; the agent processes are killed when the test ends.
#ifndef ZOR_TESTS_SYBASE_AGENT_FIXTURE_H
#define ZOR_TESTS_SYBASE_AGENT_FIXTURE_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "agent_test.h"
#include "fixture.h"
#include "qelclient.h"

struct SybaseAgentOptions {
  bool debug = true;                  // -debug
  std::string config;                 // -config=<path>, when not empty
  std::vector<std::string> extra;     // further arguments, in order
  std::string server = ctfix::Server; // SYBSERVNAME; empty: unset
};

class SybaseAgentTest : public zortest::AgentTest {
protected:
  // Starts the agent under the inetd stand-in; a later call replaces it.
  void StartAgent(const SybaseAgentOptions &options = {});
  // Connects the client as sa to database and expects success.
  void ConnectSa(QelClient &client, const std::string &database = "sales");
  // Every row of a query run by execute-direct on statement s (freed
  // after), as texts joined by "|".
  // A row's values as text joined by "|".
  static std::string LineOf(const QclRow &row);
  std::vector<std::string> RowsOf(int s, const std::string &text);
};

// Triples print as (component, index, native).
void PrintTo(const QclTriple &t, std::ostream *os);

#endif
