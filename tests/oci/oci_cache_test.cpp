// The session's statement cache: a repeated text reuses its compiled
// statement with the same results, on a new cursor or on the one that holds
// it; DDL (the session's own or another's) empties it; a statement is never
// shared by two open cursors; the number kept is bounded.
#include "ocifixture.h"

#include <vector>

namespace {

class OciCache : public OciTest {
protected:
  void SetUp() override {
    OciTest::SetUp();
    ASSERT_EQ(run("create table t(a number(5) primary key, b varchar2(5))"), 0);
    ASSERT_EQ(run("insert into t values(1, 'x')"), 0);
    ASSERT_EQ(run("insert into t values(2, 'y')"), 0);
    ASSERT_EQ(run("insert into t values(3, 'z')"), 0);
    ora::sessionFor(&lda)->statements.clear(); // the inserts above are kept
  }
  size_t kept() { return ora::sessionFor(&lda)->statements.size(); }
  // Opens c on sql with :1 bound to key (when >= 0) and executes it: 0 or
  // the error.
  int start(OraCda &c, const std::string &sql, int key = -1) {
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (!rc) rc = oparse(&c, sql.c_str(), -1, 1, 2);
    if (!rc && key >= 0)
      rc = obndrn(&c, 1, reinterpret_cast<const uint8_t *>(&key), sizeof key, ORA_EXT_INTEGER, -1,
                  nullptr, nullptr, -1, -1);
    return rc ? rc : oexec(&c);
  }
  // The next row of c, its columns as texts joined by '|'; "" at the end.
  std::string next(OraCda &c) {
    int32_t n = 0;
    std::vector<std::string> out;
    char buf[8][64] = {};
    int16_t ind[8] = {};
    for (int i = 0; i < 8; i++) {
      if (odescr(&c, i + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        break;
      odefin(&c, i + 1, reinterpret_cast<uint8_t *>(buf[i]), sizeof buf[i], ORA_EXT_STRING, -1,
             &ind[i], nullptr, -1, -1, nullptr, nullptr);
      n++;
    }
    if (ofetch(&c)) return "";
    std::string row;
    for (int i = 0; i < n; i++)
      row += (i ? "|" : "") + std::string(ind[i] == -1 ? "<null>" : buf[i]);
    return row;
  }
  // Every row of sql ("<n>" for error n).
  std::string rows(const std::string &sql, int key = -1) {
    OraCda c{};
    if (int rc = start(c, sql, key)) {
      oclose(&c);
      return "<" + std::to_string(rc) + ">";
    }
    std::string all;
    for (std::string r; !(r = next(c)).empty();) all += r + ";";
    oclose(&c);
    return all;
  }
};

TEST_F(OciCache, RepeatedTextGivesTheSameResults) {
  struct Case {
    const char *sql;
    int key;
    const char *want;
  } cases[] = {
      {"select a, b from t where a = :1", 2, "2|y;"},
      {"select a, b from t where a = :1", 2, "2|y;"},
      {"select a, b from t where a = :1", 3, "3|z;"},
      {"select a, b from t where a = :1", 9, ""},
      {"select b from t order by a", -1, "x;y;z;"},
      {"select b from t order by a", -1, "x;y;z;"},
      {"select a, b from t where a = :1", 1, "1|x;"},
  };
  for (const Case &k : cases) EXPECT_EQ(rows(k.sql, k.key), k.want) << k.sql << " " << k.key;
  EXPECT_EQ(kept(), 2u);
  // DML through the cache changes what later queries see.
  for (int key : {1, 2}) {
    uint32_t n = 0;
    OraCda c{};
    ASSERT_EQ(start(c, "delete from t where a = :1", key), 0);
    n = c.rpc;
    oclose(&c);
    EXPECT_EQ(n, 1u) << key;
  }
  EXPECT_EQ(rows("select b from t order by a"), "z;");
}

TEST_F(OciCache, DdlEmptiesTheCache) {
  const std::string sql = "select * from t order by 1";
  EXPECT_EQ(rows(sql), "1|x;2|y;3|z;");
  EXPECT_EQ(kept(), 1u);
  struct Case {
    bool otherSession;
    const char *ddl, *want;
  } cases[] = {
      {false, "alter table t add (c varchar2(3) default 'c')", "1|x|c;2|y|c;3|z|c;"},
      {false, "drop table t", "<942>"},
      {false, "create table t(b varchar2(5), a number(5))", ""},
      {true, "insert into scott.t values('q', 4)", "q|4;"},
      {true, "drop table scott.t", "<942>"},
      {true, "create table scott.t(z number(5))", ""},
  };
  OraLda other{};
  ASSERT_EQ(logon(other, "system", "manager"), 0);
  for (const Case &k : cases) {
    ASSERT_EQ(run(k.otherSession ? other : lda, k.ddl), 0) << k.ddl;
    if (k.otherSession) {
      ASSERT_EQ(run(other, "commit"), 0);
    }
    EXPECT_EQ(rows(sql), k.want) << k.ddl;
  }
  EXPECT_EQ(run(other, "insert into scott.t values(7)"), 0);
  EXPECT_EQ(run(other, "commit"), 0);
  EXPECT_EQ(rows(sql), "7;");
  ologof(&other);
}

// One cursor parsing the text of the statement it holds again, as the agent
// does for a text executed again on one statement: it sees its own DDL and
// what another session commits, its binds and defines start anew, and the
// statement goes to the cache only when the cursor closes or takes another
// text.
TEST_F(OciCache, OneCursorParsingItsTextAgain) {
  const std::string sql = "select * from t where a >= :1 order by 1";
  struct Case {
    int session;     // 0: none, 1: this one, 2: another, then committed
    const char *run; // before the text is parsed again
    int key;         // bound to :1; -1: left unbound
    const char *want;
  } cases[] = {
      {0, nullptr, 2, "2|y;3|z;"},
      {0, nullptr, 3, "3|z;"},
      {0, nullptr, -1, "<1008>"},
      {0, nullptr, 1, "1|x;2|y;3|z;"},
      {1, "alter table t add (c varchar2(3) default 'c')", 3, "3|z|c;"},
      {2, "insert into scott.t values(4, 'w', 'v')", 3, "3|z|c;4|w|v;"},
      {2, "drop table scott.t", 1, "<942>"},
      {2, "create table scott.t(a number(5))", 0, ""},
      {2, "insert into scott.t values(7)", 0, "7;"},
      {1, "drop table t", 0, "<942>"},
      {1, "create table t(a number(5), b number(5))", 0, ""},
      {1, "insert into t values(5, 6)", 0, "5|6;"},
  };
  OraLda other{};
  ASSERT_EQ(logon(other, "system", "manager"), 0);
  OraCda c{};
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.run ? k.run : "again");
    if (k.session != 0) {
      ASSERT_EQ(run(k.session == 2 ? other : lda, k.run), 0);
    }
    if (k.session == 2) {
      ASSERT_EQ(run(other, "commit"), 0);
    }
    int rc = oparse(&c, sql.c_str(), -1, 1, 2);
    if (!rc && k.key >= 0)
      rc = obndrn(&c, 1, reinterpret_cast<const uint8_t *>(&k.key), sizeof k.key, ORA_EXT_INTEGER,
                  -1, nullptr, nullptr, -1, -1);
    if (!rc) rc = oexec(&c);
    std::string all = rc ? "<" + std::to_string(rc) + ">" : "";
    for (std::string r; !rc && !(r = next(c)).empty();) all += r + ";";
    EXPECT_EQ(all, k.want);
    EXPECT_FALSE(ora::sessionFor(&lda)->statements.take(sql)); // held by the cursor
  }
  // Another text on the cursor gives the statement back; the first text
  // takes it out again.
  const size_t n = kept();
  ASSERT_EQ(oparse(&c, "select b from t", -1, 0, 2), 0); // compiled now
  EXPECT_EQ(kept(), n + 1);
  ASSERT_EQ(oparse(&c, sql.c_str(), -1, 1, 2), 0);
  EXPECT_EQ(kept(), n + 1); // the other text's
  oclose(&c);
  EXPECT_EQ(kept(), n + 2);
  ologof(&other);
}

TEST_F(OciCache, TwoOpenCursorsOnOneTextEachHaveTheirOwn) {
  const std::string sql = "select a from t where a >= :1 order by a";
  EXPECT_EQ(rows(sql, 1), "1;2;3;"); // now kept
  OraCda c1{}, c2{};
  ASSERT_EQ(start(c1, sql, 1), 0);
  EXPECT_EQ(kept(), 0u); // taken out while c1 holds it
  EXPECT_EQ(next(c1), "1");
  ASSERT_EQ(start(c2, sql, 2), 0);
  EXPECT_EQ(next(c2), "2");
  EXPECT_EQ(next(c1), "2");
  EXPECT_EQ(next(c2), "3");
  EXPECT_EQ(next(c1), "3");
  EXPECT_EQ(next(c2), "");
  EXPECT_EQ(next(c1), "");
  oclose(&c1);
  oclose(&c2);
  EXPECT_EQ(kept(), 1u); // one kept for the text
  EXPECT_EQ(rows(sql, 3), "3;");
}

TEST_F(OciCache, KeepsAtMostItsBound) {
  auto text = [](int i) {
    return "select a from t where a = " + std::to_string(i % 3 + 1) +
           " or a = " + std::to_string(i + 100);
  };
  size_t bound = ora::sessionFor(&lda)->statements.capacity();
  for (size_t i = 0; i < bound + 8; i++)
    EXPECT_EQ(rows(text(static_cast<int>(i))), std::to_string(i % 3 + 1) + ";") << i;
  EXPECT_EQ(kept(), bound);
  auto &cache = ora::sessionFor(&lda)->statements;
  EXPECT_FALSE(cache.take(text(0))); // the least recently used went
  EXPECT_TRUE(cache.take(text(static_cast<int>(bound + 7))));
}

// INSERTs that differ only in their literals run one statement kept by
// their form with the literals bound: each text gives the stored values
// and the error it gives on the usual road (a deferred parse, which never
// takes the kept road).
TEST_F(OciCache, InsertsKeptByFormStoreWhatTheirTextsStore) {
  const char *columns = " (id, n, a, f, c, v, d, s) values (";
  for (const char *t : {"tk", "tu"})
    ASSERT_EQ(run((std::string("create table ") + t +
                   "(id number(12) primary key, n number(10), a number(15,2), f number,"
                   " c char(6), v varchar2(8), d date, s varchar2(8))")
                      .c_str()),
              0);
  ASSERT_EQ(run("create sequence sq start with 100"), 0);
  const char *cases[] = {
      "1, -5, -12.25, -1.5e3, 'ab', 'x''y', TO_DATE('2020-01-02', 'YYYY-MM-DD'), 'a'",
      "2, 7, 3.14159, 2.5E-3, 'abcdef', 'v', NULL, NULL",
      "3, 0, 0.5, 1e10, 'a', '12', TO_DATE('1999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'), 'b'",
      "4, 1, 1, 1, 12, 3.5, NULL, 7",               // numbers into CHAR and VARCHAR2
      "5, 'abc', 1, 1, 'a', 'b', NULL, NULL",       // ORA-01722
      "6, '42', ' 7 ', '1e2', 'a', 'b', NULL, 'c'", // texts that are numbers
      "7, 1, 1, 1, 'abcdefg', 'b', NULL, NULL",     // too long for CHAR(6)
      "8, 1, 1, 1, 'a', '123456789', NULL, NULL",   // too long for VARCHAR2(8)
      "9, 12345678901, 1, 1, 'a', 'b', NULL, NULL", // too many digits for NUMBER(10)
      "10, 1, 1, 1, '', '', NULL, ''",              // '' is NULL
      "11, 1, .5, 5., 'a b ', ' b', NULL, NULL",
      "12, 1, 1, 1, 'a', 'b', TO_DATE('2020-13-45', 'YYYY-MM-DD'), NULL",
      "13, -0, 123456789.125, 123456789012345678, 'a', 'b', NULL, NULL",
      "14, 1, 1.005, 1.23456789012345678, 'a', 'b', NULL, NULL",
      "15, 1, 99999999999999.99, -0.0, 'a', 'b', NULL, NULL",
      "16, 1, 1, 1, 'a', 'b', '01-JAN-20', NULL", // a date text into DATE
      "17, 1, 1, 1, 'a', 'b', 'no date', NULL",
      "sq.nextval, 1, 1, 1, 'a', 'b', NULL, NULL", // never a literal
      "sq.nextval, 2, 1, 1, 'a', 'b', NULL, NULL",
      "18, 1, 1, 1, 'é', 'ü', NULL, 'ça'",
  };
  auto outcome = [&](const std::string &sql, bool deferred) {
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (!rc) rc = oparse(&c, sql.c_str(), -1, deferred ? 1 : 0, 2);
    if (!rc) rc = oexec(&c);
    char msg[512] = {};
    if (rc) oerhms(&lda, static_cast<int16_t>(rc), msg, sizeof msg);
    const uint32_t count = c.rpc;
    oclose(&c);
    return std::to_string(rc) + " " + msg + " rows " + std::to_string(count);
  };
  // The texts twice on the kept road: the first time learns the forms.
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(run("delete from tk"), 0);
    for (const char *k : cases) {
      const std::string tail = std::string(columns) + k + ")";
      const std::string kept = outcome("insert into tk" + tail, false);
      if (pass) {
        EXPECT_EQ(kept, outcome("insert into tu" + tail, true)) << k;
      }
    }
  }
  const std::string all = "select id, n, a, f, c, v, to_char(d, 'YYYY-MM-DD HH24:MI:SS'), s from ";
  EXPECT_EQ(rows(all + "tk where id < 100 order by id"),
            rows(all + "tu where id < 100 order by id"));
  EXPECT_NE(rows(all + "tu where id < 100 order by id"), "");
  EXPECT_GT(ora::sessionFor(&lda)->forms.size(), 0u);
  // The sequence gave a new value for each of its rows.
  EXPECT_EQ(rows("select count(distinct id) from tk where id >= 100"), "2;");
  EXPECT_EQ(rows("select count(distinct id) from tu where id >= 100"), "2;");
}

} // namespace
