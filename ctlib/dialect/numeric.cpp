// Exact arithmetic of the dialect: the type Transact-SQL gives l op r when
// both sides are integers, money or numeric values, and tsql_arith, which
// the "+" pass writes around such an operation so that it is computed in
// decimal (no binary fraction reaches the result) and fails as the server
// does when the result leaves its type's range; and money's stored form:
// its exact text (fitMoney) and the collation that compares such texts as
// numbers.
#include "dialect/dialect.h"
#include "dialect/rewrite.h"

#include "dbdecimal.h"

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
  char kind = t.kind == ExprKind::Int ? 'I' : t.kind == ExprKind::Money ? 'M' : 'N';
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

// An operand as an exact decimal: a double by its shortest text.
std::optional<dbc::Decimal> decimalOf(sqlite3_value *v) {
  switch (sqlite3_value_type(v)) {
  case SQLITE_INTEGER: return dbc::Decimal::fromInt(sqlite3_value_int64(v));
  case SQLITE_FLOAT: return dbc::Decimal::fromDouble(sqlite3_value_double(v));
  case SQLITE_TEXT: {
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return dbc::Decimal::parse(
        std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))));
  }
  default: return std::nullopt;
  }
}

// An exact result r of a type of that scale: an integer when whole, else
// a double, which SQLite compares and sorts with other numbers, unless the
// value has twelve or more integer digits and more than 15 digits at its
// scale (money's far range): the fetch could not show those digits from a
// double, so the value's text at the scale, which every exact reader takes
// digit for digit.
void exactResult(sqlite3_context *ctx, const dbc::Decimal &r, int scale) {
  if (std::optional<int64_t> whole = r.unscaled(0); whole && dbc::Decimal::fromInt(*whole) == r)
    return sqlite3_result_int64(ctx, *whole);
  if (r.integerDigits() <= 11 || r.integerDigits() + scale <= 15)
    return sqlite3_result_double(ctx, r.toDouble());
  std::string text = r.rounded(scale).text();
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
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
// server computes it for kind 'I' (int), 'M' (money: four decimals) or 'N'
// (numeric(precision, scale)). A quotient is rounded half away from zero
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
  exactResult(ctx, r, kind == 'I' ? 0 : scale);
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
  return Fitted::of(Fitted::Text, 0, 0, r.text());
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
  exactResult(ctx, d->rounded(scale), scale);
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
  exactResult(ctx, r, scale);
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

const dbc::SqlFunction Functions[] = {
    {"tsql_arith", 6, arithFn, true, dbc::SqlFunction::Schema},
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
