// Execution of prepared statements: request 1008, execute-direct (1024:
// prepare, bind and execute in one request) and more results (1032).
//
// A statement runs once per parameter set.  Set 1 is bound when the client
// sends its values; every later set is bound here from the slot's parameter
// entries just before it runs.  A statement without result columns runs
// through all its sets in one request and answers one row count per set
// (for DELETE, UPDATE, INSERT and SELECT ... INTO); a query stops at the
// set whose result it opened, and more results moves on to the next set.
//
// Promises: every answer goes out in the caller's answer code (2008, 2024
// or 2032); no access to SetRows or to the parameter entries leaves their
// bounds; a statement executed again after all its sets ran starts over at
// set 1.
#include <stdint.h>

#include <algorithm>

#include "backend.h"
#include "oraerror.h"
#include "qelhandlers.h"

namespace {

// Room of a statement's text kept from one execute-direct to the next.
constexpr size_t KeptTextRoom = 4096;

bool CountsRows(const OraStmtSlot &st) { return st.IsDelete || st.IsUpdate || st.IsInsert; }

// The row counts of the sets executed so far (CurSet - 1 of them), bounded
// by the entries SetRows holds.
int RowCountsSoFar(const OraStmtSlot &st) {
  if (!CountsRows(st) || st.CurSet <= 1) return 0;
  size_t done = static_cast<size_t>(st.CurSet - 1);
  return static_cast<int>(std::min(done, st.SetRows.size()));
}

// One answer in the caller's code.  flag is the result-set flag of 2024 and
// 2032; set and the counts go into 2008 and 2024.
void Answer(CSHandle c, int origin, const OraStmtSlot &st, int handle, short flag, int set,
            int count) {
  const int32_t *rows = count > 0 ? st.SetRows.data() : nullptr;
  switch (origin) {
  case QEL_REQ_EXECDIRECT: QelAswExecDirect(c, handle, flag, set, count, rows, st); break;
  case QEL_REQ_MORERESULTS: QelAswMoreResults(c, handle, flag); break;
  default: QelAswExecute(c, handle, set, count, rows); break;
  }
}

// Maps the return code of a failed execution to the triple.
void SetExecuteError(unsigned code) {
  switch (code) {
  case ora::ErrValueTooLarge:
  case ora::ErrDateFormatEnds: QelSetError(QEL_DBMS_ERROR, QEL_01004, 0); break;
  case ora::ErrDateTooShort: QelSetError(QEL_DBMS_ERROR, QEL_22008, 0); break;
  case ora::ErrDivideByZero: QelSetError(QEL_DBMS_ERROR, QEL_22012, 0); break;
  case ora::ErrCannotInsertNull: QelSetError(QEL_DBMS_ERROR, QEL_23000, 0); break;
  default: QelSetError(QEL_DBMS_ERROR, QEL_S1000, static_cast<int>(code)); break;
  }
}

// Binds parameter set `set` of statement s from its entries.  0: bound;
// non-zero: a value was refused (the triple says why).
int BindSet(int s, OraStmtSlot &st, int set) {
  if (st.NbMarkers <= 0) return 0;
  const size_t m = static_cast<size_t>(st.NbMarkers);
  if (set < 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    return 1;
  }
  const size_t first = static_cast<size_t>(set - 1) * m;
  const size_t end = first + m;
  if (end > st.Params.size()) {
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    return 1;
  }
  for (size_t p = 1; p <= m; p++) {
    const size_t k = first + p - 1;
    const QelParam &e = st.Params[k];
    int rc = StoreData(s, e.WireType, e.SqlType, static_cast<int16_t>(p),
                       e.Value.empty() ? nullptr : e.Value.data(), e.Length, e.Precision, e.Scale,
                       e.Flag);
    if (rc != 0) return rc;
  }
  return 0;
}

} // namespace

int QelReqExecute(CSHandle c, int s, int origin) {
  if (origin == QEL_REQ_EXECUTE) CSIfTracePrintTrace("QelReqExecute()\n");
  OraStmtSlot *slot =
      QelStatementOr(OraStmt, s, [&](int h) { QelAnswerFailure(c, origin, h, 0, 0); });
  if (!slot) return 0;
  OraStmtSlot &st = *slot;
  const int handle = st.ClientHandle;

  if (st.ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    Answer(c, origin, st, handle, 0, origin == QEL_REQ_EXECDIRECT ? st.CurSet : 0, 0);
    return 0;
  }
  QelClearError();
  QelDropReadAhead(st);

  // Executed again after every set ran: start over at set 1, which the
  // cursor no longer holds when later sets were bound after it.
  if (st.CurSet < 1 || st.CurSet > st.NbSets) {
    st.CurSet = 1;
    if (st.NbSets > 1 && BindSet(s, st, 1) != 0) {
      Answer(c, origin, st, handle, 0, st.CurSet, 0);
      st.CurSet = st.NbSets + 1;
      return 0;
    }
  }

  bool failed = false;
  for (;;) {
    int rc = oexec(&st.Cda);
    if (origin != QEL_REQ_EXECUTE && st.HasSqlText) {
      // The deferred parse has happened: the text is no longer needed.  A
      // short text's room stays for the next one (execute-direct sets it
      // on every request); a long one's is given back.
      if (st.SqlText.capacity() <= KeptTextRoom)
        st.SqlText.clear();
      else
        std::string().swap(st.SqlText);
      st.HasSqlText = false;
    }
    if (rc != 0) {
      SetExecuteError(st.Cda.rc);
      if (!(st.Cda.wrn & 1)) {
        if (origin == QEL_REQ_EXECDIRECT && st.NbCols != 0)
          Answer(c, origin, st, handle, 1, st.CurSet, 0);
        else
          Answer(c, origin, st, handle, 0, st.CurSet, RowCountsSoFar(st));
        st.CurSet = st.NbSets + 1;
        return 0;
      }
      QELComponentError = QEL_DBMS_WARNING;
    } else if (st.Cda.wrn & 1) {
      QelSetError(QEL_DBMS_WARNING, QEL_S1000, st.Cda.rc);
    }

    if (st.NbCols != 0) {
      st.ResultsPending = 1;
      st.RowsFetched = 0;
      Answer(c, origin, st, handle, 1, st.CurSet, 0);
      return 1;
    }

    const uint32_t rows = st.Cda.rpc;
    if (st.CurSet >= 1 && static_cast<size_t>(st.CurSet) <= st.SetRows.size())
      st.SetRows[st.CurSet - 1] = static_cast<int32_t>(rows);
    if (st.IsDelete || st.IsUpdate) {
      if (rows == 0)
        QelSetError(QEL_AGENT_WARNING, QEL_01S03, 0);
      else if (rows != 1)
        QelSetError(QEL_AGENT_WARNING, QEL_01S04, 0);
    }

    st.ResultsPending = 0;
    st.CurSet += 1;
    if (st.CurSet > st.NbSets) break;
    if (BindSet(s, st, st.CurSet) != 0) {
      failed = true;
      break;
    }
  }

  Answer(c, origin, st, handle, 0, st.CurSet, RowCountsSoFar(st));
  st.CurSet = st.NbSets + 1;
  return failed ? 0 : 1;
}

int QelReqExecDirect(CSHandle c, int s, char *text, int nvalues, int nsets, char *cursor, int rest,
                     int origin) {
  (void)origin;
  CSIfTracePrintTrace("QelExecDirect()\n");
  if (!QelStatementOr(OraStmt, s, [&](int h) { QelAnswerFailure(c, QEL_REQ_EXECDIRECT, h, 0, 0); }))
    return 0;

  CSIfTracePrintTrace("==>QelReqPrepare()\n");
  if (!QelReqPrepare(c, s, text, QEL_REQ_EXECDIRECT)) return 0;
  OraStmtSlot *slot = QelSlot(s);
  if (!slot) return 0;

  // Fewer values than markers x sets are refused; the binding reads that
  // many values, each with all the pieces it was sent in, and no records
  // beyond them.  A statement with markers needs at least one set.
  const int64_t sets = slot->NbMarkers > 0 ? std::max(nsets, 1) : std::max(nsets, 0);
  const int64_t need = static_cast<int64_t>(slot->NbMarkers) * sets;
  int64_t v = need == 0 ? 0 : nvalues;
  if (v < need) {
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    QelAswExecDirect(c, slot->ClientHandle, slot->NbCols != 0 ? 1 : 0, 1, 0, nullptr, *slot);
    return 0;
  }

  if (v != 0) {
    CSIfTracePrintTrace("==>QelReqBindParam()\n");
    if (!QelReqBindParam(c, s, static_cast<int>(v), nsets, cursor, rest, QEL_REQ_EXECDIRECT))
      return 0;
  }

  CSIfTracePrintTrace("==>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_EXECDIRECT);
  return 1;
}

void QelReqMoreResults(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqMoreResults()\n");
  OraStmtSlot *slot = QelStatementOr(OraStmt, s, [&](int h) { QelAswMoreResults(c, h, 0); });
  if (!slot) return;
  OraStmtSlot &st = *slot;
  if (st.NbCols == 0) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswMoreResults(c, st.ClientHandle, 1);
    return;
  }
  QelClearError();
  if (st.ResultsPending) {
    ocan(&st.Cda);
    st.ResultsPending = 0;
  }
  QelDropReadAhead(st);
  st.CurSet = std::max(st.CurSet, 0) + 1;
  if (st.CurSet > st.NbSets) {
    st.CurSet = st.NbSets + 1;
    QelAswMoreResults(c, st.ClientHandle, 0);
    return;
  }
  if (BindSet(s, st, st.CurSet) != 0) {
    QelAswMoreResults(c, st.ClientHandle, 0);
    st.CurSet = st.NbSets + 1;
    return;
  }
  CSIfTracePrintTrace("=>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_MORERESULTS);
}
