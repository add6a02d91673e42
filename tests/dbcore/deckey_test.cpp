// The stored form of exact decimals: its bytes order as the values do (so
// that SQLite's own BLOB comparison sorts, groups and indexes them), and it
// reads back as the value, at any scale.
#include "dbdeckey.h"
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using dbc::Decimal;

using zortest::D;

std::string keyOf(const char *text) {
  std::string key;
  EXPECT_TRUE(dbc::decimalKey(D(text), key)) << text;
  return key;
}

// SQLite's order of two BLOBs: their bytes, then the shorter first.
int blobOrder(const std::string &a, const std::string &b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

TEST(DecimalKey, BytesOrderAsTheValues) {
  // Ascending.
  const char *values[] = {"-922337203685477.5808",
                          "-922337203685477.5807",
                          "-1000",
                          "-999.9999",
                          "-10",
                          "-9.5",
                          "-1",
                          "-0.0001",
                          "0",
                          "0.0001",
                          "0.001",
                          "0.1",
                          "0.12",
                          "1",
                          "1.0001",
                          "9.9999",
                          "10",
                          "100",
                          "922337203685477.5806",
                          "922337203685477.5807",
                          "99999999999999999999999999999999999999"};
  std::vector<std::string> keys;
  for (const char *v : values) keys.push_back(keyOf(v));
  for (size_t i = 0; i < keys.size(); i++)
    for (size_t j = 0; j < keys.size(); j++)
      EXPECT_EQ(blobOrder(keys[i], keys[j]), i < j   ? -1
                                             : i > j ? 1
                                                     : 0)
          << values[i] << " against " << values[j];
  // Equal values have equal bytes whatever their scale.
  EXPECT_EQ(keyOf("1.50"), keyOf("1.5"));
  EXPECT_EQ(keyOf("-0.000"), keyOf("0"));
  EXPECT_EQ(keyOf("100.00"), keyOf("1e2"));
}

TEST(DecimalKey, ReadsBackAsTheValue) {
  struct Case {
    const char *value;
    int scale;
    const char *text;
  } cases[] = {
      {"-922337203685477.5808", 4, "-922337203685477.5808"},
      {"922337203685477.5807", 4, "922337203685477.5807"},
      {"922337203685477.5807", 2, "922337203685477.58"},
      {"-0.00005", 4, "-0.0001"},
      {"-0.00004", 4, "0.0000"},
      {"12.5", 0, "13"},
      {"12.5", 255, "12.5"},
      {"100", 2, "100.00"},
      {"0", 3, "0.000"},
      {"0.000123", 255, "0.000123"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    std::string key = keyOf(c.value);
    EXPECT_TRUE(dbc::isDecimalKey(key));
    EXPECT_EQ(dbc::decimalOfKey(key), D(c.value));
    std::string text;
    ASSERT_TRUE(dbc::keyText(key, c.scale, text));
    EXPECT_EQ(text, c.text);
  }
  std::string text;
  for (const char *other : {"", "\x03", "\x03\x80", "\x03\x80x1",
                            "\x01\x7f"
                            "8",
                            "\x02\x02", "\x04"})
    EXPECT_FALSE(dbc::keyText(other, 2, text)) << other;
}

// The text written in place agrees with the decimal's own rounding for
// every shape of value: digits before, across and after the point, zeros
// between the point and the digits, whole values beyond their digits,
// both signs, at every everyday scale and with all its digits.
TEST(DecimalKey, TextAgreesWithTheDecimalsRounding) {
  const char *const digits[] = {"1",
                                "5",
                                "9",
                                "15",
                                "95",
                                "1234567",
                                "99999999999999999999",
                                "12345678901234567890123456789012"};
  int checked = 0;
  for (const char *d : digits)
    for (int exponent = -12; exponent <= 40; exponent += exponent < -2 || exponent > 8 ? 5 : 1)
      for (bool neg : {false, true}) {
        // 0.d * 10^exponent written out plainly.
        std::string ds = d, text = neg ? "-" : "";
        const int n = static_cast<int>(ds.size());
        if (exponent <= 0)
          text += "0." + std::string(static_cast<size_t>(-exponent), '0') + ds;
        else if (exponent >= n)
          text += ds + std::string(static_cast<size_t>(exponent - n), '0');
        else
          text += ds.substr(0, static_cast<size_t>(exponent)) + "." +
                  ds.substr(static_cast<size_t>(exponent));
        SCOPED_TRACE(text);
        const Decimal value = D(text.c_str());
        std::string key, out;
        ASSERT_TRUE(dbc::decimalKey(value, key));
        ASSERT_TRUE(dbc::keyText(key, 255, out));
        EXPECT_EQ(out, text);
        for (int scale = 0; scale <= 6; scale++) {
          ASSERT_TRUE(dbc::keyText(key, scale, out));
          EXPECT_EQ(out, value.rounded(scale).text()) << "scale " << scale;
          checked++;
        }
      }
  EXPECT_GT(checked, 500);
}

} // namespace
