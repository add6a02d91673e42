// The system tables: their making, and their rows kept in step with the
// schema SQLite holds.
#include "catalog.h"
#include "dbschema.h"
#include "sybtypes.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <tuple>
#include <map>
#include <vector>

namespace tsql {

namespace {

// Ids: the sequence number in the low 23 bits below the owner-stored flag.
constexpr int64_t SequenceMask = OwnerStored - 1;

// One script of several statements, run whole by sqlite3_exec in createSystemTables. The char and
// varchar name and type columns use COLLATE RTRIM, so trailing blanks are ignored in comparisons:
// the lookups' type IN ('U', 'S', 'V') match the stored two-character kinds "U ", "S " and "V ".
// sysusers starts with dbo as uid 1, the owner the rest of this file falls back to.
const char *const SystemTables =
    "CREATE TABLE sysobjects(name varchar(30) NOT NULL, id int NOT NULL PRIMARY KEY,"
    " uid int NOT NULL, type char(2) COLLATE RTRIM NOT NULL, crdate datetime NULL);"
    "CREATE TABLE syscolumns(id int NOT NULL, number smallint NOT NULL, colid smallint NOT NULL,"
    " status tinyint NOT NULL, type tinyint NOT NULL, length int NOT NULL,"
    " usertype smallint NOT NULL, name varchar(30) COLLATE RTRIM NULL, prec tinyint NULL,"
    " scale tinyint NULL);"
    "CREATE TABLE sysindexes(name varchar(30) COLLATE RTRIM NOT NULL, id int NOT NULL,"
    " indid smallint NOT NULL, doampg int NOT NULL, keycnt smallint NOT NULL,"
    " status smallint NOT NULL, keys1 varchar(255) NULL);"
    "CREATE TABLE sysusers(suid int, uid int NOT NULL, gid int,"
    " name varchar(30) COLLATE RTRIM NOT NULL);"
    "INSERT INTO sysusers VALUES(1, 1, 0, 'dbo');"
    "CREATE TABLE sysprotects(id int NOT NULL, uid int NOT NULL, action smallint NOT NULL,"
    " protecttype tinyint NOT NULL, columns varbinary(32) NULL, grantor int NULL);"
    "CREATE TABLE systypes(uid int NOT NULL, usertype smallint NOT NULL, variable bit NOT NULL,"
    " allownulls bit NOT NULL, type tinyint NOT NULL, length int NOT NULL,"
    " name varchar(30) COLLATE RTRIM NOT NULL, prec tinyint NULL, scale tinyint NULL);"
    "CREATE TABLE sysprocedures(type smallint NOT NULL, id int NOT NULL, sequence int NOT NULL,"
    " number smallint NOT NULL, status smallint NOT NULL);"
    "CREATE TABLE sysreferences(indexid smallint NOT NULL, constrid int NOT NULL,"
    " tableid int NOT NULL, reftabid int NOT NULL, keycnt smallint NOT NULL,"
    " status smallint NOT NULL, frgndbid smallint NOT NULL, pmrydbid smallint NOT NULL,"
    " fokey1 tinyint, fokey2 tinyint, fokey3 tinyint, fokey4 tinyint, fokey5 tinyint,"
    " fokey6 tinyint, fokey7 tinyint, fokey8 tinyint, fokey9 tinyint, fokey10 tinyint,"
    " fokey11 tinyint, fokey12 tinyint, fokey13 tinyint, fokey14 tinyint, fokey15 tinyint,"
    " fokey16 tinyint, refkey1 tinyint, refkey2 tinyint, refkey3 tinyint, refkey4 tinyint,"
    " refkey5 tinyint, refkey6 tinyint, refkey7 tinyint, refkey8 tinyint, refkey9 tinyint,"
    " refkey10 tinyint, refkey11 tinyint, refkey12 tinyint, refkey13 tinyint,"
    " refkey14 tinyint, refkey15 tinyint, refkey16 tinyint,"
    " frgndbname varchar(30) NULL, pmrydbname varchar(30) NULL);";

// Matched case-blind by isSystemName. The list also holds names that neither SystemTables nor
// TypeInfo creates, so a table of any of these names is still listed with kind "S " and owner 1,
// and gets no fitting triggers.
const char *const SystemNames[] = {"sysobjects",    "syscolumns",        "sysindexes",
                                   "sysusers",      "sysprotects",       "systypes",
                                   "sysprocedures", "sysreferences",     "sysdatabases",
                                   "sysoptions",    "spt_datatype_info", "spt_datatype_info_ext",
                                   "syscomments"};

// systypes: the server's base and user types, with the nullable storage
// forms the server lists under their own names.
const char *const TypeRows =
    "INSERT INTO systypes(uid, usertype, variable, allownulls, type, length, name, prec, scale)"
    " VALUES(1, 1, 0, 1, 47, 255, 'char', NULL, NULL), (1, 2, 1, 1, 39, 255, 'varchar', NULL, "
    "NULL),"
    " (1, 3, 0, 1, 45, 255, 'binary', NULL, NULL), (1, 4, 1, 1, 37, 255, 'varbinary', NULL, NULL),"
    " (1, 5, 0, 0, 48, 1, 'tinyint', NULL, NULL), (1, 6, 0, 0, 52, 2, 'smallint', NULL, NULL),"
    " (1, 7, 0, 0, 56, 4, 'int', NULL, NULL), (1, 8, 0, 0, 62, 8, 'float', NULL, NULL),"
    " (1, 10, 0, 0, 63, 35, 'numeric', 18, 0), (1, 11, 0, 0, 60, 8, 'money', NULL, NULL),"
    " (1, 12, 0, 0, 61, 8, 'datetime', NULL, NULL), (1, 13, 1, 1, 38, 4, 'intn', NULL, NULL),"
    " (1, 14, 1, 1, 109, 8, 'floatn', NULL, NULL), (1, 15, 1, 1, 111, 8, 'datetimn', NULL, NULL),"
    " (1, 16, 0, 0, 50, 1, 'bit', NULL, NULL), (1, 17, 1, 1, 110, 8, 'moneyn', NULL, NULL),"
    " (1, 18, 1, 0, 39, 30, 'sysname', NULL, NULL), (1, 19, 0, 1, 35, 16, 'text', NULL, NULL),"
    " (1, 20, 0, 1, 34, 16, 'image', NULL, NULL), (1, 21, 0, 0, 122, 4, 'smallmoney', NULL, NULL),"
    " (1, 22, 0, 0, 58, 4, 'smalldatetime', NULL, NULL), (1, 23, 0, 0, 59, 4, 'real', NULL, NULL),"
    " (1, 24, 0, 1, 47, 255, 'nchar', NULL, NULL), (1, 25, 1, 1, 39, 255, 'nvarchar', NULL, NULL),"
    " (1, 26, 0, 0, 55, 35, 'decimal', 18, 0), (1, 27, 1, 1, 106, 35, 'decimaln', 18, 0),"
    " (1, 28, 1, 1, 108, 35, 'numericn', 18, 0), (1, 80, 0, 0, 37, 8, 'timestamp', NULL, NULL);";

// The type information of sybsystemprocs: one row per storage code a
// client may declare, and the parameters each type takes at creation.
const char *const TypeInfo =
    "CREATE TABLE spt_datatype_info(ss_dtype tinyint NOT NULL, data_type smallint NOT NULL,"
    " data_precision int NULL, literal_prefix varchar(32) NULL, literal_suffix varchar(32) NULL,"
    " nullable smallint NOT NULL, case_sensitive smallint NOT NULL, searchable smallint NOT NULL,"
    " unsigned_attribute smallint NULL, money smallint NOT NULL, auto_increment smallint NULL,"
    " local_type_name varchar(128) NOT NULL);"
    "INSERT INTO spt_datatype_info VALUES"
    " (47, 1, NULL, '''', '''', 1, 1, 3, NULL, 0, NULL, 'char'),"
    " (39, 12, NULL, '''', '''', 1, 1, 3, NULL, 0, NULL, 'varchar'),"
    " (45, -2, NULL, '0x', NULL, 1, 0, 2, NULL, 0, NULL, 'binary'),"
    " (37, -3, NULL, '0x', NULL, 1, 0, 2, NULL, 0, NULL, 'varbinary'),"
    " (48, -6, 3, NULL, NULL, 1, 0, 2, 1, 0, 0, 'tinyint'),"
    " (52, 5, 5, NULL, NULL, 1, 0, 2, 0, 0, 0, 'smallint'),"
    " (56, 4, 10, NULL, NULL, 1, 0, 2, 0, 0, 0, 'int'),"
    " (62, 6, 15, NULL, NULL, 1, 0, 2, 0, 0, 0, 'float'),"
    " (59, 7, 7, NULL, NULL, 1, 0, 2, 0, 0, 0, 'real'),"
    " (63, 2, 38, NULL, NULL, 1, 0, 2, 0, 0, 0, 'numeric'),"
    " (55, 3, 38, NULL, NULL, 1, 0, 2, 0, 0, 0, 'decimal'),"
    " (60, 3, 19, '$', NULL, 1, 0, 2, 0, 1, 0, 'money'),"
    " (122, 3, 10, '$', NULL, 1, 0, 2, 0, 1, 0, 'smallmoney'),"
    " (61, 11, 23, '''', '''', 1, 0, 3, NULL, 0, NULL, 'datetime'),"
    " (58, 11, 16, '''', '''', 1, 0, 3, NULL, 0, NULL, 'smalldatetime'),"
    " (50, -7, 1, NULL, NULL, 0, 0, 2, NULL, 0, NULL, 'bit'),"
    " (35, -1, 2147483647, '''', '''', 1, 1, 1, NULL, 0, NULL, 'text'),"
    " (34, -4, 2147483647, '0x', NULL, 1, 0, 0, NULL, 0, NULL, 'image');"
    "CREATE TABLE spt_datatype_info_ext(user_type smallint NOT NULL,"
    " create_params varchar(32) NULL);"
    "INSERT INTO spt_datatype_info_ext VALUES(1, 'length'), (2, 'max length'), (3, 'length'),"
    " (4, 'max length'), (10, 'precision,scale'), (26, 'precision,scale'), (24, 'length'),"
    " (25, 'max length');";

// The suffixes of a table's fitting triggers' names: after INSERT, after
// UPDATE.
const char *const FitSuffixes[] = {"$fit", "$fitu"};

// The length test comes first, so strncasecmp compares the whole of both views and never depends
// on a terminating NUL.
bool equalNames(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

using dbc::exec;
using dbc::query;

// Storage length of an exact numeric of precision p.
int numericLength(int p) { return 1 + (p * 3322 + 7999) / 8000; }

// An object as the client names it (name, owner uid) and as SQLite holds
// it (stored: the name itself, or "owner.name" for a second owner's object).
struct Object {
  // 0 until syncCatalog takes it from sysobjects or from nextId.
  int id;
  std::string name;
  // Two characters with a trailing blank, as sysobjects stores the kind.
  std::string kind; // "U ", "S ", "V "
  // The name as it stands in sqlite_schema; the readers and DDL below use this name, not name.
  std::string stored;
  // dbo, the owner when nothing else is known.
  int uid = 1;
};

// The next free id of schema's objects; with stored set, the id of an
// object stored as "owner.name".
int nextId(sqlite3 *db, const std::string &s, int dbid, bool stored = false) {
  // Only the sequence bits are compared, so the owner-stored flag does not affect the next number.
  // The sequence is shared by every object in the schema, whoever owns it.
  int64_t top = 0;
  query(db, "SELECT max(id & " + std::to_string(SequenceMask) + ") FROM " + s + ".sysobjects", {},
        [&](dbc::Statement &st) { top = st.integer(0); });
  // The sequence must stay below OwnerStored, or it would run into the flag bit.
  assert(top + 1 <= SequenceMask);
  // For example, dbid 5 with a highest sequence of 41 gives (5 << 24) | 42 = 83886122. With stored
  // set, 8388608 is added.
  return static_cast<int>((static_cast<int64_t>(dbid & 127) << 24) | (top + 1) |
                          (stored ? OwnerStored : 0));
}

// Replaces the syscolumns rows of o with one row per column SQLite reports for o.stored.
dbc::Error syncColumns(sqlite3 *db, const std::string &s, const std::string &schema,
                       const Object &o) {
  std::vector<dbc::SchemaColumn> read;
  dbc::Error e = dbc::readColumns(db, schema, o.stored, read);
  // A view whose table is gone keeps its columns: it stays, and fails
  // when it is used.
  if (!e.ok() && o.kind == "V ") return {};
  // The old rows are deleted only after the read succeeds, so a failed read of a table returns its
  // error and leaves the existing rows untouched.
  if (e.ok()) e = exec(db, "DELETE FROM " + s + ".syscolumns WHERE id = ?1", {o.id});
  if (!e.ok()) return e;
  // colid is 1-based (cid + 1). nullable is false for any primary-key column even when it is not
  // declared NOT NULL. identity is true when the column's default text begins with tsql_identity(.
  struct Col {
    int colid;
    std::string name, type;
    bool nullable;
    bool identity;
  };
  std::vector<Col> cols;
  for (const dbc::SchemaColumn &c : read)
    cols.push_back({c.cid + 1, c.name, c.type, !c.notNull && c.pk == 0,
                    c.defaultValue && c.defaultValue->rfind("tsql_identity(", 0) == 0});
  for (const Col &c : cols) {
    if (!e.ok()) break;
    ColumnType t;
    // A declared type the dialect does not know is listed as varchar(255), with the same
    // nullability.
    if (!columnType(c.type, c.nullable, t)) columnType("varchar(255)", c.nullable, t);
    dbc::Statement st;
    // A statement is prepared for each column. When an insert fails, the check at the top of the
    // loop stops it on the next pass.
    e = st.prepare(db, "INSERT INTO " + s +
                           ".syscolumns VALUES(?1, 0, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!e.ok()) break;
    st.bindInt(1, o.id);
    st.bindInt(2, c.colid);
    // Status 8 marks a column that takes NULL.
    st.bindInt(3, (c.nullable ? 8 : 0) | (c.identity ? 0x80 : 0)); // 0x80: identity
    st.bindInt(4, t.type);
    st.bindInt(5, t.length);
    st.bindInt(6, t.usertype);
    st.bindText(7, c.name);
    // A prec or scale of -1 leaves the parameter unbound, so SQLite stores NULL.
    if (t.prec >= 0) st.bindInt(8, t.prec);
    if (t.scale >= 0) st.bindInt(9, t.scale);
    if (st.step() != SQLITE_DONE) e = dbc::lastError(db);
  }
  return e;
}

// Column ids of a table by name (case-blind, as SQLite matches them).
std::map<std::string, int> columnIds(sqlite3 *db, const std::string &schema,
                                     const std::string &table) {
  // Keys are lower-cased, so callers must look up lower-cased names. A failed read is ignored and
  // yields an empty map. Because callers use operator[], an unknown name then reads as column 0.
  std::map<std::string, int> out;
  std::vector<dbc::SchemaColumn> cols;
  dbc::readColumns(db, schema, table, cols);
  for (const dbc::SchemaColumn &c : cols) out[AsciiLower(c.name)] = c.cid + 1;
  return out;
}

// Rewrites the sysindexes rows of o. The primary key becomes indid 1, a table without one gets an
// indid 0 row, and every other index gets an id of 2 or more.
dbc::Error syncIndexes(sqlite3 *db, const std::string &s, const std::string &schema,
                       const Object &o) {
  // Index numbers of indexes that still exist are kept.
  std::map<std::string, int> oldIndid;
  // The old rows are read before they are deleted, so an index that still exists keeps its number.
  dbc::Error e = query(db, "SELECT name, indid FROM " + s + ".sysindexes WHERE id = ?1", {o.id},
                       [&](dbc::Statement &st) {
                         oldIndid[std::string(st.text(0))] = static_cast<int>(st.integer(1));
                       });
  if (e.ok()) e = exec(db, "DELETE FROM " + s + ".sysindexes WHERE id = ?1", {o.id});
  // A view loses its rows and gets none back.
  if (!e.ok() || o.kind == "V ") return e;
  struct Index {
    std::string name, sqlName, origin;
    bool unique;
    std::vector<int> keys;
  };
  std::vector<Index> idx;
  std::vector<dbc::SchemaIndex> read;
  e = dbc::readIndexes(db, schema, o.stored, read);
  if (!e.ok()) return e;
  for (const dbc::SchemaIndex &r : read) {
    // name is filled in later. sqlName is SQLite's own index name, and origin is the origin string
    // that dbc::readIndexes reports.
    idx.push_back({"", r.name, r.origin, r.unique, {}});
    for (const dbc::SchemaIndex::Part &k : r.parts) idx.back().keys.push_back(k.cid + 1);
  }
  // A rowid primary key has no index of its own.
  bool havePk =
      std::any_of(idx.begin(), idx.end(), [](const Index &x) { return x.origin == "pk"; });
  // The key is built from dbc::primaryKey's columns. A table with no primary-key columns gets no
  // pk entry, and so ends with an indid 0 row instead.
  if (!havePk) {
    Index pk{"", "", "pk", true, {}};
    std::vector<dbc::SchemaColumn> cols;
    dbc::readColumns(db, schema, o.stored, cols);
    for (int cid : dbc::primaryKey(cols)) pk.keys.push_back(cid + 1);
    if (!pk.keys.empty()) idx.push_back(pk);
  }
  // New numbers start above every number used before. For example, old ids {2, 5} give 6 as the
  // first new one, even if index 5 is gone now.
  int nextIndid = 2;
  for (auto &[name, id] : oldIndid) nextIndid = std::max(nextIndid, id + 1);
  // Counts "u" indexes in read order, so they are named t_uq1, t_uq2 and so on. A renumbered name
  // keeps its old indid only if the same generated name existed before.
  int unique = 0;
  bool clustered = false;
  std::vector<std::tuple<std::string, int, int, int, std::string>>
      rows; // name, indid, keycnt, status, keys
  for (Index &x : idx) {
    std::string keys;
    // Key columns as 1-based ids, joined with commas: "1,3".
    for (int k : x.keys) keys += (keys.empty() ? "" : ",") + std::to_string(k);
    if (x.origin == "pk") {
      // The primary key is the table's clustered unique index.
      clustered = true;
      // The name is cut to 30 characters to fit sysindexes.name. keycnt here is the number of key
      // columns.
      rows.emplace_back((o.name + "_pk").substr(0, 30), 1, static_cast<int>(x.keys.size()),
                        2 | 16 | 2048, keys);
      continue;
    }
    // A second owner's table keeps its indexes as "owner.table.index".
    std::string name =
        x.origin == "u" ? (o.name + "_uq" + std::to_string(++unique)).substr(0, 30)
        : o.stored != o.name && x.sqlName.compare(0, o.stored.size() + 1, o.stored + ".") == 0
            ? x.sqlName.substr(o.stored.size() + 1)
            : x.sqlName;
    auto old = oldIndid.find(name);
    // An old number of 0 or 1 is not reused, so an index that takes such a name gets a fresh
    // number.
    int indid = old != oldIndid.end() && old->second > 1 ? old->second : nextIndid++;
    // A non-pk index reports one more key than it has columns.
    rows.emplace_back(name, indid, static_cast<int>(x.keys.size()) + 1,
                      (x.unique ? 2 : 0) | (x.origin == "u" ? 4096 : 0), keys);
  }
  if (!clustered) rows.emplace_back(o.name.substr(0, 30), 0, 0, 0, "");
  for (auto &[name, indid, keycnt, status, keys] : rows) {
    // ?2 is bound twice, so both id and doampg take the object id.
    e = exec(db, "INSERT INTO " + s + ".sysindexes VALUES(?1, ?2, ?3, ?2, ?4, ?5, ?6)",
             {name, o.id, indid, keycnt, status, keys});
    if (!e.ok()) return e;
  }
  return {};
}

// Rewrites the sysreferences rows in which o is the referencing table. Rows where o is the
// referenced table are left to that table's own pass.
dbc::Error syncReferences(sqlite3 *db, const std::string &s, const std::string &schema,
                          const Object &o, int dbid, const std::vector<Object> &objects) {
  dbc::Error e = exec(db, "DELETE FROM " + s + ".sysreferences WHERE tableid = ?1", {o.id});
  if (!e.ok() || o.kind == "V ") return e;
  struct Ref {
    std::string table;
    std::vector<std::pair<std::string, std::string>> cols; // from, to ("" for the key)
  };
  // Keyed by position in keys, so the map keeps the order SQLite reported.
  std::map<int, Ref> refs;
  std::vector<dbc::SchemaForeignKey> keys;
  e = dbc::readForeignKeys(db, schema, o.stored, keys);
  if (!e.ok()) return e;
  for (size_t n = 0; n < keys.size(); n++) {
    Ref &r = refs[static_cast<int>(n)];
    r.table = keys[n].table;
    for (const dbc::SchemaForeignKey::Part &k : keys[n].parts)
      r.cols.emplace_back(k.from, k.to.value_or(""));
  }
  std::map<std::string, int> mine = columnIds(db, schema, o.stored);
  for (auto &[n, r] : refs) {
    // The parent is looked up among the objects now in SQLite by stored name, case-blind, because
    // SQLite resolves the parent table name that way.
    auto target = std::find_if(objects.begin(), objects.end(), [&, &r = r](const Object &x) {
      return strcasecmp(x.stored.c_str(), r.table.c_str()) == 0;
    });
    // A key whose parent is not among the objects, or that has more columns than the 16
    // fokey/refkey pairs, gets no row.
    if (target == objects.end() || r.cols.size() > 16) continue;
    std::map<std::string, int> theirs = columnIds(db, schema, target->stored);
    std::vector<int> pkCols;
    std::vector<dbc::SchemaColumn> targetCols;
    dbc::readColumns(db, schema, target->stored, targetCols);
    for (int cid : dbc::primaryKey(targetCols)) pkCols.push_back(cid + 1);
    std::string sql = "INSERT INTO " + s +
                      ".sysreferences(indexid, constrid, tableid, reftabid,"
                      " keycnt, status, frgndbid, pmrydbid";
    // indexid 1, constrid 0, status 0. ?4 is bound twice, so frgndbid and pmrydbid both take dbid.
    std::string values = " VALUES(1, 0, ?1, ?2, ?3, 0, ?4, ?4";
    for (size_t k = 0; k < r.cols.size(); k++) {
      // An unknown column name reads as 0 through operator[].
      int from = mine[AsciiLower(r.cols[k].first)];
      // An implicit reference takes the parent's k-th primary-key column, or 0 when the parent has
      // fewer. For example, a two-column key to a parent with primary key (1, 2) maps to refkeys 1
      // and 2.
      int to = r.cols[k].second.empty() ? (k < pkCols.size() ? pkCols[k] : 0)
                                        : theirs[AsciiLower(r.cols[k].second)];
      // Only counters and integer column ids go into the SQL text. A two-column key ends as "...,
      // fokey1, refkey1, fokey2, refkey2) VALUES(1, 0, ?1, ?2, ?3, 0, ?4, ?4, 3, 1, 4, 2)".
      sql += ", fokey" + std::to_string(k + 1) + ", refkey" + std::to_string(k + 1);
      values += ", " + std::to_string(from) + ", " + std::to_string(to);
    }
    e = exec(db, sql + ")" + values + ")",
             {o.id, target->id, static_cast<int>(r.cols.size()), dbid});
    if (!e.ok()) return e;
  }
  return {};
}

// The body of the triggers that make each stored value fit its column
// (see tsql_fit) of table stored; empty when no column needs them. The row
// is written again only when some value does not fit as it stands
// (tsql_fits): a value that does is what the UPDATE would write; the
// UPDATE tells a failure, the first value's in column order. (The
// condition names the row's columns, not new's, as the UPDATE does:
// SQLite's DROP COLUMN takes a trigger that names a dropped column that
// way.)
std::string fitTriggerBody(sqlite3 *db, const std::string &schema, const std::string &stored,
                           dbc::Error &e) {
  std::string set;
  std::vector<std::string> fits;
  std::vector<dbc::SchemaColumn> cols;
  e = dbc::readColumns(db, schema, stored, cols);
  for (const dbc::SchemaColumn &c : cols) {
    ColumnType t;
    // A type the dialect does not know, and usertypes 19 and 20 (text and image in TypeRows), are
    // not fitted.
    if (!columnType(c.type, true, t) || t.usertype == 19 || t.usertype == 20) continue;
    const std::string col = dbc::quoteIdentifier(c.name);
    // A column a declared varchar(10) NOT NULL adds a = tsql_fit(a, 'varchar(10)', 1) to the SET
    // list and tsql_fits(a, 'varchar(10)', 1) to the condition, with the name and the type quoted
    // by the dbc helpers. A nullable column drops the ", 1".
    const std::string args = col + ", " + dbc::quoteLiteral(c.type) + (c.notNull ? ", 1)" : ")");
    set += (set.empty() ? "" : ", ") + col + " = tsql_fit(" + args;
    fits.push_back("tsql_fits(" + args);
  }
  // No fitted column gives an empty body. e still holds any error from readColumns.
  if (set.empty()) return {};
  // The UPDATE touches only the row the trigger fired for, and only when the AND of all tsql_fits
  // checks fails.
  return " BEGIN UPDATE " + dbc::quoteIdentifier(stored) + " SET " + set +
         " WHERE rowid = new.rowid AND NOT " + dbc::joinBalanced(fits, " AND ") + "; END";
}

// The triggers that make each stored value fit its column: one after
// INSERT, one after UPDATE, made again at each change of schema.
dbc::Error syncTriggers(sqlite3 *db, const std::string &s, const std::string &schema,
                        const Object &o) {
  // The body is built first; an error from it stops the drops as well as the creation.
  dbc::Error e;
  const std::string body = fitTriggerBody(db, schema, o.stored, e);
  // Both triggers are always dropped first. This makes a repeated call harmless and removes the
  // triggers of a view, a system table, or a table with nothing left to fit.
  for (const char *suffix : FitSuffixes) {
    if (e.ok())
      e = exec(db, "DROP TRIGGER IF EXISTS " + s + "." + dbc::quoteIdentifier(o.stored + suffix),
               {});
  }
  if (!e.ok() || body.empty() || o.kind != "U ") return e;
  // The AFTER INSERT trigger is named stored + "$fit", in the same schema as the table.
  e = exec(db,
           "CREATE TRIGGER " + s + "." + dbc::quoteIdentifier(o.stored + FitSuffixes[0]) +
               " AFTER INSERT ON " + dbc::quoteIdentifier(o.stored) + body,
           {});
  // The AFTER UPDATE trigger, stored + "$fitu", shares the same body.
  if (e.ok())
    e = exec(db,
             "CREATE TRIGGER " + s + "." + dbc::quoteIdentifier(o.stored + FitSuffixes[1]) +
                 " AFTER UPDATE ON " + dbc::quoteIdentifier(o.stored) + body,
             {});
  return e;
}

} // namespace

// True when the name ends, in any case, with either suffix and has at least one character before
// it. "Orders$FITU" matches; "$fit" alone does not.
bool isFitTriggerName(std::string_view name) {
  for (std::string_view suffix : FitSuffixes)
    if (name.size() > suffix.size() && equalNames(name.substr(name.size() - suffix.size()), suffix))
      return true;
  return false;
}

// An exact case-blind match against SystemNames; a prefix or suffix does not count.
bool isSystemName(std::string_view name) {
  for (const char *n : SystemNames)
    if (equalNames(name, n)) return true;
  return false;
}

// The declaration is split into a name and its arguments by ct::sybDeclType and looked up with
// ct::findSybType. Only that lookup can fail.
bool columnType(std::string_view decl, bool nullable, ColumnType &out) {
  dbc::DeclType d = ct::sybDeclType(decl);
  const ct::SybType *t = ct::findSybType(d.name);
  if (!t) return false;
  // The reset leaves prec and scale at -1 (NULL) for every non-numeric type.
  out = ColumnType{};
  // A nullable column gets the type's nullable storage code.
  out.type = nullable ? t->nullType : t->type;
  out.usertype = t->usertype;
  // A type with a fixed length keeps it. Otherwise the first argument is used when it is above 0,
  // else 1: varchar(30) gives 30, and varchar(0) gives 1.
  out.length = t->length ? t->length : (d.nargs >= 1 && d.arg1 > 0 ? static_cast<int>(d.arg1) : 1);
  // Usertypes 10 and 26 are numeric and decimal in TypeRows. They default to precision 18 and
  // scale 0.
  if (t->usertype == 10 || t->usertype == 26) {
    out.prec = d.nargs >= 1 ? static_cast<int>(d.arg1) : 18;
    out.scale = d.nargs >= 2 ? static_cast<int>(d.arg2) : 0;
    // Precision 18 gives 1 + (59796 + 7999) / 8000 = 1 + 8 = 9 bytes; precision 38 gives 1 +
    // 134235 / 8000 = 17.
    out.length = numericLength(out.prec);
  }
  return true;
}

// Everything runs in one transaction: a failure anywhere rolls back all tables and rows.
dbc::Error createSystemTables(sqlite3 *db, int dbid, bool procs) {
  dbc::Error e = exec(db, "BEGIN", {});
  if (!e.ok()) return e;
  if (sqlite3_exec(db, SystemTables, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, TypeRows, nullptr, nullptr, nullptr) != SQLITE_OK ||
      (procs && sqlite3_exec(db, TypeInfo, nullptr, nullptr, nullptr) != SQLITE_OK)) {
    // The error is taken before ROLLBACK, which would replace SQLite's last error.
    e = dbc::lastError(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return e;
  }
  // Index 0 is the connection's main schema. "main" is used if no name comes back.
  const char *main = sqlite3_db_name(db, 0);
  // Uid 1 owns the new tables. isSystemName gives each of them kind "S ", and syncCatalog then
  // lists them with their columns and indexes.
  e = syncCatalog(db, main ? main : "main", dbid, 1);
  if (e.ok())
    e = exec(db, "COMMIT", {});
  else
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return e;
}

// Two passes over SQLite's tables and views. The first assigns every object its sysobjects row.
// The second rewrites columns, indexes, references and fitting triggers, so references can find
// the ids of objects new in this same call.
dbc::Error syncCatalog(sqlite3 *db, const std::string &schema, int dbid, int uid) {
  // s is the quoted schema for SQL text; the unquoted schema goes to the dbc readers.
  const std::string s = dbc::quoteIdentifier(schema);
  std::vector<Object> objects;
  bool isTable = false;
  dbc::Error e = query(db, "SELECT name FROM " + s + ".sqlite_schema WHERE name = 'sysobjects'", {},
                       [&](dbc::Statement &) { isTable = true; });
  // A schema without sysobjects returns success untouched.
  if (!e.ok() || !isTable) return e; // not a database of the server
  // The users, for the objects stored under "owner.name".
  std::map<int, std::string> users;
  // uid to name, used to rebuild "owner.name" for owner-stored ids.
  e = query(db, "SELECT uid, name FROM " + s + ".sysusers", {}, [&](dbc::Statement &st) {
    users[static_cast<int>(st.integer(0))] = std::string(st.text(1));
  });
  if (!e.ok()) return e;
  // The objects SQLite holds.
  std::vector<Object> now;
  // The underscore is escaped so that only names starting with "sqlite_" are skipped. Each object
  // starts out with its stored name as its name and owner 1.
  e = query(db,
            "SELECT name, type FROM " + s +
                ".sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' "
                "ESCAPE '\\'",
            {}, [&](dbc::Statement &st) {
              std::string name(st.text(0));
              std::string kind = st.text(1) == "view" ? "V " : isSystemName(name) ? "S " : "U ";
              now.push_back({0, name, kind, name, 1});
            });
  std::vector<Object> listed;
  if (e.ok())
    e = query(db,
              "SELECT id, name, type, uid FROM " + s + ".sysobjects WHERE type IN ('U', 'S', 'V')",
              {}, [&](dbc::Statement &st) {
                Object o{static_cast<int>(st.integer(0)), std::string(st.text(1)),
                         std::string(st.text(2)), "", static_cast<int>(st.integer(3))};
                // An owner uid missing from sysusers reads as "" through operator[] and yields
                // ".name".
                o.stored = o.id & OwnerStored ? users[o.uid] + "." + o.name : o.name;
                listed.push_back(o);
              });
  if (!e.ok()) return e;
  // Objects gone, or made again as another kind, leave the tables.
  for (const Object &o : listed) {
    bool kept = std::any_of(now.begin(), now.end(), [&](const Object &n) {
      return n.stored == o.stored && n.kind == o.kind;
    });
    if (kept) continue;
    for (const char *t :
         {"sysobjects WHERE id", "syscolumns WHERE id", "sysindexes WHERE id",
          "sysprotects WHERE id", "sysreferences WHERE tableid", "sysreferences WHERE reftabid"}) {
      e = exec(db, "DELETE FROM " + s + "." + t + " = ?1", {o.id});
      if (!e.ok()) return e;
    }
  }
  // "owner." for the calling uid, or empty when uid is not in sysusers, in which case no new
  // object is taken as owner-stored.
  const std::string creator = users.count(uid) ? users[uid] + "." : "";
  // A listed object keeps its id, its client-visible name and its owner.
  for (Object &n : now) {
    auto old = std::find_if(listed.begin(), listed.end(), [&](const Object &o) {
      return n.stored == o.stored && n.kind == o.kind;
    });
    if (old != listed.end()) {
      n.id = old->id;
      n.name = old->name;
      n.uid = old->uid;
      continue;
    }
    // A new "owner.name" is that owner's name when the owner made it; any
    // other name with a dot is a name of its own.
    bool ownerStored = n.kind != "S " && !creator.empty() && n.stored.size() > creator.size() &&
                       n.stored.compare(0, creator.size(), creator) == 0 &&
                       n.stored.find('.', creator.size()) == std::string::npos;
    if (ownerStored) n.name = n.stored.substr(creator.size());
    // System tables always belong to uid 1.
    n.uid = n.kind == "S " ? 1 : uid;
    n.id = nextId(db, s, dbid, ownerStored);
    // crdate is local time with fractional seconds.
    e = exec(
        db,
        "INSERT INTO " + s +
            ".sysobjects VALUES(?1, ?2, ?3, ?4, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))",
        {n.name, n.id, n.uid, n.kind});
    if (!e.ok()) return e;
  }
  // Columns come first, then indexes, references and, for user tables only, triggers. The first
  // error stops the loop with the catalog partly rewritten, inside the caller's transaction.
  for (const Object &n : now) {
    e = syncColumns(db, s, schema, n);
    if (e.ok()) e = syncIndexes(db, s, schema, n);
    if (e.ok()) e = syncReferences(db, s, schema, n, dbid, now);
    if (e.ok() && n.kind == "U ") e = syncTriggers(db, s, schema, n);
    if (!e.ok()) return e;
  }
  return {};
}

// Compares each main-schema user table's "$fit" trigger with the body the current rule would
// build. Only the stale tables are rebuilt, all under one write transaction.
dbc::Error upgradeFitTriggers(sqlite3 *db) {
  const std::string schema = "main", s = dbc::quoteIdentifier(schema);
  std::vector<std::string> tables, stale;
  dbc::Error e = query(db,
                       "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT "
                       "LIKE 'sqlite\\_%' ESCAPE '\\'",
                       {}, [&](dbc::Statement &st) { tables.emplace_back(st.text(0)); });
  for (const std::string &t : tables) {
    // Once an error is set, the remaining tables are skipped.
    if (!e.ok() || isSystemName(t)) continue;
    std::string body = fitTriggerBody(db, schema, t, e), stored;
    // Only the INSERT trigger is compared. If the trigger is missing, or the query fails, stored
    // stays empty.
    query(db, "SELECT sql FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1",
          {t + FitSuffixes[0]}, [&](dbc::Statement &st) { stored = std::string(st.text(0)); });
    // A table is stale when it needs no body but still has a trigger, or when its trigger's SQL
    // does not contain the current body.
    if (e.ok() && (body.empty() ? !stored.empty() : stored.find(body) == std::string::npos))
      stale.push_back(t);
  }
  if (!e.ok() || stale.empty()) return e;
  // IMMEDIATE takes the write lock before any trigger is dropped.
  e = exec(db, "BEGIN IMMEDIATE", {});
  for (const std::string &t : stale)
    if (e.ok()) e = syncTriggers(db, s, schema, Object{0, t, "U ", t});
  exec(db, e.ok() ? "COMMIT" : "ROLLBACK", {});
  return e;
}

namespace {

// query(), through a statement kept in kept when there is one.
template <typename Row>
void lookUp(sqlite3 *db, LookupStatements *kept, const std::string &sql,
            std::initializer_list<dbc::Arg> args, Row row) {
  // Without a cache, each call compiles its statement afresh.
  if (!kept) {
    query(db, sql, args, row);
    return;
  }
  // Statements are keyed by their full SQL text, schema name included.
  auto it = kept->find(sql);
  if (it == kept->end()) {
    dbc::Statement st;
    // A statement that fails to prepare is not kept, and the call produces no rows, so the caller
    // sees "not found".
    if (!st.prepare(db, sql).ok()) return;
    it = kept->emplace(sql, std::move(st)).first;
  }
  dbc::Statement &st = it->second;
  int n = 1;
  // Arguments bind to ?1, ?2, and so on in the order given.
  for (const dbc::Arg &a : args) a.isInt ? st.bindInt(n++, a.i) : st.bindText(n++, a.s);
  while (st.step() == SQLITE_ROW) row(st);
  // The reset lets the next call with the same text rebind and run it again.
  st.reset();
}

} // namespace

// The name match is exact, since sysobjects.name has no collation. The LEFT JOIN keeps an object
// whose owner is missing from sysusers, though its u.name is then NULL.
bool storedName(sqlite3 *db, const std::string &schema, std::string_view owner,
                std::string_view name, int uid, std::string &stored, LookupStatements *kept) {
  const std::string s = dbc::quoteIdentifier(schema);
  bool found = false;
  auto row = [&](dbc::Statement &st) {
    found = true;
    // An owner-stored id yields "owner.name" from the joined user's name; otherwise the name as
    // asked.
    stored = st.integer(0) & OwnerStored ? std::string(st.text(1)) + "." + std::string(name)
                                         : std::string(name);
  };
  const std::string select = "SELECT o.id, u.name FROM " + s + ".sysobjects o LEFT JOIN " + s +
                             ".sysusers u ON u.uid = o.uid WHERE o.name = ?1 AND o.type IN "
                             "('U', 'V', 'S') AND ";
  if (owner.empty()) {
    // The object may belong to uid or to dbo. ORDER BY o.uid <> ?2 sorts uid's own first: for uid
    // 5, with t owned by both 1 and 5, the result is 5's t.
    lookUp(db, kept, select + "o.uid IN (?2, 1) ORDER BY o.uid <> ?2 LIMIT 1", {name, uid}, row);
    return found;
  }
  // With an owner given, the object must be that user's, or a system table as long as that owner
  // is a listed user.
  lookUp(db, kept,
         select + "(u.name = ?2 OR (o.type = 'S' AND EXISTS (SELECT 1 FROM " + s +
             ".sysusers WHERE name = ?2))) LIMIT 1",
         {name, owner}, row);
  return found;
}

// Tables and views count here, while system tables do not.
std::string newStoredName(sqlite3 *db, const std::string &schema, std::string_view name, int uid,
                          LookupStatements *kept) {
  const std::string s = dbc::quoteIdentifier(schema);
  std::string own;
  bool mine = false;
  lookUp(db, kept,
         "SELECT o.id, u.name FROM " + s + ".sysobjects o, " + s +
             ".sysusers u WHERE o.name = ?1 AND o.uid = ?2 AND u.uid = o.uid AND o.type IN "
             "('U', 'V')",
         {name, uid}, [&](dbc::Statement &st) {
           mine = true;
           own = st.integer(0) & OwnerStored ? std::string(st.text(1)) + "." + std::string(name)
                                             : std::string(name);
         });
  // Re-creating the user's own object reuses its stored name.
  if (mine) return own;
  bool taken = false;
  // Any schema entry counts, index or trigger included, matched case-blind as SQLite matches
  // names. For example, bob asking for t while dbo's t exists gets "bob.t".
  lookUp(db, kept, "SELECT 1 FROM " + s + ".sqlite_schema WHERE name = ?1 COLLATE NOCASE", {name},
         [&](dbc::Statement &) { taken = true; });
  // An unlisted uid yields an empty user name and so the bare name.
  std::string user = taken ? userName(db, schema, uid, kept) : "";
  return user.empty() ? std::string(name) : user + "." + std::string(name);
}

// The same rule as storedName, written as SQL for callers that run it themselves. Only tables, 'U'
// and 'S', are matched; views are not.
std::string storedNameQuery(const std::string &schema) {
  const std::string s = dbc::quoteIdentifier(schema);
  return "SELECT CASE WHEN o.id & " + std::to_string(OwnerStored) +
         " THEN u.name || '.' || o.name ELSE o.name END FROM " + s + ".sysobjects o LEFT JOIN " +
         s + ".sysusers u ON u.uid = o.uid WHERE o.id = ?1 AND o.type IN ('U', 'S')";
}

// With several rows, the last one read wins.
std::string userName(sqlite3 *db, const std::string &schema, int uid, LookupStatements *kept) {
  std::string out;
  lookUp(db, kept, "SELECT name FROM " + dbc::quoteIdentifier(schema) + ".sysusers WHERE uid = ?1",
         {uid}, [&](dbc::Statement &st) { out = std::string(st.text(0)); });
  return out;
}

int userId(sqlite3 *db, const std::string &schema, std::string_view name, LookupStatements *kept) {
  // The comparison is exact, so "SA" goes through the query.
  if (name == "sa") return 1;
  int uid = 0, guest = 0;
  // One query fetches both the named user and guest. A guest row fills guest unless guest itself
  // was asked for.
  lookUp(db, kept,
         "SELECT uid, name FROM " + dbc::quoteIdentifier(schema) +
             ".sysusers WHERE name IN (?1, 'guest')",
         {name}, [&](dbc::Statement &st) {
           (st.text(1) == "guest" && name != "guest" ? guest : uid) =
               static_cast<int>(st.integer(0));
         });
  // For example, "amy" unlisted with guest at uid 2 gives 2; with neither listed, the result is 1.
  return uid ? uid : guest ? guest : 1;
}

dbc::Error addObject(sqlite3 *db, const std::string &schema, int dbid, std::string_view name,
                     std::string_view type, int uid, int &id) {
  const std::string s = dbc::quoteIdentifier(schema);
  // The id never carries OwnerStored, and it is set even when the insert then fails.
  id = nextId(db, s, dbid);
  return exec(
      db,
      "INSERT INTO " + s +
          ".sysobjects VALUES(?1, ?2, ?3, ?4, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))",
      {name, id, uid, type});
}

dbc::Error removeObject(sqlite3 *db, const std::string &schema, int id) {
  const std::string s = dbc::quoteIdentifier(schema);
  // Only these four tables are cleared; sysindexes and sysreferences are left alone.
  for (const char *t : {"sysobjects", "syscolumns", "sysprocedures", "sysprotects"}) {
    dbc::Error e = exec(db, "DELETE FROM " + s + "." + t + " WHERE id = ?1", {id});
    if (!e.ok()) return e;
  }
  return {};
}

dbc::Error addProcedureRow(sqlite3 *db, const std::string &schema, int id, int number) {
  // type 1, sequence 0, status 0.
  return exec(
      db, "INSERT INTO " + dbc::quoteIdentifier(schema) + ".sysprocedures VALUES(1, ?1, 0, ?2, 0)",
      {id, number});
}

dbc::Error addParameter(sqlite3 *db, const std::string &schema, int id, int number, int colid,
                        std::string_view name, std::string_view type) {
  ColumnType t;
  // An unknown type writes nothing and returns SQLITE_MISMATCH with the type in the message.
  if (!columnType(type, true, t)) return {SQLITE_MISMATCH, "unknown type " + std::string(type)};
  dbc::Statement st;
  // Status is always 8, and the type comes from columnType with nullable true, so every parameter
  // is listed as taking NULL.
  dbc::Error e = st.prepare(db, "INSERT INTO " + dbc::quoteIdentifier(schema) +
                                    ".syscolumns VALUES(?1, ?2, ?3, 8, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!e.ok()) return e;
  st.bindInt(1, id);
  st.bindInt(2, number);
  st.bindInt(3, colid);
  st.bindInt(4, t.type);
  st.bindInt(5, t.length);
  st.bindInt(6, t.usertype);
  st.bindText(7, name);
  if (t.prec >= 0) st.bindInt(8, t.prec);
  if (t.scale >= 0) st.bindInt(9, t.scale);
  if (st.step() != SQLITE_DONE) return dbc::lastError(db);
  return {};
}

} // namespace tsql
