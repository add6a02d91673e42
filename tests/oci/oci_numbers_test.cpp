// NUMBER through the layer's calls: values stored exactly, rounded at the
// column's scale and refused past its precision as Oracle does, computed,
// summed, compared, indexed and read back exactly; a database whose numbers
// were stored as reals reads as before and takes the exact form.
#include "ocifixture.h"

#include "dbcore.h"
#include "oraerror.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture whose tests are lists of statements paired with the text each must yield, run in the
// order given, so later rows depend on what earlier rows stored or deleted.
class OciNumbers : public OciTest {
protected:
  struct Case {
    const char *sql;  // a statement, or a query whose first value is read
    const char *want; // the value as text; "<n>" for Oracle error n
  };
  void Expect(const std::vector<Case> &cases) {
    for (const Case &k : cases) {
      // Only text starting with upper-case SELECT is read as a query through value(); anything
      // else is executed, giving "ok" on 0. A failing statement is run a second time, and the code
      // from that run forms the "<n>" text.
      std::string got = std::strncmp(k.sql, "SELECT", 6) == 0 ? value(k.sql)
                        : run(k.sql) == 0                     ? "ok"
                                          : "<" + std::to_string(run(k.sql)) + ">";
      EXPECT_EQ(got, k.want) << k.sql;
    }
  }
};

TEST_F(OciNumbers, ValuesAreStoredRoundedAndComputedExactly) {
  // Each column shows one form of the type: f's negative scale rounds to hundreds, h's scale above
  // its precision holds only the fourth and fifth decimal places, and FLOAT(5) keeps about two
  // decimal digits.
  ASSERT_EQ(run("CREATE TABLE t_num (b NUMBER(15,2), c NUMBER, d NUMBER(38), e NUMBER(17,2), "
                "f NUMBER(5,-2), g NUMBER(5,2), h NUMBER(2,5), i FLOAT(5), j FLOAT, n NUMBER(10))"),
            0);
  // Worked at the scales: b takes 1.005 to 1.01 and 2.675 to 2.68. f takes 1234 to 1200, 1250 to
  // 1300 and -1250 to -1300, so SUM(f) is 1200. 9999949 becomes 9999900, five digits, but 9999950
  // would become 10000000, six, so it gets 1438, as does g's 999.995 becoming 1000.00. h holds
  // 0.00099, but 0.001 needs a third digit. e + 0.01 reaches 18 digits in a 17-digit column, while
  // e * 2 in a query has no column to fit.
  Expect({
      // The values users met as binary fractions.
      {"INSERT INTO t_num (b) VALUES (0.1)", "ok"},
      {"INSERT INTO t_num (b) VALUES (0.2)", "ok"},
      {"SELECT SUM(b) FROM t_num", "0.3"},
      {"SELECT AVG(b) FROM t_num", "0.15"},
      {"SELECT 0.1 + 0.2 FROM dual", "0.3"},
      {"SELECT 0.1 * 3 FROM dual", "0.3"},
      {"SELECT TO_CHAR(SUM(b)) || '|' || TO_CHAR(AVG(b)) FROM t_num", ".3|.15"},
      {"DELETE FROM t_num", "ok"},
      {"INSERT INTO t_num (d, e) VALUES (12345678901234567890123456789012345678, "
       "123456789012345.67)",
       "ok"},
      {"SELECT d FROM t_num", "12345678901234567890123456789012345678"},
      {"SELECT TO_CHAR(d) FROM t_num", "12345678901234567890123456789012345678"},
      {"SELECT TO_CHAR(e) FROM t_num", "123456789012345.67"},
      {"SELECT e + 0.01 FROM t_num", "123456789012345.68"},
      {"SELECT d + 1 FROM t_num", "12345678901234567890123456789012345679"},
      {"UPDATE t_num SET e = 999999999999999.99", "ok"},
      {"SELECT e FROM t_num", "999999999999999.99"},
      {"SELECT e * 2 FROM t_num", "1999999999999999.98"},
      {"UPDATE t_num SET e = e + 0.01", "<1438>"},
      {"DELETE FROM t_num", "ok"},
      // Rounded half away from zero at the scale, left of the point too.
      {"INSERT INTO t_num (b, f, g) VALUES (1.005, 1234, 999.994)", "ok"},
      {"INSERT INTO t_num (b, f, g) VALUES (-1.005, 1250, -999.994)", "ok"},
      {"INSERT INTO t_num (b, f) VALUES (2.675, -1250)", "ok"},
      {"SELECT COUNT(*) FROM t_num WHERE b IN (1.01, -1.01, 2.68)", "3"},
      {"SELECT SUM(f) FROM t_num", "1200"},
      {"SELECT MAX(g) FROM t_num", "999.99"},
      {"INSERT INTO t_num (g) VALUES (999.995)", "<1438>"},
      {"INSERT INTO t_num (f) VALUES (9999950)", "<1438>"},
      {"INSERT INTO t_num (f) VALUES (9999949)", "ok"},
      {"SELECT MAX(f) FROM t_num", "9999900"},
      {"INSERT INTO t_num (h) VALUES (0.00099)", "ok"},
      {"INSERT INTO t_num (h) VALUES (0.001)", "<1438>"},
      {"INSERT INTO t_num (i, j) VALUES (123.45, 1/3)", "ok"},
      {"SELECT i FROM t_num WHERE i IS NOT NULL", "120"},
      {"SELECT j FROM t_num WHERE j IS NOT NULL", "0.33333333333333333333333333333333333333"},
      {"INSERT INTO t_num (n) VALUES (8.5)", "ok"},
      {"SELECT n FROM t_num WHERE n IS NOT NULL", "9"},
      {"INSERT INTO t_num (b) VALUES ('abc')", "<1722>"},
      // Oracle's operators and functions on them.
      {"SELECT 1/3 FROM dual", "0.3333333333333333333333333333333333333333"},
      {"SELECT 10/3 FROM dual", "3.33333333333333333333333333333333333333"},
      {"SELECT 1/0 FROM dual", "<1476>"},
      {"SELECT -b FROM t_num WHERE b = 1.01", "-1.01"},
      {"SELECT ROUND(2.675, 2) FROM dual", "2.68"},
      {"SELECT ROUND(b, 1) || ' ' || TRUNC(b, 1) FROM t_num WHERE b = 2.68", "2.7 2.6"},
      {"SELECT TRUNC(1234.5678, -2) FROM dual", "1200"},
      {"SELECT MOD(0.3, 0.1) FROM dual", "0"},
      {"SELECT MOD(b, 1) FROM t_num WHERE b = -1.01", "-0.01"},
      {"SELECT ABS(b) || ' ' || SIGN(b) || ' ' || CEIL(b) || ' ' || FLOOR(b) FROM t_num "
       "WHERE b = -1.01",
       "1.01 -1 -1 -2"},
      {"SELECT POWER(1.1, 2) FROM dual", "1.21"},
      {"SELECT POWER(b, 3) FROM t_num WHERE b = 2.68", "19.248832"},
      {"SELECT TO_CHAR(1234.5, '9,990.00') FROM dual", " 1,234.50"},
      {"SELECT TO_NUMBER('0.10') + 0.2 FROM dual", "0.3"},
  });
}

TEST_F(OciNumbers, SumsAveragesComparisonsAndKeysAreExact) {
  ASSERT_EQ(run("CREATE TABLE t64 (b NUMBER(15,2), w NUMBER(10))"), 0);
  ASSERT_EQ(run("INSERT INTO t64 VALUES (0.10, 1)"), 0);
  // Each round copies every row with w raised by one, doubling the table. Six rounds give 64 rows
  // of b = 0.10, so SUM is 6.4. w runs from 1 to 7 with counts 1, 6, 15, 20, 15, 6, 1, so AVG(w)
  // is 4 and six rows have w = 2.
  for (int k = 0; k < 6; k++) ASSERT_EQ(run("INSERT INTO t64 SELECT b, w + 1 FROM t64"), 0);
  // Keys 1.1, -2.5, 2 and -10 go in. 1.10 equals 1.1 and hits the key, giving ORA-00001. Only key
  // 2 equals its x and a w of t64, hence the join's six rows. f equals the key at 1.1 and -2.5 and
  // is below it at 2.
  ASSERT_EQ(run("CREATE TABLE k (id NUMBER(15,2) PRIMARY KEY, x NUMBER(10), f FLOAT)"), 0);
  Expect({
      {"SELECT COUNT(*) FROM t64", "64"},
      {"SELECT SUM(b) FROM t64", "6.4"},
      {"SELECT AVG(b) FROM t64", "0.1"},
      {"SELECT SUM(b) / 3 FROM t64", "2.13333333333333333333333333333333333333"},
      {"SELECT AVG(w) FROM t64", "4"},
      {"SELECT COUNT(DISTINCT b) FROM t64", "1"},
      {"SELECT COUNT(*) FROM (SELECT b FROM t64 GROUP BY b)", "1"},
      // A key of the exact type: equal values are one value.
      {"INSERT INTO k VALUES (1.1, 1, 1.1)", "ok"},
      {"INSERT INTO k VALUES (1.10, 2, 0.5)", "<1>"},
      {"INSERT INTO k VALUES (-2.5, 2, -2.5)", "ok"},
      {"INSERT INTO k VALUES (2, 2, 0.1)", "ok"},
      {"INSERT INTO k VALUES (-10, 3, NULL)", "ok"},
      {"SELECT x FROM k WHERE id = 1.10", "1"},
      {"SELECT MIN(id) || ' ' || MAX(id) FROM k", "-10 2"},
      {"SELECT id FROM k ORDER BY id DESC", "2"},
      {"SELECT id FROM k WHERE id < -3", "-10"},
      {"SELECT COUNT(*) FROM k WHERE id BETWEEN -2.5 AND 1.1", "2"},
      // An exact column against a whole one, a FLOAT and a bound real.
      {"SELECT COUNT(*) FROM k WHERE id = x", "1"},
      {"SELECT COUNT(*) FROM k, t64 WHERE k.id = t64.w", "6"},
      {"SELECT COUNT(*) FROM k WHERE id = f", "2"},
      {"SELECT COUNT(*) FROM k WHERE id > f", "1"},
      {"SELECT COUNT(*) FROM k WHERE NVL(f, 0) < 0", "1"},
      {"SELECT COUNT(*) FROM k WHERE id IN (SELECT w FROM t64)", "1"},
      {"SELECT COUNT(*) FROM k WHERE id LIKE '1%'", "1"},
  });
  // A bound real finds the exact value through the key's index.
  OraCda c{};
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&c, "SELECT x FROM k WHERE id = :1", -1, 1, 2), 0);
  double bound = 1.1;
  // The 8-byte double nearest 1.1 is bound against the exact key 1.1, and the one matching row's x
  // comes back as a 4-byte integer.
  ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<const uint8_t *>(&bound), 8, ORA_EXT_FLOAT, -1, nullptr,
                   nullptr, -1, -1),
            0);
  int32_t x = 0;
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(&x), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexfet(&c, 1, 0, 0), 0);
  EXPECT_EQ(x, 1);
  oclose(&c);
}

TEST_F(OciNumbers, ExternalTypesReadAndWriteTheExactValue) {
  ASSERT_EQ(run("CREATE TABLE v (b NUMBER(20,2), t VARCHAR2(50))"), 0);
  // Oracle's NUMBER bytes of 123456789012345678.91: exponent 193 + 8,
  // base-100 digits 12 34 56 78 90 12 34 56 78 91, each plus one.
  const uint8_t number[] = {201, 13, 35, 57, 79, 91, 13, 35, 57, 79, 92};
  OraCda c{};
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  // The single placeholder :1 appears twice and is bound once, so both columns take the same
  // NUMBER bytes: b as its exact value, t as their text.
  ASSERT_EQ(oparse(&c, "INSERT INTO v VALUES (:1, :1)", -1, 0, 2), 0);
  ASSERT_EQ(obndrn(&c, 1, number, sizeof number, ORA_EXT_NUMBER, -1, nullptr, nullptr, -1, -1), 0);
  ASSERT_EQ(oexec(&c), 0);
  oclose(&c);
  EXPECT_EQ(value("SELECT b FROM v"), "123456789012345678.91");
  EXPECT_EQ(value("SELECT t FROM v"), "123456789012345678.91");
  struct Define {
    int ftype, size;
    std::string want; // the element's bytes shown as text, or "<n>"
  };
  ASSERT_EQ(run("UPDATE v SET b = 1234.5"), 0);
  // With b = 1234.5: a 2-byte integer gets the rounded 1235. 1235 does not fit one signed byte,
  // giving 1455. Seven text bytes hold "1234.5" and its terminator. Five hold "1235" after
  // rounding. Four cannot hold the integer part with a terminator, giving 1406.
  const std::vector<Define> defines = {
      {ORA_EXT_INTEGER, 2, "1235"},  {ORA_EXT_INTEGER, 1, "<1455>"}, {ORA_EXT_FLOAT, 8, "1234.5"},
      {ORA_EXT_STRING, 7, "1234.5"}, {ORA_EXT_STRING, 5, "1235"},    {ORA_EXT_STRING, 4, "<1406>"},
  };
  for (const Define &k : defines) {
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, "SELECT b FROM v", -1, 1, 2), 0);
    // The element is defined with k.size bytes; the extra zero byte after them ends the text read
    // back below.
    std::vector<uint8_t> buf(static_cast<size_t>(k.size) + 1, 0);
    ASSERT_EQ(
        odefin(&c, 1, buf.data(), k.size, k.ftype, -1, nullptr, nullptr, -1, -1, nullptr, nullptr),
        0);
    const int rc = oexfet(&c, 1, 0, 0);
    std::string got;
    if (rc) {
      got = "<" + std::to_string(rc) + ">";
    } else if (k.ftype == ORA_EXT_INTEGER) {
      // The integer element is read as little-endian and sign-extended from one or two bytes.
      got = std::to_string(k.size == 1 ? static_cast<int8_t>(buf[0])
                                       : static_cast<int16_t>(buf[0] | buf[1] << 8));
    } else if (k.ftype == ORA_EXT_FLOAT) {
      double d;
      std::memcpy(&d, buf.data(), 8);
      char t[32];
      // %g keeps six significant digits, enough for the five of 1234.5.
      std::snprintf(t, sizeof t, "%g", d);
      got = t;
    } else {
      got = reinterpret_cast<const char *>(buf.data());
    }
    EXPECT_EQ(got, k.want) << k.ftype << " " << k.size;
    oclose(&c);
  }
  // A quotient into a text element of 40 bytes: as many digits as it holds
  // (the digits after the point are rounded to the element, as 1234.5 to
  // 1235 above; the digits before it never are).
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  // 2/3 needs more digits than the 39 characters the element leaves beside its terminator, so the
  // leading zero is dropped and the last digit kept rounds from 6 to 7.
  ASSERT_EQ(oparse(&c, "SELECT 2/3 FROM dual", -1, 1, 2), 0);
  char text[40] = {};
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(text), sizeof text, ORA_EXT_STRING, -1,
                   nullptr, nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexfet(&c, 1, 0, 0), 0);
  EXPECT_STREQ(text, ".66666666666666666666666666666666666667");
  oclose(&c);
}

TEST_F(OciNumbers, NumbersStoredAsRealsReadAsBeforeAndTakeTheExactForm) {
  ASSERT_EQ(run("CREATE TABLE old (b NUMBER(15,2), c NUMBER, n NUMBER(10))"), 0);
  ASSERT_EQ(run("CREATE VIEW oldv AS SELECT b * 2 AS x, b FROM old WHERE b > 0.15"), 0);
  // The session logs off so the file can be changed directly, then logs on again below.
  ologof(&lda);
  {
    // The file as the layer left it before: reals and integers, triggers
    // that refuse any other value, a view that computes as SQLite does.
    dbc::Database db;
    ASSERT_TRUE(db.open(home + "/dbs/test/data.db", false).ok());
    // Drops the layer's two triggers on the table and writes reals and integers directly. Puts
    // back an insert trigger that refuses only text and blobs, with ORA-01722. Rebuilds the view
    // with SQLite's own arithmetic and sets user_version to 2.
    for (const char *sql :
         {"DROP TRIGGER \"ora$rni$SCOTT.OLD\"", "DROP TRIGGER \"ora$rnu$SCOTT.OLD\"",
          "INSERT INTO \"SCOTT.OLD\" VALUES (0.1, 0.1, 7), (0.2, 1e-5, 8), (12.5, 3, 9)",
          "CREATE TRIGGER \"ora$ins$SCOTT.OLD\" BEFORE INSERT ON \"SCOTT.OLD\" BEGIN SELECT CASE "
          "WHEN typeof(NEW.\"B\") IN ('text', 'blob') THEN RAISE(ABORT, 'ORA-01722') END; END",
          "DROP VIEW \"SCOTT.OLDV\"",
          "CREATE VIEW \"SCOTT.OLDV\" (\"X\", \"B\") AS SELECT b * 2, b FROM \"SCOTT.OLD\" \"OLD\" "
          "WHERE b > 0.15",
          "PRAGMA user_version = 2"})
      ASSERT_TRUE(db.exec(sql).ok()) << sql;
  }
  ASSERT_EQ(logon(lda, "scott", "tiger"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM old WHERE b IN (0.1, 0.2, 12.5)"), "3");
  // Sums of the old rows: b is 0.1 + 0.2 + 12.5 = 12.8, c is 0.1 + 0.00001 + 3 = 3.10001, and n is
  // 7 + 8 + 9 = 24.
  EXPECT_EQ(value("SELECT SUM(b) || ' ' || SUM(c) || ' ' || SUM(n) FROM old"), "12.8 3.10001 24");
  EXPECT_EQ(value("SELECT TO_CHAR(c) FROM old WHERE n = 8"), ".00001");
  // Only rows with b above 0.15 pass the view, so the sum is 0.2 * 2 + 12.5 * 2 = 25.4.
  EXPECT_EQ(value("SELECT SUM(x) FROM oldv"), "25.4");
  EXPECT_EQ(run("INSERT INTO old VALUES (0.3, 0.3, 10)"), 0);
  // The new row adds 0.3 to the old 12.8.
  EXPECT_EQ(value("SELECT SUM(b) FROM old"), "13.1");
  dbc::Database db;
  ASSERT_TRUE(db.open(home + "/dbs/test/data.db", false, true).ok());
  // DISTINCT yielding a single row shows that every row, old and new, now stores b and c as blobs
  // and n as an integer.
  dbc::Statement st(db.handle(), "SELECT DISTINCT typeof(b) || typeof(c) || typeof(n) FROM "
                                 "\"SCOTT.OLD\"");
  ASSERT_TRUE(st.next());
  EXPECT_EQ(st.text(0), "blobblobinteger");
  EXPECT_FALSE(st.next());
}

} // namespace
