// Character values compare as if the shorter were padded with blanks, CHAR
// and VARCHAR alike: in comparisons, IN, joins, GROUP BY, DISTINCT and
// unique keys; LIKE and MATCHES see the blanks.
#include "dialect_test.h"

#include <string>

namespace {

TEST_F(DialectTest, CharacterValuesCompareBlankPadded) {
  use("stores");
  run("create table vt (k integer, v varchar(10), c char(6), n nvarchar(10), w character "
      "varying(10))");
  run("insert into vt values (1, 'ab', 'ab', 'ab', 'ab')");
  run("insert into vt values (2, 'ab  ', 'ab  ', 'ab  ', 'ab  ')");
  run("insert into vt values (3, 'abc', 'abc', 'abc', 'abc')");
  run("create table ct (c char(8), k integer)");
  run("insert into ct values ('ab', 10)");
  run("create table nd (n integer, d decimal(8,2))");
  run("insert into nd values (1, 11.5)");
  const struct {
    const char *query, *want;
  } cases[] = {
      {"select count(*) from vt where v = 'ab   '", "2"},
      {"select count(*) from vt where v = 'ab'", "2"},
      {"select count(*) from vt where 'ab ' = v", "2"},
      {"select count(*) from vt where v <> 'ab '", "1"},
      {"select count(*) from vt where v > 'ab '", "1"},
      {"select count(*) from vt where v <= 'ab'", "2"},
      {"select count(*) from vt where n = 'ab ' and w = 'ab     '", "2"},
      {"select count(*) from vt where c = 'ab '", "2"},
      {"select count(*) from vt where v in ('ab   ', 'x')", "2"},
      {"select count(*) from vt where v = c and c = n and n = w", "3"},
      {"select count(*) from vt, ct where vt.v = ct.c", "2"},
      {"select count(*) from vt where v = (select c from ct)", "2"},
      {"select count(distinct v) from vt", "2"},
      {"select count(distinct c) from vt", "2"},
      // Expressions and texts compare padded too.
      {"select count(*) from vt where upper(v) = 'AB '", "2"},
      {"select count(*) from vt where v || 'x' = 'abx'", "1"},
      {"select count(*) from vt where 'ab' = 'ab   '", "3"},
      {"select count(*) from vt where trim(v) = 'ab  '", "2"},
      // Numbers in texts still compare as numbers.
      {"select count(*) from nd where '12.5' = d + n and n + d = '12.50'", "1"},
      {"select count(*) from nd where d * 2 = '23' and '1' = n", "1"},
      // LIKE and MATCHES see the blanks a value holds.
      {"select count(*) from vt where v like 'ab'", "1"},
      {"select count(*) from vt where v like 'ab%'", "3"},
      {"select count(*) from vt where v matches 'ab'", "1"},
      // The values read back keep their blanks.
      {"select length(v || 'x') from vt where k = 2", "5"},
  };
  for (const auto &c : cases) EXPECT_EQ(one(c.query), c.want) << c.query;
  for (const char *column : {"v", "n", "w"}) {
    std::string c = column;
    EXPECT_EQ(rows("select count(*) from vt group by " + c + " order by 1"),
              (std::vector<std::string>{"1", "2"}))
        << c;
    EXPECT_EQ(rows("select distinct " + c + " from vt").size(), 2u) << c;
    EXPECT_EQ(rows("select unique " + c + " from vt").size(), 2u) << c;
  }
  // A unique key takes 'ab' and 'ab ' as one value.
  run("create table uk (v varchar(10) unique, c char(4) primary key)");
  run("insert into uk values ('ab', 'x')");
  EXPECT_EQ(code("insert into uk values ('ab ', 'y')"), -268);
  EXPECT_EQ(code("insert into uk values ('cd', 'x  ')"), -268);
  run("create table ui (v varchar(10))");
  run("create unique index ui_v on ui (v)");
  run("insert into ui values ('ab  ')");
  EXPECT_EQ(code("insert into ui values ('ab')"), -239);
  EXPECT_EQ(one("select count(*) from ui where v = 'ab'"), "1");
}

} // namespace
