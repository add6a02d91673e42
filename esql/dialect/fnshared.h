// What the dialect's function files share: value helpers and the DATETIME
// and INTERVAL functions (temporal.cpp) that the function table names.
#ifndef ZOR_ESQL_FNSHARED_H
#define ZOR_ESQL_FNSHARED_H

#include "dates.h"
#include "esqlsession.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>

namespace esql {

inline std::string_view textOf(sqlite3_value *v) {
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char *>(p),
                              static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// (A text without a zero inside goes with its zero, ready for whatever
// reads it as text next.)
inline void resultText(sqlite3_context *ctx, const std::string &s) {
  const bool plain = std::memchr(s.data(), 0, s.size()) == nullptr;
  sqlite3_result_text(ctx, s.c_str(), plain ? -1 : static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// The local time now, fraction in 10^-5 seconds.
DtFields now();
// A date or DATETIME value: its fields and the units it holds.
bool readTemporal(sqlite3_value *v, DtFields &f, int &first, int &last);
// The value in the units first to last.
void extendFields(DtFields &f, int vFirst, int vLast);

void todayFunction(sqlite3_context *ctx, int, sqlite3_value **);
void currentFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void extendFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void datetimeFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void datetimeFormFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void intervalFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void intervalSpanFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
// esql_proc (procedures.cpp): a procedure called in an expression.
void procedureFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void dtArithFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
// MATCHES (match(pattern, value [, escape])), Length without trailing
// blanks, dbinfo (forms.cpp).
void matchFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void lengthFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
void dbinfoFunction(sqlite3_context *ctx, int, sqlite3_value **argv);
// The collation of INTERVAL columns (IntervalCollation).
int intervalCollation(void *, int na, const void *a, int nb, const void *b);

} // namespace esql

#endif
