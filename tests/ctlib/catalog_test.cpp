// System tables of the Sybase layer: their rows for the fixture's objects,
// kept in step with DDL, and the catalog functions over them. The fixture
// server is made by the environment of session_test.cpp.
#include "fixture.h"

#include <algorithm>

using namespace ctfix;

namespace {

// Runs sql and returns its rows in Session::run's form. When failed is given, it is set true if
// any result type of the batch is CS_CMD_FAIL. This lets callers tell a refused statement from one
// that merely gives no rows.
std::vector<std::string> rowsOf(Session &s, const std::string &sql, bool *failed = nullptr) {
  std::vector<std::string> rows;
  std::vector<CS_INT> types = s.run(sql, &rows);
  if (failed) *failed = std::find(types.begin(), types.end(), CS_CMD_FAIL) != types.end();
  return rows;
}

using Rows = std::vector<std::string>;

// Cases are compared with operator==, so expected rows must match exactly in count and order,
// which is why most queries end in order by. A case expecting {}, such as the bigorders index
// query, passes only when there are zero rows and no failed result.
TEST(CtlibCatalog, ObjectsColumnsIndexesAndReferencesOfTheFixture) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  struct Case {
    const char *sql;
    Rows rows;
  } cases[] = {
      {"select name, type, user_name(uid) from sysobjects where name in ('customers', 'bigorders',"
       " 'sysobjects') order by name",
       {"bigorders|V |dbo", "customers|U |dbo", "sysobjects|S |dbo"}},
      {"select count(*) from sysobjects where id = 0 or id is null", {"0"}},
      {"select count(distinct id) = count(*) from sysobjects", {"1"}},
      {"select count(*) from sysobjects where type = 'U' and name = 'customers'", {"1"}},
      // Storage codes, user types, lengths, precision, scale and nullability.
      {"select c.name, c.type, c.usertype, c.length, isnull(c.prec, -1), isnull(c.scale, -1), "
       "c.status"
       " from syscolumns c, sysobjects o where o.name = 'alltypes' and c.id = o.id order by colid",
       {"c_char|39|1|10|-1|-1|8",      "c_varchar|39|2|30|-1|-1|8",
        "c_nchar|39|24|5|-1|-1|8",     "c_binary|37|3|4|-1|-1|8",
        "c_varbinary|37|4|8|-1|-1|8",  "c_tinyint|38|5|1|-1|-1|8",
        "c_smallint|38|6|2|-1|-1|8",   "c_int|38|7|4|-1|-1|8",
        "c_float|109|8|8|-1|-1|8",     "c_real|109|23|4|-1|-1|8",
        "c_numeric|108|10|6|10|2|8",   "c_decimal|106|26|5|8|3|8",
        "c_money|110|11|8|-1|-1|8",    "c_smallmoney|110|21|4|-1|-1|8",
        "c_datetime|111|12|8|-1|-1|8", "c_smalldatetime|111|22|4|-1|-1|8",
        "c_bit|50|16|1|-1|-1|0",       "c_text|35|19|16|-1|-1|8",
        "c_image|34|20|16|-1|-1|8",    "c_sysname|39|18|30|-1|-1|8"}},
      {"select c.name, c.type, c.status from syscolumns c where c.id = object_id('customers')"
       " order by colid",
       {"region|56|0", "id|56|0", "name|39|0"}},
      // The primary key is the clustered unique index 1; other indexes follow.
      {"select name, indid, keycnt, status, index_col('customers', indid, 1),"
       " index_col('customers', indid, 2) from sysindexes where id = object_id('customers')"
       " order by indid",
       {"customers_pk|1|2|2066|region|id", "customers_name|2|2|0|name|NULL"}},
      {"select indid, rowcnt(doampg), data_pgs(id, doampg) from sysindexes"
       " where id = object_id('sales.dbo.customers') and indid < 2",
       {"1|2|1"}},
      {"select name, indid from sysindexes where id = object_id('bigorders')", {}},
      {"select keycnt, fokey1, fokey2, refkey1, refkey2, fokey3, object_name(tableid),"
       " object_name(reftabid), pmrydbid = db_id(), isnull(pmrydbname, db_name())"
       " from sysreferences",
       {"2|2|3|1|2|NULL|orders|customers|1|sales"}},
      {"select object_id('sales..customers') = object_id('customers'),"
       " object_id('dbo.customers') = object_id('customers'), object_id('nosuch'),"
       " object_id('joe.customers')",
       {"1|1|NULL|NULL"}},
      {"select user_name(1), user_id('dbo'), user_id(), db_id('master'), db_id('nosuch')",
       {"dbo|1|1|1|NULL"}},
      // Another database's tables by name; type information in sybsystemprocs.
      {"select count(*) from master..sysobjects where name = 'sysdatabases' and type = 'S'", {"1"}},
      {"select t.name, d.data_type, e.create_params from sybsystemprocs..spt_datatype_info d,"
       " sybsystemprocs..spt_datatype_info_ext e, systypes t where d.ss_dtype = t.type"
       " and t.usertype = e.user_type and t.name in ('varchar', 'numeric') order by 1",
       {"numeric|2|precision,scale", "varchar|12|max length"}},
      {"select name, type, usertype, length from systypes where name in ('intn', 'timestamp', "
       "'sysname')"
       " order by usertype",
       {"intn|38|13|4", "sysname|39|18|30", "timestamp|37|80|8"}},
  };
  // SCOPED_TRACE tags any failure with the query. Checking the failure flag too matters because a
  // refused statement also returns no rows and would pass the {} cases on rows alone.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    bool failed = false;
    EXPECT_EQ(rowsOf(s, c.sql, &failed), c.rows);
    EXPECT_FALSE(failed);
  }
}

// Runs as u1 rather than sa, so every object created here is owned by u1. The tables are dropped
// again at the end, and the catalogs are checked to be free of them.
TEST(CtlibCatalog, KeptInStepWithDdlAndOwnedByTheirCreator) {
  Session u1;
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  u1.run("create table u1t(a int NOT NULL, b varchar(10) NULL)");
  // The id saved here is compared again after the later DDL. Once the table is dropped, it is also
  // pasted as text into the syscolumns and sysindexes lookups to find leftover rows.
  Rows before = rowsOf(u1, "select id from sysobjects where name = 'u1t'");
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(rowsOf(u1, "select user_name(uid) from sysobjects where name = 'u1t'"), Rows{"u1"});
  EXPECT_EQ(rowsOf(u1, "select object_id('u1.u1t') = id, object_id('dbo.u1t') from sysobjects"
                       " where name = 'u1t'"),
            (Rows{"1|NULL"}));
  // owner.t names the owner's own object only.
  EXPECT_EQ(rowsOf(u1, "select count(*) from u1.u1t"), Rows{"0"});
  // The expected count of 1 shows that the u1 prefix also resolves the catalog table, which lists
  // the new table.
  EXPECT_EQ(rowsOf(u1, "select count(*) from u1.sysobjects where name = 'u1t'"), Rows{"1"});
  bool failed = false;
  // The table belongs to u1, so the joe prefix must not resolve it and the batch must report
  // CS_CMD_FAIL; the rows are not looked at.
  rowsOf(u1, "select count(*) from joe.u1t", &failed);
  EXPECT_TRUE(failed);
  // Other DDL keeps the object's id; new columns and indexes show.
  u1.run("create table u1other(x int NOT NULL)");
  u1.run("alter table u1t add c datetime NULL");
  u1.run("create unique index u1t_a on u1t(a)");
  EXPECT_EQ(rowsOf(u1, "select id from sysobjects where name = 'u1t'"), before);
  EXPECT_EQ(rowsOf(u1,
                   "select name, colid, type, usertype from syscolumns where id = object_id('u1t')"
                   " order by colid"),
            (Rows{"a|1|56|7", "b|2|39|2", "c|3|111|12"}));
  // The table's own indid 0 row stays, named after the table, and the new unique index follows it
  // as indid 2.
  EXPECT_EQ(rowsOf(u1,
                   "select name, indid, status, keycnt from sysindexes where id = object_id('u1t')"
                   " order by indid"),
            (Rows{"u1t|0|0|0", "u1t_a|2|2|2"}));
  // SQLite's own ALTER forms (their inner statements pass the function check).
  u1.run("alter table u1t rename column b to bb");
  u1.run("alter table u1t drop column c");
  // After the rename and the drop, syscolumns holds only a and bb in column order, so both ALTER
  // forms update the catalog.
  EXPECT_EQ(rowsOf(u1, "select name from syscolumns where id = object_id('u1t') order by colid"),
            (Rows{"a", "bb"}));
  u1.run("drop index u1t.u1t_a");
  u1.run("drop index u1t_a");
  u1.run("drop table u1t");
  u1.run("drop table u1other");
  // After the drops, sysobjects holds neither name, and the two lookups below by the saved id must
  // find no column or index rows left behind.
  EXPECT_EQ(rowsOf(u1, "select count(*) from sysobjects where name in ('u1t', 'u1other')"),
            Rows{"0"});
  EXPECT_EQ(rowsOf(u1, "select count(*) from syscolumns where id = " + before[0]), Rows{"0"});
  EXPECT_EQ(rowsOf(u1, "select count(*) from sysindexes where id = " + before[0]), Rows{"0"});
  // Only the layer writes them.
  for (const char *sql :
       {"insert into sysobjects values('x', 5, 1, 'U', null)", "update syscolumns set name = 'y'",
        "delete from sysindexes", "drop table sysreferences",
        "insert into sysprocedures values(1, 1, 0, 1, 0)"}) {
    // Each write to a catalog table, drop table included, must come back as a failed result.
    SCOPED_TRACE(sql);
    failed = false;
    rowsOf(u1, sql, &failed);
    EXPECT_TRUE(failed);
  }
  // Checks that the refused update left no renamed column behind, rather than trusting the failure
  // flag alone.
  EXPECT_EQ(rowsOf(u1, "select count(*) from syscolumns where name = 'y'"), Rows{"0"});
}

} // namespace
