// The dialect's functions and its date collation (the string functions:
// stringfns.cpp; the catalog functions and the system tables kept in step
// with the schema: catalogfns.cpp).
//
// Date functions take the date-part words of Transact-SQL as strings (the
// rewriting quotes them) and read date texts of any server order. LIKE is
// case-sensitive and takes an ESCAPE character, '[...]' classes, and blobs
// as bytes. Log is the natural logarithm. A division by zero fails the
// statement instead of giving NULL.
#include "dialect.h"
#include "datetext.h"
#include "fnargs.h"
#include "sybserver.h"
#include "sybtypes.h"
#include "catalog.h"
#include "dbdeckey.h"
#include "dbsinglerow.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ct {

namespace {

void mathResult(sqlite3_context *ctx, double v) {
  if (std::isnan(v) || std::isinf(v))
    return sqlite3_result_error(ctx, "Domain error occurred.", -1);
  sqlite3_result_double(ctx, v);
}

// round(x, places): half away from zero at places digits behind the point,
// before it for negative places (round(1234.5, -2) is 1200); the value
// keeps its kind (an exact value stays exact).
void roundFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  int places = std::clamp(sqlite3_value_int(argv[1]), -64, 64);
  if (!dbc::resultRounded(ctx, argv[0], places, dbc::Decimal::Round::HalfAway))
    sqlite3_result_error(ctx, "Implicit conversion to a numeric value is not allowed.", -1);
}

void logFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  mathResult(ctx, std::log(sqlite3_value_double(argv[0])));
}
void cotFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  mathResult(ctx, 1.0 / std::tan(sqlite3_value_double(argv[0])));
}
void atn2Fn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  mathResult(ctx, std::atan2(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}
void randFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  static std::mt19937_64 gen(std::random_device{}());
  if (argc == 1 && !isNull(argv[0])) gen.seed(static_cast<uint64_t>(sqlite3_value_int64(argv[0])));
  sqlite3_result_double(ctx, std::uniform_real_distribution<double>(0.0, 1.0)(gen));
}

// Integer division and modulo as the server does them: by zero fails.
void divFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  bool ints = sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER &&
              sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER;
  if (ints) {
    int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    if (b == 0) return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
    if (b == -1) return sqlite3_result_int64(ctx, a == INT64_MIN ? a : -a);
    return sqlite3_result_int64(ctx, a / b);
  }
  double b = sqlite3_value_double(argv[1]);
  if (b == 0) return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / b);
}
void modFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
  if (b == 0) return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
  sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
}

// Dates: each a datetime, on the server's tick (dateOnTick).
bool dateArg(CS_CONNECTION *con, sqlite3_value *v, dbc::DateTime &d) {
  if (!parseDateText(textArg(v), con->dateFormat, d)) return false;
  dateOnTick(d);
  return true;
}

void resultDate(sqlite3_context *ctx, dbc::DateTime d) {
  if (dbc::validDateTime(d)) dateOnTick(d);
  if (!dbc::validDateTime(d) || d.year < 1753)
    return sqlite3_result_error(
        ctx, "Arithmetic overflow during implicit conversion of a datetime value.", -1);
  std::string t = dbc::canonicalText(d);
  sqlite3_result_text(ctx, t.c_str(), -1, SQLITE_TRANSIENT);
}

// The date-part word: 0 unknown; otherwise one of the codes below.
enum Part {
  None,
  Year,
  Quarter,
  Month,
  DayOfYear,
  Day,
  Week,
  WeekDay,
  Hour,
  Minute,
  Second,
  Millisecond
};

Part partOf(const std::string &w) {
  static const struct {
    const char *word;
    Part part;
  } words[] = {{"yy", Year},
               {"year", Year},
               {"yyyy", Year},
               {"qq", Quarter},
               {"quarter", Quarter},
               {"mm", Month},
               {"month", Month},
               {"dy", DayOfYear},
               {"dayofyear", DayOfYear},
               {"dd", Day},
               {"day", Day},
               {"wk", Week},
               {"week", Week},
               {"dw", WeekDay},
               {"weekday", WeekDay},
               {"hh", Hour},
               {"hour", Hour},
               {"mi", Minute},
               {"minute", Minute},
               {"ss", Second},
               {"second", Second},
               {"ms", Millisecond},
               {"millisecond", Millisecond}};
  for (const auto &x : words)
    if (strcasecmp(w.c_str(), x.word) == 0) return x.part;
  return None;
}

int64_t partValue(Part p, const dbc::DateTime &d) {
  int64_t days = dbc::daysFrom1900(d.year, d.month, d.day);
  int64_t jan1 = dbc::daysFrom1900(d.year, 1, 1);
  switch (p) {
  case Year: return d.year;
  case Quarter: return (d.month - 1) / 3 + 1;
  case Month: return d.month;
  case DayOfYear: return days - jan1 + 1;
  case Day: return d.day;
  case Week: return (days - jan1 + dbc::weekDay(d.year, 1, 1)) / 7 + 1;
  case WeekDay: return dbc::weekDay(d.year, d.month, d.day) + 1;
  case Hour: return d.hour;
  case Minute: return d.minute;
  case Second: return d.second;
  case Millisecond: return d.millisecond;
  default: return 0;
  }
}

void datepartFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Part p = partOf(textArg(argv[0]));
  dbc::DateTime d;
  if (p == None) return sqlite3_result_error(ctx, "Invalid date part.", -1);
  if (isNull(argv[1]) || !dateArg(conOf(ctx), argv[1], d)) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, partValue(p, d));
}

void datenameFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  static const char *const months[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  static const char *const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
  Part p = partOf(textArg(argv[0]));
  dbc::DateTime d;
  if (p == None) return sqlite3_result_error(ctx, "Invalid date part.", -1);
  if (isNull(argv[1]) || !dateArg(conOf(ctx), argv[1], d)) return sqlite3_result_null(ctx);
  std::string s = p == Month     ? months[d.month - 1]
                  : p == WeekDay ? days[dbc::weekDay(d.year, d.month, d.day)]
                                 : std::to_string(partValue(p, d));
  sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

int64_t msOf(const dbc::DateTime &d) {
  return ((dbc::daysFrom1900(d.year, d.month, d.day) * 24 + d.hour) * 60 + d.minute) * 60000 +
         d.second * 1000 + d.millisecond;
}

dbc::DateTime dateOfMs(int64_t ms) {
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  dbc::DateTime d;
  dbc::dateOfDay(days, d.year, d.month, d.day);
  d.hour = static_cast<int>(rest / 3600000);
  d.minute = static_cast<int>(rest / 60000 % 60);
  d.second = static_cast<int>(rest / 1000 % 60);
  d.millisecond = static_cast<int>(rest % 1000);
  return d;
}

void dateaddFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Part p = partOf(textArg(argv[0]));
  dbc::DateTime d;
  if (p == None) return sqlite3_result_error(ctx, "Invalid date part.", -1);
  if (isNull(argv[1]) || isNull(argv[2]) || !dateArg(conOf(ctx), argv[2], d))
    return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n > 100000000000LL || n < -100000000000LL)
    return sqlite3_result_error(
        ctx, "Arithmetic overflow during implicit conversion of a datetime value.", -1);
  if (p == Year || p == Quarter || p == Month) {
    int64_t months = d.year * 12LL + (d.month - 1) + n * (p == Year ? 12 : p == Quarter ? 3 : 1);
    if (months < 0 || months >= 10000 * 12)
      return sqlite3_result_error(
          ctx, "Arithmetic overflow during implicit conversion of a datetime value.", -1);
    d.year = static_cast<int>(months / 12);
    d.month = static_cast<int>(months % 12) + 1;
    d.day = std::min(d.day, dbc::daysInMonth(d.year, d.month));
    return resultDate(ctx, d);
  }
  static const int64_t unit[] = {0,        0,       0,     0,    86400000, 86400000, 7 * 86400000LL,
                                 86400000, 3600000, 60000, 1000, 1};
  int64_t ms = msOf(d) + n * unit[p];
  if (ms < msOf({1753, 1, 1, 0, 0, 0, 0}) || ms > msOf({9999, 12, 31, 23, 59, 59, 999}))
    return sqlite3_result_error(
        ctx, "Arithmetic overflow during implicit conversion of a datetime value.", -1);
  resultDate(ctx, dateOfMs(ms));
}

void datediffFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Part p = partOf(textArg(argv[0]));
  dbc::DateTime a, b;
  if (p == None) return sqlite3_result_error(ctx, "Invalid date part.", -1);
  CS_CONNECTION *con = conOf(ctx);
  if (isNull(argv[1]) || isNull(argv[2]) || !dateArg(con, argv[1], a) || !dateArg(con, argv[2], b))
    return sqlite3_result_null(ctx);
  int64_t r;
  switch (p) {
  case Year: r = b.year - a.year; break;
  case Quarter: r = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3); break;
  case Month: r = (b.year * 12 + b.month) - (a.year * 12 + a.month); break;
  case Week:
    r = (dbc::daysFrom1900(b.year, b.month, b.day) - dbc::weekDay(b.year, b.month, b.day) -
         (dbc::daysFrom1900(a.year, a.month, a.day) - dbc::weekDay(a.year, a.month, a.day))) /
        7;
    break;
  case DayOfYear:
  case Day:
  case WeekDay:
    r = dbc::daysFrom1900(b.year, b.month, b.day) - dbc::daysFrom1900(a.year, a.month, a.day);
    break;
  case Hour: r = msOf(b) / 3600000 - msOf(a) / 3600000; break;
  case Minute: r = msOf(b) / 60000 - msOf(a) / 60000; break;
  case Second: r = msOf(b) / 1000 - msOf(a) / 1000; break;
  default: r = msOf(b) - msOf(a); break;
  }
  sqlite3_result_int64(ctx, r);
}

// tsql_date(x): a date text of any server order or ISO form as the
// canonical text; other values unchanged. Guards datetime columns.
void tsqlDateFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  dbc::DateTime d;
  CS_CONNECTION *con = conOf(ctx);
  if (!parseDateText(textArg(argv[0]), con ? con->dateFormat : 1, d))
    return sqlite3_result_error(
        ctx, "Syntax error during implicit conversion of VARCHAR value to a DATETIME field.", -1);
  resultDate(ctx, d);
}

// tsql_identity(table): the next value of table's identity column, the
// default of that column; @@identity follows. Each run of a statement
// starts after the largest value stored (the counter is kept with the
// statement's run, so a prepared INSERT run again starts afresh, whatever
// other tables were filled in between). tsql_identity(), the default of
// tables made before the table was named, counts for the table the last
// INSERT's rewriting noted.
void identityFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  CS_CONNECTION *con = conOf(ctx);
  if (con && argc == 1 && !isNull(argv[0])) {
    auto *next = static_cast<int64_t *>(sqlite3_get_auxdata(ctx, 0));
    if (!next) {
      std::string table = textArg(argv[0]), column;
      int64_t top = 0;
      sqlite3 *db = sqlite3_context_db_handle(ctx);
      bool saved = con->internal;
      con->internal = true;
      dbc::query(db,
                 "SELECT name FROM pragma_table_info(?1) WHERE substr(dflt_value, 1, 14) = "
                 "'tsql_identity('",
                 {table}, [&](dbc::Statement &st) { column = st.text(0); });
      if (!column.empty())
        dbc::query(db,
                   "SELECT max(" + dbc::quoteIdentifier(column) + ") FROM " +
                       dbc::quoteIdentifier(table),
                   {}, [&](dbc::Statement &st) { top = wholeValue(st, 0); });
      con->internal = saved;
      if (column.empty())
        return sqlite3_result_error(ctx, "The identity column cannot be filled here.", -1);
      sqlite3_set_auxdata(ctx, 0, new int64_t(top + 1),
                          [](void *p) { delete static_cast<int64_t *>(p); });
      next = static_cast<int64_t *>(sqlite3_get_auxdata(ctx, 0));
      if (!next) return sqlite3_result_error_nomem(ctx);
    }
    con->lastIdentity = (*next)++;
    return sqlite3_result_int64(ctx, con->lastIdentity);
  }
  if (!con || con->identity.table.empty())
    return sqlite3_result_error(ctx, "The identity column cannot be filled here.", -1);
  con->lastIdentity = con->identity.next++;
  sqlite3_result_int64(ctx, con->lastIdentity);
}

// tsql_raise(text): fails the statement with text (a refusal the rewriting
// found).
void raiseFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_error(ctx, textArg(argv[0]).c_str(), -1);
}

} // namespace

void dateOnTick(dbc::DateTime &d) {
  int ticks = (d.millisecond * 3 + 5) / 10;
  int ms = (ticks * 10 + 1) / 3;
  if (ms < 1000)
    d.millisecond = ms;
  else
    d = dateOfMs(msOf(d) - d.millisecond + ms);
}

namespace {

// A value stored in a datetime column: to the server's tick of 1/300
// second (milliseconds .000, .003, .007, .010, ...; .999 is the next
// second). In a smalldatetime column: to the minute, from Jan 1 1900 to Jun
// 6 2079.
bool storedDateValue(const std::string &type, dbc::DateTime &d) {
  if (type == "DATETIME") {
    dateOnTick(d);
    return true;
  }
  if (type != "SMALLDATETIME") return true;
  int64_t ms = (msOf(d) + 30000) / 60000 * 60000;
  d = dateOfMs(ms);
  return d.year >= 1900 && ms < msOf(dbc::DateTime{2079, 6, 7, 0, 0, 0, 0});
}

// tsql_nz(x): x, failing the statement when it is zero (a divisor).
void nonZeroFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  int t = sqlite3_value_numeric_type(v);
  if ((t == SQLITE_INTEGER && sqlite3_value_int64(v) == 0) ||
      (t == SQLITE_FLOAT && sqlite3_value_double(v) == 0))
    return sqlite3_result_error(ctx, "Divide by zero occurred.", -1);
  sqlite3_result_value(ctx, v);
}

// tsql_fit(value, type): the value as a column of the declared type keeps
// it. A date text of any server order becomes the canonical text; a text or
// blob longer than its column is refused unless only trailing blanks or
// zero bytes are cut; an exact number must keep its scale and fit its
// precision (money becomes its exact text, see fitMoney); integers must
// fit their type.

// The kinds of declared type tsql_fit tells apart.
enum class FitKind { Date, Chars, Bytes, Money, Integer, Approximate, Bit, Exact, Other };

struct FitType {
  dbc::DeclType d;
  FitKind kind = FitKind::Other;
  // What the kinds read of d, read once: a text's or bytes' length and
  // whether a text keeps no trailing blanks (Chars, Bytes), the range
  // (Integer), the precision and scale with 10^scale and 10^precision
  // (Exact: prec -1 when they are out of bounds).
  size_t length = 1;
  bool varying = false;
  int64_t lo = 0, hi = 0;
  int prec = -1, scale = 0;
  double scaleFactor = 1, limit = 1;
  bool storedForm = false; // DATETIME: its stored texts stand as they are (keepsStoredForm)
};

// True when text is a DATETIME value's stored form, "yyyy-mm-dd
// hh:mm:ss.mmm" with every field in its range, a year from 1753 and the
// milliseconds on the server's tick of 1/300 second: a text the fitting
// gives back byte for byte. False for any other text, which the fitting
// reads the whole way.
bool keepsStoredForm(std::string_view text) {
  dbc::DateTime d;
  if (!storedDateForm(text, d) || d.year < 1753) return false;
  const int ticks = (d.millisecond * 3 + 5) / 10;
  return (ticks * 10 + 1) / 3 == d.millisecond;
}

// The declared type of a column as tsql_fit reads it: the triggers pass
// the few types of their tables' columns with every value, so the types
// read last are kept.
// (A trigger passes its columns' types in the same order with every row,
// a type once per column of it: the types are kept in the order of the
// calls, a type again where it comes again, so that the one after the last
// found is the one asked for next; at the end of the order the first is
// tried again. The triggers' calls and an INSERT's prefitting keep orders
// of their own.)
struct FitTypes {
  std::vector<std::pair<std::string, FitType>> kept;
  size_t next = 0;
};
FitTypes &triggerTypes() {
  thread_local FitTypes types;
  return types;
}

const FitType &fitType(sqlite3_value *arg, FitTypes &types = triggerTypes()) {
  std::vector<std::pair<std::string, FitType>> &kept = types.kept;
  size_t &next = types.next;
  const char *p = reinterpret_cast<const char *>(sqlite3_value_text(arg));
  std::string_view text(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(arg)));
  if (next < kept.size() && kept[next].first == text) return kept[next++].second;
  if (next == kept.size() && !kept.empty() && kept[0].first == text) {
    next = 1;
    return kept[0].second;
  }
  const size_t at = next;
  for (size_t k = 0; k < kept.size(); k++)
    if (kept[k].first == text) {
      // (Kept again at the end of the order when the order was followed
      // to its end.)
      if (at != kept.size() || kept.size() >= 64) {
        next = k + 1;
        return kept[k].second;
      }
      std::pair<std::string, FitType> again = kept[k];
      next = kept.size() + 1;
      return kept.emplace_back(std::move(again)).second;
    }
  if (kept.size() >= 64) kept.clear();
  next = kept.size() + 1;
  FitType t{sybDeclType(text)};
  const std::string &n = t.d.name;
  if (n == "DATETIME" || n == "SMALLDATETIME")
    t.kind = FitKind::Date, t.storedForm = n == "DATETIME";
  else if (n == "CHAR" || n == "VARCHAR" || n == "NCHAR" || n == "NVARCHAR" || n == "SYSNAME")
    t.kind = FitKind::Chars;
  else if (n == "BINARY" || n == "VARBINARY" || n == "TIMESTAMP")
    t.kind = FitKind::Bytes;
  else if (n == "MONEY" || n == "SMALLMONEY")
    t.kind = FitKind::Money;
  else if (n == "INT" || n == "INTEGER" || n == "SMALLINT" || n == "TINYINT")
    t.kind = FitKind::Integer;
  else if (n == "FLOAT" || n == "REAL" || n == "DOUBLE PRECISION")
    t.kind = FitKind::Approximate;
  else if (n == "BIT")
    t.kind = FitKind::Bit;
  else if (n == "NUMERIC" || n == "DECIMAL")
    t.kind = FitKind::Exact;
  const dbc::DeclType &d = t.d;
  if (t.kind == FitKind::Chars || t.kind == FitKind::Bytes) {
    t.length = n == "SYSNAME" ? 30 : d.nargs >= 1 && d.arg1 > 0 ? static_cast<size_t>(d.arg1) : 1;
    if (n == "TIMESTAMP") t.length = 8;
    t.varying = n == "VARCHAR" || n == "NVARCHAR" || n == "SYSNAME";
  } else if (t.kind == FitKind::Integer) {
    t.lo = n == "TINYINT" ? 0 : n == "SMALLINT" ? -32768 : INT32_MIN;
    t.hi = n == "TINYINT" ? 255 : n == "SMALLINT" ? 32767 : INT32_MAX;
  } else if (t.kind == FitKind::Exact) {
    const int prec = d.nargs >= 1 ? static_cast<int>(d.arg1) : 18;
    const int scale = d.nargs >= 2 ? static_cast<int>(d.arg2) : 0;
    if (prec >= 0 && prec <= 38 && scale >= 0 && scale <= prec) {
      t.prec = prec, t.scale = scale;
      t.scaleFactor = std::pow(10.0, scale);
      t.limit = std::pow(10.0, prec);
    }
  }
  return kept.emplace_back(std::string(text), std::move(t)).second;
}

std::string_view blobView(sqlite3_value *v) {
  return std::string_view(static_cast<const char *>(sqlite3_value_blob(v)),
                          static_cast<size_t>(sqlite3_value_bytes(v)));
}

// The server's refusal of a value whose digits after the scale of its
// target type (named as the server names it) would be lost.
Fitted scaleError(const std::string &value, const std::string &type) {
  return Fitted::failure("Scale error during implicit conversion of NUMERIC value '" + value +
                         "' to a " + type + " field.");
}

// v as a column of numeric(t.prec, t.scale) keeps it: in the stored form,
// refused when the value has more integer digits than the type holds (an
// overflow) or, as the server refuses it under its default arithabort
// numeric_truncation, when a digit after the scale would be lost (a scale
// error). A real counts for the decimal its column's scale makes of it when
// it lies that close (a float result, a column of an older table).
Fitted fitExact(sqlite3_value *v, const FitType &t) {
  const char *Overflow =
      "Arithmetic overflow during implicit conversion of a value to a NUMERIC field.";
  const int vt = sqlite3_value_type(v);
  if (vt == SQLITE_BLOB && dbc::keyFitsAsIs(blobView(v), t.prec, t.scale))
    return Fitted::of(Fitted::AsIs);
  // A number (or its text) already at the scale and within the precision
  // (the common case) straight to its stored form.
  std::string key;
  if (vt != SQLITE_BLOB && dbc::keyOfValue(v, key) == dbc::KeyRead::Key &&
      dbc::keyFitsAsIs(key, t.prec, t.scale))
    return Fitted::of(Fitted::Blob, 0, 0, std::move(key));
  std::optional<dbc::Decimal> d;
  if (vt == SQLITE_FLOAT) {
    const double x = sqlite3_value_double(v), scaled = x * t.scaleFactor,
                 whole = std::round(scaled);
    if (!(std::fabs(std::trunc(scaled)) < t.limit)) return Fitted::failure(Overflow);
    if (!(std::fabs(scaled - whole) <= 1e-6 * std::max(1.0, std::fabs(scaled)))) {
      char value[64];
      std::snprintf(value, sizeof value, "%.15g", x);
      return scaleError(value, t.d.name);
    }
    if (!(std::fabs(whole) < t.limit)) return Fitted::failure(Overflow);
    d = dbc::Decimal::fromDouble(x);
    if (d) d = d->rounded(t.scale);
  } else {
    d = decimalOf(v);
  }
  // (A text the column's affinity left a text was refused above.)
  if (!d) return Fitted::of(Fitted::AsIs);
  if (!d->truncated(t.scale).fits(t.prec, t.scale)) return Fitted::failure(Overflow);
  if (d->rounded(t.scale) != *d) return scaleError(d->text(), t.d.name);
  if (!dbc::decimalKey(*d, key)) return Fitted::failure(Overflow);
  return Fitted::of(Fitted::Blob, 0, 0, std::move(key));
}

// What tsql_fit gives v as a column of type t (padded: a CHAR NOT NULL) on
// the session con; v itself when the result is Fitted::AsIs (its numeric
// type may have been read: see sqlite3_value_numeric_type).
Fitted fitValue(CS_CONNECTION *con, sqlite3_value *v, const FitType &t, bool padded) {
  int vt = sqlite3_value_type(v);
  if (vt == SQLITE_NULL) return Fitted{};
  const std::string &n = t.d.name;
  if (t.kind == FitKind::Date) {
    // The column's numeric affinity has made a text of digits ('19810402')
    // a number: such a number is read as the text it was.
    int64_t digits = vt == SQLITE_INTEGER ? sqlite3_value_int64(v) : -1;
    if (digits >= 100000 && digits <= 99991231) vt = SQLITE_TEXT;
    if (vt != SQLITE_TEXT)
      return Fitted::failure("Implicit conversion to a DATETIME field is not allowed.");
    // (A DATETIME text already in its stored form, the form every bound
    // date arrives in, is what the reading below gives back.)
    if (t.storedForm && sqlite3_value_type(v) == SQLITE_TEXT && keepsStoredForm(textView(v)))
      return Fitted::of(Fitted::AsIs);
    dbc::DateTime dt;
    if (!parseDateText(textView(v), con ? con->dateFormat : 1, dt))
      return Fitted::failure(
          "Syntax error during implicit conversion of VARCHAR value to a DATETIME field.");
    if (!storedDateValue(n, dt))
      return Fitted::failure(
          "Arithmetic overflow during implicit conversion of a value to a SMALLDATETIME field.");
    if (!dbc::validDateTime(dt) || dt.year < 1753)
      return Fitted::failure("Arithmetic overflow during implicit conversion of a datetime value.");
    return Fitted::of(Fitted::Text, 0, 0, dbc::canonicalText(dt));
  }
  if (t.kind == FitKind::Chars || t.kind == FitKind::Bytes) {
    const size_t len = t.length;
    size_t have = static_cast<size_t>(sqlite3_value_bytes(v));
    const char *p = static_cast<const char *>(
        vt == SQLITE_BLOB ? sqlite3_value_blob(v)
                          : static_cast<const void *>(sqlite3_value_text(v)));
    // Text: a varchar keeps no trailing blanks (an empty or blank value is
    // one blank); a char NOT NULL is blank-padded to its length.
    bool text = vt == SQLITE_TEXT && t.kind == FitKind::Chars;
    bool varying = text && t.varying;
    padded = padded && text && !varying;
    if (have <= len && !(varying && (have == 0 || p[have - 1] == ' ')) && !(padded && have < len))
      return Fitted::of(Fitted::AsIs);
    if (have > len) {
      char pad = vt == SQLITE_BLOB ? '\0' : ' ';
      // The server cuts silently unless SET STRING_RTRUNCATION is on.
      for (size_t i = len; i < have && con && con->stringTruncation; i++)
        if (p[i] != pad) return Fitted::failure("String or binary data would be truncated.");
      have = len;
    }
    std::string out(p ? p : "", have);
    if (vt == SQLITE_BLOB) return Fitted::of(Fitted::Blob, 0, 0, std::move(out));
    if (varying) {
      while (out.size() > 1 && out.back() == ' ') out.pop_back();
      if (out.empty()) out = " ";
    } else if (padded) {
      out.resize(len, ' ');
    }
    return Fitted::of(Fitted::Text, 0, 0, std::move(out));
  }
  if (t.kind == FitKind::Money) {
    // (The stored form of a value within the type's range stands; a
    // number within it takes that form straight.)
    const int precision = n == "SMALLMONEY" ? 9 : 18;
    if (vt == SQLITE_BLOB && dbc::keyFitsAsIs(blobView(v), precision, 4))
      return Fitted::of(Fitted::AsIs);
    if (std::string key; vt != SQLITE_BLOB && dbc::keyOfValue(v, key) == dbc::KeyRead::Key &&
                         dbc::keyFitsAsIs(key, precision, 4))
      return Fitted::of(Fitted::Blob, 0, 0, std::move(key));
    return fitMoney(v, n == "SMALLMONEY");
  }
  if (t.kind == FitKind::Exact && t.prec >= 0) return fitExact(v, t);
  // A number in the stored form where another kind of number is due: its
  // value, as the server converts an exact number.
  std::string converted;
  if (vt == SQLITE_BLOB && t.kind != FitKind::Other && t.kind != FitKind::Bytes &&
      t.kind != FitKind::Chars)
    if (std::optional<dbc::Decimal> d = decimalOf(v)) {
      std::optional<int64_t> whole = d->unscaled(0);
      if (t.kind == FitKind::Approximate) return Fitted::of(Fitted::Real, 0, d->toDouble());
      if (t.kind == FitKind::Bit) return Fitted::of(Fitted::Integer, !d->isZero());
      if (t.kind == FitKind::Integer) {
        if (!whole || dbc::Decimal::fromInt(*whole) != *d) return scaleError(d->text(), n);
        if (*whole < t.lo || *whole > t.hi)
          return Fitted::failure("Arithmetic overflow error for data type.");
        return Fitted::of(Fitted::Integer, *whole);
      }
    }
  bool integer = t.kind == FitKind::Integer;
  bool approximate = t.kind == FitKind::Approximate;
  int nt = sqlite3_value_numeric_type(v);
  // A text the column's affinity left a text is no number: the server
  // converts no character value to a number implicitly.
  if ((integer || approximate || t.kind == FitKind::Bit || t.kind == FitKind::Exact) &&
      nt == SQLITE_TEXT)
    return Fitted::failure("Implicit conversion from datatype 'VARCHAR' to '" + n +
                           "' is not allowed.  Use the CONVERT function to run this query.");
  // A bit is 1 for every number but 0.
  if (t.kind == FitKind::Bit && (nt == SQLITE_INTEGER || nt == SQLITE_FLOAT))
    return Fitted::of(Fitted::Integer, sqlite3_value_double(v) != 0);
  if (approximate && nt == SQLITE_FLOAT) {
    double x = sqlite3_value_double(v);
    if (std::isinf(x) || (n == "REAL" && std::fabs(x) > 3.4028234663852886e38))
      return Fitted::failure("Arithmetic overflow during implicit conversion of FLOAT value to a " +
                             n + " field.");
  }
  // A fraction into an integer column loses its scale: refused, as the
  // server refuses it under its default arithabort numeric_truncation.
  if (integer && nt == SQLITE_FLOAT) {
    double x = sqlite3_value_double(v);
    if (x != std::trunc(x)) {
      char value[64];
      std::snprintf(value, sizeof value, "%.15g", x);
      return scaleError(value, n);
    }
  }
  if (integer && (nt == SQLITE_INTEGER || nt == SQLITE_FLOAT)) {
    double whole = sqlite3_value_double(v);
    const int64_t lo = t.lo, hi = t.hi;
    if (whole < static_cast<double>(lo) || whole > static_cast<double>(hi))
      return Fitted::failure("Arithmetic overflow error for data type.");
    int64_t x = nt == SQLITE_INTEGER ? sqlite3_value_int64(v) : static_cast<int64_t>(whole);
    if (x < lo || x > hi) return Fitted::failure("Arithmetic overflow error for data type.");
    return Fitted::of(Fitted::Integer, x);
  }
  return Fitted::of(Fitted::AsIs);
}

void fitFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  Fitted r = fitValue(conOf(ctx), v, fitType(argv[1]), argc == 3 && sqlite3_value_int(argv[2]));
  switch (r.kind) {
  case Fitted::AsIs: return sqlite3_result_value(ctx, v);
  case Fitted::Null: return sqlite3_result_null(ctx);
  case Fitted::Integer: return sqlite3_result_int64(ctx, r.integer);
  case Fitted::Real: return sqlite3_result_double(ctx, r.real);
  case Fitted::Text:
    return sqlite3_result_text(ctx, r.bytes.data(), static_cast<int>(r.bytes.size()),
                               SQLITE_TRANSIENT);
  case Fitted::Blob:
    return sqlite3_result_blob(ctx, r.bytes.data(), static_cast<int>(r.bytes.size()),
                               SQLITE_TRANSIENT);
  case Fitted::Failure: return sqlite3_result_error(ctx, r.bytes.c_str(), -1);
  }
}

// tsql_prefit(value, type): a value an INSERT gives a DATETIME or
// SMALLDATETIME column: a text that stays a text in the column, in the
// form tsql_fit gives it when it fits (so that the fitting trigger finds
// nothing to do and the row is written once); likewise a number for a
// money or numeric column, in its stored form; any other value as it is,
// for the trigger to fit or to refuse in its turn among the row's values.
void prefitFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  // A number for a money or numeric column: its stored form when it fits.
  thread_local FitTypes prefitTypes;
  const FitType &type = fitType(argv[1], prefitTypes);
  if (type.kind == FitKind::Exact || type.kind == FitKind::Money) {
    Fitted r = fitValue(conOf(ctx), v, type, false);
    if (r.kind != Fitted::Blob) return sqlite3_result_value(ctx, v);
    return sqlite3_result_blob(ctx, r.bytes.data(), static_cast<int>(r.bytes.size()),
                               SQLITE_TRANSIENT);
  }
  if (sqlite3_value_type(v) != SQLITE_TEXT) return sqlite3_result_value(ctx, v);
  // The column's numeric affinity makes a text that reads as a number a
  // number (a text with a colon or a slash never does).
  const std::string_view text(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                              static_cast<size_t>(sqlite3_value_bytes(v)));
  const bool plain = text.find_first_of(":/") == std::string_view::npos;
  if (plain) {
    sqlite3_value *probe = sqlite3_value_dup(v);
    const bool number = !probe || sqlite3_value_numeric_type(probe) != SQLITE_TEXT;
    sqlite3_value_free(probe);
    if (number) return sqlite3_result_value(ctx, v);
  }
  Fitted r = fitValue(conOf(ctx), v, type, false);
  if (r.kind != Fitted::Text) return sqlite3_result_value(ctx, v);
  sqlite3_result_text(ctx, r.bytes.data(), static_cast<int>(r.bytes.size()), SQLITE_TRANSIENT);
}

// tsql_fits(value, type[, padded]): 1 when tsql_fit gives the value as it
// stands (the same storage class, byte for byte, a REAL bit for bit), 0
// when it gives another value or fails. The width triggers write a row
// again only when a value does not fit as it stands; the UPDATE that does
// tells a failure.
void fitsFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  const int vt = sqlite3_value_type(v);
  bool same = false;
  switch (vt) {
  case SQLITE_INTEGER: {
    const int64_t was = sqlite3_value_int64(v);
    Fitted r = fitValue(conOf(ctx), v, fitType(argv[1]), argc == 3 && sqlite3_value_int(argv[2]));
    same = (r.kind == Fitted::AsIs && sqlite3_value_type(v) == vt) ||
           (r.kind == Fitted::Integer && r.integer == was);
    break;
  }
  case SQLITE_FLOAT: {
    const double was = sqlite3_value_double(v);
    Fitted r = fitValue(conOf(ctx), v, fitType(argv[1]), argc == 3 && sqlite3_value_int(argv[2]));
    same = (r.kind == Fitted::AsIs && sqlite3_value_type(v) == vt) ||
           (r.kind == Fitted::Real && std::memcmp(&r.real, &was, sizeof was) == 0);
    break;
  }
  default: {
    Fitted r = fitValue(conOf(ctx), v, fitType(argv[1]), argc == 3 && sqlite3_value_int(argv[2]));
    if (r.kind == Fitted::AsIs || r.kind == Fitted::Null) {
      same = sqlite3_value_type(v) == vt;
    } else if ((r.kind == Fitted::Text && vt == SQLITE_TEXT) ||
               (r.kind == Fitted::Blob && vt == SQLITE_BLOB)) {
      const void *p = vt == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v))
                                        : sqlite3_value_blob(v);
      const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
      same = n == r.bytes.size() && (n == 0 || std::memcmp(p, r.bytes.data(), n) == 0);
    }
  }
  }
  sqlite3_result_int(ctx, same);
}

// convert(type, value): the value as the type word names it.
void convertFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  std::string type = textArg(argv[0]);
  sqlite3_value *v = argv[1];
  if (isNull(v)) return sqlite3_result_null(ctx);
  dbc::DeclType d = sybDeclType(type);
  const std::string &n = d.name;
  // Money and numeric values in their stored form, by their value.
  const std::optional<dbc::Decimal> exact =
      sqlite3_value_type(v) == SQLITE_BLOB ? decimalOf(v) : std::nullopt;
  if (n == "INT" || n == "INTEGER" || n == "SMALLINT" || n == "TINYINT" || n == "BIT") {
    double x = exact ? exact->truncated(0).toDouble() : sqlite3_value_double(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
      // A text converts to an integer type only when it is a whole number.
      std::string t = textArg(v);
      size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
      std::string_view digits =
          b == std::string::npos ? "" : std::string_view(t).substr(b, e + 1 - b);
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        std::string text = "Syntax error during implicit conversion of VARCHAR value '" + t +
                           "' to a " + n + " field.";
        return sqlite3_result_error(ctx, text.c_str(), -1);
      }
      x = std::strtod(t.c_str(), nullptr);
    }
    double lo = n == "TINYINT"    ? 0
                : n == "SMALLINT" ? -32768
                : n == "BIT"      ? -2147483648.0
                                  : -2147483648.0;
    double hi = n == "TINYINT" ? 255 : n == "SMALLINT" ? 32767 : 2147483647.0;
    x = std::trunc(x);
    if (x < lo || x > hi)
      return sqlite3_result_error(ctx, "Arithmetic overflow during implicit conversion.", -1);
    return sqlite3_result_int64(ctx, n == "BIT" ? x != 0 : static_cast<int64_t>(x));
  }
  if (n == "FLOAT" || n == "REAL" || n == "DOUBLE PRECISION" || n == "NUMERIC" || n == "DECIMAL" ||
      n == "MONEY" || n == "SMALLMONEY") {
    double x = exact ? exact->toDouble() : sqlite3_value_double(v);
    if (n == "NUMERIC" || n == "DECIMAL" || n == "MONEY" || n == "SMALLMONEY") {
      int scale = n == "MONEY" || n == "SMALLMONEY" ? 4
                  : d.nargs >= 2                    ? static_cast<int>(d.arg2)
                                                    : 0;
      if (scale >= 0 && scale <= 38 && exactConversion(ctx, v, scale)) return;
      double f = std::pow(10.0, scale);
      x = std::round(x * f) / f;
    }
    return sqlite3_result_double(ctx, x);
  }
  if (n == "DATETIME" || n == "SMALLDATETIME") {
    dbc::DateTime dt;
    if (!dateArg(conOf(ctx), v, dt))
      return sqlite3_result_error(
          ctx, "Syntax error during implicit conversion of VARCHAR value to a DATETIME field.", -1);
    // A smalldatetime: to the minute.
    if (!storedDateValue(n, dt))
      return sqlite3_result_error(ctx,
                                  "Arithmetic overflow during implicit conversion of a value to "
                                  "a SMALLDATETIME field.",
                                  -1);
    return resultDate(ctx, dt);
  }
  if (n == "BINARY" || n == "VARBINARY" || n == "IMAGE") {
    const void *p = sqlite3_value_blob(v);
    int len = sqlite3_value_bytes(v);
    if (d.nargs >= 1 && d.arg1 > 0 && len > d.arg1) len = static_cast<int>(d.arg1);
    return sqlite3_result_blob(ctx, p, len, SQLITE_TRANSIENT);
  }
  // Character types: the value's text, cut to the declared length; a
  // blob as hexadecimal digits.
  std::string t;
  if (exact) {
    t = exact->text();
  } else if (sqlite3_value_type(v) == SQLITE_BLOB) {
    const unsigned char *p = static_cast<const unsigned char *>(sqlite3_value_blob(v));
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < sqlite3_value_bytes(v); i++) {
      t += hex[p[i] >> 4];
      t += hex[p[i] & 15];
    }
  } else {
    t = textArg(v);
    // A datetime (stored as its canonical text) in the style asked, else
    // the default one.
    dbc::DateTime dt;
    if (sqlite3_value_type(v) == SQLITE_TEXT && t.size() == 23 && dbc::parseIsoText(t, dt)) {
      int style = argc == 3 && !isNull(argv[2]) ? sqlite3_value_int(argv[2]) : 0;
      std::string styled = styledDateText(dt, style);
      if (styled.empty())
        return sqlite3_result_error(
            ctx, ("The style " + std::to_string(style) + " is not a datetime style.").c_str(), -1);
      t = styled;
    }
  }
  size_t len = d.nargs >= 1 && d.arg1 > 0 ? static_cast<size_t>(d.arg1)
               : n == "TEXT"              ? t.size()
                                          : 30;
  if (t.size() > len) t.resize(len);
  if (n == "CHAR" || n == "NCHAR") t.resize(len, ' ');
  sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// LIKE, case-sensitive: '%', '_', '[set]', '[^set]' and an escape
// character; on blobs the bytes compare.
void likeFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // like(pattern, value [, escape])
  if (isNull(argv[0]) || isNull(argv[1]) || (argc == 3 && isNull(argv[2])))
    return sqlite3_result_null(ctx);
  int esc = -1;
  if (argc == 3) {
    std::string e = textArg(argv[2]);
    if (e.size() != 1)
      return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
    esc = static_cast<unsigned char>(e[0]);
  }
  std::string p = textArg(argv[0]);
  std::string s;
  if (sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
    const char *b = static_cast<const char *>(sqlite3_value_blob(argv[1]));
    if (b) s.assign(b, static_cast<size_t>(sqlite3_value_bytes(argv[1])));
  } else {
    s = textArg(argv[1]);
  }
  if (p.size() > 50000) return sqlite3_result_error(ctx, "LIKE pattern is too long", -1);
  dbc::LikeOptions opt;
  opt.escape = esc;
  opt.sets = true;
  sqlite3_result_int(ctx, dbc::likeMatch(p, s, opt));
}

// Date texts compare as the dates they name; texts that name none compare
// as texts, after them.
int dateCollation(void *arg, int la, const void *a, int lb, const void *b) {
  CS_CONNECTION *con = static_cast<CS_CONNECTION *>(arg);
  std::string_view x(static_cast<const char *>(a), static_cast<size_t>(la));
  std::string_view y(static_cast<const char *>(b), static_cast<size_t>(lb));
  dbc::DateTime dx, dy;
  bool okx = parseDateText(x, con->dateFormat, dx), oky = parseDateText(y, con->dateFormat, dy);
  if (okx && oky) {
    // (As datetimes: a text's milliseconds on the server's tick.)
    dateOnTick(dx);
    dateOnTick(dy);
    int64_t mx = msOf(dx), my = msOf(dy);
    return mx < my ? -1 : mx > my ? 1 : 0;
  }
  if (okx != oky) return okx ? -1 : 1;
  int c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The dialect's functions. tsql_fit is called from the width triggers of
// the schema as well.
const dbc::SqlFunction Functions[] = {
    {"round", 2, roundFn, true, dbc::SqlFunction::Schema},
    {"log", 1, logFn, true},
    {"cot", 1, cotFn, true},
    {"atn2", 2, atn2Fn, true},
    {"rand", 0, randFn, false},
    {"rand", 1, randFn, false},
    {"convert", 2, convertFn, false},
    {"convert", 3, convertFn, false},
    {"datepart", 2, datepartFn, false},
    {"datename", 2, datenameFn, false},
    {"dateadd", 3, dateaddFn, false},
    {"datediff", 3, datediffFn, false},
    {"tsql_date", 1, tsqlDateFn, false},
    {"tsql_div", 2, divFn, true},
    {"tsql_mod", 2, modFn, true},
    {"like", 2, likeFn, true},
    {"tsql_nz", 1, nonZeroFn, true},
    {"tsql_identity", 0, identityFn, false, dbc::SqlFunction::Schema},
    {"tsql_identity", 1, identityFn, false, dbc::SqlFunction::Schema},
    {"tsql_raise", 1, raiseFn, false},
    {"tsql_fit", 2, fitFn, false, dbc::SqlFunction::Schema},
    {"tsql_fit", 3, fitFn, false, dbc::SqlFunction::Schema},
    {"tsql_fits", 2, fitsFn, false, dbc::SqlFunction::Schema},
    {"tsql_prefit", 2, prefitFn, false, dbc::SqlFunction::Schema},
    {"tsql_fits", 3, fitsFn, false, dbc::SqlFunction::Schema},
    {"like", 3, likeFn, true},
};

} // namespace

dbc::SqlFunctions dialectFunctions() { return Functions; }

void registerDialect(sqlite3 *db, CS_CONNECTION *con) {
  dbc::registerFunctions(db, stringFunctions(), con);
  dbc::registerFunctions(db, Functions, con);
  dbc::registerFunctions(db, numericFunctions(), con);
  registerNumericAggregates(db);
  static const std::string manyRows = messageText(ServerSubqueryRows, {});
  dbc::registerSingleRow(db, SingleRowFunction, manyRows.c_str());
  dbc::registerFunctions(db, catalogFunctions(), con);
  sqlite3_create_collation(db, "sybdate", SQLITE_UTF8, con, dateCollation);
  sqlite3_create_collation(db, "sybmoney", SQLITE_UTF8, nullptr, moneyCollation);
}

} // namespace ct
