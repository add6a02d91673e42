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
#include "qelcatalog.h"

namespace {

// A value of row slot r of column n (from 1).
struct Value {
  IfxColumn *col = nullptr;
  int r = 0;

  unsigned char *at() const {
    return col->Buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(col->BufSize);
  }
  int16_t &ind() const { return col->Indicators[static_cast<size_t>(r)]; }
  bool null() const { return ind() == -1; }
  void makeNull() const { ind() = -1; }
  bool isText() const { return col->CType == CSTRINGTYPE || col->CType == CCHARTYPE; }
  size_t room() const { return static_cast<size_t>(std::max(col->BufSize, 1)); }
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

// The tests of the columns of each origin's rows, by column name; a column
// not listed has none.
struct CellTests {
  int origin;
  const char *name;
  unsigned tests;
};

const CellTests Cells[] = {
    {QEL_REQ_TABLES, "TABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_TABLES, "TABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_TABLES, "TABLE_NAME", TEXT_NULL},
    {QEL_REQ_TABLES, "TABLE_TYPE", TEXT_NULL | TABLE_TYPE},
    {QEL_REQ_TABLES, "REMARKS", ALWAYS_NULL},

    {QEL_REQ_COLUMNS, "TABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_COLUMNS, "TABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_COLUMNS, "TABLE_NAME", TEXT_NULL},
    {QEL_REQ_COLUMNS, "COLUMN_NAME", TEXT_NULL},
    {QEL_REQ_COLUMNS, "DATA_TYPE", TYPE_DECODING},
    {QEL_REQ_COLUMNS, "REMARKS", ALWAYS_NULL},

    {QEL_REQ_SPECIALCOLUMNS, "COLUMN_NAME", TEXT_NULL},
    {QEL_REQ_SPECIALCOLUMNS, "DATA_TYPE", TYPE_DECODING},

    {QEL_REQ_GETTYPEINFO, "TYPE_NAME", TEXT_NULL},
    {QEL_REQ_GETTYPEINFO, "PRECISION", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "LITERAL_PREFIX", TEXT_NULL},
    {QEL_REQ_GETTYPEINFO, "LITERAL_SUFFIX", TEXT_NULL},
    {QEL_REQ_GETTYPEINFO, "CREATE_PARAMS", TEXT_NULL},
    {QEL_REQ_GETTYPEINFO, "NULLABLE", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "CASE_SENSITIVE", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "SEARCHABLE", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "UNSIGNED_ATTRIBUT", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "MONEY", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "AUTO_INCREMENT", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "LOCAL_TYPE_NAME", TEXT_NULL},
    {QEL_REQ_GETTYPEINFO, "MINIMUM_SCALE", NUMBER_NULL},
    {QEL_REQ_GETTYPEINFO, "MAXIMUM_SCALE", NUMBER_NULL},

    {QEL_REQ_STATISTICS, "TABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_STATISTICS, "TABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_STATISTICS, "TABLE_NAME", TEXT_NULL},
    {QEL_REQ_STATISTICS, "NON_UNIQUE", NUMBER_NULL},
    {QEL_REQ_STATISTICS, "INDEX_QUALIFIER", TEXT_NULL},
    {QEL_REQ_STATISTICS, "INDEX_NAME", TEXT_NULL},
    {QEL_REQ_STATISTICS, "TYPE", NUMBER_NULL},
    {QEL_REQ_STATISTICS, "SEQ_IN_INDEX", NUMBER_NULL},
    {QEL_REQ_STATISTICS, "COLUMN_NAME", TEXT_NULL},
    {QEL_REQ_STATISTICS, "COLLATION", COLLATION},
    {QEL_REQ_STATISTICS, "CARDINALITY", NUMBER_NULL},
    {QEL_REQ_STATISTICS, "PAGES", NUMBER_NULL},
    {QEL_REQ_STATISTICS, "FILTER_CONDITION", TEXT_NULL},

    {QEL_REQ_FOREIGNKEYS, "PKTABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "PKTABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_FOREIGNKEYS, "PKTABLE_NAME", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "PKCOLUMN_NAME", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "FKTABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "FKTABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_FOREIGNKEYS, "FKTABLE_NAME", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "FKCOLUMN_NAME", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "KEY_SEQ", NUMBER_NULL},
    {QEL_REQ_FOREIGNKEYS, "UPDATE_RULE", NUMBER_NULL},
    {QEL_REQ_FOREIGNKEYS, "DELETE_RULE", NUMBER_NULL},
    {QEL_REQ_FOREIGNKEYS, "FK_NAME", TEXT_NULL},
    {QEL_REQ_FOREIGNKEYS, "PK_NAME", TEXT_NULL},

    {QEL_REQ_PRIMARYKEYS, "TABLE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_PRIMARYKEYS, "TABLE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_PRIMARYKEYS, "TABLE_NAME", TEXT_NULL},
    {QEL_REQ_PRIMARYKEYS, "COLUMN_NAME", TEXT_NULL},
    {QEL_REQ_PRIMARYKEYS, "KEY_SEQ", NUMBER_NULL},
    {QEL_REQ_PRIMARYKEYS, "PK_NAME", TEXT_NULL},

    {QEL_REQ_PROCEDURES, "PROCEDURE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_PROCEDURES, "PROCEDURE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_PROCEDURES, "PROCEDURE_NAME", TEXT_NULL},
    {QEL_REQ_PROCEDURES, "NUM_INPUT_PARAMS", NUMBER_NULL},
    {QEL_REQ_PROCEDURES, "NUM_OUTPUT_PARAMS", NUMBER_NULL},
    {QEL_REQ_PROCEDURES, "NUM_RESULT_SETS", NUMBER_NULL},
    {QEL_REQ_PROCEDURES, "REMARKS", TEXT_NULL | NOT_NULL_ZERO},
    {QEL_REQ_PROCEDURES, "PROCEDURE_TYPE", NUMBER_NULL},

    {QEL_REQ_PROCEDURECOLUMNS, "PROCEDURE_QUALIFIER", TEXT_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "PROCEDURE_OWNER", TEXT_NULL | QUOTE},
    {QEL_REQ_PROCEDURECOLUMNS, "PROCEDURE_NAME", TEXT_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "COLUMN_NAME", TEXT_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "COLUMN_TYPE", NUMBER_NULL},
    // DATA_TYPE has none: -1 is a type (LONGVARCHAR), never a missing value.
    {QEL_REQ_PROCEDURECOLUMNS, "TYPE_NAME", TEXT_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "PRECISION", NUMBER_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "LENGTH", NUMBER_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "SCALE", NUMBER_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "RADIX", NUMBER_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "NULLABLE", NUMBER_NULL},
    {QEL_REQ_PROCEDURECOLUMNS, "REMARKS", TEXT_NULL},
};

// The tests of column n (from 1) of origin's rows.
unsigned TestsOf(int origin, int n) {
  const QelCatColumn *col = QelCatalogColumn(origin, n - 1);
  if (col == nullptr) return 0;
  for (const CellTests &cell : Cells)
    if (cell.origin == origin && strcmp(cell.name, col->name) == 0) return cell.tests;
  return 0;
}

// The value of row slot r in the column named name of the statement's
// catalog result (no column: col stays null).
Value CellOf(IfxStmtSlot &stmt, int r, const char *name) {
  const int n = QelCatalogPosition(stmt.Origin, name);
  if (n < 1 || n > stmt.NbCols || static_cast<size_t>(n) > stmt.Columns.size()) return Value{};
  return Value{&stmt.Columns[static_cast<size_t>(n - 1)], r};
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

// DATA_TYPE and the columns it decodes into: TYPE_NAME, PRECISION, LENGTH,
// SCALE and, in the column list, RADIX and NULLABLE.
void DecodeType(IfxStmtSlot &stmt, int r) {
  const bool columnList = stmt.Origin == QEL_REQ_COLUMNS;
  const Value dataType = CellOf(stmt, r, "DATA_TYPE"), typeName = CellOf(stmt, r, "TYPE_NAME"),
              precision = CellOf(stmt, r, "PRECISION"), length = CellOf(stmt, r, "LENGTH"),
              scale = CellOf(stmt, r, "SCALE"), radix = CellOf(stmt, r, "RADIX"),
              nullable = CellOf(stmt, r, "NULLABLE");
  if (!dataType.col || !typeName.col || !precision.col || !length.col || !scale.col ||
      (columnList && (!radix.col || !nullable.col)))
    return;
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
        radix.makeNull();
      else
        radix.setInteger(e.radix);
    }
  }
  if (columnList) nullable.setInteger((delivered & SQLNONULL) ? 0 : 1);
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
    if (tests & TABLE_TYPE) {
      const Value tabid = CellOf(stmt, r, "REMARKS");
      if (tabid.col) TableType(v, tabid);
    }
    if (tests & ALWAYS_NULL) v.makeNull();
    if ((tests & COLLATION) && !v.null() && v.isText()) {
      if (v.text().rfind('N', 0) == 0) v.makeNull();
      v.at()[std::min<size_t>(1, v.room() - 1)] = '\0';
    }
    if (tests & TYPE_DECODING) DecodeType(stmt, r);
    if ((tests & NOT_NULL_ZERO) && !v.null()) v.ind() = 0;
    if ((tests & QUOTE) && v.isText())
      QelNormal(v.ind(), reinterpret_cast<char *>(v.at()), v.room());
  }
}
