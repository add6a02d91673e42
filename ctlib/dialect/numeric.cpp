// Exact arithmetic of the dialect: the type Transact-SQL gives l op r when
// both sides are integers, money or numeric values, and tsql_arith, which
// the "+" pass writes around such an operation so that it is computed in
// decimal (no binary fraction reaches the result) and fails as the server
// does when the result leaves its type's range. Money and numeric values
// are held in the database core's exact stored form (dbdeckey.h), whose
// bytes SQLite compares, sorts and indexes as the values: stored columns,
// the results of arithmetic, sums, averages and conversions, and tsql_key,
// through which the "+" pass reads any other number that meets one.
// Money texts of tables stored before this form compare by the collation
// below until the database is entered (upgradeExactValues).
#include "dialect.h"
#include "rewrite.h"

#include "dbdecimal.h"
#include "dbdeckey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace ct {

namespace rw {

namespace {

constexpr int MaxPrecision = 38;

// An integer as numeric(10,0), money as numeric(19,4).
ExprType asNumeric(ExprType t) {
  if (t.kind == ExprKind::Int) return {ExprKind::Numeric, 10, 0};
  if (t.kind == ExprKind::Money) return {ExprKind::Numeric, 19, 4};
  return t;
}

} // namespace

bool exactKind(ExprKind k) {
  return k == ExprKind::Int || k == ExprKind::Money || k == ExprKind::Numeric;
}

ExprType arithmeticType(char op, ExprType l, ExprType r) {
  if (!exactKind(l.kind) || !exactKind(r.kind)) return {};
  if (l.kind == ExprKind::Int && r.kind == ExprKind::Int) {
    if (op == '+' || op == '-' || op == '*') return {ExprKind::Int, 10, 0};
    return {};
  }
  if (op != '+' && op != '-' && op != '*' && op != '/') return {};
  if (l.kind != ExprKind::Numeric && r.kind != ExprKind::Numeric) return {ExprKind::Money, 19, 4};
  ExprType a = asNumeric(l), b = asNumeric(r);
  int p = 0, s = 0;
  switch (op) {
  case '+':
  case '-':
    s = std::max(a.scale, b.scale);
    p = s + std::max(a.precision - a.scale, b.precision - b.scale) + 1;
    break;
  case '*':
    p = a.precision + b.precision + 1;
    s = a.scale + b.scale;
    break;
  default: // '/'
    s = std::max(6, a.scale + b.precision + 1);
    p = a.precision - a.scale + b.scale + s;
    break;
  }
  if (p > MaxPrecision) {
    // The whole digits keep their places; the scale gives way, down to 6.
    int whole = p - s;
    s = std::max(MaxPrecision - whole, std::min(s, 6));
    p = MaxPrecision;
  }
  return {ExprKind::Numeric, p, s};
}

std::string arithmeticArguments(char op, ExprType t) {
  char kind = t.kind == ExprKind::Int     ? 'I'
              : t.kind == ExprKind::Money ? 'M'
              : t.kind == ExprKind::Float ? 'F'
                                          : 'N';
  return std::string(", '") + op + "', '" + kind + "', " + std::to_string(t.precision) + ", " +
         std::to_string(t.scale) + ")";
}

std::string exactNumberLiteral(std::string_view number) {
  if (number.find_first_of("eE") != std::string_view::npos) return std::string(number);
  std::optional<dbc::Decimal> d = dbc::Decimal::parse(number);
  if (!d || d->precision() - (d->integerDigits() == 0 ? 1 : 0) <= 15) return std::string(number);
  return "'" + std::string(number) + "'";
}

} // namespace rw

namespace {

constexpr const char *Overflow = "Arithmetic overflow occurred.";

} // namespace

std::optional<dbc::Decimal> decimalOf(sqlite3_value *v) {
  dbc::Decimal d;
  return dbc::decimalOfValue(v, d) == dbc::DecimalRead::Value ? std::optional(d) : std::nullopt;
}

int64_t wholeValue(const dbc::Statement &st, int i) {
  int64_t v = 0;
  if (st.type(i) == SQLITE_BLOB && dbc::keyInteger(st.blob(i), v)) return v;
  return st.integer(i);
}

void resultExact(sqlite3_context *ctx, const dbc::Decimal &r) {
  std::string key;
  if (!dbc::decimalKey(r, key)) return sqlite3_result_error(ctx, Overflow, -1);
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

namespace {

// An exact result r of a money or numeric type in the stored form; of an
// integer type (kind 'I') an integer.
void exactResult(sqlite3_context *ctx, const dbc::Decimal &r, char kind) {
  if (kind == 'I') {
    std::optional<int64_t> whole = r.unscaled(0);
    if (!whole || *whole < INT32_MIN || *whole > INT32_MAX)
      return sqlite3_result_error(ctx, Overflow, -1);
    return sqlite3_result_int64(ctx, *whole);
  }
  resultExact(ctx, r);
}

// Integers: a op b, failing outside the range of int. Values not stored as
// integers take the decimal road.
bool integerResult(sqlite3_context *ctx, char op, sqlite3_value *a, sqlite3_value *b) {
  if (sqlite3_value_type(a) != SQLITE_INTEGER || sqlite3_value_type(b) != SQLITE_INTEGER)
    return false;
  int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b), r = 0;
  bool over = op == '+'   ? __builtin_add_overflow(x, y, &r)
              : op == '-' ? __builtin_sub_overflow(x, y, &r)
                          : __builtin_mul_overflow(x, y, &r);
  if (over || r < INT32_MIN || r > INT32_MAX)
    sqlite3_result_error(ctx, Overflow, -1);
  else
    sqlite3_result_int64(ctx, r);
  return true;
}

// tsql_arith(a, b, op, kind, precision, scale): a op b (op + - * /) as the
// server computes it for kind 'I' (int), 'M' (money: four decimals), 'N'
// (numeric(precision, scale)) or 'F' (float, of a money or numeric value
// and a float). A quotient is rounded half away from zero
// at the scale; a result the type cannot hold fails with 3606's text.
void arithFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const unsigned char *opText = sqlite3_value_text(argv[2]);
  const unsigned char *kindText = sqlite3_value_text(argv[3]);
  char op = opText ? static_cast<char>(*opText) : '+';
  char kind = kindText ? static_cast<char>(*kindText) : 'N';
  if (kind == 'I' && op != '/' && integerResult(ctx, op, argv[0], argv[1])) return;
  std::optional<dbc::Decimal> a = decimalOf(argv[0]), b = decimalOf(argv[1]);
  if (!a || !b) return sqlite3_result_error(ctx, "Syntax error during implicit conversion.", -1);
  if (kind == 'F') {
    const double x = a->toDouble(), y = b->toDouble();
    if (op == '/' && y == 0) return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
    const double r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
    if (!std::isfinite(r)) return sqlite3_result_error(ctx, Overflow, -1);
    return sqlite3_result_double(ctx, r);
  }
  int precision = sqlite3_value_int(argv[4]), scale = sqlite3_value_int(argv[5]);
  if (kind == 'M') precision = 19, scale = 4;
  dbc::Decimal r;
  if (op == '/') {
    std::optional<dbc::Decimal> q = dbc::Decimal::divide(*a, *b, scale);
    if (!q) return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
    r = *q;
  } else {
    r = (op == '+' ? *a + *b : op == '-' ? *a - *b : *a * *b).rounded(scale);
  }
  if (kind == 'M' ? !r.unscaled(4) : kind == 'N' && !r.fits(precision, scale))
    return sqlite3_result_error(ctx, Overflow, -1);
  exactResult(ctx, r, kind);
}

// tsql_key(x): a number (an integer, a real by its shortest text, a text
// that reads as one, the stored form) in the stored form, for comparing it
// with money and numeric values; NULL as it is.
void keyFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  std::string key;
  switch (dbc::keyOfValue(argv[0], key)) {
  case dbc::KeyRead::Key:
    return sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  case dbc::KeyRead::Null: return sqlite3_result_null(ctx);
  case dbc::KeyRead::NotNumber:
    return sqlite3_result_error(ctx, "Syntax error during implicit conversion.", -1);
  case dbc::KeyRead::OutOfRange: return sqlite3_result_error(ctx, Overflow, -1);
  }
}

} // namespace

Fitted fitMoney(sqlite3_value *v, bool small) {
  constexpr const char *MoneyOverflow =
      "Arithmetic overflow during implicit conversion of a value to a MONEY field.";
  std::optional<dbc::Decimal> d;
  if (sqlite3_value_type(v) == SQLITE_FLOAT) {
    // A double (a float result, a column of an older table) stands for
    // the nearest ten-thousandth when it lies that close.
    double scaled = sqlite3_value_double(v) * 1e4, whole = std::round(scaled);
    if (!(std::fabs(scaled - whole) <= 1e-6 * std::max(1.0, std::fabs(scaled))) ||
        std::fabs(whole) >= 9223372036854775808.0)
      return Fitted::failure(MoneyOverflow);
    d = dbc::Decimal::fromInt(static_cast<int64_t>(whole), 4);
  } else {
    d = decimalOf(v);
  }
  // A text that is no number stays as it is, as before.
  if (!d) return Fitted::of(Fitted::AsIs);
  dbc::Decimal r = d->rounded(4);
  std::optional<int64_t> units = r.unscaled(4);
  if (compare(r, *d) != 0 || !units || (small && (*units < INT32_MIN || *units > INT32_MAX)))
    return Fitted::failure(MoneyOverflow);
  std::string key;
  dbc::decimalKey(r, key);
  return Fitted::of(Fitted::Blob, 0, 0, std::move(key));
}

namespace {

// A decimal text cut for comparison: its sign (-1, 0 or 1), its integer
// digits without leading zeros and its fraction digits without trailing
// zeros. False for a text of another shape.
struct DecimalParts {
  int sign = 0;
  std::string_view whole, fraction;
};

bool plainParts(std::string_view t, DecimalParts &out) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  size_t ws = i;
  while (digit(i)) i++;
  size_t we = i, fs = i, fe = i;
  if (i < t.size() && t[i] == '.') {
    fs = ++i;
    while (digit(i)) i++;
    fe = i;
  }
  if (i != t.size() || (we == ws && fe == fs)) return false;
  while (ws < we && t[ws] == '0') ws++;
  while (fe > fs && t[fe - 1] == '0') fe--;
  out.whole = t.substr(ws, we - ws);
  out.fraction = t.substr(fs, fe - fs);
  out.sign = out.whole.empty() && out.fraction.empty() ? 0 : negative ? -1 : 1;
  return true;
}

// Parts of any text Decimal::parse reads (blanks, an exponent: a real
// SQLite wrote as text), scratch holding the plain text.
bool decimalParts(std::string_view t, DecimalParts &out, std::string &scratch) {
  if (plainParts(t, out)) return true;
  std::optional<dbc::Decimal> d = dbc::Decimal::parse(t);
  if (!d) return false;
  scratch = d->text();
  return plainParts(scratch, out);
}

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

} // namespace

int moneyCollation(void *, int n1, const void *p1, int n2, const void *p2) {
  std::string_view a(static_cast<const char *>(p1), static_cast<size_t>(n1));
  std::string_view b(static_cast<const char *>(p2), static_cast<size_t>(n2));
  std::string sa, sb;
  DecimalParts x, y;
  bool na = decimalParts(a, x, sa), nb = decimalParts(b, y, sb);
  // Texts that are no numbers come after the numbers, in byte order.
  if (!na || !nb) return na != nb ? (na ? -1 : 1) : sign(a.compare(b));
  if (x.sign != y.sign) return x.sign < y.sign ? -1 : 1;
  int c = x.whole.size() != y.whole.size() ? (x.whole.size() < y.whole.size() ? -1 : 1)
                                           : sign(x.whole.compare(y.whole));
  if (c == 0) c = sign(x.fraction.compare(y.fraction));
  return x.sign < 0 ? -c : c;
}

bool exactConversion(sqlite3_context *ctx, sqlite3_value *v, int scale) {
  std::optional<dbc::Decimal> d = decimalOf(v);
  if (!d) return false;
  resultExact(ctx, d->rounded(scale));
  return true;
}

namespace {

// Sums and averages of money and numeric values, exact: the sum and count
// of the non-NULL values, and the largest scale among them.
struct Accumulator {
  dbc::Decimal sum;
  int64_t count = 0;
  int scale = 0;
  bool failed = false;
};

Accumulator *accumulator(sqlite3_context *ctx, bool make) {
  return dbc::aggregateState<Accumulator>(ctx, make);
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Accumulator *acc = accumulator(ctx, true);
  if (!acc) return sqlite3_result_error_nomem(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || acc->failed) return;
  std::optional<dbc::Decimal> d = decimalOf(argv[0]);
  if (!d) {
    acc->failed = true;
    return;
  }
  acc->sum = acc->sum + *d;
  acc->scale = std::max(acc->scale, d->scale());
  acc->count++;
}

// Over a window: a value leaving the frame.
void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Accumulator *acc = accumulator(ctx, false);
  if (!acc || acc->failed || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  if (std::optional<dbc::Decimal> d = decimalOf(argv[0])) {
    acc->sum = acc->sum - *d;
    acc->count--;
  }
}

// The result of an aggregate of kind 'M' (money) or 'N' (numeric of
// scale, -1: the largest scale of the values), a sum or an average; at
// the end (not a window's current value) the state goes.
void result(sqlite3_context *ctx, char kind, bool average, int scale, bool end) {
  Accumulator *acc = accumulator(ctx, false);
  struct Drop {
    Accumulator *acc;
    bool end;
    ~Drop() {
      if (end) delete acc;
    }
  } drop{acc, end};
  if (!acc || acc->count == 0 || acc->failed) {
    if (acc && acc->failed)
      return sqlite3_result_error(ctx, "Syntax error during implicit conversion.", -1);
    return sqlite3_result_null(ctx);
  }
  if (kind == 'M') scale = 4;
  if (scale < 0) scale = acc->scale;
  if (average && kind == 'N') scale = std::max(scale, 6);
  dbc::Decimal r = average
                       ? dbc::Decimal::divide(acc->sum, dbc::Decimal::fromInt(acc->count), scale)
                             .value_or(dbc::Decimal())
                       : acc->sum.rounded(scale);
  if (kind == 'M' ? !r.unscaled(4) : !r.fits(rw::MaxPrecision, scale))
    return sqlite3_result_error(ctx, Overflow, -1);
  resultExact(ctx, r);
}

// tsql_msum(x), tsql_mavg(x): of money. tsql_nsum(x [, s]), tsql_navg(x
// [, s]): of numeric(p, s) (without s, as DISTINCT allows one argument
// only: the values' own largest scale).
int scaleArgument(int argc, sqlite3_value **argv) {
  return argc > 1 ? sqlite3_value_int(argv[1]) : -1;
}
void numericStep(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  Accumulator *acc = accumulator(ctx, true);
  if (acc && acc->count == 0 && !acc->failed) acc->scale = std::max(0, scaleArgument(argc, argv));
  sumStep(ctx, argc, argv);
}
template <char Kind, bool Average, bool End> void resultOf(sqlite3_context *ctx) {
  result(ctx, Kind, Average, Kind == 'M' ? 4 : -1, End);
}

struct Aggregate {
  const char *name;
  int nargs;
  void (*step)(sqlite3_context *, int, sqlite3_value **);
  void (*final)(sqlite3_context *);
  void (*value)(sqlite3_context *);
};
const Aggregate Aggregates[] = {
    {"tsql_msum", 1, sumStep, resultOf<'M', false, true>, resultOf<'M', false, false>},
    {"tsql_mavg", 1, sumStep, resultOf<'M', true, true>, resultOf<'M', true, false>},
    {"tsql_nsum", 1, numericStep, resultOf<'N', false, true>, resultOf<'N', false, false>},
    {"tsql_nsum", 2, numericStep, resultOf<'N', false, true>, resultOf<'N', false, false>},
    {"tsql_navg", 1, numericStep, resultOf<'N', true, true>, resultOf<'N', true, false>},
    {"tsql_navg", 2, numericStep, resultOf<'N', true, true>, resultOf<'N', true, false>},
};

// tsql_money(x): a money variable's value (a number, a text of one, the
// stored form) in money's stored form, at four decimals.
void moneyFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::optional<dbc::Decimal> d = decimalOf(argv[0]);
  if (!d) return sqlite3_result_error(ctx, "Syntax error during implicit conversion.", -1);
  resultExact(ctx, d->rounded(4));
}

// tsql_float(x): a money or numeric value (any number) as the double
// nearest to it, for the functions computed in floating point.
void floatFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::optional<dbc::Decimal> d = decimalOf(argv[0]);
  if (!d) return sqlite3_result_value(ctx, argv[0]);
  sqlite3_result_double(ctx, d->toDouble());
}

// tsql_dectext(x, s): a money or numeric value as the text of its digits
// at its type's scale s, where convert() makes a character value of it.
void decTextFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  std::optional<dbc::Decimal> d =
      sqlite3_value_type(argv[0]) == SQLITE_BLOB ? decimalOf(argv[0]) : std::nullopt;
  if (!d) return sqlite3_result_value(ctx, argv[0]);
  const std::string text = d->rounded(std::clamp(sqlite3_value_int(argv[1]), 0, 38)).text();
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// abs, ceiling, floor and sign: exact of money and numeric values (their
// result in the stored form), as SQLite's of other numbers.
template <dbc::Unary Op> void unaryFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (!dbc::resultUnary(ctx, argv[0], Op))
    sqlite3_result_error(ctx, "Implicit conversion to a numeric value is not allowed.", -1);
}

const dbc::SqlFunction Functions[] = {
    {"tsql_arith", 6, arithFn, true, dbc::SqlFunction::Schema},
    {"tsql_float", 1, floatFn, true, dbc::SqlFunction::Schema},
    {"tsql_dectext", 2, decTextFn, true, dbc::SqlFunction::Schema},
    {"abs", 1, unaryFn<dbc::Unary::Abs>, true, dbc::SqlFunction::Schema},
    {"ceiling", 1, unaryFn<dbc::Unary::Ceil>, true, dbc::SqlFunction::Schema},
    {"floor", 1, unaryFn<dbc::Unary::Floor>, true, dbc::SqlFunction::Schema},
    {"sign", 1, unaryFn<dbc::Unary::Sign>, true, dbc::SqlFunction::Schema},
    {"tsql_key", 1, keyFn, true, dbc::SqlFunction::Schema},
    {"tsql_money", 1, moneyFn, true, dbc::SqlFunction::Schema},
};

} // namespace

dbc::SqlFunctions numericFunctions() { return Functions; }

void registerNumericAggregates(sqlite3 *db) {
  // Window functions too: the rewriting of a GROUP BY that leaves columns
  // out of the list sums over partitions.
  for (const Aggregate &a : Aggregates)
    sqlite3_create_window_function(db, a.name, a.nargs,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   a.step, a.final, a.value, sumInverse, nullptr);
}

} // namespace ct
