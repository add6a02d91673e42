// Parameter values: request 1013 (and the values behind an execute-direct
// request) and their conversion into Oracle bind variables.
//
// QelReqBindParam reads ParamValue records into the slot's per-set arrays
// at (set - 1) * NbMarkers + (parameter - 1).  Every record is read whole
// and checked before anything is stored, so a refused or cut record leaves
// the arrays as they were.  Every entry keeps its value in the form in
// which it arrived with its WireType and description (set 1 included), so
// any set can be bound again through StoreData.  A character value sent in
// pieces is converted (date escapes) and bound once its last piece is in.
//
// StoreData checks one value against its SQL type, converts it where
// Oracle needs another form and binds it to its marker with one obndrn.
// Conversions work on a copy: the stored value is never changed, and the
// copy bound stays alive until its position is bound again.
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend.h"
#include "datevalue.h"
#include "qelhandlers.h"
#include "translate.h"

int16_t tonull = -1;
const int32_t DDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// Bytes in front of a character or binary value: room for the 4-byte
// length of Oracle's long external types.
constexpr int32_t FreeFront = 4;
// A date, time or timestamp made from an escape clause, or sent as one.
constexpr size_t DateBlock = 19;

enum Check { Ok, Refused };

// The copies bound to each (statement, position): Oracle may read a bound
// buffer until the position is bound again.
std::map<std::pair<int, int>, std::vector<unsigned char>> &BoundCopies() {
  static std::map<std::pair<int, int>, std::vector<unsigned char>> copies;
  return copies;
}

void Refuse(short odbcIndex) { QelSetError(QEL_AGENT_ERROR, odbcIndex, 0); }
void Truncated() { QelSetError(QEL_AGENT_WARNING, QEL_01004, 0); }

// One bind: the bytes of form from offset, length bytes (or -1), as
// external type ext; a NULL value binds no buffer with the indicator.
struct BindForm {
  std::vector<unsigned char> bytes;
  size_t offset = 0;
  int32_t length = 0;
  int ext = 0;
};

int Bind(int s, OraStmtSlot &slot, int16_t position, BindForm form, bool isNull) {
  int rc;
  if (isNull) {
    rc = obndrn(&slot.Cda, position, nullptr, 0, form.ext, -1, &tonull, nullptr, -1, -1);
  } else {
    const uint8_t *address = form.bytes.data() + form.offset;
    rc = obndrn(&slot.Cda, position, address, form.length, form.ext, -1, nullptr, nullptr, -1, -1);
  }
  if (rc != 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_01000, slot.Cda.rc);
    return rc;
  }
  // Moving keeps the bound bytes where they are.
  if (!isNull) BoundCopies()[{s, position}] = std::move(form.bytes);
  return 0;
}

BindForm Whole(const void *value, size_t size, int32_t length, int ext) {
  BindForm f;
  const unsigned char *p = static_cast<const unsigned char *>(value);
  f.bytes.assign(p, p + size);
  f.length = length;
  f.ext = ext;
  return f;
}

// Day checks shared by dates and date texts.
bool ValidDay(int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DDay[month - 1];
}
bool ValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The Oracle 7-byte date.
void OracleDate(unsigned char *out, int year, int month, int day, int hour, int minute,
                int second) {
  out[0] = static_cast<unsigned char>(year / 100 + 100);
  out[1] = static_cast<unsigned char>(year % 100 + 100);
  out[2] = static_cast<unsigned char>(month);
  out[3] = static_cast<unsigned char>(day);
  out[4] = static_cast<unsigned char>(hour + 1);
  out[5] = static_cast<unsigned char>(minute + 1);
  out[6] = static_cast<unsigned char>(second + 1);
}

BindForm DateForm(int year, int month, int day, int hour, int minute, int second) {
  BindForm f;
  f.bytes.assign(7, 0);
  OracleDate(f.bytes.data(), year, month, day, hour, minute, second);
  f.length = 7;
  f.ext = ORA_EXT_DATE;
  return f;
}

BindForm TextForm(const std::string &text) {
  BindForm f;
  f.bytes.assign(text.size() + 1, 0);
  memcpy(f.bytes.data(), text.data(), text.size());
  f.length = static_cast<int32_t>(text.size());
  f.ext = ORA_EXT_CHAR;
  return f;
}

std::string Format(const char *format, int a, int b, int c) {
  char buf[64];
  snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

bool IsBinaryTarget(int16_t sqlType) { // types a value must not be converted to
  return sqlType == -4 || sqlType == -3 || sqlType == -2 || sqlType == 9 || sqlType == 10 ||
         sqlType == 11;
}

// Refuses a number for a binary target (07006) or out of its target's range
// (22003); true when refused.
bool RefuseNumber(int16_t sqlType, bool outOfRange) {
  if (IsBinaryTarget(sqlType)) {
    Refuse(QEL_07006);
    return true;
  }
  if (outOfRange) {
    Refuse(QEL_22003);
    return true;
  }
  return false;
}

bool InTable(int16_t sqlType) { return sqlType >= -7 && sqlType <= 12 && sqlType != 0; }

// ---------------------------------------------------------------------------
// Integers.

int StoreINTn(int s, OraStmtSlot &slot, const char *name, int size, int16_t sqlType,
              int16_t position, const unsigned char *value, int16_t dataFlag, bool isSigned) {
  CSIfTracePrintTrace("%s", name);
  int ext = isSigned ? ORA_EXT_INTEGER : ORA_EXT_UNSIGNED;
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ext}, true);
  int64_t v = 0;
  if (size == 1) v = isSigned ? static_cast<int8_t>(value[0]) : value[0];
  if (size == 2) {
    int16_t x;
    memcpy(&x, value, 2);
    v = isSigned ? x : static_cast<uint16_t>(x);
  }
  if (size == 4) {
    int32_t x;
    memcpy(&x, value, 4);
    v = isSigned ? x : static_cast<uint32_t>(x);
  }
  // The value read signed, for the bit test.
  int64_t asSigned =
      size == 1 ? value[0] : (size == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v));
  bool bad = false;
  switch (sqlType) {
  case -7: bad = asSigned != 0 && asSigned != 1; break;
  case -6: bad = isSigned ? (size > 1 && (v < -128 || v > 127)) : v > 127; break;
  case -5:
  case 4: bad = size == 4 && !isSigned && v > 2147483647; break;
  case 5:
    if (size == 2) bad = !isSigned && v > 32767;
    if (size == 4) bad = isSigned ? (v < -32768 || v > 32767) : v > 65535;
    break;
  default: break;
  }
  if (RefuseNumber(sqlType, bad)) return 1;
  return Bind(s, slot, position, Whole(value, size, size, ext), false);
}

// ---------------------------------------------------------------------------
// Floating point.

int StoreReal(int s, OraStmtSlot &slot, bool isDouble, int16_t sqlType, int16_t position,
              const unsigned char *value, int16_t dataFlag) {
  CSIfTracePrintTrace(isDouble ? "StoreDOUBLE" : "StoreFLOAT");
  int size = isDouble ? 8 : 4;
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ORA_EXT_FLOAT}, true);
  double v, t;
  if (isDouble) {
    memcpy(&v, value, 8);
    t = std::trunc(v);
  } else {
    float f;
    memcpy(&f, value, 4);
    v = f;
    t = static_cast<float>(std::trunc(f));
  }
  bool fractionCheck = false;
  bool bad = false;
  switch (sqlType) {
  case -7:
    bad = v < 0 || v >= 2;
    fractionCheck = true;
    break;
  case -6:
    bad = t < -128 || t > 127;
    fractionCheck = true;
    break;
  case -5:
  case 4:
    bad = t < -2147483648.0 || t > 2147483647.0;
    fractionCheck = true;
    break;
  case 5:
    bad = t < -32768 || t > 32767;
    fractionCheck = true;
    break;
  case 2:
  case 3: bad = v < -9.99e125 || v > 9.99e125; break;
  case 6:
    // A double for FLOAT keeps the range of Oracle's numbers.
    if (isDouble) bad = v < -9.99e125 || v > 9.99e125;
    break;
  default: break;
  }
  if (RefuseNumber(sqlType, bad)) return 1;
  if (fractionCheck && v != t) Truncated();
  return Bind(s, slot, position, Whole(value, size, size, ORA_EXT_FLOAT), false);
}

// ---------------------------------------------------------------------------
// Dates, times and timestamps (a DateValue in the buffer).

DateValue ReadDate(const unsigned char *value) {
  DateValue d;
  memcpy(&d, value, sizeof d);
  return d;
}

void Today(int &year, int &month, int &day) {
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// kind: 7 date, 6 time, 8 timestamp (the WireType).
int StoreDateKind(int s, OraStmtSlot &slot, int kind, int16_t sqlType, int16_t position,
                  const unsigned char *value, int16_t dataFlag) {
  CSIfTracePrintTrace("%s", kind == 7 ? "StoreDATE" : (kind == 6 ? "StoreTIME" : "StoreTIMESTAMP"));
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ORA_EXT_DATE}, true);
  DateValue d = ReadDate(value);
  bool dateOk = kind == 6 || ValidDay(d.month, d.day);
  bool timeOk = kind == 7 || ValidTime(d.hour, d.minute, d.second);
  if (!dateOk || !timeOk) {
    Refuse(QEL_22008);
    return 1;
  }
  BindForm form;
  switch (sqlType) {
  case -1:
  case 1:
  case 12:
    if (kind == 7) {
      form = TextForm(Format("%04d-%02d-%02d", d.year, d.month, d.day));
    } else if (kind == 6) {
      form = TextForm(Format("%02d:%02d:%02d", d.hour, d.minute, d.second));
    } else {
      if (d.fraction != 0) Truncated();
      form = TextForm(Format("%04d-%02d-%02d", d.year, d.month, d.day) + " " +
                      Format("%02d:%02d:%02d", d.hour, d.minute, d.second));
    }
    break;
  case 9:
    if (kind == 6) {
      Refuse(QEL_07006);
      return 1;
    }
    if (kind == 8) {
      if (d.fraction != 0) Truncated();
      if (d.hour != 0 || d.minute != 0 || d.second != 0) Truncated();
    }
    form = DateForm(d.year, d.month, d.day, 0, 0, 0);
    break;
  case 10:
  case 11:
    if (kind == 7) {
      if (sqlType == 10) {
        Refuse(QEL_07006);
        return 1;
      }
      form = DateForm(d.year, d.month, d.day, 0, 0, 0);
    } else if (kind == 6) {
      int year, month, day;
      Today(year, month, day);
      form = DateForm(year, month, day, d.hour, d.minute, d.second);
    } else {
      if (d.fraction != 0) Truncated();
      form = DateForm(d.year, d.month, d.day, d.hour, d.minute, d.second);
    }
    break;
  default:
    if (InTable(sqlType)) {
      Refuse(QEL_07006);
      return 1;
    }
    // Oracle reads a DATE bind as its 7-byte form, never as the record.
    form = DateForm(d.year, d.month, d.day, d.hour, d.minute, d.second);
  }
  return Bind(s, slot, position, std::move(form), false);
}

// ---------------------------------------------------------------------------
// Character values: text at value + 4, length bytes, then a NUL.

bool IsNumericText(std::string_view text) {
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

bool Digits(std::string_view t, size_t from, size_t count) {
  for (size_t i = from; i < from + count; i++)
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
  return true;
}

int Number(std::string_view t, size_t from, size_t count) {
  int n = 0;
  for (size_t i = from; i < from + count; i++) n = n * 10 + (t[i] - '0');
  return n;
}

// Reads a time at off: hh:mm:ss, then nothing or '.' and digits to the end.
bool ReadTime(std::string_view t, size_t off, int &hour, int &minute, int &second, bool &fraction) {
  if (t.size() < off + 8) return false;
  if (!Digits(t, off, 2) || t[off + 2] != ':' || !Digits(t, off + 3, 2) || t[off + 5] != ':' ||
      !Digits(t, off + 6, 2))
    return false;
  hour = Number(t, off, 2);
  minute = Number(t, off + 3, 2);
  second = Number(t, off + 6, 2);
  fraction = false;
  if (t.size() > off + 8) {
    if (t[off + 8] != '.') return false;
    for (size_t i = off + 9; i < t.size(); i++) {
      if (t[i] < '0' || t[i] > '9') return false;
      if (t[i] != '0') fraction = true;
    }
  }
  return true;
}

// A date text for SQL DATE, TIME or TIMESTAMP into its Oracle date.
int DateText(std::string_view t, int16_t sqlType, BindForm &form) {
  t = t.substr(0, std::min(t.size(), t.find('\0'))); // the text ends at its NUL
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool fraction = false;
  bool hasDate = !(t.size() > 2 && t[2] == ':');
  bool hasTime = true;
  bool ok;
  if (hasDate) {
    ok = t.size() >= 10 && Digits(t, 0, 4) && t[4] == '-' && (t[5] == '0' || t[5] == '1') &&
         Digits(t, 6, 1) && t[7] == '-' && Digits(t, 8, 2);
    if (ok) {
      year = Number(t, 0, 4);
      month = Number(t, 5, 2);
      day = Number(t, 8, 2);
      if (t.size() == 10)
        hasTime = false;
      else
        ok = t.size() >= 19 && QelIsBlank(t[10]) && ReadTime(t, 11, hour, minute, second, fraction);
    }
  } else {
    ok = ReadTime(t, 0, hour, minute, second, fraction);
  }
  if (!ok || !ValidDay(month, day) || !ValidTime(hour, minute, second)) {
    Refuse(QEL_22008);
    return 1;
  }
  if (sqlType == 9) {
    if (!hasDate) {
      Refuse(QEL_22008);
      return 1;
    }
    if (hour != 0 || minute != 0 || second != 0 || fraction) {
      hour = minute = second = 0;
      Truncated();
    }
  } else if (sqlType == 10) {
    if (!hasTime) {
      Refuse(QEL_22008);
      return 1;
    }
    if (fraction) Truncated();
  } else {
    if (!hasDate || !hasTime || fraction) Truncated();
  }
  form = DateForm(year, month, day, hour, minute, second);
  return 0;
}

// The value with its 4 free front bytes holding its length, bound from
// there as a long external type.
BindForm LongForm(const unsigned char *value, int32_t length, int ext) {
  BindForm f;
  f.bytes.assign(value, value + FreeFront + length + 1);
  memcpy(f.bytes.data(), &length, 4);
  f.length = -1;
  f.ext = ext;
  return f;
}

// The value's bytes (without the free front bytes) as external type ext.
BindForm BytesForm(const unsigned char *value, int32_t length, int32_t bindLength, int ext) {
  BindForm f;
  f.bytes.assign(value + FreeFront, value + FreeFront + length + 1);
  f.length = bindLength;
  f.ext = ext;
  return f;
}

int StoreVCar(int s, OraStmtSlot &slot, int16_t sqlType, int16_t position,
              const unsigned char *value, int32_t length, int16_t dataFlag) {
  CSIfTracePrintTrace("StoreVCar");
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ORA_EXT_CHARZ}, true);
  std::string_view text(reinterpret_cast<const char *>(value) + FreeFront,
                        static_cast<size_t>(length));
  BindForm form;
  switch (sqlType) {
  case -7:
  case -6:
  case -5:
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 7:
  case 8: {
    if (!IsNumericText(text)) {
      Refuse(QEL_22005);
      return 1;
    }
    if (sqlType != 2 && sqlType != 3 && sqlType < 6) {
      double v = strtod(std::string(text).c_str(), nullptr);
      if (v != std::trunc(v)) {
        Truncated();
      } else {
        double lo = sqlType == -7   ? 0
                    : sqlType == -6 ? -128
                    : sqlType == 5  ? -32768
                                    : -2147483648.0;
        double hi = sqlType == -7 ? 1 : sqlType == -6 ? 127 : sqlType == 5 ? 32767 : 2147483647.0;
        if (v < lo || v > hi) {
          Refuse(QEL_22003);
          return 1;
        }
      }
    }
    form = BytesForm(value, length, length + 1, ORA_EXT_CHARZ);
    break;
  }
  case 9:
  case 10:
  case 11:
    if (DateText(text, sqlType, form) != 0) return 1;
    break;
  case 1:
  case 12:
  case -2:
  case -3: {
    int32_t limit = sqlType == 1 ? 255 : sqlType == 12 ? 2000 : sqlType == -2 ? 510 : 4000;
    if (length > limit) Truncated();
    form = BytesForm(value, length, length + 1, ORA_EXT_CHARZ);
    break;
  }
  case -1:
    if (length == 0)
      form = BytesForm(value, 0, 0, ORA_EXT_CHARZ);
    else
      form = LongForm(value, length, ORA_EXT_LONGVARCHAR);
    break;
  case -4: form = LongForm(value, length, ORA_EXT_LONGVARCHAR); break;
  default: form = BytesForm(value, length, length, ORA_EXT_CHARZ);
  }
  return Bind(s, slot, position, std::move(form), false);
}

// Binary values: bytes at value + 4, length of them.
int StoreVBin(int s, OraStmtSlot &slot, int16_t sqlType, int16_t position,
              const unsigned char *value, int32_t length, int32_t precision, int16_t dataFlag) {
  CSIfTracePrintTrace("StoreVBin");
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ORA_EXT_CHARZ}, true);
  const unsigned char *bytes = value + FreeFront;
  auto need = [&](bool ok) {
    if (!ok) Refuse(QEL_22003);
    return ok;
  };
  BindForm form;
  switch (sqlType) {
  case -7:
    if (!need(length == 1 && (bytes[0] == 0 || bytes[0] == 1))) return 1;
    form = BytesForm(value, length, 1, ORA_EXT_INTEGER);
    break;
  case -6:
    if (!need(length == 1)) return 1;
    form = BytesForm(value, length, 1, ORA_EXT_INTEGER);
    break;
  case -5:
  case 4:
    if (!need(length == 4)) return 1;
    form = BytesForm(value, length, 4, ORA_EXT_INTEGER);
    break;
  case 5:
    if (!need(length == 2)) return 1;
    form = BytesForm(value, length, 2, ORA_EXT_INTEGER);
    break;
  case 6:
  case 7:
  case 8:
    // A single or a double, bound as what it is.
    if (!need(length == 4 || length == 8)) return 1;
    form = BytesForm(value, length, length, ORA_EXT_FLOAT);
    break;
  case 2:
  case 3:
    if (!need(length == precision)) return 1;
    form = BytesForm(value, length, length, ORA_EXT_NUMBER);
    break;
  case 9:
  case 10:
  case 11:
    if (!need(length == 7)) return 1;
    form = BytesForm(value, length, 7, ORA_EXT_DATE);
    break;
  case 1:
  case 12:
    // Fixed text of the exact length: a NUL byte inside is kept.
    if (length > (sqlType == 1 ? 255 : 2000)) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_CHAR);
    break;
  case -1:
    if (length == 0)
      form = BytesForm(value, 0, 0, ORA_EXT_CHARZ);
    else
      form = LongForm(value, length, ORA_EXT_LONGVARCHAR);
    break;
  case -2:
    if (length > 255) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_RAW);
    break;
  case -3:
    if (length > 2000) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_VARRAW);
    break;
  case -4: form = LongForm(value, length, ORA_EXT_LONGVARRAW); break;
  default: form = BytesForm(value, length, length, ORA_EXT_CHARZ);
  }
  return Bind(s, slot, position, std::move(form), false);
}

// ---------------------------------------------------------------------------
// Parameter records.

// Bytes of the in-memory form of a fixed-size WireType; 0 for the others.
size_t FixedSize(int w) {
  switch (w) {
  case 1:
  case 11:
  case 14: return 1;
  case 2:
  case 12: return 2;
  case 3:
  case 13:
  case 4: return 4;
  case 5: return 8;
  case 6:
  case 7: return sizeof(DateValue);
  case 8: return DateBlock;
  default: return 0;
  }
}

bool IsVariable(int w) { return w == 9 || w == 10 || w == 15 || w == 16; }
int KeptType(int w) { return w == 15 ? 9 : (w == 16 ? 10 : w); }

struct Header {
  int set = 0;
  short param = 0, kind = 0, wire = 0, sqlType = 0, scale = 0, flag = 0;
  int precision = 0;
};

bool ReadHeader(CSCursor &cur, Header &h) {
  return CSCursorINT4(&cur, &h.set) == 0 && CSCursorINT2(&cur, &h.param) == 0 &&
         CSCursorINT2(&cur, &h.kind) == 0 && CSCursorINT2(&cur, &h.wire) == 0 &&
         CSCursorINT2(&cur, &h.sqlType) == 0 && CSCursorINT4(&cur, &h.precision) == 0 &&
         CSCursorINT2(&cur, &h.scale) == 0 && CSCursorINT2(&cur, &h.flag) == 0;
}

// Reads a fixed-size value into its in-memory form.
bool ReadFixed(CSCursor &cur, int w, std::vector<unsigned char> &buf) {
  buf.assign(FixedSize(w), 0);
  switch (w) {
  case 1:
  case 11:
  case 14: {
    char b;
    if (CSCursorByte(&cur, &b) < 0) return false;
    buf[0] = static_cast<unsigned char>(b);
    return true;
  }
  case 2:
  case 12: {
    short v;
    if (CSCursorINT2(&cur, &v) < 0) return false;
    memcpy(buf.data(), &v, 2);
    return true;
  }
  case 3:
  case 13: {
    int v;
    if (CSCursorINT4(&cur, &v) < 0) return false;
    memcpy(buf.data(), &v, 4);
    return true;
  }
  case 4: {
    float v;
    if (CSCursorFloat(&cur, &v) < 0) return false;
    memcpy(buf.data(), &v, 4);
    return true;
  }
  case 5: {
    double v;
    if (CSCursorDouble(&cur, &v) < 0) return false;
    memcpy(buf.data(), &v, 8);
    return true;
  }
  default: {
    DateValue d;
    short f[6] = {};
    int count = w == 8 ? 6 : 3;
    for (int i = 0; i < count; i++)
      if (CSCursorINT2(&cur, &f[i]) < 0) return false;
    if (w == 6) {
      d.hour = f[0], d.minute = f[1], d.second = f[2];
    } else {
      d.year = f[0], d.month = f[1], d.day = f[2];
      if (w == 8) {
        d.hour = f[3], d.minute = f[4], d.second = f[5];
        int fraction;
        if (CSCursorINT4(&cur, &fraction) < 0) return false;
        d.fraction = fraction;
      }
    }
    memcpy(buf.data(), &d, sizeof d);
    return true;
  }
  }
}

// Turns a character value holding a date, time or timestamp escape clause
// into that value.  Whatever follows the escape is ignored.
void ConvertEscape(int &w, std::vector<unsigned char> &buf, int32_t &length) {
  std::string_view text(reinterpret_cast<const char *>(buf.data()) + FreeFront,
                        static_cast<size_t>(length));
  size_t i = 0;
  QelSkipBlanks(text, i);
  if (i >= text.size() || (text[i] != '{' && text[i] != '-')) return;
  std::string_view mark;
  size_t pos = QelEscapeOpening(text, i, &mark);
  if (pos == std::string_view::npos) return;
  DateValue date;
  char kind = 0;
  if (QelToDate(date, text, pos, mark, kind) != 1) return;
  std::vector<unsigned char> value(DateBlock, 0);
  memcpy(value.data(), &date, sizeof date);
  buf = std::move(value);
  length = static_cast<int32_t>(DateBlock);
  w = kind == 'd' ? 7 : (kind == 't' ? 6 : 8);
}

void EnsureArrays(OraStmtSlot &slot, size_t n) {
  slot.ParamValues.resize(std::max(slot.ParamValues.size(), n));
  slot.ParamLengths.resize(std::max(slot.ParamLengths.size(), n), 0);
  slot.ParamWireTypes.resize(std::max(slot.ParamWireTypes.size(), n), 0);
  slot.ParamSqlTypes.resize(std::max(slot.ParamSqlTypes.size(), n), 0);
  slot.ParamPrecisions.resize(std::max(slot.ParamPrecisions.size(), n), 0);
  slot.ParamScales.resize(std::max(slot.ParamScales.size(), n), 0);
  slot.ParamFlags.resize(std::max(slot.ParamFlags.size(), n), 0);
}

void AnswerBindFailure(CSHandle c, int origin, int handle, const OraStmtSlot &slot) {
  if (origin == QEL_REQ_EXECDIRECT)
    QelAswExecDirect(c, handle, 0, 1, 0, nullptr, slot);
  else
    QelAswBindParam(c, handle);
}

int BindParam(CSHandle c, int s, OraStmtSlot &slot, int nvalues, int nsets, char *cursor, int rest,
              int origin) {
  const int m = slot.NbMarkers;
  if (nsets < 1 || nsets > 32767 || m < 0) {
    Refuse(QEL_07001);
    AnswerBindFailure(c, origin, slot.ClientHandle, slot);
    return 0;
  }
  // Room for every set; the entries of the sets after the first start
  // empty.
  const int64_t need = static_cast<int64_t>(nsets) * m;
  const size_t held =
      std::min({slot.ParamValues.size(), slot.ParamLengths.size(), slot.ParamWireTypes.size(),
                slot.ParamSqlTypes.size(), slot.ParamPrecisions.size(), slot.ParamScales.size(),
                slot.ParamFlags.size()});
  if (slot.NbParamSlots < need || static_cast<int64_t>(held) < need) {
    EnsureArrays(slot, static_cast<size_t>(need));
    for (int64_t k = m; k < need; k++) {
      slot.ParamValues[k].clear();
      slot.ParamLengths[k] = 0;
      slot.ParamWireTypes[k] = slot.ParamSqlTypes[k] = slot.ParamScales[k] = slot.ParamFlags[k] = 0;
      slot.ParamPrecisions[k] = 0;
    }
    slot.NbParamSlots = static_cast<int32_t>(need);
  }
  if (nsets > 1 || slot.SetRows.size() < static_cast<size_t>(nsets)) slot.SetRows.assign(nsets, 0);
  QelClearError();

  CSCursor cur;
  CSCursorInit(&cur, cursor, rest > 0 ? rest : 0);
  for (int i = 0; i < nvalues; i++) {
    Header h;
    bool ok = ReadHeader(cur, h);
    int w = KeptType(h.wire);
    int32_t length = 0;
    std::vector<unsigned char> buf;
    ok = ok && h.set >= 1 && h.set <= nsets && h.param >= 1 && h.param <= m;
    if (ok && FixedSize(w) != 0) {
      ok = ReadFixed(cur, w, buf);
      length = static_cast<int32_t>(buf.size());
    } else if (ok && IsVariable(h.wire)) {
      if (h.wire == 15 || h.wire == 16) {
        short l;
        ok = CSCursorINT2(&cur, &l) == 0;
        length = l;
      } else {
        ok = CSCursorINT4(&cur, &length) == 0;
      }
      ok = ok && length >= 0 && h.flag >= 0 && h.flag <= 2;
      ok = ok && (h.flag == 0 || length <= CSCursorLeft(&cur));
    }
    if (!ok) {
      Refuse(QEL_07001);
      AnswerBindFailure(c, origin, slot.ClientHandle, slot);
      return 0;
    }
    const size_t k = static_cast<size_t>(h.set - 1) * m + (h.param - 1);
    if (IsVariable(h.wire) && h.flag != 0) {
      const char *bytes = cur.pos;
      CSCursorSkip(&cur, length);
      int32_t old = 0;
      const std::vector<unsigned char> &oldBuf = slot.ParamValues[k];
      // A piece goes behind a value of the same kind already received.
      if (h.flag == 2 && slot.ParamWireTypes[k] == w && slot.ParamLengths[k] > 0 &&
          oldBuf.size() >= static_cast<size_t>(slot.ParamLengths[k]) + FreeFront + 1)
        old = slot.ParamLengths[k];
      int64_t total = static_cast<int64_t>(old) + length;
      if (total > std::numeric_limits<int32_t>::max() - FreeFront - 1) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
        AnswerBindFailure(c, origin, slot.ClientHandle, slot);
        return 0;
      }
      buf.assign(static_cast<size_t>(total) + FreeFront + 1, 0);
      if (old > 0) memcpy(buf.data() + FreeFront, oldBuf.data() + FreeFront, old);
      if (length > 0) memcpy(buf.data() + FreeFront + old, bytes, length);
      length = static_cast<int32_t>(total);
    } else if (IsVariable(h.wire)) {
      length = 0; // NULL: no buffer
    }

    // A value that more pieces will follow is kept as it is: it is
    // converted and bound with its last piece.
    bool last = true;
    if (IsVariable(h.wire) && h.flag != 0 && i + 1 < nvalues) {
      CSCursor peek = cur;
      Header n;
      if (ReadHeader(peek, n) && n.set == h.set && n.param == h.param && n.flag == 2 &&
          KeptType(n.wire) == w)
        last = false;
    }
    if (last && w == 9 && h.flag != 0 && slot.EscapeScan != 0) ConvertEscape(w, buf, length);
    if (last && w == 9 && length >= 1 && length <= 6 && h.sqlType >= 9 && h.sqlType <= 11) {
      // Room for the 7-byte Oracle date that replaces a date text.
      length = 7;
      buf.resize(12, 0);
    }
    if (last && h.set == 1) {
      const void *value = buf.empty() ? nullptr : buf.data();
      if (StoreData(s, static_cast<int16_t>(w), h.sqlType, h.param, value, length, h.precision,
                    h.scale, h.flag) != 0) {
        AnswerBindFailure(c, origin, slot.ClientHandle, slot);
        return 0;
      }
    }
    slot.ParamValues[k] = std::move(buf);
    slot.ParamLengths[k] = length;
    slot.ParamWireTypes[k] = static_cast<int16_t>(w);
    slot.ParamSqlTypes[k] = h.sqlType;
    slot.ParamPrecisions[k] = h.precision;
    slot.ParamScales[k] = h.scale;
    slot.ParamFlags[k] = h.flag;
  }
  slot.NbSets = nsets;
  slot.CurSet = 1;
  if (origin != QEL_REQ_EXECDIRECT) QelAswBindParam(c, slot.ClientHandle);
  return 1;
}

} // namespace

int StoreData(int s, int16_t wireType, int16_t sqlType, int16_t position, const void *value,
              int32_t length, int32_t precision, int16_t scale, int16_t dataFlag) {
  (void)scale;
  CSIfTracePrintTrace("StoreData");
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    return 1;
  }
  const unsigned char *v = static_cast<const unsigned char *>(value);
  bool needsValue = wireType == 14 || dataFlag != 0;
  bool known = (wireType >= 1 && wireType <= 14);
  if (!known || (needsValue && v == nullptr) || length < 0) {
    Refuse(QEL_07001);
    return 1;
  }
  switch (wireType) {
  case 1: return StoreINTn(s, *slot, "StoreINT1", 1, sqlType, position, v, dataFlag, true);
  case 2: return StoreINTn(s, *slot, "StoreINT2", 2, sqlType, position, v, dataFlag, true);
  case 3: return StoreINTn(s, *slot, "StoreINT4", 4, sqlType, position, v, dataFlag, true);
  case 4: return StoreReal(s, *slot, false, sqlType, position, v, dataFlag);
  case 5: return StoreReal(s, *slot, true, sqlType, position, v, dataFlag);
  case 6: return StoreDateKind(s, *slot, 6, sqlType, position, v, dataFlag);
  case 7: return StoreDateKind(s, *slot, 7, sqlType, position, v, dataFlag);
  case 8: return StoreDateKind(s, *slot, 8, sqlType, position, v, dataFlag);
  case 9: return StoreVCar(s, *slot, sqlType, position, v, length, dataFlag);
  case 10: return StoreVBin(s, *slot, sqlType, position, v, length, precision, dataFlag);
  case 11: return StoreINTn(s, *slot, "StoreINT1", 1, sqlType, position, v, dataFlag, false);
  case 12: return StoreINTn(s, *slot, "StoreINT2", 2, sqlType, position, v, dataFlag, false);
  case 13: return StoreINTn(s, *slot, "StoreINT4", 4, sqlType, position, v, dataFlag, false);
  default: // 14, the bit
    if (v[0] != 0 && v[0] != 1) {
      Refuse(QEL_22008);
      return 1;
    }
    return StoreINTn(s, *slot, "StoreINT1", 1, sqlType, position, v, dataFlag, false);
  }
}

int QelReqBindParam(CSHandle c, int s, int nvalues, int nsets, char *cursor, int rest, int origin) {
  if (origin == QEL_REQ_BINDPARAM) CSIfTracePrintTrace("QelReqBindParam()\n");
  OraStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    static const OraStmtSlot empty;
    AnswerBindFailure(c, origin, 0, empty);
    return 0;
  }
  try {
    return BindParam(c, s, *slot, nvalues, nsets, cursor, rest, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    AnswerBindFailure(c, origin, slot->ClientHandle, *slot);
    return 0;
  }
}
