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

void QelReqColumns(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqColumns()\n");
  NotYet(c, s, QEL_REQ_COLUMNS);
}

void QelReqGetInfo(CSHandle c, short) {
  CSIfTracePrintTrace("QelReqGetInfo()\n");
  QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  QelAswGetInfo(c, nullptr, 0, 0);
}

void QelReqGetTypeInfo(CSHandle c, int s, short) {
  CSIfTracePrintTrace("QelReqGetTypeInfo()\n");
  NotYet(c, s, QEL_REQ_GETTYPEINFO);
}

void QelReqSpecialColumns(CSHandle c, int s, short, char *, char *, char *, short, short) {
  CSIfTracePrintTrace("QelReqSpecialColumns()\n");
  NotYet(c, s, QEL_REQ_SPECIALCOLUMNS);
}

void QelReqStatistic(CSHandle c, int s, char *, char *, char *, short, short) {
  CSIfTracePrintTrace("QelReqStatistic()\n");
  NotYet(c, s, QEL_REQ_STATISTICS);
}

void QelReqTables(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqTables()\n");
  NotYet(c, s, QEL_REQ_TABLES);
}

void QelReqForeignKeys(CSHandle c, int s, char *, char *, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqForeignKeys()\n");
  NotYet(c, s, QEL_REQ_FOREIGNKEYS);
}

void QelReqPrimaryKeys(CSHandle c, int s, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqPrimaryKeys()\n");
  NotYet(c, s, QEL_REQ_PRIMARYKEYS);
}

void QelReqProcedures(CSHandle c, int s, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedures()\n");
  NotYet(c, s, QEL_REQ_PROCEDURES);
}

void QelReqProcedureColumns(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedureColumns()\n");
  NotYet(c, s, QEL_REQ_PROCEDURECOLUMNS);
}

void QelTest(const char *path) { QelTestPrologue(path, 0); }
