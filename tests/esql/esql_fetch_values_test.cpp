// Column values into host variables on the fetch's everyday roads. A
// DECIMAL or MONEY value in its stored form fetched into a string host
// (written on the stack) gives the text the general road gives a fixed
// character host, without its padding: every precision's rule for the 0
// before the point, values that need rounding, cut texts, both signs. Whole
// numbers into the 4-byte hosts. DATETIME texts and DATE day numbers into
// DATETIME hosts as the general road (encoding in the column's qualifier,
// then dtextend) gives them, and the digit pairs of an encoded DATETIME.
#include "dbdeckey.h"
#include "esqlint.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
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

// The general road of a stored DATETIME text (or, with text null, of a DATE
// day number) into a DATETIME host of qualifier q: the value encoded in its
// own qualifier, then extended.
int generalRoad(const char *text, int32_t day, int16_t own, int16_t q, dtime_t &out) {
  esql::DtFields f;
  dtime_t src{};
  if (text == nullptr) {
    esql::dateOfDayNumber(day, f.year, f.month, f.day);
    own = TU_DTENCODE(8, TU_YEAR, TU_DAY);
  } else if (!esql::dtParseText(text, (own >> 4) & 15, own & 15, f)) {
    return esql::ErrDateTimeField;
  }
  esql::dtEncode(f, own, &src);
  out = dtime_t{};
  out.dt_qual = q;
  return dtextend(&src, &out);
}

TEST(EsqlFetchValues, DatetimesIntoDatetimeHostsAsTheGeneralRoad) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const char *const texts[] = {"2024-02-29 23:59:59",
                               "1999-12-31 00:00:00",
                               "0001-01-01 00:00:00",
                               "9999-12-31 23:59:59.99999",
                               "2001-02-03 04:05:06.78901",
                               "2001-02-03 04:05:06.7",
                               " 2001-02-03 04:05:06 ",
                               "2001-02-03",
                               "2001-02",
                               "04:05:06",
                               "02-03 04:05",
                               "2023-02-29 10:00:00",
                               "2024-13-01 00:00:00",
                               "2024-01-01 24:00:00",
                               "2001-02-03 04:05:0x",
                               "2001/02/03 04:05:06",
                               "2001-02-03 04:05:6",
                               "2001-02-03T04:05:06",
                               "2001-02-03 04:05:06x",
                               "not a date"};
  const int16_t owns[] = {TU_DTENCODE(14, TU_YEAR, TU_SECOND), TU_DTENCODE(19, TU_YEAR, TU_F5),
                          TU_DTENCODE(17, TU_YEAR, TU_F3),     TU_DTENCODE(8, TU_YEAR, TU_DAY),
                          TU_DTENCODE(8, TU_MONTH, TU_MINUTE), TU_DTENCODE(6, TU_HOUR, TU_SECOND),
                          TU_DTENCODE(6, TU_YEAR, TU_MONTH)};
  const int16_t hosts[] = {TU_DTENCODE(19, TU_YEAR, TU_F5),  TU_DTENCODE(14, TU_YEAR, TU_SECOND),
                           TU_DTENCODE(8, TU_YEAR, TU_DAY),  TU_DTENCODE(8, TU_HOUR, TU_F2),
                           TU_DTENCODE(4, TU_DAY, TU_HOUR),  TU_DTENCODE(2, TU_F1, TU_F2),
                           TU_DTENCODE(6, TU_MONTH, TU_HOUR)};
  int compared = 0, fetched = 0;
  auto check = [&](dbc::Statement &st, const char *text, int32_t day, esql::IfxType t, int16_t own,
                   int16_t q) {
    dtime_t want{};
    const int rc = generalRoad(text, day, own, q, want);
    dtime_t got;
    std::memset(&got, 0x55, sizeof got);
    dtime_t untouched;
    std::memset(&untouched, 0x55, sizeof untouched);
    EXPECT_EQ(esql::fetchValue(esql::Cell(st, 0), t, CDTIMETYPE, q, reinterpret_cast<char *>(&got)),
              rc);
    EXPECT_EQ(std::memcmp(&got, rc == 0 ? &want : &untouched, sizeof got), 0);
    compared++;
    fetched += rc == 0;
  };
  for (const char *text : texts)
    for (int16_t own : owns)
      for (int16_t q : hosts) {
        // Leading fields from today's date take the general road whatever
        // the fields are (and change with the clock).
        if (((q >> 4) & 15) < ((own >> 4) & 15)) continue;
        SCOPED_TRACE(std::string(text) + " own " + std::to_string(own) + " q " + std::to_string(q));
        dbc::Statement st(db, "select ?");
        st.bindText(1, text);
        ASSERT_TRUE(st.next());
        check(st, text, 0, esql::IfxType{SQLDTIME, own}, own, q);
      }
  // DATE columns: day numbers, years out of range among them.
  for (int32_t day : {1, 0, -1, 36525, 45351, 2958464, 2958465, -693594, -693600, -700000})
    for (int16_t q : hosts) {
      if (((q >> 4) & 15) < TU_YEAR) continue;
      SCOPED_TRACE("day " + std::to_string(day) + " q " + std::to_string(q));
      dbc::Statement st(db, "select ?");
      st.bindInt(1, day);
      ASSERT_TRUE(st.next());
      check(st, nullptr, day, esql::IfxType{SQLDATE, 4}, 0, q);
    }
  EXPECT_GT(compared, 400);
  EXPECT_GT(fetched, 100);
  sqlite3_close(db);
}

// The digits of a DATETIME qualifier's fields.
int16_t qualifier(int first, int last) {
  int digits = 0;
  for (int u = first; u <= std::min(last, int{TU_SECOND}); u += 2) digits += u == TU_YEAR ? 4 : 2;
  if (last > TU_SECOND) digits += last - TU_SECOND;
  return TU_DTENCODE(digits, first, last);
}

bool validUnits(int first, int last) {
  return first <= last && (first > TU_SECOND || first % 2 == 0) &&
         (last > TU_SECOND || last % 2 == 0);
}

// A DATETIME column's value in its stored form read straight into a host's
// qualifier: the bytes of the general road for every qualifier from YEAR to
// SECOND onwards and every host qualifier that starts with it, years below
// 1000, fractions, fields a host qualifier adds; texts in any other form
// and fields out of range go to the general road, which gives the value or
// the error; NULL stays NULL.
TEST(EsqlFetchValues, StoredDatetimesStraightAsTheGeneralRoad) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const esql::DtFields fields[] = {{2024, 2, 29, 23, 59, 59, 99999},  {1, 1, 1, 0, 0, 0, 0},
                                   {999, 12, 31, 12, 0, 1, 5},        {7, 6, 5, 4, 3, 2, 10},
                                   {9999, 12, 31, 23, 59, 59, 12340}, {1900, 2, 28, 1, 2, 3, 50000},
                                   {2023, 11, 30, 9, 8, 7, 1}};
  int straight = 0, general = 0;
  // The general road and the straight one on text; true when the straight
  // one took it.
  auto compare = [&](const std::string &text, int16_t own, int16_t q) {
    SCOPED_TRACE(text + " own " + std::to_string(own) + " q " + std::to_string(q));
    dtime_t want{};
    const int rc = generalRoad(text.c_str(), 0, own, q, want);
    dtime_t got;
    std::memset(&got, 0x55, sizeof got);
    const bool took = esql::dtStoredValue(text, own, q, &got);
    if (took) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    }
    // The fetch gives the general road's value or error either way.
    dbc::Statement st(db, "select ?");
    st.bindText(1, text);
    EXPECT_TRUE(st.next());
    std::memset(&got, 0x55, sizeof got);
    EXPECT_EQ(esql::fetchValue(esql::Cell(st, 0), esql::IfxType{SQLDTIME, own}, CDTIMETYPE, q,
                               reinterpret_cast<char *>(&got)),
              rc);
    if (rc == 0) {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    }
    (took ? straight : general)++;
    return took;
  };
  for (const esql::DtFields &f : fields)
    for (int first = TU_YEAR; first <= TU_SECOND; first += 2)
      for (int last = first; last <= TU_F5; last++)
        for (int qlast = first; qlast <= TU_F5; qlast++) {
          if (!validUnits(first, last) || !validUnits(first, qlast)) continue;
          const bool addsMonthOrDay = qlast > last && last < TU_DAY;
          const bool took = compare(esql::dtFormatText(f, first, last), qualifier(first, last),
                                    qualifier(first, qlast));
          EXPECT_EQ(took, qlast >= last && !addsMonthOrDay);
        }
  const int16_t toSecond = qualifier(TU_YEAR, TU_SECOND), toF5 = qualifier(TU_YEAR, TU_F5),
                toF3 = qualifier(TU_YEAR, TU_F3);
  const struct {
    const char *text;
    int16_t own;
  } others[] = {
      {"2023-02-29 10:00:00", toSecond},
      {"2024-13-01 00:00:00", toSecond},
      {"2024-01-01 24:00:00", toSecond},
      {"2024-01-01 23:60:00", toSecond},
      {"2024-01-01 23:00:60", toSecond},
      {"2024-00-01 00:00:00", toSecond},
      {"2024-01-00 00:00:00", toSecond},
      {"2024-04-31 00:00:00", toSecond},
      {"0000-01-01 00:00:00", toSecond},
      {"2001-02-03 04:05:0x", toSecond},
      {" 2001-02-03 04:05:06", toSecond},
      {"2001-2-03 04:05:06", toSecond},
      {"2001-02-03T04:05:06", toSecond},
      {"2001-02-03 04:05:06.", toSecond},
      {"2001-02-03 04:05:06.1234", toF5},
      {"2001-02-03 04:05:06.123456", toF5},
      {"2001-02-03 04:05:06,12345", toF5},
      {"2001-02-03 04:05:06.12a", toF3},
      {"2001-02-03 04:05:06", toF3},
      {"2001-02-03 04:60:06.123", toF3},
      {"", toSecond},
  };
  for (const auto &o : others)
    for (int16_t q : {o.own, toF5}) EXPECT_FALSE(compare(o.text, o.own, q));
  EXPECT_GT(straight, 500);
  EXPECT_GT(general, 100);
  {
    // NULL: the indicator, the host untouched. (The statement ends before
    // the database is closed.)
    dbc::Statement st(db, "select null");
    ASSERT_TRUE(st.next());
    dtime_t got;
    std::memset(&got, 0x55, sizeof got);
    dtime_t untouched = got;
    EXPECT_EQ(esql::fetchValue(esql::Cell(st, 0), esql::IfxType{SQLDTIME, toSecond}, CDTIMETYPE,
                               toF5, reinterpret_cast<char *>(&got)),
              -1);
    EXPECT_EQ(std::memcmp(&got, &untouched, sizeof got), 0);
  }
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// DATETIME texts as dtcvasc reads them: every field at its full width, or
// fewer digits, blanks around, and the texts it refuses.
TEST(EsqlFetchValues, DatetimeTextsAtFullWidthAndOtherwise) {
  const int16_t toSecond = TU_DTENCODE(14, TU_YEAR, TU_SECOND);
  const int16_t hourToSecond = TU_DTENCODE(6, TU_HOUR, TU_SECOND);
  const int16_t yearToDay = TU_DTENCODE(8, TU_YEAR, TU_DAY);
  struct Case {
    const char *text;
    int16_t qual;
    int code;
    esql::DtFields f;
  } cases[] = {
      {"2001-02-03 04:05:06", toSecond, 0, {2001, 2, 3, 4, 5, 6, 0}},
      {"2001-2-3 4:5:6", toSecond, 0, {2001, 2, 3, 4, 5, 6, 0}},
      {"2001-02-03 04:05:6", toSecond, 0, {2001, 2, 3, 4, 5, 6, 0}},
      {" 2001-02-03 04:05:06 ", toSecond, 0, {2001, 2, 3, 4, 5, 6, 0}},
      {"2001-02-03 04:05:0x", toSecond, esql::ErrDateTimeExtra, {}},
      {"2001-02-03 04:05:067", toSecond, esql::ErrDateTimeExtra, {}},
      {"2001/02/03 04:05:06", toSecond, esql::ErrDateTimeField, {}},
      {"2001-02-03T04:05:06", toSecond, esql::ErrDateTimeField, {}},
      {"2001-02-30 04:05:06", toSecond, esql::ErrDateTimeField, {}},
      {"2001-02-03 24:05:06", toSecond, esql::ErrDateTimeField, {}},
      {"0000-02-03 04:05:06", toSecond, esql::ErrDateTimeField, {}},
      {"23:59:59", hourToSecond, 0, {0, 0, 0, 23, 59, 59, 0}},
      {"23:59:5a", hourToSecond, esql::ErrDateTimeExtra, {}},
      {"2024-02-29", yearToDay, 0, {2024, 2, 29, 0, 0, 0, 0}},
      {"2023-02-29", yearToDay, esql::ErrDateTimeField, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    dtime_t d{};
    d.dt_qual = c.qual;
    ASSERT_EQ(dtcvasc(c.text, &d), c.code);
    if (c.code != 0) continue;
    dtime_t want{};
    esql::dtEncode(c.f, c.qual, &want);
    EXPECT_EQ(std::memcmp(&d, &want, sizeof d), 0);
  }
}

// The digit pairs of a DATETIME: each field of the qualifier as 4 (YEAR) or
// 2 digits of its value, the fraction's digits up to the qualifier's last
// unit padded to a pair, two digits to a base-100 digit (a negative field
// as "%0*d" prints it).
TEST(EsqlFetchValues, DatetimeEncodingAsDigitPairs) {
  const esql::DtFields fields[] = {{2001, 2, 3, 4, 5, 6, 78901},
                                   {1, 1, 1, 0, 0, 0, 0},
                                   {9999, 12, 31, 23, 59, 59, 99999},
                                   {12345, 123, 45, 99, 100, 7, 123456},
                                   {0, 0, 0, 0, 0, 0, 5},
                                   {-5, -7, 3, 4, 5, 6, -12}}; // printed with their signs
  for (const esql::DtFields &f : fields)
    for (int first = TU_YEAR; first <= TU_F5; first++)
      for (int last = first; last <= TU_F5; last++) {
        if ((first <= TU_SECOND && first % 2) || (last <= TU_SECOND && last % 2)) continue;
        const int16_t q = TU_DTENCODE(0, first, last);
        std::string digits;
        char buf[8];
        for (int u = first; u <= std::min(last, int{TU_SECOND}); u += 2) {
          std::snprintf(buf, sizeof buf, u == TU_YEAR ? "%04d" : "%02d",
                        esql::dtField(f, u) % (u == TU_YEAR ? 10000 : 100));
          digits += buf;
        }
        const size_t whole = digits.size();
        if (last > TU_SECOND) {
          std::snprintf(buf, sizeof buf, "%05d", f.fraction % 100000);
          digits.append(buf, static_cast<size_t>(last - TU_SECOND));
          if ((last - TU_SECOND) % 2) digits += '0';
        }
        SCOPED_TRACE(std::to_string(f.year) + " q " + std::to_string(first) + "-" +
                     std::to_string(last));
        dtime_t d;
        std::memset(&d, 0x55, sizeof d);
        esql::dtEncode(f, q, &d);
        EXPECT_EQ(d.dt_qual, q);
        EXPECT_EQ(d.dt_dec.dec_pos, 1);
        EXPECT_EQ(d.dt_dec.dec_exp, static_cast<int16_t>(whole / 2));
        ASSERT_EQ(d.dt_dec.dec_ndgts, static_cast<int16_t>(digits.size() / 2));
        for (size_t i = 0; i < sizeof d.dt_dec.dec_dgts; i++)
          EXPECT_EQ(d.dt_dec.dec_dgts[i],
                    i * 2 < digits.size()
                        ? static_cast<char>((digits[i * 2] - '0') * 10 + (digits[i * 2 + 1] - '0'))
                        : 0)
              << i;
      }
}

} // namespace
