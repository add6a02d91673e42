// The one table of the server's type names.
#include "sybtypes.h"

#include "ctlib.h"

namespace ct {

namespace {

// Looked up by exact name, and the first match wins. Aliases such as INT and INTEGER, or FLOAT and
// DOUBLE PRECISION, are separate rows carrying the same values. A 0 length or maxlength, as for
// CHAR or NUMERIC, means the size comes from the declaration.
const SybType Types[] = {
    {"CHAR", CS_CHAR_TYPE, 47, 39, 1, 0, 0},
    {"VARCHAR", CS_CHAR_TYPE, 39, 39, 2, 0, 0},
    {"BINARY", CS_BINARY_TYPE, 45, 37, 3, 0, 0},
    {"VARBINARY", CS_BINARY_TYPE, 37, 37, 4, 0, 0},
    {"TINYINT", CS_TINYINT_TYPE, 48, 38, 5, 1, 1},
    {"SMALLINT", CS_SMALLINT_TYPE, 52, 38, 6, 2, 2},
    {"INT", CS_INT_TYPE, 56, 38, 7, 4, 4},
    {"INTEGER", CS_INT_TYPE, 56, 38, 7, 4, 4},
    {"FLOAT", CS_FLOAT_TYPE, 62, 109, 8, 8, 8},
    {"DOUBLE PRECISION", CS_FLOAT_TYPE, 62, 109, 8, 8, 8},
    {"NUMERIC", CS_NUMERIC_TYPE, 63, 108, 10, 0, 35},
    {"MONEY", CS_MONEY_TYPE, 60, 110, 11, 8, 8},
    {"DATETIME", CS_DATETIME_TYPE, 61, 111, 12, 8, 8},
    {"BIT", CS_BIT_TYPE, 50, 50, 16, 1, 1},
    {"SYSNAME", CS_CHAR_TYPE, 39, 39, 18, 30, 30},
    {"TEXT", CS_TEXT_TYPE, 35, 35, 19, 16, 2147483647},
    {"IMAGE", CS_IMAGE_TYPE, 34, 34, 20, 16, 2147483647},
    {"SMALLMONEY", CS_MONEY4_TYPE, 122, 110, 21, 4, 4},
    {"SMALLDATETIME", CS_DATETIME4_TYPE, 58, 111, 22, 4, 4},
    {"REAL", CS_REAL_TYPE, 59, 109, 23, 4, 4},
    {"NCHAR", CS_CHAR_TYPE, 47, 39, 24, 0, 0},
    {"NVARCHAR", CS_CHAR_TYPE, 39, 39, 25, 0, 0},
    {"DECIMAL", CS_DECIMAL_TYPE, 55, 106, 26, 0, 35},
    {"TIMESTAMP", CS_BINARY_TYPE, 37, 37, 80, 8, 8},
};

} // namespace

// A linear scan with a case-sensitive comparison, so the name must arrive upper-cased as
// dbc::parseDeclType yields it: "INT" finds its row while "int" gives nullptr. The pointer refers
// into the static table, so it stays valid for the program's life.
const SybType *findSybType(std::string_view name) {
  for (const SybType &t : Types)
    if (name == t.name) return &t;
  return nullptr;
}

namespace {

// The type name of a money declaration in its exact form, else nullptr.
const char *storedMoney(const std::string &name) {
  // The name must be longer than the word plus its separating space, so a name of five characters
  // or fewer is refused before the substr and index below could reach before its start.
  if (name.size() <= MoneyStorageWord.size() + 1) return nullptr;
  std::string_view n(name);
  // Example: "SMALLMONEY TEXT" ends in "TEXT" preceded by a space, so removing those five
  // characters leaves "SMALLMONEY". "MONEYTEXT" (no space) and "VARCHAR TEXT" (another base) both
  // give nullptr.
  if (n.substr(n.size() - MoneyStorageWord.size()) != MoneyStorageWord ||
      n[n.size() - MoneyStorageWord.size() - 1] != ' ')
    return nullptr;
  n.remove_suffix(MoneyStorageWord.size() + 1);
  // Returns string literals rather than a view into name, so the result outlives the argument;
  // only the two money names are mapped back.
  return n == "MONEY" ? "MONEY" : n == "SMALLMONEY" ? "SMALLMONEY" : nullptr;
}

} // namespace

dbc::DeclType sybDeclType(std::string_view decl) {
  dbc::DeclType d = dbc::parseDeclType(decl);
  // Only a money column declared with the storage word is renamed, so a layer-made "money TEXT"
  // reads back as MONEY. Every other declaration, plain TEXT included, passes through as
  // parseDeclType gave it.
  if (const char *money = storedMoney(d.name)) d.name = money;
  return d;
}

} // namespace ct
