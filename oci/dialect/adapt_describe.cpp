// Describe of the statement adapter: how Oracle would describe each item of
// a select list (name, internal type, sizes, nullability), from the
// declared types of the columns it names and the functions and operators it
// applies; the items of a compound query are combined branch by branch.
#include "adapt_int.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace oradict {

// Nested groups are single nodes, so only separators at this level split: "a,f(b,c)" gives two
// pieces. The result always holds at least one piece, so empty input yields one empty Seq, and
// "a,,b" yields an empty middle piece.
std::vector<Seq> SplitTop(const Seq &s, const char *sep_op) {
  std::vector<Seq> r(1);
  for (const Node &n : s) {
    if (IsOp(n, sep_op))
      r.emplace_back();
    else
      r.back().push_back(n);
  }
  return r;
}

// Type 0 is a placeholder that Combine skips, so a NULL takes the type of whatever it meets.
// CombinedItems turns any 0 left at the end into VARCHAR2.
static OraColumnDesc NullDesc() {
  OraColumnDesc d;
  d.type = 0; // marks a bare NULL until combined
  return d;
}

static OraColumnDesc NumberDesc() {
  OraColumnDesc d;
  d.type = ORA_NUMBER;
  d.size = 22;
  d.display = 40;
  return d;
}

static OraColumnDesc DateDesc() {
  OraColumnDesc d;
  d.type = ORA_DATE;
  d.size = 7;
  d.display = 9;
  return d;
}

static OraColumnDesc TextDesc(int type, int size) {
  OraColumnDesc d;
  d.type = type;
  d.size = size;
  d.display = size;
  return d;
}

// If either side is text, the result is text as wide as the wider side, with a non-text side
// counted as 40. For example, VARCHAR2(10) with NUMBER gives VARCHAR2(40). CHAR(3) with CHAR(5)
// gives CHAR(5), and CHAR with VARCHAR2 gives VARCHAR2. Two numbers that differ in precision or
// scale give a plain NUMBER. Other mismatches, such as DATE with NUMBER, keep a. The name always
// comes from a.
static OraColumnDesc Combine(const OraColumnDesc &a, const OraColumnDesc &b) {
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

static OraColumnDesc ColumnDesc(Ctx &c, const Scope &sc, const std::string &qual,
                                const std::string &col) {
  // The first table in scope order that has the column wins. A qualifier limits the search to the
  // table with that alias. A column found nowhere describes as VARCHAR2(2000).
  for (const TableRef &t : sc.tables) {
    if (!qual.empty() && t.alias != qual) continue;
    TableColumn found;
    if (FindTableColumn(c.db, t.schema, t.stored, col, &found)) {
      OraColumnDesc d = OraTypeFromDecl(found.decl);
      d.nullok = found.notnull ? 0 : 1;
      return d;
    }
  }
  return TextDesc(ORA_VARCHAR2, 2000);
}

static OraColumnDesc Describe(Ctx &c, const Scope &sc, const Seq &s, int depth);

static OraColumnDesc FunctionDesc(Ctx &c, const Scope &sc, const std::string &fn, const Seq &argseq,
                                  int depth) {
  // "f()" splits into one empty piece, which is cleared so that the function counts as having no
  // arguments. arg(i) describes a piece each time it is called; a missing piece gives NullDesc.
  std::vector<Seq> args = SplitTop(argseq, ",");
  if (args.size() == 1 && args[0].empty()) args.clear();
  auto arg = [&](size_t i) {
    return i < args.size() ? Describe(c, sc, args[i], depth + 1) : NullDesc();
  };
  static const std::set<std::string> nums = {
      "COUNT", "SUM",   "AVG", "LENGTH", "INSTR", "TO_NUMBER", "ABS",      "CEIL",
      "FLOOR", "ROUND", "MOD", "POWER",  "SIGN",  "SQRT",      "LN",       "LOG",
      "EXP",   "SIN",   "COS", "TAN",    "ASCII", "STDDEV",    "VARIANCE", "ROW_NUMBER"};
  // This is checked before the number list, which also holds ROUND, so ROUND of a DATE stays a
  // DATE.
  if (fn == "ROUND" && arg(0).type == ORA_DATE) return arg(0);
  if (nums.count(fn)) return NumberDesc();
  if (fn == "MONTHS_BETWEEN" || fn == "ORA_NEXTVAL" || fn == "ORA_CURRVAL") return NumberDesc();
  if (fn == "NEXT_DAY") return DateDesc();
  if (fn == "TO_DATE" || fn == "SYSDATE" || fn == "LAST_DAY" || fn == "ADD_MONTHS")
    return DateDesc();
  if (fn == "TRUNC") {
    OraColumnDesc a = arg(0);
    return a.type == ORA_DATE ? a : NumberDesc();
  }
  // With no argument this returns NullDesc (type 0).
  if (fn == "MIN" || fn == "MAX") return arg(0);
  if (fn == "NVL") return Combine(arg(0), arg(1));
  if (fn == "DECODE") {
    OraColumnDesc r = NullDesc();
    // Results sit at indexes 2, 4, and so on. An even count of at least 4 adds a trailing default.
    // For example, DECODE(x,1,'a',2,'bb','ccc') combines CHAR(1), CHAR(2) and then CHAR(3) into
    // CHAR(3). If every result is NULL, the type is VARCHAR2(0).
    for (size_t i = 2; i < args.size(); i += 2) r = Combine(r, arg(i));
    if (args.size() % 2 == 0 && args.size() >= 4) r = Combine(r, arg(args.size() - 1));
    return r.type == 0 ? TextDesc(ORA_VARCHAR2, 0) : r;
  }
  // This is a value's width as text: 0 for NULL, 9 for DATE and 40 for other non-text types.
  auto text_size = [](const OraColumnDesc &d) {
    if (d.type == 0) return 0;
    if (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) return d.size;
    if (d.type == ORA_DATE) return 9;
    return 40;
  };
  // For example, CHAR(3) joined with a NUMBER gives VARCHAR2(43).
  if (fn == "CONCAT") return TextDesc(ORA_VARCHAR2, text_size(arg(0)) + text_size(arg(1)));
  if (fn == "TO_CHAR") {
    OraColumnDesc a = arg(0);
    // A literal format sets the width to its length plus 2, so 'YYYY-MM-DD' gives VARCHAR2(12).
    // Without a literal format, a DATE gives 9 and other types use text_size.
    if (args.size() > 1 && args[1].size() == 1 && args[1][0].tok.kind == TokKind::Str)
      return TextDesc(ORA_VARCHAR2, static_cast<int>(LiteralValue(args[1][0].tok.text).size()) + 2);
    return TextDesc(ORA_VARCHAR2, a.type == ORA_DATE ? 9 : text_size(a));
  }
  if (fn == "UPPER" || fn == "LOWER" || fn == "INITCAP" || fn == "LTRIM" || fn == "RTRIM" ||
      fn == "SUBSTR" || fn == "REPLACE" || fn == "TRANSLATE")
    return TextDesc(ORA_VARCHAR2, std::max(text_size(arg(0)), 1));
  if (fn == "CHR") return TextDesc(ORA_VARCHAR2, 1);
  if (fn == "SOUNDEX") return TextDesc(ORA_VARCHAR2, 4);
  if (fn == "RPAD" || fn == "LPAD") {
    // Only a lone numeric literal is read, through atoi, which stops at a point: 5.5 gives 5. Any
    // other length gives 2000.
    if (args.size() > 1 && args[1].size() == 1 && args[1][0].tok.kind == TokKind::Num)
      return TextDesc(ORA_VARCHAR2, std::atoi(args[1][0].tok.text.c_str()));
    return TextDesc(ORA_VARCHAR2, 2000);
  }
  if (fn == "USER") return TextDesc(ORA_VARCHAR2, 30);
  // A kept function, as written or as the rewriting calls it: its RETURN
  // type.
  RoutineRef r;
  bool kept = false;
  // ORA_FCALL with two string literals names the owner and the function directly. A bare name is
  // looked up in the session user's schema only when the session has no function_allowed hook, or
  // the hook rejects the name in lower case.
  if (fn == "ORA_FCALL" && args.size() >= 2 && args[0].size() == 1 && args[1].size() == 1 &&
      args[0][0].tok.kind == TokKind::Str && args[1][0].tok.kind == TokKind::Str)
    kept =
        FindRoutine(c.db, LiteralValue(args[0][0].tok.text), LiteralValue(args[1][0].tok.text), &r);
  else if (!c.ses->function_allowed || !c.ses->function_allowed(AsciiLower(fn)))
    kept = FindRoutine(c.db, c.ses->user, fn, &r);
  if (kept && r.function) {
    // The ARGUMENT$ row at position 0 holds the return type. With no row the type counts as
    // VARCHAR2. Only NUMBER and DATE are told apart; every other return type falls through to
    // VARCHAR2(2000).
    dbc::Statement q(c.db, "SELECT type FROM \"SYS.ARGUMENT$\" WHERE \"obj#\" = ?1 AND "
                           "position = 0");
    q.bindAll(r.obj);
    int type = q.next() ? static_cast<int>(q.integer(0)) : ORA_VARCHAR2;
    if (type == ORA_NUMBER) return NumberDesc();
    if (type == ORA_DATE) return DateDesc();
  }
  return TextDesc(ORA_VARCHAR2, 2000);
}

// Describing recurses into CASE, calls and groups at most this deep;
// deeper the rewriting refuses the statement anyway.
constexpr int kMaxDescribeDepth = 200;

// CASE ... END at s[b, e): what its results combine to.
static OraColumnDesc CaseDesc(Ctx &c, const Scope &sc, const Seq &s, size_t b, size_t e,
                              int depth) {
  std::vector<CasePart> parts;
  if (!CaseParts(s, b, e, &parts)) return TextDesc(ORA_VARCHAR2, 2000);
  OraColumnDesc r = NullDesc();
  // Only the THEN and ELSE parts are results. WHEN conditions and a simple CASE's operand add
  // nothing, and a CASE whose results are all NULL stays type 0.
  for (const CasePart &p : parts)
    if (p.role == 't' || p.role == 'e')
      r = Combine(
          r, Describe(c, sc,
                      Seq(s.begin() + static_cast<long>(p.b), s.begin() + static_cast<long>(p.e)),
                      depth + 1));
  return r;
}

// The operand s[b, e) (as OperandEnd found it).
static OraColumnDesc OperandDesc(Ctx &c, const Scope &sc, const Seq &s, size_t b, size_t e,
                                 int depth) {
  const Node &n = s[b];
  // A parenthesised group is described as the expression inside it.
  if (n.group) return Describe(c, sc, n.kids, depth + 1);
  if (n.tok.kind == TokKind::Str) {
    size_t len = LiteralValue(n.tok.text).size();
    // '' is NULL; any other literal is CHAR as long as its value, so 'abc' gives CHAR(3).
    return len == 0 ? NullDesc() : TextDesc(ORA_CHAR, static_cast<int>(len));
  }
  if (n.tok.kind == TokKind::Num) return NumberDesc();
  if (n.tok.kind == TokKind::Param) return TextDesc(ORA_VARCHAR2, 2000);
  if (IsWord(n, "NULL")) return NullDesc();
  if (IsWord(n, "CASE")) return CaseDesc(c, sc, s, b, e, depth);
  // A name followed by a group is a call.
  if (b + 1 < e && s[b + 1].group) {
    if (IsWord(n, "CAST")) {
      // CAST ( expr AS type ): the type's description.
      const Seq &k = s[b + 1].kids;
      // This scans from the right, so the last top-level AS splits the expression from the type
      // text, which OraTypeFromDecl then reads.
      for (size_t i = k.size(); i-- > 0;)
        if (IsWord(k[i], "AS"))
          return OraTypeFromDecl(Render(Seq(k.begin() + static_cast<long>(i) + 1, k.end())));
      return TextDesc(ORA_VARCHAR2, 2000);
    }
    return FunctionDesc(c, sc, IdentName(n), s[b + 1].kids, depth);
  }
  std::string qual, col = IdentName(n);
  // In a dotted chain the last name is the column and the one before it the qualifier: for A.B.C,
  // qual is B and col is C.
  for (size_t j = b + 1; j + 1 < e && IsOp(s[j], "."); j += 2) {
    qual = col;
    col = IdentName(s[j + 1]);
  }
  if (col == "ROWID") return TextDesc(ORA_ROWID, 18);
  // Any qualified NEXTVAL or CURRVAL is taken as a sequence reference.
  if (!qual.empty() && (col == "NEXTVAL" || col == "CURRVAL")) return NumberDesc();
  if (qual.empty()) {
    if (col == "SYSDATE") return DateDesc();
    if (col == "USER") return TextDesc(ORA_VARCHAR2, 30);
    if (col == "UID" || col == "ROWNUM") return NumberDesc();
  }
  return ColumnDesc(c, sc, qual, col);
}

// A factor describes as its operand (signs change no type Oracle keeps);
// a product is a number.
static OraColumnDesc TermDesc(Ctx &c, const Scope &sc, const Seq &s, const ArithTerm &t,
                              int depth) {
  // Any product or quotient is a NUMBER, whatever its factors. A lone factor skips its leading
  // signs and describes the operand.
  if (t.factors.size() > 1) return NumberDesc();
  const ArithFactor &f = t.factors[0];
  return OperandDesc(c, sc, s, f.b + f.signs, f.e, depth);
}

static OraColumnDesc Describe(Ctx &c, const Scope &sc, const Seq &s, int depth) {
  if (s.empty()) return NullDesc();
  // Past the depth cap this returns a text description instead of recursing further.
  if (depth > kMaxDescribeDepth) return TextDesc(ORA_VARCHAR2, 2000);
  Arith a = ParseArith(s, 0);
  // Not one expression: refused when rewritten.
  if (a.end != s.size() || !a.complete) return NumberDesc();
  OraColumnDesc r = TermDesc(c, sc, s, a.terms[0], depth);
  auto text_size = [](const OraColumnDesc &d) {
    return (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) ? d.size : (d.type == 0 ? 0 : 40);
  };
  // Left to right: "||" gives text as long as both sides' texts; "+" and
  // "-" a DATE where one side is a DATE and the other is not (days), else
  // a number.
  for (size_t k = 1; k < a.terms.size(); ++k) {
    OraColumnDesc t = TermDesc(c, sc, s, a.terms[k], depth);
    // For example, 'ab' || 5 gives VARCHAR2(42), since a non-text side counts as 40 here, DATE
    // included. DATE + 1 gives a DATE, and DATE - DATE gives a NUMBER.
    if (a.ops[k - 1] == '|')
      r = TextDesc(ORA_VARCHAR2, text_size(r) + text_size(t));
    else
      r = (r.type == ORA_DATE) != (t.type == ORA_DATE) ? DateDesc() : NumberDesc();
  }
  return r;
}

// This is the entry point for the other files and starts the recursion at depth 0.
OraColumnDesc ExprDesc(Ctx &c, const Scope &sc, const Seq &s) { return Describe(c, sc, s, 0); }

// The result is one letter per type family: '-' for NULL or '' and '\0' where nothing is known.
// Literals, NULL and SYSDATE need no scope. Beyond those, only a bare or singly qualified column
// found in a scope table is classified.
char TypeFamily(Ctx &c, const Scope &sc, const Seq &s) {
  auto family = [](int type) {
    switch (type) {
    case ORA_VARCHAR2:
    case ORA_CHAR: return 'c';
    case ORA_NUMBER: return 'n';
    case ORA_DATE: return 'd';
    case ORA_RAW: return 'r';
    case ORA_ROWID: return 'i';
    default: return '\0';
    }
  };
  if (s.size() == 1 && !s[0].group) {
    const Node &n = s[0];
    if (n.tok.kind == TokKind::Str) return LiteralValue(n.tok.text).empty() ? '-' : 'c';
    if (n.tok.kind == TokKind::Num) return 'n';
    if (IsWord(n, "NULL")) return '-';
    if (IsWord(n, "SYSDATE")) return 'd';
  }
  std::string qual, col;
  if (s.size() == 1 && IsIdent(s[0])) {
    col = IdentName(s[0]);
  } else if (s.size() == 3 && IsIdent(s[0]) && IsOp(s[1], ".") && IsIdent(s[2])) {
    qual = IdentName(s[0]);
    col = IdentName(s[2]);
  } else {
    return '\0';
  }
  for (const TableRef &t : sc.tables) {
    if (!qual.empty() && t.alias != qual) continue;
    TableColumn found;
    if (FindTableColumn(c.db, t.schema, t.stored, col, &found))
      return family(OraTypeFromDecl(found.decl).type);
  }
  return '\0';
}

// The name Oracle gives an unaliased select item.
std::string ItemName(const Seq &s) {
  if (s.size() == 1 && IsIdent(s[0])) return IdentName(s[0]);
  // A chain alternates identifiers and dots, as in A.B.C, and names itself by its last identifier.
  // Anything else falls through to the rendered text.
  if (s.size() >= 3 && IsIdent(s.back()) && IsOp(s[s.size() - 2], ".")) {
    bool chain = true;
    for (size_t i = 0; i < s.size(); ++i)
      if ((i % 2 == 0 && !IsIdent(s[i])) || (i % 2 == 1 && !IsOp(s[i], "."))) chain = false;
    if (chain) return IdentName(s.back());
  }
  std::string r;
  for (const Node &n : s) {
    std::string t = RenderNode(n);
    // String literals and quoted identifiers keep their case; every other token is upper-cased.
    r += (n.tok.kind == TokKind::Str || n.tok.kind == TokKind::QIdent) ? t : AsciiUpper(t);
  }
  return r;
}

// Splits a trailing alias ("expr alias" or "expr AS alias") off an item.
std::string TakeAlias(Seq &item) {
  // An item needs at least two nodes to have an alias, and the last node must be an identifier
  // that is not a reserved word.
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
  // A name after "." is a qualified column, not an alias.
  if (IsOp(prev, ".")) return "";
  bool prim_end = prev.group || IsIdent(prev) || prev.tok.kind == TokKind::Str ||
                  prev.tok.kind == TokKind::Num || prev.tok.kind == TokKind::Param;
  // An alias may follow only something that ends an operand: a group, an identifier, a literal or
  // a bind marker. A keyword blocks it, except END, which closes a CASE, and NULL.
  if (!prim_end ||
      (IsIdent(prev) && IsKeywordNoAlias(prev) && !IsWord(prev, "END") && !IsWord(prev, "NULL")))
    return "";
  std::string a = IdentName(last);
  item.pop_back();
  return a;
}

// The select list's descriptions, combined over the branches of a compound.
std::vector<OraColumnDesc> CombinedItems(const Ctx &c) {
  if (c.branches.empty()) return {};
  // The first branch supplies the names. A branch whose item count differs is skipped. nullok is
  // ORed across branches, so one nullable branch makes the item nullable.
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
  // Sizes below 1 print as 1, so the VARCHAR2(0) of an all-NULL DECODE prints as VARCHAR2(1).
  auto n = [](int v) { return std::to_string(v < 1 ? 1 : v); };
  switch (d.type) {
  case ORA_NUMBER:
    // A scale of -127 is read as FLOAT. A positive precision prints NUMBER(p,s) with the scale as
    // stored; otherwise the type is a bare NUMBER.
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
  // VARCHAR2 and any type not listed above both print as VARCHAR2.
  default: return "VARCHAR2(" + n(d.size) + ")";
  }
}

} // namespace oradict
