// The build tree's paths the host tests use, in a source of their own: the
// tests' other sources then compile alike in every build folder.
#include "host_test.h"

namespace hosttest {

const char *AgentPath() { return ZOR_TEST_AGENT; }
const char *EarlyAgentPath() { return ZOR_TEST_AGENT_EARLY; }
const char *ConsoleFile() { return ZOR_TEST_CONSOLE; }

} // namespace hosttest
