// What the passes of the Transact-SQL rewriter (rewrite.cpp, exprkinds.cpp,
// outerjoin.cpp) share: token helpers, edits, and the passes the entry
// runs from other files.
#ifndef ZOR_CTLIB_TSQL_REWRITE_H
#define ZOR_CTLIB_TSQL_REWRITE_H

#include "ctint.h"
#include "dbtokens.h"

#include <string>
#include <string_view>
#include <vector>

namespace ct::rw {

using Toks = std::vector<dbc::Token>;

bool eq(std::string_view a, const char *b);
// The significant tokens of sql.
Toks significant(std::string_view sql);
bool isPunct(std::string_view sql, const Toks &t, size_t i, const char *p);
bool isWordAt(std::string_view sql, const Toks &t, size_t i, const char *w);
// Index of the token closing the parenthesis opened at i.
size_t closing(std::string_view sql, const Toks &t, size_t i);

// Edits of a pass: [from, to) of the text replaced by text.
struct Edit {
  size_t from, to;
  std::string text;
};

std::string apply(std::string_view sql, std::vector<Edit> edits);

// Words that never name a column or a function.
bool keyword(std::string_view w);
// Pass 3: "+" joining strings.
std::string concatenation(CS_CONNECTION *con, std::string_view sql);
// Pass 4: outer joins, per SELECT of a compound statement.
std::string outerJoins(std::string_view sql);

} // namespace ct::rw

#endif
