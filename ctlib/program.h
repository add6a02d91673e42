// The programs of language batches and procedure bodies, shared by the
// procedure store (procedures.cpp), the compiler (compiler.cpp) and the
// runner (runner.cpp): a procedure's definition, the instructions a
// batch or a body compiles to, the compiler, and the helpers all three use.
#ifndef ZOR_CTLIB_TSQL_PROGRAM_H
#define ZOR_CTLIB_TSQL_PROGRAM_H

#include "ctextra.h"
#include "dialect/batch.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ct {

using tsql::significant;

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

// True when a is the word b, in any case.
bool eqWord(std::string_view a, const char *b);
// A literal's value at t[i]: a number, a quoted string or NULL; i past it.
bool literal(std::string_view sql, const std::vector<dbc::Token> &t, size_t &i, Value &v);
// The kind of a body statement: 0 refused, 1 rows or changes, 2 an
// assignment, 3 RETURN.
int statementKind(std::string_view stmt);
// "SELECT @a = x, @b = y FROM ..." as "SELECT x, y FROM ..." with the
// variables in order.
bool splitAssignment(const std::string &stmt, std::string &query, std::vector<std::string> &vars);
// Parses "create proc[edure] [owner.]name[;n] [(] params [)] [with
// recompile] as body". False with the reason.
bool parseCreate(const std::string &text, ProcDef &def, std::string &why);

// The name of a call: "[db.[owner.]]name[;n]".
struct CallName {
  std::string database, name;
  int number = 1;
};

bool parseCallName(std::string_view text, CallName &out);
// Reads the text of procedure name;number of database db. Empty when it is
// not there.
std::string procedureText(CS_CONNECTION *con, const std::string &db, const CallName &c);
// The text of a system procedure the layer gives itself (sp_help,
// sp_helpdb), one of sybsystemprocs'; empty for other names.
std::string builtinProcedure(const CallName &c);
// Whether name is master or sybsystemprocs, where the layer's own
// procedures come before any other of their names.
bool systemDatabase(std::string_view name);
// The text of the procedure a call names: in the database named, else in
// the current one, then in sybsystemprocs, then (an sp_... name) in
// master, the layer's own (sybsystemprocs') coming first there and in
// master; home is where it was found. Empty when none is.
std::string findProcedure(CS_CONNECTION *con, const CallName &c, std::string &home);
// Lists those system procedures as procedures of the database db (the
// server's sybsystemprocs, of id dbid), owned by dbo, so that the
// catalog shows them as it shows every procedure.
dbc::Error storeSystemProcedures(sqlite3 *db, int dbid);

// The statement's result: failed (after a message, or with a SQLite
// failure's), succeeded, or failed with a server message.
CS_INT failed(CS_COMMAND *cmd);
CS_INT failed(CS_COMMAND *cmd, const dbc::Error &e);
CS_INT succeeded(CS_COMMAND *cmd);
CS_INT fail(CS_COMMAND *cmd, int number, int severity, const std::string &text);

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

// s without its surrounding blanks and a trailing ';'.
std::string trimmed(std::string_view s);
// Reads "EXEC[UTE] [@status =] name[;n] [args]"; false with the reason.
bool parseExec(std::string_view piece, ExecCall &call, std::string &why);
// "@a int, @b varchar(10)": the names and their types.
bool parseDeclare(const std::string &text, std::vector<std::pair<std::string, std::string>> &out,
                  std::string &why);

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

} // namespace ct

#endif
