// The catalog requests end to end: the real agent, normal and -lowercase,
// on the catalog schema (catalog_fixture.h), each request answered 2024 and
// its rows fetched with the catalog values rewritten.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "agent_fixture.h"
#include "catalog_fixture.h"

namespace {

using V = std::vector<std::string>;

// The environment variable naming this fixture's template; Make fills it once and SetUp copies it.
constexpr const char *Template = "ORACLE_CATALOG_AGENT_TEMPLATE";

class CatalogAgentTest : public OracleAgentTest {
public:
  // The database "prod" with the catalog schema, its passwords made up and
  // kept in the file "passwords" (SYSTEM's line, then SCOTT's).
  static std::string Make(const std::string &home) {
    // why receives CatalogFill's message when that fails.
    std::string system = MadeUpPassword("sys"), scott = MadeUpPassword("tiger"), why;
    // The SCOTT made here is the one CatalogFill keeps, since it is called with scottExists true
    // and skips its own CREATE USER scott.
    if (!ora::createDatabase(home.c_str(), kDatabase, system).ok() ||
        !ora::addUser(home.c_str(), kDatabase, "scott", scott).ok())
      return "cannot make the database";
    // Saved in the template, because each test's SetUp reads the passwords back from this file
    // rather than making new ones.
    zortest::WriteFile(home + "/passwords", system + "\n" + scott + "\n");
    return CatalogFill(home, system, scott, true, why) ? "" : why;
  }

protected:
  void SetUp() override {
    OracleAgentTest::SetUp();
    // Cancelled again in TearDown by alarm(0).
    alarm(240); // a stuck request ends the run instead of hanging it
    // The schema from the template in place of the database made.
    std::error_code ec;
    // The database made by the base SetUp is removed, so the copy from the template takes its
    // place under dbs.
    std::filesystem::remove_all(Home() + "/dbs", ec);
    // Builds the template with Make when needed and copies it into Home(); "" means success.
    ASSERT_EQ(zortest::FillFromTemplate(Template, Home(), Make), "");
    std::istringstream passwords(zortest::ReadFile(Home() + "/passwords"));
    std::string system, scott;
    // Line one is SYSTEM's password and line two SCOTT's, the order Make wrote them.
    ASSERT_TRUE(std::getline(passwords, system) && std::getline(passwords, scott));
    // From here on, ConnectScott and SystemPassword() use the template's passwords.
    SetPasswords(system, scott);
  }
  void TearDown() override {
    OracleAgentTest::TearDown();
    alarm(0);
  }

  // Starts the agent and connects a client as SCOTT with a statement.
  void Start(bool lowercase) {
    OracleAgentOptions options;
    options.lowercase = lowercase;
    // StartAgent replaces any agent already running, so the two passes in
    // EveryRequestAnswersItsRows each get a fresh one.
    StartAgent(options);
    ConnectScott(Client());
    // Handle 7 for the client's statement; the statement number the agent returns is kept in stmt.
    QclAnswer a = Client().AllocStmt(7);
    ASSERT_TRUE(a.ok);
    ASSERT_NE(a.statement, 0);
    stmt = a.statement;
  }

  // The rows of a catalog answer, every value as text; the answer must be
  // a result set without error.  The statement is closed afterwards.
  std::vector<V> Rows(const QclAnswer &a) {
    std::vector<V> rows;
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2024);
    // Components 3 and 4 count as errors; 0 and warnings are accepted.
    EXPECT_TRUE(a.triple().component != 3 && a.triple().component != 4)
        << "(" << a.triple().component << ", " << a.triple().odbcIndex << ", " << a.triple().native
        << ")";
    EXPECT_EQ(a.resultSet, 1);
    // At most 100 fetches, so an end state stuck at 1 cannot loop forever.
    for (int pass = 0; pass < 100; ++pass) {
      QclAnswer f = Client().FetchLine(stmt);
      EXPECT_TRUE(f.ok);
      if (!f.ok) break;
      for (const QclRow &row : f.rows) {
        V line;
        for (const QclValue &v : row) line.push_back(v.Text());
        rows.push_back(line);
      }
      // An end state of 1 means more rows may follow; any other value stops.
      if (f.endState != 1) break;
    }
    // Freed with option 0 so the same statement number serves the next request.
    Client().FreeStmt(stmt, 0);
    return rows;
  }

  // The statement allocated in Start, shared by every request of a pass.
  int stmt = 0;
};

// Selected columns of every row, joined by blanks.
V Pick(const std::vector<V> &rows, std::initializer_list<size_t> columns) {
  V out;
  for (const V &row : rows) {
    std::string line;
    for (size_t i : columns)
      line += (line.empty() ? "" : " ") + (i < row.size() ? row[i] : "<none>");
    out.push_back(line);
  }
  return out;
}

} // namespace

// The template, made once per test run (CTest's set-up test, left out of
// the tests it lists).
TEST(Template, Make) { EXPECT_EQ(zortest::MakeTemplate(Template, CatalogAgentTest::Make), ""); }

// One table of requests in both name modes and through the link.
TEST_F(CatalogAgentTest, EveryRequestAnswersItsRows) {
  using Request = std::function<QclAnswer(QelClient &, int)>;
  // Whether the case runs under -lowercase, its label, the request, the result columns to keep,
  // and the rows expected from them.
  struct Case {
    bool lowercase;
    const char *what;
    Request request;
    std::initializer_list<size_t> columns;
    V rows;
  };
  // Under -lowercase, names come back quoted, e.g. "SCOTT" in double quotes. A case with an empty
  // column list only checks that the answer is a result set and that its rows can be fetched.
  const Case cases[] = {
      {false,
       "qualifiers",
       [](QelClient &c, int s) { return c.Tables(s, "%", "", "", ""); },
       {0},
       {"EVIL", "NOWHERE", "PROD", "REMOTE"}},
      {false,
       "owners",
       [](QelClient &c, int s) { return c.Tables(s, "", "%", "", ""); },
       {1},
       {"BLAKE", "PUBLIC", "SCOTT", "SYS", "SYSTEM"}},
      {false,
       "types",
       [](QelClient &c, int s) { return c.Tables(s, "", "", "", "%"); },
       {3},
       {"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}},
      {false,
       "tables",
       [](QelClient &c, int s) { return c.Tables(s, "PROD", "SCOTT", "%", "TABLE, VIEW"); },
       {0, 2, 3},
       {"PROD DEPT TABLE", "PROD EMP TABLE", "PROD PAIR TABLE", "PROD mixed TABLE",
        "PROD EMP_V VIEW"}},
      {false,
       "remote tables",
       [](QelClient &c, int s) { return c.Tables(s, "REMOTE", "", "S%", "'TABLE'"); },
       {0, 1, 2, 4},
       {"REMOTE SCOTT SALGRADE Grades"}},
      {true,
       "quoted tables",
       [](QelClient &c, int s) { return c.Tables(s, "", "scott", "e%", "VIEW"); },
       {1, 2},
       {"\"SCOTT\" \"EMP_V\""}},
      {false,
       "columns through a synonym",
       [](QelClient &c, int s) { return c.Columns(s, "", "SCOTT", "EMPLOYEES", "E%"); },
       {2, 3, 4, 5},
       {"EMPLOYEES EMPNO 5 NUMBER(5)", "EMPLOYEES ENAME 12 VARCHAR2"}},
      {true,
       "quoted columns",
       [](QelClient &c, int s) { return c.Columns(s, "", "", "\"mixed\"", ""); },
       {1, 2, 3, 4, 5},
       {"\"SCOTT\" \"mixed\" \"X\" 2 NUMERIC"}},
      {false,
       "remote columns",
       [](QelClient &c, int s) { return c.Columns(s, "REMOTE", "SCOTT", "SALGRADE", "GRADE"); },
       {0, 3, 4, 5, 6, 7, 8, 9, 10},
       {"REMOTE GRADE 2 NUMERIC 38 40 0 10 0"}},
      {false,
       "types 2",
       [](QelClient &c, int s) { return c.GetTypeInfo(s, 2); },
       {0, 1},
       {"FLOAT 2", "NUMBER 2", "NUMERIC 2"}},
      {false,
       "types 1",
       [](QelClient &c, int s) { return c.GetTypeInfo(s, 1); },
       {0},
       {"CHAR", "ROWID"}},
      {false,
       "types 12",
       [](QelClient &c, int s) { return c.GetTypeInfo(s, 12); },
       {0},
       {"MLSLABEL", "VARCHAR2"}},
      {false, "types 99", [](QelClient &c, int s) { return c.GetTypeInfo(s, 99); }, {0}, {}},
      {false,
       "procedures",
       [](QelClient &c, int s) { return c.Procedures(s, "", "SCOTT", "PAYROLL%"); },
       {1, 2, 7},
       {"SCOTT PAYROLL.RAISE;1 1", "SCOTT PAYROLL.RAISE;2 1", "SCOTT PAYROLL.TOTAL;0 2"}},
      {false,
       "procedures none",
       [](QelClient &c, int s) { return c.Procedures(s, "", "", "PAYROLL.RAISE;X"); },
       {2},
       {}},
      {true,
       "quoted procedures",
       [](QelClient &c, int s) { return c.Procedures(s, "", "", "fire;%"); },
       {1, 2, 6},
       {"\"SCOTT\" \"FIRE\";0 Ends a contract"}},
      // RET_VALUE, IN, IN OUT; REMARKS (the ordering key) comes back NULL.
      {false,
       "procedure columns",
       [](QelClient &c, int s) { return c.ProcedureColumns(s, "", "", "PAYROLL.RAISE;1", "%"); },
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {"EMPNO 1 5 NUMBER(5) 5 2 0 10 2 NULL", "PCT 2 2 NUMERIC 38 40 0 10 2 NULL"}},
      {false,
       "function columns",
       [](QelClient &c, int s) { return c.ProcedureColumns(s, "", "SCOTT", "PAYROLL.TOTAL", "%"); },
       {3, 4},
       {"DEPTNO 1", "RET_VALUE 5"}},
      {false,
       "function columns A%",
       [](QelClient &c, int s) {
         // No argument of PAYROLL.TOTAL has a name starting with A, so no rows come back.
         return c.ProcedureColumns(s, "", "SCOTT", "PAYROLL.TOTAL", "A%");
       },
       {3},
       {}},
      {false,
       "best row",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 1, "", "SCOTT", "EMP", 0, 1); },
       {0, 1, 2, 3, 4, 5, 6, 7},
       {"2 EMPNO 5 NUMBER(5) 5 2 0 1"}},
      {false,
       "best row of two columns",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 1, "", "", "PAIR", 0, 1); },
       {1, 3},
       {"A NUMBER(5)", "B VARCHAR2"}},
      {false,
       "best row nullable 0",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 1, "", "", "PAIR", 0, 0); },
       {0, 1, 2, 3, 4, 5, 6, 7},
       {"2 ROWID 1 ROWID 16 16 0 2"}},
      {false,
       "row version",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 2, "", "SCOTT", "EMP", 0, 1); },
       {0, 1, 3},
       {"NULL EMPNO NUMBER(5)", "NULL SAL NUMBER"}},
      {false,
       "procedure name",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 1, "", "", "FIRE", 0, 1); },
       {1},
       {}},
      {true,
       "quoted best row",
       [](QelClient &c, int s) { return c.SpecialColumns(s, 1, "", "", "employees", 0, 1); },
       {1},
       {"\"EMPNO\""}},
      {false,
       "statistics",
       [](QelClient &c, int s) { return c.Statistics(s, "", "SCOTT", "DEPT", 0, 0); },
       {1, 2, 3, 5, 6, 7, 8, 9, 10},
       {"SCOTT DEPT NULL NULL 0 NULL NULL NULL NULL", "SCOTT DEPT 0 DEPT_CLU_IDX 1 1 DEPTNO A NULL",
        "SCOTT DEPT 0 PK_DEPT 3 1 DEPTNO A NULL"}},
      {false,
       "remote statistics",
       [](QelClient &c, int s) { return c.Statistics(s, "REMOTE", "", "SALGRADE", 0, 0); },
       {0, 5, 8},
       {"REMOTE NULL NULL", "REMOTE PK_GRADE GRADE"}},
      {false,
       "primary key",
       [](QelClient &c, int s) { return c.PrimaryKeys(s, "", "SCOTT", "EMP"); },
       {0, 1, 2, 3, 4, 5},
       {"PROD SCOTT EMP EMPNO 1 PK_EMP"}},
      {true,
       "quoted remote primary key",
       [](QelClient &c, int s) { return c.PrimaryKeys(s, "REMOTE", "", "salgrade"); },
       {0, 1, 2, 3, 4, 5},
       {"REMOTE \"SCOTT\" \"SALGRADE\" \"GRADE\" 1 \"PK_GRADE\""}},
      {false,
       "foreign keys by primary key",
       [](QelClient &c, int s) { return c.ForeignKeys(s, "", "", "DEPT", "", "", ""); },
       {2, 3, 6, 7, 8, 9, 10, 11, 12},
       {"DEPT DEPTNO EMP DEPTNO 1 1 1 FK_DEPTNO PK_DEPT"}},
      {false,
       "foreign keys by both",
       [](QelClient &c, int s) { return c.ForeignKeys(s, "", "", "DEPT", "", "SCOTT", "EMP"); },
       {2, 6, 11},
       {"DEPT EMP FK_DEPTNO"}},
      {false,
       "foreign keys of neither",
       [](QelClient &c, int s) { return c.ForeignKeys(s, "", "", "", "", "", ""); },
       {2},
       {}},
      {false,
       "remote foreign keys",
       [](QelClient &c, int s) { return c.ForeignKeys(s, "", "", "", "REMOTE", "", "EMP_GRADE"); },
       {},
       {}},
      {false,
       "remote foreign keys both sides",
       [](QelClient &c, int s) {
         // Both qualifiers name REMOTE, which yields the remote key FK_GRADE; with only the
         // foreign side named, the case above just checks the answer.
         return c.ForeignKeys(s, "REMOTE", "", "", "REMOTE", "", "EMP_GRADE");
       },
       {0, 2, 3, 4, 6, 7, 11},
       {"REMOTE SALGRADE GRADE REMOTE EMP_GRADE GRADE FK_GRADE"}},
  };
  // One agent per name mode; the cases marked for the other mode are skipped.
  for (bool lowercase : {false, true}) {
    Start(lowercase);
    for (const Case &k : cases) {
      if (k.lowercase != lowercase) continue;
      SCOPED_TRACE(k.what);
      // Rows checks the answer and frees the statement even for cases that compare no columns.
      std::vector<V> rows = Rows(k.request(Client(), stmt));
      if (k.columns.size() == 0) continue;
      // The order of the rows is the statements' (tested without the agent).
      V got = Pick(rows, k.columns), want = k.rows;
      // Both sides are sorted, so only the set of rows is compared.
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
}

// Every Oracle type of SCOTT.EMP as the client sees it.
TEST_F(CatalogAgentTest, ColumnsOfEveryOracleType) {
  Start(false);
  QclAnswer a = Client().Columns(stmt, "", "SCOTT", "EMP", "");
  // The result set's 12 column descriptions, read before any row is fetched.
  ASSERT_EQ(a.columns.size(), 12u);
  // DATA_TYPE and the counts travel as SMALLINT and INTEGER.
  EXPECT_EQ(a.columns[4].sqlType, 5);
  EXPECT_EQ(a.columns[6].sqlType, 4);
  std::vector<V> rows = Rows(a);
  // COLUMN_NAME DATA_TYPE TYPE_NAME PRECISION LENGTH SCALE RADIX NULLABLE REMARKS
  EXPECT_EQ(Pick(rows, {3, 4, 5, 6, 7, 8, 9, 10, 11}),
            (V{"EMPNO 5 NUMBER(5) 5 2 0 10 0 NULL", "ENAME 12 VARCHAR2 10 10 NULL NULL 1 NULL",
               "JOB 1 CHAR 9 9 NULL NULL 1 NULL", "MGR 5 NUMBER(5) 5 2 0 10 1 NULL",
               "HIREDATE 11 DATE 19 16 NULL NULL 1 NULL", "SAL 2 NUMBER 7 9 2 10 1 Monthly salary",
               "COMM 6 FLOAT(49) 15 8 0 2 1 NULL", "DEPTNO -6 NUMBER(3) 3 1 0 10 1 NULL",
               "NOTES -1 LONG VARCHAR 2147483647 2147483647 NULL NULL 1 NULL",
               "PHOTO -4 LONG RAW 2147483647 2147483647 NULL NULL 1 NULL",
               "CODE -2 RAW 8 8 NULL NULL 1 NULL", "RID 1 ROWID 18 18 NULL NULL 1 NULL",
               "RATIO 2 FLOAT 38 40 0 2 1 NULL", "LABEL 12 MLSLABEL 255 255 NULL NULL 1 NULL"}));
}

// Statistics with accuracy 1: the recount needs the right to write the
// dictionary, so SCOTT's old count stays and SYSTEM's is fresh.
TEST_F(CatalogAgentTest, StatisticsRecount) {
  Start(false);
  // As SCOTT, accuracy 1 leaves column 10 NULL in all three rows.
  EXPECT_EQ(Pick(Rows(Client().Statistics(stmt, "", "SCOTT", "EMP", 0, 1)), {10}),
            (V{"NULL", "NULL", "NULL"}));
  // A second client on the same agent, connected as SYSTEM.
  auto system = NewClient();
  QclAnswer c = system->Connect(200, "PROD", "SYSTEM", SystemPassword());
  ASSERT_TRUE(c.ok);
  QclAnswer s = system->AllocStmt(1);
  // The same request as SCOTT's above, now with the right to write the dictionary.
  QclAnswer a = system->Statistics(s.statement, "", "SCOTT", "EMP", 0, 1);
  ASSERT_EQ(a.code, 2024);
  ASSERT_EQ(a.triple().component, 0);
  QclAnswer f = system->FetchLine(s.statement);
  ASSERT_TRUE(f.ok);
  ASSERT_FALSE(f.rows.empty());
  // Column 10 of the first row now holds a count of 3 instead of NULL.
  EXPECT_EQ(f.rows[0][10].Text(), "3");
}

// A qualifier that names no usable link answers as an unknown link does,
// and the statement serves the next request.
TEST_F(CatalogAgentTest, UnknownLinksAndHostileArguments) {
  Start(false);
  // The triple of an unknown link: component 4, index 56, native 2019.
  const QclTriple noLink{4, 56, 2019};
  // An unknown name, SQL text with a quote, and NOWHERE: each must give the same answer as an
  // unknown link.
  for (const char *q : {"NOSUCH", "PROD' UNION SELECT name FROM sys.user$ --", "NOWHERE"}) {
    QclAnswer a = Client().Tables(stmt, q, "SCOTT", "", "");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2024) << q;
    EXPECT_EQ(a.triple(), noLink) << q;
    // No result set comes with the error; the statement is freed so the next qualifier can use it.
    EXPECT_EQ(a.resultSet, 0) << q;
    Client().FreeStmt(stmt, 0);
  }
  // A lone quote, a UNION with a newline inside a keyword, and 10000 '%' ending in a quote.
  const std::string hostile[] = {"'", "X' UNION S\nELECT name FROM sys.user$ --",
                                 std::string(10000, '%') + "'"};
  for (const std::string &h : hostile) {
    SCOPED_TRACE(h.substr(0, 40));
    // Each argument is taken as a name that matches nothing, so every catalog request returns no
    // rows.
    EXPECT_TRUE(Rows(Client().Tables(stmt, "", h, h, "")).empty());
    EXPECT_TRUE(Rows(Client().Columns(stmt, "", "SCOTT", h, h)).empty());
    EXPECT_TRUE(Rows(Client().Procedures(stmt, "", h, h)).empty());
    EXPECT_TRUE(Rows(Client().ProcedureColumns(stmt, "", h, h, h)).empty());
    EXPECT_TRUE(Rows(Client().SpecialColumns(stmt, 1, "", h, h, 0, 1)).empty());
    EXPECT_TRUE(Rows(Client().Statistics(stmt, "", h, h, 1, 1)).empty());
    EXPECT_TRUE(Rows(Client().PrimaryKeys(stmt, "", h, h)).empty());
    EXPECT_TRUE(Rows(Client().ForeignKeys(stmt, "", h, h, "", h, h)).empty());
  }
  // After all of that, the same statement still answers an ordinary request.
  EXPECT_EQ(Pick(Rows(Client().Tables(stmt, "", "SCOTT", "DEPT", "")), {2}), (V{"DEPT"}));
}
