// Hostile clients of the real Oracle agent: requests whose length fields
// lie, every request code before a connect, a stranger on the agent's
// second port, a very long session and a statement table grown without
// end.  Whatever the client sends, the agent answers with an error or ends
// the session cleanly (an exit, with its watchdog); it never crashes or
// hangs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "agent_watch.h"
#include "qelproto.h"

namespace {

class HostileTest : public WatchedAgentTest {
protected:
  void SetUp() override {
    WatchedAgentTest::SetUp();
    ASSERT_EQ(RunSql("CREATE TABLE notes (id NUMBER(10), body LONG)"), 0);
    ASSERT_EQ(RunSql("INSERT INTO notes VALUES (1, '" + std::string(3000, 'x') + "')"), 0);
    ASSERT_EQ(RunSql("CREATE TABLE t (a VARCHAR2(20))"), 0);
    StartWatched();
  }
};

// A session with statement 1 ready for the case's request: prepared with
// one marker, or executed on the LONG column.
enum class Ready { Marker, LongRow, Nothing };

struct LengthCase {
  std::string name;
  Ready ready;
  std::string payload;
  bool cutShort = false;
};

// A parameter record of statement 1's only marker with a length field.
std::string CharRecord(int length, const std::string &bytes, short wire = QEL_W_CHAR) {
  std::string r = I4(1) + I2(1) + I2(1) + I2(wire) + I2(12) + I4(20) + I2(0) + I2(0);
  r += wire == QEL_W_SHORTCHAR ? I2(length) : I4(length);
  return r + bytes;
}

std::vector<LengthCase> LengthCases() {
  std::vector<LengthCase> cases;
  const int values[] = {0, -1, INT_MAX};
  for (int v : values) {
    std::string tag = std::to_string(v);
    cases.push_back({"fetch piece size", Ready::LongRow, I2(1009) + I4(1) + I2(1) + I4(v)});
    cases.push_back(
        {"bind value count", Ready::Marker, I2(1013) + I4(1) + I4(v) + I4(1) + CharRecord(1, "a")});
    cases.push_back(
        {"bind set count", Ready::Marker, I2(1013) + I4(1) + I4(1) + I4(v) + CharRecord(1, "a")});
    cases.push_back({"bind value length", Ready::Marker,
                     I2(1013) + I4(1) + I4(1) + I4(1) + CharRecord(v, "abc")});
    cases.push_back({"bind short value length", Ready::Marker,
                     I2(1013) + I4(1) + I4(1) + I4(1) +
                         CharRecord(v == INT_MAX ? SHRT_MAX : v, "abc", QEL_W_SHORTCHAR)});
    cases.push_back(
        {"direct value count", Ready::Nothing,
         I2(1024) + I4(1) + NTS("INSERT INTO t VALUES (?)") + I4(v) + I4(1) + CharRecord(1, "a")});
    cases.push_back(
        {"direct set count", Ready::Nothing,
         I2(1024) + I4(1) + NTS("INSERT INTO t VALUES (?)") + I4(1) + I4(v) + CharRecord(1, "a")});
    cases.push_back(
        {"max column size", Ready::LongRow, I2(1015) + I4(1) + I2(QEL_MAX_LENGTH) + I4(v)});
    cases.push_back(
        {"max result size", Ready::LongRow, I2(1015) + I4(1) + I2(QEL_MAX_ROWS) + I4(v)});
    cases.push_back(
        {"long column block", Ready::LongRow, I2(1021) + I2(QEL_MAX_COL_BLOCK) + I4(v)});
    cases.push_back({"row block", Ready::LongRow, I2(1021) + I2(QEL_MAX_ROW_BLOCK) + I4(v)});
    for (LengthCase &c : cases)
      if (c.name[0] != '[') c.name = "[" + tag + "] " + c.name;
  }
  // Fields that run past the end of the request.
  cases.push_back(
      {"[past] fetch piece size", Ready::LongRow, I2(1009) + I4(1) + I2(1) + I2(0), true});
  cases.push_back({"[past] bind value", Ready::Marker,
                   I2(1013) + I4(1) + I4(1) + I4(1) + CharRecord(100, "abc")});
  cases.push_back({"[past] bind records", Ready::Marker,
                   I2(1013) + I4(1) + I4(3) + I4(1) + CharRecord(1, "a")});
  cases.push_back({"[past] short bind value", Ready::Marker,
                   I2(1013) + I4(1) + I4(1) + I4(1) + CharRecord(100, "abc", QEL_W_SHORTCHAR)});
  cases.push_back(
      {"[past] statement text", Ready::Nothing, I2(1014) + I4(1) + "SELECT * FROM t", true});
  cases.push_back(
      {"[past] direct values", Ready::Nothing,
       I2(1024) + I4(1) + NTS("INSERT INTO t VALUES (?)") + I4(1) + I4(1) + CharRecord(50, "a")});
  cases.push_back({"[past] request code", Ready::Nothing, std::string(1, '\x03'), true});
  return cases;
}

TEST_F(HostileTest, LengthFieldsAtTheirLimitsGetAnErrorOrACleanEnd) {
  // Traced, so that a session that ends unexpectedly shows its last steps.
  StartWatched(TraceArguments());
  for (const LengthCase &c : LengthCases()) {
    SCOPED_TRACE(c.name);
    watch::Session s = Open();
    ASSERT_TRUE(s.client->AllocStmt(1).ok);
    if (c.ready == Ready::Marker) {
      ASSERT_TRUE(s.client->Prepare(1, "INSERT INTO t VALUES (?)").ok);
    } else if (c.ready == Ready::LongRow) {
      ASSERT_TRUE(s.client->ExecDirect(1, "SELECT body FROM notes").ok);
    }
    QclAnswer a = s.client->Raw(c.payload);
    // A request the dispatcher cannot read whole ends the session; any
    // other is answered, its fields refused or held to their range.
    EXPECT_EQ(a.ok, !c.cutShort);
    if (c.ready == Ready::LongRow && zortest::Alive(s.agent)) {
      // What the request set is used by the fetches that follow.
      s.client->FetchLine(1);
      s.client->FetchCol(1, 1, 1000);
    }
    EXPECT_EQ(ServesOrEndedCleanly(s), c.cutShort ? "ended" : "serves") << LastEnding();
  }
  // Nothing that was refused was stored.
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM t WHERE LENGTH(a) > 20"), "0");
}

// The packet head's own length field, on the raw wire.
TEST_F(HostileTest, PacketLengthsAtTheirLimitsEndTheSessionCleanly) {
  const std::vector<std::pair<const char *, int>> heads = {
      {"0", 0}, {"-1", -1}, {"2^31-1", INT_MAX}, {"past the bytes sent", 100}};
  for (const auto &[name, length] : heads) {
    SCOPED_TRACE(name);
    size_t before = AgentsStarted();
    zortest::Handshake h;
    ASSERT_TRUE(h.Run(PortOf()));
    auto [agent, dog] = NewAgent(before);
    ASSERT_GT(agent, 0);
    std::string unit = zortest::DataUnit(std::string(10, '\0'));
    std::string head = I4(length);
    unit.replace(1, 4, head);
    ASSERT_TRUE(zortest::WriteAll(h.first, unit));
    if (length == 100) shutdown(h.first, SHUT_WR); // the rest never comes
    EXPECT_TRUE(zortest::WaitClosed(h.first, 10000));
    std::string agentEnd = watch::Ending(agent), dogEnd = watch::Ending(dog);
    EXPECT_TRUE(watch::Clean(agentEnd)) << agentEnd;
    EXPECT_TRUE(watch::Clean(dogEnd) || dogEnd == "gone") << dogEnd;
  }
}

TEST_F(HostileTest, EveryRequestCodeBeforeConnectIsAnswered) {
  watch::Session s = Open(false);
  // Zero bytes make a well-formed body for every request: Int2 and Int4
  // fields read 0 and texts read empty.
  const std::string zeros(64, '\0');
  for (int code = 995; code <= 1040; code++) {
    SCOPED_TRACE(code);
    if (code == QEL_REQ_CONNECT) continue;
    std::string payload = I2(code) + zeros;
    if (code == QEL_REQ_SETSTMTOPTION || code == QEL_REQ_GETSTMTOPTION ||
        code == QEL_REQ_SETCONNECTOPTION || code == QEL_REQ_GETCONNECTOPTION) {
      // Option 0 is served by none: no answer at all.
      EXPECT_TRUE(s.client->NoAnswer(payload, 300));
      continue;
    }
    QclAnswer a = s.client->Raw(payload);
    ASSERT_TRUE(zortest::Alive(s.agent));
    if (code >= 1000 && code <= 1035 && code != 1025 && code != 1026) {
      // A catalog request answers as an executed statement does.
      EXPECT_TRUE(a.ok);
      EXPECT_TRUE(a.code == code + 1000 || a.code == 2024) << a.code;
    }
  }
  for (int code : {0, -1, 32767, -32768}) {
    s.client->Raw(I2(code) + zeros);
    ASSERT_TRUE(zortest::Alive(s.agent)) << code;
  }
  // The session is still whole: it connects and works.
  ConnectScott(*s.client);
  ASSERT_TRUE(s.client->AllocStmt(1).ok);
  QclAnswer q = s.client->ExecDirect(1, "SELECT COUNT(*) FROM notes");
  ASSERT_TRUE(q.ok);
  QclAnswer rows = s.client->FetchLine(1);
  ASSERT_EQ(rows.rows.size(), 1u);
}

// Another address on the loopback network connects to the agent's second
// port before the client: it is turned away, and the client's own second
// connection is the one taken.
TEST_F(HostileTest, ASecondConnectionFromAnotherAddressIsRefused) {
  size_t before = AgentsStarted();
  int first = zortest::ConnectLoopback(PortOf());
  ASSERT_GE(first, 0);
  char ack[21];
  ASSERT_TRUE(zortest::ReadExactly(first, ack, sizeof ack, 10000));
  int port = (static_cast<unsigned char>(ack[19]) << 8) | static_cast<unsigned char>(ack[20]);

  int stranger = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stranger, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7f000002); // 127.0.0.2
  ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(0x7f000001);
  ASSERT_EQ(connect(stranger, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  EXPECT_TRUE(zortest::WaitClosed(stranger, 10000));
  close(stranger);

  int second = zortest::ConnectLoopback(port);
  ASSERT_GE(second, 0);
  char timer[2];
  ASSERT_TRUE(zortest::ReadExactly(first, timer, sizeof timer, 10000));
  pid_t agent = NewAgent(before).first;
  ASSERT_GT(agent, 0);
  ASSERT_TRUE(zortest::WriteAll(first, zortest::DataUnit(I2(QEL_REQ_CAPABILITY))));
  std::string answer;
  ASSERT_TRUE(zortest::ReadDataUnit(first, answer, 10000));
  EXPECT_EQ(answer.substr(0, 2), I2(2035));
  ASSERT_TRUE(zortest::WriteAll(first, zortest::StopUnit()));
  EXPECT_TRUE(watch::Clean(watch::Ending(agent)));
  close(first);
  close(second);
}

TEST_F(HostileTest, TenThousandRequestsInOneSession) {
  watch::Session s = Open();
  ASSERT_TRUE(s.client->AllocStmt(1).ok);
  int answered = 0;
  for (int i = 0; i < 10000; i++) {
    QclAnswer a;
    switch (i % 4) {
    case 0:
      a = s.client->ExecDirect(1, "SELECT id, body FROM notes WHERE id = " + std::to_string(i % 3));
      break;
    case 1: a = s.client->FetchLine(1); break;
    case 2: a = s.client->GetInfo(6); break;
    default: a = s.client->Capability(); break;
    }
    if (!a.ok) break;
    answered++;
  }
  EXPECT_EQ(answered, 10000);
  EXPECT_EQ(ServesOrEndedCleanly(s), "serves") << LastEnding();
}

TEST_F(HostileTest, AThousandStatementsAllocatedAndNeverFreed) {
  watch::Session s = Open();
  for (int i = 1; i <= 1000; i++) {
    QclAnswer a = s.client->AllocStmt(i);
    ASSERT_TRUE(a.ok) << i;
    ASSERT_EQ(a.triple().component, 0) << i;
  }
  // Each of them is a working statement.
  for (int i : {1, 500, 1000}) {
    ASSERT_TRUE(s.client->ExecDirect(i, "SELECT COUNT(*) FROM notes").ok) << i;
    ASSERT_EQ(s.client->FetchLine(i).rows.size(), 1u) << i;
  }
  EXPECT_EQ(ServesOrEndedCleanly(s), "serves") << LastEnding();
  s.client->Disconnect();
  s.client->Close();
  EXPECT_TRUE(watch::Clean(watch::Ending(s.agent)));
}

// A session holds a bounded number of statements: past it an allocation
// fails with ORA-01000 and grows nothing; a freed statement makes room.
TEST_F(HostileTest, StatementsPerSessionAreBounded) {
  watch::Session s = Open();
  const int bound = 2000;
  for (int i = 1; i <= bound; i++) {
    QclAnswer a = s.client->AllocStmt(i);
    ASSERT_TRUE(a.ok) << i;
    ASSERT_EQ(a.triple().component, 0) << i;
  }
  for (int i = 0; i < 3; i++) {
    QclAnswer past = s.client->AllocStmt(bound + 1);
    ASSERT_TRUE(past.ok);
    EXPECT_EQ(past.triple().component, 4);
    EXPECT_EQ(past.triple().native, 1000);
  }
  ASSERT_TRUE(s.client->FreeStmt(1, 1).ok); // drop
  QclAnswer again = s.client->AllocStmt(bound + 1);
  EXPECT_EQ(again.triple().component, 0);
  EXPECT_NE(again.statement, 0);
  EXPECT_EQ(ServesOrEndedCleanly(s), "serves") << LastEnding();
}

// ---------------------------------------------------------------------------
// Statements that run long, and clients that stop listening

// A table of 2^5 rows: a 6-way cross join of it runs for hours.
class LongRunTest : public WatchedAgentTest {
protected:
  void SetUp() override {
    WatchedAgentTest::SetUp();
    ASSERT_EQ(RunSql("CREATE TABLE big (n NUMBER)"), 0);
    ASSERT_EQ(RunSql("INSERT INTO big VALUES (1)"), 0);
    for (int i = 0; i < 5; i++) ASSERT_EQ(RunSql("INSERT INTO big SELECT n + 1 FROM big"), 0);
    ASSERT_EQ(RunSql("CREATE TABLE t (a VARCHAR2(20))"), 0);
    StartWatched();
  }
  // Execute-direct of statement 1: a query whose first row takes hours.
  static std::string LongQuery() {
    return I2(QEL_REQ_EXECDIRECT) + I4(1) +
           NTS("SELECT count(*) FROM big a, big b, big c, big d, big e, big f") + I4(0) + I4(0);
  }
  // The fetch that runs it.
  static std::string FetchIt() { return I2(QEL_REQ_FETCHLINE) + I4(1); }
};

// A cancel request for the running statement ends it with ORA-01013; the
// cancel is answered after it, and the session goes on.
TEST_F(LongRunTest, ACancelEndsTheRunningStatement) {
  watch::Session s = Open();
  ASSERT_TRUE(s.client->AllocStmt(1).ok);
  ASSERT_TRUE(s.client->AllocStmt(2).ok);
  ASSERT_EQ(s.client->Raw(LongQuery()).triple().component, 0);
  ASSERT_TRUE(s.client->NoAnswer(FetchIt(), 300)); // still running
  // A cancel of another statement ends nothing: its answer waits.
  ASSERT_TRUE(s.client->NoAnswer(I2(QEL_REQ_CANCEL) + I4(2), 500));
  QclAnswer ended = s.client->Cancel(1); // reads the statement's answer first
  ASSERT_TRUE(ended.ok);
  EXPECT_EQ(ended.code, 2010);
  EXPECT_EQ(ended.triple().component, 4);
  EXPECT_EQ(ended.triple().native, 1013);
  // Then the two cancels' answers, in order.
  EXPECT_EQ(s.client->Capability().code, 2002);
  EXPECT_EQ(s.client->Capability().code, 2002);
  EXPECT_EQ(s.client->Capability().code, 2035);
  QclAnswer again = s.client->ExecDirect(1, "SELECT count(*) FROM big");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.triple().component, 0);
  EXPECT_EQ(ServesOrEndedCleanly(s), "serves") << LastEnding();
}

// A client that goes away, or a watchdog that ends, while a statement runs
// ends the statement and the agent.
TEST_F(LongRunTest, ARunningStatementEndsWithItsClientOrWatchdog) {
  for (const char *how : {"client closes its connections", "client stops", "watchdog killed"}) {
    SCOPED_TRACE(how);
    size_t before = AgentsStarted();
    zortest::Handshake h;
    ASSERT_TRUE(h.Run(PortOf()));
    auto [agent, dog] = NewAgent(before);
    ASSERT_GT(agent, 0);
    std::string answer;
    ASSERT_TRUE(zortest::WriteAll(
        h.first, zortest::DataUnit(I2(QEL_REQ_CONNECT) + I2(200) + NTS("PROD") + NTS("SCOTT") +
                                   NTS(ScottPassword()) + NTS("") + NTS(""))));
    ASSERT_TRUE(zortest::ReadDataUnit(h.first, answer, 10000));
    ASSERT_TRUE(zortest::WriteAll(h.first, zortest::DataUnit(I2(QEL_REQ_ALLOCSTMT) + I4(1))));
    ASSERT_TRUE(zortest::ReadDataUnit(h.first, answer, 10000));
    ASSERT_TRUE(zortest::WriteAll(h.first, zortest::DataUnit(LongQuery())));
    ASSERT_TRUE(zortest::ReadDataUnit(h.first, answer, 10000));
    ASSERT_TRUE(zortest::WriteAll(h.first, zortest::DataUnit(FetchIt())));
    ASSERT_FALSE(zortest::ReadDataUnit(h.first, answer, 300)); // still running
    if (std::string(how) == "client stops") {
      ASSERT_TRUE(zortest::WriteAll(h.first, zortest::StopUnit()));
    } else if (std::string(how) == "watchdog killed") {
      kill(dog, SIGKILL);
    } else {
      h.Close();
    }
    std::string agentEnd = watch::Ending(agent);
    EXPECT_TRUE(watch::Clean(agentEnd)) << agentEnd;
  }
}

// A client that stops reading in the middle of a long answer, with a write
// transaction open: once its watchdog has ended, so has the agent, and the
// transaction is rolled back, its lock gone.
TEST_F(LongRunTest, AClientThatStopsReadingHoldsNoLock) {
  ASSERT_EQ(RunSql("CREATE TABLE blobs (id NUMBER, body LONG)"), 0);
  ASSERT_EQ(RunSql("INSERT INTO blobs VALUES (1, RPAD('x', 30000000, 'x'))"), 0);
  watch::Session s = Open();
  ASSERT_TRUE(s.client->SetConnectOption(QEL_AUTOCOMMIT, 0).ok);
  ASSERT_TRUE(s.client->AllocStmt(1).ok);
  ASSERT_EQ(s.client->ExecDirect(1, "INSERT INTO t VALUES ('held')").triple().component, 0);
  ASSERT_TRUE(s.client->ExecDirect(1, "SELECT body FROM blobs").ok);
  ASSERT_TRUE(s.client->FetchLine(1).ok);
  // The whole value in one piece, which the client never reads.
  s.client->NoAnswer(I2(QEL_REQ_FETCHCOL) + I4(1) + I2(1) + I4(30000000), 1000);
  kill(s.watchdog, SIGKILL);
  std::string agentEnd = watch::Ending(s.agent);
  EXPECT_TRUE(watch::Clean(agentEnd)) << agentEnd;
  EXPECT_EQ(RunSql("INSERT INTO t VALUES ('other')"), 0);
  EXPECT_EQ(QueryValue("SELECT count(*) FROM t WHERE a = 'held'"), "0");
}

} // namespace
