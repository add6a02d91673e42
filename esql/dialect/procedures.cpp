// Stored procedures of the simple form: SQL statements (INSERT, UPDATE,
// DELETE) and a final RETURN list, run by EXECUTE PROCEDURE with their
// arguments, or, when they return one value, called in an expression
// (esql_proc: the body and the RETURN value once per call).
//
// A procedure lives only in the catalog: SYSPROCEDURES holds its name,
// owner, id and argument count, SYSPROCBODY its source text in pieces of
// 256 characters (DATAKEY 'T', SEQNO from 1) and its DOCUMENT texts
// ('D'). EXECUTE PROCEDURE reads the source again, so a procedure runs
// the same in every session. Any other body (variables, LET, IF, loops)
// is refused when the procedure is created.
//
// The call's arguments are evaluated once, in order, as the columns of
// a one-row table esql_args; the RETURN list is a SELECT over it, and
// each body statement sees the arguments as bound values.
#include "esqlsession.h"

#include "catalog.h"
#include "dbtokens.h"
#include "dialect.h"
#include "fnshared.h"

#include <strings.h>

#include <cctype>

namespace esql {

namespace {

using dbc::Token;

const dbc::TokenOptions Options = {true, false, false};

struct Scan {
  std::string_view sql;
  std::vector<Token> toks;
  std::vector<int> depth;
  explicit Scan(std::string_view s) : sql(s) {
    int d = 0;
    for (const Token &t : dbc::tokenize(s, Options)) {
      if (t.kind == Token::Blank || t.kind == Token::Comment) continue;
      if (t.kind == Token::Punct && t.text(s) == ")") d--;
      toks.push_back(t);
      depth.push_back(d);
      if (t.kind == Token::Punct && t.text(s) == "(") d++;
    }
  }
  size_t size() const { return toks.size(); }
  std::string_view text(size_t k) const {
    return k < toks.size() ? toks[k].text(sql) : std::string_view();
  }
  bool word(size_t k, std::string_view w) const {
    return k < toks.size() && toks[k].kind == Token::Word && dbc::isWord(sql, toks[k], w);
  }
  bool punct(size_t k, std::string_view p) const {
    return k < toks.size() && toks[k].kind == Token::Punct && toks[k].text(sql) == p;
  }
  size_t begin(size_t k) const { return k < toks.size() ? toks[k].pos : sql.size(); }
  size_t end(size_t k) const { return toks[k].pos + toks[k].len; }
  std::string slice(size_t a, size_t b) const { // tokens a..b-1 as written
    if (a >= b) return {};
    return std::string(sql.substr(begin(a), end(b - 1) - begin(a)));
  }
};

// Splits tokens a..b-1 at top-level commas (depth d).
std::vector<std::pair<size_t, size_t>> splitCommas(const Scan &s, size_t a, size_t b, int d) {
  std::vector<std::pair<size_t, size_t>> parts;
  size_t start = a;
  for (size_t k = a; k < b; k++)
    if (s.depth[k] == d && s.punct(k, ",")) {
      parts.emplace_back(start, k);
      start = k + 1;
    }
  if (start < b || !parts.empty()) parts.emplace_back(start, b);
  return parts;
}

// Text of tokens a..b-1 with every parameter name replaced.
std::string substitute(const Scan &s, size_t a, size_t b, const std::vector<std::string> &params,
                       const std::string &prefix) {
  std::string out;
  size_t copied = s.begin(a);
  for (size_t k = a; k < b; k++) {
    if (s.toks[k].kind != Token::Word || (k > 0 && s.punct(k - 1, ".")) || s.punct(k + 1, "("))
      continue;
    std::string w = AsciiLower(s.text(k));
    for (size_t i = 0; i < params.size(); i++)
      if (params[i] == w) {
        out.append(s.sql.substr(copied, s.begin(k) - copied));
        out += prefix + params[i];
        copied = s.end(k);
        break;
      }
  }
  if (b > a) out.append(s.sql.substr(copied, s.end(b - 1) - copied));
  return out;
}

bool refuse(std::string_view why) {
  sqlcaSet(ErrSyntax, why);
  return false;
}

} // namespace

bool parseProcedure(std::string_view text, ProcDef &out) {
  // The RETURN list reaches SQLite as written.
  if (!checkInternalCalls(text)) return false;
  Scan s(text);
  size_t k = 0;
  if (!s.word(k++, "CREATE")) return refuse("CREATE PROCEDURE");
  if (s.word(k, "DBA")) k++;
  if (!s.word(k++, "PROCEDURE")) return refuse("CREATE PROCEDURE");
  if (k >= s.size() || s.toks[k].kind != Token::Word) return refuse("procedure name");
  // owner.name
  if (s.punct(k + 1, ".") && s.toks.size() > k + 2) {
    out.owner = std::string(s.text(k));
    k += 2;
  }
  out.name = AsciiLower(s.text(k++));
  if (!s.punct(k, "(")) return refuse("procedure parameters");
  size_t close = k + 1;
  while (close < s.size() && !(s.punct(close, ")") && s.depth[close] == s.depth[k])) close++;
  if (close >= s.size()) return refuse("procedure parameters");
  for (auto [a, b] : splitCommas(s, k + 1, close, s.depth[k] + 1)) {
    if (b <= a || s.toks[a].kind != Token::Word) return refuse("procedure parameter");
    out.params.push_back(AsciiLower(s.text(a)));
    out.paramTypes.push_back(s.slice(a + 1, b));
  }
  k = close + 1;
  if (s.word(k, "RETURNING")) {
    size_t semi = k + 1;
    while (semi < s.size() && !(s.punct(semi, ";") && s.depth[semi] == 0)) semi++;
    if (semi >= s.size()) return refuse("RETURNING");
    for (auto [a, b] : splitCommas(s, k + 1, semi, 0)) out.returning.push_back(s.slice(a, b));
    k = semi + 1;
  }
  // Statements up to END PROCEDURE.
  size_t endAt = k;
  while (endAt + 1 < s.size() &&
         !(s.word(endAt, "END") && s.word(endAt + 1, "PROCEDURE") && s.depth[endAt] == 0))
    endAt++;
  if (endAt + 1 >= s.size()) return refuse("END PROCEDURE");
  size_t start = k;
  bool returned = false;
  for (size_t j = k; j <= endAt; j++) {
    if (j < endAt && !(s.punct(j, ";") && s.depth[j] == 0)) continue;
    if (j == start) {
      start = j + 1;
      continue;
    }
    if (returned) return refuse("RETURN must end the procedure");
    if (s.word(start, "RETURN")) {
      auto parts = splitCommas(s, start + 1, j, 0);
      if (parts.size() != out.returning.size()) return refuse("RETURN list");
      out.returnList = substitute(s, start + 1, j, out.params, "");
      returned = true;
    } else if (s.word(start, "INSERT") || s.word(start, "UPDATE") || s.word(start, "DELETE")) {
      std::string adapted;
      if (!adaptStatement(s.slice(start, j), true, adapted)) return false;
      Scan a(adapted);
      out.body.push_back(substitute(a, 0, a.size(), out.params, ":esql_p_"));
    } else {
      return refuse("procedure statement " + std::string(s.text(start)));
    }
    start = j + 1;
  }
  if (!out.returning.empty() && !returned) return refuse("RETURN missing");
  k = endAt + 2;
  if (s.word(k, "DOCUMENT")) {
    for (k++; k < s.size() && s.toks[k].kind == Token::String; k += 2) {
      std::string_view lit = s.text(k);
      out.docs.emplace_back(lit.substr(1, lit.size() >= 2 ? lit.size() - 2 : 0));
      if (!s.punct(k + 1, ",")) break;
    }
    k++;
  }
  if (s.word(k, "WITH") && s.word(k + 1, "LISTING") && s.word(k + 2, "IN") && k + 3 < s.size() &&
      s.toks[k + 3].kind == Token::String)
    k += 4;
  while (s.punct(k, ";")) k++;
  if (k != s.size()) return refuse("text after END PROCEDURE");
  out.source.assign(text.substr(0, s.end(endAt + 1)));
  return true;
}

bool procedureCall(std::string_view sql, ProcDef &def, std::string &select, std::string &args) {
  Scan s(sql);
  if (!s.word(0, "EXECUTE") || !s.word(1, "PROCEDURE") || s.size() < 3 ||
      s.toks[2].kind != Token::Word)
    return false;
  size_t k = 2;
  if (s.punct(3, ".") && s.size() > 4) k = 4;
  std::string name = AsciiLower(s.text(k));
  if (!loadProcedure(name, def)) {
    sqlcaSet(ErrRoutine, name);
    return true;
  }
  std::vector<std::string> given;
  size_t after = k + 1;
  if (s.punct(k + 1, "(")) {
    size_t close = k + 2;
    while (close < s.size() && !(s.punct(close, ")") && s.depth[close] == s.depth[k + 1])) close++;
    if (close >= s.size()) {
      sqlcaSet(ErrSyntax, "EXECUTE PROCEDURE");
      return true;
    }
    for (auto [a, b] : splitCommas(s, k + 2, close, s.depth[k + 1] + 1))
      given.push_back(s.slice(a, b));
    after = close + 1;
  }
  while (s.punct(after, ";")) after++;
  if (after != s.size() || given.size() != def.params.size()) {
    sqlcaSet(ErrRoutine, name);
    return true;
  }
  std::string ret = def.returning.empty() ? "0" : def.returnList;
  std::string where = def.returning.empty() ? " WHERE 0" : "";
  if (def.params.empty()) {
    select = "SELECT " + ret + where;
    args.clear();
    return true;
  }
  std::string cte = "WITH esql_args(";
  for (size_t i = 0; i < def.params.size(); i++) cte += (i ? ", " : "") + def.params[i];
  cte += ") AS (SELECT ";
  for (size_t i = 0; i < given.size(); i++) cte += (i ? ", " : "") + given[i];
  cte += ") ";
  select = cte + "SELECT " + ret + " FROM esql_args" + where;
  args = cte + "SELECT * FROM esql_args";
  return true;
}

namespace {

// Compiles a statement of a procedure's own into st: the procedures it
// calls in expressions through esql_proc.
dbc::Error compileInProcedure(dbc::Statement &st, std::string sql) {
  Prepared scratch;
  Current.compiling = &scratch;
  dbc::Error e = st.prepare(Current.db.handle(), sql);
  int32_t saved = sqlca.sqlcode;
  for (int i = 0; i < 16 && !e.ok() && procedureInExpression(e, sql) > 0; i++)
    e = st.prepare(Current.db.handle(), sql);
  sqlca.sqlcode = saved;
  Current.compiling = nullptr;
  if (inWork()) Current.changed.insert(scratch.writes.begin(), scratch.writes.end());
  return e;
}

// Runs def's body statements, the parameters bound to args (one value per
// parameter); the first failure, or ok.
dbc::Error runBody(const ProcDef &def, sqlite3_value *const *args) {
  for (const std::string &sql : def.body) {
    dbc::Statement st;
    dbc::Error e = compileInProcedure(st, sql);
    if (e.ok()) {
      for (size_t i = 0; args && i < def.params.size(); i++) {
        int at = sqlite3_bind_parameter_index(st.handle(), (":esql_p_" + def.params[i]).c_str());
        if (at > 0) sqlite3_bind_value(st.handle(), at, args[i]);
      }
      int rc;
      while ((rc = st.step()) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) e = Current.db.lastError();
    }
    if (!e.ok()) return e;
  }
  return {};
}

// How deep procedures called in expressions are running, each in the
// statement of the one before: a procedure that calls itself stops here.
int callDepth = 0;
constexpr int MaxCallDepth = 16;

} // namespace

bool runProcedureBody(Prepared &p) {
  if (!p.proc || p.proc->body.empty()) return true;
  bool haveArgs = p.procArgs.isPrepared();
  if (haveArgs && p.procArgs.step() != SQLITE_ROW) {
    dbc::Error e = Current.db.lastError();
    p.procArgs.reset();
    sqlcaFail(e);
    return false;
  }
  std::vector<sqlite3_value *> args;
  for (size_t i = 0; haveArgs && i < p.proc->params.size(); i++)
    args.push_back(sqlite3_column_value(p.procArgs.handle(), static_cast<int>(i)));
  dbc::Error e = runBody(*p.proc, haveArgs ? args.data() : nullptr);
  if (haveArgs) p.procArgs.reset();
  if (!e.ok()) sqlcaFail(e);
  return e.ok();
}

int procedureInExpression(const dbc::Error &e, std::string &sql) {
  static constexpr std::string_view Missing = "no such function: ";
  if (e.message.compare(0, Missing.size(), Missing) != 0) return 0;
  std::string name = AsciiLower(std::string_view(e.message).substr(Missing.size()));
  ProcDef def;
  if (!loadProcedure(name, def)) return 0;
  if (def.returning.size() != 1) {
    sqlcaSet(def.returning.empty() ? ErrTooFewValues : ErrTooManyValues, name);
    return -1;
  }
  // Each call f( becomes esql_proc('f', 'type', ...).
  std::string out;
  std::vector<Token> toks = dbc::tokenize(sql, Options);
  size_t copied = 0;
  auto next = [&](size_t k) {
    while (++k < toks.size() && (toks[k].kind == Token::Blank || toks[k].kind == Token::Comment)) {
    }
    return k;
  };
  size_t prev = toks.size();
  for (size_t k = 0; k < toks.size(); k++) {
    const Token &t = toks[k];
    if (t.kind == Token::Blank || t.kind == Token::Comment) continue;
    size_t open = next(k);
    bool call = t.kind == Token::Word && dbc::isWord(sql, t, name) && open < toks.size() &&
                toks[open].text(sql) == "(" && !(prev < toks.size() && toks[prev].text(sql) == ".");
    prev = k;
    if (!call) continue;
    size_t after = next(open);
    out.append(sql, copied, t.pos - copied);
    out += "esql_proc(" + dbc::quoteLiteral(name) + ", " + dbc::quoteLiteral(def.returning[0]);
    if (after < toks.size() && toks[after].text(sql) != ")") out += ", ";
    copied = toks[open].pos + toks[open].len;
    k = open;
    prev = open;
  }
  if (copied == 0) return 0;
  out.append(sql, copied, std::string::npos);
  sql = std::move(out);
  return 1;
}

// esql_proc(name, type, args...): the value of a procedure that RETURNs
// one, called in an expression: its body runs with the arguments, then
// its RETURN value is the call's.
void procedureFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  auto fail = [&](const dbc::Error &e) {
    sqlite3_result_error(ctx, e.message.c_str(), -1);
    sqlite3_result_error_code(ctx, e.code);
  };
  ProcDef def;
  std::string name(textOf(argv[0]));
  int32_t saved = sqlca.sqlcode;
  bool found = loadProcedure(name, def);
  sqlca.sqlcode = saved;
  if (!found || def.params.size() != static_cast<size_t>(argc - 2) || def.returning.size() != 1)
    return fail({SQLITE_ERROR, "no such function: " + name});
  if (callDepth >= MaxCallDepth)
    return fail({SQLITE_ERROR, "procedure calls nested too deep: " + name});
  callDepth++;
  dbc::Error e = runBody(def, argv + 2);
  if (e.ok()) {
    std::string select = "SELECT " + def.returnList;
    if (!def.params.empty()) {
      std::string cte = "WITH esql_args(";
      for (size_t i = 0; i < def.params.size(); i++) cte += (i ? ", " : "") + def.params[i];
      cte += ") AS (SELECT ";
      for (size_t i = 0; i < def.params.size(); i++)
        cte += (i ? ", ?" : "?") + std::to_string(i + 1);
      select = cte + ") " + select + " FROM esql_args";
    }
    dbc::Statement st;
    e = compileInProcedure(st, select);
    for (size_t i = 0; e.ok() && i < def.params.size(); i++)
      sqlite3_bind_value(st.handle(), static_cast<int>(i + 1), argv[i + 2]);
    int rc = e.ok() ? st.step() : SQLITE_ERROR;
    if (rc == SQLITE_ROW)
      sqlite3_result_value(ctx, sqlite3_column_value(st.handle(), 0));
    else if (e.ok())
      e = rc == SQLITE_DONE ? dbc::Error{} : Current.db.lastError();
    if (rc == SQLITE_DONE) sqlite3_result_null(ctx);
  }
  callDepth--;
  if (!e.ok()) fail(e);
}

} // namespace esql
