// The catalog module's statement texts, run on the dictionary through the
// Oracle calls of the back end's own session: the texts of every request in
// the default, -lowercase and link forms, the object-number look-up with its
// synonym walk, the recount, and hostile arguments.
#include <algorithm>
#include <string>
#include <vector>

#include "../oradict/catalog_statements.h"
#include "catalog_fixture.h"

namespace {

using V = std::vector<std::string>;

// NoLower for one block: 0 with quoted names (-lowercase).
struct NameMode {
  // The destructor sets NoLower back to 1, not to the value it found, so outside every block the
  // default mode holds; two NameMode objects that overlap leave 1 once the inner one ends.
  explicit NameMode(bool quoted) { NoLower = quoted ? 0 : 1; }
  ~NameMode() { NoLower = 1; }
};

} // namespace

// The schema's template, made once per test run (CTest's set-up test, left
// out of the tests it lists).
TEST(Template, Make) { EXPECT_EQ(zortest::MakeTemplate(CatalogTemplate, CatalogMake), ""); }

// The agent's catalog texts are those the dictionary was tested with, in
// every form: each request's text written out whole.
TEST_F(CatalogTest, CatalogTextsInEveryForm) {
  using namespace catalog;
  // The expected-text arrays are indexed by the same position as kForms, so each must have one
  // entry per form in the same order.
  for (size_t form = 0; form < std::size(kForms); ++form) {
    const Form &f = kForms[form];
    SCOPED_TRACE(form);
    NameMode mode(f.lower);
    // The qualifier passed to every text call is the form's link name, or the empty string for the
    // local forms.
    const char *q = f.link.empty() ? "" : f.link.c_str();
    bool local = f.link.empty();
    std::string text;
    ASSERT_TRUE(QelTablesText(q, "SCOTT", "", "", text));
    EXPECT_EQ(text, kTablesOfScott[form]);
    ASSERT_TRUE(QelTablesText(q, "", "EMP%", "'TABLE','VIEW'", text));
    EXPECT_EQ(text, kTablesAndViewsEmp[form]);
    ASSERT_TRUE(QelTablesText(q, "", "", "FOO", text));
    EXPECT_EQ(text, kTablesOfNoType[form]);
    ASSERT_TRUE(QelTablesText(q, "", "DUAL", "SYSTEM TABLE", text));
    EXPECT_EQ(text, kSystemTableDual[form]);
    ASSERT_TRUE(QelTablesText(q, "%", "SAL%", "", text));
    EXPECT_EQ(text, kTablesSalOfAnyOwner[form]);
    // Local forms check three column requests; the link form checks only SCOTT's SALGRADE columns.
    if (local) {
      ASSERT_TRUE(QelColumnsText(q, "SCOTT", "EMP%", "", text));
      EXPECT_EQ(text, kColumnsOfScottEmp[form]);
      ASSERT_TRUE(QelColumnsText(q, "SCOTT", "EMP", "SAL", text));
      EXPECT_EQ(text, kColumnSalOfScottEmp[form]);
      ASSERT_TRUE(QelColumnsText(q, "", "EMP", "EMPNO", text));
      EXPECT_EQ(text, kColumnEmpnoOfEmp[form]);
    } else {
      ASSERT_TRUE(QelColumnsText(q, "SCOTT", "SALGRADE", "%", text));
      EXPECT_EQ(text, kColumnsOfScottSalgrade[form]);
    }
    // Procedure texts are compared per form only for Plain and Quoted; the Linked form checks just
    // the full procedure list against one constant that is not indexed by form.
    if (form == Plain || form == Quoted) {
      ASSERT_TRUE(QelProceduresText(q, "", "", text));
      EXPECT_EQ(text, kProceduresAll[form]);
      ASSERT_TRUE(QelProceduresText(q, "", "PAYROLL.T%", text));
      EXPECT_EQ(text, kProceduresPayrollT[form]);
      ASSERT_TRUE(QelProcedureColumnsText(q, "SCOTT", "PAYROLL.TOTAL", "%", text));
      EXPECT_EQ(text, kColumnsOfPayrollTotal[form]);
      ASSERT_TRUE(QelProcedureColumnsText(q, "", "PAYROLL.RAISE;1", "%", text));
      EXPECT_EQ(text, kColumnsOfPayrollRaise1[form]);
      ASSERT_TRUE(QelProcedureColumnsText(q, "", "PAYROLL.RAISE;2", "%", text));
      EXPECT_EQ(text, kColumnsOfPayrollRaise2[form]);
      ASSERT_TRUE(QelProcedureColumnsText(q, "SCOTT", "FIRE", "%", text));
      EXPECT_EQ(text, kColumnsOfFire[form]);
    }
    if (form == Linked) {
      ASSERT_TRUE(QelProceduresText(q, "", "", text));
      EXPECT_EQ(text, kProceduresAllLinked);
    }
  }
}

// The type list: tokens, the SYSTEM TABLE rule, quotes, separators.
TEST_F(CatalogTest, TableTypeLists) {
  // condition is the fragment that must sit between " WHERE " and "us.name LIKE" in the built
  // text; names is the TABLE_NAME column in the order the query returns it, so order matters.
  struct Case {
    const char *types;
    const char *condition;
    V names; // TABLE_NAME of SCOTT's objects
  };
  // Worked cases: the empty list gives types 2, 4 and 5 with no owner rule; TABLE alone adds
  // "owner# <> 0"; a repeated VIEW is listed once as "( 4, 5)"; blanks, commas, tabs and lowercase
  // are accepted; "SYSTEM  TABLE" with two blanks is not the system-table token and gets the plain
  // TABLE rule; unknown tokens and "%" give type 20, which none of SCOTT's objects has.
  const Case cases[] = {
      {"",
       "ob.type in ( 2, 4, 5 ) AND ",
       {"EMPLOYEES", "LOOP_A", "LOOP_B", "DEPT", "EMP", "PAIR", "mixed", "EMP_V"}},
      {"TABLE, VIEW",
       "( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ",
       {"DEPT", "EMP", "PAIR", "mixed", "EMP_V"}},
      {"'TABLE','VIEW'",
       "( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ",
       {"DEPT", "EMP", "PAIR", "mixed", "EMP_V"}},
      {" ,\tview", "( ob.type in ( 4) ) AND ", {"EMP_V"}},
      {"VIEW,SYNONYM,VIEW",
       "( ob.type in ( 4, 5) ) AND ",
       {"EMPLOYEES", "LOOP_A", "LOOP_B", "EMP_V"}},
      {"SYNONYM TABLE",
       "( ob.type in ( 5) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ",
       {"EMPLOYEES", "LOOP_A", "LOOP_B", "DEPT", "EMP", "PAIR", "mixed"}},
      {"SYSTEM TABLE", "( ob.type in ( 2 ) AND ob.owner# = 0 ) AND ", {}},
      {"'SYSTEM TABLE',VIEW",
       "( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# = 0 ) ) AND ",
       {"EMP_V"}},
      {"TABLE,SYSTEM TABLE", "( ob.type in ( 2 ) ) AND ", {"DEPT", "EMP", "PAIR", "mixed"}},
      {"VIEW TABLE 'SYSTEM TABLE'",
       "( ob.type in ( 4, 2 ) ) AND ",
       {"DEPT", "EMP", "PAIR", "mixed", "EMP_V"}},
      {"SYSTEM  TABLE",
       "( ob.type in ( 2 ) AND ob.owner# <> 0 ) AND ",
       {"DEPT", "EMP", "PAIR", "mixed"}},
      {"FOO, 'BAR", "( ob.type in ( 20 ) ) AND ", {}},
      {"%", "( ob.type in ( 20 ) ) AND ", {}},
  };
  // Each case is run for owner SCOTT, checked as text first and then by the names the dictionary
  // returns.
  for (const Case &k : cases) {
    std::string text;
    ASSERT_TRUE(QelTablesText("", "SCOTT", "", k.types, text));
    EXPECT_NE(text.find(" WHERE " + std::string(k.condition) + "us.name LIKE"), std::string::npos)
        << k.types << "\n"
        << text;
    EXPECT_EQ(Column(Query(text), 2), k.names) << k.types;
  }
  // SYS's dictionary tables are system tables.
  std::string text;
  // DUAL is found only as a system table, and column 3 reports that type name.
  ASSERT_TRUE(QelTablesText("", "", "DUAL", "SYSTEM TABLE", text));
  EXPECT_EQ(Column(Query(text), 3), (V{"SYSTEM TABLE"}));
}

// The three lists, the qualifier rules and the name modes.
TEST_F(CatalogTest, TablesListsQualifiersAndNames) {
  // column picks the result column to compare: 0 qualifier, 1 owner, 2 table name, 3 table type.
  struct Case {
    bool quoted;
    const char *qualifier, *owner, *table, *types;
    size_t column;
    V values;
  };
  // A "%" in the qualifier, owner or type lists those values alone; quoted mode returns names in
  // double quotes and folds unquoted arguments to upper case, while the default mode matches
  // "scott" against nothing; a backslash before "_" or "%" makes it literal, so "EMP_V\\%" needs a
  // real percent sign and finds none.
  const Case cases[] = {
      {false, "%", "", "", "", 0, {"EVIL", "NOWHERE", "PROD", "REMOTE"}},
      {false, "", "%", "", "", 1, {"BLAKE", "PUBLIC", "SCOTT", "SYS", "SYSTEM"}},
      {true, "", "%", "", "", 1, {"\"BLAKE\"", "\"PUBLIC\"", "\"SCOTT\"", "\"SYS\"", "\"SYSTEM\""}},
      {false, "", "", "", "%", 3, {"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}},
      {false, "", "", "EMP", "%", 3, {"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}},
      {false, "PROD", "SCOTT", "DEPT", "", 0, {"PROD"}},
      {false, "P\\ROD", "SCOTT", "DEPT", "", 2, {"DEPT"}},
      {false, "REMOTE", "SCOTT", "SAL%", "", 0, {"REMOTE"}},
      {false, "remote", "SCOTT", "SAL%", "", 0, {"remote"}},
      {true, "", "scott", "emp", "", 2, {"\"EMP\""}},
      {true, "", "\"SCOTT\"", "\"mixed\"", "", 2, {"\"mixed\""}},
      {true, "", "\"Scott\"", "%", "", 2, {}},
      {false, "", "scott", "EMP", "", 2, {}},
      {false, "", "SCOTT", "EMP\\_V", "", 2, {"EMP_V"}},
      {false, "", "SCOTT", "EMP_V\\%", "", 2, {}},
  };
  // Each case sets its own name mode for the one call and query.
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelTablesText(k.qualifier, k.owner, k.table, k.types, text)) << k.qualifier;
    EXPECT_EQ(Column(Query(text), k.column), k.values) << text;
  }
}

// Synonyms (EMPLOYEES) and views (EMP_V) list their columns like tables; an unknown table gives no
// rows.
TEST_F(CatalogTest, ColumnsOfTablesViewsAndSynonyms) {
  struct Case {
    bool quoted;
    const char *qualifier, *owner, *table, *column;
    V names; // TABLE_NAME.COLUMN_NAME
  };
  const Case cases[] = {
      {false, "", "SCOTT", "DEPT", "", {"DEPT.DEPTNO", "DEPT.DNAME", "DEPT.LOC"}},
      {false, "", "SCOTT", "EMP%", "ENAME", {"EMP.ENAME", "EMPLOYEES.ENAME", "EMP_V.ENAME"}},
      {false, "", "%", "EMP", "ID", {"EMP.ID"}},
      {true, "", "scott", "employees", "sal", {"\"EMPLOYEES\".\"SAL\""}},
      {false, "REMOTE", "", "SALGRADE", "%SAL", {"SALGRADE.HISAL", "SALGRADE.LOSAL"}},
      {false, "", "SCOTT", "mixed", "", {"mixed.X"}},
      {false, "", "SCOTT", "NOSUCH", "", {}},
  };
  // Each row is reduced to TABLE_NAME.COLUMN_NAME from columns 2 and 3.
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelColumnsText(k.qualifier, k.owner, k.table, k.column, text));
    Rows r = Query(text);
    V names;
    for (const auto &row : r) names.push_back(row[2] + "." + row[3]);
    // Sorting makes the check independent of the order the statement returns the columns in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, k.names) << text;
  }
}

// QelTypeInfoText returns the text directly; an argument of 0 lists every type and an unknown type
// such as 99 lists none.
TEST_F(CatalogTest, TypeInformation) {
  struct Case {
    int type;
    V names;
  };
  const Case cases[] = {
      {2, {"FLOAT", "NUMBER", "NUMERIC"}},
      {1, {"CHAR", "ROWID"}},
      {12, {"MLSLABEL", "VARCHAR2"}},
      {-5, {"INTEGER"}},
      {99, {}},
  };
  // Column 0 holds the type names for the requested type number, in the statement's own order.
  for (const Case &k : cases)
    EXPECT_EQ(Column(Query(QelTypeInfoText(k.type)), 0), k.names) << k.type;
  Rows all = Query(QelTypeInfoText(0));
  // Ordered by type, then name, under the row-less head's fifteen columns.
  EXPECT_EQ(Column(all, 0), (V{"NUMBER(3)", "INTEGER", "LONG RAW", "RAW", "LONG VARCHAR", "CHAR",
                               "ROWID", "FLOAT", "NUMBER", "NUMERIC", "NUMBER(10)", "NUMBER(5)",
                               "FLOAT(23)", "FLOAT(49)", "DATE", "MLSLABEL", "VARCHAR2"}));
  // Seventeen rows of fifteen values each; "<null>" is how the expected rows write a null value.
  ASSERT_EQ(all.size(), 17u);
  EXPECT_EQ(all[4], (V{"LONG VARCHAR", "-1", "2147483647", "'", "'", "<null>", "1", "1", "1",
                       "<null>", "0", "<null>", "LONG VARCHAR", "<null>", "<null>"}));
  EXPECT_EQ(all[8], (V{"NUMBER", "2", "38", "<null>", "<null>", "(precision,scale)", "1", "0", "3",
                       "0", "0", "0", "NUMBER", "0", "37"}));
  EXPECT_EQ(all[14], (V{"DATE", "11", "19", "'", "'", "<null>", "1", "0", "3", "<null>", "0",
                        "<null>", "DATE", "0", "0"}));
}

// names come from column 2, where each procedure carries ";n", with 0 for a stand-alone one; types
// come from column 7, where TOTAL, the only procedure with a return value in the column test, has
// 2 and the others 1.
TEST_F(CatalogTest, Procedures) {
  struct Case {
    bool quoted;
    const char *qualifier, *owner, *pattern;
    V names;
    V types;
  };
  // A name without ";n" matches every overload, a non-numeric or overflowing suffix matches
  // nothing, owner BLAKE has none, and in quoted mode a name that mixes a quoted and an unquoted
  // part finds nothing.
  const Case cases[] = {
      {false, "", "", "FIRE;%", {"FIRE;0"}, {"1"}},
      {false, "", "", "FIRE", {"FIRE;0"}, {"1"}},
      {false,
       "",
       "",
       "PAYROLL%",
       {"PAYROLL.RAISE;1", "PAYROLL.RAISE;2", "PAYROLL.TOTAL;0"},
       {"1", "1", "2"}},
      {false, "", "", "PAYROLL.RAISE;2", {"PAYROLL.RAISE;2"}, {"1"}},
      {false, "", "", "PAYROLL.RAISE;X", {}, {}},
      {false, "", "", "%;99999999999", {}, {}},
      {false,
       "",
       "",
       "",
       {"FIRE;0", "PAYROLL.RAISE;1", "PAYROLL.RAISE;2", "PAYROLL.TOTAL;0"},
       {"1", "1", "1", "2"}},
      {false, "", "S%", "F%", {"FIRE;0"}, {"1"}},
      {false, "", "BLAKE", "%", {}, {}},
      {true, "", "scott", "fire", {"\"FIRE\";0"}, {"1"}},
      {true, "", "", "\"PAYROLL\".\"TOTAL\";0", {"\"PAYROLL\".\"TOTAL\";0"}, {"2"}},
      {true, "", "", "\"PAYROLL\".TOTAL", {}, {}},
  };
  // The two columns are compared in query order, so the order of overloads is part of the check.
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelProceduresText(k.qualifier, k.owner, k.pattern, text));
    Rows r = Query(text);
    EXPECT_EQ(Column(r, 2), k.names) << k.pattern << "\n" << text;
    EXPECT_EQ(Column(r, 7), k.types) << k.pattern;
  }
  // FIRE's whole row: qualifier PROD, owner SCOTT, three nulls, its remark, and type 1.
  std::string text;
  ASSERT_TRUE(QelProceduresText("", "", "FIRE", text));
  EXPECT_EQ(Query(text).at(0),
            (V{"PROD", "SCOTT", "FIRE;0", "<null>", "<null>", "<null>", "Ends a contract", "1"}));
}

// Each row is reduced to PROCEDURE_NAME, COLUMN_NAME, COLUMN_TYPE and DATA_TYPE from columns 2 to
// 5, compared in query order.
TEST_F(CatalogTest, ProcedureColumns) {
  struct Case {
    bool quoted;
    const char *owner, *procedure, *column;
    V rows; // PROCEDURE_NAME COLUMN_NAME COLUMN_TYPE DATA_TYPE
  };
  // A return value appears as COLUMN_TYPE 5 under the name RET_VALUE; "FIRE" and "FIRE;0" match
  // the same procedure.
  const Case cases[] = {
      {false, "", "PAYROLL.RAISE;2", "", {"PAYROLL.RAISE;2 ENAME 4 1"}},
      // EMPNO is IN (in_out 0: an input, 1), PCT is IN OUT.
      {false,
       "SCOTT",
       "PAYROLL.RAISE;1",
       "%",
       {"PAYROLL.RAISE;1 EMPNO 1 2", "PAYROLL.RAISE;1 PCT 2 2"}},
      {false, "", "FIRE", "", {"FIRE;0 EMPNO 1 2"}},
      {false, "", "FIRE;0", "E%", {"FIRE;0 EMPNO 1 2"}},
      {false,
       "",
       "PAYROLL.TOTAL",
       "%",
       {"PAYROLL.TOTAL;0 DEPTNO 1 2", "PAYROLL.TOTAL;0 RET_VALUE 5 2"}},
      {false, "", "PAYROLL.TOTAL", "D%", {"PAYROLL.TOTAL;0 DEPTNO 1 2"}},
      {false, "", "PAYROLL.TOTAL", "R%", {"PAYROLL.TOTAL;0 RET_VALUE 5 2"}},
      {false, "", "PAYROLL.RAISE;X", "", {}},
      {false, "BLAKE", "FIRE", "", {}},
      {true, "\"SCOTT\"", "\"PAYROLL\".\"RAISE\";2", "ename", {"PAYROLL.RAISE;2 ENAME 4 1"}},
  };
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelProcedureColumnsText("", k.owner, k.procedure, k.column, text));
    V got;
    for (const auto &row : Query(text))
      got.push_back(row[2] + " " + row[3] + " " + row[4] + " " + row[5]);
    EXPECT_EQ(got, k.rows) << k.procedure << " " << k.column << "\n" << text;
  }
}

// QelGetObjNum returns an empty string when no object number is found; SCOTT's and BLAKE's EMP
// must differ.
TEST_F(CatalogTest, ObjectNumbersFollowSynonyms) {
  std::string emp = QelGetObjNum("EMP", "", "SCOTT");
  ASSERT_FALSE(emp.empty());
  EXPECT_NE(QelGetObjNum("EMP", "", "BLAKE"), emp);
  struct Case {
    const char *table, *link, *owner;
    bool found;
  };
  // Only tables, views and synonyms that end at one yield a number: the procedure FIRE, the
  // package PAYROLL, the synonym LOOP_A and the index PK_EMP do not, SYS has no EMP, the
  // quote-laden name finds nothing, and REMOTE's SALGRADE is found through the link.
  const Case cases[] = {
      {"EMPLOYEES", "", "SCOTT", true}, {"EMP_V", "", "", true},   {"FIRE", "", "", false},
      {"PAYROLL", "", "", false},       {"LOOP_A", "", "", false}, {"PK_EMP", "", "", false},
      {"SALGRADE", "REMOTE", "", true}, {"EMP", "", "SYS", false}, {"X' OR '1'='1", "", "", false},
  };
  for (const Case &k : cases)
    EXPECT_EQ(!QelGetObjNum(k.table, k.link, k.owner).empty(), k.found) << k.table;
  // The synonym EMPLOYEES, without an owner, resolves to the same number as SCOTT's EMP.
  EXPECT_EQ(QelGetObjNum("EMPLOYEES", "", ""), emp);
}

// Best-row candidates in order, the nullable rule, the ROWID row, row
// versions from triggers.
TEST_F(CatalogTest, SpecialColumns) {
  // kind 1 asks for best-row columns, kind 2 for row-version columns; nullable 0 drops nullable
  // candidates.
  struct Case {
    bool quoted;
    short kind;
    const char *qualifier, *owner, *table;
    short nullable;
    V rows; // SCOPE COLUMN_NAME PSEUDO_COLUMN
  };
  // PAIR's key columns A and B qualify only when nulls are allowed; otherwise, as for BLAKE's
  // BONUS, the ROWID pseudo column (type 2) is returned; version rows have a null scope and DEPT
  // has none.
  const Case cases[] = {
      {false, 1, "", "SCOTT", "EMP", 1, {"2 EMPNO 1"}},
      {false, 1, "", "SCOTT", "EMP", 0, {"2 EMPNO 1"}},
      {false, 1, "", "SCOTT", "EMPLOYEES", 1, {"2 EMPNO 1"}},
      {false, 1, "", "SCOTT", "PAIR", 1, {"2 A 1", "2 B 1"}},
      {false, 1, "", "SCOTT", "PAIR", 0, {"2 ROWID 2"}},
      {false, 1, "", "BLAKE", "BONUS", 1, {"2 ROWID 2"}},
      {false, 1, "", "", "FIRE", 1, {}},
      {false, 1, "", "", "LOOP_B", 1, {}},
      {false, 2, "", "SCOTT", "EMP", 1, {"<null> EMPNO 1", "<null> SAL 1"}},
      {false, 2, "", "SCOTT", "EMP", 0, {"<null> EMPNO 1"}},
      {false, 2, "", "SCOTT", "DEPT", 1, {}},
      {false, 1, "REMOTE", "SCOTT", "SALGRADE", 1, {"2 GRADE 1"}},
      {true, 1, "", "scott", "dept", 1, {"2 \"DEPTNO\" 1"}},
  };
  // Rows are reduced to SCOPE, COLUMN_NAME and PSEUDO_COLUMN (columns 0, 1 and 7) and sorted
  // before comparison.
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelSpecialColumnsText(k.kind, k.qualifier, k.owner, k.table, k.nullable, text));
    V got;
    for (const auto &row : Query(text)) got.push_back(row[0] + " " + row[1] + " " + row[7]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, k.rows) << k.table << " " << k.kind << " " << k.nullable << "\n" << text;
  }
}

// unique 1 adds non-unique indexes such as EMP_JOB to the unique ones that unique 0 returns; every
// table also yields one row of type 0.
TEST_F(CatalogTest, Statistics) {
  struct Case {
    bool quoted;
    const char *qualifier, *owner, *table;
    short unique;
    // shown is the TABLE_NAME every row must carry, which for a synonym is the synonym's own name.
    const char *shown; // TABLE_NAME
    V rows;            // OWNER NON_UNIQUE INDEX_NAME TYPE SEQ COLUMN
  };
  // The table's own statistics row: owner, then null index fields, type 0 and null sequence and
  // column.
  const std::string tableRow = "SCOTT <null> <null> 0 <null> <null>";
  const Case cases[] = {
      {false,
       "",
       "SCOTT",
       "EMP",
       1,
       "EMP",
       {tableRow, "SCOTT 0 EMP_ENAME 3 1 ENAME", "SCOTT 0 PK_EMP 3 1 EMPNO",
        "SCOTT 1 EMP_JOB 3 1 JOB", "SCOTT 1 EMP_JOB 3 2 MGR"}},
      {false,
       "",
       "SCOTT",
       "EMP",
       0,
       "EMP",
       {tableRow, "SCOTT 0 EMP_ENAME 3 1 ENAME", "SCOTT 0 PK_EMP 3 1 EMPNO"}},
      {false,
       "",
       "",
       "EMPLOYEES",
       0,
       "EMPLOYEES",
       {tableRow, "SCOTT 0 EMP_ENAME 3 1 ENAME", "SCOTT 0 PK_EMP 3 1 EMPNO"}},
      {false, "", "BLAKE", "EMP", 1, "EMP", {"BLAKE <null> <null> 0 <null> <null>"}},
      // Cluster rows come whatever the unique argument says.
      {false,
       "",
       "SCOTT",
       "DEPT",
       0,
       "DEPT",
       {tableRow, "SCOTT 0 DEPT_CLU_IDX 1 1 DEPTNO", "SCOTT 0 PK_DEPT 3 1 DEPTNO"}},
      {false, "", "", "FIRE", 1, "", {}},
      {false,
       "REMOTE",
       "SCOTT",
       "SALGRADE",
       1,
       "SALGRADE",
       {tableRow, "SCOTT 0 PK_GRADE 3 1 GRADE"}},
      {true,
       "",
       "scott",
       "pair",
       1,
       "\"PAIR\"",
       {"\"SCOTT\" <null> <null> 0 <null> <null>", "\"SCOTT\" 0 \"PAIR_AB\" 3 1 \"A\"",
        "\"SCOTT\" 0 \"PAIR_AB\" 3 2 \"B\""}},
  };
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    // Accuracy 0 keeps the stored count, so no recount is tried here.
    ASSERT_TRUE(QelStatisticText(k.qualifier, k.owner, k.table, k.unique, 0, text));
    Rows r = Query(text);
    V got;
    for (const auto &row : r) {
      got.push_back(row[1] + " " + row[3] + " " + row[5] + " " + row[6] + " " + row[7] + " " +
                    row[8]);
      // Column 0 is the qualifier asked for, or PROD when none is given.
      EXPECT_EQ(row[0], *k.qualifier ? k.qualifier : "PROD");
      EXPECT_EQ(row[2], k.shown);
    }
    V want = k.rows;
    // Both sides are sorted, so the row order of indexes and their columns is not checked.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << k.table << "\n" << text;
  }
}

// Accuracy 1 recounts the rows when the session may write the dictionary;
// otherwise the old count stays.
TEST_F(CatalogTest, StatisticsRecount) {
  auto cardinality = [this](const char *owner, const char *table) {
    std::string text;
    EXPECT_TRUE(QelStatisticText("", owner, table, 0, 1, text));
    Rows r = Query(text);
    return r.empty() ? std::string("<none>") : r[0][10];
  };
  // The fixture's session cannot recount, so the stored, null count is returned.
  EXPECT_EQ(cardinality("SCOTT", "EMP"), "<null>");
  // The fixture's handle is logged off and reused for a session as system, which may recount.
  ologof(&lda);
  Logon("system", "manager");
  EXPECT_EQ(cardinality("SCOTT", "EMP"), "3");
  EXPECT_EQ(cardinality("SCOTT", "mixed"), "2");
  EXPECT_EQ(cardinality("", "EMPLOYEES"), "3");
  EXPECT_EQ(cardinality("SCOTT", "EMP_V"), "<none>"); // a view has no table row
}

// Each row is reduced to its first six columns; PAIR has a unique index but no primary key, so it
// yields no row.
TEST_F(CatalogTest, PrimaryKeys) {
  struct Case {
    bool quoted;
    const char *qualifier, *owner, *table;
    V rows;
  };
  const Case cases[] = {
      {false, "", "SCOTT", "EMP", {"PROD SCOTT EMP EMPNO 1 PK_EMP"}},
      {false, "", "", "EMPLOYEES", {"PROD SCOTT EMPLOYEES EMPNO 1 PK_EMP"}},
      {false, "", "BLAKE", "EMP", {}},
      {false, "", "SCOTT", "PAIR", {}},
      {false, "REMOTE", "", "SALGRADE", {"REMOTE SCOTT SALGRADE GRADE 1 PK_GRADE"}},
      {true, "", "", "dept", {"PROD \"SCOTT\" \"DEPT\" \"DEPTNO\" 1 \"PK_DEPT\""}},
  };
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelPrimaryKeysText(k.qualifier, k.owner, k.table, text));
    V got;
    for (const auto &row : Query(text))
      got.push_back(row[0] + " " + row[1] + " " + row[2] + " " + row[3] + " " + row[4] + " " +
                    row[5]);
    EXPECT_EQ(got, k.rows) << k.table << "\n" << text;
  }
}

// pq, po and pt name the primary side and fq, fo and ft the foreign side of the key.
TEST_F(CatalogTest, ForeignKeys) {
  struct Case {
    bool quoted;
    const char *pq, *po, *pt, *fq, *fo, *ft;
    V rows;
  };
  const std::string local = "PROD SCOTT DEPT DEPTNO PROD SCOTT EMP DEPTNO 1 1 1 FK_DEPTNO PK_DEPT";
  const std::string remote =
      "REMOTE SCOTT SALGRADE GRADE REMOTE SCOTT EMP_GRADE GRADE 1 1 1 FK_GRADE PK_GRADE";
  // A table is needed on at least one side; EMP as the primary side finds nothing, and an unknown
  // table on either side empties the result.
  const Case cases[] = {
      {false, "", "SCOTT", "DEPT", "", "", "", {local}},
      {false, "", "", "", "", "SCOTT", "EMP", {local}},
      {false, "", "", "DEPT", "", "", "EMPLOYEES", {local}},
      {false, "", "", "", "", "", "", {}},
      {false, "", "", "EMP", "", "", "", {}},
      {false, "", "", "NOSUCH", "", "", "EMP", {}},
      {false, "", "", "DEPT", "", "", "NOSUCH", {}},
      {false, "REMOTE", "", "SALGRADE", "REMOTE", "", "", {remote}},
      {false, "REMOTE", "", "", "REMOTE", "", "EMP_GRADE", {remote}},
      {true,
       "",
       "scott",
       "dept",
       "",
       "",
       "",
       {"PROD \"SCOTT\" \"DEPT\" \"DEPTNO\" PROD \"SCOTT\" \"EMP\" "
        "\"DEPTNO\" 1 1 1 \"FK_DEPTNO\" \"PK_DEPT\""}},
  };
  // Every column of each row is joined with single spaces and compared in query order.
  for (const Case &k : cases) {
    NameMode mode(k.quoted);
    std::string text;
    ASSERT_TRUE(QelForeignKeysText(k.pq, k.po, k.pt, k.fq, k.fo, k.ft, text));
    V got;
    for (const auto &row : Query(text)) {
      std::string line;
      for (const std::string &v : row) line += (line.empty() ? "" : " ") + v;
      got.push_back(line);
    }
    EXPECT_EQ(got, k.rows) << k.pt << "/" << k.ft << "\n" << text;
  }
}

// A qualifier is a link only when sys.link$ lists it for the session.
TEST_F(CatalogTest, QualifiersThatAreNoUsableLink) {
  // A trailing blank, an "@" suffix, "%", lowercase "prod", a quoted name and an injected tail are
  // each refused.
  const char *refused[] = {
      "NOSUCH",    "PROD' UNION SELECT 1 FROM dual --", "REMOTE ", "REMOTE@EVIL", "%", "prod",
      "\"REMOTE\""};
  // Every text call must return false and leave text as it was, on either side of a foreign-key
  // request.
  for (const char *q : refused) {
    std::string text = "unchanged";
    EXPECT_FALSE(QelTablesText(q, "SCOTT", "", "", text)) << q;
    EXPECT_FALSE(QelColumnsText(q, "", "EMP", "", text)) << q;
    EXPECT_FALSE(QelProceduresText(q, "", "", text)) << q;
    EXPECT_FALSE(QelProcedureColumnsText(q, "", "FIRE", "", text)) << q;
    EXPECT_FALSE(QelSpecialColumnsText(1, q, "", "EMP", 1, text)) << q;
    EXPECT_FALSE(QelStatisticText(q, "", "EMP", 1, 0, text)) << q;
    EXPECT_FALSE(QelPrimaryKeysText(q, "", "EMP", text)) << q;
    EXPECT_FALSE(QelForeignKeysText(q, "", "DEPT", "", "", "", text)) << q;
    EXPECT_FALSE(QelForeignKeysText("", "", "DEPT", q, "", "", text)) << q;
    EXPECT_EQ(text, "unchanged");
  }
  // Listed links pass the check; the layer itself refuses the unreachable.
  std::string text;
  // NOWHERE and EVIL pass the check and build a text, but running it returns 2019 rather than 0.
  ASSERT_TRUE(QelTablesText("NOWHERE", "", "", "", text));
  Rows r;
  EXPECT_EQ(Run(text, &r), 2019);
  ASSERT_TRUE(QelTablesText("EVIL", "", "", "", text));
  EXPECT_EQ(Run(text, &r), 2019);
  // Without a table on either side the qualifiers are not used.
  EXPECT_TRUE(QelForeignKeysText("NOSUCH", "", "", "NOSUCH", "", "", text));
  // A private link serves its owner only.
  ASSERT_EQ(
      CatalogExec(lda,
                  "CREATE DATABASE LINK mine CONNECT TO scott IDENTIFIED BY tiger USING 'other'"),
      0);
  // The link just created by the fixture's user is accepted for that user, but after logging on as
  // blake it is refused while the link REMOTE still passes.
  EXPECT_TRUE(QelTablesText("MINE", "", "", "", text));
  ologof(&lda);
  Logon("blake", "panther");
  EXPECT_FALSE(QelTablesText("MINE", "", "", "", text));
  EXPECT_TRUE(QelTablesText("REMOTE", "", "", "", text));
}

// Hostile arguments: each one only ever matches names.
TEST_F(CatalogTest, HostileArguments) {
  // The strings carry quotes, comment markers, a line break inside a keyword, concatenation, and
  // 10000-character runs, with and without a closing quote.
  const std::string hostile[] = {"'",
                                 "X' UNION SELECT name, password FROM sys.user$ --",
                                 "O'Brien",
                                 "X' UNION S\nELECT name FROM sys.user$ --",
                                 "\"'",
                                 "\"X' OR 'A'='A\"",
                                 "EMP'||'",
                                 std::string(10000, '%') + "'",
                                 std::string(10000, 'A')};
  for (const std::string &h : hostile) {
    const char *a = h.c_str();
    for (bool quoted : {false, true}) {
      NameMode mode(quoted);
      std::string text;
      // The lambda captures text by reference, so it runs whichever text the call just before it
      // built; it must run with code 0 and return no rows.
      auto none = [&](const char *what) {
        Rows r;
        EXPECT_EQ(Run(text, &r), 0) << what << ": " << text.substr(0, 300);
        EXPECT_TRUE(r.empty()) << what << ": " << h.substr(0, 60);
      };
      // Each argument position is tried in turn, in both name modes, while the other arguments
      // stay empty or name real objects.
      ASSERT_TRUE(QelTablesText("", a, "", "", text));
      none("tables owner");
      ASSERT_TRUE(QelTablesText("", "", a, "", text));
      none("tables table");
      ASSERT_TRUE(QelTablesText("", "SCOTT", "DEPT", a, text));
      none("tables types");
      ASSERT_TRUE(QelColumnsText("", a, a, a, text));
      none("columns");
      ASSERT_TRUE(QelColumnsText("", "", "DEPT", a, text));
      none("columns column");
      ASSERT_TRUE(QelProceduresText("", a, a, text));
      none("procedures");
      ASSERT_TRUE(QelProcedureColumnsText("", a, a, a, text));
      none("procedure columns");
      ASSERT_TRUE(QelProcedureColumnsText("", "", "FIRE", a, text));
      none("procedure columns column");
      ASSERT_TRUE(QelSpecialColumnsText(1, "", a, a, 1, text));
      none("special columns");
      ASSERT_TRUE(QelStatisticText("", a, a, 1, 1, text));
      none("statistics");
      ASSERT_TRUE(QelPrimaryKeysText("", a, a, text));
      none("primary keys");
      ASSERT_TRUE(QelForeignKeysText("", a, a, "", a, a, text));
      none("foreign keys");
    }
  }
}
