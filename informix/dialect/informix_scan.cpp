// The Informix statement scan: what this dialect adds to the engine's scan
// (the currency prefix in front of numbers, the keyword and depth of a
// VALUES list) and the engine names of cursors in positioned statements.
// The scans of texts that scan alike every time are kept by their text.
#include <strings.h>

#include <map>
#include <string>

#include "informix_dialect.h"
#include "translate_dialect.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A currency prefix stands in front of a number when the character before
// it is no letter and the one behind it is a digit, a blank, a point, a sign
// or the end of the text (an ASCII code below ':').
bool AtMoneyPrefix(std::string_view in, size_t pos, std::string_view prefix) {
  if (prefix.empty() || !QelAtMark(in, pos, prefix)) return false;
  if (pos > 0 && IsLetter(in[pos - 1])) return false;
  size_t behind = pos + prefix.size();
  return behind >= in.size() || static_cast<unsigned char>(in[behind]) < ':';
}

// "CURRENT OF cursor<r>": the engine's name of a slot's cursor.
QelCursorAnswer IfxCursorLookup(std::string_view name, std::string &replacement) {
  int slot = IfxCursorSlot != nullptr ? IfxCursorSlot(name) : -1;
  if (slot < 0) return QEL_CURSOR_KEEP;
  replacement = "CURRENT OF " + IfxEngineName("cursor", slot);
  return QEL_CURSOR_REPLACED;
}

} // namespace

// The scan hook of the dialect (outside quotes, before the engine looks at
// the character): the currency prefix becomes as many spaces; "VALUES" and
// the blanks up to its "(" become "values(" where a word may start (at the
// start of the output or after a space), and the parentheses of the list
// keep its depth, which the date clauses read.
int IfxScanHook(QelScope &scope, std::string &out, std::string_view in, size_t &pos) {
  if (IfxMoneyPrefix != nullptr) {
    std::string_view prefix = IfxMoneyPrefix();
    if (AtMoneyPrefix(in, pos, prefix)) {
      out.append(prefix.size(), ' ');
      pos += prefix.size();
      return 1;
    }
  }
  char c = in[pos];
  if ((c == 'V' || c == 'v') && scope.valuesDepth == 0 && (out.empty() || out.back() == ' ') &&
      QelHasKeyword(in, pos, "VALUES")) {
    size_t k = pos + 6;
    QelSkipBlanks(in, k);
    if (k < in.size() && in[k] == '(') {
      out += "values(";
      scope.valuesDepth = 1;
      pos = k + 1;
      return 1;
    }
  }
  if (scope.valuesDepth > 0 && (c == '(' || c == ')')) {
    out += c;
    scope.valuesDepth += c == '(' ? 1 : -1;
    ++pos;
    return 1;
  }
  return 0;
}

std::string IfxEngineName(std::string_view stem, int slot) {
  std::string name(stem);
  unsigned n = slot < 0 ? 0u : static_cast<unsigned>(slot);
  do {
    name += char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return name;
}

namespace {

// A text the scan changes alike every time: without escape clauses and
// comments (no "{", "-" or "/"), whose conversions may read the session,
// and without "CURRENT", whose cursor the slots name. What else the scan
// reads is the currency prefix, kept beside the text.
bool ScansAlike(std::string_view text) {
  if (text.size() > 4096 || text.find_first_of("{-/") != std::string_view::npos) return false;
  for (size_t i = 0; i + 7 <= text.size(); i++)
    if ((text[i] == 'c' || text[i] == 'C') && strncasecmp(text.data() + i, "current", 7) == 0)
      return false;
  return true;
}

} // namespace

QelScanResult QelTranslateStatement(std::string_view text, bool scanEscapes) {
  // The last scans of such texts are kept by the text: a client runs the
  // same few texts again and again.
  static std::map<std::string, QelScanResult, std::less<>> kept;
  if (!ScansAlike(text))
    return QelScanStatement(QelInformixDialect, text, !scanEscapes, IfxCursorLookup);
  const std::string_view prefix = IfxMoneyPrefix != nullptr ? IfxMoneyPrefix() : "";
  std::string key(1, scanEscapes ? 'e' : 'n');
  key += std::to_string(prefix.size()) + ':';
  key += prefix;
  key += text;
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  QelScanResult r = QelScanStatement(QelInformixDialect, text, !scanEscapes, IfxCursorLookup);
  if (r.status != QEL_SCAN_OK || r.positioned) return r;
  if (kept.size() >= 32) kept.clear();
  kept.emplace(std::move(key), r);
  return r;
}
