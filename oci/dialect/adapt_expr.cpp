// Expressions of the statement adapter: Oracle operators, pseudo-columns
// and literals become what SQLite runs.
//
// Arithmetic is parsed by Oracle's precedence, which is not SQLite's:
// unary signs bind tightest (any number in a row), then "*" and "/", then
// "+", "-" and "||" alike, each level left to right.  Operands are
// literals, bind markers, NULL, names, calls, parenthesised groups and
// CASE ... END; a keyword is never one, so NOT ( a ) + 1 negates a
// condition on a sum.  Each run of operands and operators is written
// back whole: a product or quotient as ora_prod(a, '*', b, '/', c) (exact,
// ORA-01476 on a zero divisor), a chain of "+" and "-" as ora_sum(a, '+',
// b, '-', c) (where a DATE plus or minus days is a DATE), a chain of "||"
// as ora_cat(a, b) (NULL operands skipped), a negated operand other than a
// literal as ora_neg(x): numbers are computed exactly (numbers.cpp), and a
// literal of more digits than a real keeps is written in the stored form.
// CAST to a number becomes ora_fit (as a column of the type keeps it), to
// DATE to_date, to a character type to_char.  SYSDATE, USER,
// UID, ROWID and ROWNUM become calls of the dialect's functions, '' NULL,
// and names holding '#' or '$' are quoted.  Sub-selects inside an
// expression are rewritten as queries.
#include "adapt_int.h"
#include "oraerror.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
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

size_t OperandEnd(const Seq &s, size_t i) {
  if (i >= s.size()) return i;
  const Node &n = s[i];
  if (n.group) return i + 1;
  switch (n.tok.kind) {
  case TokKind::Str:
  case TokKind::Num:
  case TokKind::Param: return i + 1;
  case TokKind::Op: return i;
  default: break;
  }
  if (IsWord(n, "CASE")) {
    int depth = 0;
    for (size_t k = i; k < s.size(); ++k) {
      if (IsWord(s[k], "CASE"))
        ++depth;
      else if (IsWord(s[k], "END") && --depth == 0)
        return k + 1;
    }
    return i;
  }
  if (IsWord(n, "NULL")) return i + 1;
  if (n.tok.kind == TokKind::Word && IsKeywordNoAlias(n)) return i;
  size_t k = i + 1;
  while (k + 1 < s.size() && IsOp(s[k], ".") && (IsIdent(s[k + 1]) || IsOp(s[k + 1], "*"))) k += 2;
  if (k < s.size() && s[k].group) {
    ++k;
    if (k + 1 < s.size() && IsWord(s[k], "OVER") && s[k + 1].group) k += 2;
  }
  return k;
}

size_t PrimaryEnd(const Seq &s, size_t i) {
  size_t k = i;
  while (k < s.size() && (IsOp(s[k], "-") || IsOp(s[k], "+"))) ++k;
  size_t e = OperandEnd(s, k);
  return e == k ? i : e;
}

static bool IsSign(const Node &n) { return IsOp(n, "+") || IsOp(n, "-"); }

Arith ParseArith(const Seq &s, size_t i) {
  Arith a;
  a.end = i;
  size_t k = i;
  for (;;) {
    ArithTerm t;
    for (;;) {
      ArithFactor f;
      f.b = k;
      while (k < s.size() && IsSign(s[k])) ++k;
      f.signs = k - f.b;
      size_t e = OperandEnd(s, k);
      if (e == k) {
        // Nothing starts at i, or an operator (or sign) lacks its operand.
        if (k == i) return a;
        a.complete = false;
        a.end = k;
        return a;
      }
      f.e = k = e;
      t.factors.push_back(f);
      if (k < s.size() && (IsOp(s[k], "*") || IsOp(s[k], "/"))) {
        t.ops.push_back(s[k++].tok.text[0]);
        continue;
      }
      break;
    }
    a.terms.push_back(std::move(t));
    if (k < s.size() && (IsSign(s[k]) || IsOp(s[k], "||"))) {
      a.ops.push_back(IsOp(s[k], "||") ? '|' : s[k].tok.text[0]);
      ++k;
      continue;
    }
    break;
  }
  a.end = k;
  return a;
}

bool CaseParts(const Seq &s, size_t b, size_t e, std::vector<CasePart> *parts) {
  assert(b < e && e <= s.size() && IsWord(s[b], "CASE") && IsWord(s[e - 1], "END"));
  parts->clear();
  char role = 'o'; // the operand of a simple CASE, until the first WHEN
  size_t start = b + 1;
  int depth = 0;
  for (size_t k = b + 1; k < e; ++k) {
    bool last = k + 1 == e;
    if (!last) {
      if (IsWord(s[k], "CASE")) {
        ++depth;
        continue;
      }
      if (IsWord(s[k], "END")) {
        --depth;
        continue;
      }
      if (depth > 0) continue;
    }
    char next = last                   ? 0
                : IsWord(s[k], "WHEN") ? 'w'
                : IsWord(s[k], "THEN") ? 't'
                : IsWord(s[k], "ELSE") ? 'e'
                                       : 1;
    if (next == 1) continue;
    // Parts come in the order CASE [operand] (WHEN ... THEN ...)+ [ELSE ...] END.
    bool order = (next == 'w' && (role == 'o' || role == 't')) || (next == 't' && role == 'w') ||
                 (next == 'e' && role == 't') || (next == 0 && (role == 't' || role == 'e'));
    if (!order || (k == start && role != 'o')) return false;
    if (k > start) parts->push_back({role, start, k});
    role = next;
    start = k + 1;
  }
  return true;
}

Seq CaseOfParts(const Seq &s, size_t b, size_t e, const std::vector<CasePart> &parts,
                std::vector<Seq> texts) {
  Seq out{s[b]};
  for (size_t k = 0; k < parts.size(); ++k) {
    const char role = parts[k].role;
    if (role != 'o')
      out.push_back(MakeWord(role == 'w' ? "WHEN" : role == 't' ? "THEN" : "ELSE", true));
    if (!texts[k].empty()) texts[k][0].tok.sp = true;
    out.insert(out.end(), texts[k].begin(), texts[k].end());
  }
  out.push_back(s[e - 1]);
  out.back().tok.sp = true;
  return out;
}

namespace {

// SQLite takes at most 127 arguments: once a chain's call holds too many,
// the call so far becomes the first argument of a new one.
void NestCall(Seq &args, const char *fn) {
  Seq inner = std::move(args);
  args.clear();
  args.push_back(MakeWord(fn, false));
  args.push_back(MakeGroup(std::move(inner), false));
}

// fn(args).
Seq Call(const char *fn, Seq args) {
  if (!args.empty()) args[0].tok.sp = false;
  return Seq{MakeWord(fn, false), MakeGroup(std::move(args), false)};
}

void Append(Seq &out, Seq part, bool sp) {
  if (!part.empty()) part[0].tok.sp = sp;
  out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

// CASE nests at most this deep (parentheses do not count).
constexpr int kMaxCaseDepth = 100;

void ArithRuns(Ctx &c, Seq &s);

// CAST ( expr AS type ) as Oracle converts: to a number as a column of
// the type keeps it (ora_fit), to DATE (to_date), to characters (to_char);
// other types as SQLite casts.
Seq CastCall(Ctx &c, const Node &args) {
  const Seq &k = args.kids;
  size_t as = k.size();
  for (size_t i = 0; i < k.size(); ++i)
    if (IsWord(k[i], "AS")) as = i;
  if (as == k.size()) {
    SetErr(c, ora::ErrMissingKeyword);
    return {};
  }
  if (as == 0) {
    SetErr(c, ora::ErrMissingExpression);
    return {};
  }
  Seq expr(k.begin(), k.begin() + static_cast<long>(as));
  Seq type(k.begin() + static_cast<long>(as) + 1, k.end());
  std::string name = type.size() >= 1 && type[0].tok.kind == TokKind::Word && !type[0].group
                         ? AsciiUpper(type[0].tok.text)
                         : std::string();
  if (name == "DATE" && type.size() == 1) return Call("to_date", std::move(expr));
  if (name == "CHAR" || name == "VARCHAR2" || name == "VARCHAR" || name == "CHARACTER" ||
      name == "NCHAR" || name == "NVARCHAR2")
    return Call("to_char", std::move(expr));
  static const char *numbers[] = {"NUMBER", "NUMERIC",  "DECIMAL", "DEC",  "INTEGER",
                                  "INT",    "SMALLINT", "FLOAT",   "REAL", "DOUBLE"};
  bool number = false;
  for (const char *n : numbers) number = number || name == n;
  if (!number) return Seq{MakeWord("CAST", false), args};
  OraColumnDesc d = OraTypeFromDecl(Render(type));
  for (int n : {d.precision, d.scale}) {
    expr.push_back(MakeOp(",", false));
    expr.push_back(MakeWord(std::to_string(n), true));
    expr.back().tok.kind = TokKind::Num;
  }
  return Call("ora_fit", std::move(expr));
}

// The tokens of the operand s[b, e) as SQLite runs it.
Seq EmitOperand(Ctx &c, const Seq &s, size_t b, size_t e) {
  if (IsWord(s[b], "CASE")) {
    std::vector<CasePart> parts;
    if (!CaseParts(s, b, e, &parts)) {
      SetErr(c, ora::ErrMissingKeyword);
      return {};
    }
    if (++c.case_depth > kMaxCaseDepth) {
      SetErr(c, ora::ErrRecursive);
      return {};
    }
    Seq inner(s.begin() + static_cast<long>(b + 1), s.begin() + static_cast<long>(e - 1));
    ArithRuns(c, inner);
    --c.case_depth;
    Seq out{s[b]};
    Append(out, std::move(inner), true);
    out.push_back(s[e - 1]);
    out.back().tok.sp = true;
    return out;
  }
  if (e == b + 2 && IsWord(s[b], "CAST") && s[b + 1].group) return CastCall(c, s[b + 1]);
  return Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
}

Seq EmitFactor(Ctx &c, const Seq &s, const ArithFactor &f) {
  const size_t at = f.b + f.signs;
  size_t minus = 0;
  for (size_t k = f.b; k < at; ++k) minus += IsOp(s[k], "-");
  const bool literal = f.e == at + 1 && !s[at].group && s[at].tok.kind == TokKind::Num;
  if (literal) {
    // A number of more digits than a real keeps, signs and all, in the
    // stored form; any other as written.
    std::string text = minus % 2 ? "-" + s[at].tok.text : s[at].tok.text;
    if (Node key; LongNumber(s[at].tok.text) && KeyLiteral(text, key)) {
      key.tok.sp = s[f.b].tok.sp;
      return Seq{key};
    }
  }
  Seq out;
  if (literal || minus == 0) {
    for (size_t k = f.b; k < at; ++k) {
      out.push_back(s[k]);
      // "- -" must not become the comment "--".
      if (out.size() >= 2 && IsOp(out[out.size() - 2], "-")) out.back().tok.sp = true;
    }
  }
  Seq operand = EmitOperand(c, s, at, f.e);
  // A negated value other than a literal is negated exactly.
  if (!literal && minus % 2) operand = Call("ora_neg", std::move(operand));
  bool sp = operand.empty() ? false : operand[0].tok.sp;
  Append(out, std::move(operand), out.empty() ? s[f.b].tok.sp : sp);
  return out;
}

// a * b / c  ->  ora_prod(a, '*', b, '/', c): exact, ORA-01476 for a zero
// divisor; a single factor as it is.
Seq EmitTerm(Ctx &c, const Seq &s, const ArithTerm &t) {
  Seq args = EmitFactor(c, s, t.factors[0]);
  if (t.factors.size() == 1) return args;
  size_t count = 1;
  for (size_t k = 1; k < t.factors.size(); ++k) {
    // Each factor takes two arguments.
    if (++count > 60) {
      NestCall(args, "ora_prod");
      count = 2;
    }
    Node op = MakeWord(t.ops[k - 1] == '/' ? "'/'" : "'*'", true);
    op.tok.kind = TokKind::Str;
    args.push_back(MakeOp(",", false));
    args.push_back(op);
    args.push_back(MakeOp(",", false));
    Append(args, EmitFactor(c, s, t.factors[k]), true);
  }
  return Call("ora_prod", std::move(args));
}

// a + b - c  ->  ora_sum(a, '+', b, '-', c); a || b  ->  ora_cat(a, b);
// where the two kinds follow each other, the chain so far is the first
// argument of the next call.
Seq EmitArith(Ctx &c, const Seq &s, const Arith &a) {
  Seq acc = EmitTerm(c, s, a.terms[0]);
  if (a.terms.size() == 1) return acc;
  const char *fn = nullptr;
  Seq args;
  size_t count = 0;
  for (size_t k = 1; k < a.terms.size(); ++k) {
    char op = a.ops[k - 1];
    const char *kind = op == '|' ? "ora_cat" : "ora_sum";
    if (kind != fn) {
      if (fn) acc = Call(fn, std::move(args));
      args = std::move(acc);
      fn = kind;
      count = 1;
    }
    // Each term of a sum takes two arguments.
    if (++count > (op == '|' ? 100u : 60u)) {
      NestCall(args, fn);
      count = 2;
    }
    args.push_back(MakeOp(",", false));
    // A negated term of a sum is taken away (one call the fewer: SQLite's
    // parser bounds how deep calls nest).
    ArithTerm term = a.terms[k];
    if (op != '|' && term.factors.size() == 1) {
      ArithFactor &f = term.factors[0];
      size_t minus = 0;
      for (size_t j = f.b; j < f.b + f.signs; ++j) minus += IsOp(s[j], "-");
      const bool literal =
          f.e == f.b + f.signs + 1 && s[f.e - 1].tok.kind == TokKind::Num && !s[f.e - 1].group;
      if (minus % 2 && !literal) {
        op = op == '+' ? '-' : '+';
        f.b += f.signs;
        f.signs = 0;
      }
    }
    if (op != '|') {
      Node sign = MakeWord(op == '+' ? "'+'" : "'-'", true);
      sign.tok.kind = TokKind::Str;
      args.push_back(sign);
      args.push_back(MakeOp(",", false));
    }
    Append(args, EmitTerm(c, s, term), true);
  }
  return Call(fn, std::move(args));
}

// Rewrites each arithmetic run of s (see the head of the file).
void ArithRuns(Ctx &c, Seq &s) {
  Seq out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size() && !c.err;) {
    Arith a = ParseArith(s, i);
    if (a.end == i) {
      // A CASE without its END; an operator without its left operand ("*"
      // alone is the select list's star).
      if (IsWord(s[i], "CASE")) {
        SetErr(c, ora::ErrMissingKeyword);
        return;
      }
      if (IsOp(s[i], "/") || IsOp(s[i], "||")) {
        SetErr(c, ora::ErrMissingExpression);
        return;
      }
      out.push_back(std::move(s[i++]));
      continue;
    }
    if (!a.complete) {
      SetErr(c, ora::ErrMissingExpression);
      return;
    }
    Append(out, EmitArith(c, s, a), s[i].tok.sp);
    i = a.end;
  }
  if (!c.err) s = std::move(out);
}

} // namespace

namespace {

bool IsComparison(const Node &n) {
  for (const char *op : {"=", "<>", "!=", "^=", "<", ">", "<=", ">="})
    if (IsOp(n, op)) return true;
  return false;
}

bool IsSubquery(const Node &n) { return n.group && !n.kids.empty() && IsWord(n.kids[0], "SELECT"); }

// "left op ANY|SOME|ALL (...)" as SQLite can run it. A list becomes the
// comparisons joined by OR (ANY) or AND (ALL), which is what the
// quantifier means, NULLs included. "= ANY (query)" is IN and "<> ALL
// (query)" NOT IN; any other comparison with a query is a scalar
// sub-query over its rows: true when one row compares true (ANY) or none
// compares false (ALL), NULL when a NULL comparison leaves it open, false
// otherwise (no rows: ANY false, ALL true).
void RewriteQuantified(Ctx &c, Seq &s) {
  for (size_t i = 0; i < s.size() && !c.err;) {
    Arith left = ParseArith(s, i);
    const size_t j = left.end;
    if (j == i || j + 2 >= s.size() || !IsComparison(s[j]) || !s[j + 2].group ||
        !(IsWord(s[j + 1], "ANY") || IsWord(s[j + 1], "SOME") || IsWord(s[j + 1], "ALL"))) {
      // CASE ... END is one operand with conditions inside.
      i = IsWord(s[i], "CASE") ? i + 1 : std::max(j, i + 1);
      continue;
    }
    const bool all = IsWord(s[j + 1], "ALL");
    const std::string op = IsOp(s[j], "!=") || IsOp(s[j], "^=") ? "<>" : s[j].tok.text;
    const std::string l =
        "(" + Render(Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j))) + ")";
    const Seq &arg = s[j + 2].kids;
    std::string text;
    if (!IsSubquery(s[j + 2])) {
      for (const Seq &item : SplitTop(arg, ",")) {
        if (item.empty()) {
          SetErr(c, ora::ErrMissingExpression);
          return;
        }
        text += (text.empty() ? "("
                 : all        ? " AND "
                              : " OR ") +
                l + " " + op + " (" + Render(item) + ")";
      }
      text += ")";
    } else if (op == (all ? "<>" : "=")) {
      text = l + (all ? " NOT IN (" : " IN (") + Render(arg) + ")";
    } else {
      // The query's one column is named, so the comparison can name it.
      Seq q = arg;
      size_t b = 1, f = b;
      while (b < q.size() &&
             (IsWord(q[b], "DISTINCT") || IsWord(q[b], "UNIQUE") || IsWord(q[b], "ALL")))
        ++b;
      for (f = b; f < q.size() && !IsWord(q[f], "FROM"); ++f)
        if (IsOp(q[f], ",")) {
          SetErr(c, ora::ErrTooManyValues);
          return;
        }
      Seq item(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(f));
      TakeAlias(item);
      item.push_back(MakeWord("AS"));
      item.push_back(MakeWord("ora_v"));
      q.erase(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(f));
      q.insert(q.begin() + static_cast<long>(b), item.begin(), item.end());
      const std::string cmp = "(" + l + " " + op + " ora_v)";
      text = all ? "(SELECT CASE WHEN MIN" + cmp + " = 0 THEN 0 WHEN COUNT(*) > COUNT" + cmp +
                       " THEN NULL ELSE 1 END FROM (" + Render(q) + "))"
                 : "(SELECT CASE WHEN MAX" + cmp + " = 1 THEN 1 WHEN COUNT(*) > COUNT" + cmp +
                       " THEN NULL ELSE 0 END FROM (" + Render(q) + "))";
    }
    Seq repl;
    if (int rc = Lex(text, &repl)) {
      SetErr(c, rc);
      return;
    }
    if (!repl.empty()) repl[0].tok.sp = s[i].tok.sp;
    s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j + 3));
    s.insert(s.begin() + static_cast<long>(i), repl.begin(), repl.end());
    i += repl.size();
  }
}

// Replaces s[b, e) by fn(s[b, e) more...); returns how many tokens s gained.
long WrapOperand(Seq &s, size_t b, size_t e, const char *fn, Seq more) {
  const bool sp = s[b].tok.sp;
  Seq arg(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  arg.insert(arg.end(), more.begin(), more.end());
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  Seq call = Call(fn, std::move(arg));
  call[0].tok.sp = sp;
  s.insert(s.begin() + static_cast<long>(b), call.begin(), call.end());
  return static_cast<long>(call.size()) - static_cast<long>(e - b);
}

bool IsTextLiteral(const Seq &s, size_t b, size_t e) {
  return e == b + 1 && !s[b].group && s[b].tok.kind == TokKind::Str;
}

// A text literal's value as a CHAR comparison reads it: its trailing
// blanks count for nothing.
std::string CharValue(const Node &literal) {
  std::string v = LiteralValue(literal.tok.text);
  v.erase(v.find_last_not_of(' ') + 1);
  return v;
}

// The literal padded with blanks to width bytes (never shortened).
void PadLiteral(Node &literal, size_t width) {
  std::string v = CharValue(literal);
  if (LiteralValue(literal.tok.text).empty() || v.size() > width) return; // '' is NULL
  v.resize(width, ' ');
  literal.tok.text = QuoteLiteral(v);
}

// The length a CHAR operand s[b, e) (described by d) compares at: a
// literal's without its trailing blanks, an expression's declared one.
size_t CharWidth(const Seq &s, size_t b, size_t e, const OraColumnDesc &d) {
  return IsTextLiteral(s, b, e) ? CharValue(s[b]).size() : static_cast<size_t>(d.size);
}

// The CHAR operand s[b, e) (described by d) as it compares with CHAR
// operands of width bytes: a literal padded, a shorter expression through
// rpad.  Returns how many tokens s gained.
long PadOperand(Seq &s, size_t b, size_t e, const OraColumnDesc &d, size_t width) {
  if (IsTextLiteral(s, b, e)) {
    PadLiteral(s[b], width);
    return 0;
  }
  if (static_cast<size_t>(d.size) >= width) return 0;
  return WrapOperand(s, b, e, "rpad", {MakeOp(",", false), MakeWord(std::to_string(width), true)});
}

// Oracle compares CHAR with CHAR (a CHAR column or expression, or a text
// literal) as if the shorter were padded with blanks: where every operand
// s[b, e) of one comparison (described by d) is CHAR, the literals are
// padded to the widest and a shorter CHAR expression is padded by rpad.
// A CHAR column against VARCHAR2 or a bound value is compared as it is.
// assignment: the first operand is a column being set, never wrapped.
// Returns how many tokens s gained.
long BlankPadded(Seq &s, const std::vector<std::pair<size_t, size_t>> &operands,
                 const std::vector<OraColumnDesc> &d, bool assignment) {
  if (operands.size() < 2) return 0;
  size_t width = 0;
  for (size_t k = 0; k < operands.size(); ++k) {
    const auto [b, e] = operands[k];
    if (d[k].type != ORA_CHAR) return 0;
    width = std::max(width, CharWidth(s, b, e, d[k]));
  }
  long gained = 0;
  for (size_t k = operands.size(); k-- > 0;) {
    const auto [b, e] = operands[k];
    if (!(assignment && k == 0)) gained += PadOperand(s, b, e, d[k], width);
  }
  return gained;
}

// The same rule where one operand meets several values, each compared
// with it for equality alone (DECODE's search values, a simple CASE's
// WHEN values).  Only the CHAR values take part.  The operand is widened
// to the widest of them only where no other value meets it: a VARCHAR2 or
// bound value compares with it as it is, so it then stays as written.
void PadCompared(Ctx &c, const Scope &sc, Seq &operand, const std::vector<Seq *> &values) {
  if (operand.empty()) return;
  const OraColumnDesc od = ExprDesc(c, sc, operand);
  if (od.type != ORA_CHAR) return;
  std::vector<OraColumnDesc> d;
  size_t width = CharWidth(operand, 0, operand.size(), od);
  bool others = false;
  for (Seq *v : values) {
    d.push_back(v->empty() ? OraColumnDesc{} : ExprDesc(c, sc, *v));
    if (d.back().type == ORA_CHAR)
      width = std::max(width, CharWidth(*v, 0, v->size(), d.back()));
    else
      others = true;
  }
  if (!others)
    PadOperand(operand, 0, operand.size(), od, width);
  else if (IsTextLiteral(operand, 0, operand.size()))
    width = LiteralValue(operand[0].tok.text).size();
  else
    width = static_cast<size_t>(od.size);
  for (size_t k = 0; k < values.size(); ++k)
    if (d[k].type == ORA_CHAR) PadOperand(*values[k], 0, values[k]->size(), d[k], width);
}

// Where a DATE meets text in the operands s[b, e) of one comparison (the
// first against each of the others), the text ones become
// ora_date(text); from last to first, so positions stay good.  Returns
// how many tokens s gained (negative: lost).
long ConvertOperands(Ctx &c, const Scope &sc, Seq &s,
                     const std::vector<std::pair<size_t, size_t>> &operands, bool assignment) {
  std::vector<OraColumnDesc> d;
  bool date = false;
  for (const auto &[b, e] : operands) {
    d.push_back(
        ExprDesc(c, sc, Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e))));
    date = date || d.back().type == ORA_DATE;
  }
  long gained = 0;
  auto text = [](const OraColumnDesc &x) { return x.type == ORA_VARCHAR2 || x.type == ORA_CHAR; };
  // A DATE set into a text column is the DATE as text; a bound one is
  // turned at execution (text_markers).
  if (assignment && operands.size() == 2 && text(d[0])) {
    const auto [b, e] = operands[1];
    if (d[1].type == ORA_DATE) return WrapOperand(s, b, e, "TO_CHAR", {});
    const std::string &marker = s[b].tok.text;
    if (e == b + 1 && s[b].tok.kind == TokKind::Param && marker.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(marker[1]))) {
      const size_t m = static_cast<size_t>(std::atoi(marker.c_str() + 1));
      if (c.out->text_markers.size() <= m) c.out->text_markers.resize(m + 1);
      c.out->text_markers[m] = 1;
    }
  }
  if (!date) return BlankPadded(s, operands, d, assignment);
  for (size_t k = operands.size(); k-- > 0;) {
    if (!text(d[k]) || (assignment && k == 0)) continue;
    const auto [b, e] = operands[k];
    gained += WrapOperand(s, b, e, "ora_date", {});
  }
  return gained;
}

// The character functions, and which of their arguments are texts (bit k:
// argument k).
struct TextArgs {
  const char *fn;
  unsigned args;
};
constexpr TextArgs CharacterFunctions[] = {
    {"CONCAT", 3}, {"SUBSTR", 1},  {"INSTR", 3},     {"LENGTH", 1},  {"UPPER", 1},
    {"LOWER", 1},  {"INITCAP", 1}, {"LPAD", 5},      {"RPAD", 5},    {"LTRIM", 3},
    {"RTRIM", 3},  {"REPLACE", 7}, {"TRANSLATE", 7}, {"SOUNDEX", 1}, {"ASCII", 1},
};

} // namespace

Condition ConditionAt(Seq &s, size_t i, size_t leftEnd) {
  Condition cond;
  cond.operands.push_back({i, leftEnd});
  const size_t j = leftEnd;
  cond.next = j;
  if (j < s.size() && IsComparison(s[j])) {
    Arith right = ParseArith(s, j + 1);
    if (right.end > j + 1) cond.operands.push_back({j + 1, right.end});
    cond.next = std::max(right.end, j + 1);
    return cond;
  }
  const size_t k = j < s.size() && IsWord(s[j], "NOT") ? j + 1 : j;
  if (k < s.size() && IsWord(s[k], "BETWEEN")) {
    Arith low = ParseArith(s, k + 1);
    if (low.end > k + 1 && low.end < s.size() && IsWord(s[low.end], "AND")) {
      Arith high = ParseArith(s, low.end + 1);
      cond.operands.push_back({k + 1, low.end});
      if (high.end > low.end + 1) cond.operands.push_back({low.end + 1, high.end});
      cond.next = std::max(high.end, low.end + 1);
    }
  } else if (k + 1 < s.size() && IsWord(s[k], "IN") && s[k + 1].group) {
    cond.in = &s[k + 1];
    cond.next = k + 2;
  } else if (k < s.size() && IsWord(s[k], "LIKE")) {
    cond.like = true;
  }
  return cond;
}

void DatesAsText(Ctx &c, const Scope &sc, Seq &s) {
  auto isDate = [&](size_t b, size_t e) {
    return ExprDesc(c, sc, Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e)))
               .type == ORA_DATE;
  };
  // Arguments of the character functions, and what stands inside brackets.
  for (size_t i = 0; i < s.size(); ++i) {
    if (!s[i].group || IsSubquery(s[i])) continue;
    DatesAsText(c, sc, s[i].kids);
    if (i == 0 || !IsIdent(s[i - 1]) || (i > 1 && IsOp(s[i - 2], "."))) continue;
    const std::string fn = IdentName(s[i - 1]);
    for (const TextArgs &f : CharacterFunctions) {
      if (fn != f.fn) continue;
      std::vector<Seq> args = SplitTop(s[i].kids, ",");
      Seq rebuilt;
      for (size_t k = 0; k < args.size(); ++k) {
        Seq arg = std::move(args[k]);
        if ((f.args >> k & 1) && !arg.empty() && ExprDesc(c, sc, arg).type == ORA_DATE)
          WrapOperand(arg, 0, arg.size(), "TO_CHAR", {});
        if (k) rebuilt.push_back(MakeOp(",", false));
        rebuilt.insert(rebuilt.end(), arg.begin(), arg.end());
      }
      s[i].kids = std::move(rebuilt);
      break;
    }
  }
  // Operands of "||" and the left side of LIKE.
  for (size_t i = 0; i < s.size() && !c.err;) {
    const Arith a = ParseArith(s, i);
    if (a.end == i) {
      ++i;
      continue;
    }
    const size_t after = a.end < s.size() && IsWord(s[a.end], "NOT") ? a.end + 1 : a.end;
    const bool like = after < s.size() && IsWord(s[after], "LIKE") && a.terms.size() == 1;
    long gained = 0;
    for (size_t k = a.terms.size(); k-- > 0;) {
      const ArithTerm &t = a.terms[k];
      const bool cat =
          (k > 0 && a.ops[k - 1] == '|') || (k + 1 < a.terms.size() && a.ops[k] == '|');
      if (!(cat || like) || t.factors.size() != 1) continue;
      const ArithFactor &f = t.factors[0];
      if (isDate(f.b, f.e)) gained += WrapOperand(s, f.b, f.e, "TO_CHAR", {});
    }
    i = static_cast<size_t>(static_cast<long>(a.end) + gained);
  }
}

namespace {

// The conditions (and assignments) of s themselves; ConvertDateTexts.
void ConvertConditions(Ctx &c, const Scope &sc, Seq &s, bool assignments) {
  RewriteQuantified(c, s);
  for (size_t i = 0; i < s.size() && !c.err;) {
    const bool assignment =
        assignments && (i == 0 || IsWord(s[i - 1], "SET") || IsOp(s[i - 1], ","));
    Arith left = ParseArith(s, i);
    if (left.end == i) {
      if (s[i].group && !IsSubquery(s[i])) ConvertConditions(c, sc, s[i].kids, false);
      ++i;
      continue;
    }
    const size_t j = left.end;
    Condition cond = ConditionAt(s, i, j);
    std::vector<std::pair<size_t, size_t>> &operands = cond.operands;
    // (A comparison with a sub-query alone converts nothing.)
    if (operands.size() == 2 && operands[1].second == operands[1].first + 1 &&
        IsSubquery(s[operands[1].first]))
      operands.pop_back();
    const size_t next = cond.next;
    if (cond.in && !IsSubquery(*cond.in)) {
      // The list's items against the left operand, one at a time.
      Seq &list = cond.in->kids;
      const OraColumnDesc l =
          ExprDesc(c, sc, Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j)));
      std::vector<Seq> items = SplitTop(list, ",");
      Seq rebuilt;
      for (size_t n = 0; n < items.size(); ++n) {
        Seq item = std::move(items[n]);
        if (l.type == ORA_CHAR && IsTextLiteral(item, 0, item.size()) && !IsTextLiteral(s, i, j))
          PadLiteral(item[0], static_cast<size_t>(l.size));
        if (l.type == ORA_DATE && !item.empty()) {
          OraColumnDesc d = ExprDesc(c, sc, item);
          if (d.type == ORA_VARCHAR2 || d.type == ORA_CHAR) {
            const bool sp = item[0].tok.sp;
            item = Call("ora_date", std::move(item));
            item[0].tok.sp = sp;
          }
        }
        if (n) rebuilt.push_back(MakeOp(",", false));
        rebuilt.insert(rebuilt.end(), item.begin(), item.end());
      }
      list = std::move(rebuilt);
    }
    if (left.end == i + 1 && s[i].group && !IsSubquery(s[i]) && operands.size() == 1)
      ConvertConditions(c, sc, s[i].kids, false); // a bracketed condition
    // On past the operands looked at, where the wrapping moved them.
    const long gained = ConvertOperands(c, sc, s, operands, assignment);
    i = static_cast<size_t>(static_cast<long>(std::max(next, i + 1)) + gained);
  }
}

// ComparisonsInside below this many CASE expressions, calls and brackets,
// one inside the other; deeper the rewriting refuses the statement anyway.
constexpr int kMaxInsideDepth = 200;

// CASE ... END at s[b, e): its parts' comparisons.  Returns how many
// tokens s gained.
long CaseComparisons(Ctx &c, const Scope &sc, Seq &s, size_t b, size_t e, int depth);

void Inside(Ctx &c, const Scope &sc, Seq &s, int depth) {
  if (depth > kMaxInsideDepth) return;
  for (size_t i = 0; i < s.size() && !c.err; ++i) {
    if (IsWord(s[i], "CASE")) {
      const size_t e = OperandEnd(s, i);
      if (e == i) return; // no END: refused when rewritten
      i = static_cast<size_t>(static_cast<long>(e) + CaseComparisons(c, sc, s, i, e, depth)) - 1;
      continue;
    }
    if (!s[i].group || IsSubquery(s[i])) continue;
    const bool decode = i > 0 && IsWord(s[i - 1], "DECODE") && !(i > 1 && IsOp(s[i - 2], "."));
    if (!decode) {
      Inside(c, sc, s[i].kids, depth + 1);
      continue;
    }
    // DECODE(expr, search, result [, search, result]... [, default]).
    std::vector<Seq> args = SplitTop(s[i].kids, ",");
    std::vector<Seq *> searches;
    for (size_t k = 0; k < args.size(); ++k) {
      Inside(c, sc, args[k], depth + 1);
      if (k % 2 == 1 && k + 1 < args.size()) searches.push_back(&args[k]);
    }
    PadCompared(c, sc, args[0], searches);
    Seq rebuilt;
    for (size_t k = 0; k < args.size(); ++k) {
      if (k) rebuilt.push_back(MakeOp(",", false));
      rebuilt.insert(rebuilt.end(), args[k].begin(), args[k].end());
    }
    s[i].kids = std::move(rebuilt);
  }
}

long CaseComparisons(Ctx &c, const Scope &sc, Seq &s, size_t b, size_t e, int depth) {
  std::vector<CasePart> parts;
  if (!CaseParts(s, b, e, &parts)) return 0; // refused when rewritten
  std::vector<Seq> texts;
  for (const CasePart &p : parts)
    texts.emplace_back(s.begin() + static_cast<long>(p.b), s.begin() + static_cast<long>(p.e));
  const bool simple = parts[0].role == 'o';
  std::vector<Seq *> values;
  for (size_t k = 0; k < parts.size(); ++k) {
    Inside(c, sc, texts[k], depth + 1);
    if (parts[k].role != 'w') continue;
    if (simple)
      values.push_back(&texts[k]);
    else
      ConvertConditions(c, sc, texts[k], false);
  }
  if (simple) PadCompared(c, sc, texts[0], values);
  const Seq out = CaseOfParts(s, b, e, parts, std::move(texts));
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  s.insert(s.begin() + static_cast<long>(b), out.begin(), out.end());
  return static_cast<long>(out.size()) - static_cast<long>(e - b);
}

} // namespace

void ComparisonsInside(Ctx &c, const Scope &sc, Seq &s) { Inside(c, sc, s, 0); }

void ConvertDateTexts(Ctx &c, const Scope &sc, Seq &s, bool assignments) {
  ComparisonsInside(c, sc, s);
  ConvertConditions(c, sc, s, assignments);
}

void RewriteExpr(Ctx &c, Seq &s) {
  RewriteQuantified(c, s);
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
    if (!after_dot && IsIdent(n) && RewriteRoutineCall(c, s, i)) continue;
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
    if (!after_dot && IsIdent(n) && RewriteSequenceRef(c, s, i)) {
      ++i; // past the call's name; its group follows
      continue;
    }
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
  ArithRuns(c, s);
}

} // namespace oradict
