// The in-memory record of a date, time or timestamp value.
//
// Filled by the date-escape readers of the dialect translation and used as
// the form of date parameters by the back ends. Fields that a value does not
// carry are 0 (the time of day of a date; year, month and day of a time).
#ifndef DATEVALUE_H
#define DATEVALUE_H

#include <cstdint>

struct DateValue {
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int32_t fraction = 0;
};

#endif
