// The Sybase dialect of the SQL translation (Transact-SQL).
//
// Markers stay "?" followed by four blanks, the room that the preparation
// needs to write "@p001", "@p002", ... over them; date, time and timestamp
// literals become quoted date texts in the server's date order; a procedure
// call that opens the statement becomes "EXECUTE ..."; scalar functions
// become Transact-SQL functions; outer joins become a plain table list with
// the operator "*=" or "=*" on the first equals sign of each join
// condition (the star on the side of the preserved table).
//
// Of the scan's kind flags the preparation takes isQuery, selectInto and
// the DELETE / UPDATE / INSERT flags; whether the text is a procedure call
// it tests itself with SybStrCmp(text, "EXECUTE ") (the scan's isExecute
// also takes a shorter first word such as "EXEC").
#ifndef SYBASE_DIALECT_H
#define SYBASE_DIALECT_H

#include <cstddef>
#include <string_view>

#include "datevalue.h"
#include "translate.h"

// The policy (translate_dialect.h); callers pass it to QelScanStatement.
extern const QelDialect QelSybaseDialect;

// The dialect's keyword test (its QelStrCmp): the engine's prefix test,
// except that a tab, LF or CR of the left text compares as a blank, so
// "EXECUTE\tp" begins with "EXECUTE ". The right text is only upper-cased.
int SybStrCmp(const char *left, const char *right);

// The dialect's date reader (its QelToDate): reads a date, time or
// timestamp escape as QelToDate does (pos behind the opening, the kind set
// as soon as the keyword is read) and writes the value as a date text in
// the server's date order (QelConvertDate) into text, which has room for 27
// bytes. A date gets the time 00:00:00, a time the date 1900-01-01 and no
// fraction, a timestamp its first three fraction digits. Result 1: text
// holds the date text, pos is behind the end mark. Result 0: pos unchanged
// (text and kind may be written).
int SybToDate(char *text, std::string_view in, size_t &pos, std::string_view mark, char &kind);

// Writes the date text of a value in the server's date order (DateFormat)
// into text, which has room for 27 bytes: month names "Jan" to "Dec" ("XXX"
// for a month outside 1 to 12), the 12-hour clock with AM or PM and the
// milliseconds, 26 characters for a four-digit year:
//   1 (and any order other than 2 to 6)  "Jul  4 1998 12:05:09:123AM"
//   2 " 4 Jul 1998 ..."   3 "1998 Jul  4 ..."   4 "1998  4 Jul ..."
//   5 "Jul 1998  4 ..."   6 " 4 1998 Jul ..."
// Fields outside their ranges never write past the 27 bytes (the text is
// cut). While DateFormat is 0 it is read first through SybReadDateFormat.
void QelConvertDate(const DateValue &date, char *text);

// The server's date order as the session reports it (CS_OPT_DATEFORMAT:
// 1 month-day-year, 2 day-month-year, 3 year-month-day, 4 year-day-month,
// 5 month-year-day, 6 day-year-month); 0 until read. Kept for the process.
extern int DateFormat;

// Back-end interface: reads the session's date order (ct_options with
// CS_GET and CS_OPT_DATEFORMAT on the connection) and returns it, or 0 when
// it cannot be read (then it is asked again at the next date). The back end
// sets it before its first translation; null (the default) reads nothing,
// and dates are written in order 1.
extern int (*SybReadDateFormat)();

#endif
