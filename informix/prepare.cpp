// Preparation (request 1014, and the prepare step of execute-direct, of the
// catalog requests and of native SQL): the client's text translated, the
// engine statement prepared (with ORDER BY columns added to the select
// list under -selectby), every result column described and given its wire
// form, ODBC type and fetch buffers, and the statement record filled for
// execution and fetching; native SQL (1029) and the description
// of result columns (1005).
//
// Column buffers are sized here, once, for the MaxRowBlock and MaxColBlock
// of this moment; fetching never uses more rows or room than they were
// made with.  BYTE and TEXT values are fetched into files of the session's
// private directory (IfxTempDir), one file name per column.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "informix_dialect.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "translate.h"

namespace {

// The engine's "column not in the select list of an ORDER BY" status.
constexpr int IfxOrderByNotSelected = -309;
// The names -selectby may add to one statement, and their longest length.
constexpr size_t IfxMaxAddedNames = 10;
constexpr size_t IfxMaxAddedName = 254;
// Capacity of a described column's name.
constexpr uint32_t IfxNameCapacity = 80;
// Room behind a BYTE or TEXT column's rows for the locator its fetch
// builds at the last row's slot (64 bytes and its alignment).
constexpr int32_t IfxLocatorRoom = 80;

// Quote tracking: a single quote outside double quotes opens or closes a
// single-quoted part, and the other way round.
struct Quotes {
  bool single = false, dbl = false;
  // Takes character c; true when c lies outside quotes.
  bool Outside(char c) {
    if (c == '\'' && !dbl) {
      single = !single;
      return false;
    }
    if (c == '"' && !single) {
      dbl = !dbl;
      return false;
    }
    return !single && !dbl;
  }
};

// A keyword outside quotes, preceded and followed by a blank.
bool KeywordAt(std::string_view text, size_t i, std::string_view word) {
  return i > 0 && QelIsBlank(text[i - 1]) && QelHasKeyword(text, i, word) &&
         i + word.size() < text.size() && QelIsBlank(text[i + word.size()]);
}

// The ODBC index of an engine status at preparation (or execution), 0 for
// a status the table does not hold.
struct ErrorMap {
  int code;
  short odbc;
};

const ErrorMap PrepareErrors[] = {
    {-201, QEL_37000},  {-206, 50},         {-236, QEL_21S01},  {-283, QEL_37000},
    {-310, 49},         {-316, 51},         {-319, 52},         {-328, 53},
    {-352, 54},         {-382, QEL_21S02},  {-391, QEL_23000},  {-507, QEL_34000},
    {-1202, QEL_22012}, {-1204, QEL_22008}, {-1205, QEL_22008}, {-1206, QEL_22008}};

const ErrorMap ExecuteErrors[] = {{-201, QEL_42000},  {-206, 50},         {-236, QEL_21S01},
                                  {-310, 49},         {-316, 51},         {-319, 52},
                                  {-328, 53},         {-352, 54},         {-382, QEL_21S02},
                                  {-391, QEL_23000},  {-507, QEL_34000},  {-1202, QEL_22012},
                                  {-1204, QEL_22008}, {-1205, QEL_22008}, {-1206, QEL_22008}};

template <size_t N> short Lookup(const ErrorMap (&map)[N], int code) {
  for (const ErrorMap &e : map)
    if (e.code == code) return e.odbc;
  return 0;
}

// ---------------------------------------------------------------------------
// Catalog result columns: the shared table's columns (qelcatalog.h) in lower
// case, each described by its kind with a display size (the length of a
// character column), the engine type it is fetched as and its nullable
// value; a few columns are described otherwise.

struct IfxCatDesc {
  int display;     // 0: as described
  char type;       // 'I' INTEGER, 'S' SMALLINT, 'C' CHAR, 0 as described
  signed char nul; // 0 or 1; -1 as described
};

IfxCatDesc DescOf(const QelCatDescribed &cat) {
  const signed char nul = cat.nullable ? -1 : 0;
  switch (cat.kind) {
  case QEL_CAT_SIZE254: return {254, 'C', nul};
  case QEL_CAT_CHAR2: return {1, 0, nul};
  case QEL_CAT_SMALLINT: return {0, 'S', nul};
  case QEL_CAT_INTEGER: return {0, 'I', nul};
  case QEL_CAT_TEXT30:
  case QEL_CAT_TEXT70:
  case QEL_CAT_TEXT128:
  case QEL_CAT_TYPENAME:
  case QEL_CAT_NAME:
  case QEL_CAT_TEXTNAME:
  case QEL_CAT_SIZE128: break;
  }
  return {128, 0, nul};
}

struct IfxCatChange {
  int origin;
  const char *name;
  IfxCatDesc desc;
};

const IfxCatChange CatalogChanges[] = {
    {QEL_REQ_TABLES, "remarks", {254, 'C', 1}},
    {QEL_REQ_COLUMNS, "data_type", {0, 0, 0}},
    {QEL_REQ_COLUMNS, "scale", {0, 0, -1}},
    {QEL_REQ_COLUMNS, "radix", {0, 0, -1}},
    {QEL_REQ_COLUMNS, "nullable", {0, 0, 0}},
    {QEL_REQ_SPECIALCOLUMNS, "column_name", {128, 0, -1}},
    {QEL_REQ_STATISTICS, "table_name", {0, 0, 0}},
    {QEL_REQ_STATISTICS, "column_name", {128, 0, -1}},
    {QEL_REQ_GETTYPEINFO, "precision", {0, 0, -1}},
    {QEL_REQ_PROCEDURES, "remarks", {254, 0, -1}},
    {QEL_REQ_PROCEDURECOLUMNS, "precision", {0, 0, -1}},
    {QEL_REQ_PROCEDURECOLUMNS, "length", {0, 0, -1}},
    {QEL_REQ_PROCEDURECOLUMNS, "remarks", {128, 0, -1}},
};

const QelCatPolicy CatalogPolicy{true, nullptr};

IfxCatDesc DescOf(int origin, const QelCatDescribed &cat) {
  for (const IfxCatChange &k : CatalogChanges)
    if (k.origin == origin && cat.name == k.name) return k.desc;
  return DescOf(cat);
}

// The private directory of the session's BYTE and TEXT files ("" until
// made, or when it could not be made).
std::string TempDirectory;
// Makes each file name of the session unique.
unsigned TempCounter = 0;

// The answer of a failed preparation in the request's own code.
void AnswerEmpty(CSHandle c, int origin, int handle, const IfxStmtSlot *stmt) {
  if (origin == QEL_REQ_PREPARE) {
    if (stmt != nullptr)
      QelAswPrepare(c, handle, 0, 0, 0, *stmt);
    else
      QelAnswerFailure(c, QEL_REQ_PREPARE, handle, 0, 0);
  } else if (origin == QEL_REQ_NATIVESQL) {
    QelAswNativeSql(c, nullptr, 0);
  } else {
    QelAnswerFailure(c, QEL_REQ_EXECDIRECT, handle, 0, 1);
  }
}

// Native SQL (1029): the translated text checked by the engine under the
// statement name "nativesql" and sent back (with the client's cursor name
// for a positioned statement).
void NativeSql(CSHandle c, const QelScanResult &scan) {
  std::string text = scan.text;
  if (OrderBy) {
    Quotes q;
    for (size_t i = 0; i < text.size(); i++) {
      if (!q.Outside(text[i])) continue;
      if (KeywordAt(text, i, "order")) {
        text.resize(i);
        break;
      }
    }
  }
  esql::prepare("nativesql", text);
  if (sqlca.sqlcode != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_37000, sqlca.sqlcode);
    QelAswNativeSql(c, nullptr, 0);
    return;
  }
  const std::string &answer = scan.positioned ? scan.unpositioned : scan.text;
  QelAswNativeSql(c, answer.c_str(), static_cast<int>(answer.size()));
}

// A column as operation 3 describes it.
struct Described {
  char name[IfxNameCapacity] = {};
  int32_t length = 0, display = 0;
  int16_t type = 0, precision = 0, scale = 0, nullable = 0;
};

bool DescribeColumn(int slot, int index, Described &d) {
  uint32_t nameLength = IfxNameCapacity;
  IfxOpArgs a;
  a.length = &d.length;
  a.engineType = &d.type;
  a.name = d.name;
  a.nameLength = &nameLength;
  a.displaySize = &d.display;
  a.precision = &d.precision;
  a.scale = &d.scale;
  a.nullable = &d.nullable;
  return IFXSTMT(IFX_DESCRIBE, slot, nullptr, index, a) == 0;
}

void SetName(IfxColumn &col, std::string_view name) {
  const size_t n = std::min(name.size(), sizeof col.Name - 1);
  memcpy(col.Name, name.data(), n);
  col.Name[n] = '\0';
}

// A described column made ready: its catalog values, its type and its
// buffers.  false: no room for its buffers or its file (the triple set).
bool MakeColumn(IfxColumn &col, const Described &d, int index, int origin, bool isExecute) {
  SetName(col, d.name);
  col.DisplaySize = d.display;
  col.DbType = d.type;
  col.Nullable = d.nullable != 0 ? 1 : 0; // the engine says -1 for a nullable column
  int16_t precision = d.precision, scale = d.scale;
  const bool catalog = QelIsCatalogOrigin(origin);
  bool mark = catalog;
  if (isExecute) SetName(col, "return_" + std::to_string(index + 1));
  if (catalog) {
    QelCatDescribed cat;
    if (QelCatalogDescribe(CatalogPolicy, origin, index, cat)) {
      const IfxCatDesc desc = DescOf(origin, cat);
      SetName(col, cat.name);
      if (desc.type == 'I') col.DbType = SQLINT;
      if (desc.type == 'S') col.DbType = SQLSMINT;
      if (desc.type == 'C') col.DbType = SQLCHAR;
      if (desc.display > 0) col.DisplaySize = precision = static_cast<int16_t>(desc.display);
      if (desc.nul >= 0) col.Nullable = desc.nul;
      // The statistics' collation stays CHAR(1).
      if (origin == QEL_REQ_STATISTICS && cat.name == "collation") mark = false;
    }
  }
  const IfxColumnType t =
      IfxTypeOf(col.DbType, col.DisplaySize, precision, scale, mark, MaxColBlock);
  col.WireType = t.wireType;
  col.SqlType = t.sqlType;
  col.PrecisionSent = t.precision;
  col.ScaleSent = t.scale;
  col.BufSize = t.rowSize;
  col.CType = t.hostType;
  int64_t extra = t.extra;
  const bool longColumn = col.DbType == SQLBYTES || col.DbType == SQLTEXT;
  if (longColumn) {
    extra = IfxLocatorRoom;
    const std::string &dir = IfxTempDir();
    if (dir.empty()) {
      QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
      return false;
    }
    col.TempFile = dir + "/v" + std::to_string(++TempCounter);
  }
  // One row: the fetch takes the rows of a block one at a time.  Past the
  // session's bound the allocation fails (std::bad_alloc: (3, 57, 0)).
  const int64_t size = static_cast<int64_t>(col.BufSize) + extra;
  if (col.BufSize < 1 || size > INT32_MAX) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    return false;
  }
  col.Buffer.assign(static_cast<size_t>(size), 0);
  col.Lengths.assign(1, 0);
  col.Indicators.assign(1, 0);
  return true;
}

// isDelete, isUpdate, isInsert of a text: its first word after any blanks,
// case-blind.
bool FirstWordIs(std::string_view text, std::string_view word) {
  size_t i = 0;
  QelSkipBlanks(text, i);
  return QelHasKeyword(text, i, word);
}

int Prepare(CSHandle c, int s, char *clientText, int origin) {
  if (origin == QEL_REQ_PREPARE) CSIfTracePrintTrace("QelReqPrepare()\n");
  const bool catalog = QelIsCatalogOrigin(origin);
  // A catalog text is the request's to release, on every path.
  std::unique_ptr<char, void (*)(void *)> owned(catalog ? clientText : nullptr, CSOpaqueFree);

  if (origin == QEL_REQ_NATIVESQL) {
    if (!IfxNeedsConnection()) {
      QelAswNativeSql(c, nullptr, 0);
      return 0;
    }
    QelScanResult scan = QelTranslateStatement(clientText ? clientText : "", true);
    CSIfTracePrintTrace("%s\n", scan.text.c_str());
    NativeSql(c, scan);
    return 1;
  }

  IfxStmtSlot *found =
      QelStatementOr(IfxStmt, s, [&](int h) { AnswerEmpty(c, origin, h, nullptr); });
  if (found == nullptr) return 0;
  IfxStmtSlot &stmt = *found;
  const int slot = s - 1;
  const int handle = stmt.ClientHandle;
  if (stmt.ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    AnswerEmpty(c, origin, handle, &stmt);
    return 0;
  }
  if (!IfxNeedsConnection()) {
    AnswerEmpty(c, origin, handle, &stmt);
    return 0;
  }

  // The text, its markers and its kind.
  std::string text;
  int markers = 0;
  bool resultSet = true, isExecute = false, isInsert = false;
  if (catalog) {
    text = clientText ? clientText : "";
    isInsert = FirstWordIs(text, "insert");
  } else {
    QelScanResult scan = QelTranslateStatement(clientText ? clientText : "", stmt.EscapeScan != 0);
    if (scan.status != QEL_SCAN_OK) {
      QelSetError(QEL_AGENT_ERROR, QEL_37000, 0);
      AnswerEmpty(c, origin, handle, &stmt);
      return 0;
    }
    text = std::move(scan.text);
    markers = scan.markers;
    resultSet = scan.isQuery || scan.isExecute;
    isExecute = scan.isExecute;
    isInsert = FirstWordIs(text, "insert") || scan.selectInto;
  }
  CSIfTracePrintTrace("%s\n", text.c_str());

  // PREPARE, adding ORDER BY columns to the select list while the engine
  // names one that is missing there.
  std::vector<std::string> added;
  stmt.AddedOrderColumns = 0;
  while (IFXSTMT(IFX_PREPARE, slot, text.c_str()) != 0) {
    if (OrderBy && stmt.LastCode == IfxOrderByNotSelected &&
        IfxAddOrderColumn(text, stmt.LastMessage, added)) {
      stmt.AddedOrderColumns++;
      continue;
    }
    IfxSetPrepareError(stmt.LastCode);
    AnswerEmpty(c, origin, handle, &stmt);
    return 0;
  }
  stmt.Origin = static_cast<int16_t>(origin == QEL_REQ_EXECDIRECT ? QEL_REQ_PREPARE : origin);
  stmt.ForUpdate = 0;

  // The result columns.
  std::vector<IfxColumn> columns;
  int rowWidth = 0;
  if (resultSet) {
    if (!isExecute) stmt.ForUpdate = IfxHasForWord(text) ? 1 : 0;
    for (int index = 0;; index++) {
      Described d;
      if (!DescribeColumn(slot, index, d)) {
        if (stmt.LastCode == 100) break;
        QelSetError(QEL_DBMS_ERROR, QEL_S1000, stmt.LastCode);
        freedefreturn(columns);
        AnswerEmpty(c, origin, handle, &stmt);
        return 0;
      }
      columns.emplace_back();
      if (!MakeColumn(columns.back(), d, index, origin, isExecute)) {
        freedefreturn(columns);
        AnswerEmpty(c, origin, handle, &stmt);
        return 0;
      }
      rowWidth += columns.back().BufSize + 1;
    }
  }
  freedefreturn(stmt.Columns);
  stmt.Columns = std::move(columns);
  stmt.BlockRows = MaxRowBlock > 0 ? MaxRowBlock : 1;
  stmt.RowWidth = rowWidth;

  // The record for execution: no value of an earlier statement stays.
  QelParamsClear(stmt);
  QelParamsForMarkers(stmt, markers);
  stmt.NbMarkers = static_cast<int16_t>(markers);
  stmt.NbSets = 1;
  stmt.CurSet = 1;
  stmt.NbCols = static_cast<int16_t>(stmt.Columns.size());
  stmt.RowsFetched = 0;
  IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, markers);
  stmt.Bound.clear();
  stmt.IsDelete = FirstWordIs(text, "delete");
  stmt.IsUpdate = FirstWordIs(text, "update");
  stmt.IsInsert = isInsert;
  QelClearError();

  if (origin == QEL_REQ_PREPARE)
    QelAswPrepare(c, handle, stmt.NbCols != 0 ? 1 : 0, stmt.NbMarkers,
                  static_cast<short>(stmt.NbCols - stmt.AddedOrderColumns), stmt);
  return 1;
}

} // namespace

IfxColumnType IfxTypeOf(int engineType, int displaySize, int precision, int scale, bool catalogMark,
                        int maxColBlock) {
  IfxColumnType t;
  auto set = [&](int sqlType, int wire, int prec, int sc, int rowSize, int host) {
    t.sqlType = static_cast<int16_t>(sqlType);
    t.wireType = static_cast<int16_t>(wire);
    t.precision = prec;
    t.scale = static_cast<int16_t>(sc);
    t.rowSize = rowSize;
    t.hostType = host;
  };
  const int last = scale; // DATETIME and INTERVAL: the first and last units
  const int first = precision;
  switch (engineType) {
  case SQLCHAR:
    set(catalogMark ? QEL_SQL_VARCHAR : QEL_SQL_CHAR, QEL_W_SHORTCHAR, displaySize, 0,
        displaySize + 1, CSTRINGTYPE);
    if (maxColBlock > 0 && displaySize >= maxColBlock) {
      t.rowSize = maxColBlock + 1;
      t.extra = displaySize - maxColBlock;
    }
    break;
  case SQLSMINT: set(QEL_SQL_SMALLINT, QEL_W_INT2, 5, 0, 2, CSHORTTYPE); break;
  case SQLINT:
  case SQLSERIAL: set(QEL_SQL_INTEGER, QEL_W_INT4, 10, 0, 4, CLONGTYPE); break;
  case SQLFLOAT: set(QEL_SQL_DOUBLE, QEL_W_DOUBLE, 15, 0, 8, CDOUBLETYPE); break;
  case SQLSMFLOAT: set(QEL_SQL_REAL, QEL_W_FLOAT, 7, 0, 4, CFLOATTYPE); break;
  case SQLDECIMAL:
  case SQLMONEY:
    // Room for the sign, the point and the NUL of the text form.
    set(QEL_SQL_NUMERIC, QEL_W_SHORTCHAR, precision, scale, precision + 3, CSTRINGTYPE);
    break;
  case SQLDATE: set(QEL_SQL_DATE, QEL_W_DATE, 10, 0, 4, CLONGTYPE); break;
  case SQLDTIME:
    if (first == TU_HOUR && last == TU_SECOND)
      set(QEL_SQL_TIME, QEL_W_TIME, 8, 0, 24, CDTIMETYPE);
    else
      set(QEL_SQL_TIMESTAMP, QEL_W_TIMESTAMP, 26, 6, 24, CDTIMETYPE);
    break;
  case SQLBYTES:
    set(QEL_SQL_LONGVARBINARY, QEL_W_BINARY, 2147483647, 0, std::max(maxColBlock, 1), CSTRINGTYPE);
    break;
  case SQLTEXT:
    set(QEL_SQL_LONGVARCHAR, QEL_W_CHAR, 2147483647, 0, std::max(maxColBlock, 1), CSTRINGTYPE);
    break;
  case SQLVCHAR:
    set(QEL_SQL_VARCHAR, QEL_W_SHORTCHAR, displaySize, 0, displaySize + 1, CSTRINGTYPE);
    break;
  case SQLINTERVAL:
    if (first < TU_HOUR && last < TU_HOUR)
      set(QEL_SQL_DATE, QEL_W_DATE, 10, 0, 24, CINVTYPE);
    else if (first >= TU_HOUR && last <= TU_SECOND)
      set(QEL_SQL_TIME, QEL_W_TIME, 8, 0, 24, CINVTYPE);
    else if (last >= TU_F1 && last <= TU_F5)
      set(QEL_SQL_TIMESTAMP, QEL_W_TIMESTAMP, 20 + last - TU_SECOND, last - TU_SECOND, 24,
          CINVTYPE);
    else
      set(QEL_SQL_TIMESTAMP, QEL_W_TIMESTAMP, 19, 0, 24, CINVTYPE);
    break;
  default:
    // The engine's null type: a value that is always NULL, carried as text.
    set(QEL_SQL_CHAR, QEL_W_SHORTCHAR, 1, 0, 2, CSTRINGTYPE);
    break;
  }
  return t;
}

bool IfxAddOrderColumn(std::string &text, const std::string &message,
                       std::vector<std::string> &added) {
  if (message.empty()) return false;
  // The FROM before the ORDER BY list, and the list's start.
  size_t from = std::string::npos, list = std::string::npos;
  Quotes q;
  for (size_t i = 0; i < text.size(); i++) {
    if (!q.Outside(text[i])) continue;
    if (KeywordAt(text, i, "from")) {
      from = i;
      i += 4;
      continue;
    }
    if (KeywordAt(text, i, "order")) {
      size_t k = i + 6;
      while (k < text.size() && QelIsBlank(text[k])) k++;
      k += 2;
      while (k < text.size() && QelIsBlank(text[k])) k++;
      list = std::min(k, text.size());
      break;
    }
  }
  if (from == std::string::npos || list == std::string::npos) return false;
  size_t at = text.find(message, list);
  std::string name;
  for (;;) {
    if (at == std::string::npos) return false;
    name = message;
    if (at > 0 && text[at - 1] == '.') {
      size_t start = at;
      while (start > 0 && !QelIsBlank(text[start - 1])) start--;
      name = text.substr(start, at + message.size() - start);
      const bool seen = std::any_of(added.begin(), added.end(), [&](const std::string &a) {
        return a.compare(0, name.size(), name) == 0;
      });
      if (seen) {
        at = text.find(message, at + 1);
        continue;
      }
    }
    break;
  }
  if (added.size() >= IfxMaxAddedNames || name.size() > IfxMaxAddedName) return false;
  added.push_back(name);
  text.insert(from - 1, "," + name);
  return true;
}

bool IfxHasForWord(std::string_view text) {
  Quotes q;
  for (size_t i = 0; i < text.size(); i++) {
    if (!q.Outside(text[i])) continue;
    if (QelWordAt(text, i, "for")) return true;
  }
  return false;
}

short IfxPrepareErrorIndex(int code) { return Lookup(PrepareErrors, code); }
short IfxExecuteErrorIndex(int code) { return Lookup(ExecuteErrors, code); }

void IfxSetPrepareError(int code) {
  const short index = IfxPrepareErrorIndex(code);
  QelSetError(QEL_DBMS_ERROR, index ? index : short{QEL_S1000}, index ? 0 : code);
}

void IfxSetExecuteError(int code) {
  const short index = IfxExecuteErrorIndex(code);
  QelSetError(QEL_DBMS_ERROR, index ? index : short{QEL_S1000}, index ? 0 : code);
}

const std::string &IfxTempDir() {
  if (TempDirectory.empty()) {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/zorodbc.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) TempDirectory = buffer.data();
  }
  return TempDirectory;
}

void IfxRemoveTempDir() {
  if (TempDirectory.empty()) return;
  if (DIR *dir = opendir(TempDirectory.c_str())) {
    while (dirent *entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      unlink((TempDirectory + "/" + entry->d_name).c_str());
    }
    closedir(dir);
  }
  rmdir(TempDirectory.c_str());
  TempDirectory.clear();
}

int QelReqPrepare(CSHandle c, int s, char *text, int origin) {
  try {
    return Prepare(c, s, text, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    const IfxStmtSlot *stmt = QelSlot(s);
    AnswerEmpty(c, origin, stmt ? stmt->ClientHandle : 0, nullptr);
    return 0;
  }
}

void QelReqNativeSql(CSHandle c, char *text) {
  QelClearError();
  CSIfTracePrintTrace("QelReqNativeSql() => QelReqPrepare()\n");
  QelReqPrepare(c, 0, text, QEL_REQ_NATIVESQL);
}

void QelReqDescribeCol(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqDescribeCol()\n");
  IfxStmtSlot *stmt =
      QelStatementOr(IfxStmt, s, [&](int h) { QelSendDescribeCol(c, h, 0, QelNoEntry); });
  if (stmt == nullptr) return;
  QelClearError();
  QelAswDescribeCol(c, stmt->ClientHandle,
                    static_cast<short>(stmt->NbCols - stmt->AddedOrderColumns), *stmt);
}
