// Exact decimal numbers: magnitudes in base 10^9 limbs, schoolbook
// arithmetic (the operands are a few limbs long).
#include "dbdecimal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace dbc {

namespace {

using Mag = std::vector<uint32_t>;
// Each limb holds nine decimal digits, least significant first; a Decimal is its magnitude times
// 10^-scale_, signed by negative_.
constexpr uint32_t Base = 1000000000;
constexpr int MaxExponent = 400;

// Drops high zero limbs so zero is the empty vector; compareMag's size test relies on this form.
void trim(Mag &m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

int compareMag(const Mag &a, const Mag &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The result has one limb more than the wider operand to hold the final carry; a limb sum is at
// most 2(Base−1)+1, which is below 2^32.
Mag addMag(const Mag &a, const Mag &b) {
  Mag r(std::max(a.size(), b.size()) + 1, 0);
  uint32_t carry = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) {
    uint32_t s = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    carry = s >= Base;
    r[i] = carry ? s - Base : s;
  }
  r.back() = carry;
  trim(r);
  return r;
}

// a - b with a >= b.
Mag subMag(const Mag &a, const Mag &b) {
  Mag r(a.size(), 0);
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t d = int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
    borrow = d < 0;
    r[i] = uint32_t(borrow ? d + Base : d);
  }
  trim(r);
  return r;
}

// Schoolbook product in 64-bit cells: each step adds at most (Base−1)^2 plus a cell and a carry,
// well inside uint64, and each row's leftover carry ripples upward.
Mag mulMag(const Mag &a, const Mag &b) {
  if (a.empty() || b.empty()) return {};
  std::vector<uint64_t> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      uint64_t t = acc[i + j] + uint64_t(a[i]) * b[j] + carry;
      acc[i + j] = t % Base;
      carry = t / Base;
    }
    for (size_t k = i + b.size(); carry; ++k) {
      uint64_t t = acc[k] + carry;
      acc[k] = t % Base;
      carry = t / Base;
    }
  }
  Mag r(acc.begin(), acc.end());
  trim(r);
  return r;
}

Mag mulSmall(const Mag &a, uint32_t m) {
  Mag r;
  r.reserve(a.size() + 1);
  uint64_t carry = 0;
  for (uint32_t limb : a) {
    uint64_t t = uint64_t(limb) * m + carry;
    r.push_back(uint32_t(t % Base));
    carry = t / Base;
  }
  if (carry) r.push_back(uint32_t(carry));
  trim(r);
  return r;
}

// a * 10^n.
Mag shiftUp(const Mag &a, int n) {
  // Zero and n ≤ 0 give a unchanged, so a negative shift means none. Whole groups of nine become
  // low zero limbs and the rest is one multiply: n = 11 gives one zero limb, then ×100.
  if (a.empty() || n <= 0) return a;
  Mag r(size_t(n / 9), 0);
  r.insert(r.end(), a.begin(), a.end());
  static constexpr uint32_t pow10[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};
  return n % 9 ? mulSmall(r, pow10[n % 9]) : r;
}

Mag pow10Mag(int n) { return shiftUp(Mag{1}, n); }

// Long division: q = a / b, r = a % b (b not zero). Each quotient limb is
// found by bisection over [0, Base), so no estimate can be wrong.
void divMag(const Mag &a, const Mag &b, Mag &q, Mag &r) {
  q.assign(a.size(), 0);
  r.clear();
  for (size_t i = a.size(); i-- > 0;) {
    // Bringing down a limb is r·Base + a[i]; the trim turns a lone zero limb back into zero.
    r.insert(r.begin(), a[i]);
    trim(r);
    if (compareMag(r, b) < 0) continue;
    // Here b ≤ r < b·Base, so the quotient limb lies in [1, Base−1]. Bisection keeps lo the
    // largest digit with b·lo ≤ r, which leaves r < b.
    uint32_t lo = 1, hi = Base - 1;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo + 1) / 2;
      if (compareMag(mulSmall(b, mid), r) <= 0)
        lo = mid;
      else
        hi = mid - 1;
    }
    q[i] = lo;
    r = subMag(r, mulSmall(b, lo));
  }
  trim(q);
}

// q rounded by the remainder r of a division by d: up by one when half
// away from zero asks for it (2r >= d).
void roundQuotient(Mag &q, const Mag &r, const Mag &d, Decimal::Round mode) {
  // Any mode but HalfAway keeps the truncated quotient. Example q = 12, r = 5, d = 10: 10 ≥ 10, so
  // q becomes 13.
  if (mode == Decimal::Round::HalfAway && compareMag(mulSmall(r, 2), d) >= 0) q = addMag(q, Mag{1});
}

// Nine-digit groups are cut from the right: "1234567890" gives limbs [234567890, 1], and an empty
// string gives zero.
Mag magOfDigits(std::string_view digits) {
  Mag m;
  for (size_t end = digits.size(); end > 0;) {
    size_t start = end >= 9 ? end - 9 : 0;
    uint32_t limb = 0;
    for (size_t i = start; i < end; ++i) limb = limb * 10 + uint32_t(digits[i] - '0');
    m.push_back(limb);
    end = start;
  }
  trim(m);
  return m;
}

std::string digitsOf(const Mag &m) {
  if (m.empty()) return "0";
  std::string s = std::to_string(m.back());
  for (size_t i = m.size() - 1; i-- > 0;) {
    std::string limb = std::to_string(m[i]);
    s.append(9 - limb.size(), '0');
    s += limb;
  }
  return s;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// At least one digit is needed, so "." fails but ".5" and "5." pass. Trace "-12.50e1": digits
// "1250", fraction 2, exponent 1 and scale 1 give -125.0. Leading zeros are dropped from digits
// but still counted in fraction.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int fraction = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (!digits.empty() || c != '0') digits += c;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > MaxExponent) return std::nullopt;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  Decimal d;
  d.scale_ = fraction - exponent;
  d.limbs_ = magOfDigits(digits);
  // A large exponent becomes trailing zeros: "1.5e3" gives 15 × 100 = 1500 at scale 0, so scale_
  // stays non-negative.
  if (d.scale_ < 0) {
    d.limbs_ = shiftUp(d.limbs_, -d.scale_);
    d.scale_ = 0;
  }
  d.negative_ = negative && !d.limbs_.empty();
  return d;
}

// v is the unscaled integer, so the value is v·10^-scale, and a negative scale is taken as 0.
// Negating in unsigned arithmetic handles INT64_MIN.
Decimal Decimal::fromInt(int64_t v, int scale) {
  Decimal d;
  uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  while (m) {
    d.limbs_.push_back(uint32_t(m % Base));
    m /= Base;
  }
  d.negative_ = v < 0;
  d.scale_ = std::max(scale, 0);
  return d;
}

// to_chars writes the shortest text that reads back as v. The text for inf and nan has no digits,
// so parse rejects it.
std::optional<Decimal> Decimal::fromDouble(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  if (res.ec != std::errc()) return std::nullopt;
  return parse(std::string_view(buf, size_t(res.ptr - buf)));
}

std::string Decimal::text() const {
  std::string digits = digitsOf(limbs_);
  // Pads to scale_+1 digits so that one digit precedes the point: 5 at scale 3 gives "0005", then
  // "0.005".
  if (int(digits.size()) <= scale_) digits.insert(0, size_t(scale_ + 1) - digits.size(), '0');
  if (scale_ > 0) digits.insert(digits.size() - size_t(scale_), 1, '.');
  return negative_ ? "-" + digits : digits;
}

double Decimal::toDouble() const { return std::strtod(text().c_str(), nullptr); }

std::optional<int64_t> Decimal::unscaled(int scale, Round mode) const {
  Decimal r = rounded(scale, mode);
  uint64_t m = 0;
  for (size_t i = r.limbs_.size(); i-- > 0;) {
    if (m > (UINT64_MAX - r.limbs_[i]) / Base) return std::nullopt;
    m = m * Base + r.limbs_[i];
  }
  uint64_t limit = uint64_t(INT64_MAX) + (r.negative_ ? 1 : 0);
  if (m > limit) return std::nullopt;
  return r.negative_ ? int64_t(uint64_t(0) - m) : int64_t(m);
}

int Decimal::precision() const {
  int digits = limbs_.empty() ? 1 : int(digitsOf(limbs_).size());
  return std::max(digits, scale_ + 1);
}

int Decimal::integerDigits() const {
  int digits = limbs_.empty() ? 0 : int(digitsOf(limbs_).size());
  return std::max(digits - scale_, 0);
}

// The leading digit's place relative to the point: 123.45 gives 3, and 0.005 gives 1 − 3 = −2.
int Decimal::magnitude() const {
  if (limbs_.empty()) return 0;
  return int(digitsOf(limbs_).size()) - scale_;
}

// Raising the scale appends zeros exactly. Lowering it divides the magnitude by a power of ten and
// rounds, so rounding is symmetric about zero. Example 1.25 to scale 1: 125 / 10 = 12 r 5, rounded
// to 13, which is 1.3.
Decimal Decimal::rounded(int scale, Round mode) const {
  scale = std::max(scale, 0);
  Decimal d = *this;
  d.scale_ = scale;
  if (scale >= scale_) {
    d.limbs_ = shiftUp(limbs_, scale - scale_);
    return d;
  }
  Mag divisor = pow10Mag(scale_ - scale), rem;
  divMag(limbs_, divisor, d.limbs_, rem);
  roundQuotient(d.limbs_, rem, divisor, mode);
  d.negative_ = negative_ && !d.limbs_.empty();
  return d;
}

Decimal Decimal::roundedPlaces(int places, Round mode) const {
  if (places >= 0) return rounded(std::min(places, scale_), mode);
  // Past the value's digits every place rounds to zero alike.
  places = std::max(places, -(integerDigits() + 1));
  // Parse fails only when -places exceeds MaxExponent, and then the value is rounded to a whole
  // number. Example 1250 with places −2: 1250 / 100 = 12.5, which is 13 under HalfAway, and times
  // 100 gives 1300.
  const std::optional<Decimal> unit = parse("1e" + std::to_string(-places));
  if (!unit) return rounded(0, mode);
  Decimal r = divide(*this, *unit, 0, mode).value_or(Decimal()) * *unit;
  return r.rounded(0);
}

Decimal Decimal::floor() const {
  const Decimal r = truncated(0);
  return negative_ && r != *this ? r - fromInt(1) : r;
}

// With precision 5 and scale 2, 123.456 fits because it has 3 of 3 allowed integer digits, and
// 1234.5 does not.
bool Decimal::fits(int precision, int scale) const {
  return rounded(scale).integerDigits() <= precision - scale;
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.negative_ = !negative_ && !limbs_.empty();
  return d;
}

// Operands are aligned to the larger scale. Like signs add; unlike signs take the smaller
// magnitude from the larger and keep the larger one's sign. Example 1.5 + -2.25: 150 and 225 give
// 75 with b's sign, which is -0.75.
Decimal operator+(const Decimal &a, const Decimal &b) {
  int scale = std::max(a.scale_, b.scale_);
  Mag x = shiftUp(a.limbs_, scale - a.scale_), y = shiftUp(b.limbs_, scale - b.scale_);
  Decimal d;
  d.scale_ = scale;
  if (a.negative_ == b.negative_) {
    d.limbs_ = addMag(x, y);
    d.negative_ = a.negative_;
  } else if (compareMag(x, y) >= 0) {
    d.limbs_ = subMag(x, y);
    d.negative_ = a.negative_;
  } else {
    d.limbs_ = subMag(y, x);
    d.negative_ = b.negative_;
  }
  d.negative_ = d.negative_ && !d.limbs_.empty();
  return d;
}

Decimal operator-(const Decimal &a, const Decimal &b) { return a + -b; }

// Scales add: 1.5 × 2.25 is 15 × 225 = 3375 at scale 3.
Decimal operator*(const Decimal &a, const Decimal &b) {
  Decimal d;
  d.limbs_ = mulMag(a.limbs_, b.limbs_);
  d.scale_ = a.scale_ + b.scale_;
  d.negative_ = a.negative_ != b.negative_ && !d.limbs_.empty();
  return d;
}

std::optional<Decimal> Decimal::divide(const Decimal &a, const Decimal &b, int scale, Round mode) {
  if (b.limbs_.empty()) return std::nullopt;
  scale = std::max(scale, 0);
  // a/b * 10^scale = (A / B) * 10^(scale + sb - sa) for magnitudes A, B.
  int shift = scale + b.scale_ - a.scale_;
  // Only one side is scaled, since shiftUp ignores a non-positive count. Example 1 / 3 at scale 2:
  // shift 2, and 100 / 3 = 33 r 1, so 0.33.
  Mag num = shiftUp(a.limbs_, shift), den = shiftUp(b.limbs_, -shift), rem;
  Decimal d;
  divMag(num, den, d.limbs_, rem);
  roundQuotient(d.limbs_, rem, den, mode);
  d.scale_ = scale;
  d.negative_ = a.negative_ != b.negative_ && !d.limbs_.empty();
  return d;
}

int compare(const Decimal &a, const Decimal &b) {
  // Signs decide first, which works because zero is never negative; for two negatives the
  // comparison is flipped.
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  int scale = std::max(a.scale_, b.scale_);
  int c = compareMag(shiftUp(a.limbs_, scale - a.scale_), shiftUp(b.limbs_, scale - b.scale_));
  return a.negative_ ? -c : c;
}

} // namespace dbc
