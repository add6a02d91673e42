// The schema reader: SQLite's table, index and foreign-key lists.
#include "dbschema.h"

#include <algorithm>
#include <functional>

namespace dbc {

namespace {

// "pragma_NAME(?1)" or, in one schema, "pragma_NAME(?1, ?2)"; the
// arguments follow.
std::string pragma(const char *name, std::string_view schema) {
  return std::string("pragma_") + name + (schema.empty() ? "(?1)" : "(?1, ?2)");
}

Error rows(sqlite3 *db, const std::string &sql, std::string_view schema, std::string_view object,
           const std::function<void(Statement &)> &row) {
  return schema.empty() ? query(db, sql, {object}, row) : query(db, sql, {object, schema}, row);
}

} // namespace

Error readTables(sqlite3 *db, std::vector<std::string> &out) {
  Statement st;
  // Only the main schema is read. In LIKE, '_' matches any character, so ESCAPE '!' makes
  // 'sqlite!_%' match a literal underscore: "sqlite_sequence" is excluded but "sqlitex" is kept.
  // Unlike the readers below, this one appends to out without clearing it first.
  Error e = st.prepare(db, "SELECT name FROM main.sqlite_schema WHERE type = 'table'"
                           " AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
  if (!e.ok()) return e;
  while (st.step() == SQLITE_ROW) out.emplace_back(st.text(0));
  return {};
}

Error readColumns(sqlite3 *db, std::string_view schema, std::string_view table,
                  std::vector<SchemaColumn> &out) {
  out.clear();
  return rows(db,
              "SELECT cid, name, type, \"notnull\", pk, dflt_value FROM " +
                  pragma("table_info", schema) + " ORDER BY cid",
              schema, table, [&](Statement &st) {
                // SQLite reports pk as the column's 1-based position within the primary key, or 0
                // when the column is not part of the key.
                SchemaColumn c{static_cast<int>(st.integer(0)), std::string(st.text(1)),
                               std::string(st.text(2)),         st.integer(3) != 0,
                               static_cast<int>(st.integer(4)), std::nullopt};
                // The type is checked so that a NULL default stays nullopt and is not confused
                // with an empty text default.
                if (st.type(5) != SQLITE_NULL) c.defaultValue = std::string(st.text(5));
                out.push_back(std::move(c));
              });
}

Error readIndexes(sqlite3 *db, std::string_view schema, std::string_view table,
                  std::vector<SchemaIndex> &out) {
  out.clear();
  // The whole index list is collected before any index_xinfo query runs, so the second pass loops
  // over a finished vector.
  Error e = rows(db,
                 "SELECT name, \"unique\", origin, partial FROM " + pragma("index_list", schema) +
                     " ORDER BY seq DESC",
                 schema, table, [&](Statement &st) {
                   SchemaIndex x;
                   x.name = std::string(st.text(0));
                   x.unique = st.integer(1) != 0;
                   x.origin = std::string(st.text(2));
                   x.partial = st.integer(3) != 0;
                   out.push_back(std::move(x));
                 });
  // The loop stops at the first failed query, and the indexes after it keep empty parts.
  for (SchemaIndex &x : out) {
    if (!e.ok()) break;
    // key = 1 keeps only the index's key columns and drops the auxiliary columns that index_xinfo
    // also lists. The cid can be negative for a rowid or expression column.
    e = rows(db,
             "SELECT cid, \"desc\" FROM " + pragma("index_xinfo", schema) +
                 " WHERE key = 1 ORDER BY seqno",
             schema, x.name, [&](Statement &st) {
               x.parts.push_back({static_cast<int>(st.integer(0)), st.integer(1) != 0});
             });
  }
  return e;
}

Error readForeignKeys(sqlite3 *db, std::string_view schema, std::string_view table,
                      std::vector<SchemaForeignKey> &out) {
  out.clear();
  // A composite foreign key comes back as several rows with the same id. ORDER BY id, seq keeps
  // those rows together. For example, the rows (0, a->x) and (0, b->y) become one key with two
  // parts.
  int64_t current = -1;
  return rows(db,
              "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM " +
                  pragma("foreign_key_list", schema) + " ORDER BY id, seq",
              schema, table, [&](Statement &st) {
                if (out.empty() || st.integer(0) != current) {
                  current = st.integer(0);
                  SchemaForeignKey k;
                  k.table = std::string(st.text(1));
                  k.onUpdate = std::string(st.text(4));
                  k.onDelete = std::string(st.text(5));
                  out.push_back(std::move(k));
                }
                SchemaForeignKey::Part p{std::string(st.text(2)), std::nullopt};
                // A NULL "to" means the reference names no parent column, so that part's target
                // stays nullopt.
                if (st.type(3) != SQLITE_NULL) p.to = std::string(st.text(3));
                out.back().parts.push_back(std::move(p));
              });
}

// Returns the cids in primary-key order. For example, columns a(cid 0, pk 2), b(cid 1, pk 0) and
// c(cid 2, pk 1) give [2, 0]. The result is empty when no column has pk > 0.
std::vector<int> primaryKey(const std::vector<SchemaColumn> &columns) {
  std::vector<const SchemaColumn *> key;
  for (const SchemaColumn &c : columns)
    if (c.pk > 0) key.push_back(&c);
  std::sort(key.begin(), key.end(),
            [](const SchemaColumn *a, const SchemaColumn *b) { return a->pk < b->pk; });
  std::vector<int> out;
  for (const SchemaColumn *c : key) out.push_back(c->cid);
  return out;
}

} // namespace dbc
