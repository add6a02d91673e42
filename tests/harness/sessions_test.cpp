// Concurrent sessions of one agent: see sessions_test.h.
#include "sessions_test.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "agent_test.h"
#include "harness.h"

namespace zortest {

namespace {

const QclTriple kClear{0, 0, 0};
constexpr short kAutoCommit = 102;

// A pause that lets a request sent reach its lock wait.
void Pause(int ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

std::unique_ptr<QelClient> Open(SessionsCase &c) {
  c.opened++;
  return c.open();
}

// The payload of an execute-direct (1024) of text with sets sets of values
// (none: no parameters).
std::string ExecDirectRequest(int s, const std::string &text,
                              const std::vector<QclParam> &values = {}, int sets = 1) {
  std::string r = QclInt2(1024) + QclInt4(s) + text + '\0';
  // Of QclBindParamRequest's payload, what follows its code and statement.
  return r + QclBindParamRequest(s, values.empty() ? 0 : sets, values).substr(6);
}

int Statement(QelClient &client, int clientHandle) {
  QclAnswer a = client.AllocStmt(clientHandle);
  EXPECT_TRUE(a.ok);
  EXPECT_NE(a.statement, 0);
  return a.statement;
}

std::string One(QelClient &client, const std::string &query) {
  std::vector<std::string> rows = QueryRows(client, Statement(client, 90), query);
  return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
}

} // namespace

void ExpectConcurrentSessions(SessionsCase &c) {
  {
    std::unique_ptr<QelClient> a = Open(c);
    ASSERT_TRUE(a);
    int s = Statement(*a, 1);
    for (const std::string *sql :
         {&c.createLog, &c.createCounters, &c.fillCounters1, &c.fillCounters2})
      ASSERT_EQ(a->ExecDirect(s, *sql).triple(), kClear) << *sql;
  }
  {
    SCOPED_TRACE("parameterised writes");
    ExpectParameterisedWritesWait(c, 2, 150);
  }
  {
    SCOPED_TRACE("read, then write");
    ExpectReadThenWriteCommits(c);
  }
  {
    SCOPED_TRACE("lock wait ends");
    ExpectLockWaitEnds(c);
  }
  {
    SCOPED_TRACE("held answer");
    ExpectHeldAnswerLeavesBeforeLockWait(c);
  }
  {
    SCOPED_TRACE("brake");
    ExpectAnswersBeforeBrakeArrive(c);
  }
  {
    SCOPED_TRACE("cursor and own writes");
    ExpectCursorAndOwnWrites(c);
  }
}

void ExpectParameterisedWritesWait(SessionsCase &c, int sessions, int rowsEach) {
  const std::string insert = "insert into log (sess, seq, v) values (?, ?, ?)";
  std::vector<std::unique_ptr<QelClient>> all;
  std::vector<int> prepared, direct;
  for (int k = 0; k < sessions; k++) {
    all.push_back(Open(c));
    ASSERT_TRUE(all.back());
    prepared.push_back(Statement(*all.back(), 1));
    direct.push_back(Statement(*all.back(), 2));
    ASSERT_EQ(all.back()->Prepare(prepared.back(), insert).triple(), kClear);
  }
  // Every session's next insert is sent before any answer is read, so that
  // they run at the same time: odd rows prepared (bind, execute), even rows
  // by execute-direct with the values.
  int failed = 0;
  for (int row = 1; row <= rowsEach; row++) {
    for (int k = 0; k < sessions; k++) {
      std::vector<QclParam> values = {QclInt(1, k + 1), QclInt(2, row),
                                      QclText(3, "row " + std::to_string(row))};
      std::vector<std::string> requests;
      if (row % 2 == 1)
        requests = {QclBindParamRequest(prepared[k], 1, values), QclExecuteRequest(prepared[k])};
      else
        requests = {ExecDirectRequest(direct[k], insert, values)};
      ASSERT_TRUE(all[k]->SendTogether(requests));
    }
    for (int k = 0; k < sessions; k++) {
      for (int n = row % 2 == 1 ? 2 : 1; n > 0; n--) {
        QclAnswer a;
        all[k]->ReceiveNext(a);
        ASSERT_TRUE(a.ok) << "session " << k + 1 << " row " << row;
        if (a.triple() != kClear) failed++;
      }
    }
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(One(*all[0], "select count(*) from log"), std::to_string(sessions * rowsEach));
}

void ExpectReadThenWriteCommits(SessionsCase &c) {
  std::unique_ptr<QelClient> a = Open(c), b = Open(c);
  ASSERT_TRUE(a && b);
  const std::string before = One(*b, "select n from counters where id = 1");
  ASSERT_EQ(a->SetConnectOption(kAutoCommit, 0).triple(), kClear);
  EXPECT_EQ(QueryRows(*a, Statement(*a, 1), "select n from counters where id = 1"),
            std::vector<std::string>{before});
  int sb = Statement(*b, 1);
  EXPECT_EQ(b->ExecDirect(sb, "update counters set n = n + 1 where id = 2").triple(), kClear);
  int sa = Statement(*a, 2);
  EXPECT_EQ(a->ExecDirect(sa, "update counters set n = n + 1 where id = 1").triple(), kClear);
  EXPECT_EQ(a->Transact(0).triple(), kClear);
  EXPECT_EQ(One(*b, "select n from counters where id = 1"), std::to_string(std::stoi(before) + 1));
}

void ExpectLockWaitEnds(SessionsCase &c) {
  std::unique_ptr<QelClient> holder = Open(c);
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->SetConnectOption(kAutoCommit, 0).triple(), kClear);
  int sh = Statement(*holder, 1);
  ASSERT_EQ(holder->ExecDirect(sh, "update counters set n = n + 1 where id = 1").triple(), kClear);

  // A cancel sent while the write waits ends it with the cancel answer;
  // the session goes on.
  std::unique_ptr<QelClient> waiter = Open(c);
  ASSERT_TRUE(waiter);
  int sw = Statement(*waiter, 1);
  ASSERT_TRUE(
      waiter->SendTogether({ExecDirectRequest(sw, "update counters set n = n + 1 where id = 2")}));
  Pause(300);
  ASSERT_TRUE(waiter->SendTogether({QclInt2(1002) + QclInt4(sw)}));
  QclAnswer write, cancel;
  waiter->ReceiveNext(write);
  waiter->ReceiveNext(cancel);
  ASSERT_TRUE(write.ok && cancel.ok);
  EXPECT_EQ(write.triple(), c.cancelled);
  EXPECT_EQ(cancel.triple(), kClear);
  EXPECT_TRUE(waiter->GetInfo(6).ok);

  // A client that goes during the wait: its agent ends within a second or
  // so, not at the busy timeout.
  std::unique_ptr<QelClient> gone = Open(c);
  ASSERT_TRUE(gone);
  const pid_t agent = c.agentPid(c.opened);
  ASSERT_NE(agent, 0);
  int sg = Statement(*gone, 1);
  ASSERT_TRUE(
      gone->SendTogether({ExecDirectRequest(sg, "update counters set n = n + 1 where id = 2")}));
  Pause(300);
  gone->Close();
  int status = 0;
  EXPECT_TRUE(WaitExit(agent, 3000, &status)) << "the agent still waits for the lock";
  EXPECT_EQ(holder->Transact(1).triple(), kClear);
}

void ExpectHeldAnswerLeavesBeforeLockWait(SessionsCase &c) {
  std::unique_ptr<QelClient> holder = Open(c), b = Open(c);
  ASSERT_TRUE(holder && b);
  ASSERT_EQ(holder->SetConnectOption(kAutoCommit, 0).triple(), kClear);
  int sh = Statement(*holder, 1);
  ASSERT_EQ(holder->ExecDirect(sh, "update counters set n = n + 1 where id = 1").triple(), kClear);
  int sb = Statement(*b, 1);
  // An information request and a write that must wait, in one write: the
  // information's answer arrives while the holder still holds the lock
  // (had it waited for the write's end, the write would fail at the busy
  // timeout, the lock never released), then the write succeeds once the
  // holder lets go.
  ASSERT_TRUE(
      b->SendTogether({QclInt2(1011) + QclInt2(6),
                       ExecDirectRequest(sb, "update counters set n = n + 1 where id = 2")}));
  QclAnswer info, write;
  b->ReceiveNext(info);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.code, 2011);
  EXPECT_EQ(holder->Transact(1).triple(), kClear);
  b->ReceiveNext(write);
  ASSERT_TRUE(write.ok);
  EXPECT_EQ(write.triple(), kClear);
}

void ExpectAnswersBeforeBrakeArrive(SessionsCase &c) {
  c.opened++;
  std::unique_ptr<QelClient> client = c.openUnconnected();
  ASSERT_TRUE(client);
  // Three failed connects end the session; the request after them is not
  // served, but the three answers made arrive.
  ASSERT_TRUE(
      client->SendTogether({c.badConnect, c.badConnect, c.badConnect, QclInt2(1011) + QclInt2(6)}));
  for (int i = 1; i <= 3; i++) {
    QclAnswer a;
    client->ReceiveNext(a);
    ASSERT_TRUE(a.ok) << "failed connect " << i << " has no answer";
    EXPECT_NE(a.triple(), kClear) << "failed connect " << i;
  }
  QclAnswer after;
  client->ReceiveNext(after);
  EXPECT_FALSE(after.ok);
}

namespace {

// Whether a was received whole without an error (a warning, such as the
// count of rows a statement changed, is no error).
bool NoError(const QclAnswer &a) {
  for (const QclTriple &t : a.errors)
    if (t.component == 3 || t.component == 4) return false;
  return a.ok;
}

// The ids, and the v of the rows whose v is not "old", of the rows fetched.
std::string Ids(const QclAnswer &a) {
  std::string text;
  if (a.triple() != QclTriple{})
    text = "(" + std::to_string(a.triple().component) + "," + std::to_string(a.triple().odbcIndex) +
           "," + std::to_string(a.triple().native) + ")";
  for (const QclRow &row : a.rows) {
    if (row.size() != 2) return "a row of " + std::to_string(row.size()) + " values";
    text += (text.empty() ? "" : " ") + row[0].Text();
    if (row[1].Text() != "old") text += "=" + row[1].Text();
  }
  return text;
}

} // namespace

void ExpectCursorAndOwnWrites(SessionsCase &c) {
  std::unique_ptr<QelClient> a = Open(c);
  ASSERT_TRUE(a);
  int cursor = Statement(*a, 1), other = Statement(*a, 2);
  ASSERT_EQ(a->ExecDirect(other, c.createRows).triple(), kClear);
  ASSERT_TRUE(a->SetConnectOption(1002, 10).ok);
  auto fill = [&](int rows) {
    ASSERT_TRUE(NoError(a->ExecDirect(other, "delete from rows40")));
    std::vector<QclParam> values;
    for (int id = 1; id <= rows; id++) {
      values.push_back(QclInt(1, id, 4, id));
      values.push_back(QclText(2, "old", 12, id));
    }
    QclAnswer insert =
        a->Raw(ExecDirectRequest(other, "insert into rows40 (id, v) values (?, ?)", values, rows));
    ASSERT_EQ(insert.triple(), kClear);
  };
  const std::string query = "select id, v from rows40 order by id";
  auto next = [&] { return Ids(a->FetchLine(cursor)); };
  // Ids 11 to 20 deleted on another statement after the first ten fetched
  // (the next ten may have been read ahead meanwhile, or not: a pause
  // lets the agent read them).
  for (int pause : {0, 100}) {
    SCOPED_TRACE("pause " + std::to_string(pause));
    fill(40);
    ASSERT_EQ(a->ExecDirect(cursor, query).triple(), kClear);
    EXPECT_EQ(next(), "1 2 3 4 5 6 7 8 9 10");
    Pause(pause);
    EXPECT_TRUE(NoError(a->ExecDirect(other, "delete from rows40 where id between 11 and 20")));
    EXPECT_EQ(next(), c.cursorKeepsRows ? "11 12 13 14 15 16 17 18 19 20"
                                        : "21 22 23 24 25 26 27 28 29 30");
    ASSERT_EQ(a->FreeStmt(cursor, 0).triple(), kClear);
    // Ids 11 to 25 updated between two fetches.
    fill(40);
    ASSERT_EQ(a->ExecDirect(cursor, query).triple(), kClear);
    EXPECT_EQ(next(), "1 2 3 4 5 6 7 8 9 10");
    Pause(pause);
    EXPECT_TRUE(
        NoError(a->ExecDirect(other, "update rows40 set v = 'new' where id between 11 and 25")));
    if (c.cursorKeepsRows) {
      EXPECT_EQ(next(), "11 12 13 14 15 16 17 18 19 20");
      EXPECT_EQ(next(), "21 22 23 24 25 26 27 28 29 30");
    } else {
      EXPECT_EQ(next(), "11=new 12=new 13=new 14=new 15=new 16=new 17=new 18=new 19=new 20=new");
      EXPECT_EQ(next(), "21=new 22=new 23=new 24=new 25=new 26 27 28 29 30");
    }
    ASSERT_EQ(a->FreeStmt(cursor, 0).triple(), kClear);
  }
  EXPECT_EQ(One(*a, "select count(*) from rows40 where v = 'new'"), "15");

  if (!c.cursorKeepsRows) return;
  // A write beside a cursor open mid-result (more rows than the agent and
  // the fetch read at once) waits for another session's lock.
  fill(2000);
  std::unique_ptr<QelClient> holder = Open(c);
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->SetConnectOption(kAutoCommit, 0).triple(), kClear);
  int sh = Statement(*holder, 1);
  ASSERT_EQ(holder->ExecDirect(sh, "update counters set n = n + 1 where id = 1").triple(), kClear);
  ASSERT_EQ(a->ExecDirect(cursor, query).triple(), kClear);
  EXPECT_EQ(next(), "1 2 3 4 5 6 7 8 9 10");
  ASSERT_TRUE(
      a->SendTogether({ExecDirectRequest(other, "update counters set n = n + 1 where id = 2")}));
  Pause(300);
  EXPECT_EQ(holder->Transact(0).triple(), kClear);
  QclAnswer write;
  a->ReceiveNext(write);
  ASSERT_TRUE(write.ok);
  EXPECT_EQ(write.triple(), kClear);
  EXPECT_EQ(next(), "11 12 13 14 15 16 17 18 19 20");
}

} // namespace zortest
