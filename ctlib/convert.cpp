// Values: conversion between types and the DATETIME encodings (date texts:
// dialect/datetext.cpp).
//
// DATETIME is 8 bytes (days from 1900-01-01, milliseconds from midnight,
// host order), DATETIME4 4 bytes (days from 1900-01-01 and minutes, unsigned
// 16-bit each); ct_bind, cs_convert and cs_dt_crack share them. MONEY is a
// 64-bit count of ten-thousandths, MONEY4 a 32-bit one. NUMERIC and DECIMAL
// are 35 bytes: precision, scale, a sign byte (1 negative) and the scaled
// magnitude in base 256, most significant byte first, in the next 16 bytes.
// A value never leaves more bytes than the target's maxlength; a cut is
// reported as Conv::Cut with the full length.
#include "ctint.h"

#include "bytecopy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ct {

namespace {

// Days from 0000-03-01 of a date of the proleptic Gregorian calendar (years
// counted from March, so the leap day ends a year).
constexpr int64_t civilDay(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

// Days from 1900-01-01, the DATETIME day count, of a date of the years
// 1-9999 (every date a DateTime holds once checked). The fetch of a datetime
// column runs it on every row: unsigned 32-bit arithmetic, one multiply for
// the centuries, the days before each month from a table.
constexpr int64_t days1900(int y, int m, int d) {
  // Days from March 1 to the first of each month, the year counted from
  // March so that the leap day ends it.
  constexpr uint16_t FromMarch[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
  const uint32_t years = static_cast<uint32_t>(y) - (m <= 2 ? 1 : 0);
  const uint32_t centuries = years / 100;
  const uint32_t days = years * 365 + years / 4 - centuries + centuries / 4 + FromMarch[m - 1] +
                        static_cast<uint32_t>(d) - 1;
  constexpr uint32_t Base = 1899 * 365 + 1899 / 4 - 18 + 18 / 4 + 306; // 1900-01-01
  return static_cast<int64_t>(days) - static_cast<int64_t>(Base);
}

static_assert(days1900(1900, 1, 1) == 0 && days1900(1900, 3, 1) == 59 &&
              days1900(2000, 3, 1) == 36584 && days1900(1753, 1, 1) == -53690 &&
              days1900(1, 1, 1) == civilDay(1, 1, 1) - civilDay(1900, 1, 1) &&
              days1900(9999, 12, 31) == civilDay(9999, 12, 31) - civilDay(1900, 1, 1) &&
              days1900(2000, 2, 29) == civilDay(2000, 2, 29) - civilDay(1900, 1, 1) &&
              days1900(1600, 3, 1) == civilDay(1600, 3, 1) - civilDay(1900, 1, 1));

// The date of a DATETIME day count of the years 1-9999 (the inverse of
// days1900): false outside them.  cs_dt_crack runs it on every value the
// agent sends; unsigned 32-bit arithmetic, the days counted from 0000-03-01.
struct YearMonthDay {
  int year = 0, month = 0, day = 0;
};
constexpr bool dateOf1900(int64_t days, YearMonthDay &out) {
  constexpr int64_t First = days1900(1, 1, 1), Last = days1900(9999, 12, 31);
  if (days < First || days > Last) return false;
  const uint32_t z = static_cast<uint32_t>(days - First + civilDay(1, 1, 1));
  const uint32_t era = z / 146097;
  const uint32_t doe = z - era * 146097;
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2 ? 1 : 0));
  return true;
}

constexpr bool roundTrips(int y, int m, int d) {
  YearMonthDay x;
  return dateOf1900(days1900(y, m, d), x) && x.year == y && x.month == m && x.day == d;
}
static_assert(roundTrips(1, 1, 1) && roundTrips(1900, 1, 1) && roundTrips(1900, 2, 28) &&
              roundTrips(1900, 3, 1) && roundTrips(2000, 2, 29) && roundTrips(2000, 3, 1) &&
              roundTrips(1753, 1, 1) && roundTrips(1600, 2, 29) && roundTrips(2079, 6, 6) &&
              roundTrips(9999, 12, 31));
static_assert([] {
  YearMonthDay x;
  return !dateOf1900(days1900(1, 1, 1) - 1, x) && !dateOf1900(days1900(9999, 12, 31) + 1, x);
}());

// Scaled integer of a decimal text ("-12.5" at scale 2 -> -1250); false when
// the text is not a number or needs more than 38 digits.
bool scaledOf(std::string_view text, int scale, __int128 &out, int &digits, bool &lost) {
  std::string t = trimmedText(text);
  size_t p = 0;
  bool neg = false;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
  __int128 v = 0;
  digits = 0;
  lost = false;
  bool any = false, point = false;
  int frac = 0;
  for (; p < t.size(); p++) {
    char c = t[p];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    if (point && frac >= scale) {
      if (c != '0') lost = true;
      continue;
    }
    if (point) frac++;
    if (v != 0 || c != '0') digits++;
    if (digits > 38) return false;
    v = v * 10 + (c - '0');
  }
  if (!any) return false;
  for (; frac < scale; frac++) {
    v *= 10;
    if (v != 0 && ++digits > 38) return false;
  }
  out = neg ? -v : v;
  return true;
}

// The powers of ten a 64-bit number holds.
constexpr std::array<uint64_t, 20> Pow10 = [] {
  std::array<uint64_t, 20> p{};
  uint64_t v = 1;
  for (uint64_t &x : p) {
    x = v;
    v *= 10; // wraps after the last, unused
  }
  return p;
}();

// Writes the digits of m so that they end just before end; returns the
// first.
char *digitsOf(uint64_t m, char *end) {
  static const char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                              "34353637383940414243444546474849505152535455565758596061626364656667"
                              "6869707172737475767778798081828384858687888990919293949596979899";
  char *p = end;
  for (; m >= 100; m /= 100) {
    const char *pair = Pairs + 2 * (m % 100);
    *--p = pair[1];
    *--p = pair[0];
  }
  if (m >= 10) {
    *--p = Pairs[2 * m + 1];
    *--p = Pairs[2 * m];
  } else {
    *--p = static_cast<char>('0' + m);
  }
  return p;
}

// Writes the decimal text of m (negative when neg) shown at scale
// (m / 10^scale) so that it ends just before end; returns its first
// character. Needs at most max(20, scale + 1) + 2 bytes.
char *scaledDigits64(uint64_t m, bool neg, int scale, char *end) {
  char *p = end;
  if (scale > 0) {
    uint64_t frac = m;
    // The everyday scales divide by a constant, which costs a multiply
    // where a divisor read from the table costs a division.
    switch (scale) {
    case 1: frac = m % 10, m /= 10; break;
    case 2: frac = m % 100, m /= 100; break;
    case 3: frac = m % 1000, m /= 1000; break;
    case 4: frac = m % 10000, m /= 10000; break;
    default:
      if (scale < 20) {
        frac = m % Pow10[scale];
        m /= Pow10[scale];
      } else {
        m = 0; // below 10^20
      }
    }
    p = digitsOf(frac, p);
    while (end - p < scale) *--p = '0';
    *--p = '.';
  }
  p = digitsOf(m, p);
  if (neg) *--p = '-';
  return p;
}

// The same for any exact value; the digits beyond 64 bits cost 128-bit
// divisions, so they are taken first until the rest fits.
char *scaledDigits(__int128 v, int scale, char *end) {
  bool neg = v < 0;
  unsigned __int128 m =
      neg ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
  char *p = end;
  int n = 0;
  while (m > UINT64_MAX) {
    if (n == scale && scale > 0) *--p = '.';
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    n++;
  }
  if (n == scale && scale > 0) *--p = '.';
  // The rest as a 64-bit number whose text goes before the n digits
  // written, its point (if not written yet) scale - n digits from its end.
  return scaledDigits64(static_cast<uint64_t>(m), neg, scale - n, p);
}

std::string scaledText(__int128 v, int scale) {
  char buf[96];
  assert(scale <= 50);
  const char *p = scaledDigits(v, scale, buf + sizeof buf);
  return std::string(p, static_cast<size_t>(buf + sizeof buf - p));
}

// Fixed scales of everyday sizes without printf: the scaled value rounded
// half away from zero, as exact numbers round. False when r needs printf.
bool realScaled(double r, int scale, long long &n) {
  static constexpr double Scales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (scale < 0 || scale > 9) return false;
  const double x = r * Scales[scale];
  if (!(std::fabs(x) < 9e15)) return false;
  // Half away from zero, as llround: below 2^53 the scaled value minus its
  // whole part is exact. Without branches: whether the rest rounds up is
  // as likely as not, row after row.
  n = static_cast<long long>(x);
  const double rest = x - static_cast<double>(n);
  n += static_cast<long long>(rest >= 0.5) - static_cast<long long>(rest <= -0.5);
  return true;
}

std::string realText(double r, int scale) {
  char buf[64];
  if (long long n; realScaled(r, scale, n)) return scaledText(n, scale);
  if (scale >= 0) {
    std::snprintf(buf, sizeof buf, "%.*f", scale, r);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.15g", r);
  if (std::strtod(buf, nullptr) != r) std::snprintf(buf, sizeof buf, "%.17g", r);
  return buf;
}

// A whole number of a column of that scale (-1 for none): shown at its
// scale while the scaled value stays within everyday sizes.
std::string intText(int64_t i, int scale) {
  char buf[ExactCharsSize];
  return std::string(exactChars(i, scale, buf));
}

std::string hexText(std::string_view bytes) {
  static const char *digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

bool hexBytes(std::string_view text, std::string &out) {
  std::string t = trimmedText(text);
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
  if (t.size() % 2) t.insert(t.begin(), '0');
  out.clear();
  for (size_t i = 0; i < t.size(); i += 2) {
    int hi = std::isxdigit(static_cast<unsigned char>(t[i]))
                 ? std::stoi(t.substr(i, 1), nullptr, 16)
                 : -1;
    int lo = std::isxdigit(static_cast<unsigned char>(t[i + 1]))
                 ? std::stoi(t.substr(i + 1, 1), nullptr, 16)
                 : -1;
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The value as text, as a character target receives it.
std::string textOf(const Value &v) {
  switch (v.kind) {
  case Value::Int: return intText(v.i, v.scale);
  case Value::Real: return realText(v.r, v.scale);
  case Value::Blob: return hexText(v.s);
  case Value::Date: return defaultDateText(v.dt);
  default: return v.s;
  }
}

// The value as a number: integer part and whether it is a whole number.
Conv numberOf(const Value &v, double &out, int dateFormat) {
  (void)dateFormat;
  switch (v.kind) {
  case Value::Int: out = static_cast<double>(v.i); return Conv::Ok;
  case Value::Real: out = v.r; return Conv::Ok;
  case Value::Text: {
    std::string t = trimmedText(v.s);
    if (t.empty()) return Conv::Invalid;
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(t.c_str(), &end);
    if (*end || errno == ERANGE || std::isnan(d)) return Conv::Invalid;
    out = d;
    return Conv::Ok;
  }
  case Value::Blob: {
    // Bytes as a big-endian unsigned number.
    if (v.s.size() > 8) return Conv::Overflow;
    uint64_t n = 0;
    for (unsigned char c : v.s) n = n << 8 | c;
    out = static_cast<double>(n);
    return Conv::Ok;
  }
  default: return Conv::Invalid;
  }
}

// Copies bytes, read as if blanks followed them up to padTo bytes, into dst
// as format asks.
Conv copyBytes(std::string_view b, size_t padTo, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen,
               CS_INT &full, bool character) {
  size_t cap = fmt.maxlength > 0 ? static_cast<size_t>(fmt.maxlength) : 0;
  size_t len = std::max(b.size(), padTo);
  char *d = static_cast<char *>(dst);
  // The first n bytes of the (padded) value.
  auto copy = [&](size_t n) {
    size_t k = std::min(n, b.size());
    if (k) std::memcpy(d, b.data(), k);
    if (n > k) std::memset(d + k, ' ', n - k);
  };
  full = static_cast<CS_INT>(len);
  if (fmt.format & CS_FMT_NULLTERM) {
    if (cap == 0) return Conv::Cut;
    size_t n = std::min(len, cap - 1);
    copy(n);
    d[n] = '\0';
    outlen = static_cast<CS_INT>(n + 1);
    full = static_cast<CS_INT>(len + 1);
    return n < len ? Conv::Cut : Conv::Ok;
  }
  size_t n = std::min(len, cap);
  copy(n);
  outlen = static_cast<CS_INT>(n);
  if (fmt.format & (CS_FMT_PADBLANK | CS_FMT_PADNULL)) {
    char pad = (fmt.format & CS_FMT_PADBLANK) && character ? ' ' : '\0';
    std::memset(d + n, pad, cap - n);
    outlen = static_cast<CS_INT>(cap);
  }
  return n < len ? Conv::Cut : Conv::Ok;
}

Conv putBytes(std::string_view b, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, CS_INT &full,
              bool character) {
  return copyBytes(b, 0, fmt, dst, outlen, full, character);
}

Conv putInteger(const Value &v, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, int dateFormat) {
  double d;
  Conv c = numberOf(v, d, dateFormat);
  if (c != Conv::Ok) return c;
  d = std::trunc(d);
  double lo, hi;
  size_t size;
  switch (fmt.datatype) {
  case CS_TINYINT_TYPE: lo = 0, hi = 255, size = 1; break;
  case CS_BIT_TYPE:
    lo = -std::numeric_limits<double>::max(), hi = -lo, size = 1;
    d = d != 0;
    break;
  case CS_SMALLINT_TYPE: lo = -32768, hi = 32767, size = 2; break;
  default: lo = -2147483648.0, hi = 2147483647.0, size = 4; break;
  }
  if (d < lo || d > hi) return Conv::Overflow;
  if (size == 1) {
    uint8_t x = static_cast<uint8_t>(d);
    std::memcpy(dst, &x, 1);
  } else if (size == 2) {
    int16_t x = static_cast<int16_t>(d);
    std::memcpy(dst, &x, 2);
  } else {
    int32_t x = static_cast<int32_t>(d);
    std::memcpy(dst, &x, 4);
  }
  outlen = static_cast<CS_INT>(size);
  return Conv::Ok;
}

Conv putExact(const Value &v, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen) {
  int scale = fmt.datatype == CS_MONEY_TYPE || fmt.datatype == CS_MONEY4_TYPE ? 4 : fmt.scale;
  int precision = fmt.datatype == CS_MONEY_TYPE    ? 19
                  : fmt.datatype == CS_MONEY4_TYPE ? 10
                                                   : fmt.precision;
  if (precision <= 0) precision = 18;
  if (scale < 0 || scale > precision || precision > 38) return Conv::Invalid;
  std::string text = v.kind == Value::Real ? realText(v.r, 17 > scale ? 17 : scale) : textOf(v);
  if (v.kind == Value::Null || v.kind == Value::Date) return Conv::Invalid;
  __int128 n;
  int digits;
  bool lost;
  if (!scaledOf(text, scale, n, digits, lost)) return Conv::Invalid;
  if (digits > precision) return Conv::Overflow;
  if (fmt.datatype == CS_MONEY_TYPE || fmt.datatype == CS_MONEY4_TYPE) {
    if (fmt.datatype == CS_MONEY4_TYPE) {
      if (n < INT32_MIN || n > INT32_MAX) return Conv::Overflow;
      int32_t x = static_cast<int32_t>(n);
      std::memcpy(dst, &x, 4);
      outlen = 4;
    } else {
      if (n < INT64_MIN || n > INT64_MAX) return Conv::Overflow;
      int64_t x = static_cast<int64_t>(n);
      std::memcpy(dst, &x, 8);
      outlen = 8;
    }
    return Conv::Ok;
  }
  CS_NUMERIC num;
  std::memset(&num, 0, sizeof num);
  num.precision = static_cast<CS_BYTE>(precision);
  num.scale = static_cast<CS_BYTE>(scale);
  num.array[0] = n < 0;
  unsigned __int128 m =
      n < 0 ? static_cast<unsigned __int128>(-n) : static_cast<unsigned __int128>(n);
  for (int i = 16; i >= 1; i--) {
    num.array[i] = static_cast<CS_BYTE>(m & 0xff);
    m >>= 8;
  }
  std::memcpy(dst, &num, sizeof num);
  outlen = sizeof num;
  return Conv::Ok;
}

Conv putDate(const Value &v, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, int dateFormat) {
  dbc::DateTime dt;
  if (v.kind == Value::Date)
    dt = v.dt;
  else if (v.kind != Value::Text || !parseDateText(v.s, dateFormat, dt))
    return Conv::Invalid;
  return putDateTime(dt, fmt.datatype, dst, outlen);
}

bool readDate(CS_INT type, const void *src, dbc::DateTime &dt) {
  int64_t days;
  int64_t ms;
  if (type == CS_DATETIME4_TYPE) {
    Datetime4 x;
    std::memcpy(&x, src, 4);
    days = x.days;
    ms = static_cast<int64_t>(x.minutes) * 60000;
  } else {
    Datetime8 x;
    std::memcpy(&x, src, 8);
    days = x.days;
    ms = x.msecs;
  }
  if (ms < 0 || ms >= 86400000) return false;
  if (YearMonthDay x; dateOf1900(days, x)) {
    // A date of the years 1-9999 and a time of the day: a valid value.
    const uint32_t t = static_cast<uint32_t>(ms);
    dt.year = x.year;
    dt.month = x.month;
    dt.day = x.day;
    dt.hour = static_cast<int>(t / 3600000);
    dt.minute = static_cast<int>(t / 60000 % 60);
    dt.second = static_cast<int>(t / 1000 % 60);
    dt.millisecond = static_cast<int>(t % 1000);
    return true;
  }
  dbc::dateOfDay(days, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(ms / 3600000);
  dt.minute = static_cast<int>(ms / 60000 % 60);
  dt.second = static_cast<int>(ms / 1000 % 60);
  dt.millisecond = static_cast<int>(ms % 1000);
  return dbc::validDateTime(dt);
}

} // namespace

Conv putText(std::string_view text, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, CS_INT &full,
             size_t padTo) {
  // The common case first: a NUL-terminated copy that fits.
  if (fmt.format == CS_FMT_NULLTERM && padTo == 0 && fmt.maxlength > 0 &&
      text.size() < static_cast<size_t>(fmt.maxlength)) {
    char *d = static_cast<char *>(dst);
    CopyValueBytes(d, text.data(), text.size());
    d[text.size()] = '\0';
    outlen = full = static_cast<CS_INT>(text.size() + 1);
    return Conv::Ok;
  }
  return copyBytes(text, padTo, fmt, dst, outlen, full, true);
}

Conv putBinary(std::string_view bytes, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen,
               CS_INT &full) {
  return copyBytes(bytes, 0, fmt, dst, outlen, full, false);
}

std::string_view exactChars(double r, int scale, char (&buf)[ExactCharsSize]) {
  long long n;
  if (!realScaled(r, scale, n)) return {};
  char *end = buf + ExactCharsSize;
  char *p = scaledDigits64(static_cast<uint64_t>(n < 0 ? -n : n), n < 0, scale, end);
  return std::string_view(p, static_cast<size_t>(end - p));
}

std::string_view exactChars(int64_t i, int scale, char (&buf)[ExactCharsSize]) {
  char *end = buf + ExactCharsSize;
  char *p;
  // Any int64 times 10^9 fits 128 bits: every whole value shows its scale.
  if (scale > 0 && scale <= 9)
    p = scaledDigits(static_cast<__int128>(i) * static_cast<int64_t>(Pow10[scale]), scale, end);
  else
    p = scaledDigits(i, 0, end);
  return std::string_view(p, static_cast<size_t>(end - p));
}

Conv putDateTime(const dbc::DateTime &dt, CS_INT datatype, void *dst, CS_INT &outlen) {
  assert(dbc::validDateTime(dt));
  int64_t days = days1900(dt.year, dt.month, dt.day);
  if (datatype == CS_DATETIME4_TYPE) {
    // To the nearest minute; 23:59:30 and later is the next day's midnight.
    int minutes = dt.hour * 60 + dt.minute + (dt.second >= 30 ? 1 : 0);
    if (minutes == 24 * 60) {
      days++;
      minutes = 0;
    }
    if (days < 0 || days > 65535) return Conv::Overflow;
    Datetime4 x{static_cast<uint16_t>(days), static_cast<uint16_t>(minutes)};
    std::memcpy(dst, &x, 4);
    outlen = 4;
    return Conv::Ok;
  }
  Datetime8 x{static_cast<int32_t>(days),
              ((dt.hour * 60 + dt.minute) * 60 + dt.second) * 1000 + dt.millisecond};
  std::memcpy(dst, &x, 8);
  outlen = 8;
  return Conv::Ok;
}

Conv convertValue(const Value &v, const CS_DATAFMT &fmt, void *dst, CS_INT &outlen, CS_INT &full,
                  int dateFormat) {
  outlen = 0;
  full = 0;
  switch (fmt.datatype) {
  case CS_CHAR_TYPE:
  case CS_VARCHAR_TYPE:
  case CS_LONGCHAR_TYPE:
  case CS_TEXT_TYPE:
  case CS_SENSITIVITY_TYPE:
  case CS_BOUNDARY_TYPE: return putBytes(textOf(v), fmt, dst, outlen, full, true);
  case CS_BINARY_TYPE:
  case CS_VARBINARY_TYPE:
  case CS_LONGBINARY_TYPE:
  case CS_IMAGE_TYPE: {
    if (v.kind == Value::Blob) return putBytes(v.s, fmt, dst, outlen, full, false);
    if (v.kind == Value::Text) {
      std::string b;
      if (!hexBytes(v.s, b)) return Conv::Invalid;
      return putBytes(b, fmt, dst, outlen, full, false);
    }
    double d;
    Conv c = numberOf(v, d, dateFormat);
    if (c != Conv::Ok) return c;
    // A number's bytes are those of the int it holds.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return Conv::Overflow;
    int32_t x = static_cast<int32_t>(d);
    return putBytes(std::string_view(reinterpret_cast<const char *>(&x), 4), fmt, dst, outlen, full,
                    false);
  }
  case CS_TINYINT_TYPE:
  case CS_SMALLINT_TYPE:
  case CS_INT_TYPE:
  case CS_BIT_TYPE: return putInteger(v, fmt, dst, outlen, dateFormat);
  case CS_REAL_TYPE:
  case CS_FLOAT_TYPE: {
    double d;
    Conv c = numberOf(v, d, dateFormat);
    if (c != Conv::Ok) return c;
    if (fmt.datatype == CS_REAL_TYPE) {
      if (std::fabs(d) > std::numeric_limits<float>::max()) return Conv::Overflow;
      float f = static_cast<float>(d);
      std::memcpy(dst, &f, 4);
      outlen = 4;
    } else {
      std::memcpy(dst, &d, 8);
      outlen = 8;
    }
    return Conv::Ok;
  }
  case CS_DATETIME_TYPE:
  case CS_DATETIME4_TYPE: return putDate(v, fmt, dst, outlen, dateFormat);
  case CS_MONEY_TYPE:
  case CS_MONEY4_TYPE:
  case CS_NUMERIC_TYPE:
  case CS_DECIMAL_TYPE: return putExact(v, fmt, dst, outlen);
  default: return Conv::Invalid;
  }
}

Conv readValue(const CS_DATAFMT &fmt, const void *src, CS_INT len, Value &out, int) {
  const char *p = static_cast<const char *>(src);
  out.reset();
  auto need = [&](CS_INT n) { return len == CS_UNUSED || len >= n; };
  switch (fmt.datatype) {
  case CS_CHAR_TYPE:
  case CS_VARCHAR_TYPE:
  case CS_LONGCHAR_TYPE:
  case CS_TEXT_TYPE:
  case CS_SENSITIVITY_TYPE:
  case CS_BOUNDARY_TYPE:
    out.kind = Value::Text;
    out.s = len == CS_NULLTERM ? std::string(p)
                               : std::string(p, len > 0 ? static_cast<size_t>(len) : 0);
    return Conv::Ok;
  case CS_BINARY_TYPE:
  case CS_VARBINARY_TYPE:
  case CS_LONGBINARY_TYPE:
  case CS_IMAGE_TYPE:
    out.kind = Value::Blob;
    out.s.assign(p, len > 0 ? static_cast<size_t>(len) : 0);
    return Conv::Ok;
  case CS_TINYINT_TYPE:
  case CS_BIT_TYPE:
    out.kind = Value::Int;
    out.i = static_cast<uint8_t>(p[0]);
    return Conv::Ok;
  case CS_SMALLINT_TYPE: {
    if (!need(2)) return Conv::Invalid;
    int16_t x;
    std::memcpy(&x, p, 2);
    out.kind = Value::Int;
    out.i = x;
    return Conv::Ok;
  }
  case CS_INT_TYPE: {
    if (!need(4)) return Conv::Invalid;
    int32_t x;
    std::memcpy(&x, p, 4);
    out.kind = Value::Int;
    out.i = x;
    return Conv::Ok;
  }
  case CS_REAL_TYPE: {
    float f;
    std::memcpy(&f, p, 4);
    out.kind = Value::Real;
    out.r = f;
    return Conv::Ok;
  }
  case CS_FLOAT_TYPE: {
    std::memcpy(&out.r, p, 8);
    out.kind = Value::Real;
    return Conv::Ok;
  }
  case CS_DATETIME_TYPE:
  case CS_DATETIME4_TYPE:
    if (!readDate(fmt.datatype, p, out.dt)) return Conv::Invalid;
    out.kind = Value::Date;
    return Conv::Ok;
  case CS_MONEY_TYPE: {
    int64_t x;
    std::memcpy(&x, p, 8);
    out.kind = Value::Text;
    out.s = scaledText(x, 4);
    return Conv::Ok;
  }
  case CS_MONEY4_TYPE: {
    int32_t x;
    std::memcpy(&x, p, 4);
    out.kind = Value::Text;
    out.s = scaledText(x, 4);
    return Conv::Ok;
  }
  case CS_NUMERIC_TYPE:
  case CS_DECIMAL_TYPE: {
    CS_NUMERIC n;
    std::memcpy(&n, p, sizeof n);
    if (n.scale > n.precision || n.precision > 38) return Conv::Invalid;
    // (The 16 bytes of the magnitude, most significant first, as two words.)
    uint64_t high, low;
    std::memcpy(&high, n.array + 1, 8);
    std::memcpy(&low, n.array + 9, 8);
    if constexpr (std::endian::native == std::endian::little) {
      high = __builtin_bswap64(high);
      low = __builtin_bswap64(low);
    }
    const unsigned __int128 m = static_cast<unsigned __int128>(high) << 64 | low;
    static constexpr unsigned __int128 limit = [] {
      unsigned __int128 x = 1;
      for (int i = 0; i < 38; i++) x *= 10;
      return x;
    }();
    if (m >= limit) return Conv::Invalid;
    __int128 v = static_cast<__int128>(m);
    out.kind = Value::Text;
    out.s = scaledText(n.array[0] ? -v : v, n.scale);
    return Conv::Ok;
  }
  default: return Conv::Invalid;
  }
}

} // namespace ct

using namespace ct;

extern "C" {

CS_RETCODE cs_convert(CS_CONTEXT *, CS_DATAFMT *srcfmt, CS_VOID *src, CS_DATAFMT *dstfmt,
                      CS_VOID *dst, CS_INT *outlen) {
  if (!srcfmt || !src || !dstfmt || !dst) return CS_FAIL;
  Value v;
  if (readValue(*srcfmt, src, srcfmt->maxlength, v, CS_OPT_FMTMDY) != Conv::Ok) return CS_FAIL;
  CS_INT n = 0, full = 0;
  Conv c = convertValue(v, *dstfmt, dst, n, full, CS_OPT_FMTMDY);
  if (outlen) *outlen = n;
  return c == Conv::Ok ? CS_SUCCEED : CS_FAIL;
}

CS_RETCODE cs_dt_crack(CS_CONTEXT *, CS_INT type, CS_VOID *dateval, CS_DATEREC *rec) {
  if (!dateval || !rec || (type != CS_DATETIME_TYPE && type != CS_DATETIME4_TYPE)) return CS_FAIL;
  dbc::DateTime d;
  if (!readDate(type, dateval, d)) return CS_FAIL;
  // The day count the value holds gives the day of the year and of the
  // week without counting the date's days again (1900-01-01 was a Monday).
  int64_t days;
  if (type == CS_DATETIME4_TYPE) {
    Datetime4 x;
    std::memcpy(&x, dateval, 4);
    days = x.days;
  } else {
    Datetime8 x;
    std::memcpy(&x, dateval, 8);
    days = x.days;
  }
  const int64_t week = (days + 1) % 7;
  std::memset(rec, 0, sizeof *rec);
  rec->dateyear = d.year;
  rec->datemonth = d.month - 1;
  rec->datedmonth = d.day;
  rec->datedyear = static_cast<CS_INT>(days - days1900(d.year, 1, 1) + 1);
  rec->datedweek = static_cast<CS_INT>(week < 0 ? week + 7 : week);
  rec->datehour = d.hour;
  rec->dateminute = d.minute;
  rec->datesecond = d.second;
  rec->datemsecond = d.millisecond;
  return CS_SUCCEED;
}

} // extern "C"
