// Requests this agent does not serve yet: the information request answers
// (3, 88, 0) (not supported) and changes nothing.  The interactive test
// runs the terminal, root and installation checks only.
#include "backend.h"
#include "instcheck.h"
#include "qelhandlers.h"
#include "sybopts.h"

namespace {

void NotServed() { QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0); }

} // namespace

void QelReqGetInfo(CSHandle c, short) {
  CSIfTracePrintTrace("QelReqGetInfo()\n");
  NotServed();
  QelAswGetInfo(c, nullptr, -1, -1);
}

void QelTest(const char *path) { QelTestPrologue(path, 0); }
