// The Transact-SQL dialect on a session's SQLite connections: the functions
// and collation client SQL may use, the text rewriting, and the system
// tables kept in step with each change of schema.
#ifndef ZOR_CTLIB_DIALECT_H
#define ZOR_CTLIB_DIALECT_H

#include "connection.h"

#include "dbdatetime.h"
#include "dbdecimal.h"

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace ct {

// What an expression yields, as the statement's text tells: the declared
// types of the columns it names, its literals, functions and operators.
enum class ExprKind : char { Unknown, Null, Char, Int, Float, Date, Date4, Binary, Money, Numeric };
// A kind with the precision and scale of an exact number (Numeric; Money
// is 19,4).
struct ExprType {
  ExprKind kind = ExprKind::Unknown;
  int precision = 0, scale = 0;
};
// The type of each result column of the prepared statement h.
std::vector<ExprType> resultKinds(CS_CONNECTION *con, sqlite3_stmt *h);

// d as a datetime holds it: on the server's tick of 1/300 second
// (milliseconds .000, .003, .007, .010, ...; .999 is the next second).
void dateOnTick(dbc::DateTime &d);

// The functions registerDialect registers (with those of the tables below),
// for the layer's allow-list.
dbc::SqlFunctions dialectFunctions();
// The string functions (dialect/stringfns.cpp), registered by
// registerDialect too.
dbc::SqlFunctions stringFunctions();
// The exact arithmetic's functions (dialect/numeric.cpp), registered by
// registerDialect too.
dbc::SqlFunctions numericFunctions();
// The exact sums and averages of money and numeric values the "+" pass
// writes for sum and avg (tsql_msum, tsql_mavg, tsql_nsum, tsql_navg).
void registerNumericAggregates(sqlite3 *db);
// convert() of v to money or numeric of that scale: the value rounded half
// away from zero, exactly, in the stored form. False (no result set) when
// v is no number.
bool exactConversion(sqlite3_context *ctx, sqlite3_value *v, int scale);
// Any number (an integer, a real by its shortest text, a numeric text, the
// stored form of money or numeric values) as an exact decimal; nothing for
// NULL and any other value.
std::optional<dbc::Decimal> decimalOf(sqlite3_value *v);
// Sets the result to r in the stored form of money and numeric values.
void resultExact(sqlite3_context *ctx, const dbc::Decimal &r);
// Column i of st's row as a whole number: an integer, or a numeric
// column's stored form (an identity column's value).
int64_t wholeValue(const dbc::Statement &st, int i);
// What tsql_fit makes of a value: the value as it stands, NULL, an
// integer, a real, a text or a blob of its own, or a failure (the
// message in bytes).
struct Fitted {
  enum Kind { AsIs, Null, Integer, Real, Text, Blob, Failure };
  Kind kind = Null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
  static Fitted of(Kind k, int64_t i = 0, double r = 0, std::string b = {}) {
    Fitted f;
    f.kind = k, f.integer = i, f.real = r, f.bytes = std::move(b);
    return f;
  }
  static Fitted failure(std::string message) { return of(Failure, 0, 0, std::move(message)); }
};
// tsql_fit of a money (small: smallmoney) column: the value in the stored
// form at four decimals; fails as the server does when the value has more
// decimals or leaves the type's range.
Fitted fitMoney(sqlite3_value *v, bool small);
// The "sybmoney" collation of money columns: decimal texts compare as the
// numbers they name (1.5 equals 1.5000); other texts follow the numbers.
int moneyCollation(void *, int n1, const void *p1, int n2, const void *p2);
// The catalog functions (dialect/catalogfns.cpp), registered by
// registerDialect too.
dbc::SqlFunctions catalogFunctions();
// Registers the dialect's functions and the "sybdate" collation (date
// texts of any server order compare as the dates they name) and the
// "sybmoney" one on db, for the session con.
void registerDialect(sqlite3 *db, CS_CONNECTION *con);

// After a statement that changed the schema of some of con's databases:
// brings their system tables in line. False after a server message.
bool syncSchemas(CS_CONNECTION *con);

// True when the statement text (as SQLite ran it) may change a schema.
bool changesSchema(std::string_view sql);

// Rewrites a Transact-SQL statement (after the session values are put in)
// for SQLite: outer joins, string concatenation, keyword-named functions,
// type and date-part words, checked divisors and CREATE TABLE column rules.
std::string rewriteTsql(CS_CONNECTION *con, std::string_view sql);
// The server's refusal of a client statement before SQLite sees it: the
// set operators EXCEPT and INTERSECT, which the server does not have, are
// "Incorrect syntax near '...'."; ok for every other text.
dbc::Error refusedSyntax(std::string_view sql);
// The layer's own functions, which its rewriting emits, are named with this
// prefix; client text may not call them.
inline constexpr std::string_view InternalPrefix = "tsql_";
// The aggregate that holds a single-row sub-query to one row (Msg 512 past
// it; see dbsinglerow.h), registered by registerDialect.
inline constexpr const char *SingleRowFunction = "tsql_single";
// A client's text (a batch, a dynamic statement, a cursor's text) that
// calls one of the layer's own functions, before any rewriting: refused as
// the server refuses a function it does not have ("no such function: name",
// message 14216); ok for every other text.
dbc::Error internalFunctionCall(std::string_view sql);
// A failure to compile a client statement in the server's words: SQLite's
// parser texts become "Incorrect syntax near '...'."; others stay.
dbc::Error inServerWords(std::string_view sql, dbc::Error e);
// A CREATE VIEW or foreign key (CREATE TABLE, ALTER TABLE ... ADD) over
// what does not exist, refused when the statement compiles as the server
// refuses it: a table or view not there ("no such table: name", 208), or a
// foreign key whose referenced columns are no primary key or unique index of
// their table, or not as many as its own (NoCandidateKeyText, 1776).
// prepared is the outcome of compiling sql (its first statement) on con's
// current database; the result is the failure to report, else prepared.
dbc::Error madeOverMissing(CS_CONNECTION *con, std::string_view sql, const dbc::Error &prepared);
inline constexpr const char *NoCandidateKeyText =
    "There are no primary or candidate keys in the referenced table";
// The money and smallmoney columns of the tables of db's main database
// stored before money had its exact form (see MoneyStorageWord) take it,
// with their values, in one transaction; nothing when there are none.
dbc::Error upgradeMoneyColumns(CS_CONNECTION *con, sqlite3 *db);
// The money and numeric values of db's main database stored before such
// values had the exact stored form (integers, reals, money's texts) take
// it, each as convert() makes it, once per file (its user_version), in one
// transaction.
dbc::Error upgradeExactValues(CS_CONNECTION *con, sqlite3 *db);
// A SELECT ... INTO t (rewritten): makes t with the columns' declared types
// and turns sql into the INSERT that fills it; other statements unchanged.
// False after a server message.
bool runSelectInto(CS_CONNECTION *con, std::string &sql);

} // namespace ct

#endif
