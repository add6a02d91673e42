// SQL tokens: words, numbers, strings, quoted names, variables, punctuation.
#include "dbtokens.h"

#include "asciicase.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <initializer_list>

namespace dbc {

namespace {

bool wordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '#' || u >= 0x80;
}

// End of a quoted run starting at pos (quote q, doubled to escape).
size_t quotedEnd(std::string_view s, size_t pos, char q) {
  size_t i = pos + 1;
  while (i < s.size()) {
    if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    i++;
  }
  return s.size();
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool asciiWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

bool blank(char c, const TokenOptions &opt) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         (c == '\v' && opt.verticalTabBlank);
}

size_t alnumRunEnd(std::string_view s, size_t i) {
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) i++;
  return i;
}

// Digits, an optional point and digits, an optional exponent that counts
// only when digits follow it.
size_t plainNumberEnd(std::string_view s, size_t i) {
  while (i < s.size() && digit(s[i])) i++;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && digit(s[i])) i++;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) j++;
    if (j < s.size() && digit(s[j])) {
      i = j;
      while (i < s.size() && digit(s[i])) i++;
    }
  }
  return i;
}

// End of a "(+)" at i, blanks or tabs inside; 0 when there is none.
size_t outerJoinEnd(std::string_view s, size_t i) {
  size_t j = i + 1;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) j++;
  if (j >= s.size() || s[j] != '+') return 0;
  j++;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) j++;
  return j < s.size() && s[j] == ')' ? j + 1 : 0;
}

bool twoCharOperator(char a, char b, std::string_view pairs) {
  if (pairs.empty())
    return std::string_view("<>!=*").find(a) != std::string_view::npos &&
           std::string_view("=><*").find(b) != std::string_view::npos;
  for (size_t k = 0; k + 1 < pairs.size(); k += 2)
    if (pairs[k] == a && pairs[k + 1] == b) return true;
  return false;
}

} // namespace

std::vector<Token> tokenize(std::string_view s, const TokenOptions &opt) {
  std::vector<Token> out;
  // About one token in three bytes (an INSERT of short values has one in two
  // or three): a long text grows its vector seldom.
  out.reserve(std::min<size_t>(s.size() / 3 + 4, size_t{1} << 20));
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    size_t start = i;
    Token::Kind kind;
    if (blank(c, opt)) {
      while (i < s.size() && blank(s[i], opt)) i++;
      kind = Token::Blank;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      size_t nl = s.find('\n', i);
      i = nl == std::string_view::npos ? s.size() : nl + 1;
      kind = Token::Comment;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      kind = Token::Comment;
    } else if (c == '\'') {
      i = quotedEnd(s, i, '\'');
      kind = Token::String;
    } else if (c == '"') {
      if (opt.namesUndoubled) {
        size_t end = s.find('"', i + 1);
        i = end == std::string_view::npos ? s.size() : end + 1;
      } else {
        i = quotedEnd(s, i, '"');
      }
      kind = opt.doubleQuoteIsString ? Token::String : Token::Name;
    } else if (c == '[' && opt.bracketNames) {
      size_t end = s.find(']', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
      kind = Token::Name;
    } else if (c == '@' && opt.atVariables) {
      i++;
      if (i < s.size() && s[i] == '@') i++;
      while (i < s.size() && wordChar(s[i])) i++;
      kind = Token::Variable;
    } else if (digit(c) || (c == '.' && i + 1 < s.size() && digit(s[i + 1]))) {
      i = opt.plainNumbers ? plainNumberEnd(s, i) : alnumRunEnd(s, i);
      kind = Token::Number;
    } else if (opt.asciiWords ? std::isalpha(static_cast<unsigned char>(c)) != 0 : wordChar(c)) {
      while (i < s.size() && (opt.asciiWords ? asciiWordChar(s[i]) : wordChar(s[i]))) i++;
      kind = Token::Word;
    } else if (c == ':' && opt.colonMarkers && i + 1 < s.size() && asciiWordChar(s[i + 1])) {
      i++;
      while (i < s.size() && asciiWordChar(s[i])) i++;
      kind = Token::Variable;
    } else if (size_t m; c == '(' && opt.outerJoinMark && (m = outerJoinEnd(s, i)) != 0) {
      i = m;
      kind = Token::Punct;
    } else {
      i++;
      // Two-character operators stay whole.
      if (i < s.size() && twoCharOperator(c, s[i], opt.operators)) i++;
      kind = Token::Punct;
    }
    out.push_back({kind, start, i - start});
  }
  return out;
}

bool isWord(std::string_view sql, const Token &t, std::string_view w) {
  return t.kind == Token::Word && t.len == w.size() &&
         strncasecmp(sql.data() + t.pos, w.data(), w.size()) == 0;
}

bool isWordAt(std::string_view sql, const Token *t, std::string_view w) {
  return t && t->kind == Token::Word && isWord(sql, *t, w);
}

bool isPunctAt(std::string_view sql, const Token *t, char c) {
  return t && t->kind == Token::Punct && t->len == 1 && sql[t->pos] == c;
}

namespace {

// Whether text holds word, letters of either case alike. (A word that ends
// in a character without a case is looked for by that character.)
bool holdsBlind(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  auto blindEq = [](char a, char b) { return AsciiLower(a) == AsciiLower(b); };
  const char last = word.back();
  if (AsciiLower(last) != last || (last >= 'a' && last <= 'z'))
    return std::search(text.begin(), text.end(), word.begin(), word.end(), blindEq) != text.end();
  const size_t before = word.size() - 1;
  for (size_t at = before; at < text.size();) {
    const void *hit = std::memchr(text.data() + at, last, text.size() - at);
    if (!hit) return false;
    at = static_cast<size_t>(static_cast<const char *>(hit) - text.data());
    if (std::equal(word.begin(), word.end() - 1,
                   text.begin() + static_cast<std::ptrdiff_t>(at - before), blindEq))
      return true;
    at++;
  }
  return false;
}

} // namespace

std::string internalCall(std::string_view sql, const TokenOptions &opt, std::string_view prefix) {
  // Cheap test first: most texts never hold the prefix.
  if (!holdsBlind(sql, prefix)) return {};
  auto blindEq = [](char a, char b) { return AsciiLower(a) == AsciiLower(b); };
  std::vector<Token> t;
  for (const Token &k : tokenize(sql, opt))
    if (k.kind != Token::Blank && k.kind != Token::Comment) t.push_back(k);
  auto punct = [&](size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Punct && t[i].len == 1 && sql[t[i].pos] == c;
  };
  auto ident = [&](size_t i) { return t[i].kind == Token::Word || t[i].kind == Token::Name; };
  auto wordIn = [&](size_t i, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (isWord(sql, t[i], w)) return true;
    return false;
  };
  // Whether a name starting at token b is one the statement gives an object
  // (no expression stands there).
  auto objectName = [&](size_t b) {
    if (b == 0 || punct(b - 1, ';')) return true;
    if (wordIn(b - 1, {"table", "into", "insert", "view", "procedure", "proc", "function",
                       "trigger", "references", "exec", "execute", "join", "with", "begin"}))
      return true;
    // CREATE INDEX i ON t (...), GRANT privilege ON t (columns).
    return b >= 3 && isWord(sql, t[b - 1], "on") && ident(b - 2) &&
           (isWord(sql, t[b - 3], "index") ||
            wordIn(b - 2, {"select", "insert", "update", "delete", "references", "all",
                           "privileges", "execute"}));
  };
  for (size_t i = 0; i < t.size(); i++) {
    if (!ident(i) || !punct(i + 1, '(')) continue;
    std::string_view name = t[i].text(sql);
    if (t[i].kind == Token::Name && name.size() >= 2) name = name.substr(1, name.size() - 2);
    if (name.size() < prefix.size() ||
        !std::equal(prefix.begin(), prefix.end(), name.begin(), blindEq))
      continue;
    // The start of the qualified name (db..t, owner.t) it ends.
    size_t b = i;
    while (b > 0 && punct(b - 1, '.')) {
      b--;
      if (b > 0 && ident(b - 1)) b--;
    }
    if (!objectName(b)) return std::string(name);
  }
  return {};
}

namespace {

// Whether the first words of a statement (at most four, up to its first
// token that is no word) begin a PL/SQL unit.
bool unitWords(const std::vector<std::string_view> &words) {
  auto word = [&](size_t k, std::string_view w) {
    return k < words.size() && words[k].size() == w.size() &&
           strncasecmp(words[k].data(), w.data(), w.size()) == 0;
  };
  if (word(0, "BEGIN") || word(0, "DECLARE")) return true;
  if (!word(0, "CREATE")) return false;
  size_t k = word(1, "OR") && word(2, "REPLACE") ? 3 : 1;
  return word(k, "PROCEDURE") || word(k, "FUNCTION") || word(k, "PACKAGE") || word(k, "TRIGGER");
}

// The first words of the statement whose tokens begin at t.
std::vector<std::string_view> firstWords(std::string_view sql, std::vector<Token>::const_iterator t,
                                         std::vector<Token>::const_iterator end) {
  std::vector<std::string_view> words;
  for (; t != end && words.size() < 4; ++t) {
    if (t->kind == Token::Blank || t->kind == Token::Comment) continue;
    if (t->kind != Token::Word) break;
    words.push_back(t->text(sql));
  }
  return words;
}

} // namespace

bool beginsPlsqlUnit(std::string_view sql, const TokenOptions &opt) {
  std::vector<Token> tokens = tokenize(sql, opt);
  return unitWords(firstWords(sql, tokens.begin(), tokens.end()));
}

std::vector<std::string> splitScript(std::string_view s, const ScriptOptions &opt) {
  std::vector<Token> tokens = tokenize(s, opt.tokens);
  // What leaves the text: a cut that ends a statement (';', an end line) or
  // a dropped comment. Cuts come in order of position.
  struct Cut {
    size_t pos, end;
    bool ends;
  };
  std::vector<Cut> cuts;
  auto inside = [&](size_t pos) { // pos lies within a quote or a comment
    auto t = std::upper_bound(tokens.begin(), tokens.end(), pos,
                              [](size_t p, const Token &k) { return p < k.pos; });
    if (t == tokens.begin()) return false;
    --t;
    return t->pos < pos && t->kind != Token::Blank;
  };
  // Lines holding only the end word, where they begin outside quotes and
  // comments. Such a line holds no ';' and no comment.
  if (!opt.endLine.empty()) {
    for (size_t ls = 0; ls < s.size();) {
      size_t nl = s.find('\n', ls);
      size_t e = nl == std::string_view::npos ? s.size() : nl + 1;
      std::string_view line = s.substr(ls, e - ls);
      size_t b = line.find_first_not_of(" \t\r\n\f");
      size_t l = line.find_last_not_of(" \t\r\n\f");
      if (b != std::string_view::npos && l - b + 1 == opt.endLine.size() &&
          strncasecmp(line.data() + b, opt.endLine.data(), opt.endLine.size()) == 0 && !inside(ls))
        cuts.push_back({ls, e, true});
      ls = e;
    }
  }
  size_t lines = cuts.size();
  for (const Token &t : tokens) {
    if (opt.semicolons && t.kind == Token::Punct && s[t.pos] == ';') {
      cuts.push_back({t.pos, t.pos + 1, true});
    } else if (opt.dropComments && t.kind == Token::Comment) {
      size_t end = t.pos + t.len;
      if (s[t.pos] == '-' && s[end - 1] == '\n') end--;
      cuts.push_back({t.pos, end, false});
    }
  }
  std::inplace_merge(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(lines), cuts.end(),
                     [](const Cut &x, const Cut &y) { return x.pos < y.pos; });
  if (opt.plsqlUnits) {
    // The ';'s inside a unit are its own: only its end line ends it.
    auto unitAt = [&](size_t from) {
      auto t = std::lower_bound(tokens.begin(), tokens.end(), from,
                                [](const Token &k, size_t p) { return k.pos < p; });
      return unitWords(firstWords(s, t, tokens.end()));
    };
    std::vector<Cut> kept;
    size_t start = 0;
    bool unit = false, known = false;
    for (const Cut &c : cuts) {
      bool semicolon = c.ends && c.end == c.pos + 1 && s[c.pos] == ';';
      if (semicolon && !known) {
        unit = unitAt(start);
        known = true;
      }
      if (semicolon && unit) continue; // stays in the unit's text
      kept.push_back(c);
      if (c.ends) {
        start = c.end;
        known = unit = false;
      }
    }
    cuts = std::move(kept);
  }
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    bool any = false;
    for (const Token &t : tokenize(cur, opt.tokens))
      if (t.kind != Token::Blank && t.kind != Token::Comment) any = true;
    if (any) {
      if (opt.trim) {
        size_t b = cur.find_first_not_of(" \t\r\n\f");
        size_t e = cur.find_last_not_of(" \t\r\n\f");
        cur = cur.substr(b, e - b + 1);
      }
      out.push_back(std::move(cur));
    }
    cur.clear();
  };
  size_t at = 0;
  for (const Cut &c : cuts) {
    cur.append(s.substr(at, c.pos - at));
    at = c.end;
    if (c.ends) flush();
  }
  cur.append(s.substr(at));
  flush();
  return out;
}

} // namespace dbc
