// The Informix dialect of the SQL translation.
//
// Markers stay "?"; date, time and timestamp literals become mdy( ... ) and
// extend( ... ) expressions, or bare literals inside a VALUES list; a
// procedure call that opens the statement becomes EXECUTE PROCEDURE, or a
// SELECT ... FROM INFORMIX.SYSTABLES WHERE TABID = 1 when it returns a
// value; scalar functions become Informix functions; an outer-join escape
// that alone opens its FROM list becomes "a, OUTER b" with its condition in
// WHERE. The statement scan of this dialect also blanks out the currency
// prefix in front of numbers, writes the keyword of a VALUES list as
// "values(" and names a positioned statement's cursor by its engine name.
//
// The dialect reads the back end's session only through the interface at
// the end of this header.
#ifndef INFORMIX_DIALECT_H
#define INFORMIX_DIALECT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "datevalue.h"
#include "translate.h"

// The policy (translate_dialect.h).
extern const QelDialect QelInformixDialect;

// Translates a client's statement before it is prepared: QelScanStatement
// with this dialect and a cursor lookup over the statement slots.
// scanEscapes: translate escape clauses (native SQL always does; other
// statements as their escape-scanning option says); markers, VALUES lists
// and currency prefixes are handled either way. Of the result the
// preparation uses: text, markers; isQuery (a SELECT without INTO) or
// isExecute (an EXECUTE: a procedure may deliver rows) for the result set;
// selectInto; and, when positioned, unpositioned (the text before "CURRENT
// OF name" became "CURRENT OF cursor<r>", which native SQL answers with).
// A cursor name that no slot holds stays as written; status is
// QEL_SCAN_TOO_MANY_MARKERS above QEL_MAX_MARKERS markers, else QEL_SCAN_OK.
QelScanResult QelTranslateStatement(std::string_view text, bool scanEscapes);

// The dialect's date reader (its QelToDate), for character parameter values
// that hold a date, time or timestamp escape: as QelToDate (pos behind the
// opening, kind set as soon as the keyword is read, pos behind the end mark
// on success), but a timestamp keeps its fraction in microseconds (".5"
// gives 500000, ".123456" 123456). The DateTimeRecord of the parameter
// binding is this DateValue.
int IfxToDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark, char &kind);

// The engine's name of a statement slot's object: stem followed by the
// 0-based slot number in decimal, least significant digit first ("query"
// and slot 12 give "query21", "cursor" and slot 10 "cursor01"). The
// translation names a positioned statement's cursor so, and the back end
// its slots' statements and cursors.
std::string IfxEngineName(std::string_view stem, int slot);

// 10 to the power n for n from 0 to 9; 0 for a negative n.
unsigned ten(int n);

// ---------------------------------------------------------------------------
// Back-end interface: what the dialect reads of the session. The back end
// points these at its own state before its first translation; each is null
// at start, which stands for no session. They are called only while a
// statement is translated.

// The currency prefix of money texts (prefixmoney, lenmoney bytes long): the
// scan writes that many spaces in its place in front of a number. An empty
// view, or a null pointer, means no prefix.
extern std::string_view (*IfxMoneyPrefix)();

// The name of the database current now (QelDBName), or null when none is
// open: {fn DATABASE()} names it, in single quotes, at each use ('N/A'
// without one).
extern const char *(*IfxCurrentDatabase)();

// The 0-based number of the first statement slot in use whose cursor name
// equals name (compared with case), or -1 when no slot holds it. A
// positioned UPDATE or DELETE of that cursor is written "CURRENT OF
// cursor<r>", r the slot number in decimal, least significant digit first.
extern int (*IfxCursorSlot)(std::string_view name);

#endif
