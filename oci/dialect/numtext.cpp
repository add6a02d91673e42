// The one rule for a number's text: what a NUMBER fetched into a character
// buffer and the SQL functions that turn a number into text write.
#include "numtext.h"

#include <charconv>
#include <cmath>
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

// The shortest text that reads back as v (digits bounded by a column's
// scale when known), with the zero before the point.
size_t shortest(double v, char *out, size_t cap, int scaleHint) {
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
  size_t len = form.digits == NumberDigits::Fifteen ? fifteenDigits(v, out, cap)
                                                    : shortest(v, out, cap, form.scaleHint);
  if (form.leadingZero) return len;
  // Oracle's own form: no zero before the point of a fraction.
  size_t zero = len > 0 && out[0] == '-' ? 1 : 0;
  if (len > zero + 1 && out[zero] == '0' && out[zero + 1] == '.') {
    std::memmove(out + zero, out + zero + 1, len - zero - 1);
    len--;
  }
  return len;
}

} // namespace ora
