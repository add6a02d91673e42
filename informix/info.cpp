// The driver-information request (1011): the Informix agent's table of
// values on the shared info engine (qelinfo.h), and the values that come
// from the session, the options, the configuration or the engine itself.
// The list of served functions (1035) is the shared handler.
#include <stdlib.h>

#include <iterator>
#include <string>

#include "backend.h"
#include "basectrl.h"
#include "qelhandlers.h"
#include "qelinfo.h"
#include "qelopts.h"

namespace {

// Answers for the driver-information request, kept in ascending order of request number; an entry
// of kind QEL_INFO_SPECIAL carries no value of its own and is answered by QelInfoSpecial instead.
const QelInfoEntry QelInfoTable[] = {
    {1, QEL_INFO_INT2, 0, nullptr},
    {14, QEL_INFO_TEXT, 0, "\\"},
    {16, QEL_INFO_SPECIAL, 0, nullptr},
    {17, QEL_INFO_SPECIAL, 0, nullptr},
    {18, QEL_INFO_SPECIAL, 0, nullptr},
    {19, QEL_INFO_TEXT, 0, "Y"},
    {21, QEL_INFO_TEXT, 0, "Y"},
    {22, QEL_INFO_INT2, 0, nullptr},
    {23, QEL_INFO_SPECIAL, 0, nullptr},
    {24, QEL_INFO_SPECIAL, 0, nullptr},
    {25, QEL_INFO_TEXT, 0, "N"},
    {26, QEL_INFO_INT4, 1, nullptr},
    {27, QEL_INFO_TEXT, 0, "N"},
    {28, QEL_INFO_INT2, 4, nullptr},
    {29, QEL_INFO_TEXT, 0, " "},
    {30, QEL_INFO_INT2, 18, nullptr},
    {31, QEL_INFO_INT2, 18, nullptr},
    {32, QEL_INFO_INT2, 10, nullptr},
    {33, QEL_INFO_INT2, 18, nullptr},
    {34, QEL_INFO_INT2, 0, nullptr},
    {35, QEL_INFO_INT2, 18, nullptr},
    {38, QEL_INFO_TEXT, 0, "Y"},
    {39, QEL_INFO_TEXT, 0, "user"},
    {40, QEL_INFO_TEXT, 0, "procedure"},
    {41, QEL_INFO_SPECIAL, 0, nullptr},
    {42, QEL_INFO_TEXT, 0, "database"},
    {45, QEL_INFO_TEXT, 0, "table"},
    {46, QEL_INFO_INT2, 1, nullptr},
    {47, QEL_INFO_SPECIAL, 0, nullptr},
    {48, QEL_INFO_INT4, 0, nullptr},
    {49, QEL_INFO_INT4, 16641375, nullptr},
    {50, QEL_INFO_INT4, 17, nullptr},
    {51, QEL_INFO_INT4, 3, nullptr},
    {52, QEL_INFO_INT4, 815, nullptr},
    {53, QEL_INFO_INT4, 0, nullptr},
    {54, QEL_INFO_INT4, 0, nullptr},
    {55, QEL_INFO_INT4, 0, nullptr},
    {56, QEL_INFO_INT4, 0, nullptr},
    {57, QEL_INFO_INT4, 0, nullptr},
    {58, QEL_INFO_INT4, 0, nullptr},
    {59, QEL_INFO_INT4, 0, nullptr},
    {60, QEL_INFO_INT4, 0, nullptr},
    {61, QEL_INFO_INT4, 0, nullptr},
    {62, QEL_INFO_INT4, 0, nullptr},
    {63, QEL_INFO_INT4, 0, nullptr},
    {64, QEL_INFO_INT4, 0, nullptr},
    {65, QEL_INFO_INT4, 0, nullptr},
    {66, QEL_INFO_INT4, 0, nullptr},
    {67, QEL_INFO_INT4, 0, nullptr},
    {68, QEL_INFO_INT4, 0, nullptr},
    {69, QEL_INFO_INT4, 0, nullptr},
    {70, QEL_INFO_INT4, 0, nullptr},
    {71, QEL_INFO_INT4, 0, nullptr},
    {72, QEL_INFO_SPECIAL, 0, nullptr},
    {74, QEL_INFO_INT2, 2, nullptr},
    {85, QEL_INFO_INT2, 1, nullptr},
    {86, QEL_INFO_INT4, 3, nullptr},
    {87, QEL_INFO_TEXT, 0, "Y"},
    {88, QEL_INFO_INT2, 1, nullptr},
    {89, QEL_INFO_TEXT, 0, "ACCESS"},
    {90, QEL_INFO_SPECIAL, 0, nullptr},
    {91, QEL_INFO_INT4, 29, nullptr},
    {92, QEL_INFO_SPECIAL, 0, nullptr},
    {93, QEL_INFO_INT2, 4, nullptr},
    {94, QEL_INFO_TEXT, 0, "#$"},
    {95, QEL_INFO_INT4, 23, nullptr},
    {96, QEL_INFO_INT4, 3, nullptr},
    {97, QEL_INFO_INT2, 0, nullptr},
    {98, QEL_INFO_SPECIAL, 0, nullptr},
    {99, QEL_INFO_INT2, 0, nullptr},
    {100, QEL_INFO_INT2, 0, nullptr},
    {101, QEL_INFO_INT2, 0, nullptr},
    {102, QEL_INFO_SPECIAL, 0, nullptr},
    {103, QEL_INFO_TEXT, 0, "Y"},
    {104, QEL_INFO_INT4, 2147483647, nullptr},
    {106, QEL_INFO_INT2, 0, nullptr},
    {107, QEL_INFO_INT2, 18, nullptr},
    {108, QEL_INFO_SPECIAL, 0, nullptr},
    {109, QEL_INFO_INT4, 0, nullptr},
    {110, QEL_INFO_INT4, 0, nullptr},
    {112, QEL_INFO_INT4, 0, nullptr},
    {113, QEL_INFO_TEXT, 0, "Y"},
    {114, QEL_INFO_SPECIAL, 0, nullptr},
    {1001, QEL_INFO_SPECIAL, 0, nullptr},
    {1002, QEL_INFO_INT2, 2, nullptr},
};

// The isolation levels the engine accepts, tried in turn: 4 repeatable
// read, 2 committed read, 1 dirty read.  The connection's level is then
// set back to the one the client chose.
int IsolationMask() {
  // One bit per accepted level: if repeatable read fails but committed and dirty read succeed, the
  // mask is 2 | 1 = 3.
  int mask = 0;
  const struct {
    const char *text;
    int bit;
  } levels[] = {{" set isolation to repeatable read", 4},
                {" set isolation to committed read", 2},
                {" set isolation to dirty read", 1}};
  // Each statement runs on the open connection, so any that succeeds changes the connection's
  // level, which is why the second loop follows.
  for (const auto &level : levels) {
    esql::execute_immediate(level.text);
    if (sqlca.sqlcode == 0) mask |= level.bit;
  }
  // When QelTxn is none of 4, 2 or 1, nothing runs here and the connection keeps the last level
  // the first loop had accepted.
  for (const auto &level : levels)
    if (level.bit == QelTxn) esql::execute_immediate(level.text);
  return mask;
}

// The engine's databases joined by commas, then the configured bases the
// engine did not name.
std::string DatabaseList() {
  // At most 128 names are taken, each pointing into area, so both arrays must outlive the loop
  // that copies them into list.
  char area[2048];
  char *names[128];
  int count = 0;
  std::string list;
  // A negative result leaves list empty and names unread; the configured bases are still added
  // below.
  if (sqgetdbs(&count, names, 128, area, sizeof area) >= 0)
    for (int i = 0; i < count; i++) list += (i > 0 ? "," : "") + std::string(names[i]);
  // An empty engine list is passed as nullptr rather than as an empty string; the returned text is
  // the caller's to free.
  char *configured = CtrlGetConfigList(list.empty() ? nullptr : list.c_str());
  if (configured != nullptr) {
    // The comma goes in only between two non-empty parts: engine "a,b" and configured "c" give
    // "a,b,c"; no engine names give just "c".
    if (!list.empty()) list += ",";
    list += configured;
    free(configured);
  }
  return list;
}

// Called back by QelAnswerInfo for the table's special entries; a number without a case here is
// answered with the integer -1.
void QelInfoSpecial(CSHandle c, short type) {
  switch (type) {
  case 16:
    // With no database open the answer is an integer, -1, not text.
    if (QelDBName)
      QelInfoText(c, QelDBName->c_str());
    else
      QelInfoInt4(c, -1);
    break;
  case 17:
    // The first of the current and the configured name that is set wins; only then is the kind
    // taken from QelIsOnLine.
    QelInfoText(c, QelFirstSet(CurDbmsName, DbmsName,
                               QelIsOnLine == -1  ? "Informix"
                               : QelIsOnLine == 0 ? "Informix SE"
                                                  : "Informix OnLine"));
    break;
  case 18: {
    const std::string version = QelGetVersion(CurQualif.c_str());
    // The version read for the current qualifier wins; "unknown" falls back to the configured
    // versions.
    if (version != "unknown")
      QelInfoText(c, version.c_str());
    else
      QelInfoText(c, QelFirstSet(CurDbmsVersion, DbmsVersion, "unknown"));
    break;
  }
  case 23:
  // Both numbers give the same answer: 2 with Hold set, 1 without.
  case 24: QelInfoInt2(c, Hold ? 2 : 1); break;
  case 41: QelInfoText(c, QelIsOnLine == 1 ? ":" : ""); break;
  case 47: QelInfoText(c, CurUser.c_str()); break;
  // The statements run each time this is asked, so asking touches the connection's isolation
  // level.
  case 72: QelInfoInt4(c, IsolationMask()); break;
  case 90: QelInfoText(c, OrderBy ? "N" : "Y"); break;
  case 92: QelInfoInt4(c, QelIsOnLine == 1 ? 1 : 0); break;
  // Here and in the next two cases any nonzero QelIsOnLine, -1 included, takes the larger value,
  // whereas 41, 92 and 114 need exactly 1.
  case 98: QelInfoInt2(c, QelIsOnLine != 0 ? 16 : 8); break;
  case 102: QelInfoInt4(c, QelIsOnLine != 0 ? 255 : 120); break;
  case 108: QelInfoInt4(c, QelIsOnLine != 0 ? 32767 : 32511); break;
  case 114: QelInfoInt2(c, QelIsOnLine == 1 ? 1 : 0); break;
  // The temporary string lives until the end of the call, so its c_str stays valid while it is
  // sent.
  case 1001: QelInfoText(c, DatabaseList().c_str()); break;
  default: QelInfoInt4(c, -1); break;
  }
}

} // namespace

void QelReqGetInfo(CSHandle c, short type) {
  // std::size passes the table's length, so an entry added to the table needs no count changed
  // here.
  QelAnswerInfo(c, type, QelInfoTable, std::size(QelInfoTable), QelInfoSpecial);
}
