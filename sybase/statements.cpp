// The Sybase back end's statement table: allocation (1000), free statement
// (1020, also reached by cancel), the release of a record and of its column
// entries, and the description of a result set
// into column entries (QelDescribeResultSet), with the policy and the table
// accessors the shared modules ask of every back end (qelbackend.h).
// Cancel, cursor names and the statement options are the shared handlers
// of common/backend.
//
// A record owns one Client-Library command on Connection from allocation to
// drop or disconnect.  A statement number that names no record in use is
// answered in the request's own answer with client handle 0 and (3, 56, 0),
// and nothing changes.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "backend.h"
#include "sybtest.h"
#include "qelcatalog.h"
#include "qelhandlers.h"

QelStmtTable<SybStmtSlot> SybStmt;

QelBackendPolicy QelPolicy = {
    QEL_ERRORS_APPEND, // every triple since the last answer
    "SQL_CURSYB",      // default cursor names
    30,                // longest cursor name
    true,              // QelUnknownCode traces
    0,                 // MaxColBlock has no upper bound
};

QelStmtCommon *QelStmtAt(int s) { return SybStmt.Find(s); }

int QelStmtCount() { return SybStmt.size(); }

SybStmtSlot *QelSlot(int s) { return SybStmt.Find(s); }

void freedefreturn(std::vector<SybColDesc> &entries) {
  for (const SybColDesc &col : entries)
    if (!col.SpoolFile.empty()) unlink(col.SpoolFile.c_str());
  entries.clear();
  entries.shrink_to_fit();
}

void SybReleaseStmt(SybStmtSlot &slot) {
  QelDropReadAhead(slot);
  if (slot.Command != nullptr) {
    ct_cancel(nullptr, slot.Command, CS_CANCEL_ALL);
    ct_cmd_drop(slot.Command);
  }
  freedefreturn(slot.ColDescs);
  QelParamsClear(slot);
  // Everything else back to its starting value; the next allocation
  // allocates a new command and names the record again.
  SybStmt.Release(slot);
}

void QelReqAllocStmt(CSHandle c, int clientHandle) {
  CSIfTracePrintTrace("QelReqAllocStmt()\n");
  if (!SybConnected()) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  if (SybStmt.Full()) { // the server sets no bound of its own
    QelStatementLimit(0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  // The command first: a refused one leaves the table as it was.
  CS_COMMAND *command = nullptr;
  if (SybCallFailed(ct_cmd_alloc(Connection, &command))) {
    if (command != nullptr) ct_cmd_drop(command);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  const int index = SybStmt.Allocate();
  if (index < 0) {
    ct_cmd_drop(command);
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswAllocStmt(c, clientHandle, 0);
    return;
  }
  SybStmtSlot &slot = SybStmt[index];
  slot.Command = command;
  QelStmtTakeSlot(slot, index, clientHandle);
  QelAswAllocStmt(c, clientHandle, index + 1);
}

// Request 1020 (also reached by cancel, 1023).
void QelReqFreeStmt(CSHandle c, int s, short option) {
  const bool cancel = option == QEL_CANCEL_STMT;
  if (!cancel) {
    CSIfTracePrintTrace("QelReqFreeStmt()\n");
    switch (option) {
    case QEL_CLOSE: CSIfTracePrintTrace("QEL_CLOSE\n"); break;
    case QEL_DROP: CSIfTracePrintTrace("QEL_DROP\n"); break;
    case QEL_UNBIND: CSIfTracePrintTrace("QEL_UNBIND\n"); break;
    case QEL_RESET_PARAM: CSIfTracePrintTrace("QEL_RESET_PARAM\n"); break;
    default: CSIfTracePrintTrace("QEL_???\n"); break;
    }
  }
  SybStmtSlot *slot = QelStatementOr(SybStmt, s, [&](int h) {
    if (cancel)
      QelAswCancel(c, h);
    else
      QelAswFreeStmt(c, h);
  });
  if (slot == nullptr) return;
  SybStmtSlot &st = *slot;
  if (option == QEL_CLOSE || option == QEL_DROP || cancel) {
    // The cursor must survive the cancel to be closed and deallocated.
    SybCloseResults(st, st.IsProcedure ? CS_CANCEL_ALL : CS_CANCEL_CURRENT);
    st.RowsFetched = 0;
    st.CurSet = st.NbSets + 1;
  }
  if (option == QEL_DROP) {
    SybReleaseStmt(st);
    QelAswFreeStmt(c, 0);
    return;
  }
  if (option == QEL_RESET_PARAM) {
    QelParamsClear(st);
    st.ParamOdbcTypes.clear();
    st.ParamRaw.clear();
    st.CurValues.clear();
  }
  if (cancel)
    QelAswCancel(c, st.ClientHandle);
  else
    QelAswFreeStmt(c, st.ClientHandle);
}

// ---------------------------------------------------------------------------
// Result-set description.

namespace {

// How the catalog columns of each kind are described.
struct KindDesc {
  int16_t dbType;
  int32_t dbSize;
  int32_t displaySize;
  int16_t precision;
};

KindDesc DescOf(QelCatKind kind) {
  switch (kind) {
  case QEL_CAT_TEXT30:
  case QEL_CAT_TEXT70:
  case QEL_CAT_NAME:
  case QEL_CAT_TEXTNAME: break;
  case QEL_CAT_TYPENAME: return {CS_VARCHAR_TYPE, 13, 13, 0};
  case QEL_CAT_SIZE128: return {CS_VARCHAR_TYPE, 12, 12, 0}; // the table type
  case QEL_CAT_SIZE254: return {CS_VARCHAR_TYPE, 254, 254, 0};
  case QEL_CAT_TEXT128: return {CS_VARCHAR_TYPE, 128, 128, 0};
  case QEL_CAT_CHAR2: return {CS_VARCHAR_TYPE, 1, 1, 0};
  case QEL_CAT_SMALLINT: return {CS_SMALLINT_TYPE, 2, 5, 5};
  case QEL_CAT_INTEGER: return {CS_INT_TYPE, 4, 10, 10};
  }
  return {CS_VARCHAR_TYPE, 30, 30, 0}; // names and short texts
}

// The catalog columns in lower case, and those the Sybase agent names or
// marks nullable otherwise.
const QelCatChange CatalogChanges[] = {
    {QEL_REQ_COLUMNS, "TYPE_NAME", nullptr, 1},
    {QEL_REQ_FOREIGNKEYS, "FK_NAME", nullptr, 0},
    {QEL_REQ_FOREIGNKEYS, "PK_NAME", nullptr, 0},
    {QEL_REQ_PROCEDURES, "NUM_RESULT_SETS", "num_result_set", -1},
    {0, nullptr, nullptr, -1},
};
const QelCatPolicy CatalogPolicy{true, CatalogChanges};

// The name of a described column: its name, "(expr)" when it has none,
// cut to what the entry holds.
void CopyName(char (&to)[80], const char *from, size_t length) {
  length = std::min(length, sizeof to - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

} // namespace

bool SybCatalogDescribe(int origin, int index, SybColDesc &col) {
  QelCatDescribed cat;
  if (!QelCatalogDescribe(CatalogPolicy, origin, index, cat)) return false;
  const KindDesc kind = DescOf(cat.kind);
  CopyName(col.Name, cat.name.data(), cat.name.size());
  col.DbSize = kind.dbSize;
  col.DisplaySize = kind.displaySize;
  col.DbType = kind.dbType;
  col.Precision = kind.precision;
  col.Scale = 0;
  col.Nullable = cat.nullable ? 1 : 0;
  col.Identity = false;
  return true;
}

int SybUserTypeCorrection(int datatype, int usertype) {
  switch (usertype) {
  case 1: return CS_CHAR_TYPE;
  case 2: return CS_VARCHAR_TYPE;
  case 3: return CS_BINARY_TYPE;
  case 4: return CS_VARBINARY_TYPE;
  case 5: return CS_TINYINT_TYPE;
  case 6: return CS_SMALLINT_TYPE;
  case 7: return CS_INT_TYPE;
  case 8: return CS_FLOAT_TYPE;
  case 10: return CS_NUMERIC_TYPE;
  case 11: return CS_MONEY_TYPE;
  case 12: return CS_DATETIME_TYPE;
  case 16: return CS_BIT_TYPE;
  case 18: return CS_VARCHAR_TYPE;
  case 19: return CS_TEXT_TYPE;
  case 20: return CS_IMAGE_TYPE;
  case 21: return CS_MONEY4_TYPE;
  case 22: return CS_DATETIME4_TYPE;
  case 23: return CS_REAL_TYPE;
  case 24: return CS_CHAR_TYPE;
  case 25: return CS_VARCHAR_TYPE;
  case 26: return CS_DECIMAL_TYPE;
  default: return datatype;
  }
}

void SybMapType(SybColDesc &col) {
  const int32_t length = std::max<int32_t>(col.DbSize, 0);
  const int32_t precision = std::max<int16_t>(col.Precision, 0);
  const int32_t longBuffer = MaxColBlock < INT_MAX ? MaxColBlock + 1 : INT_MAX;
  const int32_t text = length < INT_MAX ? length + 1 : INT_MAX;
  struct Map {
    int16_t wire, sql;
    int32_t precision;
    int16_t scale;
    int32_t bufSize, bind;
  } m;
  switch (col.DbType) {
  case CS_BINARY_TYPE: m = {16, QEL_SQL_BINARY, length, 0, length, CS_BINARY_TYPE}; break;
  case CS_LONGCHAR_TYPE:
  case CS_TEXT_TYPE: m = {9, QEL_SQL_LONGVARCHAR, INT_MAX, 0, longBuffer, CS_LONGCHAR_TYPE}; break;
  case CS_LONGBINARY_TYPE:
    m = {10, QEL_SQL_LONGVARBINARY, INT_MAX, 0, MaxColBlock, CS_LONGBINARY_TYPE};
    break;
  case CS_IMAGE_TYPE:
    m = {10, QEL_SQL_LONGVARBINARY, INT_MAX, 0, longBuffer, CS_LONGBINARY_TYPE};
    break;
  case CS_TINYINT_TYPE: m = {1, QEL_SQL_TINYINT, 1, 0, 1, CS_TINYINT_TYPE}; break;
  case CS_SMALLINT_TYPE: m = {2, QEL_SQL_SMALLINT, 5, 0, 2, CS_SMALLINT_TYPE}; break;
  case CS_INT_TYPE: m = {3, QEL_SQL_INTEGER, 10, 0, 4, CS_INT_TYPE}; break;
  case CS_REAL_TYPE: m = {4, QEL_SQL_REAL, 7, 0, 4, CS_REAL_TYPE}; break;
  case CS_FLOAT_TYPE: m = {5, QEL_SQL_FLOAT, 15, 0, 8, CS_FLOAT_TYPE}; break;
  case CS_BIT_TYPE: m = {1, QEL_SQL_BIT, 1, 0, 1, CS_BIT_TYPE}; break;
  case CS_DATETIME_TYPE: m = {8, QEL_SQL_TIMESTAMP, 23, 3, 8, CS_DATETIME_TYPE}; break;
  case CS_DATETIME4_TYPE: m = {8, QEL_SQL_TIMESTAMP, 16, 0, 4, CS_DATETIME4_TYPE}; break;
  case CS_MONEY_TYPE: m = {15, QEL_SQL_DECIMAL, 19, 4, 22, CS_CHAR_TYPE}; break;
  case CS_MONEY4_TYPE: m = {15, QEL_SQL_DECIMAL, 10, 4, 13, CS_CHAR_TYPE}; break;
  case CS_NUMERIC_TYPE:
  case CS_DECIMAL_TYPE:
    m = {15,
         static_cast<int16_t>(col.DbType == CS_NUMERIC_TYPE ? QEL_SQL_NUMERIC : QEL_SQL_DECIMAL),
         precision,
         col.Scale,
         precision + 3,
         CS_CHAR_TYPE};
    break;
  case CS_VARCHAR_TYPE: m = {15, QEL_SQL_VARCHAR, length, 0, text, CS_CHAR_TYPE}; break;
  case CS_VARBINARY_TYPE: m = {16, QEL_SQL_VARBINARY, length, 0, length, CS_BINARY_TYPE}; break;
  case CS_SENSITIVITY_TYPE:
  case CS_BOUNDARY_TYPE: m = {9, QEL_SQL_CHAR, length, 0, text, CS_CHAR_TYPE}; break;
  default: // CS_CHAR_TYPE, and any datatype the mapping does not know: text
    m = {15, QEL_SQL_CHAR, length, 0, text, CS_CHAR_TYPE};
    break;
  }
  col.WireType = m.wire;
  col.SqlType = m.sql;
  col.PrecisionSent = m.precision;
  col.ScaleSent = m.scale;
  col.BufSize = m.bufSize;
  col.BindType = m.bind;
}

bool QelDescribeResultSet(int s, CS_COMMAND *cmd, int origin, int count) {
  SybStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) {
    QelUnknownStatement();
    return false;
  }
  if (count <= 0) {
    freedefreturn(slot->ColDescs);
    slot->RowWidth = 0;
    return true;
  }
  const bool catalog = QelIsCatalogOrigin(origin);
  std::vector<SybColDesc> entries;
  int64_t rowWidth = 0;
  try {
    entries.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
      SybColDesc &col = entries[static_cast<size_t>(i)];
      CS_DATAFMT fmt{};
      ct_describe(cmd, i + 1, &fmt);
      const int datatype = SybUserTypeCorrection(fmt.datatype, fmt.usertype);
      if (!catalog || !SybCatalogDescribe(origin, i, col)) {
        if (fmt.namelen <= 0) {
          CopyName(col.Name, "(expr)", 6);
        } else {
          CopyName(col.Name, fmt.name,
                   strnlen(fmt.name,
                           std::min<size_t>(sizeof fmt.name, static_cast<size_t>(fmt.namelen))));
        }
        col.DbSize = fmt.maxlength;
        col.DisplaySize = fmt.maxlength;
        col.DbType = static_cast<int16_t>(datatype);
        col.Precision = static_cast<int16_t>(std::clamp<CS_INT>(fmt.precision, 0, SHRT_MAX));
        col.Scale = static_cast<int16_t>(std::clamp<CS_INT>(fmt.scale, 0, SHRT_MAX));
        col.Nullable = (fmt.status & CS_CANBENULL) != 0 ? 1 : 0;
        col.Identity = (fmt.status & CS_IDENTITY) != 0;
      }
      SybMapType(col);
      // One row: the fetch takes the rows of a block one at a time.
      col.Lengths.assign(1, 0);
      col.Indicators.assign(1, 0);
      col.Buffer.assign(static_cast<size_t>(std::max(col.BufSize, 0)), 0);
      rowWidth += static_cast<int64_t>(col.BufSize) + 1;
    }
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    return false;
  }
  freedefreturn(slot->ColDescs);
  slot->ColDescs = std::move(entries);
  slot->BlockRows = MaxRowBlock > 0 ? MaxRowBlock : 1;
  slot->RowWidth = static_cast<int32_t>(std::min<int64_t>(rowWidth, INT_MAX));
  return true;
}
