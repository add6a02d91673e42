// Faults around the real Oracle agent: an agent killed with SIGKILL inside
// a manual-commit transaction or inside a long fetch, a client that
// vanishes (its sockets closed, or silent past the watchdog), and a full
// disk.  Afterwards the work that was not committed is gone, every
// committed row is there, the database passes SQLite's integrity check
// through the core, no lock is left, and the other sessions carry on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent_watch.h"
#include "oraadmin.h"

namespace {

constexpr short kAutoCommit = 102;
constexpr short kCommit = 0, kRollback = 1;

bool Good(const QclAnswer &a) {
  return a.ok && a.triple().component != 3 && a.triple().component != 4;
}

class FaultTest : public WatchedAgentTest {
protected:
  void SetUp() override {
    WatchedAgentTest::SetUp();
    ASSERT_EQ(RunSql("CREATE TABLE items (id NUMBER(10) PRIMARY KEY, owner VARCHAR2(10), body "
                     "VARCHAR2(2000))"),
              0);
  }
  void TearDown() override { WatchedAgentTest::TearDown(); }

  // The database's data file.
  std::string DataFile() {
    ora::DbPaths paths;
    EXPECT_TRUE(ora::locateDatabase(Home().c_str(), kDatabase, paths));
    return paths.data;
  }

  // SQLite's integrity check of the data file, through the core.
  std::string IntegrityCheck() {
    dbc::Database db;
    if (!db.open(DataFile(), false, true).ok()) return "cannot open";
    dbc::Statement st;
    if (!st.prepare(db.handle(), "PRAGMA integrity_check").ok()) return "cannot check";
    std::string out;
    while (st.step() == SQLITE_ROW) out += std::string(st.text(0));
    return out;
  }

  // Inserts rows from..to (owner, a body of size bytes) in the session's
  // transaction; false at the first refusal.
  static bool Insert(QelClient &c, int from, int to, const std::string &owner, size_t size = 100) {
    for (int id = from; id <= to; id++) {
      QclAnswer a = c.ExecDirect(1, "INSERT INTO items VALUES (" + std::to_string(id) + ", '" +
                                        owner + "', '" + std::string(size, 'b') + "')");
      if (!Good(a)) return false;
    }
    return true;
  }

  // A statement that must get through while others may hold the lock for a
  // moment: retried on refusal, a bounded number of times.
  static bool Eventually(QelClient &c, const std::string &sql) {
    QclAnswer a;
    for (int attempt = 0; attempt < 100; attempt++) {
      a = c.ExecDirect(1, sql);
      if (Good(a)) return true;
      usleep(50000);
    }
    ADD_FAILURE() << sql << ": (" << a.triple().component << ", " << a.triple().odbcIndex << ", "
                  << a.triple().native << ")";
    return false;
  }

  // A manual-commit session with statement 1 and rows from..to committed.
  watch::Session Writer(int from, int to, const std::string &owner) {
    watch::Session s = Open();
    EXPECT_TRUE(Good(s.client->SetConnectOption(kAutoCommit, 0)));
    EXPECT_TRUE(Good(s.client->AllocStmt(1)));
    if (to >= from) {
      EXPECT_TRUE(Insert(*s.client, from, to, owner));
      EXPECT_TRUE(Good(s.client->Transact(kCommit)));
    }
    return s;
  }

  // The session's agent and watchdog are gone (a kill ends the agent, the
  // watchdog must follow on its own).
  static void ExpectGone(watch::Session &s) {
    std::string agent = watch::Ending(s.agent), dog = watch::Ending(s.watchdog, 20000);
    EXPECT_NE(agent, "running");
    EXPECT_TRUE(watch::Clean(dog) || dog == "gone") << dog;
  }
};

TEST_F(FaultTest, AgentKilledInsideATransactionLosesOnlyItsUncommittedWork) {
  StartWatched();
  watch::Session other = Writer(1, 0, "B");
  watch::Session victim = Writer(1, 20, "A");
  ASSERT_TRUE(Insert(*victim.client, 21, 40, "A")); // not committed
  ASSERT_EQ(kill(victim.agent, SIGKILL), 0);
  ExpectGone(victim);

  // The other session goes on writing: no lock was left behind.
  ASSERT_TRUE(Eventually(*other.client, "INSERT INTO items VALUES (100, 'B', 'x')"));
  ASSERT_TRUE(Good(other.client->Transact(kCommit)));
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'A'"), "20");
  EXPECT_EQ(QueryValue("SELECT MAX(id) FROM items WHERE owner = 'A'"), "20");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'B'"), "1");
  EXPECT_EQ(IntegrityCheck(), "ok");
}

TEST_F(FaultTest, AgentKilledInsideALongFetchLosesNothing) {
  StartWatched();
  { watch::Session w = Writer(1, 2000, "A"); }
  watch::Session other = Writer(1, 0, "B");
  watch::Session victim = Open();
  ASSERT_TRUE(Good(victim.client->AllocStmt(1)));
  ASSERT_TRUE(Good(victim.client->ExecDirect(1, "SELECT id, body FROM items ORDER BY id")));
  std::atomic<int> fetched{0};
  std::thread reader([&] {
    QclAnswer rows;
    while (victim.client->FetchLineInto(1, rows) && !rows.rows.empty()) fetched++;
  });
  for (int waited = 0; fetched == 0 && waited < 10000; waited += 5) usleep(5000);
  ASSERT_EQ(kill(victim.agent, SIGKILL), 0);
  reader.join();
  EXPECT_GT(fetched, 0);
  // The message layer keeps a broken connection's error for the whole
  // process; this process's other session is sound.
  cserrno = 0;
  CSabort = 0;
  ExpectGone(victim);

  ASSERT_TRUE(Eventually(*other.client, "UPDATE items SET owner = 'C' WHERE id = 1"));
  ASSERT_TRUE(Good(other.client->Transact(kCommit)));
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items"), "2000");
  EXPECT_EQ(QueryValue("SELECT owner FROM items WHERE id = 1"), "C");
  EXPECT_EQ(IntegrityCheck(), "ok");
}

TEST_F(FaultTest, ClientThatClosesItsSocketsEndsItsAgentAndLeavesNoLock) {
  StartWatched();
  watch::Session gone = Writer(1, 5, "A");
  ASSERT_TRUE(Insert(*gone.client, 6, 10, "A")); // holds the write lock
  int first = -1, second = -1, r, w;
  ASSERT_EQ(GetSockets(gone.client->handle(), &r, &w, &first, &second), 1);
  shutdown(r, SHUT_RDWR);
  if (first >= 0) shutdown(first, SHUT_RDWR);
  std::string agent = watch::Ending(gone.agent), dog = watch::Ending(gone.watchdog, 20000);
  EXPECT_TRUE(watch::Clean(agent)) << agent;
  EXPECT_TRUE(watch::Clean(dog) || dog == "gone") << dog;

  watch::Session next = Writer(11, 12, "B");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'A'"), "5");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'B'"), "2");
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// The shortest watchdog the options allow: pings every 10 s, no silence
// forgiven.  A client that answers nothing is taken for dead.
TEST_F(FaultTest, SilentClientIsEndedByTheWatchdogAndLeavesNoLock) {
  StartWatched({"-timer=10", "-redo=0"});
  watch::Session silent = Writer(1, 5, "A");
  ASSERT_TRUE(Insert(*silent.client, 6, 10, "A")); // holds the write lock
  // From now on the client reads and writes nothing.
  std::string agent = watch::Ending(silent.agent, 40000),
              dog = watch::Ending(silent.watchdog, 20000);
  EXPECT_TRUE(watch::Clean(agent)) << agent;
  EXPECT_TRUE(watch::Clean(dog) || dog == "gone") << dog;

  watch::Session next = Writer(11, 12, "B");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'A'"), "5");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items WHERE owner = 'B'"), "2");
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// The database's directory on a file system of a few hundred kilobytes
// (a tmpfs, which needs the right to mount: skipped without it).
TEST_F(FaultTest, FullDiskGivesAnErrorAnswerAndLosesNoCommittedRow) {
  const std::string dir = std::filesystem::path(DataFile()).parent_path();
  const std::string saved = Home() + "/saved";
  std::filesystem::copy(dir, saved, std::filesystem::copy_options::recursive);
  if (mount("zorfull", dir.c_str(), "tmpfs", 0, "size=400k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  for (const auto &entry : std::filesystem::directory_iterator(saved))
    std::filesystem::copy(entry.path(), dir / entry.path().filename());

  StartWatched();
  watch::Session s = Writer(1, 20, "A");
  // Rows of 2000 bytes until the file system is full: the insert or the
  // commit is refused with an error answer.
  QclAnswer refused;
  int id = 21;
  for (; id < 1000; id++) {
    QclAnswer a = s.client->ExecDirect(1, "INSERT INTO items VALUES (" + std::to_string(id) +
                                              ", 'A', '" + std::string(2000, 'f') + "')");
    if (Good(a) && id % 10 == 0) a = s.client->Transact(kCommit);
    if (!Good(a)) {
      refused = a;
      break;
    }
  }
  ASSERT_LT(id, 1000) << "the file system never filled";
  EXPECT_TRUE(refused.ok) << "no answer: the session ended";
  EXPECT_TRUE(refused.triple().component == 3 || refused.triple().component == 4)
      << refused.triple().component;
  // The session goes on: what it cannot keep it rolls back.
  EXPECT_TRUE(Good(s.client->Transact(kRollback)));
  int committed = (id - 1) / 10 * 10; // the last commit that was answered
  if (committed < 20) committed = 20;
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM items"), std::to_string(committed));
  EXPECT_EQ(IntegrityCheck(), "ok");
  EXPECT_EQ(ServesOrEndedCleanly(s), "serves");
}

} // namespace
