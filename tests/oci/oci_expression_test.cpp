// Expressions through the calls: the values of the table shared by the
// three layers, CAST described as its type, a zero divisor failing where
// the value is computed (the execution of a write, the fetch of a query)
// with ORA-01476, and refusals in Oracle's words.
#include "../common/expression_cases.h"
#include "ocifixture.h"

#include <cstring>

namespace {

// Each test starts with table t holding the single row (7, 0) and its own cursor c on the login
// data area, closed again in TearDown before the base fixture's teardown.
class OciExpressions : public OciTest {
protected:
  OraCda c{};
  void SetUp() override {
    OciTest::SetUp();
    ASSERT_EQ(run("create table t(a number(5), b number(5))"), 0);
    ASSERT_EQ(run("insert into t values(7, 0)"), 0);
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  }
  void TearDown() override {
    oclose(&c);
    OciTest::TearDown();
  }
  // The text oerhms gives for code.
  std::string text(int code) {
    char buf[512] = {};
    // The buffer starts zeroed, so the returned string ends at a NUL even where oerhms writes
    // fewer than 512 bytes.
    oerhms(&lda, static_cast<int16_t>(code), buf, sizeof buf);
    return buf;
  }
};

TEST_F(OciExpressions, SharedTableValues) {
  for (const exprcases::Case &k : exprcases::kCases) {
    // Cases without an Oracle result are skipped, and an expected "NULL" is compared as "<null>",
    // the text these tests expect value() to give for a NULL.
    if (!k.oracle) continue;
    std::string sql = std::string("select ") + k.expr + " from dual";
    std::string want = k.oracle == std::string("NULL") ? "<null>" : k.oracle;
    EXPECT_EQ(value(sql.c_str()), want) << sql;
  }
}

TEST_F(OciExpressions, CastToIntegerIsARoundedNumber) {
  ASSERT_EQ(
      oparse(&c, "select cast(2.5 as integer), - 2 * - cast(a / 2 as integer) from t", -1, 0, 2),
      0);
  int32_t size = 0;
  int16_t type = 0, prec = 0, scale = 0;
  // Both select-list items must describe as NUMBER; only the first item's precision and scale are
  // checked, as 38 and 0.
  for (int pos : {1, 2}) {
    ASSERT_EQ(odescr(&c, pos, &size, &type, nullptr, nullptr, nullptr, &prec, &scale, nullptr), 0);
    EXPECT_EQ(type, ORA_NUMBER) << pos;
  }
  ASSERT_EQ(odescr(&c, 1, &size, &type, nullptr, nullptr, nullptr, &prec, &scale, nullptr), 0);
  EXPECT_EQ(prec, 38);
  EXPECT_EQ(scale, 0);
  int32_t v[2] = {};
  for (int pos : {1, 2})
    ASSERT_EQ(odefin(&c, pos, reinterpret_cast<uint8_t *>(&v[pos - 1]), 4, ORA_EXT_INTEGER, -1,
                     nullptr, nullptr, -1, -1, nullptr, nullptr),
              0);
  // With a = 7: CAST(2.5 AS INTEGER) rounds to 3, and a / 2 = 3.5 casts to 4, so - 2 * - 4 gives
  // 8.
  ASSERT_EQ(oexfet(&c, 1, 1, 0), 0);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 8);
}

TEST_F(OciExpressions, ZeroDivisorFailsWhereTheValueIsComputed) {
  const std::string divide = "ORA-01476: divisor is equal to zero";
  // A write computes at execution.
  ASSERT_EQ(oparse(&c, "update t set a = a / (b - 0 * - 1)", -1, 0, 2), 0);
  EXPECT_EQ(oexec(&c), ora::ErrDivideByZero);
  EXPECT_EQ(c.rc, ora::ErrDivideByZero);
  EXPECT_EQ(text(ora::ErrDivideByZero).rfind(divide, 0), 0u) << text(ora::ErrDivideByZero);
  // The failed update leaves the row unchanged.
  EXPECT_EQ(value("select a from t"), "7");
  // A query computes as it fetches.
  char buf[64] = {};
  ASSERT_EQ(oparse(&c, "select - a / - b from t", -1, 0, 2), 0);
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_STRING, -1, nullptr,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  // Executing the query succeeds; the division is only attempted when ofen reads the row.
  EXPECT_EQ(oexec(&c), 0);
  EXPECT_EQ(ofen(&c, 1), ora::ErrDivideByZero);
  EXPECT_EQ(c.rc, ora::ErrDivideByZero);
  EXPECT_EQ(text(ora::ErrDivideByZero).rfind(divide, 0), 0u);
}

TEST_F(OciExpressions, RefusalsSpeakOracle) {
  struct Case {
    const char *sql;
    int rc;
  } cases[] = {
      {"select 1 + from dual", ora::ErrMissingExpression},
      {"select case 1 when 1 then 2 from dual", ora::ErrMissingKeyword},
      {"select a 1 + 2 from t", ora::ErrInvalidSql},
  };
  for (const Case &k : cases) {
    // Each statement is refused by oparse with its own code, and the message must start with
    // "ORA-" and contain none of the listed words.
    EXPECT_EQ(oparse(&c, k.sql, -1, 0, 2), k.rc) << k.sql;
    std::string m = text(k.rc);
    EXPECT_EQ(m.rfind("ORA-", 0), 0u) << m;
    for (const char *x : {"syntax", "near", "ora_"})
      EXPECT_EQ(m.find(x), std::string::npos) << k.sql << ": " << m;
  }
}

} // namespace
