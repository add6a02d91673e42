// Describe, bind and fetch: the row results of a command.
//
// A column's description comes from its declared type (the Sybase type
// names tables are created with) or, for an expression, from the storage
// class of its first value; an unaliased expression has no name. ct_fetch
// returns one row per call, converting each bound column to its bound type:
// indicator -1 for NULL, 0 whole, the full length when cut. A value that does
// not convert fails the row (CS_ROW_FAIL) after a client message; the
// fetch goes on with the next row.
#include "ctint.h"
#include "ctextra.h"
#include "catalog/sybtypes.h"
#include "dialect/dialect.h"

#include "bytecopy.h"
#include "dbdecimal.h"
#include "dbdeckey.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ct {

namespace {

// A name as a client could have written it: an identifier, not an
// expression's text.
bool plainName(const char *n) {
  if (!n || !*n || std::isdigit(static_cast<unsigned char>(*n))) return false;
  for (const char *p = n; *p; p++)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr("_@#$", *p)) return false;
  return true;
}

bool exactColumn(const Column &c) {
  return c.datatype == CS_NUMERIC_TYPE || c.datatype == CS_DECIMAL_TYPE ||
         c.datatype == CS_MONEY_TYPE || c.datatype == CS_MONEY4_TYPE;
}

bool dateColumn(const Column &c) {
  return c.datatype == CS_DATETIME_TYPE || c.datatype == CS_DATETIME4_TYPE;
}

// The scale a whole number or double of an exact column shows; -1 for
// other columns.
int exactScale(const Column &c) {
  if (c.datatype == CS_MONEY_TYPE || c.datatype == CS_MONEY4_TYPE) return 4;
  if (c.datatype == CS_NUMERIC_TYPE || c.datatype == CS_DECIMAL_TYPE) return c.scale;
  return -1;
}

std::string_view textOf(sqlite3_value *v) {
  const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// The text of a money value at its four decimals: stored values have them,
// an expression's text (a variable's number read as money) may not.
std::string_view moneyText(const Column &c, std::string_view text, std::string &scratch) {
  if (c.datatype != CS_MONEY_TYPE && c.datatype != CS_MONEY4_TYPE) return text;
  size_t dot = text.find('.');
  if (dot != std::string_view::npos && text.size() - dot == 5) return text;
  std::optional<dbc::Decimal> d = dbc::Decimal::parse(text);
  if (!d) return text;
  scratch = d->rounded(4).text();
  return scratch;
}

// The value v of column c, read in the column's terms.
Value columnValue(const Column &c, sqlite3_value *sv) {
  Value v;
  switch (sqlite3_value_type(sv)) {
  case SQLITE_NULL: return v;
  case SQLITE_INTEGER:
    v.kind = Value::Int;
    v.i = sqlite3_value_int64(sv);
    // An exact number stored whole still shows its column's scale.
    v.scale = exactScale(c);
    return v;
  case SQLITE_FLOAT:
    v.kind = Value::Real;
    v.r = sqlite3_value_double(sv);
    v.scale = exactScale(c);
    return v;
  case SQLITE_BLOB: {
    const char *p = static_cast<const char *>(sqlite3_value_blob(sv));
    const std::string_view bytes(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(sv)));
    // Money and numeric values in their stored form: a whole number as
    // such (showing the column's scale), any other as the text of its
    // digits at the column's scale, which every exact reader takes.
    if (exactColumn(c) && dbc::isDecimalKey(bytes)) {
      v.scale = exactScale(c);
      if (dbc::keyInteger(bytes, v.i)) {
        v.kind = Value::Int;
        return v;
      }
      dbc::keyText(bytes, exactScale(c), v.s);
      v.kind = Value::Text;
      return v;
    }
    v.kind = Value::Blob;
    v.s.assign(bytes);
    return v;
  }
  default: {
    std::string scratch;
    v.kind = Value::Text;
    v.s = std::string(moneyText(c, textOf(sv), scratch));
    if (dateColumn(c) && storedDate(v.s, v.dt))
      v.kind = Value::Date;
    else if (c.usertype == 1 && v.s.size() < static_cast<size_t>(c.maxlength))
      v.s.resize(static_cast<size_t>(c.maxlength), ' '); // CHAR(n) reads back padded
    return v;
  }
  }
}

// How ct_fetch writes a bound column, chosen once by ct_bind from the
// column's description and the bound type. A direct road takes the storage
// classes it is written for; every other value, and every value it cannot
// write, goes the general road (columnValue, convertValue), which also
// raises the messages. Both give the same bytes.
enum Plan : int {
  PlanGeneral = 0,
  PlanInteger,    // TINYINT, BIT, SMALLINT or INT target: a whole number
  PlanFloat,      // REAL or FLOAT target: a number
  PlanChar,       // CHAR target of a column not CHAR(n), exact or a date
  PlanCharPadded, // CHAR target of a CHAR(n) column: text padded to n
  PlanCharExact,  // CHAR target of a NUMERIC, DECIMAL, MONEY or SMALLMONEY column
  PlanDate,       // DATETIME or DATETIME4 target of a datetime column: its stored text
  PlanBinary,     // BINARY target: bytes
};

int planFor(const Column &c, CS_INT datatype) {
  switch (datatype) {
  case CS_TINYINT_TYPE:
  case CS_BIT_TYPE:
  case CS_SMALLINT_TYPE:
  case CS_INT_TYPE: return PlanInteger;
  case CS_REAL_TYPE:
  case CS_FLOAT_TYPE: return PlanFloat;
  case CS_CHAR_TYPE:
    if (dateColumn(c)) return PlanGeneral;
    if (exactColumn(c)) return PlanCharExact;
    return c.usertype == 1 ? PlanCharPadded : PlanChar;
  case CS_DATETIME_TYPE:
  case CS_DATETIME4_TYPE: return dateColumn(c) ? PlanDate : PlanGeneral;
  case CS_BINARY_TYPE: return PlanBinary;
  default: return PlanGeneral;
  }
}

// Writes a whole number into an integer target; false when it does not fit.
bool putWhole(int64_t x, CS_INT datatype, void *dst, CS_INT &out) {
  switch (datatype) {
  case CS_INT_TYPE: {
    if (x < INT32_MIN || x > INT32_MAX) return false;
    int32_t y = static_cast<int32_t>(x);
    std::memcpy(dst, &y, 4);
    out = 4;
    return true;
  }
  case CS_SMALLINT_TYPE: {
    if (x < INT16_MIN || x > INT16_MAX) return false;
    int16_t y = static_cast<int16_t>(x);
    std::memcpy(dst, &y, 2);
    out = 2;
    return true;
  }
  case CS_TINYINT_TYPE:
  case CS_BIT_TYPE: {
    if (datatype == CS_TINYINT_TYPE && (x < 0 || x > UINT8_MAX)) return false;
    uint8_t y = static_cast<uint8_t>(datatype == CS_BIT_TYPE ? x != 0 : x);
    std::memcpy(dst, &y, 1);
    out = 1;
    return true;
  }
  default: return false;
  }
}

// The direct road of plan: true when it wrote the value (c Ok or Cut).
bool directValue(const Column &col, const Binding &b, sqlite3_value *v, int type, Conv &c,
                 CS_INT &out, CS_INT &full) {
  switch (b.plan) {
  case PlanInteger:
    c = Conv::Ok;
    return type == SQLITE_INTEGER && putWhole(sqlite3_value_int64(v), b.fmt.datatype, b.buf, out);
  case PlanFloat: {
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
    double d = type == SQLITE_INTEGER ? static_cast<double>(sqlite3_value_int64(v))
                                      : sqlite3_value_double(v);
    c = Conv::Ok;
    if (b.fmt.datatype == CS_FLOAT_TYPE) {
      std::memcpy(b.buf, &d, 8);
      out = 8;
      return true;
    }
    if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
    float f = static_cast<float>(d);
    std::memcpy(b.buf, &f, 4);
    out = 4;
    return true;
  }
  case PlanChar:
  case PlanCharPadded:
  case PlanCharExact:
    if (type == SQLITE_TEXT) {
      size_t padTo = b.plan == PlanCharPadded ? static_cast<size_t>(col.maxlength) : 0;
      std::string scratch;
      std::string_view text =
          b.plan == PlanCharExact ? moneyText(col, textOf(v), scratch) : textOf(v);
      c = putText(text, b.fmt, b.buf, out, full, padTo);
      return true;
    }
    if (type == SQLITE_BLOB && b.plan == PlanCharExact) {
      // The stored form's digits at the column's scale, written in place
      // (keyChars) or, rounded or long, through columnValue's text.
      char buf[ExactCharsSize];
      const char *p = static_cast<const char *>(sqlite3_value_blob(v));
      const std::string_view key(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      const size_t n = dbc::keyChars(key, exactScale(col), buf, sizeof buf);
      if (n == 0) return false;
      c = putText(std::string_view(buf, n), b.fmt, b.buf, out, full);
      return true;
    }
    if (type == SQLITE_INTEGER || (type == SQLITE_FLOAT && b.plan == PlanCharExact)) {
      char buf[ExactCharsSize];
      std::string_view text =
          type == SQLITE_INTEGER
              ? exactChars(static_cast<int64_t>(sqlite3_value_int64(v)), exactScale(col), buf)
              : exactChars(sqlite3_value_double(v), exactScale(col), buf);
      if (text.empty()) return false;
      c = putText(text, b.fmt, b.buf, out, full);
      return true;
    }
    return false;
  case PlanDate: {
    dbc::DateTime dt;
    if (type != SQLITE_TEXT || !storedDate(textOf(v), dt)) return false;
    c = putDateTime(dt, b.fmt.datatype, b.buf, out);
    return c == Conv::Ok;
  }
  case PlanBinary: {
    if (type != SQLITE_BLOB || exactColumn(col)) return false;
    const char *p = static_cast<const char *>(sqlite3_value_blob(v));
    c = putBinary(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))), b.fmt,
                  b.buf, out, full);
    return true;
  }
  default: return false;
  }
}

} // namespace

// What the statement's text says expression column i yields, read once per
// statement text.
static ExprType expressionKind(CS_COMMAND *cmd, int i) {
  static thread_local struct {
    const sqlite3_stmt *h = nullptr;
    std::string text;
    std::vector<ExprType> kinds;
  } last;
  sqlite3_stmt *h = cmd->st.handle();
  const char *text = sqlite3_sql(h);
  if (!text) return {};
  // (The kinds of a text with variables depend on their declarations.)
  if (last.h != h || last.text != text ||
      (cmd->con->variableTypes && !cmd->con->variableTypes->empty())) {
    last.kinds = resultKinds(cmd->con, h);
    last.h = h;
    last.text = text;
  }
  return static_cast<size_t>(i) < last.kinds.size() ? last.kinds[static_cast<size_t>(i)]
                                                    : ExprType{};
}

Column describeColumn(CS_COMMAND *cmd, int i) {
  sqlite3_stmt *h = cmd->st.handle();
  Column c;
  const char *name = sqlite3_column_name(h, i);
  const char *origin = sqlite3_column_origin_name(h, i);
  c.name = origin || plainName(name) ? (name ? name : "") : "";
  std::string_view decl = cmd->st.declType(i);
  if (!decl.empty()) {
    dbc::DeclType d = sybDeclType(decl);
    if (const SybType *t = findSybType(d.name)) {
      c.datatype = t->datatype;
      c.usertype = t->usertype;
      c.maxlength = t->maxlength ? t->maxlength : (d.nargs >= 1 && d.arg1 > 0 ? d.arg1 : 1);
      if (t->datatype == CS_NUMERIC_TYPE || t->datatype == CS_DECIMAL_TYPE) {
        c.precision = d.nargs >= 1 ? static_cast<CS_INT>(d.arg1) : 18;
        c.scale = d.nargs >= 2 ? static_cast<CS_INT>(d.arg2) : 0;
      } else if (t->datatype == CS_MONEY_TYPE || t->datatype == CS_MONEY4_TYPE) {
        c.precision = t->datatype == CS_MONEY_TYPE ? 19 : 10;
        c.scale = 4;
      }
    } else {
      c.maxlength = 255;
    }
  } else {
    // An expression: a date when its text says so (dates are stored as
    // text), money or numeric when its text says so and its first value is
    // a number, else the storage class of its first value, else (no value)
    // the kind its text gives.
    int type = cmd->haveRow ? cmd->st.type(i) : SQLITE_NULL;
    ExprType et = expressionKind(cmd, i);
    ExprKind kind = et.kind;
    if (type != SQLITE_TEXT && type != SQLITE_NULL && kind != ExprKind::Money &&
        kind != ExprKind::Numeric)
      kind = ExprKind::Unknown;
    // (An exact result comes in the stored form, or as a text of an older
    // table's money.)
    bool number = type != SQLITE_BLOB && type != SQLITE_TEXT;
    if (type == SQLITE_TEXT && (kind == ExprKind::Money || kind == ExprKind::Numeric)) {
      const char *x = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
      number = x && dbc::Decimal::parse(x).has_value();
    }
    if (type == SQLITE_BLOB && (kind == ExprKind::Money || kind == ExprKind::Numeric))
      number = dbc::isDecimalKey(cmd->st.blob(i));
    if (number && (kind == ExprKind::Money || kind == ExprKind::Numeric))
      type = -2;
    else if (kind == ExprKind::Date || kind == ExprKind::Date4)
      type = -1;
    else if (type == SQLITE_NULL && kind == ExprKind::Int)
      type = SQLITE_INTEGER;
    else if (type == SQLITE_NULL && kind == ExprKind::Float)
      type = SQLITE_FLOAT;
    else if (type == SQLITE_NULL && kind == ExprKind::Binary)
      type = SQLITE_BLOB;
    switch (type) {
    case -1:
      c.datatype = kind == ExprKind::Date ? CS_DATETIME_TYPE : CS_DATETIME4_TYPE;
      c.maxlength = kind == ExprKind::Date ? 8 : 4;
      break;
    case -2:
      c.datatype = kind == ExprKind::Money ? CS_MONEY_TYPE : CS_NUMERIC_TYPE;
      c.maxlength = kind == ExprKind::Money ? 8 : 35;
      c.precision = kind == ExprKind::Money ? 19 : et.precision;
      c.scale = kind == ExprKind::Money ? 4 : et.scale;
      break;
    case SQLITE_INTEGER: {
      int64_t v = cmd->haveRow ? cmd->st.integer(i) : 0;
      c.datatype = v >= INT32_MIN && v <= INT32_MAX ? CS_INT_TYPE : CS_FLOAT_TYPE;
      c.maxlength = c.datatype == CS_INT_TYPE ? 4 : 8;
      break;
    }
    case SQLITE_FLOAT:
      c.datatype = CS_FLOAT_TYPE;
      c.maxlength = 8;
      break;
    case SQLITE_BLOB:
      c.datatype = CS_BINARY_TYPE;
      c.maxlength = 255;
      break;
    default:
      c.datatype = CS_CHAR_TYPE;
      c.maxlength = 255;
      break;
    }
  }
  // Nullable unless a NOT NULL column of a table.
  c.status = CS_CANBENULL;
  const char *table = sqlite3_column_table_name(h, i);
  const char *schema = sqlite3_column_database_name(h, i);
  int notNull = 0, primary = 0, autoinc = 0;
  if (table && origin &&
      sqlite3_table_column_metadata(sqlite3_db_handle(h), schema, table, origin, nullptr, nullptr,
                                    &notNull, &primary, &autoinc) == SQLITE_OK &&
      notNull)
    c.status = 0;
  return c;
}

namespace {

// Writes the outcome of a conversion: CS_SUCCEED, or CS_ROW_FAIL after a
// client message.
CS_RETCODE finish(CS_COMMAND *cmd, int i, const Binding &b, Conv c, CS_INT out, CS_INT full) {
  if (b.copied) *b.copied = out;
  if (c == Conv::Ok || c == Conv::Cut) {
    if (b.indicator)
      *b.indicator = c == Conv::Cut ? static_cast<CS_SMALLINT>(std::min(full, 32767)) : 0;
    return CS_SUCCEED;
  }
  if (b.indicator) *b.indicator = -1; // before the callback runs
  clientMessage(
      nullptr, cmd->con, CS_SV_API_FAIL, c == Conv::Overflow ? ClientOverflow : ClientConversion,
      c == Conv::Overflow
          ? "ct_fetch(): the value does not fit the bound type of column " + std::to_string(i + 1)
          : "ct_fetch(): the value does not convert to the bound type of column " +
                std::to_string(i + 1));
  return CS_ROW_FAIL;
}

} // namespace

// The general road: NULL, and every value a direct road leaves.
CS_RETCODE storeGeneral(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  Value v = columnValue(cmd->cols[static_cast<size_t>(i)], sv);
  if (v.kind == Value::Null) {
    if (b.indicator) *b.indicator = -1;
    if (b.copied) *b.copied = 0;
    if (b.buf && b.fmt.maxlength > 0 && (b.fmt.format & CS_FMT_NULLTERM))
      static_cast<char *>(b.buf)[0] = '\0';
    return CS_SUCCEED;
  }
  CS_INT out = 0, full = 0;
  Conv c = convertValue(v, b.fmt, b.buf, out, full, cmd->con->dateFormat);
  return finish(cmd, i, b, c, out, full);
}

namespace {

// A value written whole: its length and indicator 0.
inline CS_RETCODE stored(const Binding &b, CS_INT out) {
  if (b.copied) *b.copied = out;
  if (b.indicator) *b.indicator = 0;
  return CS_SUCCEED;
}

// A NULL: indicator -1, length 0, and an empty text in a NUL-terminated
// target (what the general road writes).
inline CS_RETCODE storedNull(const Binding &b) {
  if (b.indicator) *b.indicator = -1;
  if (b.copied) *b.copied = 0;
  if (b.buf && b.fmt.maxlength > 0 && (b.fmt.format & CS_FMT_NULLTERM))
    static_cast<char *>(b.buf)[0] = '\0';
  return CS_SUCCEED;
}

// The store of every plan: the direct road of b's plan, else the general
// one.
CS_RETCODE storeAny(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  const int type = sqlite3_value_type(sv);
  if (type == SQLITE_NULL) return storedNull(b);
  CS_INT out = 0, full = 0;
  Conv c = Conv::Ok;
  if (type != SQLITE_NULL &&
      directValue(cmd->cols[static_cast<size_t>(i)], b, sv, type, c, out, full)) {
    if (c != Conv::Ok) return finish(cmd, i, b, c, out, full);
    return stored(b, out);
  }
  return storeGeneral(cmd, i, b, sv);
}

// The stores of the everyday bindings, chosen by storeFor: each writes the
// storage class its road is written for, with the checks of its target
// decided at the bind, and hands every other value to storeAny.

// An INT (T int32_t) or SMALLINT (int16_t) target of a whole number.
template <typename T>
CS_RETCODE storeWhole(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  if (sqlite3_value_type(sv) == SQLITE_INTEGER) {
    const int64_t x = sqlite3_value_int64(sv);
    if (x >= std::numeric_limits<T>::min() && x <= std::numeric_limits<T>::max()) {
      const T y = static_cast<T>(x);
      std::memcpy(b.buf, &y, sizeof y);
      return stored(b, sizeof y);
    }
  }
  return storeAny(cmd, i, b, sv);
}

// A NUL-terminated CHAR target of a text that fits it.
CS_RETCODE storeText(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  const int type = sqlite3_value_type(sv);
  if (type == SQLITE_NULL) return storedNull(b);
  if (type == SQLITE_TEXT) {
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(sv));
    const int n = sqlite3_value_bytes(sv);
    if (p && n < b.fmt.maxlength) {
      char *d = static_cast<char *>(b.buf);
      CopyValueBytes(d, p, static_cast<size_t>(n));
      d[n] = '\0';
      return stored(b, n + 1);
    }
  }
  return storeAny(cmd, i, b, sv);
}

// A NUL-terminated CHAR target of a CHAR(n) column's text that fits it
// padded to n.
CS_RETCODE storePadded(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  const int type = sqlite3_value_type(sv);
  if (type == SQLITE_NULL) return storedNull(b);
  if (type == SQLITE_TEXT) {
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(sv));
    const size_t n = static_cast<size_t>(sqlite3_value_bytes(sv));
    const size_t padTo =
        static_cast<size_t>(std::max(cmd->cols[static_cast<size_t>(i)].maxlength, 0));
    const size_t len = std::max(n, padTo);
    if (p && len < static_cast<size_t>(b.fmt.maxlength)) {
      char *d = static_cast<char *>(b.buf);
      CopyValueBytes(d, p, n);
      std::memset(d + n, ' ', len - n);
      d[len] = '\0';
      return stored(b, static_cast<CS_INT>(len + 1));
    }
  }
  return storeAny(cmd, i, b, sv);
}

// A DATETIME target of a datetime column's stored text.
CS_RETCODE storeDatetime(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  dbc::DateTime dt;
  if (sqlite3_value_type(sv) == SQLITE_TEXT && storedDate(textOf(sv), dt)) {
    CS_INT out = 0;
    putDateTime(dt, CS_DATETIME_TYPE, b.buf, out); // always fits 8 bytes
    return stored(b, out);
  }
  return storeAny(cmd, i, b, sv);
}

// A CHAR target of an exact column's number, shown at the column's scale.
CS_RETCODE storeExactChar(CS_COMMAND *cmd, int i, const Binding &b, sqlite3_value *sv) {
  const int type = sqlite3_value_type(sv);
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
    char buf[ExactCharsSize];
    std::string_view text =
        type == SQLITE_FLOAT
            ? exactChars(sqlite3_value_double(sv), b.scale, buf)
            : exactChars(static_cast<int64_t>(sqlite3_value_int64(sv)), b.scale, buf);
    if (!text.empty()) {
      CS_INT out = 0, full = 0;
      const Conv c = putText(text, b.fmt, b.buf, out, full);
      return c == Conv::Ok ? stored(b, out) : finish(cmd, i, b, c, out, full);
    }
  } else if (type == SQLITE_BLOB) {
    // The stored form's digits, when they need no rounding.
    char buf[ExactCharsSize];
    const char *p = static_cast<const char *>(sqlite3_value_blob(sv));
    const size_t n =
        dbc::keyChars(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(sv))),
                      b.scale, buf, sizeof buf);
    if (n) {
      CS_INT out = 0, full = 0;
      const Conv c = putText(std::string_view(buf, n), b.fmt, b.buf, out, full);
      return c == Conv::Ok ? stored(b, out) : finish(cmd, i, b, c, out, full);
    }
  }
  return storeAny(cmd, i, b, sv);
}

// The store of a binding of plan with format fmt.
StoreFn storeFor(int plan, const CS_DATAFMT &fmt) {
  switch (plan) {
  case PlanInteger:
    return fmt.datatype == CS_INT_TYPE        ? storeWhole<int32_t>
           : fmt.datatype == CS_SMALLINT_TYPE ? storeWhole<int16_t>
                                              : storeAny;
  case PlanChar: return fmt.format == CS_FMT_NULLTERM ? storeText : storeAny;
  case PlanCharPadded: return fmt.format == CS_FMT_NULLTERM ? storePadded : storeAny;
  case PlanDate: return fmt.datatype == CS_DATETIME_TYPE ? storeDatetime : storeAny;
  case PlanCharExact: return storeExactChar;
  default: return storeAny;
  }
}

} // namespace

CS_RETCODE bindValue(CS_COMMAND *cmd, int i, const Binding &b) {
  return (b.store ? b.store : storeAny)(cmd, i, b, sqlite3_column_value(cmd->st.handle(), i));
}

} // namespace ct

using namespace ct;

namespace {

bool onRowResult(CS_COMMAND *cmd, const char *call, CS_INT item) {
  if (!cmd) return false;
  if (cmd->phase != Phase::Rows && cmd->phase != Phase::RowsEnded) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientWrongState,
                  std::string(call) + ": no row result is current");
    return false;
  }
  if (item < 1 || static_cast<size_t>(item) > cmd->cols.size()) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  std::string(call) + ": no column " + std::to_string(item));
    return false;
  }
  return true;
}

} // namespace

extern "C" {

CS_RETCODE ct_describe(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *fmt) {
  if (callLogOn()) logCall("ct_describe(" + std::to_string(item) + ")");
  if (cmd && takeCallFault(cmd->con, "ct_describe")) return CS_FAIL;
  if (!fmt || !onRowResult(cmd, "ct_describe()", item)) return CS_FAIL;
  const Column &c = cmd->cols[static_cast<size_t>(item - 1)];
  std::memset(fmt, 0, sizeof *fmt);
  size_t n = std::min(c.name.size(), sizeof fmt->name - 1);
  std::memcpy(fmt->name, c.name.data(), n);
  fmt->namelen = static_cast<CS_INT>(n);
  fmt->datatype = c.datatype;
  fmt->maxlength = c.maxlength;
  fmt->precision = c.precision;
  fmt->scale = c.scale;
  fmt->status = c.status;
  fmt->usertype = c.usertype;
  fmt->count = 1;
  return CS_SUCCEED;
}

CS_RETCODE ct_bind(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *fmt, CS_VOID *buf, CS_INT *copied,
                   CS_SMALLINT *indicator) {
  if (callLogOn())
    logCall("ct_bind(" + std::to_string(item) + ", " + std::to_string(fmt ? fmt->datatype : -1) +
            ", " + std::to_string(fmt ? fmt->format : -1) + ", " +
            std::to_string(fmt ? fmt->maxlength : -1) + ")");
  if (!onRowResult(cmd, "ct_bind()", item)) return CS_FAIL;
  Binding &b = cmd->binds[static_cast<size_t>(item - 1)];
  if (!fmt || !buf) { // unbinds the column
    b = Binding{};
    return CS_SUCCEED;
  }
  if (fmt->maxlength < 0 || (fmt->count != 0 && fmt->count != 1) || fmt->datatype < 0 ||
      fmt->datatype > CS_BOUNDARY_TYPE) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_bind(): invalid format for column " + std::to_string(item));
    return CS_FAIL;
  }
  b.bound = true;
  b.fmt = *fmt;
  const Column &col = cmd->cols[static_cast<size_t>(item - 1)];
  b.plan = planFor(col, fmt->datatype);
  b.scale = exactScale(col);
  b.store = storeFor(b.plan, b.fmt);
  // Fixed-size targets take their own size whatever maxlength says.
  switch (fmt->datatype) {
  case CS_TINYINT_TYPE:
  case CS_BIT_TYPE:
  case CS_SMALLINT_TYPE:
  case CS_INT_TYPE:
  case CS_REAL_TYPE:
  case CS_FLOAT_TYPE:
  case CS_DATETIME_TYPE:
  case CS_DATETIME4_TYPE:
  case CS_MONEY_TYPE:
  case CS_MONEY4_TYPE: break;
  case CS_NUMERIC_TYPE:
  case CS_DECIMAL_TYPE:
    if (fmt->maxlength < static_cast<CS_INT>(sizeof(CS_NUMERIC))) {
      clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                    "ct_bind(): buffer too short for column " + std::to_string(item));
      b = Binding{};
      return CS_FAIL;
    }
    break;
  default: break;
  }
  b.buf = buf;
  b.copied = copied;
  b.indicator = indicator;
  return CS_SUCCEED;
}

CS_RETCODE ct_fetch(CS_COMMAND *cmd, CS_INT, CS_INT, CS_INT, CS_INT *rows) {
  if (callLogOn()) logCall("ct_fetch()");
  if (rows) *rows = 0;
  if (!cmd) return CS_FAIL;
  if (cmd->phase == Phase::RowsEnded) return CS_END_DATA;
  if (cmd->phase != Phase::Rows) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientWrongState,
                  "ct_fetch(): no row result is current");
    return CS_FAIL;
  }
  if (cmd->needStep) {
    int rc = cmd->st.step();
    cmd->needStep = false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      sqliteMessage(cmd->con, errorOf(sqlite3_db_handle(cmd->st.handle())));
      cmd->phase = Phase::RowsEnded;
      cmd->haveRow = false;
      return CS_FAIL;
    }
    cmd->haveRow = rc == SQLITE_ROW;
  }
  if (!cmd->haveRow || (cmd->con->rowLimit > 0 && cmd->rowsRead >= cmd->con->rowLimit)) {
    cmd->phase = Phase::RowsEnded;
    cmd->st.reset();
    return CS_END_DATA;
  }
  cmd->needStep = true;
  cmd->rowsRead++;
  // A new row: ct_get_data reads each of its columns from the start.
  if (cmd->x) cmd->x->getItem = 0;
  CS_RETCODE result = CS_SUCCEED;
  sqlite3_stmt *st = cmd->st.handle();
  const size_t n = cmd->binds.size();
  const Binding *binds = cmd->binds.data();
  for (size_t i = 0; i < n; i++)
    if (binds[i].bound &&
        binds[i].store(cmd, static_cast<int>(i), binds[i],
                       sqlite3_column_value(st, static_cast<int>(i))) != CS_SUCCEED)
      result = CS_ROW_FAIL;
  if (rows) *rows = 1;
  return result;
}

} // extern "C"
