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
#ifndef ZOR_QELBLOCKS_H
#define ZOR_QELBLOCKS_H

#include "cslayer.h"

extern int MaxColBlock; // long-column buffer size, never below 2000 (2000)
extern int MaxRowBlock; // rows per fetch answer in row mode; 0: kilobyte mode (0)
extern int MaxDataSize; // row bytes per fetch answer in kilobyte mode (32768)
extern int MaxBlckSize; // packet size limit in kilobyte mode (2043)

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

#endif
