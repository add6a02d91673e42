// The Informix back end's statement table: allocation (1000) and free
// (1020), the release of column descriptors and the marking of cursors
// that a transaction end closed, with the policy and the table accessors
// the shared modules ask of every back end (qelbackend.h).  Cancel, cursor
// names and the statement options are the shared handlers of
// common/backend.
//
// A slot owns its engine state (engine.cpp), its parameter entries and its
// column descriptors; dropping it releases the engine state first and,
// when that succeeded, everything else, and a free slot is reused by the
// next allocation.  A statement number that names no slot in use is
// answered in the request's own answer with client handle 0 and (3, 56, 0),
// and nothing changes.
#include <unistd.h>

#include <string>

#include "backend.h"
#include "qelhandlers.h"

QelStmtTable<IfxStmtSlot> IfxStmt;

QelBackendPolicy QelPolicy = {
    QEL_ERRORS_REPLACE, // one error triple
    "SQL_CURIFX",       // default cursor names
    18,                 // longest cursor name
    false,              // QelUnknownCode writes no trace line
    0,                  // MaxColBlock has no upper bound
};

QelStmtCommon *QelStmtAt(int s) { return IfxStmt.Find(s); }

int QelStmtCount() { return IfxStmt.size(); }

int NbStmts() { return IfxStmt.size(); }

IfxStmtSlot *QelSlot(int s) { return IfxStmt.Find(s); }

void freedefreturn(std::vector<IfxColumn> &columns) {
  for (const IfxColumn &column : columns)
    if (!column.TempFile.empty()) unlink(column.TempFile.c_str());
  columns.clear();
  columns.shrink_to_fit();
}

void QelDoCloseOpenStmt() {
  for (int slot = 0; slot < NbStmts(); slot++) {
    IfxStmtSlot &stmt = IfxStmt[slot];
    if (!stmt.InUse || !stmt.ResultsPending) continue;
    IFXSTMT(IFX_MARK_CLOSED, slot);
    stmt.ResultsPending = 0;
  }
}

int IfxSlotOfCursor(std::string_view name) {
  for (int slot = 0; slot < NbStmts(); slot++)
    if (IfxStmt[slot].InUse && IfxStmt[slot].CursorName == name) return slot;
  return -1;
}

void QelReqAllocStmt(CSHandle c, int clientHandle) {
  CSIfTracePrintTrace("QelReqAllocStmt()\n");
  if (IfxStmt.Full()) { // the engine sets no bound of its own
    QelStatementLimit(0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  const int index = IfxStmt.Allocate();
  if (index < 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  // The slot stays free until its engine state exists.
  if (IFXSTMT(IFX_GROW, index) != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, IfxStmt[index].LastCode);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  QelStmtTakeSlot(IfxStmt[index], index, clientHandle);
  QelClearError();
  QelAswAllocStmt(c, clientHandle, index + 1);
}

void QelReqFreeStmt(CSHandle c, int s, short option) {
  QelTraceFreeStmt(option);
  auto answer = [&](int handle) { QelAswFreeOrCancel(c, option, handle); };

  IfxStmtSlot *stmt = QelStatementOr(IfxStmt, s, answer);
  if (stmt == nullptr) return;
  const int slot = s - 1;
  const int handle = stmt->ClientHandle;

  switch (option) {
  case QEL_CLOSE:
  case QEL_CANCEL_STMT:
    // A failing CLOSE is not reported: the client asked to be done with it.
    if (stmt->ResultsPending) {
      IFXSTMT(IFX_CLOSE, slot);
      stmt->ResultsPending = 0;
    }
    stmt->CurSet = stmt->NbSets + 1;
    QelClearError();
    break;

  case QEL_DROP:
    if (stmt->ResultsPending) IFXSTMT(IFX_CLOSE, slot);
    IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, 0);
    if (IFXSTMT(IFX_RELEASE, slot) != 0) {
      // The cursor is still open: the statement stays allocated.
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, stmt->LastCode);
      break;
    }
    QelClearError();
    QelParamsClear(*stmt);
    freedefreturn(stmt->Columns);
    IfxStmt.Release(*stmt);
    break;

  case QEL_RESET_PARAM:
    // The parameter descriptor is made afresh with the values, so no
    // entry points at a released value.
    QelParamsClear(*stmt);
    IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, stmt->NbMarkers);
    QelClearError();
    break;

  default: // unbinding columns is the client's business
    QelClearError();
    break;
  }
  answer(handle);
}
