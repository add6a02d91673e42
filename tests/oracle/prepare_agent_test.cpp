// Preparation, description and parameters end to end: requests 1014, 1005,
// 1029 and 1013 through the real agent and the client library, as the
// client sees the answers.
#include <memory>
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

// Success carries zero in all three parts of the triple, so tests compare whole triples against
// it.
const QclTriple kOk{0, 0, 0};

// Each test calls Start first: it creates table t, starts the agent, logs on and allocates one
// statement under client handle 4242, which answers echo back as their handle.
class PrepareAgent : public OracleAgentTest {
protected:
  // The agent's statement number that later requests address; it stays 0 until Start allocates
  // one.
  int s = 0;
  void Start(bool lowercase = false) {
    // The four columns give four distinct formats: a small integer, a string, a date and a scaled
    // number.
    ASSERT_EQ(RunSql("CREATE TABLE t (n3 NUMBER(3), v VARCHAR2(100), d DATE, n82 NUMBER(8,2))"), 0);
    OracleAgentOptions options;
    options.lowercase = lowercase;
    StartAgent(options);
    ConnectScott(Client());
    QclAnswer a = Client().AllocStmt(4242);
    ASSERT_TRUE(a.ok);
    s = a.statement;
    ASSERT_NE(s, 0);
  }
};

TEST_F(PrepareAgent, PrepareAnswersFormatsAndDescribe) {
  Start();
  QelClient &c = Client();
  QclAnswer p = c.Prepare(s, "SELECT n3, v, d, n82 FROM t WHERE n3 = ?");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.code, 2014);
  EXPECT_EQ(p.handle, 4242);
  EXPECT_EQ(p.triple(), kOk);
  EXPECT_EQ(p.resultSet, 1);
  EXPECT_EQ(p.markers, 1);
  const std::vector<QclColumnFormat> formats = {
      {1, -6, 3, 0}, {15, 12, 100, 0}, {8, 11, 19, 0}, {15, 2, 8, 2}};
  // Precision and scale follow the table: NUMBER(3) gives 3 and 0, NUMBER(8,2) gives 8 and 2, and
  // DATE gives 19, the length of "YYYY-MM-DD HH:MM:SS".
  EXPECT_EQ(p.columns, formats);

  QclAnswer d = c.DescribeCol(s);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.code, 2005);
  EXPECT_EQ(d.triple(), kOk);
  ASSERT_EQ(d.describe.size(), 4u);
  struct Entry {
    const char *name;
    int display;
    const char *type;
    short flags;
  };
  // Names come back uppercase and unquoted; LowercaseQuotesNames shows the quoted form. Only
  // NUMBER(3) carries its precision in the type name.
  const Entry entries[] = {{"N3", 1, "NUMBER(3)", 0xC3},
                           {"V", 100, "VARCHAR2", 0xD1},
                           {"D", 16, "DATE", 0xC1},
                           {"N82", 10, "NUMBER", 0xC3}};
  // Each expectation streams the column name, so a failure names the column.
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(d.describe[i].name, entries[i].name);
    EXPECT_EQ(d.describe[i].displaySize, entries[i].display) << entries[i].name;
    EXPECT_EQ(d.describe[i].typeName, entries[i].type) << entries[i].name;
    EXPECT_EQ(d.describe[i].flags, entries[i].flags) << entries[i].name;
  }

  // A statement without a result set: no columns, and 1005 says so.
  p = c.Prepare(s, "INSERT INTO t (n3, v) VALUES (?, ?)");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resultSet, 0);
  EXPECT_EQ(p.markers, 2);
  EXPECT_TRUE(p.columns.empty());
  d = c.DescribeCol(s);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.describe.empty());
}

TEST_F(PrepareAgent, FailuresAnswerEmpty) {
  Start();
  QelClient &c = Client();
  // This preparation leaves the result-set flag at 1, which the first two cases still report.
  ASSERT_TRUE(c.Prepare(s, "SELECT n3 FROM t").ok);
  struct Case {
    const char *text;
    QclTriple triple;
    short resultSet; // the previous preparation's flag after a failed parse
  };
  // The cases share one statement and run in order, so reordering them changes the flag that a
  // failed parse reports.
  const Case cases[] = {
      {"CREATE TABLE t (x NUMBER)", {4, 49, 0}, 1},
      {"FROBNICATE", {4, 31, 0}, 1},
      {"SELECT nosuch FROM t", {4, 56, 904}, 0},
      {"DELETE FROM t WHERE CURRENT OF nosuch", {3, 30, 0}, 0},
  };
  // A failure still answers with ok set: ok means an answer arrived, and the error travels only in
  // the triple.
  for (const Case &k : cases) {
    QclAnswer p = c.Prepare(s, k.text);
    ASSERT_TRUE(p.ok) << k.text;
    EXPECT_EQ(p.triple(), k.triple) << k.text;
    EXPECT_EQ(p.resultSet, k.resultSet) << k.text;
    EXPECT_EQ(p.markers, 0) << k.text;
    EXPECT_TRUE(p.columns.empty()) << k.text;
  }
  // An open result set refuses a new preparation.
  ASSERT_TRUE(c.Prepare(s, "SELECT n3 FROM t").ok);
  // Executing the query leaves a result set open on s, so the next preparation must be refused.
  ASSERT_EQ(c.Execute(s).triple(), kOk);
  QclAnswer p = c.Prepare(s, "SELECT v FROM t");
  EXPECT_EQ(p.triple(), (QclTriple{3, 56, 3003}));
  EXPECT_EQ(p.resultSet, 0);
}

TEST_F(PrepareAgent, NativeSql) {
  Start();
  QelClient &c = Client();
  QclAnswer n = c.NativeSql("SELECT {fn UCASE(v)}\tFROM t WHERE n3 = ?");
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(n.code, 2029);
  EXPECT_EQ(n.triple(), kOk);
  // The escape becomes " Upper(v) " with a space on each side, the tab becomes a space, and the
  // first marker becomes :1.
  EXPECT_EQ(n.text, "SELECT  Upper(v)  FROM t WHERE n3 = :1");

  // The text is checked, never run.
  n = c.NativeSql("DROP TABLE t");
  EXPECT_EQ(n.triple(), kOk);
  EXPECT_EQ(n.text, "DROP TABLE t");
  // The count answers only if t still exists, which shows the DROP was not run.
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "0");

  n = c.NativeSql("SELECT FROM WHERE");
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(n.triple().component, 4);
  EXPECT_EQ(n.triple().odbcIndex, 31);
  // The native code is only required to be nonzero, so the test does not depend on which database
  // error the parse raises.
  EXPECT_NE(n.triple().native, 0);
  EXPECT_EQ(n.text, "");
}

TEST_F(PrepareAgent, BindParamAnswers) {
  Start();
  QelClient &c = Client();
  ASSERT_TRUE(c.Prepare(s, "INSERT INTO t (n3, v, d) VALUES (?, ?, ?)").ok);
  // A leap day, so the query below proves the escape was converted to a real date.
  QclParam date = QclText(3, "{d '1996-02-29'}", 9);
  QclAnswer b = c.BindParam(s, 1, {QclInt(1, 7, 5), QclText(2, "seven"), date});
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.code, 2013);
  EXPECT_EQ(b.handle, 4242);
  EXPECT_EQ(b.triple(), kOk);
  ASSERT_EQ(c.Execute(s).triple(), kOk);
  EXPECT_EQ(QueryValue("SELECT v FROM t WHERE n3 = 7"), "seven");
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t WHERE d = TO_DATE('1996-02-29', 'YYYY-MM-DD')"),
            "1");

  // A lost fraction reaches the client as a warning; a refused value as
  // the error, with nothing bound.
  QclParam real;
  real.parameter = 1;
  real.sqlType = 4;
  real.value.wireType = 5;
  real.value.real = 3.75;
  b = c.BindParam(s, 1, {real, QclText(2, "x"), QclNull(3, 7, 9)});
  EXPECT_EQ(b.triple(), (QclTriple{-3, 3, 0}));
  b = c.BindParam(s, 1, {QclText(1, "12.5.3", 4)});
  EXPECT_EQ(b.triple(), (QclTriple{3, 22, 0}));

  // A record for a set or marker that does not exist.
  b = c.BindParam(s, 1, {QclInt(4, 1)});
  EXPECT_EQ(b.code, 2013);
  EXPECT_EQ(b.triple(), (QclTriple{3, 10, 0}));
  b = c.BindParam(s, 1, {QclInt(1, 1, 4, 2)});
  EXPECT_EQ(b.triple(), (QclTriple{3, 10, 0}));
}

// A revoke reaches the statements a client prepared before it: their
// execution is refused with ORA-01031, nothing written.
TEST_F(PrepareAgent, ARevokeReachesPreparedStatements) {
  // The user must exist before the grant, and the grant must wait until Start has created t.
  ASSERT_EQ(RunSql("SYSTEM", SystemPassword(), "CREATE USER eve IDENTIFIED BY apple"), 0);
  Start();
  ASSERT_EQ(RunSql("GRANT INSERT, UPDATE ON t TO eve"), 0);
  ASSERT_EQ(RunSql("INSERT INTO t (n3, v) VALUES (1, 'a')"), 0);
  std::unique_ptr<QelClient> eve = NewClient();
  ASSERT_EQ(eve->Connect(200, "PROD", "EVE", "apple").triple(), kOk);
  const int insert = eve->AllocStmt(1).statement, update = eve->AllocStmt(2).statement;
  ASSERT_EQ(eve->Prepare(insert, "INSERT INTO scott.t (n3, v) VALUES (2, 'b')").triple(), kOk);
  ASSERT_EQ(eve->Prepare(update, "UPDATE scott.t SET v = 'c'").triple(), kOk);
  // The revoke falls between preparation and execution, so only execution can notice it.
  ASSERT_EQ(RunSql("REVOKE INSERT, UPDATE ON t FROM eve"), 0);
  for (int stmt : {insert, update}) {
    QclAnswer e = eve->Execute(stmt);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.triple().component, 4);
    EXPECT_EQ(e.triple().native, 1031);
  }
  // One row with v 'a' gives "1a"; a completed insert would add a group, and a completed update
  // would turn 'a' into 'c'.
  EXPECT_EQ(QueryValue("SELECT count(*) || v FROM t GROUP BY v"), "1a");
}

TEST_F(PrepareAgent, LowercaseQuotesNames) {
  Start(true);
  QelClient &c = Client();
  ASSERT_TRUE(c.Prepare(s, "SELECT n3 FROM t").ok);
  QclAnswer d = c.DescribeCol(s);
  ASSERT_EQ(d.describe.size(), 1u);
  // With lowercase set, the uppercase name comes back wrapped in double quotes.
  EXPECT_EQ(d.describe[0].name, "\"N3\"");
}

TEST_F(PrepareAgent, TraceMasksPasswords) {
  Start();
  QelClient &c = Client();
  // The answers are ignored; only what the trace recorded is checked.
  c.Prepare(s, "CREATE USER someone IDENTIFIED BY hidden42");
  c.NativeSql("ALTER USER someone IDENTIFIED BY \"hidden43\"");
  std::string trace = Trace();
  EXPECT_NE(trace.find("QelReqPrepare()"), std::string::npos);
  EXPECT_NE(trace.find("IDENTIFIED BY ********"), std::string::npos);
  // The bare and the double-quoted password must both be absent from the whole trace, not just
  // masked in one place.
  EXPECT_EQ(trace.find("hidden42"), std::string::npos);
  EXPECT_EQ(trace.find("hidden43"), std::string::npos);
}

} // namespace
