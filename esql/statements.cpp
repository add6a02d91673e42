// Dynamic SQL: PREPARE, DESCRIBE, DECLARE, OPEN, EXECUTE, FETCH, CLOSE,
// FREE and EXECUTE IMMEDIATE, with statements and cursors named at run
// time.
//
// PREPARE only compiles: nothing runs before EXECUTE or OPEN, so a text
// checked by preparing it changes nothing. A text holds one statement. A
// cursor keeps the statement it was declared for, even when the name is
// prepared again; a data change prepared again from the text its name
// holds keeps its compiled statement (kept.cpp). FETCH reads the
// descriptor's entries as they stand at each call.
#include "dialect/dialect.h"
#include "dbtokens.h"
#include "esqlint.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace esql {

namespace {

std::shared_ptr<Prepared> findStatement(std::string_view name) {
  auto it = Current.stmts.find(name);
  if (it == Current.stmts.end()) {
    sqlcaSet(ErrNoStatement, name);
    return nullptr;
  }
  return it->second;
}

Cursor *findCursor(std::string_view name) {
  if (Current.lastCursor != nullptr && Current.lastCursorName == name) return Current.lastCursor;
  auto it = Current.cursors.find(name);
  if (it == Current.cursors.end()) {
    sqlcaSet(ErrNoCursor, name);
    return nullptr;
  }
  Current.lastCursorName.assign(name);
  Current.lastCursor = &it->second;
  return Current.lastCursor;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// CREATE and ALTER texts declare DATETIME and INTERVAL columns with their
// qualifiers ("DATETIME YEAR TO SECOND"); SQLite takes such a type only
// as one quoted name, which it keeps as the declared type.
std::string quoteQualifiedTypes(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::string(text);
  std::string first;
  for (size_t i = b; i < text.size() && isWordChar(text[i]); i++) first += AsciiUpper(text[i]);
  if (first != "CREATE" && first != "ALTER") return std::string(text);
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      i++;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      i++;
      continue;
    }
    bool boundary = i == 0 || !isWordChar(text[i - 1]);
    bool dt = false;
    for (const char *kw : {"DATETIME", "INTERVAL"})
      if (boundary && text.size() - i > 8 && strncasecmp(text.data() + i, kw, 8) == 0 &&
          !isWordChar(text[i + 8]))
        dt = true;
    if (!dt) {
      out += c;
      i++;
      continue;
    }
    // The qualifier runs to the unit after TO, with its precision.
    size_t to = i + 8;
    size_t end = std::string_view::npos;
    while (to + 2 < text.size()) {
      if (strncasecmp(text.data() + to, "TO", 2) == 0 && !isWordChar(text[to - 1]) &&
          !isWordChar(text[to + 2])) {
        size_t u = to + 2;
        while (u < text.size() && std::isspace(static_cast<unsigned char>(text[u]))) u++;
        while (u < text.size() && isWordChar(text[u])) u++;
        size_t v = u;
        while (v < text.size() && std::isspace(static_cast<unsigned char>(text[v]))) v++;
        if (v < text.size() && text[v] == '(') {
          size_t close = text.find(')', v);
          if (close != std::string_view::npos) u = close + 1;
        }
        end = u;
        break;
      }
      if (text[to] == ',' ||
          (text[to] == ')' && text.substr(i, to - i).find('(') == std::string_view::npos))
        break;
      to++;
    }
    std::string_view qual =
        end == std::string_view::npos ? std::string_view() : text.substr(i + 9, end - i - 9);
    bool interval = AsciiUpper(c) == 'I';
    if (end == std::string_view::npos || parseQualifier(qual, interval) < 0) {
      out += c;
      i++;
      continue;
    }
    // A column's INTERVAL values order by their values (a CAST's type
    // takes no collation).
    size_t w = out.find_last_not_of(" \t\r\n");
    bool cast = w != std::string::npos && w >= 1 && strncasecmp(out.data() + w - 1, "AS", 2) == 0 &&
                (w < 2 || !isWordChar(out[w - 2]));
    out += '"';
    out += interval ? "INTERVAL " : "DATETIME ";
    for (char q : qual) out += std::isspace(static_cast<unsigned char>(q)) ? ' ' : q;
    out += '"';
    if (interval && !cast) out += std::string(" COLLATE ") + IntervalCollation;
    i = end;
  }
  return out;
}

std::string firstWord(std::string_view text) {
  std::string w;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
  for (; i < text.size() && isWordChar(text[i]); i++) w += AsciiUpper(text[i]);
  return w;
}

bool onlyBlanks(std::string_view s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') return false;
  return true;
}

// UPDATE STATISTICS [FOR TABLE [owner.]t]: which table's NROWS to renew.
void noteStatistics(Prepared &p, std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size() && words.size() < 6) {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ';'))
      i++;
    size_t b = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ';')
      i++;
    if (i > b) words.emplace_back(text.substr(b, i - b));
  }
  auto is = [&](size_t k, const char *w) {
    return k < words.size() && strcasecmp(words[k].c_str(), w) == 0;
  };
  if (!is(0, "UPDATE") || !is(1, "STATISTICS")) return;
  p.statistics = true;
  if (is(2, "FOR") && is(3, "TABLE") && words.size() > 4) {
    // The name SQLite knows the owner's table by.
    std::string t = words[4], owner;
    if (size_t colon = t.find(':'); colon != std::string::npos) t = t.substr(colon + 1);
    if (size_t dot = t.rfind('.'); dot != std::string::npos) {
      owner = t.substr(0, dot);
      t = t.substr(dot + 1);
    }
    if (!storedTableName({}, Current.ansi, owner, t, false, p.statsTable)) p.statsTable = t;
  }
}

// Rows of the temporary table a SELECT … INTO TEMP made.
int64_t tempTableRows(const dbc::Statement &st) {
  const char *sql = sqlite3_sql(st.handle());
  std::string_view s = sql ? sql : "";
  size_t at = s.find("TEMP TABLE ");
  if (at == std::string_view::npos) return 0;
  size_t b = at + 11, e = b;
  while (e < s.size() && isWordChar(s[e])) e++;
  dbc::Statement count;
  Current.internal = true;
  bool ok = count
                .prepare(Current.db.handle(),
                         "SELECT count(*) FROM temp.\"" + std::string(s.substr(b, e - b)) + "\"")
                .ok() &&
            count.step() == SQLITE_ROW;
  Current.internal = false;
  return ok ? count.integer(0) : 0;
}

// CREATE PROCEDURE and DROP PROCEDURE: true when text is one (p then
// runs it), with sqlca set when it is refused.
bool procedureStatement(Prepared &p, std::string_view text) {
  std::string w0 = firstWord(text);
  size_t b = text.find_first_not_of(" \t\r\n");
  std::string_view rest =
      b == std::string_view::npos ? std::string_view() : text.substr(b + w0.size());
  std::string w1 = firstWord(rest);
  if (w1 == "DBA") {
    size_t c = rest.find_first_not_of(" \t\r\n");
    w1 = firstWord(rest.substr(c + 3));
  }
  if (w1 != "PROCEDURE" || (w0 != "CREATE" && w0 != "DROP")) return false;
  if (w0 == "CREATE") {
    auto def = std::make_shared<ProcDef>();
    if (parseProcedure(text, *def)) p.createProc = std::move(def);
    return true;
  }
  size_t c = rest.find_first_not_of(" \t\r\n");
  std::string_view name = rest.substr(c + 9);
  std::string n = firstWord(name);
  size_t after = name.find_first_not_of(" \t\r\n");
  if (n.empty() || !onlyBlanks(name.substr(after + n.size()))) {
    sqlcaSet(ErrSyntax, "DROP PROCEDURE");
    return true;
  }
  p.dropProc = AsciiLower(n);
  return true;
}

// Compiles text into p; false with sqlca set on failure. parameters, when
// given, sees the SQL text before SQLite compiles it (false: nothing is
// compiled and sqlca is left as it is).
bool compile(Prepared &p, std::string_view text, bool prepared = false,
             const std::function<bool(std::string &)> *parameters = nullptr) {
  std::string_view original = text;
  // Procedure texts hold statements of their own: read here, before the
  // adapter sees the text as several statements.
  if (Current.db.isOpen() && procedureStatement(p, text)) {
    p.verb = firstWord(text);
    return sqlca.sqlcode == 0;
  }
  // Informix texts reach SQLite through the dialect adapter.
  std::string adapted;
  if (!adaptStatement(text, prepared, adapted)) return false;
  text = adapted;
  p.kind = kindOf(text, &p.argument);
  if (p.kind != StmtKind::Sql) return true;
  if (!Current.db.isOpen()) {
    sqlcaSet(ErrNoDatabaseSelected);
    return false;
  }
  p.verb = firstWord(original);
  if (p.verb == "CREATE") p.original.assign(original);
  noteStatistics(p, original);
  // Procedures: made and dropped in the catalog, called as a SELECT of
  // their RETURN row.
  std::string own, plain, procArgs;
  if (ProcDef def; procedureCall(text, def, own, procArgs)) {
    if (sqlca.sqlcode != 0) return false;
    p.proc = std::make_shared<ProcDef>(std::move(def));
  }
  // The layer's own forms: FOR UPDATE cursors, WHERE CURRENT OF,
  // synonyms.
  bool forUpdate = false;
  if (!p.proc) {
    if (rewriteForUpdate(text, own, plain)) {
      forUpdate = !own.empty();
      if (!forUpdate) own = plain;
    } else if (!rewriteCurrentOf(text, own, p.currentOf) && !rewriteSynonym(text, own)) {
      own.assign(text);
    }
  }
  std::string sql = guardDivision(quoteQualifiedTypes(own));
  if (parameters && !(*parameters)(sql)) return false;
  if (dbc::Error d = checkDefaults(sql); !d.ok()) {
    sqlcaFail(d);
    return false;
  }
  size_t tail = 0;
  Current.compiling = &p;
  dbc::Error e = p.st.prepare(Current.db.handle(), sql, &tail);
  if (!e.ok() && forUpdate) {
    // A view or a join has no rowid: the cursor runs without one.
    forUpdate = false;
    p.reads.clear();
    sql = guardDivision(quoteQualifiedTypes(plain));
    e = p.st.prepare(Current.db.handle(), sql, &tail);
  }
  // A procedure returning one value may be called in an expression.
  int called = 0;
  for (int i = 0; i < 16 && !e.ok() && (called = procedureInExpression(e, sql)) > 0; i++) {
    p.reads.clear();
    e = p.st.prepare(Current.db.handle(), sql, &tail);
  }
  Current.compiling = nullptr;
  if (called < 0) return false;
  if (!e.ok()) {
    sqlcaFail(e);
    // A column missing from a definition, not from a query.
    if (sqlca.sqlcode == ErrNoColumn &&
        (p.verb == "CREATE" || p.verb == "ALTER" || p.verb == "DROP"))
      sqlca.sqlcode = ErrColumnNotFound;
    return false;
  }
  if (!p.st.isPrepared() || !onlyBlanks(std::string_view(sql).substr(tail))) {
    sqlcaSet(ErrSyntax, p.st.isPrepared() ? "one statement per text" : "empty statement");
    p.st.finalize();
    return false;
  }
  sqlite3_stmt *h = p.st.handle();
  if (std::string missing; orderByMissing(sql, h, missing)) {
    sqlcaSet(ErrOrderBy, missing);
    p.st.finalize();
    return false;
  }
  int shown = p.st.columnCount();
  if (forUpdate) p.rowidColumn = --shown;
  if (p.proc) {
    if (!procArgs.empty()) {
      dbc::Error ea = p.procArgs.prepare(Current.db.handle(), procArgs);
      if (!ea.ok()) {
        sqlcaFail(ea);
        return false;
      }
    }
    // The RETURNING types describe the row.
    shown = static_cast<int>(p.proc->returning.size());
    for (int i = 0; i < shown; i++) {
      Column c;
      c.type = typeOfDecl(p.proc->returning[static_cast<size_t>(i)]);
      p.columns.push_back(std::move(c));
    }
    return true;
  }
  CatalogColumns &catalog = keptCatalogColumns();
  // An alias does not hide its expression's type.
  std::vector<std::string> exprs = selectExpressions(sql);
  if (exprs.size() != static_cast<size_t>(p.st.columnCount())) exprs.clear();
  for (int i = 0; i < shown; i++) {
    Column c;
    const char *name = sqlite3_column_name(h, i);
    c.name = name ? name : "";
    std::string_view decl = p.st.declType(i);
    c.type = decl.empty()
                 ? typeOfExpression(exprs.empty() ? c.name : exprs[static_cast<size_t>(i)], p.reads)
                 : typeOfDecl(decl);
    const char *db = sqlite3_column_database_name(h, i), *table = sqlite3_column_table_name(h, i),
               *origin = sqlite3_column_origin_name(h, i);
    // An expression without an alias is named as the engine names it,
    // not by the text SQLite ran.
    if (!origin && !exprs.empty() && c.name == exprs[static_cast<size_t>(i)])
      c.name = expressionHeading(c.name);
    int notNull = 0;
    // A table's column is described as the catalog records it.
    bool known = db && table && origin && std::strcmp(db, "main") == 0 &&
                 catalog.find(table, origin, c.type, c.notNull);
    if (!known && db && table && origin &&
        sqlite3_table_column_metadata(Current.db.handle(), db, table, origin, nullptr, nullptr,
                                      &notNull, nullptr, nullptr) == SQLITE_OK)
      c.notNull = notNull != 0;
    p.columns.push_back(std::move(c));
  }
  return true;
}

// Binds the entries of d to p's parameters; false with sqlca set.
// steppedNow as bindValue takes it.
bool bindAll(Prepared &p, const sqlda *d, bool steppedNow = false) {
  // (Every parameter is bound below, each bind replacing what the
  // parameter held: the earlier values need no clearing first.)
  p.st.reset();
  int params = sqlite3_bind_parameter_count(p.st.handle());
  int given = d ? d->sqld : 0;
  if (!p.currentOf.empty()) {
    // The last parameter is the cursor's row.
    params--;
    auto it = Current.cursors.find(p.currentOf);
    if (it == Current.cursors.end()) {
      sqlcaSet(ErrCursorNotFound, p.currentOf);
      return false;
    }
    const Cursor &c = it->second;
    bool sameTable = c.stmt->reads.size() == 1 && p.writes.count(*c.stmt->reads.begin()) > 0;
    if (!c.open || !c.onRow || c.stmt->rowidColumn < 0 || !sameTable) {
      sqlcaSet(ErrNoCurrentRow, p.currentOf);
      return false;
    }
    p.st.bindInt(params + 1, c.rowid);
  }
  // A kept INSERT's literals are its last parameters.
  params -= static_cast<int>(p.literals.size());
  if (given != params) {
    sqlcaSet(ErrHostVariables, std::to_string(params));
    return false;
  }
  for (const KeptLiteral &l : p.literals) {
    int rc = l.kind == 'S'                    ? p.st.bindText(l.param, l.text)
             : l.kind == 'I' || l.kind == 'i' ? p.st.bindInt(l.param, l.integer)
                                              : p.st.bindReal(l.param, l.real);
    if (rc != SQLITE_OK) {
      sqlcaFail(Current.db.lastError());
      return false;
    }
  }
  if (p.procArgs.isPrepared()) {
    p.procArgs.reset();
    p.procArgs.clearBindings();
  }
  if (steppedNow && p.hostTexts.size() < static_cast<size_t>(given))
    p.hostTexts.resize(static_cast<size_t>(given));
  for (int i = 0; i < given; i++) {
    int rc = bindValue(p.st, i + 1, d->sqlvar[i], steppedNow,
                       steppedNow ? &p.hostTexts[static_cast<size_t>(i)] : nullptr);
    if (rc == 0 && p.procArgs.isPrepared())
      rc = bindValue(p.procArgs, i + 1, d->sqlvar[i], steppedNow);
    if (rc != 0) {
      sqlcaSet(rc, std::to_string(i + 1));
      return false;
    }
  }
  return true;
}

// Whether the statement's text begins with the keyword.
bool startsWithWord(const dbc::Statement &st, const char *word) {
  const char *sql = sqlite3_sql(st.handle());
  if (!sql) return false;
  while (std::isspace(static_cast<unsigned char>(*sql))) sql++;
  size_t n = std::strlen(word);
  return strncasecmp(sql, word, n) == 0 && !isWordChar(sql[n]);
}

// A view whose column list does not match its query is taken back
// (SQLite finds the mismatch only when the view is read).
bool checkView(const std::string &name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += '"';
  dbc::Statement probe;
  Current.internal = true;
  dbc::Error e = probe.prepare(Current.db.handle(), "SELECT * FROM " + quoted);
  Current.internal = false;
  if (e.ok() || engineCode(e) != ErrColumnCount) return true;
  probe.finalize();
  internalExec(("DROP VIEW " + quoted).c_str());
  sqlcaSet(ErrColumnCount, name);
  return false;
}

// A referential constraint refused p's change: a row still referenced
// (-692) when p deletes, or updates a table that references none; else a
// key missing from the referenced table (-691). The insertion text is the
// table p writes.
void referentialFailure(const Prepared &p) {
  // DELETE FROM t, INSERT INTO t, UPDATE t.
  std::string sql = sqlite3_sql(p.st.handle()), table;
  std::vector<std::string_view> words;
  for (const dbc::Token &t : dbc::tokenize(sql, dbc::TokenOptions{}))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment && words.size() < 3)
      words.push_back(t.text(sql));
  if (words.size() >= 2) table = std::string(words[p.verb == "UPDATE" ? 1 : words.size() - 1]);
  if (table.size() >= 2 && table.front() == '"') table = table.substr(1, table.size() - 2);
  bool referenced = p.verb == "DELETE";
  if (p.verb == "UPDATE" && !table.empty()) {
    dbc::Statement st;
    // The pragma is read past the authorizer (it asks as it runs).
    Current.internal = true;
    if (st.prepare(Current.db.handle(), "SELECT 1 FROM pragma_foreign_key_list(?1)").ok()) {
      st.bindText(1, table);
      referenced = st.step() != SQLITE_ROW;
    }
    Current.internal = false;
  }
  // Another owner's table, stored as "owner.name", by its name.
  sqlcaSet(referenced ? ErrStillReferenced : ErrMissingKey, table.substr(table.rfind('.') + 1));
}

// Runs p once: sqlerrd[2] the rows it changed, sqlerrd[1] the SERIAL
// number an INSERT gave.
void run(Prepared &p, const sqlda *d) {
  if (p.kind != StmtKind::Sql) {
    runLayerStatement(p.kind, p.argument);
    return;
  }
  if (p.busy) {
    sqlcaSet(ErrCursorOpen);
    return;
  }
  if (p.schema || p.statistics || p.createProc || !p.dropProc.empty()) {
    Current.schemaStatements++;
    Current.schemaUnsettled = true;
  }
  if (p.createProc || !p.dropProc.empty()) {
    if (ansiBegin())
      p.createProc ? (void)storeProcedure(*p.createProc) : (void)dropProcedure(p.dropProc);
    return;
  }
  if (!attachStatementDatabases(p)) return;
  // The host texts are bound in place for this run alone: on every way out
  // the statements let go of them.
  struct Unbind {
    Prepared &p;
    ~Unbind() {
      p.st.reset();
      p.st.clearBindings();
      if (p.procArgs.isPrepared()) {
        p.procArgs.reset();
        p.procArgs.clearBindings();
      }
    }
  } unbind{p};
  if (!bindAll(p, d, true) || !ansiBegin() || !holdReads() || !runProcedureBody(p)) return;
  sqlite3 *db = Current.db.handle();
  if (inWork()) {
    Current.changed.insert(p.writes.begin(), p.writes.end());
    Current.schemaChanged = Current.schemaChanged || p.schema;
  }
  // A schema change and its catalog rows go in or fail together.
  bool ownSavepoint = (p.schema || p.statistics) && !Current.db.inTransaction();
  if (ownSavepoint && !internalSavepoint(dbc::SavepointStep::Open, "esql_schema").ok())
    ownSavepoint = false;
  struct Savepoint {
    bool active;
    ~Savepoint() {
      if (active) {
        bool ok = sqlca.sqlcode >= 0;
        if (!ok) internalSavepoint(dbc::SavepointStep::RollBackTo, "esql_schema");
        internalSavepoint(dbc::SavepointStep::Release, "esql_schema");
      }
    }
  } savepoint{ownSavepoint};
  if (p.verb == "ALTER") {
    Current.internal = true;
    dbc::Error e = dropLayerTriggers(sqlite3_sql(p.st.handle()));
    Current.internal = false;
    if (!e.ok()) {
      sqlcaFail(e);
      return;
    }
  }
  int64_t before = sqlite3_total_changes64(db);
  // ALTER TABLE runs SQLite's own statements (printf and all) while it
  // steps; what it may alter was checked when it compiled.
  Current.internal = p.verb == "ALTER";
  Current.lastSerial = 0;
  // A dropped table takes the constraints that reference it along, never
  // the rows that reference it: no cascade runs, nothing is refused.
  if (p.dropsTable) sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 0, nullptr);
  int rc = p.st.step();
  if (p.dropsTable) sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
  Current.internal = false;
  // An INSERT tells the SERIAL number its (last) row got.
  if (p.verb == "INSERT" && Current.lastSerial != 0) {
    sqlca.sqlerrd[1] = static_cast<int32_t>(Current.lastSerial);
    Current.insertedSerial = Current.lastSerial;
  }
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    // The statement's own rows, not those its triggers changed.
    bool changed = sqlite3_total_changes64(db) != before;
    bool readOnly = sqlite3_stmt_readonly(p.st.handle());
    sqlca.sqlerrd[2] = static_cast<int32_t>(readOnly ? (rc == SQLITE_ROW ? 1 : 0)
                                                     : (changed ? sqlite3_changes64(db) : 0));
    if (p.verb == "SELECT" && !readOnly)
      sqlca.sqlerrd[2] = static_cast<int32_t>(tempTableRows(p.st));
    p.st.reset();
    if (!p.createdView.empty() && !checkView(p.createdView)) return;
    if (p.dropsTable) {
      dbc::Error e = dropDanglingReferences();
      if (e.ok()) e = dropOrphanViews();
      if (!e.ok()) {
        sqlcaFail(e);
        return;
      }
    }
    if (p.schema) {
      if (!p.original.empty()) noteCreate(p.original);
      if (dbc::Error e = rebuildCatalog(); !e.ok()) {
        sqlcaFail(e);
        return;
      }
    }
    if (p.statistics) {
      if (dbc::Error e = updateStatistics(p.statsTable); !e.ok()) {
        sqlcaFail(e);
        return;
      }
    }
    // MODE ANSI tells a change that found no row.
    if (Current.ansi && !readOnly && sqlca.sqlerrd[2] == 0 &&
        (p.verb == "UPDATE" || p.verb == "DELETE" || p.verb == "INSERT" || p.verb == "SELECT"))
      sqlcaSet(NoMoreRows);
    if (startsWithWord(p.st, "CREATE") || startsWithWord(p.st, "ALTER")) {
      Current.internal = true;
      dbc::Error e = addDecimalRounding();
      Current.internal = false;
      if (!e.ok()) sqlcaFail(e);
    }
    return;
  }
  dbc::Error e = Current.db.lastError();
  p.st.reset();
  if (e.code == SQLITE_CONSTRAINT_FOREIGNKEY) {
    referentialFailure(p);
    return;
  }
  sqlcaFail(e);
}

// Steps an open cursor to its next row; true with a row, false with
// sqlca set (100 at the end).
bool nextRow(Cursor &c) {
  if (c.done) {
    sqlcaSet(NoMoreRows);
    return false;
  }
  int rc = c.stmt->st.step();
  if (rc == SQLITE_ROW) {
    if (c.stmt->rowidColumn >= 0) {
      c.rowid = c.stmt->st.integer(c.stmt->rowidColumn);
      c.onRow = true;
    }
    return true;
  }
  c.done = true;
  c.onRow = false;
  if (rc == SQLITE_DONE) {
    // Released at once so that the read ends with the rows.
    c.stmt->st.reset();
    sqlcaSet(NoMoreRows);
    return false;
  }
  dbc::Error e = Current.db.lastError();
  c.stmt->st.reset();
  sqlcaFail(e);
  return false;
}

} // namespace

bool compileKept(Prepared &p, std::string_view text,
                 const std::function<bool(std::string &)> &parameters) {
  return compile(p, text, true, &parameters);
}

void prepare(std::string_view name, std::string_view text) {
  sqlcaReset();
  // A data change prepared again from its own text keeps its statement.
  // Otherwise the name lets its statement go first (a failed PREPARE
  // leaves it without one), so that a kept INSERT under it serves the next
  // text of its form.
  if (auto it = Current.stmts.find(name); it != Current.stmts.end()) {
    if (preparedAgain(it->second, text)) return;
    Current.stmts.erase(it);
  }
  std::shared_ptr<Prepared> p = keptInsert(text);
  if (!p) p = keptText(text);
  if (!p) {
    p = std::make_shared<Prepared>();
    if (!compile(*p, text, true)) return;
    noteSource(*p, text);
    keepText(p, text);
  }
  Current.stmts.insert_or_assign(std::string(name), std::move(p));
}

void describe(std::string_view name, sqlda **out) {
  sqlcaReset();
  std::shared_ptr<Prepared> p = findStatement(name);
  if (!p) return;
  p->vars.clear();
  for (Column &c : p->columns) {
    sqlvar_struct v{};
    v.sqltype = static_cast<int16_t>(c.type.type + (c.notNull ? SQLNONULL : 0));
    v.sqllen = c.type.len;
    v.sqlname = c.name.data();
    p->vars.push_back(v);
  }
  p->da.sqld = static_cast<int16_t>(p->vars.size());
  p->da.sqlvar = p->vars.empty() ? nullptr : p->vars.data();
  if (out) *out = &p->da;
  if (p->proc) sqlcaSet(ProcedureDescribed, p->proc->name);
}

void declare(std::string_view cursor, std::string_view name, bool withHold) {
  sqlcaReset();
  std::shared_ptr<Prepared> p = findStatement(name);
  if (!p) return;
  auto it = Current.cursors.find(cursor);
  if (it != Current.cursors.end() && it->second.open) {
    sqlcaSet(ErrCursorOpen, cursor);
    return;
  }
  Cursor c;
  c.stmt = std::move(p);
  c.hold = withHold;
  Current.cursors.insert_or_assign(std::string(cursor), std::move(c));
}

namespace {

// The core has no row locks: a FOR UPDATE cursor takes the database's write
// lock, so that a second one waits and then fails as locked, and no update
// made under it is lost. Inside a transaction the lock lasts until it ends;
// outside one the cursor's own transaction holds it until the cursor closes.
bool lockForUpdate(Cursor &c) {
  bool begin = !inWork();
  dbc::Error e =
      internalExec(Current.db.inTransaction() ? "UPDATE systables SET tabid = tabid WHERE 0"
                                              : "BEGIN IMMEDIATE");
  if (!e.ok()) {
    sqlcaFail(e);
    return false;
  }
  if (begin) c.ownsLock = true;
  return true;
}

// Ends the transaction a FOR UPDATE cursor began, keeping what was done.
void releaseLock(Cursor &c) {
  if (!c.ownsLock) return;
  c.ownsLock = false;
  if (Current.db.inTransaction()) internalExec("COMMIT");
}

} // namespace

void open(std::string_view cursor, const sqlda *using_) {
  sqlcaReset();
  Cursor *c = findCursor(cursor);
  if (!c) return;
  Prepared &p = *c->stmt;
  if (c->open) {
    // Opening an open cursor starts it again.
    p.st.reset();
    p.busy = c->open = false;
  }
  if (p.kind != StmtKind::Sql || p.busy || !p.st.isPrepared()) {
    sqlcaSet(p.busy ? ErrCursorOpen : ErrNoCursor, cursor);
    return;
  }
  if (!attachStatementDatabases(p) || !bindAll(p, using_) || !ansiBegin() || !holdReads() ||
      !runProcedureBody(p))
    return;
  if (p.rowidColumn >= 0 && !lockForUpdate(*c)) return;
  c->open = p.busy = true;
  c->done = c->onRow = false;
}

void execute(std::string_view name, const sqlda *using_) {
  sqlcaReset();
  if (std::shared_ptr<Prepared> p = findStatement(name)) run(*p, using_);
}

void execute_immediate(std::string_view text) {
  sqlcaReset();
  Prepared p;
  if (compile(p, text)) run(p, nullptr);
}

void fetch_using(std::string_view cursor, sqlda *d) {
  sqlcaReset();
  Cursor *c = findCursor(cursor);
  if (!c) return;
  if (!c->open) {
    sqlcaSet(ErrCursorNotOpen, cursor);
    return;
  }
  if (!nextRow(*c)) return;
  int n = d ? std::min<int>(d->sqld, static_cast<int>(c->stmt->columns.size())) : 0;
  if (n > 0) fetchEntries(*c->stmt, *d, n);
}

void fetch_into(std::string_view cursor, sqlvar_struct *vars, int count) {
  sqlda d{static_cast<int16_t>(count), vars};
  fetch_using(cursor, &d);
}

void close(std::string_view cursor) {
  sqlcaReset();
  Cursor *c = findCursor(cursor);
  if (!c || !c->open) return;
  c->stmt->st.reset();
  c->stmt->busy = false;
  c->open = c->onRow = false;
  releaseLock(*c);
}

void free(std::string_view name) {
  sqlcaReset();
  if (auto it = Current.cursors.find(name); it != Current.cursors.end()) {
    if (it->second.open) {
      it->second.stmt->st.reset();
      it->second.stmt->busy = false;
      releaseLock(it->second);
    }
    Current.cursors.erase(it);
    Current.lastCursor = nullptr;
    return;
  }
  if (auto it = Current.stmts.find(name); it != Current.stmts.end()) {
    Current.stmts.erase(it);
    return;
  }
  sqlcaSet(ErrNoCursor, name);
}

} // namespace esql
