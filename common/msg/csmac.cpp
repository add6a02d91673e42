// Value codecs: how each kind of value is laid out on the wire (big-endian
// integers and IEEE 754 reals, most significant byte first; texts with a
// NUL; raw bytes) in four families: Stock appends to a growing buffer,
// Write fills room reserved beforehand, Extract reads at a cursor and
// Overwrite patches a value in place.  The bounded CSCursor readers are
// the form to use on input whose length is known but whose content is not
// trusted.
#include <stdint.h>
#include <string.h>

#include "csint.h"

namespace {

// Writes the low 16 bits of v most significant byte first and drops the rest: 0x12345 gives p[0]
// 0x23 and p[1] 0x45.
void Put16(char *p, uint32_t v) {
  p[0] = static_cast<char>((v >> 8) & 0xff);
  p[1] = static_cast<char>(v & 0xff);
}

// Same order over four bytes: 0x01020304 lands as 01 02 03 04, whatever the host's byte order.
void Put32(char *p, uint32_t v) {
  p[0] = static_cast<char>((v >> 24) & 0xff);
  p[1] = static_cast<char>((v >> 16) & 0xff);
  p[2] = static_cast<char>((v >> 8) & 0xff);
  p[3] = static_cast<char>(v & 0xff);
}

// The high word goes first, so all eight bytes stay in big-endian order.
void Put64(char *p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v >> 32));
  Put32(p + 4, static_cast<uint32_t>(v));
}

// Bytes are read as unsigned so one above 0x7f is not sign-extended before the shift; the callers
// make signed results.
uint32_t Get16(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return (uint32_t{u[0]} << 8) | u[1];
}

uint32_t Get32(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

uint64_t Get64(const char *p) { return (uint64_t{Get32(p)} << 32) | Get32(p + 4); }

// memcpy takes the double's raw bits without breaking aliasing rules; the wire thus carries the
// host's representation, which this layer treats as IEEE 754.
uint64_t DoubleBits(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Unlike SetError, this replaces any earlier cause except a network error, which stays recorded.
void NoMemory() {
  if (cserrno != CSENETWORK) cserrno = CSENOMEMORY;
}

// Grows the buffer for n more bytes and gives the place to write them, or
// null (cserrno 1, buffer kept) when it cannot grow.
char *Room(char **buffer, int *used, int n) {
  // Example: with *used 5 and n 4, the bytes go at grown + 5 and *used becomes 9; on failure *used
  // is left as it was.
  char *grown = XAlloc(*buffer, *used, n);
  if (grown == nullptr) {
    NoMemory();
    return nullptr;
  }
  *buffer = grown;
  char *at = grown + *used;
  *used += n;
  return at;
}

// Going through uint16_t maps 0x8000 to 0xFFFF onto negatives, so bytes FF FE read back as -2.
int16_t AsInt16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

} // namespace

/* ---- Stock ---- */

void _CSStockINT2_(char **buffer, int *used, int value) {
  CSIfTracePrintTrace("_CSStockINT2_");
  // When Room fails nothing is written and *used is unchanged; the caller learns of it only
  // through cserrno.
  if (char *at = Room(buffer, used, 2)) Put16(at, static_cast<uint32_t>(value));
}

void _CSStockINT4_(char **buffer, int *used, int value) {
  CSIfTracePrintTrace("_CSStockINT4_");
  if (char *at = Room(buffer, used, 4)) Put32(at, static_cast<uint32_t>(value));
}

void _CSStockByte_(char **buffer, int *used, int value) {
  CSIfTracePrintTrace("_CSStockByte_");
  if (char *at = Room(buffer, used, 1)) *at = static_cast<char>(value & 0xff);
}

void _CSStockDouble_(char **buffer, int *used, double value) {
  CSIfTracePrintTrace("_CSStockDouble_");
  if (char *at = Room(buffer, used, 8)) Put64(at, DoubleBits(value));
}

// The value is narrowed to float before encoding, so it travels in four bytes at float precision.
void _CSStockFloat_(char **buffer, int *used, double value) {
  CSIfTracePrintTrace("_CSStockFloat_");
  if (char *at = Room(buffer, used, 4)) Put32(at, FloatBits(static_cast<float>(value)));
}

void _CSStockNTS_(char **buffer, int *used, const char *text) {
  CSIfTracePrintTrace("_CSStockNTS_");
  size_t n = strlen(text) + 1;
  // The length, NUL included ("ab" takes 3), must fit the int that Room takes; a longer text is
  // reported as a memory failure and nothing is stocked.
  if (n > 0x7fffffff) {
    NoMemory();
    return;
  }
  if (char *at = Room(buffer, used, static_cast<int>(n))) memcpy(at, text, n);
}

void _CSStockOpaque_(char **buffer, int *used, const void *bytes, int length) {
  CSIfTracePrintTrace("_CSStockOpaque_");
  // A zero or negative length stocks nothing and records no error.
  if (length <= 0) return;
  if (char *at = Room(buffer, used, length)) memcpy(at, bytes, static_cast<size_t>(length));
}

void _CSStockSizeAndOpaque_(char **buffer, int *used, const void *bytes, int length) {
  CSIfTracePrintTrace("_CSStockSizeAndOpaque_");
  // Rejects negative lengths and any length whose 4-byte prefix would overflow int; length 3
  // stocks 00 00 00 03 and then the three bytes.
  if (length < 0 || length > 0x7fffffff - 4) {
    NoMemory();
    return;
  }
  if (char *at = Room(buffer, used, 4 + length)) {
    Put32(at, static_cast<uint32_t>(length));
    if (length > 0) memcpy(at + 4, bytes, static_cast<size_t>(length));
  }
}

void _CSStockRefINT2_(char **buffer, int *used, const short *value) {
  CSIfTracePrintTrace("_CSStockRefINT2_");
  // The short passes through uint16_t, so -1 is stocked as FF FF.
  if (char *at = Room(buffer, used, 2)) Put16(at, static_cast<uint16_t>(*value));
}

void _CSStockRefINT4_(char **buffer, int *used, const int *value) {
  CSIfTracePrintTrace("_CSStockRefINT4_");
  if (char *at = Room(buffer, used, 4)) Put32(at, static_cast<uint32_t>(*value));
}

void _CSStockRefDouble_(char **buffer, int *used, const double *value) {
  CSIfTracePrintTrace("_CSStockRefDouble_");
  if (char *at = Room(buffer, used, 8)) Put64(at, DoubleBits(*value));
}

void _CSStockRefFloat_(char **buffer, int *used, const float *value) {
  CSIfTracePrintTrace("_CSStockRefFloat_");
  if (char *at = Room(buffer, used, 4)) Put32(at, FloatBits(*value));
}

// Only grows the block: *used is not advanced and no error is recorded here, so the Write
// functions can later fill the room from offset *used.
void _CSGetMemoryProvision_(char **buffer, int *used, int bytes) {
  CSIfTracePrintTrace("_CSGetMemoryProvision_");
  *buffer = XAlloc(*buffer, *used, bytes);
}

char *_CSStrCpy_(char *destination, const char *text) {
  CSIfTracePrintTrace("_CSStrCpy_");
  // No bound is checked: destination must hold strlen(text) + 1 bytes.
  return strcpy(destination, text);
}

/* ---- Write ---- */

void _CSWriteINT2_(char *block, int *position, int value) {
  // The Write family checks no room: block must already hold the value's bytes from *position on,
  // and *position moves past them.
  CSIfTracePrintTrace("_CSWriteINT2_");
  Put16(block + *position, static_cast<uint32_t>(value));
  *position += 2;
}

void _CSWriteINT4_(char *block, int *position, int value) {
  CSIfTracePrintTrace("_CSWriteINT4_");
  Put32(block + *position, static_cast<uint32_t>(value));
  *position += 4;
}

void _CSWriteByte_(char *block, int *position, int value) {
  CSIfTracePrintTrace("_CSWriteByte_");
  block[*position] = static_cast<char>(value & 0xff);
  *position += 1;
}

void _CSWriteDouble_(char *block, int *position, double value) {
  CSIfTracePrintTrace("_CSWriteDouble_");
  Put64(block + *position, DoubleBits(value));
  *position += 8;
}

void _CSWriteFloat_(char *block, int *position, double value) {
  CSIfTracePrintTrace("_CSWriteFloat_");
  Put32(block + *position, FloatBits(static_cast<float>(value)));
  *position += 4;
}

void _CSWriteNTS_(char *block, int *position, const char *text) {
  CSIfTracePrintTrace("_CSWriteNTS_");
  // The copy and the advance both include the NUL, giving the same bytes as _CSStockNTS_.
  size_t n = strlen(text) + 1;
  memcpy(block + *position, text, n);
  *position += static_cast<int>(n);
}

void _CSWriteOpaque_(char *block, int *position, const void *bytes, int length) {
  CSIfTracePrintTrace("_CSWriteOpaque_");
  // As in Stock, no bytes are written for a length of zero or below.
  if (length <= 0) return;
  memcpy(block + *position, bytes, static_cast<size_t>(length));
  *position += length;
}

void _CSWriteRefINT2_(char *block, int *position, const short *value) {
  CSIfTracePrintTrace("_CSWriteRefINT2_");
  Put16(block + *position, static_cast<uint16_t>(*value));
  *position += 2;
}

void _CSWriteRefINT4_(char *block, int *position, const int *value) {
  CSIfTracePrintTrace("_CSWriteRefINT4_");
  Put32(block + *position, static_cast<uint32_t>(*value));
  *position += 4;
}

void _CSWriteRefDouble_(char *block, int *position, const double *value) {
  CSIfTracePrintTrace("_CSWriteRefDouble_");
  Put64(block + *position, DoubleBits(*value));
  *position += 8;
}

void _CSWriteRefFloat_(char *block, int *position, const float *value) {
  CSIfTracePrintTrace("_CSWriteRefFloat_");
  Put32(block + *position, FloatBits(*value));
  *position += 4;
}

/* ---- Extract ---- */

void _CSExtractINT2_(char **cursor, short *out) {
  // Extract readers check no end: the cursor must point at a complete value, since nothing stops a
  // read past the received bytes.
  CSIfTracePrintTrace("_CSExtractINT2_");
  *out = AsInt16(Get16(*cursor));
  *cursor += 2;
}

void _CSExtractINT4_(char **cursor, int *out) {
  CSIfTracePrintTrace("_CSExtractINT4_");
  *out = static_cast<int32_t>(Get32(*cursor));
  *cursor += 4;
}

void _CSExtractByte_(char **cursor, char *out) {
  CSIfTracePrintTrace("_CSExtractByte_");
  *out = **cursor;
  *cursor += 1;
}

void _CSExtractDouble_(char **cursor, double *out) {
  CSIfTracePrintTrace("_CSExtractDouble_");
  uint64_t bits = Get64(*cursor);
  memcpy(out, &bits, sizeof bits);
  *cursor += 8;
}

void _CSExtractFloat_(char **cursor, float *out) {
  CSIfTracePrintTrace("_CSExtractFloat_");
  uint32_t bits = Get32(*cursor);
  memcpy(out, &bits, sizeof bits);
  *cursor += 4;
}

void _CSExtractNTS_(char **cursor, char **out) {
  CSIfTracePrintTrace("_CSExtractNTS_");
  // strlen relies on a NUL lying inside the block; the copy takes the NUL as well.
  size_t n = strlen(*cursor);
  // A null *out gets a fresh block of exactly n + 1 bytes; a non-null *out must already be large
  // enough.
  if (*out == nullptr) *out = static_cast<char *>(CSOpaqueAlloc(static_cast<int>(n + 1)));
  // Even when allocation fails the cursor still moves past the text, so the following fields stay
  // in step.
  if (*out == nullptr)
    NoMemory();
  else
    memcpy(*out, *cursor, n + 1);
  *cursor += n + 1;
}

void _CSExtractOpaque_(char **cursor, char **out, int length) {
  CSIfTracePrintTrace("_CSExtractOpaque_");
  // A negative length is read as zero, so the cursor never moves backwards.
  if (length < 0) length = 0;
  if (*out == nullptr) *out = static_cast<char *>(CSOpaqueAlloc(length));
  if (*out == nullptr)
    NoMemory();
  else if (length > 0)
    memcpy(*out, *cursor, static_cast<size_t>(length));
  *cursor += length;
}

/* ---- Overwrite ---- */

void _CSOverwriteINT2_(char **where, int value) {
  // Patches bytes already in place and leaves *where unmoved, so the same spot can be patched
  // again.
  CSIfTracePrintTrace("_CSOverwriteINT2_");
  Put16(*where, static_cast<uint32_t>(value));
}

void _CSOverwriteINT4_(char **where, int value) {
  CSIfTracePrintTrace("_CSOverwriteINT4_");
  Put32(*where, static_cast<uint32_t>(value));
}

/* ---- Bounded cursor ---- */

void CSCursorInit(CSCursor *cursor, char *block, int length) {
  cursor->pos = block;
  // A null block or a non-positive length gives end equal to pos, so every read on the cursor
  // fails.
  cursor->end = block + (length > 0 && block != nullptr ? length : 0);
}

// Never negative, since pos only moves forward by amounts checked against this value.
int CSCursorLeft(const CSCursor *cursor) { return static_cast<int>(cursor->end - cursor->pos); }

int CSCursorINT2(CSCursor *cursor, short *out) {
  // On a short input nothing is read, *out is untouched and pos stays, so a failure leaves the
  // cursor where it was.
  if (CSCursorLeft(cursor) < 2) return -1;
  *out = AsInt16(Get16(cursor->pos));
  cursor->pos += 2;
  return 0;
}

int CSCursorINT4(CSCursor *cursor, int *out) {
  if (CSCursorLeft(cursor) < 4) return -1;
  *out = static_cast<int32_t>(Get32(cursor->pos));
  cursor->pos += 4;
  return 0;
}

int CSCursorByte(CSCursor *cursor, char *out) {
  if (CSCursorLeft(cursor) < 1) return -1;
  *out = *cursor->pos++;
  return 0;
}

int CSCursorDouble(CSCursor *cursor, double *out) {
  if (CSCursorLeft(cursor) < 8) return -1;
  uint64_t bits = Get64(cursor->pos);
  memcpy(out, &bits, sizeof bits);
  cursor->pos += 8;
  return 0;
}

int CSCursorFloat(CSCursor *cursor, float *out) {
  if (CSCursorLeft(cursor) < 4) return -1;
  uint32_t bits = Get32(cursor->pos);
  memcpy(out, &bits, sizeof bits);
  cursor->pos += 4;
  return 0;
}

int CSCursorNTS(CSCursor *cursor, char **out, int size) {
  int left = CSCursorLeft(cursor);
  if (left < 1) return -1;
  // Searches only the bytes left, so a text lacking its NUL before the end fails rather than
  // running past the block.
  const char *nul = static_cast<const char *>(memchr(cursor->pos, '\0', static_cast<size_t>(left)));
  if (nul == nullptr) return -1;
  // n counts the NUL: "ab" followed by its NUL gives 3.
  int n = static_cast<int>(nul - cursor->pos) + 1;
  // A null *out gets exactly n bytes; otherwise size is the room of the caller's buffer, and a
  // text that does not fit fails with the cursor unmoved.
  if (*out == nullptr) {
    char *copy = static_cast<char *>(CSOpaqueAlloc(n));
    if (copy == nullptr) {
      NoMemory();
      return -1;
    }
    *out = copy;
  } else if (n > size) {
    return -1;
  }
  memcpy(*out, cursor->pos, static_cast<size_t>(n));
  cursor->pos += n;
  return 0;
}

int CSCursorOpaque(CSCursor *cursor, char **out, int length) {
  // The length is checked before any allocation, so an oversized length taken from the input never
  // reaches CSOpaqueAlloc.
  if (length < 0 || CSCursorLeft(cursor) < length) return -1;
  if (*out == nullptr) {
    char *block = static_cast<char *>(CSOpaqueAlloc(length));
    if (block == nullptr) {
      NoMemory();
      return -1;
    }
    *out = block;
  }
  // A zero length on a null *out still asks CSOpaqueAlloc for a block; only the copy is skipped.
  if (length > 0) memcpy(*out, cursor->pos, static_cast<size_t>(length));
  cursor->pos += length;
  return 0;
}

int CSCursorSkip(CSCursor *cursor, int length) {
  // Negative lengths fail too, so skipping can only move forward within the block.
  if (length < 0 || CSCursorLeft(cursor) < length) return -1;
  cursor->pos += length;
  return 0;
}
