// Fetching: row blocks (request 1010) and pieces of long values (1009).
//
// Rows are fetched one at a time from the statement's cursor into row slot
// 0 of the column buffers the preparation made (bound once per block; BYTE
// and TEXT columns again before each row, into their files), and encoded
// before the next row replaces them, straight into room
// reserved in the send buffer by the shared row-block builder (rowblock.h)
// under this agent's policy: packets of at most 2043 bytes in row mode,
// the block ended early when the client has sent data meanwhile, the state
// of a column piece the bytes that remain.
//
// A block also ends after a FOR UPDATE row, after a value held back for
// request 1009 (a BYTE or TEXT value beyond the column's room, a CHAR value
// longer than its column buffer), at the statement's maximum result size,
// at the end of the rows and on an error.
//
// Reading ahead (qelahead.h): the rows of the next answer are fetched into
// a store of the statement's own (IfxReadAhead), each row's bytes as the
// fetch left them in row slot 0.  The next request takes those rows one by
// one before it fetches from the cursor, and everything after the fetch
// (catalog rewriting, values held back, the encoding) runs on them as on a
// row just fetched.  A row goes back into slot 0 for
// the catalog rewriting and the values held back; without those it is
// encoded where it is held.  The fetch that meets the
// end or an error leaves the cursor open; the request that delivers it
// closes it, as its own fetch would have.  Not read ahead: FOR UPDATE
// cursors (the cursor's current row is the client's) and statements with
// BYTE or TEXT columns (their file is written again at each fetch).
// Whatever ends or restarts the cursor drops the rows held (the engine
// operations, QelDropReadAhead).  Before the session runs a statement that
// may write, rows held that are not the last of their result are given
// back: the query is opened again at the client's position
// (IfxRereadHeldRows), so that a change the session makes reaches every
// row not fetched yet, and reading ahead stops for that result.
//
// Promises: the buffers made at preparation hold one row, whatever the
// rows a block may hold; no block holds more rows in row mode than
// MaxRowBlock was at preparation, whatever the block options have become
// since; no write goes past the room reserved for it.
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>
#include <string>

#include "backend.h"
#include "qelahead.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "rowblock.h"

namespace {

const RowBlockPolicy IfxRowBlock = {
    2043,              // row mode: packet limit
    1024,              // the unit a wider row raises it by
    false,             // an error ends the block in the last packet's triple
    AswClientDataSeen, // data from the client ends the block early
    DelTransac,        // the agent links no abort-send object
    true,              // a piece that is not the last carries the bytes that remain
    1,                 // fractions are millionths already
};

// The engine's division-by-zero status.
constexpr int IfxDivideByZero = -1202;

enum { S_NONE = 0, S_EARLY = 1, S_CLOSED = 2 };

bool IsLong(const IfxColumn &col) { return col.DbType == SQLBYTES || col.DbType == SQLTEXT; }

unsigned char *Slot(IfxColumn &col, int r) {
  // Row slots exist for every row of a block; a slot past them is a fault of
  // the caller, never of the client.
  assert(r >= 0 && static_cast<size_t>(r) < col.Indicators.size() &&
         static_cast<size_t>(r) * static_cast<size_t>(col.BufSize) <= col.Buffer.size());
  return col.Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col.BufSize);
}

// The room of row slot r: the rows behind it and the extra bytes for a
// CHAR column whose values run on.
size_t RoomOf(const IfxColumn &col, int r) {
  assert(r >= 0 && static_cast<size_t>(r) * static_cast<size_t>(col.BufSize) <= col.Buffer.size());
  return col.Buffer.size() - static_cast<size_t>(r) * static_cast<size_t>(col.BufSize);
}

// Reads n bytes of a file into dst; false when the file cannot be read
// whole.
bool ReadFile(const std::string &name, unsigned char *dst, int32_t n) {
  FILE *file = fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t got = n > 0 ? fread(dst, 1, static_cast<size_t>(n), file) : 0;
  fclose(file);
  return got == static_cast<size_t>(std::max(n, 0));
}

bool IsCounted(int wire) {
  return wire == QEL_W_CHAR || wire == QEL_W_BINARY || wire == QEL_W_SHORTCHAR ||
         wire == QEL_W_SHORTBINARY;
}

// How one column's value in row slot 0 is measured and written, chosen once
// per answer: its wire type and the bytes of its form before any counted
// bytes, where the value and its indicator are, and for a counted value the
// bytes looked at for its end and the most bytes sent.
struct ColumnPlan {
  IfxColumn *col = nullptr;
  unsigned char *el = nullptr;        // the value: in row slot 0, or in a row held
  const unsigned char *ind = nullptr; // its indicator (an int16_t, maybe unaligned)
  int wire = 0;
  AswValueForm form = ASW_FORM_NONE;
  int64_t head = 0; // AswValueSize of the wire type without counted bytes
  bool counted = false;
  bool isLong = false;
  bool trim = false; // a NUMERIC text without its trailing blanks
  size_t scan = 0;   // a text's bytes looked at for its NUL
  size_t cap = 0;    // the most bytes sent
};

ColumnPlan PlanOf(IfxColumn &col, int maxColSize) {
  ColumnPlan k;
  k.col = &col;
  k.el = Slot(col, 0);
  k.ind = reinterpret_cast<const unsigned char *>(&col.Indicators[0]);
  k.wire = col.WireType;
  k.form = AswFormOf(col.WireType);
  k.head = AswValueSize(col.WireType, 0);
  k.counted = IsCounted(col.WireType);
  k.isLong = IsLong(col);
  k.trim = col.SqlType == QEL_SQL_NUMERIC;
  k.scan = col.DbType == SQLCHAR ? std::min<size_t>(col.DisplaySize + 1, RoomOf(col, 0))
                                 : static_cast<size_t>(col.BufSize);
  k.cap = RoomOf(col, 0);
  if (maxColSize > 0) k.cap = std::min(k.cap, static_cast<size_t>(maxColSize));
  if (col.WireType == QEL_W_SHORTCHAR || col.WireType == QEL_W_SHORTBINARY)
    k.cap = std::min<size_t>(k.cap, 32767);
  return k;
}

int16_t IndicatorOf(const ColumnPlan &k) {
  int16_t ind;
  memcpy(&ind, k.ind, sizeof ind);
  return ind;
}

// The length of a counted value in row slot 0: a long value's recorded
// length, a text's up to its NUL (a NUMERIC text's trailing blanks
// dropped), at most the plan's cap.
uint32_t CountedLength(const ColumnPlan &k) {
  size_t length;
  if (k.isLong) {
    length = static_cast<size_t>(std::max<int16_t>(k.col->Lengths[0], 0));
  } else {
    length = strnlen(reinterpret_cast<const char *>(k.el), k.scan);
    if (k.trim)
      while (length > 0 && k.el[length - 1] == ' ') k.el[--length] = '\0';
  }
  return static_cast<uint32_t>(std::min(length, k.cap));
}

// The bytes a plan's write reads at its value, at most.
size_t ReadBytes(const ColumnPlan &k) {
  switch (k.wire) {
  case QEL_W_INT2: return 2;
  case QEL_W_INT4:
  case QEL_W_FLOAT: return 4;
  case QEL_W_DOUBLE: return 8;
  case QEL_W_TIME:
  case QEL_W_DATE:
  case QEL_W_TIMESTAMP:
    return k.col->CType == CDTIMETYPE ? sizeof(dtime_t)
           : k.col->CType == CINVTYPE ? sizeof(intrvl_t)
                                      : 4;
  default: return k.counted ? k.scan : SIZE_MAX;
  }
}

// For rows encoded where they are held: the plans of plan with their values
// at the held row's places, filled by PointAt, and where those are; false
// (nothing made) when a value's reading may reach past its place.
bool PlanHeld(const std::vector<ColumnPlan> &plan, const IfxReadAhead &a,
              std::vector<ColumnPlan> &held, std::vector<size_t> &at) {
  if (a.Widths.size() < plan.size()) return false;
  held = plan;
  at.resize(plan.size());
  size_t offset = 0;
  for (size_t i = 0; i < plan.size(); i++) {
    if (ReadBytes(plan[i]) > a.Widths[i]) return false;
    at[i] = offset;
    offset += a.Widths[i] + sizeof(int16_t);
  }
  return true;
}

// The held plans pointed at the row at p.
void PointAt(std::vector<ColumnPlan> &held, const std::vector<size_t> &at,
             const std::vector<uint32_t> &widths, unsigned char *p) {
  for (size_t i = 0; i < held.size(); i++) {
    held[i].el = p + at[i];
    held[i].ind = held[i].el + widths[i];
  }
}

// The encoded size of the row at slot 0; lengths gets each counted value's
// length for WriteRow, so that it is found once.
int64_t EncodedRow(const ColumnPlan *plan, int visible, uint32_t *lengths) {
  int64_t size = 0;
  for (int i = 0; i < visible; i++) {
    const ColumnPlan &k = plan[i];
    lengths[i] = k.counted && IndicatorOf(k) == 0 ? CountedLength(k) : 0;
    size += k.head + lengths[i];
  }
  return size;
}

// The fields of a date, datetime or interval value.
IfxFields FieldsOf(const IfxColumn &col, const unsigned char *p) {
  if (col.CType == CDTIMETYPE) {
    dtime_t d;
    memcpy(&d, p, sizeof d);
    return IfxDatetimeFields(d);
  }
  if (col.CType == CINVTYPE) {
    intrvl_t v;
    memcpy(&v, p, sizeof v);
    return IfxIntervalFields(v);
  }
  IfxFields f;
  int32_t day = 0;
  memcpy(&day, p, 4);
  int16_t mdy[3] = {0, 0, 0};
  if (rjulmdy(day, mdy) == 0) {
    f.year = mdy[2];
    f.month = mdy[0];
    f.day = mdy[1];
  }
  return f;
}

// A date, datetime or interval value's fields on the wire.
AswDateFields DateFields(const IfxColumn &col, const unsigned char *p) {
  const IfxFields f = FieldsOf(col, p);
  return {
      f.year, f.month, f.day, f.hour, f.minute, f.second, AswWireFraction(IfxRowBlock, f.fraction)};
}

void WriteRow(RowBlock &b, const ColumnPlan *plan, int visible, const uint32_t *lengths) {
  char *const start = AswRowBlockAt(b);
  char *p = start;
  for (int i = 0; i < visible; i++) {
    const ColumnPlan &k = plan[i];
    const int16_t ind = IndicatorOf(k);
    AswPutValue(p, k.form, ind, ind == 0, k.el, lengths[i],
                [&k](const unsigned char *el) { return DateFields(*k.col, el); });
  }
  AswRowBlockWrote(b, static_cast<int>(p - start), visible);
}

// Binds row slot r of every column (BYTE and TEXT always, into their
// files; the others when asked).
void BindRow(IfxStmtSlot &stmt, int slot, int r, bool all) {
  for (size_t i = 0; i < stmt.Columns.size(); i++) {
    IfxColumn &col = stmt.Columns[i];
    if (!all && !IsLong(col)) continue;
    IfxOpArgs a;
    a.data = reinterpret_cast<char *>(Slot(col, r));
    a.dataLength = col.DbType == SQLCHAR ? col.DisplaySize + 1 : col.BufSize;
    a.hostType = col.CType;
    a.nullable = &col.Indicators[static_cast<size_t>(r)];
    if (IsLong(col)) a.fileName = col.TempFile.c_str();
    IFXSTMT(IFX_BIND, slot, nullptr, static_cast<int>(i), a);
  }
}

// The bytes a fetch may write at row slot 0 of col: the length BindRow
// gives (a date or interval value whole), within the buffer.
uint32_t FetchedBytes(const IfxColumn &col) {
  size_t n = col.DbType == SQLCHAR ? static_cast<size_t>(col.DisplaySize) + 1
                                   : static_cast<size_t>(col.BufSize);
  if (col.CType == CDTIMETYPE) n = std::max(n, sizeof(dtime_t));
  if (col.CType == CINVTYPE) n = std::max(n, sizeof(intrvl_t));
  return static_cast<uint32_t>(std::min(n, col.Buffer.size()));
}

// Room for one more row held (std::bad_alloc when there is none).
void MakeRoom(IfxReadAhead &a) {
  const size_t end = (a.First + a.Count + 1) * a.Stride;
  if (a.Rows.size() < end) a.Rows.resize(std::max(2 * a.Rows.size(), end));
}

// Row slot 0 of every column, as the fetch left it, after the rows held
// (MakeRoom made room for it).
void SlotRow(const IfxStmtSlot &stmt, unsigned char *p) {
  // (Read once: the bytes written may alias them for the compiler.)
  const IfxColumn *const columns = stmt.Columns.data();
  const uint32_t *const widths = stmt.Ahead.Widths.data();
  const size_t n = stmt.Columns.size();
  for (size_t i = 0; i < n; i++) {
    const IfxColumn &col = columns[i];
    const uint32_t width = widths[i];
    CopyValueBytes(p, col.Buffer.data(), width);
    p += width;
    memcpy(p, col.Indicators.data(), sizeof(int16_t));
    p += sizeof(int16_t);
  }
}

void HoldRow(IfxStmtSlot &stmt) {
  IfxReadAhead &a = stmt.Ahead;
  const size_t at = (a.First + a.Count) * a.Stride;
  assert(a.Rows.size() >= at + a.Stride);
  SlotRow(stmt, a.Rows.data() + at);
  a.Count++;
}

// Whether row slot 0 holds the values of row p (in a held row's form): the
// same indicators, and the same bytes of each value not NULL (a text's up
// to its end).
bool SlotHoldsRow(const IfxStmtSlot &stmt, const unsigned char *p) {
  for (size_t i = 0; i < stmt.Columns.size(); i++) {
    const IfxColumn &col = stmt.Columns[i];
    const uint32_t width = stmt.Ahead.Widths[i];
    int16_t ind;
    memcpy(&ind, p + width, sizeof ind);
    if (ind != col.Indicators[0]) return false;
    const char *held = reinterpret_cast<const char *>(p);
    const char *now = reinterpret_cast<const char *>(col.Buffer.data());
    const bool text = col.CType == CCHARTYPE || col.CType == CFIXCHARTYPE ||
                      col.CType == CSTRINGTYPE || col.CType == CVCHARTYPE;
    if (ind != -1 && (text ? strncmp(held, now, width) != 0 : memcmp(held, now, width) != 0))
      return false;
    p += width + sizeof(int16_t);
  }
  return true;
}

// Gives back the rows statement s read ahead when the reading stopped
// before the end of its result: the query is opened again while its cursor
// stays open, so that it reads the rows the first read (the connection's
// reads share one snapshot), and moved past the rows the client had; then
// it replaces the first, and s reads no further ahead in this result.
// When the last row it repeats is not the row the client had last (a text
// whose rows are not the same at each run), nothing changes.
void Reread(int s, IfxStmtSlot &stmt) {
  IfxReadAhead &a = stmt.Ahead;
  if (a.Count == 0 || a.Ended || !stmt.ResultsPending || a.Last.size() != a.Stride) return;
  bool again = IfxOpenAgainAt(s - 1, stmt.RowsFetched, [](int slot) {
    const IfxStmtSlot &st = IfxStmt[slot];
    return SlotHoldsRow(st, st.Ahead.Last.data());
  });
  if (!again) return;
  QelDropReadAhead(stmt);
  stmt.AheadOff = true;
}

// The first row held back into row slot 0.
void TakeRow(IfxStmtSlot &stmt) {
  IfxReadAhead &a = stmt.Ahead;
  assert(a.Count > 0);
  const unsigned char *p = a.Rows.data() + a.First * a.Stride;
  for (size_t i = 0; i < stmt.Columns.size(); i++) {
    IfxColumn &col = stmt.Columns[i];
    CopyValueBytes(col.Buffer.data(), p, a.Widths[i]);
    p += a.Widths[i];
    memcpy(col.Indicators.data(), p, sizeof(int16_t));
    p += sizeof(int16_t);
  }
  a.First++;
  if (--a.Count == 0) a.First = 0;
}

// The next row: the rows read ahead first, then the cursor's.  A row held
// goes into row slot 0, or, with held given, stays where it is and *held
// gets its bytes (valid until the next reading ahead); a row from the
// cursor is in slot 0 (*held null).  0, or -1 with LastCode and LastMessage
// as the fetch on the cursor alone would have left them, the cursor closed.
int FetchRow(IfxStmtSlot &stmt, int slot, unsigned char **held = nullptr) {
  IfxReadAhead &a = stmt.Ahead;
  if (held != nullptr) *held = nullptr;
  if (a.Count > 0) {
    if (held != nullptr) {
      *held = a.Rows.data() + a.First * a.Stride;
      a.First++;
      if (--a.Count == 0) a.First = 0;
    } else {
      TakeRow(stmt);
    }
    // What the fetch's engine operation would have cleared.
    stmt.LastCode = 0;
    stmt.RowsProcessed = 0;
    stmt.LastMessage.clear();
    return 0;
  }
  if (!a.Ended) return IFXSTMT(IFX_FETCH, slot);
  const int32_t code = a.Code;
  std::string message = std::move(a.Message);
  IFXSTMT(IFX_CLOSE, slot); // drops what is held
  stmt.LastCode = code;
  stmt.LastMessage = std::move(message);
  return -1;
}

// The fetches of ReadAhead: rows and the end held until `want` rows are
// held, the bytes held reach QelAheadBytes or the client sends data.  A row
// is fetched only once there is room to hold it (std::bad_alloc before
// the fetch otherwise: nothing is lost).
void FetchAhead(CSHandle c, IfxStmtSlot &stmt, int slot, int64_t want, QelAheadLooks &looks) {
  IfxReadAhead &a = stmt.Ahead;
  if (a.First > 0 && a.Count > 0) {
    memmove(a.Rows.data(), a.Rows.data() + a.First * a.Stride, a.Count * a.Stride);
    a.First = 0;
  }
  IfxOpArgs keepOpen;
  keepOpen.keepOpen = true;
  while (static_cast<int64_t>(a.Count) < want && a.Count * a.Stride < QelAheadBytes) {
    MakeRoom(a);
    if (IFXSTMT(IFX_FETCH, slot, nullptr, 0, keepOpen) != 0) {
      a.Ended = true;
      a.Code = stmt.LastCode;
      a.Message = std::move(stmt.LastMessage);
      return;
    }
    HoldRow(stmt);
    if (!looks.GoOn(c, 1)) return;
  }
}

// After an answer that left more rows: up to `want` rows held, fetched
// while the client sends nothing, and the end or error that follows them.
// The columns are bound at slot 0 (the answer bound them); what the
// fetches change of the slot's engine status and of sqlca is put back.
// Without memory the reading stops, the rows held kept.
void ReadAhead(CSHandle c, IfxStmtSlot &stmt, int slot, int64_t want, const unsigned char *last) {
  IfxReadAhead &a = stmt.Ahead;
  if (!QelReadAheadOn || stmt.ForUpdate || !stmt.ResultsPending || a.Ended || stmt.AheadOff) return;
  for (const IfxColumn &col : stmt.Columns)
    if (IsLong(col)) return;
  if (stmt.MaxResultSize != 0)
    want = std::min<int64_t>(want, stmt.MaxResultSize - stmt.RowsFetched);
  QelAheadLooks looks;
  if (static_cast<int64_t>(a.Count) >= want || !looks.Start(c)) return;
  if (a.Count == 0) {
    a.First = 0;
    a.Widths.resize(stmt.Columns.size());
    a.Stride = 0;
    for (size_t i = 0; i < stmt.Columns.size(); i++) {
      a.Widths[i] = FetchedBytes(stmt.Columns[i]);
      a.Stride += a.Widths[i] + sizeof(int16_t);
    }
  }
  // The row the client had last: held, or in slot 0.
  a.Last.resize(a.Stride);
  if (last != nullptr)
    memcpy(a.Last.data(), last, a.Stride);
  else
    SlotRow(stmt, a.Last.data());
  const auto status = sqlca;
  const int32_t lastCode = stmt.LastCode, rowsProcessed = stmt.RowsProcessed;
  std::string lastMessage = std::move(stmt.LastMessage);
  try {
    FetchAhead(c, stmt, slot, want, looks);
  } catch (const std::bad_alloc &) {
  }
  sqlca = status;
  stmt.LastCode = lastCode;
  stmt.RowsProcessed = rowsProcessed;
  stmt.LastMessage = std::move(lastMessage);
}

// What the long values of row slot r need: held back (S_EARLY), or an
// error (false, the triple set).
bool LongValues(IfxStmtSlot &stmt, int visible, int r, int &S) {
  assert(visible >= 0 && static_cast<size_t>(visible) <= stmt.Columns.size());
  for (int i = 0; i < visible; i++) {
    IfxColumn &col = stmt.Columns[static_cast<size_t>(i)];
    int16_t &ind = col.Indicators[static_cast<size_t>(r)];
    int16_t &len = col.Lengths[static_cast<size_t>(r)];
    unsigned char *slot = Slot(col, r);
    if (IsLong(col)) {
      if (ind < 0) continue;
      // The value's real size, not the indicator's capped one.
      struct stat st;
      int64_t size = 0;
      if (ind > 0) {
        if (stat(col.TempFile.c_str(), &st) != 0) {
          QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
          return false;
        }
        size = st.st_size;
      }
      const int64_t room = col.BufSize; // a NUL behind the bytes
      if (size == 0 || (size < MaxColBlock && size < room)) {
        if (size > 0 && !ReadFile(col.TempFile, slot, static_cast<int32_t>(size))) {
          QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
          return false;
        }
        slot[size] = '\0';
        len = static_cast<int16_t>(size);
        ind = 0;
        continue;
      }
      if (stmt.Origin != QEL_REQ_PREPARE) continue;
      if (stmt.MaxColSize != 0 && stmt.MaxColSize <= size && stmt.MaxColSize < room) {
        if (!ReadFile(col.TempFile, slot, stmt.MaxColSize)) {
          QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
          return false;
        }
        slot[stmt.MaxColSize] = '\0';
        len = static_cast<int16_t>(stmt.MaxColSize);
        ind = 0;
        continue;
      }
      if (size > INT32_MAX) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
        return false;
      }
      S |= S_EARLY;
      col.LongRead = 0;
      col.LongData = col.TempFile;
      col.LongLength = static_cast<int32_t>(size);
      ind = 1;
      continue;
    }
    if (col.DbType != SQLCHAR || ind < 0 || col.BufSize > col.DisplaySize) continue;
    if (stmt.Origin == QEL_REQ_PREPARE) {
      if (stmt.MaxColSize != 0 && stmt.MaxColSize <= col.DisplaySize) {
        slot[stmt.MaxColSize] = '\0';
        len = static_cast<int16_t>(std::min(stmt.MaxColSize, 32767));
        ind = 0;
        continue;
      }
      // The CHAR value as stored: its text padded to the column's width.
      std::string value(reinterpret_cast<const char *>(slot),
                        strnlen(reinterpret_cast<const char *>(slot),
                                std::min<size_t>(col.DisplaySize, RoomOf(col, r))));
      value.resize(static_cast<size_t>(col.DisplaySize), ' ');
      S |= S_EARLY;
      col.LongRead = 0;
      col.LongData = std::move(value);
      col.LongLength = col.DisplaySize;
      ind = 1;
    } else {
      slot[col.BufSize - 1] = '\0';
      len = static_cast<int16_t>(col.BufSize - 1);
      ind = 0;
    }
  }
  return true;
}

void FetchLine(CSHandle c, IfxStmtSlot &stmt, int s) {
  const int slot = s - 1;
  const int handle = stmt.ClientHandle;
  if (!stmt.ResultsPending) {
    QelDropReadAhead(stmt);
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswFetchLine(c, handle);
    return;
  }
  const int ncols = stmt.NbCols;
  const int visible = ncols - stmt.AddedOrderColumns;
  size_t bufferRows = SIZE_MAX;
  for (const IfxColumn &col : stmt.Columns)
    bufferRows = std::min({bufferRows, col.Indicators.size(), col.Lengths.size()});
  if (ncols < 1 || static_cast<size_t>(ncols) != stmt.Columns.size() || visible < 1 ||
      bufferRows < 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    QelAswFetchLine(c, handle);
    return;
  }
  QelClearError();
  for (IfxColumn &col : stmt.Columns) col.LongData.reset();
  RowBlockLimits limits;
  RowBlock b;
  AswLookAtOnce();
  if (!QelOpenRowBlock(b, IfxRowBlock, c, handle, stmt.RowWidth, limits)) return;
  // Row mode: never more rows than when the statement was prepared.
  const int rows = limits.kilobyteMode ? 1 : std::min(MaxRowBlock, stmt.BlockRows);
  // No room for a further packet: the answer so far is dropped or sent,
  // and a short one of its own ends it.
  auto noRoom = [&](bool dropped) {
    IFXSTMT(IFX_CLOSE, slot);
    stmt.ResultsPending = 0;
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    if (dropped)
      QelAswFetchBlock(c, QEL_ASW_ROWBLOCK_MORE, handle);
    else {
      const ErrorTriple t = AswCurrentTriple();
      AswRowBlockEnd(b, 0, &t);
    }
  };
  auto endWithTriple = [&](int endState) {
    const ErrorTriple t = AswCurrentTriple();
    AswRowBlockEnd(b, endState, &t);
  };

  // Every row goes through slot 0: a value held back for request 1009 is
  // kept apart from the slot (LongData).
  constexpr int r = 0;
  static std::vector<ColumnPlan> plan;
  static std::vector<uint32_t> lengths;
  plan.clear();
  lengths.resize(static_cast<size_t>(visible));
  // Rows bound again before each fetch (BYTE and TEXT), values that may
  // need LongValues (those and CHAR values beyond their buffer).
  bool bindEach = false, longWork = false;
  for (int i = 0; i < ncols; i++) {
    IfxColumn &col = stmt.Columns[static_cast<size_t>(i)];
    bindEach = bindEach || IsLong(col);
    if (i >= visible) continue;
    plan.push_back(PlanOf(col, stmt.MaxColSize));
    longWork = longWork || IsLong(col) || (col.DbType == SQLCHAR && col.BufSize <= col.DisplaySize);
  }
  const bool catalog = QelIsCatalogOrigin(stmt.Origin);
  // Rows read ahead that nothing changes after their fetch are encoded
  // where they are held.
  static std::vector<ColumnPlan> heldPlan;
  static std::vector<size_t> heldAt;
  const bool straight =
      !catalog && !longWork && stmt.Ahead.Count > 0 && PlanHeld(plan, stmt.Ahead, heldPlan, heldAt);
  bool first = true;
  int64_t sent = 0;                        // rows of this answer
  const unsigned char *lastHeld = nullptr; // the last row sent, when it was held
  for (int n = 0;;) {
    if (limits.kilobyteMode && b.written > limits.budget) break;
    if (first || bindEach) BindRow(stmt, slot, r, first);
    first = false;
    unsigned char *held = nullptr;
    if (FetchRow(stmt, slot, straight ? &held : nullptr) != 0) {
      stmt.ResultsPending = 0;
      if (stmt.LastCode == 100) {
        AswRowBlockEnd(b, 0, nullptr);
        return;
      }
      if (stmt.LastCode == IfxDivideByZero)
        QelSetError(QEL_DBMS_ERROR, QEL_22012, 0);
      else
        QelSetError(QEL_DBMS_ERROR, QEL_S1000, stmt.LastCode);
      endWithTriple(0);
      return;
    }
    int S = stmt.ForUpdate ? S_EARLY : S_NONE;
    if (AswRowBlockFull(b, 0)) {
      const int turned = AswRowBlockTurn(b);
      if (turned < 0) return noRoom(true);
      if (turned == 0) S |= S_EARLY;
    }
    stmt.RowsFetched++;
    if (stmt.MaxResultSize != 0 && stmt.RowsFetched >= stmt.MaxResultSize) {
      IFXSTMT(IFX_CLOSE, slot);
      stmt.ResultsPending = 0;
      S |= S_CLOSED;
    }
    if (catalog) IfxCatalogRow(stmt, r);
    if (longWork && !LongValues(stmt, visible, r, S)) {
      IFXSTMT(IFX_CLOSE, slot);
      stmt.ResultsPending = 0;
      endWithTriple(0);
      return;
    }
    const ColumnPlan *use = plan.data();
    if (held != nullptr) {
      PointAt(heldPlan, heldAt, stmt.Ahead.Widths, held);
      use = heldPlan.data();
    }
    const int64_t size = EncodedRow(use, visible, lengths.data());
    if (S == S_NONE && AswRowBlockFull(b, size)) {
      const int turned = AswRowBlockTurn(b);
      if (turned < 0) return noRoom(true);
      if (turned == 0) S |= S_EARLY;
    }
    if (!AswRowBlockEnsure(b, size)) return noRoom(false);
    WriteRow(b, use, visible, lengths.data());
    lastHeld = held;
    sent++;
    if (S != S_NONE) {
      endWithTriple((S & S_CLOSED) ? 0 : 1);
      return;
    }
    if (!limits.kilobyteMode && ++n >= rows) break;
  }
  AswRowBlockEnd(b, 1, nullptr);
  ReadAhead(c, stmt, slot, limits.kilobyteMode ? sent : rows, lastHeld);
}

} // namespace

void IfxRereadHeldRows(int slot) {
  for (int t = 0; t < NbStmts(); t++) {
    if (t == slot || IfxStmt[t].InUse == 0) continue;
    try {
      Reread(t + 1, IfxStmt[t]);
    } catch (const std::bad_alloc &) {
    }
  }
}

void QelDropReadAhead(QelStmtCommon &slot) {
  IfxReadAhead &a = static_cast<IfxStmtSlot &>(slot).Ahead;
  a.First = 0;
  a.Count = 0;
  a.Ended = false;
  a.Code = 0;
  a.Message.clear();
}

IfxFields IfxDatetimeFields(const dtime_t &value) {
  // The first ten digits, those past the count as 0.
  unsigned char d[10];
  static_assert(sizeof d <= sizeof value.dt_dec.dec_dgts);
  memcpy(d, value.dt_dec.dec_dgts, sizeof d);
  for (int i = std::clamp<int>(value.dt_dec.dec_ndgts, 0, 10); i < 10; i++) d[i] = 0;
  IfxFields f;
  f.year = d[0] * 100 + d[1];
  f.month = d[2];
  f.day = d[3];
  f.hour = d[4];
  f.minute = d[5];
  f.second = d[6];
  f.fraction = d[7] * 10000 + d[8] * 100 + d[9];
  return f;
}

IfxFields IfxIntervalFields(const intrvl_t &value) {
  IfxFields f;
  const dec_t &v = value.in_dec;
  const int count = std::clamp<int>(v.dec_ndgts, 0, 16);
  const int exp = std::clamp<int>(v.dec_exp, 0, 16);
  std::string whole, fraction;
  for (int i = 0; i < std::max(count, exp); i++) {
    const int dg = i < count ? static_cast<unsigned char>(v.dec_dgts[i]) % 100 : 0;
    const char two[2] = {static_cast<char>('0' + dg / 10), static_cast<char>('0' + dg % 10)};
    (i < exp ? whole : fraction).append(two, 2);
  }
  const int first = (value.in_qual >> 4) & 15, last = std::min(value.in_qual & 15, int{TU_SECOND});
  int *field[] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second};
  size_t end = whole.size();
  for (int u = last; u >= first && u >= TU_YEAR; u -= 2) {
    const size_t begin = u == first ? 0 : (end >= 2 ? end - 2 : 0);
    const std::string digits = whole.substr(begin, end - begin);
    *field[u / 2] = digits.empty() ? 0 : std::stoi(digits.substr(0, 9));
    end = begin;
  }
  if ((value.in_qual & 15) > TU_SECOND) {
    fraction.resize(6, '0');
    f.fraction = std::stoi(fraction.substr(0, 6));
  }
  if (v.dec_pos == 0) {
    for (int *x : field) *x = -*x;
    f.fraction = -f.fraction;
  }
  return f;
}

void QelReqFetchLine(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqFetchLine()\n");
  IfxStmtSlot *stmt = QelStatementOr(IfxStmt, s, [&](int h) { QelAswFetchLine(c, h); });
  if (stmt == nullptr) return;
  try {
    FetchLine(c, *stmt, s);
  } catch (const std::bad_alloc &) {
    // Before the block begins: nothing of it was sent.
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, stmt->ClientHandle);
  }
}

namespace {

// Request 1009 in the Informix agent: a column outside the result, or one
// without a long value held, is the engine's "no value"; every answer
// clears the error triple first.
const QelFetchColPolicy FetchColPolicy = {{QEL_DBMS_ERROR, QEL_S1000, 100}, true};

} // namespace

void QelReqFetchCol(CSHandle c, int s, short column, int maxBytes) {
  CSIfTracePrintTrace("QelReqFetchCol()\n");
  IfxStmtSlot *found = QelStatementOr(IfxStmt, s, [&](int h) { QelAswFetchCol(c, h); });
  if (found == nullptr) return;
  IfxStmtSlot &stmt = *found;
  const int handle = stmt.ClientHandle;
  IfxColumn *entry = QelFetchColEntry(stmt.Columns, stmt.NbCols - stmt.AddedOrderColumns, column);
  if (entry != nullptr && !entry->LongData) entry = nullptr; // no long value held
  const int64_t n = QelFetchColStart(c, stmt, entry, maxBytes, FetchColPolicy);
  if (n == 0) return;
  IfxColumn &col = *entry;
  ColumnPiece piece;
  if (!QelFetchColReserve(c, handle, piece, static_cast<size_t>(n), FetchColPolicy)) return;
  int32_t count = 0;
  IfxOpArgs a;
  a.data = AswPieceBytes(piece);
  a.dataLength = static_cast<int32_t>(n);
  a.offset = col.LongRead;
  a.byteCount = &count;
  if (IFXSTMT(IFX_LONG_PIECE, s - 1, nullptr, column - 1, a) != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, stmt.LastCode);
    QelAswFetchCol(c, handle);
    return;
  }
  col.LongRead += count;
  const bool last = count < n || (stmt.MaxColSize != 0 && col.LongRead >= stmt.MaxColSize);
  AswPieceSend(c, piece, handle,
               AswPieceState(IfxRowBlock, last, int64_t{col.LongLength} - col.LongRead),
               static_cast<size_t>(count));
}
