// INSERT ... VALUES statements kept compiled by their form (keptinsert.cpp).
#ifndef ZOR_KEPTINSERT_H
#define ZOR_KEPTINSERT_H

#include "dbinsertform.h"
#include "ociint.h"

#include <string>
#include <string_view>
#include <vector>

namespace ora {

// A literal of an INSERT's VALUES (dbinsertform.h).
using FormLiteral = dbc::FormLiteral;

// The form of sql (its text with each literal's place marked by its kind)
// and its literals; false when sql is no INSERT of literals alone, or of
// none.
bool insertForm(std::string_view sql, std::string &key, std::vector<FormLiteral> &lits);
// sql with its literals (as insertForm found them) turned into markers :1..:n.
std::string markedText(std::string_view sql, const std::vector<FormLiteral> &lits);
// Whether adapted (the text adapted with its literals) is marked (the text
// adapted with markers) with each marker given its literal of sql back.
bool sameWithLiterals(std::string_view adapted, std::string_view marked, std::string_view sql,
                      const std::vector<FormLiteral> &lits);
// The value bound for literal l, as SQLite reads it in a text; 0 or -1.
// number is kept for reading numbers with a point.
int bindLiteral(sqlite3 *db, const FormLiteral &l, BoundValue &out, dbc::Statement &number);

} // namespace ora

#endif
