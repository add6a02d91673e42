// The rewriting of the catalog requests' rows: the catalog texts select the
// server's codes (the user-type number as text in TYPE_NAME, the column
// status bits in NULLABLE, uniqueness and index kinds in the server's
// coding, foreign keys without a key sequence); the row-block fetch hands
// every row of a catalog statement here before it measures and writes it,
// and the row is turned into ODBC values in its column buffers.
//
// Columns are found by their ODBC names in the request's result set
// (qelcatalog.h); the catalog texts fix the columns, and a column the
// statement does not have is passed over.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "backend.h"
#include "qelcatalog.h"

namespace {

// One cell of the row being rewritten; every access stays within the
// column's slot.
struct Cell {
  SybColDesc *col = nullptr;
  int r = 0;

  explicit operator bool() const { return col != nullptr; }
  char *At() const {
    return col->Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col->BufSize);
  }
  int16_t Small() const {
    int16_t v = 0;
    if (col->BufSize >= 2) std::memcpy(&v, At(), sizeof v);
    return v;
  }
  int32_t Int() const {
    int32_t v = 0;
    if (col->BufSize >= 4) std::memcpy(&v, At(), sizeof v);
    return v;
  }
  void SetSmall(int16_t v) const {
    if (col->BufSize < 2) return;
    std::memcpy(At(), &v, sizeof v);
    Present();
  }
  void SetInt(int32_t v) const {
    if (col->BufSize < 4) return;
    std::memcpy(At(), &v, sizeof v);
    Present();
  }
  std::string_view Text() const {
    if (col->BufSize <= 0 || Indicator() == -1) return {};
    return std::string_view(At(), strnlen(At(), static_cast<size_t>(col->BufSize)));
  }
  // A text and its length with the terminator, cut to the buffer.
  void SetText(std::string_view text) const {
    if (col->BufSize <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(col->BufSize) - 1);
    std::memcpy(At(), text.data(), n);
    At()[n] = '\0';
    col->Lengths[static_cast<size_t>(r)] = static_cast<CS_INT>(n + 1);
    Present();
  }
  CS_SMALLINT Indicator() const { return col->Indicators[static_cast<size_t>(r)]; }
  void Present() const { col->Indicators[static_cast<size_t>(r)] = 0; }
  void SetNull() const { col->Indicators[static_cast<size_t>(r)] = -1; }
};

Cell CellOf(SybStmtSlot &st, const char *name, int r) {
  const int position = QelCatalogPosition(st.Origin, name);
  if (position < 1 || position > st.NbCols || static_cast<size_t>(position) > st.ColDescs.size())
    return {};
  SybColDesc &col = st.ColDescs[static_cast<size_t>(position - 1)];
  if (r < 0 || static_cast<size_t>(r) >= col.Indicators.size() ||
      static_cast<size_t>(r) >= col.Lengths.size() ||
      col.Buffer.size() < static_cast<size_t>(r + 1) * static_cast<size_t>(col.BufSize))
    return {};
  return {&col, r};
}

// What a datatype becomes: DATA_TYPE, TYPE_NAME, PRECISION (LengthPrecision:
// the LENGTH column's value; Keep: as delivered), SCALE (Keep or a value)
// and RADIX (Keep, NullRadix or a value).
constexpr int Keep = -1000;
constexpr int LengthPrecision = -1001;
constexpr int NullRadix = -1002;

struct TypeRow {
  int16_t dataType;
  const char *name;
  int32_t precision;
  int scale;
  int radix;
};

TypeRow TypeOf(int datatype) {
  switch (datatype) {
  case CS_CHAR_TYPE: return {1, "char", LengthPrecision, Keep, NullRadix};
  case CS_BINARY_TYPE: return {-2, "binary", LengthPrecision, Keep, NullRadix};
  case CS_LONGCHAR_TYPE: return {-1, "char", LengthPrecision, Keep, NullRadix};
  case CS_LONGBINARY_TYPE: return {-4, "binary", LengthPrecision, Keep, NullRadix};
  case CS_TEXT_TYPE: return {-1, "text", 2147483647, Keep, NullRadix};
  case CS_IMAGE_TYPE: return {-4, "image", 2147483647, Keep, NullRadix};
  case CS_TINYINT_TYPE: return {-6, "tinyint", 3, 0, Keep};
  case CS_SMALLINT_TYPE: return {5, "smallint", 5, 0, Keep};
  case CS_INT_TYPE: return {4, "int", 10, 0, Keep};
  case CS_REAL_TYPE: return {7, "real", 7, Keep, Keep};
  case CS_FLOAT_TYPE: return {6, "float", 15, Keep, Keep};
  case CS_BIT_TYPE: return {-7, "bit", 1, 0, 2};
  case CS_DATETIME_TYPE: return {11, "datetime", 23, 3, Keep};
  case CS_DATETIME4_TYPE: return {11, "smalldatetime", 16, 0, Keep};
  case CS_MONEY_TYPE: return {3, "money", 19, 4, Keep};
  case CS_MONEY4_TYPE: return {3, "money4", 10, 4, Keep};
  case CS_NUMERIC_TYPE: return {2, "numeric", Keep, Keep, Keep};
  case CS_DECIMAL_TYPE: return {3, "decimal", Keep, Keep, Keep};
  case CS_VARCHAR_TYPE: return {12, "varchar", LengthPrecision, Keep, NullRadix};
  case CS_VARBINARY_TYPE: return {-3, "varbinary", LengthPrecision, Keep, NullRadix};
  case CS_SENSITIVITY_TYPE:
  case CS_BOUNDARY_TYPE: return {1, "char", LengthPrecision, Keep, NullRadix};
  default: return {0, "unknown", Keep, Keep, Keep};
  }
}

// The type columns of a request's result set.
void RewriteType(SybStmtSlot &st, int r) {
  const Cell dataType = CellOf(st, "DATA_TYPE", r), typeName = CellOf(st, "TYPE_NAME", r),
             precision = CellOf(st, "PRECISION", r), length = CellOf(st, "LENGTH", r),
             scale = CellOf(st, "SCALE", r), radix = CellOf(st, "RADIX", r),
             nullable = CellOf(st, "NULLABLE", r);
  if (nullable) nullable.SetSmall((nullable.Small() & 0x08) != 0 ? 1 : 0);
  if (!dataType || !typeName) return;
  const std::string usertype(typeName.Text());
  const TypeRow row = TypeOf(SybCatalogDatatype(std::atoi(usertype.c_str()), dataType.Small()));
  dataType.SetSmall(row.dataType);
  typeName.SetText(row.name);
  if (precision) {
    if (row.precision == LengthPrecision) {
      if (length) {
        precision.SetInt(length.Int());
        if (length.Indicator() == -1) precision.SetNull();
      }
    } else if (row.precision != Keep) {
      precision.SetInt(row.precision);
    }
  }
  if (scale && row.scale != Keep) scale.SetSmall(static_cast<int16_t>(row.scale));
  if (radix) {
    if (row.radix == NullRadix)
      radix.SetNull();
    else if (row.radix != Keep)
      radix.SetSmall(static_cast<int16_t>(row.radix));
  }
}

// Exact numeric types but the money types scale from 0 to their precision.
void RewriteTypeInfo(SybStmtSlot &st, int r) {
  const Cell typeName = CellOf(st, "TYPE_NAME", r), dataType = CellOf(st, "DATA_TYPE", r),
             precision = CellOf(st, "PRECISION", r), minimum = CellOf(st, "MINIMUM_SCALE", r),
             maximum = CellOf(st, "MAXIMUM_SCALE", r);
  if (!typeName || !dataType || !precision || !minimum || !maximum) return;
  const int16_t type = dataType.Small();
  const std::string_view name = typeName.Text();
  if ((type != 2 && type != 3) || name == "money" || name == "smallmoney") return;
  minimum.SetSmall(0);
  maximum.SetSmall(static_cast<int16_t>(precision.Int() & 0xffff));
}

void RewriteStatistics(SybStmtSlot &st, int r) {
  const Cell nonUnique = CellOf(st, "NON_UNIQUE", r), type = CellOf(st, "TYPE", r);
  if (nonUnique) {
    // The table's own row keeps its NULL.
    const CS_SMALLINT indicator = nonUnique.Indicator();
    nonUnique.SetSmall(nonUnique.Small() == 2 ? 0 : 1);
    nonUnique.col->Indicators[static_cast<size_t>(r)] = indicator;
  }
  if (type && type.Small() > 1) {
    type.SetSmall(3);
    for (const char *name : {"CARDINALITY", "PAGES"})
      if (const Cell cell = CellOf(st, name, r)) cell.SetNull();
  }
}

// The key sequence of the foreign-key rows: a new key begins at the first
// row of a result set, at another primary table, or when a primary column
// comes again.
char lastPkTable[31];
char lastPkColumn[31];
short keySeq = 0;

void Remember(char (&to)[31], std::string_view name) {
  const size_t n = std::min(name.size(), sizeof to - 1);
  std::memcpy(to, name.data(), n);
  to[n] = '\0';
}

// A name compared as the bounded copy would hold it.
bool SameName(const char (&kept)[31], std::string_view name) {
  return std::string_view(kept) == name.substr(0, sizeof kept - 1);
}

void RewriteForeignKeys(SybStmtSlot &st, int r, bool first) {
  const Cell table = CellOf(st, "PKTABLE_NAME", r), column = CellOf(st, "PKCOLUMN_NAME", r),
             sequence = CellOf(st, "KEY_SEQ", r);
  if (!table || !column || !sequence) return;
  if (first || !SameName(lastPkTable, table.Text()) || SameName(lastPkColumn, column.Text())) {
    Remember(lastPkTable, table.Text());
    Remember(lastPkColumn, column.Text());
    keySeq = 1;
  } else if (keySeq < SHRT_MAX) {
    keySeq++;
  }
  sequence.SetSmall(keySeq);
}

} // namespace

int SybCatalogDatatype(int usertype, int delivered) {
  // intn (13) stands for SMALLINT here; a described result column keeps
  // the reported datatype for it.
  return usertype == 13 ? CS_SMALLINT_TYPE : SybUserTypeCorrection(delivered, usertype);
}

void SybRewriteRow(SybStmtSlot &st, int r, bool first) {
  switch (st.Origin) {
  case QEL_REQ_COLUMNS:
  case QEL_REQ_PROCEDURECOLUMNS:
  case QEL_REQ_SPECIALCOLUMNS: RewriteType(st, r); break;
  case QEL_REQ_GETTYPEINFO: RewriteTypeInfo(st, r); break;
  case QEL_REQ_STATISTICS: RewriteStatistics(st, r); break;
  case QEL_REQ_FOREIGNKEYS: RewriteForeignKeys(st, r, first); break;
  default: break;
  }
}
