// The one rule for a number's text: what a NUMBER fetched into a character
// buffer and the SQL functions that turn a number into text write.
#include "numtext.h"

#include "dbdeckey.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ora {

namespace {

// The few decimals of a value such as 1234.56 as an integer and a scale:
// the smallest scale k whose n / 10^k gives back v exactly, for which the
// digits of n are then the shortest text of v.
bool fewDecimals(double v, int scaleHint, int64_t &n, int &k) {
  static const double Pow10[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (scaleHint >= 1 && scaleHint <= 9) {
    // A column's scale bounds its decimals: one try, then the
    // trailing zeros go.
    double x = v * Pow10[scaleHint];
    if (std::fabs(x) < 9.0e15) {
      n = std::llrint(x);
      if (static_cast<double>(n) / Pow10[scaleHint] == v) {
        k = scaleHint;
        while (k > 0 && n % 10 == 0) {
          n /= 10;
          k--;
        }
        return k > 0;
      }
    }
  }
  double p = 1;
  for (k = 1; k <= 9; k++) {
    p *= 10;
    double x = v * p;
    if (std::fabs(x) >= 9.0e15) return false;
    n = std::llrint(x);
    if (static_cast<double>(n) / p == v) return true;
  }
  return false;
}

// x rounded to a whole number as llrint rounds it, for |x| < 2^63,
// without a call: adding and taking away 2^52 leaves a whole number, since
// the doubles from 2^52 up are whole.
int64_t roundedWhole(double x) {
  constexpr double Big = 4503599627370496.0;
  double r = x >= 0 ? (x < Big ? (x + Big) - Big : x) : (x > -Big ? (x - Big) + Big : x);
  return static_cast<int64_t>(r);
}

constexpr uint64_t Pow10Whole[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000,
                                   10000000000000000000u};

// The decimal digits of u, at least one (u | 1 has as many as u, and 0
// takes one).
int digitCount(uint64_t u) {
  u |= 1;
  int t = ((64 - std::countl_zero(u)) * 1233) >> 12; // about log10
  return t + (u >= Pow10Whole[t] ? 1 : 0);
}

// Writes the n last digits of u, two at a time, ending just before end.
void putDigits(uint64_t u, char *end, int n) {
  static const char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                              "34353637383940414243444546474849505152535455565758596061626364656667"
                              "6869707172737475767778798081828384858687888990919293949596979899";
  for (; n >= 2; n -= 2, u /= 100) {
    end -= 2;
    std::memcpy(end, Pairs + 2 * (u % 100), 2);
  }
  if (n) end[-1] = static_cast<char>('0' + u % 10);
}

// What shortest() writes for a value with no more decimals than the
// column's scale, with fewer steps and branches; 0 for other values.
size_t withinScale(double v, char *out, size_t cap, int scaleHint) {
  static const double Pow10[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (scaleHint < 1 || scaleHint > 9 || cap < 32) return 0;
  double x = v * Pow10[scaleHint];
  if (!(std::fabs(x) < 9.0e15)) return 0;
  int64_t n = roundedWhole(x);
  if (static_cast<double>(n) / Pow10[scaleHint] != v) return 0;
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  int k = scaleHint;
  while (k > 0 && u % 10 == 0) {
    u /= 10;
    k--;
  }
  // A whole value (k == 0) has no point; -0 has no sign.
  uint64_t whole = u / Pow10Whole[k];
  char *o = out;
  *o = '-';
  o += n < 0 ? 1 : 0;
  int d = digitCount(whole);
  putDigits(whole, o + d, d);
  o += d;
  if (k == 0) return static_cast<size_t>(o - out);
  *o++ = '.';
  putDigits(u % Pow10Whole[k], o + k, k);
  return static_cast<size_t>(o + k - out);
}

} // namespace

// The shortest text that reads back as v (digits bounded by a column's
// scale when known), with the zero before the point.
size_t shortestText(double v, char *out, size_t cap, int scaleHint) {
  double a = std::fabs(v);
  std::to_chars_result r;
  int64_t n;
  int k;
  if (a == std::trunc(a) && a < 1e15) {
    r = std::to_chars(out, out + cap, static_cast<int64_t>(v));
  } else if (a < 1e15 && cap >= 32 && fewDecimals(v, scaleHint, n, k)) {
    // Digits of |n| with at least k + 1 of them, the point before the last k.
    char digits[24];
    auto d = std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n);
    int len = static_cast<int>(d.ptr - digits);
    char *o = out;
    if (n < 0) *o++ = '-';
    if (len <= k) {
      *o++ = '0';
      *o++ = '.';
      for (int z = len; z < k; z++) *o++ = '0';
      std::memcpy(o, digits, static_cast<size_t>(len));
      o += len;
    } else {
      std::memcpy(o, digits, static_cast<size_t>(len - k));
      o += len - k;
      *o++ = '.';
      std::memcpy(o, digits + len - k, static_cast<size_t>(k));
      o += k;
    }
    return static_cast<size_t>(o - out);
  } else if (a >= 1e-10 && a < 1e21) {
    r = std::to_chars(out, out + cap, v, std::chars_format::fixed);
  } else {
    r = std::to_chars(out, out + cap, v, std::chars_format::scientific);
    for (char *p = out; p < r.ptr; p++)
      if (*p == 'e') *p = 'E';
  }
  return r.ec == std::errc() ? static_cast<size_t>(r.ptr - out) : 0;
}

namespace {

// Fifteen significant digits (what a double holds for sure), a whole value
// below 1e15 without a point.
size_t fifteenDigits(double v, char *out, size_t cap) {
  int n;
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    n = std::snprintf(out, cap, "%.0f", v == 0 ? 0.0 : v); // no "-0"
  else
    n = std::snprintf(out, cap, "%.15g", v);
  return n < 0 || static_cast<size_t>(n) >= cap ? 0 : static_cast<size_t>(n);
}

} // namespace

size_t numberText(double v, char *out, size_t cap, NumberForm form) {
  size_t len = 0;
  if (form.digits == NumberDigits::Fifteen)
    len = fifteenDigits(v, out, cap);
  else if ((len = withinScale(v, out, cap, form.scaleHint)) == 0)
    len = shortestText(v, out, cap, form.scaleHint);
  if (form.leadingZero) return len;
  // Oracle's own form: no zero before the point of a fraction.
  size_t zero = len > 0 && out[0] == '-' ? 1 : 0;
  if (len > zero + 1 && out[zero] == '0' && out[zero + 1] == '.') {
    std::memmove(out + zero, out + zero + 1, len - zero - 1);
    len--;
  }
  return len;
}

size_t keyNumberText(std::string_view key, char *out, size_t cap, bool leadingZero) {
  if (!dbc::isDecimalKey(key)) return 0;
  const dbc::KeyShape k = dbc::keyShape(key);
  auto digit = [&](int i) {
    const char c = key[2 + static_cast<size_t>(i)];
    return k.negative ? static_cast<char>('9' - c + '0') : c;
  };
  if (k.digits == 0) {
    if (cap < 1) return 0;
    out[0] = '0';
    return 1;
  }
  // Fixed: the sign, the digits before the point (zeros past the last
  // digit), the point, the zeros after it and the digits after them.
  const int whole = std::max(k.exponent, 0);
  const int places = std::max(k.digits - k.exponent, 0);
  // (The width is of Oracle's form, without a zero before the point.)
  const size_t oracle = (k.negative ? 1u : 0u) + static_cast<size_t>(whole) +
                        (places ? 1u + static_cast<size_t>(places) : 0u);
  const size_t fixed = oracle + (whole == 0 && leadingZero ? 1u : 0u);
  // d[.ddd]E+nn: the exponent of the first digit, at least two digits.
  const int e = k.exponent - 1;
  const size_t scientific = (k.negative ? 1u : 0u) + 1u +
                            (k.digits > 1 ? 1u + static_cast<size_t>(k.digits - 1) : 0u) +
                            (e <= -100 || e >= 100 ? 5u : 4u);
  if (oracle <= NumberTextWidth || oracle <= scientific) {
    if (fixed > cap) return 0;
    char *w = out;
    if (k.negative) *w++ = '-';
    if (whole == 0) {
      if (leadingZero) *w++ = '0';
    } else {
      for (int i = 0; i < whole; i++) *w++ = i < k.digits ? digit(i) : '0';
    }
    if (places) {
      *w++ = '.';
      for (int i = k.exponent; i < 0; i++) *w++ = '0';
      for (int i = std::max(k.exponent, 0); i < k.digits; i++) *w++ = digit(i);
    }
    return static_cast<size_t>(w - out);
  }
  char exp[8];
  const int n = std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  const size_t len = (k.negative ? 1u : 0u) + 1u +
                     (k.digits > 1 ? 1u + static_cast<size_t>(k.digits - 1) : 0u) +
                     static_cast<size_t>(n);
  if (len > cap) return 0;
  char *w = out;
  if (k.negative) *w++ = '-';
  *w++ = digit(0);
  if (k.digits > 1) {
    *w++ = '.';
    for (int i = 1; i < k.digits; i++) *w++ = digit(i);
  }
  std::memcpy(w, exp, static_cast<size_t>(n));
  return len;
}

} // namespace ora
