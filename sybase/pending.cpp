// Requests this agent does not serve yet: each answers its own answer code
// with (3, 88, 0) (not supported) and changes nothing; a statement number
// that names no statement in use gets handle 0 and (3, 56, 0) instead.  The
// interactive test runs the terminal, root and installation checks only.
#include "backend.h"
#include "instcheck.h"
#include "qelhandlers.h"
#include "sybopts.h"

namespace {

void NotServed() { QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0); }

// The statement's client handle, or 0 after (3, 56, 0).
int HandleOf(int s) {
  const SybStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelUnknownStatement();
    return 0;
  }
  NotServed();
  return slot->ClientHandle;
}

// A statement request answered in the code of origin with no result.
int Refuse(CSHandle c, int s, int origin) {
  QelAnswerFailure(c, origin, HandleOf(s), 0, 1);
  return 0;
}

} // namespace

void QelReqColumns(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqColumns()\n");
  Refuse(c, s, QEL_REQ_COLUMNS);
}

void QelReqGetInfo(CSHandle c, short) {
  CSIfTracePrintTrace("QelReqGetInfo()\n");
  NotServed();
  QelAswGetInfo(c, nullptr, -1, -1);
}

void QelReqGetTypeInfo(CSHandle c, int s, short) {
  CSIfTracePrintTrace("QelReqGetTypeInfo()\n");
  Refuse(c, s, QEL_REQ_GETTYPEINFO);
}

void QelReqSpecialColumns(CSHandle c, int s, short, char *, char *, char *, short, short) {
  CSIfTracePrintTrace("QelReqSpecialColumns()\n");
  Refuse(c, s, QEL_REQ_SPECIALCOLUMNS);
}

void QelReqStatistic(CSHandle c, int s, char *, char *, char *, short, short) {
  CSIfTracePrintTrace("QelReqStatistic()\n");
  Refuse(c, s, QEL_REQ_STATISTICS);
}

void QelReqTables(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqTables()\n");
  Refuse(c, s, QEL_REQ_TABLES);
}

void QelReqForeignKeys(CSHandle c, int s, char *, char *, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqForeignKeys()\n");
  Refuse(c, s, QEL_REQ_FOREIGNKEYS);
}

void QelReqPrimaryKeys(CSHandle c, int s, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqPrimaryKeys()\n");
  Refuse(c, s, QEL_REQ_PRIMARYKEYS);
}

void QelReqProcedures(CSHandle c, int s, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedures()\n");
  Refuse(c, s, QEL_REQ_PROCEDURES);
}

void QelReqProcedureColumns(CSHandle c, int s, char *, char *, char *, char *) {
  CSIfTracePrintTrace("QelReqProcedureColumns()\n");
  Refuse(c, s, QEL_REQ_PROCEDURECOLUMNS);
}

void QelTest(const char *path) { QelTestPrologue(path, 0); }
