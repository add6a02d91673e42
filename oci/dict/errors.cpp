// Oracle error numbers and texts for what SQLite and this module report,
// and the row-id forms the client layer shows for a SQLite rowid.
#include "oradict_int.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ErrText {
  int code;
  const char *text;
};

const ErrText kTexts[] = {
    {1, "unique constraint violated"},
    {54, "resource busy and acquire with NOWAIT specified"},
    {604, "error occurred at recursive SQL level 1"},
    {900, "invalid SQL statement"},
    {901, "invalid CREATE command"},
    {903, "invalid table name"},
    {904, "invalid column name"},
    {905, "missing keyword"},
    {906, "missing left parenthesis"},
    {907, "missing right parenthesis"},
    {909, "invalid number of arguments"},
    {911, "invalid character"},
    {913, "too many values"},
    {917, "missing comma"},
    {918, "column ambiguously defined"},
    {922, "missing or invalid option"},
    {923, "FROM keyword not found where expected"},
    {924, "missing BY keyword"},
    {925, "missing INTO keyword"},
    {928, "missing SELECT keyword"},
    {932, "inconsistent datatypes"},
    {933, "SQL command not properly ended"},
    {936, "missing expression"},
    {940, "invalid ALTER command"},
    {942, "table or view does not exist"},
    {947, "not enough values"},
    {950, "invalid DROP option"},
    {955, "name is already used by an existing object"},
    {957, "duplicate column name"},
    {969, "missing ON keyword"},
    {975, "date + date not allowed"},
    {988, "missing or invalid password(s)"},
    {1007, "variable not in select list"},
    {1008, "not all variables bound"},
    {1017, "invalid username/password; logon denied"},
    {1031, "insufficient privileges"},
    {1400, "mandatory (NOT NULL) column is missing or NULL during insert"},
    {1401, "inserted value too large for column"},
    {1403, "no data found"},
    {1418, "specified index does not exist"},
    {1426, "numeric overflow"},
    {1430, "column being added already exists in table"},
    {1432, "public synonym to be dropped does not exist"},
    {1434, "private synonym to be dropped does not exist"},
    {1468, "a predicate may reference only one outer-joined table"},
    {1476, "divisor is equal to zero"},
    {1719, "outer join operator (+) not allowed in operand of OR or IN"},
    {1722, "invalid number"},
    {1730, "invalid number of column names specified"},
    {1740, "missing double quote in identifier"},
    {1741, "illegal zero-length identifier"},
    {1756, "quoted string not properly terminated"},
    {1821, "date format not recognized"},
    {1830, "date format picture ends before converting entire input string"},
    {1840, "input value not long enough for date format"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1843, "not a valid month"},
    {1847, "day of month must be between 1 and last day of month"},
    {1850, "hour must be between 0 and 23"},
    {1851, "minutes must be between 0 and 59"},
    {1852, "seconds must be between 0 and 59"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1918, "user does not exist"},
    {1920, "user name conflicts with another user or role name"},
    {1922, "CASCADE must be specified to drop this user"},
    {1935, "missing user or role name"},
    {1940, "cannot drop a user that is currently connected"},
    {2010, "missing host connect string"},
    {2011, "duplicate database link name"},
    {2019, "connection description for remote database not found"},
    {2020, "too many database links in use"},
    {2021, "DDL operations are not allowed on a remote database"},
    {2024, "database link not found"},
    {2290, "check constraint violated"},
    {2291, "integrity constraint violated - parent key not found"},
    {2292, "integrity constraint violated - child record found"},
    {6550, "PL/SQL compilation error"},
};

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

std::string OraErrorText(int code) {
  char head[32];
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  for (const ErrText &e : kTexts)
    if (e.code == code) return std::string(head) + e.text;
  return std::string(head) + "message not found";
}

// Reads the connection's current SQLite message, or the empty string when db is null, and returns
// an Oracle error number. When message is non-null it also fills it with the text the caller
// shows.
int OraErrorFromSqlite(sqlite3 *db, int rc, std::string *message) {
  const char *msg = db ? sqlite3_errmsg(db) : "";
  // A message that already starts with "ORA-" came from one of this module's SQL functions and
  // passes through whole. atoi reads the leading digits, so "ORA-01476: ..." gives 1476. A prefix
  // with no positive number falls back to 604.
  if (std::strncmp(msg, "ORA-", 4) == 0) {
    int code = std::atoi(msg + 4);
    if (message) *message = msg;
    return code > 0 ? code : 604;
  }
  int code = 604;
  // Masking with 0xff turns an extended result code into its primary code, so a busy variant still
  // maps to 54. The busy, locked and permission codes decide the number before the message text is
  // looked at.
  int prim = rc & 0xff;
  if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED) code = 54;
  else if (prim == SQLITE_READONLY || prim == SQLITE_AUTH || prim == SQLITE_PERM) code = 1031;
  else {
    // The table is scanned in order and the loop stops at the first fragment found in the message,
    // so an earlier entry wins when two match.
    for (const MsgMap &m : kMessages)
      if (std::strstr(msg, m.fragment)) {
        code = m.code;
        break;
      }
    // "table T has 3 columns but 2 values were supplied", "2 values for 3 columns"
    int a = 0, b = 0;
    // This check runs after the fragment table and overrides its result. Here a is the column
    // count and b the value count, and the second pattern reads them in the opposite order. "table
    // t has 3 columns but 2 values were supplied" gives 947 (not enough values), and 4 values
    // gives 913.
    if (std::sscanf(msg, "table %*s has %d columns but %d values were supplied", &a, &b) == 2 ||
        (std::sscanf(msg, "%d values for %d columns", &b, &a) == 2))
      code = b > a ? 913 : 947;
  }
  // The returned text keeps SQLite's own words in parentheses after Oracle's, for example
  // "ORA-00942: table or view does not exist (no such table: t)".
  if (message) *message = OraErrorText(code) + " (" + msg + ")";
  return code;
}

// The same layout as the client layer's cursor area: block in the low 32
// bits, row in the next 16, file in the top 16.
void OraRowidSplit(int64_t rowid, uint16_t *file, uint32_t *block, uint16_t *row) {
  // The rowid is cast to unsigned first so that the right shift of a negative rowid brings in zero
  // bits and the top 16 bits read cleanly as the file. For example, 0x0002000100000005 splits into
  // file 2, row 1 and block 5.
  uint64_t r = static_cast<uint64_t>(rowid);
  *block = static_cast<uint32_t>(r & 0xffffffffu);
  *row = static_cast<uint16_t>((r >> 32) & 0xffff);
  *file = static_cast<uint16_t>(r >> 48);
}

// Accepts only the 18-character form of eight, four and four hex digits separated by points, in
// either letter case. "0000000a.0001.0002" gives block 10, row 1 and file 2, stored as 10 | 1<<32
// | 2<<48. A wrong length, a misplaced point or a non-hex digit returns false and leaves *rowid
// untouched.
bool OraRowidParse(std::string_view text, int64_t *rowid) {
  if (text.size() != 18 || text[8] != '.' || text[13] != '.') return false;
  uint64_t parts[3] = {0, 0, 0};
  const size_t start[3] = {0, 9, 14}, len[3] = {8, 4, 4};
  for (int p = 0; p < 3; ++p)
    for (size_t i = start[p]; i < start[p] + len[p]; ++i) {
      char c = text[i];
      int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (v < 0) return false;
      parts[p] = parts[p] * 16 + static_cast<uint64_t>(v);
    }
  *rowid = static_cast<int64_t>(parts[0] | parts[1] << 32 | parts[2] << 48);
  return true;
}

// Writes block, row and file as 8, 4 and 4 lowercase hex digits, zero-padded. This is exactly the
// form OraRowidParse accepts back.
std::string OraRowidText(int64_t rowid) {
  uint16_t file, row;
  uint32_t block;
  OraRowidSplit(rowid, &file, &block, &row);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08x.%04x.%04x", static_cast<unsigned>(block),
                static_cast<unsigned>(row), static_cast<unsigned>(file));
  return buf;
}
