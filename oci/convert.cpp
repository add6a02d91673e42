// External types: the caller's buffers in and out.
//
// Values bound are copied at bind time into a BoundValue; values fetched are
// written into the defined arrays, one element per row. Dates are kept in
// the database as the text "YYYY-MM-DD HH:MM:SS" and travel as Oracle's
// 7-byte form (century + 100, year of century + 100, month, day, hour + 1,
// minute + 1, second + 1).
#include "ociint.h"
#include "dbdatetime.h"
#include "dbdeckey.h"
#include "dialect/dates.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ora {

namespace {

int64_t readSigned(const uint8_t *p, int len) {
  switch (len) {
  case 1: return static_cast<int8_t>(p[0]);
  case 2: {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  case 4: {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  default: {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  }
}

uint64_t readUnsigned(const uint8_t *p, int len) {
  switch (len) {
  case 1: return p[0];
  case 2: {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  case 4: {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  default: {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  }
}

// Checks the fields of a date; 0 or the Oracle error.
int checkDate(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12) return ErrBadMonth;
  if (day < 1 || day > dbc::daysInMonth(year, month)) return ErrBadDay;
  if (hour < 0 || hour > 23) return ErrBadHour;
  if (minute < 0 || minute > 59) return ErrBadMinute;
  if (second < 0 || second > 59) return ErrBadSecond;
  return 0;
}

// 7 date bytes -> "YYYY-MM-DD HH:MM:SS".
int dateFromBytes(const uint8_t *b, std::string &out) {
  int year = (b[0] - 100) * 100 + (b[1] - 100);
  int month = b[2], day = b[3], hour = b[4] - 1, minute = b[5] - 1, second = b[6] - 1;
  if (year < 0 || year > 9999 || b[0] < 100 || b[1] < 100 || b[1] > 199) return ErrDateFormat;
  // A time alone comes with the date of year 0, January 1; it is kept as
  // written, since no calendar check applies to it.
  if (!(year == 0 && month == 1 && day == 1)) {
    if (int rc = checkDate(year, month, day, hour, minute, second)) return rc;
  } else if (int rc = checkDate(2000, 1, 1, hour, minute, second)) {
    return rc;
  }
  oradict::DateText({year, month, day, hour, minute, second}, out);
  return 0;
}

int digits(std::string_view t, size_t at, size_t n) {
  int v = 0;
  for (size_t k = at; k < at + n; k++) {
    char c = t[k];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "YYYY-MM-DD[ HH:MM:SS]" -> 7 date bytes.
int dateToBytes(std::string_view t, uint8_t *b) {
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return ErrDateFormat;
  int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  int hour = 0, minute = 0, second = 0;
  if (t.size() >= 19 && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' && t[16] == ':') {
    hour = digits(t, 11, 2);
    minute = digits(t, 14, 2);
    second = digits(t, 17, 2);
  } else if (t.size() != 10) {
    return ErrDateFormat;
  }
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
    return ErrDateFormat;
  b[0] = static_cast<uint8_t>(year / 100 + 100);
  b[1] = static_cast<uint8_t>(year % 100 + 100);
  b[2] = static_cast<uint8_t>(month);
  b[3] = static_cast<uint8_t>(day);
  b[4] = static_cast<uint8_t>(hour + 1);
  b[5] = static_cast<uint8_t>(minute + 1);
  b[6] = static_cast<uint8_t>(second + 1);
  return 0;
}

// Oracle's NUMBER bytes -> value. Positive: exponent byte 193 + e, digits
// d + 1; negative: exponent byte 62 - e, digits 101 - d, ended by 102;
// zero: 128. The value is the sum of d(i) * 100^(e - i).
int numberFromBytes(const uint8_t *p, int len, BoundValue &out) {
  if (len < 1 || len > 22) return ErrInvalidNumber;
  if (p[0] == 0x80 && len == 1) {
    out.type = BoundValue::Int;
    out.i = 0;
    return 0;
  }
  bool positive = p[0] & 0x80;
  int e = positive ? p[0] - 193 : 62 - p[0];
  std::string dec = positive ? "" : "-";
  std::string mant;
  for (int k = 1; k < len; k++) {
    int d = positive ? p[k] - 1 : 101 - p[k];
    if (!positive && p[k] == 102) break;
    if (d < 0 || d > 99) return ErrInvalidNumber;
    mant += static_cast<char>('0' + d / 10);
    mant += static_cast<char>('0' + d % 10);
  }
  if (mant.empty()) return ErrInvalidNumber;
  // mant holds base-100 digits; the first pair is the 100^e place. A whole
  // value within int64_t binds as an integer, any other as its exact text.
  dec += "0." + mant + "e" + std::to_string(2 * (e + 1));
  std::string key;
  if (dbc::textKey(dec, key) != dbc::KeyRead::Key) return ErrInvalidNumber;
  if (dbc::keyInteger(key, out.i)) {
    out.type = BoundValue::Int;
    return 0;
  }
  out.type = BoundValue::Text;
  out.s.resize(key.size() + 16);
  out.s.resize(keyNumberText(key, out.s.data(), out.s.size(), true));
  return 0;
}

void setText(BoundValue &out, const void *p, size_t n, bool blob) {
  // Oracle keeps no empty strings: an empty value is NULL.
  if (n == 0) {
    out.type = BoundValue::Null;
    return;
  }
  out.type = blob ? BoundValue::Blob : BoundValue::Text;
  out.s.assign(static_cast<const char *>(p), n);
}

} // namespace

int bindConvert(const uint8_t *buf, int len, int ftype, const int16_t *ind, BoundValue &out) {
  // Emptied, keeping the text's room for the next value.
  out.type = BoundValue::Null;
  out.i = 0;
  out.r = 0;
  out.s.clear();
  if (ind && *ind < 0) return 0;
  if (!buf) return ErrBadLength;
  switch (ftype) {
  case ORA_EXT_VARCHAR2:
  case ORA_EXT_CHAR:
    if (len < 0) return ErrBadLength;
    setText(out, buf, static_cast<size_t>(len), false);
    return 0;
  case ORA_EXT_STRING:
  case ORA_EXT_CHARZ: {
    size_t n = len < 0 ? std::strlen(reinterpret_cast<const char *>(buf))
                       : strnlen(reinterpret_cast<const char *>(buf), static_cast<size_t>(len));
    setText(out, buf, n, false);
    return 0;
  }
  case ORA_EXT_INTEGER:
    if (len != 1 && len != 2 && len != 4 && len != 8) return ErrBadLength;
    out.type = BoundValue::Int;
    out.i = readSigned(buf, len);
    return 0;
  case ORA_EXT_UNSIGNED: {
    if (len != 1 && len != 2 && len != 4 && len != 8) return ErrBadLength;
    uint64_t u = readUnsigned(buf, len);
    if (u > static_cast<uint64_t>(INT64_MAX)) {
      out.type = BoundValue::Real;
      out.r = static_cast<double>(u);
    } else {
      out.type = BoundValue::Int;
      out.i = static_cast<int64_t>(u);
    }
    return 0;
  }
  case ORA_EXT_FLOAT: {
    double v;
    if (len == 4) {
      float f;
      std::memcpy(&f, buf, 4);
      v = f;
    } else if (len == 8) {
      std::memcpy(&v, buf, 8);
    } else {
      return ErrBadLength;
    }
    if (!std::isfinite(v)) return ErrNumericOverflow;
    out.type = BoundValue::Real;
    out.r = v;
    return 0;
  }
  case ORA_EXT_NUMBER: return numberFromBytes(buf, len, out);
  case ORA_EXT_DATE: {
    if (len < 7) return ErrBadLength;
    // Written in the room of the text the value had before.
    if (int rc = dateFromBytes(buf, out.s)) return rc;
    out.type = BoundValue::Date;
    return 0;
  }
  case ORA_EXT_RAW:
  case ORA_EXT_VARRAW:
    // Both take the bytes as they are; the length comes with the call.
    if (len < 0) return ErrBadLength;
    setText(out, buf, static_cast<size_t>(len), true);
    return 0;
  case ORA_EXT_LONGVARCHAR:
  case ORA_EXT_LONGVARRAW: {
    if (len != -1 && len < 4) return ErrBadLength;
    uint32_t n;
    std::memcpy(&n, buf, 4);
    if (len >= 4 && n > static_cast<uint32_t>(len - 4)) n = static_cast<uint32_t>(len - 4);
    if (n > static_cast<uint32_t>(INT_MAX)) return ErrBadLength;
    setText(out, buf + 4, n, ftype == ORA_EXT_LONGVARRAW);
    return 0;
  }
  default: return ErrInconsistentTypes;
  }
}

bool defineTypeValid(int ftype, int size) {
  switch (ftype) {
  case ORA_EXT_INTEGER:
  case ORA_EXT_UNSIGNED: return size == 1 || size == 2 || size == 4 || size == 8;
  case ORA_EXT_FLOAT: return size == 4 || size == 8;
  case ORA_EXT_DATE: return size >= 7;
  case ORA_EXT_STRING:
  case ORA_EXT_CHARZ: return size >= 1;
  case ORA_EXT_LONGVARCHAR:
  case ORA_EXT_LONGVARRAW: return size >= 4;
  case ORA_EXT_VARCHAR2:
  case ORA_EXT_CHAR:
  case ORA_EXT_RAW:
  case ORA_EXT_VARRAW: return size >= 0;
  default: return false;
  }
}

namespace {

std::string_view valueBytes(sqlite3_value *v, bool asBlob) {
  const void *p = asBlob ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(static_cast<const char *>(p), static_cast<size_t>(n))
           : std::string_view();
}

} // namespace

namespace {

// Value of a column as a number: integer when exact, else real.
int readNumber(sqlite3_value *src, int type, bool &isInt, int64_t &iv, double &rv) {
  if (type == SQLITE_INTEGER) {
    isInt = true;
    iv = sqlite3_value_int64(src);
    return 0;
  }
  if (type == SQLITE_FLOAT) {
    isInt = false;
    rv = sqlite3_value_double(src);
    return 0;
  }
  if (type == SQLITE_BLOB) {
    // The exact stored form of a NUMBER: a whole value as an integer.
    std::string_view key = valueBytes(src, true);
    if (!dbc::isDecimalKey(key)) return ErrInconsistentTypes;
    isInt = dbc::keyInteger(key, iv);
    if (!isInt) rv = dbc::keyDouble(key);
    return 0;
  }
  std::string_view t = valueBytes(src, false);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  const char *b = t.data(), *e = t.data() + t.size();
  if (!t.empty() && t.front() == '+') b++;
  auto r = std::from_chars(b, e, iv);
  if (r.ec == std::errc() && r.ptr == e && b != e) {
    isInt = true;
    return 0;
  }
  auto rr = std::from_chars(b, e, rv);
  if (rr.ec == std::errc() && rr.ptr == e && b != e) {
    isInt = false;
    return 0;
  }
  return ErrInvalidNumber;
}

void hexOf(std::string_view bin, std::string &out) {
  static const char H[] = "0123456789ABCDEF";
  out.resize(bin.size() * 2);
  for (size_t k = 0; k < bin.size(); k++) {
    unsigned char c = static_cast<unsigned char>(bin[k]);
    out[2 * k] = H[c >> 4];
    out[2 * k + 1] = H[c & 15];
  }
}

void setCut(const Define &d, int r, size_t full, bool &cut) {
  if (d.ind) d.ind[r] = full > 32767 ? -2 : static_cast<int16_t>(full);
  if (d.rcode) d.rcode[r] = ErrValueCut;
  cut = true;
}

// The text of a NUMBER's stored form as a define of d's type writes it:
// with the zero before a fraction's point where the element has room for
// it, else without (Oracle's own form); a value of more digits after its
// point than the element holds rounded to those it does (1/3 into 40
// bytes), never its digits before the point. Written into num (room
// bytes) or, for a longer text, into spare.
std::string_view keyText(std::string_view key, char *num, size_t room, const Define &d,
                         std::string &spare) {
  const size_t fits = static_cast<size_t>(d.size) -
                      (d.ftype == ORA_EXT_STRING || d.ftype == ORA_EXT_CHARZ ? 1 : 0) -
                      (d.ftype == ORA_EXT_LONGVARCHAR ? 4 : 0);
  size_t n = keyNumberText(key, num, room, true);
  if (n > fits || n == 0) n = keyNumberText(key, num, room, false);
  if (n > fits) {
    const dbc::Decimal value = dbc::decimalOfKey(key);
    std::string shorter;
    const dbc::KeyShape k = dbc::keyShape(key);
    for (int digits = k.digits - 1; digits >= std::max(k.exponent, 1); --digits) {
      if (!dbc::decimalKey(value.significant(digits), shorter)) break;
      const size_t m = keyNumberText(shorter, num, room, false);
      if (m > 0 && m <= fits) return std::string_view(num, m);
    }
    n = keyNumberText(key, num, room, false);
  }
  if (n) return std::string_view(num, n);
  spare.resize(key.size() + 16);
  spare.resize(keyNumberText(key, spare.data(), spare.size(), false));
  return spare;
}

} // namespace

namespace {
int storeTextBytes(std::string_view v, const Define &d, int r, bool &cut);
} // namespace

int defineStore(sqlite3_value *src, const Define &d, int r, bool &cut) {
  int type = sqlite3_value_type(src);
  uint8_t *el = d.buf + static_cast<size_t>(r) * static_cast<size_t>(d.size);
  if (type == SQLITE_NULL) {
    if (d.rlen) d.rlen[r] = 0;
    if (d.rcode) d.rcode[r] = ErrNullFetched;
    if (!d.ind) return ErrNullFetched;
    d.ind[r] = -1;
    return 0;
  }
  if (d.ind) d.ind[r] = 0;
  if (d.rcode) d.rcode[r] = 0;

  switch (d.ftype) {
  case ORA_EXT_INTEGER:
  case ORA_EXT_UNSIGNED:
  case ORA_EXT_FLOAT: {
    bool isInt = false;
    int64_t iv = 0;
    double rv = 0;
    if (int rc = readNumber(src, type, isInt, iv, rv)) return rc;
    if (d.ftype == ORA_EXT_FLOAT) {
      double v = isInt ? static_cast<double>(iv) : rv;
      if (d.size == 4) {
        float f = static_cast<float>(v);
        std::memcpy(el, &f, 4);
      } else {
        std::memcpy(el, &v, 8);
      }
    } else {
      if (!isInt) {
        double rounded = std::round(rv);
        if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
          return ErrIntOverflow;
        iv = static_cast<int64_t>(rounded);
      }
      bool fits;
      if (d.ftype == ORA_EXT_INTEGER) {
        switch (d.size) {
        case 1: fits = iv >= INT8_MIN && iv <= INT8_MAX; break;
        case 2: fits = iv >= INT16_MIN && iv <= INT16_MAX; break;
        case 4: fits = iv >= INT32_MIN && iv <= INT32_MAX; break;
        default: fits = true;
        }
      } else {
        switch (d.size) {
        case 1: fits = iv >= 0 && iv <= UINT8_MAX; break;
        case 2: fits = iv >= 0 && iv <= UINT16_MAX; break;
        case 4: fits = iv >= 0 && iv <= UINT32_MAX; break;
        default: fits = iv >= 0;
        }
      }
      if (!fits) return ErrIntOverflow;
      switch (d.size) {
      case 1: {
        int8_t v = static_cast<int8_t>(iv);
        std::memcpy(el, &v, 1);
        break;
      }
      case 2: {
        int16_t v = static_cast<int16_t>(iv);
        std::memcpy(el, &v, 2);
        break;
      }
      case 4: {
        int32_t v = static_cast<int32_t>(iv);
        std::memcpy(el, &v, 4);
        break;
      }
      default: std::memcpy(el, &iv, 8);
      }
    }
    if (d.rlen) d.rlen[r] = static_cast<uint16_t>(d.size);
    return 0;
  }
  case ORA_EXT_DATE: {
    if (type != SQLITE_TEXT) return ErrInconsistentTypes;
    if (int rc = dateToBytes(valueBytes(src, false), el)) return rc;
    if (d.rlen) d.rlen[r] = 7;
    return 0;
  }
  default: break;
  }

  // Text and raw forms.
  bool rawOut =
      d.ftype == ORA_EXT_RAW || d.ftype == ORA_EXT_VARRAW || d.ftype == ORA_EXT_LONGVARRAW;
  char num[64];
  std::string hex;
  std::string_view v;
  if (type == SQLITE_INTEGER) {
    auto res = std::to_chars(num, num + sizeof num, sqlite3_value_int64(src));
    v = std::string_view(num, static_cast<size_t>(res.ptr - num));
  } else if (type == SQLITE_FLOAT) {
    v = std::string_view(num, numberText(sqlite3_value_double(src), num, sizeof num, d.scaleHint));
    // An element sized for Oracle's form of a fraction (sign, point,
    // digits) takes it without the zero before the point.
    size_t zero = !v.empty() && v[0] == '-' ? 1 : 0;
    size_t fits = static_cast<size_t>(d.size) -
                  (d.ftype == ORA_EXT_STRING || d.ftype == ORA_EXT_CHARZ ? 1 : 0);
    if (v.size() > fits && v.size() > zero + 1 && v[zero] == '0' && v[zero + 1] == '.') {
      std::memmove(num + zero, num + zero + 1, v.size() - zero - 1);
      v = std::string_view(num, v.size() - 1);
    }
  } else if (type == SQLITE_BLOB && d.numbers && !rawOut &&
             dbc::isDecimalKey(valueBytes(src, true))) {
    v = keyText(valueBytes(src, true), num, sizeof num, d, hex);
  } else if (type == SQLITE_BLOB && !rawOut) {
    hexOf(valueBytes(src, true), hex);
    v = hex;
  } else {
    v = valueBytes(src, type == SQLITE_BLOB);
  }
  return storeTextBytes(v, d, r, cut);
}

namespace {

// Writes the text or bytes v into row r of a character or raw define, cut
// to its room (with the indicator and length of a cut value).
int storeTextBytes(std::string_view v, const Define &d, int r, bool &cut) {
  uint8_t *el = d.buf + static_cast<size_t>(r) * static_cast<size_t>(d.size);
  size_t room;
  size_t head = 0;
  switch (d.ftype) {
  case ORA_EXT_STRING:
  case ORA_EXT_CHARZ: room = static_cast<size_t>(d.size) - 1; break;
  case ORA_EXT_LONGVARCHAR:
  case ORA_EXT_LONGVARRAW:
    room = static_cast<size_t>(d.size) - 4;
    head = 4;
    break;
  default: room = static_cast<size_t>(d.size); break;
  }
  size_t n = v.size() < room ? v.size() : room;
  if (n) std::memcpy(el + head, v.data(), n); // an empty BLOB's bytes are null
  if (n < v.size()) {
    if (!d.ind) {
      if (d.rcode) d.rcode[r] = ErrValueCut;
      return ErrValueCut;
    }
    setCut(d, r, v.size(), cut);
  }
  size_t len = n;
  switch (d.ftype) {
  case ORA_EXT_STRING: el[n] = 0; break;
  case ORA_EXT_CHAR:
    std::memset(el + n, ' ', room - n);
    len = room;
    break;
  case ORA_EXT_CHARZ:
    std::memset(el + n, ' ', room - n);
    el[room] = 0;
    len = room;
    break;
  case ORA_EXT_LONGVARCHAR:
  case ORA_EXT_LONGVARRAW: {
    uint32_t l = static_cast<uint32_t>(n);
    std::memcpy(el, &l, 4);
    break;
  }
  default: break;
  }
  if (d.rlen) d.rlen[r] = len > 65535 ? 65535 : static_cast<uint16_t>(len);
  return 0;
}

// The stores below take the common values of one external type and size
// with only the work that type needs, and hand every other value (NULL, a
// value cut or of another storage class, a conversion that fails) to
// defineStore, so that what reaches the caller's arrays is the same.

uint8_t *element(const Define &d, int r) {
  return d.buf + static_cast<size_t>(r) * static_cast<size_t>(d.size);
}

void storedWhole(const Define &d, int r, size_t len) {
  if (d.ind) d.ind[r] = 0;
  if (d.rcode) d.rcode[r] = 0;
  if (d.rlen) d.rlen[r] = len > 65535 ? 65535 : static_cast<uint16_t>(len);
}

// An integer in [Lo, Hi] into an element of sizeof(T) bytes.
template <typename T, int64_t Lo, int64_t Hi>
int storeInteger(sqlite3_value *src, const Define &d, int r, bool &cut) {
  if (sqlite3_value_type(src) != SQLITE_INTEGER) return defineStore(src, d, r, cut);
  int64_t iv = sqlite3_value_int64(src);
  if (iv < Lo || iv > Hi) return defineStore(src, d, r, cut);
  T v = static_cast<T>(iv);
  std::memcpy(element(d, r), &v, sizeof v);
  storedWhole(d, r, sizeof v);
  return 0;
}

template <typename T> int storeFloat(sqlite3_value *src, const Define &d, int r, bool &cut) {
  double v;
  switch (sqlite3_value_type(src)) {
  case SQLITE_FLOAT: v = sqlite3_value_double(src); break;
  case SQLITE_INTEGER: v = static_cast<double>(sqlite3_value_int64(src)); break;
  default: return defineStore(src, d, r, cut);
  }
  T f = static_cast<T>(v);
  std::memcpy(element(d, r), &f, sizeof f);
  storedWhole(d, r, sizeof f);
  return 0;
}

int storeDate(sqlite3_value *src, const Define &d, int r, bool &cut) {
  if (sqlite3_value_type(src) != SQLITE_TEXT || dateToBytes(valueBytes(src, false), element(d, r)))
    return defineStore(src, d, r, cut);
  storedWhole(d, r, 7);
  return 0;
}

// How a character or raw type lays out a value in its element.
enum class Layout {
  Bare,       // VARCHAR2, RAW, VARRAW: the bytes
  Blanks,     // CHAR: blank-padded to the element
  Zero,       // STRING: a terminating zero after the bytes
  BlanksZero, // CHARZ: blank-padded, a zero in the last byte
  Counted,    // LONG VARCHAR, LONG VARRAW: a 4-byte length first
};

// A text, integer or number value written as text; a BLOB goes to
// defineStore (hex digits, or its bytes for the raw types).
template <Layout L> int storeText(sqlite3_value *src, const Define &d, int r, bool &cut) {
  char num[64];
  std::string_view v;
  switch (sqlite3_value_type(src)) {
  case SQLITE_TEXT: v = valueBytes(src, false); break;
  case SQLITE_INTEGER: {
    auto res = std::to_chars(num, num + sizeof num, sqlite3_value_int64(src));
    v = std::string_view(num, static_cast<size_t>(res.ptr - num));
    break;
  }
  case SQLITE_FLOAT:
    // A text that fits the room keeps its zero before the point.
    v = std::string_view(num, numberText(sqlite3_value_double(src), num, sizeof num, d.scaleHint));
    break;
  case SQLITE_BLOB: {
    // A NUMBER's stored form likewise; any other BLOB, and a text that
    // does not fit, take the whole road.
    if (!d.numbers) return defineStore(src, d, r, cut);
    const size_t n = keyNumberText(valueBytes(src, true), num, sizeof num, true);
    if (n == 0) return defineStore(src, d, r, cut);
    v = std::string_view(num, n);
    break;
  }
  default: return defineStore(src, d, r, cut);
  }
  constexpr size_t head = L == Layout::Counted ? 4 : 0;
  constexpr size_t tail = L == Layout::Zero || L == Layout::BlanksZero ? 1 : 0;
  size_t room = static_cast<size_t>(d.size) - head - tail;
  size_t n = v.size();
  if (n > room) return defineStore(src, d, r, cut);
  uint8_t *el = element(d, r);
  if (n) std::memcpy(el + head, v.data(), n);
  size_t len = n;
  if constexpr (L == Layout::Blanks || L == Layout::BlanksZero) {
    std::memset(el + n, ' ', room - n);
    len = room;
  }
  if constexpr (L == Layout::Zero) el[n] = 0;
  if constexpr (L == Layout::BlanksZero) el[room] = 0;
  if constexpr (L == Layout::Counted) {
    uint32_t l = static_cast<uint32_t>(n);
    std::memcpy(el, &l, 4);
  }
  storedWhole(d, r, len);
  return 0;
}

} // namespace

int storeDateText(sqlite3_value *src, const Define &d, int r, bool &cut) {
  std::string text;
  if (sqlite3_value_type(src) != SQLITE_TEXT || !OraDateText(valueBytes(src, false), &text))
    return defineStore(src, d, r, cut);
  if (d.ind) d.ind[r] = 0;
  if (d.rcode) d.rcode[r] = 0;
  return storeTextBytes(text, d, r, cut);
}

DefineStoreFn defineStoreFor(int ftype, int size) {
  switch (ftype) {
  case ORA_EXT_INTEGER:
    switch (size) {
    case 1: return storeInteger<int8_t, INT8_MIN, INT8_MAX>;
    case 2: return storeInteger<int16_t, INT16_MIN, INT16_MAX>;
    case 4: return storeInteger<int32_t, INT32_MIN, INT32_MAX>;
    case 8: return storeInteger<int64_t, INT64_MIN, INT64_MAX>;
    default: return defineStore;
    }
  case ORA_EXT_UNSIGNED:
    switch (size) {
    case 1: return storeInteger<uint8_t, 0, UINT8_MAX>;
    case 2: return storeInteger<uint16_t, 0, UINT16_MAX>;
    case 4: return storeInteger<uint32_t, 0, UINT32_MAX>;
    case 8: return storeInteger<uint64_t, 0, INT64_MAX>;
    default: return defineStore;
    }
  case ORA_EXT_FLOAT:
    switch (size) {
    case 4: return storeFloat<float>;
    case 8: return storeFloat<double>;
    default: return defineStore;
    }
  case ORA_EXT_DATE: return size >= 7 ? storeDate : defineStore;
  case ORA_EXT_VARCHAR2:
  case ORA_EXT_RAW:
  case ORA_EXT_VARRAW: return storeText<Layout::Bare>;
  case ORA_EXT_CHAR: return storeText<Layout::Blanks>;
  case ORA_EXT_STRING: return size >= 1 ? storeText<Layout::Zero> : defineStore;
  case ORA_EXT_CHARZ: return size >= 1 ? storeText<Layout::BlanksZero> : defineStore;
  case ORA_EXT_LONGVARCHAR:
  case ORA_EXT_LONGVARRAW: return size >= 4 ? storeText<Layout::Counted> : defineStore;
  default: return defineStore;
  }
}

} // namespace ora
