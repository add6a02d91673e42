// Date texts: those of the six orders a session's date format names and
// the ISO forms, read; the layer's stored form, read in place; the default
// conversion's text and convert()'s styles, written. The client's
// conversions and the dialect's date functions read and write dates
// through them alike.
#include "datetext.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ct {

namespace {

const char *const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month (1-12) whose name's three letters begin w, in any case; 0 when
// none does. (Read in place: every date text of the server's form names
// its month.)
int monthOf(std::string_view w) {
  if (w.size() < 3) return 0;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char a = lower(w[0]), b = lower(w[1]), c = lower(w[2]);
  for (int m = 0; m < 12; m++) {
    const char *n = MonthNames[m];
    if (a == lower(n[0]) && b == n[1] && c == n[2]) return m + 1;
  }
  return 0;
}

} // namespace

std::string trimmedText(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\0')) b--;
  return std::string(s.substr(a, b - a));
}

namespace {

// Bit k set: byte k of a word is a digit's place.
constexpr uint64_t placeMask(unsigned places, uint64_t byte) {
  uint64_t m = 0;
  for (int k = 0; k < 8; k++)
    if (places & (1u << k)) m |= byte << (8 * k);
  return m;
}

// The digit places of "yyyy-mm-", "dd hh:mm" and "m:ss.mmm".
constexpr unsigned DateDigits0 = 0b01101111, DateDigits1 = 0b11011011, DateDigits2 = 0b11101101;

// True when every byte at the places of the eight at p is '0'..'9': its high
// half is 3, and stays 3 when 6 is added (no carry leaves a byte 0x30..0x3f).
template <unsigned Places> bool eightDigits(const char *p) {
  constexpr uint64_t High = placeMask(Places, 0xf0), Three = placeMask(Places, 0x30),
                     Six = placeMask(Places, 0x06);
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native != std::endian::little) x = __builtin_bswap64(x);
  return (x & High) == Three && ((x + Six) & High) == Three;
}

} // namespace

namespace {

// The form the layer stores, "yyyy-mm-dd hh:mm:ss.mmm", read in place:
// Other when text has another form, else whether its fields are in range
// (out set only then).
enum class StoredForm { Other, OutOfRange, Read };

StoredForm readStoredForm(std::string_view t, dbc::DateTime &out) {
  const char *p = t.data();
  if (t.size() != 23 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' ||
      p[16] != ':' || p[19] != '.')
    return StoredForm::Other;
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  auto at = [u](int k) { return static_cast<unsigned>(u[k]) - unsigned{'0'}; };
  // The digits checked eight bytes at a time (bytes 0-7, 8-15 and 15-22).
  if (!eightDigits<DateDigits0>(p) || !eightDigits<DateDigits1>(p + 8) ||
      !eightDigits<DateDigits2>(p + 15))
    return StoredForm::Other;
  const unsigned year = at(0) * 1000 + at(1) * 100 + at(2) * 10 + at(3), month = at(5) * 10 + at(6),
                 day = at(8) * 10 + at(9), hour = at(11) * 10 + at(12),
                 minute = at(14) * 10 + at(15), second = at(17) * 10 + at(18),
                 ms = at(20) * 100 + at(21) * 10 + at(22);
  // The fields checked together, one branch for all: the days of a month
  // outside 1-12 are 0, so no day fits it.
  static constexpr unsigned char MonthDays[16] = {0,  31, 29, 31, 30, 31, 30, 31,
                                                  31, 30, 31, 30, 31, 0,  0,  0};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned lastDay = (month <= 12 ? MonthDays[month] : 0u) - (month == 2 && !leap ? 1u : 0u);
  if (!((year >= 1) & (day >= 1) & (day <= lastDay) & (hour <= 23) & (minute <= 59) &
        (second <= 59)))
    return StoredForm::OutOfRange;
  out.year = static_cast<int>(year);
  out.month = static_cast<int>(month);
  out.day = static_cast<int>(day);
  out.hour = static_cast<int>(hour);
  out.minute = static_cast<int>(minute);
  out.second = static_cast<int>(second);
  out.millisecond = static_cast<int>(ms);
  return StoredForm::Read;
}

} // namespace

bool storedDate(std::string_view t, dbc::DateTime &out) {
  // Every other text goes through the ISO reader.
  switch (readStoredForm(t, out)) {
  case StoredForm::Read: return true;
  case StoredForm::OutOfRange: return false;
  case StoredForm::Other: break;
  }
  return dbc::parseIsoText(t, out);
}

bool storedDateForm(std::string_view t, dbc::DateTime &out) {
  return readStoredForm(t, out) == StoredForm::Read;
}

std::string defaultDateText(const dbc::DateTime &d) {
  char buf[64];
  int h = d.hour % 12 == 0 ? 12 : d.hour % 12;
  std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", MonthNames[d.month - 1], d.day,
                d.year, h, d.minute, d.second, d.millisecond, d.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string styledDateText(const dbc::DateTime &d, int style) {
  char buf[64];
  int yy = d.year % 100, y = d.year, m = d.month, dd = d.day;
  bool century = style >= 100;
  int yr = century ? y : yy;
  const char *yf = century ? "%04d" : "%02d";
  const char *mon = MonthNames[m - 1];
  int h = d.hour % 12 == 0 ? 12 : d.hour % 12;
  const char *ampm = d.hour < 12 ? "AM" : "PM";
  std::string f;
  switch (style % 100) {
  case 0:
    std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, dd, y, h, d.minute, ampm);
    return buf;
  case 1: f = std::string("%02d/%02d/") + yf; break;
  case 2: f = std::string(yf) + ".%02d.%02d"; break;
  case 3: f = std::string("%02d/%02d/") + yf; break;
  case 4: f = std::string("%02d.%02d.") + yf; break;
  case 5: f = std::string("%02d-%02d-") + yf; break;
  case 6:
    std::snprintf(buf, sizeof buf, (std::string("%02d %s ") + yf).c_str(), dd, mon, yr);
    return buf;
  case 7:
    std::snprintf(buf, sizeof buf, (std::string("%s %02d, ") + yf).c_str(), mon, dd, yr);
    return buf;
  case 8: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second); return buf;
  case 9:
    std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", mon, dd, y, h, d.minute,
                  d.second, d.millisecond, ampm);
    return buf;
  case 10: f = std::string("%02d-%02d-") + yf; break;
  case 11: f = std::string(yf) + "/%02d/%02d"; break;
  case 12: f = std::string(yf) + "%02d%02d"; break;
  default: return {};
  }
  switch (style % 100) {
  case 1:
  case 10: std::snprintf(buf, sizeof buf, f.c_str(), m, dd, yr); break;
  case 3:
  case 4:
  case 5: std::snprintf(buf, sizeof buf, f.c_str(), dd, m, yr); break;
  default: std::snprintf(buf, sizeof buf, f.c_str(), yr, m, dd); break;
  }
  return buf;
}

namespace {

// The server's own text of a date, "Mon dd yyyy hh:mm:ss:mmmAM" with the day
// and the hour blank-padded to two places (as cs_convert and the agents write
// it), read without the general reader's work: false when text has another
// form. It reads the same fields the general reader reads from that form.
bool parseServerText(std::string_view t, dbc::DateTime &out) {
  if (t.size() != 26) return false;
  auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  auto number = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; i++) v = v * 10 + (t[i] == ' ' ? 0 : t[i] - '0');
    return v;
  };
  // Two places of which the first may be a blank.
  auto padded = [&](size_t i) { return (t[i] == ' ' || digit(i)) && digit(i + 1); };
  for (size_t i = 0; i < 3; i++)
    if (!std::isalpha(static_cast<unsigned char>(t[i]))) return false;
  if (t[3] != ' ' || !padded(4) || t[6] != ' ' || !digit(7) || !digit(8) || !digit(9) ||
      !digit(10) || t[11] != ' ' || !padded(12) || t[14] != ':' || !digit(15) || !digit(16) ||
      t[17] != ':' || !digit(18) || !digit(19) || t[20] != ':' || !digit(21) || !digit(22) ||
      !digit(23) || t[25] != 'M' || (t[24] != 'A' && t[24] != 'P'))
    return false;
  dbc::DateTime d;
  d.month = monthOf(t.substr(0, 3));
  int h = number(12, 2);
  if (d.month == 0 || h < 1 || h > 12) return false;
  d.day = number(4, 2);
  d.year = number(7, 4);
  d.hour = t[24] == 'A' ? (h == 12 ? 0 : h) : (h == 12 ? 12 : h + 12);
  d.minute = number(15, 2);
  d.second = number(18, 2);
  d.millisecond = number(21, 3);
  if (!dbc::validDateTime(d)) return false;
  out = d;
  return true;
}

} // namespace

bool parseDateText(std::string_view text, int dateFormat, dbc::DateTime &out) {
  if (dbc::parseIsoText(text, out)) return true;
  // (A text of the server's own form that does not read here takes the
  // general road, which refuses it in its turn.)
  if (parseServerText(text, out)) return true;
  // The date: six or eight digits (yymmdd, yyyymmdd), or three parts
  // separated by blanks, '/', '-', '.' or ',': a month name with a day and a
  // year in any order, a four-digit year first (y m d), else the parts in
  // the order of the format. A two-digit year below 50 is of the 2000s, any
  // other of the 1900s. Then an optional time h:mm[:ss[:mmm|.mmm]][AM|PM].
  std::string t = trimmedText(text);
  auto digitsOnly = [](std::string_view w) {
    return !w.empty() &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto yearOf = [](const std::string &w) {
    int y = std::atoi(w.c_str());
    return w.size() == 4 ? y : w.size() <= 2 ? (y < 50 ? 2000 + y : 1900 + y) : -1;
  };
  dbc::DateTime d;
  size_t p = t.find(' ');
  if (p == std::string::npos) p = t.size();
  if ((p == 6 || p == 8) && digitsOnly(std::string_view(t).substr(0, p))) {
    size_t y = p - 4;
    d.year = yearOf(t.substr(0, y));
    d.month = std::atoi(t.substr(y, 2).c_str());
    d.day = std::atoi(t.substr(y + 2, 2).c_str());
  } else {
    std::vector<std::string> words;
    p = 0;
    while (p < t.size() && words.size() < 3) {
      while (p < t.size() &&
             (t[p] == ' ' || t[p] == '/' || t[p] == '-' || t[p] == ',' || t[p] == '.'))
        p++;
      size_t s = p;
      while (p < t.size() && std::isalnum(static_cast<unsigned char>(t[p]))) p++;
      if (p == s) break;
      words.push_back(t.substr(s, p - s));
    }
    if (words.size() != 3) return false;
    static const char *const orders[] = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
    std::string order = orders[(dateFormat >= 1 && dateFormat <= 6 ? dateFormat : 1) - 1];
    size_t named = 3;
    for (size_t i = 0; i < 3; i++)
      if (!digitsOnly(words[i])) {
        if (named != 3) return false;
        named = i;
      }
    std::vector<std::string> nums;
    for (size_t i = 0; i < 3; i++)
      if (i != named) nums.push_back(words[i]);
    std::string yd; // the order of the numeric parts
    if (named != 3) {
      d.month = monthOf(words[named]);
      if (d.month == 0) return false;
      yd = nums[0].size() == 4 ? "yd" : nums[1].size() == 4 ? "dy" : order;
      yd.erase(std::remove(yd.begin(), yd.end(), 'm'), yd.end());
    } else {
      yd = words[0].size() == 4 ? "ymd" : order;
      nums = words;
    }
    size_t n = 0;
    for (char c : yd) {
      const std::string &w = nums[n++];
      if (c == 'm') {
        if (w.size() > 2) return false;
        d.month = std::atoi(w.c_str());
      } else if (c == 'y') {
        d.year = yearOf(w);
      } else {
        if (w.size() > 2) return false;
        d.day = std::atoi(w.c_str());
      }
    }
  }
  while (p < t.size() && t[p] == ' ') p++;
  if (p < t.size()) {
    int h = 0, mi = 0, s = 0, ms = 0, n = 0;
    char sep = 0;
    int got = std::sscanf(t.c_str() + p, "%d:%d%n", &h, &mi, &n);
    if (got != 2) return false;
    p += static_cast<size_t>(n);
    if (p < t.size() && t[p] == ':') {
      if (std::sscanf(t.c_str() + p, ":%d%n", &s, &n) != 1) return false;
      p += static_cast<size_t>(n);
      if (p < t.size() && (t[p] == ':' || t[p] == '.')) {
        sep = t[p];
        size_t q = p + 1, start = q;
        int scale = 100;
        while (q < t.size() && t[q] >= '0' && t[q] <= '9') {
          if (q - start < 3) {
            ms += (t[q] - '0') * scale;
            scale /= 10;
          }
          q++;
        }
        if (q == start) return false;
        p = q;
      }
    }
    (void)sep;
    while (p < t.size() && t[p] == ' ') p++;
    std::string ampm = t.substr(p);
    if (!ampm.empty()) {
      if (strcasecmp(ampm.c_str(), "AM") == 0 && h >= 1 && h <= 12)
        h = h == 12 ? 0 : h;
      else if (strcasecmp(ampm.c_str(), "PM") == 0 && h >= 1 && h <= 12)
        h = h == 12 ? 12 : h + 12;
      else
        return false;
    }
    d.hour = h, d.minute = mi, d.second = s, d.millisecond = ms;
  }
  if (!dbc::validDateTime(d)) return false;
  out = d;
  return true;
}

} // namespace ct
