// The server's types: one row per type name a column may be declared
// with, giving what the system tables record of it and what describe
// reports of it.
#ifndef ZOR_CTLIB_SYBTYPES_H
#define ZOR_CTLIB_SYBTYPES_H

#include "dbcore.h"

#include <string_view>

namespace ct {

struct SybType {
  const char *name; // upper case, as dbc::parseDeclType gives it
  int datatype;     // the client's CS_*_TYPE
  int type;         // storage code of a NOT NULL column
  int nullType;     // storage code of a nullable column
  int usertype;
  int length;    // syscolumns' length (0: from the declaration)
  int maxlength; // describe's maximum length (0: from the declaration)
};

// The row of a declared type's name; null for a name the server lacks.
const SybType *findSybType(std::string_view name);

// Money and smallmoney columns hold their exact value as decimal text at
// four decimals. So that SQLite keeps that text (a money column's numeric
// affinity would turn it into a lossy real), a column made by the layer
// is declared to SQLite with this word after its type ("money text": text
// affinity) and compares by the "sybmoney" collation (decimal texts as the
// numbers they name). Tables made before (declared "money", holding
// SQLite's numbers) take this form when a session first enters their
// database (upgradeMoneyColumns).
inline constexpr std::string_view MoneyStorageWord = "TEXT";
// A column's declared type as the server names it: dbc::parseDeclType
// without the money storage word.
dbc::DeclType sybDeclType(std::string_view decl);

} // namespace ct

#endif
