// Describe of the columns of every type the Sybase layer keeps.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

// One expected column description: the select-list text to run, the values ct_describe should
// report for its first column, and the expected name, which is empty for an unnamed expression.
struct DescribeCase {
  const char *column;
  CS_INT datatype, usertype, maxlength, precision, scale, status;
  const char *name;
};

TEST(CtlibDescribe, ColumnsOfEveryType) {
  // Expressions such as c_int + 1 and count(*) expect usertype 0 and no name, while an alias keeps
  // c_int's usertype 7 and takes the alias as its name; c_bit is the only case expecting status 0.
  const DescribeCase cases[] = {
      {"c_char", CS_CHAR_TYPE, 1, 10, 0, 0, CS_CANBENULL, "c_char"},
      {"c_varchar", CS_CHAR_TYPE, 2, 30, 0, 0, CS_CANBENULL, "c_varchar"},
      {"c_binary", CS_BINARY_TYPE, 3, 4, 0, 0, CS_CANBENULL, "c_binary"},
      {"c_tinyint", CS_TINYINT_TYPE, 5, 1, 0, 0, CS_CANBENULL, "c_tinyint"},
      {"c_smallint", CS_SMALLINT_TYPE, 6, 2, 0, 0, CS_CANBENULL, "c_smallint"},
      {"c_int", CS_INT_TYPE, 7, 4, 0, 0, CS_CANBENULL, "c_int"},
      {"c_float", CS_FLOAT_TYPE, 8, 8, 0, 0, CS_CANBENULL, "c_float"},
      {"c_real", CS_REAL_TYPE, 23, 4, 0, 0, CS_CANBENULL, "c_real"},
      {"c_numeric", CS_NUMERIC_TYPE, 10, 35, 10, 2, CS_CANBENULL, "c_numeric"},
      {"c_decimal", CS_DECIMAL_TYPE, 26, 35, 8, 3, CS_CANBENULL, "c_decimal"},
      {"c_money", CS_MONEY_TYPE, 11, 8, 19, 4, CS_CANBENULL, "c_money"},
      {"c_datetime", CS_DATETIME_TYPE, 12, 8, 0, 0, CS_CANBENULL, "c_datetime"},
      {"c_smalldatetime", CS_DATETIME4_TYPE, 22, 4, 0, 0, CS_CANBENULL, "c_smalldatetime"},
      {"c_bit", CS_BIT_TYPE, 16, 1, 0, 0, 0, "c_bit"},
      {"c_text", CS_TEXT_TYPE, 19, 2147483647, 0, 0, CS_CANBENULL, "c_text"},
      {"c_image", CS_IMAGE_TYPE, 20, 2147483647, 0, 0, CS_CANBENULL, "c_image"},
      {"c_sysname", CS_CHAR_TYPE, 18, 30, 0, 0, CS_CANBENULL, "c_sysname"},
      {"c_int + 1", CS_INT_TYPE, 0, 4, 0, 0, CS_CANBENULL, ""},
      {"c_int as total", CS_INT_TYPE, 7, 4, 0, 0, CS_CANBENULL, "total"},
      {"count(*)", CS_INT_TYPE, 0, 4, 0, 0, CS_CANBENULL, ""},
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  // The select-list is run against alltypes unqualified, so the sales database must be current
  // first.
  s.run("use sales");
  for (const DescribeCase &c : cases) {
    SCOPED_TRACE(c.column);
    CS_COMMAND *cmd;
    // Each case allocates its own command and drops it at the end of the loop.
    ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
    std::string sql = std::string("select ") + c.column + " from alltypes";
    ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED);
    ct_send(cmd);
    CS_INT type;
    // The first result must be a row result before its columns can be described; ct_describe
    // numbers items from 1.
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
    CS_DATAFMT f;
    ASSERT_EQ(ct_describe(cmd, 1, &f), CS_SUCCEED);
    EXPECT_EQ(f.datatype, c.datatype);
    EXPECT_EQ(f.usertype, c.usertype);
    EXPECT_EQ(f.maxlength, c.maxlength);
    EXPECT_EQ(f.precision, c.precision);
    EXPECT_EQ(f.scale, c.scale);
    EXPECT_EQ(f.status, c.status);
    // The name is read through namelen rather than as a terminated string.
    EXPECT_EQ(std::string(f.name, f.namelen), c.name);
    ct_cmd_drop(cmd);
  }
}

} // namespace
