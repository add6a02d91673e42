// The Oracle agent's interactive test, run by hand at a terminal with
// -inter: after the terminal, root and installation checks it logs on to
// the database with a user and password typed at the terminal, on the
// session's own logon and host areas, and lists the dictionary's objects
// page by page.  Every failure prints its reason (the Oracle error number
// and text) and ends the test; the process ends when it returns.
//
// The password is read with the terminal's echo off, never printed, and
// wiped once the logon has used it.
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "oraerror.h"
#include "instcheck.h"
#include "oraopts.h"

namespace {

const char QelTestQuery[] = "SELECT name, obj# FROM sys.obj$";

// Room for a terminal line: a database, user or password.
constexpr int QelTestLine = 256;
// A dictionary name of up to 30 characters and its NUL.
constexpr int QelTestName = 31;
// oerhms's text buffer.
constexpr int QelTestMessage = 1024;

constexpr int QelDeferred = 1;
constexpr int QelVersion7 = 2;

// "Error %d\n" with code, then the text the logon area gives for it.
void QelShowError(int code) {
  char text[QelTestMessage] = "";
  oerhms(&lda, int16_t(code), text, sizeof text);
  printf("Error %d\n", code);
  printf("%s\n", text);
}

// Closes the test's cursor and logs off; failures here are not reported.
void QelEndSession(OraCda *cursor) {
  oclose(cursor);
  ologof(&lda);
}

} // namespace

extern "C" void QelTest(const char *path) {
  if (QelTestPrologue(path, 1) != 1) return;
  const char *slash = strrchr(path, '/');
  std::string title = std::string(slash ? slash + 1 : path) + ": Interactive session";
  CSSetApplicationName(title.c_str());
  printf("\n");

  // The database name only serves the messages: the logon opens the
  // database that ORACLE_SID names.
  char database[QelTestLine] = "";
  if (const char *sid = getenv("ORACLE_SID")) {
    snprintf(database, sizeof database, "%s", sid);
    printf("Database name: %s\n", database);
  } else {
    printf("Warning environment variable ORACLE_SID not set\n");
    printf("Input database name: ");
    QelReadLine(database, sizeof database, 0);
  }

  char user[QelTestLine] = "";
  char password[QelTestLine] = "";
  printf("Input user name: ");
  QelReadLine(user, sizeof user, 0);
  QelReadHidden("Input password: ", password, sizeof password);
  printf("\n");

  int failed = orlon(&lda, hda, user, -1, password, -1, 0);
  explicit_bzero(password, sizeof password);
  if (failed) {
    printf("Cannot connect to \"%s\"\n", database);
    QelShowError(lda.rc);
    return;
  }

  OraCda cursor = {};
  if (oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1)) {
    printf("Cannot open cursor\n");
    QelShowError(lda.rc);
    ologof(&lda);
    return;
  }
  if (oparse(&cursor, QelTestQuery, -1, QelDeferred, QelVersion7)) {
    printf("Cannot parse statement \"%s\"\n", QelTestQuery);
    QelShowError(cursor.rc);
    QelEndSession(&cursor);
    return;
  }

  char name[QelTestName] = "";
  int32_t number = 0;
  const char *failure = nullptr;
  if (odefin(&cursor, 1, reinterpret_cast<uint8_t *>(name), sizeof name, ORA_EXT_STRING, -1,
             nullptr, nullptr, -1, -1, nullptr, nullptr))
    failure = "Cannot define first parameter\n";
  else if (odefin(&cursor, 2, reinterpret_cast<uint8_t *>(&number), sizeof number, ORA_EXT_INTEGER,
                  -1, nullptr, nullptr, -1, -1, nullptr, nullptr))
    failure = "Cannot define second parameter\n";
  else if (oexfet(&cursor, 1, 0, 0))
    failure = "Cannot execute\n";
  if (failure) {
    printf("%s", failure);
    QelShowError(cursor.rc);
    QelEndSession(&cursor);
    return;
  }

  // The page count goes on from the check's lines, so the first pause may
  // come early, even before the first object.
  do {
    if (!QelPagePause(1)) {
      QelEndSession(&cursor);
      return;
    }
    printf("\"%s\", %d\n", name, int(number));
    count++;
  } while (ofetch(&cursor) == 0);

  if (cursor.rc != ora::ErrNoData) {
    printf("Cannot fetch cursor\n");
    QelShowError(cursor.rc);
    QelEndSession(&cursor);
    return;
  }
  if (oclose(&cursor)) {
    printf("Cannot close cursor\n");
    QelShowError(cursor.rc);
    ologof(&lda);
    return;
  }
  // A failed log-off reports the logon area's own code.
  if (ologof(&lda)) {
    printf("Cannot disconnect from \"%s\"\n", database);
    QelShowError(lda.rc);
    return;
  }
  printf("Disconnected\n");
}
