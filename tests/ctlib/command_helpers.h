// Small drivers of the command calls for the parameter, dynamic SQL,
// cursor and text tests.
#ifndef ZOR_CTLIB_COMMAND_HELPERS_H
#define ZOR_CTLIB_COMMAND_HELPERS_H

#include "fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace cmdtest {

// The result types of a sent command up to and with the code that ended
// them; rows of row and cursor results are fetched as texts into rows.
inline std::vector<CS_INT> results(CS_COMMAND *cmd, std::vector<std::string> *rows = nullptr) {
  std::vector<CS_INT> types;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    types.push_back(type);
    if (type != CS_ROW_RESULT && type != CS_CURSOR_RESULT) continue;
    ctfix::fetchRowTexts(cmd, rows);
  }
  types.push_back(rc);
  return types;
}

// The same with the rows of parameter and status results too, written
// "param ..." and "status ...".
inline std::vector<CS_INT> allResults(CS_COMMAND *cmd, std::vector<std::string> *rows) {
  std::vector<CS_INT> types;
  CS_INT type;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    types.push_back(type);
    if (type != CS_ROW_RESULT && type != CS_PARAM_RESULT && type != CS_STATUS_RESULT) continue;
    std::vector<std::string> got;
    ctfix::fetchRowTexts(cmd, &got);
    const char *prefix = type == CS_PARAM_RESULT    ? "param "
                         : type == CS_STATUS_RESULT ? "status "
                                                    : "";
    if (rows)
      for (const std::string &r : got) rows->push_back(prefix + r);
  }
  types.push_back(rc);
  return types;
}

// A procedure call with the parameters params gives: result types and rows
// as allResults has them.
inline std::vector<CS_INT> rpc(CS_CONNECTION *con, const char *name, std::vector<std::string> *rows,
                               const std::function<void(CS_COMMAND *)> &params = nullptr) {
  CS_COMMAND *cmd;
  EXPECT_EQ(ct_cmd_alloc(con, &cmd), CS_SUCCEED);
  EXPECT_EQ(ct_command(cmd, CS_RPC_CMD, const_cast<char *>(name), CS_NULLTERM, CS_UNUSED),
            CS_SUCCEED);
  if (params) params(cmd);
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  std::vector<CS_INT> types = allResults(cmd, rows);
  ct_cmd_drop(cmd);
  return types;
}

inline CS_RETCODE dynamic(CS_COMMAND *cmd, CS_INT type, const char *id,
                          const char *text = nullptr) {
  return ct_dynamic(cmd, type, const_cast<char *>(id), CS_NULLTERM, const_cast<char *>(text),
                    text ? CS_NULLTERM : CS_UNUSED);
}

inline CS_RETCODE lang(CS_COMMAND *cmd, const std::string &sql) {
  return ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
}

// A parameter: name empty for a positional one.
inline CS_RETCODE param(CS_COMMAND *cmd, const char *name, CS_INT datatype, const void *value,
                        CS_INT len, CS_SMALLINT indicator = 0) {
  CS_DATAFMT f{};
  std::string n = name ? name : "";
  std::snprintf(f.name, sizeof f.name, "%s", n.c_str());
  f.namelen = static_cast<CS_INT>(n.size());
  f.datatype = datatype;
  f.status = CS_INPUTVALUE;
  f.maxlength = len > 0 ? len : 0;
  return ct_param(cmd, &f, const_cast<void *>(value), len, indicator);
}

inline CS_RETCODE intParam(CS_COMMAND *cmd, const char *name, CS_INT v) {
  return param(cmd, name, CS_INT_TYPE, &v, 4);
}

inline CS_RETCODE textParam(CS_COMMAND *cmd, const char *name, const std::string &v) {
  return param(cmd, name, CS_CHAR_TYPE, v.data(), static_cast<CS_INT>(v.size()));
}

// Rows of a query run on a fresh command.
inline std::vector<std::string> query(CS_CONNECTION *con, const std::string &sql) {
  CS_COMMAND *cmd = nullptr;
  std::vector<std::string> rows;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return rows;
  lang(cmd, sql);
  ct_send(cmd);
  results(cmd, &rows);
  ct_cmd_drop(cmd);
  return rows;
}

inline bool hasServerMessage(int number) {
  for (const ctfix::Message &m : ctfix::Messages())
    if (m.server && m.number == number) return true;
  return false;
}

} // namespace cmdtest

#endif
