// The Sybase agent's session through the real agent: connect and its
// outcomes, names that are refused before anything runs, the access check
// under the names the server uses, a second connect, requests before a
// connect, connection and statement options, the current database and its
// refusals, cursor names, statement numbers that name no statement, error
// texts, disconnect, and a trace without the password.
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using Triples = std::vector<QclTriple>;
// The error list of an answer that reports nothing: one all-zero triple rather than an empty list,
// so successful requests are compared against this.
const Triples kClear = {{0, 0, 0}};
// What a connect that makes a database current reports: the server's
// "Changed database context" information (the first of the process, at
// login, is not reported).
const Triples kContext = {{-4, 1, 69}};

class SessionTest : public SybaseAgentTest {};

// ---------------------------------------------------------------------------
// Connect

struct ConnectCase {
  const char *what;
  short version;
  std::string database;
  std::string user;
  std::string password;
  std::string server;
  Triples errors;
  std::string qualifier; // option 109 afterwards ("-": no session)
};

// Each case uses a fresh client so no session carries over between cases; after the connect,
// AllocStmt serves as the probe of whether a session exists. The cases show versions 200 to 299
// accepted, while 199 and 300 are refused with (3, 56, 3001) before any login.
TEST_F(SessionTest, ConnectOutcomes) {
  StartAgent();
  const std::string sa = ctfix::SaPassword;
  const std::vector<ConnectCase> cases = {
      {"version below", 199, "sales", "sa", sa, "", {{3, 56, 3001}}, "-"},
      {"version above", 300, "sales", "sa", sa, "", {{3, 56, 3001}}, "-"},
      {"lowest version", 200, "sales", "sa", sa, "", kContext, "sales"},
      {"highest version", 299, "sales", "sa", sa, "", kContext, "sales"},
      {"names lower-cased", 200, "SALES", "SA", sa, "", kContext, "sales"},
      {"quoted database keeps its quotes", 200, "\"sales\"", "sa", sa, "", kContext, "\"sales\""},
      {"user of the database", 200, "sales", "u1", ctfix::UserPassword, "", kContext, "sales"},
      {"no database: the login's own", 200, "", "joe", ctfix::JoePassword, "", kClear, "sales"},
      {"server named", 200, "sales", "sa", sa, ctfix::Server, kContext, "sales"},
      {"unknown server", 200, "sales", "sa", sa, "NOSUCH", {{4, 56, 44}}, "-"},
      {"wrong password", 200, "sales", "sa", "wrong", "", {{4, 56, 162}, {4, 29, 0}}, "-"},
      {"unknown user", 200, "sales", "nobody", sa, "", {{4, 56, 162}, {4, 29, 0}}, "-"},
      {"quoted user of another case",
       200,
       "sales",
       "\"SA\"",
       sa,
       "",
       {{4, 56, 162}, {4, 29, 0}},
       "-"},
      {"unknown database",
       200,
       "nosuch",
       "sa",
       sa,
       "",
       {{4, 56, 3022}, {4, 56, 143}, {4, 12, 0}},
       "-"},
      {"database the user may not enter",
       200,
       "test",
       "u1",
       ctfix::UserPassword,
       "",
       {{4, 56, 111}},
       "-"},
  };
  for (const ConnectCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QelClient> client = NewClient();
    // An empty server name connects just as the named fixture server does, as the "server named"
    // case shows.
    QclAnswer a = client->Connect(c.version, c.database, c.user, c.password, c.server);
    ASSERT_TRUE(a.ok);
    // The connect answer carries code 2004 whatever its outcome; success or failure shows only in
    // the triples.
    EXPECT_EQ(a.code, 2004);
    EXPECT_EQ(a.errors, c.errors);
    // A session exists exactly when the connect did not fail.
    QclAnswer s = client->AllocStmt(7);
    ASSERT_TRUE(s.ok);
    // A qualifier of "-" marks the cases where no session may exist.
    const bool connected = c.qualifier != "-";
    // Statement number 0 is how AllocStmt answers when it allocated nothing.
    EXPECT_EQ(s.statement != 0, connected) << "statement " << s.statement;
    if (connected) {
      // Option 109 reads back the current database. The cases show unquoted names lower-cased,
      // quoted ones kept with their quotes, and, for joe with no database named, sales reported.
      EXPECT_EQ(client->GetConnectOption(109).text, c.qualifier);
    } else {
      EXPECT_EQ(s.errors, (Triples{{3, 56, 0}}));
    }
  }
}

// Names that are no identifiers and no double-quoted names never reach the
// access check or the server.
TEST_F(SessionTest, NamesThatAreNoNamesAreRefused) {
  // Each name here is refused at the connect, before the access check or the server. The refused
  // forms include a 31-character name, a leading digit, an empty user, an unclosed quote, empty
  // quotes, a quote inside quotes and a tab inside quotes.
  StartAgent();
  struct Case {
    std::string database, user;
  } cases[] = {
      {"sa'les", "sa"},
      {"sales", "sa'"},
      {"sales; drop", "sa"},
      {"sales", "sa\nuse master"},
      {std::string(31, 'a'), "sa"},
      {"sales", std::string(31, 'u')},
      {"\"sa\"les\"", "sa"},
      {"\"\"", "sa"},
      {"\"sales", "sa"},
      {"1sales", "sa"},
      {"sales", ""},
      {"\"sa\tles\"", "sa"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.database + " / " + c.user);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, c.database, c.user, ctfix::SaPassword);
    ASSERT_TRUE(a.ok);
    // The triple matches the one the access check gives for a denial in
    // AccessCheckSeesTheNamesTheServerUses, so only the missing session and row limits tell the
    // two apart here.
    EXPECT_EQ(a.errors, (Triples{{3, 56, 3005}}));
    // A refused connect reports no row-limit mode.
    EXPECT_EQ(a.rowLimitMode, 0);
    EXPECT_EQ(client->AllocStmt(1).statement, 0);
  }
  // The longest names pass.
  std::unique_ptr<QelClient> client = NewClient();
  // Thirty characters is the longest name that passes; the 31-character cases above are refused.
  QclAnswer a = client->Connect(200, std::string(30, 'a'), "sa", ctfix::SaPassword);
  // triple() gives the answer's last triple, as the failed connect in
  // SecondConnectEndsTheFirstSession shows. (4, 12, 0) is the same last triple that "unknown
  // database" ends with, which proves the name reached the server.
  EXPECT_EQ(a.triple(), (QclTriple{4, 12, 0})); // no such database, but asked
}

TEST_F(SessionTest, AccessCheckSeesTheNamesTheServerUses) {
  SybaseAgentOptions options;
  // Under [DENIED], "*,joe,*" keeps joe out everywhere, "test,*,*" keeps everyone out of test, and
  // "sales,u1,*" keeps u1 out of sales. The [sales] section gives the row limits reported on an
  // allowed connect to sales.
  options.config = WriteAccessFile("[DENIED]\n*,joe,*\ntest,*,*\nsales,u1,*\n"
                                   "[sales]\nROWLIMITMODE = FIXED\nROWLIMITVALUE = 10\n"
                                   "ROWLIMITMAX = 100\n");
  StartAgent(options);
  struct Case {
    const char *what;
    std::string database, user, password;
    Triples errors;
    // The row-limit mode the connect answer is expected to carry: 3 for the FIXED section, 0 when
    // refused.
    short mode;
  } cases[] = {
      {"denied user", "sales", "joe", ctfix::JoePassword, {{3, 56, 3005}}, 0},
      {"denied user, quoted", "sales", "\"joe\"", ctfix::JoePassword, {{3, 56, 3005}}, 0},
      {"denied user in capitals", "sales", "JOE", ctfix::JoePassword, {{3, 56, 3005}}, 0},
      {"denied database", "test", "sa", ctfix::SaPassword, {{3, 56, 3005}}, 0},
      {"denied database, quoted in capitals",
       "\"TEST\"",
       "sa",
       ctfix::SaPassword,
       {{3, 56, 3005}},
       0},
      {"denied pair", "sales", "u1", ctfix::UserPassword, {{3, 56, 3005}}, 0},
      {"denied pair, no database named", "", "u1", ctfix::UserPassword, {{3, 56, 3005}}, 0},
      {"allowed, with the base's row limits", "sales", "sa", ctfix::SaPassword, kContext, 3},
  };
  // The quoted, capitalised and unnamed-database cases are denied like their plain forms. The
  // check therefore matches lower-cased names without their quotes, and for u1 with no database it
  // matches sales.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, c.database, c.user, c.password);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.errors, c.errors);
    EXPECT_EQ(a.rowLimitMode, c.mode);
    // Value and maximum are reported only alongside a mode; with mode 0 both are 0.
    EXPECT_EQ(a.rowLimitValue, c.mode != 0 ? 10 : 0);
    EXPECT_EQ(a.rowLimitMax, c.mode != 0 ? 100 : 0);
  }
}

TEST_F(SessionTest, ConfigurationWarningComesFirst) {
  SybaseAgentOptions options;
  // The config path names a file that does not exist, which makes the agent report the warning
  // (-3, 1, 3007).
  options.extra = {"-config=" + Home() + "/missing.conf"};
  StartAgent(options);
  QclAnswer a = Client().Connect(200, "sales", "sa", ctfix::SaPassword);
  ASSERT_TRUE(a.ok);
  // The configuration warning leads the list ahead of the server's triples, on a successful
  // connect and on a failed one alike.
  EXPECT_EQ(a.errors, (Triples{{-3, 1, 3007}, {-4, 1, 69}}));
  a = Client().Connect(200, "sales", "sa", "wrong");
  EXPECT_EQ(a.errors, (Triples{{-3, 1, 3007}, {4, 56, 162}, {4, 29, 0}}));
}

TEST_F(SessionTest, SecondConnectEndsTheFirstSession) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  // Statement numbers are handed out from 1 in allocation order.
  EXPECT_EQ(c.AllocStmt(1).statement, 1);
  EXPECT_EQ(c.AllocStmt(2).statement, 2);
  // Option 102 set to 0 turns autocommit off, the manual mode checked again after the reconnect.
  ASSERT_EQ(c.SetConnectOption(102, 0).triple(), (QclTriple{}));
  // The second session is a new one: no statement of the first is left.
  ConnectSa(c, "test");
  EXPECT_EQ(c.GetConnectOption(109).text, "test");
  // Statement 2 of the first session no longer exists, so asking for its cursor name gets the
  // no-session triple.
  EXPECT_EQ(c.GetCursorName(2).errors, (Triples{{3, 56, 0}}));
  // Numbering restarts at 1 in the new session.
  EXPECT_EQ(c.AllocStmt(3).statement, 1);
  // Manual mode carries over to the new session.
  EXPECT_EQ(c.GetConnectOption(102).value, 0);
  EXPECT_EQ(c.Transact(0).errors, kClear);
  // A failed connect leaves no session.
  EXPECT_EQ(c.Connect(200, "sales", "sa", "wrong").triple(), (QclTriple{4, 29, 0}));
  EXPECT_EQ(c.AllocStmt(4).errors, (Triples{{3, 56, 0}}));
}

TEST_F(SessionTest, RequestsBeforeAConnect) {
  StartAgent();
  QelClient &c = Client();
  // The triple every request that needs a session receives when none exists.
  const Triples noSession = {{3, 56, 0}};
  QclAnswer a = c.AllocStmt(5);
  EXPECT_EQ(a.statement, 0);
  EXPECT_EQ(a.errors, noSession);
  EXPECT_EQ(c.SetConnectOption(108, 2).errors, noSession);
  EXPECT_EQ(c.GetConnectOption(108).errors, noSession);
  EXPECT_EQ(c.SetConnectOption(109, "sales").errors, noSession);
  // What needs no server is answered.
  EXPECT_EQ(c.Transact(0).errors, kClear);
  EXPECT_EQ(c.GetConnectOption(102).value, 1);
  // Before any connect, option 1002 reads -32.
  EXPECT_EQ(c.GetConnectOption(1002).value, -32);
  EXPECT_EQ(c.GetConnectOption(109).text, "");
  // Autocommit off is noted, and a commit then needs the server.
  EXPECT_EQ(c.SetConnectOption(102, 0).errors, kClear);
  // With autocommit off, Transact(1) needs the server and is refused without a session, while
  // Transact(0) above was answered with autocommit on.
  EXPECT_EQ(c.Transact(1).errors, noSession);
  EXPECT_EQ(c.SetConnectOption(102, 1).errors, kClear);
  // A disconnect without a session still answers with a clear list.
  EXPECT_EQ(c.Disconnect().errors, kClear);
}

// ---------------------------------------------------------------------------
// Options

TEST_F(SessionTest, ConnectionOptions) {
  // The cases run in order on one session, so each read-back depends on the cases before it. After
  // 108 is set to 8, for example, 1, 16 and 3 are refused and it stays 8. Values outside a range
  // draw the warning (-3, 7, 0) and are adjusted: 1001 = 100 reads 2000, and 1002 = -100, -4 and 0
  // read -64, -8 and 1.
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  struct Case {
    short option;
    int value;
    Triples errors;
    int after; // the option read back
  } cases[] = {
      {102, 2, {{3, 62, 0}}, 1},    {102, 1, kClear, 1},
      {101, 0, {{3, 88, 0}}, 0},    {101, 1, {{3, 88, 0}}, 0},
      {101, 7, {{3, 62, 0}}, 0},    {108, 2, kClear, 2},
      {108, 4, {{-3, 7, 0}}, 4},    {108, 8, kClear, 8},
      {108, 1, {{3, 88, 0}}, 8},    {108, 16, {{3, 88, 0}}, 8},
      {108, 3, {{3, 62, 0}}, 8},    {1001, 100, {{-3, 7, 0}}, 2000},
      {1001, 70000, kClear, 70000}, {1002, -100, {{-3, 7, 0}}, -64},
      {1002, -4, {{-3, 7, 0}}, -8}, {1002, 0, {{-3, 7, 0}}, 1},
      {1002, 50, kClear, 50},       {102, 0, kClear, 0},
      {108, 2, {{3, 64, 0}}, 8},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.option) + " = " + std::to_string(k.value));
    QclAnswer a = c.SetConnectOption(k.option, k.value);
    ASSERT_TRUE(a.ok);
    // Every set-option answer carries code 2021, refused or not.
    EXPECT_EQ(a.code, 2021);
    EXPECT_EQ(a.errors, k.errors);
    QclAnswer g = c.GetConnectOption(k.option);
    EXPECT_EQ(g.kind, 3);
    EXPECT_EQ(g.value, k.after);
    EXPECT_EQ(g.errors, kClear);
  }
  // An option number the table does not list gets no answer.
  EXPECT_TRUE(c.NoAnswer(QclInt2(1021) + QclInt2(103) + QclInt4(1), 300));
  EXPECT_TRUE(c.NoAnswer(QclInt2(1023) + QclInt2(110), 300));
  // A request followed in the same write by one that gets no answer: its
  // answer comes all the same, without the client sending more.
  std::string asked = QclInt2(1023) + QclInt2(101), unserved = QclInt2(1023) + QclInt2(110);
  char *requests[] = {asked.data(), unserved.data()};
  int lengths[] = {static_cast<int>(asked.size()), static_cast<int>(unserved.size())};
  // Both requests go out in one call, so the agent receives the unanswered request right behind
  // the answered one.
  SendPackets(c.handle(), requests, lengths, 2);
  ASSERT_EQ(AwaitReadable(c.handle(), 5000), 1);
  char *answer = nullptr;
  int length = 0;
  ReceivePacket(c.handle(), &answer, &length);
  ASSERT_GE(length, 2);
  // The first two bytes of the packet are the answer code, big-endian.
  EXPECT_EQ((static_cast<unsigned char>(answer[0]) << 8) | static_cast<unsigned char>(answer[1]),
            2023);
  // The received packet is released with CSOpaqueFree.
  CSOpaqueFree(answer);
  // The session still answers normally after the unanswered request.
  EXPECT_EQ(c.GetConnectOption(101).code, 2023);
}

TEST_F(SessionTest, StatementOptions) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  // Statement number 1 is what requests name, while answers echo the client's handle 41.
  ASSERT_EQ(c.AllocStmt(41).statement, 1);
  struct Case {
    short option;
    int value;
    Triples errors;
    int after;
  } cases[] = {
      {1, -5, {{-3, 7, 0}}, 0}, {1, 100, kClear, 100}, {3, 4000, kClear, 4000},
      {3, -1, {{-3, 7, 0}}, 0}, {2, 1, kClear, 1},     {2, 2, {{3, 62, 0}}, 1},
      {2, 0, kClear, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.option) + " = " + std::to_string(k.value));
    QclAnswer a = c.SetStmtOption(1, k.option, k.value);
    EXPECT_EQ(a.code, 2015);
    EXPECT_EQ(a.handle, 41);
    EXPECT_EQ(a.errors, k.errors);
    QclAnswer g = c.GetStmtOption(1, k.option);
    EXPECT_EQ(g.handle, 41);
    EXPECT_EQ(g.value, k.after);
  }
}

// ---------------------------------------------------------------------------
// The current database

TEST_F(SessionTest, CurrentQualifierChangesAndRefusals) {
  SybaseAgentOptions options;
  // This file denies u1 in test and everyone in master, but not joe, so joe's refusal below comes
  // from the server.
  options.config = WriteAccessFile("[DENIED]\ntest,u1,*\nmaster,*,*\n");
  StartAgent(options);
  QelClient &c = Client();
  ConnectSa(c);
  struct Case {
    const char *what;
    std::string name;
    Triples errors;
    std::string after;
  } cases[] = {
      {"the current one: nothing asked", "sales", kClear, "sales"},
      {"another", "test", kContext, "test"},
      {"names are lower-cased", "SALES", kContext, "sales"},
      {"backslashes outside quotes dropped", "te\\st", kContext, "test"},
      {"unknown", "nosuch", {{4, 62, 0}}, "test"},
      {"no name", "te'st", {{4, 62, 0}}, "test"},
      {"denied by the access file", "master", {{3, 56, 3005}}, "test"},
      {"back", "sales", kContext, "sales"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    QclAnswer a = c.SetConnectOption(109, k.name);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.errors, k.errors);
    EXPECT_EQ(c.GetConnectOption(109).text, k.after);
  }

  // A user the server does not let in, and one the access file keeps out.
  std::unique_ptr<QelClient> u1 = NewClient();
  ASSERT_EQ(u1->Connect(200, "sales", "u1", ctfix::UserPassword).errors, kContext);
  // Only the access file keeps u1 out of test; the current database stays sales.
  EXPECT_EQ(u1->SetConnectOption(109, "test").errors, (Triples{{3, 56, 3005}}));
  EXPECT_EQ(u1->GetConnectOption(109).text, "sales");
  std::unique_ptr<QelClient> joe = NewClient();
  ASSERT_EQ(joe->Connect(200, "sales", "joe", ctfix::JoePassword).errors, kContext);
  QclAnswer a = joe->SetConnectOption(109, "test");
  // The server refuses joe's change with 111, the same native code as the connect case "database
  // the user may not enter".
  EXPECT_EQ(a.errors, (Triples{{4, 56, 111}}));
  EXPECT_EQ(joe->GetConnectOption(109).text, "sales");
  // The session is still in its database.
  EXPECT_EQ(joe->Error(0, 4, 56, 111).text.substr(0, 21), "Server user id is not");
}

// ---------------------------------------------------------------------------
// Statements

TEST_F(SessionTest, CursorNames) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  // Default cursor names count from 0 in allocation order, so statement 1 gets SQL_CURSYB0 and
  // statement 2 gets SQL_CURSYB1.
  ASSERT_EQ(c.AllocStmt(71).statement, 1);
  ASSERT_EQ(c.AllocStmt(72).statement, 2);
  QclAnswer g = c.GetCursorName(1);
  EXPECT_EQ(g.code, 2034);
  EXPECT_EQ(g.handle, 71);
  EXPECT_EQ(g.text, "SQL_CURSYB0");
  EXPECT_EQ(c.GetCursorName(2).text, "SQL_CURSYB1");
  struct Case {
    int s;
    std::string name;
    Triples errors;
  } cases[] = {
      {1, "SQL_CURSYB0", kClear},
      {2, "SQL_CURSYB0", {{3, 30, 0}}},
      {1, "mine", kClear},
      {2, "mine", {{3, 32, 0}}},
      {2, "1abc", {{3, 30, 0}}},
      {2, "", {{3, 30, 0}}},
      {2, std::string(31, 'c'), {{3, 30, 0}}},
      {2, std::string(30, 'c'), kClear},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    QclAnswer a = c.SetCursorName(k.s, k.name);
    EXPECT_EQ(a.code, 2033);
    EXPECT_EQ(a.errors, k.errors);
  }
  // The refused sets changed nothing: each statement keeps the last name it was allowed.
  EXPECT_EQ(c.GetCursorName(1).text, "mine");
  EXPECT_EQ(c.GetCursorName(2).text, std::string(30, 'c'));
}

TEST_F(SessionTest, StatementNumbersThatNameNoStatement) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  ASSERT_EQ(c.AllocStmt(9).statement, 1);
  const Triples unknown = {{3, 56, 0}};
  // The numbers cover zero, a negative, one past the last allocated statement, and the int
  // maximum.
  for (int s : {0, -1, 2, 1000, 0x7fffffff}) {
    SCOPED_TRACE(s);
    QclAnswer a = c.GetCursorName(s);
    // Without a statement there is no client handle to echo, so the answer carries 0.
    EXPECT_EQ(a.handle, 0);
    EXPECT_EQ(a.errors, unknown);
    a = c.SetCursorName(s, "x");
    EXPECT_EQ(a.handle, 0);
    EXPECT_EQ(a.errors, unknown);
    a = c.SetStmtOption(s, 1, 5);
    EXPECT_EQ(a.handle, 0);
    EXPECT_EQ(a.errors, unknown);
    a = c.GetStmtOption(s, 2);
    EXPECT_EQ(a.handle, 0);
    EXPECT_EQ(a.errors, unknown);
    a = c.Prepare(s, "select 1");
    EXPECT_EQ(a.handle, 0);
    EXPECT_EQ(a.errors, unknown);
    // Number 0 in an Error request means the connection itself, as ErrorTextsAreGivenOnce uses it,
    // so only positive numbers are checked there.
    if (s > 0) {
      a = c.Error(s, 4, 56, 162);
      EXPECT_EQ(a.handle, 0);
      EXPECT_EQ(a.errors, unknown);
    }
  }
  // The statement itself still answers.
  EXPECT_EQ(c.GetCursorName(1).handle, 9);
}

TEST_F(SessionTest, CatalogInformationAndSharedRequestsAreServed) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  ASSERT_EQ(c.AllocStmt(3).statement, 1);
  // Empty patterns for all four names are accepted and answered on the statement with the client's
  // handle 3.
  QclAnswer a = c.Tables(1, "", "", "", "");
  EXPECT_EQ(a.code, 2024);
  EXPECT_EQ(a.handle, 3);
  EXPECT_EQ(a.errors, kClear);
  a = c.GetInfo(1);
  EXPECT_EQ(a.code, 2011);
  EXPECT_EQ(a.errors, kClear);
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.value, 50);
  // The shared handlers are served.
  a = c.Capability();
  EXPECT_EQ(a.code, 2035);
  // The capability answer holds 100 entries.
  EXPECT_EQ(a.map.size(), 100u);
  a = c.BindCol(1, 1);
  EXPECT_EQ(a.code, 2001);
  EXPECT_EQ(a.errors, kClear);
  a = c.Raw(QclInt2(1025));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.code, 0);
  // Request 1025 is answered with code 0 and twelve zero bytes.
  EXPECT_EQ(a.piece, std::string(12, '\0'));
}

// ---------------------------------------------------------------------------
// Error texts

TEST_F(SessionTest, ErrorTextsAreGivenOnce) {
  StartAgent();
  QelClient &c = Client();
  QclAnswer a = c.Connect(200, "sales", "sa", "wrong");
  ASSERT_EQ(a.errors, (Triples{{4, 56, 162}, {4, 29, 0}}));
  // Error texts are looked up by the triple the client received.
  QclAnswer e = c.Error(0, 4, 56, 162);
  EXPECT_EQ(e.code, 2007);
  EXPECT_EQ(e.handle, 0);
  EXPECT_EQ(e.errors, kClear);
  EXPECT_EQ(e.text, "Login failed.");
  // A text is handed out once: asking again for the same triple finds nothing.
  EXPECT_EQ(c.Error(0, 4, 56, 162).text, "Message not found");
  // A triple with native code 0 has no stored text.
  EXPECT_EQ(c.Error(0, 4, 29, 0).text, "Not a native error");
  // The component is not looked at: an agent's code is no stored message.
  EXPECT_EQ(c.Error(0, 3, 56, 3005).text, "Message not found");
  EXPECT_EQ(c.Error(0, 3, 56, 0).text, "Not a native error");

  // A server's information (index 1) has its text too; the same number
  // reported twice gives both texts, the older first.
  ConnectSa(c);
  ASSERT_EQ(c.SetConnectOption(109, "test").errors, kContext);
  EXPECT_EQ(c.Error(0, -4, 1, 69).text, "Changed database context to 'sales'.");
  EXPECT_EQ(c.Error(0, -4, 1, 69).text, "Changed database context to 'test'.");
  // Both stored texts have been handed out, so a third request for 69 finds nothing.
  EXPECT_EQ(c.Error(0, -4, 1, 69).text, "Message not found");
  // A statement's handle is echoed.
  ASSERT_EQ(c.AllocStmt(12).statement, 1);
  // Error requests for a statement echo its client handle, 12 here.
  EXPECT_EQ(c.Error(1, 3, 56, 0).handle, 12);
}

// ---------------------------------------------------------------------------
// Disconnect

TEST_F(SessionTest, DisconnectInManualModeAndAfter) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  ASSERT_EQ(c.AllocStmt(1).statement, 1);
  ASSERT_EQ(c.SetConnectOption(102, 0).errors, kClear);
  EXPECT_EQ(c.Transact(0).errors, kClear);
  EXPECT_EQ(c.Transact(1).errors, kClear);
  // With autocommit off and a session, transaction kinds 0, 1 and 7 are all answered with a clear
  // list.
  EXPECT_EQ(c.Transact(7).errors, kClear);
  QclAnswer d = c.Disconnect();
  EXPECT_EQ(d.code, 2006);
  EXPECT_EQ(d.errors, kClear);
  // No session: what needs the server is refused, a second disconnect
  // calls nothing.
  EXPECT_EQ(c.AllocStmt(2).errors, (Triples{{3, 56, 0}}));
  EXPECT_EQ(c.GetCursorName(1).errors, (Triples{{3, 56, 0}}));
  EXPECT_EQ(c.Disconnect().errors, kClear);
  // Manual mode stays for the next session, which begins its transaction.
  ConnectSa(c);
  // The autocommit setting lives outside the session and survives the disconnect.
  EXPECT_EQ(c.GetConnectOption(102).value, 0);
  EXPECT_EQ(c.Transact(1).errors, kClear);
  EXPECT_EQ(c.SetConnectOption(102, 1).errors, kClear);
  EXPECT_EQ(c.Disconnect().errors, kClear);
  // The trace records the disconnect answer's handler as well as the request's.
  EXPECT_NE(Trace().find("QelAswDisconnect()"), std::string::npos);
}

TEST_F(SessionTest, TraceNamesTheHandlersAndNeverThePassword) {
  StartAgent();
  QelClient &c = Client();
  ConnectSa(c);
  // A second connect with a different, wrong password, so the trace must hide both passwords.
  c.Connect(200, "sales", "sa", "not-the-password");
  c.Disconnect();
  // The trace is read only after the client is closed.
  c.Close();
  const std::string trace = Trace();
  for (const char *line : {"QelReqConnect()", "QelReqDisconnect()", "QelAswDisconnect()"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  // Neither the correct password nor the wrong one may appear anywhere in the trace.
  EXPECT_EQ(trace.find(ctfix::SaPassword), std::string::npos);
  EXPECT_EQ(trace.find("not-the-password"), std::string::npos);
}

} // namespace
