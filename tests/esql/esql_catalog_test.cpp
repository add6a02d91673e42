// The system catalog kept by the layer: rows of the fixture's objects,
// TABIDs, owners, type encodings, index parts, constraints and rules.
#include "catalog_fixture.h"
#include "catalog_texts.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Returns the login name of the real user ID, or that ID as decimal text when the password
// database has no entry for it; the expected owner columns are built from it.
std::string login() {
  passwd *pw = getpwuid(getuid());
  return pw ? pw->pw_name : std::to_string(getuid());
}

// User objects take TABIDs from 100 upward in creation order, after the catalog's own rows below
// 99 and the row at 99.
TEST_F(CatalogTest, TablesViewsAndSynonymsWithTheirTabids) {
  fixture();
  EXPECT_EQ(rows("SELECT tabname, owner, tabtype FROM INFORMIX.SYSTABLES WHERE TABID = 1"),
            (std::vector<std::string>{"systables|informix|T"}));
  // The row named ' VERSION', with its leading blank, carries the engine version in its owner
  // column.
  EXPECT_EQ(rows("SELECT OWNER FROM informix.systables WHERE TABNAME = ' VERSION'"),
            (std::vector<std::string>{"7.31"}));
  std::string me = login();
  EXPECT_EQ(
      rows("SELECT tabname, owner, tabid, tabtype FROM systables WHERE tabid > 99 ORDER BY tabid"),
      (std::vector<std::string>{"customer|" + me + "|100|T", "orders|Mixed|101|T",
                                "items|" + me + "|102|T", "loose|" + me + "|103|T",
                                "custorders|" + me + "|104|V", "cust|" + me + "|105|S",
                                "cust2|" + me + "|106|S"}));
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabid < 99"),
            (std::vector<std::string>{"8"}));
  EXPECT_EQ(rows("SELECT tabname FROM systables WHERE tabid = 99"),
            (std::vector<std::string>{" VERSION"}));
  // No systables row has a name beginning with esql.
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname LIKE 'esql%'"),
            (std::vector<std::string>{"0"}));
  // The synonym chain: cust2 → cust → customer.
  EXPECT_EQ(rows("SELECT tabid, btabid FROM syssyntable ORDER BY tabid"),
            (std::vector<std::string>{"105|100", "106|105"}));
  // A dropped table's TABID is not given again.
  run("DROP TABLE loose");
  // Row 103 of the dropped table stays unused: with 104 to 106 taken, the next table gets 107.
  run("CREATE TABLE later (a INTEGER)");
  EXPECT_EQ(rows("SELECT tabid FROM systables WHERE tabname = 'later'"),
            (std::vector<std::string>{"107"}));
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname = 'loose'"),
            (std::vector<std::string>{"0"}));
  // Only the dropped synonym's row goes; cust still points at customer.
  run("DROP SYNONYM cust2");
  EXPECT_EQ(rows("SELECT tabid FROM syssyntable"), (std::vector<std::string>{"105"}));
}

TEST_F(CatalogTest, ColumnTypesAndLengths) {
  fixture();
  // A coltype of 256 or more marks a NOT NULL column (262 for customer_num, 256 for lname), and a
  // MONEY(p,s) collength is p*256+s, as 2050 for MONEY(8,2).
  EXPECT_EQ(rows("SELECT colname, colno, coltype, collength FROM syscolumns WHERE tabid = 100 "
                 "ORDER BY colno"),
            (std::vector<std::string>{"customer_num|1|262|4", "fname|2|0|15", "lname|3|256|15",
                                      "balance|4|5|4351", "credit|5|8|2050", "call_time|6|10|1642",
                                      "notes|7|13|2760", "photo|8|11|56", "resume|9|12|56"}));
  // The added column is numbered after the existing three, and MONEY(6,2) gives 6*256+2 = 1538.
  run("ALTER TABLE items ADD price MONEY(6,2)");
  EXPECT_EQ(rows("SELECT colno, coltype, collength FROM syscolumns WHERE tabid = 102 AND colname = "
                 "'price'"),
            (std::vector<std::string>{"4|8|1538"}));
  EXPECT_EQ(rows("SELECT ncols FROM systables WHERE tabid = 102"), (std::vector<std::string>{"4"}));
  // Dropping the first column renumbers the remaining one to colno 1 and lowers ncols.
  run("ALTER TABLE loose DROP a");
  EXPECT_EQ(rows("SELECT colname, colno FROM syscolumns WHERE tabid = 103"),
            (std::vector<std::string>{"b|1"}));
  EXPECT_EQ(rows("SELECT ncols FROM systables WHERE tabid = 103"), (std::vector<std::string>{"1"}));
}

// DESCRIBE takes its types from the catalog: call_time and balance have sqllen equal to their
// collength (1642, 4351), and NOT NULL columns get SQLNONULL added.
TEST_F(CatalogTest, DescribeGivesTheCatalogsTypes) {
  fixture();
  esql::prepare("d", "SELECT notes, customer_num, lname, call_time, balance FROM customer");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("d", &da);
  ASSERT_NE(da, nullptr);
  ASSERT_EQ(da->sqld, 5);
  std::vector<std::pair<int, int>> got;
  // Pairs are gathered in the select list's order, not the table's column order.
  for (int i = 0; i < da->sqld; i++) got.emplace_back(da->sqlvar[i].sqltype, da->sqlvar[i].sqllen);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{SQLVCHAR, 200},
                                                   {SQLSERIAL + SQLNONULL, 4},
                                                   {SQLCHAR + SQLNONULL, 15},
                                                   {SQLDTIME, 1642},
                                                   {SQLDECIMAL, 4351}}));
}

TEST_F(CatalogTest, IndexesConstraintsAndReferences) {
  fixture();
  // Names beginning with a blank are filtered out, leaving the four named indexes; a part holds a
  // column number, and the -1 of ix_desc marks column 1 in descending order.
  EXPECT_EQ(rows("SELECT idxname, idxtype, clustered, part1, part2, part3 FROM sysindexes "
                 "WHERE idxname NOT LIKE ' %' ORDER BY idxname"),
            (std::vector<std::string>{"ix_cl|D|C|3|0|0", "ix_desc|D||-1|2|0", "ix_fname|U||2|0|0",
                                      "ix_lname|U||3|0|0"}));
  // Keys: the constraint's index holds its columns.
  EXPECT_EQ(
      rows("SELECT ST.tabid, ST.constrtype, ID.idxtype, ID.part1, ID.part2 FROM sysconstraints ST, "
           "sysindexes ID WHERE ID.idxname = ST.idxname AND ID.tabid = ST.tabid ORDER BY 1, 2"),
      (std::vector<std::string>{"100|P|U|1|0", "101|P|U|1|2", "101|R|D|3|0", "102|R|D|2|3"}));
  // Each reference is joined to its own constraint and table and to the parent's primary key,
  // giving the child, the parent, and the update and delete rules.
  EXPECT_EQ(rows("SELECT T.tabname, P.tabname, R.updrule, R.delrule FROM sysreferences R, "
                 "sysconstraints C, "
                 "systables T, sysconstraints PC, systables P WHERE C.constrid = R.constrid AND "
                 "T.tabid = C.tabid "
                 "AND PC.constrid = R.PRIMARY AND PC.constrtype = 'P' AND P.tabid = R.ptabid AND "
                 "PC.tabid = R.ptabid ORDER BY 1"),
            (std::vector<std::string>{"items|orders|R|C", "orders|customer|R|R"}));
}

// Every write against a catalog table, whether DML or DDL, must fail with a negative sqlcode.
TEST_F(CatalogTest, OnlyTheLayerWritesTheCatalog) {
  fixture();
  for (const char *sql :
       {"DELETE FROM systables", "UPDATE syscolumns SET coltype = 0",
        "INSERT INTO sysindexes (idxname) VALUES ('x')", "DROP TABLE systables",
        "CREATE INDEX sx ON systables (tabname)", "ALTER TABLE syscolumns ADD x INTEGER"}) {
    esql::execute_immediate(sql);
    EXPECT_LT(sqlca.sqlcode, 0) << sql;
  }
  // The seven user objects are still listed after the refused writes.
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabid > 99"),
            (std::vector<std::string>{"7"}));
}

TEST_F(CatalogTest, StatisticsCountRowsAndRollbackTakesCatalogRowsBack) {
  fixture();
  run("INSERT INTO loose VALUES (1, 2)");
  run("INSERT INTO loose VALUES (3, 4)");
  // nrows does not follow inserts; it stays 0 until UPDATE STATISTICS recounts the table.
  EXPECT_EQ(rows("SELECT nrows FROM systables WHERE tabname = 'loose'"),
            (std::vector<std::string>{"0"}));
  run("UPDATE STATISTICS FOR TABLE loose");
  EXPECT_EQ(rows("SELECT nrows FROM systables WHERE tabname = 'loose'"),
            (std::vector<std::string>{"2"}));
  // Catalog rows written inside a transaction go away again at ROLLBACK WORK.
  run("BEGIN WORK");
  run("CREATE TABLE gone (a INTEGER)");
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname = 'gone'"),
            (std::vector<std::string>{"1"}));
  run("ROLLBACK WORK");
  EXPECT_EQ(rows("SELECT count(*) FROM systables WHERE tabname = 'gone'"),
            (std::vector<std::string>{"0"}));
}

// Outside MODE ANSI an unquoted owner is folded to lower case and a quoted one keeps its case, for
// index owners too.
TEST_F(CatalogTest, OwnersFoldToLowerCaseOutsideAnsi) {
  fixture();
  run("CREATE TABLE SMITH.t1 (a INTEGER)");
  run("CREATE TABLE \"Smith\".t2 (a INTEGER)");
  run("CREATE INDEX JONES.i1 ON t1 (a)");
  EXPECT_EQ(
      rows("SELECT tabname, owner FROM systables WHERE tabname IN ('t1', 't2') ORDER BY tabname"),
      (std::vector<std::string>{"t1|smith", "t2|Smith"}));
  EXPECT_EQ(rows("SELECT idxname, owner FROM sysindexes WHERE idxname = 'i1'"),
            (std::vector<std::string>{"i1|jones"}));
}

// In the MODE ANSI fixture unquoted owners are folded to upper case, while a quoted owner keeps
// its case.
TEST_F(CatalogTest, AnsiOwnersFoldToUpperCase) {
  fixture("ansi", true);
  run("CREATE TABLE smith.t1 (a INTEGER)");
  run("CREATE TABLE \"smith\".t2 (a INTEGER)");
  EXPECT_EQ(rows("SELECT tabname, owner FROM systables WHERE tabname IN ('t1', 't2', 'orders') "
                 "ORDER BY tabname"),
            (std::vector<std::string>{"orders|Mixed", "t1|SMITH", "t2|smith"}));
  // Ends the transaction that statements in a MODE ANSI database leave open.
  esql::commit_work();
}

} // namespace

namespace {

// The same text is created and later compared with the stored body; the DOCUMENT clause is kept
// apart as 'D' rows, one per quoted string.
const char *const RaiseCredit =
    "CREATE PROCEDURE raise_credit(num INTEGER, amount MONEY(8,2)) RETURNING INTEGER, MONEY(8,2); "
    "UPDATE customer SET credit = credit + amount WHERE customer_num = num; "
    "INSERT INTO loose VALUES (num, amount); "
    "RETURN num, (SELECT credit FROM customer WHERE customer_num = num); "
    "END PROCEDURE DOCUMENT 'Raises the credit of a customer', 'and notes it'";

TEST_F(CatalogTest, ProceduresAreStoredInTheCatalogAndRunWithTheirArguments) {
  fixture();
  run("INSERT INTO customer (customer_num, lname, credit) VALUES (0, 'Smith', 10)");
  run(RaiseCredit);
  run("CREATE PROCEDURE note_it(t REFERENCES TEXT, n LIKE customer.lname) "
      "INSERT INTO loose VALUES (2, 3); END PROCEDURE");
  // proc_doc and proc_ref come from the fixture; numargs counts the declared parameters.
  EXPECT_EQ(rows("SELECT procname, numargs FROM sysprocedures ORDER BY procname"),
            (std::vector<std::string>{"note_it|2", "proc_doc|1", "proc_ref|2", "raise_credit|2"}));
  std::vector<std::string> text =
      rows("SELECT B.data, B.seqno FROM sysprocbody B, sysprocedures P WHERE "
           "P.procname = 'raise_credit' AND B.procid = P.procid AND B.datakey = 'T' "
           "ORDER BY B.seqno");
  // Each row reads data|seqno; rfind takes the last bar, so a bar inside the text is kept, and the
  // pieces joined in seqno order must rebuild the source.
  std::string source;
  for (size_t i = 0; i < text.size(); i++) {
    size_t bar = text[i].rfind('|');
    EXPECT_EQ(text[i].substr(bar + 1), std::to_string(i + 1));
    source += text[i].substr(0, bar);
  }
  // The body is stored in exactly two 'T' rows.
  EXPECT_EQ(text.size(), 2u);
  // The stored text is the source up to, not including, " DOCUMENT".
  EXPECT_EQ(source, std::string(RaiseCredit).substr(0, std::string(RaiseCredit).find(" DOCUMENT")));
  EXPECT_EQ(
      rows("SELECT B.seqno, B.data FROM sysprocbody B, sysprocedures P WHERE B.datakey = 'D' AND "
           "B.procid = P.procid AND P.procname = 'raise_credit' ORDER BY 1"),
      (std::vector<std::string>{"1|Raises the credit of a customer", "2|and notes it"}));

  // Described as a procedure call with its RETURNING columns, run as a
  // cursor with parameters.
  esql::prepare("call", "EXECUTE PROCEDURE raise_credit(?, 2.5)");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  sqlda *da = nullptr;
  esql::describe("call", &da);
  // DESCRIBE of a procedure call gives sqlcode 56 and one sqlvar per RETURNING type.
  EXPECT_EQ(sqlca.sqlcode, 56);
  ASSERT_NE(da, nullptr);
  ASSERT_EQ(da->sqld, 2);
  EXPECT_EQ(da->sqlvar[0].sqltype, SQLINT);
  EXPECT_EQ(da->sqlvar[1].sqltype, SQLMONEY);
  int32_t num = 1;
  // The single ? is bound to num = 1 as a long; the second argument is the literal 2.5.
  sqlvar_struct in = {CLONGTYPE, 4, reinterpret_cast<char *>(&num), nullptr, nullptr};
  sqlda args{1, &in};
  esql::declare("pc", "call");
  esql::open("pc", &args);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  int32_t got = 0;
  char credit[20] = "";
  sqlvar_struct out[2] = {{CLONGTYPE, 4, reinterpret_cast<char *>(&got), nullptr, nullptr},
                          {CSTRINGTYPE, 20, credit, nullptr, nullptr}};
  esql::fetch_into("pc", out, 2);
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(got, 1);
  // Customer 1's credit, 10 in the fixture, raised by 2.5 reads back as 12.50 in MONEY(8,2).
  EXPECT_STREQ(credit, "12.50");
  esql::fetch_into("pc", out, 2);
  // One RETURN yields one row, so the second fetch ends with 100.
  EXPECT_EQ(sqlca.sqlcode, 100);
  // A procedure without RETURNING runs with EXECUTE.
  run("EXECUTE PROCEDURE note_it('x', 'y')");
  // Row (1, 2.5) comes from raise_credit's insert and (2, 3.0) from note_it.
  EXPECT_EQ(rows("SELECT a, b FROM loose ORDER BY a"),
            (std::vector<std::string>{"1|2.5", "2|3.0"}));

  // -201 covers bodies the layer does not accept, -673 a second CREATE of an existing name, and
  // -674 a missing procedure or a call with the wrong number of arguments.
  struct Case {
    const char *sql;
    int code;
  } cases[] = {
      {"CREATE PROCEDURE bad() DEFINE x INT; LET x = 1; END PROCEDURE", -201},
      {"CREATE PROCEDURE bad() RETURNING INT; END PROCEDURE", -201},
      {"CREATE PROCEDURE bad() RETURN 1; UPDATE loose SET a = 1; END PROCEDURE", -201},
      {"CREATE PROCEDURE bad() SELECT a FROM loose; END PROCEDURE", -201},
      {RaiseCredit, -673},
      {"EXECUTE PROCEDURE nosuch(1)", -674},
      {"EXECUTE PROCEDURE raise_credit(1)", -674},
      {"DROP PROCEDURE nosuch", -674},
  };
  for (const Case &c : cases) {
    esql::execute_immediate(c.sql);
    EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql;
  }
  run("DROP PROCEDURE note_it");
  // Dropping a procedure removes its body rows as well, leaving none without a procedures row.
  EXPECT_EQ(rows("SELECT count(*) FROM sysprocedures"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(rows("SELECT count(*) FROM sysprocbody WHERE procid NOT IN (SELECT procid FROM "
                 "sysprocedures)"),
            (std::vector<std::string>{"0"}));
}

} // namespace

namespace {

// Replaces every occurrence of from, resuming the search just past the inserted text so that a
// replacement containing from is not scanned again.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Each text in CatalogTexts is run in three forms against each of the three databases, with {q},
// {s} and $USER filled in both in the query and in its expected rows.
TEST_F(CatalogTest, EveryCatalogTextGivesItsRowsInEachForm) {
  // A logging database, one without a log, and a MODE ANSI one.
  struct Db {
    const char *name;
    bool ansi, logging;
  } dbs[] = {{"stores", false, true}, {"nolog", false, false}, {"strict", true, true}};
  for (const Db &db : dbs) {
    fixture(db.name, db.ansi, db.logging);
    std::string q = std::string(db.name) + ":";
    struct Form {
      const char *name, *q, *s;
    } forms[] = {{"SE", "", "(null)"}, {"OnLine", "", db.name}, {"qualified", q.c_str(), db.name}};
    for (const CatalogText &t : CatalogTexts) {
      for (const Form &f : forms) {
        std::string sql =
            replaceAll(replaceAll(replaceAll(t.sql, "{q}", f.q), "{s}", f.s), "$USER", login());
        std::vector<std::string> want;
        for (const char *r : t.rows)
          want.push_back(replaceAll(replaceAll(r, "{s}", f.s), "$USER", login()));
        int code = 0;
        std::vector<std::string> got = rows(sql, &code);
        EXPECT_EQ(code, 0) << t.name << " (" << f.name << "): " << sqlca.sqlerrm << "\n" << sql;
        // Texts marked unordered are compared as sorted lists, so row order does not matter.
        if (!t.ordered) {
          std::sort(want.begin(), want.end());
          std::sort(got.begin(), got.end());
        }
        EXPECT_EQ(got, want) << t.name << " (" << f.name << ", " << db.name << ")\n" << sql;
      }
    }
    // The MODE ANSI database is committed before the next fixture is built.
    if (db.ansi) esql::commit_work();
  }
}

// An engine started as "5.00" must give the SE form of every text, with the version 7.31 in the
// expected rows replaced by 5.00.
TEST_F(CatalogTest, SeEngineGivesTheSeFormsAndRefusesQualifiers) {
  ASSERT_EQ(esql::initEngine(false, "5.00"), "");
  fixture("sedb");
  for (const CatalogText &t : CatalogTexts) {
    std::string sql =
        replaceAll(replaceAll(replaceAll(t.sql, "{q}", ""), "{s}", "(null)"), "$USER", login());
    std::vector<std::string> want;
    for (const char *r : t.rows)
      want.push_back(
          replaceAll(replaceAll(replaceAll(r, "{s}", "(null)"), "$USER", login()), "7.31", "5.00"));
    std::vector<std::string> got = rows(sql);
    if (!t.ordered) {
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
    }
    EXPECT_EQ(got, want) << t.name << "\n" << sql;
  }
  int code = 0;
  // With this engine a database-qualified catalog name is refused.
  rows("SELECT OWNER FROM sedb:INFORMIX.SYSTABLES WHERE TABNAME = ' VERSION'", &code);
  EXPECT_LT(code, 0);
}

// A database just created, and never opened, has its catalog readable by qualified name: systables
// has 18 columns and tabname is CHAR(18).
TEST_F(CatalogTest, AnotherDatabasesCatalogIsReadBeforeItIsEverOpened) {
  fixture();
  ASSERT_EQ(esql::createDatabase("other", true, false), "");
  EXPECT_EQ(rows("SELECT TABNAME, NCOLS FROM other:INFORMIX.SYSTABLES WHERE TABID = 1"),
            (std::vector<std::string>{"systables|18"}));
  EXPECT_EQ(rows("SELECT OWNER FROM other:INFORMIX.SYSTABLES WHERE TABNAME = ' VERSION'"),
            (std::vector<std::string>{"7.31"}));
  EXPECT_EQ(rows("SELECT COLTYPE, COLLENGTH FROM other:INFORMIX.SYSCOLUMNS WHERE TABID = 1 AND "
                 "COLNAME = 'tabname'"),
            (std::vector<std::string>{"0|18"}));
}

} // namespace
