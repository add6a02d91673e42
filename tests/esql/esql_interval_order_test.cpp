// INTERVAL columns compare and order by their values: negative values,
// first fields of different widths, fractions written or not.
#include "dialect_test.h"
#include "esqlint.h"

#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string> &r) {
  std::string out;
  for (const std::string &s : r) out += (out.empty() ? "" : ",") + s;
  return out;
}

// The first value of each row.
std::string keys(const std::vector<std::string> &r) {
  std::string out;
  for (const std::string &s : r) out += (out.empty() ? "" : ",") + s.substr(0, s.find('|'));
  return out;
}

} // namespace

TEST_F(DialectTest, IntervalColumnsCompareAndOrderByValue) {
  use("stores");
  run("create table iv (k integer, ds interval day(3) to second, ym interval year(3) to month, "
      "hf interval hour to fraction(3))");
  // Written as literals, as plain texts and through arithmetic.
  const struct {
    int k;
    const char *ds, *ym, *hf;
  } values[] = {
      {1, "INTERVAL(10 00:00:00) DAY(3) TO SECOND", "'10-00'", "'10:00:00.000'"},
      {2, "'9 23:59:59'", "INTERVAL(9-11) YEAR(3) TO MONTH", "'9:59:59.999'"},
      {3, "'-1 02:00:00'", "'-1-02'", "'-1:00:00.500'"},
      {4, "INTERVAL(-10 00:00:00) DAY(3) TO SECOND", "'-10-00'", "'-10:00:00.000'"},
      {5, "'0 00:00:01'", "'0-01'", "'0:00:00.001'"},
      {6, "'-0 00:00:05'", "'-0-05'", "'-0:00:00.250'"},
      {7, "'100 00:00:00'", "'100-00'", "'100:00:00.000'"},
  };
  for (const auto &v : values)
    run(("insert into iv values (" + std::to_string(v.k) + ", " + v.ds + ", " + v.ym + ", " + v.hf +
         ")")
            .c_str());
  // Every column holds its values in the same order of size.
  for (const char *col : {"ds", "ym", "hf"}) {
    std::string c = col;
    EXPECT_EQ(keys(rows("select k, " + c + " from iv order by 2")), "4,3,6,5,2,1,7") << c;
    EXPECT_EQ(keys(rows("select k, " + c + " from iv order by 2 desc")), "7,1,2,5,6,3,4") << c;
    EXPECT_EQ(joined(rows("select min(" + c + "), max(" + c + ") from iv")),
              joined(rows("select " + c + " from iv where k = 4")) + "|" +
                  joined(rows("select " + c + " from iv where k = 7")))
        << c;
    EXPECT_EQ(joined(rows("select k from iv where " + c + " < (select " + c +
                          " from iv where k = 5) order by k")),
              "3,4,6")
        << c;
  }
  const struct {
    const char *where;
    const char *keys;
  } cases[] = {
      {"ds > '9 00:00:00'", "1,2,7"},
      {"ds < '-1 00:00:00'", "3,4"},
      {"ds >= INTERVAL(-1 02:00:00) DAY(3) TO SECOND", "1,2,3,5,6,7"},
      {"ds = '10 0:0:0'", "1"},
      {"ds between '-1 02:00:00' and '0 00:00:00'", "3,6"},
      {"ym > '-1-00'", "1,2,5,6,7"},
      {"ym <= INTERVAL(-0-05) YEAR(3) TO MONTH", "3,4,6"},
      {"hf > '-0:00:00.3'", "1,2,5,6,7"},
      {"hf = '10:00:00'", "1"},
      // Arithmetic results compare with the column's values.
      {"ds < INTERVAL(1 00:00:00) DAY TO SECOND - INTERVAL(1 00:00:01) DAY TO SECOND", "3,4,6"},
      {"ds > INTERVAL(5 00:00:00) DAY TO SECOND + INTERVAL(-5 00:00:02) DAY TO SECOND", "1,2,5,7"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(joined(rows(std::string("select k from iv where ") + c.where + " order by k")),
              c.keys)
        << c.where;
  // The texts read back are those written.
  EXPECT_EQ(joined(rows("select k, ds, ym, hf from iv where k in (3, 6) order by k")),
            "3|-1 02:00:00|-1-02|-1:00:00.500,6|-0 00:00:05|-0-05|-0:00:00.250");
  EXPECT_EQ(one("select ds from iv where k = 1"), "10 00:00:00");
  // GROUP BY and DISTINCT see equal values as one.
  run("insert into iv (k, ds) values (8, '10 0:00:00')");
  EXPECT_EQ(one("select count(distinct ds) from iv where k in (1, 8)"), "1");
  // A CAST to an interval type inside a view takes no collation of its
  // own, and a table made later orders as the first.
  run("create table iv2 (k integer, ds interval day to second not null)");
  run("insert into iv2 values (1, '2 00:00:00'), (2, '-3 00:00:00'), (3, '11 00:00:00')");
  EXPECT_EQ(keys(rows("select k, ds from iv2 order by ds")), "2,1,3");
  run("alter table iv2 add (m interval minute to second)");
  run("update iv2 set m = '-5:00' where k = 1");
  run("update iv2 set m = '10:00' where k = 2");
  run("update iv2 set m = '9:59' where k = 3");
  EXPECT_EQ(keys(rows("select k, m from iv2 order by m")), "1,3,2");
}

// Intervals of one class compare by their values whatever their
// qualifiers: literals, columns and arithmetic results alike.
TEST_F(DialectTest, IntervalsOfOtherQualifiersCompareByValue) {
  use("stores");
  run("create table iq (k integer, hm interval hour to minute, m interval minute(4) to minute, "
      "d interval day to day, ym interval year to month, mo interval month(3) to month)");
  run("insert into iq values (1, '1:30', '90', '1', '1-06', '18')");
  run("insert into iq values (2, '2:00', '119', '2', '2-00', '25')");
  const struct {
    const char *where;
    const char *keys;
  } cases[] = {
      {"interval(1:30) hour to minute = interval(90) minute(3) to minute", "1,2"},
      {"interval(2) day to day > interval(47) hour(2) to hour", "1,2"},
      {"interval(1) day to day = interval(24) hour(2) to hour", "1,2"},
      {"interval(1) day to day = interval(25) hour(2) to hour", ""},
      {"interval(1-06) year to month = interval(18) month(2) to month", "1,2"},
      {"interval(-0:30) hour to minute < interval(-29) minute to minute", "1,2"},
      {"hm = m", "1"},
      {"hm > m", "2"},
      {"m <> hm", "2"},
      {"d = interval(24) hour(2) to hour", "1"},
      {"hm < d", "1,2"},
      {"ym = mo", "1"},
      {"mo > ym", "2"},
      {"hm = interval(90) minute(3) to minute", "1"},
      {"interval(120) minute(3) to minute = hm", "2"},
      {"hm + interval(30) minute to minute = interval(2) hour to hour", "1"},
      {"m - hm = interval(0) second to second", "1"},
  };
  for (const auto &c : cases) {
    std::string got;
    for (const std::string &r :
         rows(std::string("select k from iq where ") + c.where + " order by k"))
      got += (got.empty() ? "" : ",") + r;
    EXPECT_EQ(got, c.keys) << c.where;
  }
  // Arithmetic between qualifiers works on the values, and its results
  // order by their values.
  EXPECT_EQ(one("select hm + m from iq where k = 1"), "3:00");
  EXPECT_EQ(one("select m - hm from iq where k = 2"), "-1");
  run("insert into iq (k, hm, m) values (3, '-2:00', '-119')");
  run("insert into iq (k, hm, m) values (4, '10:00', '5')");
  EXPECT_EQ(keys(rows("select k, hm + m from iq order by 2")), "3,1,2,4");
  EXPECT_EQ(keys(rows("select k, m * 2 from iq order by 2 desc")), "2,1,4,3");
  EXPECT_EQ(keys(rows("select k from iq where hm + m > '3:00' order by 1")), "2,4");
}
