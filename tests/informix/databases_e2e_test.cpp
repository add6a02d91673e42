// Statements naming another database ("db:table", "db:owner.table"), end
// to end through the agent (root only: it logs in the fixture's account):
// each such database is checked against the access file for the session's
// user and product as a connect to it would be, when the statement is
// prepared or run directly.  The agent reads the access file once, at its
// start: that a prepared statement is checked again at each run is shown in
// the process by session_test.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ifx_fixture.h"

namespace {

const QclTriple kClear{0, 0, 0};
const QclTriple kNoPermission{4, 56, -387};

// "ansi" is refused to everyone and "plain" to the product "blocked";
// "stores", where the sessions connect, to nobody.  The fixture made the
// tables as root, their owner.
const char kAccess[] = "[DENIED]\nansi,*,*\nplain,*,blocked\n";

struct ReachCase {
  const char *what;
  std::string product, query;
  std::string write; // answered as the query is
  QclTriple triple;
  std::vector<std::string> rows; // the values of column 1 when allowed
};

class OtherDatabaseTest : public ifxtest::IfxAgentTest {
protected:
  // A session of the agent on "stores" for product, its statement 1 made.
  std::unique_ptr<QelClient> Session(const std::string &product) {
    std::unique_ptr<QelClient> c = NewClient();
    EXPECT_EQ(
        c->Connect(200, "stores", Users().user.name, Users().user.password, "", product).triple(),
        kClear);
    EXPECT_EQ(c->AllocStmt(7).statement, 1);
    return c;
  }
  // Column 1 of every row the statement's result holds.
  static std::vector<std::string> Column(QelClient &c, int s) {
    std::vector<std::string> out;
    for (int guard = 0; guard < 100; guard++) {
      QclAnswer f = c.FetchLine(s);
      EXPECT_TRUE(f.ok);
      for (const QclRow &row : f.rows) out.push_back(row.at(0).Text());
      if (f.endState == 0 || !f.ok) break;
    }
    return out;
  }
};

TEST_F(OtherDatabaseTest, EachNamedDatabaseIsChecked) {
  StartAgent({true, {"-config=" + WriteAccessFile(kAccess)}, {}});
  {
    // The row the allowed reads find, written where it is allowed.
    std::unique_ptr<QelClient> w = Session("tool");
    ASSERT_EQ(w->ExecDirect(1, "insert into plain:items values (7)").triple(), kClear);
    ASSERT_EQ(w->ExecDirect(1, "insert into items values (7)").triple(), kClear);
  }
  const std::vector<ReachCase> cases = {
      {"allowed",
       "tool",
       "select n from plain:items",
       "update plain:items set n = n",
       kClear,
       {"7"}},
      {"allowed, with its owner",
       "tool",
       "select n from plain:root.items",
       "update plain:root.items set n = n",
       kClear,
       {"7"}},
      {"allowed, joined with this one",
       "tool",
       "select p.n from plain:items p, items s where p.n = s.n",
       "update plain:items set n = n",
       kClear,
       {"7"}},
      {"refused to everyone",
       "tool",
       "select n from ansi:items",
       "update ansi:items set n = n",
       kNoPermission,
       {}},
      {"refused, with its owner",
       "tool",
       "select n from ansi:root.items",
       "update ansi:root.items set n = n",
       kNoPermission,
       {}},
      {"refused, in capitals",
       "tool",
       "select n from ANSI:items",
       "update ANSI:items set n = n",
       kNoPermission,
       {}},
      {"refused to the product",
       "blocked",
       "select n from plain:items",
       "update plain:items set n = n",
       kNoPermission,
       {}},
      {"named in a text only",
       "tool",
       "select n from items where 'ansi:items' <> ''",
       "update items set n = n where 'ansi:items' <> ''",
       kClear,
       {"7"}},
      {"one of two refused",
       "tool",
       "select p.n from plain:items p, ansi:items a",
       "update items set n = n where n in (select n from ansi:items)",
       kNoPermission,
       {}},
  };
  for (const ReachCase &k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<QelClient> c = Session(k.product);
    QclAnswer direct = c->ExecDirect(1, k.query);
    EXPECT_EQ(direct.triple(), k.triple) << k.query;
    if (direct.triple() == kClear) {
      EXPECT_EQ(Column(*c, 1), k.rows);
    }

    // Prepared, then run: the same answer.
    QclAnswer p = c->Prepare(1, k.query);
    EXPECT_EQ(p.triple(), k.triple) << k.query;
    if (p.triple() == kClear) {
      EXPECT_EQ(c->Execute(1).triple(), kClear);
      EXPECT_EQ(Column(*c, 1), k.rows);
    }
    // Writes are checked as reads are.
    EXPECT_EQ(c->ExecDirect(1, k.write).triple(), k.triple) << k.write;
  }
}

} // namespace
