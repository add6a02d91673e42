// Catalog rows: each fetched row of a statement that a catalog request
// prepared is rewritten in its row slots before it is sent, by the
// request's origin: the catalog statements deliver "(null)" for a missing
// text, -1 for a missing number, the engine's type code and length in
// place of the ODBC type, precision and length, a one-letter table type
// and a placeholder for the type name.
//
// And the two name-quoting functions that keep the case of owner names
// between a catalog answer and a later catalog argument.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "backend.h"

namespace {

// A value of row slot r of column n (from 1).
struct Value {
  IfxColumn *col = nullptr;
  int r = 0;

  unsigned char *at() const {
    return col->Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col->RowSize);
  }
  int16_t &ind() const { return col->Indicators[static_cast<size_t>(r)]; }
  bool null() const { return ind() == -1; }
  void makeNull() const { ind() = -1; }
  bool isText() const { return col->CType == CSTRINGTYPE || col->CType == CCHARTYPE; }
  size_t room() const { return static_cast<size_t>(std::max(col->RowSize, 1)); }
  std::string text() const {
    if (!isText()) return std::to_string(integer());
    const char *p = reinterpret_cast<const char *>(at());
    return std::string(p, strnlen(p, room()));
  }
  int64_t integer() const {
    switch (col->CType) {
    case CSHORTTYPE: {
      int16_t v;
      memcpy(&v, at(), 2);
      return v;
    }
    case CLONGTYPE:
    case CINTTYPE: {
      int32_t v;
      memcpy(&v, at(), 4);
      return v;
    }
    default: return atol(text().c_str());
    }
  }
  void setText(const std::string &t) const {
    if (!isText()) return;
    const size_t n = std::min(t.size(), room() - 1);
    memcpy(at(), t.data(), n);
    at()[n] = '\0';
    ind() = 0;
  }
  void setInteger(int64_t v) const {
    switch (col->CType) {
    case CSHORTTYPE: {
      const auto x = static_cast<int16_t>(v);
      memcpy(at(), &x, 2);
      break;
    }
    case CLONGTYPE:
    case CINTTYPE: {
      const auto x = static_cast<int32_t>(v);
      memcpy(at(), &x, 4);
      break;
    }
    default: setText(std::to_string(v)); break;
    }
    ind() = 0;
  }
};

// The tests of one column.
enum Test : unsigned {
  TEXT_NULL = 1,   // "(null)" becomes NULL
  NUMBER_NULL = 2, // -1 becomes NULL
  ALWAYS_NULL = 4,
  QUOTE = 8,          // QelNormal after the other test
  TABLE_TYPE = 16,    // the table list's type letter
  COLLATION = 32,     // the statistics' collation
  TYPE_DECODING = 64, // DATA_TYPE and the columns behind it
  NOT_NULL_ZERO = 128 // a value that is not NULL gets indicator 0
};

// The tests of column n (from 1) of origin's rows.
unsigned TestsOf(int origin, int n) {
  auto in = [n](std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
  };
  unsigned t = 0;
  switch (origin) {
  case QEL_REQ_TABLES:
    if (n >= 1 && n <= 4) t |= TEXT_NULL;
    if (n == 5) t |= ALWAYS_NULL;
    if (n == 4) t |= TABLE_TYPE;
    if (n == 2) t |= QUOTE;
    break;
  case QEL_REQ_COLUMNS:
    if (n >= 1 && n <= 4) t |= TEXT_NULL;
    if (n == 5) t |= TYPE_DECODING;
    if (n == 12) t |= ALWAYS_NULL;
    if (n == 2) t |= QUOTE;
    break;
  case QEL_REQ_SPECIALCOLUMNS:
    if (n == 2) t |= TEXT_NULL;
    if (n == 3) t |= TYPE_DECODING;
    break;
  case QEL_REQ_GETTYPEINFO:
    if (in({1, 4, 5, 6, 13})) t |= TEXT_NULL;
    if (in({3, 7, 8, 9, 10, 11, 12, 14, 15})) t |= NUMBER_NULL;
    break;
  case QEL_REQ_STATISTICS:
    if (in({1, 2, 3, 5, 6, 9, 13})) t |= TEXT_NULL;
    if (in({4, 7, 8, 11, 12})) t |= NUMBER_NULL;
    if (n == 10) t |= COLLATION;
    if (n == 2) t |= QUOTE;
    break;
  case QEL_REQ_FOREIGNKEYS:
    if ((n >= 1 && n <= 8) || n == 12 || n == 13) t |= TEXT_NULL;
    if (in({9, 10, 11})) t |= NUMBER_NULL;
    if (n == 2 || n == 6) t |= QUOTE;
    break;
  case QEL_REQ_PRIMARYKEYS:
    if (in({1, 2, 3, 4, 6})) t |= TEXT_NULL;
    if (n == 5) t |= NUMBER_NULL;
    if (n == 2) t |= QUOTE;
    break;
  case QEL_REQ_PROCEDURES:
    if (in({1, 2, 3, 7})) t |= TEXT_NULL;
    if (in({4, 5, 6, 8})) t |= NUMBER_NULL;
    if (n == 7) t |= NOT_NULL_ZERO;
    if (n == 2) t |= QUOTE;
    break;
  case QEL_REQ_PROCEDURECOLUMNS:
    if (in({1, 2, 3, 4, 7, 13})) t |= TEXT_NULL;
    // DATA_TYPE -1 is a type (LONGVARCHAR), never a missing value.
    if (in({5, 8, 9, 10, 11, 12})) t |= NUMBER_NULL;
    if (n == 2) t |= QUOTE;
    break;
  default: break;
  }
  return t;
}

// The table list's type letter: S, V, T (by the TABID of column 5).
void TableType(const Value &type, const Value &tabid) {
  if (type.null()) return;
  const std::string t = type.text();
  if (t.size() != 1) return;
  if (t == "S") type.setText("SYNONYM");
  if (t == "V") type.setText("VIEW");
  if (t == "T") type.setText(atoi(tabid.text().c_str()) < 100 ? "SYSTEM TABLE" : "TABLE");
}

// DATA_TYPE at dt (from 1) and the columns behind it: TYPE_NAME,
// PRECISION, LENGTH, SCALE and, in the column list, RADIX and NULLABLE.
void DecodeType(IfxStmtSlot &stmt, int r, int dt, bool columnList) {
  auto v = [&](int n) { return Value{&stmt.Columns[static_cast<size_t>(n - 1)], r}; };
  const int last = columnList ? dt + 6 : dt + 4;
  if (static_cast<size_t>(last) > stmt.Columns.size()) return;
  const Value dataType = v(dt), typeName = v(dt + 1), precision = v(dt + 2), length = v(dt + 3),
              scale = v(dt + 4);
  const int delivered = static_cast<int16_t>(dataType.integer());
  int t = delivered;
  int32_t l = static_cast<int32_t>(precision.integer());
  if (t == SQLDECIMAL && (l & 255) == 255) {
    const int p = (l >> 8) & 255;
    if (p < 9) {
      t = SQLSMFLOAT;
      l = 4;
    } else if (p < 17) {
      t = SQLFLOAT;
      l = 8;
    }
  }
  const int p = (l >> 8) & 255, s = l & 255;
  const bool hourToSecond = ((l >> 4) & 15) == TU_HOUR && (l & 15) == TU_SECOND;
  struct Entry {
    int type;
    const char *name;
    int64_t precision, length;
    int scale, radix; // -1 NULL
  } e{};
  bool known = true;
  switch (t & 15) {
  case SQLCHAR: e = {QEL_SQL_CHAR, "char", l, l, -1, -1}; break;
  case SQLSMINT: e = {QEL_SQL_SMALLINT, "smallint", 5, 2, 0, 10}; break;
  case SQLINT: e = {QEL_SQL_INTEGER, "integer", 10, 4, 0, 10}; break;
  case SQLFLOAT: e = {QEL_SQL_DOUBLE, "float", 15, 8, -1, 2}; break;
  case SQLSMFLOAT: e = {QEL_SQL_REAL, "smallfloat", 7, 4, -1, 2}; break;
  case SQLDECIMAL: e = {QEL_SQL_NUMERIC, "decimal", p, p + 2, s == 255 ? 0 : s, 10}; break;
  case SQLSERIAL: e = {QEL_SQL_INTEGER, "serial", 10, 4, 0, 10}; break;
  case SQLDATE: e = {QEL_SQL_DATE, "date", 10, 6, -1, -1}; break;
  case SQLMONEY: e = {QEL_SQL_NUMERIC, "money", p, p + 2, s == 255 ? 0 : s, 10}; break;
  case SQLDTIME:
  case SQLINTERVAL: {
    const char *name = (t & 15) == SQLINTERVAL ? "interval"
                       : hourToSecond          ? "datetime hour to second"
                                               : "datetime year to fraction(5)";
    if (hourToSecond)
      e = {QEL_SQL_TIME, name, 8, 6, -1, -1};
    else
      e = {QEL_SQL_TIMESTAMP, name, 26, 16, 6, -1};
    break;
  }
  case SQLBYTES: e = {QEL_SQL_LONGVARBINARY, "byte", 2147483647, 2147483647, -1, -1}; break;
  case SQLTEXT: e = {QEL_SQL_LONGVARCHAR, "text", 2147483647, 2147483647, -1, -1}; break;
  case SQLVCHAR: e = {QEL_SQL_VARCHAR, "varchar", l % 256, l % 256, -1, -1}; break;
  default: known = false; break;
  }
  if (known) {
    dataType.setInteger(e.type);
    typeName.setText(e.name);
    precision.setInteger(e.precision);
    length.setInteger(e.length);
    if (e.scale < 0)
      scale.makeNull();
    else
      scale.setInteger(e.scale);
    if (columnList) {
      if (e.radix < 0)
        v(dt + 5).makeNull();
      else
        v(dt + 5).setInteger(e.radix);
    }
  }
  if (columnList) v(dt + 6).setInteger((delivered & SQLNONULL) ? 0 : 1);
}

// Whether name holds a letter of the case the database does not fold to.
bool NeedsQuotes(const char *name, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const char c = name[i];
    if (QelIsAnsi == 1 ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

} // namespace

void QelNormal(int16_t indicator, char *name, size_t room) {
  if (indicator != 0 || name == nullptr) return;
  const size_t n = strnlen(name, room);
  if (n >= room || !NeedsQuotes(name, n)) return;
  if (n + 3 > room) return; // the quoted name must fit
  memmove(name + 1, name, n);
  name[0] = '\'';
  name[n + 1] = '\'';
  name[n + 2] = '\0';
}

void QelUnNormal(char *name) {
  if (name == nullptr) return;
  const size_t n = strlen(name);
  if (n < 2 || name[0] != '\'' || name[n - 1] != '\'' || !NeedsQuotes(name + 1, n - 2)) return;
  memmove(name, name + 1, n - 2);
  name[n - 2] = '\0';
}

void IfxCatalogRow(IfxStmtSlot &stmt, int r) {
  const int columns = std::min<int>(stmt.NbCols, static_cast<int>(stmt.Columns.size()));
  for (int n = 1; n <= columns; n++) {
    const unsigned tests = TestsOf(stmt.Origin, n);
    if (tests == 0) continue;
    const Value v{&stmt.Columns[static_cast<size_t>(n - 1)], r};
    if ((tests & TEXT_NULL) && !v.null() && v.isText() && v.text() == "(null)") v.makeNull();
    if ((tests & NUMBER_NULL) && !v.null() && v.integer() == -1) v.makeNull();
    if ((tests & TABLE_TYPE) && n < columns)
      TableType(v, Value{&stmt.Columns[static_cast<size_t>(n)], r});
    if (tests & ALWAYS_NULL) v.makeNull();
    if ((tests & COLLATION) && !v.null() && v.isText()) {
      if (v.text().rfind('N', 0) == 0) v.makeNull();
      v.at()[std::min<size_t>(1, v.room() - 1)] = '\0';
    }
    if (tests & TYPE_DECODING) {
      DecodeType(stmt, r, n, stmt.Origin == QEL_REQ_COLUMNS);
      n += stmt.Origin == QEL_REQ_COLUMNS ? 6 : 4;
      continue;
    }
    if ((tests & NOT_NULL_ZERO) && !v.null()) v.ind() = 0;
    if ((tests & QUOTE) && v.isText())
      QelNormal(v.ind(), reinterpret_cast<char *>(v.at()), v.room());
  }
}
