// The "*=" and "=*" outer joins of a comma join rewritten as LEFT JOIN.
#include "dialect.h"
#include "rewrite.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace ct::rw {

namespace {

// Pass 4: outer joins, per SELECT of a compound statement.
struct FromItem {
  // Byte offsets into sql from the item's first token to the end of its last, copied verbatim into
  // the rewritten FROM list.
  size_t from, to;       // text
  // The item's last token, so "orders o" gives "o" and a bare "orders" gives "orders"; matched
  // without regard to case against the qualifiers of outer-join conditions.
  std::string qualifier; // alias, else the table's last name
};

// The qualifier of the first "q.column" in tokens [b, e).
std::string qualifierIn(std::string_view sql, const Toks &t, size_t b, size_t e) {
  // Only a word not preceded by "." counts, so in "a.b.c" the qualifier is "a"; the "q." must
  // begin before e.
  for (size_t k = b; k + 2 < e + 1 && k + 1 < t.size(); k++)
    if ((t[k].kind == dbc::Token::Word || t[k].kind == dbc::Token::Name) &&
        isPunct(sql, t, k + 1, ".") && (k == 0 || !isPunct(sql, t, k - 1, ".")))
      return std::string(t[k].text(sql));
  // Empty when the range holds no qualified column, which makes outerJoin leave the SELECT as
  // written.
  return "";
}

// Every qualifier used in tokens [b, e).
std::vector<std::string> qualifiersIn(std::string_view sql, const Toks &t, size_t b, size_t e) {
  std::vector<std::string> out;
  for (size_t k = b; k + 1 < e; k++)
    if ((t[k].kind == dbc::Token::Word || t[k].kind == dbc::Token::Name) &&
        isPunct(sql, t, k + 1, ".") && (k == 0 || !isPunct(sql, t, k - 1, ".")))
      out.emplace_back(t[k].text(sql));
  return out;
}

// Words that, at depth zero after WHERE, end the text whose conditions are split.
bool clauseWord(std::string_view sql, const Toks &t, size_t i) {
  for (const char *w : {"group", "order", "having", "union", "for", "compute", "at"})
    if (isWordAt(sql, t, i, w)) return true;
  return false;
}

// One SELECT in tokens [b, e) of sql; edits for its outer joins.
void outerJoin(std::string_view sql, const Toks &t, size_t b, size_t e, std::vector<Edit> &edits) {
  // Token indices, with 0 meaning not found; token b is the SELECT word, so neither FROM nor WHERE
  // can sit at 0.
  size_t from = 0, where = 0, end = e;
  int depth = 0;
  // Parentheses are counted so that the FROM, WHERE and clause words of a subquery are not taken
  // for this SELECT's.
  for (size_t k = b; k < e; k++) {
    if (isPunct(sql, t, k, "("))
      depth++;
    else if (isPunct(sql, t, k, ")"))
      depth--;
    else if (depth == 0 && !from && isWordAt(sql, t, k, "from"))
      from = k;
    else if (depth == 0 && from && !where && isWordAt(sql, t, k, "where"))
      where = k;
    else if (depth == 0 && where && clauseWord(sql, t, k)) {
      end = k;
      break;
    }
  }
  // Without both a FROM and a WHERE, no conditions can be moved into ON clauses.
  if (!from || !where) return;
  // Conditions: the WHERE text split at AND outside parentheses; a
  // condition wholly in parentheses is opened when it holds no OR.
  std::vector<std::pair<size_t, size_t>> conds;
  // A stack of token ranges still to be split.
  std::vector<std::pair<size_t, size_t>> todo{{where + 1, end}};
  while (!todo.empty()) {
    auto [cb, ce] = todo.back();
    todo.pop_back();
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = cb;
    int d = 0;
    bool between = false, orSeen = false;
    for (size_t k = cb; k < ce; k++) {
      if (isPunct(sql, t, k, "("))
        d++;
      else if (isPunct(sql, t, k, ")"))
        d--;
      else if (d == 0 && isWordAt(sql, t, k, "between"))
        between = true;
      else if (d == 0 && isWordAt(sql, t, k, "or"))
        orSeen = true;
      else if (d == 0 && isWordAt(sql, t, k, "and")) {
        // The AND of a BETWEEN does not split: "x between 1 and 5 and a.id *= b.id" gives two
        // conditions, not three.
        if (between) {
          between = false;
          continue;
        }
        parts.emplace_back(start, k);
        start = k + 1;
      }
    }
    parts.emplace_back(start, ce);
    // An OR beside a top-level AND abandons the whole SELECT without edits.
    if (orSeen && parts.size() > 1) return; // not a plain conjunction: left as written
    if (orSeen) {
      conds.emplace_back(cb, ce);
      continue;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      auto [pb, pe] = *it;
      // A part wholly inside one pair of parentheses is split again, so "(a.id *= b.id and b.k =
      // 1)" gives two conditions.
      if (pe > pb + 1 && isPunct(sql, t, pb, "(") && closing(sql, t, pb) == pe - 1)
        todo.emplace_back(pb + 1, pe - 1);
      else
        conds.emplace_back(pb, pe);
    }
  }
  // Sorting by first token restores text order, so the ON and WHERE texts keep the conditions in
  // the order they were written.
  std::sort(conds.begin(), conds.end());
  // The outer-join conditions and their optional tables.
  std::vector<std::string> optional;
  std::vector<int> opIndex(conds.size(), -1);
  for (size_t c = 0; c < conds.size(); c++) {
    auto [cb, ce] = conds[c];
    for (size_t k = cb; k < ce; k++) {
      // "*=" makes the right side's table optional, "=*" the left side's: "a.id *= b.id" makes b
      // the LEFT JOIN table.
      bool left = isPunct(sql, t, k, "*="), right = isPunct(sql, t, k, "=*");
      if (!left && !right) continue;
      std::string q = left ? qualifierIn(sql, t, k + 1, ce) : qualifierIn(sql, t, cb, k);
      if (q.empty()) return;
      // Only the first operator of a condition is recorded; condText replaces exactly that one.
      opIndex[c] = static_cast<int>(k);
      if (std::find_if(optional.begin(), optional.end(), [&](const std::string &o) {
            return strcasecmp(o.c_str(), q.c_str()) == 0;
          }) == optional.end())
        optional.push_back(q);
      break;
    }
  }
  if (optional.empty()) return;
  // The FROM list.
  std::vector<FromItem> items;
  size_t start = from + 1;
  depth = 0;
  for (size_t k = from + 1; k <= where; k++) {
    if (k < where && isPunct(sql, t, k, "("))
      depth++;
    else if (k < where && isPunct(sql, t, k, ")"))
      depth--;
    else if (k == where || (depth == 0 && isPunct(sql, t, k, ","))) {
      // An empty item, as in ",," or a FROM directly before WHERE, abandons the rewrite.
      if (k == start) return;
      FromItem it{t[start].pos, t[k - 1].pos + t[k - 1].len, ""};
      // An item that starts with JOIN or has more than seven tokens abandons the rewrite.
      if (isWordAt(sql, t, start, "join") || k - start > 1 + 2 * 3) return;
      it.qualifier = std::string(t[k - 1].text(sql));
      items.push_back(it);
      start = k + 1;
    }
  }
  auto qual = [](const FromItem &i, const std::string &q) {
    return strcasecmp(i.qualifier.c_str(), q.c_str()) == 0;
  };
  std::string out;
  for (const FromItem &i : items) {
    if (std::any_of(optional.begin(), optional.end(),
                    [&](const std::string &q) { return qual(i, q); }))
      continue;
    out += out.empty() ? "" : ", ";
    out.append(sql.substr(i.from, i.to - i.from));
  }
  // When every FROM item is optional, no left table remains to join to.
  if (out.empty()) return;
  std::vector<bool> used(conds.size(), false);
  auto condText = [&](size_t c) {
    auto [cb, ce] = conds[c];
    // The condition's exact text, with its operator's two characters replaced by " = ", so "a.id
    // *= b.id" becomes "(a.id  =  b.id)".
    std::string s(sql.substr(t[cb].pos, t[ce - 1].pos + t[ce - 1].len - t[cb].pos));
    if (opIndex[c] >= 0) {
      size_t op = t[static_cast<size_t>(opIndex[c])].pos - t[cb].pos;
      s.replace(op, 2, " = ");
    }
    return "(" + s + ")";
  };
  // Each optional table, in the order first seen, takes every not-yet-used condition naming its
  // qualifier; a condition already placed in an earlier ON is not repeated.
  for (const std::string &q : optional) {
    auto item =
        std::find_if(items.begin(), items.end(), [&](const FromItem &i) { return qual(i, q); });
    // An optional qualifier that names no FROM item abandons the rewrite.
    if (item == items.end()) return;
    std::string on;
    for (size_t c = 0; c < conds.size(); c++) {
      if (used[c]) continue;
      std::vector<std::string> qs = qualifiersIn(sql, t, conds[c].first, conds[c].second);
      if (std::none_of(qs.begin(), qs.end(),
                       [&](const std::string &x) { return strcasecmp(x.c_str(), q.c_str()) == 0; }))
        continue;
      used[c] = true;
      on += (on.empty() ? "" : " AND ") + condText(c);
    }
    out += " LEFT JOIN ";
    out.append(sql.substr(item->from, item->to - item->from));
    out += " ON " + (on.empty() ? std::string("1") : on);
  }
  std::string rest;
  // The conditions placed in no ON stay behind as the new WHERE.
  for (size_t c = 0; c < conds.size(); c++)
    if (!used[c]) rest += (rest.empty() ? "" : " AND ") + condText(c);
  out += rest.empty() ? " " : " WHERE " + rest + " ";
  // The edit runs from the token after FROM up to the clause word, closing parenthesis or UNION
  // that ended the scan, so those stay in place.
  size_t to = end < t.size() ? t[end].pos : sql.size();
  edits.push_back({t[from + 1].pos, to, out});
}

} // namespace

std::string outerJoins(std::string_view sql) {
  // The text search is only a shortcut; the tokens below decide whether "*=" or "=*" is an
  // operator.
  if (sql.find("*=") == std::string_view::npos && sql.find("=*") == std::string_view::npos)
    return std::string(sql);
  Toks t = significant(sql);
  bool any = std::any_of(t.begin(), t.end(), [&](const dbc::Token &x) {
    return x.kind == dbc::Token::Punct && (x.text(sql) == "*=" || x.text(sql) == "=*");
  });
  if (!any) return std::string(sql);
  std::vector<Edit> edits;
  // Each SELECT at any depth: from its word to the end of its level.
  for (size_t i = 0; i < t.size(); i++) {
    if (!isWordAt(sql, t, i, "select")) continue;
    int depth = 0;
    size_t e = i + 1;
    for (; e < t.size(); e++) {
      if (isPunct(sql, t, e, "("))
        depth++;
      else if (isPunct(sql, t, e, ")") && depth-- == 0)
        break;
      else if (depth == 0 && isWordAt(sql, t, e, "union"))
        break;
    }
    outerJoin(sql, t, i, e, edits);
  }
  return apply(sql, std::move(edits));
}

} // namespace ct::rw
