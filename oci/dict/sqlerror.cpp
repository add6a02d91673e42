// The Oracle error number for a failure SQLite reports to the dictionary.
#include "oradict_int.h"
#include "oraerror.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Maps a SQLite failure to an Oracle error number and message. A message that already begins with
// "ORA-" passes through with its number. Otherwise the primary result code settles the busy,
// locked and permission cases, and the rest are matched by fragment against kMessages.
// Column-count mismatch messages are parsed last and override any fragment match.
struct MsgMap {
  const char *fragment;
  int code;
};

// Checked in order; the first fragment found in SQLite's message decides.
const MsgMap kMessages[] = {
    {"no such table", 942},
    {"no such view", 942},
    {"no such column", 904},
    {"no such function", 904},
    {"ambiguous column name", 918},
    {"no such index", 1418},
    {"already exists", 955},
    {"UNIQUE constraint failed", 1},
    {"PRIMARY KEY constraint failed", 1},
    {"NOT NULL constraint failed", 1400},
    {"FOREIGN KEY constraint failed", 2291},
    {"CHECK constraint failed", 2290},
    {"duplicate column name", 957},
    {"too many attached databases", 2020},
    {"wrong number of arguments", 909},
    {"integer overflow", 1426},
    {"string or blob too big", 1401},
    {"syntax error", 900},
    {"incomplete input", 900},
};

}  // namespace

int OraErrorFromSqlite(sqlite3 *db, int rc, std::string *message) {
  const char *msg = db ? sqlite3_errmsg(db) : "";
  // A text with no number after the prefix falls back to the code used when nothing matches.
  if (std::strncmp(msg, "ORA-", 4) == 0) {
    int code = std::atoi(msg + 4);
    if (message) *message = msg;
    return code > 0 ? code : 604;
  }
  int code = 604;
  // Extended result codes keep the primary code in the low byte, so every busy or locked variant
  // maps alike.
  int prim = rc & 0xff;
  if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED) code = 54;
  else if (prim == SQLITE_READONLY || prim == SQLITE_AUTH || prim == SQLITE_PERM) code = 1031;
  else {
    for (const MsgMap &m : kMessages)
      if (std::strstr(msg, m.fragment)) {
        code = m.code;
        break;
      }
    // "table T has 3 columns but 2 values were supplied", "2 values for 3 columns"
    int a = 0, b = 0;
    // The second form reads the values count first. For "table t has 3 columns but 2 values were
    // supplied", a is 3 and b is 2, giving 947; more values than columns gives 913.
    if (std::sscanf(msg, "table %*s has %d columns but %d values were supplied", &a, &b) == 2 ||
        (std::sscanf(msg, "%d values for %d columns", &b, &a) == 2))
      code = b > a ? 913 : 947;
  }
  // SQLite's own text follows the Oracle message in parentheses.
  if (message) *message = ora::errorMessage(code) + " (" + msg + ")";
  return code;
}
