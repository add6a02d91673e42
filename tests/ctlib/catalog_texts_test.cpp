// Every text of catalog_texts.h through ct_command on the fixture server,
// with the rows it must give.
#include "catalog_texts.h"
#include "fixture.h"

#include <algorithm>

using namespace ctfix;

namespace {

// Texts run in list order on one session, so a text that uses a captured value must come after the
// text that captures it. Texts that need stored procedures are skipped when sysprocedures counts
// none.
TEST(CtlibAgentTexts, EachRunsAndGivesItsRows) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  std::vector<std::string> procs;
  s.run("select count(*) from sysprocedures", &procs);
  // The count comes back as row text, so no row or "0" means the database holds no procedures.
  bool haveProcedures = !procs.empty() && procs[0] != "0";
  std::map<std::string, std::string> captured;
  for (const cttexts::AgentText &t : cttexts::agentTexts()) {
    if (t.procedures && !haveProcedures) continue;
    std::string sql = cttexts::substitute(t.sql, captured);
    SCOPED_TRACE(std::string(t.origin) + ": " + sql);
    // Cleared for each text so that the message check below sees only this text's messages.
    Messages().clear();
    std::vector<std::string> rows;
    std::vector<CS_INT> types = s.run(sql, &rows);
    if (t.message) {
      EXPECT_TRUE(std::any_of(Messages().begin(), Messages().end(),
                              [&](const Message &m) { return m.number == t.message; }));
      EXPECT_TRUE(rows.empty());
      continue;
    }
    EXPECT_TRUE(std::find(types.begin(), types.end(), CS_CMD_FAIL) == types.end())
        << (Messages().empty() ? "" : Messages().back().text);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), CS_END_RESULTS);
    if (t.anyRows) {
      EXPECT_FALSE(rows.empty());
    } else {
      std::vector<std::string> expected;
      for (const std::string &r : t.rows) expected.push_back(cttexts::substitute(r, captured));
      // With prefix set, only the first expected.size() rows are compared and extra rows are cut
      // off; fewer rows than expected still fail.
      if (t.prefix && rows.size() > expected.size()) rows.resize(expected.size());
      bool same = rows.size() == expected.size();
      for (size_t i = 0; same && i < rows.size(); i++)
        same = cttexts::rowMatches(expected[i], rows[i]);
      EXPECT_TRUE(same) << ::testing::PrintToString(rows) << " expected "
                        << ::testing::PrintToString(expected);
    }
    // The first row is split at '|' into the capture names in order: "7|abc" with names a, b gives
    // a="7", b="abc". Names past the last field get "".
    if (!t.capture.empty() && !rows.empty()) {
      size_t at = 0;
      for (const std::string &name : t.capture) {
        size_t end = rows[0].find('|', at);
        captured[name] =
            rows[0].substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? rows[0].size() : end + 1;
      }
    }
  }
}

} // namespace
