// The runner of programs: a language batch, or a procedure call with the
// calls it makes, one result at a time.
#include "catalog/catalog.h"
#include "dialect/dialect.h"
#include "program.h"

#include "dbdecimal.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace ct {

namespace {

constexpr int MaxNesting = 16;
constexpr long MaxIterations = 100000;

// The program of no statement.
const std::shared_ptr<const Program> &noProgram() {
  static const std::shared_ptr<const Program> none = std::make_shared<const Program>();
  return none;
}

} // namespace

// A program being run: a batch's, or a call's with the calls it makes.
struct Frame {
  // (Shared with the programs kept for batches sent again: never changed.)
  std::shared_ptr<const Program> code = noProgram();
  size_t pc = 0;
  bool batch = false;
  bool nested = false;  // called by a procedure: its rows only
  std::string database; // where its statements run, empty for the session's
  std::string home;     // a procedure's database
  int owner = -1;       // a procedure's owner there, whose objects it may use as its own
  ProcDef def;
  std::vector<Param> vars;      // parameters first, then declared variables
  std::vector<CS_INT> usertype; // of each variable
  // Each variable's lower-case name and declared type, in the same order.
  std::vector<std::pair<std::string, std::string>> declared;
  int status = 0;
  long rounds = 0; // loop rounds so far
  bool done = false, paramsGiven = false, statusGiven = false;
  std::shared_ptr<ExecCall> call; // how the caller called it
  std::string why;                // why a batch does not compile
  dbc::Error refused;             // a batch calling the layer's own functions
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

// While a procedure's step runs: its database and owner, whose objects
// its statements use with the owner's rights.
class ChainScope {
public:
  ChainScope(CS_CONNECTION *con, const Frame &f)
      : con_(con), database_(con->chainDatabase), owner_(con->chainOwner) {
    con->chainDatabase = f.home;
    con->chainOwner = f.owner;
  }
  ~ChainScope() {
    con_->chainDatabase = database_;
    con_->chainOwner = owner_;
  }
  ChainScope(const ChainScope &) = delete;
  ChainScope &operator=(const ChainScope &) = delete;

private:
  CS_CONNECTION *con_;
  std::string database_;
  int owner_;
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

// v as a value of the declared type: what an INSERT stores in a nullable
// column of that type (a text cut to its length, a date text in its
// stored form, a number checked against the type's range and scale), by
// the layer's conversion of stored values. False after the server message
// of a value the type does not take.
bool fitVariable(CS_CONNECTION *con, const std::string &type, CS_INT ut, Value &v) {
  if (v.kind == Value::Null) return true;
  // The column's affinity first: a number into a character type becomes
  // its text, an integer into a float type a float.
  bool text = ut == 1 || ut == 2 || ut == 18 || ut == 19 || ut == 24 || ut == 25;
  bool real = ut == 8 || ut == 23;
  if (text && v.kind == Value::Int) {
    v.s = std::to_string(v.i);
    v.kind = Value::Text;
  } else if (text && v.kind == Value::Real) {
    char buf[40];
    sqlite3_snprintf(sizeof buf, buf, "%!.15g", v.r);
    v.s = buf;
    v.kind = Value::Text;
  } else if (real && v.kind == Value::Int) {
    v.r = static_cast<double>(v.i);
    v.kind = Value::Real;
  } else if (v.kind == Value::Date) {
    v.s = dbc::canonicalText(v.dt);
    v.kind = Value::Text;
  }
  ConExtra &cx = conExtra(con);
  sqlite3 *db = con->db().handle();
  bool saved = con->internal;
  con->internal = true;
  if (!cx.fit.isPrepared() || cx.fitDb != db) {
    cx.fitDb = nullptr;
    if (!cx.fit.prepare(db, "SELECT tsql_fit(?1, ?2)").ok()) {
      con->internal = saved;
      serverMessage(con, ServerCannotRun, {});
      return false;
    }
    cx.fitDb = db;
  }
  dbc::Statement &st = cx.fit;
  switch (v.kind) {
  case Value::Int: st.bindInt(1, v.i); break;
  case Value::Real: st.bindReal(1, v.r); break;
  case Value::Blob: st.bindBlob(1, v.s); break;
  default: st.bindText(1, v.s); break;
  }
  st.bindText(2, type);
  int rc = st.step();
  con->internal = saved;
  if (rc != SQLITE_ROW) {
    dbc::Error e = errorOf(db);
    st.reset();
    st.clearBindings();
    sqliteMessage(con, e);
    return false;
  }
  v = columnValue(st, 0);
  st.reset();
  st.clearBindings();
  if ((ut == 11 || ut == 21) && v.kind == Value::Text) {
    // A money column's text: a number while an integer or a double holds
    // it, so that it compares and computes as one; beyond, its exact text.
    if (std::optional<dbc::Decimal> d = dbc::Decimal::parse(v.s)) {
      std::optional<int64_t> whole = d->unscaled(0);
      if (whole && dbc::Decimal::fromInt(*whole) == *d) {
        v.i = *whole;
        v.kind = Value::Int;
      } else if (dbc::Decimal::fromDouble(d->toDouble()) == *d) {
        v.r = d->toDouble();
        v.kind = Value::Real;
      }
    }
  }
  return true;
}

// Gives variable p of f the value v as its declared type takes it; false
// after a server message.
bool assign(CS_CONNECTION *con, Frame &f, Param &p, Value v) {
  size_t k = static_cast<size_t>(&p - f.vars.data());
  if (!fitVariable(con, f.declared[k].second, f.usertype[k], v)) return false;
  p.value = std::move(v);
  p.hasValue = true;
  p.isNull = p.value.kind == Value::Null;
  return true;
}

bool addVariable(CS_CONNECTION *con, Frame &f, const std::string &name, const std::string &type,
                 Value v = {}) {
  tsql::ColumnType ct;
  tsql::columnType(type, true, ct);
  Param p;
  p.name = name;
  p.hasValue = true;
  p.isNull = true;
  p.fmt.datatype = CS_CHAR_TYPE;
  f.vars.push_back(p);
  f.usertype.push_back(ct.usertype);
  f.declared.emplace_back(AsciiLower(name), type);
  return assign(con, f, f.vars.back(), std::move(v));
}

// While a statement of f compiles: f's variables' declared types, and its
// money variables, which its rewriting reads as money values (see
// CS_CONNECTION::moneyVariables).
struct VariableTypes {
  CS_CONNECTION *con;
  VariableTypes(CS_CONNECTION *c, const Frame &f) : con(c) {
    con->variableTypes = &f.declared;
    for (size_t v = 0; v < f.vars.size(); v++)
      if (f.usertype[v] == 11 || f.usertype[v] == 21)
        con->moneyVariables.insert(AsciiLower(f.vars[v].name));
  }
  ~VariableTypes() {
    con->moneyVariables.clear();
    con->variableTypes = nullptr;
  }
  VariableTypes(const VariableTypes &) = delete;
  VariableTypes &operator=(const VariableTypes &) = delete;
};

// Compiles sql for instruction pc of f on the session's current database,
// reusing what an earlier round compiled; binds the frame's variables.
// Null after a server message.
dbc::Statement *compiled(CS_COMMAND *cmd, Frame &f, const std::string &sql) {
  CS_CONNECTION *con = cmd->con;
  size_t k = f.pc - 1;
  if (f.cache.size() < f.code->size()) {
    f.cache.resize(f.code->size());
    f.cacheDb.resize(f.code->size(), nullptr);
  }
  dbc::Statement &st = f.cache[k];
  // Texts with session values are written anew each time.
  bool keep = sql.find("@@") == std::string::npos;
  if (!keep || !st.isPrepared() || f.cacheDb[k] != con->db().handle()) {
    VariableTypes types(con, f);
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
    statementMessage(cmd->con, st->handle());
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
                                const std::vector<Param> &args, const Frame *caller) {
  std::string database = c.database, home;
  std::string text = findProcedure(con, c, home);
  if (text.empty()) {
    serverMessage(con, ServerNoProcedure, {c.name});
    return nullptr;
  }
  // Every user runs the layer's own procedures (whatever a namesake of
  // theirs that sybsystemprocs holds may be).
  const bool own = home == "sybsystemprocs" && text == builtinProcedure(c);
  int owner = 1;
  if (!own && !mayExecute(con, home, c.name, caller ? caller->home : std::string(),
                          caller ? caller->owner : -1, owner))
    return nullptr;
  auto f = std::make_unique<Frame>();
  f->home = home;
  f->owner = owner;
  // A procedure runs in the database named, else in the caller's.
  f->database = database.empty() ? con->current : database;
  std::string why;
  Program body;
  if (!parseCreate(text, f->def, why) || !Compiler(f->def.body, true).compile(body, why)) {
    serverMessage(con, ServerProcedureDamaged, {c.name});
    return nullptr;
  }
  f->code = std::make_shared<const Program>(std::move(body));
  const std::vector<ProcParam> &params = f->def.params;
  std::vector<bool> given(params.size(), false);
  for (const ProcParam &p : params)
    if (!addVariable(con, *f, p.name, p.type, p.defaultValue)) return nullptr;
  size_t position = 0;
  for (const Param &a : args) {
    size_t k = params.size();
    if (!a.name.empty()) {
      for (k = 0; k < params.size(); k++)
        if (eqWord(params[k].name, a.name.c_str())) break;
      if (k == params.size()) {
        serverMessage(con, ServerNotAParameter, {a.name, c.name});
        return nullptr;
      }
    } else {
      k = position++;
      if (k >= params.size()) {
        serverMessage(con, ServerTooManyArguments, {c.name});
        return nullptr;
      }
    }
    f->vars[k].fmt = a.fmt;
    if (!assign(con, *f, f->vars[k], a.hasValue && !a.isNull ? a.value : Value{})) return nullptr;
    given[k] = true;
  }
  for (size_t k = 0; k < params.size(); k++)
    if (!given[k] && !params[k].hasDefault && !params[k].output) {
      serverMessage(con, ServerMissingParameter, {c.name, params[k].name});
      return nullptr;
    }
  return f;
}

// EXEC from a running frame: the called frame, pushed.
bool startExec(CS_COMMAND *cmd, ProcRun &run, Frame &caller, std::shared_ptr<ExecCall> call) {
  CS_CONNECTION *con = cmd->con;
  if (run.frames.size() > MaxNesting) {
    serverMessage(con, ServerNestingLimit, {std::to_string(MaxNesting)});
    return false;
  }
  CallName c;
  if (!parseCallName(call->name, c)) {
    serverMessage(con, ServerNoProcedure, {call->name});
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
        serverMessage(con, ServerUndeclared, {a.var});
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
    serverMessage(con, ServerUndeclared, {call->statusVar});
    return false;
  }
  std::unique_ptr<Frame> f = makeCall(con, c, args, &caller);
  if (!f) return false;
  f->nested = !caller.batch;
  f->call = call;
  run.frames.push_back(std::move(f));
  return true;
}

// The OUTPUT parameters and the status of a finished call, into the
// caller's variables; false after a server message.
bool returnToCaller(CS_CONNECTION *con, Frame &done, Frame &caller) {
  if (!done.call) return true;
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
    if (Param *v = variable(caller, a.var))
      if (!assign(con, caller, *v, done.vars[k].value)) return false;
  }
  if (!done.call->statusVar.empty())
    if (Param *v = variable(caller, done.call->statusVar)) {
      Value s;
      s.kind = Value::Int;
      s.i = done.status;
      if (!assign(con, caller, *v, s)) return false;
    }
  return true;
}

// Runs a body statement: a row result (its type), or 0 when it gave none.
CS_INT bodyStatement(CS_COMMAND *cmd, Frame &f, const std::string &stmt) {
  CS_CONNECTION *con = cmd->con;
  VariableTypes types(con, f);
  dbc::Error e = prepareClient(con, cmd->st, withSessionValues(con, stmt), nullptr);
  if (!e.ok()) return failed(cmd, e);
  if (!bindParams(cmd, cmd->st, f.vars, false)) return failed(cmd);
  int rc = cmd->st.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    int64_t changes = 0;
    auto bind = [&](dbc::Statement &st) {
      return bindParams(cmd, st, f.vars, false) ? SQLITE_OK : SQLITE_ERROR;
    };
    if (!rerunKeysAtEnd(con, cmd->st.handle(), bind, changes)) return failed(cmd);
    con->lastRowCount = static_cast<CS_INT>(changes);
    cmd->st.finalize();
    return 0;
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
  case Ins::Simple: {
    if (!f.batch) return bodyStatement(cmd, f, in.text);
    VariableTypes types(cmd->con, f);
    return batchStatement(cmd, in.text);
  }
  case Ins::Assign: {
    std::string query;
    std::vector<std::string> vars;
    if (!splitAssignment(in.text, query, vars)) {
      serverMessage(con, ServerSyntax, {in.text.substr(0, 40)});
      return failed(cmd);
    }
    for (const std::string &v : vars)
      if (!variable(f, v)) {
        serverMessage(con, ServerUndeclared, {v});
        return failed(cmd);
      }
    dbc::Statement *st = compiled(cmd, f, query);
    if (!st) return failed(cmd);
    // The last row's values are the variables' values; @@rowcount counts
    // the rows read.
    int rc;
    CS_INT rows = 0;
    std::vector<Value> last;
    while ((rc = st->step()) == SQLITE_ROW) {
      rows++;
      last.clear();
      for (size_t k = 0; k < vars.size() && static_cast<int>(k) < st->columnCount(); k++)
        last.push_back(columnValue(*st, static_cast<int>(k)));
    }
    if (rc != SQLITE_DONE) {
      statementMessage(con, st->handle());
      st->reset();
      return failed(cmd);
    }
    st->reset();
    for (size_t k = 0; k < last.size(); k++)
      if (!assign(con, f, *variable(f, vars[k]), std::move(last[k]))) return failed(cmd);
    con->lastRowCount = rows;
    return 0;
  }
  case Ins::Declare: {
    std::vector<std::pair<std::string, std::string>> decl;
    std::string why;
    if (!parseDeclare(in.text, decl, why)) {
      serverMessage(con, ServerSyntaxText, {why});
      return failed(cmd);
    }
    for (auto &[name, type] : decl) {
      if (variable(f, name)) {
        // A DECLARE met again (in a loop) keeps the variable.
        if (f.rounds > 0) continue;
        serverMessage(con, ServerDeclared, {name});
        return failed(cmd);
      }
      addVariable(con, f, name, type);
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
      serverMessage(con, ServerLoopLimit, {std::to_string(MaxIterations)});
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
    std::vector<std::string> args;
    if (in.kind == Ins::Raise) {
      // RAISERROR number [,] text
      std::vector<dbc::Token> t = significant(expr);
      if (t.empty() || t[0].kind != dbc::Token::Number) {
        serverMessage(con, ServerSyntax, {"raiserror"});
        return failed(cmd);
      }
      number = std::atoi(std::string(t[0].text(expr)).c_str());
      size_t from = t.size() > 1 && t[1].text(expr) == "," ? 2 : 1;
      expr = from < t.size() ? expr.substr(t[from].pos) : "''";
      // The text, then its arguments: %n! in the text stands for the n-th.
      std::vector<dbc::Token> r = significant(expr);
      int depth = 0;
      size_t start = 0;
      for (const dbc::Token &x : r) {
        std::string_view s = x.text(expr);
        if (s == "(") depth++;
        if (s == ")") depth--;
        if (depth == 0 && s == ",") {
          args.push_back(expr.substr(start, x.pos - start));
          start = x.pos + 1;
        }
      }
      args.push_back(expr.substr(start));
      expr = args.front();
      args.erase(args.begin());
    }
    auto textOf = [](const Value &v) {
      return v.kind == Value::Int    ? std::to_string(v.i)
             : v.kind == Value::Real ? std::to_string(v.r)
             : v.kind == Value::Null ? std::string()
                                     : v.s;
    };
    Value v;
    std::vector<std::string> values;
    if (args.empty()) {
      if (!evaluate(cmd, f, "SELECT " + expr, v)) return failed(cmd);
    } else {
      // The text and its arguments in one statement (the instruction's).
      std::string sql = "SELECT " + expr;
      for (const std::string &a : args) sql += ", " + a;
      dbc::Statement *st = compiled(cmd, f, sql);
      if (!st) return failed(cmd);
      int rc = st->step();
      if (rc != SQLITE_ROW) {
        statementMessage(con, st->handle());
        st->reset();
        return failed(cmd);
      }
      v = columnValue(*st, 0);
      for (size_t k = 0; k < args.size(); k++)
        values.push_back(textOf(columnValue(*st, static_cast<int>(k + 1))));
      st->reset();
    }
    std::string text = textOf(v);
    if (!values.empty()) {
      std::string out;
      for (size_t i = 0; i < text.size(); i++) {
        size_t bang = text[i] == '%' ? text.find('!', i + 1) : std::string::npos;
        if (bang != std::string::npos && bang > i + 1 && bang - i <= 3 &&
            std::all_of(text.begin() + static_cast<long>(i) + 1,
                        text.begin() + static_cast<long>(bang),
                        [](char c) { return c >= '0' && c <= '9'; })) {
          size_t n = static_cast<size_t>(std::atoi(text.c_str() + i + 1));
          if (n >= 1 && n <= values.size()) out += values[n - 1];
          i = bang;
          continue;
        }
        out += text[i];
      }
      text = out;
    }
    if (in.kind == Ins::Print)
      serverMessage(con, 0, 0, text);
    else
      serverMessage(con, number, 16, text);
    // (A raised message ends nothing, whatever its number.)
    con->endsBatch = con->endsTransaction = false;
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

bool programGoesOn(CS_COMMAND *cmd) {
  return cmd->x && cmd->x->proc && !cmd->x->proc->frames.empty();
}

namespace {

// The run after an error that ends the batch, and the calls it made: the
// open transaction rolled back when the error ends it too.
void endRun(CS_CONNECTION *con, ProcRun &run) {
  if (con->endsTransaction && con->tranCount > 0) endTransaction(con, false);
  con->endsBatch = con->endsTransaction = false;
  run.frames.clear();
}

} // namespace

CS_INT nextProgramResult(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  ProcRun &run = *x.proc;
  CS_CONNECTION *con = cmd->con;
  // After a failing statement: @@rowcount is 0, and the batch goes on
  // unless the error ends it.
  auto afterFailure = [&] {
    con->lastRowCount = 0;
    if (con->endsBatch) endRun(con, run);
    return CS_CMD_FAIL;
  };
  while (!run.frames.empty()) {
    // (An error met while the last statement's rows were read ends the
    // batch here.)
    if (con->endsBatch) {
      endRun(con, run);
      return 0;
    }
    Frame &f = *run.frames.back();
    if (!f.why.empty()) { // a batch that does not compile fails at its first result
      serverMessage(con, ServerSyntaxText, {f.why});
      run.frames.clear();
      return failed(cmd);
    }
    if (!f.refused.ok()) { // nothing of such a batch runs
      dbc::Error e = f.refused;
      run.frames.clear();
      return failed(cmd, e);
    }
    DatabaseScope scope(con, f.database);
    if (!scope.ok()) {
      run.frames.clear();
      return failed(cmd);
    }
    ChainScope chain(con, f);
    if (!f.done && f.pc < f.code->size()) {
      const Instr &in = (*f.code)[f.pc++];
      if (in.kind != Ins::Declare && in.kind != Ins::Jump) {
        // @@error: the last statement's error, 0 when it raised none.
        if (!con->errorRaised) con->lastError = 0;
        con->errorRaised = false;
      }
      CS_INT t = step(cmd, run, f, in);
      if (t == CS_CMD_FAIL) return afterFailure();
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
    if (!run.frames.empty() && !returnToCaller(con, *ended, *run.frames.back())) {
      failed(cmd);
      return afterFailure();
    }
  }
  return 0;
}

// A client sends the same short batch again and again (a parameterised
// INSERT per row): the programs of the last few are kept by their text.
// A program depends on its text alone; those that call procedures are not
// kept.
struct BatchPrograms {
  static constexpr size_t MaxText = 4096, MaxKept = 8;
  std::vector<std::pair<std::string, std::shared_ptr<const Program>>> kept; // the most recent last
};

namespace {

bool compileBatch(CS_CONNECTION *con, const std::string &text, std::shared_ptr<const Program> &code,
                  std::string &why) {
  auto compile = [&](std::shared_ptr<const Program> &out) {
    Program p;
    if (!Compiler(tsql::withExec(text), false).compile(p, why)) return false;
    out = std::make_shared<const Program>(std::move(p));
    return true;
  };
  if (text.size() > BatchPrograms::MaxText) return compile(code);
  ConExtra &cx = conExtra(con);
  if (!cx.programs) cx.programs = std::make_shared<BatchPrograms>();
  auto &kept = cx.programs->kept;
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->first == text) {
      code = it->second;
      if (it + 1 != kept.end()) std::rotate(it, it + 1, kept.end());
      return true;
    }
  if (!compile(code)) return false;
  if (std::any_of(code->begin(), code->end(), [](const Instr &in) { return in.call != nullptr; }))
    return true;
  if (kept.size() >= BatchPrograms::MaxKept) kept.erase(kept.begin());
  kept.emplace_back(text, code);
  return true;
}

} // namespace

void startBatch(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  cmd->con->endsBatch = cmd->con->endsTransaction = false;
  x.proc = std::make_shared<ProcRun>();
  auto f = std::make_unique<Frame>();
  f->batch = true;
  f->refused = internalFunctionCall(cmd->text);
  if (!f->refused.ok() || !compileBatch(cmd->con, cmd->text, f->code, f->why))
    f->code = noProgram();
  x.proc->frames.push_back(std::move(f));
}

bool sendRpc(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  cmd->con->endsBatch = cmd->con->endsTransaction = false;
  CallName c;
  x.proc.reset();
  if (!parseCallName(cmd->text, c)) {
    serverMessage(cmd->con, ServerNoProcedure, {cmd->text});
    x.pending.push_back(Pending::Fail);
    return true;
  }
  std::unique_ptr<Frame> f = makeCall(cmd->con, c, x.params, nullptr);
  if (!f) {
    x.pending.push_back(Pending::Fail);
    return true;
  }
  x.proc = std::make_shared<ProcRun>();
  x.proc->frames.push_back(std::move(f));
  return true;
}

} // namespace ct
