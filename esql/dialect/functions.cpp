// The dialect's SQL functions: Informix built-ins SQLite lacks (mdy, Date, Day,
// Month, Year, WeekDay, Nvl, To_Char, To_Date, To_Number, Mod, Rpad, Chr,
// Ascii, LogN, three-argument Instr, two-argument Trunc), the forms the
// adapter rewrites into calls (Today, User, Current, extend, DATETIME and
// INTERVAL literals), a case-sensitive LIKE whose escape character is the
// backslash unless ESCAPE names another, and the cut of a text to its
// column's length.
//
// Dates are day numbers (day 0 is 31 December 1899); DATETIME values are
// the text of their fields ("1996-01-15 10:20:30.00000" or a part of
// it). A function given a value it cannot read returns NULL, as the
// engine's conversions of a missing value do, except where noted.
#include "dbdeckey.h"
#include "dbsinglerow.h"
#include "dialect.h"
#include "esqlsession.h"
#include "fnshared.h"

#include "dbdeckey.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace esql {

namespace {

const char *const TooLong = "value exceeds string column length";

// Date(value): the DATE of a day number, a date's text (as DBDATE orders
// it) or a DATETIME (units it lacks above DAY from today).
void dateFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // SQLite's own date() of several arguments is not the dialect's.
  if (argc != 1) {
    sqlite3_result_error(ctx, "wrong number of arguments to function date()", -1);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  DtFields f;
  int first, last;
  if (!readTemporal(argv[0], f, first, last) || last < TU_DAY) {
    // A text that is no date tells what DBDATE found wrong in it.
    int32_t day = 0;
    int rc = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? dateFromText(textOf(argv[0]), day) : 0;
    sqlite3_result_error(ctx, rc != 0 ? dateErrorText(rc) : "invalid date", -1);
    return;
  }
  extendFields(f, first, last);
  int16_t mdy[3] = {static_cast<int16_t>(f.month), static_cast<int16_t>(f.day),
                    static_cast<int16_t>(f.year)};
  int32_t day = 0;
  if (int rc = rmdyjul(mdy, &day); rc != 0) {
    sqlite3_result_error(ctx, dateErrorText(rc), -1);
    return;
  }
  sqlite3_result_int(ctx, day);
}

void userFunction(sqlite3_context *ctx, int, sqlite3_value **) {
  passwd pw{}, *found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
    resultText(ctx, found->pw_name);
  else
    resultText(ctx, std::to_string(getuid()));
}

void mdyFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  for (int i = 0; i < 3; i++)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  int16_t mdy[3] = {static_cast<int16_t>(sqlite3_value_int(argv[0])),
                    static_cast<int16_t>(sqlite3_value_int(argv[1])),
                    static_cast<int16_t>(sqlite3_value_int(argv[2]))};
  int32_t day = 0;
  if (int rc = rmdyjul(mdy, &day); rc != 0) {
    sqlite3_result_error(ctx, dateErrorText(rc), -1);
    return;
  }
  sqlite3_result_int(ctx, day);
}

// Day, Month, Year and WeekDay (0 Sunday) of a date or DATETIME.
void partFunction(sqlite3_context *ctx, sqlite3_value **argv, int which) {
  DtFields f;
  int first, last;
  if (!readTemporal(argv[0], f, first, last) || first > TU_DAY) {
    sqlite3_result_null(ctx);
    return;
  }
  switch (which) {
  case 0: sqlite3_result_int(ctx, f.day); break;
  case 1: sqlite3_result_int(ctx, f.month); break;
  case 2: sqlite3_result_int(ctx, f.year); break;
  default: {
    // Day 0 (31 December 1899) was a Sunday.
    int32_t n = dayNumber(f.year, f.month, f.day);
    sqlite3_result_int(ctx, ((n % 7) + 7) % 7);
  }
  }
}

void dayFunction(sqlite3_context *ctx, int, sqlite3_value **argv) { partFunction(ctx, argv, 0); }
void monthFunction(sqlite3_context *ctx, int, sqlite3_value **argv) { partFunction(ctx, argv, 1); }
void yearFunction(sqlite3_context *ctx, int, sqlite3_value **argv) { partFunction(ctx, argv, 2); }
void weekdayFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  partFunction(ctx, argv, 3);
}

void nvlFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

const char *const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char *const MonthNames[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

// A date or DATETIME's fields through a format of the engine's directives
// (other characters copied): %a %A weekday, %b %h %B month name, %C
// century, %d %e day, %D (%m/%d/%y), %Fn fraction of n digits (2 without
// n), %H %I hour, %j day of the year, %m month, %M minute, %n newline, %p
// AM or PM, %r (%I:%M:%S %p), %R (%H:%M), %S second, %t tab, %T and %X
// (%H:%M:%S), %w weekday number (0 Sunday), %x (%m/%d/%y), %y %Y year,
// %c (%a %b %e %H:%M:%S %Y), %% a percent sign.
std::string formatTemporal(std::string_view fmt, const DtFields &f, bool hasDate) {
  std::string out;
  int32_t n = hasDate ? dayNumber(f.year, f.month, f.day) : 0;
  int weekday = ((n % 7) + 7) % 7;
  bool named = hasDate && f.month >= 1 && f.month <= 12;
  char buf[32];
  auto put = [&](const char *spec, int v) {
    std::snprintf(buf, sizeof buf, spec, v);
    out += buf;
  };
  for (size_t i = 0; i < fmt.size(); i++) {
    if (fmt[i] != '%' || i + 1 == fmt.size()) {
      out += fmt[i];
      continue;
    }
    char c = fmt[++i];
    switch (c) {
    case 'a': out += hasDate ? std::string(DayNames[weekday], 3) : ""; break;
    case 'A': out += hasDate ? DayNames[weekday] : ""; break;
    case 'b':
    case 'h': out += named ? std::string(MonthNames[f.month - 1], 3) : ""; break;
    case 'B': out += named ? MonthNames[f.month - 1] : ""; break;
    case 'c': out += formatTemporal("%a %b %e %H:%M:%S %Y", f, hasDate); break;
    case 'C': put("%02d", f.year / 100); break;
    case 'd': put("%02d", f.day); break;
    case 'D':
    case 'x': out += formatTemporal("%m/%d/%y", f, hasDate); break;
    case 'e': put("%2d", f.day); break;
    case 'F': {
      int digits = 2;
      if (i + 1 < fmt.size() && fmt[i + 1] >= '0' && fmt[i + 1] <= '5') digits = fmt[++i] - '0';
      std::snprintf(buf, sizeof buf, "%05d", f.fraction);
      out.append(buf, static_cast<size_t>(digits));
      break;
    }
    case 'H': put("%02d", f.hour); break;
    case 'I': put("%02d", f.hour % 12 == 0 ? 12 : f.hour % 12); break;
    case 'j': put("%03d", hasDate ? n - dayNumber(f.year, 1, 1) + 1 : 0); break;
    case 'm': put("%02d", f.month); break;
    case 'M': put("%02d", f.minute); break;
    case 'n': out += '\n'; break;
    case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
    case 'r': out += formatTemporal("%I:%M:%S %p", f, hasDate); break;
    case 'R': out += formatTemporal("%H:%M", f, hasDate); break;
    case 'S': put("%02d", f.second); break;
    case 't': out += '\t'; break;
    case 'T':
    case 'X': out += formatTemporal("%H:%M:%S", f, hasDate); break;
    case 'w': put("%d", weekday); break;
    case 'y': put("%02d", f.year % 100); break;
    case 'Y': put("%04d", f.year); break;
    case '%': out += '%'; break;
    default: out += '%'; out += c;
    }
  }
  return out;
}

// The elements of a To_Char format, each before those it begins with,
// and the most characters each writes.
const struct {
  const char *name;
  size_t width;
} FormatElements[] = {{"YYYY", 4}, {"YY", 2},  {"MONTH", 9}, {"MON", 3}, {"MM", 2},
                      {"DDD", 3},  {"DAY", 9}, {"DY", 3},    {"DD", 2},  {"WW", 2},
                      {"HH24", 2}, {"HH", 2},  {"MI", 2},    {"SS", 2}};

// The element that an upper-case format continues with, or -1.
int formatElement(std::string_view r) {
  for (size_t e = 0; e < sizeof FormatElements / sizeof FormatElements[0]; e++) {
    std::string_view name = FormatElements[e].name;
    if (r.substr(0, name.size()) == name) return static_cast<int>(e);
  }
  return -1;
}

// A format without a '%' is one of the forms the agent's ODBC function
// templates write (To_Char(d,'DAY'), To_Date(x,'DD-MON-YY')), of the
// elements YYYY, YY, MM, MON, MONTH, DD, DDD, DAY, DY, WW, HH24, HH, MI,
// SS (other characters copied); any other format is one of the engine's
// directives.
bool elementFormat(std::string_view fmt) { return fmt.find('%') == std::string_view::npos; }

// The fields through a format of elements: names in capitals.
std::string formatElements(std::string_view format, const DtFields &f, int first) {
  std::string fmt = AsciiUpper(format), out;
  int32_t n = first <= TU_DAY
                  ? dayNumber(f.year ? f.year : 1, f.month ? f.month : 1, f.day ? f.day : 1)
                  : 0;
  int yday = n - dayNumber(f.year ? f.year : 1, 1, 1) + 1;
  char buf[16];
  auto put = [&](const char *spec, int v) {
    std::snprintf(buf, sizeof buf, spec, v);
    out += buf;
  };
  std::string month = f.month >= 1 && f.month <= 12 ? AsciiUpper(MonthNames[f.month - 1]) : "";
  std::string day = AsciiUpper(DayNames[((n % 7) + 7) % 7]);
  for (size_t i = 0; i < fmt.size();) {
    int e = formatElement(std::string_view(fmt).substr(i));
    if (e < 0) {
      out += format[i++];
      continue;
    }
    i += std::strlen(FormatElements[e].name);
    switch (e) {
    case 0: put("%04d", f.year); break;
    case 1: put("%02d", f.year % 100); break;
    case 2: out += month; break;
    case 3: out += month.substr(0, 3); break;
    case 4: put("%02d", f.month); break;
    case 5: put("%03d", yday); break;
    case 6: out += day; break;
    case 7: out += day.substr(0, 3); break;
    case 8: put("%02d", f.day); break;
    case 9: put("%02d", (yday - 1) / 7 + 1); break;
    case 10: put("%02d", f.hour); break;
    case 11: put("%02d", f.hour % 12 == 0 ? 12 : f.hour % 12); break;
    case 12: put("%02d", f.minute); break;
    default: put("%02d", f.second); break;
    }
  }
  return out;
}

// Up to most digits of s at p into v, p moved past them; how many.
size_t readDigits(std::string_view s, size_t &p, size_t most, int &v) {
  size_t n = 0;
  v = 0;
  while (p < s.size() && n < most && std::isdigit(static_cast<unsigned char>(s[p]))) {
    v = v * 10 + (s[p++] - '0');
    n++;
  }
  return n;
}

// The text read through a format of elements into f (today's date and
// midnight where it names no field); time and date tell whether it named
// fields of either. False when the text does not match.
bool readElements(std::string_view text, std::string_view format, DtFields &f, bool &time,
                  bool &date) {
  std::string s = AsciiUpper(text), fmt = AsciiUpper(format);
  f = now();
  f.hour = f.minute = f.second = f.fraction = 0;
  time = date = false;
  size_t p = 0;
  auto num = [&](size_t maxN, int &v) { return readDigits(s, p, maxN, v) > 0; };
  bool ok = true;
  for (size_t i = 0; i < fmt.size() && ok;) {
    std::string_view r = std::string_view(fmt).substr(i);
    auto is = [&](std::string_view k) { return r.substr(0, k.size()) == k; };
    int v = 0;
    if (is("YYYY")) {
      ok = num(4, v);
      f.year = v;
      date = true;
      i += 4;
    } else if (is("YY")) {
      ok = num(2, v);
      f.year = v < 50 ? 2000 + v : 1900 + v;
      date = true;
      i += 2;
    } else if (is("MON")) {
      ok = false;
      for (int m = 0; m < 12; m++)
        if (strncasecmp(s.c_str() + p, MonthNames[m], 3) == 0) {
          f.month = m + 1;
          p += 3;
          ok = true;
        }
      date = true;
      i += is("MONTH") ? 5 : 3;
    } else if (is("MM")) {
      ok = num(2, v);
      f.month = v;
      date = true;
      i += 2;
    } else if (is("DD")) {
      ok = num(2, v);
      f.day = v;
      date = true;
      i += 2;
    } else if (is("HH24")) {
      ok = num(2, v);
      f.hour = v;
      time = true;
      i += 4;
    } else if (is("HH")) {
      ok = num(2, v);
      f.hour = v;
      time = true;
      i += 2;
    } else if (is("MI")) {
      ok = num(2, v);
      f.minute = v;
      time = true;
      i += 2;
    } else if (is("SS")) {
      ok = num(2, v);
      f.second = v;
      time = true;
      i += 2;
    } else {
      ok = p < s.size() && s[p] == fmt[i];
      p++;
      i++;
    }
  }
  return ok && p == s.size();
}

// To_Char(value [, format]): a date or DATETIME through a format of the
// engine's directives (formatTemporal) or of elements (formatElements);
// without a format the value's text.
void toCharFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  DtFields f;
  int first, last;
  bool temporal = argc > 1 ? readTemporal(argv[0], f, first, last) : false;
  if (argc < 2 || !temporal) {
    if (argc < 2 && sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
      resultText(ctx, std::string(textOf(argv[0])));
      return;
    }
    sqlite3_result_value(ctx, argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) resultText(ctx, std::string(textOf(argv[0])));
    return;
  }
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view fmt = textOf(argv[1]);
  resultText(ctx, elementFormat(fmt) ? formatElements(fmt, f, first)
                                     : formatTemporal(fmt, f, first <= TU_DAY && last >= TU_DAY));
}

const char *const NoMatch = "input does not match format";

// To_Date(text [, format]): the text read through a format of the
// engine's directives (those formatTemporal writes that name a field, the
// others matched as written; letters in either case), by default
// "%Y-%m-%d %H:%M:%S"; a DATETIME YEAR TO FRACTION(5). Fields the format
// does not name are today's date and midnight. Through a format of
// elements: a DATE when it names no time, else a DATETIME YEAR TO SECOND.
void toDateFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
      (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view s = textOf(argv[0]);
  std::string_view fmt = argc > 1 ? textOf(argv[1]) : "%Y-%m-%d %H:%M:%S";
  if (elementFormat(fmt)) {
    DtFields f;
    bool time = false, date = false;
    int16_t mdy[3] = {0, 0, 0};
    int32_t day = 0;
    bool ok = readElements(s, fmt, f, time, date);
    mdy[0] = static_cast<int16_t>(f.month), mdy[1] = static_cast<int16_t>(f.day);
    mdy[2] = static_cast<int16_t>(f.year);
    if (!ok || rmdyjul(mdy, &day) != 0 || f.hour > 23 || f.minute > 59 || f.second > 59) {
      sqlite3_result_error(ctx, NoMatch, -1);
      return;
    }
    if (time || !date)
      resultText(ctx, dtFormatText(f, TU_YEAR, TU_SECOND));
    else
      sqlite3_result_int(ctx, day);
    return;
  }
  DtFields f = now();
  f.hour = f.minute = f.second = f.fraction = 0;
  size_t p = 0;
  bool ok = true, pm = false, twelve = false;
  auto num = [&](size_t most, int &v) { return readDigits(s, p, most, v); };
  // A name of names (or its first three letters, when abbreviated).
  auto name = [&](const char *const *names, int count, bool abbreviated, int &v) {
    for (int k = 0; k < count; k++) {
      size_t len = abbreviated ? 3 : std::strlen(names[k]);
      if (s.size() - p >= len && strncasecmp(s.data() + p, names[k], len) == 0) {
        v = k;
        p += len;
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < fmt.size() && ok; i++) {
    if (fmt[i] != '%' || i + 1 == fmt.size()) {
      ok = p < s.size() && s[p] == fmt[i];
      p++;
      continue;
    }
    char c = fmt[++i];
    int v = 0;
    switch (c) {
    case 'Y':
      ok = num(4, v) > 0;
      f.year = v;
      break;
    case 'y':
      ok = num(2, v) > 0;
      f.year = expandYear(v);
      break;
    case 'm':
      ok = num(2, v) > 0;
      f.month = v;
      break;
    case 'd':
    case 'e':
      while (c == 'e' && p < s.size() && s[p] == ' ') p++;
      ok = num(2, v) > 0;
      f.day = v;
      break;
    case 'H':
    case 'I':
      ok = num(2, v) > 0;
      f.hour = v;
      twelve = twelve || c == 'I';
      break;
    case 'M':
      ok = num(2, v) > 0;
      f.minute = v;
      break;
    case 'S':
      ok = num(2, v) > 0;
      f.second = v;
      break;
    case 'F': {
      size_t digits = 2;
      if (i + 1 < fmt.size() && fmt[i + 1] >= '0' && fmt[i + 1] <= '5')
        digits = static_cast<size_t>(fmt[++i] - '0');
      size_t n = num(digits, v);
      ok = n == digits;
      for (; n < 5; n++) v *= 10;
      f.fraction = v;
      break;
    }
    case 'b':
    case 'h':
    case 'B':
      ok = name(MonthNames, 12, c != 'B', v);
      f.month = v + 1;
      break;
    case 'a':
    case 'A': ok = name(DayNames, 7, c == 'a', v); break;
    case 'p':
      ok = s.size() - p >= 2 &&
           (strncasecmp(s.data() + p, "AM", 2) == 0 || strncasecmp(s.data() + p, "PM", 2) == 0);
      pm = ok && (s[p] == 'P' || s[p] == 'p');
      p += 2;
      break;
    case 'n': ok = p < s.size() && s[p++] == '\n'; break;
    case 't': ok = p < s.size() && s[p++] == '\t'; break;
    case '%': ok = p < s.size() && s[p++] == '%'; break;
    default: ok = false;
    }
  }
  if (twelve && ok) {
    ok = f.hour >= 1 && f.hour <= 12;
    f.hour = f.hour % 12 + (pm ? 12 : 0);
  }
  if (!ok || p != s.size() || f.hour > 23 || f.minute > 59 || f.second > 59) {
    sqlite3_result_error(ctx, NoMatch, -1);
    return;
  }
  int16_t mdy[3] = {static_cast<int16_t>(f.month), static_cast<int16_t>(f.day),
                    static_cast<int16_t>(f.year)};
  int32_t day;
  if (int rc = rmdyjul(mdy, &day); rc != 0) {
    sqlite3_result_error(ctx, dateErrorText(rc), -1);
    return;
  }
  resultText(ctx, dtFormatText(f, TU_YEAR, TU_F5));
}

// To_Number(value): a number from a text of one; NULL for NULL.
void toNumberFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  std::string s(textOf(argv[0]));
  char *end = nullptr;
  long long i = std::strtoll(s.c_str(), &end, 10);
  while (end && *end == ' ') end++;
  if (end && *end == '\0' && !s.empty()) {
    sqlite3_result_int64(ctx, i);
    return;
  }
  double d = std::strtod(s.c_str(), &end);
  while (end && *end == ' ') end++;
  if (s.empty() || !end || *end != '\0') {
    sqlite3_result_error(ctx, "invalid number", -1);
    return;
  }
  sqlite3_result_double(ctx, d);
}

// Mod(dividend, divisor): the remainder of the division of the two
// values, each cut to an integer first, with the dividend's sign; a zero
// divisor fails, as division does.
void modFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int64_t v[2];
  for (int i = 0; i < 2; i++) {
    dbc::Decimal d;
    switch (dbc::decimalOfValue(argv[i], d)) {
    case dbc::DecimalRead::Null: sqlite3_result_null(ctx); return;
    case dbc::DecimalRead::NotNumber: sqlite3_result_error(ctx, "invalid number", -1); return;
    case dbc::DecimalRead::Value: break;
    }
    std::optional<int64_t> u = d.unscaled(0, dbc::Decimal::Round::Truncate);
    if (!u) {
      sqlite3_result_error(ctx, "integer value out of range", -1);
      return;
    }
    v[i] = *u;
  }
  if (v[1] == 0) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  sqlite3_result_int64(ctx, v[1] == -1 ? 0 : v[0] % v[1]);
}

// Rpad(text, length [, pad]): the text cut or padded to length with the
// pad text (a blank without one).
void rpadFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s(textOf(argv[0]));
  std::string pad = argc > 2 ? std::string(textOf(argv[2])) : " ";
  sqlite3_int64 n = sqlite3_value_int64(argv[1]);
  if (n < 0) n = 0;
  if (n > dbc::MaxValueLength) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  size_t len = static_cast<size_t>(n);
  if (s.size() >= len)
    s.resize(len);
  else if (!pad.empty())
    while (s.size() < len) s += pad.substr(0, len - s.size());
  resultText(ctx, s);
}

void chrFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  char c = static_cast<char>(sqlite3_value_int(argv[0]) & 255);
  sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
}

void asciiFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view s = textOf(argv[0]);
  sqlite3_result_int(ctx, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

void lognFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  double d = sqlite3_value_double(argv[0]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || d <= 0) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, std::log(d));
}

// Instr(text, part [, start]): the 1-based place of part at or after
// start, 0 when it is not there.
void instrFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view s = textOf(argv[0]), part = textOf(argv[1]);
  sqlite3_int64 start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  if (start < 1) start = 1;
  if (static_cast<size_t>(start - 1) > s.size()) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  size_t at = s.find(part, static_cast<size_t>(start - 1));
  sqlite3_result_int64(ctx, at == std::string_view::npos ? 0 : static_cast<sqlite3_int64>(at) + 1);
}

// Round(number [, places]) and Trunc(number [, places]): rounded half
// away from zero (cut toward zero) at places digits behind the point,
// before it for negative places (Round(1234.5, -2) is 1200).
void roundOrTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv, dbc::Decimal::Round mode) {
  if (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  int places = argc > 1 ? std::clamp(sqlite3_value_int(argv[1]), -64, 64) : 0;
  if (!dbc::resultRounded(ctx, argv[0], places, mode))
    sqlite3_result_error(ctx, "invalid number", -1);
}
void roundFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  roundOrTrunc(ctx, argc, argv, dbc::Decimal::Round::HalfAway);
}
void truncFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  roundOrTrunc(ctx, argc, argv, dbc::Decimal::Round::Truncate);
}

// like(pattern, value [, escape]), as SQLite calls it for value LIKE
// pattern [ESCAPE escape]. Without an ESCAPE clause the backslash is the
// escape character.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
      (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  int esc = '\\';
  if (argc > 2) {
    std::string_view e = textOf(argv[2]);
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    esc = static_cast<unsigned char>(e[0]);
  }
  std::string_view pat = textOf(argv[0]);
  if (pat.size() > 50000) {
    sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  dbc::LikeOptions opt;
  opt.escape = esc;
  opt.characters = true;
  sqlite3_result_int(ctx, dbc::likeMatch(pat, textOf(argv[1]), opt) ? 1 : 0);
}

// esql_char(value, length): a text longer than its CHAR or VARCHAR column
// is cut to the column, or refused in a MODE ANSI database.
void charFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  std::string_view s = textOf(argv[0]);
  size_t n = static_cast<size_t>(std::max(0, sqlite3_value_int(argv[1])));
  if (s.size() <= n) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  if (Current.ansi) {
    sqlite3_result_error(ctx, TooLong, -1);
    return;
  }
  // Never through the middle of a character.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) n--;
  resultText(ctx, std::string(s.substr(0, n)));
}

// The dialect's functions; views, triggers and defaults of the schema may
// call them too.
const dbc::SqlFunction Functions[] = {
    {"esql_today", 0, todayFunction, false, dbc::SqlFunction::Schema},
    {"esql_current", 1, currentFunction, false, dbc::SqlFunction::Schema},
    {"esql_extend", 2, extendFunction, false, dbc::SqlFunction::Schema},
    {"esql_datetime", 2, datetimeFunction, true, dbc::SqlFunction::Schema},
    {"esql_dtform", 2, datetimeFormFunction, true, dbc::SqlFunction::Schema},
    {"esql_interval", 2, intervalFunction, true, dbc::SqlFunction::Schema},
    {"esql_ispan", 2, intervalSpanFunction, true, dbc::SqlFunction::Schema},
    {"esql_proc", -1, procedureFunction, false, dbc::SqlFunction::Client},
    {"esql_user", 0, userFunction, true, dbc::SqlFunction::Schema},
    {"esql_dtarith", 6, dtArithFunction, false, dbc::SqlFunction::Schema},
    {"esql_char", 2, charFunction, false, dbc::SqlFunction::Schema},
    {"mdy", 3, mdyFunction, true, dbc::SqlFunction::Schema},
    {"date", -1, dateFunction, true, dbc::SqlFunction::Schema},
    {"day", 1, dayFunction, true, dbc::SqlFunction::Schema},
    {"month", 1, monthFunction, true, dbc::SqlFunction::Schema},
    {"year", 1, yearFunction, true, dbc::SqlFunction::Schema},
    {"weekday", 1, weekdayFunction, true, dbc::SqlFunction::Schema},
    {"nvl", 2, nvlFunction, true, dbc::SqlFunction::Schema},
    {"to_char", 1, toCharFunction, true, dbc::SqlFunction::Schema},
    {"to_char", 2, toCharFunction, true, dbc::SqlFunction::Schema},
    {"to_date", 1, toDateFunction, false, dbc::SqlFunction::Schema},
    {"to_date", 2, toDateFunction, false, dbc::SqlFunction::Schema},
    {"to_number", 1, toNumberFunction, true, dbc::SqlFunction::Schema},
    {"mod", 2, modFunction, true, dbc::SqlFunction::Schema},
    {"rpad", 2, rpadFunction, true, dbc::SqlFunction::Schema},
    {"rpad", 3, rpadFunction, true, dbc::SqlFunction::Schema},
    {"chr", 1, chrFunction, true, dbc::SqlFunction::Schema},
    {"ascii", 1, asciiFunction, true, dbc::SqlFunction::Schema},
    {"logn", 1, lognFunction, true, dbc::SqlFunction::Schema},
    {"instr", 2, instrFunction, true, dbc::SqlFunction::Schema},
    {"instr", 3, instrFunction, true, dbc::SqlFunction::Schema},
    {"round", 1, roundFunction, true, dbc::SqlFunction::Schema},
    {"round", 2, roundFunction, true, dbc::SqlFunction::Schema},
    {"trunc", 1, truncFunction, true, dbc::SqlFunction::Schema},
    {"trunc", 2, truncFunction, true, dbc::SqlFunction::Schema},
    {"like", 2, likeFunction, true, dbc::SqlFunction::Schema},
    {"like", 3, likeFunction, true, dbc::SqlFunction::Schema},
    {"match", 2, matchFunction, true, dbc::SqlFunction::Schema},
    {"match", 3, matchFunction, true, dbc::SqlFunction::Schema},
    {"esql_length", 1, lengthFunction, true, dbc::SqlFunction::Schema},
    {"dbinfo", 1, dbinfoFunction, false, dbc::SqlFunction::Client},
};

} // namespace

size_t toCharWidth(std::string_view format) {
  if (elementFormat(format)) {
    std::string fmt = AsciiUpper(format);
    size_t width = 0;
    for (size_t i = 0; i < fmt.size();) {
      int e = formatElement(std::string_view(fmt).substr(i));
      width += e < 0 ? 1 : FormatElements[e].width;
      i += e < 0 ? 1 : std::strlen(FormatElements[e].name);
    }
    return width;
  }
  // The widest fields: Wednesday, September 30.
  DtFields widest;
  widest.year = 2000, widest.month = 9, widest.day = 27;
  widest.hour = 23, widest.minute = 59, widest.second = 59, widest.fraction = 99999;
  return formatTemporal(format, widest, true).size();
}

dbc::SqlFunctions dialectFunctions() { return Functions; }

void registerDialectFunctions(sqlite3 *db) {
  dbc::registerFunctions(db, Functions, nullptr);
  dbc::registerSingleRow(db, SingleRowFunction, engineMessage(ErrSubqueryRows));
  sqlite3_create_collation_v2(db, IntervalCollation, SQLITE_UTF8, nullptr, intervalCollation,
                              nullptr);
}

} // namespace esql
