// The statement adapter's rewriting of Informix DDL clauses.
#include "adapt_int.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace esql::adapt {

// DDL names a constraint behind it ("UNIQUE (a) CONSTRAINT u1"); SQLite
// takes the name before it. One such name moved; false when none is left.
bool moveConstraintName(std::string &sql) {
  Scan s(sql);
  if (!((s.word(0, "CREATE") && (s.word(1, "TABLE") || s.word(2, "TABLE"))) || s.word(0, "ALTER")))
    return false;
  for (size_t k = 1; k + 1 < s.size(); k++) {
    if (!s.word(k, "CONSTRAINT") || !(s.isWord(k + 1) || s.is(k + 1, Token::Name))) continue;
    int d = s.depth[k];
    // The element the name ends.
    if (!(k + 2 >= s.size() || (s.punct(k + 2, ",") && s.depth[k + 2] == d) || s.depth[k + 2] < d))
      continue;
    size_t start = k;
    while (start > 0 && !(s.punct(start - 1, ",") && s.depth[start - 1] == d) &&
           !(s.punct(start - 1, "(") && s.depth[start - 1] == d - 1))
      start--;
    size_t at = s.size(), foreign = s.size();
    for (size_t j = start; j < k; j++) {
      if (s.depth[j] != d) continue;
      if (s.word(j, "FOREIGN")) foreign = j;
      if ((s.word(j, "PRIMARY") && s.word(j + 1, "KEY")) || s.word(j, "UNIQUE") ||
          s.word(j, "DISTINCT") || (s.word(j, "NOT") && s.word(j + 1, "NULL")) ||
          s.word(j, "CHECK") || s.word(j, "FOREIGN") || s.word(j, "REFERENCES"))
        at = j;
    }
    if (at == s.size() || at == k) continue;
    if (s.word(at, "REFERENCES") && foreign < at) at = foreign;
    std::string name(s.span(k, k + 1));
    sql = sql.substr(0, s.begin(at)) + name + " " +
          sql.substr(s.begin(at), s.begin(k) - s.begin(at)) + sql.substr(s.end(k + 1));
    return true;
  }
  return false;
}

// Informix DDL clauses SQLite has no use for or writes otherwise: the
// storage clauses behind CREATE TABLE's columns (IN, EXTENT SIZE, NEXT
// SIZE, LOCK MODE, WITH NO LOG), and ALTER TABLE's parenthesized ADD or
// DROP of one column and its BEFORE placement. False with sqlca set
// for a form SQLite cannot run.
bool rewriteDdl(std::string &sql) {
  Scan s(sql);
  std::vector<std::pair<size_t, size_t>> drop; // token ranges, in order
  if (s.word(0, "CREATE") && (s.word(1, "TABLE") || (s.word(1, "TEMP") && s.word(2, "TABLE")))) {
    size_t open = 0;
    while (open < s.size() && !s.punct(open, "(")) open++;
    size_t close = open < s.size() ? s.closing(open) : s.size();
    for (size_t k = close + 1; k < s.size();) {
      if (s.word(k, "IN") && s.isWord(k + 1)) {
        drop.push_back({k, k + 1});
        k += 2;
      } else if ((s.word(k, "EXTENT") || s.word(k, "NEXT")) && s.word(k + 1, "SIZE") &&
                 s.is(k + 2, Token::Number)) {
        drop.push_back({k, k + 2});
        k += 3;
      } else if (s.word(k, "LOCK") && s.word(k + 1, "MODE") && s.isWord(k + 2)) {
        drop.push_back({k, k + 2});
        k += 3;
      } else if (s.word(k, "WITH") && s.word(k + 1, "NO") && s.word(k + 2, "LOG")) {
        drop.push_back({k, k + 2});
        k += 3;
      } else {
        k++;
      }
    }
  } else if (s.word(0, "ALTER") && s.word(1, "TABLE")) {
    for (size_t k = 3; k < s.size(); k++) {
      if ((s.word(k, "ADD") || s.word(k, "DROP")) && s.punct(k + 1, "(") && s.depth[k] == 0) {
        size_t close = s.closing(k + 1);
        for (size_t j = k + 2; j < close; j++)
          if (s.punct(j, ",") && s.depth[j] == 1)
            return refuse(ErrSyntax, "one column per ALTER TABLE");
        drop.push_back({k + 1, k + 1});
        if (close < s.size()) drop.push_back({close, close});
      }
      if (s.word(k, "BEFORE") && s.isWord(k + 1) && s.depth[k] <= 1) {
        drop.push_back({k, k + 1});
        k++;
      }
    }
    std::sort(drop.begin(), drop.end());
  }
  if (drop.empty()) return true;
  std::string out;
  size_t copied = 0;
  for (const auto &[a, b] : drop) {
    out.append(sql, copied, s.begin(a) - copied);
    copied = s.end(b);
  }
  out.append(sql, copied, std::string::npos);
  sql = std::move(out);
  return true;
}

} // namespace esql::adapt
