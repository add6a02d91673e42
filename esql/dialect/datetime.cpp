// Dates and DATETIME values: day numbers (day 0 is 31 December 1899), the
// DATETIME layout of base-100 digits, the stored texts of DATETIME
// columns, the tag a DATETIME or INTERVAL host value carries, and the
// routines rmdyjul, rjulmdy, dtcvasc, dtextend and rtypalign.
#include "dates.h"
#include "dbdatetime.h"
#include "esqlsession.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace esql {

namespace {

int firstOf(int16_t q) { return (q >> 4) & 15; }
int lastOf(int16_t q) { return q & 15; }

bool validQualifier(int first, int last) {
  return first <= last && last <= TU_F5 && (first > TU_SECOND || (first & 1) == 0) &&
         (last > TU_SECOND || (last & 1) == 0);
}

// Field ranges, and the day within its month when both are present.
int checkFields(const DtFields &f, int first, int last) {
  auto has = [&](int u) { return first <= u && u <= last; };
  if (has(TU_YEAR) && (f.year < 1 || f.year > 9999)) return ErrDateTimeField;
  if (has(TU_MONTH) && (f.month < 1 || f.month > 12)) return ErrDateTimeField;
  if (has(TU_DAY) && (f.day < 1 || f.day > 31)) return ErrDateTimeField;
  if (has(TU_DAY) && has(TU_MONTH) &&
      f.day > dbc::daysInMonth(has(TU_YEAR) ? f.year : 2000, f.month))
    return ErrDateTimeField;
  if ((has(TU_HOUR) && f.hour > 23) || (has(TU_MINUTE) && f.minute > 59) ||
      (has(TU_SECOND) && f.second > 59))
    return ErrDateTimeField;
  return 0;
}

// The fields first to last (SECOND at most) of a text that is each of them
// at its full width between their separators, as a DATETIME is stored;
// false for any other text.
bool fullWidthFields(std::string_view s, int first, int last, DtFields &f) {
  // The text's length for first to last: 19 for YEAR TO SECOND, 3 less
  // for each unit after YEAR that is left out, 5 less without YEAR.
  const size_t want = static_cast<size_t>(3 * (last - first) / 2 + (first == TU_YEAR ? 4 : 2));
  if (s.size() != want) return false;
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':'};
  int v[6] = {};
  const char *p = s.data();
  for (int u = first;; u += 2) {
    int x = 0;
    for (int k = u == TU_YEAR ? 4 : 2; k > 0; k--, p++) {
      const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (d > 9) return false;
      x = x * 10 + static_cast<int>(d);
    }
    v[u / 2] = x;
    if (u == last) break;
    if (*p++ != Sep[u]) return false;
  }
  f = DtFields{v[0], v[1], v[2], v[3], v[4], v[5], 0};
  return true;
}

// Reads the text of the fields first to last; 0 or an engine code.
int parseFields(std::string_view s, int first, int last, DtFields &f) {
  if (first % 2 == 0 && last % 2 == 0 && first <= last && last <= TU_SECOND &&
      fullWidthFields(s, first, last, f))
    return checkFields(f, first, last);
  // The fields to SECOND at their full width, a point and one to five
  // digits of a fraction (the form of a host DATETIME's text) read in
  // one pass; any other text as below.
  if (first % 2 == 0 && first <= TU_SECOND && last > TU_SECOND && last <= TU_F5) {
    const size_t whole =
        static_cast<size_t>(3 * (TU_SECOND - first) / 2 + (first == TU_YEAR ? 4 : 2));
    const size_t n = s.size() > whole + 1 ? s.size() - whole - 1 : 0;
    if (n >= 1 && n <= 5 && s[whole] == '.' &&
        fullWidthFields(s.substr(0, whole), first, TU_SECOND, f)) {
      int v = 0;
      size_t i = whole + 1;
      for (; i < s.size(); i++) {
        const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
        if (d > 9) break;
        v = v * 10 + static_cast<int>(d);
      }
      if (i == s.size()) {
        for (size_t k = n; k < 5; k++) v *= 10;
        int scale = 1;
        for (int k = last - TU_SECOND; k < 5; k++) scale *= 10;
        f.fraction = v / scale * scale;
        return checkFields(f, first, last);
      }
    }
  }
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') p++;
  f = DtFields{};
  auto digits = [&](size_t maxN, int &v) {
    size_t n = 0;
    v = 0;
    while (p < s.size() && n < maxN && std::isdigit(static_cast<unsigned char>(s[p]))) {
      v = v * 10 + (s[p++] - '0');
      n++;
    }
    return n;
  };
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    int v;
    if (digits(u == TU_YEAR ? 4 : 2, v) == 0) return ErrDateTimeField;
    dtSetField(f, u, v);
    if (u + 2 <= last && u < TU_SECOND) {
      if (p >= s.size() || s[p] != Sep[u]) return ErrDateTimeField;
      p++;
    }
  }
  if (last > TU_SECOND) {
    if (first <= TU_SECOND) {
      if (p < s.size() && s[p] == '.')
        p++;
      else if (p < s.size())
        return ErrDateTimeField;
    }
    int v = 0;
    size_t n = digits(5, v);
    for (size_t i = n; i < 5; i++) v *= 10;
    // Digits below the qualifier's precision are dropped.
    int keep = last - TU_SECOND;
    int scale = 1;
    for (int i = keep; i < 5; i++) scale *= 10;
    f.fraction = v / scale * scale;
  }
  while (p < s.size() && s[p] == ' ') p++;
  if (p != s.size()) return ErrDateTimeExtra;
  return checkFields(f, first, last);
}

} // namespace

int dtReadCharacter(std::string_view s, int first, int last, DtFields &f) {
  if (first % 2 == 0 && last % 2 == 0 && first <= last && last <= TU_SECOND &&
      fullWidthFields(s, first, last, f))
    return checkFields(f, first, last);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return ErrDateTimeCharacter;
  f = DtFields{};
  // The fields the text leaves out at its end are the first of their
  // range.
  f.month = f.day = 1;
  auto digit = [&](size_t p) { return p < s.size() && s[p] >= '0' && s[p] <= '9'; };
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':'};
  const int whole = std::min(last, int(TU_SECOND));
  size_t p = 0;
  for (int u = first; u <= whole; u += 2) {
    const size_t b = p;
    int v = 0;
    for (; digit(p); p++)
      if (p - b < 5) v = v * 10 + (s[p] - '0');
    if (p == b) return ErrDateTimeCharacter;
    if (p - b > (u == TU_YEAR ? 4u : 2u))
      return u == first ? ErrDateTimeFirstField : ErrDateTimeField;
    dtSetField(f, u, v);
    if (p == s.size()) return checkFields(f, first, last);
    if (u < whole) {
      if (s[p] != Sep[u]) return ErrDateTimeCharacter;
      p++;
    }
  }
  // Behind SECOND a point and a fraction, whose digits below the
  // qualifier's precision are dropped (a column to SECOND drops them all).
  if (first <= TU_SECOND) {
    if (whole != TU_SECOND || s[p] != '.') return ErrDateTimeExtra;
    p++;
  }
  const size_t b = p;
  int v = 0;
  for (; digit(p); p++)
    if (p - b < 5) v = v * 10 + (s[p] - '0');
  if (p != s.size()) return first > TU_SECOND && p == b ? ErrDateTimeCharacter : ErrDateTimeExtra;
  if (last > TU_SECOND) {
    for (size_t n = p - b; n < 5; n++) v *= 10;
    int scale = 1;
    for (int k = last - TU_SECOND; k < 5; k++) scale *= 10;
    f.fraction = v / scale * scale;
  }
  return checkFields(f, first, last);
}

int dtField(const DtFields &f, int unit) {
  switch (unit) {
  case TU_YEAR: return f.year;
  case TU_MONTH: return f.month;
  case TU_DAY: return f.day;
  case TU_HOUR: return f.hour;
  case TU_MINUTE: return f.minute;
  case TU_SECOND: return f.second;
  default: return f.fraction;
  }
}

void dtSetField(DtFields &f, int unit, int v) {
  switch (unit) {
  case TU_YEAR: f.year = v; break;
  case TU_MONTH: f.month = v; break;
  case TU_DAY: f.day = v; break;
  case TU_HOUR: f.hour = v; break;
  case TU_MINUTE: f.minute = v; break;
  case TU_SECOND: f.second = v; break;
  default: f.fraction = v; break;
  }
}

int32_t dayNumber(int year, int month, int day) {
  return static_cast<int32_t>(dbc::daysFrom1900(year, month, day) + 1);
}

void dateOfDayNumber(int32_t n, int &year, int &month, int &day) {
  dbc::dateOfDay(static_cast<int64_t>(n) - 1, year, month, day);
}

namespace {

// Writes v as "%0*d" prints it at width; its length (a negative value
// prints its sign, and may be longer).
size_t putField(char *at, int v, int width) {
  if (v < 0) return static_cast<size_t>(std::snprintf(at, 8, "%0*d", width, v));
  for (int k = width - 1; k >= 0; k--, v /= 10) at[k] = static_cast<char>('0' + v % 10);
  return static_cast<size_t>(width);
}

// The 16 base-100 digits of v (those past dec_ndgts 0); false when one is
// not a base-100 digit.
bool basePairs(const dec_t &v, unsigned char (&pair)[16]) {
  for (int i = 0; i < 16; i++) {
    const int dg = i < v.dec_ndgts ? static_cast<unsigned char>(v.dec_dgts[i]) : 0;
    if (dg > 99) return false;
    pair[i] = static_cast<unsigned char>(dg);
  }
  return true;
}

} // namespace

void dtEncode(const DtFields &f, int16_t qual, dtime_t *d) {
  int first = firstOf(qual), last = lastOf(qual);
  d->dt_qual = qual;
  d->dt_dec.dec_pos = 1;
  // Fields that are not negative: their base-100 digits straight away
  // (a YEAR two, the others one, the fraction's kept digits padded to a
  // pair).
  const int field[] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
  char *pairs = d->dt_dec.dec_dgts;
  int n = 0;
  bool plain = last <= TU_SECOND || f.fraction >= 0;
  for (int u = first; plain && u <= std::min(last, int(TU_SECOND)); u += 2) {
    const int x = field[u / 2] % (u == TU_YEAR ? 10000 : 100);
    plain = x >= 0;
    if (u == TU_YEAR) pairs[n++] = static_cast<char>(x / 100);
    pairs[n++] = static_cast<char>(x % 100);
  }
  if (plain) {
    d->dt_dec.dec_exp = static_cast<int16_t>(n);
    if (last > TU_SECOND) {
      const int frac = f.fraction % 100000;
      switch (last) {
      case TU_F1: pairs[n++] = static_cast<char>(frac / 10000 * 10); break;
      case TU_F2: pairs[n++] = static_cast<char>(frac / 1000); break;
      case TU_F3:
        pairs[n++] = static_cast<char>(frac / 1000);
        pairs[n++] = static_cast<char>(frac / 100 % 10 * 10);
        break;
      case TU_F4:
        pairs[n++] = static_cast<char>(frac / 1000);
        pairs[n++] = static_cast<char>(frac / 10 % 100);
        break;
      default:
        pairs[n++] = static_cast<char>(frac / 1000);
        pairs[n++] = static_cast<char>(frac / 10 % 100);
        pairs[n++] = static_cast<char>(frac % 10 * 10);
        break;
      }
    }
    d->dt_dec.dec_ndgts = static_cast<int16_t>(n);
    for (int i = n; i < static_cast<int>(sizeof d->dt_dec.dec_dgts); i++) pairs[i] = 0;
    return;
  }
  // A negative field: its digits as printed, sign and all.
  char all[64];
  size_t length = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2)
    length +=
        putField(all + length, dtField(f, u) % (u == TU_YEAR ? 10000 : 100), u == TU_YEAR ? 4 : 2);
  const size_t intLength = length;
  if (last > TU_SECOND) {
    char buf[8];
    putField(buf, f.fraction % 100000, 5);
    const size_t keep = static_cast<size_t>(last - TU_SECOND);
    std::memcpy(all + length, buf, keep);
    length += keep;
    if (keep % 2) all[length++] = '0';
  }
  all[length] = '\0';
  assert(intLength % 2 == 0);
  d->dt_dec.dec_exp = static_cast<int16_t>(intLength / 2);
  assert(length / 2 <= sizeof d->dt_dec.dec_dgts);
  d->dt_dec.dec_ndgts = static_cast<int16_t>(length / 2);
  for (size_t i = 0; i < sizeof d->dt_dec.dec_dgts; i++)
    d->dt_dec.dec_dgts[i] =
        i * 2 < length ? static_cast<char>((all[i * 2] - '0') * 10 + (all[i * 2 + 1] - '0')) : 0;
}

int dtExtendFields(const DtFields &f, int16_t own, int16_t q, dtime_t *out, bool checked) {
  const int ifirst = firstOf(own), ilast = lastOf(own), ofirst = firstOf(q), olast = lastOf(q);
  // Fields that their encoding in own gives back unchanged, and no leading
  // field to take from today: those of own encoded once, in q.
  if (validQualifier(ifirst, ilast) && validQualifier(ofirst, olast) && ofirst >= ifirst &&
      (checked || checkFields(f, ifirst, ilast) == 0) && f.fraction >= 0 && f.fraction < 100000) {
    DtFields g;
    for (int u = ifirst; u <= std::min(ilast, int(TU_SECOND)); u += 2)
      dtSetField(g, u, dtField(f, u));
    if (ilast > TU_SECOND) {
      int scale = 1;
      for (int i = ilast - TU_SECOND; i < 5; i++) scale *= 10;
      g.fraction = f.fraction / scale * scale;
    }
    // Fields that passed in own pass in q when q adds no MONTH or DAY of 0.
    if ((olast > ilast && ilast < TU_DAY) && checkFields(g, ofirst, olast) != 0)
      return ErrDateTimeField;
    dtEncode(g, q, out);
    return 0;
  }
  dtime_t src{};
  dtEncode(f, own, &src);
  dtime_t extended{};
  extended.dt_qual = q;
  const int rc = dtextend(&src, &extended);
  if (rc == 0) *out = extended;
  return rc;
}

bool dtDecode(const dtime_t *d, DtFields &f) {
  int first = firstOf(d->dt_qual), last = lastOf(d->dt_qual);
  const dec_t &v = d->dt_dec;
  if (!validQualifier(first, last) || v.dec_ndgts < 0 || v.dec_ndgts > 16 || v.dec_pos != 1 ||
      v.dec_exp < 0 || v.dec_exp > 8)
    return false;
  int intWidth = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) intWidth += u == TU_YEAR ? 4 : 2;
  // The 16 base-100 digits; decimal digit k of them (those of the first
  // dec_exp make the fields up to SECOND, the rest the fraction), split
  // only for the digits read.
  unsigned char pair[16];
  if (!basePairs(v, pair)) return false;
  auto digit = [&pair](int k) { return k % 2 ? pair[k / 2] % 10 : pair[k / 2] / 10; };
  const int intDigits = 2 * v.dec_exp;
  if (intDigits == intWidth) {
    // The digits of the fields exactly (as a DATETIME is encoded): a
    // base-100 digit a field, two for a YEAR, then the fraction's.
    f = DtFields{};
    int k = 0;
    for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
      int x = pair[k++];
      if (u == TU_YEAR) x = x * 100 + pair[k++];
      dtSetField(f, u, x);
    }
    if (last > TU_SECOND) f.fraction = pair[k] * 1000 + pair[k + 1] * 10 + pair[k + 2] / 10;
    return checkFields(f, first, last) == 0;
  }
  // Leading zero digits only beyond the fields' width; fewer digits are
  // the fields' last ones.
  for (int i = 0; i < intDigits - intWidth; i++)
    if (digit(i) != 0) return false;
  const int shift = intDigits - intWidth; // digit index of field digit 0
  f = DtFields{};
  int p = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    int x = 0;
    for (int w = u == TU_YEAR ? 4 : 2; w > 0; w--, p++)
      x = x * 10 + (p + shift >= 0 ? digit(p + shift) : 0);
    dtSetField(f, u, x);
  }
  if (last > TU_SECOND) {
    int x = 0;
    for (int i = 0; i < 5; i++) x = x * 10 + digit(intDigits + i);
    f.fraction = x;
  }
  return checkFields(f, first, last) == 0;
}

size_t dtEncodedText(const dtime_t *d, char *out) {
  const int first = firstOf(d->dt_qual), last = lastOf(d->dt_qual);
  const dec_t &v = d->dt_dec;
  if (!validQualifier(first, last) || v.dec_ndgts < 0 || v.dec_ndgts > 16 || v.dec_pos != 1)
    return 0;
  const int top = std::min(last, int(TU_SECOND));
  int intWidth = 0;
  for (int u = first; u <= top; u += 2) intWidth += u == TU_YEAR ? 4 : 2;
  if (2 * v.dec_exp != intWidth) return 0;
  unsigned char pair[16];
  if (!basePairs(v, pair)) return 0;
  auto put = [&out](size_t at, int dg) {
    out[at] = static_cast<char>('0' + dg / 10);
    out[at + 1] = static_cast<char>('0' + dg % 10);
  };
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};
  DtFields f;
  size_t n = 0;
  int k = 0;
  for (int u = first; u <= top; u += 2) {
    int x = pair[k];
    put(n, pair[k++]), n += 2;
    if (u == TU_YEAR) {
      x = x * 100 + pair[k];
      put(n, pair[k++]), n += 2;
    }
    dtSetField(f, u, x);
    if (u + 2 <= last && u < TU_SECOND) out[n++] = Sep[u];
  }
  if (last > TU_SECOND) {
    if (first <= TU_SECOND) out[n++] = '.';
    for (int i = 0; i < last - TU_SECOND; i++) {
      const int dg = pair[k + i / 2];
      out[n++] = static_cast<char>('0' + (i % 2 ? dg % 10 : dg / 10));
    }
  }
  return checkFields(f, first, last) == 0 ? n : 0;
}

bool dtParseText(std::string_view text, int first, int last, DtFields &f) {
  return parseFields(text, first, last, f) == 0;
}

bool dtFieldsValid(const DtFields &f, int first, int last) {
  return checkFields(f, first, last) == 0;
}

bool dtIsStoredText(std::string_view text, int first, int last) {
  DtFields f;
  return first % 2 == 0 && last % 2 == 0 && first <= last && last <= TU_SECOND &&
         fullWidthFields(text, first, last, f) && checkFields(f, first, last) == 0;
}

namespace {

// The two digits at p as one base-100 digit; 100 when either is not a digit.
unsigned digitPair(const unsigned char *p) {
  const unsigned hi = p[0] - unsigned{'0'}, lo = p[1] - unsigned{'0'};
  return hi > 9 || lo > 9 ? 100u : hi * 10 + lo;
}

// dtStoredValue of a YEAR TO SECOND column, the everyday qualifier, its
// fields at their fixed places (q ends at SECOND or later).
bool yearToSecond(std::string_view s, int16_t q, dtime_t *out) {
  if (s.size() != 19) return false;
  const auto *t = reinterpret_cast<const unsigned char *>(s.data());
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  auto pair = [t](int at) { return digitPair(t + at); };
  const unsigned century = pair(0), yy = pair(2), month = pair(5), day = pair(8), hour = pair(11),
                 minute = pair(14), second = pair(17);
  if (century > 99 || yy > 99 || month - 1 > 11 || day == 0 || hour > 23 || minute > 59 ||
      second > 59)
    return false;
  const int year = static_cast<int>(century * 100 + yy);
  if (year < 1 || static_cast<int>(day) > dbc::daysInMonth(year, static_cast<int>(month)))
    return false;
  out->dt_qual = q;
  out->dt_dec.dec_exp = 7;
  out->dt_dec.dec_pos = 1;
  // The pairs, then those of a fraction of 0 up to q's last unit.
  out->dt_dec.dec_ndgts = static_cast<int16_t>(7 + (lastOf(q) - TU_SECOND + 1) / 2);
  const char digits[sizeof out->dt_dec.dec_dgts] = {
      static_cast<char>(century), static_cast<char>(yy),   static_cast<char>(month),
      static_cast<char>(day),     static_cast<char>(hour), static_cast<char>(minute),
      static_cast<char>(second)};
  std::memcpy(out->dt_dec.dec_dgts, digits, sizeof digits);
  return true;
}

} // namespace

bool dtStoredValue(std::string_view s, int16_t own, int16_t q, dtime_t *out) {
  // The everyday qualifiers first: a YEAR TO SECOND column into a host
  // qualifier from YEAR to SECOND or to a fraction.
  if (firstOf(own) == TU_YEAR && lastOf(own) == TU_SECOND && firstOf(q) == TU_YEAR &&
      lastOf(q) >= TU_SECOND)
    return yearToSecond(s, q, out);
  const int first = firstOf(own), last = lastOf(own), qlast = lastOf(q);
  // The qualifiers this road knows: q starts where own does and ends no
  // earlier, adding no MONTH or DAY (those of 0 are errors).
  if (first > TU_SECOND || !validQualifier(first, last) || firstOf(q) != first ||
      !validQualifier(first, qlast) || qlast < last || (qlast > last && last < TU_DAY))
    return false;
  if (first == TU_YEAR && last == TU_SECOND) return yearToSecond(s, q, out);
  // Where each field's digits start in "YYYY-MM-DD HH:MM:SS.FFFFF"; the
  // text starts at its first field's.
  static const unsigned char At[] = {0, 5, 8, 11, 14, 17, 20};
  static const char Sep[] = {'-', '-', ' ', ':', ':', '.'}; // before MONTH, DAY, ...
  const int intLast = std::min(last, int{TU_SECOND});
  const size_t fracDigits = last > TU_SECOND ? static_cast<size_t>(last - TU_SECOND) : 0;
  const size_t base = At[first / 2];
  const size_t want =
      At[intLast / 2] + (intLast == TU_YEAR ? 4 : 2) - base + (fracDigits > 0 ? 1 + fracDigits : 0);
  if (s.size() != want) return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data()) - base;
  // -1 when either is not a digit.
  auto pair = [p](size_t at) {
    const unsigned x = digitPair(p + at);
    return x > 99 ? -1 : static_cast<int>(x);
  };
  char pairs[16] = {};
  int n = 0;
  int v[6] = {};
  for (int u = first; u <= intLast; u += 2) {
    const size_t at = At[u / 2];
    if (u != first && p[at - 1] != static_cast<unsigned char>(Sep[u / 2 - 1])) return false;
    int x = pair(at);
    if (x < 0) return false;
    if (u == TU_YEAR) {
      const int lo = pair(at + 2);
      if (lo < 0) return false;
      pairs[n++] = static_cast<char>(x);
      pairs[n++] = static_cast<char>(lo);
      x = x * 100 + lo;
    } else {
      pairs[n++] = static_cast<char>(x);
    }
    v[u / 2] = x;
  }
  // Fields q adds after own's: 0.
  for (int u = intLast + 2; u <= std::min(qlast, int{TU_SECOND}); u += 2) n++;
  const int exp = n;
  if (fracDigits > 0) {
    if (p[At[6] - 1] != '.') return false;
    unsigned char digits[6] = {};
    for (size_t k = 0; k < fracDigits; k++) {
      digits[k] = static_cast<unsigned char>(p[At[6] + k] - unsigned{'0'});
      if (digits[k] > 9) return false;
    }
    // The fraction's digits up to q's last unit (those past own's 0), in
    // pairs.
    for (int k = 0; k < qlast - TU_SECOND; k += 2)
      pairs[n++] = static_cast<char>(digits[k] * 10 + digits[k + 1]);
  } else if (qlast > TU_SECOND) {
    n += (qlast - TU_SECOND + 1) / 2; // a fraction of 0
  }
  if (checkFields(DtFields{v[0], v[1], v[2], v[3], v[4], v[5], 0}, first, last) != 0) return false;
  out->dt_qual = q;
  out->dt_dec.dec_exp = static_cast<int16_t>(exp);
  out->dt_dec.dec_pos = 1;
  out->dt_dec.dec_ndgts = static_cast<int16_t>(n);
  std::memcpy(out->dt_dec.dec_dgts, pairs, sizeof pairs);
  return true;
}

size_t dtFormatInto(const DtFields &f, int first, int last, char *out) {
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};
  size_t n = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    n += putField(out + n, dtField(f, u) % (u == TU_YEAR ? 10000 : 100), u == TU_YEAR ? 4 : 2);
    if (u + 2 <= last && u < TU_SECOND) out[n++] = Sep[u];
  }
  if (last > TU_SECOND) {
    if (first <= TU_SECOND) out[n++] = '.';
    char fraction[16];
    const size_t digits = putField(fraction, f.fraction % 100000, 5);
    const size_t keep = std::min(digits, static_cast<size_t>(last - TU_SECOND));
    std::memcpy(out + n, fraction, keep);
    n += keep;
  }
  return n;
}

std::string dtFormatText(const DtFields &f, int first, int last) {
  char text[DtTextRoom];
  return std::string(text, dtFormatInto(f, first, last, text));
}

namespace {

// Widths of an interval's fields from first to last (the fraction's not
// included); false for a qualifier that is not an interval's.
bool invWidths(int16_t qual, std::vector<int> &widths, int &fracDigits) {
  int digits = (qual >> 8) & 255, first = firstOf(qual), last = lastOf(qual);
  if (!validQualifier(first, last) || first > TU_SECOND) return false;
  widths.clear();
  int rest = 0;
  for (int u = first + 2; u <= std::min(last, int(TU_SECOND)); u += 2) {
    widths.push_back(2);
    rest += 2;
  }
  fracDigits = last > TU_SECOND ? last - TU_SECOND : 0;
  int firstWidth = digits - rest - fracDigits;
  if (firstWidth < 1 || firstWidth > 9) return false;
  widths.insert(widths.begin(), firstWidth);
  return true;
}

const char InvSep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};

} // namespace

bool invFromText(std::string_view text, int16_t qual, intrvl_t *out) {
  std::vector<int> widths;
  int fracDigits;
  if (!invWidths(qual, widths, fracDigits)) return false;
  size_t p = 0;
  while (p < text.size() && text[p] == ' ') p++;
  bool neg = p < text.size() && text[p] == '-';
  if (neg) p++;
  std::string digits;
  int unit = firstOf(qual);
  for (size_t k = 0; k < widths.size(); k++, unit += 2) {
    size_t b = p;
    while (p < text.size() && p - b < static_cast<size_t>(widths[k]) &&
           std::isdigit(static_cast<unsigned char>(text[p])))
      p++;
    if (p == b) return false;
    std::string field(text.substr(b, p - b));
    if (k > 0 && std::stoi(field) > (unit == TU_MONTH ? 11 : unit == TU_HOUR ? 23 : 59))
      return false;
    digits += std::string(static_cast<size_t>(widths[k]) - field.size(), '0') + field;
    if (k + 1 < widths.size()) {
      if (p >= text.size() || text[p] != InvSep[unit]) return false;
      p++;
    }
  }
  std::string frac;
  if (fracDigits > 0 && p < text.size() && text[p] == '.') {
    p++;
    while (p < text.size() && frac.size() < static_cast<size_t>(fracDigits) &&
           std::isdigit(static_cast<unsigned char>(text[p])))
      frac += text[p++];
  }
  while (p < text.size() && text[p] == ' ') p++;
  if (p != text.size()) return false;
  frac.resize(static_cast<size_t>(fracDigits), '0');
  if (digits.size() % 2) digits.insert(0, "0");
  if (frac.size() % 2) frac += '0';
  std::string all = digits + frac;
  if (all.size() / 2 > sizeof out->in_dec.dec_dgts) return false;
  out->in_qual = qual;
  out->in_dec.dec_pos = neg ? 0 : 1;
  out->in_dec.dec_exp = static_cast<int16_t>(digits.size() / 2);
  out->in_dec.dec_ndgts = static_cast<int16_t>(all.size() / 2);
  for (size_t i = 0; i < sizeof out->in_dec.dec_dgts; i++)
    out->in_dec.dec_dgts[i] =
        i * 2 < all.size() ? static_cast<char>((all[i * 2] - '0') * 10 + (all[i * 2 + 1] - '0'))
                           : 0;
  return true;
}

bool invToText(const intrvl_t *in, std::string &out) {
  std::vector<int> widths;
  int fracDigits;
  const dec_t &v = in->in_dec;
  if (!invWidths(in->in_qual, widths, fracDigits) || v.dec_ndgts < 0 || v.dec_ndgts > 16 ||
      v.dec_exp < 0 || v.dec_exp > 16 || (v.dec_pos != 0 && v.dec_pos != 1))
    return false;
  std::string intPart, fracPart;
  for (int i = 0; i < 16; i++) {
    int dg = i < v.dec_ndgts ? static_cast<unsigned char>(v.dec_dgts[i]) : 0;
    if (dg > 99) return false;
    char two[3] = {static_cast<char>('0' + dg / 10), static_cast<char>('0' + dg % 10), 0};
    (i < v.dec_exp ? intPart : fracPart) += two;
  }
  size_t width = 0;
  for (int w : widths) width += static_cast<size_t>(w);
  if (intPart.size() > width) {
    if (intPart.find_first_not_of('0') < intPart.size() - width) return false;
    intPart.erase(0, intPart.size() - width);
  }
  intPart.insert(0, width - intPart.size(), '0');
  out = v.dec_pos == 0 ? "-" : "";
  size_t p = 0;
  int unit = firstOf(in->in_qual);
  for (size_t k = 0; k < widths.size(); k++, unit += 2) {
    std::string field = intPart.substr(p, static_cast<size_t>(widths[k]));
    p += static_cast<size_t>(widths[k]);
    if (k == 0) {
      size_t nz = field.find_first_not_of('0');
      field = nz == std::string::npos ? "0" : field.substr(nz);
    }
    out += field;
    if (k + 1 < widths.size()) out += InvSep[unit];
  }
  if (fracDigits > 0) out += "." + fracPart.substr(0, static_cast<size_t>(fracDigits));
  return true;
}

std::string hostTagged(char kind, int16_t qual, std::string_view text) {
  return std::string(1, HostTag) + kind + std::to_string(qual) + HostTag + std::string(text);
}

bool readHostTag(std::string_view v, char &kind, int16_t &qual, std::string_view &text) {
  if (v.size() < 4 || v[0] != HostTag || (v[1] != 'D' && v[1] != 'I')) return false;
  size_t end = v.find(HostTag, 2);
  if (end == std::string_view::npos || end == 2 || end > 8) return false;
  int q = 0;
  for (size_t i = 2; i < end; i++) {
    if (v[i] < '0' || v[i] > '9') return false;
    q = q * 10 + (v[i] - '0');
  }
  kind = v[1];
  qual = static_cast<int16_t>(q);
  text = v.substr(end + 1);
  return true;
}

} // namespace esql

using namespace esql;

int rmdyjul(const int16_t mdy[3], int32_t *jdate) {
  int m = mdy[0], d = mdy[1], y = mdy[2];
  if (y < 1 || y > 9999) return ErrBadYear;
  if (m < 1 || m > 12) return ErrBadMonth;
  if (d < 1 || d > dbc::daysInMonth(y, m)) return ErrBadDay;
  *jdate = dayNumber(y, m, d);
  return 0;
}

int rjulmdy(int32_t jdate, int16_t mdy[3]) {
  // Days of the years 1 to 9999.
  if (jdate < dayNumber(1, 1, 1) || jdate > dayNumber(9999, 12, 31)) return ErrBadYear;
  int y, m, d;
  dateOfDayNumber(jdate, y, m, d);
  mdy[0] = static_cast<int16_t>(m);
  mdy[1] = static_cast<int16_t>(d);
  mdy[2] = static_cast<int16_t>(y);
  return 0;
}

int dtcvasc(const char *text, dtime_t *d) {
  int first = (d->dt_qual >> 4) & 15, last = d->dt_qual & 15;
  if (!text || !validQualifier(first, last)) return ErrQualifier;
  DtFields f;
  int rc = parseFields(text, first, last, f);
  if (rc != 0) return rc;
  dtEncode(f, d->dt_qual, d);
  return 0;
}

int dtextend(const dtime_t *in, dtime_t *out) {
  int ofirst = (out->dt_qual >> 4) & 15, olast = out->dt_qual & 15;
  if (!validQualifier(ofirst, olast)) return ErrQualifier;
  DtFields f;
  if (!dtDecode(in, f)) return ErrDateTimeField;
  int ifirst = (in->dt_qual >> 4) & 15;
  // Leading fields the value lacks come from today's date.
  if (ofirst < ifirst) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int today[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    for (int u = ofirst; u < ifirst && u <= TU_SECOND; u += 2) dtSetField(f, u, today[u / 2]);
  }
  // Trailing fields it lacks stay 0 from the decoding.
  if (checkFields(f, ofirst, olast) != 0) return ErrDateTimeField;
  dtEncode(f, out->dt_qual, out);
  return 0;
}

intptr_t rtypalign(intptr_t offset, int type) {
  intptr_t a = 1;
  switch (type) {
  case CSHORTTYPE:
  case CDTIMETYPE:
  case CINVTYPE:
  case CDECIMALTYPE:
  case CMONEYTYPE: a = 2; break;
  case CINTTYPE:
  case CLONGTYPE:
  case CFLOATTYPE:
  case CDATETYPE: a = 4; break;
  case CDOUBLETYPE: a = alignof(double); break;
  case CLOCATORTYPE: a = alignof(loc_t); break;
  default: break;
  }
  return (offset + a - 1) & ~(a - 1);
}
