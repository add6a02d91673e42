// The Sybase dialect's own pieces: its keyword test, its date texts in the
// six date orders, and its date reader with the session's date order read
// through the back end's hook.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sybase_dialect.h"

namespace {

// The table shows that a tab, newline or carriage return in the left text matches a blank in the
// keyword. A left text that is a prefix of the keyword, including an empty one, also matches. A
// tab in the keyword itself does not match a blank.
TEST(SybaseDialect, KeywordTestTakesTabsAndLineEndsAsBlanks) {
  struct Case {
    const char *left, *right;
    bool equal;
  } cases[] = {
      {"EXECUTE\tp", "EXECUTE ", true},
      {"execute\np", "EXECUTE ", true},
      {"EXECUTE\rp", "EXECUTE ", true},
      {"SELECT\ta", "SELECT ", true},
      {"EXECUTEp", "EXECUTE ", false},
      {"EXEC p", "EXECUTE ", false},
      {"SEL", "SELECT ", true},
      {"", "UPDATE", true},
      {"select * from t", "SELECT", true},
      {"EXECUTE ", "EXECUTE\t", false},
  };
  // Only zero versus non-zero is checked here; the sign of a mismatch is checked separately below.
  for (const Case &c : cases)
    EXPECT_EQ(SybStrCmp(c.left, c.right) == 0, c.equal) << c.left << " / " << c.right;
  EXPECT_EQ(SybStrCmp("b", "A"), 1);
}

// Its destructor restores the date order and clears the read hook when the test ends, including
// after an ASSERT returns early, so later tests start from order 0.
struct DateOrderReset {
  ~DateOrderReset() {
    DateFormat = 0;
    SybReadDateFormat = nullptr;
  }
};

// Orders 1 to 6 arrange month, day and year; order 7 gives order 1's text. Months outside 1 to 12
// print "XXX", hour 0 prints 12AM, hour 13 prints 1PM, and the fraction is truncated to
// milliseconds: 999999 / 1000 gives 999.
TEST(SybaseDialect, DateTextsFollowTheServersDateOrder) {
  DateOrderReset reset;
  struct Case {
    int order;
    DateValue date;
    const char *text;
  } cases[] = {
      {1, {1998, 7, 4, 0, 5, 9, 123000}, "Jul  4 1998 12:05:09:123AM"},
      {2, {1998, 7, 4, 0, 5, 9, 123000}, " 4 Jul 1998 12:05:09:123AM"},
      {3, {1998, 7, 4, 0, 5, 9, 123000}, "1998 Jul  4 12:05:09:123AM"},
      {4, {1998, 7, 4, 0, 5, 9, 123000}, "1998  4 Jul 12:05:09:123AM"},
      {5, {1998, 7, 4, 0, 5, 9, 123000}, "Jul 1998  4 12:05:09:123AM"},
      {6, {1998, 7, 4, 0, 5, 9, 123000}, " 4 1998 Jul 12:05:09:123AM"},
      {7, {1998, 7, 4, 0, 5, 9, 123000}, "Jul  4 1998 12:05:09:123AM"},
      {1, {1998, 12, 31, 13, 0, 0, 999999}, "Dec 31 1998  1:00:00:999PM"},
      {1, {1998, 1, 1, 12, 0, 0, 0}, "Jan  1 1998 12:00:00:000PM"},
      {1, {1998, 1, 1, 11, 59, 59, 0}, "Jan  1 1998 11:59:59:000AM"},
      {1, {1998, 0, 1, 0, 0, 0, 0}, "XXX  1 1998 12:00:00:000AM"},
      {1, {1998, 13, 1, 0, 0, 0, 0}, "XXX  1 1998 12:00:00:000AM"},
      // Fields from the wire outside their ranges: the text is cut to its room.
      {2,
       {-32768, -1, -32768, -32768, -32768, -32768, -2147483647 - 1},
       "-32768 XXX -32768 -32768:-"},
  };
  for (const Case &c : cases) {
    DateFormat = c.order;
    char text[40];
    // Filling the buffer with '#' exposes any byte written beyond the terminator.
    std::memset(text, '#', sizeof text);
    QelConvertDate(c.date, text);
    EXPECT_STREQ(text, c.text) << "order " << c.order;
    // Twenty-six characters plus the terminator use bytes 0 to 26, so byte 27 must still hold '#'.
    EXPECT_EQ(text[27], '#') << "order " << c.order; // nothing written past 27 bytes
  }
}

// The default order's text of every field at and around the edges of its
// places is the printf form's, cut to 26 bytes.
TEST(SybaseDialect, DefaultOrderTextsAreThePrintfForm) {
  // Compares against the snprintf form cut to 26 characters, for every combination of edge values.
  DateOrderReset reset;
  const char *const names[] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "XXX"};
  const int years[] = {-1, 0, 7, 99, 1753, 1998, 9999, 10000, 32767};
  const int small[] = {-1, 0, 1, 9, 10, 59, 99, 100};
  const int hours[] = {-13, -1, 0, 1, 9, 11, 12, 13, 23, 24, 111, 112, 113};
  const int fractions[] = {-1000, -1, 0, 999, 1000, 123456, 999999, 1000000, 2147483647};
  // Orders 0, 1 and 7 all give the default text. Each order runs 6*9*8*13*5*4*9 = 1010880 cases.
  // The EXPECT_GT only confirms the loops ran, because the ASSERTs stop at the first mismatch.
  for (int order : {0, 1, 7}) {
    int cases = 0;
    for (int month : {-1, 0, 1, 7, 12, 13})
      for (int year : years)
        for (int day : small)
          for (int hour : hours)
            for (int minute : {0, 5, 59, 99, 100})
              for (int second : {-1, 0, 9, 99})
                for (int fraction : fractions) {
                  DateFormat = order;
                  const DateValue d{static_cast<int16_t>(year),
                                    static_cast<int16_t>(month),
                                    static_cast<int16_t>(day),
                                    static_cast<int16_t>(hour),
                                    static_cast<int16_t>(minute),
                                    static_cast<int16_t>(second),
                                    fraction};
                  char text[40];
                  std::memset(text, '#', sizeof text);
                  QelConvertDate(d, text);
                  // The 12-hour conversion as the expected text computes it. Hour 0 gives 12, hour
                  // 113 gives 101 with PM, and hour -13 stays -13 with AM because it is below 12.
                  const int h = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
                  char full[96];
                  std::snprintf(full, sizeof full, "%s %2d %04d %2d:%02d:%02d:%03d%s",
                                names[month >= 1 && month <= 12 ? month : 13], day, year, h, minute,
                                second, fraction / 1000, hour >= 12 ? "PM" : "AM");
                  // Cuts the expected text where QelConvertDate cuts its own.
                  full[26] = '\0';
                  ASSERT_STREQ(text, full) << "order " << order;
                  ASSERT_EQ(text[27], '#');
                  cases++;
                }
    EXPECT_GT(cases, 100000);
  }
}

// State of the stub hook: how often it was called and what it answers.
int ordersRead = 0;
int orderToGive = 0;
int ReadOrder() {
  ++ordersRead;
  return orderToGive;
}

// A hook answer of 0 counts as a failed read. That call uses order 1 and leaves DateFormat at 0,
// so the next call asks again. The first non-zero answer, 3, is stored and the hook is not called
// after that, giving two reads in total.
TEST(SybaseDialect, DateOrderIsReadOnceAndAgainWhileItFails) {
  DateOrderReset reset;
  DateFormat = 0;
  SybReadDateFormat = ReadOrder;
  ordersRead = 0;
  // Exactly 27 bytes: 26 characters and the terminator.
  char text[27];
  DateValue date{1998, 7, 4, 0, 0, 0, 0};
  orderToGive = 0; // the read fails: order 1, asked again next time
  QelConvertDate(date, text);
  EXPECT_STREQ(text, "Jul  4 1998 12:00:00:000AM");
  orderToGive = 3;
  QelConvertDate(date, text);
  EXPECT_STREQ(text, "1998 Jul  4 12:00:00:000AM");
  orderToGive = 2; // kept for the process
  QelConvertDate(date, text);
  EXPECT_STREQ(text, "1998 Jul  4 12:00:00:000AM");
  EXPECT_EQ(ordersRead, 2);
  EXPECT_EQ(DateFormat, 3);
}

// Reading starts at pos 1, just after the brace. On success it returns 1 and moves pos to the end
// of the escape. On failure pos stays at 1, although kind may already be set. A time-only escape
// takes the date Jan 1 1900 and drops its fraction. A timestamp fraction is cut to milliseconds,
// so .9 gives 900.
TEST(SybaseDialect, DateReaderWritesTheDateTextOfAnEscape) {
  DateOrderReset reset;
  struct Case {
    const char *in;
    int want;
    char kind;
    const char *text;
  } cases[] = {
      {"{d '1996-01-01'}", 1, 'd', "Jan  1 1996 12:00:00:000AM"},
      {"{ t '10:20:30.999' }", 1, 't', "Jan  1 1900 10:20:30:000AM"},
      {"{ts '1998-07-04 00:05:09.123456'}", 1, 's', "Jul  4 1998 12:05:09:123AM"},
      {"{TS '1998-07-04 23:05:09.9'}", 1, 's', "Jul  4 1998 11:05:09:900PM"},
      {"{d '1996-01-01' x}", 0, 'd', nullptr},
      {"{ts '1996-01-01 10:20'}", 0, 's', nullptr},
      {"{x '1996-01-01'}", 0, '?', nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    char text[27] = "";
    char kind = '?';
    size_t pos = 1;
    EXPECT_EQ(SybToDate(text, c.in, pos, QEL_BRACE_END, kind), c.want);
    EXPECT_EQ(kind, c.kind);
    if (c.want == 1) {
      EXPECT_STREQ(text, c.text);
      EXPECT_EQ(pos, std::strlen(c.in));
    } else {
      EXPECT_EQ(pos, 1u);
    }
  }
  std::string longForm = "--(*vendor(Microsoft),product(ODBC) d '2001-02-03' *)-- rest";
  // The position just after the long opening; the date reader then consumes through the long end
  // marker, leaving " rest".
  size_t pos = QelEscapeOpening(longForm, 0, nullptr);
  char text[27];
  char kind = 0;
  // Set directly with no read hook installed, so order 3 (year, month, day) is used as it stands.
  DateFormat = 3;
  ASSERT_EQ(SybToDate(text, longForm, pos, QEL_LONG_END, kind), 1);
  EXPECT_STREQ(text, "2001 Feb  3 12:00:00:000AM");
  EXPECT_EQ(longForm.substr(pos), " rest");
}

} // namespace
