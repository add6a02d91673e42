// INSERT statements kept compiled across a session's batches.
//
// A script that loads a table sends many INSERTs that differ only in their
// literal values, and a client's parameterised INSERT comes again with each
// set of values. Such a statement, a text of a form (dbinsertform.h) with
// INTO optional and parameters (a name, or a marker of a dynamic
// statement's execution) among its items, is read the whole way once
// (session values, rewriting, compilation with the permission checks) with
// its literals turned into parameters, and the compiled statement is kept
// by its form. The next text of that form runs the kept statement with its
// own literals bound, each as SQLite reads the literal.
//
// A form is kept only when the rewriting left every literal as it was, for
// a table (not a view) without an identity column, and a kept statement
// runs only while what it was translated and checked against holds: the
// session's settings, the schema version of every database and what the
// permission checks know (readKeptStamp), and the database's data version
// where the translation read catalog rows that change without a schema
// change; a translation that read anything else is not kept. The stamp is
// taken before anything is read: a change made meanwhile leaves the stamp
// stale, not the statement. Inside the session's own write transaction a
// schema version may stand for a schema that a rollback undoes (another
// change can then bring the number round with another schema), so nothing
// is kept or served there unless the stamp is the one last read outside
// it. Everything else takes the usual road.
#include "ctint.h"
#include "ctextra.h"
#include "dbinsertform.h"
#include "dialect/batch.h"
#include "dialect/rewrite.h"
#include "catalog/sybtypes.h"

#include <cstdlib>

namespace ct {

namespace {

// What a kept statement was made under.
struct Stamp {
  std::string user;
  int dateFormat = 0;
  bool ansiNull = false, stringTruncation = false;
  KeptStamp compiled;
  int64_t dataVersion = -1; // the database's, where the translation read catalog rows
  // (The data version is compared apart: it is read only where it counts.)
  bool operator==(const Stamp &o) const {
    return user == o.user && dateFormat == o.dateFormat && ansiNull == o.ansiNull &&
           stringTruncation == o.stringTruncation && compiled == o.compiled;
  }
};

struct Plan {
  Stamp stamp;
  std::vector<int> params; // the parameter of each literal, in order
  std::vector<char> kinds;
  ParamMap bound; // how the command's parameters bound the statement last
};

} // namespace

struct InsertCache {
  dbc::StatementCache<Plan> plans{16};
  // Forms that take the usual road (their rewriting changed a literal, or
  // read what no stamp covers), under the stamp they were read with.
  std::set<std::string> refused;
  KeptStamp refusedStamp;
  // A reader of numbers as SQLite reads a literal.
  dbc::Statement number;
  // The last stamp read outside a write transaction: every schema it
  // stands for is committed.
  KeptStamp committed;
  // The last text read and its form (a client's parameterised INSERT comes
  // again unchanged).
  std::string lastText, lastKey;
  std::vector<dbc::FormLiteral> lastLiterals;
  // The stamp of the last execution (its buffers serve the next).
  Stamp now;
};

namespace {

// The parameters among a list's items: '?', and a variable (not a global
// one).
dbc::FormItemRead parameterItem(dbc::InsertForm &f, size_t &k, const dbc::InsertDialect &) {
  const dbc::Token *x = k < f.t.size() ? &f.t[k] : nullptr;
  if (!x) return dbc::FormItemRead::None;
  const std::string_view s = x->text(f.sql);
  if (!dbc::isPunctAt(f.sql, x, '?') &&
      !(x->kind == dbc::Token::Variable && s.size() > 1 && s[1] != '@'))
    return dbc::FormItemRead::None;
  (f.key += ' ') += s;
  k++;
  return dbc::FormItemRead::Read;
}

// The texts of a form: INTO may be left out, a temporary table's is none,
// a string holds a character at least ('' takes the usual road), and
// parameters stand among the items.
const dbc::InsertDialect &sybaseInserts() {
  static const dbc::InsertDialect d = [] {
    dbc::InsertDialect d;
    d.tokens = tsql::tokenOptions();
    d.intoOptional = true;
    d.refusedStarts = "#";
    d.emptyString = false;
    d.item = parameterItem;
    return d;
  }();
  return d;
}

// The stamp of the session and its current database now, into s: false
// when nothing may be kept or served now.
bool stampNow(CS_CONNECTION *con, InsertCache &c, Stamp &s) {
  s.user = con->user;
  s.dateFormat = con->dateFormat;
  s.ansiNull = con->ansiNull;
  s.stringTruncation = con->stringTruncation;
  s.dataVersion = -1;
  readRights(con);
  if (!readKeptStamp(con, s.compiled)) return false;
  if (sqlite3_txn_state(con->db().handle(), nullptr) != SQLITE_TXN_WRITE) {
    c.committed = s.compiled;
    return true;
  }
  return s.compiled == c.committed;
}

// PRAGMA main.data_version now (-1 when it cannot be read).
int64_t dataVersionNow(CS_CONNECTION *con) {
  InternalScope internal(con);
  return con->cur->pragmas.dataVersion(con->db().handle());
}

// Whether the session's state lets a statement be kept or a kept one run.
bool settled(CS_CONNECTION *con) {
  return !con->internal && !con->rightsUnchecked && con->moneyVariables.empty() &&
         con->identityInsert.empty() && con->chainOwner == -1 && con->chainDatabase.empty();
}

// Whether table (as the rewriting names it) is a table of the current
// database without an identity column.
bool plainTable(CS_CONNECTION *con, const std::string &table) {
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  bool isTable = false, identity = false;
  const std::string main = sqlite3_db_name(db, 0);
  dbc::query(db,
             "SELECT 1 FROM " + dbc::quoteIdentifier(main) +
                 ".sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
             {table}, [&](dbc::Statement &) { isTable = true; });
  dbc::query(db, "SELECT dflt_value FROM pragma_table_info(?1, ?2)", {table, main},
             [&](dbc::Statement &st) { identity = identity || rw::isIdentityDefault(st.text(0)); });
  con->internal = saved;
  return isTable && !identity;
}

// Which items of the VALUES list of the INSERT in toks (its table at 2, an
// optional column list after it) go to a DATETIME or SMALLDATETIME column
// (by their type's name) or to a money or numeric column (by its declared
// type); empty for the others (and for all when the list does not match
// the table).
std::vector<std::string> fittedItems(CS_CONNECTION *con, std::string_view t,
                                     const std::vector<dbc::Token> &toks, size_t values,
                                     size_t items) {
  std::vector<std::string> names, types, out(items);
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  dbc::query(db, "SELECT name, type FROM pragma_table_info(?1, ?2)",
             {rw::bareName(t, toks[2]), std::string(sqlite3_db_name(db, 0))},
             [&](dbc::Statement &st) {
               names.push_back(AsciiLower(st.text(0)));
               const std::string name = sybDeclType(st.text(1)).name;
               const bool exact = name == "NUMERIC" || name == "DECIMAL" || name == "MONEY" ||
                                  name == "SMALLMONEY";
               types.push_back(exact ? std::string(st.text(1))
                               : name == "DATETIME" || name == "SMALLDATETIME" ? name
                                                                               : std::string());
             });
  con->internal = saved;
  std::vector<std::string> listed;
  if (values > 3 && dbc::isPunctAt(t, &toks[3], '(') && dbc::isPunctAt(t, &toks[values - 1], ')'))
    for (size_t k = 4; k + 1 < values; k += 2) listed.push_back(AsciiLower(toks[k].text(t)));
  else if (values == 3)
    listed = names;
  if (listed.size() != items) return out;
  for (size_t i = 0; i < items; i++)
    for (size_t c = 0; c < names.size(); c++)
      if (names[c] == listed[i]) out[i] = types[c];
  return out;
}

// Reads piece the whole way with its literals as parameters: the compiled
// statement and its plan, with catalog set when the translation read
// catalog rows, or false (a message raised only when failed is set: the
// usual road then raises it again).
bool learn(CS_COMMAND *cmd, std::string_view piece, const std::vector<dbc::FormLiteral> &lits,
           InsertCache &c, const std::string &key, dbc::Statement &st, Plan &plan, bool &catalog) {
  CS_CONNECTION *con = cmd->con;
  std::string t = withSessionValues(con, piece);
  // A translation that read what no stamp covers is never kept.
  catalog = con->translationReads.catalog;
  if (con->translationReads.unkept) {
    c.refused.insert(key);
    return false;
  }
  // The rewritten text must hold the same literals as the items of the
  // same list.
  dbc::InsertForm form;
  const std::vector<dbc::Token> &toks = form.t;
  const std::vector<dbc::FormLiteral> &found = form.literals;
  size_t values = 0;
  bool ok = dbc::readFormTokens(t, sybaseInserts(), form) && toks.size() > 2 &&
            dbc::isWordAt(t, &toks[0], "insert") && dbc::isWordAt(t, &toks[1], "into");
  for (size_t k = 0; ok && k < toks.size() && !values; k++)
    if (dbc::isWordAt(t, &toks[k], "values")) values = k;
  ok = ok && values > 0 && dbc::readFormValues(form, values + 1, sybaseInserts()) &&
       found.size() == lits.size();
  for (size_t i = 0; ok && i < lits.size(); i++)
    ok = found[i].kind == lits[i].kind && t.substr(found[i].from, found[i].to - found[i].from) ==
                                              piece.substr(lits[i].from, lits[i].to - lits[i].from);
  ok = ok && toks[2].kind != dbc::Token::Punct && plainTable(con, rw::bareName(t, toks[2]));
  if (!ok) {
    c.refused.insert(key);
    return false;
  }
  // The items of the list: each literal becomes a parameter, and a text
  // or parameter for a date column, a number or parameter for a money or
  // numeric column, takes its stored form first (see tsql_prefit), so that
  // the row is written once.
  const std::vector<dbc::FormItem> &items = form.items;
  const std::vector<std::string> fitted = fittedItems(con, t, toks, values, items.size());
  std::string sql;
  size_t at = 0;
  for (size_t i = 0; i < items.size(); i++) {
    const dbc::FormItem &item = items[i];
    const dbc::Token &last = toks[item.last];
    std::string text = item.literal >= 0 ? ":zorlit" + std::to_string(item.literal + 1)
                                         : std::string(t.substr(item.from, item.to - item.from));
    // (A date column's string literal, a number's literal, a marker or a
    // variable; not NULL.)
    const bool date = fitted[i] == "DATETIME" || fitted[i] == "SMALLDATETIME";
    const char kind = item.literal >= 0 ? found[static_cast<size_t>(item.literal)].kind : 0;
    const bool prefit =
        !fitted[i].empty() &&
        (item.literal >= 0 ? (kind == 'S') == date
                           : dbc::isPunctAt(t, &last, '?') || last.kind == dbc::Token::Variable);
    sql.append(t, at, item.from - at);
    sql += prefit ? "tsql_prefit(" + text + ", " + dbc::quoteLiteral(fitted[i]) + ")" : text;
    at = item.to;
  }
  sql.append(t, at);
  size_t tail = 0;
  if (!prepareClient(con, st, sql, &tail).ok() || !st.isPrepared() ||
      sql.find_first_not_of(" \t\r\n;", tail) != std::string::npos)
    return false;
  plan.kinds.clear();
  plan.params.clear();
  for (size_t i = 0; i < found.size(); i++) {
    int index =
        sqlite3_bind_parameter_index(st.handle(), (":zorlit" + std::to_string(i + 1)).c_str());
    if (index <= 0) return false;
    plan.params.push_back(index);
    plan.kinds.push_back(found[i].kind);
  }
  return true;
}

// Binds literal l as SQLite reads it in a statement's text.
int bindLiteral(CS_CONNECTION *con, InsertCache &c, dbc::Statement &st, int index,
                const dbc::FormLiteral &l) {
  if (l.kind == 'S') return st.bindText(index, l.value);
  if (l.kind == 'I') return st.bindInt(index, std::strtoll(l.value.c_str(), nullptr, 10));
  // SQLite's own reading of the number, as its parser reads a literal.
  bool saved = con->internal;
  con->internal = true;
  double v = 0;
  bool read = dbc::readLiteralReal(c.number, con->db().handle(), l.value, v);
  con->internal = saved;
  return read ? st.bindReal(index, v) : SQLITE_ERROR;
}

} // namespace

bool keptInsert(CS_COMMAND *cmd, std::string_view piece, CS_INT &result) {
  CS_CONNECTION *con = cmd->con;
  if (!settled(con) || !dbc::mayHaveInsertForm(piece, sybaseInserts())) return false;
  CS_CONNECTION::Base &base = *con->cur;
  if (!base.inserts) base.inserts = std::make_shared<InsertCache>();
  InsertCache &c = *base.inserts;
  if (piece != c.lastText) {
    dbc::InsertForm form;
    if (!dbc::readInsertForm(piece, sybaseInserts(), form)) return false;
    c.lastText = piece;
    c.lastKey = std::move(form.key);
    c.lastLiterals = std::move(form.literals);
  }
  const std::string &key = c.lastKey;
  const std::vector<dbc::FormLiteral> &lits = c.lastLiterals;
  // The current database joins an open transaction first, as on the
  // usual road.
  joinTransaction(con);
  Stamp &now = c.now;
  if (!stampNow(con, c, now)) return false;
  if (!(c.refusedStamp == now.compiled)) {
    c.refused.clear();
    c.refusedStamp = now.compiled;
  }
  if (c.refused.count(key)) return false;
  const uint64_t generation = c.plans.generation();
  std::optional<dbc::StatementCache<Plan>::Entry> kept = c.plans.take(key);
  if (kept && !(kept->info.stamp == now && (kept->info.stamp.dataVersion < 0 ||
                                            kept->info.stamp.dataVersion == dataVersionNow(con))))
    kept.reset();
  bool keep = true;
  if (!kept) {
    if (c.refused.size() > 64) c.refused.clear();
    Plan plan;
    plan.stamp = now;
    const int64_t dataVersion = dataVersionNow(con);
    dbc::Statement st;
    bool catalog = false;
    if (!learn(cmd, piece, lits, c, key, st, plan, catalog)) return false;
    // Catalog rows read inside the session's own write transaction may be
    // its own, which a rollback takes back without moving the data version.
    if (catalog) {
      plan.stamp.dataVersion = dataVersion;
      keep = dataVersion >= 0 && sqlite3_txn_state(con->db().handle(), nullptr) != SQLITE_TXN_WRITE;
    }
    kept.emplace(dbc::StatementCache<Plan>::Entry{std::move(st), std::move(plan)});
  }
  dbc::Statement &st = kept->stmt;
  Plan &plan = kept->info;
  cmd->cols.clear();
  cmd->rowsRead = 0;
  cmd->hiddenCols = 0;
  cmd->rowCount = -1;
  // The program's variables and the command's parameters, then the
  // literals.
  // (Without variables the command's own list serves as it is: no copy
  // per row.)
  CmdExtra *x = cmd->x.get();
  const std::vector<Param> *vars = programVariables(cmd);
  std::vector<Param> merged;
  const std::vector<Param> *params = &merged;
  if (vars && !vars->empty()) {
    merged = *vars;
    if (x) merged.insert(merged.end(), x->params.begin(), x->params.end());
  } else if (x) {
    params = &x->params;
  }
  // (The parameters outlive the run, and put clears the bindings.)
  bool bound = bindParams(cmd, st, *params, x && x->positional, &plan.bound, true);
  for (size_t i = 0; bound && i < lits.size(); i++)
    if (bindLiteral(con, c, st, plan.params[i], lits[i]) != SQLITE_OK) {
      serverMessage(con, ServerOverflowParameter, {});
      bound = false;
    }
  if (!bound) {
    if (keep) c.plans.put(key, std::move(st), std::move(plan), generation);
    cmd->phase = Phase::Failed;
    result = CS_CMD_FAIL;
    return true;
  }
  sqlite3 *h = sqlite3_db_handle(st.handle());
  int rc = st.step();
  while (rc == SQLITE_ROW) rc = st.step();
  if (rc != SQLITE_DONE) {
    statementMessage(con, st.handle());
    st.reset();
    if (keep) c.plans.put(key, std::move(st), std::move(plan), generation);
    cmd->phase = Phase::Failed;
    result = CS_CMD_FAIL;
    return true;
  }
  cmd->rowCount = static_cast<CS_INT>(sqlite3_changes(h));
  if (keep) c.plans.put(key, std::move(st), std::move(plan), generation);
  cmd->phase = Phase::Succeeded;
  result = CS_CMD_SUCCEED;
  return true;
}

} // namespace ct
