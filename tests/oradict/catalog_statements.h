// The Oracle catalog requests' statement texts, written out whole for the
// test schema of fixture.h, in four forms (the indexes of the arrays):
// plain, names quoted (-lowercase), through the database link REMOTE, and
// both. Object numbers the test looks up first stand as {obj}, {pk} (the
// primary-key table) and {fk} (the foreign-key table); Fill puts them in.
// The dictionary tests and the call layer's tests run them; the agent's
// catalog tests compare its texts for tables, columns, procedures and
// procedure columns with them. For statistics and keys the agent finds the
// owner by object number and pairs key columns by the referenced
// constraint, so its texts for those differ from these and are checked by
// their rows instead.
#ifndef ZOR_TESTS_ORADICT_CATALOG_STATEMENTS_H
#define ZOR_TESTS_ORADICT_CATALOG_STATEMENTS_H

#include <string>
#include <utility>
#include <vector>

namespace catalog {

// The forms, in the order of the arrays below.
enum FormIndex { Plain, Quoted, Linked, QuotedLinked };
// One of the four ways a catalog request can be written. A test takes it from kForms at the same
// index it uses in the statement arrays. Through Q and Name it then builds the rows it expects: Q
// gives the first column, and Name gives each returned name. Those rows match the quoted texts,
// which wrap us.name, ob.name and co.name in concat( '"', ... '"' ). They also match the linked
// texts, which put 'REMOTE' in the first column where the local texts put 'PROD'.
struct Form {
  // When true, Name wraps a name in double quotes, so the expected value for EMP becomes "EMP"
  // with its quotes. This matches the quoted and quotedLinked texts, which build their name
  // columns by concatenating a double quote on each side. When false, a name passes through
  // unchanged, as the plain and linked texts select us.name and ob.name bare. It defaults to
  // false, so a Form built with no arguments is the plain form.
  bool lower = false;
  // A non-empty value is the database link the texts reach through. "REMOTE" is the only link
  // used, and it matches both the @REMOTE on every sys table of the linked texts and the 'REMOTE'
  // literal in their first column. Q returns this value in place of "PROD" when it is set, so a
  // test must use the same string the texts use, or its expected first column will not match.
  std::string link; // "" = local
  // The first result column: the current qualifier, or the link.
  std::string Q() const { return link.empty() ? "PROD" : link; }
  // A returned name: in double quotes when lower.
  std::string Name(const std::string &v) const { return lower ? "\"" + v + "\"" : v; }
};
// Listed in FormIndex order, so kForms[Plain] is {false, ""}, kForms[Quoted] is {true, ""},
// kForms[Linked] is {false, "REMOTE"} and kForms[QuotedLinked] is {true, "REMOTE"}. Worked
// example: kForms[Linked].Q() gives "REMOTE" and kForms[Quoted].Name("EMP") gives "\"EMP\"".
// Reordering this array or the enum breaks the pairing with every four-slot array below. Several
// arrays hold nullptr at indexes Linked and QuotedLinked, such as the column, procedure and some
// foreign-key lists. Indexing those with a linked form yields a null pointer, not a text.
inline const Form kForms[] = {{false, ""}, {true, ""}, {false, "REMOTE"}, {true, "REMOTE"}};

// text with each placeholder replaced by its value.
inline std::string Fill(std::string text,
                        const std::vector<std::pair<std::string, std::string>> &values) {
  // Applies each pair in the order given, and replaces every occurrence of its key. After each
  // replacement the search restarts from the start of the text. Worked example: "WHERE
  // id.bo#={obj} AND ta.obj# = {obj}" with {{"{obj}", "1234"}} becomes "WHERE id.bo#=1234 AND
  // ta.obj# = 1234" after two passes of the inner loop. Because the search restarts at the front,
  // a key must not be empty, and a value must not contain its own key; either way the inner loop
  // never ends. A later key can also match text that an earlier value put in.
  for (const auto &[key, value] : values)
    for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), value);
  // The text parameter is taken by value, so a const char* entry from the arrays turns into a new
  // string, and the array itself is never changed. A placeholder with no pair stays as written.
  // For example, kForeignKeysBoth filled with only {fk} still holds {pk}, so a test running that
  // text needs both pairs. A key that does not appear at all leaves the text untouched, with no
  // error.
  return text;
}

// Tables of owner SCOTT, any type.
inline const char *const kTablesOfScott[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ob.type in ( 2, 4, 5 ) AND us.name "
    "LIKE 'SCOTT' ESCAPE '\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) "
    "= ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$ ob, sys.user$ us, sys.com$ "
    "co WHERE ob.type in ( 2, 4, 5 ) AND us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.linkname "
    "is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null "
    "ORDER BY 4, 1, 2, 3",
    // linked
    "SELECT 'REMOTE', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$@REMOTE ob, sys.user$@REMOTE us, sys.com$@REMOTE co WHERE ob.type in ( "
    "2, 4, 5 ) AND us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.linkname is null AND us.user# "
    "= ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, "
    "3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$@REMOTE ob, sys.user$@REMOTE "
    "us, sys.com$@REMOTE co WHERE ob.type in ( 2, 4, 5 ) AND us.name LIKE 'SCOTT' ESCAPE "
    "'\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# "
    "AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
};

// Tables and views EMP%.
inline const char *const kTablesAndViewsEmp[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ( ob.type in ( 4) OR ( ob.type = "
    "2 AND ob.owner# <> 0 )) AND ob.name LIKE 'EMP%' ESCAPE '\\' AND ob.linkname is "
    "null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null "
    "ORDER BY 4, 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$ ob, sys.user$ us, sys.com$ "
    "co WHERE ( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ob.name "
    "LIKE 'EMP%' ESCAPE '\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) "
    "= ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // linked
    "SELECT 'REMOTE', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$@REMOTE ob, sys.user$@REMOTE us, sys.com$@REMOTE co WHERE ( ob.type in "
    "( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ob.name LIKE 'EMP%' ESCAPE '\\' "
    "AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND "
    "co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$@REMOTE ob, sys.user$@REMOTE "
    "us, sys.com$@REMOTE co WHERE ( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# "
    "<> 0 )) AND ob.name LIKE 'EMP%' ESCAPE '\\' AND ob.linkname is null AND us.user# "
    "= ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, "
    "3",
};

// A type list of unknown words.
inline const char *const kTablesOfNoType[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ( ob.type in ( 20 ) ) AND ob.linkname "
    "is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null "
    "ORDER BY 4, 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$ ob, sys.user$ us, sys.com$ "
    "co WHERE ( ob.type in ( 20 ) ) AND ob.linkname is null AND us.user# = ob.owner# "
    "AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // linked
    "SELECT 'REMOTE', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$@REMOTE ob, sys.user$@REMOTE us, sys.com$@REMOTE co WHERE ( ob.type in "
    "( 20 ) ) AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# "
    "AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$@REMOTE ob, sys.user$@REMOTE "
    "us, sys.com$@REMOTE co WHERE ( ob.type in ( 20 ) ) AND ob.linkname is null AND "
    "us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY "
    "4, 1, 2, 3",
};

// System table DUAL.
inline const char *const kSystemTableDual[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ( ob.type in ( 2 ) AND ob.owner# "
    "= 0 ) AND ob.name LIKE 'DUAL' ESCAPE '\\' AND ob.linkname is null AND us.user# "
    "= ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, "
    "3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$ ob, sys.user$ us, sys.com$ "
    "co WHERE ( ob.type in ( 2 ) AND ob.owner# = 0 ) AND ob.name LIKE 'DUAL' ESCAPE "
    "'\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# "
    "AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // linked
    "SELECT 'REMOTE', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$@REMOTE ob, sys.user$@REMOTE us, sys.com$@REMOTE co WHERE ( ob.type in "
    "( 2 ) AND ob.owner# = 0 ) AND ob.name LIKE 'DUAL' ESCAPE '\\' AND ob.linkname is "
    "null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null "
    "ORDER BY 4, 1, 2, 3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$@REMOTE ob, sys.user$@REMOTE "
    "us, sys.com$@REMOTE co WHERE ( ob.type in ( 2 ) AND ob.owner# = 0 ) AND ob.name "
    "LIKE 'DUAL' ESCAPE '\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) "
    "= ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
};

// Tables SAL% of owner %.
inline const char *const kTablesSalOfAnyOwner[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ob.type in ( 2, 4, 5 ) AND us.name "
    "LIKE '%' ESCAPE '\\' AND ob.name LIKE 'SAL%' ESCAPE '\\' AND ob.linkname is null "
    "AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER "
    "BY 4, 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$ ob, sys.user$ us, sys.com$ "
    "co WHERE ob.type in ( 2, 4, 5 ) AND us.name LIKE '%' ESCAPE '\\' AND ob.name LIKE "
    "'SAL%' ESCAPE '\\' AND ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) "
    "= ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
    // linked
    "SELECT 'REMOTE', us.name, ob.name, DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, "
    "DECODE( ob.owner#, 0, 'SYSTEM TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM "
    "sys.obj$@REMOTE ob, sys.user$@REMOTE us, sys.com$@REMOTE co WHERE ob.type in ( "
    "2, 4, 5 ) AND us.name LIKE '%' ESCAPE '\\' AND ob.name LIKE 'SAL%' ESCAPE '\\' AND "
    "ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) "
    "is null ORDER BY 4, 1, 2, 3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM "
    "TABLE', 'TABLE' ), 'UNKNOWN' ), co.comment$ FROM sys.obj$@REMOTE ob, sys.user$@REMOTE "
    "us, sys.com$@REMOTE co WHERE ob.type in ( 2, 4, 5 ) AND us.name LIKE '%' ESCAPE "
    "'\\' AND ob.name LIKE 'SAL%' ESCAPE '\\' AND ob.linkname is null AND us.user# = "
    "ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is null ORDER BY 4, 1, 2, 3",
};

// Columns of SCOTT's EMP% tables.
inline const char *const kColumnsOfScottEmp[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, co.name, co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.name LIKE "
    "'EMP%' ESCAPE '\\' AND ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = "
    "ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'PROD', "
    "us1.name, ob1.name, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, "
    "10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob1, sys.user$ us1, sys.com$ "
    "cr WHERE ob1.name LIKE 'EMP%' ESCAPE '\\' AND ob1.type IN ( 5 ) AND co.obj# IN "
    "( SELECT ob2.obj# FROM sys.obj$ ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN "
    "( SELECT sy.name FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN "
    "( SELECT us2.user# FROM sys.user$ us2 WHERE us2.name IN ( SELECT sy.owner FROM "
    "sys.syn$ sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND ob1.owner# "
    "IN ( SELECT us3.user# FROM sys.user$ us3 WHERE us3.name LIKE 'SCOTT' ESCAPE '\\' "
    ") AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.name LIKE "
    "'EMP%' ESCAPE '\\' AND ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = "
    "ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'PROD', "
    "concat( '\"', concat( us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), "
    "concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, co.length, "
    "co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob1, sys.user$ "
    "us1, sys.com$ cr WHERE ob1.name LIKE 'EMP%' ESCAPE '\\' AND ob1.type IN ( 5 ) AND "
    "co.obj# IN ( SELECT ob2.obj# FROM sys.obj$ ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name "
    "IN ( SELECT sy.name FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# "
    "IN ( SELECT us2.user# FROM sys.user$ us2 WHERE us2.name IN ( SELECT sy.owner FROM "
    "sys.syn$ sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND ob1.owner# "
    "IN ( SELECT us3.user# FROM sys.user$ us3 WHERE us3.name LIKE 'SCOTT' ESCAPE '\\' "
    ") AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
    nullptr,
    nullptr,
};

// Column SAL of SCOTT's EMP.
inline const char *const kColumnSalOfScottEmp[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, co.name, co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.name LIKE "
    "'EMP' ESCAPE '\\' AND co.name LIKE 'SAL' ESCAPE '\\' AND ob.owner# = us.user# AND "
    "ob.type in (2,4) AND co.obj# = ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) "
    "= co.col# UNION ALL SELECT 'PROD', us1.name, ob1.name, co.name, co.type#, 'TYPE_NAME', "
    "co.precision, co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, "
    "sys.obj$ ob1, sys.user$ us1, sys.com$ cr WHERE ob1.name LIKE 'EMP' ESCAPE '\\' "
    "AND ob1.type IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM sys.obj$ ob2 WHERE "
    "ob2.type IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM sys.syn$ sy WHERE sy.obj# "
    "= ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM sys.user$ us2 WHERE us2.name "
    "IN ( SELECT sy.owner FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# "
    "= ob1.owner# AND ob1.owner# IN ( SELECT us3.user# FROM sys.user$ us3 WHERE us3.name "
    "LIKE 'SCOTT' ESCAPE '\\' ) AND co.name LIKE 'SAL' ESCAPE '\\' AND cr.obj#(+) = co.obj# "
    "AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE us.name LIKE 'SCOTT' ESCAPE '\\' AND ob.name LIKE "
    "'EMP' ESCAPE '\\' AND co.name LIKE 'SAL' ESCAPE '\\' AND ob.owner# = us.user# AND "
    "ob.type in (2,4) AND co.obj# = ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) "
    "= co.col# UNION ALL SELECT 'PROD', concat( '\"', concat( us1.name, '\"' ) ), concat( "
    "'\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( co.name, '\"' ) ), co.type#, "
    "'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$ FROM "
    "sys.col$ co, sys.obj$ ob1, sys.user$ us1, sys.com$ cr WHERE ob1.name LIKE 'EMP' "
    "ESCAPE '\\' AND ob1.type IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM sys.obj$ "
    "ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM sys.syn$ sy "
    "WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM sys.user$ "
    "us2 WHERE us2.name IN ( SELECT sy.owner FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# "
    ") ) ) AND us1.user# = ob1.owner# AND ob1.owner# IN ( SELECT us3.user# FROM sys.user$ "
    "us3 WHERE us3.name LIKE 'SCOTT' ESCAPE '\\' ) AND co.name LIKE 'SAL' ESCAPE '\\' "
    "AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
    nullptr,
    nullptr,
};

// Column EMPNO of EMP, any owner.
inline const char *const kColumnEmpnoOfEmp[4] = {
    // plain
    "SELECT 'PROD', us.name, ob.name, co.name, co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE ob.name LIKE 'EMP' ESCAPE '\\' AND co.name LIKE "
    "'EMPNO' ESCAPE '\\' AND ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = "
    "ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'PROD', "
    "us1.name, ob1.name, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, "
    "10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob1, sys.user$ us1, sys.com$ "
    "cr WHERE ob1.name LIKE 'EMP' ESCAPE '\\' AND ob1.type IN ( 5 ) AND co.obj# IN ( "
    "SELECT ob2.obj# FROM sys.obj$ ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN ( "
    "SELECT sy.name FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN ( "
    "SELECT us2.user# FROM sys.user$ us2 WHERE us2.name IN ( SELECT sy.owner FROM sys.syn$ "
    "sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND co.name LIKE "
    "'EMPNO' ESCAPE '\\' AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY "
    "1, 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob, "
    "sys.user$ us, sys.com$ cr WHERE ob.name LIKE 'EMP' ESCAPE '\\' AND co.name LIKE "
    "'EMPNO' ESCAPE '\\' AND ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = "
    "ob.obj# AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'PROD', "
    "concat( '\"', concat( us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), "
    "concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, co.length, "
    "co.scale, 10, co.null$, cr.comment$ FROM sys.col$ co, sys.obj$ ob1, sys.user$ "
    "us1, sys.com$ cr WHERE ob1.name LIKE 'EMP' ESCAPE '\\' AND ob1.type IN ( 5 ) AND "
    "co.obj# IN ( SELECT ob2.obj# FROM sys.obj$ ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name "
    "IN ( SELECT sy.name FROM sys.syn$ sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# "
    "IN ( SELECT us2.user# FROM sys.user$ us2 WHERE us2.name IN ( SELECT sy.owner FROM "
    "sys.syn$ sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND co.name "
    "LIKE 'EMPNO' ESCAPE '\\' AND cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER "
    "BY 1, 2, 3",
    nullptr,
    nullptr,
};

// Columns of SCOTT's SALGRADE behind the link.
inline const char *const kColumnsOfScottSalgrade[4] = {
    nullptr,
    nullptr,
    // linked
    "SELECT 'REMOTE', us.name, ob.name, co.name, co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$@REMOTE co, sys.obj$@REMOTE "
    "ob, sys.user$@REMOTE us, sys.com$@REMOTE cr WHERE us.name LIKE 'SCOTT' ESCAPE "
    "'\\' AND ob.name LIKE 'SALGRADE' ESCAPE '\\' AND co.name LIKE '%' ESCAPE '\\' AND "
    "ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = ob.obj# AND cr.obj#(+) "
    "= co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'REMOTE', us1.name, ob1.name, "
    "co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, "
    "cr.comment$ FROM sys.col$@REMOTE co, sys.obj$@REMOTE ob1, sys.user$@REMOTE us1, "
    "sys.com$@REMOTE cr WHERE ob1.name LIKE 'SALGRADE' ESCAPE '\\' AND ob1.type IN ( "
    "5 ) AND co.obj# IN ( SELECT ob2.obj# FROM sys.obj$@REMOTE ob2 WHERE ob2.type IN "
    "( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM sys.syn$@REMOTE sy WHERE sy.obj# "
    "= ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM sys.user$@REMOTE us2 WHERE "
    "us2.name IN ( SELECT sy.owner FROM sys.syn$@REMOTE sy WHERE sy.obj# = ob1.obj# "
    ") ) ) AND us1.user# = ob1.owner# AND ob1.owner# IN ( SELECT us3.user# FROM sys.user$@REMOTE "
    "us3 WHERE us3.name LIKE 'SCOTT' ESCAPE '\\' ) AND co.name LIKE '%' ESCAPE '\\' AND "
    "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us.name, '\"' ) ), concat( '\"', concat( ob.name, "
    "'\"' ) ), concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 10, co.null$, cr.comment$ FROM sys.col$@REMOTE co, sys.obj$@REMOTE "
    "ob, sys.user$@REMOTE us, sys.com$@REMOTE cr WHERE us.name LIKE 'SCOTT' ESCAPE "
    "'\\' AND ob.name LIKE 'SALGRADE' ESCAPE '\\' AND co.name LIKE '%' ESCAPE '\\' AND "
    "ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = ob.obj# AND cr.obj#(+) "
    "= co.obj# AND cr.col#(+) = co.col# UNION ALL SELECT 'REMOTE', concat( '\"', concat( "
    "us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( "
    "co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, "
    "co.null$, cr.comment$ FROM sys.col$@REMOTE co, sys.obj$@REMOTE ob1, sys.user$@REMOTE "
    "us1, sys.com$@REMOTE cr WHERE ob1.name LIKE 'SALGRADE' ESCAPE '\\' AND ob1.type "
    "IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM sys.obj$@REMOTE ob2 WHERE ob2.type "
    "IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM sys.syn$@REMOTE sy WHERE sy.obj# "
    "= ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM sys.user$@REMOTE us2 WHERE "
    "us2.name IN ( SELECT sy.owner FROM sys.syn$@REMOTE sy WHERE sy.obj# = ob1.obj# "
    ") ) ) AND us1.user# = ob1.owner# AND ob1.owner# IN ( SELECT us3.user# FROM sys.user$@REMOTE "
    "us3 WHERE us3.name LIKE 'SCOTT' ESCAPE '\\' ) AND co.name LIKE '%' ESCAPE '\\' AND "
    "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3",
};

// Each type-info request here comes in one form only: no quoted or linked variant, and no
// placeholder, so it needs no Fill. The first branch selects the VOID row from sys.obj$ WHERE
// OBJ#=0, so it yields one row per such object; every later branch selects one row from sys.dual.
// In each branch, decode( 1, 0, 0, null ) evaluates to null because 1 never equals 0. ORDER BY 2,
// 1 sorts by the second column, then by the first, the type name. The other type-info texts reuse
// these branch texts unchanged.
inline const char *const kTypeInfoAll =
    "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
    "1, 0, 0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.obj$ WHERE OBJ#=0 UNION ALL SELECT 'CHAR', 1, 255, '''', '''', '(length)', "
    "1, 1, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, 0, null ), 'CHAR', decode( "
    "1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION ALL SELECT 'DATE', "
    "11, 19, '''', '''', null, 1, 0, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, 0, "
    "null ), 'DATE', 0, 0 FROM sys.dual UNION ALL SELECT 'FLOAT', 2, 126, null, null, "
    "'(length)', 1, 0, 3, 0, 0, 0, 'FLOAT', decode( 1, 0, 0, null ), decode( 1, 0, "
    "0, null ) FROM sys.dual UNION ALL SELECT 'FLOAT(23)', 7, 23, null, null, null, "
    "1, 0, 3, 0, 0, 0, 'FLOAT', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.dual UNION ALL SELECT 'FLOAT(49)', 8, 49, null, null, null, 1, 0, 3, 0, 0, "
    "0, 'FLOAT', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION "
    "ALL SELECT 'INTEGER', -5, 38, null, null, null, 1, 0, 3, 0, 0, 0, 'Idecode( 1, "
    "0, 0, null )TEGER', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "UNION ALL SELECT 'LONG RAW', -4, 2147483647, '''', '''', null, 1, 1, 1, decode( "
    "1, 0, 0, null ), 0, decode( 1, 0, 0, null ), 'LOdecode( 1, 0, 0, null )G RAW', "
    "decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION ALL SELECT "
    "'LONG VARCHAR', -1, 2147483647, '''', '''', null, 1, 1, 1, decode( 1, 0, 0, null "
    "), 0, decode( 1, 0, 0, null ), 'LOdecode( 1, 0, 0, null )G VARCHAR', decode( 1, "
    "0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION ALL SELECT 'MLSLABEL', "
    "12, 2000, '''', '''', null, 1, 0, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, "
    "0, null ), 'MLSLABEL', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "UNION ALL SELECT 'NUMERIC', 2, 38, null, null, '(precision)', 1, 0, 3, 0, 0, 0, "
    "'decode( 1, 0, 0, null )UMERIC', decode( 1, 0, 0, null ), decode( 1, 0, 0, null "
    ") FROM sys.dual UNION ALL SELECT 'NUMBER', 2, 38, null, null, '(precision,scale)', "
    "1, 0, 3, 0, 0, 0, 'decode( 1, 0, 0, null )UMBER', 0, 37 FROM sys.dual UNION ALL "
    "SELECT 'NUMBER(3)', -6, 3, null, null, null, 1, 0, 3, 0, 0, 0, 'decode( 1, 0, "
    "0, null )UMBER', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "UNION ALL SELECT 'NUMBER(5)', 5, 5, null, null, null, 1, 0, 3, 0, 0, 0, 'decode( "
    "1, 0, 0, null )UMBER', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "UNION ALL SELECT 'NUMBER(10)', 4, 10, null, null, null, 1, 0, 3, 0, 0, 0, 'decode( "
    "1, 0, 0, null )UMBER', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "UNION ALL SELECT 'RAW', -3, 255, '''', '''', '(length)', 1, 1, 3, decode( 1, 0, "
    "0, null ), 0, decode( 1, 0, 0, null ), 'RAW', decode( 1, 0, 0, null ), decode( "
    "1, 0, 0, null ) FROM sys.dual UNION ALL SELECT 'ROWID', 1, 18, '''', '''', null, "
    "1, 0, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, 0, null ), 'ROWID', decode( "
    "1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION ALL SELECT 'VARCHAR2', "
    "12, 2000, '''', '''', '(length)', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
    "1, 0, 0, null ), 'VARCHAR2', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) "
    "FROM sys.dual ORDER BY 2, 1";

// Made of the VOID head of kTypeInfoAll and its FLOAT, NUMERIC and NUMBER branches, each copied
// with the same text. A change to one of those branches there must be repeated here. All three
// non-VOID rows carry 2 in the second column, so ORDER BY 2, 1 falls back to the name. VOID, with
// 0, comes first; then FLOAT, NUMBER and NUMERIC, since NUMB sorts before NUME on its fourth
// letter.
inline const char *const kTypeInfoNumeric =
    "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
    "1, 0, 0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.obj$ WHERE OBJ#=0 UNION ALL SELECT 'FLOAT', 2, 126, null, null, '(length)', "
    "1, 0, 3, 0, 0, 0, 'FLOAT', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.dual UNION ALL SELECT 'NUMERIC', 2, 38, null, null, '(precision)', 1, 0, 3, "
    "0, 0, 0, 'decode( 1, 0, 0, null )UMERIC', decode( 1, 0, 0, null ), decode( 1, "
    "0, 0, null ) FROM sys.dual UNION ALL SELECT 'NUMBER', 2, 38, null, null, '(precision,scale)', "
    "1, 0, 3, 0, 0, 0, 'decode( 1, 0, 0, null )UMBER', 0, 37 FROM sys.dual ORDER BY "
    "2, 1";

// Made of the VOID head plus the CHAR and ROWID branches of kTypeInfoAll, with the same texts.
// CHAR and ROWID both have 1 in the second column, so ORDER BY 2, 1 orders them by name after the
// VOID row. The result is VOID, CHAR, ROWID, provided sys.obj$ holds a row with OBJ# 0 for the
// VOID branch to select.
inline const char *const kTypeInfoChar =
    "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
    "1, 0, 0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.obj$ WHERE OBJ#=0 UNION ALL SELECT 'CHAR', 1, 255, '''', '''', '(length)', "
    "1, 1, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, 0, null ), 'CHAR', decode( "
    "1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual UNION ALL SELECT 'ROWID', "
    "1, 18, '''', '''', null, 1, 0, 3, decode( 1, 0, 0, null ), 0, decode( 1, 0, 0, "
    "null ), 'ROWID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.dual "
    "ORDER BY 2, 1";

// Only the shared VOID head, followed directly by its ORDER BY. Its rows are whatever sys.obj$
// returns for OBJ#=0, with one row per match and none if there is no such object. It is the text
// with no type branches at all. The ORDER BY stays even though there is just one branch, so its
// words still match the tail of the other type-info texts.
inline const char *const kTypeInfoNone =
    "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
    "1, 0, 0, null ), 'VOID', decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM "
    "sys.obj$ WHERE OBJ#=0 ORDER BY 2, 1";

// Every procedure.
inline const char *const kProceduresAll[4] = {
    // plain
    "SELECT 'PROD', us.name, concat( ob.name, ';0' ), null, null, null, co.comment$, "
    "decode( ob.type, 7, 1, 8, 2, 0 ) FROM sys.obj$ ob, sys.user$ us, sys.com$ co WHERE "
    "ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# UNION ALL "
    "SELECT 'PROD', us.name, concat( ob.name, concat( '.', concat( ar.procedure$, concat( "
    "';', to_char(ar.overload#))))), null, null, null, null, decode( ar.position, 0, "
    "2, 1 ) FROM sys.obj$ ob, sys.procedure$ pr, sys.user$ us, sys.argument$ ar WHERE "
    "ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# AND ar.obj# = ob.obj# "
    "AND ar.sequence# = 1 ORDER BY 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( concat( '\"', concat( "
    "ob.name, '\"' ) ), ';0' ), null, null, null, co.comment$, decode( ob.type, 7, 1, "
    "8, 2, 0 ) FROM sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ob.type in ( 7, 8 "
    ") AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# UNION ALL SELECT 'PROD', concat( "
    "'\"', concat( us.name, '\"' ) ), concat( concat( '\"', concat( ob.name, '\"' ) ), "
    "concat( '.', concat( concat( '\"', concat( ar.procedure$, '\"' ) ), concat( ';', "
    "to_char(ar.overload#))))), null, null, null, null, decode( ar.position, 0, 2, "
    "1 ) FROM sys.obj$ ob, sys.procedure$ pr, sys.user$ us, sys.argument$ ar WHERE "
    "ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# AND ar.obj# = ob.obj# "
    "AND ar.sequence# = 1 ORDER BY 2, 3",
    nullptr,
    nullptr,
};

// Procedures PAYROLL.T%.
inline const char *const kProceduresPayrollT[4] = {
    // plain
    "SELECT 'PROD', us.name, concat( ob.name, ';0' ), null, null, null, co.comment$, "
    "decode( ob.type, 7, 1, 8, 2, 0 ) FROM sys.obj$ ob, sys.user$ us, sys.com$ co WHERE "
    "ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND ob.name "
    "LIKE 'PAYROLL.T%' ESCAPE '\\' UNION ALL SELECT 'PROD', us.name, concat( ob.name, "
    "concat( '.', concat( ar.procedure$, concat( ';', to_char(ar.overload#))))), null, "
    "null, null, null, decode( ar.position, 0, 2, 1 ) FROM sys.obj$ ob, sys.procedure$ "
    "pr, sys.user$ us, sys.argument$ ar WHERE ob.type = 9 AND pr.obj# = ob.obj# AND "
    "us.user# = ob.owner# AND ar.obj# = ob.obj# AND ar.sequence# = 1 AND concat( ob.name, "
    "concat( '.', ar.procedure$ ) ) LIKE 'PAYROLL.T%' ESCAPE '\\' ORDER BY 2, 3",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( concat( '\"', concat( "
    "ob.name, '\"' ) ), ';0' ), null, null, null, co.comment$, decode( ob.type, 7, 1, "
    "8, 2, 0 ) FROM sys.obj$ ob, sys.user$ us, sys.com$ co WHERE ob.type in ( 7, 8 "
    ") AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND ob.name LIKE 'PAYROLL.T%' "
    "ESCAPE '\\' UNION ALL SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), concat( "
    "concat( '\"', concat( ob.name, '\"' ) ), concat( '.', concat( concat( '\"', concat( "
    "ar.procedure$, '\"' ) ), concat( ';', to_char(ar.overload#))))), null, null, null, "
    "null, decode( ar.position, 0, 2, 1 ) FROM sys.obj$ ob, sys.procedure$ pr, sys.user$ "
    "us, sys.argument$ ar WHERE ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# "
    "AND ar.obj# = ob.obj# AND ar.sequence# = 1 AND concat( ob.name, concat( '.', ar.procedure$ "
    ") ) LIKE 'PAYROLL.T%' ESCAPE '\\' ORDER BY 2, 3",
    nullptr,
    nullptr,
};

// Columns of SCOTT's PAYROLL.TOTAL (column pattern %).
inline const char *const kColumnsOfPayrollTotal[4] = {
    // plain
    "SELECT 'PROD', us.name, "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'TOTAL' AND us.name = 'SCOTT' AND ( ar.argument is null OR ar.argument "
    "LIKE '%' ESCAPE '\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#          "
    "           AND ar.overload# = 0 ORDER BY 2, 3, 5, 13",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'TOTAL' AND us.name = 'SCOTT' AND ( ar.argument is null OR ar.argument "
    "LIKE '%' ESCAPE '\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#          "
    "           AND ar.overload# = 0 ORDER BY 2, 3, 5, 13",
    nullptr,
    nullptr,
};

// Columns of PAYROLL.RAISE;1 (column pattern %).
inline const char *const kColumnsOfPayrollRaise1[4] = {
    // plain
    "SELECT 'PROD', us.name, "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'RAISE' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE "
    "'\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# "
    "= 1 ORDER BY 2, 3, 5, 13",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'RAISE' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE "
    "'\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# "
    "= 1 ORDER BY 2, 3, 5, 13",
    nullptr,
    nullptr,
};

// Columns of PAYROLL.RAISE;2 (column pattern %).
inline const char *const kColumnsOfPayrollRaise2[4] = {
    // plain
    "SELECT 'PROD', us.name, "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'RAISE' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE "
    "'\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# "
    "= 2 ORDER BY 2, 3, 5, 13",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), "
    "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#))))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'PAYROLL' AND "
    "ar.procedure$ = 'RAISE' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE "
    "'\\' ) AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# "
    "= 2 ORDER BY 2, 3, 5, 13",
    nullptr,
    nullptr,
};

// Columns of SCOTT's FIRE (column pattern %).
inline const char *const kColumnsOfFire[4] = {
    // plain
    "SELECT 'PROD', us.name, concat(ob.name,concat(';',to_char(ar.overload#))), NVL( "
    "ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE */, "
    "DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 /* PARAM_OUTPUT "
    "*/, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ ) ), ar.type, 'TYPE_NAME', "
    "ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position FROM sys.obj$ ob, "
    "sys.user$ us, sys.argument$ ar WHERE ob.name = 'FIRE' AND us.name = 'SCOTT' AND "
    "( ar.argument is null OR ar.argument LIKE '%' ESCAPE '\\' ) AND us.user# = ob.owner# "
    "AND ar.obj# = ob.obj#                     AND ar.overload# = 0 ORDER BY 2, 3, "
    "5, 13",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us.name, '\"' ) ), "
    "concat(ob.name,concat(';',to_char(ar.overload#))), "
    "NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE "
    "*/, DECODE( ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 "
    "/* PARAM_OUTPUT */, 2, 2 /* PARAM_INPUT_OUTPUT */, 0 /* PARAM_TYPE_UNKNOWN */ "
    ") ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, ar.radix, 2, ar.position "
    "FROM sys.obj$ ob, sys.user$ us, sys.argument$ ar WHERE ob.name = 'FIRE' AND us.name "
    "= 'SCOTT' AND ( ar.argument is null OR ar.argument LIKE '%' ESCAPE '\\' ) AND us.user# "
    "= ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# = 0 ORDER "
    "BY 2, 3, 5, 13",
    nullptr,
    nullptr,
};

// The linked plain text for every procedure, which the kProceduresAll array lacks because its
// linked slots are nullptr. It is the plain text of that array with 'PROD' replaced by 'REMOTE'
// and @REMOTE added to each sys table. No quoted linked form is given. The first branch adds ';0'
// to object names of types 7 and 8. The second branch joins argument$ rows at sequence# 1 and
// builds names like PAYROLL.RAISE;1 from ob.name PAYROLL, ar.procedure$ RAISE and overload# 1. Its
// last column is 2 when ar.position is 0, and 1 otherwise.
inline const char *const kProceduresAllLinked =
    "SELECT 'REMOTE', us.name, concat( ob.name, ';0' ), null, null, null, co.comment$, "
    "decode( ob.type, 7, 1, 8, 2, 0 ) FROM sys.obj$@REMOTE ob, sys.user$@REMOTE us, "
    "sys.com$@REMOTE co WHERE ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) "
    "= ob.obj# UNION ALL SELECT 'REMOTE', us.name, concat( ob.name, concat( '.', concat( "
    "ar.procedure$, concat( ';', to_char(ar.overload#))))), null, null, null, null, "
    "decode( ar.position, 0, 2, 1 ) FROM sys.obj$@REMOTE ob, sys.procedure$@REMOTE "
    "pr, sys.user$@REMOTE us, sys.argument$@REMOTE ar WHERE ob.type = 9 AND pr.obj# "
    "= ob.obj# AND us.user# = ob.owner# AND ar.obj# = ob.obj# AND ar.sequence# = 1 "
    "ORDER BY 2, 3";

// Finds the object number and type of SCOTT's EMP. It takes only types 2, 4 and 5, which the table
// texts' DECODE names TABLE, VIEW and SYNONYM, and the returned type tells which one matched. The
// number is what a test puts in for {obj} before running the local EMP statistics and best-row
// texts. The owner is found by name through sys.user$, and a row is returned for each object that
// matches. The double blanks after SELECT, FROM and WHERE are part of the text as given.
inline const char *const kObjectEmp =
    "SELECT  obj#, type FROM  sys.obj$ WHERE  name = 'EMP' AND type IN ( 2, 4, 5 ) "
    "AND owner# in ( SELECT user# FROM sys.user$ WHERE name = 'SCOTT' )";

// Same lookup as kObjectEmp, for SCOTT's DEPT. Only the local primary-key texts name DEPT, so this
// number is the one that fits {pk} there. The texts search for the name with = rather than LIKE,
// so the name must be given exactly, in upper case as the dictionary holds it. No row comes back
// if DEPT is missing or belongs to another user.
inline const char *const kObjectDept =
    "SELECT  obj#, type FROM  sys.obj$ WHERE  name = 'DEPT' AND type IN ( 2, 4, 5 ) "
    "AND owner# in ( SELECT user# FROM sys.user$ WHERE name = 'SCOTT' )";

// The lookup for SCOTT's SALGRADE, made through the link. Both sys.obj$ and the sys.user$ in the
// subquery carry @REMOTE, so the owner number and the object number both come from the remote
// dictionary. This matters because the linked statistics and primary-key texts, which name
// SALGRADE, compare ta.obj# and id.bo# against numbers from that same dictionary. A number taken
// from the local dictionary would not match.
inline const char *const kObjectSalgradeLinked =
    "SELECT  obj#, type FROM  sys.obj$@REMOTE WHERE  name = 'SALGRADE' AND type IN "
    "( 2, 4, 5 ) AND owner# in ( SELECT user# FROM sys.user$@REMOTE WHERE name = 'SCOTT' "
    ")";

// The same remote lookup as kObjectSalgradeLinked, for SCOTT's EMP_GRADE. It returns obj# and type
// from the remote sys.obj$, restricted to types 2, 4 and 5 and to owners named SCOTT in the remote
// sys.user$. An underscore in the name does no harm here: the name is compared with =, not LIKE,
// so it is not a wildcard.
inline const char *const kObjectEmpGradeLinked =
    "SELECT  obj#, type FROM  sys.obj$@REMOTE WHERE  name = 'EMP_GRADE' AND type IN "
    "( 2, 4, 5 ) AND owner# in ( SELECT user# FROM sys.user$@REMOTE WHERE name = 'SCOTT' "
    ")";

// Best row identifier, candidate 1 (unique index of one column): count.
inline const char *const kCountOneColumnIndex[4] = {
    // plain
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, "
    "ic.col# FROM sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE "
    "id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum < 2 ) ) ORDER BY co.null$ "
    "DESC",
    // quoted
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, "
    "ic.col# FROM sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE "
    "id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum < 2 ) ) ORDER BY co.null$ "
    "DESC",
    // linked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "ic.bo#, ic.col# FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# FROM "
    "sys.ind$@REMOTE id WHERE id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum "
    "< 2 ) ) ORDER BY co.null$ DESC",
    // quotedLinked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "ic.bo#, ic.col# FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# FROM "
    "sys.ind$@REMOTE id WHERE id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum "
    "< 2 ) ) ORDER BY co.null$ DESC",
};

// Best row identifier, candidate 1: the columns.
inline const char *const kOneColumnIndex[4] = {
    // plain
    "SELECT  2, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, "
    "1 FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, ic.col# FROM "
    "sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE id.bo#={obj} "
    "AND id.cols=1 AND id.unique$=1 AND rownum < 2 ) ) ORDER BY co.null$ DESC",
    // quoted
    "SELECT  2, concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 1 FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "ic.bo#, ic.col# FROM sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ "
    "id WHERE id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum < 2 ) ) ORDER "
    "BY co.null$ DESC",
    // linked
    "SELECT  2, co.name, co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, "
    "1 FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, ic.col# "
    "FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$@REMOTE "
    "id WHERE id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND rownum < 2 ) ) ORDER "
    "BY co.null$ DESC",
    // quotedLinked
    "SELECT  2, concat( '\"', concat( co.name, '\"' ) ), co.type#, 'TYPE_NAME', co.precision, "
    "co.length, co.scale, 1 FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( "
    "SELECT ic.bo#, ic.col# FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# "
    "FROM sys.ind$@REMOTE id WHERE id.bo#={obj} AND id.cols=1 AND id.unique$=1 AND "
    "rownum < 2 ) ) ORDER BY co.null$ DESC",
};

// Candidate 2 (unique index), nullable 0: count.
inline const char *const kCountIndexNotNull[4] = {
    // plain
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, "
    "ic.col# FROM sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE "
    "id.bo#={obj} AND id.unique$=1 AND rownum < 2 ) ) AND co.null$ = 1",
    // quoted
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT ic.bo#, "
    "ic.col# FROM sys.icol$ ic WHERE ic.obj# IN ( SELECT id.obj# FROM sys.ind$ id WHERE "
    "id.bo#={obj} AND id.unique$=1 AND rownum < 2 ) ) AND co.null$ = 1",
    // linked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "ic.bo#, ic.col# FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# FROM "
    "sys.ind$@REMOTE id WHERE id.bo#={obj} AND id.unique$=1 AND rownum < 2 ) ) AND "
    "co.null$ = 1",
    // quotedLinked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "ic.bo#, ic.col# FROM sys.icol$@REMOTE ic WHERE ic.obj# IN ( SELECT id.obj# FROM "
    "sys.ind$@REMOTE id WHERE id.bo#={obj} AND id.unique$=1 AND rownum < 2 ) ) AND "
    "co.null$ = 1",
};

// Candidate 3 (unique constraint of one column): count.
inline const char *const kCountOneColumnConstraint[4] = {
    // plain
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT cc.obj#, "
    "cc.col# FROM sys.ccol$ cc WHERE cc.con# IN ( SELECT cd.con# FROM sys.cdef$ cd "
    "WHERE cd.obj#={obj} AND cd.cols=1 AND cd.type=3 ) ) ORDER BY co.null$ DESC",
    // quoted
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT cc.obj#, "
    "cc.col# FROM sys.ccol$ cc WHERE cc.con# IN ( SELECT cd.con# FROM sys.cdef$ cd "
    "WHERE cd.obj#={obj} AND cd.cols=1 AND cd.type=3 ) ) ORDER BY co.null$ DESC",
    // linked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "cc.obj#, cc.col# FROM sys.ccol$@REMOTE cc WHERE cc.con# IN ( SELECT cd.con# FROM "
    "sys.cdef$@REMOTE cd WHERE cd.obj#={obj} AND cd.cols=1 AND cd.type=3 ) ) ORDER "
    "BY co.null$ DESC",
    // quotedLinked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "cc.obj#, cc.col# FROM sys.ccol$@REMOTE cc WHERE cc.con# IN ( SELECT cd.con# FROM "
    "sys.cdef$@REMOTE cd WHERE cd.obj#={obj} AND cd.cols=1 AND cd.type=3 ) ) ORDER "
    "BY co.null$ DESC",
};

// Candidate 4 (unique constraint): count.
inline const char *const kCountConstraint[4] = {
    // plain
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT cc.obj#, "
    "cc.col# FROM sys.ccol$ cc WHERE cc.con# IN ( SELECT cd.con# FROM sys.cdef$ cd "
    "WHERE cd.obj#={obj} AND cd.type=3 ) ) ORDER BY co.null$ DESC",
    // quoted
    "SELECT  count(*) FROM  sys.col$ co WHERE  (co.obj#,co.col#) IN ( SELECT cc.obj#, "
    "cc.col# FROM sys.ccol$ cc WHERE cc.con# IN ( SELECT cd.con# FROM sys.cdef$ cd "
    "WHERE cd.obj#={obj} AND cd.type=3 ) ) ORDER BY co.null$ DESC",
    // linked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "cc.obj#, cc.col# FROM sys.ccol$@REMOTE cc WHERE cc.con# IN ( SELECT cd.con# FROM "
    "sys.cdef$@REMOTE cd WHERE cd.obj#={obj} AND cd.type=3 ) ) ORDER BY co.null$ DESC",
    // quotedLinked
    "SELECT  count(*) FROM  sys.col$@REMOTE co WHERE  (co.obj#,co.col#) IN ( SELECT "
    "cc.obj#, cc.col# FROM sys.ccol$@REMOTE cc WHERE cc.con# IN ( SELECT cd.con# FROM "
    "sys.cdef$@REMOTE cd WHERE cd.obj#={obj} AND cd.type=3 ) ) ORDER BY co.null$ DESC",
};

// Statistics with the owner SCOTT given, every index.
inline const char *const kStatisticsByOwner[4] = {
    // plain
    "SELECT  'PROD', us.name, 'EMP', decode( ta.obj#, -1, 0, null ), null, null, 0, "
    "decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, null, null FROM  sys.tab$ "
    "ta, sys.user$ us WHERE  ta.obj# = {obj} AND us.name = 'SCOTT' UNION ALL SELECT "
    " 'PROD', us.name, 'EMP', decode( id.unique$, 0, 1, 1, 0, null ), null, ob.name, "
    "3, ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.user$ "
    "us, sys.obj$ ob, sys.ind$ id, sys.icol$ ic, sys.col$ co WHERE us.name = 'SCOTT' "
    "AND   id.bo# = {obj} AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# "
    "= ic.bo# AND co.col# = ic.col# UNION ALL SELECT 'PROD', us.name, 'EMP', 0, null, "
    "ob.name, decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, co.name, 'A', decode( "
    "ob.obj#, -1, 0, null ), null, '' FROM  sys.obj$ ob, sys.clu$ cl, sys.col$ co, "
    "sys.user$ us, sys.ind$ id, sys.icol$ ic, sys.tab$ ta WHERE us.name = 'SCOTT' AND "
    "  ta.obj# = {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# "
    "AND ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, "
    "4, 5, 6, 8",
    // quoted
    "SELECT  'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"EMP\"', decode( ta.obj#, "
    "-1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, "
    "null, null FROM  sys.tab$ ta, sys.user$ us WHERE  ta.obj# = {obj} AND us.name "
    "= 'SCOTT' UNION ALL SELECT  'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"EMP\"', "
    "decode( id.unique$, 0, 1, 1, 0, null ), null, concat( '\"', concat( ob.name, '\"' "
    ") ), 3, ic.pos#, concat( '\"', concat( co.name, '\"' ) ), 'A', decode( ob.obj#, "
    "-1, 0, null ), null, '' FROM  sys.user$ us, sys.obj$ ob, sys.ind$ id, sys.icol$ "
    "ic, sys.col$ co WHERE us.name = 'SCOTT' AND   id.bo# = {obj} AND ob.obj# = id.obj# "
    "AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col# UNION ALL SELECT "
    "'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"EMP\"', 0, null, concat( '\"', "
    "concat( ob.name, '\"' ) ), decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, concat( "
    "'\"', concat( co.name, '\"' ) ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM "
    " sys.obj$ ob, sys.clu$ cl, sys.col$ co, sys.user$ us, sys.ind$ id, sys.icol$ ic, "
    "sys.tab$ ta WHERE us.name = 'SCOTT' AND   ta.obj# = {obj} AND cl.obj# = ta.clu# "
    "AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# "
    "= ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, 5, 6, 8",
    // linked
    "SELECT  'REMOTE', us.name, 'SALGRADE', decode( ta.obj#, -1, 0, null ), null, null, "
    "0, decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, null, null FROM  sys.tab$@REMOTE "
    "ta, sys.user$@REMOTE us WHERE  ta.obj# = {obj} AND us.name = 'SCOTT' UNION ALL "
    "SELECT  'REMOTE', us.name, 'SALGRADE', decode( id.unique$, 0, 1, 1, 0, null ), "
    "null, ob.name, 3, ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, "
    "'' FROM  sys.user$@REMOTE us, sys.obj$@REMOTE ob, sys.ind$@REMOTE id, sys.icol$@REMOTE "
    "ic, sys.col$@REMOTE co WHERE us.name = 'SCOTT' AND   id.bo# = {obj} AND ob.obj# "
    "= id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col# UNION "
    "ALL SELECT 'REMOTE', us.name, 'SALGRADE', 0, null, ob.name, decode ( cl.hashkeys, "
    "null, 1, 0, 1, 2 ), ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, "
    "'' FROM  sys.obj$@REMOTE ob, sys.clu$@REMOTE cl, sys.col$@REMOTE co, sys.user$@REMOTE "
    "us, sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.tab$@REMOTE ta WHERE us.name "
    "= 'SCOTT' AND   ta.obj# = {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND "
    " ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# = "
    "ic.col# ORDER BY 7, 4, 5, 6, 8",
    // quotedLinked
    "SELECT  'REMOTE', concat( '\"', concat( us.name, '\"' ) ), '\"SALGRADE\"', decode( "
    "ta.obj#, -1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, null, "
    "ta.rowcnt, null, null FROM  sys.tab$@REMOTE ta, sys.user$@REMOTE us WHERE  ta.obj# "
    "= {obj} AND us.name = 'SCOTT' UNION ALL SELECT  'REMOTE', concat( '\"', concat( "
    "us.name, '\"' ) ), '\"SALGRADE\"', decode( id.unique$, 0, 1, 1, 0, null ), null, "
    "concat( '\"', concat( ob.name, '\"' ) ), 3, ic.pos#, concat( '\"', concat( co.name, "
    "'\"' ) ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.user$@REMOTE "
    "us, sys.obj$@REMOTE ob, sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.col$@REMOTE "
    "co WHERE us.name = 'SCOTT' AND   id.bo# = {obj} AND ob.obj# = id.obj# AND ic.obj# "
    "= id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col# UNION ALL SELECT 'REMOTE', "
    "concat( '\"', concat( us.name, '\"' ) ), '\"SALGRADE\"', 0, null, concat( '\"', concat( "
    "ob.name, '\"' ) ), decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, concat( '\"', "
    "concat( co.name, '\"' ) ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  "
    "sys.obj$@REMOTE ob, sys.clu$@REMOTE cl, sys.col$@REMOTE co, sys.user$@REMOTE us, "
    "sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.tab$@REMOTE ta WHERE us.name = 'SCOTT' "
    "AND   ta.obj# = {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# "
    "= id.obj# AND ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# = ic.col# ORDER "
    "BY 7, 4, 5, 6, 8",
};

// Statistics without an owner, unique indexes only.
inline const char *const kStatisticsUnique[4] = {
    // plain
    "SELECT  'PROD', us.name, 'EMP', decode( ta.obj#, -1, 0, null ), null, null, 0, "
    "decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, null, null FROM  sys.tab$ "
    "ta, sys.user$ us WHERE  ta.obj# = {obj} AND us.user# = ( SELECT ob.owner# FROM "
    "sys.obj$ ob WHERE ob.name = 'EMP' ) UNION ALL SELECT  'PROD', us.name, 'EMP', "
    "decode( id.unique$, 0, 1, 1, 0, null ), null, ob.name, 3, ic.pos#, co.name, 'A', "
    "decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.user$ us, sys.obj$ ob, sys.ind$ "
    "id, sys.icol$ ic, sys.col$ co WHERE us.user# IN ( SELECT ob2.owner# FROM sys.obj$ "
    "ob2 WHERE ob2.name = 'EMP' ) AND   id.bo# = {obj} AND ob.obj# = id.obj# AND ic.obj# "
    "= id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col# AND id.unique$ <> 0 UNION "
    "ALL SELECT 'PROD', us.name, 'EMP', 0, null, ob.name, decode ( cl.hashkeys, null, "
    "1, 0, 1, 2 ), ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, '' "
    "FROM  sys.obj$ ob, sys.clu$ cl, sys.col$ co, sys.user$ us, sys.ind$ id, sys.icol$ "
    "ic, sys.tab$ ta WHERE us.user# IN ( SELECT ob2.owner# FROM sys.obj$ ob2 WHERE "
    "ob2.name = 'EMP' ) AND   ta.obj# = {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# "
    "AND  ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# "
    "= ic.col# ORDER BY 7, 4, 5, 6, 8",
    // quoted
    "SELECT  'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"EMP\"', decode( ta.obj#, "
    "-1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, "
    "null, null FROM  sys.tab$ ta, sys.user$ us WHERE  ta.obj# = {obj} AND us.user# "
    "= ( SELECT ob.owner# FROM sys.obj$ ob WHERE ob.name = 'EMP' ) UNION ALL SELECT "
    " 'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"EMP\"', decode( id.unique$, 0, "
    "1, 1, 0, null ), null, concat( '\"', concat( ob.name, '\"' ) ), 3, ic.pos#, concat( "
    "'\"', concat( co.name, '\"' ) ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM "
    " sys.user$ us, sys.obj$ ob, sys.ind$ id, sys.icol$ ic, sys.col$ co WHERE us.user# "
    "IN ( SELECT ob2.owner# FROM sys.obj$ ob2 WHERE ob2.name = 'EMP' ) AND   id.bo# "
    "= {obj} AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND "
    "co.col# = ic.col# AND id.unique$ <> 0 UNION ALL SELECT 'PROD', concat( '\"', concat( "
    "us.name, '\"' ) ), '\"EMP\"', 0, null, concat( '\"', concat( ob.name, '\"' ) ), decode "
    "( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, concat( '\"', concat( co.name, '\"' "
    ") ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.obj$ ob, sys.clu$ "
    "cl, sys.col$ co, sys.user$ us, sys.ind$ id, sys.icol$ ic, sys.tab$ ta WHERE us.user# "
    "IN ( SELECT ob2.owner# FROM sys.obj$ ob2 WHERE ob2.name = 'EMP' ) AND   ta.obj# "
    "= {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND "
    "ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, "
    "5, 6, 8",
    // linked
    "SELECT  'REMOTE', us.name, 'SALGRADE', decode( ta.obj#, -1, 0, null ), null, null, "
    "0, decode( ta.obj#, -1, 0, null ), null, null, ta.rowcnt, null, null FROM  sys.tab$@REMOTE "
    "ta, sys.user$@REMOTE us WHERE  ta.obj# = {obj} AND us.user# = ( SELECT ob.owner# "
    "FROM sys.obj$@REMOTE ob WHERE ob.name = 'SALGRADE' ) UNION ALL SELECT  'REMOTE', "
    "us.name, 'SALGRADE', decode( id.unique$, 0, 1, 1, 0, null ), null, ob.name, 3, "
    "ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.user$@REMOTE "
    "us, sys.obj$@REMOTE ob, sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.col$@REMOTE "
    "co WHERE us.user# IN ( SELECT ob2.owner# FROM sys.obj$@REMOTE ob2 WHERE ob2.name "
    "= 'SALGRADE' ) AND   id.bo# = {obj} AND ob.obj# = id.obj# AND ic.obj# = id.obj# "
    "AND  co.obj# = ic.bo# AND co.col# = ic.col# AND id.unique$ <> 0 UNION ALL SELECT "
    "'REMOTE', us.name, 'SALGRADE', 0, null, ob.name, decode ( cl.hashkeys, null, 1, "
    "0, 1, 2 ), ic.pos#, co.name, 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM "
    " sys.obj$@REMOTE ob, sys.clu$@REMOTE cl, sys.col$@REMOTE co, sys.user$@REMOTE "
    "us, sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.tab$@REMOTE ta WHERE us.user# "
    "IN ( SELECT ob2.owner# FROM sys.obj$@REMOTE ob2 WHERE ob2.name = 'SALGRADE' ) "
    "AND   ta.obj# = {obj} AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# "
    "= id.obj# AND ic.obj# = id.obj# AND co.obj# = ta.clu# AND  co.col# = ic.col# ORDER "
    "BY 7, 4, 5, 6, 8",
    // quotedLinked
    "SELECT  'REMOTE', concat( '\"', concat( us.name, '\"' ) ), '\"SALGRADE\"', decode( "
    "ta.obj#, -1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, null, "
    "ta.rowcnt, null, null FROM  sys.tab$@REMOTE ta, sys.user$@REMOTE us WHERE  ta.obj# "
    "= {obj} AND us.user# = ( SELECT ob.owner# FROM sys.obj$@REMOTE ob WHERE ob.name "
    "= 'SALGRADE' ) UNION ALL SELECT  'REMOTE', concat( '\"', concat( us.name, '\"' ) "
    "), '\"SALGRADE\"', decode( id.unique$, 0, 1, 1, 0, null ), null, concat( '\"', concat( "
    "ob.name, '\"' ) ), 3, ic.pos#, concat( '\"', concat( co.name, '\"' ) ), 'A', decode( "
    "ob.obj#, -1, 0, null ), null, '' FROM  sys.user$@REMOTE us, sys.obj$@REMOTE ob, "
    "sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.col$@REMOTE co WHERE us.user# IN "
    "( SELECT ob2.owner# FROM sys.obj$@REMOTE ob2 WHERE ob2.name = 'SALGRADE' ) AND "
    "  id.bo# = {obj} AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# "
    "AND co.col# = ic.col# AND id.unique$ <> 0 UNION ALL SELECT 'REMOTE', concat( '\"', "
    "concat( us.name, '\"' ) ), '\"SALGRADE\"', 0, null, concat( '\"', concat( ob.name, "
    "'\"' ) ), decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, concat( '\"', concat( "
    "co.name, '\"' ) ), 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  sys.obj$@REMOTE "
    "ob, sys.clu$@REMOTE cl, sys.col$@REMOTE co, sys.user$@REMOTE us, sys.ind$@REMOTE "
    "id, sys.icol$@REMOTE ic, sys.tab$@REMOTE ta WHERE us.user# IN ( SELECT ob2.owner# "
    "FROM sys.obj$@REMOTE ob2 WHERE ob2.name = 'SALGRADE' ) AND   ta.obj# = {obj} AND "
    "cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND ic.obj# = id.obj# "
    "AND co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, 5, 6, 8",
};

// Primary key of DEPT (SALGRADE behind the link).
inline const char *const kPrimaryKey[4] = {
    // plain
    "SELECT  'PROD', us.name, 'DEPT', co.name, ic.pos#, ob.name FROM  sys.user$ us, "
    "sys.obj$ ob, sys.ind$ id, sys.icol$ ic, sys.col$ co, sys.cdef$ cd WHERE  us.user# "
    "IN ( SELECT ob2.owner# FROM sys.obj$ ob2 WHERE ob2.name = 'DEPT' ) AND cd.con# "
    "IN ( SELECT con.con# FROM sys.con$ con WHERE con.name = ob.name ) AND cd.type "
    "= 2 AND id.bo# = {pk} AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# "
    "= ic.bo# AND co.col# = ic.col# AND id.unique$ = 1",
    // quoted
    "SELECT  'PROD', concat( '\"', concat( us.name, '\"' ) ), '\"DEPT\"', concat( '\"', "
    "concat( co.name, '\"' ) ), ic.pos#, concat( '\"', concat( ob.name, '\"' ) ) FROM "
    " sys.user$ us, sys.obj$ ob, sys.ind$ id, sys.icol$ ic, sys.col$ co, sys.cdef$ "
    "cd WHERE  us.user# IN ( SELECT ob2.owner# FROM sys.obj$ ob2 WHERE ob2.name = 'DEPT' "
    ") AND cd.con# IN ( SELECT con.con# FROM sys.con$ con WHERE con.name = ob.name "
    ") AND cd.type = 2 AND id.bo# = {pk} AND ob.obj# = id.obj# AND ic.obj# = id.obj# "
    "AND co.obj# = ic.bo# AND co.col# = ic.col# AND id.unique$ = 1",
    // linked
    "SELECT  'REMOTE', us.name, 'SALGRADE', co.name, ic.pos#, ob.name FROM  sys.user$@REMOTE "
    "us, sys.obj$@REMOTE ob, sys.ind$@REMOTE id, sys.icol$@REMOTE ic, sys.col$@REMOTE "
    "co, sys.cdef$@REMOTE cd WHERE  us.user# IN ( SELECT ob2.owner# FROM sys.obj$@REMOTE "
    "ob2 WHERE ob2.name = 'SALGRADE' ) AND cd.con# IN ( SELECT con.con# FROM sys.con$@REMOTE "
    "con WHERE con.name = ob.name ) AND cd.type = 2 AND id.bo# = {pk} AND ob.obj# = "
    "id.obj# AND ic.obj# = id.obj# AND co.obj# = ic.bo# AND co.col# = ic.col# AND id.unique$ "
    "= 1",
    // quotedLinked
    "SELECT  'REMOTE', concat( '\"', concat( us.name, '\"' ) ), '\"SALGRADE\"', concat( "
    "'\"', concat( co.name, '\"' ) ), ic.pos#, concat( '\"', concat( ob.name, '\"' ) ) "
    "FROM  sys.user$@REMOTE us, sys.obj$@REMOTE ob, sys.ind$@REMOTE id, sys.icol$@REMOTE "
    "ic, sys.col$@REMOTE co, sys.cdef$@REMOTE cd WHERE  us.user# IN ( SELECT ob2.owner# "
    "FROM sys.obj$@REMOTE ob2 WHERE ob2.name = 'SALGRADE' ) AND cd.con# IN ( SELECT "
    "con.con# FROM sys.con$@REMOTE con WHERE con.name = ob.name ) AND cd.type = 2 AND "
    "id.bo# = {pk} AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ic.bo# "
    "AND co.col# = ic.col# AND id.unique$ = 1",
};

// Foreign keys, both tables given.
inline const char *const kForeignKeysBoth[4] = {
    // plain
    "SELECT 'PROD', us2.name, ob2.name, co2.name, 'PROD', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.name FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.obj# = {fk} AND cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# "
    "AND us1.user# = ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# "
    "FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# "
    "= cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# "
    "AND con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( ob2.name, "
    "'\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'PROD', concat( '\"', concat( "
    "us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( "
    "co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, "
    "0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( con2.name, "
    "'\"' ) ) FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.obj# = {fk} AND cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# "
    "AND us1.user# = ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# "
    "FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# "
    "= cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# "
    "AND con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // linked
    "SELECT 'REMOTE', us2.name, ob2.name, co2.name, 'REMOTE', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.name FROM sys.cdef$@REMOTE cd, sys.obj$@REMOTE ob1, sys.user$@REMOTE us1, "
    "sys.col$@REMOTE co1, sys.con$@REMOTE con1, sys.icol$@REMOTE ic, sys.obj$@REMOTE "
    "ob2, sys.user$@REMOTE us2, sys.col$@REMOTE co2, sys.con$@REMOTE con2 WHERE cd.obj# "
    "= {fk} AND cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# "
    "= ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ "
    "cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND "
    "us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# "
    "= cd.con# AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( "
    "ob2.name, '\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'REMOTE', concat( '\"', "
    "concat( us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', "
    "concat( co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, "
    "1, 1, 0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( "
    "con2.name, '\"' ) ) FROM sys.cdef$@REMOTE cd, sys.obj$@REMOTE ob1, sys.user$@REMOTE "
    "us1, sys.col$@REMOTE co1, sys.con$@REMOTE con1, sys.icol$@REMOTE ic, sys.obj$@REMOTE "
    "ob2, sys.user$@REMOTE us2, sys.col$@REMOTE co2, sys.con$@REMOTE con2 WHERE cd.obj# "
    "= {fk} AND cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# "
    "= ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ "
    "cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND "
    "us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# "
    "= cd.con# AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
};

// Foreign keys, the foreign-key table only.
inline const char *const kForeignKeysOfFk[4] = {
    // plain
    "SELECT 'PROD', us2.name, ob2.name, co2.name, 'PROD', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.name FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.obj# = {fk} AND cd.robj# IS NOT NULL AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# "
    "AND us1.user# = ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# "
    "FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# "
    "= cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# "
    "AND con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY 1, 2, 3, 9",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( ob2.name, "
    "'\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'PROD', concat( '\"', concat( "
    "us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( "
    "co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, "
    "0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( con2.name, "
    "'\"' ) ) FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.obj# = {fk} AND cd.robj# IS NOT NULL AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# "
    "AND us1.user# = ob1.owner# AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# "
    "FROM sys.ccol$ cc WHERE cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# "
    "= cd.robj# AND us2.user# = ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# "
    "AND con1.con# = cd.con# AND con2.con# = cd.rcon# ORDER BY 1, 2, 3, 9",
    nullptr,
    nullptr,
};

// Foreign keys, the primary-key table only.
inline const char *const kForeignKeysOfPk[4] = {
    // plain
    "SELECT 'PROD', us2.name, ob2.name, co2.name, 'PROD', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.name FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( ob2.name, "
    "'\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'PROD', concat( '\"', concat( "
    "us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( "
    "co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, "
    "0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( con2.name, "
    "'\"' ) ) FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    nullptr,
    nullptr,
};

// Foreign keys, the primary-key table only, without a blank before FROM.
inline const char *const kForeignKeysNoBlank[4] = {
    // plain
    "SELECT 'PROD', us2.name, ob2.name, co2.name, 'PROD', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.nameFROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // quoted
    "SELECT 'PROD', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( ob2.name, "
    "'\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'PROD', concat( '\"', concat( "
    "us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', concat( "
    "co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, "
    "0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( con2.name, "
    "'\"' ) )FROM sys.cdef$ cd, sys.obj$ ob1, sys.user$ us1, sys.col$ co1, sys.con$ "
    "con1, sys.icol$ ic, sys.obj$ ob2, sys.user$ us2, sys.col$ co2, sys.con$ con2 WHERE "
    "cd.robj# = {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // linked
    "SELECT 'REMOTE', us2.name, ob2.name, co2.name, 'REMOTE', us1.name, ob1.name, co1.name, "
    "ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), con1.name, "
    "con2.nameFROM sys.cdef$@REMOTE cd, sys.obj$@REMOTE ob1, sys.user$@REMOTE us1, "
    "sys.col$@REMOTE co1, sys.con$@REMOTE con1, sys.icol$@REMOTE ic, sys.obj$@REMOTE "
    "ob2, sys.user$@REMOTE us2, sys.col$@REMOTE co2, sys.con$@REMOTE con2 WHERE cd.robj# "
    "= {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
    // quotedLinked
    "SELECT 'REMOTE', concat( '\"', concat( us2.name, '\"' ) ), concat( '\"', concat( "
    "ob2.name, '\"' ) ), concat( '\"', concat( co2.name, '\"' ) ), 'REMOTE', concat( '\"', "
    "concat( us1.name, '\"' ) ), concat( '\"', concat( ob1.name, '\"' ) ), concat( '\"', "
    "concat( co1.name, '\"' ) ), ic.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, "
    "1, 1, 0, null ), concat( '\"', concat( con1.name, '\"' ) ), concat( '\"', concat( "
    "con2.name, '\"' ) )FROM sys.cdef$@REMOTE cd, sys.obj$@REMOTE ob1, sys.user$@REMOTE "
    "us1, sys.col$@REMOTE co1, sys.con$@REMOTE con1, sys.icol$@REMOTE ic, sys.obj$@REMOTE "
    "ob2, sys.user$@REMOTE us2, sys.col$@REMOTE co2, sys.con$@REMOTE con2 WHERE cd.robj# "
    "= {pk} AND ic.bo# = cd.robj# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# "
    "AND co1.obj# = cd.obj# AND co1.col# = ( SELECT cc.col# FROM sys.ccol$ cc WHERE "
    "cc.con# = cd.con# AND cc.pos# = ic.pos# ) AND ob2.obj# = cd.robj# AND us2.user# "
    "= ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = ic.col# AND con1.con# = cd.con# "
    "AND con2.con# = cd.rcon# ORDER BY 5, 6, 7, 9",
};

} // namespace catalog

#endif
