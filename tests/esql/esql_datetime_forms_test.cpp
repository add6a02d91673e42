// Host values on their way into a table: the reading of a host DATETIME's
// digits, what an INSERT stores or refuses for a host variable of each
// form (a text, a DATETIME of another qualifier) in DATETIME columns of
// several qualifiers, and host texts taken when the statement uses them.
#include "esqlfixture.h"
#include "esqlint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace {

// The reading of a DATETIME through the text of its digits, the
// reference for dtDecode.
bool DecodeThroughText(const dtime_t *d, esql::DtFields &f) {
  const int first = (d->dt_qual >> 4) & 15, last = d->dt_qual & 15;
  const bool valid = first <= last && last <= TU_F5 && (first > TU_SECOND || (first & 1) == 0) &&
                     (last > TU_SECOND || (last & 1) == 0);
  const dec_t &v = d->dt_dec;
  if (!valid || v.dec_ndgts < 0 || v.dec_ndgts > 16 || v.dec_pos != 1 || v.dec_exp < 0 ||
      v.dec_exp > 8)
    return false;
  size_t intWidth = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) intWidth += u == TU_YEAR ? 4 : 2;
  std::string intPart, fracPart;
  for (int i = 0; i < 16; i++) {
    const int dg = i < v.dec_ndgts ? static_cast<unsigned char>(v.dec_dgts[i]) : 0;
    if (dg > 99) return false;
    const char two[3] = {static_cast<char>('0' + dg / 10), static_cast<char>('0' + dg % 10), 0};
    (i < v.dec_exp ? intPart : fracPart) += two;
  }
  if (intPart.size() > intWidth) {
    const size_t extra = intPart.size() - intWidth;
    if (intPart.find_first_not_of('0') < extra) return false;
    intPart.erase(0, extra);
  }
  intPart.insert(0, intWidth - intPart.size(), '0');
  f = esql::DtFields{};
  size_t p = 0;
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    const size_t w = u == TU_YEAR ? 4 : 2;
    esql::dtSetField(f, u, std::stoi(intPart.substr(p, w)));
    p += w;
  }
  if (last > TU_SECOND) f.fraction = std::stoi(fracPart.substr(0, 5));
  auto has = [&](int u) { return first <= u && u <= last; };
  const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = has(TU_YEAR) ? f.year : 2000;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (has(TU_YEAR) && (f.year < 1 || f.year > 9999)) return false;
  if (has(TU_MONTH) && (f.month < 1 || f.month > 12)) return false;
  if (has(TU_DAY) && (f.day < 1 || f.day > 31)) return false;
  if (has(TU_DAY) && has(TU_MONTH) && f.day > days[f.month - 1] + (f.month == 2 && leap ? 1 : 0))
    return false;
  return !((has(TU_HOUR) && f.hour > 23) || (has(TU_MINUTE) && f.minute > 59) ||
           (has(TU_SECOND) && f.second > 59));
}

std::string Fields(const esql::DtFields &f) {
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d", f.year, f.month, f.day, f.hour, f.minute,
                f.second, f.fraction);
  return text;
}

// The random picks of the digit tests.
struct Picker {
  std::mt19937 random;
  int operator()(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  }
};

// A random qualifier (valid or not) for d, its units in first and last.
void RandomQualifier(Picker &pick, dtime_t &d, int &first, int &last) {
  first = pick(0, 15), last = pick(0, 15);
  d.dt_qual = static_cast<int16_t>(TU_DTENCODE(pick(0, 30), first, last));
}

// Random digits for d: mostly a form a DATETIME takes and digits a field
// takes, some of any byte.
void RandomDigits(Picker &pick, dtime_t &d) {
  d.dt_dec.dec_pos = static_cast<int16_t>(pick(0, 7) ? 1 : pick(-1, 2));
  d.dt_dec.dec_exp = static_cast<int16_t>(pick(0, 7) ? pick(0, 8) : pick(-2, 10));
  d.dt_dec.dec_ndgts = static_cast<int16_t>(pick(0, 7) ? pick(0, 16) : pick(-2, 18));
  for (char &c : d.dt_dec.dec_dgts)
    c = static_cast<char>(pick(0, 9) ? pick(0, pick(0, 1) ? 12 : 99) : pick(-128, 127));
}

TEST(DatetimeDigitsTest, DecodeReadsWhatTheDigitTextReads) {
  Picker pick{std::mt19937(20240611)};
  int accepted = 0;
  for (int n = 0; n < 200000; n++) {
    dtime_t d{};
    int first, last;
    RandomQualifier(pick, d, first, last);
    RandomDigits(pick, d);
    esql::DtFields want, got;
    const bool reference = DecodeThroughText(&d, want);
    const bool decoded = esql::dtDecode(&d, got);
    ASSERT_EQ(decoded, reference) << n << " qualifier " << d.dt_qual;
    if (decoded) {
      accepted++;
      ASSERT_EQ(Fields(got), Fields(want)) << n << " qualifier " << d.dt_qual;
    }
  }
  // Enough valid values to mean something.
  EXPECT_GT(accepted, 2000);
}

// The text written straight from a DATETIME's digits is the one its
// decoded fields give, for values of every form (malformed ones among
// them), and it is written for every valid value encoded from its fields.
TEST(DatetimeDigitsTest, EncodedTextIsTheDecodedFieldsText) {
  Picker pick{std::mt19937(20261217)};
  int straight = 0;
  for (int n = 0; n < 200000; n++) {
    dtime_t d{};
    int first, last;
    RandomQualifier(pick, d, first, last);
    if (n % 2) {
      // Fields, mostly valid, encoded.
      esql::DtFields f;
      f.year = pick(0, 20) ? pick(1, 9999) : pick(0, 10000);
      f.month = pick(0, 20) ? pick(1, 12) : 13, f.day = pick(0, 20) ? pick(1, 31) : 0;
      f.hour = pick(0, 23), f.minute = pick(0, 59), f.second = pick(0, 20) ? pick(0, 59) : 60;
      f.fraction = pick(0, 99999);
      esql::dtEncode(f, d.dt_qual, &d);
    } else {
      RandomDigits(pick, d);
    }
    char text[esql::DtTextRoom];
    const size_t length = esql::dtEncodedText(&d, text);
    esql::DtFields f;
    const bool decoded = esql::dtDecode(&d, f);
    if (length == 0) {
      // Not written straight: a malformed value, or digits not the fields'
      // exactly, never a valid value encoded from its fields.
      ASSERT_FALSE(decoded && n % 2) << n << " qualifier " << d.dt_qual;
      continue;
    }
    straight++;
    ASSERT_TRUE(decoded) << n << " qualifier " << d.dt_qual;
    char want[esql::DtTextRoom];
    ASSERT_EQ(std::string(text, length),
              std::string(want, esql::dtFormatInto(f, first, last, want)))
        << n << " qualifier " << d.dt_qual;
  }
  EXPECT_GT(straight, 20000);
}

// The text of fields first to last as "%0*d" prints each (the modulus of
// its width taken first), the reference for dtFormatInto.
std::string FormatThroughPrintf(const esql::DtFields &f, int first, int last) {
  static const char Sep[] = {'-', 0, '-', 0, ' ', 0, ':', 0, ':', 0, '.'};
  std::string out;
  char b[32];
  for (int u = first; u <= std::min(last, int(TU_SECOND)); u += 2) {
    const bool year = u == TU_YEAR;
    std::snprintf(b, sizeof b, "%0*d", year ? 4 : 2, esql::dtField(f, u) % (year ? 10000 : 100));
    out += b;
    if (u + 2 <= last && u < TU_SECOND) out += Sep[u];
  }
  if (last > TU_SECOND) {
    if (first <= TU_SECOND) out += '.';
    std::snprintf(b, sizeof b, "%05d", f.fraction % 100000);
    out += std::string(b).substr(0, static_cast<size_t>(last - TU_SECOND));
  }
  return out;
}

// Values encoded from their fields read back as those fields, their texts
// are printf's, and every text (a host DATETIME's form and variants of
// it) reads as it reads behind a leading blank, which takes the general
// reading.
TEST(DatetimeDigitsTest, EncodedFieldsDecodeFormatAndReadBack) {
  Picker pick{std::mt19937(20261216)};
  const int firsts[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND, TU_F1, TU_F3};
  int read = 0;
  for (int n = 0; n < 100000; n++) {
    const int first = firsts[pick(0, 7)];
    const int last = std::max(first, pick(0, 1) ? pick(TU_F1, TU_F5) : 2 * pick(0, 5));
    esql::DtFields f;
    f.year = pick(0, 9) ? pick(1, 9999) : pick(-20, 10010);
    f.month = pick(0, 9) ? pick(1, 12) : pick(-1, 14);
    f.day = pick(0, 9) ? pick(1, 28) : pick(-1, 32);
    f.hour = pick(0, 9) ? pick(0, 23) : pick(-1, 25);
    f.minute = pick(0, 59), f.second = pick(0, 9) ? pick(0, 59) : pick(-1, 61);
    f.fraction = pick(0, 9) ? pick(0, 99999) : pick(-5, 100001);
    // The text of the fields, as a client or an encoding gives it.
    char text[esql::DtTextRoom + 1];
    const size_t length = esql::dtFormatInto(f, first, last, text);
    text[length] = '\0';
    ASSERT_EQ(std::string(text, length), FormatThroughPrintf(f, first, last))
        << n << " " << Fields(f) << " " << first << " " << last;
    const bool valid = esql::dtFieldsValid(f, first, last) && f.fraction >= 0 &&
                       f.fraction < 100000 && f.hour >= 0 && f.second >= 0;
    if (valid) {
      dtime_t d{};
      esql::dtEncode(f, static_cast<int16_t>(TU_DTENCODE(20, first, last)), &d);
      esql::DtFields back;
      ASSERT_TRUE(esql::dtDecode(&d, back)) << n << " " << Fields(f) << " " << first << " " << last;
      char again[esql::DtTextRoom];
      EXPECT_EQ(std::string(again, esql::dtFormatInto(back, first, last, again)), text) << n;
    }
    // The text, cut, with a letter or a blank in it, or more digits.
    std::string forms[] = {text, text, text + std::string("0"), text + std::string(" "), text};
    if (length > 2) forms[1].pop_back();
    forms[4][static_cast<size_t>(pick(0, static_cast<int>(length) - 1))] = pick(0, 1) ? 'x' : ' ';
    for (const std::string &t : forms) {
      esql::DtFields got, want;
      const bool ok = esql::dtParseText(t, first, last, got);
      ASSERT_EQ(ok, esql::dtParseText(" " + t, first, last, want)) << n << " '" << t << "'";
      if (ok) {
        read++;
        ASSERT_EQ(Fields(got), Fields(want)) << n << " '" << t << "'";
      }
    }
  }
  EXPECT_GT(read, 50000);
}

class DatetimeFormsTest : public EsqlTest {
protected:
  // want with {Y}, {M}, {D} and {h} as today's year, month, day and hour:
  // the leading fields a value lacks.
  static std::string Today(std::string want) {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    char y[16], m[16], d[16], h[16];
    std::snprintf(y, sizeof y, "%04d", now.tm_year + 1900);
    std::snprintf(m, sizeof m, "%02d", now.tm_mon + 1);
    std::snprintf(d, sizeof d, "%02d", now.tm_mday);
    std::snprintf(h, sizeof h, "%02d", now.tm_hour);
    for (auto [token, value] :
         {std::pair<const char *, const char *>{"{Y}", y}, {"{M}", m}, {"{D}", d}, {"{h}", h}})
      for (size_t at; (at = want.find(token)) != std::string::npos;) want.replace(at, 3, value);
    return want;
  }
  // The stored value of column col of row k as SQLite holds it, or the
  // failed INSERT's code.
  std::string stored(const char *col, int k) {
    esql::InternalScope internal;
    const std::string q =
        "SELECT quote(" + std::string(col) + ") FROM f WHERE k = " + std::to_string(k);
    sqlite3_stmt *st = nullptr;
    std::string out = "none";
    if (sqlite3_prepare_v2(esql::Current.db.handle(), q.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  // INSERT of row k with value v (host type type, length len) into col;
  // the stored value, or the code of the refusal.
  std::string insert(const char *col, int k, int16_t type, int16_t len, char *v) {
    int32_t key = k;
    sqlvar_struct vars[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&key), nullptr, nullptr},
                             {type, len, v, nullptr, nullptr}};
    sqlda d{2, vars};
    esql::prepare("ins", "INSERT INTO f (k, " + std::string(col) + ") VALUES (?, ?)");
    if (sqlca.sqlcode != 0) return "prepare " + std::to_string(sqlca.sqlcode);
    esql::execute("ins", &d);
    if (sqlca.sqlcode != 0) return std::to_string(sqlca.sqlcode);
    return stored(col, k);
  }
};

// A host text is read as a literal of the column's fields from its first
// (or fewer of them): one with more fields, other fields first or other
// separators is refused with the engine's code, as is a field out of its
// range (a 13th month, a 30 February, a 24th hour). A host DATETIME of
// other fields is extended to the column's.
TEST_F(DatetimeFormsTest, HostValuesStoreOrRefuse) {
  use("forms");
  run("CREATE TABLE f (k integer, ys datetime year to second, ms datetime month to second, "
      "hs datetime hour to second, ym datetime year to minute, yd datetime year to day, "
      "yf datetime year to fraction(3))");
  const char *columns[] = {"ys", "ms", "hs", "ym", "yd", "yf"};
  struct Case {
    const char *text;
    // A DATETIME host variable of this qualifier read from text, or (0)
    // the text itself.
    int16_t qualifier;
    // The stored values or codes, in the order of columns.
    const char *want[6];
  } cases[] = {
      {"2001-02-03 04:05:06",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.000'"}},
      {"2001-02-03 04:05:06.12345",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.123'"}},
      {"2001-02-03 04:05:06.1",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.100'"}},
      {"2001-02-03 04:05:06.",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.000'"}},
      {"2001-02-03 04:05:06.123456",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.123'"}},
      {" 2001-02-03 04:05:06.5",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.500'"}},
      {"2001-02-03 04:05:06.5 ",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.500'"}},
      {"2001-13-03 04:05:06.5", 0, {"-1263", "-1261", "-1261", "-1264", "-1264", "-1263"}},
      {"2001-02-30 04:05:06.5", 0, {"-1263", "-1261", "-1261", "-1264", "-1264", "-1263"}},
      // A field out of its range is refused whatever the text's form.
      {"2001-13-03 04:05:06", 0, {"-1263", "-1261", "-1261", "-1264", "-1264", "-1263"}},
      {"2001-02-03 24:05:06.5", 0, {"-1263", "-1261", "-1261", "-1264", "-1264", "-1263"}},
      {"2001-02-03 04:05:06.x", 0, {"-1264", "-1261", "-1261", "-1264", "-1264", "-1264"}},
      {"2001-02-03 04:05:06.5.5", 0, {"-1264", "-1261", "-1261", "-1264", "-1264", "-1264"}},
      {"2001-2-3 4:5:6",
       0,
       {"'2001-02-03 04:05:06'", "-1261", "-1261", "-1264", "-1264", "'2001-02-03 04:05:06.000'"}},
      {"02-03 04:05:06.25", 0, {"-1262", "'02-03 04:05:06'", "-1262", "-1262", "-1262", "-1262"}},
      {"02-03 04:05:06", 0, {"-1262", "'02-03 04:05:06'", "-1262", "-1262", "-1262", "-1262"}},
      {"04:05:06.5", 0, {"-1262", "-1262", "'04:05:06'", "-1262", "-1262", "-1262"}},
      {"04:05:06", 0, {"-1262", "-1262", "'04:05:06'", "-1262", "-1262", "-1262"}},
      {"05:06.5", 0, {"-1262", "-1262", "-1262", "-1262", "-1262", "-1262"}},
      {"2001-02-03 04:05",
       0,
       {"'2001-02-03 04:05:00'", "-1261", "-1261", "'2001-02-03 04:05'", "-1264",
        "'2001-02-03 04:05:00.000'"}},
      {"2001-02-03",
       0,
       {"'2001-02-03 00:00:00'", "-1261", "-1261", "'2001-02-03 00:00'", "'2001-02-03'",
        "'2001-02-03 00:00:00.000'"}},
      {"2001-02-03 04:05.5", 0, {"-1262", "-1261", "-1261", "-1264", "-1264", "-1262"}},
      {"02/03/2001", 0, {"-1262", "-1262", "-1262", "-1262", "-1262", "-1262"}},
      {"36525", 0, {"-1261", "-1261", "-1261", "-1261", "-1261", "-1261"}},
      {"abc", 0, {"-1262", "-1262", "-1262", "-1262", "-1262", "-1262"}},
      {"", 0, {"-1262", "-1262", "-1262", "-1262", "-1262", "-1262"}},
      {"2001-02-03 04:05:06.12345",
       TU_DTENCODE(19, TU_YEAR, TU_F5),
       {"'2001-02-03 04:05:06'", "'02-03 04:05:06'", "'04:05:06'", "'2001-02-03 04:05'",
        "'2001-02-03'", "'2001-02-03 04:05:06.123'"}},
      {"1999-12-31 23:59:59.00000",
       TU_DTENCODE(19, TU_YEAR, TU_F5),
       {"'1999-12-31 23:59:59'", "'12-31 23:59:59'", "'23:59:59'", "'1999-12-31 23:59'",
        "'1999-12-31'", "'1999-12-31 23:59:59.000'"}},
      {"2001-02-03 04:05:06",
       TU_DTENCODE(14, TU_YEAR, TU_SECOND),
       {"'2001-02-03 04:05:06'", "'02-03 04:05:06'", "'04:05:06'", "'2001-02-03 04:05'",
        "'2001-02-03'", "'2001-02-03 04:05:06.000'"}},
      {"02-03 04:05:06",
       TU_DTENCODE(10, TU_MONTH, TU_SECOND),
       {"'{Y}-02-03 04:05:06'", "'02-03 04:05:06'", "'04:05:06'", "'{Y}-02-03 04:05'",
        "'{Y}-02-03'", "'{Y}-02-03 04:05:06.000'"}},
      {"04:05:06.5",
       TU_DTENCODE(11, TU_HOUR, TU_F5),
       {"'{Y}-{M}-{D} 04:05:06'", "'{M}-{D} 04:05:06'", "'04:05:06'", "'{Y}-{M}-{D} 04:05'",
        "'{Y}-{M}-{D}'", "'{Y}-{M}-{D} 04:05:06.500'"}},
      {"2001-02-03",
       TU_DTENCODE(8, TU_YEAR, TU_DAY),
       {"'2001-02-03 00:00:00'", "'02-03 00:00:00'", "'00:00:00'", "'2001-02-03 00:00'",
        "'2001-02-03'", "'2001-02-03 00:00:00.000'"}},
      {"03 04:05",
       TU_DTENCODE(6, TU_DAY, TU_MINUTE),
       {"'{Y}-{M}-03 04:05:00'", "'{M}-03 04:05:00'", "'04:05:00'", "'{Y}-{M}-03 04:05'",
        "'{Y}-{M}-03'", "'{Y}-{M}-03 04:05:00.000'"}},
  };
  int k = 0;
  for (const Case &c : cases) {
    for (int i = 0; i < 6; i++) {
      std::string got;
      char text[64];
      std::snprintf(text, sizeof text, "%s", c.text);
      if (c.qualifier == 0) {
        got = insert(columns[i], ++k, CSTRINGTYPE, sizeof text, text);
      } else {
        dtime_t d{};
        d.dt_qual = c.qualifier;
        ASSERT_EQ(dtcvasc(c.text, &d), 0) << c.text;
        got = insert(columns[i], ++k, CDTIMETYPE, static_cast<int16_t>(sizeof d),
                     reinterpret_cast<char *>(&d));
      }
#ifdef ZOR_PRINT_CASES
      std::printf("%s\"%s\"%s", i ? ", " : "", got.c_str(), i == 5 ? "\n" : "");
#else
      EXPECT_EQ(got, Today(c.want[i])) << c.text << " (" << c.qualifier << ") into " << columns[i];
#endif
    }
  }
}

} // namespace

namespace {

// A host text is taken when the statement uses it: an EXECUTE stores the
// text of its call, an OPEN reads by the text it was opened with, whatever
// the entry holds afterwards.
TEST_F(DatetimeFormsTest, HostTextsAreTakenWhenUsed) {
  use("taken");
  run("CREATE TABLE t (k integer, s varchar(20))");
  int32_t key = 0;
  char text[21] = "";
  sqlvar_struct vars[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&key), nullptr, nullptr},
                           {CSTRINGTYPE, sizeof text, text, nullptr, nullptr}};
  sqlda d{2, vars};
  esql::prepare("ins", "INSERT INTO t VALUES (?, ?)");
  ASSERT_EQ(sqlca.sqlcode, 0);
  for (const char *value : {"first", "second", "third"}) {
    key++;
    std::snprintf(text, sizeof text, "%s", value);
    esql::execute("ins", &d);
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
    std::snprintf(text, sizeof text, "changed");
  }
  EXPECT_EQ(rows("SELECT k, s FROM t ORDER BY k"),
            (std::vector<std::string>{"1|first", "2|second", "3|third"}));
  std::snprintf(text, sizeof text, "second");
  sqlda one{1, &vars[1]};
  esql::prepare("sel", "SELECT k FROM t WHERE s = ?");
  esql::declare("cur", "sel");
  esql::open("cur", &one);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  std::snprintf(text, sizeof text, "third");
  int32_t got = 0;
  sqlvar_struct into{CLONGTYPE, 4, reinterpret_cast<char *>(&got), nullptr, nullptr};
  esql::fetch_into("cur", &into, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(got, 2);
  esql::close("cur");
}

} // namespace
