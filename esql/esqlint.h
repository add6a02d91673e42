// Internal helpers of the embedded-SQL layer's calls (the files of this
// folder), shared by them only: values in and out of statements, the
// stored forms of DECIMAL and MONEY, kept INSERTs and the session's
// transactions. The session's state and what the dialect and catalog
// offer come from their own headers, included here; those folders never
// include this one.
#ifndef ZOR_ESQLINT_H
#define ZOR_ESQLINT_H

#include "catalog/catalog.h"
#include "dbcore.h"
#include "dialect/dates.h"
#include "dialect/dialect.h"
#include "esql5.h"
#include "esqlsession.h"

#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace esql {

// One value of a statement's current row, read straight off SQLite's own
// value: one call into the statement per value fetched, whatever the
// conversions that follow. Valid until the statement steps again.
class Cell {
public:
  Cell(const dbc::Statement &st, int i) : v_(sqlite3_column_value(st.handle(), i)) {}
  int type() const { return sqlite3_value_type(v_); }
  int64_t integer() const { return sqlite3_value_int64(v_); }
  double real() const { return sqlite3_value_double(v_); }
  std::string_view text() const {
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v_));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v_)))
             : std::string_view();
  }
  std::string_view blob() const {
    const void *p = sqlite3_value_blob(v_);
    return p ? std::string_view(static_cast<const char *>(p),
                                static_cast<size_t>(sqlite3_value_bytes(v_)))
             : std::string_view();
  }

private:
  sqlite3_value *v_;
};

// Values of a result row: an entry of host type host with room len at
// data receives the value v, whose Informix type is t. Returns the
// indicator: -1 NULL, 0 whole, the value's full length when cut; or an
// engine error code (< -1) when the value cannot be converted.
int fetchValue(const Cell &v, const IfxType &t, int host, int len, char *data);
// Writes value as the whole content of a kind-2 locator's file (never
// through a symbolic link, only into a regular file, made with mode
// 0600); false when it cannot.
bool writeLocatorFile(const char *path, std::string_view value);
// Binds the value of a parameter entry to parameter i (1-based); 0 or an
// engine error code. steppedNow: the statement runs to its end before the
// entries may change (an EXECUTE, not an OPEN), so a text is bound where
// it lies, not copied; room, when given with it, holds the text a value
// converts to (a DATETIME's) for the run, bound there instead of copied.
int bindValue(dbc::Statement &st, int i, const sqlvar_struct &v, bool steppedNow = false,
              std::string *room = nullptr);
// Rounds the decimal text of a number to scale digits behind the point
// (half away from zero); false when the text is not a plain decimal.
bool roundDecimal(std::string_view text, int scale, std::string &out);
// The conversion functions of stored DECIMAL, MONEY and DATE values, on a
// new connection; the decimal one's failure text maps to ErrOverflow.
dbc::SqlFunctions decimalFunctions();
void registerDecimalFunction(sqlite3 *db);
// The functions of exact DECIMAL and MONEY values (decfunctions.cpp):
// esql_exact, esql_deckey, esql_darith and the aggregates esql_dsum and
// esql_davg; registerDecimalFunction registers them too.
dbc::SqlFunctions exactFunctions();
void registerExactFunctions(sqlite3 *db);
// A database whose DECIMAL and MONEY columns still hold REAL values under
// the rounding triggers of earlier releases gets the exact form: its
// columns' values rewritten and the triggers replaced; so do the range
// triggers of integer columns and the per-column INSERT triggers of
// earlier releases (run past the authorizer; a read-only database keeps
// its values and triggers).
dbc::Error upgradeDecimalColumns();
// Puts the conversion triggers on every DECIMAL and MONEY column (values
// into their exact stored form), every integer and floating column
// (values of the column's type) and every DATE column that lacks them:
// one per column on UPDATE, one per table on INSERT (two around a SERIAL
// column's); a trigger of an earlier form is made again (run past the
// authorizer).
dbc::Error addDecimalRounding();
// Before ALTER TABLE drops a column: the layer's triggers on the table go
// (SQLite drops no column a trigger names); the run that follows a
// successful ALTER puts back those of the remaining columns. Run past the
// authorizer.
dbc::Error dropLayerTriggers(std::string_view sql);

// Runs a layer statement of the kind (argument: DATABASE's name).
void runLayerStatement(StmtKind k, std::string_view argument);

// A prepared INSERT of a form kept compiled (kept.cpp) with text's
// literals set, or null: the text then takes the usual road.
std::shared_ptr<Prepared> keptInsert(std::string_view text);
// Compiles text as PREPARE does, with parameters given the SQL text
// before SQLite compiles it (false: not compiled, sqlca untouched).
bool compileKept(Prepared &p, std::string_view text,
                 const std::function<bool(std::string &)> &parameters);
// PREPARE of a name with the text its statement p was prepared from:
// true when p serves again as it is (nothing it was compiled against has
// changed since and no cursor holds it).
bool preparedAgain(const std::shared_ptr<Prepared> &p, std::string_view text);
// Notes what a statement just compiled for PREPARE from text was compiled
// against, when it is a data change that may serve the same text again.
void noteSource(Prepared &p, std::string_view text);
// A statement compiled earlier from the very text that serves it again,
// or null: the text then takes the usual road, and keepText keeps what it
// compiles to when that may serve again.
std::shared_ptr<Prepared> keptText(std::string_view text);
void keepText(const std::shared_ptr<Prepared> &p, std::string_view text);
// The catalog's lookup of column types, kept on the open database.
CatalogColumns &keptCatalogColumns();

// Columns 0 to n-1 of p's current row into the first n entries of d
// (fetchValue for each entry's host type, and its indicator); false with
// sqlca set at the first that fails.
bool fetchEntries(const Prepared &p, sqlda &d, int n);

// Before p runs: the other databases it was compiled against attached
// again where they were detached since. False with sqlca set.
bool attachStatementDatabases(const Prepared &p);
// Closes every cursor that does not survive a transaction end (all of
// them when all is set).
void closeCursors(bool all);
// Ends the open transaction (commit or rollback): cursors without hold
// close; after a rollback so does every held cursor over a table the
// transaction changed. False with sqlca set when SQLite refuses.
bool endTransaction(bool commit);
// In a MODE ANSI database a statement outside a transaction begins one;
// false with sqlca set when it cannot.
bool ansiBegin();
// Opens the client's transaction (BEGIN WORK, MODE ANSI).
void beginWork();
// At REPEATABLE READ inside a transaction: takes the write lock before a
// statement runs, so that what the transaction reads stays as read until it
// ends. False with sqlca set when the lock cannot be had.
bool holdReads();
// Runs one of the layer's own SQL texts past the authorizer.
dbc::Error internalExec(const char *sql);
// The calls of sql's DEFAULT clauses against the functions client SQL may
// call (SQLite evaluates a DEFAULT without the authorizer).
dbc::Error checkDefaults(std::string_view sql);
dbc::Error internalSavepoint(dbc::SavepointStep step, std::string_view name);

} // namespace esql

#endif
