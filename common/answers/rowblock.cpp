// Row blocks and column pieces: see rowblock.h.
#include "rowblock.h"

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <new>

namespace {

// The patch positions below are fixed offsets from b.base, so they land on the open packet's head
// only while that head sits right after the message layer's packet head at the start of the
// buffer.
constexpr int kHead = CSHEADERSIZE; // the message layer's packet head

// Bytes of a row-block packet's head with the packet head in front of it.
constexpr int kPacketHead = kHead + int{ASW_ROWBLOCK_HEAD_SIZE};

// Positions in the send buffer (packet head included) of the fields
// patched when a packet closes.
constexpr int kPosComponent = kHead + int{ASW_RB_TRIPLE};
// The triple is Int2 component, Int2 ODBC index, Int4 native, so the index follows the component
// at +2 and the native value at +4; with the payload offsets of answers.h the last field, the
// value count, ends at byte 22 of the payload, which is ASW_ROWBLOCK_HEAD_SIZE.
constexpr int kPosOdbc = kPosComponent + 2;
constexpr int kPosNative = kPosComponent + 4;
constexpr int kPosMore = kHead + int{ASW_RB_MORE};
constexpr int kPosEnd = kHead + int{ASW_RB_END_STATE};
constexpr int kPosValues = kHead + int{ASW_RB_VALUE_COUNT};

// The message layer may move its buffer when room is asked for, so base is refreshed on each
// reservation; roomEnd is the used count plus the new room. On failure base and roomEnd keep their
// old values.
bool Reserve(RowBlock &b, int size) {
  char *base = CSGetMemoryProvision(b.t, size, &b.count);
  if (!base) return false;
  b.base = base;
  b.roomEnd = static_cast<int64_t>(*b.count) + size;
  return true;
}

// Starts a packet: room for it, then its head with a zero triple.
bool OpenPacket(RowBlock &b, int code) {
  // The room is limit plus row width, so a head and at least one row fit; the head is written at
  // the used count and advances it, and written counts the message layer's head too, which is what
  // the kilobyte budget is measured against.
  if (!Reserve(b, b.reserve)) return false;
  AswWriteRowBlockHead(b.base, b.count, static_cast<short>(code), b.handle, ErrorTriple{}, 0, 0, 0);
  b.values = 0;
  b.written += kPacketHead;
  return true;
}

// Patches the open packet's more byte, end byte and value count, and its
// triple when one is given.
void ClosePacket(RowBlock &b, int more, int end, const ErrorTriple *triple) {
  // Without a triple the zero triple written by OpenPacket stays.
  char *where;
  if (triple != nullptr) {
    where = b.base + kPosComponent;
    _CSOverwriteINT2_(&where, triple->component);
    where = b.base + kPosOdbc;
    _CSOverwriteINT2_(&where, triple->odbcIndex);
    where = b.base + kPosNative;
    _CSOverwriteINT4_(&where, triple->native);
  }
  // more is 1 when another packet follows and 0 on the last; end is the end state of the last
  // packet.
  b.base[kPosMore] = static_cast<char>(more);
  b.base[kPosEnd] = static_cast<char>(end);
  where = b.base + kPosValues;
  _CSOverwriteINT4_(&where, b.values);
}

} // namespace

namespace {

// One look time for the whole process, not per connection: a look on one connection holds back
// looks on any other for 100 µs.
constexpr std::chrono::microseconds kLookEvery{100};
// false makes the next call look at once, whatever the time.
bool Looked = false;
std::chrono::steady_clock::time_point LastLook;

} // namespace

// Between looks this returns 0 even when data has arrived; the data is seen on the first call
// after 100 µs.
int AswClientDataSeen(CSHandle c) {
  const auto now = std::chrono::steady_clock::now();
  if (Looked && now - LastLook < kLookEvery) return 0;
  Looked = true;
  LastLook = now;
  return CSIsDataReceived(c);
}

void AswLookAtOnce() { Looked = false; }

// Example, kilobyte mode, row width 3000, budget 32768: the budget stays, and a MaxBlckSize of
// 2043 is too small, so limit = ((3000+32)/1024+1)*1024 - kHead = 3072 - kHead. In row mode with
// limit 2915 and unit 1460, the limit becomes (2+1)*1460 - kHead = 4380 - kHead. A negative width
// counts as 0.
bool AswRowBlockLimits(const RowBlockPolicy &policy, int maxRowBlock, int maxDataSize,
                       int maxBlckSize, int rowWidth, RowBlockLimits &out) {
  // Whole units less the packet head, with room for a head and a row.
  const int64_t w = std::max(rowWidth, 0);
  RowBlockLimits l;
  l.kilobyteMode = maxRowBlock <= 0;
  int64_t limit;
  if (l.kilobyteMode) {
    l.budget = maxDataSize;
    if (l.budget < w + kPacketHead) l.budget = ((w + 32) / 1024 + 1) * 1024;
    limit = maxBlckSize;
    if (limit < w + kPacketHead) limit = ((w + 32) / 1024 + 1) * 1024 - kHead;
  } else {
    const int64_t unit = policy.rowModeUnit;
    limit = policy.rowModeLimit;
    if (limit < w + kPacketHead) limit = ((w + 32) / unit + 1) * unit - kHead;
  }
  // reserve is cast to int and later added to the used count; it is held below half of INT32_MAX,
  // so the cast keeps its value with room to spare.
  if (limit + w > INT32_MAX / 2) return false;
  l.limit = static_cast<int>(limit);
  l.reserve = static_cast<int>(limit + w);
  out = l;
  return true;
}

int AswRowBlockBegin(RowBlock &b, const RowBlockPolicy &policy, CSHandle c, int handle,
                     const RowBlockLimits &limits) {
  // Clears state left over from an earlier answer, values and written included.
  b = RowBlock{};
  b.policy = &policy;
  b.c = c;
  b.handle = handle;
  b.limit = limits.limit;
  b.reserve = limits.reserve;
  // When no transaction opens there is nothing to drop, and 0 tells the caller to send nothing.
  b.t = CSBeginSend(c);
  if (b.t == -1) return 0;
  // Answer code of the first packet, 2010.
  if (!OpenPacket(b, int{QEL_REQ_FETCHLINE} + int{QEL_ANSWER_DELTA})) {
    AswRowBlockDrop(b);
    return -1;
  }
  return 1;
}

// Reserve takes an int size, so larger sizes are refused rather than truncated; the room is asked
// for from the current count.
bool AswRowBlockGrow(RowBlock &b, int64_t size) {
  if (size > INT32_MAX) return false;
  return Reserve(b, static_cast<int>(size));
}

int AswRowBlockTurn(RowBlock &b) {
  // The check runs before the packet is closed, so on 0 the packet stays open with its counts
  // unpatched for AswRowBlockEnd.
  if (b.policy->dataReceived != nullptr && b.policy->dataReceived(b.c) != 0) return 0;
  ClosePacket(b, 1, 0, nullptr);
  // The finished packet goes out, and the next head is written at whatever used count the
  // transaction has after the flush.
  CSFlushSend(b.t);
  if (!OpenPacket(b, QEL_ASW_ROWBLOCK_MORE)) {
    AswRowBlockDrop(b);
    return -1;
  }
  return 1;
}

void AswRowBlockEnd(RowBlock &b, int endState, const ErrorTriple *triple) {
  ClosePacket(b, 0, endState, triple);
  CSEndSend(b.t);
}

// Without errorIn2025 only errors[0] reaches the client, as the last packet's triple; count is not
// used.
void AswRowBlockFail(RowBlock &b, const ErrorTriple *errors, int count) {
  if (!b.policy->errorIn2025) {
    AswRowBlockEnd(b, 0, errors);
    return;
  }
  // A packet that holds values is sent with more 1, so the client expects the 2025 that follows;
  // an empty one is dropped unsent.
  if (b.values > 0) {
    ClosePacket(b, 1, 0, nullptr);
    CSEndSend(b.t);
  } else {
    AswRowBlockDrop(b);
  }
  // The short 2025 goes out in a transaction of its own on the connection.
  CSHandle t = AswBegin(b.c, QEL_ASW_ROWBLOCK_MORE, true, b.handle, errors, count);
  AswEmptyRows(t);
  AswEnd(t);
}

// Which call drops the transaction is up to the policy's dropSend.
void AswRowBlockDrop(RowBlock &b) { b.policy->dropSend(b.t); }

// The room is cut to ASW_PIECE_MAX, so the block is never longer than the head plus one mebibyte;
// when resize throws bad_alloc the block keeps its old size and content.
bool AswPieceReserve(ColumnPiece &piece, size_t room) {
  room = std::min<size_t>(room, ASW_PIECE_MAX);
  try {
    piece.block.resize(ASW_COLPIECE_HEAD_SIZE + room);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The head goes at offset 0, as the block holds this one piece; head and bytes leave in one
// packet, so bytes must not exceed the room reserved.
int AswPieceSend(CSHandle c, ColumnPiece &piece, int handle, int state, size_t bytes) {
  int pos = 0;
  AswWriteColumnPieceHead(piece.block.data(), &pos, handle, state, static_cast<int>(bytes));
  return CSDirectSend(c, piece.block.data(), static_cast<int>(ASW_COLPIECE_HEAD_SIZE + bytes));
}
