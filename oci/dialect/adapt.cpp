// Oracle statement text -> SQLite statement text: the entry of the
// statement adapter.
//
// The text is tokenized into a parenthesis tree and rewritten block by
// block: table references become the stored OWNER.NAME objects
// (adapt_names.cpp), Oracle operators and pseudo-columns become calls of
// the functions in funcs.cpp (adapt_expr.cpp), queries are rewritten and
// their select lists described (adapt_select.cpp, adapt_describe.cpp),
// DML and DDL the same way (adapt_dml.cpp, adapt_ddl.cpp); statements
// SQLite has no form for (users, synonyms, comments, links) become
// dictionary commands run by OraRunCommand.  This file says which kind a
// statement is and hands it to its part.
#include "adapt_int.h"

#include "dbsinglerow.h"

namespace oradict {

int SetErr(Ctx &c, int code, const std::string &detail) {
  if (!c.err) {
    c.err = code;
    Fail(c.msg, code, detail);
  }
  return code;
}

bool IsAdmin(const OraSession *s) { return OraIsAdmin(*s); }

} // namespace oradict

using namespace oradict;

namespace {

// COMMIT [WORK] [COMMENT 'text'], ROLLBACK [WORK] [TO [SAVEPOINT] name],
// SAVEPOINT name: the kind (and name) into out, or the Oracle error of a
// form the layer does not run, which must not end the transaction.
int AdaptTransaction(const Seq &s, OraAdapted *out) {
  size_t i = 1;
  if (IsWord(s[0], "SAVEPOINT")) {
    if (i >= s.size() || !IsIdent(s[i])) return ora::ErrInvalidSql;
    out->kind = OraKind::Savepoint;
    out->command.name = IdentName(s[i++]);
    return i == s.size() ? 0 : ora::ErrNotEnded;
  }
  const bool commit = IsWord(s[0], "COMMIT");
  out->kind = commit ? OraKind::Commit : OraKind::Rollback;
  if (i < s.size() && IsWord(s[i], "WORK")) ++i;
  if (commit && i + 1 < s.size() && IsWord(s[i], "COMMENT") && s[i + 1].tok.kind == TokKind::Str)
    i += 2;
  if (!commit && i < s.size() && IsWord(s[i], "TO")) {
    ++i;
    if (i < s.size() && IsWord(s[i], "SAVEPOINT") && i + 1 < s.size()) ++i;
    if (i >= s.size() || !IsIdent(s[i])) return ora::ErrInvalidSql;
    out->kind = OraKind::RollbackTo;
    out->command.name = IdentName(s[i++]);
  }
  return i == s.size() ? 0 : ora::ErrNotEnded;
}

} // namespace

int OraAdapt(sqlite3 *db, OraSession *session, std::string_view text, OraAdapted *out,
             std::string *message) {
  // The dialect's own functions are called by adapted texts only: named by
  // a client, one is a function Oracle does not have (a text that does not
  // lex keeps its own error). A routine's statements pass here one by one
  // when it is created and run, so its CREATE fails as for any function
  // its body cannot call.
  if (!dbc::internalCall(text, OracleTokens(), InternalPrefix).empty()) {
    Seq s;
    int rc = Lex(text, &s);
    size_t k = s.size() > 2 && IsWord(s[1], "OR") && IsWord(s[2], "REPLACE") ? 3 : 1;
    bool routine = !rc && IsWord(s[0], "CREATE") && k < s.size() &&
                   (IsWord(s[k], "PROCEDURE") || IsWord(s[k], "FUNCTION"));
    if (!routine) {
      *out = OraAdapted();
      return Fail(message, rc ? rc : ora::ErrInvalidColumn);
    }
  }
  return AdaptChecked(db, session, text, out, message);
}

int oradict::AdaptChecked(sqlite3 *db, OraSession *session, std::string_view text, OraAdapted *out,
                          std::string *message) {
  *out = OraAdapted();
  if (message) message->clear();
  Seq s;
  int rc = Lex(text, &s);
  if (rc) return Fail(message, rc);
  if (s.empty()) return 0;
  Ctx c;
  c.db = db;
  c.ses = session;
  c.msg = message;
  c.out = out;
  FindNextvals(c, s);
  Node first = s[0];
  if (IsWord(first, "BEGIN") || IsWord(first, "DECLARE")) {
    if (AdaptCallBlock(c, s)) *out = OraAdapted();
    return c.err;
  }
  bool routine = (IsWord(first, "CREATE") || IsWord(first, "DROP")) && AdaptRoutine(c, s, text);
  if (!routine) {
    // One trailing ';' is tolerated.
    if (IsOp(s.back(), ";")) s.pop_back();
    for (const Node &n : s)
      if (IsOp(n, ";")) return Fail(message, ora::ErrInvalidChar);
  }
  if (routine) {
    // A dictionary command, or its error.
  } else if (IsWord(first, "SELECT")) {
    out->kind = OraKind::Query;
    RewriteQuery(c, s, true, true);
  } else if (IsWord(first, "INSERT") || IsWord(first, "UPDATE") || IsWord(first, "DELETE")) {
    out->kind = IsWord(first, "INSERT")   ? OraKind::Insert
                : IsWord(first, "UPDATE") ? OraKind::Update
                                          : OraKind::Delete;
    AdaptDml(c, s);
  } else if (IsWord(first, "CREATE")) {
    AdaptCreate(c, s);
  } else if (IsWord(first, "DROP")) {
    AdaptDrop(c, s);
  } else if (IsWord(first, "ALTER")) {
    AdaptAlter(c, s);
  } else if (IsWord(first, "COMMENT")) {
    AdaptComment(c, s);
  } else if (IsWord(first, "TRUNCATE")) {
    if (s.size() < 3 || !IsWord(s[1], "TABLE")) return Fail(message, ora::ErrInvalidSql);
    size_t i = 2;
    std::string owner, name;
    if (!OwnName(c, s, &i, &owner, &name)) {
      s = Seq{MakeWord("DELETE FROM", false), MakeWord(StoredName(owner, name), true)};
      out->kind = OraKind::Ddl;
    }
  } else if (IsWord(first, "RENAME")) {
    if (s.size() != 4 || !IsIdent(s[1]) || !IsWord(s[2], "TO") || !IsIdent(s[3]))
      return Fail(message, ora::ErrInvalidSql);
    std::string u = session->user;
    s = Seq{MakeWord("ALTER TABLE " + StoredName(u, IdentName(s[1])) + " RENAME TO", false),
            MakeWord(StoredName(u, IdentName(s[3])), true)};
    out->kind = OraKind::Ddl;
  } else if ((IsWord(first, "GRANT") || IsWord(first, "REVOKE")) && AdaptGrant(c, s)) {
    // An object grant of a kept privilege: a dictionary command.
  } else if (IsWord(first, "LOCK")) {
    // The layer has no locks of its own to take: the statement is accepted
    // and leaves the transaction as it is.
    out->kind = OraKind::Lock;
    s.clear();
  } else if (IsWord(first, "GRANT") || IsWord(first, "REVOKE") || IsWord(first, "ANALYZE") ||
             IsWord(first, "AUDIT") || IsWord(first, "NOAUDIT")) {
    // Privileges are not kept, but a grant or revoke on an object that does
    // not exist fails as it would where they are.
    if (IsWord(first, "GRANT") || IsWord(first, "REVOKE"))
      for (size_t k = 1; k < s.size(); ++k) {
        if (!IsWord(s[k], "ON")) continue;
        size_t at = k + 1;
        std::string owner, name, link;
        TableRef ref;
        if (ReadObjectName(s, &at, &owner, &name, &link) && !Resolve(c, owner, name, link, &ref) &&
            !ObjectExists(c, ref.schema, ref.stored))
          SetErr(c, ora::ErrNoTable);
        break;
      }
    out->kind = OraKind::Command;
    out->command.kind = OraCommandKind::Nothing;
    s.clear();
  } else if (IsWord(first, "COMMIT") || IsWord(first, "ROLLBACK") || IsWord(first, "SAVEPOINT")) {
    if (int rc = AdaptTransaction(s, out)) {
      *out = OraAdapted();
      return Fail(message, rc);
    }
    s.clear();
  } else {
    return Fail(message, ora::ErrInvalidSql);
  }
  if (c.err) {
    *out = OraAdapted();
    return c.err;
  }
  out->sql = Render(s);
  if (out->kind == OraKind::Query || out->kind == OraKind::Insert || out->kind == OraKind::Update ||
      out->kind == OraKind::Delete)
    out->sql = dbc::singleRowChecked(out->sql, SingleRowFunction);
  // Select-list descriptions: one entry per item, combined over the
  // branches of a compound query.
  if (out->kind == OraKind::Query && !c.star) out->items = CombinedItems(c);
  return 0;
}

bool OraIsAdmin(const OraSession &session) {
  return session.user == "SYS" || session.user == "SYSTEM";
}
