// Logon, logoff, transactions, rights of parsed statements and error
// texts.
#include "ocifixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

TEST_F(OciTest, LogonCases) {
  struct Case {
    const char *sid, *user, *pw;
    int rc;
  } cases[] = {
      {"test", "scott", "tiger", 0},
      {"test", "SCOTT", "tiger", 0},
      {"test", "\"SCOTT\"", "tiger", 0},
      {"test", "\"scott\"", "tiger", ora::ErrLogonDenied},
      {"test", "scott", "TIGER", ora::ErrLogonDenied},
      {"test", "scott", "", ora::ErrLogonDenied},
      {"test", "adams", "tiger", ora::ErrLogonDenied},
      {"test", "system", "manager", 0},
      {"nodb", "scott", "tiger", ora::ErrNotAvailable},
      {"../test", "scott", "tiger", ora::ErrNotAvailable},
      {"test/../test", "scott", "tiger", ora::ErrNotAvailable},
      {"", "scott", "tiger", ora::ErrNotAvailable},
      {"abcdefghijabcdefghijabcdefghijx", "scott", "tiger", ora::ErrNotAvailable},
  };
  for (const Case &c : cases) {
    setenv("ORACLE_SID", c.sid, 1);
    OraLda l{};
    l.wrn = 1;
    EXPECT_EQ(logon(l, c.user, c.pw), c.rc) << c.sid << " " << c.user;
    EXPECT_EQ(l.rc, c.rc);
    EXPECT_EQ(l.wrn, 0);
    if (c.rc == 0) {
      EXPECT_EQ(ologof(&l), 0);
    }
  }
  struct stat sb;
  EXPECT_NE(stat((home + "/dbs/nodb").c_str(), &sb), 0) << "logon must not create a database";
  unsetenv("ORACLE_HOME");
  setenv("ORACLE_SID", "test", 1);
  OraLda l{};
  EXPECT_EQ(logon(l, "scott", "tiger"), ora::ErrNotAvailable);
}

TEST_F(OciTest, UsersMadeBySqlLogOnThroughTheLoginFile) {
  OraLda sys{};
  ASSERT_EQ(logon(sys, "system", "manager"), 0);
  // Each step: who runs what, then logons that must give their result.
  struct Logon {
    const char *user, *pw;
    int rc;
  };
  struct Step {
    OraLda *as;
    const char *sql;
    int rc;
    std::vector<Logon> after;
  } steps[] = {
      {&lda,
       "CREATE USER eve IDENTIFIED BY apple",
       ora::ErrPrivileges,
       {{"eve", "apple", ora::ErrLogonDenied}}},
      {&sys,
       "CREATE USER eve IDENTIFIED BY Apple",
       0,
       {{"eve", "Apple", 0}, {"EVE", "Apple", 0}, {"eve", "apple", ora::ErrLogonDenied}}},
      {&sys, "CREATE USER eve IDENTIFIED BY pear", 1920, {{"eve", "pear", ora::ErrLogonDenied}}},
      {&lda, "ALTER USER eve IDENTIFIED BY pear", ora::ErrPrivileges, {{"eve", "Apple", 0}}},
      {&sys,
       "ALTER USER eve IDENTIFIED BY \"two words\"",
       0,
       {{"eve", "two words", 0}, {"eve", "Apple", ora::ErrLogonDenied}}},
      {&lda, "DROP USER eve", ora::ErrPrivileges, {{"eve", "two words", 0}}},
      {&sys, "DROP USER eve", 0, {{"eve", "two words", ora::ErrLogonDenied}}},
      {&sys, "ALTER USER eve IDENTIFIED BY x", 1918, {{"eve", "x", ora::ErrLogonDenied}}},
      // The tool's users are the same users.
      {&sys,
       "ALTER USER scott IDENTIFIED BY lion",
       0,
       {{"scott", "lion", 0}, {"scott", "tiger", ora::ErrLogonDenied}}},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(run(*s.as, s.sql), s.rc) << s.sql;
    for (const Logon &l : s.after) {
      OraLda other{};
      EXPECT_EQ(logon(other, l.user, l.pw), l.rc) << s.sql << ": " << l.user << "/" << l.pw;
      ologof(&other);
    }
  }
  // A user made by SQL works in its own schema.
  ASSERT_EQ(run(sys, "CREATE USER ann IDENTIFIED BY ann1"), 0);
  OraLda ann{};
  ASSERT_EQ(logon(ann, "ann", "ann1"), 0);
  ASSERT_EQ(run(ann, "CREATE TABLE notes (n VARCHAR2(10))"), 0);
  ASSERT_EQ(run(ann, "INSERT INTO notes VALUES ('hi')"), 0);
  EXPECT_EQ(value(ann, "SELECT n FROM notes"), "hi");
  ASSERT_EQ(ocom(&ann), 0);
  EXPECT_EQ(value(lda, "SELECT n FROM ann.notes"), "hi");
  EXPECT_EQ(value(ann, "SELECT USER FROM dual"), "ANN");
  // Dropping the user drops its tables, keys between them included, and its login.
  for (const char *sql :
       {"CREATE TABLE p (k NUMBER PRIMARY KEY)", "CREATE TABLE ch (k NUMBER REFERENCES p)",
        "INSERT INTO p VALUES (1)", "INSERT INTO ch VALUES (1)"})
    ASSERT_EQ(run(ann, sql), 0) << sql;
  ASSERT_EQ(ologof(&ann), 0);
  EXPECT_EQ(run(sys, "DROP USER ann"), 1922);
  EXPECT_EQ(run(sys, "DROP USER ann CASCADE"), 0);
  EXPECT_EQ(value(sys, "SELECT count(*) FROM sys.obj$ WHERE name IN ('NOTES', 'P', 'CH')"), "0");
  EXPECT_EQ(logon(ann, "ann", "ann1"), ora::ErrLogonDenied);
  ologof(&sys);
}

TEST_F(OciTest, CallsWithoutSessionFail) {
  OraLda none{};
  OraCda c{};
  EXPECT_EQ(ocom(&none), ora::ErrNotLoggedOn);
  EXPECT_EQ(orol(&none), ora::ErrNotLoggedOn);
  EXPECT_EQ(ocon(&none), ora::ErrNotLoggedOn);
  EXPECT_EQ(ocof(&none), ora::ErrNotLoggedOn);
  EXPECT_EQ(ologof(&none), ora::ErrNotLoggedOn);
  EXPECT_EQ(oopen(&c, &none, nullptr, -1, -1, nullptr, -1), ora::ErrNotLoggedOn);
  EXPECT_EQ(c.rc, ora::ErrNotLoggedOn);
  EXPECT_EQ(none.rc, ora::ErrNotLoggedOn);
  EXPECT_EQ(oexec(&c), ora::ErrInvalidCursor);

  // Logging off ends the session's cursors too; a second logon on the
  // same area replaces its session.
  OraLda l{};
  ASSERT_EQ(logon(l, "scott", "tiger"), 0);
  // The cursors of a replaced session are closed by their owners as usual.
  OraCda old{};
  ASSERT_EQ(oopen(&old, &l, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&old, "select 1 from dual", -1, 0, 2), 0);
  ASSERT_EQ(oexec(&old), 0);
  ASSERT_EQ(logon(l, "system", "manager"), 0);
  EXPECT_EQ(oexec(&old), ora::ErrNotLoggedOn);
  EXPECT_EQ(oclose(&old), 0);
  EXPECT_EQ(oclose(&old), ora::ErrInvalidCursor);
  ASSERT_EQ(oopen(&c, &l, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(ologof(&l), 0);
  EXPECT_EQ(oparse(&c, "select 1 from dual", -1, 0, 2), ora::ErrInvalidCursor);
  EXPECT_EQ(ocom(&l), ora::ErrNotLoggedOn);
}

TEST_F(OciTest, CommitAndRollbackSeenFromSecondSession) {
  OraLda other{};
  ASSERT_EQ(logon(other, "scott", "tiger"), 0);
  ASSERT_EQ(run("create table t(a number(5))"), 0);
  const char *count = "select count(*) from t";

  ASSERT_EQ(ocof(&lda), 0);
  ASSERT_EQ(run("insert into t values(1)"), 0);
  EXPECT_EQ(value(lda, count), "1");
  EXPECT_EQ(value(other, count), "0");
  ASSERT_EQ(orol(&lda), 0);
  EXPECT_EQ(value(lda, count), "0");
  ASSERT_EQ(run("insert into t values(2)"), 0);
  ASSERT_EQ(ocom(&lda), 0);
  EXPECT_EQ(value(other, count), "1");

  ASSERT_EQ(ocon(&lda), 0);
  ASSERT_EQ(run("insert into t values(3)"), 0);
  EXPECT_EQ(value(other, count), "2");
  ASSERT_EQ(orol(&lda), 0);
  EXPECT_EQ(value(other, count), "2");

  // A DDL statement commits the work before it; logging off commits too.
  ASSERT_EQ(ocof(&lda), 0);
  ASSERT_EQ(run("insert into t values(4)"), 0);
  ASSERT_EQ(run("create table u(a number)"), 0);
  EXPECT_EQ(value(other, count), "3");
  ASSERT_EQ(run("insert into t values(5)"), 0);
  ASSERT_EQ(ologof(&lda), 0);
  EXPECT_EQ(value(other, count), "4");
  ASSERT_EQ(logon(lda, "scott", "tiger"), 0);

  // COMMIT and ROLLBACK as statements.
  ASSERT_EQ(run("insert into t values(6)"), 0);
  ASSERT_EQ(run("rollback"), 0);
  EXPECT_EQ(value(other, count), "4");
  ASSERT_EQ(run("insert into t values(7)"), 0);
  ASSERT_EQ(run("commit work"), 0);
  EXPECT_EQ(value(other, count), "5");
  ologof(&other);
}

// A revoke reaches statements parsed before it, as the server invalidates
// their cursors: a write on another user's table runs only while a grant
// of its privilege (to the writer or to PUBLIC) stands, seen again at each
// execution after another session's commit; a grant given again lets the
// same cursor run again.  Writes that need no grant go on throughout.
TEST_F(OciTest, ARevokeReachesStatementsParsedBeforeIt) {
  ASSERT_TRUE(ora::addUser(home.c_str(), "test", "eve", "apple").ok());
  ASSERT_EQ(run("CREATE TABLE t (id NUMBER, v VARCHAR2(10))"), 0);
  ASSERT_EQ(run("GRANT INSERT, UPDATE, DELETE ON t TO eve"), 0);
  OraLda eve{};
  ASSERT_EQ(logon(eve, "eve", "apple"), 0);
  ASSERT_EQ(ocon(&eve), 0);
  ASSERT_EQ(run(eve, "CREATE TABLE mine (id NUMBER)"), 0);
  // Parsed once each, deferred or at once, and executed at every step.
  struct Cursor {
    const char *sql;
    int deferred;
  };
  const Cursor cursors[] = {
      {"INSERT INTO scott.t VALUES (1, 'a')", 0},
      {"UPDATE scott.t SET v = 'b'", 1},
      {"DELETE FROM scott.t WHERE id = 0", 0},
      {"INSERT INTO mine VALUES (1)", 1},
  };
  OraCda cda[std::size(cursors)] = {};
  for (size_t i = 0; i < std::size(cursors); i++) {
    ASSERT_EQ(oopen(&cda[i], &eve, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&cda[i], cursors[i].sql, -1, cursors[i].deferred, 2), 0) << cursors[i].sql;
  }
  struct Step {
    const char *scott; // run by SCOTT first, when not null
    int insert, update, del, own;
  };
  constexpr int no = ora::ErrPrivileges;
  const Step steps[] = {
      {nullptr, 0, 0, 0, 0},
      {"REVOKE INSERT, UPDATE ON t FROM eve", no, no, 0, 0},
      {"GRANT INSERT ON t TO PUBLIC", 0, no, 0, 0},
      {"GRANT UPDATE ON t TO eve", 0, 0, 0, 0},
      {"REVOKE INSERT ON t FROM PUBLIC", no, 0, 0, 0},
      {"REVOKE ALL ON t FROM eve", no, no, no, 0},
  };
  for (const Step &k : steps) {
    SCOPED_TRACE(k.scott ? k.scott : "granted");
    if (k.scott) {
      ASSERT_EQ(run(k.scott), 0);
    }
    const int want[] = {k.insert, k.update, k.del, k.own};
    for (size_t i = 0; i < std::size(cursors); i++)
      EXPECT_EQ(oexec(&cda[i]), want[i]) << cursors[i].sql;
  }
  for (OraCda &c : cda) oclose(&c);
  // The rows the refused inserts would have written are not there.
  EXPECT_EQ(value("SELECT count(*) FROM t"), "3");
  EXPECT_EQ(value(eve, "SELECT count(*) FROM mine"), "6");
  ologof(&eve);
}

TEST_F(OciTest, ProcessesShareTheDatabase) {
  ASSERT_EQ(run("create table t(a number(5))"), 0);
  ASSERT_EQ(ocon(&lda), 0); // each insert commits and lets the other writer in
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    OraLda l{};
    int rc = logon(l, "scott", "tiger");
    if (rc == 0) rc = ocon(&l);
    for (int i = 0; rc == 0 && i < 50; i++) rc = run(l, "insert into t values(1)");
    _exit(rc == 0 ? 0 : 1);
  }
  for (int i = 0; i < 50; i++) ASSERT_EQ(run("insert into t values(2)"), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(value("select count(*) from t"), "100");
}

TEST_F(OciTest, AreasMayMove) {
  OraCda first{};
  ASSERT_EQ(oopen(&first, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&first, "select dummy from dual", -1, 1, 2), 0);
  OraCda moved;
  std::memcpy(&moved, &first, sizeof moved);
  std::memset(&first, 0, sizeof first);
  char buf[4];
  ASSERT_EQ(odefin(&moved, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_STRING, -1,
                   nullptr, nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexfet(&moved, 1, 1, 0), 0);
  EXPECT_STREQ(buf, "X");
  EXPECT_EQ(oexec(&first), ora::ErrInvalidCursor);
  // Opening an area that still holds a stale copy of a live cursor opens a
  // new cursor and leaves the live one alone.
  OraCda stale;
  std::memcpy(&stale, &moved, sizeof stale);
  ASSERT_EQ(oopen(&stale, &lda, nullptr, -1, -1, nullptr, -1), 0);
  EXPECT_EQ(oexfet(&moved, 1, 1, 0), 0);
  EXPECT_EQ(oclose(&stale), 0);
  EXPECT_EQ(oexfet(&moved, 1, 1, 0), 0);
  EXPECT_EQ(oclose(&moved), 0);
  EXPECT_EQ(oclose(&moved), ora::ErrInvalidCursor);
}

TEST_F(OciTest, WarningClearedByEveryCall) {
  OraCda c{};
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  c.wrn = 1;
  EXPECT_EQ(oparse(&c, "select nope from dual", -1, 0, 2), ora::ErrInvalidColumn);
  EXPECT_EQ(c.wrn, 0);
  c.wrn = 1;
  EXPECT_EQ(oparse(&c, "select dummy from dual", -1, 0, 2), 0);
  EXPECT_EQ(c.wrn, 0);
  EXPECT_EQ(c.rc, 0);
  lda.wrn = 1;
  EXPECT_EQ(ocom(&lda), 0);
  EXPECT_EQ(lda.wrn, 0);
  oclose(&c);
}

TEST_F(OciTest, ErrorTexts) {
  char buf[1024];
  int n = oerhms(&lda, ora::ErrLogonDenied, buf, sizeof buf);
  EXPECT_STREQ(buf, "ORA-01017: invalid username/password; logon denied\n");
  EXPECT_EQ(n, static_cast<int>(strlen(buf)));
  EXPECT_GT(oerhms(&lda, 12345, buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf).rfind("ORA-12345: ", 0), 0u);
  char small[8];
  EXPECT_EQ(oerhms(&lda, ora::ErrNoData, small, sizeof small), 7);
  EXPECT_STREQ(small, "ORA-014");
  // The last failure reads as Oracle writes it, without SQLite's reason.
  EXPECT_EQ(run("select * from nosuch"), ora::ErrNoTable);
  oerhms(&lda, ora::ErrNoTable, buf, sizeof buf);
  EXPECT_STREQ(buf, "ORA-00942: table or view does not exist\n");
}

} // namespace

namespace {

// The layer, the dictionary and the checks the layer generates read one
// table: a number reads the same text wherever the failure arose.
TEST_F(OciTest, OneTextPerErrorNumber) {
  ASSERT_EQ(run("create table t (v varchar2(3), n number(3,1), m number not null)"), 0);
  struct Case {
    const char *sql;
    int code;
  } cases[] = {
      {"insert into t values ('abcd', 1, 1)", ora::ErrValueTooLarge},    // generated check
      {"insert into t values ('a', 123.4, 1)", ora::ErrPrecision},       // generated check
      {"insert into t values ('a', 'x', 1)", ora::ErrInvalidNumber},     // generated check
      {"insert into t values ('a', 1, null)", ora::ErrCannotInsertNull}, // SQLite's failure
      {"create user ann identified by x9", ora::ErrPrivileges},          // the dictionary
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(run(c.sql), c.code);
    char buf[512];
    oerhms(&lda, static_cast<int16_t>(c.code), buf, sizeof buf);
    EXPECT_EQ(std::string(buf).rfind(ora::errorMessage(c.code), 0), 0u) << buf;
  }
  EXPECT_EQ(ora::errorMessage(ora::ErrCannotInsertNull),
            "ORA-01400: mandatory (NOT NULL) column is missing or NULL during insert");
  EXPECT_EQ(ora::errorMessage(ora::ErrRecursive),
            "ORA-00604: error occurred at recursive SQL level 1");
  EXPECT_EQ(ora::errorMessage(99999), "ORA-99999: message not found");
}

} // namespace

namespace {

// The core has no row locks: SELECT ... FOR UPDATE takes the database's
// write lock for the transaction, so another writer (a connection of its
// own here, or a second session, which fails with ORA-00054) waits until
// the transaction ends, and no update is lost. Under autocommit the lock
// lasts as long as the query's result.
TEST_F(OciTest, SelectForUpdateHoldsTheWriteLock) {
  ASSERT_EQ(run("create table acct(n number)"), 0);
  ASSERT_EQ(run("insert into acct values(0)"), 0);
  ASSERT_EQ(ocom(&lda), 0);
  dbc::Database other;
  ASSERT_TRUE(other.open(home + "/dbs/test/data.db", false).ok());
  sqlite3_busy_timeout(other.handle(), 50);
  auto otherWrites = [&] { return other.exec("DELETE FROM \"SCOTT.ACCT\" WHERE 0 = 1").code; };

  ASSERT_EQ(ocof(&lda), 0);
  EXPECT_EQ(value("select n from acct for update"), "0");
  EXPECT_EQ(otherWrites(), SQLITE_BUSY);
  OraLda second{};
  ASSERT_EQ(logon(second, "scott", "tiger"), 0);
  EXPECT_EQ(value(second, "select n from acct for update"), "<54>");
  ASSERT_EQ(run("update acct set n = n + 1"), 0);
  ASSERT_EQ(ocom(&lda), 0);
  EXPECT_EQ(otherWrites(), SQLITE_OK);
  EXPECT_EQ(value(second, "select n from acct for update"), "1");
  ASSERT_EQ(run(second, "update acct set n = n + 1"), 0);
  ASSERT_EQ(ocom(&second), 0);
  ologof(&second);
  EXPECT_EQ(value("select n from acct"), "2");

  ASSERT_EQ(ocon(&lda), 0);
  OraCda c{};
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&c, "select n from acct for update", -1, 0, 2), 0);
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(otherWrites(), SQLITE_BUSY);
  oclose(&c);
  EXPECT_EQ(otherWrites(), SQLITE_OK);
}

} // namespace
