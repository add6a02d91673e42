// Parameter values (requests 1013 and 1024) as every back end reads and
// checks them, before it converts them in its own way.
//
//   QelParam            one value of one set as it arrived, kept in the
//                       statement's Params at (set - 1) * NbMarkers +
//                       (parameter - 1), set and parameter from 1
//   QelParamsFor*       the entry list sized for the markers and the sets
//   QelReadParamHead,   one ParamValue record read through a bounded cursor
//   QelReadParamRecord  and checked: a record cut short or out of bounds is
//                       refused (the caller answers (3, 10, 0)) before
//                       anything is stored
//   the value checks    days and times, numeric and date texts, the ranges
//                       of the SQL types
#ifndef ZOR_QELPARAMS_H
#define ZOR_QELPARAMS_H

#include <stdint.h>

#include <string_view>
#include <vector>

#include "cslayer.h"
#include "datevalue.h"
#include "qelproto.h"

struct QelStmtCommon;

// One parameter value of one set: its bytes in the back end's in-memory
// form (empty for a NULL or an absent value), its length, its WireType
// (15 and 16 kept as 9 and 10) and the description the client sent.
struct QelParam {
  std::vector<unsigned char> Value;
  int32_t Length = 0;
  int16_t WireType = 0;
  int16_t SqlType = 0;
  int32_t Precision = 0;
  int16_t Scale = 0;
  int16_t Flag = 0; // 0 NULL, 1 a value, 2 a piece appended
  bool operator==(const QelParam &) const = default;
};

// Most parameter sets one request may ask for.
constexpr int QEL_SETS_MAX = 32767;
// Bytes of a ParamValue record's head (below): every record takes at least
// these.
constexpr int QEL_PARAM_HEAD_BYTES = 20;

// Whether a bind request of nvalues records in rest bytes may ask for nsets
// sets of markers values: 1 to QEL_SETS_MAX sets, no more records than the
// bytes hold, and the entries of the sets after the first (the first set's
// are made at preparation) no more than the records those bytes hold.  So
// what a request makes grows with its length, whatever counts it gives.
// Callers refuse anything else (3, 10, 0) before making or reading
// anything.
bool QelSetsFit(int nsets, int markers, int nvalues, int rest);

// At preparation: room for one set of markers entries (entries are only
// added, never dropped), and one SetRows entry.
void QelParamsForMarkers(QelStmtCommon &slot, int markers);
// At binding of nsets sets: room for nsets x NbMarkers entries, the entries
// added after the first set's starting empty; with more than one set (or
// no SetRows entry yet) SetRows becomes nsets zeros.
void QelParamsForSets(QelStmtCommon &slot, int nsets);
// Every entry and SetRows released (reset and drop).
void QelParamsClear(QelStmtCommon &slot);

// The head of a ParamValue record: Int4 set, Int2 parameter, Int2 kind,
// Int2 WireType, Int2 SQL type, Int4 precision, Int2 scale, Int2 data flag.
struct QelParamHead {
  int set = 0;
  short param = 0, kind = 0, wire = 0, sqlType = 0;
  int precision = 0;
  short scale = 0, flag = 0;
};

// Reads the head at the cursor; false when the record is cut short.
bool QelReadParamHead(CSCursor &cur, QelParamHead &head);

// The WireType a value is kept as: 15 as 9, 16 as 10.
inline int QelKeptWireType(int wire) {
  return wire == QEL_W_SHORTCHAR ? QEL_W_CHAR : (wire == QEL_W_SHORTBINARY ? QEL_W_BINARY : wire);
}
// Wire types whose values carry a length (9, 10, 15, 16).
inline bool QelIsCountedWireType(int wire) {
  return wire == QEL_W_CHAR || wire == QEL_W_BINARY || wire == QEL_W_SHORTCHAR ||
         wire == QEL_W_SHORTBINARY;
}

// One ParamValue record, read whole.
struct QelParamRecord {
  QelParamHead head;
  int wire = 0; // kept WireType (QelKeptWireType)
  // Fixed-size types (1 to 8, 11 to 14), read whatever the data flag says:
  int64_t integer = 0; // 1, 2, 3, 11, 12, 13, 14: the value, signed or not by type
  float real4 = 0;     // 4
  double real8 = 0;    // 5
  DateValue date;      // 6 (hour, minute, second), 7 (year, month, day), 8 (all, fraction)
  // Counted types: the bytes in the request (flag 1 or 2), null for flag 0.
  const char *bytes = nullptr;
  int32_t length = 0;
};

// Reads one record and checks it: set in 1..nsets, parameter in
// 1..markers, a counted value with a length of at least 0, a data flag of
// 0, 1 or 2 and its bytes within the request.  Any other WireType reads no
// value (the conversion refuses it).  false: the record is refused and the
// cursor's position is undefined.
bool QelReadParamRecord(CSCursor &cur, int nsets, int markers, QelParamRecord &record);

// ---------------------------------------------------------------------------
// Values sent in pieces (data flag 2): each piece goes behind the value kept
// for the same set and parameter.

// The longest value pieces may make: the long types of the three DBMSs
// (LONG and LONG RAW, TEXT and IMAGE, TEXT and BYTE) hold at most 2^31 - 1
// bytes.  A piece that would pass it is refused with (3, 57, 0) before
// anything is appended.
constexpr int64_t QEL_VALUE_MAX = 2147483647;
bool QelPieceFits(size_t held, int32_t piece);

// Appends length bytes to value in place.  The room grows geometrically, so
// a value sent in n pieces costs about its own length to assemble, not n
// times it.
void QelAppendPiece(std::vector<unsigned char> &value, const char *bytes, int32_t length);

// Whether the record at the cursor (when more records are to be read) is a
// further piece of the value of head: the same set and parameter, data flag
// 2, the same kept WireType wire.  The cursor does not move.  A value is
// converted once, with its last piece.
bool QelPieceFollows(const CSCursor &cur, bool more, const QelParamHead &head, int wire);

// ---------------------------------------------------------------------------
// Value checks.

// The indicator passed for every NULL value (-1).
extern int16_t tonull;
// Whether day is a day of month (1 to 12); February always allows 29.
bool QelValidDay(int month, int day);
bool QelValidTime(int hour, int minute, int second);

// Digits with at most one point and a sign in front (an empty text
// passes).
bool QelIsNumericText(std::string_view text);

// A date text (yyyy-mm-dd), a time text (hh:mm:ss) or a timestamp text
// (yyyy-mm-dd, one blank, hh:mm:ss), the time followed by nothing or by '.'
// and digits.  The text ends at its first NUL.  ok: the form and its fields
// are valid days and times; fraction: a fraction digit other than 0.
struct QelDateText {
  bool ok = false;
  bool hasDate = false, hasTime = false, fraction = false;
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
QelDateText QelReadDateText(std::string_view text);

// SQL types a number must not be converted to (the binary and the date
// types).
bool QelIsBinaryTarget(int sqlType);
// The SQL types of ODBC 2.0 (-7 to 12 but 0).
bool QelIsKnownSqlType(int sqlType);
// The range of an integer SQL type (BIT 0..1, TINYINT -128..127, SMALLINT
// -32768..32767, INTEGER and BIGINT the 32-bit range); false for the other
// types.
bool QelIntegerRange(int sqlType, double &low, double &high);
// Whether an integer that arrived as a size-byte WireType (signed or not)
// is out of the range of the SQL type: asSigned is the same bytes read
// signed (a bit value must be 0 or 1 in its byte).  An unsigned 4-byte
// value bound to SMALLINT may reach smallintUnsignedMax, the back end's
// choice (65535 reads the value as the column's unsigned form).
bool QelIntegerOutOfRange(int sqlType, int size, bool isSigned, int64_t value, int64_t asSigned,
                          int64_t smallintUnsignedMax = 65535);
// Whether a real (truncated: its integral part) is out of the range of the
// SQL type, numericMax bounding NUMERIC and DECIMAL (and FLOAT for a double);
// *fractionCheck: a lost fraction is to be reported (the integer types).
bool QelRealOutOfRange(int sqlType, bool isDouble, double value, double truncated,
                       double numericMax, bool *fractionCheck);

#endif
