// The Sybase back end's fetching: row blocks (request 1010) built by the
// shared row-block builder under this agent's policy (SybRowBlock), and
// pieces of long values (1009) from spool files.
//
// Rows are fetched one at a time from the statement's command into the
// one-row column buffers made at describe (slot 0), bound once per block,
// then encoded straight into the answer before the next row replaces them:
// memory follows the rows fetched, not the rows a block may hold (in row
// mode, MaxRowBlock as it was at describe at most).  A text or image value of a
// statement prepared by request 1014 that does not fit its buffer goes to a spool file in a private
// directory of the process; the row is the last of its block and the client reads the value with
// request 1009.  Elsewhere the bytes the buffer holds go as the whole value (the cut is at
// MaxColBlock, option 1001).
//
// A fetch error ends the block: the rows in hand are sent, then a short
// 2025 of its own carries the errors; the results stay pending.
//
// Reading ahead (qelahead.h): the agent keeps what each fetch ahead left
// in slot 0 (a record per fetch, SybReadAhead).  The next request takes
// those fetches first; a whole row is encoded straight from its record,
// and slot 0 holds the request's last row when the request ends.  A fetch
// that fails, ends the rows or records a message is the last one read
// ahead; slot 0 is put back as the answer left it, for request 1009.
// Statements with a long column or a FOR clause, a procedure call's and a
// catalog request's rows are not read ahead.  Before the session runs a
// statement that may write,
// rows held that are not the last of their result are given back: the
// cursor is opened again at the client's position (SybRereadHeldRows),
// so that a change the session makes reaches every row not fetched yet,
// and reading ahead stops for that result.
#include <assert.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "backend.h"
#include "qelahead.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "sybtest.h"

namespace {

// Bytes read from a long value per call while spooling it.
constexpr CS_INT SpoolChunk = 100000;

std::string &SpoolDir() {
  static std::string dir;
  return dir;
}

void RemoveSpoolAtExit() { SybRemoveSpoolFiles(); }

// A new spool file (mode 0600 in the process's 0700 directory): its
// descriptor and name, or -1.
int NewSpoolFile(std::string &name) {
  std::string &dir = SpoolDir();
  if (dir.empty()) {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zorsybXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return -1;
    dir = pattern;
    static bool registered = false;
    if (!registered) {
      registered = true;
      atexit(RemoveSpoolAtExit);
    }
  }
  std::string pattern = dir + "/spoolXXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) name = pattern;
  return fd;
}

bool WriteAll(int fd, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool IsText(int wire) { return wire == QEL_W_CHAR || wire == QEL_W_SHORTCHAR; }

bool IsLong(const SybColDesc &col) {
  return col.DbType == CS_TEXT_TYPE || col.DbType == CS_IMAGE_TYPE;
}

// The bytes of a character or binary value at slot r: its length without
// the terminator of a text, within its buffer, cut to maxColSize and to
// what its length field carries.
uint32_t ValueLength(const SybColDesc &col, int r, int maxColSize) {
  assert(r >= 0 && static_cast<size_t>(r) < col.Lengths.size());
  int64_t n = col.Lengths[static_cast<size_t>(r)];
  if (IsText(col.WireType)) n -= 1;
  n = std::clamp<int64_t>(n, 0, std::max(col.BufSize, 0));
  if (maxColSize > 0) n = std::min<int64_t>(n, maxColSize);
  if (col.WireType == QEL_W_SHORTCHAR || col.WireType == QEL_W_SHORTBINARY)
    n = std::min<int64_t>(n, 32767);
  return static_cast<uint32_t>(n);
}

const char *Slot(const SybColDesc &col, int r) {
  // The fetch uses slot 0 only; request 1009 reads the slot a cut value
  // was left in.
  assert(r >= 0 && static_cast<size_t>(r) < col.Lengths.size() &&
         static_cast<size_t>(r) * static_cast<size_t>(col.BufSize) <= col.Buffer.size());
  return col.Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col.BufSize);
}

// Bytes of the layer's shorter date (CS_DATETIME4_TYPE).
constexpr int kDateBytes = 4;

// What encoding a column's value at slot 0 needs, taken once per block:
// the column's arrays keep their places while the block is built.
struct ColumnPlan {
  AswValueForm form = ASW_FORM_NONE;
  bool holds = true;                      // BufSize holds a value of the form
  int type = 0;                           // CS_DATETIME_TYPE or CS_DATETIME4_TYPE for a timestamp
  uint32_t textEnd = 0;                   // 1 for a text: its length counts the terminator
  int64_t cap = 0;                        // the most bytes of a counted value
  const char *value = nullptr;            // slot 0
  const CS_INT *length = nullptr;         // its returned length
  const CS_SMALLINT *indicator = nullptr; // its indicator
};

// The plans of the first ncols columns, and the most bytes a row of them
// takes encoded.
int64_t PlanColumns(const SybStmtSlot &st, int ncols, std::vector<ColumnPlan> &plans) {
  assert(ncols >= 0 && static_cast<size_t>(ncols) <= st.ColDescs.size());
  plans.resize(static_cast<size_t>(ncols));
  int64_t most = 0;
  for (int i = 0; i < ncols; i++) {
    const SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
    ColumnPlan &p = plans[static_cast<size_t>(i)];
    p.form = AswFormOf(col.WireType);
    p.holds = AswElementHolds(p.form, col.BufSize, kDateBytes);
    p.type = col.BufSize == 8 ? CS_DATETIME_TYPE : CS_DATETIME4_TYPE;
    p.textEnd = IsText(col.WireType) ? 1 : 0;
    p.cap = std::max(col.BufSize, 0);
    if (st.MaxColSize > 0) p.cap = std::min<int64_t>(p.cap, st.MaxColSize);
    if (col.WireType == QEL_W_SHORTCHAR || col.WireType == QEL_W_SHORTBINARY)
      p.cap = std::min<int64_t>(p.cap, 32767);
    p.value = col.Buffer.data();
    p.length = col.Lengths.data();
    p.indicator = col.Indicators.data();
    most += AswValueSize(col.WireType, static_cast<uint32_t>(p.cap));
  }
  return most;
}

// Where a row's values are: in slot 0 (row 0, the plans as taken), or in
// a record of the rows read ahead (the plans pointed at the records, with
// their strides).
struct RowSource {
  const ColumnPlan *plans;
  size_t row = 0;
  size_t valueStride = 0; // bytes from one row's value to the next's
  size_t metaStride = 0;  // lengths and indicators from one row's to the next's
};

// Encodes the row at start (room for the most bytes a row takes): its
// bytes.
int EncodeRow(char *const start, const RowSource &source, int ncols) {
  char *p = start;
  const size_t valueAt = source.row * source.valueStride;
  const size_t metaAt = source.row * source.metaStride;
  for (const ColumnPlan *k = source.plans, *end = source.plans + ncols; k != end; ++k) {
    const CS_SMALLINT ind = k->indicator[metaAt];
    const bool present = ind == 0;
    // A counted value without the terminator of a text, within the buffer,
    // cut to maxColSize and to what the length field carries.
    const uint32_t n = present && AswFormCounted(k->form)
                           ? static_cast<uint32_t>(std::clamp<int64_t>(
                                 int64_t{k->length[metaAt]} - k->textEnd, 0, k->cap))
                           : 0;
    // A timestamp's fields: the zeros when the layer cannot read its date.
    const auto date = [k](const unsigned char *v) {
      CS_DATEREC d{};
      if (cs_dt_crack(Context, k->type, const_cast<unsigned char *>(v), &d) != CS_SUCCEED)
        return AswDateFields{};
      return AswDateFields{d.dateyear,
                           d.datemonth + 1,
                           d.datedmonth,
                           d.datehour,
                           d.dateminute,
                           d.datesecond,
                           AswWireFraction(SybRowBlock, d.datemsecond)};
    };
    AswPutValue(p, k->form, ind, present && k->holds,
                reinterpret_cast<const unsigned char *>(k->value + valueAt), n, date);
  }
  return static_cast<int>(p - start);
}

// The rows every column's arrays hold (one once described).
int SlotsOf(const SybStmtSlot &st, int ncols) {
  size_t rows = SIZE_MAX;
  for (int i = 0; i < ncols; i++) {
    const SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
    rows = std::min({rows, col.Lengths.size(), col.Indicators.size()});
    if (col.BufSize > 0)
      rows = std::min(rows, col.Buffer.size() / static_cast<size_t>(col.BufSize));
  }
  return rows == SIZE_MAX ? 0 : static_cast<int>(std::min<size_t>(rows, INT_MAX));
}

// Ends the block on an error: the rows in hand, then the errors in a short
// 2025 of their own.
void FailBlock(RowBlock &b) {
  if (!QelHasError()) QelSetError(QEL_DBMS_ERROR, QEL_S1000, 0);
  std::vector<ErrorTriple> errors = QelTakeErrors();
  QelErrorIsSet = 0;
  AswRowBlockFail(b, errors.data(), static_cast<int>(errors.size()));
}

// Whether the long value of column i, of which a read gave no byte, is
// NULL: its descriptor has no text pointer.  A column the layer gives no
// descriptor for (not a table's) counts as present, and its refusal leaves
// no error behind.
bool LongIsNull(SybStmtSlot &st, int i) {
  const int wasSet = QelErrorIsSet;
  SybErrorMark aside = SybErrorsAside();
  CS_IODESC io{};
  const bool null =
      ct_data_info(st.Command, CS_GET, i + 1, &io) == CS_SUCCEED && io.textptrlen == 0;
  SybDropErrors(std::move(aside));
  QelErrorIsSet = wasSet;
  return null;
}

// Reads the long value of column i at slot r (after the fetch): a value
// that fits its buffer stays there; a longer one of a 1014 statement goes
// to a spool file (indicator: the bytes held); elsewhere its held bytes go
// as the whole value; a NULL value is NULL (indicator -1).  false when a
// spool file cannot be written.
bool ReadLong(SybStmtSlot &st, int i, int r) {
  assert(i >= 0 && static_cast<size_t>(i) < st.ColDescs.size());
  assert(r >= 0 && static_cast<size_t>(r) < st.ColDescs[static_cast<size_t>(i)].Lengths.size());
  SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
  const bool text = col.DbType == CS_TEXT_TYPE;
  const CS_INT room = std::max(text ? col.BufSize - 1 : col.BufSize, 0);
  char *buffer = col.Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col.BufSize);
  CS_INT &length = col.Lengths[static_cast<size_t>(r)];
  CS_SMALLINT &ind = col.Indicators[static_cast<size_t>(r)];
  length = 0;
  ct_get_data(st.Command, i + 1, buffer, room, &length);
  length = std::clamp<CS_INT>(length, 0, room);
  if (length == 0 && LongIsNull(st, i)) {
    ind = -1;
    return true;
  }
  if (length != room || st.Origin != QEL_REQ_PREPARE) {
    ind = 0;
    if (text) buffer[length++] = '\0';
    return true;
  }
  std::string name;
  const int fd = NewSpoolFile(name);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, buffer, static_cast<size_t>(room));
  int64_t total = room;
  std::vector<char> chunk;
  try {
    chunk.resize(SpoolChunk);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  while (ok) {
    CS_INT got = 0;
    const CS_RETCODE rc = ct_get_data(st.Command, i + 1, chunk.data(), SpoolChunk, &got);
    got = std::clamp<CS_INT>(got, 0, SpoolChunk);
    if (got > 0 && st.MaxColSize != 0 && total + got >= st.MaxColSize) {
      const int64_t keep = st.MaxColSize - total;
      if (keep > 0) ok = WriteAll(fd, chunk.data(), static_cast<size_t>(keep));
      total = std::max<int64_t>(total, st.MaxColSize);
      break;
    }
    if (got > 0) ok = WriteAll(fd, chunk.data(), static_cast<size_t>(got));
    total += got;
    if (rc != CS_SUCCEED) break;
  }
  close(fd);
  if (!ok) {
    unlink(name.c_str());
    return false;
  }
  if (!col.SpoolFile.empty()) unlink(col.SpoolFile.c_str());
  col.SpoolFile = name;
  col.LongSize = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  col.CutSlot = -1;
  ind = static_cast<CS_SMALLINT>(std::min<CS_INT>(room, SHRT_MAX));
  if (ind == 0) ind = 1;
  length = 0;
  return true;
}

} // namespace

void QelDropReadAhead(QelStmtCommon &slot) {
  SybReadAhead &a = static_cast<SybStmtSlot &>(slot).Ahead;
  a.Rcs.clear();
  a.Next = 0;
  a.Errors.clear();
  a.ErrorIsSet = 0;
}

void SybRemoveSpoolFiles() {
  std::string &dir = SpoolDir();
  if (dir.empty()) return;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
  dir.clear();
}

namespace {

// Slot 0 of one column, and where a record keeps its bytes.
struct SlotColumn {
  char *buffer;
  CS_INT *length;
  CS_SMALLINT *indicator;
  size_t size;
  size_t offset; // in a record's values
};

// The slot-0 places of the first ncols columns; the value bytes of their
// record.
size_t SlotColumns(SybStmtSlot &st, int ncols, std::vector<SlotColumn> &out) {
  out.resize(static_cast<size_t>(ncols));
  size_t bytes = 0;
  for (int i = 0; i < ncols; i++) {
    SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
    const size_t size = static_cast<size_t>(std::max(col.BufSize, 0));
    out[static_cast<size_t>(i)] = {col.Buffer.data(), col.Lengths.data(), col.Indicators.data(),
                                   size, bytes};
    bytes += size;
  }
  return bytes;
}

// Records of the columns' shape, room for at least count of them.
void ShapeRecords(SybSlotRecords &r, const std::vector<SlotColumn> &columns, size_t valueBytes,
                  size_t count) {
  r.Columns = columns.size();
  r.ValueBytes = valueBytes;
  if (r.Indicators.size() < count * r.Columns) r.Indicators.resize(count * r.Columns);
  if (r.Lengths.size() < count * r.Columns) r.Lengths.resize(count * r.Columns);
  if (r.Values.size() < count * valueBytes) r.Values.resize(count * valueBytes);
}

void SaveSlot(const std::vector<SlotColumn> &columns, SybSlotRecords &r, size_t j) {
  CS_SMALLINT *ind = r.Indicators.data() + j * r.Columns;
  CS_INT *len = r.Lengths.data() + j * r.Columns;
  char *values = r.Values.data() + j * r.ValueBytes;
  for (const SlotColumn &k : columns) {
    *ind++ = *k.indicator;
    *len++ = *k.length;
    CopyValueBytes(values + k.offset, k.buffer, k.size);
  }
}

void LoadSlot(const std::vector<SlotColumn> &columns, const SybSlotRecords &r, size_t j) {
  const CS_SMALLINT *ind = r.Indicators.data() + j * r.Columns;
  const CS_INT *len = r.Lengths.data() + j * r.Columns;
  const char *values = r.Values.data() + j * r.ValueBytes;
  for (const SlotColumn &k : columns) {
    *k.indicator = *ind++;
    *k.length = *len++;
    CopyValueBytes(k.buffer, values + k.offset, k.size);
  }
}

// Whether a value of record j is cut (neither whole nor NULL).
bool HasCutValue(const SybSlotRecords &r, size_t j) {
  const CS_SMALLINT *ind = r.Indicators.data() + j * r.Columns;
  bool cut = false;
  for (size_t i = 0; i < r.Columns; i++) cut |= ind[i] > 0;
  return cut;
}

// ct_fetch on the statement's command into slot 0, the fetches read ahead
// first: what the call would have returned, and where the row's values
// are.  A row read ahead is left in its record (*record its number) when
// it is whole and not the last held; else (*record -1) the values are in
// slot 0, the messages recorded.  columns: SlotColumns of the statement.
CS_RETCODE FetchRow(SybStmtSlot &st, const std::vector<SlotColumn> &columns, int64_t *record) {
  SybReadAhead &a = st.Ahead;
  *record = -1;
  st.FetchesServed++;
  if (a.Next >= a.Rcs.size()) return ct_fetch(st.Command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
  const size_t j = a.Next++;
  const CS_RETCODE rc = a.Rcs[j];
  if (rc == CS_SUCCEED && a.Next < a.Rcs.size() && !HasCutValue(a.Records, j))
    *record = static_cast<int64_t>(j);
  else
    LoadSlot(columns, a.Records, j);
  if (a.Next == a.Rcs.size()) {
    for (const ErrorTriple &t : a.Errors) QelSetError(t.component, t.odbcIndex, t.native);
    if (a.ErrorIsSet) QelErrorIsSet = 1;
    QelDropReadAhead(st);
  }
  return rc;
}

// After an answer that left more rows: up to `want` fetches of the next
// answer's rows, while the client sends nothing, within the maximum result
// size and QelAheadBytes.  The pending errors and slot 0 are as they were
// afterwards.
void ReadAhead(CSHandle c, SybStmtSlot &st, int ncols, int64_t want) {
  SybReadAhead &a = st.Ahead;
  if (!QelReadAheadOn || !st.ResultsPending || st.CursorOption || st.IsProcedure ||
      QelIsCatalogOrigin(st.Origin) || a.Next < a.Rcs.size() || st.AheadOff)
    return;
  for (int i = 0; i < ncols; i++)
    if (IsLong(st.ColDescs[static_cast<size_t>(i)])) return;
  QelDropReadAhead(st);
  QelAheadLooks looks;
  if (!looks.Start(c)) return;
  static std::vector<SlotColumn> columns;
  const size_t valueBytes = SlotColumns(st, ncols, columns);
  const size_t record =
      valueBytes + static_cast<size_t>(ncols) * (sizeof(CS_SMALLINT) + sizeof(CS_INT));
  want = std::min<int64_t>(want, static_cast<int64_t>(std::max<size_t>(QelAheadBytes / record, 1)));
  if (st.MaxResultSize != 0) want = std::min<int64_t>(want, st.MaxResultSize - st.RowsFetched);
  if (want < 1) return;
  // Slot 0 as the answer left it, and room for the records; without room
  // (the session's bound for rows read ahead) nothing is read ahead.
  static SybSlotRecords answered;
  try {
    ShapeRecords(answered, columns, valueBytes, 1);
    ShapeRecords(a.Records, columns, valueBytes, static_cast<size_t>(want));
  } catch (const std::bad_alloc &) {
    return;
  }
  SaveSlot(columns, answered, 0);
  // What a fetch records is told apart from what was pending before.
  std::vector<ErrorTriple> pending = QelTakeErrors();
  const int wasSet = QelErrorIsSet;
  QelRestoreErrors({});
  QelErrorIsSet = 0;
  for (int64_t rows = 0; rows < want; rows++) {
    if (rows > 0 && !looks.GoOn(c, 1)) break;
    const CS_RETCODE rc = ct_fetch(st.Command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
    SaveSlot(columns, a.Records, a.Rcs.size());
    a.Rcs.push_back(rc);
    if (rc != CS_SUCCEED || QelErrorIsSet || QELComponentError != QEL_NOTHING) {
      a.Errors = QelTakeErrors();
      a.ErrorIsSet = QelErrorIsSet;
      break;
    }
  }
  QelRestoreErrors(std::move(pending));
  QelErrorIsSet = wasSet;
  LoadSlot(columns, answered, 0);
}

bool BindColumns(SybStmtSlot &st, int ncols, int r);

// Whether slot 0 holds the values of record j: the same indicators,
// lengths and value bytes.
bool SlotHolds(const std::vector<SlotColumn> &columns, const SybSlotRecords &r, size_t j) {
  const CS_SMALLINT *ind = r.Indicators.data() + j * r.Columns;
  const CS_INT *len = r.Lengths.data() + j * r.Columns;
  const char *values = r.Values.data() + j * r.ValueBytes;
  for (const SlotColumn &k : columns) {
    const CS_SMALLINT i = *ind++;
    const CS_INT n = *len++;
    if (*k.indicator != i || *k.length != n) return false;
    const size_t bytes = std::min(static_cast<size_t>(std::max<CS_INT>(n, 0)), k.size);
    if (i != -1 && std::memcmp(k.buffer, values + k.offset, bytes) != 0) return false;
  }
  return true;
}

// Closes the cursor on cmd and drops the command.
void DropCursorCommand(CS_COMMAND *cmd) {
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  if (ct_cursor(cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC) ==
          CS_SUCCEED &&
      ct_send(cmd) == CS_SUCCEED) {
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
    }
  }
  ct_cmd_drop(cmd);
}

// Gives back the rows st read ahead when the reading stopped before the
// end of its result: the cursor is opened again on a command of its own
// while the first stays open, so that it reads the rows the first read
// (the connection's reads share one snapshot), and moved past the fetches
// the client had; then it replaces the first, and st reads no further
// ahead in this result.  When the last fetch it repeats does not give the
// row the client had last (a text whose rows are not the same at each
// run), nothing changes.
void Reread(int s, SybStmtSlot &st) {
  SybReadAhead &a = st.Ahead;
  if (a.Next >= a.Rcs.size() || a.Rcs.back() != CS_SUCCEED || !a.Errors.empty() || a.ErrorIsSet)
    return;
  const int ncols = std::min<int>(st.NbCols, static_cast<int>(st.ColDescs.size()));
  static std::vector<SlotColumn> columns;
  const size_t valueBytes = SlotColumns(st, ncols, columns);
  // Slot 0 holds the row the client had last.
  static SybSlotRecords last;
  ShapeRecords(last, columns, valueBytes, 1);
  SaveSlot(columns, last, 0);
  CS_COMMAND *again = nullptr;
  if (ct_cmd_alloc(Connection, &again) != CS_SUCCEED) {
    if (again != nullptr) ct_cmd_drop(again);
    return;
  }
  std::vector<ErrorTriple> pending = QelTakeErrors();
  const int wasSet = QelErrorIsSet;
  QelRestoreErrors({});
  QelErrorIsSet = 0;
  CS_COMMAND *first = st.Command;
  st.Command = again;
  bool same = SybOpenCursorAgain(st, "reread_" + std::to_string(s)) && BindColumns(st, ncols, 0);
  for (int64_t k = 0; same && k < st.FetchesServed; k++)
    same = ct_fetch(again, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED &&
           !QelErrorIsSet && QELComponentError == QEL_NOTHING;
  same = same && (st.FetchesServed == 0 || SlotHolds(columns, last, 0));
  QelRestoreErrors(std::move(pending));
  QelErrorIsSet = wasSet;
  if (!same) {
    st.Command = first;
    DropCursorCommand(again);
    LoadSlot(columns, last, 0);
    return;
  }
  DropCursorCommand(first);
  QelDropReadAhead(st);
  st.AheadOff = true;
}

} // namespace

void SybRereadHeldRows(int except) {
  for (int s = 1; s <= SybStmt.size(); s++)
    if (SybStmtSlot *st = QelSlot(s); st != nullptr && s != except && st->ResultsPending)
      Reread(s, *st);
}

namespace {

// Binds row slot r of every column but the long ones (those are read with
// ct_get_data); false when one cannot be bound.
bool BindColumns(SybStmtSlot &st, int ncols, int r) {
  for (int i = 0; i < ncols; i++) {
    SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
    if (IsLong(col)) continue;
    CS_DATAFMT fmt{};
    fmt.datatype = col.BindType;
    if (col.BindType == CS_CHAR_TYPE || col.BindType == CS_LONGCHAR_TYPE ||
        col.BindType == CS_TEXT_TYPE)
      fmt.format = CS_FMT_NULLTERM;
    else if (col.BindType == CS_BINARY_TYPE && col.SqlType == QEL_SQL_BINARY)
      fmt.format = CS_FMT_PADNULL;
    fmt.maxlength = col.BufSize;
    fmt.count = 1;
    if (SybCallFailed(
            ct_bind(st.Command, i + 1, &fmt,
                    col.Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col.BufSize),
                    &col.Lengths[static_cast<size_t>(r)], &col.Indicators[static_cast<size_t>(r)])))
      return false;
  }
  return true;
}

// The values of row slot r neither whole nor NULL: whole for a statement
// the client did not prepare, cut at the maximum column size when the
// buffer holds that much, else held back for request 1009. Returns 2 when
// one is held back (the block ends after the row), else 0.
int LeftOutValues(SybStmtSlot &st, int ncols, int r) {
  int e = 0;
  for (int i = 0; i < ncols; i++) {
    SybColDesc &col = st.ColDescs[static_cast<size_t>(i)];
    CS_SMALLINT &ind = col.Indicators[static_cast<size_t>(r)];
    if (ind <= 0) continue;
    if (st.Origin != QEL_REQ_PREPARE) {
      ind = 0;
    } else if (st.MaxColSize != 0 && col.BufSize >= st.MaxColSize) {
      if (col.SpoolFile.empty() || !IsLong(col)) {
        col.Lengths[static_cast<size_t>(r)] = st.MaxColSize + (IsText(col.WireType) ? 1 : 0);
      } else {
        // The spooled bytes are in the file; the buffer holds the first
        // ones.
        col.Lengths[static_cast<size_t>(r)] = st.MaxColSize + (IsText(col.WireType) ? 1 : 0);
        unlink(col.SpoolFile.c_str());
        col.SpoolFile.clear();
      }
      ind = 0;
    } else {
      e |= 2;
      col.LongRead = 0;
      if (col.SpoolFile.empty()) col.CutSlot = r;
    }
  }
  return e;
}

// Encodes a row in one pass straight into the packet by the plans; when it
// does not fit the packet it is kept aside while the packet turns, unless
// the row ends the block anyway (e) or is the packet's first. False when
// the answer is finished (failed or aborted); e gets 2 when the client's
// data ended the block and the row stays where it was written.
bool WriteRow(RowBlock &b, const RowSource &source, int ncols, int64_t mostRow, int &e) {
  static std::vector<char> aside;
  if (!AswRowBlockEnsure(b, mostRow)) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    FailBlock(b);
    return false;
  }
  const int size = EncodeRow(AswRowBlockAt(b), source, ncols);
  if (e == 0 && b.values > 0 && AswRowBlockFull(b, size)) {
    aside.assign(AswRowBlockAt(b), AswRowBlockAt(b) + size);
    const int turned = AswRowBlockTurn(b);
    if (turned < 0) return false;
    if (turned == 0) {
      e |= 2; // the row stays where it was written
    } else {
      if (!AswRowBlockEnsure(b, size)) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
        FailBlock(b);
        return false;
      }
      std::memcpy(AswRowBlockAt(b), aside.data(), static_cast<size_t>(size));
    }
  }
  AswRowBlockWrote(b, size, ncols);
  return true;
}

} // namespace

void QelReqFetchLine(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqFetchLine()\n");
  SybStmtSlot *slot = QelStatementOr(SybStmt, s, [&](int h) { QelAswFetchLine(c, h); });
  if (slot == nullptr) return;
  SybStmtSlot &st = *slot;
  st.RowsSent = 0;
  if (!st.ResultsPending) {
    QelDropReadAhead(st);
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }
  const int ncols = std::min<int>(st.NbCols, static_cast<int>(st.ColDescs.size()));
  const int slots = SlotsOf(st, ncols);
  if (ncols < 1 || slots < 1) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAswFetchLine(c, st.ClientHandle);
    return;
  }
  RowBlockLimits limits;
  RowBlock b;
  AswLookAtOnce();
  if (!QelOpenRowBlock(b, SybRowBlock, c, st.ClientHandle, st.RowWidth, limits)) return;
  // Rows of one block in row mode: never more than when the statement was
  // described.
  const int rowsPerBlock = limits.kilobyteMode ? 1 : std::min(MaxRowBlock, st.BlockRows);
  const bool catalog = QelIsCatalogOrigin(st.Origin);
  // Every row goes through slot 0 (a row read ahead is encoded from its
  // record when it is whole): it is encoded before the next fetch, and a
  // value held back for request 1009 ends the block, so its slot keeps it
  // until then.
  constexpr int r = 0;
  int rowsInBlock = 0;
  bool hasLong = false;
  for (int i = 0; i < ncols; i++) hasLong = hasLong || IsLong(st.ColDescs[static_cast<size_t>(i)]);
  // The plans are taken once the columns are bound.
  static std::vector<ColumnPlan> plans, heldPlans;
  static std::vector<SlotColumn> slotColumns;
  // The last row was encoded from its record: slot 0 gets it before the
  // request ends, as the fetch would have left it there.
  struct LastRecord {
    SybStmtSlot &st;
    const std::vector<SlotColumn> &columns;
    int64_t row = -1;
    void Settle() {
      if (row >= 0) LoadSlot(columns, st.Ahead.Records, static_cast<size_t>(row));
      row = -1;
    }
    ~LastRecord() { Settle(); }
  } last{st, slotColumns};
  const SybSlotRecords &held = st.Ahead.Records;
  int64_t mostRow = 0;
  bool first = true;
  for (;;) {
    if (limits.kilobyteMode) {
      if (b.written > limits.budget) break;
    } else if (rowsInBlock >= rowsPerBlock) {
      break;
    }
    if (first) {
      if (!BindColumns(st, ncols, r)) {
        AswRowBlockDrop(b);
        QelAswFetchLine(c, st.ClientHandle);
        return;
      }
      mostRow = PlanColumns(st, ncols, plans);
      SlotColumns(st, ncols, slotColumns);
      if (st.Ahead.Next < st.Ahead.Rcs.size()) {
        heldPlans = plans;
        for (size_t i = 0; i < heldPlans.size(); i++) {
          heldPlans[i].value = held.Values.data() + slotColumns[i].offset;
          heldPlans[i].length = held.Lengths.data() + i;
          heldPlans[i].indicator = held.Indicators.data() + i;
        }
      }
    }
    int64_t record = -1;
    const CS_RETCODE rc = FetchRow(st, slotColumns, &record);
    last.row = record;
    if (rc == CS_END_DATA) {
      st.ResultsPending = 0;
      if (!st.IsProcedure) {
        st.ResultsPending = 1;
        SybCloseResults(st, CS_CANCEL_CURRENT);
      }
      AswRowBlockEnd(b, 0, nullptr);
      return;
    }
    if (rc == CS_ROW_FAIL) continue;
    if (rc != CS_SUCCEED || QelErrorIsSet) {
      FailBlock(b);
      return;
    }
    int e = st.CursorOption ? 2 : 0;
    if (AswRowBlockFull(b, 0)) {
      const int turned = AswRowBlockTurn(b);
      if (turned < 0) return;
      if (turned == 0) e = 2;
    }
    const bool firstOfSet = st.RowsFetched == 0;
    st.RowsFetched++;
    st.RowsSent++;
    if (st.MaxResultSize != 0 && st.RowsFetched >= st.MaxResultSize) {
      SybCloseResults(st, CS_CANCEL_CURRENT);
      e |= 1;
    }
    if (catalog) {
      SybRewriteRow(st, r, firstOfSet);
    } else if (hasLong) {
      for (int i = 0; i < ncols; i++) {
        if (!IsLong(st.ColDescs[static_cast<size_t>(i)])) continue;
        if (!ReadLong(st, i, r)) {
          QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
          FailBlock(b);
          return;
        }
      }
    }
    first = false;
    RowSource source{plans.data()};
    if (record >= 0)
      source =
          RowSource{heldPlans.data(), static_cast<size_t>(record), held.ValueBytes, held.Columns};
    else
      e |= LeftOutValues(st, ncols, r);
    if (!WriteRow(b, source, ncols, mostRow, e)) return;
    if (e & 2) e = e == 3 ? 1 : 2;
    if (e != 0) {
      AswRowBlockEnd(b, e - 1, nullptr);
      return;
    }
    rowsInBlock++;
  }
  AswRowBlockEnd(b, 1, nullptr);
  last.Settle();
  ReadAhead(c, st, ncols, rowsInBlock);
}

namespace {

// Request 1009 in the Sybase agent: a column outside the result is the
// agent's own error; the pending list goes with the answers as it stands.
const QelFetchColPolicy FetchColPolicy = {{QEL_AGENT_ERROR, QEL_S1000, 0}, false};

} // namespace

void QelReqFetchCol(CSHandle c, int s, short column, int maxBytes) {
  CSIfTracePrintTrace("QelReqFetchCol()\n");
  SybStmtSlot *slot = QelStatementOr(SybStmt, s, [&](int h) { QelAswFetchCol(c, h); });
  if (slot == nullptr) return;
  SybStmtSlot &st = *slot;
  SybColDesc *entry = QelFetchColEntry(st.ColDescs, st.NbCols, column);
  const int64_t m = QelFetchColStart(c, st, entry, maxBytes, FetchColPolicy);
  if (m == 0) return;
  SybColDesc &col = *entry;
  // What the value holds beyond what was handed out: the spool file's
  // bytes, or the bytes a cut column holds in its buffer.
  const char *held = nullptr;
  int64_t size = 0;
  if (col.SpoolFile.empty() && col.CutSlot >= 0 &&
      static_cast<size_t>(col.CutSlot) < col.Lengths.size()) {
    held = Slot(col, col.CutSlot);
    size = ValueLength(col, col.CutSlot, 0);
  } else if (!col.SpoolFile.empty()) {
    size = col.LongSize;
  }
  const int64_t remaining = size - col.LongRead;
  // A cut column without spool file ends with what its buffer holds, in as
  // many pieces as the requests ask.
  const bool last = remaining <= m;
  const int64_t n = std::clamp<int64_t>(std::min(remaining, m), 0, m);
  ColumnPiece piece;
  if (!QelFetchColReserve(c, st.ClientHandle, piece, static_cast<size_t>(n), FetchColPolicy))
    return;
  if (n > 0 && held != nullptr) {
    std::memcpy(AswPieceBytes(piece), held + col.LongRead, static_cast<size_t>(n));
  } else if (n > 0) {
    const int fd = open(col.SpoolFile.c_str(), O_RDONLY | O_NOFOLLOW);
    ssize_t got = -1;
    if (fd >= 0) {
      got = pread(fd, AswPieceBytes(piece), static_cast<size_t>(n), col.LongRead);
      close(fd);
    }
    if (got != n) {
      QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
      QelAswFetchCol(c, st.ClientHandle);
      return;
    }
  }
  col.LongRead = static_cast<int32_t>(std::min<int64_t>(col.LongRead + m, INT32_MAX));
  if (last) {
    if (!col.SpoolFile.empty()) unlink(col.SpoolFile.c_str());
    col.SpoolFile.clear();
    col.CutSlot = -1;
  }
  AswPieceSend(c, piece, st.ClientHandle,
               AswPieceState(SybRowBlock, last, std::max<int64_t>(remaining - m, 0)),
               static_cast<size_t>(n));
}
