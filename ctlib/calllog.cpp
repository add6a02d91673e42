// The call log and the call faults of the agent tests. While a test has the
// log on, every call of the layer's command road is written down with its
// arguments, in order, for the agents' tests to compare with the sequences
// they expect. A call fault makes one chosen call fail as the library
// would: it raises its client message and returns CS_FAIL having done
// nothing else, so that a test can walk the failure roads of a caller.
#include "cttest.h"
#include "ctextra.h"

namespace ct {

bool CallLogOn = false;
bool CallFaultArmed = false;

namespace {

struct CallLog {
  std::vector<std::string> lines;
};

CallLog &theLog() {
  static CallLog log;
  return log;
}

struct CallFault {
  std::string call; // empty when none is armed
  int remaining = 0;
  int number = 0;
  std::string text;
};

CallFault &theFault() {
  static CallFault fault;
  return fault;
}

} // namespace

void logCall(const std::string &line) {
  if (CallLogOn) theLog().lines.push_back(line);
}

void startCallLog() {
  CallLogOn = true;
  theLog().lines.clear();
}

std::vector<std::string> stopCallLog() {
  CallLogOn = false;
  return std::move(theLog().lines);
}

void armCallFault(std::string_view call, int nth, int number, std::string_view text) {
  theFault() = {std::string(call), nth < 1 ? 1 : nth, number, std::string(text)};
  CallFaultArmed = !theFault().call.empty();
}

void disarmCallFault() {
  theFault() = CallFault{};
  CallFaultArmed = false;
}

bool takeArmedCallFault(CS_CONNECTION *con, const char *call) {
  CallFault &f = theFault();
  if (f.call.empty() || f.call != call || --f.remaining > 0) return false;
  CallFault hit = f;
  f = CallFault{};
  CallFaultArmed = false;
  if (callLogOn()) logCall("fault " + hit.call);
  clientMessage(nullptr, con, CS_SV_API_FAIL, hit.number, hit.text);
  return true;
}

} // namespace ct
