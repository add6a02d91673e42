// Stand-ins for the back end's modules that are not part of this build yet.
// Every definition here is weak: the module's own definition replaces it at
// link time, in the relink kit's sqlgate object and in the agent alike.
// A stand-in handler answers its request in that request's layout with the
// triple (3, 88, 0) ("not supported"), client handle 0 and an empty body.
#include "backend.h"
#include "qelhandlers.h"

// Marks each definition as a weak symbol (GCC/Clang attribute). The linker uses this body only
// when no strong definition of the same name is linked, and a strong one takes over without a
// duplicate-symbol error.
#define QEL_PENDING __attribute__((weak))

namespace {

// Sets the three error globals that a not-supported answer carries. Every handler below calls this
// before its answer function, so the triple is in place when the answer goes out.
void QelNotYet() {
  QELComponentError = QEL_AGENT_ERROR;
  QELODBCError = QEL_S1C00;
  QELNativeError = 0;
}

// One default-constructed slot, shared by every answer layout that takes a statement when there is
// none to report.
const OraStmtSlot NoStatement{};

// An answer 2024 with no result (execute direct and the catalog requests).
void QelNotYet2024(CSHandle c) {
  QelNotYet();
  QelAswExecDirect(c, 0, 0, 0, 0, nullptr, NoStatement);
}

// A handler run on another request's behalf answers in that request's code.
void QelNotYetByOrigin(CSHandle c, int origin) {
  QelNotYet();
  switch (origin) {
  case QEL_REQ_PREPARE: QelAswPrepare(c, 0, 0, 0, 0, NoStatement); break;
  case QEL_REQ_EXECUTE: QelAswExecute(c, 0, 0, 0, nullptr); break;
  case QEL_REQ_BINDPARAM: QelAswBindParam(c, 0); break;
  case QEL_REQ_NATIVESQL: QelAswNativeSql(c, nullptr, 0); break;
  case QEL_REQ_MORERESULTS: QelAswMoreResults(c, 0, 0); break;
  default: QelAswExecDirect(c, 0, 0, 0, 0, nullptr, NoStatement); break;
  }
}

} // namespace

// ---- Functions of the modules (backend.h) -------------------------------

QEL_PENDING bool QelLoggedOn() { return false; }
// Puts all three error globals back to zero, the counterpart of QelSetError.
QEL_PENDING void QelClearError() {
  QELComponentError = 0;
  QELODBCError = 0;
  QELNativeError = 0;
}
QEL_PENDING void QelSetError(short component, short odbcIndex, int native) {
  QELComponentError = component;
  QELODBCError = odbcIndex;
  QELNativeError = native;
}
// Finds no slot for any handle. Callers must cope with nullptr; QelReqPrepare's out-of-memory path
// checks for it before touching the slot.
QEL_PENDING OraStmtSlot *QelSlot(int) { return nullptr; }
// Empties only the descriptor table and its count. Every other field of the slot keeps its value.
QEL_PENDING void freedefreturn(OraStmtSlot &slot) {
  slot.ColDescs.clear();
  slot.NbColDescs = 0;
}
// Ignores every argument and records the not-supported error before returning 1.
QEL_PENDING int StoreData(int, int16_t, int16_t, int16_t, const void *, int32_t, int32_t, int16_t,
                          int16_t) {
  QelNotYet();
  return 1;
}
// Reports zero rows when rows is given, and accepts a null rows pointer.
QEL_PENDING int ofen2(OraCda *, int *rows, int) {
  if (rows != nullptr) *rows = 0;
  return 1;
}
QEL_PENDING void QelCatalogRow(OraStmtSlot &, int) {}

// ---- Handlers (qelhandlers.h) -------------------------------------------

extern "C" {

QEL_PENDING void QelReqAllocStmt(CSHandle c, int clientHandle) {
  QelNotYet();
  QelAswAllocStmt(c, clientHandle, 0);
}
QEL_PENDING void QelReqCancel(CSHandle c, int) {
  QelNotYet();
  QelAswCancel(c, 0);
}
QEL_PENDING void QelReqColumns(CSHandle c, int, char *, char *, char *, char *) {
  QelNotYet2024(c);
}
QEL_PENDING void QelReqConnect(CSHandle c, short, char *, char *, char *, char *, char *) {
  QelNotYet();
  QelAswConnect(c, 0, 0, 0);
}
QEL_PENDING void QelReqDescribeCol(CSHandle c, int) {
  QelNotYet();
  QelAswDescribeCol(c, 0, 0, NoStatement);
}
QEL_PENDING void QelReqDisconnect(CSHandle c) {
  QelNotYet();
  QelAswDisconnect(c);
}
QEL_PENDING void QelReqError(CSHandle c, int, short, short, int) {
  QelNotYet();
  QelAswError(c, 0, "");
}
// Answers in the layout of the request it serves, then returns 0, as do the bind and prepare
// handlers that take an origin.
QEL_PENDING int QelReqExecute(CSHandle c, int, int origin) {
  QelNotYetByOrigin(c, origin);
  return 0;
}
QEL_PENDING void QelReqFetchCol(CSHandle c, int, short, int) {
  QelNotYet();
  QelAswFetchCol(c, 0);
}
QEL_PENDING void QelReqFetchLine(CSHandle c, int) {
  QelNotYet();
  QelAswFetchLine(c, 0);
}
QEL_PENDING void QelReqGetInfo(CSHandle c, short) {
  QelNotYet();
  QelAswGetInfo(c, nullptr, 0, 0);
}
QEL_PENDING void QelReqGetTypeInfo(CSHandle c, int, short) { QelNotYet2024(c); }
// Shares QelNotYetByOrigin with execute and prepare, so a bind run on a prepare's behalf answers
// as a prepare.
QEL_PENDING int QelReqBindParam(CSHandle c, int, int, int, char *, int, int origin) {
  QelNotYetByOrigin(c, origin);
  return 0;
}
QEL_PENDING int QelReqPrepare(CSHandle c, int, char *, int origin) {
  QelNotYetByOrigin(c, origin);
  return 0;
}

// The three statement-option setters differ only in name. Each answers with the same empty
// set-option reply.
QEL_PENDING void QelSetMaxResultSize(CSHandle c, int, int) {
  QelNotYet();
  QelAswSetStmtOption(c, 0);
}
QEL_PENDING void QelSetNoScan(CSHandle c, int, int) {
  QelNotYet();
  QelAswSetStmtOption(c, 0);
}
QEL_PENDING void QelSetMaxColSize(CSHandle c, int, int) {
  QelNotYet();
  QelAswSetStmtOption(c, 0);
}

QEL_PENDING void QelReqSpecialColumns(CSHandle c, int, short, char *, char *, char *, short,
                                      short) {
  QelNotYet2024(c);
}
QEL_PENDING void QelReqStatistic(CSHandle c, int, char *, char *, char *, short, short) {
  QelNotYet2024(c);
}
QEL_PENDING void QelReqTables(CSHandle c, int, char *, char *, char *, char *) { QelNotYet2024(c); }

// Commit, rollback and the unknown transact request share one answer, so a client cannot tell them
// apart by their reply.
QEL_PENDING void QelCommit(CSHandle c) {
  QelNotYet();
  QelAswTransact(c);
}
QEL_PENDING void QelRollback(CSHandle c) {
  QelNotYet();
  QelAswTransact(c);
}
QEL_PENDING void QelUnknownReqTransact(CSHandle c) {
  QelNotYet();
  QelAswTransact(c);
}

// A free whose option is QEL_CANCEL_STMT answers in the cancel layout; any other option answers as
// a free.
QEL_PENDING void QelReqFreeStmt(CSHandle c, int, short option) {
  QelNotYet();
  if (option == QEL_CANCEL_STMT)
    QelAswCancel(c, 0);
  else
    QelAswFreeStmt(c, 0);
}

// The six connect-option setters each send the same set-option answer, whatever value they were
// given.
QEL_PENDING void QelSetAccessMode(CSHandle c, int) {
  QelNotYet();
  QelAswSetConnectOption(c);
}
QEL_PENDING void QelSetAutocommit(CSHandle c, int) {
  QelNotYet();
  QelAswSetConnectOption(c);
}
QEL_PENDING void QelSetTxnIsolation(CSHandle c, int) {
  QelNotYet();
  QelAswSetConnectOption(c);
}
QEL_PENDING void QelSetCurrentQualifier(CSHandle c, char *) {
  QelNotYet();
  QelAswSetConnectOption(c);
}
QEL_PENDING void QelSetMaxColBlock(CSHandle c, int) {
  QelNotYet();
  QelAswSetConnectOption(c);
}
QEL_PENDING void QelSetMaxRowBlock(CSHandle c, int) {
  QelNotYet();
  QelAswSetConnectOption(c);
}

QEL_PENDING void QelGetMaxResultSize(CSHandle c, int) {
  QelNotYet();
  QelAswGetStmtOption(c, 0, 0);
}
QEL_PENDING void QelGetNoScan(CSHandle c, int) {
  QelNotYet();
  QelAswGetStmtOption(c, 0, 0);
}
QEL_PENDING void QelGetMaxColSize(CSHandle c, int) {
  QelNotYet();
  QelAswGetStmtOption(c, 0, 0);
}

// The numeric connect-option getters pass 3, 0 and no value. Unlike QelGetCurrentQualifier, which
// passes 0 and an empty string.
QEL_PENDING void QelGetAccessMode(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 3, 0, nullptr);
}
QEL_PENDING void QelGetAutocommit(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 3, 0, nullptr);
}
QEL_PENDING void QelGetTxnIsolation(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 3, 0, nullptr);
}
QEL_PENDING void QelGetCurrentQualifier(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 0, 0, "");
}
QEL_PENDING void QelGetMaxColBlock(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 3, 0, nullptr);
}
QEL_PENDING void QelGetMaxRowBlock(CSHandle c) {
  QelNotYet();
  QelAswGetConnectOption(c, 3, 0, nullptr);
}

// Answers in the 2024 layout and returns 0 like the other handlers that return an int.
QEL_PENDING int QelReqExecDirect(CSHandle c, int, char *, int, int, char *, int, int) {
  QelNotYet2024(c);
  return 0;
}
QEL_PENDING void QelReqForeignKeys(CSHandle c, int, char *, char *, char *, char *, char *,
                                   char *) {
  QelNotYet2024(c);
}
QEL_PENDING void QelReqPrimaryKeys(CSHandle c, int, char *, char *, char *) { QelNotYet2024(c); }
// Answers with no text and a zero length, as QelNotYetByOrigin does for a native-SQL origin.
QEL_PENDING void QelReqNativeSql(CSHandle c, char *) {
  QelNotYet();
  QelAswNativeSql(c, nullptr, 0);
}
QEL_PENDING void QelReqProcedures(CSHandle c, int, char *, char *, char *) { QelNotYet2024(c); }
QEL_PENDING void QelReqProcedureColumns(CSHandle c, int, char *, char *, char *, char *) {
  QelNotYet2024(c);
}
QEL_PENDING void QelReqMoreResults(CSHandle c, int) {
  QelNotYet();
  QelAswMoreResults(c, 0, 0);
}
// Setting and getting a cursor name each answer with client handle 0; the getter sends an empty
// name.
QEL_PENDING void QelReqSetCursorName(CSHandle c, int, char *) {
  QelNotYet();
  QelAswSetCursorName(c, 0);
}
QEL_PENDING void QelReqGetCursorName(CSHandle c, int) {
  QelNotYet();
  QelAswGetCursorName(c, 0, "");
}

} // extern "C"
