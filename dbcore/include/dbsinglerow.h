// Single-row sub-queries: a sub-query that stands where one value does
// ("x = (SELECT ...)", "SELECT (SELECT ...) FROM ...") gives its only row,
// NULL when it has none, and fails when it has more. SQLite gives the
// first row in silence; each DBMS the layers stand for refuses the
// statement, in its own words.
//
// A layer registers the check under a name of its own (with its internal
// prefix, so client text cannot call it) and the DBMS's message, and passes
// the SQLite texts of its client statements through singleRowChecked.
#ifndef ZOR_DBSINGLEROW_H
#define ZOR_DBSINGLEROW_H

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace dbc {

// Registers on db the aggregate name(x): its one value, NULL over no
// row, and a failure with message (which must outlive db) at a second
// row. Usable in views (innocuous). SQLITE_OK or the failure.
int registerSingleRow(sqlite3 *db, const char *name, const char *message);

// sql (a text as SQLite compiles it) with every single-row sub-query
// "(SELECT ...)" read through the aggregate fn: one that stands where a
// value does, not after FROM, JOIN, a comma of a FROM list, IN or EXISTS,
// nor as the body of a WITH; one that selects several columns (a row
// value) is left as it is. Only a SELECT, INSERT, UPDATE or DELETE (a WITH
// clause first or not) is read: the text of a view, a trigger or a
// procedure comes back as its author wrote it. A text without "(SELECT"
// comes back unchanged at the cost of one look at each of its brackets.
std::string singleRowChecked(std::string_view sql, std::string_view fn);

} // namespace dbc

#endif
