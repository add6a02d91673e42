// The answer layouts, encoded from values: see answers.h.
#include "answers.h"

#include <cassert>
#include <cstring>

#include "qelproto.h"

// Snapshots the three current error globals into one triple; it reads them at the moment of the
// call, so later changes to the globals do not affect a triple already taken.
ErrorTriple AswCurrentTriple() {
  return ErrorTriple{QELComponentError, QELODBCError, QELNativeError};
}

// Opens a send, then writes the answer code, the handle only when withHandle is set, and the error
// list. It returns the open transaction for further fields, which AswEnd must close, or -1 if the
// send could not begin.
CSHandle AswBegin(CSHandle c, short code, bool withHandle, int handle, const ErrorTriple *errors,
                  int count) {
  assert(count >= 0 && (count == 0 || errors != nullptr));
  CSHandle t = CSBeginSend(c);
  // Nothing has been written here, and AswEnd passes -1 straight through, so callers can chain the
  // result without checking it.
  if (t < 0) return -1;
  CSSendInt2(t, code);
  if (withHandle) CSSendInt4(t, handle);
  AswErrorList(t, errors, count);
  return t;
}

// Writes an Int2 count, then for each entry an Int2 component, an Int2 ODBC index and an Int4
// native code; a count of zero writes only the count.
void AswErrorList(CSHandle t, const ErrorTriple *errors, int count) {
  CSSendInt2(t, count);
  for (int i = 0; i < count; i++) {
    CSSendInt2(t, errors[i].component);
    CSSendInt2(t, errors[i].odbcIndex);
    CSSendInt4(t, errors[i].native);
  }
}

CSHandle AswBeginOne(CSHandle c, short code, bool withHandle, int handle) {
  ErrorTriple triple = AswCurrentTriple();
  return AswBegin(c, code, withHandle, handle, &triple, 1);
}

int AswEnd(CSHandle t) {
  if (t < 0) return -1;
  return CSEndSend(t);
}

void AswColumnFormat(CSHandle t, const ColumnFormat &format) {
  // Int2 wire type, Int2 SQL type, Int4 precision, Int2 scale, big-endian
  // as the message layer writes them, appended at once: an answer carries
  // one format per column.
  unsigned char bytes[10];
  // Writes the low n bytes of v, most significant first; for example, n=2 and v=0x0102 give bytes
  // 01 02.
  auto put = [&bytes](int at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) bytes[at + i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
  };
  put(0, static_cast<uint16_t>(format.wireType), 2);
  put(2, static_cast<uint16_t>(format.sqlType), 2);
  put(4, static_cast<uint32_t>(format.precision), 4);
  put(8, static_cast<uint16_t>(format.scale), 2);
  CSSendOpaque(t, bytes, sizeof bytes);
}

// The name is sent twice, followed by three empty strings; a null name or type name is sent as an
// empty string.
void AswDescribeCol(CSHandle t, const DescribeColEntry &entry) {
  const char *name = entry.name != nullptr ? entry.name : "";
  CSSendNTS(t, name);
  CSSendNTS(t, name);
  CSSendNTS(t, "");
  CSSendNTS(t, "");
  CSSendNTS(t, "");
  CSSendInt4(t, entry.displaySize);
  CSSendNTS(t, entry.typeName != nullptr ? entry.typeName : "");
  CSSendInt2(t, entry.flags);
}

// Text takes priority. Otherwise value2 == -1 selects the Int4 form carrying value4, so an Int2
// value of -1 itself cannot be sent.
void AswInfoValue(CSHandle t, const char *text, int value4, short value2) {
  if (text != nullptr) {
    CSSendInt2(t, ASW_KIND_TEXT);
    CSSendNTS(t, text);
  } else if (value2 == -1) {
    CSSendInt2(t, ASW_KIND_INT4);
    CSSendInt4(t, value4);
  } else {
    CSSendInt2(t, ASW_KIND_INT2);
    CSSendInt2(t, value2);
  }
}

void AswOptionValue(CSHandle t, short kind, int value, const char *text) {
  CSSendInt2(t, kind);
  // Only the Int4 kind carries the number; every other kind sends the text, with null sent as an
  // empty string.
  if (kind == ASW_KIND_INT4)
    CSSendInt4(t, value);
  else
    CSSendNTS(t, text != nullptr ? text : "");
}

// Zero more-flag, zero end state and zero values: the same trailing fields that
// AswWriteRowBlockHead writes.
void AswEmptyRows(CSHandle t) {
  CSSendByte(t, 0);
  CSSendByte(t, 0);
  CSSendInt4(t, 0);
}

// The last-piece state with zero bytes, matching the trailing state and byte count that
// AswWriteColumnPieceHead writes.
void AswPieceFailure(CSHandle t) {
  CSSendInt4(t, ASW_PIECE_LAST);
  CSSendInt4(t, 0);
}

void AswCountedText(CSHandle t, const char *text, int length) {
  // A null text or a negative length sends a zero length and no bytes; otherwise the length prefix
  // is followed by raw bytes with no terminator.
  if (text == nullptr || length < 0) length = 0;
  CSSendInt4(t, length);
  if (length > 0) CSSendOpaque(t, text, length);
}

void AswCapabilityMap(unsigned char map[ASW_CAPABILITY_MAP_SIZE]) {
  static const struct {
    int first, last;
  } served[] = {{1, 23}, {40, 55}, {57, 57}, {60, 67}, {71, 72}};
  std::memset(map, 0, ASW_CAPABILITY_MAP_SIZE);
  // The ranges are inclusive, so {57, 57} sets only index 57 and {1, 23} sets 23 entries; index 0
  // stays zero.
  for (const auto &run : served)
    for (int i = run.first; i <= run.last; i++) map[i] = 1;
}

int AswSendCapability(CSHandle c, const unsigned char *map) {
  CSHandle t = CSBeginSend(c);
  if (t < 0) return -1;
  // The answer code is the request code plus QEL_ANSWER_DELTA, and, unlike AswBegin, no error list
  // is written.
  CSSendInt2(t, static_cast<int>(QEL_REQ_CAPABILITY) + QEL_ANSWER_DELTA);
  CSSendOpaque(t, map, ASW_CAPABILITY_MAP_SIZE);
  return CSEndSend(t);
}

int AswSendUnknown(CSHandle c) {
  CSHandle t = CSBeginSend(c);
  if (t < 0) return -1;
  CSSendInt2(t, 0);
  CSSendInt4(t, 0);
  CSSendInt2(t, 0);
  CSSendInt2(t, 0);
  CSSendInt4(t, 0);
  return CSEndSend(t);
}

// Writes into the caller's block at *position, advancing it, with the same head as AswBegin with a
// handle and a one-entry error list, followed by the row-state fields.
void AswWriteRowBlockHead(char *block, int *position, short code, int handle,
                          const ErrorTriple &triple, int more, int endState, int values) {
  _CSWriteINT2_(block, position, code);
  _CSWriteINT4_(block, position, handle);
  _CSWriteINT2_(block, position, 1);
  _CSWriteINT2_(block, position, triple.component);
  _CSWriteINT2_(block, position, triple.odbcIndex);
  _CSWriteINT4_(block, position, triple.native);
  _CSWriteByte_(block, position, more);
  _CSWriteByte_(block, position, endState);
  _CSWriteINT4_(block, position, values);
}

// The single error entry is all zeros, so only the state and byte count vary between pieces.
void AswWriteColumnPieceHead(char *block, int *position, int handle, int state, int bytes) {
  _CSWriteINT2_(block, position, static_cast<int>(QEL_REQ_FETCHCOL) + QEL_ANSWER_DELTA);
  _CSWriteINT4_(block, position, handle);
  _CSWriteINT2_(block, position, 1);
  _CSWriteINT2_(block, position, 0);
  _CSWriteINT2_(block, position, 0);
  _CSWriteINT4_(block, position, 0);
  _CSWriteINT4_(block, position, state);
  _CSWriteINT4_(block, position, bytes);
}
