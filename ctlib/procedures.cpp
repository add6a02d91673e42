// Stored procedures and the programs of batches and bodies: CREATE
// PROCEDURE, DROP PROCEDURE, EXEC[UTE], procedure calls (CS_RPC_CMD), and
// the one interpreter that runs both a language batch and a procedure's
// body.
//
// A procedure "name[;n]" lives in the database it was created in: its row
// in sysobjects ('P '), one sysprocedures row per group number, its
// parameters in syscolumns in declaration order (number = group) and its
// text in syscomments. Its body is a program of SELECT, INSERT, UPDATE and
// DELETE statements over its @ parameters and @ variables, DECLARE,
// "SELECT @v = expr, ..." to assign them, IF ... [ELSE ...], WHILE with
// BREAK and CONTINUE, BEGIN ... END blocks, EXEC[UTE] of other procedures,
// RETURN [n], PRINT and RAISERROR; any other statement kind is refused when
// the procedure is created, and every statement, condition and expression
// is compiled then, so that a call never stops half-way on a text the layer
// cannot run. A call looks the procedure up in the database named, else the
// current one, else sybsystemprocs; takes its parameters by name or in
// order, a missing one from its default; runs its statements in the
// database named (else the caller's), the session's database being that
// one during the call only; then gives each row result of the body,
// CS_PARAM_RESULT with the OUTPUT parameters, CS_STATUS_RESULT (the RETURN
// value, 0 by default) and CS_END_RESULTS, a CS_CMD_DONE after each
// result. A procedure that another procedure calls gives its rows only;
// its OUTPUT parameters and status go to the caller's variables. Calls nest
// at most MaxNesting deep, and a loop that goes round more than
// MaxIterations times in one call fails with a message.
//
// A language batch is a program of the same kind whose other statements
// are the command module's; its variables live until the batch ends.
#include "ctextra.h"
#include "sybserver.h"
#include "tsql/batch.h"
#include "tsql/catalog.h"

#include <strings.h>

#include <cstdlib>

namespace ct {

using tsql::significant;

namespace {

constexpr int MaxNesting = 16;
constexpr long MaxIterations = 100000;
constexpr int ServerNestingLimit = 217;
constexpr int ServerLoopLimit = 7220;
constexpr int ServerDeclared = 134;
constexpr int ServerUndeclared = 137;

struct ProcParam {
  std::string name; // with its @
  std::string type;
  bool hasDefault = false;
  Value defaultValue;
  bool output = false;
};

struct ProcDef {
  std::string name;
  int number = 1;
  std::vector<ProcParam> params;
  std::string body; // the text after AS
};
bool eqWord(std::string_view a, const char *b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A literal's value: a number, a quoted string or NULL.
bool literal(std::string_view sql, const std::vector<dbc::Token> &t, size_t &i, Value &v) {
  bool negative = false;
  if (i < t.size() && t[i].kind == dbc::Token::Punct && t[i].text(sql) == "-") {
    negative = true;
    i++;
  }
  if (i >= t.size()) return false;
  std::string x(t[i].text(sql));
  if (t[i].kind == dbc::Token::Number) {
    if (x.find_first_of(".eE") == std::string::npos) {
      v.kind = Value::Int;
      v.i = std::strtoll(x.c_str(), nullptr, 10) * (negative ? -1 : 1);
    } else {
      v.kind = Value::Real;
      v.r = std::strtod(x.c_str(), nullptr) * (negative ? -1 : 1);
    }
    i++;
    return true;
  }
  if (negative) return false;
  if (t[i].kind == dbc::Token::String && x.size() >= 2) {
    char q = x[0];
    v.kind = Value::Text;
    v.s.clear();
    for (size_t k = 1; k + 1 < x.size(); k++) {
      if (x[k] == q && x[k + 1] == q && k + 2 < x.size()) k++;
      v.s += x[k];
    }
    i++;
    return true;
  }
  if (t[i].kind == dbc::Token::Word && eqWord(x, "null")) {
    v = Value{};
    i++;
    return true;
  }
  return false;
}

// The kind of a body statement: 0 refused, 1 rows or changes, 2 an
// assignment, 3 RETURN.
int statementKind(std::string_view stmt) {
  std::vector<dbc::Token> t = significant(stmt);
  if (t.empty() || t[0].kind != dbc::Token::Word) return 0;
  std::string_view w = t[0].text(stmt);
  if (eqWord(w, "return")) return 3;
  if (eqWord(w, "select"))
    return t.size() > 2 && t[1].kind == dbc::Token::Variable && t[2].text(stmt) == "=" ? 2 : 1;
  if (eqWord(w, "insert") || eqWord(w, "update") || eqWord(w, "delete")) return 1;
  return 0;
}

// "SELECT @a = x, @b = y FROM ..." as "SELECT x, y FROM ..." with the
// variables in order.
bool splitAssignment(const std::string &stmt, std::string &query, std::vector<std::string> &vars) {
  std::vector<dbc::Token> t = significant(stmt);
  std::string list;
  size_t i = 1, end = stmt.size();
  int depth = 0;
  size_t itemStart = 0;
  bool expectVar = true;
  for (; i < t.size(); i++) {
    std::string_view x = t[i].text(stmt);
    if (expectVar) {
      if (t[i].kind != dbc::Token::Variable || i + 1 >= t.size() || t[i + 1].text(stmt) != "=")
        return false;
      vars.emplace_back(x);
      i++;
      itemStart = i + 1 < t.size() ? t[i + 1].pos : stmt.size();
      expectVar = false;
      continue;
    }
    if (x == "(")
      depth++;
    else if (x == ")")
      depth--;
    if (depth == 0 && (x == "," || (t[i].kind == dbc::Token::Word &&
                                    (eqWord(x, "from") || eqWord(x, "where"))))) {
      if (!list.empty()) list += ", ";
      list += stmt.substr(itemStart, t[i].pos - itemStart);
      if (x == ",") {
        expectVar = true;
        continue;
      }
      end = t[i].pos;
      break;
    }
  }
  if (expectVar) return false;
  if (i >= t.size()) {
    if (!list.empty()) list += ", ";
    list += stmt.substr(itemStart);
    end = stmt.size();
  }
  query = "SELECT " + list + " " + stmt.substr(end);
  return true;
}

// Parses "create proc[edure] [owner.]name[;n] [(] params [)] [with
// recompile] as body". False with the reason.
bool parseCreate(const std::string &text, ProcDef &def, std::string &why) {
  std::vector<dbc::Token> t = significant(text);
  size_t i = 2;
  if (t.size() < 4) {
    why = "Incorrect syntax near 'procedure'.";
    return false;
  }
  auto at = [&](size_t k) { return k < t.size() ? t[k].text(text) : std::string_view(); };
  if (t[i].kind != dbc::Token::Word && t[i].kind != dbc::Token::Name) {
    why = "Incorrect syntax near 'procedure'.";
    return false;
  }
  def.name = std::string(at(i++));
  if (at(i) == "." && i + 1 < t.size()) { // owner.name: the owner is the creator
    def.name = std::string(at(i + 1));
    i += 2;
  }
  if (!def.name.empty() && def.name.front() == '[')
    def.name = def.name.substr(1, def.name.size() - 2);
  if (!dbc::validName(def.name, 255, "_#$@")) {
    why = "Incorrect syntax near '" + def.name + "'.";
    return false;
  }
  if (at(i) == ";") {
    std::string n(at(i + 1));
    if (t.size() <= i + 1 || t[i + 1].kind != dbc::Token::Number || n.size() > 5) {
      why = "Incorrect syntax near ';'.";
      return false;
    }
    def.number = std::atoi(n.c_str());
    if (def.number < 1) {
      why = "A procedure group number must be 1 or more.";
      return false;
    }
    i += 2;
  }
  bool paren = at(i) == "(";
  if (paren) i++;
  while (i < t.size() && t[i].kind == dbc::Token::Variable) {
    ProcParam p;
    p.name = std::string(at(i++));
    size_t typeStart = i < t.size() ? t[i].pos : text.size();
    size_t typeEnd = typeStart;
    int depth = 0;
    while (i < t.size()) {
      std::string_view x = at(i);
      if (depth == 0 && (x == "=" || x == "," || (x == ")" && paren) || eqWord(x, "output") ||
                         eqWord(x, "out") || eqWord(x, "as") || eqWord(x, "with")))
        break;
      if (x == "(")
        depth++;
      else if (x == ")")
        depth--;
      typeEnd = t[i].pos + t[i].len;
      i++;
    }
    p.type = text.substr(typeStart, typeEnd - typeStart);
    tsql::ColumnType ct;
    if (p.type.empty() || !tsql::columnType(p.type, true, ct)) {
      why = "Unknown datatype '" + p.type + "' for parameter " + p.name + ".";
      return false;
    }
    if (at(i) == "=") {
      i++;
      if (!literal(text, t, i, p.defaultValue)) {
        why = "Incorrect syntax near the default of " + p.name + ".";
        return false;
      }
      p.hasDefault = true;
    }
    if (eqWord(at(i), "output") || eqWord(at(i), "out")) {
      p.output = true;
      i++;
    }
    for (const ProcParam &q : def.params)
      if (eqWord(q.name, p.name.c_str())) {
        why = "The parameter name '" + p.name + "' is given twice.";
        return false;
      }
    def.params.push_back(p);
    if (at(i) == ",") i++;
  }
  if (paren) {
    if (at(i) != ")") {
      why = "Incorrect syntax near '" + std::string(at(i)) + "'.";
      return false;
    }
    i++;
  }
  if (eqWord(at(i), "with") && eqWord(at(i + 1), "recompile")) i += 2;
  if (!eqWord(at(i), "as")) {
    why = "Incorrect syntax near '" + std::string(at(i)) + "'.";
    return false;
  }
  def.body = text.substr(t[i].pos + t[i].len);
  return true;
}

// The name of a call: "[db.[owner.]]name[;n]".
struct CallName {
  std::string database, name;
  int number = 1;
};

bool parseCallName(std::string_view text, CallName &out) {
  std::string s(text);
  size_t semi = s.find(';');
  if (semi != std::string::npos) {
    std::string n = s.substr(semi + 1);
    if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out.number = std::atoi(n.c_str());
    s = s.substr(0, semi);
  }
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t dot = s.find('.', from);
    parts.push_back(s.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (parts.size() > 3) return false;
  out.name = parts.back();
  if (parts.size() == 3) out.database = parts[0];
  return !out.name.empty() && dbc::validName(out.name, 255, "_#$@") &&
         (out.database.empty() || dbc::validName(out.database, 30, "_"));
}

// Reads the text of procedure name;number of database db. Empty when it is
// not there.
std::string procedureText(CS_CONNECTION *con, const std::string &db, const CallName &c) {
  if (!dbc::databaseExists(con->dir, db)) return "";
  std::string sql = "SELECT c.text FROM " + db + ".sysobjects o, " + db +
                    ".syscomments c WHERE o.name = ?1 AND rtrim(o.type) = 'P' AND c.id = o.id"
                    " AND c.number = ?2";
  dbc::Statement st;
  if (!prepareClient(con, st, sql, nullptr).ok()) return "";
  st.bindText(1, c.name);
  st.bindInt(2, c.number);
  return st.step() == SQLITE_ROW ? std::string(st.text(0)) : std::string();
}

dbc::Error internal(CS_CONNECTION *con, const std::string &sql,
                    std::initializer_list<std::pair<int, std::string>> texts = {},
                    std::initializer_list<std::pair<int, int64_t>> ints = {}) {
  bool saved = con->internal;
  con->internal = true;
  dbc::Statement st;
  dbc::Error e = st.prepare(con->db().handle(), sql);
  if (e.ok()) {
    for (auto &[i, v] : texts) st.bindText(i, v);
    for (auto &[i, v] : ints) st.bindInt(i, v);
    if (st.step() != SQLITE_DONE) e = con->db().lastError();
  }
  con->internal = saved;
  return e;
}

// The id of object name in the current database and its type, 0 when none.
int objectId(CS_CONNECTION *con, const std::string &name, std::string &type) {
  dbc::Statement st;
  if (!st.prepare(con->db().handle(),
                  "SELECT id, rtrim(type) FROM " + con->current + ".sysobjects WHERE name = ?1")
           .ok())
    return 0;
  st.bindText(1, name);
  if (st.step() != SQLITE_ROW) return 0;
  type = std::string(st.text(1));
  return static_cast<int>(st.integer(0));
}

CS_INT failed(CS_COMMAND *cmd) {
  cmd->st.finalize();
  cmd->phase = Phase::Failed;
  return CS_CMD_FAIL;
}

// A SQLite failure as the statement's result.
CS_INT failed(CS_COMMAND *cmd, const dbc::Error &e) {
  sqliteMessage(cmd->con, e);
  return failed(cmd);
}

CS_INT succeeded(CS_COMMAND *cmd) {
  cmd->rowCount = -1;
  cmd->phase = Phase::Succeeded;
  return CS_CMD_SUCCEED;
}

CS_INT fail(CS_COMMAND *cmd, int number, int severity, const std::string &text) {
  serverMessage(cmd->con, number, severity, text);
  return failed(cmd);
}

// A program: a batch or a body compiled into instructions. Control words
// become jumps; every other statement keeps its text.
enum class Ins {
  Simple,    // a statement: the batch's (command module) or the body's own
  Assign,    // SELECT @v = expr, ...
  Declare,   // DECLARE @v type, ...
  JumpIfNot, // IF or WHILE: to target when the condition does not hold
  Jump,      // to target; loop marks the end of a loop's round
  Return,    // RETURN [expr]
  Exec,      // EXEC[UTE] [@status =] name [args]
  Print,     // PRINT expr
  Raise,     // RAISERROR number [,] text
};

// An argument of EXEC: [@name =] (literal | @variable) [OUTPUT].
struct ExecArg {
  std::string name;
  std::string var; // the caller's variable, empty for a literal
  Value value;
  bool output = false;
};

struct ExecCall {
  std::string statusVar; // EXEC @status = name
  std::string name;      // [db.[owner].]name[;n]
  std::vector<ExecArg> args;
};

struct Instr {
  Ins kind = Ins::Simple;
  std::string text; // the statement, condition or expression
  size_t target = 0;
  bool loop = false;
  std::shared_ptr<ExecCall> call;
};

using Program = std::vector<Instr>;

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n;");
  return std::string(s.substr(b, e + 1 - b));
}

// Reads "EXEC[UTE] [@status =] name[;n] [args]"; false with the reason.
bool parseExec(std::string_view piece, ExecCall &call, std::string &why) {
  std::vector<dbc::Token> t = significant(piece);
  size_t i = 1;
  auto at = [&](size_t k) { return k < t.size() ? t[k].text(piece) : std::string_view(); };
  if (i + 1 < t.size() && t[i].kind == dbc::Token::Variable && at(i + 1) == "=") {
    call.statusVar = std::string(at(i));
    i += 2;
  }
  // [db.[owner].]name[;n]: a part follows only a "." and the number a ";".
  bool wantPart = true;
  while (i < t.size()) {
    std::string_view x = at(i);
    bool part = t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name;
    if (wantPart && part) {
      wantPart = false;
    } else if (x == ".") {
      wantPart = true;
    } else if (x == ";" && !wantPart && i + 1 < t.size() && t[i + 1].kind == dbc::Token::Number) {
      call.name += x;
      call.name += at(i + 1);
      i += 2;
      break;
    } else {
      break;
    }
    call.name += x;
    i++;
  }
  if (call.name.empty()) {
    why = "Incorrect syntax near 'exec'.";
    return false;
  }
  while (i < t.size()) {
    ExecArg a;
    if (t[i].kind == dbc::Token::Variable && at(i + 1) == "=") {
      a.name = std::string(at(i));
      i += 2;
    }
    if (i < t.size() && t[i].kind == dbc::Token::Variable && at(i).substr(0, 2) != "@@") {
      a.var = std::string(at(i++));
    } else if (!literal(piece, t, i, a.value)) {
      why = "Incorrect syntax near '" + std::string(i < t.size() ? at(i) : at(i - 1)) + "'.";
      return false;
    }
    if (eqWord(at(i), "output") || eqWord(at(i), "out")) {
      a.output = true;
      i++;
    }
    call.args.push_back(a);
    if (at(i) == ",") {
      i++;
      continue;
    }
    if (i < t.size() && at(i) != ";") {
      why = "Incorrect syntax near '" + std::string(at(i)) + "'.";
      return false;
    }
    break;
  }
  return true;
}

// Compiles a batch's or a body's statements. In a body only the statements
// a body may hold are taken.
class Compiler {
public:
  Compiler(std::string_view src, bool body) : src_(src), body_(body) {
    pieces_ = tsql::splitBatch(src);
  }

  bool compile(Program &out, std::string &why) {
    while (i_ < pieces_.size())
      if (!statement()) break;
    why = why_;
    out = std::move(code_);
    return why_.empty();
  }

private:
  std::string_view piece(size_t k) const {
    return src_.substr(pieces_[k].first, pieces_[k].second - pieces_[k].first);
  }
  // True when piece k is the word w alone.
  bool only(size_t k, const char *w) const {
    if (k >= pieces_.size()) return false;
    std::vector<dbc::Token> t = significant(piece(k));
    return t.size() == 1 && eqWord(t[0].text(piece(k)), w);
  }
  bool error(const std::string &why) {
    why_ = why;
    return false;
  }
  size_t emit(Ins kind, std::string text = {}) {
    Instr in;
    in.kind = kind;
    in.text = std::move(text);
    code_.push_back(std::move(in));
    return code_.size() - 1;
  }

  bool statement() {
    if (i_ >= pieces_.size()) return error("Incorrect syntax near the end of the statements.");
    std::string_view p = piece(i_);
    std::vector<dbc::Token> t = significant(p);
    std::string_view w = t.empty() ? std::string_view() : t[0].text(p);
    auto rest = [&](size_t k) {
      return k < t.size() ? trimmed(p.substr(t[k].pos)) : std::string();
    };
    if (t.empty() || t[0].kind != dbc::Token::Word) {
      if (body_) return error("Incorrect syntax near '" + std::string(p.substr(0, 30)) + "'.");
      emit(Ins::Simple, std::string(p));
      i_++;
      return true;
    }
    if (eqWord(w, "if") || eqWord(w, "while")) {
      bool loop = eqWord(w, "while");
      if (t.size() < 2) return error("Incorrect syntax near '" + std::string(w) + "'.");
      size_t start = code_.size();
      size_t test = emit(Ins::JumpIfNot, rest(1));
      i_++;
      if (loop) loops_.push_back({start, {}});
      if (!statement()) return false;
      if (loop) {
        size_t back = emit(Ins::Jump);
        code_[back].target = start;
        code_[back].loop = true;
        code_[test].target = code_.size();
        for (size_t b : loops_.back().breaks) code_[b].target = code_.size();
        loops_.pop_back();
        return true;
      }
      if (only(i_, "else")) {
        size_t skip = emit(Ins::Jump);
        code_[test].target = code_.size();
        i_++;
        if (!statement()) return false;
        code_[skip].target = code_.size();
      } else {
        code_[test].target = code_.size();
      }
      return true;
    }
    if (eqWord(w, "begin") && t.size() == 1) {
      i_++;
      while (i_ < pieces_.size() && !only(i_, "end"))
        if (!statement()) return false;
      if (i_ >= pieces_.size()) return error("BEGIN has no matching END.");
      i_++;
      return true;
    }
    if ((eqWord(w, "break") || eqWord(w, "continue")) && t.size() == 1) {
      if (loops_.empty())
        return error("Incorrect syntax near '" + std::string(w) + "': no loop encloses it.");
      size_t j = emit(Ins::Jump);
      if (eqWord(w, "break")) {
        loops_.back().breaks.push_back(j);
      } else {
        code_[j].target = loops_.back().start;
        code_[j].loop = true;
      }
      i_++;
      return true;
    }
    if (eqWord(w, "else") || eqWord(w, "end") || eqWord(w, "break") || eqWord(w, "continue"))
      return error("Incorrect syntax near '" + std::string(w) + "'.");
    if (eqWord(w, "return")) {
      emit(Ins::Return, rest(1));
    } else if (eqWord(w, "declare")) {
      if (t.size() < 3) return error("Incorrect syntax near 'declare'.");
      emit(Ins::Declare, rest(1));
    } else if (eqWord(w, "exec") || eqWord(w, "execute")) {
      auto call = std::make_shared<ExecCall>();
      std::string why;
      if (!parseExec(p, *call, why)) return error(why);
      code_[emit(Ins::Exec, std::string(p))].call = call;
    } else if (eqWord(w, "print")) {
      if (t.size() < 2) return error("Incorrect syntax near 'print'.");
      emit(Ins::Print, rest(1));
    } else if (eqWord(w, "raiserror")) {
      if (t.size() < 2) return error("Incorrect syntax near 'raiserror'.");
      emit(Ins::Raise, rest(1));
    } else if (eqWord(w, "select") && t.size() > 2 && t[1].kind == dbc::Token::Variable &&
               t[2].text(p) == "=") {
      emit(Ins::Assign, std::string(p));
    } else if (body_ && statementKind(p) != 1) {
      return error("The statement '" + std::string(p.substr(0, 40)) +
                   "' cannot be used in a procedure here.");
    } else {
      emit(Ins::Simple, std::string(p));
    }
    i_++;
    return true;
  }

  struct Loop {
    size_t start;
    std::vector<size_t> breaks;
  };
  std::string_view src_;
  bool body_;
  std::vector<std::pair<size_t, size_t>> pieces_;
  size_t i_ = 0;
  Program code_;
  std::vector<Loop> loops_;
  std::string why_;
};

// "@a int, @b varchar(10)": the names and their types.
bool parseDeclare(const std::string &text, std::vector<std::pair<std::string, std::string>> &out,
                  std::string &why) {
  std::vector<dbc::Token> t = significant(text);
  size_t i = 0;
  while (i < t.size()) {
    if (t[i].kind != dbc::Token::Variable || t[i].text(text).substr(0, 2) == "@@") {
      why = "Incorrect syntax near '" + std::string(t[i].text(text)) + "'.";
      return false;
    }
    std::string name(t[i].text(text));
    i++;
    size_t from = i < t.size() ? t[i].pos : text.size(), to = from;
    int depth = 0;
    while (i < t.size() && !(depth == 0 && t[i].text(text) == ",")) {
      if (t[i].text(text) == "(") depth++;
      if (t[i].text(text) == ")") depth--;
      to = t[i].pos + t[i].len;
      i++;
    }
    std::string type = text.substr(from, to - from);
    tsql::ColumnType ct;
    if (type.empty() || !tsql::columnType(type, true, ct)) {
      why = "Unknown datatype '" + type + "' for variable " + name + ".";
      return false;
    }
    out.emplace_back(name, type);
    if (i < t.size()) i++; // the comma
  }
  return !out.empty();
}

CS_INT createProcedure(CS_COMMAND *cmd, const std::string &text) {
  CS_CONNECTION *con = cmd->con;
  ProcDef def;
  std::string why;
  if (!parseCreate(text, def, why)) return fail(cmd, ServerSyntax, 15, why);
  if (def.body.empty())
    return fail(cmd, ServerSyntax, 15, "The procedure '" + def.name + "' has no statements.");
  // Every statement must be one the layer runs, and every statement,
  // condition and expression must compile.
  Program code;
  if (!Compiler(def.body, true).compile(code, why))
    return fail(cmd, why.find("cannot be used") != std::string::npos ? 156 : ServerSyntax, 15, why);
  for (const Instr &in : code) {
    std::string query;
    std::vector<std::string> vars;
    std::vector<std::pair<std::string, std::string>> decl;
    CallName c;
    switch (in.kind) {
    case Ins::Simple: query = in.text; break;
    case Ins::Assign:
      if (!splitAssignment(in.text, query, vars))
        return fail(cmd, ServerSyntax, 15,
                    "Incorrect syntax near '" + in.text.substr(0, 40) + "'.");
      break;
    case Ins::JumpIfNot: query = "SELECT CASE WHEN (" + in.text + ") THEN 1 ELSE 0 END"; break;
    case Ins::Return:
    case Ins::Print:
      if (!in.text.empty()) query = "SELECT " + in.text;
      break;
    case Ins::Declare:
      if (!parseDeclare(in.text, decl, why)) return fail(cmd, ServerSyntax, 15, why);
      break;
    case Ins::Exec:
      if (!parseCallName(in.call->name, c))
        return fail(cmd, ServerSyntax, 15, "Incorrect syntax near '" + in.call->name + "'.");
      break;
    default: break;
    }
    if (query.empty()) continue;
    dbc::Statement st;
    dbc::Error e = prepareClient(con, st, withSessionValues(con, query), nullptr);
    if (!e.ok()) return failed(cmd, e);
  }
  std::string type;
  int id = objectId(con, def.name, type);
  if (id != 0 && type != "P")
    return fail(cmd, ServerObjectExists, 16,
                "There is already an object named '" + def.name + "' in the database.");
  sqlite3 *db = con->db().handle();
  if (id != 0) {
    dbc::Statement st;
    st.prepare(db, "SELECT count(*) FROM " + con->current +
                       ".sysprocedures WHERE id = ?1 AND number = ?2");
    st.bindInt(1, id);
    st.bindInt(2, def.number);
    if (st.step() == SQLITE_ROW && st.integer(0) > 0)
      return fail(cmd, ServerObjectExists, 16,
                  "There is already an object named '" + def.name + ";" +
                      std::to_string(def.number) + "' in the database.");
  }
  const std::string &schema = con->current;
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = internalSavepoint(con, dbc::SavepointStep::Open, "zor_procedure");
  if (e.ok())
    e = internal(con, "CREATE TABLE IF NOT EXISTS " + schema +
                          ".syscomments(id int NOT NULL, number smallint NOT NULL,"
                          " colid smallint NOT NULL, texttype smallint NOT NULL,"
                          " language smallint NOT NULL, text text NOT NULL)");
  if (e.ok() && id == 0)
    e = tsql::addObject(db, schema, syb::databaseId(con->dir.dir, schema), def.name, "P ",
                        tsql::userId(db, schema, con->user), id);
  if (e.ok()) e = tsql::addProcedureRow(db, schema, id, def.number);
  for (size_t k = 0; e.ok() && k < def.params.size(); k++)
    e = tsql::addParameter(db, schema, id, def.number, static_cast<int>(k + 1), def.params[k].name,
                           def.params[k].type);
  if (e.ok())
    e = internal(con, "INSERT INTO " + schema + ".syscomments VALUES(?1, ?2, 1, 0, 0, ?3)",
                 {{3, text}}, {{1, id}, {2, def.number}});
  if (e.ok())
    e = internalSavepoint(con, dbc::SavepointStep::Release, "zor_procedure");
  else {
    internalSavepoint(con, dbc::SavepointStep::RollBackTo, "zor_procedure");
    internalSavepoint(con, dbc::SavepointStep::Release, "zor_procedure");
  }
  con->internal = saved;
  if (!e.ok()) return failed(cmd, e);
  return succeeded(cmd);
}

CS_INT dropProcedure(CS_COMMAND *cmd, std::string_view piece) {
  CS_CONNECTION *con = cmd->con;
  std::vector<dbc::Token> t = significant(piece);
  for (size_t i = 2; i < t.size(); i++) {
    std::string name(t[i].text(piece));
    if (name == ",") continue;
    if (i + 2 < t.size() && t[i + 1].text(piece) == ".") { // owner.name
      i += 2;
      name = std::string(t[i].text(piece));
    }
    std::string type;
    int id = objectId(con, name, type);
    if (id == 0 || type != "P")
      return fail(cmd, 3701, 11,
                  "Cannot drop the procedure '" + name +
                      "', because it does not exist in the system catalog.");
    bool saved = con->internal;
    con->internal = true;
    dbc::Error e = tsql::removeObject(con->db().handle(), con->current, id);
    con->internal = saved;
    if (e.ok())
      e = internal(con, "DELETE FROM " + con->current + ".syscomments WHERE id = ?1", {},
                   {{1, id}});
    if (!e.ok()) return failed(cmd, e);
  }
  return succeeded(cmd);
}

} // namespace

// A program being run: a batch's, or a call's with the calls it makes.
struct Frame {
  Program code;
  size_t pc = 0;
  bool batch = false;
  bool nested = false;  // called by a procedure: its rows only
  std::string database; // where its statements run, empty for the session's
  ProcDef def;
  std::vector<Param> vars;      // parameters first, then declared variables
  std::vector<CS_INT> usertype; // of each variable
  int status = 0;
  long rounds = 0; // loop rounds so far
  bool done = false, paramsGiven = false, statusGiven = false;
  std::shared_ptr<ExecCall> call; // how the caller called it
  std::string why;                // why a batch does not compile
  // Compiled conditions and assignments, by instruction, with their database.
  std::vector<dbc::Statement> cache;
  std::vector<sqlite3 *> cacheDb;
};

struct ProcRun {
  std::vector<std::unique_ptr<Frame>> frames; // the running one last
};

namespace {

// Runs the statements of a step in the frame's database, the session's one
// again afterwards.
class DatabaseScope {
public:
  DatabaseScope(CS_CONNECTION *con, const std::string &name)
      : con_(con), cur_(con->cur), current_(con->current) {
    if (!name.empty() && name != con->current) {
      switched_ = true;
      ok_ = useDatabase(con, name, false);
    }
  }
  ~DatabaseScope() {
    if (!switched_) return;
    con_->cur = cur_;
    con_->current = current_;
  }
  bool ok() const { return ok_; }

private:
  CS_CONNECTION *con_;
  CS_CONNECTION::Base *cur_;
  std::string current_;
  bool ok_ = true;
  bool switched_ = false;
};

Value columnValue(const dbc::Statement &st, int i) {
  Value v;
  switch (st.type(i)) {
  case SQLITE_INTEGER:
    v.kind = Value::Int;
    v.i = st.integer(i);
    break;
  case SQLITE_FLOAT:
    v.kind = Value::Real;
    v.r = st.real(i);
    break;
  case SQLITE_TEXT:
    v.kind = Value::Text;
    v.s = std::string(st.text(i));
    break;
  case SQLITE_BLOB:
    v.kind = Value::Blob;
    v.s = std::string(st.blob(i));
    break;
  default: break;
  }
  return v;
}

Param *variable(Frame &f, std::string_view name) {
  for (Param &p : f.vars)
    if (eqWord(p.name, std::string(name).c_str())) return &p;
  return nullptr;
}

// Gives v the kind of the variable's declared type.
void assign(Frame &f, Param &p, Value v) {
  CS_INT ut = f.usertype[static_cast<size_t>(&p - f.vars.data())];
  bool text = ut == 1 || ut == 2 || ut == 18 || ut == 19 || ut == 24 || ut == 25;
  bool whole = ut == 5 || ut == 6 || ut == 7 || ut == 16;
  bool real = ut == 8 || ut == 23;
  if (text && v.kind == Value::Int) {
    v.s = std::to_string(v.i);
    v.kind = Value::Text;
  } else if (text && v.kind == Value::Real) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v.r);
    v.s = buf;
    v.kind = Value::Text;
  } else if (whole && v.kind == Value::Real) {
    v.i = static_cast<int64_t>(v.r);
    v.kind = Value::Int;
  } else if (whole && v.kind == Value::Text) {
    char *end = nullptr;
    long long x = std::strtoll(v.s.c_str(), &end, 10);
    if (end && *end == '\0' && !v.s.empty()) {
      v.i = x;
      v.kind = Value::Int;
    }
  } else if (real && v.kind == Value::Int) {
    v.r = static_cast<double>(v.i);
    v.kind = Value::Real;
  }
  p.value = std::move(v);
  p.hasValue = true;
  p.isNull = p.value.kind == Value::Null;
}

void addVariable(Frame &f, const std::string &name, const std::string &type, Value v = {}) {
  tsql::ColumnType ct;
  tsql::columnType(type, true, ct);
  Param p;
  p.name = name;
  p.hasValue = true;
  p.fmt.datatype = CS_CHAR_TYPE;
  f.vars.push_back(p);
  f.usertype.push_back(ct.usertype);
  assign(f, f.vars.back(), std::move(v));
}

// Compiles sql for instruction pc of f on the session's current database,
// reusing what an earlier round compiled; binds the frame's variables.
// Null after a server message.
dbc::Statement *compiled(CS_COMMAND *cmd, Frame &f, const std::string &sql) {
  CS_CONNECTION *con = cmd->con;
  size_t k = f.pc - 1;
  if (f.cache.size() < f.code.size()) {
    f.cache.resize(f.code.size());
    f.cacheDb.resize(f.code.size(), nullptr);
  }
  dbc::Statement &st = f.cache[k];
  // Texts with session values are written anew each time.
  bool keep = sql.find("@@") == std::string::npos;
  if (!keep || !st.isPrepared() || f.cacheDb[k] != con->db().handle()) {
    dbc::Error e = prepareClient(con, st, withSessionValues(con, sql), nullptr);
    if (!e.ok()) {
      sqliteMessage(con, e);
      return nullptr;
    }
    f.cacheDb[k] = con->db().handle();
  } else {
    withSessionValues(con, ""); // joins an open transaction
    st.reset();
    st.clearBindings();
  }
  if (!bindParams(cmd, st, f.vars, false)) return nullptr;
  return &st;
}

// The first column of the first row of sql, with the frame's variables.
bool evaluate(CS_COMMAND *cmd, Frame &f, const std::string &sql, Value &out) {
  dbc::Statement *st = compiled(cmd, f, sql);
  if (!st) return false;
  int rc = st->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    sqliteMessage(cmd->con, errorOf(sqlite3_db_handle(st->handle())));
    st->reset();
    return false;
  }
  out = rc == SQLITE_ROW ? columnValue(*st, 0) : Value{};
  st->reset();
  return true;
}

// A row result of values: the status or the OUTPUT parameters.
CS_INT valuesResult(CS_COMMAND *cmd, const std::vector<Param> &values, CS_INT type) {
  std::string sql = "SELECT ";
  for (size_t k = 0; k < values.size(); k++) {
    if (k) sql += ", ";
    sql += "?" + std::to_string(k + 1);
    if (!values[k].name.empty()) sql += " AS \"" + values[k].name + "\"";
  }
  dbc::Error e = cmd->st.prepare(cmd->con->db().handle(), sql);
  if (!e.ok()) return failed(cmd, e);
  for (size_t k = 0; k < values.size(); k++)
    bindParamValue(cmd->st, static_cast<int>(k + 1), values[k]);
  cmd->hiddenCols = 0;
  beginRows(cmd, cmd->st.step() == SQLITE_ROW);
  return type;
}

// A call's frame: the procedure found, its parameters set from args (named
// or in order). Null after a server message.
std::unique_ptr<Frame> makeCall(CS_CONNECTION *con, const CallName &c,
                                const std::vector<Param> &args) {
  std::string text, database = c.database;
  if (!c.database.empty()) text = procedureText(con, c.database, c);
  if (text.empty() && c.database.empty()) text = procedureText(con, con->current, c);
  if (text.empty() && c.database.empty()) text = procedureText(con, "sybsystemprocs", c);
  if (text.empty()) {
    serverMessage(con, ServerNoObject, 16, "Stored procedure '" + c.name + "' not found.");
    return nullptr;
  }
  auto f = std::make_unique<Frame>();
  // A procedure runs in the database named, else in the caller's.
  f->database = database.empty() ? con->current : database;
  std::string why;
  if (!parseCreate(text, f->def, why) || !Compiler(f->def.body, true).compile(f->code, why)) {
    serverMessage(con, ServerGeneral, 16, "The text of procedure '" + c.name + "' is damaged.");
    return nullptr;
  }
  const std::vector<ProcParam> &params = f->def.params;
  std::vector<bool> given(params.size(), false);
  for (const ProcParam &p : params) addVariable(*f, p.name, p.type, p.defaultValue);
  size_t position = 0;
  for (const Param &a : args) {
    size_t k = params.size();
    if (!a.name.empty()) {
      for (k = 0; k < params.size(); k++)
        if (eqWord(params[k].name, a.name.c_str())) break;
      if (k == params.size()) {
        serverMessage(con, 8145, 16, a.name + " is not a parameter for procedure " + c.name + ".");
        return nullptr;
      }
    } else {
      k = position++;
      if (k >= params.size()) {
        serverMessage(con, 8144, 16, "Procedure " + c.name + " has too many arguments specified.");
        return nullptr;
      }
    }
    f->vars[k].fmt = a.fmt;
    assign(*f, f->vars[k], a.hasValue && !a.isNull ? a.value : Value{});
    given[k] = true;
  }
  for (size_t k = 0; k < params.size(); k++)
    if (!given[k] && !params[k].hasDefault && !params[k].output) {
      serverMessage(con, 201, 16,
                    "Procedure " + c.name + " expects parameter " + params[k].name +
                        ", which was not supplied.");
      return nullptr;
    }
  return f;
}

// EXEC from a running frame: the called frame, pushed.
bool startExec(CS_COMMAND *cmd, ProcRun &run, Frame &caller, std::shared_ptr<ExecCall> call) {
  CS_CONNECTION *con = cmd->con;
  if (run.frames.size() > MaxNesting) {
    serverMessage(con, ServerNestingLimit, 16,
                  "Maximum stored procedure nesting level exceeded (limit " +
                      std::to_string(MaxNesting) + ").");
    return false;
  }
  CallName c;
  if (!parseCallName(call->name, c)) {
    serverMessage(con, ServerNoObject, 16, "Stored procedure '" + call->name + "' not found.");
    return false;
  }
  std::vector<Param> args;
  for (const ExecArg &a : call->args) {
    Param p;
    p.name = a.name;
    p.hasValue = true;
    if (!a.var.empty()) {
      Param *v = variable(caller, a.var);
      if (!v) {
        serverMessage(con, ServerUndeclared, 15, "Must declare variable '" + a.var + "'.");
        return false;
      }
      p.value = v->value;
    } else {
      p.value = a.value;
    }
    p.isNull = p.value.kind == Value::Null;
    args.push_back(p);
  }
  if (!call->statusVar.empty() && !variable(caller, call->statusVar)) {
    serverMessage(con, ServerUndeclared, 15, "Must declare variable '" + call->statusVar + "'.");
    return false;
  }
  std::unique_ptr<Frame> f = makeCall(con, c, args);
  if (!f) return false;
  f->nested = !caller.batch;
  f->call = call;
  run.frames.push_back(std::move(f));
  return true;
}

// The OUTPUT parameters and the status of a finished call, into the
// caller's variables.
void returnToCaller(Frame &done, Frame &caller) {
  if (!done.call) return;
  size_t position = 0;
  for (const ExecArg &a : done.call->args) {
    size_t k = done.def.params.size();
    if (!a.name.empty()) {
      for (k = 0; k < done.def.params.size(); k++)
        if (eqWord(done.def.params[k].name, a.name.c_str())) break;
    } else {
      k = position++;
    }
    if (!a.output || a.var.empty() || k >= done.def.params.size() || !done.def.params[k].output)
      continue;
    if (Param *v = variable(caller, a.var)) assign(caller, *v, done.vars[k].value);
  }
  if (!done.call->statusVar.empty())
    if (Param *v = variable(caller, done.call->statusVar)) {
      Value s;
      s.kind = Value::Int;
      s.i = done.status;
      assign(caller, *v, s);
    }
}

// Runs a body statement: a row result (its type), or 0 when it gave none.
CS_INT bodyStatement(CS_COMMAND *cmd, Frame &f, const std::string &stmt) {
  CS_CONNECTION *con = cmd->con;
  dbc::Error e = prepareClient(con, cmd->st, withSessionValues(con, stmt), nullptr);
  if (!e.ok()) return failed(cmd, e);
  if (!bindParams(cmd, cmd->st, f.vars, false)) return failed(cmd);
  int rc = cmd->st.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    sqliteMessage(con, errorOf(sqlite3_db_handle(cmd->st.handle())));
    return failed(cmd);
  }
  if (cmd->st.columnCount() > 0) {
    cmd->hiddenCols = 0;
    return beginRows(cmd, rc == SQLITE_ROW);
  }
  while (rc == SQLITE_ROW) rc = cmd->st.step();
  con->lastRowCount = sqlite3_changes(sqlite3_db_handle(cmd->st.handle()));
  cmd->st.finalize();
  return 0;
}

// Runs instruction in of frame f (its pc already past it): a result type,
// CS_CMD_FAIL after a message, or 0 to go on.
CS_INT step(CS_COMMAND *cmd, ProcRun &run, Frame &f, const Instr &in) {
  CS_CONNECTION *con = cmd->con;
  switch (in.kind) {
  case Ins::Simple: return f.batch ? batchStatement(cmd, in.text) : bodyStatement(cmd, f, in.text);
  case Ins::Assign: {
    std::string query;
    std::vector<std::string> vars;
    if (!splitAssignment(in.text, query, vars)) {
      serverMessage(con, ServerSyntax, 15,
                    "Incorrect syntax near '" + in.text.substr(0, 40) + "'.");
      return failed(cmd);
    }
    for (const std::string &v : vars)
      if (!variable(f, v)) {
        serverMessage(con, ServerUndeclared, 15, "Must declare variable '" + v + "'.");
        return failed(cmd);
      }
    dbc::Statement *st = compiled(cmd, f, query);
    if (!st) return failed(cmd);
    // The last row's values are the variables' values.
    int rc;
    while ((rc = st->step()) == SQLITE_ROW)
      for (size_t k = 0; k < vars.size() && static_cast<int>(k) < st->columnCount(); k++)
        assign(f, *variable(f, vars[k]), columnValue(*st, static_cast<int>(k)));
    if (rc != SQLITE_DONE) {
      sqliteMessage(con, errorOf(sqlite3_db_handle(st->handle())));
      st->reset();
      return failed(cmd);
    }
    st->reset();
    return 0;
  }
  case Ins::Declare: {
    std::vector<std::pair<std::string, std::string>> decl;
    std::string why;
    if (!parseDeclare(in.text, decl, why)) {
      serverMessage(con, ServerSyntax, 15, why);
      return failed(cmd);
    }
    for (auto &[name, type] : decl) {
      if (variable(f, name)) {
        // A DECLARE met again (in a loop) keeps the variable.
        if (f.rounds > 0) continue;
        serverMessage(con, ServerDeclared, 15,
                      "The variable name '" + name + "' has already been declared.");
        return failed(cmd);
      }
      addVariable(f, name, type);
    }
    return 0;
  }
  case Ins::JumpIfNot: {
    Value v;
    if (!evaluate(cmd, f, "SELECT CASE WHEN (" + in.text + ") THEN 1 ELSE 0 END", v))
      return failed(cmd);
    if (!(v.kind == Value::Int && v.i != 0)) f.pc = in.target;
    return 0;
  }
  case Ins::Jump:
    if (in.loop && ++f.rounds > MaxIterations) {
      serverMessage(con, ServerLoopLimit, 16,
                    "A loop went round more than " + std::to_string(MaxIterations) +
                        " times; the batch or procedure is stopped.");
      return failed(cmd);
    }
    f.pc = in.target;
    return 0;
  case Ins::Return:
    f.done = true;
    if (!in.text.empty()) {
      Value v;
      if (!evaluate(cmd, f, "SELECT " + in.text, v)) return failed(cmd);
      f.status = v.kind == Value::Int    ? static_cast<int>(v.i)
                 : v.kind == Value::Real ? static_cast<int>(v.r)
                                         : 0;
    }
    return 0;
  case Ins::Exec:
    if (!startExec(cmd, run, f, in.call)) return failed(cmd);
    return 0;
  case Ins::Print:
  case Ins::Raise: {
    std::string expr = in.text;
    int number = 0;
    if (in.kind == Ins::Raise) {
      // RAISERROR number [,] text
      std::vector<dbc::Token> t = significant(expr);
      if (t.empty() || t[0].kind != dbc::Token::Number) {
        serverMessage(con, ServerSyntax, 15, "Incorrect syntax near 'raiserror'.");
        return failed(cmd);
      }
      number = std::atoi(std::string(t[0].text(expr)).c_str());
      size_t from = t.size() > 1 && t[1].text(expr) == "," ? 2 : 1;
      expr = from < t.size() ? expr.substr(t[from].pos) : "''";
      // Arguments after the text are not substituted.
      std::vector<dbc::Token> r = significant(expr);
      int depth = 0;
      for (const dbc::Token &x : r) {
        std::string_view s = x.text(expr);
        if (s == "(") depth++;
        if (s == ")") depth--;
        if (depth == 0 && s == ",") {
          expr = expr.substr(0, x.pos);
          break;
        }
      }
    }
    Value v;
    if (!evaluate(cmd, f, "SELECT " + expr, v)) return failed(cmd);
    std::string text = v.kind == Value::Int    ? std::to_string(v.i)
                       : v.kind == Value::Real ? std::to_string(v.r)
                                               : v.s;
    if (in.kind == Ins::Print)
      serverMessage(con, 0, 0, text);
    else
      serverMessage(con, number, 16, text);
    return 0;
  }
  }
  return 0;
}

} // namespace

const std::vector<Param> *programVariables(CS_COMMAND *cmd) {
  if (!cmd->x || !cmd->x->proc || cmd->x->proc->frames.empty()) return nullptr;
  return &cmd->x->proc->frames.back()->vars;
}

CS_INT nextProgramResult(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  ProcRun &run = *x.proc;
  CS_CONNECTION *con = cmd->con;
  while (!run.frames.empty()) {
    Frame &f = *run.frames.back();
    if (!f.why.empty()) { // a batch that does not compile fails at its first result
      serverMessage(con, ServerSyntax, 15, f.why);
      run.frames.clear();
      return failed(cmd);
    }
    DatabaseScope scope(con, f.database);
    if (!scope.ok()) return failed(cmd);
    if (!f.done && f.pc < f.code.size()) {
      const Instr &in = f.code[f.pc++];
      CS_INT t = step(cmd, run, f, in);
      if (t != 0) return t;
      continue;
    }
    f.done = true;
    if (!f.batch && !f.nested) {
      if (!f.paramsGiven) {
        f.paramsGiven = true;
        std::vector<Param> outputs;
        for (size_t k = 0; k < f.def.params.size(); k++)
          if (f.def.params[k].output) outputs.push_back(f.vars[k]);
        if (!outputs.empty()) return valuesResult(cmd, outputs, CS_PARAM_RESULT);
      }
      if (!f.statusGiven) {
        f.statusGiven = true;
        Param p;
        p.hasValue = true;
        p.value.kind = Value::Int;
        p.value.i = f.status;
        return valuesResult(cmd, {p}, CS_STATUS_RESULT);
      }
    }
    std::unique_ptr<Frame> ended = std::move(run.frames.back());
    run.frames.pop_back();
    if (!run.frames.empty()) returnToCaller(*ended, *run.frames.back());
  }
  return 0;
}

void startBatch(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  x.proc = std::make_shared<ProcRun>();
  auto f = std::make_unique<Frame>();
  f->batch = true;
  if (!Compiler(cmd->text, false).compile(f->code, f->why)) f->code.clear();
  x.proc->frames.push_back(std::move(f));
}

bool procedureStatement(CS_COMMAND *cmd, std::string_view piece, CS_INT &result) {
  std::vector<dbc::Token> t = significant(piece);
  if (t.size() < 2 || t[0].kind != dbc::Token::Word) return false;
  std::string_view w0 = t[0].text(piece), w1 = t[1].text(piece);
  bool proc = eqWord(w1, "proc") || eqWord(w1, "procedure");
  if (eqWord(w0, "create") && proc) {
    // The procedure takes the rest of the batch.
    result = createProcedure(cmd, std::string(piece));
    return true;
  }
  if (eqWord(w0, "drop") && proc) {
    result = dropProcedure(cmd, piece);
    return true;
  }
  return false;
}

bool sendRpc(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  CallName c;
  x.proc.reset();
  if (!parseCallName(cmd->text, c)) {
    serverMessage(cmd->con, ServerNoObject, 16, "Stored procedure '" + cmd->text + "' not found.");
    x.pending.push_back(Pending::Fail);
    return true;
  }
  std::unique_ptr<Frame> f = makeCall(cmd->con, c, x.params);
  if (!f) {
    x.pending.push_back(Pending::Fail);
    return true;
  }
  x.proc = std::make_shared<ProcRun>();
  x.proc->frames.push_back(std::move(f));
  return true;
}

} // namespace ct
