// SELECT rewriting of the statement adapter: one query block at a time,
// table references resolved, "(+)" conditions turned into LEFT JOINs placed
// after the tables they name, ROWNUM limits into LIMIT (a row
// counter where the block sorts or groups its rows), NULLs ordered as
// Oracle orders them, MINUS into EXCEPT, and FOR UPDATE dropped with the
// row id of a single table added as a hidden trailing column.  The top
// block's select list is described on the way.
#include "adapt_int.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <map>
#include <iterator>
#include <set>
#include <string_view>

namespace oradict {

// Splits a WHERE condition at its top-level ANDs (not the AND of BETWEEN,
// nor one inside CASE ... END).  With a top-level OR the condition is one
// term: AND binds tighter.
static std::vector<Seq> Conjuncts(const Seq &s) {
  for (const Node &n : s)
    if (IsWord(n, "OR")) return {s};
  std::vector<Seq> r(1);
  bool between = false;
  int cases = 0;
  for (const Node &n : s) {
    if (IsWord(n, "CASE")) ++cases;
    if (IsWord(n, "END") && cases > 0) --cases;
    if (IsWord(n, "BETWEEN") && cases == 0) between = true;
    if (IsWord(n, "AND") && cases == 0) {
      if (between)
        between = false;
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
static bool IsSubSelect(const Node &n) {
  return n.group && !n.kids.empty() && IsWord(n.kids[0], "SELECT");
}

static bool HasOuterMark(const Seq &s) {
  for (const Node &n : s)
    if (IsOp(n, "(+)") || (n.group && !IsSubSelect(n) && HasOuterMark(n.kids))) return true;
  return false;
}

// Removes the (+) marks of this query level and collects the qualifiers
// they follow ("" for an unqualified column).
static void StripOuter(Seq &s, std::set<std::string> *quals, std::vector<std::string> *cols) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      if (!IsSubSelect(s[i])) StripOuter(s[i].kids, quals, cols);
      continue;
    }
    if (!IsOp(s[i], "(+)")) continue;
    if (i >= 1 && IsIdent(s[i - 1])) {
      if (i >= 3 && IsOp(s[i - 2], ".") && IsIdent(s[i - 3]))
        quals->insert(IdentName(s[i - 3]));
      else
        cols->push_back(IdentName(s[i - 1]));
    }
    s.erase(s.begin() + static_cast<long>(i));
    --i;
  }
}

// The qualifiers of the columns of an outer-join condition (the name
// before a column's), its sub-selects (whose tables are their own) left
// out.
static void OuterQualifiers(const Seq &s, std::set<std::string> *q) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      if (!IsSubSelect(s[i])) OuterQualifiers(s[i].kids, q);
      continue;
    }
    if (!IsIdent(s[i]) || (i > 0 && IsOp(s[i - 1], "."))) continue;
    size_t last = i;
    while (last + 2 < s.size() && IsOp(s[last + 1], ".") && IsIdent(s[last + 2])) last += 2;
    if (last > i) q->insert(IdentName(s[last - 2]));
    i = last;
  }
}

static void Qualifiers(const Seq &s, std::set<std::string> *q) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group)
      Qualifiers(s[i].kids, q);
    else if (i + 1 < s.size() && IsIdent(s[i]) && IsOp(s[i + 1], ".") &&
             (i == 0 || !IsOp(s[i - 1], ".")))
      q->insert(IdentName(s[i]));
  }
}

// The row limit a test "ROWNUM op v" comes to: Oracle numbers a row when
// it passes the condition, so a test the first row fails (ROWNUM > 1, = 2,
// >= 2) passes no row at all, and a test that fails for row k stops at
// k - 1 rows.  RownumUnlimited: every row passes; -1: no such operator.
long long RownumLimitOf(std::string_view op, double v) {
  // The first row k that fails the test: the limit is k - 1.
  double first_fail;
  if (op == "<")
    first_fail = std::max(1.0, std::ceil(v));
  else if (op == "<=")
    first_fail = std::max(1.0, std::floor(v) + 1);
  else if (op == "=")
    first_fail = v == 1 ? 2 : 1;
  else if (op == ">")
    first_fail = v < 1 ? 0 : 1;
  else if (op == ">=")
    first_fail = v <= 1 ? 0 : 1;
  else if (op == "<>" || op == "!=" || op == "^=")
    first_fail = v >= 1 && v == std::floor(v) ? v : 0;
  else
    return -1;
  if (first_fail == 0 || first_fail > 1e18) return RownumUnlimited;
  return static_cast<long long>(first_fail) - 1;
}

// A comparison of ROWNUM with a number or a bound value (either way
// round), as "ROWNUM op value": false when s is no such comparison.
static bool RownumTest(const Seq &s, std::string *op, const Node **value) {
  if (s.size() != 3 || s[1].group || s[1].tok.kind != TokKind::Op) return false;
  auto isValue = [](const Node &n) {
    return !n.group && (n.tok.kind == TokKind::Num || n.tok.kind == TokKind::Param);
  };
  *op = s[1].tok.text;
  if (IsWord(s[0], "ROWNUM") && isValue(s[2])) {
    *value = &s[2];
  } else if (IsWord(s[2], "ROWNUM") && isValue(s[0])) {
    *value = &s[0];
    static const std::map<std::string, std::string> flipped = {
        {"<", ">"}, {"<=", ">="}, {">", "<"}, {">=", "<="}};
    auto f = flipped.find(*op);
    if (f != flipped.end()) *op = f->second;
  } else {
    return false;
  }
  return RownumLimitOf(*op, 1) != -1;
}

// True when the select list or s holds a call of an aggregate function
// outside its sub-queries: such a block numbers rows before it groups them.
static bool HasAggregate(const Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      if (!IsSubSelect(s[i]) && HasAggregate(s[i].kids)) return true;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1].group)
      for (const char *f : {"COUNT", "SUM", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE"})
        if (IsWord(s[i], f)) return true;
  }
  return false;
}

namespace {

struct FromItem {
  Seq out;
  TableRef table;      // for a plain table reference
  bool plain = false;  // one table, no join
  bool single = false; // one table or sub-select, no join: may become a LEFT JOIN
  std::string alias;
};

} // namespace

// One FROM-list entry: a table or sub-select with its alias, or a join
// chain written with JOIN.
static int ParseFromItem(Ctx &c, Seq &item, FromItem *fi, Scope *sc) {
  size_t i = 0;
  bool first = true;
  while (i < item.size()) {
    // Join keywords between table primaries are copied.
    if (!first) {
      size_t start = i;
      while (i < item.size() &&
             (IsWord(item[i], "LEFT") || IsWord(item[i], "RIGHT") || IsWord(item[i], "FULL") ||
              IsWord(item[i], "INNER") || IsWord(item[i], "OUTER") || IsWord(item[i], "CROSS") ||
              IsWord(item[i], "NATURAL") || IsWord(item[i], "JOIN")))
        fi->out.push_back(item[i++]);
      if (i == start) return SetErr(c, ora::ErrNotEnded);
      if (i >= item.size()) return SetErr(c, ora::ErrInvalidTableName);
      fi->plain = false;
      fi->single = false;
    }
    Node lead = item[i];
    if (item[i].group) {
      Node g = item[i++];
      if (!g.kids.empty() && IsWord(g.kids[0], "SELECT"))
        RewriteQuery(c, g.kids, false);
      else
        RewriteExpr(c, g.kids);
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
      if (!ReadObjectName(item, &i, &owner, &name, &link, &written))
        return SetErr(c, ora::ErrInvalidTableName);
      TableRef t;
      if (Resolve(c, owner, name, link, &t)) return c.err;
      std::string alias = name;
      if (i < item.size() && IsWord(item[i], "AS")) ++i;
      if (i < item.size() && IsIdent(item[i]) && !IsKeywordNoAlias(item[i]))
        alias = IdentName(item[i++]);
      t.alias = AsciiUpper(alias);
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
      ExactNumbers(c, *sc, cond);
      RewriteExpr(c, cond);
      fi->out.insert(fi->out.end(), cond.begin(), cond.end());
    }
    if (c.err) return c.err;
  }
  if (first) return SetErr(c, ora::ErrInvalidTableName);
  return 0;
}

// Oracle sorts NULL above every value: last ascending, first descending.
static void OrderNulls(Seq &s) {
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
    if (!has)
      out.push_back(MakeWord(IsWord(item.back(), "DESC") ? "NULLS FIRST" : "NULLS LAST", true));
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

static const char *kClauses[] = {"FROM",  "WHERE", "GROUP",   "HAVING",
                                 "ORDER", "FOR",   "CONNECT", "START"};

static int ClauseIndex(const Node &n) {
  for (int i = 0; i < static_cast<int>(std::size(kClauses)); ++i)
    if (IsWord(n, kClauses[i])) return i;
  return -1;
}

void AppendWithSpace(Seq &out, Seq part) {
  if (!part.empty()) part[0].tok.sp = true;
  out.insert(out.end(), part.begin(), part.end());
}

namespace {

// A query block's parts: 0 the select list, 1 + i the clause kClauses[i]
// opened.
using Clauses = Seq[1 + std::size(kClauses)];

// What a block's WHERE holds besides its plain conditions: the outer-join
// conditions by the alias of the table they mark, the least ROWNUM limit
// of the tests against numbers (-1: none), and the tests against bound
// values, whose limit is known when the statement runs.
struct Conditions {
  std::vector<Seq> where;
  std::map<std::string, std::vector<Seq>> on;            // optional alias -> its conditions
  std::map<std::string, std::set<std::string>> partners; // and the names its conditions qualify
  long long limit = -1;
  Seq bound; // "'op', value" pairs for ora_rownum_limit, comma-separated
  bool limited() const { return limit >= 0 || !bound.empty(); }
};

} // namespace

// Splits the block s at its clause keywords into parts.  False with the
// error set for a clause without its operand or a hierarchical query.
static bool SplitClauses(Ctx &c, const Seq &s, Clauses &parts) {
  bool opened[1 + std::size(kClauses)] = {};
  int cur = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    int ci = ClauseIndex(s[i]);
    if (ci >= 0) {
      cur = ci + 1;
      assert(cur < static_cast<int>(std::size(parts)));
      opened[cur] = true;
      continue;
    }
    parts[cur].push_back(s[i]);
  }
  // A clause keyword without its operand is Oracle's missing expression,
  // never a clause left out (a bare WHERE would select every row).
  for (int p = 2; p < static_cast<int>(std::size(parts)); ++p) {
    if (!opened[p] || p == 6) continue; // FOR UPDATE has no operand
    size_t operand = 0;
    if (!parts[p].empty() && (IsWord(parts[p][0], "BY") || IsWord(parts[p][0], "WITH")))
      operand = 1;
    if (parts[p].size() <= operand) {
      SetErr(c, ora::ErrMissingExpression);
      return false;
    }
  }
  if (!parts[7].empty() || !parts[8].empty()) {
    SetErr(c, ora::ErrInvalidSql, " (hierarchical queries are not available)");
    return false;
  }
  return true;
}

// The FROM list's entries, their tables into sc.  False with the error set.
static bool ReadFromList(Ctx &c, const Seq &from, Scope *sc, std::vector<FromItem> *items) {
  for (Seq &it : SplitTop(from, ",")) {
    if (it.empty()) {
      if (!from.empty()) SetErr(c, ora::ErrInvalidTableName);
      continue;
    }
    FromItem fi;
    if (ParseFromItem(c, it, &fi, sc)) return false;
    items->push_back(std::move(fi));
  }
  return !c.err;
}

// An outer-join condition cj: its (+) marks gone, rewritten, and filed
// under the one table it marks.  False with the error set when it is joined
// by OR or marks no table or several.
static bool ReadOuterCondition(Ctx &c, const Scope &sc, const std::vector<FromItem> &items, Seq &cj,
                               Conditions *w) {
  // Oracle refuses an outer-join condition joined by OR.
  for (const Node &n : cj)
    if (IsWord(n, "OR")) {
      SetErr(c, ora::ErrOuterJoinOr);
      return false;
    }
  std::set<std::string> quals;
  std::vector<std::string> cols;
  StripOuter(cj, &quals, &cols);
  for (const std::string &col : cols) {
    for (const FromItem &fi : items) {
      if (!fi.plain) continue;
      if (FindTableColumn(c.db, fi.table.schema, fi.table.stored, col)) {
        quals.insert(fi.alias);
        break;
      }
    }
  }
  if (quals.size() != 1) {
    SetErr(c, ora::ErrOuterJoinOne);
    return false;
  }
  // The marked table is outer joined to the tables the condition's
  // other side names: at most one, over all its conditions.
  OuterQualifiers(cj, &w->partners[*quals.begin()]);
  DatesAsText(c, sc, cj);
  ConvertDateTexts(c, sc, cj);
  ExactNumbers(c, sc, cj);
  RewriteExpr(c, cj);
  w->on[*quals.begin()].push_back(cj);
  return true;
}

// The WHERE condition's conjuncts: ROWNUM limits and outer-join conditions
// come out, the others are rewritten.  False with the error set.
static bool ReadWhere(Ctx &c, const Scope &sc, const std::vector<FromItem> &items,
                      const Seq &condition, Conditions *w) {
  for (Seq &cj : Conjuncts(condition)) {
    if (cj.empty()) {
      SetErr(c, ora::ErrMissingExpression);
      return false;
    }
    std::string op;
    const Node *value = nullptr;
    if (RownumTest(cj, &op, &value)) {
      if (value->tok.kind == TokKind::Param) {
        // Written as SQLite reads a literal text: the operator is one of
        // RownumLimitOf's.
        if (!w->bound.empty()) w->bound.push_back(MakeOp(",", false));
        w->bound.push_back(MakeWord(QuoteLiteral(op), !w->bound.empty()));
        w->bound.back().tok.kind = TokKind::Str;
        w->bound.push_back(MakeOp(",", false));
        w->bound.push_back(*value);
        w->bound.back().tok.sp = true;
        continue;
      }
      const long long l = RownumLimitOf(op, std::strtod(value->tok.text.c_str(), nullptr));
      if (l != RownumUnlimited) w->limit = w->limit < 0 ? l : std::min(w->limit, l);
      continue;
    }
    if (HasOuterMark(cj)) {
      if (!ReadOuterCondition(c, sc, items, cj, w)) return false;
      continue;
    }
    DatesAsText(c, sc, cj);
    ConvertDateTexts(c, sc, cj);
    ExactNumbers(c, sc, cj);
    RewriteExpr(c, cj);
    w->where.push_back(cj);
  }
  return true;
}

// The select list rewritten into head (DISTINCT or ALL) and list, with
// count its items: each one's type family noted in the compound's families,
// its description for describe, and a DATE going to a text column of an
// INSERT (into_text) as its text.  False with the error set.
static bool RewriteSelectList(Ctx &c, const Scope &sc, const Seq &select, bool describe,
                              std::vector<std::vector<char>> *families,
                              const std::vector<bool> *into_text, Seq *head, Seq *list,
                              size_t *count) {
  std::vector<Seq> sel = SplitTop(select, ",");
  if (!sel.empty() && !sel[0].empty() &&
      (IsWord(sel[0][0], "DISTINCT") || IsWord(sel[0][0], "UNIQUE") || IsWord(sel[0][0], "ALL"))) {
    Node d = sel[0][0];
    if (IsWord(d, "UNIQUE")) d.tok.text = "DISTINCT";
    head->push_back(d);
    sel[0].erase(sel[0].begin());
  }
  std::vector<OraColumnDesc> descs;
  for (size_t k = 0; k < sel.size(); ++k) {
    Seq item = sel[k];
    if (item.empty()) {
      SetErr(c, ora::ErrMissingExpression);
      return false;
    }
    if (families) {
      Seq expr = item;
      TakeAlias(expr);
      families->back().push_back(TypeFamily(c, sc, expr));
    }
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
    DatesAsText(c, sc, item);
    ComparisonsInside(c, sc, item);
    if (into_text && k < into_text->size() && (*into_text)[k]) {
      Seq expr = item;
      TakeAlias(expr);
      if (ExprDesc(c, sc, expr).type == ORA_DATE) {
        Seq alias(item.begin() + static_cast<long>(expr.size()), item.end());
        const bool sp = expr[0].tok.sp;
        expr[0].tok.sp = false;
        item = Seq{MakeWord("TO_CHAR", sp), MakeGroup(std::move(expr), false)};
        item.insert(item.end(), alias.begin(), alias.end());
      }
    }
    // Alias words with '#' are quoted by RewriteExpr like any name.
    ExactNumbers(c, sc, item);
    RewriteExpr(c, item);
    if (k) list->push_back(MakeOp(",", false));
    AppendWithSpace(*list, item);
  }
  if (c.err) return false;
  if (describe) c.branches.push_back(descs);
  *count = sel.size();
  return true;
}

// Whether the block reads one table (not a view): only a table has row
// ids, and a stored order.
static bool OneTable(Ctx &c, const std::vector<FromItem> &items) {
  return items.size() == 1 && items[0].plain &&
         QueryText(c.db,
                   "SELECT type FROM " + SchemaPrefix(items[0].table.schema) +
                       "sqlite_master WHERE name = ?1 COLLATE NOCASE",
                   {items[0].table.stored}) == "table";
}

// FOR UPDATE of the top block: dropped; the layer fetches row by row and
// reads the rowid, added to list after its count items.
static void ForUpdateRowid(Ctx &c, const std::vector<FromItem> &items, bool in_compound,
                           size_t count, Seq *list) {
  c.out->for_update = true;
  // Only a table has row ids; a view is fetched without one.
  bool table = OneTable(c, items);
  if (table && !in_compound) {
    list->push_back(MakeOp(",", false));
    list->push_back(MakeWord(QuoteIdent(items[0].alias) + ".rowid", true));
    c.out->rowid_column = static_cast<int>(count);
  }
}

// The FROM clause onto out: required tables keep their order; each
// optional one follows as a LEFT JOIN once the tables its conditions name
// are placed.  Without a required table the first optional one is
// required, its conditions into the WHERE.  False with the error set.
static bool AppendFrom(Ctx &c, const std::vector<FromItem> &items, Conditions *w, Seq *out) {
  std::vector<const FromItem *> req, opt;
  for (const FromItem &fi : items) (w->on.count(fi.alias) && fi.single ? opt : req).push_back(&fi);
  for (auto &o : w->on) {
    bool known = false;
    for (const FromItem &fi : items)
      if (fi.alias == o.first && fi.single) known = true;
    if (!known) {
      SetErr(c, ora::ErrInvalidColumn, " (" + o.first + ")");
      return false;
    }
    // It is outer joined to the other tables its conditions name: at
    // most one.
    std::set<std::string> with;
    for (const FromItem &fi : items)
      if (fi.alias != o.first && w->partners[o.first].count(fi.alias)) with.insert(fi.alias);
    if (with.size() > 1) {
      SetErr(c, ora::ErrOuterJoinTwo);
      return false;
    }
  }
  if (req.empty()) {
    req.push_back(opt.front());
    for (Seq &cj : w->on[opt.front()->alias]) w->where.push_back(cj);
    w->on.erase(opt.front()->alias);
    opt.erase(opt.begin());
  }
  out->push_back(MakeWord("FROM", true));
  std::set<std::string> placed;
  for (size_t k = 0; k < req.size(); ++k) {
    if (k) out->push_back(MakeOp(",", false));
    AppendWithSpace(*out, req[k]->out);
    placed.insert(req[k]->alias);
  }
  std::set<std::string> optional;
  for (const FromItem *o : opt) optional.insert(o->alias);
  while (!opt.empty()) {
    size_t pick = 0;
    for (size_t k = 0; k < opt.size(); ++k) {
      std::set<std::string> q;
      for (const Seq &cj : w->on[opt[k]->alias]) Qualifiers(cj, &q);
      bool ready = true;
      for (const std::string &x : q)
        if (x != opt[k]->alias && optional.count(x) && !placed.count(x)) ready = false;
      if (ready) {
        pick = k;
        break;
      }
    }
    const FromItem *o = opt[pick];
    out->push_back(MakeWord("LEFT JOIN", true));
    AppendWithSpace(*out, o->out);
    out->push_back(MakeWord("ON", true));
    const std::vector<Seq> &conds = w->on[o->alias];
    for (size_t k = 0; k < conds.size(); ++k) {
      if (k) out->push_back(MakeWord("AND", true));
      out->push_back(MakeGroup(conds[k], true));
    }
    placed.insert(o->alias);
    opt.erase(opt.begin() + static_cast<long>(pick));
  }
  return true;
}

// A block's row limit as SQLite computes it: the number, or where a
// ROWNUM test compares with a bound value, ora_rownum_limit over every
// test, which gives the least limit once the values are bound.
static Seq LimitExpr(const Conditions &w) {
  if (w.bound.empty()) return Seq{MakeWord(std::to_string(w.limit), false)};
  Seq args = w.bound;
  if (w.limit >= 0) {
    // The tests against numbers as the one they come to.
    Node op = MakeWord("'<='", true);
    op.tok.kind = TokKind::Str;
    args.insert(args.end(), {MakeOp(",", false), op, MakeOp(",", false),
                             MakeWord(std::to_string(w.limit), true)});
  }
  return Seq{MakeWord("ora_rownum_limit", false), MakeGroup(std::move(args), false)};
}

// The condition that numbers a block's rows before it sorts, groups or
// drops duplicates, as the join and the WHERE produce them: a counter that
// lets the first limit rows passing the other conditions (where) through.
static Seq RownumCounter(const Conditions &w, const Scope &sc) {
  Seq counter;
  if (w.limit == 0 && w.bound.empty()) {
    counter.push_back(MakeWord("0", true));
  } else {
    Seq args = LimitExpr(w);
    for (const TableRef &t : sc.tables) {
      args.push_back(MakeOp(",", false));
      args.push_back(MakeWord(QuoteIdent(t.alias) + ".rowid", true));
    }
    Seq call{MakeWord("ora_rownum", true), MakeGroup(std::move(args), false)};
    if (w.where.empty()) {
      counter = std::move(call);
    } else {
      // The guard counts a row only once every other condition holds,
      // in whatever order SQLite tests them.
      counter.push_back(MakeWord("CASE WHEN", true));
      for (size_t k = 0; k < w.where.size(); ++k) {
        if (k) counter.push_back(MakeWord("AND", true));
        counter.push_back(MakeGroup(w.where[k], true));
      }
      counter.push_back(MakeWord("THEN", true));
      AppendWithSpace(counter, call);
      counter.push_back(MakeWord("ELSE 0 END", true));
    }
  }
  return counter;
}

// GROUP BY, HAVING and ORDER BY rewritten onto out.
static void AppendTrailingClauses(Ctx &c, const Scope &sc, Clauses &parts, Seq *out) {
  static const char *names[] = {nullptr, nullptr, nullptr, "GROUP", "HAVING", "ORDER"};
  for (int p = 3; p <= 5; ++p) {
    // parts[p] holds the clause kClauses[p - 1] opened.
    assert(p < static_cast<int>(std::size(names)) && std::string_view(kClauses[p - 1]) == names[p]);
    if (parts[p].empty()) continue;
    if (p == 4) { // HAVING
      DatesAsText(c, sc, parts[p]);
      ConvertDateTexts(c, sc, parts[p]);
    } else {
      ComparisonsInside(c, sc, parts[p]);
    }
    ExactNumbers(c, sc, parts[p]);
    RewriteExpr(c, parts[p]);
    if (p == 5) OrderNulls(parts[p]);
    out->push_back(MakeWord(names[p], true));
    AppendWithSpace(*out, parts[p]);
  }
}

// One SELECT (no compound).  describe: collect the select list's descriptions.
static Seq RewriteSelect(Ctx &c, Seq s, bool top, bool describe, bool in_compound) {
  // The type families of this branch of a compound (sub-queries met on the
  // way keep their own).
  std::vector<std::vector<char>> *families = c.families;
  if (families) families->emplace_back();
  // An INSERT's query: its items that go to text columns.
  const std::vector<bool> *into_text = c.into_text;
  c.into_text = nullptr;
  Clauses parts;
  if (!SplitClauses(c, s, parts)) return s;
  Scope sc;
  std::vector<FromItem> items;
  if (!ReadFromList(c, parts[1], &sc, &items)) return s;
  Conditions w;
  if (!parts[2].empty() && !ReadWhere(c, sc, items, parts[2], &w)) return s;
  Seq head, list; // head: DISTINCT / ALL
  size_t count = 0;
  if (!RewriteSelectList(c, sc, parts[0], describe, families, into_text, &head, &list, &count))
    return s;
  if (!parts[6].empty() && top) ForUpdateRowid(c, items, in_compound, count, &list);
  // Build the block.
  Seq out;
  out.push_back(MakeWord("SELECT", false));
  AppendWithSpace(out, head);
  AppendWithSpace(out, list);
  if (!items.empty() && !AppendFrom(c, items, &w, &out)) return s;
  // A block that sorts, groups or drops duplicates numbers its rows before
  // that: the limit is a counter in its WHERE.
  const bool before =
      w.limited() && (!parts[3].empty() || !parts[4].empty() || !parts[5].empty() ||
                      (!head.empty() && IsWord(head[0], "DISTINCT")) || HasAggregate(parts[0]));
  if (before) w.where.push_back(RownumCounter(w, sc));
  // A single table numbered with no other condition, or before sorting, is
  // read in stored order, as Oracle's full scan reads it, never in the order
  // of an index SQLite would scan instead.
  if ((w.limit > 0 || !w.bound.empty()) && (before || w.where.empty()) && OneTable(c, items))
    out.push_back(MakeWord("NOT INDEXED", true));
  if (!w.where.empty()) {
    out.push_back(MakeWord("WHERE", true));
    for (size_t k = 0; k < w.where.size(); ++k) {
      if (k) out.push_back(MakeWord("AND", true));
      AppendWithSpace(out, w.where[k]);
    }
  }
  AppendTrailingClauses(c, sc, parts, &out);
  // (Where the counter numbers the rows, a limit of 0 must still let an
  // aggregate give its one row; a limit known only when bound is the
  // counter's alone.)
  if ((w.bound.empty() && (w.limit > 0 || (w.limit == 0 && !before))) ||
      (!w.bound.empty() && !before)) {
    Seq limit{MakeWord("LIMIT", true)};
    AppendWithSpace(limit, LimitExpr(w));
    if (in_compound) {
      Seq inner = out;
      inner.insert(inner.end(), limit.begin(), limit.end());
      Seq wrapped{MakeWord("SELECT * FROM", false), MakeGroup(inner, true)};
      return wrapped;
    }
    out.insert(out.end(), limit.begin(), limit.end());
  }
  return out;
}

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
        order.assign(last.begin() + static_cast<long>(i), last.end());
        last.erase(last.begin() + static_cast<long>(i), last.end());
        break;
      }
  }
  Seq out;
  // Each branch's select items by type family, to hold the branches'
  // columns to one family each.
  std::vector<std::vector<char>> families;
  struct Restore {
    Ctx &c;
    std::vector<std::vector<char>> *was;
    ~Restore() { c.families = was; }
  } restore{c, c.families};
  for (size_t b = 0; b < branches.size(); ++b) {
    Seq &br = branches[b];
    if (br.empty()) {
      SetErr(c, ora::ErrMissingSelect);
      return;
    }
    c.families = compound ? &families : nullptr;
    Seq part;
    if (br.size() == 1 && br[0].group) {
      Node g = br[0];
      RewriteQuery(c, g.kids, false);
      part.push_back(g);
      families.emplace_back(); // not known here
    } else if (!IsWord(br[0], "SELECT")) {
      SetErr(c, ora::ErrMissingSelect);
      return;
    } else {
      part = RewriteSelect(c, br, top, top || describe, compound);
    }
    if (c.err) return;
    if (b) AppendWithSpace(out, ops[b - 1]);
    AppendWithSpace(out, part);
  }
  for (size_t k = 0; compound && k < families[0].size(); ++k) {
    char seen = '\0';
    for (const std::vector<char> &f : families) {
      const char x = k < f.size() ? f[k] : '\0';
      if (x == '\0' || x == '-') continue;
      if (seen && x != seen) {
        SetErr(c, ora::ErrCompoundTypes);
        return;
      }
      seen = x;
    }
  }
  if (!order.empty()) {
    RewriteExpr(c, order);
    OrderNulls(order);
    AppendWithSpace(out, order);
  }
  if (!out.empty()) out[0].tok.sp = s.empty() ? false : s[0].tok.sp;
  s = out;
}

} // namespace oradict
