// Bound columns at the edges of the conversions ct_fetch picks once per
// column: stored datetimes (kept to 1/300 second) give what their stored
// text gives through cs_convert,
// exact numbers read as text keep their column's scale, and cut or
// overflowing values are reported as any conversion reports them.
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace ctfix;

namespace {

// What one bound fetch left behind. The -7 in copied and indicator is never a length or an
// indicator, so it shows a field the fetch did not write, and rc stays CS_FAIL when no command,
// row result or binding was made.
struct Fetched {
  CS_RETCODE rc = CS_FAIL;
  std::string bytes; // the buffer's first maxlength bytes
  CS_INT copied = -7;
  CS_SMALLINT indicator = -7;
};

// The first row of sql with its column 1 bound as datatype, format and
// maxlength.
Fetched fetchFirst(Session &s, const std::string &sql, CS_INT datatype, CS_INT format,
                   CS_INT maxlength) {
  // r goes back unchanged on every early exit, so a command that could not be allocated reads as
  // rc CS_FAIL with both sentinels intact.
  Fetched r;
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(s.con(), &cmd) != CS_SUCCEED) return r;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  CS_INT type;
  char buf[64];
  // Filling with 0x55 marks every byte the fetch does not write. bytes keeps those marks, and the
  // check after the fetch needs buf[maxlength] still to hold one; buf has 64 bytes, so maxlength
  // must stay below 64 (the callers here use at most 31).
  std::memset(buf, 0x55, sizeof buf);
  // Only the first result is looked at and only its first row fetched; any other result type
  // leaves r as it was.
  if (ct_results(cmd, &type) == CS_SUCCEED && type == CS_ROW_RESULT) {
    CS_DATAFMT f{};
    f.datatype = datatype;
    f.format = format;
    f.maxlength = maxlength;
    f.count = 1;
    // A single-row binding (count 1) of column 1, with the length and indicator written straight
    // into r.
    if (ct_bind(cmd, 1, &f, buf, &r.copied, &r.indicator) == CS_SUCCEED) {
      r.rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
      // Exactly maxlength bytes are kept, marks included, so a caller comparing the whole string
      // sees padding and terminators as written.
      r.bytes.assign(buf, static_cast<size_t>(maxlength));
      EXPECT_EQ(static_cast<unsigned char>(buf[maxlength]), 0x55u); // nothing past maxlength
    }
  }
  // The command is dropped on every path that allocated it, whether or not a row was fetched.
  ct_cmd_drop(cmd);
  return r;
}

// Each test connects as sa and works in the test database, where store makes its tables.
class CtlibFetchConversions : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
    s.run("use test");
  }
  // Stores each (type, value) in a one-column table of its own, <name>_<k>
  // for the k-th, all in one transaction.
  void store(const std::string &name,
             const std::vector<std::pair<std::string, std::string>> &values) {
    // One batch inside begin tran / commit tran makes name_0, name_1, …, so table k holds
    // values[k] and from(name, k) reads it back; store("l1p_dt", 23 pairs) makes l1p_dt_0 to
    // l1p_dt_22.
    std::string batch = "begin tran\n";
    for (size_t k = 0; k < values.size(); k++) {
      std::string t = name + "_" + std::to_string(k);
      batch += "create table " + t + "(v " + values[k].first + ")\ninsert into " + t + " values(" +
               values[k].second + ")\n";
    }
    Messages().clear();
    // run appends the last ct_results return code to the result types, so a final CS_END_RESULTS
    // means the whole batch was read; any CS_CMD_FAIL in between stops the test with the latest
    // message text.
    std::vector<CS_INT> types = s.run(batch + "commit tran");
    ASSERT_EQ(types.back(), CS_END_RESULTS);
    for (CS_INT t : types)
      ASSERT_NE(t, CS_CMD_FAIL) << (Messages().empty() ? "" : Messages().back().text);
  }
  static std::string from(const std::string &name, size_t k) {
    return "select v from " + name + "_" + std::to_string(k);
  }
  Session s;
};

// Every stored datetime is read through ct_fetch into DATETIME and DATETIME4 and must equal
// cs_convert's result for the text the column keeps; where cs_convert fails, the fetch must fail
// the row too.
TEST_F(CtlibFetchConversions, StoredDatetimesGiveWhatTheirTextConvertsTo) {
  // Each text stored, and the value the column keeps: to the server's tick
  // of 1/300 second (null: the text itself).
  const struct {
    // Worked cases: .789 is kept as .790 and .004 as .003, the nearest 1/300 s tick; 23:59:59.999
    // becomes the next day's midnight.
    const char *text, *stored;
  } texts[] = {
      {"1900-01-01 00:00:00.000", nullptr},
      {"1899-12-31 23:59:59.999", "1900-01-01 00:00:00.000"},
      {"1753-01-01 00:00:00.000", nullptr},
      {"2000-02-29 12:34:56.789", "2000-02-29 12:34:56.790"},
      {"2100-03-01 01:02:03.004", "2100-03-01 01:02:03.003"},
      {"9999-12-31 23:59:59.997", nullptr},
      {"2079-06-06 23:59:00.000", nullptr},
      {"2079-06-06 23:59:30.000", nullptr},
      {"2001-05-06 23:59:29.999", "2001-05-06 23:59:30.000"},
      {"2001-05-06 23:59:30.000", nullptr},
      {"2004-02-29 00:00:00.000", nullptr},
      {"1900-02-28 23:59:59.998", "1900-02-28 23:59:59.997"},
      {"1900-03-01 00:00:00.000", nullptr},
      {"2000-12-31 00:00:00.000", nullptr},
      {"1996-03-01 00:00:00.000", nullptr},
      {"2100-02-28 23:59:59.999", "2100-03-01 00:00:00.000"},
      {"1800-03-01 00:00:00.000", nullptr},
      {"1899-12-31 23:59:59.997", nullptr},
      {"2100-02-28 23:59:59.997", nullptr},
      {"2001-05-06 23:59:29.997", nullptr},
      {"2001-05-06 12:00:00.002", "2001-05-06 12:00:00.003"},
      {"2001-05-06 12:00:00.005", "2001-05-06 12:00:00.007"},
      {"2001-05-06 12:00:00.009", "2001-05-06 12:00:00.010"},
  };
  std::vector<std::pair<std::string, std::string>> values;
  // Each text goes in as a quoted literal, so the server's own datetime parsing and rounding
  // decide what is kept.
  for (const auto &t : texts) values.push_back({"datetime", std::string("'") + t.text + "'"});
  store("l1p_dt", values);
  for (size_t k = 0; k < std::size(texts); k++) {
    // The expected text is what the column keeps, not what was inserted.
    const char *text = texts[k].stored ? texts[k].stored : texts[k].text;
    for (CS_INT target : {CS_DATETIME_TYPE, CS_DATETIME4_TYPE}) {
      SCOPED_TRACE(std::string(texts[k].text) +
                   (target == CS_DATETIME_TYPE ? " as DATETIME" : " as DATETIME4"));
      // Bound lengths are the full sizes of the targets: 8 bytes for DATETIME, 4 for DATETIME4.
      CS_INT size = target == CS_DATETIME_TYPE ? 8 : 4;
      Fetched f = fetchFirst(s, from("l1p_dt", k), target, CS_FMT_UNUSED, size);
      CS_DATAFMT src{}, dst{};
      src.datatype = CS_CHAR_TYPE;
      // The length is given without a terminator, so cs_convert reads exactly the text's
      // characters.
      src.maxlength = static_cast<CS_INT>(std::strlen(text));
      dst.datatype = target;
      dst.maxlength = size;
      // Eight zeroed bytes are room for either target; only the first size bytes are compared.
      char want[8] = {};
      CS_INT outlen = 0;
      CS_RETCODE converted =
          cs_convert(s.ctx(), &src, const_cast<char *>(text), &dst, want, &outlen);
      // A conversion that succeeds must give the fetch's exact bytes, the full size copied and
      // indicator 0.
      if (converted == CS_SUCCEED) {
        EXPECT_EQ(f.rc, CS_SUCCEED);
        EXPECT_EQ(f.bytes, std::string(want, static_cast<size_t>(size)));
        EXPECT_EQ(f.copied, size);
        EXPECT_EQ(f.indicator, 0);
        // cs_dt_crack's datemonth counts from 0, hence the +1 that makes the cracked text
        // comparable with the stored form.
        if (target == CS_DATETIME_TYPE) {
          // The day count read back by the calendar of cs_dt_crack.
          CS_DATEREC r;
          ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME_TYPE, f.bytes.data(), &r), CS_SUCCEED);
          char back[64];
          std::snprintf(back, sizeof back, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                        static_cast<int>(r.dateyear), static_cast<int>(r.datemonth) + 1,
                        static_cast<int>(r.datedmonth), static_cast<int>(r.datehour),
                        static_cast<int>(r.dateminute), static_cast<int>(r.datesecond),
                        static_cast<int>(r.datemsecond));
          EXPECT_STREQ(back, text);
        }
      } else {
        // When cs_convert refuses the text for this target, the fetch must refuse the row and mark
        // the column with indicator -1.
        EXPECT_EQ(f.rc, CS_ROW_FAIL);
        EXPECT_EQ(f.indicator, -1);
      }
    }
  }
  // A DATETIME4 rounded up to midnight is the next day's, and reads back.
  Fetched f = fetchFirst(s, from("l1p_dt", 9), CS_DATETIME4_TYPE, CS_FMT_UNUSED, 4);
  ASSERT_EQ(f.rc, CS_SUCCEED);
  CS_DATEREC r;
  ASSERT_EQ(cs_dt_crack(s.ctx(), CS_DATETIME4_TYPE, f.bytes.data(), &r), CS_SUCCEED);
  EXPECT_EQ((std::vector<int>{r.dateyear, r.datemonth, r.datedmonth, r.datehour, r.dateminute}),
            (std::vector<int>{2001, 4, 7, 0, 0}));
  // A time of the last day DATETIME4 holds, rounded past it.
  Messages().clear();
  // Table 7 holds 2079-06-06 23:59:30.000, which rounds to the minute after that day.
  f = fetchFirst(s, from("l1p_dt", 7), CS_DATETIME4_TYPE, CS_FMT_UNUSED, 4);
  EXPECT_EQ(f.rc, CS_ROW_FAIL);
  ASSERT_FALSE(Messages().empty());
  // Only the low byte of the message number is compared.
  EXPECT_EQ(Messages().back().number & 0xff, 37); // does not fit
}

// bytes is the expected start of the buffer. indicator is 0 when the value fit, otherwise the
// length the whole value needed: "12345.67" cut to 6 bytes under CS_FMT_NULLTERM gives 9 (eight
// characters and the terminator), and cut to 4 under CS_FMT_UNUSED gives 8.
struct TextCase {
  const char *decl;
  const char *value;
  CS_INT format, maxlength;
  std::string bytes;
  CS_INT copied;
  CS_SMALLINT indicator;
};

TEST_F(CtlibFetchConversions, NumbersAndTextsIntoCharacterBuffers) {
  const TextCase cases[] = {
      {"numeric(10,2)", "0", CS_FMT_NULLTERM, 13, std::string("0.00\0", 5), 5, 0},
      {"numeric(10,2)", "5", CS_FMT_NULLTERM, 13, std::string("5.00\0", 5), 5, 0},
      {"numeric(10,2)", "-0.5", CS_FMT_NULLTERM, 13, std::string("-0.50\0", 6), 6, 0},
      {"numeric(10,2)", "-0.01", CS_FMT_NULLTERM, 13, std::string("-0.01\0", 6), 6, 0},
      {"numeric(10,2)", "12345678.99", CS_FMT_NULLTERM, 13, std::string("12345678.99\0", 12), 12,
       0},
      {"numeric(10,2)", "-12345678.99", CS_FMT_NULLTERM, 13, std::string("-12345678.99\0", 13), 13,
       0},
      {"numeric(10,2)", "12345.67", CS_FMT_NULLTERM, 6, std::string("12345\0", 6), 6, 9},
      {"numeric(10,2)", "12345.67", CS_FMT_UNUSED, 4, "1234", 4, 8},
      {"numeric(5,0)", "-12", CS_FMT_NULLTERM, 8, std::string("-12\0", 4), 4, 0},
      {"numeric(12,9)", "1.5", CS_FMT_NULLTERM, 15, std::string("1.500000000\0", 12), 12, 0},
      {"numeric(20,10)", "1.5", CS_FMT_NULLTERM, 15, std::string("1.5000000000\0", 13), 13, 0},
      {"decimal(8,3)", "-1.125", CS_FMT_NULLTERM, 11, std::string("-1.125\0", 7), 7, 0},
      {"money", "7", CS_FMT_NULLTERM, 22, std::string("7.0000\0", 7), 7, 0},
      {"money", "-3.1416", CS_FMT_NULLTERM, 22, std::string("-3.1416\0", 8), 8, 0},
      {"smallmoney", "2.5", CS_FMT_PADNULL, 8, std::string("2.5000\0\0", 8), 8, 0},
      {"int", "-5", CS_FMT_NULLTERM, 12, std::string("-5\0", 3), 3, 0},
      {"char(10)", "'abc'", CS_FMT_NULLTERM, 5, std::string("abc \0", 5), 5, 11},
      {"char(10)", "'abc'", CS_FMT_PADNULL, 12, std::string("abc       \0\0", 12), 12, 0},
      {"varchar(10)", "'abc'", CS_FMT_PADNULL, 5, std::string("abc\0\0", 5), 5, 0},
      // The server stores an empty varchar as one blank.
      {"varchar(10)", "''", CS_FMT_NULLTERM, 4, std::string(" \0", 2), 2, 0},
      // Texts of every length the copy treats apart.
      {"varchar(30)", "'a'", CS_FMT_NULLTERM, 31, std::string("a\0", 2), 2, 0},
      {"varchar(30)", "'ab'", CS_FMT_NULLTERM, 31, std::string("ab\0", 3), 3, 0},
      {"varchar(30)", "'abc'", CS_FMT_NULLTERM, 31, std::string("abc\0", 4), 4, 0},
      {"varchar(30)", "'abcd'", CS_FMT_NULLTERM, 31, std::string("abcd\0", 5), 5, 0},
      {"varchar(30)", "'abcdefg'", CS_FMT_NULLTERM, 31, std::string("abcdefg\0", 8), 8, 0},
      {"varchar(30)", "'abcdefgh'", CS_FMT_NULLTERM, 31, std::string("abcdefgh\0", 9), 9, 0},
      {"varchar(30)", "'abcdefghi'", CS_FMT_NULLTERM, 31, std::string("abcdefghi\0", 10), 10, 0},
      {"varchar(30)", "'abcdefghijklmnop'", CS_FMT_NULLTERM, 31,
       std::string("abcdefghijklmnop\0", 17), 17, 0},
      {"varchar(30)", "'abcdefghijklmnopq'", CS_FMT_NULLTERM, 31,
       std::string("abcdefghijklmnopq\0", 18), 18, 0},
      {"varchar(30)", "'abcdefghijklmnopqrstuvwxyz0123'", CS_FMT_NULLTERM, 31,
       std::string("abcdefghijklmnopqrstuvwxyz0123\0", 31), 31, 0},
      {"varchar(30)", "'abcdefghijklmnopqrstuvwxyz0123'", CS_FMT_NULLTERM, 30,
       std::string("abcdefghijklmnopqrstuvwxyz012\0", 30), 30, 31},
  };
  std::vector<std::pair<std::string, std::string>> values;
  for (const TextCase &c : cases) values.push_back({c.decl, c.value});
  store("l1p_text", values);
  for (size_t k = 0; k < std::size(cases); k++) {
    const TextCase &c = cases[k];
    SCOPED_TRACE(std::string(c.decl) + " " + c.value);
    Fetched f = fetchFirst(s, from("l1p_text", k), CS_CHAR_TYPE, c.format, c.maxlength);
    EXPECT_EQ(f.rc, CS_SUCCEED);
    // Only the first c.bytes.size() bytes are checked, so the fetch's bytes past them are not
    // compared.
    EXPECT_EQ(f.bytes.substr(0, c.bytes.size()), c.bytes);
    EXPECT_EQ(f.copied, c.copied);
    EXPECT_EQ(f.indicator, c.indicator);
  }
}

// bytes and the success checks apply only when rc is CS_SUCCEED; a failing case leaves bytes
// empty.
struct WholeCase {
  const char *decl;
  const char *value;
  CS_INT datatype, maxlength;
  std::string bytes;
  CS_RETCODE rc;
};

TEST_F(CtlibFetchConversions, WholeNumbersIntoSmallTargets) {
  // The expected bytes of these two cases are the object representations of sMin and iMax, in the
  // byte order of the machine running the test.
  int16_t sMin = -32768;
  int32_t iMax = 2147483647;
  const WholeCase cases[] = {
      {"int", "255", CS_TINYINT_TYPE, 1, "\xff", CS_SUCCEED},
      {"int", "256", CS_TINYINT_TYPE, 1, "", CS_ROW_FAIL},
      {"int", "-1", CS_TINYINT_TYPE, 1, "", CS_ROW_FAIL},
      {"int", "2", CS_BIT_TYPE, 1, "\x01", CS_SUCCEED},
      {"int", "-32768", CS_SMALLINT_TYPE, 2, std::string(reinterpret_cast<char *>(&sMin), 2),
       CS_SUCCEED},
      {"int", "32768", CS_SMALLINT_TYPE, 2, "", CS_ROW_FAIL},
      {"numeric(12,0)", "2147483647", CS_INT_TYPE, 4,
       std::string(reinterpret_cast<char *>(&iMax), 4), CS_SUCCEED},
      {"numeric(12,0)", "2147483648", CS_INT_TYPE, 4, "", CS_ROW_FAIL},
      // A number's bytes are those of the int it holds.
      {"int", "258", CS_BINARY_TYPE, 4, std::string("\x02\x01\0\0", 4), CS_SUCCEED},
      {"numeric(12,0)", "-2147483648", CS_BINARY_TYPE, 4, std::string("\0\0\0\x80", 4), CS_SUCCEED},
      {"numeric(12,0)", "2147483648", CS_BINARY_TYPE, 4, "", CS_ROW_FAIL},
      {"float", "1e300", CS_BINARY_TYPE, 4, "", CS_ROW_FAIL},
  };
  std::vector<std::pair<std::string, std::string>> values;
  for (const WholeCase &c : cases) values.push_back({c.decl, c.value});
  store("l1p_whole", values);
  for (size_t k = 0; k < std::size(cases); k++) {
    const WholeCase &c = cases[k];
    SCOPED_TRACE(std::string(c.decl) + " " + c.value);
    // Cleared for each case, so a failure's message must be the only one and sits at index 0.
    Messages().clear();
    Fetched f = fetchFirst(s, from("l1p_whole", k), c.datatype, CS_FMT_UNUSED, c.maxlength);
    EXPECT_EQ(f.rc, c.rc);
    if (c.rc == CS_SUCCEED) {
      EXPECT_EQ(f.bytes, c.bytes);
      EXPECT_EQ(f.copied, c.maxlength);
      EXPECT_EQ(f.indicator, 0);
    } else {
      // A value that does not fit fails the row with indicator -1 and exactly one message.
      EXPECT_EQ(f.indicator, -1);
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].number & 0xff, 37); // does not fit
    }
  }
}

} // namespace
