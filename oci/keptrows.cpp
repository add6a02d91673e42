// What an open result keeps when its session writes.
//
// Before a statement that writes runs, the session's other open results copy
// the rows they have not given yet, up to a bound (KeepBytes), and run their
// statements to the end: a cursor then gives the rows as they were before
// the write, and the write waits for another session's lock like any other
// (SQLite lets a connection with a read open take the write lock only at
// once, never after a wait). A result past the bound goes on reading the
// rest from its statement. A copy ends with the step that followed its last
// row (the end, or an error that its fetch then reports).
#include "ociint.h"

namespace ora {

namespace {

// Most bytes of a result's rows that keepResults copies (a value counts
// its bytes and room for its header).
constexpr size_t KeepBytes = size_t{16} << 20;
constexpr size_t ValueHeader = 64;

} // namespace

int nextKeptRow(Cursor &c) {
  if (c.restAt * c.restWidth < c.rest.size()) {
    c.current = c.restAt++;
    return SQLITE_ROW;
  }
  c.current = Cursor::NoRow;
  return c.restEnd ? c.restEnd : c.stmt.step();
}

namespace {

// Copies the rows of c's open result not fetched yet (up to KeepBytes in
// all), so that they stay as they are when the session writes, and the
// statement, run to its end, holds no read that the write would have to
// upgrade (an upgrade never waits for another session's lock).
void keepResult(Cursor &c) {
  if (!c.open || c.atEnd || c.restEnd || !c.stmt.isPrepared()) return;
  // A long read may still mean the statement's current row.
  if (c.onRow && c.current == Cursor::NoRow && c.rowCopy.empty())
    for (int i = 0; i < c.stmt.columnCount(); i++)
      c.rowCopy.push_back(sqlite3_value_dup(sqlite3_column_value(c.stmt.handle(), i)));
  // The rows served before the current one make room.
  const size_t gone = c.current != Cursor::NoRow ? c.current : c.restAt;
  if (gone > 0) {
    const size_t values = gone * c.restWidth;
    for (size_t k = 0; k < values; k++) sqlite3_value_free(c.rest[k]);
    c.rest.erase(c.rest.begin(), c.rest.begin() + static_cast<std::ptrdiff_t>(values));
    c.restAt -= gone;
    if (c.current != Cursor::NoRow) c.current -= gone;
  }
  c.restWidth = static_cast<size_t>(c.stmt.columnCount());
  c.kept = true;
  sqlite3_stmt *st = c.stmt.handle();
  while (c.restBytes < KeepBytes) {
    int step = c.stmt.step();
    if (step != SQLITE_ROW) {
      if (step != SQLITE_DONE) c.restError = c.session->db.lastError();
      c.restEnd = step;
      c.stmt.reset();
      return;
    }
    for (size_t i = 0; i < c.restWidth; i++) {
      sqlite3_value *v = sqlite3_value_dup(sqlite3_column_value(st, static_cast<int>(i)));
      if (!v) {
        // Without room for the copy the row is lost: its fetch fails.
        for (size_t k = 0; k < i; k++) sqlite3_value_free(c.rest[c.rest.size() - 1 - k]);
        c.rest.resize(c.rest.size() - i);
        c.restError = dbc::Error{SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM)};
        c.restEnd = SQLITE_NOMEM;
        c.stmt.reset();
        return;
      }
      c.rest.push_back(v);
      c.restBytes += ValueHeader + static_cast<size_t>(sqlite3_value_bytes(v));
    }
  }
}

} // namespace

void keepResults(Cursor &c) {
  forCursorsOf(*c.session, [&](Cursor &other) {
    if (&other != &c) keepResult(other);
  });
}

} // namespace ora
