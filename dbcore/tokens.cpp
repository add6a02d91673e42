// SQL tokens: words, numbers, strings, quoted names, variables, punctuation.
#include "dbtokens.h"

#include <strings.h>

#include <cctype>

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

} // namespace

std::vector<Token> tokenize(std::string_view s, const TokenOptions &opt) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    size_t start = i;
    Token::Kind kind;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      while (i < s.size() &&
             (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f'))
        i++;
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
      i = quotedEnd(s, i, '"');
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
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) i++;
      kind = Token::Number;
    } else if (wordChar(c)) {
      while (i < s.size() && wordChar(s[i])) i++;
      kind = Token::Word;
    } else {
      i++;
      // Two-character operators stay whole.
      if (i < s.size() && std::string_view("<>!=*").find(c) != std::string_view::npos &&
          std::string_view("=><*").find(s[i]) != std::string_view::npos)
        i++;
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

} // namespace dbc
