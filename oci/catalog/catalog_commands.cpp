// The dictionary commands: users, views with their column types, synonyms,
// comments and database links, which SQLite has no statement for and which
// live in the SYS tables. Each runs inside a savepoint (OraRunCommand), so a
// command that fails changes nothing; a login it hands to the layer's store
// goes last.
#include "catalog_int.h"
#include "oradict_int.h"
#include "oraerror.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

using namespace oradict;

namespace {

// Oracle's number of the EXECUTE privilege in objauth$.
constexpr int PrivExecute = 12;

// A failure of one of the dictionary's own statements.
int SqlFail(const dbc::Error &e, std::string *message) { return ora::dictionaryError(e, message); }

// Hands the password of user to the layer's login store.
int SetPassword(const OraSession *ses, const std::string &user, const std::string &password) {
  if (password.empty()) return ora::ErrBadPassword;
  if (!ses || !ses->set_password) return ora::ErrPrivileges;
  return ses->set_password(user, password);
}

// Returns the obj# of the first OBJ$ row with this owner and name whose type is in types, or -1
// when none matches. types is pasted into the SQL text as a parenthesised list such as "(2, 4)",
// and every caller here passes a literal. For example, "(5)" finds synonyms, since CreateSynonym
// writes them with type 5.
long long ObjectNumber(sqlite3 *db, long long owner, const std::string &name, const char *types) {
  dbc::Statement q(
      db, std::string("SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1 AND name = ?2 "
                      "AND type IN ") +
              types);
  q.bindAll(owner, name);
  return q.next() ? q.integer(0) : -1;
}

// Runs each statement of c.sqls, then lets the dictionary follow.
int RunStatements(sqlite3 *db, const OraCommand &c, std::string *message) {
  // Stops at the first statement that fails. Statements that already ran are left for the
  // savepoint opened by OraRunCommand to undo.
  for (const std::string &sql : c.sqls) {
    dbc::Error e = dbc::exec(db, sql.c_str());
    if (!e.ok()) return SqlFail(e, message);
  }
  // CatalogSync runs only after every statement has succeeded, and its nonzero result becomes the
  // command's code.
  return CatalogSync(db);
}

int CreateView(sqlite3 *db, const OraCommand &c, std::string *message) {
  const std::string &view = c.name;
  // With replace, the old view is dropped first. IF EXISTS lets the same path also create a view
  // for the first time.
  if (c.replace) {
    dbc::Error e = dbc::exec(db, ("DROP VIEW IF EXISTS " + QuoteIdent(view)).c_str());
    if (!e.ok()) return SqlFail(e, message);
  }
  // c.text is run as given, and the view's name for everything below comes from c.name.
  // CatalogCommand asserts that both are non-empty.
  dbc::Error e = dbc::exec(db, c.text.c_str());
  if (!e.ok()) return SqlFail(e, message);
  // SQLite matches a view's column list against its query only when the
  // view is used; a view whose list does not fit is refused here.
  {
    dbc::Statement use;
    // Preparing a SELECT on the view makes SQLite compare the column list with the query now. Only
    // the prepare's message is kept: text of the form "expected N columns for ..." becomes
    // ErrColumnNameCount with SQLite's text as the detail, and any other prepare error is passed
    // over here.
    std::string why = use.prepare(db, "SELECT * FROM " + QuoteIdent(view)).message;
    if (why.rfind("expected ", 0) == 0 && why.find(" columns for ") != std::string::npos)
      return Fail(message, ora::ErrColumnNameCount, why);
  }
  // The view's column types are rewritten from scratch: rows left by a replaced view are deleted,
  // then one row is inserted per entry of c.column_types with a 1-based position. Two types give
  // positions 1 and 2.
  dbc::Statement del(db, "DELETE FROM \"SYS.VIEWCOL$\" WHERE view = ?1");
  del.bindAll(view);
  if (del.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  dbc::Statement ins(db, "INSERT INTO \"SYS.VIEWCOL$\" VALUES (?1, ?2, ?3)");
  for (size_t i = 0; i < c.column_types.size(); ++i) {
    ins.bindAll(view, i + 1, c.column_types[i]);
    if (ins.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  }
  // The text is written after CatalogSync, and the UPDATE finds its row through the view's OBJ$
  // row of type 4. If no such row matches, the UPDATE changes nothing and still succeeds.
  if (int rc = CatalogSync(db)) return rc;
  // USER_VIEWS shows the query as the statement wrote it.
  size_t dot = view.find('.');
  dbc::Statement text(db, "UPDATE \"SYS.VIEW$\" SET textlength = length(?3), text = ?3 WHERE "
                          "\"obj#\" = (SELECT o.\"obj#\" FROM \"SYS.OBJ$\" o, \"SYS.USER$\" u "
                          "WHERE o.\"owner#\" = u.\"user#\" AND u.name = ?1 AND o.name = ?2 AND "
                          "o.type = 4)");
  text.bindAll(DecodeName(view.substr(0, dot)), DecodeName(view.substr(dot + 1)), c.query);
  // An empty c.query skips the text update and counts as success.
  return c.query.empty() || text.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

// The checks run in order: name, password, login store, then an existing user. So an existing user
// with an empty password gets ErrBadPassword rather than ErrUserConflict. The USER$ row is
// inserted before the password is stored, so a failing SetPassword leaves that row for the
// savepoint to undo.
int CreateUser(sqlite3 *db, const OraSession *ses, const std::string &user,
               const std::string &password) {
  if (!ValidUserName(user)) return ora::ErrMissingUser;
  if (password.empty()) return ora::ErrBadPassword;
  if (!ses || !ses->set_password) return ora::ErrPrivileges;
  if (UserNumber(db, user) >= 0) return ora::ErrUserConflict;
  // The new user# comes from the USER# counter through NextId.
  long long n = NextId(db, "USER#");
  dbc::Statement ins(
      db, "INSERT INTO \"SYS.USER$\" VALUES (?1, ?2, NULL, datetime('now','localtime'))");
  ins.bindAll(n, user);
  if (ins.run() != SQLITE_OK) return ora::ErrRecursive;
  return SetPassword(ses, user, password);
}

// Refuses an unknown user, a protected user and the session's own user before looking at any
// objects. It then collects the user's SQLite tables and views, and refuses without CASCADE if the
// user owns any SQLite objects or any OBJ$ rows.
int DropUser(sqlite3 *db, OraSession *ses, const OraCommand &c, std::string *message) {
  const std::string &user = c.user;
  long long no = UserNumber(db, user);
  if (no < 0) return Fail(message, ora::ErrNoUser);
  if (no <= 1) return Fail(message, ora::ErrPrivileges); // SYS and PUBLIC
  if (user == c.session_user) return Fail(message, ora::ErrUserConnected);
  if (!ses || !ses->drop_login) return Fail(message, ora::ErrPrivileges);
  std::vector<std::pair<std::string, std::string>> objs;
  {
    // Objects are matched by the stored name prefix made of the encoded user plus a dot. For
    // SCOTT, the prefix SCOTT. matches SCOTT.EMP but not SCOTTY.EMP. ORDER BY type = 'table' sorts
    // views (0) before tables (1), so every view is dropped before any table.
    dbc::Statement q(db, "SELECT type, name FROM sqlite_master WHERE type IN ('table','view') AND "
                         "substr(name, 1, length(?1) + 1) = ?1 || '.' ORDER BY type = 'table'");
    q.bindAll(EncodeName(user));
    while (q.next()) objs.emplace_back(ColumnText(q, 0), ColumnText(q, 1));
  }
  // Counts the user's dictionary objects in OBJ$, which may include synonyms, sequences and
  // routines that have no SQLite table.
  long long owned = 0;
  {
    dbc::Statement q(db, "SELECT count(*) FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1");
    q.bindAll(no);
    if (q.next()) owned = q.integer(0);
  }
  // Either kind of object requires CASCADE. A user who owns nothing is dropped without it.
  if ((!objs.empty() || owned) && !c.cascade) return Fail(message, ora::ErrCascadeNeeded);
  // Keys between the user's tables are checked when the transaction ends,
  // when both sides are gone: the order of the drops does not matter.
  if (!dbc::exec(db, "PRAGMA defer_foreign_keys = ON").ok())
    return Fail(message, ora::ErrRecursive);
  for (auto &o : objs) {
    std::string sql = (o.first == "view" ? "DROP VIEW " : "DROP TABLE ") + QuoteIdent(o.second);
    dbc::Error e = dbc::exec(db, sql.c_str());
    if (!e.ok()) return SqlFail(e, message);
  }
  // Each dependent table is cleared through a subquery on OBJ$ by owner, so the OBJ$ rows must be
  // deleted after them; deleting OBJ$ earlier would leave those subqueries matching nothing. The
  // OBJAUTH$ statement also removes grants the user received from others, and USER$ goes last.
  static const char *cleanup[] = {"DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" IN (SELECT \"obj#\" "
                                  "FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.ARGUMENT$\" WHERE \"obj#\" IN (SELECT "
                                  "\"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.PROCEDURE$\" WHERE \"obj#\" IN (SELECT "
                                  "\"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.SOURCE$\" WHERE \"obj#\" IN (SELECT "
                                  "\"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.SEQ$\" WHERE \"obj#\" IN (SELECT "
                                  "\"obj#\" FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.OBJAUTH$\" WHERE \"grantee#\" = ?1 OR "
                                  "\"obj#\" IN (SELECT \"obj#\" FROM \"SYS.OBJ$\" WHERE "
                                  "\"owner#\" = ?1)",
                                  "DELETE FROM \"SYS.OBJ$\" WHERE \"owner#\" = ?1",
                                  "DELETE FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1",
                                  "DELETE FROM \"SYS.USER$\" WHERE \"user#\" = ?1"};
  for (const char *sql : cleanup) {
    dbc::Statement d(db, sql);
    d.bindAll(no);
    if (d.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  }
  // The dictionary is synced only after both the SQLite objects and the SYS rows are gone.
  if (int rc = CatalogSync(db)) return Fail(message, rc);
  // The login goes last: a failure before it leaves the user as it was.
  int rc = ses->drop_login(user);
  // If drop_login fails, its code is returned, and OraRunCommand then keeps none of the drops
  // above.
  return rc ? Fail(message, rc) : 0;
}

// The name must not be taken by an object of type 2 or 4. An existing synonym of the same name is
// reused, with its obj#, only under replace.
int CreateSynonym(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  if (owner < 0) return Fail(message, ora::ErrNoUser);
  if (ObjectNumber(db, owner, c.name, "(2, 4)") >= 0) return Fail(message, ora::ErrNameUsed);
  long long existing = ObjectNumber(db, owner, c.name, "(5)");
  if (existing >= 0 && !c.replace) return Fail(message, ora::ErrNameUsed);
  long long n = existing;
  if (n < 0) {
    n = NextId(db, "OBJ#");
    dbc::Statement ins(
        db, "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, ctime, "
            "mtime, status) VALUES (?1, ?2, ?3, 1, 5, datetime('now','localtime'), "
            "datetime('now','localtime'), 1)");
    ins.bindAll(n, owner, c.name);
    if (ins.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  }
  // The SYN$ row is rewritten in both cases; for a newly numbered object the delete matches
  // nothing.
  dbc::Statement del(db, "DELETE FROM \"SYS.SYN$\" WHERE \"obj#\" = ?1");
  del.bindAll(n);
  del.run();
  dbc::Statement ins(db, "INSERT INTO \"SYS.SYN$\" VALUES (?1, ?2, ?3, ?4)");
  // A synonym of a local object has no node.
  std::optional<std::string> node;
  // A node left without a value is bound as SQL NULL.
  if (!c.target_link.empty()) node = c.target_link;
  ins.bindAll(n, node, c.target_owner, c.target_name);
  return ins.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

// Deletes the rows of object obj from each SYS table named: 0 or
// ORA-00604.
int DeleteObjectRows(sqlite3 *db, long long obj, std::initializer_list<const char *> tables) {
  // Used by DropSynonym and DropSequence. A table with no row for obj still succeeds, because a
  // DELETE that matches nothing is not an error.
  for (const char *table : tables) {
    dbc::Statement d(db, std::string("DELETE FROM \"SYS.") + table + "\" WHERE \"obj#\" = ?1");
    d.bindAll(obj);
    if (d.run() != SQLITE_OK) return ora::ErrRecursive;
  }
  return 0;
}

// An unknown owner and an unknown synonym give the same error. is_public chooses between the
// public and the private form.
int DropSynonym(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  long long n = owner < 0 ? -1 : ObjectNumber(db, owner, c.name, "(5)");
  if (n < 0) return Fail(message, c.is_public ? ora::ErrNoPublicSynonym : ora::ErrNoPrivateSynonym);
  int rc = DeleteObjectRows(db, n, {"SYN$", "OBJ$", "COM$"});
  return rc ? Fail(message, rc) : 0;
}

// Comments attach only to objects of type 2 or 4. A column name is matched case-insensitively
// through upper() on both sides.
int Comment(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  long long obj = owner < 0 ? -1 : ObjectNumber(db, owner, c.name, "(2, 4)");
  if (obj < 0) return Fail(message, ora::ErrNoTable);
  std::optional<long long> colno; // none: the comment is the table's
  if (c.kind == OraCommandKind::CommentColumn) {
    dbc::Statement q(
        db, "SELECT \"col#\" FROM \"SYS.COL$\" WHERE \"obj#\" = ?1 AND upper(name) = upper(?2)");
    q.bindAll(obj, c.column);
    if (!q.next()) return Fail(message, ora::ErrInvalidColumn);
    colno = q.integer(0);
  }
  // col# IS ?2 matches NULL against NULL. With no column, only the object's own comment is
  // replaced; with a column, only that column's comment is replaced.
  dbc::Statement del(db, "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" = ?1 AND \"col#\" IS ?2");
  del.bindAll(obj, colno);
  if (del.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  // An empty text removes the comment: the old row is deleted and no new row is inserted.
  if (c.text.empty()) return 0;
  dbc::Statement ins(db, "INSERT INTO \"SYS.COM$\" VALUES (?1, ?2, ?3)");
  ins.bindAll(obj, colno, c.text);
  return ins.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

// A link name may occur once per owner. link_secret turns the host, user and password into the
// value stored in the password column, so c.password itself is never written. With no callback, or
// an empty result, the command is refused with ErrPrivileges.
int CreateLink(sqlite3 *db, OraSession *ses, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  if (owner < 0) return Fail(message, ora::ErrNoUser);
  dbc::Statement q(db, "SELECT 1 FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
  q.bindAll(owner, c.name);
  if (q.next()) return Fail(message, ora::ErrDuplicateLink);
  std::string secret = ses && ses->link_secret ? ses->link_secret(c.text, c.user, c.password) : "";
  if (secret.empty()) return Fail(message, ora::ErrPrivileges);
  dbc::Statement ins(db, "INSERT INTO \"SYS.LINK$\"(\"owner#\", name, ctime, host, userid, "
                         "password) VALUES (?1, ?2, datetime('now','localtime'), ?3, ?4, ?5)");
  ins.bindAll(owner, c.name, c.text, c.user, secret);
  return ins.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

// Keeps (grant) or removes (revoke) each privilege of c for each grantee.
int GrantOrRevoke(sqlite3 *db, const OraCommand &c, std::string *message) {
  // EXECUTE is a right on procedures and functions, the others on tables.
  bool execute = c.privileges == std::vector<int>{PrivExecute};
  // Only a privilege list that is exactly {EXECUTE} searches types 7 and 8 and reports
  // ErrNoObject. Any other list, including one that mixes EXECUTE with other privileges, searches
  // types 2, 4 and 6.
  long long owner = UserNumber(db, c.owner);
  long long obj =
      owner < 0 ? -1 : ObjectNumber(db, owner, c.name, execute ? "(7, 8)" : "(2, 4, 6)");
  if (obj < 0) return Fail(message, execute ? ora::ErrNoObject : ora::ErrNoTable);
  long long grantor = UserNumber(db, c.session_user);
  // Grantees are handled one after another. An unknown grantee later in the list stops the command
  // after earlier grantees' rows were written, and those rows are kept only if the savepoint is
  // kept.
  for (const std::string &g : c.grantees) {
    long long grantee = UserNumber(db, g);
    if (grantee < 0) return Fail(message, ora::ErrNoUser);
    for (int priv : c.privileges) {
      // Deleting before inserting means a repeated GRANT leaves one row per privilege, not two. It
      // also means a REVOKE of a privilege that was never granted succeeds without error.
      dbc::Statement del(db,
                         "DELETE FROM \"SYS.OBJAUTH$\" WHERE \"obj#\" = ?1 AND \"grantee#\" = ?2 "
                         "AND \"privilege#\" = ?3");
      del.bindAll(obj, grantee, priv);
      if (del.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
      if (c.kind == OraCommandKind::Revoke) continue;
      dbc::Statement ins(db, "INSERT INTO \"SYS.OBJAUTH$\" VALUES (?1, ?2, ?3, ?4)");
      ins.bindAll(obj, grantor, grantee, priv);
      if (ins.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
    }
  }
  return 0;
}

// A sequence: its obj$ row (type 6) and its seq$ row, whose highwater
// holds the first number it gives. The numbers it has given are kept in
// the sequence file (sequences.cpp) under the obj#, which is never reused.
int CreateSequence(sqlite3 *db, const OraCommand &c, std::string *message) {
  // The name must not be taken by an object of type 2, 4, 5 or 6. The new obj# comes from the OBJ#
  // counter, and the SEQ$ row uses the same number.
  long long owner = UserNumber(db, c.owner);
  if (owner < 0) return Fail(message, ora::ErrNoUser);
  if (ObjectNumber(db, owner, c.name, "(2, 4, 5, 6)") >= 0) return Fail(message, ora::ErrNameUsed);
  long long n = NextId(db, "OBJ#");
  dbc::Statement obj(db, "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, "
                         "ctime, mtime, status) VALUES (?1, ?2, ?3, 1, 6, "
                         "datetime('now','localtime'), datetime('now','localtime'), 1)");
  obj.bindAll(n, owner, c.name);
  if (obj.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  const OraSequence &q = c.sequence;
  dbc::Statement seq(db, "INSERT INTO \"SYS.SEQ$\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Parameters 1 and 2 are bound here, 3 and 4 by the loop below, and 5 to 8 one by one after it.
  seq.bindAll(n, q.increment);
  // MINVALUE and MAXVALUE reach past 64-bit integers (10^27): those are
  // written as text, which the NUMBER column keeps as a number.
  int at = 3;
  for (double v : {q.minvalue, q.maxvalue}) {
    // 9e18 is below 2^63 (about 9.22e18), so the cast cannot overflow. Larger magnitudes go to
    // text with 17 significant digits and trailing zeros dropped, so 1e27 is written as 1e+27.
    if (std::fabs(v) < 9e18) {
      seq.bindValue(at++, static_cast<long long>(v));
      continue;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.17g", v);
    seq.bindValue(at++, std::string(b));
  }
  seq.bindValue(5, q.cycle ? 1 : 0);
  seq.bindValue(6, q.order ? 1 : 0);
  seq.bindValue(7, q.cache);
  seq.bindValue(8, q.start);
  return seq.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

// Besides the SEQ$ and OBJ$ rows, the sequence's grants in OBJAUTH$ are removed. An unknown owner
// reports ErrNoSequence.
int DropSequence(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  long long n = owner < 0 ? -1 : ObjectNumber(db, owner, c.name, "(6)");
  if (n < 0) return Fail(message, ora::ErrNoSequence);
  int rc = DeleteObjectRows(db, n, {"SEQ$", "OBJ$", "OBJAUTH$"});
  return rc ? Fail(message, rc) : 0;
}

// The rows of a procedure or function besides its obj$ row.
int DeleteRoutineRows(sqlite3 *db, long long obj) {
  // Leaves OBJ$, OBJAUTH$ and COM$ untouched. CreateRoutine's replace path relies on this to keep
  // the obj#, grants and comments.
  return DeleteObjectRows(db, obj, {"SOURCE$", "ARGUMENT$", "PROCEDURE$"});
}

// One argument$ row: position 0 is a function's result (no name); every
// argument is IN (in_out 0).
int WriteArgument(sqlite3 *db, long long obj, int position, const std::string *name,
                  const std::string &type) {
  // The type is parsed from its declaration. A NUMBER gets length 22 and radix 10; other types
  // take d.size and a NULL radix. Precision and scale are written only when the declaration gives
  // them, otherwise as NULL.
  OraColumnDesc d = OraTypeFromDecl(type);
  bool number = d.type == ORA_NUMBER;
  std::optional<int> precision, scale, radix;
  if (d.hasPrecision) precision = d.precision;
  if (d.hasScale) scale = d.scale;
  if (number) radix = 10;
  std::optional<std::string> argument;
  if (name) argument = *name;
  dbc::Statement ins(db,
                     "INSERT INTO \"SYS.ARGUMENT$\"(\"obj#\", \"procedure$\", \"overload#\", "
                     "position, \"sequence#\", \"level#\", argument, type, \"default#\", in_out, "
                     "length, precision, scale, radix, deflength) VALUES (?1, NULL, 0, ?2, ?3, 0, "
                     "?4, ?5, NULL, 0, ?6, ?7, ?8, ?9, NULL)");
  // sequence# is position + 1. A function's result (position 0) is sequence 1 and its first
  // argument is sequence 2; a procedure's first argument also has position 1 and sequence 2.
  ins.bindAll(obj, position, position + 1, argument, d.type, number ? 22 : d.size, precision, scale,
              radix);
  return ins.run() == SQLITE_OK ? 0 : ora::ErrRecursive;
}

int CreateRoutine(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  if (owner < 0) return Fail(message, ora::ErrNoUser);
  Routine r;
  std::string detail;
  // The text is parsed before any name check, so a text that does not parse fails with
  // ParseRoutine's own code and detail.
  if (int rc = ParseRoutine(c.text, &r, &detail)) return Fail(message, rc, detail);
  if (ObjectNumber(db, owner, c.name, "(2, 4, 5, 6)") >= 0) return Fail(message, ora::ErrNameUsed);
  long long n = ObjectNumber(db, owner, c.name, "(7, 8)");
  if (n >= 0 && !c.replace) return Fail(message, ora::ErrNameUsed);
  int type = r.function ? ORA_OBJ_FUNCTION : ORA_OBJ_PROCEDURE;
  // Under replace, the obj# is kept and its type is rewritten, so a function may replace a
  // procedure of the same name or the other way round. Only the routine's own rows are renewed.
  if (n >= 0) {
    if (int rc = DeleteRoutineRows(db, n)) return Fail(message, rc);
    dbc::Statement up(db, "UPDATE \"SYS.OBJ$\" SET type = ?2, mtime = datetime('now','localtime') "
                          "WHERE \"obj#\" = ?1");
    up.bindAll(n, type);
    if (up.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  } else {
    n = NextId(db, "OBJ#");
    dbc::Statement ins(
        db, "INSERT INTO \"SYS.OBJ$\"(\"obj#\", \"owner#\", name, namespace, type, ctime, "
            "mtime, status) VALUES (?1, ?2, ?3, 1, ?4, datetime('now','localtime'), "
            "datetime('now','localtime'), 1)");
    ins.bindAll(n, owner, c.name, type);
    if (ins.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  }
  dbc::Statement proc(db, "INSERT INTO \"SYS.PROCEDURE$\" VALUES (?1, NULL, ?2, 0)");
  // The stored length is c.text.size(), a count of bytes.
  proc.bindAll(n, static_cast<long long>(c.text.size()));
  if (proc.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  // Arguments are numbered from 1. A function's result, written first, takes position 0.
  int position = 0;
  if (r.function && WriteArgument(db, n, 0, nullptr, r.returns))
    return Fail(message, ora::ErrRecursive);
  for (const RoutineArg &a : r.args)
    if (WriteArgument(db, n, ++position, &a.name, a.type)) return Fail(message, ora::ErrRecursive);
  // The text, a row per line as written.
  int line = 0;
  // The text is split into lines, each keeping its '\n'. "a\nb" gives row 1 "a\n" and row 2 "b",
  // and an empty text gives no rows.
  for (size_t at = 0; at < c.text.size();) {
    size_t nl = c.text.find('\n', at);
    size_t end = nl == std::string::npos ? c.text.size() : nl + 1;
    dbc::Statement ins(db, "INSERT INTO \"SYS.SOURCE$\" VALUES (?1, ?2, ?3)");
    ins.bindAll(n, ++line, c.text.substr(at, end - at));
    if (ins.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
    at = end;
  }
  return 0;
}

int DropRoutine(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  // c.text chooses the kind: "FUNCTION" searches only type 8, and any other text searches type 7.
  long long n =
      owner < 0 ? -1 : ObjectNumber(db, owner, c.name, c.text == "FUNCTION" ? "(8)" : "(7)");
  if (n < 0) return Fail(message, ora::ErrNoObject);
  if (int rc = DeleteRoutineRows(db, n)) return Fail(message, rc);
  // The OBJ$ row is deleted last, after the rows keyed by its obj#.
  for (const char *sql : {"DELETE FROM \"SYS.OBJAUTH$\" WHERE \"obj#\" = ?1",
                          "DELETE FROM \"SYS.COM$\" WHERE \"obj#\" = ?1",
                          "DELETE FROM \"SYS.OBJ$\" WHERE \"obj#\" = ?1"}) {
    dbc::Statement d(db, sql);
    d.bindAll(n);
    if (d.run() != SQLITE_OK) return Fail(message, ora::ErrRecursive);
  }
  return 0;
}

// No check is made on the owner here. An owner or name with no LINK$ row reports ErrNoLink.
int DropLink(sqlite3 *db, const OraCommand &c, std::string *message) {
  long long owner = UserNumber(db, c.owner);
  dbc::Statement q(db, "SELECT 1 FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
  q.bindAll(owner, c.name);
  if (!q.next()) return Fail(message, ora::ErrNoLink);
  dbc::Statement d(db, "DELETE FROM \"SYS.LINK$\" WHERE \"owner#\" = ?1 AND name = ?2");
  d.bindAll(owner, c.name);
  return d.run() == SQLITE_OK ? 0 : Fail(message, ora::ErrRecursive);
}

} // namespace

namespace oradict {

// Each OraCommandKind goes to its handler, and the handlers report failure through message.
// Nothing succeeds without touching the database. None, and any kind not listed, fall through to
// ErrInvalidSql.
int CatalogCommand(sqlite3 *db, OraSession *ses, const OraCommand &c, std::string *message) {
  switch (c.kind) {
  case OraCommandKind::Nothing: return 0;
  case OraCommandKind::Statements: return RunStatements(db, c, message);
  case OraCommandKind::CreateView:
    assert(!c.name.empty() && !c.text.empty());
    return CreateView(db, c, message);
  case OraCommandKind::CreateUser: {
    // CreateUser returns a bare code, so Fail attaches its message here.
    int rc = CreateUser(db, ses, c.user, c.password);
    return rc ? Fail(message, rc) : 0;
  }
  case OraCommandKind::AlterUser: {
    // ALTER USER changes only the password, and only for a user present in USER$.
    if (UserNumber(db, c.user) < 0) return Fail(message, ora::ErrNoUser);
    int rc = SetPassword(ses, c.user, c.password);
    return rc ? Fail(message, rc) : 0;
  }
  case OraCommandKind::DropUser: return DropUser(db, ses, c, message);
  case OraCommandKind::CreateSynonym:
    assert(!c.owner.empty() && !c.name.empty());
    return CreateSynonym(db, c, message);
  case OraCommandKind::DropSynonym: return DropSynonym(db, c, message);
  case OraCommandKind::CommentTable:
  case OraCommandKind::CommentColumn: return Comment(db, c, message);
  case OraCommandKind::CreateLink: return CreateLink(db, ses, c, message);
  case OraCommandKind::DropLink: return DropLink(db, c, message);
  case OraCommandKind::CreateRoutine: return CreateRoutine(db, c, message);
  case OraCommandKind::DropRoutine: return DropRoutine(db, c, message);
  case OraCommandKind::CreateSequence: return CreateSequence(db, c, message);
  case OraCommandKind::DropSequence: return DropSequence(db, c, message);
  case OraCommandKind::Grant:
  case OraCommandKind::Revoke: return GrantOrRevoke(db, c, message);
  case OraCommandKind::None: break;
  }
  return Fail(message, ora::ErrInvalidSql);
}

} // namespace oradict

// Everything CatalogCommand writes happens inside one savepoint. keep() is called only when the
// code is 0; on any nonzero code the savepoint is left without it.
int OraRunCommand(sqlite3 *db, OraSession *session, const OraAdapted &a, std::string *message) {
  const OraCommand &c = a.command;
  // None is refused before a savepoint is opened.
  if (c.kind == OraCommandKind::None) return Fail(message, ora::ErrInvalidSql);
  dbc::Savepoint sp(db);
  if (!sp.ok()) return SqlFail(sp.error(), message);
  int rc = CatalogCommand(db, session, c, message);
  if (rc == 0) sp.keep();
  return rc;
}
