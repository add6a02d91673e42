// Parameter conversion and binding: one value at a time through StoreData
// (the check, the triple, and what the database stores), and parameter
// records through request 1013 (arrays, pieces, escapes, hostile records).
#include <arpa/inet.h>

#include <cmath>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "datevalue.h"
#include "prepare_session.h"

namespace {

// Values in their in-memory form.
std::vector<unsigned char> Bytes(const void *p, size_t n) {
  // Copies n bytes in the host's in-memory layout, unlike the network-order Put2 and Put4 used for
  // request records further down.
  const unsigned char *b = static_cast<const unsigned char *>(p);
  return std::vector<unsigned char>(b, b + n);
}
// Keeps the low 8 bits: I1(200) and I1(-100) are both one byte, and the case's wire type decides
// whether that byte is read as signed or unsigned.
std::vector<unsigned char> I1(int v) { return {static_cast<unsigned char>(v)}; }
std::vector<unsigned char> I2(int v) {
  // The cast keeps 16 bits, so I2(40000) is the pattern a signed 2-byte read sees as -25536 (40000
  // - 65536).
  int16_t x = static_cast<int16_t>(v);
  return Bytes(&x, 2);
}
std::vector<unsigned char> I4(long long v) {
  // 3000000000 wraps in int32_t, but the four bytes are the same ones an unsigned 4-byte read
  // gives back as 3000000000.
  int32_t x = static_cast<int32_t>(v);
  return Bytes(&x, 4);
}
std::vector<unsigned char> F4(float v) { return Bytes(&v, 4); }
std::vector<unsigned char> F8(double v) { return Bytes(&v, 8); }
// Every date, time or timestamp value comes out 19 bytes long, the length
// StoredValueStaysAsItArrived passes for it.
std::vector<unsigned char> Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0,
                              int fraction = 0) {
  DateValue v;
  v.year = static_cast<int16_t>(y), v.month = static_cast<int16_t>(mo),
  v.day = static_cast<int16_t>(d);
  v.hour = static_cast<int16_t>(h), v.minute = static_cast<int16_t>(mi),
  v.second = static_cast<int16_t>(s);
  v.fraction = fraction;
  std::vector<unsigned char> out = Bytes(&v, sizeof v);
  // resize pads a shorter DateValue with zero bytes or cuts a longer one down to 19.
  out.resize(19, 0);
  return out;
}
// A character or binary value: 4 free bytes, the bytes, a NUL.
std::vector<unsigned char> Var(const std::string &s) {
  // Layout: 4 zero bytes, the payload from offset 4, then a zero byte. Var("-12") is 8 bytes, and
  // the case's length counts only the 3 payload bytes.
  std::vector<unsigned char> out(s.size() + 5, 0);
  std::memcpy(out.data() + 4, s.data(), s.size());
  return out;
}

// The triples the cases expect StoreData to leave, named after the inputs that produce them.
// Out-of-range numbers give kRange, and wire types 0 and 15 give kWire.
const Triple kOk{0, 0, 0};
const Triple kWarn{-3, 3, 0};
const Triple kRange{3, 21, 0};
const Triple kDigits{3, 22, 0};
const Triple kField{3, 23, 0};
const Triple kType{3, 11, 0};
const Triple kWire{3, 10, 0};

struct StoreCase {
  const char *what;
  int wire, sqlType;
  std::vector<unsigned char> value;
  int32_t length; // for 9 and 10: the bytes; otherwise unused
  int precision;
  // 0 binds NULL: every flag-0 case reads back "<null>", even "NULL bit with a byte 2", which is
  // still refused because its byte is checked.
  int flag;
  const char *column; // where the value goes
  Triple triple;
  // nullptr means the bind must be refused, and StoreAndRead must return "<refused>".
  const char *stored; // read back, when bound
};

// Today's local date with the given clock time, in the form Value reads a date column back, e.g.
// "2001-05-06 10:20:30".
std::string Today(int h, int m, int s) {
  time_t now = time(nullptr);
  struct tm t = {};
  localtime_r(&now, &t);
  char text[80];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
           t.tm_mday, h, m, s);
  return text;
}

class Params : public BackendSession {
protected:
  // The statement allocated in SetUp and shared by every case of a test; each case reparses it.
  int s = 0;
  void SetUp() override {
    BackendSession::SetUp();
    // One column per kind of target: n number, c text, d date, r raw, l long. Each case names the
    // one it inserts into.
    ASSERT_EQ(Run("CREATE TABLE p (n NUMBER, c VARCHAR2(4000), d DATE, r RAW(2000), l LONG)"), 0);
    s = Alloc();
  }

  // Binds one value to an INSERT into column and runs it; the triple of the
  // bind and what the column holds afterwards ("<refused>" when the bind
  // failed).
  std::string StoreAndRead(const StoreCase &k, Triple &triple) {
    // Empties the table so the SELECT at the end reads only this case's row.
    Run("DELETE FROM p");
    OraStmtSlot &slot = *QelSlot(s);
    std::string sql = std::string("INSERT INTO p (") + k.column + ") VALUES (:1)";
    EXPECT_EQ(oparse(&slot.Cda, sql.c_str(), -1, 0, 2), 0);
    // Clears the error state so the triple read after the call comes from StoreData alone.
    QelClearError();
    // For wire types 9 and 10 the case's payload count is passed, not Var's padded size. Other
    // types pass the buffer size: 1 for I1, 4 for I4, 8 for F8, 19 for Dt.
    int length = (k.wire == 9 || k.wire == 10) ? k.length : static_cast<int>(k.value.size());
    // An empty value, as in "NULL text", is passed as a null pointer.
    int rc = StoreData(s, static_cast<int16_t>(k.wire), static_cast<int16_t>(k.sqlType), 1,
                       k.value.empty() ? nullptr : k.value.data(), length, k.precision, 0,
                       static_cast<int16_t>(k.flag));
    // The triple is taken before either early return, so refused and failed binds still report it.
    triple = CurrentTriple();
    if (rc != 0) return "<refused>";
    // A failed execute returns the cursor's code inside "<exec ...>", which never equals an
    // expected stored value.
    if (oexec(&QelSlot(s)->Cda) != 0) return "<exec " + std::to_string(QelSlot(s)->Cda.rc) + ">";
    return Value(std::string("SELECT ") + k.column + " FROM p");
  }
};

TEST_F(Params, StoreTable) {
  std::string ch300(300, 'x');
  std::string bin3("\x01\x02\x03", 3);
  // Built with an explicit length, because constructing from the literal alone would stop at the
  // embedded NUL and keep only "a".
  std::string nul3("a\0b", 3);
  const StoreCase cases[] = {
      // Integers.
      {"unsigned byte 200 to TINYINT", 11, -6, I1(200), 0, 0, 1, "n", kRange, nullptr},
      {"signed byte -100 to TINYINT", 1, -6, I1(-100), 0, 0, 1, "n", kOk, "-100"},
      {"byte 2 to BIT", 1, -7, I1(2), 0, 0, 1, "n", kRange, nullptr},
      {"unsigned 4-byte 40000 to SMALLINT", 13, 5, I4(40000), 0, 0, 1, "n", kOk, "40000"},
      {"unsigned 4-byte 70000 to SMALLINT", 13, 5, I4(70000), 0, 0, 1, "n", kRange, nullptr},
      {"unsigned 2-byte 40000 to SMALLINT", 12, 5, I2(40000), 0, 0, 1, "n", kRange, nullptr},
      {"unsigned 2-byte 30000 to SMALLINT", 12, 5, I2(30000), 0, 0, 1, "n", kOk, "30000"},
      {"signed 4-byte 40000 to SMALLINT", 3, 5, I4(40000), 0, 0, 1, "n", kRange, nullptr},
      {"unsigned 4-byte above 2^31 to INTEGER", 13, 4, I4(3000000000LL), 0, 0, 1, "n", kRange,
       nullptr},
      {"signed 2-byte -129 to TINYINT", 2, -6, I2(-129), 0, 0, 1, "n", kRange, nullptr},
      {"4-byte integer to DATE", 3, 9, I4(1), 0, 0, 1, "n", kType, nullptr},
      {"4-byte integer to text", 3, 12, I4(-7), 0, 0, 1, "c", kOk, "-7"},
      {"bit 1", 14, -7, I1(1), 0, 0, 1, "n", kOk, "1"},
      {"bit 2", 14, -7, I1(2), 0, 0, 1, "n", kField, nullptr},
      {"NULL bit with a byte 2", 14, -7, I1(2), 0, 0, 0, "n", kField, nullptr},
      {"NULL bit", 14, -7, I1(0), 0, 0, 0, "n", kOk, "<null>"},
      // Floating point.
      {"double 3.75 to INTEGER", 5, 4, F8(3.75), 0, 0, 1, "n", kWarn, "3.75"},
      {"double 3.0e10 to INTEGER", 5, 4, F8(3.0e10), 0, 0, 1, "n", kRange, nullptr},
      {"double 3.75 to NUMERIC", 5, 2, F8(3.75), 0, 0, 1, "n", kOk, "3.75"},
      {"double 1e126 to NUMERIC", 5, 2, F8(1e126), 0, 0, 1, "n", kRange, nullptr},
      {"double -0.5 to BIT", 5, -7, F8(-0.5), 0, 0, 1, "n", kRange, nullptr},
      {"double 1.5 to BIT", 5, -7, F8(1.5), 0, 0, 1, "n", kWarn, "1.5"},
      {"double -40000 to SMALLINT", 5, 5, F8(-40000), 0, 0, 1, "n", kRange, nullptr},
      {"double 0 to FLOAT", 5, 6, F8(0), 0, 0, 1, "n", kOk, "0"},
      {"double -2.5 to FLOAT", 5, 6, F8(-2.5), 0, 0, 1, "n", kOk, "-2.5"},
      {"double 1e200 to FLOAT", 5, 6, F8(1e200), 0, 0, 1, "n", kRange, nullptr},
      {"single 2.5 to SMALLINT", 4, 5, F4(2.5f), 0, 0, 1, "n", kWarn, "2.5"},
      {"single to BINARY", 4, -2, F4(1), 0, 0, 1, "n", kType, nullptr},
      {"NULL double", 5, 8, F8(0), 0, 0, 0, "n", kOk, "<null>"},
      // Dates, times and timestamps.
      {"date 1996-02-30", 7, 9, Dt(1996, 2, 30), 0, 0, 1, "d", kField, nullptr},
      // The agent never checks the year; the database refuses the day.
      {"date 1997-02-29", 7, 9, Dt(1997, 2, 29), 0, 0, 1, "d", {3, 1, 1847}, nullptr},
      {"date 1996-02-29", 7, 9, Dt(1996, 2, 29), 0, 0, 1, "d", kOk, "1996-02-29 00:00:00"},
      {"date month 13", 7, 9, Dt(1996, 13, 1), 0, 0, 1, "d", kField, nullptr},
      {"date as text", 7, 12, Dt(1996, 2, 29), 0, 0, 1, "c", kOk, "1996-02-29"},
      {"date to TIME", 7, 10, Dt(1996, 2, 29), 0, 0, 1, "d", kType, nullptr},
      {"date to TIMESTAMP", 7, 11, Dt(1999, 12, 31), 0, 0, 1, "d", kOk, "1999-12-31 00:00:00"},
      {"date to INTEGER", 7, 4, Dt(1999, 12, 31), 0, 0, 1, "d", kType, nullptr},
      {"time 25:00:00", 6, 10, Dt(0, 0, 0, 25), 0, 0, 1, "d", kField, nullptr},
      {"time as text", 6, 1, Dt(0, 0, 0, 7, 8, 9), 0, 0, 1, "c", kOk, "07:08:09"},
      {"time to DATE", 6, 9, Dt(0, 0, 0, 7, 8, 9), 0, 0, 1, "d", kType, nullptr},
      {"timestamp to DATE", 8, 9, Dt(1996, 2, 29, 10, 20, 30), 0, 0, 1, "d", kWarn,
       "1996-02-29 00:00:00"},
      {"timestamp midnight to DATE", 8, 9, Dt(1996, 2, 29), 0, 0, 1, "d", kOk,
       "1996-02-29 00:00:00"},
      {"timestamp with fraction", 8, 11, Dt(2001, 5, 6, 7, 8, 9, 500), 0, 0, 1, "d", kWarn,
       "2001-05-06 07:08:09"},
      {"timestamp as text", 8, 12, Dt(2001, 5, 6, 7, 8, 9), 0, 0, 1, "c", kOk,
       "2001-05-06 07:08:09"},
      {"NULL date with a bad day", 7, 9, Dt(1996, 2, 30), 0, 0, 0, "d", kOk, "<null>"},
      // Character values.
      {"text 12.5.3 to INTEGER", 9, 4, Var("12.5.3"), 6, 0, 1, "n", kDigits, nullptr},
      {"text -12 to INTEGER", 9, 4, Var("-12"), 3, 0, 1, "n", kOk, "-12"},
      {"text +12 to INTEGER", 9, 4, Var("+12"), 3, 0, 1, "n", kOk, "12"},
      {"text 12-3 to INTEGER", 9, 4, Var("12-3"), 4, 0, 1, "n", kDigits, nullptr},
      {"text 2.5 to SMALLINT", 9, 5, Var("2.5"), 3, 0, 1, "n", kWarn, "2.5"},
      {"text 40000 to SMALLINT", 9, 5, Var("40000"), 5, 0, 1, "n", kRange, nullptr},
      {"text 99999 to NUMERIC", 9, 2, Var("99999"), 5, 0, 1, "n", kOk, "99999"},
      {"text 1e5 to DOUBLE", 9, 8, Var("1e5"), 3, 0, 1, "n", kDigits, nullptr},
      {"date text to TIMESTAMP", 9, 11, Var("1996-02-29"), 10, 0, 1, "d", kWarn,
       "1996-02-29 00:00:00"},
      {"date text 1996-2-29", 9, 11, Var("1996-2-29"), 9, 0, 1, "d", kField, nullptr},
      {"date text with time to DATE", 9, 9, Var("1996-02-29 10:20:30"), 19, 0, 1, "d", kWarn,
       "1996-02-29 00:00:00"},
      {"date text with time to TIMESTAMP", 9, 11, Var("1996-02-29 10:20:30"), 19, 0, 1, "d", kOk,
       "1996-02-29 10:20:30"},
      {"date text 1996-02-30", 9, 9, Var("1996-02-30"), 10, 0, 1, "d", kField, nullptr},
      {"date text 24:00:00", 9, 10, Var("24:00:00"), 8, 0, 1, "d", kField, nullptr},
      {"date text with a bad fraction", 9, 11, Var("1996-02-29 10:20:30.5x"), 22, 0, 1, "d", kField,
       nullptr},
      {"time text alone to DATE", 9, 9, Var("10:20:30"), 8, 0, 1, "d", kField, nullptr},
      {"date text alone to TIME", 9, 10, Var("1996-02-29"), 10, 0, 1, "d", kField, nullptr},
      {"text 300 bytes to CHAR", 9, 1, Var(ch300), 300, 0, 1, "c", kWarn, ch300.c_str()},
      {"text to VARCHAR", 9, 12, Var("hello"), 5, 0, 1, "c", kOk, "hello"},
      {"text to LONGVARCHAR", 9, -1, Var("long text"), 9, 0, 1, "l", kOk, "long text"},
      {"empty text to LONGVARCHAR", 9, -1, Var(""), 0, 0, 1, "c", kOk, "<null>"},
      {"NULL text", 9, 12, {}, 0, 0, 0, "c", kOk, "<null>"},
      // Binary values.
      {"3 bytes to INTEGER", 10, 4, Var(bin3), 3, 0, 1, "n", kRange, nullptr},
      {"4 bytes to INTEGER", 10, 4,
       Var(std::string(reinterpret_cast<const char *>(I4(-5).data()), 4)), 4, 0, 1, "n", kOk, "-5"},
      {"byte 2 to BIT", 10, -7, Var("\x02"), 1, 0, 1, "n", kRange, nullptr},
      {"8 bytes to FLOAT", 10, 6,
       Var(std::string(reinterpret_cast<const char *>(F8(2.5).data()), 8)), 8, 0, 1, "n", kOk,
       "2.5"},
      {"4 bytes to DOUBLE", 10, 8,
       Var(std::string(reinterpret_cast<const char *>(F4(1.5f).data()), 4)), 4, 0, 1, "n", kOk,
       "1.5"},
      {"5 bytes to REAL", 10, 7, Var("12345"), 5, 0, 1, "n", kRange, nullptr},
      {"6 bytes to DATE", 10, 9, Var("123456"), 6, 0, 1, "d", kRange, nullptr},
      {"bytes with a NUL to VARCHAR", 10, 12, Var(nul3), 3, 0, 1, "c", kOk, "a\0b"},
      {"bytes to VARBINARY", 10, -3, Var(bin3), 3, 0, 1, "r", kOk, "010203"},
      {"bytes to BINARY", 10, -2, Var(bin3), 3, 0, 1, "r", kOk, "010203"},
      {"bytes to LONGVARBINARY", 10, -4, Var(bin3), 3, 0, 1, "r", kOk, "010203"},
      // WireTypes without a member.
      {"WireType 0", 0, 12, I4(1), 0, 0, 1, "n", kWire, nullptr},
      {"WireType 15", 15, 12, Var("ab"), 2, 0, 1, "c", kWire, nullptr},
  };
  for (const StoreCase &k : cases) {
    Triple triple{};
    std::string got = StoreAndRead(k, triple);
    EXPECT_EQ(triple, k.triple) << k.what;
    if (k.stored != nullptr) {
      // strlen would stop at the NUL inside "a\0b" and compare just "a", so this one case compares
      // 3 bytes.
      size_t n = std::string(k.what) == "bytes with a NUL to VARCHAR" ? 3 : std::strlen(k.stored);
      EXPECT_EQ(got, std::string(k.stored, n)) << k.what;
    } else {
      EXPECT_EQ(got, "<refused>") << k.what;
    }
  }
}

TEST_F(Params, TimeTakesTodaysDate) {
  // stored is nullptr here only to skip the table's check; the result is compared to Today below.
  StoreCase k{"time to TIMESTAMP", 6, 11, Dt(0, 0, 0, 10, 20, 30), 0, 0, 1, "d", kOk, nullptr};
  Triple triple{};
  // The date is read before and after the store, since the store may run across midnight.
  std::string before = Today(10, 20, 30);
  std::string got = StoreAndRead(k, triple);
  EXPECT_EQ(triple, kOk);
  // The day may turn between the two readings of the clock.
  EXPECT_TRUE(got == before || got == Today(10, 20, 30)) << got;
}

TEST_F(Params, RefusedValueKeepsEarlierBinding) {
  OraStmtSlot &slot = *QelSlot(s);
  ASSERT_EQ(oparse(&slot.Cda, "INSERT INTO p (n) VALUES (:1)", -1, 0, 2), 0);
  // 42 as a signed 4-byte value is accepted. 70000 as an unsigned 4-byte value for SMALLINT is
  // then refused with kRange, and the execute must still insert 42.
  std::vector<unsigned char> good = I4(42), bad = I4(70000);
  ASSERT_EQ(StoreData(s, 3, 4, 1, good.data(), 4, 0, 0, 1), 0);
  EXPECT_NE(StoreData(s, 13, 5, 1, bad.data(), 4, 0, 0, 1), 0);
  EXPECT_EQ(CurrentTriple(), kRange);
  ASSERT_EQ(oexec(&slot.Cda), 0);
  EXPECT_EQ(Value("SELECT n FROM p"), "42");
}

TEST_F(Params, StoredValueStaysAsItArrived) {
  // A conversion never changes the value handed in, so a set can be bound
  // again.
  OraStmtSlot &slot = *QelSlot(s);
  ASSERT_EQ(oparse(&slot.Cda, "INSERT INTO p (d) VALUES (:1)", -1, 0, 2), 0);
  std::vector<unsigned char> text = Var("1996-02-29"), copy = text;
  std::vector<unsigned char> date = Dt(1996, 2, 29), dateCopy = date;
  // Text to DATE and a date to VARCHAR both convert. Comparing the buffers with their copies
  // afterwards shows neither input was rewritten in place.
  ASSERT_EQ(StoreData(s, 9, 9, 1, text.data(), 10, 0, 0, 1), 0);
  ASSERT_EQ(StoreData(s, 7, 12, 1, date.data(), 19, 0, 0, 1), 0);
  EXPECT_EQ(text, copy);
  EXPECT_EQ(date, dateCopy);
}

// ---------------------------------------------------------------------------
// Parameter records (request 1013).

struct Record {
  // set and param are 1-based. The flag defaults to 1, a single value; 0 marks NULL and 2 marks a
  // piece appended to the value before.
  int set, param, wire, sqlType, precision = 0, scale = 0, flag = 1;
  std::string value; // the encoded value bytes (after the data flag)
};

// Network byte order through htons; Put2(-1) writes two 0xff bytes.
void Put2(std::string &out, int v) {
  uint16_t x = htons(static_cast<uint16_t>(v));
  out.append(reinterpret_cast<const char *>(&x), 2);
}
// Network byte order through htonl; Put4(-1) writes four 0xff bytes and 0x7fffffff is the largest
// positive length.
void Put4(std::string &out, long long v) {
  uint32_t x = htonl(static_cast<uint32_t>(v));
  out.append(reinterpret_cast<const char *>(&x), 4);
}
// A 4-byte length followed by the bytes: Text4("abc") is 7 bytes. Text2 below uses a 2-byte
// length.
std::string Text4(const std::string &s) {
  std::string out;
  Put4(out, static_cast<long long>(s.size()));
  return out + s;
}
std::string Text2(const std::string &s) {
  std::string out;
  Put2(out, static_cast<int>(s.size()));
  return out + s;
}
std::string Int4Value(int v) {
  std::string out;
  Put4(out, v);
  return out;
}

// Six 2-byte fields followed by a 4-byte zero, 16 bytes in all.
std::string Timestamp(int y, int mo, int d, int h, int mi, int s) {
  std::string out;
  for (int v : {y, mo, d, h, mi, s}) Put2(out, v);
  Put4(out, 0);
  return out;
}

// Each record is a 20-byte head followed by its value bytes. The head holds set (4), param (2), a
// fixed 1 (2), wire (2), sqlType (2), precision (4), scale (2) and flag (2). RecordsCutAtEveryByte
// cuts inside both the head and the value.
std::string Encode(const std::vector<Record> &records) {
  std::string out;
  for (const Record &r : records) {
    Put4(out, r.set);
    Put2(out, r.param);
    Put2(out, 1);
    Put2(out, r.wire);
    Put2(out, r.sqlType);
    Put4(out, r.precision);
    Put2(out, r.scale);
    Put2(out, r.flag);
    out += r.value;
  }
  return out;
}

// The parameter entries of a slot, to compare before and after.
struct Arrays {
  std::vector<QelParam> params;
  // Compares the whole parameter entries. The HostileRecords case that announces more values than
  // it sends compares only lengths().
  bool operator==(const Arrays &o) const { return params == o.params; }
  std::vector<int32_t> lengths() const {
    std::vector<int32_t> out;
    for (const QelParam &e : params) out.push_back(e.Length);
    return out;
  }
};

Arrays Snapshot(const OraStmtSlot &slot) { return {slot.Params}; }

class Records : public Params {
protected:
  // Prepares an INSERT of `markers` markers into p's columns.
  void PrepareInsert(const char *sql) {
    // The text is copied into a writable buffer with its NUL, since the request takes a char
    // pointer.
    std::vector<char> text(sql, sql + std::strlen(sql) + 1);
    ASSERT_EQ(QelReqPrepare(0, s, text.data(), QEL_REQ_PREPARE), 1);
    ASSERT_EQ(CurrentTriple(), kOk);
  }
  int Bind(const std::vector<Record> &records, int nsets, int nvalues = -1) {
    std::string wire = Encode(records);
    // nvalues defaults to the number of records. A larger count announces values the request does
    // not hold.
    return BindRaw(wire, nvalues < 0 ? static_cast<int>(records.size()) : nvalues, nsets,
                   static_cast<int>(wire.size()));
  }
  int BindRaw(std::string wire, int nvalues, int nsets, int rest) {
    // The bytes sit in a block of exactly rest bytes, so reading past them
    // shows under the sanitizers.
    std::vector<char> block(wire.begin(), wire.begin() + rest);
    // rest must not exceed wire.size(). A zero-length block is passed as a null pointer.
    return QelReqBindParam(0, s, nvalues, nsets, block.empty() ? nullptr : block.data(), rest,
                           QEL_REQ_BINDPARAM);
  }
  OraStmtSlot &slot() { return *QelSlot(s); }
};

TEST_F(Records, NoValuesOneSet) {
  PrepareInsert("INSERT INTO p (n) VALUES (?)");
  // An error is set beforehand, so the checks show that the bind with no values clears it.
  QelSetError(-3, 7, 0);
  EXPECT_EQ(Bind({}, 1), 1);
  EXPECT_EQ(CurrentTriple(), kOk);
  EXPECT_EQ(slot().NbSets, 1);
  EXPECT_EQ(slot().CurSet, 1);
}

TEST_F(Records, PiecesMakeOneValue) {
  PrepareInsert("INSERT INTO p (c) VALUES (?)");
  // Flag 1 starts the value and flag 2 appends to it: 3 + 4 + 5 bytes give a length of 12.
  std::vector<Record> records = {{1, 1, 9, 12, 0, 0, 1, Text4("abc")},
                                 {1, 1, 9, 12, 0, 0, 2, Text4("defg")},
                                 {1, 1, 9, 12, 0, 0, 2, Text4("hijkl")}};
  ASSERT_EQ(Bind(records, 1), 1);
  EXPECT_EQ(CurrentTriple(), kOk);
  ASSERT_EQ(slot().Params[0].Length, 12);
  // The stored value keeps Var's layout: 4 + 12 + 1 = 17 bytes, with a zero last byte.
  ASSERT_EQ(slot().Params[0].Value.size(), 17u);
  EXPECT_EQ(slot().Params[0].Value[16], 0);
  ASSERT_EQ(oexec(&slot().Cda), 0);
  EXPECT_EQ(Value("SELECT c FROM p"), "abcdefghijkl");
}

TEST_F(Records, DateTextInPiecesIsConvertedWhole) {
  PrepareInsert("INSERT INTO p (d) VALUES (?)");
  // The second piece arrives as wire 15 with a 2-byte length, yet it extends the wire 9 text. Only
  // the joined "1996-02-29" is converted.
  std::vector<Record> records = {{1, 1, 9, 9, 0, 0, 1, Text4("1996-")},
                                 {1, 1, 15, 9, 0, 0, 2, Text2("02-29")}};
  ASSERT_EQ(Bind(records, 1), 1);
  EXPECT_EQ(CurrentTriple(), kOk);
  ASSERT_EQ(oexec(&slot().Cda), 0);
  EXPECT_EQ(Value("SELECT d FROM p"), "1996-02-29 00:00:00");
}

TEST_F(Records, ValueKinds) {
  // Two sets of one marker: set 1 is bound, set 2 only kept; both keep
  // their WireType and description.
  struct Case {
    const char *what;
    Record record;
    bool escapes;
    int wire;
    int32_t length;
    size_t bytes;
  };
  const std::string escape = " {d '1996-02-29'}";
  const std::string longEscape =
      "--(*vendor(Microsoft),product(ODBC) ts '1996-02-29 10:20:30' *)--";
  // Examples: "15 kept as 9" stores Text2("xy") as wire 9, length 2, 4+2+1 = 7 bytes. The 17-byte
  // escape becomes a 19-byte wire 7 date with scanning, and without it stays wire 9 text in 4+17+1
  // = 22 bytes.
  const Case cases[] = {
      {"NULL text keeps its length field", {0, 1, 9, 12, 0, 0, 0, Int4Value(5)}, true, 9, 0, 0},
      {"NULL integer keeps its bytes", {0, 1, 3, 4, 0, 0, 0, Int4Value(7)}, true, 3, 4, 4},
      {"15 kept as 9", {0, 1, 15, 12, 0, 0, 1, Text2("xy")}, true, 9, 2, 7},
      {"16 kept as 10", {0, 1, 16, -3, 0, 0, 1, Text2("xyz")}, true, 10, 3, 8},
      {"date escape", {0, 1, 9, 9, 0, 0, 1, Text4(escape)}, true, 7, 19, 19},
      {"date escape, no-scan", {0, 1, 9, 9, 0, 0, 1, Text4(escape)}, false, 9, 17, 22},
      {"escape with text behind", {0, 1, 9, 9, 0, 0, 1, Text4(escape + " abc")}, true, 7, 19, 19},
      {"long escape", {0, 1, 9, 11, 0, 0, 1, Text4(longEscape)}, true, 8, 19, 19},
      {"not an escape", {0, 1, 9, 12, 0, 0, 1, Text4("{x}")}, true, 9, 3, 8},
      {"short date text", {0, 1, 9, 10, 0, 0, 1, Text4("2:30")}, true, 9, 7, 12},
  };
  PrepareInsert("INSERT INTO p (c) VALUES (?)");
  for (const Case &k : cases) {
    // The scan switch is set per case, so the "no-scan" case sees the same input with scanning
    // off.
    slot().EscapeScan = k.escapes ? 1 : 0;
    Record set2 = k.record;
    set2.set = 2;
    // Set 1 gets a plain value, so only set 2 shows the kind.
    Record set1{1, 1, 9, 12, 0, 0, 1, Text4("v")};
    ASSERT_EQ(Bind({set1, set2}, 2), 1) << k.what;
    EXPECT_EQ(slot().Params[1].WireType, k.wire) << k.what;
    EXPECT_EQ(slot().Params[1].Length, k.length) << k.what;
    EXPECT_EQ(slot().Params[1].Value.size(), k.bytes) << k.what;
    EXPECT_EQ(slot().Params[1].SqlType, k.record.sqlType) << k.what;
    EXPECT_EQ(slot().Params[1].Flag, k.record.flag) << k.what;
    EXPECT_EQ(slot().Params[0].WireType, 9) << k.what;
  }
  // The short date text is refused as a bad time once it is bound.
  Record shortTime{1, 1, 9, 10, 0, 0, 1, Text4("2:30")};
  // The same short text bound as set 1 is converted at once and refused with kField.
  EXPECT_EQ(Bind({shortTime}, 1), 0);
  EXPECT_EQ(CurrentTriple(), kField);
}

TEST_F(Records, SetsGrowTheArraysOnce) {
  PrepareInsert("INSERT INTO p (n, c, d) VALUES (?, ?, ?)");
  // Prepare makes one entry per marker. Two sets make markers × sets = 6 entries, and a second
  // bind with the same counts keeps 6.
  EXPECT_EQ(slot().Params.size(), 3u);
  std::vector<Record> records;
  for (int set = 1; set <= 2; set++)
    for (int p = 1; p <= 3; p++)
      records.push_back({set, p, 3, 4, 0, 0, 1, Int4Value(set * 10 + p)});
  ASSERT_EQ(Bind(records, 2), 1);
  EXPECT_EQ(slot().Params.size(), 6u);
  EXPECT_EQ(slot().Params.size(), 6u);
  EXPECT_EQ(slot().SetRows.size(), 2u);
  EXPECT_EQ(slot().NbSets, 2);
  ASSERT_EQ(Bind(records, 2), 1);
  EXPECT_EQ(slot().Params.size(), 6u);
  int32_t v;
  // Entry (set-1)*3 + (param-1): set 2, parameter 2 is index 4 and holds 2*10+2 = 22.
  std::memcpy(&v, slot().Params[4].Value.data(), 4);
  EXPECT_EQ(v, 22);
}

TEST_F(Records, SetOneFailureStopsReading) {
  PrepareInsert("INSERT INTO p (n, c) VALUES (?, ?)");
  ASSERT_EQ(Bind({{1, 2, 9, 12, 0, 0, 1, Text4("old")}}, 1), 1);
  Arrays before = Snapshot(slot());
  // The first record is refused with kRange (70000 for SMALLINT). The second, which would replace
  // "old", is never read, so the snapshot matches.
  std::vector<Record> records = {{1, 1, 13, 5, 0, 0, 1, Int4Value(70000)},
                                 {1, 2, 9, 12, 0, 0, 1, Text4("new")}};
  EXPECT_EQ(Bind(records, 1), 0);
  EXPECT_EQ(CurrentTriple(), kRange);
  EXPECT_EQ(Snapshot(slot()), before);
}

TEST_F(Records, HostileRecordsTouchNothing) {
  PrepareInsert("INSERT INTO p (n, c) VALUES (?, ?)");
  ASSERT_EQ(Bind({{1, 1, 3, 4, 0, 0, 1, Int4Value(1)}, {1, 2, 9, 12, 0, 0, 1, Text4("kept")}}, 1),
            1);
  std::string huge;
  Put4(huge, 0x7fffffff);
  std::string negative;
  Put4(negative, -1);
  std::string negative2;
  Put2(negative2, -1);
  struct Case {
    const char *what;
    Record record;
    int nsets;
  };
  const Case cases[] = {
      {"set 0", {0, 1, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"set beyond the set count", {2, 1, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"set far beyond", {0x7fffffff, 1, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"parameter 0", {1, 0, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"parameter beyond the markers", {1, 3, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"negative parameter", {1, -1, 3, 4, 0, 0, 1, Int4Value(1)}, 1},
      {"negative length", {1, 2, 9, 12, 0, 0, 1, negative}, 1},
      {"negative short length", {1, 2, 15, 12, 0, 0, 1, negative2}, 1},
      {"length beyond the request", {1, 2, 9, 12, 0, 0, 1, huge + "ab"}, 1},
      {"flag 3 on text", {1, 2, 9, 12, 0, 0, 3, Text4("x")}, 1},
      {"flag -1 on binary", {1, 2, 16, -3, 0, 0, -1, Text2("x")}, 1},
      {"set count 0", {1, 1, 3, 4, 0, 0, 1, Int4Value(1)}, 0},
      {"set count 32768", {1, 1, 3, 4, 0, 0, 1, Int4Value(1)}, 32768},
      {"negative set count", {1, 1, 3, 4, 0, 0, 1, Int4Value(1)}, -2},
  };
  // Each hostile record or set count must be refused with kWire and leave every parameter entry as
  // it was.
  for (const Case &k : cases) {
    Arrays before = Snapshot(slot());
    EXPECT_EQ(Bind({k.record}, k.nsets), 0) << k.what;
    EXPECT_EQ(CurrentTriple(), kWire) << k.what;
    EXPECT_EQ(Snapshot(slot()), before) << k.what;
  }
  // More values announced than the request holds.
  Arrays before = Snapshot(slot());
  // The one record is valid, but announcing two values fails with kWire, and the lengths stay
  // unchanged.
  EXPECT_EQ(Bind({{1, 1, 3, 4, 0, 0, 1, Int4Value(5)}}, 1, 2), 0);
  EXPECT_EQ(CurrentTriple(), kWire);
  EXPECT_EQ(Snapshot(slot()).lengths(), before.lengths());
}

TEST_F(Records, RecordsCutAtEveryByte) {
  PrepareInsert("INSERT INTO p (n, c) VALUES (?, ?)");
  const std::vector<std::vector<Record>> streams = {
      {{1, 2, 9, 12, 0, 0, 1, Text4("hello")}},
      {{1, 2, 15, 12, 0, 0, 1, Text2("hi")}},
      {{1, 1, 8, 11, 0, 0, 1, Timestamp(1996, 2, 29, 10, 20, 30)}},
      {{1, 1, 5, 8, 0, 0, 1, std::string(8, '\0')}},
  };
  for (const auto &records : streams) {
    std::string wire = Encode(records);
    // Every prefix, from 0 bytes to one short of the whole stream, must be refused with no change.
    // Only the full length binds.
    for (size_t cut = 0; cut < wire.size(); cut++) {
      Arrays before = Snapshot(slot());
      EXPECT_EQ(BindRaw(wire, 1, 1, static_cast<int>(cut)), 0) << cut;
      EXPECT_EQ(CurrentTriple(), kWire) << cut;
      EXPECT_EQ(Snapshot(slot()), before) << cut;
    }
    EXPECT_EQ(BindRaw(wire, 1, 1, static_cast<int>(wire.size())), 1);
  }
}

TEST_F(Records, PieceOnlyExtendsTheSameKind) {
  PrepareInsert("INSERT INTO p (c) VALUES (?)");
  ASSERT_EQ(Bind({{1, 1, 10, -3, 0, 0, 1, Text4("bin")}}, 1), 1);
  // A character piece does not go behind a binary value.
  ASSERT_EQ(Bind({{1, 1, 9, 12, 0, 0, 2, Text4("txt")}}, 1), 1);
  EXPECT_EQ(slot().Params[0].Length, 3);
  EXPECT_EQ(slot().Params[0].WireType, 9);
  // A piece of the same kind does append: 3 + 4 = 7.
  ASSERT_EQ(Bind({{1, 1, 9, 12, 0, 0, 2, Text4("more")}}, 1), 1);
  EXPECT_EQ(slot().Params[0].Length, 7);
}

TEST_F(Records, ParametersAfterResetStillFit) {
  // A reset releases the arrays while the marker count stays.
  PrepareInsert("INSERT INTO p (n, c) VALUES (?, ?)");
  // Releases the parameter arrays. The next bind must rebuild them from the marker count kept by
  // the prepare.
  QelReqFreeStmt(0, s, QEL_RESET_PARAM);
  // The records arrive with parameter 2 first; each one lands by its own number.
  ASSERT_EQ(Bind({{1, 2, 9, 12, 0, 0, 1, Text4("after")}, {1, 1, 3, 4, 0, 0, 1, Int4Value(9)}}, 1),
            1);
  EXPECT_EQ(CurrentTriple(), kOk);
  ASSERT_EQ(oexec(&slot().Cda), 0);
  EXPECT_EQ(Row("SELECT n, c FROM p"), (std::vector<std::string>{"9", "after"}));
}

} // namespace
