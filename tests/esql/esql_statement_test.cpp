// Dynamic SQL: prepare, describe, cursors, fetch conversions, parameters.
#include "esqlfixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Prepares select under the reused name "d", so each call replaces the previous statement, then
// describes it and returns the first column's type code and length. It returns {-1, -1} when
// DESCRIBE gives no descriptor or no columns. A failed PREPARE is only recorded as a test failure;
// DESCRIBE still runs.
std::pair<int, int> describeOne(const char *select) {
  esql::prepare("d", select);
  EXPECT_EQ(sqlca.sqlcode, 0) << select << ": " << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("d", &da);
  if (!da || da->sqld < 1) return {-1, -1};
  return {da->sqlvar[0].sqltype, da->sqlvar[0].sqllen};
}

TEST_F(EsqlTest, DescribeGivesTheInformixTypes) {
  use("sales");
  run("create table t (c char(10), cn char(5) not null, s smallint, i integer, f float, "
      "sf smallfloat, r real, d decimal(10,2), d16 decimal(16), d8 decimal(8), d20 decimal(20), "
      "dd decimal, sr serial, dt date, m money(16,2), m7 money(7), mm money, "
      "dts datetime year to second, dth DATETIME HOUR TO SECOND, dtf datetime year to fraction(5), "
      "b byte, tx text, v varchar(200,10), iv interval day(3) to second)");
  // Each entry gives the type code and length DESCRIBE must report for one select-list item. A
  // DECIMAL's length packs precision * 256 + scale, with 255 when no scale is given: decimal(10,2)
  // gives 2562, and a bare decimal reports as decimal(16). MONEY takes scale 2 when none is given.
  // An integer literal reports as a 4-byte INTEGER. A quoted literal reports as CHAR of its own
  // length, with a doubled quote counted once: 'it''s' gives 4.
  const struct {
    const char *expr;
    int type, len;
  } cases[] = {
      {"c", 0, 10},
      {"cn", 256, 5},
      {"s", 1, 2},
      {"i", 2, 4},
      {"f", 3, 8},
      {"sf", 4, 4},
      {"r", 4, 4},
      {"d", 5, 10 * 256 + 2},
      {"d16", 5, 16 * 256 + 255},
      {"d8", 5, 8 * 256 + 255},
      {"d20", 5, 20 * 256 + 255},
      {"dd", 5, 16 * 256 + 255},
      {"sr", 6, 4},
      {"dt", 7, 4},
      {"m", 8, 16 * 256 + 2},
      {"m7", 8, 7 * 256 + 2},
      {"mm", 8, 16 * 256 + 2},
      {"dts", 10, 0xe0a},
      {"dth", 10, 0x66a},
      {"dtf", 10, 0x130f},
      {"b", 11, 56},
      {"tx", 12, 56},
      {"v", 13, 200},
      {"iv", 14, (9 << 8) | (4 << 4) | 10},
      {"42", 2, 4},
      {"-7", 2, 4},
      {"'abc'", 0, 3},
      {"'it''s'", 0, 4},
      {"count(*)", 2, 4},
      {"COUNT(i)", 2, 4},
  };
  // Each case is wrapped as "select <expr> from t" so all of them read the same table.
  for (const auto &c : cases) {
    std::string sql = std::string("select ") + c.expr + " from t";
    EXPECT_EQ(describeOne(sql.c_str()), std::make_pair(c.type, c.len)) << c.expr;
  }
  // A union's first branch decides.
  EXPECT_EQ(describeOne("select c from t union select 'a much longer text' from t"),
            std::make_pair(0, 10));
  // The first branch's CHAR(2) wins even though the second branch reads the CHAR(10) column c.
  EXPECT_EQ(describeOne("select 'ab' from t union select c from t"), std::make_pair(0, 2));
}

// DESCRIBE gives column names, and the same pointer can be described into again. The test never
// frees da.
TEST_F(EsqlTest, DescribeNamesAndOwnsTheDescriptor) {
  use("sales");
  run("create table t (alpha integer, beta char(3))");
  esql::prepare("q", "select alpha, beta from t");
  sqlda *da = nullptr;
  esql::describe("q", &da);
  ASSERT_EQ(sqlca.sqlcode, 0);
  ASSERT_EQ(da->sqld, 2);
  EXPECT_STREQ(da->sqlvar[0].sqlname, "alpha");
  EXPECT_STREQ(da->sqlvar[1].sqlname, "beta");
  // Preparing "q" again replaces the select. An INSERT then describes as zero columns.
  esql::prepare("q", "insert into t values (1, 'x')");
  esql::describe("q", &da);
  EXPECT_EQ(da->sqld, 0);
  // A name never prepared fails, with the same code that EXECUTE of a freed statement gives in
  // CursorLifeCycle.
  esql::describe("nosuch", &da);
  EXPECT_EQ(sqlca.sqlcode, -410);
}

// PREPARE only checks statements. The prepared DROP leaves keep readable, and the prepared CREATE
// leaves made unknown until it is executed.
TEST_F(EsqlTest, PrepareNeverExecutes) {
  use("sales");
  run("create table keep (a integer)");
  esql::prepare("nativesql", "drop table keep");
  ASSERT_EQ(sqlca.sqlcode, 0);
  esql::prepare("nativesql", "create table made (a integer)");
  ASSERT_EQ(sqlca.sqlcode, 0);
  esql::prepare("q", "select count(*) from keep");
  EXPECT_EQ(sqlca.sqlcode, 0);
  esql::prepare("q", "select * from made");
  // made does not exist yet, because its CREATE was only prepared.
  EXPECT_EQ(sqlca.sqlcode, -206);
  esql::prepare("ddl", "create table made (a integer)");
  esql::execute("ddl");
  EXPECT_EQ(sqlca.sqlcode, 0);
  esql::prepare("q", "select * from made");
  EXPECT_EQ(sqlca.sqlcode, 0);
}

// Each text must be refused at PREPARE with exactly its code. Several statements in one text, an
// empty text and SQLite-only statements are refused like a misspelling. SQLite functions,
// including those reached only through a column DEFAULT, get the same code as the dialect's own
// functions in TheDialectsOwnFunctionsAreNotTheClients.
TEST_F(EsqlTest, PrepareErrors) {
  use("sales");
  run("create table t (a integer)");
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"select nosuch from t", -217},
      {"select * from nosuch", -206},
      {"selec * from t", -201},
      {"select 1; select 2", -201},
      {"", -201},
      {"create table t (a integer)", -310},
      {"attach database '/tmp/x' as x", -201},
      {"pragma writable_schema=1", -201},
      {"select load_extension('x')", -674},
      {"select zeroblob(10)", -674},
      // A DEFAULT calls only what a statement may call; SQLite's own
      // tables and table-valued functions are not read.
      {"create table d (a integer default (length(sqlite_source_id())))", -674},
      {"create table d (a byte default (zeroblob(60000000)))", -674},
      {"alter table t add (b integer default (length(randomblob(9))))", -674},
  };
  for (const auto &c : cases) {
    esql::prepare("q", c.sql);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql;
  }
  // SQLite's catalog and table-valued functions must fail, but only some negative code is
  // required, not a particular one.
  for (const char *sql : {"select name from sqlite_master", "select * from json_each('[1]')",
                          "select * from dbstat", "select * from pragma_table_info('t')"}) {
    esql::prepare("q", sql);
    EXPECT_LT(sqlca.sqlcode, 0) << sql;
  }
  run("create index ix on t (a)");
  // A duplicate index name is reported through EXECUTE IMMEDIATE as -316, distinct from the
  // duplicate-table code -310.
  esql::execute_immediate("create index ix on t (a)");
  EXPECT_EQ(sqlca.sqlcode, -316);
}

TEST_F(EsqlTest, CursorLifeCycle) {
  use("sales");
  run("create table t (a integer)");
  run("insert into t values (1)");
  run("insert into t values (2)");
  esql::prepare("q", "select a from t order by a");
  esql::declare("c", "q");
  ASSERT_EQ(sqlca.sqlcode, 0);
  int32_t a = -5;
  int16_t ind = 7;
  // The entries are host type, length, data, indicator and a last pointer left null. a and ind
  // start at odd values so any write shows.
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&a), &ind, nullptr};
  // A cursor that is declared but not opened cannot be fetched.
  esql::fetch_into("c", &v, 1);
  EXPECT_EQ(sqlca.sqlcode, -400);
  esql::open("c");
  ASSERT_EQ(sqlca.sqlcode, 0);
  std::vector<int> got;
  // The loop allows up to 5 fetches but stops at the first nonzero code. With two rows, the third
  // fetch ends it with 100.
  for (int i = 0; i < 5; i++) {
    esql::fetch_into("c", &v, 1);
    if (sqlca.sqlcode != 0) break;
    got.push_back(a);
  }
  EXPECT_EQ(sqlca.sqlcode, 100);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_EQ(a, 2); // no row leaves the variables unchanged
  // Fetching again past the end keeps giving 100 rather than an error.
  esql::fetch_into("c", &v, 1);
  EXPECT_EQ(sqlca.sqlcode, 100);
  // An open cursor is not declared again; a closed one is.
  esql::declare("c", "q");
  EXPECT_EQ(sqlca.sqlcode, -401);
  // Once closed, "c" can be declared again over the newly prepared "q". Its descending order makes
  // the first row 20.
  esql::close("c");
  esql::prepare("q", "select a * 10 from t order by 1 desc");
  esql::declare("c", "q");
  EXPECT_EQ(sqlca.sqlcode, 0);
  esql::open("c");
  esql::fetch_into("c", &v, 1);
  EXPECT_EQ(a, 20);
  // Preparing the name again does not disturb the open cursor.
  esql::prepare("q", "select 99");
  // The open cursor still yields the old statement's second row (10), not the 99 of the new "q".
  esql::fetch_into("c", &v, 1);
  EXPECT_EQ(a, 10);
  // Freeing the cursor makes its name unknown to FETCH. Freeing the statement makes EXECUTE report
  // an unknown statement.
  esql::free("c");
  esql::fetch_into("c", &v, 1);
  EXPECT_EQ(sqlca.sqlcode, -404);
  esql::free("q");
  EXPECT_EQ(sqlca.sqlcode, 0);
  esql::execute("q");
  EXPECT_EQ(sqlca.sqlcode, -410);
}

TEST_F(EsqlTest, ExecuteWithParametersCountsRows) {
  use("sales");
  run("create table t (i integer, s smallint, f float, c char(8), d date, m decimal(8,2))");
  esql::prepare("ins", "insert into t values (?, ?, ?, ?, ?, ?)");
  // day is a DATE day number. DateTextsAreStoredAsDayNumbers shows that 36525 is 01/01/2000.
  int32_t i = 7, day = 36525;
  int16_t s = -3, nullInd = -1;
  double f = 2.5;
  char c[] = "abc";
  char m[] = "12.345";
  sqlvar_struct vars[6] = {
      {CLONGTYPE, 4, reinterpret_cast<char *>(&i), nullptr, nullptr},
      {CSHORTTYPE, 2, reinterpret_cast<char *>(&s), nullptr, nullptr},
      {CDOUBLETYPE, 8, reinterpret_cast<char *>(&f), nullptr, nullptr},
      {CCHARTYPE, 4, c, nullptr, nullptr},
      {CDATETYPE, 4, reinterpret_cast<char *>(&day), nullptr, nullptr},
      {CCHARTYPE, 7, m, nullptr, nullptr},
  };
  // The sqlda holds the count of entries and then the entries. Its count must match the
  // statement's placeholders.
  sqlda in{6, vars};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  // A -1 indicator binds NULL, with no data pointer or length needed.
  vars[3] = {CCHARTYPE, 0, nullptr, &nullInd, nullptr};
  esql::execute("ins", &in);
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  // Five values for six placeholders fail with -254 and insert nothing. The UPDATE below counts
  // only the two earlier rows.
  in.sqld = 5;
  esql::execute("ins", &in);
  EXPECT_EQ(sqlca.sqlcode, -254);
  // sqlerrd[2] holds the rows each statement touched. The DELETE removes the NULL-c row, and
  // CREATE TABLE reports 0.
  run("update t set i = i + 1");
  EXPECT_EQ(sqlca.sqlerrd[2], 2);
  run("delete from t where c is null");
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  run("create table u (a integer)");
  EXPECT_EQ(sqlca.sqlerrd[2], 0);

  // After the UPDATE, the first row's i is 7 + 1 = 8, so key 8 selects it alone.
  esql::prepare("q", "select i, s, f, c, d, m from t where i = ?");
  int32_t key = 8;
  sqlvar_struct kv = {CLONGTYPE, 4, reinterpret_cast<char *>(&key), nullptr, nullptr};
  sqlda keys{1, &kv};
  esql::declare("k", "q");
  // OPEN binds the cursor's placeholder from keys, the same way EXECUTE binds from an sqlda.
  esql::open("k", &keys);
  ASSERT_EQ(sqlca.sqlcode, 0);
  int32_t oi = 0, od = 0;
  int16_t os = 0;
  double of = 0;
  // oc fits CHAR(8) plus its NUL, and om fits the decimal's text plus NUL. CSTRINGTYPE drops the
  // CHAR's trailing blanks, so oc reads "abc".
  char oc[9], om[11];
  sqlvar_struct out[6] = {
      {CLONGTYPE, 4, reinterpret_cast<char *>(&oi), nullptr, nullptr},
      {CSHORTTYPE, 2, reinterpret_cast<char *>(&os), nullptr, nullptr},
      {CDOUBLETYPE, 8, reinterpret_cast<char *>(&of), nullptr, nullptr},
      {CSTRINGTYPE, 9, oc, nullptr, nullptr},
      {CLONGTYPE, 4, reinterpret_cast<char *>(&od), nullptr, nullptr},
      {CSTRINGTYPE, 11, om, nullptr, nullptr},
  };
  esql::fetch_into("k", out, 6);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(oi, 8);
  EXPECT_EQ(os, -3);
  EXPECT_EQ(of, 2.5);
  EXPECT_STREQ(oc, "abc");
  EXPECT_EQ(od, 36525);
  // "12.345" bound into decimal(8,2) was stored rounded to 12.35.
  EXPECT_STREQ(om, "12.35");
}

// Every execution and every OPEN binds its own values whole: a run whose
// binding fails part-way (a malformed DATETIME after two good values)
// leaves nothing behind for the next run, of EXECUTE or of a cursor.
TEST_F(EsqlTest, EveryRunBindsItsOwnValuesWhole) {
  use("sales");
  run("create table t (a integer, b char(8), c datetime year to second)");
  esql::prepare("ins", "insert into t values (?, ?, ?)");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  int32_t a = 1;
  char b[9] = "one";
  int16_t nullInd = -1;
  // Both values use the YEAR TO SECOND qualifier of column c. bad differs from good in one digit
  // pair only.
  dtime_t good{}, bad{};
  good.dt_qual = TU_DTENCODE(14, TU_YEAR, TU_SECOND);
  ASSERT_EQ(dtcvasc("2001-02-03 04:05:06", &good), 0);
  bad = good;
  bad.dt_dec.dec_dgts[2] = 13; // the 13th month
  sqlvar_struct vars[3] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&a), nullptr, nullptr},
                           {CCHARTYPE, 9, b, nullptr, nullptr},
                           {CDTIMETYPE, 0, reinterpret_cast<char *>(&good), nullptr, nullptr}};
  sqlda in{3, vars};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  // The second run keeps a and b valid and points only the third value at bad. Binding therefore
  // fails after two values are already bound.
  a = 2, std::strcpy(b, "two"), vars[2].sqldata = reinterpret_cast<char *>(&bad);
  esql::execute("ins", &in);
  EXPECT_LT(sqlca.sqlcode, 0);
  // The third run binds NULL for b and c through a -1 indicator. The expected rows show no row 2
  // and no leftover "two" or date in row 3.
  a = 3, vars[1] = {CCHARTYPE, 0, nullptr, &nullInd, nullptr};
  vars[2] = {CDTIMETYPE, 0, nullptr, &nullInd, nullptr};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(rows("select a, b, c from t order by a"),
            (std::vector<std::string>{"1|one|2001-02-03 04:05:06", "3|NULL|NULL"}));
  // A cursor's OPEN: failing part-way, then whole.
  esql::prepare("q", "select a from t where a >= ? and c = ?");
  int32_t low = 0;
  sqlvar_struct keys[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&low), nullptr, nullptr},
                           {CDTIMETYPE, 0, reinterpret_cast<char *>(&bad), nullptr, nullptr}};
  sqlda kd{2, keys};
  esql::declare("k", "q");
  esql::open("k", &kd);
  EXPECT_LT(sqlca.sqlcode, 0);
  keys[1].sqldata = reinterpret_cast<char *>(&good);
  // The same cursor is opened again after its failed OPEN without a CLOSE, and now succeeds.
  esql::open("k", &kd);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  int32_t got = 0;
  sqlvar_struct out = {CLONGTYPE, 4, reinterpret_cast<char *>(&got), nullptr, nullptr};
  esql::fetch_into("k", &out, 1);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(got, 1);
  esql::fetch_into("k", &out, 1);
  EXPECT_EQ(sqlca.sqlcode, 100);
  esql::close("k");
}

// Host DATETIMEs an EXECUTE binds hold for its whole run, each its own:
// values of two qualifiers in one row (one into a character column), new
// values at every run, and one value read for every row an INSERT ... SELECT
// writes.
TEST_F(EsqlTest, HostDatetimesHoldThroughTheirRun) {
  use("sales");
  run("create table s (k integer, d datetime year to second, c char(30))");
  run("create table u (k integer, d datetime year to second)");
  esql::prepare("ins", "insert into s values (?, ?, ?)");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  int32_t k = 0;
  dtime_t d{}, c{};
  // Two DATETIME entries with different qualifiers go into one INSERT. c goes into a CHAR(30)
  // column, where it is stored as text.
  sqlvar_struct vars[3] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr},
                           {CDTIMETYPE, 0, reinterpret_cast<char *>(&d), nullptr, nullptr},
                           {CDTIMETYPE, 0, reinterpret_cast<char *>(&c), nullptr, nullptr}};
  sqlda in{3, vars};
  const char *const stamps[] = {"2001-02-03 04:05:06.12345", "1999-12-31 23:59:59.00000",
                                "2024-02-29 00:00:00.5"};
  for (k = 1; k <= 3; k++) {
    d.dt_qual = TU_DTENCODE(19, TU_YEAR, TU_F5);
    c.dt_qual = TU_DTENCODE(10, TU_HOUR, TU_F2);
    ASSERT_EQ(dtcvasc(stamps[k - 1], &d), 0);
    // substr(11, 11) keeps the time part of the stamp, such as "04:05:06.12" from the first stamp.
    // For the third stamp only "00:00:00.5" remains, which is stored as "00:00:00.50".
    ASSERT_EQ(dtcvasc(std::string(stamps[k - 1]).substr(11, 11).c_str(), &c), 0);
    esql::execute("ins", &in);
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  }
  esql::prepare("copy", "insert into u select k, ? from s");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  d.dt_qual = TU_DTENCODE(19, TU_YEAR, TU_F5);
  ASSERT_EQ(dtcvasc("1970-01-01 00:00:01.00000", &d), 0);
  // This sqlda is built from vars[1] alone, so the copy binds only d. Its one value goes into each
  // of the three rows the INSERT ... SELECT writes.
  sqlda one{1, &vars[1]};
  esql::execute("copy", &one);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(sqlca.sqlerrd[2], 3);
  EXPECT_EQ(rows("select k, d, c from s order by k"),
            (std::vector<std::string>{"1|2001-02-03 04:05:06|04:05:06.12",
                                      "2|1999-12-31 23:59:59|23:59:59.00",
                                      "3|2024-02-29 00:00:00|00:00:00.50"}));
  EXPECT_EQ(rows("select k, d from u order by k"),
            (std::vector<std::string>{"1|1970-01-01 00:00:01", "2|1970-01-01 00:00:01",
                                      "3|1970-01-01 00:00:01"}));
}

// Fetches the single value of select into one entry of host type host
// and length len; gives the indicator and the bytes written.
struct Fetched {
  // The sqlcode after the single fetch.
  int code;
  // The indicator after the fetch. It stays 99 when the fetch does not write it.
  int16_t ind;
  // The first 40 bytes of a buffer pre-filled with '#', so any byte the fetch did not write shows
  // as '#'.
  std::string bytes;
};
// Prepares "f", declares and opens "fc", fetches once and closes. Closing lets the next call
// declare "fc" again, since CursorLifeCycle shows an open cursor cannot be redeclared.
Fetched fetchAs(const char *select, int16_t host, int16_t len) {
  esql::prepare("f", select);
  EXPECT_EQ(sqlca.sqlcode, 0) << select << ": " << sqlca.sqlerrm;
  esql::declare("fc", "f");
  esql::open("fc");
  std::vector<char> buf(64, '#');
  int16_t ind = 99;
  sqlvar_struct v = {host, len, buf.data(), &ind, nullptr};
  esql::fetch_into("fc", &v, 1);
  Fetched r{sqlca.sqlcode, ind, std::string(buf.data(), 40)};
  esql::close("fc");
  return r;
}

TEST_F(EsqlTest, FetchIntoHostTypes) {
  use("sales");
  run("create table t (c char(6), v varchar(10), i integer, d decimal(10,2), n integer, "
      "sm decimal(2,2), m money(6,2), dt date, big integer)");
  run("insert into t values ('ab', 'xy  ', 123456, -1234.567, null, 0.5, -0.5, 36525, 70000)");
  struct Case {
    const char *col;
    int16_t host, len;
    int code;
    int16_t ind;
    std::string prefix; // bytes the value starts with
  };
  // These give an integer's bytes in host order, to compare with what the fetch wrote.
  auto i32 = [](int32_t v) { return std::string(reinterpret_cast<char *>(&v), 4); };
  auto i16 = [](int16_t v) { return std::string(reinterpret_cast<char *>(&v), 2); };
  // CCHARTYPE pads with blanks to len - 1 and ends with a NUL. CSTRINGTYPE drops trailing blanks.
  // A short buffer truncates and puts the full length in the indicator: 'ab' into 2 gives "a" with
  // 2, and 123456 into 4 gives "123" with 6. A NULL sets -1 and writes no bytes. Values too large
  // for a short, text into an integer, and a length that does not fit the host type fail, leaving
  // indicator and buffer untouched.
  const Case cases[] = {
      {"c", CCHARTYPE, 9, 0, 0, std::string("ab      \0#", 10)},
      {"c", CSTRINGTYPE, 9, 0, 0, std::string("ab\0#", 4)},
      {"c", CCHARTYPE, 2, 0, 2, std::string("a\0#", 3)},
      {"v", CSTRINGTYPE, 3, 0, 0, std::string("xy\0#", 4)},
      {"v", CSTRINGTYPE, 2, 0, 2, std::string("x\0#", 3)},
      {"v", CCHARTYPE, 6, 0, 0, std::string("xy   \0#", 7)},
      {"i", CLONGTYPE, 4, 0, 0, i32(123456) + "#"},
      {"i", CINTTYPE, 4, 0, 0, i32(123456) + "#"},
      {"i", CSHORTTYPE, 2, -1215, 99, "##"},
      {"big", CSHORTTYPE, 2, -1215, 99, "##"},
      {"i", CSTRINGTYPE, 4, 0, 6, std::string("123\0#", 5)},
      {"n", CLONGTYPE, 4, 0, -1, "####"},
      {"n", CSTRINGTYPE, 8, 0, -1, "####"},
      {"d", CSTRINGTYPE, 13, 0, 0, std::string("-1234.57\0#", 10)},
      {"sm", CSTRINGTYPE, 5, 0, 0, std::string("0.50\0#", 6)},
      {"m", CSTRINGTYPE, 9, 0, 0, std::string("-0.50\0#", 7)},
      {"dt", CLONGTYPE, 4, 0, 0, i32(36525) + "#"},
      {"dt", CSTRINGTYPE, 11, 0, 0, std::string("01/01/2000\0#", 12)},
      {"length(c)", CSHORTTYPE, 2, 0, 0, i16(2) + "#"},
      {"d", CDOUBLETYPE, 8, 0, 0, ""},
      {"c", CLONGTYPE, 4, -1213, 99, "####"},
      {"i", CLONGTYPE, 2, -999, 99, "####"},
  };
  for (const Case &c : cases) {
    std::string sql = std::string("select ") + c.col + " from t";
    Fetched f = fetchAs(sql.c_str(), c.host, c.len);
    EXPECT_EQ(f.code, c.code) << c.col << " as " << c.host;
    // The indicator is checked only on success. On failure, the prefix check alone shows the
    // buffer was left as it was.
    if (c.code == 0) {
      EXPECT_EQ(f.ind, c.ind) << c.col << " as " << c.host;
    }
    EXPECT_EQ(f.bytes.substr(0, c.prefix.size()), c.prefix) << c.col << " as " << c.host;
  }
  // DECIMAL(p, s) never takes more than p + 2 characters: the 0 goes.
  run("create table small (x decimal(2,2))");
  run("insert into small values (-0.5)");
  // -0.5 in decimal(2,2) comes back as "-.50", four characters, within p + 2 = 4.
  EXPECT_EQ(fetchAs("select x from small", CSTRINGTYPE, 9).bytes.substr(0, 5),
            std::string("-.50\0", 5));
}

TEST_F(EsqlTest, DecimalsRoundAtTheirScale) {
  use("sales");
  run("create table t (k integer, d decimal(12,2), m money(8,3), f decimal(10))");
  // Values round half away from zero at the column's scale: 1.005 gives 1.01 and -1.005 gives
  // -1.01. 999.995 carries to 1000.00, and -0.001 gives "0.00" with no sign. A DECIMAL with no
  // scale keeps its digits, so 1.5 stays 1.5.
  const struct {
    const char *value, *col, *text;
  } cases[] = {
      {"1.235", "d", "1.24"},
      {"1.005", "d", "1.01"},
      {"-1.005", "d", "-1.01"},
      {"2.675", "d", "2.68"},
      {"-0.001", "d", "0.00"},
      {"999.995", "d", "1000.00"},
      {"7", "d", "7.00"},
      {"-7", "d", "-7.00"},
      {"0.0005", "m", "0.001"},
      {"12.5", "m", "12.500"},
      {"1.5", "f", "1.5"},
      {"100", "f", "100"},
      {"1234567890.5", "d", "1234567890.50"},
  };
  int k = 0;
  for (const auto &c : cases) {
    std::string col = c.col;
    // Each case writes its own row under a new k and fills only its named column. The select
    // therefore reads back exactly that value.
    std::string ins =
        "insert into t (k, " + col + ") values (" + std::to_string(++k) + ", " + c.value + ")";
    run(ins.c_str());
    std::string sel = "select " + col + " from t where k = " + std::to_string(k);
    Fetched f = fetchAs(sel.c_str(), CSTRINGTYPE, 40);
    EXPECT_EQ(f.code, 0) << c.value;
    // c_str() stops at the NUL the fetch writes, so only the fetched text is compared.
    EXPECT_STREQ(f.bytes.c_str(), c.text) << c.value << " in " << c.col;
  }
}

// The stored value itself is rounded, whether it comes as literal text, a
// bound parameter or an UPDATE; one beyond the precision is refused.
TEST_F(EsqlTest, DecimalsAreStoredRoundedAndWithinPrecision) {
  use("sales");
  run("create table t (k integer, d decimal(6,2), m money(4,3))");
  run("insert into t values (1, 1.235, 1.0005)");
  esql::prepare("ins", "insert into t values (2, ?, ?)");
  // Each array's length includes its NUL and is passed as the entry's length.
  char d[] = "-2.675", m[] = "-0.0005";
  sqlvar_struct vars[2] = {{CCHARTYPE, 7, d, nullptr, nullptr},
                           {CCHARTYPE, 8, m, nullptr, nullptr}};
  sqlda in{2, vars};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  run("insert into t values (3, 0, 0)");
  // 9999.994 rounds to 9999.99 and 9.9994 to 9.999, both within decimal(6,2) and money(4,3).
  run("update t set d = 9999.994, m = 9.9994 where k = 3");
  EXPECT_EQ(sqlca.sqlerrd[2], 1);
  // Each filter compares with the already-rounded literal, so a count of 1 shows the stored value
  // itself was rounded.
  const struct {
    const char *where;
    int rows;
  } stored[] = {
      {"k = 1 and d = 1.24 and m = 1.001", 1},
      {"k = 2 and d = -2.68 and m = -0.001", 1},
      {"k = 3 and d = 9999.99 and m = 9.999", 1},
  };
  for (const auto &c : stored) {
    std::string sel = std::string("select count(*) from t where ") + c.where;
    Fetched f = fetchAs(sel.c_str(), CSTRINGTYPE, 8);
    EXPECT_STREQ(f.bytes.c_str(), std::to_string(c.rows).c_str()) << c.where;
  }
  // 9999.995 rounds to 10000.00, which needs seven digits where decimal(6,2) has six. 10 and 12
  // need five digits where money(4,3) has four. Each of these is refused.
  for (const char *bad :
       {"insert into t values (4, 9999.995, 0)", "insert into t values (4, -10000, 0)",
        "insert into t values (4, 0, 10)", "update t set m = 12 where k = 1"}) {
    esql::execute_immediate(bad);
    EXPECT_EQ(sqlca.sqlcode, -1215) << bad;
  }
  // A count of 0 shows that no refused INSERT added a k = 4 row and the refused UPDATE left m
  // unchanged.
  Fetched f = fetchAs("select count(*) from t where k = 4 or m > 10", CSTRINGTYPE, 8);
  EXPECT_STREQ(f.bytes.c_str(), "0");
  f = fetchAs("select d from t where k = 2", CSTRINGTYPE, 20);
  EXPECT_STREQ(f.bytes.c_str(), "-2.68");
}

// A date's text stored into a DATE column becomes its day number.
TEST_F(EsqlTest, DateTextsAreStoredAsDayNumbers) {
  use("sales");
  run("create table t (k integer, d date)");
  run("insert into t values (1, '12/31/1999')");
  esql::prepare("ins", "insert into t values (2, ?)");
  char text[] = "02/29/1996";
  sqlvar_struct v = {CCHARTYPE, 11, text, nullptr, nullptr};
  sqlda in{1, &v};
  esql::execute("ins", &in);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  run("insert into t values (3, 36525)");
  run("update t set d = '01/01/2000' where k = 3");
  // Subtracting mdy(12,31,1899) gives the stored day number. Row 3 was stored as 36525 and then
  // updated from text, and must still read 36525.
  const char *want[] = {"36524", "35123", "36525"};
  for (int k = 1; k <= 3; k++) {
    std::string sel = "select d - mdy(12,31,1899) from t where k = " + std::to_string(k);
    Fetched f = fetchAs(sel.c_str(), CSTRINGTYPE, 12);
    EXPECT_STREQ(f.bytes.c_str(), want[k - 1]) << k;
  }
  // The day number fetched as text comes back as mm/dd/yyyy.
  Fetched f = fetchAs("select d from t where k = 2", CSTRINGTYPE, 12);
  EXPECT_STREQ(f.bytes.c_str(), "02/29/1996");
}

TEST_F(EsqlTest, DateTimeFetchedAsYearToFraction5) {
  use("sales");
  run("create table t (a datetime year to fraction(5), h datetime hour to second, d date)");
  run("insert into t values ('1999-12-31 23:59:59.12345', '10:20:30', 36525)");
  // 0x130F is the length DESCRIBE reports for DATETIME YEAR TO FRACTION(5) in
  // DescribeGivesTheInformixTypes. Here it asks for that qualifier as the host's.
  Fetched f = fetchAs("select a from t", CDTIMETYPE, 0x130F);
  ASSERT_EQ(f.code, 0) << sqlca.sqlerrm;
  dtime_t d;
  std::memcpy(&d, f.bytes.data(), sizeof d);
  EXPECT_EQ(d.dt_qual, 0x130F);
  ASSERT_EQ(d.dt_dec.dec_ndgts, 10);
  // The digits come in pairs: century, year, month, day, hour, minute, second. The fraction 12345
  // is then spread as 12, 34, 50.
  const int want[] = {19, 99, 12, 31, 23, 59, 59, 12, 34, 50};
  for (int i = 0; i < 10; i++) EXPECT_EQ(d.dt_dec.dec_dgts[i], want[i]) << i;
  f = fetchAs("select h from t", CDTIMETYPE, 0x130F);
  ASSERT_EQ(f.code, 0);
  std::memcpy(&d, f.bytes.data(), sizeof d);
  // An HOUR TO SECOND value lands in the hour, minute and second pairs, digits 4 to 6.
  EXPECT_EQ(d.dt_dec.dec_dgts[4], 10);
  EXPECT_EQ(d.dt_dec.dec_dgts[5], 20);
  EXPECT_EQ(d.dt_dec.dec_dgts[6], 30);
  f = fetchAs("select d from t", CDTIMETYPE, 0x130F);
  ASSERT_EQ(f.code, 0);
  std::memcpy(&d, f.bytes.data(), sizeof d);
  // A DATE of day 36525 comes back as 2000-01-01 with its time fields 0.
  const int day[] = {20, 0, 1, 1, 0, 0, 0};
  for (int i = 0; i < 7; i++) EXPECT_EQ(d.dt_dec.dec_dgts[i], day[i]) << i;

  // A DATETIME parameter is stored as its fields' text.
  dtime_t in{};
  in.dt_qual = 0x130F;
  ASSERT_EQ(dtcvasc("2001-02-03 04:05:06.7", &in), 0);
  esql::prepare("ins", "insert into t (a) values (?)");
  sqlvar_struct v = {CDTIMETYPE, 24, reinterpret_cast<char *>(&in), nullptr, nullptr};
  sqlda da{1, &v};
  esql::execute("ins", &da);
  ASSERT_EQ(sqlca.sqlcode, 0);
  char text[40];
  sqlvar_struct o = {CSTRINGTYPE, 40, text, nullptr, nullptr};
  // Only the row just inserted leaves h NULL, so this selects it. Its .7 second comes back padded
  // to five fraction digits.
  esql::prepare("q", "select a from t where h is null");
  esql::declare("c", "q");
  esql::open("c");
  esql::fetch_into("c", &o, 1);
  EXPECT_STREQ(text, "2001-02-03 04:05:06.70000");
}

} // namespace

namespace {

TEST_F(EsqlTest, IntervalsInTheirOwnQualifier) {
  use("sales");
  run("create table t (k integer, a interval day(3) to second, b interval year to month, "
      "c interval hour to fraction(3))");
  // qual is what DESCRIBE must give as the column's length. pos is the sign, 1 for positive and 0
  // for negative. digits are the digit pairs with the leading field split: day 123 gives 1, 23,
  // and YEAR TO MONTH 12-11 gives 0, 12, 11.
  const struct {
    const char *col, *text;
    int16_t qual;
    int pos;
    std::vector<int> digits;
  } cases[] = {
      {"a", "123 10:20:30", TU_DTENCODE(9, TU_DAY, TU_SECOND), 1, {1, 23, 10, 20, 30}},
      {"a", "-5 00:00:01", TU_DTENCODE(9, TU_DAY, TU_SECOND), 0, {0, 5, 0, 0, 1}},
      {"b", "12-11", TU_DTENCODE(6, TU_YEAR, TU_MONTH), 1, {0, 12, 11}},
      {"c", "7:05:09.250", TU_DTENCODE(9, TU_HOUR, TU_F3), 1, {7, 5, 9, 25, 0}},
  };
  int k = 0;
  for (const auto &c : cases) {
    // In through host 115 from the text's value, out again through 115
    // and as text.
    intrvl_t in{};
    ++k;
    std::string ins =
        std::string("insert into t (k, ") + c.col + ") values (" + std::to_string(k) + ", ?)";
    // Each case prepares its INSERT under its own k, so every round trip lands in a distinct row.
    esql::prepare("ins", ins);
    esql::prepare("tmp", std::string("select ") + c.col + " from t");
    sqlda *d = nullptr;
    esql::describe("tmp", &d);
    ASSERT_EQ(d->sqlvar[0].sqltype, SQLINTERVAL);
    ASSERT_EQ(d->sqlvar[0].sqllen, c.qual) << c.text;
    // The text goes in as a literal under k = 0 and is read back through the interval host type.
    // That row is deleted before the fetched value is inserted again.
    run((std::string("insert into t (k, ") + c.col + ") values (0, '" + c.text + "')").c_str());
    Fetched f =
        fetchAs((std::string("select ") + c.col + " from t where k = 0").c_str(), CINVTYPE, 24);
    ASSERT_EQ(f.code, 0) << c.text << " " << sqlca.sqlerrm;
    std::memcpy(&in, f.bytes.data(), sizeof in);
    EXPECT_EQ(in.in_qual, c.qual) << c.text;
    EXPECT_EQ(in.in_dec.dec_pos, c.pos) << c.text;
    EXPECT_EQ(std::vector<int>(in.in_dec.dec_dgts, in.in_dec.dec_dgts + in.in_dec.dec_ndgts),
              c.digits)
        << c.text;
    run("delete from t where k = 0");
    sqlvar_struct v = {CINVTYPE, 24, reinterpret_cast<char *>(&in), nullptr, nullptr};
    sqlda da{1, &v};
    // The fetched intrvl_t is bound back unchanged. The row it writes must read as the original
    // text, closing the round trip.
    esql::execute("ins", &da);
    ASSERT_EQ(sqlca.sqlcode, 0);
    f = fetchAs((std::string("select ") + c.col + " from t where k = " + std::to_string(k)).c_str(),
                CSTRINGTYPE, 30);
    EXPECT_STREQ(f.bytes.c_str(), c.text);
  }
  run("insert into t (k, a) values (99, 'not an interval')");
  // A stored text that does not parse as an interval fails a fetch into the interval host type
  // with -1263.
  EXPECT_EQ(fetchAs("select a from t where k = 99", CINVTYPE, 24).code, -1263);
}

} // namespace

namespace {

TEST_F(EsqlTest, ByteAndTextThroughLocators) {
  use("sales");
  run("create table t (k integer, b byte, x text)");
  esql::prepare("ins", "insert into t values (?, ?, ?)");
  // The bytes include a NUL and 0xff, so the round trip through the file shows binary data kept
  // whole.
  char bytes[] = {'\0', '\x01', '\xff', 'z'};
  char text[] = "a text value";
  loc_t lb{}, lx{};
  lb.loc_loctype = lx.loc_loctype = LOCMEMORY;
  lb.loc_buffer = bytes;
  // loc_bufsize and loc_size are both set. A size beyond the buffer is refused below.
  lb.loc_bufsize = lb.loc_size = 4;
  lx.loc_buffer = text;
  lx.loc_bufsize = lx.loc_size = 12;
  int32_t k = 1;
  sqlvar_struct in[3] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&k), nullptr, nullptr},
                         {CLOCATORTYPE, 64, reinterpret_cast<char *>(&lb), nullptr, nullptr},
                         {CLOCATORTYPE, 64, reinterpret_cast<char *>(&lx), nullptr, nullptr}};
  sqlda da{3, in};
  esql::execute("ins", &da);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  k = 2;
  // A -1 loc_indicator binds NULL for the BYTE column.
  lb.loc_indicator = -1;
  esql::execute("ins", &da);
  ASSERT_EQ(sqlca.sqlcode, 0);
  // An overlong size is refused, not read.
  lx.loc_size = 13;
  // The failed run writes no third row, since the cursor below finds rows k = 1 and k = 2 in
  // order.
  esql::execute("ins", &da);
  EXPECT_LT(sqlca.sqlcode, 0);

  std::string file = home_ + "/blob.out";
  loc_t ob{}, ox{};
  ob.loc_loctype = LOCFNAME;
  ob.loc_fname = file.data();
  ob.loc_oflags = 2;
  // ox's buffer holds only 4 bytes. small[4] already holds the NUL that the check below expects.
  char small[5] = "####";
  ox.loc_loctype = LOCMEMORY;
  ox.loc_buffer = small;
  ox.loc_bufsize = 4;
  int16_t ind[2];
  sqlvar_struct out[2] = {{CLOCATORTYPE, 64, reinterpret_cast<char *>(&ob), &ind[0], nullptr},
                          {CLOCATORTYPE, 64, reinterpret_cast<char *>(&ox), &ind[1], nullptr}};
  esql::prepare("q", "select b, x, k from t order by k");
  esql::declare("c", "q");
  esql::open("c");
  // Two host entries take the first two columns. k only orders the rows.
  esql::fetch_into("c", out, 2);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(ind[0], 0);
  // The BYTE column is written to the named file. The file must hold exactly the 4 inserted bytes.
  EXPECT_EQ(ob.loc_size, 4);
  std::ifstream f(file, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, std::string(bytes, 4));
  // The 12-byte TEXT value is cut to the 4-byte buffer, but loc_size reports its full size.
  EXPECT_EQ(ox.loc_size, 12);
  EXPECT_EQ(std::string(small, 5), std::string("a te\0", 5));
  esql::fetch_into("c", out, 2);
  ASSERT_EQ(sqlca.sqlcode, 0);
  // Row 2's NULL BYTE shows in both the host indicator and the locator's own loc_indicator.
  EXPECT_EQ(ind[0], -1);
  EXPECT_EQ(ob.loc_indicator, -1);
}

} // namespace

namespace {

// The dialect's own functions ("esql_..."), which adapted texts and the
// layer's triggers call, are not the client's: named in a client's text, one
// is a routine the server does not have, and nothing of the statement runs.
// The prefix alone refuses nothing: strings, tables and columns named with
// it work, as do SERIAL columns, defaults and procedures.
TEST_F(EsqlTest, TheDialectsOwnFunctionsAreNotTheClients) {
  use("guarded");
  run("CREATE TABLE g (a INTEGER, b CHAR(20))");
  run("INSERT INTO g VALUES (1, 'one')");
  struct Refused {
    const char *sql, *name;
  };
  const Refused refused[] = {
      {"SELECT esql_today() FROM g", "esql_today"},
      {"SELECT ESQL_User ( ) FROM g", "ESQL_User"},
      {"SELECT esql_user /* a comment */ () FROM g", "esql_user"},
      {"SELECT esql_decimal('1', 5, 2), esql_dsum(a) FROM g", "esql_decimal"},
      {"SELECT b FROM g WHERE esql_div(a, 1) = 1", "esql_div"},
      {"SELECT b FROM g WHERE a IN (SELECT esql_deckey(a) FROM g)", "esql_deckey"},
      {"SELECT esql_serial_value(1) FROM g", "esql_serial_value"},
      {"SELECT esql_not_yet_written(1) FROM g", "esql_not_yet_written"},
      {"INSERT INTO g VALUES (esql_length('x'), 'x')", "esql_length"},
      {"UPDATE g SET b = esql_user()", "esql_user"},
      {"DELETE FROM g WHERE esql_div(a, 1) = 1", "esql_div"},
      {"CREATE VIEW gv AS SELECT esql_user() u FROM g", "esql_user"},
      {"CREATE PROCEDURE gp() RETURNING INTEGER; RETURN esql_dsum(1); END PROCEDURE", "esql_dsum"},
      {"CREATE PROCEDURE gq(x INTEGER) INSERT INTO g VALUES (esql_length('x'), 'p'); "
       "END PROCEDURE",
       "esql_length"},
      {"EXECUTE PROCEDURE gr(esql_today())", "esql_today"},
  };
  // Each text must be refused with -674 through EXECUTE IMMEDIATE and again at PREPARE. sqlerrm
  // names the function as it was written, with its case kept, even with blanks or a comment before
  // its parenthesis.
  for (const Refused &r : refused) {
    esql::execute_immediate(r.sql);
    EXPECT_EQ(sqlca.sqlcode, -674) << r.sql;
    EXPECT_STREQ(sqlca.sqlerrm, r.name) << r.sql;
    esql::prepare("gq", r.sql);
    EXPECT_EQ(sqlca.sqlcode, -674) << r.sql;
  }
  // The rows, catalog counts and missing view and procedures show that none of the refused
  // statements ran.
  EXPECT_EQ(rows("SELECT a, b FROM g"), std::vector<std::string>{"1|one"});
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname = 'gv'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT count(*) FROM sysprocedures"), std::vector<std::string>{"0"});

  // Both quoted forms come back as plain text rather than as calls.
  EXPECT_EQ(rows("SELECT 'esql_today()', \"esql_user()\" FROM g"),
            std::vector<std::string>{"esql_today()|esql_user()"});
  run("CREATE TABLE esql_t (esql_col SERIAL, my_esql_div INTEGER, d DATE DEFAULT TODAY)");
  run("INSERT INTO esql_t (esql_col, my_esql_div) VALUES (0, 2)");
  run("CREATE INDEX esql_i ON esql_t (esql_col)");
  run("CREATE PROCEDURE esql_p(x INTEGER) INSERT INTO esql_t (esql_col, my_esql_div) "
      "VALUES (0, x); END PROCEDURE");
  run("EXECUTE PROCEDURE esql_p(5)");
  // Inserting 0 into the SERIAL column gives 1 and then 2. The DEFAULT TODAY matches TODAY in both
  // rows.
  EXPECT_EQ(rows("SELECT esql_col, my_esql_div, d = TODAY FROM esql_t ORDER BY 1"),
            (std::vector<std::string>{"1|2|1", "2|5|1"}));
  // 7 / 2 gives 3.5, not an integer quotient.
  EXPECT_EQ(rows("SELECT 7 / 2, a + 1.5 FROM g"), std::vector<std::string>{"3.5|2.5"});
}

} // namespace

// A statement that would grow the database, or the session's temporary
// tables, past their bound (1 MB here) fails with -271 and leaves its table
// as it was; the session goes on.
TEST_F(EsqlTest, AStatementPastTheSpaceBoundFails) {
  // The bounds are set before use("sales") and removed right after it. The failures below show the
  // session keeps its bound once the variables are gone.
  setenv("ZOR_DB_MAX_MB", "1", 1);
  setenv("ZOR_TEMP_MAX_MB", "1", 1);
  use("sales");
  unsetenv("ZOR_DB_MAX_MB");
  unsetenv("ZOR_TEMP_MAX_MB");
  run("create table g (a char(200))");
  run("create temp table tg (a char(200))");
  for (const char *t : {"g", "tg"}) {
    SCOPED_TRACE(t);
    const std::string table = t;
    run(("insert into " + table + " values ('x')").c_str());
    // Each round doubles the table. A failing round must leave it as it was, so the count must
    // equal 1 << rounds, the rows after the last successful round.
    int rounds = 0;
    for (; rounds < 20; rounds++) {
      esql::execute_immediate(("insert into " + table + " select a from " + table).c_str());
      if (sqlca.sqlcode != 0) break;
    }
    EXPECT_EQ(sqlca.sqlcode, -271);
    EXPECT_LT(rounds, 20);
    EXPECT_EQ(rows("select count(*) from " + table),
              std::vector<std::string>{std::to_string(1 << rounds)});
  }
}

// A sort SQLite writes to its own temporary files counts against the
// session's temporary bound (1 MB here) as temporary tables do: past it
// the query fails with -271, and the session goes on.
TEST_F(EsqlTest, ASortPastTheTemporaryBoundFails) {
  setenv("ZOR_TEMP_MAX_MB", "1", 1);
  use("sales");
  unsetenv("ZOR_TEMP_MAX_MB");
  run("create table srt (a char(255))");
  run(("insert into srt values ('" + std::string(255, 'x') + "')").c_str());
  // Seven doublings leave 128 rows. The cross join then sorts 128 * 128 = 16384 rows of two
  // 255-character values, about 8 MB of data against a 1 MB bound.
  for (int i = 0; i < 7; i++) run("insert into srt select a from srt");
  int code = 0;
  rows("select x.a, y.a from srt x, srt y order by x.a, y.a", &code);
  EXPECT_EQ(code, -271);
  // The table still counts 128 rows after the failure, so the session still answers.
  EXPECT_EQ(rows("select count(*) from srt"), std::vector<std::string>{"128"});
}
