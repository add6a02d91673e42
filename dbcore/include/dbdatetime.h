// Dates and times of the database core, shared by the client layers.
//
// Every layer stores a date and time as its canonical text
// "YYYY-MM-DD HH:MM:SS.mmm" (years 1 to 9999, milliseconds), which SQLite's
// own date functions read and which sorts in time order. The layers turn
// their own binary encodings and date texts into it and back.
#ifndef ZOR_DBDATETIME_H
#define ZOR_DBDATETIME_H

#include <cstdint>
#include <string>
#include <string_view>

namespace dbc {

struct DateTime {
  int year = 1900;
  int month = 1; // 1-12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// True for a leap year of the proleptic Gregorian calendar.
constexpr bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// The days of month (1-12) of year. Inline: the layers' fetches check
// every date they read.
constexpr int daysInMonth(int year, int month) {
  constexpr unsigned char days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// True when every field is in its range (the day within its month).
bool validDateTime(const DateTime &d);
// Days from 1900-01-01 (negative before it).
int64_t daysFrom1900(int year, int month, int day);
// The date of a day number from 1900-01-01.
void dateOfDay(int64_t days, int &year, int &month, int &day);
// 0 Sunday .. 6 Saturday.
int weekDay(int year, int month, int day);

// "YYYY-MM-DD HH:MM:SS.mmm"; d must be valid.
std::string canonicalText(const DateTime &d);
// Reads the canonical text and its shorter ISO forms: "YYYY-MM-DD",
// "YYYY-MM-DD HH:MM", "...:SS", "...:SS.f" with 1 to 6 fraction digits (a
// 'T' may stand for the blank). Blanks around are allowed. False when the
// text is not such a date or names no real date.
bool parseIsoText(std::string_view text, DateTime &out);

} // namespace dbc

#endif
