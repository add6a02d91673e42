// Exact decimal numbers of the database core, shared by the client layers.
//
// A Decimal is a sign, a magnitude of decimal digits and a scale (the digits
// after the point): its value is magnitude * 10^-scale. The magnitude has no
// fixed bound, so 38-digit operands and their exact products fit; whether a
// value fits a column's precision and scale is the caller's check (`fits`).
// No binary floating point takes part in the arithmetic: a double comes in
// and goes out only through its shortest round-trip text.
#ifndef ZOR_DBDECIMAL_H
#define ZOR_DBDECIMAL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

class Decimal {
public:
  // How a value loses digits past a scale: half away from zero, as the
  // servers round on store and convert, or cut toward zero.
  enum class Round { HalfAway, Truncate };

  Decimal() = default; // zero, scale 0

  // Reads "[blanks][+|-]digits[.digits][e|E[+|-]digits][blanks]" (digits on
  // at least one side of the point). The scale is the number of fraction
  // digits less the exponent, at least 0: "1.50" has scale 2, "1.5e3" scale 0.
  // Nothing for any other text or an exponent beyond +-400.
  static std::optional<Decimal> parse(std::string_view text);
  // v * 10^-scale exactly (scale >= 0): fromInt(-5, 2) is -0.05.
  static Decimal fromInt(int64_t v, int scale = 0);
  // The value of v's shortest text that reads back as v (0.1 is 0.1, not
  // 0.1000000000000000055...). Nothing for infinities and NaN.
  static std::optional<Decimal> fromDouble(double v);

  // Fixed notation, no exponent, every digit of the scale: "-0.050", "12".
  std::string text() const;
  // The double nearest to the value.
  double toDouble() const;
  // The value rounded (by mode) to `scale` and written as an integer count
  // of 10^-scale units: 12.34567 at scale 4 is 123457. Nothing outside the
  // range of int64_t.
  std::optional<int64_t> unscaled(int scale, Round mode = Round::HalfAway) const;

  int scale() const { return scale_; }
  bool negative() const { return negative_; }
  bool isZero() const { return limbs_.empty(); }
  // Digits of the magnitude, at least scale + 1 (the servers' precision of
  // a literal: 0.05 has precision 3 at scale 2, 123.4 has 4).
  int precision() const;
  // Digits before the point, 0 for a value below 1 in magnitude.
  int integerDigits() const;
  // The exponent E of the value written 0.d1d2... * 10^E with d1 not 0
  // (123.4: 3, 0.05: -1); 0 for zero.
  int magnitude() const;

  // The value at exactly `scale` digits after the point: more digits are
  // added as zeros, fewer are rounded (by mode).
  Decimal rounded(int scale, Round mode = Round::HalfAway) const;
  Decimal truncated(int scale) const { return rounded(scale, Round::Truncate); }
  // ROUND(x, places) and TRUNC(x, places) of the servers: the value rounded
  // (by mode) to `places` digits after the point, never given more digits
  // than it has; a negative places rounds to tens (-1), hundreds (-2), ...
  // with scale 0: 1234.5678 at -2 is 1200, at 2 is 1234.57.
  Decimal roundedPlaces(int places, Round mode = Round::HalfAway) const;
  // The largest whole number not above the value.
  Decimal floor() const;
  // The value rounded (by mode) to `digits` significant digits.
  Decimal significant(int digits, Round mode = Round::HalfAway) const {
    return roundedPlaces(digits - magnitude(), mode);
  }
  // True when the value, rounded half away to `scale`, has at most
  // precision - scale digits before the point (a numeric(p,s) holds it).
  bool fits(int precision, int scale) const;

  Decimal operator-() const;
  // Exact; the scale of a sum or difference is the larger scale, of a
  // product the sum of the scales.
  friend Decimal operator+(const Decimal &a, const Decimal &b);
  friend Decimal operator-(const Decimal &a, const Decimal &b);
  friend Decimal operator*(const Decimal &a, const Decimal &b);
  // a / b at `scale` digits after the point, rounded by mode from the exact
  // quotient. Nothing when b is zero.
  static std::optional<Decimal> divide(const Decimal &a, const Decimal &b, int scale,
                                       Round mode = Round::HalfAway);

  // -1, 0 or 1 by value: scales do not count (1.50 equals 1.5).
  friend int compare(const Decimal &a, const Decimal &b);
  friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
  friend bool operator<(const Decimal &a, const Decimal &b) { return compare(a, b) < 0; }

private:
  // The magnitude in base 10^9, least significant limb first, no high zero
  // limbs (zero is empty and never negative).
  std::vector<uint32_t> limbs_;
  int scale_ = 0;
  bool negative_ = false;
};

} // namespace dbc

#endif
