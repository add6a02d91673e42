// The catalog result shapes and the step that runs a catalog text: see
// qelcatalog.h.
#include "qelcatalog.h"

#include <stdint.h>
#include <string.h>

#include "asciicase.h"
#include "qelerrors.h"
#include "qelhandlers.h"
#include "qelsenders.h"
#include "qelstmt.h"

namespace {

// Short names for the column kinds, used only to keep the tables below readable.
constexpr QelCatKind V30 = QEL_CAT_TEXT30, V70 = QEL_CAT_TEXT70, V128 = QEL_CAT_TEXT128,
                     N = QEL_CAT_NAME, VN = QEL_CAT_TEXTNAME, D128 = QEL_CAT_SIZE128,
                     D254 = QEL_CAT_SIZE254, S5 = QEL_CAT_SMALLINT, S10 = QEL_CAT_INTEGER,
                     C2 = QEL_CAT_CHAR2, TN = QEL_CAT_TYPENAME;

// Each table lists a result's columns in order: name, kind and whether the column may be NULL; a
// null name ends the table, and its kind and flag are never read.
const QelCatColumn CatTables[] = {{"TABLE_QUALIFIER", V30, true}, {"TABLE_OWNER", N, true},
                                  {"TABLE_NAME", N, true},        {"TABLE_TYPE", D128, true},
                                  {"REMARKS", D254, true},        {nullptr, V30, false}};

// Only table name, column name, data type, type name and NULLABLE are marked as never NULL; an
// agent's policy may change a flag in QelCatalogDescribe.
const QelCatColumn CatColumns[] = {{"TABLE_QUALIFIER", V30, true},
                                   {"TABLE_OWNER", N, true},
                                   {"TABLE_NAME", N, false},
                                   {"COLUMN_NAME", N, false},
                                   {"DATA_TYPE", S5, false},
                                   {"TYPE_NAME", TN, false},
                                   {"PRECISION", S10, true},
                                   {"LENGTH", S10, true},
                                   {"SCALE", S5, true},
                                   {"RADIX", S5, true},
                                   {"NULLABLE", S5, false},
                                   {"REMARKS", D254, true},
                                   {nullptr, V30, false}};

const QelCatColumn CatSpecial[] = {
    {"SCOPE", S5, true},      {"COLUMN_NAME", N, false},   {"DATA_TYPE", S5, false},
    {"TYPE_NAME", TN, false}, {"PRECISION", S10, true},    {"LENGTH", S10, true},
    {"SCALE", S5, true},      {"PSEUDO_COLUMN", S5, true}, {nullptr, V30, false}};

// Table and index names use the longer text-name kind here, unlike the plain name kind of TABLES
// and COLUMNS.
const QelCatColumn CatStatistics[] = {{"TABLE_QUALIFIER", V30, true},
                                      {"TABLE_OWNER", N, true},
                                      {"TABLE_NAME", VN, false},
                                      {"NON_UNIQUE", S5, true},
                                      {"INDEX_QUALIFIER", V30, true},
                                      {"INDEX_NAME", VN, true},
                                      {"TYPE", S5, false},
                                      {"SEQ_IN_INDEX", S5, true},
                                      {"COLUMN_NAME", VN, false},
                                      {"COLLATION", C2, true},
                                      {"CARDINALITY", S10, true},
                                      {"PAGES", S10, true},
                                      {"FILTER_CONDITION", V128, true},
                                      {nullptr, V30, false}};

// UNSIGNED_ATTRIBUT is spelled as it stands; QelCatalogPosition matches names exactly, so a lookup
// must use this spelling.
const QelCatColumn CatTypeInfo[] = {{"TYPE_NAME", TN, false},       {"DATA_TYPE", S5, false},
                                    {"PRECISION", S10, true},       {"LITERAL_PREFIX", V128, true},
                                    {"LITERAL_SUFFIX", V128, true}, {"CREATE_PARAMS", V128, true},
                                    {"NULLABLE", S5, false},        {"CASE_SENSITIVE", S5, false},
                                    {"SEARCHABLE", S5, false},      {"UNSIGNED_ATTRIBUT", S5, true},
                                    {"MONEY", S5, false},           {"AUTO_INCREMENT", S5, true},
                                    {"LOCAL_TYPE_NAME", TN, true},  {"MINIMUM_SCALE", S5, true},
                                    {"MAXIMUM_SCALE", S5, true},    {nullptr, V30, false}};

const QelCatColumn CatForeignKeys[] = {{"PKTABLE_QUALIFIER", V30, true},
                                       {"PKTABLE_OWNER", N, true},
                                       {"PKTABLE_NAME", VN, false},
                                       {"PKCOLUMN_NAME", N, false},
                                       {"FKTABLE_QUALIFIER", V30, true},
                                       {"FKTABLE_OWNER", N, true},
                                       {"FKTABLE_NAME", VN, false},
                                       {"FKCOLUMN_NAME", N, false},
                                       {"KEY_SEQ", S5, false},
                                       {"UPDATE_RULE", S5, true},
                                       {"DELETE_RULE", S5, true},
                                       {"FK_NAME", N, true},
                                       {"PK_NAME", N, true},
                                       {nullptr, V30, false}};

const QelCatColumn CatPrimaryKeys[] = {{"TABLE_QUALIFIER", V30, true}, {"TABLE_OWNER", N, true},
                                       {"TABLE_NAME", VN, false},      {"COLUMN_NAME", N, false},
                                       {"KEY_SEQ", S5, false},         {"PK_NAME", N, true},
                                       {nullptr, V30, false}};

const QelCatColumn CatProcedures[] = {{"PROCEDURE_QUALIFIER", V30, true},
                                      {"PROCEDURE_OWNER", N, true},
                                      {"PROCEDURE_NAME", V70, false},
                                      {"NUM_INPUT_PARAMS", S5, true},
                                      {"NUM_OUTPUT_PARAMS", S5, true},
                                      {"NUM_RESULT_SETS", S5, true},
                                      {"REMARKS", D254, true},
                                      {"PROCEDURE_TYPE", S5, true},
                                      {nullptr, V30, false}};

const QelCatColumn CatProcedureColumns[] = {{"PROCEDURE_QUALIFIER", V30, true},
                                            {"PROCEDURE_OWNER", N, true},
                                            {"PROCEDURE_NAME", V70, false},
                                            {"COLUMN_NAME", VN, false},
                                            {"COLUMN_TYPE", S5, false},
                                            {"DATA_TYPE", S5, false},
                                            {"TYPE_NAME", TN, false},
                                            {"PRECISION", S10, true},
                                            {"LENGTH", S10, true},
                                            {"SCALE", S5, true},
                                            {"RADIX", S5, true},
                                            {"NULLABLE", S5, false},
                                            {"REMARKS", D254, true},
                                            {nullptr, V30, false}};

// The request code picks the table; any other code gives null, which every caller below treats as
// not a catalog result.
const QelCatColumn *CatalogColumns(int origin) {
  switch (origin) {
  case QEL_REQ_TABLES: return CatTables;
  case QEL_REQ_COLUMNS: return CatColumns;
  case QEL_REQ_SPECIALCOLUMNS: return CatSpecial;
  case QEL_REQ_STATISTICS: return CatStatistics;
  case QEL_REQ_GETTYPEINFO: return CatTypeInfo;
  case QEL_REQ_FOREIGNKEYS: return CatForeignKeys;
  case QEL_REQ_PRIMARYKEYS: return CatPrimaryKeys;
  case QEL_REQ_PROCEDURES: return CatProcedures;
  case QEL_REQ_PROCEDURECOLUMNS: return CatProcedureColumns;
  default: return nullptr;
  }
}

} // namespace

bool QelIsCatalogOrigin(int origin) { return CatalogColumns(origin) != nullptr; }

// The walk stops at the end marker, so an index past the last column gives null rather than
// reading past the table.
const QelCatColumn *QelCatalogColumn(int origin, int index) {
  const QelCatColumn *list = CatalogColumns(origin);
  if (list == nullptr || index < 0) return nullptr;
  for (int i = 0; list[i].name != nullptr; i++)
    if (i == index) return &list[i];
  return nullptr;
}

// Positions count from 1, so 0 can mean an unknown origin or name; names compare case-sensitively,
// e.g. COLUMN_NAME in CatColumns gives 4.
int QelCatalogPosition(int origin, const char *name) {
  const QelCatColumn *list = CatalogColumns(origin);
  if (list == nullptr) return 0;
  for (int i = 0; list[i].name != nullptr; i++)
    if (strcmp(list[i].name, name) == 0) return i + 1;
  return 0;
}

// The changes list may be null and ends at an entry with a null name; every matching entry is
// applied in list order, so a later one wins. A nullable below 0 leaves the table's flag, and the
// lower-casing comes after, so a respelled name is lowered too.
bool QelCatalogDescribe(const QelCatPolicy &policy, int origin, int index, QelCatDescribed &out) {
  const QelCatColumn *col = QelCatalogColumn(origin, index);
  if (col == nullptr) return false;
  out.name = col->name;
  out.kind = col->kind;
  out.nullable = col->nullable;
  for (const QelCatChange *k = policy.changes; k != nullptr && k->name != nullptr; k++) {
    if (k->origin != origin || strcmp(k->name, col->name) != 0) continue;
    if (k->spelled != nullptr) out.name = k->spelled;
    if (k->nullable >= 0) out.nullable = k->nullable != 0;
  }
  if (policy.lowerCase) out.name = AsciiLower(out.name);
  return true;
}

// The size is checked below INT32_MAX first, so size + 1 fits the int the allocator takes.
void QelRunCatalogText(CSHandle c, int s, const std::string &text, int origin) {
  // Prepare takes over a copy of the text from CSOpaqueAlloc, releases it
  // and answers its own failures.
  char *owned = text.size() < INT32_MAX
                    ? static_cast<char *>(CSOpaqueAlloc(static_cast<int>(text.size()) + 1))
                    : nullptr;
  if (owned == nullptr) {
    // The failure is answered as an ExecDirect with the statement's client handle, or 0 when slot
    // s holds no statement.
    const QelStmtCommon *slot = QelStmtAt(s);
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    QelAnswerFailure(c, QEL_REQ_EXECDIRECT, slot ? slot->ClientHandle : 0, 0, 1);
    return;
  }
  // The copy includes the terminating NUL.
  memcpy(owned, text.c_str(), text.size() + 1);
  // Execute runs only when Prepare succeeded, as ExecDirect.
  if (QelReqPrepare(c, s, owned, origin)) QelReqExecute(c, s, QEL_REQ_EXECDIRECT);
}
