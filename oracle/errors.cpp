// The Oracle back end's error-text request (1007).  The error store itself
// is the shared one (qelerrors.h), in its one-triple mode.
//
// Request 1007 turns a triple the client received into a message: Oracle's
// own text for a DBMS error number, the cursor text for the agent's
// "not declared FOR UPDATE" code (900000 plus the 0-based slot), and
// "Not a native error" for everything else.  A statement number or a slot
// that names no statement in use is answered with handle 0 and (3, 56, 0).
#include <cstring>
#include <string>

#include "backend.h"
#include "qelhandlers.h"

namespace {

// Natives at and above this name the slot (native mod 1000) of a cursor
// that WHERE CURRENT OF used without FOR UPDATE.
constexpr int QelNotForUpdateBase = 900000;
constexpr int QelMessageSize = 1024;
const char QelNotNative[] = "Not a native error";

} // namespace

void QelReqError(CSHandle c, int s, short component, short odbcIndex, int native) {
  (void)component; // the text depends on the index and the number only
  CSIfTracePrintTrace("QelReqError()\n");

  int handle = 0;
  if (s > 0) {
    OraStmtSlot *slot = QelStatementOr(OraStmt, s, [&](int h) { QelAswError(c, h, QelNotNative); });
    if (slot == nullptr) return;
    handle = slot->ClientHandle;
  }
  QelClearError();

  if (odbcIndex != QEL_S1000 || native == 0) {
    QelAswError(c, handle, QelNotNative);
    return;
  }

  if (native >= QelNotForUpdateBase) {
    OraStmtSlot *cursor =
        QelStatementOr(OraStmt, native % 1000 + 1, [&](int h) { QelAswError(c, h, QelNotNative); });
    if (cursor == nullptr) return;
    std::string text = "PLS-00404: cursor " + cursor->CursorName +
                       " must be decaled with FOR UPDATE to use with CURRENT OF";
    QelAswError(c, handle, text.c_str());
    return;
  }

  char message[QelMessageSize];
  message[0] = '\0';
  if (oerhms(&lda, static_cast<int16_t>(native & 0xffff), message, QelMessageSize) != 0) {
    size_t length = strnlen(message, QelMessageSize - 1);
    message[length] = '\0';
    if (length > 0) message[length - 1] = '\0'; // Oracle's line end
    QelAswError(c, handle, message);
    return;
  }
  QelSetError(QEL_DBMS_ERROR, QEL_S1000, lda.rc);
  QelAswError(c, handle, "");
}
