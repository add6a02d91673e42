// Tokenizer of Oracle statement texts and the small helpers every file of
// the module shares.  The tokenizer knows literals, quoted names, comments,
// numbers, names holding '#' and '$', bind markers and the outer-join mark
// "(+)", which it keeps as one token.
#include "oradict_int.h"
#include "dbcore.h"
#include "oraerror.h"

#include <cassert>
#include <cctype>
#include <cstring>

namespace oradict {

// Turns a statement text into a tree of tokens, with each parenthesised run nested as a group, and
// writes such a tree back as text; the rest are shared helpers for names, literals, lookups and
// errors. LexFlat makes a flat token list and records for each token whether blanks or a comment
// came before it. Build nests that list at each "(" up to kMaxDepth, and Lex runs the two in
// order. RenderInto puts one blank where the source had space, or where two word-like tokens would
// otherwise run together.
static bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
static bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

static int LexFlat(std::string_view t, std::vector<Tok> *out) {
  size_t i = 0, n = t.size();
  bool sp = false;
  while (i < n) {
    char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      sp = true;
      ++i;
      continue;
    }
    // The comment stops before its line end, which the blank branch then consumes.
    if (c == '-' && i + 1 < n && t[i + 1] == '-') {
      while (i < n && t[i] != '\n') ++i;
      sp = true;
      continue;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '*') {
      size_t e = t.find("*/", i + 2);
      // An unclosed block comment takes the rest of the text and gives no error.
      i = (e == std::string_view::npos) ? n : e + 2;
      sp = true;
      continue;
    }
    Tok k;
    k.sp = sp;
    sp = false;
    size_t s = i;
    // Quoted tokens keep their quotes in text. A doubled quote is an escape only inside a literal;
    // inside a double-quoted name it ends the name.
    if (c == '\'' || c == '"') {
      ++i;
      for (;;) {
        if (i >= n) return c == '\'' ? 1756 : 1740;
        if (t[i] == c) {
          if (c == '\'' && i + 1 < n && t[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      k.kind = c == '\'' ? TokKind::Str : TokKind::QIdent;
      if (k.kind == TokKind::QIdent && i - s == 2) return 1741; // zero-length name
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(t[i + 1])))) {
      while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
      // The exponent is taken only if a digit follows E and its optional sign. For "1e+", the
      // tokens are Num "1", Word "e" and Op "+".
      if (i < n && t[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
      }
      if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(t[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        }
      }
      k.kind = TokKind::Num;
    } else if (IsNameStart(c)) {
      while (i < n && IsNameChar(t[i])) ++i;
      k.kind = TokKind::Word;
    } else if (c == ':' && i + 1 < n && IsNameChar(t[i + 1])) {
      ++i;
      while (i < n && IsNameChar(t[i])) ++i;
      k.kind = TokKind::Param;
    } else if (c == '(') {
      // "(+)" with optional blanks inside is the outer-join mark.
      size_t j = i + 1;
      while (j < n && (t[j] == ' ' || t[j] == '\t')) ++j;
      // Only spaces and tabs may sit inside the mark, so a line break leaves "(" as an ordinary
      // parenthesis. The text is normalised to "(+)", and this path pushes its own token, skipping
      // the slice assignment below.
      if (j < n && t[j] == '+') {
        size_t m = j + 1;
        while (m < n && (t[m] == ' ' || t[m] == '\t')) ++m;
        if (m < n && t[m] == ')') {
          k.kind = TokKind::Op;
          k.text = "(+)";
          out->push_back(k);
          i = m + 1;
          continue;
        }
      }
      ++i;
      k.kind = TokKind::Op;
    } else {
      // Two-character operators are tried first. Any other character, known or not, becomes a
      // one-character Op.
      static const char *two[] = {"||", "<=", ">=", "<>", "!=", "^=", "=>", ":="};
      k.kind = TokKind::Op;
      bool done = false;
      for (const char *op : two) {
        if (i + 1 < n && t[i] == op[0] && t[i + 1] == op[1]) {
          i += 2;
          done = true;
          break;
        }
      }
      if (!done) ++i;
    }
    // Only the "(+)" path sets text earlier; every other token takes its exact source slice.
    if (k.text.empty()) k.text.assign(t.substr(s, i - s));
    out->push_back(std::move(k));
  }
  return 0;
}

// Parentheses nest at most this deep; the rewriting recurses over them.
const int kMaxDepth = 100;

// Consumes tokens from *pos until the matching ")" when depth > 0, or until the end when depth is
// 0. A group node keeps its "(" token, and with it the leading-space flag, but not the ")"; its
// kids hold what lies between.
static int Build(const std::vector<Tok> &toks, size_t *pos, Seq *out, int depth) {
  bool inner = depth > 0;
  while (*pos < toks.size()) {
    const Tok &k = toks[*pos];
    ++*pos;
    if (k.kind == TokKind::Op && k.text == "(") {
      // Opening a group while already kMaxDepth deep fails, so at most 100 levels nest.
      if (depth >= kMaxDepth) return 604;
      Node g;
      g.group = true;
      g.tok = k;
      int rc = Build(toks, pos, &g.kids, depth + 1);
      if (rc) return rc;
      out->push_back(std::move(g));
    } else if (k.kind == TokKind::Op && k.text == ")") {
      if (!inner) return 933; // SQL command not properly ended
      return 0;
    } else {
      Node n;
      n.tok = k;
      out->push_back(std::move(n));
    }
  }
  // Running out of tokens inside a group means a "(" was never closed.
  return inner ? 907 : 0; // missing right parenthesis
}

// On a Build error, out keeps the top-level nodes finished before it.
int Lex(std::string_view text, Seq *out) {
  std::vector<Tok> toks;
  int rc = LexFlat(text, &toks);
  if (rc) return rc;
  size_t pos = 0;
  return Build(toks, &pos, out, 0);
}

// These are the tokens that would fuse if written with no blank between them. Groups and operators
// never need one.
static bool Wordish(const Node &n) {
  if (n.group) return false;
  TokKind k = n.tok.kind;
  return k == TokKind::Word || k == TokKind::QIdent || k == TokKind::Str || k == TokKind::Num ||
         k == TokKind::Param;
}

static void RenderInto(const Seq &s, std::string *o) {
  const Node *prev = nullptr;
  for (const Node &n : s) {
    // A leading blank is dropped only when o is still empty. A nested group's first kid keeps it,
    // because "(" is already written, so "( a )" renders as "( a)". prev restarts in each nested
    // call.
    bool blank = n.tok.sp && !o->empty();
    if (!blank && prev && Wordish(*prev) && Wordish(n)) blank = true;
    if (blank) o->push_back(' ');
    if (n.group) {
      o->push_back('(');
      RenderInto(n.kids, o);
      o->push_back(')');
    } else {
      o->append(n.tok.text);
    }
    prev = &n;
  }
}

std::string Render(const Seq &s) {
  std::string o;
  RenderInto(s, &o);
  return o;
}

std::string RenderNode(const Node &n) {
  Seq s{n};
  s[0].tok.sp = false;
  return Render(s);
}

Node MakeWord(std::string text, bool sp) {
  Node n;
  n.tok.kind = TokKind::Word;
  n.tok.text = std::move(text);
  n.tok.sp = sp;
  return n;
}

Node MakeOp(std::string text, bool sp) {
  Node n;
  n.tok.kind = TokKind::Op;
  n.tok.text = std::move(text);
  n.tok.sp = sp;
  return n;
}

// The node carries a "(" token like one from Build, yet IsOp(n, "(") is false for it because group
// is set.
Node MakeGroup(Seq kids, bool sp) {
  Node n;
  n.group = true;
  n.tok.kind = TokKind::Op;
  n.tok.text = "(";
  n.tok.sp = sp;
  n.kids = std::move(kids);
  return n;
}

// w must already be upper case, because only the node's text is folded. IsWord(n, "select") never
// matches.
bool IsWord(const Node &n, std::string_view w) {
  if (n.group || n.tok.kind != TokKind::Word || n.tok.text.size() != w.size()) return false;
  for (size_t i = 0; i < w.size(); ++i)
    if (AsciiUpper(n.tok.text[i]) != w[i]) return false;
  return true;
}

bool IsOp(const Node &n, std::string_view op) {
  return !n.group && n.tok.kind == TokKind::Op && n.tok.text == op;
}

bool IsIdent(const Node &n) {
  return !n.group && (n.tok.kind == TokKind::Word || n.tok.kind == TokKind::QIdent);
}

std::string IdentName(const Node &n) {
  assert(n.tok.kind != TokKind::QIdent || n.tok.text.size() > 2);
  return OraFoldName(n.tok.text);
}

} // namespace oradict

// Quoted names keep their case without the quotes, and others are upper-cased. So abc and "ABC"
// fold alike, while "abc" does not.
std::string OraFoldName(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    return std::string(name.substr(1, name.size() - 2));
  return AsciiUpper(name);
}

namespace oradict {

// Each embedded quote is doubled, so a"b becomes "a""b".
std::string QuoteIdent(const std::string &s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"') r.push_back('"');
    r.push_back(c);
  }
  r.push_back('"');
  return r;
}

std::string QuoteLiteral(const std::string &s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r.push_back('\'');
    r.push_back(c);
  }
  r.push_back('\'');
  return r;
}

// Each '~' and each lowercase letter gets a '~' before it, so "Emp~x" becomes "E~m~p~~~x".
// DecodeName drops each marking '~' and keeps the character after it.
std::string EncodeName(const std::string &name) {
  std::string r;
  for (char c : name) {
    if (c == '~' || (c >= 'a' && c <= 'z')) r.push_back('~');
    r.push_back(c);
  }
  return r;
}

std::string DecodeName(const std::string &stored) {
  std::string r;
  for (size_t i = 0; i < stored.size(); ++i) {
    // A '~' at the very end is kept as is.
    if (stored[i] == '~' && i + 1 < stored.size()) ++i;
    r.push_back(stored[i]);
  }
  return r;
}

std::string StoredKey(const std::string &owner, const std::string &name) {
  return EncodeName(owner) + "." + EncodeName(name);
}

// The key holds '.' and '~' marks, so it is wrapped as one quoted identifier.
std::string StoredName(const std::string &owner, const std::string &name) {
  return QuoteIdent(StoredKey(owner, name));
}

// Takes a literal token's text with its quotes and returns the value. The outer quotes are
// skipped, and each doubled quote yields one, so 'it''s' gives it's.
std::string LiteralValue(const std::string &t) {
  std::string r;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    r.push_back(t[i]);
    if (t[i] == '\'' && i + 1 < t.size() - 1 && t[i + 1] == '\'') ++i;
  }
  return r;
}

// Binds args to parameters 1 to n in order and returns the first column of the first row. An empty
// result can mean a failed prepare, no row or an empty value. found, when given, is true only when
// a row came back.
std::string QueryText(sqlite3 *db, const std::string &sql, const std::vector<std::string> &args,
                      bool *found) {
  if (found) *found = false;
  dbc::Statement st(db, sql);
  if (!st.isPrepared()) return "";
  for (size_t i = 0; i < args.size(); ++i) st.bindText(static_cast<int>(i + 1), args[i]);
  if (!st.next()) return "";
  if (found) *found = true;
  return std::string(st.text(0));
}

// Sets message to the standard text for code with detail appended, and returns code unchanged for
// use in a return statement.
int Fail(std::string *message, int code, const std::string &detail) {
  if (message) {
    *message = ora::errorMessage(code);
    if (!detail.empty()) *message += detail;
  }
  return code;
}

} // namespace oradict
