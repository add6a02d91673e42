// The layer's own rewrites of statement texts: FOR UPDATE cursors carry
// their row's rowid as a hidden last column, WHERE CURRENT OF becomes a
// rowid parameter, every division goes through esql_div (which refuses a
// zero divisor where SQLite would give NULL), and ORDER BY names are
// checked against the select list.
//
// Each rewrite works on tokens at the statement's top nesting level, so
// quoted texts and sub-queries are never touched by mistake; a text the
// rewrite does not recognise is left as it is.
#include "esqlsession.h"

#include "dbtokens.h"
#include "dialect.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace esql {

namespace {

using dbc::Token;

bool significant(const Token &t) { return t.kind != Token::Blank && t.kind != Token::Comment; }

// The significant tokens of sql with their nesting depth.
struct Tok {
  Token t;
  int depth;
};
std::vector<Tok> scan(std::string_view sql) {
  std::vector<Tok> out;
  int depth = 0;
  for (const Token &t : dbc::tokenize(sql, dbc::TokenOptions{})) {
    if (!significant(t)) continue;
    std::string_view s = t.text(sql);
    if (t.kind == Token::Punct && s == ")") depth--;
    out.push_back({t, depth});
    if (t.kind == Token::Punct && s == "(") depth++;
  }
  return out;
}

bool is(std::string_view sql, const Tok &t, std::string_view w) {
  return t.t.kind == Token::Word && dbc::isWord(sql, t.t, w);
}
bool isPunct(std::string_view sql, const Tok &t, std::string_view p) {
  return t.t.kind == Token::Punct && t.t.text(sql) == p;
}

// Words after which an expression term starts anew.
bool isKeyword(std::string_view w) {
  static const char *const Words[] = {
      "SELECT", "FROM",   "WHERE",   "AND",      "OR",   "NOT",    "CASE",  "WHEN",  "THEN",
      "ELSE",   "IS",     "IN",      "BETWEEN",  "LIKE", "ESCAPE", "ON",    "BY",    "AS",
      "SET",    "VALUES", "HAVING",  "DISTINCT", "ALL",  "UNIQUE", "GROUP", "ORDER", "UNION",
      "INTO",   "RETURN", "MATCHES", "ASC",      "DESC", "LIMIT",  "USING", "JOIN",  "OUTER",
      "LEFT",   "INNER",  "EXISTS",  "ANY",      "SOME", "WITH",
  };
  for (const char *k : Words)
    if (w.size() == std::strlen(k) && strncasecmp(w.data(), k, w.size()) == 0) return true;
  return false;
}

std::string unquoted(std::string_view name) {
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '`' || name.front() == '['))
    return std::string(name.substr(1, name.size() - 2));
  return std::string(name);
}

// esql_div(a, b): a / b, a zero divisor an error where SQLite would give
// NULL.
void divFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int ta = sqlite3_value_numeric_type(argv[0]), tb = sqlite3_value_numeric_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  bool intB = tb == SQLITE_INTEGER;
  if ((intB && sqlite3_value_int64(argv[1]) == 0) ||
      (!intB && sqlite3_value_double(argv[1]) == 0.0)) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  if (ta == SQLITE_INTEGER && intB) {
    // Integers divide into a decimal value: whole quotients stay
    // integers, others do not lose their fraction.
    int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    if (!(a == INT64_MIN && b == -1) && a % b == 0) {
      sqlite3_result_int64(ctx, a / b);
      return;
    }
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / sqlite3_value_double(argv[1]));
}

} // namespace

// The functions the rewritten texts call.
const dbc::SqlFunction LayerFunctions[] = {
    {"esql_div", 2, divFunction, true, dbc::SqlFunction::Schema},
};

dbc::SqlFunctions layerFunctions() { return LayerFunctions; }

void registerLayerFunctions(sqlite3 *db) { dbc::registerFunctions(db, LayerFunctions, nullptr); }

bool rewriteForUpdate(std::string_view sql, std::string &out, std::string &plain) {
  std::vector<Tok> ts = scan(sql);
  if (ts.empty() || !is(sql, ts[0], "SELECT")) return false;
  size_t from = 0, forAt = 0;
  for (size_t i = 1; i < ts.size(); i++) {
    if (ts[i].depth != 0) continue;
    if (!from && is(sql, ts[i], "FROM")) from = i;
    if (i + 1 < ts.size() && is(sql, ts[i], "FOR") && is(sql, ts[i + 1], "UPDATE")) {
      forAt = i;
      break;
    }
  }
  if (!forAt || !from || from > forAt) return false;
  plain.assign(sql.substr(0, ts[forAt].t.pos));
  out.clear();
  // Only a cursor over one table has a row to point at.
  for (size_t i = from + 1; i < forAt; i++)
    if (ts[i].depth == 0 &&
        (isPunct(sql, ts[i], ",") || is(sql, ts[i], "JOIN") || is(sql, ts[i], "OUTER")))
      return true;
  out.assign(sql.substr(0, ts[from].t.pos));
  out += ", rowid ";
  out.append(sql.substr(ts[from].t.pos, ts[forAt].t.pos - ts[from].t.pos));
  return true;
}

bool rewriteCurrentOf(std::string_view sql, std::string &out, std::string &cursor) {
  std::vector<Tok> ts = scan(sql);
  if (ts.empty() || !(is(sql, ts[0], "UPDATE") || is(sql, ts[0], "DELETE"))) return false;
  for (size_t i = 1; i + 3 < ts.size(); i++) {
    if (ts[i].depth == 0 && is(sql, ts[i], "WHERE") && is(sql, ts[i + 1], "CURRENT") &&
        is(sql, ts[i + 2], "OF") &&
        (ts[i + 3].t.kind == Token::Word || ts[i + 3].t.kind == Token::Name)) {
      size_t j = i + 4;
      while (j < ts.size() && isPunct(sql, ts[j], ";")) j++;
      if (j != ts.size()) return false;
      cursor = unquoted(ts[i + 3].t.text(sql));
      out.assign(sql.substr(0, ts[i].t.pos));
      out += "WHERE rowid = ?";
      return true;
    }
  }
  return false;
}

std::string guardDivision(std::string_view sql) {
  if (sql.find('/') == std::string_view::npos) return std::string(sql);
  std::vector<Token> all = dbc::tokenize(sql, dbc::TokenOptions{});
  // Output pieces; each nesting level keeps where its current term
  // starts and whether a divisor is still being read.
  std::vector<std::string> out;
  struct Frame {
    size_t termStart = 0;
    bool pending = false; // "esql_div(left," emitted, divisor not closed
    bool inCase = false;  // opened by CASE, closed by its END
  };
  std::vector<Frame> frames(1);
  bool changed = false;
  // Whether the previous significant token ends an operand.
  bool afterOperand = false;
  auto nextSignificant = [&](size_t i) -> const Token * {
    for (size_t j = i + 1; j < all.size(); j++)
      if (significant(all[j])) return &all[j];
    return nullptr;
  };
  auto closeIfDone = [&](size_t i) {
    Frame &f = frames.back();
    if (!f.pending) return;
    const Token *n = nextSignificant(i);
    if (n && n->kind == Token::Punct) {
      std::string_view s = n->text(sql);
      if (s == "(" || s == "." || s == "|") return;
    }
    out.emplace_back(")");
    f.pending = false;
  };
  auto closePending = [&]() {
    if (frames.back().pending) {
      out.emplace_back(")");
      frames.back().pending = false;
    }
  };
  for (size_t i = 0; i < all.size(); i++) {
    const Token &t = all[i];
    std::string_view s = t.text(sql);
    if (!significant(t)) {
      out.emplace_back(s);
      continue;
    }
    Frame &f = frames.back();
    if (t.kind == Token::Punct && s == "(") {
      out.emplace_back(s);
      frames.push_back(Frame{out.size(), false, false});
      afterOperand = false;
      continue;
    }
    // CASE ... END is one operand; its inside nests like a parenthesis.
    if (t.kind == Token::Word && dbc::isWord(sql, t, "CASE")) {
      if (!(out.size() > f.termStart && !afterOperand) && !f.pending) f.termStart = out.size();
      out.emplace_back(s);
      frames.push_back(Frame{out.size(), false, true});
      afterOperand = false;
      continue;
    }
    if (t.kind == Token::Word && dbc::isWord(sql, t, "END") && f.inCase) {
      closePending();
      frames.pop_back();
      out.emplace_back(s);
      afterOperand = true;
      closeIfDone(i);
      continue;
    }
    if (t.kind == Token::Punct && s == ")") {
      closePending();
      if (frames.size() > 1) frames.pop_back();
      out.emplace_back(s);
      afterOperand = true;
      closeIfDone(i);
      continue;
    }
    if (t.kind == Token::Punct && s == "/") {
      if (!afterOperand || f.pending) {
        // Not a division the layer understands: leave the rest.
        return std::string(sql);
      }
      std::string left;
      for (size_t k = f.termStart; k < out.size(); k++) left += out[k];
      out.resize(f.termStart);
      size_t b = left.find_first_not_of(" \t\r\n");
      out.push_back(left.substr(0, b == std::string::npos ? 0 : b) + "esql_div(" +
                    (b == std::string::npos ? left : left.substr(b)) + ",");
      f.pending = true;
      changed = true;
      afterOperand = false;
      continue;
    }
    if (t.kind == Token::Punct && (s == "*" || s == "%" || s == "." || s == "|")) {
      out.emplace_back(s);
      afterOperand = false;
      continue;
    }
    if (t.kind == Token::Punct && (s == "+" || s == "-") && !afterOperand) {
      // A sign belongs to the operand that follows.
      if (!f.pending) f.termStart = out.size();
      out.emplace_back(s);
      continue;
    }
    if (t.kind == Token::Word && isKeyword(s)) {
      closePending();
      out.emplace_back(s);
      f.termStart = out.size();
      afterOperand = false;
      continue;
    }
    if (t.kind == Token::Punct && s != "?") {
      // Any other operator or separator ends the term.
      closePending();
      out.emplace_back(s);
      f.termStart = out.size();
      afterOperand = false;
      continue;
    }
    // An operand: a name, number, string, parameter or function name.
    bool continues = out.size() > f.termStart && !afterOperand;
    if (!continues && !f.pending) f.termStart = out.size();
    out.emplace_back(s);
    afterOperand = true;
    closeIfDone(i);
  }
  while (!frames.empty()) {
    closePending();
    frames.pop_back();
  }
  if (!changed) return std::string(sql);
  std::string r;
  for (const std::string &p : out) r += p;
  return r;
}

bool orderByMissing(std::string_view sql, sqlite3_stmt *st, std::string &name) {
  std::vector<Tok> ts = scan(sql);
  if (ts.empty() || !is(sql, ts[0], "SELECT")) return false;
  size_t at = 0;
  for (size_t i = 1; i + 1 < ts.size(); i++)
    if (ts[i].depth == 0 && is(sql, ts[i], "ORDER") && is(sql, ts[i + 1], "BY")) at = i + 2;
  if (!at) return false;
  int n = sqlite3_column_count(st);
  size_t i = at;
  while (i < ts.size()) {
    // One term: up to a comma or a word that ends the list.
    size_t b = i;
    while (i < ts.size() && !(ts[i].depth == 0 && isPunct(sql, ts[i], ",")) &&
           !(ts[i].depth == 0 &&
             (is(sql, ts[i], "ASC") || is(sql, ts[i], "DESC") || is(sql, ts[i], "LIMIT") ||
              is(sql, ts[i], "FOR") || is(sql, ts[i], "COLLATE") || is(sql, ts[i], "NULLS") ||
              isPunct(sql, ts[i], ";"))))
      i++;
    size_t e = i;
    // A plain or qualified name: Word (. Word)*.
    bool plain = e > b && (e - b) % 2 == 1;
    for (size_t k = b; plain && k < e; k++) {
      bool nameTok = ts[k].t.kind == Token::Word || ts[k].t.kind == Token::Name;
      plain = (k - b) % 2 == 0
                  ? nameTok && !(ts[k].t.kind == Token::Word && isKeyword(ts[k].t.text(sql)))
                  : isPunct(sql, ts[k], ".");
    }
    if (plain) {
      std::string want = unquoted(ts[e - 1].t.text(sql));
      bool found = strcasecmp(want.c_str(), "rowid") == 0;
      for (int c = 0; c < n && !found; c++) {
        const char *cn = sqlite3_column_name(st, c);
        const char *on = sqlite3_column_origin_name(st, c);
        found =
            (cn && strcasecmp(cn, want.c_str()) == 0) || (on && strcasecmp(on, want.c_str()) == 0);
      }
      if (!found) {
        name = want;
        return true;
      }
    }
    // Skip to the next term.
    while (i < ts.size() && !(ts[i].depth == 0 && isPunct(sql, ts[i], ","))) i++;
    if (i < ts.size()) i++;
  }
  return false;
}

} // namespace esql
