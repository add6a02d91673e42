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
  struct Item {
    std::string text, alias;
    bool optional = false;
  };
  std::vector<Item> items;
  size_t b = from + 1;
  for (size_t k = from + 1; k <= listEnd; k++) {
    if (k < listEnd && !(s.punct(k, ",") && s.depth[k] == d)) continue;
    if (b >= k) return false;
    Item it;
    size_t first = b;
    if (s.word(first, "OUTER")) {
      it.optional = true;
      first++;
    }
    if (first >= k || s.punct(first, "(")) return false;
    it.text = std::string(s.span(first, k - 1));
    for (size_t j = first; j < k; j++)
      if (s.isWord(j)) it.alias = std::string(s.text(j));
    items.push_back(std::move(it));
    b = k + 1;
  }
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
          if (items[i].optional && equalsNoCase(items[i].alias, s.text(k)))
            t.target = std::max(t.target, static_cast<int>(i));
  std::string list;
  for (const Item &it : items)
    if (!it.optional) list += (list.empty() ? "" : ", ") + it.text;
  if (list.empty()) return false;
  for (size_t i = 0; i < items.size(); i++) {
    if (!items[i].optional) continue;
    std::string on;
    for (const Term &t : terms)
      if (t.target == static_cast<int>(i))
        on += (on.empty() ? "" : " AND ") + std::string(s.span(t.first, t.last));
    list += " LEFT JOIN " + items[i].text + " ON " + (on.empty() ? "1" : on);
  }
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
