// Exact decimal values as the client layers store them.
//
// A stored value is a BLOB whose bytes order as the values do, so that
// SQLite's own comparisons, ORDER BY, GROUP BY, DISTINCT and indexes over
// such columns are right without a function: one sign byte (1 negative,
// 2 zero, 3 positive), then for a value other than zero one byte of the
// decimal exponent E (value = 0.d1d2... * 10^E, d1 not 0) and the digits
// d1d2... without trailing zeros as ASCII; a negative value has the
// exponent byte and the digits complemented and ends in 0xFF. Equal values
// have equal bytes whatever their scale. Values stored before this form
// (REAL or INTEGER) read as well.
#ifndef ZOR_DBDECKEY_H
#define ZOR_DBDECKEY_H

#include "dbdecimal.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dbc {

// The stored form of d; false when its exponent is beyond the form's range.
bool decimalKey(const Decimal &d, std::string &key);
bool isDecimalKey(std::string_view b);
// True when b is a stored form as decimalKey writes it (no leading or
// trailing zero digit): the one form of its value, which equal values share.
bool isCanonicalKey(std::string_view b);
// The value of a stored form (isDecimalKey must hold).
Decimal decimalOfKey(std::string_view key);
// The plain text of a stored form at scale digits after the point
// (rounded half away from zero), or with every digit when scale is 255;
// false when key is not a stored form.
bool keyText(std::string_view key, int scale, std::string &out);
// The same text at a scale below 255 written into buf, which has room
// bytes, for a value with no more digits after the point than scale: its
// length, or 0 when key is not a stored form, the value must be rounded or
// the text needs more room (keyText then gives it).
size_t keyChars(std::string_view key, int scale, char *buf, size_t room);

// Reading any SQLite value as a decimal.
enum class DecimalRead { Null, Value, NotNumber };
DecimalRead decimalOfValue(sqlite3_value *v, Decimal &out);

// The stored form of a number straight from what it is written as, each
// the bytes decimalKey gives its value: an integer; a double (the value of
// its shortest text that reads back as it, so 0.1 is 0.1); a number's text
// "[blanks][+|-]digits[.[digits]][e|E[+|-]digits][blanks]" (".5" too).
// OutOfRange when the value's exponent is beyond the form's range.
enum class KeyRead { Key, Null, NotNumber, OutOfRange };
void intKey(int64_t v, std::string &key);
KeyRead doubleKey(double v, std::string &key);
KeyRead textKey(std::string_view text, std::string &key);
// Any SQLite value: NULL is Null, a stored form its canonical form, a
// number its form, a text its form when it reads as a number; any other
// BLOB NotNumber.
KeyRead keyOfValue(sqlite3_value *v, std::string &key);

// The stored form key as an SQL BLOB literal, X'...'.
std::string keySqlLiteral(std::string_view key);

// What a stored form holds (isDecimalKey must hold): its sign, its
// exponent E (value = 0.d1d2... * 10^E, d1 not 0; 0 for zero) and its
// count of significant digits (0 for zero). Places after the point are
// digits - exponent (negative: the last digit stands left of the point).
struct KeyShape {
  bool negative = false;
  int exponent = 0;
  int digits = 0;
};
KeyShape keyShape(std::string_view key);
// The value of a stored form as an integer: false when it has a fraction,
// lies outside int64_t or key is no stored form.
bool keyInteger(std::string_view key, int64_t &out);
// The double nearest to the value of a stored form (0 for any other bytes).
double keyDouble(std::string_view key);

// The result of ROUND(v, places) or TRUNC(v, places) (by mode, with
// Decimal::roundedPlaces: places < 0 rounds to tens, hundreds, ...) in v's
// own kind: an INTEGER stays an INTEGER (a REAL past int64_t), a REAL a REAL
// (rounded on its decimal digits, so 2.675 at 2 is 2.68), a stored form a
// stored form, text that reads as a number a REAL, NULL NULL. False, with no
// result set, when v is no number.
bool resultRounded(sqlite3_context *ctx, sqlite3_value *v, int places, Decimal::Round mode);

// The result d: a SQLite number where one holds it exactly (an integer,
// or a real whose shortest text is d), else its stored form. False (no
// result set) when d is beyond the form's range.
bool resultNative(sqlite3_context *ctx, const Decimal &d);

// ABS, CEIL, FLOOR and SIGN of v: of a stored form in the stored form, of
// any other number (an integer, a real, a text that reads as one) as
// resultNative gives it; NULL for NULL. False, with no result set, when v
// is no number.
enum class Unary { Abs, Ceil, Floor, Sign };
bool resultUnary(sqlite3_context *ctx, sqlite3_value *v, Unary op);

// d rounded to a column of precision p and scale s (255: p significant
// digits); false when it has more integer digits than the column holds.
bool fitDecimal(Decimal &d, int p, int s);
// True when key is a stored form that fitDecimal(p, s) would leave as it
// is (no digit to round away, no more integer digits than the column
// holds); false for any other value, which takes fitDecimal's road.
bool keyFitsAsIs(std::string_view key, int p, int s);

} // namespace dbc

#endif
