// The Oracle back end's statement table: allocation (1000) and free (1020),
// with the policy and the table accessors the shared modules ask of every
// back end (qelbackend.h).  Cancel, cursor names and the statement options
// are the shared handlers of common/backend.
//
// A slot owns one cursor of the client layer; dropping it closes the cursor
// and releases everything the slot holds (parameters and their bindings,
// descriptors, kept text), and a free slot is reused by the next
// allocation.  A statement number that names no slot in use is answered in
// the request's own answer with client handle 0 and (3, 56, 0), and nothing
// changes.
#include <string>

#include "backend.h"
#include "qelhandlers.h"

QelStmtTable<OraStmtSlot> OraStmt;

QelBackendPolicy QelPolicy = {
    QEL_ERRORS_REPLACE, // one error triple
    "SQL_CURORA",       // default cursor names
    30,                 // longest cursor name
    true,               // QelUnknownCode traces
    65535,              // MaxColBlock: oflng reads at most this per call
};

QelStmtCommon *QelStmtAt(int s) { return OraStmt.Find(s); }

int QelStmtCount() { return OraStmt.size(); }

namespace {

bool Warned(const OraCda &area) { return (area.wrn & 1) != 0; }

// Unbinds markers 1 to NbMarkers and releases the parameter values; the
// client layer copies a value when it is bound, so nothing reads them later.
void QelResetParams(OraStmtSlot &slot) {
  if (slot.CursorOpen)
    for (int k = 1; k <= slot.NbMarkers; k++)
      obndrn(&slot.Cda, k, nullptr, 0, 0, -1, nullptr, nullptr, -1, -1);
  QelParamsClear(slot);
}

} // namespace

OraStmtSlot *QelSlot(int s) { return OraStmt.Find(s); }

void freedefreturn(OraStmtSlot &slot) {
  QelDropReadAhead(slot);
  slot.ColDescs.clear();
  slot.ColDescs.shrink_to_fit();
}

void QelReleaseSlot(OraStmtSlot &slot) {
  QelResetParams(slot);
  freedefreturn(slot);
  // Everything else goes back to its starting value; the next allocation
  // opens a new cursor and names the slot again.
  OraStmt.Release(slot);
}

void QelReqAllocStmt(CSHandle c, int clientHandle) {
  CSIfTracePrintTrace("QelReqAllocStmt()\n");
  if (OraStmt.Full()) {
    QelStatementLimit(1000); // ORA-01000: maximum open cursors exceeded
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  const int index = OraStmt.Allocate();
  if (index < 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  OraStmtSlot &slot = OraStmt[index];
  if (oopen(&slot.Cda, &lda, nullptr, -1, -1, nullptr, -1) != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, slot.Cda.rc);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  if (Warned(slot.Cda))
    slot.Cda.wrn = 0; // reported by nobody: the triple stays as it was
  else
    QelClearError();

  slot.CursorOpen = true;
  QelStmtTakeSlot(slot, index, clientHandle);
  QelAswAllocStmt(c, clientHandle, index + 1);
}

void QelReqFreeStmt(CSHandle c, int s, short option) {
  QelTraceFreeStmt(option);
  auto answer = [&](int handle) { QelAswFreeOrCancel(c, option, handle); };

  OraStmtSlot *slot = QelStatementOr(OraStmt, s, answer);
  if (slot == nullptr) return;
  int handle = slot->ClientHandle;

  switch (option) {
  case QEL_CLOSE:
  case QEL_CANCEL_STMT:
    if (slot->ResultsPending) {
      ocan(&slot->Cda);
      slot->ResultsPending = 0;
    }
    QelDropReadAhead(*slot);
    QelClearError();
    slot->RowsSent = 0;
    slot->CurSet = slot->NbSets + 1;
    break;

  case QEL_DROP:
    if (slot->ResultsPending) ocan(&slot->Cda);
    QelDropReadAhead(*slot);
    if (!slot->CursorOpen) {
      QelClearError();
    } else if (oclose(&slot->Cda) == 0) {
      if (Warned(slot->Cda))
        QelSetError(QEL_DBMS_WARNING, QEL_S1000, slot->Cda.rc);
      else
        QelClearError();
    } else if (Warned(slot->Cda)) {
      QelSetError(QEL_DBMS_WARNING, QEL_S1000, slot->Cda.rc);
    } else {
      // The cursor is still open: the statement stays allocated.
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, slot->Cda.rc);
      break;
    }
    slot->CursorOpen = false;
    QelReleaseSlot(*slot);
    break;

  case QEL_RESET_PARAM:
    QelResetParams(*slot);
    QelClearError();
    break;

  default: // unbinding columns is the client's business
    QelClearError();
    break;
  }
  answer(handle);
}
