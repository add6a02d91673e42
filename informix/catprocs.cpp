// Catalog requests on stored procedures: procedures (1030) and procedure
// columns (1031), and the pattern match of the column names (QelStrMeta).
//
// The engine keeps no list of a procedure's parameters: the procedure
// columns come from the head of each procedure's source text (CREATE
// PROCEDURE name ( parameters ) [RETURNING types];), read piece by piece
// from SYSPROCBODY and parsed here, one constant row per parameter or
// returned value.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

#include "catalog.h"
#include "qelhandlers.h"
#include "translate.h"

// Returns 1 when text matches pattern and 0 otherwise: '_' stands for any one character, '%' for
// any run including none, and a backslash makes the next character literal. The fixed part before
// the first '%' is compared here, and the rest is matched by recursion. For example, "return_1"
// against "ret%1" matches "ret", then tries each '1' in "urn_1" and matches at the last one.
int QelStrMeta(const char *text, const char *pattern) {
  const char *t = text, *p = pattern;
  while (*p != '\0' && *p != '%') {
    // Text shorter than the fixed part of the pattern fails.
    if (*t == '\0') return 0;
    if (*p == '\\') {
      if (*++p == '\0') return 0; // a lone backslash at the end matches nothing
      // An escaped character must equal the text exactly, so "\_" matches only an underscore.
      if (*p != *t) return 0;
    } else if (*p != '_' && *p != *t) {
      return 0;
    }
    p++, t++;
  }
  // With no percent sign left, the lengths must also agree, so "ab" does not match "abc".
  if (*p == '\0') return *t == '\0' ? 1 : 0;
  // A trailing percent sign matches whatever is left, even nothing.
  if (p[1] == '\0') return 1;
  p++;
  // Underscores right after a percent sign consume nothing.
  while (*p == '_') p++;
  if (*p == '\0') return 1;
  // Consecutive percent signs act as one: the same text is matched again from the second one.
  if (*p == '%') return QelStrMeta(t, p);
  // The first character after the percent sign that must appear literally; for an escape it is the
  // escaped character, while p still points at the backslash so the recursion checks the escape
  // again.
  const char literal = *p == '\\' ? p[1] : *p;
  if (literal == '\0') return 0;
  // Each place in the rest of the text that holds that literal is tried as the start of the
  // remaining pattern, so "%a%" can succeed at a later 'a' after an earlier one fails.
  for (const char *at = strchr(t, literal); at != nullptr; at = strchr(at + 1, literal))
    if (QelStrMeta(at, p)) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Procedures (1030).

void QelReqProcedures(CSHandle c, int s, char *qualifier, char *owner, char *procedure) {
  // Answers the procedure list with one catalog statement, or with a refusal or an empty result
  // when the qualifier cannot be used.
  CSIfTracePrintTrace("QelReqProcedures() => QelReqPrepare()\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), procedure = IfxArg(procedure);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  // A qualifier given while QelIsOnLine is 0 is refused with S1C00 before any statement runs.
  if (qualifier[0] != '\0' && QelIsOnLine == 0) {
    IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
    return;
  }
  // A qualifier that IfxIsName rejects gives an empty result of the same eight columns: TABID = -1
  // selects nothing, but the select list fixes the shape.
  if (qualifier[0] != '\0' && !IfxIsName(qualifier)) {
    IfxRunCatalog(c, s,
                  "SELECT '(null)', '(null)', '(null)', 0, -1, -1, '(null)', 0 FROM "
                  "INFORMIX.SYSTABLES WHERE TABID = -1",
                  QEL_REQ_PROCEDURES);
    return;
  }
  const std::string q = IfxPrefix(qualifier);
  // NUMARGS becomes the input count and the two -1 values become NULL in the row rewriting for
  // this origin. The remarks come from the first 'D' piece of SYSPROCBODY, and OUTER keeps
  // procedures that lack one. An empty procedure pattern becomes "%".
  std::string text = "SELECT " + IfxQualifierColumn(qualifier) +
                     ", P.OWNER, P.PROCNAME, P.NUMARGS, -1, -1, B.DATA, 0 FROM OUTER " + q +
                     "INFORMIX.SYSPROCBODY B, " + q + "INFORMIX.SYSPROCEDURES P WHERE P.PROCNAME" +
                     IfxLike(procedure[0] != '\0' ? procedure : "%") +
                     " AND B.PROCID =  P.PROCID AND B.DATAKEY = 'D' AND B.SEQNO = 1";
  // The owner filter is added only when an owner was given.
  if (owner[0] != '\0') text += " AND OWNER" + IfxLike(owner);
  text += " ORDER BY 1, 2, 3";
  IfxRunCatalog(c, s, text, QEL_REQ_PROCEDURES);
}

// ---------------------------------------------------------------------------
// Procedure columns (1031).

namespace {

// What one parameter or returned value is reported as.  An item sets only
// what its type sets; the rest carries over from the item before.
struct Item {
  // columnType is 1 for a parameter, 3 for a returned value and 2 for the parameters the code
  // marks that way. A -1 in precision, length, scale or radix becomes NULL when the row is sent.
  int columnType = 0, dataType = 0;
  std::string typeName;
  int precision = 0, length = 0, scale = 0, radix = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks one procedure's source with pos_, which only moves forward except where a look-ahead is
// undone, and writes each item's description into the caller's Item before reporting it.
class HeadParser {
public:
  HeadParser(const std::string &source, const char *pattern, Item &item)
      : text_(source), pattern_(pattern), item_(item) {}

  // Reads the head of the procedure name's source; for each item whose
  // name matches the pattern, calls row(name, item).  LIKE items are
  // described by like(table, column, item): false ends the request.
  template <class Row, class Like> bool Parse(const std::string &name, Row row, Like like);

private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Reading past the end yields '\0', so the tests can look at the next character without their
  // own bounds check.
  char At() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) pos_++;
  }
  // A keyword test, case-blind, as a prefix of the text at the position.
  bool Keyword(const std::string &word) {
    // Only a prefix is tested, so "INT" also matches the start of "INTEGER"; the order of
    // TypeWords depends on this.
    if (text_.size() - pos_ < word.size() ||
        strncasecmp(text_.c_str() + pos_, word.c_str(), word.size()) != 0)
      return false;
    pos_ += word.size();
    return true;
  }
  // To the end of the item: past the next "," outside quotes and
  // parentheses, or to the ")" (parameters) or ";" (RETURNING list) that
  // ends the list.
  void EndOfItem() {
    // depth keeps a comma inside "DECIMAL(8,2)" from ending the item, and quote keeps a comma or
    // parenthesis inside a quoted string from counting.
    int depth = 0;
    char quote = '\0';
    for (; !AtEnd(); pos_++) {
      const char ch = text_[pos_];
      if (quote != '\0') {
        if (ch == quote) quote = '\0';
        continue;
      }
      if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '(') {
        depth++;
      } else if (ch == ')') {
        // In the parameter list an unmatched ')' ends the list and is left unconsumed, so Parse
        // sees it next.
        if (depth == 0 && parameters_) return;
        if (depth > 0) depth--;
      } else if (depth == 0 && ch == ';' && !parameters_) {
        return;
      } else if (depth == 0 && ch == ',') {
        // The comma is consumed, so the next item starts after it.
        pos_++;
        return;
      }
    }
  }
  void TypeKeyword();
  void Reference();

  // Held by reference: the source string and the Item must outlive the parser.
  const std::string &text_;
  const char *pattern_;
  Item &item_;
  size_t pos_ = 0;
  // True until the parameter list's closing parenthesis; then false for the RETURNING list.
  bool parameters_ = true;
};

struct TypeWord {
  const char *word, *name;
  int dataType, precision, length, scale, radix; // -9: left as it was
};
constexpr int Keep = -9;

// Because Keyword matches prefixes, each longer word comes before any word that starts it:
// CHARACTER before CHAR, DATETIME before DATE, DECIMAL before DEC, INTEGER and INTERVAL before
// INT. The DATETIME and INTERVAL rows have no name because their name is set after the qualifier
// is read.
const TypeWord TypeWords[] = {
    {"CHARACTER", "char", 1, 1, 1, -1, -1},
    {"CHAR", "char", 1, 1, 1, -1, -1},
    {"DATETIME", nullptr, 11, Keep, Keep, Keep, -1},
    {"DATE", "date", 9, 10, 6, -1, -1},
    {"DECIMAL", "decimal", 2, 16, 18, 0, 10},
    {"DEC", "decimal", 2, 16, 18, 0, 10},
    {"NUMERIC", "decimal", 2, 16, 18, 0, 10},
    {"FLOAT", "float", 8, 15, 8, -1, 2},
    {"DOUBLE", "float", 8, 15, 8, -1, 2},
    {"INTEGER", "integer", 4, 15, 4, -1, -1},
    {"INTERVAL", nullptr, 11, Keep, Keep, Keep, -1},
    {"INT", "integer", 4, 15, 4, -1, -1},
    {"MONEY", "money", 2, 16, 18, 2, 10},
    {"SERIAL", "serial", 4, 15, 4, -1, -1},
    {"SMALLFLOAT", "smallfloat", 7, 7, 4, -1, 2},
    {"REAL", "smallfloat", 7, 7, 4, -1, 2},
    {"SMALLINT", "smallint", 5, 5, 2, -1, -1},
    {"VARCHAR", "varchar", 12, Keep, Keep, Keep, -1},
};

// Copies the value unless it is the Keep marker.
void Set(int &field, int value) {
  if (value != Keep) field = value;
}

// Takes the first row of TypeWords whose word begins the text, then reads an optional size in
// parentheses or an HOUR TO SECOND qualifier.
void HeadParser::TypeKeyword() {
  const TypeWord *found = nullptr;
  for (const TypeWord &w : TypeWords)
    if (Keyword(w.word)) {
      found = &w;
      break;
    }
  if (found == nullptr) {
    // A type word no row names (BOOLEAN, NCHAR, ...): reported by its word,
    // of no known ODBC type.
    const size_t start = pos_;
    while (!AtEnd() && isalnum(static_cast<unsigned char>(text_[pos_]))) pos_++;
    item_.typeName = text_.substr(start, pos_ - start);
    for (char &ch : item_.typeName) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    item_.dataType = 0;
    item_.precision = item_.length = item_.scale = item_.radix = -1;
    return;
  }
  // With no name in the row, the type name stays as it was, unless the datatype-11 step below sets
  // it.
  if (found->name != nullptr) item_.typeName = found->name;
  item_.dataType = found->dataType;
  Set(item_.precision, found->precision);
  Set(item_.length, found->length);
  Set(item_.scale, found->scale);
  Set(item_.radix, found->radix);
  // The nine characters after DOUBLE are skipped as the word PRECISION without being compared.
  if (strcmp(found->word, "DOUBLE") == 0) {
    SkipBlanks();
    pos_ = std::min(text_.size(), pos_ + 9); // PRECISION
  }
  SkipBlanks();
  // For example, "CHAR(20)" gives precision 20, no scale part so scale 0, then the switch sets
  // length 20 and scale -1; "DECIMAL(8,2)" gives precision 8, scale 2 and keeps length 18 from the
  // row.
  if (At() == '(') {
    pos_++;
    SkipBlanks();
    item_.precision = atoi(text_.c_str() + pos_);
    while (!AtEnd() && !IsBlank(At()) && At() != ',' && At() != ')') pos_++;
    if (At() == ')') {
      item_.scale = 0;
    } else {
      // Skips the character that ended the precision, a comma or a blank.
      if (!AtEnd()) pos_++;
      item_.scale = atoi(text_.c_str() + pos_);
      while (!AtEnd() && !IsBlank(At()) && At() != ')') pos_++;
    }
    if (!AtEnd()) pos_++;
    SkipBlanks();
    // A size in parentheses overrides the row's values, so the length is set again here by type.
    switch (item_.dataType) {
    case 1:
    case 12:
      item_.length = item_.precision;
      item_.scale = -1;
      break;
    case 2:
      if (item_.length == 0) item_.length = 18;
      break;
    case 4: item_.length = 8; break;
    case 8: item_.length = 15; break;
    default: break;
    }
  } else {
    // Without parentheses the text is tested for "HOUR TO SECOND"; if HOUR is not there, the
    // position returns to where the test began.
    const size_t at = pos_;
    bool hour = Keyword("HOUR");
    SkipBlanks();
    bool to = hour && Keyword("TO");
    SkipBlanks();
    // "DATETIME HOUR TO SECOND" becomes type 10 with precision 8 and length 6. Any other qualifier
    // such as "YEAR TO DAY" leaves type 11, which the step below describes in a single fixed form.
    if (to && Keyword("SECOND")) {
      item_.dataType = 10;
      item_.typeName = "datetime hour to second";
      item_.precision = 8;
      item_.length = 6;
      item_.scale = -1;
    } else if (to) {
      while (!AtEnd() && !IsBlank(At()) && At() != ',' && At() != ')') pos_++;
    } else {
      pos_ = at;
    }
  }
  // Every item still of type 11, an INTERVAL included, gets the year-to-fraction(5) description.
  if (item_.dataType == 11) {
    item_.typeName = "datetime year to fraction(5)";
    item_.precision = item_.length = 26;
    item_.scale = 6;
  }
}

void HeadParser::Reference() {
  while (!AtEnd() && isalpha(static_cast<unsigned char>(At()))) pos_++; // REFERENCES
  SkipBlanks();
  const bool byte = Keyword("BYTE");
  // Anything other than BYTE is taken as TEXT, and four characters are skipped without being
  // checked.
  if (!byte) pos_ = std::min(text_.size(), pos_ + 4);
  item_.typeName = byte ? "byte" : "text";
  item_.dataType = byte ? -4 : -1;
  item_.precision = item_.length = 2147483647;
  item_.scale = item_.radix = -1;
}

// Returns false only when like fails. Every other way of stopping, including text it cannot
// follow, returns true and keeps the rows already reported.
template <class Row, class Like>
bool HeadParser::Parse(const std::string &name, Row row, Like like) {
  SkipBlanks();
  if (!Keyword("CREATE")) return true;
  SkipBlanks();
  if (!Keyword("PROCEDURE")) return true;
  SkipBlanks();
  // An empty procedure name never matches, so no rows come from its source.
  if (name.empty() || !Keyword(name)) return true;
  SkipBlanks();
  if (At() != '(') return true;
  pos_++;
  int returned = 0;
  for (;;) {
    SkipBlanks();
    // The closing parenthesis either ends the head or, when RETURNING follows, starts the list of
    // returned values.
    if (parameters_ && At() == ')') {
      pos_++;
      SkipBlanks();
      if (AtEnd() || At() == ';' || !Keyword("RETURNING")) return true;
      parameters_ = false;
      continue;
    }
    if (AtEnd() || (!parameters_ && At() == ';')) return true;
    std::string itemName;
    if (!parameters_) {
      // Returned values have no names in the head. The count is raised before the pattern test, so
      // filtered values keep their positions: the second one is always return_2.
      itemName = "return_" + std::to_string(++returned);
    } else {
      // A parameter name runs to the first blank, and pos_++ then steps past that blank.
      const size_t start = pos_;
      while (!AtEnd() && !IsBlank(At())) pos_++;
      if (AtEnd()) return true;
      itemName = text_.substr(start, pos_ - start);
      pos_++;
    }
    // An empty pattern keeps every item; an item that does not match is skipped up to its end.
    if (pattern_[0] != '\0' && QelStrMeta(itemName.c_str(), pattern_) == 0) {
      EndOfItem();
      continue;
    }
    SkipBlanks();
    item_.columnType = parameters_ ? 1 : 3;
    // For "LIKE table.column", the table runs to the next dot anywhere in the rest of the source;
    // with no dot left, parsing stops.
    if (Keyword("LIKE")) {
      SkipBlanks();
      const size_t dot = text_.find('.', pos_);
      if (dot == std::string::npos) return true;
      const std::string table = text_.substr(pos_, dot - pos_);
      pos_ = dot + 1;
      SkipBlanks();
      const size_t start = pos_;
      while (!AtEnd() && !IsBlank(At()) && At() != ',' && At() != ')' && At() != ';') pos_++;
      if (!like(table, text_.substr(start, pos_ - start), parameters_, item_)) return false;
    } else if (Keyword("REFERENCE")) {
      // A REFERENCE parameter is column type 2; a returned value stays 3.
      item_.columnType = parameters_ ? 2 : 3;
      Reference();
    } else {
      TypeKeyword();
    }
    // The Item is reported once this item's type has been read; fields the type left alone keep
    // their earlier values.
    row(itemName, item_);
    // When the description stops at the end of the list, that end is left for the loop; otherwise
    // the rest of the item is skipped.
    if (At() != ')' && At() != ';') EndOfItem();
  }
}

// The description of a LIKE item from its column's COLTYPE and COLLENGTH.
void DescribeColumn(int coltype, int collength, bool parameter, Item &item) {
  // For DECIMAL and MONEY the high byte is the precision and the low byte the scale. For example,
  // 0x0802 gives precision 8, length 10 and scale 2.
  const int hi = (collength >> 8) & 0xff, lo = collength & 0xff;
  auto set = [&](const char *name, int dataType, int precision, int length, int scale, int radix) {
    item.typeName = name;
    item.dataType = dataType;
    item.precision = precision;
    item.length = length;
    item.scale = scale;
    item.radix = radix;
  };
  // Only the low four bits pick the type, so flags in the higher bits do not change the
  // description.
  switch (coltype & 0x0f) {
  case SQLCHAR: set("char", 1, collength, collength, -1, -1); break;
  case SQLSMINT: set("smallint", 5, 5, 2, -1, -1); break;
  case SQLINT: set("integer", 4, 15, 4, -1, -1); break;
  case SQLFLOAT: set("float", 8, 15, 8, -1, 2); break;
  case SQLSMFLOAT: set("real", 7, 7, 4, -1, 2); break;
  case SQLDECIMAL: set("decimal", 2, hi, hi + 2, lo, 10); break;
  case SQLSERIAL: set("serial", 4, 15, 4, -1, -1); break;
  case SQLDATE: set("date", 9, 10, 6, -1, -1); break;
  case SQLMONEY: set("money", 2, hi, hi + 2, lo, 10); break;
  case SQLDTIME:
  case SQLINTERVAL:
    // Bits 4 to 7 of the length hold the first unit of the qualifier and bits 0 to 3 hold the
    // last.
    if (((collength >> 4) & 0x0f) == TU_HOUR && (collength & 0x0f) == TU_SECOND)
      set("datetime hour to second", 10, 8, 6, -1, -1);
    else
      set((coltype & 0x0f) == SQLDTIME ? "datetime year to fraction(5)"
                                       : "interval year to fraction(5)",
          11, 26, 26, 6, -1);
    break;
  case SQLBYTES: set("byte", -4, 2147483647, 2147483647, -1, -1); break;
  case SQLTEXT:
    set("text", -1, 2147483647, 2147483647, -1, -1);
    // A TEXT or VARCHAR parameter is reported as column type 2.
    if (parameter) item.columnType = 2;
    break;
  case SQLVCHAR:
    set("varchar", 12, collength, collength, -1, -1);
    if (parameter) item.columnType = 2;
    break;
  default: // the engine's null type, and codes no type has
    set("", 0, -1, -1, -1, -1);
    break;
  }
}

} // namespace

void QelReqProcedureColumns(CSHandle c, int s, char *qualifier, char *owner, char *procedure,
                            char *column) {
  // Answers the procedure-column list. It first finds matching procedure ids, then reads each
  // procedure's source and builds one constant SELECT per reported item, and finally runs them
  // joined with UNION ALL.
  CSIfTracePrintTrace("QelReqProcedureColumns() => QelReqPrepare()\n");
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), procedure = IfxArg(procedure);
  column = IfxArg(column);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  if (qualifier[0] != '\0' && QelIsOnLine == 0) {
    IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
    return;
  }
  // An unusable qualifier gives the empty thirteen-column result without reading the catalog.
  const bool usable = qualifier[0] == '\0' || IfxIsName(qualifier);
  const std::string q = usable ? IfxPrefix(qualifier) : "";
  const std::string empty = "SELECT '', '', '', '', 0, 0, '', 0, 0, 0, 0, 0, '' FROM " + q +
                            "INFORMIX.SYSTABLES WHERE TABID = -1";
  if (!usable) {
    IfxRunCatalog(c, s, empty, QEL_REQ_PROCEDURECOLUMNS);
    return;
  }
  // Refuses the request as a DBMS error, passing the engine's code.
  auto failed = [&](int code) { IfxCatalogRefuse(c, s, QEL_DBMS_ERROR, QEL_S1000, code); };
  const std::string tables =
      " FROM " + q + "INFORMIX.SYSPROCBODY B, " + q +
      "INFORMIX.SYSPROCEDURES P WHERE ( B.DATAKEY = 'T' AND P.PROCID = B.PROCID )";
  // Each procedure gives a header row, with 0 in the sequence column and its piece count, and one
  // row per piece. Ordering by owner, name and sequence keeps each group together and its pieces
  // in order.
  std::string first = "SELECT 0, P.PROCNAME, P.OWNER, count(*), ''" + tables;
  std::string second =
      " GROUP BY P.PROCNAME, P.OWNER UNION ALL SELECT B.SEQNO, P.PROCNAME, P.OWNER, 0, B.DATA" +
      tables;
  // The owner and procedure patterns are first resolved to a list of PROCIDs, and both halves of
  // the union are limited to that list.
  if (owner[0] != '\0' || procedure[0] != '\0') {
    std::string filter = "SELECT PROCID FROM " + q + "INFORMIX.SYSPROCEDURES WHERE ";
    if (owner[0] != '\0') filter += "OWNER" + IfxLike(owner);
    if (owner[0] != '\0' && procedure[0] != '\0') filter += " AND ";
    if (procedure[0] != '\0') filter += "PROCNAME" + IfxLike(procedure);
    std::string ids;
    if (int code = IfxPrepareLookup("reqpc1", filter); code != 0) return failed(code);
    esql::declare("curpc1", "reqpc1");
    esql::open("curpc1");
    // Any nonzero sqlcode, the end of the rows or an error, ends the list.
    for (;;) {
      int32_t id = 0;
      IfxInto into;
      into.Int4(&id);
      esql::fetch_into("curpc1", into.vars.data(), 1);
      if (sqlca.sqlcode != 0) break;
      ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    esql::close("curpc1");
    // With no match, the list holds just -1, so the IN clause stays well formed.
    const std::string in = " AND B.PROCID IN (" + (ids.empty() ? "-1" : ids) + ")";
    first += in;
    second += in;
  }
  first += second + " ORDER BY 3, 2, 1";
  if (int code = IfxPrepareLookup("reqpc2", first); code != 0) return failed(code);
  esql::declare("curpc2", "reqpc2");
  esql::open("curpc2");

  const std::string qualifierColumn = IfxQualifierColumn(qualifier);
  std::string result;
  Item item;
  // Each piece of the source is fetched blank-padded to its 256
  // characters: a blank that ends a piece is part of the source.
  int32_t seq = 0, count = 0;
  char name[19] = {}, procOwner[9] = {}, data[257] = {};
  IfxInto into;
  into.Int4(&seq).Text(name, sizeof name).Text(procOwner, sizeof procOwner).Int4(&count);
  into.vars.push_back({CCHARTYPE, static_cast<int16_t>(sizeof data), data, nullptr, nullptr});
  bool ok = true;
  // Each outer fetch reads a header row, and the inner loop then reads its pieces, as many as the
  // count says.
  for (;;) {
    esql::fetch_into("curpc2", into.vars.data(), static_cast<int>(into.vars.size()));
    if (sqlca.sqlcode != 0) break;
    const std::string procName = name, procedureOwner = procOwner;
    const int32_t pieces = count; // the text rows overwrite it
    std::string source;
    // A failed piece fetch ends the source early; the partial text is still parsed, and the next
    // outer fetch ends the loop.
    for (int32_t i = 0; i < pieces; i++) {
      esql::fetch_into("curpc2", into.vars.data(), static_cast<int>(into.vars.size()));
      if (sqlca.sqlcode != 0) break;
      source += data;
    }
    // Adds one SELECT of constants per item; the last two columns are always NULLABLE 2 and the
    // "(null)" text that becomes a NULL REMARKS.
    auto row = [&](const std::string &itemName, const Item &k) {
      if (!result.empty()) result += " UNION ALL ";
      result += "SELECT " + qualifierColumn + ", " + IfxLiteral(procedureOwner) + ", " +
                IfxLiteral(procName) + ", " + IfxLiteral(itemName) + ", " +
                std::to_string(k.columnType) + ", " + std::to_string(k.dataType) + ", " +
                IfxLiteral(k.typeName) + ", " + std::to_string(k.precision) + ", " +
                std::to_string(k.length) + ", " + std::to_string(k.scale) + ", " +
                std::to_string(k.radix) + ", 2, '(null)' FROM INFORMIX.SYSTABLES WHERE TABID = 1";
    };
    // Describes a LIKE item by the column's COLTYPE and COLLENGTH, looking up the table by name
    // only. A column that is not found is described as the null type.
    auto like = [&](const std::string &table, const std::string &col, bool parameter, Item &k) {
      const std::string text = "SELECT COLTYPE, COLLENGTH FROM " + q +
                               "INFORMIX.SYSCOLUMNS WHERE TABID = ( SELECT TABID FROM " + q +
                               "INFORMIX.SYSTABLES WHERE TABNAME = " + IfxLiteral(table) +
                               " )      AND COLNAME = " + IfxLiteral(col);
      if (int code = IfxPrepareLookup("reqpc3", text); code != 0) {
        failed(code);
        return false;
      }
      int16_t coltype = 0, collength = 0;
      IfxInto found;
      found.Int2(&coltype).Int2(&collength);
      if (IfxFetchOne("reqpc3", "curpc3", found) == 0)
        DescribeColumn(coltype, static_cast<uint16_t>(collength), parameter, k);
      else
        DescribeColumn(SQLNULL, 0, parameter, k);
      return true;
    };
    // The same Item is used for every procedure, so values can carry from one procedure's last
    // item to the next.
    HeadParser parser(source, column, item);
    // The failure was already reported through failed, so nothing more is sent.
    if (!parser.Parse(procName, row, like)) {
      ok = false;
      break;
    }
  }
  esql::close("curpc2");
  // When no item was reported, the empty result gives the client the column shape with no rows.
  if (ok) IfxRunCatalog(c, s, result.empty() ? empty : result, QEL_REQ_PROCEDURECOLUMNS);
}
