// The table of Oracle error texts.
#include "oraerror.h"

#include <cstdio>

namespace ora {

namespace {

// Each entry pairs an Oracle error number with its bare message text; the "ORA-nnnnn: " head is
// not stored here but built by errorMessage.
struct Message {
  // The Oracle error number, as the Err constants of oraerror.h give it; errorTextOf matches it
  // exactly.
  int code;
  // A string literal, so it lives as long as the program and errorTextOf can hand out the pointer
  // itself without copying.
  const char *text;
};

// The table is not sorted and is searched front to back, so order only matters should two rows
// share a code: the one listed first wins. A code with no row here has no text, and errorMessage
// then writes "message not found" after its head, so a new error constant needs its row added here
// to read properly.
const Message Messages[] = {
    {ErrUnique, "unique constraint violated"},
    {ErrBusy, "resource busy and acquire with NOWAIT specified"},
    {ErrInternal, "internal error code"},
    {ErrRecursive, "error occurred at recursive SQL level 1"},
    {ErrInvalidSql, "invalid SQL statement"},
    {ErrInvalidCreate, "invalid CREATE command"},
    {ErrInvalidTableName, "invalid table name"},
    {ErrInvalidColumn, "invalid column name"},
    {ErrMissingKeyword, "missing keyword"},
    {ErrMissingLeftParen, "missing left parenthesis"},
    {ErrMissingRightParen, "missing right parenthesis"},
    {ErrArgCount, "invalid number of arguments"},
    {ErrInvalidChar, "invalid character"},
    {ErrTooManyValues, "too many values"},
    {ErrMissingComma, "missing comma"},
    {ErrAmbiguous, "column ambiguously defined"},
    {ErrInvalidOption, "missing or invalid option"},
    {ErrFromExpected, "FROM keyword not found where expected"},
    {ErrMissingBy, "missing BY keyword"},
    {ErrMissingInto, "missing INTO keyword"},
    {ErrMissingSelect, "missing SELECT keyword"},
    {ErrInconsistentTypes, "inconsistent datatypes"},
    {ErrNotEnded, "SQL command not properly ended"},
    {ErrGroupFunction, "group function is not allowed here"},
    {ErrMissingExpression, "missing expression"},
    {ErrNotEnoughArgs, "not enough arguments for function"},
    {ErrTooManyArgs, "too many arguments for function"},
    {ErrInvalidAlter, "invalid ALTER command"},
    {ErrNoTable, "table or view does not exist"},
    {ErrNotEnoughValues, "not enough values"},
    {ErrInvalidDrop, "invalid DROP option"},
    {ErrNameUsed, "name is already used by an existing object"},
    {ErrDuplicateColumn, "duplicate column name"},
    {ErrMissingOn, "missing ON keyword"},
    {ErrNotGroupBy, "not a GROUP BY expression"},
    {ErrDatePlusDate, "date + date not allowed"},
    {ErrBadPassword, "missing or invalid password(s)"},
    {ErrMaxCursors, "maximum open cursors exceeded"},
    {ErrInvalidCursor, "invalid cursor"},
    {ErrFetchSequence, "fetch out of sequence"},
    {ErrNoStatement, "no statement parsed"},
    {ErrNotInSelectList, "variable not in select list"},
    {ErrNotAllBound, "not all variables bound"},
    {ErrNotLoggedOn, "not logged on"},
    {ErrCancelled, "user requested cancel of current operation"},
    {ErrLogonDenied, "invalid username/password; logon denied"},
    {ErrNoSavepoint, "savepoint never established"},
    {ErrPrivileges, "insufficient privileges"},
    {ErrNotAvailable, "ORACLE not available"},
    {ErrBadVariable, "illegal variable name/number"},
    {ErrIoWrite, "IO error writing block to file"},
    {ErrCannotInsertNull, "mandatory (NOT NULL) column is missing or NULL during insert"},
    {ErrValueTooLarge, "inserted value too large for column"},
    {ErrNoData, "no data found"},
    {ErrViewCheck, "view WITH CHECK OPTION where-clause violation"},
    {ErrNullFetched, "fetched column value is NULL"},
    {ErrValueCut, "fetched column value was truncated"},
    {ErrCannotUpdateNull, "cannot update mandatory (NOT NULL) column to NULL"},
    {ErrOuterJoinTwo, "a table may be outer joined to at most one other table"},
    {ErrNoIndex, "specified index does not exist"},
    {ErrExactFetch, "exact fetch returns more than requested number of rows"},
    {ErrNumericOverflow, "numeric overflow"},
    {ErrSingleRowMany, "single-row subquery returns more than one row"},
    {ErrColumnExists, "column being added already exists in table"},
    {ErrNoPublicSynonym, "public synonym to be dropped does not exist"},
    {ErrNoPrivateSynonym, "private synonym to be dropped does not exist"},
    {ErrPrecision, "value larger than specified precision allows for this column"},
    {ErrIntOverflow, "converting column overflows integer datatype"},
    {ErrBadLength, "invalid length for variable character string"},
    {ErrOuterJoinOne, "a predicate may reference only one outer-joined table"},
    {ErrDivideByZero, "divisor is equal to zero"},
    {ErrNumberFormat, "invalid number format model"},
    {ErrTooLong, "result of string concatenation is too long"},
    {ErrCorrupt, "ORACLE data block corrupted"},
    {ErrCannotExtend, "unable to extend table"},
    {ErrOuterJoinOr, "outer join operator (+) not allowed in operand of OR or IN"},
    {ErrInvalidNumber, "invalid number"},
    {ErrColumnNameCount, "invalid number of column names specified"},
    {ErrCircularView, "circular view definition encountered"},
    {ErrViewDml, "data manipulation operation not legal on this view"},
    {ErrVirtualColumn, "virtual column not allowed here"},
    {ErrOrderByItem, "ORDER BY item must be the number of a SELECT-list expression"},
    {ErrCompoundTypes, "expression must have same datatype as corresponding expression"},
    {ErrTooManyColumns, "maximum number of columns in a table or view is 254"},
    {ErrMissingQuote, "missing double quote in identifier"},
    {ErrEmptyIdentifier, "illegal zero-length identifier"},
    {ErrUnterminatedString, "quoted string not properly terminated"},
    {ErrDateFormatUnknown, "date format not recognized"},
    {ErrDateFormatEnds, "date format picture ends before converting entire input string"},
    {ErrDateTooShort, "input value not long enough for date format"},
    {ErrBadYear, "(full) year must be between -4713 and +9999, and not be 0"},
    {ErrBadMonth, "not a valid month"},
    {ErrBadWeekday, "not a valid day of the week"},
    {ErrBadDay, "day of month must be between 1 and last day of month"},
    {ErrBadHour, "hour must be between 0 and 23"},
    {ErrBadMinute, "minutes must be between 0 and 59"},
    {ErrBadSecond, "seconds must be between 0 and 59"},
    {ErrNotNumeric, "a non-numeric character was found where a numeric was expected"},
    {ErrDateFormat, "literal does not match format string"},
    {ErrBadPrecision, "bad precision specifier"},
    {ErrNoUser, "user does not exist"},
    {ErrUserConflict, "user name conflicts with another user or role name"},
    {ErrCascadeNeeded, "CASCADE must be specified to drop this user"},
    {ErrMissingUser, "missing user or role name"},
    {ErrUserConnected, "cannot drop a user that is currently connected"},
    {ErrMissingConnect, "missing host connect string"},
    {ErrDuplicateLink, "duplicate database link name"},
    {ErrNoConnectDescription, "connection description for remote database not found"},
    {ErrTooManyLinks, "too many database links in use"},
    {ErrRemoteDdl, "DDL operations are not allowed on a remote database"},
    {ErrNoLink, "database link not found"},
    {ErrReferencingColumns, "number of referencing columns must match referenced columns"},
    {ErrNoPrimaryKey, "referenced table does not have a primary key"},
    {ErrNoMatchingKey, "no matching unique or primary key for this column-list"},
    {ErrNoSequence, "sequence does not exist"},
    {ErrCheck, "check constraint violated"},
    {ErrParentMissing, "integrity constraint violated - parent key not found"},
    {ErrChildFound, "integrity constraint violated - child record found"},
    {ErrSeqNoIncrement, "INCREMENT must be a non-zero integer"},
    {ErrSeqMinMax, "MINVALUE must be less than MAXVALUE"},
    {ErrSeqStartLow, "START WITH cannot be less than MINVALUE"},
    {ErrSeqStartHigh, "START WITH cannot be more than MAXVALUE"},
    {ErrSeqCache, "number to CACHE must be less than one cycle"},
    {ErrNoMemory, "out of process memory"},
    {ErrNoObject, "object does not exist"},
    {ErrPlsql, "PL/SQL compilation error"},
    {ErrCurrvalUndefined, "sequence CURRVAL is not yet defined in this session"},
    {ErrSeqMaxValue, "sequence NEXTVAL exceeds MAXVALUE and cannot be instantiated"},
    {ErrFileOpen, "unable to open file"},
};

} // namespace

// Walks the whole table for each lookup and returns the listed text, or null for a code with no
// row; a caller must test for null before using the result, as errorMessage does.
const char *errorTextOf(int code) {
  // Each entry is compared in table order, and the first match returns at once.
  for (const Message &m : Messages)
    if (m.code == code) return m.text;
  // Null marks a code absent from the table, including zero or a negative number unless the table
  // lists it.
  return nullptr;
}

// Builds the full message line as Oracle shows it: the five-digit head followed by the text, with
// no line end added, so a caller that prints it adds its own.
std::string errorMessage(int code) {
  // 32 bytes always hold the head: "ORA-" (4), at most 11 characters for any int (for example
  // "-2147483648"), ": " (2) and the terminating NUL come to at most 18, so snprintf never cuts
  // it.
  char head[32];
  // %05d pads with zeros to five digits: code 1 gives "ORA-00001: " and code 1403 gives
  // "ORA-01403: "; a code of six or more digits is written in full, and a negative one keeps its
  // sign within the five (-1 gives "-0001").
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  // The lookup is made after the head is formatted; the two parts do not depend on each other,
  // only on code.
  const char *text = errorTextOf(code);
  // For an unlisted code the head is still written with the number, so the caller sees which error
  // occurred even without its text.
  return std::string(head) + (text ? text : "message not found");
}

} // namespace ora
