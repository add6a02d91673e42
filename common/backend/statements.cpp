// The shared handlers of the statement table: column binding (1001), cursor
// names (1033, 1034) and the statement options (1015, 1022).  See qelstmt.h.
//
// None of the option handlers looks at the result state: a value applies
// to later preparation (no-scan) or fetching (sizes).
#include <climits>
#include <cstring>
#include <string>

#include "qelerrors.h"
#include "qelhandlers.h"
#include "qelsenders.h"
#include "qelstmt.h"

namespace {

// The number n when text is the "%d" form of some int n >= 0 (no sign, no
// leading zero, nothing after), else -1.
int CanonicalNumber(const std::string &text) {
  if (text.empty() || text.size() > 10) return -1;
  if (text.size() > 1 && text[0] == '0') return -1;
  long long n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

bool WellFormed(const std::string &name) {
  if (name.empty() || name.size() > static_cast<size_t>(QelPolicy.cursorNameMax)) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char ch : name) {
    bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    bool digit = ch >= '0' && ch <= '9';
    if (!letter && !digit && ch != '_') return false;
  }
  return true;
}

} // namespace

void QelTraceFreeStmt(short option) {
  if (option != QEL_CANCEL_STMT) CSIfTracePrintTrace("QelReqFreeStmt()\n");
  switch (option) {
  case QEL_CLOSE: CSIfTracePrintTrace("QEL_CLOSE"); break;
  case QEL_DROP: CSIfTracePrintTrace("QEL_DROP"); break;
  case QEL_UNBIND: CSIfTracePrintTrace("QEL_UNBIND"); break;
  case QEL_RESET_PARAM: CSIfTracePrintTrace("QEL_RESET_PARAM"); break;
  case QEL_CANCEL_STMT: break;
  default: CSIfTracePrintTrace("QEL_???"); break;
  }
}

void QelAswFreeOrCancel(CSHandle c, short option, int h) {
  if (option == QEL_CANCEL_STMT)
    QelAswCancel(c, h);
  else
    QelAswFreeStmt(c, h);
}

void QelUnknownStatement() { QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0); }

void QelStatementLimit(int native) {
  // A DBMS error keeps the index its other errors have, so that the client
  // reads its text (request 1007) as for any other.
  if (native != 0)
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, native);
  else
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
}

void QelStmtTakeSlot(QelStmtCommon &slot, int index, int clientHandle) {
  slot.ClientHandle = clientHandle;
  slot.InUse = 1;
  slot.EscapeScan = 1;
  slot.CursorName = QelDefaultCursorName(index);
}

std::string QelDefaultCursorName(int index) {
  return QelPolicy.cursorPrefix + std::to_string(index);
}

short QelCheckCursorName(int s, const std::string &name) {
  if (!WellFormed(name)) return QEL_34000;
  // Another statement's default name is refused; a leading zero or another
  // letter case makes an ordinary name.
  const size_t prefix = std::strlen(QelPolicy.cursorPrefix);
  if (name.compare(0, prefix, QelPolicy.cursorPrefix) == 0) {
    int n = CanonicalNumber(name.substr(prefix));
    if (n >= 0 && n != s - 1) return QEL_34000;
  }
  for (int other = 1; other <= QelStmtCount(); other++) {
    if (other == s) continue;
    const QelStmtCommon *slot = QelStmtAt(other);
    if (slot != nullptr && slot->CursorName == name) return QEL_3C000;
  }
  return 0;
}

// Column binding is the client's business: the agent keeps nothing and
// answers with the error store of the previous request.
void QelReqBindCol(CSHandle c, int s, short column, char *cursor, int rest) {
  (void)column;
  (void)cursor;
  (void)rest;
  CSIfTracePrintTrace("QelReqBindCol()\n");
  const QelStmtCommon *slot = QelStatementOr(s, [&](int h) { QelAswBindCol(c, h); });
  if (slot != nullptr) QelAswBindCol(c, slot->ClientHandle);
}

void QelReqSetCursorName(CSHandle c, int s, char *name) {
  CSIfTracePrintTrace("QelReqSetCursorName\n");
  QelStmtCommon *slot = QelStatementOr(s, [&](int h) { QelAswSetCursorName(c, h); });
  if (slot == nullptr) return;
  std::string wanted = name ? name : "";
  if (short refused = QelCheckCursorName(s, wanted)) {
    QelSetError(QEL_AGENT_ERROR, refused, 0);
  } else {
    slot->CursorName = wanted;
    QelClearError();
  }
  QelAswSetCursorName(c, slot->ClientHandle);
}

// The error store is left as the previous request set it.
void QelReqGetCursorName(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqGetCursorName\n");
  const QelStmtCommon *slot = QelStatementOr(s, [&](int h) { QelAswGetCursorName(c, h, ""); });
  if (slot != nullptr) QelAswGetCursorName(c, slot->ClientHandle, slot->CursorName.c_str());
}

// ---------------------------------------------------------------------------
// Statement options.

namespace {

// The statement of a set-option request with the error store cleared, or
// null once the unknown-statement answer is sent.
QelStmtCommon *SetOptionSlot(CSHandle c, int s) {
  QelStmtCommon *slot = QelStatementOr(s, [&](int h) { QelAswSetStmtOption(c, h); });
  if (slot != nullptr) QelClearError();
  return slot;
}

// The same for a get-option request.
QelStmtCommon *GetOptionSlot(CSHandle c, int s) {
  QelStmtCommon *slot = QelStatementOr(s, [&](int h) { QelAswGetStmtOption(c, h, 0); });
  if (slot != nullptr) QelClearError();
  return slot;
}

// A negative size becomes 0 with the warning (-3, 7, 0).
void SetSize(CSHandle c, int s, int value, int32_t QelStmtCommon::*field) {
  QelStmtCommon *slot = SetOptionSlot(c, s);
  if (slot == nullptr) return;
  if (value < 0) {
    value = 0;
    QelSetError(QEL_AGENT_WARNING, QEL_01S02, 0);
  }
  slot->*field = value;
  QelAswSetStmtOption(c, slot->ClientHandle);
}

void GetSize(CSHandle c, int s, int32_t QelStmtCommon::*field) {
  QelStmtCommon *slot = GetOptionSlot(c, s);
  if (slot != nullptr) QelAswGetStmtOption(c, slot->ClientHandle, slot->*field);
}

} // namespace

void QelSetMaxResultSize(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetMaxResultSize()\n");
  SetSize(c, s, value, &QelStmtCommon::MaxResultSize);
}

void QelSetMaxColSize(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetMaxColSize()\n");
  SetSize(c, s, value, &QelStmtCommon::MaxColSize);
}

// 1 turns escape scanning off, 0 on; any other value changes nothing and
// sets (3, 62, 0).
void QelSetNoScan(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetNoScan()\n");
  QelStmtCommon *slot = SetOptionSlot(c, s);
  if (slot == nullptr) return;
  if (value == 1)
    slot->EscapeScan = 0;
  else if (value == 0)
    slot->EscapeScan = 1;
  else
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
  QelAswSetStmtOption(c, slot->ClientHandle);
}

void QelGetMaxResultSize(CSHandle c, int s) {
  CSIfTracePrintTrace("QelGetMaxResultSize()\n");
  GetSize(c, s, &QelStmtCommon::MaxResultSize);
}

void QelGetMaxColSize(CSHandle c, int s) {
  CSIfTracePrintTrace("QelGetMaxColSize()\n");
  GetSize(c, s, &QelStmtCommon::MaxColSize);
}

void QelGetNoScan(CSHandle c, int s) {
  CSIfTracePrintTrace("QelGetNoScan()\n");
  QelStmtCommon *slot = GetOptionSlot(c, s);
  if (slot != nullptr) QelAswGetStmtOption(c, slot->ClientHandle, slot->EscapeScan == 0 ? 1 : 0);
}
