// The Informix dialect on SQLite: every statement text the layer prepares
// or runs passes adaptStatement first, and every connection carries the
// dialect's functions.
//
// adaptStatement promises: string literals (single- or double-quoted)
// reach SQLite only as single-quoted literals, unchanged in content;
// statements SQLite alone knows (ATTACH, PRAGMA, ...) and a second
// statement in one text are refused; another database named as "db:"
// is attached only when it is a valid database of the data directory and
// the session's database check lets it through.
#ifndef ZOR_ESQL_DIALECT_H
#define ZOR_ESQL_DIALECT_H

#include "dbcore.h"
#include "esql5.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace esql {

// Rewrites an Informix statement text into the SQL the connection runs.
// prepared: the text comes from PREPARE (which takes no DATABASE,
// CREATE DATABASE or CLOSE DATABASE). False with sqlca set when the text
// is refused; the layer's own statements (BEGIN WORK, ...) come back as
// they are.
bool adaptStatement(std::string_view text, bool prepared, std::string &out);

// The dialect's own functions, which adapted texts and the layer's triggers
// call, are named with this prefix; a client's text may not call them.
inline constexpr std::string_view InternalPrefix = "esql_";
// The aggregate that holds a single-row sub-query to one row (-284 past
// it; see dbsinglerow.h), registered by registerDialectFunctions.
inline constexpr const char *SingleRowFunction = "esql_single";
// False, with sqlca set as for a routine the server does not have (-674),
// when text calls one of the dialect's own functions.
bool checkInternalCalls(std::string_view text);

// The dialect's SQL functions, registered on a new connection; the
// layer's function allow-list names each of them.
dbc::SqlFunctions dialectFunctions();
void registerDialectFunctions(sqlite3 *db);
// The collation of INTERVAL columns: their texts ordered by value.
inline constexpr char IntervalCollation[] = "esql_interval_order";

// The most characters To_Char writes for a date or DATETIME through the
// format.
size_t toCharWidth(std::string_view format);

// setDatabaseCheck (esql5.h): the session's check before a statement
// reaches another database.

// Before ALTER TABLE drops a column: the layer's triggers on the table go
// (SQLite drops no column a trigger names); the run that follows a
// successful ALTER puts back those of the remaining columns. Run past the
// authorizer.
dbc::Error dropLayerTriggers(std::string_view sql);

// A declared column type of the Informix DDL as the catalog records it:
// engine type code (without the NOT NULL flag) and length encoding;
// false when decl is not one of the dialect's types.
bool columnTypeOf(std::string_view decl, int &coltype, int &collength);

} // namespace esql

#endif
