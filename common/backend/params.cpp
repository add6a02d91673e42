// Parameter records and value checks: see qelparams.h.
#include "qelparams.h"

#include <algorithm>

#include "qelstmt.h"
#include "translate.h"

int16_t tonull = -1;
namespace {
// Days of the months January to December.
const int32_t DDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
} // namespace

bool QelSetsFit(int nsets, int markers, int nvalues, int rest) {
  // A count of sets from 1 to QEL_SETS_MAX is required, and no count may be negative.
  if (nsets < 1 || nsets > QEL_SETS_MAX || nvalues < 0 || rest < 0 || markers < 0) return false;
  // Each value needs at least one head, so the number of heads that fit in rest bounds both
  // nvalues and the later sets' markers; with room for 5 heads, 3 sets of 2 markers need (3-1)*2 =
  // 4, which fits; the 64-bit product cannot overflow.
  const int64_t records = rest / QEL_PARAM_HEAD_BYTES;
  return nvalues <= records && static_cast<int64_t>(nsets - 1) * markers <= records;
}

void QelParamsForMarkers(QelStmtCommon &slot, int markers) {
  // Params only grows here, never shrinks, and SetRows gets a single zero entry when it is empty.
  if (markers > 0 && slot.Params.size() < static_cast<size_t>(markers))
    slot.Params.resize(static_cast<size_t>(markers));
  if (slot.SetRows.empty()) slot.SetRows.assign(1, 0);
}

void QelParamsForSets(QelStmtCommon &slot, int nsets) {
  // A negative marker count is treated as 0.
  const int m = std::max<int>(slot.NbMarkers, 0);
  const size_t need = static_cast<size_t>(nsets) * static_cast<size_t>(m);
  if (slot.Params.size() < need) {
    slot.Params.resize(need);
    // The first set's m records keep their values, while every record after them, old or new, is
    // reset to its default.
    for (size_t k = static_cast<size_t>(m); k < need; k++) slot.Params[k] = QelParam{};
  }
  // SetRows becomes nsets zeros whenever there is more than one set or too few rows; a single set
  // that already has rows keeps them.
  if (nsets > 1 || slot.SetRows.size() < static_cast<size_t>(nsets))
    slot.SetRows.assign(static_cast<size_t>(nsets), 0);
}

void QelParamsClear(QelStmtCommon &slot) {
  slot.Params.clear();
  slot.SetRows.clear();
}

namespace {

// Big-endian fields of a head known to lie wholly within the block.
short HeadInt16(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  // The bytes are read most significant first; a 16-bit field of bytes 1 and 2 gives 258.
  return static_cast<short>((u[0] << 8) | u[1]);
}

int HeadInt32(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return static_cast<int>((uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) |
                          u[3]);
}

constexpr int kParamHeadBytes = 20;

} // namespace

bool QelReadParamHead(CSCursor &cur, QelParamHead &h) {
  // Every set's every value starts with this head: one bound check for the
  // whole of it, field by field only for a block that ends inside it.
  if (CSCursorLeft(&cur) >= kParamHeadBytes) {
    const char *p = cur.pos;
    h.set = HeadInt32(p);
    h.param = HeadInt16(p + 4);
    h.kind = HeadInt16(p + 6);
    h.wire = HeadInt16(p + 8);
    h.sqlType = HeadInt16(p + 10);
    h.precision = HeadInt32(p + 12);
    h.scale = HeadInt16(p + 16);
    h.flag = HeadInt16(p + 18);
    cur.pos += kParamHeadBytes;
    return true;
  }
  // This path stops at the first read that does not return 0, so a head cut short by the end of
  // the block gives false.
  return CSCursorINT4(&cur, &h.set) == 0 && CSCursorINT2(&cur, &h.param) == 0 &&
         CSCursorINT2(&cur, &h.kind) == 0 && CSCursorINT2(&cur, &h.wire) == 0 &&
         CSCursorINT2(&cur, &h.sqlType) == 0 && CSCursorINT4(&cur, &h.precision) == 0 &&
         CSCursorINT2(&cur, &h.scale) == 0 && CSCursorINT2(&cur, &h.flag) == 0;
}

namespace {

// Reads a fixed-size value into the record; false when cut short.  true
// and nothing read for a type that is neither fixed nor counted.
bool ReadFixed(CSCursor &cur, QelParamRecord &r) {
  switch (r.wire) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: {
    char b;
    if (CSCursorByte(&cur, &b) < 0) return false;
    // INT1 is sign-extended, while UINT1 and BIT are zero-extended: the byte 0xFF gives -1 for
    // INT1 and 255 for the other two.
    r.integer = r.wire == QEL_W_INT1 ? int64_t{static_cast<signed char>(b)}
                                     : int64_t{static_cast<unsigned char>(b)};
    return true;
  }
  case QEL_W_INT2:
  case QEL_W_UINT2: {
    short v;
    if (CSCursorINT2(&cur, &v) < 0) return false;
    r.integer = r.wire == QEL_W_INT2 ? int64_t{v} : int64_t{static_cast<uint16_t>(v)};
    return true;
  }
  case QEL_W_INT4:
  case QEL_W_UINT4: {
    int v;
    if (CSCursorINT4(&cur, &v) < 0) return false;
    r.integer = r.wire == QEL_W_INT4 ? int64_t{v} : int64_t{static_cast<uint32_t>(v)};
    return true;
  }
  case QEL_W_FLOAT: return CSCursorFloat(&cur, &r.real4) == 0;
  case QEL_W_DOUBLE: return CSCursorDouble(&cur, &r.real8) == 0;
  case QEL_W_TIME:
  case QEL_W_DATE:
  case QEL_W_TIMESTAMP: {
    short f[6] = {};
    // TIME and DATE are 3 shorts each; TIMESTAMP is 6 shorts followed by a 4-byte fraction.
    int count = r.wire == QEL_W_TIMESTAMP ? 6 : 3;
    for (int i = 0; i < count; i++)
      if (CSCursorINT2(&cur, &f[i]) < 0) return false;
    DateValue &d = r.date;
    if (r.wire == QEL_W_TIME) {
      // A time fills only hour, minute and second; the date fields keep the values of the reset
      // record.
      d.hour = f[0], d.minute = f[1], d.second = f[2];
      return true;
    }
    d.year = f[0], d.month = f[1], d.day = f[2];
    if (r.wire == QEL_W_TIMESTAMP) {
      d.hour = f[3], d.minute = f[4], d.second = f[5];
      int fraction;
      if (CSCursorINT4(&cur, &fraction) < 0) return false;
      d.fraction = fraction;
    }
    return true;
  }
  // Other wire types read nothing here and succeed.
  default: return true;
  }
}

} // namespace

bool QelReadParamRecord(CSCursor &cur, int nsets, int markers, QelParamRecord &r) {
  // The record is reset so that nothing from the previous record remains in it.
  r = QelParamRecord{};
  QelParamHead &h = r.head;
  if (!QelReadParamHead(cur, h)) return false;
  // Set and parameter numbers are 1-based and must not exceed nsets and markers.
  if (h.set < 1 || h.set > nsets || h.param < 1 || h.param > markers) return false;
  // r.wire keeps the mapped type, while the counted-type and length-width choices below use the
  // raw wire type from the head.
  r.wire = QelKeptWireType(h.wire);
  if (!QelIsCountedWireType(h.wire)) return ReadFixed(cur, r);
  int32_t length = 0;
  // The short types carry a 2-byte length and every other counted type a 4-byte one.
  if (h.wire == QEL_W_SHORTCHAR || h.wire == QEL_W_SHORTBINARY) {
    short l;
    if (CSCursorINT2(&cur, &l) != 0) return false;
    length = l;
  } else if (CSCursorINT4(&cur, &length) != 0) {
    return false;
  }
  // A flag must be 0, 1 or 2; a flag of 2 marks a continuation piece (see QelPieceFollows).
  if (length < 0 || h.flag < 0 || h.flag > 2) return false;
  if (h.flag == 0) return true; // NULL: no bytes follow
  // r.bytes points into the block itself, so it is valid only as long as the block is.
  if (length > CSCursorLeft(&cur)) return false;
  r.bytes = cur.pos;
  r.length = length;
  CSCursorSkip(&cur, length);
  return true;
}

bool QelPieceFits(size_t held, int32_t piece) {
  // held is checked against the maximum before the 64-bit sum, so the cast cannot wrap; a negative
  // piece never fits.
  return piece >= 0 && held <= static_cast<size_t>(QEL_VALUE_MAX) &&
         static_cast<int64_t>(held) + piece <= QEL_VALUE_MAX;
}

void QelAppendPiece(std::vector<unsigned char> &value, const char *bytes, int32_t length) {
  if (length <= 0) return;
  const size_t need = value.size() + static_cast<size_t>(length);
  // Capacity at least doubles, so appending many small pieces stays linear overall.
  if (need > value.capacity()) value.reserve(std::max(need, 2 * value.capacity()));
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
  value.insert(value.end(), b, b + length);
}

bool QelPieceFollows(const CSCursor &cur, bool more, const QelParamHead &head, int wire) {
  if (!more) return false;
  // Reading from a copy leaves the caller's cursor where it was.
  CSCursor peek = cur;
  QelParamHead next;
  // The next record continues this value only when its set and parameter match, its flag is 2 and
  // its mapped wire type is the same.
  return QelReadParamHead(peek, next) && next.set == head.set && next.param == head.param &&
         next.flag == 2 && QelKeptWireType(next.wire) == wire;
}

bool QelValidDay(int month, int day) {
  // The month is range-checked before it indexes DDay.
  return month >= 1 && month <= 12 && day >= 1 && day <= DDay[month - 1];
}

bool QelValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

bool QelIsNumericText(std::string_view text) {
  // A sign is allowed only first and a point only once; an empty text, "+" or "." alone all return
  // true.
  bool point = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if ((c == '-' || c == '+') && i == 0) continue;
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    return false;
  }
  return true;
}

namespace {

bool Digits(std::string_view t, size_t from, size_t count) {
  // Running past the end of t counts as a non-digit.
  for (size_t i = from; i < from + count; i++)
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
  return true;
}

int Number(std::string_view t, size_t from, size_t count) {
  int n = 0;
  // No checks are made here; callers run Digits over the same span first.
  for (size_t i = from; i < from + count; i++) n = n * 10 + (t[i] - '0');
  return n;
}

// A time at off: hh:mm:ss, then nothing or '.' and digits to the end.
bool ReadTime(std::string_view t, size_t off, QelDateText &d) {
  // At least 8 characters are needed from off for hh:mm:ss.
  if (t.size() < off + 8) return false;
  if (!Digits(t, off, 2) || t[off + 2] != ':' || !Digits(t, off + 3, 2) || t[off + 5] != ':' ||
      !Digits(t, off + 6, 2))
    return false;
  d.hour = Number(t, off, 2);
  d.minute = Number(t, off + 3, 2);
  d.second = Number(t, off + 6, 2);
  d.fraction = false;
  if (t.size() > off + 8) {
    if (t[off + 8] != '.') return false;
    for (size_t i = off + 9; i < t.size(); i++) {
      if (t[i] < '0' || t[i] > '9') return false;
      // fraction records only whether some fraction digit is not zero: ".000" leaves it false.
      if (t[i] != '0') d.fraction = true;
    }
  }
  return true;
}

} // namespace

QelDateText QelReadDateText(std::string_view t) {
  t = t.substr(0, std::min(t.size(), t.find('\0'))); // the text ends at its NUL
  QelDateText d;
  // A ':' at index 2 marks text that holds only a time, as in "12:30:00".
  d.hasDate = !(t.size() > 2 && t[2] == ':');
  d.hasTime = true;
  bool ok;
  if (d.hasDate) {
    // The size check comes first, so the fixed indexes up to 9 stay in bounds; the month's first
    // digit must be 0 or 1.
    ok = t.size() >= 10 && Digits(t, 0, 4) && t[4] == '-' && (t[5] == '0' || t[5] == '1') &&
         Digits(t, 6, 1) && t[7] == '-' && Digits(t, 8, 2);
    if (ok) {
      d.year = Number(t, 0, 4);
      d.month = Number(t, 5, 2);
      d.day = Number(t, 8, 2);
      if (t.size() == 10)
        d.hasTime = false;
      else
        ok = t.size() >= 19 && QelIsBlank(t[10]) && ReadTime(t, 11, d);
    }
  } else {
    ok = ReadTime(t, 0, d);
  }
  // The text must also pass the calendar and clock ranges: month 13 or minute 60 fails.
  d.ok = ok && QelValidDay(d.month, d.day) && QelValidTime(d.hour, d.minute, d.second);
  return d;
}

bool QelIsBinaryTarget(int sqlType) {
  switch (sqlType) {
  case QEL_SQL_LONGVARBINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_BINARY:
  // Date, time and timestamp targets count as binary here together with the binary types.
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: return true;
  default: return false;
  }
}

bool QelIsKnownSqlType(int sqlType) {
  // Type 0 is rejected even though it lies inside the range.
  return sqlType >= QEL_SQL_BIT && sqlType <= QEL_SQL_VARCHAR && sqlType != 0;
}

bool QelIntegerRange(int sqlType, double &low, double &high) {
  switch (sqlType) {
  case QEL_SQL_BIT: low = 0, high = 1; return true;
  case QEL_SQL_TINYINT: low = -128, high = 127; return true;
  case QEL_SQL_SMALLINT: low = -32768, high = 32767; return true;
  case QEL_SQL_INTEGER:
  // BIGINT is checked against the same 32-bit bounds as INTEGER.
  case QEL_SQL_BIGINT: low = -2147483648.0, high = 2147483647.0; return true;
  default: return false;
  }
}

bool QelIntegerOutOfRange(int sqlType, int size, bool isSigned, int64_t v, int64_t asSigned,
                          int64_t smallintUnsignedMax) {
  switch (sqlType) {
  // Only 0 and 1 fit BIT, judged by the signed view of the value.
  case QEL_SQL_BIT: return asSigned != 0 && asSigned != 1;
  // A signed TINYINT is checked only when size is above 1; an unsigned one is out of range above
  // 127.
  case QEL_SQL_TINYINT: return isSigned ? (size > 1 && (v < -128 || v > 127)) : v > 127;
  case QEL_SQL_BIGINT:
  case QEL_SQL_INTEGER: return size == 4 && !isSigned && v > 2147483647;
  case QEL_SQL_SMALLINT:
    // A signed 2-byte value always fits SMALLINT; an unsigned 4-byte one is held to the caller's
    // smallintUnsignedMax.
    if (size == 2) return !isSigned && v > 32767;
    if (size == 4) return isSigned ? (v < -32768 || v > 32767) : v > smallintUnsignedMax;
    return false;
  default: return false;
  }
}

bool QelRealOutOfRange(int sqlType, bool isDouble, double v, double t, double numericMax,
                       bool *fractionCheck) {
  *fractionCheck = false;
  switch (sqlType) {
  // BIT takes reals in [0, 2), and fractionCheck asks the caller to check the fraction as well.
  case QEL_SQL_BIT: *fractionCheck = true; return v < 0 || v >= 2;
  case QEL_SQL_TINYINT:
  case QEL_SQL_SMALLINT:
  case QEL_SQL_INTEGER:
  case QEL_SQL_BIGINT: {
    *fractionCheck = true;
    double low, high;
    QelIntegerRange(sqlType, low, high);
    // The integer types test t, not v, against the bounds from QelIntegerRange.
    return t < low || t > high;
  }
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL: return v < -numericMax || v > numericMax;
  // FLOAT is bounded only when the source is a double.
  case QEL_SQL_FLOAT: return isDouble && (v < -numericMax || v > numericMax);
  default: return false;
  }
}
