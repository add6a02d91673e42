// The fetch block sizes of the session: connection options 1001 (the
// long-column buffer) and 1002 (rows or kilobytes per fetch answer), with
// their handlers (QelSetMaxColBlock, QelSetMaxRowBlock, QelGetMaxColBlock,
// QelGetMaxRowBlock, qelhandlers.h), the same in every agent.
//
//   1001: a value below 2000 becomes 2000, one above the back end's bound
//         (QelPolicy.maxColBlockLimit, 0 for none) becomes the bound, each
//         with the warning (-3, 7, 0).
//   1002: n > 0 selects row mode (n rows per answer); -k selects kilobyte
//         mode (k held to 8..64, with the warning when moved: k x 1024
//         bytes per answer in packets of up to 2043 bytes); 0 becomes row
//         mode with one row and the warning.  The get answers n, or -k.
//
// Process-wide; they keep their values across connects.
//
// And the openings of the two fetch answers every back end shares: the row
// block of request 1010, and the checks request 1009 makes before a back
// end reads a piece of a column's value.
#ifndef ZOR_QELBLOCKS_H
#define ZOR_QELBLOCKS_H

#include <stddef.h>
#include <stdint.h>

#include "answers.h"
#include "cslayer.h"

extern int MaxColBlock; // long-column buffer size, never below 2000 (2000)
extern int MaxRowBlock; // rows per fetch answer in row mode; 0: kilobyte mode (0)
extern int MaxDataSize; // row bytes per fetch answer in kilobyte mode (32768)
extern int MaxBlckSize; // packet size limit in kilobyte mode (2043)

struct ColumnPiece;
struct QelColumnCore;
struct QelStmtCommon;
struct RowBlock;
struct RowBlockLimits;
struct RowBlockPolicy;

// Opens the answer to request 1010 on connection c for the client's
// statement handle, in rows of up to rowWidth bytes, under the session's
// block sizes above and the back end's policy (rowblock.h): true with the
// block open and its limits in `limits`; false when it is answered already
// (the short 2010 with (3, S1001, 0) when no packet of that size can be
// had) or nothing can be sent.
bool QelOpenRowBlock(RowBlock &b, const RowBlockPolicy &policy, CSHandle c, int handle,
                     int rowWidth, RowBlockLimits &limits);

// Where the back ends answer request 1009 differently:
//
//   badColumn     the triple of a column the request cannot read: (3,
//                 S1000, 0), or the engine's "no value" (4, S1000, 100)
//                 where a column must also hold a long value (Informix).
//   clearsErrors  whether the error store is cleared before the answer to
//                 a value used up under the maximum column size and
//                 before a piece: false keeps the pending list for the
//                 next answer (Sybase).
struct QelFetchColPolicy {
  ErrorTriple badColumn;
  bool clearsErrors;
};

// The entry of column `column` (from 1) among the first `visible` of a
// statement's result columns (entries), or null when it is none of them.
template <class Entries>
auto QelFetchColEntry(Entries &entries, int visible, int column) -> decltype(entries.data()) {
  if (column < 1 || column > visible || static_cast<size_t>(column) > entries.size())
    return nullptr;
  return &entries[static_cast<size_t>(column - 1)];
}

// Request 1009's checks on the client's statement stmt, in this order:
// maxBytes is at least 1 ((3, S1001, 0) otherwise); col, the entry of the
// column asked for (QelFetchColEntry), is not null: the back end passes
// null as well for a column it cannot read a value of (policy.badColumn);
// the statement's maximum column size leaves room after the col->LongRead
// bytes delivered (otherwise the answer carries no error of its own).  A
// failed check is answered with 2009's failure form.  Returns the bytes
// the piece may take, 1 .. ASW_PIECE_MAX, or 0 when answered.
int64_t QelFetchColStart(CSHandle c, const QelStmtCommon &stmt, const QelColumnCore *col,
                         int maxBytes, const QelFetchColPolicy &policy);

// Room in piece for `bytes` bytes (at most ASW_PIECE_MAX): false when there
// is none and request 1009 is answered with (3, S1001, 0); true with the
// error store cleared under policy.clearsErrors.
bool QelFetchColReserve(CSHandle c, int handle, ColumnPiece &piece, size_t bytes,
                        const QelFetchColPolicy &policy);

#endif
