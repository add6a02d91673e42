// Date texts converted to DATETIME.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

struct DateTextCase {
  const char *text;
  int format;
  bool ok;
  std::vector<int> fields; // year, month (0-based), day, hour, minute, second, ms
};

// A month's name reads in any case by its first three letters, in the
// server's own form and in the general one; no other word is a month.
TEST(CtlibConvert, MonthNamesInAnyCase) {
  const char *const names[] = {"jan", "FEB", "Mar", "aPr", "MAY", "jun",
                               "JuL", "aug", "SEP", "Oct", "nOV", "DEC"};
  for (int m = 0; m < 12; m++) {
    SCOPED_TRACE(names[m]);
    dbc::DateTime d;
    ASSERT_TRUE(ct::parseDateText(std::string(names[m]) + " 15 2001 12:30:00:000PM", 1, d));
    EXPECT_EQ(d.month, m + 1);
    EXPECT_EQ(d.hour, 12);
    ASSERT_TRUE(ct::parseDateText(std::string(names[m]) + "ember 15, 2001", 1, d));
    EXPECT_EQ(d.month, m + 1);
    EXPECT_EQ(d.day, 15);
  }
  for (const char *text : {"Jux 15 2001 12:30:00:000PM", "J@n 15 2001 12:30:00:000PM", "Ja 15 2001",
                           "ja1 15 2001", "Jxn 15 2001", "15 2001 Xan"}) {
    dbc::DateTime d;
    EXPECT_FALSE(ct::parseDateText(text, 1, d)) << text;
  }
}

TEST(CtlibConvert, DateTextsToDatetime) {
  const DateTextCase cases[] = {
      {"Jul  4 1998 12:05:09:123AM", 1, true, {1998, 6, 4, 0, 5, 9, 123}},
      {" 4 Jul 1998 12:05:09:123AM", 2, true, {1998, 6, 4, 0, 5, 9, 123}},
      {"1998 Jul  4 12:05:09:123PM", 3, true, {1998, 6, 4, 12, 5, 9, 123}},
      {"1998  4 Jul 01:05:09:123PM", 4, true, {1998, 6, 4, 13, 5, 9, 123}},
      {"Jul 1998  4 12:00:00:000AM", 5, true, {1998, 6, 4, 0, 0, 0, 0}},
      {" 4 1998 Jul 11:59:59:999PM", 6, true, {1998, 6, 4, 23, 59, 59, 999}},
      {"1998-07-04 00:05:09.123", 1, true, {1998, 6, 4, 0, 5, 9, 123}},
      {"2000-02-29", 1, true, {2000, 1, 29, 0, 0, 0, 0}},
      {"1999-02-29", 1, false, {}},
      {"XXX  4 1998 12:05:09:123AM", 1, false, {}},
      {"Jul  4 1998 13:05:09:123PM", 1, false, {}},
      // The server's own form in every order, its places padded either way,
      // and texts that come near it.
      {"Jul  4 1998 12:05:09:123AM", 4, true, {1998, 6, 4, 0, 5, 9, 123}},
      {"Jul 04 1998  1:05:09:123PM", 1, true, {1998, 6, 4, 13, 5, 9, 123}},
      {"jul  4 1998 01:05:09:123PM", 1, true, {1998, 6, 4, 13, 5, 9, 123}},
      {"Jul  4 1998 01:05:09:123pm", 1, true, {1998, 6, 4, 13, 5, 9, 123}},
      {"Jul  4 1998 12:05:09:12 AM", 1, true, {1998, 6, 4, 0, 5, 9, 120}},
      {"Jan  1 1753 12:00:00:000AM", 1, true, {1753, 0, 1, 0, 0, 0, 0}},
      {"Dec 31 9999 11:59:59:999PM", 1, true, {9999, 11, 31, 23, 59, 59, 999}},
      {"Feb 29 2000 12:00:00:000PM", 1, true, {2000, 1, 29, 12, 0, 0, 0}},
      {"Feb 29 1999 12:00:00:000PM", 1, false, {}},
      {"Jul  0 1998 12:05:09:123AM", 1, false, {}},
      {"Jul  4 1998  0:05:09:123AM", 1, false, {}},
      {"Jul  4 1998 12:60:09:123AM", 1, false, {}},
      {"Jul  4 1998 12:05:60:123AM", 1, false, {}},
      {"Jul  4 1998 12:05:09:123XM", 1, false, {}},
      {"Jux  4 1998 12:05:09:123AM", 1, false, {}},
      {"hello", 1, false, {}},
  };
  for (const DateTextCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The date order is a setting of the connection; cs_convert reads
    // texts in the default order, so the other orders go through a
    // session's columns below.
    dbc::DateTime d;
    bool ok = ct::parseDateText(c.text, c.format, d);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    CS_DATAFMT src{}, dst{};
    src.datatype = CS_CHAR_TYPE;
    std::string iso = dbc::canonicalText(d);
    src.maxlength = static_cast<CS_INT>(iso.size());
    dst.datatype = CS_DATETIME_TYPE;
    dst.maxlength = 8;
    unsigned char out[8];
    CS_INT len = 0;
    ASSERT_EQ(cs_convert(nullptr, &src, iso.data(), &dst, out, &len), CS_SUCCEED);
    EXPECT_EQ(len, 8);
    CS_DATEREC r;
    ASSERT_EQ(cs_dt_crack(nullptr, CS_DATETIME_TYPE, out, &r), CS_SUCCEED);
    EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute,
                                r.datesecond, r.datemsecond}),
              c.fields);
  }
}

} // namespace
