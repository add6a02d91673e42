// What a DATETIME column takes, on each road a value reaches it: a
// character value only as a literal of the column's fields (or fewer, from
// the first), a number never, each refusal with the engine's code and
// nothing stored; a DATE's day number stays a date. The same reading holds
// where a value is compared with such a column.
#include "esqlfixture.h"
#include "esqlint.h"

#include <string>
#include <vector>

namespace {

class DatetimeInputTest : public EsqlTest {
protected:
  void SetUp() override {
    EsqlTest::SetUp();
    use("dtin");
    run("CREATE TABLE t (k integer, yd datetime year to day, y datetime year to year, "
        "ys datetime year to second, hm datetime hour to minute, "
        "yf datetime year to fraction(3), dd date, c char(20), n integer)");
  }
  // The value of column col of row k as the layer fetches it, or "none".
  std::string value(const char *col, int k) {
    std::vector<std::string> r =
        rows("SELECT " + std::string(col) + " FROM t WHERE k = " + std::to_string(k));
    return r.empty() ? "none" : r[0];
  }
  // The sqlcode of a statement, or the value it stored in col of row k.
  std::string outcome(const std::string &sql, const char *col, int k) {
    esql::execute_immediate(sql);
    return sqlca.sqlcode != 0 ? std::to_string(sqlca.sqlcode) : value(col, k);
  }
};

// The value as written in an INSERT's VALUES, and the same value given by
// an UPDATE of a row that holds another: both store it or refuse it alike,
// and a refused UPDATE leaves the row as it was.
TEST_F(DatetimeInputTest, LiteralsAreReadAsTheColumnsFields) {
  const struct {
    const char *col, *value, *want;
  } cases[] = {
      {"yd", "'2024'", "2024-01-01"},
      {"yd", "'2024-03'", "2024-03-01"},
      {"yd", "'2024-03-05'", "2024-03-05"},
      {"yd", "' 2024-3-5 '", "2024-03-05"},
      {"yd", "'2024-02-29'", "2024-02-29"},
      {"y", "'2024'", "2024"},
      {"ys", "'2024-03-05 10:20'", "2024-03-05 10:20:00"},
      {"ys", "'2024-03-05 10:20:30.5'", "2024-03-05 10:20:30"},
      {"hm", "'10'", "10:00"},
      {"hm", "'10:20'", "10:20"},
      {"yf", "'2024-03-05 10:20:30.12345'", "2024-03-05 10:20:30.123"},
      // Numbers are no DATETIME.
      {"yd", "45000", "-1260"},
      {"yd", "-3", "-1260"},
      {"yd", "2024.5", "-1260"},
      {"y", "2024", "-1260"},
      {"hm", "10", "-1260"},
      // Other characters where a digit or a separator belongs.
      {"yd", "''", "-1262"},
      {"yd", "'x'", "-1262"},
      {"yd", "'2024/03/05'", "-1262"},
      {"yd", "'03/05/2024'", "-1262"},
      {"yd", "'2024-'", "-1262"},
      {"ys", "'10:20:30'", "-1262"},
      // More digits than the first field takes (a day number as a text).
      {"yd", "'45000'", "-1261"},
      {"hm", "'2024-03-05 10:20'", "-1261"},
      // Fields out of their range.
      {"yd", "'0000-01-01'", "-1263"},
      {"yd", "'2024-13-01'", "-1263"},
      {"yd", "'2024-00-01'", "-1263"},
      {"yd", "'2023-02-29'", "-1263"},
      {"yd", "'2024-04-31'", "-1263"},
      {"yd", "'2024-003-01'", "-1263"},
      {"ys", "'2024-03-05 24:00:00'", "-1263"},
      {"hm", "'10:60'", "-1263"},
      // Fields behind the column's last.
      {"yd", "'2024-03-05 10'", "-1264"},
      {"y", "'2024-03'", "-1264"},
      {"hm", "'10:20:30'", "-1264"},
      {"ys", "'2024-03-05 10:20:30.5.5'", "-1264"},
      // A DATE keeps its readings: a day number, a text as DBDATE orders it.
      {"dd", "45000", "03/16/2023"},
      {"dd", "'03/05/2024'", "03/05/2024"},
      {"dd", "'13/05/2024'", "-1205"},
      {"dd", "'02/30/2024'", "-1206"},
  };
  int k = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.col) + " <- " + c.value);
    k++;
    EXPECT_EQ(outcome("INSERT INTO t (k, " + std::string(c.col) + ") VALUES (" + std::to_string(k) +
                          ", " + c.value + ")",
                      c.col, k),
              c.want);
    if (c.want[0] == '-') {
      EXPECT_EQ(value("k", k), "none");
    }
    // The UPDATE of a row that holds the value NULL.
    run(("INSERT INTO t (k) VALUES (" + std::to_string(1000 + k) + ")").c_str());
    EXPECT_EQ(outcome("UPDATE t SET " + std::string(c.col) + " = " + c.value +
                          " WHERE k = " + std::to_string(1000 + k),
                      c.col, 1000 + k),
              c.want);
    if (c.want[0] == '-') {
      EXPECT_EQ(value(c.col, 1000 + k), "NULL");
    }
  }
}

// A DATE's value (a day number) is a date on every road: into a DATE
// column, and extended into a DATETIME's fields.
TEST_F(DatetimeInputTest, DatesKeepTheirDayNumbers) {
  run("INSERT INTO t (k, dd) VALUES (1, 45000)");
  EXPECT_EQ(value("dd", 1), "03/16/2023");
  run("INSERT INTO t (k, yd, y, ys) SELECT 2, dd, dd, dd FROM t WHERE k = 1");
  EXPECT_EQ(rows("SELECT yd, y, ys FROM t WHERE k = 2"),
            std::vector<std::string>{"2023-03-16|2023|2023-03-16 00:00:00"});
  run("INSERT INTO t (k, yd) VALUES (3, mdy(3, 5, 2024))");
  EXPECT_EQ(value("yd", 3), "2024-03-05");
  run("UPDATE t SET y = dd WHERE k = 1");
  EXPECT_EQ(value("y", 1), "2023");
}

// Host variables: a text is read as a literal, a DATETIME and a DATE are
// extended, a number is refused, into a column and compared with one.
TEST_F(DatetimeInputTest, HostValuesOfEachType) {
  char text[32];
  int32_t number = 45000;
  int16_t small = 2024;
  double real = 45000.0;
  dtime_t dt{};
  dt.dt_qual = TU_DTENCODE(4, TU_HOUR, TU_MINUTE);
  ASSERT_EQ(dtcvasc("10:20", &dt), 0);
  const struct {
    const char *what;
    sqlvar_struct var;
    const char *text, *want;
  } cases[] = {
      {"text", {CSTRINGTYPE, sizeof text, text, nullptr, nullptr}, "2024", "2024-01-01 00:00:00"},
      {"text",
       {CSTRINGTYPE, sizeof text, text, nullptr, nullptr},
       "2024-03-05 10",
       "2024-03-05 10:00:00"},
      {"text", {CSTRINGTYPE, sizeof text, text, nullptr, nullptr}, "45000", "-1261"},
      {"text", {CSTRINGTYPE, sizeof text, text, nullptr, nullptr}, "10:20", "-1262"},
      {"fixed text",
       {CFIXCHARTYPE, 15, text, nullptr, nullptr},
       "2024-03-05",
       "2024-03-05 00:00:00"},
      {"date",
       {CDATETYPE, 4, reinterpret_cast<char *>(&number), nullptr, nullptr},
       "",
       "2023-03-16 00:00:00"},
      {"long", {CLONGTYPE, 4, reinterpret_cast<char *>(&number), nullptr, nullptr}, "", "-1260"},
      {"int", {CINTTYPE, 4, reinterpret_cast<char *>(&number), nullptr, nullptr}, "", "-1260"},
      {"short", {CSHORTTYPE, 2, reinterpret_cast<char *>(&small), nullptr, nullptr}, "", "-1260"},
      {"double", {CDOUBLETYPE, 8, reinterpret_cast<char *>(&real), nullptr, nullptr}, "", "-1260"},
  };
  int32_t key = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.text);
    // (A fixed text fills its room with blanks.)
    if (c.var.sqltype == CFIXCHARTYPE)
      std::snprintf(text, sizeof text, "%-14s", c.text);
    else
      std::snprintf(text, sizeof text, "%s", c.text);
    sqlvar_struct vars[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&++key), nullptr, nullptr},
                             c.var};
    sqlda d{2, vars};
    esql::prepare("ins", "INSERT INTO t (k, ys) VALUES (?, ?)");
    ASSERT_EQ(sqlca.sqlcode, 0);
    esql::execute("ins", &d);
    EXPECT_EQ(sqlca.sqlcode != 0 ? std::to_string(sqlca.sqlcode) : value("ys", key), c.want);
    // The same value compared with the column: the row it stored is found.
    sqlda one{1, &vars[1]};
    esql::prepare("cmp", "UPDATE t SET n = 7 WHERE ys = ?");
    ASSERT_EQ(sqlca.sqlcode, 0);
    esql::execute("cmp", &one);
    if (c.want[0] == '-') {
      EXPECT_EQ(std::to_string(sqlca.sqlcode), c.want);
    } else {
      EXPECT_EQ(sqlca.sqlcode, 0);
      EXPECT_EQ(value("n", key), "7");
      run("UPDATE t SET n = NULL");
    }
  }
  // A host DATETIME of other fields is extended: today's date before it.
  sqlvar_struct vars[2] = {
      {CLONGTYPE, 4, reinterpret_cast<char *>(&++key), nullptr, nullptr},
      {CDTIMETYPE, sizeof dt, reinterpret_cast<char *>(&dt), nullptr, nullptr}};
  sqlda d{2, vars};
  esql::prepare("ins", "INSERT INTO t (k, ys) VALUES (?, ?)");
  esql::execute("ins", &d);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(value("ys", key).substr(10), " 10:20:00");
}

// INSERT ... SELECT: what each selected item gives the column.
TEST_F(DatetimeInputTest, SelectedValuesAreConvertedAlike) {
  run("INSERT INTO t (k, c, n, dd) VALUES (1, '2024-03', 7, 45000)");
  run("INSERT INTO t (k, c) VALUES (2, '2024-03-05 10')");
  const struct {
    const char *items, *want;
  } cases[] = {
      {"'2024'", "2024-01-01"}, {"c", "2024-03-01"}, {"t.c", "2024-03-01"}, {"dd", "2023-03-16"},
      {"45000", "-1260"},       {"n", "-1260"},      {"t.n", "-1260"},      {"'2024-13'", "-1263"},
  };
  int k = 10;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.items);
    k++;
    EXPECT_EQ(outcome("INSERT INTO t (k, yd) SELECT " + std::to_string(k) + ", " + c.items +
                          " FROM t WHERE k = 1",
                      "yd", k),
              c.want);
    if (c.want[0] == '-') {
      EXPECT_EQ(value("k", k), "none");
    }
  }
  // A text selected from another row that is no literal of the fields:
  // nothing is stored.
  EXPECT_EQ(outcome("INSERT INTO t (k, yd) SELECT 30, c FROM t WHERE k = 2", "yd", 30), "-1264");
  EXPECT_EQ(value("k", 30), "none");
  // Each SELECT of a UNION.
  EXPECT_EQ(outcome("INSERT INTO t (k, yd) SELECT 31, '2024' FROM t WHERE k = 1 UNION "
                    "SELECT 32, 45000 FROM t WHERE k = 1",
                    "yd", 31),
            "-1260");
  EXPECT_EQ(rows("SELECT count(*) FROM t WHERE k IN (31, 32)"), std::vector<std::string>{"0"});
}

// A literal compared with a DATETIME column is read as one of its fields;
// a number compared with one is refused.
TEST_F(DatetimeInputTest, ComparedLiteralsAreReadAlike) {
  run("INSERT INTO t (k, yd, y) VALUES (1, '2024', '2024')");
  const struct {
    const char *where, *want;
  } cases[] = {
      {"yd = '2024'", "1"},
      {"yd = '2024-01-01'", "1"},
      {"yd BETWEEN '2023' AND '2024-06'", "1"},
      {"'2024-1-1' = yd", "1"},
      {"yd IN ('2023', '2024')", "1"},
      {"y = '2024'", "1"},
      {"yd > '2024'", "0"},
      {"yd = '2024-13'", "-1263"},
      {"yd = '2024-01-01 10'", "-1264"},
      {"yd = 45000", "-1260"},
      {"45000 < yd", "-1260"},
      {"y = 2024", "-1260"},
  };
  for (const auto &c : cases) {
    int code = 0;
    std::vector<std::string> r =
        rows(std::string("SELECT count(*) FROM t WHERE ") + c.where, &code);
    EXPECT_EQ(code != 0 ? std::to_string(code) : r.at(0), c.want) << c.where;
  }
}

} // namespace
