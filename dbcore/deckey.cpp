// The stored form of exact decimal values (see dbdeckey.h).
#include "dbdeckey.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dbc {

namespace {

// Class bytes order negatives below zero and zero below positives; Terminator ends a negative
// form.
enum : unsigned char { Negative = 1, Zero = 2, Positive = 3, Terminator = 0xFF };
// Exponents −127 to 127 map to bytes 1 to 255.
constexpr int ExponentBias = 128;

// The significant digits (no leading or trailing zeros) and the exponent
// of a value's fixed text; false for zero.
bool digitsOf(std::string_view text, std::string &digits, int &exponent) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  size_t point = text.find('.');
  std::string_view ip = text.substr(0, point);
  std::string_view fp =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  digits.assign(ip);
  digits.append(fp);
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;
  // The value is 0.digits × 10^exponent: "123.45" gives "12345" and 3, and "0.005" gives "5" and 1
  // − 3 = −2.
  exponent = static_cast<int>(ip.size()) - static_cast<int>(first);
  digits.erase(0, first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return true;
}

// The stored form of the significant digits digits (no leading or trailing
// zeros, at least one) with exponent; false when the exponent is beyond
// the form's range.
bool putKey(bool neg, int exponent, std::string_view digits, std::string &key) {
  // Layout: class byte, biased exponent byte, then ASCII digits. A negative value has its exponent
  // byte and each digit complemented, followed by 0xFF. Bytewise order then follows numeric order:
  // a higher exponent sorts later for positives and earlier for negatives. The terminator puts −12
  // ('8','7',0xFF) after −123 ('8','7','6',0xFF).
  if (exponent <= -ExponentBias || exponent >= ExponentBias) return false;
  auto e = static_cast<unsigned char>(exponent + ExponentBias);
  key.clear();
  key.push_back(static_cast<char>(neg ? Negative : Positive));
  key.push_back(static_cast<char>(neg ? 255 - e : e));
  if (neg)
    for (char c : digits) key.push_back(static_cast<char>('9' - c + '0'));
  else
    key.append(digits);
  if (neg) key.push_back(static_cast<char>(Terminator));
  return true;
}

bool blankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// Zero takes one byte. Other values go through their fixed text, and false comes back when the
// exponent lies outside −127..127.
bool decimalKey(const Decimal &d, std::string &key) {
  std::string digits;
  int exponent = 0;
  if (!digitsOf(d.text(), digits, exponent)) {
    key.assign(1, static_cast<char>(Zero));
    return true;
  }
  return putKey(d.negative(), exponent, digits, key);
}

// Checks structure only: a class byte, at least one digit byte after the exponent byte, digits in
// '0'–'9', and a negative form's trailing 0xFF. The exponent byte may hold any value.
bool isDecimalKey(std::string_view b) {
  if (b.empty()) return false;
  auto c0 = static_cast<unsigned char>(b[0]);
  if (c0 == Zero) return b.size() == 1;
  if (c0 != Negative && c0 != Positive) return false;
  size_t end = b.size();
  if (c0 == Negative) {
    if (static_cast<unsigned char>(b.back()) != Terminator) return false;
    end--;
  }
  if (end < 3) return false;
  for (size_t i = 2; i < end; i++)
    if (b[i] < '0' || b[i] > '9') return false;
  return true;
}

// Canonical as decimalKey writes it: no leading or trailing zero digit (a complemented zero is
// '9') and no exponent byte standing for −128.
bool isCanonicalKey(std::string_view b) {
  if (!isDecimalKey(b)) return false;
  if (static_cast<unsigned char>(b[0]) == Zero) return true;
  const bool neg = static_cast<unsigned char>(b[0]) == Negative;
  const int e = static_cast<unsigned char>(b[1]);
  const int exponent = (neg ? 255 - e : e) - ExponentBias;
  const char zero = neg ? '9' : '0';
  return b[2] != zero && b[b.size() - (neg ? 2 : 1)] != zero && exponent > -ExponentBias;
}

namespace {

// The plain text of a stored form (isDecimalKey holds), with at least
// minScale digits after the point (zeros added), written from w on; returns
// its end. The number of significant digits after the point in fraction.
// Needs plainTextSize bytes.
char *writePlainText(std::string_view key, int minScale, char *w, int &fraction) {
  // Example: digits "12345" with exponent 3 give "123.45" and fraction 2. "5" with −2 gives
  // "0.005" and fraction 3. "12" with 5 gives "12000" and fraction 0, which minScale 2 turns into
  // "12000.00".
  fraction = 0;
  auto c0 = static_cast<unsigned char>(key[0]);
  if (c0 == Zero) {
    *w++ = '0';
  } else {
    const bool neg = c0 == Negative;
    const int e = static_cast<unsigned char>(key[1]);
    const int exponent = (neg ? 255 - e : e) - ExponentBias;
    const std::string_view digits = key.substr(2, key.size() - 2 - (neg ? 1 : 0));
    const size_t n = digits.size();
    // The digits [from, to) as they read: a negative value's are complemented.
    auto put = [&](size_t from, size_t to) {
      if (neg)
        for (size_t i = from; i < to; i++) *w++ = static_cast<char>('9' - digits[i] + '0');
      else
        for (size_t i = from; i < to; i++) *w++ = digits[i];
    };
    if (neg) *w++ = '-';
    if (exponent <= 0) {
      *w++ = '0';
      *w++ = '.';
      w = std::fill_n(w, -exponent, '0');
      put(0, n);
      fraction = static_cast<int>(n) - exponent;
    } else {
      const size_t whole = static_cast<size_t>(exponent);
      put(0, std::min(n, whole));
      if (whole > n) w = std::fill_n(w, whole - n, '0');
      if (n > whole) {
        *w++ = '.';
        put(whole, n);
      }
      fraction = std::max(0, static_cast<int>(n) - exponent);
    }
  }
  if (fraction < minScale) {
    if (fraction == 0) *w++ = '.';
    w = std::fill_n(w, minScale - fraction, '0');
  }
  return w;
}

// The room writePlainText needs: the sign, "0." or the point, the digits and
// the zeros before or after them, the zeros of the scale.
size_t plainTextSize(std::string_view key, int minScale) {
  // Three bytes cover the sign and "0." or the point. Then comes the larger of the digit count and
  // the whole part, the leading zeros of a negative exponent, and the scale's zeros.
  if (static_cast<unsigned char>(key[0]) == Zero) return 2 + static_cast<size_t>(minScale);
  const bool neg = static_cast<unsigned char>(key[0]) == Negative;
  const int e = static_cast<unsigned char>(key[1]);
  const int exponent = (neg ? 255 - e : e) - ExponentBias;
  const size_t n = key.size() - 2 - (neg ? 1 : 0);
  return 3 + std::max(n, static_cast<size_t>(std::max(exponent, 0))) +
         static_cast<size_t>(std::max(-exponent, 0)) + static_cast<size_t>(minScale);
}

// The plain text of a stored form (isDecimalKey holds) into out; see
// writePlainText. The fetch of a DECIMAL column runs it on every row: an
// everyday value is written on the stack and copied once.
void plainText(std::string_view key, int minScale, std::string &out, int &fraction) {
  minScale = std::max(minScale, 0);
  const size_t size = plainTextSize(key, minScale);
  char buf[64];
  // Larger texts are written straight into out, which is then cut to the written length.
  if (size <= sizeof buf) {
    out.assign(buf, static_cast<size_t>(writePlainText(key, minScale, buf, fraction) - buf));
    return;
  }
  out.resize(size);
  out.resize(static_cast<size_t>(writePlainText(key, minScale, out.data(), fraction) - out.data()));
}

std::string plainText(std::string_view key) {
  std::string out;
  int fraction = 0;
  plainText(key, 0, out, fraction);
  return out;
}

} // namespace

Decimal decimalOfKey(std::string_view key) {
  return Decimal::parse(plainText(key)).value_or(Decimal());
}

// Scale 255 means no fixed scale, so the stored digits are shown as they are. Otherwise zeros pad
// the text to scale places, and more places than that are rounded through a Decimal. Returns false
// only for a malformed key.
bool keyText(std::string_view key, int scale, std::string &out) {
  if (!isDecimalKey(key)) return false;
  int fraction = 0;
  plainText(key, scale == 255 ? 0 : scale, out, fraction);
  // More digits than the scale shows: rounded.
  if (scale != 255 && fraction > scale) out = decimalOfKey(key).rounded(scale).text();
  return true;
}

// Returns 0 for a scale of 255 or below zero, a malformed key, a value that would need rounding,
// or too little room. Otherwise it returns the count of bytes written, with no NUL added. Zero
// gives "0" or "0.00…".
size_t keyChars(std::string_view key, int scale, char *buf, size_t room) {
  // One pass over the key, the checks of isDecimalKey and plainTextSize on
  // the way (the fetch of a DECIMAL column runs it on every row).
  if (scale < 0 || scale == 255 || key.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(key[0]);
  const size_t zeros = static_cast<size_t>(scale);
  if (c0 == Zero) {
    if (key.size() != 1 || room < 2 + zeros) return 0;
    char *w = buf;
    *w++ = '0';
    if (zeros > 0) *w++ = '.';
    return static_cast<size_t>(std::fill_n(w, zeros, '0') - buf);
  }
  if (c0 != Negative && c0 != Positive) return 0;
  const bool neg = c0 == Negative;
  if (key.size() < (neg ? 4u : 3u) || (neg && static_cast<unsigned char>(key.back()) != Terminator))
    return 0;
  const int e = static_cast<unsigned char>(key[1]);
  const int exponent = (neg ? 255 - e : e) - ExponentBias;
  const char *digits = key.data() + 2;
  const size_t n = key.size() - 2 - (neg ? 1 : 0);
  const size_t whole = static_cast<size_t>(std::max(exponent, 0));
  const size_t lead = static_cast<size_t>(std::max(-exponent, 0));
  // Digits after the point: beyond the scale the value must be rounded.
  const size_t fraction = exponent <= 0 ? n + lead : n > whole ? n - whole : 0;
  if (fraction > zeros) return 0;
  if (3 + std::max(n, whole) + lead + zeros > room) return 0;
  char *w = buf;
  // The digits [from, to) as they read (a negative value's complemented);
  // false at a byte that is no digit.
  auto copy = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      const unsigned d =
          neg ? static_cast<unsigned>('9' - digits[i]) : static_cast<unsigned>(digits[i] - '0');
      // Unsigned wrap-around turns a byte on either side of the digit range into a value above 9,
      // as with '/' − '0'.
      if (d > 9) return false;
      *w++ = static_cast<char>('0' + d);
    }
    return true;
  };
  if (neg) *w++ = '-';
  if (exponent <= 0) {
    *w++ = '0';
    *w++ = '.';
    w = std::fill_n(w, lead, '0');
    if (!copy(0, n)) return 0;
  } else {
    if (!copy(0, std::min(n, whole))) return 0;
    if (whole > n) w = std::fill_n(w, whole - n, '0');
    if (n > whole) {
      *w++ = '.';
      if (!copy(whole, n)) return 0;
    }
  }
  if (fraction < zeros) {
    if (fraction == 0) *w++ = '.';
    w = std::fill_n(w, zeros - fraction, '0');
  }
  return static_cast<size_t>(w - buf);
}

// An int64 has at most 19 digits, so the exponent (the digit count) is always in range and putKey
// cannot fail. Example 1200: digits "1200", n = 4, trailing zeros cut to "12", exponent 4.
// INT64_MIN is negated in unsigned arithmetic.
void intKey(int64_t v, std::string &key) {
  if (v == 0) {
    key.assign(1, static_cast<char>(Zero));
    return;
  }
  uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  char buf[24];
  char *end = buf + sizeof buf, *p = end;
  while (m) {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  const int n = static_cast<int>(end - p);
  while (end[-1] == '0') end--;
  putKey(v < 0, n, std::string_view(p, static_cast<size_t>(end - p)), key);
}

// Non-finite values are refused; the rest go through their shortest round-trip text, as in
// Decimal::fromDouble.
KeyRead doubleKey(double v, std::string &key) {
  if (!std::isfinite(v)) return KeyRead::NotNumber;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  if (res.ec != std::errc()) return KeyRead::NotNumber;
  return textKey(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), key);
}

// Reads the same shape of text as Decimal::parse but builds the stored form directly. All-zero
// digits with any sign give the zero form, and an exponent outside −127..127 gives OutOfRange.
KeyRead textKey(std::string_view t, std::string &key) {
  while (!t.empty() && blankChar(t.front())) t.remove_prefix(1);
  while (!t.empty() && blankChar(t.back())) t.remove_suffix(1);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  // The digits run [i, end) with a point at dot (npos: none).
  const size_t start = i;
  size_t dot = std::string_view::npos;
  bool any = false;
  for (; i < t.size(); i++) {
    if (t[i] >= '0' && t[i] <= '9')
      any = true;
    else if (t[i] == '.' && dot == std::string_view::npos)
      dot = i;
    else
      break;
  }
  if (!any) return KeyRead::NotNumber;
  const size_t end = i;
  long exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    i++;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i == t.size()) return KeyRead::NotNumber;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++)
      if (exp < 100000) exp = exp * 10 + (t[i] - '0');
    if (eneg) exp = -exp;
  }
  if (i != t.size()) return KeyRead::NotNumber;
  // The significant digits, the point left out, and the exponent.
  const size_t intEnd = dot == std::string_view::npos ? end : dot;
  char small[64];
  std::string big;
  char *digits = small;
  const size_t count = end - start;
  if (count > sizeof small) {
    big.resize(count);
    digits = big.data();
  }
  size_t n = 0;
  bool leading = true;
  long leadingZeros = 0; // zero digits before the first significant one
  for (size_t k = start; k < end; k++) {
    if (k == dot) continue;
    if (leading && t[k] == '0') {
      leadingZeros++;
      continue;
    }
    leading = false;
    digits[n++] = t[k];
  }
  if (leading) {
    key.assign(1, static_cast<char>(Zero));
    return KeyRead::Key;
  }
  while (digits[n - 1] == '0') n--;
  // Example "0.005": three leading zeros are counted (the point is skipped) and intEnd − start =
  // 1, so the exponent is 1 − 3 = −2. "00123" gives 5 − 2 = 3, and "1e126" gives 127, the largest
  // accepted.
  const long exponent = static_cast<long>(intEnd - start) - leadingZeros + exp;
  if (exponent <= -ExponentBias || exponent >= ExponentBias) return KeyRead::OutOfRange;
  putKey(neg, static_cast<int>(exponent), std::string_view(digits, n), key);
  return KeyRead::Key;
}

// NULL gives Null and integers and floats are converted. Blobs already canonical are copied, other
// well-formed blobs are re-encoded through Decimal, and malformed blobs are NotNumber. Anything
// else is read as text.
KeyRead keyOfValue(sqlite3_value *v, std::string &key) {
  switch (sqlite3_value_type(v)) {
  case SQLITE_NULL: return KeyRead::Null;
  case SQLITE_INTEGER: intKey(sqlite3_value_int64(v), key); return KeyRead::Key;
  case SQLITE_FLOAT: return doubleKey(sqlite3_value_double(v), key);
  case SQLITE_BLOB: {
    std::string_view b(static_cast<const char *>(sqlite3_value_blob(v)),
                       static_cast<size_t>(sqlite3_value_bytes(v)));
    if (isCanonicalKey(b)) {
      key.assign(b);
      return KeyRead::Key;
    }
    if (!isDecimalKey(b)) return KeyRead::NotNumber;
    // Re-encoding writes the value in decimalKey's form, for example without a trailing zero
    // digit.
    return decimalKey(decimalOfKey(b), key) ? KeyRead::Key : KeyRead::OutOfRange;
  }
  default:
    return textKey(std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                    static_cast<size_t>(sqlite3_value_bytes(v))),
                   key);
  }
}

// A hex blob literal: the key of 1, bytes 03 81 31 (class, exponent 1 + 128, digit '1'), gives
// X'038131'.
std::string keySqlLiteral(std::string_view key) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string text = "X'";
  for (char ch : key) {
    const auto u = static_cast<unsigned char>(ch);
    text += Hex[u >> 4];
    text += Hex[u & 15];
  }
  return text + "'";
}

// Reads the class, unbiased exponent and digit count with no checks, so key must be non-empty and
// well-formed. The zero form's shape is returned default-constructed.
KeyShape keyShape(std::string_view key) {
  KeyShape s;
  const auto c0 = static_cast<unsigned char>(key[0]);
  if (c0 == Zero) return s;
  s.negative = c0 == Negative;
  const int e = static_cast<unsigned char>(key[1]);
  s.exponent = (s.negative ? 255 - e : e) - ExponentBias;
  s.digits = static_cast<int>(key.size()) - 2 - (s.negative ? 1 : 0);
  return s;
}

// Only whole numbers in int64 range pass: all digits must lie before the point, with at most 19
// integer digits, and places past the stored digits are filled with zeros. Example: "12" with
// exponent 4 gives 1200, while "125" with exponent 2 (12.5) is refused.
bool keyInteger(std::string_view key, int64_t &out) {
  if (!isDecimalKey(key)) return false;
  const KeyShape s = keyShape(key);
  if (s.digits == 0) {
    out = 0;
    return true;
  }
  if (s.digits > s.exponent || s.exponent > 19) return false;
  uint64_t m = 0;
  for (int i = 0; i < s.exponent; i++) {
    int d = 0;
    if (i < s.digits) {
      const char c = key[2 + static_cast<size_t>(i)];
      d = s.negative ? '9' - c : c - '0';
    }
    if (m > (UINT64_MAX - static_cast<uint64_t>(d)) / 10) return false;
    m = m * 10 + static_cast<uint64_t>(d);
  }
  const uint64_t limit = uint64_t(INT64_MAX) + (s.negative ? 1 : 0);
  if (m > limit) return false;
  out = s.negative ? static_cast<int64_t>(uint64_t(0) - m) : static_cast<int64_t>(m);
  return true;
}

// Returns 0 for a malformed key. Example: digits "12345" with exponent 3 become "0.12345e3", and
// the 16 spare bytes hold the sign, "0." and the exponent.
double keyDouble(std::string_view key) {
  if (!isDecimalKey(key)) return 0;
  const KeyShape s = keyShape(key);
  if (s.digits == 0) return 0;
  // "[-]0.digitsE<exponent>", read by strtod, correctly rounded.
  char small[96];
  std::string big;
  const size_t need = static_cast<size_t>(s.digits) + 16;
  char *buf = small;
  if (need > sizeof small) {
    big.resize(need);
    buf = big.data();
  }
  char *w = buf;
  if (s.negative) *w++ = '-';
  *w++ = '0';
  *w++ = '.';
  for (int i = 0; i < s.digits; i++) {
    const char c = key[2 + static_cast<size_t>(i)];
    *w++ = s.negative ? static_cast<char>('9' - c + '0') : c;
  }
  std::snprintf(w, 16, "e%d", s.exponent);
  return std::strtod(buf, nullptr);
}

// Like keyOfValue but builds a Decimal. Floats go via their shortest text, blobs via plain text
// with no canonical check, and text via Decimal::parse, whose exponent limit is 400 rather than
// the key's range.
DecimalRead decimalOfValue(sqlite3_value *v, Decimal &out) {
  switch (sqlite3_value_type(v)) {
  case SQLITE_NULL: return DecimalRead::Null;
  case SQLITE_INTEGER: out = Decimal::fromInt(sqlite3_value_int64(v)); return DecimalRead::Value;
  case SQLITE_FLOAT:
    if (auto d = Decimal::fromDouble(sqlite3_value_double(v))) {
      out = *d;
      return DecimalRead::Value;
    }
    return DecimalRead::NotNumber;
  case SQLITE_BLOB: {
    std::string_view b(static_cast<const char *>(sqlite3_value_blob(v)),
                       static_cast<size_t>(sqlite3_value_bytes(v)));
    if (!isDecimalKey(b)) return DecimalRead::NotNumber;
    out = decimalOfKey(b);
    return DecimalRead::Value;
  }
  default: {
    std::string_view t(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                       static_cast<size_t>(sqlite3_value_bytes(v)));
    if (auto d = Decimal::parse(t)) {
      out = *d;
      return DecimalRead::Value;
    }
    return DecimalRead::NotNumber;
  }
  }
}

// The result keeps the input's kind where it can. An integer stays one if the rounded value fits
// int64, and a blob stays a stored form; floats, text and too-large integers come back as doubles.
// NULL gives NULL, and false means no number or a rounded value outside the key's range.
bool resultRounded(sqlite3_context *ctx, sqlite3_value *v, int places, Decimal::Round mode) {
  Decimal d;
  switch (decimalOfValue(v, d)) {
  case DecimalRead::Null: sqlite3_result_null(ctx); return true;
  case DecimalRead::NotNumber: return false;
  case DecimalRead::Value: break;
  }
  const Decimal r = d.roundedPlaces(places, mode);
  switch (sqlite3_value_type(v)) {
  case SQLITE_INTEGER:
    if (auto i = r.unscaled(0)) {
      sqlite3_result_int64(ctx, *i);
      return true;
    }
    break;
  case SQLITE_BLOB: {
    std::string key;
    if (!decimalKey(r, key)) return false;
    sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return true;
  }
  default: break;
  }
  sqlite3_result_double(ctx, r.toDouble());
  return true;
}

bool resultNative(sqlite3_context *ctx, const Decimal &d) {
  // Tries an exact int64 first, then a double whose shortest text reads back as the same Decimal
  // (0.1 does), and otherwise the stored form as a blob. Returns false only when that form is out
  // of range.
  if (std::optional<int64_t> i = d.unscaled(0); i && Decimal::fromInt(*i) == d) {
    sqlite3_result_int64(ctx, *i);
    return true;
  }
  const double x = d.toDouble();
  if (std::optional<Decimal> back = Decimal::fromDouble(x); back && *back == d) {
    sqlite3_result_double(ctx, x);
    return true;
  }
  std::string key;
  if (!decimalKey(d, key)) return false;
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return true;
}

bool resultUnary(sqlite3_context *ctx, sqlite3_value *v, Unary op) {
  Decimal d;
  switch (decimalOfValue(v, d)) {
  case DecimalRead::Null: sqlite3_result_null(ctx); return true;
  case DecimalRead::NotNumber: return false;
  case DecimalRead::Value: break;
  }
  Decimal r;
  switch (op) {
  case Unary::Abs: r = d.negative() ? -d : d; break;
  // The ceiling is the negated floor of the negation: 1.5 gives −floor(−1.5) = 2.
  case Unary::Ceil: r = -(-d).floor(); break;
  case Unary::Floor: r = d.floor(); break;
  case Unary::Sign: r = Decimal::fromInt(d.isZero() ? 0 : d.negative() ? -1 : 1); break;
  }
  // Blob input keeps a blob result; other inputs get the exact native type that resultNative
  // picks.
  if (sqlite3_value_type(v) != SQLITE_BLOB) return resultNative(ctx, r);
  std::string key;
  if (!decimalKey(r, key)) return false;
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return true;
}

// With a fixed scale, returns false if the integer digits do not fit, and otherwise rounds to s.
// With scale 255, a value whose integer part is longer than p is kept whole, and zero stays as it
// is.
bool fitDecimal(Decimal &d, int p, int s) {
  if (s != 255) {
    if (!d.fits(p, s)) return false;
    d = d.rounded(s);
    return true;
  }
  // A floating DECIMAL(p): p significant digits.
  std::string digits;
  int exponent = 0;
  if (!digitsOf(d.text(), digits, exponent)) return true;
  // Example p = 3: 1.23456 has digits "123456" and exponent 1, so it is rounded to 2 places;
  // 12345.6, with exponent 5, is kept.
  if (p - exponent >= 0 && static_cast<int>(digits.size()) > p) d = d.rounded(p - exponent);
  return true;
}

// True when fitDecimal would leave the stored value unchanged. Example DECIMAL(5,2): 123.45 has
// five digits and exponent 3, so its 2 places are within 2 and its 3 integer digits within 3.
// 123.456, with 3 places, gives false.
bool keyFitsAsIs(std::string_view key, int p, int s) {
  // Only the form decimalKey writes.
  if (!isCanonicalKey(key)) return false;
  if (static_cast<unsigned char>(key[0]) == Zero) return s == 255 || p >= s;
  const KeyShape k = keyShape(key);
  const int exponent = k.exponent, n = k.digits;
  // (A floating DECIMAL(p) rounds to p significant digits only a value
  // with no more than p integer digits.)
  if (s == 255) return n <= p || exponent > p;
  return n - exponent <= s && std::max(exponent, 0) <= p - s;
}

} // namespace dbc
