// Oracle's NUMBER in the dialect's SQL (numbers.cpp): the functions that
// compute exactly over the stored form, and the text of a stored value.
#ifndef ZOR_ORA_NUMBERS_H
#define ZOR_ORA_NUMBERS_H

#include "oradict_int.h"

#include "dbdecimal.h"

#include <string>

namespace oradict {

// Sets the result to Oracle error code with its message.
void OraResultError(sqlite3_context *ctx, int code);
// True when v is a number: an integer, a real or the stored form.
bool OraIsNumber(sqlite3_value *v);
// True when v is a NUMBER in the stored form: out is then its text as
// Oracle's SQL functions write it (".5", "-12", "1.5E+45").
bool OraKeyText(sqlite3_value *v, std::string &out);
// Sets the result to d in the stored form, rounded to Oracle's mantissa
// (ORA-01426 past its range).
void OraResultDecimal(sqlite3_context *ctx, const dbc::Decimal &d);
// a / b (b not zero) as Oracle computes it, to its mantissa.
dbc::Decimal OraQuotient(const dbc::Decimal &a, const dbc::Decimal &b);
// Registers the functions of numbers.cpp on db; SQLITE_OK or the failure.
int RegisterNumberFunctions(sqlite3 *db, OraSession *session);

} // namespace oradict

#endif
