// Functions behind the adapter's Informix forms: MATCHES, Length and
// dbinfo.
#include "esqlsession.h"
#include "fnshared.h"

#include <strings.h>

namespace esql {

namespace {

// Whether the set at p[i] ("[...]", '^' first negates, a-z a range)
// holds c; i moves past it. False with i unmoved when the set is not closed.
bool inSet(std::string_view p, size_t &i, char c, bool &closed) {
  size_t j = i + 1;
  bool neg = j < p.size() && p[j] == '^';
  if (neg) j++;
  bool found = false;
  size_t start = j;
  for (; j < p.size() && (p[j] != ']' || j == start); j++) {
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      if (p[j] <= c && c <= p[j + 2]) found = true;
      j += 2;
    } else if (p[j] == c) {
      found = true;
    }
  }
  closed = j < p.size();
  if (closed) i = j + 1;
  return found != neg;
}

// The Informix MATCHES of value against pattern: '*' any characters, '?'
// one, [...] one of a set, the escape character takes the next one as it
// is.
bool matches(std::string_view p, std::string_view v, char esc) {
  size_t i = 0, j = 0, starP = std::string_view::npos, starV = 0;
  while (j < v.size()) {
    bool step = false;
    if (i < p.size()) {
      char c = p[i];
      if (c == '*') {
        starP = ++i;
        starV = j;
        continue;
      }
      if (c == esc && i + 1 < p.size()) {
        step = p[i + 1] == v[j];
        if (step) i += 2;
      } else if (c == '?') {
        step = true;
        i++;
      } else if (c == '[') {
        bool closed = false;
        size_t k = i;
        bool in = inSet(p, k, v[j], closed);
        if (!closed) {
          step = v[j] == '[';
          if (step) i++;
        } else if (in) {
          step = true;
          i = k;
        }
      } else {
        step = c == v[j];
        if (step) i++;
      }
    }
    if (step) {
      j++;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    i = starP;
    j = ++starV;
  }
  while (i < p.size() && p[i] == '*') i++;
  return i == p.size();
}

} // namespace

void matchFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; i++)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  char esc = '\\';
  if (argc > 2) {
    std::string_view e = textOf(argv[2]);
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "invalid escape character", -1);
      return;
    }
    esc = e[0];
  }
  std::string pattern(textOf(argv[0]));
  std::string value(textOf(argv[1]));
  sqlite3_result_int(ctx, matches(pattern, value, esc) ? 1 : 0);
}

// Length: the bytes of the value's text without its trailing blanks.
void lengthFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view s = textOf(argv[0]);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(s.size()));
}

// dbinfo('sqlca.sqlerrd1'): the SERIAL number the session's last INSERT
// gave.
void dbinfoFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  std::string_view what = textOf(argv[0]);
  if (what.size() == 14 && strncasecmp(what.data(), "sqlca.sqlerrd1", 14) == 0) {
    sqlite3_result_int64(ctx, Current.insertedSerial);
    return;
  }
  sqlite3_result_error(ctx, "invalid dbinfo argument", -1);
}

} // namespace esql
