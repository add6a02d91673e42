// What the statement adapter's files (adapt.cpp, adapt_expr.cpp,
// adapt_select.cpp, adapt_ddl.cpp) share: the scanned text, its helpers and
// the passes the entry runs.
#ifndef ZOR_ESQL_ADAPT_INT_H
#define ZOR_ESQL_ADAPT_INT_H

#include "catalog.h"
#include "dates.h"
#include "dbtokens.h"
#include "dialect.h"
#include "esqlsession.h"

#include <strings.h>

#include <cassert>
#include <string>
#include <string_view>
#include <vector>

namespace esql::adapt {

using dbc::Token;

inline const dbc::TokenOptions Options = {true, false, false};

inline bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A tokenized text with the indices of its significant tokens (neither
// blanks nor comments).
struct Scan {
  std::string_view sql;
  std::vector<Token> toks;
  std::vector<size_t> sig;
  std::vector<int> depth; // parenthesis depth before each significant token

  explicit Scan(std::string_view s) : sql(s), toks(dbc::tokenize(s, Options)) {
    int d = 0;
    for (size_t i = 0; i < toks.size(); i++) {
      if (toks[i].kind == Token::Blank || toks[i].kind == Token::Comment) continue;
      std::string_view t = toks[i].text(sql);
      if (t == ")") d = std::max(0, d - 1);
      sig.push_back(i);
      depth.push_back(d);
      if (t == "(") d++;
    }
  }
  size_t size() const { return sig.size(); }
  const Token &tok(size_t k) const {
    assert(k < sig.size());
    return toks[sig[k]];
  }
  std::string_view text(size_t k) const {
    return k < sig.size() ? tok(k).text(sql) : std::string_view();
  }
  bool word(size_t k, std::string_view w) const {
    return k < sig.size() && dbc::isWord(sql, tok(k), w);
  }
  bool punct(size_t k, std::string_view p) const {
    return k < sig.size() && tok(k).kind == Token::Punct && text(k) == p;
  }
  bool isWord(size_t k) const { return is(k, Token::Word); }
  bool is(size_t k, Token::Kind kind) const { return k < sig.size() && tok(k).kind == kind; }
  // Source offsets of significant token k.
  size_t begin(size_t k) const { return k < sig.size() ? tok(k).pos : sql.size(); }
  size_t end(size_t k) const { return k < sig.size() ? tok(k).pos + tok(k).len : sql.size(); }
  // The text from token a to token b, both included.
  std::string_view span(size_t a, size_t b) const {
    return sql.substr(begin(a), end(b) - begin(a));
  }
  // The token closing the parenthesis opened at k, or size().
  size_t closing(size_t k) const {
    for (size_t j = k + 1; j < sig.size(); j++)
      if (punct(j, ")") && depth[j] == depth[k]) return j;
    return sig.size();
  }
};

bool refuse(int code, std::string_view insertion);
// A host variable's parameter named prefix and a number (TypedParameter,
// DatetimeParameter), so that its value is bound as its target asks;
// numbered after those of the prefix the text holds already and more, it
// keeps its place among the parameters.
std::string namedParameter(const std::string &sql, const char *prefix, size_t more);
// Whether token k is a comparison operator, or one of + - * /.
inline bool comparisonAt(const Scan &s, size_t k) {
  for (const char *op : {"=", "==", "<>", "!=", "<", ">", "<=", ">="})
    if (s.punct(k, op)) return true;
  return false;
}
inline bool arithmeticAt(const Scan &s, size_t k) {
  for (const char *op : {"+", "-", "*", "/"})
    if (s.punct(k, op)) return true;
  return false;
}
// Whether text may hold a comparison: one of = < > anywhere (each looked
// for on its own, the quick way).
inline bool mayCompare(std::string_view text) {
  return text.find('=') != text.npos || text.find('<') != text.npos || text.find('>') != text.npos;
}
// A name as SQLite knows it: a quoted one (another owner's object in a
// MODE ANSI database) without its quotes.
std::string storedName(std::string_view t);
bool clauseWord(const Scan &s, size_t k);
bool endOfClause(const Scan &s, size_t k, int d);

// Pass 3 (adapt_select.cpp): OUTER tables of one FROM list; false when none is left.
bool rewriteOuter(std::string &sql);
// Pass 3 (adapt_expr.cpp): DATETIME and INTERVAL arithmetic of one + or -
// (a text beside a DATE in a difference read as a date: false with sqlca
// set when it is none),
// host variables and texts compared with DATETIME or DATE columns (false
// with sqlca set for a text that is no date).
bool rewriteArithmetic(std::string &sql, size_t &from);
bool typeHostComparisons(std::string &sql);
// Pass 3 (adapt_expr.cpp): INTERVALs of one class but other qualifiers
// compared by their values (esql_ispan); INTERVAL arithmetic ordered by
// its values (the INTERVAL collation).
void compareIntervals(std::string &sql);
// The tables a statement names (and words that may be tables).
std::vector<std::string> statementTables(const Scan &s);
// Pass 3c (adapt_decimal.cpp): exact DECIMAL and MONEY values: their
// arithmetic, comparisons, SUM and AVG, and the values an UPDATE gives
// such columns, through the exact functions; numbers of more digits than
// a real keeps read exactly.
bool rewriteDecimals(std::string &sql);
// Informix forms (adapt_forms.cpp): a call of count, sum, avg, min or max
// at k.
bool isAggregate(const Scan &s, size_t k);
// Pass 1b: MATCHES, SELECT UNIQUE and FIRST n, substring(s FROM i FOR n),
// col[i,j], Length; false when the text has none (out untouched).
bool rewriteForms(const Scan &s, std::string &out);
// Pass 2b: the SERIAL NOT NULL columns an INSERT leaves out, given 0; a
// column selected beside GROUP BY that it does not name (-294).
bool fillSerial(std::string &sql);
// Pass 2b: the texts and host variables an INSERT's VALUES give DATE
// columns read as dates (false with sqlca set for a text that is none);
// what an INSERT (VALUES or SELECT) or an UPDATE's SET list gives a
// DATETIME column read as the engine converts it (false with sqlca set
// for a number).
bool typeInsertValues(std::string &sql);
bool checkGrouping(const std::string &sql);
// Pass 3b: CHAR columns of a concatenation padded to their length; a text
// that is no number as an operand of arithmetic or compared with a number
// (-1213), a text that is one compared as a number; CAST to an integer or
// floating type through the column conversions. False with sqlca set.
bool rewriteOperands(std::string &sql);
// Pass 3d: a text compared with another value than a column compares
// without its trailing blanks (COLLATE RTRIM), as a column of characters.
void padTextComparisons(std::string &sql);
// DDL (adapt_ddl.cpp).
bool moveConstraintName(std::string &sql);
bool rewriteDdl(std::string &sql);

} // namespace esql::adapt

#endif
