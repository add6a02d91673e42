// The catalog requests of the Oracle back end: tables (1018), columns
// (1003), type information (1012), procedures (1030), procedure columns
// (1031), special columns (1016), statistics (1017), primary keys (1028) and
// foreign keys (1027).  Each one turns its arguments into one SELECT on the
// SYS dictionary and runs it on the client's statement through prepare (the
// request's code as origin) and execute (origin 1024), so the client gets
// answer 2024 and fetches the rows as a result set.
//
// What this module promises its callers:
//  - every client text written into the statement stands inside a quoted
//    literal with its single quotes doubled, so no argument changes what the
//    statement does; patterns keep their LIKE meaning;
//  - a qualifier other than the session's is used as a database link only
//    when it is a plain link name that sys.link$ lists for the session
//    (public or the user's own); any other answers 2024 with (4, 56, 2019)
//    and nothing runs;
//  - statement texts are sized to their content;
//  - the small look-ups (object numbers, link names, key candidates, the
//    recount) run on private cursors of lda and never touch the client's
//    statement; their failures read as "not found".
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "asciicase.h"
#include "backend.h"
#include "qelcatalog.h"
#include "dbcore.h"
#include "oraopts.h"
#include "qelhandlers.h"
#include "translate.h"

namespace {

// The longest synonym chain followed by a look-up.
constexpr int kMaxSynonymSteps = 16;

// ---------------------------------------------------------------------------
// Common steps

std::string Text(const char *s) { return s ? std::string(s) : std::string(); }

// A name argument as the dictionary holds it when NoLower is 0: a quoted
// text loses its quotes and keeps its case, any other is upper-cased.
std::string PrepareName(std::string s) {
  // Only a text of two or more characters that opens with a double quote counts as quoted. Its
  // closing quote is dropped only when one ends a text longer than two. Example: "Emp" gives Emp,
  // and "Emp with no closing quote also gives Emp; both keep their case.
  if (s.size() >= 2 && s[0] == '"') {
    bool closing = s.size() > 2 && s.back() == '"';
    s.erase(0, 1);
    if (closing) s.pop_back();
    return s;
  }
  // Any other text, a lone double quote included, is upper-cased, so emp matches the dictionary's
  // EMP.
  return AsciiUpper(s);
}

// Name preparation of the request's name arguments.
std::string Name(const char *s) {
  // A null argument becomes empty, which every builder reads as "no condition".
  std::string t = Text(s);
  // With NoLower non-zero the text goes into the statement exactly as the client sent it, quotes
  // and case included.
  return NoLower == 0 ? PrepareName(std::move(t)) : t;
}

// The qualifier without backslashes; empty when it names the session's
// own database.
std::string Qualifier(const char *s) {
  // A null qualifier reads as empty.
  std::string q = Text(s);
  // QelDelSlash works on a NUL-terminated char buffer, so the text is first copied into one with
  // its terminator.
  std::vector<char> work(q.begin(), q.end());
  work.push_back('\0');
  q = QelDelSlash(work.data());
  // A qualifier equal to CurQualif becomes empty, which MakeForm reads as the local dictionary,
  // just as it reads a qualifier that was never given.
  return q == CurQualif ? std::string() : q;
}

// Only these characters may form a link name. Any other one, such as a blank, a quote, a percent
// sign or an at sign, makes LinkUsable refuse the qualifier before anything is queried.
bool IsLinkChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '_' || ch == '$' || ch == '#' || ch == '.';
}

// One output column of a private query: a text of `size` bytes, or a
// 4-byte integer when size is 0.
struct PrivateColumn {
  // Bytes of the text buffer, terminator included; 0 selects the integer value instead.
  int size = 0;
  std::vector<char> text;
  int32_t value = 0;
  // Str stops at the first NUL, so a buffer cleared after a failure reads as an empty string, and
  // so does an integer column's unused text.
  std::string Str() const { return text.empty() ? std::string() : std::string(text.data()); }
};

// Runs sql on a private cursor of lda and fetches its first row into cols.
// false: no row, or any failure on the way.
bool PrivateQuery(const std::string &sql, std::vector<PrivateColumn> &cols) {
  // A fresh cursor on each call, so a look-up shares no state with the client's statement or with
  // another look-up.
  OraCda cursor{};
  // Only the fetch's return code is checked. A failed open, parse or define surfaces as a failing
  // oexfet.
  oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1);
  oparse(&cursor, sql.c_str(), -1, 1, 2);
  for (size_t i = 0; i < cols.size(); ++i) {
    PrivateColumn &col = cols[i];
    int pos = static_cast<int>(i) + 1;
    if (col.size > 0) {
      // Each text column gets size zeroed bytes, defined as a NUL-terminated string of that
      // length.
      col.text.assign(static_cast<size_t>(col.size), '\0');
      odefin(&cursor, pos, reinterpret_cast<uint8_t *>(col.text.data()), col.size, ORA_EXT_STRING,
             -1, nullptr, nullptr, -1, -1, nullptr, nullptr);
    } else {
      odefin(&cursor, pos, reinterpret_cast<uint8_t *>(&col.value), sizeof col.value,
             ORA_EXT_INTEGER, -1, nullptr, nullptr, -1, -1, nullptr, nullptr);
    }
  }
  // One execute-and-fetch of a single row: only the first row the query yields is ever seen.
  int rc = oexfet(&cursor, 1, 0, 0);
  // The cursor is closed before the result is examined, so no path leaves it open.
  oclose(&cursor);
  // Any non-zero code, including no row, clears every output. Callers that ignore the return value
  // therefore still read empty texts and zero values.
  if (rc != 0) {
    for (PrivateColumn &col : cols) {
      std::fill(col.text.begin(), col.text.end(), '\0');
      col.value = 0;
    }
    return false;
  }
  // The last byte is forced to NUL so Str never reads past the buffer, even when a value filled
  // all size bytes.
  for (PrivateColumn &col : cols)
    if (!col.text.empty()) col.text.back() = '\0';
  return true;
}

// A count (column 1 an integer); 0 when the query fails.
int32_t PrivateCount(const std::string &sql) {
  // One column of size 0, so the count is defined as a 4-byte integer.
  std::vector<PrivateColumn> cols(1);
  return PrivateQuery(sql, cols) ? cols[0].value : 0;
}

// Is q a database link the session may use: a plain link name, listed as
// public or as the session user's own?
bool LinkUsable(const std::string &q) {
  // An empty name is refused at once, without a query.
  if (q.empty()) return false;
  for (char ch : q)
    if (!IsLinkChar(ch)) return false;
  // The name is compared upper-cased, and only links owned by PUBLIC or by the session USER count.
  // A private link of another user gives a count of 0 and is refused.
  return PrivateCount("SELECT count(*) FROM sys.link$ lk WHERE lk.name = " +
                      dbc::quoteLiteral(AsciiUpper(q)) +
                      " AND lk.owner# IN ( SELECT us.user# FROM sys.user$ us WHERE us.name IN "
                      "( 'PUBLIC', USER ) )") > 0;
}

// The shape of one catalog text: the first column's qualifier, the link on
// every dictionary table (empty: the local dictionary) and the quoting of
// returned names.
struct Form {
  // The qualifier as a quoted literal, returned in the first column of every row.
  std::string qual; // a quoted literal
  // The link name as Qualifier() left it. IsLinkChar let only link characters through, and it is
  // written unquoted after an at sign.
  std::string link;
  bool quoted = false;

  // A dictionary table, with the link when there is one.
  std::string T(const char *table) const {
    // Example: with link REMOTE, T("sys.obj$") gives sys.obj$@REMOTE; with no link it gives the
    // table name alone.
    return link.empty() ? table : std::string(table) + "@" + link;
  }
  // A name column: quoted when NoLower is 0.
  std::string N(const char *col) const {
    // Example: N("us.name") gives concat( '"', concat( us.name, '"' ) ), which returns SCOTT as
    // "SCOTT". With quoting off it gives the column as is.
    return quoted ? "concat( '\"', concat( " + std::string(col) + ", '\"' ) )" : col;
  }
  // A name given by the client, as a returned value.
  std::string V(const std::string &name) const { return quoted ? "\"" + name + "\"" : name; }
};

// The form of qualifier q (after Qualifier()); false when q names no
// usable link.
bool MakeForm(const std::string &q, Form &f) {
  // Quoting follows NoLower whether the form is local or linked, so it is set before that choice.
  f.quoted = NoLower == 0;
  if (q.empty()) {
    // The local form names the session's database and puts no link on any table.
    f.qual = dbc::quoteLiteral(CurQualif);
    f.link.clear();
    return true;
  }
  // A qualifier naming another database must pass LinkUsable. On false, f keeps only its quoting
  // and the caller builds no text.
  if (!LinkUsable(q)) return false;
  f.qual = dbc::quoteLiteral(q);
  f.link = q;
  return true;
}

// Answer of a request whose qualifier names no usable link: what a
// statement through an unknown link answers.
void AnswerNoLink(CSHandle c, int s) {
  // When the slot is no longer in use, the answer carries handle 0.
  const OraStmtSlot *slot = QelSlot(s);
  // This is the same error triple a statement through an unknown link yields.
  QelSetError(QEL_DBMS_ERROR, QEL_S1000, 2019);
  // The failure is answered as execute direct, the request a catalog text otherwise ends in.
  QelAnswerFailure(c, QEL_REQ_EXECDIRECT, slot ? slot->ClientHandle : 0, 0, 1);
}

// A decimal text of digits only that fits an int.
bool Digits(const std::string &s, int &value) {
  // Ten digits keep the value below 10^10, so the long long cannot overflow before the range
  // check.
  if (s.empty() || s.size() > 10) return false;
  long long v = 0;
  for (char ch : s) {
    // Signs, blanks and any other character reject the text: "-1" and " 2" are not digits.
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  // Example: "2147483647" is accepted and "2147483648" is rejected.
  if (v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// An empty result of n columns over the dictionary's object 0.
std::string Empty(int n, const std::string &objTable) {
  // The n null columns give the empty result the shape the request's answer expects. Example:
  // Empty(3, "sys.obj$") gives SELECT  null, null, null FROM  sys.obj$ ob WHERE  ob.obj# = 0.
  std::string s = "SELECT  null";
  for (int i = 1; i < n; ++i) s += ", null";
  // objTable may carry a link, so an empty result can still be read from that link's dictionary.
  return s + " FROM  " + objTable + " ob WHERE  ob.obj# = 0";
}

// ---------------------------------------------------------------------------
// Tables

bool IsTypeSeparator(char ch) { return QelIsBlank(ch) || ch == ','; }

// The type condition of a table-type list (already upper-cased).
std::string TypeCondition(const std::string &types) {
  // No list means the three object types the DECODE in QelTablesText names: 2 for tables, 4 for
  // views and 5 for synonyms.
  if (types.empty()) return "ob.type in ( 2, 4, 5 ) AND ";
  std::string s = "( ob.type in ( ";
  // view and synonym stop a repeated token from adding its number twice. table and system only
  // record that they were seen, since both are type 2.
  bool added = false, view = false, synonym = false, table = false, system = false;
  static const std::string kSystem = "SYSTEM";
  size_t i = 0;
  const size_t n = types.size();
  while (i < n) {
    while (i < n && IsTypeSeparator(types[i])) ++i;
    if (i >= n) break;
    std::string token;
    // A token in single quotes runs to the next quote, so it may hold commas or blanks; an
    // unclosed quote takes the rest of the list. Example: 'SYSTEM TABLE','VIEW' gives two tokens.
    if (types[i] == '\'') {
      size_t end = types.find('\'', i + 1);
      token = types.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? n : end + 1;
    } else {
      // An unquoted token runs to the next comma or to a blank that ends it. Example: TABLE VIEW
      // gives TABLE and VIEW, while SYSTEM TABLE stays one token because the token is exactly
      // SYSTEM when its blank is reached.
      while (i < n && types[i] != ',') {
        char ch = types[i];
        // A blank ends the token unless the token so far begins the word
        // SYSTEM, so that SYSTEM TABLE is one token.
        if (QelIsBlank(ch) && kSystem.compare(0, token.size(), token) != 0) break;
        token += ch;
        ++i;
      }
    }
    // Any token other than these four is ignored.
    if (token == "VIEW" && !view) {
      s += added ? ", 4" : "4";
      added = view = true;
    } else if (token == "SYNONYM" && !synonym) {
      s += added ? ", 5" : "5";
      added = synonym = true;
    } else if (token == "TABLE") {
      table = true;
    } else if (token == "SYSTEM TABLE") {
      system = true;
    }
  }
  // Both kinds of type 2 together need no owner test. Example: TABLE,SYSTEM TABLE gives ( ob.type
  // in ( 2 ) ) AND.
  if (table && system) return s + (added ? ", 2 ) ) AND " : "2 ) ) AND ");
  // Plain tables are type 2 with a non-zero owner#, the same split the DECODE uses. Example:
  // VIEW,TABLE gives ( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND.
  if (table)
    return s + (added ? ") OR ( ob.type = 2 AND ob.owner# <> 0 )) AND "
                      : "2 ) AND ob.owner# <> 0 ) AND ");
  // System tables are type 2 with owner# 0.
  if (system)
    return s + (added ? ") OR ( ob.type = 2 AND ob.owner# = 0 ) ) AND "
                      : "2 ) AND ob.owner# = 0 ) AND ");
  // With only views or synonyms, the list is closed as it stands. A list naming none of the four
  // types closes on the number 20 instead, which is none of 2, 4 or 5.
  return s + (added ? ") ) AND " : "20 ) ) AND ");
}

// ---------------------------------------------------------------------------
// Procedures

// The name pattern of a procedures request when NoLower is 0.
std::string ProcedurePattern(const std::string &p) {
  // A pattern that does not open with a double quote is upper-cased whole, dots and all.
  if (p.size() < 2 || p[0] != '"') return AsciiUpper(p);
  // Without a dot, the quoted text is a single name and PrepareName handles it.
  size_t dot = p.find('.');
  if (dot == std::string::npos) return PrepareName(p);
  // The part before the first dot loses its opening quote, and its closing quote when it has one,
  // but keeps its case.
  std::string head = p.substr(0, dot);
  bool closing = head.size() > 2 && head.back() == '"';
  head.erase(0, 1);
  if (closing) head.pop_back();
  std::string out = head + ".";
  std::string tail = p.substr(dot + 1);
  // The part after the dot is kept only when it opens with a double quote, and it then loses its
  // quotes. Example: "Pkg"."Proc" gives Pkg.Proc, which the package branch matches against
  // object.procedure.
  if (!tail.empty() && tail[0] == '"') {
    tail.erase(0, 1);
    if (!tail.empty() && tail.back() == '"') tail.pop_back();
    out += tail;
  }
  return out;
}

// A name expression of the procedure lists: in double quotes when NoLower
// is 0.
std::string Quoted(const Form &f, const std::string &expr) {
  // This is the same quoting as Form::N, applied to an expression rather than a column name, such
  // as ar.procedure$.
  return f.quoted ? "concat( '\"', concat( " + expr + ", '\"' ) )" : expr;
}

// ---------------------------------------------------------------------------
// Special columns

// The FROM and WHERE of a key candidate's columns.
std::string CandidateBody(const Form &f, bool index, const std::string &cond) {
  // The body lists the columns whose object and column numbers come from an index or from a
  // constraint.
  std::string s = " FROM  " + f.T("sys.col$") + " co WHERE  (co.obj#,co.col#) IN ";
  // When index is true, it takes each indexed column's base object and column for the indexes that
  // cond picks in sys.ind$. Otherwise it takes the columns, through sys.ccol$, of the constraints
  // that cond picks in sys.cdef$.
  if (index)
    s += "( SELECT ic.bo#, ic.col# FROM " + f.T("sys.icol$") +
         " ic WHERE ic.obj# IN ( SELECT id.obj# FROM " + f.T("sys.ind$") + " id WHERE ";
  else
    s += "( SELECT cc.obj#, cc.col# FROM " + f.T("sys.ccol$") +
         " cc WHERE cc.con# IN ( SELECT cd.con# FROM " + f.T("sys.cdef$") + " cd WHERE ";
  // cond sits inside both nested subqueries, hence the two closing parentheses after it.
  return s + cond + " ) )";
}

} // namespace

// ---------------------------------------------------------------------------
// Statement texts

bool QelTablesText(const char *qualifier, const char *owner, const char *table, const char *types,
                   std::string &text) {
  // The type list is upper-cased once, so TypeCondition compares its tokens in upper case; "%" is
  // unchanged.
  std::string list = AsciiUpper(Text(types));
  // The qualifier loses its backslashes but is not name-prepared, so "%" stays "%".
  std::string q = Qualifier(qualifier);
  // The raw owner and table are used for the enumeration tests, before any name preparation.
  std::string o = Text(owner), t = Text(table);
  Form f;
  // Set here because the user list below calls f.N before MakeForm runs.
  f.quoted = NoLower == 0;
  // Qualifier "%" with no owner and no table lists the qualifiers: the session's database and
  // every name in sys.link$. This runs before any link check; "%" with an owner or a table goes on
  // to MakeForm, which refuses it.
  if (q == "%" && o.empty() && t.empty()) {
    text =
        "SELECT " + dbc::quoteLiteral(CurQualif) +
        ", null, null, null, null FROM dual UNION ALL SELECT lk.name, null, null, null, null FROM "
        "sys.link$ lk ORDER BY 1";
    return true;
  }
  // Owner "%" on the local database lists every user except the _NEXT_USER entry, sorted by the
  // second column.
  if (q.empty() && o == "%" && t.empty()) {
    text = "SELECT null, " + f.N("us.name") +
           ", null, null, null FROM sys.user$ us WHERE us.name <> '_NEXT_USER' ORDER BY 2";
    return true;
  }
  // Types "%" lists, as constant rows, the four type names TypeCondition recognises.
  if (q.empty() && o.empty() && list == "%") {
    text = "SELECT null, null, null, 'SYNONYM', null FROM DUAL UNION ALL SELECT null, null, null, "
           "'SYSTEM TABLE', "
           "null FROM DUAL UNION ALL SELECT null, null, null, 'TABLE', null FROM DUAL UNION ALL "
           "SELECT null, null, "
           "null, 'VIEW', null FROM DUAL";
    return true;
  }
  // Only the ordinary search checks the link.
  if (!MakeForm(q, f)) return false;
  // The names are prepared only now, after the "%" tests have looked at them raw.
  o = Name(owner);
  t = Name(table);
  // Five columns: qualifier, owner, name, the type name the DECODE gives, and the comment. Type 2
  // is split into SYSTEM TABLE for owner# 0 and TABLE otherwise.
  text = "SELECT " + f.qual + ", " + f.N("us.name") + ", " + f.N("ob.name") +
         ", DECODE( ob.type, 4, 'VIEW', 5, 'SYNONYM', 2, DECODE( ob.owner#, 0, 'SYSTEM TABLE', "
         "'TABLE' ), "
         "'UNKNOWN' ), co.comment$ FROM " +
         f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") + " co WHERE " +
         TypeCondition(list);
  // Owner and table are LIKE patterns with backslash as escape, so \_ and \% match those
  // characters themselves. An empty one adds no condition.
  if (!o.empty()) text += "us.name LIKE " + dbc::quoteLiteral(o) + " ESCAPE '\\' AND ";
  if (!t.empty()) text += "ob.name LIKE " + dbc::quoteLiteral(t) + " ESCAPE '\\' AND ";
  // The outer join with com$ on a null col# takes the table's own comment rather than a column's,
  // and gives null where there is none. Rows are sorted by type, then qualifier, owner and name.
  text += "ob.linkname is null AND us.user# = ob.owner# AND co.obj#(+) = ob.obj# AND co.col#(+) is "
          "null "
          "ORDER BY 4, 1, 2, 3";
  return true;
}

bool QelColumnsText(const char *qualifier, const char *owner, const char *table, const char *column,
                    std::string &text) {
  // All three names are prepared up front; an empty one adds no condition below.
  std::string o = Name(owner), t = Name(table), k = Name(column);
  Form f;
  if (!MakeForm(Qualifier(qualifier), f)) return false;
  // The columns after the names are the same in both halves of the union; 'TYPE_NAME' and 10 are
  // constants in every row.
  const std::string rest =
      ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 10, co.null$, cr.comment$";
  text = "SELECT " + f.qual + ", " + f.N("us.name") + ", " + f.N("ob.name") + ", " +
         f.N("co.name") + rest + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") + " ob, " +
         f.T("sys.user$") + " us, " + f.T("sys.com$") + " cr";
  // The first half lists the columns of tables and views, types 2 and 4, directly.
  std::vector<std::string> conds;
  if (!o.empty()) conds.push_back("us.name LIKE " + dbc::quoteLiteral(o) + " ESCAPE '\\'");
  if (!t.empty()) conds.push_back("ob.name LIKE " + dbc::quoteLiteral(t) + " ESCAPE '\\'");
  if (!k.empty()) conds.push_back("co.name LIKE " + dbc::quoteLiteral(k) + " ESCAPE '\\'");
  // This condition is always present, so the WHERE is always written. Its trailing blank separates
  // it from the UNION ALL that follows.
  conds.push_back("ob.owner# = us.user# AND ob.type in (2,4) AND co.obj# = ob.obj# AND cr.obj#(+) "
                  "= co.obj# AND "
                  "cr.col#(+) = co.col# ");
  // Example: with owner and column given, the text reads WHERE us.name LIKE ... AND co.name LIKE
  // ... AND ob.owner# = us.user# ...
  for (size_t i = 0; i < conds.size(); ++i) text += (i ? " AND " : " WHERE ") + conds[i];
  // The second half lists synonyms (type 5) under their own owner and name, with the columns of
  // the object each one names.
  text += "UNION ALL SELECT " + f.qual + ", " + f.N("us1.name") + ", " + f.N("ob1.name") + ", " +
          f.N("co.name") + rest + " FROM " + f.T("sys.col$") + " co, " + f.T("sys.obj$") +
          " ob1, " + f.T("sys.user$") + " us1, " + f.T("sys.com$") + " cr WHERE ";
  // The table pattern applies to the synonym's name, not to its target's.
  if (!t.empty()) text += "ob1.name LIKE " + dbc::quoteLiteral(t) + " ESCAPE '\\' AND ";
  // The target is the table or view whose name and owner sys.syn$ records for the synonym. Only
  // one level is followed here, unlike QelGetObjNum.
  text += "ob1.type IN ( 5 ) AND co.obj# IN ( SELECT ob2.obj# FROM " + f.T("sys.obj$") +
          " ob2 WHERE ob2.type IN ( 2,4 ) AND ob2.name IN ( SELECT sy.name FROM " +
          f.T("sys.syn$") +
          " sy WHERE sy.obj# = ob1.obj# ) AND ob2.owner# IN ( SELECT us2.user# FROM " +
          f.T("sys.user$") + " us2 WHERE us2.name IN ( SELECT sy.owner FROM " + f.T("sys.syn$") +
          " sy WHERE sy.obj# = ob1.obj# ) ) ) AND us1.user# = ob1.owner# AND ";
  // The owner pattern applies to the synonym's owner.
  if (!o.empty())
    text += "ob1.owner# IN ( SELECT us3.user# FROM " + f.T("sys.user$") +
            " us3 WHERE us3.name LIKE " + dbc::quoteLiteral(o) + " ESCAPE '\\' ) AND ";
  if (!k.empty()) text += "co.name LIKE " + dbc::quoteLiteral(k) + " ESCAPE '\\' AND ";
  // This ORDER BY sorts the whole union by qualifier, owner and name.
  text += "cr.obj#(+) = co.obj# AND cr.col#(+) = co.col# ORDER BY 1, 2, 3";
  return true;
}

// The listing is built only from the constant rows below; no client text enters it.
std::string QelTypeInfoText(int sqlType) {
  // Columns 3 on of each type, "~" standing for a numeric NULL.
  struct Row {
    const char *name;
    int type;
    const char *rest;
  };
  static const Row kRows[] = {
      {"CHAR", 1, "255, '''', '''', '(length)', 1, 1, 3, ~, 0, ~, 'CHAR', ~, ~"},
      {"DATE", 11, "19, '''', '''', null, 1, 0, 3, ~, 0, ~, 'DATE', 0, 0"},
      {"FLOAT", 2, "126, null, null, '(length)', 1, 0, 3, 0, 0, 0, 'FLOAT', ~, ~"},
      {"FLOAT(23)", 7, "23, null, null, null, 1, 0, 3, 0, 0, 0, 'FLOAT', ~, ~"},
      {"FLOAT(49)", 8, "49, null, null, null, 1, 0, 3, 0, 0, 0, 'FLOAT', ~, ~"},
      {"INTEGER", -5, "38, null, null, null, 1, 0, 3, 0, 0, 0, 'INTEGER', ~, ~"},
      {"LONG RAW", -4, "2147483647, '''', '''', null, 1, 1, 1, ~, 0, ~, 'LONG RAW', ~, ~"},
      {"LONG VARCHAR", -1, "2147483647, '''', '''', null, 1, 1, 1, ~, 0, ~, 'LONG VARCHAR', ~, ~"},
      {"MLSLABEL", 12, "2000, '''', '''', null, 1, 0, 3, ~, 0, ~, 'MLSLABEL', ~, ~"},
      {"NUMERIC", 2, "38, null, null, '(precision)', 1, 0, 3, 0, 0, 0, 'NUMERIC', ~, ~"},
      {"NUMBER", 2, "38, null, null, '(precision,scale)', 1, 0, 3, 0, 0, 0, 'NUMBER', 0, 37"},
      {"NUMBER(3)", -6, "3, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', ~, ~"},
      {"NUMBER(5)", 5, "5, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', ~, ~"},
      {"NUMBER(10)", 4, "10, null, null, null, 1, 0, 3, 0, 0, 0, 'NUMBER', ~, ~"},
      {"RAW", -3, "255, '''', '''', '(length)', 1, 1, 3, ~, 0, ~, 'RAW', ~, ~"},
      {"ROWID", 1, "18, '''', '''', null, 1, 0, 3, ~, 0, ~, 'ROWID', ~, ~"},
      {"VARCHAR2", 12, "2000, '''', '''', '(length)', 1, 1, 3, ~, 0, ~, 'VARCHAR2', ~, ~"},
  };
  // DECODE takes its result type from its first result, the number 0, so this expression is a NULL
  // of numeric type.
  static const char kNull[] = "decode( 1, 0, 0, null )";
  // The VOID head row reads obj# 0 of sys.obj$, as Empty does, so every row below can begin with
  // UNION ALL.
  std::string s = "SELECT 'VOID', 0, 0, '', '', '', 1, 1, 3, decode( 1, 0, 0, null ), 0, decode( "
                  "1, 0, 0, null ), 'VOID', "
                  "decode( 1, 0, 0, null ), decode( 1, 0, 0, null ) FROM sys.obj$ WHERE OBJ#=0 ";
  for (const Row &r : kRows) {
    // sqlType 0 keeps every row; any other value keeps only rows of that type. Example: 2 keeps
    // FLOAT, NUMERIC and NUMBER, while a type no row has leaves only the head.
    if (sqlType != 0 && r.type != sqlType) continue;
    s += "UNION ALL SELECT '" + std::string(r.name) + "', " + std::to_string(r.type) + ", ";
    // Each "~" becomes kNull and everything else is copied as is; '''' is a literal holding one
    // single quote.
    for (const char *p = r.rest; *p; ++p) {
      if (*p == '~')
        s += kNull;
      else
        s += *p;
    }
    s += " FROM sys.dual ";
  }
  // The listing is sorted by type number, then by name.
  return s + "ORDER BY 2, 1";
}

bool QelProceduresText(const char *qualifier, const char *owner, const char *procedure,
                       std::string &text) {
  Form f;
  if (!MakeForm(Qualifier(qualifier), f)) return false;
  std::string all = Text(procedure);
  // Everything before the first semicolon is the pattern. With no semicolon, substr takes the
  // whole text and the overload text stays empty.
  size_t semi = all.find(';');
  std::string pattern = all.substr(0, semi);
  std::string overloadText = semi == std::string::npos ? std::string() : all.substr(semi + 1);
  std::string o = Text(owner);
  // Owner and pattern are prepared only when NoLower is 0; otherwise both go in as sent.
  if (NoLower == 0) {
    o = PrepareName(o);
    pattern = ProcedurePattern(pattern);
  }
  // Example: "", "%" or "_" give -1, meaning any overload; "3" gives 3; "x" or "-1" gives -2.
  int overload = -2;
  if (overloadText.empty() || overloadText == "%" || overloadText == "_")
    overload = -1;
  else if (!Digits(overloadText, overload))
    overload = -2;
  const std::string ownerCond =
      o.empty() ? std::string() : " AND us.name LIKE " + dbc::quoteLiteral(o) + " ESCAPE '\\'";
  text.clear();
  // Stand-alone objects of types 7 and 8 are listed only for overload 0 or any overload. Each is
  // shown as name;0, and its last column is 1 for type 7 and 2 for type 8.
  if (overload == 0 || overload == -1) {
    text = "SELECT " + f.qual + ", " + f.N("us.name") + ", concat( " + Quoted(f, "ob.name") +
           ", ';0' ), null, null, null, co.comment$, decode( ob.type, 7, 1, 8, 2, 0 ) FROM " +
           f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.com$") +
           " co WHERE ob.type in ( 7, 8 ) AND us.user# = ob.owner# AND co.obj#(+) = ob.obj#";
    // Here the pattern is matched against the object name alone.
    if (!pattern.empty())
      text += " AND ob.name LIKE " + dbc::quoteLiteral(pattern) + " ESCAPE '\\'";
    // The owner condition closes this half, and UNION ALL joins the package half to it.
    text += ownerCond + " UNION ALL ";
  }
  // Package members come from type 9 objects and their arguments. sequence# = 1 keeps one row per
  // procedure and overload, named Pkg.Proc;n. The last column is 2 when that first argument has
  // position 0 and 1 otherwise.
  text += "SELECT " + f.qual + ", " + f.N("us.name") + ", concat( " + Quoted(f, "ob.name") +
          ", concat( '.', concat( " + Quoted(f, "ar.procedure$") +
          ", concat( ';', to_char(ar.overload#))))), null, null, null, null, decode( ar.position, "
          "0, 2, 1 ) "
          "FROM " +
          f.T("sys.obj$") + " ob, " + f.T("sys.procedure$") + " pr, " + f.T("sys.user$") + " us, " +
          f.T("sys.argument$") +
          " ar WHERE ob.type = 9 AND pr.obj# = ob.obj# AND us.user# = ob.owner# AND ar.obj# = "
          "ob.obj# AND "
          "ar.sequence# = 1";
  // Only -1 leaves the overload open; any other value, -2 included, is compared with ar.overload#.
  if (overload != -1) text += " AND ar.overload# = " + std::to_string(overload);
  // The pattern is matched against object.procedure, so PKG.% picks every member of PKG.
  if (!pattern.empty())
    text += " AND concat( ob.name, concat( '.', ar.procedure$ ) ) LIKE " +
            dbc::quoteLiteral(pattern) + " ESCAPE '\\'";
  // The same owner condition applies to both halves, and the ORDER BY sorts the whole union by
  // owner and name.
  text += ownerCond + " ORDER BY 2, 3";
  return true;
}

bool QelProcedureColumnsText(const char *qualifier, const char *owner, const char *procedure,
                             const char *column, std::string &text) {
  Form f;
  if (!MakeForm(Qualifier(qualifier), f)) return false;
  std::string all = Text(procedure), object, proc, overloadText;
  // The first semicolon or dot splits the argument. Example: P gives object P; P;1 gives object P
  // and overload 1; PKG.PROC;2 gives object PKG, procedure PROC and overload 2.
  size_t cut = all.find_first_of(";.");
  if (cut == std::string::npos) {
    object = all;
  } else if (all[cut] == '.') {
    object = all.substr(0, cut);
    std::string rest = all.substr(cut + 1);
    size_t semi = rest.find(';');
    proc = rest.substr(0, semi);
    if (semi != std::string::npos) overloadText = rest.substr(semi + 1);
  } else {
    object = all.substr(0, cut);
    overloadText = all.substr(cut + 1);
  }
  std::string o = Text(owner), k = Text(column);
  // Each part is prepared on its own, so a quoted part keeps its case while the others are
  // upper-cased.
  if (NoLower == 0) {
    o = PrepareName(o);
    object = PrepareName(object);
    proc = PrepareName(proc);
    k = PrepareName(k);
  }
  // No overload text means 0, and text that is not all digits gives -1.
  int overload = 0;
  if (!overloadText.empty() && !Digits(overloadText, overload)) overload = -1;
  // With a procedure, the returned name is object.procedure;overload; without one it is
  // object;overload, as in the procedures listing.
  std::string name =
      proc.empty()
          ? "concat(ob.name,concat(';',to_char(ar.overload#)))"
          : "concat(ob.name,concat('.',concat(ar.procedure$,concat(';',to_char(ar.overload#)))))";
  // Object and procedure are matched exactly, not as patterns. A null argument is the return
  // value, shown as RET_VALUE with kind 5; other arguments are mapped from in_out as the inline
  // notes say.
  text =
      "SELECT " + f.qual + ", " + f.N("us.name") + ", " + name +
      ", NVL( ar.argument, 'RET_VALUE' ), DECODE( ar.argument, null, 5 /* SQL_RETURN_VALUE */, "
      "DECODE( "
      "ar.in_out, null, 1 /* PARAM_INPUT*/, 0, 1 /* PARAM_INPUT */, 1, 4 /* PARAM_OUTPUT */, 2, 2 "
      "/* PARAM_INPUT_OUTPUT "
      "*/, 0 /* "
      "PARAM_TYPE_UNKNOWN */ ) ), ar.type, 'TYPE_NAME', ar.precision, ar.length, ar.scale, "
      "ar.radix, 2, "
      "ar.position FROM " +
      f.T("sys.obj$") + " ob, " + f.T("sys.user$") + " us, " + f.T("sys.argument$") +
      " ar WHERE ob.name = " + dbc::quoteLiteral(object);
  if (!proc.empty()) text += " AND ar.procedure$ = " + dbc::quoteLiteral(proc);
  // The owner is also compared exactly, unlike the LIKE patterns of the other listings.
  if (!o.empty()) text += " AND us.name = " + dbc::quoteLiteral(o);
  // When QelIsMatch reports that the column pattern matches RET_VALUE, the return-value row is
  // added explicitly. Its argument is null, so no LIKE would ever select it.
  if (!k.empty() && QelIsMatch(k.c_str(), "RET_VALUE"))
    text +=
        " AND ( ar.argument is null OR ar.argument LIKE " + dbc::quoteLiteral(k) + " ESCAPE '\\' )";
  else if (!k.empty())
    text += " AND ar.argument LIKE " + dbc::quoteLiteral(k) + " ESCAPE '\\'";
  // The overload is always compared. Rows are sorted by owner, name, the fifth column's kind and
  // position.
  text +=
      " AND us.user# = ob.owner# AND ar.obj# = ob.obj#                     AND ar.overload# = " +
      std::to_string(overload) + " ORDER BY 2, 3, 5, 13";
  return true;
}

std::string QelGetObjNum(const std::string &table, const std::string &link,
                         const std::string &owner) {
  // Only the form's link is set, for use by T.
  Form f;
  f.link = link;
  // The first look-up finds a table, view or synonym by its exact name. Without an owner, the
  // answer is whichever such object the one-row fetch returns first.
  std::string sql = "SELECT  obj#, type FROM  " + f.T("sys.obj$") +
                    " WHERE  name = " + dbc::quoteLiteral(table) + " AND type IN ( 2, 4, 5 )";
  if (!owner.empty())
    sql += " AND owner# in ( SELECT user# FROM " + f.T("sys.user$") +
           " WHERE name = " + dbc::quoteLiteral(owner) + " )";
  // obj# comes back as text of at most 39 characters, and the type as an integer.
  std::vector<PrivateColumn> cols(2);
  cols[0].size = 40;
  if (!PrivateQuery(sql, cols)) return std::string();
  std::string num = cols[0].Str();
  // While the object is a synonym, its target is looked up by the name and owner sys.syn$ records
  // for it. num is the obj# text the previous query returned, and it is written unquoted.
  for (int step = 0; !num.empty() && cols[1].value == 5; ++step) {
    // After 16 steps, as in a cycle of synonyms, the look-up gives up and finds nothing.
    if (step == kMaxSynonymSteps) return std::string();
    sql = "SELECT ob.obj#, ob.type FROM   " + f.T("sys.obj$") +
          " ob WHERE   ob.name IN ( SELECT sy.name FROM " + f.T("sys.syn$") +
          " sy WHERE sy.obj# = " + num + " ) AND   ob.owner# IN ( SELECT us.user# FROM " +
          f.T("sys.user$") + " us WHERE us.name IN ( SELECT sy.owner FROM " + f.T("sys.syn$") +
          " sy WHERE sy.obj# = " + num + " ) )";
    // A synonym whose target is not found ends the look-up with nothing.
    if (!PrivateQuery(sql, cols)) return std::string();
    num = cols[0].Str();
  }
  // Only a table or a view is an answer. Example: synonym S for synonym T for table X ends with
  // X's number after two steps.
  if (cols[1].value != 2 && cols[1].value != 4) return std::string();
  return num;
}

void QelUpdateStatistics(const std::string &link, const std::string &objNum) {
  Form f;
  f.link = link;
  std::vector<PrivateColumn> cols(2);
  // Two text columns, each with room for 127 characters.
  cols[0].size = cols[1].size = 128;
  // The return value is not needed here: a failed look-up clears both buffers, and the empty name
  // then stops the recount.
  PrivateQuery("SELECT  ob.name, us.name FROM  " + f.T("sys.obj$") + " ob, " + f.T("sys.user$") +
                   " us WHERE  ob.obj#=" + objNum + " AND us.user#=ob.owner#",
               cols);
  std::string table = cols[0].Str(), owner = cols[1].Str();
  if (table.empty()) return;
  // Owner and table are quoted as identifiers, so their case survives. The count is read through
  // the same link as the sys.tab$ row it updates.
  std::string sql = "UPDATE " + f.T("sys.tab$") + " SET rowcnt = ( SELECT count(*) FROM " +
                    dbc::quoteIdentifier(owner) + "." + dbc::quoteIdentifier(table) +
                    (f.link.empty() ? "" : "@" + f.link) + " ) WHERE obj#=" + objNum;
  // This runs on its own cursor, and no return code is examined, so a failed recount leaves the
  // old row count in place.
  OraCda cursor{};
  oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1);
  oparse(&cursor, sql.c_str(), -1, 1, 2);
  oexec(&cursor);
  oclose(&cursor);
}

bool QelSpecialColumnsText(short kind, const char *qualifier, const char *owner, const char *table,
                           short nullable, std::string &text) {
  Form f;
  if (!MakeForm(Qualifier(qualifier), f)) return false;
  std::string t = Name(table);
  // The table is resolved through synonyms to its object number; empty means no such table or view
  // was found.
  std::string num = QelGetObjNum(t, f.link, Name(owner));
  // The fallback row names the ROWID pseudo-column, selected over the object whose number follows.
  const std::string rowid = "SELECT  2, 'ROWID', 11, 'TYPE_NAME', 16, 16, 0, 2 FROM  " +
                            f.T("sys.obj$") + " ob WHERE  ob.obj# = ";
  // With no object, the fallback reads obj# 0, the same empty result Empty gives.
  if (num.empty()) {
    text = rowid + "0";
    return true;
  }
  const std::string columns = ", co.type#, 'TYPE_NAME', co.precision, co.length, co.scale, 1";
  // Any kind other than 1 lists the object's columns that sys.triggercol$ records with type 9 or
  // 13 for the object's triggers.
  if (kind != 1) {
    text = "SELECT  null, " + f.N("co.name") + columns + " FROM  " + f.T("sys.col$") +
           " co WHERE  co.obj# = " + num + " AND  co.col# IN ( SELECT tc.col# FROM " +
           f.T("sys.triggercol$") +
           " tc WHERE tc.type IN (9,13) AND tc.obj# IN ( SELECT tr.obj# FROM " +
           f.T("sys.trigger$") + " tr WHERE tr.baseobject = " + num + " ) )";
    // nullable 0 restricts the list to co.null$ = 1, the same filter the key search below uses.
    if (nullable == 0) text += " AND co.null$ = 1";
    return true;
  }
  struct Candidate {
    bool index;
    std::string cond;
  };
  // The candidates are tried in this order and the first with columns wins: a single-column unique
  // index, any unique index, a single-column constraint of type 3, then any constraint of type 3.
  // rownum < 2 lets only one index through.
  const Candidate candidates[] = {
      {true, "id.bo#=" + num + " AND id.cols=1 AND id.unique$=1 AND rownum < 2"},
      {true, "id.bo#=" + num + " AND id.unique$=1 AND rownum < 2"},
      {false, "cd.obj#=" + num + " AND cd.cols=1 AND cd.type=3"},
      {false, "cd.obj#=" + num + " AND cd.type=3"},
  };
  // When nullable is non-zero, the columns are sorted by co.null$ descending; otherwise only
  // co.null$ = 1 columns are counted and listed.
  const std::string tail = nullable != 0 ? " ORDER BY co.null$ DESC" : " AND co.null$ = 1";
  for (const Candidate &k : candidates) {
    std::string body = CandidateBody(f, k.index, k.cond);
    // A failed count reads as 0, so that candidate is passed over.
    int32_t count = PrivateCount("SELECT  count(*)" + body + tail);
    // Without nullable columns a key that has one is no key at all: it is
    // skipped rather than reported in part.
    if (count > 0 && nullable == 0 && PrivateCount("SELECT  count(*)" + body) != count) continue;
    if (count > 0) {
      // The winning candidate's columns are returned with 2 in the first column, using the same
      // body and tail as the count.
      text = "SELECT  2, " + f.N("co.name") + columns + body + tail;
      return true;
    }
  }
  // When no candidate fits, the ROWID row is selected over the table itself.
  text = rowid + num;
  return true;
}

bool QelStatisticText(const char *qualifier, const char *owner, const char *table, short unique,
                      short accuracy, std::string &text) {
  Form f;
  std::string q = Qualifier(qualifier);
  if (!MakeForm(q, f)) return false;
  std::string t = Name(table);
  std::string num = QelGetObjNum(t, f.link, Name(owner));
  // A table that is not found gives an empty result of 13 columns.
  if (num.empty()) {
    text = "SELECT  null, null, null, null, null, null, null, null, null, null, null,  null, null "
           "FROM  "
           "sys.obj$ ob WHERE  ob.obj# = 0";
    return true;
  }
  // accuracy 1 first recounts the rows into sys.tab$, so the row count selected below is fresh.
  if (accuracy == 1) QelUpdateStatistics(f.link, num);
  // Every row starts with the qualifier, the owner name and the prepared table name, quoted when
  // NoLower is 0.
  const std::string head = f.qual + ", " + f.N("us.name") + ", " + dbc::quoteLiteral(f.V(t)) + ", ";
  // The owner is the looked-up object's, whatever else bears its name.
  const std::string ownerCond = "us.user# = ( SELECT ob2.owner# FROM " + f.T("sys.obj$") +
                                " ob2 WHERE ob2.obj# = " + num + " ) AND ";
  // The table's own row carries rowcnt; decode( ta.obj#, -1, 0, null ) gives a numeric NULL in the
  // manner of kNull.
  text = "SELECT  " + head +
         "decode( ta.obj#, -1, 0, null ), null, null, 0, decode( ta.obj#, -1, 0, null ), null, "
         "null, ta.rowcnt, "
         "null, null FROM  " +
         f.T("sys.tab$") + " ta, " + f.T("sys.user$") + " us WHERE  ta.obj# = " + num +
         " AND us.user# = ( SELECT " + "ob.owner# FROM " + f.T("sys.obj$") +
         " ob WHERE ob.obj# = " + num + " )";
  // One row per column of each index on the table. The first value is 1 for a non-unique index and
  // 0 for a unique one, followed by the column's position and name.
  text +=
      " UNION ALL SELECT  " + head + "decode( id.unique$, 0, 1, 1, 0, null ), null, " +
      f.N("ob.name") + ", 3, ic.pos#, " + f.N("co.name") +
      ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.user$") + " us, " +
      f.T("sys.obj$") + " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " +
      f.T("sys.col$") + " co WHERE " + ownerCond + "  id.bo# = " + num +
      " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND  co.obj# = ic.bo# AND co.col# = ic.col#";
  // unique 0 keeps only the unique indexes.
  if (unique == 0) text += " AND id.unique$ <> 0";
  // One row per column of the index on the table's cluster, with kind 1 when the cluster has no
  // hash keys and 2 otherwise. The ORDER BY sorts the whole union.
  text += " UNION ALL SELECT " + head + "0, null, " + f.N("ob.name") +
          ", decode ( cl.hashkeys, null, 1, 0, 1, 2 ), ic.pos#, " + f.N("co.name") +
          ", 'A', decode( ob.obj#, -1, 0, null ), null, '' FROM  " + f.T("sys.obj$") + " ob, " +
          f.T("sys.clu$") + " cl, " + f.T("sys.col$") + " co, " + f.T("sys.user$") + " us, " +
          f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " + f.T("sys.tab$") + " ta WHERE " +
          ownerCond + "  ta.obj# = " + num +
          " AND cl.obj# = ta.clu# AND id.bo# = ta.clu# AND  ob.obj# = id.obj# AND ic.obj# = "
          "id.obj# AND "
          "co.obj# = ta.clu# AND  co.col# = ic.col# ORDER BY 7, 4, 5, 6, 8";
  return true;
}

bool QelPrimaryKeysText(const char *qualifier, const char *owner, const char *table,
                        std::string &text) {
  std::string o = Name(owner), t = Name(table);
  Form f;
  if (!MakeForm(Qualifier(qualifier), f)) return false;
  // The table is resolved through synonyms, with the prepared owner when one is given.
  std::string num = QelGetObjNum(t, f.link, o);
  if (num.empty()) {
    // A table that is not found gives an empty result of six columns.
    text = "SELECT  null, null, null, null, null, null FROM  sys.obj$ ob WHERE  ob.obj# = 0";
    return true;
  }
  // The owner and the constraint are the looked-up table's, whatever else
  // bears its name or its key's name.
  text =
      "SELECT  " + f.qual + ", " + f.N("us.name") + ", " + dbc::quoteLiteral(f.V(t)) + ", " +
      f.N("co.name") + ", ic.pos#, " + f.N("ob.name") + " FROM  " + f.T("sys.user$") + " us, " +
      f.T("sys.obj$") + " ob, " + f.T("sys.ind$") + " id, " + f.T("sys.icol$") + " ic, " +
      f.T("sys.col$") + " co, " + f.T("sys.cdef$") +
      " cd WHERE  us.user# = ( SELECT ob2.owner# FROM " + f.T("sys.obj$") +
      " ob2 WHERE ob2.obj# = " + num + " ) AND cd.con# IN ( SELECT con.con# FROM " +
      f.T("sys.con$") + " con WHERE con.name = ob.name ) AND cd.type = 2 AND cd.obj# = " + num +
      " AND id.bo# = " + num +
      " AND ob.obj# = id.obj# AND ic.obj# = id.obj# AND co.obj# = ic.bo# AND co.col# = ic.col# AND "
      "id.unique$ = 1";
  return true;
}

bool QelForeignKeysText(const char *pkQualifier, const char *pkOwner, const char *pkTable,
                        const char *fkQualifier, const char *fkOwner, const char *fkTable,
                        std::string &text) {
  std::string pq = Qualifier(pkQualifier), fq = Qualifier(fkQualifier);
  std::string po = Name(pkOwner), pt = Name(pkTable), fo = Name(fkOwner), ft = Name(fkTable);
  // With neither table given, the result is empty with 13 columns and neither qualifier is
  // checked.
  if (pt.empty() && ft.empty()) {
    text = Empty(13, "sys.obj$");
    return true;
  }
  Form pf, ff;
  // Both qualifiers must name usable links, including the side whose table is empty.
  if (!MakeForm(pq, pf) || !MakeForm(fq, ff)) return false;
  // "-1" marks a side whose table was not given.
  std::string pn = "-1", fn = "-1";
  if (!pt.empty()) {
    pn = QelGetObjNum(pt, pf.link, po);
    // A named table that is not found makes the result empty over that side's dictionary. When
    // both are missing, the foreign side's text overwrites the primary side's.
    if (pn.empty()) text = Empty(13, pf.T("sys.obj$"));
  }
  if (!ft.empty()) {
    fn = QelGetObjNum(ft, ff.link, fo);
    if (fn.empty()) text = Empty(13, ff.T("sys.obj$"));
  }
  // A failed look-up answers with the empty text set above, and still returns true because both
  // link checks passed.
  if (pn.empty() || fn.empty()) return true;
  std::string where;
  // Given a foreign-key table, its constraints are taken: those referring to the primary table
  // when one is named, or to any table otherwise. Given only a primary table, every constraint
  // referring to it is taken. Rows are sorted by the foreign side's names when a primary table is
  // named, and by the primary side's names otherwise.
  if (fn != "-1")
    where = "WHERE cd.obj# = " + fn + " AND " +
            (pn != "-1" ? "cd.robj# = " + pn : std::string("cd.robj# IS NOT NULL"));
  else
    where = "WHERE cd.robj# = " + pn;
  // One row per column of the foreign key, paired by position with the
  // columns of the constraint it refers to.
  text = "SELECT " + pf.qual + ", " + pf.N("us2.name") + ", " + pf.N("ob2.name") + ", " +
         pf.N("co2.name") + ", " + ff.qual + ", " + ff.N("us1.name") + ", " + ff.N("ob1.name") +
         ", " + ff.N("co1.name") +
         ", cc2.pos#, 1/* SQL_RESTRICT */, decode( cd.refact, null, 1, 1, 0, null ), " +
         ff.N("con1.name") + ", " + pf.N("con2.name") + " FROM " + ff.T("sys.cdef$") + " cd, " +
         ff.T("sys.obj$") + " ob1, " + ff.T("sys.user$") + " us1, " + ff.T("sys.col$") + " co1, " +
         ff.T("sys.con$") + " con1, " + pf.T("sys.ccol$") + " cc2, " + pf.T("sys.obj$") + " ob2, " +
         pf.T("sys.user$") + " us2, " + pf.T("sys.col$") + " co2, " + pf.T("sys.con$") + " con2 " +
         where +
         " AND cc2.con# = cd.rcon# AND ob1.obj# = cd.obj# AND us1.user# = ob1.owner# AND co1.obj# "
         "= cd.obj# AND "
         "co1.col# = ( SELECT cc.col# FROM " +
         ff.T("sys.ccol$") +
         " cc WHERE cc.con# = cd.con# AND cc.pos# = cc2.pos# ) AND ob2.obj# = cd.robj# AND "
         "us2.user# = "
         "ob2.owner# AND co2.obj# = cd.robj# AND co2.col# = cc2.col# AND con1.con# = cd.con# AND "
         "con2.con# = "
         "cd.rcon# ORDER BY " +
         (pn != "-1" ? "5, 6, 7, 9" : "1, 2, 3, 9");
  return true;
}

// ---------------------------------------------------------------------------
// Handlers

extern "C" {

// Each handler builds its text and answers the no-link failure when the builder refuses a
// qualifier. Otherwise it runs the text on statement s, with the handler's own request code as
// origin.
void QelReqTables(CSHandle c, int s, char *qualifier, char *owner, char *table, char *types) {
  CSIfTracePrintTrace("QelReqTables() ==> QelReqPrepare\n");
  std::string text;
  if (!QelTablesText(qualifier, owner, table, types, text)) return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_TABLES);
}

void QelReqColumns(CSHandle c, int s, char *qualifier, char *owner, char *table, char *column) {
  CSIfTracePrintTrace("QelReqColumns() => QelReqPrepare()\n");
  std::string text;
  if (!QelColumnsText(qualifier, owner, table, column, text)) return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_COLUMNS);
}

void QelReqGetTypeInfo(CSHandle c, int s, short sqlType) {
  CSIfTracePrintTrace("QelReqGetTypeInfo() => QelReqPrepare()\n");
  // The type listing takes no qualifier, so it never gives the no-link answer.
  std::string text = QelTypeInfoText(sqlType);
  QelRunCatalogText(c, s, text, QEL_REQ_GETTYPEINFO);
}

void QelReqProcedures(CSHandle c, int s, char *qualifier, char *owner, char *procedure) {
  CSIfTracePrintTrace("QelReqProcedures() => QelReqPrepare()\n");
  std::string text;
  if (!QelProceduresText(qualifier, owner, procedure, text)) return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_PROCEDURES);
}

void QelReqProcedureColumns(CSHandle c, int s, char *qualifier, char *owner, char *procedure,
                            char *column) {
  CSIfTracePrintTrace("QelReqProcedureColumns() => QelReqPrepare()\n");
  std::string text;
  if (!QelProcedureColumnsText(qualifier, owner, procedure, column, text))
    return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_PROCEDURECOLUMNS);
}

// The unnamed short argument is not used.
void QelReqSpecialColumns(CSHandle c, int s, short kind, char *qualifier, char *owner, char *table,
                          short, short nullable) {
  CSIfTracePrintTrace("QelReqSpecialColumns() => QelReqPrepare()\n");
  std::string text;
  if (!QelSpecialColumnsText(kind, qualifier, owner, table, nullable, text))
    return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_SPECIALCOLUMNS);
}

void QelReqStatistic(CSHandle c, int s, char *qualifier, char *owner, char *table, short unique,
                     short accuracy) {
  CSIfTracePrintTrace("QelReqStatistic() => QelReqPrepare()\n");
  std::string text;
  // Building the statistics text may already have updated sys.tab$ before the statement runs.
  if (!QelStatisticText(qualifier, owner, table, unique, accuracy, text)) return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_STATISTICS);
}

void QelReqPrimaryKeys(CSHandle c, int s, char *qualifier, char *owner, char *table) {
  CSIfTracePrintTrace("QelReqPrimaryKeys() => QelReqPrepare()\n");
  std::string text;
  if (!QelPrimaryKeysText(qualifier, owner, table, text)) return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_PRIMARYKEYS);
}

void QelReqForeignKeys(CSHandle c, int s, char *pkQualifier, char *pkOwner, char *pkTable,
                       char *fkQualifier, char *fkOwner, char *fkTable) {
  CSIfTracePrintTrace("QelReqForeignKeys() => QelReqPrepare()\n");
  std::string text;
  // Both qualifiers are checked before anything runs.
  if (!QelForeignKeysText(pkQualifier, pkOwner, pkTable, fkQualifier, fkOwner, fkTable, text))
    return AnswerNoLink(c, s);
  QelRunCatalogText(c, s, text, QEL_REQ_FOREIGNKEYS);
}

} // extern "C"
