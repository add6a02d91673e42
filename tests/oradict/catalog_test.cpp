// The catalog statements of the Oracle agent, in each of their forms
// (default, quoted names, through a database link), run on the dictionary.
#include "fixture.h"

#include <algorithm>

namespace {

// One form of the catalog texts: quoted names and an optional link.
struct Form {
  bool lower = false;
  std::string link;  // "" = local
  std::string Q() const { return link.empty() ? "PROD" : link; }
  std::string T(const std::string &t) const { return link.empty() ? t : t + "@" + link; }
  std::string N(const std::string &col) const {
    return lower ? "concat( '\"', concat( " + col + ", '\"' ) )" : col;
  }
  std::string Name(const std::string &v) const { return lower ? "\"" + v + "\"" : v; }
};

const Form kForms[] = {{false, ""}, {true, ""}, {false, "REMOTE"}, {true, "REMOTE"}};

std::string Tables(const Form &f, const std::string &types, const std::string &owner,
                   const std::string &table) {
  std::string s = "SELECT '" + f.Q() + "', " + f.N("us.name") + ", " + f.N("ob.name") +
                  ", DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM TABLE', "
                  "'TABLE' ), 'UNKNOWN' ), co.comment$ FROM " +
                  f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") +
                  " co WHERE " + types;
  if (!owner.empty()) s += "us.name LIKE '" + owner + "' ESCAPE '\\' AND ";
  if (!table.empty()) s += "ob.name LIKE '" + table + "' ESCAPE '\\' AND ";
  return s + "ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND "
             "co.col#(+) is null ORDER BY 4, 1, 2, 3";
}

std::string Columns(const Form &f, const std::string &owner, const std::string &table,
                    const std::string &column) {
  std::string cols1 = "'" + f.Q() + "', " + f.N("us.name") + ", " + f.N("ob.name") + ", " +
                      f.N("co.name") +
                      ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$";
  std::string cols2 = "'" + f.Q() + "', " + f.N("us1.name") + ", " + f.N("ob1.name") + ", " +
                      f.N("co.name") +
                      ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$";
  std::string s = "SELECT " + cols1 + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") + " ob, " +
                  f.T("sys.user$") + " us, " + f.T("sys.com$") + " cr";
  std::vector<std::string> conds;
  if (!owner.empty()) conds.push_back("us.name LIKE '" + owner + "' ESCAPE '\\'");
  if (!table.empty()) conds.push_back("ob.name LIKE '" + table + "' ESCAPE '\\'");
  if (!column.empty()) conds.push_back("co.name LIKE '" + column + "' ESCAPE '\\'");
  conds.push_back("ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = ob.obj# AND "
                  "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ");
  for (size_t i = 0; i < conds.size(); ++i) s += (i ? " AND " : " WHERE ") + conds[i];
  s += "UNION ALL SELECT " + cols2 + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") + " ob1, " +
       f.T("sys.user$") + " us1, " + f.T("sys.com$") + " cr WHERE ";
  if (!table.empty()) s += "ob1.name LIKE '" + table + "' ESCAPE '\\' AND ";
  s += "ob1.type IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM " + f.T("sys.obj$") +
       " ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM " + f.T("sys.syn$") +
       " sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM " + f.T("sys.user$") +
       " us2 WHERE us2.name IN ( SELECT sy.owner FROM " + f.T("sys.syn$") +
       " sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND ";
  if (!owner.empty())
    s += "ob1.owner# IN ( SELECT us3.user# FROM " + f.T("sys.user$") + " us3 WHERE us3.name LIKE '" +
         owner + "' ESCAPE '\\' ) AND ";
  if (!column.empty()) s += "co.name LIKE '" + column + "' ESCAPE '\\' AND ";
  return s + "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3";
}

std::string Procedures(const Form &f, const std::string &pattern) {
  std::string s = "SELECT '" + f.Q() + "', " + f.N("us.name") + ", concat( ob.name, ';0' ), null, null, "
                  "null, co.comment$, decode( ob.type, 7, 1, 8, 2, 0 ) FROM " +
                  f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") +
                  " co WHERE ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) = ob.obj#";
  if (!pattern.empty()) s += " AND ob.name LIKE '" + pattern + "' ESCAPE '\\'";
  s += " UNION ALL SELECT '" + f.Q() + "', " + f.N("us.name") +
       ", concat( ob.name, concat( '.', concat( ar.procedure$, concat( ';', to_char(ar.overload#))))), "
       "null, null, null, null, decode( ar.position, 0, 2, 1 ) FROM " +
       f.T("sys.obj$") + " ob, " + f.T("sys.procedure$") + " pr, " + f.T("sys.user$") + " us, " +
       f.T("sys.argument$") +
       " ar WHERE ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# AND ar.obj# = ob.obj# "
       "AND ar.sequence# = 1";
  if (!pattern.empty())
    s += " AND concat( ob.name, concat( '.', ar.procedure$ ) ) LIKE '" + pattern + "' ESCAPE '\\'";
  return s + " ORDER BY 2, 3";
}

std::string ProcedureColumns(const Form &f, const std::string &object, const std::string &proc,
                             const std::string &owner, int overload) {
  std::string name = proc.empty()
                         ? "concat(ob.name,concat(';',to_char(ar.overload#)))"
                         : "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#)))))";
  std::string s = "SELECT '" + f.Q() + "', " + f.N("us.name") + ", " + name +
                  ", NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE */, "
                  "DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 1, 4 /* PARAM_OUTPUT */, 2, 5 /* "
                  "PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ ) ), ar.type, 'TYPE_NAME', "
                  "ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position FROM " +
                  f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.argument$") +
                  " ar WHERE ob.name = '" + object;
  if (!proc.empty()) s += "' AND ar.procedure$ = '" + proc;
  if (!owner.empty()) s += "' AND us.name = '" + owner;
  s += "' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE '\\' )";
  return s + " AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# = " +
         std::to_string(overload) + " ORDER BY 2, 3, 5, 13";
}

std::string TypeInfo(int sqltype) {
  struct Row {
    const char *name;
    int type;
    const char *rest;
  };
  // ' = '''' ; n = numeric null ; null = SQL null
  const char *nn = "decode( 1, 0, 0, null )";
  (void)nn;
  static const Row rows[] = {
      {"CHAR", 1, "255, '''', '''', '(length)', 1, 1, 3, N, 0, N, 'CHAR', N, N"},
      {"DATE", 11, "19, '''', '''', null, 1, 0, 3, N, 0, N, 'DATE', 0, 0"},
      {"FLOAT", 2, "126, null, null, '(length)', 1, 0, 3, 0, 0, 0, 'FLOAT', N, N"},
      {"FLOAT(23)", 7, "23, null, null, null, 1, 0, 3, 0, 0, 0, 'FLOAT', N, N"},
      {"FLOAT(49)", 8, "49, null, null, null, 1, 0, 3, 0, 0, 0, 'FLOAT', N, N"},
      {"INTEGER", -5, "38, null, null, null, 1, 0, 3, 0, 0, 0, 'INTEGER', N, N"},
      {"LONG RAW", -4, "2147483647, '''', '''', null, 1, 1, 1, N, 0, N, 'LONG RAW', N, N"},
      {"LONG VARCHAR", -1, "2147483647, '''', '''', null, 1, 1, 1, N, 0, N, 'LONG VARCHAR', N, N"},
      {"MLSLABEL", 12, "2000, '''', '''', null, 1, 0, 3, N, 0, N, 'MLSLABEL', N, N"},
      {"NUMERIC", 2, "38, null, null, '(precision)', 1, 0, 3, 0, 0, 0, 'NUMERIC', N, N"},
      {"NUMBER", 2, "38, null, null, '(precision,scale)', 1, 0, 3, 0, 0, 0, 'NUMBER', 0, 37"},
      {"NUMBER(3)", -6, "3, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', N, N"},
      {"NUMBER(5)", 5, "5, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', N, N"},
      {"NUMBER(10)", 4, "10, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', N, N"},
      {"RAW", -3, "255, '''', '''', '(length)', 1, 1, 3, N, 0, N, 'RAW', N, N"},
      {"ROWID", 1, "18, '''', '''', null, 1, 0, 3, N, 0, N, 'ROWID', N, N"},
      {"VARCHAR2", 12, "2000, '''', '''', '(length)', 1, 1, 3, N, 0, N, 'VARCHAR2', N, N"},
  };
  std::string s = "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, "
                  "0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.obj$ "
                  "WHERE OBJ#=0 ";
  for (const Row &r : rows) {
    if (sqltype != 0 && r.type != sqltype) continue;
    std::string rest = r.rest;
    for (size_t p; (p = rest.find('N')) != std::string::npos;) rest.replace(p, 1, "decode( 1, 0, 0, null )");
    s += "UNION ALL SELECT '" + std::string(r.name) + "', " + std::to_string(r.type) + ", " + rest +
         " FROM sys.dual ";
  }
  return s + "ORDER BY 2, 1";
}

std::vector<std::string> Column(const Rows &r, size_t i) {
  std::vector<std::string> v;
  for (const auto &row : r) v.push_back(row.at(i));
  return v;
}

using V = std::vector<std::string>;

}  // namespace

TEST_F(OraDict, TableListsQualifiersOwnersAndTypes) {
  EXPECT_EQ(Column(c->Query("SELECT 'PROD', null, null, null, null FROM dual UNION ALL SELECT lk.name, "
                            "null, null, null, null FROM sys.link$ lk ORDER BY 1"),
                   0),
            (V{"EVIL", "NOWHERE", "PROD", "REMOTE"}));
  for (bool lower : {false, true}) {
    Form f{lower, ""};
    Rows r = c->Query("SELECT null, " + f.N("us.name") +
                      ", null, null, null FROM sys.user$ us WHERE us.name <> '_NEXT_USER' ORDER BY 2");
    EXPECT_EQ(Column(r, 1), (V{f.Name("BLAKE"), f.Name("PUBLIC"), f.Name("SCOTT"), f.Name("SYS"),
                               f.Name("SYSTEM")}));
  }
  Rows t = c->Query(
      "SELECT null, null, null, 'SYNONYM', null FROM DUAL UNION ALL SELECT null, null, null, "
      "'SYSTEM TABLE', null FROM DUAL UNION ALL SELECT null, null, null, 'TABLE', null FROM DUAL UNION "
      "ALL SELECT null, null, null, 'VIEW', null FROM DUAL");
  EXPECT_EQ(Column(t, 3), (V{"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}));
  // The type column is sized over all four branches.
  ASSERT_EQ(c->descs.size(), 5u);
  EXPECT_EQ(c->descs[3].size, 12);
}

TEST_F(OraDict, TablesInEveryForm) {
  struct Case {
    std::string types, owner, table;
    V local_names, remote_names;
  };
  const Case cases[] = {
      {"ob.type in ( 2, 4, 5 ) AND ", "SCOTT", "", {"EMPLOYEES", "DEPT", "EMP", "EMP_V"}, {"EMP_GRADE", "SALGRADE"}},
      {"( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ", "", "EMP%", {"EMP", "EMP", "EMP_V"}, {"EMP_GRADE"}},
      {"( ob.type in ( 20 ) ) AND ", "", "", {}, {}},
      {"( ob.type in ( 2 ) AND ob.owner# = 0 ) AND ", "", "DUAL", {"DUAL"}, {"DUAL"}},
      {"ob.type in ( 2, 4, 5 ) AND ", "%", "SAL%", {}, {"SALGRADE"}},
  };
  for (const Form &f : kForms)
    for (const Case &k : cases) {
      std::string sql = Tables(f, k.types, k.owner, k.table);
      Rows r = c->Query(sql);
      V want;
      for (const std::string &n : f.link.empty() ? k.local_names : k.remote_names) want.push_back(f.Name(n));
      EXPECT_EQ(Column(r, 2), want) << sql;
      for (const auto &row : r) EXPECT_EQ(row[0], f.Q());
      if (f.link.empty() && k.owner == "SCOTT") {
        EXPECT_EQ(r[2][3], "TABLE");
        EXPECT_EQ(r[2][4], "Employees");  // comment through the outer join
        EXPECT_EQ(r[0][4], "<null>");     // no comment: NULL, row kept
        // Describe: qualifier literal, names, type text sized by its longest result.
        ASSERT_EQ(c->descs.size(), 5u);
        EXPECT_EQ(c->descs[0].type, ORA_CHAR);
        EXPECT_EQ(c->descs[0].size, 4);
        EXPECT_EQ(c->descs[1].type, ORA_VARCHAR2);
        EXPECT_EQ(c->descs[1].size, f.lower ? 32 : 30);
        EXPECT_EQ(c->descs[3].size, 12);
        EXPECT_EQ(c->descs[4].size, 2000);
      }
      if (!f.link.empty() && k.owner == "%") {
        EXPECT_EQ(r[0][4], "Grades");
      }
    }
}

TEST_F(OraDict, ColumnsInEveryForm) {
  for (const Form &f : kForms) {
    if (f.link.empty()) {
      Rows r = c->Query(Columns(f, "SCOTT", "EMP%", ""));
      // EMP (14 columns), EMPLOYEES (the same through the synonym), EMP_V (2).
      ASSERT_EQ(r.size(), 30u) << c->last.sql;
      EXPECT_EQ(r[0][2], f.Name("EMP"));
      EXPECT_EQ(r[14][2], f.Name("EMPLOYEES"));
      EXPECT_EQ(r[28][2], f.Name("EMP_V"));
      Rows s = c->Query(Columns(f, "SCOTT", "EMP", "SAL"));
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s[0], (V{"PROD", f.Name("SCOTT"), f.Name("EMP"), f.Name("SAL"), "2", "TYPE_NAME", "7",
                         "22", "2", "10", "0", "Monthly salary"}));
      Rows k = c->Query(Columns(f, "", "EMP", "EMPNO"));
      ASSERT_EQ(k.size(), 1u);
      EXPECT_EQ(k[0][10], "1");  // NOT NULL
      ASSERT_EQ(c->descs.size(), 12u);
      EXPECT_EQ(c->descs[5].type, ORA_CHAR);  // 'TYPE_NAME'
      EXPECT_EQ(c->descs[6].type, ORA_NUMBER);
    } else {
      Rows r = c->Query(Columns(f, "SCOTT", "SALGRADE", "%"));
      V names = Column(r, 3);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (V{f.Name("GRADE"), f.Name("HISAL"), f.Name("LOSAL")}));
    }
  }
}

TEST_F(OraDict, ColumnTypesAsStored) {
  // type#, length, precision, scale, null$ of each Oracle type.
  Rows r = c->Query(
      "SELECT co.name, co.type#, co.length, co.precision, co.scale, co.null$ FROM sys.col$ co, sys.obj$ ob, "
      "sys.user$ us WHERE us.name = 'SCOTT' AND ob.owner# = us.user# AND ob.name = 'EMP' AND "
      "co.obj# = ob.obj# ORDER BY co.col#");
  const V want[] = {
      {"EMPNO", "2", "22", "4", "0", "1"},     {"ENAME", "1", "10", "<null>", "<null>", "0"},
      {"JOB", "96", "9", "<null>", "<null>", "0"}, {"MGR", "2", "22", "4", "0", "0"},
      {"HIREDATE", "12", "7", "<null>", "<null>", "0"}, {"SAL", "2", "22", "7", "2", "0"},
      {"COMM", "2", "22", "49", "<null>", "0"}, {"DEPTNO", "2", "22", "2", "0", "0"},
      {"NOTES", "8", "0", "<null>", "<null>", "0"}, {"PHOTO", "24", "0", "<null>", "<null>", "0"},
      {"CODE", "23", "8", "<null>", "<null>", "0"}, {"RID", "11", "18", "<null>", "<null>", "0"},
      {"RATIO", "2", "22", "126", "<null>", "0"}, {"LABEL", "106", "255", "<null>", "<null>", "0"},
  };
  ASSERT_EQ(r.size(), std::size(want));
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], want[i]);
}

TEST_F(OraDict, TypeInformation) {
  Rows all = c->Query(TypeInfo(0));
  EXPECT_EQ(all.size(), 17u);
  EXPECT_EQ(all.front()[0], "NUMBER(3)");  // ordered by type, then name
  EXPECT_EQ(all.back()[0], "VARCHAR2");
  Rows num = c->Query(TypeInfo(2));
  EXPECT_EQ(Column(num, 0), (V{"FLOAT", "NUMBER", "NUMERIC"}));
  EXPECT_EQ(num[0][3], "<null>");
  EXPECT_EQ(num[1][13], "0");
  EXPECT_EQ(Column(c->Query(TypeInfo(1)), 0), (V{"CHAR", "ROWID"}));
  EXPECT_EQ(c->Query(TypeInfo(1))[0][3], "'");
  EXPECT_TRUE(c->Query(TypeInfo(99)).empty());
  ASSERT_EQ(c->descs.size(), 15u);
  EXPECT_EQ(c->descs[9].type, ORA_NUMBER);  // decode( 1, 0, 0, null )
}

TEST_F(OraDict, ProceduresAndTheirColumns) {
  for (const Form &f : {kForms[0], kForms[1]}) {
    Rows r = c->Query(Procedures(f, ""));
    EXPECT_EQ(Column(r, 2), (V{"FIRE;0", "PAYROLL.RAISE;1", "PAYROLL.RAISE;2", "PAYROLL.TOTAL;0"}));
    EXPECT_EQ(Column(r, 7), (V{"1", "1", "1", "2"}));
    EXPECT_EQ(r[0][6], "Ends a contract");
    EXPECT_EQ(r[0][1], f.Name("SCOTT"));
    EXPECT_EQ(Column(c->Query(Procedures(f, "PAYROLL.T%")), 2), (V{"PAYROLL.TOTAL;0"}));
    Rows a = c->Query(ProcedureColumns(f, "PAYROLL", "TOTAL", "SCOTT", 0));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0][3], "DEPTNO");
    EXPECT_EQ(a[0][4], "1");
    EXPECT_EQ(a[1][3], "RET_VALUE");
    EXPECT_EQ(a[1][4], "5");
    Rows o = c->Query(ProcedureColumns(f, "PAYROLL", "RAISE", "", 2));
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0][2], "PAYROLL.RAISE;2");
    EXPECT_EQ(o[0][4], "4");
    EXPECT_EQ(c->Query(ProcedureColumns(f, "FIRE", "", "SCOTT", 0)).size(), 1u);
  }
  Rows remote = c->Query(Procedures(kForms[2], ""));
  EXPECT_TRUE(remote.empty());
}

TEST_F(OraDict, ObjectNumberLookupFollowsSynonyms) {
  for (const Form &f : {kForms[0], kForms[2]}) {
    std::string table = f.link.empty() ? "EMPLOYEES" : "SALGRADE";
    Rows r = c->Query("SELECT  obj#, type FROM  " + f.T("sys.obj$") + " WHERE  name = '" + table +
                      "' AND type IN ( 2, 4, 5 ) AND owner# in ( SELECT user# FROM " + f.T("sys.user$") +
                      " WHERE name = 'SCOTT' )");
    ASSERT_EQ(r.size(), 1u);
    if (!f.link.empty()) {
      EXPECT_EQ(r[0][1], "2");
      continue;
    }
    EXPECT_EQ(r[0][1], "5");
    std::string syn = r[0][0];
    Rows t = c->Query("SELECT ob.obj#, ob.type FROM   sys.obj$ ob WHERE   ob.name IN ( SELECT sy.name FROM "
                      "sys.syn$ sy WHERE sy.obj# = " + syn +
                      " ) AND   ob.owner# IN ( SELECT us.user# FROM sys.user$ us WHERE us.name IN ( SELECT "
                      "sy.owner FROM sys.syn$ sy WHERE sy.obj# = " + syn + " ) )");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0][1], "2");
    EXPECT_EQ(t[0][0], c->One("SELECT obj# FROM sys.obj$ WHERE name = 'EMP' AND type = 2 AND owner# = "
                              "(SELECT user# FROM sys.user$ WHERE name = 'SCOTT')"));
    // Empty results come from object 0, which does not exist.
    EXPECT_TRUE(c->Query("SELECT  null, null, null, null, null, null FROM  sys.obj$ ob WHERE  ob.obj# = 0").empty());
  }
}

class OraCatalog : public OraDict {
 protected:
  // Object number of a table of SCOTT, as the lookup finds it.
  std::string Obj(const Form &f, const std::string &name) {
    return c->One("SELECT  obj#, type FROM  " + f.T("sys.obj$") + " WHERE  name = '" + name +
                  "' AND type IN ( 2, 4, 5 ) AND owner# in ( SELECT user# FROM " + f.T("sys.user$") +
                  " WHERE name = 'SCOTT' )");
  }
};

TEST_F(OraCatalog, SpecialColumnsInEveryForm) {
  for (const Form &f : kForms) {
    std::string table = f.link.empty() ? "EMP" : "SALGRADE", key = f.link.empty() ? "EMPNO" : "GRADE";
    std::string obj = Obj(f, table);
    ASSERT_FALSE(obj.empty());
    auto cand = [&](const std::string &cond, bool index, const std::string &sel, int nullable) {
      std::string s = "SELECT  " + sel + " FROM  " + f.T("sys.col$") + " co WHERE  (co.obj#,co.col#) IN ";
      s += index ? "( SELECT ic.bo#, ic.col# FROM " + f.T("sys.icol$") + " ic WHERE ic.obj# IN ( SELECT id.obj# FROM " +
                       f.T("sys.ind$") + " id WHERE "
                 : "( SELECT cc.obj#, cc.col# FROM " + f.T("sys.ccol$") + " cc WHERE cc.con# IN ( SELECT cd.con# FROM " +
                       f.T("sys.cdef$") + " cd WHERE ";
      s += cond + " ) )";
      return s + (nullable ? " ORDER BY co.null$ DESC" : " AND co.null$ = 1");
    };
    const std::string cols = "2, " + f.N("co.name") + ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 1";
    const std::string one = "id.bo#=" + obj + " AND id.cols=1 AND id.unique$=1 AND rownum < 2";
    EXPECT_EQ(c->One(cand(one, true, "count(*)", 1)), "1");
    Rows r = c->Query(cand(one, true, cols, 1));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], f.Name(key));
    EXPECT_EQ(r[0][6], f.link.empty() ? "0" : "<null>");
    EXPECT_EQ(c->descs[1].type, ORA_VARCHAR2);
    // With nullable 0 only NOT NULL key columns count.
    EXPECT_EQ(c->One(cand("id.bo#=" + obj + " AND id.unique$=1 AND rownum < 2", true, "count(*)", 0)), "1");
    EXPECT_EQ(c->One(cand("cd.obj#=" + obj + " AND cd.cols=1 AND cd.type=3", false, "count(*)", 1)), "0");
    EXPECT_EQ(c->One(cand("cd.obj#=" + obj + " AND cd.type=3", false, "count(*)", 1)), "0");
    Rows rowid = c->Query("SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  " + f.T("sys.obj$") +
                          " ob WHERE  ob.obj# = " + obj);
    EXPECT_EQ(rowid, (Rows{{"2", "ROWID", "11", "TYPE_NAME", "16", "16", "0", "2"}}));
    EXPECT_EQ(c->descs[1].type, ORA_CHAR);
    EXPECT_EQ(c->descs[1].size, 5);
    EXPECT_TRUE(c->Query("SELECT  null, " + f.N("co.name") + ", co.type#, 'TYPE_NAME', co.precision, co.length, "
                         "co.scale, 1 FROM  " + f.T("sys.col$") + " co WHERE  co.obj# = " + obj +
                         " AND  co.col# IN ( SELECT tc.col# FROM " + f.T("sys.triggercol$") +
                         " tc WHERE tc.type IN (9,13) AND tc.obj# IN ( SELECT tr.obj# FROM " + f.T("sys.trigger$") +
                         " tr WHERE tr.baseobject = " + obj + " ) ) AND co.null$ = 1")
                    .empty());
  }
  // A table without unique keys has no candidate: the ROWID row answers.
  std::string bonus = c->One("SELECT obj# FROM sys.obj$ WHERE name = 'BONUS'");
  EXPECT_EQ(c->One("SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, ic.col# FROM "
                   "sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE id.bo#=" + bonus +
                   " AND id.unique$=1 AND rownum < 2 ) ) ORDER BY co.null$ DESC"),
            "0");
}

TEST_F(OraCatalog, StatisticsInEveryFormAndRecount) {
  for (const Form &f : kForms) {
    std::string table = f.link.empty() ? "EMP" : "SALGRADE";
    std::string obj = Obj(f, table);
    auto stats = [&](const std::string &tab_cond, const std::string &owner_cond, bool unique_only) {
      std::string q = "'" + f.Q() + "', " + f.N("us.name") + ", '" + f.Name(table) + "', ";
      return "SELECT  " + q + "decode( ta.obj#, -1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, "
             "null, ta.rowcnt, null, null FROM  " + f.T("sys.tab$") + " ta, " + f.T("sys.user$") +
             " us WHERE  ta.obj# = " + obj + " " + tab_cond + " UNION ALL SELECT  " + q +
             "decode( id.unique$, 0, 1, 1, 0, null ), null, " + f.N("ob.name") + ", 3, ic.pos#, " + f.N("co.name") +
             ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.user$") + " us, " + f.T("sys.obj$") +
             " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " + f.T("sys.col$") + " co WHERE " +
             owner_cond + "  id.bo# = " + obj +
             " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col#" +
             (unique_only ? " AND id.unique$ <> 0" : "") + " UNION ALL SELECT " + q + "0, null, " + f.N("ob.name") +
             ", decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, " + f.N("co.name") +
             ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.obj$") + " ob, " + f.T("sys.clu$") +
             " cl, " + f.T("sys.col$") + " co, " + f.T("sys.user$") + " us, " + f.T("sys.ind$") + " id, " +
             f.T("sys.icol$") + " ic, " + f.T("sys.tab$") + " ta WHERE " + owner_cond + "  ta.obj# = " + obj +
             " AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND ic.obj# = id.obj# AND "
             "co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, 5, 6, 8";
    };
    Rows r = c->Query(stats("AND us.name = 'SCOTT'", "us.name = 'SCOTT' AND ", false));
    if (f.link.empty()) {
      ASSERT_EQ(r.size(), 5u) << c->last.sql;
      EXPECT_EQ(Column(r, 5), (V{"<null>", f.Name("EMP_ENAME"), f.Name("PK_EMP"), f.Name("EMP_JOB"), f.Name("EMP_JOB")}));
      EXPECT_EQ(Column(r, 8), (V{"<null>", f.Name("ENAME"), f.Name("EMPNO"), f.Name("JOB"), f.Name("MGR")}));
      EXPECT_EQ(Column(r, 3), (V{"<null>", "0", "0", "1", "1"}));
      EXPECT_EQ(r[0][2], f.Name("EMP"));
      ASSERT_EQ(c->descs.size(), 13u);
      EXPECT_EQ(c->descs[9].type, ORA_CHAR);  // COLLATION: null, then 'A'
      EXPECT_EQ(c->descs[9].size, 1);
    } else {
      EXPECT_EQ(Column(r, 5), (V{"<null>", f.Name("PK_GRADE")}));
    }
    Rows u = c->Query(stats("AND us.user# = ( SELECT ob.owner# FROM " + f.T("sys.obj$") + " ob WHERE ob.name = '" +
                                table + "' )",
                            "us.user# IN ( SELECT ob2.owner# FROM " + f.T("sys.obj$") + " ob2 WHERE ob2.name = '" +
                                table + "' ) AND ",
                            true));
    EXPECT_EQ(u.size(), f.link.empty() ? 5u : 2u);  // BLAKE owns an EMP too: index rows come once per owner
  }
  // The recount writes the dictionary: refused to a plain user, done for an administrator.
  std::string emp = Obj(kForms[0], "EMP");
  std::string recount = "UPDATE sys.tab$ SET rowcnt = ( SELECT count(*) FROM SCOTT.EMP ) WHERE obj#=" + emp;
  EXPECT_EQ(c->Run(recount), 1031);
  EXPECT_EQ(c->Query("SELECT  ob.name, us.name FROM  sys.obj$ ob, sys.user$ us WHERE  ob.obj#=" + emp +
                     " AND us.user#=ob.owner#"),
            (Rows{{"EMP", "SCOTT"}}));
  ASSERT_EQ(c->Logon("system", "manager"), 0);
  EXPECT_EQ(c->Run(recount), 0);
  EXPECT_EQ(c->One("SELECT rowcnt FROM sys.tab$ WHERE obj# = " + emp), "3");
  std::string remote = Obj(kForms[2], "SALGRADE");
  EXPECT_EQ(c->Run("UPDATE sys.tab$@REMOTE SET rowcnt = ( SELECT count(*) FROM SCOTT.SALGRADE@REMOTE ) WHERE obj#=" +
                   remote),
            0);
  EXPECT_EQ(c->One("SELECT rowcnt FROM sys.tab$@REMOTE WHERE obj# = " + remote), "2");
}

TEST_F(OraCatalog, PrimaryAndForeignKeysInEveryForm) {
  for (const Form &f : kForms) {
    std::string pkt = f.link.empty() ? "DEPT" : "SALGRADE", fkt = f.link.empty() ? "EMP" : "EMP_GRADE";
    std::string pcol = f.link.empty() ? "DEPTNO" : "GRADE", pkn = f.link.empty() ? "PK_DEPT" : "PK_GRADE";
    std::string pko = Obj(f, pkt), fko = Obj(f, fkt);
    Rows pk = c->Query("SELECT  '" + f.Q() + "', " + f.N("us.name") + ", '" + f.Name(pkt) + "', " + f.N("co.name") +
                       ", ic.pos#, " + f.N("ob.name") + " FROM  " + f.T("sys.user$") + " us, " + f.T("sys.obj$") +
                       " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " + f.T("sys.col$") + " co, " +
                       f.T("sys.cdef$") + " cd WHERE  us.user# IN ( SELECT ob2.owner# FROM " + f.T("sys.obj$") +
                       " ob2 WHERE ob2.name = '" + pkt + "' ) AND cd.con# IN ( SELECT con.con# FROM " +
                       f.T("sys.con$") + " con WHERE con.name = ob.name ) AND cd.type = 2 AND id.bo# = " + pko +
                       " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ic.bo# AND co.col# = ic.col# AND "
                       "id.unique$ = 1");
    EXPECT_EQ(pk, (Rows{{f.Q(), f.Name("SCOTT"), f.Name(pkt), f.Name(pcol), "1", f.Name(pkn)}}));
    auto fk = [&](const std::string &where, const std::string &order, bool blank) {
      return "SELECT '" + f.Q() + "', " + f.N("us2.name") + ", " + f.N("ob2.name") + ", " + f.N("co2.name") + ", '" +
             f.Q() + "', " + f.N("us1.name") + ", " + f.N("ob1.name") + ", " + f.N("co1.name") +
             ", ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), " + f.N("con1.name") + ", " +
             f.N("con2.name") + std::string(blank ? " " : "") + "FROM " + f.T("sys.cdef$") + " cd, " +
             f.T("sys.obj$") + " ob1, " + f.T("sys.user$") + " us1, " + f.T("sys.col$") + " co1, " +
             f.T("sys.con$") + " con1, " + f.T("sys.icol$") + " ic, " + f.T("sys.obj$") + " ob2, " +
             f.T("sys.user$") + " us2, " + f.T("sys.col$") + " co2, " + f.T("sys.con$") + " con2 " + where +
             " AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# AND co1.obj# = cd.obj# AND "
             "co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND "
             "ob2.obj# = cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND "
             "con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY " + order;
    };
    const std::string both = "WHERE cd.obj# = " + fko + " AND cd.robj# = " + pko;
    const std::string fk_only = "WHERE cd.obj# = " + fko + " AND cd.robj# IS NOT NULL";
    const std::string pk_only = "WHERE cd.robj# = " + pko;
    if (f.link.empty()) {
      const Rows want{{"PROD", f.Name("SCOTT"), f.Name("DEPT"), f.Name("DEPTNO"), "PROD", f.Name("SCOTT"), f.Name("EMP"),
                       f.Name("DEPTNO"), "1", "1", "1", f.Name("FK_DEPTNO"), f.Name("PK_DEPT")}};
      EXPECT_EQ(c->Query(fk(both, "5, 6, 7, 9", true)), want);
      EXPECT_EQ(c->Query(fk(fk_only, "1, 2, 3, 9", true)), want);
      EXPECT_EQ(c->Query(fk(pk_only, "5, 6, 7, 9", true)), want);
    } else {
      // sys.ccol$ is read without the link, so the remote keys find no columns here.
      EXPECT_EQ(c->Run(fk(both, "5, 6, 7, 9", true)), 0);
    }
    // Without a blank between the last column and FROM no Oracle accepts the
    // plain form ("con2.nameFROM"); the quoted form ends in ")" and is valid.
    if (f.lower)
      EXPECT_EQ(c->Run(fk(pk_only, "5, 6, 7, 9", false)), 0);
    else
      EXPECT_NE(c->Run(fk(pk_only, "5, 6, 7, 9", false)), 0);
  }
}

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
  ASSERT_EQ(c->Run("CREATE TABLE tmp (a NUMBER)"), 0);
  tmp_no = c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'");
  ASSERT_EQ(c->Run("DROP TABLE tmp"), 0);
  EXPECT_EQ(c->One("SELECT count(*) FROM sys.obj$ WHERE name = 'TMP'"), "0");
  ASSERT_EQ(c->Run("CREATE TABLE tmp (a NUMBER)"), 0);
  EXPECT_NE(c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'"), tmp_no);  // never reused
  EXPECT_EQ(c->One("SELECT obj# FROM sys.obj$ WHERE name = 'DEPT'"), before);
  ASSERT_EQ(c->Run("ALTER TABLE tmp ADD (b DATE, c VARCHAR2(5))"), 0);
  ASSERT_EQ(c->Run("alter table tmp add d varchar2(2)"), 0);
  ASSERT_EQ(c->Run("ALTER TABLE tmp ADD (e NUMBER(3))"), 0);
  Rows cols = c->Query("SELECT name, type#, length FROM sys.col$ WHERE obj# = " +
                       c->One("SELECT obj# FROM sys.obj$ WHERE name = 'TMP'") + " ORDER BY col#");
  EXPECT_EQ(cols, (Rows{{"A", "2", "22"}, {"B", "12", "7"}, {"C", "1", "5"}, {"D", "1", "2"}, {"E", "2", "22"}}));
}
