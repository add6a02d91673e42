// Forms every Transact-SQL script uses that SQLite spells otherwise:
// - #name is a table of the session's own: made in SQLite's temporary
//   schema of the connection (gone when the session ends), found there
//   before any other table of that name.
// - DELETE t WHERE ... without FROM.
// - UPDATE t SET t.c = ... FROM t, u WHERE ...: the qualifier of a SET
//   column goes, and t leaves the FROM list (SQLite joins the table being
//   updated by itself).
// - With ansinull off, = NULL and <> NULL in conditions.
#include "dialect.h"
#include "tsql/rewrite.h"

#include <strings.h>

#include <algorithm>

namespace ct {

namespace rw {

namespace {

bool ident(const Toks &t, size_t i) {
  return i < t.size() && (t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name);
}

std::string bareName(std::string_view sql, const dbc::Token &k) {
  std::string_view x = k.text(sql);
  if (k.kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
  return std::string(x);
}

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

// With ansinull off, x = NULL holds for a NULL x and x <> NULL (!=) for
// any other: as IS [NOT] NULL, in conditions (after WHERE, ON, HAVING or
// WHEN), never in an assignment of UPDATE ... SET.
void nullComparisons(std::string_view sql, const Toks &t, std::vector<Edit> &edits) {
  bool condition = false;
  for (size_t i = 0; i < t.size(); i++) {
    for (const char *w : {"where", "on", "having", "when"})
      condition = condition || isWordAt(sql, t, i, w);
    if (!condition) continue;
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
    }
  }
}

} // namespace

std::string ansiNullOff(std::string_view sql) {
  auto holds = [&](std::string_view w) {
    return std::search(sql.begin(), sql.end(), w.begin(), w.end(),
                       [](char a, char b) { return AsciiLower(a) == b; }) != sql.end();
  };
  if (!holds("null")) return std::string(sql);
  Toks t = significant(sql);
  std::vector<Edit> edits;
  nullComparisons(sql, t, edits);
  return apply(sql, std::move(edits));
}

std::string scriptSyntax(std::string_view sql) {
  Toks t = significant(sql);
  if (t.empty()) return std::string(sql);
  std::vector<Edit> edits;
  if (sql.find('#') != std::string_view::npos) tempTables(sql, t, edits);
  deleteFrom(sql, t, edits);
  updateFrom(sql, t, edits);
  return apply(sql, std::move(edits));
}

} // namespace rw

} // namespace ct
