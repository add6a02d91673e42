// The Oracle back end's own answer senders: those whose bodies come from
// the statement's column descriptors (2005, 2008, 2014, 2024).  They fill
// the shared layouts (qelsenders.h, common/answers) with the Oracle values
// and the error store as it stands.
#include <algorithm>
#include <cstring>
#include <string>

#include "answers.h"
#include "backend.h"
#include "qelhandlers.h"

namespace {

// The display size of a column in answer 2005, by its SQL type.
int DisplaySize(const OraColDesc &col) {
  return QelDisplaySize(col.SqlType, col.BufSize, col.PrecisionSent, {false, 1, false});
}

// The type name of a column in answer 2005, by its Oracle type.
const char *QelTypeName(const OraColDesc &col) {
  switch (col.DbType) {
  case 1: return "VARCHAR2";
  case 2:
    switch (col.SqlType) {
    case QEL_SQL_NUMERIC:
    case QEL_SQL_DECIMAL: return col.Scale != 0 ? "NUMBER" : "NUMERIC";
    case QEL_SQL_INTEGER: return "NUMBER(10)";
    case QEL_SQL_SMALLINT: return "NUMBER(5)";
    case QEL_SQL_FLOAT:
    case QEL_SQL_DOUBLE: return "FLOAT(49)";
    case QEL_SQL_REAL: return "FLOAT(23)";
    case QEL_SQL_BIT: return "NUMBER(1)";
    case QEL_SQL_TINYINT: return "NUMBER(3)";
    case QEL_SQL_BIGINT: return "INTEGER";
    default: return "NUMBER";
    }
  case 8: return "LONG VARCHAR";
  case 11: return "ROWID";
  case 12: return "DATE";
  case 23: return "RAW";
  case 24: return "LONG RAW";
  case 96: return "CHAR";
  case 106: return "MLSLABEL";
  default: return "LONG RAW";
  }
}

// The flags of a column in answer 2005.
short QelColumnFlags(const OraColDesc &col) {
  short flags = 0x40;
  if (col.Nullable != 0) flags |= 0x01;
  switch (col.DbType) {
  case 2: flags |= 0x02; break;
  case 11: flags |= 0x08; break;
  case 1:
  case 8:
  case 96: flags |= 0x10; break;
  default: break;
  }
  flags |= (col.DbType == 23 || col.DbType == 24) ? 0x100 : 0x80;
  return flags;
}

} // namespace

void QelAswDescribeCol(CSHandle c, int handle, short columns, const OraStmtSlot &stmt) {
  QelSendDescribeCol(c, handle, QelColumnsOf(stmt.ColDescs, columns), [&](int i) {
    const OraColDesc &col = stmt.ColDescs[i];
    return QelDescribeEntry{std::string(col.Name, strnlen(col.Name, sizeof col.Name)),
                            DisplaySize(col), QelTypeName(col), QelColumnFlags(col)};
  });
}

// The Oracle agent describes its columns at prepare: 2008 carries none.
void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts) {
  QelSendExecute(c, handle, set, count, rowCounts, 0, QelNoFormat);
}

void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, short columns,
                   const OraStmtSlot &stmt) {
  QelSendPrepare(c, handle, resultSet, markers, QelColumnsOf(stmt.ColDescs, columns),
                 QelFormatOf(stmt.ColDescs));
}

void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const OraStmtSlot &stmt) {
  QelSendExecDirect(c, handle, resultSet, set, count, rowCounts,
                    QelColumnsOf(stmt.ColDescs, stmt.NbCols), QelFormatOf(stmt.ColDescs));
}
