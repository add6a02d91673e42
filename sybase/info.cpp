// Driver information (request 1011): one answer per info type from a fixed
// table that describes this back end (the shared info-table engine,
// qelinfo.h), and the values that come from the session (database and user
// names), the base configuration of the current database or the options
// (DBMS name and version), and the server's databases with the configured
// bases (1001, the databases a client may choose).
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "basectrl.h"
#include "qelhandlers.h"
#include "qelinfo.h"
#include "sybopts.h"

namespace {

// The keyword list answered for info type 89, one comma-separated text with no spaces, kept as a
// single array so that the table row can point at it.
const char QelKeywords[] =
    "$CHANNEL,$CURFIELD,$CURFORM,$CURGROUP,$CURPICK,$DATE,$INDEX,$STATUS,ABORT,APPEND,APT,"
    "ARITH_OVERFLOW,BACKTAB,BELL,BINARY,BREAK,BROWSE,BULK,CALL,CALLEXTERN,CALLFROM,CALLREPORT,"
    "CANCELFORM,CHAR_CONVERT,CHANNEL,CHARINDEX,CHECKPOINT,CLOSESQL,CLUSTERED,COMPUTE,CONFIRM,"
    "CONTROLROW,CURINDEX,CURSQLINDEX,DATA_PGS,DATABASE,DATALENGTH,DATENAME,DATEPART,DATETIME,"
    "DBCC,DEFAULT,DEFINE,DISK,DUMMY,DUMP,ENDTRAN,ERRLVL,ERROREXIT,ENTER,ENTRY,EXIT,EXITFORM,EXP,"
    "FETCH,FETCHSQL,FIELD,FILLFACTOR,FOREACH,FORM,HIDDEN,HOLDLOCK,IDENTITY_INSERT,IF,IMAGE,INT,"
    "INTERRUPTSQL,KILL,LIST,LOAD,LOG,LOWER,MCHOICE,MENU,MENUBAR,MIRROR,MIRROREXIT,MONEY,"
    "NEXTQUERY,NOHOLDLOCK,NOMSG,NONCLUSTERED,NUMERIC_TRUNCATION,OFFSETS,ONCE,OVER,OPENSQL,"
    "PARENTNAME,PERFORM,PERM,PERMANENT,PLAN,POSITIONFORM,POST,PRINTFORM,PRINT,PROC,PROCESSEXIT,"
    "RAISERROR,READ,READTEXT,RECONFIGURE,REFERENCES,REPLACE,RESERVED_PGS,RETURN,ROLE,ROWCNT,"
    "ROWCOUNT,RCHOICE,REMOTE,RESET,RULE,SAVE,SCHEMA,SCHOICE,SCROLL,SETUSER,SHARED,SHUTDOWN,"
    "SMALLINT,SQLBEGIN,SQLEND,SQLEXPR,SQLROW,STATISTICS,STRIPE,SUBMIT,SWITCH,SWITCHEND,"
    "SYB_RESTREE,TEMP,TEXTSIZE,LINENO,TAB,TEXT,TEXTPORT,TINYINT,TRACE,TRAN,TRANSFER,TRIM,"
    "TRIGGER,TRUNCATE,TSEQUAL,USED_PGS,USEFORM,USER_OPTION,VARIABLE,WAITFOR,WHERE,WHILE,"
    "WRITETEXT";
// sizeof counts the terminating null, hence the minus one; adding or removing a keyword makes this
// fail until the count is changed to the new length.
static_assert(sizeof QelKeywords - 1 == 1220, "the keyword text is 1220 characters");

// Short aliases for the answer forms keep each table row on one line.
constexpr QelInfoForm T = QEL_INFO_TEXT;
constexpr QelInfoForm I2 = QEL_INFO_INT2;
constexpr QelInfoForm I4 = QEL_INFO_INT4;
constexpr QelInfoForm X = QEL_INFO_SPECIAL;

// Each row is {info type, form, number, text}: text rows answer with the string, I2 and I4 rows
// with the number, and X rows are answered by QelInfoSpecial; rows are kept in ascending type
// order.
const QelInfoEntry QelInfoTable[] = {
    {1, I2, 50, nullptr},
    {14, T, 0, "\\"},
    {16, X, 0, nullptr},
    {17, X, 0, nullptr},
    {18, X, 0, nullptr},
    {19, T, 0, "N"},
    {21, T, 0, "Y"},
    {22, I2, 1, nullptr},
    {23, I2, 2, nullptr},
    {24, I2, 2, nullptr},
    {25, T, 0, "N"},
    {26, I4, 2, nullptr},
    {27, T, 0, "Y"},
    {28, I2, 3, nullptr},
    {29, T, 0, " "},
    {30, I2, 30, nullptr},
    {31, I2, 30, nullptr},
    {32, I2, 30, nullptr},
    {33, I2, 0, nullptr},
    {34, I2, 30, nullptr},
    {35, I2, 30, nullptr},
    {38, T, 0, "Y"},
    {39, T, 0, "owner"},
    {40, T, 0, "procedure"},
    {41, T, 0, "."},
    {42, T, 0, "database"},
    {45, T, 0, "table"},
    {46, I2, 3, nullptr},
    {47, X, 0, nullptr},
    {48, I4, 1, nullptr},
    {49, I4, 8388607, nullptr},
    {50, I4, 458495, nullptr},
    {51, I4, 7, nullptr},
    {52, I4, 130557, nullptr},
    {53, I4, 0, nullptr},
    {54, I4, 409087, nullptr},
    {55, I4, 15871, nullptr},
    {56, I4, 409599, nullptr},
    {57, I4, 0, nullptr},
    {58, I4, 15871, nullptr},
    {59, I4, 15871, nullptr},
    {60, I4, 15871, nullptr},
    {61, I4, 15871, nullptr},
    {62, I4, 257, nullptr},
    {63, I4, 15871, nullptr},
    {64, I4, 15871, nullptr},
    {65, I4, 15871, nullptr},
    {66, I4, 0, nullptr},
    {67, I4, 134401, nullptr},
    {68, I4, 15871, nullptr},
    {69, I4, 409087, nullptr},
    {70, I4, 409599, nullptr},
    {71, I4, 3072, nullptr},
    {72, I4, 14, nullptr},
    {74, I2, 2, nullptr},
    {85, I2, 1, nullptr},
    {86, I4, 3, nullptr},
    {87, T, 0, "Y"},
    {88, I2, 1, nullptr},
    {89, T, 0, QelKeywords},
    {90, T, 0, "N"},
    {91, I4, 29, nullptr},
    {92, I4, 29, nullptr},
    {93, I2, 3, nullptr},
    {94, T, 0, "$[]"},
    {95, I4, 23, nullptr},
    {96, I4, 3, nullptr},
    {97, I2, 16, nullptr},
    {98, I2, 16, nullptr},
    {99, I2, 16, nullptr},
    {100, I2, 0, nullptr},
    {101, I2, 250, nullptr},
    {102, I4, 0, nullptr},
    {103, T, 0, "Y"},
    {104, I4, 2147483647, nullptr},
    {106, I2, 0, nullptr},
    {107, I2, 30, nullptr},
    {108, I4, 255, nullptr},
    {109, I4, 511, nullptr},
    {110, I4, 511, nullptr},
    {112, I4, 255, nullptr},
    {113, T, 0, "Y"},
    {114, I2, 1, nullptr},
    {1001, X, 0, nullptr},
    {1002, I2, 3, nullptr},
};

// The names of a comma-separated list that the session's user may use,
// joined by commas.
std::string MayUse(std::string_view list) {
  // Walks the list one name at a time; for "a,,b" the empty middle name is skipped and, if both
  // may be used, the result is "a,b".
  std::string kept;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string name(list.substr(0, comma));
    // With no further comma the rest is one name and the whole view is dropped, which ends the
    // loop; a trailing comma leaves an empty view, so no empty last name is tried.
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    // Names the user may not use are dropped; duplicates are kept as they come.
    if (name.empty() || !SybMayUse(name)) continue;
    // The comma goes in only between kept names, so the result never starts or ends with one.
    if (!kept.empty()) kept += ',';
    kept += name;
  }
  return kept;
}

// A configured-bases list of CtrlGetConfigList, released when it goes.
std::string ConfigList(const char *exclude) {
  // The list is freed with std::free however the function leaves, including when the string copy
  // throws.
  std::unique_ptr<char, void (*)(void *)> list(CtrlGetConfigList(exclude), std::free);
  // A null list gives an empty string, since a std::string cannot be built from a null pointer.
  return list != nullptr ? std::string(list.get()) : std::string();
}

// Answers the rows marked X in the table.
void QelInfoSpecial(CSHandle c, short type) {
  switch (type) {
  case 16: QelInfoText(c, CurQualif.c_str()); break;
  case 17: QelInfoText(c, QelFirstSet(CurDbmsName, DbmsName, "Sybase")); break;
  case 18: QelInfoText(c, QelFirstSet(CurDbmsVersion, DbmsVersion, "O7.00.0016 Rdb 7.0.16")); break;
  case 47: QelInfoText(c, CurUser.c_str()); break;
  // Among the table's X rows only 1001 reaches this branch.
  default: QelInfoText(c, SybDatabaseChoice(QelGetDatabaseList()).c_str()); break;
  }
}

} // namespace

// Merges the configured bases with the server's databases, configured ones first.
std::string SybDatabaseChoice(const std::string &server) {
  // Without a session no user is known to check: the configured bases.
  if (server.empty()) return ConfigList(nullptr);
  // The server's list is passed as the exclusion for CtrlGetConfigList.
  const std::string configured = ConfigList(server.c_str());
  // Both lists are filtered by the user's rights; for mine "a" and theirs "b,c" the answer is
  // "a,b,c".
  const std::string mine = MayUse(configured), theirs = MayUse(server);
  // Either list may be empty, so the joining comma is added only when both have names.
  if (mine.empty()) return theirs;
  if (theirs.empty()) return mine;
  return mine + "," + theirs;
}

void QelReqGetInfo(CSHandle c, short type) {
  // std::size counts the rows at compile time, so a row added to the table needs no other change
  // here.
  QelAnswerInfo(c, type, QelInfoTable, std::size(QelInfoTable), QelInfoSpecial);
}
