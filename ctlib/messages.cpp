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
    {SQLITE_ERROR, "Divide by zero", ServerDivideByZero},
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
    {ServerSyntax, 15},
    {ServerDeclared, 15},
    {ServerUndeclared, 15},
    {ServerReservedWord, 15},
    {ServerMissingParameter, 16},
    {ServerNoColumn, 16},
    {ServerNoObject, 16},
    {ServerNestingLimit, 16},
    {ServerNoPermission, 14},
    {ServerIntegrity, 14},
    {ServerOverflow, 16},
    {ServerConversion, 16},
    {ServerCursorNotOnRow, 16},
    {ServerNoTransaction, 16},
    {ServerUnknownDatabase, 11},
    {ServerObjectExists, 16},
    {ServerDynamicUnknown, 16},
    {ServerDynamicExists, 16},
    {ServerGeneral, 16},
    {ServerDivideByZero, 16},
    {ServerCannotDrop, 11},
    {ServerUnmatchedEnd, 16},
    {ServerLoginFailed, 14},
    {ServerNoSuchUser, 16},
    {ServerPermissionMisfit, 16},
    {ServerContextChange, 10},
    {ServerTextNoRow, 16},
    {ServerTextLength, 16},
    {ServerTextRowGone, 16},
    {ServerLoopLimit, 16},
    {ServerCursorNotForUpdate, 16},
    {ServerCursorOtherTable, 16},
    {ServerTooManyArguments, 16},
    {ServerNotAParameter, 16},
    {ServerTruncation, 16},
    {ServerNotAUser, 14},
    {ServerNoFunction, 16},
};

int severityOf(int number) {
  for (const auto &s : Severities)
    if (s.number == number) return s.severity;
  return 16;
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
  int number = dbc::mapError(Rules, sizeof Rules / sizeof Rules[0], e, ServerGeneral);
  serverMessage(con, number, severityOf(number), e.message);
}

} // namespace ct
