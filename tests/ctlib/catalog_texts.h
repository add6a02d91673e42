// The texts the Sybase agent sends to its server, with the fixture's
// arguments and the rows each gives on the fixture server (fixture.h).
//
// Fixed texts of the session, execution, procedure-call and interactive
// test code, and every catalog text in each of its forms (databases,
// owners and table types; tables, columns, statistics, special columns,
// type information, procedures, foreign keys, primary keys, procedure
// columns, and their empty forms). Rows are as ctfix::Session::run gives
// them (values bound as NUL-terminated text, "NULL" for NULL, columns
// joined by '|'); a cell "*" matches any non-NULL value (ids, and
// @@rowcount, which depends on what ran before). A text may take
// values of an earlier text's first row: "{NAME}" stands for the cell
// captured under NAME. Texts marked procedures need the fixture's
// procedure group pr (pr;1 and pr;2 in sales).
#ifndef ZOR_CTLIB_CATALOG_TEXTS_H
#define ZOR_CTLIB_CATALOG_TEXTS_H

#include <map>
#include <string>
#include <vector>

namespace cttexts {

// One text with the rows it gives on the fixture server. agentTexts lists these by positional
// aggregate initialization, so values after rows fill anyRows, procedures, capture and prefix in
// declaration order. The one entry that needs message uses designated initializers, which must
// follow that same order. The defaults let most entries give only origin, sql and rows.
struct AgentText {
  // Label used in traces. catalog_paths_test also keys on its first character: texts whose origin
  // starts with '1', such as "1018 qualifier", go through prepare and cursor. Texts like "5.201
  // begin" or "QelSetTxnIsolation" are only run. Changing an origin's leading character therefore
  // moves a text in or out of that test.
  const char *origin; // what sends it
  // May hold "{NAME}" placeholders that substitute fills from earlier captures before the text
  // runs. For example, "{N}" in "1016 row version" becomes the id captured by "1016 object".
  std::string sql;
  // Expected rows in order, in Session::run's '|'-joined form. They may hold "*" cells, matched by
  // rowMatches, and "{NAME}" placeholders, which catalog_paths_test substitutes like the sql. For
  // example, "{T}|sales|{R}|sales|2|..." needs both captured ids. An empty vector expects no rows,
  // unless anyRows is set.
  std::vector<std::string> rows;         // in order
  // When set, rows stays empty and the text only has to give at least one row. Examples are
  // "select * from alltypes", "SELECT name, id FROM sysobjects" and the "1012 all types" listing.
  // In catalog_paths_test such a text is also not stable: its trial row is not compared, and its
  // cursor only has to return something.
  bool anyRows = false;                  // rows not compared, at least one expected
  // Set on texts whose expected rows depend on the fixture's procedure group. For example, "1030
  // qualifier" expects exactly "pr;1" and "pr;2", and "1031 columns" expects pr;2's single
  // parameter @id.
  bool procedures = false;               // needs the procedure group pr
  // Names given, in order, to the first row's '|'-separated cells. "1028 object" with {"N", "U"}
  // and row "*|1|dbo" binds N to the real id and U to "1", leaving the third cell unnamed. Values
  // come from the actual row, so a "*" id becomes a real number. A later capture of the same name
  // replaces the earlier one: N is taken by both "1016 object" and "1028 object".
  std::vector<std::string> capture = {}; // names for the first row's cells
  // Set when rows lists only the leading rows of the result, because other tests may add objects
  // that lengthen it. The entry for the owners enumeration is given it positionally, after two
  // false values and an empty capture list.
  bool prefix = false;                   // rows: the first rows only (other tests add objects)
  // Non-zero means the server refuses the text with this message number and returns no rows. The
  // only entry that sets it is the every-index key-rows form, where the sub-query over customers'
  // indexes returns more than one value. catalog_paths_test skips any text with a message before
  // preparing it.
  int message = 0;                       // the server refuses it with this message, no rows
};

// Texts in the order they are to run, on a session of sa in sales.
inline std::vector<AgentText> agentTexts() {
  // The run of tabs and spaces spliced into the not-in list of both "1012" texts. Defining it once
  // keeps the two texts identical at that point, byte for byte.
  const std::string tabs = "\t\t      ";
  // Shared body of the two key-row texts, which differ only in the ORDER BY appended to it. {R}
  // stands for the primary table and {T} for the foreign one, captured by "1027 primary side" and
  // "1027 foreign side", so those must run first. The CASE turns the column pairs (1,2) and (2,3)
  // into key positions 1 and 2, shown in column 9 of the expected rows. The status filter and
  // min() reduce the index sub-query to one name, customers_pk.
  const std::string keyRows =
      "SELECT 'sales', (SELECT us.name FROM sales..sysusers us WHERE us.uid = ob1.uid),        "
      "ob1.name, co1.name,        'sales', (SELECT us.name FROM sales..sysusers us WHERE us.uid = "
      "ob2.uid),        ob2.name, co2.name,        CASE WHEN co1.colid = 1 AND co2.colid = 2 THEN "
      "1 WHEN co1.colid = 2 AND co2.colid = 3 THEN 2 END, 1, 1,        (SELECT min(name) FROM "
      "sales..sysindexes WHERE id={R} AND indid > 0 AND status & 2048 = 2048),        null FROM "
      "sales..sysobjects ob1, sales..sysobjects ob2, sales..syscolumns co1, sales..syscolumns co2 "
      "WHERE ob1.id = {R} AND co1.id = {R} AND ob2.id = {T} AND co2.id = {T} AND ((co1.colid = 1 "
      "AND co2.colid = 2) OR(co1.colid = 2 AND co2.colid = 3) )";
  // List order is run order and matters. The session texts switch to master, set options and
  // return to sales. Each begin is followed by its commit or rollback. Every capture comes before
  // the texts that use it. In the table texts, substring at (ascii(type)-83)*12+1 picks a
  // 12-character slot of the literal: 'S' gives 1 and "SYSTEM TABLE", 'U' gives 25 and "TABLE",
  // 'V' gives 37 and "VIEW", each trimmed by rtrim.
  return {
      // Session (connect, transactions, isolation, database changes).
      {"5.201 begin", "begin transaction maintrans", {}},
      {"5.201 commit", "commit transaction maintrans", {}},
      {"5.201 begin", "begin transaction maintrans", {}},
      {"5.201 rollback", "rollback transaction maintrans", {}},
      {"5.201 isolation", "set transaction isolation level 3", {}},
      {"5.201 isolation read", "select @@isolation", {"3"}},
      {"5.201 isolation", "set transaction isolation level 1", {}},
      {"5.201 isolation read", "select @@isolation", {"1"}},
      {"QelSetTxnIsolation", "set transaction isolation level 2", {}},
      {"QelGetTxnIsolation", "select @@isolation", {"2"}},
      {"5.103 QelUse", "use master", {}},
      {"5.103 QelUse", "sp_dboption sales, \"allow nulls by default\", true", {}},
      {"5.103 QelUse", "use sales\n", {}},
      {"5.103 QelUse probe", "select 5", {"5"}},
      {"5.103 QelUse", "checkpoint", {}},
      {"5.103 QelNoLog", "sp_dboption sales, \"select into\", true", {}},
      {"5.103 QelNoLog", "sp_dboption sales, \"select into\", false", {}},
      {"5.103 QelIsGoodQualifier",
       "SELECT count(*) FROM master..sysdatabases WHERE name = 'sales'",
       {"1"}},
      {"5.103 QelIsGoodQualifier",
       "SELECT count(*) FROM master..sysdatabases WHERE name = 'nosuch'",
       {"0"}},
      {"5.103 QelGetDatabaseList",
       "SELECT name FROM master..sysdatabases WHERE name!='model'",
       {"master", "tempdb", "sybsystemprocs", "sales", "test"}},
      // Execution of language commands with markers, long values.
      {"5.108 per-set transaction", "begin transaction trans_0", {}},
      {"5.108 per-set transaction", "commit transaction trans_0", {}},
      {"5.108 per-set transaction", "begin transaction trans_0", {}},
      {"5.108 failed write", "rollback transaction trans_0", {}},
      {"5.108 QelSendTextImageParams", "select * from alltypes", {}, true},
      {"5.108 QelSendTextImageParams",
       "select c_text, c_image from alltypes where c_text like 'ZORSQLBIND_0' or c_image like "
       "'ZORSQLBIND_0' ",
       {}},
      {"5.108 QelSendTextImageParams, the marker's _ escaped",
       "select c_text, c_image from alltypes where c_text like 'ZORSQLBIND\\_0' escape '\\' or "
       "c_image like 'ZORSQLBIND\\_0' escape '\\' ",
       {}},
      // Interactive test.
      {"5.210", "SELECT name, id FROM sysobjects", {}, true},
      // Procedure calls.
      {"5.107 QelIsCorrectProcedure",
       "SELECT ob.id FROM sysobjects ob, sysprocedures pr WHERE ob.type='P' AND ob.name='pr' AND "
       "pr.id=ob.id"
       " UNION ALL SELECT ob.id FROM sybsystemprocs..sysobjects ob, sybsystemprocs..sysprocedures "
       "pr"
       " WHERE ob.type='P' AND ob.name='pr' AND pr.id=ob.id",
       {"*", "*"},
       false,
       true},
      {"5.107 QelIsCorrectProcedure",
       "SELECT ob.id FROM sales..sysobjects ob, sales..sysprocedures pr WHERE ob.type='P' AND "
       "ob.name='pr'"
       " AND user_name(ob.uid)='dbo' AND pr.id=ob.id AND pr.number = 2 UNION ALL SELECT ob.id FROM"
       " sybsystemprocs..sysobjects ob, sybsystemprocs..sysprocedures pr WHERE ob.type='P' AND "
       "ob.name='pr'"
       " AND user_name(ob.uid)='dbo' AND pr.id=ob.id AND pr.number = 2",
       {"*"},
       false,
       true},
      {"5.107 QelGetInputParamForProcedure",
       "SELECT name, type, usertype FROM syscolumns WHERE id = ( SELECT id FROM sysobjects WHERE "
       "type='P'"
       " AND name = 'pr' ) AND number = 1 UNION ALL SELECT name, type, usertype FROM "
       "sybsystemprocs..syscolumns"
       " WHERE id = ( SELECT id FROM sybsystemprocs..sysobjects WHERE type='P' AND name = 'pr' ) "
       "AND number = 1",
       {"@region|38|7", "@name|39|2", "@count|38|7"},
       false,
       true},
      {"5.107 QelGetInputParamForProcedure",
       "SELECT name, type, usertype FROM sales..syscolumns WHERE id = ( SELECT id FROM "
       "sales..sysobjects"
       " WHERE type='P' AND name = 'pr' AND USER_NAME(uid) = 'dbo' ) AND number = 2 UNION ALL "
       "SELECT name,"
       " type, usertype FROM sybsystemprocs..syscolumns WHERE id = ( SELECT id FROM"
       " sybsystemprocs..sysobjects WHERE type='P' AND name = 'pr' AND USER_NAME(uid) = 'dbo' ) "
       "AND number = 2",
       {"@id|38|7"},
       false,
       true},

      // 1018 tables: the three enumerations, a qualifier, none, types, patterns, the empty form.
      {"1018 databases",
       "SELECT  name,  null,  null,  null,  null FROM master..sysdatabases WHERE  name != 'model' "
       "ORDER BY 1",
       {"master|NULL|NULL|NULL|NULL", "sales|NULL|NULL|NULL|NULL",
        "sybsystemprocs|NULL|NULL|NULL|NULL", "tempdb|NULL|NULL|NULL|NULL",
        "test|NULL|NULL|NULL|NULL"}},
      {"1018 owners",
       "SELECT DISTINCT  null,  user_name(uid),  null,  null,  null FROM sysobjects ORDER BY 2",
       {"NULL|dbo|NULL|NULL|NULL"},
       false,
       false,
       {},
       true},
      {"1018 table types",
       "SELECT  null,  null,  'SYSTEM TABLE',  null,  null UNION ALL SELECT  null,  null,  "
       "'TABLE',  null,  null"
       " UNION ALL SELECT  null,  null,  'VIEW',  null,  null",
       {"NULL|NULL|SYSTEM TABLE|NULL|NULL", "NULL|NULL|TABLE|NULL|NULL",
        "NULL|NULL|VIEW|NULL|NULL"}},
      {"1018 qualifier",
       "SELECT  'sales', user_name(uid), name, rtrim( substring('SYSTEM TABLE            TABLE     "
       "  VIEW       ',"
       " (ascii(type)-83)*12+1,12)), null FROM sales..sysobjects WHERE type in ( 'U ', 'S ', 'V ' )"
       " AND name LIKE 'c%' ESCAPE '\\'  ORDER BY 4, 1, 2, 3",
       {"sales|dbo|customers|TABLE|NULL"}},
      {"1018 current database",
       "SELECT  'sales', user_name(uid), name, rtrim( substring('SYSTEM TABLE            TABLE     "
       "  VIEW       ',"
       " (ascii(type)-83)*12+1,12)), null FROM sysobjects WHERE type in ( 'V ', 'U ' ) AND "
       "user_name(uid)"
       " LIKE 'db%' ESCAPE '\\' AND name LIKE '%order%' ESCAPE '\\'  ORDER BY 4, 1, 2, 3",
       {"sales|dbo|orders|TABLE|NULL", "sales|dbo|bigorders|VIEW|NULL"}},
      {"1018 system tables",
       "SELECT  'sales', user_name(uid), name, rtrim( substring('SYSTEM TABLE            TABLE     "
       "  VIEW       ',"
       " (ascii(type)-83)*12+1,12)), null FROM sysobjects WHERE type in ( 'S ', 'X ' ) AND name "
       "LIKE"
       " 'sysu%' ESCAPE '\\'  ORDER BY 4, 1, 2, 3",
       {"sales|dbo|sysusers|SYSTEM TABLE|NULL"}},
      {"1018 unknown qualifier",
       "SELECT null, null, null, null, null FROM sysobjects WHERE id = 0",
       {}},

      // 1003 columns.
      {"1003 qualifier",
       "SELECT 'sales', user_name(ob.uid), ob.name, co.name, co.type, co.usertype,       "
       "ISNULL(co.prec,0),"
       " co.length, co.scale, 10, co.status, null FROM sales..syscolumns co, sales..sysobjects ob "
       "WHERE ob.uid"
       " IN ( SELECT us.uid FROM sales..sysusers us WHERE us.name LIKE 'dbo' ESCAPE '\\') AND "
       "ob.name LIKE"
       " 'orders' ESCAPE '\\' AND ob.type in ( 'S ', 'U ', 'V ' ) AND co.id = ob.id ORDER BY 2, 3",
       {"sales|dbo|orders|ordno|56|7|0|4|NULL|10|0|NULL",
        "sales|dbo|orders|region|56|7|0|4|NULL|10|0|NULL",
        "sales|dbo|orders|cust|56|7|0|4|NULL|10|0|NULL",
        "sales|dbo|orders|amount|108|10|10|6|2|10|8|NULL",
        "sales|dbo|orders|odate|111|12|0|8|NULL|10|8|NULL"}},
      {"1003 current database",
       "SELECT 'sales', user_name(ob.uid), ob.name, co.name, co.type, co.usertype,       "
       "ISNULL(co.prec,0),"
       " co.length, co.scale, 10, co.status, null FROM syscolumns co, sysobjects ob WHERE ob.name "
       "LIKE"
       " 'customers' ESCAPE '\\' AND co.name LIKE 'n%' ESCAPE '\\' AND ob.type in ( 'S ', 'U ', 'V "
       "' ) AND"
       " co.id = ob.id ORDER BY 2, 3",
       {"sales|dbo|customers|name|39|2|0|30|NULL|10|0|NULL"}},
      {"1003 unknown qualifier",
       "SELECT null, null, null, null, null, null, null, null, null, null, null, null FROM "
       "sysobjects WHERE id = 0",
       {}},

      // 1017 statistics, with each object prefix.
      {"1017 qualifier and owner",
       "SELECT  'sales',  user_name(ob.uid),  ob.name,  null,  null,  null,  0,  null,  null,  "
       "null,"
       "  rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  sales.dbo.sysindexes id, "
       "sales.dbo.sysobjects"
       " ob WHERE  ob.id = object_id( 'sales.dbo.customers' )  AND id.id = ob.id  AND (id.indid = "
       "0 OR id.indid"
       " = 1 ) UNION ALL SELECT  'sales',  user_name(ob.uid),  ob.name,  id.status&2,  ob.name,  "
       "id.name,  indid,"
       "  colid,  index_col('sales.dbo.customers',indid,colid),  'A',  rowcnt(id.doampg),"
       "  data_pgs(id.id,doampg),  null FROM  sales.dbo.sysindexes id, sales.dbo.syscolumns co,"
       " sales.dbo.sysobjects ob WHERE  id.id = object_id('sales.dbo.customers')  and id.id = "
       "ob.id  and id.id"
       " = co.id  and co.colid < keycnt+(id.status&16)/16  and id.indid > 0 and id.indid < 255 "
       "order by 4,7,6,8",
       {"sales|dbo|customers|NULL|NULL|NULL|0|NULL|NULL|NULL|2|1|NULL",
        "sales|dbo|customers|0|customers|customers_name|2|1|name|A|2|1|NULL",
        "sales|dbo|customers|2|customers|customers_pk|1|1|region|A|2|1|NULL",
        "sales|dbo|customers|2|customers|customers_pk|1|2|id|A|2|1|NULL"}},
      {"1017 qualifier and owner, the owner inside the object name only",
       "SELECT  'sales',  user_name(ob.uid),  ob.name,  null,  null,  null,  0,  null,  null,  "
       "null,  rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  sales..sysindexes id, "
       "sales..sysobjects ob WHERE  ob.id = object_id( 'sales.dbo.customers' )  AND id.id = ob.id"
       "  AND (id.indid = 0 OR id.indid = 1 ) UNION ALL SELECT  'sales',  user_name(ob.uid),  "
       "ob.name,  id.status&2,  ob.name,  id.name,  indid,  colid,  "
       "index_col('sales.dbo.customers',indid,colid),  'A',  rowcnt(id.doampg),  "
       "data_pgs(id.id,doampg),  null FROM  sales..sysindexes id, sales..syscolumns co, "
       "sales..sysobjects ob WHERE  id.id = object_id('sales.dbo.customers')  and id.id = ob.id  "
       "and id.id = co.id  and co.colid < keycnt+(id.status&16)/16  and id.indid > 0 and id.indid "
       "< 255 order by 4,7,6,8",
       {"sales|dbo|customers|NULL|NULL|NULL|0|NULL|NULL|NULL|2|1|NULL",
        "sales|dbo|customers|0|customers|customers_name|2|1|name|A|2|1|NULL",
        "sales|dbo|customers|2|customers|customers_pk|1|1|region|A|2|1|NULL",
        "sales|dbo|customers|2|customers|customers_pk|1|2|id|A|2|1|NULL"}},
      {"1017 qualifier, unique only",
       "SELECT  'sales',  user_name(ob.uid),  ob.name,  null,  null,  null,  0,  null,  null,  "
       "null,"
       "  rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  sales..sysindexes id, "
       "sales..sysobjects ob"
       " WHERE  ob.id = object_id( 'sales..orders' )  AND id.id = ob.id  AND (id.indid = 0 OR "
       "id.indid = 1 )"
       " UNION ALL SELECT  'sales',  user_name(ob.uid),  ob.name,  id.status&2,  ob.name,  "
       "id.name,  indid,"
       "  colid,  index_col('sales..orders',indid,colid),  'A',  rowcnt(id.doampg),  "
       "data_pgs(id.id,doampg),"
       "  null FROM  sales..sysindexes id, sales..syscolumns co, sales..sysobjects ob WHERE  id.id "
       "="
       " object_id('sales..orders')  and id.id = ob.id  and id.id = co.id  and co.colid <"
       " keycnt+(id.status&16)/16  and id.indid > 0 and id.indid < 255 and id.status&2 = 2 order "
       "by 4,7,6,8",
       {"sales|dbo|orders|NULL|NULL|NULL|0|NULL|NULL|NULL|1|1|NULL",
        "sales|dbo|orders|2|orders|orders_pk|1|1|ordno|A|1|1|NULL"}},
      {"1017 owner",
       "SELECT  'sales',  user_name(ob.uid),  ob.name,  null,  null,  null,  0,  null,  null,  "
       "null,"
       "  rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  dbo.sysindexes id, "
       "dbo.sysobjects ob WHERE"
       "  ob.id = object_id( 'dbo.orders' )  AND id.id = ob.id  AND (id.indid = 0 OR id.indid = 1 "
       ") UNION ALL"
       " SELECT  'sales',  user_name(ob.uid),  ob.name,  id.status&2,  ob.name,  id.name,  indid,  "
       "colid,"
       "  index_col('dbo.orders',indid,colid),  'A',  rowcnt(id.doampg),  data_pgs(id.id,doampg),  "
       "null FROM"
       "  dbo.sysindexes id, dbo.syscolumns co, dbo.sysobjects ob WHERE  id.id = "
       "object_id('dbo.orders')  and"
       " id.id = ob.id  and id.id = co.id  and co.colid < keycnt+(id.status&16)/16  and id.indid > "
       "0 and"
       " id.indid < 255 and id.status&2 = 2 order by 4,7,6,8",
       {"sales|dbo|orders|NULL|NULL|NULL|0|NULL|NULL|NULL|1|1|NULL",
        "sales|dbo|orders|2|orders|orders_pk|1|1|ordno|A|1|1|NULL"}},
      {"1017 unknown qualifier",
       "SELECT null, null, null, null, null, null, null, null, null, null, null, null, null FROM "
       "sysobjects"
       " WHERE id = 0",
       {}},

      // 1016 special columns: the object, its row version columns, its best row identifier.
      {"1016 object", "select object_id('sales..customers')", {"*"}, false, false, {"N"}},
      {"1016 row version",
       "SELECT  null, co.name, co.type, co.usertype, ISNULL(co.prec,0), co.length,  co.scale, 1 "
       "FROM"
       "  sales..syscolumns co WHERE  co.id = {N}  AND co.usertype = 80",
       {}},
      {"1016 unique index",
       "select min(indid) from sales..sysindexes where status & 2 = 2 and id = {N} and indid >0",
       {"1"},
       false,
       false,
       {"I"}},
      {"1016 best row identifier",
       "SELECT  2, index_col( 'sales..customers',{I},co.colid ), co2.type, co2.usertype,  "
       "ISNULL(co2.prec,0 ),"
       " co2.length, co2.scale, 1 FROM  sales..sysindexes id,  sales..syscolumns co,  "
       "sales..syscolumns co2"
       " WHERE  id.id = {N}  AND co2.name = index_col( 'sales..customers',{I},co.colid)  AND "
       "co2.id = id.id  AND"
       " co.id = id.id  AND co.colid < keycnt + (id.status &16) / 16  AND id.indid = {I}",
       {"2|region|56|7|0|4|NULL|1", "2|id|56|7|0|4|NULL|1"}},
      {"1016 unknown qualifier",
       "SELECT null, null, null, null, null, null, null, null FROM sysobjects WHERE id = 0",
       {}},

      // 1012 type information: one type, then all.
      {"1012 one type",
       "SELECT  t.name,  d.data_type,  ISNULL(d.data_precision,CONVERT(int,t.length)),  "
       "d.literal_prefix,"
       "  d.literal_suffix,  e.create_params,  d.nullable,  d.case_sensitive,  d.searchable,"
       "  d.unsigned_attribute,  d.money,  d.auto_increment,  d.local_type_name,  null,  null FROM"
       "  sybsystemprocs..spt_datatype_info d,  sybsystemprocs..spt_datatype_info_ext e,  systypes "
       "t WHERE"
       " d.data_type = 12 AND  d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND t.name not "
       "in ( 'nchar',"
       " 'nvarchar', 'sysname', 'timestamp'," +
           tabs +
           "'datetimn', 'floatn', 'intn', 'moneyn' )  AND"
           " t.usertype < 100 UNION ALL SELECT  t.name,  d.data_type,  "
           "ISNULL(d.data_precision,CONVERT(int,t.length)),"
           "  d.literal_prefix,  d.literal_suffix,  e.create_params,  d.nullable,  "
           "d.case_sensitive,  d.searchable,"
           "  d.unsigned_attribute,  d.money,  d.auto_increment,  t.name,  null,  null FROM"
           "  sybsystemprocs..spt_datatype_info d,  sybsystemprocs..spt_datatype_info_ext e,  "
           "systypes t WHERE"
           " d.data_type = 12 AND  d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND ( "
           "t.name in ( 'nchar',"
           " 'nvarchar', 'sysname', 'timestamp' )\tOR t.usertype >= 100 ) ORDER BY d.data_type, "
           "t.name",
       {"nvarchar|12|255|'|'|max length|1|1|3|NULL|0|NULL|nvarchar|NULL|NULL",
        "sysname|12|30|'|'|NULL|1|1|3|NULL|0|NULL|sysname|NULL|NULL",
        "varchar|12|255|'|'|max length|1|1|3|NULL|0|NULL|varchar|NULL|NULL"}},
      {"1012 all types",
       "SELECT  t.name,  d.data_type,  ISNULL(d.data_precision,CONVERT(int,t.length)),  "
       "d.literal_prefix,"
       "  d.literal_suffix,  e.create_params,  d.nullable,  d.case_sensitive,  d.searchable,"
       "  d.unsigned_attribute,  d.money,  d.auto_increment,  d.local_type_name,  null,  null FROM"
       "  sybsystemprocs..spt_datatype_info d,  sybsystemprocs..spt_datatype_info_ext e,  systypes "
       "t WHERE "
       " d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND t.name not in ( 'nchar',"
       " 'nvarchar', 'sysname', 'timestamp'," +
           tabs +
           "'datetimn', 'floatn', 'intn', 'moneyn' )  AND"
           " t.usertype < 100 UNION ALL SELECT  t.name,  d.data_type,  "
           "ISNULL(d.data_precision,CONVERT(int,t.length)),"
           "  d.literal_prefix,  d.literal_suffix,  e.create_params,  d.nullable,  "
           "d.case_sensitive,  d.searchable,"
           "  d.unsigned_attribute,  d.money,  d.auto_increment,  t.name,  null,  null FROM"
           "  sybsystemprocs..spt_datatype_info d,  sybsystemprocs..spt_datatype_info_ext e,  "
           "systypes t WHERE "
           " d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND ( t.name in ( 'nchar',"
           " 'nvarchar', 'sysname', 'timestamp' )\tOR t.usertype >= 100 ) ORDER BY d.data_type, "
           "t.name",
       {},
       true},

      // 1030 procedures.
      {"1030 qualifier",
       "SELECT 'sales', user_name(ob.uid), ob.name+';'+ltrim(str(pr.number,5)),        -1, -1, -1, "
       "null, 0 FROM"
       " sales..sysobjects ob, sales..sysprocedures pr WHERE ob.type = 'P' AND ob.name like 'p%' "
       "AND"
       " user_name(ob.uid) like 'dbo' AND pr.id = ob.id AND pr.sequence = 0 ORDER BY 2, 3",
       {"sales|dbo|pr;1|-1|-1|-1|NULL|0", "sales|dbo|pr;2|-1|-1|-1|NULL|0"},
       false,
       true},
      {"1030 current database",
       "SELECT 'sales', user_name(ob.uid), ob.name+';'+ltrim(str(pr.number,5)),        -1, -1, -1, "
       "null, 0 FROM"
       " sysobjects ob, sysprocedures pr WHERE ob.type = 'P' AND pr.id = ob.id AND pr.sequence = 0 "
       "ORDER BY 2, 3",
       {"sales|dbo|pr;1|-1|-1|-1|NULL|0", "sales|dbo|pr;2|-1|-1|-1|NULL|0"},
       false,
       true},
      {"1030 unknown qualifier",
       "SELECT null, null, null, null, null, null, null, null FROM sysobjects WHERE id = 0",
       {}},

      // 1027 foreign keys: the two sides, their references, the rows, the empty form.
      {"1027 primary side",
       "SELECT ob.id, us.name  FROM sales..sysobjects ob, sales..sysusers us WHERE ob.name ="
       " 'customers' AND ob.type in ( 'S', 'U' ) AND us.uid = ob.uid AND us.name = 'dbo'",
       {"*|dbo"},
       false,
       false,
       {"R"}},
      {"1027 foreign side",
       "SELECT id, USER_NAME( uid ) FROM sysobjects WHERE name = 'orders' AND       type in"
       " ( 'S', 'U' ) AND uid = USER_ID( 'dbo' )",
       {"*|dbo"},
       false,
       false,
       {"T"}},
      {"1027 references of the primary table",
       "SELECT tableid, ISNULL( pmrydbname, DB_NAME() ), reftabid, ISNULL( frgndbname, DB_NAME() "
       "), keycnt,"
       " fokey1, fokey2, fokey3, fokey4, fokey5, fokey6, fokey7, fokey8, fokey9, fokey10, fokey11, "
       "fokey12,"
       " fokey13, fokey14, fokey15, fokey16, refkey1, refkey2, refkey3, refkey4, refkey5, refkey6, "
       "refkey7,"
       " refkey8, refkey9, refkey10, refkey11, refkey12, refkey13, refkey14, refkey15, refkey16 "
       "FROM"
       " sales..sysreferences WHERE reftabid = {R} AND pmrydbid = DB_ID( 'sales' )",
       {"{T}|sales|{R}|sales|2|2|3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
        "NULL|NULL|1|2|NULL"
        "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}},
      {"1027 references of both tables",
       "SELECT tableid, ISNULL( pmrydbname, DB_NAME() ), reftabid, ISNULL( frgndbname, DB_NAME() "
       "), keycnt,"
       " fokey1, fokey2, fokey3, fokey4, fokey5, fokey6, fokey7, fokey8, fokey9, fokey10, fokey11, "
       "fokey12,"
       " fokey13, fokey14, fokey15, fokey16, refkey1, refkey2, refkey3, refkey4, refkey5, refkey6, "
       "refkey7,"
       " refkey8, refkey9, refkey10, refkey11, refkey12, refkey13, refkey14, refkey15, refkey16 "
       "FROM"
       " sysreferences WHERE tableid = {T} AND frgndbid = DB_ID() AND reftabid = {R} AND pmrydbid "
       "= DB_ID()",
       {"{T}|sales|{R}|sales|2|2|3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
        "NULL|NULL|1|2|NULL"
        "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}},
      {.origin = "1027 key rows (every index of the table, @@rowcount)",
       .sql = "SELECT 'sales', (SELECT us.name FROM sales..sysusers us WHERE us.uid = ob1.uid),    "
              "    "
              "ob1.name,"
              " co1.name,        'sales', (SELECT us.name FROM sales..sysusers us WHERE us.uid = "
              "ob2.uid),"
              "        ob2.name, co2.name,        @@rowcount, 1, 1,        (SELECT name FROM "
              "sales..sysindexes WHERE"
              " id={R}),        null FROM sysobjects ob1, sysobjects ob2, syscolumns co1, "
              "syscolumns co2 "
              "WHERE ob1.id ="
              " {R} AND co1.id = {R} AND ob2.id = {T} AND co2.id = {T} AND ((co1.colid = 1 AND "
              "co2.colid "
              "= 2) OR(co1.colid"
              " = 2 AND co2.colid = 3) ) ORDER BY 5, 6, 7, 9",
       // customers has two indexes: the single-row sub-query has too many.
       .rows = {},
       .message = 512},
      // The key rows as the agent sends them: each side's names from its own
      // database, the primary key's index only, the pair's key position in
      // column 9 (the form above takes every index and @@rowcount).
      {"1027 references of both tables, qualified",
       "SELECT tableid, ISNULL( pmrydbname, DB_NAME() ), reftabid, ISNULL( frgndbname, DB_NAME() "
       "), keycnt,"
       " fokey1, fokey2, fokey3, fokey4, fokey5, fokey6, fokey7, fokey8, fokey9, fokey10, fokey11, "
       "fokey12,"
       " fokey13, fokey14, fokey15, fokey16, refkey1, refkey2, refkey3, refkey4, refkey5, refkey6, "
       "refkey7,"
       " refkey8, refkey9, refkey10, refkey11, refkey12, refkey13, refkey14, refkey15, refkey16 "
       "FROM"
       " sales..sysreferences WHERE tableid = {T} AND frgndbid = DB_ID( 'sales' ) AND reftabid = "
       "{R}"
       " AND pmrydbid = DB_ID( 'sales' )",
       {"{T}|sales|{R}|sales|2|2|3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
        "NULL|NULL|1|2|NULL"
        "|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}},
      {"1027 key rows, by the primary table",
       keyRows + " ORDER BY 5, 6, 7, 9",
       {"sales|dbo|customers|region|sales|dbo|orders|region|1|1|1|customers_pk|NULL",
        "sales|dbo|customers|id|sales|dbo|orders|cust|2|1|1|customers_pk|NULL"}},
      {"1027 key rows, by the foreign table",
       keyRows + " ORDER BY 1, 2, 3, 9",
       {"sales|dbo|customers|region|sales|dbo|orders|region|1|1|1|customers_pk|NULL",
        "sales|dbo|customers|id|sales|dbo|orders|cust|2|1|1|customers_pk|NULL"}},
      {"1027 no keys",
       "SELECT  '', '', '', '', '', '', '', '', -1, -1, -1, '', '' FROM  sysobjects WHERE  id = 0",
       {}},
      {"1027 unknown qualifier",
       "SELECT null, null, null, null, null, null, null, null, null, null, null, null,       null "
       "FROM sysobjects"
       " WHERE id = 0",
       {}},

      // 1028 primary keys: the object, its key index, the key columns.
      {"1028 object",
       "SELECT id, uid, USER_NAME(uid) FROM sysobjects WHERE name = 'customers' AND uid = USER_ID( "
       "'dbo' )",
       {"*|1|dbo"},
       false,
       false,
       {"N", "U"}},
      {"1028 key index",
       "SELECT keycnt, indid, name FROM sysindexes WHERE id = {N} AND indid > 0 AND status & 2 = 2 "
       "AND status &"
       " 2048 = 2048",
       {"2|1|customers_pk"}},
      {"1028 key column (database switched)", "SELECT INDEX_COL( 'customers', 1, 2, {U} )", {"id"}},
      {"1028 key columns",
       "SELECT 'sales', 'dbo', 'customers', INDEX_COL( 'customers', 1, 1, {U} ), 1, 'customers_pk' "
       "UNION ALL"
       " SELECT 'sales', 'dbo', 'customers', INDEX_COL( 'customers', 1, 2, {U} ), 2, "
       "'customers_pk'",
       {"sales|dbo|customers|region|1|customers_pk", "sales|dbo|customers|id|2|customers_pk"}},
      {"1028 key columns (database switched)",
       "SELECT 'sales', 'dbo', 'customers', 'region', 1, 'customers_pk' UNION ALL SELECT 'sales', "
       "'dbo',"
       " 'customers', 'id', 2, 'customers_pk'",
       {"sales|dbo|customers|region|1|customers_pk", "sales|dbo|customers|id|2|customers_pk"}},
      {"1028 unknown qualifier",
       "SELECT null, null, null, null, null, null FROM sysobjects WHERE id = 0",
       {}},

      // 1031 procedure columns.
      {"1031 objects",
       "SELECT id FROM sales..sysobjects WHERE type='P' AND USER_NAME(uid) LIKE 'dbo' ESCAPE '\\'"
       " AND name LIKE 'pr' ESCAPE '\\'",
       {"*"},
       false,
       true,
       {"P"}},
      {"1031 columns",
       "SELECT 'sales', USER_NAME(ob.uid) , ob.name+';'+ltrim(str(co.number,5)), co.name,        "
       "0, co.type,"
       " co.usertype,ISNULL(co.prec,0), co.length, co.scale, 10,        co.status, null FROM "
       "sales..sysobjects"
       " ob, sales..syscolumns co WHERE ob.id IN ({P}) AND co.id = ob.id AND co.number = 2 ORDER "
       "BY 2, 3",
       {"sales|dbo|pr;2|@id|0|38|7|0|4|NULL|10|8|NULL"},
       false,
       true},
      {"1031 columns, every number",
       "SELECT 'sales', USER_NAME(ob.uid) , ob.name+';'+ltrim(str(co.number,5)), co.name,        "
       "0, co.type,"
       " co.usertype,ISNULL(co.prec,0), co.length, co.scale, 10,        co.status, null FROM "
       "sysobjects"
       " ob, syscolumns co WHERE ob.id IN ({P},0) AND co.id = ob.id AND co.name like '@%' ORDER BY "
       "2, 3",
       {},
       true,
       true},
      {"1031 no procedure",
       "SELECT 'sales', USER_NAME(ob.uid) , ob.name+';'+ltrim(str(co.number,5)), co.name,        "
       "0, co.type,"
       " co.usertype,ISNULL(co.prec,0), co.length, co.scale, 10,        co.status, null FROM "
       "sysobjects"
       " ob, syscolumns co WHERE ob.id IN (0) AND co.id = ob.id ORDER BY 2, 3",
       {}},
      {"1031 unknown qualifier",
       "SELECT '', '', '', '', 0, 0, '', 0, 0, 0, 0, 0, '' FROM sysobjects WHERE id = 0",
       {}},
  };
}

// Replaces each "{NAME}" of text by its captured value.
inline std::string substitute(std::string text, const std::map<std::string, std::string> &values) {
  // Walks every captured name and replaces each "{NAME}" of the text with the raw value, without
  // quotes, so ids land as bare numbers in the SQL. A placeholder with no captured value is left
  // in the text as it stands. text is taken by value, so the caller's string is unchanged.
  for (const auto &[name, value] : values) {
    std::string key = "{" + name + "}";
    // Each search restarts from the beginning of the edited text, so every occurrence is replaced.
    // In keyRows this covers the three {R} and two {T} placeholders.
    for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), value);
  }
  // Returns the edited copy; with an empty map it is the text unchanged.
  return text;
}

// True when actual matches expected cell by cell ("*": any non-NULL value).
inline bool rowMatches(const std::string &expected, const std::string &actual) {
  // e and a are the start offsets of the current cell in expected and actual. For expected "*|dbo"
  // against "42|dbo", the first cells give "*" and "42", which match because "42" is not "NULL".
  // The second cells are equal, and both rows then end together, so the result is true. Against
  // "NULL|dbo" the first cell already fails.
  size_t e = 0, a = 0;
  for (;;) {
    // Each end offset is the next '|' of its row, or npos when the current cell is the row's last.
    size_t ee = expected.find('|', e), ae = actual.find('|', a);
    // A substr length of npos takes the rest of the row as the last cell. Two adjacent bars give
    // an empty cell, which is compared like any other.
    std::string x = expected.substr(e, ee == std::string::npos ? std::string::npos : ee - e);
    std::string y = actual.substr(a, ae == std::string::npos ? std::string::npos : ae - a);
    // "*" is a wildcard only when it is a whole expected cell. Anything else must match exactly,
    // including a literal "NULL" expected for a NULL value.
    if (!(x == y || (x == "*" && y != "NULL"))) return false;
    // Rows with different cell counts fail here once the shorter one runs out. "a|b" against "a"
    // matches the first cell, but then only expected has a further '|', so the result is false.
    if ((ee == std::string::npos) != (ae == std::string::npos)) return false;
    // Both rows ended on matching cells, so every cell matched. Two empty rows also end here as
    // true after one empty-cell comparison.
    if (ee == std::string::npos) return true;
    // Steps past the '|' in both rows. Both had one, so the next cells start at the same cell
    // index.
    e = ee + 1;
    a = ae + 1;
  }
}

} // namespace cttexts

#endif
