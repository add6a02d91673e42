// Text helpers of the database core: declared types, names, error rules.
#include "dbcore.h"

#include <cctype>
#include <cstring>

namespace dbc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a decimal integer at pos (blanks skipped first); false when none.
bool readNumber(std::string_view t, size_t &pos, long &out) {
  while (pos < t.size() && isBlank(t[pos])) pos++;
  size_t start = pos;
  long v = 0;
  bool neg = false;
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) neg = t[pos++] == '-';
  size_t digits = pos;
  while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) {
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
  if (pos < text.size() && text[pos] == '*') {
    a = -1;
    pos++;
    while (pos < text.size() && isBlank(text[pos])) pos++;
  } else if (!readNumber(text, pos, a)) {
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

bool validName(std::string_view name, size_t maxLen, std::string_view extra) {
  if (name.empty() || name.size() > maxLen) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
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
    bool codeMatches = r.code == err.code || (r.code <= 0xff && r.code == (err.code & 0xff));
    if (!codeMatches) continue;
    if (r.text && err.message.find(r.text) == std::string::npos) continue;
    return r.native;
  }
  return fallback;
}

} // namespace dbc
