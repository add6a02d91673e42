// The Oracle back end's session: connect (1004), disconnect (1006), commit
// and rollback (1019) and the connection options (1021, 1023).
//
// One agent process holds at most one Oracle session, on the logon area
// lda.  What this module promises its callers:
//  - a connect first ends whatever session the process holds (cursors
//    closed, slots released, uncommitted work rolled back, logged off), so
//    a connect that is refused or fails leaves no session behind;
//  - the access check sees the user name in the form the logon will use,
//    so no spelling of a denied name gets past it;
//  - the password is never traced and is wiped once the logon has used it;
//  - ORACLE_SID is set as a copy; the database name reaches a file path only
//    through the client layer's own check of the name;
//  - names of any length are kept whole (std::string).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "oraerror.h"
#include "basectrl.h"
#include "mainserv.h"
#include "oralogon.h"
#include "oraopts.h"
#include "qelhandlers.h"
#include "qellogins.h"
#include "qelwipe.h"
#include "translate.h"

OraLda lda;
uint8_t hda[256];
std::string CurQualif;
std::string CurUser;
const char *CurDbmsName = nullptr;
const char *CurDbmsVersion = nullptr;
int AutoCommit = 1;

namespace {

bool LoggedOn = false;  // orlon succeeded and no log-off since
std::string SessionSid; // the ORACLE_SID value the last connect set

constexpr short QelVersionLow = 200;
constexpr short QelVersionHigh = 299;
constexpr int QelIsolationVersioning = 16;

bool Warned(const OraCda &area) { return (area.wrn & 1) != 0; }

// Reports the outcome of a call on the logon area the common way: failure
// (4, 56, rc), -4 when the warning flag is set; success with the warning
// flag (-4, 56, rc); plain success clears the triple.
void QelLdaOutcome(int result) {
  if (result != 0)
    QelSetError(Warned(lda) ? QEL_DBMS_WARNING : QEL_DBMS_ERROR, QEL_S1000, lda.rc);
  else if (Warned(lda))
    QelSetError(QEL_DBMS_WARNING, QEL_S1000, lda.rc);
  else
    QelClearError();
}

void QelSessionEnded() {
  LoggedOn = false;
  CSSetSessionConnected(0);
}

// Ends the session the process holds, quietly: every statement's cursor is
// closed and its slot released, uncommitted work is rolled back and the
// logon closed.  Outcomes are not reported; the caller sets the triple.
void QelEndSession() {
  for (OraStmtSlot &slot : OraStmt) {
    if (!slot.InUse) continue;
    if (slot.CursorOpen) oclose(&slot.Cda);
    QelReleaseSlot(slot);
  }
  if (LoggedOn) {
    orol(&lda);
    ologof(&lda);
  }
  QelSessionEnded();
}

// The database name under which a connect reaching the database of sid
// asks the access control: an unquoted name is upper-cased there and
// lower-cased into ORACLE_SID, so a SID without capitals is the upper-cased
// name; any other SID is reached by its quoted name, as it is.
std::string QelLinkDatabase(const std::string &sid) {
  std::string name = sid;
  if (std::none_of(name.begin(), name.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
    QelUp(name.data());
  return name;
}

} // namespace

bool QelLoggedOn() { return LoggedOn; }

void QelReqConnect(CSHandle c, short version, char *database, char *user, char *password,
                   char *server, char *product) {
  CSIfTracePrintTrace("QelReqConnect()\n");
  QelPasswordWipe wipe(password);
  QelEndSession();

  if (version < QelVersionLow || version > QelVersionHigh) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_BAD_VERSION);
    QelAswConnect(c, 0, 0, 0);
    return;
  }

  if (Warning != 0)
    QelSetError(QEL_AGENT_WARNING, QEL_S1000, QEL_CONFIG_WARNING - Warning);
  else if (server != nullptr && server[0] != '\0')
    QelSetError(QEL_AGENT_WARNING, QEL_S1000, QEL_SERVER_TEXT);
  else
    QelClearError();

  // The database name: a quoted name loses its quotes and keeps its case.
  std::string name = database ? database : "";
  bool quoted = false;
  if (!name.empty() && (name[0] == '"' || name[0] == '\'')) {
    char quote = name[0];
    name.erase(0, 1);
    if (!name.empty() && name.back() == quote) name.pop_back();
    quoted = true;
  } else {
    QelUp(name.data());
  }

  // The user name: a name in double quotes keeps them and its case.
  std::string logon = user ? user : "";
  if (logon.empty() || logon[0] != '"') QelUp(logon.data());

  short mode = 0;
  long value = 0;
  long maximum = 0;
  CtrlSetBaseConfig(name.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);

  if (!name.empty()) {
    SessionSid = name;
    if (!quoted) QelDown(SessionSid.data());
    setenv("ORACLE_SID", SessionSid.c_str(), 1);
  } else {
    const char *sid = getenv("ORACLE_SID");
    name = sid ? sid : "";
  }

  std::string checked = OraLogonName(logon.c_str());
  if (!CtrlIsAuthorized(name.c_str(), checked.c_str(), product ? product : "", 1)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswConnect(c, 0, 0, 0);
    return;
  }

  // A database link reaches another database only where this client could
  // connect to it as the link's user.
  std::string client = product ? product : "";
  OraSetLinkCheck([client](const std::string &sid, const std::string &linkUser) {
    return CtrlIsAuthorized(QelLinkDatabase(sid).c_str(), linkUser.c_str(), client.c_str(), 1) != 0;
  });

  int result = orlon(&lda, hda, logon.c_str(), -1, password ? password : "", -1, 0);
  bool denied = false;
  if (result != 0) {
    int rc = lda.rc;
    denied = rc == ora::ErrLogonDenied;
    if (rc == ora::ErrNotAvailable)
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, QEL_NO_DATABASE);
    else if (rc == ora::ErrLogonDenied)
      QelSetError(QEL_DBMS_ERROR, QEL_28000, 0);
    else
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, rc);
    if (Warned(lda)) QELComponentError = QEL_DBMS_WARNING;
  } else if (Warned(lda)) {
    QelSetError(QEL_DBMS_WARNING, QEL_S1000, lda.rc);
  }

  if (QELComponentError != QEL_DBMS_ERROR) {
    ocon(&lda);
    AutoCommit = 1;
    CurQualif = name;
    CurUser = logon;
    HookSignals();
    OraSetInterruptCheck(ServerInterruption);
    if (result == 0) {
      LoggedOn = true;
      CSSetSessionConnected(1);
    }
  }
  QelAswConnect(c, mode, static_cast<int>(value), static_cast<int>(maximum));
  if (denied) QelLoginFailed();
}

void QelReqDisconnect(CSHandle c) {
  CSIfTracePrintTrace("QelReqDisconnect()\n");
  QelClearError();
  for (OraStmtSlot &slot : OraStmt) {
    if (!slot.InUse) continue;
    if (slot.CursorOpen && oclose(&slot.Cda) != 0) {
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, slot.Cda.rc);
      if (!Warned(slot.Cda)) {
        QelAswDisconnect(c);
        return;
      }
      QELComponentError = QEL_DBMS_WARNING;
    } else if (slot.CursorOpen && Warned(slot.Cda)) {
      QelSetError(QEL_DBMS_WARNING, QEL_S1000, slot.Cda.rc);
    }
    slot.CursorOpen = false;
    QelReleaseSlot(slot);
  }
  int result = ologof(&lda);
  if (result != 0 || Warned(lda))
    QelSetError(Warned(lda) ? QEL_DBMS_WARNING : QEL_DBMS_ERROR, QEL_S1000, lda.rc);
  QelSessionEnded();
  QelAswDisconnect(c);
}

void QelCommit(CSHandle c) {
  CSIfTracePrintTrace("QelCommit()\n");
  QelLdaOutcome(ocom(&lda));
  QelAswTransact(c);
}

void QelRollback(CSHandle c) {
  CSIfTracePrintTrace("QelRollback()\n");
  QelLdaOutcome(orol(&lda));
  QelAswTransact(c);
}

void QelUnknownReqTransact(CSHandle c) {
  CSIfTracePrintTrace("QelUnknownReqTransact()\n");
  QelClearError();
  QelAswTransact(c);
}

// ---------------------------------------------------------------------------
// Connection options: getters answer 2023 (kind 3 and an Int4, or kind 0 and
// a text), setters 2021.  The block sizes (1001, 1002) are the shared
// handlers of common/backend.

void QelGetAccessMode(CSHandle c) {
  CSIfTracePrintTrace("QelGetAccessMode()\n");
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_INT4, 0, nullptr);
}

void QelGetAutocommit(CSHandle c) {
  CSIfTracePrintTrace("QelGetAutocommit()\n");
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_INT4, AutoCommit != 0 ? 1 : 0, nullptr);
}

void QelGetTxnIsolation(CSHandle c) {
  CSIfTracePrintTrace("QelGetTxnIsolation()\n");
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_INT4, QelIsolationVersioning, nullptr);
}

void QelGetCurrentQualifier(CSHandle c) {
  CSIfTracePrintTrace("QelGetCurrentQualifier()\n");
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_TEXT, 0, CurQualif.c_str());
}

void QelSetAccessMode(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetAccessMode()\n");
  if (value == 0 || value == 1)
    QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  else
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
  QelAswSetConnectOption(c);
}

void QelSetAutocommit(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetAutocommit()\n");
  if (value != 0 && value != 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
  } else if ((value == 1 ? ocon(&lda) : ocof(&lda)) != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_01000, lda.rc);
  } else {
    AutoCommit = value;
    QelClearError();
  }
  QelAswSetConnectOption(c);
}

void QelSetTxnIsolation(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetTxnIsolation()\n");
  switch (value) {
  case QelIsolationVersioning: QelClearError(); break;
  case 1:
  case 2:
  case 4:
  case 8: QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0); break;
  default: QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0); break;
  }
  QelAswSetConnectOption(c);
}

void QelSetCurrentQualifier(CSHandle c, char *qualifier) {
  (void)qualifier; // the database of a session never changes
  CSIfTracePrintTrace("QelSetCurrentQualifier()\n");
  QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  QelAswSetConnectOption(c);
}
