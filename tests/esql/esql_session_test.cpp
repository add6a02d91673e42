// Databases, warning flags and transactions.
#include "catalog_texts.h"
#include "esqlfixture.h"
#include "other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

TEST_F(EsqlTest, DatabaseNamesAreCheckedBeforeTheyReachAPath) {
  ASSERT_EQ(esql::createDatabase("sales", true, false), "");
  // An 18-character name is made here and opens; the 19-character name in the cases is refused.
  ASSERT_EQ(esql::createDatabase("a23456789012345678", true, false), "");
  // A file where ../x would lead, and a directory of the right shape
  // outside dbs/: neither may be reached.
  std::filesystem::create_directories(home_ + "/x");
  const struct {
    const char *name;
    int code;
  } cases[] = {
      {"sales", 0},
      {"\"sales\"", 0},
      {"a23456789012345678", 0},
      {"a234567890123456789", -329},
      {"", -329},
      {"missing", -329},
      {"../x", -329},
      {"/etc/passwd", -329},
      {"\"\"", -329},
      {"\"sales", -329},
      {"sales x", -329},
  };
  // Valid names may be written in double quotes. An empty name, a lone or empty quote, a space, a
  // parent step or an absolute path all fail with -329 and open nothing.
  for (const auto &c : cases) {
    esql::database(c.name);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.name;
  }
  // The DATABASE statement applies the same checks, and a DATABASE with no name is refused.
  esql::execute_immediate("DATABASE ../x");
  EXPECT_EQ(sqlca.sqlcode, -329);
  esql::execute_immediate("database sales");
  EXPECT_EQ(sqlca.sqlcode, 0);
  esql::execute_immediate("DATABASE");
  EXPECT_EQ(sqlca.sqlcode, -329);
}

TEST_F(EsqlTest, DatabaseNeverCreatesAndSetsTheFlags) {
  esql::database("nothere");
  EXPECT_EQ(sqlca.sqlcode, -329);
  // A failed open leaves no directory behind under dbs/.
  EXPECT_FALSE(std::filesystem::exists(home_ + "/dbs/nothere"));
  const struct {
    bool online, logging, ansi;
    // Across these cases, flag 1 is set for logging, flag 2 for ANSI and flag 3 when the engine is
    // online. Flag 0 is set whenever any of the others is.
    const char *flags; // warning flags 0 to 3
  } cases[] = {
      {true, false, false, "W  W"},  {true, true, false, "WW W"},  {true, true, true, "WWWW"},
      {false, false, false, "    "}, {false, true, false, "WW  "}, {false, true, true, "WWW "},
  };
  int n = 0;
  for (const auto &c : cases) {
    // The engine is set up again for each case, so the online setting applies to the database made
    // next.
    ASSERT_EQ(esql::initEngine(c.online, "7.31"), "");
    std::string name = "db" + std::to_string(n++);
    ASSERT_EQ(esql::createDatabase(name, c.logging, c.ansi), "");
    esql::database(name);
    ASSERT_EQ(sqlca.sqlcode, 0);
    std::string flags = {sqlca.sqlwarn.sqlwarn0, sqlca.sqlwarn.sqlwarn1, sqlca.sqlwarn.sqlwarn2,
                         sqlca.sqlwarn.sqlwarn3};
    EXPECT_EQ(flags, c.flags) << name;
  }
}

TEST_F(EsqlTest, CreatedDatabasesAreNotWritableByOthers) {
  ASSERT_EQ(esql::createDatabase("sales", true, false), "");
  for (const char *f : {"/dbs/sales", "/dbs/sales/data.db", "/dbs/sales/flags"}) {
    struct stat sb;
    ASSERT_EQ(stat((home_ + f).c_str(), &sb), 0) << f;
    EXPECT_EQ(sb.st_mode & S_IWOTH, 0u) << f;
  }
  // Making a database under a name that is taken fails, as does a name with a parent step.
  EXPECT_NE(esql::createDatabase("sales", true, false), "");
  EXPECT_NE(esql::createDatabase("../evil", true, false), "");
}

// Two accounts of one group use the group's database at once, whichever
// opened it first: every file of the database takes the directory's group.
TEST_F(EsqlTest, MembersOfTheGroupUseItsDatabaseAtOnce) {
  // The test runs processes under other uids and gids, which needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root (processes of other users)";
  const gid_t group = 47100;
  const uid_t owner = 47101, first = 47102, second = 47103;
  // Opens home_, dbs/ and the engine file to the other accounts, so the later check of the
  // database directory's own mode is what limits access.
  chmod(home_.c_str(), 0755);
  chmod((home_ + "/dbs").c_str(), 0777);
  chmod((home_ + "/engine.conf").c_str(), 0644);
  int code = 0;
  {
    OtherUser maker(owner, group, {group}, [](int *sqlcode) {
      if (!esql::createDatabase("shared", true, false).empty()) return 1;
      esql::database("shared");
      esql::execute_immediate("create table t (k integer)");
      *sqlcode = sqlca.sqlcode;
      esql::close_database();
      return *sqlcode == 0 ? 0 : 2;
    });
    ASSERT_EQ(maker.Result(&code), 0) << code;
  }
  struct stat dir;
  ASSERT_EQ(stat((home_ + "/dbs/shared").c_str(), &dir), 0);
  // The maker's directory gets mode 2770: group read, write and search plus set-group-id, so files
  // made inside take the directory's group.
  EXPECT_EQ(dir.st_mode & 07777, 02770u);
  EXPECT_EQ(dir.st_gid, group);
  // Each one's own group first, the database's group beside it.
  auto session = [](int k, bool wait) {
    // Returns 0 with *sqlcode set to the row count. A nonzero result names the step that failed: 1
    // open, 2 insert, 3 wait, 4 fetch. With wait set, the session pauses after its insert, still
    // holding the database open.
    return [k, wait](int *sqlcode) {
      esql::database("shared");
      if ((*sqlcode = sqlca.sqlcode) != 0) return 1;
      esql::execute_immediate("insert into t values (" + std::to_string(k) + ")");
      if ((*sqlcode = sqlca.sqlcode) != 0) return 2;
      if (wait && !OtherUser::Wait()) return 3;
      esql::prepare("q", "select count(*) from t");
      esql::declare("c", "q");
      esql::open("c");
      int32_t n = 0;
      // Binds n as a 4-byte integer target for the single count column.
      sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
      esql::fetch_into("c", &v, 1);
      if ((*sqlcode = sqlca.sqlcode) != 0) return 4;
      esql::close("c");
      esql::close_database();
      *sqlcode = n;
      return 0;
    };
  };
  // As made now, and as earlier releases made it (without set-group-id:
  // the first session gives the files it made the directory's group).
  for (int round = 1; round <= 2; round++) {
    // Round 2 removes set-group-id. The files checked next must still carry the database's group,
    // with the first session giving its files that group.
    if (round == 2) chmod((home_ + "/dbs/shared").c_str(), 0770);
    OtherUser a(first, first, {first, group}, session(round * 10 + 1, true));
    // The first session holds the database open, its journals made.
    ASSERT_TRUE(a.Ready()) << round;
    for (const char *f : {"data.db", "data.db-wal", "data.db-shm", "flags"}) {
      struct stat sb;
      ASSERT_EQ(stat((home_ + "/dbs/shared/" + f).c_str(), &sb), 0) << f;
      EXPECT_EQ(sb.st_gid, group) << f << " " << round;
    }
    {
      OtherUser b(second, second, {second, group}, session(round * 10 + 2, false));
      EXPECT_EQ(b.Result(&code), 0) << code << " " << round;
      // Rows stay between rounds, so round 1 counts its 2 rows and round 2 counts those plus its
      // own 2, giving 4.
      EXPECT_EQ(code, round * 2); // the first one's row and its own
    }
    // Lets the first session go on past its wait to count the rows and close.
    a.Resume();
    EXPECT_EQ(a.Result(&code), 0) << code << " " << round;
    EXPECT_EQ(code, round * 2);
  }
}

TEST_F(EsqlTest, StatementsNeedAnOpenDatabase) {
  esql::prepare("q", "select 1");
  EXPECT_EQ(sqlca.sqlcode, -349);
  esql::execute_immediate("create table t (a int)");
  EXPECT_EQ(sqlca.sqlcode, -349);
  esql::begin_work();
  EXPECT_EQ(sqlca.sqlcode, -349);
  // Closing with no database open also gives -349.
  esql::close_database();
  EXPECT_EQ(sqlca.sqlcode, -349);
  use("sales");
  esql::close_database();
  EXPECT_EQ(sqlca.sqlcode, 0);
  // After a close, statements again need a database.
  esql::prepare("q", "select 1");
  EXPECT_EQ(sqlca.sqlcode, -349);
}

TEST_F(EsqlTest, TransactionCodes) {
  ASSERT_EQ(esql::createDatabase("nolog", false, false), "");
  use("logged");
  struct Step {
    void (*call)();
    int code;
  };
  const Step logged[] = {
      {esql::commit_work, -255}, {esql::rollback_work, -255}, {esql::begin_work, 0},
      {esql::begin_work, -535},  {esql::commit_work, 0},      {esql::commit_work, -255},
      {esql::begin_work, 0},     {esql::rollback_work, 0},    {esql::rollback_work, -255},
  };
  for (size_t i = 0; i < std::size(logged); i++) {
    logged[i].call();
    EXPECT_EQ(sqlca.sqlcode, logged[i].code) << "step " << i;
  }
  // In a database without logging, every transaction call and statement, in any letter case, gives
  // -256.
  esql::database("nolog");
  ASSERT_EQ(sqlca.sqlcode, 0);
  for (auto call : {esql::begin_work, esql::commit_work, esql::rollback_work}) {
    call();
    EXPECT_EQ(sqlca.sqlcode, -256);
  }
  for (const char *t : {"BEGIN WORK", "commit work", "Rollback Work"}) {
    esql::execute_immediate(t);
    EXPECT_EQ(sqlca.sqlcode, -256) << t;
  }
  // SQLite's own transaction statements are not the client's to use.
  for (const char *t : {"BEGIN", "COMMIT", "SAVEPOINT a"}) {
    esql::execute_immediate(t);
    EXPECT_LT(sqlca.sqlcode, 0) << t;
  }
  // All isolation statements in IsolationTexts succeed, and so does CURSOR STABILITY.
  for (const char *t : IsolationTexts) {
    esql::execute_immediate(t);
    EXPECT_EQ(sqlca.sqlcode, 0) << t;
  }
  esql::execute_immediate("SET ISOLATION TO CURSOR STABILITY");
  EXPECT_EQ(sqlca.sqlcode, 0);
}

TEST_F(EsqlTest, RollbackUndoesAndCommitKeeps) {
  use("sales");
  run("create table t (a integer)");
  run("begin work");
  run("insert into t values (1)");
  run("rollback work");
  run("begin work");
  run("insert into t values (2)");
  run("commit work");
  esql::prepare("q", "select sum(a), count(*) from t");
  esql::declare("c", "q");
  esql::open("c");
  int32_t sum = 0, count = 0;
  sqlvar_struct v[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&sum), nullptr, nullptr},
                        {CLONGTYPE, 4, reinterpret_cast<char *>(&count), nullptr, nullptr}};
  esql::fetch_into("c", v, 2);
  EXPECT_EQ(sqlca.sqlcode, 0);
  // The rolled-back 1 is gone and only the committed 2 remains, so the sum is 2 and the count is
  // 1.
  EXPECT_EQ(sum, 2);
  EXPECT_EQ(count, 1);
}

TEST_F(EsqlTest, DatabaseSwitchInATransactionChangesNothing) {
  ASSERT_EQ(esql::createDatabase("other", true, false), "");
  use("sales");
  run("create table t (a integer)");
  run("begin work");
  run("insert into t values (1)");
  esql::database("other");
  // Inside a transaction, both switching and closing fail with -535 and keep the current database.
  EXPECT_EQ(sqlca.sqlcode, -535);
  esql::close_database();
  EXPECT_EQ(sqlca.sqlcode, -535);
  // Still the same database and transaction.
  run("insert into t values (2)");
  run("rollback work");
  esql::prepare("q", "select count(*) from t");
  esql::declare("c", "q");
  esql::open("c");
  int32_t n = -1;
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
  esql::fetch_into("c", &v, 1);
  // The rollback removes both inserts, including the one made after the refused switch; the table
  // itself was created before BEGIN and stays.
  EXPECT_EQ(n, 0);
  esql::close("c");
  // With the transaction ended, the switch now succeeds.
  esql::database("other");
  EXPECT_EQ(sqlca.sqlcode, 0);
}

TEST_F(EsqlTest, CursorsWithoutHoldCloseAtTransactionEnd) {
  use("sales");
  run("create table t (a integer)");
  run("insert into t values (1)");
  run("insert into t values (2)");
  esql::prepare("q", "select a from t order by a");
  esql::declare("plain", "q");
  esql::prepare("q2", "select a from t order by a");
  esql::declare("held", "q2", true);
  run("begin work");
  esql::open("plain");
  esql::open("held");
  int32_t a = 0;
  sqlvar_struct v = {CLONGTYPE, 4, reinterpret_cast<char *>(&a), nullptr, nullptr};
  esql::fetch_into("plain", &v, 1);
  esql::fetch_into("held", &v, 1);
  run("commit work");
  esql::fetch_into("plain", &v, 1);
  // The cursor without hold was closed by the commit, so its next fetch gives -400. The held
  // cursor keeps its place and gives the second row.
  EXPECT_EQ(sqlca.sqlcode, -400);
  esql::fetch_into("held", &v, 1);
  EXPECT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(a, 2);
}

} // namespace

// The name a database is opened under: as it was made, whatever case and
// quotes a caller writes it with.
TEST_F(EsqlTest, DatabaseNameIsTheNameAsMade) {
  ASSERT_EQ(esql::createDatabase("Stores", true, false), "");
  const struct {
    const char *written, *name;
  } cases[] = {{"stores", "Stores"}, {"\"STORES\"", "Stores"}, {"Stores", "Stores"},
               {"nosuch", "nosuch"}, {"\"NoSuch\"", "NoSuch"}, {"../x", "../x"},
               {"\"\"", ""}};
  for (const auto &c : cases) EXPECT_EQ(esql::databaseName(c.written), c.name) << c.written;
}

// A statement that the interrupt check ends fails with -213; without the
// check the same statement runs to its end.
TEST_F(EsqlTest, AnInterruptEndsTheRunningStatement) {
  use("sales");
  run("create table t (a integer)");
  for (int i = 0; i < 10; i++) run(("insert into t values (" + std::to_string(i) + ")").c_str());
  // An eight-way self-join of 10 rows makes 10^8 combinations, so the fetch is still running when
  // the interrupt check is consulted.
  const char *slow = "select count(*) from t a, t b, t c, t d, t e, t f, t g, t h";
  // The check always answers 1, so the first time it is consulted the statement ends.
  esql::setInterruptCheck([] { return 1; });
  esql::prepare("q", slow);
  esql::declare("c", "q");
  esql::open("c");
  int32_t n = 0;
  sqlvar_struct v{CLONGTYPE, 4, reinterpret_cast<char *>(&n), nullptr, nullptr};
  esql::fetch_into("c", &v, 1);
  // Clearing the check before the assertions lets the later statements run to completion.
  esql::setInterruptCheck(nullptr);
  EXPECT_EQ(sqlca.sqlcode, -213);
  char text[1024];
  ASSERT_EQ(rgetmsg(-213, text, sizeof text), 0);
  EXPECT_STREQ(text, "Statement interrupted by user (%s).\n");
  esql::close("c");
  // With no check set, a smaller join runs through to the end.
  run("select count(*) from t a, t b");
}
