// The Sybase agent end to end: see agent_fixture.h.
#include "agent_fixture.h"

#include <stdlib.h>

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

void SybaseAgentTest::ConnectSa(QelClient &client, const std::string &database) {
  QclAnswer a = client.Connect(200, database, "sa", ctfix::SaPassword);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.code, 2004);
  for (const QclTriple &t : a.errors)
    ASSERT_TRUE(t.component != 3 && t.component != 4)
        << "connect failed: (" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}
