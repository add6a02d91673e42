// Client and server messages, raised through the context's callbacks.
//
// A client message's number holds its severity in bits 8-15 and the
// message's own number in the low byte; a server message's low byte names
// the class of the condition (syntax, unknown object, integrity, ...), so a
// caller may classify by that byte alone. Texts are cut to the structures'
// sizes, always NUL-terminated.
#include "ctint.h"
#include "dialect/batch.h"
#include "dialect/dialect.h"
#include "dbkeysatend.h"
#include "dbtokens.h"

#include <algorithm>
#include <cstring>

namespace ct {

namespace {

// Copies text into a caller's fixed field, cut to fit, NUL-terminated.
CS_INT copyText(char *dst, size_t cap, std::string_view text) {
  // The copy keeps one byte of cap for the NUL, so cap must be at least 1. For example, with cap
  // 256 and a 300-byte text, 255 bytes are copied, dst[255] becomes '\0' and 255 is returned,
  // which is the length without the NUL.
  size_t n = std::min(text.size(), cap - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
  return static_cast<CS_INT>(n);
}

// SQLite's failures as server messages; the first match wins.
const dbc::ErrorRule Rules[] = {
    {SQLITE_ERROR, "Incorrect syntax near the keyword", ServerReservedWord},
    {SQLITE_ERROR, "Incorrect syntax near", ServerSyntax},
    {SQLITE_ERROR, "Explicit value specified for identity field", 584},
    {SQLITE_ERROR, "Divide by zero", ServerDivideByZero},
    {SQLITE_ERROR, "Subquery returned more than 1 value", ServerSubqueryRows},
    {SQLITE_ERROR, "Implicit conversion from datatype", ServerImplicitConversion},
    {SQLITE_ERROR, "Scale error during implicit conversion", ServerScale},
    {SQLITE_ERROR, "Arithmetic overflow occurred.", ServerArithOverflow},
    {SQLITE_ERROR, "Arithmetic overflow", ServerOverflow},
    {SQLITE_ERROR, "would be truncated", ServerTruncation},
    {SQLITE_ERROR, "conversion", ServerConversion},
    {SQLITE_ERROR, "syntax error", ServerSyntax},
    {SQLITE_ERROR, "unrecognized token", ServerSyntax},
    {SQLITE_ERROR, "incomplete input", ServerSyntax},
    {SQLITE_ERROR, NoCandidateKeyText, ServerNoCandidateKey},
    {SQLITE_ERROR, "no such table", ServerNoObject},
    {SQLITE_ERROR, "no such view", ServerNoObject},
    {SQLITE_ERROR, "no such index", ServerNoObject},
    {SQLITE_ERROR, "no such column", ServerNoColumn},
    {SQLITE_ERROR, "already exists", ServerObjectExists},
    {SQLITE_ERROR, "no such function", ServerNoFunction},
    {SQLITE_ERROR, "wrong number of arguments", ServerNoFunction},
    {SQLITE_AUTH, "is not a valid user in database", ServerNotAUser},
    {SQLITE_AUTH, "permission denied on column", ServerNoColumnPermission},
    {SQLITE_AUTH, "because you do not own it", ServerNotOwner},
    {SQLITE_AUTH, "permission denied, database", ServerStatementPermission},
    {SQLITE_AUTH, "is reserved for the server's own objects", ServerObjectExists},
    {SQLITE_AUTH, "There is already an object named", ServerObjectExists},
    {SQLITE_AUTH, "Incorrect syntax near", ServerSyntax},
    {SQLITE_AUTH, "The permissions cannot be read", ServerGeneral},
    {SQLITE_AUTH, nullptr, ServerNoPermission},
    {SQLITE_ERROR, "not authorized", ServerNoPermission},
    {SQLITE_CONSTRAINT, nullptr, ServerIntegrity},
    {SQLITE_TOOBIG, nullptr, ServerOverflow},
    {SQLITE_RANGE, nullptr, ServerOverflow},
};

// Each server message: its number (with the variant of its text above the
// low 16 bits), severity and text, arguments written %1!, %2!, ... as the
// server writes them. An entry without a text takes its text from the
// caller.
const struct {
  // This is the full id with its variant bits. NumberOf keeps only the low 16 bits that are sent,
  // so several entries may share one sent number.
  ServerMsg number;
  int severity;
  // When left null, messageText falls back to "%1!", so the first argument becomes the whole text.
  // The serverMessage overload that takes an explicit text ignores this field.
  const char *text = nullptr;
} ServerMessages[] = {
    {ServerSyntax, 15, "Incorrect syntax near '%1!'."},
    {ServerSyntaxAtEnd, 15, "Incorrect syntax near the end of the statement."},
    {ServerSyntaxTransactionName, 15, "Incorrect syntax near the transaction name."},
    {ServerSyntaxDboptionUsage, 15, "Usage: sp_dboption dbname, optname, {true | false}"},
    {ServerSyntaxCursorSelect, 15, "A cursor must be declared on a SELECT statement."},
    {ServerSyntaxNoStatements, 15, "The procedure '%1!' has no statements."},
    {ServerSyntaxText, 15, "%1!"},
    {ServerDeclared, 15, "The variable name '%1!' has already been declared."},
    {ServerUndeclared, 15, "Must declare variable '%1!'."},
    {ServerReservedWord, 15},
    {ServerMissingParameter, 16, "Procedure %1! expects parameter %2!, which was not supplied."},
    {ServerNoColumn, 16, "Invalid column name '%1!'."},
    {ServerNoObject, 16, "%1! not found."},
    {ServerNoProcedure, 16, "Stored procedure '%1!' not found."},
    {ServerNestingLimit, 16, "Maximum stored procedure nesting level exceeded (limit %1!)."},
    {ServerNoPermission, 14,
     "%1! permission denied on object '%2!': only its owner or the database owner may change "
     "its permissions."},
    {ServerIntegrity, 14, "The column %1! in table %2! does not allow null values."},
    {ServerSubqueryRows, 16,
     "Subquery returned more than 1 value.  This is illegal when the subquery follows =, !=, "
     "<, <= , >, >=, or when the subquery is used as an expression."},
    {ServerIntegrityOther, 14, "The statement breaks an integrity rule of the table."},
    {ServerCheck, 16, "Check constraint violation occurred, dbname = '%1!', constraint = '%2!'."},
    {ServerForeignKeyUnnamed, 16, "Foreign key constraint violation occurred, dbname = '%1!'."},
    {ServerLockWait, 17,
     "Could not acquire a lock within the specified wait: another session holds the "
     "database. The command has been aborted."},
    {ServerReadOnly, 16, "The database is read only."},
    {ServerFileFailure, 16, "The database file cannot be read or written."},
    {ServerCannotRun, 16, "The command cannot be carried out."},
    {ServerWrongArguments, 16, "The function '%1!' is given the wrong number of arguments."},
    {ServerForeignKey, 16,
     "Foreign key constraint violation occurred, dbname = '%1!', table name = '%2!'."},
    {ServerDependentForeignKey, 16,
     "Dependent foreign key constraint violation in a referential integrity constraint. "
     "dbname = '%1!', table name = '%2!'."},
    {ServerScale, 16},
    {ServerImplicitConversion, 16,
     "Implicit conversion from datatype '%1!' to '%2!' is not allowed.  Use the CONVERT "
     "function to run this query."},
    {ServerStatementPermission, 14, "%1! permission denied, database %2!, owner dbo."},
    {ServerNoPermissionOn, 14, "%1! permission denied on object %2!, database %3!, owner %4!."},
    {ServerNoColumnPermission, 14,
     "%1! permission denied on column %2! of object %3!, database %4!, owner %5!."},
    {ServerNoCandidateKey, 16},
    {ServerConstraintNotMade, 16, "Could not create constraint. See previous errors."},
    {ServerNoSpace, 17,
     "Can't allocate space for object in database '%1!' because 'default' segment is "
     "full/has no free extents. If you ran out of space in syslogs, dump the transaction log. "
     "Otherwise, use ALTER DATABASE to increase the size of the segment."},
    {ServerOverflow, 16, "The value is too long for the server."},
    {ServerOverflowParameter, 16, "A parameter value is too long for the server."},
    {ServerConversion, 16},
    {ServerCursorNotOnRow, 16, "The cursor '%1!' is not open on a row."},
    {ServerNoTransaction, 16, "SAVE TRANSACTION needs an open transaction and a name."},
    {ServerUnknownDatabase, 11,
     "Attempt to locate entry in sysdatabases for database '%1!' by name failed - no entry "
     "found under that name."},
    {ServerNoTextDatabase, 11, "The database of the text pointer is gone."},
    {ServerNoDatabaseForOption, 11, "No such database -- run sp_helpdb to list databases."},
    {ServerObjectExists, 16, "There is already an object named '%1!' in the database."},
    {ServerReservedName, 16, "The name '%1!' is reserved for the server's own objects."},
    {ServerDynamicUnknown, 16, "The dynamic statement '%1!' is not prepared."},
    {ServerDynamicExists, 16, "A dynamic statement named '%1!' is already prepared."},
    {ServerGeneral, 16},
    {ServerArithOverflow, 16},
    {ServerAborted, 16, "Command has been aborted."},
    {ServerPermissionsUnread, 16, "The permissions cannot be read."},
    {ServerPermissionsUnrecorded, 16, "The permissions cannot be recorded."},
    {ServerTransactionNotBegun, 16, "The transaction cannot begin."},
    {ServerSavepointNotMade, 16, "The savepoint cannot be made."},
    {ServerOptionNotSet, 16, "The option cannot be set."},
    {ServerSendDataNoDescriptor, 16, "The send-data command has no descriptor."},
    {ServerProcedureDamaged, 16, "The text of procedure '%1!' is damaged."},
    {ServerDivideByZero, 16},
    {ServerCannotDrop, 11,
     "Cannot drop the procedure '%1!', because it does not exist in the system catalog."},
    {ServerNotOwner, 16, "Cannot drop the %1! '%2!', because you do not own it."},
    {ServerUnmatchedEnd, 16,
     "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {ServerUnmatchedRollback, 16,
     "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {ServerLoginFailed, 14, "Login failed."},
    {ServerNoSuchUser, 16, "There is no such user or group '%1!' in database '%2!'."},
    {ServerPermissionMisfit, 16, "The permission does not apply to %1!."},
    {ServerPermissionMisfitColumns, 16, "The permission does not apply to %1! with a column list."},
    {ServerContextChange, 10, "Changed database context to '%1!'."},
    {ServerTextNoRow, 16, "The text pointer names no row this session fetched."},
    {ServerTextLength, 16, "The data sent (%1! bytes) does not match total_txtlen (%2!)."},
    {ServerTextRowGone, 16, "The row of the text pointer no longer exists."},
    {ServerLoopLimit, 16,
     "A loop went round more than %1! times; the batch or procedure is stopped."},
    {ServerCursorNotForUpdate, 16, "The cursor '%1!' was not declared for update."},
    {ServerCursorOtherTable, 16, "The table '%1!' is not the table of cursor '%2!'."},
    {ServerTooManyArguments, 16, "Procedure %1! has too many arguments specified."},
    {ServerNotAParameter, 16, "%1! is not a parameter for procedure %2!."},
    {ServerTruncation, 16},
    {ServerNotAUser, 14, "Server user id is not a valid user in database '%1!'."},
    {ServerNoFunction, 16, "Function '%1!' not found."},
    {ServerDuplicateIndexKey, 14,
     "Attempt to insert duplicate key row in object '%1!' with unique index '%2!'."},
    {ServerDuplicateKey, 14,
     "Attempt to insert duplicate key row in object '%1!' with a PRIMARY KEY or UNIQUE "
     "constraint."},
};

// Strips the variant. For example, an id of (2 << 16) | 156 gives 156, the number that is sent and
// that severityOf and endsOf compare.
constexpr int NumberOf(int id) { return id & 0xffff; }

// What an error ends besides its statement, under the server's defaults
// (arithabort arith_overflow on, numeric_truncation on).
enum class Ends { Statement, Batch, Transaction };

// The messages whose rule is the server's own; any other ends its batch
// from level 17 up, else its statement alone.
const struct {
  // Compared through NumberOf, so one entry covers every variant of its number.
  int number;
  // These three outcomes are what serverMessage turns into the endsBatch and endsTransaction
  // flags.
  Ends ends;
} MessageEnds[] = {
    // A batch that does not parse or compile does not run on: its syntax,
    // its variables, the objects, columns and functions it names.
    {ServerSyntax, Ends::Batch},
    {ServerReservedWord, Ends::Batch},
    {ServerDeclared, Ends::Batch},
    {ServerUndeclared, Ends::Batch},
    {ServerNoObject, Ends::Batch},
    {ServerNoColumn, Ends::Batch},
    {ServerNoFunction, Ends::Batch},
    // Conversions a value does not allow.
    {ServerImplicitConversion, Ends::Batch},
    {ServerConversion, Ends::Batch},
    // An arithmetic overflow or a division by zero, also in a conversion,
    // rolls back the open transaction and ends the batch.
    {ServerOverflow, Ends::Transaction},
    {ServerArithOverflow, Ends::Transaction},
    {ServerDivideByZero, Ends::Transaction},
    // A loss of scale ends its statement only.
    {ServerScale, Ends::Statement},
    // Keys, constraints and permissions end their statement.
    {ServerDuplicateIndexKey, Ends::Statement},
    {ServerDuplicateKey, Ends::Statement},
    {ServerIntegrity, Ends::Statement},
    {ServerForeignKey, Ends::Statement},
    {ServerDependentForeignKey, Ends::Statement},
    {ServerCheck, Ends::Statement},
    {ServerNoPermission, Ends::Statement},
    {ServerNoColumnPermission, Ends::Statement},
    // Calls nested past the bound, and the layer's bound on a loop, stop
    // the batch or procedure.
    {ServerNestingLimit, Ends::Batch},
    {ServerLoopLimit, Ends::Batch},
};

// Expects number already cut to its low 16 bits, as the ServerMsg overloads of serverMessage pass
// it.
Ends endsOf(int number, int severity) {
  // The first entry whose number matches decides.
  for (const auto &m : MessageEnds)
    if (NumberOf(m.number) == number) return m.ends;
  // Unlisted numbers follow their severity. ServerLockWait and ServerNoSpace, both at 17, end the
  // batch, while a 16 such as ServerReadOnly ends its statement only.
  return severity >= 17 ? Ends::Batch : Ends::Statement;
}

// Both sides are cut to 16 bits, so a variant takes the severity of the first entry carrying its
// number.
int severityOf(int number) {
  for (const auto &s : ServerMessages)
    if (NumberOf(s.number) == NumberOf(number)) return s.severity;
  // A number found in no entry gets 16, which endsOf treats as ending the statement only, unless
  // MessageEnds lists that number.
  return 16;
}

// A duplicate key: 2627 when a PRIMARY KEY or UNIQUE constraint of the
// table refused it, 2601 when a unique index did. SQLite names the columns
// ("UNIQUE constraint failed: t.a, t.b"); the table's indexes on exactly
// those columns tell which.
void duplicateKey(CS_CONNECTION *con, const dbc::Error &e) {
  // The text after this prefix lists table.column pairs, e.g. "t.a, t.b" from "UNIQUE constraint
  // failed: t.a, t.b".
  static const std::string_view prefix = "constraint failed: ";
  size_t at = e.message.find(prefix);
  std::string table, index;
  std::vector<std::string> cols;
  if (at != std::string::npos) {
    std::string rest = e.message.substr(at + prefix.size());
    // Walks the list split at ", ". For "t.a, t.b" the parts are "t.a" and "t.b", giving table "t"
    // and cols {"a", "b"}. A part without a dot adds nothing.
    for (size_t p = 0; p <= rest.size();) {
      size_t comma = rest.find(", ", p);
      std::string part = rest.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
      size_t dot = part.rfind('.');
      if (dot != std::string::npos) {
        // Each part overwrites table, so the last part's table is kept. The columns are lowered to
        // compare with the lower(name) of the index query below.
        table = part.substr(0, dot);
        cols.push_back(AsciiLower(part.substr(dot + 1)));
      }
      if (comma == std::string::npos) break;
      p = comma + 2;
    }
  }
  // A PRIMARY KEY failure needs no lookup and always gives the constraint message.
  bool constraint = e.code == SQLITE_CONSTRAINT_PRIMARYKEY;
  // With no table found in the text, or no current database, the lookup is skipped and the index
  // message goes out with an empty index name.
  if (!constraint && !table.empty() && con->cur) {
    bool saved = con->internal;
    // The catalog queries run as the layer's own rather than as client statements; the previous
    // flag is put back once they finish.
    con->internal = true;
    sqlite3 *db = con->db().handle();
    std::vector<std::pair<std::string, std::string>> indexes; // name, origin
    // Only unique indexes can refuse a duplicate. Their origin is SQLite's record of how each
    // index was made: 'c' for CREATE INDEX, 'u' for a UNIQUE constraint, 'pk' for a primary key.
    dbc::query(db, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\"", {table},
               [&](dbc::Statement &st) {
                 indexes.emplace_back(std::string(st.text(0)), std::string(st.text(1)));
               });
    for (const auto &[name, origin] : indexes) {
      std::vector<std::string> on;
      dbc::query(db, "SELECT lower(name) FROM pragma_index_info(?1) ORDER BY seqno", {name},
                 [&](dbc::Statement &st) { on.emplace_back(st.text(0)); });
      // The columns must match in number and in order, so an index on (b, a) does not match cols
      // {"a", "b"}.
      if (on != cols) continue;
      // Any origin other than CREATE INDEX counts as a constraint. A UNIQUE constraint's index
      // therefore gives the constraint message, and a created unique index gives the index
      // message.
      constraint = origin != "c";
      // The first matching index ends the search, and its name fills the index message.
      index = name;
      break;
    }
    con->internal = saved;
  }
  // The constraint message takes only the table; the index message takes the table and the index
  // name.
  if (constraint)
    serverMessage(con, ServerDuplicateKey, {table});
  else
    serverMessage(con, ServerDuplicateIndexKey, {table, index});
}

} // namespace

void clientMessage(CS_CONTEXT *ctx, CS_CONNECTION *con, int severity, int number,
                   std::string_view text) {
  // A call that gives only a connection reports through that connection's context. When neither
  // gives a callback, the message is dropped.
  if (!ctx && con) ctx = con->ctx;
  if (!ctx || !ctx->clientCb) return;
  CS_CLIENTMSG m;
  std::memset(&m, 0, sizeof m);
  m.severity = severity;
  // For example, severity 1 and number 3 give 0x0103. Bits of number above the low byte are
  // dropped, so 0x1ff and 0xff look alike.
  m.msgnumber = ((severity & 0xff) << 8) | (number & 0xff);
  m.msgstringlen = copyText(m.msgstring, sizeof m.msgstring, text);
  ctx->clientCb(ctx, con, &m);
}

void serverMessage(CS_CONNECTION *con, int number, int severity, std::string_view text) {
  // Only messages above severity 10 count as errors. An informational one, such as
  // ServerContextChange at 10, still reaches the callback but leaves the error state alone.
  if (con && severity > 10) {
    con->lastError = number;
    con->errorRaised = true;
    Ends ends = endsOf(number, severity);
    // The flags are only ever set here, never cleared, so one batch-ending error among
    // statement-ending ones still ends the batch. A Transaction end also sets endsBatch, since it
    // is not Statement.
    con->endsBatch = con->endsBatch || ends != Ends::Statement;
    con->endsTransaction = con->endsTransaction || ends == Ends::Transaction;
  }
  // The error state above is recorded even when no server callback is installed.
  if (!con || !con->ctx || !con->ctx->serverCb) return;
  CS_SERVERMSG m;
  std::memset(&m, 0, sizeof m);
  m.msgnumber = number;
  m.severity = severity;
  // State and line are always 1; no position within the batch is reported.
  m.state = 1;
  m.line = 1;
  m.textlen = copyText(m.text, sizeof m.text, text);
  con->ctx->serverCb(con->ctx, con, &m);
}

std::string messageText(ServerMsg id, std::initializer_list<std::string_view> args) {
  // Matches the full id, variant included, so each variant keeps its own text. The loop does not
  // stop, so the last match wins.
  const char *text = nullptr;
  for (const auto &s : ServerMessages)
    if (s.number == id) text = s.text;
  // A missing entry or a null text falls back to "%1!", making the first argument the whole
  // message.
  std::string_view t = text ? text : "%1!";
  std::string out;
  for (size_t i = 0; i < t.size(); i++) {
    // The digit after '%' picks the argument: '1' gives 0 and '2' gives 1. Only one digit is read,
    // so at most nine arguments are reachable. At the text's last character n is args.size(), so
    // no argument is taken.
    size_t n = i + 1 < t.size() ? static_cast<size_t>(t[i + 1] - '1') : args.size();
    // A placeholder is replaced only when its argument exists and '!' stands two characters on.
    // For example, "Invalid column name '%1!'." with {"x"} gives "Invalid column name 'x'.", while
    // with no arguments "%1!" stays as written.
    if (t[i] == '%' && n < args.size() && i + 2 < t.size() && t[i + 2] == '!') {
      out += args.begin()[n];
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Severity comes from the table, and the text from its template filled with args.
void serverMessage(CS_CONNECTION *con, ServerMsg id, std::initializer_list<std::string_view> args) {
  serverMessage(con, NumberOf(id), severityOf(id), messageText(id, args));
}

// The caller's text replaces the template, while the severity still comes from the table.
// sqliteMessage uses this for the permission message.
void serverMessage(CS_CONNECTION *con, ServerMsg number, std::string_view text) {
  serverMessage(con, NumberOf(number), severityOf(number), text);
}

// Returns ids in table order, variants included, one for each entry.
std::vector<ServerMsg> serverMessageIds() {
  std::vector<ServerMsg> ids;
  for (const auto &m : ServerMessages) ids.push_back(m.number);
  return ids;
}

namespace {

// Whether a failure's text is SQLite's own (the dialect's functions fail
// with the server's texts).
bool sqliteWords(std::string_view text) {
  // Any of these substrings marks the text as SQLite's, so sqliteMessage rewrites it. The search
  // is case-sensitive, which is why both "sqlite" and "SQLite" are listed.
  for (std::string_view w : {"no such table",
                             "no such column",
                             "no such function",
                             "no such view",
                             "no such index",
                             "no such savepoint",
                             "no such collation",
                             "syntax error",
                             "unrecognized token",
                             "incomplete input",
                             "already exists",
                             "wrong number of arguments",
                             "not authorized",
                             "constraint failed",
                             "is locked",
                             "too big",
                             "out of range",
                             "SQL logic error",
                             "foreign key mismatch",
                             "readonly",
                             "disk I/O",
                             "malformed",
                             "unable to open",
                             "misuse",
                             "sqlite",
                             "SQLite",
                             "interrupted",
                             "datatype mismatch",
                             "out of memory",
                             "not an error",
                             "abort due to",
                             "unknown error"})
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// The text after "prefix" in text up to its end, unquoted; its part after
// the last dot when lastPart is set.
std::string namedIn(std::string_view text, std::string_view prefix, bool lastPart = false) {
  // When the prefix is absent the name is empty; otherwise it runs up to the first space after the
  // prefix.
  size_t at = text.find(prefix);
  std::string name(at == std::string_view::npos ? "" : text.substr(at + prefix.size()));
  if (size_t end = name.find(' '); end != std::string::npos) name.resize(end);
  std::string out;
  // Quote characters are dropped wherever they stand, so "[dbo].[t]" becomes "dbo.t".
  for (char c : name)
    if (c != '"' && c != '[' && c != ']' && c != '`') out += c;
  // Only a leading "main." is removed. For example, "no such column: main.t.a" gives "t.a", and
  // with lastPart gives "a".
  if (out.compare(0, 5, "main.") == 0) out.erase(0, 5);
  if (size_t dot = out.rfind('.'); lastPart && dot != std::string::npos) out.erase(0, dot + 1);
  return out;
}

} // namespace

// The checks by code run before any text rule, in this order. An extended code keeps its primary
// code in the low byte, hence the & 0xff.
void sqliteMessage(CS_CONNECTION *con, const dbc::Error &e) {
  // A statement ended by the program's interrupt check (a cancel, or the
  // end of the session) is aborted, as the server says it.
  if ((e.code & 0xff) == SQLITE_INTERRUPT) {
    serverMessage(con, ServerAborted, {});
    return;
  }
  // A database, or the session's temporary tables, at its bound.
  if ((e.code & 0xff) == SQLITE_FULL) {
    // The message names the session's current database.
    serverMessage(con, ServerNoSpace, {con->current});
    return;
  }
  // Only these two key codes go to duplicateKey. Other constraint codes go through the rules to
  // the integrity messages below.
  if (e.code == SQLITE_CONSTRAINT_UNIQUE || e.code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    duplicateKey(con, e);
    return;
  }
  // A busy file and a locked table both give the same lock-wait message. Its severity of 17 ends
  // the batch.
  if ((e.code & 0xff) == SQLITE_BUSY || (e.code & 0xff) == SQLITE_LOCKED) {
    serverMessage(con, ServerLockWait, {});
    return;
  }
  // The first rule whose code and text both match gives the number, and ServerGeneral is used when
  // none does.
  int number = dbc::mapError(Rules, sizeof Rules / sizeof Rules[0], e, ServerGeneral);
  // A text without SQLite's words comes from the dialect in the server's own words, so it goes out
  // unchanged under the mapped number.
  if (!sqliteWords(e.message)) {
    serverMessage(con, number, severityOf(number), e.message);
    // A failed candidate key is followed by a second message saying the constraint was not made.
    if (number == ServerNoCandidateKey) serverMessage(con, ServerConstraintNotMade, {});
    return;
  }
  // SQLite's words never reach a client: the server's message instead.
  const std::string &m = e.message;
  // Empty without a connection. It fills the dbname argument of the check and foreign key
  // messages.
  const std::string db = con ? con->current : std::string();
  switch (number) {
  case ServerSyntax:
    // A text with near "foo" gives the token foo. Otherwise an unrecognized token is named, and
    // anything else, such as incomplete input, reads as the end of the statement.
    if (m.find("near \"") != std::string::npos) {
      size_t at = m.find("near \"") + 6, end = m.find('"', at);
      return serverMessage(con, ServerSyntax, {m.substr(at, end - at)});
    }
    if (m.find("unrecognized token: ") != std::string::npos)
      return serverMessage(con, ServerSyntax, {namedIn(m, "unrecognized token: ")});
    return serverMessage(con, ServerSyntaxAtEnd, {});
  case ServerNoObject: {
    // The prefix follows the kind the text names, with table as the fallback.
    std::string_view prefix = m.find("no such view") != std::string::npos    ? "no such view: "
                              : m.find("no such index") != std::string::npos ? "no such index: "
                                                                             : "no such table: ";
    // (A view's table is named with the view's database, the current one.)
    std::string name = namedIn(m, prefix);
    // Strips the current database as a qualifier. With current "pubs", "pubs.t" becomes "t", while
    // "pubs" alone and "other.t" stay unchanged.
    if (!db.empty() && name.size() > db.size() && name.compare(0, db.size(), db) == 0 &&
        name[db.size()] == '.')
      name.erase(0, db.size() + 1);
    return serverMessage(con, ServerNoObject, {name});
  }
  case ServerNoColumn:
    return serverMessage(con, ServerNoColumn, {namedIn(m, "no such column: ", true)});
  case ServerObjectExists: {
    std::string name;
    // The text begins with the object's kind, e.g. "table t already exists" gives "t". A text that
    // begins with none of the kinds leaves the name empty.
    for (std::string_view kind : {"table ", "index ", "view ", "trigger "})
      if (m.compare(0, kind.size(), kind) == 0) name = namedIn(m, kind);
    return serverMessage(con, ServerObjectExists, {name});
  }
  case ServerNoFunction:
    // Argument-count failures share this rule but get their own message, naming what follows "to
    // function " up to the next space.
    if (m.find("wrong number of arguments") != std::string::npos)
      return serverMessage(con, ServerWrongArguments, {namedIn(m, "to function ")});
    return serverMessage(con, ServerNoFunction, {namedIn(m, "no such function: ")});
  case ServerIntegrity: {
    // The part "t.c" splits into column "c" and table "t", passed in the order the template uses
    // them. Without a dot the table is empty.
    if (e.code == SQLITE_CONSTRAINT_NOTNULL) {
      std::string column = namedIn(m, "constraint failed: ");
      size_t dot = column.rfind('.');
      std::string table = dot == std::string::npos ? "" : column.substr(0, dot);
      return serverMessage(con, ServerIntegrity,
                           {dot == std::string::npos ? column : column.substr(dot + 1), table});
    }
    // The constraint's name is the text after the prefix, up to its first space.
    if (e.code == SQLITE_CONSTRAINT_CHECK)
      return serverMessage(con, ServerCheck, {db, namedIn(m, "constraint failed: ")});
    // The statement's table is unknown here; statementMessage parses it when it has the
    // statement's text.
    if (e.code == SQLITE_CONSTRAINT_FOREIGNKEY)
      return serverMessage(con, ServerForeignKeyUnnamed, {db});
    return serverMessage(con, ServerIntegrityOther, {});
  }
  case ServerNoPermission:
    // A fixed text is used because the template's object names are not in SQLite's text.
    return serverMessage(con, ServerNoPermission, "Permission denied on the object.");
  case ServerOverflow: return serverMessage(con, ServerOverflow, {});
  default: break;
  }
  // Any other number whose text holds SQLite's words falls back on the primary code: read-only, a
  // file failure, or the general cannot-run message.
  switch (e.code & 0xff) {
  case SQLITE_READONLY: return serverMessage(con, ServerReadOnly, {});
  case SQLITE_IOERR:
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
  case SQLITE_FULL:
  case SQLITE_CANTOPEN: return serverMessage(con, ServerFileFailure, {});
  default: return serverMessage(con, ServerCannotRun, {});
  }
}

bool rerunKeysAtEnd(CS_CONNECTION *con, sqlite3_stmt *h,
                    const std::function<int(dbc::Statement &)> &bind, int64_t &changes) {
  sqlite3 *db = sqlite3_db_handle(h);
  // The first failure is captured before the reset and the rerun, which may leave a different
  // error on the connection.
  const dbc::Error first = errorOf(db);
  // Only a unique or primary key failure is run again. Any other failure is reported as it is, and
  // false is returned.
  if (first.code != SQLITE_CONSTRAINT_UNIQUE && first.code != SQLITE_CONSTRAINT_PRIMARYKEY) {
    statementMessage(con, h);
    return false;
  }
  // Ends the failed run of the statement before its text is run again.
  sqlite3_reset(h);
  const bool was = con->internal;
  // The callback marks the rerun's own steps as internal, and with own false puts the flag back to
  // what it was before the rerun.
  const dbc::KeysAtEnd again =
      dbc::updateKeysAtEnd(db, sqlite3_sql(h), bind, [&](bool own) { con->internal = own || was; });
  // On success, changes takes the rerun's count and no message is raised.
  if (again.ran && again.error.ok()) {
    changes = again.changes;
    return true;
  }
  // When the rerun never ran, the original failure is reported; when it ran and failed, its own
  // error is reported instead.
  sqliteMessage(con, again.ran ? again.error : first);
  return false;
}

void statementMessage(CS_CONNECTION *con, sqlite3_stmt *h) {
  sqlite3 *db = sqlite3_db_handle(h);
  dbc::Error e = errorOf(db);
  const char *sql = sqlite3_sql(h);
  // Only a foreign key failure needs the statement's text. Any other error, or a statement with no
  // text, goes straight to sqliteMessage.
  if (e.code != SQLITE_CONSTRAINT_FOREIGNKEY || !sql) return sqliteMessage(con, e);
  // The statement as SQLite ran it: INSERT INTO t, UPDATE t, DELETE FROM t,
  // DROP TABLE t (of a parent that has dependent rows).
  std::vector<dbc::Token> t;
  // Blanks and comments are dropped so that token positions count only words, names and
  // punctuation.
  for (const dbc::Token &k : dbc::tokenize(sql, tsql::tokenOptions()))
    if (k.kind != dbc::Token::Blank && k.kind != dbc::Token::Comment) t.push_back(k);
  auto word = [&](size_t i, std::string_view w) {
    return i < t.size() && t[i].kind == dbc::Token::Word && AsciiLower(t[i].text(sql)) == w;
  };
  // The table is the third token after INSERT INTO, DELETE FROM or DROP TABLE, and the second
  // after UPDATE.
  size_t at = word(0, "insert") || word(0, "delete") || word(0, "drop") ? 2 : 1;
  std::string table, schema;
  // Skips any token that is neither a word nor a name, up to the first one that is.
  for (; at < t.size() && t[at].kind != dbc::Token::Word && t[at].kind != dbc::Token::Name; at++) {
  }
  // A dotted name shifts along: "db.t" gives schema "db" and table "t", and "a.b.c" keeps "b" and
  // "c".
  while (at < t.size() && (t[at].kind == dbc::Token::Word || t[at].kind == dbc::Token::Name)) {
    std::string_view x = t[at].text(sql);
    // A Name token loses its first and last characters.
    if (t[at].kind == dbc::Token::Name && x.size() >= 2) x = x.substr(1, x.size() - 2);
    schema = table;
    table = std::string(x);
    if (at + 1 >= t.size() || t[at + 1].text(sql) != ".") break;
    at += 2;
  }
  // An UPDATE broke a parent's key unless its table has keys of its own.
  bool child = word(0, "insert");
  if (word(0, "update")) {
    bool saved = con->internal;
    con->internal = true;
    // An UPDATE counts as the child side when its table has foreign keys of its own. The schema
    // defaults to main.
    dbc::query(db, "SELECT 1 FROM pragma_foreign_key_list(?1, ?2)",
               {table, schema.empty() ? std::string("main") : schema},
               [&](dbc::Statement &) { child = true; });
    con->internal = saved;
  }
  // When no schema is written, the current database stands as dbname.
  serverMessage(con, child ? ServerForeignKey : ServerDependentForeignKey,
                {schema.empty() ? con->current : schema, table});
}

} // namespace ct
