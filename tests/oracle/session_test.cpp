// The Oracle agent's session through the real agent: connect and its
// outcomes, the access check as the logon sees the user, a second connect,
// requests before a connect, connection options, commit and rollback as
// another session sees them, error texts, and a trace without the password.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "oci7.h"
#include "oraadmin.h"

void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

namespace {

const QclTriple kClear{0, 0, 0};

class SessionTest : public OracleAgentTest {};

// ---------------------------------------------------------------------------
// Connect

struct ConnectCase {
  const char *what;
  short version;
  std::string database;
  std::string user;
  bool rightPassword;
  std::string server;
  QclTriple triple;
  std::string qualifier; // option 109 afterwards, when connected
};

TEST_F(SessionTest, ConnectOutcomes) {
  StartAgent();
  const std::vector<ConnectCase> cases = {
      {"version below", 199, "PROD", "SCOTT", true, "", {3, 56, 3001}, ""},
      {"version above", 300, "PROD", "SCOTT", true, "", {3, 56, 3001}, ""},
      {"lowest version", 200, "PROD", "SCOTT", true, "", kClear, "PROD"},
      {"highest version", 299, "PROD", "SCOTT", true, "", kClear, "PROD"},
      {"names folded", 200, "prod", "scott", true, "", kClear, "PROD"},
      {"single-quoted database keeps its case", 200, "'prod'", "SCOTT", true, "", kClear, "prod"},
      {"double-quoted database keeps its case", 200, "\"prod\"", "SCOTT", true, "", kClear, "prod"},
      {"quoted database of another case", 200, "\"PROD\"", "SCOTT", true, "", {4, 56, 3022}, ""},
      {"unknown database", 200, "NOSUCH", "SCOTT", true, "", {4, 56, 3022}, ""},
      {"database name that is no name", 200, "../prod", "SCOTT", true, "", {4, 56, 3022}, ""},
      {"quoted user of its own case", 200, "PROD", "\"SCOTT\"", true, "", kClear, "PROD"},
      {"quoted user of another case", 200, "PROD", "\"scott\"", true, "", {4, 29, 0}, ""},
      {"wrong password", 200, "PROD", "SCOTT", false, "", {4, 29, 0}, ""},
      {"unknown user", 200, "PROD", "NOBODY", true, "", {4, 29, 0}, ""},
      {"server text", 200, "PROD", "SCOTT", true, "srv", {-3, 56, 3020}, "PROD"},
  };
  for (const ConnectCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(c.version, c.database, c.user,
                                  c.rightPassword ? ScottPassword() : "wrong", c.server);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2004);
    EXPECT_EQ(a.triple(), c.triple);
    EXPECT_EQ(a.errors.size(), 1u);
    QclAnswer q = client->GetConnectOption(109);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.kind, 0);
    EXPECT_EQ(q.text, c.qualifier);
    // A session exists exactly when the connect did not fail.
    QclAnswer s = client->AllocStmt(7);
    ASSERT_TRUE(s.ok);
    bool connected = c.triple.component != 3 && c.triple.component != 4;
    EXPECT_EQ(s.statement != 0, connected) << "statement " << s.statement;
  }
}

TEST_F(SessionTest, EmptyDatabaseNameTakesOracleSid) {
  OracleAgentOptions withSid;
  withSid.oracleSid = "prod";
  StartAgent(withSid);
  QclAnswer a = Client().Connect(200, "", "SCOTT", ScottPassword());
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), kClear);
  EXPECT_EQ(Client().GetConnectOption(109).text, "prod");

  StartAgent(); // ORACLE_SID unset: an empty name, and no database
  a = Client().Connect(200, "", "SCOTT", ScottPassword());
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), (QclTriple{4, 56, 3022}));
  EXPECT_EQ(Client().GetConnectOption(109).text, "");
}

TEST_F(SessionTest, RowLimitsOfTheBaseTravelUnlessRefused) {
  OracleAgentOptions options;
  options.config =
      WriteAccessFile("[DENIED]\n*,SYSTEM,*\n"
                      "[PROD]\nROWLIMITMODE = FIXED\nROWLIMITVALUE = 10\nROWLIMITMAX = 100\n");
  StartAgent(options);
  struct Case {
    const char *what;
    std::string user;
    bool rightPassword;
    QclTriple triple;
    short mode;
    int value, max;
  } cases[] = {
      {"logon", "SCOTT", true, kClear, 3, 10, 100},
      {"logon refused by the database", "SCOTT", false, {4, 29, 0}, 3, 10, 100},
      {"refused by the access list", "SYSTEM", true, {3, 56, 3005}, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, "PROD", c.user, c.rightPassword ? ScottPassword() : "x");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.triple(), c.triple);
    EXPECT_EQ(a.rowLimitMode, c.mode);
    EXPECT_EQ(a.rowLimitValue, c.value);
    EXPECT_EQ(a.rowLimitMax, c.max);
  }
}

// The access list sees the name as the logon will use it: no spelling of
// a denied user gets past it, and a quoted name is that exact user.
TEST_F(SessionTest, AccessCheckSeesTheLogonName) {
  ASSERT_EQ(RunSql("SYSTEM", SystemPassword(), "CREATE USER \"Scott\" IDENTIFIED BY pw"), 0);
  OracleAgentOptions options;
  options.config = WriteAccessFile("[DENIED]\n*,scott,*\n");
  StartAgent(options);
  struct Case {
    std::string user;
    std::string password;
    QclTriple triple;
  };
  const std::vector<Case> cases = {
      {"scott", ScottPassword(), {3, 56, 3005}},
      {"Scott", ScottPassword(), {3, 56, 3005}},
      {"SCOTT", ScottPassword(), {3, 56, 3005}},
      {"\"SCOTT\"", ScottPassword(), {3, 56, 3005}},
      {"\"Scott\"", "pw", kClear},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, "PROD", c.user, c.password);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.triple(), c.triple);
  }
}

// A refused connect still applies its database's base section: here its
// definition moves ORACLE_HOME away, so the next database is not found.
TEST_F(SessionTest, RefusedConnectKeepsTheBaseDefinitions) {
  OracleAgentOptions options;
  options.config =
      WriteAccessFile("[DENIED]\nOTHER,*,*\n[OTHER]\nDEFINE = ORACLE_HOME:/nonexistent\n");
  StartAgent(options);
  QclAnswer a = Client().Connect(200, "OTHER", "SCOTT", ScottPassword());
  EXPECT_EQ(a.triple(), (QclTriple{3, 56, 3005}));
  a = Client().Connect(200, "PROD", "SCOTT", ScottPassword());
  EXPECT_EQ(a.triple(), (QclTriple{4, 56, 3022}));

  std::unique_ptr<QelClient> fresh = NewClient();
  EXPECT_EQ(fresh->Connect(200, "PROD", "SCOTT", ScottPassword()).triple(), kClear);
}

TEST_F(SessionTest, ConfigurationWarningsAtConnect) {
  struct Case {
    const char *what;
    std::string file; // contents; "-" for a missing file, "" for no name
    int native;
  } cases[] = {
      {"no file name", "", 3006},
      {"no file", "-", 3007},
      {"line outside a section", "ALLOWED\n", 3008},
      {"bad keyword", "[PROD]\nCOLOUR = red\n", 3009},
      {"bad allowed line", "[ALLOWED]\nPROD,SCOTT\n", 3010},
      {"bad denied line", "[DENIED]\nPROD,NOBODY\n", 3011},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OracleAgentOptions options;
    if (c.file == "-")
      options.extra = {"-config=" + Home() + "/missing.conf"};
    else if (c.file.empty())
      options.extra = {"-config="};
    else
      options.config = WriteAccessFile(c.file);
    StartAgent(options);
    // The warning goes before the server text's and is the connect's answer.
    QclAnswer a = Client().Connect(200, "PROD", "SCOTT", ScottPassword(), "srv");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.triple(), (QclTriple{-3, 56, c.native}));
    EXPECT_NE(Client().AllocStmt(1).statement, 0);
  }
}

// A second connect ends the first session: its statements are released and
// its uncommitted work rolled back, even when the new connect fails.
TEST_F(SessionTest, SecondConnectEndsTheFirstSession) {
  ASSERT_EQ(RunSql("CREATE TABLE t (n NUMBER(5))"), 0);
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_EQ(c.SetConnectOption(102, 0).triple(), kClear);
  int s = c.AllocStmt(5).statement;
  ASSERT_EQ(s, 1);
  QclAnswer x = c.ExecDirect(s, "INSERT INTO t VALUES (1)");
  ASSERT_EQ(x.triple(), kClear);

  QclAnswer again = c.Connect(200, "PROD", "SCOTT", "wrong");
  EXPECT_EQ(again.triple(), (QclTriple{4, 29, 0}));
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "0");
  QclAnswer name = c.GetCursorName(s);
  EXPECT_EQ(name.handle, 0);
  EXPECT_EQ(name.triple(), (QclTriple{3, 56, 0}));
  // No session is left after the failed connect.
  QclAnswer alloc = c.AllocStmt(6);
  EXPECT_EQ(alloc.statement, 0);
  EXPECT_EQ(alloc.triple().component, 4);

  ConnectScott(c);
  EXPECT_EQ(c.GetConnectOption(102).value, 1); // autocommit on again
  EXPECT_EQ(c.AllocStmt(8).statement, 1);
}

TEST_F(SessionTest, RequestsBeforeConnect) {
  StartAgent();
  QelClient &c = Client();
  QclAnswer alloc = c.AllocStmt(3);
  ASSERT_TRUE(alloc.ok);
  EXPECT_EQ(alloc.handle, 3);
  EXPECT_EQ(alloc.statement, 0);
  EXPECT_EQ(alloc.triple(), (QclTriple{4, 56, 1012}));
  for (short op : {0, 1}) {
    QclAnswer t = c.Transact(op);
    EXPECT_EQ(t.code, 2019);
    EXPECT_EQ(t.triple(), (QclTriple{4, 56, 1012})) << "operation " << op;
  }
  EXPECT_EQ(c.SetConnectOption(102, 0).triple(), (QclTriple{4, 1, 1012}));
  EXPECT_EQ(c.Disconnect().triple(), (QclTriple{4, 56, 1012}));
  // The session can still start afterwards.
  ConnectScott(c);
}

TEST_F(SessionTest, DisconnectEndsTheSessionAndFreesTheStatements) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_EQ(c.AllocStmt(21).statement, 1);
  ASSERT_EQ(c.AllocStmt(22).statement, 2);
  QclAnswer d = c.Disconnect();
  EXPECT_EQ(d.code, 2006);
  EXPECT_EQ(d.triple(), kClear);
  EXPECT_EQ(c.GetCursorName(2).triple(), (QclTriple{3, 56, 0}));
  EXPECT_EQ(c.AllocStmt(23).statement, 0);
  ConnectScott(c);
  EXPECT_EQ(c.AllocStmt(24).statement, 1);
}

// A request longer than a connect request is taken only once connected,
// and again refused once the session has ended.
TEST_F(SessionTest, LongRequestsOnlyWhileConnected) {
  StartAgent();
  const std::string longName(100 * 1024, 'N');
  std::unique_ptr<QelClient> before = NewClient();
  EXPECT_FALSE(before->SetCursorName(1, longName).ok);

  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  QclAnswer a = c.SetCursorName(1, longName);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), (QclTriple{3, 30, 0}));
  ASSERT_EQ(c.Disconnect().triple(), kClear);
  EXPECT_FALSE(c.SetCursorName(1, longName).ok);
}

// A statement of 200 KiB, more than a request may hold before connect, is
// prepared and run once the session is connected.
TEST_F(SessionTest, LongStatementRunsOnceConnected) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  const std::string text = "SELECT 42 FROM dual /*" + std::string(200 * 1024, 'x') + "*/";
  QclAnswer a = c.ExecDirect(1, text);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.triple(), kClear);
}

// ---------------------------------------------------------------------------
// Connection options

TEST_F(SessionTest, ConnectionOptions) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  struct Step {
    short option;
    bool set; // else get only
    int value;
    QclTriple triple; // of the set
    int after;        // the get that follows
  };
  const std::vector<Step> steps = {
      {101, false, 0, kClear, 0},
      {101, true, 0, {3, 88, 0}, 0},
      {101, true, 1, {3, 88, 0}, 0},
      {101, true, 2, {3, 62, 0}, 0},
      {102, false, 0, kClear, 1},
      {102, true, 2, {3, 62, 0}, 1},
      {102, true, 0, kClear, 0},
      {102, true, 1, kClear, 1},
      {108, false, 0, kClear, 16},
      {108, true, 16, kClear, 16},
      {108, true, 1, {3, 88, 0}, 16},
      {108, true, 8, {3, 88, 0}, 16},
      {108, true, 3, {3, 62, 0}, 16},
      {1001, false, 0, kClear, 2000},
      {1001, true, 4000, kClear, 4000},
      {1001, true, 100, {-3, 7, 0}, 2000},
      {1001, true, 65535, kClear, 65535},
      {1001, true, 70000, {-3, 7, 0}, 65535},
      {1001, true, INT_MAX, {-3, 7, 0}, 65535},
      {1002, false, 0, kClear, -32},
      {1002, true, -16, kClear, -16},
      {1002, true, -100, {-3, 7, 0}, -64},
      {1002, true, -1, {-3, 7, 0}, -8},
      {1002, true, INT_MIN, {-3, 7, 0}, -64},
      {1002, true, 0, {-3, 7, 0}, 1},
      {1002, true, 50, kClear, 50},
      {1002, true, -8, kClear, -8},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE("option " + std::to_string(step.option) + " value " + std::to_string(step.value));
    if (step.set) {
      QclAnswer s = c.SetConnectOption(step.option, step.value);
      ASSERT_TRUE(s.ok);
      EXPECT_EQ(s.code, 2021);
      EXPECT_EQ(s.triple(), step.triple);
    }
    QclAnswer g = c.GetConnectOption(step.option);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.code, 2023);
    EXPECT_EQ(g.triple(), kClear);
    EXPECT_EQ(g.kind, 3);
    EXPECT_EQ(g.value, step.after);
  }

  QclAnswer q = c.SetConnectOption(109, std::string("OTHER"));
  EXPECT_EQ(q.triple(), (QclTriple{3, 88, 0}));
  QclAnswer g = c.GetConnectOption(109);
  EXPECT_EQ(g.kind, 0);
  EXPECT_EQ(g.text, "PROD");
}

// ---------------------------------------------------------------------------
// Transactions, as another session sees them

TEST_F(SessionTest, CommitAndRollbackSeenFromAnotherSession) {
  ASSERT_EQ(RunSql("CREATE TABLE t (n NUMBER(5))"), 0);
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_EQ(c.SetConnectOption(102, 0).triple(), kClear);
  int s = c.AllocStmt(1).statement;
  ASSERT_NE(s, 0);

  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO t VALUES (1)").triple(), kClear);
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "0");
  QclAnswer t = c.Transact(0);
  EXPECT_EQ(t.code, 2019);
  EXPECT_EQ(t.triple(), kClear);
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "1");

  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO t VALUES (2)").triple(), kClear);
  EXPECT_EQ(c.Transact(7).triple(), kClear); // unknown operation: nothing
  EXPECT_EQ(c.Transact(1).triple(), kClear);
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "1");

  // With autocommit back on every statement is committed at once.
  ASSERT_EQ(c.SetConnectOption(102, 1).triple(), kClear);
  ASSERT_EQ(c.ExecDirect(s, "INSERT INTO t VALUES (3)").triple(), kClear);
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t"), "2");
}

// ---------------------------------------------------------------------------
// Error texts

TEST_F(SessionTest, ErrorTexts) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  for (int handle : {41, 42, 43, 44}) ASSERT_NE(c.AllocStmt(handle).statement, 0);
  ASSERT_EQ(c.FreeStmt(3, 1).triple(), kClear); // slot 2 is free now

  struct Case {
    const char *what;
    int s;
    short odbcIndex;
    int native;
    int handle;
    QclTriple triple;
    std::string text; // the whole text, or its beginning when prefix
    bool prefix;
  } cases[] = {
      {"Oracle text", 0, 56, 942, 0, kClear, "ORA-00942: table or view does not exist", true},
      {"statement's handle", 2, 56, 942, 42, kClear, "ORA-00942:", true},
      {"other index", 1, 31, 942, 41, kClear, "Not a native error", false},
      {"native 0", 0, 56, 0, 0, kClear, "Not a native error", false},
      {"cursor not for update", 1, 56, 900003, 41, kClear,
       "PLS-00404: cursor SQL_CURORA3 must be decaled with FOR UPDATE to use with CURRENT OF",
       false},
      {"slot modulo 1000", 0, 56, 901000, 0, kClear,
       "PLS-00404: cursor SQL_CURORA0 must be decaled with FOR UPDATE to use with CURRENT OF",
       false},
      {"cursor of a free slot", 1, 56, 900002, 0, {3, 56, 0}, "Not a native error", false},
      {"cursor past the table", 1, 56, 900004, 0, {3, 56, 0}, "Not a native error", false},
      {"free statement", 3, 56, 942, 0, {3, 56, 0}, "Not a native error", false},
      {"statement past the table", 5, 56, 942, 0, {3, 56, 0}, "Not a native error", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    QclAnswer a = c.Error(k.s, 4, k.odbcIndex, k.native);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2007);
    EXPECT_EQ(a.handle, k.handle);
    EXPECT_EQ(a.triple(), k.triple);
    if (k.prefix) {
      EXPECT_EQ(a.text.rfind(k.text, 0), 0u) << a.text;
      EXPECT_NE(a.text.back(), '\n');
    } else {
      EXPECT_EQ(a.text, k.text);
    }
  }
}

// ---------------------------------------------------------------------------
// Trace

TEST_F(SessionTest, TraceNamesTheHandlersButNeverThePassword) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  EXPECT_EQ(c.Connect(200, "PROD", "SCOTT", "Wr0ngSecret").triple(), (QclTriple{4, 29, 0}));
  c.Transact(0);
  c.GetConnectOption(1002);
  c.Close();
  std::string trace = Trace();
  EXPECT_NE(trace.find("QelReqConnect()"), std::string::npos);
  EXPECT_NE(trace.find("QelCommit()"), std::string::npos);
  EXPECT_NE(trace.find("QelGetMaxRowBlock()"), std::string::npos);
  EXPECT_EQ(trace.find(ScottPassword()), std::string::npos);
  EXPECT_EQ(trace.find("Wr0ngSecret"), std::string::npos);
}

// A password after IDENTIFIED BY, and the old one after its REPLACE, is
// masked in the trace whatever stands between the words, and the trace file is the agent user's
// alone.
TEST_F(SessionTest, TraceMasksEveryPasswordAndIsPrivate) {
  StartAgent();
  QelClient &c = Client();
  ConnectScott(c);
  ASSERT_NE(c.AllocStmt(1).statement, 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CREATE USER a1 IDENTIFIED /* note */ BY Sec1ret", "Sec1ret"},
      {"CREATE USER a2 IDENTIFIED -- note\n BY Sec2ret", "Sec2ret"},
      {"CREATE USER a3 IDENTIFIED BY \"Sec3 ret\"", "Sec3 ret"},
      {"ALTER USER a4 IDENTIFIED\n\tBY /* x */ Sec4ret", "Sec4ret"},
      {"CREATE DATABASE LINK l5 CONNECT TO x IDENTIFIED BY Sec5ret USING 'prod'", "Sec5ret"},
      {"CREATE USER a6 IDENTIFIED BY Sec6-ret!", "Sec6"},
      {"ALTER USER a7 IDENTIFIED BY New7pw REPLACE Old7pw", "Old7pw"},
      {"ALTER USER a8 IDENTIFIED BY \"New8 pw\" replace /* x */ \"Old8 pw\"", "Old8 pw"},
      {"ALTER USER a9 IDENTIFIED BY New9pw\n REPLACE -- note\n Old9-pw!", "Old9"},
  };
  for (const auto &[sql, secret] : cases) c.ExecDirect(1, sql);
  c.Close();
  std::string trace = Trace();
  EXPECT_NE(trace.find("********"), std::string::npos);
  for (const auto &[sql, secret] : cases) EXPECT_EQ(trace.find(secret), std::string::npos) << sql;
  struct stat st;
  ASSERT_EQ(stat((Home() + "/trace.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A symbolic link planted at the trace's name is not followed.
  std::string victim = Home() + "/victim.txt", link = Home() + "/planted.txt";
  zortest::WriteFile(victim, "untouched");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  OracleAgentOptions options;
  options.extra = {"-output=" + link};
  StartAgent(options);
  std::unique_ptr<QelClient> other = NewClient();
  ConnectScott(*other);
  other->Close();
  EXPECT_EQ(zortest::ReadFile(victim), "untouched");
}

// ---------------------------------------------------------------------------
// Database links

// Runs sql as user on database sid of home through the client layer: 0 or
// the Oracle error.
int RunOn(const std::string &home, const char *sid, const char *user, const char *password,
          const std::string &sql) {
  setenv("ORACLE_HOME", home.c_str(), 1);
  setenv("ORACLE_SID", sid, 1);
  OraLda lda{};
  uint8_t hda[256]{};
  if (orlon(&lda, hda, user, -1, password, -1, 0) != 0) return lda.rc;
  OraCda cursor{};
  int rc = oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1);
  if (rc == 0) rc = oparse(&cursor, sql.c_str(), -1, 0, 2);
  if (rc == 0) rc = oexec(&cursor);
  if (rc != 0) rc = cursor.rc;
  oclose(&cursor);
  ocom(&lda);
  ologof(&lda);
  return rc;
}

// A link logs on to its database as the user of its CONNECT TO clause,
// checked there each session it is first used in, and only where the access
// control would let this client connect to that database as that user. Its
// password is kept nowhere in the clear, and only an administrator makes a
// public link.
TEST_F(SessionTest, DatabaseLinksLogOnThereAndPassTheAccessCheck) {
  ASSERT_TRUE(ora::createDatabase(Home().c_str(), "secb", "sec-manager").ok());
  ASSERT_TRUE(ora::addUser(Home().c_str(), "secb", "eve", "eve-pw").ok());
  ASSERT_EQ(RunOn(Home(), "secb", "eve", "eve-pw", "CREATE TABLE secret (n NUMBER)"), 0);
  ASSERT_EQ(RunOn(Home(), "secb", "eve", "eve-pw", "INSERT INTO secret VALUES (1)"), 0);

  struct Case {
    std::string sql;
    int native; // 0: succeeds
  };
  auto runCases = [&](const std::string &access, const std::vector<Case> &cases) {
    OracleAgentOptions options;
    options.config = WriteAccessFile(access);
    StartAgent(options);
    std::unique_ptr<QelClient> client = NewClient();
    ConnectScott(*client);
    ASSERT_NE(client->AllocStmt(1).statement, 0);
    for (const Case &c : cases) {
      SCOPED_TRACE(access + c.sql);
      QclAnswer a = client->ExecDirect(1, c.sql);
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.triple().native, c.native);
      if (c.native != 0) {
        EXPECT_EQ(a.triple().component, 4);
      }
    }
  };
  // SECB refused to every direct connect: so are its links.
  runCases(
      "[DENIED]\nSECB,*,*\n",
      {
          {"CREATE DATABASE LINK bare USING 'secb'", 1031},
          {"CREATE PUBLIC DATABASE LINK pub CONNECT TO eve IDENTIFIED BY \"eve-pw\" "
           "USING 'secb'",
           1031},
          {"CREATE DATABASE LINK wrong CONNECT TO eve IDENTIFIED BY nope USING 'secb'", 0},
          {"CREATE DATABASE LINK good CONNECT TO eve IDENTIFIED BY \"eve-pw\" USING 'secb'", 0},
          {"SELECT n FROM secret@wrong", 1017},
          {"SELECT n FROM secret@good", 1031},
          {"INSERT INTO secret@good VALUES (2)", 1031},
          {"SELECT name FROM sys.user$@good", 1031},
      });
  // SECB open to EVE: the right password reaches it, the wrong one not.
  runCases("[DENIED]\nSECB,SCOTT,*\n", {
                                           {"SELECT n FROM secret@wrong", 1017},
                                           {"UPDATE secret@good SET n = 5", 0},
                                           {"SELECT n FROM secret@good", 0},
                                       });
  EXPECT_EQ(RunOn(Home(), "secb", "eve", "eve-pw", "DELETE FROM secret WHERE n = 5"), 0);
  // A new password at SECB ends the link's logon.
  ASSERT_EQ(RunOn(Home(), "secb", "system", "sec-manager", "ALTER USER eve IDENTIFIED BY changed"),
            0);
  runCases("[DENIED]\nSECB,SCOTT,*\n", {{"SELECT n FROM secret@good", 1017}});

  // The secret kept for a link reads as NULL, and the password is in no file.
  EXPECT_EQ(QueryValue("SELECT count(*) FROM sys.link$ WHERE userid = 'EVE'"), "2");
  EXPECT_EQ(QueryValue("SELECT count(*) FROM sys.link$ WHERE password IS NOT NULL"), "0");
  for (const char *file : {"data.db", "data.db-wal"}) {
    std::string bytes = zortest::ReadFile(Home() + "/dbs/prod/" + file);
    EXPECT_EQ(bytes.find("eve-pw"), std::string::npos) << file;
  }
}

} // namespace
