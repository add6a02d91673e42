// Connection options: the row limit, the date format and its range.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

TEST(CtlibOptions, RowLimitDateFormatAndRange) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_INT v = 0;
  // A fresh connection reports the month-day-year date format.
  ASSERT_EQ(ct_options(s.con(), CS_GET, CS_OPT_DATEFORMAT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(v, CS_OPT_FMTMDY);
  v = 1;
  // A row count of 1 cuts the customers select to one of its two rows. Setting it back to 0
  // removes the limit.
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  std::vector<std::string> rows;
  s.run("select id from customers", &rows);
  EXPECT_EQ(rows.size(), 1u);
  v = 0;
  ASSERT_EQ(ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &v, CS_UNUSED, nullptr), CS_SUCCEED);
  rows.clear();
  s.run("select id from customers", &rows);
  EXPECT_EQ(rows.size(), 2u);
  v = 7;
  // The value 7 is outside the accepted date formats, so the set fails.
  EXPECT_EQ(ct_options(s.con(), CS_SET, CS_OPT_DATEFORMAT, &v, CS_UNUSED, nullptr), CS_FAIL);
  v = 2147483647;
  // The text size accepts the largest CS_INT value.
  EXPECT_EQ(ct_options(s.con(), CS_SET, CS_OPT_TEXTSIZE, &v, CS_UNUSED, nullptr), CS_SUCCEED);
}

} // namespace
