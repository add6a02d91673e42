// Date texts, read and written as the server reads and writes them
// (dialect/datetext.cpp).
#ifndef ZOR_CTLIB_DATETEXT_H
#define ZOR_CTLIB_DATETEXT_H

#include "dbdatetime.h"

#include <string>
#include <string_view>

namespace ct {

// Reads the stored text of a datetime column (any ISO form).
bool storedDate(std::string_view text, dbc::DateTime &out);
// Reads text only in the stored form itself, "yyyy-mm-dd hh:mm:ss.mmm" with
// every field in its range: false for any other text.
bool storedDateForm(std::string_view text, dbc::DateTime &out);
// Date texts of the six orders, ISO forms and the default conversion.
bool parseDateText(std::string_view text, int dateFormat, dbc::DateTime &out);
std::string defaultDateText(const dbc::DateTime &d);
// The text convert() gives a datetime in style (0-12, 100-112; 0 and 100:
// "Mon dd yyyy hh:miAM"); empty for another style.
std::string styledDateText(const dbc::DateTime &d, int style);
// s without its leading blanks and tabs and its trailing blanks, tabs and
// NULs (a fixed-size character value's padding): a value's text as the
// conversions read it.
std::string trimmedText(std::string_view s);

} // namespace ct

#endif
