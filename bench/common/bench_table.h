// The fetch benchmarks' table: 16 mixed columns, one row per key from 1,
// each value a function of the key, so that every road that reads the
// table (through any agent, or the database directly) can be checked
// against the generator value by value.  One DDL per dialect; every road
// lists the columns in the order of kColumns.
#ifndef ZOR_BENCH_TABLE_H
#define ZOR_BENCH_TABLE_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>

namespace zorbench {

// Column order of every road: id, n1..n4, a1..a3, c1, c2, d1, d2, v1..v4.
inline const char kOracleTable[] =
    "CREATE TABLE wide (id NUMBER(10) PRIMARY KEY, n1 NUMBER(10), n2 NUMBER(5),"
    " n3 NUMBER(3), n4 NUMBER(10), a1 NUMBER(15,2), a2 NUMBER(15,2), a3 NUMBER(15,2),"
    " c1 CHAR(8), c2 CHAR(12), d1 DATE, d2 DATE, v1 VARCHAR2(44), v2 VARCHAR2(44),"
    " v3 VARCHAR2(44), v4 VARCHAR2(44))";
inline const char kSybaseTable[] =
    "create table wide (id int not null primary key, n1 int null, n2 smallint null,"
    " n3 smallint null, n4 int null, a1 numeric(15,2) null, a2 numeric(15,2) null,"
    " a3 numeric(15,2) null, c1 char(8) null, c2 char(12) null, d1 datetime null,"
    " d2 datetime null, v1 varchar(44) null, v2 varchar(44) null, v3 varchar(44) null,"
    " v4 varchar(44) null)";
inline const char kInformixTable[] =
    "create table wide (id integer not null primary key, n1 integer, n2 smallint,"
    " n3 smallint, n4 integer, a1 decimal(15,2), a2 decimal(15,2), a3 decimal(15,2),"
    " c1 char(8), c2 char(12), d1 datetime year to second, d2 datetime year to second,"
    " v1 varchar(44), v2 varchar(44), v3 varchar(44), v4 varchar(44))";
inline const char kPgTable[] =
    "CREATE TABLE wide (id integer PRIMARY KEY, n1 integer, n2 smallint, n3 smallint,"
    " n4 integer, a1 numeric(15,2), a2 numeric(15,2), a3 numeric(15,2), c1 char(8),"
    " c2 char(12), d1 timestamp(0), d2 timestamp(0), v1 varchar(44), v2 varchar(44),"
    " v3 varchar(44), v4 varchar(44))";
inline const char kColumns[] = "id, n1, n2, n3, n4, a1, a2, a3, c1, c2, d1, d2, v1, v2, v3, v4";

struct DateTime {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// One row as every road decodes it.  Text views point into the road's own
// buffers and are valid until its next row.
struct TypedRow {
  int64_t ints[5] = {};      // id, n1, n2, n3, n4
  int64_t cents[3] = {};     // a1, a2, a3 in hundredths
  std::string_view chars[2]; // c1, c2 without their trailing blanks
  DateTime dates[2];
  std::string_view texts[4];
  bool textNull[4] = {};
};

// Days since 1970-01-01 of a civil date, and back.
inline int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

inline void CivilFromDays(int64_t z, DateTime &t) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.y = static_cast<int>(yoe + era * 400 + (t.mo <= 2));
}

// The generator: the text of every value of row `key` (what the loaders
// insert) and the typed row (what the readers must decode).
struct RowSource {
  std::string c1, c2, v[4];
  char a[3][24];
  TypedRow typed;

  void Make(int64_t key) {
    TypedRow &t = typed;
    t.ints[0] = key;
    t.ints[1] = (key * 7919) % 1000003;
    t.ints[2] = key % 30000 - 15000;
    t.ints[3] = key % 200 - 100;
    t.ints[4] = key * 2003 - 1000000000;
    t.cents[0] = key % 100000;
    t.cents[1] = -((key * 13) % 10000000);
    t.cents[2] = key * 101;
    for (int k = 0; k < 3; k++) {
      int64_t c = t.cents[k];
      snprintf(a[k], sizeof a[k], "%s%lld.%02lld", c < 0 ? "-" : "",
               static_cast<long long>((c < 0 ? -c : c) / 100),
               static_cast<long long>((c < 0 ? -c : c) % 100));
    }
    c1 = "C" + std::to_string(key % 1000);
    c2 = "K" + std::to_string(key);
    t.chars[0] = c1;
    t.chars[1] = c2;
    CivilFromDays(DaysFromCivil(2000, 1, 1) + key % 9000, t.dates[0]);
    t.dates[0].h = 12;
    t.dates[0].mi = 34;
    t.dates[0].s = 56;
    CivilFromDays(DaysFromCivil(1990, 6, 15) + key % 5000, t.dates[1]);
    const int secs = static_cast<int>(key % 86400);
    t.dates[1].h = secs / 3600;
    t.dates[1].mi = secs / 60 % 60;
    t.dates[1].s = secs % 60;
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDabcdefghijklmnopqrstuvwxyz0123456789ABCD";
    v[0] = "customer name " + std::to_string(key);
    v[1] = "street " + std::to_string(key % 977) + " avenue";
    v[2].assign(kAlphabet + key % 40, 40);
    v[3] = key % 10 == 0 ? std::string() : "note " + std::to_string(key);
    for (int k = 0; k < 4; k++) {
      t.texts[k] = v[k];
      t.textNull[k] = k == 3 && key % 10 == 0;
    }
  }
};

inline std::string DateText(const DateTime &d) {
  char b[32];
  snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.y, d.mo, d.d, d.h, d.mi, d.s);
  return b;
}

// A check value over every field of a row: equal rows give equal values on
// every road.  Text values count by length and their first and last byte.
inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

inline uint64_t RowCheck(const TypedRow &t) {
  uint64_t h = 0;
  for (int64_t v : t.ints) h = Mix(h, static_cast<uint64_t>(v));
  for (int64_t v : t.cents) h = Mix(h, static_cast<uint64_t>(v));
  auto text = [&](std::string_view s) {
    h = Mix(h, s.size());
    if (!s.empty())
      h = Mix(h,
              static_cast<unsigned char>(s.front()) * 256u + static_cast<unsigned char>(s.back()));
  };
  for (std::string_view s : t.chars) text(s);
  for (const DateTime &d : t.dates)
    h = Mix(h,
            ((((static_cast<uint64_t>(d.y) * 13 + d.mo) * 32 + d.d) * 24 + d.h) * 60 + d.mi) * 60 +
                d.s);
  for (int k = 0; k < 4; k++) {
    if (t.textNull[k])
      h = Mix(h, 0xdeadULL);
    else
      text(t.texts[k]);
  }
  return h;
}

// Hundredths from a decimal text ("-12.5", "0.05", ".05"); false when it is
// not one.
inline bool CentsFromText(std::string_view s, int64_t &out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int64_t whole = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    whole = whole * 10 + (s[i++] - '0');
    any = true;
  }
  int64_t frac = 0;
  int places = 0;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (places < 2) frac = frac * 10 + (s[i] - '0');
      places++;
      i++;
      any = true;
    }
  }
  if (!any || i != s.size()) return false;
  for (; places < 2; places++) frac *= 10;
  out = (whole * 100 + frac) * (neg ? -1 : 1);
  return true;
}

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

} // namespace zorbench

#endif
