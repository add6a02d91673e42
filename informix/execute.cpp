// Execution (request 1008, and the execute step of execute-direct and of
// more results), execute-direct (1024) and more results (1032).
//
// A statement with result columns opens its cursor for the current
// parameter set and waits for the fetches; the next set is opened by a
// request 1032.  A statement without result columns runs every remaining
// set in one request, counting the rows of each.  Every execution starts
// over at set 1 (every set's values are kept, so they are bound again).
#include <algorithm>
#include <new>
#include <vector>

#include "backend.h"
#include "qelhandlers.h"

namespace {

// The rows-counted form: the sets done and their counts for a data change,
// nothing for any other statement.
struct Counts {
  int count = 0;
  const int32_t *rows = nullptr;
};
Counts CountsOf(const IfxStmtSlot &stmt) {
  Counts k;
  if (!(stmt.IsDelete || stmt.IsUpdate || stmt.IsInsert)) return k;
  k.count = std::clamp<int>(stmt.CurSet - 1, 0, static_cast<int>(stmt.SetRows.size()));
  k.rows = stmt.SetRows.data();
  return k;
}

// The answer of QelReqExecute in the code of its origin.
void Answer(CSHandle c, const IfxStmtSlot &stmt, int origin, short flag, bool counted) {
  const Counts k = counted ? CountsOf(stmt) : Counts{};
  switch (origin) {
  case QEL_REQ_EXECDIRECT:
    QelAswExecDirect(c, stmt.ClientHandle, flag, stmt.CurSet, k.count, k.rows, stmt);
    break;
  case QEL_REQ_MORERESULTS: QelAswMoreResults(c, stmt.ClientHandle, flag); break;
  default: QelAswExecute(c, stmt.ClientHandle, stmt.CurSet, k.count, k.rows); break;
  }
}

// Whether the input descriptor holds set 1's values as binding them again
// would: bound by the last request 1013 without a warning, every value
// still there.
bool SetOneBound(const IfxStmtSlot &stmt) {
  if (stmt.BoundSet != 1 || stmt.BoundEscape != stmt.EscapeScan) return false;
  const auto m = static_cast<size_t>(stmt.NbMarkers);
  if (stmt.Params.size() < m) return false;
  for (size_t k = 0; k < m; k++)
    if (stmt.Params[k].WireType == 0) return false;
  return true;
}

int Execute(CSHandle c, int s, int origin) {
  if (origin == QEL_REQ_EXECUTE) CSIfTracePrintTrace("QelReqExecute()\n");
  IfxStmtSlot *found = QelStatementOr(IfxStmt, s, [&](int h) {
    QelAnswerFailure(c, origin == QEL_REQ_EXECUTE ? QEL_REQ_EXECUTE : origin, h, 0, 0);
  });
  if (found == nullptr) return 0;
  IfxStmtSlot &stmt = *found;
  const int slot = s - 1;
  if (stmt.ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    if (origin == QEL_REQ_EXECUTE)
      QelAswExecute(c, stmt.ClientHandle, 0, 0, nullptr);
    else
      Answer(c, stmt, origin, 0, false);
    return 0;
  }
  if (!IfxNeedsConnection()) {
    Answer(c, stmt, origin, 0, false);
    return 0;
  }
  QelClearError();

  // Every execution starts at set 1 (more results go on with the set
  // they bound): values kept from an earlier execution are bound again,
  // and a marker without a value is refused.
  if (origin != QEL_REQ_MORERESULTS) {
    stmt.CurSet = 1;
    if (stmt.NbMarkers > 0 && !SetOneBound(stmt) && IfxBindSet(s, stmt, 1) != 0) {
      Answer(c, stmt, origin, 0, true);
      stmt.CurSet = stmt.NbSets + 1;
      return 0;
    }
  }
  const bool rows = stmt.NbCols != 0;
  for (;;) {
    if (IFXSTMT(IFX_EXECUTE, slot) != 0) {
      IfxSetExecuteError(stmt.LastCode);
      Answer(c, stmt, origin, rows ? 1 : 0, !rows);
      stmt.CurSet = stmt.NbSets + 1;
      return 1;
    }
    if (rows) {
      stmt.ResultsPending = 1;
      stmt.RowsFetched = 0;
      stmt.AheadOff = false;
      Answer(c, stmt, origin, 1, false);
      return 1;
    }
    const int set = stmt.CurSet;
    if (set >= 1 && static_cast<size_t>(set) <= stmt.SetRows.size())
      stmt.SetRows[static_cast<size_t>(set - 1)] = stmt.RowsProcessed;
    if (stmt.IsDelete || stmt.IsUpdate) {
      if (stmt.RowsProcessed == 0) QelSetError(QEL_AGENT_WARNING, QEL_01S03, 0);
      if (stmt.RowsProcessed > 1) QelSetError(QEL_AGENT_WARNING, QEL_01S04, 0);
    }
    stmt.ResultsPending = 0;
    stmt.CurSet++;
    if (stmt.CurSet > stmt.NbSets) break;
    if (IfxBindSet(s, stmt, stmt.CurSet) != 0) break;
  }
  Answer(c, stmt, origin, 0, true);
  stmt.CurSet = stmt.NbSets + 1;
  return 1;
}

} // namespace

int IfxBindSet(int s, IfxStmtSlot &stmt, int set) {
  const int m = stmt.NbMarkers;
  stmt.BoundSet = 0;
  for (int p = 1; p <= m; p++) {
    const size_t k = static_cast<size_t>(set - 1) * static_cast<size_t>(m) + (p - 1);
    if (k >= stmt.Params.size() || stmt.Params[k].WireType == 0) {
      QelSetError(QEL_AGENT_ERROR, QEL_07001, 0); // a marker left unbound
      return 1;
    }
    if (IfxBindEntry(s, stmt, p, stmt.Params[k]) != 0) return 1;
  }
  return 0;
}

int QelReqExecute(CSHandle c, int s, int origin) {
  try {
    return Execute(c, s, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    const IfxStmtSlot *stmt = QelSlot(s);
    QelAnswerFailure(c, origin, stmt ? stmt->ClientHandle : 0, 0, 0);
    return 0;
  }
}

int QelReqExecDirect(CSHandle c, int s, char *text, int nvalues, int nsets, char *cursor, int rest,
                     int origin) {
  CSIfTracePrintTrace("QelExecDirect()\n");
  CSIfTracePrintTrace("==>QelReqPrepare()\n");
  if (QelReqPrepare(c, s, text, origin) == 0) return 0;
  IfxStmtSlot &stmt = *QelSlot(s);
  const int64_t needed = static_cast<int64_t>(stmt.NbMarkers) * nsets;
  if (nvalues > needed) nvalues = static_cast<int>(needed);
  if (nvalues < needed || nvalues < 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    QelAswExecDirect(c, stmt.ClientHandle, stmt.NbCols != 0 ? 1 : 0, 1, 0, nullptr, stmt);
    return 0;
  }
  if (nvalues != 0) {
    CSIfTracePrintTrace("==>QelReqBindParam()\n");
    if (QelReqBindParam(c, s, nvalues, nsets, cursor, rest, origin) == 0) return 0;
  }
  CSIfTracePrintTrace("==>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_EXECDIRECT);
  return 1;
}

void QelReqMoreResults(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqMoreResults()\n");
  IfxStmtSlot *found = QelStatementOr(IfxStmt, s, [&](int h) { QelAswMoreResults(c, h, 0); });
  if (found == nullptr) return;
  IfxStmtSlot &stmt = *found;
  if (stmt.NbCols == 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswMoreResults(c, stmt.ClientHandle, 1);
    return;
  }
  QelClearError();
  if (stmt.ResultsPending) {
    IFXSTMT(IFX_CLOSE, s - 1);
    stmt.ResultsPending = 0;
  }
  stmt.CurSet++;
  if (stmt.CurSet > stmt.NbSets) {
    stmt.CurSet = stmt.NbSets + 1;
    QelAswMoreResults(c, stmt.ClientHandle, 0);
    return;
  }
  if (IfxBindSet(s, stmt, stmt.CurSet) != 0) {
    QelAswMoreResults(c, stmt.ClientHandle, 0);
    stmt.CurSet = stmt.NbSets + 1;
    return;
  }
  CSIfTracePrintTrace("=>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_MORERESULTS);
}
