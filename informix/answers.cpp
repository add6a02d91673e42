// The Informix back end's own answer senders: those whose bodies come from
// the statement's column descriptors (2005, 2008, 2014, 2024).  They fill
// the shared layouts (qelsenders.h, common/answers) with the Informix
// values and the error store as it stands: 2005 gives each column's size
// by its SQL type and its type name and flags by its engine type.
#include <algorithm>
#include <cstring>
#include <string>

#include "backend.h"
#include "qelhandlers.h"

namespace {

// The size of a column in answer 2005, by its SQL type; 0 for a type
// outside ODBC 2.0's.
int DisplaySize(const IfxColumn &col) {
  // DECIMAL and MONEY buffers hold a sign more than the size reported.
  if (col.DbType == SQLDECIMAL || col.DbType == SQLMONEY) return col.PrecisionSent + 2;
  return QelDisplaySize(col.SqlType, col.BufSize, col.PrecisionSent, {false, 2, false});
}

// The type name of a column in answer 2005, by its engine type; empty for
// the engine's null type and for a type outside the engine's.
const char *TypeName(const IfxColumn &col) {
  switch (col.DbType) {
  case SQLCHAR: return "char";
  case SQLSMINT: return "smallint";
  case SQLINT: return "integer";
  case SQLFLOAT: return "float";
  case SQLSMFLOAT: return "real";
  case SQLDECIMAL: return "decimal";
  case SQLSERIAL: return "serial";
  case SQLDATE: return "date";
  case SQLMONEY: return "money";
  case SQLDTIME:
    return col.SqlType == QEL_SQL_TIME ? "datetime hour to second" : "datetime year to fraction(5)";
  case SQLBYTES: return "byte";
  case SQLTEXT: return "text";
  case SQLVCHAR: return "varchar";
  case SQLINTERVAL: return "interval year to fraction(5)";
  default: return "";
  }
}

// The flags of a column in answer 2005.
short ColumnFlags(const IfxColumn &col) {
  const int t = col.DbType;
  short flags = 0;
  if (col.Nullable != 0) flags |= 0x001;
  if (t == SQLSMINT || t == SQLINT || t == SQLFLOAT || t == SQLDECIMAL || t == SQLMONEY)
    flags |= 0x002;
  if (t == SQLMONEY) flags |= 0x004;
  if (t == SQLSERIAL) flags |= 0x008;
  if (t == SQLCHAR || t == SQLTEXT || t == SQLVCHAR) flags |= 0x010;
  if (t != SQLSERIAL) flags |= 0x040;
  if (t != SQLBYTES && t != SQLTEXT) flags |= 0x080;
  if (t == SQLBYTES || t == SQLTEXT) flags |= 0x100;
  return flags;
}

} // namespace

QelDescribeEntry IfxDescribeEntry(const IfxColumn &column) {
  return QelDescribeEntry{std::string(column.Name, strnlen(column.Name, sizeof column.Name)),
                          DisplaySize(column), TypeName(column), ColumnFlags(column)};
}

void QelAswDescribeCol(CSHandle c, int handle, short columns, const IfxStmtSlot &stmt) {
  QelSendDescribeCol(c, handle, QelColumnsOf(stmt.Columns, columns),
                     [&](int i) { return IfxDescribeEntry(stmt.Columns[i]); });
}

// The columns are described at prepare: 2008 carries none.
void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts) {
  QelSendExecute(c, handle, set, count, rowCounts, 0, QelNoFormat);
}

void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, short columns,
                   const IfxStmtSlot &stmt) {
  QelSendPrepare(c, handle, resultSet, markers, QelColumnsOf(stmt.Columns, columns),
                 QelFormatOf(stmt.Columns));
}

void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const IfxStmtSlot &stmt) {
  QelSendExecDirect(c, handle, resultSet, set, count, rowCounts,
                    QelColumnsOf(stmt.Columns, stmt.NbCols - stmt.AddedOrderColumns),
                    QelFormatOf(stmt.Columns));
}
