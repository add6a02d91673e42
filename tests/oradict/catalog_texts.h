// The catalog statement texts of the Oracle agent, in each of their forms
// (default, quoted names, through a database link), built for the test
// schema of fixture.h.  Shared by the dictionary tests and the tests of the
// call layer, which run the same texts through the Oracle calls.
#ifndef ZOR_TESTS_ORADICT_CATALOG_TEXTS_H
#define ZOR_TESTS_ORADICT_CATALOG_TEXTS_H

#include <string>
#include <vector>

namespace catalog {

// One form of the catalog texts: quoted names and an optional link.
struct Form {
  // When true, the texts ask for each name column wrapped in double quotes: N and Name add the
  // quotes, and the second and fourth entries of kForms use this.
  bool lower = false;
  // Database link the texts read through; when empty they read the local dictionary tables and
  // report PROD as the qualifier.
  std::string link; // "" = local
  // Qualifier literal placed in the first select column of the catalog texts: "PROD" locally,
  // otherwise the link itself, e.g. "REMOTE" for the third and fourth forms.
  std::string Q() const { return link.empty() ? "PROD" : link; }
  // With link "REMOTE", T("sys.obj$") gives "sys.obj$@REMOTE"; locally the table name comes back
  // unchanged.
  std::string T(const std::string &t) const { return link.empty() ? t : t + "@" + link; }
  // In the quoted form the column expression goes inside two nested concat calls that put a double
  // quote on each side, so N("us.name") yields concat( '"', concat( us.name, '"' ) ); otherwise
  // the expression is returned as given.
  std::string N(const std::string &col) const {
    return lower ? "concat( '\"', concat( " + col + ", '\"' ) )" : col;
  }
  // Same quoting as N, but done in C++ on a value that is written into the text as a literal:
  // Name("EMP") gives "EMP" inside double quotes in the quoted form.
  std::string Name(const std::string &v) const { return lower ? "\"" + v + "\"" : v; }
};

// The four forms in a fixed order: plain local, quoted local, plain through REMOTE, quoted through
// REMOTE, so a test can loop over every combination.
inline const Form kForms[] = {{false, ""}, {true, ""}, {false, "REMOTE"}, {true, "REMOTE"}};

// types is pasted right after WHERE, and the next condition follows it with no separator, so it
// must be empty or end with "AND ". Owner and table go into LIKE literals with a backslash escape,
// and an empty one drops its condition. The DECODE maps object type 4 to VIEW and 5 to SYNONYM. It
// maps 2 to SYSTEM TABLE when owner# is 0 and to TABLE otherwise. The outer join on com$ with a
// null col# brings the object's own comment or null. Rows sort by that type text, then qualifier,
// owner and name.
inline std::string Tables(const Form &f, const std::string &types, const std::string &owner,
                          const std::string &table) {
  std::string s =
      "SELECT '" + f.Q() + "', " + f.N("us.name") + ", " + f.N("ob.name") +
      ", DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM TABLE', "
      "'TABLE' ), 'UNKNOWN' ), co.comment$ FROM " +
      f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") + " co WHERE " +
      types;
  if (!owner.empty()) s += "us.name LIKE '" + owner + "' ESCAPE '\\' AND ";
  if (!table.empty()) s += "ob.name LIKE '" + table + "' ESCAPE '\\' AND ";
  return s + "ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND "
             "co.col#(+) is null ORDER BY 4, 1, 2, 3";
}

// Two branches are joined by UNION ALL. The first lists the columns of tables and views (types 2
// and 4) under their own owner and name. The second takes each synonym (type 5) and lists the
// columns of the table or view that its syn$ row names by name and owner. Those columns are
// reported under the synonym's owner and name, through us1 and ob1.
inline std::string Columns(const Form &f, const std::string &owner, const std::string &table,
                           const std::string &column) {
  std::string cols1 =
      "'" + f.Q() + "', " + f.N("us.name") + ", " + f.N("ob.name") + ", " + f.N("co.name") +
      ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$";
  std::string cols2 =
      "'" + f.Q() + "', " + f.N("us1.name") + ", " + f.N("ob1.name") + ", " + f.N("co.name") +
      ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$";
  std::string s = "SELECT " + cols1 + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") +
                  " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") + " cr";
  // Conditions are gathered first so that the first one gets " WHERE " and each later one " AND ",
  // whichever patterns are empty.
  std::vector<std::string> conds;
  if (!owner.empty()) conds.push_back("us.name LIKE '" + owner + "' ESCAPE '\\'");
  if (!table.empty()) conds.push_back("ob.name LIKE '" + table + "' ESCAPE '\\'");
  if (!column.empty()) conds.push_back("co.name LIKE '" + column + "' ESCAPE '\\'");
  // The trailing blank matters: the next text appended begins with "UNION ALL" and has no leading
  // blank of its own.
  conds.push_back("ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = ob.obj# AND "
                  "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ");
  for (size_t i = 0; i < conds.size(); ++i) s += (i ? " AND " : " WHERE ") + conds[i];
  s += "UNION ALL SELECT " + cols2 + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") +
       " ob1, " + f.T("sys.user$") + " us1, " + f.T("sys.com$") + " cr WHERE ";
  // In the synonym branch the table pattern is matched against the synonym's own name, not against
  // the name of the object it stands for.
  if (!table.empty()) s += "ob1.name LIKE '" + table + "' ESCAPE '\\' AND ";
  s += "ob1.type IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM " + f.T("sys.obj$") +
       " ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM " + f.T("sys.syn$") +
       " sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM " +
       f.T("sys.user$") + " us2 WHERE us2.name IN ( SELECT sy.owner FROM " + f.T("sys.syn$") +
       " sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND ";
  // The owner pattern selects the synonym's owner through a sub-select on user$, again not the
  // owner of the target object.
  if (!owner.empty())
    s += "ob1.owner# IN ( SELECT us3.user# FROM " + f.T("sys.user$") +
         " us3 WHERE us3.name LIKE '" + owner + "' ESCAPE '\\' ) AND ";
  if (!column.empty()) s += "co.name LIKE '" + column + "' ESCAPE '\\' AND ";
  return s + "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3";
}

// The first branch lists stand-alone objects of types 7 and 8, each named with ";0" appended, with
// a last column of 1 for type 7 and 2 for type 8. The second branch lists subprograms of type 9
// objects, named package.subprogram;overload, from argument$ rows with sequence# 1. Its last
// column is 2 when that argument's position is 0 and 1 otherwise. A non-empty pattern filters the
// first branch on the object name and the second on "package.subprogram".
inline std::string Procedures(const Form &f, const std::string &pattern) {
  std::string s = "SELECT '" + f.Q() + "', " + f.N("us.name") +
                  ", concat( ob.name, ';0' ), null, null, "
                  "null, co.comment$, decode( ob.type, 7, 1, 8, 2, 0 ) FROM " +
                  f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") +
                  " co WHERE ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) = ob.obj#";
  if (!pattern.empty()) s += " AND ob.name LIKE '" + pattern + "' ESCAPE '\\'";
  s += " UNION ALL SELECT '" + f.Q() + "', " + f.N("us.name") +
       ", concat( ob.name, concat( '.', concat( ar.procedure$, concat( ';', "
       "to_char(ar.overload#))))), "
       "null, null, null, null, decode( ar.position, 0, 2, 1 ) FROM " +
       f.T("sys.obj$") + " ob, " + f.T("sys.procedure$") + " pr, " + f.T("sys.user$") + " us, " +
       f.T("sys.argument$") +
       " ar WHERE ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# AND ar.obj# = ob.obj# "
       "AND ar.sequence# = 1";
  if (!pattern.empty())
    s += " AND concat( ob.name, concat( '.', ar.procedure$ ) ) LIKE '" + pattern + "' ESCAPE '\\'";
  return s + " ORDER BY 2, 3";
}

// Each appended piece opens by closing the literal that the previous piece left open. The text
// ends at "ob.name = '" + object, each optional condition starts with "' AND", and the fixed
// argument filter starts with the final closing quote. Keeping this order keeps every literal
// balanced whichever of proc and owner is empty.
inline std::string ProcedureColumns(const Form &f, const std::string &object,
                                    const std::string &proc, const std::string &owner,
                                    int overload) {
  // With no subprogram, the name reported is object;overload, e.g. P;1; with one it is
  // object.subprogram;overload, e.g. P.F;1.
  std::string name =
      proc.empty()
          ? "concat(ob.name,concat(';',to_char(ar.overload#)))"
          : "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#)))))";
  std::string s =
      "SELECT '" + f.Q() + "', " + f.N("us.name") + ", " + name +
      ", NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE */, "
      "DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 1, 4 /* PARAM_OUTPUT */, 2, 5 /* "
      "PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ ) ), ar.type, 'TYPE_NAME', "
      "ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position FROM " +
      f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.argument$") +
      " ar WHERE ob.name = '" + object;
  if (!proc.empty()) s += "' AND ar.procedure$ = '" + proc;
  if (!owner.empty()) s += "' AND us.name = '" + owner;
  // LIKE '%' passes every argument that has a name, and the null test adds the row with no name,
  // which the select list reports as RET_VALUE of kind 5.
  s += "' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE '\\' )";
  // The run of blanks before "AND ar.overload#" is part of the produced text. Rows sort by owner,
  // name, argument kind and position.
  return s +
         " AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# = " +
         std::to_string(overload) + " ORDER BY 2, 3, 5, 13";
}

// Builds a type-info query: a VOID head row, then one UNION ALL branch per entry of rows, each
// selecting its name, its type code and its rest text from sys.dual, all sorted by type code and
// then name.
inline std::string TypeInfo(int sqltype) {
  // name and type lead each branch; rest holds the remaining select list, where a capital N marks
  // a numeric null.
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
  // The VOID head is read from sys.obj$ with OBJ#=0, so it adds a row only where such an object
  // exists. Its fifteen columns fix the width that each branch's name, type and rest must match.
  std::string s =
      "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, "
      "0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.obj$ "
      "WHERE OBJ#=0 ";
  for (const Row &r : rows) {
    // A sqltype of 0 keeps every entry; any other value keeps only entries with that code. For
    // example, 2 keeps FLOAT, NUMERIC and NUMBER, and 12 keeps MLSLABEL and VARCHAR2.
    if (sqltype != 0 && r.type != sqltype) continue;
    std::string rest = r.rest;
    // Each pass replaces the first capital N still in rest with the decode expression; the loop
    // ends because that expression contains no capital N.
    for (size_t p; (p = rest.find('N')) != std::string::npos;)
      rest.replace(p, 1, "decode( 1, 0, 0, null )");
    s += "UNION ALL SELECT '" + std::string(r.name) + "', " + std::to_string(r.type) + ", " + rest +
         " FROM sys.dual ";
  }
  // Code first, name second: for code 2 the order is FLOAT, NUMBER, NUMERIC.
  return s + "ORDER BY 2, 1";
}

// The object-number lookup of a table of SCOTT.
inline std::string ObjectLookup(const Form &f, const std::string &name) {
  // Only tables, views and synonyms (types 2, 4 and 5) owned by SCOTT match, and name is compared
  // exactly, not as a LIKE pattern.
  return "SELECT  obj#, type FROM  " + f.T("sys.obj$") + " WHERE  name = '" + name +
         "' AND type IN ( 2, 4, 5 ) AND owner# in ( SELECT user# FROM " + f.T("sys.user$") +
         " WHERE name = 'SCOTT' )";
}

// Special columns: the columns of the first candidate key found by cond,
// in an index (index) or a constraint; sel is the select list; nullable 0
// keeps NOT NULL columns only.
inline std::string SpecialColumns(const Form &f, const std::string &cond, bool index,
                                  const std::string &sel, int nullable) {
  // cond is pasted inside the sub-select on ind$ (index true) or on cdef$ (index false), and the
  // two closing parentheses after it close both sub-selects. A non-zero nullable orders the
  // columns by co.null$ descending; zero instead appends a filter on co.null$ = 1 and no ordering.
  std::string s =
      "SELECT  " + sel + " FROM  " + f.T("sys.col$") + " co WHERE  (co.obj#,co.col#) IN ";
  s += index ? "( SELECT ic.bo#, ic.col# FROM " + f.T("sys.icol$") +
                   " ic WHERE ic.obj# IN ( SELECT id.obj# FROM " + f.T("sys.ind$") + " id WHERE "
             : "( SELECT cc.obj#, cc.col# FROM " + f.T("sys.ccol$") +
                   " cc WHERE cc.con# IN ( SELECT cd.con# FROM " + f.T("sys.cdef$") + " cd WHERE ";
  s += cond + " ) )";
  return s + (nullable ? " ORDER BY co.null$ DESC" : " AND co.null$ = 1");
}

// Statistics of table (object number obj): the table row, its indexes and
// its cluster's; tab_cond and owner_cond select the owner.
inline std::string Statistics(const Form &f, const std::string &table, const std::string &obj,
                              const std::string &tab_cond, const std::string &owner_cond,
                              bool unique_only) {
  // The three leading columns that all three branches share: the qualifier, the owner as the form
  // quotes it, and the table written as a literal, e.g. '"EMP"' in the quoted form.
  std::string q = "'" + f.Q() + "', " + f.N("us.name") + ", '" + f.Name(table) + "', ";
  // Three branches. The table's own row carries rowcnt with type 0. Each index column gives a row
  // with type 3 and a non-unique flag, which is 1 for unique$ 0 and 0 for unique$ 1. Each
  // cluster-index column gives a row of type 1 when hashkeys is null or 0, and 2 otherwise.
  // tab_cond follows "ta.obj# = obj " and owner_cond comes just before the next join condition, so
  // the first must start and the second must end with AND, or be empty. unique_only drops index
  // rows whose unique$ is 0.
  return "SELECT  " + q +
         "decode( ta.obj#, -1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, "
         "null, ta.rowcnt, null, null FROM  " +
         f.T("sys.tab$") + " ta, " + f.T("sys.user$") + " us WHERE  ta.obj# = " + obj + " " +
         tab_cond + " UNION ALL SELECT  " + q + "decode( id.unique$, 0, 1, 1, 0, null ), null, " +
         f.N("ob.name") + ", 3, ic.pos#, " + f.N("co.name") +
         ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.user$") + " us, " +
         f.T("sys.obj$") + " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " +
         f.T("sys.col$") + " co WHERE " + owner_cond + "  id.bo# = " + obj +
         " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND co.col# = "
         "ic.col#" +
         (unique_only ? " AND id.unique$ <> 0" : "") + " UNION ALL SELECT " + q + "0, null, " +
         f.N("ob.name") + ", decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, " + f.N("co.name") +
         ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.obj$") + " ob, " +
         f.T("sys.clu$") + " cl, " + f.T("sys.col$") + " co, " + f.T("sys.user$") + " us, " +
         f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " + f.T("sys.tab$") + " ta WHERE " +
         owner_cond + "  ta.obj# = " + obj +
         " AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND ic.obj# = id.obj# "
         "AND "
         "co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, 5, 6, 8";
}

// Primary key of table (object number obj).
inline std::string PrimaryKeys(const Form &f, const std::string &table, const std::string &obj) {
  // Pairs the unique index on obj with a type 2 constraint that bears the index's name. The owner
  // is any user who owns an object named table. Each row gives a key column and its position in
  // the index.
  return "SELECT  '" + f.Q() + "', " + f.N("us.name") + ", '" + f.Name(table) + "', " +
         f.N("co.name") + ", ic.pos#, " + f.N("ob.name") + " FROM  " + f.T("sys.user$") + " us, " +
         f.T("sys.obj$") + " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " +
         f.T("sys.col$") + " co, " + f.T("sys.cdef$") +
         " cd WHERE  us.user# IN ( SELECT ob2.owner# FROM " + f.T("sys.obj$") +
         " ob2 WHERE ob2.name = '" + table + "' ) AND cd.con# IN ( SELECT con.con# FROM " +
         f.T("sys.con$") + " con WHERE con.name = ob.name ) AND cd.type = 2 AND id.bo# = " + obj +
         " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ic.bo# AND co.col# = ic.col# "
         "AND "
         "id.unique$ = 1";
}

// Foreign keys: where is the WHERE clause of the key numbers; blank puts a
// blank between the last column and FROM.
inline std::string ForeignKeys(const Form &f, const std::string &where, const std::string &order,
                               bool blank) {
  // where is pasted right after the last table alias and followed by " AND ...", so it must be a
  // whole WHERE clause with at least one condition. The referenced side (us2, ob2, co2) comes
  // first and the referencing side (us1, ob1, co1) second. co1 is the constraint column whose
  // ccol$ position equals the index position. The eleventh column is 1 for a null refact and 0 for
  // refact 1. Without blank, the text runs straight from the last column into FROM.
  return "SELECT '" + f.Q() + "', " + f.N("us2.name") + ", " + f.N("ob2.name") + ", " +
         f.N("co2.name") + ", '" + f.Q() + "', " + f.N("us1.name") + ", " + f.N("ob1.name") + ", " +
         f.N("co1.name") +
         ", ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), " +
         f.N("con1.name") + ", " + f.N("con2.name") + std::string(blank ? " " : "") + "FROM " +
         f.T("sys.cdef$") + " cd, " + f.T("sys.obj$") + " ob1, " + f.T("sys.user$") + " us1, " +
         f.T("sys.col$") + " co1, " + f.T("sys.con$") + " con1, " + f.T("sys.icol$") + " ic, " +
         f.T("sys.obj$") + " ob2, " + f.T("sys.user$") + " us2, " + f.T("sys.col$") + " co2, " +
         f.T("sys.con$") + " con2 " + where +
         " AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# AND co1.obj# = "
         "cd.obj# AND "
         "co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = "
         "ic.pos# ) AND "
         "ob2.obj# = cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = "
         "ic.col# AND "
         "con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY " +
         order;
}

} // namespace catalog

#endif
