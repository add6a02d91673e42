// The call log: while a test has it on, every call of the layer's command
// road is written down with its arguments, in order, for the agents' tests
// to compare with the sequences they expect.
#include "cttest.h"
#include "ctextra.h"

namespace ct {

namespace {

struct CallLog {
  bool on = false;
  std::vector<std::string> lines;
};

CallLog &theLog() {
  static CallLog log;
  return log;
}

} // namespace

void logCall(const std::string &line) {
  if (theLog().on) theLog().lines.push_back(line);
}

bool callLogOn() { return theLog().on; }

void startCallLog() {
  theLog().on = true;
  theLog().lines.clear();
}

std::vector<std::string> stopCallLog() {
  theLog().on = false;
  return std::move(theLog().lines);
}

} // namespace ct
