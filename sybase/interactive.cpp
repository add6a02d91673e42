// The Sybase agent's interactive test, run by hand at a terminal with
// -inter: after the terminal, root and installation checks it asks for a
// server, a database, a user and a password, logs on with Client-Library on
// the session's own Context and Connection, and lists the database's
// objects page by page.  Its message callbacks print the messages instead
// of collecting them.  Every failure prints its reason and releases what
// was made; a refused user or a failed installation check ends the process
// with status 0.
//
// The password is read with the terminal's echo off, never printed, and
// wiped once the connection has taken it.  Message texts are printed as
// data.
#include <signal.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "instcheck.h"
#include "sybopts.h"

namespace {

const char TestQuery[] = "SELECT name, id FROM sysobjects";

// Room for a terminal line: a server, database, user or password.
constexpr int TestLine = 256;
// An object name of up to 30 characters and its terminator.
constexpr int TestName = 31;

// Prints a message line (a line end added unless the text ends with one)
// and counts the screen lines of 80 columns it takes.
void PrintMessage(const char *source, CS_INT number, const char *text, CS_INT length) {
  std::string line = std::string(source) + "(" + std::to_string(number & 0xff) + "):";
  // The callbacks' texts are arrays of CS_MAX_MSG characters.
  const size_t room = length > 0 && length < CS_MAX_MSG ? static_cast<size_t>(length) : CS_MAX_MSG;
  if (text != nullptr) line.append(text, strnlen(text, room));
  if (line.empty() || line.back() != '\n') line += '\n';
  fputs(line.c_str(), stdout);
  count += static_cast<int>((line.size() - 1) / 80 + 1);
}

// What the test made, released in the reverse order when it ends.
struct TestSession {
  bool initialised = false; // ct_init succeeded
  bool connected = false;   // ct_connect succeeded
  CS_COMMAND *command = nullptr;

  void Release() {
    if (command != nullptr) ct_cmd_drop(command);
    command = nullptr;
    if (connected) ct_close(Connection, CS_UNUSED);
    connected = false;
    if (Connection != nullptr) ct_con_drop(Connection);
    Connection = nullptr;
    if (initialised) ct_exit(Context, CS_UNUSED);
    initialised = false;
    if (Context != nullptr) cs_ctx_drop(Context);
    Context = nullptr;
  }
  // A failed step: its message, then the release.
  void Fail(const std::string &message) {
    fputs(message.c_str(), stdout);
    Release();
  }
  // The end after a cancel: the command's results go first.
  void Cancel(const char *message) {
    if (command != nullptr) ct_cancel(nullptr, command, CS_CANCEL_ALL);
    if (message != nullptr)
      Fail(message);
    else
      Release();
  }
};

// Reads a line after its prompt, counting the prompt's line.
void Ask(const char *prompt, char (&line)[TestLine]) {
  printf("%s", prompt);
  QelReadLine(line, sizeof line, 0);
  count++;
}

} // namespace

CS_RETCODE MsgC(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *msg) {
  if (msg == nullptr) return CS_SUCCEED;
  PrintMessage("Client", msg->msgnumber, msg->msgstring, msg->msgstringlen);
  const int number = msg->msgnumber & 0xff;
  const int severity = (msg->msgnumber >> 8) & 0xff;
  if (number != 51 && number != 135 && number != 132 && severity != 0) QelErrorIsSet = 1;
  return CS_SUCCEED;
}

CS_RETCODE MsgS(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *msg) {
  if (msg == nullptr) return CS_SUCCEED;
  PrintMessage("Server", msg->msgnumber, msg->text, msg->textlen);
  return CS_SUCCEED;
}

void QelTest(const char *path) {
  switch (QelTestPrologue(path, 0)) {
  case -1: return;
  case 0: fflush(stdout); exit(0);
  default: break;
  }
  const char *slash = strrchr(path, '/');
  const std::string title = std::string(slash ? slash + 1 : path) + ": Interactive session";
  CSSetApplicationName(title.c_str());
  printf("\n");
  count++;

  char server[TestLine] = "";
  if (const char *name = getenv("SYBSERVNAME")) {
    snprintf(server, sizeof server, "%s", name);
    printf("Server name: %s\n", server);
    count++;
  } else {
    printf("Warning environment variable SYBSERVNAME not set\n");
    count++;
    Ask("Input server name: ", server);
  }
  char database[TestLine] = "";
  char user[TestLine] = "";
  char password[TestLine] = "";
  Ask("Input database name: ", database);
  Ask("Input user name: ", user);
  QelReadHidden("Input password: ", password, sizeof password);
  printf("\n");
  count += 2;

  TestSession t;
  if (cs_ctx_alloc(CS_VERSION_100, &Context) != CS_SUCCEED) {
    Context = nullptr;
    explicit_bzero(password, sizeof password);
    return t.Fail("Cannot allocate context\n");
  }
  auto logon = [&]() -> const char * {
    if (ct_init(Context, CS_VERSION_100) != CS_SUCCEED) return "Cannot initialize context\n";
    t.initialised = true;
    if (ct_callback(Context, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID *>(MsgC)) !=
        CS_SUCCEED)
      return "Cannot set callback function for client messages\n";
    if (ct_callback(Context, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID *>(MsgS)) !=
        CS_SUCCEED)
      return "Cannot set callback function for server messages\n";
    if (ct_con_alloc(Context, &Connection) != CS_SUCCEED) {
      Connection = nullptr;
      return "Cannot allocate connection\n";
    }
    if (ct_con_props(Connection, CS_SET, CS_USERNAME, user, CS_NULLTERM, nullptr) != CS_SUCCEED)
      return "Cannot set username\n";
    if (ct_con_props(Connection, CS_SET, CS_PASSWORD, password, CS_NULLTERM, nullptr) != CS_SUCCEED)
      return "Cannot set password\n";
    const CS_RETCODE connected = server[0] != '\0' ? ct_connect(Connection, server, CS_NULLTERM)
                                                   : ct_connect(Connection, nullptr, CS_UNUSED);
    if (connected != CS_SUCCEED) return "Cannot connect\n";
    t.connected = true;
    return nullptr;
  };
  const char *failure = logon();
  explicit_bzero(password, sizeof password);
  if (failure != nullptr) return t.Fail(failure);

  if (database[0] != '\0') {
    // The name goes into a "use" text: only a database name is taken.
    QelErrorIsSet = 0;
    if (!SybGoodName(database, false) || QelUse(database, true, false) != 1 || QelErrorIsSet)
      return t.Fail("Cannot use \"" + std::string(database) + "\"\n");
  }
  if (ct_cmd_alloc(Connection, &t.command) != CS_SUCCEED) {
    t.command = nullptr;
    return t.Fail("Cannot allocate command\n");
  }
  if (ct_command(t.command, CS_LANG_CMD, const_cast<char *>(TestQuery), CS_NULLTERM, CS_UNUSED) !=
      CS_SUCCEED)
    return t.Fail("Cannot do command\n");
  if (ct_send(t.command) != CS_SUCCEED) return t.Fail("Cannot send command\n");

  CS_INT type = 0;
  CS_RETCODE rc;
  while ((rc = ct_results(t.command, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) return t.Cancel("Cannot execute command\n");
    if (type != CS_ROW_RESULT) continue;
    char name[TestName] = "";
    CS_INT id = 0;
    CS_DATAFMT text{};
    text.datatype = CS_CHAR_TYPE;
    text.format = CS_FMT_NULLTERM;
    text.maxlength = TestName;
    text.count = 1;
    CS_DATAFMT number{};
    number.datatype = CS_INT_TYPE;
    number.maxlength = sizeof id;
    number.count = 1;
    ct_bind(t.command, 1, &text, name, nullptr, nullptr);
    ct_bind(t.command, 2, &number, &id, nullptr, nullptr);
    CS_RETCODE fetched;
    while ((fetched = ct_fetch(t.command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) ==
               CS_SUCCEED ||
           fetched == CS_ROW_FAIL) {
      if (fetched == CS_ROW_FAIL) {
        printf("Row failed\n");
        count++;
        continue;
      }
      if (!QelPagePause(1)) {
        t.Cancel(nullptr);
        printf("Disconnected\n");
        return;
      }
      name[TestName - 1] = '\0';
      printf("\"%s\", %d\n", name, static_cast<int>(id));
      count++;
    }
    if (fetched != CS_END_DATA) return t.Cancel("Cannot fetch line\n");
  }
  if (rc != CS_END_RESULTS) return t.Fail("Cannot execute command\n");
  t.Release();
  printf("Disconnected\n");
}
