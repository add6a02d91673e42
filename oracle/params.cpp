// Parameter values: request 1013 (and the values behind an execute-direct
// request) and their conversion into Oracle bind variables.
//
// QelReqBindParam reads ParamValue records (the shared reader, qelparams.h)
// into the slot's entries at (set - 1) * NbMarkers + (parameter - 1).
// Every record is read whole and checked before anything is stored, so a
// refused or cut record leaves the entries as they were.  Every entry keeps
// its value in the form in which it arrived with its WireType and
// description (set 1 included), so any set can be bound again through
// StoreData.  A character value sent in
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
#include "oraerror.h"
#include "qelhandlers.h"
#include "qelparams.h"
#include "translate.h"

namespace {

// Bytes in front of a character or binary value: room for the 4-byte
// length of Oracle's long external types.
constexpr int32_t FreeFront = 4;
// A date, time or timestamp made from an escape clause, or sent as one.
constexpr size_t DateBlock = 19;

// The largest magnitude of an Oracle NUMBER.
constexpr double OraNumberMax = 9.99e125;

// The copies bound to each position of statement s: Oracle may read a
// bound buffer until the position is bound again.  The statement of the
// last call is remembered, as a set binds its positions one after another.
std::vector<std::vector<unsigned char>> &BoundCopies(int s) {
  static std::map<int, std::vector<std::vector<unsigned char>>> copies;
  static int last = 0;
  static std::vector<std::vector<unsigned char>> *lastCopies = nullptr;
  if (lastCopies == nullptr || last != s) {
    lastCopies = &copies[s];
    last = s;
  }
  return *lastCopies;
}

// The buffer of the copy a new bind replaced, for the next form to be made
// in: once every position's buffer has grown to its values' size, binding
// a set again allocates nothing.
std::vector<unsigned char> &SpareBytes() {
  static std::vector<unsigned char> spare;
  return spare;
}

// An empty buffer for a form, with the spare's room.
std::vector<unsigned char> FormBytes() {
  std::vector<unsigned char> bytes = std::move(SpareBytes());
  bytes.clear();
  return bytes;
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
  // Swapping keeps the bound bytes where they are; the replaced copy's
  // buffer serves the next form.
  if (!isNull && position > 0) {
    std::vector<std::vector<unsigned char>> &copies = BoundCopies(s);
    const size_t at = static_cast<size_t>(position);
    if (copies.size() <= at) copies.resize(at + 1);
    std::vector<unsigned char> &kept = copies[at];
    kept.swap(form.bytes);
    if (form.bytes.capacity() > SpareBytes().capacity()) SpareBytes() = std::move(form.bytes);
  }
  return 0;
}

BindForm Whole(const void *value, size_t size, int32_t length, int ext) {
  BindForm f;
  const unsigned char *p = static_cast<const unsigned char *>(value);
  f.bytes = FormBytes();
  f.bytes.assign(p, p + size);
  f.length = length;
  f.ext = ext;
  return f;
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
  f.bytes = FormBytes();
  f.bytes.assign(7, 0);
  OracleDate(f.bytes.data(), year, month, day, hour, minute, second);
  f.length = 7;
  f.ext = ORA_EXT_DATE;
  return f;
}

BindForm TextForm(const std::string &text) {
  BindForm f;
  f.bytes = FormBytes();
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

// Refuses a number for a binary target (07006) or out of its target's range
// (22003); true when refused.
bool RefuseNumber(int16_t sqlType, bool outOfRange) {
  if (QelIsBinaryTarget(sqlType)) {
    Refuse(QEL_07006);
    return true;
  }
  if (outOfRange) {
    Refuse(QEL_22003);
    return true;
  }
  return false;
}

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
  if (RefuseNumber(sqlType, QelIntegerOutOfRange(sqlType, size, isSigned, v, asSigned))) return 1;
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
  // NUMERIC and DECIMAL, and a double for FLOAT, keep the range of Oracle's
  // numbers.
  bool fractionCheck = false;
  bool bad = QelRealOutOfRange(sqlType, isDouble, v, t, OraNumberMax, &fractionCheck);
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

// Oracle has no year 0: a date in it is refused as the database refuses a
// year it cannot hold (the bind's triple, ORA-01841); true when refused.
bool RefuseYearZero(int year) {
  if (year != 0) return false;
  QelSetError(QEL_AGENT_ERROR, QEL_01000, ora::ErrBadYear);
  return true;
}

// kind: the WireType, QEL_W_DATE, QEL_W_TIME or QEL_W_TIMESTAMP.
int StoreDateKind(int s, OraStmtSlot &slot, int kind, int16_t sqlType, int16_t position,
                  const unsigned char *value, int16_t dataFlag) {
  CSIfTracePrintTrace("%s", kind == QEL_W_DATE
                                ? "StoreDATE"
                                : (kind == QEL_W_TIME ? "StoreTIME" : "StoreTIMESTAMP"));
  if (dataFlag == 0) return Bind(s, slot, position, BindForm{{}, 0, 0, ORA_EXT_DATE}, true);
  DateValue d = ReadDate(value);
  bool dateOk = kind == QEL_W_TIME || QelValidDay(d.month, d.day);
  bool timeOk = kind == QEL_W_DATE || QelValidTime(d.hour, d.minute, d.second);
  if (!dateOk || !timeOk) {
    Refuse(QEL_22008);
    return 1;
  }
  // As a date (a character type takes the text as it is).
  if (kind != QEL_W_TIME && sqlType != QEL_SQL_LONGVARCHAR && sqlType != QEL_SQL_CHAR &&
      sqlType != QEL_SQL_VARCHAR && RefuseYearZero(d.year))
    return 1;
  BindForm form;
  switch (sqlType) {
  case QEL_SQL_LONGVARCHAR:
  case QEL_SQL_CHAR:
  case QEL_SQL_VARCHAR:
    if (kind == QEL_W_DATE) {
      form = TextForm(Format("%04d-%02d-%02d", d.year, d.month, d.day));
    } else if (kind == QEL_W_TIME) {
      form = TextForm(Format("%02d:%02d:%02d", d.hour, d.minute, d.second));
    } else {
      if (d.fraction != 0) Truncated();
      form = TextForm(Format("%04d-%02d-%02d", d.year, d.month, d.day) + " " +
                      Format("%02d:%02d:%02d", d.hour, d.minute, d.second));
    }
    break;
  case QEL_SQL_DATE:
    if (kind == QEL_W_TIME) {
      Refuse(QEL_07006);
      return 1;
    }
    if (kind == QEL_W_TIMESTAMP) {
      if (d.fraction != 0) Truncated();
      if (d.hour != 0 || d.minute != 0 || d.second != 0) Truncated();
    }
    form = DateForm(d.year, d.month, d.day, 0, 0, 0);
    break;
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP:
    if (kind == QEL_W_DATE) {
      if (sqlType == QEL_SQL_TIME) {
        Refuse(QEL_07006);
        return 1;
      }
      form = DateForm(d.year, d.month, d.day, 0, 0, 0);
    } else if (kind == QEL_W_TIME) {
      int year, month, day;
      Today(year, month, day);
      form = DateForm(year, month, day, d.hour, d.minute, d.second);
    } else {
      if (d.fraction != 0) Truncated();
      form = DateForm(d.year, d.month, d.day, d.hour, d.minute, d.second);
    }
    break;
  default:
    if (QelIsKnownSqlType(sqlType)) {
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

// A date text for SQL DATE, TIME or TIMESTAMP into its Oracle date.
int DateText(std::string_view t, int16_t sqlType, BindForm &form) {
  QelDateText d = QelReadDateText(t);
  if (!d.ok) {
    Refuse(QEL_22008);
    return 1;
  }
  const bool hasDate = d.hasDate, hasTime = d.hasTime, fraction = d.fraction;
  int year = d.year, month = d.month, day = d.day, hour = d.hour, minute = d.minute,
      second = d.second;
  if (sqlType == QEL_SQL_DATE) {
    if (!hasDate) {
      Refuse(QEL_22008);
      return 1;
    }
    if (hour != 0 || minute != 0 || second != 0 || fraction) {
      hour = minute = second = 0;
      Truncated();
    }
  } else if (sqlType == QEL_SQL_TIME) {
    if (!hasTime) {
      Refuse(QEL_22008);
      return 1;
    }
    if (fraction) Truncated();
  } else {
    if (!hasDate || !hasTime || fraction) Truncated();
  }
  if (hasDate && RefuseYearZero(year)) return 1;
  form = DateForm(year, month, day, hour, minute, second);
  return 0;
}

// The value with its 4 free front bytes holding its length, bound from
// there as a long external type.
BindForm LongForm(const unsigned char *value, int32_t length, int ext) {
  BindForm f;
  f.bytes = FormBytes();
  f.bytes.assign(value, value + FreeFront + length + 1);
  memcpy(f.bytes.data(), &length, 4);
  f.length = -1;
  f.ext = ext;
  return f;
}

// The value's bytes (without the free front bytes) as external type ext.
BindForm BytesForm(const unsigned char *value, int32_t length, int32_t bindLength, int ext) {
  BindForm f;
  f.bytes = FormBytes();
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
  case QEL_SQL_BIT:
  case QEL_SQL_TINYINT:
  case QEL_SQL_BIGINT:
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL:
  case QEL_SQL_INTEGER:
  case QEL_SQL_SMALLINT:
  case QEL_SQL_FLOAT:
  case QEL_SQL_REAL:
  case QEL_SQL_DOUBLE: {
    if (!QelIsNumericText(text)) {
      Refuse(QEL_22005);
      return 1;
    }
    if (sqlType != QEL_SQL_NUMERIC && sqlType != QEL_SQL_DECIMAL && sqlType < QEL_SQL_FLOAT) {
      double v = strtod(std::string(text).c_str(), nullptr);
      if (v != std::trunc(v)) {
        Truncated();
      } else {
        double lo, hi;
        QelIntegerRange(sqlType, lo, hi);
        if (v < lo || v > hi) {
          Refuse(QEL_22003);
          return 1;
        }
      }
    }
    form = BytesForm(value, length, length + 1, ORA_EXT_CHARZ);
    break;
  }
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP:
    if (DateText(text, sqlType, form) != 0) return 1;
    break;
  case QEL_SQL_CHAR:
  case QEL_SQL_VARCHAR:
  case QEL_SQL_BINARY:
  case QEL_SQL_VARBINARY: {
    int32_t limit = sqlType == QEL_SQL_CHAR      ? 255
                    : sqlType == QEL_SQL_VARCHAR ? 2000
                    : sqlType == QEL_SQL_BINARY  ? 510
                                                 : 4000;
    if (length > limit) Truncated();
    form = BytesForm(value, length, length + 1, ORA_EXT_CHARZ);
    break;
  }
  case QEL_SQL_LONGVARCHAR:
    if (length == 0)
      form = BytesForm(value, 0, 0, ORA_EXT_CHARZ);
    else
      form = LongForm(value, length, ORA_EXT_LONGVARCHAR);
    break;
  case QEL_SQL_LONGVARBINARY: form = LongForm(value, length, ORA_EXT_LONGVARCHAR); break;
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
  case QEL_SQL_BIT:
    if (!need(length == 1 && (bytes[0] == 0 || bytes[0] == 1))) return 1;
    form = BytesForm(value, length, 1, ORA_EXT_INTEGER);
    break;
  case QEL_SQL_TINYINT:
    if (!need(length == 1)) return 1;
    form = BytesForm(value, length, 1, ORA_EXT_INTEGER);
    break;
  case QEL_SQL_BIGINT:
  case QEL_SQL_INTEGER:
    if (!need(length == 4)) return 1;
    form = BytesForm(value, length, 4, ORA_EXT_INTEGER);
    break;
  case QEL_SQL_SMALLINT:
    if (!need(length == 2)) return 1;
    form = BytesForm(value, length, 2, ORA_EXT_INTEGER);
    break;
  case QEL_SQL_FLOAT:
  case QEL_SQL_REAL:
  case QEL_SQL_DOUBLE:
    // A single or a double, bound as what it is.
    if (!need(length == 4 || length == 8)) return 1;
    form = BytesForm(value, length, length, ORA_EXT_FLOAT);
    break;
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL:
    if (!need(length == precision)) return 1;
    form = BytesForm(value, length, length, ORA_EXT_NUMBER);
    break;
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP:
    if (!need(length == 7)) return 1;
    form = BytesForm(value, length, 7, ORA_EXT_DATE);
    break;
  case QEL_SQL_CHAR:
  case QEL_SQL_VARCHAR:
    // Fixed text of the exact length: a NUL byte inside is kept.
    if (length > (sqlType == QEL_SQL_CHAR ? 255 : 2000)) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_CHAR);
    break;
  case QEL_SQL_LONGVARCHAR:
    if (length == 0)
      form = BytesForm(value, 0, 0, ORA_EXT_CHARZ);
    else
      form = LongForm(value, length, ORA_EXT_LONGVARCHAR);
    break;
  case QEL_SQL_BINARY:
    if (length > 255) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_RAW);
    break;
  case QEL_SQL_VARBINARY:
    if (length > 2000) Truncated();
    form = BytesForm(value, length, length, ORA_EXT_VARRAW);
    break;
  case QEL_SQL_LONGVARBINARY: form = LongForm(value, length, ORA_EXT_LONGVARRAW); break;
  default: form = BytesForm(value, length, length, ORA_EXT_CHARZ);
  }
  return Bind(s, slot, position, std::move(form), false);
}

// ---------------------------------------------------------------------------
// Parameter records.

// The in-memory form of a fixed-size value: its host bytes, or a
// DateValue (for a timestamp in a block of DateBlock bytes), into buf.
// Empty for a type that is neither fixed nor counted.
void FixedForm(const QelParamRecord &r, std::vector<unsigned char> &buf) {
  buf.clear();
  auto put = [&buf](const void *bytes, size_t size, size_t room) {
    buf.assign(room, 0);
    memcpy(buf.data(), bytes, size);
  };
  switch (r.wire) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: {
    unsigned char b = static_cast<unsigned char>(r.integer);
    put(&b, 1, 1);
    break;
  }
  case QEL_W_INT2:
  case QEL_W_UINT2: {
    int16_t v = static_cast<int16_t>(r.integer);
    put(&v, 2, 2);
    break;
  }
  case QEL_W_INT4:
  case QEL_W_UINT4: {
    int32_t v = static_cast<int32_t>(r.integer);
    put(&v, 4, 4);
    break;
  }
  case QEL_W_FLOAT: put(&r.real4, 4, 4); break;
  case QEL_W_DOUBLE: put(&r.real8, 8, 8); break;
  case QEL_W_TIME:
  case QEL_W_DATE: put(&r.date, sizeof r.date, sizeof r.date); break;
  case QEL_W_TIMESTAMP: put(&r.date, sizeof r.date, DateBlock); break;
  default: break;
  }
}

// Turns a character value holding a date, time or timestamp escape clause
// into that value (true: buf was replaced).  Whatever follows the escape is
// ignored.
bool ConvertEscape(int &w, std::vector<unsigned char> &buf, int32_t &length) {
  std::string_view text(reinterpret_cast<const char *>(buf.data()) + FreeFront,
                        static_cast<size_t>(length));
  size_t i = 0;
  QelSkipBlanks(text, i);
  if (i >= text.size() || (text[i] != '{' && text[i] != '-')) return false;
  std::string_view mark;
  size_t pos = QelEscapeOpening(text, i, &mark);
  if (pos == std::string_view::npos) return false;
  DateValue date;
  char kind = 0;
  if (QelToDate(date, text, pos, mark, kind) != 1) return false;
  std::vector<unsigned char> value(DateBlock, 0);
  memcpy(value.data(), &date, sizeof date);
  buf = std::move(value);
  length = static_cast<int32_t>(DateBlock);
  w = kind == 'd' ? QEL_W_DATE : (kind == 't' ? QEL_W_TIME : QEL_W_TIMESTAMP);
  return true;
}

// A refused bind answers 2024 with set 1 inside execute-direct, else 2013.
void AnswerBindFailure(CSHandle c, int origin, int handle) {
  QelAnswerFailure(c, origin == QEL_REQ_EXECDIRECT ? QEL_REQ_EXECDIRECT : QEL_REQ_BINDPARAM, handle,
                   0, 1);
}

int BindParam(CSHandle c, int s, OraStmtSlot &slot, int nvalues, int nsets, char *cursor, int rest,
              int origin) {
  const int m = slot.NbMarkers;
  if (!QelSetsFit(nsets, m, nvalues, rest)) {
    Refuse(QEL_07001);
    AnswerBindFailure(c, origin, slot.ClientHandle);
    return 0;
  }
  // Room for every set; the entries of the sets after the first start
  // empty.
  QelParamsForSets(slot, nsets);
  QelClearError();

  // Execute-direct reads markers x sets values and no more records after
  // them; the pieces of a value sent in pieces count as one value.
  const int64_t wanted = origin == QEL_REQ_EXECDIRECT ? static_cast<int64_t>(m) * nsets : -1;
  int64_t whole = 0;
  CSCursor cur;
  CSCursorInit(&cur, cursor, rest > 0 ? rest : 0);
  for (int i = 0; i < nvalues && whole != wanted; i++) {
    QelParamRecord r;
    if (!QelReadParamRecord(cur, nsets, m, r)) {
      Refuse(QEL_07001);
      AnswerBindFailure(c, origin, slot.ClientHandle);
      return 0;
    }
    const QelParamHead &h = r.head;
    int w = r.wire;
    const bool counted = QelIsCountedWireType(h.wire);
    std::vector<unsigned char> buf;
    int32_t length = 0;
    const size_t k = static_cast<size_t>(h.set - 1) * m + (h.param - 1);
    // A piece goes behind a value of the same kind already received, in
    // its own buffer (taken from the entry, given back on a failure).
    QelParam &held = slot.Params[k];
    const bool behind = counted && h.flag == 2 && held.WireType == w && held.Length > 0 &&
                        held.Value.size() >= static_cast<size_t>(held.Length) + FreeFront + 1;
    const int32_t old = behind ? held.Length : 0;
    // A later set's value is only bound when its set runs, so nothing can
    // refuse it once read: it is made in the room of the value it replaces.
    const bool reuse = h.set != 1 && !behind;
    if (!counted) {
      if (reuse) buf = std::move(held.Value);
      FixedForm(r, buf);
      length = static_cast<int32_t>(buf.size());
    } else if (h.flag != 0) {
      if (!QelPieceFits(static_cast<size_t>(old), r.length)) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
        AnswerBindFailure(c, origin, slot.ClientHandle);
        return 0;
      }
      if (behind) {
        buf = std::move(held.Value);
        buf.resize(FreeFront + static_cast<size_t>(old)); // its NUL goes
      } else {
        if (reuse) buf = std::move(held.Value);
        buf.assign(FreeFront, 0);
      }
      QelAppendPiece(buf, r.bytes, r.length);
      buf.push_back(0);
      length = old + r.length;
    } // else NULL: no buffer

    // A value that more pieces will follow is kept as it is: it is
    // converted and bound with its last piece.
    const bool last = !(counted && h.flag != 0 && QelPieceFollows(cur, i + 1 < nvalues, h, w));
    bool replaced = false;
    if (last && w == QEL_W_CHAR && h.flag != 0 && slot.EscapeScan != 0)
      replaced = ConvertEscape(w, buf, length);
    if (last && w == QEL_W_CHAR && length >= 1 && length <= 6 && h.sqlType >= QEL_SQL_DATE &&
        h.sqlType <= QEL_SQL_TIMESTAMP) {
      // Room for the 7-byte Oracle date that replaces a date text.
      length = 7;
      buf.resize(12, 0);
    }
    if (last && h.set == 1) {
      const void *value = buf.empty() ? nullptr : buf.data();
      if (StoreData(s, static_cast<int16_t>(w), h.sqlType, h.param, value, length, h.precision,
                    h.scale, h.flag) != 0) {
        // The value received before this piece stays as it was.
        if (behind && !replaced) {
          buf.resize(FreeFront + static_cast<size_t>(old));
          buf.push_back(0);
          held.Value = std::move(buf);
        } else if (behind) {
          held = QelParam{};
        }
        AnswerBindFailure(c, origin, slot.ClientHandle);
        return 0;
      }
    }
    slot.Params[k] = QelParam{
        std::move(buf), length, static_cast<int16_t>(w), h.sqlType, h.precision, h.scale, h.flag};
    if (last) whole++;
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
    QelUnknownStatement();
    return 1;
  }
  const unsigned char *v = static_cast<const unsigned char *>(value);
  bool needsValue = wireType == QEL_W_BIT || dataFlag != 0;
  bool known = wireType >= QEL_W_INT1 && wireType <= QEL_W_BIT;
  if (!known || (needsValue && v == nullptr) || length < 0) {
    Refuse(QEL_07001);
    return 1;
  }
  switch (wireType) {
  case QEL_W_INT1: return StoreINTn(s, *slot, "StoreINT1", 1, sqlType, position, v, dataFlag, true);
  case QEL_W_INT2: return StoreINTn(s, *slot, "StoreINT2", 2, sqlType, position, v, dataFlag, true);
  case QEL_W_INT4: return StoreINTn(s, *slot, "StoreINT4", 4, sqlType, position, v, dataFlag, true);
  case QEL_W_FLOAT: return StoreReal(s, *slot, false, sqlType, position, v, dataFlag);
  case QEL_W_DOUBLE: return StoreReal(s, *slot, true, sqlType, position, v, dataFlag);
  case QEL_W_TIME: return StoreDateKind(s, *slot, QEL_W_TIME, sqlType, position, v, dataFlag);
  case QEL_W_DATE: return StoreDateKind(s, *slot, QEL_W_DATE, sqlType, position, v, dataFlag);
  case QEL_W_TIMESTAMP:
    return StoreDateKind(s, *slot, QEL_W_TIMESTAMP, sqlType, position, v, dataFlag);
  case QEL_W_CHAR: return StoreVCar(s, *slot, sqlType, position, v, length, dataFlag);
  case QEL_W_BINARY: return StoreVBin(s, *slot, sqlType, position, v, length, precision, dataFlag);
  case QEL_W_UINT1:
    return StoreINTn(s, *slot, "StoreINT1", 1, sqlType, position, v, dataFlag, false);
  case QEL_W_UINT2:
    return StoreINTn(s, *slot, "StoreINT2", 2, sqlType, position, v, dataFlag, false);
  case QEL_W_UINT4:
    return StoreINTn(s, *slot, "StoreINT4", 4, sqlType, position, v, dataFlag, false);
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
  OraStmtSlot *slot = QelStatementOr(OraStmt, s, [&](int h) { AnswerBindFailure(c, origin, h); });
  if (slot == nullptr) return 0;
  try {
    return BindParam(c, s, *slot, nvalues, nsets, cursor, rest, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    AnswerBindFailure(c, origin, slot->ClientHandle);
    return 0;
  }
}
