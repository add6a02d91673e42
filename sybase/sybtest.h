// Test hooks of the Sybase back end: the pieces its modules keep to
// themselves, declared for the tests that check them one by one; not for
// the other modules.
#ifndef ZOR_SYBTEST_H
#define ZOR_SYBTEST_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

// ---------------------------------------------------------------------------
// Errors (errors.cpp)

// What a message records: its triples in order, whether they hold an error
// (QelErrorIsSet), and whether the message is kept in the list.
struct SybMessageClass {
  std::vector<ErrorTriple> triples;
  bool error = false;
  bool keep = true;
};
// The classification of a server message with the low byte n of its number
// and its severity (after the messages that are ignored: 124, the first 69,
// 222 outside its report), and of a client message's own part.
SybMessageClass SybClassifyServer(int n, int severity);
SybMessageClass SybClassifyClient(int n, int severity);

// ---------------------------------------------------------------------------
// Statement table (statements.cpp)

// The pieces of the result-set description: the type mapping of an entry
// by its DbType, DbSize, Precision and Scale (a datatype outside the
// mapping is described as a character column); and the description of the
// catalog column at index (from 0) of a request code's result set (its
// name, type, sizes and nullability; false beyond the set and for other
// codes).
void SybMapType(SybColDesc &col);
bool SybCatalogDescribe(int origin, int index, SybColDesc &col);

// ---------------------------------------------------------------------------
// Preparation (prepare.cpp)

// Process counter of the dynamic statement ids; only grows.
extern int64_t DynamicIdCounter;
// The dynamic statement id of a counter value: "Zor" and its decimal
// digits, least significant first ("Zor0", "Zor21" for 12).
std::string SybDynamicId(int64_t value);

// The pieces of the preparation's scan: whether a SELECT text holds INTO
// (from its eighth character) or the word FOR, outside quotes, as a word
// followed by a blank; and the text with its markers numbered: each "?"
// outside quotes and comments and up to four blanks after it become
// "@p001", "@p002", ... ("@p1000" from the thousandth on).
bool SybIsSelectInto(std::string_view text);
bool SybHasForClause(std::string_view text);
std::string SybNumberMarkers(std::string_view text);

// ---------------------------------------------------------------------------
// Stored procedures (procedures.cpp)

// Reads an argument list "(a, b, ...)" (or nothing) for a procedure of
// params parameters into args (params texts: "?", a literal in single
// quotes with its quotes undoubled, "null", a number, empty for the
// parameters without argument).  false on a syntax error.
bool SybParseArgs(std::string_view text, int params, std::vector<std::string> &args);

// ---------------------------------------------------------------------------
// Execution (execute.cpp)

// The table a statement's long values go to: the word after "INSERT
// [INTO]", or after the first seven characters of another statement.
std::string SybLongValueTable(std::string_view text);
// Whether a table name is t, o.t, d.o.t or d..t of identifiers.
bool SybGoodTableName(std::string_view name);

// ---------------------------------------------------------------------------
// Catalog requests (catalog.cpp)

// The pieces of the catalog texts: the table-type
// condition of a tables request for its upper-cased list ("type in ( 'U ',
// 'V ' ) "); the type-information text for an SQL type (0 all); the number a
// procedure-columns request selects (-1 any), the procedure argument cut at
// its ";".
std::string SybTableTypeCondition(std::string_view types);
std::string SybTypeInfoText(int sqlType);
int SybProcedureNumber(std::string &procedure);
// One reference of sysreferences as the foreign-key request reads it.
struct SybReference {
  int fkTable = 0;        // tableid
  int pkTable = 0;        // reftabid
  std::string pkDatabase; // the primary table's database
  std::string fkDatabase; // the foreign table's database
  int keys = 0;           // 1 to 16 pairs
  int fkColumns[16] = {};
  int pkColumns[16] = {};
};
// The references query of a foreign-key request (a number below 0: that
// side's table was not given; an empty qualifier: the current database),
// and the text of the key rows of one reference.
std::string SybReferencesText(const std::string &pkQualifier, int pkNumber,
                              const std::string &fkQualifier, int fkNumber);
std::string SybForeignKeyRowText(const SybReference &ref);

#endif
