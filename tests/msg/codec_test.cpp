// Value layouts, the four codec families, the growth rule and the bounded
// cursor.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <functional>

#include "msgtest.h"

namespace {

class Codec : public MsgTest {};

// One stock call, taking the buffer pointer and the used count, paired with the exact bytes it
// must append.
struct StockCase {
  const char *name;
  std::function<void(char **, int *)> stock;
  Bytes bytes;
};

// Each case starts from a buffer that already holds the byte 0xAA, so the expected bytes prove
// that a value is appended after existing content, not written at offset 0. Integers go most
// significant byte first (INT4 1 gives 00 00 00 01). Only the low bits are kept: INT2 0x12345
// gives 23 45, and Byte 0x141 gives 41. Each Ref variant must produce the same bytes as its
// by-value form.
TEST_F(Codec, StockAppendsGoldenBytes) {
  const short i2 = -2;
  const int i4 = 1;
  const double d = 1.0;
  const float f = 0.1f;
  const StockCase cases[] = {
      {"INT2 -2", [](char **b, int *u) { _CSStockINT2_(b, u, -2); }, {0xFF, 0xFE}},
      {"INT2 low 16 bits", [](char **b, int *u) { _CSStockINT2_(b, u, 0x12345); }, {0x23, 0x45}},
      {"INT4 1", [](char **b, int *u) { _CSStockINT4_(b, u, 1); }, {0, 0, 0, 1}},
      {"INT4 -1", [](char **b, int *u) { _CSStockINT4_(b, u, -1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"Byte 0x141", [](char **b, int *u) { _CSStockByte_(b, u, 0x141); }, {0x41}},
      {"Double 1.0",
       [](char **b, int *u) { _CSStockDouble_(b, u, 1.0); },
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"Float 0.1", [](char **b, int *u) { _CSStockFloat_(b, u, 0.1); }, {0x3D, 0xCC, 0xCC, 0xCD}},
      {"NTS abc", [](char **b, int *u) { _CSStockNTS_(b, u, "abc"); }, {0x61, 0x62, 0x63, 0}},
      {"NTS empty", [](char **b, int *u) { _CSStockNTS_(b, u, ""); }, {0}},
      {"Opaque", [](char **b, int *u) { _CSStockOpaque_(b, u, "\x01\x00\x02", 3); }, {1, 0, 2}},
      {"SizeAndOpaque",
       [](char **b, int *u) { _CSStockSizeAndOpaque_(b, u, "xyz", 3); },
       {0, 0, 0, 3, 'x', 'y', 'z'}},
      {"RefINT2", [&](char **b, int *u) { _CSStockRefINT2_(b, u, &i2); }, {0xFF, 0xFE}},
      {"RefINT4", [&](char **b, int *u) { _CSStockRefINT4_(b, u, &i4); }, {0, 0, 0, 1}},
      {"RefDouble",
       [&](char **b, int *u) { _CSStockRefDouble_(b, u, &d); },
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"RefFloat",
       [&](char **b, int *u) { _CSStockRefFloat_(b, u, &f); },
       {0x3D, 0xCC, 0xCC, 0xCD}},
  };
  for (const auto &c : cases) {
    char *buffer = nullptr;
    int used = 0;
    _CSStockByte_(&buffer, &used, 0xAA); // values go after what is there
    c.stock(&buffer, &used);
    Bytes expected = {0xAA};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(Of(buffer, used), expected) << c.name;
    // A successful stock leaves cserrno at 0, and the buffer is released with CSOpaqueFree.
    EXPECT_EQ(cserrno, 0) << c.name;
    CSOpaqueFree(buffer);
  }
}

// A value the buffer cannot grow for is not written: cserrno 1, buffer and
// count as they were.
TEST_F(Codec, StockWithoutMemoryWritesNothing) {
  char *buffer = nullptr;
  int used = 0;
  _CSStockINT4_(&buffer, &used, 9);
  char *before = buffer;
  // A request of 0x7FFFFFF0 bytes on top of the 4 already used cannot be grown for. The test
  // expects cserrno 1 with the buffer pointer and the count of 4 unchanged.
  _CSStockOpaque_(&buffer, &used, "x", 0x7FFFFFF0);
  EXPECT_EQ(cserrno, 1);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(used, 4);
  // This reset is needed because a nonzero cserrno is never overwritten (checked below), so a
  // leftover 1 would hide whether the next call sets it.
  cserrno = 0;
  _CSStockSizeAndOpaque_(&buffer, &used, "x", 0x7FFFFFF0);
  EXPECT_EQ(cserrno, 1);
  EXPECT_EQ(used, 4);
  cserrno = 10; // the network error is never replaced
  _CSStockOpaque_(&buffer, &used, "x", 0x7FFFFFF0);
  EXPECT_EQ(cserrno, 10);
  // After three refused calls, the buffer still holds only the INT4 9 stocked first.
  EXPECT_EQ(Of(buffer, used), (Bytes{0, 0, 0, 9}));
  CSOpaqueFree(buffer);
}

// Write functions fill a caller's block at a position and advance it without growing anything.
// Starting at offset 3, the eleven values take 2+4+1+8+4+3+2+2+4+8+4 = 42 bytes, ending at 45
// inside the 64-byte block. The Ref writes are compared against plain stocks of the same values.
TEST_F(Codec, WriteFillsReservedRoomLikeStock) {
  const short i2 = 2004;
  const int i4 = -7;
  const double d = -2.5;
  const float f = 3.25f;
  char block[64];
  int position = 3;
  _CSWriteINT2_(block, &position, 2004);
  _CSWriteINT4_(block, &position, -7);
  _CSWriteByte_(block, &position, 0x1FF);
  _CSWriteDouble_(block, &position, -2.5);
  _CSWriteFloat_(block, &position, 3.25);
  _CSWriteNTS_(block, &position, "hi");
  _CSWriteOpaque_(block, &position, "\x09\x08", 2);
  _CSWriteRefINT2_(block, &position, &i2);
  _CSWriteRefINT4_(block, &position, &i4);
  _CSWriteRefDouble_(block, &position, &d);
  _CSWriteRefFloat_(block, &position, &f);

  char *stocked = nullptr;
  int used = 0;
  _CSStockINT2_(&stocked, &used, 2004);
  _CSStockINT4_(&stocked, &used, -7);
  _CSStockByte_(&stocked, &used, 0x1FF);
  _CSStockDouble_(&stocked, &used, -2.5);
  _CSStockFloat_(&stocked, &used, 3.25);
  _CSStockNTS_(&stocked, &used, "hi");
  _CSStockOpaque_(&stocked, &used, "\x09\x08", 2);
  _CSStockINT2_(&stocked, &used, 2004);
  _CSStockINT4_(&stocked, &used, -7);
  _CSStockDouble_(&stocked, &used, -2.5);
  _CSStockFloat_(&stocked, &used, 3.25);
  // The position advanced by exactly the number of bytes that Stock appended for the same values.
  EXPECT_EQ(position, 3 + used);
  EXPECT_EQ(Of(block + 3, position - 3), Of(stocked, used));
  CSOpaqueFree(stocked);
}

// Extract reads the values back in stocking order, moving the cursor. With a null destination, NTS
// and Opaque hand back memory that is freed with CSOpaqueFree at the end.
TEST_F(Codec, ExtractReadsWhatStockWrote) {
  char *buffer = nullptr;
  int used = 0;
  _CSStockINT2_(&buffer, &used, -2);
  _CSStockINT4_(&buffer, &used, 123456789);
  _CSStockByte_(&buffer, &used, 'q');
  _CSStockDouble_(&buffer, &used, M_PI);
  _CSStockFloat_(&buffer, &used, 0.1);
  _CSStockNTS_(&buffer, &used, "text");
  _CSStockOpaque_(&buffer, &used, "raw", 3);

  char *cursor = buffer;
  short i2;
  int i4;
  char byte;
  double d;
  float f;
  char *text = nullptr;
  char *raw = nullptr;
  _CSExtractINT2_(&cursor, &i2);
  _CSExtractINT4_(&cursor, &i4);
  _CSExtractByte_(&cursor, &byte);
  _CSExtractDouble_(&cursor, &d);
  _CSExtractFloat_(&cursor, &f);
  _CSExtractNTS_(&cursor, &text);
  _CSExtractOpaque_(&cursor, &raw, 3);
  EXPECT_EQ(i2, -2);
  EXPECT_EQ(i4, 123456789);
  EXPECT_EQ(byte, 'q');
  EXPECT_EQ(d, M_PI);
  // The float is compared with 0.1f because the double 0.1 passed to stock is stored as a float.
  EXPECT_EQ(f, 0.1f);
  EXPECT_STREQ(text, "text");
  EXPECT_EQ(memcmp(raw, "raw", 3), 0);
  // The cursor ends exactly at the last stocked byte, so no value read too few or too many bytes.
  EXPECT_EQ(cursor, buffer + used);

  // Into the caller's own buffer.
  char own[8];
  char *into = own;
  // 2+4+1+8+4 = 19 skips the INT2, INT4, Byte, Double and Float to land on the NTS. A non-null
  // destination is filled in place: own has room for the 5 bytes of "text", and into stays
  // pointing at own.
  cursor = buffer + 2 + 4 + 1 + 8 + 4;
  _CSExtractNTS_(&cursor, &into);
  EXPECT_EQ(into, own);
  EXPECT_STREQ(own, "text");
  CSOpaqueFree(text);
  CSOpaqueFree(raw);
  CSOpaqueFree(buffer);
}

// Overwrite writes at where but leaves where unmoved, unlike Write and Stock. The INT2 overwrite
// replaces only the first two of the four bytes written before it.
TEST_F(Codec, OverwritePatchesInPlace) {
  char block[6] = {1, 2, 3, 4, 5, 6};
  char *where = block + 1;
  _CSOverwriteINT4_(&where, 0x0A0B0C0D);
  EXPECT_EQ(where, block + 1);
  EXPECT_EQ(Of(block, 6), (Bytes{1, 0x0A, 0x0B, 0x0C, 0x0D, 6}));
  _CSOverwriteINT2_(&where, -2);
  EXPECT_EQ(Of(block, 6), (Bytes{1, 0xFF, 0xFE, 0x0C, 0x0D, 6}));
}

// The block size follows from the bytes used: 2048 up to 2048 bytes, then
// multiples of 32768.
TEST_F(Codec, XAllocGrowthTable) {
  // Worked cases: 0+5000 exceeds 2048, so the block becomes 32768. 2040+8 = 2048 still fits and
  // the block comes back unchanged, while 2040+9 = 2049 needs 32768. 30000+3000 = 33000 needs
  // 65536, and 32767+1 = 32768 fits exactly.
  struct Case {
    int used, add;
    size_t size; // 0: the block is returned unchanged
  } cases[] = {
      {0, 5, 2048},     {0, 2048, 2048},      {0, 5000, 32768},  {2040, 8, 0},  {2040, 9, 32768},
      {2048, 1, 32768}, {30000, 3000, 65536}, {32768, 1, 65536}, {32767, 1, 0}, {100, 0, 0},
  };
  for (const auto &c : cases) {
    // The starting block is allocated by the same size rule, so it is as large as XAlloc assumes
    // for that used count.
    char *block =
        c.used == 0
            ? nullptr
            : static_cast<char *>(malloc(c.used <= 2048 ? 2048 : (c.used + 32767) / 32768 * 32768));
    if (block) memset(block, 'x', static_cast<size_t>(c.used));
    char *grown = XAlloc(block, c.used, c.add);
    ASSERT_NE(grown, nullptr);
    if (c.size == 0) {
      EXPECT_EQ(grown, block) << c.used << "+" << c.add;
    } else {
      // The new size must be writable up to its end (checked by ASan) and
      // keep what was there.
      memset(grown + c.used, 'y', c.size - static_cast<size_t>(c.used));
      if (c.used > 0) {
        EXPECT_EQ(grown[c.used - 1], 'x');
      }
      // The block holds exactly its size: filling it to the last byte
      // needs no further growth.
      EXPECT_EQ(XAlloc(grown, static_cast<int>(c.size) - 1, 1), grown) << c.used << "+" << c.add;
    }
    XFree(grown);
  }
  // Both free functions accept null.
  XFree(nullptr);
  CSOpaqueFree(nullptr);
}

// Cursor reads return 0 on success and -1 when the bytes left cannot satisfy them. A failing read
// leaves pos where it was.
TEST_F(Codec, CursorNeverReadsPastTheEnd) {
  // "ab\0" then 00 07 then 3 bytes without a NUL.
  char block[] = {'a', 'b', 0, 0, 7, 'x', 'y', 'z'};
  CSCursor cursor;
  CSCursorInit(&cursor, block, sizeof block);
  char *text = nullptr;
  short i2;
  int i4;
  ASSERT_EQ(CSCursorNTS(&cursor, &text, 0), 0);
  EXPECT_STREQ(text, "ab");
  ASSERT_EQ(CSCursorINT2(&cursor, &i2), 0);
  EXPECT_EQ(i2, 7);
  // "ab" with its NUL took 3 bytes and the INT2 took 2, leaving the 3 bytes "xyz".
  EXPECT_EQ(CSCursorLeft(&cursor), 3);

  // Every case asks for more than the 3 bytes left: INT4 needs 4, Double needs 8, and Opaque and
  // Skip need 4.
  struct Case {
    const char *name;
    std::function<int(CSCursor *)> read;
  } failing[] = {
      {"INT4", [&](CSCursor *c) { return CSCursorINT4(c, &i4); }},
      {"Double",
       [](CSCursor *c) {
         double d;
         return CSCursorDouble(c, &d);
       }},
      {"Float past",
       [](CSCursor *c) {
         // A cursor bounded to 3 bytes cannot hold the 4 bytes of a float.
         CSCursor short_one = {c->pos, c->pos + 3};
         float f;
         return CSCursorFloat(&short_one, &f);
       }},
      {"NTS without NUL",
       [](CSCursor *c) {
         char *t = nullptr;
         return CSCursorNTS(c, &t, 0);
       }},
      {"NTS too small buffer",
       [&](CSCursor *c) {
         char b[2];
         char *p = b;
         // This case uses its own cursor over "ab" and its NUL, which need 3 bytes, given a limit
         // of 2 for the caller's buffer.
         CSCursor t = {block, block + 3};
         return CSCursorNTS(&t, &p, 2) + 0 * CSCursorLeft(c);
       }},
      {"Opaque 4",
       [](CSCursor *c) {
         char *b = nullptr;
         return CSCursorOpaque(c, &b, 4);
       }},
      {"Opaque negative",
       [](CSCursor *c) {
         char *b = nullptr;
         return CSCursorOpaque(c, &b, -1);
       }},
      {"Skip 4", [](CSCursor *c) { return CSCursorSkip(c, 4); }},
  };
  // Since no failure moves pos, the Opaque read of 3 below still finds "xyz".
  for (const auto &c : failing) {
    char *before = cursor.pos;
    EXPECT_EQ(c.read(&cursor), -1) << c.name;
    EXPECT_EQ(cursor.pos, before) << c.name;
  }
  char *raw = nullptr;
  ASSERT_EQ(CSCursorOpaque(&cursor, &raw, 3), 0);
  EXPECT_EQ(memcmp(raw, "xyz", 3), 0);
  char byte;
  // The cursor is now empty, so even a one-byte read fails, and cserrno stayed 0 through every
  // failed read.
  EXPECT_EQ(CSCursorByte(&cursor, &byte), -1);
  EXPECT_EQ(CSCursorLeft(&cursor), 0);
  EXPECT_EQ(cserrno, 0);
  CSOpaqueFree(text);
  CSOpaqueFree(raw);
}

} // namespace
