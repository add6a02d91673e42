// The request dispatcher: one request payload becomes one call of the back
// end's handler for its code.  The fields are read through a bounded
// cursor; a request whose fields do not fit in its length is not
// dispatched and ends the session, as a broken connection does, since the
// client and the agent no longer agree on the protocol.  Every text read is
// a fresh copy, released when the handler returns.  The dispatcher itself
// answers nothing: each handler sends its own answer.
#include <cassert>
#include <cstring>

#include "cslayer.h"
#include "mainserv.h"
#include "qelhandlers.h"
#include "qelproto.h"

short QELComponentError = 0;
short QELODBCError = 0;
int QELNativeError = 0;

namespace {

// The fields of one request, read in order.  After the first failed read
// nothing more is read and bad stays set; the texts read are released when
// the request goes out of scope.
class QelRequest {
public:
  QelRequest(char *block, int length) { CSCursorInit(&cursor_, block, length); }
  ~QelRequest() {
    for (int i = 0; i < ntexts_; i++) CSOpaqueFree(texts_[i]);
  }
  QelRequest(const QelRequest &) = delete;
  QelRequest &operator=(const QelRequest &) = delete;

  short Int2() {
    short value = 0;
    if (!bad && CSCursorINT2(&cursor_, &value) < 0) bad = true;
    return value;
  }
  int Int4() {
    int value = 0;
    if (!bad && CSCursorINT4(&cursor_, &value) < 0) bad = true;
    return value;
  }
  char *Text() {
    char *text = nullptr;
    if (bad || CSCursorNTS(&cursor_, &text, 0) < 0) {
      bad = true;
      return nullptr;
    }
    assert(ntexts_ < MaxTexts); // no request carries more texts
    texts_[ntexts_++] = text;
    return text;
  }
  // The unread rest of the request, for the handlers that read it.
  char *Position() { return cursor_.pos; }
  int Rest() { return CSCursorLeft(&cursor_); }

  bool bad = false;

private:
  static constexpr int MaxTexts = 6; // 1027 carries the most
  CSCursor cursor_;
  char *texts_[MaxTexts] = {};
  int ntexts_ = 0;
};

// A request that cannot be read whole: the session ends.
int QelCutShort(int code) {
  CSIfTracePrintTrace("PerformServer(): request %d cut short, session ends", code);
  CSEndSession(CSENDPROTOCOL);
  return -1;
}

// Requests with a statement option: 1015 (set, with an Int4 value) and 1022
// (get): whether the option is one that is served.
bool QelKnownStmtOption(short option) {
  return option == QEL_MAX_ROWS || option == QEL_NOSCAN || option == QEL_MAX_LENGTH;
}

bool QelKnownConnectOption(short option) {
  switch (option) {
  case QEL_ACCESS_MODE:
  case QEL_AUTOCOMMIT:
  case QEL_TXN_ISOLATION:
  case QEL_CURRENT_QUALIFIER:
  case QEL_MAX_COL_BLOCK:
  case QEL_MAX_ROW_BLOCK: return true;
  default: return false;
  }
}

} // namespace

// Returns 0 when the request was dispatched (or was an option request
// whose option is not served, which gets no answer), -1 when it was cut
// short and the session must end.
int PerformServer(CSHandle c, char *block, int length) {
  QelRequest r(block, length);
  short code = r.Int2();
  if (r.bad) return QelCutShort(-1);

  switch (code) {
  case QEL_REQ_ALLOCSTMT: {
    int handle = r.Int4();
    if (r.bad) break;
    QelReqAllocStmt(c, handle);
    return 0;
  }
  case QEL_REQ_BINDCOL: {
    int s = r.Int4();
    short column = r.Int2();
    if (r.bad) break;
    QelReqBindCol(c, s, column, r.Position(), r.Rest());
    return 0;
  }
  case QEL_REQ_CANCEL: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqCancel(c, s);
    return 0;
  }
  case QEL_REQ_COLUMNS: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *table = r.Text();
    char *column = r.Text();
    if (r.bad) break;
    QelReqColumns(c, s, qualifier, owner, table, column);
    return 0;
  }
  case QEL_REQ_CONNECT: {
    short version = r.Int2();
    char *database = r.Text();
    char *user = r.Text();
    char *password = r.Text();
    char *server = r.Text();
    char *product = r.Text();
    if (r.bad) break;
    QelReqConnect(c, version, database, user, password, server, product);
    return 0;
  }
  case QEL_REQ_DESCRIBECOL: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqDescribeCol(c, s);
    return 0;
  }
  case QEL_REQ_DISCONNECT: QelReqDisconnect(c); return 0;
  case QEL_REQ_ERROR: {
    int s = r.Int4();
    short component = r.Int2();
    short index = r.Int2();
    int native = r.Int4();
    if (r.bad) break;
    QelReqError(c, s, component, index, native);
    return 0;
  }
  case QEL_REQ_EXECUTE: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqExecute(c, s, QEL_REQ_EXECUTE);
    return 0;
  }
  case QEL_REQ_FETCHCOL: {
    int s = r.Int4();
    short column = r.Int2();
    int maxBytes = r.Int4();
    if (r.bad) break;
    QelReqFetchCol(c, s, column, maxBytes);
    return 0;
  }
  case QEL_REQ_FETCHLINE: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqFetchLine(c, s);
    return 0;
  }
  case QEL_REQ_GETINFO: {
    short type = r.Int2();
    if (r.bad) break;
    QelReqGetInfo(c, type);
    return 0;
  }
  case QEL_REQ_GETTYPEINFO: {
    int s = r.Int4();
    short sqlType = r.Int2();
    if (r.bad) break;
    QelReqGetTypeInfo(c, s, sqlType);
    return 0;
  }
  case QEL_REQ_BINDPARAM: {
    int s = r.Int4();
    int nvalues = r.Int4();
    int nsets = r.Int4();
    if (r.bad) break;
    QelReqBindParam(c, s, nvalues, nsets, r.Position(), r.Rest(), QEL_REQ_BINDPARAM);
    return 0;
  }
  case QEL_REQ_PREPARE: {
    int s = r.Int4();
    char *text = r.Text();
    if (r.bad) break;
    QelReqPrepare(c, s, text, QEL_REQ_PREPARE);
    return 0;
  }
  case QEL_REQ_SETSTMTOPTION: {
    int s = r.Int4();
    short option = r.Int2();
    if (r.bad) break;
    if (!QelKnownStmtOption(option)) return 0;
    int value = r.Int4();
    if (r.bad) break;
    if (option == QEL_MAX_ROWS)
      QelSetMaxResultSize(c, s, value);
    else if (option == QEL_NOSCAN)
      QelSetNoScan(c, s, value);
    else
      QelSetMaxColSize(c, s, value);
    return 0;
  }
  case QEL_REQ_SPECIALCOLUMNS: {
    int s = r.Int4();
    short kind = r.Int2();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *table = r.Text();
    short scope = r.Int2();
    short nullable = r.Int2();
    if (r.bad) break;
    QelReqSpecialColumns(c, s, kind, qualifier, owner, table, scope, nullable);
    return 0;
  }
  case QEL_REQ_STATISTICS: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *table = r.Text();
    short unique = r.Int2();
    short accuracy = r.Int2();
    if (r.bad) break;
    QelReqStatistic(c, s, qualifier, owner, table, unique, accuracy);
    return 0;
  }
  case QEL_REQ_TABLES: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *table = r.Text();
    char *types = r.Text();
    if (r.bad) break;
    QelReqTables(c, s, qualifier, owner, table, types);
    return 0;
  }
  case QEL_REQ_TRANSACT: {
    short operation = r.Int2();
    if (r.bad) break;
    if (operation == QEL_COMMIT)
      QelCommit(c);
    else if (operation == QEL_ROLLBACK)
      QelRollback(c);
    else
      QelUnknownReqTransact(c);
    return 0;
  }
  case QEL_REQ_FREESTMT: {
    int s = r.Int4();
    short option = r.Int2();
    if (r.bad) break;
    QelReqFreeStmt(c, s, option);
    return 0;
  }
  case QEL_REQ_SETCONNECTOPTION: {
    short option = r.Int2();
    if (r.bad) break;
    if (!QelKnownConnectOption(option)) return 0;
    if (option == QEL_CURRENT_QUALIFIER) {
      char *qualifier = r.Text();
      if (r.bad) break;
      QelSetCurrentQualifier(c, qualifier);
      return 0;
    }
    int value = r.Int4();
    if (r.bad) break;
    switch (option) {
    case QEL_ACCESS_MODE: QelSetAccessMode(c, value); break;
    case QEL_AUTOCOMMIT: QelSetAutocommit(c, value); break;
    case QEL_TXN_ISOLATION: QelSetTxnIsolation(c, value); break;
    case QEL_MAX_COL_BLOCK: QelSetMaxColBlock(c, value); break;
    default: QelSetMaxRowBlock(c, value); break;
    }
    return 0;
  }
  case QEL_REQ_GETSTMTOPTION: {
    int s = r.Int4();
    short option = r.Int2();
    if (r.bad) break;
    if (option == QEL_MAX_ROWS)
      QelGetMaxResultSize(c, s);
    else if (option == QEL_NOSCAN)
      QelGetNoScan(c, s);
    else if (option == QEL_MAX_LENGTH)
      QelGetMaxColSize(c, s);
    return 0;
  }
  case QEL_REQ_GETCONNECTOPTION: {
    short option = r.Int2();
    if (r.bad) break;
    switch (option) {
    case QEL_ACCESS_MODE: QelGetAccessMode(c); break;
    case QEL_AUTOCOMMIT: QelGetAutocommit(c); break;
    case QEL_TXN_ISOLATION: QelGetTxnIsolation(c); break;
    case QEL_CURRENT_QUALIFIER: QelGetCurrentQualifier(c); break;
    case QEL_MAX_COL_BLOCK: QelGetMaxColBlock(c); break;
    case QEL_MAX_ROW_BLOCK: QelGetMaxRowBlock(c); break;
    default: break; // not served: no answer
    }
    return 0;
  }
  case QEL_REQ_EXECDIRECT: {
    int s = r.Int4();
    char *text = r.Text();
    int nvalues = r.Int4();
    int nsets = r.Int4();
    if (r.bad) break;
    QelReqExecDirect(c, s, text, nvalues, nsets, r.Position(), r.Rest(), QEL_REQ_EXECDIRECT);
    return 0;
  }
  case QEL_REQ_FOREIGNKEYS: {
    int s = r.Int4();
    char *pkQualifier = r.Text();
    char *pkOwner = r.Text();
    char *pkTable = r.Text();
    char *fkQualifier = r.Text();
    char *fkOwner = r.Text();
    char *fkTable = r.Text();
    if (r.bad) break;
    QelReqForeignKeys(c, s, pkQualifier, pkOwner, pkTable, fkQualifier, fkOwner, fkTable);
    return 0;
  }
  case QEL_REQ_PRIMARYKEYS: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *table = r.Text();
    if (r.bad) break;
    QelReqPrimaryKeys(c, s, qualifier, owner, table);
    return 0;
  }
  case QEL_REQ_NATIVESQL: {
    char *text = r.Text();
    if (r.bad) break;
    QelReqNativeSql(c, text);
    return 0;
  }
  case QEL_REQ_PROCEDURES: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *procedure = r.Text();
    if (r.bad) break;
    QelReqProcedures(c, s, qualifier, owner, procedure);
    return 0;
  }
  case QEL_REQ_PROCEDURECOLUMNS: {
    int s = r.Int4();
    char *qualifier = r.Text();
    char *owner = r.Text();
    char *procedure = r.Text();
    char *column = r.Text();
    if (r.bad) break;
    QelReqProcedureColumns(c, s, qualifier, owner, procedure, column);
    return 0;
  }
  case QEL_REQ_MORERESULTS: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqMoreResults(c, s);
    return 0;
  }
  case QEL_REQ_SETCURSORNAME: {
    int s = r.Int4();
    char *name = r.Text();
    if (r.bad) break;
    QelReqSetCursorName(c, s, name);
    return 0;
  }
  case QEL_REQ_GETCURSORNAME: {
    int s = r.Int4();
    if (r.bad) break;
    QelReqGetCursorName(c, s);
    return 0;
  }
  case QEL_REQ_CAPABILITY: QelReqCapability(c); return 0;
  default: QelUnknownCode(c); return 0;
  }
  return QelCutShort(code);
}
