// The statement-text scan run before a client's statement is prepared: one
// pass that converts markers, line ends and escape clauses, then the
// outer-join rewriting, the statement's kind and positioned statements.
#include <string>

#include "translate_int.h"

namespace {

bool WordStart(std::string_view in, size_t pos) { return pos == 0 || !QelIsWordChar(in[pos - 1]); }

// Calls f(pos) for each position from `from` on that stands outside quotes
// and comments; f returns false to stop.
template <typename F> void ForEachOutside(std::string_view text, size_t from, F f) {
  QelQuotes quotes;
  int longOpen = 0;
  for (size_t i = from; i < text.size();) {
    if (quotes.outside()) {
      size_t end = QelSkipNonCode(text, i, longOpen);
      if (end != i) {
        i = end;
        continue;
      }
      if (!f(i)) return;
    }
    char c = text[i];
    quotes.step(c);
    ++i;
  }
}

bool KeywordBlank(std::string_view in, size_t pos, std::string_view kw) {
  return QelHasKeyword(in, pos, kw) && pos + kw.size() < in.size() &&
         QelIsBlank(in[pos + kw.size()]);
}

// A SELECT ... INTO: the word INTO outside quotes from the eighth character on.
bool HasInto(std::string_view text) {
  bool found = false;
  ForEachOutside(text, 7, [&](size_t i) {
    if (QelLower(text[i]) == 'i' && WordStart(text, i) && KeywordBlank(text, i, "INTO")) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// Finds "WHERE CURRENT OF name": sets at (the position of CURRENT) and the
// name's bounds. false when the statement holds no such clause.
bool FindCurrentOf(std::string_view text, size_t &at, size_t &nameStart, size_t &nameEnd) {
  bool found = false;
  size_t resume = 0;
  ForEachOutside(text, 7, [&](size_t i) {
    if (i < resume) return true;
    if (!(WordStart(text, i) && KeywordBlank(text, i, "WHERE"))) return true;
    size_t k = i + 5;
    QelSkipBlanks(text, k);
    if (!KeywordBlank(text, k, "CURRENT")) {
      resume = k;
      return true;
    }
    size_t current = k;
    k += 7;
    QelSkipBlanks(text, k);
    if (!KeywordBlank(text, k, "OF")) return false;
    k += 2;
    QelSkipBlanks(text, k);
    at = current;
    nameStart = k;
    while (k < text.size() && !QelIsBlank(text[k])) ++k;
    nameEnd = k;
    found = true;
    return false;
  });
  return found;
}

} // namespace

QelScanResult QelScanStatement(const QelDialect &dialect, std::string_view text, bool noScan,
                               const QelCursorLookup &lookup) {
  QelScanResult r;
  long long budget = QelWorkBudget(text.size());
  QelScope scope;
  scope.dialect = &dialect;
  scope.budget = &budget;

  std::string out;
  out.reserve(text.size() < 512 ? 1024 : text.size() * 2 + 2);
  size_t i = 0;
  QelSkipBlanks(text, i);
  QelQuotes quotes;
  int longOpen = 0;
  while (i < text.size()) {
    char c = text[i];
    if (quotes.outside()) {
      if (dialect.scanHook != nullptr && dialect.scanHook(scope, out, text, i) == 1) continue;
      if (noScan) {
        // Escapes stay as written; to the DBMS every "--" is a comment.
        size_t cend = i;
        if (QelAtMark(text, i, "--")) {
          size_t lineEnd = text.find('\n', i);
          cend = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        } else if (QelAtMark(text, i, "/*")) {
          size_t close = text.find("*/", i + 2);
          cend = close == std::string_view::npos ? text.size() : close + 2;
        }
        if (cend != i) {
          out.append(text.substr(i, cend - i));
          i = cend;
          continue;
        }
      } else if (c == '{' || c == '-') {
        std::string_view mark;
        size_t body = QelEscapeOpening(text, i, &mark);
        if (body != std::string_view::npos) {
          size_t b = body;
          QelSkipBlanks(text, b);
          if (b + 1 < text.size() && QelLower(text[b]) == 'o' && QelLower(text[b + 1]) == 'j') {
            ++r.outerJoins;
          } else if (QelConvert(scope, out, text, body, mark, out.empty()) == 1) {
            i = body;
            continue;
          }
        }
      }
      // Comments and the end marks of long escapes left in the text go
      // through unchanged.
      if (!noScan) {
        int openBefore = longOpen;
        size_t cend = QelSkipNonCode(text, i, longOpen);
        if (cend != i) {
          std::string_view piece = text.substr(i, cend - i);
          if (longOpen > openBefore) {
            // The opening of a long escape is statement text, not
            // a comment: its tabs and line ends become spaces.
            for (char b : piece) out += (b == '\t' || b == '\n' || b == '\r') ? ' ' : b;
          } else {
            out.append(piece);
          }
          i = cend;
          continue;
        }
      }
      if (c == '?') {
        QelWriteMarker(scope, out);
        ++i;
        continue;
      }
      if (c == '\t' || c == '\n' || c == '\r') {
        out += ' ';
        ++i;
        continue;
      }
    }
    quotes.step(c);
    out += c;
    ++i;
  }
  r.markers = scope.markers;
  if (r.markers > QEL_MAX_MARKERS) r.status = QEL_SCAN_TOO_MANY_MARKERS;
  if (r.outerJoins > 0) out = QelParseOJ(dialect, out);

  size_t space = out.find(' ');
  if (space != std::string::npos) {
    std::string first = out.substr(0, space);
    if (QelStrCmp(first.c_str(), dialect.selectWord) == 0) {
      r.selectInto = HasInto(out);
      r.isQuery = !r.selectInto;
    } else if (QelStrCmp(first.c_str(), "EXECUTE") == 0) {
      r.isExecute = true;
    }
  }

  if (lookup && (QelStrCmp(out.c_str(), "UPDATE") == 0 || QelStrCmp(out.c_str(), "DELETE") == 0)) {
    size_t at = 0, nameStart = 0, nameEnd = 0;
    if (FindCurrentOf(out, at, nameStart, nameEnd)) {
      std::string replacement;
      std::string_view name = std::string_view(out).substr(nameStart, nameEnd - nameStart);
      switch (lookup(name, replacement)) {
      case QEL_CURSOR_REPLACED:
        r.unpositioned = out;
        out = out.substr(0, at) + replacement + out.substr(nameEnd);
        r.positioned = true;
        break;
      case QEL_CURSOR_REFUSED:
        if (r.status == QEL_SCAN_OK) r.status = QEL_SCAN_CURSOR_REFUSED;
        break;
      case QEL_CURSOR_KEEP: break;
      }
    }
  }

  if (QelStrCmp(out.c_str(), "DELETE") == 0)
    r.isDelete = true;
  else if (QelStrCmp(out.c_str(), "UPDATE") == 0)
    r.isUpdate = true;
  else
    r.isInsert = r.selectInto || QelStrCmp(out.c_str(), "INSERT") == 0;
  r.text = std::move(out);
  return r;
}
