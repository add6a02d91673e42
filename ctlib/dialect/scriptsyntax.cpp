// Forms every Transact-SQL script uses that SQLite spells otherwise:
// - #name is a table of the session's own: made in SQLite's temporary
//   schema of the connection (gone when the session ends), found there
//   before any other table of that name.
// - DELETE t WHERE ... without FROM.
// - UPDATE t SET t.c = ... FROM t, u WHERE ...: the qualifier of a SET
//   column goes, and t leaves the FROM list (SQLite joins the table being
//   updated by itself).
// - With ansinull off, = NULL and <> NULL in conditions, and comparisons
//   with a variable that is NULL.
// - Trailing blanks not counted where character values are compared.
// - GROUP BY with a select item outside the group list (every row, with its
//   group's aggregates).
#include "dialect.h"
#include "rewrite.h"

#include <strings.h>

#include <algorithm>

namespace ct {

namespace rw {

namespace {

bool sameName(std::string_view sql, const dbc::Token &a, const std::string &b) {
  return strcasecmp(bareName(sql, a).c_str(), b.c_str()) == 0;
}

// #name tokens: quoted, and in the temporary schema where they are made.
void tempTables(std::string_view sql, const Toks &t, std::vector<Edit> &edits) {
  bool selectInto = isWordAt(sql, t, 0, "select");
  for (size_t i = 0; i < t.size(); i++) {
    std::string_view x = t[i].text(sql);
    if (t[i].kind != dbc::Token::Word || x.size() < 2 || x[0] != '#') continue;
    if (i > 0 && isPunct(sql, t, i - 1, ".")) continue;
    bool made = i > 0 && ((isWordAt(sql, t, i - 1, "table") && isWordAt(sql, t, 0, "create")) ||
                          (selectInto && isWordAt(sql, t, i - 1, "into")));
    edits.push_back({t[i].pos, t[i].pos + t[i].len,
                     std::string(made ? "temp." : "") + "[" + std::string(x) + "]"});
  }
}

void deleteFrom(std::string_view sql, const Toks &t, std::vector<Edit> &edits) {
  if (isWordAt(sql, t, 0, "delete") && ident(t, 1) && !isWordAt(sql, t, 1, "from"))
    edits.push_back({t[0].pos + t[0].len, t[0].pos + t[0].len, " FROM"});
}

void updateFrom(std::string_view sql, const Toks &t, std::vector<Edit> &edits) {
  if (!isWordAt(sql, t, 0, "update") || !ident(t, 1)) return;
  size_t p = 1;
  std::string target = bareName(sql, t[p]);
  while (isPunct(sql, t, p + 1, ".") && ident(t, p + 2)) {
    p += 2;
    target = bareName(sql, t[p]);
  }
  std::string alias = target;
  size_t set = p + 1;
  if (isWordAt(sql, t, set, "as") && ident(t, set + 1)) {
    alias = bareName(sql, t[set + 1]);
    set += 2;
  }
  if (!isWordAt(sql, t, set, "set")) return;
  // The SET list, to FROM or WHERE at this depth.
  size_t k = set + 1, from = 0;
  int depth = 0;
  bool itemStart = true;
  for (; k < t.size(); k++) {
    if (isPunct(sql, t, k, "(")) {
      depth++;
    } else if (isPunct(sql, t, k, ")")) {
      depth--;
    } else if (depth == 0 && isWordAt(sql, t, k, "where")) {
      break;
    } else if (depth == 0 && isWordAt(sql, t, k, "from")) {
      from = k;
      break;
    }
    if (depth == 0 && itemStart && ident(t, k) && isPunct(sql, t, k + 1, ".") && ident(t, k + 2) &&
        isPunct(sql, t, k + 3, "=") && (sameName(sql, t[k], target) || sameName(sql, t[k], alias)))
      edits.push_back({t[k].pos, t[k + 2].pos, ""});
    itemStart = depth == 0 && isPunct(sql, t, k, ",");
  }
  if (!from) return;
  // FROM items: [q.]name [[AS] alias], separated by commas; the target
  // named without another alias leaves.
  std::vector<std::pair<size_t, size_t>> items; // token ranges
  size_t start = from + 1;
  depth = 0;
  for (k = from + 1;; k++) {
    bool end = k >= t.size() ||
               (depth == 0 && (isWordAt(sql, t, k, "where") || isWordAt(sql, t, k, "group") ||
                               isWordAt(sql, t, k, "order")));
    if (!end && isPunct(sql, t, k, "("))
      depth++;
    else if (!end && isPunct(sql, t, k, ")"))
      depth--;
    if (end || (depth == 0 && isPunct(sql, t, k, ","))) {
      items.emplace_back(start, k);
      start = k + 1;
    }
    if (end) break;
  }
  for (size_t n = 0; n < items.size(); n++) {
    auto [b, e] = items[n];
    if (e <= b || !ident(t, b)) continue;
    size_t q = b;
    while (isPunct(sql, t, q + 1, ".") && ident(t, q + 2)) q += 2;
    if (!sameName(sql, t[q], target)) continue;
    size_t a = q + 1;
    if (isWordAt(sql, t, a, "as")) a++;
    if (a < e && !(a + 1 == e && ident(t, a) && sameName(sql, t[a], alias))) continue;
    if (items.size() == 1) {
      // The target alone: no FROM list is left.
      edits.push_back({t[from].pos, e < t.size() ? t[e].pos : sql.size(), ""});
      return;
    }
    // The item with the comma after it (or, for the last, before it).
    size_t cut = n + 1 < items.size() ? t[b].pos : t[items[n - 1].second].pos;
    size_t to = n + 1 < items.size() ? t[items[n + 1].first].pos : t[e - 1].pos + t[e - 1].len;
    edits.push_back({cut, to, ""});
    return;
  }
}

// Where a statement's comparisons are conditions: from its first WHERE,
// ON, HAVING or WHEN on, except the assignments of UPDATE ... SET. at() is
// called for each token in order.
struct Conditions {
  bool condition = false, update = false, where = false;
  int depth = 0;

  bool at(std::string_view sql, const Toks &t, size_t i) {
    if (i == 0) update = isWordAt(sql, t, 0, "update");
    for (const char *w : {"where", "on", "having", "when"})
      condition = condition || isWordAt(sql, t, i, w);
    if (isPunct(sql, t, i, "(")) depth++;
    if (isPunct(sql, t, i, ")")) depth--;
    where = where || (depth == 0 && isWordAt(sql, t, i, "where"));
    if (!condition) return false;
    // UPDATE ... SET c = x, [q.]c = x: assignments.
    return !(update && !where && depth == 0 && i >= 2 && ident(t, i - 1) &&
             (isWordAt(sql, t, i - 2, "set") || isPunct(sql, t, i - 2, ",") ||
              (isPunct(sql, t, i - 2, ".") && i >= 4 &&
               (isWordAt(sql, t, i - 4, "set") || isPunct(sql, t, i - 4, ",")))));
  }
};

// Whether an operand starts after token k (k == npos: the text's start) or
// ends before it: no operator binding tighter than a comparison beside it.
bool operandStartsAfter(std::string_view sql, const Toks &t, size_t k) {
  return k >= t.size() || isPunct(sql, t, k, "(") || t[k].kind == dbc::Token::Word;
}
bool operandEndsBefore(std::string_view sql, const Toks &t, size_t k) {
  return k >= t.size() || isPunct(sql, t, k, ")") || isPunct(sql, t, k, ";") ||
         (t[k].kind == dbc::Token::Word && !isWordAt(sql, t, k, "collate"));
}

bool simpleOperand(const dbc::Token &k) {
  return k.kind == dbc::Token::Variable || k.kind == dbc::Token::String ||
         k.kind == dbc::Token::Number;
}

// x = @v and x <> @v (the variable on either side) at comparison i: with @v
// NULL they hold as x IS NULL and x IS NOT NULL do; otherwise as the
// comparison, a NULL x matching neither. x = @v becomes x IS @v; x <> @v
// becomes (x IS NOT @v AND x IS NOT NULL) where x is a name or a single
// value.
void variableComparison(std::string_view sql, const Toks &t, size_t i, bool equal,
                        std::vector<Edit> &edits) {
  bool right =
      i + 1 < t.size() && t[i + 1].kind == dbc::Token::Variable && operandEndsBefore(sql, t, i + 2);
  bool left =
      !right && i > 0 && t[i - 1].kind == dbc::Token::Variable && operandStartsAfter(sql, t, i - 2);
  if (!right && !left) return;
  if (equal) {
    edits.push_back({t[i].pos, t[i].pos + t[i].len, "IS"});
    return;
  }
  // The other operand: [b, e).
  size_t b, e;
  if (right) {
    e = i;
    b = i - 1;
    if (i == 0 || (!ident(t, b) && !simpleOperand(t[b]))) return;
    while (ident(t, b) && b >= 2 && isPunct(sql, t, b - 1, ".") && ident(t, b - 2)) b -= 2;
    if (!operandStartsAfter(sql, t, b - 1)) return;
  } else {
    b = i + 1;
    e = b + 1;
    if (b >= t.size() || (!ident(t, b) && !simpleOperand(t[b]))) return;
    while (ident(t, b) && isPunct(sql, t, e, ".") && ident(t, e + 1)) e += 2;
    if (isPunct(sql, t, e, "(") || !operandEndsBefore(sql, t, e)) return;
  }
  if (isWordAt(sql, t, b, "null") || isWordAt(sql, t, b, "case") || isWordAt(sql, t, b, "end"))
    return;
  std::string other(sql.substr(t[b].pos, t[e - 1].pos + t[e - 1].len - t[b].pos));
  std::string variable(right ? t[i + 1].text(sql) : t[i - 1].text(sql));
  size_t from = right ? t[b].pos : t[i - 1].pos;
  size_t to = right ? t[i + 1].pos + t[i + 1].len : t[e - 1].pos + t[e - 1].len;
  edits.push_back({from, to,
                   "(" + (right ? other + " IS NOT " + variable : variable + " IS NOT " + other) +
                       " AND " + other + " IS NOT NULL)"});
}

// With ansinull off, x = NULL holds for a NULL x and x <> NULL (!=) for
// any other: as IS [NOT] NULL, in conditions (after WHERE, ON, HAVING or
// WHEN), never in an assignment of UPDATE ... SET. A variable compared
// does the same when it is NULL.
void nullComparisons(std::string_view sql, const Toks &t, std::vector<Edit> &edits) {
  Conditions c;
  for (size_t i = 0; i < t.size(); i++) {
    if (!c.at(sql, t, i)) continue;
    bool equal = isPunct(sql, t, i, "=");
    bool unequal = isPunct(sql, t, i, "<>") || isPunct(sql, t, i, "!=");
    if (!equal && !unequal) continue;
    const char *is = equal ? "IS" : "IS NOT";
    if (isWordAt(sql, t, i + 1, "null")) {
      edits.push_back({t[i].pos, t[i].pos + t[i].len, is});
    } else if (i > 0 && isWordAt(sql, t, i - 1, "null") &&
               !(i > 1 && isWordAt(sql, t, i - 2, "is"))) {
      // NULL = x: x IS NULL, the operands swapped.
      size_t end = i + 1;
      if (end < t.size() &&
          (ident(t, end) || t[end].kind == dbc::Token::Variable ||
           t[end].kind == dbc::Token::Number || t[end].kind == dbc::Token::String)) {
        while (isPunct(sql, t, end + 1, ".") && ident(t, end + 2)) end += 2;
        if (isPunct(sql, t, end + 1, "(")) continue;
        std::string operand(sql.substr(t[i + 1].pos, t[end].pos + t[end].len - t[i + 1].pos));
        edits.push_back({t[i - 1].pos, t[end].pos + t[end].len, operand + " " + is + " NULL"});
      }
    } else {
      variableComparison(sql, t, i, equal, edits);
    }
  }
}

// Whether the operand ending at token k (or starting there, from) takes a
// comparison rule of its own: a column (by name, possibly in parentheses or
// CAST) or an explicit COLLATE. Literals, variables, function results and
// arithmetic take none.
bool ruledOperandEnd(std::string_view sql, const Toks &t, size_t k) {
  if (k >= t.size()) return true;
  if (t[k].kind == dbc::Token::String || t[k].kind == dbc::Token::Variable) return false;
  if (!isPunct(sql, t, k, ")")) return true;
  int depth = 0;
  for (size_t j = k + 1; j-- > 0;) {
    if (isPunct(sql, t, j, ")")) depth++;
    if (isPunct(sql, t, j, "(") && --depth == 0)
      return j == 0 || !ident(t, j - 1) || keyword(t[j - 1].text(sql)) ||
             isWordAt(sql, t, j - 1, "cast") || isWordAt(sql, t, j - 1, "in") ||
             isWordAt(sql, t, j - 1, "exists");
  }
  return true;
}
bool ruledOperandStart(std::string_view sql, const Toks &t, size_t k) {
  if (k >= t.size() || isPunct(sql, t, k, "(")) return true;
  if (isWordAt(sql, t, k, "cast")) return true;
  return ident(t, k) && !isPunct(sql, t, k + 1, "(");
}

bool comparisonAt(std::string_view sql, const Toks &t, size_t i) {
  for (const char *op : {"=", "<>", "!=", "<", ">", "<=", ">="})
    if (isPunct(sql, t, i, op)) return true;
  return false;
}

bool aggregateAt(std::string_view sql, const Toks &t, size_t i) {
  if (!isPunct(sql, t, i + 1, "(") || (i > 0 && isPunct(sql, t, i - 1, "."))) return false;
  for (const char *f : {"count", "sum", "avg", "min", "max"})
    if (isWordAt(sql, t, i, f)) return true;
  return false;
}

// An expression's text for comparing: lower case, without blanks.
std::string shape(std::string_view sql, const Toks &t, size_t b, size_t e) {
  std::string out;
  for (size_t k = b; k < e; k++) out += AsciiLower(t[k].text(sql));
  return out;
}

// SELECT items, GROUP BY ... where an item is neither an aggregate nor in
// the GROUP BY list: the server gives every qualifying row, with its
// group's aggregates beside it. The aggregates become windows over the
// groups and GROUP BY goes. Left as written with HAVING, DISTINCT, UNION or
// an aggregate of DISTINCT values.
std::string extendedGroupBy(std::string_view sql) {
  Toks t = significant(sql);
  if (!isWordAt(sql, t, 0, "select")) return std::string(sql);
  size_t from = 0, group = 0, groupEnd = t.size();
  int depth = 0;
  for (size_t k = 1; k < t.size(); k++) {
    if (isPunct(sql, t, k, "(")) depth++;
    if (isPunct(sql, t, k, ")")) depth--;
    if (depth != 0) continue;
    if (isWordAt(sql, t, k, "having") || isWordAt(sql, t, k, "union") ||
        isWordAt(sql, t, k, "distinct") || isWordAt(sql, t, k, "compute"))
      return std::string(sql);
    if (!from && (isWordAt(sql, t, k, "from") || isWordAt(sql, t, k, "into"))) from = k;
    if (isWordAt(sql, t, k, "group") && isWordAt(sql, t, k + 1, "by")) group = k;
    if (group && k > group + 1 && groupEnd == t.size() &&
        (isWordAt(sql, t, k, "order") || isWordAt(sql, t, k, "for")))
      groupEnd = k;
  }
  if (!from || !group || group + 2 >= groupEnd) return std::string(sql);
  // The GROUP BY expressions, and the names they give.
  std::vector<std::string> keys;
  for (size_t b = group + 2, k = b; k <= groupEnd; k++) {
    if (k < groupEnd && isPunct(sql, t, k, "(")) k = closing(sql, t, k);
    if (k < groupEnd && !isPunct(sql, t, k, ",")) continue;
    keys.push_back(shape(sql, t, b, k));
    if (k - b == 3 && isPunct(sql, t, b + 1, ".")) keys.push_back(shape(sql, t, b + 2, k));
    b = k + 1;
  }
  auto isKey = [&](size_t b, size_t e) {
    return std::find(keys.begin(), keys.end(), shape(sql, t, b, e)) != keys.end();
  };
  // Does some select item name a column outside the GROUP BY list (other
  // than inside an aggregate or a subquery)? An item of grouping columns,
  // constants and functions of them gives one row per group.
  bool extended = false;
  size_t first = 1;
  if (isWordAt(sql, t, first, "all")) first++;
  for (size_t b = first, k = b; k <= from && !extended; k++) {
    if (k < from && isPunct(sql, t, k, "(")) k = closing(sql, t, k);
    if (k < from && !isPunct(sql, t, k, ",")) continue;
    size_t e = k;
    if (e > b + 2 && ident(t, b) && isPunct(sql, t, b + 1, "=")) b += 2; // name = expr
    if (e > b + 2 && isWordAt(sql, t, e - 2, "as")) e -= 2;
    // An alias without AS: a name after the end of an expression.
    if (e > b + 1 && ident(t, e - 1) && !keyword(t[e - 1].text(sql)) &&
        (isPunct(sql, t, e - 2, ")") || t[e - 2].kind == dbc::Token::Number ||
         t[e - 2].kind == dbc::Token::String || (ident(t, e - 2) && !keyword(t[e - 2].text(sql)))))
      e--;
    if (!isKey(b, e)) {
      for (size_t x = b; x < e && !extended; x++) {
        if (aggregateAt(sql, t, x) ||
            (isPunct(sql, t, x, "(") && isWordAt(sql, t, x + 1, "select"))) {
          x = closing(sql, t, aggregateAt(sql, t, x) ? x + 1 : x);
          continue;
        }
        if (!ident(t, x) || isPunct(sql, t, x + 1, "(") || isPunct(sql, t, x - 1, ".") ||
            (t[x].kind == dbc::Token::Word && keyword(t[x].text(sql))))
          continue;
        // A type or date-part word: the first argument of these functions.
        if (isPunct(sql, t, x - 1, "(") && x >= 2) {
          bool word = false;
          for (const char *f : {"convert", "datepart", "datename", "dateadd", "datediff"})
            word = word || isWordAt(sql, t, x - 2, f);
          if (word) continue;
        }
        if (isWordAt(sql, t, x - 1, "as")) continue; // CAST(x AS type)
        bool qualified = isPunct(sql, t, x + 1, ".") && ident(t, x + 2);
        extended = qualified ? !isKey(x, x + 3) && !isKey(x + 2, x + 3) : !isKey(x, x + 1);
        if (qualified) x += 2;
      }
    }
    b = k + 1;
  }
  if (!extended) return std::string(sql);
  std::string partition =
      " OVER (PARTITION BY " +
      std::string(sql.substr(t[group + 2].pos,
                             t[groupEnd - 1].pos + t[groupEnd - 1].len - t[group + 2].pos)) +
      ")";
  std::vector<Edit> edits;
  for (size_t k = 1; k < t.size(); k++) {
    if (k >= group && k < groupEnd) continue;
    if (isPunct(sql, t, k, "(") && isWordAt(sql, t, k + 1, "select")) {
      k = closing(sql, t, k); // a subquery's aggregates are its own
      continue;
    }
    if (!aggregateAt(sql, t, k)) continue;
    if (isWordAt(sql, t, k + 2, "distinct")) return std::string(sql);
    size_t c = closing(sql, t, k + 1);
    if (c >= t.size()) return std::string(sql);
    edits.push_back({t[c].pos + 1, t[c].pos + 1, partition});
    k = c;
  }
  size_t to = groupEnd < t.size() ? t[groupEnd].pos : sql.size();
  edits.push_back({t[group].pos, to, groupEnd < t.size() ? "" : " "});
  return apply(sql, std::move(edits));
}

} // namespace

std::string ansiNullOff(std::string_view sql) {
  if (!holds(sql, "null") && sql.find('@') == std::string_view::npos) return std::string(sql);
  Toks t = significant(sql);
  std::vector<Edit> edits;
  nullComparisons(sql, t, edits);
  return apply(sql, std::move(edits));
}

std::string blankComparisons(std::string_view sql) {
  if (sql.find_first_of("'@)") == std::string_view::npos) return std::string(sql);
  Toks t = significant(sql);
  std::vector<Edit> edits;
  Conditions c;
  for (size_t i = 0; i < t.size(); i++) {
    if (!c.at(sql, t, i) || i == 0) continue;
    size_t leftEnd = i - 1;
    std::vector<size_t> rightStarts;
    if (comparisonAt(sql, t, i)) {
      rightStarts.push_back(i + 1);
    } else if (isWordAt(sql, t, i, "is")) {
      size_t r = isWordAt(sql, t, i + 1, "not") ? i + 2 : i + 1;
      if (isWordAt(sql, t, r, "null")) continue;
      rightStarts.push_back(r);
    } else if (isWordAt(sql, t, i, "in") || isWordAt(sql, t, i, "between")) {
      if (isWordAt(sql, t, leftEnd, "not")) {
        if (leftEnd == 0) continue;
        leftEnd--;
      }
      if (isWordAt(sql, t, i, "in")) {
        if (!isPunct(sql, t, i + 1, "(") || isWordAt(sql, t, i + 2, "select")) continue;
      } else {
        rightStarts.push_back(i + 1);
        int depth = 0;
        for (size_t k = i + 1; k < t.size(); k++) {
          if (isPunct(sql, t, k, "(")) depth++;
          if (isPunct(sql, t, k, ")") && --depth < 0) break;
          if (depth == 0 && isWordAt(sql, t, k, "and")) {
            rightStarts.push_back(k + 1);
            break;
          }
        }
      }
    } else {
      continue;
    }
    if (ruledOperandEnd(sql, t, leftEnd)) continue;
    if (std::any_of(rightStarts.begin(), rightStarts.end(),
                    [&](size_t r) { return ruledOperandStart(sql, t, r); }))
      continue;
    size_t at = t[leftEnd].pos + t[leftEnd].len;
    edits.push_back({at, at, " COLLATE RTRIM"});
  }
  return apply(sql, std::move(edits));
}

std::string scriptSyntax(std::string_view sql) {
  // Each rewrite below starts at "#", DELETE, UPDATE or GROUP.
  if (sql.find('#') == std::string_view::npos && !holds(sql, "delete") && !holds(sql, "update") &&
      !holds(sql, "group"))
    return std::string(sql);
  Toks t = significant(sql);
  if (t.empty()) return std::string(sql);
  std::vector<Edit> edits;
  if (sql.find('#') != std::string_view::npos) tempTables(sql, t, edits);
  deleteFrom(sql, t, edits);
  updateFrom(sql, t, edits);
  std::string out = apply(sql, std::move(edits));
  return holds(out, "group") ? extendedGroupBy(out) : out;
}

} // namespace rw

} // namespace ct
