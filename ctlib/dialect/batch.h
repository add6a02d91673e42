// Transact-SQL batches: where each statement of a batch begins and ends.
//
// Statements of a batch need no separator: a statement ends where a
// keyword that starts another one stands outside parentheses (a SELECT
// that continues an INSERT, CREATE VIEW, UNION or a FOR clause excepted),
// or at a semicolon; CREATE PROCEDURE takes the rest of the batch.
// Comments and blanks between statements belong to no statement.
#ifndef ZOR_TSQL_BATCH_H
#define ZOR_TSQL_BATCH_H

#include "dbtokens.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsql {

// The tokenizer's options for Transact-SQL.
const dbc::TokenOptions &tokenOptions();

// The tokens of sql without its blanks and comments.
std::vector<dbc::Token> significant(std::string_view sql);

// The first token of sql when it is a word of ASCII letters only, found
// without tokenising: the letters after the leading blanks, followed by a
// blank, an opening parenthesis or the end. Empty when sql begins
// otherwise (a comment, a quote, a word with a digit or an underscore...).
std::string_view plainFirstWord(std::string_view sql);

// Whether sql's plain first word is SELECT, INSERT, UPDATE or DELETE: a
// statement that reads or changes rows, whose translation and compilation
// may be kept.
bool isDataStatement(std::string_view sql);

// A batch whose first statement is a system procedure's name (sp_..., a
// call without EXEC, as the first statement of a batch may be): that call
// with EXEC; every other batch as it is.
std::string withExec(std::string_view sql);

// [begin, end) of each statement of sql, in order.
std::vector<std::pair<size_t, size_t>> splitBatch(std::string_view sql);

} // namespace tsql

#endif
