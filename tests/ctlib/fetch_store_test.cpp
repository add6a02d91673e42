// The stores ct_bind chooses per column and bound format write what the
// general road writes: the same bytes, length, indicator, return code and
// messages, for the values each store is written for, the values it hands
// on (other storage classes, NULL, values that do not fit or are cut), and
// every bound format of the everyday types.
#include "ctint.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ctfix;

namespace {

// values are SQL literals inserted one row each, in order, NULL among them.
struct StoreCase {
  const char *decl;                 // the column's type
  std::vector<const char *> values; // stored one row each
};

// One binding through which every value of every case is read.
struct Format {
  CS_INT datatype, format, maxlength;
};

// What a road wrote for one value.
struct Written {
  // The -7 sentinels show a field neither road wrote; messages counts only the messages that road
  // raised.
  CS_RETCODE rc = CS_FAIL;
  std::string bytes;
  CS_INT copied = -7;
  CS_SMALLINT indicator = -7;
  size_t messages = 0;
};

class CtlibFetchStores : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use test");
  }
  Session s;
};

TEST_F(CtlibFetchStores, ChosenStoresWriteWhatTheGeneralRoadWrites) {
  const StoreCase cases[] = {
      {"int", {"0", "1", "-1", "2147483647", "-2147483648", "NULL"}},
      {"numeric(12,0)", {"0", "2147483647", "2147483648", "-2147483649", "-7", "NULL"}},
      {"varchar(30)",
       {"'a'", "''", "'abcdefghijklmnopqrstuvwxyz0123'", "'name number 1'", "'12'", "NULL"}},
      {"char(10)", {"'abc'", "'abcdefghij'", "NULL"}},
      {"smallint", {"0", "32767", "-32768", "NULL"}},
      {"datetime",
       {"'2001-02-03 04:05:06.789'", "'1753-01-01 00:00:00.000'", "'9999-12-31 23:59:59.997'",
        "'1900-01-01'", "'2000-02-29 12:34:56.789'", "'1899-12-31 23:59:59.999'", "NULL"}},
      {"smalldatetime", {"'2001-02-03 04:05:00'", "'1900-01-01'", "NULL"}},
      {"numeric(10,2)",
       {"0", "5", "-0.5", "-0.01", "12345678.99", "-12345678.99", "1000.25", "0.1", "NULL"}},
      {"numeric(5,0)", {"-12", "99999", "NULL"}},
      {"decimal(8,3)", {"-1.125", "0.005", "NULL"}},
      {"money", {"7", "-3.1416", "922337203685477.5807", "NULL"}},
      {"smallmoney", {"2.5", "-214748.3648", "NULL"}},
      {"float", {"1.5", "-0.25", "1e300", "NULL"}},
  };
  // Several character targets are shorter than many values (13, 5, and 1, which holds only a
  // terminator), so cut values are compared as well as whole ones.
  const Format formats[] = {
      {CS_INT_TYPE, CS_FMT_UNUSED, 4},      {CS_SMALLINT_TYPE, CS_FMT_UNUSED, 2},
      {CS_TINYINT_TYPE, CS_FMT_UNUSED, 1},  {CS_FLOAT_TYPE, CS_FMT_UNUSED, 8},
      {CS_CHAR_TYPE, CS_FMT_NULLTERM, 31},  {CS_CHAR_TYPE, CS_FMT_NULLTERM, 13},
      {CS_CHAR_TYPE, CS_FMT_NULLTERM, 5},   {CS_CHAR_TYPE, CS_FMT_NULLTERM, 1},
      {CS_CHAR_TYPE, CS_FMT_UNUSED, 13},    {CS_CHAR_TYPE, CS_FMT_PADNULL, 24},
      {CS_DATETIME_TYPE, CS_FMT_UNUSED, 8}, {CS_DATETIME4_TYPE, CS_FMT_UNUSED, 4},
      {CS_BINARY_TYPE, CS_FMT_UNUSED, 16},
  };
  std::string batch = "begin tran\n";
  for (size_t k = 0; k < std::size(cases); k++) {
    const std::string t = "l4s_" + std::to_string(k);
    // n holds each row's index, so "order by n" returns the values in the order of values.
    batch += "create table " + t + "(n int, v " + cases[k].decl + ")\n";
    for (size_t r = 0; r < cases[k].values.size(); r++)
      batch +=
          "insert into " + t + " values(" + std::to_string(r) + ", " + cases[k].values[r] + ")\n";
  }
  Messages().clear();
  std::vector<CS_INT> types = s.run(batch + "commit tran");
  ASSERT_EQ(types.back(), CS_END_RESULTS);
  for (CS_INT t : types)
    ASSERT_NE(t, CS_CMD_FAIL) << (Messages().empty() ? "" : Messages().back().text);

  // With all 61 values read through all 13 formats, 793 rows are compared; the bound at the end
  // shows the loops actually ran.
  int compared = 0;
  for (size_t k = 0; k < std::size(cases); k++)
    for (const Format &f : formats) {
      SCOPED_TRACE(std::string(cases[k].decl) + " as type " + std::to_string(f.datatype) +
                   " format " + std::to_string(f.format) + " maxlength " +
                   std::to_string(f.maxlength));
      const std::string sql = "select v from l4s_" + std::to_string(k) + " order by n";
      CS_COMMAND *cmd;
      ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
      ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
      ct_send(cmd);
      CS_INT type;
      ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
      ASSERT_EQ(type, CS_ROW_RESULT);
      // Both 64-byte buffers are wider than any maxlength here (at most 31), and all 64 bytes are
      // compared, so a write past maxlength by either road shows up.
      char chosen[64], general[64];
      Written a, b;
      CS_DATAFMT fmt{};
      fmt.datatype = f.datatype;
      fmt.format = f.format;
      fmt.maxlength = f.maxlength;
      fmt.count = 1;
      ASSERT_EQ(ct_bind(cmd, 1, &fmt, chosen, &a.copied, &a.indicator), CS_SUCCEED);
      // A copy of the binding ct_bind made for column 1, pointed at the general buffer and b's
      // copied and indicator, so the general road writes beside the chosen one without touching
      // its outputs.
      ct::Binding road = cmd->binds[0];
      road.buf = general;
      road.copied = &b.copied;
      road.indicator = &b.indicator;
      for (size_t r = 0; r < cases[k].values.size(); r++) {
        SCOPED_TRACE(cases[k].values[r]);
        std::memset(chosen, 0x55, sizeof chosen);
        std::memset(general, 0x55, sizeof general);
        a.copied = b.copied = -7;
        a.indicator = b.indicator = -7;
        Messages().clear();
        a.rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        ASSERT_TRUE(a.rc == CS_SUCCEED || a.rc == CS_ROW_FAIL) << a.rc;
        a.messages = Messages().size();
        // The same row again, through the general road alone.
        b.rc = ct::storeGeneral(cmd, 0, road, sqlite3_column_value(cmd->st.handle(), 0));
        // Messages is not cleared between the roads, so the general road's count is what it added
        // after ct_fetch.
        b.messages = Messages().size() - a.messages;
        EXPECT_EQ(a.rc, b.rc);
        EXPECT_EQ(a.copied, b.copied);
        EXPECT_EQ(a.indicator, b.indicator);
        EXPECT_EQ(a.messages, b.messages);
        EXPECT_EQ(std::string(chosen, sizeof chosen), std::string(general, sizeof general));
        compared++;
      }
      // Once every row is compared the next fetch must end the data, so both roads saw exactly the
      // rows inserted.
      EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
      ct_cmd_drop(cmd);
    }
  EXPECT_GT(compared, 600);
}

} // namespace
