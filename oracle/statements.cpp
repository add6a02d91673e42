// The Oracle back end's statement table: allocation (1000), free (1020) and
// cancel (1002), cursor names (1033, 1034) and the statement options (1015,
// 1022).
//
// Statement number s is slot s - 1.  Every handler checks s before it
// touches the table: a number outside 1 to NbStmts, or one that names a free
// slot, is answered in the request's own answer with client handle 0 and
// (3, 56, 0), and nothing changes.  A slot owns one cursor of the client
// layer; dropping it closes the cursor and releases everything the slot
// holds (parameters and their bindings, descriptors, kept text), and a free
// slot is reused by the next allocation.
#include <cassert>
#include <climits>
#include <new>
#include <string>

#include "backend.h"
#include "qelhandlers.h"

std::vector<OraStmtSlot> OraStmt;
int NbStmts = 0;

namespace {

constexpr int QelMaxCursorName = 30;
const char QelDefaultCursor[] = "SQL_CURORA";
constexpr size_t QelDefaultCursorLength = sizeof QelDefaultCursor - 1;

bool Warned(const OraCda &area) { return (area.wrn & 1) != 0; }

void QelBadStatement() { QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0); }

// Unbinds markers 1 to NbMarkers and releases the parameter values; the
// client layer copies a value when it is bound, so nothing reads them later.
void QelResetParams(OraStmtSlot &slot) {
  if (slot.CursorOpen)
    for (int k = 1; k <= slot.NbMarkers; k++)
      obndrn(&slot.Cda, k, nullptr, 0, 0, -1, nullptr, nullptr, -1, -1);
  slot.ParamValues.clear();
  slot.ParamLengths.clear();
  slot.ParamWireTypes.clear();
  slot.ParamSqlTypes.clear();
  slot.ParamPrecisions.clear();
  slot.ParamScales.clear();
  slot.ParamFlags.clear();
  slot.SetRows.clear();
  slot.NbParamSlots = 0;
}

// The number n when text is the "%d" form of some int n >= 0 (no sign, no
// leading zero, nothing after), else -1.
int QelCanonicalNumber(const std::string &text) {
  if (text.empty() || text.size() > 10) return -1;
  if (text.size() > 1 && text[0] == '0') return -1;
  long long n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

bool QelCursorNameWellFormed(const std::string &name) {
  if (name.empty() || name.size() > QelMaxCursorName) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char ch : name) {
    bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    bool digit = ch >= '0' && ch <= '9';
    if (!letter && !digit && ch != '_') return false;
  }
  return true;
}

} // namespace

OraStmtSlot *QelSlot(int s) {
  if (s < 1 || s > NbStmts) return nullptr;
  assert(static_cast<size_t>(NbStmts) == OraStmt.size());
  OraStmtSlot &slot = OraStmt[s - 1];
  return slot.InUse ? &slot : nullptr;
}

void freedefreturn(OraStmtSlot &slot) {
  slot.ColDescs.clear();
  slot.ColDescs.shrink_to_fit();
  slot.NbColDescs = 0;
}

void QelReleaseSlot(OraStmtSlot &slot) {
  QelResetParams(slot);
  freedefreturn(slot);
  // Everything else goes back to its starting value; the next allocation
  // opens a new cursor and names the slot again.
  slot = OraStmtSlot{};
}

void QelReqAllocStmt(CSHandle c, int clientHandle) {
  CSIfTracePrintTrace("QelReqAllocStmt()\n");

  int index = 0;
  while (index < NbStmts && OraStmt[index].InUse) index++;
  if (index == NbStmts) {
    try {
      OraStmt.emplace_back();
    } catch (const std::bad_alloc &) {
      QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
      QelAswAllocStmt(c, clientHandle, 0);
      return;
    }
    NbStmts++;
  }

  OraStmtSlot &slot = OraStmt[index];
  slot = OraStmtSlot{};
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
  slot.ClientHandle = clientHandle;
  slot.InUse = 1;
  slot.EscapeScan = 1;
  slot.CursorName = QelDefaultCursor + std::to_string(index);
  QelAswAllocStmt(c, clientHandle, index + 1);
}

void QelReqFreeStmt(CSHandle c, int s, short option) {
  if (option != QEL_CANCEL_STMT) CSIfTracePrintTrace("QelReqFreeStmt()\n");
  switch (option) {
  case QEL_CLOSE: CSIfTracePrintTrace("QEL_CLOSE"); break;
  case QEL_DROP: CSIfTracePrintTrace("QEL_DROP"); break;
  case QEL_UNBIND: CSIfTracePrintTrace("QEL_UNBIND"); break;
  case QEL_RESET_PARAM: CSIfTracePrintTrace("QEL_RESET_PARAM"); break;
  case QEL_CANCEL_STMT: break;
  default: CSIfTracePrintTrace("QEL_???"); break;
  }

  auto answer = [&](int handle) {
    if (option == QEL_CANCEL_STMT)
      QelAswCancel(c, handle);
    else
      QelAswFreeStmt(c, handle);
  };

  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelBadStatement();
    answer(0);
    return;
  }
  int handle = slot->ClientHandle;

  switch (option) {
  case QEL_CLOSE:
  case QEL_CANCEL_STMT:
    if (slot->ResultsPending) {
      ocan(&slot->Cda);
      slot->ResultsPending = 0;
    }
    QelClearError();
    slot->RowsSent = 0;
    slot->CurSet = slot->NbSets + 1;
    break;

  case QEL_DROP:
    if (slot->ResultsPending) ocan(&slot->Cda);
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

void QelReqCancel(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqCancel() ==> QelReqFreeStmt()");
  QelReqFreeStmt(c, s, QEL_CANCEL_STMT);
}

void QelReqSetCursorName(CSHandle c, int s, char *name) {
  CSIfTracePrintTrace("QelReqSetCursorName\n");
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelBadStatement();
    QelAswSetCursorName(c, 0);
    return;
  }

  std::string wanted = name ? name : "";
  if (!QelCursorNameWellFormed(wanted)) {
    QelSetError(QEL_AGENT_ERROR, QEL_34000, 0);
    QelAswSetCursorName(c, slot->ClientHandle);
    return;
  }
  // Another statement's default name is refused; SQL_CURORA07 or
  // sql_curora1 are ordinary names.
  if (wanted.compare(0, QelDefaultCursorLength, QelDefaultCursor) == 0) {
    int n = QelCanonicalNumber(wanted.substr(QelDefaultCursorLength));
    if (n >= 0 && n != s - 1) {
      QelSetError(QEL_AGENT_ERROR, QEL_34000, 0);
      QelAswSetCursorName(c, slot->ClientHandle);
      return;
    }
  }
  for (int i = 0; i < NbStmts; i++) {
    if (i == s - 1 || !OraStmt[i].InUse) continue;
    if (OraStmt[i].CursorName == wanted) {
      QelSetError(QEL_AGENT_ERROR, QEL_3C000, 0);
      QelAswSetCursorName(c, slot->ClientHandle);
      return;
    }
  }
  slot->CursorName = wanted;
  QelClearError();
  QelAswSetCursorName(c, slot->ClientHandle);
}

void QelReqGetCursorName(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqGetCursorName\n");
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelBadStatement();
    QelAswGetCursorName(c, 0, "");
    return;
  }
  // The triple is left as the previous request set it.
  QelAswGetCursorName(c, slot->ClientHandle, slot->CursorName.c_str());
}

// ---------------------------------------------------------------------------
// Statement options.  None looks at the result state: a value applies to
// later preparation (no-scan) or fetching (sizes).

namespace {

// The statement of a set-option request, with the error triple cleared; or
// null once the bad-statement answer is sent.
OraStmtSlot *SetOptionSlot(CSHandle c, int s) {
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelBadStatement();
    QelAswSetStmtOption(c, 0);
    return nullptr;
  }
  QelClearError();
  return slot;
}

// The same for a get-option request.
OraStmtSlot *GetOptionSlot(CSHandle c, int s) {
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelBadStatement();
    QelAswGetStmtOption(c, 0, 0);
    return nullptr;
  }
  QelClearError();
  return slot;
}

void QelSetSize(CSHandle c, int s, int value, int32_t OraStmtSlot::*field) {
  OraStmtSlot *slot = SetOptionSlot(c, s);
  if (slot == nullptr) return;
  if (value < 0) {
    value = 0;
    QelSetError(QEL_AGENT_WARNING, QEL_01S02, 0);
  }
  slot->*field = value;
  QelAswSetStmtOption(c, slot->ClientHandle);
}

void QelGetSize(CSHandle c, int s, int32_t OraStmtSlot::*field) {
  OraStmtSlot *slot = GetOptionSlot(c, s);
  if (slot == nullptr) return;
  QelAswGetStmtOption(c, slot->ClientHandle, slot->*field);
}

} // namespace

void QelSetMaxResultSize(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetMaxResultSize()\n");
  QelSetSize(c, s, value, &OraStmtSlot::MaxResultSize);
}

void QelSetMaxColSize(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetMaxColSize()\n");
  QelSetSize(c, s, value, &OraStmtSlot::MaxColSize);
}

void QelSetNoScan(CSHandle c, int s, int value) {
  CSIfTracePrintTrace("QelSetNoScan()\n");
  OraStmtSlot *slot = SetOptionSlot(c, s);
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
  QelGetSize(c, s, &OraStmtSlot::MaxResultSize);
}

void QelGetMaxColSize(CSHandle c, int s) {
  CSIfTracePrintTrace("QelGetMaxColSize()\n");
  QelGetSize(c, s, &OraStmtSlot::MaxColSize);
}

void QelGetNoScan(CSHandle c, int s) {
  CSIfTracePrintTrace("QelGetNoScan()\n");
  OraStmtSlot *slot = GetOptionSlot(c, s);
  if (slot == nullptr) return;
  QelAswGetStmtOption(c, slot->ClientHandle, slot->EscapeScan == 0 ? 1 : 0);
}
