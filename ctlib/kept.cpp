// Client statements kept compiled across a session's commands.
//
// A client sends the same texts again and again: a query executed with
// new parameters, and one execute-direct of a query is compiled for its
// prepare, its trial execution and its cursor. prepareKept keeps a
// statement by the text it was compiled from (the final text, after the
// session values and the rewriting, so whatever those read is in the text
// itself) when its user gives it back, and hands it out for the same text
// instead of compiling it again.
//
// A compilation reads the schema of every database of the connection
// (temp included) and what the permission checks know (the session user,
// the objects of other owners, the grants: catalog rows another session
// may change without a schema change). Every kept statement was compiled
// under the stamp the cache holds: the schema version of each database
// and the checks' generation (readRights moves it whenever what it reads
// changes, whatever changed it, and with the schema version of each
// database it reads). A different stamp empties the cache, so
// a kept statement is handed out only while its compilation would read
// the same. A stamp that moves inside a transaction may be the session's
// own schema change, undone by a rollback (after which another connection
// may bring the same schema version round with another schema): nothing
// is kept or served until that transaction ends. Only client statements that read or change rows
// are kept (other statements change the schema or run once), and none compiled for the layer itself
// or inside a procedure's ownership chain, whose checks differ.
#include "ctint.h"
#include "dialect/batch.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ct {

struct KeptStatements {
  dbc::StatementCache<size_t> cache{24}; // the tail of each text
  KeptStamp stamp, now;                  // the cache's, and a buffer for the stamp now
  // The stamp moved inside a transaction: the change may be the session's
  // own, which a rollback undoes (and another connection may bring the
  // schema version round again with another schema). Nothing is kept or
  // served until the transaction ends.
  bool unsettled = false;
};

namespace {

// Whether sql may be kept: a client statement that reads or changes rows.
bool keepable(CS_CONNECTION *con, std::string_view sql) {
  return !con->internal && !con->rightsUnchecked && con->chainDatabase.empty() &&
         con->chainOwner == -1 && tsql::isDataStatement(sql);
}

} // namespace

bool readKeptStamp(CS_CONNECTION *con, KeptStamp &s) {
  CS_CONNECTION::Base &base = *con->cur;
  s.rights = rightsGeneration(con);
  s.schemas.clear();
  sqlite3 *db = con->db().handle();
  // The generation stands for every schema version but temp's, except for
  // sa.
  const bool rightsRead = con->user != "sa";
  InternalScope internal(con);
  for (int i = 0; const char *name = sqlite3_db_name(db, i); i++) {
    if (rightsRead && std::strcmp(name, "temp") != 0) {
      s.schemas.emplace_back(name, 0);
      continue;
    }
    s.schemas.emplace_back(name, base.pragmas.schemaVersion(db, name));
  }
  return std::all_of(s.schemas.begin(), s.schemas.end(),
                     [](const auto &v) { return v.second >= 0; });
}

dbc::Error prepareKept(CS_CONNECTION *con, dbc::Statement &st, std::string_view sql, size_t *tail,
                       KeptTicket &ticket) {
  ticket = KeptTicket{};
  if (!keepable(con, sql)) return prepareClient(con, st, sql, tail);
  CS_CONNECTION::Base &base = *con->cur;
  if (!base.kept) base.kept = std::make_shared<KeptStatements>();
  KeptStatements &k = *base.kept;
  readRights(con);
  const bool stamped = readKeptStamp(con, k.now);
  const bool inTransaction = !sqlite3_get_autocommit(con->db().handle());
  if (!stamped || !(k.now == k.stamp)) {
    k.cache.clear();
    std::swap(k.stamp, k.now);
    if (inTransaction) k.unsettled = true;
    if (!stamped) return prepareClient(con, st, sql, tail);
  }
  if (k.unsettled) {
    if (inTransaction) return prepareClient(con, st, sql, tail);
    k.unsettled = false;
  }
  size_t end = 0;
  if (std::optional<dbc::StatementCache<size_t>::Entry> e = k.cache.take(sql)) {
    st = std::move(e->stmt);
    end = e->info;
  } else if (dbc::Error err = prepareClient(con, st, sql, &end); !err.ok() || !st.isPrepared()) {
    if (tail) *tail = end;
    return err;
  }
  if (tail) *tail = end;
  ticket.cache = base.kept;
  ticket.text.assign(sql);
  ticket.handle = st.handle();
  ticket.tail = end;
  ticket.generation = k.cache.generation();
  return {};
}

void giveBack(dbc::Statement &st, KeptTicket &ticket) {
  std::shared_ptr<KeptStatements> k = ticket.cache.lock();
  if (k && st.isPrepared() && st.handle() == ticket.handle &&
      sqlite3_reset(st.handle()) == SQLITE_OK)
    k->cache.put(ticket.text, std::move(st), ticket.tail, ticket.generation);
  st.finalize();
  ticket = KeptTicket{};
}

} // namespace ct
