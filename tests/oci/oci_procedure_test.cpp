// Stored procedures and functions through the calls: CREATE checks the body,
// call blocks and functions in queries run it in the caller's transaction,
// the dictionary shows it, and EXECUTE is a right.
#include "ocifixture.h"

#include <cstring>

namespace {

// SetUp creates t, procedure addrow (insert, then an update that changes nothing) and function
// twice through the fixture session lda, so every test starts with both objects owned by the
// logged-on user.
class OciProcedures : public OciTest {
protected:
  void SetUp() override {
    OciTest::SetUp();
    ASSERT_EQ(run("CREATE TABLE t (a NUMBER, b VARCHAR2(10))"), 0);
    ASSERT_EQ(run("CREATE PROCEDURE addrow (x IN NUMBER, y VARCHAR2) IS\n"
                  "BEGIN\n  INSERT INTO t VALUES (x, y);\n  UPDATE t SET a = a + 0 WHERE b = y;\n"
                  "END addrow;"),
              0);
    ASSERT_EQ(run("CREATE FUNCTION twice (n NUMBER) RETURN NUMBER AS BEGIN RETURN n * 2; END;"), 0);
  }
  // The text oerhms gives for the last failure of code.
  std::string text(int code) {
    // oerhms writes at most sizeof buf bytes, terminator included, and the zeroed buffer keeps the
    // returned string terminated.
    char buf[512] = {};
    oerhms(&lda, static_cast<int16_t>(code), buf, sizeof buf);
    return buf;
  }
  // Runs sql with its markers :1, :2 bound to the texts given.
  int runBound(OraLda &l, const char *sql, std::vector<std::string> values) {
    // A local cursor is opened, parsed at once, bound and executed on session l. Each stage runs
    // only while the previous ones returned 0, so the first failure's code is returned, and the
    // cursor is closed on every path.
    OraCda c{};
    int rc = oopen(&c, &l, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql, -1, 0, 2);
    for (size_t k = 0; rc == 0 && k < values.size(); ++k)
      rc = obndrn(&c, static_cast<int>(k + 1), reinterpret_cast<const uint8_t *>(values[k].c_str()),
                  -1, ORA_EXT_STRING, -1, nullptr, nullptr, -1, -1);
    if (rc == 0) rc = oexec(&c);
    oclose(&c);
    return rc;
  }
};

TEST_F(OciProcedures, CallBlocksRunTheBody) {
  EXPECT_EQ(run("BEGIN addrow(1, 'one'); END;"), 0);
  EXPECT_EQ(runBound(lda, "BEGIN addrow(:1, :2); END;", {"2", "two"}), 0);
  EXPECT_EQ(run("begin SCOTT.addrow(1 + 2, 'th' || 'ree'); addrow(4, 'four'); end;"), 0);
  // The four calls insert a = 1, 2, 3, 4, so count 4 and sum 10; the third row shows argument
  // expressions such as 1 + 2 and 'th' || 'ree' are evaluated before the call.
  EXPECT_EQ(value("SELECT count(*) || ':' || sum(a) FROM t"), "4:10");
  EXPECT_EQ(value("SELECT b FROM t WHERE a = 3"), "three");
}

TEST_F(OciProcedures, FunctionsInQueries) {
  EXPECT_EQ(value("SELECT twice(21) FROM SYS.DUAL"), "42");
  // Works with or without the schema name: twice(twice(1)) + 1 = twice(2) + 1 = 5.
  EXPECT_EQ(value("SELECT scott.twice(twice(1)) + 1 FROM dual"), "5");
  ASSERT_EQ(run("INSERT INTO t VALUES (5, 'x')"), 0);
  // The only row has a = 5, so twice(a) = 10 passes the filter > 9 and is the value selected.
  EXPECT_EQ(value("SELECT twice(a) FROM t WHERE twice(a) > 9"), "10");
  OraCda c{};
  char buf[64] = {};
  int16_t ind = 0;
  ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&c, "SELECT twice(:1) FROM SYS.DUAL", -1, 0, 2), 0);
  // The item describes as the function's RETURN type.
  int16_t dbtype = 0;
  // The describe comes before anything is bound to :1, so the type comes from the function's
  // RETURN clause and not from the argument.
  ASSERT_EQ(odescr(&c, 1, nullptr, &dbtype, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(dbtype, ORA_NUMBER);
  ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<const uint8_t *>("8"), -1, ORA_EXT_STRING, -1, nullptr,
                   nullptr, -1, -1),
            0);
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_STRING, -1, &ind,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  // oexfet executes and fetches one row at once; the text "8" bound to :1 gives twice(8) = 16,
  // converted back to text by the define.
  EXPECT_EQ(oexfet(&c, 1, 0, 0), 0);
  EXPECT_STREQ(buf, "16");
  oclose(&c);
}

// The procedure's insert takes part in lda's transaction: the commit keeps row 1, and the rollback
// also undoes the row the second call inserted, leaving 1 row.
TEST_F(OciProcedures, CallsShareTheCallersTransaction) {
  ASSERT_EQ(run("BEGIN addrow(1, 'kept'); END;"), 0);
  ASSERT_EQ(ocom(&lda), 0);
  ASSERT_EQ(run("BEGIN addrow(2, 'undone'); END;"), 0);
  ASSERT_EQ(orol(&lda), 0);
  EXPECT_EQ(value("SELECT count(*) FROM t"), "1");
}

TEST_F(OciProcedures, WhatCannotRunIsRefusedAtCreate) {
  struct Case {
    const char *sql, *detail;
  } cases[] = {
      {"CREATE PROCEDURE p1 IS BEGIN INSERT INTO nosuch VALUES (1); END;", "ORA-00942"},
      {"CREATE PROCEDURE p2 IS BEGIN SELECT 1 FROM dual; END;", "PLS-00103"},
      {"CREATE PROCEDURE p3 (x OUT NUMBER) IS BEGIN NULL; END;", "PLS-00103"},
      {"CREATE PROCEDURE p4 IS BEGIN INSERT INTO t VALUES (1, 'a');", "PLS-00103"},
      {"CREATE PROCEDURE p5 IS n NUMBER; BEGIN NULL; END;", "PLS-00103"},
      {"CREATE FUNCTION f1 RETURN NUMBER IS BEGIN INSERT INTO t VALUES (1, 'a'); END;",
       "PLS-00103"},
      {"CREATE FUNCTION f2 (x NUMBER) RETURN NUMBER IS BEGIN RETURN nosuchcol + x; END;",
       "ORA-00904"},
      {"CREATE PROCEDURE p6 (x NUMBER, x NUMBER) IS BEGIN NULL; END;", "PLS-00410"},
      // The dialect's own functions are none the body may call.
      {"CREATE FUNCTION f3 RETURN NUMBER IS BEGIN RETURN ora_uid(); END;", "ORA-00904"},
      {"CREATE OR REPLACE PROCEDURE p7 IS BEGIN INSERT INTO t VALUES (ora_uid(), 'a'); END;",
       "ORA-00904"},
  };
  for (const Case &k : cases) {
    // Each refused CREATE fails with ErrPlsql, and the stored message text names the underlying
    // reason given in detail.
    EXPECT_EQ(run(k.sql), ora::ErrPlsql) << k.sql;
    EXPECT_NE(text(ora::ErrPlsql).find(k.detail), std::string::npos)
        << k.sql << ": " << text(ora::ErrPlsql);
  }
  // Every refused name is a letter and a digit, which 'P_' and 'F_' match in their stored upper
  // case, so none of the failed creates left a row in obj$.
  EXPECT_EQ(value("SELECT count(*) FROM sys.obj$ WHERE name LIKE 'P_' OR name LIKE 'F_'"), "0");
}

TEST_F(OciProcedures, UnknownOrDroppedNamesFailAtTheCall) {
  EXPECT_EQ(run("BEGIN nosuch(1); END;"), ora::ErrPlsql);
  EXPECT_NE(text(ora::ErrPlsql).find("PLS-00201: identifier 'NOSUCH' must be declared"),
            std::string::npos)
      << text(ora::ErrPlsql);
  // twice is a function, so calling it as a statement in a block fails like an unknown name.
  EXPECT_EQ(run("BEGIN twice(1); END;"), ora::ErrPlsql);
  EXPECT_EQ(run("DROP PROCEDURE addrow"), 0);
  EXPECT_EQ(run("BEGIN addrow(1, 'a'); END;"), ora::ErrPlsql);
  EXPECT_EQ(run("DROP PROCEDURE addrow"), ora::ErrNoObject);
  // DROP must name the object's kind: DROP PROCEDURE on the function twice finds nothing, just as
  // on the already dropped addrow.
  EXPECT_EQ(run("DROP PROCEDURE twice"), ora::ErrNoObject);
  EXPECT_EQ(run("DROP FUNCTION twice"), 0);
  EXPECT_EQ(value("SELECT twice(1) FROM dual"), "<904>");
}

TEST_F(OciProcedures, CreateOrReplaceAndNamesInUse) {
  EXPECT_EQ(run("CREATE PROCEDURE addrow IS BEGIN NULL; END;"), ora::ErrNameUsed);
  EXPECT_EQ(run("CREATE PROCEDURE t IS BEGIN NULL; END;"), ora::ErrNameUsed);
  // OR REPLACE lets the procedure addrow become a function of the same name; obj$ then holds a
  // single ADDROW row of type 8, the type TWICE has in the dictionary test.
  EXPECT_EQ(run("CREATE OR REPLACE FUNCTION addrow (v VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN "
                "v || '!'; END;"),
            0);
  EXPECT_EQ(value("SELECT addrow('hi') FROM dual"), "hi!");
  EXPECT_EQ(
      value("SELECT type || '/' || count(*) FROM sys.obj$ WHERE name = 'ADDROW' GROUP BY type"),
      "8/1");
}

// obj$ records procedures as type 7 and functions as type 8. argument$ holds one row per position,
// and a function's return value is position 0 with no argument name, shown as '-' through nvl.
TEST_F(OciProcedures, DictionaryRows) {
  EXPECT_EQ(value("SELECT count(*) FROM sys.obj$ o, sys.user$ u WHERE o.owner# = u.user# AND "
                  "u.name = 'SCOTT' AND ((o.name = 'ADDROW' AND o.type = 7) OR (o.name = 'TWICE' "
                  "AND o.type = 8))"),
            "2");
  EXPECT_EQ(value("SELECT count(*) FROM sys.procedure$ p, sys.obj$ o WHERE p.obj# = o.obj# AND "
                  "o.name IN ('ADDROW', 'TWICE')"),
            "2");
  struct Case {
    const char *name;
    const char *args; // position:argument:type:in_out, by position
  } cases[] = {
      {"ADDROW", "1:X:2:0 2:Y:1:0"},
      {"TWICE", "0:-:2:0 1:N:2:0"},
  };
  for (const Case &k : cases) {
    std::string got;
    for (int pos = 0; pos <= 2; ++pos) {
      std::string q = "SELECT ar.position || ':' || nvl(ar.argument, '-') || ':' || ar.type || ':' "
                      "|| ar.in_out FROM sys.argument$ ar, sys.obj$ ob WHERE ar.obj# = ob.obj# "
                      "AND ob.name = '" +
                      std::string(k.name) + "' AND ar.position = " + std::to_string(pos);
      std::string v = value(q.c_str());
      // A position with no row is skipped when value gives empty text or an error in angle
      // brackets, as with ADDROW's position 0.
      if (v.empty() || v[0] == '<') continue;
      got += (got.empty() ? "" : " ") + v;
    }
    EXPECT_EQ(got, k.args) << k.name;
  }
  EXPECT_EQ(value("SELECT s.source FROM sys.source$ s, sys.obj$ o WHERE s.obj# = o.obj# AND "
                  "o.name = 'TWICE' AND s.line = 1"),
            "FUNCTION twice (n NUMBER) RETURN NUMBER AS BEGIN RETURN n * 2; END;");
  // Source is kept line by line; the ADDROW text in SetUp has four newlines, so it spans 5 lines.
  EXPECT_EQ(value("SELECT count(*) FROM sys.source$ s, sys.obj$ o WHERE s.obj# = o.obj# AND "
                  "o.name = 'ADDROW'"),
            "5");
}

TEST_F(OciProcedures, ExecuteIsARight) {
  ASSERT_TRUE(ora::addUser(home.c_str(), "test", "adams", "wood").ok());
  OraLda other{};
  ASSERT_EQ(logon(other, "adams", "wood"), 0);
  // Without EXECUTE, adams fails with ErrPlsql both in a call block and in a query, where value
  // shows the number in angle brackets.
  EXPECT_EQ(run(other, "BEGIN scott.addrow(1, 'a'); END;"), ora::ErrPlsql);
  EXPECT_EQ(value(other, "SELECT scott.twice(1) FROM dual"),
            "<" + std::to_string(ora::ErrPlsql) + ">");
  EXPECT_EQ(run("GRANT EXECUTE ON addrow TO adams"), 0);
  EXPECT_EQ(run("GRANT EXECUTE ON twice TO PUBLIC"), 0);
  EXPECT_EQ(run("GRANT EXECUTE ON nosuch TO adams"), ora::ErrNoObject);
  // The body runs with the owner's rights: adams may not write t himself.
  EXPECT_EQ(run(other, "INSERT INTO scott.t VALUES (1, 'a')"), ora::ErrPrivileges);
  EXPECT_EQ(run(other, "BEGIN scott.addrow(1, 'a'); END;"), 0);
  EXPECT_EQ(value(other, "SELECT scott.twice(4) FROM dual"), "8");
  // The call ran in adams's own transaction, so the row reaches SCOTT's count only after adams
  // commits.
  ASSERT_EQ(ocom(&other), 0);
  EXPECT_EQ(value("SELECT count(*) FROM t"), "1");
  EXPECT_EQ(run("REVOKE EXECUTE ON addrow FROM adams"), 0);
  EXPECT_EQ(run(other, "BEGIN scott.addrow(1, 'a'); END;"), ora::ErrPlsql);
  // Another user's schema is not a place to create in.
  EXPECT_EQ(run(other, "CREATE PROCEDURE scott.p IS BEGIN NULL; END;"), ora::ErrPrivileges);
  ologof(&other);
}

} // namespace
