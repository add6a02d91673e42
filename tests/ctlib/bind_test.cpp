// ct_bind and ct_fetch: values converted to the bound type, and datetime
// columns cracked to their fields.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

// One ct_bind of the first column of a one-row select, with the buffer bytes, copied length,
// indicator and ct_fetch return code that the fetch must give.
struct BindCase {
  const char *expr; // over the first row of alltypes
  CS_INT datatype;
  CS_INT format;
  CS_INT maxlength;
  // Only this many leading bytes of the buffer are compared; beyond them only the byte at
  // maxlength is checked.
  std::string bytes; // expected buffer start
  CS_INT copied;
  CS_SMALLINT indicator;
  CS_RETCODE rc;
};

// Expected bytes for numeric binds are the host's own in-memory representation of the value.
std::string bytesOf(const void *p, size_t n) {
  return std::string(static_cast<const char *>(p), n);
}

TEST(CtlibBind, ValuesConvertToTheBoundType) {
  int32_t i70000 = 70000;
  int16_t s300 = -300, s200 = 200;
  double d25 = 2.5;
  float f125 = 1.25f;
  // For example, "hello" NULLTERM into 4 bytes gives "hel\0" with copied 4 and indicator 6, the
  // length that "hello\0" needs. PADNULL fills to maxlength with zeros. 70000 into a smallint, or
  // 'x' into an int, makes the fetch return CS_ROW_FAIL with indicator -1 and copied 0. A null
  // gives indicator -1 and copied 0, and a NULLTERM char bind still writes its terminator.
  const BindCase cases[] = {
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_NULLTERM, 31, std::string("hello\0", 6), 6, 0, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_NULLTERM, 4, std::string("hel\0", 4), 4, 6, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_PADNULL, 7, std::string("hello\0\0", 7), 7, 0, CS_SUCCEED},
      {"c_varchar", CS_CHAR_TYPE, CS_FMT_UNUSED, 30, "hello", 5, 0, CS_SUCCEED},
      {"c_char", CS_CHAR_TYPE, CS_FMT_NULLTERM, 31, std::string("abc       \0", 11), 11, 0,
       CS_SUCCEED},
      {"c_int", CS_INT_TYPE, 0, 4, bytesOf(&i70000, 4), 4, 0, CS_SUCCEED},
      {"c_int", CS_CHAR_TYPE, CS_FMT_NULLTERM, 30, std::string("70000\0", 6), 6, 0, CS_SUCCEED},
      {"c_smallint", CS_SMALLINT_TYPE, 0, 2, bytesOf(&s300, 2), 2, 0, CS_SUCCEED},
      {"c_tinyint", CS_SMALLINT_TYPE, 0, 2, bytesOf(&s200, 2), 2, 0, CS_SUCCEED},
      {"c_int", CS_SMALLINT_TYPE, 0, 2, "", 0, -1, CS_ROW_FAIL},
      {"c_float", CS_FLOAT_TYPE, 0, 8, bytesOf(&d25, 8), 8, 0, CS_SUCCEED},
      {"c_real", CS_REAL_TYPE, 0, 4, bytesOf(&f125, 4), 4, 0, CS_SUCCEED},
      {"c_numeric", CS_CHAR_TYPE, CS_FMT_NULLTERM, 13, std::string("12.50\0", 6), 6, 0, CS_SUCCEED},
      {"c_money", CS_CHAR_TYPE, CS_FMT_NULLTERM, 22, std::string("3.1416\0", 7), 7, 0, CS_SUCCEED},
      {"c_binary", CS_BINARY_TYPE, CS_FMT_PADNULL, 6, std::string("\1\2\3\4\0\0", 6), 6, 0,
       CS_SUCCEED},
      {"c_varbinary", CS_BINARY_TYPE, 0, 8, "\x0a\x0b", 2, 0, CS_SUCCEED},
      {"c_varbinary", CS_CHAR_TYPE, CS_FMT_NULLTERM, 9, std::string("0a0b\0", 5), 5, 0, CS_SUCCEED},
      {"c_usertype_text", CS_CHAR_TYPE, CS_FMT_NULLTERM, 14, std::string("7\0", 2), 2, 0,
       CS_SUCCEED},
      {"'12'", CS_SMALLINT_TYPE, 0, 2, std::string("\x0c\0", 2), 2, 0, CS_SUCCEED},
      {"'x'", CS_INT_TYPE, 0, 4, "", 0, -1, CS_ROW_FAIL},
      {"null", CS_INT_TYPE, 0, 4, "", 0, -1, CS_SUCCEED},
      {"null", CS_CHAR_TYPE, CS_FMT_NULLTERM, 4, std::string("\0", 1), 0, -1, CS_SUCCEED},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const BindCase &c : cases) {
    SCOPED_TRACE(std::string(c.expr) + " as " + std::to_string(c.datatype));
    CS_COMMAND *cmd;
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    // c_usertype_text is not selected as a column; the literal 7 is selected in its place, while
    // the trace keeps the case's name.
    std::string expr = std::strcmp(c.expr, "c_usertype_text") == 0 ? "7" : c.expr;
    std::string sql = "select " + expr + " from alltypes where c_bit = 1";
    ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED);
    ct_send(cmd);
    CS_INT type;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    char buf[64];
    // The 0x55 fill lets the check after the fetch see any byte written at maxlength or beyond.
    std::memset(buf, 0x55, sizeof buf);
    CS_DATAFMT f{};
    f.datatype = c.datatype;
    f.format = c.format;
    f.maxlength = c.maxlength;
    f.count = 1;
    // The -7 sentinels show whether ct_fetch set the copied length and the indicator at all.
    CS_INT copied = -7;
    CS_SMALLINT ind = -7;
    ASSERT_EQ(ct_bind(cmd, 1, &f, buf, &copied, &ind), CS_SUCCEED);
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), c.rc);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(ind, c.indicator);
    EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
    // Every maxlength is at most 31, so this index stays inside the 64-byte buffer.
    EXPECT_EQ(static_cast<unsigned char>(buf[c.maxlength]), 0x55u); // nothing past maxlength
    // The query must yield exactly one row, even when that row's fetch returned CS_ROW_FAIL.
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
    ct_cmd_drop(cmd);
  }
}

TEST(CtlibBind, DatetimeColumnsCrackToTheirFields) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  ct_command(cmd, CS_LANG_CMD,
             const_cast<char *>("select c_datetime, c_smalldatetime from alltypes where c_bit = 1"),
             CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  // The buffers are the sizes of a datetime (8) and a smalldatetime (4). They are bound without
  // copied or indicator pointers.
  unsigned char dt[8], dt4[4];
  CS_DATAFMT f{};
  f.datatype = CS_DATETIME_TYPE;
  f.maxlength = 8;
  ASSERT_EQ(ct_bind(cmd, 1, &f, dt, nullptr, nullptr), CS_SUCCEED);
  f.datatype = CS_DATETIME4_TYPE;
  f.maxlength = 4;
  ASSERT_EQ(ct_bind(cmd, 2, &f, dt4, nullptr, nullptr), CS_SUCCEED);
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_DATEREC r;
  // cs_dt_crack splits the raw value into calendar fields: 1998-06-04 00:05:09.123 for the
  // datetime column. The smalldatetime is compared only to the minute, 13:30.
  ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME_TYPE, dt, &r), CS_SUCCEED);
  EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute,
                              r.datesecond, r.datemsecond}),
            (std::vector<int>{1998, 6, 4, 0, 5, 9, 123}));
  ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME4_TYPE, dt4, &r), CS_SUCCEED);
  EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute}),
            (std::vector<int>{1998, 6, 4, 13, 30}));
  ct_cmd_drop(cmd);
}

} // namespace
