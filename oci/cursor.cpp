// Cursors: open, parse, describe, define, bind, execute, fetch, cancel,
// read long values, close.
//
// Parsing: a deferred parse adapts the text and keeps it; it is compiled at
// the first describe or execute, where its errors then appear. An immediate
// parse compiles at once and runs a DDL statement (or a dictionary command)
// there; such a statement runs once per parse, later executions do nothing.
// A parse with ORA_PARSE_CHECK in its flags compiles and reports errors but
// never runs anything.
//
// Values are copied when bound; a marker without a value at execution gives
// ORA-01008. Fetching fills the defined arrays from row 0; the rows-processed
// count is the number of rows fetched since the execution, and the end of the
// rows gives ORA-01403 with the rows of a partial array in place.
//
// A result does not see the session's later writes: before a statement that
// writes runs, the session's other open results copy the rows they have not
// given yet (keepResults), up to a bound, and end their reads, so that the
// write also waits for another session's lock (SQLite lets a connection
// with a read open take the write lock only at once, never after a wait).
#include "keptinsert.h"
#include "ociint.h"

#include "dbkeysatend.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cstring>

using namespace ora;

namespace {

constexpr int MaxMarker = 65535;

// The cursor of area on a live session; sets the area's code when there is
// none.
Cursor *live(OraCda *cda, int &rc) {
  beginCall(cda);
  Cursor *c = cursorFor(cda);
  if (!c) {
    rc = fail(cda, ErrInvalidCursor);
    return nullptr;
  }
  if (c->retired) {
    rc = fail(cda, ErrNotLoggedOn);
    return nullptr;
  }
  rc = 0;
  return c;
}

int sqliteFail(OraCda *cda, Cursor &c, const dbc::Error &e) {
  return fail(cda, sessionError(*c.session, e, sqlContextOf(c.text.kind, c.text.sql)));
}

void describeColumns(Cursor &c) {
  c.cols.clear();
  // Only a query has a select list: a call block runs as a query of its
  // calls, a write through a checked view returns its check.
  if (c.text.kind != OraKind::Query) return;
  sqlite3_stmt *st = c.stmt.handle();
  int n = sqlite3_column_count(st) - (c.text.rowid_column >= 0 ? 1 : 0);
  for (int i = 0; i < n; i++) {
    OraColumnDesc d = OraDescribe(st, c.text, i);
    Column col;
    col.name = d.name;
    col.type = d;
    col.nullok = static_cast<int16_t>(d.nullok);
    c.cols.push_back(std::move(col));
  }
}

// The marker number of a parameter named ":n" (0 for another name).
int markerOf(const char *name) {
  if (!name || name[0] != ':' || name[1] < '1' || name[1] > '9') return 0;
  char *end = nullptr;
  long v = std::strtol(name + 1, &end, 10);
  return *end == '\0' && v <= MaxMarker ? static_cast<int>(v) : 0;
}

void mapMarkers(Cursor &c) {
  c.markerOfParam.clear();
  sqlite3_stmt *st = c.stmt.handle();
  int n = sqlite3_bind_parameter_count(st);
  for (int i = 1; i <= n; i++)
    c.markerOfParam.push_back(markerOf(sqlite3_bind_parameter_name(st, i)));
}

// Compiles the parsed text when not yet done; 0 or the area's error.
int ensurePrepared(OraCda *cda, Cursor &c) {
  if (!c.parsed) return fail(cda, ErrNoStatement);
  if (c.prepared) return 0;
  if (c.text.error) {
    noteDetail(*c.session, c.text.error, c.text.message);
    return fail(cda, c.text.error);
  }
  if (c.text.kind == OraKind::Commit || c.text.kind == OraKind::Rollback ||
      c.text.kind == OraKind::Savepoint || c.text.kind == OraKind::RollbackTo ||
      c.text.kind == OraKind::Lock || c.text.kind == OraKind::Command) {
    c.prepared = true;
    return 0;
  }
  sqlite3 *db = c.session->db.handle();
  c.session->droppingTable.clear();
  c.session->altering = false;
  size_t tail = 0;
  dbc::Error e = c.stmt.prepare(db, c.text.sql, &tail);
  c.session->altering = false;
  if (!e.ok()) return sqliteFail(cda, c, e);
  if (!c.stmt.isPrepared()) {
    noteDetail(*c.session, ErrInvalidSql, "");
    return fail(cda, ErrInvalidSql);
  }
  // One statement per parse: text after it is refused, not run later.
  std::string_view rest = std::string_view(c.text.sql).substr(tail);
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    c.stmt.finalize();
    noteDetail(*c.session, ErrNotEnded, "");
    return fail(cda, ErrNotEnded);
  }
  // A WITH ... DELETE or similar writes although it reads like a query.
  if (c.text.kind == OraKind::Query && !sqlite3_stmt_readonly(c.stmt.handle()) &&
      c.stmt.columnCount() == 0)
    c.text.kind = OraKind::Update;
  mapMarkers(c);
  describeColumns(c);
  c.prepared = true;
  return 0;
}

bool cacheable(OraKind kind) {
  return kind == OraKind::Query || kind == OraKind::Insert || kind == OraKind::Update ||
         kind == OraKind::Delete;
}

// Empties the session's kept texts and forms.
void clearKept(Session &s) {
  s.statements.clear();
  s.forms.clear();
  s.refusedForms.clear();
}

// Empties the session's statement cache when another connection committed
// since the last look: its DDL, grants or dictionary rows may change what a
// kept text means. Own changes to them clear the cache where they run.
void checkDataVersion(Session &s) {
  s.internal = true; // the pragma is the layer's own
  if (!s.dataVersion.isPrepared()) s.dataVersion.prepare(s.db.handle(), "PRAGMA data_version");
  int64_t v = s.dataVersion.next() ? s.dataVersion.integer(0) : -1;
  s.dataVersion.reset();
  s.internal = false;
  if (v < 0 || v != s.seenDataVersion) clearKept(s);
  s.seenDataVersion = v;
}

// Gives the compiled statement of c back to its session's cache when it
// may serve the same text again, else finalizes it.
void releaseStatement(Cursor &c) {
  if (!c.formKey.empty() && c.prepared && !c.retired && c.stmt.isPrepared())
    c.session->forms.put(
        std::move(c.formKey), std::move(c.stmt),
        CachedText{std::move(c.text), std::move(c.markerOfParam), std::move(c.cols)},
        c.cacheGeneration);
  c.formKey.clear();
  c.literals = 0;
  if (!c.cacheKey.empty() && c.prepared && !c.retired && cacheable(c.text.kind) &&
      c.stmt.isPrepared())
    c.session->statements.put(
        std::move(c.cacheKey), std::move(c.stmt),
        CachedText{std::move(c.text), std::move(c.markerOfParam), std::move(c.cols)},
        c.cacheGeneration);
  c.stmt.finalize();
  c.cacheKey.clear();
}

// Runs the DDL statement of c in a transaction of its own, after committing
// the open one, and lets the dictionary follow.
int runDdl(OraCda *cda, Cursor &c) {
  Session &s = *c.session;
  clearKept(s);
  int rc = commitSession(s);
  if (!rc) rc = beginWrite(s);
  if (rc) return fail(cda, rc);
  if (c.text.kind == OraKind::Command) {
    std::string msg;
    s.internal = true;
    int code = OraRunCommand(s.db.handle(), &s.ora, c.text, &msg);
    s.internal = false;
    if (code) {
      rollbackSession(s);
      noteDetail(s, code, msg);
      return fail(cda, code);
    }
  } else {
    c.stmt.reset();
    if (c.stmt.step() != SQLITE_DONE) {
      dbc::Error e = s.db.lastError();
      c.stmt.reset();
      rollbackSession(s);
      return sqliteFail(cda, c, e);
    }
    c.stmt.reset();
    if (!c.text.followup.empty()) {
      dbc::Statement rows;
      dbc::Error e = rows.prepare(s.db.handle(), c.text.followup);
      if (e.ok() && rows.step() != SQLITE_DONE) e = s.db.lastError();
      rows.finalize();
      if (!e.ok()) {
        rollbackSession(s);
        return sqliteFail(cda, c, e);
      }
    }
  }
  s.internal = true;
  dbc::Error e = dictAfterDdl(s, c.text);
  s.internal = false;
  if (!e.ok()) {
    rollbackSession(s);
    return sqliteFail(cda, c, e);
  }
  rc = commitSession(s);
  if (rc) return fail(cda, rc);
  c.ddlDone = true;
  return 0;
}

// A statement that writes runs to its end within execute, where the bound
// values cannot change, and is unbound after: SQLite reads its texts in
// place rather than copying each.  A query's result outlives the call
// (and new binds), so it gets copies.
bool bindsInPlace(const Cursor &c) {
  return c.text.kind == OraKind::Insert || c.text.kind == OraKind::Update ||
         c.text.kind == OraKind::Delete;
}

// Whether the value of marker m is set into a text column.
inline bool intoText(const Cursor &c, int m) {
  const std::vector<uint8_t> &text = c.text.text_markers;
  return static_cast<size_t>(m) < text.size() && text[static_cast<size_t>(m)];
}

// A DATE bound where text is due: as Oracle turns a DATE into text.
int bindDateText(sqlite3_stmt *st, int i, const std::string &stored) {
  std::string t;
  if (OraDateText(stored, &t))
    return sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  return sqlite3_bind_text(st, i, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

// Binds the parameters of st, a statement made from the text of c, with
// the values of their markers (copies).
int bindMarkers(const Cursor &c, sqlite3_stmt *st) {
  for (int i = 1; i <= sqlite3_bind_parameter_count(st); i++) {
    const int m = markerOf(sqlite3_bind_parameter_name(st, i));
    if (m == 0 || static_cast<size_t>(m) >= c.binds.size() || !c.binds[m]) return SQLITE_RANGE;
    const BoundValue &v = *c.binds[m];
    const int n = static_cast<int>(v.s.size());
    int rc = SQLITE_OK;
    switch (v.type) {
    case BoundValue::Null: rc = sqlite3_bind_null(st, i); break;
    case BoundValue::Int: rc = sqlite3_bind_int64(st, i, v.i); break;
    case BoundValue::Real: rc = sqlite3_bind_double(st, i, v.r); break;
    case BoundValue::Date:
      if (intoText(c, m)) {
        rc = bindDateText(st, i, v.s);
        break;
      }
      [[fallthrough]];
    case BoundValue::Text: rc = sqlite3_bind_text(st, i, v.s.data(), n, SQLITE_TRANSIENT); break;
    case BoundValue::Blob: rc = sqlite3_bind_blob(st, i, v.s.data(), n, SQLITE_TRANSIENT); break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Binds every parameter of the statement again (none keeps the value of
// an earlier execution).
int applyBinds(OraCda *cda, Cursor &c) {
  c.stmt.reset();
  const bool inPlace = bindsInPlace(c);
  sqlite3_stmt *st = c.stmt.handle();
  auto text = [&](int i, const std::string &v, bool blob) {
    if (!inPlace) return blob ? c.stmt.bindBlob(i, v) : c.stmt.bindText(i, v);
    if (v.size() > static_cast<size_t>(dbc::MaxValueLength)) return SQLITE_TOOBIG;
    const int n = static_cast<int>(v.size());
    if (blob) return sqlite3_bind_blob(st, i, v.data(), n, SQLITE_STATIC);
    // A text without a NUL inside is bound as the terminated string it is,
    // so that a function reading it as text (a date's check, a CHAR's pad)
    // reads it where it stands instead of copying it to end it.
    const bool terminated = std::memchr(v.data(), 0, v.size()) == nullptr;
    return sqlite3_bind_text(st, i, v.data(), terminated ? -1 : n, SQLITE_STATIC);
  };
  for (size_t k = 0; k < c.markerOfParam.size(); k++) {
    int m = c.markerOfParam[k];
    if (m == 0 || static_cast<size_t>(m) >= c.binds.size() || !c.binds[m])
      return fail(cda, ErrNotAllBound);
    const BoundValue &v = *c.binds[m];
    int i = static_cast<int>(k) + 1;
    int rc = SQLITE_OK;
    switch (v.type) {
    case BoundValue::Null: rc = c.stmt.bindNull(i); break;
    case BoundValue::Int: rc = c.stmt.bindInt(i, v.i); break;
    case BoundValue::Real: rc = c.stmt.bindReal(i, v.r); break;
    case BoundValue::Text: rc = text(i, v.s, false); break;
    case BoundValue::Date:
      rc = intoText(c, m) ? bindDateText(st, i, v.s) : text(i, v.s, false);
      break;
    case BoundValue::Blob: rc = text(i, v.s, true); break;
    }
    // A value that cannot be bound (too long, no memory) fails the
    // execution rather than running with NULL in its place.
    if (rc != SQLITE_OK) return sqliteFail(cda, c, dbc::Error{rc, sqlite3_errstr(rc)});
  }
  return 0;
}

// Under autocommit the write lock of a SELECT ... FOR UPDATE lasts as long
// as its result; otherwise until the transaction ends.
void releaseLock(Cursor &c) {
  if (!c.lockTaken) return;
  c.lockTaken = false;
  if (c.session && c.session->autoCommit && !c.retired) commitSession(*c.session);
}

void closeResult(Cursor &c) {
  if (c.stmt.isPrepared()) c.stmt.reset();
  c.open = false;
  c.onRow = false;
  c.dropRowCopy();
  c.dropRest();
  releaseLock(c);
}

// The next row of c's result (the statement's own step unless a copy is
// kept).
inline int nextRow(Cursor &c) { return c.kept ? nextKeptRow(c) : c.stmt.step(); }

// What the step that failed in nextRow met.
dbc::Error stepError(const Cursor &c) {
  return c.restEnd ? c.restError : c.session->db.lastError();
}

// SAVEPOINT (in a transaction it opens when none is open; under
// autocommit that one ends at once, and the mark with it) or ROLLBACK TO.
int savepointStep(OraCda *cda, Cursor &c) {
  Session &s = *c.session;
  std::string msg;
  int rc = 0;
  s.internal = true;
  if (c.text.kind == OraKind::RollbackTo) {
    rc = OraRollbackTo(s.db.handle(), &s.ora, c.text.command.name, &msg);
  } else if (!(rc = beginWrite(s))) {
    rc = OraSavepoint(s.db.handle(), &s.ora, c.text.command.name, &msg);
  }
  s.internal = false;
  if (rc) {
    noteDetail(s, rc, msg);
    return fail(cda, rc);
  }
  if (int rc = endWrite(s)) return fail(cda, rc);
  return 0;
}

// The step of a write failed: an UPDATE that failed on a unique key runs
// again with its keys checked when it ends, as Oracle checks them (0, its
// rows in changes); any other failure, or one that stands, is the area's
// error, the statement reset and unbound.
[[gnu::noinline]] int writeFailed(OraCda *cda, Cursor &c, int64_t &changes) {
  Session &s = *c.session;
  dbc::Error e = s.db.lastError();
  c.stmt.reset();
  if (c.text.kind == OraKind::Update &&
      (e.code == SQLITE_CONSTRAINT_UNIQUE || e.code == SQLITE_CONSTRAINT_PRIMARYKEY)) {
    const dbc::KeysAtEnd again = dbc::updateKeysAtEnd(
        s.db.handle(), c.text.sql, [&c](dbc::Statement &st) { return bindMarkers(c, st.handle()); },
        [&s](bool own) { s.internal = own; });
    if (again.ran) {
      e = again.error;
      changes = again.changes;
    }
  }
  if (e.ok()) return 0;
  c.stmt.clearBindings();
  if (s.autoCommit) rollbackSession(s);
  return sqliteFail(cda, c, e);
}

// A write on another user's table runs only while the grants it was
// allowed by stand, as the server invalidates a cursor whose rights were
// revoked: once the dictionary may have changed since they were last seen
// (another connection committed, or this session ran DDL or a grant, which
// empties the session's cache), they are read again; ORA-01031 when one
// is gone.  A write that needs no grant costs nothing here.
int checkGrants(OraCda *cda, Cursor &c) {
  if (c.text.grants.empty()) return 0;
  Session &s = *c.session;
  checkDataVersion(s);
  if (c.grantsGeneration == s.statements.generation()) return 0;
  s.internal = true;
  const int rc = OraCheckGrants(s.db.handle(), c.text);
  s.internal = false;
  if (rc) {
    noteDetail(s, rc, "");
    return fail(cda, rc);
  }
  c.grantsGeneration = s.statements.generation();
  return 0;
}

int execute(OraCda *cda, Cursor &c) {
  if (int rc = ensurePrepared(cda, c)) return rc;
  if (c.checkOnly) return fail(cda, ErrNoStatement);
  if (int rc = checkGrants(cda, c)) return rc;
  Session &s = *c.session;
  closeResult(c);
  cda->rpc = 0;
  // What changes rows (a rollback too) leaves the other results as they were.
  switch (c.text.kind) {
  case OraKind::Commit:
  case OraKind::Lock:
  case OraKind::Empty: break;
  case OraKind::Query:
    if (c.text.for_update) keepResults(c);
    break;
  default: keepResults(c); break;
  }
  switch (c.text.kind) {
  case OraKind::Ddl:
  case OraKind::Command: return c.ddlDone ? 0 : runDdl(cda, c);
  case OraKind::Commit:
    if (int rc = commitSession(s)) return fail(cda, rc);
    return 0;
  case OraKind::Rollback:
    if (int rc = rollbackSession(s)) return fail(cda, rc);
    return 0;
  case OraKind::Savepoint:
  case OraKind::RollbackTo: return savepointStep(cda, c);
  case OraKind::Lock: return 0;
  default: break;
  }
  if (int rc = applyBinds(cda, c)) {
    c.stmt.clearBindings();
    return rc;
  }
  if (c.text.kind == OraKind::Query) {
    // The core has no row locks: FOR UPDATE takes the database's write
    // lock for the transaction, so a second locker waits and then fails
    // as busy, and no update made under the lock is lost.
    if (c.text.for_update) {
      if (int rc = beginWrite(s)) return fail(cda, rc);
      c.lockTaken = true;
    }
    c.open = true;
    c.atEnd = false;
    c.rowsFetched = 0;
    return 0;
  }
  if (int rc = beginWrite(s)) {
    c.stmt.clearBindings();
    return fail(cda, rc);
  }
  // An administrator may write the dictionary's rows by hand.
  if (OraIsAdmin(s.ora)) clearKept(s);
  int step;
  while ((step = c.stmt.step()) == SQLITE_ROW) {
  }
  int64_t changes = -1;
  if (step != SQLITE_DONE)
    if (int rc = writeFailed(cda, c, changes)) return rc;
  c.stmt.reset();
  c.stmt.clearBindings();
  cda->rpc = static_cast<uint32_t>(changes >= 0 ? changes : sqlite3_changes(s.db.handle()));
  if (c.text.kind == OraKind::Insert && cda->rpc > 0)
    rowidSplit(sqlite3_last_insert_rowid(s.db.handle()), cda->rid_block, cda->rid_row,
               cda->rid_file);
  if (int rc = endWrite(s)) return fail(cda, rc);
  return 0;
}

// Fetches up to n rows into the defined arrays.
int fetch(OraCda *cda, Cursor &c, int n) {
  if (!c.open || n < 1) return fail(cda, ErrFetchSequence);
  cda->rpc = c.rowsFetched;
  if (c.atEnd) return fail(cda, ErrNoData);
  sqlite3_stmt *st = c.stmt.handle();
  int ncols = static_cast<int>(c.cols.size());
  int ndef = static_cast<int>(c.defines.size());
  if (ndef > ncols) return fail(cda, ErrNotInSelectList);
  for (int i = 0; i < ndef; i++) {
    Define &d = c.defines[i];
    d.scaleHint = OraNumberScaled(c.cols[i].type) ? c.cols[i].type.scale : 0;
    d.numbers = c.cols[i].type.type != ORA_RAW && c.cols[i].type.type != ORA_LONGRAW;
    d.store = defineStoreFor(d.ftype, d.size);
    // A DATE fetched as text reads as Oracle writes it.
    if (c.cols[i].type.type == ORA_DATE &&
        (d.ftype == ORA_EXT_VARCHAR2 || d.ftype == ORA_EXT_STRING || d.ftype == ORA_EXT_CHAR ||
         d.ftype == ORA_EXT_CHARZ || d.ftype == ORA_EXT_LONGVARCHAR))
      d.store = storeDateText;
  }
  // A row kept by an earlier call is no longer the one a long read means.
  c.dropRowCopy();
  bool anyCut = false;
  for (int r = 0; r < n; r++) {
    int step = nextRow(c);
    if (step == SQLITE_DONE) {
      c.atEnd = true;
      c.onRow = false;
      c.stmt.reset();
      releaseLock(c);
      break;
    }
    if (step != SQLITE_ROW) {
      dbc::Error e = stepError(c);
      closeResult(c);
      return sqliteFail(cda, c, e);
    }
    c.onRow = true;
    bool cut = false;
    // Defines beyond the select list were refused above.
    assert(ndef <= c.stmt.columnCount());
    // (The statement's row read straight, the rows copied from their copy.)
    if (c.current == Cursor::NoRow) {
      for (int i = 0; i < ndef; i++) {
        const Define &d = c.defines[i];
        if (!d.buf) continue;
        if (int rc = d.store(sqlite3_column_value(st, i), d, r, cut)) return fail(cda, rc);
      }
    } else {
      for (int i = 0; i < ndef; i++) {
        const Define &d = c.defines[i];
        if (!d.buf) continue;
        if (int rc = d.store(c.value(i), d, r, cut)) return fail(cda, rc);
      }
    }
    c.rowsFetched++;
    cda->rpc = c.rowsFetched;
    if (c.text.rowid_column >= 0)
      rowidSplit(sqlite3_value_int64(c.value(c.text.rowid_column)), cda->rid_block, cda->rid_row,
                 cda->rid_file);
    if (cut) {
      // The first row with a cut value is the one a long read means
      // (the caller stops its block there): keep it when a later step
      // of this call may leave it.
      if (!anyCut && r + 1 < n)
        for (int i = 0; i < ncols; i++) c.rowCopy.push_back(sqlite3_value_dup(c.value(i)));
      anyCut = true;
    }
  }
  if (c.atEnd) return fail(cda, ErrNoData);
  if (anyCut) cda->wrn = 1 | 2; // a warning only on success
  return 0;
}

} // namespace

extern "C" int oopen(OraCda *cursor, OraLda *lda, const char *, int, int, const char *, int) {
  beginCall(cursor);
  std::shared_ptr<Session> s = sessionFor(lda);
  if (!s) {
    // Callers read the reason in either area.
    if (lda) lda->rc = ErrNotLoggedOn;
    return fail(cursor, ErrNotLoggedOn);
  }
  // The area's old bytes are not looked at: memory of a grown slot table
  // may still hold a copy of another live cursor's area, and that cursor
  // must stay open. A cursor opened again without oclose ends with its
  // session.
  if (cursorsOf(*s) >= MaxOpenCursors) return fail(cursor, ErrMaxCursors);
  auto c = std::make_unique<Cursor>();
  c->session = std::move(s);
  std::memset(reinterpret_cast<uint8_t *>(cursor), 0, sizeof(OraCda));
  attachCursor(cursor, std::move(c));
  return 0;
}

extern "C" int oclose(OraCda *cursor) {
  beginCall(cursor);
  Cursor *c = cursorFor(cursor);
  if (!c) return fail(cursor, ErrInvalidCursor);
  closeResult(*c);
  releaseStatement(*c);
  dropCursor(cursor);
  return 0;
}

namespace {

// Gives cursor c the literals of its form as the values of markers 1..n;
// false when one cannot be read.
bool bindForm(Session &s, Cursor &c, const std::vector<FormLiteral> &lits) {
  c.binds.assign(lits.size() + 1, std::nullopt);
  for (size_t k = 0; k < lits.size(); k++) {
    BoundValue v;
    s.internal = true; // the number reader is the layer's own
    const int rc = bindLiteral(s.db.handle(), lits[k], v, s.number);
    s.internal = false;
    if (rc) return false;
    c.binds[k + 1] = std::move(v);
  }
  c.literals = lits.size();
  return true;
}

// An INSERT of literals whose form is kept: c runs the kept statement with
// the literals of text bound. False, c untouched, for any other text.
bool keptForm(Session &s, Cursor &c, std::string_view text) {
  std::string key;
  std::vector<FormLiteral> lits;
  if (!insertForm(text, key, lits)) return false;
  const uint64_t generation = s.forms.generation();
  auto kept = s.forms.take(key);
  if (!kept) return false;
  if (!bindForm(s, c, lits)) {
    c.binds.clear();
    c.literals = 0;
    s.forms.put(std::move(key), std::move(kept->stmt), std::move(kept->info), generation);
    return false;
  }
  c.stmt = std::move(kept->stmt);
  c.text = std::move(kept->info.text);
  c.markerOfParam = std::move(kept->info.markerOfParam);
  c.cols = std::move(kept->info.cols);
  c.cacheKey.clear();
  c.formKey = std::move(key);
  c.cacheGeneration = generation;
  c.parsed = c.prepared = true;
  return true;
}

// The first text of an INSERT form, adapted in c: when the text adapted
// with markers in place of its literals is the same once they are put
// back, c runs that instead, compiled, with its literals bound, to be kept
// by its form. False, c untouched, otherwise.
bool learnForm(Session &s, Cursor &c, std::string_view text) {
  if (c.text.error || c.text.kind != OraKind::Insert) return false;
  std::string key;
  std::vector<FormLiteral> lits;
  if (!insertForm(text, key, lits)) return false;
  for (const std::string &r : s.refusedForms)
    if (r == key) return false;
  const uint64_t generation = s.forms.generation();
  Adapted marked = adaptStatement(s, markedText(text, lits));
  if (marked.error || marked.kind != OraKind::Insert || !marked.followup.empty() ||
      !sameWithLiterals(c.text.sql, marked.sql, text, lits)) {
    if (s.refusedForms.size() >= 64) s.refusedForms.clear();
    s.refusedForms.push_back(std::move(key));
    return false;
  }
  dbc::Statement st;
  size_t tail = 0;
  s.droppingTable.clear();
  s.altering = false;
  if (!st.prepare(s.db.handle(), marked.sql, &tail).ok() || !st.isPrepared() ||
      marked.sql.find_first_not_of(" \t\r\n;", tail) != std::string::npos ||
      sqlite3_bind_parameter_count(st.handle()) != static_cast<int>(lits.size()))
    return false;
  Cursor trial;
  trial.session = c.session;
  trial.stmt = std::move(st);
  trial.text = std::move(marked);
  mapMarkers(trial);
  for (size_t k = 0; k < trial.markerOfParam.size(); k++)
    if (trial.markerOfParam[k] != static_cast<int>(k) + 1) return false;
  if (!bindForm(s, trial, lits)) return false;
  describeColumns(trial);
  c.stmt = std::move(trial.stmt);
  c.text = std::move(trial.text);
  c.markerOfParam = std::move(trial.markerOfParam);
  c.cols = std::move(trial.cols);
  c.binds = std::move(trial.binds);
  c.literals = trial.literals;
  c.cacheKey.clear();
  c.formKey = std::move(key);
  c.cacheGeneration = generation;
  c.prepared = true;
  return true;
}

} // namespace

extern "C" int oparse(OraCda *cursor, const char *sqlstm, int32_t sqllen, int defflg,
                      uint32_t lngflg) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  std::shared_ptr<Session> s = c->session;
  closeResult(*c);
  std::string_view text =
      !sqlstm      ? std::string_view()
      : sqllen < 0 ? std::string_view(sqlstm)
                   : std::string_view(sqlstm, strnlen(sqlstm, static_cast<size_t>(sqllen)));
  if (sqlstm) checkDataVersion(*s);
  // The text of the statement this cursor holds, given again: it stays, as
  // when given back to the cache and taken out again at once.
  const bool same = sqlstm && !c->cacheKey.empty() && c->cacheKey == text &&
                    c->cacheGeneration == s->statements.generation() && c->prepared &&
                    cacheable(c->text.kind) && c->stmt.isPrepared();
  if (same)
    c->stmt.clearBindings();
  else
    releaseStatement(*c);
  c->parsed = c->prepared = c->ddlDone = false;
  c->defines.clear();
  c->binds.clear();
  cursor->rpc = 0;
  c->checkOnly = (lngflg & ORA_PARSE_CHECK) != 0;
  if (same) {
    c->parsed = c->prepared = true;
    return 0;
  }
  c->cols.clear();
  c->markerOfParam.clear();
  if (!sqlstm) return fail(cursor, ErrNoStatement);
  // A text from the cache was adapted, its grants seen, in this generation.
  c->cacheGeneration = c->grantsGeneration = s->statements.generation();
  c->cacheKey.assign(text);
  if (auto kept = s->statements.take(text)) {
    // Taken out while this cursor holds it: another cursor on the same
    // text compiles its own.
    c->stmt = std::move(kept->stmt);
    c->text = std::move(kept->info.text);
    c->markerOfParam = std::move(kept->info.markerOfParam);
    c->cols = std::move(kept->info.cols);
    c->parsed = c->prepared = true;
    return 0;
  }
  if (!defflg && !c->checkOnly && keptForm(*s, *c, text)) return 0;
  c->text = adaptStatement(*s, text);
  c->parsed = true;
  if (!defflg && !c->checkOnly && learnForm(*s, *c, text)) return 0;
  if (defflg && !c->checkOnly) return 0;
  if ((rc = ensurePrepared(cursor, *c))) return rc;
  if ((c->text.kind == OraKind::Ddl || c->text.kind == OraKind::Command) && !c->checkOnly)
    return runDdl(cursor, *c);
  return 0;
}

extern "C" int odescr(OraCda *cursor, int pos, int32_t *dbsize, int16_t *dbtype, char *cbuf,
                      int32_t *cbufl, int32_t *dsize, int16_t *prec, int16_t *scale,
                      int16_t *nullok) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  if ((rc = ensurePrepared(cursor, *c))) return rc;
  if (pos < 1 || static_cast<size_t>(pos) > c->cols.size()) return fail(cursor, ErrNotInSelectList);
  const Column &col = c->cols[pos - 1];
  if (dbsize) *dbsize = col.type.size;
  if (dbtype) *dbtype = static_cast<int16_t>(col.type.type);
  if (dsize) *dsize = col.type.display;
  if (prec) *prec = static_cast<int16_t>(col.type.precision);
  if (scale) *scale = static_cast<int16_t>(col.type.scale);
  if (nullok) *nullok = col.nullok;
  if (cbufl) {
    size_t room = *cbufl > 0 ? static_cast<size_t>(*cbufl) : 0;
    size_t n = col.name.size() < room ? col.name.size() : room;
    if (cbuf) std::memcpy(cbuf, col.name.data(), n);
    *cbufl = static_cast<int32_t>(n);
  }
  return 0;
}

extern "C" int odefin(OraCda *cursor, int pos, uint8_t *buf, int bufl, int ftype, int,
                      int16_t *indp, const char *, int, int, uint16_t *rlen, uint16_t *rcode) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  if (!c->parsed) return fail(cursor, ErrNoStatement);
  if (pos < 1 || pos > 1000 || (c->prepared && static_cast<size_t>(pos) > c->cols.size()))
    return fail(cursor, ErrNotInSelectList);
  if (!buf || !defineTypeValid(ftype, bufl))
    return fail(cursor, buf ? ErrInconsistentTypes : ErrBadLength);
  const Define d{buf, bufl, ftype, indp, rlen, rcode};
  if (c->defines.size() + 1 == static_cast<size_t>(pos)) { // the usual order
    c->defines.push_back(d);
    return 0;
  }
  if (c->defines.size() < static_cast<size_t>(pos)) c->defines.resize(pos);
  c->defines[pos - 1] = d;
  return 0;
}

extern "C" int obndrn(OraCda *cursor, int sqlvn, const uint8_t *progv, int progvl, int ftype, int,
                      int16_t *indp, const char *, int, int) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  bool isNull = indp && *indp < 0;
  // A kept INSERT's markers hold its literals: its text has none.
  if (c->literals) return !progv && progvl == 0 && !isNull ? 0 : fail(cursor, ErrBadVariable);
  if (!progv && progvl == 0 && !isNull) {
    // Unbinding: the position no longer has a value.
    if (sqlvn >= 0 && static_cast<size_t>(sqlvn) < c->binds.size()) c->binds[sqlvn].reset();
    return 0;
  }
  if (sqlvn < 1 || sqlvn > MaxMarker) return fail(cursor, ErrBadVariable);
  // Markers :1..:n usually stand as parameters 1..n.
  const std::vector<int> &markers = c->markerOfParam;
  const size_t at = static_cast<size_t>(sqlvn) - 1;
  if (c->prepared && c->stmt.isPrepared() && !(at < markers.size() && markers[at] == sqlvn) &&
      std::find(markers.begin(), markers.end(), sqlvn) == markers.end())
    return fail(cursor, ErrBadVariable);
  // Converted beside the bound value, which a refused value leaves as it
  // was, then exchanged with it: the replaced value's room serves the next.
  BoundValue &v = c->bindSpare;
  if ((rc = bindConvert(progv, progvl, ftype, indp, v))) return fail(cursor, rc);
  if (c->binds.size() <= static_cast<size_t>(sqlvn)) c->binds.resize(sqlvn + 1);
  if (!c->binds[sqlvn]) c->binds[sqlvn].emplace();
  c->binds[sqlvn]->swap(v);
  if (v.s.capacity() > 4096) std::string().swap(v.s); // a long value's room goes
  return 0;
}

extern "C" int oexec(OraCda *cursor) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  return execute(cursor, *c);
}

extern "C" int oexfet(OraCda *cursor, uint32_t nrows, int cancel, int exact) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  if ((rc = execute(cursor, *c))) return rc;
  if (nrows < 1 || nrows > 32767) return fail(cursor, ErrFetchSequence);
  rc = fetch(cursor, *c, static_cast<int>(nrows));
  if (rc == 0 && exact) {
    int step = nextRow(*c);
    if (step == SQLITE_ROW) {
      closeResult(*c);
      return fail(cursor, ErrExactFetch);
    }
    c->atEnd = true;
    c->onRow = false;
  }
  if (cancel) closeResult(*c);
  return rc;
}

extern "C" int ofen(OraCda *cursor, int nrows) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  return fetch(cursor, *c, nrows);
}

extern "C" int ofetch(OraCda *cursor) { return ofen(cursor, 1); }

extern "C" int ocan(OraCda *cursor) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  closeResult(*c);
  return 0;
}

extern "C" int oflng(OraCda *cursor, int pos, uint8_t *buf, int32_t bufl, int, uint32_t *retl,
                     int32_t offset) {
  int rc;
  Cursor *c = live(cursor, rc);
  if (!c) return rc;
  if (retl) *retl = 0;
  if (!c->open) return fail(cursor, ErrFetchSequence);
  if (pos < 1 || static_cast<size_t>(pos) > c->cols.size()) return fail(cursor, ErrNotInSelectList);
  sqlite3_value *src;
  if (!c->rowCopy.empty()) {
    // A kept row holds every column of the select list.
    assert(static_cast<size_t>(pos) <= c->rowCopy.size());
    src = c->rowCopy[pos - 1];
  } else if (c->onRow) {
    src = c->value(pos - 1);
  } else {
    return fail(cursor, ErrFetchSequence);
  }
  int type = sqlite3_value_type(src);
  std::string_view v;
  char num[64];
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    size_t n = type == SQLITE_INTEGER
                   ? static_cast<size_t>(
                         std::to_chars(num, num + sizeof num, sqlite3_value_int64(src)).ptr - num)
                   : numberText(sqlite3_value_double(src), num, sizeof num);
    v = std::string_view(num, n);
  } else if (type != SQLITE_NULL) {
    const void *p = type == SQLITE_BLOB ? sqlite3_value_blob(src) : sqlite3_value_text(src);
    if (p)
      v = std::string_view(static_cast<const char *>(p),
                           static_cast<size_t>(sqlite3_value_bytes(src)));
  }
  if (offset < 0 || bufl < 0 || !buf) return fail(cursor, ErrBadLength);
  size_t from = static_cast<size_t>(offset);
  size_t n = from < v.size() ? v.size() - from : 0;
  if (n > static_cast<size_t>(bufl)) n = static_cast<size_t>(bufl);
  if (n) std::memcpy(buf, v.data() + from, n);
  if (retl) *retl = static_cast<uint32_t>(n);
  return 0;
}
