// What the passes of the Transact-SQL rewriter (rewrite.cpp, exprkinds.cpp, kindrules.cpp,
// outerjoin.cpp) share: token helpers, edits, and the passes the entry
// runs from other files.
#ifndef ZOR_CTLIB_TSQL_REWRITE_H
#define ZOR_CTLIB_TSQL_REWRITE_H

#include "dialect.h"
#include "dbtokens.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ct::rw {

using Toks = std::vector<dbc::Token>;

bool eq(std::string_view a, const char *b);
// Whether sql holds lower (lower-case ASCII) in any case: a cheap look
// before a pass tokenises a statement that holds none of its words.
bool holds(std::string_view sql, std::string_view lower);
// The significant tokens of sql.
Toks significant(std::string_view sql);
bool isPunct(std::string_view sql, const Toks &t, size_t i, const char *p);
// Whether token i is a name (a word or a quoted name), and a name's text
// without its quotes.
bool ident(const Toks &t, size_t i);
std::string bareName(std::string_view sql, const dbc::Token &k);
bool isWordAt(std::string_view sql, const Toks &t, size_t i, const char *w);
// Index of the token closing the parenthesis opened at i.
size_t closing(std::string_view sql, const Toks &t, size_t i);

// Edits of a pass: [from, to) of the text replaced by text.
struct Edit {
  size_t from, to;
  std::string text;
};

std::string apply(std::string_view sql, std::vector<Edit> edits);

// What the text tells of kinds before the typing (dialect/kindrules.cpp).
// Words that never name a column or a function.
bool keyword(std::string_view w);
// True when w is one of names, in any case.
bool inList(std::string_view w, std::initializer_list<const char *> names);
// Float and the exact kinds.
bool numericKind(ExprKind k);
// The type of a value of a declared type ("varchar(30)", "INT", ...).
ExprType typeOfDecl(std::string_view type);
// The bytes the server stores a value of a declared type in, for the
// types of a fixed size (numbers, money, dates); 0 for the others.
int storedSize(std::string_view type);
// The type of a number literal: a whole number is an int (numeric beyond
// int's range), one with a point numeric of its digits, one with an
// exponent a float.
ExprType literalType(std::string_view x);
// The functions computed in floating point.
bool floatFunction(std::string_view name);
// The kind a function's result has, from its name and its arguments' (the
// text of the first one for convert()).
ExprType functionKind(std::string_view name, const std::vector<ExprType> &args,
                      std::string_view firstText);
// Whether pass 3 may have work in sql: an operator it rewrites (mayCompute)
// or a comparison that may meet a money or numeric value (mayMeetExact).
// Only looks at the text; a false yes costs a typing of the statement.
bool mayCompute(std::string_view sql);
bool mayMeetExact(CS_CONNECTION *con, std::string_view sql);
// Pass 3: "+" joining strings, and integer, money and numeric arithmetic
// through tsql_arith.
std::string concatenation(CS_CONNECTION *con, std::string_view sql);
// Integers, money and numeric values (see dialect/numeric.cpp).
bool exactKind(ExprKind k);
// The type of l op r (op one of + - * /) under Transact-SQL's rules when
// both sides are exact: Int for integers (+ - * only), Money for money
// with money or integers, else Numeric with the result's precision and
// scale. Unknown when SQLite's own arithmetic stands.
ExprType arithmeticType(char op, ExprType l, ExprType r);
// The arguments after the operands that make tsql_arith compute op for a
// result of type t: ", '/', 'N', 14, 12)".
std::string arithmeticArguments(char op, ExprType t);
// A number literal as the exact functions read it: as it is while a double
// holds its digits (15 significant digits at most), else quoted, as SQLite
// would read the number itself into the nearest double.
std::string exactNumberLiteral(std::string_view number);
// Pass 4: outer joins, per SELECT of a compound statement.
std::string outerJoins(std::string_view sql);

// The stored default that marks table's identity column, and whether a
// stored default is one (tables made earlier have "tsql_identity()").
std::string identityDefault(std::string_view table);
bool isIdentityDefault(std::string_view stored);
// The key of a table in the session's identity state: schema.table (or
// table), lower case.
std::string identityKey(const std::string &schema, const std::string &table);
// A statement that fails with text when it runs.
std::string failing(std::string_view text);
// #temporary tables, DELETE without FROM, UPDATE ... FROM joins (see
// dialect/scriptsyntax.cpp).
std::string scriptSyntax(std::string_view sql);
// x = NULL as x IS NULL, x <> NULL as x IS NOT NULL in conditions: the
// comparisons under ansinull off.
std::string ansiNullOff(std::string_view sql);
// Comparisons (=, <>, <, >, <=, >=, IS, IN a list, BETWEEN) in conditions
// whose operands take no rule from a column compare under RTRIM: trailing
// blanks do not count.
std::string blankComparisons(std::string_view sql);
// INSERT without INTO, and INSERTs into a table with an identity column
// (see dialect/identity.cpp).
std::string insertStatement(CS_CONNECTION *con, std::string_view sql);

} // namespace ct::rw

#endif
