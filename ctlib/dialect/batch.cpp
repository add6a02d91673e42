// Splitting a Transact-SQL batch into statements.
#include "batch.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace tsql {

namespace {

const char *const StartWords[] = {
    "select",   "insert", "update",   "delete",   "create",     "drop",        "alter",   "use",
    "begin",    "commit", "rollback", "save",     "checkpoint", "exec",        "execute", "declare",
    "truncate", "grant",  "revoke",   "print",    "set",        "sp_dboption", "if",      "else",
    "while",    "end",    "break",    "continue", "return",     "raiserror",
};

bool startWord(std::string_view sql, const dbc::Token &t) {
  for (const char *w : StartWords)
    if (dbc::isWord(sql, t, w)) return true;
  return false;
}

} // namespace

const dbc::TokenOptions &tokenOptions() {
  static const dbc::TokenOptions opt{true, true, true};
  return opt;
}

std::vector<dbc::Token> significant(std::string_view sql) {
  // (Filtered in place: the tokeniser's vector is the answer's.)
  std::vector<dbc::Token> out = dbc::tokenize(sql, tokenOptions());
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](const dbc::Token &t) {
                             return t.kind == dbc::Token::Blank || t.kind == dbc::Token::Comment;
                           }),
            out.end());
  return out;
}

std::string_view plainFirstWord(std::string_view sql) {
  size_t at = 0;
  while (at < sql.size() &&
         (sql[at] == ' ' || sql[at] == '\t' || sql[at] == '\n' || sql[at] == '\r'))
    at++;
  size_t end = at;
  while (end < sql.size() &&
         ((sql[end] >= 'a' && sql[end] <= 'z') || (sql[end] >= 'A' && sql[end] <= 'Z')))
    end++;
  if (end < sql.size() && !(sql[end] == ' ' || sql[end] == '\t' || sql[end] == '\n' ||
                            sql[end] == '\r' || sql[end] == '('))
    return {};
  return sql.substr(at, end - at);
}

bool isDataStatement(std::string_view sql) {
  const std::string_view first = plainFirstWord(sql);
  for (const char *w : {"select", "insert", "update", "delete"})
    if (first.size() == std::strlen(w) && strncasecmp(first.data(), w, first.size()) == 0)
      return true;
  return false;
}

std::string withExec(std::string_view sql) {
  // A plain word first is no system procedure's name (those hold "_"):
  // nearly every statement is left as it is untokenised.
  if (!plainFirstWord(sql).empty()) return std::string(sql);
  // Only the first two tokens count: those of a head of the text do when
  // a third token begins in it (a load's batch may be megabytes long).
  std::vector<dbc::Token> t = significant(sql.substr(0, 512));
  if (t.size() < 3 && sql.size() > 512) t = significant(sql);
  if (t.empty() || t[0].kind != dbc::Token::Word || startWord(sql, t[0]) || t[0].len < 3 ||
      !(sql.substr(t[0].pos, 3) == "sp_" || sql.substr(t[0].pos, 3) == "SP_") ||
      (t.size() > 1 && t[1].kind == dbc::Token::Punct && sql[t[1].pos] != '.' &&
       sql[t[1].pos] != ';'))
    return std::string(sql);
  return std::string(sql.substr(0, t[0].pos)) + "exec " + std::string(sql.substr(t[0].pos));
}

std::vector<std::pair<size_t, size_t>> splitBatch(std::string_view sql) {
  std::vector<std::pair<size_t, size_t>> out;
  std::vector<dbc::Token> toks = dbc::tokenize(sql, tokenOptions());
  int depth = 0;
  const dbc::Token *first = nullptr; // first word of the current statement
  const dbc::Token *prev = nullptr;  // last significant token
  bool sawRows = false;              // the statement has its SELECT or VALUES
  bool inBody = false;               // a procedure's body runs to the end
  int cases = 0;                     // CASE expressions open at depth 0
  size_t begin = 0, end = 0;
  auto close = [&]() {
    if (first) out.emplace_back(begin, end);
    first = prev = nullptr;
    sawRows = false;
    depth = 0;
    cases = 0;
  };
  for (size_t k = 0; k < toks.size(); k++) {
    const dbc::Token &t = toks[k];
    if (t.kind == dbc::Token::Blank || t.kind == dbc::Token::Comment) continue;
    if (t.kind == dbc::Token::Punct && sql[t.pos] == ';' && depth == 0 && !inBody) {
      // EXEC name;n: the group number belongs to the name.
      bool groupNumber =
          first && prev && prev != first &&
          (dbc::isWord(sql, *first, "exec") || dbc::isWord(sql, *first, "execute")) &&
          k + 1 < toks.size() && toks[k + 1].kind == dbc::Token::Number;
      if (!groupNumber) {
        close();
        continue;
      }
    }
    // CREATE PROCEDURE takes the rest of the batch as its body.
    if (first && prev == first && dbc::isWord(sql, *first, "create") &&
        (dbc::isWord(sql, t, "procedure") || dbc::isWord(sql, t, "proc")))
      inBody = true;
    // (A CASE inside parentheses ends there too: only those at depth 0
    // count.)
    if (cases > 0 && depth == 0 && dbc::isWord(sql, t, "end"))
      cases--;
    else if (dbc::isWord(sql, t, "case") && t.kind == dbc::Token::Word && depth == 0)
      cases++;
    else if (first && depth == 0 && cases == 0 && !inBody && t.kind == dbc::Token::Word &&
             startWord(sql, t)) {
      bool continues = false;
      // CREATE TABLE IF NOT EXISTS and the like.
      if (dbc::isWord(sql, t, "if") && prev &&
          (dbc::isWord(sql, *prev, "table") || dbc::isWord(sql, *prev, "index") ||
           dbc::isWord(sql, *prev, "view") || dbc::isWord(sql, *prev, "trigger")))
        continues = true;
      if (prev && (dbc::isWord(sql, *prev, "union") || dbc::isWord(sql, *prev, "all") ||
                   dbc::isWord(sql, *prev, "for") || dbc::isWord(sql, *prev, "as") ||
                   dbc::isWord(sql, *prev, "exists") || dbc::isWord(sql, *prev, "in")))
        continues = true;
      // INSERT takes one SELECT or VALUES.
      if (dbc::isWord(sql, t, "select") && dbc::isWord(sql, *first, "insert") && !sawRows)
        continues = true;
      if (dbc::isWord(sql, t, "set") && dbc::isWord(sql, *first, "update")) continues = true;
      if (dbc::isWord(sql, t, "drop") && dbc::isWord(sql, *first, "alter")) continues = true;
      // The rights that GRANT and REVOKE name.
      if ((dbc::isWord(sql, *first, "grant") || dbc::isWord(sql, *first, "revoke")) && prev &&
          (dbc::isWord(sql, *prev, "grant") || dbc::isWord(sql, *prev, "revoke") ||
           (prev->kind == dbc::Token::Punct && sql[prev->pos] == ',')))
        continues = true;
      if (!continues) close();
    }
    if (!first) {
      first = &t;
      begin = t.pos;
    }
    if (depth == 0 && (dbc::isWord(sql, t, "select") || dbc::isWord(sql, t, "values")))
      sawRows = true;
    if (t.kind == dbc::Token::Punct) {
      if (sql[t.pos] == '(')
        depth++;
      else if (sql[t.pos] == ')' && depth > 0)
        depth--;
    }
    prev = &t;
    end = t.pos + t.len;
  }
  close();
  return out;
}

} // namespace tsql
