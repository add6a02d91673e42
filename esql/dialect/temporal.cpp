// The dialect's DATETIME and INTERVAL functions: the current time, EXTEND,
// DATETIME and INTERVAL literals, their arithmetic, and the order of
// INTERVAL texts.
#include "dbdeckey.h"
#include "dialect.h"
#include "fnshared.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace esql {

// The local time now, fraction in 10^-5 seconds.
DtFields now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  DtFields f;
  f.year = t.tm_year + 1900;
  f.month = t.tm_mon + 1;
  f.day = t.tm_mday;
  f.hour = t.tm_hour;
  f.minute = t.tm_min;
  f.second = t.tm_sec;
  f.fraction = static_cast<int>(ts.tv_nsec / 10000);
  return f;
}

namespace {

int firstOf(int q) { return (q >> 4) & 15; }
int lastOf(int q) { return q & 15; }

// Reads a DATETIME text whose first unit follows from its separators
// ("1996-01-15 10:20", "10:20:30", "01-15", "15 10", "30.5"); sets the
// units it holds. False when it is not such a text.
bool readDateTimeText(std::string_view s, DtFields &f, int &first, int &last) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // (Kept between calls: their room is reused.)
  thread_local std::vector<std::string_view> fields;
  thread_local std::string seps;
  fields.clear();
  seps.clear();
  size_t p = 0;
  while (p < s.size()) {
    size_t b = p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) p++;
    if (p == b && !(seps.size() && seps.back() == '.')) return false;
    fields.push_back(s.substr(b, p - b));
    if (p < s.size()) {
      if (std::string_view("- :.").find(s[p]) == std::string_view::npos) return false;
      seps += s[p++];
    }
  }
  if (fields.empty()) return false;
  // The unit of the first field, from the separator behind it.
  int unit;
  char s0 = seps.empty() ? 0 : seps[0];
  if (s0 == '-')
    unit = fields[0].size() == 4 ? TU_YEAR : TU_MONTH;
  else if (s0 == ' ')
    unit = TU_DAY;
  else if (s0 == ':')
    unit =
        seps.size() >= 2 && seps[1] == ':' ? TU_HOUR : (fields.size() == 2 ? TU_HOUR : TU_MINUTE);
  else if (s0 == '.')
    unit = TU_SECOND;
  else
    return false;
  first = unit;
  f = DtFields{};
  for (size_t i = 0; i < fields.size(); i++) {
    int v = 0;
    for (char c : fields[i].substr(0, unit > TU_SECOND ? 5 : 9)) v = v * 10 + (c - '0');
    if (unit > TU_SECOND) {
      std::string fr(fields[i].substr(0, 5));
      size_t digits = fr.size();
      fr.append(5 - digits, '0');
      f.fraction = std::atoi(fr.c_str());
      last = TU_SECOND + static_cast<int>(std::max<size_t>(digits, 1));
      if (last > TU_F5) last = TU_F5;
      return true;
    }
    dtSetField(f, unit, v);
    last = unit;
    if (i < seps.size()) {
      static const char Next[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};
      if (seps[i] != Next[unit]) return false;
      unit = unit == TU_SECOND ? TU_F1 : unit + 2;
    }
  }
  return true;
}
} // namespace

// A date or DATETIME value: its fields and the units it holds. Integers
// are day numbers; "mm/dd/yyyy" texts are dates.
bool readTemporal(sqlite3_value *v, DtFields &f, int &first, int &last) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    f = DtFields{};
    dateOfDayNumber(static_cast<int32_t>(sqlite3_value_int64(v)), f.year, f.month, f.day);
    first = TU_YEAR;
    last = TU_DAY;
    return true;
  }
  if (type != SQLITE_TEXT) return false;
  std::string_view s = textOf(v);
  // A DATETIME host variable with its qualifier.
  char kind;
  int16_t q;
  std::string_view text;
  if (readHostTag(s, kind, q, text)) {
    first = firstOf(q);
    last = lastOf(q);
    return kind == 'D' && dtParseText(text, first, last, f);
  }
  // A date's text as DBDATE orders it, else a DATETIME's.
  if (int32_t day = 0; dateFromText(s, day) == 0) {
    f = DtFields{};
    dateOfDayNumber(day, f.year, f.month, f.day);
    first = TU_YEAR;
    last = TU_DAY;
    return true;
  }
  return readDateTimeText(s, f, first, last);
}

namespace {

int unitIndex(int u) { return u > TU_SECOND ? 6 : u / 2; }
} // namespace

// The value in the units first to last: units above the value's own come
// from the current time, units below it are the first of their range.
void extendFields(DtFields &f, int vFirst, int vLast) {
  // (The clock is read only for a value that lacks leading units.)
  DtFields n;
  if (unitIndex(vFirst) > 0) n = now();
  static const int Units[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND, TU_F5};
  for (int u : Units) {
    if (unitIndex(u) < unitIndex(vFirst))
      dtSetField(f, u, dtField(n, u));
    else if (unitIndex(u) > unitIndex(vLast))
      dtSetField(f, u, u == TU_MONTH || u == TU_DAY ? 1 : 0);
  }
}

namespace {

// (The conversion triggers pass the same few qualifier texts with every
// row: the last one read is kept.)
int qualifierArg(sqlite3_value *v, bool interval) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return -1;
  thread_local std::string lastText;
  thread_local bool lastInterval = false;
  thread_local int lastQualifier = -1;
  std::string_view text = textOf(v);
  if (text != lastText || interval != lastInterval) {
    lastQualifier = parseQualifier(text, interval);
    lastText = text;
    lastInterval = interval;
  }
  return lastQualifier;
}
} // namespace

void todayFunction(sqlite3_context *ctx, int, sqlite3_value **) {
  DtFields n = now();
  sqlite3_result_int(ctx, dayNumber(n.year, n.month, n.day));
}

// esql_current(qualifier): the current time in the qualifier's units.
void currentFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int q = qualifierArg(argv[0], false);
  if (q < 0) {
    sqlite3_result_error(ctx, "invalid datetime qualifier", -1);
    return;
  }
  resultText(ctx, dtFormatText(now(), firstOf(q), lastOf(q)));
}

// esql_extend(value, qualifier).
void extendFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int q = qualifierArg(argv[1], false);
  if (q < 0) {
    sqlite3_result_error(ctx, "invalid datetime qualifier", -1);
    return;
  }
  DtFields f;
  int vf, vl;
  if (!readTemporal(argv[0], f, vf, vl)) {
    sqlite3_result_null(ctx);
    return;
  }
  extendFields(f, vf, vl);
  resultText(ctx, dtFormatText(f, firstOf(q), lastOf(q)));
}

namespace {

// The text of v (not NULL) in the fields of qualifier q (valid), as
// esql_datetime gives it; false when v has none.
bool datetimeText(sqlite3_value *v, int q, std::string &out) {
  DtFields f;
  int vf, vl;
  if (sqlite3_value_type(v) == SQLITE_TEXT && dtParseText(textOf(v), firstOf(q), lastOf(q), f)) {
    out = dtFormatText(f, firstOf(q), lastOf(q));
    return true;
  }
  if (!readTemporal(v, f, vf, vl)) return false;
  extendFields(f, vf, vl);
  // A field out of its range (a 13th month, a 30 February, a 24th hour)
  // is no DATETIME.
  if (!dtFieldsValid(f, firstOf(q), lastOf(q))) return false;
  out = dtFormatText(f, firstOf(q), lastOf(q));
  return true;
}

} // namespace

// esql_datetime(value, qualifier): a DATETIME literal, or a value stored
// into a DATETIME column, as the text of the qualifier's fields: a text
// of exactly those fields, or a date or DATETIME of other units extended
// to them; any other value fails the statement.
void datetimeFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int q = qualifierArg(argv[1], false);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  // A text already in the qualifier's stored form is given back as it is.
  if (q >= 0 && sqlite3_value_type(argv[0]) == SQLITE_TEXT &&
      dtIsStoredText(textOf(argv[0]), firstOf(q), lastOf(q))) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  // A column of one field keeps its value as a number (its numeric
  // affinity makes one of its stored text).
  if (q >= 0 && firstOf(q) == lastOf(q) && firstOf(q) <= TU_SECOND &&
      sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    DtFields f;
    dtSetField(
        f, firstOf(q),
        static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_value_int64(argv[0]), -1, 10000)));
    if (dtFieldsValid(f, firstOf(q), lastOf(q))) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
  }
  std::string out;
  if (q < 0 || !datetimeText(argv[0], q, out)) {
    sqlite3_result_error(ctx, "invalid datetime literal", -1);
    return;
  }
  resultText(ctx, out);
}

// esql_dtform(value, qualifier): a value a statement gives a DATETIME
// column, or compares with one, that may be of characters: a text is read
// as a literal of the column's fields (dtReadCharacter), a DATETIME host
// value and a day number (a DATE's value) extended to them, each in the
// column's stored form before the column's numeric affinity could make a
// number of it; a value that is none of these fails the statement.
void datetimeFormFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  const int q = qualifierArg(argv[1], false);
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL || q < 0) {
    sqlite3_result_value(ctx, v);
    return;
  }
  DtFields f;
  int vf, vl, rc = ErrDateTimeConvert;
  std::string_view text = type == SQLITE_TEXT ? textOf(v) : std::string_view();
  char kind;
  int16_t tagged;
  std::string_view body;
  const bool characters = type == SQLITE_TEXT && !readHostTag(text, kind, tagged, body);
  if (characters) {
    rc = dtReadCharacter(text, firstOf(q), lastOf(q), f);
  } else if (type == SQLITE_INTEGER || type == SQLITE_TEXT) {
    rc = ErrDateTimeField;
    if (readTemporal(v, f, vf, vl)) {
      extendFields(f, vf, vl);
      if (dtFieldsValid(f, firstOf(q), lastOf(q))) rc = 0;
    }
  }
  if (rc == 0) {
    resultText(ctx, dtFormatText(f, firstOf(q), lastOf(q)));
    return;
  }
  std::string message = datetimeErrorText(rc);
  if (characters) message += ": " + std::string(text.substr(0, 64));
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// esql_interval(text, qualifier): an INTERVAL literal in its stored text.
void intervalFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int q = qualifierArg(argv[1], true);
  intrvl_t v{};
  std::string out;
  if (q < 0 || !invFromText(textOf(argv[0]), static_cast<int16_t>(q), &v) || !invToText(&v, out)) {
    sqlite3_result_error(ctx, "invalid interval literal", -1);
    return;
  }
  resultText(ctx, out);
}

namespace {

// An INTERVAL as one number: months for YEAR and MONTH units, else units
// of 10^-5 seconds.
struct Span {
  bool months = false;
  int64_t v = 0;
};

const char IntervalSep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};

// The stored text of an interval of qualifier q; false when it is not one.
bool readInterval(std::string_view s, int q, Span &out) {
  int first = firstOf(q), last = lastOf(q);
  if (first > TU_SECOND) return false;
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') p++;
  bool neg = p < s.size() && s[p] == '-';
  if (neg) p++;
  int64_t fields[6] = {};
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    size_t b = p;
    int64_t v = 0;
    while (p < s.size() && p - b < 10 && std::isdigit(static_cast<unsigned char>(s[p])))
      v = v * 10 + (s[p++] - '0');
    if (p == b) return false;
    fields[u / 2] = v;
    if (u < std::min(last, int(TU_SECOND))) {
      if (p >= s.size() || s[p] != IntervalSep[u]) return false;
      p++;
    }
  }
  int64_t frac = 0;
  if (last > TU_SECOND && p < s.size() && s[p] == '.') {
    p++;
    int n = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
      if (n++ < 5) frac = frac * 10 + (s[p] - '0');
      p++;
    }
    for (; n < 5; n++) frac *= 10;
  }
  while (p < s.size() && s[p] == ' ') p++;
  if (p != s.size()) return false;
  out.months = first <= TU_MONTH;
  out.v = out.months
              ? fields[0] * 12 + fields[1]
              : (((fields[2] * 24 + fields[3]) * 60 + fields[4]) * 60 + fields[5]) * 100000 + frac;
  if (neg) out.v = -out.v;
  return true;
}

// The stored text of an interval in qualifier q; its first field takes
// what the units above it would hold.
std::string formatInterval(const Span &v, int q) {
  int first = firstOf(q), last = lastOf(q);
  int64_t a = v.v < 0 ? -v.v : v.v;
  std::string out = v.v < 0 ? "-" : "";
  char buf[32];
  if (v.months) {
    if (first == TU_YEAR && last >= TU_MONTH)
      std::snprintf(buf, sizeof buf, "%lld-%02lld", static_cast<long long>(a / 12),
                    static_cast<long long>(a % 12));
    else if (first == TU_YEAR)
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a / 12));
    else
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a));
    return out + buf;
  }
  static const int64_t Per[] = {
      0, 0, 0, 0, 86400LL * 100000, 0, 3600LL * 100000, 0, 60LL * 100000, 0, 100000};
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    int64_t f = a / Per[u];
    a %= Per[u];
    std::snprintf(buf, sizeof buf, u == first ? "%lld" : "%02lld", static_cast<long long>(f));
    out += buf;
    if (u < std::min(last, int(TU_SECOND))) out += IntervalSep[u];
  }
  if (last > TU_SECOND) {
    std::snprintf(buf, sizeof buf, "%05lld", static_cast<long long>(a));
    out += "." + std::string(buf, static_cast<size_t>(last - TU_SECOND));
  }
  return out;
}

// A moment as units of 10^-5 seconds from day 0.
int64_t unitsOf(const DtFields &f) {
  return ((static_cast<int64_t>(dayNumber(f.year, f.month, f.day)) * 24 + f.hour) * 60 + f.minute) *
             6000000LL +
         f.second * 100000LL + f.fraction;
}
DtFields fieldsOf(int64_t u) {
  DtFields f;
  int64_t day = u / 8640000000LL, rest = u % 8640000000LL;
  if (rest < 0) {
    rest += 8640000000LL;
    day--;
  }
  dateOfDayNumber(static_cast<int32_t>(day), f.year, f.month, f.day);
  f.hour = static_cast<int>(rest / 360000000LL);
  f.minute = static_cast<int>(rest / 6000000LL % 60);
  f.second = static_cast<int>(rest / 100000LL % 60);
  f.fraction = static_cast<int>(rest % 100000LL);
  return f;
}

// An operand that is a host variable, in the role of an INTERVAL: one
// with its qualifier, or a number of days.
bool readIntervalHost(sqlite3_value *v, Span &out) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    out = {false, static_cast<int64_t>(sqlite3_value_double(v) * 86400.0 * 100000.0)};
    return true;
  }
  char kind;
  int16_t q;
  std::string_view text;
  return type == SQLITE_TEXT && readHostTag(textOf(v), kind, q, text) && kind == 'I' &&
         readInterval(text, q, out);
}
} // namespace

namespace {

int qualOf(std::string_view kind) {
  return kind.size() > 2 ? parseQualifier(kind.substr(2), kind[0] == 'I') : -1;
}

// An INTERVAL (kind "I:q") times a number (kind "N:") or divided by one:
// the exact product or quotient, its smallest unit's fraction cut off.
void scaleInterval(sqlite3_context *ctx, sqlite3_value **argv, bool divide) {
  int iv = textOf(argv[3]).substr(0, 1) == "I" ? 0 : 1;
  Span span;
  int rq = qualOf(textOf(argv[5]));
  if (rq < 0 || !readInterval(textOf(argv[iv]), qualOf(textOf(argv[3 + iv])), span)) {
    sqlite3_result_error(ctx, "invalid interval literal", -1);
    return;
  }
  dbc::Decimal n;
  if (dbc::decimalOfValue(argv[1 - iv], n) != dbc::DecimalRead::Value) {
    sqlite3_result_error(ctx, "invalid number", -1);
    return;
  }
  dbc::Decimal v = dbc::Decimal::fromInt(span.v);
  std::optional<dbc::Decimal> r =
      divide ? dbc::Decimal::divide(v, n, 0, dbc::Decimal::Round::Truncate) : v * n;
  if (!r) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  std::optional<int64_t> units = r->unscaled(0, dbc::Decimal::Round::Truncate);
  if (!units) {
    sqlite3_result_error(ctx, "interval overflow", -1);
    return;
  }
  resultText(ctx, formatInterval(Span{span.months, *units}, rq));
}

} // namespace

// esql_ispan(value, qualifier): an INTERVAL of the qualifier as one number
// (months for YEAR and MONTH units, else units of 10^-5 seconds), by which
// intervals of one class but other qualifiers compare.
void intervalSpanFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  Span span;
  int q = qualifierArg(argv[1], true);
  if (q < 0 || !readInterval(textOf(argv[0]), q, span)) {
    sqlite3_result_error(ctx, "invalid interval literal", -1);
    return;
  }
  sqlite3_result_int64(ctx, span.v);
}

// esql_dtarith(left, right, op, left kind, right kind, result kind): a
// kind is "D:q" (DATETIME), "I:q" (INTERVAL), "A:" (DATE), "N:" (a number)
// or, for a host variable, "P:D" or "P:I" (its role). DATETIME or DATE
// plus or minus INTERVAL, INTERVAL plus DATETIME, DATETIME minus
// DATETIME, INTERVAL plus or minus INTERVAL, INTERVAL times a number or
// divided by one (op "*" or "/"). A result kind "A:" gives the day number.
void dtArithFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  for (int i = 0; i < 2; i++)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  std::string_view op = textOf(argv[2]);
  if (op == "*" || op == "/") {
    scaleInterval(ctx, argv, op == "/");
    return;
  }
  bool minus = op == "-";
  std::string_view kinds[3] = {textOf(argv[3]), textOf(argv[4]), textOf(argv[5])};
  DtFields moment[2];
  Span span[2];
  bool isMoment[2];
  for (int i = 0; i < 2; i++) {
    char kind = kinds[i].empty() ? 0 : kinds[i][0];
    bool host = kind == 'P';
    if (host) kind = kinds[i].size() > 2 ? kinds[i][2] : 0;
    isMoment[i] = kind != 'I';
    int vf, vl;
    if (host && kind == 'I') {
      if (!readIntervalHost(argv[i], span[i])) {
        sqlite3_result_error(ctx, "invalid interval literal", -1);
        return;
      }
    } else if (kind == 'I') {
      if (!readInterval(textOf(argv[i]), qualOf(kinds[i]), span[i])) {
        sqlite3_result_error(ctx, "invalid interval literal", -1);
        return;
      }
    } else if (!readTemporal(argv[i], moment[i], vf, vl)) {
      sqlite3_result_error(ctx, "invalid datetime literal", -1);
      return;
    } else {
      extendFields(moment[i], vf, vl);
    }
  }
  bool date = kinds[2] == "A:";
  int rq = date ? TU_DTENCODE(8, TU_YEAR, TU_DAY) : qualOf(kinds[2]);
  if (rq < 0) {
    sqlite3_result_error(ctx, "invalid datetime qualifier", -1);
    return;
  }
  if (!isMoment[0] && !isMoment[1]) {
    if (span[0].months != span[1].months) {
      sqlite3_result_error(ctx, "invalid interval literal", -1);
      return;
    }
    Span r{span[0].months, minus ? span[0].v - span[1].v : span[0].v + span[1].v};
    resultText(ctx, formatInterval(r, rq));
    return;
  }
  if (isMoment[0] && isMoment[1]) {
    Span r{firstOf(rq) <= TU_MONTH, 0};
    if (r.months)
      r.v = (moment[0].year * 12 + moment[0].month) - (moment[1].year * 12 + moment[1].month);
    else
      r.v = unitsOf(moment[0]) - unitsOf(moment[1]);
    resultText(ctx, formatInterval(r, rq));
    return;
  }
  DtFields m = isMoment[0] ? moment[0] : moment[1];
  Span d = isMoment[0] ? span[1] : span[0];
  if (minus) d.v = -d.v;
  if (d.months) {
    int64_t months = static_cast<int64_t>(m.year) * 12 + (m.month - 1) + d.v;
    m.year = static_cast<int>(months / 12);
    m.month = static_cast<int>(months % 12) + 1;
    int16_t mdy[3] = {static_cast<int16_t>(m.month), static_cast<int16_t>(m.day),
                      static_cast<int16_t>(m.year)};
    int32_t day;
    if (rmdyjul(mdy, &day) != 0) {
      sqlite3_result_error(ctx, "invalid datetime literal", -1);
      return;
    }
  } else {
    m = fieldsOf(unitsOf(m) + d.v);
  }
  if (m.year < 1 || m.year > 9999) {
    sqlite3_result_error(ctx, "invalid datetime literal", -1);
    return;
  }
  if (date)
    sqlite3_result_int(ctx, dayNumber(m.year, m.month, m.day));
  else
    resultText(ctx, dtFormatText(m, firstOf(rq), lastOf(rq)));
}

namespace {

// The fields of an interval's text: its sign and the numbers of its
// fields, a fraction as five digits; false for a text that is not one.
bool intervalFields(const char *s, int n, bool &neg, std::vector<int64_t> &fields) {
  int p = 0;
  while (p < n && s[p] == ' ') p++;
  neg = p < n && s[p] == '-';
  if (neg) p++;
  fields.clear();
  bool fraction = false;
  while (p < n) {
    int b = p;
    int64_t v = 0;
    while (p < n && p - b < 18 && std::isdigit(static_cast<unsigned char>(s[p])))
      v = v * 10 + (s[p++] - '0');
    if (p == b || (p < n && std::isdigit(static_cast<unsigned char>(s[p])))) return false;
    if (fraction)
      for (int d = p - b; d < 5; d++) v *= 10;
    fields.push_back(v);
    if (p == n || fraction) break;
    char sep = s[p++];
    if (sep == '.') {
      fraction = true;
    } else if (sep != '-' && sep != ':' && sep != ' ') {
      return false;
    }
  }
  while (p < n && s[p] == ' ') p++;
  return p == n && !fields.empty();
}
} // namespace

// The order of INTERVAL texts of one qualifier: by their values, whatever
// the width of their first field and their sign; a text that is not an
// interval after every interval, by its bytes.
int intervalCollation(void *, int na, const void *a, int nb, const void *b) {
  bool negA, negB;
  std::vector<int64_t> fa, fb;
  bool okA = intervalFields(static_cast<const char *>(a), na, negA, fa),
       okB = intervalFields(static_cast<const char *>(b), nb, negB, fb);
  if (okA != okB) return okA ? -1 : 1;
  if (!okA) {
    int c = std::memcmp(a, b, static_cast<size_t>(std::min(na, nb)));
    return c != 0 ? c : na < nb ? -1 : na > nb ? 1 : 0;
  }
  // A missing fraction is 0; -0 is 0.
  fa.resize(std::max(fa.size(), fb.size()), 0);
  fb.resize(fa.size(), 0);
  auto zero = [](const std::vector<int64_t> &f) {
    return std::all_of(f.begin(), f.end(), [](int64_t v) { return v == 0; });
  };
  negA = negA && !zero(fa);
  negB = negB && !zero(fb);
  if (negA != negB) return negA ? -1 : 1;
  int c = 0;
  for (size_t i = 0; i < fa.size() && c == 0; i++) c = fa[i] < fb[i] ? -1 : fa[i] > fb[i] ? 1 : 0;
  return negA ? -c : c;
}

} // namespace esql
