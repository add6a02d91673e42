// Oracle dictionary and SQL dialect over SQLite.
//
// The OCI-shaped client layer hands every statement text to OraAdapt before
// SQLite sees it, runs what comes back, and calls OraDictSync after each DDL
// so that the SYS base tables (obj$, user$, col$, ...) describe the schema.
//
// Storage model: one SQLite file per Oracle database.  Every schema object
// lives in the main database under the name "OWNER.NAME" (the dictionary
// itself under "SYS.OBJ$", ...), each lower-case letter written after a '~'
// so that names differing only in case stay apart in SQLite; the adapted
// text names it that way and keeps the name the client wrote as the alias,
// so column qualifiers work.
// A database link names another database of the data directory and the
// user it logs on as there; it is attached under a schema name of its own,
// never under a client-given path, once that logon holds.
// DATE values are stored as text "YYYY-MM-DD HH:MM:SS".  CHAR(n) values are
// stored blank-padded to n bytes (the layer's triggers pad every value
// written; the adapter pads the literals it sees), and compared with CHAR
// and text literals as Oracle compares them, blank-padded.
// The dictionary views users select (USER_TABLES, ALL_OBJECTS, CAT, ...)
// are SYS views over the SYS tables, each behind a public synonym; a
// dictionary made before one of them gets it when it is opened.
//
// Rights: SYS and SYSTEM create and drop users, public synonyms and links
// and may write the SYS tables; every user creates and drops objects in its
// own schema only.  Reading is not restricted; writing (INSERT, UPDATE,
// DELETE) another user's table needs a grant of that privilege to the
// writer or PUBLIC, kept in SYS.OBJAUTH$ (GRANT and REVOKE by the table's
// owner or an administrator; SELECT is kept too, for what the ALL_ views
// show; other privileges are accepted and not kept).  Passwords are not the
// dictionary's: CREATE USER, ALTER USER and DROP USER hand them to the
// layer's login store through the session's callbacks.
//
// Errors are Oracle error numbers; the text for one comes from
// ora::errorMessage (oraerror.h).
// SQLite errors raised by the functions registered here start with
// "ORA-nnnnn:"; OraErrorFromSqlite maps any SQLite error to a number.
#ifndef ZOR_ORADICT_H
#define ZOR_ORADICT_H

#include "dbcore.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Oracle internal type codes reported by describe and stored in col$.
enum : int {
  ORA_VARCHAR2 = 1,
  ORA_NUMBER = 2,
  ORA_LONG = 8,
  ORA_ROWID = 11,
  ORA_DATE = 12,
  ORA_RAW = 23,
  ORA_LONGRAW = 24,
  ORA_CHAR = 96,
  ORA_MLSLABEL = 106,
};

// Object types of obj$.type.
enum : int {
  ORA_OBJ_INDEX = 1,
  ORA_OBJ_TABLE = 2,
  ORA_OBJ_VIEW = 4,
  ORA_OBJ_SYNONYM = 5,
  ORA_OBJ_SEQUENCE = 6,
  ORA_OBJ_PROCEDURE = 7,
  ORA_OBJ_FUNCTION = 8,
  ORA_OBJ_PACKAGE = 9,
};

// Per-connection settings.  The session must outlive the connection's use
// of the functions registered by OraDictOpen (USER, UID read it).
struct OraSession {
  std::string user; // session user, upper case unless created quoted
  int64_t uid = -1; // user$.user#
  // Maps a database name (from a link's USING text) to its SQLite file, or
  // returns "" when the name is not a database of the data directory.
  std::function<std::string(const std::string &dbname)> database_path;
  // The layer's login store.  CREATE USER and ALTER USER ... IDENTIFIED BY
  // hand it the user and the password as written (quotes removed, case
  // kept); DROP USER removes the login.  Each returns 0 or an Oracle error,
  // which fails the statement.  Without them those statements fail with
  // ORA-01031: a user nobody can log on as is not created.
  std::function<int(const std::string &user, const std::string &password)> set_password;
  std::function<int(const std::string &user)> drop_login;
  // The functions client SQL may call (the layer's allow-list). SQLite
  // evaluates a column's DEFAULT without asking the authorizer, so the
  // adaptation refuses a DEFAULT that calls anything else (ORA-00904). Unset: a
  // DEFAULT calls no function (SYSDATE alone stays allowed).
  std::function<bool(std::string_view name)> function_allowed;
  // Database links log on to the other database as the user of their
  // CONNECT TO clause. link_secret turns that clause's password into the
  // text kept with the link (never the password itself; "" fails the
  // CREATE with ORA-01031); link_logon, when a link is first used in the
  // session, says whether that user may log on to dbname with that text
  // now: 0 or an Oracle error, which fails the statement. Unset: links
  // cannot be created or used (ORA-01031).
  std::function<std::string(const std::string &dbname, const std::string &user,
                            const std::string &password)>
      link_secret;
  std::function<int(const std::string &dbname, const std::string &user, const std::string &secret)>
      link_logon;
  // Link databases attached for the session: the link's name, the schema
  // name given to its database, and the user it logged on as there.
  struct Link {
    std::string name, schema, user;
  };
  std::vector<Link> attached;
  // Sequences: the value each one's last NEXTVAL gave in this session (by
  // obj#, for CURRVAL), and the session's connection to the database's
  // sequence file, where NEXTVAL takes numbers outside the session's
  // transaction (opened at the first NEXTVAL).
  std::map<long long, long long> currval;
  std::shared_ptr<sqlite3> sequence_file;
  // The savepoints of the open transaction, oldest first: each one's name
  // as Oracle knows it and the SQLite savepoint that marks it. Shared by
  // the copies of the session that a procedure runs as.
  struct Savepoints {
    std::vector<std::pair<std::string, std::string>> marks;
    uint64_t made = 0;
  };
  std::shared_ptr<Savepoints> savepoints = std::make_shared<Savepoints>();
};

// A sequence as CREATE SEQUENCE makes it, Oracle's defaults filled in.
struct OraSequence {
  long long increment = 1;
  long long start = 1;
  double minvalue = 1, maxvalue = 1e27;
  bool cycle = false, order = false;
  long long cache = 20; // 0: NOCACHE
};

// What kind of statement the text was; the layer decides deferral, row
// counts, transactions and dictionary upkeep from it.  Commit and Rollback
// are the caller's own transaction calls, Savepoint and RollbackTo too
// (OraSavepoint, OraRollbackTo); Lock takes no lock the layer lacks and
// leaves the transaction as it is; Command is run through OraRunCommand.
enum class OraKind {
  Query,
  Insert,
  Update,
  Delete,
  Ddl,
  Command,
  Commit,
  Rollback,
  Savepoint,
  RollbackTo,
  Lock,
  Plsql,
  Empty
};

// How one select item is described (odescr).
struct OraColumnDesc {
  std::string name; // as Oracle names it: the alias or the item's text
  int type = ORA_VARCHAR2;
  int size = 0;    // DbSize
  int display = 0; // display size
  int precision = 0;
  int scale = 0;
  int nullok = 1;
  // Whether the dictionary's col$ shows a precision and a scale (NULL
  // otherwise): a declared type's reading only.
  bool hasPrecision = false;
  bool hasScale = false;
};

// A dictionary command: what a statement SQLite has no form for asks the
// dictionary to do (OraRunCommand). Each kind reads only the fields named
// beside it.
enum class OraCommandKind {
  None,           // no command
  Nothing,        // accepted, changes nothing (GRANT, REVOKE, ...)
  Statements,     // sqls, run in order, then the dictionary follows
  CreateView,     // replace, name (stored key), text (its CREATE VIEW), column_types, query
  CreateUser,     // user, password
  AlterUser,      // user, password
  DropUser,       // user, cascade, session_user
  CreateSynonym,  // replace, owner, name, target_owner, target_name, target_link
  DropSynonym,    // is_public, owner, name
  CommentTable,   // owner, name, text ("" removes the comment)
  CommentColumn,  // owner, name, column, text
  CreateLink,     // owner ("PUBLIC" for a public link), name, text (the USING text), user, password
  Grant,          // owner, name (the table), privileges, grantees (users or PUBLIC), session_user
  Revoke,         // the same
  DropLink,       // owner, name
  CreateRoutine,  // replace, owner, name, text (from the PROCEDURE or FUNCTION keyword)
  DropRoutine,    // owner, name, text ("PROCEDURE" or "FUNCTION")
  CreateSequence, // owner, name, sequence
  DropSequence,   // owner, name
};
struct OraCommand {
  OraCommandKind kind = OraCommandKind::None;
  bool replace = false;   // CREATE OR REPLACE
  bool is_public = false; // PUBLIC SYNONYM
  bool cascade = false;   // DROP USER ... CASCADE
  // Every member has an initializer, so a command is written with
  // designated initializers naming only what its kind reads.
  std::string owner{}, name{}, column{}, text{};
  std::string user{}, password{}, session_user{};
  std::string target_owner{}, target_name{}, target_link{};
  std::vector<std::string> sqls{};         // Statements
  std::vector<int> privileges{};           // Grant, Revoke: privilege numbers (3, 6, 10)
  std::vector<std::string> grantees{};     // Grant, Revoke
  std::vector<std::string> column_types{}; // CreateView: declared type of each column
  std::string query{};                     // CreateView: its query as the client wrote it
  OraSequence sequence{};                  // CreateSequence
};

// An object grant a statement was allowed by: privilege on owner.name to
// user (or PUBLIC), read from the dictionary tables of schema prefix ("" for
// the session's own database, else a link's).
struct OraGrantUsed {
  std::string prefix, owner, name, user;
  int privilege = 0;
};

// One adapted statement.
struct OraAdapted {
  OraKind kind = OraKind::Empty;
  std::string sql;                  // text for sqlite3_prepare_v2 (may be empty for Command)
  bool for_update = false;          // SELECT ... FOR UPDATE: fetch row by row
  int rowid_column = -1;            // 0-based hidden trailing column holding the row's rowid, or -1
  std::vector<OraColumnDesc> items; // the select list as Oracle would describe it
  // DDL whose work SQLite does in two statements (CREATE TABLE ... AS
  // SELECT: the rows): run by the caller right after sql, in the same
  // transaction and as client SQL; "" when none.
  std::string followup;
  // Dictionary command (CREATE USER, CREATE SYNONYM, COMMENT ON, ...): run
  // by OraRunCommand instead of SQLite; opaque to the caller. Savepoint
  // and RollbackTo: the savepoint's name in command.name.
  OraCommand command;
  // By marker number (":1" is 1): whether the marker's value is set into
  // a text column, where a DATE bound to it is written as Oracle turns a
  // DATE into text (OraDateText).
  std::vector<uint8_t> text_markers;
  // The grants a write on another user's table was allowed by: checked
  // again (OraCheckGrants) before it runs once they may have been revoked.
  std::vector<OraGrantUsed> grants;
};

// A DATE value as the dialect stores it ("YYYY-MM-DD HH:MM:SS"), as Oracle
// writes a DATE where text is due (the session's format, DD-MON-YY) into
// out; false when stored is no such value.
bool OraDateText(std::string_view stored, std::string *out);

// Prepares a connection: creates the dictionary when the file has none,
// registers the Oracle functions and makes LIKE case-sensitive.  Returns 0
// or an Oracle error number.
int OraDictOpen(sqlite3 *db, OraSession *session);

// After the layer has checked a logon: makes user (upper-cased unless in
// double quotes) the session user, adding a user$ row when the dictionary
// has none.  Returns 0 or an Oracle error number (ORA-01017 for a name that
// cannot be a user).
int OraDictUseUser(sqlite3 *db, OraSession *session, std::string_view user);

// True when the session's user administers the dictionary (SYS, SYSTEM):
// it creates and drops users and may write the SYS tables.
bool OraIsAdmin(const OraSession &session);

// Turns one Oracle statement text into what SQLite runs.  Returns 0 or an
// Oracle error number (ORA-00942 unknown table, ORA-02019 unknown link,
// ORA-00900 invalid statement, ORA-00904 for a call of one of the dialect's
// own "ora_" functions, ...); *message then holds the Oracle message text.
int OraAdapt(sqlite3 *db, OraSession *session, std::string_view text, OraAdapted *out,
             std::string *message);

// SAVEPOINT name, in the open transaction of session on db (the caller
// opens one): marks the point, in place of an earlier mark of that name.
// ROLLBACK TO name: undoes what was done since the mark, keeps it and the
// marks before it and the transaction; ORA-01086 (message: its text, the
// name in it) and nothing changed when no such mark is set.
// OraForgetSavepoints: the transaction has ended, and its marks with it.
// Each returns 0 or an Oracle error number.
int OraSavepoint(sqlite3 *db, OraSession *session, const std::string &name, std::string *message);
int OraRollbackTo(sqlite3 *db, OraSession *session, const std::string &name, std::string *message);
void OraForgetSavepoints(OraSession *session);

// Whether every grant a's writes were allowed by still stands: 0, or
// ORA-01031 (insufficient privileges) when one was revoked.
int OraCheckGrants(sqlite3 *db, const OraAdapted &a);

// Runs a dictionary command of an adapted statement.  Returns 0 or an Oracle
// error number with *message.
int OraRunCommand(sqlite3 *db, OraSession *session, const OraAdapted &a, std::string *message);

// Brings the SYS tables in step with the schema after DDL.  Object numbers
// of objects that still exist do not change.  Returns 0 or an Oracle error.
int OraDictSync(sqlite3 *db);

// Describes column i of a prepared adapted statement: the declared type for
// plain column references, else what the adapted select item is.
OraColumnDesc OraDescribe(sqlite3_stmt *stmt, const OraAdapted &a, int i);

// The functions OraDictOpen registers on a connection, for the layer's
// allow-list.
dbc::SqlFunctions OraFunctions();
// The functions of the dialect's exact numbers, registered alike.
dbc::SqlFunctions OraNumberFunctions();

// Oracle's description of a declared type ("NUMBER(8,2)", "VARCHAR2(30)",
// "DATE", "", ...), read case-blind: the one reading that describe, the
// dictionary's col$ rows and the generated length and precision checks
// share, built on the database core's declared-type parsing. No name;
// nullok 1. A type without a size takes Oracle's default where Oracle has
// one (CHAR and RAW 1, MLSLABEL 255); Oracle's DDL refuses VARCHAR2 without
// a length, so such a column (and one with no or an unknown declared type,
// such as an expression column SQLite made) describes as VARCHAR2(4000),
// the widest: nothing it holds reads as cut.
OraColumnDesc OraTypeFromDecl(std::string_view decl);
// NUMBER(p,s) with a known p and s >= 0: values round to s places.
bool OraNumberScaled(const OraColumnDesc &d);
// A NUMBER column of whole values of at most 18 digits (NUMBER(p,s) with
// s <= 0 and p - s <= 18) holds them as SQLite integers; every other
// NUMBER column (FLOAT too) holds the database core's exact stored form
// (dbdeckey.h). Either is fitted by ora_fit(value, precision, scale).
bool OraNumberWhole(const OraColumnDesc &d);
// The SYS dictionary's own tables and views (stored names "SYS.<name>"):
// their NUMBER columns hold SQLite integers, whatever their declared type.
bool OraDictionaryTable(std::string_view stored);

// A name as Oracle folds it: in double quotes it loses them and keeps its
// case, otherwise its ASCII letters are upper-cased.  The logon's name
// (OraLogonName), the dictionary's users and the adapter's identifiers all
// fold this way.
std::string OraFoldName(std::string_view name);

// The constraint behind a constraint error (ORA-00001, ORA-02290,
// ORA-02291, ORA-02292) of a statement writing table (its stored name),
// given SQLite's message: "OWNER.NAME" as Oracle's message names it, or ""
// when the dictionary cannot tell which one it was.
std::string OraConstraintName(sqlite3 *db, int code, std::string_view table,
                              std::string_view sqlite_message);

// Oracle error number for the last SQLite error of db (rc is the result code).
int OraErrorFromSqlite(sqlite3 *db, int rc, std::string *message);

// Row ids: SQLite rowid <-> the file/block/row triple and its 18-character
// text "%08x.%04x.%04x" (block, row, file).  Block is the low 32 bits of
// the rowid, row the next 16, file the top 16.
void OraRowidSplit(int64_t rowid, uint16_t *file, uint32_t *block, uint16_t *row);
std::string OraRowidText(int64_t rowid);
bool OraRowidParse(std::string_view text, int64_t *rowid);

#endif
