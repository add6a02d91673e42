// Dates and times: day numbers and the canonical text.
#include "dbdatetime.h"

#include <cassert>
#include <cstdio>

namespace dbc {

namespace {

// Days from 0000-03-01 in the proleptic Gregorian calendar.
int64_t civilDays(int64_t y, int m, int d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Floor division, so negative years land in the era below.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Day of the year from March 1. For example, March gives index 0, so `d - 1`; January gives
  // index 10, so `(1530 + 2) / 5 = 306`.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// 1900-01-01 works out to 693901 here, so `daysFrom1900` gives 0 for that day.
const int64_t Base1900 = civilDays(1900, 1, 1);

// Reads exactly n digits. `pos` and `out` change only on success.
bool digits(std::string_view t, size_t &pos, size_t n, int &out) {
  if (pos + n > t.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; i++) {
    char c = t[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

} // namespace

bool validDateTime(const DateTime &d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= daysInMonth(d.year, d.month) && d.hour >= 0 && d.hour < 24 && d.minute >= 0 &&
         d.minute < 60 && d.second >= 0 && d.second < 60 && d.millisecond >= 0 &&
         d.millisecond < 1000;
}

int64_t daysFrom1900(int year, int month, int day) {
  return civilDays(year, month, day) - Base1900;
}

// Inverse of `civilDays`. Tracing day 0: `z = 693901`, era 4, `doe = 109513`, `yoe = (109513 - 75
// + 2 - 0) / 365 = 299`, `doy = 306`, `mp = 10`, which gives day 1, month 1, year `299 + 1600 + 1
// = 1900`.
void dateOfDay(int64_t days, int &year, int &month, int &day) {
  int64_t z = days + Base1900;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int weekDay(int year, int month, int day) {
  // 1900-01-01 was a Monday.
  int64_t n = (daysFrom1900(year, month, day) + 1) % 7;
  // Gives 0 to 6 with Monday as 1, so Sunday is 0. Days before 1900 leave a negative remainder,
  // which is moved into range.
  return static_cast<int>(n < 0 ? n + 7 : n);
}

std::string canonicalText(const DateTime &d) {
  assert(validDateTime(d));
  // Without asserts, an invalid date is still written, through `snprintf`.
  if (!validDateTime(d)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second, d.millisecond);
    return buf;
  }
  // (Written digit by digit: the layers write one for every date they
  // store.)
  std::string out = "0000-00-00 00:00:00.000";
  // Writes width digits leftward, ending at index `end`. For example, `put(3, 2024, 4)` fills
  // indexes 3, 2, 1 and 0 with `4`, `2`, `0` and `2`.
  auto put = [&out](size_t end, int value, int width) {
    for (int k = 0; k < width; k++, value /= 10)
      out[end - static_cast<size_t>(k)] = char('0' + value % 10);
  };
  put(3, d.year, 4);
  put(6, d.month, 2);
  put(9, d.day, 2);
  put(12, d.hour, 2);
  put(15, d.minute, 2);
  put(18, d.second, 2);
  put(22, d.millisecond, 3);
  return out;
}

// Takes `YYYY-MM-DD`, then optionally a space or `T` with `HH:MM`, then `:SS`, then a fraction.
// Spaces around the text are trimmed.
bool parseIsoText(std::string_view t, DateTime &out) {
  size_t pos = 0;
  while (pos < t.size() && t[pos] == ' ') pos++;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  DateTime d;
  if (!digits(t, pos, 4, d.year) || pos >= t.size() || t[pos++] != '-' ||
      !digits(t, pos, 2, d.month) || pos >= t.size() || t[pos++] != '-' ||
      !digits(t, pos, 2, d.day))
    return false;
  if (pos < t.size()) {
    if (t[pos] != ' ' && t[pos] != 'T') return false;
    pos++;
    if (!digits(t, pos, 2, d.hour) || pos >= t.size() || t[pos++] != ':' ||
        !digits(t, pos, 2, d.minute))
      return false;
    if (pos < t.size()) {
      if (t[pos++] != ':' || !digits(t, pos, 2, d.second)) return false;
      if (pos < t.size()) {
        if (t[pos++] != '.') return false;
        size_t start = pos;
        int scale = 100, ms = 0;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
          // Only the first three fraction digits count. `.5` gives 500 and `.123456` gives 123.
          if (pos - start < 3) {
            ms += (t[pos] - '0') * scale;
            scale /= 10;
          }
          pos++;
        }
        // An empty fraction, or one of more than six digits, is rejected.
        if (pos == start || pos - start > 6) return false;
        d.millisecond = ms;
      }
    }
  }
  // Trailing text or an impossible date fails, leaving `out` unchanged.
  if (pos != t.size() || !validDateTime(d)) return false;
  out = d;
  return true;
}

} // namespace dbc
