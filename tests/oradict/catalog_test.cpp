// The catalog statements of the Oracle agent, in each of their forms
// (default, quoted names, through a database link), run on the dictionary.
// Built twice: on the dictionary module alone, and into the Oracle call
// layer's tests (CATALOG_THROUGH_OCI), whose fixture runs every text through
// the calls.
#include "catalog_statements.h"
#ifdef CATALOG_THROUGH_OCI
#include "ocidict_fixture.h"
#else
#include "fixture.h"
#endif

#include <algorithm>

using namespace catalog;

namespace {

// Collects field i of every row in row order; an empty Rows gives an empty vector. row.at throws
// std::out_of_range when a row has fewer than i+1 fields, so a wrong index fails the test instead
// of reading past the row.
std::vector<std::string> Column(const Rows &r, size_t i) {
  std::vector<std::string> v;
  for (const auto &row : r) v.push_back(row.at(i));
  return v;
}

using V = std::vector<std::string>;

} // namespace

TEST_F(OraDict, TableListsQualifiersOwnersAndTypes) {
  // The 'PROD' literal and the link names sort together under ORDER BY 1, so this passes only when
  // the dictionary's links are exactly EVIL, NOWHERE and REMOTE.
  EXPECT_EQ(
      Column(c->Query("SELECT 'PROD', null, null, null, null FROM dual UNION ALL SELECT lk.name, "
                      "null, null, null, null FROM sys.link$ lk ORDER BY 1"),
             0),
      (V{"EVIL", "NOWHERE", "PROD", "REMOTE"}));
  // Runs the owner list once unquoted and once with each name wrapped in double quotes by nested
  // concat. The expected list is built with Form::Name under the same lower flag, so the SQL
  // wrapping and Name must agree.
  for (bool lower : {false, true}) {
    Form f{lower, ""};
    // Every quoted name starts with the same quote character, so ORDER BY 2 gives the same order
    // in both passes: BLAKE, PUBLIC, SCOTT, SYS, SYSTEM.
    std::string name = lower ? "concat( '\"', concat( us.name, '\"' ) )" : "us.name";
    Rows r =
        c->Query("SELECT null, " + name +
                 ", null, null, null FROM sys.user$ us WHERE us.name <> '_NEXT_USER' ORDER BY 2");
    EXPECT_EQ(Column(r, 1), (V{f.Name("BLAKE"), f.Name("PUBLIC"), f.Name("SCOTT"), f.Name("SYS"),
                               f.Name("SYSTEM")}));
  }
  // Four constant branches joined by UNION ALL, one row each, so column 3 lists every table type
  // once in branch order.
  Rows t = c->Query(
      "SELECT null, null, null, 'SYNONYM', null FROM DUAL UNION ALL SELECT null, null, null, "
      "'SYSTEM TABLE', null FROM DUAL UNION ALL SELECT null, null, null, 'TABLE', null FROM DUAL "
      "UNION "
      "ALL SELECT null, null, null, 'VIEW', null FROM DUAL");
  EXPECT_EQ(Column(t, 3), (V{"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}));
  // The type column is sized over all four branches.
  ASSERT_EQ(c->descs.size(), 5u);
  // 12 is the length of 'SYSTEM TABLE', the longest literal; sizing from the first branch alone
  // would give 7 for 'SYNONYM'.
  EXPECT_EQ(c->descs[3].size, 12);
}

// Every case runs under every form. Each statement array is indexed by the form's position in
// kForms, so the arrays and kForms must list the forms in the same order.
TEST_F(OraDict, TablesInEveryForm) {
  // text points at one statement per form, indexed like kForms. local_names and remote_names are
  // the expected table-name column, in order, without and with a link.
  struct Case {
    const char *const *text; // by form
    V local_names, remote_names;
  };
  // kTablesOfNoType must return nothing in any form, and DUAL is found both locally and behind the
  // link.
  const Case cases[] = {
      {kTablesOfScott, {"EMPLOYEES", "DEPT", "EMP", "EMP_V"}, {"EMP_GRADE", "SALGRADE"}},
      {kTablesAndViewsEmp, {"EMP", "EMP", "EMP_V"}, {"EMP_GRADE"}},
      {kTablesOfNoType, {}, {}},
      {kSystemTableDual, {"DUAL"}, {"DUAL"}},
      {kTablesSalOfAnyOwner, {}, {"SALGRADE"}},
  };
  for (size_t form = 0; form < std::size(kForms); ++form)
    for (const Case &k : cases) {
      const Form &f = kForms[form];
      std::string sql = k.text[form];
      Rows r = c->Query(sql);
      V want;
      // Picks the expected list by whether the form has a link, then passes each name through
      // f.Name, so quoted forms expect quoted names.
      for (const std::string &n : f.link.empty() ? k.local_names : k.remote_names)
        want.push_back(f.Name(n));
      EXPECT_EQ(Column(r, 2), want) << sql;
      // The qualifier column of every row must equal the form's f.Q(), whatever the case.
      for (const auto &row : r) EXPECT_EQ(row[0], f.Q());
      // Detailed checks for the unlinked SCOTT list only. Its rows follow local_names, so row 2 is
      // EMP and row 0 is EMPLOYEES, the row with no comment.
      if (k.text == kTablesOfScott && f.link.empty()) {
        EXPECT_EQ(r[2][3], "TABLE");
        EXPECT_EQ(r[2][4], "Employees"); // comment through the outer join
        EXPECT_EQ(r[0][4], "<null>");    // no comment: NULL, row kept
        // Describe: qualifier literal, names, type text sized by its longest result.
        ASSERT_EQ(c->descs.size(), 5u);
        EXPECT_EQ(c->descs[0].type, ORA_CHAR);
        // A fixed CHAR of 4, the length of a four-character qualifier literal.
        EXPECT_EQ(c->descs[0].size, 4);
        EXPECT_EQ(c->descs[1].type, ORA_VARCHAR2);
        // The quoted form adds two quote characters to the 30-character name, giving 32.
        EXPECT_EQ(c->descs[1].size, f.lower ? 32 : 30);
        EXPECT_EQ(c->descs[3].size, 12);
        EXPECT_EQ(c->descs[4].size, 2000);
      }
      // Only linked forms return SALGRADE here. It is the sole expected row, so its comment is in
      // row 0.
      if (k.text == kTablesSalOfAnyOwner && !f.link.empty()) {
        EXPECT_EQ(r[0][4], "Grades");
      }
    }
}

// Unlinked forms check SCOTT's EMP in detail. Linked forms check only SALGRADE's column names.
TEST_F(OraDict, ColumnsInEveryForm) {
  for (size_t form = 0; form < std::size(kForms); ++form) {
    const Form &f = kForms[form];
    if (f.link.empty()) {
      Rows r = c->Query(kColumnsOfScottEmp[form]);
      // EMP (14 columns), EMPLOYEES (the same through the synonym), EMP_V (2).
      ASSERT_EQ(r.size(), 30u) << c->last.sql;
      EXPECT_EQ(r[0][2], f.Name("EMP"));
      EXPECT_EQ(r[14][2], f.Name("EMPLOYEES"));
      EXPECT_EQ(r[28][2], f.Name("EMP_V"));
      Rows s = c->Query(kColumnSalOfScottEmp[form]);
      ASSERT_EQ(s.size(), 1u);
      // The "7", "22", "2" in this row are SAL's precision, length and scale as stored in col$
      // (see ColumnTypesAsStored), in that order.
      EXPECT_EQ(s[0], (V{"PROD", f.Name("SCOTT"), f.Name("EMP"), f.Name("SAL"), "2", "TYPE_NAME",
                         "7", "22", "2", "10", "0", "Monthly salary"}));
      Rows k = c->Query(kColumnEmpnoOfEmp[form]);
      ASSERT_EQ(k.size(), 1u);
      EXPECT_EQ(k[0][10], "1"); // NOT NULL
      // descs describe the most recent statement, kColumnEmpnoOfEmp, which returns 12 columns.
      ASSERT_EQ(c->descs.size(), 12u);
      EXPECT_EQ(c->descs[5].type, ORA_CHAR); // 'TYPE_NAME'
      EXPECT_EQ(c->descs[6].type, ORA_NUMBER);
    } else {
      Rows r = c->Query(kColumnsOfScottSalgrade[form]);
      V names = Column(r, 3);
      // Sorted before comparing because this test does not fix the row order of the linked column
      // list.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (V{f.Name("GRADE"), f.Name("HISAL"), f.Name("LOSAL")}));
    }
  }
}

// Reads col$ directly to pin the raw metadata that the catalog statements translate. ORDER BY col#
// gives the columns in their declared order.
TEST_F(OraDict, ColumnTypesAsStored) {
  // type#, length, precision, scale, null$ of each Oracle type.
  Rows r = c->Query(
      "SELECT co.name, co.type#, co.length, co.precision, co.scale, co.null$ FROM sys.col$ co, "
      "sys.obj$ ob, "
      "sys.user$ us WHERE us.name = 'SCOTT' AND ob.owner# = us.user# AND ob.name = 'EMP' AND "
      "co.obj# = ob.obj# ORDER BY co.col#");
  // "<null>" is how a SQL NULL reads in a result row. Each entry gives name, type#, length,
  // precision, scale and null$. Only EMPNO has null$ 1.
  const V want[] = {
      {"EMPNO", "2", "22", "4", "0", "1"},
      {"ENAME", "1", "10", "<null>", "<null>", "0"},
      {"JOB", "96", "9", "<null>", "<null>", "0"},
      {"MGR", "2", "22", "4", "0", "0"},
      {"HIREDATE", "12", "7", "<null>", "<null>", "0"},
      {"SAL", "2", "22", "7", "2", "0"},
      {"COMM", "2", "22", "49", "<null>", "0"},
      {"DEPTNO", "2", "22", "2", "0", "0"},
      {"NOTES", "8", "0", "<null>", "<null>", "0"},
      {"PHOTO", "24", "0", "<null>", "<null>", "0"},
      {"CODE", "23", "8", "<null>", "<null>", "0"},
      {"RID", "11", "18", "<null>", "<null>", "0"},
      {"RATIO", "2", "22", "126", "<null>", "0"},
      {"LABEL", "106", "255", "<null>", "<null>", "0"},
  };
  ASSERT_EQ(r.size(), std::size(want));
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], want[i]);
}

TEST_F(OraDict, TypeInformation) {
  Rows all = c->Query(kTypeInfoAll);
  EXPECT_EQ(all.size(), 17u);
  // The first and last rows check the ordering over all 17 types.
  EXPECT_EQ(all.front()[0], "NUMBER(3)"); // ordered by type, then name
  EXPECT_EQ(all.back()[0], "VARCHAR2");
  Rows num = c->Query(kTypeInfoNumeric);
  EXPECT_EQ(Column(num, 0), (V{"FLOAT", "NUMBER", "NUMERIC"}));
  EXPECT_EQ(num[0][3], "<null>");
  EXPECT_EQ(num[1][13], "0");
  EXPECT_EQ(Column(c->Query(kTypeInfoChar), 0), (V{"CHAR", "ROWID"}));
  // The statement runs a second time only to read field 3 of CHAR, a single quote.
  EXPECT_EQ(c->Query(kTypeInfoChar)[0][3], "'");
  EXPECT_TRUE(c->Query(kTypeInfoNone).empty());
  // kTypeInfoNone returned no rows, yet descs still hold its 15 columns. The description does not
  // depend on any row being fetched.
  ASSERT_EQ(c->descs.size(), 15u);
  EXPECT_EQ(c->descs[9].type, ORA_NUMBER); // decode( 1, 0, 0, null )
}

TEST_F(OraDict, ProceduresAndTheirColumns) {
  // Only the unlinked forms list procedures. The linked list is checked once after the loop and
  // must be empty.
  for (size_t form : {Plain, Quoted}) {
    const Form &f = kForms[form];
    // Quoted: the package and the procedure each in double quotes.
    auto name = [&](const std::string &package, const std::string &procedure,
                    const std::string &overload) {
      // Builds the expected name as package, then an optional dot and procedure, then a semicolon
      // and the overload number. For example, PAYROLL, RAISE, 1 gives PAYROLL.RAISE;1 in the plain
      // form, and FIRE with no procedure gives FIRE;0.
      return f.Name(package) + (procedure.empty() ? "" : "." + f.Name(procedure)) + ";" + overload;
    };
    Rows r = c->Query(kProceduresAll[form]);
    EXPECT_EQ(Column(r, 2), (V{name("FIRE", "", "0"), name("PAYROLL", "RAISE", "1"),
                               name("PAYROLL", "RAISE", "2"), name("PAYROLL", "TOTAL", "0")}));
    EXPECT_EQ(Column(r, 7), (V{"1", "1", "1", "2"}));
    EXPECT_EQ(r[0][6], "Ends a contract");
    EXPECT_EQ(r[0][1], f.Name("SCOTT"));
    EXPECT_EQ(Column(c->Query(kProceduresPayrollT[form]), 2), (V{name("PAYROLL", "TOTAL", "0")}));
    Rows a = c->Query(kColumnsOfPayrollTotal[form]);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0][3], "DEPTNO");
    EXPECT_EQ(a[0][4], "1");
    EXPECT_EQ(a[1][3], "RET_VALUE");
    EXPECT_EQ(a[1][4], "5");
    // in_out 0 is IN (SQL_PARAM_INPUT 1), 2 IN OUT (SQL_PARAM_INPUT_OUTPUT 2).
    Rows one = c->Query(kColumnsOfPayrollRaise1[form]);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0][3], "EMPNO");
    EXPECT_EQ(one[0][4], "1");
    EXPECT_EQ(one[1][3], "PCT");
    EXPECT_EQ(one[1][4], "2");
    Rows o = c->Query(kColumnsOfPayrollRaise2[form]);
    ASSERT_EQ(o.size(), 1u);
    // Compared as a literal, not through f.Name, so this unquoted text is expected in both the
    // Plain and the Quoted form.
    EXPECT_EQ(o[0][2], "PAYROLL.RAISE;2");
    EXPECT_EQ(o[0][4], "4");
    EXPECT_EQ(c->Query(kColumnsOfFire[form]).size(), 1u);
  }
  Rows remote = c->Query(kProceduresAllLinked);
  EXPECT_TRUE(remote.empty());
}

// Locally, EMPLOYEES is found as type 5 and resolved through its syn$ row to a type-2 object,
// which must be SCOTT's EMP. The linked SALGRADE lookup returns type 2 directly, so it skips the
// synonym step.
TEST_F(OraDict, ObjectNumberLookupFollowsSynonyms) {
  const char *employees = "SELECT  obj#, type FROM  sys.obj$ WHERE  name = 'EMPLOYEES' AND type "
                          "IN ( 2, 4, 5 ) AND owner# in ( SELECT user# FROM sys.user$ WHERE name = "
                          "'SCOTT' )";
  for (const char *lookup : {employees, kObjectSalgradeLinked}) {
    Rows r = c->Query(lookup);
    ASSERT_EQ(r.size(), 1u);
    // Comparing the pointers is enough: lookup is always one of the two pointers in the loop's
    // initializer list.
    if (lookup == kObjectSalgradeLinked) {
      EXPECT_EQ(r[0][1], "2");
      continue;
    }
    EXPECT_EQ(r[0][1], "5");
    // The synonym's obj# is spliced into both sub-queries. One reads the target's name from syn$,
    // the other its owner, and both read the same syn$ row.
    std::string syn = r[0][0];
    Rows t = c->Query(
        "SELECT ob.obj#, ob.type FROM   sys.obj$ ob WHERE   ob.name IN ( SELECT sy.name FROM "
        "sys.syn$ sy WHERE sy.obj# = " +
        syn +
        " ) AND   ob.owner# IN ( SELECT us.user# FROM sys.user$ us WHERE us.name IN ( SELECT "
        "sy.owner FROM sys.syn$ sy WHERE sy.obj# = " +
        syn + " ) )");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0][1], "2");
    EXPECT_EQ(t[0][0],
              c->One("SELECT obj# FROM sys.obj$ WHERE name = 'EMP' AND type = 2 AND owner# = "
                     "(SELECT user# FROM sys.user$ WHERE name = 'SCOTT')"));
    // Empty results come from object 0, which does not exist.
    EXPECT_TRUE(
        c->Query("SELECT  null, null, null, null, null, null FROM  sys.obj$ ob WHERE  ob.obj# = 0")
            .empty());
  }
}

// Adds Obj, which returns the first value of a lookup statement. The tests use it to fill the
// {obj} placeholder.
class OraCatalog : public OraDict {
protected:
  // Object number of a table of SCOTT, as the lookup finds it.
  std::string Obj(const char *lookup) { return c->One(lookup); }
};

// Each form checks one key column: EMPNO of SCOTT's EMP without a link, GRADE of SALGRADE behind
// it.
TEST_F(OraCatalog, SpecialColumnsInEveryForm) {
  for (size_t form = 0; form < std::size(kForms); ++form) {
    const Form &f = kForms[form];
    std::string key = f.link.empty() ? "EMPNO" : "GRADE";
    std::string obj = Obj(f.link.empty() ? kObjectEmp : kObjectSalgradeLinked);
    ASSERT_FALSE(obj.empty());
    // Picks this form's statement and substitutes the looked-up object number for every {obj}
    // through Fill.
    auto text = [&](const char *const *texts) { return Fill(texts[form], {{"{obj}", obj}}); };
    EXPECT_EQ(c->One(text(kCountOneColumnIndex)), "1");
    Rows r = c->Query(text(kOneColumnIndex));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], f.Name(key));
    EXPECT_EQ(r[0][6], f.link.empty() ? "0" : "<null>");
    EXPECT_EQ(c->descs[1].type, ORA_VARCHAR2);
    // With nullable 0 only NOT NULL key columns count.
    EXPECT_EQ(c->One(text(kCountIndexNotNull)), "1");
    EXPECT_EQ(c->One(text(kCountOneColumnConstraint)), "0");
    EXPECT_EQ(c->One(text(kCountConstraint)), "0");
    // Indexed by form like the catalog arrays: entries 2 and 3 read obj$ through @REMOTE. The
    // ROWID row is the same literal in every form.
    const char *rowid[4] = {
        "SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  sys.obj$ ob WHERE  ob.obj# = "
        "{obj}",
        "SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  sys.obj$ ob WHERE  ob.obj# = "
        "{obj}",
        "SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  sys.obj$@REMOTE ob WHERE  ob.obj# "
        "= {obj}",
        "SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  sys.obj$@REMOTE ob WHERE  ob.obj# "
        "= {obj}"};
    EXPECT_EQ(c->Query(text(rowid)),
              (Rows{{"2", "ROWID", "11", "TYPE_NAME", "16", "16", "0", "2"}}));
    EXPECT_EQ(c->descs[1].type, ORA_CHAR);
    // 5 is the length of the 'ROWID' literal.
    EXPECT_EQ(c->descs[1].size, 5);
    // Lists nullable columns that triggers of type 9 or 13 on the object refer to. EMP and
    // SALGRADE have none, so every form returns no rows.
    const char *version[4] = {
        "SELECT  null, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 1 FROM  "
        "sys.col$ co WHERE  co.obj# = {obj} AND  co.col# IN ( SELECT tc.col# FROM sys.triggercol$ "
        "tc WHERE tc.type IN (9,13) AND tc.obj# IN ( SELECT tr.obj# FROM sys.trigger$ tr WHERE "
        "tr.baseobject = {obj} ) ) AND co.null$ = 1",
        "SELECT  null, concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', "
        "co.precision, co.length, co.scale, 1 FROM  sys.col$ co WHERE  co.obj# = {obj} AND  "
        "co.col# IN ( SELECT tc.col# FROM sys.triggercol$ tc WHERE tc.type IN (9,13) AND tc.obj# "
        "IN ( SELECT tr.obj# FROM sys.trigger$ tr WHERE tr.baseobject = {obj} ) ) AND co.null$ = 1",
        "SELECT  null, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 1 FROM  "
        "sys.col$@REMOTE co WHERE  co.obj# = {obj} AND  co.col# IN ( SELECT tc.col# FROM "
        "sys.triggercol$@REMOTE tc WHERE tc.type IN (9,13) AND tc.obj# IN ( SELECT tr.obj# FROM "
        "sys.trigger$@REMOTE tr WHERE tr.baseobject = {obj} ) ) AND co.null$ = 1",
        "SELECT  null, concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', "
        "co.precision, co.length, co.scale, 1 FROM  sys.col$@REMOTE co WHERE  co.obj# = {obj} AND  "
        "co.col# IN ( SELECT tc.col# FROM sys.triggercol$@REMOTE tc WHERE tc.type IN (9,13) AND "
        "tc.obj# IN ( SELECT tr.obj# FROM sys.trigger$@REMOTE tr WHERE tr.baseobject = {obj} ) ) "
        "AND co.null$ = 1"};
    EXPECT_TRUE(c->Query(text(version)).empty());
  }
  // A table without unique keys has no candidate: the ROWID row answers.
  std::string bonus = c->One("SELECT obj# FROM sys.obj$ WHERE name = 'BONUS'");
  // rownum < 2 limits this to at most one unique index. A count of 0 shows that BONUS has no
  // unique index.
  EXPECT_EQ(c->One("SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT "
                   "ic.bo#, ic.col# FROM "
                   "sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE id.bo#=" +
                   bonus + " AND id.unique$=1 AND rownum < 2 ) ) ORDER BY co.null$ DESC"),
            "0");
}

TEST_F(OraCatalog, StatisticsInEveryFormAndRecount) {
  for (size_t form = 0; form < std::size(kForms); ++form) {
    const Form &f = kForms[form];
    std::string obj = Obj(f.link.empty() ? kObjectEmp : kObjectSalgradeLinked);
    Rows r = c->Query(Fill(kStatisticsByOwner[form], {{"{obj}", obj}}));
    if (f.link.empty()) {
      ASSERT_EQ(r.size(), 5u) << c->last.sql;
      // Row 0 is the table row, with NULL index fields. EMP_JOB appears twice because it covers
      // JOB and MGR, as column 8 shows.
      EXPECT_EQ(Column(r, 5), (V{"<null>", f.Name("EMP_ENAME"), f.Name("PK_EMP"), f.Name("EMP_JOB"),
                                 f.Name("EMP_JOB")}));
      EXPECT_EQ(Column(r, 8),
                (V{"<null>", f.Name("ENAME"), f.Name("EMPNO"), f.Name("JOB"), f.Name("MGR")}));
      EXPECT_EQ(Column(r, 3), (V{"<null>", "0", "0", "1", "1"}));
      EXPECT_EQ(r[0][2], f.Name("EMP"));
      ASSERT_EQ(c->descs.size(), 13u);
      EXPECT_EQ(c->descs[9].type, ORA_CHAR); // COLLATION: null, then 'A'
      EXPECT_EQ(c->descs[9].size, 1);
    } else {
      EXPECT_EQ(Column(r, 5), (V{"<null>", f.Name("PK_GRADE")}));
    }
    // Without an owner the table row takes its owner from a single-row
    // sub-query, which BLAKE's EMP gives a second row.
    if (f.link.empty()) {
      // Run returns the error number instead of rows. The same text behind the link succeeds and
      // returns two rows.
      EXPECT_EQ(c->Run(Fill(kStatisticsUnique[form], {{"{obj}", obj}})), 1427);
    } else {
      EXPECT_EQ(c->Query(Fill(kStatisticsUnique[form], {{"{obj}", obj}})).size(), 2u);
    }
  }
  // The recount writes the dictionary: refused to a plain user, done for an administrator.
  std::string emp = Obj(kObjectEmp);
  std::string recount =
      "UPDATE sys.tab$ SET rowcnt = ( SELECT count(*) FROM SCOTT.EMP ) WHERE obj#=" + emp;
  // After the refusal the session still answers, and the object number still names SCOTT's EMP.
  EXPECT_EQ(c->Run(recount), 1031);
  EXPECT_EQ(c->Query("SELECT  ob.name, us.name FROM  sys.obj$ ob, sys.user$ us WHERE  ob.obj#=" +
                     emp + " AND us.user#=ob.owner#"),
            (Rows{{"EMP", "SCOTT"}}));
  // From here on the session runs as SYSTEM. The update then succeeds, and rowcnt takes the count
  // of SCOTT.EMP, which is 3.
  ASSERT_EQ(c->Logon("system", "manager"), 0);
  EXPECT_EQ(c->Run(recount), 0);
  EXPECT_EQ(c->One("SELECT rowcnt FROM sys.tab$ WHERE obj# = " + emp), "3");
  // Behind the link the writer is the link's user, SCOTT, who may not write
  // that database's dictionary.
  std::string remote = Obj(kObjectSalgradeLinked);
  EXPECT_EQ(c->Run("UPDATE sys.tab$@REMOTE SET rowcnt = ( SELECT count(*) FROM "
                   "SCOTT.SALGRADE@REMOTE ) WHERE obj#=" +
                   remote),
            1031);
  // The refused remote update leaves rowcnt NULL.
  EXPECT_EQ(c->One("SELECT rowcnt FROM sys.tab$@REMOTE WHERE obj# = " + remote), "<null>");
}

TEST_F(OraCatalog, PrimaryAndForeignKeysInEveryForm) {
  for (size_t form = 0; form < std::size(kForms); ++form) {
    const Form &f = kForms[form];
    bool local = f.link.empty();
    // Without a link, the pair is DEPT, whose primary key EMP references. With a link, it is
    // SALGRADE and EMP_GRADE.
    std::string pkt = local ? "DEPT" : "SALGRADE", pcol = local ? "DEPTNO" : "GRADE",
                pkn = local ? "PK_DEPT" : "PK_GRADE";
    std::string pko = Obj(local ? kObjectDept : kObjectSalgradeLinked),
                fko = Obj(local ? kObjectEmp : kObjectEmpGradeLinked);
    // Fills both placeholders: {pk} with the referenced table's number and {fk} with the
    // referencing table's number.
    auto text = [&](const char *const *texts) {
      return Fill(texts[form], {{"{pk}", pko}, {"{fk}", fko}});
    };
    Rows pk = c->Query(text(kPrimaryKey));
    EXPECT_EQ(pk, (Rows{{f.Q(), f.Name("SCOTT"), f.Name(pkt), f.Name(pcol), "1", f.Name(pkn)}}));
    if (local) {
      const Rows want{{"PROD", f.Name("SCOTT"), f.Name("DEPT"), f.Name("DEPTNO"), "PROD",
                       f.Name("SCOTT"), f.Name("EMP"), f.Name("DEPTNO"), "1", "1", "1",
                       f.Name("FK_DEPTNO"), f.Name("PK_DEPT")}};
      // All three variants must return the same single row: both tables given, only the
      // referencing table, and only the referenced table.
      EXPECT_EQ(c->Query(text(kForeignKeysBoth)), want);
      EXPECT_EQ(c->Query(text(kForeignKeysOfFk)), want);
      EXPECT_EQ(c->Query(text(kForeignKeysOfPk)), want);
    } else {
      // sys.ccol$ is read without the link, so the remote keys find no columns here.
      EXPECT_EQ(c->Run(text(kForeignKeysBoth)), 0);
    }
    // Without a blank between the last column and FROM no Oracle accepts the
    // plain form ("con2.nameFROM"); the quoted form ends in ")" and is valid.
    if (f.lower)
      EXPECT_EQ(c->Run(text(kForeignKeysNoBlank)), 0);
    else
      EXPECT_NE(c->Run(text(kForeignKeysNoBlank)), 0);
  }
}

// No listed object has number 0 or -1. The empty-result statements rely on 0 matching no object.
TEST_F(OraDict, InteractiveTestListing) {
  Rows r = c->Query("SELECT name, obj# FROM sys.obj$");
  EXPECT_GT(r.size(), 20u);
  for (const auto &row : r) {
    EXPECT_NE(row[1], "0");
    EXPECT_NE(row[1], "-1");
  }
}

TEST_F(OraDict, ObjectNumbersStayWhenTheSchemaChanges) {
  std::string before = c->One("SELECT obj# FROM sys.obj$ WHERE name = 'DEPT'");
  std::string tmp_no;
  // Creates, drops and recreates TMP to check that a dropped object's number is not handed out
  // again and that DEPT's number stays the same.
  ASSERT_EQ(c->Run("CREATE TABLE tmp (a NUMBER)"), 0);
  tmp_no = c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'");
  ASSERT_EQ(c->Run("DROP TABLE tmp"), 0);
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.obj$ WHERE name = 'TMP'"), "0");
  ASSERT_EQ(c->Run("CREATE TABLE tmp (a NUMBER)"), 0);
  EXPECT_NE(c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'"), tmp_no); // never reused
  EXPECT_EQ(c->One("SELECT obj# FROM sys.obj$ WHERE name = 'DEPT'"), before);
  // Three spellings of ADD: a parenthesized list, lowercase without parentheses, and a single
  // parenthesized column. New columns take the next col# in turn.
  ASSERT_EQ(c->Run("ALTER TABLE tmp ADD (b DATE, c VARCHAR2(5))"), 0);
  ASSERT_EQ(c->Run("alter table tmp add d varchar2(2)"), 0);
  ASSERT_EQ(c->Run("ALTER TABLE tmp ADD (e NUMBER(3))"), 0);
  Rows cols = c->Query("SELECT name, type#, length FROM sys.col$ WHERE obj# = " +
                       c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'") + " ORDER BY col#");
  // The lengths follow the declarations: VARCHAR2(5) gives 5, VARCHAR2(2) gives 2, and DATE gives
  // 7. NUMBER and NUMBER(3) both give 22, as for EMP's NUMBER columns.
  EXPECT_EQ(
      cols,
      (Rows{
          {"A", "2", "22"}, {"B", "12", "7"}, {"C", "1", "5"}, {"D", "1", "2"}, {"E", "2", "22"}}));
}
