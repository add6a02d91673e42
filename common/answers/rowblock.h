// Row blocks (answer 2010 and its 2025 packets) and column pieces (answer
// 2009), the way every back end builds them: straight into room reserved in
// the send buffer, packet after packet of one send transaction, each
// packet's counts patched in place when it closes; a column piece in a
// block of its own, sent as one packet.
//
// A back end's fetch handler fetches rows in its own way and encodes their
// values with the value encoder below (AswPutValue); what differs between
// the agents is its RowBlockPolicy:
//
//   rowModeLimit, rowModeUnit  the packet limit in row mode and the unit by
//                  which a wider row raises it: 2915 and 1460 (the Oracle
//                  agent), 2043 and 1024 (the others).  In kilobyte mode the
//                  limit is MaxBlckSize and the unit 1024 for all.
//   errorIn2025    how a block that fails ends: false, the last packet
//                  carries the error triple; true, every packet carries a
//                  zero triple, the packet in hand is sent (or dropped when
//                  it holds no value) and a short 2025 of its own carries
//                  the errors (the Sybase agent).
//   dataReceived   null, CSIsDataReceived or AswClientDataSeen: when a
//                  packet is full and the client has sent data meanwhile,
//                  the block ends after the row in hand instead of going on
//                  in a new packet.
//   dropSend       how a transaction that is not sent is dropped: DelTransac
//                  (the Oracle agent links no abort-send object) or
//                  CSAbortSend.
//   pieceStateRemaining  the state of a column piece that is not the last:
//                  -1 (false, the Oracle agent), or the bytes of the value
//                  that remain after it (true).
//   fractionScale  the wire fraction of a timestamp (millionths of a second)
//                  per unit of the layer's own fraction: 0 when the layer's
//                  dates have none (Oracle), 1000 for milliseconds (Sybase),
//                  1 for millionths (Informix).
//
// Promises: no write goes past the room reserved for it, as long as the
// caller makes sure of a row's room (AswRowBlockEnsure) before writing it.
#ifndef ZOR_ROWBLOCK_H
#define ZOR_ROWBLOCK_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "answers.h"
#include "bytecopy.h"
#include "cslayer.h"
#include "qelproto.h"

struct RowBlockPolicy {
  int rowModeLimit;
  int rowModeUnit;
  bool errorIn2025;
  int (*dataReceived)(CSHandle connection);
  int (*dropSend)(CSHandle transaction);
  bool pieceStateRemaining;
  int fractionScale;
};

// The sizes of one answer: kilobyte mode (a byte budget per answer) or row
// mode (rows per answer, counted by the caller), and the packet limit.
struct RowBlockLimits {
  bool kilobyteMode = false;
  int64_t budget = 0; // kilobyte mode: bytes of one answer, packet heads included
  int limit = 0;      // a packet closes once its bytes reach this
  int reserve = 0;    // room reserved per packet: limit + row width
};

// The limits for the session's block sizes (qelblocks.h) and a statement's
// row width: at least one head and one row of rowWidth bytes fit a packet
// and an answer.  false when such a packet is too large to reserve.
bool AswRowBlockLimits(const RowBlockPolicy &policy, int maxRowBlock, int maxDataSize,
                       int maxBlckSize, int rowWidth, RowBlockLimits &out);

// One answer being built: the send transaction, the room reserved in its
// buffer and the open packet's value count.
struct RowBlock {
  const RowBlockPolicy *policy = nullptr;
  CSHandle c = -1;      // the connection
  CSHandle t = -1;      // the send transaction
  int handle = 0;       // the client's statement handle
  int limit = 0;        // packet limit
  int reserve = 0;      // room asked for each packet
  char *base = nullptr; // buffer base, as of the last reservation
  int *count = nullptr; // the transaction's used count
  int64_t roomEnd = 0;  // count up to which room is reserved
  int values = 0;       // values in the open packet
  int64_t written = 0;  // bytes of this answer: packet heads and rows
};

// Whether the client has sent data (CSIsDataReceived), looked for at most
// every 100 µs (0 in between) and at once after AswLookAtOnce.  A look at
// the client's socket is a system call that costs more than filling a
// packet or fetching a row; data the client sends while an answer is built
// or rows are read ahead is still seen within a tenth of a millisecond.
// An agent looks at once when it opens a block or starts reading ahead.
int AswClientDataSeen(CSHandle c);
void AswLookAtOnce();

// Begins the answer on connection c: a send transaction and its first
// packet (2010) with a zero triple.  1 open; 0 no transaction could be
// opened (nothing to send); -1 no room for the packet (the transaction is
// dropped; the caller answers the short 2010).
int AswRowBlockBegin(RowBlock &b, const RowBlockPolicy &policy, CSHandle c, int handle,
                     const RowBlockLimits &limits);

// Reserves more room when size more bytes do not fit what is reserved.
bool AswRowBlockGrow(RowBlock &b, int64_t size);

// Makes sure size more bytes may be written at the current count.
inline bool AswRowBlockEnsure(RowBlock &b, int64_t size) {
  if (*b.count + size <= b.roomEnd) return true;
  return AswRowBlockGrow(b, size);
}

// Where the next row goes, and the bookkeeping after it: bytes written,
// values added to the open packet.
inline char *AswRowBlockAt(RowBlock &b) { return b.base + *b.count; }
inline void AswRowBlockWrote(RowBlock &b, int bytes, int values) {
  *b.count += bytes;
  b.values += values;
  b.written += bytes;
}

// Whether a row of size bytes takes the open packet to its limit.
inline bool AswRowBlockFull(const RowBlock &b, int64_t size) { return *b.count + size >= b.limit; }

// Sends the open packet with more packets to follow and opens a 2025: 1.
// When the policy ends early on client data and data has arrived: 0, and
// the packet stays open (the caller ends the block after the row in hand).
// -1 when no room could be had for the next packet (the answer is dropped).
int AswRowBlockTurn(RowBlock &b);

// Ends the answer with its last packet: more 0, the end state (1 more rows
// may follow, 0 none) and the value count; the triple when one is given,
// else the zero triple the packet was opened with.
void AswRowBlockEnd(RowBlock &b, int endState, const ErrorTriple *triple);

// Ends the answer on an error, as the policy says (errorIn2025): the last
// packet with errors[0] and end state 0; or the packet in hand sent with
// more 1 (dropped when it holds no value) and then the short 2025 with the
// errors (count >= 1).
void AswRowBlockFail(RowBlock &b, const ErrorTriple *errors, int count);

// Drops the answer unsent.
void AswRowBlockDrop(RowBlock &b);

// ---------------------------------------------------------------------------
// Values in a row: a Byte indicator, then the value in its wire type's
// form (the zero form for a NULL or left-out value).  Big-endian, as the
// message layer's codecs lay them out; inline because they run once per
// value of every row sent.

enum { ASW_VALUE_NULL = 0, ASW_VALUE_PRESENT = 1, ASW_VALUE_LEFT_OUT = 2 };

inline void AswPutByte(char *&p, int v) { *p++ = static_cast<char>(v & 0xff); }
inline void AswPutInt2(char *&p, uint32_t v) {
  p[0] = static_cast<char>((v >> 8) & 0xff);
  p[1] = static_cast<char>(v & 0xff);
  p += 2;
}
inline void AswPutInt4(char *&p, uint32_t v) {
  p[0] = static_cast<char>((v >> 24) & 0xff);
  p[1] = static_cast<char>((v >> 16) & 0xff);
  p[2] = static_cast<char>((v >> 8) & 0xff);
  p[3] = static_cast<char>(v & 0xff);
  p += 4;
}
inline void AswPutFloat(char *&p, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  AswPutInt4(p, bits);
}
inline void AswPutDouble(char *&p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  AswPutInt4(p, static_cast<uint32_t>(bits >> 32));
  AswPutInt4(p, static_cast<uint32_t>(bits));
}
// Wire types 7 (year, month, day) and 6 (hour, minute, second).
inline void AswPutTriple(char *&p, int a, int b, int c) {
  AswPutInt2(p, static_cast<uint32_t>(a));
  AswPutInt2(p, static_cast<uint32_t>(b));
  AswPutInt2(p, static_cast<uint32_t>(c));
}
// Wire type 8: the date, the time and the fraction in millionths.
inline void AswPutTimestamp(char *&p, int year, int month, int day, int hour, int minute,
                            int second, int fraction) {
  AswPutTriple(p, year, month, day);
  AswPutTriple(p, hour, minute, second);
  AswPutInt4(p, static_cast<uint32_t>(fraction));
}
// The wire fraction of a fraction in the layer's unit (fractionScale).
inline int AswWireFraction(const RowBlockPolicy &policy, int fraction) {
  return fraction * policy.fractionScale;
}

// ---------------------------------------------------------------------------
// The value encoder of every agent's rows.  A column's form is taken from
// its wire type once per answer (AswFormOf); per row, AswPutValue writes
// each value from the layer's element: a number from its bytes in host
// order, a date from the fields the agent reads from its layer's date, a
// counted value from its bytes.

enum AswValueForm : uint8_t {
  ASW_FORM_NONE, // a wire type without a form: the indicator alone
  ASW_FORM_INT1,
  ASW_FORM_INT2,
  ASW_FORM_INT4,
  ASW_FORM_FLOAT,
  ASW_FORM_DOUBLE,
  ASW_FORM_TIME,      // hour, minute, second
  ASW_FORM_DATE,      // year, month, day
  ASW_FORM_TIMESTAMP, // the date, the time and the fraction
  ASW_FORM_COUNTED4,  // an Int4 length, then the bytes
  ASW_FORM_COUNTED2,  // an Int2 length, then the bytes
};

// The form of a wire type's values.  The unsigned and bit types have none
// in the agents' rows: no agent sends them.
constexpr AswValueForm AswFormOf(int wireType) {
  switch (wireType) {
  case QEL_W_INT1: return ASW_FORM_INT1;
  case QEL_W_INT2: return ASW_FORM_INT2;
  case QEL_W_INT4: return ASW_FORM_INT4;
  case QEL_W_FLOAT: return ASW_FORM_FLOAT;
  case QEL_W_DOUBLE: return ASW_FORM_DOUBLE;
  case QEL_W_TIME: return ASW_FORM_TIME;
  case QEL_W_DATE: return ASW_FORM_DATE;
  case QEL_W_TIMESTAMP: return ASW_FORM_TIMESTAMP;
  case QEL_W_CHAR:
  case QEL_W_BINARY: return ASW_FORM_COUNTED4;
  case QEL_W_SHORTCHAR:
  case QEL_W_SHORTBINARY: return ASW_FORM_COUNTED2;
  default: return ASW_FORM_NONE;
  }
}

constexpr bool AswFormCounted(AswValueForm form) {
  return form == ASW_FORM_COUNTED4 || form == ASW_FORM_COUNTED2;
}

// Whether a layer's element of `room` bytes holds a value of the form: a
// number its bytes (1, 2, 4, 4, 8), a date dateBytes (the layer's date);
// always for a counted form or none.  A value that the element cannot hold
// is sent as the form's zeros.
constexpr bool AswElementHolds(AswValueForm form, int64_t room, int64_t dateBytes) {
  switch (form) {
  case ASW_FORM_INT1: return room >= 1;
  case ASW_FORM_INT2: return room >= 2;
  case ASW_FORM_INT4:
  case ASW_FORM_FLOAT: return room >= 4;
  case ASW_FORM_DOUBLE: return room >= 8;
  case ASW_FORM_TIME:
  case ASW_FORM_DATE:
  case ASW_FORM_TIMESTAMP: return room >= dateBytes;
  default: return true;
  }
}

// A date's fields as the wire carries them: the fraction in millionths of
// a second (AswWireFraction).
struct AswDateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};

// Writes one value of a row: its indicator byte from the layer's indicator
// ind (-1 NULL, 0 present, anything else left out), then its form.  With
// `value`, a number is read from its bytes in host order at v and a date
// is the fields date(v) gives; without, they are the form's zeros.  A
// counted value is the n bytes at v (n 0 for a value not present).
template <class Date>
inline void AswPutValue(char *&p, AswValueForm form, int16_t ind, bool value,
                        const unsigned char *v, uint32_t n, Date date) {
  // -1 NULL, 0 present, anything else left out, without branches.
  static_assert(ASW_VALUE_NULL == 0 && ASW_VALUE_PRESENT == 1 && ASW_VALUE_LEFT_OUT == 2);
  const uint32_t code = static_cast<uint16_t>(ind + 1);
  AswPutByte(p, static_cast<int>(code < 2 ? code : 2));
  switch (form) {
  case ASW_FORM_INT1: AswPutByte(p, value ? v[0] : 0); break;
  case ASW_FORM_INT2: {
    int16_t x = 0;
    if (value) memcpy(&x, v, 2);
    AswPutInt2(p, static_cast<uint16_t>(x));
    break;
  }
  case ASW_FORM_INT4: {
    int32_t x = 0;
    if (value) memcpy(&x, v, 4);
    AswPutInt4(p, static_cast<uint32_t>(x));
    break;
  }
  case ASW_FORM_FLOAT: {
    float x = 0;
    if (value) memcpy(&x, v, 4);
    AswPutFloat(p, x);
    break;
  }
  case ASW_FORM_DOUBLE: {
    double x = 0;
    if (value) memcpy(&x, v, 8);
    AswPutDouble(p, x);
    break;
  }
  case ASW_FORM_TIME:
  case ASW_FORM_DATE:
  case ASW_FORM_TIMESTAMP: {
    const AswDateFields f = value ? date(v) : AswDateFields{};
    if (form == ASW_FORM_TIME) {
      AswPutTriple(p, f.hour, f.minute, f.second);
    } else if (form == ASW_FORM_DATE) {
      AswPutTriple(p, f.year, f.month, f.day);
    } else {
      AswPutTimestamp(p, f.year, f.month, f.day, f.hour, f.minute, f.second, f.fraction);
    }
    break;
  }
  case ASW_FORM_COUNTED4:
    AswPutInt4(p, n);
    CopyValueBytes(p, v, n);
    p += n;
    break;
  case ASW_FORM_COUNTED2:
    AswPutInt2(p, n);
    CopyValueBytes(p, v, n);
    p += n;
    break;
  case ASW_FORM_NONE: break;
  }
}

// Bytes of one value in a row, its indicator included: the fixed form of
// its wire type, or the length field and n bytes; 1 for a wire type
// without a form.
inline int64_t AswValueSize(int wireType, uint32_t n) {
  switch (wireType) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: return 2;
  case QEL_W_INT2:
  case QEL_W_UINT2: return 3;
  case QEL_W_INT4:
  case QEL_W_UINT4:
  case QEL_W_FLOAT: return 5;
  case QEL_W_DOUBLE: return 9;
  case QEL_W_TIME:
  case QEL_W_DATE: return 7;
  case QEL_W_TIMESTAMP: return 17;
  case QEL_W_CHAR:
  case QEL_W_BINARY: return 5 + static_cast<int64_t>(n);
  case QEL_W_SHORTCHAR:
  case QEL_W_SHORTBINARY: return 3 + static_cast<int64_t>(n);
  default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Column pieces (answer 2009): the head (a zero triple, the state, the byte
// count) and up to `room` bytes of the value, in a block of its own.

enum { ASW_PIECE_MAX = 1 << 20 }; // the longest piece sent

struct ColumnPiece {
  std::vector<char> block;
};

// Room for a piece of up to room bytes (at most ASW_PIECE_MAX); false
// without memory.
bool AswPieceReserve(ColumnPiece &piece, size_t room);
// Where the piece's bytes go.
inline char *AswPieceBytes(ColumnPiece &piece) {
  return piece.block.data() + ASW_COLPIECE_HEAD_SIZE;
}
// The state of a piece: ASW_PIECE_LAST for the last one, else -1 or the
// bytes that remain after it (the policy's pieceStateRemaining).
inline int AswPieceState(const RowBlockPolicy &policy, bool last, int64_t remaining) {
  if (last) return ASW_PIECE_LAST;
  return policy.pieceStateRemaining ? static_cast<int>(remaining) : ASW_PIECE_MORE;
}
// Sends the piece of `bytes` bytes as one packet on c.
int AswPieceSend(CSHandle c, ColumnPiece &piece, int handle, int state, size_t bytes);

#endif
