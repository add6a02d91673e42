// The Informix agent end to end, as inetd starts it and a client talks to
// it, over the fixture's real accounts (root only): the login and the ids
// the agent then runs with, refusals that leave it as it was, error texts,
// cursor names, options, commit and rollback in both modes, disconnect, a
// trace without the password, and no stream root opened left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ifx_fixture.h"

namespace {

const QclTriple kClear{0, 0, 0};

// The ids of a process as /proc/<pid>/status lists them.
struct ProcessIds {
  std::string uid, gid, groups;
};

ProcessIds IdsOf(pid_t pid) {
  ProcessIds ids;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) ids.uid = line.substr(4);
    if (line.rfind("Gid:", 0) == 0) ids.gid = line.substr(4);
    if (line.rfind("Groups:", 0) == 0) ids.groups = line.substr(7);
  }
  auto squeeze = [](std::string &s) {
    std::istringstream words(s);
    std::string word, out;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    s = out;
  };
  squeeze(ids.uid);
  squeeze(ids.gid);
  squeeze(ids.groups);
  return ids;
}

std::string Four(unsigned id) {
  std::string s = std::to_string(id);
  return s + " " + s + " " + s + " " + s;
}

class AgentTest : public ifxtest::IfxAgentTest {};

TEST_F(AgentTest, TheAgentBecomesTheConnectingUser) {
  StartAgent();
  QelClient &c = Client();
  const pid_t agent = AgentPid(1);
  ASSERT_GT(agent, 0);
  EXPECT_EQ(IdsOf(agent).uid, Four(0));

  QclAnswer a = c.Connect(200, "stores", Users().user.name, Users().user.password);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.code, 2004);
  EXPECT_EQ(a.triple(), kClear);
  ProcessIds ids = IdsOf(agent);
  EXPECT_EQ(ids.uid, Four(Users().user.uid));
  EXPECT_EQ(ids.gid, Four(Users().user.gid));
  // Its own group and the one the group file names it in, nothing of root's.
  const std::string own = std::to_string(Users().user.gid),
                    extra = std::to_string(Users().extraGroup);
  EXPECT_TRUE(ids.groups == own + " " + extra || ids.groups == extra + " " + own) << ids.groups;

  QclAnswer q = c.GetConnectOption(109);
  EXPECT_EQ(q.text, "stores");
  QclAnswer d = c.Disconnect();
  EXPECT_EQ(d.code, 2006);
  EXPECT_EQ(d.triple(), kClear);
  // Engine statements are refused after it; the process stays the user.
  EXPECT_EQ(c.SetConnectOption(108, 2).triple(), (QclTriple{3, 56, 0}));
  EXPECT_EQ(IdsOf(agent).uid, Four(Users().user.uid));

  const std::string trace = Trace();
  EXPECT_NE(trace.find("QelReqConnect()"), std::string::npos);
  EXPECT_EQ(trace.find(Users().user.password), std::string::npos);
}

struct RefusalCase {
  const char *what;
  std::string database, user, password;
  QclTriple triple;
  bool switched; // the process became the user (and then failed at DATABASE)
};

TEST_F(AgentTest, RefusedConnectsLeaveTheAgentAsItWas) {
  const std::string access = WriteAccessFile("[DENIED]\nstores,ifxother,*\n");
  StartAgent({true, {"-config=" + access}, {}});
  const ifxtest::RootAccounts &u = Users();
  const std::vector<RefusalCase> cases = {
      {"wrong password", "stores", u.user.name, u.other.password, {4, 29, 0}, false},
      {"locked account", "stores", u.locked.name, u.locked.password, {4, 29, 0}, false},
      {"unknown account", "stores", "zz_no_such_user", "x", {4, 29, 0}, false},
      {"mixed case without quotes", "stores", u.mixed.name, u.mixed.password, {4, 29, 0}, false},
      {"refused by the access control",
       "stores",
       u.other.name,
       u.other.password,
       {3, 56, 3005},
       false},
      {"empty database", "", u.user.name, u.user.password, {4, 56, 3022}, false},
      {"no such database", "nosuch", u.user.name, u.user.password, {4, 56, 3022}, true},
  };
  size_t n = 0;
  for (const RefusalCase &k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, k.database, k.user, k.password);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.triple(), k.triple);
    const pid_t agent = AgentPid(++n);
    ASSERT_GT(agent, 0);
    EXPECT_EQ(IdsOf(agent).uid, Four(k.switched ? u.user.uid : 0));
    // The session goes on.
    EXPECT_EQ(client->GetConnectOption(102).value, 1);
  }
}

TEST_F(AgentTest, LaterConnectsOfTheSameProcess) {
  StartAgent();
  QelClient &c = Client();
  const ifxtest::RootAccounts &u = Users();
  ASSERT_EQ(c.Connect(200, "\"stores\"", "\"" + u.mixed.name + "\"", u.mixed.password).triple(),
            kClear);
  EXPECT_EQ(IdsOf(AgentPid(1)).uid, Four(u.mixed.uid));
  // The same account again; another one cannot be checked, nor switched to.
  EXPECT_EQ(c.Connect(200, "ansi", "\"" + u.mixed.name + "\"", u.mixed.password).triple(), kClear);
  EXPECT_EQ(c.Connect(200, "stores", u.user.name, u.user.password).triple(), (QclTriple{4, 29, 0}));
  EXPECT_EQ(IdsOf(AgentPid(1)).uid, Four(u.mixed.uid));
}

TEST_F(AgentTest, ErrorTextsCursorNamesAndOptions) {
  StartAgent();
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(), kClear);

  QclAnswer e = c.Error(0, 4, 56, -206);
  EXPECT_EQ(e.code, 2007);
  EXPECT_EQ(e.text, "The specified table () is not in the database.");
  EXPECT_EQ(c.Error(0, 4, 31, -206).text, "Not a native error");
  QclAnswer missing = c.Error(0, 4, 56, 31999);
  EXPECT_EQ(missing.text, "31999: Message not found");
  EXPECT_EQ(missing.triple(), (QclTriple{-4, 56, -1232}));

  ASSERT_EQ(c.AllocStmt(11).statement, 1);
  ASSERT_EQ(c.AllocStmt(12).statement, 2);
  EXPECT_EQ(c.GetCursorName(2).text, "SQL_CURIFX1");
  EXPECT_EQ(c.SetCursorName(1, "orders").triple(), kClear);
  EXPECT_EQ(c.SetCursorName(2, "orders").triple(), (QclTriple{3, 32, 0}));
  EXPECT_EQ(c.SetCursorName(2, std::string(19, 'x')).triple(), (QclTriple{3, 30, 0}));
  EXPECT_EQ(c.GetCursorName(1).text, "orders");
  EXPECT_EQ(c.GetCursorName(1).handle, 11);
  EXPECT_EQ(c.FreeStmt(1, 1).triple(), kClear);
  EXPECT_EQ(c.GetCursorName(1).triple(), (QclTriple{3, 56, 0}));

  EXPECT_EQ(c.SetConnectOption(108, 4).triple(), kClear);
  EXPECT_EQ(c.GetConnectOption(108).value, 4);
  EXPECT_EQ(c.SetConnectOption(101, 1).triple(), (QclTriple{3, 88, 0}));
  EXPECT_EQ(c.SetConnectOption(1002, -4).triple(), (QclTriple{-3, 7, 0}));
  EXPECT_EQ(c.GetConnectOption(1002).value, -8);
  EXPECT_EQ(c.SetConnectOption(109, "ANSI").triple(), kClear);
  EXPECT_EQ(c.GetConnectOption(109).text, "ansi");
  EXPECT_EQ(c.SetConnectOption(109, "nosuch").triple(), (QclTriple{4, 62, 0}));
  EXPECT_EQ(c.GetConnectOption(109).text, "ansi");
  EXPECT_EQ(c.SetStmtOption(2, 1, -1).triple(), (QclTriple{-3, 7, 0}));

  // A catalog request on the statement; the others as always.
  QclAnswer tables = c.Tables(2, "", "", "items", "");
  EXPECT_EQ(tables.triple(), kClear);
  EXPECT_EQ(tables.columns.size(), 5u);
  QclAnswer cap = c.Capability();
  ASSERT_TRUE(cap.ok);
  EXPECT_EQ(cap.map.size(), 100u);
  QclAnswer unknown = c.Raw(std::string("\x04\x01", 2));
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.code, 0);
  EXPECT_EQ(unknown.piece, std::string(12, '\0'));
  EXPECT_EQ(Trace().find("QelUnknownCode()"), std::string::npos);
}

TEST_F(AgentTest, CommitAndRollbackInBothModes) {
  StartAgent();
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(), kClear);
  EXPECT_EQ(c.Transact(0).triple(), kClear);
  EXPECT_EQ(c.Transact(1).triple(), (QclTriple{4, 88, 0}));
  EXPECT_EQ(c.GetConnectOption(102).value, 1);
  EXPECT_EQ(c.SetConnectOption(102, 0).triple(), kClear);
  EXPECT_EQ(c.GetConnectOption(102).value, 0);
  EXPECT_EQ(c.Transact(0).triple(), kClear);
  EXPECT_EQ(c.Transact(1).triple(), kClear);
  EXPECT_EQ(c.Transact(5).code, 2019);
  // The transaction the manual mode keeps open holds the database.
  EXPECT_EQ(c.SetConnectOption(109, "ansi").triple(), (QclTriple{4, 56, -535}));
  EXPECT_EQ(c.SetConnectOption(102, 1).triple(), kClear);
  EXPECT_EQ(c.SetConnectOption(109, "ansi").triple(), kClear);
  // A database without a log takes no transaction.
  EXPECT_EQ(c.SetConnectOption(109, "plain").triple(), kClear);
  EXPECT_EQ(c.SetConnectOption(102, 0).triple(), (QclTriple{4, 88, 0}));
  EXPECT_EQ(c.Disconnect().triple(), kClear);
}

TEST_F(AgentTest, OnSeTheDatabaseStays) {
  StartAgent({false, {}, {}});
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "stores", Users().user.name, Users().user.password).triple(), kClear);
  EXPECT_EQ(c.SetConnectOption(109, "ansi").triple(), (QclTriple{3, 88, 0}));
  QclAnswer q = c.GetConnectOption(109);
  EXPECT_EQ(q.triple(), (QclTriple{3, 88, 0}));
  EXPECT_EQ(q.text, "");
}

// The shadow entry's dates, as the system's login applies them: a refused
// account is a failed login, nothing switched, its reason in the trace only.
struct DatesCase {
  const char *what;
  const ifxtest::RootAccount ifxtest::RootAccounts::*account;
  const char *reason; // null: it logs in
};

TEST_F(AgentTest, ExpiredAccountsAreFailedLogins) {
  StartAgent();
  const ifxtest::RootAccounts &u = Users();
  const DatesCase cases[] = {
      {"expiry day passed", &ifxtest::RootAccounts::expired, "the account has expired"},
      {"change forced", &ifxtest::RootAccounts::mustChange, "a change of password is forced"},
      {"inactive period over", &ifxtest::RootAccounts::aged,
       "the password has expired and the account is inactive"},
      {"change due", &ifxtest::RootAccounts::due, "the password has expired: a change is due"},
      {"no dates", &ifxtest::RootAccounts::bare, nullptr},
      {"expires later", &ifxtest::RootAccounts::later, nullptr},
  };
  size_t n = 0;
  for (const DatesCase &k : cases) {
    SCOPED_TRACE(k.what);
    const ifxtest::RootAccount &account = u.*k.account;
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer a = client->Connect(200, "stores", account.name, account.password);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.triple(), k.reason ? QclTriple({4, 29, 0}) : kClear);
    const pid_t agent = AgentPid(++n);
    ASSERT_GT(agent, 0);
    EXPECT_EQ(IdsOf(agent).uid, Four(k.reason ? 0 : account.uid));
    if (k.reason) {
      EXPECT_EQ(client->Error(0, 4, 29, 0).text, "Not a native error");
      EXPECT_NE(Trace().find("login of \"" + account.name + "\" refused: " + k.reason),
                std::string::npos);
    }
  }
  const std::string trace = Trace();
  for (const DatesCase &k : cases)
    EXPECT_EQ(trace.find((u.*k.account).password), std::string::npos);
}

// The trace names the check that refused a login.
TEST_F(AgentTest, TheTraceNamesTheCheckThatFailed) {
  StartAgent();
  const ifxtest::RootAccounts &u = Users();
  const struct {
    std::string user, password;
    const char *reason;
  } cases[] = {
      {"zz_no_such_user", "x", "no such account"},
      {u.user.name, u.other.password, "the password does not match"},
      {u.locked.name, u.locked.password, "the account is locked or has no password"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.reason);
    std::unique_ptr<QelClient> client = NewClient();
    EXPECT_EQ(client->Connect(200, "stores", k.user, k.password).triple(), (QclTriple{4, 29, 0}));
    EXPECT_NE(Trace().find("login of \"" + k.user + "\" refused: " + k.reason), std::string::npos);
  }
}

// An account of uid 0, under any name, logs in only with -rootlogin.
TEST_F(AgentTest, RootLoginsAreRefusedByDefault) {
  StartAgent();
  const ifxtest::RootAccount &alias = Users().rootAlias;
  QclAnswer a = Client().Connect(200, "stores", alias.name, alias.password);
  EXPECT_EQ(a.triple(), (QclTriple{4, 29, 0}));
  EXPECT_EQ(Client().GetConnectOption(102).value, 1); // the session goes on
  EXPECT_NE(Trace().find("login of \"zstoor\" refused: uid 0"), std::string::npos);
}

// With -rootlogin, the access file sees the account's own name as well as
// the alias: a denial of "root" holds for "zstoor".
TEST_F(AgentTest, TheAccessFileSeesTheAccountsOwnName) {
  const std::string access = WriteAccessFile("[DENIED]\nansi,root,*\n");
  StartAgent({true, {"-config=" + access, "-rootlogin"}, {}});
  const ifxtest::RootAccount &alias = Users().rootAlias;
  QelClient &c = Client();
  ASSERT_EQ(c.Connect(200, "stores", alias.name, alias.password).triple(), kClear);
  EXPECT_EQ(IdsOf(AgentPid(1)).uid, Four(0));
  EXPECT_EQ(c.SetConnectOption(109, "ansi").triple(), (QclTriple{3, 56, 3005}));
  EXPECT_EQ(c.GetConnectOption(109).text, "stores");
  std::unique_ptr<QelClient> other = NewClient();
  EXPECT_EQ(other->Connect(200, "ansi", alias.name, alias.password).triple(),
            (QclTriple{3, 56, 3005}));
}

// The watchdog follows the server to the session's user; told again by a
// later connect of the same account, it goes on.
TEST_F(AgentTest, TheWatchdogGivesUpRootWithTheServer) {
  StartAgent();
  const ifxtest::RootAccount &u = Users().user;
  QelClient &c = Client();
  const pid_t server = AgentPid(1);
  ASSERT_GT(server, 0);
  const pid_t watchdog = zortest::WaitChild(server, 5000);
  ASSERT_GT(watchdog, 0);
  EXPECT_EQ(IdsOf(watchdog).uid, Four(0));
  ASSERT_EQ(c.Connect(200, "stores", u.name, u.password).triple(), kClear);
  // The server tells it after its own switch: wait for it, boundedly.
  ProcessIds ids;
  for (int i = 0; i < 500 && (ids = IdsOf(watchdog)).uid != Four(u.uid); i++) usleep(10000);
  EXPECT_EQ(ids.uid, Four(u.uid));
  EXPECT_EQ(ids.gid, Four(u.gid));
  EXPECT_EQ(ids.groups, "");
  ASSERT_EQ(c.Connect(200, "ansi", u.name, u.password).triple(), kClear);
  EXPECT_EQ(c.GetConnectOption(109).text, "ansi");
  EXPECT_TRUE(zortest::Alive(watchdog));
  EXPECT_EQ(IdsOf(watchdog).uid, Four(u.uid));
  EXPECT_EQ(c.Disconnect().triple(), kClear);
}

// Whether pid holds a descriptor on the file at path.
bool HoldsFile(pid_t pid, const std::string &path) {
  const std::filesystem::path file = std::filesystem::canonical(path);
  std::error_code error;
  for (const auto &fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(fd.path(), unreadable) == file) return true;
  }
  return false;
}

// Before the agent becomes the client's account, the trace stream that
// root opened for it (the console, or an -output file) is closed when
// tracing is off, in the server and in the watchdog that follows it; with
// tracing on the trace goes on where the options sent it.
TEST_F(AgentTest, TheTraceStreamClosesBeforeTheSwitchUnlessTracing) {
  struct Case {
    const char *what;
    bool traceFile, debug;
  };
  const Case cases[] = {
      {"console, tracing off", false, false},
      {"-output file, tracing off", true, false},
      {"console, tracing on", false, true},
      {"-output file, tracing on", true, true},
  };
  const ifxtest::RootAccount &u = Users().user;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    ifxtest::IfxAgentOptions options;
    options.traceFile = k.traceFile;
    options.debug = k.debug;
    StartAgent(options);
    const std::string stream = k.traceFile ? TracePath() : INFORMIX_TEST_CONSOLE;
    QelClient &c = Client();
    const pid_t server = AgentPid(1);
    ASSERT_GT(server, 0);
    const pid_t watchdog = zortest::WaitChild(server, 5000);
    ASSERT_GT(watchdog, 0);
    EXPECT_TRUE(HoldsFile(server, stream));
    EXPECT_TRUE(HoldsFile(watchdog, stream));
    ASSERT_EQ(c.Connect(200, "stores", u.name, u.password).triple(), kClear);
    for (int i = 0; i < 500 && IdsOf(watchdog).uid != Four(u.uid); i++) usleep(10000);
    ASSERT_EQ(IdsOf(watchdog).uid, Four(u.uid));
    EXPECT_EQ(HoldsFile(server, stream), k.debug);
    EXPECT_EQ(HoldsFile(watchdog, stream), k.debug);
    // The session goes on.
    EXPECT_EQ(c.GetConnectOption(109).text, "stores");
  }
}

// A MODE ANSI database is always in a transaction: with autocommit on, the
// agent commits each statement when it ends (a query when its cursor
// closes), so that other sessions see and may change the rows at once and
// an agent that is killed keeps them.
TEST_F(AgentTest, AnsiDatabasesCommitEachStatementWithAutocommitOn) {
  StartAgent();
  const ifxtest::RootAccount &u = Users().user;
  auto session = [&](QelClient &c) {
    EXPECT_EQ(c.Connect(200, "ansi", u.name, u.password).triple(), kClear);
    EXPECT_EQ(c.AllocStmt(1).statement, 1);
  };
  auto run = [](QelClient &c, const std::string &sql) { return c.ExecDirect(1, sql).triple(); };
  auto column = [](QelClient &c, const std::string &query) {
    std::string out;
    if (c.ExecDirect(1, query).triple() != kClear) return std::string("error");
    for (int guard = 0; guard < 100; guard++) {
      QclAnswer f = c.FetchLine(1);
      for (const QclRow &row : f.rows) out += row[0].Text() + " ";
      if (f.endState == 0 || !f.ok) break;
    }
    return out;
  };
  QelClient &a = Client();
  session(a);
  std::unique_ptr<QelClient> b = NewClient();
  session(*b);

  EXPECT_EQ(run(a, "insert into items values (1)"), kClear);
  EXPECT_EQ(column(*b, "select n from items"), "1 ");
  EXPECT_EQ(run(*b, "insert into items values (2)"), kClear);
  // A query's cursor read to its end, then a change by the other session.
  EXPECT_EQ(column(a, "select n from items order by n"), "1 2 ");
  EXPECT_EQ(run(*b, "update items set n = 20 where n = 2"), kClear);
  EXPECT_EQ(run(a, "insert into items values (3)"), kClear);
  zortest::KillAndReap(AgentPid(1));
  EXPECT_EQ(column(*b, "select n from items order by n"), "1 3 20 ");

  // Manual commit keeps its transaction open until the commit.
  EXPECT_EQ(b->SetConnectOption(102, 0).triple(), kClear);
  EXPECT_EQ(run(*b, "insert into items values (4)"), kClear);
  std::unique_ptr<QelClient> c = NewClient();
  session(*c);
  EXPECT_EQ(column(*c, "select n from items order by n"), "1 3 20 ");
  EXPECT_EQ(b->Transact(0).triple(), kClear);
  EXPECT_EQ(run(*c, "insert into items values (5)"), kClear);
  EXPECT_EQ(column(*c, "select n from items order by n"), "1 3 4 5 20 ");
}

// Before connect the catalog requests are refused alike, (3, 56, 0) with
// result-set flag 0, but for procedure columns: its handler reads the
// catalog first, and that failed lookup is answered as its refusals after
// connect are, with result-set flag 1.
TEST_F(AgentTest, CatalogRequestsBeforeConnectRefuseAlike) {
  StartAgent();
  QelClient &c = Client();
  ASSERT_EQ(c.AllocStmt(7).statement, 1);
  const QclTriple refused{3, 56, 0}, lookup{4, 56, -349};
  const struct {
    const char *what;
    std::function<QclAnswer()> request;
    int resultSet;
    QclTriple triple;
  } cases[] = {
      {"columns", [&] { return c.Columns(1, "", "", "items", ""); }, 0, refused},
      {"type info", [&] { return c.GetTypeInfo(1, 0); }, 0, refused},
      {"special columns", [&] { return c.SpecialColumns(1, 1, "", "", "items", 0, 1); }, 0,
       refused},
      {"statistics", [&] { return c.Statistics(1, "", "", "items", 0, 0); }, 0, refused},
      {"tables", [&] { return c.Tables(1, "", "", "items", ""); }, 0, refused},
      {"foreign keys", [&] { return c.ForeignKeys(1, "", "", "items", "", "", ""); }, 0, refused},
      {"primary keys", [&] { return c.PrimaryKeys(1, "", "", "items"); }, 0, refused},
      {"procedures", [&] { return c.Procedures(1, "", "", "p"); }, 0, refused},
      {"procedure columns", [&] { return c.ProcedureColumns(1, "", "", "p", ""); }, 1, lookup},
      {"procedure columns, all", [&] { return c.ProcedureColumns(1, "", "", "", ""); }, 1, lookup},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    QclAnswer a = k.request();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.resultSet, k.resultSet);
    EXPECT_EQ(a.triple(), k.triple);
  }
}

} // namespace
