// DATE, DATETIME and INTERVAL values of the layer: their fields, encodings
// and stored texts, day numbers, the dates DBDATE and DBCENTURY read, and
// the tag a DATETIME or INTERVAL host value carries to the dialect.
#ifndef ZOR_ESQL_DATES_H
#define ZOR_ESQL_DATES_H

#include "esql5.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace esql {

// DATETIME fields; fraction in units of 10^-5 seconds.
struct DtFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};
// The field of a unit (a FRACTION unit: the fraction), and setting it.
int dtField(const DtFields &f, int unit);
void dtSetField(DtFields &f, int unit, int v);
// Fills d from the fields between the qualifier's units.
void dtEncode(const DtFields &f, int16_t qual, dtime_t *d);
// The fields f of qualifier own in qualifier q, as dtextend gives the value
// of their encoding in own; 0 or an engine code. checked: f passed the
// checks of own's fields already (dtParseText read them).
int dtExtendFields(const DtFields &f, int16_t own, int16_t q, dtime_t *out, bool checked = false);
// Reads the fields of d's own qualifier; false when d is malformed.
bool dtDecode(const dtime_t *d, DtFields &f);
// The text of d as dtDecode and dtFormatInto give it, written straight
// from its digits for a value encoded as dtEncode encodes valid fields (the
// fields' digits exactly): its length (DtTextRoom at most); 0 for any other
// value, which those two then read or refuse.
size_t dtEncodedText(const dtime_t *d, char *out);
// Reads a DATETIME's stored text ("YYYY-MM-DD HH:MM:SS.FFFFF" or a part of
// it from the qualifier's first unit to its last); fields outside stay 0.
bool dtParseText(std::string_view text, int first, int last, DtFields &f);
// Reads a character value given a DATETIME of the fields first to last,
// as the engine reads it: a literal of those fields from the first on
// (blanks around it), which may stop behind any field, the fields left
// out taking the first value of their range; a fraction behind SECOND.
// 0, or the engine's code: ErrDateTimeCharacter (no digit where one
// belongs, a wrong separator), ErrDateTimeFirstField (more digits than
// the first field takes), ErrDateTimeField (a field out of its range),
// ErrDateTimeExtra (characters behind the last field).
int dtReadCharacter(std::string_view text, int first, int last, DtFields &f);
// The value of a DATETIME column of qualifier own stored in its own form
// (every field of own at its full width between its separators, the
// fraction's digits after a point) in qualifier q, as dtParseText and
// dtExtendFields give it; false for any other text or qualifiers, a field
// out of range among them: the general road then gives the value or the
// error.
bool dtStoredValue(std::string_view text, int16_t own, int16_t q, dtime_t *out);
// The stored text of fields between first and last.
std::string dtFormatText(const DtFields &f, int first, int last);
// The same into out (DtTextRoom bytes, no terminating zero); its length.
constexpr size_t DtTextRoom = 64;
size_t dtFormatInto(const DtFields &f, int first, int last, char *out);
// Whether the fields first to last are within their ranges (the day
// within its month).
bool dtFieldsValid(const DtFields &f, int first, int last);
// Whether text is the stored text of a valid value of the fields first to
// last (SECOND at most): what dtParseText reads and dtFormatText gives
// back unchanged.
bool dtIsStoredText(std::string_view text, int first, int last);
// INTERVAL values: the stored text "[-]F<sep>F...[.fraction]" of the
// qualifier's fields (separators as in a DATETIME; the first field may
// be longer) into the value, and back. False for a malformed value.
bool invFromText(std::string_view text, int16_t qual, intrvl_t *out);
bool invToText(const intrvl_t *in, std::string &out);
// The day number of a date's text as DBDATE orders it (see dbdate.cpp):
// 0, or ErrBadYear, ErrBadMonth, ErrBadDay, ErrDateConversion.
int dateFromText(std::string_view text, int32_t &day);
// The same, or the day of a DATETIME's text that starts "yyyy-mm-dd".
int dateOfText(std::string_view text, int32_t &day);
// The same for a quoted literal as written in a statement; body gets the
// literal's text without its quotes (for the error message).
int dateOfLiteral(std::string_view literal, int32_t &day, std::string &body);
// A year of one or two digits in the century DBCENTURY names: P the
// past (or this) year, F the future (or this), C the closest, R (the
// default) the present century.
int expandYear(int y);
// Day numbers: day 0 is 31 December 1899.
int32_t dayNumber(int year, int month, int day);
void dateOfDayNumber(int32_t day, int &year, int &month, int &day_);

// A DATETIME or INTERVAL host value bound to a parameter the adapter
// named as an operand of date arithmetic or a comparison (TypedParameter
// and a number) keeps its qualifier with its text: "\x1f", kind D or I,
// the qualifier in decimal, "\x1f", the text. Any other value is bound
// as its text alone.
inline constexpr char HostTag = '\x1f';
inline constexpr const char *TypedParameter = ":esql_t_";
// A host value bound to a parameter the adapter named as a value given
// to or compared with a DATETIME column (DatetimeParameter and a number)
// is bound as for TypedParameter; a number is refused (the engine
// converts no number into a DATETIME).
inline constexpr const char *DatetimeParameter = ":esql_d_";
std::string hostTagged(char kind, int16_t qual, std::string_view text);
// False when v is not such a value.
bool readHostTag(std::string_view v, char &kind, int16_t &qual, std::string_view &text);

} // namespace esql

#endif
