// Rewriting of catalog rows in the fetch buffers: Oracle's type code,
// precision, length and scale of a column or argument become ODBC's type,
// type name, precision, length, scale, radix and nullability, on hand-filled
// descriptors laid out as the describe step lays out the catalog columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend.h"

namespace {

constexpr int kRows = 3;
constexpr int16_t kNull = -1;

// Element sizes of the catalog columns: S5 columns travel in 2 bytes, S10
// in 4, texts in their display size.
struct Layout {
  int origin;
  std::vector<int> sizes;
};

const Layout kColumns = {1003, {30, 30, 30, 30, 2, 128, 4, 4, 2, 2, 2, 254}};
const Layout kSpecial = {1016, {2, 30, 2, 128, 4, 4, 2, 2}};
const Layout kProcColumns = {1031, {30, 30, 70, 30, 2, 2, 128, 4, 4, 2, 2, 2, 254}};

OraStmtSlot MakeSlot(const Layout &layout) {
  OraStmtSlot slot;
  slot.Origin = static_cast<int16_t>(layout.origin);
  slot.NbCols = static_cast<int16_t>(layout.sizes.size());
  slot.RowsPerFetch = kRows;
  for (int size : layout.sizes) {
    OraColDesc d;
    d.BufSize = size;
    d.Buffer.assign(static_cast<size_t>(size) * kRows, 0x5a);
    d.Lengths.assign(kRows, 7);
    d.Indicators.assign(kRows, 0);
    d.RetCodes.assign(kRows, 0);
    slot.ColDescs.push_back(std::move(d));
  }
  return slot;
}

int32_t Get(const OraStmtSlot &slot, int pos, int row) {
  const OraColDesc &d = slot.ColDescs[pos - 1];
  const unsigned char *p = d.Buffer.data() + row * d.BufSize;
  if (d.BufSize == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Writes value (or NULL) into column pos of row.
void Put(OraStmtSlot &slot, int pos, int row, int32_t value, bool null = false) {
  OraColDesc &d = slot.ColDescs[pos - 1];
  unsigned char *p = d.Buffer.data() + row * d.BufSize;
  if (d.BufSize == 2) {
    int16_t v = static_cast<int16_t>(value);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &value, 4);
  }
  d.Indicators[row] = null ? kNull : 0;
}

void PutText(OraStmtSlot &slot, int pos, int row, const std::string &text) {
  OraColDesc &d = slot.ColDescs[pos - 1];
  std::memcpy(d.Buffer.data() + row * d.BufSize, text.data(), text.size());
  d.Lengths[row] = static_cast<uint16_t>(text.size());
}

std::string Text(const OraStmtSlot &slot, int pos, int row) {
  const OraColDesc &d = slot.ColDescs[pos - 1];
  return std::string(reinterpret_cast<const char *>(d.Buffer.data()) + row * d.BufSize,
                     d.Lengths[row]);
}

bool IsNull(const OraStmtSlot &slot, int pos, int row) {
  return slot.ColDescs[pos - 1].Indicators[row] == kNull;
}

constexpr int N = -999; // a NULL source value
constexpr int32_t kLong = 2147483647;

struct Case {
  int t, p, l, s; // source: type, precision, length, scale
  int sqlType;
  const char *name;
  int32_t precision, length;
  int scale, radix; // N: NULL
};

// Every Oracle type code and every NUMBER line, in order.
const Case kCases[] = {
    {1, N, 30, N, 12, "VARCHAR2", 30, 30, N, N},
    {8, N, 0, N, -1, "LONG VARCHAR", kLong, kLong, N, N},
    {11, N, 18, N, 1, "ROWID", 18, 18, N, N},
    {12, N, 7, N, 11, "DATE", 19, 16, N, N},
    {23, N, 8, N, -2, "RAW", 8, 8, N, N},
    {24, N, 0, N, -4, "LONG RAW", kLong, kLong, N, N},
    {29, N, 4, N, 4, "NUMBER(10)", 5, 4, N, N},
    {96, N, 13, N, 1, "CHAR", 13, 13, N, N},
    {106, N, 255, N, 12, "MLSLABEL", 255, 255, N, N},
    {252, N, 4, N, 4, "NUMBER(10)", 5, 4, N, N},
    {999, 10, 22, 2, -4, "UNDEFINED", kLong, kLong, 2, N},
    {2, 38, 22, N, -5, "INTEGER", 38, 40, 0, 2},
    {2, N, 22, N, 2, "NUMERIC", 38, 40, 0, 10},
    {2, N, 22, 0, -5, "INTEGER", 38, 38, 0, 10},
    {2, N, 22, 3, 2, "NUMERIC", 38, 40, 3, 10},
    {2, 20, 22, N, 7, "FLOAT(23)", 7, 4, 0, 2},
    {2, 49, 22, N, 6, "FLOAT(49)", 15, 8, 0, 2},
    {2, 126, 22, N, 2, "FLOAT", 38, 40, 0, 2},
    {2, 50, 22, N, 2, "FLOAT", 16, 18, 0, 2},
    {2, 8, 22, 2, 2, "NUMBER", 8, 10, 2, 10},
    {2, 5, 22, -2, 2, "NUMBER", 5, 7, -2, 10},
    {2, 0, 22, 0, -5, "INTEGER", 38, 38, 0, 10},
    {2, 11, 22, 0, -5, "INTEGER", 11, 38, 0, 10},
    {2, 3, 22, 0, -6, "NUMBER(3)", 3, 1, 0, 10},
    {2, 4, 22, 0, 5, "NUMBER(5)", 5, 2, 0, 10},
    {2, 5, 22, 0, 5, "NUMBER(5)", 5, 2, 0, 10},
    {2, 6, 22, 0, 4, "NUMBER(10)", 10, 4, 0, 10},
    {2, 10, 22, 0, 4, "NUMBER(10)", 10, 4, 0, 10},
};

// Fills row r with a case's source values at the origin's positions.
void Source(OraStmtSlot &slot, const int pos[5], int r, const Case &k) {
  Put(slot, pos[0], r, k.t);
  PutText(slot, pos[1], r, "TYPE_NAME");
  Put(slot, pos[2], r, k.p == N ? 0 : k.p, k.p == N);
  Put(slot, pos[3], r, k.l, true); // a length read as NULL still becomes a value
  Put(slot, pos[4], r, k.s == N ? 0 : k.s, k.s == N);
}

void Check(const OraStmtSlot &slot, const int pos[5], int r, const Case &k) {
  SCOPED_TRACE("type " + std::to_string(k.t) + " p " + std::to_string(k.p) + " s " +
               std::to_string(k.s));
  EXPECT_EQ(Get(slot, pos[0], r), k.sqlType);
  EXPECT_EQ(Text(slot, pos[1], r), k.name);
  EXPECT_FALSE(IsNull(slot, pos[2], r));
  EXPECT_EQ(Get(slot, pos[2], r), k.precision);
  EXPECT_FALSE(IsNull(slot, pos[3], r));
  EXPECT_EQ(Get(slot, pos[3], r), k.length);
  EXPECT_EQ(IsNull(slot, pos[4], r), k.scale == N);
  if (k.scale != N) {
    EXPECT_EQ(Get(slot, pos[4], r), k.scale);
  }
}

} // namespace

TEST(CatalogRows, ColumnsOfEveryType) {
  const int pos[5] = {5, 6, 7, 8, 9};
  for (const Case &k : kCases) {
    OraStmtSlot slot = MakeSlot(kColumns);
    Source(slot, pos, 1, k);
    Put(slot, 10, 1, 10); // RADIX as selected
    Put(slot, 11, 1, 0);  // NULLABLE: null$ 0
    QelCatalogRow(slot, 1);
    Check(slot, pos, 1, k);
    EXPECT_EQ(IsNull(slot, 10, 1), k.radix == N) << k.t;
    if (k.radix != N) {
      EXPECT_EQ(Get(slot, 10, 1), k.radix) << k.t << " " << k.p;
    }
    EXPECT_EQ(Get(slot, 11, 1), 1);
    // The rows before and after are not touched.
    for (int other : {0, 2}) {
      EXPECT_EQ(Get(slot, 5, other), 0x5a5a);
      EXPECT_EQ(slot.ColDescs[5].Lengths[other], 7);
    }
  }
}

TEST(CatalogRows, NullableOfColumns) {
  const int pos[5] = {5, 6, 7, 8, 9};
  const int cases[][2] = {{-1, 2}, {0, 1}, {1, 0}, {5, 0}};
  for (const auto &k : cases) {
    OraStmtSlot slot = MakeSlot(kColumns);
    Source(slot, pos, 0, kCases[0]);
    Put(slot, 11, 0, k[0], true);
    QelCatalogRow(slot, 0);
    EXPECT_FALSE(IsNull(slot, 11, 0));
    EXPECT_EQ(Get(slot, 11, 0), k[1]) << k[0];
  }
}

TEST(CatalogRows, SpecialColumnsHaveNoRadixOrNullable) {
  const int pos[5] = {3, 4, 5, 6, 7};
  for (const Case &k : kCases) {
    OraStmtSlot slot = MakeSlot(kSpecial);
    Put(slot, 1, 2, 2);
    Put(slot, 8, 2, 1);
    Source(slot, pos, 2, k);
    QelCatalogRow(slot, 2);
    Check(slot, pos, 2, k);
    EXPECT_EQ(Get(slot, 1, 2), 2);
    EXPECT_EQ(Get(slot, 8, 2), 1);
    EXPECT_FALSE(IsNull(slot, 8, 2));
  }
}

TEST(CatalogRows, ProcedureColumnsDropTheirOrderingKey) {
  const int pos[5] = {6, 7, 8, 9, 10};
  for (const Case &k : kCases) {
    OraStmtSlot slot = MakeSlot(kProcColumns);
    Source(slot, pos, 0, k);
    Put(slot, 11, 0, 0, true); // ar.radix
    Put(slot, 12, 0, 2);       // NULLABLE: 2 as selected
    Put(slot, 13, 0, 3);       // ar.position
    QelCatalogRow(slot, 0);
    Check(slot, pos, 0, k);
    EXPECT_EQ(IsNull(slot, 11, 0), k.radix == N);
    if (k.radix != N) {
      EXPECT_EQ(Get(slot, 11, 0), k.radix);
    }
    EXPECT_EQ(Get(slot, 12, 0), 2);
    EXPECT_TRUE(IsNull(slot, 13, 0));
  }
}

TEST(CatalogRows, OtherOriginsAndShortBuffersAreLeftAlone) {
  OraStmtSlot slot = MakeSlot({1017, kColumns.sizes});
  Put(slot, 5, 0, 12);
  const std::vector<unsigned char> before = slot.ColDescs[4].Buffer;
  QelCatalogRow(slot, 0);
  EXPECT_EQ(slot.ColDescs[4].Buffer, before);

  // A row beyond the buffers, and a statement with fewer columns than the
  // origin's list, change nothing outside them.
  OraStmtSlot cols = MakeSlot(kColumns);
  QelCatalogRow(cols, kRows);
  EXPECT_EQ(Get(cols, 5, kRows - 1), 0x5a5a);
  OraStmtSlot few = MakeSlot({1003, {30, 30, 30, 30, 2, 6}});
  Put(few, 5, 0, 8);
  QelCatalogRow(few, 0);
  EXPECT_EQ(Get(few, 5, 0), -1);
  EXPECT_EQ(Text(few, 6, 0), "LONG V"); // cut to the element, never beyond it
}
