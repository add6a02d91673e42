// Oracle's description of a declared column type, and describe.
#include "dbcore.h"
#include "dbschema.h"
#include "oradict_int.h"

namespace {

// Size, and display width, of a VARCHAR2 whose declaration gives no positive length, including an
// unknown or empty type name.
constexpr int MaxVarchar = 4000;

// Exact, case-sensitive comparison, so a name only matches as parseDeclType spells it.
bool oneOf(const std::string &n, std::initializer_list<const char *> names) {
  for (const char *x : names)
    if (n == x) return true;
  return false;
}

} // namespace

// The name picks the Oracle type; a name matched by no branch, an empty declaration among them,
// ends as VARCHAR2(4000).
OraColumnDesc OraTypeFromDecl(std::string_view decl) {
  dbc::DeclType d = dbc::parseDeclType(decl);
  const std::string &n = d.name;
  OraColumnDesc c;
  // The first argument is used only when present and positive: CHAR(10) gives size and display 10,
  // while CHAR or CHAR(0) falls back to dflt, 1.
  auto sized = [&](int type, long dflt) {
    c.type = type;
    c.size = c.display = static_cast<int>(d.nargs >= 1 && d.arg1 > 0 ? d.arg1 : dflt);
  };
  // A precision without a scale marks a binary FLOAT precision, kept with scale -127; a scale
  // without a precision takes precision 38. Display is precision plus 2, so NUMBER(5,2) displays
  // as 7 and a zero precision as 40.
  auto number = [&](int precision, bool hasPrecision, int scale, bool hasScale) {
    c.type = ORA_NUMBER;
    c.size = 22;
    c.hasPrecision = hasPrecision;
    c.hasScale = hasScale;
    if (hasPrecision && !hasScale) {
      c.precision = precision; // a binary FLOAT precision
      c.scale = -127;
    } else if (hasPrecision || hasScale) {
      c.precision = hasPrecision ? precision : 38;
      c.scale = scale;
    }
    c.display = c.precision ? c.precision + 2 : 40;
  };
  if (oneOf(n, {"NUMBER", "NUMERIC", "DECIMAL", "DEC", "NUM"})) {
    // A negative first argument stands for "*": NUMBER(*, 2) has scale 2 and, through number,
    // precision 38.
    int scale = d.nargs == 2 ? static_cast<int>(d.arg2) : 0;
    if (d.nargs == 0)
      number(0, false, 0, false);
    else if (d.arg1 < 0)
      number(0, false, scale, true); // NUMBER(*, s)
    else
      number(static_cast<int>(d.arg1), true, scale, true);
  } else if (oneOf(n, {"INTEGER", "INT", "SMALLINT"})) {
    // Integer types become NUMBER(38, 0), displayed as 40.
    number(0, false, 0, true);
  } else if (n == "FLOAT") {
    // FLOAT with no positive precision takes 126 binary digits.
    number(d.nargs >= 1 && d.arg1 > 0 ? static_cast<int>(d.arg1) : 126, true, 0, false);
  } else if (n == "REAL") {
    number(63, true, 0, false);
  } else if (oneOf(n, {"DOUBLE PRECISION", "DOUBLE"})) {
    number(126, true, 0, false);
  } else if (oneOf(n, {"CHAR", "CHARACTER", "NCHAR"})) {
    sized(ORA_CHAR, 1);
  } else if (n == "DATE") {
    c.type = ORA_DATE;
    c.size = 7;
    c.display = 9;
  } else if (oneOf(n, {"LONG", "LONG TEXT", "LONG VARCHAR", "CLOB"})) {
    c.type = ORA_LONG;
  } else if (oneOf(n, {"LONG RAW", "BLOB"})) {
    c.type = ORA_LONGRAW;
  } else if (n == "RAW") {
    sized(ORA_RAW, 1);
  } else if (n == "ROWID") {
    c.type = ORA_ROWID;
    c.size = c.display = 18;
  } else if (n == "MLSLABEL") {
    sized(ORA_MLSLABEL, 255);
  } else {
    // VARCHAR2, VARCHAR, NVARCHAR2, TEXT, CHARACTER VARYING, none or unknown.
    sized(ORA_VARCHAR2, MaxVarchar);
  }
  return c;
}

// Holds only for a decimal precision in 1..38 with a scale in 0..127, so FLOAT's scale -127 and
// negative scales fail.
bool OraNumberScaled(const OraColumnDesc &d) {
  return d.type == ORA_NUMBER && d.precision > 0 && d.precision <= 38 && d.scale >= 0 &&
         d.scale <= 127;
}

// True when the integer digits fit in 18: NUMBER(10,0) gives 10, while NUMBER(20,-2) gives 22 and
// INTEGER gives 38, both failing.
bool OraNumberWhole(const OraColumnDesc &d) {
  return d.type == ORA_NUMBER && d.precision > 0 && d.scale != -127 && d.scale <= 0 &&
         d.precision - d.scale <= 18;
}

// Dictionary tables are stored with the prefix "SYS.", matched case-sensitively at position 0
// only.
bool OraDictionaryTable(std::string_view stored) { return stored.rfind("SYS.", 0) == 0; }

// A plain column reference describes as its declared type, with its NOT
// NULL; an item the adaptation described keeps that description.
OraColumnDesc OraDescribe(sqlite3_stmt *stmt, const OraAdapted &a, int i) {
  // An item the adaptation described wins over anything SQLite reports for that index.
  if (i >= 0 && static_cast<size_t>(i) < a.items.size()) return a.items[static_cast<size_t>(i)];
  const char *decl = sqlite3_column_decltype(stmt, i);
  OraColumnDesc d = OraTypeFromDecl(decl ? decl : "");
  const char *name = sqlite3_column_name(stmt, i);
  d.name = AsciiUpper(name ? name : "");
  // NOT NULL of a plain column reference.
  const char *dbn = sqlite3_column_database_name(stmt, i);
  const char *tab = sqlite3_column_table_name(stmt, i);
  const char *col = sqlite3_column_origin_name(stmt, i);
  oradict::TableColumn found;
  // nullok is cleared only when SQLite names the database, table and column of origin, that is,
  // for a plain column reference; expressions keep the description's default.
  if (dbn && tab && col &&
      oradict::FindTableColumn(sqlite3_db_handle(stmt), dbn, tab, col, &found) && found.notnull)
    d.nullok = 0;
  return d;
}

namespace oradict {

// Reports whether the column exists. A null out only tests existence. When SQLite's table metadata
// fails, as for a view, the column list is searched with ASCII case ignored.
bool FindTableColumn(sqlite3 *db, const std::string &schema, const std::string &table,
                     const std::string &column, TableColumn *out) {
  const char *decl = nullptr;
  int notnull = 0;
  if (sqlite3_table_column_metadata(db, schema.empty() ? "main" : schema.c_str(), table.c_str(),
                                    column.c_str(), &decl, nullptr, &notnull, nullptr,
                                    nullptr) != SQLITE_OK) {
    // SQLite gives no metadata of a view's columns; its column list does,
    // with the declared type of each plain column reference.
    std::vector<dbc::SchemaColumn> cols;
    if (!dbc::readColumns(db, schema, table, cols).ok()) return false;
    for (const dbc::SchemaColumn &col : cols)
      if (AsciiUpper(col.name) == AsciiUpper(column)) {
        if (out == nullptr) return true;
        *out = TableColumn{col.type, col.notNull, col.type.empty()};
        // A computed column: the type the dictionary keeps for it.
        if (out->decl.empty() && schema.empty())
          out->decl = QueryText(db,
                                "SELECT decl FROM \"SYS.VIEWCOL$\" WHERE view = ?1 AND "
                                "\"col#\" = ?2",
                                {table, std::to_string(col.cid + 1)});
        return true;
      }
    return false;
  }
  if (out != nullptr) {
    out->decl = decl != nullptr ? decl : "";
    out->notnull = notnull != 0;
  }
  return true;
}
} // namespace oradict
