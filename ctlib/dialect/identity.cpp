// INSERT statements as the server reads them: INTO may be left out, and a
// table's identity column is filled by the server.
//
// An identity column is stored NOT NULL with DEFAULT
// (tsql_identity('<table>')): each run of a statement filling it starts
// after the largest value stored, each row it adds takes the next value, and
// @@identity follows. Tables made before the default named its table have
// DEFAULT (tsql_identity()): before an INSERT into such a table runs, the
// session notes the table and the value after the largest one stored.
// Without a column list
// the values go to the other columns, in order. An explicit value for the
// column is refused (message 584) unless SET IDENTITY_INSERT is on for the
// table.
#include "dialect.h"
#include "rewrite.h"

#include <strings.h>

#include <algorithm>

namespace ct {

namespace rw {

namespace {

struct TableColumn {
  std::string name;
  bool identity;
  bool unnamed; // an identity default of an earlier table, naming none
};

// The columns of table (in schema, "" for the current database).
std::vector<TableColumn> columnsOf(CS_CONNECTION *con, const std::string &schema,
                                   const std::string &table) {
  std::vector<TableColumn> out;
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  dbc::query(db, "SELECT name, dflt_value FROM pragma_table_info(?1, ?2) ORDER BY cid",
             {table, schema.empty() ? std::string(sqlite3_db_name(db, 0)) : schema},
             [&](dbc::Statement &st) {
               std::string_view dflt = st.text(1);
               out.push_back(
                   {std::string(st.text(0)), isIdentityDefault(dflt), dflt == "tsql_identity()"});
             });
  con->internal = saved;
  return out;
}

// The largest value stored in column of table, 0 when there is none.
int64_t largest(CS_CONNECTION *con, const std::string &schema, const std::string &table,
                const std::string &column) {
  int64_t top = 0;
  bool saved = con->internal;
  con->internal = true;
  std::string name =
      (schema.empty() ? "" : dbc::quoteIdentifier(schema) + ".") + dbc::quoteIdentifier(table);
  dbc::query(con->db().handle(), "SELECT max(" + dbc::quoteIdentifier(column) + ") FROM " + name,
             {}, [&](dbc::Statement &st) { top = wholeValue(st, 0); });
  con->internal = saved;
  return top;
}

} // namespace

std::string identityKey(const std::string &schema, const std::string &table) {
  return AsciiLower(schema.empty() ? table : schema + "." + table);
}

std::string identityDefault(std::string_view table) {
  return "tsql_identity(" + dbc::quoteLiteral(table) + ")";
}

bool isIdentityDefault(std::string_view stored) { return stored.substr(0, 14) == "tsql_identity("; }

std::string failing(std::string_view text) {
  return "SELECT tsql_raise(" + dbc::quoteLiteral(text) + ")";
}

std::string insertStatement(CS_CONNECTION *con, std::string_view sql) {
  if (!holds(sql, "insert")) return std::string(sql);
  Toks t = significant(sql);
  if (!isWordAt(sql, t, 0, "insert")) return std::string(sql);
  std::vector<Edit> edits;
  size_t p = 1;
  if (isWordAt(sql, t, p, "into"))
    p++;
  else if (p < t.size())
    edits.push_back({t[0].pos + t[0].len, t[0].pos + t[0].len, " INTO"});
  if (!ident(t, p)) return apply(sql, std::move(edits));
  std::string schema, table = bareName(sql, t[p]);
  size_t after = p + 1;
  if (isPunct(sql, t, after, ".") && ident(t, after + 1)) {
    schema = table;
    table = bareName(sql, t[after + 1]);
    after += 2;
  }
  if (isPunct(sql, t, after, ".")) return apply(sql, std::move(edits));
  // Most tables have no identity column: a cheap look at the stored
  // definition first.
  std::vector<TableColumn> cols = columnsOf(con, schema, table);
  auto id = std::find_if(cols.begin(), cols.end(), [](const TableColumn &c) { return c.identity; });
  if (id == cols.end()) return apply(sql, std::move(edits));
  // The session's IDENTITY_INSERT settings are read and its next value may
  // be noted for the run: a translation to make again each time.
  con->translationReads.unkept = true;
  bool explicitOn = con->identityInsert.count(identityKey(schema, table)) != 0;
  bool listed = isPunct(sql, t, after, "(") && !isWordAt(sql, t, after + 1, "select");
  if (listed) {
    size_t close = closing(sql, t, after);
    bool named = false;
    for (size_t k = after + 1; k < close && k < t.size(); k++)
      named =
          named || (ident(t, k) && strcasecmp(bareName(sql, t[k]).c_str(), id->name.c_str()) == 0);
    if (named && !explicitOn)
      return failing("Explicit value specified for identity field in table '" + table +
                     "' when IDENTITY_INSERT is set to OFF.");
  } else if (!explicitOn) {
    // The values are the other columns', in order.
    std::string list = " (";
    bool first = true;
    for (const TableColumn &c : cols) {
      if (c.identity) continue;
      list += (first ? "" : ", ") + dbc::quoteIdentifier(c.name);
      first = false;
    }
    list += ")";
    size_t at = t[after - 1].pos + t[after - 1].len;
    edits.push_back({at, at, list});
  }
  if (id->unnamed) {
    con->identity.table = identityKey(schema, table);
    con->identity.next = largest(con, schema, table, id->name) + 1;
  }
  return apply(sql, std::move(edits));
}

} // namespace rw

} // namespace ct
