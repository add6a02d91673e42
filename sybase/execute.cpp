// The Sybase back end's execution: request 1008 (and the execution that
// execute-direct, the catalog requests and more-results run with their
// own origin), the writing of long values after a language command, and
// requests 1024 (execute direct) and 1032 (more results).
//
// A statement with result columns runs as a cursor, one parameter set per
// request (more-results moves on to the next); any other statement as a
// language command, every set in the one request, each inside a named
// transaction of its own in autocommit mode; a procedure call as an RPC
// (procedures.cpp).  A long value of 256 bytes or more of a language
// command goes as a marker text and is written afterwards with send-data
// into the rows that hold the marker.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend.h"
#include "sybtest.h"
#include "qelhandlers.h"
#include "sybase_dialect.h"
#include "translate.h"

namespace {

constexpr int32_t LongValueMin = 256;
constexpr char MarkerText[] = "ZORSQLBIND_";

enum class Outcome { Opened, Done, CursorFailed, CommandFailed };

// The row counts of the sets done, for a statement that reports them.
const int32_t *Counts(const SybStmtSlot &st, int &n) {
  n = 0;
  if (!(st.IsDelete || st.IsUpdate || st.IsInsert)) return nullptr;
  n = std::clamp<int>(st.CurSet - 1, 0, static_cast<int>(st.SetRows.size()));
  return st.SetRows.data();
}

void Answer(CSHandle c, SybStmtSlot &st, int origin, Outcome outcome) {
  const bool failed = outcome == Outcome::CursorFailed || outcome == Outcome::CommandFailed;
  if (failed && !QelHasError()) QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  int n = 0;
  const int32_t *counts = Counts(st, n);
  const bool cursor = st.NbCols != 0;
  switch (origin) {
  case QEL_REQ_MORERESULTS:
    QelAswMoreResults(c, st.ClientHandle, outcome == Outcome::Opened ? 1 : 0);
    break;
  case QEL_REQ_EXECUTE:
    if (outcome == Outcome::Opened || outcome == Outcome::CursorFailed) n = 0;
    QelAswExecute(c, st.ClientHandle, st.CurSet, n, counts, st, false);
    break;
  default:
    if (cursor) n = 0;
    QelAswExecDirect(c, st.ClientHandle, cursor ? 1 : 0, st.CurSet, n, counts, st);
    break;
  }
}

std::string TransactionName(int s) { return "trans_" + std::to_string(s - 1); }

// The per-set transaction of a language command in autocommit mode.
struct SetTransaction {
  int s;
  bool open = false;
  void Begin() {
    QelExecute("begin transaction " + TransactionName(s));
    open = true;
  }
  void End(bool commit) {
    if (!open) return;
    open = false;
    QelExecute((commit ? "commit transaction " : "rollback transaction ") + TransactionName(s));
  }
};

void Drain(CS_COMMAND *cmd) {
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
  }
}

void DeallocCursor(SybStmtSlot &st) {
  if (ct_cursor(st.Command, CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED) ==
          CS_SUCCEED &&
      ct_send(st.Command) == CS_SUCCEED)
    Drain(st.Command);
}

// The parameter formats of the markers, by set 1's SQL types.
std::vector<CS_DATAFMT> Formats(const SybStmtSlot &st) {
  std::vector<CS_DATAFMT> formats(static_cast<size_t>(std::max<int>(st.NbMarkers, 0)));
  for (size_t i = 0; i < formats.size(); i++) {
    CS_DATAFMT &f = formats[i];
    const std::string name = SybMarkerName(static_cast<int>(i) + 1);
    std::memcpy(f.name, name.data(), name.size());
    f.namelen = static_cast<CS_INT>(name.size());
    f.status = CS_INPUTVALUE;
    const int type = i < st.ParamOdbcTypes.size() ? st.ParamOdbcTypes[i] : 0;
    switch (type) {
    case QEL_SQL_BIT: f.datatype = CS_BIT_TYPE; break;
    case QEL_SQL_TINYINT: f.datatype = CS_TINYINT_TYPE; break;
    case QEL_SQL_LONGVARBINARY:
    case QEL_SQL_VARBINARY:
    case QEL_SQL_BINARY: f.datatype = CS_BINARY_TYPE; break;
    case QEL_SQL_NUMERIC: f.datatype = CS_NUMERIC_TYPE; break;
    case QEL_SQL_DECIMAL: f.datatype = CS_DECIMAL_TYPE; break;
    case QEL_SQL_INTEGER: f.datatype = CS_INT_TYPE; break;
    case QEL_SQL_SMALLINT: f.datatype = CS_SMALLINT_TYPE; break;
    case QEL_SQL_FLOAT:
    case QEL_SQL_DOUBLE: f.datatype = CS_FLOAT_TYPE; break;
    case QEL_SQL_REAL: f.datatype = CS_REAL_TYPE; break;
    case QEL_SQL_DATE:
    case QEL_SQL_TIME:
    case QEL_SQL_TIMESTAMP: f.datatype = CS_DATETIME_TYPE; break;
    default: f.datatype = CS_CHAR_TYPE; break;
    }
  }
  return formats;
}

bool IsLongMarker(const SybStmtSlot &st, size_t i) {
  const int type = i < st.ParamOdbcTypes.size() ? st.ParamOdbcTypes[i] : 0;
  return type == QEL_SQL_LONGVARCHAR || type == QEL_SQL_LONGVARBINARY;
}

// Passes the current set's values; on the language road a long value goes
// as its marker text and is remembered in longs.
void PassValues(SybStmtSlot &st, std::vector<CS_DATAFMT> &formats, bool language,
                std::vector<std::string> &texts, std::vector<SybLongValue> &longs) {
  for (size_t i = 0; i < formats.size(); i++) {
    QelParam *p = i < st.CurValues.size() ? &st.CurValues[i] : nullptr;
    if (p == nullptr || p->Flag == 0) {
      ct_param(st.Command, &formats[i], nullptr, CS_UNUSED, -1);
    } else if (language && IsLongMarker(st, i) && p->Length >= LongValueMin) {
      // (Room for every marker at the first: a text stays where it is.)
      if (texts.empty()) texts.reserve(formats.size());
      texts.push_back(MarkerText + std::to_string(i));
      ct_param(st.Command, &formats[i], texts.back().data(),
               static_cast<CS_INT>(texts.back().size()), 0);
      longs.push_back(SybLongValue{p->Value.data(), p->Length, static_cast<int>(i)});
    } else {
      static unsigned char empty = 0;
      ct_param(st.Command, &formats[i], p->Value.empty() ? &empty : p->Value.data(),
               std::clamp<int32_t>(p->Length, 0, static_cast<int32_t>(p->Value.size())), 0);
    }
  }
}

// Declares st's cursor under name on its command and asks to open it with
// the values of the set being executed (a long value goes as a value: no
// send-data could replace a marker text in a cursor's rows).  False when a
// call failed; nothing stays declared then.
bool DeclareCursor(SybStmtSlot &st, char *name, std::vector<CS_DATAFMT> &formats) {
  const CS_INT option = st.CursorOption ? CS_FOR_UPDATE : CS_READ_ONLY;
  if (SybCallFailed(ct_cursor(st.Command, CS_CURSOR_DECLARE, name, CS_NULLTERM, st.SqlText.data(),
                              CS_NULLTERM, option)))
    return false;
  for (CS_DATAFMT &f : formats) ct_param(st.Command, &f, nullptr, CS_UNUSED, 0);
  if (SybCallFailed(ct_cursor(st.Command, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED,
                              MaxRowBlock > 0 ? MaxRowBlock : 1)) ||
      SybCallFailed(ct_cursor(st.Command, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED,
                              CS_UNUSED))) {
    DeallocCursor(st);
    return false;
  }
  std::vector<std::string> texts;
  std::vector<SybLongValue> longs;
  PassValues(st, formats, false, texts, longs);
  return true;
}

// Sends what st's command holds and reads its results up to a cursor's
// rows: true when they came.
bool CursorOpened(SybStmtSlot &st, CS_INT *count) {
  CS_INT type = 0;
  while (ct_results(st.Command, &type) == CS_SUCCEED) {
    if (type == CS_CURSOR_RESULT) return true;
    if (type == CS_CMD_DONE && count != nullptr)
      ct_res_info(st.Command, CS_ROW_COUNT, count, CS_UNUSED, nullptr);
  }
  return false;
}

bool IsIdentifier(std::string_view part) {
  if (part.empty() || part.size() > 30) return false;
  const char c = part[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c == '@'))
    return false;
  for (char k : part)
    if (!((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == '_' ||
          k == '#' || k == '@' || k == '$'))
      return false;
  return true;
}

// The records of an execute-direct that make its first `values` values,
// a value sent in pieces (data flag 2, of the same set and parameter)
// counting once with all its pieces: -1 when the nvalues records hold
// fewer values.  A record that does not read ends the count there with
// every record, for the binding to refuse it.
int64_t ValueRecords(char *cursor, int rest, int nvalues, int nsets, int markers, int64_t values) {
  if (values == 0) return 0;
  CSCursor cur;
  CSCursorInit(&cur, cursor, std::max(rest, 0));
  int64_t whole = 0;
  for (int i = 0; i < nvalues; i++) {
    QelParamRecord r;
    if (!QelReadParamRecord(cur, nsets, markers, r)) return nvalues;
    bool last = true;
    if (i + 1 < nvalues) {
      CSCursor peek = cur;
      QelParamHead next;
      last = !(QelReadParamHead(peek, next) && next.flag == 2 && QelIsCountedWireType(next.wire) &&
               next.set == r.head.set && next.param == r.head.param);
    }
    if (last && ++whole == values) return i + 1;
  }
  return -1;
}

} // namespace

std::string SybLongValueTable(std::string_view text) {
  size_t i;
  if (SybStrCmp(std::string(text).c_str(), "INSERT ") == 0) {
    i = 7;
    while (i < text.size() && QelIsBlank(text[i])) i++;
    if (SybStrCmp(std::string(text.substr(i)).c_str(), "INTO ") == 0) {
      i += 5;
      while (i < text.size() && QelIsBlank(text[i])) i++;
    }
  } else {
    i = std::min<size_t>(7, text.size());
    while (i < text.size() && QelIsBlank(text[i])) i++;
  }
  size_t end = i;
  while (end < text.size() && !QelIsBlank(text[end]) && text[end] != '(') end++;
  return std::string(text.substr(i, end - i));
}

bool SybGoodTableName(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    size_t dot = name.find('.', from);
    parts.push_back(name.substr(from, dot == std::string_view::npos ? name.npos : dot - from));
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  switch (parts.size()) {
  case 1: return IsIdentifier(parts[0]);
  case 2: return IsIdentifier(parts[0]) && IsIdentifier(parts[1]);
  case 3:
    return IsIdentifier(parts[0]) && (parts[1].empty() || IsIdentifier(parts[1])) &&
           IsIdentifier(parts[2]);
  default: return false;
  }
}

int QelSendTextImageParams(const std::string &table, const std::vector<SybLongValue> &values) {
  if (!SybGoodTableName(table) || values.empty()) return 0;
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(Connection, &cmd) != CS_SUCCEED) return 0;
  struct Dropper {
    CS_COMMAND *cmd;
    ~Dropper() { ct_cmd_drop(cmd); }
  } dropper{cmd};
  auto language = [&](const std::string &sql) {
    return ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED) ==
               CS_SUCCEED &&
           ct_send(cmd) == CS_SUCCEED;
  };
  // The table's text and image columns.
  if (!language("select * from " + table)) return 0;
  CS_INT type = 0;
  bool rows = false;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type == CS_ROW_RESULT) {
      rows = true;
      break;
    }
  }
  if (!rows) return 0;
  std::vector<std::pair<int, std::string>> longColumns; // column number, name
  CS_INT count = 0;
  ct_res_info(cmd, CS_NUMDATA, &count, CS_UNUSED, nullptr);
  for (CS_INT i = 1; i <= count; i++) {
    CS_DATAFMT fmt{};
    ct_describe(cmd, i, &fmt);
    int datatype = fmt.datatype;
    if (fmt.usertype == 19) datatype = CS_TEXT_TYPE;
    if (fmt.usertype == 20) datatype = CS_IMAGE_TYPE;
    if (datatype == CS_TEXT_TYPE || datatype == CS_IMAGE_TYPE)
      longColumns.emplace_back(
          i, std::string(fmt.name,
                         strnlen(fmt.name,
                                 std::min<size_t>(sizeof fmt.name,
                                                  static_cast<size_t>(std::max(fmt.namelen, 0))))));
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  if (longColumns.empty()) return 0;
  // The rows that hold a marker text.
  std::string sql = "select ";
  for (size_t k = 0; k < longColumns.size(); k++) sql += (k ? ", " : "") + longColumns[k].second;
  sql += " from " + table + " where ";
  bool first = true;
  for (const auto &column : longColumns) {
    for (const SybLongValue &v : values) {
      if (!first) sql += "or ";
      first = false;
      sql += column.second + " like 'ZORSQLBIND\\_" + std::to_string(v.marker) + "' escape '\\' ";
    }
  }
  if (!language(sql)) return 0;
  // Per row, per value: where to write it.
  std::vector<std::vector<CS_IODESC>> found;
  std::vector<std::vector<bool>> matched;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    for (;;) {
      const CS_RETCODE rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
      if (rc == CS_ROW_FAIL) continue;
      if (rc != CS_SUCCEED) break;
      found.emplace_back(values.size());
      matched.emplace_back(values.size(), false);
      for (size_t k = 0; k < longColumns.size(); k++) {
        char head[256] = {};
        CS_INT got = 0;
        ct_get_data(cmd, static_cast<CS_INT>(k + 1), head, 255, &got);
        const std::string_view read(head, static_cast<size_t>(std::clamp<CS_INT>(got, 0, 255)));
        for (size_t j = 0; j < values.size(); j++) {
          if (read != MarkerText + std::to_string(values[j].marker)) continue;
          if (ct_data_info(cmd, CS_GET, static_cast<CS_INT>(k + 1), &found.back()[j]) == CS_SUCCEED)
            matched.back()[j] = true;
        }
      }
    }
  }
  if (found.empty()) return 0;
  QelNoLog(1);
  bool ok = true;
  for (size_t r = 0; r < found.size() && ok; r++) {
    for (size_t j = 0; j < values.size() && ok; j++) {
      if (!matched[r][j]) continue; // no column of this row held the marker
      CS_IODESC &io = found[r][j];
      ct_command(cmd, CS_SEND_DATA_CMD, nullptr, CS_UNUSED, CS_COLUMN_DATA);
      io.total_txtlen = values[j].length;
      io.log_on_update = 0;
      ct_data_info(cmd, CS_SET, CS_UNUSED, &io);
      if (ct_send_data(cmd, const_cast<unsigned char *>(values[j].bytes), values[j].length) !=
          CS_SUCCEED) {
        ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
        ok = false;
        break;
      }
      ct_send(cmd);
      while (ct_results(cmd, &type) == CS_SUCCEED) {
        if (type != CS_CMD_SUCCEED && type != CS_CMD_DONE && type != CS_CMD_FAIL)
          ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
      }
      if (QelErrorIsSet) ok = false;
    }
  }
  QelNoLog(0);
  return ok && !QelErrorIsSet ? 1 : 0;
}

void SybCloseResults(SybStmtSlot &st, CS_INT cancel) {
  QelDropReadAhead(st);
  if (!st.ResultsPending) return;
  ct_cancel(nullptr, st.Command, cancel);
  if (!st.IsProcedure) {
    Drain(st.Command);
    if (ct_cursor(st.Command, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED,
                  CS_DEALLOC) == CS_SUCCEED &&
        ct_send(st.Command) == CS_SUCCEED)
      Drain(st.Command);
  }
  st.ResultsPending = 0;
}

bool SybOpenCursorAgain(SybStmtSlot &st, const std::string &name) {
  std::vector<CS_DATAFMT> formats = Formats(st);
  std::string declared = name;
  if (!DeclareCursor(st, declared.data(), formats)) return false;
  if (SybCallFailed(ct_send(st.Command))) {
    DeallocCursor(st);
    return false;
  }
  if (CursorOpened(st, nullptr)) return true;
  ct_cancel(nullptr, st.Command, CS_CANCEL_ALL);
  DeallocCursor(st);
  return false;
}

int QelReqExecute(CSHandle c, int s, int origin) {
  if (origin == QEL_REQ_EXECUTE) CSIfTracePrintTrace("QelReqExecute()\n");
  SybStmtSlot *slot =
      QelStatementOr(SybStmt, s, [&](int h) { QelAnswerFailure(c, origin, h, 0, 0); });
  if (slot == nullptr) return 0;
  SybStmtSlot &st = *slot;
  if (st.ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    switch (origin) {
    case QEL_REQ_EXECUTE: QelAswExecute(c, st.ClientHandle, 0, 0, nullptr, st, false); break;
    case QEL_REQ_MORERESULTS: QelAswMoreResults(c, st.ClientHandle, 0); break;
    default: QelAswExecDirect(c, st.ClientHandle, 0, st.CurSet, 0, nullptr, st); break;
    }
    return 0;
  }
  // A new execution runs every set again from the first, with the values
  // of the last bind (set 1's are kept converted, the others as they came).
  if (origin == QEL_REQ_EXECUTE) st.CurSet = 1;
  if (st.NbCols == 0 || st.IsProcedure) SybRereadHeldRows(s);
  if (st.IsProcedure) {
    QelExecProcedure(c, s, origin);
    return 1;
  }
  if (st.SqlText.empty()) {
    // Nothing prepared (or the preparation failed).
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
    st.NbCols = 0;
    Answer(c, st, origin, Outcome::CommandFailed);
    return 0;
  }
  std::vector<CS_DATAFMT> formats = Formats(st);
  const bool cursor = st.NbCols != 0;
  if (st.SetRows.size() < static_cast<size_t>(std::max(st.NbSets, 1)))
    st.SetRows.resize(static_cast<size_t>(std::max(st.NbSets, 1)), 0);
  while (st.CurSet <= st.NbSets) {
    SetTransaction tx{s};
    auto fail = [&](Outcome outcome) {
      tx.End(false);
      Answer(c, st, origin, outcome);
      st.CurSet = st.NbSets + 1;
      return 0;
    };
    if (!SybBindSet(s, st)) return fail(Outcome::CommandFailed);
    std::vector<std::string> texts;
    std::vector<SybLongValue> longs;
    if (cursor) {
      if (!DeclareCursor(st, st.CursorName.data(), formats)) return fail(Outcome::CursorFailed);
    } else {
      if (AutoCommit && st.NbMarkers != 0) tx.Begin();
      if (SybCallFailed(
              ct_command(st.Command, CS_LANG_CMD, st.SqlText.data(), CS_NULLTERM, CS_UNUSED)))
        return fail(Outcome::CommandFailed);
      PassValues(st, formats, true, texts, longs);
    }
    if (SybCallFailed(ct_send(st.Command))) {
      if (cursor) DeallocCursor(st);
      return fail(cursor ? Outcome::CursorFailed : Outcome::CommandFailed);
    }
    CS_INT count = 0;
    if (CursorOpened(st, &count)) {
      QelDropReadAhead(st);
      st.ResultsPending = 1;
      st.RowsFetched = 0;
      st.FetchesServed = 0;
      st.AheadOff = false;
      tx.End(true);
      Answer(c, st, origin, Outcome::Opened);
      return 1;
    }
    if (cursor) {
      // The cursor did not open: nothing stays declared.
      ct_cancel(nullptr, st.Command, CS_CANCEL_ALL);
      DeallocCursor(st);
      return fail(Outcome::CursorFailed);
    }
    st.SetRows[static_cast<size_t>(st.CurSet - 1)] = count;
    st.ResultsPending = 0;
    if (QelErrorIsSet) return fail(Outcome::CommandFailed);
    if (st.IsDelete || st.IsUpdate) {
      if (count == 0)
        QelSetError(QEL_AGENT_WARNING, QEL_01S03, 0);
      else if (count > 1)
        QelSetError(QEL_AGENT_WARNING, QEL_01S04, 0);
    }
    if (!longs.empty()) {
      const std::string table = SybLongValueTable(st.SqlText);
      if (QelSendTextImageParams(table, longs) != 1) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
        st.CurSet++;
        return fail(Outcome::CommandFailed);
      }
    }
    tx.End(true);
    if (SybStrCmp(st.SqlText.c_str(), "USE ") == 0) SybFollowUse();
    st.CurSet++;
  }
  Answer(c, st, origin, Outcome::Done);
  return 1;
}

int QelReqExecDirect(CSHandle c, int s, char *text, int nvalues, int nsets, char *cursor, int rest,
                     int) {
  CSIfTracePrintTrace("QelExecDirect()\n");
  CSIfTracePrintTrace("==>QelReqPrepare()\n");
  if (QelReqPrepare(c, s, text, QEL_REQ_EXECDIRECT) != 1) return 0;
  SybStmtSlot &st = *QelSlot(s);
  const int64_t slots = static_cast<int64_t>(st.NbMarkers) * std::max(nsets, 0);
  // markers x sets values are read, each with the pieces it came in, and
  // no record after them.
  const int64_t records = nvalues < slots ? -1
                                          : ValueRecords(cursor, rest, nvalues, std::max(nsets, 0),
                                                         std::max<int>(st.NbMarkers, 0), slots);
  if (records < 0) {
    // Nothing runs; the answer still lists the columns the preparation
    // found, the triple being the agent's own.
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    const short flag = st.IsProcedure ? 2 : (st.NbCols != 0 ? 1 : 0);
    QelAswExecDirect(c, st.ClientHandle, flag, 1, 0, nullptr, st, true);
    return 0;
  }
  nvalues = static_cast<int>(records);
  if (nvalues != 0) {
    CSIfTracePrintTrace("==>QelReqBindParam()\n");
    if (QelReqBindParam(c, s, nvalues, nsets, cursor, rest, QEL_REQ_EXECDIRECT) != 1) return 0;
  }
  CSIfTracePrintTrace("==>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_EXECDIRECT);
  return 1;
}

void QelReqMoreResults(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqMoreResults()\n");
  SybStmtSlot *slot = QelStatementOr(SybStmt, s, [&](int h) { QelAswMoreResults(c, h, 0); });
  if (slot == nullptr) return;
  SybStmtSlot &st = *slot;
  if (st.NbCols == 0 && !st.IsProcedure) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    QelAswMoreResults(c, st.ClientHandle, 1);
    return;
  }
  if (st.IsProcedure) {
    if (st.ResultsPending) {
      ct_cancel(nullptr, st.Command, CS_CANCEL_CURRENT);
      st.ResultsPending = 0;
    } else if (st.CurSet > st.NbSets) {
      QelAswMoreResultsExtended(c, st.ClientHandle, 0, st);
      return;
    }
    CSIfTracePrintTrace("=>QelReqExecute()\n");
    QelExecProcedure(c, s, QEL_REQ_MORERESULTS);
    return;
  }
  SybCloseResults(st, CS_CANCEL_CURRENT);
  st.CurSet++;
  if (st.CurSet > st.NbSets) {
    st.CurSet = st.NbSets + 1;
    QelAswMoreResults(c, st.ClientHandle, 0);
    return;
  }
  CSIfTracePrintTrace("=>QelReqExecute()\n");
  QelReqExecute(c, s, QEL_REQ_MORERESULTS);
}
