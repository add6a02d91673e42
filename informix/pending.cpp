// Stand-ins for the Informix handlers that are still to come: the catalog
// requests, information types and the interactive test.  Each answers
// its own answer with (3, 88, 0) ("not supported"), after the statement
// check every handler makes; the interactive test stops after its
// prologue.  Every definition here leaves this file when its module comes.
#include "backend.h"
#include "instcheck.h"
#include "qelhandlers.h"

namespace {

// (3, 88, 0) for statement s, answered by answer(handle); a statement
// number that names no statement gets (3, 56, 0) and handle 0.
template <class Answer> void NotYet(int s, Answer answer) {
  IfxStmtSlot *stmt = QelStatementOr(IfxStmt, s, answer);
  if (stmt == nullptr) return;
  QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  answer(stmt->ClientHandle);
}

// The failure answer in the request's own code.
void NotYet(CSHandle c, int s, int origin) {
  NotYet(s, [&](int h) { QelAnswerFailure(c, origin, h, 0, 0); });
}

} // namespace

void QelReqProcedures(CSHandle c, int s, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedures()\n");
  NotYet(c, s, QEL_REQ_PROCEDURES);
}

void QelReqProcedureColumns(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedureColumns()\n");
  NotYet(c, s, QEL_REQ_PROCEDURECOLUMNS);
}

void QelTest(const char *path) { QelTestPrologue(path, 0); }
