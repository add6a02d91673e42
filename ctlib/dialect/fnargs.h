// Reading the arguments of the dialect's SQL functions.
#ifndef ZOR_CTLIB_FNARGS_H
#define ZOR_CTLIB_FNARGS_H

#include "connection.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace ct {

// The session a function was registered for.
inline CS_CONNECTION *conOf(sqlite3_context *ctx) {
  return static_cast<CS_CONNECTION *>(sqlite3_user_data(ctx));
}

// A value as text ("" for NULL), embedded zero bytes kept.
inline std::string textArg(sqlite3_value *v) {
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string(reinterpret_cast<const char *>(p),
                         static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string();
}
// The same text, viewed where SQLite keeps it (valid while v is unchanged).
inline std::string_view textView(sqlite3_value *v) {
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char *>(p),
                              static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

inline bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

} // namespace ct

#endif
