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
#include "dialect/oradict_int.h"

#include "dbschema.h"

#include <utility>
#include <vector>

namespace ora {

namespace {

// The checks of a row in order, each a condition and the Oracle error that
// fails the row when it holds.
struct Checks {
  std::vector<std::pair<std::string, int>> items;
  void add(int code, std::string cond) { items.emplace_back(std::move(cond), code); }
  // The trigger body: the first check that holds fails the row. One CASE
  // per statement (of at most PerStatement checks) rather than a SELECT
  // per check: SQLite compiles the triggers into every INSERT and UPDATE
  // statement on the table, and runs them for every row.
  std::string body() const {
    constexpr size_t PerStatement = 100;
    std::string b;
    for (size_t k = 0; k < items.size(); k++) {
      b += k % PerStatement == 0 ? " SELECT CASE" : "";
      b += " WHEN " + items[k].first + " THEN RAISE(ABORT, " +
           dbc::quoteLiteral(errorMessage(items[k].second)) + ")";
      b += k % PerStatement == PerStatement - 1 || k + 1 == items.size() ? " END;" : "";
    }
    return b;
  }
};

struct TableTriggers {
  Checks check; // of the BEFORE INSERT / BEFORE UPDATE triggers
  // SET list and condition of the update that fits NUMBER values to their
  // column and pads CHAR(n) values with blanks to n bytes; the
  // condition on the NEW row, which fires that update only for a row it
  // has something to do for.
  std::string set, where, whenNew;
  std::string padSet, padWhere; // the padding alone
};

// Adds a SET item and its condition, written by cond for a column
// reference prefix ("" for the stored row, "NEW." for the trigger's).
template <typename Cond>
void addSet(std::string &set, std::string &where, std::string *whenNew, const std::string &item,
            const Cond &cond) {
  set += (set.empty() ? "" : ", ") + item;
  where += (where.empty() ? "" : " OR ") + cond("");
  if (whenNew) *whenNew += (whenNew->empty() ? "" : " OR ") + cond("NEW.");
}

TableTriggers triggersFor(dbc::Database &db, const std::string &table) {
  TableTriggers t;
  std::vector<dbc::SchemaColumn> columns;
  if (!dbc::readColumns(db.handle(), "", table, columns).ok()) return t;
  for (const dbc::SchemaColumn &c : columns) {
    std::string col = dbc::quoteIdentifier(c.name);
    std::string nv = "NEW." + col;
    OraColumnDesc ty = OraTypeFromDecl(c.type);
    switch (ty.type) {
    case ORA_VARCHAR2:
    case ORA_CHAR:
    case ORA_RAW:
    case ORA_MLSLABEL:
      t.check.add(ErrValueTooLarge,
                  "length(CAST(" + nv + " AS BLOB)) > " + std::to_string(ty.size));
      if (ty.type == ORA_CHAR) {
        const std::string n = std::to_string(ty.size);
        const std::string item = col + " = rpad(" + col + ", " + n + ")";
        auto cond = [&](const std::string &at) {
          return "(typeof(" + at + col + ") = 'text' AND length(CAST(" + at + col +
                 " AS BLOB)) < " + n + ")";
        };
        addSet(t.set, t.where, &t.whenNew, item, cond);
        addSet(t.padSet, t.padWhere, nullptr, item, cond);
      }
      break;
    case ORA_NUMBER: {
      // Every value takes its column's form (ora_fit): rounded at the
      // scale, refused past the precision, an integer in a column of whole
      // values, the exact stored form in any other. (The dictionary's own
      // tables keep SQLite integers.)
      if (OraDictionaryTable(table)) break;
      const std::string args =
          ", " + std::to_string(ty.precision) + ", " + std::to_string(ty.scale) + ")";
      const bool plain = OraNumberWhole(ty) && ty.scale == 0;
      const std::string limit = std::string(static_cast<size_t>(ty.precision), '9');
      addSet(t.set, t.where, &t.whenNew, col + " = ora_fit(" + col + args,
             [&](const std::string &at) {
               const std::string c = at + col;
               // (An integer within a plain whole column stands as it is.)
               return plain ? "(" + c + " IS NOT NULL AND (typeof(" + c + ") <> 'integer' OR " + c +
                                  " NOT BETWEEN -" + limit + " AND " + limit + "))"
                            : "NOT ora_fits(" + c + args;
             });
      break;
    }
    default: break;
    }
  }
  return t;
}

// Makes trigger name on table hold exactly sql (none when sql is empty);
// *made tells whether it had to be written.
dbc::Error syncTrigger(dbc::Database &db, const std::string &name, const std::string &sql,
                       bool *made) {
  dbc::Statement st;
  dbc::Error e = st.prepare(
      db.handle(), "SELECT sql FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1");
  if (!e.ok()) return e;
  st.bindText(1, name);
  bool exists = st.step() == SQLITE_ROW;
  std::string old = exists ? std::string(st.text(0)) : std::string();
  st.finalize();
  *made = false;
  if (exists && old == sql) return e;
  if (exists) {
    e = db.exec(("DROP TRIGGER main." + dbc::quoteIdentifier(name)).c_str());
    if (!e.ok()) return e;
  }
  if (!sql.empty()) e = db.exec(sql.c_str());
  *made = !sql.empty();
  return e;
}

// Gives every table the triggers its declared types ask for, in the open
// transaction.  A table whose padding is new (a table just made, a column
// added, or one stored before CHAR values were padded) has its stored CHAR
// values padded at once, so every row reads as Oracle stores it.
dbc::Error syncTableTriggers(dbc::Database &db) {
  std::vector<std::string> tables;
  if (dbc::Error e = dbc::readTables(db.handle(), tables); !e.ok()) return e;
  // A renamed table keeps its triggers under the old name: they go, and
  // the table gets them anew under its own name.
  std::vector<std::string> stale;
  {
    dbc::Statement st;
    dbc::Error e =
        st.prepare(db.handle(), "SELECT name FROM main.sqlite_schema WHERE type = 'trigger'"
                                " AND name LIKE 'ora$%' AND substr(name, 9) <> tbl_name");
    if (!e.ok()) return e;
    while (st.step() == SQLITE_ROW) stale.emplace_back(st.text(0));
  }
  for (const std::string &name : stale) {
    dbc::Error e = db.exec(("DROP TRIGGER main." + dbc::quoteIdentifier(name)).c_str());
    if (!e.ok()) return e;
  }
  for (const std::string &table : tables) {
    TableTriggers t = triggersFor(db, table);
    std::string q = dbc::quoteIdentifier(table);
    auto trigger = [&](const char *prefix, const std::string &when, const std::string &body,
                       const std::string &condition = {}) {
      return body.empty() ? std::string()
                          : "CREATE TRIGGER main." + dbc::quoteIdentifier(prefix + table) + " " +
                                when + " ON " + q + condition + " BEGIN" + body + " END";
    };
    const std::string fix = t.set.empty() ? std::string()
                                          : " UPDATE " + q + " SET " + t.set +
                                                " WHERE rowid = NEW.rowid AND (" + t.where + ");";
    // The NEW row holds the values as stored (their column's affinity
    // applied): a row with nothing to round or pad skips the update.
    const std::string fixWhen = " WHEN " + t.whenNew;
    struct {
      std::string name, sql;
    } want[4] = {
        {"ora$ins$" + table, trigger("ora$ins$", "BEFORE INSERT", t.check.body())},
        {"ora$upd$" + table, trigger("ora$upd$", "BEFORE UPDATE", t.check.body())},
        {"ora$rni$" + table, trigger("ora$rni$", "AFTER INSERT", fix, fixWhen)},
        {"ora$rnu$" + table, trigger("ora$rnu$", "AFTER UPDATE", fix, fixWhen)},
    };
    bool padNew = false;
    for (auto &w : want) {
      bool made = false;
      dbc::Error e = syncTrigger(db, w.name, w.sql, &made);
      if (!e.ok()) return e;
      padNew = padNew || (made && !t.padSet.empty());
    }
    if (padNew) {
      dbc::Error e = db.exec(("UPDATE " + q + " SET " + t.padSet + " WHERE " + t.padWhere).c_str());
      if (!e.ok()) return e;
    }
  }
  return {};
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
  return syncTableTriggers(s.db);
}

namespace {

// Values of NUMBER columns stored before such columns held the exact
// stored form (reals and integers) take it, each its own value as it
// reads; in the open transaction. The tables' triggers of that time go
// first (they refused a stored form); syncTableTriggers makes the new.
dbc::Error convertNumbers(dbc::Database &db) {
  std::vector<std::string> tables;
  if (dbc::Error e = dbc::readTables(db.handle(), tables); !e.ok()) return e;
  for (const std::string &table : tables) {
    if (OraDictionaryTable(table)) continue;
    std::vector<dbc::SchemaColumn> columns;
    if (dbc::Error e = dbc::readColumns(db.handle(), "", table, columns); !e.ok()) return e;
    std::string set, where;
    for (const dbc::SchemaColumn &c : columns) {
      const OraColumnDesc ty = OraTypeFromDecl(c.type);
      if (ty.type != ORA_NUMBER || OraNumberWhole(ty)) continue;
      const std::string col = dbc::quoteIdentifier(c.name);
      const std::string old = "typeof(" + col + ") IN ('integer', 'real')";
      set += (set.empty() ? "" : ", ") + col + " = CASE WHEN " + old + " THEN ora_key(" + col +
             ") ELSE " + col + " END";
      where += (where.empty() ? "" : " OR ") + old;
    }
    if (set.empty()) continue;
    for (const char *prefix : {"ora$ins$", "ora$upd$", "ora$rni$", "ora$rnu$"})
      if (dbc::Error e = db.exec(
              ("DROP TRIGGER IF EXISTS main." + dbc::quoteIdentifier(prefix + table)).c_str());
          !e.ok())
        return e;
    const std::string q = dbc::quoteIdentifier(table);
    if (dbc::Error e = db.exec(("UPDATE " + q + " SET " + set + " WHERE " + where).c_str());
        !e.ok())
      return e;
  }
  return {};
}

// The views stored before NUMBER columns held the exact stored form
// computed and compared their numbers as SQLite does: each is made again
// from the query its CREATE VIEW wrote, with the columns it has, by its
// owner, in a savepoint of its own. A view that cannot be made so (a
// query that no longer adapts) stays as it was.
void adaptViewsAgain(dbc::Database &db) {
  struct View {
    std::string owner, name, text;
  };
  std::vector<View> views;
  {
    dbc::Statement st;
    if (!st.prepare(db.handle(), "SELECT u.name, o.name, v.text FROM \"SYS.OBJ$\" o"
                                 " JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\""
                                 " JOIN \"SYS.VIEW$\" v ON v.\"obj#\" = o.\"obj#\""
                                 " WHERE o.type = 4 AND o.linkname IS NULL ORDER BY o.\"obj#\"")
             .ok())
      return;
    while (st.step() == SQLITE_ROW)
      views.push_back({std::string(st.text(0)), std::string(st.text(1)), std::string(st.text(2))});
  }
  for (const View &v : views) {
    if (v.owner == "SYS" || v.text.empty()) continue;
    std::vector<dbc::SchemaColumn> columns;
    if (!dbc::readColumns(db.handle(), "", oradict::StoredKey(v.owner, v.name), columns).ok() ||
        columns.empty())
      continue;
    std::string list;
    for (const dbc::SchemaColumn &c : columns)
      list += (list.empty() ? "" : ", ") + oradict::QuoteIdent(c.name);
    const std::string sql = "CREATE OR REPLACE VIEW " + oradict::QuoteIdent(v.owner) + "." +
                            oradict::QuoteIdent(v.name) + " (" + list + ") AS " + v.text;
    OraSession owner;
    OraAdapted a;
    std::string message;
    dbc::Savepoint sp(db.handle());
    if (sp.ok() && OraDictUseUser(db.handle(), &owner, oradict::QuoteIdent(v.owner)) == 0 &&
        OraAdapt(db.handle(), &owner, sql, &a, &message) == 0 && a.kind == OraKind::Command &&
        OraRunCommand(db.handle(), &owner, a, &message) == 0)
      sp.keep();
  }
}

} // namespace

dbc::Error dictUpgrade(dbc::Database &db) {
  // The file's user_version counts the upgrades it has had: 1 once its
  // tables have the triggers that pad CHAR values and their rows are padded.
  // 2 once the triggers that round and pad fire only for a row that needs
  // it and round only a value near its precision's limit. 3 once NUMBER
  // columns hold their values in their column's form (convertNumbers).
  constexpr int Current = 3;
  auto version = [&db] {
    dbc::Statement st;
    if (!st.prepare(db.handle(), "PRAGMA main.user_version").ok() || st.step() != SQLITE_ROW)
      return -1;
    return static_cast<int>(st.integer(0));
  };
  if (version() >= Current) return {};
  dbc::Error e = db.exec("BEGIN IMMEDIATE");
  if (!e.ok()) return e;
  // Another session may have upgraded the file while this one waited.
  if (const int was = version(); was < Current) {
    if (was < 3) e = convertNumbers(db);
    if (e.ok()) e = syncTableTriggers(db);
    if (e.ok() && was < 3) adaptViewsAgain(db);
    if (e.ok()) e = db.exec(("PRAGMA main.user_version = " + std::to_string(Current)).c_str());
  }
  if (!e.ok()) {
    db.exec("ROLLBACK");
    return e;
  }
  return db.exec("COMMIT");
}

} // namespace ora
