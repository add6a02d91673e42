// The Sybase back end's session: connect (1004), disconnect (1006), commit
// and rollback (1019) and the connection options (1021, 1023).
//
// One agent process holds at most one Client-Library context and connection.
// What this module promises its callers:
//  - a connect first ends whatever session the process holds, so a connect
//    that is refused or fails leaves no session behind; a failed connect
//    answers zeros with the triples of what failed, never a zero triple;
//  - database and user names reach the access check and the server's
//    texts only as identifiers or double-quoted names (SybGoodName); the
//    access check sees the user as the layer logs it on and the database as
//    the server enters it (checked again under its stored name after the
//    server made it current), so no spelling of a denied name gets in;
//  - the password is never traced and is wiped once the logon has used it;
//  - while the client has autocommit off the transaction maintrans is open
//    (begun at connect, after each commit and rollback);
//  - requests that need the server answer (3, 56, 0) without a session.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "basectrl.h"
#include "mainserv.h"
#include "qelhandlers.h"
#include "qellogins.h"
#include "qelwipe.h"
#include "sybase_dialect.h"
#include "syblogon.h"
#include "sybopts.h"
#include "translate.h"

CS_CONTEXT *Context = nullptr;
CS_CONNECTION *Connection = nullptr;
std::string CurQualif;
std::string CurUser;
std::string CurProduct;
const char *CurDbmsName = nullptr;
const char *CurDbmsVersion = nullptr;
int AutoCommit = 1;

namespace {

bool LoggedOn = false;      // ct_connect succeeded and no ct_close since
bool SignalsHooked = false; // HookSignals runs once per process

constexpr short QelVersionLow = 200;
constexpr short QelVersionHigh = 299;
constexpr size_t NameMax = 30;

const char BeginMain[] = "begin transaction maintrans";
const char CommitMain[] = "commit transaction maintrans";
const char RollbackMain[] = "rollback transaction maintrans";

bool IsNameStart(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '@' ||
         ch == '#';
}

bool IsNameChar(char ch) { return IsNameStart(ch) || (ch >= '0' && ch <= '9') || ch == '$'; }

// Lower-cases a name that is not double-quoted.
void FoldName(std::string &name) {
  if (name.empty() || name[0] != '"') QelDown(name.data());
}

// Releases the handles of the session, whatever state they are in, and
// forgets them; what the calls report is dropped.
void ReleaseHandles() {
  SybErrorMark aside = SybErrorsAside();
  if (Connection != nullptr) {
    if (LoggedOn) ct_close(Connection, CS_UNUSED);
    ct_con_drop(Connection);
  }
  LoggedOn = false;
  Connection = nullptr;
  if (Context != nullptr) {
    ct_exit(Context, CS_UNUSED);
    cs_ctx_drop(Context);
  }
  Context = nullptr;
  CSSetSessionConnected(0);
  SybDropErrors(std::move(aside));
}

// Ends the session the process holds, quietly: every statement's command
// is cancelled and dropped and its record released, the transaction of
// manual-commit mode rolled back, the connection closed.
void EndSession() {
  SybErrorMark aside = SybErrorsAside();
  for (SybStmtSlot &slot : SybStmt)
    if (slot.InUse) SybReleaseStmt(slot);
  if (LoggedOn && AutoCommit == 0) QelExecute(RollbackMain);
  SybDropErrors(std::move(aside));
  ReleaseHandles();
}

// A failed connect: the session's handles released, zeros answered with
// what was recorded.
void ConnectFailed(CSHandle c) {
  ReleaseHandles();
  QelAswConnect(c, 0, 0, 0);
}

// The current database as the server names it (as it was made).
std::string StoredDatabase() {
  std::string name;
  QelExecute("select db_name()", nullptr, nullptr, &name);
  return name;
}

// Whether the client may use database (the server's name) as user.
bool Allowed(const std::string &database, const std::string &user) {
  return CtrlIsAuthorized(database.c_str(), SybLogonName(user.c_str()).c_str(), CurProduct.c_str(),
                          2) != 0;
}

// Requests that need the server: (3, 56, 0) without a session.
bool NoSession() {
  if (SybConnected()) return false;
  QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  return true;
}

} // namespace

bool SybConnected() { return LoggedOn && Connection != nullptr; }

bool SybGoodName(std::string_view name, bool allowEmpty) {
  if (name.empty()) return allowEmpty;
  if (name.front() == '"') {
    if (name.size() < 3 || name.back() != '"' || name.size() - 2 > NameMax) return false;
    for (char ch : name.substr(1, name.size() - 2))
      if (ch == '"' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
    return true;
  }
  if (name.size() > NameMax || !IsNameStart(name.front())) return false;
  for (char ch : name)
    if (!IsNameChar(ch)) return false;
  return true;
}

std::string SybServerName(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return std::string(name);
}

void QelReqConnect(CSHandle c, short version, char *database, char *user, char *password,
                   char *server, char *product) {
  CSIfTracePrintTrace("QelReqConnect()\n");
  QelPasswordWipe wipe(password);
  EndSession();

  if (version < QelVersionLow || version > QelVersionHigh) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_BAD_VERSION);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  if (Warning != 0) QelSetError(QEL_AGENT_WARNING, QEL_01000, QEL_CONFIG_WARNING - Warning);

  std::string db = database ? database : "";
  std::string name = user ? user : "";
  if (!SybGoodName(db, true) || !SybGoodName(name, false)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  FoldName(db);
  FoldName(name);
  const std::string serverDb = SybServerName(db);
  std::string client = product ? product : "";

  short mode = 0;
  long value = 0;
  long maximum = 0;
  CtrlSetBaseConfig(serverDb.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);

  std::string serverName = server ? server : "";
  if (serverName.empty()) {
    const char *fromEnvironment = getenv("SYBSERVNAME");
    if (fromEnvironment != nullptr) serverName = fromEnvironment;
  }

  const std::string logon = SybLogonName(name.c_str());
  if (!CtrlIsAuthorized(serverDb.c_str(), logon.c_str(), client.c_str(), 2)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswConnect(c, 0, 0, 0);
    return;
  }

  if (cs_ctx_alloc(CS_VERSION_100, &Context) != CS_SUCCEED) {
    Context = nullptr;
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  if (ct_init(Context, CS_VERSION_100) != CS_SUCCEED) {
    cs_ctx_drop(Context);
    Context = nullptr;
    QelSetError(QEL_DBMS_ERROR, QEL_S1001, 0);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  ct_callback(Context, nullptr, CS_SET, CS_CLIENTMSG_CB,
              reinterpret_cast<CS_VOID *>(QelStoreErrorC));
  ct_callback(Context, nullptr, CS_SET, CS_SERVERMSG_CB,
              reinterpret_cast<CS_VOID *>(QelStoreErrorS));
  QelErrorIsSet = 0;

  if (SybCallFailed(ct_con_alloc(Context, &Connection))) {
    Connection = nullptr;
    ConnectFailed(c);
    return;
  }
  char noPassword[] = "";
  if (SybCallFailed(
          ct_con_props(Connection, CS_SET, CS_USERNAME, name.data(), CS_NULLTERM, nullptr)) ||
      SybCallFailed(ct_con_props(Connection, CS_SET, CS_PASSWORD,
                                 password != nullptr ? password : noPassword, CS_NULLTERM,
                                 nullptr))) {
    ConnectFailed(c);
    return;
  }
  CS_RETCODE rc = serverName.empty() ? ct_connect(Connection, nullptr, 0)
                                     : ct_connect(Connection, serverName.data(), CS_NULLTERM);
  if (rc == CS_PENDING || rc == CS_BUSY) QelSetError(QEL_DBMS_ERROR, QEL_S1001, 0);
  if (SybCallFailed(rc)) {
    ConnectFailed(c);
    QelLoginFailed();
    return;
  }
  LoggedOn = true;
  CS_INT textSize = 2147483647;
  if (SybCallFailed(
          ct_options(Connection, CS_SET, CS_OPT_TEXTSIZE, &textSize, CS_UNUSED, nullptr))) {
    ConnectFailed(c);
    return;
  }

  // Date texts follow this session's date order.
  DateFormat = 0;
  SybReadDateFormat = SybSessionDateFormat;
  CurProduct = client;

  // The database of the session: the one named, made current; or the
  // login's own.  Either is the client's only under its stored name too;
  // what making it current reported goes out only when it is.
  SybErrorMark mark = SybErrorsAside();
  std::string stored;
  bool failed = false;
  if (db.empty()) {
    stored = StoredDatabase();
    failed = stored.empty() || QelErrorIsSet;
  } else {
    failed = QelUse(db, true, false) != 1 || QelErrorIsSet;
    if (!failed) stored = StoredDatabase();
  }
  if (failed) {
    SybCallFailed(CS_FAIL);
    SybKeepErrors(std::move(mark));
    ConnectFailed(c);
    return;
  }
  if (stored != serverDb && !Allowed(stored, name)) {
    SybDropErrors(std::move(mark));
    EndSession();
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  SybKeepErrors(std::move(mark));
  if (db.empty()) {
    db = stored;
    CtrlSetBaseConfig(db.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);
  }

  if (AutoCommit == 0) QelExecute(BeginMain);
  if (!SignalsHooked) {
    HookSignals();
    SignalsHooked = true;
  }
  SybSetInterruptCheck(ServerInterruption);
  CurQualif = db;
  CurUser = name;
  CSSetSessionConnected(1);
  QelAswConnect(c, mode, static_cast<int>(value), static_cast<int>(maximum));
}

void QelReqDisconnect(CSHandle c) {
  CSIfTracePrintTrace("QelReqDisconnect()\n");
  if (Context == nullptr && Connection == nullptr) {
    QelAswDisconnect(c);
    return;
  }
  for (SybStmtSlot &slot : SybStmt)
    if (slot.InUse) SybReleaseStmt(slot);
  if (SybConnected() && AutoCommit == 0) QelExecute(RollbackMain);
  if (Connection != nullptr) {
    if (LoggedOn) {
      if (SybCallFailed(ct_close(Connection, CS_UNUSED))) {
        QelAswDisconnect(c);
        return;
      }
      LoggedOn = false;
      CSSetSessionConnected(0);
    }
    if (SybCallFailed(ct_con_drop(Connection))) {
      QelAswDisconnect(c);
      return;
    }
    Connection = nullptr;
  }
  if (SybCallFailed(ct_exit(Context, CS_UNUSED)) || SybCallFailed(cs_ctx_drop(Context))) {
    QelAswDisconnect(c);
    return;
  }
  Context = nullptr;
  QelAswDisconnect(c);
}

// ---------------------------------------------------------------------------
// Transactions.  In autocommit mode the server commits each statement and
// nothing is sent; in manual mode maintrans ends and begins again.

namespace {

void EndMainTransaction(CSHandle c, const char *end) {
  if (AutoCommit != 0) {
    QelAswTransact(c);
    return;
  }
  if (!NoSession()) {
    QelExecute(end);
    QelExecute(BeginMain);
  }
  QelAswTransact(c);
}

} // namespace

void QelCommit(CSHandle c) {
  CSIfTracePrintTrace("QelCommit()\n");
  EndMainTransaction(c, CommitMain);
}

void QelRollback(CSHandle c) {
  CSIfTracePrintTrace("QelRollback()\n");
  if (AutoCommit == 0) SybRereadHeldRows(0);
  EndMainTransaction(c, RollbackMain);
}

void QelUnknownReqTransact(CSHandle c) {
  CSIfTracePrintTrace("QelUnknownReqTransact()\n");
  QelAswTransact(c);
}

// ---------------------------------------------------------------------------
// Connection options: setters answer 2021, getters 2023 (kind 3 and an
// Int4, or kind 0 and a text).  The block sizes (1001, 1002) are the shared
// handlers of common/backend.

void QelSetAccessMode(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetAccessMode()\n");
  QelSetError(QEL_AGENT_ERROR, value == 0 || value == 1 ? QEL_S1C00 : QEL_S1009, 0);
  QelAswSetConnectOption(c);
}

// Without a session the mode is only noted: the connect begins maintrans
// when it is off.
void QelSetAutocommit(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetAutocommit()\n");
  if (value != 0 && value != 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
  } else if (value != AutoCommit) {
    if (SybConnected()) QelExecute(value == 1 ? CommitMain : BeginMain);
    AutoCommit = value;
  }
  QelAswSetConnectOption(c);
}

void QelSetTxnIsolation(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetTxnIsolation()\n");
  if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
  } else if (AutoCommit == 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1011, 0);
  } else if (value == 1 || value == 16) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  } else if (!NoSession()) {
    const int level = value == 2 ? 1 : (value == 4 ? 2 : 3);
    QelExecute("set transaction isolation level " + std::to_string(level));
    if (value == 4) QelSetError(QEL_AGENT_WARNING, QEL_01S02, 0);
  }
  QelAswSetConnectOption(c);
}

bool SybMayUse(const std::string &database) {
  return !CurUser.empty() && Allowed(SybServerName(database), CurUser);
}

bool SybUseAllowed(const std::string &name) {
  std::string folded = name;
  FoldName(folded);
  if (!SybGoodName(folded, false) || !Allowed(SybServerName(folded), CurUser)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    return false;
  }
  return true;
}

void SybFollowUse() {
  const std::string stored = StoredDatabase();
  if (stored.empty() || SybServerName(CurQualif) == stored) return;
  CurQualif = stored;
  short mode = 0;
  long value = 0;
  long maximum = 0;
  CtrlSetBaseConfig(stored.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);
}

void QelSetCurrentQualifier(CSHandle c, char *qualifier) {
  CSIfTracePrintTrace("QelSetCurrentQualifier()\n");
  std::string name = qualifier ? qualifier : "";
  QelDelSlash(name.data());
  name.resize(strlen(name.c_str()));
  FoldName(name);
  if (name == CurQualif) {
    QelAswSetConnectOption(c);
    return;
  }
  if (NoSession()) {
    QelAswSetConnectOption(c);
    return;
  }
  const std::string serverDb = SybServerName(name);
  if (!SybGoodName(name, false) || QelIsGoodQualifier(serverDb) == 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1009, 0);
  } else if (!Allowed(serverDb, CurUser)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
  } else {
    SybErrorMark mark = SybErrorsAside();
    if (QelUse(name, true, false) != 1 || QelErrorIsSet) {
      SybCallFailed(CS_FAIL);
      SybKeepErrors(std::move(mark));
    } else {
      const std::string stored = StoredDatabase();
      if (stored != serverDb && !Allowed(stored, CurUser)) {
        // Back to the database of the session, as if nothing happened.
        QelExecute("use " + CurQualif + "\n");
        SybDropErrors(std::move(mark));
        QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
      } else {
        SybKeepErrors(std::move(mark));
        short mode = 0;
        long value = 0;
        long maximum = 0;
        CtrlSetBaseConfig(serverDb.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);
        CurQualif = name;
      }
    }
  }
  QelAswSetConnectOption(c);
}

void QelGetAccessMode(CSHandle c) {
  CSIfTracePrintTrace("QelGetAccessMode()\n");
  QelAswGetConnectOption(c, ASW_KIND_INT4, 0, nullptr);
}

void QelGetAutocommit(CSHandle c) {
  CSIfTracePrintTrace("QelGetAutocommit()\n");
  QelAswGetConnectOption(c, ASW_KIND_INT4, AutoCommit != 0 ? 1 : 0, nullptr);
}

void QelGetTxnIsolation(CSHandle c) {
  CSIfTracePrintTrace("QelGetTxnIsolation()\n");
  int answer = 0;
  if (!NoSession()) {
    int level = 0;
    QelExecute("select @@isolation", &level);
    answer = level == 1 ? 2 : (level == 2 ? 4 : (level == 3 ? 8 : 1));
  }
  QelAswGetConnectOption(c, ASW_KIND_INT4, answer, nullptr);
}

void QelGetCurrentQualifier(CSHandle c) {
  CSIfTracePrintTrace("QelGetCurrentQualifier()\n");
  QelAswGetConnectOption(c, ASW_KIND_TEXT, 0, CurQualif.c_str());
}
