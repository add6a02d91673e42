// The Oracle back end's answers: every QelAsw* sender fills the shared
// layouts (common/answers) with the Oracle values and the error triple as
// it stands; and the three handlers that only answer (column binding, an
// unknown request code, the list of served functions).
#include <algorithm>
#include <cstring>
#include <string>

#include "answers.h"
#include "backend.h"
#include "qelhandlers.h"

namespace {

constexpr short Answer(int request) { return static_cast<short>(request + QEL_ANSWER_DELTA); }

// A statement answer without a body.
void QelAswPlain(CSHandle c, int request, int handle) {
  AswEnd(AswBeginOne(c, Answer(request), true, handle));
}

// A connection answer without a body.
void QelAswPlainConnection(CSHandle c, int request) {
  AswEnd(AswBeginOne(c, Answer(request), false, 0));
}

// How many of the statement's first `columns` columns it has descriptors
// for: a count never promises more entries than follow it.
int QelColumnsOf(const OraStmtSlot &stmt, int columns) {
  return std::clamp(columns, 0, static_cast<int>(stmt.ColDescs.size()));
}

// Int2 m and m column formats.
void QelColumnFormats(CSHandle t, const OraStmtSlot &stmt, int columns) {
  int m = QelColumnsOf(stmt, columns);
  CSSendInt2(t, m);
  for (int i = 0; i < m; i++) {
    const OraColDesc &col = stmt.ColDescs[i];
    AswColumnFormat(t, ColumnFormat{col.WireType, col.SqlType, col.PrecisionSent, col.ScaleSent});
  }
}

// Int4 set, Int4 n, n row counts.
void QelSetCounts(CSHandle t, int set, int count, const int32_t *rowCounts) {
  if (rowCounts == nullptr || count < 0) count = 0;
  CSSendInt4(t, set);
  CSSendInt4(t, count);
  for (int i = 0; i < count; i++) CSSendInt4(t, rowCounts[i]);
}

// The display size of a column in answer 2005, by its SQL type.
int QelDisplaySize(const OraColDesc &col) {
  switch (col.SqlType) {
  case 1:
  case 2:
  case 3:
  case -2: return col.BufSize;
  case 12:
  case -1:
  case -3:
  case -4: return col.PrecisionSent;
  case 4:
  case 7: return 4;
  case 5: return 2;
  case 6:
  case 8: return 8;
  case 9:
  case 10: return 6;
  case 11: return 16;
  case -6:
  case -7: return 1;
  case -5: return 40;
  default: return 0;
  }
}

// The type name of a column in answer 2005, by its Oracle type.
const char *QelTypeName(const OraColDesc &col) {
  switch (col.DbType) {
  case 1: return "VARCHAR2";
  case 2:
    switch (col.SqlType) {
    case 2:
    case 3: return col.Scale != 0 ? "NUMBER" : "NUMERIC";
    case 4: return "NUMBER(10)";
    case 5: return "NUMBER(5)";
    case 6:
    case 8: return "FLOAT(49)";
    case 7: return "FLOAT(23)";
    case -7: return "NUMBER(1)";
    case -6: return "NUMBER(3)";
    case -5: return "INTEGER";
    default: return "NUMBER";
    }
  case 8: return "LONG VARCHAR";
  case 11: return "ROWID";
  case 12: return "DATE";
  case 23: return "RAW";
  case 24: return "LONG RAW";
  case 96: return "CHAR";
  case 106: return "MLSLABEL";
  default: return "LONG RAW";
  }
}

// The flags of a column in answer 2005.
short QelColumnFlags(const OraColDesc &col) {
  short flags = 0x40;
  if (col.NullOk != 0) flags |= 0x01;
  switch (col.DbType) {
  case 2: flags |= 0x02; break;
  case 11: flags |= 0x08; break;
  case 1:
  case 8:
  case 96: flags |= 0x10; break;
  default: break;
  }
  flags |= (col.DbType == 23 || col.DbType == 24) ? 0x100 : 0x80;
  return flags;
}

} // namespace

void QelAswAllocStmt(CSHandle c, int clientHandle, int statement) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_ALLOCSTMT), true, clientHandle);
  CSSendInt4(t, statement);
  AswEnd(t);
}

void QelAswBindCol(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_BINDCOL, handle); }

void QelAswCancel(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_CANCEL, handle); }

void QelAswConnect(CSHandle c, short rowLimitMode, int rowLimitValue, int rowLimitMax) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_CONNECT), false, 0);
  CSSendInt2(t, rowLimitMode);
  CSSendInt4(t, rowLimitValue);
  CSSendInt4(t, rowLimitMax);
  AswEnd(t);
}

void QelAswDescribeCol(CSHandle c, int handle, short columns, const OraStmtSlot &stmt) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_DESCRIBECOL), true, handle);
  int m = QelColumnsOf(stmt, columns);
  CSSendInt2(t, m);
  for (int i = 0; i < m; i++) {
    const OraColDesc &col = stmt.ColDescs[i];
    std::string name(col.Name, strnlen(col.Name, sizeof col.Name));
    AswDescribeCol(t, DescribeColEntry{name.c_str(), QelDisplaySize(col), QelTypeName(col),
                                       QelColumnFlags(col)});
  }
  AswEnd(t);
}

void QelAswDisconnect(CSHandle c) {
  CSIfTracePrintTrace("QelAswDisconnect()\n");
  QelAswPlainConnection(c, QEL_REQ_DISCONNECT);
}

void QelAswError(CSHandle c, int handle, const char *text) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_ERROR), true, handle);
  CSSendNTS(t, text != nullptr ? text : "");
  AswEnd(t);
}

void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_EXECUTE), true, handle);
  QelSetCounts(t, set, count, rowCounts);
  CSSendInt2(t, 0); // the Oracle agent describes its columns at prepare
  AswEnd(t);
}

void QelAswFetchCol(CSHandle c, int handle) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_FETCHCOL), true, handle);
  AswPieceFailure(t);
  AswEnd(t);
}

void QelAswFetchLine(CSHandle c, int handle) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_FETCHLINE), true, handle);
  AswEmptyRows(t);
  AswEnd(t);
}

void QelAswGetInfo(CSHandle c, const char *text, int value4, short value2) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_GETINFO), false, 0);
  AswInfoValue(t, text, value4, value2);
  AswEnd(t);
}

void QelAswBindParam(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_BINDPARAM, handle); }

void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, short columns,
                   const OraStmtSlot &stmt) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_PREPARE), true, handle);
  CSSendInt2(t, resultSet);
  CSSendInt2(t, markers);
  QelColumnFormats(t, stmt, columns);
  AswEnd(t);
}

void QelAswSetStmtOption(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_SETSTMTOPTION, handle); }

void QelAswTransact(CSHandle c) { QelAswPlainConnection(c, QEL_REQ_TRANSACT); }

void QelAswFreeStmt(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_FREESTMT, handle); }

void QelAswSetConnectOption(CSHandle c) { QelAswPlainConnection(c, QEL_REQ_SETCONNECTOPTION); }

void QelAswGetStmtOption(CSHandle c, int handle, int value) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_GETSTMTOPTION), true, handle);
  CSSendInt2(t, ASW_KIND_INT4);
  CSSendInt4(t, value);
  AswEnd(t);
}

void QelAswGetConnectOption(CSHandle c, short kind, int value, const char *text) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_GETCONNECTOPTION), false, 0);
  AswOptionValue(t, kind, value, text);
  AswEnd(t);
}

void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const OraStmtSlot &stmt) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_EXECDIRECT), true, handle);
  CSSendInt2(t, resultSet);
  QelSetCounts(t, set, count, rowCounts);
  bool failed = QELComponentError == QEL_AGENT_ERROR || QELComponentError == QEL_DBMS_ERROR;
  QelColumnFormats(t, stmt, failed ? 0 : stmt.NbCols);
  AswEnd(t);
}

void QelAswNativeSql(CSHandle c, const char *text, int length) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_NATIVESQL), false, 0);
  AswCountedText(t, text, length);
  AswEnd(t);
}

void QelAswMoreResults(CSHandle c, int handle, short flag) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_MORERESULTS), true, handle);
  CSSendInt2(t, flag);
  AswEnd(t);
}

void QelAswSetCursorName(CSHandle c, int handle) { QelAswPlain(c, QEL_REQ_SETCURSORNAME, handle); }

void QelAswGetCursorName(CSHandle c, int handle, const char *name) {
  CSHandle t = AswBeginOne(c, Answer(QEL_REQ_GETCURSORNAME), true, handle);
  CSSendNTS(t, name != nullptr ? name : "");
  AswEnd(t);
}

void QelAswCapability(CSHandle c, const unsigned char *map) { AswSendCapability(c, map); }

// Column binding is the client's business: the agent keeps nothing and
// answers with the triple of the previous request.  A statement number
// that names no statement in use is refused.
void QelReqBindCol(CSHandle c, int s, short column, char *cursor, int rest) {
  (void)column;
  (void)cursor;
  (void)rest;
  CSIfTracePrintTrace("QelReqBindCol()\n");
  const OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QELComponentError = QEL_AGENT_ERROR;
    QELODBCError = QEL_S1000;
    QELNativeError = 0;
    QelAswBindCol(c, 0);
    return;
  }
  QelAswBindCol(c, slot->ClientHandle);
}

void QelUnknownCode(CSHandle c) {
  CSIfTracePrintTrace("QelUnknownCode()\n");
  AswSendUnknown(c);
}

void QelReqCapability(CSHandle c) {
  unsigned char map[ASW_CAPABILITY_MAP_SIZE];
  AswCapabilityMap(map);
  QelAswCapability(c, map);
}
