// TEXT and IMAGE values: read in pieces, located, and replaced whole.
//
// ct_get_data reads a column of the row ct_fetch just returned, from where
// the last call on that column stopped, never more than the caller's length
// nor, in all, more than CS_OPT_TEXTSIZE bytes. ct_data_info(CS_GET) hands
// out a descriptor of the value (table, column and a pointer that names the
// row for this connection only; a NULL value has none, textptrlen 0); a
// send-data command takes a descriptor (CS_SET), the bytes (ct_send_data)
// and replaces the value at ct_send when the descriptor is one this
// connection was given and the bytes number total_txtlen exactly; the write
// belongs to the open transaction.
#include "ctextra.h"

namespace ct {

namespace {

// Descriptors kept per connection; the oldest go first beyond this.
constexpr size_t MaxIoDescs = 4096;

// Reports the failure as a client message of API-fail severity on the command's connection, then
// returns CS_FAIL so a caller can return its result directly.
CS_RETCODE fail(CS_COMMAND *cmd, int number, const std::string &text) {
  clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, number, text);
  return CS_FAIL;
}

// True only when a fetched row is current (rows phase with needStep set) and item names a column
// from 1 to cols.size(); otherwise it reports which check failed, prefixed by call, and returns
// false.
bool onFetchedRow(CS_COMMAND *cmd, const char *call, CS_INT item) {
  if (cmd->phase != Phase::Rows || !cmd->needStep) {
    fail(cmd, ClientWrongState, std::string(call) + ": no fetched row is current");
    return false;
  }
  if (item < 1 || static_cast<size_t>(item) > cmd->cols.size()) {
    fail(cmd, ClientBadArgument, std::string(call) + ": no column " + std::to_string(item));
    return false;
  }
  return true;
}

} // namespace

// Replaces one TEXT or IMAGE value by rowid, using the descriptor set by ct_data_info(CS_SET) and
// the bytes gathered by ct_send_data; each check that fails sends a server message and returns
// false.
bool sendData(CS_COMMAND *cmd) {
  CS_CONNECTION *con = cmd->con;
  CmdExtra &x = cmdExtra(cmd);
  if (!x.haveIoDesc) {
    serverMessage(con, ServerSendDataNoDescriptor, {});
    return false;
  }
  ConExtra &cx = conExtra(con);
  uint64_t token = 0;
  int64_t rowid = 0;
  // The text pointer holds the token in its first 8 bytes and the rowid in the next 8, as
  // ct_data_info writes them.
  std::memcpy(&token, x.iodesc.textptr, 8);
  std::memcpy(&rowid, x.iodesc.textptr + 8, 8);
  auto it = cx.iodescs.find(token);
  // A token this connection never handed out, or one dropped beyond MaxIoDescs, fails here, and so
  // does a pointer whose rowid was altered.
  if (x.iodesc.textptrlen != CS_TP_SIZE || it == cx.iodescs.end() || it->second.rowid != rowid) {
    serverMessage(con, ServerTextNoRow, {});
    return false;
  }
  const IoDesc &d = it->second;
  // The bytes sent must match exactly: with total_txtlen 10 and 8 bytes gathered, the message
  // carries 8 and 10 and nothing is written.
  if (x.iodesc.total_txtlen < 0 ||
      static_cast<size_t>(x.iodesc.total_txtlen) != x.sendBytes.size()) {
    serverMessage(con, ServerTextLength,
                  {std::to_string(x.sendBytes.size()), std::to_string(x.iodesc.total_txtlen)});
    return false;
  }
  // The descriptor's database name must still be one of the connection's bases; an empty name,
  // recorded when no base matched, fails here.
  auto base = con->bases.find(d.database);
  if (base == con->bases.end()) {
    serverMessage(con, ServerNoTextDatabase, {});
    return false;
  }
  dbc::Database &db = base->second->db;
  // Only while the session holds a transaction (tranCount above 0), so the write belongs to that
  // transaction.
  if (con->tranCount > 0) dbc::clientTransaction(db.handle(), true);
  std::string sql = "UPDATE " + dbc::quoteIdentifier(d.schema) + "." +
                    dbc::quoteIdentifier(d.table) + " SET " + dbc::quoteIdentifier(d.column) +
                    " = ?1 WHERE rowid = ?2";
  dbc::Statement st;
  dbc::Error e = rightsRefusal(con, st.prepare(db.handle(), sql));
  if (!e.ok()) {
    sqliteMessage(con, e);
    return false;
  }
  // rc is the result of binding the value, as a blob for IMAGE and as text otherwise.
  int rc = d.datatype == CS_IMAGE_TYPE ? st.bindBlob(1, x.sendBytes) : st.bindText(1, x.sendBytes);
  st.bindInt(2, d.rowid);
  if (rc != SQLITE_OK) {
    serverMessage(con, ServerOverflow, {});
    return false;
  }
  if (st.step() != SQLITE_DONE) {
    sqliteMessage(con, errorOf(db.handle()));
    return false;
  }
  // Exactly one row must change; 0 means the row named by the rowid is no longer there.
  if (sqlite3_changes(db.handle()) != 1) {
    serverMessage(con, ServerTextRowGone, {});
    return false;
  }
  cmd->rowCount = 1;
  return true;
}

} // namespace ct

using namespace ct;

extern "C" {

// Copies the next piece of column item into buf, continuing from the offset kept for that column.
// Example: a 10-byte value, textSize 6, buflen 4: the first call copies 4 and returns CS_SUCCEED,
// the second copies 2 and returns an end code, and later calls copy 0 and return the end code
// again.
CS_RETCODE ct_get_data(CS_COMMAND *cmd, CS_INT item, CS_VOID *buf, CS_INT buflen, CS_INT *outlen) {
  if (outlen) *outlen = 0;
  if (!cmd) return CS_FAIL;
  if (callLogOn())
    logCall("ct_get_data(" + std::to_string(item) + ", " + std::to_string(buflen) + ")");
  if (!onFetchedRow(cmd, "ct_get_data()", item)) return CS_FAIL;
  if (buflen < 0 || (!buf && buflen > 0))
    return fail(cmd, ClientBadArgument, "ct_get_data(): invalid buffer");
  CmdExtra &x = cmdExtra(cmd);
  // Moving to another column restarts at offset 0, and so does coming back to a column read
  // earlier.
  if (x.getItem != item) {
    x.getItem = item;
    x.getOffset = 0;
  }
  int i = item - 1;
  std::string_view v;
  switch (cmd->st.type(i)) {
  // A NULL value reads as empty, so the first call returns an end code with outlen 0.
  case SQLITE_NULL: break;
  case SQLITE_BLOB: v = cmd->st.blob(i); break;
  default: v = cmd->st.text(i); break;
  }
  size_t limit = v.size();
  // A textSize of 0 or less sets no limit.
  if (cmd->con->textSize > 0) limit = std::min(limit, static_cast<size_t>(cmd->con->textSize));
  size_t from = std::min(x.getOffset, limit);
  size_t n = std::min(limit - from, static_cast<size_t>(buflen));
  if (n) std::memcpy(buf, v.data() + from, n);
  x.getOffset = from + n;
  if (outlen) *outlen = static_cast<CS_INT>(n);
  if (x.getOffset < limit) return CS_SUCCEED;
  // CS_END_DATA after the row's last column, CS_END_ITEM after any other.
  return static_cast<size_t>(item) == cmd->cols.size() ? CS_END_DATA : CS_END_ITEM;
}

CS_RETCODE ct_data_info(CS_COMMAND *cmd, CS_INT action, CS_INT item, CS_IODESC *iodesc) {
  if (!cmd) return CS_FAIL;
  if (callLogOn())
    logCall("ct_data_info(" + std::to_string(action) + ", " + std::to_string(item) +
            (iodesc && action == CS_SET ? ", " + std::to_string(iodesc->total_txtlen) + ", " +
                                              std::to_string(iodesc->log_on_update)
                                        : std::string()) +
            ")");
  if (!iodesc || (action != CS_GET && action != CS_SET))
    return fail(cmd, ClientBadArgument, "ct_data_info(): invalid argument");
  CmdExtra &x = cmdExtra(cmd);
  // CS_SET keeps a copy of the caller's descriptor, and only while a send-data command is set and
  // not yet sent.
  if (action == CS_SET) {
    if (x.op != Op::SendData || !cmd->haveCommand || cmd->phase != Phase::Idle)
      return fail(cmd, ClientWrongState, "ct_data_info(): no send-data command is set");
    x.iodesc = *iodesc;
    x.haveIoDesc = true;
    return CS_SUCCEED;
  }
  if (!onFetchedRow(cmd, "ct_data_info()", item)) return CS_FAIL;
  int i = item - 1;
  const Column &c = cmd->cols[static_cast<size_t>(i)];
  // The zeroed descriptor has textptrlen 0, so sendData refuses it.
  if ((c.datatype == CS_TEXT_TYPE || c.datatype == CS_IMAGE_TYPE) &&
      cmd->st.type(i) == SQLITE_NULL) {
    // A NULL value has no text pointer: nothing a send-data could name.
    std::memset(iodesc, 0, sizeof *iodesc);
    iodesc->iotype = CS_IODATA;
    iodesc->datatype = c.datatype;
    iodesc->usertype = c.usertype;
    return CS_SUCCEED;
  }
  sqlite3_stmt *h = cmd->st.handle();
  const char *table = sqlite3_column_table_name(h, i);
  const char *schema = sqlite3_column_database_name(h, i);
  const char *column = sqlite3_column_origin_name(h, i);
  // The statement must carry exactly one hidden column; the rowid is read from its last column.
  if ((c.datatype != CS_TEXT_TYPE && c.datatype != CS_IMAGE_TYPE) || cmd->hiddenCols != 1 ||
      !table || !schema || !column)
    return fail(cmd, ClientBadArgument,
                "ct_data_info(): column " + std::to_string(item) +
                    " is not a TEXT or IMAGE column of a table's row");
  std::string database;
  // The database is found by matching the statement's handle against each base; if none matches,
  // the name stays empty.
  for (auto &[name, b] : cmd->con->bases)
    if (b->db.handle() == sqlite3_db_handle(h)) database = name;
  ConExtra &cx = conExtra(cmd->con);
  IoDesc d;
  d.database = database;
  d.schema = schema;
  d.table = table;
  d.column = column;
  d.rowid = cmd->st.integer(cmd->st.columnCount() - 1);
  d.datatype = c.datatype;
  uint64_t token = cx.nextToken++;
  cx.iodescs[token] = d;
  while (cx.iodescs.size() > MaxIoDescs) cx.iodescs.erase(cx.iodescs.begin());
  std::memset(iodesc, 0, sizeof *iodesc);
  iodesc->iotype = CS_IODATA;
  iodesc->datatype = c.datatype;
  iodesc->usertype = c.usertype;
  std::string_view value = cmd->st.type(i) == SQLITE_BLOB ? cmd->st.blob(i) : cmd->st.text(i);
  // The full stored length, not limited by textSize.
  iodesc->total_txtlen = static_cast<CS_INT>(value.size());
  iodesc->log_on_update = 1;
  std::string name = d.table + "." + d.column;
  // The name is cut to leave room for the NUL that the memset left in place.
  size_t n = std::min(name.size(), sizeof iodesc->name - 1);
  std::memcpy(iodesc->name, name.data(), n);
  iodesc->namelen = static_cast<CS_INT>(n);
  iodesc->timestamplen = CS_TS_SIZE;
  std::memcpy(iodesc->textptr, &token, 8);
  std::memcpy(iodesc->textptr + 8, &d.rowid, 8);
  iodesc->textptrlen = CS_TP_SIZE;
  return CS_SUCCEED;
}

// Appends bytes to the send-data command until total_txtlen is reached; a call that would pass it
// is refused whole. With total 10, sending 6 and then 5 fails the second call and keeps the 6.
CS_RETCODE ct_send_data(CS_COMMAND *cmd, CS_VOID *buf, CS_INT buflen) {
  if (!cmd) return CS_FAIL;
  if (callLogOn()) logCall("ct_send_data(" + std::to_string(buflen) + ")");
  CmdExtra &x = cmdExtra(cmd);
  if (x.op != Op::SendData || !cmd->haveCommand || cmd->phase != Phase::Idle || !x.haveIoDesc)
    return fail(cmd, ClientWrongState, "ct_send_data(): no send-data command with a descriptor");
  if (buflen < 0 || (!buf && buflen > 0))
    return fail(cmd, ClientBadArgument, "ct_send_data(): invalid buffer");
  if (x.iodesc.total_txtlen < 0 ||
      x.sendBytes.size() + static_cast<size_t>(buflen) > static_cast<size_t>(x.iodesc.total_txtlen))
    return fail(cmd, ClientBadArgument, "ct_send_data(): more bytes than total_txtlen");
  x.sendBytes.append(static_cast<const char *>(buf), static_cast<size_t>(buflen));
  return CS_SUCCEED;
}

} // extern "C"
