// What a back end tells the shared back-end modules (common/backend) about
// itself, and what they ask of it.  The shared modules hold the protocol
// rules that every back end repeats: the error store, the plain answer
// senders, the handlers every agent has (cancel, capability, unknown code,
// column binding), the statement table with cursor names and statement
// options, the block-size connection options, the parameter records, the
// info-table engine and the catalog result shapes.
//
// A back end links them and defines, once:
//   QelBackendPolicy QelPolicy = {...};      its differences (below)
//   QelStmtCommon *QelStmtAt(int s);         statement s in use, or null
//   int QelStmtCount();                      the table's size (slots)
// and the handlers of its own (qelhandlers.h) that the shared modules do
// not define.  Nothing here is chosen at run time: the link chooses the
// back end, and with it these definitions.
#ifndef ZOR_QELBACKEND_H
#define ZOR_QELBACKEND_H

#include "qelproto.h"

struct QelStmtCommon;

// How the error store keeps what handlers record (qelerrors.h).
enum QelErrorMode {
  QEL_ERRORS_REPLACE, // one triple, the last recorded (Oracle, Informix)
  QEL_ERRORS_APPEND   // a list of every triple since the last answer (Sybase)
};

struct QelBackendPolicy {
  QelErrorMode errors;
  // Default cursor names are this prefix and the 0-based slot
  // ("SQL_CURORA", "SQL_CURSYB", "SQL_CURIFX").
  const char *cursorPrefix;
  // The longest cursor name accepted: 30, or 18 in the Informix agent.
  int cursorNameMax;
  // Whether QelUnknownCode writes its trace line (the Informix agent's
  // does not).
  bool traceUnknownCode;
  // The largest value of connection option 1001 (MaxColBlock), 0 for no
  // bound (the Oracle agent's long reads stop at 65535).
  int maxColBlockLimit;
};

// Defined by the back end: its policy.  Read-only for the back ends; a test
// program that stands in for a back end may change it between tests.
extern QelBackendPolicy QelPolicy;

// Defined by the back end: the common part of statement number s (slot
// s - 1) when 1 <= s <= QelStmtCount() and the slot is in use, else null.
QelStmtCommon *QelStmtAt(int s);
// Defined by the back end: the number of slots of its statement table.
int QelStmtCount();

#endif
