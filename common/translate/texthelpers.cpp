// Text helpers of the translation engine: case mapping, the keyword prefix
// test, backslash removal, LIKE matching, reference normalising and the small
// scanning predicates that every walker of statement text shares.
#include <cstring>
#include <string>

#include "translate_int.h"

static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Upper-cases the string in place and returns the same pointer; a null pointer is passed straight
// back.
char *QelUp(char *text) {
  if (text == nullptr) return nullptr;
  for (char *p = text; *p; ++p) *p = AsciiUpper(*p);
  return text;
}

char *QelDown(char *text) {
  if (text == nullptr) return nullptr;
  for (char *p = text; *p; ++p) *p = AsciiLower(*p);
  return text;
}

// Compares case-blind only up to the end of the shorter string, so "UPDATE t SET x=1" against
// "UPDATE" gives 0; the statement scan relies on this to test a statement's first word.
int QelStrCmp(const char *left, const char *right) {
  for (; *left && *right; ++left, ++right) {
    int diff = int(static_cast<signed char>(AsciiUpper(*left))) -
               int(static_cast<signed char>(AsciiUpper(*right)));
    if (diff != 0) return diff;
  }
  return 0;
}

// Stops at the end of either text or at a NUL in text, so a text shorter than word still gives
// true: "SEL" begins with "SELECT".
bool QelBeginsWith(std::string_view text, std::string_view word) {
  for (size_t k = 0; k < text.size() && k < word.size() && text[k] != '\0'; k++)
    if (AsciiUpper(text[k]) != AsciiUpper(word[k])) return false;
  return true;
}

bool QelWordAt(std::string_view text, size_t i, std::string_view word) {
  // The word must not follow a letter and must be followed by a blank; a word that ends the text
  // never matches.
  if (i > 0 && i <= text.size() && AsciiIsLetter(text[i - 1])) return false;
  return QelHasKeyword(text, i, word) && i + word.size() < text.size() &&
         QelIsBlank(text[i + word.size()]);
}

// Outside quotes a backslash is dropped and the next character is kept as written, so an escaped
// quote never toggles the quote state; inside quotes both are kept. The result is never longer
// than the input, which lets it be copied back over text.
char *QelDelSlash(char *text) {
  std::string work;
  work.reserve(std::strlen(text) + 1);
  QelQuotes quotes;
  for (const char *p = text; *p; ++p) {
    char c = *p;
    if (c == '"' || c == '\'') {
      quotes.step(c);
    } else if (c == '\\') {
      if (!quotes.outside()) work += c;
      if (p[1] == '\0') break;
      work += *++p;
      continue;
    }
    work += c;
  }
  std::memcpy(text, work.c_str(), work.size() + 1);
  return text;
}

// Walks pattern and text together: '%' sets pending, and the next literal is then searched for
// with strchr. Example: "a%c" on "abc" matches 'a', sets pending, misses 'b', finds 'c' in "bc",
// and both ends are reached, giving 1.
int QelIsMatch(const char *pattern, const char *text) {
  const char *p = pattern, *t = text;
  bool pending = false;
  bool escaped = false;
  for (;;) {
    escaped = false;
    if (*p == '\\') {
      ++p;
      escaped = true;
    }
    if (*p == '\0' || *t == '\0') break;
    if (!escaped && *p == '%') {
      pending = true;
      ++p;
    } else if (!escaped && *p == '_') {
      // A '_' just after '%' consumes no text character; the pending search absorbs it.
      if (!pending) ++t;
      ++p;
    } else if (*p == *t) {
      pending = false;
      ++p;
      ++t;
    } else if (!pending) {
      return 0;
    } else {
      const char *found = std::strchr(t, *p);
      if (found == nullptr) return 0;
      t = found + 1;
      ++p;
      pending = false;
    }
  }
  if (*p == '\0' && *t == '\0') return 1;
  // Text used up but pattern left: only trailing '%' may remain.
  if (*t == '\0') {
    // An escaped character is literal: it never stands for an empty run.
    if (escaped) return 0;
    while (*p == '%') ++p;
    return *p == '\0' ? 1 : 0;
  }
  // Pattern used up with text left matches only when a '%' is still pending.
  return pending ? 1 : 0;
}

std::string QelNorm(std::string_view reference) {
  std::string out;
  out.reserve(reference.size());
  QelQuotes quotes;
  for (char c : reference) {
    // Quoted characters are copied verbatim, case and blanks included.
    if (!quotes.outside()) {
      out += c;
      quotes.step(c);
      continue;
    }
    quotes.step(c);
    if (QelIsBlank(c)) {
      // A blank becomes one space unless the output already ends in a space or a dot, so "a  .b"
      // collapses before the dot.
      if (out.empty() || (out.back() != ' ' && out.back() != '.')) out += ' ';
    } else if (c == '.') {
      // A dot replaces a space written just before it, removing blanks on both sides of the dot.
      if (!out.empty() && out.back() == ' ')
        out.back() = '.';
      else
        out += '.';
    } else {
      out += AsciiUpper(c);
    }
  }
  if (!out.empty() && out.back() == ' ' && quotes.outside()) out.pop_back();
  return out;
}

bool QelIsWordChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}

void QelSkipBlanks(std::string_view in, size_t &pos) {
  while (pos < in.size() && QelIsBlank(in[pos])) ++pos;
}

bool QelHasKeyword(std::string_view in, size_t pos, std::string_view keyword) {
  if (pos > in.size() || in.size() - pos < keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i)
    if (AsciiUpper(in[pos + i]) != AsciiUpper(keyword[i])) return false;
  return true;
}

bool QelAtMark(std::string_view in, size_t pos, std::string_view mark) {
  // (A scan asks at every position: the first character settles nearly
  // every answer.)
  if (pos > in.size()) return false;
  // An empty mark matches at any position up to the text's end.
  if (mark.empty()) return true;
  return pos < in.size() && in[pos] == mark[0] && in.substr(pos, mark.size()) == mark;
}

size_t QelEscapeOpening(std::string_view in, size_t pos, std::string_view *mark) {
  if (pos >= in.size()) return std::string_view::npos;
  if (in[pos] == '{') {
    if (mark) *mark = QEL_BRACE_END;
    return pos + 1;
  }
  // The long form is "--(*" followed by the listed words, each optionally preceded by blanks and
  // compared case-blind; the result stands behind the final ")".
  if (!QelAtMark(in, pos, "--(*")) return std::string_view::npos;
  static const char *const tokens[] = {"vendor",  "(", "microsoft", ")", ",",
                                       "product", "(", "odbc",      ")"};
  size_t p = pos + 4;
  for (const char *token : tokens) {
    QelSkipBlanks(in, p);
    std::string_view word(token);
    if (!QelHasKeyword(in, p, word)) return std::string_view::npos;
    p += word.size();
  }
  if (mark) *mark = QEL_LONG_END;
  return p;
}

size_t QelSkipNonCode(std::string_view in, size_t pos, int &longOpen) {
  // Nearly every position starts no comment and no long escape's end.
  if (pos >= in.size()) return pos;
  const char c = in[pos];
  // Fast exit: only '-', '/' or, while a long escape is open, the first character of its end mark
  // can start a skipped stretch.
  if (c != '-' && c != '/' && (longOpen <= 0 || c != QEL_LONG_END[0])) return pos;
  // The end mark is tried before "--" so that its dashes are never read as a comment.
  if (longOpen > 0 && QelAtMark(in, pos, QEL_LONG_END)) {
    --longOpen;
    return pos + QEL_LONG_END.size();
  }
  if (QelAtMark(in, pos, "--")) {
    size_t opening = QelEscapeOpening(in, pos, nullptr);
    // A "--" that opens a long escape is no comment; only the prefix is skipped and the depth
    // raised.
    if (opening != std::string_view::npos) {
      ++longOpen;
      return opening;
    }
    size_t end = in.find('\n', pos + 2);
    return end == std::string_view::npos ? in.size() : end + 1;
  }
  if (QelAtMark(in, pos, "/*")) {
    size_t end = in.find("*/", pos + 2);
    return end == std::string_view::npos ? in.size() : end + 2;
  }
  return pos;
}
