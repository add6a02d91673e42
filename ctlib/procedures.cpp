// Stored procedures: CREATE PROCEDURE, DROP PROCEDURE, EXEC[UTE] in a
// batch and procedure calls (CS_RPC_CMD).
//
// A procedure "name[;n]" lives in the database it was created in: its row
// in sysobjects ('P '), one sysprocedures row per group number, its
// parameters in syscolumns in declaration order (number = group) and its
// text in syscomments. Its body is a list of SELECT, INSERT, UPDATE and
// DELETE statements over its @ parameters, "SELECT @v = expr, ..." to
// assign them, and RETURN [n]; any other statement kind is refused when the
// procedure is created, and every statement is compiled then, so that a
// call never stops half-way on a text the layer cannot run. A call looks
// the procedure up in the database named, else the current one, else
// sybsystemprocs; takes its parameters by name or in order, a missing one
// from its default; then gives each row result of the body, CS_PARAM_RESULT
// with the OUTPUT parameters, CS_STATUS_RESULT (the RETURN value, 0 by
// default) and CS_END_RESULTS, a CS_CMD_DONE after each result.
#include "ctextra.h"
#include "sybserver.h"
#include "tsql/batch.h"
#include "tsql/catalog.h"

#include <strings.h>

#include <cstdlib>

namespace ct {

namespace {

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
  std::vector<std::string> body; // its statements
};

bool eqWord(std::string_view a, const char *b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

std::vector<dbc::Token> significant(std::string_view sql) {
  std::vector<dbc::Token> out;
  for (const dbc::Token &t : dbc::tokenize(sql, tsql::tokenOptions()))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) out.push_back(t);
  return out;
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
  std::string body = text.substr(t[i].pos + t[i].len);
  for (auto [b, e] : tsql::splitBatch(body)) {
    // RETURN starts a statement of its own.
    std::string piece = body.substr(b, e - b);
    std::vector<dbc::Token> pt = significant(piece);
    size_t from = 0;
    int depth = 0;
    for (size_t k = 0; k < pt.size(); k++) {
      std::string_view x = pt[k].text(piece);
      if (x == "(")
        depth++;
      else if (x == ")")
        depth--;
      else if (depth == 0 && k > 0 && pt[k].kind == dbc::Token::Word && eqWord(x, "return")) {
        def.body.push_back(piece.substr(from, pt[k].pos - from));
        from = pt[k].pos;
      }
    }
    def.body.push_back(piece.substr(from));
  }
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

CS_INT fail(CS_COMMAND *cmd, int number, int severity, const std::string &text) {
  serverMessage(cmd->con, number, severity, text);
  cmd->phase = Phase::Failed;
  return CS_CMD_FAIL;
}

CS_INT createProcedure(CS_COMMAND *cmd, const std::string &text) {
  CS_CONNECTION *con = cmd->con;
  ProcDef def;
  std::string why;
  if (!parseCreate(text, def, why)) return fail(cmd, ServerSyntax, 15, why);
  if (def.body.empty())
    return fail(cmd, ServerSyntax, 15, "The procedure '" + def.name + "' has no statements.");
  // Every statement must be one the layer runs, and must compile.
  for (const std::string &stmt : def.body) {
    int kind = statementKind(stmt);
    std::string query = stmt;
    std::vector<std::string> vars;
    if (kind == 0)
      return fail(cmd, 156, 15,
                  "The statement '" + stmt.substr(0, 40) + "' cannot be used in a procedure here.");
    if (kind == 3) continue;
    if (kind == 2 && !splitAssignment(stmt, query, vars))
      return fail(cmd, ServerSyntax, 15, "Incorrect syntax near '" + stmt.substr(0, 40) + "'.");
    dbc::Statement st;
    dbc::Error e = prepareClient(con, st, withSessionValues(con, query), nullptr);
    if (!e.ok()) {
      sqliteMessage(con, e);
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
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
  if (!e.ok()) {
    sqliteMessage(con, e);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  cmd->rowCount = -1;
  cmd->phase = Phase::Succeeded;
  return CS_CMD_SUCCEED;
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
    if (!e.ok()) {
      sqliteMessage(con, e);
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
  }
  cmd->rowCount = -1;
  cmd->phase = Phase::Succeeded;
  return CS_CMD_SUCCEED;
}

} // namespace

// A procedure being run by a command.
struct ProcRun {
  ProcDef def;
  std::vector<Param> vars; // the parameters' values, by name
  size_t next = 0;         // the next body statement
  int status = 0;
  bool bodyDone = false, paramsGiven = false, statusGiven = false;
};

namespace {

// Starts a call: the procedure found and its parameters set from args
// (named or in order). False after a server message.
bool startCall(CS_COMMAND *cmd, const CallName &c, const std::vector<Param> &args) {
  CS_CONNECTION *con = cmd->con;
  std::string text;
  if (!c.database.empty()) text = procedureText(con, c.database, c);
  if (text.empty() && c.database.empty()) text = procedureText(con, con->current, c);
  if (text.empty()) text = procedureText(con, "sybsystemprocs", c);
  if (text.empty()) {
    serverMessage(con, ServerNoObject, 16, "Stored procedure '" + c.name + "' not found.");
    return false;
  }
  auto run = std::make_shared<ProcRun>();
  std::string why;
  if (!parseCreate(text, run->def, why)) {
    serverMessage(con, ServerGeneral, 16, "The text of procedure '" + c.name + "' is damaged.");
    return false;
  }
  std::vector<bool> given(run->def.params.size(), false);
  for (const ProcParam &p : run->def.params) {
    Param v;
    v.name = p.name;
    v.hasValue = true;
    v.value = p.defaultValue;
    v.isNull = v.value.kind == Value::Null;
    v.fmt.datatype = CS_CHAR_TYPE;
    run->vars.push_back(v);
  }
  size_t position = 0;
  for (const Param &a : args) {
    size_t k = run->def.params.size();
    if (!a.name.empty()) {
      for (k = 0; k < run->def.params.size(); k++)
        if (eqWord(run->def.params[k].name, a.name.c_str())) break;
      if (k == run->def.params.size()) {
        serverMessage(con, 8145, 16, a.name + " is not a parameter for procedure " + c.name + ".");
        return false;
      }
    } else {
      k = position++;
      if (k >= run->def.params.size()) {
        serverMessage(con, 8144, 16, "Procedure " + c.name + " has too many arguments specified.");
        return false;
      }
    }
    Param v = a;
    v.name = run->def.params[k].name;
    if (!v.hasValue) {
      v.hasValue = true;
      v.isNull = true;
    }
    run->vars[k] = v;
    given[k] = true;
  }
  for (size_t k = 0; k < run->def.params.size(); k++)
    if (!given[k] && !run->def.params[k].hasDefault && !run->def.params[k].output) {
      serverMessage(con, 201, 16,
                    "Procedure " + c.name + " expects parameter " + run->def.params[k].name +
                        ", which was not supplied.");
      return false;
    }
  cmdExtra(cmd).proc = run;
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
  if (!e.ok()) {
    sqliteMessage(cmd->con, e);
    cmd->phase = Phase::Failed;
    return CS_CMD_FAIL;
  }
  for (size_t k = 0; k < values.size(); k++)
    bindParamValue(cmd->st, static_cast<int>(k + 1), values[k]);
  cmd->haveRow = cmd->st.step() == SQLITE_ROW;
  cmd->needStep = false;
  cmd->rowsRead = 0;
  cmd->hiddenCols = 0;
  cmd->cols.clear();
  for (int i = 0; i < cmd->st.columnCount(); i++) cmd->cols.push_back(describeColumn(cmd, i));
  cmd->binds.assign(cmd->cols.size(), Binding{});
  cmd->phase = Phase::Rows;
  return type;
}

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

Param *variable(ProcRun &run, std::string_view name) {
  for (Param &p : run.vars)
    if (eqWord(p.name, std::string(name).c_str())) return &p;
  return nullptr;
}

} // namespace

CS_INT nextProcedureResult(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  ProcRun &run = *x.proc;
  CS_CONNECTION *con = cmd->con;
  while (!run.bodyDone) {
    if (run.next >= run.def.body.size()) {
      run.bodyDone = true;
      break;
    }
    const std::string stmt = run.def.body[run.next++];
    int kind = statementKind(stmt);
    std::string query = stmt;
    std::vector<std::string> vars;
    if (kind == 2) splitAssignment(stmt, query, vars);
    if (kind == 3) {
      std::vector<dbc::Token> t = significant(stmt);
      run.bodyDone = true;
      if (t.size() <= 1) break;
      query = "SELECT " + stmt.substr(t[1].pos);
    }
    dbc::Error e = prepareClient(con, cmd->st, withSessionValues(con, query), nullptr);
    if (!e.ok()) {
      sqliteMessage(con, e);
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    if (!bindParams(cmd, cmd->st, run.vars, false)) {
      cmd->st.finalize();
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    int rc = cmd->st.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      sqliteMessage(con, errorOf(sqlite3_db_handle(cmd->st.handle())));
      cmd->st.finalize();
      cmd->phase = Phase::Failed;
      return CS_CMD_FAIL;
    }
    if (kind == 3) {
      run.status = rc == SQLITE_ROW ? static_cast<int>(cmd->st.integer(0)) : 0;
      cmd->st.finalize();
      break;
    }
    if (kind == 2) {
      // The last row's values are the variables' values.
      while (rc == SQLITE_ROW) {
        for (size_t k = 0; k < vars.size() && static_cast<int>(k) < cmd->st.columnCount(); k++)
          if (Param *p = variable(run, vars[k])) {
            p->value = columnValue(cmd->st, static_cast<int>(k));
            p->hasValue = true;
            p->isNull = p->value.kind == Value::Null;
          }
        rc = cmd->st.step();
      }
      cmd->st.finalize();
      continue;
    }
    if (cmd->st.columnCount() > 0) {
      cmd->haveRow = rc == SQLITE_ROW;
      cmd->needStep = false;
      cmd->rowsRead = 0;
      cmd->hiddenCols = 0;
      cmd->cols.clear();
      for (int i = 0; i < cmd->st.columnCount(); i++) cmd->cols.push_back(describeColumn(cmd, i));
      cmd->binds.assign(cmd->cols.size(), Binding{});
      cmd->phase = Phase::Rows;
      return CS_ROW_RESULT;
    }
    while (rc == SQLITE_ROW) rc = cmd->st.step();
    con->lastRowCount = sqlite3_changes(sqlite3_db_handle(cmd->st.handle()));
    cmd->st.finalize();
  }
  if (!run.paramsGiven) {
    run.paramsGiven = true;
    std::vector<Param> outputs;
    for (size_t k = 0; k < run.def.params.size(); k++)
      if (run.def.params[k].output) outputs.push_back(run.vars[k]);
    if (!outputs.empty()) return valuesResult(cmd, outputs, CS_PARAM_RESULT);
  }
  if (!run.statusGiven) {
    run.statusGiven = true;
    Param p;
    p.hasValue = true;
    p.value.kind = Value::Int;
    p.value.i = run.status;
    return valuesResult(cmd, {p}, CS_STATUS_RESULT);
  }
  return 0;
}

bool procedureStatement(CS_COMMAND *cmd, std::string_view piece, CS_INT &result) {
  std::vector<dbc::Token> t = significant(piece);
  if (t.size() < 2 || t[0].kind != dbc::Token::Word) return false;
  std::string_view w0 = t[0].text(piece), w1 = t[1].text(piece);
  bool proc = eqWord(w1, "proc") || eqWord(w1, "procedure");
  if (eqWord(w0, "create") && proc) {
    // The procedure takes the rest of the batch.
    size_t at = static_cast<size_t>(piece.data() - cmd->text.data());
    cmd->nextPiece = cmd->pieces.size();
    result = createProcedure(cmd, cmd->text.substr(at));
    return true;
  }
  if (eqWord(w0, "drop") && proc) {
    result = dropProcedure(cmd, piece);
    return true;
  }
  if (!eqWord(w0, "exec") && !eqWord(w0, "execute")) return false;
  // EXEC name[;n] [@p =] value [output], ...: read from the batch's text,
  // since the batch ends a statement at the ";" of a group number.
  size_t at = static_cast<size_t>(piece.data() - cmd->text.data());
  piece = std::string_view(cmd->text).substr(at);
  t = significant(piece);
  size_t i = 1;
  std::string name;
  // [db.[owner].]name[;n]: a part follows only a "." and the number a ";".
  bool wantPart = true;
  while (i < t.size()) {
    std::string_view x = t[i].text(piece);
    bool part = t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name;
    if (wantPart && part) {
      wantPart = false;
    } else if (x == ".") {
      wantPart = true;
    } else if (x == ";" && !wantPart && i + 1 < t.size() && t[i + 1].kind == dbc::Token::Number) {
      name += x;
      name += t[i + 1].text(piece);
      i += 2;
      break;
    } else {
      break;
    }
    name += x;
    i++;
  }
  CallName c;
  if (name.empty() || !parseCallName(name, c)) {
    result = fail(cmd, ServerSyntax, 15, "Incorrect syntax near 'exec'.");
    return true;
  }
  std::vector<Param> args;
  while (i < t.size() && (t[i].kind == dbc::Token::Variable || t[i].kind == dbc::Token::Number ||
                          t[i].kind == dbc::Token::String || t[i].text(piece) == "-" ||
                          eqWord(t[i].text(piece), "null"))) {
    Param a;
    if (t[i].kind == dbc::Token::Variable && i + 1 < t.size() && t[i + 1].text(piece) == "=") {
      a.name = std::string(t[i].text(piece));
      i += 2;
    }
    if (!literal(piece, t, i, a.value)) {
      result =
          fail(cmd, ServerSyntax, 15,
               "Incorrect syntax near '" +
                   std::string(i < t.size() ? t[i].text(piece) : std::string_view(name)) + "'.");
      return true;
    }
    a.hasValue = true;
    a.isNull = a.value.kind == Value::Null;
    if (i < t.size() && (eqWord(t[i].text(piece), "output") || eqWord(t[i].text(piece), "out")))
      i++;
    args.push_back(a);
    if (i < t.size() && t[i].text(piece) == ",")
      i++;
    else
      break;
  }
  // The statement ends after its last argument; the batch goes on after it.
  size_t end = i < t.size() ? t[i].pos : piece.size();
  if (i < t.size() && t[i].text(piece) == ";") end = t[i].pos + 1;
  cmd->nextPiece--;
  while (cmd->nextPiece < cmd->pieces.size() && cmd->pieces[cmd->nextPiece].first < at + end)
    cmd->nextPiece++;
  if (!startCall(cmd, c, args)) {
    cmd->phase = Phase::Failed;
    result = CS_CMD_FAIL;
    return true;
  }
  CmdExtra &x = cmdExtra(cmd);
  x.op = Op::Rpc;
  x.resumeBatch = true;
  result = nextProcedureResult(cmd);
  return true;
}

bool sendRpc(CS_COMMAND *cmd) {
  CmdExtra &x = cmdExtra(cmd);
  CallName c;
  x.resumeBatch = false;
  x.proc.reset();
  if (!parseCallName(cmd->text, c)) {
    serverMessage(cmd->con, ServerNoObject, 16, "Stored procedure '" + cmd->text + "' not found.");
    x.pending.push_back(Pending::Fail);
    return true;
  }
  if (!startCall(cmd, c, x.params)) x.pending.push_back(Pending::Fail);
  return true;
}

} // namespace ct
