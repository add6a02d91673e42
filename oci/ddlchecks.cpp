// The layer's own objects in a database: the dictionary base and the
// triggers that hold every row to its columns' declared types.
//
// Oracle refuses a value longer than a VARCHAR2, CHAR or RAW column's length
// (ORA-01401), a number with more integer digits than NUMBER(p,s) allows
// (ORA-01438) and text in a NUMBER column (ORA-01722), and rounds numbers to
// the column's scale. SQLite keeps whatever it is given, so after every DDL
// statement each table gets triggers derived from its declared types; a
// described column size is then a guarantee for every fetched value.
//
// The dictionary itself (SYS tables, users, schemas) is the dictionary
// module's: dictCreateBase makes it in a new database, dictAddUser makes it
// know a login, and dictAfterDdl brings it in step after every DDL
// statement, in the statement's own transaction.
#include "ociint.h"

#include "dbschema.h"

namespace ora {

namespace {

// A trigger statement that fails the row with Oracle error code.
std::string raise(int code) {
  return " SELECT RAISE(ABORT, " + dbc::quoteLiteral(errorMessage(code)) + ")";
}

struct TableTriggers {
  std::string check; // body of the BEFORE INSERT / BEFORE UPDATE checks
  std::string round; // SET list of the rounding update
};

TableTriggers triggersFor(dbc::Database &db, const std::string &table) {
  TableTriggers t;
  std::vector<dbc::SchemaColumn> columns;
  if (!dbc::readColumns(db.handle(), "", table, columns).ok()) return t;
  std::string roundWhere;
  for (const dbc::SchemaColumn &c : columns) {
    std::string col = dbc::quoteIdentifier(c.name);
    std::string nv = "NEW." + col;
    OraColumnDesc ty = OraTypeFromDecl(c.type);
    switch (ty.type) {
    case ORA_VARCHAR2:
    case ORA_CHAR:
    case ORA_RAW:
    case ORA_MLSLABEL:
      t.check += raise(ErrValueTooLarge) + " WHERE length(CAST(" + nv + " AS BLOB)) > " +
                 std::to_string(ty.size) + ";";
      break;
    case ORA_NUMBER:
      t.check += raise(ErrInvalidNumber) + " WHERE typeof(" + nv + ") IN ('text', 'blob');";
      if (OraNumberScaled(ty)) {
        std::string s = std::to_string(ty.scale);
        if (ty.precision - ty.scale < 38)
          t.check += raise(ErrPrecision) + " WHERE abs(round(" + nv + ", " + s + ")) >= 1e" +
                     std::to_string(ty.precision - ty.scale) + ";";
        if (!t.round.empty()) t.round += ", ";
        t.round += col + " = CASE WHEN typeof(" + col + ") = 'real' THEN round(" + col + ", " + s +
                   ") ELSE " + col + " END";
        if (!roundWhere.empty()) roundWhere += " OR ";
        roundWhere +=
            "(typeof(" + col + ") = 'real' AND " + col + " <> round(" + col + ", " + s + "))";
      }
      break;
    default: break;
    }
  }
  if (!t.round.empty()) t.round += " WHERE rowid = NEW.rowid AND (" + roundWhere + ")";
  return t;
}

// Makes trigger name on table hold exactly sql (none when sql is empty).
dbc::Error syncTrigger(dbc::Database &db, const std::string &name, const std::string &sql) {
  dbc::Statement st;
  dbc::Error e = st.prepare(
      db.handle(), "SELECT sql FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1");
  if (!e.ok()) return e;
  st.bindText(1, name);
  bool exists = st.step() == SQLITE_ROW;
  std::string old = exists ? std::string(st.text(0)) : std::string();
  st.finalize();
  if (exists && old == sql) return e;
  if (exists) {
    e = db.exec(("DROP TRIGGER main." + dbc::quoteIdentifier(name)).c_str());
    if (!e.ok()) return e;
  }
  if (!sql.empty()) e = db.exec(sql.c_str());
  return e;
}

} // namespace

namespace {

dbc::Error dictError(int code, const std::string &msg) {
  return dbc::Error{SQLITE_ERROR, msg.empty() ? errorMessage(code) : msg};
}

} // namespace

dbc::Error dictCreateBase(dbc::Database &data) {
  OraSession s;
  int rc = OraDictOpen(data.handle(), &s);
  return rc ? dictError(rc, "") : dbc::Error{};
}

dbc::Error dictAddUser(dbc::Database &data, std::string_view user) {
  OraSession s;
  int rc = OraDictOpen(data.handle(), &s);
  if (rc == 0) rc = OraDictUseUser(data.handle(), &s, std::string("\"") + std::string(user) + "\"");
  return rc ? dictError(rc, "") : dbc::Error{};
}

dbc::Error dictAfterDdl(Session &s, const Adapted &) {
  std::string msg;
  if (int rc = OraDictSync(s.db.handle())) return dictError(rc, msg);
  std::vector<std::string> tables;
  {
    dbc::Statement st;
    dbc::Error e =
        st.prepare(s.db.handle(), "SELECT name FROM main.sqlite_schema WHERE type = 'table'"
                                  " AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) tables.emplace_back(st.text(0));
  }
  // A renamed table keeps its triggers under the old name: they go, and
  // the table gets them anew under its own name.
  std::vector<std::string> stale;
  {
    dbc::Statement st;
    dbc::Error e =
        st.prepare(s.db.handle(), "SELECT name FROM main.sqlite_schema WHERE type = 'trigger'"
                                  " AND name LIKE 'ora$%' AND substr(name, 9) <> tbl_name");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) stale.emplace_back(st.text(0));
  }
  for (const std::string &name : stale) {
    dbc::Error e = s.db.exec(("DROP TRIGGER main." + dbc::quoteIdentifier(name)).c_str());
    if (!e.ok()) return e;
  }
  for (const std::string &table : tables) {
    TableTriggers t = triggersFor(s.db, table);
    std::string q = dbc::quoteIdentifier(table);
    struct {
      std::string name, sql;
    } want[4] = {
        {"ora$ins$" + table,
         t.check.empty() ? ""
                         : "CREATE TRIGGER main." + dbc::quoteIdentifier("ora$ins$" + table) +
                               " BEFORE INSERT ON " + q + " BEGIN" + t.check + " END"},
        {"ora$upd$" + table,
         t.check.empty() ? ""
                         : "CREATE TRIGGER main." + dbc::quoteIdentifier("ora$upd$" + table) +
                               " BEFORE UPDATE ON " + q + " BEGIN" + t.check + " END"},
        {"ora$rni$" + table,
         t.round.empty()
             ? ""
             : "CREATE TRIGGER main." + dbc::quoteIdentifier("ora$rni$" + table) +
                   " AFTER INSERT ON " + q + " BEGIN UPDATE " + q + " SET " + t.round + "; END"},
        {"ora$rnu$" + table,
         t.round.empty()
             ? ""
             : "CREATE TRIGGER main." + dbc::quoteIdentifier("ora$rnu$" + table) +
                   " AFTER UPDATE ON " + q + " BEGIN UPDATE " + q + " SET " + t.round + "; END"},
    };
    for (auto &w : want) {
      dbc::Error e = syncTrigger(s.db, w.name, w.sql);
      if (!e.ok()) return e;
    }
  }
  return {};
}

} // namespace ora
