// The shared answer senders: see qelsenders.h.
#include "qelsenders.h"

namespace {

// A statement answer without a body.
void Plain(CSHandle c, int request, int handle) {
  // Statement answers pass true with the client's handle to QelBeginAnswer, and connection answers
  // pass false and 0. AswEnd follows directly, so the answer is its head alone.
  AswEnd(QelBeginAnswer(c, QelAnswerCode(request), true, handle));
}

// A connection answer without a body.
void PlainConnection(CSHandle c, int request) {
  AswEnd(QelBeginAnswer(c, QelAnswerCode(request), false, 0));
}

} // namespace

// The head carries the handle the client chose, and the body is only the agent's statement number
// as 4 bytes.
void QelAswAllocStmt(CSHandle c, int clientHandle, int statement) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_ALLOCSTMT), true, clientHandle);
  CSSendInt4(t, statement);
  AswEnd(t);
}

void QelAswBindCol(CSHandle c, int handle) { Plain(c, QEL_REQ_BINDCOL, handle); }

void QelAswCancel(CSHandle c, int handle) { Plain(c, QEL_REQ_CANCEL, handle); }

// A connection answer carrying the row-limit triple: the mode as 2 bytes, then the value and the
// maximum as 4 bytes each, 10 bytes in all.
void QelAswConnect(CSHandle c, short rowLimitMode, int rowLimitValue, int rowLimitMax) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_CONNECT), false, 0);
  CSSendInt2(t, rowLimitMode);
  CSSendInt4(t, rowLimitValue);
  CSSendInt4(t, rowLimitMax);
  AswEnd(t);
}

void QelAswDisconnect(CSHandle c) {
  CSIfTracePrintTrace("QelAswDisconnect()\n");
  PlainConnection(c, QEL_REQ_DISCONNECT);
}

// A null text goes out as an empty string, so the body always holds one terminated string for the
// client to read.
void QelAswError(CSHandle c, int handle, const char *text) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_ERROR), true, handle);
  CSSendNTS(t, text != nullptr ? text : "");
  AswEnd(t);
}

void QelAswFetchCol(CSHandle c, int handle) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_FETCHCOL), true, handle);
  AswPieceFailure(t);
  AswEnd(t);
}

// The code comes from the caller rather than from a request, so a block can go out under another
// answer code. The body is whatever AswEmptyRows writes.
void QelAswFetchBlock(CSHandle c, short code, int handle) {
  CSHandle t = QelBeginAnswer(c, code, true, handle);
  AswEmptyRows(t);
  AswEnd(t);
}

void QelAswFetchLine(CSHandle c, int handle) {
  QelAswFetchBlock(c, QelAnswerCode(QEL_REQ_FETCHLINE), handle);
}

void QelAswGetInfo(CSHandle c, const char *text, int value4, short value2) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_GETINFO), false, 0);
  AswInfoValue(t, text, value4, value2);
  AswEnd(t);
}

void QelAswBindParam(CSHandle c, int handle) { Plain(c, QEL_REQ_BINDPARAM, handle); }

void QelAswSetStmtOption(CSHandle c, int handle) { Plain(c, QEL_REQ_SETSTMTOPTION, handle); }

void QelAswTransact(CSHandle c) { PlainConnection(c, QEL_REQ_TRANSACT); }

void QelAswFreeStmt(CSHandle c, int handle) { Plain(c, QEL_REQ_FREESTMT, handle); }

void QelAswSetConnectOption(CSHandle c) { PlainConnection(c, QEL_REQ_SETCONNECTOPTION); }

// The value is always tagged ASW_KIND_INT4 ahead of its 4 bytes, whatever option was asked.
void QelAswGetStmtOption(CSHandle c, int handle, int value) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_GETSTMTOPTION), true, handle);
  CSSendInt2(t, ASW_KIND_INT4);
  CSSendInt4(t, value);
  AswEnd(t);
}

void QelAswGetConnectOption(CSHandle c, short kind, int value, const char *text) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_GETCONNECTOPTION), false, 0);
  AswOptionValue(t, kind, value, text);
  AswEnd(t);
}

void QelAswNativeSql(CSHandle c, const char *text, int length) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_NATIVESQL), false, 0);
  AswCountedText(t, text, length);
  AswEnd(t);
}

void QelAswMoreResults(CSHandle c, int handle, short flag) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_MORERESULTS), true, handle);
  CSSendInt2(t, flag);
  AswEnd(t);
}

void QelAswSetCursorName(CSHandle c, int handle) { Plain(c, QEL_REQ_SETCURSORNAME, handle); }

void QelAswGetCursorName(CSHandle c, int handle, const char *name) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_GETCURSORNAME), true, handle);
  CSSendNTS(t, name != nullptr ? name : "");
  AswEnd(t);
}

// Goes straight to AswSendCapability, with no QelBeginAnswer here.
void QelAswCapability(CSHandle c, const unsigned char *map) { AswSendCapability(c, map); }

// A null array or a negative count sends a count of 0 and no entries, so the count always matches
// what follows. Example: set 2, count 3 and {5, 0, 7} send 2, 3, 5, 0, 7 as five 4-byte fields;
// count -1 sends 2, 0.
void QelSendSetCounts(CSHandle t, int set, int count, const int32_t *rowCounts) {
  if (rowCounts == nullptr || count < 0) count = 0;
  CSSendInt4(t, set);
  CSSendInt4(t, count);
  for (int i = 0; i < count; i++) CSSendInt4(t, rowCounts[i]);
}

// Answers a failed request with the answer shape its origin expects, carrying zero counts, no rows
// and QelNoFormat. Origins not listed, such as exec-direct, get the exec-direct shape with the
// given flag and set.
void QelAnswerFailure(CSHandle c, int origin, int handle, short flag, int set) {
  switch (origin) {
  case QEL_REQ_PREPARE: QelSendPrepare(c, handle, flag, 0, 0, QelNoFormat); break;
  case QEL_REQ_NATIVESQL: QelAswNativeSql(c, nullptr, 0); break;
  case QEL_REQ_BINDPARAM: QelAswBindParam(c, handle); break;
  case QEL_REQ_EXECUTE: QelSendExecute(c, handle, set, 0, nullptr, 0, QelNoFormat); break;
  case QEL_REQ_MORERESULTS: QelAswMoreResults(c, handle, flag); break;
  default: QelSendExecDirect(c, handle, flag, set, 0, nullptr, 0, QelNoFormat); break;
  }
}

// Fixed types get a fixed size (INTEGER 4, DOUBLE 8, TIMESTAMP 16), and the policy decides the
// rest. Example: VARCHAR with rowSize 50 and precision 20 gives 50 when varcharByBuffer is set,
// else 20. An unlisted type gives rowSize or 0, according to otherByBuffer.
int QelDisplaySize(int sqlType, int rowSize, int precision, const QelDisplayPolicy &policy) {
  switch (sqlType) {
  case QEL_SQL_CHAR:
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL:
  case QEL_SQL_BINARY: return rowSize;
  case QEL_SQL_VARCHAR: return policy.varcharByBuffer ? rowSize : precision;
  case QEL_SQL_LONGVARCHAR:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_LONGVARBINARY: return precision;
  case QEL_SQL_INTEGER:
  case QEL_SQL_REAL: return 4;
  case QEL_SQL_SMALLINT: return 2;
  case QEL_SQL_TINYINT: return policy.tinyint;
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE: return 8;
  case QEL_SQL_DATE:
  case QEL_SQL_TIME: return 6;
  case QEL_SQL_TIMESTAMP: return 16;
  case QEL_SQL_BIT: return 1;
  case QEL_SQL_BIGINT: return 40;
  default: return policy.otherByBuffer ? rowSize : 0;
  }
}
