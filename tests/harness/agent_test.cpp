// The agent-independent part of the end-to-end tests: see agent_test.h.
#include "agent_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "qelproto.h"

namespace zortest {

// Each test gets a fresh temporary directory, and the trace path lives inside it, so one test
// never reads another test's trace.
void AgentTest::SetUp() {
  home_ = std::make_unique<TempDir>();
  tracePath_ = home_->File("trace.txt");
}

void AgentTest::TearDown() {
  client_.reset();
  inetd_.reset();
  home_.reset();
}

// The suffix is `device() % 1000000`, so stem "pw" gives something like "pw482913", with at most
// six digits; two calls can return the same password.
std::string AgentTest::MadeUpPassword(const char *stem) {
  std::random_device device;
  return std::string(stem) + std::to_string(device() % 1000000);
}

void AgentTest::StartAgentProgram(const AgentProgram &program) {
  client_.reset();
  inetd_.reset();
  // The test host's console must exist before an agent writes to it.
  if (!program.console.empty()) {
    // Opening with `O_CREAT` and closing at once only makes sure the file exists; an open failure
    // is ignored.
    int console = open(program.console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (console >= 0) close(console);
  }
  AgentSpec spec;
  spec.path = program.path;
  spec.argv = {UniqueName(program.name)};
  if (program.traceFile) spec.argv.push_back("-output=" + tracePath_);
  spec.argv.insert(spec.argv.end(), program.args.begin(), program.args.end());
  spec.env = program.env;
  inetd_ = std::make_unique<InetdStandIn>(spec);
  ASSERT_GT(inetd_->port(), 0);
}

// This is 0 until `StartAgentProgram` has run.
int AgentTest::Port() const { return inetd_ ? inetd_->port() : 0; }

// One shared client is made on first use. A zero handle is only an `EXPECT`, so the reference is
// still returned and later calls fail on their own.
QelClient &AgentTest::Client() {
  if (!client_) {
    client_ = NewClient();
    EXPECT_NE(client_->handle(), 0) << "the agent did not accept the session";
  }
  return *client_;
}

std::unique_ptr<QelClient> AgentTest::NewClient() {
  auto client = std::make_unique<QelClient>();
  if (inetd_ == nullptr) {
    ADD_FAILURE() << "StartAgentProgram first";
    return client;
  }
  EXPECT_TRUE(client->Open("127.0.0.1", inetd_->port(), 30)) << "cserrno " << cserrno;
  return client;
}

pid_t AgentTest::AgentPid(size_t n, int timeoutMs) {
  return inetd_ != nullptr ? inetd_->Agent(n, timeoutMs) : 0;
}

std::string AgentTest::Trace() const { return ReadFile(tracePath_); }

std::string AgentTest::WriteAccessFile(const std::string &text) {
  // The counter is incremented first, so the files are access1.conf, access2.conf and so on, and
  // no earlier file in the same test is overwritten.
  std::string path = home_->File("access" + std::to_string(++files_) + ".conf");
  WriteFile(path, text);
  return path;
}

namespace {

// This is the same component test (3 or 4) that `QueryRows` and `AnswerFailed` use to spot a
// refusal.
bool Refused(const QclAnswer &a) {
  for (const QclTriple &t : a.errors)
    if (t.component == 3 || t.component == 4) return true;
  return false;
}

} // namespace

// The first client checks that one failed login does not spoil a good one. A second client then
// makes exactly `failures` refused logins, and its next good login must get no answer. With
// `failures` 3, logins 1 to 3 are answered and refused, and login 4 is not answered.
void AgentTest::ExpectLoginFailuresBounded(const std::function<QclAnswer(QelClient &, bool)> &login,
                                           int failures) {
  {
    std::unique_ptr<QelClient> client = NewClient();
    QclAnswer bad = login(*client, false);
    ASSERT_TRUE(bad.ok);
    EXPECT_TRUE(Refused(bad));
    QclAnswer good = login(*client, true);
    ASSERT_TRUE(good.ok) << "a good login after a failed one";
    EXPECT_FALSE(Refused(good)) << "a good login after a failed one";
  }
  std::unique_ptr<QelClient> client = NewClient();
  for (int i = 1; i <= failures; i++) {
    QclAnswer bad = login(*client, false);
    ASSERT_TRUE(bad.ok) << "failure " << i;
    EXPECT_TRUE(Refused(bad)) << "failure " << i;
  }
  QclAnswer after = login(*client, true);
  EXPECT_FALSE(after.ok) << "a login after " << failures << " failures was answered";
}

// Statements are allocated with ids 1..bound. With `bound` 4, the fifth allocation must answer
// code 2000, statement 0 and the given triple. After the fourth is freed, allocation 6 must get
// that same statement number back with a clear triple.
void ExpectStatementBound(QelClient &client, int bound, const QclTriple &refused) {
  std::vector<int> held;
  for (int i = 0; i < bound; i++) {
    QclAnswer a = client.AllocStmt(i + 1);
    ASSERT_TRUE(a.ok) << "statement " << i + 1;
    ASSERT_NE(a.statement, 0) << "statement " << i + 1;
    held.push_back(a.statement);
  }
  QclAnswer over = client.AllocStmt(bound + 1);
  ASSERT_TRUE(over.ok);
  EXPECT_EQ(over.code, 2000);
  EXPECT_EQ(over.statement, 0);
  EXPECT_EQ(over.triple().component, refused.component);
  EXPECT_EQ(over.triple().odbcIndex, refused.odbcIndex);
  EXPECT_EQ(over.triple().native, refused.native);
  QclAnswer freed = client.FreeStmt(held.back(), 1);
  ASSERT_TRUE(freed.ok);
  QclAnswer again = client.AllocStmt(bound + 2);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.statement, held.back());
  EXPECT_EQ(again.triple(), (QclTriple{0, 0, 0}));
}

namespace {

// A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"), -1 when
// it cannot be read.
long StatusKilobytes(pid_t pid, const std::string &field) {
  // The search key starts with a newline so it matches only the start of a line. The `+ 2` skips
  // that newline and the colon, and `strtol` skips the spaces before the number.
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

} // namespace

// The table gets 20 columns, c1..c20, each holding 255 copies of one letter, 'b' for c1 through
// 'u' for c20, so one row carries 5100 characters.
void ExpectStatementMemoryFollowsTheRows(QelClient &client, pid_t agent,
                                         const std::string &varchar) {
  std::string columns, create, values;
  for (int i = 1; i <= 20; i++) {
    const std::string name = "c" + std::to_string(i);
    columns += (i > 1 ? ", " : "") + name;
    create += (i > 1 ? ", " : "") + name + " " + varchar;
    values += (i > 1 ? ", '" : "'") + std::string(255, static_cast<char>('a' + i)) + "'";
  }
  // Statement 1 only builds and fills the table and is freed before the baseline is taken.
  const int q = client.AllocStmt(1).statement;
  EXPECT_NE(q, 0);
  EXPECT_EQ(client.ExecDirect(q, "create table wide (" + create + ")").triple(),
            (QclTriple{0, 0, 0}));
  EXPECT_EQ(client.ExecDirect(q, "insert into wide values (" + values + ")").triple(),
            (QclTriple{0, 0, 0}));
  EXPECT_EQ(client.FreeStmt(q, 1).triple(), (QclTriple{0, 0, 0}));
  EXPECT_EQ(client.SetConnectOption(1002, 32767).triple(), (QclTriple{0, 0, 0}));
  // VmHWM is the peak resident size, so the rise counts any new peak the 12 statements below
  // reach.
  const long before = StatusKilobytes(agent, "VmHWM");
  EXPECT_GT(before, 0);
  // The 12 statements are left allocated, so each one's buffers stay live while the peak is read.
  for (int k = 0; k < 12; k++) {
    const int s = client.AllocStmt(10 + k).statement;
    EXPECT_NE(s, 0);
    EXPECT_EQ(client.Prepare(s, "select " + columns + " from wide").triple(), (QclTriple{0, 0, 0}));
    EXPECT_EQ(client.Execute(s).triple(), (QclTriple{0, 0, 0}));
    QclAnswer rows = client.FetchLine(s);
    EXPECT_TRUE(rows.ok);
    EXPECT_EQ(rows.rows.size(), 1u);
  }
  const long rise = StatusKilobytes(agent, "VmHWM") - before;
  // Less than one statement's block buffers would take, whatever the
  // sanitizers add (their freed blocks wait in quarantine).
  EXPECT_LT(rise, 128 * 1024) << "kilobytes";
}

// Each fetched row becomes its values joined by "|". An error with component 3 or 4 adds a line
// such as "error 3,1,42" and stops the query.
std::vector<std::string> QueryRows(QelClient &client, int s, const std::string &query) {
  std::vector<std::string> rows;
  auto failed = [&rows](const QclAnswer &a) {
    for (const QclTriple &t : a.errors)
      if (t.component == 3 || t.component == 4) {
        rows.push_back("error " + std::to_string(t.component) + "," + std::to_string(t.odbcIndex) +
                       "," + std::to_string(t.native));
        return true;
      }
    // An answer that is not ok also stops the query, but adds no line.
    return !a.ok;
  };
  if (failed(client.ExecDirect(s, query))) return rows;
  // The guard caps the loop at 1000 fetches; an end state of 0 ends it earlier.
  for (int guard = 0; guard < 1000; guard++) {
    QclAnswer block = client.FetchLine(s);
    for (const QclRow &row : block.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); i++) line += (i ? "|" : "") + row[i].Text();
      rows.push_back(line);
    }
    if (failed(block) || block.endState == 0) break;
  }
  client.FreeStmt(s, 0);
  return rows;
}

void ExpectPiecesMakeOneValue(QelClient &client, int s, int t, const std::string &select) {
  // A value marked with `dataFlag` 2 is a piece. By the expected rows, each piece is appended to
  // the earlier value of the same parameter and set.
  auto piece = [](short parameter, const std::string &text, int set = 1) {
    QclParam p = QclText(parameter, text, -1, set);
    p.dataFlag = 2;
    return p;
  };
  const QclTriple clear{0, 0, 0};
  // Many pieces in one request.
  std::vector<QclParam> many = {QclInt(1, 1), QclText(2, "p0|", -1)};
  std::string whole = "p0|";
  for (int i = 1; i < 100; i++) {
    const std::string text = "p" + std::to_string(i) + "|";
    many.push_back(piece(2, text));
    whole += text;
  }
  EXPECT_EQ(client.BindParam(s, 1, many).triple(), clear);
  EXPECT_EQ(client.Execute(s).triple(), clear);
  // Pieces in three requests.
  EXPECT_EQ(client.BindParam(s, 1, {QclInt(1, 2), QclText(2, "abc", -1)}).triple(), clear);
  EXPECT_EQ(client.BindParam(s, 1, {piece(2, "def")}).triple(), clear);
  EXPECT_EQ(client.BindParam(s, 1, {piece(2, "gh")}).triple(), clear);
  EXPECT_EQ(client.Execute(s).triple(), clear);
  // Pieces of the second set.
  EXPECT_EQ(client
                .BindParam(s, 2,
                           {QclInt(1, 3, 4, 1), QclText(2, "x", -1, 1), QclInt(1, 4, 4, 2),
                            QclText(2, "ab", -1, 2), piece(2, "cd", 2), piece(2, "ef", 2)})
                .triple(),
            clear);
  // Set 1 stores key 3 as "x", and set 2 stores key 4 as "ab" + "cd" + "ef"; each set inserts one
  // row.
  QclAnswer two = client.Execute(s);
  EXPECT_EQ(two.triple(), clear);
  EXPECT_EQ(two.rowCounts, (std::vector<int>{1, 1}));
  EXPECT_EQ(QueryRows(client, t, select),
            (std::vector<std::string>{"1|" + whole, "2|abcdefgh", "3|x", "4|abcdef"}));
}

namespace {

// An answer as a client reads it, for comparing two.
std::string AnswerText(const QclAnswer &a) {
  // The text covers code, ok flag, set, result set, row counts and every error triple, so two
  // answers compare equal only when all of these agree.
  std::string text = std::to_string(a.code) + (a.ok ? "" : " not ok") + " set " +
                     std::to_string(a.set) + " result " + std::to_string(a.resultSet) + " counts";
  for (int n : a.rowCounts) text += " " + std::to_string(n);
  for (const QclTriple &t : a.errors)
    text += " (" + std::to_string(t.component) + "," + std::to_string(t.odbcIndex) + "," +
            std::to_string(t.native) + ")";
  return text;
}

bool AnswerFailed(const QclAnswer &a) {
  for (const QclTriple &t : a.errors)
    if (t.component == 3 || t.component == 4) return true;
  return !a.ok;
}

} // namespace

// Each case is bound and executed one request at a time on `s`, and sent as one pipeline on `p`.
// The two answers of each pair must read the same, and so must the rows each statement left
// behind.
void ExpectPipelinedAsOneByOne(QelClient &client, int s, int p, int q,
                               const std::string (&select)[2]) {
  auto text = [](short parameter, const std::string &value, int set = 1) {
    return QclText(parameter, value, 12, set);
  };
  // By the case names, the wire type 99 and the SQL type 77 are not ones any agent knows.
  QclParam badWire = QclInt(1, 90);
  badWire.value.wireType = 99;
  QclParam badType = QclInt(1, 91);
  badType.sqlType = 77;
  const struct {
    const char *what;
    int nsets;
    std::vector<QclParam> values;
  } cases[] = {
      {"one set", 1, {QclInt(1, 1), text(2, "one")}},
      {"two sets", 2, {QclInt(1, 2, 4, 1), text(2, "two", 1), QclInt(1, 3, 4, 2), text(2, "", 2)}},
      {"a NULL", 1, {QclInt(1, 4), QclNull(2, QEL_W_CHAR, 12)}},
      {"a key as text", 1, {QclText(1, "5", 4), text(2, "five")}},
      {"a key not a number", 1, {QclText(1, "six", 4), text(2, "six")}},
      {"a text too long", 1, {QclInt(1, 7), text(2, "seven is too long")}},
      {"a text longer than its length", 1,
       [] {
         QclParam t = QclText(2, "eight", 12);
         t.precision = 2;
         return std::vector<QclParam>{QclInt(1, 8), t};
       }()},
      {"a wire type no agent knows", 1, {badWire, text(2, "ninety")}},
      {"an SQL type no agent knows", 1, {badType, text(2, "ninety1")}},
      {"a set short of a value", 2, {QclInt(1, 10, 4, 1), text(2, "ten", 1), QclInt(1, 11, 4, 2)}},
      {"a key stored already", 1, {QclInt(1, 1), text(2, "again")}},
      {"a key stored already in set 2",
       2,
       {QclInt(1, 12, 4, 1), text(2, "twelve", 1), QclInt(1, 2, 4, 2), text(2, "two", 2)}},
      {"after the failures", 1, {QclInt(1, 13), text(2, "thirteen")}},
  };
  int failedBinds = 0;
  std::vector<QclAnswer> answers;
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const QclAnswer bound = client.BindParam(s, k.nsets, k.values);
    const QclAnswer executed = client.Execute(s);
    // `Pipeline` fills `answers` in request order: the bind answer, then the execute answer.
    client.Pipeline({QclBindParamRequest(p, k.nsets, k.values), QclExecuteRequest(p)}, answers);
    EXPECT_TRUE(bound.ok);
    EXPECT_TRUE(executed.ok);
    EXPECT_EQ(AnswerText(answers.at(0)), AnswerText(bound));
    EXPECT_EQ(AnswerText(answers.at(1)), AnswerText(executed));
    if (AnswerFailed(bound)) failedBinds++;
  }
  // At least one bind must fail, so the comparison also covers failure answers, not only
  // successes.
  EXPECT_GT(failedBinds, 0);
  // The two selects, run through `q`, must list the same rows, at least 5 of them.
  const std::vector<std::string> one = QueryRows(client, q, select[0]);
  EXPECT_EQ(QueryRows(client, q, select[1]), one);
  EXPECT_GE(one.size(), 5u);
}

} // namespace zortest
