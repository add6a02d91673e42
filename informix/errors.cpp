// The Informix back end's error-text request (1007).  The error store
// itself is the shared one (qelerrors.h), in its one-triple mode.
//
// Request 1007 turns a triple the client received into a message: the
// engine's text for an engine error number, with the insertion text of the
// statement's last failure in place of its "%s" when that failure had the
// same number, and "Not a native error" for everything else.  The message
// is never used as a format: "%s" is replaced as text.
#include <cstring>
#include <string>

#include "backend.h"
#include "qelhandlers.h"

namespace {

constexpr int IfxMessageSize = 1024;
// The warning of a message number the message file does not hold.
constexpr int IfxMessageNotFound = -1232;
const char IfxNotNative[] = "Not a native error";

// The message with every "%s" replaced by insertion.
std::string Filled(const std::string &message, const std::string &insertion) {
  std::string text;
  size_t from = 0;
  for (size_t at; (at = message.find("%s", from)) != std::string::npos; from = at + 2)
    text.append(message, from, at - from).append(insertion);
  return text.append(message, from, std::string::npos);
}

} // namespace

void QelReqError(CSHandle c, int s, short component, short odbcIndex, int native) {
  (void)component; // the text depends on the index and the number only
  CSIfTracePrintTrace("QelReqError()\n");

  IfxStmtSlot *stmt = nullptr;
  int handle = 0;
  if (s != 0) { // 0: no statement
    stmt = QelStatementOr(IfxStmt, s, [&](int h) { QelAswError(c, h, IfxNotNative); });
    if (stmt == nullptr) return;
    handle = stmt->ClientHandle;
  }
  QelClearError();

  if (odbcIndex != QEL_S1000 || native == 0) {
    QelAswError(c, handle, IfxNotNative);
    return;
  }

  char buffer[IfxMessageSize];
  if (rgetmsg(static_cast<int16_t>(native), buffer, IfxMessageSize) != 0) {
    QelSetError(QEL_DBMS_WARNING, QEL_S1000, IfxMessageNotFound);
    const std::string text = std::to_string(native) + ": Message not found";
    QelAswError(c, handle, text.c_str());
    return;
  }
  std::string message(buffer, strnlen(buffer, IfxMessageSize));
  if (!message.empty() && message.back() == '\n') message.pop_back(); // the message file's line end

  // The insertion text of the statement's failure with this number, given
  // once.
  std::string insertion;
  const bool fromStatement = stmt != nullptr && stmt->LastCode == native;
  if (fromStatement) {
    insertion = stmt->LastMessage;
    stmt->LastCode = 0;
    stmt->LastMessage.clear();
  }
  QelAswError(c, handle, Filled(message, insertion).c_str());
}
