// One name space per owner: two owners' objects of one name, the name each
// form of a name resolves to, the system tables' rows of both, and DDL on
// either; what others may do with an owner's objects, which names lend
// nobody's rights, and who may make objects where. The fixture server is
// made by the environment of session_test.cpp; every object here is named
// l1n..., l1p... or l7... and dropped at the end.
#include "command_helpers.h"
#include "ctint.h"
#include "dialect/dialect.h"

#include <algorithm>
#include <map>
#include <memory>

using namespace ctfix;

namespace {

using Rows = std::vector<std::string>;

struct Sessions {
  std::map<std::string, std::unique_ptr<Session>> by;
  Session &operator[](const std::string &user) {
    auto &s = by[user];
    if (!s) {
      s = std::make_unique<Session>();
      const char *pw = user == "sa" ? SaPassword : user == "joe" ? JoePassword : UserPassword;
      EXPECT_EQ(s->connect(user.c_str(), pw), CS_SUCCEED);
      s->run("use sales");
    }
    return *s;
  }
};

// Runs sql as user: its rows, and whether a statement failed.
Rows rowsAs(Sessions &s, const std::string &user, const std::string &sql, bool *failed) {
  Rows rows;
  Messages().clear();
  std::vector<CS_INT> types = s[user].run(sql, &rows);
  *failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
  return rows;
}

struct Step {
  const char *user;
  const char *sql;
  Rows rows;
  bool fails = false;
};

void runSteps(Sessions &s, const std::vector<Step> &steps) {
  for (const Step &st : steps) {
    SCOPED_TRACE(std::string(st.user) + ": " + st.sql);
    bool failed = false;
    EXPECT_EQ(rowsAs(s, st.user, st.sql, &failed), st.rows);
    EXPECT_EQ(failed, st.fails) << (Messages().empty() ? "" : Messages().back().text);
  }
}

// Runs sql as user as one dynamic statement, prepared and executed: a text
// compiled whole, as the agents' prepare sends it.
Rows dynamicAs(Sessions &s, const std::string &user, const std::string &sql, bool *failed) {
  Rows rows;
  Session &who = s[user];
  Messages().clear();
  CS_COMMAND *cmd = nullptr;
  EXPECT_EQ(ct_cmd_alloc(who.con(), &cmd), CS_SUCCEED);
  std::vector<CS_INT> types;
  for (CS_INT step : {CS_PREPARE, CS_EXECUTE, CS_DEALLOC}) {
    cmdtest::dynamic(cmd, step, "l7", step == CS_PREPARE ? sql.c_str() : nullptr);
    ct_send(cmd);
    std::vector<CS_INT> more = cmdtest::results(cmd, &rows);
    types.insert(types.end(), more.begin(), more.end());
    if (std::find(more.begin(), more.end(), CS_CMD_FAIL) != more.end()) break;
  }
  ct_cmd_drop(cmd);
  *failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
  return rows;
}

// A statement of a user and what it gives: its rows, and the number (0:
// none) and text (when checked) of the server message it fails with.
struct Case {
  const char *user;
  const char *sql;
  Rows rows;
  int number = 0;
  const char *text = nullptr;
  bool dynamic = false; // run as a dynamic statement
};

void runCases(Sessions &s, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.user) + ": " + c.sql);
    bool failed = false;
    EXPECT_EQ(c.dynamic ? dynamicAs(s, c.user, c.sql, &failed) : rowsAs(s, c.user, c.sql, &failed),
              c.rows);
    EXPECT_EQ(failed, c.number != 0) << (Messages().empty() ? "" : Messages().back().text);
    if (c.number == 0 || Messages().empty()) continue;
    EXPECT_EQ(Messages().back().number, c.number) << Messages().back().text;
    if (c.text) {
      EXPECT_EQ(Messages().back().text, c.text);
    }
  }
}

TEST(CtlibOwners, EachOwnerHasItsOwnObjectOfOneName) {
  Sessions s;
  runSteps(
      s, {
             // joe's table comes first, dbo's and u1's share its name.
             {"joe", "create table l1nt(a int NOT NULL, who varchar(10) NULL)", {}},
             {"joe", "insert into l1nt values(1, 'joe')", {}},
             {"sa", "create table l1nt(a int NOT NULL, who varchar(10) NULL, extra int NULL)", {}},
             {"sa", "insert into l1nt values(2, 'dbo', 7)", {}},
             {"sa", "insert into l1nt(a, who) values(3, 'dbo')", {}},
             // Other users read and write both through their grants.
             {"joe", "grant all on l1nt to public", {}},
             {"sa", "grant all on l1nt to public", {}},
             // Unqualified: the user's own, then dbo's.
             {"joe", "select who from l1nt", {"joe"}},
             {"sa", "select who from l1nt order by a", {"dbo", "dbo"}},
             {"u1", "select count(*) from l1nt", {"2"}},
             {"u1", "create table l1nt(a int NOT NULL, who varchar(10) NULL)", {}},
             {"u1", "insert into l1nt values(4, 'u1')", {}},
             {"u1", "select who from l1nt", {"u1"}},
             {"u1", "create table l1nt(a int)", {}, true},
             // Qualified forms, aliases and column references.
             {"u1", "select who from dbo.l1nt where a = 2", {"dbo"}},
             {"u1", "select l1nt.who from joe.l1nt", {"joe"}},
             {"u1", "select x.who from joe.l1nt x", {"joe"}},
             {"u1", "select joe.l1nt.who from joe.l1nt", {"joe"}},
             {"u1", "select who from sales..l1nt", {"u1"}},
             {"u1", "select who from sales.dbo.l1nt where a = 3", {"dbo"}},
             {"u1", "select j.who, d.who from joe.l1nt j, dbo.l1nt d where d.a = 2", {"joe|dbo"}},
             {"u1",
              "select j.who, d.who from joe.l1nt j join dbo.l1nt d on d.a = j.a + 1",
              {"joe|dbo"}},
             {"u1", "select who from l1nt where a in (select a + 3 from joe.l1nt)", {"u1"}},
             {"u1", "select count(*) from nosuch.l1nt", {}, true},
             // From another database: the names resolve in the database named.
             {"sa",
              "use test\nselect who from sales.joe.l1nt\nselect who from sales..l1nt where a = 2\n"
              "select j.who from sales.joe.l1nt j, sales.dbo.l1nt d where d.a = 3\nuse sales",
              {"joe", "dbo", "joe"}},
             {"u1", "use tempdb\nselect who from sales..l1nt\nuse sales", {"u1"}},
             // Writes reach the owner named.
             {"u1", "insert into dbo.l1nt(a, who) values(5, 'dbo')", {}},
             {"u1", "update dbo.l1nt set who = 'dbo5' where l1nt.a = 5", {}},
             {"u1", "update joe.l1nt set who = 'joe1' where a = 1", {}},
             {"u1", "delete from dbo.l1nt where a = 5", {}},
             {"joe", "select a, who from l1nt", {"1|joe1"}},
             {"sa", "select a, who from l1nt order by a", {"2|dbo", "3|dbo"}},
             {"u1", "select a, who from l1nt", {"4|u1"}},
             // The system tables show the name and its owner, never how it is kept.
             {"u1",
              "select name, user_name(uid) from sysobjects where name like 'l1nt%' order by 2",
              {"l1nt|dbo", "l1nt|joe", "l1nt|u1"}},
             {"u1", "select count(*) from sysobjects where name like '%.%'", {"0"}},
             {"u1",
              "select count(distinct id), count(*) from sysobjects where name = 'l1nt'",
              {"3|3"}},
             {"u1",
              "select object_id('l1nt') = object_id('u1.l1nt'), object_id('joe.l1nt') <>"
              " object_id('dbo.l1nt'), object_id('sales.joe.l1nt') = object_id('joe.l1nt')",
              {"1|1|1"}},
             {"joe", "select object_id('l1nt') = object_id('joe.l1nt')", {"1"}},
             {"u1", "select count(*) from syscolumns where id = object_id('dbo.l1nt')", {"3"}},
             {"u1", "select count(*) from syscolumns where id = object_id('joe.l1nt')", {"2"}},
             {"u1",
              "select o.name, i.name, rowcnt(i.doampg) from sysindexes i, sysobjects o"
              " where i.id = o.id and o.id = object_id('dbo.l1nt')",
              {"l1nt|l1nt|2"}},
         });
  // Indexes and ALTER on either object; a second owner's index name may
  // repeat another's.
  runSteps(s, {
                  {"joe", "create index l1ni on l1nt(a)", {}},
                  {"sa", "create unique index l1ni on l1nt(a)", {}},
                  {"sa", "create index l1ni2 on dbo.l1nt(who)", {}},
                  {"u1",
                   "select name, indid, status, index_col('dbo.l1nt', indid, 1) from sysindexes"
                   " where id = object_id('dbo.l1nt') and indid > 0 order by indid",
                   {"l1ni|2|2|a", "l1ni2|3|0|who"}},
                  {"u1",
                   "select name, index_col('joe.l1nt', indid, 1) from sysindexes"
                   " where id = object_id('joe.l1nt') and indid > 0",
                   {"l1ni|a"}},
                  {"sa", "insert into l1nt(a) values(2)", {}, true},
                  {"sa", "drop index l1nt.l1ni", {}},
                  {"sa", "drop index dbo.l1nt.l1ni2", {}},
                  {"u1",
                   "select count(*) from sysindexes where id = object_id('dbo.l1nt') and indid > 0",
                   {"0"}},
                  {"joe",
                   "select count(*) from sysindexes where id = object_id('l1nt') and indid > 0",
                   {"1"}},
                  {"sa", "alter table l1nt add more int NULL", {}},
                  {"u1",
                   "select name from syscolumns where id = object_id('dbo.l1nt') order by colid",
                   {"a", "who", "extra", "more"}},
                  {"u1", "select count(*) from syscolumns where id = object_id('joe.l1nt')", {"2"}},
              });
  // Views, foreign keys and SELECT INTO name the owner's objects too.
  runSteps(s,
           {
               {"sa", "create view l1nv as select who from joe.l1nt", {}},
               {"sa", "grant select on l1nv to public", {}},
               {"u1", "create view l1nv as select who from l1nt", {}},
               {"u1", "select who from l1nv", {"u1"}},
               {"u1", "select who from dbo.l1nv", {"joe1"}},
               {"sa", "select who from l1nv", {"joe1"}},
               {"u1",
                "select name, user_name(uid), type from sysobjects where name = 'l1nv' order by 2",
                {"l1nv|dbo|V ", "l1nv|u1|V "}},
               {"sa", "create table l1nk(k int NOT NULL PRIMARY KEY)", {}},
               {"joe", "create table l1nk(k int NOT NULL PRIMARY KEY)", {}},
               {"joe", "create table l1nf(k int NOT NULL REFERENCES l1nk(k))", {}},
               {"joe", "insert into l1nk values(8)", {}},
               {"joe", "insert into l1nf values(8)", {}},
               {"sa",
                "select reftabid = object_id('joe.l1nk'), tableid = object_id('joe.l1nf'), fokey1,"
                " refkey1 from sysreferences where tableid = object_id('joe.l1nf')",
                {"1|1|1|1"}},
               // The agent's key and statistics look-ups by owner.
               {"u1",
                "SELECT USER_NAME(uid), INDEX_COL( 'l1nk', 1, 1, uid ) FROM sysobjects"
                " WHERE name = 'l1nk' AND uid = USER_ID( 'joe' )",
                {"joe|k"}},
               {"u1",
                "SELECT user_name(ob.uid), id.indid, index_col('sales.joe.l1nk', id.indid, 1),"
                " rowcnt(id.doampg) FROM sysindexes id, sysobjects ob"
                " WHERE id.id = object_id('sales.joe.l1nk') AND ob.id = id.id",
                {"joe|1|k|1"}},
               {"u1", "select * into l1ns from dbo.l1nt", {}},
               {"sa", "select a, who into l1ns from joe.l1nt", {}},
               {"sa", "grant select on l1ns to public", {}},
               {"u1", "select count(*) from l1ns", {"2"}},
               {"u1", "select a, who from dbo.l1ns", {"1|joe1"}},
               {"u1",
                "select user_name(uid), (select count(*) from syscolumns c where c.id = o.id)"
                " from sysobjects o where name = 'l1ns' order by 1",
                {"dbo|2", "u1|4"}},
           });
  // DROP takes the owner's object only; the others keep their rows and ids.
  bool failed = false;
  Rows dboId = rowsAs(s, "u1", "select object_id('dbo.l1nt')", &failed);
  runSteps(
      s,
      {
          {"u1", "drop view l1nv", {}},
          {"sa", "drop view l1nv", {}},
          {"joe", "drop table l1nf", {}},
          {"joe", "drop table l1nk", {}},
          {"sa", "select count(*) from l1nk", {"0"}},
          {"sa", "drop table l1nk", {}},
          {"u1", "drop table l1ns", {}},
          {"sa", "drop table dbo.l1ns", {}},
          {"u1", "drop table l1nt", {}},
          {"u1", "select who from l1nt order by a", {"dbo", "dbo"}},
          {"joe", "drop table l1nt", {}},
          {"u1", "select object_id('dbo.l1nt')", dboId},
          // dbo's is now the only one; a new owner's object takes the free name.
          {"u1", "create table l1nt(b int NULL)", {}},
          {"u1", "insert into l1nt values(6)", {}},
          {"sa", "select a from l1nt order by a", {"2", "3"}},
          {"u1", "select b from l1nt", {"6"}},
          {"sa", "drop table l1nt", {}},
          {"u1", "select b from l1nt", {"6"}},
          {"u1", "select name, user_name(uid) from sysobjects where name like 'l1n%'", {"l1nt|u1"}},
          {"u1", "drop table l1nt", {}},
          {"u1", "select count(*) from sysobjects where name like 'l1n%'", {"0"}},
          {"u1", "select name from sysobjects where uid = user_id('joe')", {}},
      });
  EXPECT_EQ(dboId.size(), 1u);
}

} // namespace

// What a user may do to another user's objects: only what the owner
// granted it or public, with the server's refusals; the owner's procedures
// and views use the owner's objects with the owner's rights; dbo may do
// anything. Every object here is named l1p... and dropped at the end.
TEST(CtlibOwners, OthersMayUseAnObjectOnlyAsGranted) {
  Sessions s;
  runSteps(s, {
                  {"joe", "create table l1pt(k int NOT NULL, v int NULL)", {}},
                  {"joe", "insert into l1pt values(1, 10)", {}},
                  {"joe", "insert into l1pt values(2, 20)", {}},
                  {"joe", "create view l1pv as select k from l1pt", {}},
                  {"joe", "create procedure l1pp as update l1pt set v = v + 1", {}},
                  {"joe", "create procedure l1pq as select count(*) from l1pt", {}},
                  // A procedure over objects its owner may not use is made,
                  // and refused when it runs.
                  {"u1", "create procedure l1pu as select v from joe.l1pt", {}},
              });
  runCases(
      s, {
             // Nothing granted yet.
             {"u1",
              "select v from joe.l1pt",
              {},
              229,
              "SELECT permission denied on object l1pt, database sales, owner joe."},
             {"u1", "select count(*) from joe.l1pt", {}, 229, nullptr},
             {"u1", "select 1 from sales.joe.l1pt where k = 1", {}, 229, nullptr},
             {"u1",
              "update joe.l1pt set v = 99",
              {},
              229,
              "UPDATE permission denied on object l1pt, database sales, owner joe."},
             {"u1",
              "delete joe.l1pt",
              {},
              229,
              "DELETE permission denied on object l1pt, database sales, owner joe."},
             {"u1",
              "insert into joe.l1pt values(9, 9)",
              {},
              229,
              "INSERT permission denied on object l1pt, database sales, owner joe."},
             {"u1",
              "alter table joe.l1pt add z int NULL",
              {},
              229,
              "ALTER TABLE permission denied on object l1pt, database sales, owner joe."},
             {"u1",
              "create index l1pi on joe.l1pt(v)",
              {},
              229,
              "CREATE INDEX permission denied on object l1pt, database sales, owner joe."},
             {"u1",
              "exec joe.l1pp",
              {},
              229,
              "EXECUTE permission denied on object l1pp, database sales, owner joe."},
             {"u1",
              "drop procedure joe.l1pp",
              {},
              3704,
              "Cannot drop the procedure 'l1pp', because you do not own it."},
             {"u1",
              "drop view joe.l1pv",
              {},
              3704,
              "Cannot drop the view 'l1pv', because you do not own it."},
             {"u1",
              "drop table joe.l1pt",
              {},
              3704,
              "Cannot drop the table 'l1pt', because you do not own it."},
             {"u1",
              "select k from joe.l1pv",
              {},
              229,
              "SELECT permission denied on object l1pv, database sales, owner joe."},
             {"u1", "exec l1pu", {}, 229, nullptr},
             // A view of the user's own does not lend it the rights of another.
             {"u1", "create view l1pw as select v from joe.l1pt", {}, 0, nullptr},
             {"u1", "select v from l1pw", {}, 229, nullptr},
             {"u1", "drop view l1pw", {}, 0, nullptr},
             {"joe", "select k, v from l1pt order by k", {"1|10", "2|20"}, 0, nullptr},
             // Procedures and views act with their owner's rights on the owner's
             // objects.
             {"joe", "grant execute on l1pp to u1\ngrant exec on l1pq to public", {}, 0, nullptr},
             {"u1", "exec joe.l1pq", {"2"}, 0, nullptr},
             {"u1", "exec joe.l1pp", {}, 0, nullptr},
             {"joe", "grant select on l1pv to u1", {}, 0, nullptr},
             {"u1", "select k from joe.l1pv order by k", {"1", "2"}, 0, nullptr},
             {"u1", "select count(*) from joe.l1pv", {"2"}, 0, nullptr},
             {"u1", "select v from joe.l1pt", {}, 229, nullptr},
             // Column grants; an UPDATE reads its own target without SELECT.
             {"joe", "grant select on l1pt(k) to u1\ngrant update on l1pt to u1", {}, 0, nullptr},
             {"u1", "select k from joe.l1pt order by k", {"1", "2"}, 0, nullptr},
             {"u1",
              "select k, v from joe.l1pt",
              {},
              230,
              "SELECT permission denied on column v of object l1pt, database sales, owner joe."},
             {"u1", "update joe.l1pt set v = v + 100 where v > 15", {}, 0, nullptr},
             {"u1", "delete joe.l1pt where k = 1", {}, 229, nullptr},
             // What public holds, unless revoked from the user.
             {"joe",
              "grant delete, insert on l1pt to public\nrevoke delete on l1pt from u1",
              {},
              0,
              nullptr},
             {"u1", "delete joe.l1pt where k = 1", {}, 229, nullptr},
             {"u1", "insert into joe.l1pt values(3, 30)", {}, 0, nullptr},
             {"u1", "alter table joe.l1pt add z int NULL", {}, 229, nullptr},
             {"joe", "select k, v from l1pt order by k", {"1|11", "2|121", "3|30"}, 0, nullptr},
             // dbo may do anything to it.
             {"sa", "update joe.l1pt set v = 0 where k = 3", {}, 0, nullptr},
             {"sa", "select v from joe.l1pt where k = 3", {"0"}, 0, nullptr},
             {"u1", "drop procedure l1pu", {}, 0, nullptr},
             {"sa", "drop procedure l1pp\ndrop procedure l1pq\ndrop view joe.l1pv", {}, 0, nullptr},
             {"sa", "drop table joe.l1pt", {}, 0, nullptr},
             {"sa", "select count(*) from sysobjects where name like 'l1p%'", {"0"}, 0, nullptr},
         });
}

// The layer's own objects keep names no client statement gives an object
// or takes from them, in whatever form the name is written: a table's
// fitting triggers ("t$fit", "t$fitu"), the system tables, the names of a
// second owner's objects ("owner.t"); no view or trigger of the temporary
// schema; no view named like a trigger, nor trigger like a view. So the
// ownership chain of a view or trigger is its own owner's: a view named
// like joe's table's trigger reads nothing of joe's. Every object here is
// named l7n... and dropped at the end.
TEST(CtlibOwners, NoObjectTakesTheNameOfTheLayersOwn) {
  Sessions s;
  runSteps(s, {
                  {"joe",
                   "create table l7nt(id int NOT NULL, v varchar(5) NULL, secret varchar(6) NULL)",
                   {}},
                  {"joe", "insert into l7nt values(1, 'a', 'joe1')", {}},
                  {"joe", "create view l7nv as select id from l7nt", {}},
                  {"joe", "grant insert on l7nt to u1\ngrant select on l7nv to u1", {}},
                  {"sa", "create table l7nd(k int NOT NULL, secret varchar(6) NULL)", {}},
                  {"sa", "insert into l7nd values(1, 'dbo1')", {}},
                  {"u1", "create table l7nu(a int NULL)", {}},
                  {"u1", "create table l7nu2(secret varchar(6) NULL)", {}},
              });
  const char *reserved = "The name 'l7nt$fit' is reserved for the server's own objects.";
  runCases(s, {
                  // The fitting triggers' names, however written.
                  {"u1",
                   "create view \"l7nt$fit\" as select id, v, secret from joe.l7nt",
                   {},
                   2714,
                   reserved},
                  {"u1",
                   "create view [l7nt$fit] as select id, v, secret from joe.l7nt",
                   {},
                   2714,
                   reserved},
                  {"u1", "create view l7nt$fitu as select id, v, secret from joe.l7nt", {}, 2714},
                  {"u1", "create view \"l7nd$fit\" as select k, secret from dbo.l7nd", {}, 2714},
                  {"u1", "create view \"L7ND$FITU\" as select k, secret from dbo.l7nd", {}, 2714},
                  {"u1",
                   "create trigger \"l7nw$fit\" after insert on l7nu begin insert into l7nu2"
                   " select secret from joe.l7nt; end",
                   {},
                   2714,
                   "The name 'l7nw$fit' is reserved for the server's own objects.",
                   true},
                  {"joe", "drop trigger \"l7nt$fit\"", {}, 2714, reserved},
                  // A system table's, another owner's stored name.
                  {"u1",
                   "create view syscomments as select 1 as x",
                   {},
                   2714,
                   "The name 'syscomments' is reserved for the server's own objects."},
                  {"u1",
                   "create table [joe.l7nz](a int NULL)",
                   {},
                   2714,
                   "The name 'joe.l7nz' is reserved for the server's own objects."},
                  {"u1", "create view \"dbo.l7nz\" as select 1 as x", {}, 2714},
                  // A trigger named like joe's view; views and triggers of the
                  // temporary schema, which reach every database.
                  {"u1",
                   "create trigger l7nv after insert on l7nu begin insert into l7nu2"
                   " select secret from joe.l7nt; end",
                   {},
                   2714,
                   "There is already an object named 'l7nv' in the database.",
                   true},
                  {"u1",
                   "create temp view l7nv as select secret from joe.l7nt",
                   {},
                   102,
                   "Incorrect syntax near 'temp'.",
                   true},
                  {"u1", "create view temp.l7nv as select secret from joe.l7nt", {}, 102},
                  {"u1",
                   "create temp trigger l7nx after insert on l7nu begin insert into l7nu2"
                   " select secret from joe.l7nt; end",
                   {},
                   102,
                   nullptr,
                   true},
                  // A quoted new name is held as any new name: dbo's is taken.
                  {"u1", "create view \"l7nd\" as select 7 as x", {}},
                  {"u1", "select x from l7nd", {"7"}},
                  {"sa", "select k from l7nd", {"1"}},
                  // The layer's triggers still act with their table's owner's
                  // rights: u1 may insert, the fitting trigger rewrite the row.
                  {"u1", "insert into joe.l7nt values(2, 'ab  ', 'u1')", {}},
                  {"joe", "select id, v + '|' from l7nt order by id", {"1|a|", "2|ab|"}},
                  {"u1", "select id from joe.l7nv order by id", {"1", "2"}},
                  {"u1", "select secret from joe.l7nt", {}, 229},
              });
  // A database made before these names were kept: a view of u1 named like
  // joe's table's trigger lends u1 nothing of joe's.
  ASSERT_TRUE(
      ct::internalExec(s["u1"].con(), "create view \"l7nt$fit\" as select id, secret from l7nt")
          .ok());
  ASSERT_TRUE(ct::syncSchemas(s["u1"].con()));
  runCases(s, {
                  {"u1",
                   "select secret from l7nt$fit",
                   {},
                   229,
                   "SELECT permission denied on object l7nt, database sales, owner joe."},
                  {"u1", "select count(*) from l7nt$fit", {}, 229},
                  {"joe", "insert into l7nt values(3, 'c  ', 'joe3')", {}},
                  {"u1", "drop view l7nt$fit", {}},
                  {"u1", "drop view l7nd\ndrop table l7nu\ndrop table l7nu2", {}},
                  {"joe", "drop view l7nv\ndrop table l7nt", {}},
                  {"sa", "drop table l7nd", {}},
                  {"sa", "select count(*) from sysobjects where name like 'l7n%'", {"0"}},
              });
}

// The views the checks know follow the schema: after another session's
// commit of rows alone, and after a rolled-back schema change of the
// session's own, when another session has brought the schema version round
// again with a view. Every object here is named l7r... and dropped at the
// end.
TEST(CtlibOwners, ViewNamesFollowTheSchema) {
  Sessions s;
  runSteps(s, {
                  {"joe", "create table l7rt(id int NULL)", {}},
                  {"joe", "create view l7rv as select id from l7rt", {}},
                  {"u1", "create table l7ru(a int NULL)", {}},
                  {"u1", "select count(*) from l7ru", {"0"}},
                  {"joe", "insert into l7rt values(1)", {}},
              });
  const char *taken = "There is already an object named 'l7rv' in the database.";
  const std::string body = " after insert on l7ru begin update l7ru set a = a where 1 = 0; end";
  runCases(s, {{"u1", ("create trigger l7rv" + body).c_str(), {}, 2714, taken, true}});
  Session &u1 = s["u1"];
  sqlite3 *db = u1.con()->db().handle();
  auto version = [&] {
    ct::InternalScope internal(u1.con());
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(db, "PRAGMA main.schema_version").ok());
    return st.step() == SQLITE_ROW ? st.integer(0) : -1;
  };
  u1.run("begin tran");
  for (int i = 0; i < 4; i++) u1.run("create view l7rx" + std::to_string(i) + " as select 1 as x");
  // (The checks read the schema inside the transaction.)
  runSteps(s, {{"u1", "select count(*) from l7rx0", {"1"}}});
  const int64_t inside = version();
  u1.run("rollback tran");
  runSteps(s, {{"joe", "create view l7rw as select id from l7rt", {}}});
  dbc::Database raw;
  ASSERT_TRUE(raw.open(sqlite3_db_filename(db, sqlite3_db_name(db, 0)), false).ok());
  int made = 0;
  for (; made < 1000 && version() < inside; made++)
    ASSERT_TRUE(
        raw.exec(("CREATE VIEW l7ry" + std::to_string(made) + " AS SELECT 1 x").c_str()).ok());
  ASSERT_EQ(version(), inside);
  runCases(s, {{"u1",
                ("create trigger l7rw" + body).c_str(),
                {},
                2714,
                "There is already an object named 'l7rw' in the database.",
                true}});
  for (int i = 0; i < made; i++)
    EXPECT_TRUE(raw.exec(("DROP VIEW l7ry" + std::to_string(i)).c_str()).ok());
  runSteps(s, {
                  {"u1", "drop table l7ru", {}},
                  {"joe", "drop view l7rv\ndrop view l7rw\ndrop table l7rt", {}},
                  {"sa", "select count(*) from sysobjects where name like 'l7r%'", {"0"}},
              });
}

// The system tables are what sysobjects lists as such: every user reads
// them, and an owner's table or view whose name begins with "sys" is the
// owner's as any other. Every object here is named l7s... or sysl7... and
// dropped at the end.
TEST(CtlibOwners, ObjectsNamedLikeSystemTablesAreTheirOwners) {
  Sessions s;
  runSteps(s, {
                  {"sa", "create table l7st(k int NOT NULL, secret varchar(6) NULL)", {}},
                  {"sa", "insert into l7st values(1, 'dbo1')", {}},
                  {"sa", "create view sysl7v as select k, secret from l7st", {}},
                  {"joe", "create table l7sj(secret varchar(6) NULL)", {}},
                  {"joe", "insert into l7sj values('joe1')", {}},
                  {"joe", "create view sysl7j as select secret from l7sj", {}},
              });
  runCases(s, {
                  {"u1",
                   "select secret from sysl7v",
                   {},
                   229,
                   "SELECT permission denied on object sysl7v, database sales, owner dbo."},
                  {"u1", "select k from dbo.sysl7v where k = 1", {}, 229},
                  {"u1",
                   "select secret from joe.sysl7j",
                   {},
                   229,
                   "SELECT permission denied on object sysl7j, database sales, owner joe."},
                  {"u1", "select count(*) from sysobjects where name like 'sysl7%'", {"2"}},
                  {"u1", "select name from sysusers where name = 'u1'", {"u1"}},
                  {"u1", "select count(*) from syscolumns where id = object_id('sysl7v')", {"2"}},
                  {"u1", "select count(*) from master..sysdatabases where name = 'sales'", {"1"}},
                  {"sa", "grant select on sysl7v to u1", {}},
                  {"u1", "select secret from sysl7v", {"dbo1"}},
                  {"sa", "drop view sysl7v\ndrop table l7st", {}},
                  {"joe", "drop view sysl7j\ndrop table l7sj", {}},
              });
}

// Statement permissions: dbo, and the users it grants CREATE TABLE, VIEW,
// PROCEDURE, DEFAULT or RULE to (or to public), make objects; in master
// and sybsystemprocs only sa, in tempdb every user. A procedure's name is
// looked for in the current database, then in sybsystemprocs, then (sp_...)
// in master, the layer's own procedures coming first in those two. Every
// object here is named l7c... or sp_l7c... and dropped at the end.
TEST(CtlibOwners, OnlyDboAndItsGranteesMakeObjects) {
  Sessions s;
  runCases(
      s,
      {
          // Public holds CREATE TABLE, VIEW and PROCEDURE in sales (the
          // fixture); joe's are taken and given back.
          {"joe", "create table l7ct(a int NULL)", {}},
          {"sa", "revoke create table, create view from joe", {}},
          {"joe",
           "create table l7ct2(a int NULL)",
           {},
           262,
           "CREATE TABLE permission denied, database sales, owner dbo."},
          {"joe", "select a into l7ct3 from l7ct", {}, 262},
          {"joe",
           "create view l7cv as select a from l7ct",
           {},
           262,
           "CREATE VIEW permission denied, database sales, owner dbo."},
          {"joe",
           "create default l7cd as 0",
           {},
           262,
           "CREATE DEFAULT permission denied, database sales, owner dbo."},
          {"joe",
           "create rule l7cr as @v > 0",
           {},
           262,
           "CREATE RULE permission denied, database sales, owner dbo."},
          {"joe",
           "grant create table to u1",
           {},
           262,
           "GRANT permission denied, database sales, owner dbo."},
          {"joe",
           "revoke create procedure from public",
           {},
           262,
           "REVOKE permission denied, database sales, owner dbo."},
          {"joe", "create table #l7ct4(a int NULL)\ndrop table #l7ct4", {}},
          {"u1", "create view l7cv as select 1 as x", {}},
          {"sa",
           "select isnull(user_name(uid), 'public'), action, protecttype, grantor from sysprotects"
           " where id = 0 order by 1, 2",
           {"joe|198|2|1", "joe|207|2|1", "public|198|1|1", "public|207|1|1", "public|222|1|1",
            "u1|198|1|1", "u1|207|1|1", "u1|222|1|1"}},
          {"sa", "grant create table to joe", {}},
          {"joe", "create table l7ct2(a int NULL)", {}},
          {"sa",
           "select action, protecttype from sysprotects where id = 0 and uid = user_id('joe')"
           " order by action",
           {"198|1", "207|2"}},
          // Only sa makes objects in master and sybsystemprocs; every
          // user in tempdb.
          {"joe",
           "create table master..l7cm(a int NULL)",
           {},
           262,
           "CREATE TABLE permission denied, database master, owner dbo."},
          {"joe", "create table sybsystemprocs..l7cs(a int NULL)", {}, 262},
          {"joe", "use sybsystemprocs", {}},
          {"joe",
           "create procedure sp_password @old varchar(30), @new varchar(30) as select @new",
           {},
           262,
           "CREATE PROCEDURE permission denied, database sybsystemprocs, owner dbo."},
          {"joe", "use sales", {}},
          {"joe", "create table tempdb..l7ct(a int NULL)", {}},
          {"joe",
           "select u.name from tempdb..sysobjects o, tempdb..sysusers u"
           " where o.name = 'l7ct' and u.uid = o.uid",
           {"guest"}},
          {"joe", "drop table tempdb..l7ct", {}},
          // Where a procedure's name is found.
          {"sa", "use sybsystemprocs", {}},
          {"sa",
           "create procedure sp_helpdb as select 'mine'",
           {},
           2714,
           "There is already an object named 'sp_helpdb' in the database."},
          {"sa", "create procedure sp_l7c as select 'sybsystemprocs'", {}},
          {"sa", "grant execute on sp_l7c to public", {}},
          {"sa", "use master", {}},
          {"sa", "create procedure sp_help as select 'mine'", {}, 2714},
          {"sa", "create procedure sp_l7c as select 'master'", {}},
          {"sa", "create procedure sp_l7cm as select 'master'", {}},
          {"sa", "create procedure l7cp as select 'master'", {}},
          {"sa", "grant execute on sp_l7c to public\ngrant execute on sp_l7cm to public", {}},
          {"sa", "use sales", {}},
          {"joe", "exec sp_l7c", {"sybsystemprocs"}},
          {"joe", "exec sp_l7cm", {"master"}},
          {"joe", "exec master..sp_l7c", {"master"}},
          {"joe", "exec l7cp", {}, 2812},
          {"sa", "create procedure sp_l7c as select 'sales'", {}},
          {"sa", "create procedure sp_helpdb as select 'sales'", {}},
          {"sa", "grant execute on sp_l7c to public", {}},
          {"joe", "exec sp_l7c", {"sales"}},
          {"sa", "exec sp_helpdb", {"sales"}},
      });
  // From master, or by its database's name, sp_helpdb is the layer's own
  // (it says that no such database exists).
  for (const char *sql : {"use master\nexec sp_helpdb l7nosuch\nuse sales",
                          "exec sybsystemprocs..sp_helpdb l7nosuch"}) {
    bool failed = false;
    rowsAs(s, "sa", sql, &failed);
    EXPECT_TRUE(cmdtest::hasServerMessage(15010)) << sql;
  }
  runCases(s,
           {
               // Back as the fixture had it.
               {"sa", "drop procedure sp_l7c\ndrop procedure sp_helpdb", {}},
               {"sa", "use master", {}},
               {"sa", "drop procedure sp_l7c\ndrop procedure sp_l7cm\ndrop procedure l7cp", {}},
               {"sa", "use sybsystemprocs", {}},
               {"sa", "drop procedure sp_l7c", {}},
               {"sa", "use sales", {}},
               {"sa", "grant all to joe", {}},
               {"sa",
                "select action, protecttype from sysprotects where id = 0 and uid = user_id('joe')"
                " order by action",
                {"198|1", "207|1", "222|1", "233|1", "236|1"}},
               {"joe", "drop table l7ct\ndrop table l7ct2", {}},
               {"u1", "drop view l7cv", {}},
               {"sa", "select count(*) from sysobjects where name like 'l7c%'", {"0"}},
           });
}

// A text's translation is kept, yet the same text resolves by the catalog
// as it is when it runs: after another session made a table, after the
// catalog listed an owner's table that SQLite already held (as between the
// statement that makes one and the catalog's catching up), and after the
// administrator added a user or a database, none of which changes the
// schema.
TEST(CtlibOwners, AKeptTextResolvesByTheCatalogAsItIsNow) {
  Sessions s;
  const std::string dir = std::string(std::getenv("SYBASE")) + "/data/" + Server;
  dbc::Database raw; // another connection to the database's file
  ASSERT_TRUE(raw.open(dbc::databasePath(s["u1"].con()->dir, "sales"), false).ok());
  auto rawly = [&](const char *sql) { EXPECT_TRUE(dbc::exec(raw.handle(), sql, {}).ok()) << sql; };
  const char *own = "select who from l8t";
  const char *asUser = "select count(*) from l8user.sysobjects where name = 'sysobjects'";
  const char *inDatabase = "select count(*) from l8db.dbo.sysusers where name = 'dbo'";
  runSteps(s, {
                  {"u1", own, {}, true},
                  {"sa",
                   "create table l8t(who varchar(10) NULL)\ninsert into l8t values('dbo')\n"
                   "grant select on l8t to public",
                   {}},
                  {"u1", own, {"dbo"}},
                  {"u1", asUser, {}, true},
                  {"sa", inDatabase, {}, true},
              });
  ASSERT_TRUE(syb::createDatabase(dir, "l8db").ok());
  runSteps(s, {{"sa", inDatabase, {"1"}}});
  rawly("CREATE TABLE [u1.l8t](who varchar(10) NULL)");
  rawly("INSERT INTO [u1.l8t] VALUES('u1')");
  runSteps(s, {{"u1", own, {"dbo"}}});
  rawly("INSERT INTO sysobjects SELECT 'l8t', ((min(id) >> 24) << 24) | (max(id & 8388607) + 1) |"
        " 8388608, (SELECT uid FROM sysusers WHERE name = 'u1'), 'U ', '2001-01-01 00:00:00.000'"
        " FROM sysobjects");
  ASSERT_TRUE(syb::addLogin(dir, "l8user", UserPassword, "sales").ok());
  ASSERT_TRUE(syb::addUser(dir, "sales", "l8user").ok());
  runSteps(s, {
                  {"u1", own, {"u1"}},
                  {"sa", own, {"dbo"}},
                  {"u1", asUser, {"1"}},
                  {"u1", "drop table l8t", {}},
                  {"sa", "drop table l8t", {}},
              });
}
