// Text helpers of the database core: declared types, names, error rules.
#include "dbcore.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace dbc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a decimal integer at pos (blanks skipped first); false when none.
bool readNumber(std::string_view t, size_t &pos, long &out) {
  while (pos < t.size() && isBlank(t[pos])) pos++;
  // The position after the blanks is saved so that a lone sign with no digits rewinds to it. On
  // failure the blanks stay consumed.
  size_t start = pos;
  long v = 0;
  bool neg = false;
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) neg = t[pos++] == '-';
  size_t digits = pos;
  while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) {
    // Digits keep being consumed, but the value stops growing once it reaches 100000000, which
    // keeps long from overflowing. For example, "12345678901" reads as 123456789.
    if (v < 100000000) v = v * 10 + (t[pos] - '0');
    pos++;
  }
  if (pos == digits) {
    pos = start;
    return false;
  }
  out = neg ? -v : v;
  while (pos < t.size() && isBlank(t[pos])) pos++;
  return true;
}

} // namespace

// The name is the text before the first '(', upper-cased, with each inner run of blanks turned
// into one space and outer blanks dropped. For example, " double   precision (10, 2)" gives
// "DOUBLE PRECISION" with nargs 2, arg1 10 and arg2 2.
DeclType parseDeclType(std::string_view text) {
  DeclType d;
  size_t paren = text.find('(');
  std::string_view head = text.substr(0, paren);
  bool blank = false;
  for (char c : head) {
    if (isBlank(c)) {
      blank = !d.name.empty();
      continue;
    }
    if (blank) d.name += ' ';
    blank = false;
    d.name += AsciiUpper(c);
  }
  if (paren == std::string_view::npos) return d;
  size_t pos = paren + 1;
  long a = 0, b = 0;
  while (pos < text.size() && isBlank(text[pos])) pos++;
  // A '*' as the first argument is stored as arg1 = -1, as in NUMBER(*, 2).
  if (pos < text.size() && text[pos] == '*') {
    a = -1;
    pos++;
    while (pos < text.size() && isBlank(text[pos])) pos++;
  } else if (!readNumber(text, pos, a)) {
    // When the first argument is not a number, only the name is filled in.
    return d;
  }
  if (pos < text.size() && text[pos] == ',') {
    pos++;
    if (!readNumber(text, pos, b)) return d;
    d.nargs = 2;
  } else {
    d.nargs = 1;
  }
  // Anything but a closing parenthesis here ("30 BYTE") is ignored.
  d.arg1 = a;
  d.arg2 = b;
  return d;
}

// Splits the text after ": " at each ", ", then splits each item at its last '.' into table and
// column. For example, "…: t.a, t.b" gives table "t" and columns a and b. It fails on an item with
// no dot or on mixed tables, and then leaves the outputs partly filled.
bool uniqueFailure(std::string_view message, std::string &table,
                   std::vector<std::string> &columns) {
  table.clear();
  columns.clear();
  size_t p = message.find(": ");
  if (p == std::string_view::npos) return false;
  std::string_view rest = message.substr(p + 2);
  while (!rest.empty()) {
    size_t comma = rest.find(", ");
    std::string_view item = rest.substr(0, comma);
    size_t dot = item.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string t(item.substr(0, dot));
    if (!table.empty() && t != table) return false;
    table = t;
    columns.emplace_back(item.substr(dot + 1));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return !columns.empty();
}

bool validName(std::string_view name, size_t maxLen, std::string_view extra) {
  if (name.empty() || name.size() > maxLen) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are refused before isalnum is called, so the locale cannot let
    // non-ASCII letters through.
    if (u >= 0x80) return false;
    if (!std::isalnum(u) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool databaseFile(const std::string &dataDir, std::string_view name, size_t maxLen,
                  std::string_view extra, std::string_view file, std::string &out) {
  if (dataDir.empty() || !validName(name, maxLen, extra)) return false;
  out = dataDir + "/" + std::string(name) + "/" + std::string(file);
  return true;
}

int mapError(const ErrorRule *rules, size_t count, const Error &err, int fallback) {
  for (size_t i = 0; i < count; i++) {
    const ErrorRule &r = rules[i];
    // A rule code of 0xff or less also matches the primary code inside an extended one. For
    // example, 2067 & 0xff is 19. The first matching rule wins, so more specific rules must come
    // first.
    bool codeMatches = r.code == err.code || (r.code <= 0xff && r.code == (err.code & 0xff));
    if (!codeMatches) continue;
    if (r.text && err.message.find(r.text) == std::string::npos) continue;
    return r.native;
  }
  return fallback;
}

namespace {

// Bytes of the unit at p: one UTF-8 character or one byte.
size_t unitLen(std::string_view s, size_t p, bool characters) {
  if (!characters) return 1;
  unsigned char c = static_cast<unsigned char>(s[p]);
  // The length is judged from the lead byte only and is clamped so that a truncated tail does not
  // run past the end.
  size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  return std::min(n, s.size() - p);
}

// Whether the '[set]' at pat[p] matches c; len gets its length, 0 when the
// set is not closed (the '[' is then an ordinary character).
bool inSet(std::string_view pat, size_t p, char c, size_t &len) {
  size_t q = p + 1;
  bool neg = q < pat.size() && pat[q] == '^';
  if (neg) q++;
  size_t start = q;
  bool hit = false;
  // A ']' directly after '[' or '[^' is a member of the set, not its end.
  while (q < pat.size() && (pat[q] != ']' || q == start)) {
    // A '-' counts as a range only when something other than ']' follows it, so "[a-]" holds 'a'
    // and '-'.
    if (q + 2 < pat.size() && pat[q + 1] == '-' && pat[q + 2] != ']') {
      hit = hit || (c >= pat[q] && c <= pat[q + 2]);
      q += 3;
    } else {
      hit = hit || c == pat[q];
      q++;
    }
  }
  len = q < pat.size() ? q + 1 - p : 0;
  return hit != neg;
}

} // namespace

// The usual one-star backtracking: linear in the value for each '%'.
bool likeMatch(std::string_view pat, std::string_view s, const LikeOptions &opt) {
  // The escape character escapes only when a character follows it, so a trailing escape is matched
  // literally.
  auto escapes = [&](size_t p) {
    return opt.escape >= 0 && static_cast<unsigned char>(pat[p]) == opt.escape &&
           p + 1 < pat.size();
  };
  auto isStar = [&](size_t p) { return p < pat.size() && pat[p] == '%' && !escapes(p); };
  size_t p = 0, i = 0;
  size_t starP = std::string_view::npos, starI = 0;
  while (i < s.size()) {
    // Each '%' replaces the previous backtrack point. The pattern resumes after the '%', and the
    // value resumes at the current unit.
    if (isStar(p)) {
      starP = ++p;
      starI = i;
      continue;
    }
    if (p < pat.size()) {
      size_t np = 0, ni = unitLen(s, i, opt.characters);
      bool hit;
      if (escapes(p)) {
        np = 1 + unitLen(pat, p + 1, opt.characters);
        hit = s.compare(i, np - 1, pat.substr(p + 1, np - 1)) == 0;
        ni = np - 1;
      } else if (pat[p] == '_') {
        np = 1;
        hit = true;
      } else if (opt.sets && pat[p] == '[' && (hit = inSet(pat, p, s[i], np), np > 0)) {
        ni = 1;
      } else {
        np = unitLen(pat, p, opt.characters);
        hit = s.compare(i, np, pat.substr(p, np)) == 0;
        ni = np;
      }
      if (hit) {
        p += np;
        i += ni;
        continue;
      }
    }
    // On a mismatch, the last '%' absorbs one more unit and matching retries. For example, "%b"
    // against "ab" first fails on 'a', then retries at 'b' and matches.
    if (starP == std::string_view::npos) return false;
    p = starP;
    starI += unitLen(s, starI, opt.characters);
    i = starI;
  }
  while (isStar(p)) p++;
  return p == pat.size();
}

} // namespace dbc
