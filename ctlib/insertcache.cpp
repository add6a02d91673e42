// INSERT statements kept compiled across a session's batches.
//
// A script that loads a table sends many INSERTs that differ only in their
// literal values, and a client's parameterised INSERT comes again with each
// set of values. Such a statement, INSERT [INTO] table [(columns)] VALUES
// (items) with each item a literal, a signed number, NULL or a parameter
// (a name, or a marker of a dynamic statement's execution),
// is read the whole way once (session values, rewriting, compilation with
// the permission checks) with its literals turned into parameters, and the
// compiled statement is kept by its form: the text with each literal's
// place marked by its kind. The next text of that form runs the kept
// statement with its own literals bound, each as SQLite reads the literal.
//
// A form is kept only when the rewriting left every literal as it was, for
// a table (not a view) without an identity column, and a kept statement
// runs only while what it was translated and checked against holds: the
// session's settings, and the database's schema and data version (another
// session's commit may change the rights the checks read). Everything else
// takes the usual road.
#include "ctint.h"
#include "ctextra.h"
#include "dialect/batch.h"
#include "dialect/rewrite.h"
#include "catalog/sybtypes.h"

#include <strings.h>

#include <cstdlib>

namespace ct {

namespace {

// A literal of a text: its kind and where it stands.
struct Literal {
  char kind;        // 'I' an integer, 'R' a number with a point, 'S' a string
  size_t from, to;  // its text, a sign included
  std::string text; // the string's value, or the number as written
};

// What a kept statement was made under.
struct Stamp {
  std::string user;
  int dateFormat = 0;
  bool ansiNull = false, stringTruncation = false;
  int64_t schemaVersion = -1;
  std::vector<int64_t> dataVersions; // of each database of the connection but temp
  bool operator==(const Stamp &o) const {
    return user == o.user && dateFormat == o.dateFormat && ansiNull == o.ansiNull &&
           stringTruncation == o.stringTruncation && schemaVersion == o.schemaVersion &&
           dataVersions == o.dataVersions;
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
  // Forms whose rewriting changed a literal, under the schema version they
  // were read with.
  std::set<std::string> refused;
  int64_t refusedVersion = -1;
  // PRAGMA schema_version and data_version of each database, and a reader
  // of numbers as SQLite reads a literal.
  dbc::Statement schemaVersion, number;
  std::vector<std::pair<std::string, dbc::Statement>> dataVersions;
  // The last text read and its form (a client's parameterised INSERT comes
  // again unchanged).
  std::string lastText, lastKey;
  std::vector<Literal> lastLiterals;
  // The stamp of the last execution (its buffers serve the next).
  Stamp now;
};

namespace {

// The items of VALUES (...) in the significant tokens t from k (at the
// parenthesis): the literals found, with the text of the form in key when
// it is given. False when an item is not a literal, NULL or a parameter,
// or when anything follows the list.
bool valueItems(std::string_view sql, const std::vector<const dbc::Token *> &t, size_t k,
                std::vector<Literal> &lits, std::string *key) {
  auto at = [&](size_t i) { return i < t.size() ? t[i] : nullptr; };
  if (!dbc::isPunctAt(sql, at(k), '(')) return false;
  if (key) *key += " (";
  for (k++;; k++) {
    const dbc::Token *x = at(k);
    if (!x) return false;
    bool negative = dbc::isPunctAt(sql, x, '-');
    if (negative) x = at(++k);
    if (!x) return false;
    std::string_view s = x->text(sql);
    size_t from = negative ? t[k - 1]->pos : x->pos;
    if (x->kind == dbc::Token::Number) {
      // Numbers of at most 15 characters only.
      char kind = s.size() <= 15 ? dbc::literalNumberKind(s, false) : 0;
      if (!kind) return false;
      lits.push_back({kind, from, x->pos + x->len, (negative ? "-" : "") + std::string(s)});
      if (key) *key += kind == 'I' ? " \1I" : " \1R";
    } else if (negative) {
      return false;
    } else if (x->kind == dbc::Token::String && s.size() > 2 && s.front() == '\'' &&
               s.back() == '\'') {
      std::string v;
      for (size_t i = 1; i + 1 < s.size(); i++) {
        v += s[i];
        if (s[i] == '\'') i++;
      }
      lits.push_back({'S', from, x->pos + x->len, std::move(v)});
      if (key) *key += " \1S";
    } else if (dbc::isWordAt(sql, x, "null") || dbc::isPunctAt(sql, x, '?') ||
               (x->kind == dbc::Token::Variable && s.size() > 1 && s[1] != '@')) {
      if (key) (*key += ' ') += s;
    } else {
      return false;
    }
    const dbc::Token *next = at(++k);
    if (dbc::isPunctAt(sql, next, ')')) {
      if (key) *key += " )";
      return k + 1 == t.size();
    }
    if (!dbc::isPunctAt(sql, next, ',')) return false;
    if (key) *key += " ,";
  }
}

// The significant tokens of sql; false when it holds a comment.
bool tokensOf(std::string_view sql, std::vector<dbc::Token> &all,
              std::vector<const dbc::Token *> &t) {
  all = dbc::tokenize(sql, tsql::tokenOptions());
  for (const dbc::Token &x : all) {
    if (x.kind == dbc::Token::Comment) return false;
    if (x.kind != dbc::Token::Blank) t.push_back(&x);
  }
  return true;
}

// The form of piece and its literals: false when it is no such INSERT.
bool formOf(std::string_view piece, std::string &key, std::vector<Literal> &lits) {
  std::vector<dbc::Token> all;
  std::vector<const dbc::Token *> t;
  if (!tokensOf(piece, all, t) || t.empty() || !dbc::isWordAt(piece, t[0], "insert")) return false;
  auto name = [&](size_t i) {
    return i < t.size() && (t[i]->kind == dbc::Token::Word || t[i]->kind == dbc::Token::Name) &&
           piece[t[i]->pos] != '#' && !dbc::isWordAt(piece, t[i], "values") &&
           !dbc::isWordAt(piece, t[i], "select");
  };
  size_t k = dbc::isWordAt(piece, t.size() > 1 ? t[1] : nullptr, "into") ? 2 : 1;
  if (!name(k++)) return false;
  if (k < t.size() && dbc::isPunctAt(piece, t[k], '(')) {
    for (k++;; k += 2) {
      if (!name(k) || k + 1 >= t.size()) return false;
      if (dbc::isPunctAt(piece, t[k + 1], ')')) break;
      if (!dbc::isPunctAt(piece, t[k + 1], ',')) return false;
    }
    k += 2;
  }
  if (k >= t.size() || !dbc::isWordAt(piece, t[k], "values")) return false;
  for (size_t i = 0; i <= k; i++) (key += ' ') += t[i]->text(piece);
  return valueItems(piece, t, k + 1, lits, &key);
}

int64_t pragmaValue(dbc::Statement &st) {
  int64_t v = st.step() == SQLITE_ROW ? st.integer(0) : -1;
  st.reset();
  return v;
}

// The stamp of the session and its current database now, into s.
void stampNow(CS_CONNECTION *con, InsertCache &c, Stamp &s) {
  s.user = con->user;
  s.dateFormat = con->dateFormat;
  s.ansiNull = con->ansiNull;
  s.stringTruncation = con->stringTruncation;
  sqlite3 *db = con->db().handle();
  bool saved = con->internal;
  con->internal = true;
  if (!c.schemaVersion.isPrepared()) c.schemaVersion.prepare(db, "PRAGMA main.schema_version");
  s.schemaVersion = pragmaValue(c.schemaVersion);
  s.dataVersions.clear();
  size_t n = 0;
  for (int i = 0; sqlite3_db_name(db, i); i++) {
    const std::string_view schema = sqlite3_db_name(db, i);
    if (schema == "temp") continue;
    if (n >= c.dataVersions.size() || c.dataVersions[n].first != schema) {
      c.dataVersions.resize(n);
      dbc::Statement st;
      st.prepare(db, "PRAGMA " + dbc::quoteIdentifier(schema) + ".data_version");
      c.dataVersions.emplace_back(std::string(schema), std::move(st));
    }
    s.dataVersions.push_back(pragmaValue(c.dataVersions[n++].second));
  }
  c.dataVersions.resize(n);
  con->internal = saved;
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
                                     const std::vector<const dbc::Token *> &toks, size_t values,
                                     size_t items) {
  std::vector<std::string> names, types, out(items);
  bool saved = con->internal;
  con->internal = true;
  sqlite3 *db = con->db().handle();
  dbc::query(db, "SELECT name, type FROM pragma_table_info(?1, ?2)",
             {rw::bareName(t, *toks[2]), std::string(sqlite3_db_name(db, 0))},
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
  if (values > 3 && dbc::isPunctAt(t, toks[3], '(') && dbc::isPunctAt(t, toks[values - 1], ')'))
    for (size_t k = 4; k + 1 < values; k += 2) listed.push_back(AsciiLower(toks[k]->text(t)));
  else if (values == 3)
    listed = names;
  if (listed.size() != items) return out;
  for (size_t i = 0; i < items; i++)
    for (size_t c = 0; c < names.size(); c++)
      if (names[c] == listed[i]) out[i] = types[c];
  return out;
}

// Reads piece the whole way with its literals as parameters: the compiled
// statement and its plan, or false (a message raised only when failed is
// set: the usual road then raises it again).
bool learn(CS_COMMAND *cmd, std::string_view piece, const std::vector<Literal> &lits,
           InsertCache &c, const std::string &key, dbc::Statement &st, Plan &plan) {
  CS_CONNECTION *con = cmd->con;
  std::string t = withSessionValues(con, piece);
  // The rewritten text must hold the same literals as the items of the
  // same list.
  std::vector<dbc::Token> all;
  std::vector<const dbc::Token *> toks;
  std::vector<Literal> found;
  size_t values = 0;
  bool ok = tokensOf(t, all, toks) && toks.size() > 2 && dbc::isWordAt(t, toks[0], "insert") &&
            dbc::isWordAt(t, toks[1], "into");
  for (size_t k = 0; ok && k < toks.size() && !values; k++)
    if (dbc::isWordAt(t, toks[k], "values")) values = k;
  ok = ok && values > 0 && valueItems(t, toks, values + 1, found, nullptr) &&
       found.size() == lits.size();
  for (size_t i = 0; ok && i < lits.size(); i++)
    ok = found[i].kind == lits[i].kind && t.substr(found[i].from, found[i].to - found[i].from) ==
                                              piece.substr(lits[i].from, lits[i].to - lits[i].from);
  ok = ok && toks[2]->kind != dbc::Token::Punct && plainTable(con, rw::bareName(t, *toks[2]));
  if (!ok) {
    c.refused.insert(key);
    return false;
  }
  // The items of the list: each literal becomes a parameter, and a text
  // or parameter for a date column, a number or parameter for a money or
  // numeric column, takes its stored form first (see tsql_prefit), so that
  // the row is written once.
  struct Item {
    size_t from, to;
    int literal;            // the literal's number, or -1
    const dbc::Token *last; // its (last) token
  };
  std::vector<Item> items;
  for (size_t k = values + 2, lit = 0; k < toks.size(); k += 2) {
    size_t from = toks[k]->pos;
    if (dbc::isPunctAt(t, toks[k], '-')) k++;
    const bool isLiteral = lit < found.size() && found[lit].from == from;
    items.push_back(
        {from, toks[k]->pos + toks[k]->len, isLiteral ? static_cast<int>(lit++) : -1, toks[k]});
    if (!dbc::isPunctAt(t, k + 1 < toks.size() ? toks[k + 1] : nullptr, ',')) break;
  }
  const std::vector<std::string> fitted = fittedItems(con, t, toks, values, items.size());
  std::string sql;
  size_t at = 0;
  for (size_t i = 0; i < items.size(); i++) {
    const Item &item = items[i];
    std::string text = item.literal >= 0 ? ":zorlit" + std::to_string(item.literal + 1)
                                         : std::string(t.substr(item.from, item.to - item.from));
    // (A date column's string literal, a number's literal, a marker or a
    // variable; not NULL.)
    const bool date = fitted[i] == "DATETIME" || fitted[i] == "SMALLDATETIME";
    const char kind = item.literal >= 0 ? found[static_cast<size_t>(item.literal)].kind : 0;
    const bool prefit =
        !fitted[i].empty() && (item.literal >= 0 ? (kind == 'S') == date
                                                 : dbc::isPunctAt(t, item.last, '?') ||
                                                       item.last->kind == dbc::Token::Variable);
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
                const Literal &l) {
  if (l.kind == 'S') return st.bindText(index, l.text);
  if (l.kind == 'I') return st.bindInt(index, std::strtoll(l.text.c_str(), nullptr, 10));
  // SQLite's own reading of the number, as its parser reads a literal.
  bool saved = con->internal;
  con->internal = true;
  double v = 0;
  bool read = dbc::readLiteralReal(c.number, con->db().handle(), l.text, v);
  con->internal = saved;
  return read ? st.bindReal(index, v) : SQLITE_ERROR;
}

} // namespace

bool keptInsert(CS_COMMAND *cmd, std::string_view piece, CS_INT &result) {
  CS_CONNECTION *con = cmd->con;
  // (A NUL ends the text SQLite reads, and the forms mark literals with
  // \1: texts holding either take the usual road.)
  if (piece.size() < 6 || !settled(con) ||
      piece.find_first_of(std::string_view("\0\1", 2)) != std::string_view::npos)
    return false;
  size_t first = piece.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || strncasecmp(piece.data() + first, "insert", 6) != 0)
    return false;
  CS_CONNECTION::Base &base = *con->cur;
  if (!base.inserts) base.inserts = std::make_shared<InsertCache>();
  InsertCache &c = *base.inserts;
  if (piece != c.lastText) {
    std::string key;
    std::vector<Literal> lits;
    if (!formOf(piece, key, lits)) return false;
    c.lastText = piece;
    c.lastKey = std::move(key);
    c.lastLiterals = std::move(lits);
  }
  const std::string &key = c.lastKey;
  const std::vector<Literal> &lits = c.lastLiterals;
  // The current database joins an open transaction first, as on the
  // usual road.
  joinTransaction(con);
  const Stamp &now = c.now;
  stampNow(con, c, c.now);
  if (c.refusedVersion != now.schemaVersion) {
    c.refused.clear();
    c.refusedVersion = now.schemaVersion;
  }
  if (c.refused.count(key)) return false;
  const uint64_t generation = c.plans.generation();
  std::optional<dbc::StatementCache<Plan>::Entry> kept = c.plans.take(key);
  if (kept && !(kept->info.stamp == now)) kept.reset();
  if (!kept) {
    if (c.refused.size() > 64) c.refused.clear();
    Plan plan;
    dbc::Statement st;
    if (!learn(cmd, piece, lits, c, key, st, plan)) return false;
    // What the compilation read (the rights, an attached database) is the
    // stamp of the statement.
    stampNow(con, c, plan.stamp);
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
    c.plans.put(key, std::move(st), std::move(plan), generation);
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
    c.plans.put(key, std::move(st), std::move(plan), generation);
    cmd->phase = Phase::Failed;
    result = CS_CMD_FAIL;
    return true;
  }
  cmd->rowCount = static_cast<CS_INT>(sqlite3_changes(h));
  c.plans.put(key, std::move(st), std::move(plan), generation);
  cmd->phase = Phase::Succeeded;
  result = CS_CMD_SUCCEED;
  return true;
}

} // namespace ct
