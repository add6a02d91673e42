// One name space per owner: two owners' objects of one name, the name each
// form of a name resolves to, the system tables' rows of both, and DDL on
// either. The fixture server is made by the environment of session_test.cpp;
// every object here is named l1n... and dropped at the end.
#include "fixture.h"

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
  struct Case {
    const char *user;
    const char *sql;
    Rows rows;
    int number;       // 0: the statement succeeds
    const char *text; // the refusal's text, when it is checked
  } cases[] = {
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
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.user) + ": " + c.sql);
    bool failed = false;
    EXPECT_EQ(rowsAs(s, c.user, c.sql, &failed), c.rows);
    EXPECT_EQ(failed, c.number != 0) << (Messages().empty() ? "" : Messages().back().text);
    if (c.number == 0 || Messages().empty()) continue;
    EXPECT_EQ(Messages().back().number, c.number) << Messages().back().text;
    if (c.text) {
      EXPECT_EQ(Messages().back().text, c.text);
    }
  }
}
