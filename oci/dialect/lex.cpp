// Tokenizer of Oracle statement texts and the small helpers every file of
// the module shares.  The tokenizer knows literals, quoted names, comments,
// numbers, names holding '#' and '$', bind markers and the outer-join mark
// "(+)", which it keeps as one token.
#include "oradict_int.h"
#include "dbcore.h"
#include "dbtokens.h"
#include "oraerror.h"

#include <cassert>
#include <cstring>

namespace oradict {

// Oracle's lexical rules over the database core's tokenizer.
const dbc::TokenOptions &OracleTokens() {
  // The options are built once, on the first call, and every later call returns the same object.
  static const dbc::TokenOptions opt = [] {
    dbc::TokenOptions o;
    o.colonMarkers = true;
    o.outerJoinMark = true;
    o.asciiWords = true;
    o.plainNumbers = true;
    o.namesUndoubled = true;
    o.verticalTabBlank = true;
    o.operators = "||<=>=<>!=^==>:=";
    return o;
  }();
  return opt;
}

// Whether a string token ends with its closing quote: quotes inside come in
// doubled pairs, so the run of quotes that ends a closed literal is odd.
static bool LiteralClosed(std::string_view t) {
  // Runs of quotes are counted from the end, never reaching the opening quote. For 'it''s' the run
  // is 1, which is odd, so it is closed. For ''' the run is 2, so it is still open. For '' the run
  // is 1, so the empty literal is closed.
  size_t run = 0;
  while (run + 1 < t.size() && t[t.size() - 1 - run] == '\'') ++run;
  return run % 2 == 1;
}

// Blanks and comments are dropped. Their presence is kept as the sp flag of the next token, so
// rendering can restore one blank there. Returns 0 or the first error code; on error, out may
// already hold some tokens.
static int LexFlat(std::string_view t, std::vector<Tok> *out) {
  bool sp = false;
  for (const dbc::Token &d : dbc::tokenize(t, OracleTokens())) {
    std::string_view text = d.text(t);
    Tok k;
    switch (d.kind) {
    case dbc::Token::Blank:
    case dbc::Token::Comment: sp = true; continue;
    case dbc::Token::String:
      if (!LiteralClosed(text)) return ora::ErrUnterminatedString;
      k.kind = TokKind::Str;
      break;
    case dbc::Token::Name:
      // A quoted name must end in its closing quote and hold at least one character, so "" is
      // refused.
      if (text.size() < 2 || text.back() != '"') return ora::ErrMissingQuote;
      if (text.size() == 2) return ora::ErrEmptyIdentifier;
      k.kind = TokKind::QIdent;
      break;
    case dbc::Token::Number: k.kind = TokKind::Num; break;
    case dbc::Token::Word: k.kind = TokKind::Word; break;
    case dbc::Token::Variable: k.kind = TokKind::Param; break;
    case dbc::Token::Punct: k.kind = TokKind::Op; break;
    }
    k.sp = sp;
    sp = false;
    // The outer-join mark reads the same whatever blanks it holds.
    k.text = text.size() > 1 && text.front() == '(' ? "(+)" : std::string(text);
    out->push_back(std::move(k));
  }
  return 0;
}

// Parentheses nest at most this deep; the rewriting recurses over them.
const int kMaxDepth = 100;

// Builds a tree from the flat tokens. *pos is shared through the recursion and advances past each
// token consumed. A group node keeps its '(' token, so its sp flag survives. A ")" at the top
// level is ErrNotEnded. Running out of tokens inside a group is ErrMissingRightParen.
static int Build(const std::vector<Tok> &toks, size_t *pos, Seq *out, int depth) {
  bool inner = depth > 0;
  while (*pos < toks.size()) {
    const Tok &k = toks[*pos];
    ++*pos;
    if (k.kind == TokKind::Op && k.text == "(") {
      // This limit bounds the recursion here and in the code that rewrites the tree.
      if (depth >= kMaxDepth) return ora::ErrRecursive;
      Node g;
      g.group = true;
      g.tok = k;
      int rc = Build(toks, pos, &g.kids, depth + 1);
      if (rc) return rc;
      out->push_back(std::move(g));
    } else if (k.kind == TokKind::Op && k.text == ")") {
      if (!inner) return ora::ErrNotEnded;
      return 0;
    } else {
      Node n;
      n.tok = k;
      out->push_back(std::move(n));
    }
  }
  return inner ? ora::ErrMissingRightParen : 0;
}

int Lex(std::string_view text, Seq *out) {
  std::vector<Tok> toks;
  int rc = LexFlat(text, &toks);
  if (rc) return rc;
  size_t pos = 0;
  return Build(toks, &pos, out, 0);
}

// Two such tokens printed with nothing between them would merge into one, so rendering separates
// them. Groups never count.
static bool Wordish(const Node &n) {
  if (n.group) return false;
  TokKind k = n.tok.kind;
  return k == TokKind::Word || k == TokKind::QIdent || k == TokKind::Str || k == TokKind::Num ||
         k == TokKind::Param;
}

static void RenderInto(const Seq &s, std::string *o) {
  const Node *prev = nullptr;
  for (const Node &n : s) {
    // A blank is written only where the source had one, and never at the very start of the output.
    // The check is on the whole output, so a blank may follow a group's '('. Tokens built with sp
    // false still get a blank between two wordish ones: a then b renders "a b", while f then a
    // group stays "f(x)".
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
  // The node is copied, so clearing the leading blank leaves the caller's node unchanged.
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

// A group carries the same "(" Op token that Build gives its groups, so Render and the Is* tests
// treat both alike.
Node MakeGroup(Seq kids, bool sp) {
  Node n;
  n.group = true;
  n.tok.kind = TokKind::Op;
  n.tok.text = "(";
  n.tok.sp = sp;
  n.kids = std::move(kids);
  return n;
}

// Only the token's text is uppercased, so w must be given in uppercase to ever match.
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

// A quoted name keeps its case without the outer quotes ("Mixed" gives Mixed). Anything else is
// uppercased (emp gives EMP).
std::string OraFoldName(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    return std::string(name.substr(1, name.size() - 2));
  return AsciiUpper(name);
}

namespace oradict {

// Inner quotes are doubled: a"b becomes "a""b".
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

// A '~' is put before each lowercase letter and before each '~'. For example, Emp~1 becomes
// E~m~p~~1, and DecodeName turns that back into Emp~1.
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
    // Each '~' is dropped and the character after it is kept as it is. A '~' at the very end has
    // nothing after it and stays.
    if (stored[i] == '~' && i + 1 < stored.size()) ++i;
    r.push_back(stored[i]);
  }
  return r;
}

std::string StoredKey(const std::string &owner, const std::string &name) {
  return EncodeName(owner) + "." + EncodeName(name);
}

std::string StoredName(const std::string &owner, const std::string &name) {
  return QuoteIdent(StoredKey(owner, name));
}

std::string LiteralValue(const std::string &t) {
  std::string r;
  // The outer quotes are skipped and each doubled quote inside is kept once: 'it''s' gives it's.
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    r.push_back(t[i]);
    if (t[i] == '\'' && i + 1 < t.size() - 1 && t[i + 1] == '\'') ++i;
  }
  return r;
}

// Returns the first column of the first row. The arguments are bound as texts from parameter 1. A
// failed prepare and an empty result both return "", and only *found tells them apart.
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

// Returns code, so a caller can write return Fail(...). The message is the code's text with detail
// appended.
int Fail(std::string *message, int code, const std::string &detail) {
  if (message) {
    *message = ora::errorMessage(code);
    if (!detail.empty()) *message += detail;
  }
  return code;
}

} // namespace oradict
