// The Informix back end's session: connect (1004), disconnect (1006), the
// engine kind and version, commit and rollback (1019) and the connection
// options (1021, 1023).
//
// One agent process holds at most one open database of the embedded-SQL
// layer.  What this module promises its callers:
//  - a connect checks the user's password before anything else, applies
//    the base configuration and asks the access control, and only then
//    makes the process the user (login.cpp) and opens the database: a
//    refused user is never switched to;
//  - the access control sees the user name in the form the login uses and
//    the database under the name the layer opens it by, so no spelling of
//    a listed name gets past it; the same check guards every other
//    database a statement reaches;
//  - the password is never traced and is wiped once the check has used it;
//  - names longer than the session's texts hold are refused, never cut;
//  - before a successful connect and after a disconnect, a handler that is
//    about to run an engine statement refuses with (3, 56, 0).
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "basectrl.h"
#include "ifxlogon.h"
#include "informix_dialect.h"
#include "mainserv.h"
#include "qelhandlers.h"
#include "qellogins.h"
#include "qelwipe.h"
#include "translate.h"

std::string CurQualif;
std::string CurUser;
std::string CurProduct;
const char *CurDbmsName = nullptr;
const char *CurDbmsVersion = nullptr;
int QelIsConnected = 0;
int QelIsOnLine = -1;
int QelIsAnsi = 0;
std::optional<std::string> QelDBName;
std::string prefixmoney;
int lenmoney = 0;
int AutoCommit = 1;
int QelTxn = 1;

namespace {

constexpr short QelVersionLow = 200;
constexpr short QelVersionHigh = 299;
// DATABASE's status for a name that is not a database.
constexpr int IfxNoDatabase = -329;
// BEGIN, COMMIT and ROLLBACK WORK's status in a database without a log.
constexpr int IfxNoTransactions = -256;
constexpr size_t IfxVersionLength = 8;

bool MoneySet = false;

// A database name as the engine takes one: letters, digits and '_',
// possibly between double quotes.
bool IsDatabaseName(std::string name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  if (name.empty()) return false;
  for (char ch : name)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
          ch == '_'))
      return false;
  return true;
}

// A name as the session keeps it: folded to lower case unless it begins
// with a double quote.
std::string Folded(const char *text) {
  std::string name = text != nullptr ? text : "";
  if (name.empty() || name[0] != '"') QelDown(name.data());
  return name;
}

// The engine kind and MODE ANSI as the DATABASE just run reports them; the
// force options decide the kind, never the mode.
void ReadDatabaseFlags() {
  const bool warned = sqlca.sqlwarn.sqlwarn0 == 'W';
  if (ForceSE)
    QelIsOnLine = 0;
  else if (ForceOL)
    QelIsOnLine = 1;
  else
    QelIsOnLine = warned && sqlca.sqlwarn.sqlwarn3 == 'W' ? 1 : 0;
  QelIsAnsi = warned && sqlca.sqlwarn.sqlwarn2 == 'W' ? 1 : 0;
}

// Whether user may reach database for product: under the name it logged
// in with and under its account's own name, so that an alias of an
// account's uid passes no denial of that account's name.
bool Authorized(const std::string &database, const std::string &user, const std::string &product) {
  const std::string db = esql::databaseName(database);
  const std::string login = IfxLogonName(user.c_str());
  if (!CtrlIsAuthorized(db.c_str(), login.c_str(), product.c_str(), 2)) return false;
  const std::string account = IfxLoginAccountName();
  return account.empty() || account == login ||
         CtrlIsAuthorized(db.c_str(), account.c_str(), product.c_str(), 2);
}

// Whether the session's user may reach database (another database that a
// statement names, or the one it switches to) for the session's product.
bool MayUse(const std::string &database) { return Authorized(database, CurUser, CurProduct); }

bool MayReach(const char *database) { return MayUse(database != nullptr ? database : ""); }

// Maps the status of a transaction statement: -256 is "not supported"
// (4, 88, 0), any other failure (4, 56, code).  False on a failure.
bool TransactionOutcome(bool notSupported) {
  const int code = sqlca.sqlcode;
  if (code == 0) return true;
  if (notSupported && code == IfxNoTransactions)
    QelSetError(QEL_DBMS_ERROR, QEL_S1C00, 0);
  else
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, code);
  return false;
}

// Ends the transaction (commit or rollback) and begins the next one, as
// the manual-commit mode keeps one open; both statements run even when
// the first fails.  The cursors that were not held are closed then.
void EndTransaction(bool commit) {
  if (commit)
    esql::commit_work();
  else
    esql::rollback_work();
  bool ended = TransactionOutcome(!commit);
  esql::begin_work();
  bool begun = TransactionOutcome(!commit);
  if (ended && begun && !Hold) QelDoCloseOpenStmt();
}

// What the statement translation reads of the session: the currency
// prefix, the current database at each use, the slots' cursor names.
void PlugTranslation() {
  IfxMoneyPrefix = [] { return std::string_view(prefixmoney); };
  IfxCurrentDatabase = []() -> const char * { return QelDBName ? QelDBName->c_str() : nullptr; };
  IfxCursorSlot = IfxSlotOfCursor;
}

} // namespace

bool IfxNeedsConnection() {
  if (QelIsConnected) return true;
  QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  return false;
}

void QelReqConnect(CSHandle c, short version, char *database, char *user, char *password,
                   char *server, char *product) {
  QelPasswordWipe wipe(password);
  QelIsConnected = 0;
  CSSetSessionConnected(0);
  CSIfTracePrintTrace("QelReqConnect()\n");

  PlugTranslation();
  if (!MoneySet) {
    const char *money = getenv("DBMONEY");
    prefixmoney = money != nullptr ? money : "$";
    lenmoney = static_cast<int>(prefixmoney.size());
    MoneySet = true;
  }

  if (version < QelVersionLow || version > QelVersionHigh) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_BAD_VERSION);
    QelAswConnect(c, 0, 0, 0);
    return;
  }

  // What a connect that succeeds answers.
  if (Warning != 0)
    QelSetError(QEL_AGENT_WARNING, QEL_S1000, QEL_CONFIG_WARNING - Warning);
  else if (server != nullptr && server[0] != '\0')
    QelSetError(QEL_AGENT_WARNING, QEL_S1000, QEL_SERVER_TEXT);
  else
    QelClearError();

  const std::string name = Folded(database);
  if (name.empty() || name.size() > IFX_NAME_MAX) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, QEL_NO_DATABASE);
    QelAswConnect(c, 0, 0, 0);
    return;
  }
  const std::string login = Folded(user);
  if (login.size() > IFX_NAME_MAX || !QelChangeUser(login.c_str(), password)) {
    QelSetError(QEL_DBMS_ERROR, QEL_28000, 0);
    QelAswConnect(c, 0, 0, 0);
    QelLoginFailed();
    return;
  }
  const std::string client =
      std::string(product != nullptr ? product : "").substr(0, IFX_PRODUCT_MAX);

  // The login's HOME and LOGNAME go first, so that the base's DEFINEs win.
  IfxLoginEnvironment();
  short mode = 0;
  long value = 0;
  long maximum = 0;
  CtrlSetBaseConfig(name.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);

  if (!Authorized(name, login, client)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswConnect(c, 0, 0, 0);
    return;
  }

  int switched = IfxLoginSwitch();
  if (switched != 1) {
    QelSetError(QEL_DBMS_ERROR, QEL_28000, 0);
    QelAswConnect(c, 0, 0, 0);
    // Half switched, the process serves nobody any more.
    if (switched < 0) CSEndSession(CSENDSTOPPED);
    return;
  }
  CSSessionUserSwitched(); // the watchdog gives up root as well

  const short rowLimitMode = mode;
  const int rowLimitValue = static_cast<int>(value);
  const int rowLimitMax = static_cast<int>(maximum);
  esql::database(name);
  if (sqlca.sqlcode != 0) {
    if (sqlca.sqlcode == IfxNoDatabase)
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, QEL_NO_DATABASE);
    else
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, sqlca.sqlcode);
    QelAswConnect(c, rowLimitMode, rowLimitValue, rowLimitMax);
    return;
  }
  ReadDatabaseFlags();
  IfxDatabaseChanged();
  QelDBName = name;
  CurQualif = name;
  CurUser = login;
  CurProduct = client;

  // Manual commit lasts across connects: its transaction is begun again.
  if (!AutoCommit) {
    esql::begin_work();
    if (sqlca.sqlcode != 0) {
      AutoCommit = 1;
      QelSetError(QEL_DBMS_WARNING, QEL_S1000, sqlca.sqlcode);
    }
  }

  HookSignals();
  esql::setInterruptCheck(ServerInterruption);
  esql::setDatabaseCheck(MayReach);
  QelIsConnected = 1;
  CSSetSessionConnected(1);
  QelAswConnect(c, rowLimitMode, rowLimitValue, rowLimitMax);
}

void QelReqDisconnect(CSHandle c) {
  CSIfTracePrintTrace("QelReqDisconnect()\n");
  QelClearError();
  if (!IfxNeedsConnection()) {
    QelAswDisconnect(c);
    return;
  }
  for (int slot = 0; slot < NbStmts(); slot++) {
    IfxStmtSlot &stmt = IfxStmt[slot];
    if (!stmt.InUse) continue;
    if (IFXSTMT(IFX_RELEASE, slot) != 0) {
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, stmt.LastCode);
      QelAswDisconnect(c);
      return;
    }
    IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, 0);
    QelParamsClear(stmt);
    freedefreturn(stmt.Columns);
    IfxStmt.Release(stmt);
  }
  if (AutoCommit == 0) {
    esql::rollback_work();
    if (sqlca.sqlcode != 0) QelSetError(QEL_DBMS_WARNING, QEL_S1000, sqlca.sqlcode);
  } else {
    esql::commit_work();
  }
  esql::close_database();
  if (sqlca.sqlcode != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, sqlca.sqlcode);
  } else {
    IfxDatabaseChanged();
    QelIsOnLine = -1;
    QelIsConnected = 0;
    CSSetSessionConnected(0);
  }
  QelAswDisconnect(c);
}

const char *QelGetVersion(const char *database) {
  static char version[IfxVersionLength + 1];
  strcpy(version, "unknown");
  if (!QelIsConnected) return version;
  const std::string name = database != nullptr ? database : "";
  // The name is one the engine opened: a database name, never SQL.
  std::string text = "SELECT  OWNER FROM  ";
  if (QelIsOnLine == 1 && IsDatabaseName(name)) text += name + ":";
  text += "INFORMIX.SYSTABLES WHERE  TABNAME = \" VERSION\"";
  esql::prepare("req1", text);
  if (sqlca.sqlcode != 0) return version;
  esql::declare("cur1", "req1");
  esql::open("cur1");
  char owner[IfxVersionLength + 1] = {};
  sqlvar_struct into{CCHARTYPE, static_cast<int16_t>(sizeof owner), owner, nullptr, nullptr};
  esql::fetch_into("cur1", &into, 1);
  const int code = sqlca.sqlcode;
  esql::close("cur1");
  if (code != 0) return version;
  size_t length = strnlen(owner, IfxVersionLength);
  while (length > 1 && owner[length - 1] == ' ') length--;
  memcpy(version, owner, length);
  version[length] = '\0';
  return version;
}

// ---------------------------------------------------------------------------
// Transactions (1019).

void QelCommit(CSHandle c) {
  CSIfTracePrintTrace("QelCommit()\n");
  QelClearError();
  if (!AutoCommit && IfxNeedsConnection()) EndTransaction(true);
  QelAswTransact(c);
}

void QelRollback(CSHandle c) {
  CSIfTracePrintTrace("QelRollback()\n");
  QelClearError();
  if (AutoCommit)
    QelSetError(QEL_DBMS_ERROR, QEL_S1C00, 0); // nothing to roll back
  else if (IfxNeedsConnection()) {
    IfxRereadHeldRows(-1);
    EndTransaction(false);
  }
  QelAswTransact(c);
}

void QelUnknownReqTransact(CSHandle c) {
  CSIfTracePrintTrace("QelUnknownReqTransact()\n");
  QelClearError();
  QelAswTransact(c);
}

// ---------------------------------------------------------------------------
// Connection options: setters answer 2021, getters 2023 (kind 3 and an
// Int4, or kind 0 and a text).  The block sizes (1001, 1002) are the
// shared handlers of common/backend.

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
  } else {
    QelClearError();
    if (value != AutoCommit && IfxNeedsConnection()) {
      if (value == 1) {
        // The open transaction is committed; no new one is begun.
        esql::commit_work();
        if (TransactionOutcome(true)) {
          AutoCommit = 1;
          if (!Hold) QelDoCloseOpenStmt();
        }
      } else {
        esql::begin_work();
        if (TransactionOutcome(true)) AutoCommit = 0;
      }
    }
  }
  QelAswSetConnectOption(c);
}

void QelSetTxnIsolation(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetTxnIsolation()\n");
  const char *text = nullptr;
  switch (value) {
  case 1: text = " set isolation to dirty read"; break;
  case 2: text = " set isolation to committed read"; break;
  case 4: text = " set isolation to repeatable read"; break;
  case 8:
  case 16: break;
  default:
    QelSetError(QEL_AGENT_ERROR, QEL_S1009, 0);
    QelAswSetConnectOption(c);
    return;
  }
  QelClearError();
  if (text == nullptr) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  } else if (IfxNeedsConnection()) {
    esql::execute_immediate(text);
    if (sqlca.sqlcode != 0)
      QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
    else
      QelTxn = value;
  }
  QelAswSetConnectOption(c);
}

void QelSetCurrentQualifier(CSHandle c, char *qualifier) {
  CSIfTracePrintTrace("QelSetCurrentQualifier()\n");
  const std::optional<std::string> previous = QelDBName;
  if (QelIsOnLine != 1) { // only an OnLine engine changes databases
    QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
    QelAswSetConnectOption(c);
    return;
  }
  std::string name = qualifier != nullptr ? qualifier : "";
  QelDelSlash(name.data());
  name.resize(strlen(name.c_str()));
  if (name.empty() || name[0] != '"') QelDown(name.data());
  if (name == CurQualif) {
    QelClearError();
    QelAswSetConnectOption(c);
    return;
  }
  if (name.size() > IFX_NAME_MAX) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1009, 0);
    QelAswSetConnectOption(c);
    return;
  }
  if (!IfxNeedsConnection()) {
    QelAswSetConnectOption(c);
    return;
  }
  if (!MayUse(name)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_ACCESS_REFUSED);
    QelAswSetConnectOption(c);
    return;
  }
  short mode = 0;
  long value = 0;
  long maximum = 0;
  CtrlSetBaseConfig(name.c_str(), &mode, &value, &maximum, &CurDbmsName, &CurDbmsVersion);

  // With a transaction open the engine refuses both, and the database
  // stays as it was.
  esql::close_database();
  const bool closed = sqlca.sqlcode == 0;
  if (closed) IfxDatabaseChanged();
  esql::database(name);
  const int code = sqlca.sqlcode;
  if (code != 0) {
    if (code == IfxNoDatabase)
      QelSetError(QEL_DBMS_ERROR, QEL_S1009, 0);
    else
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, code);
    if (closed) {
      bool reopened = false;
      if (previous) {
        esql::database(*previous);
        reopened = sqlca.sqlcode == 0;
      }
      if (!reopened) {
        QelIsConnected = 0;
        CSSetSessionConnected(0);
      }
    }
    QelAswSetConnectOption(c);
    return;
  }
  QelClearError();
  ReadDatabaseFlags();
  IfxDatabaseChanged();
  QelDBName = name;
  CurQualif = name;
  QelAswSetConnectOption(c);
}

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
  QelAswGetConnectOption(c, ASW_KIND_INT4, QelTxn, nullptr);
}

void QelGetCurrentQualifier(CSHandle c) {
  CSIfTracePrintTrace("QelGetCurrentQualifier()\n");
  if (QelIsOnLine != 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
    QelAswGetConnectOption(c, ASW_KIND_TEXT, 0, "");
    return;
  }
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_TEXT, 0, CurQualif.c_str());
}
