// Oracle error numbers, by name, and their message texts: the one table the
// call layer, the dictionary and the triggers they generate all read.
// errorMessage(code) gives "ORA-nnnnn: text"; a number outside the table
// reads "message not found". errorFromSqlite is the one mapping from a
// SQLite failure to an Oracle number.
#ifndef ZOR_ORAERROR_H
#define ZOR_ORAERROR_H

#include "dbcore.h"

#include <string>

namespace ora {

enum : int {
  ErrUnique = 1,
  ErrBusy = 54,
  ErrInternal = 600,
  ErrRecursive = 604,
  ErrInvalidSql = 900,
  ErrInvalidCreate = 901,
  ErrInvalidTableName = 903,
  ErrInvalidColumn = 904,
  ErrMissingKeyword = 905,
  ErrMissingLeftParen = 906,
  ErrMissingRightParen = 907,
  ErrArgCount = 909,
  ErrInvalidChar = 911,
  ErrTooManyValues = 913,
  ErrMissingComma = 917,
  ErrAmbiguous = 918,
  ErrInvalidOption = 922,
  ErrFromExpected = 923,
  ErrMissingBy = 924,
  ErrMissingInto = 925,
  ErrMissingSelect = 928,
  ErrInconsistentTypes = 932,
  ErrNotEnded = 933,
  ErrGroupFunction = 934,
  ErrMissingExpression = 936,
  ErrNotEnoughArgs = 938,
  ErrTooManyArgs = 939,
  ErrInvalidAlter = 940,
  ErrNoTable = 942,
  ErrNotEnoughValues = 947,
  ErrInvalidDrop = 950,
  ErrNameUsed = 955,
  ErrDuplicateColumn = 957,
  ErrMissingOn = 969,
  ErrNotGroupBy = 979,
  ErrDatePlusDate = 975,
  ErrBadPassword = 988,
  ErrMaxCursors = 1000,
  ErrInvalidCursor = 1001,
  ErrFetchSequence = 1002,
  ErrNoStatement = 1003,
  ErrNotInSelectList = 1007,
  ErrNotAllBound = 1008,
  ErrNotLoggedOn = 1012,
  ErrCancelled = 1013,
  ErrLogonDenied = 1017,
  ErrNoSavepoint = 1086,
  ErrPrivileges = 1031,
  ErrNotAvailable = 1034,
  ErrBadVariable = 1036,
  ErrIoWrite = 1114,
  ErrCannotInsertNull = 1400,
  ErrValueTooLarge = 1401,
  ErrNoData = 1403,
  ErrViewCheck = 1402,
  ErrNullFetched = 1405,
  ErrValueCut = 1406,
  ErrCannotUpdateNull = 1407,
  ErrOuterJoinTwo = 1417,
  ErrNoIndex = 1418,
  ErrExactFetch = 1422,
  ErrNumericOverflow = 1426,
  ErrSingleRowMany = 1427,
  ErrColumnExists = 1430,
  ErrNoPublicSynonym = 1432,
  ErrNoPrivateSynonym = 1434,
  ErrPrecision = 1438,
  ErrIntOverflow = 1455,
  ErrBadLength = 1459,
  ErrOuterJoinOne = 1468,
  ErrDivideByZero = 1476,
  ErrNumberFormat = 1481,
  ErrTooLong = 1489,
  ErrCorrupt = 1578,
  ErrCannotExtend = 1653,
  ErrOuterJoinOr = 1719,
  ErrInvalidNumber = 1722,
  ErrColumnNameCount = 1730,
  ErrCircularView = 1731,
  ErrViewDml = 1732,
  ErrVirtualColumn = 1733,
  ErrOrderByItem = 1785,
  ErrCompoundTypes = 1790,
  ErrTooManyColumns = 1792,
  ErrMissingQuote = 1740,
  ErrEmptyIdentifier = 1741,
  ErrUnterminatedString = 1756,
  ErrDateFormatUnknown = 1821,
  ErrDateFormatEnds = 1830,
  ErrDateTooShort = 1840,
  ErrBadYear = 1841,
  ErrBadMonth = 1843,
  ErrBadWeekday = 1846,
  ErrBadDay = 1847,
  ErrBadHour = 1850,
  ErrBadMinute = 1851,
  ErrBadSecond = 1852,
  ErrNotNumeric = 1858,
  ErrDateFormat = 1861,
  ErrBadPrecision = 1899,
  ErrNoUser = 1918,
  ErrUserConflict = 1920,
  ErrCascadeNeeded = 1922,
  ErrMissingUser = 1935,
  ErrUserConnected = 1940,
  ErrMissingConnect = 2010,
  ErrDuplicateLink = 2011,
  ErrNoConnectDescription = 2019,
  ErrTooManyLinks = 2020,
  ErrRemoteDdl = 2021,
  ErrNoLink = 2024,
  ErrReferencingColumns = 2256,
  ErrNoPrimaryKey = 2268,
  ErrNoMatchingKey = 2270,
  ErrNoSequence = 2289,
  ErrCheck = 2290,
  ErrParentMissing = 2291,
  ErrChildFound = 2292,
  ErrSeqNoIncrement = 4002,
  ErrSeqMinMax = 4004,
  ErrSeqStartLow = 4006,
  ErrSeqStartHigh = 4008,
  ErrSeqCache = 4013,
  ErrNoMemory = 4030,
  ErrNoObject = 4043,
  ErrPlsql = 6550,
  ErrCurrvalUndefined = 8002,
  ErrSeqMaxValue = 8004,
  ErrFileOpen = 27041,
};

// "ORA-nnnnn: text" for code, no line end.
std::string errorMessage(int code);
// The text alone, or nullptr when the table has no text for code.
const char *errorTextOf(int code);
// The message of code as Oracle writes it, never with SQLite's words: for a
// constraint error (ORA-00001, 02290, 02291, 02292) detail is the
// constraint's "OWNER.NAME", written where Oracle writes it ("integrity
// constraint (SCOTT.FK_DEPTNO) violated - parent key not found"); for a
// PL/SQL compilation error the message with its PLS- lines; any other
// detail is left out.
std::string errorWithDetail(int code, const std::string &detail);

// What the failing SQL was doing, where Oracle's number depends on it: a
// NULL refused by UPDATE is ORA-01407 but by INSERT ORA-01400; a key that
// blocks a DELETE has a child, one that blocks anything else lacks a
// parent; a column name used twice by ALTER TABLE ... ADD already exists.
enum class SqlAction { Insert, Update, Delete, AlterTable, Other };
struct SqlContext {
  SqlAction action = SqlAction::Other;
  // The layer's own statements (the dictionary's upkeep): a failure
  // nothing else explains is ORA-00604, a client statement's ORA-00600.
  bool recursive = false;
  // The stored name of the table the statement writes, when known: its
  // constraint errors name the constraint.
  std::string table{};
};
// The Oracle error number for a SQLite failure e (extended code and
// message). A message carrying "ORA-nnnnn" (raised by the layer's triggers
// and functions) gives that number.
int errorFromSqlite(const dbc::Error &e, SqlContext context);
// The same for a failure of the dictionary's own statements; message (when
// not null) receives the Oracle text with the detail behind it.
int dictionaryError(const dbc::Error &e, std::string *message);

} // namespace ora

#endif
