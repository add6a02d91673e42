// Catalog requests: tables (1018), columns (1003), type information
// (1012), special columns (1016) and statistics (1017), with the pieces
// every catalog request shares (catalog.h).
//
// Each request writes one SELECT over the engine's system catalog (or a
// UNION of constant rows), prepares it on the client's statement with the
// request code as origin and executes it: the client fetches the rows, and
// the fetch rewrites them by that origin (catrows.cpp).
#include "catalog.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "dbcore.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "translate.h"

// ---------------------------------------------------------------------------
// Shared pieces.

char *IfxArg(char *text) {
  // Every null argument of one request gets this same writable buffer. Its first byte is cleared
  // on each call because the request then edits its arguments in place (QelUp, QelDelSlash,
  // QelUnNormal).
  static char none[1];
  none[0] = '\0';
  return text != nullptr ? text : none;
}

std::string IfxLiteral(std::string_view text) { return dbc::quoteLiteral(text); }

// Two forms are accepted. One is a double-quoted name with at least one character inside and no
// inner quote: "\"a\"" passes, "\"\"" does not. The other is a bare run of letters, digits, '_',
// '#' and '$'. Callers paste names that pass this check into statement text without quoting them.
bool IfxIsName(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '"')
    return text.size() > 2 && text.back() == '"' &&
           text.substr(1, text.size() - 2).find('"') == std::string_view::npos;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '#' || c == '$';
    if (!ok) return false;
  }
  return true;
}

// "stores" becomes "stores:", so that "stores:INFORMIX.SYSTABLES" reads another database's
// catalog. An empty or null qualifier leaves the current database.
std::string IfxPrefix(const char *qualifier) {
  return qualifier != nullptr && qualifier[0] != '\0' ? std::string(qualifier) + ":" : "";
}

// On an engine that is not OnLine (SE or unknown), the qualifier column is the literal '(null)'.
// Otherwise it is the given qualifier, or CurQualif when none is given, as a literal.
std::string IfxQualifierColumn(const char *qualifier) {
  if (QelIsOnLine != 1) return "'(null)'";
  return IfxLiteral(qualifier != nullptr && qualifier[0] != '\0' ? qualifier : CurQualif.c_str());
}

// The backslash is declared as the LIKE escape, so a client's "\_" or "\%" matches the character
// itself rather than acting as a wildcard.
std::string IfxLike(const char *pattern) {
  return " LIKE " + IfxLiteral(pattern) + " ESCAPE \"\\\"";
}

// Each builder appends one host variable in select-list order and returns the object for chaining.
// The buffers are written at fetch time, so they must outlive every fetch through these vars.
IfxInto &IfxInto::Text(char *buffer, int size) {
  vars.push_back({CSTRINGTYPE, static_cast<int16_t>(size), buffer, nullptr, nullptr});
  return *this;
}
IfxInto &IfxInto::Int4(int32_t *value) {
  vars.push_back({CLONGTYPE, 4, reinterpret_cast<char *>(value), nullptr, nullptr});
  return *this;
}
IfxInto &IfxInto::Int2(int16_t *value) {
  vars.push_back({CSHORTTYPE, 2, reinterpret_cast<char *>(value), nullptr, nullptr});
  return *this;
}

// The text is traced, then prepared under the statement name req. The result is the engine's
// sqlcode, 0 on success.
int IfxPrepareLookup(const char *req, const std::string &text) {
  CSIfTracePrintTrace("%s\n", text.c_str());
  esql::prepare(req, text);
  return sqlca.sqlcode;
}

// The status is read right after the fetch, before the close replaces sqlca. It is 0 for a row and
// 100 when the query gave none.
int IfxFetchOne(const char *req, const char *cur, IfxInto &into) {
  esql::declare(cur, req);
  esql::open(cur);
  esql::fetch_into(cur, into.vars.data(), static_cast<int>(into.vars.size()));
  const int code = sqlca.sqlcode;
  esql::close(cur);
  return code;
}

// The fetch runs only after a successful prepare, so the result is the first non-zero status of
// the two steps.
int IfxLookup(const char *req, const char *cur, const std::string &text, IfxInto &into) {
  const int code = IfxPrepareLookup(req, text);
  return code != 0 ? code : IfxFetchOne(req, cur, into);
}

// When QelStatementOr finds no statement for s, nothing more is done here. Otherwise the error
// triple is stored and the request is answered as a failed execute-direct, with the client's
// handle.
void IfxCatalogRefuse(CSHandle c, int s, short component, short index, int native) {
  auto answer = [&](int h) { QelAnswerFailure(c, QEL_REQ_EXECDIRECT, h, 1, 1); };
  IfxStmtSlot *stmt = QelStatementOr(IfxStmt, s, answer);
  if (stmt == nullptr) return;
  QelSetError(component, index, native);
  answer(stmt->ClientHandle);
}

void IfxRunCatalog(CSHandle c, int s, const std::string &text, int origin) {
  QelRunCatalogText(c, s, text, origin);
}

// Owner and table are compared with '=', not LIKE. A database that is not a plain name gives -1
// before any engine call, as does a failed lookup.
int32_t QelGetTabID(const char *table, const char *database, const char *owner, char *type) {
  if (type != nullptr) *type = '\0';
  if (database[0] != '\0' && !IfxIsName(database)) return -1;
  const std::string prefix = IfxPrefix(database);
  std::string text = "SELECT  TABID, TABTYPE FROM  " + prefix +
                     "INFORMIX.SYSTABLES WHERE  TABNAME = " + IfxLiteral(table);
  if (owner[0] != '\0') text += " AND OWNER = " + IfxLiteral(owner);
  int32_t tabid = -1;
  // One type letter and its NUL.
  char letter[2] = {};
  IfxInto into;
  into.Int4(&tabid).Text(letter, sizeof letter);
  if (IfxLookup("req7", "cur7", text, into) != 0) tabid = -1;
  // A chain of synonyms is followed to its table, but not for ever.
  for (int step = 0; tabid != -1 && letter[0] == 'S'; step++) {
    // After 16 hops, which also covers a cycle such as A naming B and B naming A, the lookup gives
    // up with -1.
    if (step == 16) {
      tabid = -1;
      break;
    }
    text = "SELECT  TA.TABID, TA.TABTYPE FROM  " + prefix + "INFORMIX.SYSTABLES TA, " + prefix +
           "INFORMIX.SYSSYNTABLE SY WHERE  SY.TABID = " + std::to_string(tabid) +
           " AND TA.TABID = SY.BTABID";
    if (IfxLookup("req2", "cur2", text, into) != 0) tabid = -1;
  }
  // This is the type of the final table reached, not of the name asked for.
  if (type != nullptr) *type = tabid == -1 ? '\0' : letter[0];
  return tabid;
}

int QelRowidIsPossible(const char *table, const char *database, const char *owner) {
  // Every name goes into the text unquoted, so any name that fails IfxIsName means 0 without an
  // engine call.
  if (!IfxIsName(table) || (database[0] != '\0' && !IfxIsName(database)) ||
      (owner[0] != '\0' && !IfxIsName(owner)))
    return 0;
  std::string text = "SELECT rowid FROM " + IfxPrefix(database);
  if (owner[0] != '\0') text += std::string(owner) + ".";
  text += table;
  // A table or view whose SELECT of rowid cannot be prepared or opened gives 0. A fetch giving a
  // row, or 100 for an empty table, gives 1.
  if (IfxPrepareLookup("req8", text) != 0) return 0;
  esql::declare("cur8", "req8");
  esql::open("cur8");
  if (sqlca.sqlcode != 0) return 0;
  int32_t rowid = 0;
  IfxInto into;
  into.Int4(&rowid);
  esql::fetch_into("cur8", into.vars.data(), 1);
  const int code = sqlca.sqlcode;
  esql::close("cur8");
  return code == 0 || code == 100 ? 1 : 0;
}

namespace {

// The qualifier refused on an engine that is not OnLine.
bool RefusedOnSE(CSHandle c, int s, const char *qualifier) {
  // The caller must return when this gives true, because the failure has already been answered.
  if (qualifier[0] == '\0' || QelIsOnLine == 1) return false;
  IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
  return true;
}

// A qualifier the engine would not read as a database name.
bool BadQualifier(const char *qualifier) { return qualifier[0] != '\0' && !IfxIsName(qualifier); }

// ---------------------------------------------------------------------------
// Tables (1018).

const char TablesEmpty[] = "SELECT '(null)', '(null)', '(null)', '(null)', '(null)' FROM "
                           "INFORMIX.SYSTABLES WHERE TABID=-1";

// Each database name from sqgetdbs (at most 128, within a 2048-byte area) becomes one constant
// row. The SYSTABLES row with TABID 1 serves as a one-row source. With SE, a failure or no
// database, the text is the column-shaped select that yields nothing.
std::string QualifierList() {
  if (QelIsOnLine != 1) return TablesEmpty;
  char area[2048];
  char *names[128];
  int count = 0;
  if (sqgetdbs(&count, names, 128, area, sizeof area) < 0 || count <= 0) return TablesEmpty;
  std::string text;
  for (int i = 0; i < count; i++) {
    if (i > 0) text += " UNION ALL ";
    text += "SELECT " + IfxLiteral(names[i]) +
            ", '(null)', '(null)', '(null)', '(null)' FROM INFORMIX.SYSTABLES WHERE TABID=1";
  }
  return text;
}

bool IsTypeBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// The type conditions of a table list: " WHERE ( ... )" or nothing.
std::string IfxTableTypeConditions(std::string_view types) {
  // With no types, all four kinds are listed. The group is left without its closing parenthesis,
  // which QelReqTables adds after any non-empty group.
  if (types.empty())
    return " WHERE ( TABTYPE = \"V\" OR TABTYPE = \"T\" OR TABTYPE = \"S\" OR TABTYPE = \"O\"";
  std::string group;
  size_t i = 0;
  const size_t n = types.size();
  for (;;) {
    while (i < n && IsTypeBlank(types[i])) i++;
    if (i >= n) break;
    std::string item;
    // A quoted item runs to the next quote. An unclosed one takes the rest of the text.
    if (types[i] == '\'') {
      const size_t end = types.find('\'', i + 1);
      const size_t stop = end == std::string_view::npos ? n : end;
      item = types.substr(i + 1, stop - i - 1);
      i = end == std::string_view::npos ? n : end + 1;
    } else {
      // A bare item ends at a comma or a blank. The exception is a blank after a prefix of
      // "SYSTEM", so "SYSTEM TABLE, VIEW" gives "SYSTEM TABLE" and then "VIEW". The result is "
      // WHERE ( (TABTYPE = \"T\" AND TABID < 99) OR TABTYPE = \"V\"".
      while (i < n && types[i] != ',') {
        if (IsTypeBlank(types[i])) {
          // SYSTEM TABLE is one item.
          const bool system = !item.empty() && item.size() <= 6 &&
                              std::string_view("SYSTEM").substr(0, item.size()) == item;
          if (!system) break;
        }
        item += types[i++];
      }
    }
    while (i < n && IsTypeBlank(types[i])) i++;
    if (i < n && types[i] == ',') i++;
    // Any item not recognised below, such as "SYS TABLE" or "ALIAS", selects TABTYPE "O".
    const char *condition = "TABTYPE = \"O\"";
    if (item == "VIEW")
      condition = "TABTYPE = \"V\"";
    else if (item == "TABLE")
      condition = "(TABTYPE = \"T\" AND TABID > 99)";
    else if (item == "SYNONYM")
      condition = "TABTYPE = \"S\"";
    else if (item == "SYSTEM TABLE")
      condition = "(TABTYPE = \"T\" AND TABID < 99)";
    group += group.empty() ? " WHERE ( " : " OR ";
    group += condition;
  }
  return group;
}

void QelReqTables(CSHandle c, int s, char *qualifier, char *owner, char *table, char *types) {
  CSIfTracePrintTrace("QelReqTables() ==> QelReqPrepare\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), table = IfxArg(table);
  types = IfxArg(types);
  // Upper-casing the types lets "view" match the item names compared below.
  QelUp(types);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  std::string text;
  // A qualifier of "%" with owner and table empty asks for the list of databases.
  if (strcmp(qualifier, "%") == 0 && owner[0] == '\0' && table[0] == '\0') {
    text = QualifierList();
  } else if (qualifier[0] == '\0' && strcmp(owner, "%") == 0 && table[0] == '\0') {
    text = "SELECT DISTINCT '(null)', OWNER, '(null)', '(null)', '(null)'   FROM "
           "INFORMIX.SYSTABLES WHERE TABID=1 OR TABID > 99 ORDER BY 2";
  } else if (qualifier[0] == '\0' && owner[0] == '\0' && strcmp(types, "%") == 0) {
    for (const char *type : {"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}) {
      if (!text.empty()) text += " UNION ALL ";
      text += std::string("SELECT '(null)', '(null)', '(null)', '") + type +
              "', '(null)'   FROM INFORMIX.SYSTABLES WHERE TABID=1";
    }
  } else {
    if (RefusedOnSE(c, s, qualifier)) return;
    if (BadQualifier(qualifier)) {
      // A qualifier the engine would not read as a name gives an empty result of the same shape,
      // not an error.
      text = TablesEmpty;
    } else {
      text = "SELECT " + IfxQualifierColumn(qualifier) + ", OWNER, TABNAME, TABTYPE, TABID FROM " +
             IfxPrefix(qualifier) + "INFORMIX.SYSTABLES";
      const std::string group = IfxTableTypeConditions(types);
      text += group;
      if (!group.empty()) text += " )";
      // This tracks whether the text has a WHERE yet, so each later filter gets the right keyword.
      bool where = group.empty();
      if (owner[0] != '\0') {
        text += std::string(where ? " WHERE " : " AND ") + "OWNER" + IfxLike(owner);
        where = false;
      }
      if (table[0] != '\0')
        text += std::string(where ? " WHERE " : " AND ") + "TABNAME" + IfxLike(table);
      // Results are ordered by kind, then qualifier, owner and name.
      text += " ORDER BY 4, 1, 2, 3";
    }
  }
  IfxRunCatalog(c, s, text, QEL_REQ_TABLES);
}

// ---------------------------------------------------------------------------
// Columns (1003).

void QelReqColumns(CSHandle c, int s, char *qualifier, char *owner, char *table, char *column) {
  CSIfTracePrintTrace("QelReqColumns() => QelReqPrepare()\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), table = IfxArg(table);
  column = IfxArg(column);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  if (RefusedOnSE(c, s, qualifier)) return;
  // With a bad qualifier the prefix is dropped and TA.TABID = -1 is added to both halves. The rows
  // vanish but the column shape stays.
  std::string q = IfxPrefix(qualifier);
  std::string first = IfxQualifierColumn(qualifier);
  if (BadQualifier(qualifier)) q.clear(), first = "'(null)'";
  // This literal reserves a 28-character column in each row for the row rewrite done by origin.
  const char placeholder[] = "'xxxxxxxxxxxxxxxxxxxxxxxxxxxx'";
  std::string text = "SELECT  " + first + ", OWNER, TABNAME, COLNAME, COLTYPE, " + placeholder +
                     ",  COLLENGTH, COLLENGTH, COLLENGTH, COLLENGTH, COLTYPE, COLNO FROM  " + q +
                     "INFORMIX.SYSCOLUMNS CO, " + q +
                     "INFORMIX.SYSTABLES TA WHERE  TA.TABID = "
                     "CO.TABID";
  if (BadQualifier(qualifier)) text += " AND TA.TABID = -1";
  if (owner[0] != '\0') text += " AND OWNER" + IfxLike(owner);
  if (table[0] != '\0') text += " AND TABNAME" + IfxLike(table);
  if (column[0] != '\0') text += " AND COLNAME" + IfxLike(column);
  // The second half gives the base table's columns under each synonym's owner and name. The
  // filters therefore apply to the synonym (TA), not to the base table.
  text += " UNION ALL SELECT  " + first + ", TA.OWNER, TA.TABNAME, COLNAME, COLTYPE,   " +
          placeholder + ", COLLENGTH, COLLENGTH, COLLENGTH,   COLLENGTH, COLTYPE, COLNO FROM  " +
          q + "INFORMIX.SYSSYNTABLE SY,   " + q + "INFORMIX.SYSTABLES TA,   " + q +
          "INFORMIX.SYSCOLUMNS CO WHERE  TA.TABID = SY.TABID AND   CO.TABID = SY.BTABID";
  if (BadQualifier(qualifier)) text += " AND TA.TABID = -1";
  if (owner[0] != '\0') text += " AND TA.OWNER" + IfxLike(owner);
  if (table[0] != '\0') text += " AND TA.TABNAME" + IfxLike(table);
  if (column[0] != '\0') text += " AND COLNAME" + IfxLike(column);
  // Column 12 is COLNO, so the columns of each table come in their defined order.
  text += " ORDER BY 1, 2, 3, 12";
  IfxRunCatalog(c, s, text, QEL_REQ_COLUMNS);
}

// ---------------------------------------------------------------------------
// Type information (1012).

namespace {

enum Engines { BOTH, ONLINE, SE };

// Rows are kept in SQL-type order. Engines marks rows that only OnLine or only SE has, such as
// CHAR's two maximum lengths.
struct TypeRow {
  short type;
  Engines engines;
  const char *text; // nullptr: the money row
};

const TypeRow TypeRows[] = {
    {-4, ONLINE, "SELECT 'byte',-4,2147483647,'\"','\"','(null)',1,0,3,-1,0,-1,'byte',-1,-1"},
    {-1, ONLINE, "SELECT 'text',-1,2147483647,'\"','\"','(null)',1,1,3,-1,0,-1,'text',-1,-1"},
    {1, ONLINE, "SELECT 'char',1,32767,'\"','\"','max length',1,1,3,-1,0,-1,'char',-1,-1"},
    {1, SE, "SELECT 'char',1,32511,'\"','\"','max length',1,1,3,-1,0,-1,'char',-1,-1"},
    {2, BOTH,
     "SELECT 'decimal',2,32,'(null)','(null)','precision,scale',1,0,3,0,0,0,'decimal',0,32"},
    {2, BOTH, nullptr},
    {4, BOTH, "SELECT 'integer',4,10,'(null)','(null)','(null)',1,0,3,0,0,0,'integer',-1,-1"},
    {4, BOTH, "SELECT 'serial',4,10,'(null)','(null)','(null)',1,0,3,0,0,1,'serial',-1,-1"},
    {5, BOTH, "SELECT 'smallint',5,5,'(null)','(null)','(null)',1,0,3,0,0,0,'smallint',-1,-1"},
    {7, BOTH, "SELECT 'smallfloat',7,7,'(null)','(null)','(null)',1,0,3,0,0,0,'smallfloat',-1,-1"},
    {8, BOTH, "SELECT 'float',8,15,'(null)','(null)','(null)',1,0,3,0,0,0,'float',-1,-1"},
    {9, BOTH, "SELECT 'date',9,10,'\"','\"','(null)',1,0,3,-1,0,-1,'date',-1,-1"},
    {10, BOTH,
     "SELECT 'datetime hour to second',10,8,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime hour to "
     "second',-1,-1"},
    {11, BOTH,
     "SELECT 'datetime year to fraction(5)',11,26,'\"','\"','(null)',1,0,3,-1,0,-1,'datetime year "
     "to fraction(5)',6,6"},
    {12, ONLINE, "SELECT 'varchar',12,255,'\"','\"','max length',1,1,3,-1,0,-1,'varchar',-1,-1"},
};

// The money row is built at run time because its literal prefix comes from prefixmoney. Before the
// first connect that prefix is empty and the row gets '(null)'.
std::string MoneyRow() {
  const std::string prefix =
      prefixmoney.empty() ? std::string("'(null)'") : IfxLiteral(prefixmoney);
  return "SELECT 'money',2,32," + prefix + ",'(null)','precision,scale',1,0,3,0,1,0,'money',0,32";
}

} // namespace

void QelReqGetTypeInfo(CSHandle c, int s, short sqlType) {
  CSIfTracePrintTrace("QelReqGetTypeInfo() => QelReqPrepare()\n");
  const bool online = QelIsOnLine == 1;
  std::string text;
  for (const TypeRow &row : TypeRows) {
    // An sqlType of 0 takes every row. Otherwise only rows of that type are taken: 2 gives both
    // decimal and money.
    if (sqlType != 0 && sqlType != row.type) continue;
    if ((row.engines == ONLINE && !online) || (row.engines == SE && online)) continue;
    if (!text.empty()) text += " UNION ALL ";
    text += row.text != nullptr ? std::string(row.text) : MoneyRow();
    text += " FROM INFORMIX.SYSTABLES WHERE TABID = 1";
  }
  // No row matched, for example type 12 (varchar) on SE. The columns are then sent with no row.
  if (text.empty())
    text = "SELECT '(null)',-1,-1,'(null)','(null)','(null)',-1,-1,-1,-1,-1,-1,'(null)',-1,-1 FROM "
           "INFORMIX.SYSTABLES WHERE TABID = -1";
  IfxRunCatalog(c, s, text, QEL_REQ_GETTYPEINFO);
}

// ---------------------------------------------------------------------------
// Special columns (1016).

namespace {

const char Placeholder[] = "'xxxxxxxxxxxxxxxxxxxxxxxxxxxx'";

// A tabid of -1 gives the rowid row's shape with no row.
std::string RowidText(const std::string &q, int32_t tabid) {
  return std::string("SELECT  2, 'rowid', 2, ") + Placeholder + ", 10, 4, 0, 2 FROM  " + q +
         "INFORMIX.SYSTABLES WHERE  TABID = " + std::to_string(tabid);
}

// The index's part numbers (absolute values: a DESC part is stored
// negative), "ABS(ID.PART1), ..." up to the engine's count of parts.
std::string PartList(const char *alias) {
  // SE indexes have 8 parts; OnLine and an unknown engine get 16.
  const int parts = QelIsOnLine == 0 ? 8 : 16;
  std::string list;
  for (int k = 1; k <= parts; k++)
    list += std::string(k > 1 ? ", " : "") + "ABS(" + alias + "PART" + std::to_string(k) + ")";
  return list;
}

// Every column of index name, as rows of the special columns.
std::string KeyColumnsText(const std::string &q, int32_t tabid, const std::string &index,
                           bool notNull) {
  // The columns whose number is any part of the named index. With notNull, only COLTYPE values
  // above 255 are kept, the NOT NULL flag being added at 256.
  std::string text = std::string("SELECT  2, COLNAME, COLTYPE, ") + Placeholder +
                     ", COLLENGTH, 0, 0, 1 FROM  " + q +
                     "INFORMIX.SYSCOLUMNS CO WHERE  CO.TABID = " + std::to_string(tabid) +
                     " AND  EXISTS ( SELECT 1\t\tFROM " + q +
                     "INFORMIX.SYSINDEXES ID\t\tWHERE ID.IDXNAME = " + IfxLiteral(index) +
                     " AND CO.COLNO IN ( " + PartList("ID.") + " ) )";
  if (notNull) text += " AND CO.COLTYPE > 255";
  return text;
}

} // namespace

void QelReqSpecialColumns(CSHandle c, int s, short kind, char *qualifier, char *owner, char *table,
                          short, short nullable) {
  CSIfTracePrintTrace("QelReqSpecialColumns() => QelReqPrepare()\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), table = IfxArg(table);
  QelDelSlash(qualifier);
  if (RefusedOnSE(c, s, qualifier)) return;
  QelUnNormal(owner);
  const std::string q = BadQualifier(qualifier) ? "" : IfxPrefix(qualifier);
  // Only kind 1 is answered with rows. Any other kind, or a bad qualifier, gets the empty rowid
  // shape.
  if (kind != 1 || BadQualifier(qualifier)) {
    IfxRunCatalog(c, s, RowidText(q, -1), QEL_REQ_SPECIALCOLUMNS);
    return;
  }
  // A nullable of 0 limits every candidate below to NOT NULL columns.
  const bool notNull = nullable == 0;
  const char *notNullTail = notNull ? " AND  CO.COLTYPE > 255" : "";
  char type = '\0';
  // The chosen set is the first non-empty of: the primary key, the SERIAL columns, a unique index,
  // and the rowid.
  int32_t tabid = QelGetTabID(table, qualifier, owner, &type);
  const std::string id = std::to_string(tabid);
  std::string text;

  // The primary key.
  char index[20] = {};
  int32_t coltype = 0;
  IfxInto into;
  into.Text(index, sizeof index).Int4(&coltype);
  std::string lookup =
      "SELECT  ST.IDXNAME, CO.COLTYPE FROM  " + q + "INFORMIX.SYSCONSTRAINTS ST, " + q +
      "INFORMIX.SYSCOLUMNS CO WHERE  ST.CONSTRTYPE = 'P' AND  ST.TABID = " + id +
      " AND  CO.TABID = " + id + " AND  CO.COLNO IN ( SELECT ABS(PART1)\t\tFROM " + q +
      "INFORMIX.SYSINDEXES ID\t\tWHERE ID.IDXNAME = ST.IDXNAME )" + notNullTail;
  // The primary key is used only when the lookup gives a row with a non-empty index name.
  if (IfxLookup("req3", "cur3", lookup, into) == 0 && index[0] != '\0')
    text = KeyColumnsText(q, tabid, index, notNull);

  // SERIAL columns.
  const std::string serial = notNull ? "= 262" : "IN ( 262, 6 )";
  if (text.empty()) {
    int32_t count = 0;
    IfxInto counted;
    counted.Int4(&count);
    lookup = "SELECT  COUNT(*) FROM  " + q + "INFORMIX.SYSCOLUMNS WHERE  TABID = " + id +
             " AND COLTYPE " + serial;
    if (IfxLookup("req4", "cur4", lookup, counted) != 0) count = 0;
    if (count > 0)
      text = std::string("SELECT  2, COLNAME, COLTYPE, ") + Placeholder +
             ", COLLENGTH, 0, 0, 1 FROM  " + q + "INFORMIX.SYSCOLUMNS WHERE  TABID = " + id +
             " AND COLTYPE " + serial;
  }

  // A unique index: the first whose first column is NOT NULL, else the
  // last one read.
  if (text.empty()) {
    lookup = "SELECT  ID.IDXNAME, CO.COLTYPE FROM  " + q + "INFORMIX.SYSINDEXES ID, " + q +
             "INFORMIX.SYSCOLUMNS CO WHERE  ID.IDXTYPE = 'U' AND  ID.TABID = " + id +
             " AND  CO.TABID = " + id + " AND  CO.COLNO = ABS(ID.PART1)" + notNullTail;
    std::string chosen;
    if (IfxPrepareLookup("req5", lookup) == 0) {
      esql::declare("cur5", "req5");
      esql::open("cur5");
      for (;;) {
        // The name is cleared before each fetch so that no earlier row's name remains in it.
        index[0] = '\0';
        esql::fetch_into("cur5", into.vars.data(), static_cast<int>(into.vars.size()));
        if (sqlca.sqlcode != 0) break;
        chosen = index;
        // Each row read replaces the choice. The scan stops at the first index whose first column
        // is NOT NULL, so without one the last row read wins.
        if (coltype >= 256) break;
      }
      esql::close("cur5");
    }
    if (!chosen.empty()) text = KeyColumnsText(q, tabid, chosen, notNull);
  }

  // The rowid.
  if (text.empty()) {
    // A view whose rowid cannot be selected gets -1, and then no row.
    if (type == 'V' && QelRowidIsPossible(table, qualifier, owner) == 0) tabid = -1;
    text = RowidText(q, tabid);
  }
  IfxRunCatalog(c, s, text, QEL_REQ_SPECIALCOLUMNS);
}

// ---------------------------------------------------------------------------
// Statistics (1017).

void QelReqStatistic(CSHandle c, int s, char *qualifier, char *owner, char *table, short unique,
                     short accuracy) {
  CSIfTracePrintTrace("QelReqStatistic() => QelReqPrepare()\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), table = IfxArg(table);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  if (RefusedOnSE(c, s, qualifier)) return;
  const std::string q = IfxPrefix(qualifier);
  // The empty shape of the statistics result. A bad qualifier contributes no prefix to it.
  const std::string empty = "SELECT  'xx', 'xx', 'xx', 0, 'xx', 'xx', 0, 0, 'xx', 'x', 0, 0, 'xx'  "
                            "FROM " +
                            std::string(BadQualifier(qualifier) ? "" : q) +
                            "INFORMIX.SYSTABLES WHERE TABID=-1";
  if (BadQualifier(qualifier)) {
    IfxRunCatalog(c, s, empty, QEL_REQ_STATISTICS);
    return;
  }
  const int32_t tabid = QelGetTabID(table, qualifier, owner, nullptr);
  if (tabid == -1) {
    IfxRunCatalog(c, s, empty, QEL_REQ_STATISTICS);
    return;
  }
  // With an accuracy of 1, the statistics are refreshed first. The statement carries no database
  // prefix, so a qualifier other than the current database is refused.
  if (accuracy == 1) {
    if (qualifier[0] != '\0' && CurQualif != qualifier) {
      IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
      return;
    }
    // Owner and table are pasted unquoted into UPDATE STATISTICS. Names that are not plain give
    // the empty result instead.
    if (!IfxIsName(table) || (owner[0] != '\0' && !IfxIsName(owner))) {
      IfxRunCatalog(c, s, empty, QEL_REQ_STATISTICS);
      return;
    }
    std::string update = "UPDATE STATISTICS FOR TABLE ";
    if (owner[0] != '\0') update += std::string(owner) + ".";
    update += table;
    CSIfTracePrintTrace("%s\n", update.c_str());
    esql::execute_immediate(update);
  }
  const std::string id = std::to_string(tabid);
  const std::string qualifierColumn =
      IfxLiteral(qualifier[0] != '\0' ? qualifier : CurQualif.c_str());
  const std::string tableName = IfxLiteral(table);
  // The first row is the table's own statistics row, carrying NROWS as its cardinality.
  std::string text = "SELECT  " + qualifierColumn + ", OWNER, " + tableName +
                     ", -1, '(null)', '(null)', 0, -1, '(null)', 'N', NROWS,   -1, '(null)' "
                     "FROM  " +
                     q + "INFORMIX.SYSTABLES WHERE TABID = " + id;

  // The index list.
  const int parts = QelIsOnLine == 0 ? 8 : 16;
  std::string list;
  if (parts == 16)
    list = "SELECT ID.IDXNAME, ID.OWNER, ID.IDXTYPE, ID.CLUSTERED, ID.PART1, ID.PART2,        "
           "ID.PART3, ID.PART4, ID.PART5, ID.PART6, ID.PART7, ID.PART8, ID.PART9,        "
           "ID.PART10, ID.PART11, ID.PART12, ID.PART13, ID.PART14, ID.PART15,        ID.PART16, "
           "TA.OWNER FROM   " +
           q + "INFORMIX.SYSINDEXES ID, " + q + "INFORMIX.SYSTABLES TA WHERE  ID.TABID = " + id +
           " AND TA.TABID = " + id;
  else
    list = "SELECT ID.IDXNAME, ID.OWNER, ID.IDXTYPE, ID.CLUSTERED, ID.PART1, ID.PART2,        "
           "ID.PART3, ID.PART4, ID.PART5, ID.PART6, ID.PART7, ID.PART8,        TA.OWNER FROM   "
           "INFORMIX.SYSINDEXES ID, INFORMIX.SYSTABLES TA WHERE  ID.TABID = " +
           id + " AND TA.TABID = " + id;
  // A unique of 0 keeps only unique indexes.
  list += unique == 0 ? " AND ID.IDXTYPE = 'U' ORDER BY ID.IDXNAME" : " ORDER BY ID.IDXNAME";

  // The sizes take index names of up to 18 characters and owners of up to 8, each with its NUL.
  char name[19], indexOwner[9], idxtype[2], clustered[2], tableOwner[9];
  int16_t part[16];
  IfxInto into;
  into.Text(name, sizeof name).Text(indexOwner, sizeof indexOwner);
  into.Text(idxtype, sizeof idxtype).Text(clustered, sizeof clustered);
  // One short per part, so the host variables match the 8 or 16 PART columns of the list.
  for (int k = 0; k < parts; k++) into.Int2(&part[k]);
  into.Text(tableOwner, sizeof tableOwner);
  if (IfxPrepareLookup("req6", list) == 0) {
    esql::declare("cur6", "req6");
    esql::open("cur6");
    for (;;) {
      // The buffers are cleared before each fetch. The loop ends at the end of the rows (100) or
      // on an error.
      name[0] = indexOwner[0] = idxtype[0] = clustered[0] = tableOwner[0] = '\0';
      std::fill(std::begin(part), std::end(part), int16_t{0});
      esql::fetch_into("cur6", into.vars.data(), static_cast<int>(into.vars.size()));
      if (sqlca.sqlcode != 0) break;
      // The parts stop at the first zero. The position k + 1 becomes the column's sequence in the
      // index: parts {3, -5, 0} give column 3 ascending as 1 and column 5 descending as 2.
      for (int k = 0; k < parts && part[k] != 0; k++) {
        // A DESC part is stored negative.
        const int colno = std::abs(static_cast<int>(part[k]));
        // The index type is 0 for a unique index and 1 otherwise. The statistics type is 1 for a
        // clustered index and 3 otherwise. The column name is read from SYSCOLUMNS by number.
        text += " UNION ALL SELECT " + qualifierColumn + ", " + IfxLiteral(tableOwner) + ", " +
                tableName + ", " + (idxtype[0] == 'U' ? "0" : "1") + ", " + IfxLiteral(indexOwner) +
                ", " + IfxLiteral(name) + ", " + (clustered[0] == 'C' ? "1" : "3") + ", " +
                std::to_string(k + 1) + ", COLNAME, " + (part[k] < 0 ? "'D'" : "'A'") +
                ", -1, -1, '(null)' FROM " + q + "INFORMIX.SYSCOLUMNS WHERE TABID = " + id +
                " AND COLNO = " + std::to_string(colno);
      }
    }
    esql::close("cur6");
  }
  IfxRunCatalog(c, s, text, QEL_REQ_STATISTICS);
}
