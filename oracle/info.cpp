// Driver information (request 1011): one answer per info type, from a fixed
// table that describes this back end, plus the few values that come from
// the session (user, DBMS name and version of the connected database), the
// options (-dbms=, -version=, -lowercase) and the configuration (the list of
// configured databases, which a client reads before it connects).  No
// Oracle call is made.  The table walk and the answers are the shared
// info-table engine's (qelinfo.h).
#include <cassert>
#include <cstdlib>
#include <iterator>
#include <string>

#include "backend.h"
#include "basectrl.h"
#include "oraopts.h"
#include "qelhandlers.h"
#include "qelinfo.h"

namespace {

const char QelKeywords[] =
    "ACCESS,AUDIT,CLUSTER,COMMENT,COMPRESS,DEFAULT,EXCLUSIVE,FILE,IDENTIFIED,"
    "INCREMENT,INITIAL,LOCK,LONG,MAXEXTENTS,MINUS,MODE,MODIFY,NOAUDIT,"
    "NOCOMPRESS,NOWAIT,NUMBER,OFFLINE,ONLINE,PCTFREE,RAW,RENAME,RESOURCE,ROW,"
    "ROWID,ROWLABEL,ROWNUM,SESSION,SHARE,START,SUCCESSFUL,SYNONYM,SYSDATE,"
    "TRIGGER,UID,VALIDATE,VARCHAR2,VIEW,ADMIN,AFTER,ANALYZE,ARCHIVE,"
    "ARCHIVELOG,BACKUP,BECOME,BEFORE,BLOCK,BODY,CACHE,CANCEL,CHANGE,"
    "CHECKPOINT,COMPILE,CONTENTS,CONTROLFILE,CYCLE,DATABASE,DATAFILE,DBA,"
    "DISMOUNT,DUMP,EACH,ENABLE,EVENTS,EXPLAIN,EXTENT,EXTERNALLY,FLUSH,"
    "FREELIST,FREELISTS,FORCE,FUNCTION,GROUPS,INCLUDING,INITRANS,INSTANCE,INT,"
    "LAYER,LINK,LISTS,LOGFILE,MANAGE,MANUAL,MAXDATAFILES,MAXINSTANCES,"
    "MAXLOGFILES,MAXLOGHISTORY,MAXLOGMEMBERS,MAXTRANS,MAXVALUE,MINEXTENTS,"
    "MINVALUE,MOUNT,NEW,NOARCHIVELOG,NOCACHE,NOCLYCLE,NOMAXVALUE,NOMINVALUE,"
    "NOORDER,NORESETLOGS,NORMAL,NOSORT,OLD,OPTIMAL,OWN,PACKAGE,PARALLEL,"
    "PCTINCREASE,PCTUSED,PLAN,PRIVATE,PROFILE,QUOTA,READ,REAL,RECOVER,"
    "REFERENCES,REFERENCING,RESETLOGS,RESTRICTED,REUSE,ROLE,ROLES,SAVEPOINT,"
    "SCN,SEGMENT,SHARED,SNAPSHOT,SORT,STATEMENT_ID,STATISTICS,STOP,STORAGE,"
    "SWITCH,TABLES,TABLESPACE,TEMPORARY,THREAD,TRACING,TRIGGERS,TRUNCATE,"
    "UNDER,UNLIMITED,UNTIL,USE,WRITE";

constexpr QelInfoForm T = QEL_INFO_TEXT;
constexpr QelInfoForm I2 = QEL_INFO_INT2;
constexpr QelInfoForm I4 = QEL_INFO_INT4;
constexpr QelInfoForm X = QEL_INFO_SPECIAL;

// The fixed answers.  Special entries are filled from the session, the
// options or the configuration in QelReqGetInfo.
const QelInfoEntry QelInfoTable[] = {
    {1, I2, 50, nullptr},
    {14, T, 0, "\\"},
    {16, T, 0, ""},
    {17, X, 0, nullptr},
    {18, X, 0, nullptr},
    {19, T, 0, "Y"},
    {21, T, 0, "Y"},
    {22, I2, 1, nullptr},
    {23, I2, 2, nullptr},
    {24, I2, 2, nullptr},
    {25, T, 0, "N"},
    {26, I4, 16, nullptr},
    {27, T, 0, "Y"},
    {28, X, 0, nullptr},
    {29, T, 0, "\""},
    {30, X, 0, nullptr},
    {31, I2, 30, nullptr},
    {32, X, 0, nullptr},
    {33, I2, 70, nullptr},
    {34, I2, 30, nullptr},
    {35, X, 0, nullptr},
    {38, T, 0, "Y"},
    {39, T, 0, "owner"},
    {40, T, 0, "procedure"},
    {41, T, 0, "@"},
    {42, T, 0, "database"},
    {45, T, 0, "table"},
    {46, I2, 3, nullptr},
    {47, X, 0, nullptr},
    {48, I4, 1, nullptr},
    {49, I4, 16645985, nullptr},
    {50, I4, 491389, nullptr},
    {51, I4, 7, nullptr},
    {52, I4, 106495, nullptr},
    {53, I4, 1, nullptr},
    {54, I4, 1, nullptr},
    {55, I4, 1, nullptr},
    {56, I4, 229378, nullptr},
    {57, I4, 229377, nullptr},
    {58, I4, 3, nullptr},
    {59, I4, 3, nullptr},
    {60, I4, 3, nullptr},
    {61, I4, 3, nullptr},
    {62, I4, 229378, nullptr},
    {63, I4, 3, nullptr},
    {64, I4, 3, nullptr},
    {65, I4, 3, nullptr},
    {66, I4, 229377, nullptr},
    {67, I4, 229377, nullptr},
    {68, I4, 3, nullptr},
    {69, I4, 0, nullptr},
    {70, I4, 229378, nullptr},
    {71, I4, 0, nullptr},
    {72, I4, 16, nullptr},
    {74, I2, 2, nullptr},
    {85, I2, 1, nullptr},
    {86, I4, 1, nullptr},
    {87, T, 0, "Y"},
    {88, I2, 2, nullptr},
    {89, T, 0, QelKeywords},
    {90, T, 0, "N"},
    {91, I4, 29, nullptr},
    {92, I4, 29, nullptr},
    {93, I2, 3, nullptr},
    {94, T, 0, "#$"},
    {95, I4, 23, nullptr},
    {96, I4, 3, nullptr},
    {97, I2, 0, nullptr},
    {98, I2, 16, nullptr},
    {99, I2, 0, nullptr},
    {100, I2, 0, nullptr},
    {101, I2, 254, nullptr},
    {102, I4, 0, nullptr},
    {103, T, 0, "Y"},
    {104, I4, 2147483647, nullptr},
    {106, I2, 0, nullptr},
    {107, X, 0, nullptr},
    {108, I4, 2000, nullptr},
    {109, I4, 0, nullptr},
    {110, I4, 0, nullptr},
    {112, I4, 0, nullptr},
    {113, T, 0, "Y"},
    {114, I2, 2, nullptr},
    {1001, X, 0, nullptr},
    {1002, I2, 1, nullptr},
};

// Name lengths: 30 while names are upper case only, 32 when they may hold
// lower-case letters and travel quoted.
int QelNameLength() { return NoLower ? 30 : 32; }

void QelInfoSpecial(CSHandle c, short type) {
  switch (type) {
  case 17: QelInfoText(c, QelFirstSet(CurDbmsName, DbmsName, "Oracle")); break;
  case 18: QelInfoText(c, QelFirstSet(CurDbmsVersion, DbmsVersion, "O7.00.0016 Rdb 7.0.16")); break;
  case 28: QelInfoInt2(c, NoLower ? 1 : 3); break;
  case 30:
  case 32:
  case 35:
  case 107: QelInfoInt2(c, QelNameLength()); break;
  case 47: QelInfoText(c, CurUser.c_str()); break;
  case 1001: {
    char *list = CtrlGetConfigList(nullptr);
    QelInfoText(c, list ? list : "");
    free(list);
    break;
  }
  default: assert(!"special info type without a rule"); break;
  }
}

} // namespace

void QelReqGetInfo(CSHandle c, short type) {
  QelAnswerInfo(c, type, QelInfoTable, std::size(QelInfoTable), QelInfoSpecial);
}
