// The catalog functions of the dialect (object_id, index_col, user_name,
// rowcnt ...), which read the system tables of the database a name gives
// (the current one otherwise), and the system tables kept in step with
// each change of schema.
#include "dialect.h"
#include "fnargs.h"
#include "sybserver.h"
#include "catalog.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace ct {

namespace {

// One value of a look-up run by the layer on the function's connection.
struct Lookup {
  // found is set only when the query returned a row; null, i and s then all come from column 0 of
  // that first row, read both as an integer and as text, so each caller takes the form it needs.
  bool found = false;
  bool null = true;
  int64_t i = 0;
  std::string s;
};

// The connection is marked internal only while the query compiles, so the authorizer lets the
// layer's own look-up through; the earlier mark is put back before binding. A query that fails to
// compile leaves the result not found, and only the first row is ever read.
template <typename... Values>
Lookup lookup(CS_CONNECTION *con, sqlite3 *db, const std::string &sql, const Values &...values) {
  Lookup out;
  dbc::Statement st;
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = st.prepare(db, sql);
  con->internal = saved;
  if (!e.ok()) return out;
  st.bindAll(values...);
  if (st.step() == SQLITE_ROW) {
    out.found = true;
    out.null = st.type(0) == SQLITE_NULL;
    out.i = st.integer(0);
    out.s = std::string(st.text(0));
  }
  return out;
}

// The schema of database q on db ("" for the current one), attached when
// needed; "" when there is no such database.
std::string schemaOf(CS_CONNECTION *con, sqlite3 *db, const std::string &q) {
  // An empty qualifier means schema 0, the main one, which holds the current database.
  if (q.empty()) return sqlite3_db_name(db, 0);
  // A schema already attached matches in any case and comes back with its own spelling.
  for (int i = 0; sqlite3_db_name(db, i); i++)
    if (strcasecmp(sqlite3_db_name(db, i), q.c_str()) == 0) return sqlite3_db_name(db, i);
  // Otherwise the database must exist in the connection's directory, and it is attached to
  // whichever base owns db; the result is empty when no base owns db.
  if (!dbc::databaseExists(con->dir, q)) return "";
  for (auto &[name, b] : con->bases)
    if (b->db.handle() == db) return attachNamed(con, b->db, q).ok() ? q : "";
  return "";
}

// "q.o.t", "q..t", "o.t" or "t": the object's id (0 when none) and schema.
int64_t objectId(CS_CONNECTION *con, sqlite3 *db, const std::string &name, std::string &schema) {
  // The name is split at every dot, keeping empty parts: "pubs..titles" gives pubs, "" and titles,
  // so the database is pubs and the owner is empty.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A part quoted with " or [ loses its first and last characters.
  for (std::string &p : parts)
    if (p.size() >= 2 && (p.front() == '"' || p.front() == '[')) p = p.substr(1, p.size() - 2);
  // More than three parts, or an empty last part, names no object.
  if (parts.size() > 3 || parts.back().empty()) return 0;
  std::string q = parts.size() == 3 ? parts[0] : "";
  std::string owner = parts.size() >= 2 ? parts[parts.size() - 2] : "";
  schema = schemaOf(con, db, q);
  if (schema.empty()) return 0;
  std::string s = dbc::quoteIdentifier(schema);
  // Without an owner, rows whose uid is the session user's come first, then uid 1, then any other,
  // and the first row wins; with an owner, the object must belong to the sysusers row of that
  // name.
  Lookup l = owner.empty()
                 ? lookup(con, db,
                          "SELECT id FROM " + s +
                              ".sysobjects WHERE name = ?1 ORDER BY uid <> ?2, uid <> 1",
                          parts.back(), tsql::userId(db, schema, con->user))
                 : lookup(con, db,
                          "SELECT o.id FROM " + s + ".sysobjects o, " + s +
                              ".sysusers u WHERE o.name = ?1 AND u.name = ?2 AND o.uid = u.uid",
                          parts.back(), owner);
  return l.found ? l.i : 0;
}

// A NULL argument and an unknown name both give NULL.
void objectIdFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string schema;
  int64_t id = objectId(conOf(ctx), sqlite3_context_db_handle(ctx), textArg(argv[0]), schema);
  if (id == 0) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, id);
}

// Only the current database's sysobjects is read, whatever database the id came from.
void objectNameFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  Lookup l = lookup(conOf(ctx), db,
                    "SELECT name FROM " + dbc::quoteIdentifier(sqlite3_db_name(db, 0)) +
                        ".sysobjects WHERE id = ?1",
                    sqlite3_value_int64(argv[0]));
  if (!l.found) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, l.s.c_str(), -1, SQLITE_TRANSIENT);
}

// col_name(object id, column id): the column's name.
void colNameFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  Lookup l = lookup(conOf(ctx), db,
                    "SELECT name FROM " + dbc::quoteIdentifier(sqlite3_db_name(db, 0)) +
                        ".syscolumns WHERE id = ?1 AND colid = ?2 AND number = 0",
                    sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]));
  if (!l.found) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, l.s.c_str(), -1, SQLITE_TRANSIENT);
}

// index_col(name, indid, keypos [, uid]): the name of the key column.
void indexColFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  CS_CONNECTION *con = conOf(ctx);
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  std::string schema;
  std::string name = textArg(argv[0]);
  int64_t id = 0;
  // With a non-NULL uid and an unqualified name, the object is looked up in the current database
  // by name and that uid; otherwise objectId resolves the name, which also sets schema.
  if (argc == 4 && !isNull(argv[3]) && name.find('.') == std::string::npos) {
    schema = sqlite3_db_name(db, 0);
    Lookup l = lookup(con, db,
                      "SELECT id FROM " + dbc::quoteIdentifier(schema) +
                          ".sysobjects WHERE name = ?1 AND uid = ?2",
                      name, sqlite3_value_int64(argv[3]));
    id = l.found ? l.i : 0;
  } else {
    id = objectId(con, db, name, schema);
  }
  if (id == 0) return sqlite3_result_null(ctx);
  std::string s = dbc::quoteIdentifier(schema);
  Lookup keys =
      lookup(con, db, "SELECT keys1 FROM " + s + ".sysindexes WHERE id = ?1 AND indid = ?2", id,
             sqlite3_value_int64(argv[1]));
  // keys1 is read as comma-separated column ids, with key positions counted from 1.
  int64_t pos = sqlite3_value_int64(argv[2]);
  if (!keys.found || keys.null || pos < 1) return sqlite3_result_null(ctx);
  size_t at = 0;
  // Each step skips one comma: for keys1 "3,1,5" and position 2, at ends at 2, and atoll reads 1,
  // stopping at the next comma. Too few commas gives NULL.
  for (int64_t k = 1; k < pos; k++) {
    at = keys.s.find(',', at);
    if (at == std::string::npos) return sqlite3_result_null(ctx);
    at++;
  }
  int64_t colid = std::atoll(keys.s.c_str() + at);
  Lookup col = lookup(
      con, db, "SELECT name FROM " + s + ".syscolumns WHERE id = ?1 AND colid = ?2 AND number = 0",
      id, colid);
  if (!col.found) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, col.s.c_str(), -1, SQLITE_TRANSIENT);
}

// Rows of the table whose object id is given (the page number of its data,
// as the layer keeps it in sysindexes.doampg).
int64_t rowsOf(CS_CONNECTION *con, sqlite3 *db, int64_t id) {
  // Each attached schema is searched in order, and the first one whose stored-name query finds the
  // id wins; the row count is then taken from the table of that name in the same schema, and 0
  // when no schema knows the id.
  for (int i = 0; sqlite3_db_name(db, i); i++) {
    std::string s = dbc::quoteIdentifier(sqlite3_db_name(db, i));
    Lookup l = lookup(con, db, tsql::storedNameQuery(sqlite3_db_name(db, i)), id);
    if (l.found)
      return lookup(con, db, "SELECT count(*) FROM " + s + "." + dbc::quoteIdentifier(l.s)).i;
  }
  return 0;
}

void rowcntFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_int64(
      ctx, rowsOf(conOf(ctx), sqlite3_context_db_handle(ctx), sqlite3_value_int64(argv[0])));
}

// Data pages, at 2 KiB pages of about 50 rows.
void dataPgsFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // The object id is data_pgs's second argument.
  int64_t rows = rowsOf(conOf(ctx), sqlite3_context_db_handle(ctx), sqlite3_value_int64(argv[1]));
  // The count rounds up: 120 rows give (120 + 49) / 50 = 3 pages, and 0 rows give 0.
  sqlite3_result_int64(ctx, (rows + 49) / 50);
}

void userNameFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  CS_CONNECTION *con = conOf(ctx);
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  std::string schema = sqlite3_db_name(db, 0);
  // Without an argument, or with a NULL one, the uid is the session user's in the current
  // database.
  int64_t uid = argc == 0 || isNull(argv[0]) ? tsql::userId(db, schema, con->user)
                                             : sqlite3_value_int64(argv[0]);
  // An explicit NULL argument still gives NULL.
  if (argc == 1 && isNull(argv[0])) return sqlite3_result_null(ctx);
  Lookup l =
      lookup(con, db,
             "SELECT name FROM " + dbc::quoteIdentifier(schema) + ".sysusers WHERE uid = ?1", uid);
  if (!l.found) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, l.s.c_str(), -1, SQLITE_TRANSIENT);
}

void userIdFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  CS_CONNECTION *con = conOf(ctx);
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  std::string schema = sqlite3_db_name(db, 0);
  // Without an argument, the result is the session user's uid in the current database.
  if (argc == 0) return sqlite3_result_int64(ctx, tsql::userId(db, schema, con->user));
  Lookup l = lookup(con, db,
                    "SELECT uid FROM " + dbc::quoteIdentifier(schema) + ".sysusers WHERE name = ?1",
                    textArg(argv[0]));
  if (!l.found) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, l.i);
}

void dbIdFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  CS_CONNECTION *con = conOf(ctx);
  // Without an argument, the current database is used; a name that fails validation gives 0, which
  // is returned as NULL.
  std::string name = argc == 0 ? con->current : textArg(argv[0]);
  int id = dbc::validDatabaseName(con->dir, name) ? syb::databaseId(con->dir.dir, name) : 0;
  if (id == 0) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, id);
}

// index_col, user_id and db_id are registered once for each argument count, with one function that
// tells the forms apart by argc.
const dbc::SqlFunction Functions[] = {
    {"object_id", 1, objectIdFn, false}, {"object_name", 1, objectNameFn, false},
    {"col_name", 2, colNameFn, false},   {"index_col", 3, indexColFn, false},
    {"index_col", 4, indexColFn, false}, {"rowcnt", 1, rowcntFn, false},
    {"data_pgs", 2, dataPgsFn, false},   {"user_name", 1, userNameFn, false},
    {"user_id", 0, userIdFn, false},     {"user_id", 1, userIdFn, false},
    {"db_id", 0, dbIdFn, false},         {"db_id", 1, dbIdFn, false},
};

} // namespace

dbc::SqlFunctions catalogFunctions() { return Functions; }

// True when, after leading white space, the text begins with create, drop or alter in any case;
// only the leading letters are compared.
bool changesSchema(std::string_view sql) {
  size_t p = 0;
  while (p < sql.size() && std::isspace(static_cast<unsigned char>(sql[p]))) p++;
  for (const char *w : {"create", "drop", "alter"}) {
    size_t n = std::strlen(w);
    if (sql.size() >= p + n && strncasecmp(sql.data() + p, w, n) == 0) return true;
  }
  return false;
}

// Every attached schema except temp has its system tables brought in step, with the database id
// from the directory and the session user's uid in that schema.
bool syncSchemas(CS_CONNECTION *con) {
  sqlite3 *db = con->db().handle();
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e;
  // The loop stops at the first failing schema, and the schemas after it are not synced.
  for (int i = 0; sqlite3_db_name(db, i) && e.ok(); i++) {
    std::string schema = sqlite3_db_name(db, i);
    if (schema == "temp") continue;
    int dbid = syb::databaseId(con->dir.dir, schema);
    e = tsql::syncCatalog(db, schema, dbid, tsql::userId(db, schema, con->user));
  }
  // The internal mark is restored before the failure is raised, so the message goes out under the
  // caller's own mark.
  con->internal = saved;
  if (!e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  return true;
}

} // namespace ct
