// The statement adapter's exact DECIMAL and MONEY values. Stored values
// are exact forms (dbdeckey.h) that SQLite orders and compares among
// themselves; everything else that meets them goes through the exact
// functions:
//  - a number of more significant digits than a real keeps becomes
//    esql_deckey('digits');
//  - + - * / with an exact operand (a DECIMAL or MONEY column or result,
//    not a literal alone) becomes esql_darith(l, r, op, type, len) with
//    the engine's result type, and a sign before one esql_darith(0, x);
//  - a comparison, BETWEEN or IN list where an exact value takes part
//    reads its other operands as exact forms (esql_deckey), leaving a
//    stored column as it is so that its index serves;
//  - SUM and AVG of exact values are esql_dsum and esql_davg;
//  - an exact value given to any other function or to || is the text of
//    its digits (esql_dectext);
//  - the value an UPDATE sets a DECIMAL or MONEY column to is an exact
//    form before SQLite's affinity could make it a real.
#include "adapt_int.h"

#include <algorithm>
#include <set>

namespace esql::adapt {

namespace {

constexpr size_t None = static_cast<size_t>(-1);
constexpr IfxType Floating = {SQLDECIMAL, 32 * 256 + 255};

bool exactType(const IfxType &t) {
  int k = t.type & 15;
  return t.type >= 0 && (k == SQLDECIMAL || k == SQLMONEY);
}

bool keyword(const Scan &s, size_t k) {
  static const char *const Words[] = {
      "IN",       "AND",     "OR",     "NOT",    "WHERE",  "ON",     "HAVING", "WHEN",    "THEN",
      "ELSE",     "SELECT",  "EXISTS", "VALUES", "AS",     "FROM",   "JOIN",   "BETWEEN", "IS",
      "LIKE",     "MATCHES", "ANY",    "ALL",    "SOME",   "UNION",  "CASE",   "SET",     "BY",
      "DISTINCT", "UNIQUE",  "END",    "INTO",   "RETURN", "ESCAPE", "ORDER",  "GROUP"};
  for (const char *w : Words)
    if (s.word(k, w)) return true;
  return false;
}

// The functions that take exact values as they are.
bool exactAware(std::string_view fn) {
  static const char *const Names[] = {"count",       "min",         "max",          "nvl",
                                      "decode",      "coalesce",    "esql_dsum",    "esql_davg",
                                      "esql_darith", "esql_deckey", "esql_dectext", "esql_exact",
                                      "esql_dround", "esql_dtrunc"};
  for (const char *n : Names)
    if (equalsNoCase(fn, n)) return true;
  return false;
}

struct Walker {
  const Scan &s;
  const std::set<std::string> &tables;

  bool concat(size_t k) const { return s.punct(k, "|") && s.punct(k + 1, "|"); }
  bool operandEnd(size_t k) const {
    if (k >= s.size()) return false;
    if (s.word(k, "END") || s.word(k, "NULL")) return true;
    return (s.isWord(k) && !keyword(s, k)) || s.is(k, Token::Number) || s.is(k, Token::String) ||
           s.is(k, Token::Variable) || s.punct(k, ")") || s.punct(k, "?");
  }
  // The CASE of the END at k, or the END of the CASE at k.
  size_t caseMatch(size_t k, bool forward) const {
    int nest = 0;
    for (size_t j = k; j < s.size(); forward ? j++ : j--) {
      nest += s.word(j, forward ? "CASE" : "END")   ? 1
              : s.word(j, forward ? "END" : "CASE") ? -1
                                                    : 0;
      if (nest == 0) return j;
      if (!forward && j == 0) break;
    }
    return None;
  }
  // The last token of the primary starting at k (None when there is none).
  size_t primaryEnd(size_t k) const {
    if (k >= s.size()) return None;
    if (s.punct(k, "(")) return s.closing(k) < s.size() ? s.closing(k) : None;
    if (s.word(k, "CASE")) return caseMatch(k, true);
    if (s.word(k, "NULL")) return k;
    if (s.isWord(k) && !keyword(s, k)) {
      if (s.punct(k + 1, "(")) return s.closing(k + 1) < s.size() ? s.closing(k + 1) : None;
      if (s.punct(k + 1, ".") && s.isWord(k + 2)) return k + 2;
      return k;
    }
    if (s.is(k, Token::Number) || s.is(k, Token::String) || s.is(k, Token::Variable) ||
        s.punct(k, "?"))
      return k;
    return None;
  }
  // The first token of the primary ending at k.
  size_t primaryStart(size_t k) const {
    if (s.punct(k, ")")) {
      size_t j = k;
      while (j > 0 && !(s.punct(j - 1, "(") && s.depth[j - 1] == s.depth[k])) j--;
      if (j == 0) return None;
      j--;
      return j > 0 && s.isWord(j - 1) && !keyword(s, j - 1) ? j - 1 : j;
    }
    if (s.word(k, "END")) return caseMatch(k, false);
    if (k >= 2 && s.punct(k - 1, ".") && s.isWord(k - 2)) return k - 2;
    return operandEnd(k) ? k : None;
  }
  bool isOp(size_t k, std::string_view ops) const {
    if (k >= s.size() || s.tok(k).kind != Token::Punct || s.text(k).size() != 1) return false;
    return ops.find(s.text(k)[0]) != std::string_view::npos;
  }
  // A unary sign at k.
  bool sign(size_t k) const {
    return (s.punct(k, "-") || s.punct(k, "+")) && !(k > 0 && operandEnd(k - 1));
  }
  // The operands joined by ops (and || when bars) around a primary.
  size_t chainBack(size_t last, std::string_view ops, bool bars) const {
    size_t a = primaryStart(last);
    while (a != None && a >= 2) {
      if (isOp(a - 1, ops) && operandEnd(a - 2)) {
        a = primaryStart(a - 2);
      } else if (bars && a >= 3 && concat(a - 2) && operandEnd(a - 3)) {
        a = primaryStart(a - 3);
      } else {
        break;
      }
    }
    if (a != None && a >= 1 && sign(a - 1)) a--;
    return a;
  }
  size_t chainForward(size_t first, std::string_view ops, bool bars) const {
    if (sign(first)) first++;
    size_t b = primaryEnd(first);
    while (b != None) {
      if (isOp(b + 1, ops)) {
        b = primaryEnd(b + 2 + (sign(b + 2) ? 1 : 0));
      } else if (bars && concat(b + 1)) {
        b = primaryEnd(b + 3);
      } else {
        break;
      }
    }
    return b;
  }
  IfxType type(size_t a, size_t b) const { return typeOfOperand(s.span(a, b), tables); }
  // A number or text literal alone (with its sign).
  bool literal(size_t a, size_t b) const {
    if (a < b && sign(a)) a++;
    return a == b && (s.is(a, Token::Number) || s.is(a, Token::String));
  }
  // A column of an exact type as it is stored.
  bool storedColumn(size_t a, size_t b) const {
    bool name = (a == b && s.isWord(a) && !keyword(s, a)) ||
                (a + 2 == b && s.punct(a + 1, ".") && s.isWord(a) && s.isWord(b));
    return name && exactType(type(a, b));
  }
  bool exactValue(size_t a, size_t b) const { return !literal(a, b) && exactType(type(a, b)); }
};

// Insertions and replacements in one copy: at one offset closing texts
// come first, then openings, then a replaced token.
struct Splices {
  struct Item {
    size_t pos, len;
    int rank;
    std::string text;
  };
  std::vector<Item> items;
  void wrap(const Scan &s, size_t a, size_t b, const std::string &open, const std::string &close) {
    items.push_back({s.begin(a), 0, 1, open});
    items.push_back({s.end(b), 0, 0, close});
  }
  std::string apply(std::string_view sql) {
    std::stable_sort(items.begin(), items.end(), [](const Item &x, const Item &y) {
      return x.pos != y.pos ? x.pos < y.pos : x.rank < y.rank;
    });
    std::string out;
    size_t copied = 0;
    for (const Item &i : items) {
      if (i.pos < copied) continue;
      out.append(sql.substr(copied, i.pos - copied));
      out += i.text;
      copied = i.pos + i.len;
    }
    out.append(sql.substr(copied));
    return out;
  }
};

// Whether the statement names a DECIMAL or MONEY column of one of its
// tables. (Read from the loaded schema: a statement run here would keep
// other databases read while a cursor is open, so that they could not be
// detached.)
bool namesExactColumn(const Scan &s, const std::set<std::string> &tables) {
  for (size_t k = 0; k < s.size(); k++) {
    if (!s.isWord(k) || keyword(s, k) || s.punct(k + 1, "(")) continue;
    if (exactType(typeOfOperand(s.text(k), tables))) return true;
  }
  return false;
}

// A number token with more significant digits than a real keeps.
bool longNumber(std::string_view n) {
  if (n.find_first_of("eE") != std::string_view::npos) return false;
  size_t digits = 0;
  bool leading = true;
  for (char c : n) {
    if (c < '0' || c > '9') continue;
    leading = leading && c == '0';
    if (!leading) digits++;
  }
  return digits > 15;
}

// Long numbers as exact forms; false when there is none.
bool exactLiterals(std::string &sql) {
  Scan s(sql);
  std::set<std::string> none;
  Walker w{s, none};
  Splices out;
  for (size_t k = 0; k < s.size(); k++) {
    if (!s.is(k, Token::Number) || !longNumber(s.text(k))) continue;
    size_t a = k > 0 && s.punct(k - 1, "-") && w.sign(k - 1) ? k - 1 : k;
    std::string text = a < k ? "-" + std::string(s.text(k)) : std::string(s.text(k));
    out.items.push_back({s.begin(a), s.end(k) - s.begin(a), 2, "esql_deckey('" + text + "')"});
  }
  if (out.items.empty()) return false;
  sql = out.apply(sql);
  return true;
}

// One + - * / (or sign) with an exact operand as esql_darith; false when
// none is left.
bool exactArithmetic(std::string &sql, const std::set<std::string> &tables) {
  Scan s(sql);
  Walker w{s, tables};
  for (std::string_view ops : {std::string_view("*/"), std::string_view("+-")}) {
    bool additive = ops == "+-";
    for (size_t k = 0; k < s.size(); k++) {
      if (!w.isOp(k, ops)) continue;
      char op = s.text(k)[0];
      if (w.sign(k)) {
        size_t b = w.primaryEnd(k + 1);
        if (op != '-' || b == None || !w.exactValue(k + 1, b)) continue;
        IfxType t = w.type(k + 1, b);
        sql = sql.substr(0, s.begin(k)) + "esql_darith(0, " + std::string(s.span(k + 1, b)) +
              ", '-', " + std::to_string(t.type & 15) + ", " + std::to_string(t.len) + ")" +
              sql.substr(s.end(b));
        return true;
      }
      size_t a = w.chainBack(k - 1, additive ? "+-*/" : "*/", false);
      size_t b = additive ? w.chainForward(k + 1, "*/", false) : w.chainForward(k + 1, "", false);
      if (a == None || b == None) continue;
      IfxType lt = w.type(a, k - 1), rt = w.type(k + 1, b);
      // A value of no known type (a host variable, a procedure's
      // parameter) beside an exact one is read as a number of any scale.
      if (lt.type < 0 && exactType(rt)) lt = Floating;
      if (rt.type < 0 && exactType(lt)) rt = Floating;
      IfxType t = exactArithmeticType(lt, rt, op);
      if (!exactType(t) || !(w.exactValue(a, k - 1) || w.exactValue(k + 1, b))) continue;
      sql = sql.substr(0, s.begin(a)) + "esql_darith(" + std::string(s.span(a, k - 1)) + ", " +
            std::string(s.span(k + 1, b)) + ", '" + op + "', " + std::to_string(t.type & 15) +
            ", " + std::to_string(t.len) + ")" + sql.substr(s.end(b));
      return true;
    }
  }
  return false;
}

// Operands compared together: when an exact value takes part, the others
// are read as exact forms (a stored column stays as it is).
void compareExactly(const Walker &w, const std::vector<std::pair<size_t, size_t>> &operands,
                    Splices &out) {
  bool exact = false;
  for (auto [a, b] : operands) {
    if (a == None || b == None || a > b) return;
    exact = exact || w.exactValue(a, b);
  }
  if (!exact) return;
  for (auto [a, b] : operands)
    if (!w.storedColumn(a, b)) out.wrap(w.s, a, b, "esql_deckey(", ")");
}

// The comparisons, aggregates, other functions' arguments, concatenations
// and UPDATE values that meet exact values.
void exactOperands(std::string &sql, const std::set<std::string> &tables) {
  Scan s(sql);
  Walker w{s, tables};
  Splices out;
  // An UPDATE's SET list: its = are assignments.
  size_t setFrom = None, setTo = None;
  if (s.word(0, "UPDATE"))
    for (size_t k = 1; k < s.size(); k++)
      if (s.depth[k] == 0 && s.word(k, "SET")) {
        setFrom = k;
        setTo = k + 1;
        while (setTo < s.size() && !(s.depth[setTo] == 0 && s.word(setTo, "WHERE"))) setTo++;
        break;
      }
  auto exactRound = [&](size_t k) {
    if (!(s.word(k, "ROUND") || s.word(k, "TRUNC")) || !s.punct(k + 1, "(")) return false;
    size_t close = s.closing(k + 1), b = w.primaryEnd(k + 2);
    return close < s.size() && b != None && (s.punct(b + 1, ",") || b + 1 == close) &&
           w.exactValue(k + 2, b);
  };
  for (size_t k = 0; k < s.size(); k++) {
    bool comparison = false;
    for (const char *op : {"=", "<>", "!=", "<", ">", "<=", ">="})
      comparison = comparison || s.punct(k, op);
    if (comparison && k > setFrom && k < setTo && s.depth[k] == 0) {
      // col = value: the value in exact form for an exact column.
      size_t c = w.primaryStart(k - 1);
      size_t end = k + 1;
      while (end < setTo && !(s.depth[end] == 0 && s.punct(end, ","))) end++;
      if (c != None && end > k + 1 && w.storedColumn(c, k - 1) && !w.storedColumn(k + 1, end - 1))
        out.wrap(s, k + 1, end - 1, "esql_deckey(", ")");
      continue;
    }
    if (comparison && k > 0 && w.operandEnd(k - 1)) {
      compareExactly(
          w,
          {{w.chainBack(k - 1, "+-*/", true), k - 1}, {k + 1, w.chainForward(k + 1, "+-*/", true)}},
          out);
      continue;
    }
    size_t x = k == 0 ? None : k > 1 && s.word(k - 1, "NOT") ? k - 2 : k - 1;
    if (s.word(k, "BETWEEN") && k >= 2 && w.operandEnd(x)) {
      size_t a = w.chainBack(x, "+-*/", true);
      size_t lowEnd = w.chainForward(k + 1, "+-*/", true);
      if (lowEnd == None || !s.word(lowEnd + 1, "AND")) continue;
      compareExactly(
          w, {{a, x}, {k + 1, lowEnd}, {lowEnd + 2, w.chainForward(lowEnd + 2, "+-*/", true)}},
          out);
      continue;
    }
    if (s.word(k, "IN") && k >= 2 && w.operandEnd(x) && s.punct(k + 1, "(") &&
        !s.word(k + 2, "SELECT")) {
      size_t close = s.closing(k + 1);
      if (close == s.size()) continue;
      std::vector<std::pair<size_t, size_t>> operands = {{w.chainBack(x, "+-*/", true), x}};
      for (size_t first = k + 2, j = k + 2; j <= close; j++)
        if (j == close || (s.punct(j, ",") && s.depth[j] == s.depth[k + 1] + 1)) {
          operands.push_back({first, j - 1});
          first = j + 1;
        }
      compareExactly(w, operands, out);
      continue;
    }
    // LIKE reads the digits.
    if (s.word(k, "LIKE") && x != None && w.operandEnd(x)) {
      size_t a = w.primaryStart(x);
      if (a != None && w.exactValue(a, x))
        out.wrap(s, a, x, "esql_dectext(", ", " + std::to_string(w.type(a, x).len & 255) + ")");
      continue;
    }
    // CAST(x AS type) of an exact x: from its digits.
    if (s.word(k, "CAST") && s.punct(k + 1, "(")) {
      size_t b = w.primaryEnd(k + 2);
      if (b != None && s.word(b + 1, "AS") && w.exactValue(k + 2, b))
        out.wrap(s, k + 2, b, "esql_dectext(", ", 255)");
      continue;
    }
    // ROUND and TRUNC of an exact value, exactly.
    if (exactRound(k)) {
      out.items.push_back({s.begin(k), s.end(k) - s.begin(k), 2,
                           s.word(k, "ROUND") ? "esql_dround" : "esql_dtrunc"});
      continue;
    }
    // SUM and AVG of exact values.
    if ((s.word(k, "SUM") || s.word(k, "AVG")) && s.punct(k + 1, "(")) {
      size_t close = s.closing(k + 1), first = k + 2;
      if (s.word(first, "DISTINCT") || s.word(first, "ALL")) first++;
      if (close < s.size() && first < close && exactType(w.type(first, close - 1)))
        out.items.push_back(
            {s.begin(k), s.end(k) - s.begin(k), 2, s.word(k, "SUM") ? "esql_dsum" : "esql_davg"});
      continue;
    }
    // Another function's whole argument, or an operand of ||: the digits.
    bool named =
        k >= 2 && (s.word(k - 2, "INTO") || s.word(k - 2, "TABLE") || s.word(k - 2, "ON") ||
                   s.word(k - 2, "VIEW") || s.word(k - 2, "INDEX") || s.punct(k - 2, "."));
    if (s.punct(k, "(") && k > 0 && s.isWord(k - 1) && !keyword(s, k - 1) && !named &&
        !exactAware(s.text(k - 1)) && !s.word(k - 1, "SUM") && !s.word(k - 1, "AVG") &&
        !exactRound(k - 1)) {
      size_t close = s.closing(k);
      for (size_t first = k + 1, j = k + 1; j <= close && close < s.size(); j++) {
        if (j != close && !(s.punct(j, ",") && s.depth[j] == s.depth[k] + 1)) continue;
        if (first < j && w.primaryEnd(first) == j - 1 && w.exactValue(first, j - 1))
          out.wrap(s, first, j - 1, "esql_dectext(",
                   ", " + std::to_string(w.type(first, j - 1).len & 255) + ")");
        first = j + 1;
      }
      continue;
    }
    // An exact operand of arithmetic whose result is no exact value
    // (a FLOAT's, a DATE's): its digits, which SQLite reads as a number.
    if (w.isOp(k, "+-*/") && k > 0 && w.operandEnd(k - 1)) {
      size_t a = w.primaryStart(k - 1), b = w.primaryEnd(k + 1 + (w.sign(k + 1) ? 1 : 0));
      if (a != None && w.exactValue(a, k - 1)) out.wrap(s, a, k - 1, "esql_dectext(", ", 255)");
      if (b != None && w.exactValue(k + 1, b)) out.wrap(s, k + 1, b, "esql_dectext(", ", 255)");
      continue;
    }
    if (w.concat(k) && k > 0 && w.operandEnd(k - 1)) {
      size_t a = w.primaryStart(k - 1), b = w.primaryEnd(k + 2);
      if (a != None && w.exactValue(a, k - 1))
        out.wrap(s, a, k - 1, "esql_dectext(",
                 ", " + std::to_string(w.type(a, k - 1).len & 255) + ")");
      if (b != None && w.exactValue(k + 2, b) && !w.concat(b + 1))
        out.wrap(s, k + 2, b, "esql_dectext(",
                 ", " + std::to_string(w.type(k + 2, b).len & 255) + ")");
      k++;
    }
  }
  if (!out.items.empty()) sql = out.apply(sql);
}

} // namespace

bool rewriteDecimals(std::string &sql) {
  std::set<std::string> tables;
  bool columns = false;
  {
    Scan s(sql);
    for (std::string &t : statementTables(s)) tables.insert(std::move(t));
    columns = namesExactColumn(s, tables);
  }
  if (!exactLiterals(sql) && !columns) return true;
  for (int i = 0; i < 128 && exactArithmetic(sql, tables); i++) {
  }
  exactOperands(sql, tables);
  return true;
}

} // namespace esql::adapt
