// The fetch's fast conversions against the general ones: a stored datetime
// text read in place against the ISO reader and the calendar of dbcore, an
// exact number's text at every scale.
#include "ctint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<int> fieldsOf(const dbc::DateTime &d) {
  return {d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond};
}

// The DATETIME of d as dbcore's calendar counts it.
ct::Datetime8 expectedDatetime(const dbc::DateTime &d) {
  return {static_cast<int32_t>(dbc::daysFrom1900(d.year, d.month, d.day)),
          ((d.hour * 60 + d.minute) * 60 + d.second) * 1000 + d.millisecond};
}

struct StoredCase {
  const char *text;
  bool ok;
};

TEST(CtlibFastConversions, StoredDateAgreesWithTheIsoReader) {
  const StoredCase cases[] = {
      // The stored form, every field at its limits.
      {"0001-01-01 00:00:00.000", true},
      {"9999-12-31 23:59:59.999", true},
      {"1753-01-01 00:00:00.000", true},
      {"1899-12-31 23:59:59.997", true},
      {"1900-01-01 00:00:00.003", true},
      {"2000-02-29 12:00:00.000", true},
      {"2004-02-29 00:00:00.000", true},
      {"1900-02-29 00:00:00.000", false},
      {"2100-02-29 00:00:00.000", false},
      {"2001-02-29 00:00:00.000", false},
      {"2001-04-30 00:00:00.000", true},
      {"2001-04-31 00:00:00.000", false},
      {"2001-12-31 00:00:00.000", true},
      {"0000-01-01 00:00:00.000", false},
      {"2001-00-10 00:00:00.000", false},
      {"2001-13-10 00:00:00.000", false},
      {"2001-99-10 00:00:00.000", false},
      {"2001-01-00 00:00:00.000", false},
      {"2001-01-32 00:00:00.000", false},
      {"2001-01-01 24:00:00.000", false},
      {"2001-01-01 23:60:00.000", false},
      {"2001-01-01 23:59:60.000", false},
      {"2001-01-01 23:59:59.999", true},
      // Texts not in the stored form: the ISO reader decides.
      {"2001-02-03T04:05:06.789", true},
      {" 2001-02-03 04:05:06.78", true},
      {"2001-02-03 04:05:06.78 ", true},
      {"2001-02-03 04:05:06.7", true},
      {"2001-02-03 04:05:06", true},
      {"2001-02-03 04:05", true},
      {"2001-02-03", true},
      {"2001-02-03 04:05:06.7891", true},
      {"2001-02-03 04:05:06.78x", false},
      {"200a-02-03 04:05:06.789", false},
      {"2001-02-03 04:05:06:789", false},
      {"2001/02/03 04:05:06.789", false},
      {"+001-02-03 04:05:06.789", false},
      {"2001-02-03 04:05:06.\xb9\xb9\xb9", false},
      {"", false},
  };
  for (const StoredCase &c : cases) {
    SCOPED_TRACE(c.text);
    dbc::DateTime fast, general;
    ASSERT_EQ(ct::storedDate(c.text, fast), c.ok);
    ASSERT_EQ(dbc::parseIsoText(c.text, general), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(fieldsOf(fast), fieldsOf(general));
    ct::Datetime8 got{}, want = expectedDatetime(general);
    CS_INT len = 0;
    ASSERT_EQ(ct::putDateTime(fast, CS_DATETIME_TYPE, &got, len), ct::Conv::Ok);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(got.days, want.days);
    EXPECT_EQ(got.msecs, want.msecs);
  }
}

// Every millisecond a 1/300 s tick shows, in the stored form.
TEST(CtlibFastConversions, StoredDateOfEveryTick) {
  for (int tick = 0; tick < 300; tick++) {
    const int ms = (tick * 1000 + 150) / 300;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-15 23:59:59.%03d", ms);
    SCOPED_TRACE(text);
    dbc::DateTime fast, general;
    ASSERT_TRUE(ct::storedDate(text, fast));
    ASSERT_TRUE(dbc::parseIsoText(text, general));
    EXPECT_EQ(fieldsOf(fast), fieldsOf(general));
    EXPECT_EQ(fast.millisecond, ms);
    ct::Datetime8 got{};
    CS_INT len = 0;
    ASSERT_EQ(ct::putDateTime(fast, CS_DATETIME_TYPE, &got, len), ct::Conv::Ok);
    EXPECT_EQ(got.msecs, 86399000 + ms);
  }
}

// The day count of DATETIME for every date of the years 1-9999, against
// dbcore's calendar; the stored text of every 97th day read back.
TEST(CtlibFastConversions, DayCountOfEveryDate) {
  const int64_t first = dbc::daysFrom1900(1, 1, 1), last = dbc::daysFrom1900(9999, 12, 31);
  int wrong = 0;
  for (int64_t days = first; days <= last && wrong < 5; days++) {
    dbc::DateTime d;
    dbc::dateOfDay(days, d.year, d.month, d.day);
    d.hour = 23, d.minute = 59, d.second = 59, d.millisecond = 997;
    ct::Datetime8 got{};
    CS_INT len = 0;
    ASSERT_EQ(ct::putDateTime(d, CS_DATETIME_TYPE, &got, len), ct::Conv::Ok);
    if (got.days != days) {
      ADD_FAILURE() << dbc::canonicalText(d) << ": " << got.days << ", not " << days;
      wrong++;
    }
    if ((days - first) % 97 == 0) {
      dbc::DateTime back;
      ASSERT_TRUE(ct::storedDate(dbc::canonicalText(d), back)) << dbc::canonicalText(d);
      EXPECT_EQ(fieldsOf(back), fieldsOf(d));
    }
  }
}

// A double of an exact column shows the digits of its value at the column's
// scale, for every scale the fast road writes.
TEST(CtlibFastConversions, ExactCharsAtEveryScale) {
  const int64_t scaled[] = {0,
                            1,
                            -1,
                            5,
                            9,
                            10,
                            99,
                            100,
                            -101,
                            12345,
                            -12345,
                            999999999,
                            1000000000,
                            123456789012345,
                            -899999999999999};
  for (int scale = 0; scale <= 9; scale++) {
    double ten = 1;
    for (int k = 0; k < scale; k++) ten *= 10;
    for (int64_t n : scaled) {
      std::string want = std::to_string(n < 0 ? -n : n);
      if (scale > 0) {
        if (want.size() <= static_cast<size_t>(scale))
          want.insert(0, static_cast<size_t>(scale) + 1 - want.size(), '0');
        want.insert(want.size() - static_cast<size_t>(scale), ".");
      }
      if (n < 0) want.insert(0, "-");
      SCOPED_TRACE(want);
      char buf[ct::ExactCharsSize];
      EXPECT_EQ(ct::exactChars(static_cast<double>(n) / ten, scale, buf), want);
      if (std::abs(n) < 1000000000) {
        EXPECT_EQ(ct::exactChars(n, scale, buf),
                  scale == 0 ? want : std::to_string(n) + "." + std::string(scale, '0'));
      }
    }
  }
  // Halves round away from zero.
  char buf[ct::ExactCharsSize];
  EXPECT_EQ(ct::exactChars(0.125, 2, buf), "0.13");
  EXPECT_EQ(ct::exactChars(-0.125, 2, buf), "-0.13");
  EXPECT_EQ(ct::exactChars(2.5, 0, buf), "3");
  EXPECT_EQ(ct::exactChars(-2.5, 0, buf), "-3");
  EXPECT_EQ(ct::exactChars(0.124999, 2, buf), "0.12");
  // Beyond everyday sizes the general conversion writes the text.
  EXPECT_EQ(ct::exactChars(1e300, 2, buf), "");
}

} // namespace
