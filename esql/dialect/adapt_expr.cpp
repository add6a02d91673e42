// The statement adapter's DATETIME, INTERVAL and DATE arithmetic, and host
// variables read as the type of the value they meet.
#include "adapt_int.h"
#include "dialect.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace esql::adapt {

bool endOfClause(const Scan &s, size_t k, int d) {
  if (k >= s.size()) return true;
  // A closing parenthesis of the enclosing group stands one level up.
  if (s.depth[k] < d || s.punct(k, ";")) return true;
  if (s.depth[k] != d) return false;
  for (const char *w : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTO", "FOR"})
    if (s.word(k, w)) return true;
  return false;
}

namespace {

// The kind of an operand of + or -: 'D' DATETIME, 'I' INTERVAL, 'A' DATE
// (0 for anything else) with its qualifier's text.
struct Operand {
  size_t first, last; // its tokens
  char kind = 0;
  std::string qual;
};

// The declared type of a column of one of the statement's tables.
IfxType columnType(const std::vector<std::string> &tables, std::string_view table,
                   std::string_view column) {
  std::string c(column);
  // Another owner's table, stored as "owner.name", is named by its name;
  // a name that is none of the tables is an alias, which any may be.
  auto names = [&](const std::string &t) {
    return equalsNoCase(t, table) ||
           equalsNoCase(std::string_view(t).substr(t.rfind('.') + 1), table);
  };
  bool named = false;
  for (const std::string &t : tables) named = named || names(t);
  for (const std::string &t : tables) {
    if (named && !names(t)) continue;
    const char *decl = nullptr;
    if (sqlite3_table_column_metadata(Current.db.handle(), nullptr, t.c_str(), c.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK &&
        decl)
      return typeOfDecl(decl);
  }
  return {SQLNULL, 0};
}

// The last string argument of the call that spans tokens first..last.
std::string lastStringArgument(const Scan &s, size_t last) {
  if (last >= 1 && s.is(last - 1, Token::String)) {
    std::string_view t = s.text(last - 1);
    return std::string(t.substr(1, t.size() - 2));
  }
  return {};
}

void classify(const Scan &s, const std::vector<std::string> &tables, Operand &o) {
  // A host variable: its role follows from the other operand.
  if (o.first == o.last && s.punct(o.first, "?")) {
    o.kind = 'P';
    return;
  }
  if (s.isWord(o.first) && s.punct(o.first + 1, "(")) {
    std::string_view fn = s.text(o.first);
    std::string q = lastStringArgument(s, o.last);
    if (equalsNoCase(fn, "esql_datetime") || equalsNoCase(fn, "esql_current") ||
        equalsNoCase(fn, "esql_extend")) {
      o.kind = 'D';
      o.qual = q;
    } else if (equalsNoCase(fn, "esql_interval")) {
      o.kind = 'I';
      o.qual = q;
    } else if (equalsNoCase(fn, "esql_dtarith") && q.size() >= 2) {
      o.kind = q[0];
      o.qual = q.substr(2);
    } else if (equalsNoCase(fn, "mdy") || equalsNoCase(fn, "esql_today") ||
               equalsNoCase(fn, "date")) {
      o.kind = 'A';
    }
    return;
  }
  if (!s.isWord(o.last) || (o.first != o.last && o.first + 2 != o.last)) return;
  IfxType t =
      columnType(tables, o.first == o.last ? std::string_view() : s.text(o.first), s.text(o.last));
  if ((t.type & 0xff) == SQLDTIME || (t.type & 0xff) == SQLINTERVAL) {
    bool interval = (t.type & 0xff) == SQLINTERVAL;
    o.kind = interval ? 'I' : 'D';
    o.qual = qualifierText(t.len, interval);
  } else if ((t.type & 0xff) == SQLDATE) {
    o.kind = 'A';
  }
}

// The operand that ends at token last, and the one that starts at first:
// a call, a parenthesized group, a column (qualified or not) or one token
// (last is size() for a group not closed).
Operand operandBefore(const Scan &s, size_t last) {
  Operand o;
  o.first = o.last = last;
  if (s.punct(last, ")")) {
    size_t j = last;
    while (j > 0 && !(s.punct(j, "(") && s.depth[j] == s.depth[last])) j--;
    o.first = j > 0 && s.isWord(j - 1) ? j - 1 : j;
  } else if (last >= 2 && s.punct(last - 1, ".") && s.isWord(last - 2)) {
    o.first -= 2;
  }
  return o;
}
Operand operandAfter(const Scan &s, size_t first) {
  Operand o;
  o.first = o.last = first;
  if (s.isWord(first) && s.punct(first + 1, "("))
    o.last = s.closing(first + 1);
  else if (s.punct(first, "("))
    o.last = s.closing(first);
  else if (s.isWord(first) && s.punct(first + 1, ".") && s.isWord(first + 2))
    o.last = first + 2;
  return o;
}

bool operandEnd(const Scan &s, size_t k) {
  return s.isWord(k) || s.is(k, Token::Number) || s.is(k, Token::String) || s.punct(k, ")") ||
         s.punct(k, "?");
}

} // namespace

namespace {

// Whether the comma at k separates the items of a FROM list, not those of
// a select list, a column or value list, a SET list or an ORDER BY.
bool fromListComma(const Scan &s, size_t k) {
  for (size_t j = k; j-- > 0;) {
    if (s.depth[j] < s.depth[k]) return false;
    if (s.depth[j] > s.depth[k] || !s.isWord(j)) continue;
    for (const char *w : {"SELECT", "WHERE", "SET", "VALUES", "BY", "HAVING", "INTO", "UPDATE"})
      if (s.word(j, w)) return false;
    if (s.word(j, "FROM")) return true;
  }
  return true;
}

} // namespace

std::vector<std::string> statementTables(const Scan &s) {
  std::vector<std::string> tables;
  for (size_t k = 1; k < s.size(); k++)
    if ((s.isWord(k) || (s.is(k, Token::String) && s.text(k).front() == '"')) &&
        (s.word(k - 1, "FROM") || s.word(k - 1, "JOIN") || s.word(k - 1, "UPDATE") ||
         s.word(k - 1, "INTO") ||
         (s.punct(k - 1, ",") && !s.punct(k + 1, "(") && fromListComma(s, k - 1))))
      tables.push_back(storedName(s.text(k)));
  return tables;
}

std::string namedParameter(const std::string &sql, const char *prefix, size_t more) {
  size_t n = more;
  for (size_t at = sql.find(prefix); at != std::string::npos; at = sql.find(prefix, at + 1)) n++;
  return prefix + std::to_string(n);
}

namespace {

std::string typedParameter(const std::string &sql, size_t more) {
  return namedParameter(sql, TypedParameter, more);
}

} // namespace

// The DATETIME and INTERVAL arithmetic of one + or - (or an INTERVAL's *
// or / with a number); false when there is none left to rewrite (or with
// sqlca set for a text that is no date).
bool rewriteArithmetic(std::string &sql, size_t &from) {
  Scan s(sql);
  std::vector<std::string> tables = statementTables(s);
  for (size_t k = std::max<size_t>(from, 1); k + 1 < s.size(); k++) {
    bool times = s.punct(k, "*") || s.punct(k, "/");
    if (!(s.punct(k, "+") || s.punct(k, "-") || times) || !operandEnd(s, k - 1)) continue;
    // Keywords are no operands (a minus after SELECT is a sign).
    if (s.isWord(k - 1) && (clauseWord(s, k - 1) || s.word(k - 1, "SELECT") ||
                            s.word(k - 1, "AND") || s.word(k - 1, "OR") || s.word(k - 1, "NOT")))
      continue;
    Operand l = operandBefore(s, k - 1), r = operandAfter(s, k + 1);
    if (times && r.first == r.last && (s.punct(r.first, "-") || s.punct(r.first, "+")) &&
        s.is(r.first + 1, Token::Number))
      r.last = r.first + 1;
    if (r.last >= s.size()) continue;
    if (times) {
      // An INTERVAL times a number, or divided by one, stays an INTERVAL
      // of its qualifier (a dividend after a division stays as it is).
      if (l.first > 0 && s.punct(l.first - 1, "/")) continue;
      classify(s, tables, l);
      classify(s, tables, r);
      bool divide = s.punct(k, "/"), leftInterval = l.kind == 'I';
      const Operand &iv = leftInterval ? l : r, &n = leftInterval ? r : l;
      if (iv.kind != 'I' || (n.kind != 0 && n.kind != 'P') || (divide && !leftInterval)) continue;
      std::string ik = "'I:" + iv.qual + "'";
      std::string call = "esql_dtarith(" + std::string(s.span(l.first, l.last)) + ", " +
                         std::string(s.span(r.first, r.last)) + ", '" + (divide ? "/" : "*") +
                         "', " + (leftInterval ? ik : "'N:'") + ", " +
                         (leftInterval ? "'N:'" : ik) + ", " + ik + ")";
      sql = sql.substr(0, s.begin(l.first)) + call + sql.substr(s.end(r.last));
      // (A + or - before it waited for it.)
      from = 0;
      return true;
    }
    // Operands bound tighter elsewhere stay as they are.
    if ((l.first > 0 && (s.punct(l.first - 1, "*") || s.punct(l.first - 1, "/"))) ||
        s.punct(r.last + 1, "*") || s.punct(r.last + 1, "/"))
      continue;
    classify(s, tables, l);
    classify(s, tables, r);
    bool minus = s.punct(k, "-");
    // A text beside a DATE in a difference is a date as DBDATE reads it
    // (as in a comparison), so the difference is a number of days.
    bool leftText = l.first == l.last && s.is(l.first, Token::String);
    bool rightText = r.first == r.last && s.is(r.first, Token::String);
    if (minus && ((l.kind == 'A' && rightText) || (r.kind == 'A' && leftText))) {
      size_t at = rightText ? r.first : l.first;
      std::string_view lit = s.text(at);
      std::string body;
      int32_t day = 0;
      if (int rc = dateOfLiteral(lit, day, body); rc != 0) return refuse(rc, body);
      int y = 0, m = 0, d = 0;
      dateOfDayNumber(day, y, m, d);
      sql = sql.substr(0, s.begin(at)) + "mdy(" + std::to_string(m) + ", " + std::to_string(d) +
            ", " + std::to_string(y) + ")" + sql.substr(s.end(at));
      from = l.first;
      return true;
    }
    // A host variable added to a DATETIME or DATE is an INTERVAL (or a
    // number of days); one beside an INTERVAL, or subtracted from or
    // subtracting a DATETIME, is a DATETIME (with the other DATETIME's
    // units, else YEAR TO FRACTION(5)). A DATE minus one stays SQLite's
    // subtraction of day numbers (a DATE or a number of days).
    char role[2] = {0, 0};
    if (r.kind == 'P' && l.kind != 'P') {
      if (l.kind == 'D')
        role[1] = minus ? 'D' : 'I';
      else if (!minus && (l.kind == 'A' || l.kind == 'I'))
        role[1] = l.kind == 'A' ? 'I' : 'D';
      if (!role[1]) continue;
      r.kind = role[1];
      r.qual = role[1] == 'I' ? "" : l.kind == 'D' ? l.qual : "YEAR TO FRACTION(5)";
    } else if (l.kind == 'P' && r.kind != 'P') {
      if (r.kind == 'I' || (r.kind == 'D' && minus)) role[0] = 'D';
      if (!role[0]) continue;
      l.kind = 'D';
      l.qual = r.kind == 'D' ? r.qual : "YEAR TO FRACTION(5)";
    }
    // The finest unit of each side (a date's is DAY).
    auto lastUnit = [](const Operand &o) {
      int q = o.kind == 'A' ? 0x804 : parseQualifier(o.qual, o.kind == 'I');
      return q < 0 ? int(TU_DAY) : q & 15;
    };
    std::string result;
    bool moment[2] = {l.kind == 'D' || l.kind == 'A', r.kind == 'D' || r.kind == 'A'};
    if (moment[0] && r.kind == 'I')
      result = l.kind == 'D'
                   ? "D:" + l.qual
                   : std::string("D:YEAR TO ") + unitText(std::max(lastUnit(r), int(TU_DAY)));
    else if (l.kind == 'I' && moment[1] && !minus)
      result = r.kind == 'D'
                   ? "D:" + r.qual
                   : std::string("D:YEAR TO ") + unitText(std::max(lastUnit(l), int(TU_DAY)));
    else if (l.kind == 'I' && r.kind == 'I')
      result = "I:" + l.qual;
    else if (moment[0] && moment[1] && minus && (l.kind == 'D' || r.kind == 'D')) {
      int last = std::max(lastUnit(l), lastUnit(r));
      result = last <= TU_MONTH ? std::string("I:YEAR(9) TO MONTH")
                                : std::string("I:DAY(9) TO ") + unitText(last);
    } else
      continue;
    // A DATE and a number of days or an INTERVAL host variable: a DATE.
    if (l.kind == 'A' && role[1] == 'I') result = "A:";
    std::string lk = l.kind == 'A' ? "A:" : std::string(1, l.kind) + ":" + l.qual;
    std::string rk = r.kind == 'A' ? "A:" : std::string(1, r.kind) + ":" + r.qual;
    std::string left(s.span(l.first, l.last)), right(s.span(r.first, r.last));
    if (role[0]) {
      lk = std::string("P:") + role[0];
      left = typedParameter(sql, 0);
    }
    if (role[1]) {
      rk = std::string("P:") + role[1];
      right = typedParameter(sql, 0);
    }
    std::string call = "esql_dtarith(" + left + ", " + right + ", '" + (minus ? "-" : "+") +
                       "', '" + lk + "', '" + rk + "', '" + result + "')";
    sql = sql.substr(0, s.begin(l.first)) + call + sql.substr(s.end(r.last));
    from = l.first;
    return true;
  }
  return false;
}

// A host variable compared with a DATETIME or DATE column (col op ?,
// ? op col, col BETWEEN ? AND ?) is read as a value of the column's type:
// a DATETIME in the column's qualifier, a DATE.
bool typeHostComparisons(std::string &sql) {
  Scan s(sql);
  std::vector<std::string> tables = statementTables(s);
  auto comparison = [&](size_t k) {
    for (const char *op : {"=", "<>", "!=", "<", ">", "<=", ">="})
      if (s.punct(k, op)) return true;
    return false;
  };
  // The column named by the tokens ending (or starting) at k.
  auto columnAt = [&](size_t k, bool ending, IfxType &t) {
    if (k >= s.size() || !s.isWord(k)) return false;
    size_t first = k, last = k;
    if (ending && k >= 2 && s.punct(k - 1, ".") && s.isWord(k - 2)) first = k - 2;
    if (!ending && s.punct(k + 1, ".") && s.isWord(k + 2)) last = k + 2;
    if (ending ? first > 0 && s.punct(first - 1, ".")
               : s.punct(last + 1, ".") || s.punct(last + 1, "("))
      return false;
    t = columnType(tables, first == last ? std::string_view() : s.text(first), s.text(last));
    return true;
  };
  std::map<size_t, std::string> replace;
  size_t typed = 0;
  // An operand of arithmetic on its other side is no value compared.
  auto arithmetic = [&](size_t k) {
    for (const char *op : {"+", "-", "*", "/", "|"})
      if (s.punct(k, op)) return true;
    return false;
  };
  // A string in an IN list: the column before IN.
  auto inListColumn = [&](size_t k, IfxType &t) {
    size_t j = k - 1;
    while (j > 0 && (s.punct(j, ",") || s.is(j, Token::String))) j--;
    return s.punct(j, "(") && j >= 2 && s.word(j - 1, "IN") && columnAt(j - 2, true, t);
  };
  size_t dated = 0;
  for (size_t k = 1; k < s.size(); k++) {
    bool literal = s.is(k, Token::String), number = s.is(k, Token::Number);
    if (!(s.punct(k, "?") || literal || number) || arithmetic(k - 1) || arithmetic(k + 1)) continue;
    IfxType t{SQLNULL, 0};
    bool found =
        (comparison(k - 1) && k >= 2 && columnAt(k - 2, true, t)) ||
        (comparison(k + 1) && columnAt(k + 2, false, t)) ||
        (s.word(k - 1, "BETWEEN") && k >= 2 && columnAt(k - 2, true, t)) ||
        (s.word(k - 1, "AND") && k >= 4 && s.word(k - 3, "BETWEEN") && columnAt(k - 4, true, t)) ||
        (literal && inListColumn(k, t));
    if (!found) continue;
    // The engine compares no number with a DATETIME.
    if (number) {
      if ((t.type & 0xff) == SQLDTIME) return refuse(ErrDateTimeConvert, s.text(k));
      continue;
    }
    if (literal) {
      // A text met by a DATE is read as DBDATE says, now; by a DATETIME,
      // as a literal of the column's qualifier.
      std::string_view lit = s.text(k);
      if ((t.type & 0xff) == SQLDATE) {
        std::string body;
        int32_t day = 0;
        if (int rc = dateOfLiteral(lit, day, body); rc != 0) return refuse(rc, body);
        replace[k] = std::to_string(day);
      } else if ((t.type & 0xff) == SQLDTIME) {
        replace[k] = "esql_dtform(" + std::string(lit) + ", '" + qualifierText(t.len, false) + "')";
      }
      continue;
    }
    if ((t.type & 0xff) == SQLDTIME)
      replace[k] = "esql_dtform(" + namedParameter(sql, DatetimeParameter, dated++) + ", '" +
                   qualifierText(t.len, false) + "')";
    else if ((t.type & 0xff) == SQLDATE)
      replace[k] = "date(" + typedParameter(sql, typed++) + ")";
  }
  if (replace.empty()) return true;
  std::string out;
  size_t copied = 0;
  for (const auto &[k, text] : replace) {
    out.append(sql, copied, s.begin(k) - copied);
    out += text;
    copied = s.end(k);
  }
  out.append(sql, copied, std::string::npos);
  sql = std::move(out);
  return true;
}

void compareIntervals(std::string &sql) {
  if (!mayCompare(sql) && sql.find("esql_dtarith") == std::string::npos) return;
  Scan s(sql);
  std::vector<std::string> tables;
  bool haveTables = false;
  // An operand that may be an INTERVAL: an interval literal or arithmetic,
  // or a column (whose type is then read).
  auto maybeInterval = [&](const Operand &o) {
    if (s.isWord(o.first) && s.punct(o.first + 1, "("))
      return s.word(o.first, "esql_interval") || s.word(o.first, "esql_dtarith");
    return s.isWord(o.last) && (o.first == o.last || o.first + 2 == o.last);
  };
  // An operand of arithmetic on either side is no operand compared whole.
  auto bound = [&](size_t k) { return arithmeticAt(s, k) || s.punct(k, "|") || s.punct(k, "||"); };
  std::map<size_t, std::string> insert; // source offset -> text
  for (size_t k = 1; k + 1 < s.size(); k++) {
    if (!comparisonAt(s, k)) continue;
    Operand l = operandBefore(s, k - 1), r = operandAfter(s, k + 1);
    if (r.last >= s.size() || (l.first > 0 && bound(l.first - 1)) || bound(r.last + 1) ||
        !maybeInterval(l) || !maybeInterval(r))
      continue;
    if (!haveTables) tables = statementTables(s);
    haveTables = true;
    classify(s, tables, l);
    classify(s, tables, r);
    if (l.kind != 'I' || r.kind != 'I') continue;
    int lq = parseQualifier(l.qual, true), rq = parseQualifier(r.qual, true);
    // One qualifier compares by its collation; year-month and day-time
    // intervals do not meet.
    if (lq < 0 || rq < 0 || lq == rq ||
        ((lq >> 4 & 15) <= TU_MONTH) != ((rq >> 4 & 15) <= TU_MONTH))
      continue;
    for (const Operand *o : {&l, &r}) {
      insert[s.begin(o->first)] += "esql_ispan(";
      insert[s.end(o->last)] += ", '" + o->qual + "')";
    }
    k = r.last;
  }
  // An INTERVAL that arithmetic gives orders by its value, as a column's.
  for (size_t k = 0; k + 1 < s.size(); k++) {
    size_t close = s.word(k, "esql_dtarith") && s.punct(k + 1, "(") ? s.closing(k + 1) : s.size();
    if (close < s.size() && lastStringArgument(s, close).rfind("I:", 0) == 0 &&
        !s.word(close + 1, "COLLATE"))
      insert[s.end(close)] += std::string(" COLLATE ") + IntervalCollation;
  }
  for (auto at = insert.rbegin(); at != insert.rend(); ++at) sql.insert(at->first, at->second);
}

} // namespace esql::adapt
