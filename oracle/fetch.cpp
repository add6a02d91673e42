// Fetching: row blocks (request 1010) and pieces of long values (1009).
//
// A row block is one answer of one or more packets in one send
// transaction.  Rows are fetched from the statement's cursor by array
// fetch, or one at a time for statements that must (a FOR in the text, a
// long column), and encoded straight into room reserved in the send
// buffer by the shared row-block builder (rowblock.h), under the Oracle
// agent's policy (OraRowBlock).  A packet closes when it reaches the packet
// limit; the answer ends when the
// byte budget (kilobyte mode) or the row count (row mode) of one answer is
// used up, the result ends, a row must end it (a FOR UPDATE row, a value
// left for request 1009, the maximum result size) or an error occurs.
//
// Reading ahead (qelahead.h): the rows of the next answer are fetched into
// arrays of the statement's own (OraReadAhead), in the array sizes the next
// request will ask; request 1009 reads the current row as it was before
// the cursor moved on.  Only array-fetched statements are read ahead; a
// value left for request 1009 stops the reading.  A change the session
// makes to the table between two requests reaches no row of the result,
// held or not: the layer keeps the rows a result has not given before the
// session writes.
//
// Promises: no write goes past the room reserved for it (each row's room
// is made sure of before the row is written); no fetch asks more rows than
// the buffers were made for; a column piece is at most 1 MiB.
#include <assert.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "backend.h"
#include "oraerror.h"
#include "qelahead.h"
#include "qelhandlers.h"
#include "rowblock.h"

namespace {

// How the Oracle agent builds its row blocks and column pieces.
const RowBlockPolicy OraRowBlock = {
    2 * 1460 - CSHEADERSIZE, // row mode: two 1460-byte segments per packet
    1460,
    false,      // an error ends the block in the last packet's triple
    nullptr,    // the block never ends early on client data
    DelTransac, // the agent links no abort-send object
    false,      // a piece that is not the last carries -1
    0,          // Oracle dates carry no fraction
};

// Longest read of a long value per call.
constexpr int32_t kLongStep = 65535;

// The triple of the error globals, for the last packet.
void EndWithTriple(RowBlock &b, int endState) {
  const ErrorTriple triple = AswCurrentTriple();
  AswRowBlockEnd(b, endState, &triple);
}

void Fail(RowBlock &b) {
  const ErrorTriple triple = AswCurrentTriple();
  AswRowBlockFail(b, &triple, 1);
}

// Bytes of the layer's dates: century and year plus 100, month, day, hour
// to second plus 1.
constexpr int kDateBytes = 7;

const auto OraDate = [](const unsigned char *el) {
  return AswDateFields{
      (el[0] - 100) * 100 + el[1] - 100, el[2], el[3], el[4] - 1, el[5] - 1, el[6] - 1,
      AswWireFraction(OraRowBlock, 0)};
};

// How one column's values are sent, decided once per answer so that the
// per-row loops neither switch on the wire type nor reach into the column
// descriptor for it; where its values are, after every fetch (reading
// ahead swaps the buffers).
struct ColumnCode {
  AswValueForm form = ASW_FORM_NONE;
  bool holds = true;       // the element holds a value of the form (else its zeros go)
  bool longPrefix = false; // counted: a 4-byte length in host order leads the element
  uint8_t skip = 0;        // bytes of the element before a counted value's bytes
  uint32_t room = 0;       // bytes per element
  uint32_t cap = 0;        // counted: the most bytes of a value its element, limit and form take
  uint32_t length = 0;     // counted: the bytes sent of the row in hand's value
  const unsigned char *buffer = nullptr;
  int16_t *indicators = nullptr;
  uint16_t *lengths = nullptr;

  bool Counted() const { return AswFormCounted(form); }
};

// The columns of one answer: how each is sent, the columns whose blanks
// are cut, the counted ones, and the bytes a row takes before its counted
// values' bytes.
struct RowCode {
  std::vector<ColumnCode> columns;
  std::vector<int> blankCut; // CHAR-defined columns: trailing blanks are not sent
  std::vector<int> countedColumns;
  int64_t fixedBytes = 0;
};

void CodeColumns(RowCode &code, const OraStmtSlot &st, int ncols) {
  code.columns.assign(static_cast<size_t>(ncols), ColumnCode{});
  code.blankCut.clear();
  code.countedColumns.clear();
  code.fixedBytes = 0;
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    ColumnCode &k = code.columns[i];
    k.form = AswFormOf(d.WireType);
    // A fixed-size value needs its whole element; a define that gave less
    // room sends zeros.
    k.holds = AswElementHolds(k.form, d.BufSize, kDateBytes);
    const bool character = d.WireType == QEL_W_CHAR || d.WireType == QEL_W_SHORTCHAR;
    const bool direct = character ? (d.ExtType == ORA_EXT_CHAR || d.ExtType == ORA_EXT_VARCHAR2)
                                  : d.ExtType == ORA_EXT_RAW;
    // The long external types carry their own length before the bytes.
    k.longPrefix = !direct;
    k.skip = k.Counted() && k.longPrefix ? 4 : 0;
    k.room = static_cast<uint32_t>(std::max(d.BufSize, 0));
    k.cap = UINT32_MAX;
    if (st.MaxColSize > 0) k.cap = static_cast<uint32_t>(st.MaxColSize);
    if (k.form == ASW_FORM_COUNTED2) k.cap = std::min<uint32_t>(k.cap, 32767);
    // What an element holds of a value.
    const uint32_t holds = k.longPrefix ? (k.room >= 4 ? k.room - 4 : 0) : k.room;
    k.cap = std::min(k.cap, holds);
    if (d.ExtType == ORA_EXT_CHAR) code.blankCut.push_back(i);
    if (k.Counted()) code.countedColumns.push_back(i);
    code.fixedBytes += AswValueSize(d.WireType, 0);
  }
}

// Points the columns' codes at the statement's buffers as they stand.
void PointColumns(RowCode &code, OraStmtSlot &st) {
  for (size_t i = 0; i < code.columns.size(); i++) {
    OraColDesc &d = st.ColDescs[i];
    ColumnCode &k = code.columns[i];
    k.buffer = d.Buffer.data();
    k.indicators = d.Indicators.data();
    k.lengths = d.Lengths.data();
  }
}

// Whether a value of rows [0, rows) is neither whole nor NULL (a long
// value, a value cut by the layer): such a row needs its values looked at.
bool AnyValueLeftOut(const RowCode &code, int rows) {
  for (const ColumnCode &k : code.columns) {
    bool any = false;
    for (int r = 0; r < rows; r++) any |= static_cast<uint16_t>(k.indicators[r] + 1) > 1;
    if (any) return true;
  }
  return false;
}

// The length of the len bytes at el without their trailing blanks; eight
// bytes a step where the machine's words are little-endian.
uint16_t WithoutTrailingBlanks(const unsigned char *el, uint16_t len) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kBlanks = 0x2020202020202020;
    while (len >= 8) {
      uint64_t word;
      memcpy(&word, el + len - 8, 8);
      // Zero bytes where blanks are; the last byte is the word's highest.
      if (const uint64_t others = word ^ kBlanks; others != 0)
        return static_cast<uint16_t>(len - std::countl_zero(others) / 8);
      len = static_cast<uint16_t>(len - 8);
    }
  }
  while (len > 0 && el[len - 1] == ' ') len--;
  return len;
}

const unsigned char *Element(const ColumnCode &k, int row) {
  return k.buffer + static_cast<size_t>(row) * k.room;
}

// The bytes sent of a counted value of row `row`: what its element
// holds, cut to the column's cap.
uint32_t CountedLength(const ColumnCode &k, int row) {
  if (!k.longPrefix) return std::min<uint32_t>(k.lengths[row], k.cap);
  if (k.cap == 0) return 0; // the element may not even hold the prefix
  int32_t prefix;
  memcpy(&prefix, Element(k, row), 4);
  return prefix < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(prefix), k.cap);
}

// Encoded size of row `row`, the indicator bytes included; keeps each
// counted value's length in its column's code for WriteRow.
int64_t RowSize(RowCode &code, int row) {
  int64_t size = code.fixedBytes;
  for (const int i : code.countedColumns) {
    ColumnCode &k = code.columns[i];
    const uint32_t n = k.indicators[row] == 0 ? CountedLength(k, row) : 0;
    k.length = n;
    size += n;
  }
  return size;
}

// Writes row `row` at the current count; its room (RowSize, just before)
// is reserved.
void WriteRow(RowBlock &b, const RowCode &code, int row, [[maybe_unused]] int64_t size) {
  char *const start = AswRowBlockAt(b);
  char *p = start;
  const size_t ncols = code.columns.size();
  for (size_t i = 0; i < ncols; i++) {
    const ColumnCode &k = code.columns[i];
    const int16_t ind = k.indicators[row];
    AswPutValue(p, k.form, ind, ind == 0 && k.holds, Element(k, row) + k.skip, k.length, OraDate);
  }
  assert(p - start == size);
  AswRowBlockWrote(b, static_cast<int>(p - start), static_cast<int>(ncols));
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
  if (code == ora::ErrDivideByZero)
    QelSetError(QEL_DBMS_ERROR, QEL_22012, 0);
  else
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, static_cast<int>(code));
}

// Defines column i on the cursor into the buffers given, from their row 0.
int Define(OraStmtSlot &st, int i, unsigned char *buffer, int16_t *indicators, uint16_t *lengths,
           uint16_t *retCodes) {
  const OraColDesc &d = st.ColDescs[i];
  return odefin(&st.Cda, i + 1, buffer, d.BufSize, d.ExtType, -1, indicators, nullptr, -1, -1,
                lengths, retCodes);
}

// Defines every column into the statement's own buffers.
int DefineColumns(OraStmtSlot &st, int ncols) {
  for (int i = 0; i < ncols; i++) {
    OraColDesc &d = st.ColDescs[i];
    if (Define(st, i, d.Buffer.data(), d.Indicators.data(), d.Lengths.data(), d.RetCodes.data()) !=
        0)
      return -1;
  }
  return 0;
}

// Whether a value of the array's rows is cut (neither whole nor NULL): a
// prepared statement's row block ends at such a row and leaves the value
// to request 1009, which reads it on the cursor's current row.
bool HasCutValue(const OraAheadArray &a, int ncols) {
  for (int i = 0; i < ncols; i++) {
    const int16_t *ind = a.Columns[i].Indicators.data();
    bool cut = false;
    for (int r = 0; r < a.Rows; r++) cut |= static_cast<uint16_t>(ind[r] + 1) > 1;
    if (cut) return true;
  }
  return false;
}

// The cursor's current row, every column read whole as request 1009 would
// read it.
void SaveCurrent(OraStmtSlot &st, int ncols, std::vector<OraAheadValue> &values) {
  static std::vector<uint8_t> step(kLongStep);
  values.resize(static_cast<size_t>(ncols));
  for (int i = 0; i < ncols; i++) {
    OraAheadValue &v = values[i];
    v.Rc = 0;
    v.Code = 0;
    v.Bytes.clear();
    for (;;) {
      const size_t at = v.Bytes.size();
      if (at > static_cast<size_t>(INT32_MAX - kLongStep)) break;
      uint32_t got = 0;
      const int rc = oflng(&st.Cda, i + 1, step.data(), kLongStep, st.ColDescs[i].DbType, &got,
                           static_cast<int32_t>(at));
      if (rc != 0) {
        v.Rc = rc;
        v.Code = st.Cda.rc;
        v.Bytes.clear();
        break;
      }
      got = std::min<uint32_t>(got, kLongStep);
      v.Bytes.append(reinterpret_cast<const char *>(step.data()), got);
      if (got < static_cast<uint32_t>(kLongStep)) break;
    }
  }
}

// One array fetch of up to n rows from the cursor into a new array at the
// end of the rows read ahead; when the call stops early, what it returned.
void FetchAhead(OraStmtSlot &st, int ncols, int n) {
  OraReadAhead &a = st.Ahead;
  OraAheadArray array;
  if (!a.Spare.empty()) {
    array = std::move(a.Spare.back());
    a.Spare.pop_back();
  }
  array.Columns.resize(static_cast<size_t>(ncols));
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    OraAheadColumn &col = array.Columns[i];
    col.Buffer.resize(d.Buffer.size());
    col.Lengths.resize(d.Lengths.size());
    col.Indicators.resize(d.Indicators.size());
    col.RetCodes.resize(d.RetCodes.size());
  }
  array.Rows = 0;
  array.Taken = 0;
  const uint32_t before = a.Layer + static_cast<uint32_t>(a.Rows);
  int rc = 0;
  for (int i = 0; i < ncols && rc == 0; i++) {
    OraAheadColumn &col = array.Columns[i];
    rc = Define(st, i, col.Buffer.data(), col.Indicators.data(), col.Lengths.data(),
                col.RetCodes.data());
  }
  if (rc == 0) rc = ofen(&st.Cda, n);
  if (rc == 0) {
    array.Rows = n;
  } else {
    a.Rc = rc;
    a.Code = st.Cda.rc;
    a.Rpc = st.Cda.rpc;
    const int64_t got = static_cast<int64_t>(st.Cda.rpc) - before;
    array.Rows = static_cast<int>(std::clamp<int64_t>(got, 0, n));
  }
  SaveCurrent(st, ncols, array.Current);
  if (st.Origin == QEL_REQ_PREPARE && !a.Stop) a.Stop = HasCutValue(array, ncols);
  a.Rows += array.Rows;
  a.Arrays.push_back(std::move(array));
}

// Copies row `from` of the array to row `to` of the statement's buffers.
void CopyRow(OraStmtSlot &st, int ncols, const OraAheadArray &a, int from, int to) {
  for (int i = 0; i < ncols; i++) {
    OraColDesc &d = st.ColDescs[i];
    const OraAheadColumn &col = a.Columns[i];
    const size_t size = static_cast<size_t>(std::max(d.BufSize, 0));
    if (size > 0)
      memcpy(d.Buffer.data() + static_cast<size_t>(to) * size,
             col.Buffer.data() + static_cast<size_t>(from) * size, size);
    d.Lengths[to] = col.Lengths[from];
    d.Indicators[to] = col.Indicators[from];
    d.RetCodes[to] = col.RetCodes[from];
  }
}

// ofen2 for n rows into the statement's buffers, the rows read ahead
// first: the rows, return code, cursor code and row count that ofen2 on
// the cursor alone would have given.  The columns are defined into the
// statement's buffers again before it returns.
int FetchRows(OraStmtSlot &st, int ncols, int *rows) {
  OraReadAhead &a = st.Ahead;
  if (a.Rows == 0 && a.Rc == 0) {
    a.HasCurrent = false;
    return ofen2(&st.Cda, rows, st.RowsFetched);
  }
  const int n = *rows;
  // What the rows held lack of n comes from the cursor, as the rest of one
  // call would have.
  if (a.Rc == 0 && a.Rows < n) {
    FetchAhead(st, ncols, static_cast<int>(n - a.Rows));
    if (DefineColumns(st, ncols) != 0 && a.Rc == 0) {
      a.Rc = -1;
      a.Code = st.Cda.rc;
      a.Rpc = a.Layer + static_cast<uint32_t>(a.Rows);
    }
  }
  const int k = static_cast<int>(std::min<int64_t>(n, a.Rows));
  if (k == 0) {
    // Nothing held: the call that stopped is the answer.
  } else if (OraAheadArray &front = a.Arrays.front();
             front.Taken == 0 && front.Rows == k && (k == n || a.Arrays.size() == 1)) {
    // The whole array is the answer's: its buffers change places with the
    // statement's.
    for (int i = 0; i < ncols; i++) {
      OraColDesc &d = st.ColDescs[i];
      OraAheadColumn &col = front.Columns[i];
      d.Buffer.swap(col.Buffer);
      d.Lengths.swap(col.Lengths);
      d.Indicators.swap(col.Indicators);
      d.RetCodes.swap(col.RetCodes);
    }
    a.Current.swap(front.Current);
    a.HasCurrent = true;
    a.Spare.push_back(std::move(front));
    a.Arrays.pop_front();
    if (DefineColumns(st, ncols) != 0) return -1;
  } else {
    for (int to = 0; to < k;) {
      OraAheadArray &from = a.Arrays.front();
      const int take = std::min(k - to, from.Rows - from.Taken);
      for (int r = 0; r < take; r++) CopyRow(st, ncols, from, from.Taken + r, to + r);
      from.Taken += take;
      to += take;
      // A call that ends where the array ends leaves its current row.
      a.HasCurrent = from.Taken == from.Rows;
      if (a.HasCurrent) a.Current.swap(from.Current);
      if (from.Taken == from.Rows) {
        a.Spare.push_back(std::move(from));
        a.Arrays.pop_front();
      }
    }
  }
  a.Rows -= k;
  a.Layer += static_cast<uint32_t>(k);
  if (k == n) {
    if (a.Rows == 0) a.Stop = false;
    st.Cda.rc = 0;
    st.Cda.rpc = a.Layer;
    return 0;
  }
  // The call that stopped early, as it returned.
  const int rc = a.Rc;
  st.Cda.rc = static_cast<uint16_t>(a.Code);
  st.Cda.rpc = a.Rpc;
  QelDropReadAhead(st);
  if (st.Cda.rc == ora::ErrNoData) {
    const int64_t got = static_cast<int64_t>(st.Cda.rpc) - st.RowsFetched;
    if (got > 0 && got <= n) {
      *rows = static_cast<int>(got);
      return 0;
    }
  }
  return rc;
}

// After an answer that left more rows: the rows of the next answer, asked
// in the arrays its request will ask, while the client sends nothing.  Not
// for statements fetched row by row (a FOR UPDATE row, a long value: the
// cursor's current row matters to later requests), nor past a cut value
// of a prepared statement, nor past the maximum result size.
void ReadAhead(CSHandle c, OraStmtSlot &st, int ncols, int bufferRows, int answerRows) {
  OraReadAhead &a = st.Ahead;
  if (!QelReadAheadOn || st.ForUpdate || st.HasLong || a.Rows != 0 || a.Rc != 0 || a.Stop) return;
  a.Layer = st.Cda.rpc;
  QelAheadLooks looks;
  if (!looks.Start(c)) return;
  if (!a.HasCurrent) {
    SaveCurrent(st, ncols, a.Current);
    a.HasCurrent = true;
  }
  const bool rowMode = MaxRowBlock > 0;
  const int64_t want = rowMode ? MaxRowBlock : answerRows;
  int n = std::clamp(st.RowsPerFetch, 1, bufferRows);
  size_t arrayBytes = 0;
  for (int i = 0; i < ncols; i++) {
    const OraColDesc &d = st.ColDescs[i];
    arrayBytes +=
        d.Buffer.size() + 2 * (d.Lengths.size() + d.Indicators.size() + d.RetCodes.size());
  }
  bool fetched = false;
  while (a.Rc == 0 && !a.Stop && a.Rows < want && a.Arrays.size() * arrayBytes < QelAheadBytes) {
    if (st.MaxResultSize != 0) {
      const int64_t left = st.MaxResultSize - (st.RowsFetched + a.Rows);
      if (left < 1) break;
      n = static_cast<int>(std::min<int64_t>(n, left));
    }
    if (fetched && !looks.GoOn(c, a.Arrays.back().Rows)) break;
    FetchAhead(st, ncols, n);
    fetched = true;
    if (rowMode) n = static_cast<int>(std::min<int64_t>({MaxRowBlock - a.Rows, 300, bufferRows}));
  }
  if (fetched && DefineColumns(st, ncols) != 0 && a.Rc == 0) {
    a.Rc = -1;
    a.Code = st.Cda.rc;
    a.Rpc = a.Layer + static_cast<uint32_t>(a.Rows);
  }
}

// oflng on the cursor's current row, or on the copy of it kept while the
// cursor is past it.
int LongRead(OraStmtSlot &st, int column, uint8_t *buffer, int32_t length, uint32_t *got,
             int32_t offset) {
  const OraReadAhead &a = st.Ahead;
  if (!a.HasCurrent || static_cast<size_t>(column) > a.Current.size())
    return oflng(&st.Cda, column, buffer, length, st.ColDescs[column - 1].DbType, got, offset);
  const OraAheadValue &v = a.Current[column - 1];
  *got = 0;
  if (v.Rc != 0) {
    st.Cda.rc = v.Code;
    return v.Rc;
  }
  const size_t from = static_cast<size_t>(std::max(offset, 0));
  const size_t n =
      std::min(from < v.Bytes.size() ? v.Bytes.size() - from : 0, static_cast<size_t>(length));
  if (n) memcpy(buffer, v.Bytes.data() + from, n);
  *got = static_cast<uint32_t>(n);
  st.Cda.rc = 0;
  return 0;
}

} // namespace

void QelDropReadAhead(QelStmtCommon &slot) {
  OraReadAhead &a = static_cast<OraStmtSlot &>(slot).Ahead;
  while (!a.Arrays.empty()) {
    a.Spare.push_back(std::move(a.Arrays.front()));
    a.Arrays.pop_front();
  }
  a.Rows = 0;
  a.Layer = 0;
  a.Rc = 0;
  a.Code = 0;
  a.Rpc = 0;
  a.Stop = false;
  a.HasCurrent = false;
  a.Current.clear();
}

int ofen2(OraCda *cursor, int *rows, int fetchedBefore) {
  int rc = ofen(cursor, *rows);
  if (rc == 0) return 0;
  if (cursor->rc == ora::ErrNoData) {
    int64_t got = static_cast<int64_t>(cursor->rpc) - fetchedBefore;
    if (got > 0 && got <= *rows) {
      *rows = static_cast<int>(got);
      return 0;
    }
  }
  return rc;
}

namespace {

// Defines every column of the result into its buffers; false (the block
// failed) when one cannot be defined: it would travel as whatever its buffer
// held, so the result cannot be fetched.
bool DefineColumns(RowBlock &b, OraStmtSlot &st, int ncols) {
  for (int i = 0; i < ncols; i++) {
    OraColDesc &d = st.ColDescs[i];
    if (odefin(&st.Cda, i + 1, d.Buffer.data(), d.BufSize, d.ExtType, -1, d.Indicators.data(),
               nullptr, -1, -1, d.Lengths.data(), d.RetCodes.data()) != 0) {
      st.ResultsPending = 0;
      SetFetchError(st.Cda.rc);
      Fail(b);
      return false;
    }
  }
  return true;
}

// The rows one fetch brought into the buffers.
struct FetchedRows {
  int got = 0;         // rows in the buffers
  bool last = false;   // the result's last rows
  unsigned failed = 0; // the error that follows them, or 0
};

// Fetches the next rows (one when single, else at most n, lowered to the
// statement's maximum result size). False when the answer is finished: no
// more rows, the maximum already reached, or the error sent.
bool FetchNext(RowBlock &b, OraStmtSlot &st, RowCode &code, int ncols, bool single, int &n,
               FetchedRows &f) {
  f = FetchedRows{};
  int rc;
  if (single) {
    rc = ofetch(&st.Cda);
    f.got = rc == 0 ? 1 : 0;
  } else {
    if (st.MaxResultSize != 0 && static_cast<int64_t>(n) + st.RowsFetched > st.MaxResultSize) {
      n = st.MaxResultSize - st.RowsFetched;
      if (n < 1) {
        // The maximum was lowered below the rows already fetched.
        ocan(&st.Cda);
        st.ResultsPending = 0;
        AswRowBlockEnd(b, 0, nullptr);
        return false;
      }
    }
    f.got = n;
    rc = FetchRows(st, ncols, &f.got);
    f.last = f.got != n;
  }
  PointColumns(code, st);
  if (rc == 0) return true;
  // An array fetch that failed on a later row has the rows before it in the
  // buffers: they go out, and the error after them.
  st.ResultsPending = 0;
  if (st.Cda.rc == ora::ErrNoData) {
    AswRowBlockEnd(b, 0, nullptr);
    return false;
  }
  const int64_t before = single ? 0 : static_cast<int64_t>(st.Cda.rpc) - st.RowsFetched;
  if (before < 1 || before > n) {
    SetFetchError(st.Cda.rc);
    Fail(b);
    st.RowsSent = 0;
    return false;
  }
  f.failed = st.Cda.rc;
  f.got = static_cast<int>(before);
  f.last = false;
  return true;
}

// Writes buffer row r into the block. False when the answer is finished:
// the row ended it (FOR UPDATE, a value held back, the maximum result size,
// the result's last row) or the block could not go on.
bool SendRow(RowBlock &b, OraStmtSlot &st, RowCode &code, int ncols, int r, bool lastRow,
             bool leftOut) {
  int e = st.ForUpdate ? 2 : 0;
  if (lastRow) e |= 1;

  for (const int i : code.blankCut) {
    const ColumnCode &k = code.columns[i];
    if (k.indicators[r] != 0) continue;
    k.lengths[r] = WithoutTrailingBlanks(
        Element(k, r), static_cast<uint16_t>(std::min<uint32_t>(k.lengths[r], k.room)));
  }

  if (AswRowBlockFull(b, 0) && AswRowBlockTurn(b) < 0) return false;

  st.RowsSent++;
  st.RowsFetched++;
  if (st.MaxResultSize != 0 && st.RowsFetched >= st.MaxResultSize) {
    ocan(&st.Cda);
    st.ResultsPending = 0;
    e |= 1;
  }

  if (st.Origin != QEL_REQ_PREPARE) QelCatalogRow(st, r);

  for (int i = 0; leftOut && i < ncols; i++) {
    const int16_t ind = code.columns[i].indicators[r];
    if (ind == -1 || ind == 0) continue;
    OraColDesc &d = st.ColDescs[i];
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

  const int64_t size = RowSize(code, r);
  if (e == 0 && b.values > 0 && AswRowBlockFull(b, size) && AswRowBlockTurn(b) < 0) return false;
  if (!AswRowBlockEnsure(b, size)) {
    // No room for this row: the answer ends with the rows written.
    st.RowsSent--;
    st.RowsFetched--;
    ocan(&st.Cda);
    st.ResultsPending = 0;
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    Fail(b);
    return false;
  }
  WriteRow(b, code, r, size);

  if (e & 2) e = e == 3 ? 1 : 2;
  if (e != 0) {
    EndWithTriple(b, e - 1);
    return false;
  }
  return true;
}

} // namespace

void QelReqFetchLine(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqFetchLine()\n");
  OraStmtSlot *slot = QelStatementOr(OraStmt, s, [&](int h) { QelAswFetchLine(c, h); });
  if (!slot) return;
  OraStmtSlot &st = *slot;
  st.RowsSent = 0;
  if (!st.ResultsPending) {
    QelDropReadAhead(st);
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

  RowBlockLimits limits;
  RowBlock b;
  if (!QelOpenRowBlock(b, OraRowBlock, c, st.ClientHandle, st.RowWidth, limits)) return;

  // Rows per array fetch: never more than the buffers hold.
  const int bufferRows = BufferRows(st, ncols);
  int n = std::clamp(st.RowsPerFetch, 1, bufferRows);
  if (!DefineColumns(b, st, ncols)) return;

  RowCode code;
  CodeColumns(code, st, ncols);
  const bool single = st.ForUpdate || st.HasLong;
  FetchedRows f;
  for (;;) {
    if (!FetchNext(b, st, code, ncols, single, n, f)) return;
    // Values neither whole nor NULL are rare: the rows are looked at for
    // them only when the fetch brought one (catalog rows rewrite values only
    // to whole or NULL ones).
    const bool leftOut = AnyValueLeftOut(code, f.got);
    for (int r = 0; r < f.got; r++)
      if (!SendRow(b, st, code, ncols, r, f.last && r == f.got - 1, leftOut)) return;

    if (f.failed != 0) {
      SetFetchError(f.failed);
      Fail(b);
      st.RowsSent = 0;
      return;
    }
    if (limits.kilobyteMode) {
      if (limits.budget > b.written) continue;
    } else if (st.RowsSent < MaxRowBlock) {
      n = std::min({MaxRowBlock - st.RowsSent, 300, bufferRows});
      continue;
    }
    AswRowBlockEnd(b, 1, nullptr);
    ReadAhead(c, st, ncols, bufferRows, st.RowsSent);
    return;
  }
}

namespace {

// Request 1009 in the Oracle agent: a column outside the result is the
// agent's own error; every answer clears the error triple first.
const QelFetchColPolicy FetchColPolicy = {{QEL_AGENT_ERROR, QEL_S1000, 0}, true};

} // namespace

void QelReqFetchCol(CSHandle c, int s, short column, int maxBytes) {
  CSIfTracePrintTrace("QelReqFetchCol()\n");
  OraStmtSlot *slot = QelStatementOr(OraStmt, s, [&](int h) { QelAswFetchCol(c, h); });
  if (!slot) return;
  OraStmtSlot &st = *slot;
  OraColDesc *entry = QelFetchColEntry(st.ColDescs, st.NbCols, column);
  const int64_t maximum = QelFetchColStart(c, st, entry, maxBytes, FetchColPolicy);
  if (maximum == 0) return;
  OraColDesc &d = *entry;
  const size_t want = static_cast<size_t>(maximum);
  ColumnPiece piece;
  if (!QelFetchColReserve(c, st.ClientHandle, piece, want, FetchColPolicy)) return;

  // Reads of at most 65535 bytes into the one piece, until the value or
  // the maximum ends.
  size_t remaining = want;
  size_t pieceBytes = 0;
  bool last;
  for (;;) {
    const bool longStep = remaining > static_cast<size_t>(kLongStep);
    const int32_t k = longStep ? kLongStep : static_cast<int32_t>(remaining);
    uint32_t got = 0;
    if (LongRead(st, column, reinterpret_cast<uint8_t *>(AswPieceBytes(piece) + pieceBytes), k,
                 &got, d.LongRead) != 0) {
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
        last = true;
        break;
      }
      remaining -= static_cast<size_t>(k);
      continue;
    }
    last = got < static_cast<uint32_t>(k) || capReached;
    break;
  }
  // Oracle does not tell how much of the value remains.
  AswPieceSend(c, piece, st.ClientHandle, AswPieceState(OraRowBlock, last, 0), pieceBytes);
}
