// The interactive test (-inter at a terminal): the installation check, a
// UNIX login, the database opened as a client's connect opens it, the
// engine kind and version, and the database's tables page by page.
// Everything goes to the terminal; nothing is sent to a client.
#include <stdio.h>
#include <string.h>

#include <string>

#include "backend.h"
#include "instcheck.h"

namespace {

// The engine's message text for code, with its "%s" mark replaced by
// insertion when fill is set; empty when the engine has no text for it.
std::string MessageOf(int code, const char *insertion, bool fill) {
  char text[1024] = "";
  if (rgetmsg(static_cast<int16_t>(code), text, sizeof text) != 0) return "";
  std::string message = text;
  const size_t mark = message.find("%s");
  if (fill && mark != std::string::npos) message.replace(mark, 2, insertion);
  return message;
}

// The error block: the code and the engine's text for it as it stands.
void PrintError(int code) {
  printf("Error %d\n", code);
  const std::string message = MessageOf(code, "", false);
  if (!message.empty()) printf("%s\n", message.c_str());
}

void CloseDatabase() {
  esql::close_database();
  QelIsConnected = 0;
}

} // namespace

void QelTest(const char *path) {
  if (QelTestPrologue(path, QEL_CHECK_AS_ROOT) != 1) return;
  // The first page counts from the prologue's four lines, whatever the
  // check printed: 11 tables, then 22 a page.
  count = 4;
  const char *slash = strrchr(path, '/');
  const char *base = slash != nullptr ? slash + 1 : path;
  const std::string title = std::string(base) + ": Interactive session";
  CSSetApplicationName(title.c_str());

  printf("\n");
  count++;
  char database[80], user[80], password[80];
  printf("Input database name: ");
  QelReadLine(database, sizeof database, 0);
  count++;
  printf("Input user name: ");
  QelReadLine(user, sizeof user, 0);
  count++;
  QelReadHidden("Input password: ", password, sizeof password);
  count++;
  printf("\n");
  count++;

  // The login, then the process becomes the user as a connect does.
  const int accepted = QelChangeUser(user, password);
  explicit_bzero(password, sizeof password);
  if (!accepted) {
    printf("Cannot log to \"%s\"\n", user);
    return;
  }
  IfxLoginEnvironment();
  if (IfxLoginSwitch() != 1) {
    printf("Cannot log to \"%s\"\n", user);
    return;
  }

  esql::database(database);
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    const std::string insertion = sqlca.sqlerrm;
    printf("Cannot connect to \"%s\"\n", database);
    printf("Error %d\n", code);
    // The insertion goes in as text: the message is never a format.
    const std::string message = MessageOf(code, insertion.c_str(), true);
    if (!message.empty()) printf("%s\n", message.c_str());
    return;
  }
  printf(sqlca.sqlwarn.sqlwarn3 == 'W' ? "Connect to OL-Informix database \"%s\" "
                                       : "Connect to SE-Informix database \"%s\" ",
         database);
  QelIsConnected = 1;
  printf("version %s\n\n", QelGetVersion(database));
  count += 2;

  const char text[] = "SELECT tabname, tabid FROM informix.systables";
  esql::prepare("reqtest", text);
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    printf("Cannot prepare statement \"%s\"\n", text);
    PrintError(code);
    CloseDatabase();
    return;
  }
  esql::declare("curtest", "reqtest");
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    printf("Cannot declare cursor\n");
    PrintError(code);
    CloseDatabase();
    return;
  }
  esql::open("curtest");
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    printf("Cannot open cursor\n");
    PrintError(code);
    CloseDatabase();
    return;
  }
  char tabname[19];
  int32_t tabid = 0;
  sqlvar_struct into[2] = {{CSTRINGTYPE, sizeof tabname, tabname, nullptr, nullptr},
                           {CLONGTYPE, 4, reinterpret_cast<char *>(&tabid), nullptr, nullptr}};
  for (;;) {
    esql::fetch_into("curtest", into, 2);
    const int code = sqlca.sqlcode;
    if (code == 100) break;
    if (code != 0) {
      printf("Cannot fetch cursor\n");
      PrintError(code);
      esql::close("curtest");
      CloseDatabase();
      return;
    }
    if (!QelPagePause(0)) {
      esql::close("curtest");
      CloseDatabase();
      return;
    }
    printf("\"%s\", %d\n", tabname, static_cast<int>(tabid));
    count++;
  }
  esql::close("curtest");
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    printf("Cannot close cursor\n");
    PrintError(code);
    CloseDatabase();
    return;
  }
  esql::close_database();
  if (sqlca.sqlcode != 0) {
    const int code = sqlca.sqlcode;
    printf("Cannot disconnect from \"%s\"\n", database);
    PrintError(code);
    return;
  }
  QelIsConnected = 0;
  printf("Disconnected\n");
}
