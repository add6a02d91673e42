// Logon, logoff, autocommit, commit, rollback and error texts.
//
// A logon opens the database that ORACLE_SID names under $ORACLE_HOME; it
// never creates one (ORA-01034 when there is none) and checks the user's
// password against its stored hash (ORA-01017 for an unknown user or a wrong
// password alike). Calls on a logon area that is not logged on fail with
// ORA-01012; nothing is opened behind the caller's back.
//
// The login file is the one place of passwords: users made by SQL (CREATE
// USER, ALTER USER ... IDENTIFIED BY, DROP USER) reach it through the
// session's login callbacks, so they log on like users made by the tool.
#include "ociint.h"
#include "oralogon.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// The fields callers read at fixed places of an area.
static_assert(sizeof(OraCda) == 64);
static_assert(offsetof(OraCda, rpc) == 4 && offsetof(OraCda, rc) == 12 &&
              offsetof(OraCda, wrn) == 14);
static_assert(offsetof(OraCda, rid_file) == 24 && offsetof(OraCda, rid_block) == 28 &&
              offsetof(OraCda, rid_row) == 32);

namespace ora {

namespace {

std::unordered_map<uint32_t, std::shared_ptr<Session>> Sessions;
// Why the last logon failed, where more than its number says: a logon area
// without a session has no other place for it.
struct {
  int code = 0;
  std::string detail;
} LogonFailure;
std::unordered_map<uint32_t, std::unique_ptr<Cursor>> Cursors;
uint32_t NextId = 1;

uint32_t checkOf(uint32_t id) { return (id * 0x9E3779B1u) ^ 0x5A17C0DEu; }

void stamp(OraCda *area, uint32_t id) {
  area->ociref = id;
  area->ocichk = checkOf(id);
}

uint32_t idOf(const OraCda *area) {
  if (!area || area->ociref == 0 || area->ocichk != checkOf(area->ociref)) return 0;
  return area->ociref;
}

} // namespace

// The functions client SQL may call: those the dialect registers, SQLite's
// functions that Oracle names alike, and those the dialect's rewrites and
// the layer's triggers produce (ROWNUM, DEFAULT SYSDATE, type checks).
const dbc::FunctionAllowList OracleFunctions = {
    {OraFunctions(), OraNumberFunctions()},
    {
        // Oracle's own, as SQLite has them.
        "abs",
        "ceil",
        "cos",
        "cosh",
        "exp",
        "floor",
        "ln",
        "log",
        "power",
        "round",
        "sign",
        "sin",
        "sinh",
        "sqrt",
        "tan",
        "tanh",
        "length",
        "lower",
        "upper",
        "ltrim",
        "rtrim",
        "soundex",
        "avg",
        "count",
        "max",
        "min",
        "sum",
        "like",
        // Produced by the rewrites and the layer's triggers.
        "ora_single",
        "row_number",
        "datetime",
        "typeof",
    }};

namespace {

// Keeps client SQL away from what is not its own: other database files,
// SQLite's settings, functions the dialect does not offer, the layer's
// triggers and the dictionary's tables.
int authorize(void *arg, int action, const char *a, const char *b, const char *, const char *view) {
  Session *s = static_cast<Session *>(arg);
  if (s->internal) return SQLITE_OK;
  // A link's logon secret reads as NULL, for administrators too.
  if (action == SQLITE_READ && a && b && strcasecmp(a, "SYS.LINK$") == 0 &&
      strcasecmp(b, "password") == 0)
    return SQLITE_IGNORE;
  if (s->altering && dbc::alterTableNeeds(action, b)) return SQLITE_OK;
  if (action == SQLITE_FUNCTION) return dbc::authorizeFunction(OracleFunctions, action, b);
  if (action == SQLITE_ALTER_TABLE) s->altering = true;
  // Dropping a table drops the layer's triggers on it as well.
  if (action == SQLITE_DROP_TABLE) s->droppingTable = a ? a : "";
  switch (action) {
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_PRAGMA: return SQLITE_DENY;
  case SQLITE_READ:
  case SQLITE_SELECT: return dbc::authorizeRead(action, a, b, view);
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_DROP_TRIGGER:
  case SQLITE_CREATE_TEMP_TRIGGER:
  case SQLITE_DROP_TEMP_TRIGGER:
    if (a && std::strncmp(a, "ora$", 4) == 0 &&
        !(action == SQLITE_DROP_TRIGGER && b && s->droppingTable == b))
      return SQLITE_DENY;
    break;
  case SQLITE_INSERT:
  case SQLITE_UPDATE:
  case SQLITE_DELETE:
    // The dictionary's administrators may write its rows (a row count
    // kept up to date by hand, for one).
    if (a && strncasecmp(a, "SYS.", 4) == 0 && !OraIsAdmin(s->ora)) return SQLITE_DENY;
    break;
  case SQLITE_CREATE_TABLE:
  case SQLITE_CREATE_INDEX:
  case SQLITE_CREATE_VIEW:
  case SQLITE_DROP_TABLE:
  case SQLITE_DROP_INDEX:
  case SQLITE_DROP_VIEW:
  case SQLITE_ALTER_TABLE:
    // The dictionary's tables belong to SYS and are kept by the layer.
    if (a && strncasecmp(a, "SYS.", 4) == 0) return SQLITE_DENY;
    break;
  default: break;
  }
  return SQLITE_OK;
}

// The program's own check of who may reach a database through a link.
std::function<bool(const std::string &, const std::string &)> LinkCheck;

// The text kept for the password of a link to database sid as user.
std::string linkSecret(const std::string &home, const std::string &sid, const std::string &user,
                       const std::string &password) {
  DbPaths other;
  dbc::Database login;
  if (locateDatabase(home.c_str(), sid, other)) login.open(other.login, false, true);
  if (!login.isOpen()) return dbc::hashPassword(password); // a database yet to come: no match
  return dbc::delegatedSecret(login, OraFoldName(user), password);
}

// Whether a link to database sid may log on there as user now.
int linkLogon(const std::string &home, const std::string &sid, const std::string &user,
              const std::string &secret) {
  DbPaths other;
  dbc::Database login;
  if (!locateDatabase(home.c_str(), sid, other) || !login.open(other.login, false, true).ok())
    return ErrNoConnectDescription;
  std::string name = OraFoldName(user);
  if (!dbc::verifyDelegated(login, name, secret)) return ErrLogonDenied;
  if (LinkCheck && !LinkCheck(sid, name)) return ErrPrivileges;
  // A file made by an earlier layer is brought up to this one's forms
  // before the link reads it, as a logon to it would.
  dbc::Database data;
  OraSession dict;
  if (!data.open(other.data, false).ok() || OraDictOpen(data.handle(), &dict) ||
      !dictUpgrade(data).ok())
    return ErrNotAvailable;
  return 0;
}

// Sets (password given) or removes the login of user in the login file at
// path; 0 or an Oracle error number.
int changeLogin(Session &s, const std::string &path, const std::string &user,
                const std::string *password) {
  dbc::Database login;
  dbc::Error e = login.open(path, false);
  if (e.ok()) e = password ? dbc::setLogin(login, user, *password) : dbc::removeLogin(login, user);
  if (e.ok()) return 0;
  return sessionError(s, e, SqlContext{});
}

std::string argText(const char *p, int len) {
  if (!p) return {};
  if (len < 0) return std::string(p);
  return std::string(p, strnlen(p, static_cast<size_t>(len)));
}

} // namespace

std::shared_ptr<Session> sessionFor(const OraCda *area) {
  auto it = Sessions.find(idOf(area));
  return it == Sessions.end() ? nullptr : it->second;
}

Cursor *cursorFor(const OraCda *area) {
  auto it = Cursors.find(idOf(area));
  return it == Cursors.end() ? nullptr : it->second.get();
}

void attachSession(OraCda *area, std::shared_ptr<Session> s) {
  s->id = NextId++;
  stamp(area, s->id);
  Sessions[s->id] = std::move(s);
}

size_t cursorsOf(const Session &s) {
  size_t n = 0;
  for (const auto &[id, c] : Cursors) n += c->session.get() == &s;
  return n;
}

void attachCursor(OraCda *area, std::unique_ptr<Cursor> c) {
  c->id = NextId++;
  stamp(area, c->id);
  Cursors[c->id] = std::move(c);
}

void dropCursor(OraCda *area) {
  Cursors.erase(idOf(area));
  area->ociref = area->ocichk = 0;
}

void dropSession(OraCda *area) {
  uint32_t id = idOf(area);
  for (auto it = Cursors.begin(); it != Cursors.end();) {
    if (it->second->session->id == id)
      it = Cursors.erase(it);
    else
      ++it;
  }
  Sessions.erase(id);
  area->ociref = area->ocichk = 0;
}

void retireSession(OraCda *area) {
  uint32_t id = idOf(area);
  for (auto &[cid, c] : Cursors) {
    if (c->session->id != id) continue;
    if (c->stmt.isPrepared()) c->stmt.reset();
    c->open = c->onRow = false;
    c->dropRowCopy();
    c->retired = true;
  }
  Sessions.erase(id);
  area->ociref = area->ocichk = 0;
}

dbc::Error internalExec(Session &s, const char *sql) {
  s.internal = true;
  dbc::Error e = s.db.exec(sql);
  s.internal = false;
  return e;
}

namespace {

int mapped(Session &s, const dbc::Error &e) { return sessionError(s, e, SqlContext{}); }

// Ends the open transaction (if any) by sql; its savepoints go with it.
int endTransaction(Session &s, const char *sql) {
  dbc::Error e = s.db.inTransaction() ? internalExec(s, sql) : dbc::Error{};
  if (!s.db.inTransaction()) OraForgetSavepoints(&s.ora);
  return e.ok() ? 0 : mapped(s, e);
}

} // namespace

int beginWrite(Session &s) {
  if (s.db.inTransaction()) return 0;
  dbc::Error e = internalExec(s, "BEGIN IMMEDIATE");
  return e.ok() ? 0 : mapped(s, e);
}

int endWrite(Session &s) {
  if (!s.autoCommit) return 0;
  return commitSession(s);
}

int commitSession(Session &s) { return endTransaction(s, "COMMIT"); }

int rollbackSession(Session &s) { return endTransaction(s, "ROLLBACK"); }

} // namespace ora

using namespace ora;

extern "C" int orlon(OraLda *lda, uint8_t *, const char *uid, int uidl, const char *pswd, int pswdl,
                     int) {
  beginCall(lda);
  if (std::shared_ptr<Session> old = sessionFor(lda)) {
    // A second logon on the same area replaces the session; what the
    // old one left uncommitted is rolled back. Its cursors stay until
    // their owners close them, which still succeeds.
    retireSession(lda);
    rollbackSession(*old);
  }
  std::string user = OraFoldName(argText(uid, uidl));
  std::string password = argText(pswd, pswdl);
  const char *sid = std::getenv("ORACLE_SID");
  DbPaths paths;
  LogonFailure = {};
  if (!sid || !locateDatabase(std::getenv("ORACLE_HOME"), sid, paths))
    return fail(lda, ErrNotAvailable);
  // A database whose folder or files this account may not write would fail
  // later, at some write, as if busy: the logon names what is in the way.
  struct stat st;
  if (stat(paths.dir.c_str(), &st) != 0 && errno == ENOENT) return fail(lda, ErrNotAvailable);
  if (std::string why = dbc::accessProblem(paths.dir); !why.empty()) {
    LogonFailure = {ErrFileOpen, why};
    return fail(lda, ErrFileOpen);
  }

  dbc::Database login;
  if (!login.open(paths.login, false, true).ok()) return fail(lda, ErrNotAvailable);
  bool ok = dbc::verifyLogin(login, user, password);
  std::fill(password.begin(), password.end(), '\0');
  login.close();
  if (!ok) return fail(lda, ErrLogonDenied);

  auto s = std::make_shared<Session>();
  if (!s->db.open(paths.data, false).ok() || !s->db.exec("PRAGMA foreign_keys=ON").ok())
    return fail(lda, ErrNotAvailable);
  sqlite3_set_authorizer(s->db.handle(), authorize, s.get());
  // A database link may name another database of this home, and only one.
  std::string home = std::getenv("ORACLE_HOME");
  s->ora.database_path = [home](const std::string &name) {
    DbPaths other;
    return locateDatabase(home.c_str(), name, other) ? other.data : std::string();
  };
  s->ora.link_secret = [home](const std::string &sid, const std::string &u, const std::string &p) {
    return linkSecret(home, sid, u, p);
  };
  s->ora.link_logon = [home](const std::string &sid, const std::string &u,
                             const std::string &secret) { return linkLogon(home, sid, u, secret); };
  // The session owns these callbacks, so the pointer lives as long as they do.
  std::string loginPath = paths.login;
  Session *self = s.get();
  s->ora.set_password = [self, loginPath](const std::string &u, const std::string &p) {
    return changeLogin(*self, loginPath, u, &p);
  };
  s->ora.drop_login = [self, loginPath](const std::string &u) {
    return changeLogin(*self, loginPath, u, nullptr);
  };
  s->ora.function_allowed = [](std::string_view name) { return OracleFunctions.allows(name); };
  s->internal = true;
  int rc = OraDictOpen(s->db.handle(), &s->ora);
  if (rc == 0) rc = OraDictUseUser(s->db.handle(), &s->ora, "\"" + user + "\"");
  if (rc == 0 && !dictUpgrade(s->db).ok()) rc = ErrNotAvailable;
  s->internal = false;
  if (rc) return fail(lda, ErrNotAvailable);
  s->user = user;
  attachSession(lda, std::move(s));
  return 0;
}

extern "C" int ologof(OraLda *lda) {
  beginCall(lda);
  std::shared_ptr<Session> s = sessionFor(lda);
  if (!s) return fail(lda, ErrNotLoggedOn);
  // Logging off commits the open transaction; when that fails the work is
  // rolled back and the session ends all the same.
  int rc = commitSession(*s);
  if (rc) rollbackSession(*s);
  s.reset();
  dropSession(lda);
  return rc ? fail(lda, rc) : 0;
}

namespace {

template <class F> int onSession(OraLda *lda, F f) {
  beginCall(lda);
  std::shared_ptr<Session> s = sessionFor(lda);
  if (!s) return fail(lda, ErrNotLoggedOn);
  int rc = f(*s);
  return rc ? fail(lda, rc) : 0;
}

} // namespace

extern "C" int ocon(OraLda *lda) {
  return onSession(lda, [](Session &s) {
    s.autoCommit = true;
    return 0;
  });
}

extern "C" int ocof(OraLda *lda) {
  return onSession(lda, [](Session &s) {
    s.autoCommit = false;
    return 0;
  });
}

extern "C" int ocom(OraLda *lda) { return onSession(lda, commitSession); }

extern "C" int orol(OraLda *lda) { return onSession(lda, rollbackSession); }

extern "C" int oerhms(OraLda *lda, int16_t rcode, char *buf, int bufsiz) {
  if (lda) beginCall(lda);
  if (!buf || bufsiz < 1) return 0;
  // The detail belongs to the session of the area (a logon or a cursor area).
  std::shared_ptr<Session> s = lda ? sessionFor(lda) : nullptr;
  if (!s && lda)
    if (Cursor *c = cursorFor(lda)) s = c->session;
  const int code = static_cast<uint16_t>(rcode);
  std::string t = (!s && code == LogonFailure.code ? errorWithDetail(code, LogonFailure.detail)
                                                   : errorText(s.get(), code)) +
                  "\n";
  size_t n =
      t.size() < static_cast<size_t>(bufsiz) - 1 ? t.size() : static_cast<size_t>(bufsiz) - 1;
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

void OraSetLinkCheck(std::function<bool(const std::string &, const std::string &)> check) {
  ora::LinkCheck = std::move(check);
}

void OraSetInterruptCheck(int (*check)(void)) { dbc::setInterruptCheck(check); }
