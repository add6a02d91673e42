// Binding, defining, fetching: external types, indicators, arrays, long
// values and row ids.
#include "ocifixture.h"

#include <cstring>
#include <vector>

namespace {

// Each test gets one cursor c opened on lda and closed before the base teardown; the static
// helpers build the expected byte images of bound and fetched values.
class OciFetch : public OciTest {
protected:
  OraCda c{};
  void SetUp() override {
    OciTest::SetUp();
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  }
  void TearDown() override {
    oclose(&c);
    OciTest::TearDown();
  }
  using Bytes = std::vector<uint8_t>;
  // bytes copies n raw bytes; of copies the in-memory bytes of v, so integers and floats appear in
  // the machine's own byte order; str copies up to the first NUL, without it.
  static Bytes bytes(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
  }
  template <class T> static Bytes of(T v) { return bytes(&v, sizeof v); }
  static Bytes str(const char *s) { return bytes(s, strlen(s)); }
  // prefixed4 puts the text's length as a native 4-byte count before its bytes: "long text" gives
  // 4 bytes holding 9, then 9 characters, 13 bytes in all.
  static Bytes prefixed4(const char *s) {
    uint32_t n = static_cast<uint32_t>(strlen(s));
    Bytes b = of(n);
    Bytes t = str(s);
    b.insert(b.end(), t.begin(), t.end());
    return b;
  }
};

TEST_F(OciFetch, ExternalTypesRoundTrip) {
  ASSERT_EQ(run("create table v(x long raw)"), 0);
  const uint8_t date[7] = {119, 196, 2, 29, 11, 21, 31}; // 1996-02-29 10:20:30
  const uint8_t num[3] = {0xC2, 0x02, 0x2A};             // 141
  // Each case binds in as bindType into a column of type decl, reads it back as defType into a
  // defSize buffer, and expects out as the buffer's leading bytes and outLen as the returned
  // length.
  struct Case {
    const char *decl;
    int bindType;
    Bytes in;
    int defType, defSize;
    Bytes out;
    uint16_t outLen;
  } cases[] = {
      {"varchar2(10)", ORA_EXT_VARCHAR2, str("hello"), ORA_EXT_VARCHAR2, 10, str("hello"), 5},
      {"varchar2(10)", ORA_EXT_STRING, str("hi\0junk"), ORA_EXT_STRING, 10, bytes("hi", 3), 2},
      {"varchar2(10)", ORA_EXT_CHARZ, bytes("ab", 3), ORA_EXT_CHARZ, 5, bytes("ab  ", 5), 4},
      {"char(4)", ORA_EXT_CHAR, str("ab"), ORA_EXT_CHAR, 4, str("ab  "), 4},
      {"number(3)", ORA_EXT_INTEGER, of<int8_t>(-100), ORA_EXT_INTEGER, 1, of<int8_t>(-100), 1},
      {"number(5)", ORA_EXT_INTEGER, of<int16_t>(-30000), ORA_EXT_INTEGER, 2, of<int16_t>(-30000),
       2},
      {"number(10)", ORA_EXT_INTEGER, of<int32_t>(-2000000000), ORA_EXT_INTEGER, 4,
       of<int32_t>(-2000000000), 4},
      {"number(10)", ORA_EXT_UNSIGNED, of<uint32_t>(4000000000u), ORA_EXT_UNSIGNED, 4,
       of<uint32_t>(4000000000u), 4},
      {"number(5)", ORA_EXT_UNSIGNED, of<uint16_t>(65535), ORA_EXT_UNSIGNED, 2, of<uint16_t>(65535),
       2},
      {"number(3)", ORA_EXT_UNSIGNED, of<uint8_t>(200), ORA_EXT_INTEGER, 2, of<int16_t>(200), 2},
      {"float", ORA_EXT_FLOAT, of<float>(2.5f), ORA_EXT_FLOAT, 4, of<float>(2.5f), 4},
      {"float", ORA_EXT_FLOAT, of<double>(-1e100), ORA_EXT_FLOAT, 8, of<double>(-1e100), 8},
      {"number(10,2)", ORA_EXT_FLOAT, of<double>(12.345), ORA_EXT_VARCHAR2, 12, str("12.35"), 5},
      {"number(2,2)", ORA_EXT_FLOAT, of<double>(-0.12), ORA_EXT_VARCHAR2, 4, str("-.12"), 4},
      {"number(2,2)", ORA_EXT_FLOAT, of<double>(0.5), ORA_EXT_VARCHAR2, 4, str("0.5"), 3},
      {"number", ORA_EXT_NUMBER, bytes(num, 3), ORA_EXT_INTEGER, 4, of<int32_t>(141), 4},
      {"date", ORA_EXT_DATE, bytes(date, 7), ORA_EXT_DATE, 7, bytes(date, 7), 7},
      // A DATE fetched as text reads in the session's date format.
      {"date", ORA_EXT_DATE, bytes(date, 7), ORA_EXT_STRING, 20, bytes("29-FEB-96", 10), 9},
      {"raw(4)", ORA_EXT_RAW, bytes("\0\1\2", 3), ORA_EXT_RAW, 4, bytes("\0\1\2", 3), 3},
      {"raw(4)", ORA_EXT_VARRAW, bytes("\xAB\0\xCD", 3), ORA_EXT_VARRAW, 4, bytes("\xAB\0\xCD", 3),
       3},
      {"raw(4)", ORA_EXT_RAW, bytes("\xAB\xCD", 2), ORA_EXT_STRING, 5, bytes("ABCD", 5), 4},
      {"long", ORA_EXT_LONGVARCHAR, prefixed4("long text"), ORA_EXT_LONGVARCHAR, 20,
       prefixed4("long text"), 9},
      {"long raw", ORA_EXT_LONGVARRAW, prefixed4("\1\2"), ORA_EXT_LONGVARRAW, 20, prefixed4("\1\2"),
       2},
  };
  int n = 0;
  // Each case gets a fresh table r0, r1, ... so every select sees exactly the one row just
  // inserted.
  for (const Case &k : cases) {
    std::string table = "r" + std::to_string(n++);
    ASSERT_EQ(run(("create table " + table + "(x " + k.decl + ")").c_str()), 0);
    ASSERT_EQ(oparse(&c, ("insert into " + table + " values(:1)").c_str(), -1, 0, 2), 0);
    // LONG VARCHAR and LONG VARRAW values are bound with length -1, since their bytes carry their
    // own 4-byte length prefix; the others pass the vector's size.
    int len = k.bindType == ORA_EXT_LONGVARCHAR || k.bindType == ORA_EXT_LONGVARRAW
                  ? -1
                  : static_cast<int>(k.in.size());
    ASSERT_EQ(obndrn(&c, 1, k.in.data(), len, k.bindType, -1, nullptr, nullptr, -1, -1), 0)
        << k.decl;
    ASSERT_EQ(oexec(&c), 0) << k.decl << " " << k.bindType;
    EXPECT_EQ(c.rpc, 1u);

    ASSERT_EQ(oparse(&c, ("select x from " + table).c_str(), -1, 1, 2), 0);
    // The buffer is prefilled with 0xEE so bytes the fetch leaves alone stay visible; only the
    // first out.size() bytes are compared, which takes in a terminator where out includes one:
    // str("hi\0junk") binds just "hi", and the STRING define must give "hi" plus NUL with length
    // 2.
    Bytes buf(k.defSize, 0xEE);
    // ind and rcode start at non-zero values so the checks below prove the fetch set them to 0.
    int16_t ind = 99;
    uint16_t rlen = 0, rcode = 99;
    ASSERT_EQ(
        odefin(&c, 1, buf.data(), k.defSize, k.defType, -1, &ind, nullptr, -1, -1, &rlen, &rcode),
        0);
    ASSERT_EQ(oexec(&c), 0);
    ASSERT_EQ(ofetch(&c), 0) << k.decl << " " << k.defType;
    EXPECT_EQ(ind, 0) << k.decl;
    EXPECT_EQ(rcode, 0) << k.decl;
    EXPECT_EQ(rlen, k.outLen) << k.decl << " " << k.defType;
    // A CHARZ define pads with blanks and ends with a NUL: "ab" into 5 bytes comes back as "ab  "
    // plus NUL with length 4, while RAW \xAB\xCD read as STRING gives the hex text "ABCD" plus
    // NUL.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + k.out.size()), k.out) << k.decl << " " << k.defType;
    // The table holds one row, so the next fetch must report no data.
    EXPECT_EQ(ofetch(&c), ora::ErrNoData);
  }
}

// Each of the seven binds must store NULL in both columns: empty VARCHAR2, a STRING that starts
// with its NUL, a CHAR of length 0, a CHARZ of only its terminator, RAW and VARRAW of length 0,
// and a LONG VARCHAR whose 4-byte prefix counts 0 bytes.
TEST_F(OciFetch, EmptyValuesBindAsNull) {
  ASSERT_EQ(run("create table e(s varchar2(5), r raw(4))"), 0);
  const uint8_t zero[4] = {0, 0, 0, 0};
  struct Case {
    const char *sql;
    const void *buf;
    int len, type;
  } cases[] = {
      {"insert into e(s) values(:1)", "", 0, ORA_EXT_VARCHAR2},
      {"insert into e(s) values(:1)", "", -1, ORA_EXT_STRING},
      {"insert into e(s) values(:1)", "x", 0, ORA_EXT_CHAR},
      {"insert into e(s) values(:1)", "", 1, ORA_EXT_CHARZ},
      {"insert into e(r) values(:1)", zero, 0, ORA_EXT_RAW},
      {"insert into e(r) values(:1)", zero, 0, ORA_EXT_VARRAW},
      {"insert into e(s) values(:1)", zero, 4, ORA_EXT_LONGVARCHAR},
  };
  for (const Case &k : cases) {
    ASSERT_EQ(oparse(&c, k.sql, -1, 0, 2), 0);
    ASSERT_EQ(obndrn(&c, 1, static_cast<const uint8_t *>(k.buf), k.len, k.type, -1, nullptr,
                     nullptr, -1, -1),
              0)
        << k.type;
    ASSERT_EQ(oexec(&c), 0) << k.type;
  }
  // Seven inserts and a count of 7 means no bind stored a value in s or r.
  EXPECT_EQ(value("select count(*) from e where s is null and r is null"), "7");
}

// A value bound for a CHAR column is stored padded with blanks to the
// column's length in bytes, whatever its type, and one too long is refused.
TEST_F(OciFetch, BoundCharValuesStoredPadded) {
  // Column n exists for case 7, whose 1.25 must be stored as 1.3 at NUMBER(4,1), as the last check
  // reads.
  ASSERT_EQ(run("create table p(k number, c char(6), n number(4,1))"), 0);
  const int32_t number = 17;
  struct Case {
    int key;
    const char *sql;
    const void *buf;
    int len, type;
    int rc;
    const char *stored; // c as stored, in brackets
  } cases[] = {
      {1, "insert into p(k, c) values(1, :1)", "ab", -1, ORA_EXT_STRING, 0, "[ab    ]"},
      {2, "insert into p(k, c) values(2, :1)", "abcdef", -1, ORA_EXT_STRING, 0, "[abcdef]"},
      {3, "insert into p(k, c) values(3, :1)", "abcdefg", -1, ORA_EXT_STRING, ora::ErrValueTooLarge,
       "<1403>"},
      {4, "insert into p(k, c) values(4, :1)", "\xc3\xa9", -1, ORA_EXT_STRING, 0, "[\xc3\xa9    ]"},
      {5, "insert into p(k, c) values(5, :1)", "", -1, ORA_EXT_STRING, 0, "<null>"},
      {6, "insert into p(k, c) values(6, :1)", "42", 2, ORA_EXT_CHAR, 0, "[42    ]"},
      {7, "insert into p(k, n, c) values(7, 1.25, :1)", "x", -1, ORA_EXT_STRING, 0, "[x     ]"},
      {8, "insert into p(c, k) values(:1, 8)", "ab ", -1, ORA_EXT_STRING, 0, "[ab    ]"},
      {9, "insert into p values(9, :1, null)", "a", -1, ORA_EXT_STRING, 0, "[a     ]"},
      {10, "insert into p(k, c) values(10, :1)", &number, 4, ORA_EXT_INTEGER, 0, "[17    ]"},
  };
  // A refused insert, as with the 7 bytes of case 3, stores no row, so its query finds nothing and
  // value() gives "<1403>"; the two-byte UTF-8 text of case 4 is padded with four blanks to fill 6
  // bytes.
  for (const Case &k : cases) {
    ASSERT_EQ(oparse(&c, k.sql, -1, 0, 2), 0);
    ASSERT_EQ(obndrn(&c, 1, static_cast<const uint8_t *>(k.buf), k.len, k.type, -1, nullptr,
                     nullptr, -1, -1),
              0)
        << k.sql;
    EXPECT_EQ(oexec(&c), k.rc) << k.sql;
    // The brackets make trailing blanks visible in the fetched text, and nvl2 turns a NULL c into
    // "<null>".
    const std::string query =
        "select nvl2(c, '[' || c || ']', '<null>') from p where k = " + std::to_string(k.key);
    EXPECT_EQ(value(query.c_str()), k.stored) << k.sql;
  }
  EXPECT_EQ(value("select n from p where k = 7"), "1.3");
}

// Every bind in the case table targets marker 2, the DATE, and each is refused with its own code:
// a day or month out of range, a DATE of 6 bytes, an INTEGER of 3 bytes, an unknown type 999 and a
// VARRAW length of -2.
TEST_F(OciFetch, BindRefusalsAndMarkers) {
  ASSERT_EQ(run("create table t(a number, d date)"), 0);
  ASSERT_EQ(oparse(&c, "insert into t values(:1, :2)", -1, 0, 2), 0);
  const uint8_t badDay[7] = {119, 197, 2, 29, 1, 1, 1}; // 1997-02-29
  const uint8_t badMonth[7] = {119, 196, 13, 1, 1, 1, 1};
  struct Case {
    const void *buf;
    int len, type, rc;
  } cases[] = {
      {badDay, 7, ORA_EXT_DATE, ora::ErrBadDay},
      {badMonth, 7, ORA_EXT_DATE, ora::ErrBadMonth},
      {badMonth, 6, ORA_EXT_DATE, ora::ErrBadLength},
      {"abc", 3, ORA_EXT_INTEGER, ora::ErrBadLength},
      {"ab", 2, 999, ora::ErrInconsistentTypes},
      {"\5\0a", -2, ORA_EXT_VARRAW, ora::ErrBadLength},
  };
  for (const Case &k : cases)
    EXPECT_EQ(obndrn(&c, 2, static_cast<const uint8_t *>(k.buf), k.len, k.type, -1, nullptr,
                     nullptr, -1, -1),
              k.rc);
  int32_t v = 7;
  // The statement has no :3, so the bind is refused.
  EXPECT_EQ(obndrn(&c, 3, reinterpret_cast<uint8_t *>(&v), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1),
            ora::ErrBadVariable);
  ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<uint8_t *>(&v), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1),
            0);
  // Every bind of :2 so far was refused, so :2 is still unbound and the execution fails.
  EXPECT_EQ(oexec(&c), ora::ErrNotAllBound);
  int16_t null = -1;
  // An indicator of -1 binds NULL, so no buffer is needed.
  ASSERT_EQ(obndrn(&c, 2, nullptr, 0, ORA_EXT_DATE, -1, &null, nullptr, -1, -1), 0);
  v = 8; // the value was copied when bound
  ASSERT_EQ(oexec(&c), 0);
  // A bind with type 0 and no buffer leaves :2 unbound again, as the next execution's failure
  // shows.
  ASSERT_EQ(obndrn(&c, 2, nullptr, 0, 0, -1, nullptr, nullptr, -1, -1), 0);
  EXPECT_EQ(oexec(&c), ora::ErrNotAllBound);
  // Only the execution with the NULL date stored a row, and it holds 7, not 8.
  EXPECT_EQ(value("select a from t where d is null"), "7");
}

TEST_F(OciFetch, MarkersOutOfOrderAndRepeatedAfterTheFirstExecution) {
  // Once compiled, a marker is found among the statement's parameters
  // wherever it stands; one it does not have is refused.
  ASSERT_EQ(run("create table m(a number(5), b number(5), c number(5))"), 0);
  ASSERT_EQ(oparse(&c, "insert into m values (:3, :1, :3)", -1, 0, 2), 0);
  auto bind = [&](int marker, int32_t v) {
    return obndrn(&c, marker, reinterpret_cast<uint8_t *>(&v), 4, ORA_EXT_INTEGER, -1, nullptr,
                  nullptr, -1, -1);
  };
  // The three rounds store (30, 10, 30), (31, 11, 31) and (32, 12, 32): in each, a equals c and b
  // is a - 20, so the count is 3.
  for (int32_t round = 0; round < 3; round++) {
    ASSERT_EQ(bind(1, 10 + round), 0) << round;
    ASSERT_EQ(bind(3, 30 + round), 0) << round;
    // Markers 2 and 4 are only tried after the first execution.
    if (round > 0) {
      EXPECT_EQ(bind(2, 1), ora::ErrBadVariable);
      EXPECT_EQ(bind(4, 1), ora::ErrBadVariable);
    }
    ASSERT_EQ(oexec(&c), 0) << round;
  }
  EXPECT_EQ(value("select count(*) from m where a = c and b = a - 20"), "3");
}

TEST_F(OciFetch, BindingAgainReplacesTheValueUnlessRefused) {
  // Each execution runs with the value bound last: longer, shorter, NULL,
  // another type; a refused bind leaves the value before it.
  ASSERT_EQ(run("create table b(k number(10), v varchar2(30))"), 0);
  ASSERT_EQ(oparse(&c, "insert into b values (:1, :2)", -1, 0, 2), 0);
  const uint8_t date[7] = {119, 196, 2, 29, 11, 21, 31};   // 1996-02-29 10:20:30
  const uint8_t date2[7] = {120, 101, 12, 31, 24, 60, 60}; // 2001-12-31 23:59:59
  const uint8_t badDay[7] = {119, 197, 2, 29, 1, 1, 1};    // 1997-02-29
  const int32_t seven = 7;
  const int16_t null = -1;
  struct Case {
    const void *buf;
    int len, type;
    const int16_t *ind;
    int rc;
  } cases[] = {
      {"a long text of twenty", 21, ORA_EXT_CHAR, nullptr, 0},
      {"short", -1, ORA_EXT_STRING, nullptr, 0},
      {"abc", 3, ORA_EXT_INTEGER, nullptr, ora::ErrBadLength},
      {nullptr, 0, ORA_EXT_CHAR, &null, 0},
      {&seven, 4, ORA_EXT_INTEGER, nullptr, 0},
      {date, 7, ORA_EXT_DATE, nullptr, 0},
      {"\5\0a", -2, ORA_EXT_VARRAW, nullptr, ora::ErrBadLength},
      {"again text", 10, ORA_EXT_CHAR, nullptr, 0},
      {date2, 7, ORA_EXT_DATE, nullptr, 0},
      {badDay, 7, ORA_EXT_DATE, nullptr, ora::ErrBadDay},
      {date, 7, ORA_EXT_DATE, nullptr, 0},
  };
  // k is bound again after each increment, so the rows get keys 1 to 11 in case order, which the
  // reads below rely on.
  int32_t k = 0;
  ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<uint8_t *>(&k), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1),
            0);
  for (const Case &x : cases) {
    k++;
    ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<uint8_t *>(&k), 4, ORA_EXT_INTEGER, -1, nullptr,
                     nullptr, -1, -1),
              0);
    EXPECT_EQ(obndrn(&c, 2, static_cast<const uint8_t *>(x.buf), x.len, x.type, -1,
                     const_cast<int16_t *>(x.ind), nullptr, -1, -1),
              x.rc);
    // Every execution succeeds, including after a refused bind: row 3 keeps "short" from row 2,
    // row 7 keeps the DATE of row 6, and row 10 keeps date2 from row 9.
    ASSERT_EQ(oexec(&c), 0);
  }
  // A DATE bound into the text column is written in the session's date
  // format.
  const char *want[] = {"a long text of twenty",
                        "short",
                        "short",
                        "NULL",
                        "7",
                        "29-FEB-96",
                        "29-FEB-96",
                        "again text",
                        "31-DEC-01",
                        "31-DEC-01",
                        "29-FEB-96"};
  for (int n = 1; n <= 11; n++) {
    const std::string q = "select nvl(v, 'NULL') from b where k = " + std::to_string(n);
    EXPECT_EQ(value(q.c_str()), want[n - 1]) << n;
  }
}

// Each statement runs on its own cursor x, opened and closed per case, so no cursor state carries
// over between cases.
TEST_F(OciFetch, StoredRowsAreRoundedAndPaddedOnEveryRoad) {
  // NUMBER(p,s) values round to their scale and CHAR(n) values are padded
  // to n bytes however they are written; a row with nothing to round or
  // pad is stored as given; a value past its precision is refused.
  ASSERT_EQ(run("create table r(k number(4), n number(6,2), i number(4), c char(5),"
                " v varchar2(5))"),
            0);
  const float quarter = 2.5f, third = 0.334f;
  struct Case {
    const char *sql;
    const void *bound; // :1 as a FLOAT, when given
    int rc;
  } cases[] = {
      {"insert into r values (1, 1.234, 5, 'ab', 'x')", nullptr, 0},
      {"insert into r values (2, 1.235, 5.5, 'abcde', 'xy')", nullptr, 0},
      {"insert into r values (3, '3.14159', '-7.5', 'a', 'a')", nullptr, 0},
      {"insert into r values (4, 7, 8, NULL, NULL)", nullptr, 0},
      {"insert into r values (5, :1, :1, 'q', 'q')", &quarter, 0},
      {"insert into r values (6, :1, 1, 'q', 'q')", &third, 0},
      {"insert into r (k, c, n) select 7, 'z', 0.005 from dual", nullptr, 0},
      {"insert into r (k, n) values (8, 12345.678)", nullptr, ora::ErrPrecision},
      {"insert into r (k, c) values (9, 'toolong')", nullptr, ora::ErrValueTooLarge},
      {"update r set n = n / 3, c = 'u' where k = 1", nullptr, 0},
      {"update r set v = 'w' where k = 2", nullptr, 0},
      {"update r set i = i + 0.4 where k = 4", nullptr, 0},
      {"update r set n = 9999.999 where k = 4", nullptr, ora::ErrPrecision},
      {"insert into r (k, n, c) values (10, 1.5, 'p    ')", nullptr, 0},
  };
  for (const Case &k : cases) {
    OraCda x{};
    ASSERT_EQ(oopen(&x, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&x, k.sql, -1, 0, 2), 0) << k.sql;
    if (k.bound) {
      ASSERT_EQ(obndrn(&x, 1, static_cast<const uint8_t *>(k.bound), 4, ORA_EXT_FLOAT, -1, nullptr,
                       nullptr, -1, -1),
                0);
    }
    // Worked rows: 1.234 is stored as 1.23 and then divided by 3 and rounded to .41, 1.235 rounds
    // to 1.24, 5.5 into NUMBER(4) rounds to 6, '-7.5' to -8, 8 + 0.4 stays 8, and 0.005 rounds to
    // .01. 12345.678 and 9999.999 round to seven digits, which NUMBER(6,2) refuses.
    EXPECT_EQ(oexec(&x), k.rc) << k.sql;
    oclose(&x);
  }
  // A NULL concatenates as nothing, so row 4's NULL c and v end in "||"; row 5 bound 2.5 to both
  // markers, giving 2.5 in n and 3 in i.
  const char *want[] = {"1|.41|5|u    |x", "2|1.24|6|abcde|w", "3|3.14|-8|a    |a",
                        "4|7|8||",         "5|2.5|3|q    |q",  "6|.33|1|q    |q",
                        "7|.01||z    |",   "10|1.5||p    |"};
  std::vector<std::string> got;
  for (int key : {1, 2, 3, 4, 5, 6, 7, 10}) {
    const std::string q = "select k || '|' || n || '|' || i || '|' || c || '|' || v"
                          " from r where k = " +
                          std::to_string(key);
    got.push_back(value(q.c_str()));
  }
  EXPECT_EQ(got, std::vector<std::string>(std::begin(want), std::end(want)));
  // Rows 8 and 9 were refused, leaving eight of the ten keyed rows.
  EXPECT_EQ(value("select count(*) from r"), "8");
}

TEST_F(OciFetch, RoundingPaddingAndDatesOfValuesInTheirForm) {
  // ROUND and TRUNC of numbers already within their places, CHAR values
  // padded on insert and DATE texts read on insert give what any other
  // value of their kind gives.
  ASSERT_EQ(run("create table f(k number(4), c char(6), d date)"), 0);
  const char *inserts[] = {
      "insert into f values (1, 'ab', '1996-02-29 10:20:30')",
      "insert into f values (2, 'abcdef', '1996-02-29')",
      "insert into f values (3, '', '2000-12-31 23:59:59')",
      "insert into f values (4, ' ', NULL)",
      "insert into f values (5, 'x', '0001-01-01 00:00:00')",
      "insert into f values (6, 'v', '1996-2-29 10:20:30')",
      "insert into f values (7, 'y', '1997-02-29 10:20:30')",
      "insert into f values (8, 'z', '1996-02-29 24:00:00')",
      "insert into f values (9, 'w', '29-FEB-96')",
  };
  std::vector<int> rcs;
  // Each insert's return code is collected, so the checks below still see which rows were stored;
  // keys 6, 7 and 8 are refused, and key 3's empty text stores a NULL c.
  for (const char *sql : inserts) rcs.push_back(run(sql));
  EXPECT_EQ(rcs, (std::vector<int>{0, 0, 0, 0, 0, 1843, ora::ErrBadDay, 1850, 0}));
  // CHAR values bound: padded to 6 bytes, an empty one NULL, a longer one
  // refused.
  OraCda b{};
  ASSERT_EQ(oopen(&b, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&b, "insert into f (k, c) values (:1, :2)", -1, 0, 2), 0);
  const char *texts[] = {"ab", "abcdef", "", " ", "\xc3\xa9", "abcdefg", "a b"};
  std::vector<int> bound;
  // Keys 20 to 26 pair with texts; only oexec's codes are collected, and only the 7-byte "abcdefg"
  // is refused for CHAR(6).
  for (int32_t k = 20; k < 27; k++) {
    const char *t = texts[k - 20];
    obndrn(&b, 1, reinterpret_cast<uint8_t *>(&k), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr, -1,
           -1);
    obndrn(&b, 2, reinterpret_cast<const uint8_t *>(t), static_cast<int>(strlen(t)), ORA_EXT_CHAR,
           -1, nullptr, nullptr, -1, -1);
    bound.push_back(oexec(&b));
  }
  oclose(&b);
  EXPECT_EQ(bound, (std::vector<int>{0, 0, 0, 0, 0, ora::ErrValueTooLarge, 0}));
  const char *queries[] = {
      "select round(5, 2) || ' ' || round(-7) || ' ' || trunc(12, 0) from dual",
      "select round(1.25, 2) || ' ' || round(1.25, 1) || ' ' || trunc(1.25, 1) from dual",
      "select round(2.5) || ' ' || round(-2.5, 0) || ' ' || trunc(-2.5) from dual",
      "select round(1234, -2) || ' ' || trunc(1299, -2) || ' ' || round(15, -1) from dual",
      "select round(0.1, 1) || ' ' || round(0.1, 16) || ' ' || round(3, 99) from dual",
      "select round(1e20, 3) || ' ' || round(-0.0, 2) || ' ' || round(5, 2.7) from dual",
      "select round(1.005, 2) || ' ' || round(1.5, 64) || ' ' || round(7.25, 65) from dual",
      "select count(*) from f where c = rpad(c, 6)",
      "select count(*) from f where k >= 20 and length(c) = 6",
      "select max(case when k = 20 then c end) || '|' || max(case when k = 22 then k end) ||"
      " '|' || max(case when k = 23 then c end) || '|' || max(case when k = 24 then c end) ||"
      " '|' || max(case when k = 26 then c end) from f",
      "select k || '[' || c || ']' || d from f where k = 1",
      "select k || '[' || c || ']' || d from f where k = 3",
      "select k || '[' || c || ']' || d from f where k = 9",
      "select to_char(d, 'YYYY-MM-DD HH24:MI:SS') from f where k = 2",
      "select to_char(d, 'YYYY-MM-DD HH24:MI:SS') from f where k = 5",
      "select to_char(d, 'YYYY-MM-DD HH24:MI:SS') from f where k = 9",
  };
  std::vector<std::string> got;
  for (const char *q : queries) got.push_back(value(q));
  // The count of 10 is rows 1, 2, 4, 5, 9 and bound keys 20, 21, 23, 24, 26: key 3 and key 22 hold
  // NULL, and keys 6, 7, 8 and 25 were never stored. Of the five bound values, key 24's two-byte
  // character fills six bytes with four blanks and is the one the length test does not count. A
  // date text with no time reads as midnight.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "5 -7 12", "1.25 1.3 1.2", "3 -3 -2", "1200 1200 20", ".1 .1 3", "1e+20 0 5",
                     "1.01 1.5 7.25", "10", "4", "ab    |22|      |\xC3\xA9    |a b   ",
                     "1[ab    ]29-FEB-96", "3[]31-DEC-00", "9[w     ]29-FEB-96",
                     "1996-02-29 00:00:00", "0001-01-01 00:00:00", "1996-02-29 00:00:00"}));
}

TEST_F(OciFetch, WritesUseTheirBoundTextsUntilTheyEnd) {
  // An UPDATE reads its bound texts for every row it changes; the same text
  // kept for a new cursor runs with that cursor's values; a query bound
  // again while its rows are read keeps the values it was executed with.
  ASSERT_EQ(run("create table w(k number(4), v varchar2(30))"), 0);
  // bindText binds a std::string as CHAR with its exact length, without a terminator.
  auto bindText = [](OraCda &x, int n, const std::string &t) {
    return obndrn(&x, n, reinterpret_cast<const uint8_t *>(t.data()), static_cast<int>(t.size()),
                  ORA_EXT_CHAR, -1, nullptr, nullptr, -1, -1);
  };
  for (int round = 0; round < 2; round++) {
    OraCda x{};
    ASSERT_EQ(oopen(&x, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&x, "insert into w values (:1, :2)", -1, 0, 2), 0);
    // Round 0 writes keys 1 to 3 and round 1 keys 11 to 13, each with k * 7 copies of 'a' + k:
    // seven 'b's, fourteen 'c's, twenty-one 'd's.
    for (int k = 1; k <= 3; k++) {
      const std::string key = std::to_string(round * 10 + k);
      ASSERT_EQ(bindText(x, 1, key), 0);
      ASSERT_EQ(bindText(x, 2, std::string(static_cast<size_t>(k * 7), 'a' + k)), 0);
      ASSERT_EQ(oexec(&x), 0);
    }
    oclose(&x);
  }
  OraCda u{};
  ASSERT_EQ(oopen(&u, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&u, "update w set v = :1 || v where v like :2 || '%'", -1, 0, 2), 0);
  ASSERT_EQ(bindText(u, 1, "new "), 0);
  ASSERT_EQ(bindText(u, 2, "bb"), 0);
  // Only keys 1 and 11 begin with "bb", so two rows change, each to "new bbbbbbb".
  ASSERT_EQ(oexec(&u), 0);
  EXPECT_EQ(u.rpc, 2u);
  oclose(&u);
  EXPECT_EQ(value("select count(*) from w where v = 'new bbbbbbb'"), "2");
  EXPECT_EQ(value("select max(v) from w where k = 13"), std::string(21, 'd'));

  OraCda q{};
  char out[32] = {};
  ASSERT_EQ(oopen(&q, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&q, "select v from w where v > :1", -1, 0, 2), 0);
  ASSERT_EQ(bindText(q, 1, "c"), 0);
  ASSERT_EQ(odefin(&q, 1, reinterpret_cast<uint8_t *>(out), sizeof out, ORA_EXT_STRING, -1, nullptr,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&q), 0);
  // All six rows are greater than "c"; the first fetched is one of the updated rows.
  ASSERT_EQ(ofetch(&q), 0);
  EXPECT_EQ(std::string(out), "new bbbbbbb");
  // Binding :1 to a text no row exceeds does not change the cursor already executed: the five
  // remaining rows still arrive.
  ASSERT_EQ(bindText(q, 1, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"), 0);
  std::vector<std::string> rest;
  while (ofetch(&q) == 0) rest.push_back(out);
  EXPECT_EQ(q.rc, ora::ErrNoData);
  const std::string c14(14, 'c'), d21(21, 'd');
  EXPECT_EQ(rest, (std::vector<std::string>{c14, d21, "new bbbbbbb", c14, d21}));
  oclose(&q);
}

TEST_F(OciFetch, PrecisionLimitsAtTheirEdges) {
  // A value that rounds to its column's scale within the precision is kept,
  // rounded; one that rounds past it is refused, whatever its sign.
  ASSERT_EQ(run("create table e(a number(4,2), c number(2,5), d number(1), f number(10))"), 0);
  struct Case {
    const char *column, *value;
    int rc;
    const char *stored;
  } cases[] = {
      {"a", "99.994", 0, "99.99"},
      {"a", "99.995", ora::ErrPrecision, nullptr},
      {"a", "-99.995", ora::ErrPrecision, nullptr},
      {"a", "49.999", 0, "50"},
      {"a", "50", 0, "50"},
      {"a", "-50.004", 0, "-50"},
      {"a", "100", ora::ErrPrecision, nullptr},
      {"c", "0.00099", 0, "0.00099"},
      {"c", "0.000995", ora::ErrPrecision, nullptr},
      {"d", "9.4", 0, "9"},
      {"d", "9.5", ora::ErrPrecision, nullptr},
      {"d", "-5", 0, "-5"},
      {"d", "4.9999", 0, "5"},
      {"f", "9999999999.4", 0, "9999999999"},
      {"f", "9999999999.5", ora::ErrPrecision, nullptr},
      {"f", "-4999999999.9", 0, "-5000000000"},
      {"f", "'12x'", ora::ErrInvalidNumber, nullptr},
  };
  // The table is emptied before each case so the read sees only this case's row or none.
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.column) + " " + k.value);
    ASSERT_EQ(run("delete from e"), 0);
    const std::string insert =
        std::string("insert into e (") + k.column + ") values (" + k.value + ")";
    // Worked edges: 99.995 at NUMBER(4,2) rounds to 100.00, five digits, and is refused; 49.999
    // rounds to 50; 9.5 at NUMBER(1) rounds to 10 and is refused while 4.9999 gives 5; 0.000995 at
    // NUMBER(2,5) rounds to .00100 and is refused.
    EXPECT_EQ(run(insert.c_str()), k.rc);
    const std::string read = std::string("select ") + k.column + " from e";
    // After a refused insert the table is empty, so value() gives "<1403>".
    EXPECT_EQ(value(read.c_str()), k.stored ? k.stored : "<1403>");
    // Only a value the insert accepted is written again by UPDATE, which must store the same
    // result.
    if (k.rc != 0) continue;
    // The same value written by an UPDATE.
    const std::string update = std::string("update e set ") + k.column + " = " + k.value;
    EXPECT_EQ(run(update.c_str()), 0);
    EXPECT_EQ(value(read.c_str()), k.stored);
  }
}

TEST_F(OciFetch, WritesStoreTheirBoundTextsWhole) {
  // A write reads its bound texts in place, the functions of its text (a
  // CHAR's pad, a DATE's check) included: a NUL inside a text, a text that
  // fills its column and a date text are stored whole.
  struct Case {
    const char *decl;
    std::string in;
    std::string out; // the stored bytes
  } cases[] = {
      {"char(6)", "ab", "ab    "},
      {"char(6)", std::string("a\0b", 3), std::string("a\0b   ", 6)},
      {"char(6)", "abcdef", "abcdef"},
      {"varchar2(10)", std::string("x\0\0y", 4), std::string("x\0\0y", 4)},
      {"varchar2(10)", std::string("\0", 1), std::string("\0", 1)},
      {"varchar2(10)", "plain", "plain"},
      {"date", "1996-02-29 10:20:30", "1996-02-29 10:20:30"},
      {"date", "1996-02-29", "1996-02-29 00:00:00"},
  };
  int n = 0;
  for (const Case &k : cases) {
    const std::string table = "tw" + std::to_string(n++);
    ASSERT_EQ(run(("create table " + table + "(x " + k.decl + ")").c_str()), 0);
    ASSERT_EQ(oparse(&c, ("insert into " + table + " values(:1)").c_str(), -1, 0, 2), 0);
    // Every text is bound as CHAR with its full length, so embedded NULs are part of the value.
    ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<const uint8_t *>(k.in.data()),
                     static_cast<int>(k.in.size()), ORA_EXT_CHAR, -1, nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(oexec(&c), 0) << k.decl;
    // (A DATE as text reads in the session's format: its stored form by
    // a format of that form.)
    const std::string x =
        k.decl == std::string("date") ? "to_char(x, 'YYYY-MM-DD HH24:MI:SS')" : "x";
    ASSERT_EQ(oparse(&c, ("select " + x + " from " + table).c_str(), -1, 0, 2), 0);
    char buf[32] = {};
    uint16_t rlen = 0;
    // The VARCHAR2 define returns the length in rlen, which lets the comparison take in NULs
    // inside the stored bytes.
    ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_VARCHAR2, -1,
                     nullptr, nullptr, -1, -1, &rlen, nullptr),
              0);
    ASSERT_EQ(oexec(&c), 0);
    ASSERT_EQ(ofetch(&c), 0) << k.decl << " " << n;
    EXPECT_EQ(std::string(buf, rlen), k.out) << k.decl << " " << n;
  }
}

// Column a has 8 characters and n is NULL, so one defined row exercises both a cut value and a
// NULL.
TEST_F(OciFetch, IndicatorsForNullAndCutValues) {
  ASSERT_EQ(run("create table t(a varchar2(10), n number(10))"), 0);
  ASSERT_EQ(run("insert into t values('abcdefgh', null)"), 0);
  ASSERT_EQ(oparse(&c, "select a, n, n from t", -1, 0, 2), 0);
  char a[5];
  int32_t n = 0, n2 = 0;
  int16_t ia = 0, in = 0;
  uint16_t la = 0, ca = 0, cn = 0;
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(a), 5, ORA_EXT_STRING, -1, &ia, nullptr, -1,
                   -1, &la, &ca),
            0);
  ASSERT_EQ(odefin(&c, 2, reinterpret_cast<uint8_t *>(&n), 4, ORA_EXT_INTEGER, -1, &in, nullptr, -1,
                   -1, nullptr, &cn),
            0);
  ASSERT_EQ(oexec(&c), 0);
  ASSERT_EQ(ofetch(&c), 0);
  // Four characters and the terminator fill the 5-byte STRING buffer; the indicator holds the full
  // length 8, the column code is the cut-value code, and bit 1 of wrn is set.
  EXPECT_STREQ(a, "abcd");
  EXPECT_EQ(ia, 8);
  EXPECT_EQ(ca, ora::ErrValueCut);
  EXPECT_EQ(c.wrn & 1, 1);
  EXPECT_EQ(in, -1);
  EXPECT_EQ(cn, ora::ErrNullFetched);

  // Without indicators a NULL or a cut value fails the fetch.
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(a), 5, ORA_EXT_STRING, -1, nullptr, nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&c, 2, reinterpret_cast<uint8_t *>(&n), 4, ORA_EXT_INTEGER, -1, &in, nullptr, -1,
                   -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(ofetch(&c), ora::ErrValueCut);
  EXPECT_EQ(c.wrn, 0);
  // Column 1 now fits, but the NULL n selected again as column 3 has no indicator, so the fetch
  // fails with the NULL code; column 2 keeps its indicator from the define above.
  char big[20];
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(big), 20, ORA_EXT_STRING, -1, nullptr,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&c, 3, reinterpret_cast<uint8_t *>(&n2), 4, ORA_EXT_INTEGER, -1, nullptr,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(ofetch(&c), ora::ErrNullFetched);
}

TEST_F(OciFetch, IntegerDefinesNeverWrap) {
  ASSERT_EQ(run("create table t(v number)"), 0);
  struct Case {
    const char *value;
    int type, size, rc;
  } cases[] = {
      {"127", ORA_EXT_INTEGER, 1, 0},
      {"128", ORA_EXT_INTEGER, 1, ora::ErrIntOverflow},
      {"-129", ORA_EXT_INTEGER, 1, ora::ErrIntOverflow},
      {"70000", ORA_EXT_INTEGER, 2, ora::ErrIntOverflow},
      {"3000000000", ORA_EXT_INTEGER, 4, ora::ErrIntOverflow},
      {"3000000000", ORA_EXT_INTEGER, 8, 0},
      {"-1", ORA_EXT_UNSIGNED, 4, ora::ErrIntOverflow},
      {"255", ORA_EXT_UNSIGNED, 1, 0},
      {"1e30", ORA_EXT_INTEGER, 8, ora::ErrIntOverflow},
      {"2.5", ORA_EXT_INTEGER, 1, 0},
  };
  // Each value is stored alone and fetched into a signed or unsigned integer of size bytes: 128
  // does not fit one signed byte, -1 does not fit any unsigned one, and 3000000000 fits 8 bytes
  // but not 4, so overflow is reported instead of wrapping.
  for (const Case &k : cases) {
    ASSERT_EQ(run("delete from t"), 0);
    ASSERT_EQ(run(("insert into t values(" + std::string(k.value) + ")").c_str()), 0);
    // buf has 8 bytes, the largest size any case asks for.
    uint8_t buf[8];
    int16_t ind;
    ASSERT_EQ(oparse(&c, "select v from t", -1, 0, 2), 0);
    ASSERT_EQ(odefin(&c, 1, buf, k.size, k.type, -1, &ind, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&c), 0);
    EXPECT_EQ(ofetch(&c), k.rc) << k.value << " into " << k.size;
  }
}

TEST_F(OciFetch, ArrayFetchCountsAllRows) {
  ASSERT_EQ(run("create table t(a number(5))"), 0);
  for (int i = 1; i <= 7; i++)
    ASSERT_EQ(run(("insert into t values(" + std::to_string(i) + ")").c_str()), 0);
  ASSERT_EQ(oparse(&c, "select a from t order by a", -1, 0, 2), 0);
  int16_t v[3], ind[3];
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(v), 2, ORA_EXT_INTEGER, -1, ind, nullptr, -1,
                   -1, nullptr, nullptr),
            0);
  // Fetching before the statement is executed is a sequence error.
  EXPECT_EQ(ofen(&c, 3), ora::ErrFetchSequence);
  ASSERT_EQ(oexec(&c), 0);
  struct Step {
    int rc;
    uint32_t rpc;
    int16_t first;
  } steps[] = {{0, 3, 1}, {0, 6, 4}, {ora::ErrNoData, 7, 7}, {ora::ErrNoData, 7, 7}};
  for (const Step &s : steps) {
    EXPECT_EQ(ofen(&c, 3), s.rc);
    EXPECT_EQ(c.rpc, s.rpc);
    EXPECT_EQ(v[0], s.first);
  }
  // Executing again starts the count afresh; a cancel ends the rows.
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(ofen(&c, 2), 0);
  EXPECT_EQ(c.rpc, 2u);
  // After ocan the cursor has no rows to fetch until it is executed again.
  ASSERT_EQ(ocan(&c), 0);
  EXPECT_EQ(ofen(&c, 2), ora::ErrFetchSequence);
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(ofetch(&c), 0);
  EXPECT_EQ(v[0], 1);
  // Exact fetch of one row from seven fails.
  EXPECT_EQ(oexfet(&c, 1, 0, 1), ora::ErrExactFetch);
}

TEST_F(OciFetch, LongValueReadInPieces) {
  ASSERT_EQ(run("create table t(id number(5), l long)"), 0);
  // The bound buffer is a 4-byte native length of 70000 followed by the letters a to z repeated,
  // so the read-back can be compared byte for byte.
  std::vector<uint8_t> in(4 + 70000);
  uint32_t len = 70000;
  std::memcpy(in.data(), &len, 4);
  for (size_t i = 0; i < 70000; i++) in[4 + i] = static_cast<uint8_t>('a' + i % 26);
  ASSERT_EQ(oparse(&c, "insert into t values(1, :1)", -1, 0, 2), 0);
  ASSERT_EQ(obndrn(&c, 1, in.data(), -1, ORA_EXT_LONGVARCHAR, -1, nullptr, nullptr, -1, -1), 0);
  ASSERT_EQ(oexec(&c), 0);
  ASSERT_EQ(run("insert into t values(2, 'short')"), 0);

  // The long value is cut in some row of an array; the read afterwards
  // gives that row's value whole, in pieces, wherever the array ended.
  struct Case {
    const char *order;
    int ask, rc;
    uint32_t rows;
    int cutRow;
  } cases[] = {
      {"desc", 3, ora::ErrNoData, 2, 1}, // last row of a partial array
      {"asc", 3, ora::ErrNoData, 2, 0},  // a row followed by the end of data
      {"asc", 2, 0, 2, 0},               // a row followed by another row
  };
  for (const Case &k : cases) {
    ASSERT_EQ(oparse(&c, (std::string("select l from t order by id ") + k.order).c_str(), -1, 0, 2),
              0);
    // Three slots of 2004 bytes each; the 70000-byte value cannot fit one, so its row's indicator
    // must be -2, and the row holding 'short' must have indicator 0.
    std::vector<uint8_t> rows(3 * 2004);
    int16_t ind[3];
    ASSERT_EQ(odefin(&c, 1, rows.data(), 2004, ORA_EXT_LONGVARCHAR, -1, ind, nullptr, -1, -1,
                     nullptr, nullptr),
              0);
    ASSERT_EQ(oexec(&c), 0);
    // Only two rows exist: asking for 3 returns both with the no-data code, asking for 2 returns
    // both with 0; "desc" puts the long value in slot 1, "asc" in slot 0.
    ASSERT_EQ(ofen(&c, k.ask), k.rc) << k.order << k.ask;
    EXPECT_EQ(c.rpc, k.rows);
    EXPECT_EQ(ind[k.cutRow], -2);
    EXPECT_EQ(ind[1 - k.cutRow], 0);
    std::vector<uint8_t> out;
    uint8_t piece[65535];
    // Each oflng call reads from offset out.size(), and a piece shorter than the buffer ends the
    // loop: 70000 bytes come as 65535, then 4465.
    for (;;) {
      uint32_t got = 0;
      ASSERT_EQ(oflng(&c, 1, piece, sizeof piece, ORA_LONG, &got, static_cast<int32_t>(out.size())),
                0);
      out.insert(out.end(), piece, piece + got);
      if (got < sizeof piece) break;
    }
    EXPECT_EQ(out.size(), 70000u) << k.order << k.ask;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin() + 4)) << k.order << k.ask;
  }
}

TEST(NumberText, ShortestOracleLikeForms) {
  struct Case {
    double v;
    int hint;
    const char *text;
  } cases[] = {
      {0, 0, "0"},
      {-7, 0, "-7"},
      {12, 2, "12"},
      {0.5, 0, "0.5"},
      {-0.05, 0, "-0.05"},
      {1234.5, 2, "1234.5"},
      {1234.56, 2, "1234.56"},
      {99999.99, 2, "99999.99"},
      {1234.56, 1, "1234.56"},
      {0.1 + 0.2, 0, "0.30000000000000004"},
      {1e20, 0, "100000000000000000000"},
      {1.5e-20, 0, "1.5E-20"},
  };
  for (const Case &k : cases) {
    char buf[64];
    // numberText writes the text of v into buf and returns its length without a terminator; 1e20
    // is written in full while 1.5e-20 takes an exponent, and 0.1 + 0.2 keeps every digit that
    // tells it apart from 0.3.
    size_t n = ora::numberText(k.v, buf, sizeof buf, k.hint);
    EXPECT_EQ(std::string(buf, n), k.text) << k.v;
  }
}

TEST_F(OciFetch, RowIdRoundTrip) {
  ASSERT_EQ(run("create table t(a number(5), b varchar2(5))"), 0);
  for (int i = 1; i <= 3; i++)
    ASSERT_EQ(run(("insert into t values(" + std::to_string(i) + ", 'old')").c_str()), 0);
  ASSERT_EQ(oparse(&c, "SELECT a FROM t x WHERE a >= 2 ORDER BY a FOR UPDATE OF b", -1, 0, 2), 0);
  int32_t a;
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(&a), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&c), 0);
  ASSERT_EQ(ofetch(&c), 0);
  ASSERT_EQ(a, 2);
  char rid[32];
  // After a fetch from this FOR UPDATE cursor, the row id fields are formatted as hex
  // block.row.file, 8, 4 and 4 digits wide, and used as a rowid literal to update just the row
  // with a = 2.
  snprintf(rid, sizeof rid, "%08x.%04x.%04x", c.rid_block, c.rid_row, c.rid_file);
  uint32_t rows = 0;
  ASSERT_EQ(run(("UPDATE t SET b = 'new' WHERE rowid = '" + std::string(rid) + "'").c_str(), &rows),
            0);
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(value("select a from t where b = 'new'"), "2");
  int32_t size;
  // The select list has one item, so describing position 2 is refused.
  EXPECT_EQ(odescr(&c, 2, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ora::ErrNotInSelectList);
}

} // namespace

namespace {

// Which form of a fraction each road writes. Oracle writes no zero before
// the point (".5"); the call layer writes "0.5" into a character buffer with
// room for it and drops the zero only where the buffer holds just Oracle's
// form; the dialect's functions always write Oracle's form.
TEST_F(OciFetch, FractionFormsByExternalTypeAndFunction) {
  ASSERT_EQ(run("create table f(n number(3,2))"), 0);
  ASSERT_EQ(run("insert into f values(-0.5)"), 0);
  struct Case {
    const char *select;
    int type, size;
    const char *text; // the value's bytes, without any terminator or prefix
  } cases[] = {
      {"n", ORA_EXT_VARCHAR2, 10, "-0.5"},
      {"n", ORA_EXT_VARCHAR2, 3, "-.5"},
      {"n", ORA_EXT_CHAR, 10, "-0.5      "},
      {"n", ORA_EXT_CHAR, 3, "-.5"},
      {"n", ORA_EXT_STRING, 10, "-0.5"},
      {"n", ORA_EXT_STRING, 4, "-.5"},
      {"n", ORA_EXT_CHARZ, 10, "-0.5"},
      {"n", ORA_EXT_CHARZ, 4, "-.5"},
      {"to_char(n)", ORA_EXT_STRING, 10, "-.5"},
      {"to_char(-n)", ORA_EXT_STRING, 10, ".5"},
      {"n || 'x'", ORA_EXT_STRING, 10, "-.5x"},
      {"substr(n, 1)", ORA_EXT_STRING, 10, "-.5"},
      {"nvl(to_char(n), 'none')", ORA_EXT_STRING, 10, "-.5"},
  };
  // Each case reads the one stored value -0.5 as the select item, type and buffer size of the
  // case.
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.select) + " as " + std::to_string(k.type) + "/" +
                 std::to_string(k.size));
    ASSERT_EQ(oparse(&c, (std::string("select ") + k.select + " from f").c_str(), -1, 1, 2), 0);
    // The buffer gets one spare byte and is prefilled with 0x7f; only strlen(text) bytes are
    // compared, so a terminator or pad beyond them is not checked. A 3-byte VARCHAR2 or CHAR
    // cannot hold "-0.5", and a 4-byte STRING or CHARZ needs one byte for its NUL, so these get
    // "-.5".
    std::vector<char> buf(static_cast<size_t>(k.size) + 1, '\x7f');
    int16_t ind = 99;
    ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(buf.data()), k.size, k.type, -1, &ind,
                     nullptr, -1, -1, nullptr, nullptr),
              0);
    ASSERT_EQ(oexec(&c), 0);
    ASSERT_EQ(ofetch(&c), 0);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(std::string(buf.data(), strlen(k.text)), k.text);
  }
}

} // namespace
