// The stores chosen per define type and size write what the general store
// writes, for every external type and edge values of every storage class;
// a number's text within its scale hint is the full rule's text.
#include "ociint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One value as SQLite hands it to the fetch: the column of a one-row
// statement.
struct Value {
  // kind tells which of i, r or s holds the value; s serves both texts and blobs.
  enum Kind { Null, Int, Real, Text, Blob } kind;
  int64_t i = 0;
  double r = 0;
  std::string s;
};

Value I(int64_t v) { return {.kind = Value::Int, .i = v, .r = 0, .s = {}}; }
Value R(double v) { return {.kind = Value::Real, .i = 0, .r = v, .s = {}}; }
Value T(std::string v) { return {.kind = Value::Text, .s = std::move(v)}; }
Value B(std::string v) { return {.kind = Value::Blob, .s = std::move(v)}; }

// Builds the values each define type is tried against: NULL, small integers, the limits of each
// integer size, both int64 ends, reals around rounding ties and range limits, texts of set
// lengths, date and number forms as text, and blobs.
std::vector<Value> edgeValues() {
  std::vector<Value> v = {{.kind = Value::Null, .i = 0, .r = 0, .s = {}}};
  for (int64_t x : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{42}, int64_t{-42}})
    v.push_back(I(x));
  // Each size's limits and one past them, signed and unsigned.
  for (int64_t lim : {int64_t{INT8_MIN}, int64_t{INT8_MAX}, int64_t{UINT8_MAX}, int64_t{INT16_MIN},
                      int64_t{INT16_MAX}, int64_t{UINT16_MAX}, int64_t{INT32_MIN},
                      int64_t{INT32_MAX}, int64_t{UINT32_MAX}}) {
    // int64 arithmetic keeps lim - 1 and lim + 1 in range; for INT8_MAX this gives 126, 127 and
    // 128, the last fitting value and the first that does not.
    v.push_back(I(lim - 1));
    v.push_back(I(lim));
    v.push_back(I(lim + 1));
  }
  // The int64 ends get only inward neighbours, since one past them would overflow.
  v.push_back(I(INT64_MIN));
  v.push_back(I(INT64_MIN + 1));
  v.push_back(I(INT64_MAX - 1));
  v.push_back(I(INT64_MAX));
  // The largest and smallest whole numbers of 15 and 16 digits: fifteen nines and minus 1e15.
  v.push_back(I(999999999999999));
  v.push_back(I(-1000000000000000));
  // Halves test rounding ties, -0.0 the sign of zero, 5e-324 the smallest subnormal, and values
  // like 127.5 or 4294967295.5 the rounding at each integer size's edge.
  for (double x : {0.0,
                   -0.0,
                   0.5,
                   -0.5,
                   1.5,
                   2.5,
                   -2.5,
                   0.05,
                   -0.05,
                   1234.5,
                   1234.56,
                   -1234.56,
                   99999.99,
                   0.1 + 0.2,
                   1.0 / 3,
                   -2.0 / 3,
                   123456789012345.6,
                   12345678901234.56,
                   0.12345678901234567,
                   9.87654321098765e14,
                   1e15,
                   999999999999999.0,
                   1e15 + 2,
                   1e20,
                   1e21,
                   -1e21,
                   1e22,
                   1.5e-20,
                   1e-10,
                   9.99e-11,
                   5e-324,
                   DBL_MIN,
                   DBL_MAX,
                   -DBL_MAX,
                   127.4,
                   127.5,
                   128.0,
                   -128.5,
                   255.5,
                   65535.4,
                   2147483647.5,
                   4294967295.5,
                   9.2233720368547758e18,
                   -9.2233720368547758e18,
                   1.2345e-7,
                   0.001,
                   0.000123456789,
                   12.3456789,
                   1.25,
                   100.1})
    v.push_back(R(x));
  // Texts at every length around the element sizes below, numbers and
  // dates as text, forms that are no number or no date.
  for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 20, 21, 22, 40, 43, 44, 45, 48, 49})
    v.push_back(T(std::string(n, 'x').replace(0, 1, "A")));
  // Valid and malformed date forms, numbers with blanks, signs, exponents or a hex prefix, a value
  // past int64, and one past the largest double.
  for (const char *t : {"",
                        " ",
                        "hi",
                        "2000-01-01 12:34:56",
                        "1999-12-31 23:59:59",
                        "0001-01-01 00:00:00",
                        "9999-12-31 23:59:59",
                        "2000-01-01",
                        "2000-01-01T00:00:00",
                        "2000-01-01 12:34:56.789",
                        "2000-1-01 12:34:56",
                        "2000-01-01 12:34",
                        "20x0-01-01 12:34:56",
                        "2000-01-01 1a:34:56",
                        "42",
                        " 42 ",
                        "+7",
                        "-7",
                        "300",
                        "-129",
                        "1e3",
                        "12.5",
                        "-0.5",
                        "abc",
                        "9223372036854775808",
                        "0x10",
                        "1.7976931348623157e309"})
    v.push_back(T(t));
  // Blobs: empty, a zero byte beside 0xff, three letters, and 20 bytes.
  v.push_back(B(""));
  v.push_back(B(std::string("\0\xff", 2)));
  v.push_back(B("ABC"));
  v.push_back(B(std::string(20, '\x7f')));
  return v;
}

struct DefineType {
  int ftype;
  std::vector<int> sizes;
};

// Each size sits next to the text lengths above. STRING and CHARZ sizes are one more than
// VARCHAR2's, 0 becoming 1 and 44 becoming 45; LONGVARCHAR and LONGVARRAW sizes are four more than
// those of VARCHAR2 and VARRAW.
const DefineType DefineTypes[] = {
    {ORA_EXT_INTEGER, {1, 2, 4, 8}},
    {ORA_EXT_UNSIGNED, {1, 2, 4, 8}},
    {ORA_EXT_FLOAT, {4, 8}},
    {ORA_EXT_DATE, {7, 8}},
    {ORA_EXT_VARCHAR2, {0, 1, 2, 3, 5, 17, 21, 44}},
    {ORA_EXT_CHAR, {0, 1, 2, 3, 5, 17, 21, 44}},
    {ORA_EXT_RAW, {0, 1, 3, 17, 44}},
    {ORA_EXT_VARRAW, {0, 2, 21}},
    {ORA_EXT_STRING, {1, 2, 3, 4, 6, 18, 22, 45}},
    {ORA_EXT_CHARZ, {1, 2, 3, 4, 6, 18, 22, 45}},
    {ORA_EXT_LONGVARCHAR, {4, 5, 7, 21, 48}},
    {ORA_EXT_LONGVARRAW, {4, 6, 25}},
    {ORA_EXT_NUMBER, {22}}, // not a define type: the general store's answer
};

// Everything a store leaves in the caller's arrays for row 1 of 2.
struct Outcome {
  // rc is the store's return; cut is the flag the store sets.
  int rc = 0;
  bool cut = false;
  std::vector<uint8_t> bytes;
  // Both slots start at marker values, so a write to either slot, or a slot left as it was, shows
  // up when the two outcomes are compared.
  int16_t ind[2] = {111, 111};
  uint16_t rlen[2] = {222, 222};
  uint16_t rcode[2] = {333, 333};

  // Compares every field, both slots of each array and every byte of the buffer.
  bool operator==(const Outcome &o) const {
    return rc == o.rc && cut == o.cut && bytes == o.bytes && ind[0] == o.ind[0] &&
           ind[1] == o.ind[1] && rlen[0] == o.rlen[0] && rlen[1] == o.rlen[1] &&
           rcode[0] == o.rcode[0] && rcode[1] == o.rcode[1];
  }
};

// Runs one store for row 1 of 2 on a fresh buffer and arrays; calling it for two stores gives
// outcomes that differ only by what the stores wrote.
Outcome store(ora::DefineStoreFn fn, sqlite3_value *v, int ftype, int size, int hint, bool arrays) {
  Outcome o;
  // Room for two elements plus one byte, all 0xEE, so bytes a store leaves alone stay
  // recognisable; for size 0 the buffer is a single byte.
  o.bytes.assign(2 * static_cast<size_t>(size) + 1, 0xEE);
  ora::Define d{o.bytes.data(), size, ftype};
  // Without arrays the define gets no indicator, length or code array, and the outcome's arrays
  // keep their markers.
  if (arrays) {
    d.ind = o.ind;
    d.rlen = o.rlen;
    d.rcode = o.rcode;
  }
  d.scaleHint = hint;
  o.rc = fn(v, d, 1, o.cut);
  return o;
}

// %.17g prints enough digits to tell any two doubles apart in a failure message; blobs show only
// their size.
std::string shown(const Value &v) {
  switch (v.kind) {
  case Value::Null: return "NULL";
  case Value::Int: return std::to_string(v.i);
  case Value::Real: {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v.r);
    return b;
  }
  case Value::Text: return "'" + v.s + "'";
  default: return "blob of " + std::to_string(v.s.size());
  }
}

} // namespace

// A single "SELECT ?1" statement is rebound for each value, so the column holds exactly the
// storage class that was bound.
TEST(DefineStore, ChosenStoresWriteWhatTheGeneralStoreWrites) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt *st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr), SQLITE_OK);
  int compared = 0;
  for (const Value &v : edgeValues()) {
    // The statement must be reset before it can be bound and stepped again.
    sqlite3_reset(st);
    switch (v.kind) {
    case Value::Null: sqlite3_bind_null(st, 1); break;
    case Value::Int: sqlite3_bind_int64(st, 1, v.i); break;
    case Value::Real: sqlite3_bind_double(st, 1, v.r); break;
    case Value::Text:
      sqlite3_bind_text(st, 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Blob:
      sqlite3_bind_blob(st, 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    }
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The column value stays valid until the next reset or step, which both stores' calls are made
    // before.
    sqlite3_value *col = sqlite3_column_value(st, 0);
    for (const DefineType &t : DefineTypes)
      for (int size : t.sizes)
        for (int hint : {0, 2, 9})
          for (bool arrays : {true, false}) {
            // Every listed type and size must have a store, even when it is the general one.
            ora::DefineStoreFn chosen = ora::defineStoreFor(t.ftype, size);
            ASSERT_NE(chosen, nullptr);
            // Both stores read the same column value into identical fresh outcomes.
            Outcome general = store(ora::defineStore, col, t.ftype, size, hint, arrays);
            Outcome quick = store(chosen, col, t.ftype, size, hint, arrays);
            EXPECT_TRUE(quick == general)
                << "type " << t.ftype << " size " << size << " hint " << hint << " arrays "
                << arrays << " value " << shown(v) << ": rc " << quick.rc << " / " << general.rc;
            // The value's storage class stays as the fetch found it.
            ASSERT_EQ(sqlite3_value_type(col), sqlite3_column_type(st, 0));
            // About 140 values times 61 sizes times 3 hints times 2 array settings gives 51240
            // comparisons, well above this floor.
            compared++;
          }
  }
  EXPECT_GT(compared, 30000);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Checks that common column types and sizes get a store other than the general one, and that sizes
// a define refuses fall back to it.
TEST(DefineStore, TypesWithAQuickerStoreGetOne) {
  // The types and sizes a fetch defines for table columns.
  struct Case {
    int ftype, size;
  } cases[] = {{ORA_EXT_INTEGER, 1}, {ORA_EXT_INTEGER, 4},     {ORA_EXT_UNSIGNED, 8},
               {ORA_EXT_FLOAT, 8},   {ORA_EXT_DATE, 7},        {ORA_EXT_VARCHAR2, 17},
               {ORA_EXT_CHAR, 8},    {ORA_EXT_STRING, 45},     {ORA_EXT_CHARZ, 9},
               {ORA_EXT_RAW, 16},    {ORA_EXT_LONGVARCHAR, 40}};
  for (const Case &k : cases)
    EXPECT_NE(ora::defineStoreFor(k.ftype, k.size), &ora::defineStore) << k.ftype << " " << k.size;
  // Sizes a define refuses keep the general store.
  EXPECT_EQ(ora::defineStoreFor(ORA_EXT_INTEGER, 3), &ora::defineStore);
  EXPECT_EQ(ora::defineStoreFor(ORA_EXT_FLOAT, 2), &ora::defineStore);
  EXPECT_EQ(ora::defineStoreFor(ORA_EXT_STRING, 0), &ora::defineStore);
  EXPECT_EQ(ora::defineStoreFor(ORA_EXT_LONGVARCHAR, 3), &ora::defineStore);
}
namespace {

// Doubles of the shapes columns hold: whole numbers, cents and other
// scaled values, values with 15 to 17 significant digits, any bit pattern.
double randomDouble(std::mt19937_64 &gen, int shape) {
  // Index up to 15, reached by case 4's scale plus 3.
  static const double Pow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uniform_int_distribution<int> scale(0, 12);
  // Up to 18 digits, so each case's modulus cuts d to the digit count it wants.
  std::uniform_int_distribution<int64_t> digits(-999999999999999999, 999999999999999999);
  int64_t d = digits(gen);
  switch (shape) {
  // Below 1e9 in magnitude, whole.
  case 0: return static_cast<double>(d % 1000000000);               // whole
  // Up to 15 whole digits and two decimals.
  case 1: return static_cast<double>(d % 100000000000000000) / 100; // cents
  case 2: return static_cast<double>(d % 10000000000) / Pow10[scale(gen)];
  case 3: return static_cast<double>(d % 1000000000000000) / Pow10[scale(gen)]; // 15 digits
  // An 18-digit integer divided by 1e3 to 1e15 keeps more digits than a double holds.
  case 4: return static_cast<double>(d) / Pow10[scale(gen) + 3];                // 17-18 digits
  case 5: {
    // Near the limits of the quick road: 1e15 and 9e15 at the scale.
    double base = (d & 1) ? 1e15 : 9e15 / Pow10[1 + static_cast<int>((d >> 1) & 7)];
    // d % 200 is negative for negative d, so the offset runs from -299 to 99 eighths, that is from
    // -37.375 to 12.375.
    return (d < 0 ? -base : base) + static_cast<double>(d % 200 - 100) / 8;
  }
  default: {
    // Any 64-bit pattern, which includes NaNs, infinities and subnormals.
    uint64_t bits = gen();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  }
}

} // namespace

// Compares numberText with shortestText on 3000000 random doubles, every shape in turn through k %
// 7 and hints from -1 to 11.
TEST(NumberText, QuickRoadGivesTheFullRulesText) {
  std::mt19937_64 gen(20261215);
  std::uniform_int_distribution<int> hintOf(-1, 11);
  long withinQuickRange = 0;
  for (int k = 0; k < 3000000; k++) {
    double v = randomDouble(gen, k % 7);
    int hint = hintOf(gen);
    char quick[64], full[64];
    size_t nq = ora::numberText(v, quick, sizeof quick, hint);
    size_t nf = ora::shortestText(v, full, sizeof full, hint);
    // ASSERT stops at the first mismatch; hexfloat prints the double's exact bits so the case can
    // be reproduced.
    ASSERT_EQ(std::string(quick, nq), std::string(full, nf))
        << std::hexfloat << v << " hint " << hint;
    // NaN compares false, so NaNs are not counted.
    if (std::fabs(v) < 1e15) withinQuickRange++;
  }
  // Over a million of the values must lie below 1e15 in magnitude, the range the shapes aim at.
  EXPECT_GT(withinQuickRange, 1000000);
}
