// Oracle DATE values as the dialect stores them: texts "YYYY-MM-DD
// HH:MM:SS". Reading and writing them by Oracle's format elements
// (TO_CHAR, TO_DATE) and the calendar arithmetic behind date sums.
#ifndef ZOR_DATES_H
#define ZOR_DATES_H

#include <string>
#include <string_view>

namespace oradict {

struct DateParts {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// A stored DATE value: "YYYY-MM-DD HH:MM:SS" or its date part alone; false
// for anything else or a day that does not exist.
bool ParseDate(const std::string &s, DateParts *p);
// The stored form of p.
std::string DateText(const DateParts &p);
// The stored form of p into out, in out's room.
void DateText(const DateParts &p, std::string &out);
// True when s is the stored form, date and time in every digit, of a day
// that exists: ParseDate reads it and DateText writes it back unchanged.
bool IsStoredDate(std::string_view s);
// The local time now.
DateParts Now();
// True when p's month and day exist.
bool DaysValid(const DateParts &p);
// Writes p by an Oracle date format ("DD-MON-YY", ...); false for an
// element the format does not know.
bool FormatDate(const DateParts &p, const std::string &fmt, std::string *out);
// Reads s by an Oracle date format; returns 0 or the Oracle error number.
int ParseByFormat(const std::string &s, const std::string &fmt, DateParts *out);
// ROUND (round) or TRUNC of a date to the unit a format names: CC, YYYY
// (SYYYY, YEAR, YYY, YY, Y), IYYY (IY, I), Q, MONTH (MON, MM, RM), WW, IW,
// W, DDD (DD, J), DAY (DY, D), HH (HH12, HH24) or MI, case-blind.  Returns 0
// or ORA-01899 for any other format.
int RoundDate(DateParts *p, const std::string &fmt, bool round);
// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back
// (the time of day is 0).
long long DaysFromCivil(int y, int m, int d);
DateParts CivilFromDays(long long z);

} // namespace oradict

#endif
