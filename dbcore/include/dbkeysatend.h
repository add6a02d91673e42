// Unique keys checked at the end of an UPDATE. SQLite checks a unique or
// primary key as each row is written, so "UPDATE t SET id = id + 1" on the
// keys 1, 2, 3 fails on its first row; the DBMSs the layers stand for check
// when the statement ends, and it succeeds.
//
// A layer whose UPDATE failed on a unique or primary key runs it again
// through updateKeysAtEnd: the rows and their new values are read first,
// as the statement would compute them from the rows before it; then each
// row is written once, in an order that frees a key before another row
// takes it; where rows would take each other's keys in a ring, one of them
// leaves its table and comes back with its new values once the others are
// written (a table another table's foreign key refers to, or with a DELETE
// trigger, is not written so: the first failure stands). Every write goes
// through the table's own constraints and triggers, and all of it is one
// savepoint: a key that is still duplicated at the end fails the statement
// as SQLite's own check does, and nothing of it stays.
#ifndef ZOR_DBKEYSATEND_H
#define ZOR_DBKEYSATEND_H

#include "dbcore.h"

#include <functional>
#include <string_view>

namespace dbc {

struct KeysAtEnd {
  bool ran = false;    // false: the statement's form is not one this runs again
  Error error;         // when it ran: SQLITE_OK, or the failure (a unique one as SQLite words it)
  int64_t changes = 0; // the rows written
};

// Runs sql again (an UPDATE as SQLite compiled it, that failed on a unique
// or primary key of its table, with nothing of it left) on db. bind gives
// the statement made from its text (which holds its parameters, named or
// numbered as in sql, in the same order) the values sql had: SQLITE_OK or
// a failure. own(true) comes before the statements the module makes itself
// (reading the table's schema, writing its rows) and own(false) before the
// one made of sql's text and after the last: a layer's authorizer lets the
// module's own statements through as it lets the statement's writer's.
// Forms it leaves to the caller: UPDATE OR ..., a row value set,
// RETURNING, ORDER BY, LIMIT, a key on an expression.
KeysAtEnd updateKeysAtEnd(sqlite3 *db, std::string_view sql,
                          const std::function<int(Statement &)> &bind,
                          const std::function<void(bool)> &own);

} // namespace dbc

#endif
