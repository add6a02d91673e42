// Contexts, connections, logins, options and the current database.
//
// A connect checks the login against the server's login store (message 4002
// for an unknown login and a wrong password alike, both at the cost of a
// hash check), then opens one SQLite connection whose databases are the
// server's files, attached under their own names when first used, and
// enters the login's default database. Client SQL passes an authorizer
// that keeps it from SQLite itself (ATTACH, DETACH, PRAGMA), from functions
// the dialect does not offer and from writing the system tables, and
// applies the object permissions (permissions.cpp).
#include "catalog/catalog.h"
#include "ctint.h"
#include "ctextra.h"
#include "dialect/dialect.h"
#include "syblogon.h"
#include "sybserver.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>

namespace ct {

namespace {

// db_name() and user_name(): the session's current database and login;
// getdate(): the local time as the canonical text.
void dbName(sqlite3_context *ctx, int, sqlite3_value **) {
  CS_CONNECTION *con = static_cast<CS_CONNECTION *>(sqlite3_user_data(ctx));
  sqlite3_result_text(ctx, con->current.c_str(), -1, SQLITE_TRANSIENT);
}

void userName(sqlite3_context *ctx, int, sqlite3_value **) {
  CS_CONNECTION *con = static_cast<CS_CONNECTION *>(sqlite3_user_data(ctx));
  sqlite3_result_text(ctx, con->user == "sa" ? "dbo" : con->user.c_str(), -1, SQLITE_TRANSIENT);
}

void getDate(sqlite3_context *ctx, int, sqlite3_value **) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  dbc::DateTime d{tm.tm_year + 1900,
                  tm.tm_mon + 1,
                  tm.tm_mday,
                  tm.tm_hour,
                  tm.tm_min,
                  tm.tm_sec < 60 ? tm.tm_sec : 59,
                  static_cast<int>(ts.tv_nsec / 1000000)};
  dateOnTick(d);
  std::string t = dbc::canonicalText(d);
  sqlite3_result_text(ctx, t.c_str(), -1, SQLITE_TRANSIENT);
}

const dbc::SqlFunction SessionFunctions[] = {
    {"db_name", 0, dbName, false},
    {"user_name", 0, userName, false},
    {"getdate", 0, getDate, false},
};

// The functions client SQL may call: those the layer and its dialect
// register, SQLite's own that Transact-SQL names alike, and those the
// dialect's rewrites produce.
const dbc::FunctionAllowList SybaseFunctions = {
    {SessionFunctions, dialectFunctions(), stringFunctions(), numericFunctions(),
     catalogFunctions()},
    {
        "abs",   "acos",      "asin",      "atan",      "ceiling",   "cos",         "degrees",
        "exp",   "floor",     "lower",     "ltrim",     "pi",        "power",       "radians",
        "round", "rtrim",     "sign",      "sin",       "soundex",   "sqrt",        "substring",
        "tan",   "upper",     "char",      "count",     "sum",       "avg",         "min",
        "max",   "length",    "ifnull",    "coalesce",  "nullif",    "ln",          "log10",
        "atan2", "tsql_msum", "tsql_mavg", "tsql_nsum", "tsql_navg", "tsql_single",
    }};

void registerFunctions(sqlite3 *db, CS_CONNECTION *con) {
  dbc::registerFunctions(db, SessionFunctions, con);
  registerDialect(db, con);
}

// A system table is one of the names the layer keeps its own; another
// object whose name begins with "sys" is its owner's as any other.
bool isSystemTable(const char *name) { return name && tsql::isSystemName(name); }

// While an ALTER TABLE compiles (see dbc::alterTableNeeds).
bool CompilingAlter = false;

// The function the authorizer refused while a statement compiled: SQLite
// has it, the dialect does not, so the statement names no function the
// server knows.
std::string RefusedFunction;

int authorize(void *arg, int action, const char *a, const char *b, const char *schema,
              const char *view) {
  CS_CONNECTION *con = static_cast<CS_CONNECTION *>(arg);
  if (con->internal) return SQLITE_OK;
  if (CompilingAlter && dbc::alterTableNeeds(action, b)) return SQLITE_OK;
  if (checkRights(con, action, a, b, schema, view) != SQLITE_OK) return SQLITE_DENY;
  switch (action) {
  case SQLITE_SELECT:
  case SQLITE_READ: return dbc::authorizeRead(action, a, b, view);
  case SQLITE_FUNCTION: {
    int rc = dbc::authorizeFunction(SybaseFunctions, action, b);
    if (rc != SQLITE_OK && RefusedFunction.empty() && b) RefusedFunction = b;
    return rc;
  }
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_PRAGMA: return SQLITE_DENY;
  case SQLITE_INSERT:
  case SQLITE_UPDATE:
  case SQLITE_DELETE:
  case SQLITE_DROP_TABLE:
  case SQLITE_ALTER_TABLE:
    return isSystemTable(action == SQLITE_ALTER_TABLE ? b : a) ? SQLITE_DENY : SQLITE_OK;
  case SQLITE_CREATE_TABLE: return isSystemTable(a) ? SQLITE_DENY : SQLITE_OK;
  default: return SQLITE_OK;
  }
}

std::string argText(const void *buf, CS_INT len) {
  if (!buf) return {};
  const char *p = static_cast<const char *>(buf);
  if (len == CS_NULLTERM || len == CS_UNUSED) return std::string(p);
  if (len < 0) return {};
  return std::string(p, strnlen(p, static_cast<size_t>(len)));
}

bool isUserOf(dbc::Database &db, std::string_view user) {
  dbc::Statement st;
  if (!st.prepare(db.handle(), "SELECT 1 FROM sysusers WHERE name = ?1 OR name = 'guest'").ok())
    return false;
  st.bindText(1, user);
  return st.step() == SQLITE_ROW;
}

// sa is dbo of every database; others need to be users or have guest.
bool mayEnter(CS_CONNECTION *con, dbc::Database &db) {
  bool saved = con->internal;
  con->internal = true;
  bool allowed = con->user == "sa" || isUserOf(db, con->user);
  con->internal = saved;
  return allowed;
}

std::string notAUser(std::string_view name) {
  return messageText(ServerNotAUser, {name.substr(0, 30)});
}

// The connection of database name, opened when first entered.
CS_CONNECTION::Base *baseOf(CS_CONNECTION *con, std::string_view name, dbc::Error &e) {
  auto it = con->bases.find(std::string(name));
  if (it != con->bases.end()) return it->second.get();
  if (!dbc::databaseExists(con->dir, name)) {
    e = {SQLITE_CANTOPEN, "no database"};
    return nullptr;
  }
  auto b = std::make_unique<CS_CONNECTION::Base>();
  b->name = std::string(name);
  e = b->db.open(dbc::databasePath(con->dir, name), false);
  if (!e.ok()) return nullptr;
  // The name must outlive the connection's use of it: it lives in b.
  sqlite3_db_config(b->db.handle(), SQLITE_DBCONFIG_MAINDBNAME, b->name.c_str());
  sqlite3_set_authorizer(b->db.handle(), authorize, con);
  registerFunctions(b->db.handle(), con);
  // (A database that cannot be converted now is read as it is.)
  (void)upgradeMoneyColumns(con, b->db.handle());
  (void)upgradeExactValues(con, b->db.handle());
  {
    bool saved = con->internal;
    con->internal = true;
    (void)tsql::upgradeFitTriggers(b->db.handle());
    // Foreign keys hold on every connection of the session.
    (void)dbc::exec(b->db.handle(), "PRAGMA foreign_keys = ON", {});
    con->internal = saved;
  }
  CS_CONNECTION::Base *p = b.get();
  con->bases.emplace(b->name, std::move(b));
  return p;
}

// "no such table: NAME.x": NAME, when it is a database of the server that
// is not yet attached to db.
std::string missingDatabase(CS_CONNECTION *con, const dbc::Error &e, sqlite3 *db) {
  static const std::string_view prefix = "no such table: ";
  if (e.message.compare(0, prefix.size(), prefix) != 0) return {};
  std::string rest = e.message.substr(prefix.size());
  size_t dot = rest.find('.');
  if (dot == std::string::npos) return {};
  std::string name = rest.substr(0, dot);
  if (!dbc::databaseExists(con->dir, name) || sqlite3_db_filename(db, name.c_str()) != nullptr)
    return {};
  return name;
}

} // namespace

dbc::Error errorOf(sqlite3 *db) { return dbc::lastError(db); }

dbc::Error prepareClient(CS_CONNECTION *con, dbc::Statement &st, std::string_view sql,
                         size_t *tail) {
  if (dbc::Error refused = refusedSyntax(sql); !refused.ok()) return refused;
  size_t p = sql.find_first_not_of(" \t\r\n");
  struct AlterGuard {
    explicit AlterGuard(bool on) { CompilingAlter = on; }
    ~AlterGuard() { CompilingAlter = false; }
  } guard(p != std::string_view::npos && sql.size() >= p + 5 &&
          strncasecmp(sql.data() + p, "alter", 5) == 0);
  // A DEFAULT is evaluated later without the authorizer: its calls are
  // checked here.
  if (dbc::Error d = dbc::checkDefaults(sql, SybaseFunctions); !d.ok()) return d;
  readRights(con);
  compilingRights(con, true);
  RefusedFunction.clear();
  dbc::Error e = st.prepare(con->db().handle(), sql, tail);
  // Each database named attaches once; the number of attachments is
  // bounded by SQLite's limit.
  for (int i = 0; i < 10 && !e.ok(); i++) {
    std::string name = missingDatabase(con, e, con->db().handle());
    if (name.empty()) break;
    dbc::Error a = attachNamed(con, con->db(), name);
    if (a.code == SQLITE_AUTH) {
      compilingRights(con, false);
      return a;
    }
    if (!a.ok()) break;
    readRights(con);
    compilingRights(con, true);
    RefusedFunction.clear();
    e = st.prepare(con->db().handle(), sql, tail);
  }
  e = rightsRefusal(con, e);
  if (!e.ok() && !RefusedFunction.empty())
    e = {SQLITE_ERROR, "no such function: " + RefusedFunction};
  if (!e.ok() || st.isPrepared())
    e = madeOverMissing(con, e.ok() ? std::string_view(sqlite3_sql(st.handle())) : sql, e);
  if (!e.ok()) st.finalize();
  return inServerWords(sql, e);
}

dbc::Error attachNamed(CS_CONNECTION *con, dbc::Database &db, std::string_view name) {
  if (dbc::isAttached(db, name)) return {};
  if (!dbc::databaseExists(con->dir, name)) return {SQLITE_CANTOPEN, "no database"};
  {
    dbc::Database probe;
    dbc::Error e = probe.open(dbc::databasePath(con->dir, name), false, true);
    if (!e.ok()) return e;
    if (!mayEnter(con, probe)) return {SQLITE_AUTH, notAUser(name)};
  }
  {
    // A file of an earlier layer takes the exact form of its numbers
    // before it is read, as entering it would give it.
    dbc::Database other;
    if (other.open(dbc::databasePath(con->dir, name), false).ok()) {
      registerFunctions(other.handle(), con);
      (void)upgradeExactValues(con, other.handle());
    }
  }
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = dbc::attachDatabase(db, con->dir, name);
  con->internal = saved;
  return e;
}

dbc::Error internalExec(CS_CONNECTION *con, const char *sql) {
  con->internal = true;
  dbc::Error e = con->db().exec(sql);
  con->internal = false;
  return e;
}

dbc::Error internalSavepoint(CS_CONNECTION *con, dbc::SavepointStep step, std::string_view name) {
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = dbc::savepoint(con->db().handle(), step, name);
  con->internal = saved;
  return e;
}

bool useDatabase(CS_CONNECTION *con, std::string_view given, bool announce) {
  dbc::Error e;
  // One database whatever the case it is named in: its name as made.
  std::string stored = dbc::storedDatabaseName(con->dir, given);
  std::string_view name = stored.empty() ? given : std::string_view(stored);
  CS_CONNECTION::Base *b = dbc::validDatabaseName(con->dir, name) ? baseOf(con, name, e) : nullptr;
  if (!b) {
    serverMessage(con, ServerUnknownDatabase, {name.substr(0, 30)});
    return false;
  }
  if (!mayEnter(con, b->db)) {
    serverMessage(con, ServerNotAUser, notAUser(name));
    return false;
  }
  con->cur = b;
  con->current = std::string(name);
  if (announce) serverMessage(con, ServerContextChange, {con->current});
  return true;
}

// A quoted name ("Name") keeps its case; the quotes are no part of it.
std::string loginOf(std::string_view user) {
  if (user.size() >= 2 && user.front() == '"' && user.back() == '"')
    user = user.substr(1, user.size() - 2);
  return std::string(user);
}

} // namespace ct

using namespace ct;

extern "C" {

CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT **ctx) {
  if (!ctx) return CS_FAIL;
  *ctx = nullptr;
  if (version != CS_VERSION_100) return CS_FAIL;
  *ctx = new CS_CONTEXT;
  return CS_SUCCEED;
}

CS_RETCODE cs_ctx_drop(CS_CONTEXT *ctx) {
  if (!ctx) return CS_FAIL;
  if (!ctx->connections.empty()) {
    clientMessage(ctx, nullptr, CS_SV_API_FAIL, ClientWrongState,
                  "cs_ctx_drop(): the context still has connections");
    return CS_FAIL;
  }
  delete ctx;
  return CS_SUCCEED;
}

CS_RETCODE ct_init(CS_CONTEXT *ctx, CS_INT version) {
  if (!ctx || version != CS_VERSION_100) return CS_FAIL;
  ctx->initialised = true;
  return CS_SUCCEED;
}

CS_RETCODE ct_exit(CS_CONTEXT *ctx, CS_INT) {
  if (!ctx) return CS_FAIL;
  // Connections left open are closed and dropped with their commands.
  while (!ctx->connections.empty()) {
    CS_CONNECTION *con = *ctx->connections.begin();
    while (!con->commands.empty()) ct_cmd_drop(*con->commands.begin());
    ctx->connections.erase(con);
    delete con;
  }
  ctx->initialised = false;
  return CS_SUCCEED;
}

CS_RETCODE ct_callback(CS_CONTEXT *ctx, CS_CONNECTION *con, CS_INT action, CS_INT type,
                       CS_VOID *fn) {
  if (!ctx || con || (action != CS_SET && action != CS_GET) ||
      (type != CS_CLIENTMSG_CB && type != CS_SERVERMSG_CB)) {
    if (ctx)
      clientMessage(ctx, con, CS_SV_API_FAIL, ClientBadArgument, "ct_callback(): invalid argument");
    return CS_FAIL;
  }
  if (action == CS_GET) {
    if (!fn) return CS_FAIL;
    if (type == CS_CLIENTMSG_CB)
      *static_cast<CS_CLIENTMSG_FUNC *>(fn) = ctx->clientCb;
    else
      *static_cast<CS_SERVERMSG_FUNC *>(fn) = ctx->serverCb;
    return CS_SUCCEED;
  }
  if (type == CS_CLIENTMSG_CB)
    ctx->clientCb = reinterpret_cast<CS_CLIENTMSG_FUNC>(fn);
  else
    ctx->serverCb = reinterpret_cast<CS_SERVERMSG_FUNC>(fn);
  return CS_SUCCEED;
}

CS_RETCODE ct_con_alloc(CS_CONTEXT *ctx, CS_CONNECTION **con) {
  if (!con) return CS_FAIL;
  *con = nullptr;
  if (!ctx || !ctx->initialised) {
    clientMessage(ctx, nullptr, CS_SV_API_FAIL, ClientWrongState,
                  "ct_con_alloc(): the library is not initialised");
    return CS_FAIL;
  }
  CS_CONNECTION *c = new CS_CONNECTION;
  c->ctx = ctx;
  ctx->connections.insert(c);
  *con = c;
  return CS_SUCCEED;
}

CS_RETCODE ct_con_drop(CS_CONNECTION *con) {
  if (!con) return CS_FAIL;
  if (con->connected) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientWrongState,
                  "ct_con_drop(): the connection is open");
    return CS_FAIL;
  }
  while (!con->commands.empty()) ct_cmd_drop(*con->commands.begin());
  con->ctx->connections.erase(con);
  delete con;
  return CS_SUCCEED;
}

CS_RETCODE ct_con_props(CS_CONNECTION *con, CS_INT action, CS_INT property, CS_VOID *buf,
                        CS_INT buflen, CS_INT *outlen) {
  if (!con) return CS_FAIL;
  if ((property != CS_USERNAME && property != CS_PASSWORD) ||
      (action != CS_SET && action != CS_GET) || !buf) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_con_props(): invalid argument");
    return CS_FAIL;
  }
  if (action == CS_SET) {
    if (con->connected) {
      clientMessage(nullptr, con, CS_SV_API_FAIL, ClientWrongState,
                    "ct_con_props(): the connection is open");
      return CS_FAIL;
    }
    std::string v = argText(buf, buflen);
    if (property == CS_USERNAME) {
      con->user = ct::loginOf(v);
    } else {
      explicit_bzero(con->password.data(), con->password.size());
      con->password = v;
      explicit_bzero(v.data(), v.size());
    }
    return CS_SUCCEED;
  }
  // The password is never given back.
  if (property == CS_PASSWORD || buflen <= 0) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_con_props(): the property cannot be read");
    return CS_FAIL;
  }
  size_t n = std::min(con->user.size(), static_cast<size_t>(buflen) - 1);
  std::memcpy(buf, con->user.data(), n);
  static_cast<char *>(buf)[n] = '\0';
  if (outlen) *outlen = static_cast<CS_INT>(con->user.size());
  return CS_SUCCEED;
}

CS_RETCODE ct_connect(CS_CONNECTION *con, CS_CHAR *server, CS_INT len) {
  if (!con) return CS_FAIL;
  if (con->connected) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientWrongState,
                  "ct_connect(): the connection is open");
    return CS_FAIL;
  }
  std::string name = server && len != 0 ? argText(server, len) : "";
  if (name.empty()) name = syb::DefaultServer;
  const char *home = std::getenv("SYBASE");
  std::string dir;
  struct stat sb;
  if (!syb::serverDir(home ? home : "", name, dir) ||
      (stat((dir + "/" + syb::LoginStoreName + ".db").c_str(), &sb) != 0 && errno == ENOENT)) {
    clientMessage(nullptr, con, CS_SV_COMM_FAIL, ClientNoServer, "ct_connect(): unknown server");
    return CS_FAIL;
  }
  // A server whose folder or files this account may not write would fail
  // later, at some write, as if busy: the connect names what is in the way.
  if (std::string why = dbc::accessProblem(dir); !why.empty()) {
    clientMessage(nullptr, con, CS_SV_COMM_FAIL, ClientNoServer,
                  "ct_connect(): the server's files cannot be used: " + why);
    return CS_FAIL;
  }
  std::string defaultDb;
  if (!syb::checkLogin(dir, con->user, con->password, defaultDb)) {
    serverMessage(con, ServerLoginFailed, {});
    return CS_FAIL;
  }
  con->dir = syb::databasesOf(dir);
  con->server = name;
  con->dateFormat = syb::serverDateFormat(dir);
  con->connected = true;
  con->closed = false;
  if (!useDatabase(con, defaultDb) && !useDatabase(con, "master")) {
    con->bases.clear();
    con->cur = nullptr;
    con->connected = false;
    return CS_FAIL;
  }
  return CS_SUCCEED;
}

CS_RETCODE ct_close(CS_CONNECTION *con, CS_INT) {
  if (!con) return CS_FAIL;
  if (!con->connected) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientNotConnected,
                  "ct_close(): the connection is not open");
    return CS_FAIL;
  }
  for (CS_COMMAND *cmd : con->commands) ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  endTransaction(con, false);
  con->bases.clear();
  con->cur = nullptr;
  con->connected = false;
  con->closed = true;
  return CS_SUCCEED;
}

CS_RETCODE ct_options(CS_CONNECTION *con, CS_INT action, CS_INT option, CS_VOID *param, CS_INT,
                      CS_INT *outlen) {
  if (callLogOn())
    logCall("ct_options(" + std::to_string(action) + ", " + std::to_string(option) + ", " +
            (action == CS_SET && param ? std::to_string(*static_cast<CS_INT *>(param))
                                       : std::string("out")) +
            ")");
  if (!con) return CS_FAIL;
  int *slot = nullptr;
  switch (option) {
  case CS_OPT_TEXTSIZE: slot = &con->textSize; break;
  case CS_OPT_ROWCOUNT: slot = &con->rowLimit; break;
  case CS_OPT_DATEFORMAT: slot = &con->dateFormat; break;
  default: break;
  }
  if (!slot || !param || (action != CS_SET && action != CS_GET)) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_options(): invalid argument");
    return CS_FAIL;
  }
  if (action == CS_GET) {
    *static_cast<CS_INT *>(param) = *slot;
    if (outlen) *outlen = sizeof(CS_INT);
    return CS_SUCCEED;
  }
  CS_INT v = *static_cast<CS_INT *>(param);
  if (v < 0 || (option == CS_OPT_DATEFORMAT && (v < 1 || v > 6))) {
    clientMessage(nullptr, con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_options(): value out of range");
    return CS_FAIL;
  }
  *slot = v;
  return CS_SUCCEED;
}

} // extern "C"

void SybSetInterruptCheck(int (*check)(void)) { dbc::setInterruptCheck(check); }

std::string SybLogonName(const char *name) {
  std::string v = name ? name : "";
  if (v.empty() || v.front() != '"') v = AsciiLower(v);
  return ct::loginOf(v);
}
