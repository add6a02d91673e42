// GRANT and REVOKE: the sysprotects rows each statement leaves, and the
// statements refused. The fixture server is made by the environment of
// session_test.cpp; every object here is named l1ng... and dropped at the end.
#include "fixture.h"

#include <algorithm>

using namespace ctfix;

namespace {

using Rows = std::vector<std::string>;

// Runs each line of sql as a batch of its own: the rows, and whether a
// statement failed.
Rows rowsOf(Session &s, const std::string &sql, bool *failed) {
  Rows rows;
  Messages().clear();
  *failed = false;
  size_t at = 0;
  while (at <= sql.size()) {
    size_t end = std::min(sql.find('\n', at), sql.size());
    std::vector<CS_INT> types = s.run(sql.substr(at, end - at), &rows);
    *failed = *failed || std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
    at = end + 1;
  }
  return rows;
}

// sysprotects of the fixture's l1ng objects: object, user, action, kind,
// column map as hex, grantor.
const char *const Protects =
    "select o.name, isnull(user_name(p.uid), 'public'), p.action, p.protecttype,"
    " p.columns, user_name(p.grantor)"
    " from sysprotects p, sysobjects o where o.id = p.id and o.name like 'l1ng%'"
    " order by 1, 2, 3, 4";

TEST(CtlibGrants, GrantAndRevokeKeepSysprotects) {
  Session sa, joe;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(joe.connect("joe", JoePassword), CS_SUCCEED);
  bool failed = false;
  rowsOf(sa, "use sales\ncreate table l1ngt(a int NULL, b int NULL, c int NULL)", &failed);
  ASSERT_FALSE(failed);
  rowsOf(sa, "create procedure l1ngp as select 1", &failed);
  ASSERT_FALSE(failed);
  rowsOf(joe, "create table l1ngj(a int NULL)", &failed);
  ASSERT_FALSE(failed);
  struct Case {
    Session *as;
    const char *sql;
    Rows protects; // after the statement
  } cases[] = {
      {&sa, "grant select on l1ngt to u1", {"l1ngt|u1|193|1|01|dbo"}},
      {&sa,
       "grant insert, update on l1ngt to u1, joe",
       {"l1ngt|joe|195|1|NULL|dbo", "l1ngt|joe|197|1|01|dbo", "l1ngt|u1|193|1|01|dbo",
        "l1ngt|u1|195|1|NULL|dbo", "l1ngt|u1|197|1|01|dbo"}},
      // A column grant marks its columns; a table grant covers them all.
      {&sa,
       "revoke update on l1ngt from joe\ngrant select on l1ngt(a, c) to joe",
       {"l1ngt|joe|193|1|0a|dbo", "l1ngt|joe|195|1|NULL|dbo", "l1ngt|u1|193|1|01|dbo",
        "l1ngt|u1|195|1|NULL|dbo", "l1ngt|u1|197|1|01|dbo"}},
      {&sa,
       "revoke insert on l1ngt from joe, u1\nrevoke update on l1ngt(b) from u1",
       {"l1ngt|joe|193|1|0a|dbo", "l1ngt|u1|193|1|01|dbo", "l1ngt|u1|197|1|0a|dbo"}},
      {&sa,
       "revoke select on l1ngt(a) from joe\nrevoke all on l1ngt from u1",
       {"l1ngt|joe|193|1|08|dbo"}},
      // What public holds, a revoke from one user takes back as a row of its own.
      {&sa,
       "grant all privileges on l1ngt to public\nrevoke delete, select on l1ngt from joe",
       {"l1ngt|joe|193|2|01|dbo", "l1ngt|joe|196|2|NULL|dbo", "l1ngt|public|151|1|01|dbo",
        "l1ngt|public|193|1|01|dbo", "l1ngt|public|195|1|NULL|dbo", "l1ngt|public|196|1|NULL|dbo",
        "l1ngt|public|197|1|01|dbo"}},
      {&sa,
       "grant select on l1ngt to joe\nrevoke all on l1ngt from public\n"
       "grant exec on l1ngp to public",
       {"l1ngp|public|224|1|NULL|dbo", "l1ngt|joe|193|1|01|dbo", "l1ngt|joe|196|2|NULL|dbo"}},
      // An owner grants on its own object; dbo on anyone's.
      {&joe,
       "grant select on l1ngj to u1\ngrant references on joe.l1ngj to public",
       {"l1ngj|public|151|1|01|joe", "l1ngj|u1|193|1|01|joe", "l1ngp|public|224|1|NULL|dbo",
        "l1ngt|joe|193|1|01|dbo", "l1ngt|joe|196|2|NULL|dbo"}},
      {&sa,
       "revoke select on joe.l1ngj from u1\nrevoke references on joe.l1ngj from public\n"
       "revoke execute on l1ngp from public",
       {"l1ngt|joe|193|1|01|dbo", "l1ngt|joe|196|2|NULL|dbo"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    rowsOf(*c.as, c.sql, &failed);
    EXPECT_FALSE(failed) << (Messages().empty() ? "" : Messages().back().text);
    EXPECT_EQ(rowsOf(sa, Protects, &failed), c.protects);
  }
  // Refusals leave the rows as they were.
  struct Refusal {
    Session *as;
    const char *sql;
    int number;
  } refusals[] = {
      {&sa, "grant select on l1ngnone to u1", 208},
      {&sa, "grant select on u1.l1ngt to u1", 208},
      {&sa, "grant select on l1ngt to nobody", 4604},
      {&sa, "grant select on l1ngt(nocol) to u1", 207},
      {&joe, "grant select on l1ngt to u1", 229},
      {&joe, "revoke select on dbo.l1ngt from joe", 229},
      {&sa, "grant execute on l1ngt to u1", 4611},
      {&sa, "grant select on l1ngp to u1", 4611},
      {&sa, "grant insert on l1ngt(a) to u1", 4611},
      {&sa, "grant select on l1ngt from u1", 102},
      {&sa, "grant select, drop on l1ngt to u1", 102},
      {&sa, "grant select on l1ngt to", 102},
      {&sa, "grant select l1ngt to u1", 102},
      {&sa, "revoke select on l1ngt to u1", 102},
      {&sa, "grant select on l1ngt to u1 u2", 102},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.sql);
    rowsOf(*r.as, r.sql, &failed);
    EXPECT_TRUE(failed);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().number, r.number) << Messages().back().text;
    EXPECT_EQ(rowsOf(sa, Protects, &failed),
              (Rows{"l1ngt|joe|193|1|01|dbo", "l1ngt|joe|196|2|NULL|dbo"}));
  }
  // A grant inside a transaction goes with its rollback; a dropped object's
  // rows go with it.
  rowsOf(sa, "begin tran\ngrant update on l1ngt to u1\nrollback tran", &failed);
  EXPECT_EQ(rowsOf(sa, Protects, &failed),
            (Rows{"l1ngt|joe|193|1|01|dbo", "l1ngt|joe|196|2|NULL|dbo"}));
  rowsOf(sa, "drop table l1ngt\ndrop procedure l1ngp", &failed);
  EXPECT_FALSE(failed);
  rowsOf(joe, "drop table l1ngj", &failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(rowsOf(sa, Protects, &failed), Rows{});
  EXPECT_EQ(rowsOf(sa,
                   "select count(*) from sysprotects where id <> 0 and id not in (select id from "
                   "sysobjects)",
                   &failed),
            Rows{"0"});
}

TEST(CtlibGrants, SeveralInOneBatch) {
  Session sa;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  bool failed = false;
  rowsOf(sa, "use sales\ncreate table l1ngb(a int NULL)", &failed);
  ASSERT_FALSE(failed);
  std::vector<CS_INT> types = sa.run("grant select on l1ngb to u1\n"
                                     "grant insert, update on l1ngb to joe\n"
                                     "revoke select on l1ngb from u1");
  EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_SUCCEED), 3);
  EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), 0);
  EXPECT_EQ(rowsOf(sa, Protects, &failed),
            (Rows{"l1ngb|joe|195|1|NULL|dbo", "l1ngb|joe|197|1|01|dbo"}));
  rowsOf(sa, "drop table l1ngb", &failed);
  EXPECT_FALSE(failed);
}

} // namespace
