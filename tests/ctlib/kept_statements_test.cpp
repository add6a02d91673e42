// Statements the layer keeps compiled by their text: the same text sent
// again, through a language command, a dynamic statement or a cursor, gives
// what a fresh compilation gives after another session changed the table,
// the rights or the user, after the session changed its own temporary
// table, and after a rolled-back schema change of its own.
#include "command_helpers.h"
#include "ctint.h"
#include "fixture.h"

#include <string>
#include <vector>

using namespace ctfix;

namespace {

// What text gives on con through each road: its rows, or "fail" with the
// numbers of the server messages; the roads' outcomes joined by " / ".
std::string roads(CS_CONNECTION *con, const std::string &text) {
  auto outcome = [](bool failed, const std::vector<std::string> &rows) {
    std::string out = failed ? "fail" : "";
    if (failed)
      for (const Message &m : Messages())
        if (m.server) out += " " + std::to_string(m.number);
    for (const std::string &r : rows) out += (out.empty() ? "" : ",") + r;
    return out;
  };
  auto failed = [](const std::vector<CS_INT> &types) {
    for (CS_INT t : types)
      if (t == CS_CMD_FAIL) return true;
    return false;
  };
  std::string all;
  CS_COMMAND *cmd = nullptr;
  EXPECT_EQ(ct_cmd_alloc(con, &cmd), CS_SUCCEED);
  // A language command.
  Messages().clear();
  std::vector<std::string> rows;
  cmdtest::lang(cmd, text);
  ct_send(cmd);
  all += outcome(failed(cmdtest::results(cmd, &rows)), rows);
  // A dynamic statement: prepared, its columns described, executed.
  Messages().clear();
  rows.clear();
  char id[] = "kept";
  cmdtest::dynamic(cmd, CS_PREPARE, id, text.c_str());
  ct_send(cmd);
  bool bad = failed(cmdtest::results(cmd));
  if (!bad) {
    cmdtest::dynamic(cmd, CS_DESCRIBE_OUTPUT, id);
    ct_send(cmd);
    CS_INT type = 0, columns = -1;
    while (ct_results(cmd, &type) == CS_SUCCEED)
      if (type == CS_DESCRIBE_RESULT) ct_res_info(cmd, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
    cmdtest::dynamic(cmd, CS_EXECUTE, id);
    ct_send(cmd);
    bad = failed(cmdtest::results(cmd, &rows));
    rows.insert(rows.begin(), std::to_string(columns) + " columns");
    cmdtest::dynamic(cmd, CS_DEALLOC, id);
    ct_send(cmd);
    cmdtest::results(cmd);
  }
  all += " / " + outcome(bad, rows);
  // A cursor.
  Messages().clear();
  rows.clear();
  char name[] = "kc";
  ct_cursor(cmd, CS_CURSOR_DECLARE, name, CS_NULLTERM, const_cast<char *>(text.c_str()),
            CS_NULLTERM, CS_READ_ONLY);
  ct_cursor(cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
  ct_send(cmd);
  bad = failed(cmdtest::results(cmd, &rows));
  ct_cursor(cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC);
  ct_send(cmd);
  cmdtest::results(cmd);
  all += " / " + outcome(bad, rows);
  ct_cmd_drop(cmd);
  return all;
}

// The number of columns a dynamic statement of text describes, -1 when it
// does not prepare.
CS_INT describedColumns(CS_CONNECTION *con, const std::string &text) {
  CS_COMMAND *cmd = nullptr;
  EXPECT_EQ(ct_cmd_alloc(con, &cmd), CS_SUCCEED);
  char id[] = "described";
  cmdtest::dynamic(cmd, CS_PREPARE, id, text.c_str());
  ct_send(cmd);
  CS_INT type = 0, columns = -1;
  for (CS_INT t : cmdtest::results(cmd))
    if (t == CS_CMD_FAIL) columns = -2;
  if (columns == -1) {
    cmdtest::dynamic(cmd, CS_DESCRIBE_OUTPUT, id);
    ct_send(cmd);
    while (ct_results(cmd, &type) == CS_SUCCEED)
      if (type == CS_DESCRIBE_RESULT) ct_res_info(cmd, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
    cmdtest::dynamic(cmd, CS_DEALLOC, id);
    ct_send(cmd);
    cmdtest::results(cmd);
  }
  ct_cmd_drop(cmd);
  return columns < 0 ? -1 : columns;
}

TEST(CtlibKeptStatements, FollowTheTableTheRightsAndTheUser) {
  Session sa, u1;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  sa.run("use sales\ncreate table kst(a int null)\ninsert into kst values(1)\n"
         "grant select on kst to u1");
  const std::string text = "select * from kst";
  const std::string one = "1 / 1 columns,1 / 1";
  EXPECT_EQ(roads(u1.con(), text), one);
  EXPECT_EQ(roads(u1.con(), text), one);
  // A right taken, then given again, by another session.
  sa.run("revoke select on kst from u1");
  EXPECT_EQ(roads(u1.con(), text), "fail 229 / fail 229 / fail 229");
  sa.run("grant select on kst to u1");
  EXPECT_EQ(roads(u1.con(), text), one);
  // The table made again with other columns.
  sa.run("drop table kst\ncreate table kst(a varchar(5) null, b int null)\n"
         "insert into kst values('x', 2)\ngrant select on kst to u1");
  EXPECT_EQ(roads(u1.con(), text), "x|2 / 2 columns,x|2 / x|2");
  // The user dropped from the database and added again: the text gives
  // what a text never sent before gives.
  const std::string fresh = "select * from kst where 1 = 1";
  sa.run("use sales\nexec sp_dropuser u1");
  EXPECT_EQ(roads(u1.con(), text), roads(u1.con(), fresh + " "));
  sa.run("use sales\nexec sp_adduser u1");
  EXPECT_EQ(roads(u1.con(), text), roads(u1.con(), fresh + "  "));
  sa.run("use sales\ngrant select on kst to u1");
  EXPECT_EQ(roads(u1.con(), text), "x|2 / 2 columns,x|2 / x|2");
  sa.run("use sales\ndrop table kst");
  EXPECT_EQ(roads(u1.con(), text), "fail 208 / fail 208 / fail 208");
}

TEST(CtlibKeptStatements, FollowTheSessionsTemporaryTable) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  s.run("create table #kt(a int null)\ninsert into #kt values(7)");
  const std::string text = "select * from #kt";
  EXPECT_EQ(roads(s.con(), text), "7 / 1 columns,7 / 7");
  s.run("drop table #kt\ncreate table #kt(a int null, b varchar(3) null)\n"
        "insert into #kt values(8, 'y')");
  EXPECT_EQ(describedColumns(s.con(), text), 2);
  EXPECT_EQ(roads(s.con(), text), "8|y / 2 columns,8|y / 8|y");
}

// A statement kept while the session's transaction held a schema change
// serves no text after the rollback, when another connection has brought
// the schema version it was kept under round again with another table.
TEST(CtlibKeptStatements, ARolledBackSchemaChangeLetsThemGo) {
  Session s, other;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(other.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table kro(a int null)\ninsert into kro values(1)");
  const std::string text = "select * from kro";
  EXPECT_EQ(roads(s.con(), text), "1 / 1 columns,1 / 1");
  sqlite3 *db = s.con()->db().handle();
  auto version = [](CS_CONNECTION *con, sqlite3 *h) {
    ct::InternalScope internal(con);
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(h, "PRAGMA main.schema_version").ok());
    return st.step() == SQLITE_ROW ? st.integer(0) : -1;
  };
  s.run("begin tran\ndrop table kro\ncreate table kro(a varchar(5) null, b int null)\n"
        "insert into kro values('x', 2)");
  for (int i = 0; i < 8; i++) s.run("create view kro_v" + std::to_string(i) + " as select 1 x");
  EXPECT_EQ(roads(s.con(), text), "x|2 / 2 columns,x|2 / x|2");
  const int64_t inside = version(s.con(), db);
  s.run("rollback tran");
  other.run("use sales\ndrop table kro\ncreate table kro(c int null, d int null, e int null)\n"
            "insert into kro values(7, 8, 9)");
  dbc::Database raw;
  ASSERT_TRUE(raw.open(sqlite3_db_filename(db, sqlite3_db_name(db, 0)), false).ok());
  for (int i = 0; i < 1000 && version(s.con(), db) < inside; i++)
    ASSERT_TRUE(
        raw.exec(("CREATE VIEW kro_w" + std::to_string(i) + " AS SELECT 1 x").c_str()).ok());
  ASSERT_EQ(version(s.con(), db), inside);
  EXPECT_EQ(describedColumns(s.con(), text), 3);
  EXPECT_EQ(roads(s.con(), text), "7|8|9 / 3 columns,7|8|9 / 7|8|9");
  for (int i = 0; i < 64; i++)
    (void)raw.exec(("DROP VIEW IF EXISTS kro_w" + std::to_string(i)).c_str());
  other.run("use sales\ndrop table kro");
}

} // namespace
