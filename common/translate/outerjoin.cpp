// Outer-join rewriting: a statement whose FROM list holds outer-join escapes
// ({oj a LEFT OUTER JOIN b ON ...} or the long form) is split into head, FROM
// list, WHERE text and tail; each escape becomes a plain table list (in the
// dialect's order and spelling) and each ON condition, rewritten by the
// dialect, joins the WHERE clause. Parenthesised groups of the WHERE text are
// split the same way, so a sub-select standing directly in them is rewritten
// too. Nothing here fails: an escape that cannot be rewritten stays as
// written and the DBMS reports it.
//
// Every walker keeps the quote state and passes over comments; a piece that
// ends inside a line comment gets a line end before anything is written
// behind it, so no condition ever lands inside a comment.
#include <cassert>
#include <algorithm>
#include <string>
#include <vector>

#include "translate_int.h"

namespace {

constexpr size_t NPOS = std::string_view::npos;

// Conditions a FROM list may hold (its own entry included) before further
// escapes are left as written.
constexpr size_t MAX_JOIN_ENTRIES = 20;

// The work budget of the statement being rewritten (QelWorkBudget), spent
// one unit per character that a join chain's parse reads: an escape tried
// at every brace of a deeply nested text would otherwise cost the square of
// its length. Once spent, further escapes stay as written.
long long *joinBudget = nullptr;

// With no budget installed every step is allowed; otherwise the units are subtracted and the walk
// stops once the budget reaches zero.
bool SpendJoin(size_t units = 1) {
  if (joinBudget == nullptr) return true;
  *joinBudget -= static_cast<long long>(units);
  return *joinBudget > 0;
}

void Trace(const QelDialect &d, const char *name) {
  if (d.trace != nullptr) d.trace(name);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void TrimRight(std::string &s) {
  while (!s.empty() && QelIsBlank(s.back())) s.pop_back();
}

std::string Trimmed(std::string_view s) {
  std::string t(s);
  TrimRight(t);
  return t;
}

// Keyword at a word start, followed by a blank.
bool KeywordBlank(std::string_view in, size_t pos, std::string_view kw) {
  // Used for the join keywords, so "LEFT(" or a keyword at the very end of the text does not
  // count.
  return QelHasKeyword(in, pos, kw) && pos + kw.size() < in.size() &&
         QelIsBlank(in[pos + kw.size()]);
}

// Keyword at a word start, followed by a non-word character or the end.
bool KeywordWord(std::string_view in, size_t pos, std::string_view kw) {
  return QelHasKeyword(in, pos, kw) &&
         (pos + kw.size() >= in.size() || !QelIsWordChar(in[pos + kw.size()]));
}

bool WordStart(std::string_view in, size_t pos) { return pos == 0 || !QelIsWordChar(in[pos - 1]); }

bool TailKeyword(std::string_view in, size_t pos) {
  // These words end the FROM or WHERE part only with a blank behind them, as in "ORDER BY".
  static const std::string_view words[] = {"ORDER", "GROUP", "FOR", "START", "CONNECT"};
  for (std::string_view w : words)
    if (KeywordBlank(in, pos, w)) return true;
  return false;
}

// true when the text ends inside a "--" comment that has no line end yet.
bool OpenLineComment(std::string_view text) {
  // The piece QelSkipNonCode finds must start with "--", reach the end of the text and leave its
  // longOpen count unchanged. "a -- note" is open; "a -- note" ending in a line end is not, nor is
  // "'--'".
  QelQuotes q;
  int longOpen = 0;
  for (size_t i = 0; i < text.size();) {
    if (q.outside()) {
      int before = longOpen;
      size_t end = QelSkipNonCode(text, i, longOpen);
      if (end != i) {
        if (longOpen == before && end == text.size() && text.compare(i, 2, "--") == 0 &&
            text.back() != '\n')
          return true;
        i = end;
        continue;
      }
    }
    q.step(text[i]);
    ++i;
  }
  return false;
}

// The line end keeps whatever is written next out of the comment: a head "SELECT a -- n" gets a
// line end before FROM follows.
void Put(std::string &out, std::string_view piece) {
  out += piece;
  if (OpenLineComment(piece)) out += '\n';
}

// Position behind the ")" matching the "(" at pos (quotes and comments
// respected), or the end of the text.
size_t GroupEnd(std::string_view text, size_t pos) {
  // Depth counts from the "(" at pos itself, so the first ")" that brings it back to zero ends the
  // group; an unbalanced group runs to the end of the text.
  QelQuotes q;
  int depth = 0;
  int longOpen = 0;
  for (size_t i = pos; i < text.size();) {
    if (q.outside()) {
      size_t end = QelSkipNonCode(text, i, longOpen);
      if (end != i) {
        i = end;
        continue;
      }
      if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        return i + 1;
      }
    }
    q.step(text[i]);
    ++i;
  }
  return text.size();
}

// Declared ahead because WalkWhere calls ParseOJ, which calls ParseFrom, before their definitions.
std::string ParseOJ(const QelDialect &d, std::string_view text, int nesting);

std::vector<std::string> ParseFrom(const QelDialect &d, std::string_view from, int nesting);

bool ParsePart(std::string_view text, size_t pos, std::string_view mark,
               std::vector<JoinTriple> &triples, size_t &end, int &kind, int level,
               std::string *firstTable);

// Splits every parenthesised group at the outer level of a WHERE text as a
// statement of its own.
void WalkWhere(const QelDialect &d, std::string &where, int nesting) {
  // Each outer group goes through ParseOJ one nesting level deeper and is replaced in place; j
  // then moves behind the rewritten group by a new GroupEnd, since the replacement may differ in
  // length. ParseOJ skips the group's "(" and takes its closing ")" as the tail, so both stay in
  // the output.
  QelQuotes q;
  int longOpen = 0;
  for (size_t j = 0; j < where.size();) {
    if (q.outside()) {
      size_t end = QelSkipNonCode(where, j, longOpen);
      if (end != j) {
        j = end;
        continue;
      }
      if (where[j] == '(') {
        size_t g = GroupEnd(where, j);
        std::string group = ParseOJ(d, std::string_view(where).substr(j, g - j), nesting + 1);
        where.replace(j, g - j, group);
        j = GroupEnd(where, j);
        continue;
      }
    }
    q.step(where[j]);
    ++j;
  }
}

// Splits at depth zero, outside quotes and comments: FROM is looked for only in the head, WHERE
// only in the FROM part, and a tail keyword or an unmatched ")" ends the scan. ParseFrom rebuilds
// the FROM list; its extra conditions join an existing WHERE text, put in parentheses, with AND,
// or else form a new WHERE. Blanks aside, "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x=b.x} WHERE
// a.y=1 ORDER BY 1" becomes "SELECT * FROM list WHERE ( a.y=1 ) AND cond ORDER BY 1".
std::string ParseOJ(const QelDialect &d, std::string_view text, int nesting) {
  Trace(d, "QelParseOJ");
  if (nesting > QEL_MAX_NESTING) return std::string(text);
  enum { HEAD, FROM, WHERE, TAIL } state = HEAD;
  std::string_view head, from, where, tail;
  size_t partStart = 0;
  size_t i = 0;
  QelSkipBlanks(text, i);
  // One leading "(" is stepped over so that a parenthesised statement from WalkWhere parses; it
  // stays in the head, whose part starts at zero.
  if (i < text.size() && text[i] == '(') ++i;
  auto endPart = [&](size_t at) {
    std::string_view part = text.substr(partStart, at - partStart);
    if (state == HEAD)
      head = part;
    else if (state == FROM)
      from = part;
    else if (state == WHERE)
      where = part;
  };
  QelQuotes q;
  int depth = 0;
  int longOpen = 0;
  while (i < text.size()) {
    char c = text[i];
    if (q.outside()) {
      size_t end = QelSkipNonCode(text, i, longOpen);
      if (end != i) {
        i = end;
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // The ")" closing such a group is copied unchanged as the start of the tail.
        if (depth == 0) {
          endPart(i);
          tail = text.substr(i);
          state = TAIL;
          break;
        }
        --depth;
      } else if (depth == 0 && WordStart(text, i)) {
        if (state == HEAD && KeywordWord(text, i, "FROM")) {
          endPart(i);
          state = FROM;
          i += 4;
          // The blank behind FROM belongs to the keyword.
          if (i < text.size() && QelIsBlank(text[i])) ++i;
          partStart = i;
          continue;
        }
        if (state != HEAD && TailKeyword(text, i)) {
          endPart(i);
          tail = text.substr(i);
          state = TAIL;
          break;
        }
        if (state == FROM && KeywordWord(text, i, "WHERE")) {
          endPart(i);
          state = WHERE;
          i += 5;
          partStart = i;
          continue;
        }
      }
    }
    q.step(c);
    ++i;
  }
  if (state != TAIL) endPart(text.size());

  std::string out;
  out.reserve(text.size() * 2);
  std::vector<std::string> conds;
  if (!head.empty()) {
    Put(out, head);
    out += ' ';
  }
  if (!from.empty()) {
    conds = ParseFrom(d, from, nesting);
    out += "FROM ";
    Put(out, conds[0]);
    out += ' ';
  }
  if (!where.empty()) {
    std::string w(where);
    WalkWhere(d, w, nesting);
    out += "WHERE ";
    if (!from.empty() && conds.size() > 1) {
      out += '(';
      Put(out, w);
      out += ") ";
      for (size_t k = 1; k < conds.size(); ++k) out += "AND " + conds[k] + ' ';
    } else {
      Put(out, w);
    }
  } else if (conds.size() > 1) {
    out += "WHERE " + conds[1] + ' ';
    for (size_t k = 2; k < conds.size(); ++k) out += "AND " + conds[k] + ' ';
  }
  out += tail;
  return out;
}

// Returns the rewritten list in [0] and each escape's conditions after it. When the dialect
// filters known tables, known first holds the list's plain tables, so QelParseOJ2 drops those from
// each escape's own list and adds that escape's tables for the next one.
std::vector<std::string> ParseFrom(const QelDialect &d, std::string_view from, int nesting) {
  Trace(d, "QelParseFrom");
  std::vector<std::string> known;
  if (d.joinFilterKnown) {
    std::string copy(from);
    QelFindTables(copy, known);
  }
  std::vector<std::string> conds(1);
  std::string text;
  text.reserve(from.size() + 16);
  bool onlyBlanks = true;
  QelQuotes q;
  int longOpen = 0;
  for (size_t i = 0; i < from.size();) {
    char c = from[i];
    // An escape is tried only on "{" or "-" outside quotes, while the list holds at most
    // MAX_JOIN_ENTRIES conditions counting [0], and, for a dialect that takes a single escape,
    // only when nothing but blanks came before.
    bool tryEscape = q.outside() && (c == '{' || c == '-') && conds.size() <= MAX_JOIN_ENTRIES &&
                     (!d.joinSingleEscape || onlyBlanks);
    if (tryEscape) {
      std::string_view mark;
      size_t b = QelEscapeOpening(from, i, &mark);
      if (b != NPOS) {
        QelSkipBlanks(from, b);
      }
      if (b != NPOS && b + 1 < from.size() && AsciiLower(from[b]) == 'o' &&
          AsciiLower(from[b + 1]) == 'j') {
        b += 2;
        QelSkipBlanks(from, b);
        std::vector<std::string> entries;
        size_t end = 0;
        // Past the nesting limit the escape is not parsed and stays as written.
        bool ok = nesting <= QEL_MAX_NESTING && QelParseOJ2(d, from, b, mark, end, known, entries);
        // Such a dialect tries no further escape after this one, and refuses this one when a ","
        // follows it, leaving it as written.
        if (d.joinSingleEscape) {
          onlyBlanks = false;
          size_t k = end;
          QelSkipBlanks(from, k);
          if (ok && k < from.size() && from[k] == ',') ok = false;
        }
        if (ok) {
          assert(!entries.empty()); // the escape's table list comes first
          if (!entries[0].empty()) {
            text += entries[0];
          } else {
            // Every table of the escape was already listed, so the blanks and one "," before it go
            // too: "a, b, {oj a LEFT OUTER JOIN b ON c}", with the dialect's list naming a and b,
            // keeps "a, b" and adds only the condition.
            TrimRight(text);
            if (!text.empty() && text.back() == ',') text.pop_back();
          }
          for (size_t k = 1; k < entries.size(); ++k) conds.push_back(std::move(entries[k]));
          i = end;
          continue;
        }
      }
    }
    if (q.outside()) {
      // Comments are copied whole, so an escape opening inside one is never tried.
      size_t cend = QelSkipNonCode(from, i, longOpen);
      if (cend != i) {
        text.append(from.substr(i, cend - i));
        onlyBlanks = false;
        i = cend;
        continue;
      }
    }
    q.step(c);
    if (!QelIsBlank(c)) onlyBlanks = false;
    text += c;
    ++i;
  }
  conds[0] = std::move(text);
  return conds;
}

// Reads "first LEFT|RIGHT OUTER JOIN second ON condition" up to mark; a bare "OUTER JOIN" counts
// as LEFT, and RIGHT makes first the optional table. Words are skipped whole, so a keyword inside
// a name never matches, and reaching the mark before the keyword or ON fails. A second that is
// only a parenthesised join is parsed recursively and its first table taken: "a LEFT OUTER JOIN (b
// LEFT OUTER JOIN c ON b.y=c.y) ON a.x=b.x" yields a preserved with b optional on a.x=b.x, then b
// preserved with c optional on b.y=c.y.
bool ParsePart(std::string_view text, size_t pos, std::string_view mark,
               std::vector<JoinTriple> &triples, size_t &end, int &kind, int level,
               std::string *firstTable) {
  if (level > QEL_MAX_NESTING) return false;
  size_t p = pos;
  QelSkipBlanks(text, p);
  size_t firstStart = p;
  int joinKind = 0;
  size_t keywordAt = 0;
  QelQuotes q;
  // The first join keyword, at a word start outside quotes, before the end mark.
  while (joinKind == 0) {
    if (p >= text.size() || !SpendJoin()) return false;
    char c = text[p];
    if (q.outside()) {
      if (QelAtMark(text, p, mark)) return false;
      if (QelIsWordChar(c)) {
        if (KeywordBlank(text, p, "LEFT"))
          joinKind = 1;
        else if (KeywordBlank(text, p, "RIGHT"))
          joinKind = 2;
        else if (KeywordBlank(text, p, "OUTER"))
          joinKind = 3;
        if (joinKind != 0) {
          keywordAt = p;
          break;
        }
        while (p < text.size() && QelIsWordChar(text[p])) ++p;
        continue;
      }
    }
    q.step(c);
    ++p;
  }
  std::string first = Trimmed(text.substr(firstStart, keywordAt - firstStart));
  if (joinKind == 3) {
    p = keywordAt + 5;
    joinKind = 1;
  } else {
    p = keywordAt + (joinKind == 1 ? 4 : 5);
    QelSkipBlanks(text, p);
    if (!KeywordBlank(text, p, "OUTER")) return false;
    p += 5;
  }
  QelSkipBlanks(text, p);
  if (!KeywordWord(text, p, "JOIN")) return false;
  p += 4;
  QelSkipBlanks(text, p);

  std::vector<JoinTriple> nested;
  std::string nestedFirst;
  bool hasNested = false;
  if (p < text.size() && text[p] == '(') {
    int depth = 0;
    size_t close = NPOS;
    for (size_t k = p; k < text.size(); ++k) {
      if (!SpendJoin()) return false;
      if (text[k] == '(')
        ++depth;
      else if (text[k] == ')' && --depth == 0) {
        close = k;
        break;
      }
    }
    if (close == NPOS) return false;
    // The inner text gets a "}" appended and is parsed with QEL_BRACE_END as its mark, since it
    // has no end mark of its own.
    std::string inner(text.substr(p + 1, close - p - 1));
    inner += '}';
    size_t innerEnd = 0;
    int innerKind = 0;
    if (!ParsePart(inner, 0, QEL_BRACE_END, nested, innerEnd, innerKind, level + 1, &nestedFirst))
      return false;
    hasNested = true;
    p = close + 1;
    QelSkipBlanks(text, p);
  }

  size_t secondStart = p;
  q = QelQuotes();
  for (;;) {
    if (p >= text.size() || !SpendJoin()) return false;
    char c = text[p];
    if (q.outside()) {
      if (QelAtMark(text, p, mark)) return false;
      if (QelIsWordChar(c)) {
        if (KeywordWord(text, p, "ON")) break;
        while (p < text.size() && QelIsWordChar(text[p])) ++p;
        continue;
      }
    }
    q.step(c);
    ++p;
  }
  std::string second = Trimmed(text.substr(secondStart, p - secondStart));
  p += 2;
  QelSkipBlanks(text, p);
  size_t condStart = p;
  q = QelQuotes();
  while (p < text.size() && !(q.outside() && QelAtMark(text, p, mark))) {
    if (!SpendJoin()) return false;
    q.step(text[p]);
    ++p;
  }
  if (p >= text.size()) return false;
  std::string condition = Trimmed(text.substr(condStart, p - condStart));
  end = p + mark.size();

  if (second.empty()) {
    if (!hasNested) return false;
    second = nestedFirst;
  }
  JoinTriple t;
  if (joinKind == 2) {
    t.optional = first;
    t.preserved = std::move(second);
  } else {
    t.optional = std::move(second);
    t.preserved = first;
  }
  t.condition = std::move(condition);
  triples.clear();
  triples.push_back(std::move(t));
  for (JoinTriple &n : nested) triples.push_back(std::move(n));
  kind = joinKind;
  if (firstTable != nullptr) *firstTable = std::move(first);
  return true;
}

} // namespace

// joinBudget is a file-level pointer: this call installs a budget sized by the statement only when
// none is active, so a call made while another runs spends the outer budget, and the previous
// pointer is restored afterwards.
std::string QelParseOJ(const QelDialect &dialect, std::string_view statement) {
  long long budget = QelWorkBudget(statement.size());
  long long *outer = joinBudget;
  if (outer == nullptr) joinBudget = &budget;
  std::string out = ParseOJ(dialect, statement, 0);
  joinBudget = outer;
  return out;
}

// Installs no budget: it spends the join budget active at the time, and with none SpendJoin never
// stops.
std::vector<std::string> QelParseFrom(const QelDialect &dialect, std::string_view from) {
  return ParseFrom(dialect, from, 0);
}

// entries[0] is the dialect's table list for the triples, filtered against known when the dialect
// asks; one condition per triple follows. An optional table that QelParseTable cannot read fails
// the whole escape; on failure entries is empty and end unchanged.
bool QelParseOJ2(const QelDialect &dialect, std::string_view text, size_t pos,
                 std::string_view mark, size_t &end, std::vector<std::string> &known,
                 std::vector<std::string> &entries) {
  std::vector<JoinTriple> triples;
  int kind = 0;
  size_t stop = 0;
  entries.clear();
  Trace(dialect, "QelParsePart");
  if (!ParsePart(text, pos, mark, triples, stop, kind, 0, nullptr)) return false;
  Trace(dialect, "QelParseOJ2");
  std::string list = dialect.joinTables(triples, kind);
  std::vector<std::string> result(1);
  for (const JoinTriple &t : triples) {
    Trace(dialect, "QelParseTable");
    std::optional<TableRef> ref = QelParseTable(t.optional);
    if (!ref) return false;
    result.push_back(dialect.joinCondition(t.condition, *ref));
  }
  if (dialect.joinFilterKnown) QelFindTables(list, known);
  result[0] = std::move(list);
  entries = std::move(result);
  end = stop;
  return true;
}

bool QelParsePart(std::string_view text, size_t pos, std::string_view mark,
                  std::vector<JoinTriple> &triples, size_t &end, int &kind) {
  return ParsePart(text, pos, mark, triples, end, kind, 0, nullptr);
}

// Accepts [owner.]table [alias], each a double-quoted name kept as written (never empty) or a
// letter-led word upper-cased; anything more fails. ' sys . "Emp" e ' gives owner SYS, table Emp,
// alias E; "emp AS e" fails, since AS is read as the alias and e is left over.
std::optional<TableRef> QelParseTable(std::string_view text) {
  size_t p = 0;
  auto readName = [&](std::string &name) {
    if (p < text.size() && text[p] == '"') {
      size_t close = text.find('"', p + 1);
      if (close == NPOS || close == p + 1) return false;
      name = std::string(text.substr(p + 1, close - p - 1));
      p = close + 1;
      return true;
    }
    if (p >= text.size() || !IsLetter(text[p])) return false;
    size_t start = p;
    while (p < text.size() && !QelIsBlank(text[p]) && text[p] != '.' && text[p] != '"') ++p;
    name = AsciiUpper(text.substr(start, p - start));
    return true;
  };
  QelSkipBlanks(text, p);
  std::string firstName;
  if (!readName(firstName)) return std::nullopt;
  QelSkipBlanks(text, p);
  TableRef ref;
  if (p < text.size() && text[p] == '.') {
    ++p;
    QelSkipBlanks(text, p);
    std::string table;
    if (!readName(table)) return std::nullopt;
    ref.owner = std::move(firstName);
    ref.table = std::move(table);
    QelSkipBlanks(text, p);
  } else {
    ref.table = std::move(firstName);
  }
  if (p < text.size()) {
    std::string alias;
    if (!readName(alias)) return std::nullopt;
    QelSkipBlanks(text, p);
    if (p < text.size()) return std::nullopt;
    ref.alias = std::move(alias);
  }
  return ref;
}

// Wraps the condition in parentheses and, after each reference to the optional table or its alias
// (with the column behind a "."), calls marks.match with the output so far; an "=" outside quotes
// is dropped when marks.equals returns true. Names match at a word start outside single quotes,
// case-blind outside double quotes through the upper copy, and only before a blank, a "." or a
// closing double quote, so a name ending the condition is not matched.
std::string QelJoinExpr(std::string_view cond, const TableRef &optional,
                        const QelJoinMarks &marks) {
  if (cond.empty()) return std::string();
  // Comparison copy: letters outside quotes upper-cased, same positions.
  std::string upper(cond);
  {
    QelQuotes q;
    for (char &c : upper) {
      if (q.outside()) c = AsciiUpper(c);
      q.step(c);
    }
  }
  std::string out = "(";
  out.reserve(cond.size() + 16);
  QelQuotes q;
  size_t n = cond.size();
  auto matchAt = [&](size_t i, const std::string &name) -> size_t {
    if (name.empty() || upper.compare(i, name.size(), name) != 0) return 0;
    if (!WordStart(cond, i)) return 0;
    size_t behind = i + name.size();
    if (behind >= n) return 0;
    char b = cond[behind];
    if (QelIsBlank(b) || b == '.' || (q.dbl && b == '"')) return name.size();
    return 0;
  };
  for (size_t i = 0; i < n;) {
    if (!q.single) {
      size_t len = matchAt(i, optional.table);
      if (len == 0 && optional.alias) len = matchAt(i, *optional.alias);
      if (len != 0) {
        out.append(cond.substr(i, len));
        i += len;
        // A quoted name's closing quote is copied here and the quote state cleared to match.
        if (q.dbl && i < n && cond[i] == '"') {
          out += '"';
          q.dbl = false;
          ++i;
        }
        size_t k = i;
        QelSkipBlanks(cond, k);
        bool column = false;
        if (k < n && cond[k] == '.') {
          out += '.';
          i = k + 1;
          QelSkipBlanks(cond, i);
          if (i < n && cond[i] == '"') {
            size_t close = cond.find('"', i + 1);
            size_t stop = close == NPOS ? n : close + 1;
            out.append(cond.substr(i, stop - i));
            i = stop;
            column = true;
          } else {
            size_t start = i;
            while (i < n && QelIsWordChar(cond[i])) ++i;
            out.append(cond.substr(start, i - start));
            column = i > start;
          }
        }
        if (marks.match != nullptr) marks.match(out, column, marks.state);
        continue;
      }
    }
    char c = cond[i];
    if (q.outside() && c == '=' && marks.equals != nullptr && marks.equals(out, marks.state)) {
      ++i;
      continue;
    }
    q.step(c);
    out += c;
    ++i;
  }
  out += ')';
  return out;
}

// Splits the text at "," outside quotes, keeping "{...}" and "--(*" escapes whole. With known
// empty on entry it only records each plain piece through QelNorm, adding one empty entry when
// there is none, so a later call filters. Otherwise plain pieces already known on entry are
// dropped, new ones recorded, and the rest rejoined with ", ": known {"A"} and "a, b, {oj ...}"
// give "b, {oj ...}" when QelNorm maps a to A.
void QelFindTables(std::string &text, std::vector<std::string> &known) {
  bool filter = !known.empty();
  size_t knownOnEntry = known.size();
  std::vector<std::string_view> pieces;
  std::string_view t(text);
  size_t i = 0;
  QelSkipBlanks(t, i);
  size_t start = i;
  QelQuotes q;
  while (i < t.size()) {
    char c = t[i];
    if (q.outside()) {
      if (c == '{') {
        int depth = 0;
        QelQuotes inner;
        size_t k = i;
        for (; k < t.size(); ++k) {
          if (inner.outside()) {
            if (t[k] == '{')
              ++depth;
            else if (t[k] == '}' && --depth == 0)
              break;
          }
          inner.step(t[k]);
        }
        i = k < t.size() ? k + 1 : t.size();
        continue;
      }
      if (QelAtMark(t, i, "--(*")) {
        QelQuotes inner;
        size_t k = i + 4;
        while (k < t.size() && !(inner.outside() && QelAtMark(t, k, QEL_LONG_END)))
          inner.step(t[k++]);
        i = k < t.size() ? k + 4 : t.size();
        continue;
      }
      if (c == ',') {
        pieces.push_back(t.substr(start, i - start));
        ++i;
        QelSkipBlanks(t, i);
        start = i;
        continue;
      }
    }
    q.step(c);
    ++i;
  }
  if (start < t.size()) pieces.push_back(t.substr(start));

  auto isEscape = [](std::string_view piece) {
    return (!piece.empty() && piece[0] == '{') || piece.substr(0, 4) == "--(*";
  };
  if (!filter) {
    for (std::string_view piece : pieces)
      if (!piece.empty() && !isEscape(piece)) known.push_back(QelNorm(piece));
    if (known.empty()) known.emplace_back();
    return;
  }
  std::string kept;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (!isEscape(piece)) {
      std::string norm = QelNorm(piece);
      auto stop = known.begin() + static_cast<std::ptrdiff_t>(knownOnEntry);
      if (std::find(known.begin(), stop, norm) != stop) continue;
      known.push_back(std::move(norm));
    }
    if (!kept.empty()) kept += ", ";
    kept += piece;
  }
  text = std::move(kept);
}

// Adds each triple's tables in the chosen order, skipping a table of a non-last triple that the
// next triple names again: [{a preserved, b optional}, {b preserved, c optional}] without
// optionalFirst gives "a, b, c".
std::string QelJoinTableList(const std::vector<JoinTriple> &triples, bool optionalFirst) {
  std::string list;
  auto add = [&](const std::string &table) {
    if (!list.empty()) list += ", ";
    list += table;
  };
  for (size_t k = 0; k < triples.size(); ++k) {
    const JoinTriple &t = triples[k];
    const std::string &a = optionalFirst ? t.optional : t.preserved;
    const std::string &b = optionalFirst ? t.preserved : t.optional;
    if (k + 1 < triples.size()) {
      const JoinTriple &next = triples[k + 1];
      for (const std::string *table : {&a, &b})
        if (*table != next.optional && *table != next.preserved) add(*table);
    } else {
      add(a);
      add(b);
    }
  }
  return list;
}
