// The request protocol's client: requests in the dispatcher's layouts,
// answers decoded by their code.  See qelclient.h.
#include "qelclient.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qelproto.h"

namespace {

// Codes of the answers that carry the client's statement handle.
bool QclHasHandle(int code) {
  // QclReadHead reads a 4-byte handle only for these codes. A code on the wrong side of this list
  // shifts every later field of its answer by 4 bytes.
  switch (code) {
  case 2000:
  case 2001:
  case 2002:
  case 2005:
  case 2007:
  case 2008:
  case 2009:
  case 2010:
  case 2013:
  case 2014:
  case 2015:
  case 2020:
  case 2022:
  case 2024:
  case 2025:
  case 2032:
  case 2033:
  case 2034: return true;
  default: return false;
  }
}

// Reads of one receive transaction; after the first failure nothing more
// is read and bad stays set.  Integers are decoded where they lie in the
// packet, through the transaction's own cursor and count (what the message
// layer's readers move), without a call per value.
class QclReader {
public:
  // Takes pointers to the transaction's own cursor and byte count. If that fails, or the
  // transaction is not a receive, bad is set and every later read returns zero or empty.
  explicit QclReader(CSHandle t) : t_(t) {
    int kind = 0;
    if (!GetData4Receive(t, &cursor_, &count_, &kind) || kind != CSRECEIVEKIND) bad = true;
  }
  // Goes through uint16_t so the sign comes back: bytes FF FE give -2.
  short Int2() { return static_cast<short>(static_cast<uint16_t>(Take(2))); }
  int Int4() { return static_cast<int32_t>(Take(4)); }
  int Byte() { return static_cast<int>(Take(1)); }
  // Left to CSReceiveDouble rather than Take, so the message layer decodes the value and moves the
  // cursor.
  double Double() {
    double v = 0;
    if (!bad && CSReceiveDouble(t_, &v) != 0) bad = true;
    return v;
  }
  // The 4 big-endian bytes are taken as the float's bit pattern, not converted as a number.
  float Float() {
    int bits = Int4();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A negative length sets bad, so a negative count read from the packet fails the answer. A
  // length of 0 returns empty without a receive call.
  std::string Bytes(int n) {
    if (bad || n < 0) {
      bad = true;
      return {};
    }
    if (n == 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    if (CSReceiveOpaque(t_, out.data(), n) == nullptr) bad = true;
    return out;
  }
  std::string Nts() {
    if (bad) return {};
    // The received copy is moved into a std::string and then freed with CSOpaqueFree.
    char *text = CSReceiveNTS(t_, nullptr, 0);
    if (text == nullptr) {
      bad = true;
      return {};
    }
    std::string out(text);
    CSOpaqueFree(text);
    return out;
  }
  // Bytes of the current packet not read yet.
  int Left() const {
    // Reads the count fresh through GetData4Receive each time, returning -1 when that fails;
    // QclReadFormats clamps that to 0.
    char **cursor = nullptr;
    int *count = nullptr;
    int kind = 0;
    if (!GetData4Receive(t_, &cursor, &count, &kind)) return -1;
    return *count;
  }

  bool bad = false;

private:
  // The next n (1, 2 or 4) bytes as a big-endian number; 0 and bad when
  // fewer are left.  A failed read takes nothing.
  uint32_t Take(int n) {
    // Checks the bytes left before touching them. Example: bytes 01 02 with n 2 give 0x0102 = 258,
    // and the cursor and count both move by 2.
    if (bad || *count_ < n) {
      bad = true;
      return 0;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(*cursor_);
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | p[i];
    *cursor_ += n;
    *count_ -= n;
    return v;
  }

  CSHandle t_;
  char **cursor_ = nullptr;
  int *count_ = nullptr;
};

// A row block's values read straight off the received packet's bytes:
// big-endian fields decoded in place, strings copied into the value's own
// string (its room kept from row to row when a row is reused).  Every read
// is checked against the bytes left; a value cut short ends the decoding.
class QclPacketBytes {
public:
  // A negative n counts as 0, so left() never goes below zero, and a null pointer with 0 bytes is
  // allowed.
  QclPacketBytes(const char *p, int n)
      : p_(reinterpret_cast<const unsigned char *>(p)), end_(p_ + (n > 0 ? n : 0)) {}
  const char *at() const { return reinterpret_cast<const char *>(p_); }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool Have(size_t n) const { return left() >= n; }
  // Byte, U16 and U32 check nothing, so callers call Have first, as QclDecodeValue does for every
  // field.
  int Byte() { return *p_++; }
  uint32_t U16() {
    uint32_t v = (uint32_t{p_[0]} << 8) | p_[1];
    p_ += 2;
    return v;
  }
  short Int2() { return static_cast<short>(static_cast<uint16_t>(U16())); }
  uint32_t U32() {
    uint32_t v = (uint32_t{p_[0]} << 24) | (uint32_t{p_[1]} << 16) | (uint32_t{p_[2]} << 8) | p_[3];
    p_ += 4;
    return v;
  }
  int Int4() { return static_cast<int32_t>(U32()); }
  void Bytes(std::string &out, size_t n) {
    out.assign(reinterpret_cast<const char *>(p_), n);
    p_ += n;
  }

private:
  const unsigned char *p_;
  const unsigned char *end_;
};

// Bytes of a fixed-size wire type's value; -1 for the counted ones, 0 for
// types with no layout.
int QclFixedSize(short wireType) {
  switch (wireType) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: return 1;
  case QEL_W_INT2:
  case QEL_W_UINT2: return 2;
  case QEL_W_INT4:
  case QEL_W_UINT4:
  case QEL_W_FLOAT: return 4;
  case QEL_W_DOUBLE: return 8;
  case QEL_W_TIME:
  case QEL_W_DATE: return 6;
  case QEL_W_TIMESTAMP: return 16;
  case QEL_W_CHAR:
  case QEL_W_BINARY:
  case QEL_W_SHORTCHAR:
  case QEL_W_SHORTBINARY: return -1;
  default: return 0;
  }
}

// Decodes one value (indicator first) of wireType into v, every field of v
// set; false when the packet ends inside it or the type has no layout.
bool QclDecodeValue(QclPacketBytes &in, short wireType, QclValue &v) {
  // Every numeric field is reset first, so a reused row never shows a value from its previous
  // decode.
  v.wireType = wireType;
  v.integer = 0;
  v.real = 0;
  v.year = v.month = v.day = v.hour = v.minute = v.second = 0;
  v.fraction = 0;
  const int fixed = QclFixedSize(wireType);
  // A fixed type needs its indicator byte plus its size at once (INT4 needs 5 bytes). A counted
  // type needs only the indicator here, because its length is checked below.
  if (fixed == 0 || !in.Have(fixed > 0 ? 1 + static_cast<size_t>(fixed) : 1)) return false;
  v.indicator = in.Byte();
  // Counted types keep bytes so that assign can overwrite it, keeping its room from row to row.
  // Fixed types must clear it.
  if (fixed > 0) v.bytes.clear();
  switch (wireType) {
  case QEL_W_INT1: v.integer = static_cast<signed char>(in.Byte()); break;
  case QEL_W_UINT1:
  case QEL_W_BIT: v.integer = in.Byte(); break;
  case QEL_W_INT2: v.integer = in.Int2(); break;
  case QEL_W_UINT2: v.integer = in.U16(); break;
  case QEL_W_INT4: v.integer = in.Int4(); break;
  case QEL_W_UINT4: v.integer = in.U32(); break;
  case QEL_W_FLOAT: {
    uint32_t bits = in.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    v.real = f;
    break;
  }
  case QEL_W_DOUBLE: {
    // The high word comes first, the same order QclParamBytes writes.
    uint64_t bits = uint64_t{in.U32()} << 32;
    bits |= in.U32();
    std::memcpy(&v.real, &bits, sizeof v.real);
    break;
  }
  case QEL_W_TIME:
    v.hour = in.Int2();
    v.minute = in.Int2();
    v.second = in.Int2();
    break;
  case QEL_W_DATE:
    v.year = in.Int2();
    v.month = in.Int2();
    v.day = in.Int2();
    break;
  case QEL_W_TIMESTAMP:
    v.year = in.Int2();
    v.month = in.Int2();
    v.day = in.Int2();
    v.hour = in.Int2();
    v.minute = in.Int2();
    v.second = in.Int2();
    v.fraction = in.Int4();
    break;
  default: { // counted bytes: a signed length, then the bytes
    // CHAR and BINARY carry a 4-byte length and the short types a 2-byte one. A negative length,
    // or one past the packet's end, fails the value.
    const bool wide = wireType == QEL_W_CHAR || wireType == QEL_W_BINARY;
    if (!in.Have(wide ? 4 : 2)) return false;
    const int n = wide ? in.Int4() : in.Int2();
    if (n < 0 || !in.Have(static_cast<size_t>(n))) return false;
    in.Bytes(v.bytes, static_cast<size_t>(n));
    break;
  }
  }
  return true;
}

void QclReadFormats(QclReader &r, std::vector<QclColumnFormat> &columns) {
  // Example: a count of 30000 with 40 bytes left reserves room for only 4. The loop still runs
  // until a read fails, which sets bad.
  int m = r.Int2();
  // A format takes 10 bytes: no more room than the packet can fill.
  if (m > 0) columns.reserve(columns.size() + std::min(m, std::max(r.Left(), 0) / 10));
  for (int i = 0; i < m && !r.bad; i++) {
    QclColumnFormat f;
    f.wireType = r.Int2();
    f.sqlType = r.Int2();
    f.precision = r.Int4();
    f.scale = r.Int2();
    columns.push_back(f);
  }
}

// A negative or failed count reads no entries. The loop also stops at the first failed read,
// leaving rowCounts short.
void QclReadCounts(QclReader &r, QclAnswer &a) {
  a.set = r.Int4();
  int n = r.Int4();
  for (int i = 0; i < n && !r.bad; i++) a.rowCounts.push_back(r.Int4());
}

// The head after the code: handle when the code has one, the error part.
void QclReadHead(QclReader &r, QclAnswer &a) {
  if (QclHasHandle(a.code)) a.handle = r.Int4();
  // Next comes a 2-byte count of error triples, 8 bytes each: component, ODBC index and native
  // code.
  int n = r.Int2();
  for (int i = 0; i < n && !r.bad; i++) {
    QclTriple e;
    e.component = r.Int2();
    e.odbcIndex = r.Int2();
    e.native = r.Int4();
    a.errors.push_back(e);
  }
}

// Waits up to timeoutMs for bytes of an answer, answering the agent's
// pings meanwhile; the read that follows does not wait again.
bool QclReadable(CSHandle c, int timeoutMs) { return AwaitReadable(c, timeoutMs) > 0; }

// Writes the low n bytes of v, most significant first: v 0x010203 with n 2 writes 02 03.
void QclPut(std::string &out, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; i--) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The fixed head is 20 bytes (4+2+2+2+2+4+2+2), and the value follows in its wire type's layout.
// An unknown wire type sends the head alone.
std::string QclParamBytes(const QclParam &p) {
  const QclValue &v = p.value;
  std::string out;
  QclPut(out, static_cast<uint32_t>(p.set), 4);
  QclPut(out, static_cast<uint16_t>(p.parameter), 2);
  QclPut(out, static_cast<uint16_t>(p.kind), 2);
  QclPut(out, static_cast<uint16_t>(v.wireType), 2);
  QclPut(out, static_cast<uint16_t>(p.sqlType), 2);
  QclPut(out, static_cast<uint32_t>(p.precision), 4);
  QclPut(out, static_cast<uint16_t>(p.scale), 2);
  QclPut(out, static_cast<uint16_t>(p.dataFlag), 2);
  // For counted types the length always goes out, but the bytes go only when dataFlag is 1 or 2.
  // QclNull sets 0, so its value has a length and no bytes.
  bool withBytes = p.dataFlag == 1 || p.dataFlag == 2;
  switch (v.wireType) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: QclPut(out, static_cast<uint32_t>(v.integer), 1); break;
  case QEL_W_INT2:
  case QEL_W_UINT2: QclPut(out, static_cast<uint32_t>(v.integer), 2); break;
  case QEL_W_INT4:
  case QEL_W_UINT4: QclPut(out, static_cast<uint32_t>(v.integer), 4); break;
  case QEL_W_FLOAT: {
    float f = static_cast<float>(v.real);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    QclPut(out, bits, 4);
    break;
  }
  case QEL_W_DOUBLE: {
    uint64_t bits;
    std::memcpy(&bits, &v.real, sizeof bits);
    QclPut(out, static_cast<uint32_t>(bits >> 32), 4);
    QclPut(out, static_cast<uint32_t>(bits), 4);
    break;
  }
  case QEL_W_TIME:
    for (short f : {v.hour, v.minute, v.second}) QclPut(out, static_cast<uint16_t>(f), 2);
    break;
  case QEL_W_DATE:
    for (short f : {v.year, v.month, v.day}) QclPut(out, static_cast<uint16_t>(f), 2);
    break;
  case QEL_W_TIMESTAMP:
    for (short f : {v.year, v.month, v.day, v.hour, v.minute, v.second})
      QclPut(out, static_cast<uint16_t>(f), 2);
    QclPut(out, static_cast<uint32_t>(v.fraction), 4);
    break;
  case QEL_W_CHAR:
  case QEL_W_BINARY:
    QclPut(out, static_cast<uint32_t>(v.bytes.size()), 4);
    if (withBytes) out += v.bytes;
    break;
  case QEL_W_SHORTCHAR:
  case QEL_W_SHORTBINARY:
    QclPut(out, static_cast<uint16_t>(v.bytes.size()), 2);
    if (withBytes) out += v.bytes;
    break;
  default: break;
  }
  return out;
}

// Appends the parameter part of a request: the value count, the set
// count, each value.
void QclAppendParams(std::string &out, int nsets, const std::vector<QclParam> &values) {
  out += QclInt4(static_cast<int>(values.size()));
  out += QclInt4(nsets);
  for (const QclParam &p : values) out += QclParamBytes(p);
}

} // namespace

std::string QclBindParamRequest(int s, int nsets, const std::vector<QclParam> &values) {
  // (Made whole, then put behind its head in one copy: an array's
  // request grown in place from its head costs the client more.)
  std::string params;
  QclAppendParams(params, nsets, values);
  // The result is the 2-byte code 1013, the 4-byte statement, then the parameter part.
  return QclInt2(1013) + QclInt4(s) + params;
}

std::string QclExecuteRequest(int s) { return QclInt2(1008) + QclInt4(s); }

// Only the low 16 bits survive: 70000 becomes 4464.
std::string QclInt2(int value) {
  std::string out;
  QclPut(out, static_cast<uint16_t>(value), 2);
  return out;
}

std::string QclInt4(int value) {
  std::string out;
  QclPut(out, static_cast<uint32_t>(value), 4);
  return out;
}

std::string QclNts(const std::string &text) { return text + std::string(1, '\0'); }

std::string QclValue::Text() const {
  char buffer[64];
  // An indicator of 0 reads as NULL, whatever the type's fields hold.
  if (indicator == 0) return "NULL";
  switch (wireType) {
  case QEL_W_FLOAT:
  // A float is shown through its double widening with 15 significant digits, so it can show digits
  // of its binary value.
  case QEL_W_DOUBLE: std::snprintf(buffer, sizeof buffer, "%.15g", real); return buffer;
  case QEL_W_TIME:
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
    return buffer;
  case QEL_W_DATE:
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
  case QEL_W_TIMESTAMP:
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%d", year, month, day, hour,
                  minute, second, fraction);
    return buffer;
  case QEL_W_CHAR:
  case QEL_W_SHORTCHAR: return bytes;
  // Binary shows as uppercase hex, two characters per byte: bytes 0A FF give "0AFF".
  case QEL_W_BINARY:
  case QEL_W_SHORTBINARY: {
    std::string hex;
    for (unsigned char b : bytes) {
      std::snprintf(buffer, sizeof buffer, "%02X", b);
      hex += buffer;
    }
    return hex;
  }
  // Integer types, and any other wire type, show the integer field.
  default: return std::to_string(integer);
  }
}

QclParam QclText(short parameter, const std::string &text, short sqlType, int set) {
  QclParam p;
  p.set = set;
  p.parameter = parameter;
  p.sqlType = sqlType;
  // The precision is the text's byte length, and the value goes as CHAR with a 4-byte length.
  p.precision = static_cast<int>(text.size());
  p.value.wireType = QEL_W_CHAR;
  p.value.bytes = text;
  return p;
}

QclParam QclInt(short parameter, int value, short sqlType, int set) {
  QclParam p;
  p.set = set;
  p.parameter = parameter;
  p.sqlType = sqlType;
  // The precision is always 10, whatever the value.
  p.precision = 10;
  p.value.wireType = QEL_W_INT4;
  p.value.integer = value;
  return p;
}

QclParam QclNull(short parameter, short wireType, short sqlType, int set) {
  QclParam p;
  p.set = set;
  p.parameter = parameter;
  p.sqlType = sqlType;
  p.dataFlag = 0;
  p.value.wireType = wireType;
  return p;
}

QelClient::~QelClient() { Close(); }

// Close comes first, so opening again drops the old connection and its remembered formats.
bool QelClient::Open(const std::string &host, int port, int timeoutSeconds) {
  Close();
  std::string service = std::to_string(port);
  short wait = static_cast<short>(timeoutSeconds);
  CSHandle c = CSOpenConnection(host.c_str(), service.c_str(), wait, nullptr, 0);
  // Both -1 and 0 count as failure; a handle_ of 0 is what every other method takes as closed.
  if (c == -1 || c == 0) return false;
  handle_ = c;
  // These milliseconds are how long QclReadable waits for each answer.
  timeoutMs_ = timeoutSeconds * 1000;
  // A packet that stops halfway fails its read instead of waiting forever.
  int clientRead = -1, clientWrite = -1, watchdogRead = -1, watchdogWrite = -1;
  GetSockets(c, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite);
  struct timeval limit = {timeoutSeconds, 0};
  // Only the client read socket gets the limit; writes and the watchdog sockets keep their
  // defaults.
  setsockopt(clientRead, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return true;
}

void QelClient::Close() {
  if (handle_ == 0) return;
  int clientRead = -1, clientWrite = -1, watchdogRead = -1, watchdogWrite = -1;
  if (GetSockets(handle_, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite) &&
      cserrno != CSENETWORK) {
    // One CSSTOP byte is sent only while the network has not failed. MSG_NOSIGNAL keeps a closed
    // peer from raising SIGPIPE.
    char stop = CSSTOP;
    (void)send(clientWrite, &stop, 1, MSG_NOSIGNAL);
  }
  CSCloseConnection(handle_);
  handle_ = 0;
  // Remembered formats belong to the statements of this connection, so they go with it.
  formats_.clear();
}

// A fresh answer is built each time, so no rows are reused; Exchange is the reusing form.
QclAnswer QelClient::Send(const std::string &payload, const std::vector<QclColumnFormat> *columns) {
  QclAnswer a;
  Transact(payload, columns, a);
  return a;
}

void QelClient::Exchange(const std::string &payload, const std::vector<QclColumnFormat> *columns,
                         QclAnswer &a) {
  // The rows move out and back in around the reset, so their strings keep their room for the next
  // decode.
  std::vector<QclRow> rows = std::move(a.rows);
  a = QclAnswer();
  a.rows = std::move(rows);
  Transact(payload, columns, a);
}

void QelClient::Transact(const std::string &payload, const std::vector<QclColumnFormat> *columns,
                         QclAnswer &a) {
  // The request leaves as one packet written from where it lies, its head
  // in front, without a send transaction to copy it into.  As a send
  // transaction, nothing goes out once the connection has failed.
  if (handle_ == 0 || cserrno == CSENETWORK) return;
  // cserrno is cleared here so that only this send's failure stops the receive.
  cserrno = 0;
  SendPacket(handle_, const_cast<char *>(payload.data()), static_cast<int>(payload.size()));
  if (cserrno == 0) Receive(columns, a);
}

// The row after the first `used` ones of rows, taken from the spare rows
// when there are some.
QclRow &QelClient::NextRow(std::vector<QclRow> &rows, size_t used) {
  // Grows rows only when used has reached its size, taking the last spare row first. Example: rows
  // of size 2, used 2 and one spare move that spare in as rows[2].
  if (used == rows.size()) {
    if (spare_.empty()) {
      rows.emplace_back();
    } else {
      rows.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
  }
  return rows[used];
}

void QelClient::Receive(const std::vector<QclColumnFormat> *columns, QclAnswer &a) {
  size_t used = 0; // rows of a.rows decoded; the others go back to spare_
  // On every return, rows past used go back to spare_. Example: a.rows held 5 rows from the last
  // fetch and this one decodes 3, so 2 move to spare_ and a.rows ends with 3.
  struct KeepSpare {
    QelClient &client;
    std::vector<QclRow> &rows;
    size_t &used;
    ~KeepSpare() {
      while (rows.size() > used) {
        client.spare_.push_back(std::move(rows.back()));
        rows.pop_back();
      }
    }
  } keep{*this, a.rows, used};
  // If nothing becomes readable within the timeout, nothing is read and a keeps what it held.
  if (!QclReadable(handle_, timeoutMs_)) return;
  CSHandle t = CSBeginReceive(handle_);
  if (t == -1) return;
  QclReader r(t);
  // A failed code read aborts the transaction at once, and nothing else of a is set.
  a.code = r.Int2();
  if (r.bad) {
    CSAbortReceive(t);
    return;
  }
  switch (a.code) {
  case 0: // an unknown request: 12 more zero bytes
    a.piece = r.Bytes(12);
    break;
  case 2035: {
    // The map is exactly QEL_CAPABILITY_SIZE bytes; a shorter packet sets bad.
    std::string bytes = r.Bytes(QEL_CAPABILITY_SIZE);
    a.map.assign(bytes.begin(), bytes.end());
    break;
  }
  case 2010:
  case QEL_ASW_ROWBLOCK_MORE: {
    // Packets until the more byte is 0; a row never spans two.  A block
    // may begin with 2025: a Sybase agent that fails before its first row
    // answers with the short 2025 alone.
    for (;;) {
      a.packetCodes.push_back(a.code);
      // Errors are cleared for each packet, so only the last packet's triples stay. Codes and
      // value counts are kept for every packet.
      a.errors.clear();
      QclReadHead(r, a);
      int more = r.Byte();
      a.endState = r.Byte();
      int values = r.Int4();
      a.packetValues.push_back(values);
      int ncols = columns != nullptr ? static_cast<int>(columns->size()) : 0;
      // The value count must fill whole rows: 3 columns and 12 values give 4 rows. Ten values, or
      // any values when no formats were given, set bad.
      if (values < 0 || (values > 0 && (ncols == 0 || values % ncols != 0))) r.bad = true;
      if (!r.bad && values > 0) {
        // The values straight off the packet; the cursor moves past them.
        char **cursor = nullptr;
        int *count = nullptr;
        int kind = 0;
        if (!GetData4Receive(t, &cursor, &count, &kind)) r.bad = true;
        // In a bad state the decoder gets a null pointer with 0 bytes, which the loop then never
        // reads.
        QclPacketBytes in(r.bad ? nullptr : *cursor, r.bad ? 0 : *count);
        for (int i = 0; !r.bad && i < values / ncols; i++) {
          QclRow &row = NextRow(a.rows, used++);
          row.resize(static_cast<size_t>(ncols));
          for (int j = 0; j < ncols; j++) {
            if (!QclDecodeValue(in, (*columns)[j].wireType, row[j])) {
              r.bad = true;
              break;
            }
          }
        }
        // Only a complete decode moves the transaction's cursor and count past the values, so
        // Left() then sees only what remains.
        if (!r.bad) {
          *count -= static_cast<int>(in.at() - *cursor);
          *cursor = const_cast<char *>(in.at());
        }
      }
      if (r.bad || more != 1) break;
      // Another packet is fetched only when this one is used up. Leftover bytes, a timeout or a
      // failed continue end the block as bad.
      if (r.Left() != 0 || !QclReadable(handle_, timeoutMs_) || CSContinueReceive(t) != 0) {
        r.bad = true;
        break;
      }
      short next = r.Int2();
      // Every later packet must carry QEL_ASW_ROWBLOCK_MORE.
      if (next != QEL_ASW_ROWBLOCK_MORE) r.bad = true;
      if (r.bad) break;
      a.code = next;
    }
    // The answer reports the first packet's code, whatever codes the later packets had.
    a.code = a.packetCodes.front();
    break;
  }
  default:
    QclReadHead(r, a);
    switch (a.code) {
    case 2000: a.statement = r.Int4(); break;
    case 2004:
      a.rowLimitMode = r.Int2();
      a.rowLimitValue = r.Int4();
      a.rowLimitMax = r.Int4();
      break;
    case 2005: {
      int m = r.Int2();
      for (int i = 0; i < m && !r.bad; i++) {
        QclDescribeEntry e;
        e.name = r.Nts();
        e.name2 = r.Nts();
        for (auto &empty : e.empty) empty = r.Nts();
        e.displaySize = r.Int4();
        e.typeName = r.Nts();
        e.flags = r.Int2();
        a.describe.push_back(e);
      }
      break;
    }
    case 2007:
    case 2034: a.text = r.Nts(); break;
    case 2008:
      QclReadCounts(r, a);
      QclReadFormats(r, a.columns);
      break;
    case 2009:
      // A piece is its 4-byte state, then a 4-byte length and that many bytes. A negative length
      // fails through Bytes.
      a.pieceState = r.Int4();
      a.piece = r.Bytes(r.Int4());
      break;
    case 2011:
    case 2022:
    case 2023:
      a.kind = r.Int2();
      // Kind 3 carries a 4-byte value, kind 2 a 2-byte one, and any other kind a text.
      if (a.kind == 3)
        a.value = r.Int4();
      else if (a.kind == 2)
        a.value = r.Int2();
      else
        a.text = r.Nts();
      break;
    case 2014:
      a.resultSet = r.Int2();
      a.markers = r.Int2();
      QclReadFormats(r, a.columns);
      break;
    case 2024:
      a.resultSet = r.Int2();
      QclReadCounts(r, a);
      QclReadFormats(r, a.columns);
      break;
    case 2029: a.text = r.Bytes(r.Int4()); break;
    case 2032:
      a.flag = r.Int2();
      if (a.flag == 3) {
        a.set = r.Int4();
        // A 4-byte field here is read and discarded.
        r.Int4();
        QclReadFormats(r, a.columns);
      }
      break;
    case 2001:
    case 2002:
    case 2006:
    case 2013:
    case 2015:
    case 2019:
    case 2020:
    case 2021:
    case 2033: break;
    default:
      r.bad = true; // not an answer of this protocol
      break;
    }
    break;
  }
  // ok needs every read to succeed and every byte of the last packet to be used. Trailing bytes
  // abort the transaction just as a short packet does.
  a.ok = !r.bad && r.Left() == 0;
  if (a.ok)
    CSEndReceive(t);
  else
    CSAbortReceive(t);
}

// Statement s's formats are replaced only by ok answers with code 2014 or 2024 and a triple
// component other than 3 or 4; all others leave the earlier formats.
void QelClient::Remember(int s, const QclAnswer &a) {
  if (a.ok && (a.code == 2014 || a.code == 2024) && a.triple().component != 3 &&
      a.triple().component != 4)
    formats_[s] = a.columns;
}

// Each request is its 2-byte code followed by its fields in order, with ints big-endian and
// strings NUL-terminated. The answer's code is not checked against the request.
QclAnswer QelClient::AllocStmt(int clientHandle) {
  return Send(QclInt2(1000) + QclInt4(clientHandle));
}
QclAnswer QelClient::BindCol(int s, short column) {
  return Send(QclInt2(1001) + QclInt4(s) + QclInt2(column));
}
QclAnswer QelClient::Cancel(int s) { return Send(QclInt2(1002) + QclInt4(s)); }
QclAnswer QelClient::Columns(int s, const std::string &qualifier, const std::string &owner,
                             const std::string &table, const std::string &column) {
  QclAnswer a = Send(QclInt2(1003) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) +
                     QclNts(table) + QclNts(column));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::Connect(short version, const std::string &database, const std::string &user,
                             const std::string &password, const std::string &server,
                             const std::string &product) {
  // The password goes out as plain NUL-terminated text in the packet, between the user and the
  // server.
  return Send(QclInt2(1004) + QclInt2(version) + QclNts(database) + QclNts(user) +
              QclNts(password) + QclNts(server) + QclNts(product));
}
QclAnswer QelClient::DescribeCol(int s) { return Send(QclInt2(1005) + QclInt4(s)); }
QclAnswer QelClient::Disconnect() { return Send(QclInt2(1006)); }
QclAnswer QelClient::Error(int s, short component, short odbcIndex, int native) {
  return Send(QclInt2(1007) + QclInt4(s) + QclInt2(component) + QclInt2(odbcIndex) +
              QclInt4(native));
}
QclAnswer QelClient::Execute(int s) { return Send(QclExecuteRequest(s)); }
QclAnswer QelClient::FetchCol(int s, short column, int maxBytes) {
  return Send(QclInt2(1009) + QclInt4(s) + QclInt2(column) + QclInt4(maxBytes));
}
// operator[] adds an empty format list for a statement with nothing remembered, so any row values
// in its answer then fail.
QclAnswer QelClient::FetchLine(int s) { return FetchLine(s, formats_[s]); }
bool QelClient::FetchLineInto(int s, QclAnswer &answer) {
  // Sends the same request as FetchLine, but decodes into the caller's answer so its rows are
  // reused.
  Exchange(QclInt2(1010) + QclInt4(s), &formats_[s], answer);
  return answer.ok;
}
QclAnswer QelClient::FetchLine(int s, const std::vector<QclColumnFormat> &columns) {
  return Send(QclInt2(1010) + QclInt4(s), &columns);
}
QclAnswer QelClient::GetInfo(short type) { return Send(QclInt2(1011) + QclInt2(type)); }
QclAnswer QelClient::GetTypeInfo(int s, short sqlType) {
  QclAnswer a = Send(QclInt2(1012) + QclInt4(s) + QclInt2(sqlType));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::BindParam(int s, int nsets, const std::vector<QclParam> &values) {
  return Send(QclBindParamRequest(s, nsets, values));
}
QclAnswer QelClient::Prepare(int s, const std::string &text) {
  QclAnswer a = Send(QclInt2(1014) + QclInt4(s) + QclNts(text));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::SetStmtOption(int s, short option, int value) {
  return Send(QclInt2(1015) + QclInt4(s) + QclInt2(option) + QclInt4(value));
}
QclAnswer QelClient::SpecialColumns(int s, short kind, const std::string &qualifier,
                                    const std::string &owner, const std::string &table, short scope,
                                    short nullable) {
  QclAnswer a = Send(QclInt2(1016) + QclInt4(s) + QclInt2(kind) + QclNts(qualifier) +
                     QclNts(owner) + QclNts(table) + QclInt2(scope) + QclInt2(nullable));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::Statistics(int s, const std::string &qualifier, const std::string &owner,
                                const std::string &table, short unique, short accuracy) {
  QclAnswer a = Send(QclInt2(1017) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) +
                     QclNts(table) + QclInt2(unique) + QclInt2(accuracy));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::Tables(int s, const std::string &qualifier, const std::string &owner,
                            const std::string &table, const std::string &types) {
  QclAnswer a = Send(QclInt2(1018) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) +
                     QclNts(table) + QclNts(types));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::Transact(short operation) { return Send(QclInt2(1019) + QclInt2(operation)); }
QclAnswer QelClient::FreeStmt(int s, short option) {
  return Send(QclInt2(1020) + QclInt4(s) + QclInt2(option));
}
QclAnswer QelClient::SetConnectOption(short option, int value) {
  return Send(QclInt2(1021) + QclInt2(option) + QclInt4(value));
}
QclAnswer QelClient::SetConnectOption(short option, const std::string &text) {
  return Send(QclInt2(1021) + QclInt2(option) + QclNts(text));
}
QclAnswer QelClient::GetStmtOption(int s, short option) {
  return Send(QclInt2(1022) + QclInt4(s) + QclInt2(option));
}
QclAnswer QelClient::GetConnectOption(short option) {
  return Send(QclInt2(1023) + QclInt2(option));
}
QclAnswer QelClient::ExecDirect(int s, const std::string &text, int nsets,
                                const std::vector<QclParam> &values) {
  // The request built in one string: a text is copied once.
  std::string request;
  // The reserve counts 6 head bytes, the text and its NUL, 8 count bytes and 24 bytes per value; a
  // longer request simply grows.
  request.reserve(6 + text.size() + 1 + 8 + 24 * values.size());
  request += QclInt2(1024);
  request += QclInt4(s);
  // The text is appended raw with its own NUL, the same bytes QclNts would give.
  request += text;
  request += '\0';
  QclAppendParams(request, nsets, values);
  QclAnswer a = Send(request);
  Remember(s, a);
  return a;
}
QclAnswer QelClient::ForeignKeys(int s, const std::string &pkQualifier, const std::string &pkOwner,
                                 const std::string &pkTable, const std::string &fkQualifier,
                                 const std::string &fkOwner, const std::string &fkTable) {
  QclAnswer a = Send(QclInt2(1027) + QclInt4(s) + QclNts(pkQualifier) + QclNts(pkOwner) +
                     QclNts(pkTable) + QclNts(fkQualifier) + QclNts(fkOwner) + QclNts(fkTable));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::PrimaryKeys(int s, const std::string &qualifier, const std::string &owner,
                                 const std::string &table) {
  QclAnswer a =
      Send(QclInt2(1028) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) + QclNts(table));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::NativeSql(const std::string &text) {
  return Send(QclInt2(1029) + QclNts(text));
}
QclAnswer QelClient::Procedures(int s, const std::string &qualifier, const std::string &owner,
                                const std::string &procedure) {
  QclAnswer a =
      Send(QclInt2(1030) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) + QclNts(procedure));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::ProcedureColumns(int s, const std::string &qualifier, const std::string &owner,
                                      const std::string &procedure, const std::string &column) {
  QclAnswer a = Send(QclInt2(1031) + QclInt4(s) + QclNts(qualifier) + QclNts(owner) +
                     QclNts(procedure) + QclNts(column));
  Remember(s, a);
  return a;
}
QclAnswer QelClient::MoreResults(int s) { return Send(QclInt2(1032) + QclInt4(s)); }
QclAnswer QelClient::SetCursorName(int s, const std::string &name) {
  return Send(QclInt2(1033) + QclInt4(s) + QclNts(name));
}
QclAnswer QelClient::GetCursorName(int s) { return Send(QclInt2(1034) + QclInt4(s)); }
QclAnswer QelClient::Capability() { return Send(QclInt2(1035)); }

// The payload goes out as given, and its answer is decoded with no column formats.
QclAnswer QelClient::Raw(const std::string &payload) { return Send(payload); }

void QelClient::Pipeline(const std::vector<std::string> &requests,
                         std::vector<QclAnswer> &answers) {
  // Each answer is reset but keeps its rows; answers left unread after a failure stay reset.
  answers.resize(requests.size());
  for (QclAnswer &a : answers) {
    std::vector<QclRow> rows = std::move(a.rows);
    a = QclAnswer();
    a.rows = std::move(rows);
  }
  if (!SendTogether(requests)) return;
  for (QclAnswer &a : answers) {
    if (cserrno != 0) break;
    // Answers are read in request order with no column formats, so a row block that carries values
    // fails and stops the loop.
    Receive(nullptr, a);
    if (!a.ok) break;
  }
}

bool QelClient::SendTogether(const std::vector<std::string> &requests) {
  // An empty list sends nothing and returns false.
  if (handle_ == 0 || cserrno == CSENETWORK || requests.empty()) return false;
  cserrno = 0;
  std::vector<char *> buffers;
  std::vector<int> lengths;
  for (const std::string &r : requests) {
    // The buffers point into the caller's strings, which stay alive for the whole SendPackets
    // call.
    buffers.push_back(const_cast<char *>(r.data()));
    lengths.push_back(static_cast<int>(r.size()));
  }
  SendPackets(handle_, buffers.data(), lengths.data(), static_cast<int>(requests.size()));
  return cserrno == 0;
}

void QelClient::ReceiveNext(QclAnswer &answer) {
  answer = QclAnswer();
  // Reads only while connected and with no pending error; otherwise the answer stays fully reset.
  if (handle_ != 0 && cserrno == 0) Receive(nullptr, answer);
}

// Returns true when no answer arrives within waitMs. Unlike Transact, it goes through a send
// transaction and does not check cserrno first.
bool QelClient::NoAnswer(const std::string &payload, int waitMs) {
  if (handle_ == 0) return false;
  CSHandle t = CSBeginSend(handle_);
  if (t == -1) return false;
  if (!payload.empty()) CSSendOpaque(t, payload.data(), static_cast<int>(payload.size()));
  if (CSEndSend(t) != 0) return false;
  return !QclReadable(handle_, waitMs);
}
