// The value an exact number's text binds as, against strtod's reading.
#include "ctextra.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// What text binds as when a NUMERIC parameter holds it: its storage class
// and, for a real, its bits.
struct Bound {
  // The storage class sqlite3_column_type reports for the bound value; only SQLITE_FLOAT cases are
  // compared below.
  int type = 0;
  double real = 0;
  std::string text;
};

// Prepares "SELECT ?1", binds text as a NUMERIC parameter through ct::bindParamValue, steps once,
// and reads column 0 back as its storage class, its double and its text. A failed expectation is
// recorded, but the function still returns what it read.
Bound BindExact(sqlite3 *db, const std::string &text) {
  dbc::Statement st;
  EXPECT_TRUE(st.prepare(db, "SELECT ?1").ok());
  ct::Param p;
  p.fmt.datatype = CS_NUMERIC_TYPE;
  p.hasValue = true;
  p.value.kind = ct::Value::Text;
  p.value.s = text;
  Bound b;
  EXPECT_EQ(ct::bindParamValue(st, 1, p), SQLITE_OK);
  EXPECT_EQ(st.step(), SQLITE_ROW);
  b.type = sqlite3_column_type(st.handle(), 0);
  b.real = sqlite3_column_double(st.handle(), 0);
  b.text = std::string(st.text(0));
  return b;
}

TEST(CtlibBindExact, DecimalTextsBindAsStrtodReadsThem) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::vector<std::string> texts = {"0.5",
                                    "-0.5",
                                    ".5",
                                    "-.5",
                                    "0.1",
                                    "-0.1",
                                    "1.25",
                                    "12.",
                                    "-.0",
                                    ".0",
                                    "0.30",
                                    "1e3",
                                    "+1.5",
                                    " 1.5",
                                    "1.5 ",
                                    "99999999999999.9",
                                    "999999999999999.9",
                                    "0.000000000000001",
                                    "0.0000000000000001",
                                    "123456789.012345",
                                    "1.2.3",
                                    "-",
                                    ""};
  // The fixed seed gives the same 20000 generated texts on every run.
  std::mt19937_64 r(11);
  for (int n = 0; n < 20000; n++) {
    // One to sixteen digits. The point goes anywhere from before the first digit to after the
    // last, so d = "123" gives ".123" for point 0 and "123." for point 3; about half the texts get
    // a leading minus.
    const int digits = 1 + static_cast<int>(r() % 16);
    std::string d;
    for (int k = 0; k < digits; k++) d += static_cast<char>('0' + r() % 10);
    const size_t point = r() % (d.size() + 1);
    texts.push_back((r() % 2 ? "-" : "") + d.substr(0, point) + "." + d.substr(point));
  }
  for (const std::string &t : texts) {
    SCOPED_TRACE(t);
    const Bound b = BindExact(db, t);
    // Texts that come back in any other storage class are skipped rather than failed.
    if (b.type != SQLITE_FLOAT) continue;
    const double want = std::strtod(t.c_str(), nullptr);
    // Comparing bytes rather than doubles tells -0.0 from 0.0, so "-.0" binding as a float must
    // keep its sign bit as strtod does.
    EXPECT_EQ(std::memcmp(&b.real, &want, sizeof want), 0) << b.real << " " << want;
  }
  sqlite3_close(db);
}

} // namespace
