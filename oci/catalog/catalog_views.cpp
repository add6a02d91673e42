// The dictionary views users select from (USER_TABLES, ALL_OBJECTS, CAT,
// ...): SYS views over the SYS tables with Oracle 7's column names, each
// reached through a public synonym of its name and readable by PUBLIC.
//
// USER_ views show the session user's objects (the views read the
// session through ora_uid()); ALL_ views add what a grant to the user or
// PUBLIC lets the user see, public synonyms among the objects, and every
// object for an administrator. Words the views show (object types, 'Y' and
// 'N', ...) come from SYS.CODE$, whose columns are declared at Oracle's
// widths, so each view column describes as Oracle's does; SQLite keeps no
// type for a computed column.
#include "catalog_int.h"
#include "oradict_int.h"
#include "oraerror.h"

#include <string>

using namespace oradict;

namespace {

// Expands to an SQL condition on the alias o, which must be a string literal since it is pasted
// between literals. The condition is true when the session user owns the object, when the session
// user is SYS or SYSTEM, or when SYS.OBJAUTH$ has a row for the object whose grantee# is the
// session user or user# 1. Any privilege row counts, since privilege# is not checked.
#define VISIBLE(o)                                                                                 \
  "(" o ".\"owner#\" = ora_uid() OR ora_user() IN ('SYS', 'SYSTEM') OR " o                         \
  ".\"obj#\" IN (SELECT a.\"obj#\" FROM \"SYS.OBJAUTH$\" a WHERE a.\"grantee#\" IN (ora_uid(), "   \
  "1)))"
// A LEFT JOIN of the SYS.CODE$ rows of one kind, as alias; callers append " AND alias.code = ..."
// to pick the row. Being a LEFT JOIN, a code with no row leaves the word NULL instead of dropping
// the view's row. A join with no code condition, as for TABLESPACE, matches every row of its kind,
// so a second TABLESPACE row would repeat each view row.
#define CODE(alias, kind) " LEFT JOIN \"SYS.CODE$\" " alias " ON " alias ".kind = '" kind "'"

// One column per width a view shows. Each row fills only the column of its own width and leaves
// the rest NULL, and a view selects the matching column, as ty.w13 for OBJECT_TYPE. The view's
// column is then a plain column with a declared type rather than a computed one.
const char *const kCodeTable =
    "CREATE TABLE \"SYS.CODE$\"(kind VARCHAR2(16) NOT NULL, code NUMBER NOT NULL, w1 VARCHAR2(1), "
    "w7 VARCHAR2(7), w8 VARCHAR2(8), w9 VARCHAR2(9), w11 VARCHAR2(11), w13 VARCHAR2(13), "
    "w30 VARCHAR2(30))";

// kind, code, the column of its width, the word.
struct Code {
  // Must equal the kind string a CODE() join in the views names.
  const char *kind;
  // The number the view's join expression yields for this word.
  int code;
  // column must be one of kCodeTable's w columns, since it is pasted into the INSERT's SQL.
  const char *column, *word;
};
// The codes are whatever the views' join expressions compute. DATA_TYPE is type# * 10 plus 1 for a
// NUMBER with precision and no scale, so type# 2 gives 20 (NUMBER) or 21 (FLOAT). STATUS,
// NULLABLE, FLAG and ENABLED take 0 or 1 from an SQL comparison.
const Code kCodes[] = {
    {"OBJECT_TYPE", 1, "w13", "INDEX"},
    {"OBJECT_TYPE", 2, "w13", "TABLE"},
    {"OBJECT_TYPE", 3, "w13", "CLUSTER"},
    {"OBJECT_TYPE", 4, "w13", "VIEW"},
    {"OBJECT_TYPE", 5, "w13", "SYNONYM"},
    {"OBJECT_TYPE", 6, "w13", "SEQUENCE"},
    {"OBJECT_TYPE", 7, "w13", "PROCEDURE"},
    {"OBJECT_TYPE", 8, "w13", "FUNCTION"},
    {"OBJECT_TYPE", 9, "w13", "PACKAGE"},
    {"OBJECT_TYPE", 11, "w13", "PACKAGE BODY"},
    {"OBJECT_TYPE", 12, "w13", "TRIGGER"},
    {"CATALOG_TYPE", 2, "w11", "TABLE"},
    {"CATALOG_TYPE", 3, "w11", "CLUSTER"},
    {"CATALOG_TYPE", 4, "w11", "VIEW"},
    {"CATALOG_TYPE", 5, "w11", "SYNONYM"},
    {"CATALOG_TYPE", 6, "w11", "SEQUENCE"},
    {"TAB_TYPE", 2, "w7", "TABLE"},
    {"TAB_TYPE", 3, "w7", "CLUSTER"},
    {"TAB_TYPE", 4, "w7", "VIEW"},
    {"TAB_TYPE", 5, "w7", "SYNONYM"},
    {"TABLE_TYPE", 2, "w11", "TABLE"},
    {"TABLE_TYPE", 3, "w11", "CLUSTER"},
    {"STATUS", 0, "w7", "INVALID"},
    {"STATUS", 1, "w7", "VALID"},
    {"DATA_TYPE", 10, "w9", "VARCHAR2"},
    {"DATA_TYPE", 20, "w9", "NUMBER"},
    {"DATA_TYPE", 21, "w9", "FLOAT"},
    {"DATA_TYPE", 80, "w9", "LONG"},
    {"DATA_TYPE", 110, "w9", "ROWID"},
    {"DATA_TYPE", 120, "w9", "DATE"},
    {"DATA_TYPE", 230, "w9", "RAW"},
    {"DATA_TYPE", 240, "w9", "LONG RAW"},
    {"DATA_TYPE", 960, "w9", "CHAR"},
    {"DATA_TYPE", 1060, "w9", "MLSLABEL"},
    {"NULLABLE", 0, "w1", "Y"},
    {"NULLABLE", 1, "w1", "N"},
    {"FLAG", 0, "w1", "N"},
    {"FLAG", 1, "w1", "Y"},
    {"UNIQUENESS", 0, "w9", "NONUNIQUE"},
    {"UNIQUENESS", 1, "w9", "UNIQUE"},
    {"CONSTRAINT_TYPE", 1, "w1", "C"},
    {"CONSTRAINT_TYPE", 2, "w1", "P"},
    {"CONSTRAINT_TYPE", 3, "w1", "U"},
    {"CONSTRAINT_TYPE", 4, "w1", "R"},
    {"DELETE_RULE", 0, "w9", "NO ACTION"},
    {"DELETE_RULE", 1, "w9", "CASCADE"},
    {"ENABLED", 0, "w8", "DISABLED"},
    {"ENABLED", 1, "w8", "ENABLED"},
    {"TABLESPACE", 0, "w30", "SYSTEM"},
};

// The parts shared by the USER_ and ALL_ forms of a view.
#define TABLES_FROM                                                                                \
  " FROM \"SYS.OBJ$\" o JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\" LEFT JOIN "             \
  "\"SYS.TAB$\" t ON t.\"obj#\" = o.\"obj#\"" CODE(                                                \
      "ts", "TABLESPACE") " WHERE o.type = 2 AND o.linkname IS NULL AND "
// In SQLite a comparison yields 0 or 1. A type# 2 column with precision 10 and NULL scale gets
// dt.code 2 * 10 + 1 = 21, shown as FLOAT; with a scale it gets 20, shown as NUMBER. Columns of
// views (type 4) are listed as well as those of tables. Like the other FROM parts, it ends in "AND
// " for the view's last condition.
#define COLUMNS_FROM                                                                               \
  " FROM \"SYS.OBJ$\" o JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\" JOIN \"SYS.COL$\" c "   \
  "ON c.\"obj#\" = o.\"obj#\"" CODE(                                                               \
      "dt", "DATA_TYPE") " AND dt.code = c.\"type#\" * 10 + "                                      \
                         "(c.\"type#\" = 2 AND c.scale IS NULL AND c.precision IS NOT NULL)" CODE( \
                             "nl", "NULLABLE") " AND nl.code = c.\"null$\" WHERE o.type IN (2, "   \
                                               "4) AND o.linkname IS NULL AND "
// st.code is 1 (VALID) when status is NULL or 1, and 0 (INVALID) for any other value, such as 0.
// There is no type filter, so an object whose type has no OBJECT_TYPE row shows a NULL
// OBJECT_TYPE.
#define OBJECTS_FROM                                                                               \
  " FROM \"SYS.OBJ$\" o JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\"" CODE(                  \
      "ty", "OBJECT_TYPE") " AND ty.code = o.type" CODE("st",                                      \
                                                        "STATUS") " AND st.code = (o.status IS "   \
                                                                  "NULL OR o.status = 1) WHERE "   \
                                                                  "o.linkname IS NULL AND "

// One dictionary view; the stored object is "SYS." plus name.
struct View {
  const char *name; // the view's name and its public synonym's
  // Begins with the column list, so "CREATE VIEW" plus the quoted stored name plus sql is the
  // whole statement.
  const char *sql;
};
// Notes on particular views: ALL_OBJECTS also shows every object of user# 1. USER_INDEXES joins
// STATUS on the constant 1, so every index shows VALID. USER_CONSTRAINTS gets a DELETE_RULE only
// for type 4 (R), with refact 1 giving CASCADE. Its NULL enabled counts as ENABLED. USER_CATALOG
// and TAB inner-join their codes, so only types 2–6 and 2–5 appear.
const View kViews[] = {
    {"USER_TABLES",
     "(TABLE_NAME, TABLESPACE_NAME, NUM_ROWS) AS SELECT o.name, ts.w30, t.rowcnt" TABLES_FROM
     "o.\"owner#\" = ora_uid()"},
    {"ALL_TABLES", "(OWNER, TABLE_NAME, TABLESPACE_NAME, NUM_ROWS) AS SELECT u.name, o.name, "
                   "ts.w30, t.rowcnt" TABLES_FROM VISIBLE("o")},
    {"USER_TAB_COLUMNS",
     "(TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
     "COLUMN_ID) AS SELECT o.name, c.name, dt.w9, c.length, c.precision, c.scale, nl.w1, "
     "c.\"col#\"" COLUMNS_FROM "o.\"owner#\" = ora_uid()"},
    {"ALL_TAB_COLUMNS",
     "(OWNER, TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "
     "NULLABLE, COLUMN_ID) AS SELECT u.name, o.name, c.name, dt.w9, c.length, c.precision, "
     "c.scale, nl.w1, c.\"col#\"" COLUMNS_FROM VISIBLE("o")},
    {"USER_OBJECTS",
     "(OBJECT_NAME, OBJECT_ID, OBJECT_TYPE, CREATED, LAST_DDL_TIME, STATUS) AS SELECT o.name, "
     "o.\"obj#\", ty.w13, o.ctime, o.mtime, st.w7" OBJECTS_FROM "o.\"owner#\" = ora_uid()"},
    {"ALL_OBJECTS",
     "(OWNER, OBJECT_NAME, OBJECT_ID, OBJECT_TYPE, CREATED, LAST_DDL_TIME, STATUS) AS SELECT "
     "u.name, o.name, o.\"obj#\", ty.w13, o.ctime, o.mtime, st.w7" OBJECTS_FROM
     "(o.\"owner#\" = 1 OR " VISIBLE("o") ")"},
    {"USER_VIEWS", "(VIEW_NAME, TEXT_LENGTH, TEXT) AS SELECT o.name, v.textlength, v.text FROM "
                   "\"SYS.OBJ$\" o JOIN \"SYS.VIEW$\" v ON v.\"obj#\" = o.\"obj#\" WHERE o.type "
                   "= 4 AND o.\"owner#\" = ora_uid()"},
    {"USER_INDEXES",
     "(INDEX_NAME, TABLE_OWNER, TABLE_NAME, TABLE_TYPE, UNIQUENESS, TABLESPACE_NAME, STATUS) AS "
     "SELECT io.name, bu.name, bo.name, tt.w11, un.w9, ts.w30, st.w7 FROM \"SYS.IND$\" i JOIN "
     "\"SYS.OBJ$\" io ON io.\"obj#\" = i.\"obj#\" JOIN \"SYS.OBJ$\" bo ON bo.\"obj#\" = i.\"bo#\" "
     "JOIN \"SYS.USER$\" bu ON bu.\"user#\" = bo.\"owner#\"" CODE(
         "tt",
         "TABLE_TYPE") " AND tt.code = bo.type" CODE("un",
                                                     "UNIQUENESS") " AND un.code = "
                                                                   "i.\"unique$\"" CODE("ts",
                                                                                        "TABLESPAC"
                                                                                        "E")
                                                                       CODE(
                                                                           "st",
                                                                           "STATUS") " AND st.code "
                                                                                     "= 1 WHERE "
                                                                                     "io.\"owner#"
                                                                                     "\" = "
                                                                                     "ora_uid()"},
    {"USER_IND_COLUMNS",
     "(INDEX_NAME, TABLE_NAME, COLUMN_NAME, COLUMN_POSITION, COLUMN_LENGTH) AS SELECT io.name, "
     "bo.name, c.name, ic.\"pos#\", c.length FROM \"SYS.ICOL$\" ic JOIN \"SYS.OBJ$\" io ON "
     "io.\"obj#\" = ic.\"obj#\" JOIN \"SYS.OBJ$\" bo ON bo.\"obj#\" = ic.\"bo#\" JOIN "
     "\"SYS.COL$\" c ON c.\"obj#\" = ic.\"bo#\" AND c.\"col#\" = ic.\"col#\" WHERE io.\"owner#\" "
     "= ora_uid()"},
    {"USER_CONSTRAINTS",
     "(OWNER, CONSTRAINT_NAME, CONSTRAINT_TYPE, TABLE_NAME, R_OWNER, R_CONSTRAINT_NAME, "
     "DELETE_RULE, STATUS) AS SELECT u.name, cn.name, ct.w1, o.name, ru.name, rc.name, dr.w9, "
     "en.w8 FROM \"SYS.CON$\" cn JOIN \"SYS.USER$\" u ON u.\"user#\" = cn.\"owner#\" JOIN "
     "\"SYS.CDEF$\" d ON d.\"con#\" = cn.\"con#\" JOIN \"SYS.OBJ$\" o ON o.\"obj#\" = d.\"obj#\" "
     "LEFT JOIN \"SYS.CON$\" rc ON rc.\"con#\" = d.\"rcon#\" LEFT JOIN \"SYS.USER$\" ru ON "
     "ru.\"user#\" = rc.\"owner#\"" CODE("ct", "CONSTRAINT_TYPE") " AND ct.code = d.type" CODE(
         "dr",
         "DELETE_RULE") " AND d.type = 4 AND dr.code = (d.refact IS 1)" CODE("en",
                                                                             "ENABLED") " AND "
                                                                                        "en.code = "
                                                                                        "(d."
                                                                                        "enabled "
                                                                                        "IS NOT 0) "
                                                                                        "WHERE "
                                                                                        "cn."
                                                                                        "\"owner#"
                                                                                        "\" = "
                                                                                        "ora_uid("
                                                                                        ")"},
    {"USER_CONS_COLUMNS",
     "(OWNER, CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, POSITION) AS SELECT u.name, cn.name, "
     "o.name, c.name, cc.\"pos#\" FROM \"SYS.CCOL$\" cc JOIN \"SYS.CON$\" cn ON cn.\"con#\" = "
     "cc.\"con#\" JOIN \"SYS.USER$\" u ON u.\"user#\" = cn.\"owner#\" JOIN \"SYS.OBJ$\" o ON "
     "o.\"obj#\" = cc.\"obj#\" JOIN \"SYS.COL$\" c ON c.\"obj#\" = cc.\"obj#\" AND c.\"col#\" = "
     "cc.\"col#\" WHERE cn.\"owner#\" = ora_uid()"},
    {"USER_SEQUENCES",
     "(SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, "
     "LAST_NUMBER) AS SELECT o.name, s.minvalue, s.maxvalue, s.\"increment$\", cy.w1, od.w1, "
     "s.cache, ora_seqlast(s.\"obj#\") FROM \"SYS.SEQ$\" s JOIN \"SYS.OBJ$\" o ON o.\"obj#\" = "
     "s.\"obj#\"" CODE("cy", "FLAG") " AND cy.code = s.cycle" CODE(
         "od", "FLAG") " AND od.code = s.\"order$\" "
                       "WHERE o.\"owner#\" = ora_uid()"},
    {"USER_USERS", "(USERNAME, USER_ID, DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, CREATED) AS "
                   "SELECT u.name, u.\"user#\", ts.w30, ts.w30, u.ctime FROM \"SYS.USER$\" u" CODE(
                       "ts", "TABLESPACE") " WHERE u.\"user#\" = ora_uid()"},
    {"ALL_USERS", "(USERNAME, USER_ID, CREATED) AS SELECT u.name, u.\"user#\", u.ctime FROM "
                  "\"SYS.USER$\" u WHERE u.\"user#\" <> 1"},
    {"USER_CATALOG",
     "(TABLE_NAME, TABLE_TYPE) AS SELECT o.name, ty.w11 FROM \"SYS.OBJ$\" o JOIN \"SYS.CODE$\" ty "
     "ON ty.kind = 'CATALOG_TYPE' AND ty.code = o.type WHERE o.\"owner#\" = ora_uid() AND "
     "o.linkname IS NULL"},
    {"TAB", "(TNAME, TABTYPE, CLUSTERID) AS SELECT o.name, ty.w7, t.\"clu#\" FROM \"SYS.OBJ$\" o "
            "JOIN \"SYS.CODE$\" ty ON ty.kind = 'TAB_TYPE' AND ty.code = o.type LEFT JOIN "
            "\"SYS.TAB$\" t ON t.\"obj#\" = o.\"obj#\" WHERE o.\"owner#\" = ora_uid() AND "
            "o.linkname IS NULL"},
};

// The Oracle types of the views' computed columns (SYS.VIEWCOL$).
struct Computed {
  // The view's name without the "SYS." prefix, compared with View::name.
  const char *view;
  // One-based column position; LAST_NUMBER is the eighth column of USER_SEQUENCES.
  int column;
  // The type declaration recorded for that column.
  const char *decl;
};
// LAST_NUMBER comes from ora_seqlast(), a computed column with no declared type, so its type is
// recorded here.
const Computed kComputed[] = {{"USER_SEQUENCES", 8, "NUMBER"}};

// Public synonyms besides each view's own: Oracle's short names.
struct Alias {
  // view must name a kViews entry. The alias is made only in the call that creates that view.
  const char *name, *view;
};
// CAT is made right after USER_CATALOG's own synonym.
const Alias kAliases[] = {{"CAT", "USER_CATALOG"}};

// The privilege number each new view's grant carries.
constexpr int PrivSelect = 9;

// A public synonym name for the view unless PUBLIC already has an object
// of that name (an administrator's own synonym stays).
int PublicSynonym(sqlite3 *db, OraSession *ses, const char *name, const char *view) {
  // Any object of any type owned by user# 1 with this name blocks the synonym, not only a synonym.
  dbc::Statement q(db, "SELECT 1 FROM \"SYS.OBJ$\" WHERE \"owner#\" = 1 AND name = ?1");
  q.bindAll(name);
  // An existing name is not an error: the view simply gets no synonym of that name.
  if (q.next()) return 0;
  // Every synonym made here points into SYS.
  OraCommand syn{.kind = OraCommandKind::CreateSynonym,
                 .owner = "PUBLIC",
                 .name = name,
                 .target_owner = "SYS",
                 .target_name = view};
  // CatalogCommand's result is passed on; the caller treats any non-zero value as failure.
  return CatalogCommand(db, ses, syn, nullptr);
}

} // namespace

namespace oradict {

// names holds the stored names of existing objects, with the "SYS." prefix. The result is true
// when SYS.CODE$ or any view in kViews is missing. Synonyms, grants and SYS.VIEWCOL$ rows are not
// checked.
bool CatalogViewsMissing(const std::set<std::string, std::less<>> &names) {
  // The code table is checked first because every view but ALL_USERS and USER_CONS_COLUMNS joins
  // it.
  if (!names.count("SYS.CODE$")) return true;
  for (const View &v : kViews)
    if (!names.count(std::string("SYS.") + v.name)) return true;
  return false;
}

// Creates only what names lacks: the code table, then each missing view, then the synonyms and
// grants of the views made in this call. It returns 0, or ora::ErrRecursive at the first failure,
// without removing what it already made.
int CatalogInstallViews(sqlite3 *db, OraSession *ses,
                        const std::set<std::string, std::less<>> &names) {
  // The rows are written only when the table is created here. An existing SYS.CODE$ is left as it
  // is, so entries added to kCodes later never reach it.
  if (!names.count("SYS.CODE$")) {
    if (!dbc::exec(db, kCodeTable).ok()) return ora::ErrRecursive;
    for (const Code &k : kCodes) {
      // Only the width column is named, so the other w columns of the row stay NULL.
      dbc::Statement ins(db, std::string("INSERT INTO \"SYS.CODE$\"(kind, code, ") + k.column +
                                 ") VALUES (?1, ?2, ?3)");
      ins.bindAll(k.kind, k.code, k.word);
      if (ins.run() != SQLITE_OK) return ora::ErrRecursive;
    }
  }
  // Bare view names made in this call. A view that already existed gets no new synonym or grant
  // here.
  std::vector<std::string> made;
  for (const View &v : kViews) {
    std::string stored = std::string("SYS.") + v.name;
    // Skipped views keep their existing definition even if kViews has changed.
    if (names.count(stored)) continue;
    // QuoteIdent gives the same quoted dotted form the view bodies use for SYS tables, such as
    // "SYS.USER_TABLES".
    if (!dbc::exec(db, ("CREATE VIEW " + QuoteIdent(stored) + v.sql).c_str()).ok())
      return ora::ErrRecursive;
    made.push_back(v.name);
    // Only the view just created gets its computed columns recorded, such as
    // ('SYS.USER_SEQUENCES', 8, 'NUMBER').
    for (const Computed &k : kComputed) {
      if (std::string(k.view) != v.name) continue;
      dbc::Statement ins(db, "INSERT INTO \"SYS.VIEWCOL$\" VALUES (?1, ?2, ?3)");
      ins.bindAll(stored, k.column, k.decl);
      if (ins.run() != SQLITE_OK) return ora::ErrRecursive;
    }
  }
  // Nothing new means no sync, no synonyms and no grants.
  if (made.empty()) return 0;
  // The new views get their obj$ rows before they are granted.
  if (CatalogSync(db)) return ora::ErrRecursive;
  for (const std::string &v : made) {
    // The view's own synonym has the view's name, as PUBLIC.USER_TABLES for SYS.USER_TABLES.
    if (PublicSynonym(db, ses, v.c_str(), v.c_str())) return ora::ErrRecursive;
    // Only aliases whose view was made in this call are created, after the view's own synonym.
    for (const Alias &a : kAliases)
      if (v == a.view && PublicSynonym(db, ses, a.name, a.view)) return ora::ErrRecursive;
    // The grant is run as SYS, the views' owner, and lets PUBLIC select from SYS's view.
    OraCommand grant{.kind = OraCommandKind::Grant,
                     .owner = "SYS",
                     .name = v,
                     .session_user = "SYS",
                     .privileges = {PrivSelect},
                     .grantees = {"PUBLIC"}};
    if (CatalogCommand(db, ses, grant, nullptr)) return ora::ErrRecursive;
  }
  // Every new view is created, synced, given its synonyms and granted.
  return 0;
}

} // namespace oradict
