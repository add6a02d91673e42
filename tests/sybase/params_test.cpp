// The Sybase back end's parameter value conversions, the Store family: for
// each source kind and SQL type, the value, its length and SQL type
// afterwards and the triples recorded; refusals leave the value as it was.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the value's bytes in the host's byte order, so Of<int16_t>(-1) gives two bytes of 0xff.
template <class T> Bytes Of(T value) {
  Bytes b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

// The characters' bytes, with no terminating zero.
Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Reads pairs of hex digits; an odd trailing digit is dropped, so "abc" gives the single byte
// 0xab.
Bytes Hex(const std::string &digits) {
  Bytes b;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    b.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return b;
}

// Writes the first length bytes in lower-case hex, stopping early at the end of the buffer: bytes
// 0x0a and 0x0b with length 2 give "0a0b".
std::string Shown(const Bytes &b, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length && i < b.size(); i++) {
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 15]);
  }
  return out;
}

// Drains the recorded triples and writes each as "(component, odbcIndex, native)", joined with no
// separator. The result is empty when none were recorded.
std::string Triples() {
  std::string out;
  for (const ErrorTriple &t : QelTakeErrors())
    out += "(" + std::to_string(t.component) + ", " + std::to_string(t.odbcIndex) + ", " +
           std::to_string(t.native) + ")";
  return out;
}

enum Fn { INT1, INT2S, INT2U, INT4S, INT4U, FLT, DBL, VCAR, VBIN, STAMP };

// Calls the Store function chosen by fn, with the parameter number and the other fixed arguments
// set to 1. The signed and unsigned cases differ only in the last argument, 1 or 0, and
// StoreTIMESTAMP takes no scale.
int Convert(Fn fn, int16_t &type, Bytes &value, int32_t &length, int32_t precision, int16_t scale) {
  switch (fn) {
  case INT1: return StoreINT1(1, type, 1, value, length, precision, scale);
  case INT2S: return StoreINT2(1, type, 1, value, length, precision, scale, 1, 1);
  case INT2U: return StoreINT2(1, type, 1, value, length, precision, scale, 1, 0);
  case INT4S: return StoreINT4(1, type, 1, value, length, precision, scale, 1, 1);
  case INT4U: return StoreINT4(1, type, 1, value, length, precision, scale, 1, 0);
  case FLT: return StoreFLOAT(1, type, 1, value, length, precision, scale);
  case DBL: return StoreDOUBLE(1, type, 1, value, length, precision, scale);
  case VCAR: return StoreVCar(1, type, 1, value, length, precision, scale);
  case VBIN: return StoreVBin(1, type, 1, value, length, precision, scale);
  case STAMP: return StoreTIMESTAMP(1, type, 1, value, length, precision);
  }
  // Reached only for a value outside the enumeration.
  return -1;
}

// The bytes field holds the value afterwards in hex, so its length in bytes is half the length of
// the string. Precision and scale default to 10 and 2.
struct Case {
  const char *what;
  Fn fn;
  Bytes value;
  int16_t type;
  int result;
  int16_t typeAfter;
  std::string bytes; // the value afterwards, hex, its length bytes
  std::string triples;
  int32_t precision = 10;
  int16_t scale = 2;
};

// Pads hex with "20" pairs until it shows total bytes: Blanks("37", 255) is one byte followed by
// 254 blanks, 510 characters in all.
const std::string Blanks(const std::string &hex, size_t total) {
  std::string out = hex;
  while (out.size() < 2 * total) out += "20";
  return out;
}

TEST(SybaseStore, NumericSources) {
  // Four bytes of hex, the length expected for a byte stored as long binary. It also heads the
  // 255-byte binary expectation, where 502 zero digits add 251 bytes.
  const std::string int7 = "07000000";
  const Case cases[] = {
      {"byte to tinyint is kept", INT1, {5}, -6, 1, -6, "05", ""},
      {"byte to integer", INT1, {200}, 4, 1, 4, "c8000000", ""},
      {"byte to smallint", INT1, {7}, 5, 1, 5, "0700", ""},
      {"byte 1 to bit", INT1, {1}, -7, 1, -7, "01", ""},
      {"byte 2 to bit", INT1, {2}, -7, 0, -7, "02", "(3, 21, 0)"},
      {"byte to bigint", INT1, {7}, -5, 0, -5, "07", "(3, 11, 0)"},
      {"byte to date", INT1, {7}, 9, 0, 9, "07", "(3, 11, 0)"},
      {"byte to long binary", INT1, {7}, -4, 1, -2, int7, ""},
      {"byte to long text", INT1, {7}, -1, 1, 1, "37", ""},
      {"byte to varchar", INT1, {255}, 12, 1, 12, "323535", ""},
      {"byte to char, blank-padded", INT1, {7}, 1, 1, 1, Blanks("37", 255), ""},
      {"byte to float", INT1, {7}, 6, 1, 6, "0000000000001c40", ""},
      {"byte to real", INT1, {7}, 7, 1, 7, "0000e040", ""},
      {"SQL type 0", INT1, {7}, 0, 0, 0, "07", "(3, 11, 0)"},
      {"SQL type 13", INT1, {7}, 13, 0, 13, "07", "(3, 11, 0)"},
      {"SQL type -8", INT1, {7}, -8, 0, -8, "07", "(3, 11, 0)"},
      {"short -1 to tinyint wraps", INT2S, Of<int16_t>(-1), -6, 1, -6, "ff", ""},
      {"short -129 to tinyint", INT2S, Of<int16_t>(-129), -6, 0, -6, "7fff", "(3, 21, 0)"},
      {"unsigned 200 to tinyint", INT2U, Of<int16_t>(200), -6, 1, -6, "c8", ""},
      {"unsigned 65535 to tinyint", INT2U, Of<int16_t>(-1), -6, 0, -6, "ffff", "(3, 21, 0)"},
      {"short -1 to smallint is kept", INT2S, Of<int16_t>(-1), 5, 1, 5, "ffff", ""},
      {"unsigned 40000 to smallint", INT2U, Of<int16_t>(-25536), 5, 0, 5, "409c", "(3, 21, 0)"},
      {"unsigned 40000 to integer", INT2U, Of<int16_t>(-25536), 4, 1, 4, "409c0000", ""},
      {"short -32768 to varchar", INT2S, Of<int16_t>(-32768), 12, 1, 12, "2d3332373638", ""},
      {"short 1 to bit", INT2S, Of<int16_t>(1), -7, 1, -7, "01", ""},
      {"short -1 to bit", INT2S, Of<int16_t>(-1), -7, 0, -7, "ffff", "(3, 21, 0)"},
      {"short to binary", INT2S, Of<int16_t>(7), -2, 1, -2, int7 + std::string(502, '0'), ""},
      {"int -1 to smallint", INT4S, Of<int32_t>(-1), 5, 1, 5, "ffff", ""},
      {"int 70000 to smallint", INT4S, Of<int32_t>(70000), 5, 0, 5, "70110100", "(3, 21, 0)"},
      {"int -1 to tinyint wraps", INT4S, Of<int32_t>(-1), -6, 1, -6, "ff", ""},
      {"int to integer is kept", INT4S, Of<int32_t>(5), 4, 1, 4, "05000000", ""},
      {"int minimum to varchar", INT4S, Of<int32_t>(INT_MIN), 12, 1, 12, "2d32313437343833363438",
       ""},
      {"unsigned 3e9 to integer", INT4U, Of<uint32_t>(3000000000u), 4, 0, 4, "005ed0b2",
       "(3, 21, 0)"},
      {"unsigned 3e9 to varchar", INT4U, Of<uint32_t>(3000000000u), 12, 1, 12,
       "33303030303030303030", ""},
      {"int to numeric(10,2)", INT4S, Of<int32_t>(7), 2, 1, 2,
       "0a0200" + std::string(28, '0') + "02bc" + std::string(32, '0'), ""},
      {"real 2.5 to integer loses its fraction", FLT, Of<float>(2.5f), 4, 1, 4, "02000000",
       "(-3, 3, 0)"},
      {"real 3.0 to integer", FLT, Of<float>(3.0f), 4, 1, 4, "03000000", ""},
      {"real -1.5 to tinyint wraps by its integral part", FLT, Of<float>(-1.5f), -6, 1, -6, "ff",
       "(-3, 3, 0)"},
      {"real 1.5 to bit", FLT, Of<float>(1.5f), -7, 0, -7, "0000c03f", "(3, 21, 0)"},
      {"real 0.5 to bit", FLT, Of<float>(0.5f), -7, 1, -7, "00", "(-3, 3, 0)"},
      {"real 40000 to smallint", FLT, Of<float>(40000.0f), 5, 0, 5, "00401c47", "(3, 21, 0)"},
      {"real NaN to integer", FLT, Of<float>(std::nanf("")), 4, 0, 4, "0000c07f", "(3, 21, 0)"},
      {"real to real is kept", FLT, Of<float>(2.5f), 7, 1, 7, "00002040", ""},
      {"real to double", FLT, Of<float>(2.5f), 8, 1, 8, "0000000000000440", ""},
      {"double 1e10 to integer", DBL, Of<double>(1e10), 4, 0, 4, "000000205fa00242", "(3, 21, 0)"},
      {"double minimum to integer", DBL, Of<double>(-2147483648.0), 4, 1, 4, "00000080", ""},
      {"double to float is kept", DBL, Of<double>(2.25), 6, 1, 6, "0000000000000240", ""},
      {"double to varchar", DBL, Of<double>(2.25), 12, 1, 12, "322e3235", ""},
      {"double to timestamp", DBL, Of<double>(2.25), 11, 0, 11, "0000000000000240", "(3, 11, 0)"},
  };
  // Refused conversions return 0 and leave the type, length and bytes as they were, as the bit,
  // bigint and date rows show. Accepted conversions may change the type, as long binary becomes
  // binary (-4 to -2) and long text becomes char (-1 to 1).
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears triples left by an earlier case, so Triples() sees only those of this case.
    QelTakeErrors();
    Bytes value = c.value;
    // The length starts as the size of the source and is updated by the Store call.
    int32_t length = static_cast<int32_t>(value.size());
    int16_t type = c.type;
    EXPECT_EQ(Convert(c.fn, type, value, length, c.precision, c.scale), c.result);
    EXPECT_EQ(type, c.typeAfter);
    EXPECT_EQ(static_cast<size_t>(length), c.bytes.size() / 2);
    EXPECT_EQ(Shown(value, static_cast<size_t>(length)), c.bytes);
    EXPECT_EQ(Triples(), c.triples);
  }
}

TEST(SybaseStore, CharacterAndBinarySources) {
  // 300 characters exceed 255, so the char and varchar results are cut to 255 and record (-3, 3,
  // 0).
  const std::string x300(300, 'x');
  // 520 hex digits make 260 bytes; the varbinary result keeps 255 of them, shown as 510 digits.
  const std::string hex520(520, 'a');
  Bytes bin200(200, 0xab), bin300(300, 0xcd), bin100(100, 0x11);
  std::string hex400;
  // 200 bytes of 0xab written as hex text give 400 characters, which is the long text result.
  for (int i = 0; i < 200; i++) hex400 += "ab";
  std::string blanks255;
  for (int i = 0; i < 255; i++) blanks255 += "78";
  std::string hex254;
  // Stored into char, 200 bytes are cut to 127, and their 254 hex characters reach the
  // 255-character column with one blank.
  for (int i = 0; i < 127; i++) hex254 += "6364"; // "cd" as text
  const Case cases[] = {
      {"digits to integer", VCAR, Text("12"), 4, 1, 4, "0c000000", ""},
      {"no number to integer", VCAR, Text("12x"), 4, 0, 4, "313278", "(3, 11, 0)"},
      {"300 characters to char are cut to 255", VCAR, Text(x300), 1, 1, 1, blanks255, "(-3, 3, 0)"},
      {"300 characters to varchar are cut to 255", VCAR, Text(x300), 12, 1, 12, blanks255,
       "(-3, 3, 0)"},
      {"100 characters to long text become char", VCAR, Text(std::string(100, 'x')), -1, 1, 1,
       Shown(Text(std::string(100, 'x')), 100), ""},
      {"hexadecimal to varbinary", VCAR, Text("0a0b"), -3, 1, -3, "0a0b", ""},
      {"520 hexadecimal digits to varbinary", VCAR, Text(hex520), -3, 1, -3, std::string(510, 'a'),
       "(-3, 3, 0)"},
      {"hexadecimal to long binary", VCAR, Text("ff00"), -4, 1, -4, "ff00", ""},
      {"text to bigint", VCAR, Text("1"), -5, 0, -5, "31", "(3, 11, 0)"},
      {"text to numeric", VCAR, Text("1.5"), 3, 1, 3,
       "0a0200" + std::string(28, '0') + "0096" + std::string(32, '0'), ""},
      {"text to bit", VCAR, Text("1"), -7, 1, -7, "01", ""},
      {"200 bytes to long text", VBIN, bin200, -1, 1, -1, Shown(Text(hex400), 400), ""},
      {"300 bytes to varbinary are cut", VBIN, bin300, -3, 1, -3, Shown(bin300, 255), "(-3, 3, 0)"},
      {"100 bytes to long binary become binary", VBIN, bin100, -4, 1, -2, Shown(bin100, 100), ""},
      {"bytes to varchar", VBIN, Hex("0102"), 12, 1, 12, "30313032", ""},
      {"200 bytes to char are cut to 127", VBIN, Bytes(200, 0xcd), 1, 1, 1, hex254 + "20",
       "(-3, 3, 0)"},
      {"bytes to date", VBIN, Hex("0102"), 9, 0, 9, "0102", "(3, 11, 0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QelTakeErrors();
    Bytes value = c.value;
    int32_t length = static_cast<int32_t>(value.size());
    int16_t type = c.type;
    EXPECT_EQ(Convert(c.fn, type, value, length, c.precision, c.scale), c.result);
    EXPECT_EQ(type, c.typeAfter);
    EXPECT_EQ(static_cast<size_t>(length), c.bytes.size() / 2);
    EXPECT_EQ(Shown(value, static_cast<size_t>(length)), c.bytes);
    EXPECT_EQ(Triples(), c.triples);
  }
}

TEST(SybaseStore, DateTexts) {
  const std::string date = "Jul  4 1998 12:05:09:123AM";
  // Reads a stored datetime back through cs_dt_crack. The datemonth field counts from 0, hence the
  // +1, and a failed crack gives "none".
  auto cracked = [](const Bytes &value, CS_INT type) {
    CS_DATEREC rec{};
    if (cs_dt_crack(nullptr, type, const_cast<unsigned char *>(value.data()), &rec) != CS_SUCCEED)
      return std::string("none");
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", rec.dateyear,
                  rec.datemonth + 1, rec.datedmonth, rec.datehour, rec.dateminute, rec.datesecond,
                  rec.datemsecond);
    return std::string(text);
  };
  struct DateCase {
    int16_t type;
    int result;
    int16_t typeAfter;
    int32_t length;
    std::string seen; // the datetime, or the text
    std::string triples;
  } cases[] = {
      {11, 1, 11, 8, "1998-07-04 00:05:09.123", ""},
      {9, 1, 9, 8, "1998-07-04 00:05:09.123", ""},
      {-3, 1, -3, 8, "1998-07-04 00:05:09.123", ""},
      {-4, 1, -2, 8, "1998-07-04 00:05:09.123", ""},
      {-2, 1, -2, 255, "1998-07-04 00:05:09.123", ""},
      {1, 1, 1, 255, date + std::string(229, ' '), ""},
      {12, 1, 12, 26, date, ""},
      {-1, 1, 1, 26, date, ""},
      {4, 0, 4, 26, date, "(3, 11, 0)"},
      {-7, 0, -7, 26, date, "(3, 11, 0)"},
  };
  // The source is always the same 26-character text, and its 12:05 AM time reads back as hour 00.
  for (const DateCase &c : cases) {
    SCOPED_TRACE(c.type);
    QelTakeErrors();
    Bytes value = Text(date);
    int32_t length = 26;
    int16_t type = c.type;
    EXPECT_EQ(StoreTIMESTAMP(1, type, 1, value, length, 23), c.result);
    EXPECT_EQ(type, c.typeAfter);
    EXPECT_EQ(length, c.length);
    // A 23-character expectation with a dash at position 4 is a datetime read back from the value;
    // anything else is compared as the stored text.
    if (c.seen.size() == 23 && c.seen[4] == '-') {
      EXPECT_EQ(cracked(value, CS_DATETIME_TYPE), c.seen);
      // For binary, the 255 bytes hold the 8-byte datetime followed by 247 zero bytes, which is
      // 494 zero digits after the first 16.
      if (length == 255) {
        EXPECT_EQ(Shown(value, 255).substr(16), std::string(494, '0'));
      }
    } else {
      // Char pads the text with 229 blanks to 255; varchar and long text keep its 26 characters,
      // and integer and bit refuse it.
      EXPECT_EQ(std::string(value.begin(), value.begin() + length), c.seen);
    }
    EXPECT_EQ(Triples(), c.triples);
  }
}

} // namespace
