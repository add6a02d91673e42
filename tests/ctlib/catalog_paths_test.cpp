// Every catalog text of the agent through the roads its statements take
// besides the language command: a dynamic prepare with both describes and
// the trial execution under a row limit of one, and a read-only cursor.
#include "catalog_texts.h"
#include "command_helpers.h"

using namespace ctfix;

namespace {

// True when both lists have the same number of rows and each pair matches under rowMatches, so a
// "*" cell in expected accepts any non-NULL value. Order matters: expected {"a", "b"} against rows
// {"b", "a"} is false.
bool sameRows(const std::vector<std::string> &expected, const std::vector<std::string> &rows) {
  if (rows.size() != expected.size()) return false;
  for (size_t i = 0; i < rows.size(); i++)
    if (!cttexts::rowMatches(expected[i], rows[i])) return false;
  return true;
}

TEST(CtlibCatalogPaths, EveryCatalogTextPreparesDescribesExecutesAndOpensACursor) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  std::map<std::string, std::string> captured;
  int n = 0;
  for (const cttexts::AgentText &t : cttexts::agentTexts()) {
    std::string sql = cttexts::substitute(t.sql, captured);
    std::vector<std::string> rows;
    // Every text runs here first, including the ones skipped below. This way the session texts'
    // use, sp_dboption and transaction statements, and every capture, take effect in list order
    // before any later text needs them.
    s.run(sql, &rows);
    // Names take the first row's cells in order. With capture {"N", "U"} and a row "17|1|dbo", N
    // becomes "17" and U becomes "1", and the third cell is ignored. If the row has fewer cells
    // than names, the remaining names get empty strings, since the search after the last cell
    // starts at the row's end.
    if (!t.capture.empty() && !rows.empty()) {
      size_t at = 0;
      for (const std::string &name : t.capture) {
        size_t end = rows[0].find('|', at);
        captured[name] =
            rows[0].substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? rows[0].size() : end + 1;
      }
    }
    // Catalog texts only (the request code leads) that give rows.
    if (t.origin[0] != '1' || t.message) continue;
    SCOPED_TRACE(std::string(t.origin) + ": " + sql);
    std::vector<std::string> expected;
    for (const std::string &r : t.rows) expected.push_back(cttexts::substitute(r, captured));
    // Each text gets its own statement id (Zor0, Zor1, ...), and the cursor name below is built
    // from it, so neither name repeats within the run.
    const std::string id = "Zor" + std::to_string(n++);
    Messages().clear();
    cmdtest::dynamic(cmd, CS_PREPARE, id.c_str(), sql.c_str());
    ct_send(cmd);
    ASSERT_EQ(cmdtest::results(cmd),
              (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}))
        << (Messages().empty() ? "" : Messages().back().text);
    CS_INT counts[2] = {-1, -1};
    for (CS_INT what : {CS_DESCRIBE_OUTPUT, CS_DESCRIBE_INPUT}) {
      cmdtest::dynamic(cmd, what, id.c_str());
      ct_send(cmd);
      CS_INT type = 0;
      ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
      EXPECT_EQ(type, CS_DESCRIBE_RESULT);
      // The bool index puts the output describe's count in counts[0] and the input describe's
      // count in counts[1].
      ct_res_info(cmd, CS_NUMDATA, &counts[what == CS_DESCRIBE_INPUT], CS_UNUSED, nullptr);
      cmdtest::results(cmd);
    }
    EXPECT_GT(counts[0], 0);
    // Placeholders were substituted into the text before preparing, so no text is left with input
    // parameters.
    EXPECT_EQ(counts[1], 0);
    CS_INT one = 1, zero = 0;
    // A row limit of one turns the execute into a trial. The limit is cleared right after the
    // results are drained, with no ASSERT in between that could leave the loop first, so the
    // cursor and later texts are not cut to one row.
    ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &one, CS_UNUSED, nullptr);
    cmdtest::dynamic(cmd, CS_EXECUTE, id.c_str());
    ct_send(cmd);
    std::vector<std::string> trial;
    std::vector<CS_INT> types = cmdtest::results(cmd, &trial);
    ct_options(s.con(), CS_SET, CS_OPT_ROWCOUNT, &zero, CS_UNUSED, nullptr);
    EXPECT_EQ(types.front(), CS_ROW_RESULT);
    EXPECT_EQ(types.back(), CS_END_RESULTS);
    EXPECT_LE(trial.size(), 1u);
    // @@rowcount is the count of whatever ran last: not compared.
    bool stable = !t.anyRows && sql.find("@@rowcount") == std::string::npos;
    if (stable && !expected.empty() && !trial.empty()) {
      EXPECT_TRUE(cttexts::rowMatches(expected[0], trial[0])) << trial[0];
    }
    cmdtest::dynamic(cmd, CS_DEALLOC, id.c_str());
    ct_send(cmd);
    cmdtest::results(cmd);
    // The same text as a read-only cursor.
    std::string name = "c" + id;
    ASSERT_EQ(ct_cursor(cmd, CS_CURSOR_DECLARE, name.data(), CS_NULLTERM, sql.data(), CS_NULLTERM,
                        CS_READ_ONLY),
              CS_SUCCEED);
    ct_cursor(cmd, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, 1);
    ct_cursor(cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
    ct_send(cmd);
    std::vector<std::string> cursorRows;
    types = cmdtest::results(cmd, &cursorRows);
    EXPECT_EQ(types.front(), CS_CURSOR_RESULT);
    if (t.anyRows) {
      EXPECT_FALSE(cursorRows.empty());
    } else if (stable) {
      EXPECT_TRUE(sameRows(expected, cursorRows)) << ::testing::PrintToString(cursorRows);
    }
    ct_cursor(cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC);
    ct_send(cmd);
    EXPECT_EQ(cmdtest::results(cmd),
              (std::vector<CS_INT>{CS_CMD_SUCCEED, CS_CMD_DONE, CS_END_RESULTS}));
    // The streamed text is only built when the expectation fails, so front() is reached only when
    // a message exists.
    EXPECT_TRUE(Messages().empty()) << Messages().front().text;
  }
  // More than twenty texts must have gone through prepare, describe, execute and cursor, so the
  // origin and message filter cannot quietly skip nearly all of them.
  EXPECT_GT(n, 20);
  ct_cmd_drop(cmd);
}

} // namespace
