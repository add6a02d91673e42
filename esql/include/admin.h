// Setting up an Informix data directory: the engine's settings and new
// databases. Used by ifxadmin and the tests.
#ifndef ZOR_ESQL_ADMIN_H
#define ZOR_ESQL_ADMIN_H

#include <string>
#include <string_view>

namespace esql {

// Writes $INFORMIXDIR/engine.conf (kind OL or SE, a version of at most 8
// characters) and makes $INFORMIXDIR/dbs. "" or the reason it failed.
std::string initEngine(bool online, std::string_view version);
// The settings initEngine wrote, as "OL 7.31"; "" when $INFORMIXDIR is not
// set or not initialised.
std::string engineSettings();
// Makes database name with its flags, fixed from now on: a directory of
// mode 0770, set-group-id (so that every file made in it has its group),
// holding the SQLite file (0660) and the flags (0640), owned by the
// caller. "" or the reason it failed (an existing database included).
std::string createDatabase(std::string_view name, bool logging, bool ansi);

// A run of statements the administrator's tool commits together. Outside
// a transaction, in a database that is not MODE ANSI, beginBatch opens one
// of the tool's own (true); the statements then run in it as they would
// one by one, and endBatch commits it (false when that fails or the
// transaction is gone: nothing of the batch is kept) or rolls it back.
bool beginBatch();
bool endBatch(bool commit);

} // namespace esql

#endif
