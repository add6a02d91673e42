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
// cannot run. Only dbo, and users granted CREATE PROCEDURE, make them (in
// tempdb every user). A call looks the procedure up in the database named,
// else the current one, then sybsystemprocs, then (sp_... names) master,
// the layer's own procedures (those of sybsystemprocs) coming first there
// and in master; takes its parameters by name or in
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
#include "dialect/batch.h"
#include "catalog/catalog.h"
#include "program.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

namespace ct {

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

namespace {

// sp_help: the objects of the current database; with a name, the object,
// its columns, its indexes and its foreign keys.
constexpr const char *SpHelp = R"(create procedure sp_help @objname varchar(92) = null as
if @objname is null
begin
  select name as Name, user_name(uid) as Owner,
    case rtrim(type) when 'U' then 'user table' when 'S' then 'system table'
      when 'V' then 'view' when 'P' then 'stored procedure' else type end as Object_type
    from sysobjects order by 3, 1
  return 0
end
if object_id(@objname) is null
begin
  raiserror 17461 'Object does not exist in this database.'
  return 1
end
select name as Name, user_name(uid) as Owner,
  case rtrim(type) when 'U' then 'user table' when 'S' then 'system table'
    when 'V' then 'view' when 'P' then 'stored procedure' else type end as Object_type,
  crdate as Create_date
  from sysobjects where id = object_id(@objname)
select c.name as Column_name, t.name as Type, c.length as Length, c.prec as Prec,
  c.scale as Scale, case when c.status & 8 = 8 then 1 else 0 end as Nulls,
  case when c.status & 128 = 128 then 1 else 0 end as "Identity"
  from syscolumns c, systypes t
  where c.id = object_id(@objname) and t.usertype = c.usertype order by c.colid
select name as index_name,
  case when status & 2 = 2 then 'unique' else 'nonunique' end
    + case when indid = 1 then ', clustered' else '' end as index_description,
  index_col(@objname, indid, 1)
    + case when index_col(@objname, indid, 2) is null then ''
      else ', ' + index_col(@objname, indid, 2) end
    + case when index_col(@objname, indid, 3) is null then ''
      else ', ' + index_col(@objname, indid, 3) end as index_keys
  from sysindexes where id = object_id(@objname) and indid > 0 order by indid
select 'foreign' as key_type, object_name(tableid) as object,
  object_name(reftabid) as related_object, keycnt as key_count
  from sysreferences where tableid = object_id(@objname) or reftabid = object_id(@objname)
return 0
)";

// sp_helpdb: the server's databases, or the one named.
constexpr const char *SpHelpdb = R"(create procedure sp_helpdb @dbname varchar(30) = null as
if @dbname is not null and db_id(@dbname) is null
begin
  raiserror 15010 'The specified database does not exist.'
  return 1
end
select name, case when suid = 1 then 'sa' end as owner, dbid, crdate as created
  from master..sysdatabases where @dbname is null or name = @dbname order by name
return 0
)";

// The table of procedure texts, made in a database with its first
// procedure.
std::string syscommentsTable(const std::string &schema) {
  return "CREATE TABLE IF NOT EXISTS " + schema +
         ".syscomments(id int NOT NULL, number smallint NOT NULL,"
         " colid smallint NOT NULL, texttype smallint NOT NULL,"
         " language smallint NOT NULL, text text NOT NULL)";
}

// Lists procedure def (its text text) in schema, owned by uid: its
// sysobjects row unless it has one (id not 0), its group's sysprocedures
// row, its parameters and its text.
dbc::Error storeProcedure(sqlite3 *db, const std::string &schema, int dbid, int uid,
                          const ProcDef &def, const std::string &text, int id) {
  dbc::Error e = dbc::exec(db, syscommentsTable(schema), {});
  if (e.ok() && id == 0) e = tsql::addObject(db, schema, dbid, def.name, "P ", uid, id);
  if (e.ok()) e = tsql::addProcedureRow(db, schema, id, def.number);
  for (size_t k = 0; e.ok() && k < def.params.size(); k++)
    e = tsql::addParameter(db, schema, id, def.number, static_cast<int>(k + 1), def.params[k].name,
                           def.params[k].type);
  if (e.ok())
    e = dbc::exec(db, "INSERT INTO " + schema + ".syscomments VALUES(?1, ?2, 1, 0, 0, ?3)",
                  {id, def.number, text});
  return e;
}

} // namespace

std::string builtinProcedure(const CallName &c) {
  if (c.number != 1) return {};
  if (strcasecmp(c.name.c_str(), "sp_help") == 0) return SpHelp;
  if (strcasecmp(c.name.c_str(), "sp_helpdb") == 0) return SpHelpdb;
  return {};
}

bool systemDatabase(std::string_view name) {
  std::string n(name);
  return strcasecmp(n.c_str(), "master") == 0 || strcasecmp(n.c_str(), "sybsystemprocs") == 0;
}

std::string findProcedure(CS_CONNECTION *con, const CallName &c, std::string &home) {
  const std::string builtin = builtinProcedure(c);
  std::string text;
  auto find = [&](const std::string &db) {
    if (text.empty()) text = procedureText(con, home = db, c);
  };
  auto findOwn = [&]() {
    if (text.empty() && !builtin.empty()) text = builtin, home = "sybsystemprocs";
  };
  if (!c.database.empty()) {
    if (strcasecmp(c.database.c_str(), "sybsystemprocs") == 0) findOwn();
    find(c.database);
  } else {
    if (systemDatabase(con->current)) findOwn();
    find(con->current);
    findOwn();
    find("sybsystemprocs");
    if (strncasecmp(c.name.c_str(), "sp_", 3) == 0) find("master");
  }
  return text;
}

dbc::Error storeSystemProcedures(sqlite3 *db, int dbid) {
  const char *main = sqlite3_db_name(db, 0);
  const std::string schema = main ? main : "main";
  dbc::Error e = dbc::exec(db, "BEGIN", {});
  for (const char *text : {SpHelp, SpHelpdb}) {
    ProcDef def;
    std::string why;
    if (e.ok() && !parseCreate(text, def, why)) e = {SQLITE_CORRUPT, why};
    if (e.ok()) e = storeProcedure(db, schema, dbid, 1, def, text, 0);
  }
  if (e.ok()) return dbc::exec(db, "COMMIT", {});
  dbc::exec(db, "ROLLBACK", {});
  return e;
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

CS_INT fail(CS_COMMAND *cmd, ServerMsg id, std::initializer_list<std::string_view> args) {
  serverMessage(cmd->con, id, args);
  return failed(cmd);
}

namespace {

// Runs one of the layer's own statements with values bound to its
// parameters 1, 2, ... in order.
template <typename... Values>
dbc::Error internal(CS_CONNECTION *con, const std::string &sql, const Values &...values) {
  bool saved = con->internal;
  con->internal = true;
  dbc::Statement st;
  dbc::Error e = st.prepare(con->db().handle(), sql);
  if (e.ok()) {
    st.bindAll(values...);
    if (st.step() != SQLITE_DONE) e = con->db().lastError();
  }
  con->internal = saved;
  return e;
}

// The id of object name in the current database, its type and its owner's
// uid and name; 0 when none.
int objectId(CS_CONNECTION *con, const std::string &name, std::string &type, int *uid = nullptr,
             std::string *owner = nullptr) {
  dbc::Statement st;
  if (!st.prepare(con->db().handle(), "SELECT o.id, rtrim(o.type), o.uid, u.name FROM " +
                                          con->current + ".sysobjects o LEFT JOIN " + con->current +
                                          ".sysusers u ON u.uid = o.uid WHERE o.name = ?1")
           .ok())
    return 0;
  st.bindText(1, name);
  if (st.step() != SQLITE_ROW) return 0;
  type = std::string(st.text(1));
  if (uid) *uid = static_cast<int>(st.integer(2));
  if (owner) *owner = std::string(st.text(3));
  return static_cast<int>(st.integer(0));
}

// Reads CREATE PROCEDURE text into def, checking that every statement of
// its body is one the layer runs and that every statement, condition and
// expression compiles (permissions are checked when it runs). False after
// a server message.
bool checkCreate(CS_CONNECTION *con, const std::string &text, ProcDef &def) {
  std::string why;
  auto refuse = [&](ServerMsg id, std::initializer_list<std::string_view> args) {
    serverMessage(con, id, args);
    return false;
  };
  if (!parseCreate(text, def, why)) return refuse(ServerSyntaxText, {why});
  if (def.body.empty()) return refuse(ServerSyntaxNoStatements, {def.name});
  if (!mayCreate(con, con->current, ActCreateProcedure)) return false;
  // The layer's own procedures are those of sybsystemprocs, found before
  // any other of their names there and in master.
  if (systemDatabase(con->current) && !builtinProcedure({"", def.name, 1}).empty())
    return refuse(ServerObjectExists, {def.name});
  struct Unchecked {
    CS_CONNECTION *con;
    bool saved;
    ~Unchecked() { con->rightsUnchecked = saved; }
  } unchecked{con, con->rightsUnchecked};
  con->rightsUnchecked = true;
  Program code;
  if (!Compiler(def.body, true).compile(code, why))
    return refuse(why.find("cannot be used") != std::string::npos ? ServerReservedWord
                                                                  : ServerSyntaxText,
                  {why});
  for (const Instr &in : code) {
    std::string query;
    std::vector<std::string> vars;
    std::vector<std::pair<std::string, std::string>> decl;
    CallName c;
    switch (in.kind) {
    case Ins::Simple: query = in.text; break;
    case Ins::Assign:
      if (!splitAssignment(in.text, query, vars))
        return refuse(ServerSyntax, {in.text.substr(0, 40)});
      break;
    case Ins::JumpIfNot: query = "SELECT CASE WHEN (" + in.text + ") THEN 1 ELSE 0 END"; break;
    case Ins::Return:
    case Ins::Print:
      if (!in.text.empty()) query = "SELECT " + in.text;
      break;
    case Ins::Declare:
      if (!parseDeclare(in.text, decl, why)) return refuse(ServerSyntaxText, {why});
      break;
    case Ins::Exec:
      if (!parseCallName(in.call->name, c)) return refuse(ServerSyntax, {in.call->name});
      break;
    default: break;
    }
    if (query.empty()) continue;
    dbc::Statement st;
    dbc::Error e = prepareClient(con, st, withSessionValues(con, query), nullptr);
    if (!e.ok()) {
      sqliteMessage(con, e);
      return false;
    }
  }
  return true;
}

CS_INT createProcedure(CS_COMMAND *cmd, const std::string &text) {
  CS_CONNECTION *con = cmd->con;
  ProcDef def;
  if (!checkCreate(con, text, def)) return failed(cmd);
  std::string type;
  int id = objectId(con, def.name, type);
  if (id != 0 && type != "P") return fail(cmd, ServerObjectExists, {def.name});
  sqlite3 *db = con->db().handle();
  if (id != 0) {
    dbc::Statement st;
    st.prepare(db, "SELECT count(*) FROM " + con->current +
                       ".sysprocedures WHERE id = ?1 AND number = ?2");
    st.bindInt(1, id);
    st.bindInt(2, def.number);
    if (st.step() == SQLITE_ROW && st.integer(0) > 0)
      return fail(cmd, ServerObjectExists, {def.name + ";" + std::to_string(def.number)});
  }
  const std::string &schema = con->current;
  bool saved = con->internal;
  con->internal = true;
  dbc::Error e = internalSavepoint(con, dbc::SavepointStep::Open, "zor_procedure");
  if (e.ok())
    e = storeProcedure(db, schema, syb::databaseId(con->dir.dir, schema),
                       tsql::userId(db, schema, con->user), def, text, id);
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
    std::string name(t[i].text(piece)), named;
    if (name == ",") continue;
    if (i + 2 < t.size() && t[i + 1].text(piece) == ".") { // owner.name
      named = name;
      i += 2;
      name = std::string(t[i].text(piece));
    }
    std::string type, owner;
    int uid = 0;
    int id = objectId(con, name, type, &uid, &owner);
    if (id == 0 || type != "P" || (!named.empty() && named != owner))
      return fail(cmd, ServerCannotDrop, {name});
    if (!mayDrop(con, uid)) return fail(cmd, ServerNotOwner, {"procedure", name});
    bool saved = con->internal;
    con->internal = true;
    dbc::Error e = tsql::removeObject(con->db().handle(), con->current, id);
    con->internal = saved;
    if (e.ok()) e = internal(con, "DELETE FROM " + con->current + ".syscomments WHERE id = ?1", id);
    if (!e.ok()) return failed(cmd, e);
  }
  return succeeded(cmd);
}

} // namespace

bool procedurePrepare(CS_CONNECTION *con, std::string_view text, bool &ok) {
  // (A system procedure's bare name begins a batch as its EXEC.)
  const std::string t = tsql::withExec(text);
  std::vector<dbc::Token> w = significant(t);
  if (w.size() < 2 || w[0].kind != dbc::Token::Word) return false;
  std::string_view w0 = w[0].text(t), w1 = w[1].text(t);
  bool proc = eqWord(w1, "proc") || eqWord(w1, "procedure");
  ok = true;
  if (eqWord(w0, "create") && proc) {
    ProcDef def;
    ok = checkCreate(con, t, def);
    return true;
  }
  if (eqWord(w0, "drop") && proc) return true;
  if (!eqWord(w0, "exec") && !eqWord(w0, "execute")) return false;
  ExecCall call;
  CallName c;
  std::string why, home;
  if (!parseExec(t, call, why)) {
    serverMessage(con, ServerSyntaxText, {why});
    ok = false;
  } else if (!parseCallName(call.name, c) || findProcedure(con, c, home).empty()) {
    serverMessage(con, ServerNoProcedure, {c.name.empty() ? call.name : c.name});
    ok = false;
  }
  return true;
}

bool procedureStatement(CS_COMMAND *cmd, std::string_view piece, CS_INT &result) {
  // (A first word other than CREATE or DROP is seen without reading the
  // whole text.)
  if (size_t p = piece.find_first_not_of(" \t\r\n");
      p != std::string_view::npos && std::isalpha(static_cast<unsigned char>(piece[p])) &&
      std::tolower(static_cast<unsigned char>(piece[p])) != 'c' &&
      std::tolower(static_cast<unsigned char>(piece[p])) != 'd')
    return false;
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

} // namespace ct
