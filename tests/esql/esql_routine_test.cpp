// Library routines: database list, message texts, day numbers, DATETIME
// conversion and extension, alignment.
#include "esqlfixture.h"

#include <cstring>
#include <ctime>

namespace {

// Three databases are made out of name order, and a directory with no database is added under
// dbs/; the count of 3 shows that directory is not listed, and the names come back sorted.
TEST_F(EsqlTest, SqgetdbsListsSortedNamesWithinTheArea) {
  for (const char *n : {"zeta", "alpha", "mid_1"})
    ASSERT_EQ(esql::createDatabase(n, false, false), "");
  std::filesystem::create_directories(home_ + "/dbs/emptydir");
  int count = -1;
  char *names[128];
  char area[2048];
  ASSERT_EQ(sqgetdbs(&count, names, 128, area, sizeof area), 0);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(names[0], "alpha");
  EXPECT_STREQ(names[1], "mid_1");
  EXPECT_STREQ(names[2], "zeta");
  // A small area holds the names that fit.
  ASSERT_EQ(sqgetdbs(&count, names, 128, area, 12), 0);
  EXPECT_EQ(count, 2);
  // A names array of one entry caps the count at 1, even though the area has room for all three.
  ASSERT_EQ(sqgetdbs(&count, names, 1, area, sizeof area), 0);
  EXPECT_EQ(count, 1);
  // With INFORMIXDIR unset, or pointing at a directory that does not exist, the listing fails with
  // a negative result.
  unsetenv("INFORMIXDIR");
  EXPECT_LT(sqgetdbs(&count, names, 128, area, sizeof area), 0);
  setenv("INFORMIXDIR", (home_ + "/none").c_str(), 1);
  EXPECT_LT(sqgetdbs(&count, names, 128, area, sizeof area), 0);
  // Sets INFORMIXDIR back to home_, the value the first calls in this test succeeded with.
  setenv("INFORMIXDIR", home_.c_str(), 1);
}

TEST_F(EsqlTest, RgetmsgKnowsEveryCodeTheLayerRaises) {
  char buf[1024];
  // Each code listed must have a text that holds a "%s" slot and ends in a newline.
  for (int code : {100,   -201,  -206,  -217,  -239,  -254,  -255,  -256, -263, -310,  -316, -319,
                   -328,  -329,  -349,  -391,  -400,  -401,  -404,  -410, -535, -674,  -999, -1204,
                   -1205, -1206, -1213, -1215, -1263, -1264, -1268, -268, -294, -1214, -1218}) {
    ASSERT_EQ(rgetmsg(static_cast<int16_t>(code), buf, sizeof buf), 0) << code;
    std::string s = buf;
    EXPECT_NE(s.find("%s"), std::string::npos) << code;
    EXPECT_EQ(s.back(), '\n') << code;
  }
  // Codes with no text, such as -1232 and 12345, give a nonzero result.
  EXPECT_NE(rgetmsg(-1232, buf, sizeof buf), 0);
  EXPECT_NE(rgetmsg(12345, buf, sizeof buf), 0);
  // A short buffer holds a cut, terminated text.
  ASSERT_EQ(rgetmsg(-329, buf, 8), 0);
  // With 8 bytes the text is cut to 7 characters and the last byte holds the terminator.
  EXPECT_EQ(std::strlen(buf), 7u);
}

TEST_F(EsqlTest, DayNumbers) {
  const struct {
    int m, d, y, code;
    int32_t day;
  } cases[] = {
      {12, 31, 1899, 0, 0},    {1, 1, 1900, 0, 1},      {1, 1, 2000, 0, 36525},
      {2, 29, 1996, 0, 35123}, {2, 29, 1995, -1206, 0}, {2, 29, 1900, -1206, 0},
      {2, 29, 2000, 0, 36584}, {13, 1, 2000, -1205, 0}, {0, 1, 2000, -1205, 0},
      {4, 31, 2000, -1206, 0}, {1, 0, 2000, -1206, 0},  {1, 1, 0, -1204, 0},
      {1, 1, 10000, -1204, 0}, {1, 1, 1, 0, -693594},
  };
  for (const auto &c : cases) {
    int16_t mdy[3] = {static_cast<int16_t>(c.m), static_cast<int16_t>(c.d),
                      static_cast<int16_t>(c.y)};
    // Starts day at a marker value so that a wrong day on success shows up; failed cases skip the
    // round trip.
    int32_t day = -12345;
    EXPECT_EQ(rmdyjul(mdy, &day), c.code) << c.y << "-" << c.m << "-" << c.d;
    if (c.code != 0) continue;
    EXPECT_EQ(day, c.day) << c.y << "-" << c.m << "-" << c.d;
    int16_t back[3] = {};
    ASSERT_EQ(rjulmdy(day, back), 0);
    EXPECT_EQ(back[0], c.m);
    EXPECT_EQ(back[1], c.d);
    EXPECT_EQ(back[2], c.y);
  }
}

// Returns the digit pairs held in the value's decimal; a year such as 1996 takes two entries, 19
// and 96.
std::vector<int> digitsOf(const dtime_t &d) {
  return std::vector<int>(d.dt_dec.dec_dgts, d.dt_dec.dec_dgts + d.dt_dec.dec_ndgts);
}

TEST_F(EsqlTest, DtcvascWithPresetQualifiers) {
  const struct {
    int16_t qual;
    const char *text;
    int code;
    std::vector<int> digits;
  } cases[] = {
      {0x66a, "10:20:30", 0, {10, 20, 30}},
      {0x66a, "24:00:00", -1263, {}},
      {0x66a, "10:20", -1263, {}},
      {0x66a, "10:20:30 x", -1264, {}},
      {0x804, "1996-01-15", 0, {19, 96, 1, 15}},
      {0x804, "1995-02-29", -1263, {}},
      {0xe0a, "1996-01-15 10:20:30", 0, {19, 96, 1, 15, 10, 20, 30}},
      {0x130F, "1999-12-31 23:59:59.12345", 0, {19, 99, 12, 31, 23, 59, 59, 12, 34, 50}},
      {0x130F, "2000-01-01 00:00:00.00000", 0, {20, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {0x130F, "2000-01-01 00:00:00.5", 0, {20, 0, 1, 1, 0, 0, 0, 50, 0, 0}},
      {TU_DTENCODE(15, TU_YEAR, TU_F1), "2000-01-01 00:00:00.98", 0, {20, 0, 1, 1, 0, 0, 0, 90}},
      {TU_DTENCODE(17, TU_YEAR, TU_F3),
       "2000-01-01 00:00:00.123",
       0,
       {20, 0, 1, 1, 0, 0, 0, 12, 30}},
      {0x130F, "garbage", -1263, {}},
      {0x0ff0, "1999", -1268, {}},
  };
  for (const auto &c : cases) {
    dtime_t d{};
    d.dt_qual = c.qual;
    // The qualifier is set before the call, and it decides which fields the text must hold. An
    // hour of 24, a missing field, a field outside its range or text that does not match gives
    // -1263, and trailing text gives -1264.
    EXPECT_EQ(dtcvasc(c.text, &d), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(digitsOf(d), c.digits) << c.text;
    }
  }
}

TEST_F(EsqlTest, DtextendFillsLeadingFieldsFromTodayAndTrailingWithZero) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  dtime_t in{}, out{};
  in.dt_qual = 0x66a;
  ASSERT_EQ(dtcvasc("10:20:30", &in), 0);
  out.dt_qual = 0x130F;
  ASSERT_EQ(dtextend(&in, &out), 0);
  std::vector<int> d = digitsOf(out);
  ASSERT_EQ(d.size(), 10u);
  // Only the year and month are compared with today's local date; the fraction pairs must all be
  // zero.
  EXPECT_EQ(d[0] * 100 + d[1], tm.tm_year + 1900);
  EXPECT_EQ(d[2], tm.tm_mon + 1);
  EXPECT_EQ(d[4], 10);
  EXPECT_EQ(d[5], 20);
  EXPECT_EQ(d[6], 30);
  EXPECT_EQ(d[7] + d[8] + d[9], 0);

  const struct {
    int16_t from;
    const char *text;
    std::vector<int> digits;
  } cases[] = {
      {0x804, "1996-01-15", {19, 96, 1, 15, 0, 0, 0, 0, 0, 0}},
      {0xe0a, "1996-01-15 10:20:30", {19, 96, 1, 15, 10, 20, 30, 0, 0, 0}},
      {0x130F, "1999-12-31 23:59:59.12345", {19, 99, 12, 31, 23, 59, 59, 12, 34, 50}},
  };
  for (const auto &c : cases) {
    in = {};
    in.dt_qual = c.from;
    ASSERT_EQ(dtcvasc(c.text, &in), 0) << c.text;
    out = {};
    out.dt_qual = 0x130F;
    ASSERT_EQ(dtextend(&in, &out), 0) << c.text;
    EXPECT_EQ(digitsOf(out), c.digits) << c.text;
  }
  // Narrowing keeps the fields the target has.
  in = {};
  in.dt_qual = 0x130F;
  ASSERT_EQ(dtcvasc("1999-12-31 23:59:59.12345", &in), 0);
  out = {};
  out.dt_qual = 0x66a;
  ASSERT_EQ(dtextend(&in, &out), 0);
  // From the full value into the three-field time qualifier, only 23, 59 and 59 remain.
  EXPECT_EQ(digitsOf(out), (std::vector<int>{23, 59, 59}));
  // A malformed value is refused.
  in.dt_dec.dec_dgts[2] = 13;
  EXPECT_NE(dtextend(&in, &out), 0);
}

TEST_F(EsqlTest, RtypalignAlignsForTheHostType) {
  // Each offset must round up to the next multiple of loc_t's alignment and move less than one
  // alignment step; if that alignment is 8, offset 13 becomes 16. Long values align to 4, and char
  // offsets stay as given.
  for (intptr_t off : {0, 1, 7, 8, 13}) {
    intptr_t a = rtypalign(off, CLOCATORTYPE);
    EXPECT_GE(a, off);
    EXPECT_EQ(a % alignof(loc_t), 0);
    EXPECT_LT(a - off, static_cast<intptr_t>(alignof(loc_t)));
    EXPECT_EQ(rtypalign(off, CLONGTYPE) % 4, 0);
    EXPECT_EQ(rtypalign(off, CCHARTYPE), off);
  }
}

} // namespace
