// QelDoPrepare, the dynamic-SQL prepare and describe, on the layer's
// fixture server in this process: every exit of its sequence (a call made
// to fail by the layer's call fault, or the prepare drawing a server
// message instead of compiling) leaves the layer clean: the row limit back
// at 0, the dynamic statement deallocated whenever it exists, the command
// dropped, nothing run, QelTextOrImage neutral, and the pending list
// holding the message that decided the exit.  Also the dynamic ids and the
// calls of the successful roads on the layer's call log.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/pair_connection.h"
#include "backend.h"
#include "sybtest.h"
#include "cttest.h"
#include "fixture.h"
#include "harness.h"
#include "qelhandlers.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

constexpr int FaultNumber = 77;
constexpr int TextOrImage = 222;

struct Exit {
  const char *what;
  const char *text;
  int prepareFault; // a server message the prepare draws instead of compiling, 0 none
  const char *call; // the call made to fail, null for none
  int nth;          // which call of that name, counting from the sequence's start
  int result;       // the sequence's verdict
  int columns;      // the column count it reports
  bool deallocated; // the exit deallocates the statement
  bool restored;    // the refused prepare's errors are put back
};

const char *const Select = "select id, name from customers where id = ?    ";
const char *const Insert = "INSERT INTO l2fail VALUES(?    , ?    )";

bool Holds(const std::vector<ErrorTriple> &list, int native) {
  return std::any_of(list.begin(), list.end(),
                     [&](const ErrorTriple &t) { return t.component == 4 && t.native == native; });
}

// A session of the back end as sa in sales with one statement.
class DoPrepare : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    std::string database = "sales", user = "sa", password = ctfix::SaPassword,
                server = ctfix::Server, product = "";
    QelReqConnect(pair_.handle, 200, database.data(), user.data(), password.data(), server.data(),
                  product.data());
    Answer();
    ASSERT_TRUE(SybConnected());
    QelReqAllocStmt(pair_.handle, 5);
    Answer();
    ASSERT_NE(QelSlot(1), nullptr);
    QelTakeErrors();
    QelErrorIsSet = 0;
  }
  void TearDown() override {
    ct::disarmCallFault();
    QelReqDisconnect(pair_.handle);
    Answer();
    QelTakeErrors();
  }
  void Answer() {
    std::string payload;
    EXPECT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
  }
  zortest::PairConnection pair_;
};

TEST_F(DoPrepare, EveryExitLeavesTheLayerClean) {
  QelExecute("create table l2fail(a int, t text)");
  QelExecute("insert into l2fail values(1, 'x')");
  QelTakeErrors();
  const Exit exits[] = {
      {"command allocation fails", Select, 0, "ct_cmd_alloc", 1, 0, 0, false, false},
      {"prepare ct_dynamic fails", Select, 0, "ct_dynamic", 1, 0, 0, false, false},
      {"prepare ct_send fails", Select, 0, "ct_send", 1, 0, 0, false, false},
      {"text or image, INSERT", Insert, TextOrImage, nullptr, 0, 1, 0, false, false},
      {"text or image, not a SELECT", "DELETE FROM l2fail WHERE t = ?    ", TextOrImage, nullptr, 0,
       0, 0, false, false},
      {"language road: ct_command fails", "SELECT a, t FROM l2fail", TextOrImage, "ct_command", 1,
       0, 0, false, true},
      {"language road: ct_send fails", "SELECT a, t FROM l2fail", TextOrImage, "ct_send", 2, 0, 0,
       false, true},
      {"language road runs", "SELECT a, t FROM l2fail", TextOrImage, nullptr, 0, 1, 2, false,
       false},
      {"error after the prepare", Select, 6, nullptr, 0, 0, 0, false, false},
      {"error in the prepare's results", Select, 0, "ct_results", 1, 0, 0, false, false},
      {"describe-output ct_dynamic fails", Select, 0, "ct_dynamic", 2, 0, 0, true, false},
      {"describe-output ct_send fails", Select, 0, "ct_send", 2, 0, 0, true, false},
      {"error in the output probe: ct_res_info", Select, 0, "ct_res_info", 1, 0, 0, true, false},
      {"error in the output probe: ct_results", Select, 0, "ct_results", 4, 0, 0, true, false},
      {"no output columns", Insert, 0, nullptr, 0, 1, 0, true, false},
      {"describe-input ct_dynamic fails", Select, 0, "ct_dynamic", 3, 0, 2, true, false},
      {"describe-input ct_send fails", Select, 0, "ct_send", 3, 0, 2, true, false},
      {"error in the input description: ct_describe", Select, 0, "ct_describe", 1, 0, 2, true,
       false},
      {"error in the input description: ct_res_info", Select, 0, "ct_res_info", 2, 0, 2, true,
       false},
      {"execute ct_dynamic fails", Select, 0, "ct_dynamic", 4, 0, 2, true, false},
      {"execute ct_param fails", Select, 0, "ct_param", 1, 0, 2, true, false},
      {"execute ct_send fails", Select, 0, "ct_send", 4, 0, 2, true, false},
      {"error in the trial's results: ct_describe", Select, 0, "ct_describe", 2, 0, 2, true, false},
      {"error in the trial's results: ct_results", Select, 0, "ct_results", 10, 0, 2, true, false},
      {"every step succeeds", Select, 0, nullptr, 0, 1, 2, true, false},
  };
  for (const Exit &e : exits) {
    SCOPED_TRACE(e.what);
    QelTakeErrors();
    QelErrorIsSet = 0;
    if (e.prepareFault)
      ct::armPrepareFault(e.prepareFault, 16, "The statement cannot be prepared.");
    if (e.call) ct::armCallFault(e.call, e.nth, FaultNumber, std::string(e.call) + " failed.");
    ct::startCallLog();
    int16_t columns = -1;
    const int result = QelDoPrepare(pair_.handle, 1, e.text, QEL_REQ_PREPARE, &columns, nullptr);
    const std::vector<std::string> calls = ct::stopCallLog();
    ct::disarmCallFault();
    const std::string id = SybDynamicId(DynamicIdCounter - 1);
    const std::vector<ErrorTriple> held = QelTakeErrors();
    QelErrorIsSet = 0;
    EXPECT_EQ(result, e.result);
    EXPECT_EQ(columns, e.columns);
    EXPECT_EQ(QelTextOrImage, QEL_TOI_IDLE);
    const bool deallocated = std::any_of(calls.begin(), calls.end(), [&](const std::string &line) {
      return line.rfind("ct_dynamic(711, " + id, 0) == 0;
    });
    EXPECT_EQ(deallocated, e.deallocated);
    // The message that decided the exit is held; the language road's own
    // failure gives way to the refused prepare's message.
    EXPECT_EQ(Holds(held, FaultNumber), e.call != nullptr && !e.restored);
    if (e.restored) {
      EXPECT_TRUE(Holds(held, e.prepareFault));
    }
    if (e.result == 0) {
      EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const ErrorTriple &t) {
        return t.component == 4 || t.component == 3;
      }));
    }
    // The layer is clean: the row limit is off, the id is free, nothing ran.
    CS_INT limit = -1;
    ct_options(Connection, CS_GET, CS_OPT_ROWCOUNT, &limit, CS_UNUSED, nullptr);
    EXPECT_EQ(limit, 0);
    CS_COMMAND *cmd = nullptr;
    ASSERT_EQ(ct_cmd_alloc(Connection, &cmd), CS_SUCCEED);
    char select1[] = "select 1";
    ct_dynamic(cmd, CS_PREPARE, const_cast<char *>(id.c_str()), CS_NULLTERM, select1, CS_NULLTERM);
    ct_send(cmd);
    CS_INT type = 0;
    ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_CMD_SUCCEED);
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    ct_dynamic(cmd, CS_DEALLOC, const_cast<char *>(id.c_str()), CS_NULLTERM, nullptr, CS_UNUSED);
    ct_send(cmd);
    while (ct_results(cmd, &type) == CS_SUCCEED) {
    }
    ct_cmd_drop(cmd);
    int count = -1;
    QelExecute("select count(*) from l2fail", &count);
    EXPECT_EQ(count, 1);
    QelTakeErrors();
    QelErrorIsSet = 0;
  }
}

TEST_F(DoPrepare, IdsAreTheCounterReversed) {
  struct Case {
    int64_t value;
    const char *id;
  };
  for (const Case &k :
       {Case{0, "Zor0"}, Case{7, "Zor7"}, Case{11, "Zor11"}, Case{12, "Zor21"}, Case{305, "Zor503"},
        Case{1000, "Zor0001"}, Case{4294967296LL, "Zor6927694924"}})
    EXPECT_EQ(SybDynamicId(k.value), k.id) << k.value;
}

TEST_F(DoPrepare, ASelectIntoIsAcceptedUndescribedLikeAnInsert) {
  QelExecute("create table l2src(a int, t text)");
  QelTakeErrors();
  ct::armPrepareFault(TextOrImage, 16, "TEXT and IMAGE datatypes are invalid here.");
  ct::startCallLog();
  int16_t columns = -1;
  EXPECT_EQ(QelDoPrepare(pair_.handle, 1, "SELECT a, t INTO l2dst FROM l2src", QEL_REQ_PREPARE,
                         &columns, nullptr),
            1);
  const std::vector<std::string> calls = ct::stopCallLog();
  EXPECT_EQ(columns, 0);
  // No language command ran: the table was not made.
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const std::string &line) {
    return line.rfind("ct_command(148", 0) == 0;
  }));
  int count = -1;
  QelExecute("select count(*) from sysobjects where name = 'l2dst'", &count);
  EXPECT_EQ(count, 0);
}

struct Road {
  const char *text;
  int faultNumber; // a server message the prepare draws instead of compiling, 0 none
  int result;
  int columns;
  bool deallocated;
};

TEST_F(DoPrepare, EveryRoad) {
  QelExecute("create table l2prep(a int, t text)");
  QelExecute("insert into l2prep values(1, 'x')");
  QelTakeErrors();
  const Road roads[] = {
      {"select a, t from l2prep where a = ?    ", 0, 1, 2, true},
      {"SELECT a FROM l2prep WHERE a = ?     AND t LIKE ?    ", 0, 1, 1, true},
      {"INSERT INTO l2prep VALUES(?    , ?    )", 0, 1, 0, true}, // no columns: never run
      {"delete from l2prep", 0, 1, 0, true},
      {"selec a from l2prep", 0, 0, 0, false}, // refused at the prepare
      {"INSERT INTO l2prep VALUES(?    , ?    )", TextOrImage, 1, 0, false},
      {"SELECT a, t FROM l2prep", TextOrImage, 1, 2, false}, // the language road
      {"DELETE FROM l2prep WHERE t = ?    ", TextOrImage, 0, 0, false},
      {"select a from l2prep", 6, 0, 0, false}, // any other refusal
      {"select -2147483647 - a - a from l2prep where t <> ?    ", 0, 0, 1,
       true}, // the trial fails: int overflows
  };
  for (const Road &r : roads) {
    SCOPED_TRACE(r.text);
    QelTakeErrors();
    QelErrorIsSet = 0;
    if (r.faultNumber) ct::armPrepareFault(r.faultNumber, 16, "The statement cannot be prepared.");
    ct::startCallLog();
    int16_t columns = -1;
    EXPECT_EQ(QelDoPrepare(pair_.handle, 1, r.text, QEL_REQ_PREPARE, &columns, nullptr), r.result);
    const std::vector<std::string> calls = ct::stopCallLog();
    const std::string id = SybDynamicId(DynamicIdCounter - 1);
    EXPECT_EQ(columns, r.columns);
    EXPECT_EQ(std::any_of(calls.begin(), calls.end(),
                          [&](const std::string &line) {
                            return line.rfind("ct_dynamic(711, " + id, 0) == 0;
                          }),
              r.deallocated);
    CS_INT limit = -1;
    ct_options(Connection, CS_GET, CS_OPT_ROWCOUNT, &limit, CS_UNUSED, nullptr);
    EXPECT_EQ(limit, 0);
    int count = -1;
    QelExecute("select count(*) from l2prep", &count);
    EXPECT_EQ(count, 1); // nothing ran
  }
  // The language road describes the result set it ran; a failure keeps the
  // previous description.
  QelTakeErrors();
  QelErrorIsSet = 0;
  ct::armPrepareFault(TextOrImage, 16, "TEXT and IMAGE datatypes are invalid here.");
  int16_t columns = -1;
  ASSERT_EQ(
      QelDoPrepare(pair_.handle, 1, "SELECT a, t FROM l2prep", QEL_REQ_PREPARE, &columns, nullptr),
      1);
  const SybStmtSlot &st = *QelSlot(1);
  ASSERT_EQ(st.ColDescs.size(), 2u);
  EXPECT_EQ(st.ColDescs[0].DbType, CS_INT_TYPE);
  EXPECT_EQ(st.ColDescs[1].DbType, CS_TEXT_TYPE);
  ct::armPrepareFault(6, 16, "The statement cannot be prepared.");
  EXPECT_EQ(
      QelDoPrepare(pair_.handle, 1, "select a from l2prep", QEL_REQ_PREPARE, &columns, nullptr), 0);
  EXPECT_EQ(st.ColDescs.size(), 2u);
  QelTakeErrors();
}

TEST_F(DoPrepare, TheCallLogShowsTheSequence) {
  ct::startCallLog();
  int16_t columns = -1;
  EXPECT_EQ(QelDoPrepare(pair_.handle, 1, "select id, name from customers where id = ?    ",
                         QEL_REQ_PREPARE, &columns, nullptr),
            1);
  const std::vector<std::string> log = ct::stopCallLog();
  const std::string id = SybDynamicId(DynamicIdCounter - 1);
  // The calls of the sequence, in order (results and describes between them).
  const std::vector<std::string> expected = {
      "ct_cmd_alloc()",
      "ct_dynamic(717, " + id + ", select id, name from customers where id = ?    )",
      "ct_send()",
      "ct_dynamic(721, " + id + ", )",
      "ct_send()",
      "ct_res_info(803)",
      "ct_dynamic(720, " + id + ", )",
      "ct_send()",
      "ct_describe(1)",
      "ct_options(34, 5005, 1)",
      "ct_dynamic(718, " + id + ", )",
      "ct_param(, 0, 2, 0)",
      "ct_send()",
      "ct_res_info(803)",
      "ct_describe(2)",
      "ct_cancel(6000)",
      "ct_options(34, 5005, 0)",
      "ct_cancel(6001)",
      "ct_dynamic(711, " + id + ", )",
      "ct_send()",
      "ct_cmd_drop()",
  };
  size_t at = 0;
  for (const std::string &line : log)
    if (at < expected.size() && line == expected[at]) at++;
  EXPECT_EQ(at, expected.size()) << "missing: " << (at < expected.size() ? expected[at] : "")
                                 << "\n"
                                 << ::testing::PrintToString(log);
  // Two calls never share an id.
  EXPECT_EQ(QelDoPrepare(pair_.handle, 1, "select 1", QEL_REQ_PREPARE, &columns, nullptr), 1);
  EXPECT_NE(SybDynamicId(DynamicIdCounter - 1), id);
}

} // namespace
