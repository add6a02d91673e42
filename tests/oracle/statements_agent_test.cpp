// Statements through the real agent as a client drives them with
// execute-direct (request 1024): a table of statements, each with the
// answer the client must get (code, triple) and the rows a query of the
// outcome must then return.  The cases run in order in one session, so a
// write is seen by the cases after it.
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

// One entry of a case table. Run sends sql with params when sql is not empty, checks the answer,
// closes the statement, and then compares the rows of query, when it is not empty. name goes into
// SCOPED_TRACE so that a failure names its case.
struct Case {
  const char *name;
  std::string sql; // empty: only the query runs
  std::vector<QclParam> params;
  // An empty {} here is the all-zero triple, which is the answer of a statement that succeeds.
  // Both sides pass through Error, so a mismatch prints as "error c,i,n".
  QclTriple triple;  // of the execute-direct answer (always code 2024)
  std::string query; // then run: its rows must be `rows`
  // Entries take the form Rows builds: the values of one row joined by '|', and any error as its
  // own entry "error c,i,n".
  std::vector<std::string> rows;
};

// A character value's record: flag 1 a value, 2 a piece to append.
QclParam Piece(short parameter, const std::string &text, short flag, short sqlType = 12) {
  // Starts from QclText so that the parameter, the text and the SQL type are set as QclText sets
  // them; only dataFlag is changed afterwards.
  QclParam p = QclText(parameter, text, sqlType);
  p.dataFlag = flag;
  return p;
}

// The records of a text sent in pieces of at most size bytes.
std::vector<QclParam> Pieces(short parameter, const std::string &text, size_t size, short sqlType) {
  // The first record gets flag 1 and every later one flag 2. For example, 70000 bytes in pieces of
  // 8000 start at 0, 8000, … 64000, which makes nine records, the last of 6000 bytes. An empty
  // text gives no record at all.
  std::vector<QclParam> records;
  for (size_t at = 0; at < text.size(); at += size)
    records.push_back(Piece(parameter, text.substr(at, size), at == 0 ? 1 : 2, sqlType));
  return records;
}

// A date record (WireType 7) for SQL type sqlType.
QclParam DateParam(short parameter, int year, int month, int day, short sqlType = 9) {
  // Only the parameter, the SQL type, the wire type and the day fields are set; every other field
  // keeps its QclParam default. A year such as 10000 still fits in a short.
  QclParam p;
  p.parameter = parameter;
  p.sqlType = sqlType;
  p.value.wireType = 7;
  p.value.year = static_cast<short>(year);
  p.value.month = static_cast<short>(month);
  p.value.day = static_cast<short>(day);
  return p;
}

// Start creates the tables and allocates one statement, s, that every case reuses. Run and Rows
// close s with FreeStmt option 0 after they use it, so that each ExecDirect starts without an open
// result set.
class StatementsAgent : public OracleAgentTest {
protected:
  // Holds the statement number from AllocStmt; it stays 0 until Start succeeds.
  int s = 0;

  void Start() {
    const char *setup[] = {
        "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), hired DATE)",
        "INSERT INTO emp VALUES (1, 'ONE', TO_DATE('1996-01-01', 'YYYY-MM-DD'))",
        "INSERT INTO emp VALUES (2, 'TWO', TO_DATE('1997-03-15 10:20:30', 'YYYY-MM-DD "
        "HH24:MI:SS'))",
        "INSERT INTO emp VALUES (3, 'THREE', NULL)",
        "CREATE TABLE tl (id NUMBER(4), body LONG)",
        "CREATE TABLE k (id NUMBER(4) PRIMARY KEY, v VARCHAR2(10))",
        "CREATE TABLE k2 (a NUMBER(4), b NUMBER(4), v VARCHAR2(10), CONSTRAINT k2_pk PRIMARY KEY "
        "(a, "
        "b))",
    };
    // The setup statements run through RunSql before the quiet session starts. Each must return 0,
    // and a failure prints the statement's text.
    for (const char *sql : setup) ASSERT_EQ(RunSql(sql), 0) << sql;
    StartQuietSession();
    QclAnswer a = Client().AllocStmt(77);
    ASSERT_TRUE(a.ok);
    s = a.statement;
    // Every later request names s, so a zero number stops the test here.
    ASSERT_NE(s, 0);
  }

  // The rows of a query, each row's values as text joined by '|'; the
  // error triple of the query or its fetch as a last entry "error c,i,n".
  std::vector<std::string> Rows(const std::string &sql) {
    QelClient &c = Client();
    std::vector<std::string> rows;
    QclAnswer opened = c.ExecDirect(s, sql);
    // A failed execute gives a single entry, its triple, and no fetch is tried.
    if (opened.triple() != QclTriple{}) {
      rows.push_back(Error(opened.triple()));
      return rows;
    }
    // At most 100 blocks are fetched. The loop ends sooner when a block has endState 0 or when no
    // answer arrives.
    for (int i = 0; i < 100; i++) {
      QclAnswer block = c.FetchLine(s);
      if (!block.ok) {
        rows.push_back("error: no answer");
        break;
      }
      for (const QclRow &row : block.rows) {
        std::string text;
        // A row with the values 1 and ONE becomes "1|ONE".
        for (size_t v = 0; v < row.size(); v++) text += (v ? "|" : "") + row[v].Text();
        rows.push_back(text);
      }
      // A fetch error is added after the rows of its block, and fetching goes on unless endState
      // is 0.
      if (block.triple() != QclTriple{}) rows.push_back(Error(block.triple()));
      if (block.endState == 0) break;
    }
    c.FreeStmt(s, 0);
    return rows;
  }

  // Runs each case: its execute-direct answer, then its query's rows.
  void Run(const std::vector<Case> &cases) {
    QelClient &c = Client();
    for (const Case &k : cases) {
      SCOPED_TRACE(k.name);
      if (!k.sql.empty()) {
        // Passes 1 whenever the case has parameter records and 0 when it has none, whatever their
        // number; the nine-piece case with its id record sends ten records and still passes 1.
        QclAnswer a = c.ExecDirect(s, k.sql, k.params.empty() ? 0 : 1, k.params);
        ASSERT_TRUE(a.ok);
        // Code 2024 is expected for every case, failures included, so only the triple tells
        // success from failure.
        EXPECT_EQ(a.code, 2024);
        EXPECT_EQ(Error(a.triple()), Error(k.triple));
        c.FreeStmt(s, 0);
      }
      if (!k.query.empty()) {
        EXPECT_EQ(Rows(k.query), k.rows);
      }
    }
  }

  // Formats a triple such as {4, 56, 942} as "error 4,56,942". Rows uses the same form for its
  // error entries, so the expectations for both look alike.
  static std::string Error(const QclTriple &t) {
    return "error " + std::to_string(t.component) + "," + std::to_string(t.odbcIndex) + "," +
           std::to_string(t.native);
  }
};

// Each malformed statement must still be answered with code 2024 and its own triple. The last case
// shows that the session runs statements normally after those failures.
TEST_F(StatementsAgent, ExecuteDirectAnswers2024WhateverFails) {
  Start();
  const std::vector<Case> cases = {
      {"unknown table", "SELECT * FROM nosuch", {}, {4, 56, 942}, "", {}},
      {"unknown column", "SELECT nosuch FROM emp", {}, {4, 56, 904}, "", {}},
      {"misspelt keyword", "SELEC 1 FROM dual", {}, {4, 56, 900}, "", {}},
      {"unclosed bracket", "SELECT (1 FROM dual", {}, {4, 56, 907}, "", {}},
      {"after a failure the session keeps step",
       "SELECT empno FROM emp WHERE empno = 2",
       {},
       {},
       "SELECT ename FROM emp WHERE empno = 1",
       {"ONE"}},
  };
  Run(cases);
}

TEST_F(StatementsAgent, ValueInPiecesIsStoredWhole) {
  Start();
  std::string longText(70000, 'x');
  // Every ninth byte is set to a letter, 'a' + i % 26, so that a misplaced piece changes the text.
  // For example, i = 9 gives 'j' and i = 7992 gives 'k'.
  for (size_t i = 0; i < longText.size(); i += 9) longText[i] = static_cast<char>('a' + i % 26);
  std::vector<QclParam> longValue = Pieces(2, longText, 8000, -1);
  // 70000 bytes in pieces of 8000 give nine records.
  ASSERT_EQ(longValue.size(), 9u);
  // The id record goes in front, so the statement receives id 2 first and then the nine pieces.
  longValue.insert(longValue.begin(), QclInt(1, 2));
  const std::vector<Case> cases = {
      {"three pieces",
       "INSERT INTO tl VALUES (?, ?)",
       {QclInt(1, 1), Piece(2, "abc", 1), Piece(2, "defg", 2), Piece(2, "hijkl", 2)},
       {},
       "SELECT body FROM tl WHERE id = 1",
       {"abcdefghijkl"}},
      {"a long value in nine pieces",
       "INSERT INTO tl VALUES (?, ?)",
       longValue,
       {},
       "SELECT LENGTH(body) FROM tl WHERE id = 2",
       {"70000"}},
      {"pieces of the first marker, then the second",
       "INSERT INTO tl (body, id) VALUES (?, ?)",
       {Piece(1, "be", 1), Piece(1, "fore", 2), QclInt(2, 3)},
       {},
       "SELECT body FROM tl WHERE id = 3",
       {"before"}},
  };
  // SUBSTR counts from 1, so position 7991 is index 7990. The 20 bytes from there cross the first
  // joint at index 8000, and position 69991 picks up the last 10 bytes.
  Run(cases);
  // Across the joint of two pieces, and the last bytes.
  EXPECT_EQ(Rows("SELECT SUBSTR(body, 7991, 20), SUBSTR(body, 69991) FROM tl WHERE id = 2"),
            std::vector<std::string>{longText.substr(7990, 20) + "|" + longText.substr(69990)});
}

TEST_F(StatementsAgent, KeyColumnsRefuseNull) {
  Start();
  // For a missing key value, the expected triple carries native 0, unlike the update case below
  // it.
  const QclTriple missing{4, 26, 0};       // ORA-01400
  const QclTriple updateNull{4, 56, 1407}; // ORA-01407
  // After each refused insert, a count of 0 shows that nothing was stored. The single row, id 1,
  // must also survive the update to NULL.
  const std::vector<Case> cases = {
      {"inline key",
       "INSERT INTO k VALUES (NULL, 'a')",
       {},
       missing,
       "SELECT COUNT(*) FROM k",
       {"0"}},
      {"inline key left out",
       "INSERT INTO k (v) VALUES ('b')",
       {},
       missing,
       "SELECT COUNT(*) FROM k",
       {"0"}},
      {"inline key bound NULL",
       "INSERT INTO k VALUES (?, 'c')",
       {QclNull(1, 3, 4)},
       missing,
       "SELECT COUNT(*) FROM k",
       {"0"}},
      {"a key", "INSERT INTO k VALUES (1, 'd')", {}, {}, "SELECT id FROM k", {"1"}},
      {"key updated to NULL", "UPDATE k SET id = NULL", {}, updateNull, "SELECT id FROM k", {"1"}},
      {"composite key, first part NULL",
       "INSERT INTO k2 VALUES (NULL, 1, 'e')",
       {},
       missing,
       "SELECT COUNT(*) FROM k2",
       {"0"}},
      {"composite key, second part NULL",
       "INSERT INTO k2 VALUES (1, NULL, 'f')",
       {},
       missing,
       "SELECT COUNT(*) FROM k2",
       {"0"}},
      {"composite key", "INSERT INTO k2 VALUES (1, 2, 'g')", {}, {}, "SELECT v FROM k2", {"g"}},
  };
  Run(cases);
  // The catalog says what the table enforces.
  QclAnswer columns = Client().Columns(s, "", "SCOTT", "K2", "%");
  ASSERT_EQ(columns.triple(), QclTriple{});
  std::vector<std::string> nullable;
  // Unlike Rows, this loop has no limit on blocks; it ends only on endState 0, and the assertion
  // stops it when no answer comes.
  for (;;) {
    QclAnswer block = Client().FetchLine(s);
    ASSERT_TRUE(block.ok);
    // In the ODBC column catalog layout, index 3 is the column name and index 10 is NULLABLE: 0
    // means no nulls, 1 means nulls are allowed.
    for (const QclRow &row : block.rows) nullable.push_back(row[3].Text() + " " + row[10].Text());
    if (block.endState == 0) break;
  }
  // Both key parts report 0, though the table declares no NOT NULL, only the primary key
  // constraint.
  EXPECT_EQ(nullable, (std::vector<std::string>{"A 0", "B 0", "V 1"}));
}

TEST_F(StatementsAgent, ClauseWithoutOperandIsMissingExpression) {
  Start();
  const QclTriple missing{4, 56, 936}; // ORA-00936
  const char *texts[] = {
      "SELECT empno FROM emp WHERE",
      "SELECT empno FROM emp WHERE ORDER BY empno",
      "SELECT empno FROM emp ORDER BY",
      "SELECT COUNT(*) FROM emp GROUP BY",
      "SELECT COUNT(*) FROM emp GROUP BY ename HAVING",
      "SELECT empno FROM emp CONNECT BY",
      "SELECT empno FROM emp START WITH",
      "SELECT empno FROM emp WHERE empno IN (SELECT empno FROM emp WHERE)",
      "SELECT empno FROM emp WHERE empno = 1 UNION SELECT empno FROM emp WHERE",
  };
  std::vector<Case> cases;
  // Each text serves as both its case name and its statement, has no query, and expects the same
  // missing-expression triple.
  for (const char *text : texts) cases.push_back({text, text, {}, missing, "", {}});
  // A complete query with WHERE and ORDER BY must still parse; it returns 2 and 3 in that order.
  cases.push_back({"a whole query still runs",
                   "SELECT empno FROM emp WHERE empno > 1 ORDER BY empno",
                   {},
                   {},
                   "SELECT empno FROM emp WHERE empno > 1 ORDER BY empno",
                   {"2", "3"}});
  Run(cases);
}

TEST_F(StatementsAgent, TextMeetingADateIsReadAsADate) {
  Start();
  // The cases complete this prefix with an empno, so the stored date is read back in YYYY-MM-DD
  // form.
  const std::string day = "SELECT TO_CHAR(hired, 'YYYY-MM-DD') FROM emp WHERE empno = ";
  // The cases with an empty sql run only their query, so a conversion error shows as the single
  // row "error …". The later cases depend on the earlier ones: the DELETE removes empno 4, which
  // was inserted above.
  const std::vector<Case> cases = {
      {"default format", "", {}, {}, "SELECT empno FROM emp WHERE hired = '01-JAN-96'", {"1"}},
      {"the layer's own form",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired = '1996-01-01'",
       {"1"}},
      {"with a time",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired = '1997-03-15 10:20:30'",
       {"2"}},
      {"text on the left", "", {}, {}, "SELECT empno FROM emp WHERE '01-jan-96' = hired", {"1"}},
      {"ordered", "", {}, {}, "SELECT empno FROM emp WHERE hired > '31-DEC-96'", {"2"}},
      {"IN list",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired IN ('01-JAN-96', '1997-03-15 10:20:30') ORDER BY empno",
       {"1", "2"}},
      {"BETWEEN",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired BETWEEN '1995-12-31' AND '02-JAN-96'",
       {"1"}},
      {"in brackets, with OR",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE (hired = '01-JAN-96' OR empno = 3) ORDER BY empno",
       {"1", "3"}},
      {"not a date", "", {}, {}, "SELECT empno FROM emp WHERE hired = 'soon'", {"error 4,56,1858"}},
      {"no such month",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired = '01-XYZ-96'",
       {"error 4,56,1843"}},
      {"no such day",
       "",
       {},
       {},
       "SELECT empno FROM emp WHERE hired = '1996-02-30'",
       {"error 4,56,1847"}},
      {"inserted",
       "INSERT INTO emp VALUES (4, 'FOUR', '02-JAN-96')",
       {},
       {},
       day + "4",
       {"1996-01-02"}},
      {"inserted by column list",
       "INSERT INTO emp (hired, empno) VALUES ('1996-01-03', 5)",
       {},
       {},
       day + "5",
       {"1996-01-03"}},
      {"inserted bound as text",
       "INSERT INTO emp VALUES (?, 'SIX', ?)",
       {QclInt(1, 6), QclText(2, "06-JAN-96")},
       {},
       day + "6",
       {"1996-01-06"}},
      {"insert of no date",
       "INSERT INTO emp VALUES (7, 'SEVEN', 'soon')",
       {},
       {4, 56, 1858},
       "SELECT COUNT(*) FROM emp WHERE empno = 7",
       {"0"}},
      {"updated",
       "UPDATE emp SET hired = '08-JAN-96' WHERE empno = 5",
       {},
       {},
       day + "5",
       {"1996-01-08"}},
      {"compared in DELETE",
       "DELETE FROM emp WHERE hired = '1996-01-02'",
       {},
       {},
       "SELECT COUNT(*) FROM emp WHERE empno = 4",
       {"0"}},
  };
  Run(cases);

  // A date bound as a character value.
  QelClient &c = Client();
  // A date compared with a bound text parameter, in both forms; each must match exactly one row,
  // empno 1.
  for (const char *text : {"1996-01-01", "01-JAN-96"}) {
    SCOPED_TRACE(text);
    QclAnswer opened =
        c.ExecDirect(s, "SELECT empno FROM emp WHERE hired = ?", 1, {QclText(1, text)});
    ASSERT_EQ(opened.triple(), QclTriple{});
    QclAnswer block = c.FetchLine(s);
    ASSERT_TRUE(block.ok);
    ASSERT_EQ(block.rows.size(), 1u);
    EXPECT_EQ(block.rows[0][0].Text(), "1");
    c.FreeStmt(s, 0);
  }
}

TEST_F(StatementsAgent, YearZeroIsRefused) {
  Start();
  const std::string insert = "INSERT INTO emp (empno, hired) VALUES (?, ?)";
  const std::string count = "SELECT COUNT(*) FROM emp WHERE empno >= 10";
  // The same triple is expected for year 0 whether it is sent as a date record, as a TIMESTAMP
  // record (SQL type 11) or as date text.
  const QclTriple badYear{3, 1, 1841}; // ORA-01841
  // count sees only empno 10 and above. All the refused cases come before year 1 inserts empno 14,
  // so each of them must leave the count at 0. The last case binds a year-0 date record to text
  // type 12, and it is stored as the text "0000-01-01".
  const std::vector<Case> cases = {
      {"year 0 as a date", insert, {QclInt(1, 10), DateParam(2, 0, 1, 1)}, badYear, count, {"0"}},
      {"year 0 for TIMESTAMP",
       insert,
       {QclInt(1, 11), DateParam(2, 0, 6, 15, 11)},
       badYear,
       count,
       {"0"}},
      {"year 0 as a date text",
       insert,
       {QclInt(1, 12), QclText(2, "0000-01-01", 9)},
       badYear,
       count,
       {"0"}},
      {"year 10000",
       insert,
       {QclInt(1, 13), DateParam(2, 10000, 1, 1)},
       {3, 1, 1861},
       count,
       {"0"}},
      {"year 1",
       insert,
       {QclInt(1, 14), DateParam(2, 1, 1, 1)},
       {},
       "SELECT TO_CHAR(hired, 'YYYY-MM-DD') FROM emp WHERE empno = 14",
       {"0001-01-01"}},
      {"year 0 as text for a text",
       "INSERT INTO emp (empno, ename) VALUES (?, ?)",
       {QclInt(1, 15), DateParam(2, 0, 1, 1, 12)},
       {},
       "SELECT ename FROM emp WHERE empno = 15",
       {"0000-01-01"}},
  };
  // The cases run in order in the one session, so the row for empno 14 stays in place when the
  // year-0 text case follows it.
  Run(cases);
}

} // namespace
