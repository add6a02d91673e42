// Dialect details: LIKE's default escape character, the types DESCRIBE
// gives the dialect's functions, and DATE, DATETIME and INTERVAL host
// values in arithmetic and comparisons.
#include "dialect_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string> &r) {
  std::string out;
  for (const std::string &s : r) out += (out.empty() ? "" : ",") + s;
  return out;
}

} // namespace

TEST_F(DialectTest, LikeTakesTheBackslashAsEscapeUnlessAnotherIsNamed) {
  use("stores");
  run("CREATE TABLE l (k integer, s varchar(20))");
  const char *values[] = {"'a_c'", "'abc'", "'50%'", R"('back\slash')", "'ABC'"};
  for (int i = 0; i < 5; i++)
    run(("INSERT INTO l VALUES (" + std::to_string(i + 1) + ", " + values[i] + ")").c_str());
  const struct {
    const char *where;
    const char *keys;
  } cases[] = {
      {R"(s LIKE 'a\_c')", "1"},
      {R"(s LIKE 'a_c')", "1,2"},
      {R"(s NOT LIKE 'a\_c')", "2,3,4,5"},
      {R"(s LIKE '%\%')", "3"},
      {R"(s LIKE '%\\%')", "4"},
      {R"(s LIKE 'back\slash')", ""},
      {R"(s LIKE 'a\bc')", "2"},
      // Another escape character makes the backslash a plain one.
      {R"(s LIKE 'back\%' ESCAPE '!')", "4"},
      {R"(s LIKE 'a!_c' ESCAPE '!')", "1"},
      {R"(s LIKE 'a\_c' Escape "\")", "1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(joined(rows(std::string("SELECT k FROM l WHERE ") + c.where + " ORDER BY k")), c.keys)
        << c.where;
  // A pattern from a host variable follows the same rule.
  char pattern[] = R"(a\_c)";
  int32_t k = 0;
  sqlvar_struct in{CSTRINGTYPE, static_cast<int16_t>(sizeof pattern), pattern, nullptr, nullptr};
  sqlda using_{1, &in};
  esql::prepare("lq", "SELECT k FROM l WHERE s LIKE ?");
  esql::declare("lc", "lq");
  esql::open("lc", &using_);
  sqlvar_struct out{CINTTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr};
  esql::fetch_into("lc", &out, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(k, 1);
  esql::fetch_into("lc", &out, 1);
  EXPECT_EQ(sqlca.sqlcode, 100);
  esql::close("lc");
}
