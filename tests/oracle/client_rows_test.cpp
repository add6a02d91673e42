// The client library's row blocks through the real agent: an answer reused
// from fetch to fetch (FetchLineInto) holds exactly what a fresh answer
// holds, block after block, across results whose columns differ in type.
#include <algorithm>
#include <string>

#include "agent_fixture.h"
#include "qelproto.h"

namespace {

class ClientRowsTest : public OracleAgentTest {};

std::string Fields(const QclValue &v) {
  return std::to_string(v.indicator) + "/" + std::to_string(v.wireType) + "/" +
         std::to_string(v.integer) + "/" + std::to_string(v.real) + "/" + std::to_string(v.year) +
         "-" + std::to_string(v.month) + "-" + std::to_string(v.day) + " " +
         std::to_string(v.hour) + ":" + std::to_string(v.minute) + ":" + std::to_string(v.second) +
         "." + std::to_string(v.fraction) + "/[" + v.bytes + "]";
}

TEST_F(ClientRowsTest, ReusedAnswerDecodesLikeAFreshOne) {
  ASSERT_EQ(RunSql("CREATE TABLE mix (id NUMBER(10), amount NUMBER(15,2), born DATE, "
                   "tag CHAR(6), note VARCHAR2(60))"),
            0);
  StartQuietSession();
  QelClient &c = Client();

  // The rows go in as parameter sets, 50 a request: NULLs now and then,
  // notes longer than a short string's inline room.
  const int kRows = 300;
  const std::string insert =
      "INSERT INTO mix VALUES (?, ?, TO_DATE(?, 'YYYY-MM-DD HH24:MI:SS'), ?, ?)";
  int handle = 40;
  const int loader = c.AllocStmt(handle++).statement;
  for (int first = 1; first <= kRows; first += 50) {
    std::vector<QclParam> values;
    for (int i = first; i < first + 50; i++) {
      const int set = i - first + 1;
      values.push_back(QclInt(1, i, 4, set));
      values.push_back(i % 5 == 0 ? QclNull(2, QEL_W_CHAR, 12, set)
                                  : QclText(2, std::to_string(i) + ".25", 12, set));
      values.push_back(QclText(3, "2001-02-03 04:05:" + std::to_string(10 + i % 50), 12, set));
      values.push_back(QclText(4, "t" + std::to_string(i % 10), 12, set));
      values.push_back(
          i % 7 == 0
              ? QclNull(5, QEL_W_CHAR, 12, set)
              : QclText(5, "note " + std::to_string(i) + " of a row that runs long", 12, set));
    }
    ASSERT_EQ(c.ExecDirect(loader, insert, 50, values).triple(), QclTriple{});
  }

  // The second query puts other types at each position; the first comes
  // back after it, so every position changes type twice in the one answer.
  const std::string queries[] = {
      "SELECT id, amount, born, tag, note FROM mix ORDER BY id",
      "SELECT note, born, id, amount FROM mix ORDER BY id DESC",
      "SELECT id, amount, born, tag, note FROM mix ORDER BY id",
  };
  QclAnswer reused;
  for (const std::string &sql : queries) {
    SCOPED_TRACE(sql);
    int fresh = c.AllocStmt(handle++).statement;
    int into = c.AllocStmt(handle++).statement;
    for (int s : {fresh, into}) {
      ASSERT_EQ(c.Prepare(s, sql).triple(), QclTriple{});
      ASSERT_EQ(c.Execute(s).triple(), QclTriple{});
    }
    size_t rows = 0, longest = 0;
    for (int answers = 0;; answers++) {
      ASSERT_LT(answers, 1000) << "the rows never end";
      QclAnswer expected = c.FetchLine(fresh);
      ASSERT_TRUE(expected.ok);
      ASSERT_TRUE(c.FetchLineInto(into, reused));
      ASSERT_EQ(reused.triple(), expected.triple());
      ASSERT_EQ(reused.code, expected.code);
      ASSERT_EQ(reused.endState, expected.endState);
      ASSERT_EQ(reused.packetCodes, expected.packetCodes);
      ASSERT_EQ(reused.packetValues, expected.packetValues);
      ASSERT_EQ(reused.rows.size(), expected.rows.size());
      for (size_t r = 0; r < expected.rows.size(); r++) {
        ASSERT_EQ(reused.rows[r].size(), expected.rows[r].size());
        for (size_t k = 0; k < expected.rows[r].size(); k++)
          ASSERT_EQ(Fields(reused.rows[r][k]), Fields(expected.rows[r][k]))
              << "row " << rows + r << " column " << k;
      }
      rows += expected.rows.size();
      longest = std::max(longest, expected.packetCodes.size());
      if (expected.endState == 0) break;
    }
    EXPECT_EQ(rows, static_cast<size_t>(kRows));
    EXPECT_GT(longest, 1u) << "no answer spanned two packets";
  }
  // A fresh answer's values agree with the table (the comparison above
  // would pass for two equally wrong decodings).
  int s = c.AllocStmt(handle++).statement;
  ASSERT_EQ(c.Prepare(s, queries[0]).triple(), QclTriple{});
  ASSERT_EQ(c.Execute(s).triple(), QclTriple{});
  ASSERT_TRUE(c.FetchLineInto(s, reused));
  ASSERT_GE(reused.rows.size(), 7u);
  const QclRow &fifth = reused.rows[4], &seventh = reused.rows[6];
  EXPECT_EQ(fifth[0].Text(), "5");
  EXPECT_EQ(fifth[1].Text(), "NULL");
  EXPECT_EQ(fifth[2].Text(), "2001-02-03 04:05:15.0");
  EXPECT_EQ(fifth[3].Text(), "t5");
  EXPECT_EQ(fifth[4].Text(), "note 5 of a row that runs long");
  EXPECT_EQ(seventh[1].Text(), "7.25");
  EXPECT_EQ(seventh[4].Text(), "NULL");
}

} // namespace
