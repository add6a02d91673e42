// The engine operations of the Informix back end: every embedded statement
// the handlers run on a client statement goes through IFXSTMT, by the
// statement's slot.  Each slot has its own pair of engine names,
// "query<r>" and "cursor<r>", its engine state, the result description
// that DESCRIBE returned and the parameter descriptor the agent builds.
//
// Ownership: the result description belongs to the embedded-SQL layer
// until the statement name is described again, prepared again or dropped
// with its database; the agent only points at it and forgets it then.  The
// parameter descriptor and its entries belong to the agent; its entries
// point at values the statement's parameter entries own.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "backend.h"
#include "informix_dialect.h"

namespace {

// The engine's status for an operation that found no memory ("memory
// allocation failed").
constexpr int IfxNoMemory = -208;
// What the agent reports for an index outside a descriptor, a missing long
// value or a missing result description.
constexpr int IfxNoSuchEntry = 100;
// EXECUTE's status when a MODE ANSI database touched no row.
constexpr int IfxNoRows = 100;
// The DESCRIBE status of a procedure call: a success.
constexpr int IfxProcedureDescribed = 56;
// Open flags of a locator that the FETCH writes into a file.
constexpr int IfxLocatorWrite = 2;
// A locator entry's length.
constexpr int16_t IfxLocatorLength = 64;
// A DATETIME YEAR TO FRACTION(5) entry: 19 digits, units 0 to 15.
constexpr int16_t IfxTimestampQualifier = 0x130F;
// A locator's size that no indicator holds is reported as this.
constexpr int IfxLongIndicator = 32767;

enum IfxSlotState { IFX_NOTHING = 0, IFX_PREPARED = 1, IFX_DESCRIBED = 2, IFX_OPEN = 3 };

// A parameter descriptor of the agent's own: the header and its entries.
struct IfxInputDescriptor {
  sqlda da{};
  std::vector<sqlvar_struct> vars;
};

struct IfxEngineSlot {
  int slotState = IFX_NOTHING;
  sqlda *outputDescriptor = nullptr; // the layer's
  // An entry of the description was bound to a file (its indicator is set
  // after each fetch); false again with every new description.
  bool locatorsBound = false;
  std::string cursorName; // "cursor<r>", made at the slot's first use of it
  std::string queryName;  // "query<r>", likewise
  std::string text;       // as prepared
  // The parameter descriptor changed since the cursor opened.
  bool paramsChanged = false;
  std::unique_ptr<IfxInputDescriptor> inputDescriptor;
};

std::vector<IfxEngineSlot> Engine;

// Records a failed engine call in the slot: its status and a copy of its
// insertion text.
int Failed(IfxStmtSlot &stmt) {
  stmt.LastCode = sqlca.sqlcode;
  stmt.LastMessage.assign(sqlca.sqlerrm, strnlen(sqlca.sqlerrm, sizeof sqlca.sqlerrm));
  return -1;
}

// The slot's cursor name, made once.
const std::string &CursorOf(IfxEngineSlot &engine, int slot) {
  if (engine.cursorName.empty()) engine.cursorName = IfxCursorName(slot);
  return engine.cursorName;
}

// Whether the slot's statement is a SELECT (a procedure's cursor runs its
// body at every opening).
bool IsSelect(const IfxEngineSlot &engine) {
  const char *text = engine.text.c_str();
  return strncasecmp(text + strspn(text, " \t\r\n("), "select", 6) == 0;
}

// The slot's statement name, made once.
const std::string &QueryOf(IfxEngineSlot &engine, int slot) {
  if (engine.queryName.empty()) engine.queryName = IfxQueryName(slot);
  return engine.queryName;
}

// The slot's names back to "query<r>" and "cursor<r>", the statement and
// cursor opened again under other names (IfxOpenAgainAt) dropped.
void BaseNames(IfxEngineSlot &engine, int slot) {
  if (engine.queryName.empty() || engine.queryName == IfxQueryName(slot)) return;
  const auto status = sqlca;
  esql::free(engine.cursorName);
  esql::free(engine.queryName);
  sqlca = status;
  engine.cursorName.clear();
  engine.queryName.clear();
}

// The slot's result description, and no entry bound to a file yet.
void SetDescription(IfxEngineSlot &engine, sqlda *description) {
  engine.outputDescriptor = description;
  engine.locatorsBound = false;
}

int NoEntry(IfxStmtSlot &stmt) {
  stmt.LastCode = IfxNoSuchEntry;
  return -1;
}

// The entry index of the slot's result description, or null (LastCode 100)
// when there is no description or no such entry.
sqlvar_struct *ResultEntry(IfxEngineSlot &engine, IfxStmtSlot &stmt, int index) {
  const sqlda *d = engine.outputDescriptor;
  if (d == nullptr || index < 0 || index >= d->sqld || d->sqlvar == nullptr) {
    NoEntry(stmt);
    return nullptr;
  }
  return &d->sqlvar[index];
}

template <class T> void Put(T *out, T value) {
  if (out != nullptr) *out = value;
}

// The outputs of operation 3 for one described entry: its name, cut to the
// buffer, and the engine's view of its type.
void DescribeOutputs(const sqlvar_struct &v, const IfxOpArgs &a) {
  if (a.name != nullptr && a.nameLength != nullptr && *a.nameLength > 0) {
    const char *name = v.sqlname != nullptr ? v.sqlname : "";
    uint32_t capacity = *a.nameLength;
    size_t length = strlen(name);
    if (length >= capacity) length = capacity - 1;
    memcpy(a.name, name, length);
    a.name[length] = '\0';
    *a.nameLength = static_cast<uint32_t>(length);
  }
  Put<int16_t>(a.nullable, -1);
  const int t = v.sqltype & 15;
  const int16_t l = v.sqllen;
  const int p = (l >> 8) & 255, s = l & 255; // DECIMAL, MONEY
  const int qualifier = (l >> 8) & 255, first = (l >> 4) & 15, last = l & 15;
  auto set = [&](int32_t length, int16_t type, int32_t display, int16_t precision, int16_t scale) {
    Put<int32_t>(a.length, length);
    Put<int16_t>(a.engineType, type);
    Put<int32_t>(a.displaySize, display);
    Put<int16_t>(a.precision, precision);
    Put<int16_t>(a.scale, scale);
  };
  switch (t) {
  case SQLCHAR: set(l, SQLCHAR, l, l, 0); break;
  case SQLSMINT: set(2, SQLSMINT, 5, 5, 0); break;
  case SQLINT: set(4, SQLINT, 10, 10, 0); break;
  case SQLFLOAT: set(8, SQLFLOAT, 22, 15, -127); break;
  case SQLSMFLOAT: set(4, SQLSMFLOAT, 13, 7, -127); break;
  case SQLDECIMAL:
    if (s != 255)
      set(p / 2 + 1, SQLDECIMAL, p + 2, static_cast<int16_t>(p), static_cast<int16_t>(s));
    else if (p < 9) // a floating decimal: as the float that holds it
      set(4, SQLSMFLOAT, 13, 7, -127);
    else if (p < 17)
      set(8, SQLFLOAT, 22, 15, -127);
    else
      set(p / 2 + 1, SQLDECIMAL, p + 2, static_cast<int16_t>(p), 0);
    break;
  case SQLSERIAL:
    set(4, SQLSERIAL, 4, 4, 0);
    Put<int16_t>(a.nullable, 0);
    break;
  case SQLDATE: set(4, SQLDATE, 10, 10, 0); break;
  case SQLMONEY:
    set(p / 2 + 1, SQLMONEY, p + 2, static_cast<int16_t>(p),
        static_cast<int16_t>(s == 255 ? 0 : s));
    break;
  case SQLDTIME:
    set(7, SQLDTIME, qualifier, static_cast<int16_t>(first), static_cast<int16_t>(last));
    break;
  case SQLBYTES: set(0, SQLBYTES, 0, 0, 0); break;
  case SQLTEXT: set(0, SQLTEXT, 0, 0, 0); break;
  case SQLVCHAR: set(l, SQLVCHAR, l, l, 0); break;
  case SQLINTERVAL:
    set(7, SQLINTERVAL, qualifier, static_cast<int16_t>(first), static_cast<int16_t>(last));
    break;
  default: break; // the engine's null type and no type: nothing but nullable
  }
}

// Operation 3: the description, made once per PREPARE, and its entry.
int Describe(IfxEngineSlot &engine, IfxStmtSlot &stmt, int slot, int index, const IfxOpArgs &a) {
  if (engine.slotState == IFX_PREPARED) {
    sqlda *description = nullptr;
    esql::describe(QueryOf(engine, slot), &description);
    int code = sqlca.sqlcode == IfxProcedureDescribed ? 0 : sqlca.sqlcode;
    stmt.LastCode = code;
    if (code != 0) return Failed(stmt);
    SetDescription(engine, description);
    engine.slotState = IFX_DESCRIBED;
  }
  const sqlvar_struct *v = ResultEntry(engine, stmt, index);
  if (v == nullptr) return -1;
  DescribeOutputs(*v, a);
  return 0;
}

// With autocommit on, a MODE ANSI database (always in a transaction) has
// its work committed whenever a statement has ended and no cursor is open,
// as a commit would close it: after a statement without result columns
// runs, and when the last open cursor closes.  sqlca keeps the statement's
// status, unless the statement succeeded and the commit failed.
void AnsiAutoCommit() {
  if (!AutoCommit || QelIsAnsi != 1 || !QelIsConnected) return;
  for (const IfxEngineSlot &e : Engine)
    if (e.slotState == IFX_OPEN) return;
  const auto statement = sqlca;
  esql::commit_work();
  if (sqlca.sqlcode == 0 || statement.sqlcode != 0) sqlca = statement;
}

// Operation 4: a statement with result columns opens its cursor (declared
// again at every execution), one without runs once.  EXECUTE's "no row"
// (a MODE ANSI database touched none) counts as success with 0 rows.
int Execute(IfxEngineSlot &engine, IfxStmtSlot &stmt, int slot) {
  const sqlda *params = engine.inputDescriptor ? &engine.inputDescriptor->da : nullptr;
  const bool query = stmt.NbCols != 0;
  if (!query || !IsSelect(engine)) IfxRereadHeldRows(slot);
  engine.paramsChanged = false;
  if (query) {
    const std::string &cursor = CursorOf(engine, slot);
    esql::declare(cursor, QueryOf(engine, slot), Hold != 0);
    esql::open(cursor, params);
    if (sqlca.sqlcode == 0)
      engine.slotState = IFX_OPEN;
    else
      AnsiAutoCommit();
  } else {
    esql::execute(QueryOf(engine, slot), params);
    if (sqlca.sqlcode == IfxNoRows) sqlca.sqlcode = 0;
    AnsiAutoCommit();
  }
  stmt.LastCode = sqlca.sqlcode;
  stmt.RowsProcessed = sqlca.sqlerrd[2];
  return sqlca.sqlcode != 0 ? Failed(stmt) : 0;
}

// Operation 5: result entry index fetches into the caller's buffer, or,
// with a file name, into a locator built at the buffer's first address
// aligned for one.
int Bind(IfxEngineSlot &engine, IfxStmtSlot &stmt, int index, const IfxOpArgs &a) {
  sqlvar_struct *v = ResultEntry(engine, stmt, index);
  if (v == nullptr) return -1;
  if (a.fileName != nullptr) {
    auto *locator =
        reinterpret_cast<loc_t *>(rtypalign(reinterpret_cast<intptr_t>(a.data), CLOCATORTYPE));
    *locator = loc_t{};
    locator->loc_loctype = LOCFNAME;
    locator->loc_fname = const_cast<char *>(a.fileName);
    locator->loc_oflags = IfxLocatorWrite;
    engine.locatorsBound = true;
    v->sqltype = CLOCATORTYPE;
    v->sqllen = IfxLocatorLength;
    v->sqldata = reinterpret_cast<char *>(locator);
  } else {
    v->sqltype = static_cast<int16_t>(a.hostType);
    v->sqllen =
        a.hostType == CDTIMETYPE ? IfxTimestampQualifier : static_cast<int16_t>(a.dataLength);
    v->sqldata = a.data;
  }
  v->sqlind = a.nullable;
  return 0;
}

// Operation 6: the next row.  At the end of the rows (100) or on an error
// the cursor is closed, unless the caller keeps it open.  A value fetched
// into a file reports its size in its indicator.
int Fetch(IfxEngineSlot &engine, IfxStmtSlot &stmt, int slot, bool keepOpen) {
  sqlda *d = engine.outputDescriptor;
  if (d == nullptr) return NoEntry(stmt);
  const std::string &cursor = CursorOf(engine, slot);
  esql::fetch_using(cursor, d);
  if (sqlca.sqlcode != 0) {
    Failed(stmt);
    if (keepOpen) return -1;
    esql::close(cursor);
    engine.slotState = IFX_DESCRIBED;
    AnsiAutoCommit();
    return -1;
  }
  if (!engine.locatorsBound) return 0;
  for (int i = 0; i < d->sqld; i++) {
    sqlvar_struct &v = d->sqlvar[i];
    if (v.sqltype != CLOCATORTYPE || v.sqlind == nullptr || *v.sqlind < 0 || v.sqldata == nullptr)
      continue;
    const auto *locator = reinterpret_cast<const loc_t *>(v.sqldata);
    *v.sqlind = static_cast<int16_t>(std::min(locator->loc_size, IfxLongIndicator));
  }
  return 0;
}

// Operations 7 and 10: CLOSE when the cursor is open.
int Close(IfxEngineSlot &engine, IfxStmtSlot &stmt, int slot, int after) {
  sqlca.sqlcode = 0;
  const bool wasOpen = engine.slotState == IFX_OPEN;
  if (wasOpen) esql::close(CursorOf(engine, slot));
  engine.slotState = after == IFX_NOTHING           ? IFX_NOTHING
                     : engine.slotState == IFX_OPEN ? IFX_DESCRIBED
                                                    : engine.slotState;
  if (wasOpen) AnsiAutoCommit();
  return sqlca.sqlcode != 0 ? Failed(stmt) : 0;
}

// Operation 8: up to dataLength bytes of column index's long value from
// offset, from memory or from the file that holds it (a file that cannot
// be read gives 0 bytes).
int LongPiece(IfxEngineSlot &engine, IfxStmtSlot &stmt, int index, const IfxOpArgs &a) {
  Put<int32_t>(a.byteCount, 0);
  const sqlvar_struct *v = ResultEntry(engine, stmt, index);
  if (v == nullptr) return -1;
  if (index >= static_cast<int>(stmt.Columns.size())) return NoEntry(stmt);
  const IfxColumn &column = stmt.Columns[index];
  if (!column.LongData || a.offset < 0 || a.offset >= column.LongLength) return NoEntry(stmt);
  int32_t count = std::min(column.LongLength - a.offset, std::max(a.dataLength, 0));
  if (v->sqltype == CLOCATORTYPE) {
    FILE *file = fopen(column.LongData->c_str(), "rb");
    if (file == nullptr) return 0;
    size_t read = 0;
    if (count > 0 && fseek(file, a.offset, SEEK_SET) == 0)
      read = fread(a.data, 1, static_cast<size_t>(count), file);
    fclose(file);
    count = static_cast<int32_t>(read);
  } else {
    // The value in memory is never shorter than its recorded length.
    count = std::min<int32_t>(count, static_cast<int32_t>(column.LongData->size()) - a.offset);
    if (count < 0) count = 0;
    if (count > 0) memcpy(a.data, column.LongData->data() + a.offset, static_cast<size_t>(count));
  }
  Put<int32_t>(a.byteCount, count);
  return 0;
}

// Operation 11: the old parameter descriptor goes; count > 0 makes a new
// one of count zero-filled entries.
int ParamDescriptor(IfxEngineSlot &engine, IfxStmtSlot &stmt, int count) {
  engine.inputDescriptor.reset();
  engine.paramsChanged = true;
  stmt.BoundSet = 0;
  if (count <= 0) return 0;
  if (count > QEL_MAX_MARKERS) return NoEntry(stmt);
  auto descriptor = std::make_unique<IfxInputDescriptor>();
  descriptor->vars.assign(static_cast<size_t>(count), sqlvar_struct{});
  descriptor->da.sqld = static_cast<int16_t>(count);
  descriptor->da.sqlvar = descriptor->vars.data();
  engine.inputDescriptor = std::move(descriptor);
  return 0;
}

// Operation 12: parameter entry index takes a value, or NULL when the
// indicator says -1.
int SetParam(IfxEngineSlot &engine, IfxStmtSlot &stmt, int index, const IfxOpArgs &a) {
  IfxInputDescriptor *d = engine.inputDescriptor.get();
  if (d == nullptr || index < 0 || index >= d->da.sqld) return NoEntry(stmt);
  sqlvar_struct &v = d->vars[static_cast<size_t>(index)];
  engine.paramsChanged = true;
  v.sqltype = static_cast<int16_t>(a.hostType);
  v.sqllen = static_cast<int16_t>(a.dataLength);
  if (a.nullable != nullptr && *a.nullable == -1) {
    v.sqlind = a.nullable;
    v.sqldata = nullptr;
  } else {
    v.sqlind = nullptr;
    v.sqldata = a.data;
  }
  return 0;
}

int Operate(int operation, int slot, const char *text, int index, const IfxOpArgs &a) {
  if (operation == IFX_GROW) {
    while (static_cast<int>(Engine.size()) < NbStmts()) Engine.emplace_back();
    return 0;
  }
  IfxEngineSlot &engine = Engine[static_cast<size_t>(slot)];
  IfxStmtSlot &stmt = IfxStmt[slot];
  // The rows read ahead belong to the cursor as it stands.
  if (operation == IFX_PREPARE || operation == IFX_EXECUTE || operation == IFX_CLOSE ||
      operation == IFX_RELEASE || operation == IFX_MARK_CLOSED)
    QelDropReadAhead(stmt);
  switch (operation) {
  case IFX_PREPARE:
    BaseNames(engine, slot);
    engine.text = text != nullptr ? text : "";
    esql::prepare(QueryOf(engine, slot), engine.text);
    engine.slotState = IFX_PREPARED;
    // A statement prepared again has a description of its own to come.
    SetDescription(engine, nullptr);
    stmt.LastCode = sqlca.sqlcode;
    return sqlca.sqlcode != 0 ? Failed(stmt) : 0;
  case IFX_DESCRIBE: return Describe(engine, stmt, slot, index, a);
  case IFX_EXECUTE: return Execute(engine, stmt, slot);
  case IFX_BIND: return Bind(engine, stmt, index, a);
  case IFX_FETCH: return Fetch(engine, stmt, slot, a.keepOpen);
  case IFX_CLOSE: return Close(engine, stmt, slot, IFX_DESCRIBED);
  case IFX_LONG_PIECE: return LongPiece(engine, stmt, index, a);
  case IFX_RELEASE: {
    int result = Close(engine, stmt, slot, IFX_NOTHING);
    SetDescription(engine, nullptr);
    BaseNames(engine, slot);
    return result;
  }
  case IFX_PARAM_DESCRIPTOR: return ParamDescriptor(engine, stmt, index);
  case IFX_SET_PARAM: return SetParam(engine, stmt, index, a);
  case IFX_MARK_CLOSED:
    if (engine.slotState == IFX_OPEN) engine.slotState = IFX_DESCRIBED;
    return 0;
  default: return -1;
  }
}

} // namespace

std::string IfxQueryName(int slot) { return IfxEngineName("query", slot); }
std::string IfxCursorName(int slot) { return IfxEngineName("cursor", slot); }

int IFXSTMT(int operation, int slot, const char *text, int index, const IfxOpArgs &args) {
  const bool inTable = slot >= 0 && slot < NbStmts();
  if (inTable) {
    IfxStmtSlot &stmt = IfxStmt[slot];
    stmt.LastCode = 0;
    stmt.RowsProcessed = 0;
    stmt.LastMessage.clear();
  }
  if (operation < IFX_GROW || operation > IFX_MARK_CLOSED || operation == IFX_NONE) return -1;
  if (!inTable) return -1;
  if (operation != IFX_GROW && slot >= static_cast<int>(Engine.size())) return -1;
  try {
    return Operate(operation, slot, text, index, args);
  } catch (const std::bad_alloc &) {
    IfxStmt[slot].LastCode = IfxNoMemory;
    return -1;
  }
}

bool IfxOpenAgainAt(int slot, int64_t skip, bool (*same)(int slot)) {
  if (slot < 0 || slot >= static_cast<int>(Engine.size()) || slot >= NbStmts()) return false;
  IfxEngineSlot &engine = Engine[static_cast<size_t>(slot)];
  const sqlda *first = engine.outputDescriptor;
  if (engine.slotState != IFX_OPEN || engine.paramsChanged || engine.locatorsBound ||
      first == nullptr || first->sqlvar == nullptr || !IsSelect(engine))
    return false;
  const auto status = sqlca;
  // The names the slot does not use now.
  const bool base = QueryOf(engine, slot) == IfxQueryName(slot);
  const std::string query = base ? IfxEngineName("again", slot) : IfxQueryName(slot);
  const std::string cursor = base ? IfxEngineName("cursoragain", slot) : IfxCursorName(slot);
  sqlda *description = nullptr;
  esql::prepare(query, engine.text);
  if (sqlca.sqlcode == 0) esql::describe(query, &description);
  bool ok = (sqlca.sqlcode == 0 || sqlca.sqlcode == IfxProcedureDescribed) &&
            description != nullptr && description->sqlvar != nullptr &&
            description->sqld == first->sqld;
  // Its entries fetch into the buffers the slot's are bound to.
  for (int i = 0; ok && i < first->sqld; i++) {
    const sqlvar_struct &from = first->sqlvar[i];
    sqlvar_struct &to = description->sqlvar[i];
    to.sqltype = from.sqltype;
    to.sqllen = from.sqllen;
    to.sqldata = from.sqldata;
    to.sqlind = from.sqlind;
  }
  if (ok) {
    esql::declare(cursor, query, Hold != 0);
    esql::open(cursor, engine.inputDescriptor ? &engine.inputDescriptor->da : nullptr);
    ok = sqlca.sqlcode == 0;
  }
  for (int64_t k = 0; ok && k < skip; k++) {
    esql::fetch_using(cursor, description);
    ok = sqlca.sqlcode == 0;
  }
  ok = ok && same(slot);
  const std::string &gone = ok ? engine.cursorName : cursor;
  esql::free(gone);
  esql::free(ok ? engine.queryName : query);
  if (ok) {
    engine.cursorName = cursor;
    engine.queryName = query;
    SetDescription(engine, description);
  }
  sqlca = status;
  return ok;
}

int IfxSlotState(int slot) {
  if (slot < 0 || slot >= static_cast<int>(Engine.size())) return -1;
  return Engine[static_cast<size_t>(slot)].slotState;
}

void IfxDatabaseChanged() {
  for (int slot = 0; slot < NbStmts(); slot++) QelDropReadAhead(IfxStmt[slot]);
  for (IfxEngineSlot &engine : Engine) {
    engine.slotState = IFX_NOTHING;
    SetDescription(engine, nullptr);
  }
}
