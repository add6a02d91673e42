// The answer senders every back end shares: one answer each, with the
// error part of the error store (qelerrors.h) as it stands, in the layouts
// of common/answers.  A back end's own senders (answers.cpp in its folder)
// are only those whose body comes from its statement records: the column
// formats of 2008, 2014, 2024 and the entries of 2005; they write them with
// the QelSend* templates below, so every layout is written here once.
//
// QelAnswerFailure is the one failure answer of a request that a handler
// ran on another request's behalf: it answers in the caller's code
// (origin) with no result, whatever the failing handler's own code.
#ifndef ZOR_QELSENDERS_H
#define ZOR_QELSENDERS_H

#include <stdint.h>

#include <algorithm>
#include <string>

#include "answers.h"
#include "cslayer.h"
#include "qelerrors.h"
#include "qelproto.h"

constexpr short QelAnswerCode(int request) {
  return static_cast<short>(request + QEL_ANSWER_DELTA);
}

void QelAswAllocStmt(CSHandle c, int clientHandle, int statement);                      // 2000
void QelAswBindCol(CSHandle c, int handle);                                             // 2001
void QelAswCancel(CSHandle c, int handle);                                              // 2002
void QelAswConnect(CSHandle c, short rowLimitMode, int rowLimitValue, int rowLimitMax); // 2004
void QelAswDisconnect(CSHandle c);                          // 2006, traced
void QelAswError(CSHandle c, int handle, const char *text); // 2007
void QelAswFetchCol(CSHandle c, int handle);                // 2009, the failure form
void QelAswFetchLine(CSHandle c, int handle);               // 2010, the short form
// The short form of a row-block answer in code 2010 or 2025: no row, end
// state 0 (a row block that ends on an error with the error part in a
// 2025 of its own ends so).
void QelAswFetchBlock(CSHandle c, short code, int handle);
void QelAswGetInfo(CSHandle c, const char *text, int value4, short value2);       // 2011
void QelAswBindParam(CSHandle c, int handle);                                     // 2013
void QelAswSetStmtOption(CSHandle c, int handle);                                 // 2015
void QelAswTransact(CSHandle c);                                                  // 2019
void QelAswFreeStmt(CSHandle c, int handle);                                      // 2020
void QelAswSetConnectOption(CSHandle c);                                          // 2021
void QelAswGetStmtOption(CSHandle c, int handle, int value);                      // 2022, kind 3
void QelAswGetConnectOption(CSHandle c, short kind, int value, const char *text); // 2023
void QelAswNativeSql(CSHandle c, const char *text, int length);                   // 2029
void QelAswMoreResults(CSHandle c, int handle, short flag);                       // 2032
void QelAswSetCursorName(CSHandle c, int handle);                                 // 2033
void QelAswGetCursorName(CSHandle c, int handle, const char *name);               // 2034
void QelAswCapability(CSHandle c, const unsigned char *map);                      // 2035

// Int4 set, Int4 n and n row counts (none when rowCounts is null or n < 0).
void QelSendSetCounts(CSHandle t, int set, int count, const int32_t *rowCounts);

// Int2 m and m column formats, formatOf(i) giving column i (from 0).
template <class FormatOf> void QelSendColumnFormats(CSHandle t, int m, FormatOf formatOf) {
  CSSendInt2(t, m);
  for (int i = 0; i < m; i++) AswColumnFormat(t, formatOf(i));
}

// What every back end's result column holds for the answers that describe
// it (the name and display size of 2005, the column format of 2008, 2014,
// 2024 and 2032) and for its fetches: the bytes per row of its buffer and
// of its current long value those delivered by request 1009.  The back
// ends' column entries derive from it.
//
// DbType is the type code the engine's client layer described the column
// with (or the catalog kind's), in that layer's own numbering: Oracle's
// internal types (1 VARCHAR2, 2 NUMBER, 96 CHAR, ...), Client-Library's
// CS_*_TYPE datatypes (after the user-type correction), the Informix
// engine's SQLCHAR (0) ... SQLINTERVAL (14).  All of them fit an int16_t.
//
// Nullable is what the describe step (or the catalog column) says of NULL,
// made 1 or 0 where each back end describes its columns: 1 the column may
// hold NULL, 0 it never does.  Answer 2005 sends it as its flag 0x01.
struct QelColumnCore {
  char Name[80] = {};        // the column's name, terminated, at most 79
  int32_t DisplaySize = 0;   // from the describe step, or the catalog kind's
  int16_t DbType = 0;        // the engine's type code (above)
  int16_t Nullable = 0;      // 1 may hold NULL, 0 never (above)
  int16_t WireType = 0;      // how values travel
  int16_t SqlType = 0;       // ODBC SQL type reported
  int32_t PrecisionSent = 0; // precision in ColumnFormat
  int16_t ScaleSent = 0;     // scale in ColumnFormat
  int32_t BufSize = 0;       // bytes per row in the column's buffer
  int32_t LongRead = 0;      // bytes of the current long value delivered
};

// The column formats of a statement's column table (entries deriving from
// QelColumnCore), for the senders below.
template <class Entries> auto QelFormatOf(const Entries &entries) {
  return [&entries](int i) {
    const QelColumnCore &col = entries[static_cast<size_t>(i)];
    return ColumnFormat{col.WireType, col.SqlType, col.PrecisionSent, col.ScaleSent};
  };
}

// How many of a statement's first `columns` columns its column table
// (entries) has entries for: a count never promises more formats or
// entries than follow it.
template <class Entries> int QelColumnsOf(const Entries &entries, int columns) {
  return std::clamp(columns, 0, static_cast<int>(entries.size()));
}

// One result column of answer 2005 (DescribeColEntry with its texts).
struct QelDescribeEntry {
  std::string name;
  int displaySize = 0;
  std::string typeName;
  short flags = 0;
};

// The display size 2005 gives a column, by its SQL type: its buffer's
// bytes per row (rowSize) for CHAR, NUMERIC, DECIMAL and BINARY, the
// precision sent for the variable and long types, the size of the value
// for the others.  What the back ends answer differently is the policy:
// VARCHAR by its buffer instead of its precision, the size of TINYINT, and
// the buffer or 0 for a type outside ODBC 2.0's.
struct QelDisplayPolicy {
  bool varcharByBuffer;
  int tinyint;
  bool otherByBuffer;
};
int QelDisplaySize(int sqlType, int rowSize, int precision, const QelDisplayPolicy &policy);

// 2005: Int2 m and the m entries, entryOf(i) giving column i (from 0).
template <class EntryOf> void QelSendDescribeCol(CSHandle c, int handle, int m, EntryOf entryOf) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_DESCRIBECOL), true, handle);
  CSSendInt2(t, m);
  for (int i = 0; i < m; i++) {
    const QelDescribeEntry e = entryOf(i);
    AswDescribeCol(t, DescribeColEntry{e.name.c_str(), e.displaySize, e.typeName.c_str(), e.flags});
  }
  AswEnd(t);
}

// 2014: Int2 result-set flag, Int2 markers, the m column formats.
template <class FormatOf>
void QelSendPrepare(CSHandle c, int handle, short resultSet, short markers, int m,
                    FormatOf formatOf) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_PREPARE), true, handle);
  CSSendInt2(t, resultSet);
  CSSendInt2(t, markers);
  QelSendColumnFormats(t, m, formatOf);
  AswEnd(t);
}

// 2008: the set counts and the m column formats.
template <class FormatOf>
void QelSendExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts, int m,
                    FormatOf formatOf) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_EXECUTE), true, handle);
  QelSendSetCounts(t, set, count, rowCounts);
  QelSendColumnFormats(t, m, formatOf);
  AswEnd(t);
}

// 2024: Int2 result-set flag, the set counts and the m column formats;
// no formats when the answer carries an error (QelHasError), unless the
// caller keeps them listed (keepColumns).
template <class FormatOf>
void QelSendExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                       const int32_t *rowCounts, int m, FormatOf formatOf,
                       bool keepColumns = false) {
  const bool failed = QelHasError(); // before the head empties a pending list
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_EXECDIRECT), true, handle);
  CSSendInt2(t, resultSet);
  QelSendSetCounts(t, set, count, rowCounts);
  QelSendColumnFormats(t, failed && !keepColumns ? 0 : m, formatOf);
  AswEnd(t);
}

// No column formats, no describe entries.
inline ColumnFormat QelNoFormat(int) { return ColumnFormat{}; }
inline QelDescribeEntry QelNoEntry(int) { return QelDescribeEntry{}; }

// The failure answer in the code of origin, with the error store as it
// stands and no result: 2014 (flag, no markers, no columns), 2029 (no
// text), 2013, 2008 (set, no counts, no columns), 2032 (flag), and 2024
// (flag, set, no counts, no columns) for execute-direct and the catalog
// requests.
void QelAnswerFailure(CSHandle c, int origin, int handle, short flag, int set);

#endif
