// The Sybase agent end to end: see agent_fixture.h.
#include "agent_fixture.h"

#include <stdlib.h>

// Arguments go in a fixed order: -debug, then -config, then the extras. The environment holds only
// SYBASE (empty when the test has none), a fixed PATH and SYBSERVNAME when a server is named.
void SybaseAgentTest::StartAgent(const SybaseAgentOptions &options) {
  zortest::AgentProgram program;
  program.path = SYBASE_TEST_AGENT;
  program.name = "zorodbc-sybase";
  if (options.debug) program.args.push_back("-debug");
  if (!options.config.empty()) program.args.push_back("-config=" + options.config);
  for (const std::string &arg : options.extra) program.args.push_back(arg);
  const char *sybase = getenv("SYBASE");
  program.env = {std::string("SYBASE=") + (sybase ? sybase : ""), "PATH=/usr/bin:/bin"};
  if (!options.server.empty()) program.env.push_back("SYBSERVNAME=" + options.server);
  program.console = SYBASE_TEST_CONSOLE;
  StartAgentProgram(program);
}

// A connect answers with 2004; triples of component 3 or 4 fail the test, and others are allowed.
void SybaseAgentTest::ConnectSa(QelClient &client, const std::string &database) {
  QclAnswer a = client.Connect(200, database, "sa", ctfix::SaPassword);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.code, 2004);
  for (const QclTriple &t : a.errors)
    ASSERT_TRUE(t.component != 3 && t.component != 4)
        << "connect failed: (" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

std::string SybaseAgentTest::LineOf(const QclRow &row) {
  std::string line;
  // "|" comes before every value but the first: 1 and "a" give "1|a".
  for (size_t i = 0; i < row.size(); i++) line += (i ? "|" : "") + row[i].Text();
  return line;
}

std::vector<std::string> SybaseAgentTest::RowsOf(int s, const std::string &text) {
  std::vector<std::string> out;
  QclAnswer a = Client().ExecDirect(s, text);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.resultSet, 1) << text;
  // At most 100 fetches are made; the loop stops at end state 0, and the statement is freed even
  // when the query failed.
  for (int guard = 0; guard < 100 && a.resultSet == 1; guard++) {
    QclAnswer f = Client().FetchLine(s);
    EXPECT_TRUE(f.ok);
    for (const QclRow &row : f.rows) out.push_back(LineOf(row));
    if (f.endState == 0) break;
  }
  Client().FreeStmt(s, 1);
  return out;
}

// gtest uses this to print triples in failure messages.
void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}
