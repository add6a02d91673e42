// The Sybase back end's own answer senders: those whose bodies come from a
// statement's column entries (2008, 2014, 2024, the extended 2032), and the
// policy of its row blocks and column pieces.  They fill the shared layouts
// (qelsenders.h, common/answers) with this agent's values; the error part
// is the pending list, written and emptied by the answer's head.
#include <algorithm>

#include "backend.h"

const RowBlockPolicy SybRowBlock = {
    2043,             // packet limit in row mode
    1024,             // the unit a wider row raises it by
    true,             // a failed block ends in a short 2025 of its own
    CSIsDataReceived, // client data ends a block early
    CSAbortSend,      // an unsent answer is aborted
    true,             // a piece's state: the bytes that remain
    1000,             // timestamp fractions are milliseconds
};

namespace {

// The flag of an extended 2032 that describes the next result.
constexpr short ExtendedFlag = 3;

// The column format of column i, from its entry.
struct QelFormatOf {
  const SybStmtSlot &stmt;
  ColumnFormat operator()(int i) const {
    const SybColDesc &col = stmt.ColDescs[static_cast<size_t>(i)];
    return ColumnFormat{col.WireType, col.SqlType, col.PrecisionSent, col.ScaleSent};
  }
};

} // namespace

void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers,
                   const SybStmtSlot &stmt) {
  QelSendPrepare(c, handle, resultSet, markers, QelColumnsOf(stmt.ColDescs, stmt.NbCols),
                 QelFormatOf{stmt});
}

void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts,
                   const SybStmtSlot &stmt, bool withColumns) {
  QelSendExecute(c, handle, set, count, rowCounts,
                 withColumns ? QelColumnsOf(stmt.ColDescs, stmt.NbCols) : 0, QelFormatOf{stmt});
}

void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const SybStmtSlot &stmt, bool keepColumns) {
  QelSendExecDirect(c, handle, resultSet, set, count, rowCounts,
                    QelColumnsOf(stmt.ColDescs, stmt.NbCols), QelFormatOf{stmt}, keepColumns);
}

void QelAswMoreResultsExtended(CSHandle c, int handle, short flag, const SybStmtSlot &stmt) {
  CSHandle t = QelBeginAnswer(c, QelAnswerCode(QEL_REQ_MORERESULTS), true, handle);
  if (flag == 0) {
    CSSendInt2(t, 0);
  } else {
    CSSendInt2(t, ExtendedFlag);
    QelSendSetCounts(t, stmt.CurSet, 0, nullptr);
    QelSendColumnFormats(t, QelColumnsOf(stmt.ColDescs, stmt.NbCols), QelFormatOf{stmt});
  }
  AswEnd(t);
}
