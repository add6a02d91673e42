// Date texts of the Sybase dialect: the server-ordered text of a date value
// and the reader that turns a date, time or timestamp escape into one.
#include <cstdio>
#include <cstring>
#include <string>

#include "sybase_dialect.h"
#include "sybase_dialect_int.h"
#include "translate_dialect.h"

int DateFormat = 0;
int (*SybReadDateFormat)() = nullptr;

namespace {

const char *const MonthNames[] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "XXX"};

constexpr size_t DATE_TEXT_ROOM = 27;

} // namespace

void QelConvertDate(const DateValue &date, char *text) {
  if (DateFormat == 0 && SybReadDateFormat != nullptr) DateFormat = SybReadDateFormat();
  int hour = date.hour;
  const char *suffix = "AM";
  if (hour == 0) {
    hour = 12;
  } else if (hour == 12) {
    suffix = "PM";
  } else if (hour > 12) {
    hour -= 12;
    suffix = "PM";
  }
  int millis = date.fraction / 1000;
  int month = (date.month >= 1 && date.month <= 12) ? date.month : 13;
  const char *name = MonthNames[month];
  int year = date.year, day = date.day;
  int minute = date.minute, second = date.second;
  // The default order with every field in its places (the text of nearly
  // every date) is written place by place, as the formats below write it.
  if ((DateFormat < 2 || DateFormat > 6) && year >= 0 && year <= 9999 && day >= 0 && day <= 99 &&
      hour >= 0 && hour <= 99 && minute >= 0 && minute <= 99 && second >= 0 && second <= 99 &&
      millis >= 0 && millis <= 999) {
    auto put = [&text](size_t end, int value, int width, bool blankPad) {
      for (int k = 0; k < width; k++, value /= 10)
        text[end - static_cast<size_t>(k)] =
            blankPad && k > 0 && value == 0 ? ' ' : static_cast<char>('0' + value % 10);
    };
    std::memcpy(text, "Mmm dd yyyy hh:mm:ss:mmmAM", DATE_TEXT_ROOM);
    std::memcpy(text, name, 3);
    put(5, day, 2, true);
    put(10, year, 4, false);
    put(13, hour, 2, true);
    put(16, minute, 2, false);
    put(19, second, 2, false);
    put(23, millis, 3, false);
    std::memcpy(text + 24, suffix, 2);
    return;
  }
  // Fields outside their ranges make a longer text: it is formatted whole
  // and then cut to the caller's room.
  char full[96];
  switch (DateFormat) {
  case 2:
    std::snprintf(full, sizeof full, "%2d %s %04d %2d:%02d:%02d:%03d%s", day, name, year, hour,
                  minute, second, millis, suffix);
    break;
  case 3:
    std::snprintf(full, sizeof full, "%04d %s %2d %2d:%02d:%02d:%03d%s", year, name, day, hour,
                  minute, second, millis, suffix);
    break;
  case 4:
    std::snprintf(full, sizeof full, "%04d %2d %s %2d:%02d:%02d:%03d%s", year, day, name, hour,
                  minute, second, millis, suffix);
    break;
  case 5:
    std::snprintf(full, sizeof full, "%s %04d %2d %2d:%02d:%02d:%03d%s", name, year, day, hour,
                  minute, second, millis, suffix);
    break;
  case 6:
    std::snprintf(full, sizeof full, "%2d %04d %s %2d:%02d:%02d:%03d%s", day, year, name, hour,
                  minute, second, millis, suffix);
    break;
  default:
    std::snprintf(full, sizeof full, "%s %2d %04d %2d:%02d:%02d:%03d%s", name, day, year, hour,
                  minute, second, millis, suffix);
    break;
  }
  size_t length = std::strlen(full);
  if (length >= DATE_TEXT_ROOM) length = DATE_TEXT_ROOM - 1;
  std::memcpy(text, full, length);
  text[length] = '\0';
}

namespace {

// The value a date escape of the given kind stands for, as the server's
// datetime takes it: a date at midnight, a time on 1900-01-01, a timestamp
// to the millisecond.
void SybDateText(DateValue date, char kind, char *text) {
  if (kind == 't') {
    date.year = 1900;
    date.month = 1;
    date.day = 1;
    date.fraction = 0;
  } else if (kind == 's') {
    date.fraction = date.fraction / 1000 * 1000;
  } else {
    date.fraction = 0;
  }
  QelConvertDate(date, text);
}

} // namespace

// Date, time and timestamp clauses: " '", the date text and "' ".
int SybDateClause(QelScope &, std::string &out, std::string_view in, size_t &pos,
                  std::string_view mark, char kind) {
  DateValue date;
  size_t p = pos;
  if (QelReadDate(date, in, p, mark, kind) != 1) return 0;
  char text[DATE_TEXT_ROOM];
  SybDateText(date, kind, text);
  out += " '";
  out += text;
  out += "' ";
  pos = p;
  return 1;
}

int SybToDate(char *text, std::string_view in, size_t &pos, std::string_view mark, char &kind) {
  DateValue date;
  size_t p = pos;
  if (QelReadDateEscape(date, in, p, mark, kind) != 1) return 0;
  SybDateText(date, kind, text);
  pos = p;
  return 1;
}
