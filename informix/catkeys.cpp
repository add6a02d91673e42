// Catalog requests on keys: primary keys (1028) and foreign keys (1027).
//
// Both read the key's index parts through small look-ups of their own and
// write one SELECT whose rows name the key columns, one branch per key
// column: key_seq is the column's place in its key.  An index part stored
// negative (a DESC column) names the column of its absolute value.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "catalog.h"
#include "qelhandlers.h"
#include "translate.h"

namespace {

// Eight index parts are read on SE (QelIsOnLine 0) and sixteen otherwise; every part array below
// holds 16 entries, so both counts fit.
int PartCount() { return QelIsOnLine == 0 ? 8 : 16; }

// "PART1, PART2, ..." up to PART8 (SE) or PART16 (OnLine), with a run of
// blanks after PART<wide>.
std::string Parts(int wide = 0) {
  std::string list;
  for (int k = 1; k <= PartCount(); k++) {
    // The separator before PART<wide+1> is a comma and eight blanks. For example, Parts(8) on
    // OnLine gives "..., PART8,        PART9, ...". With wide 0, or on SE where k never reaches
    // wide+1, every separator is ", ".
    if (k > 1) list += k == wide + 1 ? ",        " : ", ";
    list += "PART" + std::to_string(k);
  }
  return list;
}

// The handler's own failure answer of a sub-query that could not be
// prepared: (4, 56, the engine's code).
void SubQueryFailed(CSHandle c, int s, int code) {
  IfxCatalogRefuse(c, s, QEL_DBMS_ERROR, QEL_S1000, code);
}

} // namespace

// ---------------------------------------------------------------------------
// Primary keys (1028).

void QelReqPrimaryKeys(CSHandle c, int s, char *qualifier, char *owner, char *table) {
  CSIfTracePrintTrace("QelReqPrimaryKeys() => QelReqPrepare()\n");
  // IfxArg replaces each argument the dispatcher left out with an empty text, so every later test
  // can read [0] directly.
  qualifier = IfxArg(qualifier), owner = IfxArg(owner), table = IfxArg(table);
  QelDelSlash(qualifier);
  QelUnNormal(owner);
  // A qualifier is refused on SE before any look-up runs; the answer is the agent error S1C00 with
  // native code 0.
  if (qualifier[0] != '\0' && QelIsOnLine == 0) {
    IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
    return;
  }
  // An unusable qualifier gets no prefix and a TABID of -1. The request then answers the
  // six-column empty form, read from the current database.
  const bool usable = qualifier[0] == '\0' || IfxIsName(qualifier);
  const std::string q = usable ? IfxPrefix(qualifier) : "";
  const std::string empty =
      "SELECT '', '', '', '', 0, '' FROM " + q + "INFORMIX.SYSTABLES WHERE TABID = -1";
  const int32_t tabid = usable ? QelGetTabID(table, qualifier, owner, nullptr) : -1;
  if (tabid < 0) {
    IfxRunCatalog(c, s, empty, QEL_REQ_PRIMARYKEYS);
    return;
  }
  const std::string id = std::to_string(tabid);
  std::string tableOwner = owner;
  // No owner was given, so it is read from SYSTABLES. The FETCH's code is ignored: when no row
  // comes back, the zeroed 9-byte buffer (8 characters and a NUL) leaves tableOwner empty.
  if (tableOwner.empty()) {
    char found[9] = {};
    IfxInto into;
    into.Text(found, sizeof found);
    const std::string text = "SELECT OWNER FROM " + q + "INFORMIX.SYSTABLES WHERE TABID = " + id;
    if (int code = IfxPrepareLookup("reqpk1", text); code != 0) {
      SubQueryFailed(c, s, code);
      return;
    }
    IfxFetchOne("reqpk1", "curpk1", into);
    tableOwner = found;
  }
  // Only PartCount() of the 16 parts are bound. On SE the last eight stay 0, and the zero ends the
  // branch loop below.
  char index[19] = {};
  int16_t part[16] = {};
  IfxInto into;
  into.Text(index, sizeof index);
  for (int k = 0; k < PartCount(); k++) into.Int2(&part[k]);
  const std::string text = "SELECT IDXNAME, " + Parts(8) + " FROM " + q +
                           "INFORMIX.SYSINDEXES WHERE IDXNAME IN ( SELECT IDXNAME FROM " + q +
                           "INFORMIX.SYSCONSTRAINTS WHERE TABID = " + id +
                           " AND CONSTRTYPE = 'P' )";
  if (int code = IfxPrepareLookup("reqpk2", text); code != 0) {
    SubQueryFailed(c, s, code);
    return;
  }
  // Only the first index of the 'P' constraint is read. A FETCH without a row (100), an error, or
  // a first part of 0 answers the empty form.
  if (IfxFetchOne("reqpk2", "curpk2", into) != 0 || part[0] == 0) {
    IfxRunCatalog(c, s, empty, QEL_REQ_PRIMARYKEYS);
    return;
  }
  // Each branch yields qualifier, owner, table, COLNAME, key_seq and the index name. For example,
  // parts {3, -5, 0} give two branches: key_seq 1 with COLNO = 3, and key_seq 2 with COLNO = 5.
  const std::string head = "SELECT " + IfxQualifierColumn(qualifier) + ", " +
                           IfxLiteral(tableOwner) + ", " + IfxLiteral(table) + ", COLNAME, ";
  std::string result;
  for (int k = 0; k < 16 && part[k] != 0; k++) {
    if (k > 0) result += " UNION ALL ";
    result += head + std::to_string(k + 1) + ", " + IfxLiteral(index) + " FROM " + q +
              "INFORMIX.SYSCOLUMNS WHERE TABID=" + id +
              " AND COLNO = " + std::to_string(std::abs(static_cast<int>(part[k])));
  }
  IfxRunCatalog(c, s, result, QEL_REQ_PRIMARYKEYS);
}

// ---------------------------------------------------------------------------
// Foreign keys (1027).

namespace {

// What the look-ups of one constraint read; every field is set afresh
// before each constraint, so nothing of the previous one is reported.
struct Constraint {
  // reftable receives PTABID, the referenced table. primary receives the CONSTRID of the
  // referenced key, which ReferencedKey looks up.
  int32_t constrid = 0, primary = 0, reftable = 0, foreignTable = 0;
  // Each rule is one letter plus its NUL.
  char updrule[2] = {}, delrule[2] = {};
  char foreignIndex[19] = {}, primaryIndex[19] = {};
  int16_t foreignPart[16] = {}, primaryPart[16] = {};
  char primaryName[19] = {}, primaryOwner[9] = {};
  char foreignName[19] = {}, foreignOwner[9] = {};
};

// The class collects one UNION ALL text over every constraint found. An outer cursor stays open
// while the inner look-ups run, so each step uses its own static req/cur names.
class ForeignKeys {
public:
  // The prefix is built once. qualifier_ is kept as a pointer, so the caller's argument must
  // outlive the object.
  ForeignKeys(CSHandle c, int s, const char *qualifier) : c_(c), s_(s), qualifier_(qualifier) {
    q_ = IfxPrefix(qualifier);
  }
  // Appends the constraints of the foreign table (referring to the primary
  // table when primaryId > 0); false after the request was answered.
  bool OfForeignTable(int32_t foreignId, int32_t primaryId);
  // Appends the constraints that refer to the primary table.
  bool ToPrimaryTable(int32_t primaryId);
  // text stays empty until the first branch, and the ORDER BY is appended only to a non-empty
  // text.
  std::string text;

private:
  // PREPARE req from text then one row into into: false (answered, the
  // outer cursor closed) when PREPARE fails.
  bool Run(const char *req, const char *cur, const std::string &sql, IfxInto &into,
           const char *outer);
  bool KeyParts(const char *req, const char *cur, Constraint &k, const char *outer);
  bool ReferencedKey(const char *req, const char *cur, Constraint &k, const char *outer);
  bool Names(const char *req, const char *cur, int32_t tabid, char *name, char *owner,
             const char *outer);
  void Branch(const Constraint &k, int32_t primaryId);

  CSHandle c_;
  int s_;
  const char *qualifier_;
  std::string q_;
};

// The FETCH's code is ignored. A look-up without a row leaves the Constraint's fields as they
// were, which is zero for a fresh Constraint.
bool ForeignKeys::Run(const char *req, const char *cur, const std::string &sql, IfxInto &into,
                      const char *outer) {
  if (int code = IfxPrepareLookup(req, sql); code != 0) {
    // The open outer cursor is closed before the refusal is sent.
    esql::close(outer);
    SubQueryFailed(c_, s_, code);
    return false;
  }
  IfxFetchOne(req, cur, into);
  return true;
}

// Fills foreignPart from the parts of the index named by k.foreignIndex.
bool ForeignKeys::KeyParts(const char *req, const char *cur, Constraint &k, const char *outer) {
  IfxInto into;
  for (int i = 0; i < PartCount(); i++) into.Int2(&k.foreignPart[i]);
  return Run(req, cur,
             "SELECT " + Parts(10) + " FROM   " + q_ +
                 "INFORMIX.SYSINDEXES WHERE  IDXNAME = " + IfxLiteral(k.foreignIndex),
             into, outer);
}

// Reads the index of the referenced key (constraint k.primary) into primaryIndex and primaryPart.
bool ForeignKeys::ReferencedKey(const char *req, const char *cur, Constraint &k,
                                const char *outer) {
  IfxInto into;
  into.Text(k.primaryIndex, sizeof k.primaryIndex);
  for (int i = 0; i < PartCount(); i++) into.Int2(&k.primaryPart[i]);
  return Run(req, cur,
             "SELECT IDXNAME, " + Parts() + " FROM " + q_ +
                 "INFORMIX.SYSINDEXES WHERE IDXNAME IN ( SELECT IDXNAME FROM " + q_ +
                 "INFORMIX.SYSCONSTRAINTS WHERE CONSTRID = " + std::to_string(k.primary) + " )",
             into, outer);
}

bool ForeignKeys::Names(const char *req, const char *cur, int32_t tabid, char *name, char *owner,
                        const char *outer) {
  IfxInto into;
  // 19 and 9 match the sizes of the name and owner fields of Constraint, which every caller
  // passes.
  into.Text(name, 19).Text(owner, 9);
  return Run(req, cur,
             "SELECT TABNAME, OWNER FROM " + q_ +
                 "INFORMIX.SYSTABLES WHERE TABID = " + std::to_string(tabid),
             into, outer);
}

// Adds one branch for each foreign part, pairing the i-th primary part with the i-th foreign part.
// Columns 1–4 describe the primary side, 5–8 the foreign side, 9 is key_seq, 10–11 the rules, 12
// the foreign index and 13 the primary index. Both qualifier columns come from the single
// qualifier.
void ForeignKeys::Branch(const Constraint &k, int32_t primaryId) {
  const std::string qualifierColumn = IfxQualifierColumn(qualifier_);
  // For example, updrule "R" becomes "1", "C" becomes "0", and any other letter becomes "-1".
  auto rule = [](const char *letter) { return std::to_string(IfxRuleCode(letter[0])); };
  for (int i = 0; i < 16 && k.foreignPart[i] != 0; i++) {
    if (!text.empty()) text += " UNION ALL ";
    text += "SELECT " + qualifierColumn + ", " + IfxLiteral(k.primaryOwner) + ", " +
            IfxLiteral(k.primaryName) + ", COL1.COLNAME, " + qualifierColumn + ", " +
            IfxLiteral(k.foreignOwner) + ", " + IfxLiteral(k.foreignName) + ", COL2.COLNAME, \t" +
            std::to_string(i + 1) + ", " + rule(k.updrule) + ", " + rule(k.delrule) + ", " +
            IfxLiteral(k.foreignIndex) + ", " + IfxLiteral(k.primaryIndex) + " FROM " + q_ +
            "INFORMIX.SYSCOLUMNS COL1, " + q_ +
            "INFORMIX.SYSCOLUMNS COL2 WHERE COL1.TABID=" + std::to_string(primaryId) +
            " AND COL2.TABID=" + std::to_string(k.foreignTable) +
            " AND ( (COL1.COLNO = " + std::to_string(std::abs(static_cast<int>(k.primaryPart[i]))) +
            " AND COL2.COLNO = " + std::to_string(std::abs(static_cast<int>(k.foreignPart[i]))) +
            " ) )";
  }
}

bool ForeignKeys::OfForeignTable(int32_t foreignId, int32_t primaryId) {
  const std::string outer = "SELECT  CONSTRID, IDXNAME FROM " + q_ +
                            "INFORMIX.SYSCONSTRAINTS WHERE TABID = " + std::to_string(foreignId) +
                            " AND CONSTRTYPE = 'R'";
  if (int code = IfxPrepareLookup("reqfk1", outer); code != 0) {
    SubQueryFailed(c_, s_, code);
    return false;
  }
  // The codes of DECLARE and OPEN are not checked here. A failure shows up as a non-zero sqlcode
  // at the first FETCH.
  esql::declare("curfk1", "reqfk1");
  esql::open("curfk1");
  for (;;) {
    Constraint k;
    IfxInto row;
    row.Int4(&k.constrid).Text(k.foreignIndex, sizeof k.foreignIndex);
    esql::fetch_into("curfk1", row.vars.data(), static_cast<int>(row.vars.size()));
    // Both 100 (no more constraints) and a negative error end the loop. Constraints already
    // collected are still answered.
    if (sqlca.sqlcode != 0) break;
    k.foreignTable = foreignId;
    if (!KeyParts("reqfk2", "curfk2", k, "curfk1")) return false;
    IfxInto refs;
    refs.Int4(&k.reftable).Int4(&k.primary).Text(k.updrule, 2).Text(k.delrule, 2);
    if (!Run("reqfk3", "curfk3",
             "SELECT PTABID, PRIMARY, UPDRULE, DELRULE FROM " + q_ +
                 "INFORMIX.SYSREFERENCES WHERE CONSTRID = " + std::to_string(k.constrid),
             refs, "curfk1"))
      return false;
    // When a primary table was given (primaryId of 1 or more), constraints referring to other
    // tables are skipped. KeyParts and the SYSREFERENCES look-up have already run for them, since
    // PTABID comes from that look-up.
    if (primaryId >= 1 && primaryId != k.reftable) continue;
    if (!ReferencedKey("reqfk4", "curfk4", k, "curfk1")) return false;
    if (!Names("reqfk5", "curfk5", k.reftable, k.primaryName, k.primaryOwner, "curfk1"))
      return false;
    if (!Names("reqfk6", "curfk6", foreignId, k.foreignName, k.foreignOwner, "curfk1"))
      return false;
    Branch(k, k.reftable);
  }
  // The rows are ordered by the primary table's qualifier, owner and name, then key_seq.
  if (!text.empty()) text += " ORDER BY 1, 2, 3, 9";
  esql::close("curfk1");
  return true;
}

// Walks the SYSREFERENCES rows that refer to primaryId. Each row's constraint yields the foreign
// table and index, and then the same part and name look-ups as OfForeignTable.
bool ForeignKeys::ToPrimaryTable(int32_t primaryId) {
  const std::string outer = "SELECT CONSTRID, PRIMARY, UPDRULE, DELRULE FROM " + q_ +
                            "INFORMIX.SYSREFERENCES WHERE PTABID = " + std::to_string(primaryId);
  if (int code = IfxPrepareLookup("reqfk10", outer); code != 0) {
    SubQueryFailed(c_, s_, code);
    return false;
  }
  esql::declare("curfk10", "reqfk10");
  esql::open("curfk10");
  for (;;) {
    Constraint k;
    IfxInto row;
    row.Int4(&k.constrid).Int4(&k.primary).Text(k.updrule, 2).Text(k.delrule, 2);
    esql::fetch_into("curfk10", row.vars.data(), static_cast<int>(row.vars.size()));
    if (sqlca.sqlcode != 0) break;
    IfxInto owner;
    owner.Int4(&k.foreignTable).Text(k.foreignIndex, sizeof k.foreignIndex);
    if (!Run("reqfk11", "curfk11",
             "SELECT TABID, IDXNAME FROM " + q_ +
                 "INFORMIX.SYSCONSTRAINTS WHERE CONSTRID = " + std::to_string(k.constrid),
             owner, "curfk10"))
      return false;
    if (!KeyParts("reqfk12", "curfk12", k, "curfk10")) return false;
    if (!ReferencedKey("reqfk13", "curfk13", k, "curfk10")) return false;
    if (!Names("reqfk14", "curfk14", primaryId, k.primaryName, k.primaryOwner, "curfk10"))
      return false;
    if (!Names("reqfk15", "curfk15", k.foreignTable, k.foreignName, k.foreignOwner, "curfk10"))
      return false;
    Branch(k, primaryId);
  }
  // The rows are ordered by the foreign table's qualifier, owner and name, then key_seq.
  if (!text.empty()) text += " ORDER BY 5, 6, 7, 9";
  esql::close("curfk10");
  return true;
}

} // namespace

int IfxRuleCode(char letter) { return letter == 'R' ? 1 : letter == 'C' ? 0 : -1; }

void QelReqForeignKeys(CSHandle c, int s, char *pkQualifier, char *pkOwner, char *pkTable,
                       char *fkQualifier, char *fkOwner, char *fkTable) {
  CSIfTracePrintTrace("QelReqForeignKeys() => QelReqPrepare()\n");
  pkQualifier = IfxArg(pkQualifier), pkOwner = IfxArg(pkOwner), pkTable = IfxArg(pkTable);
  fkQualifier = IfxArg(fkQualifier), fkOwner = IfxArg(fkOwner), fkTable = IfxArg(fkTable);
  QelDelSlash(pkQualifier);
  QelDelSlash(fkQualifier);
  QelUnNormal(pkOwner);
  QelUnNormal(fkOwner);
  // One qualifier serves both tables: the primary one when given, else the foreign one. Two given
  // qualifiers that differ are refused.
  const char *qualifier = pkQualifier[0] != '\0' ? pkQualifier : fkQualifier;
  if ((qualifier[0] != '\0' && QelIsOnLine == 0) ||
      (pkQualifier[0] != '\0' && fkQualifier[0] != '\0' && strcmp(pkQualifier, fkQualifier) != 0)) {
    IfxCatalogRefuse(c, s, QEL_AGENT_ERROR, QEL_S1C00, 0);
    return;
  }
  const bool usable = qualifier[0] == '\0' || IfxIsName(qualifier);
  // emptyA carries placeholder values and -1 rules but no table. The tail is appended either with
  // or without the qualifier's prefix. emptyB reads from the current database with blank values
  // and 0 rules.
  const std::string emptyA = "SELECT  '(null)', '(null)', 'void', 'void', '(null)', '(null)', "
                             "'void', 'void', 0,  -1, -1, '(null)', '(null)' FROM  ";
  const std::string emptyB = "SELECT  '', '', '', '', '', '', '', '', 0, 0, 0, '', '' FROM  "
                             "INFORMIX.SYSTABLES WHERE  TABID = -1";
  const std::string tail = "INFORMIX.SYSTABLES WHERE  TABID = -1";
  if (!usable) {
    IfxRunCatalog(c, s, emptyA + tail, QEL_REQ_FOREIGNKEYS);
    return;
  }
  // -2 marks a table that was not given. QelGetTabID returns -1 for a table it cannot find.
  const int32_t primaryId =
      pkTable[0] != '\0' ? QelGetTabID(pkTable, qualifier, pkOwner, nullptr) : -2;
  const int32_t foreignId =
      fkTable[0] != '\0' ? QelGetTabID(fkTable, qualifier, fkOwner, nullptr) : -2;
  // When neither table is named, emptyA is read without a prefix.
  if (primaryId == -2 && foreignId == -2) {
    IfxRunCatalog(c, s, emptyA + tail, QEL_REQ_FOREIGNKEYS);
    return;
  }
  // When a named table cannot be found, emptyA is read from the qualifier's database.
  if (primaryId == -1 || foreignId == -1) {
    IfxRunCatalog(c, s, emptyA + IfxPrefix(qualifier) + tail, QEL_REQ_FOREIGNKEYS);
    return;
  }
  ForeignKeys keys(c, s, qualifier);
  // A given foreign table goes through OfForeignTable, with primaryId either a TABID or -2. Only a
  // primary table given goes through ToPrimaryTable. false means the request was already answered.
  const bool answered =
      foreignId > 0 ? !keys.OfForeignTable(foreignId, primaryId) : !keys.ToPrimaryTable(primaryId);
  if (answered) return;
  // When no constraint matched, emptyB is answered in place of an empty text.
  IfxRunCatalog(c, s, keys.text.empty() ? emptyB : keys.text, QEL_REQ_FOREIGNKEYS);
}
