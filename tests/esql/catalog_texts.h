// The catalog texts of the Informix agent with the rows each gives on the
// catalog fixture (catalog_fixture.h). In a text, {q} stands for the
// database qualifier ("" or "stores:") and {s} for the qualifier slot
// ("(null)" on SE, the database name on OnLine); in the rows, $USER is
// the login of the process. Each text is run in its SE, OnLine and
// qualified forms. Shared by the layer's tests and the agent's.
#ifndef ZOR_CATALOG_TEXTS_H
#define ZOR_CATALOG_TEXTS_H

#include <vector>

// One catalog text of the Informix agent paired with the rows it must give on the catalog fixture.
// Tests replace {q}, {s} and $USER in both the text and the rows before they run the text and
// compare the results.
struct CatalogText {
  // A short label for the entry; several labels carry the form they cover, such as "SE", "OnLine"
  // or "sixteen".
  const char *name;
  // The statement exactly as the agent sends it, including doubled blanks and tabs. Besides {q}
  // and {s}, $USER may also stand inside the text itself, as in "OWNER LIKE '$USER'", so it is
  // replaced there as well.
  const char *sql;
  // Each row has its columns joined by '|'. A NULL from the outer join shows as "NULL", as in
  // proc_ref's missing DOCUMENT text. An empty vector means the text must return no rows, as every
  // probe with TABID = -1 or PROCID IN (-1) does.
  std::vector<const char *> rows;
  // False where neither the text nor the data fixes the order. "unique not null", "key columns"
  // and "interactive test" have no ORDER BY. "owner list" sorts by OWNER, but the place of the
  // $USER row among "Mixed" and "informix" depends on the login.
  bool ordered; // the rows come in this order
};

// The statements of the agent's transaction-isolation option for the
// levels 1, 2 and 4, as the agent sends them (each begins with a blank);
// they return no rows.
inline const char *const IsolationTexts[] = {
    " set isolation to dirty read",
    " set isolation to committed read",
    " set isolation to repeatable read",
};

// The expected values follow from the fixture script's order of creation: customer 100, orders
// 101, items 102, loose 103, custorders 104, cust 105, cust2 106, and " VERSION" 99. A NOT NULL
// column's COLTYPE is 256 above its base type, so line_no SMALLINT NOT NULL is 257 and the SERIAL
// key is 262. DECIMAL and MONEY lengths are precision*256+scale, for example credit MONEY(8,2) =
// 2050. VARCHAR(200,10) gives 10*256+200 = 2760. Indexes made for constraints have names with a
// leading blank, such as " 101_1". The DESC part of ix_desc shows as PART1 -1.
inline const std::vector<CatalogText> CatalogTexts = {
    {"version",
     "SELECT  OWNER FROM  {q}INFORMIX.SYSTABLES WHERE  TABNAME = \" VERSION\"",
     {"7.31"},
     true},
    {"qualifier list",
     "SELECT '{s}', '(null)', '(null)', '(null)', '(null)' FROM INFORMIX.SYSTABLES WHERE TABID=1 "
     "UNION ALL SELECT 'other', '(null)', '(null)', '(null)', '(null)' FROM INFORMIX.SYSTABLES "
     "WHERE TABID=1",
     {"{s}|(null)|(null)|(null)|(null)", "other|(null)|(null)|(null)|(null)"},
     true},
    {"empty list",
     "SELECT '(null)', '(null)', '(null)', '(null)', '(null)' FROM INFORMIX.SYSTABLES WHERE "
     "TABID=-1",
     {},
     true},
    {"owner list",
     "SELECT DISTINCT '(null)', OWNER, '(null)', '(null)', '(null)'   FROM INFORMIX.SYSTABLES "
     "WHERE TABID=1 OR TABID > 99 ORDER BY 2",
     {"(null)|$USER|(null)|(null)|(null)", "(null)|Mixed|(null)|(null)|(null)",
      "(null)|informix|(null)|(null)|(null)"},
     false},
    {"type list",
     "SELECT '(null)', '(null)', '(null)', 'SYNONYM', '(null)'   FROM INFORMIX.SYSTABLES WHERE "
     "TABID=1 UNION ALL SELECT '(null)', '(null)', '(null)', 'SYSTEM TABLE', '(null)'   FROM "
     "INFORMIX.SYSTABLES WHERE TABID=1 UNION ALL SELECT '(null)', '(null)', '(null)', 'TABLE', "
     "'(null)'   FROM INFORMIX.SYSTABLES WHERE TABID=1 UNION ALL SELECT '(null)', '(null)', "
     "'(null)', 'VIEW', '(null)'   FROM INFORMIX.SYSTABLES WHERE TABID=1",
     {"(null)|(null)|(null)|SYNONYM|(null)", "(null)|(null)|(null)|SYSTEM TABLE|(null)",
      "(null)|(null)|(null)|TABLE|(null)", "(null)|(null)|(null)|VIEW|(null)"},
     true},
    {"tables, default types",
     "SELECT '{s}', OWNER, TABNAME, TABTYPE, TABID FROM {q}INFORMIX.SYSTABLES WHERE ( TABTYPE = "
     "\"V\" OR TABTYPE = \"T\" OR TABTYPE = \"S\" OR TABTYPE = \"O\" ) AND TABNAME LIKE 'cust%' "
     "ESCAPE \"\\\" ORDER BY 4, 1, 2, 3",
     {"{s}|$USER|cust|S|105", "{s}|$USER|cust2|S|106", "{s}|$USER|customer|T|100",
      "{s}|$USER|custorders|V|104"},
     true},
    {"tables of an owner",
     "SELECT '{s}', OWNER, TABNAME, TABTYPE, TABID FROM {q}INFORMIX.SYSTABLES WHERE ( (TABTYPE = "
     "\"T\" AND TABID > 99) ) AND OWNER LIKE 'Mixed' ESCAPE \"\\\" ORDER BY 4, 1, 2, 3",
     {"{s}|Mixed|orders|T|101"},
     true},
    {"system tables",
     "SELECT '{s}', OWNER, TABNAME, TABTYPE, TABID FROM {q}INFORMIX.SYSTABLES WHERE ( (TABTYPE = "
     "\"T\" AND TABID < 99) ) AND TABNAME LIKE 'sysc%' ESCAPE \"\\\" ORDER BY 4, 1, 2, 3",
     {"{s}|informix|syscolumns|T|2", "{s}|informix|sysconstraints|T|4"},
     true},
    {"columns of a table",
     "SELECT  '{s}', OWNER, TABNAME, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx',  COLLENGTH, "
     "COLLENGTH, COLLENGTH, COLLENGTH, COLTYPE, COLNO FROM  {q}INFORMIX.SYSCOLUMNS CO, "
     "{q}INFORMIX.SYSTABLES TA WHERE  TA.TABID = CO.TABID AND TABNAME LIKE 'orders' ESCAPE \"\\\" "
     "UNION ALL SELECT  '{s}', TA.OWNER, TA.TABNAME, COLNAME, COLTYPE,   "
     "'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', COLLENGTH, COLLENGTH, COLLENGTH,   COLLENGTH, COLTYPE, COLNO "
     "FROM  {q}INFORMIX.SYSSYNTABLE SY,   {q}INFORMIX.SYSTABLES TA,   {q}INFORMIX.SYSCOLUMNS CO "
     "WHERE  TA.TABID = SY.TABID AND   CO.TABID = SY.BTABID AND TA.TABNAME LIKE 'orders' ESCAPE "
     "\"\\\" ORDER BY 1, 2, 3, 12",
     {"{s}|Mixed|orders|order_num|258|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|4|4|4|258|1",
      "{s}|Mixed|orders|line_no|257|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|2|2|2|2|257|2",
      "{s}|Mixed|orders|customer_num|2|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|4|4|4|2|3"},
     true},
    {"columns of a synonym",
     "SELECT  '{s}', OWNER, TABNAME, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx',  COLLENGTH, "
     "COLLENGTH, COLLENGTH, COLLENGTH, COLTYPE, COLNO FROM  {q}INFORMIX.SYSCOLUMNS CO, "
     "{q}INFORMIX.SYSTABLES TA WHERE  TA.TABID = CO.TABID AND TABNAME LIKE 'cust' ESCAPE \"\\\" "
     "AND COLNAME LIKE 'l%' ESCAPE \"\\\" UNION ALL SELECT  '{s}', TA.OWNER, TA.TABNAME, COLNAME, "
     "COLTYPE,   'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', COLLENGTH, COLLENGTH, COLLENGTH,   COLLENGTH, "
     "COLTYPE, COLNO FROM  {q}INFORMIX.SYSSYNTABLE SY,   {q}INFORMIX.SYSTABLES TA,   "
     "{q}INFORMIX.SYSCOLUMNS CO WHERE  TA.TABID = SY.TABID AND   CO.TABID = SY.BTABID AND "
     "TA.TABNAME LIKE 'cust' ESCAPE \"\\\" AND COLNAME LIKE 'l%' ESCAPE \"\\\" ORDER BY 1, 2, 3, "
     "12",
     {"{s}|$USER|cust|lname|256|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|15|15|15|15|256|3"},
     true},
    {"column types",
     "SELECT  '{s}', OWNER, TABNAME, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx',  COLLENGTH, "
     "COLLENGTH, COLLENGTH, COLLENGTH, COLTYPE, COLNO FROM  {q}INFORMIX.SYSCOLUMNS CO, "
     "{q}INFORMIX.SYSTABLES TA WHERE  TA.TABID = CO.TABID AND TABNAME LIKE 'customer' ESCAPE "
     "\"\\\" ORDER BY 1, 2, 3, 12",
     {"{s}|$USER|customer|customer_num|262|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|4|4|4|262|1",
      "{s}|$USER|customer|fname|0|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|15|15|15|15|0|2",
      "{s}|$USER|customer|lname|256|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|15|15|15|15|256|3",
      "{s}|$USER|customer|balance|5|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4351|4351|4351|4351|5|4",
      "{s}|$USER|customer|credit|8|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|2050|2050|2050|2050|8|5",
      "{s}|$USER|customer|call_time|10|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|1642|1642|1642|1642|10|6",
      "{s}|$USER|customer|notes|13|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|2760|2760|2760|2760|13|7",
      "{s}|$USER|customer|photo|11|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|56|56|56|56|11|8",
      "{s}|$USER|customer|resume|12|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|56|56|56|56|12|9"},
     true},
    {"type information",
     "SELECT 'char',1,32767,'\"','\"','max length',1,1,3,-1,0,-1,'char',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'money',2,32,\"$\",'(null)','precision,scale',1,0,3,0,1,0,'money',0,32 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1",
     {"char|1|32767|\"|\"|max length|1|1|3|-1|0|-1|char|-1|-1",
      "money|2|32|$|(null)|precision,scale|1|0|3|0|1|0|money|0|32"},
     true},
    {"no type",
     "SELECT '(null)',-1,-1,'(null)','(null)','(null)',-1,-1,-1,-1,-1,-1,'(null)',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = -1",
     {},
     true},
    {"table by name",
     "SELECT  TABID, TABTYPE FROM  {q}INFORMIX.SYSTABLES WHERE  TABNAME = \"orders\" AND OWNER = "
     "'Mixed'",
     {"101|T"},
     true},
    {"synonym target",
     "SELECT  TA.TABID, TA.TABTYPE FROM  {q}INFORMIX.SYSTABLES TA, {q}INFORMIX.SYSSYNTABLE SY "
     "WHERE  SY.TABID = 106 AND TA.TABID = SY.BTABID",
     {"105|S"},
     true},
    {"primary key column",
     "SELECT  ST.IDXNAME, CO.COLTYPE FROM  {q}INFORMIX.SYSCONSTRAINTS ST, {q}INFORMIX.SYSCOLUMNS "
     "CO WHERE  ST.CONSTRTYPE = 'P' AND  ST.TABID = 100 AND  CO.TABID = 100 AND  CO.COLNO IN ( "
     "SELECT PART1\t\tFROM {q}INFORMIX.SYSINDEXES ID\t\tWHERE ID.IDXNAME = ST.IDXNAME ) AND  "
     "CO.COLTYPE > 255",
     {" 100_1|262"},
     true},
    {"serial count",
     "SELECT  COUNT(*) FROM  {q}INFORMIX.SYSCOLUMNS WHERE  TABID = 100 AND COLTYPE IN ( 262, 6 )",
     {"1"},
     true},
    {"serial column",
     "SELECT  2, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', COLLENGTH, 0, 0, 1 FROM  "
     "{q}INFORMIX.SYSCOLUMNS WHERE  TABID = 100 AND COLTYPE = 262",
     {"2|customer_num|262|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|0|0|1"},
     true},
    {"unique not null",
     "SELECT  ID.IDXNAME, CO.COLTYPE FROM  {q}INFORMIX.SYSINDEXES ID, {q}INFORMIX.SYSCOLUMNS CO "
     "WHERE  ID.IDXTYPE = 'U' AND  ID.TABID = 100 AND  CO.TABID = 100 AND  CO.COLNO = ID.PART1 AND "
     " CO.COLTYPE > 255",
     {" 100_1|262", "ix_lname|256"},
     false},
    {"unique index columns",
     "SELECT  2, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', COLLENGTH, 0, 0, 1 FROM  "
     "{q}INFORMIX.SYSCOLUMNS CO WHERE  CO.TABID = 100 AND  CO.COLNO IN ( SELECT PART1\t\tFROM "
     "{q}INFORMIX.SYSINDEXES ID\t\tWHERE ID.IDXNAME = \"ix_fname\" )",
     {"2|fname|0|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|15|0|0|1"},
     true},
    {"rowid column",
     "SELECT  2, 'rowid', 2, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', 10, 4, 0, 2 FROM  "
     "{q}INFORMIX.SYSTABLES WHERE  TABID = 100",
     {"2|rowid|2|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|10|4|0|2"},
     true},
    {"no special column",
     "SELECT  'xx', 'xx', 'xx', 0, 'xx', 'xx', 0, 0, 'xx', 'x', 0, 0, 'xx'  FROM "
     "{q}INFORMIX.SYSTABLES WHERE TABID=-1",
     {},
     true},
    {"table statistics",
     "SELECT  '{s}', OWNER, 'orders', -1, '(null)', '(null)', 0, -1, '(null)', 'N', NROWS,   -1, "
     "'(null)' FROM  {q}INFORMIX.SYSTABLES WHERE TABID = 101",
     {"{s}|Mixed|orders|-1|(null)|(null)|0|-1|(null)|N|0|-1|(null)"},
     true},
    {"index statistics",
     "SELECT ID.IDXNAME, ID.OWNER, ID.IDXTYPE, ID.CLUSTERED, ID.PART1, ID.PART2, ID.PART3, "
     "ID.PART4, ID.PART5, ID.PART6, ID.PART7, ID.PART8, ID.PART9, ID.PART10, ID.PART11, ID.PART12, "
     "ID.PART13, ID.PART14, ID.PART15, ID.PART16, TA.OWNER FROM   {q}INFORMIX.SYSINDEXES ID, "
     "{q}INFORMIX.SYSTABLES TA WHERE  ID.TABID = 102 AND TA.TABID = 102 ORDER BY ID.IDXNAME",
     {" 102_1|$USER|D||2|3|0|0|0|0|0|0|0|0|0|0|0|0|0|0|$USER",
      "ix_cl|$USER|D|C|3|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|$USER",
      "ix_desc|$USER|D||-1|2|0|0|0|0|0|0|0|0|0|0|0|0|0|0|$USER"},
     true},
    {"unique index statistics, SE",
     "SELECT ID.IDXNAME, ID.OWNER, ID.IDXTYPE, ID.CLUSTERED, ID.PART1, ID.PART2, ID.PART3, "
     "ID.PART4, ID.PART5, ID.PART6, ID.PART7, ID.PART8,        TA.OWNER FROM   INFORMIX.SYSINDEXES "
     "ID, INFORMIX.SYSTABLES TA WHERE  ID.TABID = 100 AND TA.TABID = 100 AND ID.IDXTYPE = 'U' "
     "ORDER BY ID.IDXNAME",
     {" 100_1|$USER|U||1|0|0|0|0|0|0|0|$USER", "ix_fname|$USER|U||2|0|0|0|0|0|0|0|$USER",
      "ix_lname|$USER|U||3|0|0|0|0|0|0|0|$USER"},
     true},
    {"no key",
     "SELECT '', '', '', '', 0, '' FROM {q}INFORMIX.SYSTABLES WHERE TABID = -1",
     {},
     true},
    {"table owner", "SELECT OWNER FROM {q}INFORMIX.SYSTABLES WHERE TABID = 101", {"Mixed"}, true},
    {"primary key parts",
     "SELECT IDXNAME, PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8 FROM "
     "{q}INFORMIX.SYSINDEXES WHERE IDXNAME IN ( SELECT IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS "
     "WHERE TABID = 101 AND CONSTRTYPE = 'P' )",
     {" 101_1|1|2|0|0|0|0|0|0"},
     true},
    {"key columns",
     "SELECT '{s}', 'Mixed', 'orders', COLNAME, COLNO, ' 101_1' FROM {q}INFORMIX.SYSCOLUMNS WHERE "
     "TABID=101 AND COLNO IN (1, 2)",
     {"{s}|Mixed|orders|order_num|1| 101_1", "{s}|Mixed|orders|line_no|2| 101_1"},
     false},
    {"foreign keys of a table",
     "SELECT  CONSTRID, IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS WHERE TABID = 102 AND CONSTRTYPE = "
     "'R'",
     {"4| 102_1"},
     true},
    {"foreign key parts, SE",
     "SELECT PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8 FROM   INFORMIX.SYSINDEXES "
     "WHERE  IDXNAME = ' 102_1'",
     {"2|3|0|0|0|0|0|0"},
     true},
    {"foreign key parts",
     "SELECT PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8, PART9, PART10,        PART11, "
     "PART12, PART13, PART14, PART15, PART16 FROM   {q}INFORMIX.SYSINDEXES WHERE  IDXNAME = ' "
     "101_2'",
     {"3|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0"},
     true},
    {"blank-padded index name",
     "SELECT PART1 FROM {q}INFORMIX.SYSINDEXES WHERE IDXNAME = 'ix_cl  '",
     {"3"},
     true},
    {"references of a key",
     "SELECT PTABID, PRIMARY, UPDRULE, DELRULE FROM {q}INFORMIX.SYSREFERENCES WHERE CONSTRID = 4",
     {"101|2|R|C"},
     true},
    {"referenced key",
     "SELECT IDXNAME, PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8 FROM "
     "{q}INFORMIX.SYSINDEXES WHERE IDXNAME IN ( SELECT IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS "
     "WHERE CONSTRID = 2 )",
     {" 101_1|1|2|0|0|0|0|0|0"},
     true},
    {"table of an id",
     "SELECT TABNAME, OWNER FROM {q}INFORMIX.SYSTABLES WHERE TABID = 101",
     {"orders|Mixed"},
     true},
    {"references to a table",
     "SELECT CONSTRID, PRIMARY, UPDRULE, DELRULE FROM {q}INFORMIX.SYSREFERENCES WHERE PTABID = 100",
     {"3|1|R|R"},
     true},
    {"constraint's table",
     "SELECT TABID, IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS WHERE CONSTRID = 3",
     {"101| 101_2"},
     true},
    {"key column pairs",
     "SELECT '{s}', '$USER', 'items', COL1.COLNAME, '{s}', 'Mixed', 'orders', COL2.COLNAME, "
     "\tCOL1.COLNO, 1, 0, ' 102_1', ' 101_1' FROM {q}INFORMIX.SYSCOLUMNS COL1, "
     "{q}INFORMIX.SYSCOLUMNS COL2 WHERE COL1.TABID=102 AND COL2.TABID=101 AND ( (COL1.COLNO = 2 "
     "AND COL2.COLNO = 1 ) OR ( COL1.COLNO = 3 AND COL2.COLNO = 2 ) ) ORDER BY 1, 2, 3, 9",
     {"{s}|$USER|items|order_num|{s}|Mixed|orders|order_num|2|1|0| 102_1| 101_1",
      "{s}|$USER|items|line_no|{s}|Mixed|orders|line_no|3|1|0| 102_1| 101_1"},
     true},
    {"procedures",
     "SELECT '{s}', P.OWNER, P.PROCNAME, P.NUMARGS, -1, -1, B.DATA, 0 FROM OUTER "
     "{q}INFORMIX.SYSPROCBODY B, {q}INFORMIX.SYSPROCEDURES P WHERE P.PROCNAME LIKE 'proc%' ESCAPE "
     "\"\\\" AND B.PROCID =  P.PROCID AND B.DATAKEY = 'D' AND B.SEQNO = 1 ORDER BY 1, 2, 3",
     {"{s}|$USER|proc_doc|1|-1|-1|Adds one|0", "{s}|$USER|proc_ref|2|-1|-1|NULL|0"},
     true},
    {"procedure ids",
     "SELECT PROCID FROM {q}INFORMIX.SYSPROCEDURES WHERE PROCNAME LIKE 'proc\\_doc' ESCAPE \"\\\"",
     {"1"},
     true},
    {"procedure source",
     "SELECT 0, P.PROCNAME, P.OWNER, count(*), '' FROM {q}INFORMIX.SYSPROCBODY B, "
     "{q}INFORMIX.SYSPROCEDURES P WHERE ( B.DATAKEY = 'T' AND P.PROCID = B.PROCID ) AND B.PROCID "
     "IN (1) GROUP BY P.PROCNAME, P.OWNER UNION ALL SELECT B.SEQNO, P.PROCNAME, P.OWNER, 0, B.DATA "
     "FROM {q}INFORMIX.SYSPROCBODY B, {q}INFORMIX.SYSPROCEDURES P WHERE ( B.DATAKEY = 'T' AND "
     "P.PROCID = B.PROCID ) AND B.PROCID IN (1) ORDER BY 3, 2, 1",
     {"0|proc_doc|$USER|1|", "1|proc_doc|$USER|0|CREATE PROCEDURE proc_doc(n INTEGER) RETURNING "
                             "INTEGER; RETURN n + 1; END PROCEDURE"},
     true},
    {"no procedure source",
     "SELECT 0, P.PROCNAME, P.OWNER, count(*), '' FROM {q}INFORMIX.SYSPROCBODY B, "
     "{q}INFORMIX.SYSPROCEDURES P WHERE ( B.DATAKEY = 'T' AND P.PROCID = B.PROCID ) AND B.PROCID "
     "IN (-1) GROUP BY P.PROCNAME, P.OWNER UNION ALL SELECT B.SEQNO, P.PROCNAME, P.OWNER, 0, "
     "B.DATA FROM {q}INFORMIX.SYSPROCBODY B, {q}INFORMIX.SYSPROCEDURES P WHERE ( B.DATAKEY = 'T' "
     "AND P.PROCID = B.PROCID ) AND B.PROCID IN (-1) ORDER BY 3, 2, 1",
     {},
     true},
    {"procedure column type",
     "SELECT COLTYPE, COLLENGTH FROM {q}INFORMIX.SYSCOLUMNS WHERE TABID = ( SELECT TABID FROM "
     "{q}INFORMIX.SYSTABLES WHERE TABNAME = 'customer' )      AND COLNAME = 'lname'",
     {"256|15"},
     true},
    {"no procedure column",
     "SELECT '', '', '', '', 0, 0, '', 0, 0, 0, 0, 0, '' FROM {q}INFORMIX.SYSTABLES WHERE TABID = "
     "-1",
     {},
     true},
    {"type information, OnLine",
     "SELECT 'byte',-4,2147483647,'\"','\"','(null)',1,0,3,-1,0,-1,'byte',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'text',-1,2147483647,'\"','\"','(null)',1,1,3,-1,0,-1,'text',-1,-1 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT 'char',1,32767,'\"','\"','max "
     "length',1,1,3,-1,0,-1,'char',-1,-1 FROM INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'decimal',2,32,'(null)','(null)','precision,scale',1,0,3,0,0,0,'decimal',0,32 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'money',2,32,'$','(null)','precision,scale',1,0,3,0,1,0,'money',0,32 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT "
     "'integer',4,10,'(null)','(null)','(null)',1,0,3,0,0,0,'integer',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'serial',4,10,'(null)','(null)','(null)',1,0,3,0,0,1,'serial',-1,-1 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT "
     "'smallint',5,5,'(null)','(null)','(null)',1,0,3,0,0,0,'smallint',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'smallfloat',7,7,'(null)','(null)','(null)',1,0,3,0,0,0,'smallfloat',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'float',8,15,'(null)','(null)','(null)',1,0,3,0,0,0,'float',-1,-1 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT 'date',9,10,'\"','\"','(null)',1,0,3,-1,0,-1,'date',-1,-1 "
     "FROM INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT 'datetime hour to "
     "second',10,8,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime hour to second',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT 'datetime year to "
     "fraction(5)',11,26,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime year to fraction(5)',6,6 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT 'varchar',12,255,'\"','\"','max "
     "length',1,1,3,-1,0,-1,'varchar',-1,-1 FROM INFORMIX.SYSTABLES WHERE TABID = 1",
     {"byte|-4|2147483647|\"|\"|(null)|1|0|3|-1|0|-1|byte|-1|-1",
      "text|-1|2147483647|\"|\"|(null)|1|1|3|-1|0|-1|text|-1|-1",
      "char|1|32767|\"|\"|max length|1|1|3|-1|0|-1|char|-1|-1",
      "decimal|2|32|(null)|(null)|precision,scale|1|0|3|0|0|0|decimal|0|32",
      "money|2|32|$|(null)|precision,scale|1|0|3|0|1|0|money|0|32",
      "integer|4|10|(null)|(null)|(null)|1|0|3|0|0|0|integer|-1|-1",
      "serial|4|10|(null)|(null)|(null)|1|0|3|0|0|1|serial|-1|-1",
      "smallint|5|5|(null)|(null)|(null)|1|0|3|0|0|0|smallint|-1|-1",
      "smallfloat|7|7|(null)|(null)|(null)|1|0|3|0|0|0|smallfloat|-1|-1",
      "float|8|15|(null)|(null)|(null)|1|0|3|0|0|0|float|-1|-1",
      "date|9|10|\"|\"|(null)|1|0|3|-1|0|-1|date|-1|-1",
      "datetime hour to second|10|8|\"|\"|(null)|1|0|3|-1|0|-1|datetime hour to second|-1|-1",
      "datetime year to fraction(5)|11|26|\"|\"|(null)|1|0|3|-1|0|-1|datetime year to "
      "fraction(5)|6|6",
      "varchar|12|255|\"|\"|max length|1|1|3|-1|0|-1|varchar|-1|-1"},
     true},
    {"type information, SE",
     "SELECT 'char',1,32511,'\"','\"','max length',1,1,3,-1,0,-1,'char',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'decimal',2,32,'(null)','(null)','precision,scale',1,0,3,0,0,0,'decimal',0,32 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'money',2,32,'$','(null)','precision,scale',1,0,3,0,1,0,'money',0,32 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT "
     "'integer',4,10,'(null)','(null)','(null)',1,0,3,0,0,0,'integer',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'serial',4,10,'(null)','(null)','(null)',1,0,3,0,0,1,'serial',-1,-1 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT "
     "'smallint',5,5,'(null)','(null)','(null)',1,0,3,0,0,0,'smallint',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'smallfloat',7,7,'(null)','(null)','(null)',1,0,3,0,0,0,'smallfloat',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT "
     "'float',8,15,'(null)','(null)','(null)',1,0,3,0,0,0,'float',-1,-1 FROM INFORMIX.SYSTABLES "
     "WHERE TABID = 1 UNION ALL SELECT 'date',9,10,'\"','\"','(null)',1,0,3,-1,0,-1,'date',-1,-1 "
     "FROM INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT 'datetime hour to "
     "second',10,8,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime hour to second',-1,-1 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT 'datetime year to "
     "fraction(5)',11,26,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime year to fraction(5)',6,6 FROM "
     "INFORMIX.SYSTABLES WHERE TABID = 1",
     {"char|1|32511|\"|\"|max length|1|1|3|-1|0|-1|char|-1|-1",
      "decimal|2|32|(null)|(null)|precision,scale|1|0|3|0|0|0|decimal|0|32",
      "money|2|32|$|(null)|precision,scale|1|0|3|0|1|0|money|0|32",
      "integer|4|10|(null)|(null)|(null)|1|0|3|0|0|0|integer|-1|-1",
      "serial|4|10|(null)|(null)|(null)|1|0|3|0|0|1|serial|-1|-1",
      "smallint|5|5|(null)|(null)|(null)|1|0|3|0|0|0|smallint|-1|-1",
      "smallfloat|7|7|(null)|(null)|(null)|1|0|3|0|0|0|smallfloat|-1|-1",
      "float|8|15|(null)|(null)|(null)|1|0|3|0|0|0|float|-1|-1",
      "date|9|10|\"|\"|(null)|1|0|3|-1|0|-1|date|-1|-1",
      "datetime hour to second|10|8|\"|\"|(null)|1|0|3|-1|0|-1|datetime hour to second|-1|-1",
      "datetime year to fraction(5)|11|26|\"|\"|(null)|1|0|3|-1|0|-1|datetime year to "
      "fraction(5)|6|6"},
     true},
    {"rowid probe", "SELECT rowid FROM {q}loose", {}, true},
    {"no rowid",
     "SELECT  2, 'rowid', 2, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', 10, 4, 0, 2 FROM  "
     "{q}INFORMIX.SYSTABLES WHERE  TABID = -1",
     {},
     true},
    {"every key column",
     "SELECT  2, COLNAME, COLTYPE, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', COLLENGTH, 0, 0, 1 FROM  "
     "{q}INFORMIX.SYSCOLUMNS CO WHERE  CO.TABID = 102 AND  EXISTS ( SELECT 1		FROM "
     "{q}INFORMIX.SYSINDEXES ID		WHERE ID.IDXNAME = 'ix_desc' AND CO.COLNO IN ( "
     "ABS(ID.PART1), ABS(ID.PART2), ABS(ID.PART3), ABS(ID.PART4), ABS(ID.PART5), ABS(ID.PART6), "
     "ABS(ID.PART7), ABS(ID.PART8), ABS(ID.PART9), ABS(ID.PART10), ABS(ID.PART11), ABS(ID.PART12), "
     "ABS(ID.PART13), ABS(ID.PART14), ABS(ID.PART15), ABS(ID.PART16) ) )",
     {"2|item_num|2|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|0|0|1",
      "2|order_num|258|xxxxxxxxxxxxxxxxxxxxxxxxxxxx|4|0|0|1"},
     true},
    {"statistics column rows",
     "SELECT  '{s}', OWNER, 'items', -1, '(null)', '(null)', 0, -1, '(null)', 'N', NROWS,   -1, "
     "'(null)' FROM  {q}INFORMIX.SYSTABLES WHERE TABID = 102 UNION ALL SELECT '{s}', '$USER', "
     "'items', 1, '$USER', 'ix_desc', 3, 1, COLNAME, 'D', -1, -1, '(null)' FROM "
     "{q}INFORMIX.SYSCOLUMNS WHERE TABID = 102 AND COLNO = 1 UNION ALL SELECT '{s}', '$USER', "
     "'items', 1, '$USER', 'ix_desc', 3, 2, COLNAME, 'A', -1, -1, '(null)' FROM "
     "{q}INFORMIX.SYSCOLUMNS WHERE TABID = 102 AND COLNO = 2",
     {"{s}|$USER|items|-1|(null)|(null)|0|-1|(null)|N|0|-1|(null)",
      "{s}|$USER|items|1|$USER|ix_desc|3|1|item_num|D|-1|-1|(null)",
      "{s}|$USER|items|1|$USER|ix_desc|3|2|order_num|A|-1|-1|(null)"},
     true},
    {"no foreign key, form A",
     "SELECT  '(null)', '(null)', 'void', 'void', '(null)', '(null)', 'void', 'void', 0,  -1, -1, "
     "'(null)', '(null)' FROM  {q}INFORMIX.SYSTABLES WHERE  TABID = -1",
     {},
     true},
    {"no foreign key, form B",
     "SELECT  '', '', '', '', '', '', '', '', 0, 0, 0, '', '' FROM  INFORMIX.SYSTABLES WHERE  "
     "TABID = -1",
     {},
     true},
    {"referenced key, sixteen parts",
     "SELECT IDXNAME, PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8, PART9, PART10, "
     "PART11, PART12, PART13, PART14, PART15, PART16 FROM {q}INFORMIX.SYSINDEXES WHERE IDXNAME IN "
     "( SELECT IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS WHERE CONSTRID = 2 )",
     {" 101_1|1|2|0|0|0|0|0|0|0|0|0|0|0|0|0|0"},
     true},
    {"primary key parts, sixteen",
     "SELECT IDXNAME, PART1, PART2, PART3, PART4, PART5, PART6, PART7, PART8,        PART9, "
     "PART10, PART11, PART12, PART13, PART14, PART15, PART16 FROM {q}INFORMIX.SYSINDEXES WHERE "
     "IDXNAME IN ( SELECT IDXNAME FROM {q}INFORMIX.SYSCONSTRAINTS WHERE TABID = 101 AND CONSTRTYPE "
     "= 'P' )",
     {" 101_1|1|2|0|0|0|0|0|0|0|0|0|0|0|0|0|0"},
     true},
    {"key column by place",
     "SELECT '{s}', 'Mixed', 'orders', COLNAME, 1, ' 101_1' FROM {q}INFORMIX.SYSCOLUMNS WHERE "
     "TABID=101 AND COLNO = 1 UNION ALL SELECT '{s}', 'Mixed', 'orders', COLNAME, 2, ' 101_1' FROM "
     "{q}INFORMIX.SYSCOLUMNS WHERE TABID=101 AND COLNO = 2",
     {"{s}|Mixed|orders|order_num|1| 101_1", "{s}|Mixed|orders|line_no|2| 101_1"},
     true},
    {"references to a table, ordered",
     "SELECT '{s}', '$USER', 'customer', COL1.COLNAME, '{s}', 'Mixed', 'orders', COL2.COLNAME, 	1, "
     "1, 1, ' 101_2', ' 100_1' FROM {q}INFORMIX.SYSCOLUMNS COL1, {q}INFORMIX.SYSCOLUMNS COL2 WHERE "
     "COL1.TABID=100 AND COL2.TABID=101 AND ( (COL1.COLNO = 1 AND COL2.COLNO = 3 ) ) ORDER BY 5, "
     "6, 7, 9",
     {"{s}|$USER|customer|customer_num|{s}|Mixed|orders|customer_num|1|1|1| 101_2| 100_1"},
     true},
    {"procedures of an owner",
     "SELECT '{s}', P.OWNER, P.PROCNAME, P.NUMARGS, -1, -1, B.DATA, 0 FROM OUTER "
     "{q}INFORMIX.SYSPROCBODY B, {q}INFORMIX.SYSPROCEDURES P WHERE P.PROCNAME LIKE '%' ESCAPE "
     "\"\\\" AND B.PROCID =  P.PROCID AND B.DATAKEY = 'D' AND B.SEQNO = 1 AND OWNER LIKE '$USER' "
     "ESCAPE \"\\\" ORDER BY 1, 2, 3",
     {"{s}|$USER|proc_doc|1|-1|-1|Adds one|0", "{s}|$USER|proc_ref|2|-1|-1|NULL|0"},
     true},
    {"procedure ids of an owner",
     "SELECT PROCID FROM {q}INFORMIX.SYSPROCEDURES WHERE OWNER LIKE '$USER' ESCAPE \"\\\" AND "
     "PROCNAME LIKE 'proc%' ESCAPE \"\\\"",
     {"1", "2"},
     true},
    {"parameter rows",
     "SELECT '{s}', '$USER', 'proc_ref', 't', 2, -1, 'text', 2147483647, 2147483647, -1, -1, 2, "
     "'(null)' FROM INFORMIX.SYSTABLES WHERE TABID = 1 UNION ALL SELECT '{s}', '$USER', "
     "'proc_ref', 'n', 1, 1, 'char', 15, 15, -1, -1, 2, '(null)' FROM INFORMIX.SYSTABLES WHERE "
     "TABID = 1",
     {"{s}|$USER|proc_ref|t|2|-1|text|2147483647|2147483647|-1|-1|2|(null)",
      "{s}|$USER|proc_ref|n|1|1|char|15|15|-1|-1|2|(null)"},
     true},
    {"interactive test",
     "SELECT tabname, tabid FROM informix.systables",
     {"systables|1", "syscolumns|2", "sysindexes|3", "sysconstraints|4", "sysreferences|5",
      "syssyntable|6", "sysprocedures|7", "sysprocbody|8", " VERSION|99", "customer|100",
      "orders|101", "items|102", "loose|103", "custorders|104", "cust|105", "cust2|106"},
     false},
};

#endif
