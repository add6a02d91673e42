// What SQLite's own lists say of a table: its columns, its indexes and its
// foreign keys. The layers' catalogs are kept in step from these.
//
// A schema of "" reads the table as an unqualified name finds it; any other
// schema reads it in that attached database only.
#ifndef ZOR_DBSCHEMA_H
#define ZOR_DBSCHEMA_H

#include "dbcore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

struct SchemaColumn {
  int cid = 0; // from 0, in the table's order
  std::string name;
  std::string type; // as declared
  bool notNull = false;
  int pk = 0;                              // the place in the primary key, from 1; 0 outside it
  std::optional<std::string> defaultValue; // the DEFAULT clause's text, if any
};

struct SchemaIndex {
  std::string name;
  bool unique = false;
  bool partial = false; // made with a WHERE clause
  std::string origin;   // "c" (CREATE INDEX), "u" (UNIQUE), "pk" (PRIMARY KEY)
  struct Part {
    int cid; // -1 the rowid, -2 an expression
    bool desc;
  };
  std::vector<Part> parts; // the key's columns in key order
};

struct SchemaForeignKey {
  std::string table; // as the REFERENCES clause names it
  struct Part {
    std::string from;
    std::optional<std::string> to; // none: the referenced table's primary key
  };
  std::vector<Part> parts;
  std::string onUpdate, onDelete; // "NO ACTION", "CASCADE", ...
};

// The tables of the main schema (SQLite's own left out), in no order.
Error readTables(sqlite3 *db, std::vector<std::string> &out);
// The columns of table, in order.
Error readColumns(sqlite3 *db, std::string_view schema, std::string_view table,
                  std::vector<SchemaColumn> &out);
// The indexes of table, in the order they were made.
Error readIndexes(sqlite3 *db, std::string_view schema, std::string_view table,
                  std::vector<SchemaIndex> &out);
// The foreign keys of table, in SQLite's order of them.
Error readForeignKeys(sqlite3 *db, std::string_view schema, std::string_view table,
                      std::vector<SchemaForeignKey> &out);
// The cids of the primary key's columns in key order (a rowid key has no
// index of its own, so only the columns say it).
std::vector<int> primaryKey(const std::vector<SchemaColumn> &columns);

} // namespace dbc

#endif
