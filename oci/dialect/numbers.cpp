// Oracle's NUMBER in the dialect's SQL: exact decimal values.
//
// A NUMBER column holds its values in the database core's exact stored
// form (dbdeckey.h), whose bytes SQLite compares, sorts, groups and
// indexes as the values; a NUMBER(p,s) of whole values of at most 18
// digits (s <= 0, p - s <= 18) holds them as SQLite integers, which are
// exact too. The functions here read any number (an integer, a real by its
// shortest text, a numeric text, a stored form) and compute exactly, as
// Oracle computes: every result is rounded to Oracle's mantissa of 20
// base-100 digits (40 decimal digits, 39 when the first base-100 digit has
// one) and refused past 1e126 (ORA-01426).
//
//  - ora_key(x): x in the stored form, for comparing it with stored values;
//  - ora_fit(x, p, s): x as a column of NUMBER(p,s) keeps it (p 0: NUMBER;
//    s -127: FLOAT(p), p binary digits), rounded half away from zero at s
//    (left of the point for s < 0), ORA-01438 past the precision;
//    ora_fits(x, p, s) tells whether x already stands so;
//  - ora_prod(a, '*', b, '/', c, ...) and ora_neg(x): products, quotients
//    (ORA-01476 for a zero divisor) and negation, in the stored form;
//  - sum and avg (in place of SQLite's): exact, window functions too;
//  - abs, ceil, floor, sign, power and mod: exact where Oracle is. These
//    give the stored form when an argument is in it, else a SQLite number
//    when one carries the exact result, else the stored form.
#include "numbers.h"
#include "dates.h"
#include "numtext.h"
#include "oraerror.h"

#include "dbcore.h"
#include "dbdeckey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace oradict {

void OraResultError(sqlite3_context *ctx, int code) {
  std::string m = ora::errorMessage(code);
  sqlite3_result_error(ctx, m.c_str(), -1);
}

namespace {

using dbc::Decimal;

// Digits of Oracle's mantissa for a value of exponent E (0.d1d2... * 10^E):
// 20 base-100 digits, whose first holds one decimal digit when E is odd.
int MantissaDigits(int exponent) { return (exponent & 1) ? 39 : 40; }
constexpr int MaxExponent = 126;  // values below 1e126
constexpr int MinExponent = -127; // smaller values are zero

// d rounded to Oracle's mantissa; false when it is 1e126 or more.
bool OraRound(Decimal &d) {
  if (d.isZero()) return true;
  d = d.significant(MantissaDigits(d.magnitude()));
  const int m = d.magnitude();
  if (m > MaxExponent) return false;
  if (m < MinExponent) d = Decimal();
  return true;
}

// True when a stored form already lies within Oracle's mantissa and range.
bool OraShaped(const dbc::KeyShape &k) {
  return k.digits == 0 || (k.digits <= MantissaDigits(k.exponent) && k.exponent <= MaxExponent &&
                           k.exponent >= MinExponent);
}

void ResultKey(sqlite3_context *ctx, const std::string &key) {
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// The result d in the stored form, rounded to Oracle's mantissa.
void ResultDecimal(sqlite3_context *ctx, Decimal d) {
  std::string key;
  if (!OraRound(d) || !dbc::decimalKey(d, key)) return OraResultError(ctx, ora::ErrNumericOverflow);
  ResultKey(ctx, key);
}

// The result d as a SQLite number when one holds it exactly, else in the
// stored form, rounded to Oracle's mantissa.
void ResultNative(sqlite3_context *ctx, Decimal d) {
  if (!OraRound(d) || !dbc::resultNative(ctx, d)) OraResultError(ctx, ora::ErrNumericOverflow);
}

bool IsNullValue(sqlite3_value *v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_NULL ||
         ((t == SQLITE_TEXT || t == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

bool IsKey(sqlite3_value *v) {
  return sqlite3_value_type(v) == SQLITE_BLOB &&
         dbc::isDecimalKey(std::string_view(static_cast<const char *>(sqlite3_value_blob(v)),
                                            static_cast<size_t>(sqlite3_value_bytes(v))));
}

std::string_view TextOf(sqlite3_value *v) {
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char *>(p),
                              static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// A DATE where a number is due: Oracle's inconsistent types, not a text
// that fails to read as a number.
bool IsDateText(sqlite3_value *v) {
  DateParts p;
  return sqlite3_value_type(v) == SQLITE_TEXT && ParseDate(std::string(TextOf(v)), &p);
}

enum class Arg { Null, Number, Failed };

// Argument v as a stored form within Oracle's mantissa: Null (NULL or ''),
// Number, or Failed with the error set (ORA-01722 for a text that is no
// number, ORA-00932 for a DATE, ORA-01426 past the range).
Arg KeyArgument(sqlite3_context *ctx, sqlite3_value *v, std::string &key) {
  if (IsNullValue(v)) return Arg::Null;
  switch (dbc::keyOfValue(v, key)) {
  case dbc::KeyRead::Key: break;
  case dbc::KeyRead::Null: return Arg::Null;
  case dbc::KeyRead::NotNumber:
    OraResultError(ctx, IsDateText(v) ? ora::ErrInconsistentTypes : ora::ErrInvalidNumber);
    return Arg::Failed;
  case dbc::KeyRead::OutOfRange: OraResultError(ctx, ora::ErrNumericOverflow); return Arg::Failed;
  }
  if (OraShaped(dbc::keyShape(key))) return Arg::Number;
  Decimal d = dbc::decimalOfKey(key);
  if (!OraRound(d) || !dbc::decimalKey(d, key)) {
    OraResultError(ctx, ora::ErrNumericOverflow);
    return Arg::Failed;
  }
  return Arg::Number;
}

// Argument v as a decimal (see KeyArgument).
Arg DecimalArgument(sqlite3_context *ctx, sqlite3_value *v, Decimal &d) {
  thread_local std::string key;
  Arg a = KeyArgument(ctx, v, key);
  if (a == Arg::Number) d = dbc::decimalOfKey(key);
  return a;
}

// ora_key(x).
void FnKey(sqlite3_context *ctx, int, sqlite3_value **argv) {
  thread_local std::string key;
  switch (KeyArgument(ctx, argv[0], key)) {
  case Arg::Null: return sqlite3_result_null(ctx);
  case Arg::Number: return ResultKey(ctx, key);
  case Arg::Failed: return;
  }
}

// A column's NUMBER type as ora_fit's arguments give it.
struct NumberType {
  int p = 0, s = 0;
  bool floating() const { return s == -127; }
  bool native() const { return p > 0 && !floating() && s <= 0 && p - s <= 18; }
};

NumberType TypeOf(sqlite3_value **argv) {
  return {sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2])};
}

// Decimal digits of a FLOAT of p binary digits.
int FloatDigits(int p) { return static_cast<int>(std::ceil(p * 0.30103)); }

// True when the stored form key is what fitting it to t gives (see
// FitDecimal): no digit to round away, no more integer digits than t holds.
bool KeyFits(std::string_view key, const NumberType &t) {
  const dbc::KeyShape k = dbc::keyShape(key);
  if (!OraShaped(k)) return false;
  if (k.digits == 0 || t.p == 0) return true;
  if (t.floating()) return k.digits <= FloatDigits(t.p);
  return k.digits - k.exponent <= t.s && k.exponent <= t.p - t.s;
}

// True when the whole number v is what fitting it to the whole column t
// gives: within its precision, a multiple of its unit.
bool WholeFits(int64_t v, const NumberType &t) {
  // (p - s <= 18: the limit is within int64_t.)
  int64_t limit = 1, unit = 1;
  for (int k = 0; k < t.p - t.s; k++) limit *= 10;
  for (int k = 0; k < -t.s; k++) unit *= 10;
  return v > -limit && v < limit && v % unit == 0;
}

// d as a column of type t keeps it; 0 or the Oracle error.
int FitDecimal(Decimal &d, const NumberType &t) {
  if (t.floating())
    d = d.significant(FloatDigits(t.p));
  else if (t.p > 0)
    d = d.roundedPlaces(t.s);
  if (!OraRound(d)) return ora::ErrNumericOverflow;
  if (t.p > 0 && !t.floating() && !d.isZero() && d.magnitude() > t.p - t.s)
    return ora::ErrPrecision;
  return 0;
}

// ora_fit(x, p, s).
void FnFit(sqlite3_context *ctx, int, sqlite3_value **argv) {
  const NumberType t = TypeOf(argv);
  if (t.native() && sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
      WholeFits(sqlite3_value_int64(argv[0]), t))
    return sqlite3_result_value(ctx, argv[0]);
  thread_local std::string key;
  switch (KeyArgument(ctx, argv[0], key)) {
  case Arg::Null: return sqlite3_result_null(ctx);
  case Arg::Failed: return;
  case Arg::Number: break;
  }
  if (!KeyFits(key, t)) {
    Decimal d = dbc::decimalOfKey(key);
    if (int rc = FitDecimal(d, t)) return OraResultError(ctx, rc);
    if (!dbc::decimalKey(d, key)) return OraResultError(ctx, ora::ErrNumericOverflow);
  }
  if (t.native()) {
    int64_t v = 0;
    if (dbc::keyInteger(key, v)) return sqlite3_result_int64(ctx, v);
  }
  ResultKey(ctx, key);
}

// ora_fits(x, p, s): 1 when ora_fit gives x itself, of the same storage
// class (NULL included), else 0.
void FnFits(sqlite3_context *ctx, int, sqlite3_value **argv) {
  const NumberType t = TypeOf(argv);
  sqlite3_value *v = argv[0];
  bool fits = false;
  switch (sqlite3_value_type(v)) {
  case SQLITE_NULL: fits = true; break;
  case SQLITE_INTEGER: fits = t.native() && WholeFits(sqlite3_value_int64(v), t); break;
  case SQLITE_BLOB: {
    const std::string_view b(static_cast<const char *>(sqlite3_value_blob(v)),
                             static_cast<size_t>(sqlite3_value_bytes(v)));
    fits = !t.native() && dbc::isCanonicalKey(b) && KeyFits(b, t);
    break;
  }
  default: break;
  }
  sqlite3_result_int(ctx, fits);
}

// ora_neg(x).
void FnNeg(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Decimal d;
  switch (DecimalArgument(ctx, argv[0], d)) {
  case Arg::Null: return sqlite3_result_null(ctx);
  case Arg::Failed: return;
  case Arg::Number: return ResultDecimal(ctx, -d);
  }
}

// a / b at Oracle's mantissa: the quotient cut a digit past the mantissa
// (a digit cut off never makes a half where there was none), then rounded.
Decimal Quotient(const Decimal &a, const Decimal &b) {
  const int m = a.magnitude() - b.magnitude() + 1; // the quotient's exponent is m or m - 1
  return Decimal::divide(a, b, std::max(0, 42 - m), Decimal::Round::Truncate).value_or(Decimal());
}

// ora_prod(a, op, b, op, c, ...): left to right, op '*' or '/'.
void FnProduct(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (argc % 2 == 0) return OraResultError(ctx, ora::ErrArgCount);
  Decimal acc;
  bool null = false;
  switch (DecimalArgument(ctx, argv[0], acc)) {
  case Arg::Null: null = true; break;
  case Arg::Failed: return;
  case Arg::Number: break;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    Decimal d;
    switch (DecimalArgument(ctx, argv[i + 1], d)) {
    case Arg::Null: null = true; continue;
    case Arg::Failed: return;
    case Arg::Number: break;
    }
    if (null) continue;
    const unsigned char *op = sqlite3_value_text(argv[i]);
    if (op && *op == '/') {
      if (d.isZero()) return OraResultError(ctx, ora::ErrDivideByZero);
      acc = Quotient(acc, d);
    } else {
      acc = acc * d;
    }
    if (!OraRound(acc)) return OraResultError(ctx, ora::ErrNumericOverflow);
  }
  if (null) return sqlite3_result_null(ctx);
  ResultDecimal(ctx, acc);
}

// The exact sum of an aggregate's values: whole numbers while every value
// is one and the sum stays within int64_t, then a decimal.
struct Sum {
  int64_t whole = 0;
  Decimal exact;
  bool decimal = false, keyed = false, failed = false;
  int failure = 0;
  int64_t count = 0;
  void add(const Decimal &d) {
    if (!decimal) exact = Decimal::fromInt(whole);
    decimal = true;
    exact = exact + d;
  }
};

void SumStep(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Sum *s = dbc::aggregateState<Sum>(ctx, true);
  if (!s) return sqlite3_result_error_nomem(ctx);
  sqlite3_value *v = argv[0];
  if (s->failed || IsNullValue(v)) return;
  s->count++;
  if (sqlite3_value_type(v) == SQLITE_INTEGER && !s->decimal) {
    if (!__builtin_add_overflow(s->whole, sqlite3_value_int64(v), &s->whole)) return;
    s->add(Decimal::fromInt(sqlite3_value_int64(v)));
    return;
  }
  thread_local std::string key;
  switch (dbc::keyOfValue(v, key)) {
  case dbc::KeyRead::Key:
    s->keyed = s->keyed || sqlite3_value_type(v) == SQLITE_BLOB;
    s->add(dbc::decimalOfKey(key));
    return;
  case dbc::KeyRead::Null: s->count--; return;
  case dbc::KeyRead::NotNumber:
  case dbc::KeyRead::OutOfRange:
    s->failed = true;
    s->failure = IsDateText(v) ? ora::ErrInconsistentTypes : ora::ErrInvalidNumber;
    return;
  }
}

// Over a window: a value leaving the frame.
void SumInverse(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Sum *s = dbc::aggregateState<Sum>(ctx, false);
  sqlite3_value *v = argv[0];
  if (!s || s->failed || IsNullValue(v)) return;
  s->count--;
  if (sqlite3_value_type(v) == SQLITE_INTEGER && !s->decimal &&
      !__builtin_sub_overflow(s->whole, sqlite3_value_int64(v), &s->whole))
    return;
  std::string key;
  if (dbc::keyOfValue(v, key) == dbc::KeyRead::Key) s->add(-dbc::decimalOfKey(key));
}

// The sum (or average) so far; at the end (not a window's current value)
// the state goes.
template <bool Average, bool End> void SumResult(sqlite3_context *ctx) {
  Sum *s = dbc::aggregateState<Sum>(ctx, false);
  struct Drop {
    Sum *s;
    ~Drop() {
      if (End) delete s;
    }
  } drop{s};
  if (s && s->failed) return OraResultError(ctx, s->failure);
  if (!s || s->count == 0) return sqlite3_result_null(ctx);
  if (!Average) {
    if (!s->decimal && !s->keyed) return sqlite3_result_int64(ctx, s->whole);
    return ResultDecimal(ctx, s->decimal ? s->exact : Decimal::fromInt(s->whole));
  }
  const Decimal total = s->decimal ? s->exact : Decimal::fromInt(s->whole);
  ResultDecimal(ctx, Quotient(total, Decimal::fromInt(s->count)));
}

// ABS, CEIL, FLOOR and SIGN of one number.
template <dbc::Unary Op> void FnUnary(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNullValue(argv[0])) return sqlite3_result_null(ctx);
  if (!dbc::resultUnary(ctx, argv[0], Op))
    OraResultError(ctx, IsDateText(argv[0]) ? ora::ErrInconsistentTypes : ora::ErrInvalidNumber);
}

// MOD(a, b): a - b * TRUNC(a / b), a itself for b 0.
void FnMod(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Decimal a, b;
  const Arg x = DecimalArgument(ctx, argv[0], a);
  if (x == Arg::Failed) return;
  const Arg y = DecimalArgument(ctx, argv[1], b);
  if (y == Arg::Failed) return;
  if (x == Arg::Null || y == Arg::Null) return sqlite3_result_null(ctx);
  Decimal r = a;
  if (!b.isZero()) {
    const int scale = std::max(a.scale(), b.scale());
    const Decimal q = Decimal::divide(a, b, 0, Decimal::Round::Truncate).value_or(Decimal());
    r = (a - b * q).rounded(scale);
  }
  if (IsKey(argv[0]) || IsKey(argv[1])) return ResultDecimal(ctx, r);
  ResultNative(ctx, r);
}

// POWER(x, n): exact for a whole n (x^n, or 1 / x^-n at Oracle's mantissa)
// of a size the mantissa can give; in binary for any other n.
void FnPower(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Decimal x, n;
  const Arg a = DecimalArgument(ctx, argv[0], x);
  if (a == Arg::Failed) return;
  const Arg b = DecimalArgument(ctx, argv[1], n);
  if (b == Arg::Failed) return;
  if (a == Arg::Null || b == Arg::Null) return sqlite3_result_null(ctx);
  const bool keyed = IsKey(argv[0]) || IsKey(argv[1]);
  std::optional<int64_t> whole = n.unscaled(0);
  if (!whole || Decimal::fromInt(*whole) != n || *whole > 1000 || *whole < -1000) {
    const double r = std::pow(x.toDouble(), n.toDouble());
    if (!std::isfinite(r)) return OraResultError(ctx, ora::ErrNumericOverflow);
    std::optional<Decimal> d = Decimal::fromDouble(r);
    if (!d) return OraResultError(ctx, ora::ErrNumericOverflow);
    if (keyed) return ResultDecimal(ctx, *d);
    return sqlite3_result_double(ctx, r);
  }
  if (x.isZero() && *whole < 0) return OraResultError(ctx, ora::ErrDivideByZero);
  // Squaring, each step rounded to the mantissa and a few digits more.
  Decimal r = Decimal::fromInt(1), base = x;
  for (int64_t k = *whole < 0 ? -*whole : *whole; k > 0; k >>= 1) {
    if (k & 1) r = (r * base).significant(44);
    if (k > 1) base = (base * base).significant(44);
    if (r.magnitude() > MaxExponent + 2 || base.magnitude() > 2 * (MaxExponent + 2))
      return OraResultError(ctx, ora::ErrNumericOverflow);
  }
  if (*whole < 0) r = Quotient(Decimal::fromInt(1), r);
  if (keyed) return ResultDecimal(ctx, r);
  Decimal rounded = r;
  if (!OraRound(rounded)) return OraResultError(ctx, ora::ErrNumericOverflow);
  ResultNative(ctx, rounded);
}

// One operand of ora_sum: a number, or a DATE as seconds since 1970.
struct Operand {
  bool null = false, date = false;
  Decimal value;
};

bool ReadOperand(sqlite3_context *ctx, sqlite3_value *v, Operand &o) {
  DateParts p;
  if (sqlite3_value_type(v) == SQLITE_TEXT && ParseDate(std::string(TextOf(v)), &p)) {
    o.date = true;
    o.value =
        Decimal::fromInt(DaysFromCivil(p.y, p.mo, p.d) * 86400 + p.h * 3600 + p.mi * 60 + p.s);
    return true;
  }
  switch (DecimalArgument(ctx, v, o.value)) {
  case Arg::Null: o.null = true; return true;
  case Arg::Number: return true;
  case Arg::Failed: return false;
  }
  return false;
}

const Decimal SecondsADay = Decimal::fromInt(86400);

// ora_sum(a, '+', b, '-', c, ...): Oracle's addition and subtraction, left
// to right. A DATE plus or minus a number of days is a DATE (to the
// second, rounded half up), a DATE minus a DATE the days between them.
void FnSum(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (argc % 2 == 0) return OraResultError(ctx, ora::ErrArgCount);
  Operand acc;
  if (!ReadOperand(ctx, argv[0], acc)) return;
  for (int i = 1; i + 1 < argc; i += 2) {
    Operand o;
    if (!ReadOperand(ctx, argv[i + 1], o)) return;
    if (acc.null || o.null) {
      acc.null = true;
      continue;
    }
    const unsigned char *op = sqlite3_value_text(argv[i]);
    const bool minus = op && *op == '-';
    if (acc.date && o.date) {
      if (!minus) return OraResultError(ctx, ora::ErrDatePlusDate);
      acc.date = false;
      acc.value = Quotient(acc.value - o.value, SecondsADay);
    } else if (o.date) {
      if (minus) return OraResultError(ctx, ora::ErrInconsistentTypes);
      acc.value = o.value + acc.value * SecondsADay;
      acc.date = true;
    } else if (acc.date) {
      acc.value = minus ? acc.value - o.value * SecondsADay : acc.value + o.value * SecondsADay;
    } else {
      acc.value = minus ? acc.value - o.value : acc.value + o.value;
      if (!OraRound(acc.value)) return OraResultError(ctx, ora::ErrNumericOverflow);
    }
  }
  if (acc.null) return sqlite3_result_null(ctx);
  if (!acc.date) return ResultDecimal(ctx, acc.value);
  // Whole seconds, a half up; the day and the time of day.
  std::optional<int64_t> secs = (acc.value + Decimal::fromInt(5, 1)).floor().unscaled(0);
  if (!secs || *secs < -86400LL * 800000 || *secs > 86400LL * 4000000)
    return OraResultError(ctx, ora::ErrBadYear);
  const int64_t days = *secs >= 0 ? *secs / 86400 : -((-*secs + 86399) / 86400);
  const int64_t rest = *secs - days * 86400;
  DateParts p = CivilFromDays(days);
  p.h = static_cast<int>(rest / 3600);
  p.mi = static_cast<int>(rest / 60 % 60);
  p.s = static_cast<int>(rest % 60);
  if (p.y < 1 || p.y > 9999) return OraResultError(ctx, ora::ErrBadYear);
  const std::string text = DateText(p);
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// TO_NUMBER(x [, format]): a text read as a number (ORA-01722 otherwise),
// in the stored form.
void FnToNumber(sqlite3_context *ctx, int, sqlite3_value **argv) { FnKey(ctx, 1, argv); }

// ora_num(x [, s, p]): CAST to a number, as written by views stored before
// CAST became ora_fit; ora_num(x) is x in the stored form.
void FnNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (argc < 3) return FnKey(ctx, 1, argv);
  sqlite3_value *args[3] = {argv[0], argv[2], argv[1]};
  FnFit(ctx, 3, args);
}

// Pure functions all: the schema's views, checks and defaults call them too.
const dbc::SqlFunction Functions[] = {
    {"ora_key", 1, FnKey, true, dbc::SqlFunction::Schema},
    {"ora_fit", 3, FnFit, true, dbc::SqlFunction::Schema},
    {"ora_fits", 3, FnFits, true, dbc::SqlFunction::Schema},
    {"ora_prod", -1, FnProduct, true, dbc::SqlFunction::Schema},
    {"ora_neg", 1, FnNeg, true, dbc::SqlFunction::Schema},
    {"ora_sum", -1, FnSum, true, dbc::SqlFunction::Schema},
    {"ora_num", 1, FnNumber, true, dbc::SqlFunction::Schema},
    {"ora_num", 3, FnNumber, true, dbc::SqlFunction::Schema},
    {"to_number", 1, FnToNumber, true, dbc::SqlFunction::Schema},
    {"to_number", 2, FnToNumber, true, dbc::SqlFunction::Schema},
    {"abs", 1, FnUnary<dbc::Unary::Abs>, true, dbc::SqlFunction::Schema},
    {"ceil", 1, FnUnary<dbc::Unary::Ceil>, true, dbc::SqlFunction::Schema},
    {"floor", 1, FnUnary<dbc::Unary::Floor>, true, dbc::SqlFunction::Schema},
    {"sign", 1, FnUnary<dbc::Unary::Sign>, true, dbc::SqlFunction::Schema},
    {"mod", 2, FnMod, true, dbc::SqlFunction::Schema},
    {"power", 2, FnPower, true, dbc::SqlFunction::Schema},
};

} // namespace

void OraResultDecimal(sqlite3_context *ctx, const dbc::Decimal &d) { ResultDecimal(ctx, d); }

dbc::Decimal OraQuotient(const dbc::Decimal &a, const dbc::Decimal &b) { return Quotient(a, b); }

bool OraIsNumber(sqlite3_value *v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT || IsKey(v);
}

bool OraKeyText(sqlite3_value *v, std::string &out) {
  if (sqlite3_value_type(v) != SQLITE_BLOB) return false;
  const std::string_view b(static_cast<const char *>(sqlite3_value_blob(v)),
                           static_cast<size_t>(sqlite3_value_bytes(v)));
  char buf[64];
  if (size_t n = ora::keyNumberText(b, buf, sizeof buf, false)) {
    out.assign(buf, n);
    return true;
  }
  if (!dbc::isDecimalKey(b)) return false;
  out.resize(dbc::keyShape(b).digits + 16);
  out.resize(ora::keyNumberText(b, out.data(), out.size(), false));
  return true;
}

int RegisterNumberFunctions(sqlite3 *db, OraSession *session) {
  if (int rc = dbc::registerFunctions(db, Functions, session)) return rc;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc =
      sqlite3_create_window_function(db, "sum", 1, flags, nullptr, SumStep, SumResult<false, true>,
                                     SumResult<false, false>, SumInverse, nullptr);
  if (rc == SQLITE_OK)
    rc =
        sqlite3_create_window_function(db, "avg", 1, flags, nullptr, SumStep, SumResult<true, true>,
                                       SumResult<true, false>, SumInverse, nullptr);
  return rc;
}

} // namespace oradict

dbc::SqlFunctions OraNumberFunctions() { return oradict::Functions; }
