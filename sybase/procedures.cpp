// Stored-procedure calls of the Sybase back end: a client's call escape,
// translated into "EXECUTE [q.][o.]name[;n](args)", is cut into its name
// parts, checked against the server's catalog and its argument list read
// at preparation; the execution runs it as an RPC command with one
// parameter per argument given, once per parameter set, and describes its
// result sets (row results and the return status) for the fetch.
//
// Name parts reach the catalog queries only as identifiers (SybGoodName),
// and as literals with their quotes doubled.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "sybtest.h"
#include "dbcore.h"
#include "qelhandlers.h"
#include "sybase_dialect.h"
#include "translate.h"

namespace {

// Each name part that QelCutProcedure keeps is cut to its first 79 characters; a 100-character
// owner keeps only 79.
constexpr size_t PartMax = 79;

// Ends an unquoted argument in SybParseArgs: a blank, a comma or the closing parenthesis.
bool Separator(char c) { return QelIsBlank(c) || c == ',' || c == ')'; }

// The database prefix of a catalog table: "q.." or nothing.
std::string Prefix(const std::string &qualifier) {
  // Example: qualifier "pubs" gives "pubs..", so the catalog tables read as "pubs..sysobjects"; an
  // empty qualifier leaves them in the current database.
  return qualifier.empty() ? std::string() : qualifier + "..";
}

// Whether the query must look in sybsystemprocs as well.
bool AlsoSystemProcs(const std::string &qualifier) {
  // False when the qualifier itself, or for an empty qualifier the current qualifier CurQualif, is
  // already sybsystemprocs. In every other case the callers append the same query for
  // sybsystemprocs with UNION ALL.
  if (qualifier == "sybsystemprocs") return false;
  return !(qualifier.empty() && CurQualif == "sybsystemprocs");
}

// Returns an ob.id row for a procedure that has sysprocedures rows. Name and owner enter only as
// quoted literals of their server form. The number is tested only when it is 0 or more; -1 means
// any number.
std::string ExistsQuery(const std::string &q, const std::string &owner, const std::string &name,
                        int32_t number) {
  std::string sql =
      "SELECT ob.id FROM " + Prefix(q) + "sysobjects ob, " + Prefix(q) +
      "sysprocedures pr WHERE ob.type='P' AND ob.name=" + dbc::quoteLiteral(SybServerName(name));
  if (!owner.empty()) sql += " AND user_name(ob.uid)=" + dbc::quoteLiteral(SybServerName(owner));
  sql += " AND pr.id=ob.id";
  if (number >= 0) sql += " AND pr.number = " + std::to_string(number);
  return sql;
}

// The sub-select picks the procedure's object id by name and owner. The number test is on the
// outer syscolumns rows, and -1 skips it.
std::string ParamsQuery(const std::string &q, const std::string &owner, const std::string &name,
                        int32_t number) {
  std::string sql =
      "SELECT name, type, usertype FROM " + Prefix(q) + "syscolumns WHERE id = ( SELECT id FROM " +
      Prefix(q) + "sysobjects WHERE type='P' AND name = " + dbc::quoteLiteral(SybServerName(name));
  if (!owner.empty()) sql += " AND USER_NAME(uid) = " + dbc::quoteLiteral(SybServerName(owner));
  sql += " )";
  if (number != -1) sql += " AND number = " + std::to_string(number);
  return sql;
}

// Whether every name part is an identifier (the qualifier and owner may be
// empty).
bool GoodParts(const std::string &q, const std::string &o, const std::string &n) {
  // The second argument lets the qualifier and owner be empty; the name must not be.
  return SybGoodName(q, true) && SybGoodName(o, true) && SybGoodName(n, false);
}

} // namespace

// Returns 0 unless SybStrCmp matches the text with "EXECUTE ". The two first parts end at a dot,
// and the last part may hold dots. Trace "EXECUTE db.dbo.p;2(1,?)": qualifier "db", owner "dbo",
// name "p", number 2, remainder "(1,?)". With "EXECUTE dbo.p" the owner is "dbo", the name "p" and
// the qualifier empty.
int QelCutProcedure(std::string_view text, std::string &qualifier, std::string &owner,
                    std::string &name, int32_t &number, std::string *remainder) {
  if (SybStrCmp(std::string(text).c_str(), "EXECUTE ") != 0) return 0;
  size_t i = 8;
  while (i < text.size() && QelIsBlank(text[i])) i++;
  // Only blanks after the keyword: no name, no procedure.
  if (i >= text.size()) return 0;
  std::string parts[3];
  int count = 0;
  while (count < 3) {
    const bool last = count == 2;
    size_t end = i;
    while (end < text.size() && text[end] != ';' && text[end] != '(' && (last || text[end] != '.'))
      end++;
    parts[count++] = std::string(text.substr(i, std::min(end - i, PartMax)));
    i = end;
    if (i < text.size() && text[i] == '.' && !last) {
      i++;
      continue;
    }
    break;
  }
  qualifier.clear(), owner.clear(), name.clear();
  if (count == 1) {
    name = parts[0];
  } else if (count == 2) {
    owner = parts[0], name = parts[1];
  } else {
    qualifier = parts[0], owner = parts[1], name = parts[2];
  }
  number = -1;
  if (i < text.size() && text[i] == ';') {
    i++;
    size_t end = i;
    while (end < text.size() && end - i < 9 && text[end] >= '0' && text[end] <= '9') end++;
    number = std::atoi(std::string(text.substr(i, end - i)).c_str());
    i = end;
  }
  // Whatever follows the name and number, parenthesised or not, goes to the remainder. The
  // remainder is empty when nothing follows.
  if (remainder != nullptr) *remainder = std::string(text.substr(i));
  return 1;
}

int QelIsCorrectProcedure(std::string_view text) {
  std::string q, o, n;
  int32_t number = -1;
  if (QelCutProcedure(text, q, o, n, number, nullptr) != 1) return 0;
  if (!GoodParts(q, o, n)) return 0;
  std::string sql = ExistsQuery(q, o, n, number);
  if (AlsoSystemProcs(q)) sql += " UNION ALL " + ExistsQuery("sybsystemprocs", o, n, number);
  int id = 0;
  // A procedure exists only when the query succeeds and yields a non-zero id.
  if (QelExecute(sql, &id) != 1) return 0;
  return id != 0 ? 1 : 0;
}

std::vector<CS_DATAFMT> QelGetInputParamForProcedure(const std::string &qualifier,
                                                     const std::string &owner,
                                                     const std::string &name, int32_t number,
                                                     int32_t *count) {
  std::vector<CS_DATAFMT> formats;
  *count = 0;
  if (!GoodParts(qualifier, owner, name)) return formats;
  std::string sql = ParamsQuery(qualifier, owner, name, number);
  if (AlsoSystemProcs(qualifier))
    sql += " UNION ALL " + ParamsQuery("sybsystemprocs", owner, name, number);
  CS_COMMAND *cmd = nullptr;
  // On every early return the vector is empty and *count stays 0. Callers then test QelErrorIsSet
  // to tell a failure from a procedure without parameters.
  if (ct_cmd_alloc(Connection, &cmd) != CS_SUCCEED) return formats;
  if (ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
      ct_send(cmd) != CS_SUCCEED) {
    ct_cmd_drop(cmd);
    return formats;
  }
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    // Only row results carry parameters; the other results are read past.
    if (type != CS_ROW_RESULT) continue;
    // Bound as text of at most 30 characters plus its terminator.
    char pname[31] = {};
    CS_INT storage = 0, usertype = 0, copied[3] = {};
    CS_SMALLINT indicator[3] = {};
    CS_DATAFMT fmt{};
    fmt.datatype = CS_CHAR_TYPE;
    fmt.format = CS_FMT_NULLTERM;
    fmt.maxlength = sizeof pname;
    fmt.count = 1;
    ct_bind(cmd, 1, &fmt, pname, &copied[0], &indicator[0]);
    fmt = CS_DATAFMT{};
    fmt.datatype = CS_INT_TYPE;
    fmt.maxlength = sizeof(CS_INT);
    fmt.count = 1;
    ct_bind(cmd, 2, &fmt, &storage, &copied[1], &indicator[1]);
    ct_bind(cmd, 3, &fmt, &usertype, &copied[2], &indicator[2]);
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      CS_DATAFMT p{};
      // The terminator is forced, so strnlen never runs past the buffer.
      pname[sizeof pname - 1] = '\0';
      const size_t len = strnlen(pname, sizeof pname - 1);
      std::memcpy(p.name, pname, len);
      p.namelen = static_cast<CS_INT>(len);
      p.datatype = SybCatalogDatatype(usertype, storage);
      p.status = CS_INPUTVALUE;
      formats.push_back(p);
      // Cleared before the next fetch so no bytes of a longer earlier name stay behind.
      std::memset(pname, 0, sizeof pname);
    }
  }
  ct_cmd_drop(cmd);
  *count = static_cast<int32_t>(formats.size());
  return formats;
}

// Reads the remainder of a call escape, such as "(1, 'a', ?, null)", into at most params argument
// texts. A marker becomes "?", a literal becomes single-quoted, NULL becomes "null", and a number
// keeps its digits. The missing trailing arguments are padded with empty strings, which RunSet
// sends as defaults. Trace "(1,'x')" with params 3: {"1", "'x'", ""}. With more arguments than
// params, the check for ")" after the loop meets the next argument and fails.
bool SybParseArgs(std::string_view text, int params, std::vector<std::string> &args) {
  args.clear();
  size_t i = 0;
  if (!text.empty()) {
    if (text[0] != '(') return false;
    i = 1;
  }
  auto skip = [&] {
    while (i < text.size() && QelIsBlank(text[i])) i++;
  };
  auto skipComma = [&] {
    skip();
    if (i < text.size() && text[i] == ',') i++;
  };
  while (static_cast<int>(args.size()) < params && !text.empty()) {
    skip();
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == ')') break;
    // The "?" must be followed by a separator; "?x" falls to the number branch and fails there.
    if (c == '?' && i + 1 < text.size() && Separator(text[i + 1])) {
      args.push_back("?");
      i++;
      skipComma();
    } else if (c == '\'' || c == '"') {
      std::string value = "'";
      i++;
      for (;;) {
        if (i >= text.size()) return false;
        const char k = text[i];
        if (k == c) {
          if (i + 1 < text.size() && text[i + 1] == c) {
            value += c;
            i += 2;
            continue;
          }
          i++;
          break;
        }
        if (k == '\\') {
          if (i + 1 >= text.size()) return false;
          value += text[i + 1];
          i += 2;
          continue;
        }
        value += k;
        i++;
      }
      value += '\'';
      skip();
      // After a literal only "," or ")" may follow; the end of the text fails.
      if (i >= text.size() || (text[i] != ',' && text[i] != ')')) return false;
      args.push_back(std::move(value));
      if (text[i] == ',') i++;
    } else if (i + 4 <= text.size() && strncasecmp(text.data() + i, "null", 4) == 0) {
      i += 4;
      if (i >= text.size() || !Separator(text[i])) return false;
      args.push_back("null");
      skipComma();
    } else {
      size_t start = i;
      if (text[i] == '+') {
        start = ++i;
      } else if (text[i] == '-') {
        i++;
      }
      bool point = false, digits = false;
      while (i < text.size() && !Separator(text[i])) {
        if (text[i] >= '0' && text[i] <= '9') {
          digits = true;
        } else if (text[i] == '.' && !point) {
          point = true;
        } else {
          return false;
        }
        i++;
      }
      if (i >= text.size() || !digits) return false;
      args.push_back(std::string(text.substr(start, i - start)));
      skipComma();
    }
  }
  if (!text.empty()) {
    skip();
    if (i < text.size() && text[i] == ')') {
      i++;
      skip();
    } else {
      return false;
    }
    if (i < text.size()) return false;
  }
  while (static_cast<int>(args.size()) < params) args.emplace_back();
  return true;
}

// The catalog's parameter count bounds the parse. A syntax failure reports 37000 and leaves args
// empty.
int QelParseProcedureArgs(const std::string &qualifier, const std::string &owner,
                          const std::string &name, int32_t number, std::string_view text,
                          std::vector<std::string> &args) {
  int32_t count = 0;
  QelGetInputParamForProcedure(qualifier, owner, name, number, &count);
  if (QelErrorIsSet) return 0;
  if (!SybParseArgs(text, count, args)) {
    QelSetError(QEL_AGENT_ERROR, QEL_37000, 0);
    QelErrorIsSet = 1;
    args.clear();
    return 0;
  }
  return 1;
}

namespace {

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '#' || c == '$' || c == '@';
}

// One argument value of a language call at i, in the form of SybParseArgs
// ("?k" for the k-th marker): false when it is none of a marker, a quoted
// literal, NULL or a number, or when no separator follows it.
bool CallValue(std::string_view text, size_t &i, int &markers, std::string &value) {
  const auto separator = [&](size_t at) {
    return at >= text.size() || QelIsBlank(text[at]) || text[at] == ',';
  };
  const char c = text[i];
  // Markers are numbered as they appear, "?1", "?2", and so on; RunSet takes "?k" as the k-th
  // marker's value.
  if (c == '?') {
    value = "?" + std::to_string(++markers);
    return separator(++i);
  }
  if (c == '\'' || c == '"') {
    value = "'";
    for (i++;; i++) {
      if (i >= text.size()) return false;
      if (text[i] == c) {
        if (i + 1 < text.size() && text[i + 1] == c) {
          value += c;
          i++;
          continue;
        }
        break;
      }
      value += text[i];
    }
    value += '\'';
    return separator(++i);
  }
  if (i + 4 <= text.size() && strncasecmp(text.data() + i, "null", 4) == 0) {
    value = "null";
    i += 4;
    return separator(i);
  }
  // The NULL test comes first, so only other words reach here. A word that starts with a letter,
  // "_", "#" or "$" goes as a quoted literal: titles becomes 'titles'.
  if (NameChar(c) && c != '@' && !(c >= '0' && c <= '9')) {
    // A word stands for the text it spells (exec sp_help titles).
    const size_t from = i;
    while (i < text.size() && NameChar(text[i])) i++;
    value = "'" + std::string(text.substr(from, i - from)) + "'";
    return separator(i);
  }
  // As in SybParseArgs, a "+" is dropped and a "-" is kept; a lone sign has no digit and fails.
  const size_t start = text[i] == '+' ? i + 1 : i;
  size_t k = text[i] == '+' || text[i] == '-' ? i + 1 : i;
  bool digits = false, point = false;
  for (; k < text.size() && !separator(k); k++) {
    if (text[k] >= '0' && text[k] <= '9')
      digits = true;
    else if (text[k] == '.' && !point)
      point = true;
    else
      return false;
  }
  if (!digits) return false;
  value = std::string(text.substr(start, k - start));
  i = k;
  return true;
}

} // namespace

// Example: "exec p 1, @b = 2" gives call "EXECUTE p" and the arguments ("", "1") and ("@b", "2").
// A first word that starts with "sp_" is itself the procedure name, so "sp_help titles" gives
// "EXECUTE sp_help" with one argument, 'titles'.
bool SybCutLanguageCall(std::string_view text, std::string &call, std::vector<SybCallArg> &args) {
  args.clear();
  size_t i = 0;
  while (i < text.size() && QelIsBlank(text[i])) i++;
  const size_t word = i;
  while (i < text.size() && !QelIsBlank(text[i])) i++;
  const std::string_view keyword = text.substr(word, i - word);
  // (A system procedure's name begins a batch as its call.)
  const bool bare = keyword.size() > 3 && strncasecmp(keyword.data(), "sp_", 3) == 0;
  if (!bare && !(keyword.size() == 4 && strncasecmp(keyword.data(), "exec", 4) == 0) &&
      !(keyword.size() == 7 && strncasecmp(keyword.data(), "execute", 7) == 0))
    return false;
  if (bare) i = word;
  while (i < text.size() && QelIsBlank(text[i])) i++;
  // The name: [q.][o.]name[;n], no status variable in front.
  const size_t from = i;
  while (i < text.size() && (NameChar(text[i]) || text[i] == '.' || text[i] == ';')) i++;
  // The name must be followed by a blank or the end. A leading "@" would be a status variable, as
  // in "exec @r = p", and that form is refused.
  if (i == from || text[from] == '@' || (i < text.size() && !QelIsBlank(text[i]))) return false;
  call = "EXECUTE " + std::string(text.substr(from, i - from));
  int markers = 0;
  bool named = false;
  for (;;) {
    while (i < text.size() && QelIsBlank(text[i])) i++;
    // The end right after the name means a call without arguments. The end after a comma leaves
    // args non-empty and fails.
    if (i >= text.size()) return args.empty(); // no argument after a comma
    SybCallArg a;
    if (text[i] == '@') {
      const size_t n = i++;
      while (i < text.size() && NameChar(text[i])) i++;
      a.name = std::string(text.substr(n, i - n));
      while (i < text.size() && QelIsBlank(text[i])) i++;
      // A bare "@" or a name without "=" is not a named argument.
      if (a.name.size() < 2 || i >= text.size() || text[i] != '=') return false;
      i++;
      while (i < text.size() && QelIsBlank(text[i])) i++;
      named = true;
    } else if (named) {
      return false; // a value by position after one by name
    }
    if (i >= text.size() || !CallValue(text, i, markers, a.value)) return false;
    args.push_back(std::move(a));
    while (i < text.size() && QelIsBlank(text[i])) i++;
    if (i >= text.size()) return true;
    if (text[i] != ',') return false;
    i++;
  }
}

// Fills one slot per catalog parameter; an empty slot means the parameter's default. Positional
// values take the slots in order, and named ones are matched case-insensitively against the
// catalog names. Example: with parameters @a, @b, @c and the given "1, @c = 'x'", args is {"1",
// "", "'x'"}. It fails on an unknown name, a position past the last parameter, or a slot given
// twice.
bool SybPlaceCallArgs(const std::string &qualifier, const std::string &owner,
                      const std::string &name, int32_t number, const std::vector<SybCallArg> &given,
                      std::vector<std::string> &args) {
  int32_t count = 0;
  const std::vector<CS_DATAFMT> params =
      QelGetInputParamForProcedure(qualifier, owner, name, number, &count);
  if (QelErrorIsSet) return false;
  args.assign(params.size(), std::string());
  size_t position = 0;
  for (const SybCallArg &a : given) {
    size_t k = position++;
    if (!a.name.empty()) {
      for (k = 0; k < params.size(); k++) {
        // The catalog name length is clamped to the field, so a negative or oversized namelen
        // cannot run past it.
        const size_t length =
            std::min<size_t>(std::max<CS_INT>(params[k].namelen, 0), sizeof params[k].name);
        if (a.name.size() == length && strncasecmp(a.name.c_str(), params[k].name, length) == 0)
          break;
      }
    }
    if (k >= params.size() || !args[k].empty()) return false;
    args[k] = a.value;
  }
  return true;
}

// ---------------------------------------------------------------------------
// QelExecProcedure

namespace {

enum class Outcome { Described, Done, Failed };

// Every outcome except Described zeroes the column count. A failure also gets a default error when
// none was recorded.
void Answer(CSHandle c, SybStmtSlot &st, int origin, Outcome outcome) {
  if (outcome == Outcome::Failed && !QelHasError()) QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  if (outcome != Outcome::Described) st.NbCols = 0;
  const bool described = outcome == Outcome::Described;
  switch (origin) {
  case QEL_REQ_EXECDIRECT:
    QelAswExecDirect(c, st.ClientHandle, 2, st.CurSet, 0, nullptr, st);
    break;
  case QEL_REQ_MORERESULTS:
    QelAswMoreResultsExtended(c, st.ClientHandle, described ? 1 : 0, st);
    break;
  default: QelAswExecute(c, st.ClientHandle, st.CurSet, 0, nullptr, st, described); break;
  }
  // Setting CurSet past the last set leaves no parameter set to run after a failure.
  if (outcome == Outcome::Failed) st.CurSet = st.NbSets + 1;
}

// The datatype a marker's value goes as, by its ODBC SQL type; -1 keeps
// the catalog's.
int MarkerDatatype(int odbcType) {
  switch (odbcType) {
  case QEL_SQL_BIT: return CS_BIT_TYPE;
  case QEL_SQL_TINYINT: return CS_TINYINT_TYPE;
  case QEL_SQL_LONGVARBINARY:
  case QEL_SQL_VARBINARY:
  case QEL_SQL_BINARY: return CS_BINARY_TYPE;
  case QEL_SQL_LONGVARCHAR:
  case QEL_SQL_CHAR:
  case QEL_SQL_VARCHAR: return CS_CHAR_TYPE;
  case QEL_SQL_NUMERIC: return CS_NUMERIC_TYPE;
  case QEL_SQL_DECIMAL: return CS_DECIMAL_TYPE;
  case QEL_SQL_INTEGER: return CS_INT_TYPE;
  case QEL_SQL_SMALLINT: return CS_SMALLINT_TYPE;
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE: return CS_FLOAT_TYPE;
  case QEL_SQL_REAL: return CS_REAL_TYPE;
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: return CS_DATETIME_TYPE;
  default: return -1;
  }
}

// Reads the command's results up to the first row or status result with
// columns, which it describes: true then (the command stays on it).
bool NextResultSet(int s, SybStmtSlot &st) {
  CS_INT type;
  while (ct_results(st.Command, &type) == CS_SUCCEED) {
    // Other result kinds, and row or status results without columns, are read past.
    if (type != CS_ROW_RESULT && type != CS_STATUS_RESULT) continue;
    CS_INT n = 0;
    ct_res_info(st.Command, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    if (n <= 0) continue;
    int16_t columns = static_cast<int16_t>(std::min<CS_INT>(n, SHRT_MAX));
    // With this origin QelDoPrepare only describes the command's current result set.
    if (QelDoPrepare(0, s, nullptr, SYB_PROCEDURE_RESULT, &columns, st.Command) != 1) {
      ct_cancel(nullptr, st.Command, CS_CANCEL_ALL);
      return false;
    }
    if (type == CS_STATUS_RESULT && !st.ColDescs.empty())
      std::snprintf(st.ColDescs[0].Name, sizeof st.ColDescs[0].Name, "%s", "return status");
    st.NbCols = columns;
    st.RowsSent = 0;
    st.RowsFetched = 0;
    // The command stays on this result, so the fetch reads its rows; RowsSent and RowsFetched
    // restart for it.
    st.ResultsPending = 1;
    return true;
  }
  return false;
}

// Sends the current set's RPC: false when it failed.
bool RunSet(int s, SybStmtSlot &st) {
  // The three parts are always joined with dots, empty or not. Owner "dbo", name "p", number 2 and
  // an empty qualifier give ".dbo.p;2".
  std::string rpc = st.ProcQualifier + "." + st.ProcOwner + "." + st.ProcName;
  if (st.ProcNumber >= 0) rpc += ";" + std::to_string(st.ProcNumber);
  ct_command(st.Command, CS_RPC_CMD, rpc.data(), CS_NULLTERM, CS_UNUSED);
  if (QelErrorIsSet) return false;
  if (!SybBindSet(s, st)) return false;
  // The catalog is read only for the first set; later sets reuse ProcParams and NbProcParams.
  if (st.CurSet == 1)
    st.ProcParams = QelGetInputParamForProcedure(st.ProcQualifier, st.ProcOwner, st.ProcName,
                                                 st.ProcNumber, &st.NbProcParams);
  if (QelErrorIsSet) return false;
  // The values made from literals live until the send.
  std::vector<std::string> literals;
  // At most one literal is added per parameter, and there are no more parameters than ProcArgs.
  // The reserve therefore avoids any reallocation that would move the data already handed to
  // ct_param.
  literals.reserve(st.ProcArgs.size());
  size_t v = 0; // the next marker's value of the set
  // Only as many parameters go as the arguments, the catalog rows and NbProcParams all cover.
  const size_t params = std::min({st.ProcArgs.size(), st.ProcParams.size(),
                                  static_cast<size_t>(std::max(st.NbProcParams, 0))});
  for (size_t i = 0; i < params; i++) {
    const std::string &arg = st.ProcArgs[i];
    if (arg.empty()) continue; // the parameter's default
    // fmt refers into ProcParams, so a datatype set below stays for the later sets.
    CS_DATAFMT &fmt = st.ProcParams[i];
    void *value = nullptr;
    CS_INT length = CS_UNUSED;
    // -1 sends NULL. It stays -1 for "null", for a marker index past CurValues, and for a value
    // whose Flag is 0.
    CS_SMALLINT indicator = -1;
    if (arg[0] == '?') {
      // "?" takes the next marker's value, "?k" the k-th marker's.
      const size_t at = arg.size() > 1 ? std::strtoul(arg.c_str() + 1, nullptr, 10) - 1 : v;
      if (at < st.CurValues.size()) {
        QelParam &p = st.CurValues[at];
        const int datatype = MarkerDatatype(p.SqlType);
        if (datatype >= 0) fmt.datatype = datatype;
        // A value flagged as present but empty goes as zero length, not as NULL.
        if (p.Flag != 0 && !p.Value.empty()) {
          value = p.Value.data();
          length = p.Length;
          indicator = 0;
        } else if (p.Flag != 0) {
          literals.emplace_back();
          value = literals.back().data();
          length = 0;
          indicator = 0;
        }
      }
      v++;
    } else if (arg[0] == '\'') {
      // The surrounding quotes are stripped, so 'abc' goes as the three characters abc.
      literals.push_back(arg.substr(1, arg.size() >= 2 ? arg.size() - 2 : 0));
      fmt.datatype = CS_CHAR_TYPE;
      value = literals.back().data();
      length = static_cast<CS_INT>(literals.back().size());
      indicator = 0;
    } else if (arg == "null") {
      fmt.datatype = CS_CHAR_TYPE;
    } else {
      errno = 0;
      char *end = nullptr;
      const long long integer =
          arg.find('.') == std::string::npos ? std::strtoll(arg.c_str(), &end, 10) : 0;
      std::string bytes;
      // A text without a point that fits int32_t goes as CS_INT. Anything else, such as "1.5" or
      // "3000000000", goes as a CS_FLOAT parsed by strtod.
      if (arg.find('.') == std::string::npos && errno == 0 && integer >= INT32_MIN &&
          integer <= INT32_MAX) {
        const CS_INT i4 = static_cast<CS_INT>(integer);
        bytes.assign(reinterpret_cast<const char *>(&i4), sizeof i4);
        fmt.datatype = CS_INT_TYPE;
      } else {
        const CS_FLOAT f = std::strtod(arg.c_str(), nullptr);
        bytes.assign(reinterpret_cast<const char *>(&f), sizeof f);
        fmt.datatype = CS_FLOAT_TYPE;
      }
      literals.push_back(std::move(bytes));
      value = literals.back().data();
      length = static_cast<CS_INT>(literals.back().size());
      indicator = 0;
    }
    ct_param(st.Command, &fmt, value, length, indicator);
  }
  if (QelErrorIsSet) return false;
  // The return of ct_send is not tested; success is judged by QelErrorIsSet alone.
  ct_send(st.Command);
  return !QelErrorIsSet;
}

} // namespace

// The caller must pass an s that names a slot, since the slot is dereferenced unchecked. For
// more-results the first pass sends nothing and only reads on from the command's current results.
// Trace NbSets 2 with no result sets: set 1 runs, CurSet becomes 2, set 2 runs, CurSet becomes 3,
// and the answer is Done.
void QelExecProcedure(CSHandle c, int s, int origin) {
  SybStmtSlot &st = *QelSlot(s);
  bool run = origin != QEL_REQ_MORERESULTS;
  for (;;) {
    if (run && !RunSet(s, st)) {
      ct_cancel(nullptr, st.Command, CS_CANCEL_ALL);
      Answer(c, st, origin, Outcome::Failed);
      return;
    }
    run = true;
    // The first result set with columns is answered at once, and the rest of the set's results
    // wait for a later more-results request.
    if (NextResultSet(s, st)) {
      Answer(c, st, origin, Outcome::Described);
      return;
    }
    if (QelErrorIsSet) {
      ct_cancel(nullptr, st.Command, CS_CANCEL_ALL);
      st.ResultsPending = 0;
      Answer(c, st, origin, Outcome::Failed);
      return;
    }
    // No result set is left in this set, so the next set runs, if there is one.
    st.ResultsPending = 0;
    st.CurSet++;
    if (st.CurSet > st.NbSets) {
      Answer(c, st, origin, Outcome::Done);
      return;
    }
  }
}
