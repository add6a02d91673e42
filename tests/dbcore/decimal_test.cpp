// Exact decimals: reading, writing, arithmetic, rounding and the fit to a
// precision and scale.
#include "dbdecimal.h"
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using dbc::Decimal;

using zortest::D;

// Each case also gives the scale and precision expected after reading. The scale is the digits
// kept after the point, widened by a negative exponent. The precision is the whole digits, counted
// as at least one, plus the scale. For example, "0.05" has scale 2 and precision 1 + 2 = 3, and
// "1.25E-2" reads as 0.0125 with scale 4 and precision 5.
TEST(Decimal, ReadsAndWritesText) {
  struct Case {
    const char *in, *out;
    int scale, precision;
  } cases[] = {
      {"0", "0", 0, 1},
      {"  -12.50 ", "-12.50", 2, 4},
      {"+.5", "0.5", 1, 2},
      {"5.", "5", 0, 1},
      {"-0.000", "0.000", 3, 4},
      {"0.05", "0.05", 2, 3},
      {"1.5e3", "1500", 0, 4},
      {"1.25E-2", "0.0125", 4, 5},
      {"-922337203685477.5808", "-922337203685477.5808", 4, 19},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0, 38},
      {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001", 38,
       39},
      {"000123.4", "123.4", 1, 4},
      {"1e8", "100000000", 0, 9},
      {"-2.5e17", "-250000000000000000", 0, 18},
  };
  for (const Case &c : cases) {
    // D records a failed expectation and falls back to a default Decimal when the text does not
    // parse, so a bad case still runs to its comparisons.
    Decimal d = D(c.in);
    EXPECT_EQ(d.text(), c.out) << c.in;
    EXPECT_EQ(d.scale(), c.scale) << c.in;
    EXPECT_EQ(d.precision(), c.precision) << c.in;
  }
  // These are refused: empty or blank text, a lone sign or point, repeated points or signs, an
  // exponent with no digits, inner blanks, trailing letters, a hex prefix, and an exponent as
  // large as 401.
  for (const char *bad : {"", " ", "-", ".", "1..2", "1.2.3", "1e", "1e+", "abc", "1 2", "1x",
                          "--1", "1e401", "0x10"})
    EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, FromIntegersAndDoubles) {
  EXPECT_EQ(Decimal::fromInt(0).text(), "0");
  // fromInt reads its integer as the unscaled digits at the given scale, so -5 at scale 2 is
  // -0.05.
  EXPECT_EQ(Decimal::fromInt(-5, 2).text(), "-0.05");
  // Both int64_t ends at scale 4 are written out whole, including INT64_MIN, which has no positive
  // counterpart.
  EXPECT_EQ(Decimal::fromInt(INT64_MIN, 4).text(), "-922337203685477.5808");
  EXPECT_EQ(Decimal::fromInt(INT64_MAX, 4).text(), "922337203685477.5807");
  struct Case {
    double in;
    const char *out;
  } cases[] = {{0.1, "0.1"},
               {-2.5, "-2.5"},
               {1e20, "100000000000000000000"},
               {1.0 / 3, "0.3333333333333333"}};
  // A double becomes its short decimal text, not its full binary expansion: 0.1 gives "0.1", and
  // 1.0/3 gives sixteen threes.
  for (const Case &c : cases) EXPECT_EQ(Decimal::fromDouble(c.in)->text(), c.out) << c.in;
  // Infinity and NaN give no decimal.
  EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Decimal::fromDouble(std::nan("")));
  EXPECT_EQ(D("0.1").toDouble(), 0.1);
  EXPECT_EQ(D("-123.456").toDouble(), -123.456);
}

// The results keep scale. A sum takes the larger scale of its operands ("1.5" + "-1.50" is
// "0.00"), and a product takes the sum of their scales ("0" * "-3.1" is "0.0"). The 76-digit
// product shows that arithmetic is not held to 38 digits.
TEST(Decimal, ArithmeticIsExact) {
  struct Case {
    const char *a, *op, *b, *result;
  } cases[] = {
      {"0.1", "+", "0.2", "0.3"},
      {"1.5", "+", "-1.50", "0.00"},
      {"-1", "+", "0.25", "-0.75"},
      {"999999999.9", "+", "0.1", "1000000000.0"},
      {"1", "-", "0.001", "0.999"},
      {"0.001", "-", "1", "-0.999"},
      {"2.5", "*", "1.5", "3.75"},
      {"-0.5", "*", "0.5", "-0.25"},
      {"0", "*", "-3.1", "0.0"},
      {"99999999999999999999999999999999999999", "*", "99999999999999999999999999999999999999",
       "9999999999999999999999999999999999999800000000000000000000000000000000000001"},
      {"123456789012345678.9", "-", "123456789012345678.8", "0.1"},
  };
  for (const Case &c : cases) {
    Decimal a = D(c.a), b = D(c.b);
    // The operator is picked by its first character.
    Decimal r = *c.op == '+' ? a + b : *c.op == '-' ? a - b : a * b;
    EXPECT_EQ(r.text(), c.result) << c.a << c.op << c.b;
  }
}

// The quotient is cut to the requested scale. HalfAway sends ties away from zero, and Truncate
// drops the extra digits. For 1 / -8 = -0.125 at scale 2, the tie rounds to -0.13, while 1 / 8
// truncated gives 0.12.
TEST(Decimal, DividesToAScale) {
  using R = Decimal::Round;
  struct Case {
    const char *a, *b;
    int scale;
    R mode;
    const char *result;
  } cases[] = {
      {"10.0", "3", 6, R::HalfAway, "3.333333"},
      {"2", "3", 4, R::HalfAway, "0.6667"},
      {"2", "3", 4, R::Truncate, "0.6666"},
      {"-2", "3", 4, R::HalfAway, "-0.6667"},
      {"800", "3", 4, R::HalfAway, "266.6667"},
      {"1", "-8", 2, R::HalfAway, "-0.13"},
      {"1", "8", 2, R::Truncate, "0.12"},
      {"0.001", "1000", 2, R::HalfAway, "0.00"},
      {"1", "0.0003", 0, R::HalfAway, "3333"},
      {"99999999999999999999999999999999999999", "0.00000000000000000000000000000000000001", 0,
       R::Truncate, "9999999999999999999999999999999999999900000000000000000000000000000000000000"},
      {"123456789012345678901234567890", "987654321987654321", 10, R::HalfAway,
       "124999998748.4375011531"},
  };
  for (const Case &c : cases) {
    std::optional<Decimal> r = Decimal::divide(D(c.a), D(c.b), c.scale, c.mode);
    ASSERT_TRUE(r) << c.a << "/" << c.b;
    EXPECT_EQ(r->text(), c.result) << c.a << "/" << c.b;
  }
  // A zero divisor, written at any scale, gives no result.
  EXPECT_FALSE(Decimal::divide(D("1"), D("0.00"), 2));
}

TEST(Decimal, RoundsTruncatesAndFits) {
  struct Case {
    const char *in;
    int scale;
    const char *rounded, *truncated;
  } cases[] = {
      {"2.5", 0, "3", "2"},
      {"-2.5", 0, "-3", "-2"},
      {"2.449", 1, "2.4", "2.4"},
      {"0.9999", 2, "1.00", "0.99"},
      {"-0.004", 2, "0.00", "0.00"},
      {"1.5", 3, "1.500", "1.500"},
      {"12.34567", 4, "12.3457", "12.3456"},
      {"1.5", 8, "1.50000000", "1.50000000"},
      {"0.123456789123456789", 8, "0.12345679", "0.12345678"},
  };
  for (const Case &c : cases) {
    // Rounding to a larger scale pads with zeros. A negative value that rounds to zero, such as
    // -0.004 at scale 2, is written without its sign.
    EXPECT_EQ(D(c.in).rounded(c.scale).text(), c.rounded) << c.in;
    EXPECT_EQ(D(c.in).truncated(c.scale).text(), c.truncated) << c.in;
  }
  // A value fits when, rounded to the scale, it has at most precision minus scale whole digits.
  // 999.995 rounds to 1000.00, which needs six digits, so it fails (5, 2). -999.994 rounds to
  // -999.99 and fits.
  struct Fit {
    const char *in;
    int precision, scale;
    bool fits;
  } fits[] = {
      {"999.99", 5, 2, true}, {"999.995", 5, 2, false}, {"-999.994", 5, 2, true},
      {"1000", 5, 2, false},  {"0.5", 1, 1, true},      {"12", 2, 0, true},
      {"123", 2, 0, false},   {"0", 1, 0, true},
  };
  for (const Fit &f : fits)
    EXPECT_EQ(D(f.in).fits(f.precision, f.scale), f.fits) << f.in << " " << f.precision;
  // unscaled rounds to the scale and returns the digits as an int64_t, so 12.34567 at scale 4 is
  // 123457. A value past either int64_t end gives nothing.
  EXPECT_EQ(D("12.34567").unscaled(4), 123457);
  EXPECT_EQ(D("-922337203685477.5808").unscaled(4), INT64_MIN);
  EXPECT_EQ(D("922337203685477.5807").unscaled(4), INT64_MAX);
  EXPECT_FALSE(D("922337203685477.5808").unscaled(4));
  EXPECT_FALSE(D("-922337203685477.5809").unscaled(4));
  // With Truncate, -1.99 at scale 0 is cut toward zero to -1.
  EXPECT_EQ(D("-1.99").unscaled(0, Decimal::Round::Truncate), -1);
}

TEST(Decimal, RoundsToPlacesBothSidesOfThePoint) {
  struct Case {
    const char *in;
    int places;
    const char *rounded, *truncated;
  } cases[] = {
      {"1234.5678", -2, "1200", "1200"},
      {"1250", -2, "1300", "1200"},
      {"-1250", -2, "-1300", "-1200"},
      {"1234.5678", -1, "1230", "1230"},
      {"999.9", -3, "1000", "0"},
      {"40", -2, "0", "0"},
      {"55", -9, "0", "0"},
      {"1234.5678", 2, "1234.57", "1234.56"},
      {"1234.5678", 0, "1235", "1234"},
      {"1.5", 4, "1.5", "1.5"},
      {"-0.5", 0, "-1", "0"},
      {"123456789012345678901234567890", -28, "120000000000000000000000000000",
       "120000000000000000000000000000"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(D(c.in).roundedPlaces(c.places).text(), c.rounded) << c.in << " " << c.places;
    EXPECT_EQ(D(c.in).roundedPlaces(c.places, Decimal::Round::Truncate).text(), c.truncated)
        << c.in << " " << c.places;
  }
}

TEST(Decimal, ComparesByValue) {
  struct Case {
    const char *a, *b;
    int order;
  } cases[] = {
      {"1.50", "1.5", 0},    {"-0.00", "0", 0},    {"-1", "0.5", -1},       {"-1", "-2", 1},
      {"0.001", "0.01", -1}, {"100", "99.999", 1}, {"-100", "-99.999", -1},
  };
  for (const Case &c : cases) {
    // compare gives -1, 0 or 1 by value alone, so scale and the sign of zero do not count.
    // Swapping the arguments must negate the result.
    EXPECT_EQ(compare(D(c.a), D(c.b)), c.order) << c.a << " " << c.b;
    EXPECT_EQ(compare(D(c.b), D(c.a)), -c.order) << c.b << " " << c.a;
  }
  EXPECT_TRUE(D("2.0") == D("2"));
  EXPECT_TRUE(D("-3") < D("-2.9"));
}

} // namespace
