// Expressions of the statement adapter: Oracle operators, pseudo-columns
// and literals become what SQLite runs.  "||" becomes ora_cat, "/" ora_q
// with ora_nz on the divisor, "+" and "-" ora_sum (date arithmetic),
// SYSDATE, USER, UID, ROWID and ROWNUM calls of the dialect's functions,
// '' NULL, and names holding '#' or '$' are quoted.  Sub-selects inside an
// expression are rewritten as queries.
#include "adapt_int.h"

#include <cassert>
#include <iterator>

namespace oradict {

bool IsKeywordNoAlias(const Node &n) {
  static const char *kw[] = {
      "FROM",    "WHERE",   "GROUP",  "ORDER",    "HAVING", "UNION",   "INTERSECT", "MINUS",
      "ON",      "USING",   "JOIN",   "LEFT",     "RIGHT",  "INNER",   "FULL",      "CROSS",
      "NATURAL", "CONNECT", "START",  "FOR",      "SET",    "VALUES",  "AND",       "OR",
      "NOT",     "IS",      "NULL",   "IN",       "LIKE",   "BETWEEN", "EXISTS",    "ESCAPE",
      "THEN",    "ELSE",    "END",    "WHEN",     "ASC",    "DESC",    "BY",        "OUTER",
      "AS",      "WITH",    "SELECT", "DISTINCT", "ALL",    "UNIQUE",  "NOWAIT"};
  for (const char *k : kw)
    if (IsWord(n, k)) return true;
  return false;
}

size_t PrimaryEnd(const Seq &s, size_t i) {
  size_t k = i;
  while (k < s.size() && (IsOp(s[k], "-") || IsOp(s[k], "+"))) ++k;
  if (k >= s.size()) return i;
  const Node &n = s[k];
  if (IsWord(n, "CASE")) {
    int depth = 0;
    for (; k < s.size(); ++k) {
      if (IsWord(s[k], "CASE"))
        ++depth;
      else if (IsWord(s[k], "END") && --depth == 0)
        return k + 1;
    }
    return s.size();
  }
  if (n.group) return k + 1;
  if (IsIdent(n)) {
    ++k;
    while (k + 1 < s.size() && IsOp(s[k], ".") && (IsIdent(s[k + 1]) || IsOp(s[k + 1], "*")))
      k += 2;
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

static size_t PrimaryStart(const Seq &s, size_t end) {
  if (end == 0) return end;
  size_t j = end - 1;
  if (IsWord(s[j], "END")) {
    int depth = 0;
    for (size_t k = j + 1; k-- > 0;) {
      if (IsWord(s[k], "END"))
        ++depth;
      else if (IsWord(s[k], "CASE") && --depth == 0)
        return k;
    }
    return 0;
  }
  if (s[j].group) {
    if (j >= 2 && IsWord(s[j - 1], "OVER") && s[j - 2].group) j -= 2;
    if (j >= 1 && IsIdent(s[j - 1]))
      j -= 1;
    else
      return j;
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
static void WrapCall(Seq &s, size_t b, size_t e, const std::string &fn) {
  assert(b < e && e <= s.size());
  bool sp = s[b].tok.sp;
  Seq inner(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  if (!inner.empty()) inner[0].tok.sp = false;
  Node g = MakeGroup(std::move(inner), false);
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  s.insert(s.begin() + static_cast<long>(b), g);
  s.insert(s.begin() + static_cast<long>(b), MakeWord(fn, sp));
}

// SQLite takes at most 127 arguments: once a chain's call holds too many,
// the call so far becomes the first argument of a new one.
static void NestCall(Seq &args, const char *fn) {
  Seq inner = std::move(args);
  args.clear();
  args.push_back(MakeWord(fn, false));
  args.push_back(MakeGroup(std::move(inner), false));
}

// Appends ", s[b, e)" to a call's arguments (s[b, e) is left moved from).
static void MoveArgument(Seq &args, Seq &s, size_t b, size_t e) {
  assert(b < e && e <= s.size());
  args.push_back(MakeOp(",", false));
  s[b].tok.sp = true;
  args.insert(args.end(), std::make_move_iterator(s.begin() + static_cast<long>(b)),
              std::make_move_iterator(s.begin() + static_cast<long>(e)));
}

// Replaces the chain s[b, e) (an operand, an operator and at least one more
// operand) by fn(args).
static void ReplaceByCall(Seq &s, size_t b, size_t e, const char *fn, bool sp, Seq args) {
  assert(b + 2 < e && e <= s.size());
  s.erase(s.begin() + static_cast<long>(b + 2), s.begin() + static_cast<long>(e));
  s[b] = MakeWord(fn, sp);
  s[b + 1] = MakeGroup(std::move(args), false);
}

// a || b || c  ->  ora_cat(a, b, c): Oracle's concatenation, which skips
// NULL operands; one flat call however long the chain.
static void ConcatPass(Ctx &c, Seq &s) {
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
    assert(!args.empty());
    args[0].tok.sp = false;
    size_t e = k, count = 1;
    while (e < s.size() && IsOp(s[e], "||")) {
      size_t pe = PrimaryEnd(s, e + 1);
      if (pe == e + 1) {
        SetErr(c, 936);
        return;
      }
      if (++count > 100) {
        NestCall(args, "ora_cat");
        count = 2;
      }
      MoveArgument(args, s, e + 1, pe);
      e = pe;
    }
    ReplaceByCall(s, b, e, "ora_cat", sp, std::move(args));
    k = b + 1;
  }
}

// a * b / c  ->  ora_q(a * b / ora_nz(c)): decimal division, error 1476 on
// a zero divisor.
static void DivisionPass(Ctx &c, Seq &s) {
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
        e = e + 3; // '/', ora_nz, (group)
      } else if (e < s.size() && IsOp(s[e], "*")) {
        size_t pe = PrimaryEnd(s, e + 1);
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
  if (n.group) return true;
  switch (n.tok.kind) {
  case TokKind::Str:
  case TokKind::Num:
  case TokKind::Param:
  case TokKind::QIdent: return true;
  case TokKind::Word: return !IsKeywordNoAlias(n) || IsWord(n, "END") || IsWord(n, "NULL");
  default: return false;
  }
}

// a + b - c  ->  ora_sum(a, '+', b, '-', c): Oracle's addition, where a
// DATE plus or minus a number of days is a DATE and two DATEs subtract to
// days.  Terms are products (divisions are single calls by now).
static void AdditivePass(Ctx &c, Seq &s) {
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
  for (size_t k = 1; k < s.size(); ++k) {
    if (!(IsOp(s[k], "+") || IsOp(s[k], "-")) || !EndsOperand(s[k - 1])) continue;
    size_t b = PrimaryStart(s, k);
    if (b == k) continue;
    while (b >= 2 && IsOp(s[b - 1], "*")) {
      size_t nb = PrimaryStart(s, b - 1);
      if (nb == b - 1) break;
      b = nb;
    }
    while (b >= 1 && (IsOp(s[b - 1], "-") || IsOp(s[b - 1], "+")) &&
           (b == 1 || !EndsOperand(s[b - 2])))
      --b;
    bool sp = s[b].tok.sp;
    Seq args(std::make_move_iterator(s.begin() + static_cast<long>(b)),
             std::make_move_iterator(s.begin() + static_cast<long>(k)));
    assert(!args.empty());
    args[0].tok.sp = false;
    size_t e = k, count = 1;
    while (e < s.size() && (IsOp(s[e], "+") || IsOp(s[e], "-"))) {
      size_t te = term_end(e + 1);
      if (te == e + 1) {
        SetErr(c, 936);
        return;
      }
      if (++count > 60) { // each term takes two arguments
        NestCall(args, "ora_sum");
        count = 2;
      }
      args.push_back(MakeOp(",", false));
      Node op = MakeWord(IsOp(s[e], "+") ? "'+'" : "'-'", true);
      op.tok.kind = TokKind::Str;
      args.push_back(op);
      MoveArgument(args, s, e + 1, te);
      e = te;
    }
    ReplaceByCall(s, b, e, "ora_sum", sp, std::move(args));
    k = b + 1;
  }
}

void RewriteExpr(Ctx &c, Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    Node &n = s[i];
    if (n.group) {
      if (!n.kids.empty() && IsWord(n.kids[0], "SELECT"))
        RewriteQuery(c, n.kids, false);
      else
        RewriteExpr(c, n.kids);
      continue;
    }
    bool after_dot = i > 0 && IsOp(s[i - 1], ".");
    bool before_group = i + 1 < s.size() && s[i + 1].group;
    if (n.tok.kind == TokKind::Str && n.tok.text == "''") {
      n.tok.kind = TokKind::Word;
      n.tok.text = "NULL";
      continue;
    }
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
      size_t w = i;
      if (!after_dot && i + 2 < s.size() && IsIdent(s[i]) && IsOp(s[i + 1], ".") &&
          IsWord(s[i + 2], "ROWID"))
        w = i + 2;
      int64_t rid = 0;
      if (IsWord(s[w], "ROWID") && (w == i || w == i + 2) && (w != i || !after_dot) &&
          w + 2 < s.size() && IsOp(s[w + 1], "=") && s[w + 2].tok.kind == TokKind::Str &&
          !s[w + 2].group && OraRowidParse(LiteralValue(s[w + 2].tok.text), &rid)) {
        if (w == i + 2) s[i] = NameNode(s[i]);
        s[w].tok.text = "rowid";
        s[w + 2].tok.kind = TokKind::Num;
        s[w + 2].tok.text = std::to_string(rid);
        i = w + 2;
        continue;
      }
    }
    Node &m = s[i];
    if (!after_dot && i + 2 < s.size() && IsIdent(m) && IsOp(s[i + 1], ".") &&
        IsWord(s[i + 2], "ROWID")) {
      Seq arg{NameNode(m), MakeOp(".", false), MakeWord("rowid", false)};
      arg[0].tok.sp = false;
      bool sp = m.tok.sp;
      s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + 3));
      s.insert(s.begin() + static_cast<long>(i), MakeGroup(std::move(arg), false));
      s.insert(s.begin() + static_cast<long>(i), MakeWord("ora_rowid", sp));
      ++i;
      continue;
    }
    if (!after_dot && !before_group && m.tok.kind == TokKind::Word) {
      const char *fn = nullptr;
      if (IsWord(m, "SYSDATE"))
        fn = "ora_sysdate";
      else if (IsWord(m, "USER"))
        fn = "ora_user";
      else if (IsWord(m, "UID"))
        fn = "ora_uid";
      if (fn) {
        m.tok.text = fn;
        s.insert(s.begin() + static_cast<long>(i + 1), MakeGroup({}, false));
        ++i;
        continue;
      }
      if (IsWord(m, "ROWID")) {
        m.tok.text = "ora_rowid";
        s.insert(s.begin() + static_cast<long>(i + 1),
                 MakeGroup({MakeWord("rowid", false)}, false));
        ++i;
        continue;
      }
      if (IsWord(m, "ROWNUM")) {
        m.tok.text = "row_number";
        s.insert(s.begin() + static_cast<long>(i + 1), MakeGroup({}, false));
        s.insert(s.begin() + static_cast<long>(i + 2), MakeWord("OVER", true));
        s.insert(s.begin() + static_cast<long>(i + 3), MakeGroup({}, true));
        i += 3;
        continue;
      }
    }
    if (m.tok.kind == TokKind::Word && NeedsQuote(m.tok.text)) m = NameNode(m);
  }
  if (c.err) return;
  ConcatPass(c, s);
  if (c.err) return;
  DivisionPass(c, s);
  if (c.err) return;
  AdditivePass(c, s);
}

} // namespace oradict
