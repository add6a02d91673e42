// The statement adapter's OUTER tables of a FROM list as LEFT JOINs.
#include "adapt_int.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace esql::adapt {

// Pass 3, one FROM list with OUTER tables; false when there is none left
// (or its form is not one the adapter takes).
bool rewriteOuter(std::string &sql) {
  Scan s(sql);
  size_t outer = s.size();
  for (size_t k = 1; k < s.size(); k++)
    if (s.word(k, "OUTER") && (s.word(k - 1, "FROM") || s.punct(k - 1, ",")) &&
        !s.word(k + 1, "JOIN")) {
      outer = k;
      break;
    }
  if (outer == s.size()) return false;
  int d = s.depth[outer];
  size_t from = outer;
  while (from > 0 && !(s.word(from, "FROM") && s.depth[from] == d)) from--;
  if (!s.word(from, "FROM")) return false;
  size_t listEnd = from + 1;
  while (!endOfClause(s, listEnd, d)) listEnd++;
  // The items, an OUTER group "OUTER (b, OUTER c)" with its own items:
  // nodes in the order they are written.
  struct Item {
    std::string text;
    std::vector<std::string> aliases;
    bool optional = false;
    int parent = -1;
  };
  std::vector<Item> items;
  auto readList = [&](auto &self, size_t first, size_t last, int depth, int parent) -> bool {
    size_t b = first;
    for (size_t k = first; k <= last; k++) {
      if (k < last && !(s.punct(k, ",") && s.depth[k] == depth)) continue;
      if (b >= k) return false;
      Item it;
      it.parent = parent;
      size_t at = b;
      if (s.word(at, "OUTER")) {
        it.optional = true;
        at++;
      }
      if (at >= k) return false;
      if (s.punct(at, "(")) {
        size_t close = s.closing(at);
        if (!it.optional || close + 1 != k || s.word(at + 1, "SELECT")) return false;
        items.push_back(std::move(it));
        int self_ = static_cast<int>(items.size()) - 1;
        if (!self(self, at + 1, close, depth + 1, self_)) return false;
      } else {
        it.text = std::string(s.span(at, k - 1));
        for (size_t j = at; j < k; j++)
          if (s.isWord(j)) it.aliases.assign(1, std::string(s.text(j)));
        items.push_back(std::move(it));
      }
      b = k + 1;
    }
    return true;
  };
  if (!readList(readList, from + 1, listEnd, d, -1)) return false;
  // A group is named by the tables it must have (those not OUTER in it).
  for (size_t i = items.size(); i-- > 0;)
    if (items[i].parent >= 0 && !items[i].optional)
      for (const std::string &a : items[i].aliases)
        items[static_cast<size_t>(items[i].parent)].aliases.push_back(a);
  // The WHERE terms, split at AND outside parentheses (never the AND of
  // BETWEEN); a WHERE holding OR at its level is one term.
  struct Term {
    size_t first, last;
    int target = -1; // the optional item it joins
  };
  std::vector<Term> terms;
  size_t whereEnd = listEnd;
  if (s.word(listEnd, "WHERE")) {
    whereEnd = listEnd + 1;
    while (!endOfClause(s, whereEnd, d) || s.word(whereEnd, "WHERE")) whereEnd++;
    bool hasOr = false;
    for (size_t k = listEnd + 1; k < whereEnd; k++)
      if (s.word(k, "OR") && s.depth[k] == d) hasOr = true;
    size_t tb = listEnd + 1;
    bool between = false;
    for (size_t k = listEnd + 1; k <= whereEnd; k++) {
      if (k < whereEnd && s.depth[k] == d && s.word(k, "BETWEEN")) between = true;
      bool split = k == whereEnd || (!hasOr && s.depth[k] == d && s.word(k, "AND") && !between);
      if (k < whereEnd && s.depth[k] == d && s.word(k, "AND") && between) {
        between = false;
        continue;
      }
      if (!split) continue;
      if (tb < k) terms.push_back({tb, k - 1});
      tb = k + 1;
    }
  }
  for (Term &t : terms)
    for (size_t k = t.first; k <= t.last; k++)
      if (s.isWord(k) && s.punct(k + 1, ".") && (k == 0 || !s.punct(k - 1, ".")))
        for (size_t i = 0; i < items.size(); i++)
          for (const std::string &a : items[i].aliases)
            if (items[i].optional && equalsNoCase(a, s.text(k)))
              t.target = std::max(t.target, static_cast<int>(i));
  // The tables of a list (parent: -1 the FROM list, else a group's): those
  // it must have, then each OUTER one as a LEFT JOIN on its terms.
  auto render = [&](auto &self, int parent) -> std::string {
    std::string list;
    for (const Item &it : items)
      if (it.parent == parent && !it.optional) list += (list.empty() ? "" : ", ") + it.text;
    if (list.empty()) return {};
    for (size_t i = 0; i < items.size(); i++) {
      if (items[i].parent != parent || !items[i].optional) continue;
      std::string on;
      for (const Term &t : terms)
        if (t.target == static_cast<int>(i))
          on += (on.empty() ? "" : " AND ") + std::string(s.span(t.first, t.last));
      std::string table = items[i].text;
      if (table.empty()) {
        std::string inner = self(self, static_cast<int>(i));
        if (inner.empty()) return {};
        table = "(" + inner + ")";
      }
      list += " LEFT JOIN " + table + " ON " + (on.empty() ? "1" : on);
    }
    return list;
  };
  std::string list = render(render, -1);
  if (list.empty()) return false;
  std::string where;
  for (const Term &t : terms)
    if (t.target < 0)
      where += (where.empty() ? "WHERE " : " AND ") + std::string(s.span(t.first, t.last));
  std::string out = sql.substr(0, s.end(from)) + " " + list + " ";
  if (!where.empty()) out += where + " ";
  out += sql.substr(s.begin(whereEnd));
  sql = std::move(out);
  return true;
}

} // namespace esql::adapt
