// Procedure calls end to end: the real agent over a socket runs
// {call p(?, ?)} and {?=call f(?)} against procedures the Oracle layer
// keeps, answers their native texts and lists them in the catalog.
#include <string>
#include <vector>

#include <unistd.h>

#include "agent_fixture.h"

namespace {

class ProceduresAgent : public OracleAgentTest {
protected:
  // The statement handle that SetUp allocates and every test and Fetch use.
  int s = 0;

  void SetUp() override {
    OracleAgentTest::SetUp();
    // alarm(0) in TearDown cancels this limit once the test is done.
    alarm(240); // a stuck request ends the run instead of hanging it
    const char *setup[] = {
        "CREATE TABLE pay (id NUMBER(4), who VARCHAR2(10))",
        ("CREATE PROCEDURE addpay (n IN NUMBER, w IN VARCHAR2) IS BEGIN INSERT INTO pay VALUES "
         "(n, w); END;"),
        "CREATE FUNCTION bonus (n NUMBER) RETURN NUMBER IS BEGIN RETURN n * 10; END;",
    };
    // The table, procedure and function are created through RunSql before the session starts.
    for (const char *sql : setup) ASSERT_EQ(RunSql(sql), 0) << sql;
    StartQuietSession();
    QclAnswer a = Client().AllocStmt(5);
    ASSERT_TRUE(a.ok);
    s = a.statement;
    ASSERT_NE(s, 0);
  }
  void TearDown() override {
    OracleAgentTest::TearDown();
    alarm(0);
  }

  // Every row of the open result of s, values joined by '|'.
  std::vector<std::string> Fetch() {
    std::vector<std::string> rows;
    // Each FetchLine answer may carry several rows; reading goes on while endState is 1, and stops
    // on a failed answer or at the 100-pass limit.
    for (int pass = 0; pass < 100; ++pass) {
      QclAnswer f = Client().FetchLine(s);
      if (!f.ok) break;
      for (const QclRow &row : f.rows) {
        std::string line;
        for (size_t v = 0; v < row.size(); ++v) line += (v ? "|" : "") + row[v].Text();
        rows.push_back(line);
      }
      if (f.endState != 1) break;
    }
    // The statement is freed after reading, so each call to Fetch closes the result it read.
    Client().FreeStmt(s, 0);
    return rows;
  }
};

TEST_F(ProceduresAgent, CallsRunThroughTheAgent) {
  QclAnswer a = Client().ExecDirect(s, "{call addpay(?, ?)}", 1, {QclInt(1, 7), QclText(2, "ann")});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), QclTriple{});
  // The statement is freed and Transact(0) is called before the check, and QueryValue then sees
  // the inserted row.
  Client().FreeStmt(s, 0);
  ASSERT_TRUE(Client().Transact(0).ok);
  EXPECT_EQ(QueryValue("SELECT who FROM pay WHERE id = 7"), "ann");

  // The function's return value comes back as a one-row result: 4 * 10 = 40.
  a = Client().ExecDirect(s, "{?=call bonus(?)}", 1, {QclInt(1, 4)});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), QclTriple{});
  EXPECT_EQ(Fetch(), std::vector<std::string>{"40"});
}

TEST_F(ProceduresAgent, NativeTextsOfCalls) {
  // A call becomes an anonymous block. A ?= call becomes a SELECT from SYS.DUAL in which the
  // return marker is dropped and the argument is renumbered :1.
  EXPECT_EQ(Client().NativeSql("{call addpay(?, ?)}").text, "BEGIN addpay(:1, :2); END;");
  EXPECT_EQ(Client().NativeSql("{?=call bonus(?)}").text, "SELECT bonus(:1) FROM SYS.DUAL");
}

TEST_F(ProceduresAgent, CatalogListsProceduresAndArguments) {
  QclAnswer a = Client().Procedures(s, "", "SCOTT", "%");
  ASSERT_TRUE(a.ok);
  std::vector<std::string> rows = Fetch();
  // owner|name|...|type: 1 procedure, 2 function.
  ASSERT_EQ(rows.size(), 2u);
  // Procedure names are listed with a ;0 suffix after the owner.
  EXPECT_NE(rows[0].find("SCOTT|ADDPAY;0|"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[0].substr(rows[0].rfind('|')), "|1");
  EXPECT_NE(rows[1].find("SCOTT|BONUS;0|"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[1].substr(rows[1].rfind('|')), "|2");

  a = Client().ProcedureColumns(s, "", "SCOTT", "ADDPAY", "%");
  ASSERT_TRUE(a.ok);
  rows = Fetch();
  ASSERT_EQ(rows.size(), 2u);
  // Column name, then COLUMN_TYPE 1 (an input).
  EXPECT_NE(rows[0].find("|N|1|"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("|W|1|"), std::string::npos) << rows[1];
  a = Client().ProcedureColumns(s, "", "SCOTT", "BONUS", "%");
  ASSERT_TRUE(a.ok);
  rows = Fetch();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("|N|1|"), std::string::npos) << rows[0];
  // A function's return value is listed as RET_VALUE with column type 5, after its input N.
  EXPECT_NE(rows[1].find("|RET_VALUE|5|"), std::string::npos) << rows[1];
}

TEST_F(ProceduresAgent, RefusedBodiesAndUnknownProcedures) {
  struct Case {
    const char *sql;
    int native;
  } cases[] = {
      {"CREATE PROCEDURE bad IS BEGIN DELETE FROM nosuch; END;", 6550},
      {"{call nosuch(1)}", 6550},
      {"BEGIN addpay(1); END;", 6550},
  };
  // Each refused text still gets an ok answer and carries the server's error only as native code
  // 6550; the statement is freed so the next case starts on a clean handle.
  for (const Case &k : cases) {
    QclAnswer a = Client().ExecDirect(s, k.sql);
    ASSERT_TRUE(a.ok) << k.sql;
    EXPECT_EQ(a.triple().native, k.native) << k.sql;
    Client().FreeStmt(s, 0);
  }
}

} // namespace
