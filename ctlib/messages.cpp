// Client and server messages, raised through the context's callbacks.
//
// A client message's number holds its severity in bits 8-15 and the
// message's own number in the low byte; a server message's low byte names
// the class of the condition (syntax, unknown object, integrity, ...), so a
// caller may classify by that byte alone. Texts are cut to the structures'
// sizes, always NUL-terminated.
#include "ctint.h"

#include <algorithm>
#include <cstring>

namespace ct {

namespace {

// Copies text into a caller's fixed field, cut to fit, NUL-terminated.
CS_INT copyText(char *dst, size_t cap, std::string_view text) {
  size_t n = std::min(text.size(), cap - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
  return static_cast<CS_INT>(n);
}

// SQLite's failures as server messages; the first match wins.
const dbc::ErrorRule Rules[] = {
    {SQLITE_ERROR, "Incorrect syntax near", ServerSyntax},
    {SQLITE_ERROR, "Explicit value specified for identity field", 584},
    {SQLITE_ERROR, "Divide by zero", ServerDivideByZero},
    {SQLITE_ERROR, "Arithmetic overflow occurred.", ServerArithOverflow},
    {SQLITE_ERROR, "Arithmetic overflow", ServerOverflow},
    {SQLITE_ERROR, "would be truncated", ServerTruncation},
    {SQLITE_ERROR, "conversion", ServerConversion},
    {SQLITE_ERROR, "syntax error", ServerSyntax},
    {SQLITE_ERROR, "unrecognized token", ServerSyntax},
    {SQLITE_ERROR, "incomplete input", ServerSyntax},
    {SQLITE_ERROR, "no such table", ServerNoObject},
    {SQLITE_ERROR, "no such view", ServerNoObject},
    {SQLITE_ERROR, "no such index", ServerNoObject},
    {SQLITE_ERROR, "no such column", ServerNoColumn},
    {SQLITE_ERROR, "already exists", ServerObjectExists},
    {SQLITE_ERROR, "no such function", ServerNoFunction},
    {SQLITE_ERROR, "wrong number of arguments", ServerNoFunction},
    {SQLITE_AUTH, "is not a valid user in database", ServerNotAUser},
    {SQLITE_AUTH, nullptr, ServerNoPermission},
    {SQLITE_ERROR, "not authorized", ServerNoPermission},
    {SQLITE_CONSTRAINT, nullptr, ServerIntegrity},
    {SQLITE_TOOBIG, nullptr, ServerOverflow},
    {SQLITE_RANGE, nullptr, ServerOverflow},
};

// Each server message number and its severity.
const struct {
  ServerMsg number;
  int severity;
} Severities[] = {
    {ServerSyntax, 15},           {ServerDeclared, 15},           {ServerUndeclared, 15},
    {ServerReservedWord, 15},     {ServerMissingParameter, 16},   {ServerNoColumn, 16},
    {ServerNoObject, 16},         {ServerNestingLimit, 16},       {ServerNoPermission, 14},
    {ServerIntegrity, 14},        {ServerOverflow, 16},           {ServerConversion, 16},
    {ServerCursorNotOnRow, 16},   {ServerNoTransaction, 16},      {ServerUnknownDatabase, 11},
    {ServerObjectExists, 16},     {ServerDynamicUnknown, 16},     {ServerDynamicExists, 16},
    {ServerGeneral, 16},          {ServerArithOverflow, 16},      {ServerDivideByZero, 16},
    {ServerCannotDrop, 11},       {ServerUnmatchedEnd, 16},       {ServerLoginFailed, 14},
    {ServerNoSuchUser, 16},       {ServerPermissionMisfit, 16},   {ServerContextChange, 10},
    {ServerTextNoRow, 16},        {ServerTextLength, 16},         {ServerTextRowGone, 16},
    {ServerLoopLimit, 16},        {ServerCursorNotForUpdate, 16}, {ServerCursorOtherTable, 16},
    {ServerTooManyArguments, 16}, {ServerNotAParameter, 16},      {ServerTruncation, 16},
    {ServerNotAUser, 14},         {ServerNoFunction, 16},
};

int severityOf(int number) {
  for (const auto &s : Severities)
    if (s.number == number) return s.severity;
  return 16;
}

// A duplicate key: 2627 when a PRIMARY KEY or UNIQUE constraint of the
// table refused it, 2601 when a unique index did. SQLite names the columns
// ("UNIQUE constraint failed: t.a, t.b"); the table's indexes on exactly
// those columns tell which.
void duplicateKey(CS_CONNECTION *con, const dbc::Error &e) {
  static const std::string_view prefix = "constraint failed: ";
  size_t at = e.message.find(prefix);
  std::string table, index;
  std::vector<std::string> cols;
  if (at != std::string::npos) {
    std::string rest = e.message.substr(at + prefix.size());
    for (size_t p = 0; p <= rest.size();) {
      size_t comma = rest.find(", ", p);
      std::string part = rest.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
      size_t dot = part.rfind('.');
      if (dot != std::string::npos) {
        table = part.substr(0, dot);
        cols.push_back(AsciiLower(part.substr(dot + 1)));
      }
      if (comma == std::string::npos) break;
      p = comma + 2;
    }
  }
  bool constraint = e.code == SQLITE_CONSTRAINT_PRIMARYKEY;
  if (!constraint && !table.empty() && con->cur) {
    bool saved = con->internal;
    con->internal = true;
    sqlite3 *db = con->db().handle();
    std::vector<std::pair<std::string, std::string>> indexes; // name, origin
    dbc::query(db, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\"", {table},
               [&](dbc::Statement &st) {
                 indexes.emplace_back(std::string(st.text(0)), std::string(st.text(1)));
               });
    for (const auto &[name, origin] : indexes) {
      std::vector<std::string> on;
      dbc::query(db, "SELECT lower(name) FROM pragma_index_info(?1) ORDER BY seqno", {name},
                 [&](dbc::Statement &st) { on.emplace_back(st.text(0)); });
      if (on != cols) continue;
      constraint = origin != "c";
      index = name;
      break;
    }
    con->internal = saved;
  }
  if (constraint)
    serverMessage(con, 2627, 14,
                  "Attempt to insert duplicate key row in object '" + table +
                      "' with a PRIMARY KEY or UNIQUE constraint.");
  else
    serverMessage(con, 2601, 14,
                  "Attempt to insert duplicate key row in object '" + table +
                      "' with unique index '" + index + "'.");
}

} // namespace

void clientMessage(CS_CONTEXT *ctx, CS_CONNECTION *con, int severity, int number,
                   std::string_view text) {
  if (!ctx && con) ctx = con->ctx;
  if (!ctx || !ctx->clientCb) return;
  CS_CLIENTMSG m;
  std::memset(&m, 0, sizeof m);
  m.severity = severity;
  m.msgnumber = ((severity & 0xff) << 8) | (number & 0xff);
  m.msgstringlen = copyText(m.msgstring, sizeof m.msgstring, text);
  ctx->clientCb(ctx, con, &m);
}

void serverMessage(CS_CONNECTION *con, int number, int severity, std::string_view text) {
  if (!con || !con->ctx || !con->ctx->serverCb) return;
  CS_SERVERMSG m;
  std::memset(&m, 0, sizeof m);
  m.msgnumber = number;
  m.severity = severity;
  m.state = 1;
  m.line = 1;
  m.textlen = copyText(m.text, sizeof m.text, text);
  con->ctx->serverCb(con->ctx, con, &m);
}

void serverMessage(CS_CONNECTION *con, ServerMsg number, std::string_view text) {
  serverMessage(con, number, severityOf(number), text);
}

void sqliteMessage(CS_CONNECTION *con, const dbc::Error &e) {
  // A statement ended by the program's interrupt check (a cancel, or the
  // end of the session) is aborted, as the server says it.
  if ((e.code & 0xff) == SQLITE_INTERRUPT) {
    serverMessage(con, ServerGeneral, "Command has been aborted.");
    return;
  }
  if (e.code == SQLITE_CONSTRAINT_UNIQUE || e.code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    duplicateKey(con, e);
    return;
  }
  int number = dbc::mapError(Rules, sizeof Rules / sizeof Rules[0], e, ServerGeneral);
  serverMessage(con, number, severityOf(number), e.message);
}

} // namespace ct
