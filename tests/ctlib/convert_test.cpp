// cs_convert between the value types the agent converts, by its result only.
#include "ctlib.h"
#include "dbdatetime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One cs_convert call: source type and bytes, destination type, format, length, precision and
// scale, with the return code and the bytes expected at the start of the output.
struct ConvertCase {
  const char *what;
  CS_INT srcType;
  std::string src;
  CS_INT dstType;
  CS_INT format;
  CS_INT maxlength;
  CS_INT precision, scale;
  CS_RETCODE rc;
  std::string out; // expected bytes
};

// The bytes of a value as a string, so embedded zero bytes and binary values keep their full
// length.
std::string raw(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

TEST(CtlibConvert, Pairs) {
  int32_t i70000 = 70000, i300 = 300, i42 = 42, i5 = 5, im1 = -1;
  int16_t s7 = 7;
  double d25 = 2.5, dbig = 123456.5;
  float f15 = 1.5f;
  std::string blanks(250, ' ');
  // NUMERIC 2.50 at (10, 2): sign 0, magnitude 250 in the last byte.
  std::string num250(35, '\0');
  num250[0] = 10, num250[1] = 2, num250[18] = static_cast<char>(250);
  std::string numNeg(35, '\0');
  // Same layout as num250 at precision 5 and scale 0, with the sign byte set and a magnitude of 1:
  // the expected form of "-1".
  numNeg[0] = 5, numNeg[1] = 0, numNeg[2] = 1, numNeg[18] = 1;
  // "0a0B" reads as the two bytes 0x0a and 0x0b in either letter case, and CS_FMT_PADNULL fills
  // the rest of the 255 bytes with zeros.
  std::string hex255 = std::string("\x0a\x0b", 2) + std::string(253, '\0');
  // Failing cases are checked only on the bytes they leave at the start of the output; "char cut"
  // fails yet still leaves "he" and a terminator in a 3-byte field.
  const ConvertCase cases[] = {
      {"int to char", CS_INT_TYPE, raw(&i70000, 4), CS_CHAR_TYPE, CS_FMT_NULLTERM, 12, 0, 0,
       CS_SUCCEED, std::string("70000\0", 6)},
      {"int to padded char", CS_INT_TYPE, raw(&i70000, 4), CS_CHAR_TYPE, CS_FMT_PADBLANK, 255, 0, 0,
       CS_SUCCEED, "70000" + blanks},
      {"smallint to tinyint", CS_SMALLINT_TYPE, raw(&s7, 2), CS_TINYINT_TYPE, 0, 4, 0, 0,
       CS_SUCCEED, "\x07"},
      {"int to tinyint overflow", CS_INT_TYPE, raw(&i300, 4), CS_TINYINT_TYPE, 0, 4, 0, 0, CS_FAIL,
       ""},
      {"negative int to tinyint", CS_INT_TYPE, raw(&im1, 4), CS_TINYINT_TYPE, 0, 4, 0, 0, CS_FAIL,
       ""},
      {"int to bit", CS_INT_TYPE, raw(&i5, 4), CS_BIT_TYPE, 0, 1, 0, 0, CS_SUCCEED, "\x01"},
      {"int to binary", CS_INT_TYPE, raw(&i42, 4), CS_BINARY_TYPE, 0, 4, 0, 0, CS_SUCCEED,
       raw(&i42, 4)},
      {"float to numeric", CS_FLOAT_TYPE, raw(&d25, 8), CS_NUMERIC_TYPE, 0, 35, 10, 2, CS_SUCCEED,
       num250},
      {"float to numeric overflow", CS_FLOAT_TYPE, raw(&dbig, 8), CS_NUMERIC_TYPE, 0, 35, 5, 2,
       CS_FAIL, ""},
      {"char to decimal", CS_CHAR_TYPE, "-1", CS_DECIMAL_TYPE, 0, 35, 5, 0, CS_SUCCEED, numNeg},
      {"numeric to char", CS_NUMERIC_TYPE, num250, CS_CHAR_TYPE, CS_FMT_NULLTERM, 20, 0, 0,
       CS_SUCCEED, std::string("2.50\0", 5)},
      {"real to float", CS_REAL_TYPE, raw(&f15, 4), CS_FLOAT_TYPE, 0, 8, 0, 0, CS_SUCCEED,
       [] {
         double d = 1.5;
         return raw(&d, 8);
       }()},
      {"char to int", CS_CHAR_TYPE, " 42 ", CS_INT_TYPE, 0, 4, 0, 0, CS_SUCCEED, raw(&i42, 4)},
      {"bad char to int", CS_CHAR_TYPE, "4x", CS_INT_TYPE, 0, 4, 0, 0, CS_FAIL, ""},
      {"hex to binary", CS_CHAR_TYPE, "0a0B", CS_BINARY_TYPE, CS_FMT_PADNULL, 255, 0, 0, CS_SUCCEED,
       hex255},
      {"bad hex to binary", CS_CHAR_TYPE, "0g", CS_BINARY_TYPE, CS_FMT_PADNULL, 255, 0, 0, CS_FAIL,
       ""},
      {"binary to hex", CS_BINARY_TYPE, "\x01\xff", CS_CHAR_TYPE, CS_FMT_NULLTERM, 5, 0, 0,
       CS_SUCCEED, std::string("01ff\0", 5)},
      {"long binary to hex", CS_LONGBINARY_TYPE, "\x01\xff", CS_LONGCHAR_TYPE, CS_FMT_NULLTERM, 5,
       0, 0, CS_SUCCEED, std::string("01ff\0", 5)},
      {"char cut", CS_CHAR_TYPE, "hello", CS_CHAR_TYPE, CS_FMT_NULLTERM, 3, 0, 0, CS_FAIL,
       std::string("he\0", 3)},
      {"char to money", CS_CHAR_TYPE, "1.5", CS_MONEY_TYPE, 0, 8, 0, 0, CS_SUCCEED,
       [] {
         int64_t m = 15000;
         return raw(&m, 8);
       }()},
  };
  for (const ConvertCase &c : cases) {
    SCOPED_TRACE(c.what);
    CS_DATAFMT sf{}, df{};
    sf.datatype = c.srcType;
    sf.maxlength = static_cast<CS_INT>(c.src.size());
    df.datatype = c.dstType;
    df.format = c.format;
    df.maxlength = c.maxlength;
    df.precision = c.precision;
    df.scale = c.scale;
    char out[300];
    // Filled with 0x55 so that a byte written past maxlength shows in the check below.
    std::memset(out, 0x55, sizeof out);
    CS_INT len = -1;
    std::string src = c.src;
    // A null context is passed. The source is a copy, so data() gives a pointer that is not into
    // the const case table.
    EXPECT_EQ(cs_convert(nullptr, &sf, src.data(), &df, out, &len), c.rc);
    EXPECT_EQ(std::string(out, c.out.size()), c.out);
    // Only the one byte at maxlength is checked: out[3] for "char cut", out[4] for the one-byte
    // tinyint results.
    EXPECT_EQ(static_cast<unsigned char>(out[c.maxlength]), 0x55u); // nothing past maxlength
    if (c.rc == CS_SUCCEED) {
      // The length counts every byte written, terminator and padding included: 6 for "70000\0" and
      // 255 for the padded char.
      EXPECT_EQ(len, static_cast<CS_INT>(c.out.size()));
    }
  }
}

// An exact number's magnitude of any size, its bytes most significant
// first, reads back as the text it was made from; one of 39 digits does
// not read.
TEST(CtlibConvert, NumericMagnitudesOfEverySizeReadBack) {
  struct Case {
    const char *text;
    CS_INT precision, scale;
  } cases[] = {
      {"0", 10, 0},
      {"1", 10, 0},
      {"255", 10, 0},
      {"256", 10, 0},
      {"-65535.25", 12, 2},
      {"4294967296", 12, 0},
      {"18446744073709551615", 20, 0},
      {"18446744073709551616", 20, 0},
      {"-18446744073709551617", 20, 0},
      {"1208925819614629174706176", 30, 0},
      {"99999999999999999999999999999999999999", 38, 0},
      {"-12345678901234567890.123456789012345678", 38, 18},
      {"0.00000000000000000000000000000000000001", 38, 38},
  };
  // Each text goes to NUMERIC at the case's precision and scale, then back to null-terminated text
  // that must be the same string. Signs, scale digits and magnitudes of every byte count must all
  // survive the round trip.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    CS_DATAFMT text{}, exact{};
    text.datatype = CS_CHAR_TYPE;
    text.maxlength = static_cast<CS_INT>(std::strlen(c.text));
    exact.datatype = CS_NUMERIC_TYPE;
    exact.maxlength = sizeof(CS_NUMERIC);
    exact.precision = c.precision;
    exact.scale = c.scale;
    CS_NUMERIC n{};
    CS_INT len = 0;
    ASSERT_EQ(cs_convert(nullptr, &text, const_cast<char *>(c.text), &exact, &n, &len), CS_SUCCEED);
    CS_DATAFMT back{};
    back.datatype = CS_CHAR_TYPE;
    back.format = CS_FMT_NULLTERM;
    back.maxlength = 64;
    char out[64] = {};
    ASSERT_EQ(cs_convert(nullptr, &exact, &n, &back, out, &len), CS_SUCCEED);
    EXPECT_STREQ(out, c.text);
  }
  // 10^38, one more than 38 nines: beyond every precision.
  CS_NUMERIC big{};
  // Scale stays 0. The 16 bytes are copied after the array's first byte, which stays zero, as in
  // num250's sign.
  big.precision = 38;
  const unsigned char tenTo38[16] = {0x4b, 0x3b, 0x4c, 0xa8, 0x5a, 0x86, 0xc4, 0x7a,
                                     0x09, 0x8a, 0x22, 0x40, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(big.array + 1, tenTo38, 16);
  CS_DATAFMT exact{}, back{};
  exact.datatype = CS_NUMERIC_TYPE;
  exact.maxlength = sizeof(CS_NUMERIC);
  exact.precision = 38;
  back.datatype = CS_CHAR_TYPE;
  back.format = CS_FMT_NULLTERM;
  back.maxlength = 64;
  char out[64] = {};
  CS_INT len = 0;
  // 10^38 needs 39 digits, more than precision 38 allows, so converting it to text fails.
  EXPECT_EQ(cs_convert(nullptr, &exact, &big, &back, out, &len), CS_FAIL);
}

TEST(CtlibConvert, DateTextToDatetimeAndBack) {
  const char *text = "Jul  4 1998 12:05:09:123AM";
  CS_DATAFMT sf{}, df{};
  sf.datatype = CS_CHAR_TYPE;
  sf.maxlength = static_cast<CS_INT>(std::strlen(text));
  df.datatype = CS_DATETIME_TYPE;
  df.maxlength = 8;
  unsigned char dt[255] = {};
  CS_INT len = 0;
  ASSERT_EQ(cs_convert(nullptr, &sf, const_cast<char *>(text), &df, dt, &len), CS_SUCCEED);
  EXPECT_EQ(len, 8);
  CS_DATEREC r;
  ASSERT_EQ(cs_dt_crack(nullptr, CS_DATETIME_TYPE, dt, &r), CS_SUCCEED);
  EXPECT_EQ(r.dateyear, 1998);
  // Months count from 0, so July is 6.
  EXPECT_EQ(r.datemonth, 6);
  EXPECT_EQ(r.datemsecond, 123);
  // And back to the same text.
  CS_DATAFMT cf{};
  cf.datatype = CS_CHAR_TYPE;
  cf.format = CS_FMT_NULLTERM;
  cf.maxlength = 40;
  char back[40];
  ASSERT_EQ(cs_convert(nullptr, &df, dt, &cf, back, &len), CS_SUCCEED);
  // The round trip needs the output to match the input's form exactly, with the padded day "Jul
  // 4" and the milliseconds after a colon.
  EXPECT_STREQ(back, text);
  // Zero bytes are the base date; a time outside the day is refused.
  unsigned char zero[8] = {};
  ASSERT_EQ(cs_dt_crack(nullptr, CS_DATETIME_TYPE, zero, &r), CS_SUCCEED);
  EXPECT_EQ(r.dateyear, 1900);
  // 86400000 milliseconds is a whole day, one past the last time a day holds.
  int32_t bad[2] = {0, 86400000};
  EXPECT_EQ(cs_dt_crack(nullptr, CS_DATETIME_TYPE, bad, &r), CS_FAIL);
}

// Every day count of the years 1-9999 cracks to the calendar's date, its
// day of the year and of the week, in both encodings where they hold it;
// the days just outside are refused.
TEST(CtlibConvert, EveryDayCracksToItsDate) {
  // Day counts are relative to 1 January 1900, so first is negative.
  const int64_t first = dbc::daysFrom1900(1, 1, 1), last = dbc::daysFrom1900(9999, 12, 31);
  // Two extra days on each side check that the edges of the range are refused.
  for (int64_t days = first - 2; days <= last + 2; days++) {
    // The time half is milliseconds since midnight: 12*3600000 + 34*60000 + 56*1000 + 789 =
    // 45296789.
    const int32_t value[2] = {static_cast<int32_t>(days), 45296789}; // 12:34:56.789
    CS_DATEREC r{};
    const CS_RETCODE rc = cs_dt_crack(nullptr, CS_DATETIME_TYPE, const_cast<int32_t *>(value), &r);
    if (days < first || days > last) {
      ASSERT_EQ(rc, CS_FAIL) << days;
      continue;
    }
    ASSERT_EQ(rc, CS_SUCCEED) << days;
    int y = 0, m = 0, d = 0;
    dbc::dateOfDay(days, y, m, d);
    ASSERT_TRUE(r.dateyear == y && r.datemonth == m - 1 && r.datedmonth == d) << days;
    // The day of the year counts from 1, so 1 January gives 1.
    ASSERT_EQ(r.datedyear, days - dbc::daysFrom1900(y, 1, 1) + 1) << days;
    ASSERT_EQ(r.datedweek, dbc::weekDay(y, m, d)) << days;
    ASSERT_TRUE(r.datehour == 12 && r.dateminute == 34 && r.datesecond == 56 &&
                r.datemsecond == 789)
        << days;
    // Only day counts 0 to 65535 fit the 16-bit day of the short form.
    if (days >= 0 && days <= 65535) {
      // The short form's time is minutes since midnight: 12*60 + 34 = 754. It holds no seconds,
      // hence datesecond is 0.
      const uint16_t small[2] = {static_cast<uint16_t>(days), 754}; // 12:34
      CS_DATEREC s{};
      ASSERT_EQ(cs_dt_crack(nullptr, CS_DATETIME4_TYPE, const_cast<uint16_t *>(small), &s),
                CS_SUCCEED);
      ASSERT_TRUE(s.dateyear == y && s.datemonth == m - 1 && s.datedmonth == d &&
                  s.datehour == 12 && s.dateminute == 34 && s.datesecond == 0)
          << days;
    }
  }
}

} // namespace
