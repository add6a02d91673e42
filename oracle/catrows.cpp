// The rewriting of catalog rows during fetch.  The column, special-column
// and procedure-column requests read Oracle's own type code, precision,
// length and scale from the dictionary; before a fetched row of such a
// statement is encoded, QelCatalogRow turns them, in the fetch buffers,
// into the ODBC type number, type name, precision, length, scale, radix and
// nullability the client expects.
//
// Every rule reads the row's source values (type, precision, length, scale
// and their NULL-ness) before anything is written, so no rule sees a value
// another rule has already rewritten.  A column whose buffers do not hold
// the row is left alone.
#include <cstdint>
#include <cstring>

#include "backend.h"
#include "qelcatalog.h"
#include "qelproto.h"

namespace {

// 1-based positions of the rewritten columns in a catalog select list; 0
// for a column the origin does not have or whose value stays.
struct Positions {
  int type, name, precision, length, scale, radix, nullable, remarks;
};

// The positions in the shared result shape of origin (qelcatalog.h).  The
// columns request keeps the dictionary's comment as its remarks, and the
// procedure-columns text gives its nullability itself.
Positions PositionsOf(int origin) {
  auto at = [origin](const char *name) { return QelCatalogPosition(origin, name); };
  Positions p = {at("DATA_TYPE"), at("TYPE_NAME"), at("PRECISION"), at("LENGTH"),
                 at("SCALE"),     at("RADIX"),     at("NULLABLE"),  at("REMARKS")};
  if (origin == QEL_REQ_COLUMNS) p.remarks = 0;
  if (origin == QEL_REQ_PROCEDURECOLUMNS) p.nullable = 0;
  return p;
}

// What a row describes, in ODBC's terms.
struct Described {
  int16_t sqlType;
  const char *name;
  int32_t precision;
  int32_t length;
};

constexpr int32_t kLong = 2147483647;

// The NUMBER rules; a NULL precision or scale is flagged.
Described Number(int32_t p, bool pNull, int32_t s, bool sNull) {
  if (!pNull && p == 38 && sNull) return {QEL_SQL_BIGINT, "INTEGER", 38, 40};
  if (pNull && sNull) return {QEL_SQL_NUMERIC, "NUMERIC", 38, 40};
  if (pNull && s == 0) return {QEL_SQL_BIGINT, "INTEGER", 38, 38};
  if (pNull) return {QEL_SQL_NUMERIC, "NUMERIC", 38, 40};
  if (sNull && p < 24) return {QEL_SQL_REAL, "FLOAT(23)", 7, 4};
  if (sNull && p < 50) return {QEL_SQL_FLOAT, "FLOAT(49)", 15, 8};
  if (sNull) {
    // Binary digits to decimal digits: ceil(p x log10(2)).
    int32_t d = static_cast<int32_t>((static_cast<int64_t>(p) * 30103 + 99999) / 100000);
    return {QEL_SQL_NUMERIC, "FLOAT", d, d + 2};
  }
  if (s != 0) return {QEL_SQL_NUMERIC, "NUMBER", p, p + 2};
  if (p == 0) return {QEL_SQL_BIGINT, "INTEGER", 38, 38};
  if (p > 10) return {QEL_SQL_BIGINT, "INTEGER", p, 38};
  if (p < 4) return {QEL_SQL_TINYINT, "NUMBER(3)", 3, 1};
  if (p < 6) return {QEL_SQL_SMALLINT, "NUMBER(5)", 5, 2};
  return {QEL_SQL_INTEGER, "NUMBER(10)", 10, 4};
}

Described Describe(int32_t t, int32_t p, bool pNull, int32_t l, int32_t s, bool sNull) {
  switch (t) {
  case 1: return {QEL_SQL_VARCHAR, "VARCHAR2", l, l};
  case 2: return Number(p, pNull, s, sNull);
  case 8: return {QEL_SQL_LONGVARCHAR, "LONG VARCHAR", kLong, kLong};
  case 11: return {QEL_SQL_CHAR, "ROWID", l, l};
  case 12: return {QEL_SQL_TIMESTAMP, "DATE", 19, 16};
  case 23: return {QEL_SQL_BINARY, "RAW", l, l};
  case 24: return {QEL_SQL_LONGVARBINARY, "LONG RAW", kLong, kLong};
  case 29: return {QEL_SQL_INTEGER, "NUMBER(10)", 5, 4};
  case 96: return {QEL_SQL_CHAR, "CHAR", l, l};
  case 106: return {QEL_SQL_VARCHAR, "MLSLABEL", l, l};
  case 252: return {QEL_SQL_INTEGER, "NUMBER(10)", 5, 4};
  default: return {QEL_SQL_LONGVARBINARY, "UNDEFINED", kLong, kLong};
  }
}

// The element of `row` in column `pos`, with its indicator and length, or
// nothing when the descriptors do not hold that row.
struct Cell {
  OraColDesc *d = nullptr;
  size_t row = 0;

  explicit operator bool() const { return d != nullptr; }
  unsigned char *Data() const { return d->Buffer.data() + row * static_cast<size_t>(d->BufSize); }

  // An integer element of 1, 2, 4 or 8 bytes, host order.
  int32_t Get() const {
    switch (d->BufSize) {
    case 1: return static_cast<signed char>(*Data());
    case 2: {
      int16_t v;
      std::memcpy(&v, Data(), sizeof v);
      return v;
    }
    case 4: {
      int32_t v;
      std::memcpy(&v, Data(), sizeof v);
      return v;
    }
    case 8: {
      int64_t v;
      std::memcpy(&v, Data(), sizeof v);
      return static_cast<int32_t>(v);
    }
    default: return 0;
    }
  }
  void Set(int32_t value) const {
    switch (d->BufSize) {
    case 1: *Data() = static_cast<unsigned char>(static_cast<signed char>(value)); break;
    case 2: {
      int16_t v = static_cast<int16_t>(value);
      std::memcpy(Data(), &v, sizeof v);
      break;
    }
    case 4: std::memcpy(Data(), &value, sizeof value); break;
    case 8: {
      int64_t v = value;
      std::memcpy(Data(), &v, sizeof v);
      break;
    }
    default: break;
    }
  }
  bool IsNull() const { return d->Indicators[row] == -1; }
  void SetNull(bool null) const { d->Indicators[row] = null ? -1 : 0; }
};

Cell At(OraStmtSlot &slot, int pos, int row) {
  Cell cell;
  if (pos <= 0 || pos > slot.NbCols || static_cast<size_t>(pos) > slot.ColDescs.size() || row < 0)
    return cell;
  OraColDesc &d = slot.ColDescs[static_cast<size_t>(pos - 1)];
  size_t r = static_cast<size_t>(row);
  if (d.BufSize <= 0 || (r + 1) * static_cast<size_t>(d.BufSize) > d.Buffer.size() ||
      r >= d.Indicators.size() || r >= d.Lengths.size())
    return cell;
  cell.d = &d;
  cell.row = r;
  return cell;
}

} // namespace

void QelCatalogRow(OraStmtSlot &slot, int row) {
  static const Positions kColumns = PositionsOf(QEL_REQ_COLUMNS);
  static const Positions kSpecialColumns = PositionsOf(QEL_REQ_SPECIALCOLUMNS);
  static const Positions kProcedureColumns = PositionsOf(QEL_REQ_PROCEDURECOLUMNS);
  const Positions *pos = nullptr;
  switch (slot.Origin) {
  case QEL_REQ_COLUMNS: pos = &kColumns; break;
  case QEL_REQ_SPECIALCOLUMNS: pos = &kSpecialColumns; break;
  case QEL_REQ_PROCEDURECOLUMNS: pos = &kProcedureColumns; break;
  default: return;
  }
  Cell type = At(slot, pos->type, row), name = At(slot, pos->name, row),
       prec = At(slot, pos->precision, row), len = At(slot, pos->length, row),
       scale = At(slot, pos->scale, row);
  if (!type) return;

  // The source values, read before anything is written.
  const int32_t t = type.Get();
  const bool pNull = !prec || prec.IsNull();
  const int32_t p = prec ? prec.Get() : 0;
  const int32_t l = len ? len.Get() : 0;
  const bool sNull = !scale || scale.IsNull();
  const int32_t s = scale ? scale.Get() : 0;
  const Described out = Describe(t, p, pNull, l, s, sNull);

  type.Set(out.sqlType);
  if (name) {
    size_t n = std::strlen(out.name);
    if (n > static_cast<size_t>(name.d->BufSize)) n = static_cast<size_t>(name.d->BufSize);
    std::memcpy(name.Data(), out.name, n);
    name.d->Lengths[name.row] = static_cast<uint16_t>(n);
  }
  if (prec) {
    prec.SetNull(false);
    prec.Set(out.precision);
  }
  if (len) {
    len.SetNull(false);
    len.Set(out.length);
  }
  if (scale && t == 2 && sNull) {
    scale.SetNull(false);
    scale.Set(0);
  }
  if (Cell radix = At(slot, pos->radix, row)) {
    if (t == 2) {
      radix.SetNull(false);
      radix.Set(sNull && !pNull ? 2 : 10);
    } else {
      radix.SetNull(true);
    }
  }
  if (Cell nullable = At(slot, pos->nullable, row)) {
    int32_t v = nullable.Get();
    nullable.SetNull(false);
    nullable.Set(v == -1 ? 2 : v == 0 ? 1 : 0);
  }
  if (Cell remarks = At(slot, pos->remarks, row)) remarks.SetNull(true);
}
