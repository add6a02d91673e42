// Reading ahead: what the agents' stores of rows fetched ahead of the
// client's next request 1010 share.
//
// After an answer to request 1010 that leaves more rows, and while the
// client has sent nothing, an agent goes on fetching the rows of the next
// answer into a store of the statement's own, so that the DBMS steps the
// cursor while the client decodes.  Each store follows its layer's fetch
// and sits beside it (the Oracle agent's arrays, the Sybase agent's fetch
// records, the Informix agent's rows); every one keeps this contract:
//   - the next request takes the rows held first and gets from them what
//     the cursor alone would have given: the same rows, return codes,
//     messages and counts, an error or the end after the same row.  The
//     answers' bytes are the same with reading ahead on or off
//     (QelReadAheadOn);
//   - whatever ends or replaces the result drops what is held
//     (QelDropReadAhead);
//   - a change the session makes between two answers reaches every row the
//     client has not had yet, as it would without reading ahead;
//   - a reading stops once the client has sent data (QelAheadLooks), at
//     the statement's maximum result size, and once the rows held take
//     QelAheadBytes (a large answer is read ahead in part);
//   - a statement whose row in hand later requests depend on (a cursor for
//     update, a long value read from the current row) is not read ahead.
#ifndef ZOR_QELAHEAD_H
#define ZOR_QELAHEAD_H

#include <stddef.h>
#include <stdint.h>

#include "cslayer.h"
#include "rowblock.h"

struct QelStmtCommon;

// Whether the agent reads ahead: on.  A test turns it off to compare the
// answers.
inline bool QelReadAheadOn = true;

// The most bytes of rows one statement holds ahead.
constexpr size_t QelAheadBytes = size_t{1} << 20;

// Rows fetched ahead between two looks for the client's data.  A look
// (AswClientDataSeen) reads the clock and makes its system call at most
// every 100 µs: every 16 rows the clock costs little against the fetches,
// and a reading of wide rows, slow to fetch, still sees the client's data
// about as soon as that allows.
constexpr int64_t QelAheadLookRows = 16;

// The looks for the client's data of one reading: one at once as it
// starts, then one once QelAheadLookRows rows were fetched since the last.
struct QelAheadLooks {
  int64_t since = 0; // rows fetched since the last look

  // The look as the reading starts: whether it may go on (the client has
  // sent nothing).
  bool Start(CSHandle c) {
    AswLookAtOnce();
    since = 0;
    return AswClientDataSeen(c) == 0;
  }
  // After n more rows fetched: whether the reading may go on.
  bool GoOn(CSHandle c, int64_t n) {
    since += n;
    if (since < QelAheadLookRows) return true;
    since = 0;
    return AswClientDataSeen(c) == 0;
  }
};

// Defined by the back end: drops what statement slot holds read ahead.
// Whatever ends or replaces the statement's result calls it.
void QelDropReadAhead(QelStmtCommon &slot);

#endif
