// Oracle DATE values as the dialect stores them ("YYYY-MM-DD HH:MM:SS"),
// their formats (TO_CHAR and TO_DATE elements) and the calendar.
#include "dates.h"

#include "dbdatetime.h"
#include "oradict_int.h"
#include "oraerror.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace oradict {

namespace {

// The digits s[at, at + n) as a number; false when one is not a digit.
bool Digits(std::string_view s, size_t at, size_t n, int &out) {
  // Callers must keep at + n within s; PlainDate checks the length before any call. Digits are
  // read left to right, so "0912" gives 912.
  out = 0;
  for (size_t k = at; k < at + n; k++) {
    if (s[k] < '0' || s[k] > '9') return false;
    out = out * 10 + (s[k] - '0');
  }
  return true;
}

// The stored form with every field in its digits, as values are kept and
// bound: read without the scanner (which also takes the rarer spellings
// that ParseDate accepts).
bool PlainDate(std::string_view s, DateParts *p) {
  // Only the full 19-character form or the 10-character date part can pass, so every index read
  // below is in range.
  if (s.size() != 19 && s.size() != 10) return false;
  if (s[4] != '-' || s[7] != '-') return false;
  // Only digits are checked here, not ranges. A month of 13 passes and is left for DaysValid.
  if (!Digits(s, 0, 4, p->y) || !Digits(s, 5, 2, p->mo) || !Digits(s, 8, 2, p->d)) return false;
  // A date without a time stands for midnight.
  if (s.size() == 10) {
    p->h = p->mi = p->s = 0;
    return true;
  }
  // The separators are checked before the time digits are read. Any other character at those
  // places fails the fast form.
  return s[10] == ' ' && s[13] == ':' && s[16] == ':' && Digits(s, 11, 2, p->h) &&
         Digits(s, 14, 2, p->mi) && Digits(s, 17, 2, p->s);
}

} // namespace

bool IsStoredDate(std::string_view s) {
  DateParts p;
  // Only the full 19-character form counts. "2024-01-05" parses, but it is not stored in this
  // form.
  return s.size() == 19 && PlainDate(s, &p) && DaysValid(p);
}

// A stored DATE value: "YYYY-MM-DD HH:MM:SS" (or its date part alone).
bool ParseDate(const std::string &s, DateParts *p) {
  // This is the fast path. When it fails, p may hold fields already written, so it is reset before
  // the sscanf forms are tried.
  if (PlainDate(s, p)) return DaysValid(*p);
  *p = DateParts();
  // n receives the count of characters consumed (%n). Requiring it to equal the whole length
  // rejects trailing text. Each %d may still take what sscanf allows within its width, such as a
  // leading blank or sign.
  int n = 0;
  bool ok = false;
  if (s.size() == 19 &&
      std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &p->y, &p->mo, &p->d, &p->h, &p->mi,
                  &p->s, &n) == 6 &&
      n == 19)
    ok = true;
  else if (*p = DateParts(),
           s.size() == 10 &&
               std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &p->y, &p->mo, &p->d, &n) == 3 && n == 10)
    ok = true;
  // The calendar check applies to both forms.
  return ok && DaysValid(*p);
}

void DateText(const DateParts &p, std::string &out) {
  // The digit writer is used only when each field fits its width without a sign. Anything else,
  // such as year 12345 or a negative field, goes through snprintf and yields a longer text.
  if (p.y >= 0 && p.y <= 9999 && p.mo >= 0 && p.mo <= 99 && p.d >= 0 && p.d <= 99 && p.h >= 0 &&
      p.h <= 99 && p.mi >= 0 && p.mi <= 99 && p.s >= 0 && p.s <= 99) {
    char b[19];
    // Writes the last n decimal digits of v right to left. For example, put(5, 7, 2) writes "07"
    // into b[5] and b[6].
    auto put = [&b](size_t at, int v, size_t n) {
      for (size_t k = n; k-- > 0; v /= 10) b[at + k] = static_cast<char>('0' + v % 10);
    };
    put(0, p.y, 4);
    b[4] = '-';
    put(5, p.mo, 2);
    b[7] = '-';
    put(8, p.d, 2);
    b[10] = ' ';
    put(11, p.h, 2);
    b[13] = ':';
    put(14, p.mi, 2);
    b[16] = ':';
    put(17, p.s, 2);
    // b has no terminator, so the text is assigned by its size of 19.
    out.assign(b, sizeof b);
    return;
  }
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
  out.assign(b);
}

std::string DateText(const DateParts &p) {
  std::string out;
  DateText(p, out);
  return out;
}

// Reads the local time zone. tm_year counts from 1900 and tm_mon from 0, which the next lines
// correct.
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

// Indexed by month minus one. FormatDate and ParseByFormat derive the 3-letter abbreviations from
// these names.
static const char *kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                "MAY",       "JUNE",     "JULY",     "AUGUST",
                                "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
// Indexed by Weekday's result, where 0 is Sunday.
static const char *kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                              "THURSDAY", "FRIDAY", "SATURDAY"};

bool DaysValid(const DateParts &p) {
  // The year itself is not bounded. The day is limited by dbc::daysInMonth for that year and
  // month, and the time must be a valid clock time.
  return p.mo >= 1 && p.mo <= 12 && p.d >= 1 && p.d <= dbc::daysInMonth(p.y, p.mo) && p.h >= 0 &&
         p.h < 24 && p.mi >= 0 && p.mi < 60 && p.s >= 0 && p.s < 60;
}
static int DayOfYear(const DateParts &p) {
  int n = p.d;
  // Adds the lengths of the months before p.mo to the day. For example, 1 March is 31 + February's
  // length + 1.
  for (int m = 1; m < p.mo; ++m) n += dbc::daysInMonth(p.y, m);
  return n;
}
// 0 = Sunday.
static int Weekday(const DateParts &p) {
  int y = p.y, m = p.mo;
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the previous year, so the leap corrections y/4 - y/100 + y/400
  // apply only from March. For example, 1970-01-01 gives (1969 + 492 - 19 + 4 + 0 + 1) % 7 = 4, a
  // Thursday.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + p.d) % 7;
}

// Format elements, longest first so that "MONTH" wins over "MON".
static const char *kElems[] = {"YYYY", "MONTH", "HH24", "HH12", "YYY", "MON", "DDD", "DAY",
                               "YY",   "RR",    "MM",   "DD",   "DY",  "HH",  "MI",  "SS",
                               "WW",   "AM",    "PM",   "D",    "Q",   "Y"};

// The first element of kElems that matches wins, so table order decides between prefixes. For
// example, "HH24" is tried before "HH". Returns the matched length, or 0 when no element matches.
static size_t MatchElem(const std::string &fmt, size_t i, const char **elem) {
  // Compared in place, case-blind: the elements are upper case.
  for (const char *e : kElems) {
    size_t n = 0;
    while (e[n] && i + n < fmt.size() && AsciiUpper(fmt[i + n]) == e[n]) ++n;
    // An element matches only when all of its letters were seen. In "dd-mon", "DDD" stops at '-'
    // and fails, then "DD" matches with length 2.
    if (!e[n]) {
      *elem = e;
      return n;
    }
  }
  return 0;
}

// Case of a name element follows the first two letters of the element.
static std::string CaseAs(const std::string &fmt_part, std::string name) {
  // fmt_part is never empty because it is a matched element. "MON" gives "JAN", "Mon" gives "Jan"
  // and "mon" gives "jan".
  bool up1 = std::isupper(static_cast<unsigned char>(fmt_part[0]));
  bool up2 = fmt_part.size() > 1 && std::isupper(static_cast<unsigned char>(fmt_part[1]));
  for (size_t i = 0; i < name.size(); ++i) {
    bool up = i == 0 ? up1 : up2;
    name[i] = up ? AsciiUpper(name[i]) : AsciiLower(name[i]);
  }
  return name;
}

// Results are only appended to out. When the function returns false, out may already hold the text
// written up to that point.
bool FormatDate(const DateParts &p, const std::string &fmt, std::string *out) {
  char b[32];
  for (size_t i = 0; i < fmt.size();) {
    const char *e = nullptr;
    size_t n = MatchElem(fmt, i, &e);
    if (n == 0) {
      char c = fmt[i];
      // Quoted text is copied without its quotes. A quote with no closing partner makes the format
      // invalid.
      if (c == '"') {
        size_t j = fmt.find('"', i + 1);
        if (j == std::string::npos) return false;
        out->append(fmt, i + 1, j - i - 1);
        i = j + 1;
        continue;
      }
      // A letter or digit that begins no element is an unknown element. Any other character is
      // copied as a literal.
      if (std::isalnum(static_cast<unsigned char>(c))) return false;
      out->push_back(c);
      ++i;
      continue;
    }
    // The original spelling is kept so that name elements can follow its case.
    std::string part = fmt.substr(i, n);
    std::string el = e;
    if (el == "YYYY")
      std::snprintf(b, sizeof b, "%04d", p.y);
    else if (el == "YYY")
      std::snprintf(b, sizeof b, "%03d", p.y % 1000);
    else if (el == "YY" || el == "RR")
      std::snprintf(b, sizeof b, "%02d", p.y % 100);
    else if (el == "Y")
      std::snprintf(b, sizeof b, "%d", p.y % 10);
    else if (el == "MM")
      std::snprintf(b, sizeof b, "%02d", p.mo);
    else if (el == "DD")
      std::snprintf(b, sizeof b, "%02d", p.d);
    else if (el == "DDD")
      std::snprintf(b, sizeof b, "%03d", DayOfYear(p));
    else if (el == "D")
      std::snprintf(b, sizeof b, "%d", Weekday(p) + 1);
    else if (el == "WW")
      std::snprintf(b, sizeof b, "%02d", (DayOfYear(p) - 1) / 7 + 1);
    else if (el == "Q")
      std::snprintf(b, sizeof b, "%d", (p.mo - 1) / 3 + 1);
    else if (el == "HH24")
      std::snprintf(b, sizeof b, "%02d", p.h);
    else if (el == "HH" || el == "HH12")
      std::snprintf(b, sizeof b, "%02d", p.h % 12 == 0 ? 12 : p.h % 12);
    else if (el == "MI")
      std::snprintf(b, sizeof b, "%02d", p.mi);
    else if (el == "SS")
      std::snprintf(b, sizeof b, "%02d", p.s);
    else if (el == "AM" || el == "PM")
      std::snprintf(b, sizeof b, "%s", CaseAs(part, p.h < 12 ? "AM" : "PM").c_str());
    else if (el == "MONTH") {
      std::string m = kMonths[p.mo - 1];
      // Full month names are padded with blanks to 9 characters, the length of "SEPTEMBER". For
      // example, "MAY" becomes "MAY" plus six blanks. DAY pads the same way to the length of
      // "WEDNESDAY".
      m.resize(9, ' ');
      std::snprintf(b, sizeof b, "%s", CaseAs(part, m).c_str());
    } else if (el == "MON")
      std::snprintf(b, sizeof b, "%s", CaseAs(part, std::string(kMonths[p.mo - 1], 3)).c_str());
    else if (el == "DAY") {
      std::string d = kDays[Weekday(p)];
      d.resize(9, ' ');
      std::snprintf(b, sizeof b, "%s", CaseAs(part, d).c_str());
    } else if (el == "DY")
      std::snprintf(b, sizeof b, "%s", CaseAs(part, std::string(kDays[Weekday(p)], 3)).c_str());
    // Every entry of kElems has a branch above, so b is always freshly written here.
    out->append(b);
    i += n;
  }
  return true;
}

// Reads at most maxdig digits, so "2024" read with a width of 2 gives 20. Any count from 1 to
// maxdig is accepted. On failure, *v and *pos are left untouched. A failure at the end of the text
// reports ErrDateTooShort; a failure at a non-digit reports ErrNotNumeric.
static int ReadInt(const std::string &s, size_t *pos, size_t maxdig, int *v) {
  size_t i = *pos, n = 0;
  int r = 0;
  while (i < s.size() && n < maxdig && std::isdigit(static_cast<unsigned char>(s[i]))) {
    r = r * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n == 0) return i >= s.size() ? ora::ErrDateTooShort : ora::ErrNotNumeric;
  *v = r;
  *pos = i;
  return 0;
}

// Reads text by an Oracle date format; returns 0 or the error number.
int ParseByFormat(const std::string &s, const std::string &fmt, DateParts *out) {
  // Fields the format does not supply default to the current year and month, day 1 and midnight.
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
      if (std::isalnum(static_cast<unsigned char>(c))) return ora::ErrDateFormatUnknown;
      // A format separator consumes one non-alphanumeric character of any kind from the input.
      // When the input has a letter or digit at that place, nothing is consumed, so separators are
      // optional.
      if (si < s.size() && !std::isalnum(static_cast<unsigned char>(s[si])))
        ++si;
      else if (si >= s.size())
        return ora::ErrDateTooShort;
      ++i;
      continue;
    }
    std::string el = e;
    int rc = 0, v = 0;
    if (si >= s.size()) return ora::ErrDateTooShort;
    if (el == "YYYY")
      rc = ReadInt(s, &si, 4, &p.y);
    else if (el == "YY" || el == "RR") {
      rc = ReadInt(s, &si, 2, &v);
      // YY takes the current century; in 2024, "99" gives 2099. RR takes the current century below
      // 50 and the previous one otherwise: "07" gives 2007 and "99" gives 1999.
      if (el == "YY")
        p.y = now.y / 100 * 100 + v;
      else
        p.y = (v < 50 ? (now.y / 100) * 100 : (now.y / 100 - 1) * 100) + v;
    } else if (el == "MM")
      rc = ReadInt(s, &si, 2, &p.mo);
    else if (el == "DD")
      rc = ReadInt(s, &si, 2, &p.d);
    else if (el == "HH24")
      rc = ReadInt(s, &si, 2, &p.h);
    else if (el == "HH" || el == "HH12")
      rc = ReadInt(s, &si, 2, &p.h);
    else if (el == "MI")
      rc = ReadInt(s, &si, 2, &p.mi);
    else if (el == "SS")
      rc = ReadInt(s, &si, 2, &p.s);
    else if (el == "MON" || el == "MONTH") {
      // MON and MONTH both accept a full name or its 3-letter abbreviation, case-blind. The full
      // name is tried first, so "MARCH" consumes 5 characters rather than 3.
      int found = 0;
      for (int m = 0; m < 12 && !found; ++m) {
        std::string full = kMonths[m];
        std::string abbr = full.substr(0, 3);
        if (AsciiUpper(s.substr(si, full.size())) == full) {
          si += full.size();
          found = m + 1;
        } else if (AsciiUpper(s.substr(si, 3)) == abbr) {
          si += 3;
          found = m + 1;
        }
      }
      if (!found) return ora::ErrBadMonth;
      p.mo = found;
    } else if (el == "AM" || el == "PM") {
      std::string w = AsciiUpper(s.substr(si, 2));
      if (w != "AM" && w != "PM") return ora::ErrNotNumeric;
      ampm = true;
      pm = w == "PM";
      si += 2;
    } else {
      // Elements that only FormatDate writes (YYY, Y, DDD, D, DAY, DY, WW, Q) cannot be read.
      return ora::ErrDateFormatUnknown;
    }
    // rc is checked after the branch. The YY/RR branch has already stored a year from v, but an
    // error still returns before *out is written.
    if (rc) return rc;
    i += n;
  }
  while (si < s.size() && s[si] == ' ') ++si;
  // Only blanks may follow the last element.
  if (si < s.size()) return ora::ErrDateFormatEnds;
  // Converts a 12-hour reading to a 24-hour one. 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes
  // 15.
  if (ampm) p.h = p.h % 12 + (pm ? 12 : 0);
  // The range checks run after the AM/PM adjustment. Lower bounds for the time fields are not
  // needed because ReadInt accepts digits only.
  if (p.mo < 1 || p.mo > 12) return ora::ErrBadMonth;
  if (p.d < 1 || p.d > dbc::daysInMonth(p.y, p.mo)) return ora::ErrBadDay;
  if (p.h > 23) return ora::ErrBadHour;
  if (p.mi > 59) return ora::ErrBadMinute;
  if (p.s > 59) return ora::ErrBadSecond;
  *out = p;
  return 0;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Counts years from March, so the leap day falls at the end of the counted year.
  y -= m <= 2;
  // Floors the division for negative years.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  // doy counts from 1 March: 1 March gives 0 and 1 January gives 306.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For example, 1970-01-01 gives era 4, yoe 369, doy 306 and doe 135080, so the result is 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

DateParts CivilFromDays(long long z) {
  // Reverses the steps of DaysFromCivil. z = 0 returns to 1970-01-01, and the time fields stay 0.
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

namespace {

// The first day of ISO year y: the Monday of the week of January 4th.
long long IsoYearStart(int y) {
  const long long jan4 = DaysFromCivil(y, 1, 4);
  return jan4 - ((jan4 + 3) % 7 + 7) % 7; // 1970-01-01 was a Thursday
}

} // namespace

int RoundDate(DateParts *p, const std::string &format, bool round) {
  std::string f;
  for (char ch : format)
    if (ch != ' ') f.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  // Format names must match exactly once blanks are removed and letters upper-cased.
  auto is = [&f](std::initializer_list<const char *> names) {
    for (const char *n : names)
      if (f == n) return true;
    return false;
  };
  const long long day = DaysFromCivil(p->y, p->mo, p->d);
  // The day as a fractional number, time included. Only week rounding reads it.
  const double at = static_cast<double>(day) + (p->h * 3600 + p->mi * 60 + p->s) / 86400.0;
  // The unit starts at `start` days and the next one at `next`: TRUNC takes
  // the start, ROUND the nearer of the two (the later one from half way).
  long long start = day, next = day + 1;
  DateParts r = *p;
  if (is({"CC", "SCC"})) {
    // Centuries begin in years ending in 01: both 2000 and 1999 give 1901. ROUND moves 1951 to
    // 2001 but keeps 1950 at 1901.
    const int first = (p->y - 1) / 100 * 100 + 1;
    start = DaysFromCivil(first, 1, 1);
    next = DaysFromCivil(first + 100, 1, 1);
    if (round && p->y - first >= 50) start = next;
  } else if (is({"SYYYY", "YYYY", "YEAR", "SYEAR", "YYY", "YY", "Y"})) {
    start = DaysFromCivil(p->y, 1, 1);
    next = DaysFromCivil(p->y + 1, 1, 1);
    if (round) start = p->mo >= 7 ? next : start;
  } else if (is({"IYYY", "IY", "I"})) {
    // Starts one ISO year ahead and steps back until the day is on or after that year's start.
    // This places late December or early January in the ISO year that contains it.
    int iso = p->y + 1;
    while (day < IsoYearStart(iso)) --iso;
    start = IsoYearStart(iso);
    next = IsoYearStart(iso + 1);
    if (round && iso == p->y && p->mo >= 7) start = next;
  } else if (is({"Q"})) {
    const int q = (p->mo - 1) / 3 * 3 + 1;
    start = DaysFromCivil(p->y, q, 1);
    next = q == 10 ? DaysFromCivil(p->y + 1, 1, 1) : DaysFromCivil(p->y, q + 3, 1);
    // Rounds up in a quarter's third month, or in its second month from day 16. For example, 16
    // May becomes 1 July.
    if (round) start = p->mo - q == 2 || (p->mo - q == 1 && p->d >= 16) ? next : start;
  } else if (is({"MONTH", "MON", "MM", "RM"})) {
    start = DaysFromCivil(p->y, p->mo, 1);
    next = p->mo == 12 ? DaysFromCivil(p->y + 1, 1, 1) : DaysFromCivil(p->y, p->mo + 1, 1);
    if (round) start = p->d >= 16 ? next : start;
  } else if (is({"WW", "IW", "W", "DAY", "DY", "D"})) {
    // Weeks starting on the weekday of January 1st (WW), of the month's
    // first day (W), on Monday (IW) or on Sunday (DAY).
    long long anchor = is({"WW"})   ? DaysFromCivil(p->y, 1, 1)
                       : is({"W"})  ? DaysFromCivil(p->y, p->mo, 1)
                       : is({"IW"}) ? 4  // a Monday: 1970-01-05
                                    : 3; // a Sunday: 1970-01-04
    // The latest anchor weekday on or before day, with a non-negative modulo. For IW and day 0 (a
    // Thursday), this gives 0 - 3 = -3, which is 1969-12-29, a Monday.
    start = day - ((day - anchor) % 7 + 7) % 7;
    next = start + 7;
    // From 3.5 days into the week onward, ROUND takes the next week.
    if (round) start = at - static_cast<double>(start) >= 3.5 ? next : start;
  } else if (is({"DDD", "DD", "J"})) {
    if (round) start = p->h >= 12 ? next : start;
  } else if (is({"HH", "HH12", "HH24"})) {
    r.mi = r.s = 0;
    if (round && p->mi >= 30) {
      r.h += 1;
      // Rounding 23:30 reaches hour 24, which becomes midnight of the next day through
      // CivilFromDays.
      if (r.h == 24) r = CivilFromDays(day + 1);
    }
    *p = r;
    return 0;
  } else if (is({"MI"})) {
    r.s = 0;
    if (round && p->s >= 30) {
      // Counts seconds to the start of the next minute and rebuilds every field from that count.
      // For example, 23:59:30 becomes 00:00 of the next day.
      long long secs = (day * 86400) + p->h * 3600 + (p->mi + 1) * 60;
      r = CivilFromDays(secs / 86400);
      r.h = static_cast<int>(secs % 86400 / 3600);
      r.mi = static_cast<int>(secs % 3600 / 60);
    }
    *p = r;
    return 0;
  } else {
    // Any other format fails and leaves *p unchanged. The branches that reach the end below return
    // midnight of the chosen day.
    return ora::ErrBadPrecision;
  }
  *p = CivilFromDays(start);
  return 0;
}

} // namespace oradict
