// The statement adapter's Informix forms SQLite writes otherwise or lacks:
// MATCHES, SELECT UNIQUE and FIRST n, substring(s FROM i FOR n), a
// substring col[i,j], Length without trailing blanks; the SERIAL columns an
// INSERT leaves out; the selected columns a GROUP BY must name; CHAR
// columns blank-padded to their length in a concatenation; a text that is
// no number as an operand of arithmetic or compared with a number; a text
// compared with another value than a column, without its trailing blanks;
// CAST to an integer or floating type as a column of that type converts.
#include "adapt_int.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace esql::adapt {

bool isAggregate(const Scan &s, size_t k) {
  if (!s.isWord(k) || !s.punct(k + 1, "(")) return false;
  for (const char *f : {"COUNT", "SUM", "AVG", "MIN", "MAX"})
    if (s.word(k, f)) return true;
  return false;
}

namespace {

// Replacements of token ranges, applied in one copy.
struct Edits {
  std::map<size_t, std::pair<size_t, std::string>> at; // first -> (last, text)
  // Text inserted before token k (k == size: at the end).
  std::map<size_t, std::string> before;
  bool empty() const { return at.empty() && before.empty(); }
  std::string apply(const Scan &s) const {
    std::string out;
    size_t copied = 0;
    auto b = before.begin();
    auto flushBefore = [&](size_t k) {
      for (; b != before.end() && b->first <= k; ++b) {
        size_t pos = s.begin(b->first);
        out.append(s.sql.substr(copied, pos - copied));
        copied = pos;
        out += b->second;
      }
    };
    for (const auto &[first, rest] : at) {
      flushBefore(first);
      out.append(s.sql.substr(copied, s.begin(first) - copied));
      out += rest.second;
      copied = s.end(rest.first);
    }
    flushBefore(s.size());
    out.append(s.sql.substr(copied));
    return out;
  }
};

// The end of the SELECT starting at k: the first token past it.
size_t selectEnd(const Scan &s, size_t k) {
  int d = s.depth[k];
  size_t j = k + 1;
  while (j < s.size() && s.depth[j] >= d &&
         !(s.depth[j] == d && (s.word(j, "UNION") || s.punct(j, ";"))))
    j++;
  return j;
}

// The first token at depth d from k to end that is one of the words.
size_t findWord(const Scan &s, size_t k, size_t end, int d,
                std::initializer_list<const char *> words) {
  for (size_t j = k; j < end; j++)
    if (s.depth[j] == d)
      for (const char *w : words)
        if (s.word(j, w)) return j;
  return end;
}

// The declared type of column of one of tables (any when table is
// empty or an alias); empty when none has it.
std::string columnDecl(const std::vector<std::string> &tables, std::string_view table,
                       std::string_view column) {
  std::string c(column);
  // The table named first, then any (the name may be an alias).
  for (int pass = table.empty() ? 1 : 0; pass < 2; pass++)
    for (const std::string &t : tables) {
      if (pass == 0 && !equalsNoCase(t, table)) continue;
      const char *decl = nullptr;
      if (sqlite3_table_column_metadata(Current.db.handle(), nullptr, t.c_str(), c.c_str(), &decl,
                                        nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
        return decl && *decl ? decl : "?";
    }
  return {};
}

// The text of tokens a..b without blanks, lower case.
std::string compact(const Scan &s, size_t a, size_t b) {
  std::string out;
  for (size_t k = a; k <= b && k < s.size(); k++) out += AsciiLower(s.text(k));
  return out;
}

} // namespace

bool rewriteForms(const Scan &s, std::string &out) {
  bool any = false;
  for (size_t k = 0; k < s.size() && !any; k++)
    any = s.word(k, "MATCHES") || s.word(k, "UNIQUE") || s.word(k, "FIRST") ||
          s.word(k, "SUBSTRING") || s.word(k, "LENGTH") || s.punct(k, "[");
  if (!any) return false;
  Edits e;
  for (size_t k = 0; k < s.size(); k++) {
    bool afterDot = k > 0 && s.punct(k - 1, ".");
    if (s.word(k, "MATCHES") && !afterDot) {
      // X MATCH Y [ESCAPE Z] calls the function match(Y, X [, Z]).
      e.at[k] = {k, "MATCH"};
    } else if (s.word(k, "UNIQUE") && k > 0 &&
               (s.word(k - 1, "SELECT") ||
                (s.punct(k - 1, "(") && k >= 2 && isAggregate(s, k - 2)))) {
      e.at[k] = {k, "DISTINCT"};
    } else if (s.word(k, "FIRST") && k > 0 && s.word(k - 1, "SELECT") &&
               s.is(k + 1, Token::Number)) {
      // SELECT FIRST n: LIMIT n at the end of that SELECT, before an INTO
      // TEMP or FOR UPDATE of its own.
      size_t end = selectEnd(s, k - 1);
      size_t at = findWord(s, k, end, s.depth[k], {"FOR"});
      for (size_t j = k; j + 1 < end; j++)
        if (s.depth[j] == s.depth[k] && s.word(j, "INTO") && s.word(j + 1, "TEMP"))
          at = std::min(at, j);
      e.at[k] = {k + 1, ""};
      e.before[at] += " LIMIT " + std::string(s.text(k + 1)) + " ";
    } else if (s.word(k, "SUBSTRING") && s.punct(k + 1, "(") && !afterDot) {
      // substring(s FROM i [FOR n]): substr(s, i [, n]).
      size_t close = s.closing(k + 1);
      if (close == s.size()) continue;
      int d = s.depth[k + 1] + 1;
      size_t from = findWord(s, k + 2, close, d, {"FROM"});
      if (from == close) continue;
      size_t forAt = findWord(s, from + 1, close, d, {"FOR"});
      e.at[k] = {k, "substr"};
      e.at[from] = {from, ","};
      if (forAt != close) e.at[forAt] = {forAt, ","};
    } else if (s.word(k, "LENGTH") && s.punct(k + 1, "(") && !afterDot) {
      e.at[k] = {k, "esql_length"};
    } else if (s.punct(k, "[") && k > 0 && s.isWord(k - 1) && s.is(k + 1, Token::Number)) {
      // col[i,j] and col[i]: the characters i to j of the value.
      size_t first = k - 1;
      if (first >= 2 && s.punct(first - 1, ".") && s.isWord(first - 2)) first -= 2;
      std::string a(s.text(k + 1)), len = "1";
      size_t last = k + 2;
      if (s.punct(k + 2, ",") && s.is(k + 3, Token::Number)) {
        long i = std::atol(a.c_str()), j = std::atol(std::string(s.text(k + 3)).c_str());
        len = std::to_string(std::max(0L, j - i + 1));
        last = k + 4;
      }
      if (!s.punct(last, "]")) continue;
      e.at.erase(first);
      e.at[first] = {last,
                     "substr(" + std::string(s.span(first, k - 1)) + ", " + a + ", " + len + ")"};
      k = last;
    }
  }
  if (e.empty()) return false;
  out = e.apply(s);
  return true;
}

bool fillSerial(std::string &sql) {
  Scan s(sql);
  if (!s.word(0, "INSERT") || !s.word(1, "INTO") || !s.isWord(2)) return true;
  size_t name = 2, open = 3;
  if (s.punct(3, ".") && s.isWord(4)) {
    name = 4;
    open = 5;
  }
  if (!s.punct(open, "(")) return true;
  size_t close = s.closing(open);
  if (close == s.size()) return true;
  std::set<std::string> listed;
  for (size_t k = open + 1; k < close; k++)
    if (s.isWord(k)) listed.insert(AsciiLower(s.text(k)));
  std::string schema = name == 4 ? storedName(s.text(2)) : "main";
  dbc::Statement cols;
  {
    InternalScope internal;
    if (!cols.prepare(Current.db.handle(),
                      "SELECT name, type, \"notnull\" FROM pragma_table_info(?1, ?2)")
             .ok())
      return true;
  }
  cols.bindText(1, storedName(s.text(name)));
  cols.bindText(2, schema);
  std::vector<std::string> missing;
  // (past the authorizer also when a schema change compiles it again)
  InternalScope scope;
  while (cols.step() == SQLITE_ROW)
    if (cols.integer(2) && (typeOfDecl(cols.text(1)).type & 0xff) == SQLSERIAL &&
        !listed.count(AsciiLower(cols.text(0))))
      missing.emplace_back(cols.text(0));
  if (missing.empty()) return true;
  // A SERIAL left out takes 0, which its trigger turns into the next number.
  Edits e;
  std::string names, zeros;
  for (const std::string &m : missing) {
    names += ", " + dbc::quoteIdentifier(m);
    zeros += ", 0";
  }
  e.before[close] = names;
  size_t k = close + 1;
  if (s.word(k, "VALUES") && s.punct(k + 1, "(")) {
    size_t vclose = s.closing(k + 1);
    if (vclose == s.size()) return true;
    e.before[vclose] = zeros;
  } else if (s.word(k, "SELECT")) {
    size_t end = selectEnd(s, k);
    size_t from = findWord(s, k + 1, end, s.depth[k], {"FROM", "INTO", "UNION"});
    e.before[from] = zeros + " ";
  } else {
    return true;
  }
  sql = e.apply(s);
  return true;
}

namespace {

// The value of one item (tokens a..b) that a statement gives a DATETIME
// column of qualifier q (its text), as the engine converts it: a string,
// a host variable and a column of characters read as the column's literal
// when the statement runs (esql_dtform); a number, or a column of numbers,
// refused now (false, sqlca set). Anything else (a DATETIME, a DATE, an
// expression) is left to the column's conversion.
bool datetimeItem(const Scan &s, size_t a, size_t b, const std::string &q,
                  const std::vector<std::string> &tables, const std::string &sql, Edits &e) {
  const std::string close = ", '" + q + "')";
  const bool signedNumber = a + 1 == b && (s.punct(a, "-") || s.punct(a, "+"));
  if ((a == b || signedNumber) && s.is(b, Token::Number))
    return refuse(ErrDateTimeConvert, s.span(a, b));
  if (a == b && s.is(a, Token::String)) {
    e.at[a] = {a, "esql_dtform(" + std::string(s.text(a)) + close};
  } else if (a == b && s.punct(a, "?")) {
    size_t n = 0;
    for (const auto &[k, edit] : e.at)
      if (edit.second.find(DatetimeParameter) != std::string::npos) n++;
    e.at[a] = {a, "esql_dtform(" + namedParameter(sql, DatetimeParameter, n) + close};
  } else if (s.isWord(b) && (a == b || (a + 2 == b && s.isWord(a) && s.punct(a + 1, ".")))) {
    const std::string decl = columnDecl(tables, a == b ? std::string_view() : s.text(a), s.text(b));
    if (decl.empty() || decl == "?") return true;
    switch (typeOfDecl(decl).type & 0xff) {
    case SQLSMINT:
    case SQLINT:
    case SQLSERIAL:
    case SQLFLOAT:
    case SQLSMFLOAT:
    case SQLDECIMAL:
    case SQLMONEY: return refuse(ErrDateTimeConvert, s.span(a, b));
    case SQLCHAR:
    case SQLVCHAR:
      e.before[a] = "esql_dtform(";
      e.before[b + 1] += close;
      break;
    default: break;
    }
  }
  return true;
}

// The columns of table (token name; schema its schema) in order, lower
// case, with their types.
std::vector<std::pair<std::string, IfxType>> tableColumns(const Scan &s, size_t name,
                                                          const std::string &schema) {
  std::vector<std::pair<std::string, IfxType>> out;
  dbc::Statement cols;
  InternalScope internal;
  if (!cols.prepare(Current.db.handle(), "SELECT name, type FROM pragma_table_info(?1, ?2)").ok())
    return out;
  cols.bindText(1, storedName(s.text(name)));
  cols.bindText(2, schema);
  while (cols.step() == SQLITE_ROW)
    out.emplace_back(AsciiLower(cols.text(0)), typeOfDecl(cols.text(1)));
  return out;
}

// The values an UPDATE's SET list gives DATETIME columns (datetimeItem).
bool typeUpdateValues(const Scan &s, std::string &sql) {
  size_t name = 1, set = 2;
  if (s.punct(2, ".") && s.isWord(3)) {
    name = 3;
    set = 4;
  }
  if (!s.isWord(name) || !s.word(set, "SET")) return true;
  std::map<std::string, std::string> datetimes;
  for (const auto &[column, type] :
       tableColumns(s, name, name == 3 ? storedName(s.text(1)) : "main"))
    if ((type.type & 15) == SQLDTIME) datetimes[column] = qualifierText(type.len, false);
  if (datetimes.empty()) return true;
  const std::vector<std::string> tables = statementTables(s);
  Edits e;
  size_t end = set + 1;
  while (end < s.size() && !(s.depth[end] == 0 && s.word(end, "WHERE"))) end++;
  for (size_t k = set + 1; k + 2 < end; k++) {
    if (s.depth[k] != 0 || !s.isWord(k) || !s.punct(k + 1, "=") ||
        !(k == set + 1 || s.punct(k - 1, ",")))
      continue;
    auto it = datetimes.find(AsciiLower(s.text(k)));
    size_t last = k + 2;
    while (last + 1 < end && !(s.depth[last + 1] == 0 && s.punct(last + 1, ","))) last++;
    if (it != datetimes.end() && !datetimeItem(s, k + 2, last, it->second, tables, sql, e))
      return false;
  }
  if (!e.empty()) sql = e.apply(s);
  return true;
}

} // namespace

bool typeInsertValues(std::string &sql) {
  Scan s(sql);
  if (s.word(0, "UPDATE")) return typeUpdateValues(s, sql);
  if (!s.word(0, "INSERT") || !s.word(1, "INTO") || !s.isWord(2)) return true;
  size_t name = 2, at = 3;
  if (s.punct(3, ".") && s.isWord(4)) {
    name = 4;
    at = 5;
  }
  std::string schema = name == 4 ? storedName(s.text(2)) : "main";
  // The table's columns in order, and which are DATEs.
  std::vector<std::string> columns;
  std::set<std::string> dates, exact;
  // DATETIME columns, by their qualifier's text.
  std::map<std::string, std::string> datetimes;
  for (const auto &[column, type] : tableColumns(s, name, schema)) {
    columns.push_back(column);
    const int k = type.type & 0xff;
    if (k == SQLDATE) dates.insert(column);
    if (k == SQLDECIMAL || k == SQLMONEY) exact.insert(column);
    if ((k & 15) == SQLDTIME) datetimes[column] = qualifierText(type.len, false);
  }
  if (dates.empty() && exact.empty() && datetimes.empty()) return true;
  if (s.punct(at, "(")) {
    size_t close = s.closing(at);
    if (close == s.size()) return true;
    columns.clear();
    for (size_t k = at + 1; k < close; k++)
      if (s.isWord(k)) columns.push_back(AsciiLower(s.text(k)));
    at = close + 1;
  }
  Edits e;
  if (s.word(at, "SELECT")) {
    // What each SELECT of the query gives a DATETIME column.
    if (datetimes.empty()) return true;
    const std::vector<std::string> tables = statementTables(s);
    const int d = s.depth[at];
    for (size_t sel = at; sel < s.size() && s.word(sel, "SELECT");) {
      const size_t end = selectEnd(s, sel);
      const size_t from = findWord(s, sel + 1, end, d, {"FROM", "INTO"});
      size_t a = sel + 1;
      while (s.word(a, "DISTINCT") || s.word(a, "UNIQUE") || s.word(a, "ALL")) a++;
      size_t item = 0;
      for (size_t k = a; k <= from && a < from; k++) {
        if (k < from && !(s.punct(k, ",") && s.depth[k] == d)) continue;
        auto it = item < columns.size() ? datetimes.find(columns[item]) : datetimes.end();
        if (it != datetimes.end() && !datetimeItem(s, a, k - 1, it->second, tables, sql, e))
          return false;
        item++;
        a = k + 1;
      }
      sel = end + (s.word(end + 1, "ALL") ? 2 : 1);
    }
    if (!e.empty()) sql = e.apply(s);
    return true;
  }
  if (!s.word(at, "VALUES") || !s.punct(at + 1, "(")) return true;
  size_t close = s.closing(at + 1);
  if (close == s.size()) return true;
  size_t item = 0;
  for (size_t a = at + 2, k = at + 2; k <= close; k++) {
    if (k < close && !(s.punct(k, ",") && s.depth[k] == s.depth[at + 1] + 1)) continue;
    // A DATE's text is read now (SQLite would take "02201981" for a
    // number); a host variable's value as a date.
    if (a + 1 == k && item < columns.size() && dates.count(columns[item])) {
      std::string_view lit = s.text(a);
      if (s.is(a, Token::String)) {
        std::string body;
        int32_t day = 0;
        if (int rc = dateOfLiteral(lit, day, body); rc != 0) return refuse(rc, body);
        e.at[a] = {a, std::to_string(day)};
      } else if (s.punct(a, "?")) {
        e.at[a] = {a, "date(?)"};
      }
    } else if (a < k && item < columns.size() && datetimes.count(columns[item])) {
      if (!datetimeItem(s, a, k - 1, datetimes[columns[item]], {}, sql, e)) return false;
    } else if (a + 1 == k && item < columns.size() && exact.count(columns[item])) {
      // A DECIMAL's or MONEY's value in exact form before SQLite's
      // affinity could make it a real.
      if (s.is(a, Token::Number))
        e.at[a] = {a, "esql_deckey('" + std::string(s.text(a)) + "')"};
      else if (s.is(a, Token::String) || s.punct(a, "?"))
        e.at[a] = {a, "esql_deckey(" + std::string(s.text(a)) + ")"};
    }
    item++;
    a = k + 1;
  }
  if (!e.empty()) sql = e.apply(s);
  return true;
}

bool checkGrouping(const std::string &sql) {
  Scan s(sql);
  // Without GROUP BY, an aggregate in the select list makes the query one
  // group.
  bool grouped = false, aggregated = false;
  for (size_t k = 0; k < s.size() && !(grouped && aggregated); k++) {
    grouped = grouped || (s.word(k, "GROUP") && s.word(k + 1, "BY"));
    aggregated = aggregated || isAggregate(s, k);
  }
  if (!grouped && !aggregated) return true;
  std::vector<std::string> tables = statementTables(s);
  for (size_t sel = 0; sel < s.size(); sel++) {
    if (!s.word(sel, "SELECT")) continue;
    int d = s.depth[sel];
    size_t end = selectEnd(s, sel);
    size_t from = findWord(s, sel + 1, end, d, {"FROM"});
    size_t group = end;
    for (size_t j = from; j + 1 < end; j++)
      if (s.depth[j] == d && s.word(j, "GROUP") && s.word(j + 1, "BY")) {
        group = j;
        break;
      }
    if (group == end) {
      bool one = false;
      for (size_t j = sel + 1; j < from && !one; j++) one = s.depth[j] == d && isAggregate(s, j);
      if (!one) continue;
    }
    // The GROUP BY list: texts and select-list numbers.
    std::set<std::string> keys;
    std::set<long> numbers;
    size_t gEnd = group == end
                      ? end
                      : findWord(s, group + 2, end, d, {"HAVING", "ORDER", "INTO", "FOR", "LIMIT"});
    for (size_t a = group + 2, j = group + 2; group != end && j <= gEnd; j++) {
      if (j < gEnd && !(s.punct(j, ",") && s.depth[j] == d)) continue;
      if (a < j) {
        if (a + 1 == j && s.is(a, Token::Number))
          numbers.insert(std::atol(std::string(s.text(a)).c_str()));
        keys.insert(compact(s, a, j - 1));
        // t.c also stands for c.
        if (a + 3 == j && s.punct(a + 1, ".")) keys.insert(AsciiLower(s.text(a + 2)));
      }
      a = j + 1;
    }
    // A column outside the aggregates of tokens a..b that no key names.
    auto ungrouped = [&](size_t a, size_t b) {
      for (size_t t = a; t <= b; t++) {
        if (isAggregate(s, t) || (s.punct(t, "(") && s.word(t + 1, "SELECT"))) {
          t = isAggregate(s, t) ? s.closing(t + 1) : s.closing(t);
          continue;
        }
        if (!s.isWord(t) || s.punct(t + 1, "(") || (t > 0 && s.punct(t - 1, "."))) continue;
        std::string_view table, column = s.text(t);
        size_t last = t;
        if (s.punct(t + 1, ".") && s.isWord(t + 2)) {
          table = s.text(t);
          column = s.text(t + 2);
          last = t + 2;
        }
        if (columnDecl(tables, table, column).empty()) continue;
        if (!keys.count(AsciiLower(column)) && !keys.count(compact(s, t, last)))
          return refuse(ErrNotGrouped, column);
        t = last;
      }
      return true;
    };
    // HAVING names grouped columns and aggregates only (a key given by
    // its number in the select list: not looked into).
    size_t having = findWord(s, group == end ? from : gEnd, end, d, {"HAVING"});
    if (having < end && numbers.empty()) {
      size_t hEnd = findWord(s, having + 1, end, d, {"ORDER", "INTO", "FOR", "LIMIT", "UNION"});
      if (hEnd > having + 1 && !ungrouped(having + 1, hEnd - 1)) return false;
    }
    size_t first = sel + 1;
    if (s.word(first, "DISTINCT") || s.word(first, "ALL")) first++;
    long item = 0;
    for (size_t a = first, j = first; j <= from; j++) {
      if (j < from && !(s.punct(j, ",") && s.depth[j] == d)) continue;
      item++;
      size_t b = j - 1;
      if (a > b || j == a) {
        a = j + 1;
        continue;
      }
      // Without its alias.
      if (b > a && s.word(b - 1, "AS"))
        b -= 2;
      else if (b > a && s.isWord(b) && !s.punct(b - 1, ".") &&
               (s.isWord(b - 1) || s.punct(b - 1, ")") || s.is(b - 1, Token::Number) ||
                s.is(b - 1, Token::String)) &&
               !s.word(b, "END"))
        b--;
      if (numbers.count(item) || keys.count(compact(s, a, b))) {
        a = j + 1;
        continue;
      }
      if (!ungrouped(a, b)) return false;
      a = j + 1;
    }
  }
  return true;
}

namespace {

// Whether a quoted literal's text reads as a number.
bool numberLiteral(std::string_view t) {
  std::string body(t.substr(1, t.size() - 2));
  while (!body.empty() && body.back() == ' ') body.pop_back();
  size_t b = body.find_first_not_of(' ');
  body = b == std::string::npos ? "" : body.substr(b);
  char *endp = nullptr;
  std::strtod(body.c_str(), &endp);
  return !body.empty() && endp && *endp == '\0' && body.find_first_of("xXnN") == std::string::npos;
}

// CAST(x AS type) at k to an integer or floating type: the call of the
// conversion a column of that type makes (a fraction cut off, a text that
// is no number or a value out of range refused) in place of SQLite's
// CAST, which reads '12x' as 12.
void castToNumber(const Scan &s, size_t k, Edits &e) {
  size_t close = s.closing(k + 1), as = s.size();
  for (size_t j = k + 2; j < close; j++)
    if (s.word(j, "AS") && s.depth[j] == s.depth[k + 1] + 1) as = j;
  if (close == s.size() || as >= close || as == k + 2) return;
  std::string type;
  for (size_t j = as + 1; j < close; j++) type += (type.empty() ? "" : " ") + AsciiUpper(s.text(j));
  std::string fn, arg;
  if (type == "INTEGER" || type == "INT" || type == "SMALLINT") {
    fn = "esql_integer";
    arg = type == "SMALLINT" ? "32767" : "2147483647";
  } else if (type == "FLOAT" || type == "DOUBLE PRECISION" || type.rfind("FLOAT ( ", 0) == 0 ||
             type == "SMALLFLOAT" || type == "REAL") {
    fn = "esql_float";
    arg = type == "SMALLFLOAT" || type == "REAL" ? "1" : "0";
  } else {
    return;
  }
  e.at[k] = {k, fn};
  e.at[as] = {close - 1, ", " + arg};
}

} // namespace

bool rewriteOperands(std::string &sql) {
  Scan s(sql);
  bool any = false;
  for (size_t k = 0; k < s.size() && !any; k++)
    any = s.punct(k, "|") || s.punct(k, "||") || s.is(k, Token::String) || s.word(k, "CAST");
  if (!any) return true;
  auto arithmetic = [&](size_t k) {
    for (const char *op : {"+", "-", "*", "/"})
      if (s.punct(k, op)) return true;
    return false;
  };
  auto comparison = [&](size_t k) {
    for (const char *op : {"=", "==", "<>", "!=", "<", ">", "<=", ">="})
      if (s.punct(k, op)) return true;
    return false;
  };
  std::vector<std::string> tables;
  bool haveTables = false;
  auto loadTables = [&] {
    if (!haveTables) tables = statementTables(s);
    haveTables = true;
  };
  // Whether the operand that ends (or starts) at token k is a number: a
  // numeric literal or a column of an integer or floating type.
  auto numeric = [&](size_t k, bool before) {
    if (k >= s.size()) return false;
    if (s.is(k, Token::Number)) return true;
    if (!before && (s.punct(k, "-") || s.punct(k, "+")) && s.is(k + 1, Token::Number)) return true;
    if (!s.isWord(k) || s.punct(k + 1, "(")) return false;
    size_t first = k, last = k;
    if (before && k >= 2 && s.punct(k - 1, ".") && s.isWord(k - 2)) first = k - 2;
    if (!before && s.punct(k + 1, ".") && s.isWord(k + 2)) last = k + 2;
    if ((before && first > 0 && s.punct(first - 1, ".")) || s.punct(last + 1, "(")) return false;
    loadTables();
    std::string decl =
        columnDecl(tables, first == last ? std::string_view() : s.text(first), s.text(last));
    if (decl.empty()) return false;
    int t = typeOfDecl(decl).type & 0xff;
    return t == SQLSMINT || t == SQLINT || t == SQLSERIAL || t == SQLFLOAT || t == SQLSMFLOAT;
  };
  Edits e;
  for (size_t k = 0; k < s.size(); k++) {
    if (s.word(k, "CAST") && s.punct(k + 1, "(")) {
      castToNumber(s, k, e);
      continue;
    }
    if (s.is(k, Token::String) && ((k > 0 && arithmetic(k - 1)) || arithmetic(k + 1))) {
      // A text operand of arithmetic must read as a number.
      if (!numberLiteral(s.text(k))) return refuse(ErrNumber, s.text(k));
      continue;
    }
    if (s.is(k, Token::String) && s.text(k).front() == '\'' &&
        ((k >= 2 && comparison(k - 1) && numeric(k - 2, true)) ||
         (comparison(k + 1) && numeric(k + 2, false)))) {
      // A text compared with a number is read as one.
      if (!numberLiteral(s.text(k))) return refuse(ErrNumber, s.text(k));
      e.at[k] = {k, "CAST(" + std::string(s.text(k)) + " AS NUMERIC)"};
      continue;
    }
    // || is one token or two.
    size_t k2 = s.punct(k, "|") && s.punct(k + 1, "|") ? k + 1 : k;
    if (!s.punct(k, "||") && k2 == k) continue;
    // The CHAR columns on either side of || keep their padding.
    for (size_t side : {k - 1, k2 + 1}) {
      if (side >= s.size() || !s.isWord(side) || s.punct(side + 1, "(")) continue;
      size_t first = side, last = side;
      if (side == k - 1 && side >= 2 && s.punct(side - 1, ".") && s.isWord(side - 2)) first -= 2;
      if (side == k2 + 1 && s.punct(side + 1, ".") && s.isWord(side + 2)) last += 2;
      if (side == k - 1 && first > 0 && s.punct(first - 1, ".")) continue;
      loadTables();
      std::string decl =
          columnDecl(tables, first == last ? std::string_view() : s.text(first), s.text(last));
      IfxType t = decl.empty() ? IfxType{SQLNULL, 0} : typeOfDecl(decl);
      if ((t.type & 0xff) != SQLCHAR || e.at.count(first)) continue;
      e.at[first] = {last, "rpad(" + std::string(s.span(first, last)) + ", " +
                               std::to_string(t.len) + ")"};
    }
    k = k2;
  }
  if (!e.empty()) sql = e.apply(s);
  return true;
}

void padTextComparisons(std::string &sql) {
  if (sql.find('\'') == std::string::npos || !mayCompare(sql)) return;
  Scan s(sql);
  auto arithmetic = [&](size_t k) { return arithmeticAt(s, k); };
  auto comparison = [&](size_t k) { return comparisonAt(s, k); };
  auto concatenation = [&](size_t k) { return s.punct(k, "|") || s.punct(k, "||"); };
  // Whether the operand that ends (or starts) at token k is a column
  // alone, neither a call nor an operand of arithmetic or ||.
  auto column = [&](size_t k, bool before) {
    if (k >= s.size() || !s.isWord(k) || s.punct(k + 1, "(")) return false;
    size_t first = k, last = k;
    if (before && k >= 2 && s.punct(k - 1, ".") && s.isWord(k - 2)) first = k - 2;
    if (!before && s.punct(k + 1, ".") && s.isWord(k + 2)) last = k + 2;
    if (s.punct(last + 1, "(")) return false;
    return before ? first == 0 || !(arithmetic(first - 1) || concatenation(first - 1))
                  : !(arithmetic(last + 1) || concatenation(last + 1));
  };
  Edits e;
  for (size_t k = 0; k < s.size(); k++) {
    // Character values compare as if the shorter were padded with blanks:
    // a column's collation says so, another operand takes it from the
    // text.
    if (s.is(k, Token::String) && s.text(k).front() == '\'' && !concatenation(k + 1) &&
        !(k > 0 && (concatenation(k - 1) || arithmetic(k - 1))) && !arithmetic(k + 1) &&
        ((k >= 2 && comparison(k - 1) && !column(k - 2, true)) ||
         (comparison(k + 1) && !column(k + 2, false))))
      e.at[k] = {k, std::string(s.text(k)) + " COLLATE RTRIM"};
  }
  if (!e.empty()) sql = e.apply(s);
}

} // namespace esql::adapt

namespace esql {

std::string expressionHeading(std::string_view expression) {
  adapt::Scan s(expression);
  if (s.size() == 1 && (s.is(0, dbc::Token::Number) || s.is(0, dbc::Token::String)))
    return "(constant)";
  if (s.size() >= 3 && adapt::isAggregate(s, 0) && s.closing(1) == s.size() - 1) {
    std::string fn = AsciiLower(s.text(0));
    return fn == "count" && s.size() == 4 && s.punct(2, "*") ? "(count(*))" : "(" + fn + ")";
  }
  // The exact SUM and AVG.
  if (s.size() >= 3 && (s.word(0, "esql_dsum") || s.word(0, "esql_davg")) && s.punct(1, "(") &&
      s.closing(1) == s.size() - 1)
    return s.word(0, "esql_dsum") ? "(sum)" : "(avg)";
  return "(expression)";
}

} // namespace esql
