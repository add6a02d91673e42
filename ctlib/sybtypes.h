// The server's types: one row per type name a column may be declared
// with, giving what the system tables record of it and what describe
// reports of it.
#ifndef ZOR_CTLIB_SYBTYPES_H
#define ZOR_CTLIB_SYBTYPES_H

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

} // namespace ct

#endif
