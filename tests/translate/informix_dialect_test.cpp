// The Informix dialect's own pieces: its date reader with microseconds,
// ten, the trace of the translation's steps, and a scan without a session
// (every back-end hook left null).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "informix_dialect.h"
#include "translate_dialect.h"

namespace {

// Unlike QelToDate, fraction digits of a ts literal are kept as microseconds: ".5" gives 500000
// and ".000001" gives 1. A t literal's fraction is dropped, and seven digits are refused.
TEST(InformixDialect, DateReaderKeepsMicrosecondsOfTimestampsOnly) {
  struct Case {
    const char *in;
    int want;
    char kind;
    // Filled in the order year, month, day, hour, minute, second, fraction, which the field checks
    // below compare one by one.
    DateValue date;
  } cases[] = {
      {"{d '1996-01-15'}", 1, 'd', {1996, 1, 15, 0, 0, 0, 0}},
      {"{t '10:20:30'}", 1, 't', {0, 0, 0, 10, 20, 30, 0}},
      {"{t '10:20:30.5'}", 1, 't', {0, 0, 0, 10, 20, 30, 0}},
      {"{ts '1996-01-15 10:20:30.123456'}", 1, 's', {1996, 1, 15, 10, 20, 30, 123456}},
      {"{ts '1996-01-15 10:20:30.5'}", 1, 's', {1996, 1, 15, 10, 20, 30, 500000}},
      {"{ts '1996-01-15 10:20:30.000001' }", 1, 's', {1996, 1, 15, 10, 20, 30, 1}},
      {"{ts '1996-01-15 10:20:30.'}", 1, 's', {1996, 1, 15, 10, 20, 30, 0}},
      {"{TS '1996-01-15 10:20:30'}", 1, 's', {1996, 1, 15, 10, 20, 30, 0}},
      {"{ts '1996-01-15 10:20:30.1234567'}", 0, 's', {}},
      {"{d \"1996-01-15\"}", 0, 'd', {}},
      {"{d '1996-01-15' x}", 0, 'd', {}},
      {"{q '1996-01-15'}", 0, '?', {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    DateValue date;
    char kind = '?';
    size_t pos = 1;
    EXPECT_EQ(IfxToDate(date, c.in, pos, QEL_BRACE_END, kind), c.want);
    EXPECT_EQ(kind, c.kind);
    // A refusal leaves pos just behind the "{".
    if (c.want != 1) {
      EXPECT_EQ(pos, 1u);
      continue;
    }
    EXPECT_EQ(pos, std::string_view(c.in).size());
    EXPECT_EQ(date.year, c.date.year);
    EXPECT_EQ(date.month, c.date.month);
    EXPECT_EQ(date.day, c.date.day);
    EXPECT_EQ(date.hour, c.date.hour);
    EXPECT_EQ(date.minute, c.date.minute);
    EXPECT_EQ(date.second, c.date.second);
    EXPECT_EQ(date.fraction, c.date.fraction);
  }
}

// ten(n) gives 10 to the power n for n from 0 to 9, and 0 for a negative n.
TEST(InformixDialect, TenIsAPowerOfTen) {
  EXPECT_EQ(ten(-1), 0u);
  EXPECT_EQ(ten(0), 1u);
  EXPECT_EQ(ten(1), 10u);
  EXPECT_EQ(ten(5), 100000u);
  EXPECT_EQ(ten(9), 1000000000u);
}

// Names handed to the trace hook. Remember is a plain function, so they are gathered in this
// namespace-level vector.
std::vector<std::string> traced;
void Remember(const char *name) { traced.emplace_back(name); }

TEST(InformixDialect, EachStepTracesItsName) {
  // A copy, so the shared QelInformixDialect keeps its own trace hook.
  QelDialect dialect = QelInformixDialect;
  dialect.trace = Remember;
  traced.clear();
  QelScanResult r = QelScanStatement(
      dialect, "SELECT {fn UCASE(a)} FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE x = 1", false,
      nullptr);
  // The escape becomes "a, OUTER b", and its condition is ANDed after the existing WHERE
  // condition.
  EXPECT_EQ(r.text, "SELECT  Upper(a)   FROM a, OUTER b  WHERE ( x = 1) AND (a.k = b.k) ");
  EXPECT_EQ(traced, (std::vector<std::string>{"QelConvert", "QelParseOJ", "QelParseFrom",
                                              "QelParsePart", "QelParseOJ2", "QelParseTable"}));
}

// Depends on every hook being null, as the golden Informix test leaves them. With no hooks, "$5"
// is kept, DATABASE() becomes 'N/A' and CURRENT OF c1 is neither rewritten nor positioned.
TEST(InformixDialect, WithoutASessionNothingIsLookedUp) {
  ASSERT_EQ(IfxMoneyPrefix, nullptr);
  ASSERT_EQ(IfxCurrentDatabase, nullptr);
  ASSERT_EQ(IfxCursorSlot, nullptr);
  QelScanResult r =
      QelTranslateStatement("UPDATE t SET a = $5, d = {fn DATABASE()} WHERE CURRENT OF c1", true);
  EXPECT_EQ(r.text, "UPDATE t SET a = $5, d =  'N/A'  WHERE CURRENT OF c1");
  EXPECT_FALSE(r.positioned);
  EXPECT_EQ(r.status, QEL_SCAN_OK);
}

} // namespace
