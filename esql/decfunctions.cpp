// The SQL functions of exact DECIMAL and MONEY values: the stored form of
// a value written into a column, the form of a value compared with one,
// arithmetic at the engine's precision and scale, SUM and AVG.
#include "esqlint.h"

#include "dbdeckey.h"

#include <algorithm>

namespace esql {

namespace {

// Texts the layer's error rules map to engine codes.
const char *const OutOfRange = "decimal value out of range";
const char *const NotNumber = "invalid number";
const char *const ByZero = "division by zero";

void resultKey(sqlite3_context *ctx, const dbc::Decimal &d) {
  std::string key;
  if (!dbc::decimalKey(d, key)) {
    sqlite3_result_error(ctx, OutOfRange, -1);
    return;
  }
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Reads argument i; false (with the result set: NULL or an error) when
// there is no value to compute with.
bool readArgument(sqlite3_context *ctx, sqlite3_value *v, dbc::Decimal &d) {
  switch (dbc::decimalOfValue(v, d)) {
  case dbc::DecimalRead::Value: return true;
  case dbc::DecimalRead::Null: sqlite3_result_null(ctx); return false;
  case dbc::DecimalRead::NotNumber: sqlite3_result_error(ctx, NotNumber, -1); return false;
  }
  return false;
}

// A key given back as it is (the common case of a stored value).
bool passKey(sqlite3_context *ctx, sqlite3_value *v) {
  if (sqlite3_value_type(v) != SQLITE_BLOB) return false;
  std::string_view b(static_cast<const char *>(sqlite3_value_blob(v)),
                     static_cast<size_t>(sqlite3_value_bytes(v)));
  if (!dbc::isDecimalKey(b)) return false;
  sqlite3_result_value(ctx, v);
  return true;
}

// esql_exact(value, p, s): the stored form of a value written into a
// DECIMAL(p,s) or MONEY(p,s) column (s 255: a floating DECIMAL(p));
// an error when it does not fit or is no number.
void exactFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // A stored form that fits the column as it is (the common case: a
  // value the INSERT gave its stored form already) is given back as it is.
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB &&
      dbc::keyFitsAsIs(std::string_view(static_cast<const char *>(sqlite3_value_blob(argv[0])),
                                        static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                       sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]))) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  dbc::Decimal d;
  if (!readArgument(ctx, argv[0], d)) return;
  if (!dbc::fitDecimal(d, sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]))) {
    sqlite3_result_error(ctx, OutOfRange, -1);
    return;
  }
  resultKey(ctx, d);
}

// esql_deckey(value): the stored form of a number, so that it compares
// with stored values; an error for a text that is no number.
void keyFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (passKey(ctx, argv[0])) return;
  // A number's text (a bound text, most often) straight to its stored
  // form.
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    thread_local std::string key;
    if (dbc::textKey(std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                      static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                     key) == dbc::KeyRead::Key) {
      sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      return;
    }
  }
  dbc::Decimal d;
  if (readArgument(ctx, argv[0], d)) resultKey(ctx, d);
}

// esql_dectext(value, s): an exact number as the text of its digits at
// scale s (255: every digit), for the functions and operators of texts
// and reals; any other value as it is.
void textFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  std::string out;
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB &&
      dbc::keyText(std::string_view(static_cast<const char *>(sqlite3_value_blob(argv[0])),
                                    static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                   sqlite3_value_int(argv[1]), out)) {
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    return;
  }
  sqlite3_result_value(ctx, argv[0]);
}

// Digits after the point of a quotient with 32 significant digits.
int floatingScale(const dbc::Decimal &a, const dbc::Decimal &b) {
  int whole = std::max(1, a.integerDigits() - b.integerDigits() + 1);
  int leading = a.integerDigits() == 0 ? a.scale() : 0;
  return std::clamp(32 - whole + leading, 0, 120);
}

// esql_darith(left, right, op, type, len): left op right exactly, for a
// result of the engine type and length (precision * 256 + scale) the
// adapter computed; a quotient is rounded to that scale.
void arithFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  dbc::Decimal a, b;
  if (!readArgument(ctx, argv[0], a) || !readArgument(ctx, argv[1], b)) return;
  const unsigned char *op = sqlite3_value_text(argv[2]);
  int len = sqlite3_value_int(argv[4]);
  int p = (len >> 8) & 255, s = len & 255;
  dbc::Decimal r;
  switch (op ? op[0] : 0) {
  case '+': r = a + b; break;
  case '-': r = a - b; break;
  case '*': r = a * b; break;
  case '/': {
    auto q = dbc::Decimal::divide(a, b, s == 255 ? floatingScale(a, b) : s);
    if (!q) {
      sqlite3_result_error(ctx, ByZero, -1);
      return;
    }
    r = *q;
    break;
  }
  default: sqlite3_result_error(ctx, NotNumber, -1); return;
  }
  if (!dbc::fitDecimal(r, std::max(p, 32), s)) {
    sqlite3_result_error(ctx, OutOfRange, -1);
    return;
  }
  resultKey(ctx, r);
}

// esql_dround(x [, n]) and esql_dtrunc(x [, n]): x rounded half away
// from zero (cut toward zero) to n digits after the point (n < 0: to
// tens, hundreds, ...; 0 when not given).
void roundOrCut(sqlite3_context *ctx, int argc, sqlite3_value **argv, dbc::Decimal::Round mode) {
  dbc::Decimal d;
  if (!readArgument(ctx, argv[0], d)) return;
  if (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  int n = argc > 1 ? std::clamp(sqlite3_value_int(argv[1]), -64, 64) : 0;
  resultKey(ctx, d.roundedPlaces(n, mode));
}
void roundFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  roundOrCut(ctx, argc, argv, dbc::Decimal::Round::HalfAway);
}
void truncFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  roundOrCut(ctx, argc, argv, dbc::Decimal::Round::Truncate);
}

// SUM and AVG: the exact sum and count of the non-NULL values.
struct Accumulator {
  dbc::Decimal sum;
  int64_t count = 0;
  bool failed = false;
};

Accumulator *accumulator(sqlite3_context *ctx, bool make) {
  return dbc::aggregateState<Accumulator>(ctx, make);
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Accumulator *acc = accumulator(ctx, true);
  if (!acc) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  dbc::Decimal d;
  switch (dbc::decimalOfValue(argv[0], d)) {
  case dbc::DecimalRead::Null: return;
  case dbc::DecimalRead::NotNumber: acc->failed = true; return;
  case dbc::DecimalRead::Value:
    acc->sum = acc->sum + d;
    acc->count++;
    return;
  }
}

void finish(sqlite3_context *ctx, bool average) {
  Accumulator *acc = accumulator(ctx, false);
  if (!acc || acc->count == 0 || acc->failed) {
    if (acc && acc->failed)
      sqlite3_result_error(ctx, NotNumber, -1);
    else
      sqlite3_result_null(ctx);
    delete acc;
    return;
  }
  dbc::Decimal r = acc->sum;
  if (average) {
    dbc::Decimal n = dbc::Decimal::fromInt(acc->count);
    r = dbc::Decimal::divide(acc->sum, n, floatingScale(acc->sum, n)).value_or(dbc::Decimal());
  }
  delete acc;
  resultKey(ctx, r);
}

void sumFinal(sqlite3_context *ctx) { finish(ctx, false); }
void avgFinal(sqlite3_context *ctx) { finish(ctx, true); }

const dbc::SqlFunction ExactFunctions[] = {
    {"esql_exact", 3, exactFunction, true, dbc::SqlFunction::Schema},
    {"esql_deckey", 1, keyFunction, true, dbc::SqlFunction::Schema},
    {"esql_darith", 5, arithFunction, true, dbc::SqlFunction::Schema},
    {"esql_dectext", 2, textFunction, true, dbc::SqlFunction::Schema},
    {"esql_dround", -1, roundFunction, true, dbc::SqlFunction::Schema},
    {"esql_dtrunc", -1, truncFunction, true, dbc::SqlFunction::Schema},
};

} // namespace

dbc::SqlFunctions exactFunctions() { return ExactFunctions; }

void registerExactFunctions(sqlite3 *db) {
  dbc::registerFunctions(db, ExactFunctions, nullptr);
  int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_function_v2(db, "esql_dsum", 1, flags, nullptr, nullptr, sumStep, sumFinal,
                             nullptr);
  sqlite3_create_function_v2(db, "esql_davg", 1, flags, nullptr, nullptr, sumStep, avgFinal,
                             nullptr);
}

} // namespace esql
