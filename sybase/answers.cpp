// The Sybase back end's own answer senders: those whose bodies come from a
// statement's column entries (2005, 2008, 2014, 2024, the extended 2032), and the
// policy of its row blocks and column pieces.  They fill the shared layouts
// (qelsenders.h, common/answers) with this agent's values; the error part
// is the pending list, written and emptied by the answer's head.
#include <algorithm>

#include "backend.h"

const RowBlockPolicy SybRowBlock = {
    2043,              // packet limit in row mode
    1024,              // the unit a wider row raises it by
    true,              // a failed block ends in a short 2025 of its own
    AswClientDataSeen, // client data ends a block early
    CSAbortSend,       // an unsent answer is aborted
    true,              // a piece's state: the bytes that remain
    1000,              // timestamp fractions are milliseconds
};

namespace {

// The flag of an extended 2032 that describes the next result.
constexpr short ExtendedFlag = 3;

// The size of a column in answer 2005, by its SQL type.
int DisplaySize(const SybColDesc &col) {
  return QelDisplaySize(col.SqlType, col.BufSize, col.PrecisionSent, {true, 1, true});
}

const char *TypeName(int dbType) {
  switch (dbType) {
  case CS_CHAR_TYPE: return "char";
  case CS_BINARY_TYPE: return "binary";
  case CS_LONGCHAR_TYPE: return "longchar";
  case CS_LONGBINARY_TYPE: return "longbinary";
  case CS_TEXT_TYPE: return "text";
  case CS_IMAGE_TYPE: return "image";
  case CS_TINYINT_TYPE: return "tinyint";
  case CS_SMALLINT_TYPE: return "smallint";
  case CS_INT_TYPE: return "int";
  case CS_REAL_TYPE: return "real";
  case CS_FLOAT_TYPE: return "float";
  case CS_BIT_TYPE: return "boolean";
  case CS_DATETIME_TYPE: return "datetime";
  case CS_DATETIME4_TYPE: return "smalldatetime";
  case CS_MONEY_TYPE: return "money";
  case CS_MONEY4_TYPE: return "smallmoney";
  case CS_NUMERIC_TYPE: return "numeric";
  case CS_DECIMAL_TYPE: return "decimal";
  case CS_VARCHAR_TYPE: return "varchar";
  case CS_VARBINARY_TYPE: return "varbinary";
  case CS_LONG_TYPE: return "long";
  case CS_SENSITIVITY_TYPE: return "sensitivity";
  case CS_BOUNDARY_TYPE: return "sensitivity_boundary";
  default: return "char";
  }
}

short Flags(const SybColDesc &col) {
  short flags = 0x0040 | 0x0100;
  if (col.Nullable != 0) flags |= 0x0001;
  const int t = col.DbType;
  if ((t >= CS_TINYINT_TYPE && t <= CS_FLOAT_TYPE) || (t >= CS_MONEY_TYPE && t <= CS_DECIMAL_TYPE))
    flags |= 0x0002;
  if (col.Identity) flags |= 0x0008;
  if (t == CS_CHAR_TYPE || t == CS_TEXT_TYPE || t == CS_VARCHAR_TYPE) flags |= 0x0010;
  return flags;
}

} // namespace

void QelAswDescribeCol(CSHandle c, int handle, short columns, const SybStmtSlot &stmt) {
  QelSendDescribeCol(c, handle, QelColumnsOf(stmt.ColDescs, columns), [&](int i) {
    const SybColDesc &col = stmt.ColDescs[static_cast<size_t>(i)];
    return QelDescribeEntry{col.Name, DisplaySize(col), TypeName(col.DbType), Flags(col)};
  });
}

void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers,
                   const SybStmtSlot &stmt) {
  QelSendPrepare(c, handle, resultSet, markers, QelColumnsOf(stmt.ColDescs, stmt.NbCols),
                 QelFormatOf(stmt.ColDescs));
}

void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts,
                   const SybStmtSlot &stmt, bool withColumns) {
  QelSendExecute(c, handle, set, count, rowCounts,
                 withColumns ? QelColumnsOf(stmt.ColDescs, stmt.NbCols) : 0,
                 QelFormatOf(stmt.ColDescs));
}

void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const SybStmtSlot &stmt, bool keepColumns) {
  QelSendExecDirect(c, handle, resultSet, set, count, rowCounts,
                    QelColumnsOf(stmt.ColDescs, stmt.NbCols), QelFormatOf(stmt.ColDescs),
                    keepColumns);
}

void QelAswMoreResultsExtended(CSHandle c, int handle, short flag, const SybStmtSlot &stmt) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_MORERESULTS), true, handle);
  if (flag == 0) {
    CSSendInt2(t, 0);
  } else {
    CSSendInt2(t, ExtendedFlag);
    QelSendSetCounts(t, stmt.CurSet, 0, nullptr);
    QelSendColumnFormats(t, QelColumnsOf(stmt.ColDescs, stmt.NbCols), QelFormatOf(stmt.ColDescs));
  }
  AswEnd(t);
}
