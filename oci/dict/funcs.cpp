// Oracle scalar functions as SQLite application-defined functions.
//
// They follow Oracle's rules where SQLite's differ: the empty string is
// NULL, concatenation ignores NULL operands, numbers print as Oracle prints
// them (".5", "12"), DATE values are texts "YYYY-MM-DD HH:MM:SS", and
// errors carry Oracle's numbers ("ORA-01476: ..." for a zero divisor).
#include "oradict_int.h"
#include "numtext.h"
#include "oraerror.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace oradict {

namespace {

// Year, month (1 to 12), day, hour, minute and second. All start at zero, so a value read from a
// date-only text has midnight as its time.
struct DateParts {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// Sets the call's result to the text ora::errorMessage gives for code. That text then becomes the
// connection's message, which OraErrorFromSqlite passes through when it starts with "ORA-".
void ResultError(sqlite3_context *ctx, int code) {
  std::string m = ora::errorMessage(code);
  sqlite3_result_error(ctx, m.c_str(), -1);
}

// A number as Oracle's SQL functions write it (numtext.h): fifteen
// significant digits, no zero before a fraction's point.
std::string NumberText(sqlite3_value *v) {
  // Integers are printed exactly with %lld. Only reals go through numberText and its fifteen-digit
  // rounding, so a large integer keeps all of its digits.
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(sqlite3_value_int64(v)));
    return b;
  }
  char b[64];
  size_t n = ora::numberText(sqlite3_value_double(v), b, sizeof b,
                             ora::NumberForm{.digits = ora::NumberDigits::Fifteen});
  return std::string(b, n);
}

// Every function below tests for NULL through this helper rather than the SQLite type alone. An
// empty text or blob therefore behaves as NULL, as in Oracle.
bool IsNull(sqlite3_value *v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_NULL || ((t == SQLITE_TEXT || t == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

// NULL yields an empty string. Numbers print in Oracle's form, so the real 0.5 becomes ".5" before
// it is concatenated or compared.
std::string Text(sqlite3_value *v) {
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return NumberText(v);
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v)) : std::string();
}

// True when a result of n bytes stays within the connection's value limit;
// otherwise the call fails as SQLite fails a value too long, before the
// text is built.
bool Fits(sqlite3_context *ctx, size_t n) {
  // Passing -1 to sqlite3_limit reads SQLITE_LIMIT_LENGTH without changing it. A result is refused
  // when it is longer than this limit.
  int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
  if (n <= static_cast<size_t>(limit)) return true;
  sqlite3_result_error_toobig(ctx);
  return false;
}

// An empty result is returned as NULL, which keeps the rule that '' is NULL; for example, CONCAT
// of two NULLs yields NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, since s goes away on
// return.
void ResultText(sqlite3_context *ctx, const std::string &s) {
  if (s.empty()) sqlite3_result_null(ctx);
  else sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Reads a number from text the way TO_NUMBER does; false when it is none.
bool ParseNumber(const std::string &in, bool *is_int, long long *iv, double *dv) {
  // Surrounding whitespace is trimmed first, and text that is all blank is not a number.
  size_t b = 0, e = in.size();
  while (b < e && std::isspace(static_cast<unsigned char>(in[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(in[e - 1]))) --e;
  if (b == e) return false;
  std::string s = in.substr(b, e - b);
  char *end = nullptr;
  // errno is cleared so that strtoll's ERANGE can be seen. An integer too large for long long,
  // such as 20 nines, then falls through and is read by strtod as a real.
  errno = 0;
  long long l = std::strtoll(s.c_str(), &end, 10);
  // The integer path needs the whole trimmed text to be consumed. "12.5" stops at the point and
  // goes on to the real path.
  if (*end == '\0' && errno == 0) {
    *is_int = true;
    *iv = l;
    *dv = static_cast<double>(l);
    return true;
  }
  // strtod accepts forms Oracle refuses (hex, inf, nan): allow digits,
  // one point, sign and exponent only.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ||
          c == 'e' || c == 'E'))
      return false;
  // The character filter still lets through shapes such as "1-2". strtod stops at the '-', so the
  // end check below rejects them.
  double d = std::strtod(s.c_str(), &end);
  if (*end != '\0') return false;
  *is_int = false;
  *dv = d;
  return true;
}

// Numeric value of an argument; false (and the error set) when it is text
// that is no number.
bool Number(sqlite3_context *ctx, sqlite3_value *v, bool *is_int, long long *iv, double *dv) {
  // Integers and reals pass through unchanged, and only text is parsed. On failure the call's
  // error is already ORA-01722, so callers simply return.
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER) {
    *is_int = true;
    *iv = sqlite3_value_int64(v);
    *dv = static_cast<double>(*iv);
    return true;
  }
  if (t == SQLITE_FLOAT) {
    *is_int = false;
    *dv = sqlite3_value_double(v);
    return true;
  }
  if (!ParseNumber(Text(v), is_int, iv, dv)) {
    ResultError(ctx, 1722);
    return false;
  }
  return true;
}

// A real with no fraction and a magnitude below 9e15 (under 2^53, where doubles hold integers
// exactly) is returned as an integer. So 4.0 prints as 4, while 2.5 stays a real.
void ResultNumber(sqlite3_context *ctx, bool is_int, long long iv, double dv) {
  if (is_int) sqlite3_result_int64(ctx, iv);
  else if (dv == std::floor(dv) && std::fabs(dv) < 9e15) sqlite3_result_int64(ctx, static_cast<long long>(dv));
  else sqlite3_result_double(ctx, dv);
}

// Declared ahead because ParseDate checks the fields it reads before the calendar helpers are
// defined.
bool DaysValid(const DateParts &p);

// A stored DATE value: "YYYY-MM-DD HH:MM:SS" (or its date part alone).
bool ParseDate(const std::string &s, DateParts *p) {
  // %n records how many characters were consumed, so n == 19 or n == 10 proves the whole text
  // matched. The comma expression resets *p before the date-only try, so fields left by a failed
  // full scan never survive. A date-only text keeps a midnight time.
  int n = 0;
  bool ok = false;
  if (s.size() == 19 && std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &p->y, &p->mo, &p->d,
                                    &p->h, &p->mi, &p->s, &n) == 6 && n == 19)
    ok = true;
  else if (*p = DateParts(), s.size() == 10 &&
           std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &p->y, &p->mo, &p->d, &n) == 3 && n == 10)
    ok = true;
  // The shape alone is not enough: month, day (leap years included), hour, minute and second must
  // also be in range.
  return ok && DaysValid(*p);
}

// Always writes the full form with the time, so a date-only input comes back with " 00:00:00"
// appended.
std::string DateText(const DateParts &p) {
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
  return b;
}

// Uses local time through localtime_r. tm_year counts from 1900 and tm_mon from 0, which is why
// both are adjusted.
DateParts Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  DateParts p;
  p.y = tm.tm_year + 1900;
  p.mo = tm.tm_mon + 1;
  p.d = tm.tm_mday;
  p.h = tm.tm_hour;
  p.mi = tm.tm_min;
  p.s = tm.tm_sec;
  return p;
}

// Upper-case English names, indexed by month minus 1. MON and the abbreviation match in parsing
// use their first three letters.
const char *kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Index 0 is Sunday, matching what Weekday returns.
const char *kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Gregorian rule: a year divisible by 4 is a leap year unless divisible by 100 but not by 400. So
// 2000 is a leap year and 1900 is not.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12. DaysValid and ParseByFormat test the month before calling this, through
  // short-circuit order.
  return m == 2 && Leap(y) ? 29 : d[m - 1];
}
bool DaysValid(const DateParts &p) {
  return p.mo >= 1 && p.mo <= 12 && p.d >= 1 && p.d <= DaysIn(p.y, p.mo) && p.h >= 0 && p.h < 24 &&
         p.mi >= 0 && p.mi < 60 && p.s >= 0 && p.s < 60;
}
// Sums the lengths of the earlier months and adds the day, so 1 March of a leap year gives 31 + 29
// + 1 = 61.
int DayOfYear(const DateParts &p) {
  int n = p.d;
  for (int m = 1; m < p.mo; ++m) n += DaysIn(p.y, m);
  return n;
}
// 0 = Sunday.
int Weekday(const DateParts &p) {
  // January and February are counted as late months of the year before, which the y -= 1 and the
  // month offsets in t account for. The sum modulo 7 then lands on 0 for Sunday through 6 for
  // Saturday.
  int y = p.y, m = p.mo;
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + p.d) % 7;
}

// Format elements, longest first so that "MONTH" wins over "MON".
const char *kElems[] = {"YYYY", "MONTH", "HH24", "HH12", "YYY", "MON", "DDD", "DAY", "YY", "RR",
                        "MM",   "DD",    "DY",   "HH",   "MI",  "SS",  "WW",  "AM",  "PM", "D",
                        "Q",    "Y"};

// Tries the elements of kElems in their listed order and returns the length of the first one that
// matches at i, ignoring case; it returns 0 when none does. Order matters: "Month" matches MONTH
// (5) before MON, and "HH24" matches before "HH".
size_t MatchElem(const std::string &fmt, size_t i, const char **elem) {
  for (const char *e : kElems) {
    size_t n = std::strlen(e);
    if (i + n <= fmt.size() && Upper(fmt.substr(i, n)) == e) {
      *elem = e;
      return n;
    }
  }
  return 0;
}

// Case of a name element follows the first two letters of the element.
std::string CaseAs(const std::string &fmt_part, std::string name) {
  // The first letter takes the case of the element's first letter, and the rest follow its second
  // letter. "MONTH" gives "JANUARY", "Month" gives "January", and "month" gives "january".
  bool up1 = std::isupper(static_cast<unsigned char>(fmt_part[0]));
  bool up2 = fmt_part.size() > 1 && std::isupper(static_cast<unsigned char>(fmt_part[1]));
  for (size_t i = 0; i < name.size(); ++i) {
    bool up = i == 0 ? up1 : up2;
    name[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(name[i]))
                                   : std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

bool FormatDate(const DateParts &p, const std::string &fmt, std::string *out) {
  char b[32];
  // Elements are replaced by their values, double-quoted text is copied without its quotes, and
  // other punctuation is copied as is. Any other letter or digit, or an unclosed quote, returns
  // false, which the caller reports as ORA-01821.
  for (size_t i = 0; i < fmt.size();) {
    const char *e = nullptr;
    size_t n = MatchElem(fmt, i, &e);
    if (n == 0) {
      char c = fmt[i];
      if (c == '"') {
        size_t j = fmt.find('"', i + 1);
        if (j == std::string::npos) return false;
        out->append(fmt, i + 1, j - i - 1);
        i = j + 1;
        continue;
      }
      if (std::isalnum(static_cast<unsigned char>(c))) return false;
      out->push_back(c);
      ++i;
      continue;
    }
    std::string part = fmt.substr(i, n);
    std::string el = e;
    // Every element listed in kElems has a branch here, so b is always freshly written before it
    // is appended. With year 2024, YYY gives "024" and Y gives "4"; RR prints like YY; HH12 shows
    // hour 0 as 12 and hour 13 as 01; D counts Sunday as 1.
    if (el == "YYYY") std::snprintf(b, sizeof b, "%04d", p.y);
    else if (el == "YYY") std::snprintf(b, sizeof b, "%03d", p.y % 1000);
    else if (el == "YY" || el == "RR") std::snprintf(b, sizeof b, "%02d", p.y % 100);
    else if (el == "Y") std::snprintf(b, sizeof b, "%d", p.y % 10);
    else if (el == "MM") std::snprintf(b, sizeof b, "%02d", p.mo);
    else if (el == "DD") std::snprintf(b, sizeof b, "%02d", p.d);
    else if (el == "DDD") std::snprintf(b, sizeof b, "%03d", DayOfYear(p));
    else if (el == "D") std::snprintf(b, sizeof b, "%d", Weekday(p) + 1);
    else if (el == "WW") std::snprintf(b, sizeof b, "%02d", (DayOfYear(p) - 1) / 7 + 1);
    else if (el == "Q") std::snprintf(b, sizeof b, "%d", (p.mo - 1) / 3 + 1);
    else if (el == "HH24") std::snprintf(b, sizeof b, "%02d", p.h);
    else if (el == "HH" || el == "HH12") std::snprintf(b, sizeof b, "%02d", p.h % 12 == 0 ? 12 : p.h % 12);
    else if (el == "MI") std::snprintf(b, sizeof b, "%02d", p.mi);
    else if (el == "SS") std::snprintf(b, sizeof b, "%02d", p.s);
    else if (el == "AM" || el == "PM") std::snprintf(b, sizeof b, "%s", CaseAs(part, p.h < 12 ? "AM" : "PM").c_str());
    else if (el == "MONTH") {
      std::string m = kMonths[p.mo - 1];
      // Names are padded to nine characters, the length of SEPTEMBER and WEDNESDAY, so that MONTH
      // and DAY columns line up.
      m.resize(9, ' ');
      std::snprintf(b, sizeof b, "%s", CaseAs(part, m).c_str());
    } else if (el == "MON") std::snprintf(b, sizeof b, "%s", CaseAs(part, std::string(kMonths[p.mo - 1], 3)).c_str());
    else if (el == "DAY") {
      std::string d = kDays[Weekday(p)];
      d.resize(9, ' ');
      std::snprintf(b, sizeof b, "%s", CaseAs(part, d).c_str());
    } else if (el == "DY") std::snprintf(b, sizeof b, "%s", CaseAs(part, std::string(kDays[Weekday(p)], 3)).c_str());
    out->append(b);
    i += n;
  }
  return true;
}

// Reads at most maxdig digits, so "5-" read with a limit of 2 gives 5 and stops at the '-'. It
// returns 0 and advances *pos on success. With no digit it returns 1840 if the text has ended, or
// 1858 if a non-digit stands there.
int ReadInt(const std::string &s, size_t *pos, size_t maxdig, int *v) {
  size_t i = *pos, n = 0;
  int r = 0;
  while (i < s.size() && n < maxdig && std::isdigit(static_cast<unsigned char>(s[i]))) {
    r = r * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n == 0) return i >= s.size() ? 1840 : 1858;
  *v = r;
  *pos = i;
  return 0;
}

// Reads text by an Oracle date format; returns 0 or the error number.
int ParseByFormat(const std::string &s, const std::string &fmt, DateParts *out) {
  // Parts the format leaves out default to the current year and month, day 1 and a midnight time.
  DateParts now = Now();
  DateParts p;
  p.y = now.y;
  p.mo = now.mo;
  p.d = 1;
  bool pm = false, ampm = false;
  size_t si = 0;
  for (size_t i = 0; i < fmt.size();) {
    const char *e = nullptr;
    size_t n = MatchElem(fmt, i, &e);
    if (n == 0) {
      char c = fmt[i];
      if (std::isalnum(static_cast<unsigned char>(c))) return 1821;
      // A separator in the format consumes at most one non-alphanumeric character of the input and
      // never a letter or digit. Separators are thus optional: "20240115" read with "YYYY-MM-DD"
      // still splits into 2024, 01 and 15.
      if (si < s.size() && !std::isalnum(static_cast<unsigned char>(s[si]))) ++si;
      else if (si >= s.size()) return 1840;
      ++i;
      continue;
    }
    std::string el = e;
    int rc = 0, v = 0;
    // Input that runs out while elements remain gives ORA-01840.
    if (si >= s.size()) return 1840;
    if (el == "YYYY") rc = ReadInt(s, &si, 4, &p.y);
    else if (el == "YY" || el == "RR") {
      rc = ReadInt(s, &si, 2, &v);
      // YY places the two digits in the current century. RR uses the current century for values
      // under 50 and the previous one otherwise. With the current year in the 2000s, "99" reads as
      // 2099 under YY and 1999 under RR.
      if (el == "YY") p.y = now.y / 100 * 100 + v;
      else p.y = (v < 50 ? (now.y / 100) * 100 : (now.y / 100 - 1) * 100) + v;
    } else if (el == "MM") rc = ReadInt(s, &si, 2, &p.mo);
    else if (el == "DD") rc = ReadInt(s, &si, 2, &p.d);
    else if (el == "HH24") rc = ReadInt(s, &si, 2, &p.h);
    else if (el == "HH" || el == "HH12") rc = ReadInt(s, &si, 2, &p.h);
    else if (el == "MI") rc = ReadInt(s, &si, 2, &p.mi);
    else if (el == "SS") rc = ReadInt(s, &si, 2, &p.s);
    else if (el == "MON" || el == "MONTH") {
      // Either element accepts a full month name or its three-letter abbreviation, case-blind. The
      // full name is tried first so that its remaining letters are consumed. Substrings past the
      // end are clamped and simply fail to match.
      int found = 0;
      for (int m = 0; m < 12 && !found; ++m) {
        std::string full = kMonths[m];
        std::string abbr = full.substr(0, 3);
        if (Upper(s.substr(si, full.size())) == full) {
          si += full.size();
          found = m + 1;
        } else if (Upper(s.substr(si, 3)) == abbr) {
          si += 3;
          found = m + 1;
        }
      }
      if (!found) return 1843;
      p.mo = found;
    } else if (el == "AM" || el == "PM") {
      std::string w = Upper(s.substr(si, 2));
      if (w != "AM" && w != "PM") return 1858;
      ampm = true;
      pm = w == "PM";
      si += 2;
    } else {
      // Elements that format but cannot be parsed, such as DDD, DAY, DY, D, WW, Q, YYY and Y, are
      // refused with ORA-01821.
      return 1821;
    }
    if (rc) return rc;
    i += n;
  }
  while (si < s.size() && s[si] == ' ') ++si;
  if (si < s.size()) return 1830;
  // The meridian is applied only after every field is read, so its place in the format does not
  // matter. 12 AM becomes 0, 12 PM stays 12, and 3 PM becomes 15.
  if (ampm) p.h = p.h % 12 + (pm ? 12 : 0);
  if (p.mo < 1 || p.mo > 12) return 1843;
  if (p.d < 1 || p.d > DaysIn(p.y, p.mo)) return 1847;
  if (p.h > 23) return 1850;
  if (p.mi > 59) return 1851;
  if (p.s > 59) return 1852;
  *out = p;
  return 0;
}

// Returns the pointer given as user data in RegisterFunctions. It must stay valid for as long as
// the connection can run ora_user or ora_uid.
OraSession *Session(sqlite3_context *ctx) { return static_cast<OraSession *>(sqlite3_user_data(ctx)); }

// NULL and '' compare equal (both are NULL); numbers compare by value.
bool DecodeEqual(sqlite3_value *a, sqlite3_value *b) {
  // When either side is a number, both are read as numbers from their text, so 1 and '1.0' match.
  // If either text is not numeric, the texts are compared instead. Two texts compare byte for
  // byte.
  bool an = IsNull(a), bn = IsNull(b);
  if (an || bn) return an && bn;
  int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
  if (na || nb) {
    bool i1, i2;
    long long l1 = 0, l2 = 0;
    double d1, d2;
    std::string sa = Text(a), sb = Text(b);
    if (!ParseNumber(sa, &i1, &l1, &d1) || !ParseNumber(sb, &i2, &l2, &d2)) return sa == sb;
    if (i1 && i2) return l1 == l2;
    return d1 == d2;
  }
  return Text(a) == Text(b);
}

void FnDecode(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // Oracle's DECODE needs the expression, a search value and a result. Fewer than three arguments
  // is an error.
  if (argc < 3) {
    ResultError(ctx, 938);
    return;
  }
  int i = 1;
  // Search and result pairs start at argument 1. With (x, 1, 'a', 'z'), the loop checks the pair
  // (1, 'a') and stops at i = 3; the odd argument 'z' left over is the default. Without a default,
  // no match gives NULL.
  for (; i + 1 < argc; i += 2) {
    if (DecodeEqual(argv[0], argv[i])) {
      sqlite3_result_value(ctx, argv[i + 1]);
      return;
    }
  }
  if (i < argc) sqlite3_result_value(ctx, argv[i]);
  else sqlite3_result_null(ctx);
}

void FnNvl(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // An empty string counts as NULL here, so NVL('', 'x') returns 'x'.
  sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[1] : argv[0]);
}

void FnNvl2(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[2] : argv[1]);
}

void FnConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // Shared by CONCAT and ora_cat. NULL operands are skipped rather than making the result NULL.
  // The length limit is checked before each append, so an oversized result fails without being
  // built.
  std::string r;
  for (int i = 0; i < argc; ++i)
    if (!IsNull(argv[i])) {
      std::string t = Text(argv[i]);
      if (!Fits(ctx, r.size() + t.size())) return;
      r += t;
    }
  ResultText(ctx, r);
}

void FnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  int t = sqlite3_value_type(argv[0]);
  // The format is empty both when it is omitted and when it is NULL or ''.
  std::string fmt = argc > 1 && !IsNull(argv[1]) ? Text(argv[1]) : std::string();
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
    if (fmt.empty()) {
      ResultText(ctx, NumberText(argv[0]));
      return;
    }
    // Number format: 9 and 0 digits, one point; "FM" drops the padding.
    bool fm = Upper(fmt).rfind("FM", 0) == 0;
    if (fm) fmt.erase(0, 2);
    size_t dot = fmt.find_first_of(".D");
    int decimals = 0, width = 0;
    bool zero = !fmt.empty() && fmt[0] == '0';
    // Every remaining character must be 9, 0 or the first '.' or 'D'; anything else gives
    // ORA-01481. width counts all digit places, and decimals counts those after the point. A
    // leading 0 pads the number with zeros.
    for (size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] == '9' || fmt[i] == '0') {
        ++width;
        if (dot != std::string::npos && i > dot) ++decimals;
      } else if (i != dot) {
        ResultError(ctx, 1481);
        return;
      }
    }
    double x = sqlite3_value_double(argv[0]);
    int intdigits = width - decimals;
    char b[128];
    // The field width covers the integer digits, the point with its decimals, and one place for a
    // minus sign. For -3.5 with "999.99", that is 3 + 3 + 1 = 7, which prints "  -3.50".
    std::snprintf(b, sizeof b, zero ? "%0*.*f" : "%*.*f",
                  intdigits + (decimals ? decimals + 1 : 0) + (x < 0 ? 1 : 0), decimals, x);
    std::string r = b;
    size_t digits = 0;
    for (char c : r)
      if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
    size_t have = digits - static_cast<size_t>(decimals);
    // When the value has more integer digits than the format allows, the result is width + 2 '#'
    // characters; 1234 with "999" gives "#####". A lone zero before the point, as in 0.5 with
    // ".99", is not counted as overflow.
    if (have > static_cast<size_t>(intdigits) && !(have == 1 && r.find_first_not_of(" -0") == r.find('.'))) {
      ResultText(ctx, std::string(static_cast<size_t>(width) + 2, '#'));
      return;
    }
    // Without FM, positives get a leading blank where the sign would stand, and padding is kept.
    // With FM, leading blanks are removed.
    if (!fm) r = (x < 0 ? "" : " ") + r;
    else r.erase(0, r.find_first_not_of(' '));
    ResultText(ctx, r);
    return;
  }
  std::string s = Text(argv[0]);
  DateParts p;
  // Text that is not a stored date comes back unchanged when there is no format. With a format it
  // is ORA-01722.
  if (!ParseDate(s, &p)) {
    if (fmt.empty()) {
      ResultText(ctx, s);
      return;
    }
    ResultError(ctx, 1722);
    return;
  }
  std::string out;
  // A date with no format prints as DD-MON-YY.
  if (!FormatDate(p, fmt.empty() ? "DD-MON-YY" : fmt, &out)) {
    ResultError(ctx, 1821);
    return;
  }
  ResultText(ctx, out);
}

void FnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  DateParts p;
  // Registered as non-deterministic because parts the format leaves out default to the current
  // year and month.
  std::string fmt = argc > 1 && !IsNull(argv[1]) ? Text(argv[1]) : std::string("DD-MON-YY");
  int rc = ParseByFormat(s, fmt, &p);
  if (rc) {
    // A value that already is a stored date converts to itself.
    if (s.size() == 19 && ParseDate(s, &p)) {
      ResultText(ctx, DateText(p));
      return;
    }
    ResultError(ctx, rc);
    return;
  }
  ResultText(ctx, DateText(p));
}

void FnToNumber(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[0], &is_int, &iv, &dv)) return;
  if (is_int) sqlite3_result_int64(ctx, iv);
  else sqlite3_result_double(ctx, dv);
}

void FnChr(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  long long n = sqlite3_value_int64(argv[0]);
  // Only the low eight bits are kept, so 321 gives byte 65.
  char c = static_cast<char>(n & 0xff);
  sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
}

void FnAscii(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  // IsNull has ruled out an empty text, so s[0] exists. A number goes through its text, so
  // ASCII(5) gives 53.
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

void Pad(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool right) {
  // Because IsNull treats '' as NULL, the pad text here is never empty, so the fill loop below
  // always grows.
  if (IsNull(argv[0]) || IsNull(argv[1]) || (argc > 2 && IsNull(argv[2]))) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  long long n = sqlite3_value_int64(argv[1]);
  std::string pad = argc > 2 ? Text(argv[2]) : std::string(" ");
  // A target length outside 1 to 32767 gives NULL.
  if (n <= 0 || n > 32767) {
    sqlite3_result_null(ctx);
    return;
  }
  size_t len = static_cast<size_t>(n);
  // Text already as long as the target is cut to it, so LPAD('abcdef', 3) is 'abc'.
  if (s.size() >= len) {
    ResultText(ctx, s.substr(0, len));
    return;
  }
  std::string fill;
  while (fill.size() < len - s.size()) fill += pad;
  fill.resize(len - s.size());
  ResultText(ctx, right ? s + fill : fill + s);
}
void FnRpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Pad(ctx, argc, argv, true); }
void FnLpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Pad(ctx, argc, argv, false); }

void FnInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  std::string s = Text(argv[0]), sub = Text(argv[1]);
  long long pos = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  long long occ = argc > 3 ? sqlite3_value_int64(argv[3]) : 1;
  // A start of 0 or an occurrence below 1 finds nothing and returns 0, not NULL.
  if (pos == 0 || occ < 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  long long n = static_cast<long long>(s.size());
  if (pos > 0) {
    size_t at = static_cast<size_t>(pos - 1);
    // After each hit the search resumes one byte later, so overlapping matches count: INSTR('aaa',
    // 'aa', 1, 2) is 2. Positions are bytes, 1-based.
    while (at <= s.size()) {
      size_t f = s.find(sub, at);
      if (f == std::string::npos) break;
      if (--occ == 0) {
        sqlite3_result_int64(ctx, static_cast<long long>(f) + 1);
        return;
      }
      at = f + 1;
    }
  } else {
    // A negative start counts from the end, so -1 begins at the last byte and rfind searches
    // backward from there. Each further occurrence restarts just before the previous hit. A hit at
    // 0 sets start to -1 and ends the loop.
    long long start = n + pos;  // 0-based start of the backward search
    while (start >= 0) {
      size_t f = s.rfind(sub, static_cast<size_t>(start));
      if (f == std::string::npos) break;
      if (--occ == 0) {
        sqlite3_result_int64(ctx, static_cast<long long>(f) + 1);
        return;
      }
      start = static_cast<long long>(f) - 1;
    }
  }
  sqlite3_result_int(ctx, 0);
}

void FnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  std::string s = Text(argv[0]);
  long long n = static_cast<long long>(s.size());
  // Reals are truncated toward zero, so 2.7 acts as 2. A start of 0 means 1, and a negative start
  // counts from the end: SUBSTR('hello', -3) becomes start 3 and gives 'llo'. A start outside the
  // text, or a length below 1, gives NULL.
  long long pos = static_cast<long long>(std::trunc(sqlite3_value_double(argv[1])));
  if (pos == 0) pos = 1;
  if (pos < 0) pos = n + pos + 1;
  if (pos < 1 || pos > n) {
    sqlite3_result_null(ctx);
    return;
  }
  long long len = n - pos + 1;
  if (argc > 2) {
    long long l = static_cast<long long>(std::trunc(sqlite3_value_double(argv[2])));
    if (l < 1) {
      sqlite3_result_null(ctx);
      return;
    }
    if (l < len) len = l;
  }
  ResultText(ctx, s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)));
}

void FnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  // A NULL search text leaves the text unchanged. A NULL or missing replacement removes each
  // match. The search text is never empty here, so find always moves forward.
  if (IsNull(argv[1])) {
    ResultText(ctx, s);
    return;
  }
  std::string from = Text(argv[1]);
  std::string to = argc > 2 && !IsNull(argv[2]) ? Text(argv[2]) : std::string();
  std::string r;
  size_t at = 0;
  for (;;) {
    size_t f = s.find(from, at);
    if (f == std::string::npos) break;
    // Checks the length the result would have if this match were the last, before anything is
    // appended.
    if (!Fits(ctx, r.size() + (f - at) + to.size() + (s.size() - f - from.size()))) return;
    r.append(s, at, f - at);
    r += to;
    at = f + from.size();
  }
  r.append(s, at, std::string::npos);
  ResultText(ctx, r);
}

void FnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  int t = sqlite3_value_type(argv[0]);
  DateParts p;
  if (t == SQLITE_TEXT && ParseDate(Text(argv[0]), &p)) {
    // Text that reads as a stored date is truncated to the day by default. MM, MON and MONTH go to
    // the first of the month, YYYY, YY and YEAR go to 1 January, and any other format truncates to
    // the day. Date text that does not parse falls through to the numeric path and its ORA-01722.
    std::string fmt = argc > 1 ? Upper(Text(argv[1])) : std::string("DD");
    p.h = p.mi = p.s = 0;
    if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") p.d = 1;
    else if (fmt == "YYYY" || fmt == "YY" || fmt == "YEAR") p.d = 1, p.mo = 1;
    ResultText(ctx, DateText(p));
    return;
  }
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[0], &is_int, &iv, &dv)) return;
  long long places = argc > 1 && !IsNull(argv[1]) ? sqlite3_value_int64(argv[1]) : 0;
  // An integer with places 0 or more is already truncated. Negative places go through the real
  // path: TRUNC(1234, -2) computes trunc(12.34) / 0.01 and returns the integer 1200.
  if (is_int && places >= 0) {
    sqlite3_result_int64(ctx, iv);
    return;
  }
  if (places > 15) places = 15;
  if (places < -15) places = -15;
  double f = std::pow(10.0, static_cast<double>(places));
  double r = std::trunc(dv * f) / f;
  ResultNumber(ctx, false, 0, r);
}

void FnMod(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNull(argv[0]) || IsNull(argv[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  bool ia, ib;
  long long la = 0, lb = 0;
  double da, db;
  if (!Number(ctx, argv[0], &ia, &la, &da) || !Number(ctx, argv[1], &ib, &lb, &db)) return;
  if (ia && ib) {
    // MOD(n, 0) returns n, as in Oracle. A divisor of -1 returns 0 directly, which also keeps
    // LLONG_MIN % -1 from being evaluated. C++ % takes the dividend's sign, so MOD(-7, 3) is -1.
    sqlite3_result_int64(ctx, lb == 0 ? la : (lb == -1 ? 0 : la % lb));
    return;
  }
  ResultNumber(ctx, false, 0, db == 0 ? da : std::fmod(da, db));
}

void Extreme(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool greatest) {
  // Any NULL argument makes the result NULL. Ties keep the earlier argument, and the chosen
  // argument is returned with its own type.
  int best = 0;
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  for (int i = 1; i < argc; ++i) {
    int ta = sqlite3_value_type(argv[i]), tb = sqlite3_value_type(argv[best]);
    // Two numbers compare by value. Any other pair compares as text bytes, so 10 against '9'
    // compares "10" with "9", and '9' is greater.
    bool num = (ta == SQLITE_INTEGER || ta == SQLITE_FLOAT) && (tb == SQLITE_INTEGER || tb == SQLITE_FLOAT);
    int cmp;
    if (num) {
      double a = sqlite3_value_double(argv[i]), b = sqlite3_value_double(argv[best]);
      cmp = a < b ? -1 : (a > b ? 1 : 0);
    } else {
      cmp = Text(argv[i]).compare(Text(argv[best]));
    }
    if (greatest ? cmp > 0 : cmp < 0) best = i;
  }
  sqlite3_result_value(ctx, argv[best]);
}
void FnGreatest(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Extreme(ctx, argc, argv, true); }
void FnLeast(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Extreme(ctx, argc, argv, false); }

void FnInitcap(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  // Each letter or digit that follows a non-alphanumeric byte, or starts the text, is upper-cased,
  // and the rest are lower-cased: "hello wORLD-x" becomes "Hello World-X".
  bool start = true;
  for (char &c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
      start = false;
    } else {
      start = true;
    }
  }
  ResultText(ctx, s);
}

// Registered as non-deterministic so that SQLite reads the clock again instead of reusing a
// result. The time is local, to the second.
void FnSysdate(sqlite3_context *ctx, int, sqlite3_value **) { ResultText(ctx, DateText(Now())); }

void FnUser(sqlite3_context *ctx, int, sqlite3_value **) { ResultText(ctx, Session(ctx)->user); }

void FnUid(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_int64(ctx, Session(ctx)->uid); }

void FnRowid(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // Only integer arguments are converted, into the text form from OraRowidText. Anything else
  // gives NULL.
  if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
    sqlite3_result_null(ctx);
    return;
  }
  ResultText(ctx, OraRowidText(sqlite3_value_int64(argv[0])));
}

// Divisor guard: the divisor as a real (so that division is decimal), an
// error for zero.
void FnDivisor(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // Returning a real makes SQLite's division decimal: 7 / 2.0 is 3.5 where 7 / 2 would be 3. NULL
  // passes through, and zero, including the text '0', gives ORA-01476.
  if (IsNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[0], &is_int, &iv, &dv)) return;
  if (dv == 0) {
    ResultError(ctx, 1476);
    return;
  }
  sqlite3_result_double(ctx, dv);
}

// Result of a division: integral values as integers, so that 10/2 prints 5.
void FnQuotient(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // Only SQL NULL is tested. 10 / 2.0 = 5.0 comes back as the integer 5, while 3.5 stays a real.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  double d = sqlite3_value_double(argv[0]);
  ResultNumber(ctx, false, 0, d);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so that a leap day falls at a year's end. One era is 400 years,
  // or 146097 days, and 719468 moves the count to 1970-01-01. Tracing 1970-01-01: y = 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateParts CivilFromDays(long long z) {
  // The inverse of DaysFromCivil. The era is floored for negative day counts, so days before 1970
  // map back correctly.
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  DateParts p;
  p.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  p.mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.y = static_cast<int>(yoe + era * 400 + (p.mo <= 2));
  return p;
}

// One operand of ora_sum: a number, or a DATE as seconds since 1970.
struct Operand {
  // For a date, dv holds seconds since 1970 and is_int is unused. For a number, is_int picks iv or
  // dv. null marks a NULL operand.
  bool null = false, date = false, is_int = false;
  long long iv = 0;
  double dv = 0;
};

bool ReadOperand(sqlite3_context *ctx, sqlite3_value *v, Operand *o) {
  int t = sqlite3_value_type(v);
  // NULL or '' makes a null operand. Text that reads as a stored date becomes seconds. Anything
  // else must be a number, or ORA-01722 is set.
  if (IsNull(v)) {
    o->null = true;
    return true;
  }
  DateParts p;
  if (t == SQLITE_TEXT && ParseDate(Text(v), &p)) {
    o->date = true;
    o->dv = static_cast<double>(DaysFromCivil(p.y, p.mo, p.d)) * 86400.0 + p.h * 3600 + p.mi * 60 + p.s;
    return true;
  }
  return Number(ctx, v, &o->is_int, &o->iv, &o->dv);
}

// ora_sum(a, '+', b, '-', c, ...): Oracle addition and subtraction.
void FnSum(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // Arguments alternate operand and operator, so a valid call has an odd count. Any operator text
  // other than "-" adds.
  if (argc % 2 == 0) {
    ResultError(ctx, 909);
    return;
  }
  Operand acc;
  if (!ReadOperand(ctx, argv[0], &acc)) return;
  for (int i = 1; i + 1 < argc; i += 2) {
    Operand o;
    if (!ReadOperand(ctx, argv[i + 1], &o)) return;
    // Once an operand is NULL the result is NULL. Later operands are still read, so a non-numeric
    // text among them still raises its error.
    if (acc.null || o.null) {
      acc.null = true;
      continue;
    }
    bool minus = Text(argv[i]) == "-";
    if (acc.date || o.date) {
      // Subtracting two dates gives a real number of days: times 36 hours apart give 1.5. Adding
      // two dates is ORA-00975.
      if (acc.date && o.date) {
        if (!minus) {
          ResultError(ctx, 975);  // date + date
          return;
        }
        acc.date = false;
        acc.is_int = false;
        acc.dv = (acc.dv - o.dv) / 86400.0;
      } else if (o.date) {
        if (minus) {
          ResultError(ctx, 932);
          return;
        }
        double days = acc.is_int ? static_cast<double>(acc.iv) : acc.dv;
        acc = o;
        acc.dv += days * 86400.0;
      } else {
        // Days may be fractional: adding 0.5 moves a date by 12 hours.
        double days = o.is_int ? static_cast<double>(o.iv) : o.dv;
        acc.dv += (minus ? -days : days) * 86400.0;
      }
      continue;
    }
    long long r;
    // Integer operands add or subtract exactly while the result fits in long long. On overflow,
    // the operation falls to the real path below.
    if (acc.is_int && o.is_int &&
        !(minus ? __builtin_sub_overflow(acc.iv, o.iv, &r) : __builtin_add_overflow(acc.iv, o.iv, &r))) {
      acc.iv = r;
      acc.dv = static_cast<double>(r);
      continue;
    }
    double a = acc.is_int ? static_cast<double>(acc.iv) : acc.dv;
    double b = o.is_int ? static_cast<double>(o.iv) : o.dv;
    acc.is_int = false;
    acc.dv = minus ? a - b : a + b;
  }
  if (acc.null) {
    sqlite3_result_null(ctx);
  } else if (acc.date) {
    // Rounds to the nearest second, then floors the day so that times before 1970 split into a
    // negative day and a non-negative remainder. Minus one second gives day -1 and 86399 seconds,
    // which is 23:59:59.
    double secs = std::floor(acc.dv + 0.5);
    long long days = static_cast<long long>(std::floor(secs / 86400.0));
    long long rest = static_cast<long long>(secs) - days * 86400;
    DateParts p = CivilFromDays(days);
    p.h = static_cast<int>(rest / 3600);
    p.mi = static_cast<int>(rest / 60 % 60);
    p.s = static_cast<int>(rest % 60);
    // Results outside years 1 to 9999 are refused with ORA-01841.
    if (p.y < 1 || p.y > 9999) {
      ResultError(ctx, 1841);
      return;
    }
    ResultText(ctx, DateText(p));
  } else {
    ResultNumber(ctx, acc.is_int, acc.iv, acc.dv);
  }
}

struct FnDef {
  const char *name;
  // -1 lets SQLite pass any number of arguments. deterministic adds SQLITE_DETERMINISTIC, telling
  // SQLite the same arguments always give the same result.
  int nargs;
  void (*fn)(sqlite3_context *, int, sqlite3_value **);
  bool deterministic;
};

// A name listed with several argument counts is registered once for each count, and SQLite picks
// the entry that matches the call.
const FnDef kFns[] = {
    {"decode", -1, FnDecode, true},       {"nvl", 2, FnNvl, true},
    {"nvl2", 3, FnNvl2, true},            {"concat", 2, FnConcat, true},
    {"ora_cat", -1, FnConcat, true},       {"to_char", 1, FnToChar, true},
    {"to_char", 2, FnToChar, true},       {"to_date", 1, FnToDate, false},
    {"to_date", 2, FnToDate, false},      {"to_number", 1, FnToNumber, true},
    {"to_number", 2, FnToNumber, true},   {"chr", 1, FnChr, true},
    {"ascii", 1, FnAscii, true},          {"rpad", 2, FnRpad, true},
    {"rpad", 3, FnRpad, true},            {"lpad", 2, FnLpad, true},
    {"lpad", 3, FnLpad, true},            {"instr", 2, FnInstr, true},
    {"instr", 3, FnInstr, true},          {"instr", 4, FnInstr, true},
    {"substr", 2, FnSubstr, true},        {"substr", 3, FnSubstr, true},
    {"replace", 2, FnReplace, true},      {"replace", 3, FnReplace, true},
    {"trunc", 1, FnTrunc, true},          {"trunc", 2, FnTrunc, true},
    {"mod", 2, FnMod, true},              {"greatest", -1, FnGreatest, true},
    {"least", -1, FnLeast, true},         {"initcap", 1, FnInitcap, true},
    {"ora_sysdate", 0, FnSysdate, false}, {"ora_user", 0, FnUser, false},
    {"ora_uid", 0, FnUid, false},         {"ora_rowid", 1, FnRowid, true},
    {"ora_nz", 1, FnDivisor, true},       {"ora_q", 1, FnQuotient, true},
    {"ora_sum", -1, FnSum, true},
};

}  // namespace

// Every function receives session as its user data, which Session reads back. Registration stops
// at the first failing call and returns SQLite's code; functions registered before it stay in
// place.
int RegisterFunctions(sqlite3 *db, OraSession *session) {
  for (const FnDef &f : kFns) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function(db, f.name, f.nargs, flags, session, f.fn, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace oradict
