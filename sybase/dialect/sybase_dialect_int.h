// Pieces of the Sybase dialect that its files share.
#ifndef SYBASE_DIALECT_INT_H
#define SYBASE_DIALECT_INT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "translate_dialect.h"

// The dateClause hook: pos right behind the keyword of the given kind.
int SybDateClause(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                  std::string_view mark, char kind);

#endif
