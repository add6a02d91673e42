// The agent's prepare-and-describe sequence, as the Sybase agent runs it
// for one statement text against the layer: the dynamic prepare, the
// text-or-image roads, the output probe, the input description, the trial
// execution under a row limit of one and the deallocation, with the
// clean-up of every exit. The verdict after each step is whether an error
// message arrived, as the agent decides.
#ifndef ZOR_CTLIB_L2_AGENT_PREPARE_H
#define ZOR_CTLIB_L2_AGENT_PREPARE_H

#include "l2_helpers.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

namespace l2 {

constexpr int TextOrImage = 222;

inline bool errorSet() {
  for (const ctfix::Message &m : ctfix::Messages())
    if (!m.server || m.severity > 10) return true;
  return false;
}

inline bool startsWith(const std::string &text, const char *word) {
  return strncasecmp(text.c_str(), word, std::strlen(word)) == 0;
}

struct Outcome {
  int result = 0;
  int columns = -1;
  std::vector<CS_INT> types; // the datatypes of the last result set described
  bool deallocated = false;  // the deallocation found the statement and freed it
  bool cleanedUp = true;     // every clean-up call succeeded
  bool restored = false;     // the messages of the language road gave way to the saved ones
};

inline Outcome doPrepare(CS_CONNECTION *con, const std::string &text, const std::string &id) {
  Outcome o;
  ctfix::Messages().clear();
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
    if (dynamic(cmd, CS_DEALLOC, id.c_str()) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED) {
      o.cleanedUp = false;
      return;
    }
    CS_INT first = 0;
    drain([&](CS_INT type) {
      if (!first) first = type;
    });
    o.deallocated = first == CS_CMD_SUCCEED;
  };
  auto finish = [&](bool deallocate, int result) {
    if (limitSet) {
      CS_INT zero = 0;
      if (ct_options(con, CS_SET, CS_OPT_ROWCOUNT, &zero, CS_UNUSED, nullptr) != CS_SUCCEED)
        o.cleanedUp = false;
    }
    if (ct_cancel(nullptr, cmd, CS_CANCEL_ALL) != CS_SUCCEED) o.cleanedUp = false;
    if (deallocate) dealloc();
    if (ct_cmd_drop(cmd) != CS_SUCCEED) o.cleanedUp = false;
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
  if (dynamic(cmd, CS_PREPARE, id.c_str(), text.c_str()) != CS_SUCCEED ||
      ct_send(cmd) != CS_SUCCEED) {
    if (ct_cmd_drop(cmd) != CS_SUCCEED) o.cleanedUp = false;
    return o;
  }
  drain([](CS_INT) {});
  for (const ctfix::Message &m : ctfix::Messages())
    if (m.server && (m.number & 0xff) == TextOrImage) textOrImage = textOrImage == -1 ? 2 : 1;
  if (textOrImage == 1) {
    ctfix::Messages().clear(); // not recorded as an error
    return finish(false, 1);
  }
  if (textOrImage == 2) {
    if (!startsWith(text, "SELECT ")) return finish(false, 0);
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    std::vector<ctfix::Message> saved;
    saved.swap(ctfix::Messages());
    if (lang(cmd, text) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED) {
      ctfix::Messages() = saved;
      o.restored = true;
      return finish(false, 0);
    }
    drain(describe);
    return finish(false, errorSet() ? 0 : 1);
  }
  if (errorSet()) return finish(false, 0);
  if (dynamic(cmd, CS_DESCRIBE_OUTPUT, id.c_str()) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED)
    return finish(true, 0);
  drain([&](CS_INT type) {
    if (type == CS_ROW_RESULT || type == CS_DESCRIBE_RESULT)
      ct_res_info(cmd, CS_NUMDATA, &o.columns, CS_UNUSED, nullptr);
  });
  if (errorSet()) return finish(true, 0);
  if (o.columns == 0) return finish(true, 1);
  std::vector<CS_INT> inputs;
  if (dynamic(cmd, CS_DESCRIBE_INPUT, id.c_str()) != CS_SUCCEED || ct_send(cmd) != CS_SUCCEED)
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
  if (dynamic(cmd, CS_EXECUTE, id.c_str()) != CS_SUCCEED) return finish(true, 0);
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

} // namespace l2

#endif
