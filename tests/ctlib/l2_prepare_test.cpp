// The agent's prepare-and-describe sequence run against the layer: the
// dynamic prepare, the output probe, the input description, the trial
// execution under a row limit of one and the deallocation, with the
// prepare hook standing in for the server's text-or-image refusal; the
// call log shows the calls in order.
#include "cttest.h"
#include "l2_helpers.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

using namespace ctfix;

namespace {

constexpr int TextOrImage = 222;

bool errorSet() {
  for (const Message &m : Messages())
    if (!m.server || m.severity > 10) return true;
  return false;
}

bool startsWith(const std::string &text, const char *word) {
  return strncasecmp(text.c_str(), word, std::strlen(word)) == 0;
}

struct Outcome {
  int result = 0;
  int columns = -1;
  std::vector<CS_INT> types; // the datatypes of the last result set described
  bool deallocated = false;
};

// The sequence, as the agent runs it for one statement text.
Outcome doPrepare(CS_CONNECTION *con, const std::string &text, const std::string &id) {
  Outcome o;
  Messages().clear();
  int textOrImage = startsWith(text, "INSERT ") || startsWith(text, "UPDATE ") ? 0 : -1;
  o.columns = 0;
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return o;
  bool limitSet = false;
  auto drain = [&](auto onResult) {
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) onResult(type);
  };
  auto dealloc = [&] {
    if (l2::dynamic(cmd, CS_DEALLOC, id.c_str()) == CS_SUCCEED && ct_send(cmd) == CS_SUCCEED)
      drain([](CS_INT) {});
    o.deallocated = true;
  };
  auto finish = [&](bool deallocate, int result) {
    if (limitSet) {
      CS_INT zero = 0;
      ct_options(con, CS_SET, CS_OPT_ROWCOUNT, &zero, CS_UNUSED, nullptr);
    }
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    if (deallocate) dealloc();
    ct_cmd_drop(cmd);
    o.result = result;
    return o;
  };
  auto describe = [&](CS_INT type) {
    if (type != CS_ROW_RESULT && type != CS_DESCRIBE_RESULT) return;
    CS_INT n = 0;
    ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    o.columns = n;
    o.types.clear();
    for (CS_INT i = 1; i <= n; i++) {
      CS_DATAFMT f{};
      ct_describe(cmd, i, &f);
      o.types.push_back(f.datatype);
    }
    if (type == CS_ROW_RESULT) ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
  };
  if (l2::dynamic(cmd, CS_PREPARE, id.c_str(), text.c_str()) != CS_SUCCEED ||
      ct_send(cmd) != CS_SUCCEED) {
    ct_cmd_drop(cmd);
    return o;
  }
  drain([](CS_INT) {});
  for (const Message &m : Messages())
    if (m.server && (m.number & 0xff) == TextOrImage) textOrImage = textOrImage == -1 ? 2 : 1;
  if (textOrImage == 1) {
    Messages().clear(); // not recorded as an error
    return finish(false, 1);
  }
  if (textOrImage == 2) {
    if (!startsWith(text, "SELECT ")) return finish(false, 0);
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    std::vector<Message> saved;
    saved.swap(Messages());
    if (l2::lang(cmd, text) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED) {
      Messages() = saved;
      return finish(false, 0);
    }
    drain(describe);
    return finish(false, errorSet() ? 0 : 1);
  }
  if (errorSet()) return finish(false, 0);
  if (l2::dynamic(cmd, CS_DESCRIBE_OUTPUT, id.c_str()) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED)
    return finish(true, 0);
  drain([&](CS_INT type) {
    if (type == CS_ROW_RESULT || type == CS_DESCRIBE_RESULT)
      ct_res_info(cmd, CS_NUMDATA, &o.columns, CS_UNUSED, nullptr);
  });
  if (errorSet()) return finish(true, 0);
  if (o.columns == 0) return finish(true, 1);
  std::vector<CS_INT> inputs;
  if (l2::dynamic(cmd, CS_DESCRIBE_INPUT, id.c_str()) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED)
    return finish(true, 0);
  drain([&](CS_INT type) {
    if (type != CS_DESCRIBE_RESULT) return;
    CS_INT n = 0;
    ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    for (CS_INT i = 1; i <= n; i++) {
      CS_DATAFMT f{};
      ct_describe(cmd, i, &f);
      inputs.push_back(f.datatype);
    }
  });
  if (errorSet()) return finish(true, 0);
  CS_INT one = 1;
  ct_options(con, CS_SET, CS_OPT_ROWCOUNT, &one, CS_UNUSED, nullptr);
  limitSet = true;
  if (l2::dynamic(cmd, CS_EXECUTE, id.c_str()) != CS_SUCCEED) return finish(true, 0);
  for (CS_INT type : inputs) {
    CS_DATAFMT f{};
    f.status = CS_INPUTVALUE;
    f.datatype = type;
    if (type == CS_CHAR_TYPE) ct_param(cmd, &f, const_cast<char *>("XX"), 2, 0);
  }
  if (ct_send(cmd) != CS_SUCCEED) return finish(true, 0);
  drain(describe);
  return finish(true, errorSet() ? 0 : 1);
}

struct Row {
  const char *text;
  int faultNumber; // a server message the prepare draws instead of compiling, 0 none
  int result;
  int columns;
  bool deallocated;
};

TEST(L2Prepare, TheAgentsSequenceOnEveryRoad) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table l2prep(a int, t text)\ninsert into l2prep values(1, 'x')");
  const Row rows[] = {
      {"select a, t from l2prep where a = ?    ", 0, 1, 2, true},
      {"SELECT a FROM l2prep WHERE a = ?     AND t LIKE ?    ", 0, 1, 1, true},
      {"INSERT INTO l2prep VALUES(?    , ?    )", 0, 1, 0, true}, // no columns: never run
      {"delete from l2prep", 0, 1, 0, true},
      {"selec a from l2prep", 0, 0, 0, false}, // refused at the prepare
      {"INSERT INTO l2prep VALUES(?    , ?    )", TextOrImage, 1, 0, false},
      {"SELECT a, t FROM l2prep", TextOrImage, 1, 2, false}, // the language road
      {"DELETE FROM l2prep WHERE t = ?    ", TextOrImage, 0, 0, false},
      {"select a from l2prep", 6, 0, 0, false}, // any other refusal
      {"select abs(-9223372036854775807 - a) from l2prep where t <> ?    ", 0, 0, 1,
       true}, // the trial fails
  };
  int n = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    if (r.faultNumber) ct::armPrepareFault(r.faultNumber, 16, "The statement cannot be prepared.");
    Outcome o = doPrepare(s.con(), r.text, "Zor" + std::to_string(n++));
    EXPECT_EQ(o.result, r.result);
    EXPECT_EQ(o.columns, r.columns);
    EXPECT_EQ(o.deallocated, r.deallocated);
    CS_INT limit = -1;
    ct_options(s.con(), CS_GET, CS_OPT_ROWCOUNT, &limit, CS_UNUSED, nullptr);
    EXPECT_EQ(limit, 0);
    // Nothing ran: the table is as it was.
    EXPECT_EQ(l2::query(s.con(), "select count(*) from l2prep"), std::vector<std::string>{"1"});
  }
  // The language road describes the result set it ran.
  ct::armPrepareFault(TextOrImage, 16, "TEXT and IMAGE datatypes are invalid here.");
  Outcome o = doPrepare(s.con(), "SELECT a, t FROM l2prep", "Zor99");
  EXPECT_EQ(o.types, (std::vector<CS_INT>{CS_INT_TYPE, CS_TEXT_TYPE}));
}

TEST(L2Prepare, TheCallLogShowsTheSequence) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  ct::startCallLog();
  Outcome o = doPrepare(s.con(), "select id, name from customers where id = ?    ", "Zor7");
  std::vector<std::string> log = ct::stopCallLog();
  EXPECT_EQ(o.result, 1);
  // The calls of the sequence, in order (results and describes between them).
  const std::vector<std::string> expected = {
      "ct_cmd_alloc()",
      "ct_dynamic(717, Zor7, select id, name from customers where id = ?    )",
      "ct_send()",
      "ct_dynamic(721, Zor7, )",
      "ct_send()",
      "ct_res_info(803)",
      "ct_dynamic(720, Zor7, )",
      "ct_send()",
      "ct_describe(1)",
      "ct_options(34, 5005, 1)",
      "ct_dynamic(718, Zor7, )",
      "ct_param(, 0, 2, 0)",
      "ct_send()",
      "ct_res_info(803)",
      "ct_describe(2)",
      "ct_cancel(6000)",
      "ct_options(34, 5005, 0)",
      "ct_cancel(6001)",
      "ct_dynamic(711, Zor7, )",
      "ct_send()",
      "ct_cmd_drop()",
  };
  size_t at = 0;
  for (const std::string &line : log)
    if (at < expected.size() && line == expected[at]) at++;
  EXPECT_EQ(at, expected.size()) << "missing: " << (at < expected.size() ? expected[at] : "")
                                 << "\n"
                                 << ::testing::PrintToString(log);
  // Nothing is logged once the log is off.
  s.run("select 1");
  EXPECT_TRUE(ct::stopCallLog().empty());
}

} // namespace
