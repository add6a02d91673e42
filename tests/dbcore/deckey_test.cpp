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

// The text written into a caller's room is keyText's wherever no rounding
// is needed and it fits, to the byte and never past the room; 0 where the
// value must be rounded, the room is short or the bytes are no stored form.
TEST(DecimalKey, CharsInARoomAreTheText) {
  const char *const values[] = {"0",
                                "1",
                                "-1",
                                "0.5",
                                "-0.5",
                                "0.05",
                                "-0.004",
                                "12345.67",
                                "-12345.67",
                                "1000000",
                                "-1e3",
                                "0.00001",
                                "-0.000012",
                                "7.9999",
                                "123.4",
                                "-922337203685477.5808",
                                "99999999999999999999999999999999"};
  int written = 0, refused = 0;
  for (const char *v : values) {
    std::string key;
    ASSERT_TRUE(dbc::decimalKey(D(v), key)) << v;
    for (int scale : {0, 1, 2, 3, 4, 6, 8})
      for (size_t room : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, size_t{9}, size_t{12},
                          size_t{24}, size_t{64}}) {
        SCOPED_TRACE(std::string(v) + " scale " + std::to_string(scale) + " room " +
                     std::to_string(room));
        std::string text;
        ASSERT_TRUE(dbc::keyText(key, scale, text));
        std::string exact;
        ASSERT_TRUE(dbc::keyText(key, 255, exact));
        const size_t point = exact.find('.');
        const bool rounds =
            point != std::string::npos && exact.size() - point - 1 > static_cast<size_t>(scale);
        char buf[80];
        std::memset(buf, 0x55, sizeof buf);
        const size_t n = dbc::keyChars(key, scale, buf, room);
        EXPECT_EQ(static_cast<unsigned char>(buf[room]), 0x55u); // nothing past the room
        if (n > 0) {
          EXPECT_FALSE(rounds);
          EXPECT_EQ(std::string(buf, n), text);
          written++;
        } else {
          // Refused only for rounding or for want of room: the room asked
          // for is never above the text, three bytes and the scale.
          EXPECT_TRUE(rounds || text.size() + 3 + static_cast<size_t>(scale) > room);
          refused++;
        }
      }
  }
  EXPECT_GT(written, 200);
  EXPECT_GT(refused, 200);
  // Bytes that are no stored form, and the scale that asks for every digit.
  char buf[64];
  for (const std::string &other : {std::string(),
                                   std::string("\x03\x81"
                                               "1a",
                                               4),
                                   std::string("\x01\x7e"
                                               "8",
                                               3),
                                   std::string("\x02\x00", 2), std::string("\x03\x81", 2),
                                   std::string("\x04\x81"
                                               "1",
                                               3)})
    EXPECT_EQ(dbc::keyChars(other, 2, buf, sizeof buf), 0u);
  EXPECT_EQ(dbc::keyChars(keyOf("1.5"), 255, buf, sizeof buf), 0u);
  EXPECT_EQ(dbc::keyChars(keyOf("1.5"), -1, buf, sizeof buf), 0u);
}

// round(v, places) and trunc(v, places) over SQLite values: each kind
// keeps its kind.
TEST(DecimalKey, RoundedValuesKeepTheirKind) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  auto fn = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
    const auto mode = sqlite3_user_data(ctx) ? Decimal::Round::Truncate : Decimal::Round::HalfAway;
    if (!dbc::resultRounded(ctx, argv[0], sqlite3_value_int(argv[1]), mode))
      sqlite3_result_error(ctx, "no number", -1);
  };
  static int cut = 1;
  ASSERT_EQ(sqlite3_create_function(db, "r", 2, SQLITE_UTF8, nullptr, fn, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_create_function(db, "t", 2, SQLITE_UTF8, &cut, fn, nullptr, nullptr),
            SQLITE_OK);
  const std::string key = keyOf("1234.5678");
  struct Case {
    const char *sql;
    const char *want; // typeof | value
  } cases[] = {
      {"SELECT typeof(r(1250, -2)) || '|' || r(1250, -2)", "integer|1300"},
      {"SELECT typeof(t(-1299, -2)) || '|' || t(-1299, -2)", "integer|-1200"},
      {"SELECT typeof(r(1234.5678, -2)) || '|' || r(1234.5678, -2)", "real|1200.0"},
      {"SELECT r(2.675, 2) || '|' || t(2.675, 2)", "2.68|2.67"},
      {"SELECT r('1234.5', 0) || '|' || r(NULL, 1)", nullptr},
      {"SELECT typeof(r(?1, -2)) || '|' || (hex(r(?1, -2)) = hex(?2))", "blob|1"},
  };
  for (const Case &c : cases) {
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, c.sql, -1, &st, nullptr), SQLITE_OK) << c.sql;
    const std::string want = keyOf("1200");
    sqlite3_bind_blob(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, want.data(), static_cast<int>(want.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << c.sql;
    const unsigned char *got = sqlite3_column_text(st, 0);
    if (c.want)
      EXPECT_STREQ(reinterpret_cast<const char *>(got), c.want) << c.sql;
    else
      EXPECT_EQ(got, nullptr) << c.sql; // NULL propagates through ||
    sqlite3_finalize(st);
  }
  sqlite3_stmt *st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT r('abc', 1)", -1, &st, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(st), SQLITE_ERROR);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

} // namespace

namespace {

// A stored form is told to fit a column as it is exactly when fitDecimal
// leaves the value (and so its stored form) as it is; no other BLOB is.
TEST(DecimalKey, FitsAsItIsWhereFittingChangesNothing) {
  const char *values[] = {"0",       "1",        "-1",       "12.5",
                          "-12.5",   "123.45",   "-123.456", "0.005",
                          "-0.005",  "99999.99", "100000",   "1E+5",
                          "12345.6", "-9999",    "0.1",      "1000000000000000000000000000000"};
  const int columns[][2] = {{8, 2}, {6, 2}, {5, 0}, {4, 255}, {3, 3}, {16, 2}, {2, 4}, {1, 255}};
  for (const char *text : values) {
    const std::string key = keyOf(text);
    for (const auto &pc : columns) {
      Decimal fitted = D(text);
      std::string after;
      const bool same =
          dbc::fitDecimal(fitted, pc[0], pc[1]) && dbc::decimalKey(fitted, after) && after == key;
      EXPECT_EQ(dbc::keyFitsAsIs(key, pc[0], pc[1]), same)
          << text << " in (" << pc[0] << ", " << pc[1] << ")";
    }
  }
  // Bytes that are no form decimalKey writes: not a number's, a digit
  // past the last one or a zero first, an exponent it never writes.
  const std::string other[] = {"",
                               "abc",
                               std::string("\x03\x81"
                                           "10",
                                           4),
                               std::string("\x03\x81"
                                           "01",
                                           4),
                               std::string("\x03\x00"
                                           "1",
                                           3),
                               std::string("\x01\x7e"
                                           "89\xff",
                                           5)};
  for (const std::string &b : other) EXPECT_FALSE(dbc::keyFitsAsIs(b, 16, 2)) << b.size();
}

} // namespace

namespace {

// A number, however it is written (an integer, a double, a text with a
// sign, a point, an exponent, blanks), takes straight from that writing
// the stored form of the value Decimal reads; any other text is none.
TEST(DecimalKey, NumbersTakeTheFormOfTheirValueFromAnyWriting) {
  struct Case {
    const char *text;  // as written
    const char *value; // its value, as Decimal reads it
  };
  const Case texts[] = {
      {"0", "0"},
      {"-0", "0"},
      {"000.000", "0"},
      {"1", "1"},
      {"-1", "-1"},
      {"100.0", "100"},
      {"-0.0010", "-0.001"},
      {"007.50", "7.5"},
      {"-99999999999999.99", "-99999999999999.99"},
      {"12345678901234567890123456789.123456789", "12345678901234567890123456789.123456789"},
      {".5", "0.5"},
      {"5.", "5"},
      {"+5", "5"},
      {" 5 ", "5"},
      {"1e3", "1000"},
      {"-1.5E-3", "-0.0015"},
      {"0.000e+99", "0"}};
  for (const Case &k : texts) {
    std::string key;
    ASSERT_EQ(dbc::textKey(k.text, key), dbc::KeyRead::Key) << k.text;
    EXPECT_EQ(key, keyOf(k.value)) << k.text;
    EXPECT_TRUE(dbc::isCanonicalKey(key)) << k.text;
  }
  for (const char *text : {"", "-", ".", "1.2.3", "--1", "12a", "e5", "1e", "0x10"}) {
    std::string key;
    EXPECT_EQ(dbc::textKey(text, key), dbc::KeyRead::NotNumber) << text;
  }
  std::string key;
  EXPECT_EQ(dbc::textKey("1e200", key), dbc::KeyRead::OutOfRange);
  // Integers and doubles: a double by its shortest text (0.1 is 0.1).
  const std::pair<int64_t, const char *> ints[] = {{0, "0"},
                                                   {-7, "-7"},
                                                   {1200, "1200"},
                                                   {INT64_MAX, "9223372036854775807"},
                                                   {INT64_MIN, "-9223372036854775808"}};
  for (const auto &[v, text] : ints) {
    dbc::intKey(v, key);
    EXPECT_EQ(key, keyOf(text)) << text;
    int64_t back = 0;
    EXPECT_TRUE(dbc::keyInteger(key, back));
    EXPECT_EQ(back, v);
  }
  const std::pair<double, const char *> doubles[] = {
      {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"}};
  for (const auto &[v, text] : doubles) {
    ASSERT_EQ(dbc::doubleKey(v, key), dbc::KeyRead::Key) << text;
    EXPECT_EQ(key, keyOf(text)) << text;
    EXPECT_EQ(dbc::keyDouble(key), v) << text;
    int64_t whole = 0;
    EXPECT_FALSE(dbc::keyInteger(key, whole)) << text; // a fraction, or past int64_t
  }
  // A stored form with a zero digit too many is no canonical form, and is
  // read as the value it holds.
  EXPECT_FALSE(dbc::isCanonicalKey(std::string("\x03\x81"
                                               "50",
                                               4)));
}

} // namespace
