// The Sybase back end's preparation: request 1014 (and the preparation
// that execute-direct, native SQL and the catalog requests run through
// QelReqPrepare with their own origin), the dynamic-SQL prepare and
// describe (QelDoPrepare), request 1029 and the description of result
// columns (1005).
//
// A client's text is translated by the Sybase dialect (markers become "?"
// and four blanks), its kind read, and then either prepared and described
// through dynamic SQL under a fresh id, recognised as a procedure call, or
// (execute-direct texts that are not plain SELECTs, "use" texts) kept for
// the execution to run as a language command.  The markers are numbered
// into Transact-SQL parameter names at the end.
//
// A preparation that fails leaves no executable statement: its text, its
// column count and its procedure flag are cleared, and the answer always
// carries an error.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asciicase.h"
#include "backend.h"
#include "sybtest.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "sybase_dialect.h"
#include "translate.h"

int64_t DynamicIdCounter = 0;

namespace {

// Whether word stands outside quotes from position from on.
bool HasWord(std::string_view text, size_t from, std::string_view word) {
  bool single = false, dbl = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\'' && !dbl)
      single = !single;
    else if (c == '"' && !single)
      dbl = !dbl;
    else if (!single && !dbl && i >= from &&
             (word.empty() || AsciiUpper(c) == AsciiUpper(word[0])) && QelWordAt(text, i, word))
      return true;
  }
  return false;
}

// The answer of a failed preparation in the caller's code; a failure that
// recorded nothing reports (3, 56, 0).
void AnswerFailure(CSHandle c, int origin, int handle) {
  if (!QelHasError()) QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  if (origin == QEL_REQ_NATIVESQL)
    QelAswNativeSql(c, nullptr, 0);
  else
    QelAnswerFailure(c, origin == QEL_REQ_PREPARE ? QEL_REQ_PREPARE : QEL_REQ_EXECDIRECT, handle, 0,
                     1);
}

// A statement whose preparation failed cannot be executed.
void Unprepare(SybStmtSlot &slot) {
  slot.SqlText.clear();
  slot.NbCols = 0;
  slot.IsProcedure = 0;
  slot.ProcArgs.clear();
}

// Request 1029: the text is prepared under "NATIVESQL" and deallocated,
// never run.  true when the server accepted it.
bool NativeCheck(const std::string &text) {
  CS_COMMAND *cmd = nullptr;
  if (SybCallFailed(ct_cmd_alloc(Connection, &cmd))) {
    if (cmd != nullptr) ct_cmd_drop(cmd);
    return false;
  }
  char id[] = "NATIVESQL";
  auto sendAndDrain = [&](CS_RETCODE rc) {
    if (SybCallFailed(rc) || SybCallFailed(ct_send(cmd))) return false;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
    }
    return !QelErrorIsSet;
  };
  bool ok = sendAndDrain(
      ct_dynamic(cmd, CS_PREPARE, id, CS_NULLTERM, const_cast<char *>(text.c_str()), CS_NULLTERM));
  if (ok) ok = sendAndDrain(ct_dynamic(cmd, CS_DEALLOC, id, CS_NULLTERM, nullptr, CS_UNUSED));
  ct_cmd_drop(cmd);
  return ok && !QelErrorIsSet;
}

// Whether text is a procedure call written as a language command ("exec p
// 1, @b = 2") of a procedure the server has, whose arguments all find
// their parameters: true with its name parts and argument texts.  The
// server's answers to the look-ups leave no error behind.
bool LanguageCall(std::string_view text, std::string &qualifier, std::string &owner,
                  std::string &name, int32_t &number, std::vector<std::string> &args) {
  std::string call, rest;
  std::vector<SybCallArg> given;
  if (!SybCutLanguageCall(text, call, given)) return false;
  const int wasSet = QelErrorIsSet;
  SybErrorMark aside = SybErrorsAside();
  const bool ok = QelIsCorrectProcedure(call) == 1 &&
                  QelCutProcedure(call, qualifier, owner, name, number, &rest) == 1 &&
                  rest.empty() && SybPlaceCallArgs(qualifier, owner, name, number, given, args);
  SybDropErrors(std::move(aside));
  QelErrorIsSet = wasSet;
  return ok;
}

// The database a "use" text names (its second word, a ";" after it
// dropped).
std::string UseName(std::string_view text) {
  size_t i = 3;
  while (i < text.size() && QelIsBlank(text[i])) i++;
  size_t end = i;
  while (end < text.size() && !QelIsBlank(text[end]) && text[end] != ';') end++;
  return std::string(text.substr(i, end - i));
}

} // namespace

std::string SybDynamicId(int64_t value) {
  std::string id = "Zor";
  if (value < 10) {
    id += static_cast<char>('0' + (value < 0 ? 0 : value));
    return id;
  }
  while (value > 0) {
    id += static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return id;
}

bool SybIsSelectInto(std::string_view text) {
  return QelBeginsWith(text, "SELECT ") && HasWord(text, 7, "into");
}

bool SybHasForClause(std::string_view text) { return HasWord(text, 0, "for"); }

std::string SybMarkerName(int n) {
  char name[16];
  if (n < 0) {
    snprintf(name, sizeof name, "@p%03d", n);
    return name;
  }
  // (Written digit by digit, at least three: an execution names every
  // marker.)
  char *end = name + sizeof name, *p = end;
  unsigned v = static_cast<unsigned>(n);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 || end - p < 3);
  *--p = 'p';
  *--p = '@';
  return std::string(p, static_cast<size_t>(end - p));
}

namespace {

// The text with its markers numbered into parameter names.
std::string NumberMarkers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t from = 0;
  int n = 0;
  for (size_t at : QelMarkerPositions(text)) {
    out.append(text.substr(from, at - from));
    out += SybMarkerName(++n);
    size_t k = at + 1;
    for (int b = 0; b < 4 && k < text.size() && text[k] == ' '; b++) k++;
    from = k;
  }
  out.append(text.substr(from));
  return out;
}

} // namespace

std::string SybNumberMarkers(std::string_view text) {
  // A client prepares the same few texts again and again: the last ones
  // numbered are kept with their numbering, the most recent last.
  static std::vector<std::pair<std::string, std::string>> numbered;
  for (auto it = numbered.rbegin(); it != numbered.rend(); ++it)
    if (it->first == text) return it->second;
  std::string out = NumberMarkers(text);
  if (numbered.size() >= 8) numbered.erase(numbered.begin());
  numbered.emplace_back(std::string(text), out);
  return out;
}

// ---------------------------------------------------------------------------
// QelDoPrepare

namespace {

// The dummy value of the trial execution for a reported datatype: the
// datatype passed and the bytes, or false for no ct_param call.
bool DummyValue(CS_INT reported, CS_INT &datatype, const void *&value, CS_INT &length) {
  static const char chars[] = "XX";
  static const unsigned char bytes[] = {0x30, 0x31};
  static const unsigned char zeros[8] = {};
  static const float realZero = 0.0f;
  datatype = reported;
  switch (reported) {
  case CS_TEXT_TYPE:
  case CS_SENSITIVITY_TYPE:
  case CS_BOUNDARY_TYPE: datatype = CS_CHAR_TYPE; [[fallthrough]];
  case CS_CHAR_TYPE: value = chars, length = 2; return true;
  case CS_IMAGE_TYPE: datatype = CS_BINARY_TYPE; [[fallthrough]];
  case CS_BINARY_TYPE: value = bytes, length = 2; return true;
  case CS_TINYINT_TYPE:
  case CS_BIT_TYPE: value = zeros, length = 1; return true;
  case CS_SMALLINT_TYPE: value = zeros, length = 2; return true;
  case CS_INT_TYPE:
  case CS_DATETIME4_TYPE:
  case CS_MONEY4_TYPE: value = zeros, length = 4; return true;
  case CS_DATETIME_TYPE:
  case CS_MONEY_TYPE: value = zeros, length = 8; return true;
  case CS_FLOAT_TYPE:
  case CS_NUMERIC_TYPE:
  case CS_DECIMAL_TYPE: datatype = CS_REAL_TYPE; [[fallthrough]];
  case CS_REAL_TYPE: value = &realZero, length = 4; return true;
  default: return false;
  }
}

// One call of the normal mode: its command, its id, the row limit, and the
// clean-up every exit runs.
struct DynamicPrepare {
  int s = 0;
  CS_COMMAND *cmd = nullptr;
  std::string id;
  bool limitSet = false;
  bool prepared = false; // a dynamic statement exists under id

  void Dealloc() {
    if (ct_dynamic(cmd, CS_DEALLOC, id.data(), CS_NULLTERM, nullptr, CS_UNUSED) != CS_SUCCEED)
      return;
    if (ct_send(cmd) != CS_SUCCEED) return;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
    }
  }
  // The exit with result: row limit back to 0, cancel all, deallocate,
  // drop.
  int Exit(int result, bool cancel = true) {
    if (limitSet) {
      CS_INT zero = 0;
      ct_options(Connection, CS_SET, CS_OPT_ROWCOUNT, &zero, CS_UNUSED, nullptr);
      limitSet = false;
    }
    if (cancel) ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    if (prepared) Dealloc();
    ct_cmd_drop(cmd);
    QelTextOrImage = QEL_TOI_IDLE;
    if (result == 0 && !QelHasError()) {
      // A failure the callbacks did not report still fails.
      QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
      QelErrorIsSet = 1;
    }
    return result;
  }
  bool Drain(const std::function<void(CS_INT)> &each) {
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) each(type);
    return !QelErrorIsSet;
  }
};

} // namespace

int QelDoPrepare(CSHandle, int s, const char *text, int origin, int16_t *columns,
                 CS_COMMAND *command) {
  SybStmtSlot *slot = QelSlot(s);
  if (slot == nullptr) return 0;
  if (origin == SYB_PROCEDURE_RESULT) {
    // The caller's command stands on a result set: describe it, nothing
    // else.
    return QelDescribeResultSet(s, command, SYB_PROCEDURE_RESULT, *columns) ? 1 : 0;
  }
  DynamicPrepare d;
  d.s = s;
  d.id = SybDynamicId(DynamicIdCounter++);
  const std::string_view sql = text != nullptr ? text : "";
  const bool query = QelBeginsWith(sql, "SELECT ");
  // A SELECT ... INTO is described as an INSERT: running it as a language
  // command would create its table at preparation.
  QelTextOrImage =
      (QelBeginsWith(sql, "INSERT ") || QelBeginsWith(sql, "UPDATE ") || SybIsSelectInto(sql)) ? 0
                                                                                               : -1;
  *columns = 0;
  if (SybCallFailed(ct_cmd_alloc(Connection, &d.cmd))) {
    if (d.cmd != nullptr) ct_cmd_drop(d.cmd);
    QelTextOrImage = QEL_TOI_IDLE;
    return 0;
  }
  if (ct_dynamic(d.cmd, CS_PREPARE, d.id.data(), CS_NULLTERM, const_cast<char *>(sql.data()),
                 CS_NULLTERM) != CS_SUCCEED ||
      ct_send(d.cmd) != CS_SUCCEED)
    return d.Exit(0, false);
  d.Drain([](CS_INT) {});
  const int textOrImage = QelTextOrImage;
  QelTextOrImage = QEL_TOI_IDLE;
  bool languageRoad = false;
  if (textOrImage == 1) {
    return d.Exit(1);
  } else if (textOrImage == 2) {
    if (!query || SybIsSelectInto(sql)) return d.Exit(0);
    // The server refused the prepare for its text or image values: the
    // SELECT runs as a language command (no row limit), to be described.
    ct_cancel(nullptr, d.cmd, CS_CANCEL_ALL);
    SybErrorMark mark = SybErrorsAside();
    QelErrorIsSet = 0;
    if (ct_command(d.cmd, CS_LANG_CMD, const_cast<char *>(sql.data()), CS_NULLTERM, CS_UNUSED) !=
            CS_SUCCEED ||
        ct_send(d.cmd) != CS_SUCCEED) {
      SybDropErrors(std::move(mark));
      QelErrorIsSet = 1; // the refused prepare's error is back
      return d.Exit(0);
    }
    QelFreeError(mark.saved, true, mark.since);
    languageRoad = true;
  } else {
    if (QelErrorIsSet) return d.Exit(0);
    d.prepared = true;
    // The output probe.
    if (ct_dynamic(d.cmd, CS_DESCRIBE_OUTPUT, d.id.data(), CS_NULLTERM, nullptr, CS_UNUSED) !=
            CS_SUCCEED ||
        ct_send(d.cmd) != CS_SUCCEED)
      return d.Exit(0);
    CS_INT count = 0;
    bool emptied = false;
    d.Drain([&](CS_INT type) {
      if (type == CS_ROW_RESULT || type == CS_DESCRIBE_RESULT) {
        ct_res_info(d.cmd, CS_NUMDATA, &count, CS_UNUSED, nullptr);
        emptied = count == 0;
      } else if (type != CS_CMD_DONE && type != CS_CMD_SUCCEED && type != CS_CMD_FAIL) {
        CSIfTracePrintTrace("We got something unexpected\n");
      }
    });
    if (QelErrorIsSet) return d.Exit(0);
    if (count <= 0) {
      if (emptied) QelDescribeResultSet(s, d.cmd, origin, 0);
      return d.Exit(1);
    }
    *columns = static_cast<int16_t>(std::min<CS_INT>(count, SHRT_MAX));
    // The input description.
    if (ct_dynamic(d.cmd, CS_DESCRIBE_INPUT, d.id.data(), CS_NULLTERM, nullptr, CS_UNUSED) !=
            CS_SUCCEED ||
        ct_send(d.cmd) != CS_SUCCEED)
      return d.Exit(0);
    std::vector<CS_INT> inputs;
    d.Drain([&](CS_INT type) {
      if (type == CS_DESCRIBE_RESULT) {
        CS_INT n = 0;
        ct_res_info(d.cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
        inputs.clear();
        for (CS_INT i = 1; i <= n && i <= 32767; i++) {
          CS_DATAFMT fmt{};
          ct_describe(d.cmd, i, &fmt);
          inputs.push_back(fmt.datatype);
        }
      } else if (type != CS_CMD_DONE && type != CS_CMD_SUCCEED && type != CS_CMD_FAIL) {
        CSIfTracePrintTrace("We got something unexpected\n");
      }
    });
    if (QelErrorIsSet) return d.Exit(0);
    // The trial execution under a row limit of one.
    CS_INT one = 1;
    ct_options(Connection, CS_SET, CS_OPT_ROWCOUNT, &one, CS_UNUSED, nullptr);
    d.limitSet = true;
    if (ct_dynamic(d.cmd, CS_EXECUTE, d.id.data(), CS_NULLTERM, nullptr, CS_UNUSED) != CS_SUCCEED)
      return d.Exit(0);
    for (CS_INT reported : inputs) {
      CS_DATAFMT fmt{};
      fmt.status = CS_INPUTVALUE;
      const void *value = nullptr;
      CS_INT length = 0;
      if (!DummyValue(reported, fmt.datatype, value, length)) continue;
      ct_param(d.cmd, &fmt, const_cast<void *>(value), length, 0);
    }
    if (ct_send(d.cmd) != CS_SUCCEED) return d.Exit(0);
  }
  // The result loop of the trial execution or of the language road: the
  // last result set described stays.
  bool described = true;
  d.Drain([&](CS_INT type) {
    if (type == CS_ROW_RESULT || type == CS_DESCRIBE_RESULT) {
      CS_INT n = 0;
      ct_res_info(d.cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
      *columns = static_cast<int16_t>(std::clamp<CS_INT>(n, 0, SHRT_MAX));
      if (!QelDescribeResultSet(s, d.cmd, origin, *columns)) {
        described = false;
        QelErrorIsSet = 1;
      }
      if (type == CS_ROW_RESULT) ct_cancel(nullptr, d.cmd, CS_CANCEL_CURRENT);
    } else if (type != CS_CMD_DONE && type != CS_CMD_SUCCEED && type != CS_CMD_FAIL) {
      CSIfTracePrintTrace("We got something unexpected\n");
    }
  });
  (void)languageRoad;
  return d.Exit(QelErrorIsSet || !described ? 0 : 1);
}

// ---------------------------------------------------------------------------
// QelReqPrepare

int QelReqPrepare(CSHandle c, int s, char *input, int origin) {
  if (origin == QEL_REQ_PREPARE) CSIfTracePrintTrace("QelReqPrepare()\n");
  // A catalog request hands over its own text (QelRunCatalogText): it is
  // released here, on every path.
  const std::string held = input != nullptr ? input : "";
  if (QelIsCatalogOrigin(origin)) CSOpaqueFree(input);
  const bool native = origin == QEL_REQ_NATIVESQL;
  SybStmtSlot *slot = nullptr;
  if (!native) {
    slot = QelStatementOr(SybStmt, s, [&](int h) { AnswerFailure(c, origin, h); });
    if (slot == nullptr) return 0;
  } else if (!SybConnected()) {
    AnswerFailure(c, origin, 0);
    return 0;
  }
  const int handle = slot != nullptr ? slot->ClientHandle : 0;
  if (slot != nullptr && slot->ResultsPending) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
    AnswerFailure(c, origin, handle);
    return 0;
  }
  const std::string_view in = held;
  const bool catalog = !native && origin != QEL_REQ_PREPARE && origin != QEL_REQ_EXECDIRECT;
  std::string text;
  int markers = 0;
  bool isQuery = catalog, selectInto = false;
  if (catalog) {
    text = std::string(in);
  } else {
    const bool noScan = !native && slot->EscapeScan == 0;
    QelScanResult r = QelScanStatement(QelSybaseDialect, in, noScan, {});
    if (r.status != QEL_SCAN_OK) {
      QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
      if (slot != nullptr) Unprepare(*slot);
      AnswerFailure(c, origin, handle);
      return 0;
    }
    text = std::move(r.text);
    markers = r.markers;
    selectInto = SybIsSelectInto(text);
    isQuery = QelBeginsWith(text, "SELECT ") && !selectInto;
  }
  CSIfTracePrintTrace("%s\n", text.c_str());

  const bool execute = QelBeginsWith(text, "EXECUTE ");
  if (native) {
    bool accepted;
    if (execute) {
      accepted = QelIsCorrectProcedure(text) == 1;
      if (!accepted) {
        QelSetError(QEL_AGENT_ERROR, QEL_S0002, 0);
        QelSetError(QEL_AGENT_ERROR, QEL_37000, 0);
      }
    } else {
      accepted = NativeCheck(text);
    }
    if (!accepted) {
      AnswerFailure(c, origin, 0);
      return 0;
    }
    QelAswNativeSql(c, text.c_str(), static_cast<int>(text.size()));
    return 1;
  }

  SybStmtSlot &st = *slot;
  st.CursorOption = QelBeginsWith(text, "SELECT") && !selectInto && SybHasForClause(text) ? 1 : 0;
  int16_t columns = isQuery ? 1 : 0;
  bool procedure = false;
  std::string qualifier, owner, name;
  int32_t number = -1;
  std::vector<std::string> args;
  auto fail = [&] {
    Unprepare(st);
    AnswerFailure(c, origin, handle);
    return 0;
  };
  if (!catalog && LanguageCall(text, qualifier, owner, name, number, args)) {
    // Run as the call escape's call is: its results and status delivered.
    procedure = true;
  } else if (execute) {
    std::string rest;
    if (QelIsCorrectProcedure(text) != 1 ||
        QelCutProcedure(text, qualifier, owner, name, number, &rest) != 1) {
      QelSetError(QEL_AGENT_ERROR, QEL_S0002, 0);
      return fail();
    }
    if (QelParseProcedureArgs(qualifier, owner, name, number, rest, args) != 1) return fail();
    procedure = true;
  } else if (origin == QEL_REQ_EXECDIRECT && !isQuery) {
    columns = 0;
  } else if (QelBeginsWith(text, "USE ")) {
    if (!SybUseAllowed(UseName(text))) return fail();
    columns = 0;
  } else {
    if (QelDoPrepare(c, s, text.c_str(), origin, &columns, nullptr) != 1) return fail();
  }
  if (!procedure && (origin == QEL_REQ_PREPARE || origin == QEL_REQ_EXECDIRECT))
    text = SybNumberMarkers(text);

  // The record: one set of markers, no rows yet.
  st.IsProcedure = procedure ? 1 : 0;
  st.ProcQualifier = qualifier;
  st.ProcOwner = owner;
  st.ProcName = name;
  st.ProcNumber = number;
  st.ProcArgs = std::move(args);
  st.ProcParams.clear();
  st.NbProcParams = 0;
  QelParamsForMarkers(st, markers);
  if (st.ParamOdbcTypes.size() < st.Params.size()) st.ParamOdbcTypes.resize(st.Params.size(), 0);
  st.NbMarkers = static_cast<int16_t>(markers);
  st.NbCols = columns;
  st.NbSets = 1;
  st.CurSet = 1;
  st.RowsSent = 0;
  st.RowsFetched = 0;
  st.Origin = static_cast<int16_t>(origin);
  st.IsDelete = st.IsUpdate = st.IsInsert = 0;
  if (!procedure) {
    if (QelBeginsWith(text, "DELETE"))
      st.IsDelete = 1;
    else if (QelBeginsWith(text, "UPDATE"))
      st.IsUpdate = 1;
    else if (selectInto || QelBeginsWith(text, "INSERT"))
      st.IsInsert = 1;
  }
  st.SqlText = std::move(text);

  if (origin == QEL_REQ_PREPARE) {
    const short flag = procedure ? 2 : (st.NbCols != 0 ? 1 : 0);
    if (procedure) st.NbCols = 0;
    QelAswPrepare(c, handle, flag, static_cast<short>(markers), st);
    return 1;
  }
  if (QelErrorIsSet) return fail();
  return 1;
}

void QelReqNativeSql(CSHandle c, char *text) {
  CSIfTracePrintTrace("QelReqNativeSql()\n");
  QelReqPrepare(c, 0, text, QEL_REQ_NATIVESQL);
}

// ---------------------------------------------------------------------------
// Request 1005.

void QelReqDescribeCol(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqDescribeCol()\n");
  SybStmtSlot *slot =
      QelStatementOr(SybStmt, s, [&](int h) { QelSendDescribeCol(c, h, 0, QelNoEntry); });
  if (slot == nullptr) return;
  QelAswDescribeCol(c, slot->ClientHandle, static_cast<short>(slot->NbCols), *slot);
}
