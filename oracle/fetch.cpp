// Fetching: row blocks (request 1010) and pieces of long values (1009).
//
// A row block is one answer of one or more packets in one send
// transaction.  Rows are fetched from the statement's cursor by array
// fetch, or one at a time for statements that must (a FOR in the text, a
// long column), and encoded straight into room reserved in the send
// buffer; each packet's counts are patched in place when it closes.  A
// packet closes when it reaches the packet limit; the answer ends when the
// byte budget (kilobyte mode) or the row count (row mode) of one answer is
// used up, the result ends, a row must end it (a FOR UPDATE row, a value
// left for request 1009, the maximum result size) or an error occurs.
//
// Promises: no write goes past the room reserved for it (each row's room
// is made sure of before the row is written); no fetch asks more rows than
// the buffers were made for; a column piece is at most 1 MiB.
#include <assert.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "backend.h"
#include "qelhandlers.h"

namespace {

// Bytes of a row block packet's own head, and with the 5 bytes of the
// packet head in front of it.
constexpr int kRowBlockHead = 22;
constexpr int kPacketHead = CSHEADERSIZE + kRowBlockHead;

// Positions in the send buffer (packet head included) of the fields patched
// when a packet closes.
constexpr int kPosComponent = CSHEADERSIZE + 8;
constexpr int kPosOdbc = CSHEADERSIZE + 10;
constexpr int kPosNative = CSHEADERSIZE + 12;
constexpr int kPosMore = CSHEADERSIZE + 16;
constexpr int kPosEnd = CSHEADERSIZE + 17;
constexpr int kPosValues = CSHEADERSIZE + 18;

// Answer codes of the two requests.
constexpr int kAswFetchLine = 2010;
constexpr int kAswFetchCol = 2009;

// Column piece: head size and the longest piece sent.
constexpr size_t kPieceHead = 24;
constexpr size_t kPieceMax = size_t{1} << 20;
constexpr int32_t kLongStep = 65535;

constexpr unsigned kNoData = 1403;
constexpr unsigned kDivisionByZero = 1476;

// The answer being built: the send transaction, the room reserved in its
// buffer and the open packet's value count.
struct RowBlock {
  CSHandle t = -1;
  int handle = 0;
  int limit = 0;        // packet limit V
  int reserve = 0;      // room asked for each packet (V + RowWidth)
  char *base = nullptr; // buffer base, as of the last reservation
  int *count = nullptr; // the transaction's used count
  int64_t roomEnd = 0;  // count up to which room is reserved
  int values = 0;       // values in the open packet
  int64_t written = 0;  // bytes of this answer: packet heads and rows
};

bool Reserve(RowBlock &b, int size) {
  char *base = CSGetMemoryProvision(b.t, size, &b.count);
  if (!base) return false;
  b.base = base;
  b.roomEnd = static_cast<int64_t>(*b.count) + size;
  return true;
}

// Makes sure size more bytes may be written at the current count.
bool Ensure(RowBlock &b, int64_t size) {
  if (*b.count + size <= b.roomEnd) return true;
  if (size > INT32_MAX) return false;
  return Reserve(b, static_cast<int>(size));
}

// Starts a packet: room for it, then its head with a zero triple.
bool OpenPacket(RowBlock &b, int code) {
  if (!Reserve(b, b.reserve)) return false;
  _CSWriteINT2_(b.base, b.count, code);
  _CSWriteINT4_(b.base, b.count, b.handle);
  _CSWriteINT2_(b.base, b.count, 1);
  _CSWriteINT2_(b.base, b.count, 0);
  _CSWriteINT2_(b.base, b.count, 0);
  _CSWriteINT4_(b.base, b.count, 0);
  _CSWriteByte_(b.base, b.count, 0);
  _CSWriteByte_(b.base, b.count, 0);
  _CSWriteINT4_(b.base, b.count, 0);
  b.values = 0;
  b.written += kPacketHead;
  return true;
}

// Patches the open packet's more byte, end byte and value count, and its
// triple from the error globals when withTriple is set.
void ClosePacket(RowBlock &b, int more, int end, bool withTriple) {
  char *where;
  if (withTriple) {
    where = b.base + kPosComponent;
    _CSOverwriteINT2_(&where, QELComponentError);
    where = b.base + kPosOdbc;
    _CSOverwriteINT2_(&where, QELODBCError);
    where = b.base + kPosNative;
    _CSOverwriteINT4_(&where, QELNativeError);
  }
  b.base[kPosMore] = static_cast<char>(more);
  b.base[kPosEnd] = static_cast<char>(end);
  where = b.base + kPosValues;
  _CSOverwriteINT4_(&where, b.values);
}

void Finish(RowBlock &b, int end, bool withTriple) {
  ClosePacket(b, 0, end, withTriple);
  CSEndSend(b.t);
}

// Sends the open packet with more packets to follow and opens a 2025.
bool NextPacket(RowBlock &b) {
  ClosePacket(b, 1, 0, false);
  CSFlushSend(b.t);
  return OpenPacket(b, QEL_ASW_ROWBLOCK_MORE);
}

const unsigned char *Element(const OraColDesc &d, int row) {
  return d.Buffer.data() + static_cast<size_t>(row) * static_cast<size_t>(d.BufSize);
}

// The bytes and length of a character or binary value of row `row`, cut to
// maxColSize (when not 0) and to what its length field can carry.
const unsigned char *TextValue(const OraColDesc &d, int row, int maxColSize, uint32_t *length) {
  const unsigned char *el = Element(d, row);
  const bool character = d.WireType == QEL_W_CHAR || d.WireType == QEL_W_SHORTCHAR;
  const bool direct = character ? (d.ExtType == 96 || d.ExtType == 1) : d.ExtType == 23;
  const uint32_t room = static_cast<uint32_t>(std::max(d.BufSize, 0));
  uint32_t n;
  if (direct) {
    n = std::min<uint32_t>(d.Lengths[row], room);
  } else {
    // The long external types: a 4-byte length in host order first.
    int32_t prefix = 0;
    if (room >= 4) memcpy(&prefix, el, 4);
    n = prefix < 0 ? 0
                   : std::min<uint32_t>(static_cast<uint32_t>(prefix), room >= 4 ? room - 4 : 0);
    el += 4;
  }
  if (maxColSize > 0) n = std::min<uint32_t>(n, static_cast<uint32_t>(maxColSize));
  if (d.WireType == QEL_W_SHORTCHAR || d.WireType == QEL_W_SHORTBINARY)
    n = std::min<uint32_t>(n, 32767);
  *length = n;
  return el;
}

// Bytes that a fixed-size WireType's value takes, 0 for the others.
int FixedSize(int wireType) {
  switch (wireType) {
  case QEL_W_INT1: return 1;
  case QEL_W_INT2: return 2;
  case QEL_W_INT4: return 4;
  case QEL_W_FLOAT: return 4;
  case QEL_W_DOUBLE: return 8;
  case QEL_W_TIMESTAMP: return 7;
  default: return 0;
  }
}

// Encoded size of row `row`, the indicator bytes included.
int64_t RowSize(const OraStmtSlot &st, int ncols, int row) {
  int64_t size = 0;
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    const bool value = d.Indicators[row] == 0;
    uint32_t n = 0;
    switch (d.WireType) {
    case QEL_W_INT1: size += 2; break;
    case QEL_W_INT2: size += 3; break;
    case QEL_W_INT4:
    case QEL_W_FLOAT: size += 5; break;
    case QEL_W_DOUBLE: size += 9; break;
    case QEL_W_TIMESTAMP: size += 17; break;
    case QEL_W_CHAR:
    case QEL_W_BINARY:
      if (value) TextValue(d, row, st.MaxColSize, &n);
      size += 5 + n;
      break;
    case QEL_W_SHORTCHAR:
    case QEL_W_SHORTBINARY:
      if (value) TextValue(d, row, st.MaxColSize, &n);
      size += 3 + n;
      break;
    default: size += 1; break;
    }
  }
  return size;
}

// Writers of the row values, big-endian as the message layer's codecs lay
// them out; inline because they run once per value of every row sent.
inline void PutByte(char *&p, int v) { *p++ = static_cast<char>(v & 0xff); }
inline void PutInt2(char *&p, uint32_t v) {
  p[0] = static_cast<char>((v >> 8) & 0xff);
  p[1] = static_cast<char>(v & 0xff);
  p += 2;
}
inline void PutInt4(char *&p, uint32_t v) {
  p[0] = static_cast<char>((v >> 24) & 0xff);
  p[1] = static_cast<char>((v >> 16) & 0xff);
  p[2] = static_cast<char>((v >> 8) & 0xff);
  p[3] = static_cast<char>(v & 0xff);
  p += 4;
}

// Writes row `row` at the current count; its room (RowSize) is reserved.
void WriteRow(RowBlock &b, const OraStmtSlot &st, int ncols, int row) {
  char *const start = b.base + *b.count;
  char *p = start;
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    const int16_t ind = d.Indicators[row];
    // A fixed-size value needs its whole element; a define that gave less
    // room sends zeros.
    const bool value = ind == 0 && d.BufSize >= FixedSize(d.WireType);
    PutByte(p, ind == 0 ? 1 : ind == -1 ? 0 : 2);
    const unsigned char *el = Element(d, row);
    switch (d.WireType) {
    case QEL_W_INT1: PutByte(p, value ? static_cast<signed char>(el[0]) : 0); break;
    case QEL_W_INT2: {
      int16_t v = 0;
      if (value) memcpy(&v, el, 2);
      PutInt2(p, static_cast<uint16_t>(v));
      break;
    }
    case QEL_W_INT4: {
      int32_t v = 0;
      if (value) memcpy(&v, el, 4);
      PutInt4(p, static_cast<uint32_t>(v));
      break;
    }
    case QEL_W_FLOAT: {
      float v = 0;
      if (value) memcpy(&v, el, 4);
      uint32_t bits;
      memcpy(&bits, &v, 4);
      PutInt4(p, bits);
      break;
    }
    case QEL_W_DOUBLE: {
      double v = 0;
      if (value) memcpy(&v, el, 8);
      uint64_t bits;
      memcpy(&bits, &v, 8);
      PutInt4(p, static_cast<uint32_t>(bits >> 32));
      PutInt4(p, static_cast<uint32_t>(bits));
      break;
    }
    case QEL_W_TIMESTAMP:
      if (value) {
        PutInt2(p, static_cast<uint32_t>((el[0] - 100) * 100 + el[1] - 100));
        PutInt2(p, el[2]);
        PutInt2(p, el[3]);
        PutInt2(p, static_cast<uint32_t>(el[4] - 1));
        PutInt2(p, static_cast<uint32_t>(el[5] - 1));
        PutInt2(p, static_cast<uint32_t>(el[6] - 1));
      } else {
        for (int k = 0; k < 6; k++) PutInt2(p, 0);
      }
      PutInt4(p, 0);
      break;
    case QEL_W_CHAR:
    case QEL_W_BINARY:
    case QEL_W_SHORTCHAR:
    case QEL_W_SHORTBINARY: {
      uint32_t n = 0;
      const unsigned char *bytes = value ? TextValue(d, row, st.MaxColSize, &n) : nullptr;
      if (d.WireType == QEL_W_CHAR || d.WireType == QEL_W_BINARY)
        PutInt4(p, n);
      else
        PutInt2(p, n);
      if (n) {
        memcpy(p, bytes, n);
        p += n;
      }
      break;
    }
    default: break;
    }
  }
  assert(p - start == RowSize(st, ncols, row));
  *b.count += static_cast<int>(p - start);
}

// The rows that every column's buffers hold.
int BufferRows(const OraStmtSlot &st, int ncols) {
  size_t rows = SIZE_MAX;
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    if (d.BufSize > 0) rows = std::min(rows, d.Buffer.size() / static_cast<size_t>(d.BufSize));
    rows = std::min({rows, d.Lengths.size(), d.Indicators.size(), d.RetCodes.size()});
  }
  return static_cast<int>(std::min<size_t>(rows, 300));
}

void SetFetchError(unsigned code) {
  if (code == kDivisionByZero)
    QelSetError(QEL_DBMS_ERROR, QEL_22012, 0);
  else
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, static_cast<int>(code));
}

bool IsCatalogRewrite(int origin) {
  return origin == QEL_REQ_COLUMNS || origin == QEL_REQ_SPECIALCOLUMNS ||
         origin == QEL_REQ_PROCEDURECOLUMNS;
}

} // namespace

int ofen2(OraCda *cursor, int *rows, int fetchedBefore) {
  int rc = ofen(cursor, *rows);
  if (rc == 0) return 0;
  if (cursor->rc == kNoData) {
    int64_t got = static_cast<int64_t>(cursor->rpc) - fetchedBefore;
    if (got > 0 && got <= *rows) {
      *rows = static_cast<int>(got);
      return 0;
    }
  }
  return rc;
}

void QelReqFetchLine(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqFetchLine()\n");
  OraStmtSlot *slot = QelSlot(s);
  if (!slot) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswFetchLine(c, 0);
    return;
  }
  OraStmtSlot &st = *slot;
  st.RowsSent = 0;
  if (!st.ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }
  const int ncols = st.NbCols;
  if (ncols < 1 || static_cast<size_t>(ncols) > st.ColDescs.size() || BufferRows(st, ncols) < 1) {
    // A result without column buffers: nothing can be fetched into them.
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }
  QelClearError();

  // Packet limit V and budget W: whole 1024-byte (kilobyte mode) or
  // 1460-byte (row mode) units, less the packet head, with room for a head
  // and a row of RowWidth.
  const int64_t w = std::max(st.RowWidth, 0);
  const bool kilobyteMode = MaxRowBlock <= 0;
  int64_t budget = 0;
  int64_t limit;
  if (kilobyteMode) {
    budget = MaxDataSize;
    if (budget < w + kPacketHead) budget = ((w + 32) / 1024 + 1) * 1024;
    limit = MaxBlckSize;
    if (limit < w + kPacketHead) limit = ((w + 32) / 1024 + 1) * 1024 - 5;
  } else {
    limit = 2 * 1460 - 5;
    if (limit < w + kPacketHead) limit = ((w + 32) / 1460 + 1) * 1460 - 5;
  }
  if (limit + w > INT32_MAX / 2) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }

  // Rows per array fetch: never more than the buffers hold.
  const int bufferRows = BufferRows(st, ncols);
  int n = std::clamp(st.RowsPerFetch, 1, bufferRows);

  RowBlock b;
  b.handle = st.ClientHandle;
  b.limit = static_cast<int>(limit);
  b.reserve = static_cast<int>(limit + w);
  b.t = CSBeginSend(c);
  if (b.t == -1) return;
  if (!OpenPacket(b, kAswFetchLine)) {
    DelTransac(b.t); // dropped unsent: the agent links no abort-send object
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }

  for (int i = 0; i < ncols; i++) {
    OraColDesc &d = st.ColDescs[i];
    if (odefin(&st.Cda, i + 1, d.Buffer.data(), d.BufSize, d.ExtType, -1, d.Indicators.data(),
               nullptr, -1, -1, d.Lengths.data(), d.RetCodes.data()) != 0) {
      // A column that cannot be defined would travel as whatever its buffer
      // held: the result cannot be fetched.
      st.ResultsPending = 0;
      SetFetchError(st.Cda.rc);
      Finish(b, 0, true);
      return;
    }
  }

  const bool single = st.ForUpdate || st.HasLong;
  for (;;) {
    int got = 0;
    bool last = false;
    int rc;
    if (single) {
      rc = ofetch(&st.Cda);
      got = rc == 0 ? 1 : 0;
    } else {
      if (st.MaxResultSize != 0 && static_cast<int64_t>(n) + st.RowsFetched > st.MaxResultSize) {
        n = st.MaxResultSize - st.RowsFetched;
        if (n < 1) {
          // The maximum was lowered below the rows already fetched.
          ocan(&st.Cda);
          st.ResultsPending = 0;
          Finish(b, 0, false);
          return;
        }
      }
      got = n;
      rc = ofen2(&st.Cda, &got, st.RowsFetched);
      last = got != n;
    }
    if (rc != 0) {
      st.ResultsPending = 0;
      if (st.Cda.rc == kNoData) {
        Finish(b, 0, false);
        return;
      }
      SetFetchError(st.Cda.rc);
      Finish(b, 0, true);
      st.RowsSent = 0;
      return;
    }

    for (int r = 0; r < got; r++) {
      int e = st.ForUpdate ? 2 : 0;
      if (last && r == got - 1) e |= 1;

      for (int i = 0; i < ncols; i++) {
        OraColDesc &d = st.ColDescs[i];
        if (d.ExtType != 96 || d.Indicators[r] != 0) continue;
        const unsigned char *el = Element(d, r);
        uint16_t len =
            static_cast<uint16_t>(std::min<int64_t>(d.Lengths[r], std::max(d.BufSize, 0)));
        while (len > 0 && el[len - 1] == ' ') len--;
        d.Lengths[r] = len;
      }

      if (*b.count >= b.limit && !NextPacket(b)) {
        DelTransac(b.t); // dropped unsent: the agent links no abort-send object
        return;
      }

      st.RowsSent++;
      st.RowsFetched++;
      if (st.MaxResultSize != 0 && st.RowsFetched >= st.MaxResultSize) {
        ocan(&st.Cda);
        st.ResultsPending = 0;
        e |= 1;
      }

      if (IsCatalogRewrite(st.Origin)) QelCatalogRow(st, r);

      for (int i = 0; i < ncols; i++) {
        OraColDesc &d = st.ColDescs[i];
        const int16_t ind = d.Indicators[r];
        if (ind == -1 || ind == 0) continue;
        if (st.Origin == QEL_REQ_PREPARE) {
          if (st.MaxColSize != 0 && d.BufSize - 4 >= st.MaxColSize) {
            d.Lengths[r] = static_cast<uint16_t>(std::min(st.MaxColSize, 65535));
            d.Indicators[r] = 0;
          } else {
            e |= 2;
            d.LongRead = 0;
          }
        } else {
          d.Indicators[r] = 0;
        }
      }

      const int64_t size = RowSize(st, ncols, r);
      if (e == 0 && b.values > 0 && *b.count + size >= b.limit && !NextPacket(b)) {
        DelTransac(b.t); // dropped unsent: the agent links no abort-send object
        return;
      }
      if (!Ensure(b, size)) {
        // No room for this row: the answer ends with the rows written.
        st.RowsSent--;
        st.RowsFetched--;
        ocan(&st.Cda);
        st.ResultsPending = 0;
        QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
        Finish(b, 0, true);
        return;
      }
      WriteRow(b, st, ncols, r);
      b.values += ncols;
      b.written += size;

      if (e & 2) e = e == 3 ? 1 : 2;
      if (e != 0) {
        Finish(b, e - 1, true);
        return;
      }
    }

    if (kilobyteMode) {
      if (budget > b.written) continue;
    } else if (st.RowsSent < MaxRowBlock) {
      n = std::min({MaxRowBlock - st.RowsSent, 300, bufferRows});
      continue;
    }
    Finish(b, 1, false);
    return;
  }
}

void QelReqFetchCol(CSHandle c, int s, short column, int maxBytes) {
  CSIfTracePrintTrace("QelReqFetchCol()\n");
  OraStmtSlot *slot = QelSlot(s);
  if (!slot) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswFetchCol(c, 0);
    return;
  }
  OraStmtSlot &st = *slot;
  if (maxBytes < 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchCol(c, st.ClientHandle);
    return;
  }
  if (column < 1 || column > st.NbCols || static_cast<size_t>(column) > st.ColDescs.size()) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswFetchCol(c, st.ClientHandle);
    return;
  }
  OraColDesc &d = st.ColDescs[column - 1];
  int64_t maximum = maxBytes;
  if (st.MaxColSize != 0) {
    maximum = std::min<int64_t>(maximum, static_cast<int64_t>(st.MaxColSize) - d.LongRead);
    if (maximum < 1) {
      QelClearError();
      QelAswFetchCol(c, st.ClientHandle);
      return;
    }
  }
  const size_t want = std::min(static_cast<size_t>(maximum), kPieceMax);

  std::vector<char> block;
  try {
    block.resize(kPieceHead + want);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchCol(c, st.ClientHandle);
    return;
  }
  QelClearError();
  int pos = 0;
  _CSWriteINT2_(block.data(), &pos, kAswFetchCol);
  _CSWriteINT4_(block.data(), &pos, st.ClientHandle);
  _CSWriteINT2_(block.data(), &pos, 1);
  _CSWriteINT2_(block.data(), &pos, 0);
  _CSWriteINT2_(block.data(), &pos, 0);
  _CSWriteINT4_(block.data(), &pos, 0);

  // Reads of at most 65535 bytes into the one piece, until the value or
  // the maximum ends.
  size_t remaining = want;
  size_t pieceBytes = 0;
  int marker;
  for (;;) {
    const bool longStep = remaining > static_cast<size_t>(kLongStep);
    const int32_t k = longStep ? kLongStep : static_cast<int32_t>(remaining);
    uint32_t got = 0;
    if (oflng(&st.Cda, column, reinterpret_cast<uint8_t *>(block.data() + kPieceHead + pieceBytes),
              k, d.DbType, &got, d.LongRead) != 0) {
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, st.Cda.rc);
      QelAswFetchCol(c, st.ClientHandle);
      return;
    }
    got = std::min<uint32_t>(got, static_cast<uint32_t>(k));
    got = static_cast<uint32_t>(std::min<int64_t>(got, INT32_MAX - d.LongRead));
    d.LongRead += static_cast<int32_t>(got);
    pieceBytes += got;
    const bool capReached = st.MaxColSize != 0 && d.LongRead >= st.MaxColSize;
    if (longStep) {
      if (got < static_cast<uint32_t>(k) || capReached) {
        marker = -2;
        break;
      }
      remaining -= static_cast<size_t>(k);
      continue;
    }
    marker = got < static_cast<uint32_t>(k) || capReached ? -2 : -1;
    break;
  }

  pos = 16;
  _CSWriteINT4_(block.data(), &pos, marker);
  _CSWriteINT4_(block.data(), &pos, static_cast<int>(pieceBytes));
  CSDirectSend(c, block.data(), static_cast<int>(kPieceHead + pieceBytes));
}
