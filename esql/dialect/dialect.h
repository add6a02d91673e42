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
//
// Declared here too: the column types the dialect knows (types.cpp), the
// layer's own rewrites of texts (rewrite.cpp) and stored procedures
// (procedures.cpp), which the layer's calls use.
#ifndef ZOR_ESQL_DIALECT_H
#define ZOR_ESQL_DIALECT_H

#include "dbcore.h"
#include "esql5.h"
#include "esqlsession.h"

#include <sqlite3.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// A declared column type of the Informix DDL as the catalog records it:
// engine type code (without the NOT NULL flag) and length encoding;
// false when decl is not one of the dialect's types.
bool columnTypeOf(std::string_view decl, int &coltype, int &collength);

// Column types of declarations and expressions (types.cpp).
// The type of a declared column type ("CHAR(10)", "DECIMAL(8,2)",
// "DATETIME YEAR TO SECOND", ...).
IfxType typeOfDecl(std::string_view decl);
// Whether the catalog takes name (upper case) as a declared column type.
bool declaredTypeName(std::string_view name);
// The type of an expression that is not a column reference, from its
// text (a result column's name): literals, the dialect's functions and
// concatenations, whose arguments may name columns of tables.
IfxType typeOfExpression(std::string_view text, const std::set<std::string> &tables = {});
// The type of an operand within a larger expression (a lone name is a
// column, not an alias); {-1, 0} when unknown.
IfxType typeOfOperand(std::string_view text, const std::set<std::string> &tables);
// The type of l op r (+ - * /) computed exactly: a quotient of exact
// numbers has the engine's 32 digits of precision.
IfxType exactArithmeticType(const IfxType &l, const IfxType &r, char op);
// The expressions of a SELECT's result list, each without its alias;
// empty when the list cannot be read item by item (a star among them).
std::vector<std::string> selectExpressions(std::string_view sql);
// The heading the engine gives a result column of an expression without
// an alias: "(count(*))", "(sum)", ... for an aggregate, "(constant)" for
// a literal, else "(expression)".
std::string expressionHeading(std::string_view expression);
// DATETIME or INTERVAL qualifier text such as "YEAR TO FRACTION(3)"; -1
// when it is not one.
int parseQualifier(std::string_view text, bool interval);
// The text of an encoded qualifier (parseQualifier's inverse), an interval's
// first field with its width; the name of one unit ("FRACTION(3)" for
// fractions).
std::string qualifierText(int q, bool interval);
std::string unitText(int unit);

// The layer's own rewrites of texts (rewrite.cpp).
// The functions rewritten texts call, on a new connection.
dbc::SqlFunctions layerFunctions();
void registerLayerFunctions(sqlite3 *db);
// A SELECT … FOR UPDATE: plain is the text without the FOR UPDATE clause;
// out, for a cursor over one table, also selects rowid as a last column
// (else empty).
bool rewriteForUpdate(std::string_view sql, std::string &out, std::string &plain);
// UPDATE/DELETE … WHERE CURRENT OF c: out ends in "WHERE rowid = ?".
bool rewriteCurrentOf(std::string_view sql, std::string &out, std::string &cursor);
// Every division a / b as esql_div(a, b).
std::string guardDivision(std::string_view sql);
// An ORDER BY name that is not in the compiled select list, as written
// (without its table prefix).
bool orderByMissing(std::string_view sql, sqlite3_stmt *st, std::string &name);

// Stored procedures (procedures.cpp).
// Reads a CREATE PROCEDURE text; false with sqlca set for any other body
// than SQL statements and a final RETURN.
bool parseProcedure(std::string_view text, ProcDef &out);
// EXECUTE PROCEDURE p(args): false when sql is not a call; else true with
// the procedure, the SELECT that gives its RETURN row and the SELECT of
// its arguments (empty without parameters), or with sqlca set.
bool procedureCall(std::string_view sql, ProcDef &def, std::string &select, std::string &args);
// Runs a called procedure's body statements with its arguments (bound
// as p's parameters); false with sqlca set.
bool runProcedureBody(Prepared &p);
// After e failed the compilation of sql: when e names a missing function
// that is a procedure, sql calls it through esql_proc (1); with sqlca set
// for a procedure that returns other than one value (-1); 0 otherwise.
int procedureInExpression(const dbc::Error &e, std::string &sql);

} // namespace esql

#endif
