// The session in the test process, over fake accounts: connect (versions,
// warnings, names, login, access control, DATABASE failures, engine kind
// and MODE ANSI), disconnect, error texts, the engine version, the
// transaction requests and the connection and statement options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basectrl.h"
#include "catalog_texts.h"
#include "ifx_fixture.h"
#include "informix_dialect.h"
#include "mainserv.h"
#include "qelhandlers.h"

namespace {

using ifxtest::IfxAnswer;

// The all-zero triple is the answer carried when there is no error; the two triples below are what
// these tests expect for a request with nothing to run it on and for an unsupported value.
const QclTriple kClear{0, 0, 0};
const QclTriple kNoStatement{3, 56, 0};
const QclTriple kNotSupported{3, 88, 0};

// Creates four databases, each with an empty items table. stores and shop are logged; strict is
// logged and MODE ANSI; plain has no log. The two flags follow EngineKindAndAnsiMode and the later
// tests on plain and strict.
class SessionTest : public ifxtest::IfxBackendTest {
protected:
  void SetUp() override {
    IfxBackendTest::SetUp();
    MakeDatabase("stores");
    MakeDatabase("shop");
    MakeDatabase("strict", true, true);
    MakeDatabase("plain", false);
    for (const char *db : {"stores", "shop", "strict", "plain"})
      RunIn(db, {"create table items (n integer)"});
  }
  // Sends a commit, a rollback or, for any other op, the unknown-transaction request, then reads
  // its answer. Every helper here sends exactly one request and reads exactly one answer; an extra
  // or missing Next would leave later answers out of step.
  IfxAnswer Transact(short op) {
    if (op == QEL_COMMIT)
      QelCommit(c_);
    else if (op == QEL_ROLLBACK)
      QelRollback(c_);
    else
      QelUnknownReqTransact(c_);
    return Next();
  }
  IfxAnswer SetOption(void (*handler)(CSHandle, int), int value) {
    handler(c_, value);
    return Next();
  }
  // The name is copied into a std::string because the handler takes a non-const char pointer.
  IfxAnswer SetQualifier(std::string name) {
    QelSetCurrentQualifier(c_, name.data());
    return Next();
  }
  IfxAnswer Get(void (*handler)(CSHandle)) {
    handler(c_);
    return Next();
  }
  // The Int4 value of a get answer (kind 3).
  int GetValue(void (*handler)(CSHandle)) {
    IfxAnswer a = Get(handler);
    EXPECT_EQ(a.body.Int2(), 3);
    return a.body.Int4();
  }
  IfxAnswer Disconnect() {
    QelReqDisconnect(c_);
    return Next();
  }
  // Rows of items as the layer sees them now, in the open database.
  int Items() {
    esql::prepare("cq", "select count(*) from items");
    esql::declare("cc", "cq");
    esql::open("cc");
    int32_t n = -1;
    // Describes a 4-byte long target whose data pointer is n, for fetch_into.
    sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
    esql::fetch_into("cc", &v, 1);
    esql::close("cc");
    return n;
  }
  // Inserts a row through the layer and stops the test with the engine's message if the insert
  // fails.
  void Insert() {
    esql::execute_immediate("insert into items values (1)");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  }
};

struct KindCase {
  bool online, ansi;
  const char *force; // option text, or null
  int isOnLine, isAnsi;
};

// Covers the eight combinations of engine kind, MODE ANSI and force option. -fo changes only the
// engine kind reported in QelIsOnLine; QelIsAnsi always follows the database. The connect also
// sets the qualifier, user and database name.
TEST_F(SessionTest, EngineKindAndAnsiMode) {
  const KindCase cases[] = {
      {true, false, nullptr, 1, 0},   {true, true, nullptr, 1, 1},   {false, false, nullptr, 0, 0},
      {false, true, nullptr, 0, 1},   {true, false, "-fo=SE", 0, 0}, {true, true, "-fo=SE", 0, 1},
      {false, false, "-fo=OL", 1, 0}, {false, true, "-fo=OL", 1, 1},
  };
  for (const KindCase &k : cases) {
    SCOPED_TRACE(std::string(k.online ? "OL" : "SE") + (k.ansi ? " ANSI " : " ") +
                 (k.force ? k.force : ""));
    // The fake engine is switched and "db" is rebuilt in each case, so the ANSI mode comes from
    // this case only.
    Engine(k.online);
    MakeDatabase("db", true, k.ansi);
    if (k.force != nullptr) {
      std::string arg = k.force;
      // SetOptionArg takes the program name and a writable argument, so the text is copied first;
      // it returns 1 when the option is accepted.
      ASSERT_EQ(SetOptionArg("zorodbc", arg.data()), 1);
    }
    IfxAnswer a = Connect("db");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2004);
    EXPECT_EQ(a.triple, kClear);
    EXPECT_EQ(QelIsConnected, 1);
    EXPECT_EQ(QelIsOnLine, k.isOnLine);
    EXPECT_EQ(QelIsAnsi, k.isAnsi);
    EXPECT_EQ(CurQualif, "db");
    EXPECT_EQ(CurUser, "alice");
    ASSERT_TRUE(QelDBName.has_value());
    EXPECT_EQ(*QelDBName, "db");
  }
}

// One connect case: the login fields, the client version, the value placed in the options module's
// Warning, and the answer expected.
struct ConnectCase {
  const char *name;
  std::string database, user, password;
  short version;
  std::string server;
  int warning; // Warning of the options module
  QclTriple triple;
  int connected;
  int rowLimitMode; // the base's 2 when it was read, else 0
};

// Everyone is allowed, but mallory is refused everywhere and alice is refused on shop when
// Connect's last argument is "evil". stores and nosuch each carry row limits of mode 2, value 10
// and max 20.
TEST_F(SessionTest, ConnectOutcomes) {
  Config("[ALLOWED]\n*,*,*\n[DENIED]\n*,mallory,*\nshop,alice,evil\n"
         "[stores]\nROWLIMITMODE = 2\nROWLIMITVALUE = 10\nROWLIMITMAX = 20\n"
         "[nosuch]\nROWLIMITMODE = 2\nROWLIMITVALUE = 10\nROWLIMITMAX = 20\n");
  // mallory gets a fake account whose password is "m", so the login succeeds and the refusal can
  // come only from the DENIED list.
  ifxtest::Fake().passwd["mallory"] = ifxtest::FakeAccount{ifxtest::FakeHash("m"), 1, 1, "/"};
  const std::string long40(40, 'a'), long39(39, 'a');
  // Only versions from 200 to 299 are taken. A config warning of -5 or a server field still
  // connects, but with a warning triple; with both present, the warning from the config comes
  // first. An empty database name, a 40-character name or an unknown name fails with 3022. nosuch
  // fails at DATABASE but still reports its section's limits.
  const ConnectCase cases[] = {
      {"plain", "stores", "alice", "secret", 200, "", 0, kClear, 1, 2},
      {"version 299", "stores", "alice", "secret", 299, "", 0, kClear, 1, 2},
      {"version 199", "stores", "alice", "secret", 199, "", 0, {3, 56, 3001}, 0, 0},
      {"version 300", "stores", "alice", "secret", 300, "", 0, {3, 56, 3001}, 0, 0},
      {"config warning", "stores", "alice", "secret", 200, "", -5, {-3, 56, 3010}, 1, 2},
      {"field 4", "stores", "alice", "secret", 200, "srv", 0, {-3, 56, 3020}, 1, 2},
      {"the config warning first",
       "stores",
       "alice",
       "secret",
       200,
       "srv",
       -1,
       {-3, 56, 3006},
       1,
       2},
      {"names fold", "STORES", "ALICE", "secret", 200, "", 0, kClear, 1, 2},
      {"empty database", "", "alice", "secret", 200, "", 0, {4, 56, 3022}, 0, 0},
      {"database of 40", long40, "alice", "secret", 200, "", 0, {4, 56, 3022}, 0, 0},
      {"no such database of 39", long39, "alice", "secret", 200, "", 0, {4, 56, 3022}, 0, 0},
      {"wrong password", "stores", "alice", "wrong", 200, "", 0, {4, 29, 0}, 0, 0},
      {"unknown user", "stores", "nobody", "secret", 200, "", 0, {4, 29, 0}, 0, 0},
      {"user of 40", "stores", long40, "secret", 200, "", 0, {4, 29, 0}, 0, 0},
      {"refused user", "stores", "mallory", "m", 200, "", 0, {3, 56, 3005}, 0, 0},
      {"refused database", "shop", "alice", "secret", 200, "", 0, {3, 56, 3005}, 0, 0},
      {"refused database quoted", "\"SHOP\"", "alice", "secret", 200, "", 0, {3, 56, 3005}, 0, 0},
      {"-329 with the base's limits", "nosuch", "alice", "secret", 200, "", 0, {4, 56, 3022}, 0, 2},
  };
  for (const ConnectCase &k : cases) {
    SCOPED_TRACE(k.name);
    // Each case sets Warning itself, because the fixture does not clear it between cases.
    Warning = k.warning;
    IfxAnswer a = Connect(k.database, k.user, k.password, k.version, k.server,
                          std::string(k.name) == "refused database" ||
                                  std::string(k.name) == "refused database quoted"
                              ? "evil"
                              : "prod");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2004);
    EXPECT_EQ(a.triple, k.triple);
    // The answer body is read in order: the mode, then the value, then the max. The value and max
    // are 10 and 20 only when a mode was read, and nothing may follow them.
    EXPECT_EQ(a.body.Int2(), k.rowLimitMode);
    EXPECT_EQ(a.body.Int4(), k.rowLimitMode ? 10 : 0);
    EXPECT_EQ(a.body.Int4(), k.rowLimitMode ? 20 : 0);
    EXPECT_TRUE(a.body.AtEnd());
    EXPECT_EQ(QelIsConnected, k.connected);
  }
}

// Shows the order of a connect: the database's section is applied, access is checked, then the
// user switch, then DATABASE. A refused database has its DEFINE applied but no become call is
// recorded. A good connect records the login lookups, then HOME and LOGNAME, then become. The
// DEFINE of HOME overrides the login's HOME.
TEST_F(SessionTest, ConnectRunsCheckBaseAccessSwitchThenDatabase) {
  // applyEnv makes the fake write its env calls into the real process environment, so getenv sees
  // them.
  ifxtest::Fake().applyEnv = true;
  // HOME is saved here and restored at the end, because the connect overwrites it in the test
  // process.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  Config("[ALLOWED]\n*,*,*\n[DENIED]\nshop,*,*\n[stores]\nDEFINE = HOME=/defined\n"
         "[shop]\nDEFINE = ZOR_IFX_SHOP=1\n");
  unsetenv("ZOR_IFX_SHOP");
  // Refused: the base was applied, the user never switched to.
  IfxAnswer refused = Connect("shop");
  EXPECT_EQ(refused.triple, (QclTriple{3, 56, 3005}));
  EXPECT_STREQ(getenv("ZOR_IFX_SHOP"), "1");
  // No recorded call may start with "become".
  for (const std::string &call : ifxtest::Fake().calls) EXPECT_NE(call.rfind("become", 0), 0u);

  ifxtest::Fake().calls.clear();
  IfxAnswer a = Connect("stores");
  EXPECT_EQ(a.triple, kClear);
  EXPECT_EQ(
      ifxtest::Fake().calls,
      (std::vector<std::string>{"passwd alice", "hash x", "shadow alice", "hash $t$secret",
                                "env HOME=/home/alice", "env LOGNAME=alice", "become alice"}));
  // The base's DEFINE came after the login's HOME.
  EXPECT_STREQ(getenv("HOME"), "/defined");
  EXPECT_STREQ(getenv("LOGNAME"), "alice");
  setenv("HOME", home.c_str(), 1);
}

// A switch that cannot be attempted because the process is not root refuses the login but keeps
// the session (CSabort 0). When no switch is needed, the connect works without root. A switch that
// is attempted and returns -1 sets CSabort to 1.
TEST_F(SessionTest, ASwitchThatFailsEndsTheSessionOneThatIsRefusedDoesNot) {
  ifxtest::Fake().isRoot = false; // a switch is needed and cannot be made
  IfxAnswer refused = Connect("stores");
  EXPECT_EQ(refused.triple, (QclTriple{4, 29, 0}));
  EXPECT_EQ(CSabort, 0);
  EXPECT_EQ(QelIsConnected, 0);

  ifxtest::Fake().needsSwitch = false; // already that user
  EXPECT_EQ(Connect("stores").triple, kClear);

  ifxtest::Fake().needsSwitch = true;
  ifxtest::Fake().isRoot = true;
  ifxtest::Fake().becomeResult = -1;
  IfxAnswer failed = Connect("stores");
  EXPECT_EQ(failed.triple, (QclTriple{4, 29, 0}));
  EXPECT_EQ(CSabort, 1);
  EXPECT_EQ(QelIsConnected, 0);
}

// A second connect reads the new database's limits, here mode 3 and value 5, and moves the
// qualifier. With autocommit off, a transaction is open, so the engine refuses the change with
// -535. The session ends disconnected, but QelDBName still names shop.
TEST_F(SessionTest, ASecondConnectReplacesTheDatabase) {
  Config("[shop]\nROWLIMITMODE = 3\nROWLIMITVALUE = 5\nROWLIMITMAX = 6\n");
  ASSERT_EQ(Connect("stores").triple, kClear);
  IfxAnswer a = Connect("shop");
  EXPECT_EQ(a.triple, kClear);
  EXPECT_EQ(a.body.Int2(), 3);
  EXPECT_EQ(a.body.Int4(), 5);
  EXPECT_EQ(*QelDBName, "shop");
  EXPECT_EQ(CurQualif, "shop");
  // With a transaction open the engine keeps the database.
  ASSERT_EQ(SetOption(QelSetAutocommit, 0).triple, kClear);
  IfxAnswer busy = Connect("stores");
  EXPECT_EQ(busy.triple, (QclTriple{4, 56, -535}));
  EXPECT_EQ(busy.body.Int2(), 0);
  EXPECT_EQ(QelIsConnected, 0);
  EXPECT_EQ(*QelDBName, "shop");
}

// Before any connect, requests that must run a statement get the no-statement triple. Invalid
// values are refused first, with 3,62 or not supported. Commit answers clear, while rollback is
// not supported. The isolation level is left at 1.
TEST_F(SessionTest, BeforeAConnectEngineStatementsAreRefused) {
  EXPECT_EQ(SetOption(QelSetTxnIsolation, 2).triple, kNoStatement);
  EXPECT_EQ(SetOption(QelSetAutocommit, 0).triple, kNoStatement);
  EXPECT_EQ(SetOption(QelSetAutocommit, 1).triple, kClear); // nothing to run
  EXPECT_EQ(SetOption(QelSetAutocommit, 7).triple, (QclTriple{3, 62, 0}));
  EXPECT_EQ(SetOption(QelSetTxnIsolation, 8).triple, kNotSupported);
  EXPECT_EQ(Transact(QEL_COMMIT).triple, kClear);
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, (QclTriple{4, 88, 0}));
  EXPECT_EQ(SetQualifier("stores").triple, kNotSupported); // the engine kind is unknown
  EXPECT_EQ(Disconnect().triple, kNoStatement);
  EXPECT_EQ(QelTxn, 1);
}

// A disconnect answers 2006, releases the prepared slot, resets QelIsOnLine to -1 and keeps
// CurQualif. The second half shows that the autocommit insert stayed, while the manual-mode insert
// was rolled back by the disconnect. AutoCommit stays 0 across the reconnect, so a later rollback
// removes the new row and the count remains 1.
TEST_F(SessionTest, DisconnectReleasesEverythingAndCommitsOrRollsBack) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  QelReqAllocStmt(c_, 1);
  Next();
  // The statement is prepared on slot 0, so the disconnect has a slot in use to release.
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, 0, "select n from items"), 0);
  Insert();
  IfxAnswer a = Disconnect();
  EXPECT_EQ(a.code, 2006);
  EXPECT_EQ(a.triple, kClear);
  EXPECT_EQ(QelIsConnected, 0);
  EXPECT_EQ(QelIsOnLine, -1);
  EXPECT_EQ(IfxStmt[0].InUse, 0);
  EXPECT_EQ(CurQualif, "stores"); // kept
  // After it, engine statements are refused again.
  EXPECT_EQ(SetOption(QelSetTxnIsolation, 2).triple, kNoStatement);

  // Manual commit: the disconnect rolls back; the next connect begins a
  // transaction again.
  ASSERT_EQ(Connect("stores").triple, kClear);
  EXPECT_EQ(Items(), 1);
  ASSERT_EQ(SetOption(QelSetAutocommit, 0).triple, kClear);
  Insert();
  ASSERT_EQ(Disconnect().triple, kClear);
  ASSERT_EQ(Connect("stores").triple, kClear);
  EXPECT_EQ(Items(), 1);
  EXPECT_EQ(AutoCommit, 0);
  Insert();
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, kClear);
  EXPECT_EQ(Items(), 1);
}

TEST_F(SessionTest, ErrorTexts) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  QelReqAllocStmt(c_, 42);
  Next();
  ASSERT_EQ(IFXSTMT(IFX_PREPARE, 0, "select n from nosuch"), -1);
  ASSERT_EQ(IfxStmt[0].LastCode, -206);
  // Slot 0 belongs to statement 1, the statement the client calls handle 42.
  IfxStmt[0].LastMessage = "nosuch %d%n"; // an insertion is text, never a format

  // Statement 1 echoes the client's handle 42. Statement 0 asks at connection level, with handle 0
  // and an empty insertion. Index 31 or native 0 give no native text. An unknown native code gives
  // a warning triple with -1232. An unallocated statement 2 gets the no-statement triple. Reading
  // the slot's message clears it, so the second identical request inserts nothing.
  struct Case {
    int s;
    short index;
    int native;
    int handle;
    std::string text;
    QclTriple triple;
  } cases[] = {
      {1, 31, -206, 42, "Not a native error", kClear},
      {1, 56, 0, 42, "Not a native error", kClear},
      {0, 56, -206, 0, "The specified table () is not in the database.", kClear},
      {1, 56, -206, 42, "The specified table (nosuch %d%n) is not in the database.", kClear},
      // Given once: the slot's code was cleared.
      {1, 56, -206, 42, "The specified table () is not in the database.", kClear},
      {1, 56, 12345, 42, "12345: Message not found", {-4, 56, -1232}},
      {2, 56, -206, 0, "Not a native error", kNoStatement},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.s) + " " + std::to_string(k.native));
    QelReqError(c_, k.s, 4, k.index, k.native);
    IfxAnswer a = Next();
    EXPECT_EQ(a.code, 2007);
    EXPECT_EQ(a.handle, k.handle);
    EXPECT_EQ(a.triple, k.triple);
    EXPECT_EQ(a.body.NTS(), k.text);
  }
  EXPECT_TRUE(IfxStmt[0].LastMessage.empty());
}

// Before a connect the version is unknown. The trailing space given to the fake SE engine ("5.0 ")
// is not in the answer ("5.0").
TEST_F(SessionTest, EngineVersion) {
  EXPECT_STREQ(QelGetVersion("stores"), "unknown");
  ASSERT_EQ(Connect("stores").triple, kClear);
  EXPECT_STREQ(QelGetVersion(CurQualif.c_str()), "7.31");
  EXPECT_STREQ(QelGetVersion(""), "7.31");
  EXPECT_STREQ(QelGetVersion("nosuch"), "unknown");
  EXPECT_STREQ(QelGetVersion("stores:x; drop table items"), "7.31"); // no name: unqualified
  Engine(false, "5.0 ");
  MakeDatabase("se");
  ASSERT_EQ(Connect("se").triple, kClear);
  EXPECT_STREQ(QelGetVersion("se"), "5.0");
}

// Under autocommit, commit runs nothing, rollback is not supported and any other op gets a clear
// answer with code 2019. In manual mode, rollback removes the insert and commit keeps it.
// Switching back to autocommit commits the pending insert, so the count becomes 2. Any value other
// than 0 or 1 is refused with 3,62.
TEST_F(SessionTest, CommitAndRollbackInBothModes) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  // Autocommit: commit runs nothing, rollback is not supported.
  EXPECT_EQ(Transact(QEL_COMMIT).triple, kClear);
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, (QclTriple{4, 88, 0}));
  // The two calls to op 7 each send one request; the first checks the triple, the second the
  // answer code.
  EXPECT_EQ(Transact(7).triple, kClear);
  EXPECT_EQ(Transact(7).code, 2019);
  EXPECT_EQ(GetValue(QelGetAutocommit), 1);

  ASSERT_EQ(SetOption(QelSetAutocommit, 0).triple, kClear);
  EXPECT_EQ(AutoCommit, 0);
  EXPECT_EQ(GetValue(QelGetAutocommit), 0);
  Insert();
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, kClear);
  EXPECT_EQ(Items(), 0);
  Insert();
  EXPECT_EQ(Transact(QEL_COMMIT).triple, kClear);
  Insert();
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, kClear);
  EXPECT_EQ(Items(), 1);
  Insert();
  // Back to autocommit: the open transaction is committed.
  ASSERT_EQ(SetOption(QelSetAutocommit, 1).triple, kClear);
  EXPECT_EQ(AutoCommit, 1);
  EXPECT_EQ(Items(), 2);
  EXPECT_EQ(SetOption(QelSetAutocommit, 1).triple, kClear);
  EXPECT_EQ(SetOption(QelSetAutocommit, 2).triple, (QclTriple{3, 62, 0}));
}

// A commit, or switching autocommit back on, ends the transaction. With Hold 0 this clears
// ResultsPending and moves slot 0 to state 2; with Hold 1 the cursor stays open in state 3. The
// database is rebuilt on each pass, so the second pass does not see the first one's rows.
TEST_F(SessionTest, TransactionEndClosesCursorsUnlessHeld) {
  for (int hold : {0, 1}) {
    SCOPED_TRACE(hold);
    Engine(true);
    MakeDatabase("stores");
    RunIn("stores", {"create table items (n integer)", "insert into items values (1)"});
    Hold = hold;
    ASSERT_EQ(Connect("stores").triple, kClear);
    ASSERT_EQ(SetOption(QelSetAutocommit, 0).triple, kClear);
    QelReqAllocStmt(c_, 1);
    Next();
    IfxStmt[0].NbCols = 1;
    ASSERT_EQ(IFXSTMT(IFX_PREPARE, 0, "select n from items"), 0);
    ASSERT_EQ(IFXSTMT(IFX_DESCRIBE, 0, nullptr, 0), 0);
    ASSERT_EQ(IFXSTMT(IFX_EXECUTE, 0), 0);
    // Set by hand, as if the client still had rows to fetch, so the transaction end has an open
    // result to close or keep.
    IfxStmt[0].ResultsPending = 1;
    ASSERT_EQ(Transact(QEL_COMMIT).triple, kClear);
    EXPECT_EQ(IfxStmt[0].ResultsPending, hold);
    EXPECT_EQ(IfxSlotState(0), hold ? 3 : 2);
    // Switching autocommit on ends the transaction too.
    ASSERT_EQ(IFXSTMT(IFX_EXECUTE, 0), 0);
    IfxStmt[0].ResultsPending = 1;
    ASSERT_EQ(SetOption(QelSetAutocommit, 1).triple, kClear);
    EXPECT_EQ(IfxStmt[0].ResultsPending, hold);
  }
}

// On a database without a log, turning autocommit off is not supported and AutoCommit stays 1.
// Forcing AutoCommit to 0 makes commit reach the engine, which answers -256. AutoCommit is put
// back to 1 afterwards.
TEST_F(SessionTest, ADatabaseWithoutLogTakesNoTransaction) {
  ASSERT_EQ(Connect("plain").triple, kClear);
  EXPECT_EQ(SetOption(QelSetAutocommit, 0).triple, (QclTriple{4, 88, 0}));
  EXPECT_EQ(AutoCommit, 1);
  AutoCommit = 0; // as if a transaction had been open
  EXPECT_EQ(Transact(QEL_COMMIT).triple, (QclTriple{4, 56, -256}));
  EXPECT_EQ(Transact(QEL_ROLLBACK).triple, (QclTriple{4, 88, 0}));
  AutoCommit = 1;
}

struct OptionCase {
  const char *name;
  void (*set)(CSHandle, int);
  int value;
  QclTriple triple;
  void (*get)(CSHandle);
  int got;
};

// Each set is followed by a get, showing the value actually kept. A refused isolation level leaves
// the previous one. A column block below the minimum becomes 2000 with a 7 warning. A negative row
// block is held between -64 and -8 (-4 becomes -8, -100 becomes -64), and 0 becomes 1.
TEST_F(SessionTest, ConnectionOptions) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  const OptionCase cases[] = {
      {"access mode 0", QelSetAccessMode, 0, kNotSupported, QelGetAccessMode, 0},
      {"access mode 1", QelSetAccessMode, 1, kNotSupported, QelGetAccessMode, 0},
      {"access mode 5", QelSetAccessMode, 5, {3, 62, 0}, QelGetAccessMode, 0},
      {"isolation 2", QelSetTxnIsolation, 2, kClear, QelGetTxnIsolation, 2},
      {"isolation 4", QelSetTxnIsolation, 4, kClear, QelGetTxnIsolation, 4},
      {"isolation 8", QelSetTxnIsolation, 8, kNotSupported, QelGetTxnIsolation, 4},
      {"isolation 16", QelSetTxnIsolation, 16, kNotSupported, QelGetTxnIsolation, 4},
      {"isolation 3", QelSetTxnIsolation, 3, {3, 62, 0}, QelGetTxnIsolation, 4},
      {"isolation 1", QelSetTxnIsolation, 1, kClear, QelGetTxnIsolation, 1},
      {"column block 100", QelSetMaxColBlock, 100, {-3, 7, 0}, QelGetMaxColBlock, 2000},
      {"column block 5000", QelSetMaxColBlock, 5000, kClear, QelGetMaxColBlock, 5000},
      {"column block 1000000", QelSetMaxColBlock, 1000000, kClear, QelGetMaxColBlock, 1000000},
      {"row block -4", QelSetMaxRowBlock, -4, {-3, 7, 0}, QelGetMaxRowBlock, -8},
      {"row block -100", QelSetMaxRowBlock, -100, {-3, 7, 0}, QelGetMaxRowBlock, -64},
      {"row block -16", QelSetMaxRowBlock, -16, kClear, QelGetMaxRowBlock, -16},
      {"row block 0", QelSetMaxRowBlock, 0, {-3, 7, 0}, QelGetMaxRowBlock, 1},
      {"row block 25", QelSetMaxRowBlock, 25, kClear, QelGetMaxRowBlock, 25},
  };
  for (const OptionCase &k : cases) {
    SCOPED_TRACE(k.name);
    IfxAnswer set = SetOption(k.set, k.value);
    EXPECT_EQ(set.code, 2021);
    EXPECT_EQ(set.triple, k.triple);
    IfxAnswer got = Get(k.get);
    EXPECT_EQ(got.code, 2023);
    EXPECT_EQ(got.triple, kClear);
    EXPECT_EQ(got.body.Int2(), 3);
    EXPECT_EQ(got.body.Int4(), k.got);
  }
  // MaxDataSize stays 0 through the loop above; it only becomes 8192 once -8 is set here after the
  // loop, when MaxBlckSize is 2043.
  EXPECT_EQ(MaxDataSize, 0);
  QelSetMaxRowBlock(c_, -8);
  Next();
  EXPECT_EQ(MaxDataSize, 8192);
  EXPECT_EQ(MaxBlckSize, 2043);
}

// Statement 1 answers with the client's handle 8. A negative size gives a 7 warning and leaves 0;
// NoScan accepts only 0 and 1, so 2 keeps the previous 1.
TEST_F(SessionTest, StatementOptions) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  QelReqAllocStmt(c_, 8);
  Next();
  struct Case {
    void (*set)(CSHandle, int, int);
    int value;
    QclTriple triple;
    void (*get)(CSHandle, int);
    int got;
  } cases[] = {
      {QelSetMaxResultSize, 10, kClear, QelGetMaxResultSize, 10},
      {QelSetMaxResultSize, -1, {-3, 7, 0}, QelGetMaxResultSize, 0},
      {QelSetMaxColSize, 300, kClear, QelGetMaxColSize, 300},
      {QelSetMaxColSize, -5, {-3, 7, 0}, QelGetMaxColSize, 0},
      {QelSetNoScan, 1, kClear, QelGetNoScan, 1},
      {QelSetNoScan, 2, {3, 62, 0}, QelGetNoScan, 1},
      {QelSetNoScan, 0, kClear, QelGetNoScan, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.value);
    k.set(c_, 1, k.value);
    IfxAnswer set = Next();
    EXPECT_EQ(set.code, 2015);
    EXPECT_EQ(set.handle, 8);
    EXPECT_EQ(set.triple, k.triple);
    k.get(c_, 1);
    IfxAnswer got = Next();
    EXPECT_EQ(got.code, 2022);
    EXPECT_EQ(got.body.Int2(), 3);
    EXPECT_EQ(got.body.Int4(), k.got);
  }
}

// Each level's statement is first run directly to show the engine accepts it; the set request then
// records the level in QelTxn. Once the database is closed, the engine refuses the statement, so
// the set is not supported and QelTxn keeps 4.
TEST_F(SessionTest, IsolationLevelsRunTheirStatements) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  const int levels[] = {1, 2, 4};
  for (size_t i = 0; i < std::size(levels); i++) {
    SCOPED_TRACE(IsolationTexts[i]);
    esql::execute_immediate(IsolationTexts[i]);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(SetOption(QelSetTxnIsolation, levels[i]).triple, kClear);
    EXPECT_EQ(QelTxn, levels[i]);
  }
  // A statement the engine refuses (no database open) leaves the level.
  esql::close_database();
  EXPECT_EQ(SetOption(QelSetTxnIsolation, 2).triple, kNotSupported);
  EXPECT_EQ(QelTxn, 4);
}

struct QualifierCase {
  const char *name;
  std::string qualifier;
  QclTriple triple;
  const char *current; // CurQualif afterwards
  int ansi;
};

// Each change runs DATABASE, and Items then counts in the new database. An unquoted name is
// folded, and backslashes outside quotes are removed. Opening strict reads MODE ANSI again. A
// failed or refused change keeps strict, and a quoted name keeps its case. The qualifier get
// answers kind 0 with the text.
TEST_F(SessionTest, CurrentQualifierOnOnLine) {
  Config("[DENIED]\nplain,*,*\n");
  ASSERT_EQ(Connect("stores").triple, kClear);
  const QualifierCase cases[] = {
      {"same name in another case", "STORES", kClear, "stores", 0},
      {"another database", "shop", kClear, "shop", 0},
      {"backslashes outside quotes go", "st\\ores", kClear, "stores", 0},
      {"MODE ANSI read again", "strict", kClear, "strict", 1},
      {"no such database", "nosuch", {4, 62, 0}, "strict", 1},
      {"a name of 40", std::string(40, 'a'), {4, 62, 0}, "strict", 1},
      {"refused", "plain", {3, 56, 3005}, "strict", 1},
      {"refused quoted", "\"PLAIN\"", {3, 56, 3005}, "strict", 1},
      {"quoted keeps its case", "\"Shop\"", kClear, "\"Shop\"", 0},
  };
  for (const QualifierCase &k : cases) {
    SCOPED_TRACE(k.name);
    IfxAnswer a = SetQualifier(k.qualifier);
    EXPECT_EQ(a.code, 2021);
    EXPECT_EQ(a.triple, k.triple);
    EXPECT_EQ(CurQualif, k.current);
    EXPECT_EQ(*QelDBName, k.current);
    EXPECT_EQ(QelIsAnsi, k.ansi);
    EXPECT_EQ(QelIsConnected, 1);
    EXPECT_EQ(Items(), 0);              // the current database answers
    if (QelIsAnsi) esql::commit_work(); // the query began a MODE ANSI transaction
    IfxAnswer got = Get(QelGetCurrentQualifier);
    EXPECT_EQ(got.triple, kClear);
    EXPECT_EQ(got.body.Int2(), 0);
    EXPECT_EQ(got.body.NTS(), k.current);
  }
}

// With a transaction open, the engine keeps stores. Once stores is deleted, neither the new
// DATABASE nor the reopening of the old one succeeds, so the session is left disconnected. On SE,
// both setting and getting the qualifier are not supported, and the get carries empty text.
TEST_F(SessionTest, CurrentQualifierEdges) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  // A transaction open: the engine keeps the database.
  ASSERT_EQ(SetOption(QelSetAutocommit, 0).triple, kClear);
  EXPECT_EQ(SetQualifier("shop").triple, (QclTriple{4, 56, -535}));
  EXPECT_EQ(CurQualif, "stores");
  ASSERT_EQ(SetOption(QelSetAutocommit, 1).triple, kClear);
  // The previous database gone: neither DATABASE opens one.
  std::filesystem::remove_all(dataDir_ + "/dbs/stores");
  EXPECT_EQ(SetQualifier("nosuch").triple, (QclTriple{4, 62, 0}));
  EXPECT_EQ(QelIsConnected, 0);
  EXPECT_EQ(SetOption(QelSetTxnIsolation, 2).triple, kNoStatement);

  // On SE the database does not change.
  Engine(false);
  MakeDatabase("se");
  ASSERT_EQ(Connect("se").triple, kClear);
  EXPECT_EQ(SetQualifier("se").triple, kNotSupported);
  IfxAnswer got = Get(QelGetCurrentQualifier);
  EXPECT_EQ(got.triple, kNotSupported);
  EXPECT_EQ(got.body.Int2(), 0);
  EXPECT_EQ(got.body.NTS(), "");
}

// A table in another database is refused with -387 when a connect to that database would be,
// whatever the case of its name; strict, which is not denied, answers 0. The code kept is the
// first nonzero one from prepare, open or fetch.
TEST_F(SessionTest, AnotherDatabaseIsReachedOnlyWhereAConnectCould) {
  Config("[DENIED]\nshop,alice,*\n");
  ASSERT_EQ(Connect("stores").triple, kClear);
  const struct {
    const char *sql;
    int code;
  } cases[] = {
      {"select count(*) from shop:items", -387},
      {"select count(*) from SHOP:items", -387},
      {"select count(*) from strict:items", 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.sql);
    // The first statement that fails tells why.
    int code = 0;
    esql::prepare("xq", k.sql);
    code = sqlca.sqlcode;
    if (code == 0) {
      esql::declare("xc", "xq");
      esql::open("xc");
      code = sqlca.sqlcode;
    }
    int32_t n = -1;
    sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
    if (code == 0) {
      esql::fetch_into("xc", &v, 1);
      code = sqlca.sqlcode;
      esql::close("xc");
    }
    EXPECT_EQ(code, k.code);
  }
}

// A statement prepared while shop is allowed is checked again on every execute. Once the config
// denies shop, each run fails with -387. Clearing both lists lets it run again. Each run closes
// the cursor, so the same statement can execute again.
TEST_F(SessionTest, AnotherDatabaseIsCheckedAgainWhenAPreparedStatementRuns) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  const struct {
    const char *sql;
    QclTriple allowed;
  } cases[] = {
      {"select n from shop:items", kClear},
      {"select s.n from items s, shop:items p where s.n = p.n", kClear},
      {"insert into shop:items values (1)", kClear},
      {"update shop:items set n = n", {-3, 9, 0}}, // 01S04: the two rows inserted
  };
  int handle = 0;
  for (const auto &k : cases) {
    SCOPED_TRACE(k.sql);
    allowedtrio.clear();
    deniedtrio.clear();
    QelReqAllocStmt(c_, ++handle);
    ASSERT_EQ(Next().triple, kClear);
    std::string text = k.sql;
    // Each statement gets its own client handle and its own prepared text for the four runs below.
    QelReqPrepare(c_, handle, text.data(), 1014);
    ASSERT_EQ(Next().triple, kClear);
    auto run = [&] {
      QelReqExecute(c_, handle, 1008);
      QclTriple t = Next().triple;
      QelReqFreeStmt(c_, handle, QEL_CLOSE);
      EXPECT_EQ(Next().triple, kClear);
      return t;
    };
    EXPECT_EQ(run(), k.allowed);

    // Refused since it was prepared: each run asks again.
    Config("[DENIED]\nshop,alice,*\n");
    EXPECT_EQ(run(), (QclTriple{4, 56, -387}));
    EXPECT_EQ(run(), (QclTriple{4, 56, -387}));
    allowedtrio.clear();
    deniedtrio.clear();
    EXPECT_EQ(run(), k.allowed);
    EXPECT_TRUE(NothingMore());
  }
}

// {fn DATABASE()} is replaced by the current qualifier in quotes, so it follows SetQualifier.
// Thirteen statements are allocated, so that statement 13 exists for the cursor name set below.
// The money prefix and its length are checked to agree and to be set while connected.
TEST_F(SessionTest, TheTranslationReadsTheSession) {
  ASSERT_EQ(Connect("stores").triple, kClear);
  EXPECT_EQ(QelTranslateStatement("SELECT {fn DATABASE()} FROM t", true).text,
            "SELECT  'stores'  FROM t");
  ASSERT_EQ(SetQualifier("shop").triple, kClear);
  EXPECT_EQ(QelTranslateStatement("SELECT {fn DATABASE()} FROM t", true).text,
            "SELECT  'shop'  FROM t");
  for (int i = 0; i < 13; i++) {
    QelReqAllocStmt(c_, i);
    Next();
  }
  // A cursor name no slot holds stays as written, until one does.
  EXPECT_EQ(QelTranslateStatement("DELETE FROM t WHERE CURRENT OF c12", true).text,
            "DELETE FROM t WHERE CURRENT OF c12");
  std::string name = "c12";
  QelReqSetCursorName(c_, 13, name.data());
  ASSERT_EQ(Next().triple, kClear);
  EXPECT_EQ(QelTranslateStatement("DELETE FROM t WHERE CURRENT OF c12", true).text,
            "DELETE FROM t WHERE CURRENT OF cursor21");
  EXPECT_EQ(QelTranslateStatement("DELETE FROM t WHERE CURRENT OF SQL_CURIFX3", true).text,
            "DELETE FROM t WHERE CURRENT OF cursor3");
  EXPECT_EQ(lenmoney, static_cast<int>(prefixmoney.size()));
  EXPECT_FALSE(prefixmoney.empty());
}

} // namespace
