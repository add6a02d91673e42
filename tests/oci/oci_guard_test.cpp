// What client SQL may reach through the Oracle calls: only the functions of
// the dialect, and values, statements and memory within the limits of the
// database core. Every refusal leaves the session usable.
#include "dbmemory.h"
#include "ocifixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

class OciGuard : public OciTest {
protected:
  // Logs bounded on as SCOTT while the space bound `variable` is 1 MB, and
  // makes table (column a, varchar2(width)) with one row of width letters.
  void BoundedSession(OraLda &bounded, const char *variable, const char *table, int width) {
    setenv(variable, "1", 1);
    int rc = logon(bounded, "scott", "tiger");
    unsetenv(variable);
    ASSERT_EQ(rc, 0);
    const std::string name = table;
    ASSERT_EQ(
        run(bounded,
            ("create table " + name + " (a varchar2(" + std::to_string(width) + "))").c_str()),
        0);
    ASSERT_EQ(run(bounded,
                  ("insert into " + name + " values ('" + std::string(width, 'x') + "')").c_str()),
              0);
  }
  // Parses (immediate) and executes sql with texts bound to :1, :2, ...;
  // for a query, fetches the first column of the first row as text into
  // out. The call's result (0 or an Oracle error).
  int runBound(const std::string &sql, const std::vector<std::string_view> &texts,
               std::string *out = nullptr) {
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql.c_str(), -1, 0, 2);
    for (size_t i = 0; rc == 0 && i < texts.size(); i++)
      rc =
          obndrn(&c, static_cast<int>(i + 1), reinterpret_cast<const uint8_t *>(texts[i].data()),
                 static_cast<int>(texts[i].size()), ORA_EXT_VARCHAR2, -1, nullptr, nullptr, -1, -1);
    char buf[256] = {};
    int16_t ind = 0;
    if (rc == 0 && out)
      rc = odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_STRING, -1, &ind,
                  nullptr, -1, -1, nullptr, nullptr);
    if (rc == 0) rc = out ? oexfet(&c, 1, 1, 0) : oexec(&c);
    if (rc == 0 && out) *out = ind == -1 ? "<null>" : buf;
    oclose(&c);
    return rc;
  }
  // Lowers the session's value limit: the edges below are the same at
  // any limit, and cheaper to reach (the default is checked on its own).
  size_t lowerValueLimit(int bytes) {
    std::shared_ptr<ora::Session> s = ora::sessionFor(&lda);
    EXPECT_TRUE(s);
    if (s) sqlite3_limit(s->db.handle(), SQLITE_LIMIT_LENGTH, bytes);
    return static_cast<size_t>(bytes);
  }
  // The session still answers.
  void expectAlive(const std::string &what) {
    EXPECT_EQ(value("select 1 + 1 from dual"), "2") << "after " << what;
  }
};

TEST_F(OciGuard, DialectFunctionsWork) {
  ASSERT_EQ(run("create table t(a number(5,2), b varchar2(3), c date default sysdate)"), 0);
  struct Case {
    const char *sql;
    const char *expect;
  } cases[] = {
      {"select upper('ab') || lower('CD') from dual", "ABcd"},
      {"select length('abc') + abs(-2) + sign(-5) + mod(7, 4) from dual", "7"},
      {"select round(2.567, 1) from dual", "2.6"},
      {"select trunc(2.567, 1) from dual", "2.5"},
      {"select nvl(null, 'x') || nvl2(1, 'y', 'z') || decode(1, 1, 'o', 'p') from dual", "xyo"},
      {"select substr('hello', 2, 3) || instr('hello', 'l') || replace('aa', 'a', 'b') from dual",
       "ell3bb"},
      {"select rpad('a', 3, '-') || lpad('b', 2) || initcap('xy') from dual", "a-- bXy"},
      {"select ltrim('  a') || rtrim('b  ') || chr(65) || ascii('a') from dual", "abA97"},
      {"select greatest(1, 3, 2) + least(4, 5) from dual", "7"},
      {"select to_char(to_date('2020-01-02', 'YYYY-MM-DD'), 'DD') from dual", "02"},
      {"select to_number('12') * 2 from dual", "24"},
      {"select floor(2.5) + ceil(2.5) + power(2, 3) + sqrt(16) from dual", "17"},
      {"select round(ln(exp(1)) + log(10, 100) + cos(0) + sin(0) + tan(0)) from dual", "4"},
      {"select round(cosh(0) + sinh(0) + tanh(0)) from dual", "1"},
      {"select soundex('Robert') from dual", "R163"},
      {"select count(*) + sum(1) + avg(1) + max(1) + min(1) from dual", "5"},
      {"select count(*) from dual where 'abc' like 'a%'", "1"},
      {"select dummy from dual where rownum = 1", "X"},
      {"select user from dual", "SCOTT"},
      {"select uid - uid from dual", "0"},
      {"select sysdate - sysdate from dual", "0"},
      {"select count(rowid) from dual", "1"},
      {"select 7 / 2 from dual", "3.5"},
      {"select concat('a', 'b') from dual", "ab"},
  };
  for (const Case &k : cases) EXPECT_EQ(value(k.sql), k.expect) << k.sql;
  // The layer's type triggers and a SYSDATE default run inside client
  // statements.
  EXPECT_EQ(run("insert into t(a, b) values(1.234, 'abc')"), 0);
  EXPECT_EQ(run("insert into t(a, b) values(1, 'abcd')"), ora::ErrValueTooLarge);
  EXPECT_EQ(value("select a || b from t"), "1.23abc");
  EXPECT_EQ(value("select count(*) from t where c is not null"), "1");
  EXPECT_EQ(run("alter table t add d varchar2(2)"), 0);
}

TEST_F(OciGuard, OtherFunctionsAreRefusedWithoutEffect) {
  const std::string eight = "\x10\x20\x30\x40\x50\x60\x70\x80";
  struct Case {
    const char *sql;
    std::vector<std::string_view> binds;
  } cases[] = {
      {"select fts3_tokenizer('simple') from dual", {}},
      {"select fts3_tokenizer('evil', :1) from dual", {eight}},
      {"select load_extension('/tmp/nothing.so') from dual", {}},
      {"select sqlite_version() from dual", {}},
      {"select sqlite_source_id() from dual", {}},
      {"select sqlite_compileoption_get(0) from dual", {}},
      {"select length(randomblob(100000000)) from dual", {}},
      {"select length(zeroblob(100000000)) from dual", {}},
      {"select length(printf('%.*c', 300000000, 'x')) from dual", {}},
      {"select length(format('%300000000d', 1)) from dual", {}},
      {"select json('{}') from dual", {}},
      {"select changes() + total_changes() + last_insert_rowid() from dual", {}},
      {"select random() from dual", {}},
      {"select dummy from dual where upper(fts3_tokenizer('simple')) is not null", {}},
      {"select (select fts3_tokenizer('simple') from dual) from dual", {}},
  };
  // SQLite's own tables and table-valued functions are not read.
  for (const char *sql : {"select name from sqlite_master", "select * from json_each('[1]')",
                          "select count(*) from json_tree('[1]')", "select * from dbstat",
                          "select * from pragma_table_info('dual')"}) {
    std::string out;
    EXPECT_NE(runBound(sql, {}, &out), 0) << sql;
    EXPECT_TRUE(out.empty()) << sql;
  }
  for (const Case &k : cases) {
    std::string out;
    EXPECT_EQ(runBound(k.sql, k.binds, &out), ora::ErrInvalidColumn) << k.sql;
    // Deferred parse: the refusal comes at execution, and nothing ran.
    OraCda c{};
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, k.sql, -1, 1, 2), 0);
    EXPECT_EQ(oexec(&c), ora::ErrInvalidColumn) << k.sql;
    oclose(&c);
    expectAlive(k.sql);
  }
  // Nor can a table, view or default smuggle a call in for later.
  EXPECT_EQ(run("create table d(a number, b varchar2(100) default sqlite_version())"),
            ora::ErrInvalidColumn);
  EXPECT_EQ(run("create table d(a number, b varchar2(100) default \"SQLITE_VERSION\"())"),
            ora::ErrInvalidColumn);
  EXPECT_EQ(run("create table d(a number, b varchar2(100) default (1 + length(sqlite_version())))"),
            ora::ErrInvalidColumn);
  EXPECT_EQ(run("create table d(a number, b varchar2(30) default 'S', c number default abs(-1))"),
            0);
  EXPECT_EQ(run("insert into d(a) values(1)"), 0);
  EXPECT_EQ(value("select b || c from d"), "S1");
  // A view may be made, but what it calls is refused where it is used.
  EXPECT_EQ(run("create view v as select sqlite_version() x from dual"), 0);
  EXPECT_EQ(value("select x from v"), "<904>");
  EXPECT_EQ(run("create table k(a number check (length(randomblob(a)) > 0))"),
            ora::ErrInvalidColumn);

  // No tokenizer named "evil" came to exist: asked past the layer's
  // checks, the connection does not know it.
  std::shared_ptr<ora::Session> s = ora::sessionFor(&lda);
  ASSERT_TRUE(s);
  s->internal = true;
  dbc::Statement st;
  dbc::Error e = st.prepare(s->db.handle(), "SELECT fts3_tokenizer('evil')");
  int step = e.ok() ? st.step() : e.code;
  s->internal = false;
  EXPECT_NE(step, SQLITE_ROW);
  EXPECT_NE(std::string(sqlite3_errmsg(s->db.handle())).find("unknown tokenizer"),
            std::string::npos)
      << sqlite3_errmsg(s->db.handle());
}

// The dialect's own functions ("ora_..."), which the adapted texts call, are
// not the client's: named in a client's text, one is a function Oracle does
// not have, and nothing of the statement runs. The prefix alone refuses
// nothing: strings, aliases, tables and columns named with it work.
TEST_F(OciGuard, TheDialectsOwnFunctionsAreNotTheClients) {
  ASSERT_EQ(run("create table g(a number, b varchar2(40))"), 0);
  ASSERT_EQ(run("insert into g values(1, 'one')"), 0);
  const char *refused[] = {
      "select ora_call('SCOTT', 'NOSUCH') from dual",
      "select ORA_FCALL('SCOTT', 'NOSUCH', 1) from dual",
      "select \"ora_sysdate\"() from dual",
      "select ora_user ( ) from dual",
      "select ora_uid /* a comment */ () from dual",
      "select scott.ora_user() from dual",
      "select ora_cat('a', 'b'), ora_num('1', 2, 3) from dual",
      "select ora_sum(1, '+', 2) + ora_q(1) + ora_nz(1) from dual",
      "select ora_rowid(1), ora_date('2001-01-01') from dual",
      "select b from g where ora_nz(a) = 1",
      "select b from g where a in (select ora_uid() from dual)",
      "select ora_not_yet_written(1) from dual",
      "insert into g values(ora_uid(), 'x')",
      "update g set b = ora_user()",
      "delete from g where ora_nz(a) = 1",
      "create table g2(a number default ora_uid())",
      "create view gv as select ora_user() u from dual",
  };
  for (const char *sql : refused) {
    EXPECT_EQ(run(sql), ora::ErrInvalidColumn) << sql;
    OraCda c{};
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, sql, -1, 1, 2), 0);
    EXPECT_EQ(oexec(&c), ora::ErrInvalidColumn) << sql;
    oclose(&c);
  }
  char buf[128] = {};
  oerhms(&lda, ora::ErrInvalidColumn, buf, sizeof buf);
  EXPECT_EQ(std::string(buf).find("ora_"), std::string::npos) << buf;
  EXPECT_EQ(value("select a || b from g"), "1one");
  EXPECT_EQ(value("select count(*) from g2"), "<942>");
  EXPECT_EQ(value("select count(*) from gv"), "<942>");

  EXPECT_EQ(value("select 'ora_call(1)' || ' ora_user()' from dual"), "ora_call(1) ora_user()");
  EXPECT_EQ(value("select 1 ora_x from dual"), "1");
  ASSERT_EQ(run("create table ora_t(ora_col number, my_ora_call number, c date default sysdate)"),
            0);
  EXPECT_EQ(run("insert into ora_t(ora_col, my_ora_call) values(1, 2)"), 0);
  EXPECT_EQ(run("insert into scott.ora_t(ora_col) values(3)"), 0);
  EXPECT_EQ(run("create index ora_i on ora_t(ora_col)"), 0);
  EXPECT_EQ(value("select sum(ora_col) || max(my_ora_call) || count(c) from ora_t"), "422");
  // What the adapter writes as calls of its functions still runs.
  EXPECT_EQ(value("select user || uid * 0 || (7 / 2) || nvl(null, 'n') from dual"), "SCOTT03.5n");
}

TEST_F(OciGuard, BoundValueLengthLimitAtItsEdge) {
  const size_t limit = dbc::MaxValueLength;
  std::string out;
  // A bound value of the limit works; one byte more fails at execution.
  std::string value(limit + 1, 'v');
  std::string_view atLimit(value.data(), limit);
  EXPECT_EQ(runBound("select length(:1) from dual", {atLimit}, &out), 0);
  EXPECT_EQ(out, std::to_string(limit));
  EXPECT_EQ(runBound("select length(:1) from dual", {value}, &out), ora::ErrTooLong);
  expectAlive("a value one byte too long");
}

TEST_F(OciGuard, MadeValueLengthLimitAtItsEdge) {
  const size_t limit = lowerValueLimit(1024 * 1024);
  std::string out;
  // Values made by SQL: a concatenation up to the limit works, one byte
  // more fails; a replacement that would grow past it fails before it
  // is built.
  std::string half(limit / 2, 'h');
  EXPECT_EQ(runBound("select length(:1 || :2) from dual", {half, half}, &out), 0);
  EXPECT_EQ(out, std::to_string(limit));
  EXPECT_EQ(runBound("select length(:1 || :2 || 'x') from dual", {half, half}, &out),
            ora::ErrTooLong);
  EXPECT_EQ(runBound("select length(replace('hhh', 'h', :1)) from dual", {half}, &out),
            ora::ErrTooLong);
  expectAlive("values grown past the limit");
}

TEST_F(OciGuard, StoredValueNearTheLimit) {
  // A stored row must fit the limit too: a long value a little below it
  // is stored and read back whole, one past it is refused and leaves no
  // row behind.
  const size_t limit = lowerValueLimit(1024 * 1024);
  std::string out;
  ASSERT_EQ(run("create table l(a number, b long)"), 0);
  std::string big(limit + 1, 'b');
  EXPECT_EQ(runBound("insert into l values(1, :1)", {std::string_view(big.data(), limit - 1024)}),
            0);
  EXPECT_EQ(runBound("insert into l values(2, :1)", {big}), ora::ErrTooLong);
  EXPECT_EQ(runBound("select sum(length(b)) || '/' || count(*) from l", {}, &out), 0);
  EXPECT_EQ(out, std::to_string(limit - 1024) + "/1");
}

TEST_F(OciGuard, StatementTextLimit) {
  // The limit applies to the text SQLite compiles, after the dialect's
  // rewriting: a statement well within it works, one past it fails and
  // the session goes on.
  std::string out;
  std::string lit(200 * 1024, 'q');
  EXPECT_EQ(runBound("select length('" + lit + "') from dual", {}, &out), 0);
  EXPECT_EQ(out, std::to_string(lit.size()));
  lit.assign(dbc::MaxSqlLength, 'q');
  EXPECT_EQ(runBound("select length('" + lit + "') from dual", {}, &out), ora::ErrTooLong);
  expectAlive("a statement too long");
}

TEST_F(OciGuard, OutOfMemoryFailsTheStatementOnly) {
  // The process heap limit is set by the first open; a smaller one here
  // makes a value that fits the length limit fail for memory.
  const int64_t before = dbc::heapLimit(-1);
  EXPECT_EQ(before, dbc::HeapLimit);
  dbc::heapLimit(8 * 1024 * 1024);
  std::string out;
  std::string value(16 * 1024 * 1024, 'm');
  int rc = runBound("select length(:1) from dual", {value}, &out);
  dbc::heapLimit(before);
  EXPECT_EQ(rc, ora::ErrNoMemory);
  expectAlive("running out of memory");
}

} // namespace

namespace {

// An INSERT ... SELECT that would grow the database past its bound (1 MB
// here) fails with ORA-01653 and leaves the table as it was.
TEST_F(OciGuard, AStatementPastTheSpaceBoundFails) {
  OraLda bounded{};
  ASSERT_NO_FATAL_FAILURE(BoundedSession(bounded, "ZOR_DB_MAX_MB", "g", 200));
  int rounds = 0, rc;
  for (rc = 0; rc == 0 && rounds < 20; rounds++) rc = run(bounded, "insert into g select a from g");
  EXPECT_EQ(rc, 1653);
  EXPECT_LT(rounds, 20);
  EXPECT_EQ(value(bounded, "select count(*) from g"), std::to_string(1 << (rounds - 1)));
  EXPECT_EQ(run(bounded, "insert into g values ('y')"), 0);
  ologof(&bounded);
}

// A sort SQLite writes to its own temporary files counts against the
// session's temporary bound (1 MB here): past it the query fails with
// ORA-01653, and the session goes on.
TEST_F(OciGuard, ASortPastTheTemporaryBoundFails) {
  OraLda bounded{};
  ASSERT_NO_FATAL_FAILURE(BoundedSession(bounded, "ZOR_TEMP_MAX_MB", "srt", 255));
  for (int i = 0; i < 7; i++) ASSERT_EQ(run(bounded, "insert into srt select a from srt"), 0);
  ASSERT_EQ(ocom(&bounded), 0);
  EXPECT_EQ(value(bounded, "select x.a || y.a from srt x, srt y order by x.a || y.a"), "<1653>");
  EXPECT_EQ(value(bounded, "select count(*) from srt"), "128");
  ologof(&bounded);
}

} // namespace
