// Parameter binding (request 1013, and the parameter step of
// execute-direct) and the conversion of one value into the statement's
// input descriptor (StoreData and its converters).
//
// Every value is kept in the statement's entry as it arrived (set 1
// included), so any set can be bound again: the converters work on a copy
// of the value, made per parameter position, which the input descriptor
// points into until that position is bound again.  A character value sent
// in pieces is kept joined; the joined text is converted again.
//
// Records are read within the request's true length and checked before
// anything is stored: a record cut short, a set or parameter number out of
// range, a negative length or an unknown data flag refuses the request
// with (3, 10, 0).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "informix_dialect.h"
#include "qelhandlers.h"

int16_t tonotnull = 0;

namespace {

// Largest magnitude of a DECIMAL, and of a single-precision float.
constexpr double IfxNumericMax = 9.99e125;
constexpr double IfxFloatMax = 3.4028234663852886e+38;
// A DATETIME's host length, a locator's.
constexpr int32_t IfxDatetimeLength = 24;
constexpr int32_t IfxLocatorLength = 64;
// The longest character value a 16-bit entry length carries.
constexpr int32_t IfxLongestText = 32767;
// Qualifiers of the values the converters make.
constexpr int16_t QualHourToSecond = TU_DTENCODE(6, TU_HOUR, TU_SECOND);
constexpr int16_t QualYearToDay = TU_DTENCODE(8, TU_YEAR, TU_DAY);
constexpr int16_t QualYearToSecond = TU_DTENCODE(14, TU_YEAR, TU_SECOND);
constexpr int16_t QualYearToFraction5 = TU_DTENCODE(19, TU_YEAR, TU_F5);

// Failures and warnings the conversions raised so far.
int Raised = 0;

int Refuse(short odbcIndex) {
  Raised++;
  QelSetError(QEL_AGENT_ERROR, odbcIndex, 0);
  return 1;
}
void Warn() {
  Raised++;
  QelSetError(QEL_AGENT_WARNING, QEL_01004, 0);
}

// The copy a converter binds: the value's bytes, then whatever the
// conversion writes.  Lives in the statement until the position is bound
// again.
std::vector<unsigned char> &CopyFor(IfxStmtSlot &stmt, int param) {
  if (stmt.Bound.size() < static_cast<size_t>(param)) stmt.Bound.resize(static_cast<size_t>(param));
  return stmt.Bound[static_cast<size_t>(param - 1)];
}

// Operation 12 for the parameter: 0, or (3, 1, the slot's code) and 1.
int SetEntry(int s, int param, int16_t *indicator, void *data, int32_t length, int hostType) {
  IfxOpArgs a;
  a.nullable = indicator;
  a.data = static_cast<char *>(data);
  a.dataLength = length;
  a.hostType = hostType;
  if (IFXSTMT(IFX_SET_PARAM, s - 1, nullptr, param - 1, a) == 0) return 0;
  const IfxStmtSlot *stmt = QelSlot(s);
  Raised++;
  QelSetError(QEL_AGENT_ERROR, QEL_01000, stmt ? stmt->LastCode : 0);
  return 1;
}

int BindNull(int s, int param, int hostType, int32_t length) {
  return SetEntry(s, param, &tonull, nullptr, length, hostType);
}

// Binds bytes (a copy of them) with host type and length.
int BindBytes(int s, IfxStmtSlot &stmt, int param, const void *bytes, size_t n, int hostType,
              int32_t length) {
  // (The bytes and their zero written once each: the room of a value of
  // the same size, as every set's value at a position mostly is, stays.)
  std::vector<unsigned char> &copy = CopyFor(stmt, param);
  copy.resize(n + 1);
  if (n) memcpy(copy.data(), bytes, n);
  copy[n] = 0;
  return SetEntry(s, param, &tonotnull, copy.data(), length, hostType);
}

// Binds bytes through a memory locator over a copy of them.
int BindLocator(int s, IfxStmtSlot &stmt, int param, const void *bytes, size_t n) {
  if (n > INT32_MAX - 2 * sizeof(loc_t)) return Refuse(QEL_S1001);
  std::vector<unsigned char> &copy = CopyFor(stmt, param);
  copy.assign(n + 2 * sizeof(loc_t), 0);
  if (n) memcpy(copy.data(), bytes, n);
  auto at = reinterpret_cast<intptr_t>(copy.data() + n);
  auto *locator = reinterpret_cast<loc_t *>(rtypalign(at, CLOCATORTYPE));
  *locator = loc_t{};
  locator->loc_loctype = LOCMEMORY;
  locator->loc_buffer = reinterpret_cast<char *>(copy.data());
  locator->loc_bufsize = static_cast<int32_t>(n);
  locator->loc_size = static_cast<int32_t>(n);
  return SetEntry(s, param, &tonotnull, locator, IfxLocatorLength, CLOCATORTYPE);
}

int BindText(int s, IfxStmtSlot &stmt, int param, const std::string &text, int hostType) {
  return BindBytes(s, stmt, param, text.data(), text.size(), hostType,
                   static_cast<int32_t>(text.size()) + 1);
}

int BindDatetime(int s, IfxStmtSlot &stmt, int param, const dtime_t &d) {
  return BindBytes(s, stmt, param, &d, sizeof d, CDTIMETYPE, IfxDatetimeLength);
}

// A DATETIME from text with qualifier, extended to YEAR TO FRACTION(5).
bool ToDatetime(const char *text, int16_t qualifier, dtime_t &out) {
  dtime_t d{};
  d.dt_qual = qualifier;
  if (dtcvasc(text, &d) != 0) return false;
  // (Read in YEAR TO FRACTION(5) already, the value is what extending it
  // gives.)
  if (qualifier == QualYearToFraction5) {
    out = d;
    return true;
  }
  out = dtime_t{};
  out.dt_qual = QualYearToFraction5;
  return dtextend(&d, &out) == 0;
}

int BindDate(int s, IfxStmtSlot &stmt, int param, int year, int month, int day) {
  const int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day),
                          static_cast<int16_t>(year)};
  int32_t jdate = 0;
  if (rmdyjul(mdy, &jdate) != 0) return Refuse(QEL_22008);
  return BindBytes(s, stmt, param, &jdate, sizeof jdate, CDATETYPE, 4);
}

std::string Format(const char *format, long long a, long long b = 0, long long c = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The three integer converters: v the value as sent (widened), size its
// bytes on the wire.
int StoreInteger(int s, IfxStmtSlot &stmt, const char *name, int size, int sqlType, int param,
                 int64_t v, int flag, bool isSigned) {
  CSIfTracePrintTrace("%s", name);
  const int defaultHost = size == 4 ? CLONGTYPE : CSHORTTYPE;
  const int32_t defaultLength = size == 4 ? 4 : 2;
  if (flag == 0) return BindNull(s, param, defaultHost, 0);
  // An unsigned value bound to SMALLINT stays below 32768 at every size:
  // the engine's SMALLINT is signed.
  const int64_t asSigned = isSigned    ? v
                           : size == 1 ? static_cast<int8_t>(v)
                           : size == 2 ? static_cast<int16_t>(v)
                                       : static_cast<int32_t>(v);
  if (QelIntegerOutOfRange(sqlType, size, isSigned, v, asSigned, 32767)) return Refuse(QEL_22003);
  switch (sqlType) {
  case QEL_SQL_LONGVARCHAR: {
    const std::string text = Format("%lld", v);
    return BindLocator(s, stmt, param, text.data(), text.size());
  }
  case QEL_SQL_LONGVARBINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_BINARY:
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: return Refuse(QEL_07006);
  default: break;
  }
  // An unsigned value the signed host type cannot hold goes as a double,
  // so the engine gets the number that was sent.
  if (v > (size == 4 ? int64_t{INT32_MAX} : int64_t{INT16_MAX})) {
    const double d = static_cast<double>(v);
    return BindBytes(s, stmt, param, &d, sizeof d, CDOUBLETYPE, 8);
  }
  if (defaultHost == CLONGTYPE) {
    const int32_t x = static_cast<int32_t>(v);
    return BindBytes(s, stmt, param, &x, sizeof x, CLONGTYPE, defaultLength);
  }
  const int16_t x = static_cast<int16_t>(v);
  return BindBytes(s, stmt, param, &x, sizeof x, CSHORTTYPE, defaultLength);
}

int StoreReal(int s, IfxStmtSlot &stmt, bool isDouble, int sqlType, int param, double v, int flag) {
  CSIfTracePrintTrace("%s", isDouble ? "StoreDOUBLE" : "StoreFLOAT");
  const int host = isDouble ? CDOUBLETYPE : CFLOATTYPE;
  if (flag == 0) return BindNull(s, param, host, 0);
  const double i = v < 0 ? std::ceil(v) : std::floor(v);
  bool fraction = false;
  switch (sqlType) {
  case QEL_SQL_TINYINT:
  case QEL_SQL_SMALLINT:
  case QEL_SQL_INTEGER:
  case QEL_SQL_BIGINT: {
    double low, high;
    QelIntegerRange(sqlType, low, high);
    if (std::isnan(v) || i < low || i > high) return Refuse(QEL_22003);
    fraction = v != i;
    break;
  }
  case QEL_SQL_BIT:
    if (std::isnan(v) || v < 0 || v >= 2) return Refuse(QEL_22003);
    fraction = v != i;
    break;
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL:
    if (std::isnan(v) || v < -IfxNumericMax || v > IfxNumericMax) return Refuse(QEL_22003);
    break;
  case QEL_SQL_FLOAT:
    if (isDouble && (v < -IfxFloatMax || v > IfxFloatMax)) return Refuse(QEL_22003);
    break;
  case QEL_SQL_LONGVARCHAR: {
    char text[64];
    snprintf(text, sizeof text, "%g", v);
    return BindLocator(s, stmt, param, text, strlen(text));
  }
  case QEL_SQL_LONGVARBINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_BINARY:
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: return Refuse(QEL_07006);
  default: break;
  }
  if (fraction) Warn();
  if (isDouble) return BindBytes(s, stmt, param, &v, sizeof v, CDOUBLETYPE, 8);
  const float f = static_cast<float>(v);
  return BindBytes(s, stmt, param, &f, sizeof f, CFLOATTYPE, 4);
}

bool InTypeRange(int t) { return t >= QEL_SQL_BIT && t <= QEL_SQL_VARCHAR && t != 0; }

// "%04d-%02d-%02d %02d:%02d:%02d.%06d" of the timestamp's fields into
// text (64 bytes); written straight for fields within their widths.
void StampText(const DateValue &d, char *text) {
  const int fraction = static_cast<int>(d.fraction);
  const int field[] = {d.year, d.month, d.day, d.hour, d.minute, d.second, fraction};
  const int width[] = {4, 2, 2, 2, 2, 2, 6};
  const int top[] = {9999, 99, 99, 99, 99, 99, 999999};
  bool plain = true;
  for (int k = 0; k < 7; k++) plain = plain && field[k] >= 0 && field[k] <= top[k];
  if (!plain) {
    snprintf(text, 64, "%04d-%02d-%02d %02d:%02d:%02d.%06d", d.year, d.month, d.day, d.hour,
             d.minute, d.second, fraction);
    return;
  }
  static const char After[] = "-- ::.";
  char *at = text;
  for (int k = 0; k < 7; k++) {
    for (int w = width[k] - 1, v = field[k]; w >= 0; w--, v /= 10)
      at[w] = static_cast<char>('0' + v % 10);
    at += width[k];
    if (k < 6) *at++ = After[k];
  }
  *at = '\0';
}

// The date, time and timestamp converters; kind the value's WireType.
int StoreDateKind(int s, IfxStmtSlot &stmt, int kind, int sqlType, int param, const DateValue &d,
                  int flag) {
  CSIfTracePrintTrace("%s", kind == QEL_W_DATE   ? "StoreDATE"
                            : kind == QEL_W_TIME ? "StoreTIME"
                                                 : "StoreTIMESTAMP");
  if (flag == 0) return BindNull(s, param, CDTIMETYPE, IfxDatetimeLength);
  const bool dateOk = QelValidDay(d.month, d.day);
  const bool timeOk = QelValidTime(d.hour, d.minute, d.second);
  if ((kind != QEL_W_TIME && !dateOk) || (kind != QEL_W_DATE && !timeOk)) return Refuse(QEL_22008);
  // The texts are made for the conversions that use them only.
  auto dateText = [&] { return Format("%04lld-%02lld-%02lld", d.year, d.month, d.day); };
  auto timeText = [&] { return Format("%02lld:%02lld:%02lld", d.hour, d.minute, d.second); };
  char stamp[64] = "";
  if (kind == QEL_W_TIMESTAMP) {
    StampText(d, stamp);
    stamp[25] = '\0';
  }
  const std::string_view stampText(stamp);
  if (!InTypeRange(sqlType)) return BindBytes(s, stmt, param, &d, sizeof d, CDTIMETYPE, 24);
  dtime_t out{};
  switch (kind) {
  case QEL_W_DATE:
    switch (sqlType) {
    case QEL_SQL_DATE: return BindDate(s, stmt, param, d.year, d.month, d.day);
    case QEL_SQL_TIMESTAMP:
      if (!ToDatetime((dateText() + " 00:00:00.00000").c_str(), QualYearToFraction5, out))
        return Refuse(QEL_22008);
      return BindDatetime(s, stmt, param, out);
    case QEL_SQL_CHAR:
    case QEL_SQL_VARCHAR: return BindText(s, stmt, param, dateText(), CCHARTYPE);
    case QEL_SQL_LONGVARCHAR: {
      const std::string text = dateText();
      return BindLocator(s, stmt, param, text.data(), text.size());
    }
    default: return Refuse(QEL_07006);
    }
  case QEL_W_TIME:
    switch (sqlType) {
    case QEL_SQL_TIME:
    case QEL_SQL_TIMESTAMP:
      if (!ToDatetime(timeText().c_str(), QualHourToSecond, out)) return Refuse(QEL_22008);
      return BindDatetime(s, stmt, param, out);
    case QEL_SQL_CHAR:
    case QEL_SQL_VARCHAR: return BindText(s, stmt, param, timeText(), CCHARTYPE);
    case QEL_SQL_LONGVARCHAR: {
      const std::string text = timeText();
      return BindLocator(s, stmt, param, text.data(), text.size());
    }
    default: return Refuse(QEL_07006);
    }
  default:
    switch (sqlType) {
    case QEL_SQL_DATE:
      if (d.fraction != 0 || d.hour != 0 || d.minute != 0 || d.second != 0) Warn();
      return BindDate(s, stmt, param, d.year, d.month, d.day);
    case QEL_SQL_TIME:
      if (d.fraction != 0 || d.year != 0 || d.month != 0 || d.day != 0) Warn();
      if (!ToDatetime(timeText().c_str(), QualHourToSecond, out)) return Refuse(QEL_22008);
      return BindDatetime(s, stmt, param, out);
    case QEL_SQL_TIMESTAMP:
      if (!ToDatetime(stamp, QualYearToFraction5, out)) return Refuse(QEL_22008);
      return BindDatetime(s, stmt, param, out);
    case QEL_SQL_CHAR:
    case QEL_SQL_VARCHAR:
      if (!ToDatetime(stamp, QualYearToFraction5, out)) return Refuse(QEL_22008);
      return BindBytes(s, stmt, param, stampText.data(), stampText.size(), CCHARTYPE, 26);
    case QEL_SQL_LONGVARCHAR:
      if (!ToDatetime(stamp, QualYearToFraction5, out)) return Refuse(QEL_22008);
      return BindLocator(s, stmt, param, stampText.data(), stampText.size());
    default: return Refuse(QEL_07006);
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A date or time text to DATE, TIME or TIMESTAMP.
int StoreDateText(int s, IfxStmtSlot &stmt, int sqlType, int param, std::string text) {
  const QelDateText d = QelReadDateText(text);
  if (!d.ok) return Refuse(QEL_22008);
  const size_t n = text.size();
  if (d.hasDate && !d.hasTime && n != 10) return Refuse(QEL_22008);
  if (d.hasDate && d.hasTime && (n < 19 || n > 26)) return Refuse(QEL_22008);
  if (!d.hasDate && n != 8) return Refuse(QEL_22008);
  if (n == 26) Warn();
  dtime_t out{};
  switch (sqlType) {
  case QEL_SQL_DATE:
    if (!d.hasDate) return Refuse(QEL_22008);
    if (d.hour != 0 || d.minute != 0 || d.second != 0 || d.fraction) Warn();
    return BindDate(s, stmt, param, d.year, d.month, d.day);
  case QEL_SQL_TIME: {
    if (!d.hasTime) return Refuse(QEL_22008);
    if (d.hasDate || d.fraction) Warn();
    const std::string time = text.substr(d.hasDate ? 11 : 0, 8);
    if (!ToDatetime(time.c_str(), QualHourToSecond, out)) return Refuse(QEL_22008);
    return BindDatetime(s, stmt, param, out);
  }
  default: {
    if (!d.hasDate || !d.hasTime) Warn();
    int16_t qualifier;
    if (!d.hasTime) {
      qualifier = QualYearToDay;
    } else if (!d.hasDate) {
      qualifier = QualHourToSecond;
    } else if (!d.fraction) {
      qualifier = QualYearToSecond;
      text.resize(19);
    } else {
      if (text.size() == 26) text.resize(25);
      const int k = static_cast<int>(text.size()) - 20;
      qualifier = TU_DTENCODE(k + 14, TU_YEAR, k + 10);
    }
    if (!ToDatetime(text.c_str(), qualifier, out)) return Refuse(QEL_22008);
    return BindDatetime(s, stmt, param, out);
  }
  }
}

int StoreText(int s, IfxStmtSlot &stmt, int sqlType, int param, const char *value, int32_t length,
              int flag) {
  CSIfTracePrintTrace("StoreVCar");
  if (flag == 0) return BindNull(s, param, CCHARTYPE, 0);
  const std::string_view sent(value ? value : "", static_cast<size_t>(value ? length : 0));
  if (sqlType == QEL_SQL_CHAR || sqlType == QEL_SQL_VARCHAR) {
    if (sent.size() >= static_cast<size_t>(sqlType == QEL_SQL_CHAR ? 32512 : 256)) Warn();
    const size_t n = std::min(sent.size(), static_cast<size_t>(IfxLongestText));
    return BindBytes(s, stmt, param, sent.data(), n, CCHARTYPE,
                     std::min<int32_t>(static_cast<int32_t>(n) + 1, IfxLongestText));
  }
  std::string text(sent);
  switch (sqlType) {
  case QEL_SQL_LONGVARCHAR: return BindLocator(s, stmt, param, text.data(), text.size());
  case QEL_SQL_BINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_LONGVARBINARY: {
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
      const int high = HexValue(text[i]);
      const int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      if (high < 0 || low < 0) return Refuse(QEL_22005);
      bytes += static_cast<char>(high * 16 + low);
    }
    return BindLocator(s, stmt, param, bytes.data(), bytes.size());
  }
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: return StoreDateText(s, stmt, sqlType, param, text);
  default: break;
  }
  if (!InTypeRange(sqlType))
    return BindBytes(s, stmt, param, text.data(), text.size(), CCHARTYPE,
                     std::min<int32_t>(static_cast<int32_t>(text.size()), IfxLongestText));
  // A number: the currency prefix skipped, then digits, a sign in front
  // and one point.
  if (lenmoney > 0 && text.compare(0, prefixmoney.size(), prefixmoney) == 0)
    text.erase(0, prefixmoney.size());
  if (!QelIsNumericText(text)) return Refuse(QEL_22005);
  double low, high;
  if (QelIntegerRange(sqlType, low, high)) {
    const double v = atof(text.c_str());
    if (v != std::trunc(v))
      Warn();
    else if (v < low || v > high)
      return Refuse(QEL_22003);
  }
  if (text.size() > static_cast<size_t>(IfxLongestText) - 1) return Refuse(QEL_22003);
  return BindText(s, stmt, param, text, CCHARTYPE);
}

int StoreBinary(int s, IfxStmtSlot &stmt, int sqlType, int param, const char *value, int32_t length,
                int flag) {
  CSIfTracePrintTrace("StoreVBin");
  if (flag == 0) return BindNull(s, param, CCHARTYPE, 0);
  std::string bytes(value ? value : "", static_cast<size_t>(value ? length : 0));
  switch (sqlType) {
  case QEL_SQL_CHAR:
  case QEL_SQL_VARCHAR:
    if (bytes.size() >= 256) Warn();
    if (bytes.size() > static_cast<size_t>(IfxLongestText)) bytes.resize(IfxLongestText);
    return BindBytes(s, stmt, param, bytes.data(), bytes.size(),
                     sqlType == QEL_SQL_CHAR ? CCHARTYPE : CSTRINGTYPE,
                     std::min<int32_t>(static_cast<int32_t>(bytes.size()) + 1, IfxLongestText));
  case QEL_SQL_LONGVARCHAR:
  case QEL_SQL_BINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_LONGVARBINARY: return BindLocator(s, stmt, param, bytes.data(), bytes.size());
  default: break;
  }
  if (InTypeRange(sqlType)) return Refuse(QEL_22005);
  return BindBytes(s, stmt, param, bytes.data(), bytes.size(), CCHARTYPE,
                   std::min<int32_t>(static_cast<int32_t>(bytes.size()), IfxLongestText));
}

int64_t IntegerOf(const void *value, int size, bool isSigned) {
  if (value == nullptr) return 0;
  switch (size) {
  case 1: {
    const auto b = *static_cast<const unsigned char *>(value);
    return isSigned ? int64_t{static_cast<signed char>(b)} : int64_t{b};
  }
  case 2: {
    int16_t v;
    memcpy(&v, value, 2);
    return isSigned ? int64_t{v} : int64_t{static_cast<uint16_t>(v)};
  }
  default: {
    int32_t v;
    memcpy(&v, value, 4);
    return isSigned ? int64_t{v} : int64_t{static_cast<uint32_t>(v)};
  }
  }
}

// ---------------------------------------------------------------------------
// Request 1013.

// The value of a record in the form its entry keeps, into v (its room
// reused): the integer in its wire size, the float, the double, the
// DateValue, or the bytes.
void KeptForm(const QelParamRecord &r, std::vector<unsigned char> &v) {
  v.clear();
  auto put = [&](const void *p, size_t n) {
    v.assign(static_cast<const unsigned char *>(p), static_cast<const unsigned char *>(p) + n);
  };
  switch (r.wire) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: {
    const auto b = static_cast<unsigned char>(r.integer);
    put(&b, 1);
    break;
  }
  case QEL_W_INT2:
  case QEL_W_UINT2: {
    const auto x = static_cast<int16_t>(r.integer);
    put(&x, 2);
    break;
  }
  case QEL_W_INT4:
  case QEL_W_UINT4: {
    const auto x = static_cast<int32_t>(r.integer);
    put(&x, 4);
    break;
  }
  case QEL_W_FLOAT: put(&r.real4, 4); break;
  case QEL_W_DOUBLE: put(&r.real8, 8); break;
  case QEL_W_DATE:
  case QEL_W_TIME:
  case QEL_W_TIMESTAMP: put(&r.date, sizeof r.date); break;
  case QEL_W_CHAR:
  case QEL_W_BINARY:
    if (r.bytes != nullptr) put(r.bytes, static_cast<size_t>(r.length));
    break;
  default: break;
  }
}

// Skips blanks, then the word (case-blind); false when it is not there.
bool Expect(std::string_view t, size_t &i, std::string_view word) {
  QelSkipBlanks(t, i);
  if (!QelHasKeyword(t, i, word)) return false;
  i += word.size();
  return true;
}

} // namespace

bool IfxDateEscape(std::string_view text, DateValue &date, int &wire) {
  size_t i = 0;
  while (i < text.size() && QelIsBlank(text[i])) i++;
  std::string_view mark;
  size_t start;
  if (i < text.size() && text[i] == '{') {
    start = i + 1;
    mark = "}";
  } else if (text.size() - i >= 4 && text.compare(i, 4, "--(*") == 0) {
    size_t k = i + 4;
    if (!Expect(text, k, "vendor") || !Expect(text, k, "(") || !Expect(text, k, "microsoft") ||
        !Expect(text, k, ")") || !Expect(text, k, ",") || !Expect(text, k, "product") ||
        !Expect(text, k, "(") || !Expect(text, k, "odbc") || !Expect(text, k, ")"))
      return false;
    start = k;
    mark = "*)--";
  } else {
    return false;
  }
  DateValue d;
  char kind = 0;
  size_t pos = start;
  if (IfxToDate(d, text, pos, mark, kind) != 1) return false;
  switch (kind) {
  case 'd': wire = QEL_W_DATE; break;
  case 't': wire = QEL_W_TIME; break;
  case 's': wire = QEL_W_TIMESTAMP; break;
  default: return false;
  }
  date = d;
  return true;
}

int StoreData(int s, int16_t wireType, int16_t sqlType, int16_t param, const void *value,
              int32_t length, int32_t precision, int16_t scale, int16_t dataFlag) {
  (void)precision;
  (void)scale;
  IfxStmtSlot *found = QelSlot(s);
  if (found == nullptr) {
    QelUnknownStatement();
    return 1;
  }
  IfxStmtSlot &stmt = *found;
  if (param < 1) return Refuse(QEL_07001);
  const int flag = dataFlag == 0 ? 0 : 1;
  const bool fixed = wireType != QEL_W_CHAR && wireType != QEL_W_BINARY;
  if (fixed && value == nullptr && wireType >= QEL_W_INT1 && wireType <= QEL_W_BIT)
    return Refuse(QEL_07001);
  const auto *bytes = static_cast<const char *>(value);
  switch (wireType) {
  case QEL_W_INT1:
    return StoreInteger(s, stmt, "StoreINT1", 1, sqlType, param, IntegerOf(value, 1, true), flag,
                        true);
  case QEL_W_UINT1:
    return StoreInteger(s, stmt, "StoreINT1", 1, sqlType, param, IntegerOf(value, 1, false), flag,
                        false);
  case QEL_W_BIT: {
    const int64_t v = IntegerOf(value, 1, false);
    if (v != 0 && v != 1) return Refuse(QEL_22008);
    return StoreInteger(s, stmt, "StoreINT1", 1, sqlType, param, v, flag, false);
  }
  case QEL_W_INT2:
  case QEL_W_UINT2:
    return StoreInteger(s, stmt, "StoreINT2", 2, sqlType, param,
                        IntegerOf(value, 2, wireType == QEL_W_INT2), flag, wireType == QEL_W_INT2);
  case QEL_W_INT4:
  case QEL_W_UINT4:
    return StoreInteger(s, stmt, "StoreINT4", 4, sqlType, param,
                        IntegerOf(value, 4, wireType == QEL_W_INT4), flag, wireType == QEL_W_INT4);
  case QEL_W_FLOAT: {
    float f;
    memcpy(&f, value, 4);
    return StoreReal(s, stmt, false, sqlType, param, f, flag);
  }
  case QEL_W_DOUBLE: {
    double d;
    memcpy(&d, value, 8);
    return StoreReal(s, stmt, true, sqlType, param, d, flag);
  }
  case QEL_W_DATE:
  case QEL_W_TIME:
  case QEL_W_TIMESTAMP: {
    DateValue d;
    memcpy(&d, value, sizeof d);
    return StoreDateKind(s, stmt, wireType, sqlType, param, d, flag);
  }
  case QEL_W_CHAR: return StoreText(s, stmt, sqlType, param, bytes, length, flag);
  case QEL_W_BINARY: return StoreBinary(s, stmt, sqlType, param, bytes, length, flag);
  default: return Refuse(QEL_07001);
  }
}

int IfxBindEntry(int s, IfxStmtSlot &stmt, int param, const QelParam &e) {
  // A character value that holds a date escape binds as that date.
  if (e.WireType == QEL_W_CHAR && e.Flag == 1 && stmt.EscapeScan != 0) {
    DateValue d;
    int wire = 0;
    const std::string_view text(reinterpret_cast<const char *>(e.Value.data()), e.Value.size());
    if (IfxDateEscape(text, d, wire))
      return StoreData(s, static_cast<int16_t>(wire), e.SqlType, static_cast<int16_t>(param), &d,
                       sizeof d, e.Precision, e.Scale, 1);
  }
  const void *value = e.Value.empty() ? nullptr : e.Value.data();
  return StoreData(s, e.WireType, e.SqlType, static_cast<int16_t>(param), value, e.Length,
                   e.Precision, e.Scale, e.Flag);
}

namespace {

void AnswerBind(CSHandle c, int origin, int handle, const IfxStmtSlot *stmt) {
  if (origin == QEL_REQ_EXECDIRECT && stmt != nullptr)
    QelAswExecDirect(c, handle, 0, 1, 0, nullptr, *stmt);
  else if (origin == QEL_REQ_EXECDIRECT)
    QelAnswerFailure(c, QEL_REQ_EXECDIRECT, handle, 0, 1);
  else
    QelAswBindParam(c, handle);
}

int BindParam(CSHandle c, IfxStmtSlot &stmt, int s, int nvalues, int nsets, char *cursor, int rest,
              int origin) {
  const int m = stmt.NbMarkers;
  // Whether set 1 stays bound in full: it was, or this request binds all
  // of its values, and no conversion warns.
  const bool wasBound = stmt.BoundSet == 1 && stmt.BoundEscape == stmt.EscapeScan;
  const int raised = Raised;
  std::vector<bool> firstSet(static_cast<size_t>(std::max(m, 0)));
  bool pending = false;
  stmt.BoundSet = 0;
  auto refuse = [&](short index) {
    QelSetError(QEL_AGENT_ERROR, index, 0);
    AnswerBind(c, origin, stmt.ClientHandle, &stmt);
    return 0;
  };
  if (!QelSetsFit(nsets, m, nvalues, cursor != nullptr ? rest : 0)) return refuse(QEL_07001);
  QelParamsForSets(stmt, nsets);
  QelClearError();

  CSCursor cur;
  CSCursorInit(&cur, cursor, cursor != nullptr && rest > 0 ? rest : 0);
  // The room of the value an entry held, for the next value read.
  std::vector<unsigned char> spare;
  for (int i = 0; i < nvalues; i++) {
    QelParamRecord r;
    if (!QelReadParamRecord(cur, nsets, m, r) || r.head.flag < 0 || r.head.flag > 2)
      return refuse(QEL_07001);
    const QelParamHead &h = r.head;
    const size_t k = static_cast<size_t>(h.set - 1) * static_cast<size_t>(m) + (h.param - 1);
    QelParam &held = stmt.Params[k];
    const bool counted = QelIsCountedWireType(h.wire);
    if (h.set != 1 && !(counted && h.flag == 2)) {
      // A whole value of a later set, bound when its set runs: kept in
      // the entry's own room straight away.
      held.WireType = static_cast<int16_t>(r.wire);
      held.SqlType = h.sqlType;
      held.Precision = h.precision;
      held.Scale = h.scale;
      held.Flag = h.flag;
      KeptForm(r, held.Value);
      held.Length = static_cast<int32_t>(held.Value.size());
      continue;
    }
    QelParam entry;
    entry.WireType = static_cast<int16_t>(r.wire);
    entry.SqlType = h.sqlType;
    entry.Precision = h.precision;
    entry.Scale = h.scale;
    entry.Flag = h.flag;
    // A piece goes behind the raw value kept for the entry, in place (its
    // buffer is given back on a failure).
    const bool behind = counted && h.flag == 2 && held.WireType == entry.WireType && held.Flag != 0;
    const size_t old = behind ? held.Value.size() : 0;
    if (behind) {
      if (!QelPieceFits(old, r.length)) return refuse(QEL_S1001);
      entry.Value = std::move(held.Value);
      QelAppendPiece(entry.Value, r.bytes, r.length);
    } else {
      entry.Value = std::move(spare);
      KeptForm(r, entry.Value);
    }
    entry.Length = static_cast<int32_t>(entry.Value.size());
    // A value is bound with its last piece (looked for in set 1 only: the
    // other sets are bound when they run).
    const bool last = h.set != 1 || !(counted && h.flag != 0 &&
                                      QelPieceFollows(cur, i + 1 < nvalues, h, entry.WireType));
    if (h.set == 1) {
      // (A value whose pieces go on is kept, not bound, for now.)
      firstSet[static_cast<size_t>(h.param - 1)] = last;
      pending = pending || !last;
    }
    if (h.set == 1 && last && IfxBindEntry(s, stmt, h.param, entry) != 0) {
      if (behind) {
        entry.Value.resize(old);
        held.Value = std::move(entry.Value);
      }
      AnswerBind(c, origin, stmt.ClientHandle, &stmt);
      return 0;
    }
    std::swap(held, entry);
    spare = std::move(entry.Value);
  }
  stmt.NbSets = nsets;
  stmt.CurSet = 1;
  if (Raised == raised && !pending &&
      (wasBound || std::find(firstSet.begin(), firstSet.end(), false) == firstSet.end())) {
    stmt.BoundSet = 1;
    stmt.BoundEscape = stmt.EscapeScan;
  }
  if (origin != QEL_REQ_EXECDIRECT) QelAswBindParam(c, stmt.ClientHandle);
  return 1;
}

} // namespace

int QelReqBindParam(CSHandle c, int s, int nvalues, int nsets, char *cursor, int rest, int origin) {
  if (origin == QEL_REQ_BINDPARAM) CSIfTracePrintTrace("QelReqBindParam()\n");
  IfxStmtSlot *stmt = QelStatementOr(IfxStmt, s, [&](int h) { AnswerBind(c, origin, h, nullptr); });
  if (stmt == nullptr) return 0;
  try {
    return BindParam(c, *stmt, s, nvalues, nsets, cursor, rest, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    AnswerBind(c, origin, stmt->ClientHandle, stmt);
    return 0;
  }
}
