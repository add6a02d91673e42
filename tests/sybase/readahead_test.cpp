// Reading ahead: after an answer that leaves more rows, the agent fetches
// the next answer's rows while the client is busy.  Every request sequence
// must put the same bytes on the wire with reading ahead on and off; the
// rows held must be dropped by whatever ends the result, and data from the
// client must stop the reading.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../common/reading_ahead.h"
#include "session_pair.h"
#include "sybtest.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using zortest::AheadScript;
using zortest::Answers;
using S = zortest::AheadStep;

class SybaseReadAhead : public ::testing::Test {
public:
  // The runner's calls (reading_ahead.h).
  static constexpr int kPieceBytes = 100;
  CSHandle AheadConnection() const { return pair_.handle; }
  // What the agent sends while call runs (in a thread of its own, so that
  // an answer larger than the socket's buffers is read as it comes).
  template <typename Call> std::string Answer(Call call) {
    std::atomic<bool> done{false};
    std::thread agent([&] {
      call();
      done = true;
    });
    std::string all;
    char buffer[65536];
    for (bool finished = false; !finished;) {
      finished = done.load();
      pollfd p = {pair_.client(), POLLIN, 0};
      while (poll(&p, 1, finished ? 0 : 10) == 1) {
        const ssize_t n = recv(pair_.client(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
      }
    }
    agent.join();
    return all;
  }
  // A statement for the script and one for its writes (handles 5 and 6).
  int AheadOpen(const AheadScript &script, Answers &out) {
    MaxRowBlock = script.rowBlock;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    const int s = Alloc(5);
    writer_ = Alloc(6);
    std::string text = script.sql;
    const CSHandle c = pair_.handle;
    out.push_back(Answer([&] { QelReqPrepare(c, s, text.data(), QEL_REQ_PREPARE); }));
    MaxRowBlock = 0;
    out.push_back(Answer([&] { QelReqExecute(c, s, QEL_REQ_EXECUTE); }));
    return s;
  }
  bool AheadFetch(int s, Answers &out) {
    out.push_back(Answer([&] { QelReqFetchLine(pair_.handle, s); }));
    return !QelSlot(s)->ResultsPending;
  }
  // kWrite: the script's write, executed directly on the other statement.
  void AheadRequest(int, const AheadScript &script, const S &step, Answers &out) {
    ASSERT_EQ(step.kind, S::kWrite);
    std::string write = script.write;
    out.push_back(Answer(
        [&] { QelReqExecDirect(pair_.handle, writer_, write.data(), 0, 1, nullptr, 0, 0); }));
  }
  static int64_t AheadHeld(int s) {
    const SybReadAhead &a = QelSlot(s)->Ahead;
    return static_cast<int64_t>(a.Rcs.size() - a.Next);
  }
  void AheadFinish(int s, const AheadScript &, Answers &out) {
    out.push_back(Answer([&] { QelReqFreeStmt(pair_.handle, writer_, QEL_DROP); }));
    out.push_back(Answer([&] { QelReqFreeStmt(pair_.handle, s, QEL_DROP); }));
    EXPECT_TRUE(QelTakeErrors().empty());
  }

protected:
  void SetUp() override {
    QelReadAheadOn = true;
    ASSERT_TRUE(SybConnectSa(pair_));
    QelTakeErrors();
  }
  void TearDown() override {
    for (const std::string &table : tables_) Run("drop table " + table);
    QelReadAheadOn = true;
    MaxRowBlock = 0;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    QelReqDisconnect(pair_.handle);
    Answer();
    QelTakeErrors();
  }

  // Everything the agent has sent: a handler has written its whole answer
  // when it returns.
  std::string Answer() {
    std::string all;
    char buffer[65536];
    for (;;) {
      pollfd p = {pair_.client(), POLLIN, 0};
      if (poll(&p, 1, 0) != 1) return all;
      const ssize_t n = recv(pair_.client(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return all;
      all.append(buffer, static_cast<size_t>(n));
    }
  }

  // Makes a table that the test's end drops.
  void Create(const std::string &table, const std::string &columns) {
    Run("create table " + table + " (" + columns + ")");
    tables_.push_back(table);
  }

  // Runs sql as a language command on a command of its own.
  void Run(const std::string &sql) {
    CS_COMMAND *cmd = nullptr;
    ASSERT_EQ(ct_cmd_alloc(Connection, &cmd), CS_SUCCEED);
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED) << sql;
    CS_INT type = 0;
    CS_RETCODE rc;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) EXPECT_NE(type, CS_CMD_FAIL) << sql;
    EXPECT_EQ(rc, CS_END_RESULTS) << sql;
    ct_cmd_drop(cmd);
  }

  // Table t: k int, v int, s varchar(20), w varchar(400), x text; rows
  // 1..count, w of row `longRow` (when not 0) 300 characters.
  void Fill(int count, int longRow = 0) {
    Create("t", "k int, v int null, s varchar(20) null, w varchar(400) null, x text null");
    Run("begin tran");
    for (int k = 1; k <= count; k++) {
      const std::string w = k == longRow ? std::string(300, 'x') : "w" + std::to_string(k);
      Run("insert into t values (" + std::to_string(k) + ", " + std::to_string(k * 7 % 1000) +
          ", 's" + std::to_string(k) + "', '" + w + "', 'x" + std::to_string(k) + "')");
    }
    Run("commit tran");
    QelTakeErrors();
  }

  int Alloc(int clientHandle) {
    QelReqAllocStmt(pair_.handle, clientHandle);
    Answer();
    EXPECT_TRUE(QelTakeErrors().empty());
    for (int s = 1; s <= SybStmt.size(); s++)
      if (QelSlot(s) != nullptr && QelSlot(s)->ClientHandle == clientHandle) return s;
    ADD_FAILURE() << "no statement for handle " << clientHandle;
    return 0;
  }

  Answers Compare(const AheadScript &script, bool holds) {
    return zortest::CompareReadingAhead(*this, script, holds, &mostHeld_);
  }

  zortest::PairConnection pair_;
  std::vector<std::string> tables_;
  int64_t mostHeld_ = 0; // of the last Compare, reading ahead on
  int writer_ = 0;       // the statement of the writes
};

TEST_F(SybaseReadAhead, EveryRequestSequenceAnswersTheSameBytes) {
  Fill(3000);
  const char *all = "select k, v, s from t order by k";
  // Rows the statement does not show: with and without reading ahead
  // the write changes them before the answers reach them.
  const char *later = "update t set w = 'changed' where k > 2900";
  const AheadScript scripts[] = {
      {"row mode, 7 rows", all, 7, {{S::kRowBlock, 7}, {S::kFetch}, {S::kFetch}, {S::kFetch}}},
      {"block sizes changed between fetches",
       all,
       500,
       {{S::kFetch},
        {S::kFetch},
        {S::kRowBlock, 7},
        {S::kFetch},
        {S::kFetch},
        {S::kRowBlock, 500},
        {S::kFetch},
        {S::kRowBlock, -8},
        {S::kFetchAll}}},
      {"close mid-way, fetch, execute again",
       all,
       0,
       {{S::kFetch},
        {S::kFetch},
        {S::kClose},
        {S::kFetch},
        {S::kExecute},
        {S::kFetch},
        {S::kFetchAll}}},
      {"cancel mid-way, execute again",
       all,
       0,
       {{S::kFetch}, {S::kCancel}, {S::kExecute}, {S::kFetchAll}}},
      {"close after the end was read ahead",
       "select k from t where k <= 700 order by k",
       300,
       {{S::kRowBlock, 300}, {S::kFetch}, {S::kFetch}, {S::kClose}, {S::kExecute}, {S::kFetchAll}}},
      // k * 1000000 overflows an int from row 2148 on: the fetch of
      // that row fails.
      {"an error at row 2148",
       "select k, k * 1000000 from t",
       0,
       {{S::kRowBlock, -8}, {S::kFetchAll}, {S::kFetch}, {S::kFetch}}},
      {"an error in the first row after an answer",
       "select k, k * 1000000 from t",
       113,
       {{S::kRowBlock, 113}, {S::kFetchAll}, {S::kFetch}}},
      {"end exactly at an answer's end",
       "select k from t where k <= 600 order by k",
       300,
       {{S::kRowBlock, 300}, {S::kFetchAll}, {S::kFetch}}},
      {"a piece of a column after a block",
       all,
       0,
       {{S::kFetch}, {S::kFetchCol, 3}, {S::kFetchAll}}},
      {"a write of the session between answers",
       all,
       0,
       {{S::kFetch}, {S::kWrite}, {S::kFetchAll}},
       later},
  };
  for (const AheadScript &script : zortest::EveryAgentsScripts(all)) Compare(script, true);
  for (const AheadScript &script : scripts) Compare(script, true);
}

TEST_F(SybaseReadAhead, StatementsThatNeedTheirRowInHandAreNotReadAhead) {
  Fill(50);
  const AheadScript scripts[] = {
      {"a text column", "select k, x from t order by k", 7, {{S::kRowBlock, 7}, {S::kFetchAll}}},
      {"one answer", "select k from t order by k", 0, {{S::kFetchAll}}},
  };
  for (const AheadScript &script : scripts) Compare(script, false);
}

TEST_F(SybaseReadAhead, ACutValueIsLeftForPiecesAfterTheRowsHeld) {
  // Row 700's value is longer than the buffer its expression column was
  // described with: a prepared statement's answer ends on it and the
  // client reads it with request 1009.
  Fill(1500, 700);
  const char *all = "select k, substring(w, 1, 400) from t order by k";
  const AheadScript scripts[] = {
      {"kilobyte answers", all, 0, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"pieces after the cut row",
       all,
       0,
       {{S::kRowBlock, -8},
        {S::kFetch},
        {S::kFetch},
        {S::kFetchCol, 2},
        {S::kFetchCol, 2},
        {S::kFetchCol, 2},
        {S::kFetchAll}}},
      {"row mode", all, 100, {{S::kRowBlock, 100}, {S::kFetchAll}}},
      // Request 1009 after the answer that follows the cut row reads what
      // that answer's last row left in the column's buffer.
      {"a piece asked an answer late",
       all,
       0,
       {{S::kRowBlock, -8}, {S::kFetch}, {S::kFetch}, {S::kFetch}, {S::kFetchCol, 2}}},
  };
  for (const AheadScript &script : scripts) Compare(script, true);
  // The pieces carried the cut row's value, not a value of the rows read
  // ahead after it: the first two are 100 bytes of it each.
  const Answers answers = Compare(scripts[1], true);
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                          [](const std::string &a) {
                            return a.find(std::string(100, 'x')) != std::string::npos &&
                                   a.size() < 200;
                          }),
            2);
}

TEST_F(SybaseReadAhead, WideRowsAreReadAheadUpToABound) {
  // Rows of a 2000-byte value: of a 1000-row answer, what 1 MiB holds is
  // read ahead.
  Create("wide", "k int, t varchar(2000) null");
  Run("begin tran");
  for (int k = 1; k <= 1500; k++)
    Run("insert into wide values (" + std::to_string(k) + ", '" + std::string(1999, 'a') + "')");
  Run("commit tran");
  const AheadScript script = {"row mode, 1000 rows an answer",
                              "select k, t from wide order by k",
                              1000,
                              {{S::kRowBlock, 1000}, {S::kFetchAll}}};
  Compare(script, true);
  EXPECT_GT(mostHeld_, 400);
  EXPECT_LT(mostHeld_, 600);
}

TEST_F(SybaseReadAhead, DataFromTheClientStopsTheReading) {
  Fill(3000);
  const int s = Alloc(5);
  std::string text = "select k, v, s from t order by k";
  MaxRowBlock = 300;
  QelReqPrepare(pair_.handle, s, text.data(), QEL_REQ_PREPARE);
  Answer();
  QelReqExecute(pair_.handle, s, QEL_REQ_EXECUTE);
  Answer();
  ASSERT_TRUE(QelTakeErrors().empty());
  // The client's next request is already waiting: nothing is read ahead.
  ASSERT_EQ(write(pair_.client(), "x", 1), 1);
  QelReqFetchLine(pair_.handle, s);
  const std::string first = Answer();
  EXPECT_EQ(AheadHeld(s), 0);
  char byte = 0;
  ASSERT_EQ(read(pair_.fd[0], &byte, 1), 1);
  // Once it is read, the next answer's rows are.
  QelReqFetchLine(pair_.handle, s);
  Answer();
  EXPECT_EQ(AheadHeld(s), 300);
  // Every row comes once, in order: the last answer ends after row 3000.
  int answers = 2;
  while (QelSlot(s)->ResultsPending && answers < 20) {
    QelReqFetchLine(pair_.handle, s);
    Answer();
    answers++;
  }
  EXPECT_EQ(answers, 11);
  EXPECT_TRUE(QelTakeErrors().empty());
}

} // namespace
