// The communication area and the one table of engine errors: each number
// the layer raises, its message text (with "%s" where the insertion text
// goes) and the SQLite failures that map to it.
#include "esqlsession.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

// The one communication area, defined at global scope outside the namespace: sqlcaReset clears it,
// and sqlcaSet and sqlcaFail write a code and an insertion text into it, so each failure
// overwrites the previous one.
sqlca_s sqlca;

namespace esql {

namespace {

// One row of the engine-error table; text is a pattern that usually holds "%s" where the insertion
// goes, and it is handed out unfilled by engineMessage and rgetmsg.
struct Message {
  int code;
  const char *text;
};

// Sorted by code.
const Message Messages[] = {
    {ErrInternal, "Internal error in the database layer (%s)."},
    {ErrStringLength, "Value exceeds string column length (%s)."},
    {ErrFormatMismatch, "Input does not match the format (%s)."},
    {ErrNoPermission, "No connect permission (%s)."},
    {ErrQualifier, "Invalid datetime or interval qualifier (%s)."},
    {ErrDateTimeOverflow, "Overflow occurred on a datetime or interval operation (%s)."},
    {ErrDateTimeExtra, "Extra characters at the end of a datetime or interval (%s)."},
    {ErrDateTimeField, "A field of a datetime or interval value is incorrect (%s)."},
    {ErrDateTimeCharacter, "Non-numeric character in datetime or interval (%s)."},
    {ErrDateTimeFirstField, "Too many digits in the first field of datetime or interval (%s)."},
    {ErrDateTimeConvert, "It is not possible to convert between the specified types (%s)."},
    {ErrDateConversion, "String to date conversion error (%s)."},
    {ErrOverflow, "Value exceeds the limit of its integer type (%s)."},
    {ErrSmallOverflow, "Value exceeds the limit of a SMALLINT (%s)."},
    {ErrNumber, "A character to numeric conversion failed (%s)."},
    {ErrBadDay, "Invalid day in date (%s)."},
    {ErrBadMonth, "Invalid month in date (%s)."},
    {ErrBadYear, "Invalid year in date (%s)."},
    {ErrDivision, "Division by zero (%s)."},
    {ErrNumberOverflow, "A numeric value is too large in magnitude for its type (%s)."},
    {ErrTooFewValues, "Function (%s) returns too few values."},
    {ErrTooManyValues, "Function (%s) returns too many values."},
    {ErrRoutine, "Routine (%s) can not be resolved."},
    {ErrStillReferenced, "Key value for constraint (%s) is still being referenced."},
    {ErrMissingKey, "Missing key in referenced table for referential constraint (%s)."},
    {ErrRoutineExists, "Routine (%s) already exists in database."},
    {ErrInTransaction, "Already in transaction (%s)."},
    {ErrCheck, "Check constraint (%s) failed."},
    {ErrNoCurrentRow, "Cursor (%s) is not positioned on a row it can update or delete."},
    {ErrCursorNotFound, "Cursor (%s) not found."},
    {ErrNoStatement, "Statement (%s) was not prepared."},
    {ErrNoCursor, "The cursor or statement (%s) is not available."},
    {ErrCursorOpen, "Cursor (%s) is already open."},
    {ErrCursorNotOpen, "Fetch attempted on unopen cursor (%s)."},
    {ErrNotNull, "Cannot insert a null into column (%s)."},
    {ErrNotGrouped, "The column (%s) must be in the GROUP BY list."},
    {ErrSubqueryRows, "A subquery has returned not exactly one row."},
    {ErrUniqueConstraint, "Unique constraint (%s) violated."},
    {ErrColumnCount, "Same number of columns must be specified for view and select clause (%s)."},
    {ErrSubqueryTarget, "Cannot modify table or view (%s) used in subquery."},
    {ErrColumnNotFound, "Column (%s) not found."},
    {ErrNoDatabaseSelected, "Database not selected yet (%s)."},
    {ErrNoDatabase, "Database (%s) not found or no system permission."},
    {ErrColumnExists, "Column (%s) already exists in table."},
    {ErrNoIndex, "Index (%s) not found."},
    {ErrIndexExists, "Index (%s) already exists in database."},
    {ErrTableExists, "Table (%s) already exists in database."},
    {ErrOrderBy, "ORDER BY column (%s) must be in SELECT list."},
    {ErrCannotInsert, "Could not insert new row into the table (%s)."},
    {ErrLocked, "Could not lock row for update (%s)."},
    {ErrNoTransactions, "Transaction not available (%s)."},
    {ErrNotInTransaction, "Not in transaction (%s)."},
    {ErrHostVariables, "Too many or too few host variables given; the statement has %s."},
    {ErrUniqueIndex, "Could not insert new row - duplicate value in a UNIQUE INDEX column (%s)."},
    {ErrValueCount, "Number of columns in INSERT does not match number of VALUES (%s)."},
    {ErrNoColumn, "Column (%s) not found in any table in the query."},
    {ErrInterrupted, "Statement interrupted by user (%s)."},
    {ErrNoTable, "The specified table (%s) is not in the database."},
    {ErrSyntax, "A syntax error has occurred (%s)."},
    {ProcedureDescribed, "A procedure call was described (%s)."},
    {NoMoreRows, "No matching records found (%s)."},
};

// SQLite failures, tried in order; the insertion text is the name that
// follows the matched text, when there is one.
const dbc::ErrorRule Rules[] = {
    {SQLITE_ERROR, "no such table", ErrNoTable},
    {SQLITE_ERROR, "no such view", ErrNoTable},
    {SQLITE_ERROR, "division by zero", ErrDivision},
    {SQLITE_ERROR, "A subquery has returned not exactly one row", ErrSubqueryRows},
    {SQLITE_ERROR, "invalid year in date", ErrBadYear},
    {SQLITE_ERROR, "invalid month in date", ErrBadMonth},
    {SQLITE_ERROR, "invalid day in date", ErrBadDay},
    {SQLITE_ERROR, "string to date conversion error", ErrDateConversion},
    {SQLITE_CONSTRAINT, "smallint value out of range", ErrSmallOverflow},
    {SQLITE_CONSTRAINT, "integer value out of range", ErrOverflow},
    {SQLITE_ERROR, "smallint value out of range", ErrSmallOverflow},
    {SQLITE_ERROR, "integer value out of range", ErrOverflow},
    {SQLITE_ERROR, "float value out of range", ErrNumberOverflow},
    {SQLITE_ERROR, "values were supplied", ErrValueCount},
    {SQLITE_ERROR, "values for", ErrValueCount},
    {SQLITE_ERROR, "but got", ErrColumnCount},
    {SQLITE_ERROR, "ORDER BY term does not match", ErrOrderBy},
    {SQLITE_ERROR, "no such column", ErrNoColumn},
    {SQLITE_ERROR, "no such index", ErrNoIndex},
    {SQLITE_ERROR, "duplicate column name", ErrColumnExists},
    {SQLITE_ERROR, "already exists", ErrTableExists},
    {SQLITE_ERROR, "decimal value out of range", ErrOverflow},
    {SQLITE_ERROR, "value exceeds string column length", ErrStringLength},
    {SQLITE_ERROR, "invalid datetime qualifier", ErrQualifier},
    {SQLITE_ERROR, "invalid datetime literal", ErrDateTimeField},
    {SQLITE_ERROR, "non-numeric character in datetime", ErrDateTimeCharacter},
    {SQLITE_ERROR, "too many digits in the first field of datetime", ErrDateTimeFirstField},
    {SQLITE_ERROR, "extra characters at the end of datetime", ErrDateTimeExtra},
    {SQLITE_ERROR, "no conversion to datetime", ErrDateTimeConvert},
    {SQLITE_ERROR, "invalid interval literal", ErrDateTimeField},
    {SQLITE_ERROR, "interval overflow", ErrDateTimeOverflow},
    {SQLITE_ERROR, "invalid date", ErrBadDay},
    {SQLITE_ERROR, "input does not match format", ErrFormatMismatch},
    {SQLITE_ERROR, "invalid number", ErrNumber},
    {SQLITE_ERROR, "no such function", ErrRoutine},
    {SQLITE_AUTH, "not authorized to use function", ErrRoutine},
    {SQLITE_ERROR, "not authorized to use function", ErrRoutine},
    {SQLITE_CONSTRAINT_NOTNULL, nullptr, ErrNotNull},
    {SQLITE_CONSTRAINT_UNIQUE, nullptr, ErrUniqueIndex},
    {SQLITE_CONSTRAINT_PRIMARYKEY, nullptr, ErrUniqueIndex},
    {SQLITE_CONSTRAINT_FOREIGNKEY, nullptr, ErrMissingKey},
    {SQLITE_CONSTRAINT_CHECK, nullptr, ErrCheck},
    {SQLITE_MISMATCH, nullptr, ErrNumber},
    {SQLITE_INTERRUPT, nullptr, ErrInterrupted},
    {SQLITE_FULL, nullptr, ErrCannotInsert},
    {SQLITE_BUSY, nullptr, ErrLocked},
    {SQLITE_LOCKED, nullptr, ErrLocked},
    {SQLITE_ERROR, nullptr, ErrSyntax},
    {SQLITE_AUTH, nullptr, ErrSyntax},
};

// A linear scan, so lookups work whatever the table's order; a code with no row gives nullptr,
// which engineMessage passes on, sqlcaSet asserts against and rgetmsg turns into -1.
const Message *find(int code) {
  for (const Message &m : Messages)
    if (m.code == code) return &m;
  return nullptr;
}

// The name a SQLite message is about, for the engine's message: the text
// after its last ": ", the table or view a count is about, the word a
// syntax error is near; never SQLite's own words.
std::string insertionOf(const std::string &message) {
  // Text between the first occurrence of open and the next close after it, or an empty string when
  // either is absent; for 'near "FROM": syntax error' with open 'near "' and close '"' it gives
  // FROM.
  auto between = [&](std::string_view open, std::string_view close) {
    size_t b = message.find(open);
    if (b == std::string::npos) return std::string();
    b += open.size();
    size_t e = message.find(close, b);
    return e == std::string::npos ? std::string() : message.substr(b, e - b);
  };
  // "table t already exists", "index i already exists".
  size_t already = message.find(" already exists");
  // The checks below run in this order and the first that fits wins; here the first word must come
  // before " already exists", e.g. "table t already exists" has space 5 and already 7, so
  // substr(6, 1) gives "t".
  size_t space = message.find(' ');
  if (already != std::string::npos && space < already)
    return message.substr(space + 1, already - space - 1);
  // 'near "x": syntax error'.
  if (message.rfind("near \"", 0) == 0) return between("near \"", "\"");
  // "table t has 2 columns but 3 values were supplied".
  if (message.rfind("table ", 0) == 0 && message.find(" has ") != std::string::npos)
    return between("table ", " has ");
  // "expected 2 columns for 'v' but got 1".
  if (message.find(" but got ") != std::string::npos) return between("'", "'");
  // The fallback is the text after the last ": ", e.g. "t.c" from "NOT NULL constraint failed:
  // t.c"; a message without ": " gives an empty insertion.
  size_t p = message.rfind(": ");
  if (p == std::string::npos) return {};
  return message.substr(p + 2);
}

} // namespace

// Each phrase returned is one that the Rules table maps back to the same code, so a date error
// reported as text comes back as its number; any code other than the three named gives the bad-day
// phrase.
const char *dateErrorText(int code) {
  switch (code) {
  case ErrBadYear: return "invalid year in date";
  case ErrBadMonth: return "invalid month in date";
  case ErrDateConversion: return "string to date conversion error";
  default: return "invalid day in date";
  }
}

// The same pairing for DATETIME and INTERVAL errors: every phrase here appears in Rules with its
// code, and the default phrase "invalid datetime literal" maps to ErrDateTimeField.
const char *datetimeErrorText(int code) {
  switch (code) {
  case ErrDateTimeConvert: return "no conversion to datetime";
  case ErrDateTimeFirstField: return "too many digits in the first field of datetime";
  case ErrDateTimeCharacter: return "non-numeric character in datetime";
  case ErrDateTimeExtra: return "extra characters at the end of datetime";
  default: return "invalid datetime literal";
  }
}

// Returns the raw pattern with "%s" still in it, or nullptr when the code is not in the table.
const char *engineMessage(int code) {
  const Message *m = find(code);
  return m ? m->text : nullptr;
}

// The code, the message and the error arrays are zeroed, but the warning flags are filled with
// blank characters rather than zeros.
void sqlcaReset() {
  sqlca.sqlcode = 0;
  std::memset(sqlca.sqlerrm, 0, sizeof sqlca.sqlerrm);
  std::memset(sqlca.sqlerrp, 0, sizeof sqlca.sqlerrp);
  std::memset(sqlca.sqlerrd, 0, sizeof sqlca.sqlerrd);
  std::memset(&sqlca.sqlwarn, ' ', sizeof sqlca.sqlwarn);
}

// Positive codes are allowed only for NoMoreRows and ProcedureDescribed, and every code must have
// a table row; the insertion is cut to one less than sqlerrm's size and always NUL-terminated, so
// were sqlerrm 72 bytes, a 100-character name would keep 71. sqlerrd and sqlwarn are left as they
// were.
void sqlcaSet(int code, std::string_view insertion) {
  assert(code == NoMoreRows || code == ProcedureDescribed || code < 0);
  assert(find(code) != nullptr);
  sqlca.sqlcode = code;
  size_t n = std::min(insertion.size(), sizeof sqlca.sqlerrm - 1);
  if (n > 0) std::memcpy(sqlca.sqlerrm, insertion.data(), n);
  sqlca.sqlerrm[n] = '\0';
}

// e.code & 0xff takes the primary result code out of an extended one. The index case is tested
// before the rules because the general "already exists" rule would otherwise report an index as
// ErrTableExists.
int engineCode(const dbc::Error &e) {
  // "index x already exists", told apart from the table's message.
  if ((e.code & 0xff) == SQLITE_ERROR && e.message.rfind("index ", 0) == 0 &&
      e.message.find("already exists") != std::string::npos)
    return ErrIndexExists;
  return dbc::mapError(Rules, std::size(Rules), e, ErrInternal);
}

// For a unique or primary-key violation, duplicateKeyCode may replace the code; only when it
// yields ErrUniqueConstraint with a non-empty name does that name become the insertion. Any other
// result falls through with its code and the insertion taken from SQLite's message. The second
// argument tells it whether the extended code was the primary-key one.
void sqlcaFail(const dbc::Error &e) {
  int code = engineCode(e);
  if (code == ErrUniqueIndex) {
    std::string name;
    code = duplicateKeyCode(e.message, e.code == SQLITE_CONSTRAINT_PRIMARYKEY, name);
    if (code == ErrUniqueConstraint && !name.empty()) {
      sqlcaSet(code, name);
      return;
    }
  }
  // An internal failure shows SQLite's result code, not its words.
  sqlcaSet(code, code == ErrInternal ? "code " + std::to_string(e.code) : insertionOf(e.message));
}

} // namespace esql

// Outside the namespace and C-style: -1 for an unknown code, a null buffer or a size of zero or
// less. The pattern is passed as an argument, not as a format, so its "%s" is copied as written,
// and a newline is appended. snprintf cuts the result to bufSize - 1 characters, so a bufSize of
// 10 for ErrDivision gives "Division ", and the call still returns 0.
int rgetmsg(int16_t msgnum, char *buf, int16_t bufSize) {
  const esql::Message *m = esql::find(msgnum);
  if (!m || !buf || bufSize <= 0) return -1;
  std::snprintf(buf, static_cast<size_t>(bufSize), "%s\n", m->text);
  return 0;
}
