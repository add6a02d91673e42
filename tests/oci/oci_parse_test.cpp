// Parsing, describing, DDL and the error numbers of failures.
#include "ocifixture.h"

namespace {

// Each test starts with table t holding the one row (1, 'x') and cursor c opened on the fixture's
// session lda; TearDown closes c before the base class tears down, so the cursor never outlives
// its session.
class OciParse : public OciTest {
protected:
  OraCda c{};
  void SetUp() override {
    OciTest::SetUp();
    // The limits of t (a is a 5-digit primary key that may not be null, b holds 5 characters) are
    // what the error cases in the later tests run into.
    ASSERT_EQ(run("create table t(a number(5) not null primary key, b varchar2(5))"), 0);
    ASSERT_EQ(run("insert into t values(1, 'x')"), 0);
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  }
  void TearDown() override {
    oclose(&c);
    OciTest::TearDown();
  }
};

// A fourth oparse argument of 0 parses at once and reports the failure from oparse itself; 1
// defers it, so oparse returns 0 and the same number comes from the first oexec.
TEST_F(OciParse, DeferredAndImmediateParseErrors) {
  struct Case {
    const char *sql;
    int rc;
  } cases[] = {
      {"selec a from t", ora::ErrInvalidSql},
      {"select nope from t", ora::ErrInvalidColumn},
      {"select a from nosuch", ora::ErrNoTable},
      {"select nvl(a) from t", ora::ErrArgCount},
      {"select substr(a) from t", ora::ErrArgCount},
      {"insert into t values(1, 'a', 3)", ora::ErrTooManyValues},
      {"insert into t(a, b) values(1)", ora::ErrNotEnoughValues},
      {"select a from t; drop table t", ora::ErrInvalidChar},
      {"attach database 'x.db' as x", ora::ErrInvalidSql},
      {"pragma writable_schema = 1", ora::ErrInvalidSql},
      {"vacuum", ora::ErrInvalidSql},
      {"begin transaction", 6550},
      {"", ora::ErrInvalidSql},
      {"insert into sys.dual values('Y')", ora::ErrPrivileges},
      {"drop trigger \"ora$ins$SCOTT.T\"", 950},
  };
  for (const Case &k : cases) {
    // An immediate failure is also left in c.rc, so the caller can read it from the area and not
    // just from the return value.
    EXPECT_EQ(oparse(&c, k.sql, -1, 0, 2), k.rc) << k.sql;
    EXPECT_EQ(c.rc, k.rc) << k.sql;
    // Deferred: nothing at parse, the same error at describe or execute.
    EXPECT_EQ(oparse(&c, k.sql, -1, 1, 2), 0) << k.sql;
    EXPECT_EQ(oexec(&c), k.rc) << k.sql;
  }
  // Still one row: none of the failing statements ran any part of itself, including the one that
  // carries a second statement after a semicolon.
  EXPECT_EQ(value("select count(*) from t"), "1");
  int32_t size;
  ASSERT_EQ(oparse(&c, "select nope from t", -1, 1, 2), 0);
  // With a deferred parse, odescr is also a first use of the statement and reports the parse error
  // in place of a description.
  EXPECT_EQ(odescr(&c, 1, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ora::ErrInvalidColumn);
}

// DDL parsed at once runs inside oparse and is visible to another session at once; later oexec
// calls do not run it again, since a second create of x would fail with ErrNameUsed. A deferred
// parse runs it only at the first oexec.
TEST_F(OciParse, DdlRunsOnceAtImmediateParse) {
  OraLda other{};
  ASSERT_EQ(logon(other, "scott", "tiger"), 0);
  ASSERT_EQ(oparse(&c, "create table x(a number)", -1, 0, 2), 0);
  EXPECT_EQ(value(other, "select count(*) from x"), "0");
  EXPECT_EQ(oexec(&c), 0);
  EXPECT_EQ(oexec(&c), 0);

  ASSERT_EQ(oparse(&c, "create table y(a number)", -1, 1, 2), 0);
  // value reports a failure as its number in angle brackets; 942 here is ErrNoTable, as the error
  // texts test shows, so y does not exist yet.
  EXPECT_EQ(value(other, "select count(*) from y"), "<942>");
  EXPECT_EQ(oexec(&c), 0);
  EXPECT_EQ(value(other, "select count(*) from y"), "0");
  // A second oexec of the deferred create also returns 0, so it too runs only once.
  EXPECT_EQ(oexec(&c), 0);
  // The immediate re-parse of the same create runs it and fails, which proves y exists before it
  // is dropped.
  EXPECT_EQ(oparse(&c, "create table y(a number)", -1, 0, 2), ora::ErrNameUsed);
  EXPECT_EQ(run("drop table y"), 0);
  EXPECT_EQ(value(other, "select count(*) from y"), "<942>");
  ologof(&other);
}

// ORA_PARSE_CHECK makes oparse only check the statement: it returns the error a real parse would,
// but nothing is kept to run, so the following oexec gives ErrNoStatement, or the check's own
// error when it failed.
TEST_F(OciParse, CheckOnlyParseRunsNothing) {
  struct Case {
    const char *sql;
    int rc;
  } cases[] = {
      {"drop table t", 0},
      {"delete from t", 0},
      {"create table t(z number)", ora::ErrNameUsed},
      {"drop table nosuch", ora::ErrNoTable},
      {"selec 1", ora::ErrInvalidSql},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(oparse(&c, k.sql, -1, 0, 2 | ORA_PARSE_CHECK), k.rc) << k.sql;
    EXPECT_EQ(oexec(&c), k.rc ? k.rc : ora::ErrNoStatement) << k.sql;
  }
  // t still has its row, so neither the drop nor the delete ran.
  EXPECT_EQ(value("select count(*) from t"), "1");
}

TEST_F(OciParse, DescribeDeclaredTypes) {
  // The columns of d appear in this order and are named C1 to C13, which the loop checks against
  // each position.
  ASSERT_EQ(run("create table d(c1 varchar2(30) not null, c2 char(4), c3 number, c4 number(3),"
                " c5 number(10, 2), c6 float(20), c7 float, c8 date, c9 long, c10 raw(16),"
                " c11 long raw, c12 integer, c13 mlslabel)"),
            0);
  // Expected description of each column of d, in order. For example, number(10, 2) gives prec 10
  // and scale 2, float(20) gives prec 20 with scale -127, integer gives prec 38 and scale 0, and
  // only c1 (not null) has nullok 0.
  struct Case {
    int16_t type;
    int32_t size;
    int16_t prec, scale, nullok;
  } cases[] = {
      {ORA_VARCHAR2, 30, 0, 0, 0},    {ORA_CHAR, 4, 0, 0, 1},     {ORA_NUMBER, 22, 0, 0, 1},
      {ORA_NUMBER, 22, 3, 0, 1},      {ORA_NUMBER, 22, 10, 2, 1}, {ORA_NUMBER, 22, 20, -127, 1},
      {ORA_NUMBER, 22, 126, -127, 1}, {ORA_DATE, 7, 0, 0, 1},     {ORA_LONG, 0, 0, 0, 1},
      {ORA_RAW, 16, 0, 0, 1},         {ORA_LONGRAW, 0, 0, 0, 1},  {ORA_NUMBER, 22, 38, 0, 1},
      {ORA_MLSLABEL, 255, 0, 0, 1},
  };
  ASSERT_EQ(oparse(&c, "select * from d", -1, 1, 2), 0);
  int pos = 1;
  for (const Case &k : cases) {
    // Every output starts at -1, so a field odescr fails to write shows up as a mismatch; namel
    // goes in as the capacity of name and comes back as the name's length.
    int32_t size = -1, dsize = -1, namel = 80;
    int16_t type = -1, prec = -1, scale = -1, nullok = -1;
    char name[80];
    ASSERT_EQ(odescr(&c, pos, &size, &type, name, &namel, &dsize, &prec, &scale, &nullok), 0);
    // The name is read through namel bytes, so odescr need not write a terminator.
    EXPECT_EQ(std::string(name, namel), "C" + std::to_string(pos));
    EXPECT_EQ(type, k.type) << pos;
    EXPECT_EQ(size, k.size) << pos;
    EXPECT_EQ(prec, k.prec) << pos;
    EXPECT_EQ(scale, k.scale) << pos;
    EXPECT_EQ(nullok, k.nullok) << pos;
    pos++;
  }
  int32_t size;
  // pos is now 14, one past the last column, which gives ErrNotInSelectList and leaves it in c.rc
  // as well.
  EXPECT_EQ(odescr(&c, pos, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ora::ErrNotInSelectList);
  EXPECT_EQ(c.rc, ora::ErrNotInSelectList);
  // Expressions: counts are numbers, the rest text; a DML has no columns.
  ASSERT_EQ(oparse(&c, "select count(*), b || 'x' from t", -1, 0, 2), 0);
  int16_t type;
  // Null pointers are passed for the outputs this test does not read.
  ASSERT_EQ(odescr(&c, 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, ORA_NUMBER);
  ASSERT_EQ(odescr(&c, 2, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, ORA_VARCHAR2);
  ASSERT_EQ(oparse(&c, "delete from t", -1, 1, 2), 0);
  // A parsed DELETE has no select list, so even position 1 is out of range.
  EXPECT_EQ(odescr(&c, 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ora::ErrNotInSelectList);
}

// The cases share state and run in order. The 999.94 insert adds a row, and the view v made by one
// case is granted and later read. n is number(4,1), so 999.94 rounds to 999.9 and fits, while
// 999.96 rounds to 1000.0, which needs four integer digits and fails.
TEST_F(OciParse, ErrorNumbersOfCommonFailures) {
  ASSERT_EQ(run("create table p(id number(5) primary key)"), 0);
  ASSERT_EQ(run("create table ch(id number(5) references p(id), n number(4,1) check (n > 0),"
                " r raw(2), c char(2))"),
            0);
  ASSERT_EQ(run("insert into p values(1)"), 0);
  ASSERT_EQ(run("insert into ch values(1, 1, null, null)"), 0);
  struct Case {
    const char *sql;
    int rc;
  } cases[] = {
      {"insert into t values(1, 'y')", ora::ErrUnique},
      {"insert into t values(null, 'y')", ora::ErrCannotInsertNull},
      {"update t set a = null", ora::ErrCannotUpdateNull},
      {"insert into t values(2, 'abcdef')", ora::ErrValueTooLarge},
      {"update t set b = 'abcdef'", ora::ErrValueTooLarge},
      {"insert into t values(100000, 'y')", ora::ErrPrecision},
      {"insert into t values('zz', 'y')", ora::ErrInvalidNumber},
      {"insert into ch values(1, 1000, null, null)", ora::ErrPrecision},
      {"insert into ch values(1, 999.94, null, null)", 0},
      {"insert into ch values(1, 999.96, null, null)", ora::ErrPrecision},
      {"insert into ch values(1, -1, null, null)", ora::ErrCheck},
      {"insert into ch values(1, 1, 'abc', null)", ora::ErrValueTooLarge},
      {"insert into ch values(1, 1, null, 'abc')", ora::ErrValueTooLarge},
      // Of several broken columns, the first in the table's order is named.
      {"insert into ch values(1, 1000, 'abc', 'abc')", ora::ErrPrecision},
      {"insert into ch values(1, 'zz', 'abc', null)", ora::ErrInvalidNumber},
      {"insert into ch values(1, 1, 'abc', 'abc')", ora::ErrValueTooLarge},
      {"update ch set c = 'abc', n = 'zz'", ora::ErrInvalidNumber},
      {"insert into ch values(9, 1, null, null)", ora::ErrParentMissing},
      {"delete from p", ora::ErrChildFound},
      {"create table t(a number)", ora::ErrNameUsed},
      {"create table z(a number, a number)", ora::ErrDuplicateColumn},
      {"drop index nosuch", ora::ErrNoIndex},
      {"select id from p, ch", ora::ErrAmbiguous},
      {"alter table t add (b number)", ora::ErrColumnExists},
      {"create view v(x, y) as select a from t", 1730},
      {"create view v(x) as select * from t", 1730},
      {"create view v(x, y) as select * from t", 0},
      {"grant select on t to public", 0},
      {"grant select, update on scott.v to public", 0},
      {"grant select on nosuch to public", ora::ErrNoTable},
      {"revoke select on scott.nosuch from public", ora::ErrNoTable},
      {"grant create session to scott", 0},
  };
  for (const Case &k : cases) EXPECT_EQ(run(k.sql), k.rc) << k.sql;
  EXPECT_EQ(value("select n from ch where n > 999"), "999.9");
  // v maps t's a and b onto x and y; seeing 'x' shows t still holds its one original row after all
  // the failed inserts into it.
  EXPECT_EQ(value("select y from v"), "x");
  // A table in use by an open query of the same session cannot be dropped.
  ASSERT_EQ(oparse(&c, "select a from t", -1, 0, 2), 0);
  ASSERT_EQ(oexec(&c), 0);
  int32_t a;
  // A 4-byte int32 is defined with ORA_EXT_INTEGER, and the fetch that follows leaves the query
  // open, holding t in use.
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(&a), 4, ORA_EXT_INTEGER, -1, nullptr, nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(ofetch(&c), 0);
  EXPECT_EQ(run("drop table t"), ora::ErrBusy);
}

} // namespace
