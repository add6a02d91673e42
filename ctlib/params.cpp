// Parameters: ct_param, and the binding of a command's parameters to the
// statement it compiles.
//
// A parameter is named ("@p001", any length) or positional (no name). A
// named one binds the statement's parameter of that name; positional ones
// bind the "?" markers in order, which only a dynamic statement's execution
// has: elsewhere a "?" is a syntax error, never a NULL. A parameter without
// a value is NULL with indicator -1, and a format only otherwise (cursor
// declare). Values are stored in SQLite's form for their datatype: texts,
// blobs, integers, reals, dates as the canonical date text, exact numbers
// as their decimal text; the fixed 255-byte CHAR and BINARY forms lose their
// padding.
#include "ctextra.h"
#include "catalog/sybtypes.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ct {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

namespace {

// Texts and bytes bound where they are (borrow: they outlive the
// statement's run and its bindings are cleared after it), or copied.
int bindBytes(dbc::Statement &st, int index, std::string_view v, bool blob, bool borrow) {
  if (!borrow) return blob ? st.bindBlob(index, v) : st.bindText(index, v);
  if (v.size() > static_cast<size_t>(dbc::MaxValueLength)) return SQLITE_TOOBIG;
  return blob ? sqlite3_bind_blob(st.handle(), index, v.data(), static_cast<int>(v.size()),
                                  SQLITE_STATIC)
              : sqlite3_bind_text(st.handle(), index, v.data(), static_cast<int>(v.size()),
                                  SQLITE_STATIC);
}

// t without the run of c that ends it. (Eight bytes at a time: a fixed
// 255-byte value is mostly its padding.)
std::string_view withoutTrailing(std::string_view t, char c) {
  uint64_t eight;
  std::memset(&eight, static_cast<unsigned char>(c), 8);
  size_t n = t.size();
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + n - 8, 8);
    if (w != eight) break;
    n -= 8;
  }
  while (n > 0 && t[n - 1] == c) n--;
  return t.substr(0, n);
}

// A decimal text of at most 15 digits with a point ("-123.45"), read as
// strtod reads it: its digits as an integer divided by a power of ten are
// both exact doubles, so the one rounding of the division is strtod's.
// False for any other text.
bool shortDecimal(std::string_view t, double &out) {
  static constexpr double Tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) i++;
  int64_t m = 0;
  int digits = 0, after = -1;
  for (; i < t.size(); i++) {
    if (t[i] == '.' && after < 0) {
      after = 0;
    } else if (t[i] >= '0' && t[i] <= '9' && digits < 15) {
      m = m * 10 + (t[i] - '0');
      digits++;
      if (after >= 0) after++;
    } else {
      return false;
    }
  }
  if (digits == 0 || after <= 0) return false;
  const double x = static_cast<double>(m) / Tens[after];
  out = negative ? -x : x;
  return true;
}

} // namespace

int bindParamValue(dbc::Statement &st, int index, const Param &p, bool borrow) {
  if (!p.hasValue || p.isNull) return st.bindNull(index);
  const Value &v = p.value;
  switch (v.kind) {
  case Value::Null: return st.bindNull(index);
  case Value::Int: return st.bindInt(index, v.i);
  case Value::Real: return st.bindReal(index, v.r);
  case Value::Date: {
    // (Bound with its terminator: the date columns' prefit reads it as
    // text where it lies.)
    const std::string text = dbc::canonicalText(v.dt);
    return sqlite3_bind_text(st.handle(), index, text.c_str(), -1, SQLITE_TRANSIENT);
  }
  case Value::Blob: {
    std::string_view b = v.s;
    if (p.fmt.datatype == CS_BINARY_TYPE && b.size() == 255) b = withoutTrailing(b, '\0');
    return bindBytes(st, index, b, true, borrow);
  }
  case Value::Text: {
    std::string_view t = v.s;
    if (p.fmt.datatype == CS_CHAR_TYPE && t.size() == 255) t = withoutTrailing(t, ' ');
    if (p.fmt.datatype == CS_NUMERIC_TYPE || p.fmt.datatype == CS_DECIMAL_TYPE ||
        p.fmt.datatype == CS_MONEY_TYPE || p.fmt.datatype == CS_MONEY4_TYPE) {
      // An exact number: an integer when it has no fraction.
      std::string s(t);
      size_t dot = s.find('.');
      bool whole =
          dot == std::string::npos || s.find_first_not_of('0', dot + 1) == std::string::npos;
      if (whole) {
        std::string digits = dot == std::string::npos ? s : s.substr(0, dot);
        errno = 0;
        char *end = nullptr;
        long long x = std::strtoll(digits.c_str(), &end, 10);
        if (errno == 0 && end && *end == '\0' && !digits.empty()) return st.bindInt(index, x);
      }
      // More significant digits than a double holds: the text, which a
      // money column stores and the exact functions read digit for digit.
      size_t first = s.find_first_of("123456789"), last = s.find_last_of("123456789");
      size_t digits = first == std::string::npos ? 0 : last - first + 1;
      if (first != std::string::npos && dot != std::string::npos && first < dot && last > dot)
        digits--;
      if (digits > 15) return bindBytes(st, index, t, false, borrow);
      if (double x; shortDecimal(t, x)) return st.bindReal(index, x);
      return st.bindReal(index, std::strtod(s.c_str(), nullptr));
    }
    return bindBytes(st, index, t, false, borrow);
  }
  }
  return st.bindNull(index);
}

namespace {

// Whether map was made for parameters of these names.
bool mapFits(const ParamMap &map, const std::vector<Param> &params, bool positional) {
  if (!map.valid || map.positional != positional || map.names.size() != params.size()) return false;
  for (size_t k = 0; k < params.size(); k++)
    if (map.names[k] != params[k].name) return false;
  return true;
}

int bindOne(CS_COMMAND *cmd, dbc::Statement &st, int i, const Param *p, bool borrow) {
  int rc = p ? bindParamValue(st, i, *p, borrow) : st.bindNull(i);
  if (rc != SQLITE_OK) serverMessage(cmd->con, ServerOverflowParameter, {});
  return rc;
}

} // namespace

bool bindParams(CS_COMMAND *cmd, dbc::Statement &st, const std::vector<Param> &params,
                bool positional, ParamMap *map, bool borrow) {
  if (map && mapFits(*map, params, positional)) {
    for (size_t i = 0; i < map->index.size(); i++) {
      const int k = map->index[i];
      if (bindOne(cmd, st, static_cast<int>(i) + 1,
                  k >= 0 ? &params[static_cast<size_t>(k)] : nullptr, borrow) != SQLITE_OK)
        return false;
    }
    return true;
  }
  if (map) map->valid = false;
  sqlite3_stmt *h = st.handle();
  int n = sqlite3_bind_parameter_count(h);
  std::vector<int> index;
  size_t nextPositional = 0;
  for (int i = 1; i <= n; i++) {
    const char *name = sqlite3_bind_parameter_name(h, i);
    const Param *p = nullptr;
    if (!name || name[0] == '?') {
      if (!positional) {
        serverMessage(cmd->con, ServerSyntax, {"?"});
        return false;
      }
      while (nextPositional < params.size() && !params[nextPositional].name.empty())
        nextPositional++;
      if (nextPositional < params.size()) p = &params[nextPositional++];
    } else {
      for (const Param &q : params)
        if (sameName(q.name, name)) {
          p = &q;
          break;
        }
      if (!p && name[0] == '@') {
        serverMessage(cmd->con, ServerUndeclared, {name});
        return false;
      }
    }
    if (bindOne(cmd, st, i, p, borrow) != SQLITE_OK) return false;
    if (map) index.push_back(p ? static_cast<int>(p - params.data()) : -1);
  }
  if (map) {
    map->valid = true;
    map->positional = positional;
    map->names.clear();
    for (const Param &q : params) map->names.push_back(q.name);
    map->index = std::move(index);
  }
  return true;
}

namespace {

// The program's variables and the command's parameters.
std::vector<Param> commandParams(CS_COMMAND *cmd) {
  std::vector<Param> params;
  if (const std::vector<Param> *vars = programVariables(cmd)) params = *vars;
  if (cmd->x) params.insert(params.end(), cmd->x->params.begin(), cmd->x->params.end());
  return params;
}

} // namespace

int bindCommandParams(CS_COMMAND *cmd, dbc::Statement &st) {
  return bindParams(cmd, st, commandParams(cmd), cmd->x && cmd->x->positional) ? SQLITE_OK
                                                                               : SQLITE_ERROR;
}

bool afterPrepare(CS_COMMAND *cmd, const std::string &sql) {
  cmd->hiddenCols = 0;
  CmdExtra *x = cmd->x.get();
  const std::vector<Param> params = commandParams(cmd);
  if (!bindParams(cmd, cmd->st, params, x && x->positional)) return false;
  // A row result of TEXT or IMAGE columns of one table carries the row id,
  // for ct_data_info.
  sqlite3_stmt *h = cmd->st.handle();
  int n = cmd->st.columnCount();
  if (n == 0 || !sqlite3_stmt_readonly(h)) return true;
  bool longColumn = false;
  const char *table = nullptr;
  for (int i = 0; i < n; i++) {
    const char *t = sqlite3_column_table_name(h, i);
    const char *s = sqlite3_column_database_name(h, i);
    if (!t || !s) continue;
    if (table && strcasecmp(table, t) != 0) return true;
    table = t;
    dbc::DeclType d = sybDeclType(cmd->st.declType(i));
    if (d.name == "TEXT" || d.name == "IMAGE") longColumn = true;
  }
  if (!longColumn) return true;
  std::string with = withRowid(sql);
  if (with.empty()) return true;
  dbc::Statement st;
  dbc::Error e = prepareClient(cmd->con, st, with, nullptr);
  if (!e.ok() || st.columnCount() != n + 1 || !bindParams(cmd, st, params, x && x->positional))
    return true;
  cmd->st = std::move(st);
  cmd->hiddenCols = 1;
  return true;
}

} // namespace ct

using namespace ct;

extern "C" {

CS_RETCODE ct_param(CS_COMMAND *cmd, CS_DATAFMT *fmt, CS_VOID *data, CS_INT datalen,
                    CS_SMALLINT indicator) {
  if (!cmd) return CS_FAIL;
  if (callLogOn())
    logCall("ct_param(" +
            std::string(fmt ? std::string(fmt->name, static_cast<size_t>(std::clamp(
                                                         fmt->namelen, 0, CS_MAX_NAME - 1)))
                            : "null") +
            ", " + std::to_string(fmt ? fmt->datatype : -1) + ", " + std::to_string(datalen) +
            ", " + std::to_string(indicator) + ")");
  if (takeCallFault(cmd->con, "ct_param")) return CS_FAIL;
  if (!fmt || fmt->datatype < 0 || fmt->datatype > CS_BOUNDARY_TYPE ||
      (data && datalen < 0 && datalen != CS_NULLTERM && datalen != CS_UNUSED)) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientBadArgument,
                  "ct_param(): invalid argument");
    return CS_FAIL;
  }
  if (!cmd->haveCommand || cmd->phase != Phase::Idle) {
    clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientWrongState,
                  "ct_param(): the call does not fit the command's state");
    return CS_FAIL;
  }
  CmdExtra &x = cmdExtra(cmd);
  // (Made in its place at the end of the list, and taken out again when
  // the value does not read.)
  const bool formats = x.op == Op::Cursor && (x.cursorOps & 4) == 0;
  Param &p = formats ? x.cursor.formats.emplace_back() : x.params.emplace_back();
  p.fmt = *fmt;
  if (fmt->namelen > 0 || fmt->namelen == CS_NULLTERM) {
    size_t n = fmt->namelen == CS_NULLTERM
                   ? strnlen(fmt->name, sizeof fmt->name)
                   : std::min<size_t>(static_cast<size_t>(fmt->namelen), sizeof fmt->name);
    p.name.append(fmt->name, n); // (a new parameter: its name is empty)
  }
  bool formatOnly = !data && datalen == CS_UNUSED && indicator != -1;
  // Formats of a cursor's parameters, given with its declaration, and a
  // format alone.
  if (formats || formatOnly) return CS_SUCCEED;
  p.hasValue = true;
  if (indicator == -1 || !data) {
    p.isNull = true;
  } else {
    CS_INT len = datalen;
    if (len == CS_UNUSED) len = fmt->maxlength;
    if (readValue(*fmt, data, len, p.value, cmd->con->dateFormat) != Conv::Ok) {
      x.params.pop_back();
      clientMessage(nullptr, cmd->con, CS_SV_API_FAIL, ClientConversion,
                    "ct_param(): the value does not convert from its datatype");
      return CS_FAIL;
    }
  }
  // A cursor's values take the names of its formats, in order (this one
  // not counted).
  if (x.op == Op::Cursor && p.name.empty()) {
    size_t k = 0;
    for (size_t i = 0; i + 1 < x.params.size(); i++)
      if (x.params[i].hasValue) k++;
    if (k < x.cursor.formats.size()) p.name = x.cursor.formats[k].name;
  }
  return CS_SUCCEED;
}

} // extern "C"
