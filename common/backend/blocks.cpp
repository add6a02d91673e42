// The fetch block sizes (connection options 1001 and 1002), the openings
// of the fetch answers (see qelblocks.h) and the count of the session's
// fetch buffers (qelbuffers.h).
#include "qelblocks.h"

#include <algorithm>

#include "qelbuffers.h"

#include "qelbackend.h"
#include "qelerrors.h"
#include "qelhandlers.h"
#include "qelsenders.h"
#include "qelstmt.h"
#include "rowblock.h"

// Session-wide block sizes: MaxRowBlock 0 means kilobyte mode with MaxDataSize bytes per answer; a
// positive MaxRowBlock means row mode, with the kilobyte sizes zeroed.
int MaxColBlock = 2000;
int MaxRowBlock = 0;
int MaxDataSize = 32768;
int MaxBlckSize = 2043;
int64_t QelBufferBytes = 0;
int64_t QelBufferLimit = QelBufferDefaultLimit;

namespace {

constexpr int MinColBlock = 2000;
constexpr int MinKilobytes = 8;
constexpr int MaxKilobytes = 64;
constexpr int KilobyteBlock = 2043; // 2048 less the packet head

void ValueChanged() { QelSetError(QEL_AGENT_WARNING, QEL_01S02, 0); }

} // namespace

void QelGetMaxColBlock(CSHandle c) {
  CSIfTracePrintTrace("QelGetMaxColBlock()\n");
  QelClearError();
  QelAswGetConnectOption(c, ASW_KIND_INT4, MaxColBlock, nullptr);
}

void QelGetMaxRowBlock(CSHandle c) {
  CSIfTracePrintTrace("QelGetMaxRowBlock()\n");
  QelClearError();
  // Row mode reports the row count; kilobyte mode reports the negated kilobytes, e.g. 32768 bytes
  // gives -32.
  int value = MaxRowBlock > 0 ? MaxRowBlock : -(MaxDataSize / 1024);
  QelAswGetConnectOption(c, ASW_KIND_INT4, value, nullptr);
}

// A value under 2000 is raised, and one above the policy's limit (when that is positive) is
// lowered, each with warning 01S02; the held value is stored and the answer sent either way.
void QelSetMaxColBlock(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetMaxColBlock()\n");
  QelClearError();
  const int limit = QelPolicy.maxColBlockLimit;
  if (value < MinColBlock) {
    value = MinColBlock;
    ValueChanged();
  } else if (limit > 0 && value > limit) {
    value = limit;
    ValueChanged();
  }
  MaxColBlock = value;
  QelAswSetConnectOption(c);
}

void QelSetMaxRowBlock(CSHandle c, int value) {
  CSIfTracePrintTrace("QelSetMaxRowBlock()\n");
  QelClearError();
  // A negative value asks for kilobytes between 8 and 64: -100 becomes -64 and 65536 bytes, -4
  // becomes -8 and 8192 bytes; either change also raises the warning.
  if (value < 0) {
    // Held to the bounds before negating, so no value overflows.
    int bounded = value;
    if (bounded < -MaxKilobytes) {
      bounded = -MaxKilobytes;
      ValueChanged();
    } else if (bounded > -MinKilobytes) {
      bounded = -MinKilobytes;
      ValueChanged();
    }
    MaxRowBlock = 0;
    MaxDataSize = -bounded * 1024;
    MaxBlckSize = KilobyteBlock;
  } else {
    // Zero rows is raised to one; row mode zeroes MaxBlckSize, so AswRowBlockLimits takes the
    // policy's row-mode limit.
    if (value == 0) {
      value = 1;
      ValueChanged();
    }
    MaxRowBlock = value;
    MaxDataSize = 0;
    MaxBlckSize = 0;
  }
  QelAswSetConnectOption(c);
}

// On a failure to size or reserve, the short 2010 is answered with S1001; when no transaction
// could be opened nothing is sent and false is returned.
bool QelOpenRowBlock(RowBlock &b, const RowBlockPolicy &policy, CSHandle c, int handle,
                     int rowWidth, RowBlockLimits &limits) {
  if (!AswRowBlockLimits(policy, MaxRowBlock, MaxDataSize, MaxBlckSize, rowWidth, limits)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, handle);
    return false;
  }
  switch (AswRowBlockBegin(b, policy, c, handle, limits)) {
  case 1: return true;
  case -1:
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, handle);
    return false;
  default: return false;
  }
}

// 0 means the answer has been sent already; otherwise the bytes to read. Example: MaxColSize 5000,
// LongRead 4500, maxBytes 2000 gives min(2000, 500) = 500.
int64_t QelFetchColStart(CSHandle c, const QelStmtCommon &stmt, const QelColumnCore *col,
                         int maxBytes, const QelFetchColPolicy &policy) {
  const int handle = stmt.ClientHandle;
  if (maxBytes < 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchCol(c, handle);
    return 0;
  }
  if (col == nullptr) {
    QelSetError(policy.badColumn.component, policy.badColumn.odbcIndex, policy.badColumn.native);
    QelAswFetchCol(c, handle);
    return 0;
  }
  int64_t bytes = maxBytes;
  if (stmt.MaxColSize != 0) {
    bytes = std::min<int64_t>(bytes, int64_t{stmt.MaxColSize} - col->LongRead);
    // The column's size limit is used up, so an empty 2009 answers the request.
    if (bytes < 1) {
      if (policy.clearsErrors) QelClearError();
      QelAswFetchCol(c, handle);
      return 0;
    }
  }
  return std::min<int64_t>(bytes, ASW_PIECE_MAX);
}

bool QelFetchColReserve(CSHandle c, int handle, ColumnPiece &piece, size_t bytes,
                        const QelFetchColPolicy &policy) {
  // On failure the 2009 carries S1001, and the caller must return without reading.
  if (!AswPieceReserve(piece, bytes)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchCol(c, handle);
    return false;
  }
  if (policy.clearsErrors) QelClearError();
  return true;
}
