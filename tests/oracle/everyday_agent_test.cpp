// What an Oracle user reaches for first, end to end through the agent: the
// month functions, TRANSLATE and ANY/ALL, the dictionary views and
// sequences.
#include "agent_fixture.h"

namespace {

class EverydayAgentTest : public OracleAgentTest {
protected:
  // Starts the agent, connects as SCOTT and allocates a statement.
  int ConnectWithStatement() {
    // ASSERT cannot be used in a function that returns a value, so a failed allocation only
    // records a failure here and hands back 0; each test then asserts the handle again before
    // using it.
    StartQuietSession();
    QclAnswer stmt = Client().AllocStmt(1);
    EXPECT_NE(stmt.statement, 0);
    return stmt.statement;
  }

  // Runs each query on one statement and compares its rows, all columns.
  void ExpectRows(QelClient &c, int s, const char *sql,
                  const std::vector<std::vector<std::string>> &want) {
    // The trace tags every failure below with the query text, since one test runs several queries
    // through this helper.
    SCOPED_TRACE(sql);
    QclAnswer opened = c.ExecDirect(s, sql);
    ASSERT_EQ(opened.triple(), QclTriple{});
    std::vector<std::vector<std::string>> got;
    // Rows are gathered across as many fetch answers as the query needs, each value turned into
    // text by Text(), so a NULL compares as "NULL".
    for (;;) {
      QclAnswer rows = c.FetchLine(s);
      ASSERT_TRUE(rows.ok);
      for (const auto &r : rows.rows) {
        got.emplace_back();
        for (const QclValue &v : r) got.back().push_back(v.Text());
      }
      // Fetching stops at the first answer with no rows or with a non-zero triple, so a fetch
      // error ends the loop instead of repeating it.
      if (rows.rows.empty() || rows.triple() != QclTriple{}) break;
    }
    EXPECT_EQ(got, want);
    // FreeStmt with option 0 is called after every query, and the tests go on to run their next
    // query on the same statement handle.
    ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  }
};

TEST_F(EverydayAgentTest, MonthFunctionsTranslateAndAnyAll) {
  ASSERT_EQ(RunSql("CREATE TABLE staff (name VARCHAR2(10), sal NUMBER(7,2), hired DATE)"), 0);
  ASSERT_EQ(RunSql("INSERT INTO staff VALUES ('KING', 5000, TO_DATE('1995-01-31', 'YYYY-MM-DD'))"),
            0);
  ASSERT_EQ(RunSql("INSERT INTO staff VALUES ('WARD', 1250, TO_DATE('1995-03-15', 'YYYY-MM-DD'))"),
            0);
  const int s = ConnectWithStatement();
  ASSERT_NE(s, 0);
  QelClient &c = Client();
  // Expected values: ADD_MONTHS of 31 January gives 28 February; the next Friday after 1995-01-31
  // is 1995-02-03; for WARD, MONTHS_BETWEEN is 2 whole months plus (15 - 31) / 31, which is
  // 1.48387…
  ExpectRows(c, s,
             "SELECT TO_CHAR(ADD_MONTHS(hired, 1), 'YYYY-MM-DD'), "
             "TO_CHAR(LAST_DAY(hired), 'YYYY-MM-DD'), TO_CHAR(NEXT_DAY(hired, 'FRIDAY'), "
             "'YYYY-MM-DD'), MONTHS_BETWEEN(hired, TO_DATE('1995-01-31', 'YYYY-MM-DD')), "
             "TRANSLATE(name, 'KW', 'kw') FROM staff ORDER BY name",
             {{"1995-02-28", "1995-01-31", "1995-02-03", "0", "kING"},
              {"1995-04-15", "1995-03-31", "1995-03-17", "1.48387096774193548387096774193548387097",
               "wARD"}});
  // The subquery yields only WARD's 1250. KING's 5000 is greater than all of them and WARD's 1250
  // is not, while ANY (1, 2) matches no salary, so only KING comes back.
  ExpectRows(c, s,
             "SELECT name FROM staff WHERE sal > ALL (SELECT sal FROM staff WHERE name <> 'KING') "
             "OR sal = ANY (1, 2)",
             {{"KING"}});
}

TEST_F(EverydayAgentTest, DictionaryViewsAnswerTheirColumns) {
  ASSERT_EQ(RunSql("CREATE TABLE staff (id NUMBER(4) NOT NULL, name VARCHAR2(10))"), 0);
  ASSERT_EQ(RunSql("CREATE VIEW staff_v AS SELECT name FROM staff"), 0);
  const int s = ConnectWithStatement();
  ASSERT_NE(s, 0);
  QelClient &c = Client();
  ExpectRows(c, s, "SELECT * FROM cat ORDER BY 1", {{"STAFF", "TABLE"}, {"STAFF_V", "VIEW"}});
  // NUMBER columns report a data_length of 22. The VARCHAR2 columns have no precision, so theirs
  // renders as "NULL". NOT NULL on id shows as nullable "N". The view's column is listed like a
  // table's.
  ExpectRows(c, s,
             "SELECT table_name, column_name, data_type, data_length, data_precision, nullable "
             "FROM user_tab_columns ORDER BY table_name, column_id",
             {{"STAFF", "ID", "NUMBER", "22", "4", "N"},
              {"STAFF", "NAME", "VARCHAR2", "10", "NULL", "Y"},
              {"STAFF_V", "NAME", "VARCHAR2", "10", "NULL", "Y"}});
  ExpectRows(c, s,
             "SELECT object_name, object_type, status FROM user_objects "
             "ORDER BY 1",
             {{"STAFF", "TABLE", "VALID"}, {"STAFF_V", "VIEW", "VALID"}});
}

TEST_F(EverydayAgentTest, SequencesNumberRowsAcrossSessions) {
  ASSERT_EQ(RunSql("CREATE SEQUENCE staff_seq START WITH 100 INCREMENT BY 10"), 0);
  ASSERT_EQ(RunSql("CREATE TABLE staff (id NUMBER, name VARCHAR2(10))"), 0);
  // A session of this process takes the first number.
  ASSERT_EQ(QueryValue("SELECT staff_seq.NEXTVAL FROM dual"), "100");
  const int s = ConnectWithStatement();
  ASSERT_NE(s, 0);
  QelClient &c = Client();
  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO staff VALUES (staff_seq.NEXTVAL, 'KING')").triple(),
            QclTriple{});
  ASSERT_EQ(c.FreeStmt(s, 0).triple(), QclTriple{});
  ExpectRows(c, s, "SELECT staff_seq.CURRVAL, staff_seq.NEXTVAL FROM dual", {{"120", "120"}});
  ExpectRows(c, s, "SELECT id, name FROM staff", {{"110", "KING"}});
  // last_number is expected to be 300, not the 120 most recently handed out.
  ExpectRows(c, s, "SELECT sequence_name, increment_by, last_number FROM user_sequences",
             {{"STAFF_SEQ", "10", "300"}});
  ExpectRows(c, s, "SELECT * FROM cat ORDER BY 1", {{"STAFF", "TABLE"}, {"STAFF_SEQ", "SEQUENCE"}});
}

} // namespace
