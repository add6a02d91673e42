// Escape clauses: recognition of the clause keyword and dispatch to the
// dialect, clause bodies with nested clauses and markers, procedure texts,
// and the reading of date escapes as values.
//
// Every translation works on a private copy of the scope and commits it only
// on success, so a clause that does not translate leaves no trace: the caller
// copies it as written and the DBMS reports the error on the original text.
#include <cassert>
#include <string>

#include "translate_int.h"

namespace {

// Spends one unit of the statement's work budget; false once it is spent.
bool Spend(QelScope &scope) {
  if (scope.budget == nullptr) return true;
  return --*scope.budget > 0;
}

bool Exhausted(const QelScope &scope) { return scope.budget != nullptr && *scope.budget <= 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a body: up to the end mark outside quotes when mark is not empty,
// else to the end of the text. Returns true when the mark was found (pos on
// it) or, without a mark, always.
bool CopyUntil(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
               std::string_view mark) {
  QelQuotes quotes;
  size_t p = pos;
  while (p < in.size()) {
    // Without a mark the whole text is copied in any case; once the budget
    // is spent nested clauses just stay as written.
    if (!Spend(scope) && !mark.empty()) return false;
    char c = in[p];
    bool quoted = !quotes.outside();
    if (!quoted && !mark.empty() && QelAtMark(in, p, mark)) {
      pos = p;
      return true;
    }
    if (c == '\t' || c == '\n' || c == '\r') {
      out += quoted ? c : ' ';
    } else if (c == '"' || c == '\'') {
      quotes.step(c);
      out += c;
    } else if (!quoted && (c == '{' || c == '-')) {
      // A nested clause is never part of a VALUES list of its own.
      std::string_view nestedMark;
      size_t body = QelEscapeOpening(in, p, &nestedMark);
      int valuesDepth = scope.valuesDepth;
      scope.valuesDepth = 0;
      bool nested = body != std::string_view::npos &&
                    QelConvert(scope, out, in, body, nestedMark, false) == 1;
      scope.valuesDepth = valuesDepth;
      if (nested) {
        p = body;
        continue;
      }
      out += c;
    } else if (!quoted && c == '?') {
      QelWriteMarker(scope, out);
    } else {
      out += c;
    }
    ++p;
  }
  pos = p;
  return mark.empty();
}

} // namespace

void QelWriteMarker(QelScope &scope, std::string &out) {
  ++scope.markers;
  scope.dialect->writeMarker(out, scope.markers);
}

int QelGetString(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark) {
  assert(!mark.empty());
  QelScope local = scope;
  size_t start = out.size();
  size_t p = pos;
  if (!CopyUntil(local, out, in, p, mark)) {
    out.resize(start);
    return 0;
  }
  scope.markers = local.markers;
  pos = p;
  return 1;
}

void QelCopyBody(QelScope &scope, std::string &out, std::string_view in) {
  size_t p = 0;
  CopyUntil(scope, out, in, p, std::string_view());
}

int QelCopyProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                     std::string_view mark, bool dropGroup, bool dialectMarkers) {
  QelScope local = scope;
  size_t start = out.size();
  QelQuotes quotes;
  size_t p = pos;
  for (;;) {
    if (p >= in.size() || !Spend(local)) {
      out.resize(start);
      return 0;
    }
    char c = in[p];
    bool quoted = !quotes.outside();
    if (!quoted && dropGroup && c == ';') {
      ++p;
      while (p < in.size() && IsDigit(in[p])) ++p;
      if (p >= in.size()) {
        out.resize(start);
        return 0;
      }
      if (in[p] == ';') out += in[p++];
      continue;
    }
    if (!quoted && QelAtMark(in, p, mark)) {
      p += mark.size();
      break;
    }
    quotes.step(c);
    if (!quoted && c == '?') {
      if (dialectMarkers) {
        QelWriteMarker(local, out);
      } else {
        ++local.markers;
        out += '?';
      }
    } else {
      out += c;
    }
    ++p;
  }
  scope.markers = local.markers;
  pos = p;
  return 1;
}

int QelConvert(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
               std::string_view mark, bool atStart) {
  long long ownBudget = QelWorkBudget(in.size());
  QelScope local = scope;
  if (local.budget == nullptr) local.budget = &ownBudget;
  if (local.dialect == nullptr) return 0;
  const QelDialect &d = *local.dialect;
  if (d.trace != nullptr) d.trace("QelConvert");
  if (local.nesting >= QEL_MAX_NESTING || Exhausted(local)) return 0;
  ++local.nesting;

  size_t start = out.size();
  size_t p = pos;
  QelSkipBlanks(in, p);
  if (p >= in.size()) return 0;
  auto blankOrQuote = [&](size_t at) {
    return at < in.size() && (QelIsBlank(in[at]) || in[at] == '\'');
  };
  auto requireMark = [&]() {
    QelSkipBlanks(in, p);
    if (!QelAtMark(in, p, mark)) return false;
    p += mark.size();
    return true;
  };

  bool ok = false;
  switch (QelLower(in[p])) {
  case 'e':
    if (QelHasKeyword(in, p, "escape") && blankOrQuote(p + 6)) {
      p += 6;
      out += " Escape ";
      QelSkipBlanks(in, p);
      ok = QelGetString(local, out, in, p, mark) == 1 && requireMark();
      if (ok) out += ' ';
    }
    break;
  case 'd':
    ++p;
    ok = d.dateClause(local, out, in, p, mark, 'd') == 1;
    break;
  case 't': {
    char kind = 't';
    ++p;
    if (p < in.size() && QelLower(in[p]) == 's') {
      kind = 's';
      ++p;
    }
    ok = d.dateClause(local, out, in, p, mark, kind) == 1;
    break;
  }
  case '?':
  case 'c': {
    bool withResult = in[p] == '?';
    if (withResult) {
      if (p + 1 >= in.size() || in[p + 1] != '=') break;
      p += 2;
      QelSkipBlanks(in, p);
      if (p >= in.size() || QelLower(in[p]) != 'c') break;
    }
    if (!QelHasKeyword(in, p, "call") || p + 4 >= in.size() || !QelIsBlank(in[p + 4])) break;
    p += 4;
    QelSkipBlanks(in, p);
    ok = d.procedureCall(local, out, in, p, mark, withResult, atStart) == 1;
    break;
  }
  case 'f':
    if (p + 2 < in.size() && QelLower(in[p + 1]) == 'n' && QelIsBlank(in[p + 2])) {
      p += 2;
      QelSkipBlanks(in, p);
      out += ' ';
      ok = QelFunction(local, out, in, p) == 1;
      if (ok) {
        out += ' ';
        ok = requireMark();
      }
    }
    break;
  default: break;
  }
  if (!ok) {
    out.resize(start);
    return 0;
  }
  scope.markers = local.markers;
  pos = p;
  return 1;
}

int QelToDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
              char &kind) {
  if (QelReadDateEscape(date, in, pos, mark, kind) != 1) return 0;
  date.fraction = 0;
  return 1;
}

int QelReadDateEscape(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
                      char &kind) {
  size_t p = pos;
  QelSkipBlanks(in, p);
  if (p >= in.size()) return 0;
  char c = QelLower(in[p]);
  if (c == 'd') {
    kind = 'd';
    ++p;
  } else if (c == 't') {
    ++p;
    kind = 't';
    if (p < in.size() && QelLower(in[p]) == 's') {
      kind = 's';
      ++p;
    }
  } else {
    return 0;
  }
  if (QelReadDate(date, in, p, mark, kind) != 1) return 0;
  pos = p;
  return 1;
}

int QelReadDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
                char kind) {
  size_t p = pos;
  if (p >= in.size() || !(QelIsBlank(in[p]) || in[p] == '\'')) return 0;
  QelSkipBlanks(in, p);
  if (p >= in.size() || in[p] != '\'') return 0;
  ++p;
  std::string_view lit = in.substr(p);
  auto at = [&](size_t i) { return i < lit.size() ? lit[i] : '\0'; };
  auto num = [&](size_t from, size_t len) {
    int v = 0;
    for (size_t i = from; i < from + len; ++i) v = v * 10 + (lit[i] - '0');
    return int16_t(v);
  };
  // Checks the fixed part (positions 0..fixed-1) against a layout where 'n'
  // is a digit and any other character itself.
  auto layout = [&](std::string_view form) {
    for (size_t i = 0; i < form.size(); ++i) {
      char want = form[i];
      if (want == 'n' ? !IsDigit(at(i)) : at(i) != want) return false;
    }
    return true;
  };
  // After the fixed part: "." and up to maxDigits digits, or the quote. The
  // digits are kept as millionths of a second.
  auto fraction = [&](size_t dotAt, size_t maxDigits, size_t &quoteAt) {
    if (at(dotAt) == '\'') {
      quoteAt = dotAt;
      return true;
    }
    if (at(dotAt) != '.') return false;
    int32_t scale = 100000;
    for (size_t i = dotAt + 1; i <= dotAt + 1 + maxDigits; ++i) {
      if (at(i) == '\'') {
        quoteAt = i;
        return true;
      }
      if (i == dotAt + 1 + maxDigits || !IsDigit(at(i))) return false;
      date.fraction += scale * (at(i) - '0');
      scale /= 10;
    }
    return false;
  };

  date = DateValue();
  size_t quoteAt = 0;
  if (kind == 'd') {
    if (!layout("nnnn-nn-nn") || at(10) != '\'') return 0;
    quoteAt = 10;
    date.year = num(0, 4);
    date.month = num(5, 2);
    date.day = num(8, 2);
  } else if (kind == 's') {
    if (!layout("nnnn-nn-nn nn:nn:nn") || !fraction(19, 6, quoteAt)) return 0;
    date.year = num(0, 4);
    date.month = num(5, 2);
    date.day = num(8, 2);
    date.hour = num(11, 2);
    date.minute = num(14, 2);
    date.second = num(17, 2);
  } else {
    if (!layout("nn:nn:nn") || !fraction(8, 6, quoteAt)) return 0;
    date.hour = num(0, 2);
    date.minute = num(3, 2);
    date.second = num(6, 2);
  }
  p += quoteAt + 1;
  QelSkipBlanks(in, p);
  if (!QelAtMark(in, p, mark)) return 0;
  pos = p + mark.size();
  return 1;
}
