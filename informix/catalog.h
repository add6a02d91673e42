// What the catalog requests of this back end share (catalog.cpp, catkeys.cpp,
// catprocs.cpp): the pieces of their statement texts, the small look-ups
// they run on the engine under static statement and cursor names, and
// their own answers.
//
// A client text reaches a statement text only in one of two ways: in a
// literal slot, single-quoted with its quotes doubled (IfxLiteral); or, in
// the place of a name (a database before ":", an owner or a table), only
// when IfxIsName accepts it.  A request given a name it cannot use answers
// its empty form.
#ifndef ZOR_INFORMIX_CATALOG_H
#define ZOR_INFORMIX_CATALOG_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

// An empty argument for one the dispatcher did not give.
char *IfxArg(char *text);

// text as a string literal of a statement text.
std::string IfxLiteral(std::string_view text);
// Whether text may stand where the engine reads a name: letters, digits,
// '_', '#' and '$', or one double-quoted name without inner quotes.
bool IfxIsName(std::string_view text);
// The database prefix of a catalog table: "qualifier:" or "".
std::string IfxPrefix(const char *qualifier);
// The qualifier column of a catalog row: '(null)' on SE, else the
// qualifier or, without one, the current database, as a literal.
std::string IfxQualifierColumn(const char *qualifier);
// " LIKE 'pattern' ESCAPE "\"" for a pattern argument.
std::string IfxLike(const char *pattern);

// Host variables of a look-up's FETCH.
struct IfxInto {
  std::vector<sqlvar_struct> vars;
  // A string field of size bytes (trailing blanks removed, NUL-terminated).
  IfxInto &Text(char *buffer, int size);
  IfxInto &Int4(int32_t *value);
  IfxInto &Int2(int16_t *value);
};

// PREPARE req FROM text: the engine's code.
int IfxPrepareLookup(const char *req, const std::string &text);
// DECLARE cur FOR req, OPEN, FETCH one row into, CLOSE: the FETCH's code
// (0 a row, 100 none, negative an error; a failing DECLARE or OPEN shows
// here).  A row not found leaves the variables as they were.
int IfxFetchOne(const char *req, const char *cur, IfxInto &into);
// Both: the FETCH's code, or the PREPARE's when that failed.
int IfxLookup(const char *req, const char *cur, const std::string &text, IfxInto &into);

// The request's own answer 2024 with the triple (component, index,
// native): result-set flag 1, current set 1, no counts, no columns.
void IfxCatalogRefuse(CSHandle c, int s, short component, short index, int native);
// Prepares text on statement s with origin and executes it (answer 2024).
void IfxRunCatalog(CSHandle c, int s, const std::string &text, int origin);

// The TABID of table (of owner, when given) in database (the current one
// when empty), synonyms followed to the table they stand for (at most 16
// steps); -1 when not found.  type, when given, gets the type letter
// ('\0' when not found).
int32_t QelGetTabID(const char *table, const char *database, const char *owner, char *type);
// Whether a SELECT of rowid from the table delivers: 1 or 0.
int QelRowidIsPossible(const char *table, const char *database, const char *owner);

// The type conditions of a table list for its (upper-cased) type list:
// " WHERE ( ..." with one condition per item (the caller closes the group),
// or "" for a list of blanks only.
std::string IfxTableTypeConditions(std::string_view types);

// The ODBC rule code of a referential rule letter: R 1, C 0, else -1.
int IfxRuleCode(char letter);
// The LIKE-style match of the procedure-columns request: 1 when text
// matches pattern ('%', '_', backslash escapes; case matters), else 0.
int QelStrMeta(const char *text, const char *pattern);

#endif
