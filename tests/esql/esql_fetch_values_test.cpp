// Column values into host variables on the fetch's everyday roads. A
// DECIMAL or MONEY value in its stored form fetched into a string host
// (written on the stack) gives the text the general road gives a fixed
// character host, without its padding: every precision's rule for the 0
// before the point, values that need rounding, cut texts, both signs. Whole
// numbers into the 4-byte hosts.
#include "dbdeckey.h"
#include "esqlint.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Fetched {
  int indicator;
  std::string text;
};

// The value of key fetched from a statement's column, as type t, into a
// host of type host with room len.
Fetched fetchKey(sqlite3 *db, const std::string &key, esql::IfxType t, int host, int len) {
  dbc::Statement st(db, "select ?");
  st.bindBlob(1, key);
  EXPECT_TRUE(st.next());
  char buf[96];
  std::memset(buf, 0x55, sizeof buf);
  Fetched f;
  f.indicator = esql::fetchValue(esql::Cell(st, 0), t, host, len, buf);
  EXPECT_EQ(static_cast<unsigned char>(buf[len]), 0x55u); // nothing past len
  f.text = std::string(buf, strnlen(buf, static_cast<size_t>(len)));
  return f;
}

TEST(EsqlFetchValues, StoredDecimalsIntoStringHostsAsTheGeneralRoad) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const char *const values[] = {
      "0",       "1",        "-1",        "0.5",         "-0.5",   "0.05",
      "-0.004",  "12345.67", "-12345.67", "99999999.99", "0.125",  "-2.675",
      "1000000", "123.4",    "0.00001",   "-0.00001",    "7.9999", "-922337203685477.5808"};
  int compared = 0;
  for (const char *v : values) {
    std::string key;
    ASSERT_TRUE(dbc::decimalKey(*dbc::Decimal::parse(v), key)) << v;
    for (int16_t type : {int16_t{SQLDECIMAL}, int16_t{SQLMONEY}})
      for (int p : {1, 2, 3, 5, 10, 16, 19, 32})
        for (int s : {0, 1, 2, 3, 4})
          for (int len : {2, 4, 6, 13, 31, 64}) {
            if (s > p) continue;
            SCOPED_TRACE(std::string(v) + " p " + std::to_string(p) + " s " + std::to_string(s) +
                         " len " + std::to_string(len));
            const esql::IfxType t{type, static_cast<int16_t>(p << 8 | s)};
            Fetched str = fetchKey(db, key, t, CSTRINGTYPE, len);
            Fetched fixed = fetchKey(db, key, t, CCHARTYPE, len);
            // The fixed host pads with blanks, the string host does not.
            while (!fixed.text.empty() && fixed.text.back() == ' ') fixed.text.pop_back();
            EXPECT_EQ(str.text, fixed.text);
            EXPECT_EQ(str.indicator, fixed.indicator);
            compared++;
          }
  }
  EXPECT_GT(compared, 3000);
  sqlite3_close(db);
}

// Whole numbers into the 4-byte hosts: the value when it fits, else the
// overflow error and nothing written; a real or a text takes the general
// reading.
TEST(EsqlFetchValues, WholeNumbersIntoFourByteHosts) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  struct Case {
    const char *value; // an SQL literal
    int rc;
    int32_t x;
  } cases[] = {
      {"0", 0, 0},
      {"-1", 0, -1},
      {"2147483647", 0, INT32_MAX},
      {"-2147483648", 0, INT32_MIN},
      {"2147483648", esql::ErrOverflow, 0},
      {"-2147483649", esql::ErrOverflow, 0},
      {"9223372036854775807", esql::ErrOverflow, 0},
      {"12.0", 0, 12},
      {"'42'", 0, 42},
  };
  for (const Case &c : cases)
    for (int host : {CINTTYPE, CLONGTYPE, CDATETYPE}) {
      SCOPED_TRACE(std::string(c.value) + " host " + std::to_string(host));
      dbc::Statement st(db, std::string("select ") + c.value);
      ASSERT_TRUE(st.next());
      int32_t x = 0x55555555;
      EXPECT_EQ(esql::fetchValue(esql::Cell(st, 0), esql::IfxType{SQLINT, 4}, host, 4,
                                 reinterpret_cast<char *>(&x)),
                c.rc);
      EXPECT_EQ(x, c.rc == 0 ? c.x : 0x55555555);
    }
  sqlite3_close(db);
}

} // namespace
