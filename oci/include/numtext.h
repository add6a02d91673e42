// The one rule for writing a number as text, for the call layer's defines
// and long reads and for the SQL functions of the dialect. Oracle writes a
// fraction without the zero before its point (TO_CHAR(0.5) is ".5", and so
// is a NUMBER fetched into a character buffer that holds just that); the
// call layer keeps the zero where the buffer has room for it, a form its
// callers already read.
#ifndef ZOR_NUMTEXT_H
#define ZOR_NUMTEXT_H

#include <cstddef>
#include <string_view>

namespace ora {

enum class NumberDigits {
  Shortest, // the shortest text that reads back as the same double
  Fifteen,  // fifteen significant digits, as SQL functions compute
};

struct NumberForm {
  bool leadingZero = false; // "0.5" rather than Oracle's ".5"
  int scaleHint = 0;        // a column's declared scale, when known
  NumberDigits digits = NumberDigits::Shortest;
};

// Writes v into out (cap bytes, no terminator) and returns its length, 0
// when it does not fit. Whole values have no point; very small or large
// ones (Shortest) take an exponent with a capital E.
size_t numberText(double v, char *out, size_t cap, NumberForm form);

// The text of a NUMBER held in the exact stored form (dbdeckey.h), every
// digit of it: fixed ("-12.5", "0.05" or ".05" by leadingZero) up to
// NumberTextWidth characters (Oracle's form, without the zero) or where no
// longer than the digits with an exponent, else those ("1.5E+45"). Writes into out (cap bytes, no
// terminator) and returns the length, 0 when key is no stored form or the text does not fit.
constexpr size_t NumberTextWidth = 40;
size_t keyNumberText(std::string_view key, char *out, size_t cap, bool leadingZero);

// The Shortest digits with the zero before the point, worked out for every
// value; numberText reaches the same text by fewer steps for values within
// the scale hint.
size_t shortestText(double v, char *out, size_t cap, int scaleHint);

} // namespace ora

#endif
