// Oracle statement text -> SQLite statement text.
//
// The text is tokenized into a parenthesis tree and rewritten block by
// block: table references become the stored OWNER.NAME objects (after the
// session user's schema, private and public synonyms and database links),
// "(+)" conditions become LEFT JOINs, ROWNUM limits become LIMIT, Oracle
// operators and pseudo-columns become calls of the functions in funcs.cpp,
// names holding '#' are quoted.  DDL is rewritten the same way; statements
// SQLite has no form for (users, synonyms, comments, links) become
// dictionary commands run by OraRunCommand.
#include "oradict_int.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace oradict {

namespace {

// One resolved table reference. `schema` is the SQLite schema to read it from, empty for main or a
// name such as lnk1 made by LinkSchema. `stored` is the key built by StoredKey. `alias` is
// compared with column qualifiers by ColumnDesc and with outer-join qualifiers in RewriteSelect.
struct TableRef {
  std::string schema;  // "" = main, else the attached link schema
  std::string stored;  // OWNER.NAME without quotes
  std::string alias;   // upper-cased name used to qualify columns
};

// State shared by every step of one OraAdapt call. `db`, `ses`, `msg` and `out` are borrowed from
// the caller. `branches` and `star` are filled by RewriteSelect only when it is asked to describe.
// They are read by CombinedItems, and by the VIEW branch of AdaptCreate, which clears them before
// and after its own use.
struct Ctx {
  sqlite3 *db = nullptr;
  OraSession *ses = nullptr;
  std::string *msg = nullptr;
  OraAdapted *out = nullptr;
  // First error code of the call, 0 while none. SetErr never overwrites it, so the earliest
  // failure is the one reported.
  int err = 0;
  // Select-list descriptions, per compound branch of the top-level query.
  std::vector<std::vector<OraColumnDesc>> branches;
  bool star = false;  // the top-level select list holds '*'
};

// Records only the first error. Once c.err is set, later calls leave the code and the message
// alone but still return the code they were given. Callers that must report the kept error return
// c.err instead.
int SetErr(Ctx &c, int code, const std::string &detail = "") {
  if (!c.err) {
    c.err = code;
    Fail(c.msg, code, detail);
  }
  return code;
}

// Thin wrapper so the call sites can pass the session pointer held in Ctx.
bool IsAdmin(const OraSession *s) { return OraIsAdmin(*s); }

// ---------------------------------------------------------------------------
// Names

bool NeedsQuote(const std::string &w) {
  // A name needs quoting when it holds '#' or '$' anywhere, e.g. EMP#NO or V$X.
  return w.find('#') != std::string::npos || w.find('$') != std::string::npos;
}

// The SQLite spelling of a name token: '#' and '$' names quoted, case kept
// (SQLite matches names case-blind).
Node NameNode(const Node &n) {
  // Groups, literals and already quoted names come back unchanged; only a plain Word with '#' or
  // '$' becomes a quoted identifier.
  Node r = n;
  if (!n.group && n.tok.kind == TokKind::Word && NeedsQuote(n.tok.text))
    r.tok.text = QuoteIdent(n.tok.text), r.tok.kind = TokKind::QIdent;
  return r;
}

// Main tables get no prefix. An attached schema gets its quoted name and a dot, so TableSql can
// write schema.name.
std::string SchemaPrefix(const std::string &schema) {
  return schema.empty() ? std::string() : QuoteIdent(schema) + ".";
}

// Oracle names are exact; SQLite finds a table whatever the case of the
// name, so a name that differs from a stored one only in case must be kept
// from reaching SQLite (any_case).
bool ObjectExists(Ctx &c, const std::string &schema, const std::string &stored, bool any_case = false) {
  // Looks in the schema's own sqlite_master for a table or view whose name equals `stored`.
  // QueryText sets `found` when a row comes back. With any_case, COLLATE NOCASE also matches a
  // name that differs only in letter case; Resolve uses this to detect such a name.
  bool found = false;
  QueryText(c.db,
            "SELECT type FROM " + SchemaPrefix(schema) + "sqlite_master WHERE type IN ('table','view') AND name = ?1" +
                (any_case ? " COLLATE NOCASE" : ""),
            {stored}, &found);
  return found;
}

// Target of a synonym OWNER.NAME in schema, or false.
bool SynonymTarget(Ctx &c, const std::string &schema, const std::string &owner,
                   const std::string &name, std::string *towner, std::string *tname,
                   std::string *tlink) {
  // Joins the schema's OBJ$, SYN$ and USER$ tables on obj# and owner#. It keeps only objects of
  // type 5, owned by the user named `owner` and named `name`. Only the first row is read. A null
  // owner or name counts as no synonym, and a null node gives an empty link.
  std::string p = SchemaPrefix(schema);
  sqlite3_stmt *st = nullptr;
  std::string sql = "SELECT sy.owner, sy.name, sy.node FROM " + p + "\"SYS.OBJ$\" o, " + p +
                    "\"SYS.SYN$\" sy, " + p +
                    "\"SYS.USER$\" u WHERE sy.\"obj#\" = o.\"obj#\" AND o.type = 5 AND "
                    "u.\"user#\" = o.\"owner#\" AND u.name = ?1 AND o.name = ?2";
  // A statement that fails to prepare is treated the same as no synonym, so Resolve goes on to its
  // unknown-object path.
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  bool ok = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char *a = sqlite3_column_text(st, 0), *b = sqlite3_column_text(st, 1);
    if (a && b) {
      const unsigned char *l = sqlite3_column_text(st, 2);
      *towner = reinterpret_cast<const char *>(a);
      *tname = reinterpret_cast<const char *>(b);
      *tlink = l ? reinterpret_cast<const char *>(l) : "";
      ok = true;
    }
  }
  sqlite3_finalize(st);
  return ok;
}

// Attaches the database a link names; the file comes from the session's
// database map, never from the statement text.
int LinkSchema(Ctx &c, const std::string &link, std::string *schema) {
  // A link attached earlier in the session is reused from the (link, schema) pairs. Each link is
  // therefore attached once per session, and later references to it find the same schema.
  for (auto &a : c.ses->attached)
    if (a.first == link) {
      *schema = a.second;
      return 0;
    }
  bool found = false;
  // The host comes from a SYS.LINK$ row owned by owner# 1 or by the session user. ORDER BY owner#
  // DESC makes the row with the higher owner number the one QueryText returns when both exist.
  std::string host = QueryText(
      c.db,
      "SELECT l.host FROM \"SYS.LINK$\" l WHERE l.name = ?1 AND l.\"owner#\" IN "
      "(1, (SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = ?2)) ORDER BY l.\"owner#\" DESC",
      {link, c.ses->user}, &found);
  if (!found) return SetErr(c, 2019, " (" + link + ")");
  // The database name is a plain name, never a path.
  bool plain = !host.empty() && host.size() <= 64 && host.find("..") == std::string::npos;
  for (char ch : host)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#' || ch == '.' ||
          ch == '-'))
      plain = false;
  if (!plain) return SetErr(c, 2019, " (" + link + ")");
  // A session without a database_path callback, or a callback that returns an empty path, makes
  // the link unusable and gives 2019.
  std::string path = c.ses->database_path ? c.ses->database_path(host) : std::string();
  if (path.empty()) return SetErr(c, 2019, " (" + link + ")");
  // The schema name is built only from a counter: the first link attached in a session becomes
  // lnk1, the next lnk2. That is why it can be written into the ATTACH text while the file path is
  // bound as ?1.
  std::string name = "lnk" + std::to_string(c.ses->attached.size() + 1);
  sqlite3_stmt *st = nullptr;
  std::string sql = "ATTACH DATABASE ?1 AS " + name;
  int rc = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
  }
  // ATTACH finishes with SQLITE_DONE. Any other result is translated by OraErrorFromSqlite, and a
  // translated 604 is reported as 2019.
  if (rc != SQLITE_DONE && rc != SQLITE_OK) {
    std::string m;
    int code = OraErrorFromSqlite(c.db, rc, &m);
    return SetErr(c, code == 604 ? 2019 : code);
  }
  // The pair is recorded only after a successful ATTACH, so a link that failed is tried again on
  // its next use.
  c.ses->attached.emplace_back(link, name);
  *schema = name;
  return 0;
}

// Resolves a table reference to the stored object it reads.
int Resolve(Ctx &c, const std::string &owner, const std::string &name, const std::string &link,
            TableRef *out) {
  // A link in the reference fixes the schema before any lookup, and an unqualified name takes the
  // session user as owner. Each pass of the loop first tries the object itself, then a private
  // synonym of the current owner. On the first pass of an unqualified name only, it also tries a
  // PUBLIC synonym. At most 16 synonym hops are followed; a longer or circular chain ends in the
  // unknown-object path below.
  std::string schema;
  if (!link.empty() && LinkSchema(c, link, &schema)) return c.err;
  out->schema = schema;
  std::string o = owner.empty() ? c.ses->user : owner;
  std::string n = name;
  for (int step = 0; step < 16; ++step) {
    if (ObjectExists(c, schema, StoredKey(o, n))) {
      out->stored = StoredKey(o, n);
      return 0;
    }
    std::string to, tn, tl;
    if (SynonymTarget(c, schema, o, n, &to, &tn, &tl) ||
        (step == 0 && owner.empty() && SynonymTarget(c, schema, "PUBLIC", n, &to, &tn, &tl))) {
      o = to;
      n = tn;
      // A synonym for an object behind a link (only from the local dictionary).
      if (!tl.empty() && schema.empty()) {
        if (LinkSchema(c, tl, &schema)) return c.err;
        out->schema = schema;
      }
      continue;
    }
    break;
  }
  // Unknown: name it in the owner's schema so that SQLite reports it.
  out->schema = link.empty() ? std::string() : out->schema;
  out->stored = StoredKey(owner.empty() ? c.ses->user : owner, name);
  if (ObjectExists(c, out->schema, out->stored, true) || ObjectExists(c, schema, StoredKey(o, n), true))
    return SetErr(c, 942);
  return 0;
}

// Schema prefix (if any) followed by the quoted stored key; this is the text that replaces a table
// name in the output.
std::string TableSql(const TableRef &t) { return SchemaPrefix(t.schema) + QuoteIdent(t.stored); }

// Reads "[owner .] name [@ link[.part...]]" at s[*i]; false when no name.
bool ReadObjectName(const Seq &s, size_t *i, std::string *owner, std::string *name,
                    std::string *link, std::string *written = nullptr) {
  size_t k = *i;
  if (k >= s.size() || !IsIdent(s[k])) return false;
  std::string a = IdentName(s[k]);
  std::string w = s[k].tok.text;
  ++k;
  owner->clear();
  if (k + 1 < s.size() && IsOp(s[k], ".") && IsIdent(s[k + 1])) {
    *owner = a;
    a = IdentName(s[k + 1]);
    w = s[k + 1].tok.text;
    k += 2;
  }
  *name = a;
  if (written) *written = w;
  link->clear();
  if (k + 1 < s.size() && IsOp(s[k], "@") && IsIdent(s[k + 1])) {
    *link = IdentName(s[k + 1]);
    k += 2;
    while (k + 1 < s.size() && IsOp(s[k], ".") && IsIdent(s[k + 1])) {
      *link += "." + IdentName(s[k + 1]);
      k += 2;
    }
  }
  *i = k;
  return true;
}

// ---------------------------------------------------------------------------
// Expressions

void RewriteQuery(Ctx &c, Seq &s, bool top, bool describe = false);
void RewriteExpr(Ctx &c, Seq &s);

// Words that can never be an alias or end an operand: they are not treated as names by TakeAlias,
// ParseFromItem, DmlTarget or EndsOperand.
bool IsKeywordNoAlias(const Node &n) {
  static const char *kw[] = {"FROM",  "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT",
                             "MINUS", "ON",    "USING", "JOIN",  "LEFT",   "RIGHT", "INNER",
                             "FULL",  "CROSS", "NATURAL", "CONNECT", "START", "FOR", "SET",
                             "VALUES", "AND", "OR", "NOT", "IS", "NULL", "IN", "LIKE", "BETWEEN",
                             "EXISTS", "ESCAPE", "THEN", "ELSE", "END", "WHEN", "ASC", "DESC", "BY",
                             "OUTER", "AS", "WITH", "SELECT", "DISTINCT", "ALL", "UNIQUE", "NOWAIT"};
  for (const char *k : kw)
    if (IsWord(n, k)) return true;
  return false;
}

// Returns the index just past one operand that starts at i, after any leading unary signs. A CASE
// is matched to its END by depth, and a CASE with no END runs to the end. A group is one node. A
// dotted name may end in '*', be followed by a call group, and then by OVER and a group. Anything
// else returns i itself, which every caller reads as a missing operand.
size_t PrimaryEnd(const Seq &s, size_t i) {
  size_t k = i;
  while (k < s.size() && (IsOp(s[k], "-") || IsOp(s[k], "+"))) ++k;
  if (k >= s.size()) return i;
  const Node &n = s[k];
  if (IsWord(n, "CASE")) {
    int depth = 0;
    for (; k < s.size(); ++k) {
      if (IsWord(s[k], "CASE")) ++depth;
      else if (IsWord(s[k], "END") && --depth == 0) return k + 1;
    }
    return s.size();
  }
  if (n.group) return k + 1;
  if (IsIdent(n)) {
    ++k;
    while (k + 1 < s.size() && IsOp(s[k], ".") && (IsIdent(s[k + 1]) || IsOp(s[k + 1], "*"))) k += 2;
    if (k < s.size() && s[k].group) {
      ++k;
      if (k + 1 < s.size() && IsWord(s[k], "OVER") && s[k + 1].group) k += 2;
    }
    return k;
  }
  if (n.tok.kind == TokKind::Str || n.tok.kind == TokKind::Num || n.tok.kind == TokKind::Param)
    return k + 1;
  return i;
}

// The mirror of PrimaryEnd: the start of the operand that ends just before `end`, or `end` itself
// when there is none. An END is traced back to its CASE by depth. A call group takes its name,
// with any OVER group, and a dotted chain is walked back to its first name. A bare group not
// preceded by a name starts at itself. Leading unary signs are not included; AdditivePass adds
// them itself.
size_t PrimaryStart(const Seq &s, size_t end) {
  if (end == 0) return end;
  size_t j = end - 1;
  if (IsWord(s[j], "END")) {
    int depth = 0;
    // Counts k from j down to 0 inclusive; the k-- > 0 form keeps the unsigned index from wrapping
    // before the test.
    for (size_t k = j + 1; k-- > 0;) {
      if (IsWord(s[k], "END")) ++depth;
      else if (IsWord(s[k], "CASE") && --depth == 0) return k;
    }
    return 0;
  }
  if (s[j].group) {
    if (j >= 2 && IsWord(s[j - 1], "OVER") && s[j - 2].group) j -= 2;
    if (j >= 1 && IsIdent(s[j - 1])) j -= 1;
    else return j;
  }
  if (IsIdent(s[j]) || IsOp(s[j], "*")) {
    while (j >= 2 && IsOp(s[j - 1], ".") && IsIdent(s[j - 2])) j -= 2;
    return j;
  }
  TokKind k = s[j].tok.kind;
  if (k == TokKind::Str || k == TokKind::Num || k == TokKind::Param) return j;
  return end;
}

// Replaces s[b, e) by fn( s[b, e) ).
void WrapCall(Seq &s, size_t b, size_t e, const std::string &fn) {
  // After the call, s[b] is the function word, carrying the old first node's leading space, and
  // s[b+1] is the group of the old nodes. The range [b, e) thus shrinks to two nodes, and callers
  // must adjust their indexes by that amount.
  bool sp = s[b].tok.sp;
  Seq inner(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  if (!inner.empty()) inner[0].tok.sp = false;
  Node g = MakeGroup(std::move(inner), false);
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  s.insert(s.begin() + static_cast<long>(b), g);
  s.insert(s.begin() + static_cast<long>(b), MakeWord(fn, sp));
}

// a || b || c  ->  ora_cat(a, b, c): Oracle's concatenation, which skips
// NULL operands; one flat call however long the chain.
void ConcatPass(Ctx &c, Seq &s) {
  // For each '||' at this level, the left operand is found with PrimaryStart, and the right
  // operands are gathered with PrimaryEnd for as long as '||' follows. The whole chain then
  // becomes an ora_cat word at b and an argument group at b+1. Concatenations inside groups are
  // left to the RewriteExpr recursion that visits them. A '||' with no operand on either side
  // gives 936.
  for (size_t k = 0; k < s.size(); ++k) {
    if (!IsOp(s[k], "||")) continue;
    size_t b = PrimaryStart(s, k);
    if (b == k) {
      SetErr(c, 936);
      return;
    }
    bool sp = s[b].tok.sp;
    Seq args(std::make_move_iterator(s.begin() + static_cast<long>(b)),
             std::make_move_iterator(s.begin() + static_cast<long>(k)));
    args[0].tok.sp = false;
    size_t e = k, count = 1;
    while (e < s.size() && IsOp(s[e], "||")) {
      size_t pe = PrimaryEnd(s, e + 1);
      if (pe == e + 1) {
        SetErr(c, 936);
        return;
      }
      // SQLite takes at most 127 arguments: long chains nest.
      if (++count > 100) {
        Seq inner = std::move(args);
        args.clear();
        args.push_back(MakeWord("ora_cat", false));
        args.push_back(MakeGroup(std::move(inner), false));
        count = 2;
      }
      args.push_back(MakeOp(",", false));
      s[e + 1].tok.sp = true;
      args.insert(args.end(), std::make_move_iterator(s.begin() + static_cast<long>(e + 1)),
                  std::make_move_iterator(s.begin() + static_cast<long>(pe)));
      e = pe;
    }
    // The chain spans at least the left operand and one '||', so e >= b + 2. Erasing [b+2, e)
    // leaves exactly two slots, which take the call word and its group; the nodes in them were
    // moved out into args.
    s.erase(s.begin() + static_cast<long>(b + 2), s.begin() + static_cast<long>(e));
    s[b] = MakeWord("ora_cat", sp);
    s[b + 1] = MakeGroup(std::move(args), false);
    // The scan resumes after the new group, so the next '||' found belongs to a later chain.
    k = b + 1;
  }
}

// a * b / c  ->  ora_q(a * b / ora_nz(c)): decimal division, error 1476 on
// a zero divisor.
void DivisionPass(Ctx &c, Seq &s) {
  // For each '/' at this level, the left edge moves back over any '*' and '/' operands before it,
  // so the whole product goes inside one ora_q. Each divisor is wrapped in ora_nz, '*' factors
  // after it are kept, and the span is wrapped in ora_q. For example, a * b / c * d gives ora_q(a
  // * b / ora_nz(c) * d). This runs after ConcatPass and before AdditivePass, which then sees a
  // quotient as one primary.
  for (size_t k = 0; k < s.size(); ++k) {
    if (!IsOp(s[k], "/")) continue;
    size_t b = PrimaryStart(s, k);
    if (b == k) {
      SetErr(c, 936);
      return;
    }
    while (b >= 2 && (IsOp(s[b - 1], "*") || IsOp(s[b - 1], "/"))) {
      size_t nb = PrimaryStart(s, b - 1);
      if (nb == b - 1) break;
      b = nb;
    }
    size_t e = k;
    for (;;) {
      if (e < s.size() && IsOp(s[e], "/")) {
        size_t pe = PrimaryEnd(s, e + 1);
        if (pe == e + 1) {
          SetErr(c, 936);
          return;
        }
        WrapCall(s, e + 1, pe, "ora_nz");
        // After WrapCall the divisor occupies two nodes, so the node after it is at e + 3 (the
        // '/', the ora_nz word and its group).
        e = e + 3;  // '/', ora_nz, (group)
      } else if (e < s.size() && IsOp(s[e], "*")) {
        size_t pe = PrimaryEnd(s, e + 1);
        // A '*' with no operand after it ends the product here rather than raising an error; the
        // node stays for SQLite to judge.
        if (pe == e + 1) break;
        e = pe;
      } else {
        break;
      }
    }
    WrapCall(s, b, e, "ora_q");
    k = b + 1;
  }
}

// True when n can end an operand, so that a + or - after it is binary.
bool EndsOperand(const Node &n) {
  // Groups, literals, parameters, quoted names and non-keyword words end an operand, and so do END
  // and NULL. In a - -b the first '-' follows a and is binary, while the second follows '-' and is
  // left as a sign.
  if (n.group) return true;
  switch (n.tok.kind) {
    case TokKind::Str:
    case TokKind::Num:
    case TokKind::Param:
    case TokKind::QIdent:
      return true;
    case TokKind::Word:
      return !IsKeywordNoAlias(n) || IsWord(n, "END") || IsWord(n, "NULL");
    default:
      return false;
  }
}

// a + b - c  ->  ora_sum(a, '+', b, '-', c): Oracle's addition, where a
// DATE plus or minus a number of days is a DATE and two DATEs subtract to
// days.  Terms are products (divisions are single calls by now).
void AdditivePass(Ctx &c, Seq &s) {
  // End of one additive term: a primary followed by any '*' factors. Divisions are already single
  // ora_q calls, so no '/' can appear here.
  auto term_end = [&](size_t i) {
    size_t t = PrimaryEnd(s, i);
    if (t == i) return i;
    while (t + 1 < s.size() && IsOp(s[t], "*")) {
      size_t u = PrimaryEnd(s, t + 1);
      if (u == t + 1) break;
      t = u;
    }
    return t;
  };
  // k starts at 1 because a sign at index 0 has nothing before it and is always unary.
  for (size_t k = 1; k < s.size(); ++k) {
    if (!(IsOp(s[k], "+") || IsOp(s[k], "-")) || !EndsOperand(s[k - 1])) continue;
    size_t b = PrimaryStart(s, k);
    if (b == k) continue;
    // The first term reaches back over '*' factors, e.g. 2 * a + b starts at 2. Then it takes in
    // unary signs that do not follow an operand, so -a + b passes -a as its first argument.
    while (b >= 2 && IsOp(s[b - 1], "*")) {
      size_t nb = PrimaryStart(s, b - 1);
      if (nb == b - 1) break;
      b = nb;
    }
    while (b >= 1 && (IsOp(s[b - 1], "-") || IsOp(s[b - 1], "+")) && (b == 1 || !EndsOperand(s[b - 2]))) --b;
    bool sp = s[b].tok.sp;
    Seq args(std::make_move_iterator(s.begin() + static_cast<long>(b)),
             std::make_move_iterator(s.begin() + static_cast<long>(k)));
    args[0].tok.sp = false;
    size_t e = k, count = 1;
    while (e < s.size() && (IsOp(s[e], "+") || IsOp(s[e], "-"))) {
      size_t te = term_end(e + 1);
      if (te == e + 1) {
        SetErr(c, 936);
        return;
      }
      // Each term after the first adds two arguments (operator string and term), so 60 terms make
      // 1 + 2 * 59 = 119 arguments. The 61st term folds the call so far into a nested ora_sum
      // first argument, and count restarts at 2.
      if (++count > 60) {  // SQLite takes at most 127 arguments
        Seq inner = std::move(args);
        args.clear();
        args.push_back(MakeWord("ora_sum", false));
        args.push_back(MakeGroup(std::move(inner), false));
        count = 2;
      }
      args.push_back(MakeOp(",", false));
      // The operator travels as a string literal, '+' or '-', placed between its two terms.
      Node op = MakeWord(IsOp(s[e], "+") ? "'+'" : "'-'", true);
      op.tok.kind = TokKind::Str;
      args.push_back(op);
      args.push_back(MakeOp(",", false));
      s[e + 1].tok.sp = true;
      args.insert(args.end(), std::make_move_iterator(s.begin() + static_cast<long>(e + 1)),
                  std::make_move_iterator(s.begin() + static_cast<long>(te)));
      e = te;
    }
    s.erase(s.begin() + static_cast<long>(b + 2), s.begin() + static_cast<long>(e));
    s[b] = MakeWord("ora_sum", sp);
    s[b + 1] = MakeGroup(std::move(args), false);
    k = b + 1;
  }
}

// First a pass over this level's nodes: groups are recursed into (sub-selects through
// RewriteQuery), and literals, operators, names and pseudo-columns are rewritten. Then ConcatPass,
// DivisionPass and AdditivePass run in that order. Each pass sees only this level and relies on
// the operands left by the one before it. Any recorded error stops the passes.
void RewriteExpr(Ctx &c, Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    Node &n = s[i];
    if (n.group) {
      if (!n.kids.empty() && IsWord(n.kids[0], "SELECT")) RewriteQuery(c, n.kids, false);
      else RewriteExpr(c, n.kids);
      continue;
    }
    bool after_dot = i > 0 && IsOp(s[i - 1], ".");
    bool before_group = i + 1 < s.size() && s[i + 1].group;
    // Oracle treats the empty string as NULL, so the literal '' becomes the word NULL; ExprDesc
    // likewise describes it as a bare NULL.
    if (n.tok.kind == TokKind::Str && n.tok.text == "''") {
      n.tok.kind = TokKind::Word;
      n.tok.text = "NULL";
      continue;
    }
    // Both Oracle spellings of not-equal become <>.
    if (IsOp(n, "!=") || IsOp(n, "^=")) {
      n.tok.text = "<>";
      continue;
    }
    if (n.tok.kind != TokKind::Word && n.tok.kind != TokKind::QIdent) continue;
    // owner.table.column -> table.column
    if (!after_dot && i + 4 < s.size() + 0 && IsIdent(n) && IsOp(s[i + 1], ".") &&
        IsIdent(s[i + 2]) && IsOp(s[i + 3], ".") && (IsIdent(s[i + 4]) || IsOp(s[i + 4], "*"))) {
      bool sp = n.tok.sp;
      s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + 2));
      s[i].tok.sp = sp;
    }
    // ROWID = 'bbbbbbbb.rrrr.ffff': compared as the integer rowid, so that
    // a positioned statement finds its row through the table's key.
    {
      // Handles ROWID = 'literal' and q.ROWID = 'literal' when OraRowidParse accepts the text. The
      // column becomes SQLite's rowid and the literal becomes its integer, with the qualifier
      // quoted if it needs it. Scanning then resumes past the number. A literal that does not
      // parse falls through to the general ROWID rewrite.
      size_t w = i;
      if (!after_dot && i + 2 < s.size() && IsIdent(s[i]) && IsOp(s[i + 1], ".") && IsWord(s[i + 2], "ROWID"))
        w = i + 2;
      int64_t rid = 0;
      if (IsWord(s[w], "ROWID") && (w == i || w == i + 2) && (w != i || !after_dot) && w + 2 < s.size() &&
          IsOp(s[w + 1], "=") && s[w + 2].tok.kind == TokKind::Str && !s[w + 2].group &&
          OraRowidParse(LiteralValue(s[w + 2].tok.text), &rid)) {
        if (w == i + 2) s[i] = NameNode(s[i]);
        s[w].tok.text = "rowid";
        s[w + 2].tok.kind = TokKind::Num;
        s[w + 2].tok.text = std::to_string(rid);
        i = w + 2;
        continue;
      }
    }
    Node &m = s[i];
    // Any other q.ROWID becomes ora_rowid(q.rowid): the three nodes are replaced by a word and a
    // group, and i moves onto the group so it is not rewritten again.
    if (!after_dot && i + 2 < s.size() && IsIdent(m) && IsOp(s[i + 1], ".") && IsWord(s[i + 2], "ROWID")) {
      Seq arg{NameNode(m), MakeOp(".", false), MakeWord("rowid", false)};
      arg[0].tok.sp = false;
      bool sp = m.tok.sp;
      s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + 3));
      s.insert(s.begin() + static_cast<long>(i), MakeGroup(std::move(arg), false));
      s.insert(s.begin() + static_cast<long>(i), MakeWord("ora_rowid", sp));
      ++i;
      continue;
    }
    // Pseudo-columns are rewritten only when bare: not after a dot and not already followed by a
    // group, so a call written as USER(...) is left alone. Each becomes a call with the empty or
    // rowid argument group after it, and i skips the inserted nodes.
    if (!after_dot && !before_group && m.tok.kind == TokKind::Word) {
      const char *fn = nullptr;
      if (IsWord(m, "SYSDATE")) fn = "ora_sysdate";
      else if (IsWord(m, "USER")) fn = "ora_user";
      else if (IsWord(m, "UID")) fn = "ora_uid";
      if (fn) {
        m.tok.text = fn;
        s.insert(s.begin() + static_cast<long>(i + 1), MakeGroup({}, false));
        ++i;
        continue;
      }
      if (IsWord(m, "ROWID")) {
        m.tok.text = "ora_rowid";
        s.insert(s.begin() + static_cast<long>(i + 1), MakeGroup({MakeWord("rowid", false)}, false));
        ++i;
        continue;
      }
      // ROWNUM becomes row_number() OVER (), with three nodes inserted. ROWNUM limits in WHERE are
      // taken out earlier by RownumLimit, so this form is reached only by other uses.
      if (IsWord(m, "ROWNUM")) {
        m.tok.text = "row_number";
        s.insert(s.begin() + static_cast<long>(i + 1), MakeGroup({}, false));
        s.insert(s.begin() + static_cast<long>(i + 2), MakeWord("OVER", true));
        s.insert(s.begin() + static_cast<long>(i + 3), MakeGroup({}, true));
        i += 3;
        continue;
      }
    }
    // Any remaining word holding '#' or '$' is quoted; this includes select-list aliases.
    if (m.tok.kind == TokKind::Word && NeedsQuote(m.tok.text)) m = NameNode(m);
  }
  if (c.err) return;
  ConcatPass(c, s);
  if (c.err) return;
  DivisionPass(c, s);
  if (c.err) return;
  AdditivePass(c, s);
}

// ---------------------------------------------------------------------------
// Select-list descriptions

std::vector<Seq> SplitTop(const Seq &s, const char *sep_op) {
  // Splits only at separators of this level, because commas inside parentheses live in the groups'
  // kids. It always returns at least one sequence: empty input gives one empty sequence, and a
  // stray separator gives an empty one, which callers check for.
  std::vector<Seq> r(1);
  for (const Node &n : s) {
    if (IsOp(n, sep_op)) r.emplace_back();
    else r.back().push_back(n);
  }
  return r;
}


OraColumnDesc NullDesc() {
  OraColumnDesc d;
  // Type 0 is not an Oracle type: Combine treats it as absent, and CombinedItems turns any that is
  // left into VARCHAR2.
  d.type = 0;  // marks a bare NULL until combined
  return d;
}

OraColumnDesc NumberDesc() {
  OraColumnDesc d;
  d.type = ORA_NUMBER;
  d.size = 22;
  d.display = 40;
  return d;
}

OraColumnDesc TextDesc(int type, int size) {
  OraColumnDesc d;
  d.type = type;
  d.size = size;
  d.display = size;
  return d;
}

// Text wins over other types. If either side is text, the result is VARCHAR2 (CHAR only when both
// are CHAR), sized to the larger side, with a non-text side counting 40. For example, CHAR(3) with
// NUMBER gives VARCHAR2(40), and CHAR(3) with CHAR(5) gives CHAR(5). Equal type, precision and
// scale keep a. Two different NUMBERs become a plain NUMBER, and any other mismatch keeps a. The
// name always comes from a, while nullok is left to the caller.
OraColumnDesc Combine(const OraColumnDesc &a, const OraColumnDesc &b) {
  if (a.type == 0) return b;
  if (b.type == 0) return a;
  bool ta = a.type == ORA_VARCHAR2 || a.type == ORA_CHAR;
  bool tb = b.type == ORA_VARCHAR2 || b.type == ORA_CHAR;
  if (ta || tb) {
    int sa = ta ? a.size : 40, sb = tb ? b.size : 40;
    int type = (a.type == ORA_CHAR && b.type == ORA_CHAR) ? ORA_CHAR : ORA_VARCHAR2;
    OraColumnDesc r = TextDesc(type, std::max(sa, sb));
    r.name = a.name;
    return r;
  }
  if (a.type == b.type && a.precision == b.precision && a.scale == b.scale) return a;
  if (a.type == ORA_NUMBER && b.type == ORA_NUMBER) {
    OraColumnDesc r = NumberDesc();
    r.name = a.name;
    return r;
  }
  return a;
}

// Tables of the FROM list or DML target being described, in the order they were read; sub-selects
// in FROM are not listed.
struct Scope {
  std::vector<TableRef> tables;
};

// True when every function that the expression s calls is one the session
// allows (a name directly followed by a parenthesised group is a call).
bool DefaultCallsAllowed(const OraSession *ses, const Seq &s) {
  // Walks the expression and every nested group. A name immediately followed by a group is a call.
  // A quoted name is checked by IdentName, and a plain word by its text as written. A null
  // session, or one without function_allowed, rejects every call, while an expression with no call
  // always passes.
  for (size_t i = 0; i < s.size(); ++i) {
    const Node &n = s[i];
    if (n.group) {
      if (!DefaultCallsAllowed(ses, n.kids)) return false;
      continue;
    }
    if (!IsIdent(n) || i + 1 >= s.size() || !s[i + 1].group) continue;
    std::string name = n.tok.kind == TokKind::QIdent ? IdentName(n) : n.tok.text;
    if (!ses || !ses->function_allowed || !ses->function_allowed(name)) return false;
  }
  return true;
}

// With a qualifier, only tables whose alias equals it are tried. Without one, the first table in
// scope that has the column wins. The type comes from the declared type through TypeFromDecl, and
// nullok from the NOT NULL flag. A column that no table answers for, including one from a
// sub-select in FROM, is described as VARCHAR2(2000).
OraColumnDesc ColumnDesc(Ctx &c, const Scope &sc, const std::string &qual, const std::string &col) {
  for (const TableRef &t : sc.tables) {
    if (!qual.empty() && t.alias != qual) continue;
    const char *decl = nullptr, *coll = nullptr;
    int notnull = 0, pk = 0, autoinc = 0;
    std::string schema = t.schema.empty() ? "main" : t.schema;
    if (sqlite3_table_column_metadata(c.db, schema.c_str(), t.stored.c_str(), col.c_str(), &decl,
                                      &coll, &notnull, &pk, &autoinc) == SQLITE_OK) {
      OraColumnDesc d = TypeFromDecl(decl ? decl : "");
      d.nullok = notnull ? 0 : 1;
      return d;
    }
  }
  return TextDesc(ORA_VARCHAR2, 2000);
}

OraColumnDesc ExprDesc(Ctx &c, const Scope &sc, const Seq &s);


// `fn` is matched against upper-case names. An empty argument group gives no arguments, and any
// argument asked for beyond the list is described as a bare NULL. Functions not named here default
// to VARCHAR2(2000).
OraColumnDesc FunctionDesc(Ctx &c, const Scope &sc, const std::string &fn, const Seq &argseq) {
  std::vector<Seq> args = SplitTop(argseq, ",");
  if (args.size() == 1 && args[0].empty()) args.clear();
  auto arg = [&](size_t i) { return i < args.size() ? ExprDesc(c, sc, args[i]) : NullDesc(); };
  static const std::set<std::string> nums = {
      "COUNT", "SUM",  "AVG",  "LENGTH", "INSTR", "TO_NUMBER", "ABS", "CEIL", "FLOOR", "ROUND",
      "MOD",   "POWER", "SIGN", "SQRT",  "LN",    "LOG",       "EXP", "SIN",  "COS",   "TAN",
      "ASCII", "STDDEV", "VARIANCE", "ROW_NUMBER"};
  if (nums.count(fn)) return NumberDesc();
  // Date results use size 7 and display width 9, as ExprDesc does for date arithmetic.
  if (fn == "TO_DATE" || fn == "SYSDATE" || fn == "LAST_DAY" || fn == "ADD_MONTHS") {
    OraColumnDesc d;
    d.type = ORA_DATE;
    d.size = 7;
    d.display = 9;
    return d;
  }
  // TRUNC of a DATE stays that DATE; TRUNC of anything else is a NUMBER.
  if (fn == "TRUNC") {
    OraColumnDesc a = arg(0);
    return a.type == ORA_DATE ? a : NumberDesc();
  }
  if (fn == "MIN" || fn == "MAX") return arg(0);
  if (fn == "NVL") return Combine(arg(0), arg(1));
  // DECODE(expr, search, result, ..., default): results sit at indexes 2, 4, and so on, and an
  // even argument count of at least 4 adds a default as the last argument. For example, DECODE(x,
  // 1, 'a', 2, 'bb', 'ccc') combines CHAR(1), CHAR(2) and CHAR(3) into CHAR(3). When every result
  // is NULL, the result is VARCHAR2(0).
  if (fn == "DECODE") {
    OraColumnDesc r = NullDesc();
    for (size_t i = 2; i < args.size(); i += 2) r = Combine(r, arg(i));
    if (args.size() % 2 == 0 && args.size() >= 4) r = Combine(r, arg(args.size() - 1));
    return r.type == 0 ? TextDesc(ORA_VARCHAR2, 0) : r;
  }
  // Width an argument takes once turned to text: its size for text types, 9 for a DATE, 40 for
  // other types and 0 for a bare NULL.
  auto text_size = [](const OraColumnDesc &d) {
    if (d.type == 0) return 0;
    if (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) return d.size;
    if (d.type == ORA_DATE) return 9;
    return 40;
  };
  if (fn == "CONCAT") return TextDesc(ORA_VARCHAR2, text_size(arg(0)) + text_size(arg(1)));
  // With a literal format, the width is the format's length plus 2: a 9-character format gives
  // VARCHAR2(11). Without one, a DATE gives 9 and anything else its text width.
  if (fn == "TO_CHAR") {
    OraColumnDesc a = arg(0);
    if (args.size() > 1 && args[1].size() == 1 && args[1][0].tok.kind == TokKind::Str)
      return TextDesc(ORA_VARCHAR2, static_cast<int>(LiteralValue(args[1][0].tok.text).size()) + 2);
    return TextDesc(ORA_VARCHAR2, a.type == ORA_DATE ? 9 : text_size(a));
  }
  if (fn == "UPPER" || fn == "LOWER" || fn == "INITCAP" || fn == "LTRIM" || fn == "RTRIM" ||
      fn == "SUBSTR" || fn == "REPLACE" || fn == "TRANSLATE")
    return TextDesc(ORA_VARCHAR2, std::max(text_size(arg(0)), 1));
  if (fn == "CHR") return TextDesc(ORA_VARCHAR2, 1);
  if (fn == "SOUNDEX") return TextDesc(ORA_VARCHAR2, 4);
  // A numeric literal as the second argument is taken as the result width through atoi; any other
  // form gives 2000.
  if (fn == "RPAD" || fn == "LPAD") {
    if (args.size() > 1 && args[1].size() == 1 && args[1][0].tok.kind == TokKind::Num)
      return TextDesc(ORA_VARCHAR2, std::atoi(args[1][0].tok.text.c_str()));
    return TextDesc(ORA_VARCHAR2, 2000);
  }
  if (fn == "USER") return TextDesc(ORA_VARCHAR2, 30);
  return TextDesc(ORA_VARCHAR2, 2000);
}

// Any '||' at this level makes the whole expression VARCHAR2, sized as the sum of its pieces: text
// size, 0 for NULL, 40 for anything else. For example, 'ab' || 'c' || 5 gives 2 + 1 + 40 = 43.
OraColumnDesc ExprDesc(Ctx &c, const Scope &sc, const Seq &s) {
  if (s.empty()) return NullDesc();
  for (const Node &n : s)
    if (IsOp(n, "||")) {
      int size = 0;
      Seq part;
      auto flush = [&]() {
        OraColumnDesc d = ExprDesc(c, sc, part);
        size += (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) ? d.size : (d.type == 0 ? 0 : 40);
        part.clear();
      };
      for (const Node &m : s) {
        if (IsOp(m, "||")) flush();
        else part.push_back(m);
      }
      flush();
      return TextDesc(ORA_VARCHAR2, size);
    }
  size_t k = 0;
  while (k < s.size() && (IsOp(s[k], "-") || IsOp(s[k], "+"))) ++k;
  // More than one operand: an arithmetic expression (text operators were
  // handled above); a DATE plus or minus days stays a DATE.
  if (PrimaryEnd(s, 0) != s.size() || k >= s.size()) {
    std::vector<Seq> terms(1);
    for (size_t i = 0; i < s.size(); ++i) {
      if ((IsOp(s[i], "+") || IsOp(s[i], "-")) && i > 0 && EndsOperand(s[i - 1])) {
        terms.emplace_back();
      } else {
        terms.back().push_back(s[i]);
      }
    }
    int dates = 0;
    for (const Seq &t : terms)
      if (!t.empty() && PrimaryEnd(t, 0) == t.size() && ExprDesc(c, sc, t).type == ORA_DATE) ++dates;
    if (dates == 1) {
      OraColumnDesc d;
      d.type = ORA_DATE;
      d.size = 7;
      d.display = 9;
      return d;
    }
    return NumberDesc();
  }
  const Node &n = s[k];
  if (n.group) return ExprDesc(c, sc, n.kids);
  // A string literal is CHAR of its value's length, so 'abc' is CHAR(3); the empty literal is a
  // bare NULL.
  if (n.tok.kind == TokKind::Str) {
    size_t len = LiteralValue(n.tok.text).size();
    return len == 0 ? NullDesc() : TextDesc(ORA_CHAR, static_cast<int>(len));
  }
  if (n.tok.kind == TokKind::Num) return NumberDesc();
  if (n.tok.kind == TokKind::Param) return TextDesc(ORA_VARCHAR2, 2000);
  if (IsWord(n, "NULL")) return NullDesc();
  if (IsIdent(n)) {
    // A name followed by a group is described as that function, with the group's contents as its
    // arguments.
    if (k + 1 < s.size() && s[k + 1].group) return FunctionDesc(c, sc, IdentName(n), s[k + 1].kids);
    if (IsWord(n, "CASE")) return TextDesc(ORA_VARCHAR2, 2000);
    std::string qual, col = IdentName(n);
    size_t j = k + 1;
    // In a dotted chain, the last part is the column and the part before it is the qualifier: for
    // a.b.c the qualifier is b.
    while (j + 1 < s.size() && IsOp(s[j], ".")) {
      qual = col;
      col = IdentName(s[j + 1]);
      j += 2;
    }
    if (col == "ROWID") {
      OraColumnDesc d = TextDesc(ORA_ROWID, 18);
      return d;
    }
    // Bare pseudo-column names are described directly; qualified ones go to the table lookup like
    // any column.
    if (qual.empty()) {
      if (col == "SYSDATE") return FunctionDesc(c, sc, "SYSDATE", {});
      if (col == "USER") return TextDesc(ORA_VARCHAR2, 30);
      if (col == "UID" || col == "ROWNUM") return NumberDesc();
    }
    OraColumnDesc d = ColumnDesc(c, sc, qual, col);
    return d;
  }
  return TextDesc(ORA_VARCHAR2, 2000);
}

// The name Oracle gives an unaliased select item.
std::string ItemName(const Seq &s) {
  // A single name gives its IdentName, and a pure name.name chain gives its last part. Any other
  // expression gives its rendered nodes joined in order, upper-cased except for string literals
  // and quoted names, so sal*12 is named SAL*12.
  if (s.size() == 1 && IsIdent(s[0])) return IdentName(s[0]);
  if (s.size() >= 3 && IsIdent(s.back()) && IsOp(s[s.size() - 2], ".")) {
    bool chain = true;
    for (size_t i = 0; i < s.size(); ++i)
      if ((i % 2 == 0 && !IsIdent(s[i])) || (i % 2 == 1 && !IsOp(s[i], "."))) chain = false;
    if (chain) return IdentName(s.back());
  }
  std::string r;
  for (const Node &n : s) {
    std::string t = RenderNode(n);
    r += (n.tok.kind == TokKind::Str || n.tok.kind == TokKind::QIdent) ? t : Upper(t);
  }
  return r;
}

// Splits a trailing alias ("expr alias" or "expr AS alias") off an item.
std::string TakeAlias(Seq &item) {
  // The last node must be a name that is not a keyword. After AS, both words are removed. After a
  // dot it is a column, and there is no alias. Otherwise the node before it must end an operand
  // and not be a keyword other than END or NULL. So count(*) n yields n, while a.b and x AND y
  // yield none.
  if (item.size() < 2) return "";
  const Node &last = item.back();
  if (!IsIdent(last) || IsKeywordNoAlias(last)) return "";
  const Node &prev = item[item.size() - 2];
  if (IsWord(prev, "AS")) {
    std::string a = IdentName(last);
    item.pop_back();
    item.pop_back();
    return a;
  }
  if (IsOp(prev, ".")) return "";
  bool prim_end = prev.group || IsIdent(prev) || prev.tok.kind == TokKind::Str ||
                  prev.tok.kind == TokKind::Num || prev.tok.kind == TokKind::Param;
  if (!prim_end || (IsIdent(prev) && IsKeywordNoAlias(prev) && !IsWord(prev, "END") &&
                    !IsWord(prev, "NULL")))
    return "";
  std::string a = IdentName(last);
  item.pop_back();
  return a;
}

// The select list's descriptions, combined over the branches of a compound.
std::vector<OraColumnDesc> CombinedItems(const Ctx &c) {
  // The first branch gives the names. A later branch is combined only when it has the same number
  // of items, and a branch of another length is ignored. nullok is ORed, so an item nullable in
  // any branch is nullable. Items still typed 0 (all NULL) become VARCHAR2.
  if (c.branches.empty()) return {};
  std::vector<OraColumnDesc> d = c.branches[0];
  for (size_t b = 1; b < c.branches.size(); ++b)
    if (c.branches[b].size() == d.size())
      for (size_t k = 0; k < d.size(); ++k) {
        std::string name = d[k].name;
        int nullok = d[k].nullok | c.branches[b][k].nullok;
        d[k] = Combine(d[k], c.branches[b][k]);
        d[k].name = name;
        d[k].nullok = nullok;
      }
  for (OraColumnDesc &x : d)
    if (x.type == 0) x.type = ORA_VARCHAR2;
  return d;
}

// Declared-type text for a description ("NUMBER(7,2)", "VARCHAR2(32)", ...).
std::string DeclText(const OraColumnDesc &d) {
  // Sizes and precisions below 1 are written as 1, so VARCHAR2 of size 0 becomes VARCHAR2(1). A
  // NUMBER with scale -127 is written FLOAT(precision). Precision 7 with scale 2 gives
  // NUMBER(7,2), and no precision gives NUMBER.
  auto n = [](int v) { return std::to_string(v < 1 ? 1 : v); };
  switch (d.type) {
    case ORA_NUMBER:
      if (d.scale == -127) return "FLOAT(" + n(d.precision) + ")";
      if (d.precision > 0) return "NUMBER(" + n(d.precision) + "," + std::to_string(d.scale) + ")";
      return "NUMBER";
    case ORA_CHAR: return "CHAR(" + n(d.size) + ")";
    case ORA_DATE: return "DATE";
    case ORA_LONG: return "LONG";
    case ORA_RAW: return "RAW(" + n(d.size) + ")";
    case ORA_LONGRAW: return "LONG RAW";
    case ORA_ROWID: return "ROWID";
    case ORA_MLSLABEL: return "MLSLABEL";
    default: return "VARCHAR2(" + n(d.size) + ")";
  }
}

// ---------------------------------------------------------------------------
// SELECT blocks

// Splits a WHERE condition at its top-level ANDs (not the AND of BETWEEN).
// With a top-level OR the condition is one term: AND binds tighter.
std::vector<Seq> Conjuncts(const Seq &s) {
  // Only ORs of this level count; those inside parentheses are in groups. The BETWEEN flag
  // consumes the next AND, so a BETWEEN 1 AND 5 AND b = 2 gives two conjuncts. A leading or
  // doubled AND leaves an empty conjunct, which RewriteSelect rejects.
  for (const Node &n : s)
    if (IsWord(n, "OR")) return {s};
  std::vector<Seq> r(1);
  bool between = false;
  for (const Node &n : s) {
    if (IsWord(n, "BETWEEN")) between = true;
    if (IsWord(n, "AND")) {
      if (between) between = false;
      else {
        r.emplace_back();
        continue;
      }
    }
    r.back().push_back(n);
  }
  return r;
}

// A parenthesised sub-select: its (+) marks join its own tables.
bool IsSubSelect(const Node &n) { return n.group && !n.kids.empty() && IsWord(n.kids[0], "SELECT"); }

// Looks inside plain parentheses but not inside sub-selects, whose marks are handled when they are
// rewritten.
bool HasOuterMark(const Seq &s) {
  for (const Node &n : s)
    if (IsOp(n, "(+)") || (n.group && !IsSubSelect(n) && HasOuterMark(n.kids))) return true;
  return false;
}

// Removes the (+) marks of this query level and collects the qualifiers
// they follow ("" for an unqualified column).
void StripOuter(Seq &s, std::set<std::string> *quals, std::vector<std::string> *cols) {
  // A mark after q.col adds q to quals, and a mark after a bare col adds col to cols, for
  // RewriteSelect to place. A mark not after a name is just removed. After each erase, --i makes
  // the loop look again at the node that moved into place; the unsigned wrap at 0 is undone by the
  // loop's ++i.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      if (!IsSubSelect(s[i])) StripOuter(s[i].kids, quals, cols);
      continue;
    }
    if (!IsOp(s[i], "(+)")) continue;
    if (i >= 1 && IsIdent(s[i - 1])) {
      if (i >= 3 && IsOp(s[i - 2], ".") && IsIdent(s[i - 3])) quals->insert(IdentName(s[i - 3]));
      else cols->push_back(IdentName(s[i - 1]));
    }
    s.erase(s.begin() + static_cast<long>(i));
    --i;
  }
}

// Collects the first part of every dotted chain, such as a in a.b.c, at any depth, sub-selects
// included. RewriteSelect uses these to decide when an optional table's conditions can be placed.
void Qualifiers(const Seq &s, std::set<std::string> *q) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) Qualifiers(s[i].kids, q);
    else if (i + 1 < s.size() && IsIdent(s[i]) && IsOp(s[i + 1], ".") &&
             (i == 0 || !IsOp(s[i - 1], ".")))
      q->insert(IdentName(s[i]));
  }
}

// ROWNUM < n, ROWNUM <= n, ROWNUM = 1 (either way round): the row limit, or -1.
long long RownumLimit(const Seq &s) {
  // Only a three-node conjunct qualifies. ROWNUM < n gives n-1, ROWNUM <= n gives n, ROWNUM = 1
  // gives 1, and = any other number gives 0, so no rows. The mirrored forms are flipped: 5 >
  // ROWNUM reads as ROWNUM < 5 and gives 4, while n < ROWNUM and n <= ROWNUM give -1 and stay in
  // WHERE. Values of 0 or less give 0.
  if (s.size() != 3) return -1;
  const Node *num = nullptr;
  std::string op;
  if (IsWord(s[0], "ROWNUM") && s[2].tok.kind == TokKind::Num && !s[2].group) {
    num = &s[2];
    op = s[1].tok.text;
  } else if (IsWord(s[2], "ROWNUM") && s[0].tok.kind == TokKind::Num && !s[0].group) {
    num = &s[0];
    op = s[1].tok.text;
    if (op == ">") op = "<";
    else if (op == ">=") op = "<=";
    else if (op == "<" || op == "<=") return -1;
  } else {
    return -1;
  }
  long long v = std::atoll(num->tok.text.c_str());
  if (op == "<") return v > 0 ? v - 1 : 0;
  if (op == "<=") return v > 0 ? v : 0;
  if (op == "=") return v == 1 ? 1 : 0;
  return -1;
}

// One rewritten FROM-list entry. `out` holds its output tokens, and `alias` is matched against the
// qualifiers of outer-join conditions.
struct FromItem {
  Seq out;
  TableRef table;       // for a plain table reference
  bool plain = false;   // one table, no join
  bool single = false;  // one table or sub-select, no join: may become a LEFT JOIN
  std::string alias;
};

// One FROM-list entry: a table or sub-select with its alias, or a join
// chain written with JOIN.
int ParseFromItem(Ctx &c, Seq &item, FromItem *fi, Scope *sc) {
  // After the first primary, join keywords must come between primaries (933 otherwise), and the
  // entry stops being plain or single. A group primary is rewritten as a query or an expression
  // and may take an alias without AS. A table is resolved, and its alias defaults to the name as
  // written. It is output as its stored name followed by the quoted alias, and added to the scope.
  // An ON or USING part runs to the next join keyword and is rewritten as an expression.
  size_t i = 0;
  bool first = true;
  while (i < item.size()) {
    // Join keywords between table primaries are copied.
    if (!first) {
      size_t start = i;
      while (i < item.size() && (IsWord(item[i], "LEFT") || IsWord(item[i], "RIGHT") ||
                                 IsWord(item[i], "FULL") || IsWord(item[i], "INNER") ||
                                 IsWord(item[i], "OUTER") || IsWord(item[i], "CROSS") ||
                                 IsWord(item[i], "NATURAL") || IsWord(item[i], "JOIN")))
        fi->out.push_back(item[i++]);
      if (i == start) return SetErr(c, 933);
      if (i >= item.size()) return SetErr(c, 903);
      fi->plain = false;
      fi->single = false;
    }
    Node lead = item[i];
    if (item[i].group) {
      Node g = item[i++];
      if (!g.kids.empty() && IsWord(g.kids[0], "SELECT")) RewriteQuery(c, g.kids, false);
      else RewriteExpr(c, g.kids);
      fi->out.push_back(g);
      if (i < item.size() && IsIdent(item[i]) && !IsKeywordNoAlias(item[i])) {
        fi->alias = IdentName(item[i]);
        Node a = NameNode(item[i++]);
        a.tok.sp = true;
        fi->out.push_back(a);
      }
      fi->plain = false;
      fi->single = first;
    } else {
      std::string owner, name, link, written;
      if (!ReadObjectName(item, &i, &owner, &name, &link, &written)) return SetErr(c, 903);
      TableRef t;
      if (Resolve(c, owner, name, link, &t)) return c.err;
      std::string alias = name;
      if (i < item.size() && IsWord(item[i], "AS")) ++i;
      if (i < item.size() && IsIdent(item[i]) && !IsKeywordNoAlias(item[i])) alias = IdentName(item[i++]);
      // The upper-cased alias is the one compared with qualifiers. The output alias keeps its
      // written case, which is enough because SQLite matches names case-blind.
      t.alias = Upper(alias);
      Node tn = MakeWord(TableSql(t), lead.tok.sp);
      fi->out.push_back(tn);
      fi->out.push_back(MakeWord(QuoteIdent(alias), true));
      fi->table = t;
      fi->alias = t.alias;
      fi->plain = first;
      fi->single = first;
      sc->tables.push_back(t);
    }
    first = false;
    // ON condition or USING list up to the next join keyword.
    if (i < item.size() && (IsWord(item[i], "ON") || IsWord(item[i], "USING"))) {
      fi->out.push_back(item[i++]);
      Seq cond;
      while (i < item.size() && !IsWord(item[i], "LEFT") && !IsWord(item[i], "RIGHT") &&
             !IsWord(item[i], "FULL") && !IsWord(item[i], "INNER") && !IsWord(item[i], "JOIN") &&
             !IsWord(item[i], "CROSS") && !IsWord(item[i], "NATURAL"))
        cond.push_back(item[i++]);
      RewriteExpr(c, cond);
      fi->out.insert(fi->out.end(), cond.begin(), cond.end());
    }
    if (c.err) return c.err;
  }
  if (first) return SetErr(c, 903);
  return 0;
}

// Oracle sorts NULL above every value: last ascending, first descending.
void OrderNulls(Seq &s) {
  // Items are split at commas of this level. Each item with no NULLS word gets NULLS FIRST when
  // its last word is DESC and NULLS LAST otherwise. So ORDER BY a, b DESC becomes ORDER BY a NULLS
  // LAST, b DESC NULLS FIRST.
  size_t start = 0;
  while (start < s.size() && (IsWord(s[start], "ORDER") || IsWord(s[start], "BY"))) ++start;
  Seq out(s.begin(), s.begin() + static_cast<long>(start));
  Seq item;
  auto flush = [&]() {
    if (item.empty()) return;
    bool has = false;
    for (const Node &n : item)
      if (IsWord(n, "NULLS")) has = true;
    out.insert(out.end(), item.begin(), item.end());
    if (!has) out.push_back(MakeWord(IsWord(item.back(), "DESC") ? "NULLS FIRST" : "NULLS LAST", true));
    item.clear();
  };
  for (size_t i = start; i < s.size(); ++i) {
    if (IsOp(s[i], ",")) {
      flush();
      out.push_back(s[i]);
    } else {
      item.push_back(s[i]);
    }
  }
  flush();
  s = out;
}

// Clause keywords of one SELECT. parts[index + 1] collects what follows each: 1 FROM, 2 WHERE, 3
// GROUP, 4 HAVING, 5 ORDER, 6 FOR, 7 CONNECT, 8 START. The BY of GROUP BY and ORDER BY stays at
// the head of its part.
const char *kClauses[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "FOR", "CONNECT", "START"};

int ClauseIndex(const Node &n) {
  for (int i = 0; i < 8; ++i)
    if (IsWord(n, kClauses[i])) return i;
  return -1;
}

// Forces a space before the part's first node, so joined pieces never run together.
void AppendWithSpace(Seq &out, Seq part) {
  if (!part.empty()) part[0].tok.sp = true;
  out.insert(out.end(), part.begin(), part.end());
}

// One SELECT (no compound).  describe: collect the select list's descriptions.
Seq RewriteSelect(Ctx &c, Seq s, bool top, bool describe, bool in_compound) {
  // Split at clause keywords of this level.
  Seq parts[9];  // 0 = select list, 1 + clause index
  int cur = 0;
  // Starts at 1 to skip SELECT. Clause words are recognised only at this level, because those of
  // sub-selects and parenthesised parts are inside groups.
  for (size_t i = 1; i < s.size(); ++i) {
    int ci = ClauseIndex(s[i]);
    if (ci >= 0) {
      cur = ci + 1;
      continue;
    }
    parts[cur].push_back(s[i]);
  }
  // CONNECT BY and START WITH have no rewrite, so any hierarchical query is refused.
  if (!parts[7].empty() || !parts[8].empty()) {
    SetErr(c, 900, " (hierarchical queries are not available)");
    return s;
  }
  Scope sc;
  // FROM
  std::vector<FromItem> items;
  // A SELECT with no FROM gives one empty entry, which is allowed; an empty entry in a written
  // FROM list gives 903.
  for (Seq &it : SplitTop(parts[1], ",")) {
    if (it.empty()) {
      if (!parts[1].empty()) SetErr(c, 903);
      continue;
    }
    FromItem fi;
    if (ParseFromItem(c, it, &fi, &sc)) return s;
    items.push_back(std::move(fi));
  }
  if (c.err) return s;
  // WHERE: outer-join and ROWNUM conjuncts come out.
  std::vector<Seq> where;
  // Keys are the upper-cased aliases of optional tables; values are the conditions that become
  // each one's ON clause.
  std::map<std::string, std::vector<Seq>> on;  // optional alias -> its conditions
  long long limit = -1;
  if (!parts[2].empty()) {
    for (Seq &cj : Conjuncts(parts[2])) {
      if (cj.empty()) {
        SetErr(c, 936);
        return s;
      }
      // Several ROWNUM limits keep the smallest: ROWNUM < 10 AND ROWNUM <= 5 gives LIMIT 5.
      long long l = RownumLimit(cj);
      if (l >= 0) {
        limit = limit < 0 ? l : std::min(limit, l);
        continue;
      }
      if (HasOuterMark(cj)) {
        // Oracle refuses an outer-join condition joined by OR.
        for (const Node &n : cj)
          if (IsWord(n, "OR")) {
            SetErr(c, 1719);
            return s;
          }
        std::set<std::string> quals;
        std::vector<std::string> cols;
        StripOuter(cj, &quals, &cols);
        // A bare marked column is assigned to the first plain FROM table that SQLite reports as
        // having that column. The marks must then name exactly one table (1468 otherwise). For
        // example, e.deptno = d.deptno (+) has only d's qualifier and goes to d's ON list as
        // e.deptno = d.deptno.
        for (const std::string &col : cols) {
          for (const FromItem &fi : items) {
            if (!fi.plain) continue;
            std::string schema = fi.table.schema.empty() ? "main" : fi.table.schema;
            if (sqlite3_table_column_metadata(c.db, schema.c_str(), fi.table.stored.c_str(),
                                              col.c_str(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr) == SQLITE_OK) {
              quals.insert(fi.alias);
              break;
            }
          }
        }
        if (quals.size() != 1) {
          SetErr(c, 1468);
          return s;
        }
        // The marks are stripped before the rewrite, so no (+) reaches RewriteExpr.
        RewriteExpr(c, cj);
        on[*quals.begin()].push_back(cj);
        continue;
      }
      RewriteExpr(c, cj);
      where.push_back(cj);
    }
  }
  // Select list.
  std::vector<Seq> sel = SplitTop(parts[0], ",");
  // A leading DISTINCT, UNIQUE or ALL is kept apart from the first item. UNIQUE is written as
  // DISTINCT.
  Seq head;  // DISTINCT / ALL
  if (!sel.empty() && !sel[0].empty() &&
      (IsWord(sel[0][0], "DISTINCT") || IsWord(sel[0][0], "UNIQUE") || IsWord(sel[0][0], "ALL"))) {
    Node d = sel[0][0];
    if (IsWord(d, "UNIQUE")) d.tok.text = "DISTINCT";
    head.push_back(d);
    sel[0].erase(sel[0].begin());
  }
  std::vector<OraColumnDesc> descs;
  Seq list;
  for (size_t k = 0; k < sel.size(); ++k) {
    Seq item = sel[k];
    if (item.empty()) {
      SetErr(c, 936);
      return s;
    }
    // Descriptions come from a copy with the alias taken off, so the alias names the item while
    // the item itself keeps its alias for output. A '*' or q.* in any described branch sets
    // c.star, which drops all item descriptions later.
    if (describe) {
      Seq expr = item;
      std::string alias = TakeAlias(expr);
      bool star = (expr.size() == 1 && IsOp(expr[0], "*")) ||
                  (expr.size() == 3 && IsOp(expr[1], ".") && IsOp(expr[2], "*"));
      if (star) c.star = true;
      OraColumnDesc d = ExprDesc(c, sc, expr);
      d.name = alias.empty() ? ItemName(expr) : alias;
      descs.push_back(d);
    }
    // Alias words with '#' are quoted by RewriteExpr like any name.
    RewriteExpr(c, item);
    if (k) list.push_back(MakeOp(",", false));
    AppendWithSpace(list, item);
  }
  if (c.err) return s;
  // FOR UPDATE: dropped; the layer fetches row by row and reads the rowid.
  bool for_update = !parts[6].empty();
  if (for_update && top) {
    c.out->for_update = true;
    // Only a table has row ids; a view is fetched without one.
    bool table = items.size() == 1 && items[0].plain &&
                 QueryText(c.db, "SELECT type FROM " + SchemaPrefix(items[0].table.schema) +
                                     "sqlite_master WHERE name = ?1 COLLATE NOCASE",
                           {items[0].table.stored}) == "table";
    if (table && !in_compound) {
      list.push_back(MakeOp(",", false));
      list.push_back(MakeWord(QuoteIdent(items[0].alias) + ".rowid", true));
      c.out->rowid_column = static_cast<int>(sel.size());
    }
  }
  // One description list per described branch, in branch order, for CombinedItems to merge.
  if (describe) c.branches.push_back(descs);
  // Build the block.
  Seq out;
  out.push_back(MakeWord("SELECT", false));
  AppendWithSpace(out, head);
  AppendWithSpace(out, list);
  if (!items.empty()) {
    // Required tables keep their order; each optional one follows as a
    // LEFT JOIN once the tables its conditions name are placed.
    std::vector<const FromItem *> req, opt;
    // An entry that is single and has ON conditions becomes an optional LEFT JOIN table; every
    // other entry is required. Conditions whose alias matches no single entry give 904 with that
    // alias.
    for (const FromItem &fi : items) (on.count(fi.alias) && fi.single ? opt : req).push_back(&fi);
    for (auto &o : on) {
      bool known = false;
      for (const FromItem &fi : items)
        if (fi.alias == o.first && fi.single) known = true;
      if (!known) {
        SetErr(c, 904, " (" + o.first + ")");
        return s;
      }
    }
    // When every entry is optional, the first one becomes the leading table and its conditions
    // move to WHERE.
    if (req.empty()) {
      req.push_back(opt.front());
      for (Seq &cj : on[opt.front()->alias]) where.push_back(cj);
      on.erase(opt.front()->alias);
      opt.erase(opt.begin());
    }
    out.push_back(MakeWord("FROM", true));
    std::set<std::string> placed;
    for (size_t k = 0; k < req.size(); ++k) {
      if (k) out.push_back(MakeOp(",", false));
      AppendWithSpace(out, req[k]->out);
      placed.insert(req[k]->alias);
    }
    std::set<std::string> optional;
    for (const FromItem *o : opt) optional.insert(o->alias);
    // Each round takes the first optional table whose conditions name no optional table still
    // unplaced. If none is ready, the first is taken anyway. With FROM a, b, c WHERE a.x = b.x(+)
    // AND b.y = c.y(+), this writes FROM a LEFT JOIN b ON (a.x = b.x) LEFT JOIN c ON (b.y = c.y).
    // Each condition is wrapped in parentheses and joined by AND.
    while (!opt.empty()) {
      size_t pick = 0;
      for (size_t k = 0; k < opt.size(); ++k) {
        std::set<std::string> q;
        for (const Seq &cj : on[opt[k]->alias]) Qualifiers(cj, &q);
        bool ready = true;
        for (const std::string &x : q)
          if (x != opt[k]->alias && optional.count(x) && !placed.count(x)) ready = false;
        if (ready) {
          pick = k;
          break;
        }
      }
      const FromItem *o = opt[pick];
      out.push_back(MakeWord("LEFT JOIN", true));
      AppendWithSpace(out, o->out);
      out.push_back(MakeWord("ON", true));
      const std::vector<Seq> &conds = on[o->alias];
      for (size_t k = 0; k < conds.size(); ++k) {
        if (k) out.push_back(MakeWord("AND", true));
        out.push_back(MakeGroup(conds[k], true));
      }
      placed.insert(o->alias);
      opt.erase(opt.begin() + static_cast<long>(pick));
    }
  }
  if (!where.empty()) {
    out.push_back(MakeWord("WHERE", true));
    for (size_t k = 0; k < where.size(); ++k) {
      if (k) out.push_back(MakeWord("AND", true));
      AppendWithSpace(out, where[k]);
    }
  }
  // Indexed by part slot; the GROUP and ORDER parts start with their BY, so keyword plus part
  // reads as written.
  static const char *names[] = {nullptr, nullptr, nullptr, "GROUP", "HAVING", "ORDER"};
  for (int p = 3; p <= 5; ++p) {
    if (parts[p].empty()) continue;
    RewriteExpr(c, parts[p]);
    if (p == 5) OrderNulls(parts[p]);
    out.push_back(MakeWord(names[p], true));
    AppendWithSpace(out, parts[p]);
  }
  // Inside a compound, the branch with its LIMIT is wrapped as SELECT * FROM (...), so the limit
  // applies to that branch alone. Otherwise LIMIT follows the ORDER BY.
  if (limit >= 0) {
    if (in_compound) {
      Seq inner = out;
      inner.push_back(MakeWord("LIMIT " + std::to_string(limit), true));
      Seq wrapped{MakeWord("SELECT * FROM", false), MakeGroup(inner, true)};
      return wrapped;
    }
    out.push_back(MakeWord("LIMIT " + std::to_string(limit), true));
  }
  return out;
}

// Splits at top-level UNION, INTERSECT and MINUS, writing MINUS as EXCEPT and keeping ALL. A
// trailing ORDER BY in the last branch is cut off and applied to the whole compound. Each branch
// is either one parenthesised query, rewritten recursively without descriptions, or a SELECT;
// anything else gives 928. The result replaces s, and its first node keeps the original's leading
// space.
void RewriteQuery(Ctx &c, Seq &s, bool top, bool describe) {
  // Compound parts.
  std::vector<Seq> branches(1);
  std::vector<Seq> ops;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsWord(s[i], "UNION") || IsWord(s[i], "INTERSECT") || IsWord(s[i], "MINUS")) {
      Seq op;
      Node w = s[i];
      if (IsWord(w, "MINUS")) w.tok.text = "EXCEPT";
      w.tok.sp = true;
      op.push_back(w);
      if (i + 1 < s.size() && IsWord(s[i + 1], "ALL")) op.push_back(s[++i]);
      ops.push_back(op);
      branches.emplace_back();
      continue;
    }
    branches.back().push_back(s[i]);
  }
  bool compound = branches.size() > 1;
  // A trailing ORDER BY orders the whole compound.
  Seq order;
  if (compound) {
    Seq &last = branches.back();
    for (size_t i = 0; i < last.size(); ++i)
      if (IsWord(last[i], "ORDER")) {
        // Only an ORDER of this level counts; one in a sub-select is inside a group.
        order.assign(last.begin() + static_cast<long>(i), last.end());
        last.erase(last.begin() + static_cast<long>(i), last.end());
        break;
      }
  }
  Seq out;
  for (size_t b = 0; b < branches.size(); ++b) {
    Seq &br = branches[b];
    if (br.empty()) {
      SetErr(c, 928);
      return;
    }
    Seq part;
    if (br.size() == 1 && br[0].group) {
      Node g = br[0];
      RewriteQuery(c, g.kids, false);
      part.push_back(g);
    } else if (!IsWord(br[0], "SELECT")) {
      SetErr(c, 928);
      return;
    } else {
      part = RewriteSelect(c, br, top, top || describe, compound);
    }
    if (c.err) return;
    if (b) AppendWithSpace(out, ops[b - 1]);
    AppendWithSpace(out, part);
  }
  if (!order.empty()) {
    RewriteExpr(c, order);
    OrderNulls(order);
    AppendWithSpace(out, order);
  }
  if (!out.empty()) out[0].tok.sp = s.empty() ? false : s[0].tok.sp;
  s = out;
}

// ---------------------------------------------------------------------------
// DML and DDL

// Reads a table reference for DML at s[*i] and replaces it by the stored
// name with the written name as alias.
int DmlTarget(Ctx &c, Seq &s, size_t *i, Scope *sc, bool alias_ok, std::string *alias_out = nullptr) {
  // Resolves the target, refuses stored keys beginning with SYS. to non-administrators, and adds
  // the table to the scope. The written name, plus its alias when alias_ok, is replaced by the
  // stored name and AS alias. INSERT passes alias_ok false and gets the bare stored name. *i is
  // left just past the replacement.
  size_t b = *i;
  std::string owner, name, link, written;
  if (!ReadObjectName(s, i, &owner, &name, &link, &written)) return SetErr(c, 903);
  TableRef t;
  if (Resolve(c, owner, name, link, &t)) return c.err;
  // The dictionary is written by its administrators only.
  if (t.stored.rfind("SYS.", 0) == 0 && !IsAdmin(c.ses)) return SetErr(c, 1031);
  std::string alias = name;
  size_t e = *i;
  if (alias_ok && e < s.size() && IsIdent(s[e]) && !IsKeywordNoAlias(s[e])) alias = IdentName(s[e++]);
  t.alias = Upper(alias);
  sc->tables.push_back(t);
  Seq rep{MakeWord(TableSql(t), true)};
  if (alias_ok) {
    rep.push_back(MakeWord("AS", true));
    rep.push_back(MakeWord(QuoteIdent(alias), true));
  }
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  s.insert(s.begin() + static_cast<long>(b), rep.begin(), rep.end());
  *i = b + rep.size();
  if (alias_out) *alias_out = alias;
  return 0;
}

void RewriteRest(Ctx &c, Seq &s, size_t from) {
  // Everything from `from` on is rewritten as one unit. A tail that starts with SELECT is a query;
  // any other tail (SET list, WHERE, VALUES groups) goes through RewriteExpr.
  Seq rest(s.begin() + static_cast<long>(from), s.end());
  s.erase(s.begin() + static_cast<long>(from), s.end());
  // A sub-select as the whole rest (INSERT ... SELECT).
  if (!rest.empty() && IsWord(rest[0], "SELECT")) RewriteQuery(c, rest, false);
  else RewriteExpr(c, rest);
  s.insert(s.end(), rest.begin(), rest.end());
}

int AdaptDml(Ctx &c, Seq &s) {
  Scope sc;
  size_t i = 1;
  // INSERT INTO table: a bare word after the target that cannot start the rows is dropped as an
  // alias. A column-list group has its names quoted where needed. The rows must then begin with
  // VALUES, SELECT or a parenthesised SELECT.
  if (IsWord(s[0], "INSERT")) {
    if (i >= s.size() || !IsWord(s[i], "INTO")) return SetErr(c, 925);
    ++i;
    if (DmlTarget(c, s, &i, &sc, false)) return c.err;
    auto source = [&](size_t k) {
      return k < s.size() && (IsWord(s[k], "VALUES") || IsWord(s[k], "SELECT") ||
                              (s[k].group && !s[k].kids.empty() && IsWord(s[k].kids[0], "SELECT")));
    };
    if (i < s.size() && IsIdent(s[i]) && !source(i) && !IsWord(s[i], "WITH"))
      s.erase(s.begin() + static_cast<long>(i));  // alias: not needed by SQLite
    if (i < s.size() && s[i].group && !source(i)) {
      for (Node &n : s[i].kids) n = NameNode(n);
      ++i;
    }
    // The rows come from VALUES or a query; a WITH clause is not Oracle's.
    if (!source(i)) return SetErr(c, 928);
    RewriteRest(c, s, i);
  } else if (IsWord(s[0], "UPDATE")) {
    // UPDATE: within the SET list, up to WHERE, an alias.column = that follows SET or a comma
    // loses its alias and dot, keeping the name's spacing.
    if (DmlTarget(c, s, &i, &sc, true)) return c.err;
    // SET alias.column = ...: SQLite names the target column bare.
    bool in_set = false;
    for (size_t k = i; k < s.size(); ++k) {
      if (IsWord(s[k], "SET")) in_set = true;
      else if (IsWord(s[k], "WHERE")) break;
      else if (in_set && (IsWord(s[k - 1], "SET") || IsOp(s[k - 1], ",")) && k + 3 < s.size() &&
               IsIdent(s[k]) && IsOp(s[k + 1], ".") && IsIdent(s[k + 2]) && IsOp(s[k + 3], "=")) {
        bool sp = s[k].tok.sp;
        s.erase(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(k + 2));
        s[k].tok.sp = sp;
      }
    }
    RewriteRest(c, s, i);
  } else {  // DELETE
    // DELETE with no FROM gets one inserted, so the target is always read after FROM.
    if (i < s.size() && IsWord(s[i], "FROM")) ++i;
    else s.insert(s.begin() + 1, MakeWord("FROM", true)), ++i;
    if (DmlTarget(c, s, &i, &sc, true)) return c.err;
    RewriteRest(c, s, i);
  }
  // A positioned statement compares ROWID with the row id text; ora_rowid
  // gives every row that form, so the comparison needs no further change.
  return c.err;
}

// A password as the login store keeps it: as written, without the quotes of
// a quoted one; logons compare it case for case.
std::string PasswordText(const Node &n) {
  return n.tok.kind == TokKind::QIdent ? IdentName(n) : n.tok.text;
}

// An empty owner means the session user's own schema; any other owner needs the session user or an
// administrator.
bool MayCreateIn(Ctx &c, const std::string &owner) {
  return owner.empty() || owner == c.ses->user || IsAdmin(c.ses);
}

// Stored name of an object the statement creates or drops (no synonyms).
int OwnName(Ctx &c, const Seq &s, size_t *i, std::string *owner, std::string *name) {
  std::string link;
  if (!ReadObjectName(s, i, owner, name, &link)) return SetErr(c, 903);
  if (!link.empty()) return SetErr(c, 2021);
  if (!MayCreateIn(c, *owner)) return SetErr(c, 1031);
  if (owner->empty()) *owner = c.ses->user;
  return 0;
}

// Column and constraint definitions of CREATE TABLE and ALTER TABLE ADD.
int RewriteDefs(Ctx &c, Seq &defs) {
  // Each comma item is a column or a table constraint. A column's unquoted name is upper-cased and
  // quoted if it needs it. A LONG that is not LONG RAW is written LONG TEXT. The rest of the item
  // is scanned token by token: REFERENCES targets, DEFAULT values, ON DELETE actions and groups
  // each have their own rule, and any other token only has its name quoted where needed.
  std::vector<Seq> items = SplitTop(defs, ",");
  Seq out;
  for (size_t k = 0; k < items.size(); ++k) {
    Seq &d = items[k];
    if (d.empty()) return SetErr(c, 904);
    Seq o;
    size_t i = 0;
    bool table_constraint = IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
                            IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") || IsWord(d[0], "CHECK");
    if (!table_constraint) {
      // Unquoted column names are stored in upper case, as Oracle keeps them.
      Node col = d[i++];
      if (col.tok.kind == TokKind::Word) col.tok.text = Upper(col.tok.text);
      o.push_back(NameNode(col));
      // Type words up to the size group.  LONG alone gets text affinity
      // while its declared type still reads LONG.
      if (i < d.size() && IsWord(d[i], "LONG") && !(i + 1 < d.size() && IsWord(d[i + 1], "RAW"))) {
        Node t = d[i++];
        t.tok.text = "LONG TEXT";
        o.push_back(t);
      }
    }
    while (i < d.size()) {
      Node n = d[i];
      if (IsWord(n, "REFERENCES")) {
        o.push_back(n);
        ++i;
        std::string owner, name, link;
        // The referenced table is resolved like a query's table, synonyms included, and written as
        // its stored name.
        if (!ReadObjectName(d, &i, &owner, &name, &link)) return SetErr(c, 903);
        TableRef t;
        if (Resolve(c, owner, name, link, &t)) return c.err;
        o.push_back(MakeWord(TableSql(t), true));
        continue;
      }
      if (IsWord(n, "DEFAULT") && i + 1 < d.size()) {
        o.push_back(n);
        // A default is one primary. SYSDATE becomes (datetime('now','localtime')). Any other value
        // is rewritten, must call only functions the session allows (904 otherwise), and is
        // wrapped in parentheses, so DEFAULT 0 becomes DEFAULT (0).
        size_t e = PrimaryEnd(d, i + 1);
        if (e == i + 1) return SetErr(c, 936);
        Seq v(d.begin() + static_cast<long>(i + 1), d.begin() + static_cast<long>(e));
        if (v.size() == 1 && IsWord(v[0], "SYSDATE")) {
          o.push_back(MakeGroup({MakeWord("datetime('now','localtime')", false)}, true));
        } else {
          RewriteExpr(c, v);
          if (!DefaultCallsAllowed(c.ses, v)) return SetErr(c, 904);
          o.push_back(MakeGroup(v, true));
        }
        i = e;
        continue;
      }
      // ON DELETE and its action word are copied as three tokens.
      if (IsWord(n, "ON") && i + 2 < d.size() && IsWord(d[i + 1], "DELETE")) {
        o.push_back(n);
        o.push_back(d[i + 1]);
        o.push_back(d[i + 2]);
        i += 3;
        continue;
      }
      if (n.group) {
        Node g = n;
        // A CHECK condition is rewritten as an expression; other groups, such as sizes and key
        // column lists, only have their names quoted.
        bool check = i > 0 && IsWord(d[i - 1], "CHECK");
        if (check) RewriteExpr(c, g.kids);
        else
          for (Node &x : g.kids) x = NameNode(x);
        o.push_back(g);
        ++i;
        continue;
      }
      o.push_back(NameNode(n));
      ++i;
    }
    if (k) out.push_back(MakeOp(",", false));
    AppendWithSpace(out, o);
  }
  defs = out;
  return c.err;
}

// The optional prefixes are read in the order OR REPLACE, FORCE (ignored), UNIQUE, PUBLIC, and the
// next word picks the object. Tables and indexes become SQLite DDL. Views, synonyms, users and
// links become dictionary commands, with s cleared so no SQL is rendered.
int AdaptCreate(Ctx &c, Seq &s) {
  OraAdapted &a = *c.out;
  size_t i = 1;
  bool replace = false, unique = false, pub = false;
  if (i + 1 < s.size() && IsWord(s[i], "OR") && IsWord(s[i + 1], "REPLACE")) replace = true, i += 2;
  if (i < s.size() && IsWord(s[i], "FORCE")) ++i;
  if (i < s.size() && IsWord(s[i], "UNIQUE")) unique = true, ++i;
  if (i < s.size() && IsWord(s[i], "PUBLIC")) pub = true, ++i;
  if (i >= s.size()) return SetErr(c, 901);
  Node what = s[i++];
  std::string owner, name;
  if (IsWord(what, "TABLE")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    Seq out{MakeWord("CREATE TABLE", false), MakeWord(StoredName(owner, name), true)};
    if (i < s.size() && s[i].group) {
      Node g = s[i++];
      if (RewriteDefs(c, g.kids)) return c.err;
      g.tok.sp = true;
      out.push_back(g);
    }
    while (i < s.size() && !IsWord(s[i], "AS")) ++i;  // storage clauses
    if (i < s.size() && IsWord(s[i], "AS")) {
      Seq q(s.begin() + static_cast<long>(i + 1), s.end());
      if (q.empty()) return SetErr(c, 936);
      RewriteQuery(c, q, false);
      out.push_back(MakeWord("AS", true));
      AppendWithSpace(out, q);
    }
    s = out;
    a.kind = OraKind::Ddl;
    return c.err;
  }
  // The index name and the ON table are written as stored names of their owners, without synonym
  // lookup; the table owner must pass MayCreateIn. Names in the column group are quoted where
  // needed.
  if (IsWord(what, "INDEX")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    if (i >= s.size() || !IsWord(s[i], "ON")) return SetErr(c, 969);
    ++i;
    std::string towner, tname, link;
    if (!ReadObjectName(s, &i, &towner, &tname, &link)) return SetErr(c, 903);
    if (!link.empty()) return SetErr(c, 2021);
    if (!MayCreateIn(c, towner)) return SetErr(c, 1031);
    if (i >= s.size() || !s[i].group) return SetErr(c, 906);
    Node cols = s[i];
    for (Node &x : cols.kids) x = NameNode(x);
    cols.tok.sp = true;
    Seq out{MakeWord(unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX", false),
            MakeWord(StoredName(owner, name), true), MakeWord("ON", true),
            MakeWord(StoredName(towner.empty() ? c.ses->user : towner, tname), true), cols};
    s = out;
    a.kind = OraKind::Ddl;
    return 0;
  }
  // Explicit column names are upper-cased unless quoted. Everything from the first WITH in the
  // query on is dropped. The query is rewritten with descriptions so that, when no '*' appears,
  // each item's name and Oracle type are known. The result is a create_view command: replace flag,
  // stored key, the rendered CREATE VIEW, then one DeclText per item.
  if (IsWord(what, "VIEW")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    Seq out{MakeWord("CREATE VIEW", false), MakeWord(StoredName(owner, name), true)};
    bool explicit_cols = i < s.size() && s[i].group;
    if (explicit_cols) {
      Node g = s[i++];
      for (Node &x : g.kids) {
        if (x.tok.kind == TokKind::Word) x.tok.text = Upper(x.tok.text);
        x = NameNode(x);
      }
      g.tok.sp = true;
      out.push_back(g);
    }
    if (i >= s.size() || !IsWord(s[i], "AS")) return SetErr(c, 905);
    Seq q(s.begin() + static_cast<long>(i + 1), s.end());
    // WITH CHECK OPTION / WITH READ ONLY have no SQLite form.
    for (size_t k = 0; k < q.size(); ++k)
      if (IsWord(q[k], "WITH")) {
        q.erase(q.begin() + static_cast<long>(k), q.end());
        break;
      }
    if (q.empty()) return SetErr(c, 936);
    // Descriptions are cleared before and after, so this view's items never mix with those of
    // another query in the same call.
    c.branches.clear();
    c.star = false;
    RewriteQuery(c, q, false, true);
    if (c.err) return c.err;
    std::vector<OraColumnDesc> items = c.star ? std::vector<OraColumnDesc>() : CombinedItems(c);
    // Without a column list the view's columns get Oracle's names for its
    // select items (upper case unless quoted).
    if (!explicit_cols && !items.empty()) {
      Seq names;
      for (const OraColumnDesc &d : items) {
        if (!names.empty()) names.push_back(MakeOp(",", false));
        names.push_back(MakeWord(QuoteIdent(d.name), !names.empty()));
      }
      out.push_back(MakeGroup(names, true));
    }
    c.branches.clear();
    c.star = false;
    out.push_back(MakeWord("AS", true));
    AppendWithSpace(out, q);
    // SQLite keeps no type for a computed view column: the dictionary keeps
    // the Oracle type of each select item.
    a.kind = OraKind::Command;
    a.command = {"create_view", replace ? "1" : "0", StoredKey(owner, name), Render(out)};
    for (const OraColumnDesc &d : items) a.command.push_back(DeclText(d));
    s.clear();
    return 0;
  }
  // A PUBLIC synonym must not name an owner (903) and needs an administrator (1031); a private one
  // follows MayCreateIn. The target owner defaults to the session user, and its link is kept.
  // Tokens after the target give 933. The command carries replace, owner, name, target owner,
  // target name and target link.
  if (IsWord(what, "SYNONYM")) {
    std::string link;
    if (!ReadObjectName(s, &i, &owner, &name, &link)) return SetErr(c, 903);
    if (pub) {
      if (!owner.empty() || !IsAdmin(c.ses)) return SetErr(c, pub && !owner.empty() ? 903 : 1031);
      owner = "PUBLIC";
    } else {
      if (!MayCreateIn(c, owner)) return SetErr(c, 1031);
      if (owner.empty()) owner = c.ses->user;
    }
    if (i >= s.size() || !IsWord(s[i], "FOR")) return SetErr(c, 905);
    ++i;
    std::string towner, tname, tlink;
    if (!ReadObjectName(s, &i, &towner, &tname, &tlink)) return SetErr(c, 903);
    if (i != s.size()) return SetErr(c, 933);
    if (towner.empty()) towner = c.ses->user;
    a.kind = OraKind::Command;
    a.command = {"create_synonym", replace ? "1" : "0", owner, name, towner, tname, tlink};
    s.clear();
    return 0;
  }
  // CREATE USER name IDENTIFIED BY password: the syntax is checked first, then admin rights. The
  // password is kept as PasswordText gives it.
  if (IsWord(what, "USER")) {
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, 1935);
    std::string user = IdentName(s[i++]);
    if (i + 2 >= s.size() + 0 || !IsWord(s[i], "IDENTIFIED") || !IsWord(s[i + 1], "BY"))
      return SetErr(c, 924);
    i += 2;
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, 988);
    std::string pw = PasswordText(s[i++]);
    if (!IsAdmin(c.ses)) return SetErr(c, 1031);
    a.kind = OraKind::Command;
    a.command = {"create_user", user, pw};
    s.clear();
    return 0;
  }
  // The link name may be dotted. The host is the literal after the last USING followed by a
  // string, and a missing host gives 2010. A PUBLIC link needs an administrator, and the command's
  // owner is PUBLIC or the session user.
  if (IsWord(what, "DATABASE")) {
    if (i >= s.size() || !IsWord(s[i], "LINK")) return SetErr(c, 901);
    ++i;
    std::string link, lowner, dummy;
    if (!ReadObjectName(s, &i, &lowner, &name, &dummy)) return SetErr(c, 903);
    if (!lowner.empty()) name = lowner + "." + name;
    while (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1])) name += "." + IdentName(s[i + 1]), i += 2;
    std::string host;
    for (; i < s.size(); ++i)
      if (IsWord(s[i], "USING") && i + 1 < s.size() && s[i + 1].tok.kind == TokKind::Str)
        host = LiteralValue(s[i + 1].tok.text);
    if (host.empty()) return SetErr(c, 2010);
    if (pub && !IsAdmin(c.ses)) return SetErr(c, 1031);
    a.kind = OraKind::Command;
    a.command = {"create_link", pub ? "PUBLIC" : c.ses->user, name, host};
    s.clear();
    return 0;
  }
  return SetErr(c, 901);
}

// Tables, views and indexes map directly to SQLite DROP on the stored name, with the keyword
// upper-cased from the written word. Synonyms, users and links become drop_synonym, drop_user
// (with cascade flag and issuing user) and drop_link commands.
int AdaptDrop(Ctx &c, Seq &s) {
  OraAdapted &a = *c.out;
  size_t i = 1;
  bool pub = false;
  if (i < s.size() && IsWord(s[i], "PUBLIC")) pub = true, ++i;
  if (i >= s.size()) return SetErr(c, 950);
  Node what = s[i++];
  std::string owner, name;
  if (IsWord(what, "TABLE") || IsWord(what, "VIEW") || IsWord(what, "INDEX")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    std::string kw = Upper(what.tok.text);
    s = Seq{MakeWord("DROP " + kw, false), MakeWord(StoredName(owner, name), true)};
    a.kind = OraKind::Ddl;
    return 0;
  }
  if (IsWord(what, "SYNONYM")) {
    std::string link;
    if (!ReadObjectName(s, &i, &owner, &name, &link)) return SetErr(c, 903);
    if (pub) {
      if (!IsAdmin(c.ses)) return SetErr(c, 1031);
      owner = "PUBLIC";
    } else {
      if (!MayCreateIn(c, owner)) return SetErr(c, 1031);
      if (owner.empty()) owner = c.ses->user;
    }
    a.kind = OraKind::Command;
    a.command = {"drop_synonym", pub ? "1" : "0", owner, name};
    s.clear();
    return 0;
  }
  if (IsWord(what, "USER")) {
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, 1935);
    std::string user = IdentName(s[i++]);
    bool cascade = i < s.size() && IsWord(s[i], "CASCADE");
    if (!IsAdmin(c.ses)) return SetErr(c, 1031);
    a.kind = OraKind::Command;
    a.command = {"drop_user", user, cascade ? "1" : "0", c.ses->user};
    s.clear();
    return 0;
  }
  if (IsWord(what, "DATABASE")) {
    if (i >= s.size() || !IsWord(s[i], "LINK")) return SetErr(c, 950);
    ++i;
    std::string lowner, dummy;
    if (!ReadObjectName(s, &i, &lowner, &name, &dummy)) return SetErr(c, 903);
    if (!lowner.empty()) name = lowner + "." + name;
    while (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1])) name += "." + IdentName(s[i + 1]), i += 2;
    if (pub && !IsAdmin(c.ses)) return SetErr(c, 1031);
    a.kind = OraKind::Command;
    a.command = {"drop_link", pub ? "PUBLIC" : c.ses->user, name};
    s.clear();
    return 0;
  }
  return SetErr(c, 950);
}

// ALTER USER ... IDENTIFIED BY is allowed for one's own user or for an administrator. ALTER TABLE
// accepts ADD, with or without parentheses, and RENAME TO, which keeps the new name in the same
// owner; every other form gives 900.
int AdaptAlter(Ctx &c, Seq &s) {
  OraAdapted &a = *c.out;
  size_t i = 1;
  if (i < s.size() && IsWord(s[i], "USER")) {
    ++i;
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, 1935);
    std::string user = IdentName(s[i++]);
    if (i + 2 >= s.size() + 0 || !IsWord(s[i], "IDENTIFIED") || !IsWord(s[i + 1], "BY") ||
        !IsIdent(s[i + 2]))
      return SetErr(c, 988);
    if (user != c.ses->user && !IsAdmin(c.ses)) return SetErr(c, 1031);
    a.kind = OraKind::Command;
    a.command = {"alter_user", user, PasswordText(s[i + 2])};
    s.clear();
    return 0;
  }
  if (i >= s.size() || !IsWord(s[i], "TABLE")) return SetErr(c, 940);
  ++i;
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  std::string table = StoredName(owner, name);
  if (i < s.size() && IsWord(s[i], "ADD")) {
    ++i;
    Seq defs;
    if (i < s.size() && s[i].group) defs = s[i].kids;
    else defs.assign(s.begin() + static_cast<long>(i), s.end());
    if (RewriteDefs(c, defs)) return c.err;
    std::vector<Seq> cols = SplitTop(defs, ",");
    std::vector<std::string> sqls;
    for (Seq &col : cols) {
      // A column of that name already: Oracle's 1430, not SQLite's message.
      if (!col.empty() && IsIdent(col[0]) &&
          sqlite3_table_column_metadata(c.db, "main", StoredKey(owner, name).c_str(),
                                        IdentName(col[0]).c_str(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr) == SQLITE_OK)
        return SetErr(c, 1430);
      if (!col.empty() && (IsWord(col[0], "CONSTRAINT") || IsWord(col[0], "PRIMARY") ||
                           IsWord(col[0], "FOREIGN") || IsWord(col[0], "UNIQUE") || IsWord(col[0], "CHECK")))
        return SetErr(c, 900, " (constraints cannot be added to an existing table)");
      sqls.push_back("ALTER TABLE " + table + " ADD COLUMN " + Render(col));
    }
    // A single statement is lexed back into s, so the final Render in OraAdapt writes it as
    // ordinary DDL; several go out as a "sqls" command.
    if (sqls.size() == 1) {
      s.clear();
      if (int rc = Lex(sqls[0], &s)) return SetErr(c, rc);
      a.kind = OraKind::Ddl;
      return 0;
    }
    a.kind = OraKind::Command;
    a.command = {"sqls"};
    a.command.insert(a.command.end(), sqls.begin(), sqls.end());
    s.clear();
    return 0;
  }
  if (i + 1 < s.size() && IsWord(s[i], "RENAME") && IsWord(s[i + 1], "TO") && i + 2 < s.size() &&
      IsIdent(s[i + 2])) {
    s = Seq{MakeWord("ALTER TABLE " + table + " RENAME TO", false),
            MakeWord(StoredName(owner, IdentName(s[i + 2])), true)};
    a.kind = OraKind::Ddl;
    return 0;
  }
  return SetErr(c, 900, " (this ALTER TABLE form is not available)");
}

// COMMENT ON TABLE or COLUMN, then a dotted name, then IS and a string. A column takes
// owner.table.column or table.column (904 otherwise), and a table takes owner.table or table (903
// otherwise). The table is resolved through synonyms. The owner is the part of the stored key
// before its first '.', decoded by DecodeName, and that owner must pass MayCreateIn. The command
// carries owner, table, column (empty for a table) and the text.
int AdaptComment(Ctx &c, Seq &s) {
  size_t i = 1;
  if (i + 1 >= s.size() || !IsWord(s[i], "ON")) return SetErr(c, 905);
  ++i;
  bool column = IsWord(s[i], "COLUMN");
  if (!column && !IsWord(s[i], "TABLE")) return SetErr(c, 905);
  ++i;
  // [owner.]table[.column]
  std::vector<std::string> parts;
  while (i < s.size() && IsIdent(s[i])) {
    parts.push_back(IdentName(s[i++]));
    if (i < s.size() && IsOp(s[i], ".")) ++i;
    else break;
  }
  if (i + 1 >= s.size() || !IsWord(s[i], "IS") || s[i + 1].tok.kind != TokKind::Str)
    return SetErr(c, 905);
  std::string text = LiteralValue(s[i + 1].tok.text);
  std::string owner, table, col;
  if (column) {
    if (parts.size() == 3) owner = parts[0], table = parts[1], col = parts[2];
    else if (parts.size() == 2) table = parts[0], col = parts[1];
    else return SetErr(c, 904);
  } else {
    if (parts.size() == 2) owner = parts[0], table = parts[1];
    else if (parts.size() == 1) table = parts[0];
    else return SetErr(c, 903);
  }
  TableRef t;
  if (Resolve(c, owner, table, "", &t)) return c.err;
  size_t dot = t.stored.find('.');
  owner = DecodeName(t.stored.substr(0, dot));
  if (!MayCreateIn(c, owner)) return SetErr(c, 1031);
  c.out->kind = OraKind::Command;
  c.out->command = {column ? "comment_column" : "comment_table", owner, DecodeName(t.stored.substr(dot + 1)), col,
                    text};
  s.clear();
  return 0;
}

}  // namespace
}  // namespace oradict

using namespace oradict;

// Entry point. It resets out and message, lexes the text, and dispatches on the first word. Empty
// input returns 0 with a default result. Any error recorded in Ctx resets out and returns that
// code. Otherwise out->sql is rendered from s (empty for commands, which clear s), and a query
// gets its item descriptions.
int OraAdapt(sqlite3 *db, OraSession *session, std::string_view text, OraAdapted *out,
             std::string *message) {
  *out = OraAdapted();
  if (message) message->clear();
  Seq s;
  int rc = Lex(text, &s);
  if (rc) return Fail(message, rc);
  if (s.empty()) return 0;
  Ctx c;
  c.db = db;
  c.ses = session;
  c.msg = message;
  c.out = out;
  Node first = s[0];
  // PL/SQL is refused; out keeps the Plsql kind on this failure.
  bool plsql = IsWord(first, "BEGIN") || IsWord(first, "DECLARE");
  if (plsql) {
    out->kind = OraKind::Plsql;
    return Fail(message, 6550, " (PL/SQL blocks are not available)");
  }
  // One trailing ';' is tolerated.
  if (IsOp(s.back(), ";")) s.pop_back();
  for (const Node &n : s)
    if (IsOp(n, ";")) return Fail(message, 911);
  if (IsWord(first, "SELECT")) {
    out->kind = OraKind::Query;
    RewriteQuery(c, s, true, true);
  } else if (IsWord(first, "INSERT") || IsWord(first, "UPDATE") || IsWord(first, "DELETE")) {
    out->kind = OraKind::Dml;
    AdaptDml(c, s);
  } else if (IsWord(first, "CREATE")) {
    AdaptCreate(c, s);
  } else if (IsWord(first, "DROP")) {
    AdaptDrop(c, s);
  } else if (IsWord(first, "ALTER")) {
    AdaptAlter(c, s);
  } else if (IsWord(first, "COMMENT")) {
    AdaptComment(c, s);
  } else if (IsWord(first, "TRUNCATE")) {
    // TRUNCATE TABLE becomes DELETE FROM the stored name. An OwnName failure is already in c.err
    // and is returned below.
    if (s.size() < 3 || !IsWord(s[1], "TABLE")) return Fail(message, 900);
    size_t i = 2;
    std::string owner, name;
    if (!OwnName(c, s, &i, &owner, &name)) {
      s = Seq{MakeWord("DELETE FROM", false), MakeWord(StoredName(owner, name), true)};
      out->kind = OraKind::Ddl;
    }
  } else if (IsWord(first, "RENAME")) {
    // RENAME a TO b takes exactly four tokens, and both names are in the session user's schema.
    if (s.size() != 4 || !IsIdent(s[1]) || !IsWord(s[2], "TO") || !IsIdent(s[3]))
      return Fail(message, 900);
    std::string u = session->user;
    s = Seq{MakeWord("ALTER TABLE " + StoredName(u, IdentName(s[1])) + " RENAME TO", false),
            MakeWord(StoredName(u, IdentName(s[3])), true)};
    out->kind = OraKind::Ddl;
  } else if (IsWord(first, "GRANT") || IsWord(first, "REVOKE") || IsWord(first, "LOCK") ||
             IsWord(first, "ANALYZE") || IsWord(first, "AUDIT") || IsWord(first, "NOAUDIT")) {
    // Privileges are not kept, but a grant or revoke on an object that does
    // not exist fails as it would where they are.
    if (IsWord(first, "GRANT") || IsWord(first, "REVOKE"))
      for (size_t k = 1; k < s.size(); ++k) {
        if (!IsWord(s[k], "ON")) continue;
        size_t at = k + 1;
        std::string owner, name, link;
        TableRef ref;
        if (ReadObjectName(s, &at, &owner, &name, &link) && !Resolve(c, owner, name, link, &ref) &&
            !ObjectExists(c, ref.schema, ref.stored))
          SetErr(c, 942);
        break;
      }
    out->kind = OraKind::Command;
    out->command = {"nothing"};
    s.clear();
  } else if (IsWord(first, "COMMIT") || IsWord(first, "ROLLBACK")) {
    // COMMIT and ROLLBACK become commands of those names, with no SQL.
    out->kind = OraKind::Command;
    out->command = {IsWord(first, "COMMIT") ? "commit" : "rollback"};
    s.clear();
  } else {
    return Fail(message, 900);
  }
  if (c.err) {
    *out = OraAdapted();
    return c.err;
  }
  out->sql = Render(s);
  // Select-list descriptions: one entry per item, combined over the
  // branches of a compound query.
  if (out->kind == OraKind::Query && !c.star) out->items = CombinedItems(c);
  return 0;
}

// Administrator means a session user that compares exactly equal to SYS or SYSTEM.
bool OraIsAdmin(const OraSession &session) { return session.user == "SYS" || session.user == "SYSTEM"; }
