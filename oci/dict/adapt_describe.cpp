// Describe of the statement adapter: how Oracle would describe each item of
// a select list (name, internal type, sizes, nullability), from the
// declared types of the columns it names and the functions and operators it
// applies; the items of a compound query are combined branch by branch.
#include "adapt_int.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace oradict {

// Splits s at every node that is the operator sep_op. Nodes inside a group count as one node, so
// separators nested in parentheses do not split. The result always has at least one element: an
// empty s gives one empty piece, and "a,,b" gives an empty middle piece.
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

// Type 0 stands for a bare NULL. Combine treats it as neutral, and CombinedItems turns any 0 still
// left into VARCHAR2.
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

static OraColumnDesc TextDesc(int type, int size) {
  OraColumnDesc d;
  d.type = type;
  d.size = size;
  d.display = size;
  return d;
}

// Gives the description of a value that may come from either a or b. If either side is text, the
// result is text as wide as the wider side, with a non-text side counted as 40 wide. For example,
// VARCHAR2(10) with NUMBER gives VARCHAR2(40), and CHAR(3) with CHAR(5) gives CHAR(5). The name
// always comes from a.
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
  // Two NUMBERs that differ in precision or scale fall back to plain NUMBER. Other mixed pairs,
  // such as DATE with NUMBER, keep a unchanged.
  if (a.type == b.type && a.precision == b.precision && a.scale == b.scale) return a;
  if (a.type == ORA_NUMBER && b.type == ORA_NUMBER) {
    OraColumnDesc r = NumberDesc();
    r.name = a.name;
    return r;
  }
  return a;
}

// Tables are searched in scope order, and the first one that declares the column wins. A qualifier
// limits the search to the table with that alias. A column that is not found is described as
// VARCHAR2(2000), and nullability follows the column's NOT NULL flag.
static OraColumnDesc ColumnDesc(Ctx &c, const Scope &sc, const std::string &qual,
                                const std::string &col) {
  for (const TableRef &t : sc.tables) {
    if (!qual.empty() && t.alias != qual) continue;
    TableColumn found;
    if (FindTableColumn(c.db, t.schema, t.stored, col, &found)) {
      OraColumnDesc d = TypeFromDecl(found.decl);
      d.nullok = found.notnull ? 0 : 1;
      return d;
    }
  }
  return TextDesc(ORA_VARCHAR2, 2000);
}

static OraColumnDesc FunctionDesc(Ctx &c, const Scope &sc, const std::string &fn,
                                  const Seq &argseq) {
  std::vector<Seq> args = SplitTop(argseq, ",");
  // A call written as f() splits into one empty piece. Clearing it makes the argument count 0.
  if (args.size() == 1 && args[0].empty()) args.clear();
  // An index past the last argument describes as NULL, so the branches below can ask for arguments
  // that were not passed.
  auto arg = [&](size_t i) { return i < args.size() ? ExprDesc(c, sc, args[i]) : NullDesc(); };
  static const std::set<std::string> nums = {
      "COUNT", "SUM",   "AVG", "LENGTH", "INSTR", "TO_NUMBER", "ABS",      "CEIL",
      "FLOOR", "ROUND", "MOD", "POWER",  "SIGN",  "SQRT",      "LN",       "LOG",
      "EXP",   "SIN",   "COS", "TAN",    "ASCII", "STDDEV",    "VARIANCE", "ROW_NUMBER"};
  if (nums.count(fn)) return NumberDesc();
  if (fn == "TO_DATE" || fn == "SYSDATE" || fn == "LAST_DAY" || fn == "ADD_MONTHS") {
    OraColumnDesc d;
    d.type = ORA_DATE;
    d.size = 7;
    d.display = 9;
    return d;
  }
  if (fn == "TRUNC") {
    OraColumnDesc a = arg(0);
    // TRUNC of a DATE stays a DATE, and TRUNC of anything else is a NUMBER.
    return a.type == ORA_DATE ? a : NumberDesc();
  }
  if (fn == "MIN" || fn == "MAX") return arg(0);
  if (fn == "NVL") return Combine(arg(0), arg(1));
  // Results sit at indexes 2, 4, and so on. With six arguments (expr, s1, r1, s2, r2, default),
  // the loop combines args[2] and args[4]. The even count then adds args[5], the default. If every
  // result is NULL, the item becomes VARCHAR2 of size 0.
  if (fn == "DECODE") {
    OraColumnDesc r = NullDesc();
    for (size_t i = 2; i < args.size(); i += 2) r = Combine(r, arg(i));
    if (args.size() % 2 == 0 && args.size() >= 4) r = Combine(r, arg(args.size() - 1));
    return r.type == 0 ? TextDesc(ORA_VARCHAR2, 0) : r;
  }
  // Gives the width of an argument once turned into text: 0 for NULL, the size for text, 9 for
  // DATE and 40 otherwise. For example, CONCAT('AB', 'CDE') gives VARCHAR2(5).
  auto text_size = [](const OraColumnDesc &d) {
    if (d.type == 0) return 0;
    if (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) return d.size;
    if (d.type == ORA_DATE) return 9;
    return 40;
  };
  if (fn == "CONCAT") return TextDesc(ORA_VARCHAR2, text_size(arg(0)) + text_size(arg(1)));
  if (fn == "TO_CHAR") {
    OraColumnDesc a = arg(0);
    // With a literal format, the width is the format's length plus 2, so a 10-character format
    // gives VARCHAR2(12).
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
    // Only a numeric literal length sets the width, so RPAD(x, 10) gives VARCHAR2(10). A computed
    // length falls back to 2000.
    if (args.size() > 1 && args[1].size() == 1 && args[1][0].tok.kind == TokKind::Num)
      return TextDesc(ORA_VARCHAR2, std::atoi(args[1][0].tok.text.c_str()));
    return TextDesc(ORA_VARCHAR2, 2000);
  }
  if (fn == "USER") return TextDesc(ORA_VARCHAR2, 30);
  return TextDesc(ORA_VARCHAR2, 2000);
}

OraColumnDesc ExprDesc(Ctx &c, const Scope &sc, const Seq &s) {
  // The checks run in order: a top-level || makes the whole item text, then an item with more than
  // one operand is arithmetic, and otherwise the item is described as a single primary.
  if (s.empty()) return NullDesc();
  for (const Node &n : s)
    if (IsOp(n, "||")) {
      // The width is the sum of the operands' widths, with a NULL operand counted as 0 and a
      // non-text operand as 40. For example, 'AB' || 5 gives VARCHAR2(42).
      int size = 0;
      Seq part;
      auto flush = [&]() {
        OraColumnDesc d = ExprDesc(c, sc, part);
        size += (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) ? d.size : (d.type == 0 ? 0 : 40);
        part.clear();
      };
      for (const Node &m : s) {
        if (IsOp(m, "||"))
          flush();
        else
          part.push_back(m);
      }
      flush();
      return TextDesc(ORA_VARCHAR2, size);
    }
  // Leading unary signs are skipped so that -x is described as x.
  size_t k = 0;
  while (k < s.size() && (IsOp(s[k], "-") || IsOp(s[k], "+"))) ++k;
  // More than one operand: an arithmetic expression (text operators were
  // handled above); a DATE plus or minus days stays a DATE.
  if (PrimaryEnd(s, 0) != s.size() || k >= s.size()) {
    // The item is split into terms at each + or - that follows a node ending an operand, so a
    // unary sign stays inside its term. For example, d + -1 gives the terms d and -1.
    std::vector<Seq> terms(1);
    for (size_t i = 0; i < s.size(); ++i) {
      if ((IsOp(s[i], "+") || IsOp(s[i], "-")) && i > 0 && EndsOperand(s[i - 1])) {
        terms.emplace_back();
      } else {
        terms.back().push_back(s[i]);
      }
    }
    // Only terms made of a single primary are checked. Exactly one DATE term makes a DATE, while
    // two DATEs (d1 - d2) or none give NUMBER.
    int dates = 0;
    for (const Seq &t : terms)
      if (!t.empty() && PrimaryEnd(t, 0) == t.size() && ExprDesc(c, sc, t).type == ORA_DATE)
        ++dates;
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
  if (n.tok.kind == TokKind::Str) {
    // The empty literal '' is NULL, and 'abc' is CHAR(3).
    size_t len = LiteralValue(n.tok.text).size();
    return len == 0 ? NullDesc() : TextDesc(ORA_CHAR, static_cast<int>(len));
  }
  if (n.tok.kind == TokKind::Num) return NumberDesc();
  if (n.tok.kind == TokKind::Param) return TextDesc(ORA_VARCHAR2, 2000);
  if (IsWord(n, "NULL")) return NullDesc();
  if (IsIdent(n)) {
    if (k + 1 < s.size() && s[k + 1].group) return FunctionDesc(c, sc, IdentName(n), s[k + 1].kids);
    if (IsWord(n, "CASE")) return TextDesc(ORA_VARCHAR2, 2000);
    std::string qual, col = IdentName(n);
    // In a dotted chain the last name is the column and the one before it is the qualifier, so
    // a.b.c looks up column c in the table aliased b.
    size_t j = k + 1;
    while (j + 1 < s.size() && IsOp(s[j], ".")) {
      qual = col;
      col = IdentName(s[j + 1]);
      j += 2;
    }
    if (col == "ROWID") {
      OraColumnDesc d = TextDesc(ORA_ROWID, 18);
      return d;
    }
    // The pseudo-columns are recognized only when unqualified, so t.USER is looked up as an
    // ordinary column.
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
  // A bare identifier, or a chain such as e.ENAME, is named by its last identifier. Any other item
  // is rendered token by token, with everything uppercased except string literals and quoted
  // identifiers.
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
  if (item.size() < 2) return "";
  const Node &last = item.back();
  // The last node can only be an alias if it is an identifier that is not on the keyword list.
  if (!IsIdent(last) || IsKeywordNoAlias(last)) return "";
  const Node &prev = item[item.size() - 2];
  if (IsWord(prev, "AS")) {
    std::string a = IdentName(last);
    item.pop_back();
    item.pop_back();
    return a;
  }
  // In t.col, the last name belongs to the dotted name and is not an alias.
  if (IsOp(prev, ".")) return "";
  // An implicit alias must follow the end of a primary. END and NULL are keywords that still end
  // one, so both CASE ... END x and NULL x take x as the alias.
  bool prim_end = prev.group || IsIdent(prev) || prev.tok.kind == TokKind::Str ||
                  prev.tok.kind == TokKind::Num || prev.tok.kind == TokKind::Param;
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
  std::vector<OraColumnDesc> d = c.branches[0];
  for (size_t b = 1; b < c.branches.size(); ++b)
    if (c.branches[b].size() == d.size())
      for (size_t k = 0; k < d.size(); ++k) {
        std::string name = d[k].name;
        // The name always comes from the first branch, and the item is nullable if it is nullable
        // in any branch.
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
  // Sizes below 1 print as 1, so the VARCHAR2 of size 0 from an all-NULL DECODE prints as
  // VARCHAR2(1).
  auto n = [](int v) { return std::to_string(v < 1 ? 1 : v); };
  switch (d.type) {
  case ORA_NUMBER:
    if (d.scale == -127) return "FLOAT(" + n(d.precision) + ")";
    // The scale is printed as stored, so precision 7 and scale 2 give NUMBER(7,2).
    if (d.precision > 0) return "NUMBER(" + n(d.precision) + "," + std::to_string(d.scale) + ")";
    return "NUMBER";
  case ORA_CHAR: return "CHAR(" + n(d.size) + ")";
  case ORA_DATE: return "DATE";
  case ORA_LONG: return "LONG";
  case ORA_RAW: return "RAW(" + n(d.size) + ")";
  case ORA_LONGRAW: return "LONG RAW";
  case ORA_ROWID: return "ROWID";
  case ORA_MLSLABEL: return "MLSLABEL";
  // VARCHAR2, and any type not listed above, is printed as VARCHAR2(size).
  default: return "VARCHAR2(" + n(d.size) + ")";
  }
}

} // namespace oradict
