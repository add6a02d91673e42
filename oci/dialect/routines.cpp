// Stored procedures and functions: the least PL/SQL that procedure calls
// need. A procedure's body is a list of INSERT, UPDATE, DELETE, SAVEPOINT
// and ROLLBACK TO statements (NULL; does nothing), whose marks are the
// caller's transaction's; a function's body is one RETURN of an
// expression. Arguments are IN only and are values inside the body.
//
// CREATE compiles the text: every statement of the body is adapted, in the
// owner's schema, before the dictionary keeps the text (source$), so what
// cannot run is refused then (ORA-06550), never at a call. A call block
// "BEGIN p(args); ... END;" becomes a query of ora_call() per call, and a
// function named in an expression becomes ora_fcall(): both read the text
// back, check the caller's right to execute it, and run its statements
// with the owner's rights on the same connection, so they share the
// caller's transaction.
#include "adapt_int.h"
#include "dbtokens.h"
#include "oraerror.h"

#include <algorithm>

namespace oradict {

namespace {

// Oracle's number of the EXECUTE privilege in objauth$.
constexpr int PrivExecute = 12;
// Procedures and functions calling one another, one inside the other.
constexpr int MaxCallDepth = 50;
// Counts the FnCall frames active on this thread. It is raised before a body runs and lowered by
// the Leave guard on every later return, so a routine reaching itself through ora_fcall stops with
// ErrRecursive once MaxCallDepth frames are open.
thread_local int callDepth = 0;

// The zero-based argument k becomes the marker ":ZA" with k+1 appended, so the second argument
// (k=1) is :ZA2. FnCall looks up the same text with sqlite3_bind_parameter_index, so both sides
// must build it here.
std::string ArgMarker(size_t k) { return ":ZA" + std::to_string(k + 1); }

// Puts the PLS text, after a newline, into detail when detail is not null, and returns ErrPlsql so
// callers can return the result directly.
int Pls(std::string *detail, const std::string &text) {
  if (detail) *detail = "\n" + text;
  return ora::ErrPlsql;
}

// The argument names of a body become its markers, except where they
// qualify or are qualified.
void MarkArguments(Seq &s, const std::vector<RoutineArg> &args) {
  // Recurses into parenthesized groups, so arguments inside calls, lists and subqueries are marked
  // too.
  for (size_t i = 0; i < s.size(); ++i) {
    Node &n = s[i];
    if (n.group) {
      MarkArguments(n.kids, args);
      continue;
    }
    if (!IsIdent(n)) continue;
    // For an argument x in "t.x = x", the qualified t and t.x are left alone and only the bare x
    // becomes its marker.
    if ((i > 0 && IsOp(s[i - 1], ".")) || (i + 1 < s.size() && IsOp(s[i + 1], "."))) continue;
    std::string name = IdentName(n);
    // The first matching argument wins; ParseRoutine refuses duplicate names, so at most one can
    // match.
    for (size_t k = 0; k < args.size(); ++k)
      if (args[k].name == name) {
        n.tok.kind = TokKind::Param;
        n.tok.text = ArgMarker(k);
        break;
      }
  }
}

// Reads the parts of one argument: name [IN] type.
int ReadArgument(const Seq &a, RoutineArg *out, std::string *detail) {
  // An empty piece, or one that does not start with an identifier, is refused.
  if (a.empty() || !IsIdent(a[0])) return Pls(detail, "PLS-00103: Encountered an argument list");
  out->name = IdentName(a[0]);
  size_t i = 1;
  // IN is optional; "a IN OUT NUMBER" reaches OUT after IN and is refused, as is NOCOPY.
  if (i < a.size() && IsWord(a[i], "IN")) ++i;
  if (i < a.size() && (IsWord(a[i], "OUT") || IsWord(a[i], "NOCOPY")))
    return Pls(detail, "PLS-00103: Encountered the symbol \"" + a[i].tok.text +
                           "\": only IN arguments are available");
  if (i >= a.size()) return Pls(detail, "PLS-00103: Encountered the symbol \")\"");
  // The type is every remaining token rendered, so "a IN VARCHAR2(10)" keeps VARCHAR2(10) with its
  // group.
  out->type = Render(Seq(a.begin() + static_cast<long>(i), a.end()));
  // Defaults are refused both when written ":=" (found in the rendered type) and when DEFAULT
  // appears anywhere in the type part.
  if (out->type.find(":=") != std::string::npos || IsWord(a.back(), "DEFAULT") ||
      std::any_of(a.begin() + static_cast<long>(i), a.end(),
                  [](const Node &n) { return IsWord(n, "DEFAULT"); }))
    return Pls(detail, "PLS-00103: argument defaults are not available");
  return 0;
}

} // namespace

// Resets r first, then walks the tokens in a fixed order: the keyword, [owner.]name, an optional
// argument group, RETURN type for a function, IS or AS, BEGIN, the statements, and END [name] [;].
// The same parse checks CREATE text and reparses the source$ text at every call.
int ParseRoutine(std::string_view text, Routine *r, std::string *detail) {
  *r = Routine();
  Seq s;
  if (int rc = Lex(text, &s)) return rc;
  size_t i = 0;
  if (s.empty() || !(IsWord(s[0], "PROCEDURE") || IsWord(s[0], "FUNCTION")))
    return Pls(detail, "PLS-00103: Encountered the end of the input");
  r->function = IsWord(s[0], "FUNCTION");
  ++i;
  if (i >= s.size() || !IsIdent(s[i])) return Pls(detail, "PLS-00103: a name is expected");
  r->name = IdentName(s[i++]);
  // In "owner.name" the first identifier is taken as the owner.
  if (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1])) {
    r->owner = r->name;
    r->name = IdentName(s[i + 1]);
    i += 2;
  }
  // Only the routine's name is held to 30 characters; the owner part is not checked here.
  if (r->name.size() > 30) return Pls(detail, "PLS-00114: identifier '" + r->name + "' too long");
  // Only a group right after the name is read as the argument list; a routine written without
  // parentheses has none.
  if (i < s.size() && s[i].group) {
    for (const Seq &a : SplitTop(s[i].kids, ",")) {
      RoutineArg arg;
      if (int rc = ReadArgument(a, &arg, detail)) return rc;
      for (const RoutineArg &b : r->args)
        if (b.name == arg.name)
          return Pls(detail, "PLS-00410: duplicate fields in RECORD,TABLE or argument list are "
                             "not permitted");
      r->args.push_back(std::move(arg));
    }
    ++i;
  }
  if (r->function) {
    if (i >= s.size() || !IsWord(s[i], "RETURN"))
      return Pls(detail, "PLS-00103: Encountered the symbol \"IS\" when expecting RETURN");
    // The return type is every token between RETURN and IS or AS, so "RETURN NUMBER IS" gives
    // NUMBER. With no IS or AS, i runs to the end and the check below refuses it.
    size_t b = ++i;
    while (i < s.size() && !IsWord(s[i], "IS") && !IsWord(s[i], "AS")) ++i;
    if (b == i) return Pls(detail, "PLS-00103: a return type is expected");
    r->returns = Render(Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(i)));
  }
  if (i >= s.size() || !(IsWord(s[i], "IS") || IsWord(s[i], "AS")))
    return Pls(detail, "PLS-00103: Encountered the end of the input when expecting IS");
  ++i;
  if (i >= s.size() || !IsWord(s[i], "BEGIN"))
    return Pls(detail, "PLS-00103: declarations are not available; BEGIN is expected");
  ++i;
  // Statements up to END, each ended by ';'.
  Seq cur;
  // END counts only at the start of a statement. An END inside one, such as a CASE ... END in an
  // UPDATE, stays part of that statement because cur is not empty.
  bool ended = false;
  for (; i < s.size(); ++i) {
    if (cur.empty() && IsWord(s[i], "END")) {
      ended = true;
      ++i;
      break;
    }
    if (!IsOp(s[i], ";")) {
      cur.push_back(s[i]);
      continue;
    }
    // An empty statement, as in ";;", is refused.
    if (cur.empty()) return Pls(detail, "PLS-00103: Encountered the symbol \";\"");
    if (r->function) {
      // A function allows one statement of RETURN followed by at least one token. RETURN is
      // dropped, so body keeps the bare expression, which callers wrap as SELECT expr FROM
      // SYS.DUAL.
      if (!r->body.empty() || !IsWord(cur[0], "RETURN") || cur.size() < 2)
        return Pls(detail, "PLS-00103: a function's body is one RETURN statement");
      cur.erase(cur.begin());
    } else if (IsWord(cur[0], "NULL") && cur.size() == 1) {
      cur.clear();
      continue;
    } else if (!IsWord(cur[0], "INSERT") && !IsWord(cur[0], "UPDATE") &&
               !IsWord(cur[0], "DELETE") && !IsWord(cur[0], "SAVEPOINT") &&
               !(IsWord(cur[0], "ROLLBACK") && cur.size() > 1 &&
                 (IsWord(cur[1], "TO") || IsWord(cur[1], "WORK")))) {
      return Pls(detail, "PLS-00103: Encountered the symbol \"" + AsciiUpper(RenderNode(cur[0])) +
                             "\": only INSERT, UPDATE, DELETE, SAVEPOINT and ROLLBACK TO "
                             "statements are available");
    }
    // Arguments are marked before rendering, so the kept statement holds :ZAn markers instead of
    // argument names.
    MarkArguments(cur, r->args);
    // Clears the first token's leading-space flag so the rendered statement starts with its
    // keyword.
    cur[0].tok.sp = false;
    r->body.push_back(Render(cur));
    cur.clear();
  }
  // Tokens left after the last ';' mean END never started a statement, as in "UPDATE t SET a = 1
  // END" with no semicolon.
  if (!ended || !cur.empty())
    return Pls(detail, "PLS-00103: Encountered the end of the input when expecting END");
  // After END, the routine's own name and a ';' may each follow once; anything else is refused.
  if (i < s.size() && IsIdent(s[i]) && IdentName(s[i]) == r->name) ++i;
  if (i < s.size() && IsOp(s[i], ";")) ++i;
  if (i < s.size())
    return Pls(detail, "PLS-00103: Encountered the symbol \"" + RenderNode(s[i]) + "\"");
  // A function whose BEGIN ... END holds no statement is refused.
  if (r->function && r->body.empty())
    return Pls(detail, "PLS-00503: RETURN <value> statement required for this return from "
                       "function");
  return 0;
}

// Only objects of type 7 or 8 owned by the named user match, and the first row found is used. One
// whose type equals ORA_OBJ_FUNCTION is a function. Owner and name are compared exactly as passed.
bool FindRoutine(sqlite3 *db, const std::string &owner, const std::string &name, RoutineRef *out) {
  dbc::Statement q(db,
                   "SELECT o.\"obj#\", o.type, u.\"user#\" FROM \"SYS.OBJ$\" o, \"SYS.USER$\" u "
                   "WHERE u.name = ?1 AND o.\"owner#\" = u.\"user#\" AND o.name = ?2 AND "
                   "o.type IN (7, 8)");
  q.bindAll(owner, name);
  if (!q.next()) return false;
  out->obj = q.integer(0);
  out->function = q.integer(1) == ORA_OBJ_FUNCTION;
  out->owner = owner;
  out->owner_uid = q.integer(2);
  out->name = name;
  return true;
}

// The owner and administrators may always execute. Anyone else needs an EXECUTE row in objauth$
// for the object, granted to the session user by name or to PUBLIC.
bool MayExecute(sqlite3 *db, const OraSession &ses, const RoutineRef &r) {
  if (ses.user == r.owner || OraIsAdmin(ses)) return true;
  dbc::Statement q(db, "SELECT 1 FROM \"SYS.OBJAUTH$\" a, \"SYS.USER$\" g WHERE a.\"obj#\" = ?1 "
                       "AND a.\"privilege#\" = ?2 AND a.\"grantee#\" = g.\"user#\" AND g.name IN "
                       "(?3, 'PUBLIC')");
  q.bindAll(r.obj, PrivExecute, ses.user);
  return q.next();
}

// The routine a call names ([owner.]name), that the session may execute:
// as for tables, an unqualified name is the session user's own.
static bool CallTarget(Ctx &c, const std::string &owner, const std::string &name, RoutineRef *r) {
  // An unqualified name is looked up only in the session user's schema, with no synonym or PUBLIC
  // lookup. A routine the session may not execute fails the same way as a missing one.
  return FindRoutine(c.db, owner.empty() ? c.ses->user : owner, name, r) &&
         MayExecute(c.db, *c.ses, *r);
}

// Adapts the statements of r (text from the PROCEDURE or FUNCTION keyword)
// as its owner would run them; 0 or ORA-06550 with the statement's error.
static int CompileBody(sqlite3 *db, const OraSession &ses, const std::string &owner,
                       const Routine &r, std::string *detail) {
  // A copy of the session under the owner's name and uid makes OraAdapt resolve unqualified names
  // and check rights as the owner, which is how FnCall later runs the body.
  OraSession as = ses;
  as.user = owner;
  dbc::Statement q(db, "SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = ?1");
  q.bindAll(owner);
  // An owner not found in user$ gets uid -1.
  as.uid = q.next() ? q.integer(0) : -1;
  for (const std::string &stmt : r.body) {
    // A function's expression is adapted as a one-row query, the same text FnCall builds.
    std::string text = r.function ? "SELECT " + stmt + " FROM SYS.DUAL" : stmt;
    OraAdapted a;
    std::string msg;
    int rc = OraAdapt(db, &as, text, &a, &msg);
    // Commands, DDL, COMMIT and plain ROLLBACK that adapt successfully are still refused, so
    // "ROLLBACK WORK" fails here unless it adapts to a rollback to a mark.
    if (!rc && (a.kind == OraKind::Command || a.kind == OraKind::Ddl ||
                a.kind == OraKind::Rollback || a.kind == OraKind::Commit))
      rc = ora::ErrInvalidSql;
    // Savepoint marks have no SQL to prepare; FnCall runs them through OraSavepoint and
    // OraRollbackTo. Every other statement is prepared, so unknown tables or columns fail now and
    // not at a call.
    if (!rc && a.kind != OraKind::Savepoint && a.kind != OraKind::RollbackTo) {
      // SQLite finds the names the adaptation leaves as written.
      dbc::Statement st;
      // The statement is only prepared, never stepped, so compiling changes no data; its argument
      // markers stay unbound.
      dbc::Error e = st.prepare(db, a.sql);
      if (!e.ok()) rc = ora::dictionaryError(e, &msg);
    }
    if (rc) {
      if (msg.empty()) msg = ora::errorMessage(rc);
      // The first failing statement stops the compile, and its message, prefixed "PL/SQL: ",
      // becomes the detail of ErrPlsql.
      return Pls(detail, "PL/SQL: " + msg);
    }
  }
  return 0;
}

// Returns false when the statement is not a routine CREATE or DROP, leaving it to the caller.
// Returns true when handled, either with an error set or with c.out holding the command.
bool AdaptRoutine(Ctx &c, Seq &s, std::string_view text) {
  size_t i = 1;
  bool replace = false;
  // OR REPLACE is read before the DROP branch but is only used by the create.
  if (i + 1 < s.size() && IsWord(s[i], "OR") && IsWord(s[i + 1], "REPLACE")) {
    replace = true;
    i += 2;
  }
  if (IsWord(s[0], "DROP")) {
    if (s.size() < 3 || !(IsWord(s[1], "PROCEDURE") || IsWord(s[1], "FUNCTION"))) return false;
    std::string owner, name;
    size_t at = 2;
    // A true result from OwnName ends the adaptation as handled, without building a command.
    if (OwnName(c, s, &at, &owner, &name)) return true;
    if (at < s.size() && IsOp(s[at], ";")) ++at;
    // Anything after the name other than a single ';' is ErrNotEnded.
    if (at != s.size()) return SetErr(c, ora::ErrNotEnded), true;
    c.out->kind = OraKind::Command;
    c.out->command = {.kind = OraCommandKind::DropRoutine,
                      .owner = owner,
                      .name = name,
                      .text = AsciiUpper(s[1].tok.text)};
    s.clear();
    return true;
  }
  if (i >= s.size() || !(IsWord(s[i], "PROCEDURE") || IsWord(s[i], "FUNCTION"))) return false;
  // The kept text starts at the PROCEDURE or FUNCTION keyword.
  size_t from = std::string_view::npos;
  // The kept text is cut from the raw statement at the first PROCEDURE or FUNCTION word, so
  // source$ keeps the user's spelling, spacing and comments rather than a rendering of tokens.
  for (const dbc::Token &t : dbc::tokenize(text, OracleTokens()))
    if (dbc::isWord(text, t, "PROCEDURE") || dbc::isWord(text, t, "FUNCTION")) {
      from = t.pos;
      break;
    }
  std::string source(text.substr(from));
  // Trailing blanks and line ends are dropped, so the stored text ends at its last character.
  while (!source.empty() && (source.back() == '\n' || source.back() == ' ' ||
                             source.back() == '\t' || source.back() == '\r'))
    source.pop_back();
  Routine r;
  std::string detail;
  // This is the same parse FnCall repeats on the stored text, so text accepted here parses again
  // at a call.
  int rc = ParseRoutine(source, &r, &detail);
  if (rc) return SetErr(c, rc, detail), true;
  std::string owner = r.owner.empty() ? c.ses->user : r.owner;
  // Creating in another user's schema needs an administrator.
  if (owner != c.ses->user && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges), true;
  if ((rc = CompileBody(c.db, *c.ses, owner, r, &detail))) return SetErr(c, rc, detail), true;
  c.out->kind = OraKind::Command;
  c.out->command = {.kind = OraCommandKind::CreateRoutine,
                    .replace = replace,
                    .owner = owner,
                    .name = r.name,
                    .text = source};
  s.clear();
  return true;
}

// Each "[owner.]name[(args)];" becomes one ora_call term of a single SELECT. For example, "BEGIN
// p(1); q; END;" becomes "SELECT ora_call(owner, 'p', 1), ora_call(owner, 'q') FROM SYS.DUAL",
// with owner and names quoted as literals.
int AdaptCallBlock(Ctx &c, const Seq &s) {
  auto unknown = [&](const std::string &name) {
    return SetErr(c, ora::ErrPlsql, "\nPLS-00201: identifier '" + name + "' must be declared");
  };
  if (IsWord(s[0], "DECLARE"))
    return SetErr(c, ora::ErrPlsql, "\nPLS-00103: declarations are not available");
  std::string select;
  size_t i = 1;
  bool ended = false;
  while (i < s.size()) {
    if (IsWord(s[i], "END")) {
      ended = true;
      ++i;
      break;
    }
    std::string owner, name;
    if (!IsIdent(s[i]))
      return SetErr(c, ora::ErrPlsql,
                    "\nPLS-00103: Encountered the symbol \"" + RenderNode(s[i]) + "\"");
    name = IdentName(s[i++]);
    if (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1])) {
      owner = name;
      name = IdentName(s[i + 1]);
      i += 2;
    }
    std::string shown = owner.empty() ? name : owner + "." + name;
    RoutineRef r;
    // The routine and the right to execute it are checked now; FnCall checks both again when the
    // query runs.
    if (!CallTarget(c, owner, name, &r)) return unknown(shown);
    // A function named as a statement is refused.
    if (r.function)
      return SetErr(c, ora::ErrPlsql,
                    "\nPLS-00221: '" + name + "' is not a procedure or is undefined");
    std::string call = "ora_call(" + QuoteLiteral(r.owner) + ", " + QuoteLiteral(r.name);
    if (i < s.size() && s[i].group) {
      // Arguments are rendered as written and adapted with the whole SELECT below, so they may be
      // any expression the dialect accepts.
      if (!s[i].kids.empty()) call += ", " + Render(s[i].kids);
      ++i;
    }
    call += ")";
    if (i >= s.size() || !IsOp(s[i], ";"))
      return SetErr(c, ora::ErrPlsql,
                    "\nPLS-00103: Encountered the end of the input when expecting \";\"");
    ++i;
    select += (select.empty() ? "SELECT " : ", ") + call;
  }
  // "BEGIN END;" has no call and is refused, as is a block missing END.
  if (!ended || select.empty())
    return SetErr(c, ora::ErrPlsql, "\nPLS-00103: Encountered the end of the input");
  if (i < s.size() && IsOp(s[i], ";")) ++i;
  if (i < s.size())
    return SetErr(c, ora::ErrPlsql,
                  "\nPLS-00103: Encountered the symbol \"" + RenderNode(s[i]) + "\"");
  select += " FROM SYS.DUAL";
  std::string msg;
  // The built SELECT goes through the normal adaptation; its error code and message are copied
  // into c.
  int rc = AdaptChecked(c.db, c.ses, select, c.out, &msg);
  if (rc) {
    c.err = rc;
    if (c.msg) *c.msg = msg;
    return rc;
  }
  // The result is marked as a PL/SQL block with no select items, though it runs as the SELECT
  // built above.
  c.out->kind = OraKind::Plsql;
  c.out->items.clear();
  return 0;
}

// Rewrites "f(args)" or "owner.f(args)" at s[i] into "ora_fcall('owner', 'f', args)". It returns
// false, leaving s unchanged, when no user function is named there.
bool RewriteRoutineCall(Ctx &c, Seq &s, size_t i) {
  size_t at = i, group = i + 1;
  std::string owner;
  if (i + 3 < s.size() && IsIdent(s[i]) && IsOp(s[i + 1], ".") && IsIdent(s[i + 2]) &&
      s[i + 3].group) {
    owner = IdentName(s[i]);
    at = i + 2;
    group = i + 3;
  } else if (!(group < s.size() && s[group].group && s[i].tok.kind == TokKind::Word)) {
    return false;
  }
  // Keywords before a parenthesis name no function.
  static const char *const keywords[] = {"IN",    "EXISTS", "AND",  "OR",     "NOT",   "VALUES",
                                         "AS",    "ON",     "WHEN", "THEN",   "ELSE",  "ANY",
                                         "ALL",   "SOME",   "OVER", "IS",     "LIKE",  "BETWEEN",
                                         "WHERE", "FROM",   "INTO", "SELECT", "USING", "SET"};
  // The keyword list is consulted only for unqualified names.
  if (owner.empty())
    for (const char *k : keywords)
      if (IsWord(s[at], k)) return false;
  std::string name = IdentName(s[at]);
  // The dialect's and SQLite's own functions come first.
  if (owner.empty() && c.ses->function_allowed && c.ses->function_allowed(AsciiLower(name)))
    return false;
  RoutineRef r;
  // Only functions are rewritten; a procedure named in an expression is left as written.
  if (!FindRoutine(c.db, owner.empty() ? c.ses->user : owner, name, &r) || !r.function)
    return false;
  bool sp = s[i].tok.sp;
  // Removes the owner and '.' tokens (none when unqualified, since at equals i), then puts
  // ora_fcall in place of the name, keeping its leading space.
  s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(at));
  s[i] = MakeWord("ora_fcall", sp);
  Seq &kids = s[i + 1].kids;
  Seq lead{MakeWord(QuoteLiteral(r.owner), false), MakeOp(",", false),
           MakeWord(QuoteLiteral(r.name), true)};
  // Marking the owner and name as string tokens makes later adaptation treat them as literals, not
  // identifiers.
  lead[0].tok.kind = lead[2].tok.kind = TokKind::Str;
  // A comma follows the name only when arguments exist, and the first argument gets a space after
  // it.
  if (!kids.empty()) {
    lead.push_back(MakeOp(",", false));
    kids.front().tok.sp = true;
  }
  kids.insert(kids.begin(), lead.begin(), lead.end());
  return true;
}

// ora_call(owner, name, args...) and ora_fcall(...): runs the routine.
void FnCall(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  auto fail = [&](int code, const std::string &detail) {
    std::string m = ora::errorMessage(code) + detail;
    sqlite3_result_error(ctx, m.c_str(), -1);
  };
  // Both ora_call and ora_fcall need at least the owner and name.
  if (argc < 2) return fail(ora::ErrArgCount, "");
  const OraSession *ses = static_cast<const OraSession *>(sqlite3_user_data(ctx));
  sqlite3 *db = sqlite3_context_db_handle(ctx);
  auto text = [&](int k) {
    const unsigned char *t = sqlite3_value_text(argv[k]);
    return std::string(t ? reinterpret_cast<const char *>(t) : "");
  };
  // Owner and name are looked up again at run time, so a routine dropped or a grant revoked since
  // adaptation fails here.
  std::string owner = text(0), name = text(1);
  RoutineRef ref;
  if (!FindRoutine(db, owner, name, &ref) || !MayExecute(db, *ses, ref))
    return fail(ora::ErrPlsql,
                "\nPLS-00201: identifier '" + owner + "." + name + "' must be declared");
  std::string source;
  {
    // The source$ rows are joined in line order and parsed again on every call.
    dbc::Statement q(db, "SELECT source FROM \"SYS.SOURCE$\" WHERE \"obj#\" = ?1 ORDER BY line");
    q.bindAll(ref.obj);
    while (q.next()) source += q.text(0);
  }
  Routine r;
  std::string detail;
  if (int rc = ParseRoutine(source, &r, &detail)) return fail(rc, detail);
  // The argument count must match exactly, since defaults were refused at CREATE.
  if (r.args.size() != static_cast<size_t>(argc - 2))
    return fail(ora::ErrPlsql,
                "\nPLS-00306: wrong number or types of arguments in call to '" + name + "'");
  if (callDepth >= MaxCallDepth) return fail(ora::ErrRecursive, "");
  // The body runs with the owner's name and uid. Savepoints are reached through a pointer the copy
  // shares, so marks set here are the caller's.
  OraSession as = *ses;
  as.user = ref.owner;
  as.uid = ref.owner_uid;
  ++callDepth;
  // The guard's destructor lowers callDepth on every return path from here on.
  struct Leave {
    ~Leave() { --callDepth; }
  } leave;
  for (const std::string &stmt : r.body) {
    std::string sql = r.function ? "SELECT " + stmt + " FROM SYS.DUAL" : stmt;
    OraAdapted a;
    std::string msg;
    int rc = OraAdapt(db, &as, sql, &a, &msg);
    if (!rc && a.kind == OraKind::Savepoint) rc = OraSavepoint(db, &as, a.command.name, &msg);
    if (!rc && a.kind == OraKind::RollbackTo) rc = OraRollbackTo(db, &as, a.command.name, &msg);
    if (rc) {
      if (msg.empty()) msg = ora::errorMessage(rc);
      sqlite3_result_error(ctx, msg.c_str(), -1);
      return;
    }
    if (a.kind == OraKind::Savepoint || a.kind == OraKind::RollbackTo) continue;
    // Each statement is adapted and prepared at call time, then its markers are bound.
    dbc::Statement st(db, a.sql);
    if (!st.isPrepared()) {
      std::string m;
      int code = OraErrorFromSqlite(db, sqlite3_errcode(db), &m);
      sqlite3_result_error(ctx, m.empty() ? ora::errorMessage(code).c_str() : m.c_str(), -1);
      return;
    }
    for (size_t k = 0; k < r.args.size(); ++k) {
      // A marker absent from the statement gets index 0 and is skipped; each present one is bound
      // to the caller's value as passed.
      int at = sqlite3_bind_parameter_index(st.handle(), ArgMarker(k).c_str());
      if (at > 0) sqlite3_bind_value(st.handle(), at, argv[k + 2]);
    }
    int step = st.step();
    // A function's result is the first column of its first row, returned at once.
    if (r.function && step == SQLITE_ROW) {
      sqlite3_result_value(ctx, sqlite3_column_value(st.handle(), 0));
      return;
    }
    while (step == SQLITE_ROW) step = st.step();
    if (step != SQLITE_DONE) {
      std::string m;
      int code = OraErrorFromSqlite(db, step, &m);
      sqlite3_result_error(ctx, m.empty() ? ora::errorMessage(code).c_str() : m.c_str(), -1);
      return;
    }
  }
  // A procedure's call gives NULL once every statement has run.
  sqlite3_result_null(ctx);
}

} // namespace oradict
